// Live tiles in the grid: N cameras of the benchmark scenario (each a
// 1080p25 main and a 640x360 sub stream, a key frame every 25 frames)
// dropped into the real DynamicGridView.qml, automatic stream choice on.
// Prints, per N: the streams the tiles play (tiles per picture size) and how
// many of them draw a picture made at their own size, frames handed to each tile's surface per second (median,
// minimum; the player's delivered-frame rate), frames each tile's surface drew
// per second (median, minimum; its texture uploads), frames the window drew
// per second, CPU time per handed frame,
// time from the drop to each tile's first presented picture (median, worst),
// and the GUI-thread time of the drop (first of all, bare tiles' creation
// time and memory each, without a camera). Then, beside the grid's figures, the
// reference (gstanchor.h: the same clips decoded, scaled to each tile,
// composed and shown in one X window by GStreamer) run right after it on the
// same X server, and the ratios: pictures shown per tile per second, CPU per
// shown picture, resident memory, first picture (median, worst), the longest
// GUI-thread stall. Last the 81-cell view load: its GUI-thread call, its
// longest stall, its first pictures and its memory. The machine's load
// average is printed with every block: on a shared machine the figures move
// with it. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bin/livegrid_bench [--whole] [--tiles] [--no-view]
//       [--exit-when-empty] [N...]
// (optionally inside taskset -c 0-7). Times nothing; not run by CI.
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"

#include "gridbench.h"
#include "gstanchor.h"
#include "processprofile.h"
#include "guistallmeter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <map>

namespace {

// The GUI thread's longest stall, with the peak resident memory sampled
// every 100 ms beside it when asked.
class StallMeter {
public:
    void start(bool sampleRss = false)
    {
        m_peakRss = gridbench::residentMbOf(0);
        m_lastRss = 0;
        m_meter.start(sampleRss ? std::function<void(qint64)>([this](qint64 now) {
            if (now - m_lastRss >= 100) {
                m_lastRss = now;
                m_peakRss = std::max(m_peakRss, gridbench::residentMbOf(0));
            }
        })
                                : std::function<void(qint64)>());
    }
    qint64 stop() { return qint64(m_meter.stop()); }
    long peakRss() const { return m_peakRss; }

private:
    orvtest::GuiStallMeter m_meter;
    qint64 m_lastRss = 0;
    long m_peakRss = 0;
};

// Notes when each tile showed its first picture; true when all have.
bool noteFirstPictures(std::vector<gridbench::TileWatch>& tiles, const QElapsedTimer& clock)
{
    bool all = true;
    for (gridbench::TileWatch& w : tiles) {
        if (w.firstMs < 0 && w.surface && w.surface->framePresented())
            w.firstMs = clock.elapsed();
        all = all && w.firstMs >= 0;
    }
    return all;
}

// Watches the grid's tiles from the moment each exists (a drop or a view
// makes them over many turns: a tile's first picture often comes before the
// last tile is made), until there are `count` of them and every one has
// shown its first picture, or `ms` passed.
std::vector<gridbench::TileWatch> watchTilesUntilShown(ZoltDynamicGridView* grid, int count,
                                                       const QElapsedTimer& clock, int ms)
{
    std::vector<gridbench::TileWatch> tiles;
    QSet<QQuickItem*> seen;
    auto watchNew = [&] {
        for (const VideoItemData& entry : grid->itemData()) {
            if (entry.pVideoItem && !seen.contains(entry.pVideoItem)) {
                seen.insert(entry.pVideoItem);
                tiles.push_back(gridbench::watchTile(entry.pVideoItem));
            }
        }
    };
    orvtest::waitFor(
        [&] {
            watchNew();
            const bool shown = noteFirstPictures(tiles, clock);
            return shown && grid->getItemCount() >= count;
        },
        ms);
    return tiles;
}

// Bare tiles (VideoItem.qml without a camera, so without a player) made one
// after the other in the grid's context and group, 9 x 9 cells in size:
// the GUI-thread time each takes and the resident memory each adds, what a
// drop or a view load pays per tile before any stream. A few are made and
// dropped first, so the document's compilation is not counted.
void measureTileCreation(ZoltDynamicGridView* grid, int count)
{
    QQmlComponent component(qmlEngine(grid), QUrl(QStringLiteral("qrc:/VideoItem.qml")));
    if (!component.isReady()) {
        std::printf("tile creation not measured: %s\n", qPrintable(component.errorString()));
        return;
    }
    const QSizeF cell(grid->width() / 9, grid->height() / 9);
    auto make = [&](int n, std::vector<double>* ms) {
        std::vector<std::unique_ptr<QQuickItem>> tiles;
        for (int i = 0; i < n; ++i) {
            QElapsedTimer t;
            t.start();
            auto* tile = qobject_cast<QQuickItem*>(component.create(qmlContext(grid)));
            if (!tile)
                break;
            tile->setParentItem(grid->groupItem());
            tile->setSize(cell);
            tile->setPosition(QPointF((i % 9) * cell.width(), (i / 9 % 9) * cell.height()));
            tiles.emplace_back(tile);
            if (ms)
                ms->push_back(double(t.nsecsElapsed()) / 1e6);
        }
        return tiles;
    };
    make(4, nullptr).clear();
    orvtest::pump(500);
    const QString loadBefore = gridbench::loadAverage();
    const long kbBefore = gridbench::residentKbOf(0);
    std::vector<double> ms;
    QElapsedTimer total;
    total.start();
    auto tiles = make(count, &ms);
    const qint64 totalMs = total.elapsed();
    orvtest::pump(1000); // drawn once, the window's nodes made
    const long kbAfter = gridbench::residentKbOf(0);
    const int made = int(tiles.size());
    tiles.clear();
    orvtest::pump(500);
    std::printf("tile creation, %d bare tiles, load average %s: per tile median %.1f ms, worst %.1f ms, all %lld ms; "
                "resident memory +%ld kB, %ld kB per tile\n",
                made, qPrintable(loadBefore), gridbench::median(ms),
                ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), (long long)totalMs, kbAfter - kbBefore,
                made > 0 ? (kbAfter - kbBefore) / made : 0L);
    std::fflush(stdout);
}

// The items of a tile that draw into an image of their own (painted items,
// canvases): each holds a picture as large as the item, in the tile's
// unscaled size, and a texture of it.
void collectImageItems(QQuickItem* at, QStringList* out)
{
    for (QQuickItem* c : at->childItems()) {
        const char* cls = c->metaObject()->className();
        if (c->inherits("QQuickPaintedItem") || std::strstr(cls, "Canvas"))
            out->append(QStringLiteral("%1 '%2' %3x%4%5")
                            .arg(QLatin1String(cls), c->objectName())
                            .arg(c->width(), 0, 'f', 0)
                            .arg(c->height(), 0, 'f', 0)
                            .arg(c->isVisible() ? QString() : QStringLiteral(" hidden")));
        collectImageItems(c, out);
    }
}

QString ratio(double grid, double anchor)
{
    return anchor > 0 && grid >= 0 ? QString::number(grid / anchor, 'f', 2) : QStringLiteral("-");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    // --whole: also each N with whole pictures handed to every tile (the
    // grid before tiles got reduced ones), run first, under the same load.
    bool compareWhole = false;
    // --tiles: only the bare tiles' creation time and memory.
    bool tilesOnly = false;
    // --no-view: no 81-cell view load after the drops (for a profile of the drops alone).
    bool loadView = true;
    // --exit-when-empty: as --no-view, then ends the process at once with the
    // grid emptied (nothing else released), for a heap profile of what stays.
    bool exitWhenEmpty = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--whole") == 0)
            compareWhole = true;
        else if (std::strcmp(argv[i], "--tiles") == 0)
            tilesOnly = true;
        else if (std::strcmp(argv[i], "--no-view") == 0)
            loadView = false;
        else if (std::strcmp(argv[i], "--exit-when-empty") == 0) {
            exitWhenEmpty = true;
            loadView = false;
        }
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty())
        counts = {1, 4, 16, 36, 64, 81};

    gridbench::GridBench bench;
    if (!bench.start("livegrid_bench", GRID_BENCH_SCENARIO, 120000))
        return 1;
    ZoltDynamicGridView* grid = bench.grid();
    orvtest::SimulatorGridSession* session = &bench.session();
    measureTileCreation(grid, 81);
    if (tilesOnly) {
        bench.stop();
        return 0;
    }
    gridbench::GstAnchor anchor;
    const bool anchorReady =
        anchor.prepare(qEnvironmentVariable("ORV_BINARY_DIR") + QStringLiteral("/simulator/media-cache"));
    if (!anchorReady)
        std::printf("reference not run: %s\n", qPrintable(anchor.why()));

    std::printf("platform %s, %d cores available\n", qPrintable(QGuiApplication::platformName()),
                QThread::idealThreadCount());
    const int gopMs = 1000; // 25 frames at 25 per second
    StallMeter stall;
    std::vector<std::pair<int, bool>> runs; // N, reduced pictures
    for (int n : counts) {
        if (compareWhole)
            runs.push_back({n, false});
        runs.push_back({n, true});
    }
    for (const auto& [count, reduced] : runs) {
        int n = std::clamp(count, 1, int(session->channelOrder.size()));
        ZoltVideoSurface::setReducedPicturesEnabled(reduced);
        bench.emptyGrid();
        std::vector<std::unique_ptr<QObject>> dragged;
        QVariantList list;
        for (int i = 0; i < n; ++i) {
            dragged.push_back(std::make_unique<QObject>());
            dragged.back()->setProperty("channelID", session->channelOrder[size_t(i)]);
            list.append(QVariant::fromValue<QObject*>(dragged.back().get()));
        }
        const QString loadBefore = gridbench::loadAverage();
        QElapsedTimer clock;
        clock.start();
        stall.start();
        // Dropped at the first cell's centre, so that the block grows from there.
        const QRectF unit = grid->unitRect();
        const QPointF at = grid->mapFromItem(grid->groupItem(), QPointF(unit.width() / 2, unit.height() / 2));
        bench.traceSwaps = true;
        videoplayer::starttrace::mark(QStringLiteral("N=%1").arg(n), "drop");
        grid->createMultiChannelsByDrop(int(at.x()), int(at.y()), list);
        const qint64 dropMs = clock.elapsed();
        // Tiles the grid makes over later turns are waited for.
        std::vector<gridbench::TileWatch> tiles = watchTilesUntilShown(grid, n, clock, 60000);
        bench.traceSwaps = false;
        const qint64 longestStall = stall.stop();
        orvtest::pump(1000);
        const int seconds = 10;
        const gridbench::ThreadGroupCpu groupsBefore = gridbench::threadGroupCpu();
        const double cpu = bench.measure(tiles, seconds);
        const gridbench::ThreadGroupCpu groupsAfter = gridbench::threadGroupCpu();
        const long rss = gridbench::residentMbOf(0);
        const QString memory = gridbench::memoryByKind();
        std::vector<double> handed, drawn, first;
        double total = 0, shownTotal = 0;
        QSize stream;                 // the stream most tiles play
        std::map<std::pair<int, int>, int> streams; // tiles per stream size
        int reducedTiles = 0;                       // tiles drawing a picture made at their size
        for (const gridbench::TileWatch& w : tiles) {
            double sum = 0;
            for (double r : w.handedRates)
                sum += r;
            const double mean = w.handedRates.empty() ? 0 : sum / double(w.handedRates.size());
            handed.push_back(mean);
            total += mean * seconds;
            shownTotal += double(*w.frames);
            drawn.push_back(double(*w.frames) / seconds);
            first.push_back(w.firstMs >= 0 ? double(w.firstMs) : -1.0);
            if (w.surface && !w.surface->heldDisplaySize().isEmpty())
                ++reducedTiles;
            if (QObject* player = w.tile ? w.tile->property("player").value<QObject*>() : nullptr) {
                const QSize size = player->property("resolution").toSize();
                ++streams[{size.width(), size.height()}];
            }
        }
        QStringList played;
        int most = 0;
        for (const auto& [size, tileCount] : streams) {
            played.append(QStringLiteral("%1 x %2x%3").arg(tileCount).arg(size.first).arg(size.second));
            if (tileCount > most) {
                most = tileCount;
                stream = QSize(size.first, size.second);
            }
        }
        const double worst = first.empty() ? 0 : *std::max_element(first.begin(), first.end());
        const bool missing = std::find(first.begin(), first.end(), -1.0) != first.end();
        std::printf("\nN=%d%s, tiles play %s, %d drawing pictures made at their size, load average %s (before) %s "
                    "(after)\n",
                    n, reduced ? "" : " (whole pictures to every tile)", qPrintable(played.join(QStringLiteral(", "))),
                    reducedTiles,
                    qPrintable(loadBefore), qPrintable(gridbench::loadAverage()));
        std::printf("%4s %9s %9s %9s %9s %8s %11s %10s %11s %8s\n", "N", "hand med", "hand min", "drawn med",
                    "drawn min", "win fps", "cpu ms/frm", "first med", "first worst", "drop ms");
        std::printf("%4d %9.1f %9.1f %9.1f %9.1f %8.1f %11.2f %10.0f %11s %8lld\n", n, gridbench::median(handed),
                    gridbench::minimum(handed), gridbench::median(drawn), gridbench::minimum(drawn),
                    double(bench.windowFrames) / seconds, total > 0 ? cpu * 1000 / total : 0.0,
                    gridbench::median(first), missing ? "never" : qPrintable(QString::number(worst, 'f', 0)),
                    (long long)dropMs);
        const double gridShown = gridbench::median(drawn);
        const double gridCpu = shownTotal > 0 ? cpu * 1000 / shownTotal : 0;
        std::printf("%-12s %12s %13s %8s %10s %11s %13s\n", "", "shown/tile/s", "cpu ms/shown", "rss MB",
                    "first med", "first worst", "gui stall ms");
        std::printf("%-12s %12.1f %13.2f %8ld %10.0f %11s %13lld\n", "grid", gridShown, gridCpu, rss,
                    gridbench::median(first), missing ? "never" : qPrintable(QString::number(worst, 'f', 0)),
                    (long long)longestStall);
        if (!tiles.empty() && tiles.front().tile) {
            QStringList imageItems;
            collectImageItems(tiles.front().tile, &imageItems);
            std::printf("  a tile: %.0fx%.0f at scale %.3f; items drawing into images of their own: %s\n",
                        tiles.front().tile->width(), tiles.front().tile->height(), grid->groupItem()->scale(),
                        imageItems.isEmpty() ? "none" : qPrintable(imageItems.join(QStringLiteral(", "))));
        }
        std::printf("  where the CPU went (%s)\n  %s\n",
                    qPrintable(gridbench::cpuByGroup(groupsBefore, groupsAfter, seconds)), qPrintable(memory));
        std::fflush(stdout);
        if (!anchorReady || !reduced)
            continue;
        // The reference right after, on the same X server, the grid emptied.
        bench.emptyGrid();
        orvtest::pump(1000);
        const gridbench::AnchorFigures ref = anchor.run(n, anchor.clip(stream), 8000, seconds);
        if (!ref.ran) {
            std::printf("%-12s not run: %s\n", "reference", qPrintable(ref.why));
            continue;
        }
        std::printf("%-12s %12.1f %13.2f %8ld %10.0f %11.0f %13s   (%ld late pictures dropped; load %s)\n",
                    "reference", ref.shownPerTile, ref.cpuMsPerShown, ref.rssMb, ref.firstMs, ref.firstMs, "-",
                    ref.dropped, qPrintable(gridbench::loadAverage()));
        std::printf("%-12s %12s %13s %8s %10s %11s %13s\n", "grid/ref", qPrintable(ratio(gridShown, ref.shownPerTile)),
                    qPrintable(ratio(gridCpu, ref.cpuMsPerShown)), qPrintable(ratio(double(rss), double(ref.rssMb))),
                    qPrintable(ratio(gridbench::median(first), ref.firstMs)),
                    qPrintable(ratio(worst, ref.firstMs)), "-");
        std::fflush(stdout);
    }
    std::printf("\nGOP length %d ms (target: first picture within %d ms)\n", gopMs, gopMs + 300);
    if (!loadView) {
        bench.emptyGrid();
        orvtest::pump(1000);
        std::printf("empty grid: %s\n", qPrintable(gridbench::memoryByKind()));
        // What the allocator gives back tells memory freed but kept from
        // memory still owned.
        malloc_trim(0);
        std::printf("empty grid, allocator trimmed: %s\n", qPrintable(gridbench::memoryByKind()));
        std::fflush(stdout);
        if (exitWhenEmpty)
            std::_Exit(0); // a heap profiler's report of what is left is what the empty grid holds
        bench.stop();
        return 0;
    }

    // An 81-cell view (9 x 9) loaded into an empty grid.
    ZoltVideoSurface::setReducedPicturesEnabled(true);
    bench.emptyGrid();
    orvtest::pump(1000);
    std::printf("empty grid before the view load: %s\n", qPrintable(gridbench::memoryByKind()));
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
    const QString loadBefore = gridbench::loadAverage();
    QElapsedTimer load;
    load.start();
    stall.start(true);
    bench.traceSwaps = true;
    videoplayer::starttrace::mark(QStringLiteral("view"), "drop");
    grid->loadGridFromView(viewId);
    const qint64 loadMs = load.elapsed();
    std::vector<gridbench::TileWatch> tiles = watchTilesUntilShown(grid, 81, load, 60000);
    bench.traceSwaps = false;
    const qint64 loadStall = stall.stop();
    std::vector<double> first;
    for (const gridbench::TileWatch& w : tiles)
        first.push_back(w.firstMs >= 0 ? double(w.firstMs) : -1.0);
    const bool missing = std::find(first.begin(), first.end(), -1.0) != first.end();
    std::map<std::pair<int, int>, int> loadedStreams; // tiles per stream size
    for (const gridbench::TileWatch& w : tiles) {
        if (QObject* player = w.tile ? w.tile->property("player").value<QObject*>() : nullptr) {
            const QSize size = player->property("resolution").toSize();
            ++loadedStreams[{size.width(), size.height()}];
        }
    }
    QStringList loadedPlay;
    for (const auto& [size, tileCount] : loadedStreams)
        loadedPlay.append(QStringLiteral("%1 x %2x%3").arg(tileCount).arg(size.first).arg(size.second));
    std::printf("81-cell view load, load average %s: GUI-thread call %lld ms (%d tiles), longest GUI stall %lld ms, "
                "first picture median %.0f ms, worst %s ms, peak resident memory while it loads %ld MB; tiles play "
                "%s\n  %s\n",
                qPrintable(loadBefore), (long long)loadMs, grid->getItemCount(), (long long)loadStall,
                gridbench::median(first),
                missing ? "never" : qPrintable(QString::number(*std::max_element(first.begin(), first.end()), 'f', 0)),
                stall.peakRss(), qPrintable(loadedPlay.join(QStringLiteral(", "))),
                qPrintable(gridbench::memoryByKind()));
    orvtest::pump(2000);
    std::printf("peak resident memory: %ld MB\n", gridbench::peakResidentMb());

    bench.stop();
    return 0;
}
