// Benchmark of the 3-D e-map (built with the benchmarks, run by hand; it
// starts its own Xvfb, Mesa's software OpenGL; ORV_EMAP_GL=es for OpenGL ES):
// - frame time at 1920 x 1080 with 24, 100 and 500 icons (half in alarm, so
//   frames come continuously) and 200 people markers: median and worst of
//   the frame intervals and of the render thread's synchronise + render;
// - 1,000 syncIcon calls between two frames: their GUI time, and the one
//   synchronisation that copies them;
// - addMarker at 1,000 detections a second on a model holding 200 markers.
// Prints figures only; no pass or fail.

#include "emap/humanmarkermodel.h"
#include "emap/zoltemapsurface.h"
#include "emap_gltestsupport.h"
#include "benchtiming.h"
#include "clienttestsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

// Replaces the surface's icons with n new ones under padded ids such as "icon0007". Even numbers
// are in alarm, so 24, 100 and 500 icons give 12, 50 and 250 alarms, and that is what keeps frames
// coming while main() measures.
void placeIcons(ZoltEmapSurface& s, int n, std::mt19937& rng)
{
    // Positions are fractions of the map; the 0.02 margin keeps icons off its very edge.
    std::uniform_real_distribution<double> u(0.02, 0.98);
    s.clearIcons();
    for (int i = 0; i < n; ++i)
        s.syncIcon(QStringLiteral("icon%1").arg(i, 4, 10, QLatin1Char('0')), u(rng), u(rng), i * 7 % 360, i % 5 == 0,
                   i % 2 == 0, i % 3 == 0 ? QStringLiteral("fisheye_camera") : QStringLiteral("camera"),
                   QStringLiteral("evt_motion"));
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application and the window, so it is destroyed after both and the
    // display outlives its users.
    orvtest::XvfbDisplay xvfb;
    // Must run before QGuiApplication is made, which reads the platform and display from the
    // environment this call sets.
    const QString skip = emaptest::startGlDisplay(xvfb);
    if (!skip.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(skip));
        return 0;
    }
    // The basic loop synchronises and renders on the GUI thread, so the lambdas below share
    // vectors and counters with main() without locks.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // Both sides are powers of two, so OpenGL ES does not take the path without mipmaps here.
    QImage map(2048, 1024, QImage::Format_RGB32);
    map.fill(qRgb(120, 130, 140));
    const QString path = dir.filePath(QStringLiteral("map.png"));
    map.save(path);

    QQuickWindow window;
    window.resize(1920, 1080);
    auto* surface = new ZoltEmapSurface(window.contentItem());
    surface->setSize(QSizeF(1920, 1080));
    surface->setSource(path);
    QElapsedTimer clock;
    // One clock stamps all frame events, so their differences can be compared.
    clock.start();
    std::vector<double> intervals, renderMs, syncMs;
    // A lastSwap of -1 means no frame yet: the first swap only sets the mark, and the second gives
    // the first interval.
    qint64 lastSwap = -1, renderStart = 0, syncStart = 0;
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, [&] { syncStart = clock.nsecsElapsed(); });
    QObject::connect(&window, &QQuickWindow::afterSynchronizing,
                     [&] { syncMs.push_back(double(clock.nsecsElapsed() - syncStart) / 1e6); });
    QObject::connect(&window, &QQuickWindow::beforeRendering, [&] { renderStart = clock.nsecsElapsed(); });
    QObject::connect(&window, &QQuickWindow::afterRendering,
                     [&] { renderMs.push_back(double(clock.nsecsElapsed() - renderStart) / 1e6); });
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastSwap >= 0)
            intervals.push_back(double(now - lastSwap) / 1e6);
        lastSwap = now;
        ++frames;
    });
    window.show();
    if (!orvtest::waitFor([&] { return window.isExposed() && frames > 0; }, 20000)) {
        std::printf("skipped: the window was never drawn\n");
        return 0;
    }
    // Asked for only after a frame was drawn, because the scene graph's context does not exist
    // before that.
    auto* context = static_cast<QOpenGLContext*>(
        window.rendererInterface()->getResource(&window, QSGRendererInterface::OpenGLContextResource));
    std::printf("3-D e-map benchmark, %s, 1920 x 1080\n", context && context->isOpenGLES() ? "OpenGL ES" : "desktop OpenGL");

    // A fixed seed repeats the same positions from run to run, so figures can be compared.
    std::mt19937 rng(3);
    QVariantList markers;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 200; ++i)
        markers.append(QVariantMap{{"baseX", u(rng)}, {"baseY", u(rng)}, {"opacity", u(rng)}});
    surface->syncHumanMarkers(markers);
    for (int n : {24, 100, 500}) {
        placeIcons(*surface, n, rng);
        // The condition cannot become true, so this handles events for the full 500 ms.
        orvtest::waitFor([&] { return false; }, 500); // settle
        // Cleared after settling, so the frames that first show the new icons are left out.
        intervals.clear();
        renderMs.clear();
        const int start = frames;
        // Sixty swaps give sixty intervals. On a timeout there are fewer, which the printed frame
        // count shows.
        orvtest::waitFor([&] { return frames - start >= 60; }, 60000);
        const orvtest::MsFigures f = orvtest::msFigures(intervals);
        const orvtest::MsFigures r = orvtest::msFigures(renderMs);
        std::printf("%4d icons (half in alarm), 200 markers: frame interval median %.2f ms, worst %.2f ms; "
                    "render median %.2f ms, worst %.2f ms (%zu frames)\n",
                    n, f.median, f.worst, r.median, r.worst, intervals.size());
    }

    // 1,000 syncIcon calls between two frames, no icon in alarm.
    surface->clearIcons();
    // With the alarms gone, frames die out; 300 ms without a swap means no late frame falls into
    // the first round.
    orvtest::waitFor([&] { return lastSwap >= 0 && clock.nsecsElapsed() - lastSwap > 300'000'000; }, 10000);
    std::vector<double> callMs, copyMs;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        // 1,000 calls over 250 ids touch each id four times. The time includes building the id
        // strings and drawing the random numbers.
        for (int i = 0; i < 1000; ++i)
            surface->syncIcon(QStringLiteral("icon%1").arg(i % 250, 4, 10, QLatin1Char('0')), u(rng), u(rng), 0,
                              false, false);
        callMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // Control has not returned to the event loop since the calls began, so no frame came
        // between them. Clearing here leaves just the synchronisation that follows.
        syncMs.clear();
        const int before = frames;
        orvtest::waitFor([&] { return frames > before; }, 10000);
        // If no frame came in time, the round adds no copy figure.
        if (!syncMs.empty())
            copyMs.push_back(syncMs.back());
    }
    const orvtest::MsFigures calls = orvtest::msFigures(callMs);
    const orvtest::MsFigures copies = orvtest::msFigures(copyMs);
    std::printf("1,000 syncIcon calls (250 icons): %.3f ms median, %.3f ms worst; the one synchronisation after "
                "them %.3f ms median, %.3f ms worst\n",
                calls.median, calls.worst, copies.median, copies.worst);

    // addMarker at 1,000 detections a second on 200 markers: one second's worth.
    HumanMarkerModel model;
    // Fifteen markers to a row, 0.06 apart: number 199 lands at (0.24, 0.78).
    for (int i = 0; i < 200; ++i)
        model.addMarker({(i % 15) * 0.06, (i / 15) * 0.06}, QStringLiteral("1"), i, 1);
    // The model is not reset between runs, so later runs start from what earlier ones left.
    const orvtest::MsFigures adds = orvtest::timeCalls(20, [&] {
        for (int i = 0; i < 1000; ++i)
            model.addMarker({u(rng), u(rng)}, QStringLiteral("%1").arg(i % 8), i, 1);
    });
    // Milliseconds per 1,000 calls equal microseconds per call: 2.5 ms is 2.5 us each, so the two
    // factors cancel.
    std::printf("addMarker x 1,000 on 200 markers: %.3f ms median, %.3f ms worst (%.2f us a call)\n", adds.median,
                adds.worst, adds.median * 1000.0 / 1000.0);
    return 0;
}
