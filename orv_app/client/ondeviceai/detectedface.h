#pragma once

// One face found in a picture, and the interface every face-detection
// backend implements (one instance per QFaceDetector, used by one thread at a
// time).

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <array>

struct DetectedFace {
    QRectF rect;                        // pixels of the analysed picture, top-left origin
    float score = 0.0f;                 // 0..1
    std::array<QPoint, 5> landmarks{};  // all zero when the backend gives none
};
Q_DECLARE_METATYPE(DetectedFace)

// Registers "DetectedFace", "QList<DetectedFace>" and the alias
// "QVector<DetectedFace>" so that lists travel through queued calls. Safe to
// call more than once.
void registerDetectedFaceTypes();

class IFaceDetector {
public:
    virtual ~IFaceDetector() = default;
    virtual QString name() const = 0;
    // True when the backend can detect.
    virtual bool init() = 0;
    // Faces whose score is at least scoreThreshold, highest score first.
    virtual QList<DetectedFace> detect(const QImage& image, float scoreThreshold) = 0;
};

// Sorts by score, highest first.
void sortFacesByScore(QList<DetectedFace>& faces);

// Called by each backend before its first detection: OpenCV's own worker
// threads are turned off, once for the process. Detections of several cells
// already run side by side on the Qt pool (one per detector), so a second
// pool under each would only oversubscribe the cores, and its hand-offs
// inside the (uninstrumented) library are invisible to the thread checker.
void singleThreadedOpenCv();
