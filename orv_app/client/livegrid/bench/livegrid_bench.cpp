// Live tiles in the grid: N cameras of the benchmark scenario (each a
// 1080p25 main and a 640x360 sub stream, a key frame every 25 frames)
// dropped into the real DynamicGridView.qml, automatic stream choice on.
// Prints, per N: frames handed to each tile's surface per second (median,
// minimum), frames the window drew per second, CPU time per delivered frame,
// time from the drop to each tile's first presented picture (median, worst),
// and the GUI-thread time of the drop; then the GUI-thread time of loading an
// 81-cell view, and the peak resident memory. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bin/livegrid_bench [N...]
// (optionally inside taskset -c 0-7). Times nothing; not run by CI.
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/zoltdynamicgridview.h"
#include "registry/qmlregistry.h"
#include "serverobjects/qardunlayoutcell.h"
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
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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
    std::shared_ptr<std::atomic<long>> frames = std::make_shared<std::atomic<long>>(0);
    qint64 firstMs = -1;
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("ORV_SOURCE_DIR"))
        qputenv("ORV_SOURCE_DIR", ORV_SOURCE_DIR_DEFAULT);
    if (!qEnvironmentVariableIsSet("ORV_BINARY_DIR"))
        qputenv("ORV_BINARY_DIR", ORV_BINARY_DIR_DEFAULT);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1, 4, 16, 36, 64, 81};

    orvtest::ClientQmlProgram program;
    if (!program.start("livegrid_bench"))
        return 1;
    QQmlApplicationEngine* engine = program.engine();

    auto sim = orvsim::Simulator::start(GRID_BENCH_SCENARIO, {}, 120000);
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
                      QUrl(QStringLiteral("qrc:/livegrid_bench_window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* grid = window->property("grid").value<ZoltDynamicGridView*>();
    orvtest::waitFor([&] { return window->isExposed() && grid->groupItem()->width() > 0; }, 10000);
    grid->setIsRecycling(false);
    std::atomic<long> windowFrames{0};
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { ++windowFrames; });

    std::printf("platform %s, %d cores available\n", qPrintable(QGuiApplication::platformName()),
                QThread::idealThreadCount());
    std::printf("%4s %10s %10s %10s %12s %12s %12s %10s\n", "N", "fps med", "fps min", "win fps", "cpu ms/frm",
                "first med", "first worst", "drop ms");
    const int gopMs = 1000; // 25 frames at 25 per second
    for (int n : counts) {
        n = std::clamp(n, 1, int(session->channelOrder.size()));
        grid->emptyGrid();
        orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 30000);
        std::vector<std::unique_ptr<QObject>> dragged;
        QVariantList list;
        for (int i = 0; i < n; ++i) {
            dragged.push_back(std::make_unique<QObject>());
            dragged.back()->setProperty("channelID", session->channelOrder[size_t(i)]);
            list.append(QVariant::fromValue<QObject*>(dragged.back().get()));
        }
        QElapsedTimer clock;
        clock.start();
        // Dropped at the first cell's centre, so that the block grows from there.
        const QRectF unit = grid->unitRect();
        const QPointF at = grid->mapFromItem(grid->groupItem(), QPointF(unit.width() / 2, unit.height() / 2));
        grid->createMultiChannelsByDrop(int(at.x()), int(at.y()), list);
        const qint64 dropMs = clock.elapsed();
        std::vector<TileWatch> tiles;
        for (const VideoItemData& entry : grid->itemData()) {
            TileWatch w;
            w.surface = entry.pVideoItem->property("surface").value<ZoltVideoSurface*>();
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
        orvtest::waitFor(
            [&] {
                bool all = true;
                for (TileWatch& w : tiles) {
                    if (w.firstMs < 0 && w.surface && w.surface->framePresented())
                        w.firstMs = clock.elapsed();
                    all = all && w.firstMs >= 0;
                }
                return all;
            },
            30000);
        orvtest::pump(1000);
        for (TileWatch& w : tiles)
            *w.frames = 0;
        windowFrames = 0;
        const double cpu0 = cpuSeconds();
        const int seconds = 10;
        orvtest::pump(seconds * 1000);
        const double cpu = cpuSeconds() - cpu0;
        std::vector<double> fps, first;
        long total = 0;
        for (const TileWatch& w : tiles) {
            fps.push_back(double(*w.frames) / seconds);
            total += *w.frames;
            first.push_back(w.firstMs >= 0 ? double(w.firstMs) : -1.0);
        }
        const double worst = first.empty() ? 0 : *std::max_element(first.begin(), first.end());
        const bool missing = std::find(first.begin(), first.end(), -1.0) != first.end();
        std::printf("%4d %10.1f %10.1f %10.1f %12.2f %12.0f %12s %10lld\n", n, median(fps),
                    fps.empty() ? 0 : *std::min_element(fps.begin(), fps.end()), double(windowFrames) / seconds,
                    total ? cpu * 1000 / double(total) : 0.0, median(first),
                    missing ? "never" : qPrintable(QString::number(worst, 'f', 0)), (long long)dropMs);
        std::fflush(stdout);
    }
    std::printf("GOP length %d ms (target: first picture within %d ms)\n", gopMs, gopMs + 100);

    // An 81-cell view (9 x 9) loaded into an empty grid.
    grid->emptyGrid();
    orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 30000);
    auto view = std::make_unique<QArdunView>();
    view->setViewName(QStringLiteral("Grid 81"));
    view->setIsLocal(true);
    view->setRows(9);
    view->setCols(9);
    for (int i = 0; i < 81 && i < int(session->channelOrder.size()); ++i) {
        auto* cell = new QArdunCameraCell;
        cell->setGuid(ZoltDataService::instance() ? GlobalData::instance()->createGUID() : QString::number(i));
        cell->setChannelID(session->channelOrder[size_t(i)]);
        view->addCell(i % 9, 1, i / 9, 1, cell);
    }
    const QString viewId = view->viewID();
    session->views.push_back(std::move(view));
    QElapsedTimer load;
    load.start();
    grid->loadGridFromView(viewId);
    std::printf("81-cell view load on the GUI thread: %lld ms (%d tiles)\n", (long long)load.elapsed(),
                grid->getItemCount());
    orvtest::pump(2000);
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
