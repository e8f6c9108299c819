// Sound effects on a private PulseAudio null sink: finite loops end by
// themselves after their plays and a short silence, endless sounds play until
// stopped and follow a change of the default output, stale end reports are
// ignored, sources resolve against their QML document, and the exit waits at
// most a second.
#include "pulsenullsink.h"
#include "sound/loopingpcmdevice.h"
#include "sound/soundeffectengine.h"
#include "sound/zoltsoundeffect.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

orvtest::PulseNullSink* g_pulse = nullptr;
// A loaded machine's sound server may report an output's end seconds late;
// the cases that check the output's own end must not race the end timer.
constexpr qint64 kTestEndSlackMs = 20000;
QTemporaryDir* g_dir = nullptr;

// The engine's log lines (they name why an output closed).
QMutex g_logMutex;
QStringList g_log;
void Capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    g_log.append(text);
    fprintf(stderr, "%s\n", qPrintable(text));
}
int CountLog(const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    return int(g_log.filter(text).size());
}

QString Tone(const QString& name, double seconds, int rate = 16000, const char* codec = "pcm_s16le")
{
    const QString path = g_dir->filePath(name);
    if (!QFile::exists(path)) {
        QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     QString("sine=frequency=440:duration=%1:sample_rate=%2").arg(seconds).arg(rate),
                                     "-c:a", codec, path});
    }
    return path;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool WaitFor(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

class SoundEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_pulse->ready())
            GTEST_SKIP() << "needs PulseAudio: no server could be started";
    }
};

TEST(LoopingPcmDevice, LoopsThenSilenceThenEnd)
{
    const QByteArray pcm("\x01\x02\x03\x04", 4);
    LoopingPcmDevice device(pcm, false, 2, 3, char(0x80));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    EXPECT_EQ(device.bytesAvailable(), 15);
    char out[32] = {};
    EXPECT_EQ(device.read(out, sizeof out), 15);
    EXPECT_EQ(QByteArray(out, 15), pcm + pcm + pcm + QByteArray(3, char(0x80)));
    EXPECT_TRUE(device.atEnd());
    EXPECT_EQ(device.read(out, sizeof out), 0);

    LoopingPcmDevice endless(pcm, true, 0, 0, 0);
    ASSERT_TRUE(endless.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    EXPECT_EQ(endless.read(out, 10), 10);
    EXPECT_EQ(QByteArray(out, 10), (pcm + pcm + pcm).left(10));
    EXPECT_FALSE(endless.atEnd());
}

TEST_F(SoundEffects, ThreeLoopsEndAfterTheirPlays)
{
    ZoltSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(Tone("half.wav", 0.5)));
    effect.setLoops(3);
    const int ended = CountLog("close half.wav (ended)");
    QElapsedTimer t;
    t.start();
    effect.play();
    EXPECT_TRUE(effect.isPlaying());
    EXPECT_GT(g_pulse->playedLevel(2500), 300.0);
    ASSERT_TRUE(WaitFor([&] { return !effect.isPlaying(); }, 20000));
    // Three plays of 500 ms, then the sink's own idle end, not the end
    // timer (3 x 500 + 2300 ms).
    EXPECT_GE(t.elapsed(), 1400);
    EXPECT_EQ(CountLog("close half.wav (ended)"), ended + 1);
    EXPECT_EQ(CountLog("did not report its end"), 0);
}

TEST_F(SoundEffects, LoopsBelowOnePlayOnce)
{
    for (int loops : {0, -1}) {
        SCOPED_TRACE(loops);
        ZoltSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(Tone("half.wav", 0.5)));
        effect.setLoops(loops);
        const int ended = CountLog("close half.wav (ended)");
        effect.play();
        ASSERT_TRUE(WaitFor([&] { return !effect.isPlaying(); }, 20000));
        EXPECT_EQ(CountLog("close half.wav (ended)"), ended + 1);
        EXPECT_EQ(CountLog("did not report its end"), 0);
    }
}

// An output that has not reported its end when the plays and the slack are
// over is closed by the end timer (here 100 ms after the open, while the
// second of a second's plays goes on).
TEST_F(SoundEffects, AnOutputThatDoesNotReportItsEndIsClosedByTheTimer)
{
    SoundEffectWorker::setEndSlackMs(-900);
    ZoltSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(Tone("half.wav", 0.5)));
    effect.setLoops(2);
    const int timedOut = CountLog("did not report its end");
    const int closed = CountLog("close half.wav (end timeout)");
    effect.play();
    const bool stopped = WaitFor([&] { return !effect.isPlaying(); }, 20000);
    SoundEffectWorker::setEndSlackMs(kTestEndSlackMs);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(CountLog("did not report its end"), timedOut + 1);
    EXPECT_EQ(CountLog("close half.wav (end timeout)"), closed + 1);
}

TEST_F(SoundEffects, InfinitePlaysUntilStoppedAndFollowsTheDefaultOutput)
{
    ZoltSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(Tone("half.wav", 0.5)));
    effect.setLoops(ZoltSoundEffect::Infinite);
    int changes = 0;
    QObject::connect(&effect, &ZoltSoundEffect::playingChanged, [&] { ++changes; });
    effect.play();
    effect.play(); // the same endless sound: no restart, no second signal
    EXPECT_EQ(changes, 1);
    EXPECT_GT(g_pulse->playedLevel(2500), 300.0);
    EXPECT_TRUE(effect.isPlaying());

    ASSERT_TRUE(g_pulse->addSink("second", true));
    EXPECT_TRUE(WaitFor([&] { return g_pulse->playedLevel(600, "second") > 300.0; }, 8000));
    EXPECT_TRUE(effect.isPlaying());
    ASSERT_TRUE(g_pulse->pactl({"set-default-sink", g_pulse->sinkName()}));

    effect.stop();
    EXPECT_FALSE(effect.isPlaying());
    EXPECT_EQ(changes, 2);
}

TEST_F(SoundEffects, AnEndReportOfAnOlderGenerationChangesNothing)
{
    ZoltSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(Tone("half.wav", 0.5)));
    effect.setLoops(ZoltSoundEffect::Infinite);
    effect.play();
    quint64 first = 0;
    SoundEffectEngine& engine = SoundEffectEngine::instance();
    {
        QMutexLocker lock(&engine.requests()->mutex);
        first = engine.requests()->requests.value(effect.voice()).generation;
    }
    effect.stop();
    effect.play();
    engine.onVoiceEnded(effect.voice(), first);
    EXPECT_TRUE(effect.isPlaying());
    effect.stop();
}

TEST_F(SoundEffects, UnusableClipsEndAtOnce)
{
    const QString path = g_dir->filePath("broken.wav");
    ASSERT_TRUE(WriteFile(path, "RIFF"));
    ZoltSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(path));
    effect.play();
    EXPECT_TRUE(WaitFor([&] { return !effect.isPlaying(); }, 3000));

    ZoltSoundEffect remote;
    remote.setSource(QUrl("http://127.0.0.1/x.wav"));
    remote.play();
    EXPECT_FALSE(remote.isPlaying());
}

TEST_F(SoundEffects, VolumeIsClampedAndTinyChangesIgnored)
{
    ZoltSoundEffect effect;
    int changes = 0;
    QObject::connect(&effect, &ZoltSoundEffect::volumeChanged, [&] { ++changes; });
    effect.setVolume(0.5);
    effect.setVolume(0.50005);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(effect.volume(), 0.5);
    effect.setVolume(1.5);
    EXPECT_DOUBLE_EQ(effect.volume(), 1.0);
}

TEST_F(SoundEffects, RelativeSourcesResolveAgainstTheirDocument)
{
    QDir(g_dir->path()).mkpath("panels");
    const QString qml = g_dir->filePath("panels/Alarm.qml");
    ASSERT_TRUE(WriteFile(qml, "import com.zolt.soundeffect 1.0\nZoltSoundEffect { source: \"../ring.wav\" }\n"));
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl::fromLocalFile(qml));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* effect = qobject_cast<ZoltSoundEffect*>(object.get());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->sourcePath(), g_dir->filePath("ring.wav"));
}

// Last: the engine is process-wide and ends once.
TEST_F(SoundEffects, ExitWaitsAtMostASecondAndEndsTheWorker)
{
    ZoltSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(Tone("half.wav", 0.5)));
    effect.setLoops(ZoltSoundEffect::Infinite);
    effect.play();
    // Endless: listen again while a loaded machine's recorder or output
    // starts late.
    double level = 0;
    for (int i = 0; i < 4 && level <= 300.0; ++i)
        level = g_pulse->playedLevel(2500);
    ASSERT_GT(level, 300.0);
    SoundEffectEngine& engine = SoundEffectEngine::instance();
    // The worker busy for longer than the exit waits, as with an output
    // still opening: the exit step queues behind this.
    constexpr int kBusyMs = SoundEffectEngine::kExitWaitMs + 4000;
    ASSERT_TRUE(QMetaObject::invokeMethod(
        engine.worker(), [] { QThread::msleep(kBusyMs); }, Qt::QueuedConnection));
    QElapsedTimer t;
    t.start();
    engine.shutdown();
    // Without its cap the shutdown would last the busy 5 s; with it, the
    // cap, with room above it for a loaded machine's scheduling only.
    EXPECT_GE(t.elapsed(), SoundEffectEngine::kExitWaitMs - 50);
    EXPECT_LE(t.elapsed(), SoundEffectEngine::kExitWaitMs + 2000);
    EXPECT_EQ(engine.worker(), nullptr);
    // The exit step still closes the output once the worker is free.
    EXPECT_TRUE(WaitFor([] { return CountLog("close half.wav (exit)") >= 1; }, kBusyMs + 10000));
    EXPECT_EQ(CountLog("close half.wav (exit)"), 1);
    effect.stop();
    effect.play(); // after the exit nothing plays
    EXPECT_EQ(engine.worker(), nullptr);
    engine.shutdown(); // once only
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(Capture);
    orvtest::PulseNullSink pulse;
    g_pulse = &pulse;
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qmlRegisterType<ZoltSoundEffect>("com.zolt.soundeffect", 1, 0, "ZoltSoundEffect");
    SoundEffectWorker::setEndSlackMs(kTestEndSlackMs);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
