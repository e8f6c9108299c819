// Dewarped fisheye tiles in the grid: 1 and 4 fisheye cameras of the
// simulator's four-fisheye scenario (1920 x 1920 H.264, 15 fps), each shown
// as its undewarped picture with three region children and a panorama child
// in the real DynamicGridView.qml. Prints per camera count: pictures each
// dewarped tile's surface drew per second (median, minimum), the window's
// frames per second, the scene graph's render time per window frame (render
// thread, before to after rendering), process CPU time per dewarped picture,
// and the peak resident memory. The OpenGL path by default (run under Xvfb
// with Mesa); `--software` takes the software scene graph, where the CPU
// processor dewarps on the decoding thread:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bin/fisheye_bench [--software] [N...]
// Times nothing; not run by CI.
#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"

#include "gridbench.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    bool software = false;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--software") == 0)
            software = true;
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty())
        counts = {1, 4};
    if (software) {
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QMLSCENE_DEVICE", "softwarecontext");
    }

    gridbench::GridBench bench;
    if (!bench.start("fisheye_bench", FISHEYE_BENCH_SCENARIO, 240000))
        return 1;
    QQuickWindow* window = bench.window();
    ZoltDynamicGridView* grid = bench.grid();
    orvtest::SimulatorGridSession* session = &bench.session();
    std::atomic<long long> renderNs{0};
    std::chrono::steady_clock::time_point renderStart;
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [&] { renderStart = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterRendering, window,
        [&] {
            renderNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                             renderStart)
                            .count();
        },
        Qt::DirectConnection);

    std::printf("%s scene graph, platform %s, %d cores available\n", software ? "software" : "OpenGL",
                qPrintable(QGuiApplication::platformName()), QThread::idealThreadCount());
    std::printf("%4s %6s %10s %10s %10s %10s %10s %12s %12s\n", "N", "tiles", "vcam med", "vcam min", "pano med",
                "orig med", "win fps", "render ms", "cpu ms/pic");
    for (int n : counts) {
        const char* name = n >= 4 ? "Four fisheyes 1O3R1P" : "One fisheye 1O3R1P";
        QArdunView* view = session->view(session->viewId(QString::fromLatin1(name)));
        if (!view) {
            std::fprintf(stderr, "no view %s\n", name);
            return 1;
        }
        bench.emptyGrid();
        QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, view->viewID()));
        std::vector<gridbench::TileWatch> tiles;
        for (QArdunLayoutCell* cell : view->cells()) {
            QQuickItem* item = grid->getVideoItem(cell->guid());
            if (!item)
                continue;
            gridbench::TileWatch w = gridbench::watchTile(item);
            if (auto* f = qobject_cast<QArdunFisheyeCell*>(cell); f && cell->cellType() == QArdunLayoutCell::Fisheye)
                w.viewType = f->fisheyeViewType();
            tiles.push_back(w);
        }
        const bool shown = orvtest::waitFor(
            [&] {
                return std::all_of(tiles.begin(), tiles.end(),
                                   [](const gridbench::TileWatch& w) { return w.surface && w.surface->framePresented(); });
            },
            120000);
        if (!shown)
            std::printf("(not every tile showed a picture within 120 s)\n");
        orvtest::pump(2000);
        renderNs = 0;
        const int seconds = 10;
        const double cpu = bench.measure(tiles, seconds);
        std::vector<double> vcam, pano, orig;
        long dewarped = 0;
        for (const gridbench::TileWatch& w : tiles) {
            const double fps = double(*w.frames) / seconds;
            (w.viewType == 0 ? orig : w.viewType == 16 ? pano : vcam).push_back(fps);
            if (w.viewType != 0)
                dewarped += *w.frames;
        }
        const long frames = bench.windowFrames;
        std::printf("%4d %6zu %10.1f %10.1f %10.1f %10.1f %10.1f %12.2f %12.2f\n", n, tiles.size(),
                    gridbench::median(vcam), gridbench::minimum(vcam), gridbench::median(pano), gridbench::median(orig),
                    double(frames) / seconds, frames ? double(renderNs) / 1e6 / double(frames) : 0.0,
                    dewarped ? cpu * 1000 / double(dewarped) : 0.0);
        std::fflush(stdout);
    }
    std::printf("peak resident memory: %ld MB\n", gridbench::peakResidentMb());

    bench.stop();
    return 0;
}
