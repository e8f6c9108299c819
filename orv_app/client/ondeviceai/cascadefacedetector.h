#pragma once

// The fallback face detector: OpenCV's cascade classifier with the frontal
// face cascade of the system's OpenCV data, on a grey copy whose long side
// is at most 640 pixels. It has no landmarks (all zero); its score is the
// cascade's level weight mapped to 0..1 by a logistic (our mapping).

#include "ondeviceai/detectedface.h"

#include <memory>

class CascadeFaceDetector : public IFaceDetector {
public:
    // cascadeFile: empty for the system's frontal face cascade.
    explicit CascadeFaceDetector(QString cascadeFile = {});
    ~CascadeFaceDetector() override;

    QString name() const override { return QStringLiteral("opencv-cascade"); }
    bool init() override;
    QList<DetectedFace> detect(const QImage& image, float scoreThreshold) override;

    // The score of a detection whose last-stage sum passed that stage's
    // threshold by margin.
    static float scoreOfWeight(double margin);
    static QString defaultCascadeFile();
    // Pictures are analysed with their long side at most this many pixels.
    static constexpr int kMaxSide = 640;

private:
    struct State;
    QString m_file;
    std::unique_ptr<State> m_state;
};
