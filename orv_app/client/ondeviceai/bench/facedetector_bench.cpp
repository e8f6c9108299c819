// Detection time of the cascade face detector on one core: messi5.jpg
// (opencv-doc) scaled to 640 x 360, 1280 x 720 and 1920 x 1080, median and
// 95th percentile over the rounds. Prints figures, times nothing.
//   orv_facedetector_bench [rounds]

#include "ondeviceai/cascadefacedetector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // At least one round, so ms is never empty when the median is read; text that is not a number
    // counts as 0 and also becomes 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 40;
    const QImage messi(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"));
    if (messi.isNull()) {
        std::fprintf(stderr, "needs opencv-doc's messi5.jpg\n");
        return 1;
    }
    // Set before any detection, so that OpenCV's parallel loops stay on one thread and the times
    // are those of one core.
    cv::setNumThreads(1);
    CascadeFaceDetector backend;
    if (!backend.init()) {
        std::fprintf(stderr, "needs opencv-data's frontal face cascade\n");
        return 1;
    }
    std::printf("cascade face detection, one core, %d rounds\n", rounds);
    for (const QSize size : {QSize(640, 360), QSize(1280, 720), QSize(1920, 1080)}) {
        // The picture is stretched to exactly this size. Scaling and conversion are done once per
        // size, outside the timer.
        const QImage frame = messi.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
        std::vector<double> ms;
        int faces = 0;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            faces = int(backend.detect(frame, 0.2f).size());
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        // With 40 rounds the index is 38, the 39th smallest time; min keeps it inside the list.
        // The median above is index 20, the upper of the two middle times.
        const double p95 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
        std::printf("%4d x %-4d  median %6.1f ms  p95 %6.1f ms  faces %d\n", size.width(), size.height(), median, p95,
                    faces);
    }
    return 0;
}
