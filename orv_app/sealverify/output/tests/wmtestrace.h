#pragma once

// A decoder-like thread hands pictures to a video item in turn while the GUI
// thread keeps dropping the held one and asking for frames, so that Qt
// Quick's render thread uploads and draws between the two; then the last
// picture is dropped and the texture's references let go.
#include "wmtestsample.h"
#include "wmtestwait.h"
#include "wmvideooutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

namespace wmtest {

struct RaceCounts {
    int releases = 0; // drops on the GUI thread
    int handed = 0;   // pictures the decoder-like thread handed over
    bool letGo = false; // every picture's reference back to its owner's alone
};

inline RaceCounts handOverWhileReleasing(WMVideoOutput* item, std::initializer_list<PictureSample*> list, int ms)
{
    const std::vector<PictureSample*> pictures(list);
    std::atomic<bool> stop{false};
    std::atomic<int> handed{0};
    std::thread decoder([&] {
        while (!stop.load()) {
            item->uploadSample(pictures[size_t(handed.fetch_add(1)) % pictures.size()]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    RaceCounts counts;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        item->releaseMediaSample();
        ++counts.releases;
        item->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    stop = true;
    decoder.join();
    counts.handed = handed.load();
    item->releaseMediaSample();
    item->update();
    counts.letGo = waitFor([&] {
        for (PictureSample* p : pictures)
            if (p->refs.load() != 1u)
                return false;
        return true;
    });
    return counts;
}

} // namespace wmtest
