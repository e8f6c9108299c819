// Live tiles in the grid: N cameras of the benchmark scenario (each a
// 1080p25 main and a 640x360 sub stream, a key frame every 25 frames)
// dropped into the real DynamicGridView.qml, automatic stream choice on.
// Prints, per N: frames handed to each tile's surface per second (median,
// minimum; the player's delivered-frame rate), frames each tile's surface drew
// per second (median, minimum; its texture uploads), frames the window drew
// per second, CPU time per handed frame,
// time from the drop to each tile's first presented picture (median, worst),
// and the GUI-thread time of the drop; then the GUI-thread time of loading an
// 81-cell view, and the peak resident memory. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bin/livegrid_bench [N...]
// (optionally inside taskset -c 0-7). Times nothing; not run by CI.
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"

#include "gridbench.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1, 4, 16, 36, 64, 81};

    gridbench::GridBench bench;
    if (!bench.start("livegrid_bench", GRID_BENCH_SCENARIO, 120000))
        return 1;
    ZoltDynamicGridView* grid = bench.grid();
    orvtest::SimulatorGridSession* session = &bench.session();

    std::printf("platform %s, %d cores available\n", qPrintable(QGuiApplication::platformName()),
                QThread::idealThreadCount());
    std::printf("%4s %9s %9s %9s %9s %8s %11s %10s %11s %8s\n", "N", "hand med", "hand min", "drawn med",
                "drawn min", "win fps", "cpu ms/frm", "first med", "first worst", "drop ms");
    const int gopMs = 1000; // 25 frames at 25 per second
    for (int n : counts) {
        n = std::clamp(n, 1, int(session->channelOrder.size()));
        bench.emptyGrid();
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
        std::vector<gridbench::TileWatch> tiles;
        for (const VideoItemData& entry : grid->itemData())
            tiles.push_back(gridbench::watchTile(entry.pVideoItem));
        orvtest::waitFor(
            [&] {
                bool all = true;
                for (gridbench::TileWatch& w : tiles) {
                    if (w.firstMs < 0 && w.surface && w.surface->framePresented())
                        w.firstMs = clock.elapsed();
                    all = all && w.firstMs >= 0;
                }
                return all;
            },
            30000);
        orvtest::pump(1000);
        const int seconds = 10;
        const double cpu = bench.measure(tiles, seconds);
        std::vector<double> handed, drawn, first;
        double total = 0;
        for (const gridbench::TileWatch& w : tiles) {
            double sum = 0;
            for (double r : w.handedRates)
                sum += r;
            const double mean = w.handedRates.empty() ? 0 : sum / double(w.handedRates.size());
            handed.push_back(mean);
            total += mean * seconds;
            drawn.push_back(double(*w.frames) / seconds);
            first.push_back(w.firstMs >= 0 ? double(w.firstMs) : -1.0);
        }
        const double worst = first.empty() ? 0 : *std::max_element(first.begin(), first.end());
        const bool missing = std::find(first.begin(), first.end(), -1.0) != first.end();
        std::printf("%4d %9.1f %9.1f %9.1f %9.1f %8.1f %11.2f %10.0f %11s %8lld\n", n, gridbench::median(handed),
                    gridbench::minimum(handed), gridbench::median(drawn), gridbench::minimum(drawn),
                    double(bench.windowFrames) / seconds, total > 0 ? cpu * 1000 / total : 0.0,
                    gridbench::median(first), missing ? "never" : qPrintable(QString::number(worst, 'f', 0)),
                    (long long)dropMs);
        std::fflush(stdout);
    }
    std::printf("GOP length %d ms (target: first picture within %d ms)\n", gopMs, gopMs + 100);

    // An 81-cell view (9 x 9) loaded into an empty grid.
    bench.emptyGrid();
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
    std::printf("peak resident memory: %ld MB\n", gridbench::peakResidentMb());

    bench.stop();
    return 0;
}
