// The thread hand-offs of SealVerify's pictures on a private Xvfb with
// Mesa's OpenGL, short enough to run under ThreadSanitizer (label
// "threaded"): the video item's texture reset from the GUI thread while Qt
// Quick's render thread uploads and draws, and the playback window on the
// real engine released and destroyed while the engine's threads deliver
// pictures and sound.
#include "enginelibrary.h"
#include "fileplayer/wmplayer.h"
#include "sealverifyapp.h"
#include "wmvideooutput.h"

#include "childprocess.h"
#include "pulsenullsink.h"
#include "wmtestrace.h"
#include "wmtestsample.h"
#include "wmtestwait.h"

#include <qt5compat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace wmtest;

namespace {

QTemporaryDir* g_dir = nullptr;

// A private Xvfb on a display it picks itself (-displayfd), started with
// fork and exec (childprocess.h says why not QProcess); ":N" or "".
QString startXvfb(orvtest::ChildProcess& server, const QString& folder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return {};
    const QString out = folder + QStringLiteral("/xvfb.display");
    if (!server.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-noreset")},
                      QProcessEnvironment::systemEnvironment(), out))
        return {};
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 && server.running()) {
        QFile file(out);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            if (text.contains('\n'))
                return QStringLiteral(":") + QString::fromLatin1(text.trimmed());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

bool hasGl()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A packed BGRX picture of one colour.
std::unique_ptr<PictureSample> flatBgrx(int w, int h)
{
    auto s = std::make_unique<PictureSample>(2, w, h);
    s->strides[0] = w * 4;
    s->planes[0].assign(size_t(w) * h * 4, 0xC0);
    s->attach();
    return s;
}

} // namespace

TEST(RenderThreads, TextureResetWhileTheRenderThreadUploadsAndDraws)
{
    if (!hasGl())
        GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(320, 160);
    auto* item = new WMVideoOutput(window.contentItem());
    item->setSize(QSizeF(320, 160));
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isExposed(); }));
    ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

    // YUV pictures of two sizes and a packed one: every change of format or
    // size rebuilds the texture on the render thread, every release resets
    // it from the GUI thread.
    PictureSample a(3, 64, 16, 5, 1), b(3, 128, 32, 1, 2);
    fillYuvBars(a, 64, 16, 5, 1);
    fillYuvBars(b, 128, 32, 1, 2);
    auto packed = flatBgrx(32, 16);
    const RaceCounts counts = handOverWhileReleasing(item, {&a, &b, packed.get()}, 1500);
    EXPECT_TRUE(counts.letGo) << a.refs.load() << " " << b.refs.load() << " " << packed->refs.load();
    EXPECT_GT(counts.releases, 5);
    EXPECT_GT(counts.handed, 10);
}

TEST(RenderThreads, PlaybackWindowReleasedAndDestroyedWhilePlaying)
{
    if (!hasGl())
        GTEST_SKIP() << "needs an X server with OpenGL (run under xvfb-run)";
    // Two seconds of H.264 with B-frames and AAC.
    const QString clip = g_dir->filePath(QStringLiteral("clip.mp4"));
    QStringList make = QStringLiteral("-loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                                      "-i sine=frequency=440:sample_rate=16000 -t 2 -c:v libx264 -bf 2 -g 25 "
                                      "-c:a aac -ac 1")
                           .split(QLatin1Char(' '));
    make << clip;
    ASSERT_TRUE(orvtest::ChildProcess::run(QStringLiteral("ffmpeg"), make, 60000));

    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/VideoWindow.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    for (const bool destroyWhilePlaying : {false, true}) {
        SCOPED_TRACE(destroyWhilePlaying ? "window destroyed" : "player released");
        QPointer<QQuickWindow> window(
            qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{"filePath", clip}})));
        ASSERT_TRUE(window);
        auto* player = window->property("player").value<WMPlayer*>();
        auto* output = window->findChild<WMVideoOutput*>(QStringLiteral("videoOutput"));
        ASSERT_TRUE(player && output);
        window->show(); // creates the engine player and plays
        ASSERT_TRUE(waitFor([&] { return player->currentTime().toMSecsSinceEpoch() > 200 && output->hasVideo(); },
                            30000))
            << player->currentTime().toMSecsSinceEpoch();
        EXPECT_TRUE(player->running());
        if (destroyWhilePlaying) {
            delete window.data();
        } else {
            player->release();
            EXPECT_FALSE(player->running());
            // Nothing arrives after release: the time stays where it was.
            const qint64 at = player->currentTime().toMSecsSinceEpoch();
            waitFor([] { return false; }, 300);
            EXPECT_EQ(player->currentTime().toMSecsSinceEpoch(), at);
            delete window.data();
        }
        // Whatever the engine posted before it stopped is delivered to no one.
        waitFor([] { return false; }, 300);
        EXPECT_TRUE(window.isNull());
    }
}

int main(int argc, char** argv)
{
    // A private X server with Mesa's software OpenGL (the tests skip without
    // one), and a private sound server, before anything opens a device.
    QTemporaryDir dir;
    orvtest::ChildProcess xvfb;
    const QString display = startXvfb(xvfb, dir.path());
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    orvtest::PulseNullSink pulse;
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    g_dir = &dir;
    qputenv("LIBZPLAYER_LOG_PATH", dir.path().toLocal8Bit());
    orv::registry::registerQt5CompatModules();
    sealverifyapp::registerTypes();
    int rc = 0;
    {
        svengine::MediaServiceHolder service;
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    g_dir = nullptr;
    xvfb.stop();
    return rc;
}
