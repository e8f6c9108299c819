// Live face blur on 1, 4, 9 and 16 tiles of the real grid (under Xvfb for
// the OpenGL mosaic), each playing the simulator's face clip (640 x 360,
// 25 frames a second, B-frames): for every count the grid is measured with
// blur off, then on, for the same seconds. Printed per run: detections per
// second per tile (the controllers' reports), the process's CPU per
// detection (what blur on adds over blur off, shared out over the
// detections), the pictures each tile presented per second and the window's
// frames per second.
//   orv_faceblur_bench [--seconds=S] [N...]   (10 s, N = 1 4 9 16 by default)
#include "gridbench.h"

#include "ondeviceai/livefaceblurcontroller.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <cstdlib>
#include <cstring>

namespace {

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : QString();
}

struct Run {
    double cpuSeconds = 0;
    double detectionsPerTile = 0; // per second, median over the tiles
    long detections = 0;
    double presentedPerTile = 0; // per second, median
    double windowFps = 0;
};

Run runGrid(gridbench::GridBench& bench, int n, bool blur, int seconds)
{
    ZoltSetting::instance()->setEnableLiveFaceBlur(blur);
    bench.emptyGrid();
    ZoltDynamicGridView* grid = bench.grid();
    std::vector<std::unique_ptr<QObject>> dragged;
    QVariantList list;
    for (int i = 0; i < n; ++i) {
        dragged.push_back(std::make_unique<QObject>());
        dragged.back()->setProperty("channelID", bench.session().channelOrder[size_t(i)]);
        list.append(QVariant::fromValue<QObject*>(dragged.back().get()));
    }
    const QRectF unit = grid->unitRect();
    const QPointF at = grid->mapFromItem(grid->groupItem(), QPointF(unit.width() / 2, unit.height() / 2));
    grid->createMultiChannelsByDrop(int(at.x()), int(at.y()), list);
    std::vector<gridbench::TileWatch> tiles;
    orvtest::waitFor(
        [&] {
            tiles.clear();
            for (const VideoItemData& entry : grid->itemData())
                if (entry.pVideoItem)
                    tiles.push_back(gridbench::watchTile(entry.pVideoItem));
            return int(tiles.size()) >= n && std::all_of(tiles.begin(), tiles.end(), [](const gridbench::TileWatch& w) {
                       return w.surface && w.surface->framePresented();
                   });
        },
        60000);
    // The detections each tile's controller reports.
    std::vector<std::shared_ptr<long>> counts;
    for (const gridbench::TileWatch& w : tiles) {
        auto count = std::make_shared<long>(0);
        counts.push_back(count);
        if (auto* c = w.tile ? w.tile->findChild<LiveFaceBlurController*>(QStringLiteral("video_faceBlur")) : nullptr)
            QObject::connect(c, &LiveFaceBlurController::facesDetected, c, [count] { ++*count; });
    }
    orvtest::pump(2000); // the first detections and the players settle
    for (auto& c : counts)
        *c = 0;
    Run r;
    r.cpuSeconds = bench.measure(tiles, seconds);
    r.windowFps = double(bench.windowFrames) / seconds;
    std::vector<double> perTile, presented;
    for (size_t i = 0; i < tiles.size(); ++i) {
        perTile.push_back(double(*counts[i]) / seconds);
        r.detections += *counts[i];
        presented.push_back(double(*tiles[i].frames) / seconds);
    }
    r.detectionsPerTile = gridbench::median(perTile);
    r.presentedPerTile = gridbench::median(presented);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::max(1, std::atoi(argv[i] + 10));
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty())
        counts = {1, 4, 9, 16};
    gridbench::GridBench bench;
    if (!bench.start("orv_faceblur_bench", FACEBLUR_BENCH_SCENARIO, 180000))
        return 1;
    std::printf("platform %s, scene graph %s, %d cores, %d s per run\n", qPrintable(QGuiApplication::platformName()),
                bench.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL ? "OpenGL"
                                                                                                   : "software",
                QThread::idealThreadCount(), seconds);
    std::printf("%4s %12s %12s %14s %14s %12s %12s %12s\n", "N", "det/s/tile", "cpu ms/det", "shown/s off",
                "shown/s on", "win fps off", "win fps on", "cpu s on/off");
    for (int count : counts) {
        const int n = std::clamp(count, 1, int(bench.session().channelOrder.size()));
        const Run off = runGrid(bench, n, false, seconds);
        const Run on = runGrid(bench, n, true, seconds);
        const double perDetection = on.detections > 0 ? (on.cpuSeconds - off.cpuSeconds) * 1000 / on.detections : 0;
        std::printf("%4d %12.1f %12.1f %14.1f %14.1f %12.1f %12.1f %6.1f/%-5.1f  load %s\n", n, on.detectionsPerTile,
                    perDetection, off.presentedPerTile, on.presentedPerTile, off.windowFps, on.windowFps,
                    on.cpuSeconds, off.cpuSeconds, qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    ZoltSetting::instance()->setEnableLiveFaceBlur(false);
    bench.stop();
    return 0;
}
