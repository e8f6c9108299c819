/*
 * Helpers shared by the face detection code: one-time registration of the face types with Qt, the
 * one-time OpenCV thread setting, and the score sort.
 */
#include "ondeviceai/detectedface.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <mutex>

void registerDetectedFaceTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<DetectedFace>("DetectedFace");
        qRegisterMetaType<QList<DetectedFace>>("QList<DetectedFace>");
        qRegisterMetaType<QList<DetectedFace>>("QVector<DetectedFace>");
    });
}

void sortFacesByScore(QList<DetectedFace>& faces)
{
    // std::sort is not stable, so faces of equal score may change places.
    std::sort(faces.begin(), faces.end(),
              [](const DetectedFace& a, const DetectedFace& b) { return a.score > b.score; });
}

void singleThreadedOpenCv()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(1); });
}
