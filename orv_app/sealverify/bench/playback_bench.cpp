// Playback figures of SealVerify (prints figures; run by hand under Xvfb):
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/sealverify_playback_bench [seconds]
//   (the argument: seconds of 1080p25 H.264, default 10).
// A B-frame 1080p25 H.264 file played by WMPlayer into a WMVideoOutput in one
// window with the engine's time control off: pictures decoded and presented
// per second and CPU per frame, beside the engine's own decode-only figure
// for the same file (an engine player with a sink that counts and drops).
// The render thread's time per presented picture: the upload (copies into
// the unpack buffers and texture updates) and the YUV-to-RGB conversion draw.
#include "enginelibrary.h"
#include "fileplayer/wmplayer.h"
#include "sealverifyapp.h"
#include "wmtexture.h"
#include "wmvideooutput.h"

#include <zplayer/mediasourceinfo.h>
#include <zplayer/zplayer_ids.h>

#include <qt5compat.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Measures playback of one generated file twice, first through the bare engine and then through
// the QML player and its video item, and prints rates and CPU cost. main() makes the file with
// ffmpeg, starts the engine service and runs the two measurements in turn, so they do not compete
// for the processor. Each takes clock and CPU readings just before play and again once nearly all
// pictures have arrived. CountingSink receives the pictures in the first run; signals do the
// counting in the second, while waitUntil() keeps the event loop turning.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User and system time are added over all threads of the process, so decoding and rendering
    // threads are included. Child processes such as ffmpeg are not.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts the pictures and lets them go.
class CountingSink final : public zplayer::IQMediaEvent, public zplayer::IQMediaPlayerStreamSink2 {
public:
    // The casts matter: the two bases lie at different addresses within the object, so each
    // interface needs its own pointer. For an unknown id, out is cleared and an error returned.
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (zcom::IsEqualGuid(*iid, zplayer::IQMediaPlayerStreamSink2::kIid))
            *out = static_cast<zplayer::IQMediaPlayerStreamSink2*>(this);
        else if (zcom::IsEqualGuid(*iid, zplayer::IQMediaEvent::kIid))
            *out = static_cast<zplayer::IQMediaEvent*>(this);
        else
            return (*out = nullptr), static_cast<ZRESULT>(0xD1000004u);
        return 0;
    }
    // Constant counts, because the sink lives on the stack of main() and must never be deleted by
    // a release.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    ZRESULT OnEvent(IQUnknown*, uint32_t, const void*, uint64_t) override { return 0; }
    ZRESULT OnVideoSample(zplayer::IQMediaSample*) override { return ++pictures, 0; }
    ZRESULT OnAudioSample(zplayer::IQMediaSample*) override { return 0; }
    ZRESULT NegotiateVideoDecodeConfig(const zplayer::MediaFrameInfo*, int32_t*, uint32_t*) override { return 0; }
    // Atomic so that callbacks may raise it on another thread while main() polls it.
    std::atomic<int> pictures{0};
};

// Gives up silently after ms milliseconds, so callers must read their own counters to see how far
// the run got.
void waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    // Has to come before the first Quick window is created; the choice has no effect afterwards.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // At least two seconds; an argument that is not a number reads as 0 and so becomes 2.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    QTemporaryDir dir;
    qputenv("LIBZPLAYER_LOG_PATH", dir.path().toLocal8Bit());
    const QString file = dir.filePath(QStringLiteral("1080p25.mp4"));
    // Two B-frames in a row make the decoder reorder pictures, and -g 50 places a key frame at
    // least every two seconds at 25 pictures a second.
    const QString make = QStringLiteral("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t %1 "
                                        "-c:v libx264 -preset veryfast -bf 2 -g 50 %2")
                             .arg(seconds)
                             .arg(file);
    if (std::system(make.toLocal8Bit().constData()) != 0)
        return std::fprintf(stderr, "ffmpeg could not make the file\n"), 1;
    const int frames = seconds * 25;
    orv::registry::registerQt5CompatModules();
    sealverifyapp::registerTypes();
    // Declared ahead of both measurements, so it is destroyed after the player and the view that
    // use the engine.
    svengine::MediaServiceHolder service;

    // The engine alone.
    {
        CountingSink sink;
        void* out = nullptr;
        if (svengine::createEngineObject(zplayer::CLSID_MediaPlayer2, zplayer::IQMediaPlayer2::kIid, &out) != 0)
            return std::fprintf(stderr, "no engine\n"), 1;
        auto* player = static_cast<zplayer::IQMediaPlayer2*>(out);
        player->SetEvent(static_cast<zplayer::IQMediaEvent*>(&sink));
        player->SetStreamSink(static_cast<zplayer::IQMediaEvent*>(&sink));
        // Zeroed first, so that strncpy() with one byte less than the field always leaves a
        // terminated path.
        zplayer::FileMediaSourceInfo record{};
        record.type = zplayer::MEDIA_SOURCE_STD_FILE;
        std::strncpy(record.path, file.toUtf8().constData(), sizeof record.path - 1);
        player->SetMediaSourceInfo(reinterpret_cast<const zplayer::MediaSourceInfo*>(&record), sizeof record);
        // Without pacing the engine decodes as fast as it can; otherwise the figure would stay
        // near 25 pictures a second.
        player->EnableTimeControl(false, 0);
        const double cpu0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        player->Play(0);
        // One picture short of the total is enough, 249 of 250 for ten seconds, and two minutes
        // bound a run that stalls.
        while (sink.pictures < frames - 1 && t.elapsed() < 120000)
            QThread::msleep(5);
        const double wall = t.elapsed() / 1000.0;
        const double cpu = cpuSeconds() - cpu0;
        player->Stop();
        player->Release();
        std::printf("engine decode only:   %6.1f pictures/s, %6.2f ms CPU per picture (%d pictures)\n",
                    sink.pictures / wall, 1000.0 * cpu / std::max(1, sink.pictures.load()), sink.pictures.load());
    }

    // WMPlayer into the video item in one window.
    QQuickView view;
    view.resize(1280, 720);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    // The scene is passed as a data URL, so no QML file is needed. The alias on the root makes the
    // player reachable from C++, and the video item is found below as the first child item.
    view.setSource(QUrl(QStringLiteral("data:text/plain,") +
                        QStringLiteral("import QtQuick\nimport zolt.fileplayer 1.0\nItem { property alias player: p; "
                                       "WMVideoOutput { id: v; anchors.fill: parent } "
                                       "WMPlayer { id: p; output: v; streamMode: WMPlayer.Playback } }")));
    if (!view.rootObject())
        return std::fprintf(stderr, "the bench scene did not load\n"), 1;
    view.show();
    auto* player = view.rootObject()->property("player").value<WMPlayer*>();
    auto* output = qobject_cast<WMVideoOutput*>(view.rootObject()->childItems().value(0));
    if (!player || !output)
        return std::fprintf(stderr, "the bench scene has no player or item\n"), 1;
    std::atomic<int> presented{0};
    // With no receiver object given, the lambda runs directly on the thread that emits the signal,
    // hence the atomic counter.
    QObject::connect(output, &WMVideoOutput::textureUploaded, [&] { ++presented; });
    int decoded = 0;
    // Each change of the current time is taken as one decoded picture.
    QObject::connect(player, &WMPlayer::currentTimeChanged, [&] { ++decoded; });
    player->setFilePath(file);
    player->create();
    player->setTimeControl(false);
    // The figures are running totals, so the difference between two snapshots belongs to this run
    // alone.
    const WMTexture::UploadFigures figures0 = WMTexture::uploadFigures();
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    player->play();
    waitUntil([&] { return decoded >= frames - 2; }, 120000);
    // Time, CPU and upload figures are all read before release(), which keeps the teardown out of
    // the results.
    const double wall = t.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const WMTexture::UploadFigures figures = WMTexture::uploadFigures();
    player->release();
    std::printf("WMPlayer into window: %6.1f pictures/s decoded, %6.1f/s presented, %6.2f ms CPU per picture "
                "(%d decoded, %d presented)\n",
                decoded / wall, presented.load() / wall, 1000.0 * cpu / std::max(1, decoded), decoded,
                presented.load());
    // At least 1, so that the divisions below hold even if nothing was uploaded.
    const qint64 uploads = std::max<qint64>(1, figures.uploads - figures0.uploads);
    const double convertMs = double(figures.convertNanoseconds - figures0.convertNanoseconds) / 1e6;
    // The total includes the conversion, so that part is taken off. With 500 ms in total, 200 ms
    // of it conversion, and 100 uploads, the line prints 3.00 ms upload and 2.00 ms conversion.
    const double uploadMs = double(figures.nanoseconds - figures0.nanoseconds) / 1e6 - convertMs;
    std::printf("render thread:        %6.2f ms upload, %6.2f ms conversion per presented picture (%lld uploads)\n",
                uploadMs / double(uploads), convertMs / double(uploads), static_cast<long long>(uploads));
    return 0;
}
