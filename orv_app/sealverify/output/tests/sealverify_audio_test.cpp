// WMAudioPlayer on a private PulseAudio server with null sinks: what the
// player writes is read back from the sink's monitor. Blocks are written
// from a decoder-like thread at the pace of playback, as the engine does.
#include "wmaudioplayer.h"

#include "audiosink/retiredsink.h"
#include "pulsenullsink.h"
#include "wmtestwait.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QThread>
#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

using wmtest::waitFor;

namespace {

orvtest::PulseNullSink* g_pulse = nullptr;

// `ms` of a 440 Hz tone (or silence) in the given format.
QByteArray tone(int ms, unsigned rate, unsigned channels, unsigned bits, bool silent = false)
{
    const int frames = int(rate) * ms / 1000;
    const int bytes = int(bits / 8);
    QByteArray pcm(frames * int(channels) * bytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const double v = silent ? 0.0 : 0.4 * std::sin(2 * M_PI * 440 * i / double(rate));
        for (unsigned c = 0; c < channels; ++c, out += bytes) {
            if (bits == 8) {
                out[0] = uint8_t(128 + int(v * 127));
            } else if (bits == 16) {
                const auto s = int16_t(v * 32767);
                std::memcpy(out, &s, 2);
            } else {
                const auto s = int32_t(v * 2147483647.0);
                std::memcpy(out, &s, 4);
            }
        }
    }
    return pcm;
}

// A decoder thread writing 50 ms blocks at the pace of playback; a block
// refused asks for a sink on the GUI thread, as the file player does.
class Feeder {
public:
    Feeder(WMAudioPlayer* audio, unsigned rate, unsigned channels, unsigned bits, bool silent = false)
        : m_thread([=, this] {
              const QByteArray block = tone(50, rate, channels, bits, silent);
              while (!m_stop.load()) {
                  if (!audio->writeAudioData(false, block.constData(), int(block.size()))) {
                      refused.fetch_add(1);
                      QMetaObject::invokeMethod(audio, "createAudioOutput", Qt::QueuedConnection,
                                                Q_ARG(double, 1.0), Q_ARG(uint, rate), Q_ARG(uint, channels),
                                                Q_ARG(uint, bits));
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(45));
              }
          })
    {
    }
    ~Feeder()
    {
        m_stop = true;
        m_thread.join();
    }
    std::atomic<int> refused{0};

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_pulse || !g_pulse->ready())
            GTEST_SKIP() << "needs PulseAudio: no server (packages pulseaudio, pulseaudio-utils)";
        m_audio = std::make_unique<WMAudioPlayer>();
    }
    void TearDown() override
    {
        m_audio.reset();
        QCoreApplication::processEvents();
    }
    // The tone is heard on the sink (RMS of a 0.4 tone read back at 16 bits
    // is about 9000; silence is 0). A new stream starts once its buffer is
    // full and the null sink adds its own latency: 2.5 s cover both.
    static bool heard(const QString& sink = QString()) { return g_pulse->playedLevel(2500, sink) > 2000; }

    std::unique_ptr<WMAudioPlayer> m_audio;
};

} // namespace

TEST_F(AudioTest, EightSixteenAndThirtyTwoBitsPlayTwentyFourIsRefused)
{
    for (unsigned bits : {8u, 16u, 32u}) {
        SCOPED_TRACE(bits);
        QSignalSpy errors(m_audio.get(), &WMAudioPlayer::audioError);
        m_audio->createAudioOutput(1.0, 16000, 1, bits);
        ASSERT_TRUE(m_audio->hasSink());
        EXPECT_EQ(m_audio->bufferSize(), int(bits / 8) * 16000);
        {
            Feeder feeder(m_audio.get(), 16000, 1, bits);
            EXPECT_TRUE(heard());
            EXPECT_EQ(feeder.refused.load(), 0);
        }
        EXPECT_EQ(errors.count(), 0);
        m_audio->releaseAudioOutput();
        EXPECT_FALSE(m_audio->hasSink());
    }
    QSignalSpy errors(m_audio.get(), &WMAudioPlayer::audioError);
    m_audio->createAudioOutput(1.0, 16000, 1, 24);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_FALSE(m_audio->hasSink());
    const QByteArray block(4800, '\0');
    EXPECT_FALSE(m_audio->writeAudioData(false, block.constData(), int(block.size())));
}

TEST_F(AudioTest, FormatChangeDropsTheSinkAndTheNextOpensInTheNewFormat)
{
    m_audio->createAudioOutput(1.0, 16000, 1, 16);
    ASSERT_TRUE(m_audio->hasSink());
    const QByteArray block = tone(50, 8000, 2, 16);
    // The first block in the new format drops the sink and is not played.
    EXPECT_FALSE(m_audio->writeAudioData(true, block.constData(), int(block.size())));
    EXPECT_FALSE(m_audio->hasSink());
    EXPECT_EQ(m_audio->pendingBytes(), 0);
    m_audio->createAudioOutput(1.0, 8000, 2, 16);
    ASSERT_TRUE(m_audio->hasSink());
    EXPECT_EQ(m_audio->bufferSize(), 2 * 2 * 8000);
    Feeder feeder(m_audio.get(), 8000, 2, 16);
    EXPECT_TRUE(heard());
}

TEST_F(AudioTest, DefaultDeviceSwitchAndUnloadedSinkReopenOnTheNewDefault)
{
    QSignalSpy changed(m_audio.get(), &WMAudioPlayer::audioOutputDeviceChanged);
    QSignalSpy errors(m_audio.get(), &WMAudioPlayer::audioError);
    Feeder feeder(m_audio.get(), 16000, 1, 16);
    ASSERT_TRUE(waitFor([&] { return m_audio->hasSink(); }));
    ASSERT_TRUE(heard());

    // Another sink becomes the default. Qt 6.4's PulseAudio backend sees the
    // new default but sends no audioOutputsChanged for it, so the notice is
    // delivered here as a backend that reports it would.
    ASSERT_TRUE(g_pulse->addSink(QStringLiteral("orvother"), false));
    ASSERT_TRUE(waitFor([] { return QMediaDevices::audioOutputs().size() == 2; }));
    m_audio->onAudioOutputsChanged(); // the same default: the sink stays
    EXPECT_TRUE(m_audio->hasSink());
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(g_pulse->pactl({QStringLiteral("set-default-sink"), QStringLiteral("orvother")}));
    ASSERT_TRUE(waitFor([] { return QMediaDevices::defaultAudioOutput().id() == "orvother"; }));
    m_audio->onAudioOutputsChanged();
    EXPECT_EQ(changed.count(), 1);
    // The feeder's next refused block asks for a sink on the new default.
    EXPECT_TRUE(waitFor([&] { return m_audio->hasSink(); }));
    EXPECT_TRUE(heard(QStringLiteral("orvother")));

    // The sink in use goes away: sound goes on on the default that is left
    // (PulseAudio moves the stream there itself; where a backend stops the
    // sink with an error instead, the player reopens on the new default),
    // and it is not taken for an audio error.
    QByteArray modules;
    ASSERT_TRUE(g_pulse->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules));
    QString index;
    for (const QByteArray& line : modules.split('\n'))
        if (line.contains("sink_name=orvother"))
            index = QString::fromLatin1(line.split('\t').value(0));
    ASSERT_FALSE(index.isEmpty()) << modules.constData();
    ASSERT_TRUE(g_pulse->pactl({QStringLiteral("unload-module"), index}));
    ASSERT_TRUE(waitFor([] { return QMediaDevices::defaultAudioOutput().id() == "orvnull"; }));
    EXPECT_TRUE(heard());
    EXPECT_EQ(errors.count(), 0);
}

namespace {

// The module index of the null sink `name`, or "" when it is not loaded.
QString sinkModule(const QString& name)
{
    QByteArray modules;
    if (!g_pulse->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules))
        return {};
    for (const QByteArray& line : modules.split('\n'))
        if (line.contains(("sink_name=" + name).toLatin1()))
            return QString::fromLatin1(line.split('\t').value(0));
    return {};
}

bool listed(const QByteArray& id)
{
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        if (device.id() == id)
            return true;
    return false;
}

// Waits without turning the event loop (queued notices stay queued).
bool waitWithoutEvents(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST_F(AudioTest, SinkStoppedWithAnErrorIsAnAudioErrorUnlessItsDeviceWent)
{
    // Qt 6.4's PulseAudio backend does not stop a sink whose device goes
    // (PulseAudio moves the stream), so the sink's stop is delivered here as
    // a backend that stops it with an error would.
    ASSERT_TRUE(g_pulse->addSink(QStringLiteral("orvgone"), false));
    ASSERT_TRUE(waitFor([] { return listed("orvgone"); }));
    ASSERT_TRUE(g_pulse->pactl({QStringLiteral("set-default-sink"), QStringLiteral("orvgone")}));
    // Qt 6.4 marks a new default in its device list only on the sinks' own
    // events (a playing stream moving there makes them): both get one.
    waitFor([] { return false; }, 300);
    for (const char* sink : {"orvgone", "orvnull"})
        ASSERT_TRUE(g_pulse->pactl({QStringLiteral("set-sink-volume"), QString::fromLatin1(sink), QStringLiteral("90%")}));
    ASSERT_TRUE(waitFor([] { return QMediaDevices::defaultAudioOutput().id() == "orvgone"; }))
        << QMediaDevices::defaultAudioOutput().id().constData() << " " << QMediaDevices::audioOutputs().size();
    QSignalSpy changed(m_audio.get(), &WMAudioPlayer::audioOutputDeviceChanged);
    QSignalSpy errors(m_audio.get(), &WMAudioPlayer::audioError);
    m_audio->createAudioOutput(1.0, 16000, 1, 16);
    ASSERT_TRUE(m_audio->hasSink());
    const QByteArray block = tone(50, 16000, 1, 16);

    m_audio->onSinkStopped(QAudio::NoError); // a plain stop
    m_audio->onSinkStopped(QAudio::IOError); // its device is still there
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(m_audio->writeAudioData(false, block.constData(), int(block.size())));

    // The device goes: not an audio error; the next block drops the sink
    // and the one after opens on the default that is left.
    const QString module = sinkModule(QStringLiteral("orvgone"));
    ASSERT_FALSE(module.isEmpty());
    ASSERT_TRUE(g_pulse->pactl({QStringLiteral("unload-module"), module}));
    ASSERT_TRUE(waitWithoutEvents([] { return !listed("orvgone"); }));
    m_audio->onSinkStopped(QAudio::IOError);
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m_audio->hasSink());
    EXPECT_FALSE(m_audio->writeAudioData(false, block.constData(), int(block.size())));
    EXPECT_FALSE(m_audio->hasSink());
    Feeder feeder(m_audio.get(), 16000, 1, 16);
    ASSERT_TRUE(waitFor([&] { return m_audio->hasSink(); }));
    EXPECT_TRUE(heard());
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(AudioTest, AnEndedSinkOutlivesItsPlayerUntilLateDrainAnswersAreIn)
{
    // A stream that ran dry has a drain request on its way to the server,
    // whose answer Qt delivers to the sink object on PulseAudio's thread: a
    // sink freed at once crashed the process now and then. Both ways a sink
    // ends (released on the GUI thread, dropped by the decoder thread on a
    // format change) keep it a while, even when its player goes first.
    for (const bool formatChange : {false, true}) {
        SCOPED_TRACE(formatChange ? "format change" : "release");
        // Earlier cases' sinks out of the way first.
        ASSERT_TRUE(waitFor([] { return orv::platform::retiredSinkCount() == 0; },
                            orv::platform::kRetiredSinkGraceMs + 10000));
        auto audio = std::make_unique<WMAudioPlayer>();
        audio->createAudioOutput(1.0, 16000, 1, 16);
        ASSERT_TRUE(audio->hasSink());
        {
            Feeder feeder(audio.get(), 16000, 1, 16);
            ASSERT_TRUE(heard());
        }
        if (formatChange) {
            std::thread decoder([&] {
                const QByteArray block = tone(50, 8000, 1, 16);
                EXPECT_FALSE(audio->writeAudioData(true, block.constData(), int(block.size())));
            });
            decoder.join();
        } else {
            audio->releaseAudioOutput();
        }
        EXPECT_FALSE(audio->hasSink());
        audio.reset();
        // Kept past its player, then freed (a freed backend crashed here).
        ASSERT_TRUE(waitFor([] { return orv::platform::retiredSinkCount() == 1; }));
        EXPECT_TRUE(waitFor([] { return orv::platform::retiredSinkCount() == 0; },
                            orv::platform::kRetiredSinkGraceMs + 10000));
    }
}

TEST_F(AudioTest, SinkReportingNoBufferSizeFeedsAboveAFixedThreshold)
{
    // A backend that reports a buffer size of 0: blocks wait until more than
    // 1024 bytes are pending, instead of a quarter of the sink's buffer.
    class NoBufferSize final : public WMAudioPlayer {
    protected:
        qsizetype sinkBufferSize(const QAudioSink&) const override { return 0; }
    };
    const QByteArray small(1000, '\0'), more(600, '\0');
    for (const bool zero : {false, true}) {
        SCOPED_TRACE(zero ? "buffer size 0" : "the sink's buffer size");
        std::unique_ptr<WMAudioPlayer> audio = zero ? std::make_unique<NoBufferSize>() : std::make_unique<WMAudioPlayer>();
        audio->createAudioOutput(1.0, 16000, 1, 16); // a quarter of its buffer: 8000 bytes
        ASSERT_TRUE(audio->hasSink());
        ASSERT_TRUE(audio->writeAudioData(false, small.constData(), int(small.size())));
        EXPECT_EQ(audio->pendingBytes(), 1000); // below either threshold
        ASSERT_TRUE(audio->writeAudioData(false, more.constData(), int(more.size())));
        if (zero) {
            // Above 1024: written as soon as the stream takes data.
            EXPECT_TRUE(waitFor([&] {
                audio->onAudioNotify();
                return audio->pendingBytes() == 0;
            }, 2000)) << audio->pendingBytes();
        } else {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 300) {
                audio->onAudioNotify();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            EXPECT_EQ(audio->pendingBytes(), 1600);
        }
    }
}

TEST_F(AudioTest, EnableAfterDisableDropsQueuedAudio)
{
    m_audio->createAudioOutput(1.0, 16000, 1, 16);
    ASSERT_TRUE(m_audio->hasSink());
    // More than the sink takes: the rest waits in pending.
    const QByteArray block = tone(100, 16000, 1, 16);
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(m_audio->writeAudioData(false, block.constData(), int(block.size())));
    EXPECT_GT(m_audio->pendingBytes(), 0);
    m_audio->setEnabled(false, 1.0);
    EXPECT_EQ(m_audio->pendingBytes(), 0);
    // A block while paused is kept, not written to the reset sink's device.
    EXPECT_TRUE(m_audio->writeAudioData(false, block.constData(), int(block.size())));
    m_audio->onAudioNotify();
    m_audio->setEnabled(false, 1.0);
    m_audio->setEnabled(true, 0.5);
    EXPECT_DOUBLE_EQ(m_audio->volume(), 0.5);
    // New (silent) blocks play; nothing of the tone queued before the pause.
    Feeder feeder(m_audio.get(), 16000, 1, 16, true);
    EXPECT_LT(g_pulse->playedLevel(2500), 200);
}

TEST_F(AudioTest, PendingAudioIsCappedAtTwoSecondsAndReportedOnce)
{
    static std::mutex mutex;
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                const QString& text) {
        if (type == QtWarningMsg && text.contains(QLatin1String("dropping the oldest pending audio"))) {
            std::lock_guard lock(mutex);
            ++warnings;
        }
    });
    m_audio->createAudioOutput(1.0, 16000, 1, 16);
    ASSERT_TRUE(m_audio->hasSink());
    const int cap = 2 * m_audio->bufferSize();
    // Ten seconds at once: the sink takes one, the rest cannot go anywhere.
    const QByteArray block = tone(100, 16000, 1, 16);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(m_audio->writeAudioData(false, block.constData(), int(block.size())));
        ASSERT_LE(m_audio->pendingBytes(), cap) << i;
    }
    EXPECT_EQ(m_audio->pendingBytes(), cap);
    for (int i = 0; i < 30; ++i)
        m_audio->writeAudioData(false, block.constData(), int(block.size()));
    qInstallMessageHandler(previous);
    std::lock_guard lock(mutex);
    EXPECT_EQ(warnings, 1);
}

int main(int argc, char** argv)
{
    // Before anything opens an audio device.
    orvtest::PulseNullSink pulse;
    g_pulse = &pulse;
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    g_pulse = nullptr;
    return rc;
}
