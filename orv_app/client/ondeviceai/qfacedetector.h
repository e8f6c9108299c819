#pragma once

// Finds faces in a picture, synchronously, on the caller's thread. The
// detector that runs a model on this machine is not built: the form made by
// create() finds nothing. Tests install a factory of their own (a scripted
// detector) to drive its users.

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <memory>

struct DetectedFace {
    QRectF box;         // x, y, width, height in pixels of the picture
    double score = 0.0; // 0..1
};

class QFaceDetector {
public:
    QFaceDetector() = default;
    virtual ~QFaceDetector() = default;
    QFaceDetector(const QFaceDetector&) = delete;
    QFaceDetector& operator=(const QFaceDetector&) = delete;

    // The faces whose score reaches scoreThreshold.
    virtual QList<DetectedFace> detectFaces(const QImage& picture, double scoreThreshold);

    // A detector for one user (the installed factory's, else this form).
    static std::unique_ptr<QFaceDetector> create();
    using Factory = std::function<std::unique_ptr<QFaceDetector>()>;
    // Empty restores the default. Not for use while detectors are created.
    static void setFactory(Factory factory);
};
