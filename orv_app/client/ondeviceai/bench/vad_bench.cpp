// Voice activity of many live tiles at once: 16 QAudioAnalyzers (the live
// grid's largest page) each fed stereo 48 kHz blocks of 1024 frames (one AAC
// frame) at the camera's pace, sharing the one worker thread. Prints the
// worker's CPU time per tile-second of audio, the GUI thread's time per
// block offered (feed: check, copy, post; median and p99), and the blocks
// dropped because the tile's previous block was still being analysed.
// Prints figures, times nothing.
//   orv_vad_bench [seconds] [tiles]

#include "ondeviceai/qaudioanalyzer.h"
#include "vadworkercpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 1024; // one AAC frame per block

// Talk-like test sound: a 150 Hz voice with harmonics, syllables of 200 ms
// every 300 ms, in low noise; both channels slightly apart.
std::vector<int16_t> sound(int seconds)
{
    std::vector<int16_t> pcm(size_t(kRate) * size_t(seconds) * 2);
    uint32_t noise = 12345;
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = double(i) / kRate;
        const bool syllable = std::fmod(t, 0.3) < 0.2;
        double v = 0;
        if (syllable) {
            for (int h = 1; h <= 10; ++h)
                v += std::sin(2 * M_PI * 150.0 * h * t) / h;
        }
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 16) / 65535.0 - 0.5) * 200.0;
        pcm[2 * i] = int16_t(std::lround(v * 5000 + n));
        pcm[2 * i + 1] = int16_t(std::lround(v * 4800 - n));
    }
    return pcm;
}


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int tiles = argc > 2 ? std::max(1, atoi(argv[2])) : 16;
    const std::vector<int16_t> pcm = sound(seconds);
    const size_t blocks = pcm.size() / 2 / kFrames;

    std::vector<std::unique_ptr<QAudioAnalyzer>> analyzers;
    std::vector<long> results(size_t(tiles), 0);
    std::vector<long> voiced(size_t(tiles), 0);
    for (int t = 0; t < tiles; ++t) {
        analyzers.push_back(std::make_unique<QAudioAnalyzer>());
        QObject::connect(analyzers.back().get(), &QAudioAnalyzer::voiceResult, [&, t](bool voice, qint64) {
            ++results[size_t(t)];
            voiced[size_t(t)] += voice ? 1 : 0;
        });
    }
    // The first block of each makes its analyzer; not counted.
    const std::vector<int16_t> warm(size_t(kFrames) * 2, 0);
    for (auto& a : analyzers)
        a->feed(warm.data(), kFrames, kRate, 2);
    while (std::any_of(results.begin(), results.end(), [](long r) { return r == 0; }))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::fill(results.begin(), results.end(), 0);

    const double cpuBefore = vadbench::workerCpuMs();
    std::vector<double> feedMs;
    feedMs.reserve(blocks * size_t(tiles));
    size_t next = 0;
    QElapsedTimer clock;
    clock.start();
    // Blocks at the camera's pace: each due block is offered to every tile.
    const double blockMs = 1000.0 * kFrames / kRate;
    while (next < blocks) {
        if (clock.nsecsElapsed() / 1e6 >= double(next) * blockMs) {
            const int16_t* block = pcm.data() + next * kFrames * 2;
            for (auto& a : analyzers) {
                QElapsedTimer t;
                t.start();
                a->feed(block, kFrames, kRate, 2);
                feedMs.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            ++next;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The last results come back.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double cpuMs = vadbench::workerCpuMs() - cpuBefore;

    long accepted = 0, voicedBlocks = 0;
    for (int t = 0; t < tiles; ++t) {
        accepted += results[size_t(t)];
        voicedBlocks += voiced[size_t(t)];
    }
    const double offered = double(blocks) * tiles;
    const double tileSeconds = offered * kFrames / kRate;
    std::sort(feedMs.begin(), feedMs.end());
    const auto pct = [&](double p) { return feedMs[std::min(feedMs.size() - 1, size_t(p * double(feedMs.size())))]; };
    std::printf("vad bench: %d tiles, %.1f s of stereo %d Hz audio each, blocks of %d frames\n", tiles,
                double(blocks) * kFrames / kRate, kRate, kFrames);
    std::printf("worker CPU: %.3f ms per tile-second of audio (%.1f ms over %.1f tile-seconds, %.2f%% of a core)\n",
                cpuMs / tileSeconds, cpuMs, tileSeconds, 100.0 * cpuMs / (clock.elapsed() + 500.0));
    std::printf("GUI thread per block offered: median %.4f ms, p99 %.4f ms, worst %.4f ms\n", pct(0.5), pct(0.99),
                feedMs.back());
    std::printf("blocks: %.0f offered, %ld analysed, %.0f dropped (%.2f%%); %ld of the analysed reported voice\n",
                offered, accepted, offered - double(accepted), 100.0 * (offered - double(accepted)) / offered,
                voicedBlocks);
    analyzers.clear();
    return 0;
}
