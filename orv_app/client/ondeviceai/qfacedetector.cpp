#include "ondeviceai/qfacedetector.h"

namespace {
QFaceDetector::Factory& factory()
{
    static QFaceDetector::Factory f;
    return f;
}
} // namespace

QList<DetectedFace> QFaceDetector::detectFaces(const QImage&, double)
{
    return {};
}

std::unique_ptr<QFaceDetector> QFaceDetector::create()
{
    if (const Factory& f = factory())
        return f();
    return std::make_unique<QFaceDetector>();
}

void QFaceDetector::setFactory(Factory f)
{
    factory() = std::move(f);
}
