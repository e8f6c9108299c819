// Dewarped fisheye tiles in the grid: 1 and 4 fisheye cameras of the
// simulator's four-fisheye scenario (1920 x 1920 H.264, 15 fps), each shown
// as its undewarped picture with three region children and a panorama child
// in the real DynamicGridView.qml. Prints per camera count: pictures handed
// to each dewarped tile's surface per second (median, minimum), the window's
// frames per second, the scene graph's render time per window frame (render
// thread, before to after rendering), process CPU time per dewarped picture,
// and the peak resident memory. The OpenGL path by default (run under Xvfb
// with Mesa); `--software` takes the software scene graph, where the CPU
// processor dewarps on the decoding thread:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bin/fisheye_bench [--software] [N...]
// Times nothing; not run by CI.
#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/zoltdynamicgridview.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "enginetestsupport.h"
#include "gridsessiontestsupport.h"
#include "qmlclienttestsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TileWatch {
    QPointer<ZoltVideoSurface> surface;
    int viewType = 0; // 0 undewarped parent, else the child's view type
    std::shared_ptr<std::atomic<long>> frames = std::make_shared<std::atomic<long>>(0);
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("ORV_SOURCE_DIR"))
        qputenv("ORV_SOURCE_DIR", ORV_SOURCE_DIR_DEFAULT);
    if (!qEnvironmentVariableIsSet("ORV_BINARY_DIR"))
        qputenv("ORV_BINARY_DIR", ORV_BINARY_DIR_DEFAULT);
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

    orvtest::ClientQmlProgram program;
    if (!program.start("fisheye_bench"))
        return 1;
    QQmlApplicationEngine* engine = program.engine();
    auto sim = orvsim::Simulator::start(FISHEYE_BENCH_SCENARIO, {}, 240000);
    auto media = std::make_unique<orvtest::ZPlayerEngine>();
    auto session = std::make_unique<orvtest::SimulatorGridSession>(sim->httpPort());
    if (!session->ok()) {
        std::fprintf(stderr, "the simulator did not answer\n");
        return 1;
    }
    QQmlComponent component(engine);
    component.setData("import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
                      "Window { width: 1920; height: 1080; visible: true; color: 'black'\n"
                      "  property alias grid: grid\n"
                      "  DynamicGridView { id: grid; anchors.fill: parent; itemFullGridMode: true;"
                      " itemMarginRatio: 0.01 } }",
                      QUrl(QStringLiteral("qrc:/fisheye_bench_window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* grid = window->property("grid").value<ZoltDynamicGridView*>();
    orvtest::waitFor([&] { return window->isExposed() && grid->groupItem()->width() > 0; }, 10000);
    grid->setIsRecycling(false);
    std::atomic<long> windowFrames{0};
    std::atomic<long long> renderNs{0};
    std::chrono::steady_clock::time_point renderStart;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { ++windowFrames; });
    QObject::connect(
        window.get(), &QQuickWindow::beforeRendering, window.get(),
        [&] { renderStart = std::chrono::steady_clock::now(); }, Qt::DirectConnection);
    QObject::connect(
        window.get(), &QQuickWindow::afterRendering, window.get(),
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
        grid->emptyGrid();
        orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 30000);
        QMetaObject::invokeMethod(grid, "loadView", Q_ARG(QVariant, view->viewID()));
        std::vector<TileWatch> tiles;
        for (QArdunLayoutCell* cell : view->cells()) {
            QQuickItem* item = grid->getVideoItem(cell->guid());
            if (!item)
                continue;
            TileWatch w;
            w.surface = item->property("surface").value<ZoltVideoSurface*>();
            if (auto* f = qobject_cast<QArdunFisheyeCell*>(cell); f && cell->cellType() == QArdunLayoutCell::Fisheye)
                w.viewType = f->fisheyeViewType();
            if (w.surface) {
                auto counter = w.frames;
                QObject::connect(
                    w.surface, &ZoltVideoSurface::imageUpdated, w.surface, [counter] { ++*counter; },
                    Qt::DirectConnection);
                QObject::connect(
                    w.surface, &ZoltVideoSurface::imageChanged, w.surface, [counter] { ++*counter; },
                    Qt::DirectConnection);
            }
            tiles.push_back(w);
        }
        const bool shown = orvtest::waitFor(
            [&] {
                return std::all_of(tiles.begin(), tiles.end(),
                                   [](const TileWatch& w) { return w.surface && w.surface->framePresented(); });
            },
            120000);
        if (!shown)
            std::printf("(not every tile showed a picture within 120 s)\n");
        orvtest::pump(2000);
        for (TileWatch& w : tiles)
            *w.frames = 0;
        windowFrames = 0;
        renderNs = 0;
        const double cpu0 = cpuSeconds();
        const int seconds = 10;
        orvtest::pump(seconds * 1000);
        const double cpu = cpuSeconds() - cpu0;
        std::vector<double> vcam, pano, orig;
        long dewarped = 0;
        for (const TileWatch& w : tiles) {
            const double fps = double(*w.frames) / seconds;
            (w.viewType == 0 ? orig : w.viewType == 16 ? pano : vcam).push_back(fps);
            if (w.viewType != 0)
                dewarped += *w.frames;
        }
        const long frames = windowFrames;
        std::printf("%4d %6zu %10.1f %10.1f %10.1f %10.1f %10.1f %12.2f %12.2f\n", n, tiles.size(), median(vcam),
                    vcam.empty() ? 0 : *std::min_element(vcam.begin(), vcam.end()), median(pano), median(orig),
                    double(frames) / seconds, frames ? double(renderNs) / 1e6 / double(frames) : 0.0,
                    dewarped ? cpu * 1000 / double(dewarped) : 0.0);
        std::fflush(stdout);
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak resident memory: %ld MB\n", u.ru_maxrss / 1024);

    grid->emptyGrid();
    orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 30000);
    window.reset();
    QThreadPool::globalInstance()->waitForDone();
    session.reset();
    media.reset();
    sim.reset();
    program.stop();
    return 0;
}
