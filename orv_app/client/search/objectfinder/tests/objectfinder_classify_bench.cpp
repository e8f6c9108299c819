// Figures, not a test: the presence classifier over a plan of 800 samples
// (the largest a scan may hold), and the analysis of one 320-pixel sample
// (luma descriptor, lighting feature, hash), in ms.
#include "search/objectfinder/presenceclassify.h"

#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <random>

int main()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-2.f, 2.f);
    QList<float> empty, occupied;
    for (int i = 0; i < kDescriptorSize; ++i) {
        empty << float(100 + (i * 37) % 80);
        occupied << float(60 + (i * 91) % 120);
    }
    ClassifyInput in;
    in.stepMs = 60000;
    in.startMs = 0;
    in.endMs = 800 * 60000LL;
    PresenceSeed seed;
    seed.luma = empty;
    seed.regimeFeature = 20;
    in.seeds << seed;
    for (int k = 0; k < 800; ++k) {
        PresenceSample s;
        s.index = k;
        s.timeMs = k * 60000LL;
        // Occupied stretches of 40 minutes every two hours, some of them still.
        s.luma = (k % 120) < 40 ? occupied : empty;
        for (float& v : s.luma)
            v += noise(random);
        s.regimeFeature = 20 + noise(random);
        s.frameHash = descriptorHash(s.luma);
        in.samples << s;
    }
    const int runs = 20;
    QElapsedTimer clock;
    clock.start();
    qint64 present = 0;
    for (int i = 0; i < runs; ++i) {
        const PresenceClassify::Result r = PresenceClassify::classifyPresence(in);
        present += r.personMs + r.objectMs;
    }
    std::printf("classifyPresence, 800 samples at 1 min: %.2f ms per run (%d runs; %lld ms present)\n",
                double(clock.nsecsElapsed()) / 1e6 / runs, runs, static_cast<long long>(present / runs));

    QImage frame(320, 180, QImage::Format_RGB32);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            frame.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    const QRectF region(80, 45, 120, 90);
    const int frames = 500;
    clock.restart();
    quint64 sink = 0;
    for (int i = 0; i < frames; ++i) {
        const QList<float> luma = lumaDescriptor(frame, region);
        sink += descriptorHash(luma) + quint64(regimeFeature(frame, region));
    }
    std::printf("sample analysis of a 320x180 frame: %.3f ms per sample (%llu)\n",
                double(clock.nsecsElapsed()) / 1e6 / frames, static_cast<unsigned long long>(sink % 10));
    return 0;
}
