// Sound effects with no sound server: a play ends at once with the reason
// logged, later plays are skipped during the pause without trying the
// device again, and the exit still ends the worker within a second.
#include "clienttestsupport.h"
#include "sound/soundeffectengine.h"
#include "sound/zoltsoundeffect.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QTemporaryDir* g_dir = nullptr;

TEST(SoundEffectsWithoutServer, PlaysEndAndTheExitStaysShort)
{
    const QString clip = g_dir->filePath("tone.wav");
    QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=0.5:sample_rate=16000", "-c:a", "pcm_s16le", clip});
    ASSERT_TRUE(QFile::exists(clip));
    orvtest::LogCapture log(QtDebugMsg, true);
    const QString failed = "open tone.wav failed: no audio output device";

    ZoltSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(clip));
    effect.setLoops(3);
    effect.play();
    EXPECT_TRUE(orvtest::waitFor([&] { return !effect.isPlaying(); }, 5000));
    EXPECT_EQ(log.count(failed), 1);

    // The pause: the next plays end without another try of the device.
    ZoltSoundEffect endless;
    endless.setSource(QUrl::fromLocalFile(clip));
    endless.setLoops(ZoltSoundEffect::Infinite);
    endless.play();
    EXPECT_TRUE(orvtest::waitFor([&] { return !endless.isPlaying(); }, 3000));
    EXPECT_EQ(log.count(failed), 1);

    SoundEffectEngine& engine = SoundEffectEngine::instance();
    QElapsedTimer t;
    t.start();
    engine.shutdown();
    // Bounded by the exit wait, with room for a loaded machine's scheduling.
    EXPECT_LE(t.elapsed(), SoundEffectEngine::kExitWaitMs + 2000);
    EXPECT_EQ(engine.worker(), nullptr);
    // Logged by the exit step, which may end after shutdown stopped waiting.
    const QString skipped = "skipped 1 requests while no output could be opened";
    EXPECT_TRUE(orvtest::waitFor([&] { return log.count(skipped) >= 1; }, 5000));
    EXPECT_EQ(log.count(skipped), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // No server to reach and none to start.
    QTemporaryDir dir;
    g_dir = &dir;
    const QString config = dir.filePath("client.conf");
    {
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write("autospawn = no\n");
    }
    qputenv("PULSE_CLIENTCONFIG", config.toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + dir.filePath("no-server")).toUtf8());
    qputenv("PULSE_RUNTIME_PATH", dir.filePath("runtime").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
