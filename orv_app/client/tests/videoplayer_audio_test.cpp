// The audio output on a private PulseAudio server with null sinks: formats
// the sink accepts or refuses, the one-second buffer and its quarter-buffer
// writes, PCM reaching the sink (read back from its monitor), silencing, and
// output-list notices. The AudioPlayer runs on its own "Audio" thread as in the program.
#include "videoplayer/audioplayer.h"

#include "clienttestsupport.h"
#include "pulsenullsink.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

orvtest::PulseNullSink* g_pulse = nullptr;

// `ms` of a 440 Hz tone, 16-bit mono at 16 kHz.
QByteArray tone(int ms, int amplitude = 12000)
{
    thread_local int phase = 0;
    const int n = 16 * ms;
    QByteArray pcm(n * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < n; ++i, ++phase)
        s[i] = int16_t(amplitude * std::sin(2 * M_PI * 440 * phase / 16000.0));
    return pcm;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_pulse || !g_pulse->ready())
            GTEST_SKIP() << "needs PulseAudio: no server (packages pulseaudio, pulseaudio-utils)";
        m_thread.setObjectName(QStringLiteral("Audio"));
        m_thread.start();
        m_audio = new AudioPlayer;
        m_audio->moveToThread(&m_thread);
    }
    void TearDown() override
    {
        if (m_audio) {
            QMetaObject::invokeMethod(
                m_audio, [a = m_audio] { delete a; }, Qt::BlockingQueuedConnection);
            m_audio = nullptr;
        }
        m_thread.quit();
        m_thread.wait(5000);
    }
    void push(const QByteArray& pcm, unsigned rate = 16000, unsigned channels = 1, unsigned bits = 16)
    {
        m_audio->push(pcm.constData(), int(pcm.size()), rate, channels, bits);
    }

    QThread m_thread;
    AudioPlayer* m_audio = nullptr;
};

} // namespace

TEST_F(AudioTest, SinkFollowsTheStreamFormat)
{
    // The first sample asks for a sink in its format; one second of buffer.
    QSignalSpy errors(m_audio, &AudioPlayer::audioError);
    push(tone(20));
    ASSERT_TRUE(orvtest::waitFor([&] { return m_audio->hasSink(); }, 5000));
    EXPECT_EQ(m_audio->bufferBytes(), 2 * 16000);
    EXPECT_EQ(errors.count(), 0);

    // Another format replaces the sink: 8-bit 8 kHz is 8000 bytes a second.
    push(QByteArray(800, char(128)), 8000, 1, 8);
    ASSERT_TRUE(orvtest::waitFor([&] { return m_audio->bufferBytes() == 8000; }, 5000));
    EXPECT_TRUE(m_audio->hasSink());

    // An open sink keeps itself; only the stored volume changes.
    QMetaObject::invokeMethod(
        m_audio, [a = m_audio] { a->createAudioOutput(0.5, 48000, 2, 16); }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(m_audio->bufferBytes(), 8000);
    EXPECT_DOUBLE_EQ(m_audio->volume(), 0.5);

    // 24-bit samples have no sample format: refused, no sink.
    push(QByteArray(960, 0), 16000, 1, 24);
    ASSERT_TRUE(orvtest::waitFor([&] { return errors.count() > 0; }, 5000));
    EXPECT_FALSE(m_audio->hasSink());
}

TEST_F(AudioTest, WritesMoreThanAQuarterOfTheBufferAtOnceAndThePcmIsPlayed)
{
    push(tone(20));
    ASSERT_TRUE(orvtest::waitFor([&] { return m_audio->hasSink(); }, 5000));
    // 40 ms pending (1280 bytes) stays: a write needs more than 250 ms.
    push(tone(40));
    orvtest::waitFor([] { return false; }, 300);
    EXPECT_EQ(m_audio->pendingBytes(), 1280);
    // Past a quarter of a second it goes to the sink in one piece.
    push(tone(260));
    EXPECT_TRUE(orvtest::waitFor([&] { return m_audio->pendingBytes() < 1280; }, 3000)) << m_audio->pendingBytes();

    // A steady tone, pushed in 40 ms pieces, is what the sink plays.
    std::atomic<bool> feeding{true};
    std::thread producer([&] {
        while (feeding) {
            push(tone(40));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    const double level = g_pulse->playedLevel(2500);
    // The player stops pushing before it silences the output, as the
    // program's producer does; a push racing the silencing would refill the
    // queue this checks.
    feeding = false;
    producer.join();
    EXPECT_GT(level, 2000) << "a 12000-amplitude tone has an RMS of about 8500";
    push(tone(40));
    // Silenced: the sink drops what it holds and the queue empties.
    QMetaObject::invokeMethod(
        m_audio, [a = m_audio] { a->setEnabled(false, 1.0); }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(m_audio->pendingBytes(), 0);
    // A sample still in flight is kept, not written: the reset sink's device
    // is gone, and the feed timer goes on ticking meanwhile.
    push(tone(40));
    const double silent = g_pulse->playedLevel(600);
    EXPECT_LT(silent, 200);
    EXPECT_EQ(m_audio->pendingBytes(), 1280);
}

TEST_F(AudioTest, OutputListNoticeWithTheSameDefaultKeepsTheSink)
{
    // (Qt 6.4's PulseAudio backend reports neither a new default output nor
    // a vanished one to QMediaDevices, so only this row runs here.)
    QSignalSpy changed(m_audio, &AudioPlayer::audioOutputDeviceChanged);
    push(tone(20));
    ASSERT_TRUE(orvtest::waitFor([&] { return m_audio->hasSink(); }, 5000));
    ASSERT_TRUE(g_pulse->addSink(QStringLiteral("orvspare"), false));
    QMetaObject::invokeMethod(m_audio, &AudioPlayer::onAudioOutputsChanged, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(m_audio->hasSink());
    EXPECT_EQ(changed.count(), 0);
    // Released, the sink goes and a later sample opens a new one.
    QMetaObject::invokeMethod(m_audio, &AudioPlayer::releaseAudioOutput, Qt::BlockingQueuedConnection);
    EXPECT_FALSE(m_audio->hasSink());
    push(tone(20));
    EXPECT_TRUE(orvtest::waitFor([&] { return m_audio->hasSink(); }, 5000));
}

TEST(AudioLifetime, ReleasedAndDeletedInOneTurnOfTheEventLoop)
{
    if (!g_pulse || !g_pulse->ready())
        GTEST_SKIP() << "needs PulseAudio: no server (packages pulseaudio, pulseaudio-utils)";
    // A player whose stream is released and which is deleted at once queues
    // the release, then the AudioPlayer's deletion. A sink's destructor runs
    // the event loop, which can deliver that deletion while the release is
    // still on the stack (here forced by delivering both in one pass): the
    // sink must not be destroyed twice. A second round replaces the sink by
    // a new format first, leaving a retired sink behind as well.
    for (const unsigned rate : {16000u, 8000u}) {
        SCOPED_TRACE(rate);
        auto* audio = new AudioPlayer;
        QPointer<AudioPlayer> guard(audio);
        const QByteArray pcm = tone(300);
        audio->push(pcm.constData(), int(pcm.size()), 16000, 1, 16);
        ASSERT_TRUE(orvtest::waitFor([&] { return audio->hasSink(); }, 5000));
        audio->push(pcm.constData(), int(pcm.size()), 16000, 1, 16);
        if (rate != 16000)
            audio->push(pcm.constData(), int(pcm.size()), rate, 1, 16);
        QMetaObject::invokeMethod(audio, &AudioPlayer::releaseAudioOutput, Qt::QueuedConnection);
        audio->deleteLater();
        QCoreApplication::sendPostedEvents();
        // (Outside an event loop a deferred deletion needs asking for.)
        EXPECT_TRUE(orvtest::waitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return guard.isNull();
            },
            5000));
    }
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
