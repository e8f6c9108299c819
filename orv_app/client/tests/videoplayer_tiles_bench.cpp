// N live 1080p cameras of the simulator played by ZoltPlayers into
// ZoltVideoSurfaces tiled in one window, the way the live grid shows them.
// Run under Xvfb so the surfaces draw through OpenGL (Mesa):
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" videoplayer_tiles_bench [measure s, 10] [warm-up s, 2] [counts, 1,4,9,16]
//
// For each N it prints decoded and presented frames per second (total and per
// tile), the process's CPU time per presented frame, the render thread's time
// per uploaded picture (from the frame's first beforeRendering handler, where
// the textures upload and convert, to its render pass), and create() to
// framePresented (median and worst) beside the group of pictures (25 frames,
// one second). Then it runs the engine's decode-only benchmark
// (live_streams_bench, same scenario and counts) and prints its CPU per
// decoded frame and the ratio of the two: what drawing costs over decoding.
// Asserts nothing; exit status 1 when a tile showed no picture.
#include "processfigures.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "videoplayer_testengine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Figures {
    int count = 0;
    double decodedFps = 0;
    double presentedFps = 0;
    double cpuMsPerPresented = 0;
    double uploadMsPerPicture = 0;
    double firstMedianMs = 0;
    double firstWorstMs = 0;
    int silent = 0;
};

Figures runTiles(int count, int measureSec, int warmSec)
{
    Figures f;
    f.count = count;
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(1920, 1080);
    const int cols = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + cols - 1) / cols;
    struct Tile {
        ZoltVideoSurface* surface = nullptr;
        ZoltPlayerWenCodec* player = nullptr;
        int presented = 0;
        qint64 firstMs = -1;
    };
    std::vector<Tile> tiles(static_cast<size_t>(count));
    // Connected before any texture connects its own beforeRendering handler,
    // so this one runs first; the render pass follows every upload.
    QElapsedTimer renderClock;
    renderClock.start();
    std::atomic<bool> timing{false};
    std::atomic<qint64> uploadNs{0};
    qint64 frameStartNs = 0; // render thread only
    QObject::connect(
        &window, &QQuickWindow::beforeRendering, &window, [&] { frameStartNs = renderClock.nsecsElapsed(); },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::beforeRenderPassRecording, &window,
        [&] {
            if (timing)
                uploadNs += renderClock.nsecsElapsed() - frameStartNs;
        },
        Qt::DirectConnection);
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        Tile& t = tiles[size_t(i)];
        t.surface = new ZoltVideoSurface(window.contentItem());
        t.surface->setPosition(QPointF((i % cols) * 1920.0 / cols, (i / cols) * 1080.0 / rows));
        t.surface->setSize(QSizeF(1920.0 / cols, 1080.0 / rows));
        QObject::connect(t.surface, &ZoltVideoSurface::textureUploaded, t.surface, [&t] { ++t.presented; });
        QObject::connect(t.surface, &ZoltVideoSurface::framePresentedChanged, t.surface, [&t, &clock] {
            if (t.firstMs < 0 && t.surface->framePresented())
                t.firstMs = clock.elapsed();
        });
        t.player = new ZoltPlayerWenCodec;
        t.player->setProperty("channelID", QString::number(i + 1));
        t.player->setAccessright(true);
        t.player->setOutput(t.surface);
    }
    window.show();
    orvtest::waitFor([&] { return window.isExposed(); }, 10000);
    if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        std::fprintf(stderr, "N=%d: the window does not draw through OpenGL (run under xvfb-run)\n", count);
    clock.start();
    for (Tile& t : tiles)
        t.player->create();
    orvtest::waitFor(
        [&] { return std::all_of(tiles.begin(), tiles.end(), [](const Tile& t) { return t.firstMs >= 0; }); }, 30000);
    std::vector<double> firsts;
    for (const Tile& t : tiles) {
        if (t.firstMs < 0)
            ++f.silent;
        else
            firsts.push_back(double(t.firstMs));
    }
    std::sort(firsts.begin(), firsts.end());
    if (!firsts.empty()) {
        f.firstMedianMs = firsts[firsts.size() / 2];
        f.firstWorstMs = firsts.back();
    }
    orvtest::waitFor([] { return false; }, warmSec * 1000);
    for (Tile& t : tiles)
        t.presented = 0;
    timing = true;
    const double cpu0 = orvtest::processCpuSeconds();
    QElapsedTimer window_;
    window_.start();
    double decoded = 0;
    int samples = 0;
    while (window_.elapsed() < measureSec * 1000) {
        orvtest::waitFor([] { return false; }, 1000);
        for (const Tile& t : tiles)
            decoded += t.player->getDecodeFPS();
        ++samples;
    }
    const double seconds = double(window_.elapsed()) / 1000.0;
    const double cpu = orvtest::processCpuSeconds() - cpu0;
    timing = false;
    int presented = 0;
    for (const Tile& t : tiles)
        presented += t.presented;
    f.decodedFps = samples ? decoded / samples : 0;
    f.presentedFps = presented / seconds;
    f.cpuMsPerPresented = presented ? cpu * 1000.0 / presented : 0;
    f.uploadMsPerPicture = presented ? double(uploadNs.load()) / 1e6 / presented : 0;
    for (Tile& t : tiles) {
        t.player->release();
        delete t.player;
        t.player = nullptr;
    }
    orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 15000);
    return f;
}

// cpu_ms/f of live_streams_bench's row for each count.
std::map<int, double> decodeOnly(int measureSec, int warmSec, const QString& counts)
{
    std::map<int, double> out;
    QProcess bench;
    bench.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bench.start(QString::fromLocal8Bit(qgetenv("ORV_BINARY_DIR")) + QStringLiteral("/bin/live_streams_bench"),
                {QString::number(measureSec), QString::number(warmSec), counts});
    if (!bench.waitForFinished(600000))
        bench.kill();
    for (const QByteArray& line : bench.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = false;
        const int n = fields.value(0).toInt(&ok);
        if (ok && fields.size() > 4)
            out[n] = fields[4].toDouble();
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("ORV_SOURCE_DIR"))
        qputenv("ORV_SOURCE_DIR", ORV_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("ORV_BINARY_DIR"))
        qputenv("ORV_BINARY_DIR", ORV_BINARY_DIR_DEFAULT);
    QGuiApplication app(argc, argv);
    const int measureSec = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int warmSec = argc > 2 ? std::max(0, std::atoi(argv[2])) : 2;
    const QString countText = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("1,4,9,16");
    std::vector<int> counts;
    for (const QString& c : countText.split(QLatin1Char(',')))
        counts.push_back(std::clamp(c.toInt(), 1, 16));

    std::vector<Figures> results;
    {
        auto sim = orvsim::Simulator::start(LIVE_BENCH_SCENARIO);
        videotest::Engine engine;
        videotest::TestDirectory directory;
        directory.record = videotest::simulatorServer(sim->httpPort(), orvsim::adminSessionId(sim->httpPort()));
        PlayerDirectory::setCurrent(&directory);
        runTiles(1, 1, 0); // the simulator makes its clip on the first request
        for (int n : counts)
            results.push_back(runTiles(n, measureSec, warmSec));
        PlayerDirectory::setCurrent(nullptr);
    }
    const std::map<int, double> decode = decodeOnly(measureSec, warmSec, countText);

    std::printf("tiles: H.264 1920x1080 at 25 fps per camera (GOP 25 = 1000 ms), software decoding, %s\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("  N  decoded_fps  presented_fps  presented/tile  cpu_ms/presented  upload_ms/picture  "
                "decode_only_cpu_ms/f  ratio  first_ms_median  first_ms_worst  silent\n");
    int silent = 0;
    for (const Figures& f : results) {
        const auto it = decode.find(f.count);
        const double base = it == decode.end() ? 0 : it->second;
        std::printf("%3d %12.1f %14.1f %15.1f %17.2f %18.2f %21.2f %6.2f %16.0f %15.0f %7d\n", f.count,
                    f.decodedFps, f.presentedFps, f.presentedFps / f.count, f.cpuMsPerPresented, f.uploadMsPerPicture, base,
                    base > 0 ? f.cpuMsPerPresented / base : 0.0, f.firstMedianMs, f.firstWorstMs, f.silent);
        silent += f.silent;
    }
    return silent ? 1 : 0;
}
