// The live tile's audio controller. On a real ZoltPlayerWenCodec playing the
// simulator's talking camera (stereo 48 kHz AAC: espeak-ng speech, silence,
// noise, a siren): the tap runs only while analysis is wanted (the tile muted
// too), the voice badge follows the speech through the real voice-activity
// analyzer, the engines are claimed by focus and subtitles and get the
// pre-roll first, then live mono blocks. On a player that does not play,
// blocks handed in directly: the down-mix table, the pre-roll's rate change
// and focus loss, subtitles off (one final transcript, sound events
// released, the sound alert cleared), the silence watchdog, the waveform
// switch and a codec of another class. The engines are scripted, made
// through the services' factories.
#include "ondeviceai/liveaudioalertservice.h"
#include "ondeviceai/liveaudiointelcontroller.h"
#include "ondeviceai/liveaudiosedservice.h"
#include "ondeviceai/liveaudiosttservice.h"
#include "ondeviceai/qaudioanalyzer.h"
#include "settings/zoltsetting.h"
#include "videoplayer/zoltplayerwencodec.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "modelfoldertestsupport.h"
#include "pulsenullsink.h"
#include "videoplayer_testengine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using orvtest::LogCapture;
using orvtest::waitFor;

namespace {

const QString kChannel = QStringLiteral("1");

// What an engine was handed, in order: a block (bytes, rate), a reset or a
// finalize.
struct Call {
    enum Kind { Feed, Reset, Finalize } kind;
    qsizetype bytes = 0;
    int rate = 0;
    QByteArray data;
};

class ScriptedStt : public ISttEngine {
public:
    using ISttEngine::ISttEngine;
    void start(const SttConfig&) override {}
    void feedPcm(const QByteArray& pcm, int rate) override { calls.push_back({Call::Feed, pcm.size(), rate, pcm}); }
    void finalize() override { calls.push_back({Call::Finalize, 0, 0, {}}); }
    void reset() override { calls.push_back({Call::Reset, 0, 0, {}}); }
    int count(Call::Kind kind) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }));
    }
    std::vector<Call> calls;
};

class ScriptedSed : public ISedEngine {
public:
    using ISedEngine::ISedEngine;
    void start(const SedConfig&) override {}
    void feedPcm(const QByteArray& pcm, int rate) override
    {
        fed += pcm.size();
        lastRate = rate;
    }
    void reset() override {}
    qint64 fed = 0;
    int lastRate = 0;
};

// A voice-activity backend that hears voice in every frame.
class AlwaysVoice final : public IVadBackend {
public:
    QString name() const override { return QStringLiteral("always-voice"); }
    bool init(int) override { return true; }
    int process(const int16_t*, size_t) override { return 1; }
};

// Interleaved 16-bit PCM: `frames` frames of `channels` samples, each frame's
// samples `value`, `value` + 1, ...
QByteArray block(int frames, int channels, int16_t value = 0)
{
    QByteArray out(frames * channels * 2, Qt::Uninitialized);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const auto s = int16_t(value + c);
            std::memcpy(out.data() + (f * channels + c) * 2, &s, 2);
        }
    return out;
}

QByteArray samples(std::initializer_list<int16_t> values)
{
    QByteArray out;
    for (int16_t v : values)
        out.append(reinterpret_cast<const char*>(&v), 2);
    return out;
}

class LiveAudioIntel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string scenario = orvtest::requiredEnv("ORV_SOURCE_DIR") +
                                     "/orv_app/client/ondeviceai/tests/liveaudiointel.json";
        s_sim = orvsim::Simulator::start(scenario).release();
        s_engine = new videotest::Engine;
        s_directory = new videotest::TestDirectory;
        s_directory->record = videotest::simulatorServer(s_sim->httpPort(), orvsim::adminSessionId(s_sim->httpPort()));
        PlayerDirectory::setCurrent(s_directory);
        // Both services with a scripted engine over a verified model folder.
        s_models = new QTemporaryDir;
        const QList<std::pair<QString, QString>> stt{
            {"encoder", "encoder.onnx"}, {"decoder", "decoder.onnx"}, {"joiner", "joiner.onnx"}, {"tokens", "tokens.txt"}};
        const QList<std::pair<QString, QString>> sed{{"model", "model.onnx"}, {"labels", "labels.csv"}};
        for (const auto* roles : {&stt, &sed})
            for (const auto& [role, name] : *roles) {
                QFile f(s_models->filePath(name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(role.toUtf8().repeated(50));
            }
        QDir().mkpath(s_models->filePath("stt"));
        QDir().mkpath(s_models->filePath("sed"));
        for (const auto& [role, name] : stt)
            QFile::copy(s_models->filePath(name), s_models->filePath("stt/" + name));
        for (const auto& [role, name] : sed)
            QFile::copy(s_models->filePath(name), s_models->filePath("sed/" + name));
        modeltest::writeManifest(s_models->filePath("stt"), stt);
        modeltest::writeManifest(s_models->filePath("sed"), sed);
        LiveAudioSttService::instance()->setEngineFactory([](QObject* parent) { return new ScriptedStt(parent); });
        LiveAudioSedService::instance()->setEngineFactory([](QObject* parent) { return new ScriptedSed(parent); });
        LiveAudioSttService::instance()->configure(true, s_models->filePath("stt"), false, QStringLiteral("/opt/engine"));
        LiveAudioSedService::instance()->setEnabledCategories(SoundEventCategories::normalize({"glass_break"}));
        LiveAudioSedService::instance()->configure(true, s_models->filePath("sed"), QStringLiteral("/opt/engine"));
        ASSERT_TRUE(waitFor([] { return LiveAudioSttService::instance()->engine() && LiveAudioSedService::instance()->engine(); },
                            10000));
    }
    static void TearDownTestSuite()
    {
        QThreadPool::globalInstance()->waitForDone();
        PlayerDirectory::setCurrent(nullptr);
        delete s_engine;
        delete s_sim;
        delete s_directory;
        delete s_models;
        s_engine = nullptr;
        s_sim = nullptr;
        s_directory = nullptr;
        s_models = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(stt(), nullptr);
        ASSERT_NE(sed(), nullptr);
        setFeatures(true, true, true);
        // Each case starts with no channel holding the engines.
        LiveAudioSttService::instance()->setActiveChannel(QString());
        LiveAudioSedService::instance()->setActiveChannel(QString());
        stt()->calls.clear();
        sed()->fed = 0;
    }
    void TearDown() override
    {
        QAudioAnalyzer::setBackendFactory(nullptr);
        EXPECT_TRUE(waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000));
    }
    static void setFeatures(bool intel, bool speech, bool sound)
    {
        ZoltSetting* s = ZoltSetting::instance();
        s->setEnableAudioIntel(intel);
        s->setEnableAudioStt(speech);
        s->setEnableAudioSed(sound);
        ASSERT_EQ(s->enableAudioIntel(), intel);
    }
    static ScriptedStt* stt() { return static_cast<ScriptedStt*>(LiveAudioSttService::instance()->engine()); }
    static ScriptedSed* sed() { return static_cast<ScriptedSed*>(LiveAudioSedService::instance()->engine()); }
    // A player of the talking camera, muted as a tile that is not the active one.
    static ZoltPlayerWenCodec* newPlayer()
    {
        auto* player = new ZoltPlayerWenCodec;
        player->setProperty("channelID", kChannel);
        player->setAccessright(true);
        player->setAudioright(true);
        player->setAudioEnabled(false);
        return player;
    }
    static void releasePlayer(ZoltPlayerWenCodec* player)
    {
        player->release();
        delete player;
    }

    static orvsim::Simulator* s_sim;
    static videotest::Engine* s_engine;
    static videotest::TestDirectory* s_directory;
    static QTemporaryDir* s_models;
};

orvsim::Simulator* LiveAudioIntel::s_sim = nullptr;
videotest::Engine* LiveAudioIntel::s_engine = nullptr;
videotest::TestDirectory* LiveAudioIntel::s_directory = nullptr;
QTemporaryDir* LiveAudioIntel::s_models = nullptr;

TEST(LiveAudioIntelDownmix, Table)
{
    const struct {
        QByteArray in;
        int channels;
        QByteArray out;
    } cases[] = {
        {samples({100, -101}), 2, samples({0})},               // -1 / 2 truncates toward zero
        {samples({-100, -101}), 2, samples({-100})},           // -201 / 2 is -100, not -101
        {samples({32767, 32767, -32768, -32768}), 2, samples({32767, -32768})}, // no overflow
        {samples({3, 3, 4, 9, 9, 9}), 3, samples({3, 9})},
        {samples({1, 2, 3}), 2, samples({1})},                 // the partial frame is dropped
        {samples({5, -7}), 1, samples({5, -7})},               // mono as it is
        {samples({5, -7}), 0, samples({5, -7})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveAudioIntelController::downmixToMono(c.in, c.channels).toHex().toStdString(), c.out.toHex().toStdString())
            << c.in.toHex().toStdString() << " over " << c.channels;
}

// The tap delivers while analysis is wanted, with the tile muted too, and
// stops with it; the focused tile with subtitles on claims both engines and
// feeds them live mono blocks at the stream's rate.
TEST_F(LiveAudioIntel, TapFeedsTheClaimedEnginesOnlyWhileEnabled)
{
    ZoltPlayerWenCodec* player = newPlayer();
    LiveAudioIntelController controller;
    controller.setFocused(true);
    controller.setSubtitlesOn(true);
    controller.setCodec(player);
    EXPECT_FALSE(controller.running());
    EXPECT_FALSE(player->analyzeWanted());
    player->create();
    controller.setEnabled(true);
    EXPECT_TRUE(controller.running());
    EXPECT_TRUE(player->analyzeWanted());
    EXPECT_EQ(LiveAudioSttService::instance()->activeChannelId(), kChannel);
    EXPECT_EQ(LiveAudioSedService::instance()->activeChannelId(), kChannel);
    ASSERT_TRUE(waitFor([&] { return stt()->count(Call::Feed) >= 20 && sed()->fed > 0; }, 20000));
    // Mono 16-bit at 48 kHz: a block of 1024 stereo frames is 2048 bytes.
    for (const Call& c : stt()->calls) {
        if (c.kind != Call::Feed)
            continue;
        EXPECT_EQ(c.rate, 48000);
        EXPECT_GT(c.bytes, 0);
        EXPECT_EQ(c.bytes % 2, 0);
    }
    EXPECT_EQ(sed()->lastRate, 48000);
    // Disabled: the player no longer copies its sound; what was queued
    // before is dropped with the analyzer.
    controller.setEnabled(false);
    EXPECT_FALSE(controller.running());
    EXPECT_FALSE(player->analyzeWanted());
    QCoreApplication::sendPostedEvents();
    const int fed = stt()->count(Call::Feed);
    orvtest::pump(500);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stt()->count(Call::Feed), fed);
    // Enabled again, the same player taps again.
    controller.setEnabled(true);
    EXPECT_TRUE(waitFor([&] { return stt()->count(Call::Feed) > fed + 5; }, 10000));
    // A stopped controller leaves the player it does not own.
    controller.setCodec(nullptr);
    EXPECT_FALSE(player->analyzeWanted());
    releasePlayer(player);
}

// The real analyzer on the talking clip: the badge comes on during the
// speech and goes off in the silence after it.
TEST_F(LiveAudioIntel, VoiceBadgeFollowsTheSpeech)
{
    setFeatures(true, false, false);
    ZoltPlayerWenCodec* player = newPlayer();
    LiveAudioIntelController controller;
    controller.setWaveformEnabled(true);
    controller.setCodec(player);
    controller.setEnabled(true);
    player->create();
    QSignalSpy changes(&controller, &LiveAudioIntelController::voiceActiveChanged);
    ASSERT_TRUE(waitFor([&] { return controller.voiceActive(); }, 20000));
    EXPECT_TRUE(waitFor([&] { return !controller.voiceActive(); }, 10000));
    EXPECT_GE(changes.count(), 2);
    // No engine feature allowed: nothing reaches the engines.
    EXPECT_EQ(stt()->count(Call::Feed), 0);
    EXPECT_EQ(sed()->fed, 0);
    // On again, then the waveform switched off clears it at once.
    ASSERT_TRUE(waitFor([&] { return controller.voiceActive(); }, 20000));
    controller.setWaveformEnabled(false);
    EXPECT_FALSE(controller.voiceActive());
    orvtest::pump(300);
    EXPECT_FALSE(controller.voiceActive());
    controller.setEnabled(false);
    releasePlayer(player);
}

// Focused with subtitles off the controller buffers the last 800 ms; CC on
// hands that to the speech engine first, at its own rate, then live blocks.
TEST_F(LiveAudioIntel, SubtitlesOnFeedThePreRollFirstThenLiveBlocks)
{
    ZoltPlayerWenCodec* player = newPlayer();
    LiveAudioIntelController controller;
    controller.setFocused(true);
    controller.setCodec(player);
    controller.setEnabled(true);
    // Queued like the controller's own connection, so that both have seen
    // the same blocks whenever the test runs.
    QByteArray tapped;
    QObject::connect(
        player, &ZoltPlayerWenCodec::audioPcmTapped, &controller, [&](const QByteArray& pcm) { tapped += pcm; },
        Qt::QueuedConnection);
    player->create();
    // More than 800 ms of stereo 48 kHz sound (192000 bytes a second).
    ASSERT_TRUE(waitFor([&] { return tapped.size() > 250000; }, 20000));
    EXPECT_TRUE(LiveAudioSttService::instance()->activeChannelId().isEmpty());
    EXPECT_EQ(stt()->count(Call::Feed), 0);
    const QByteArray before = tapped;
    controller.setSubtitlesOn(true);
    EXPECT_EQ(LiveAudioSttService::instance()->activeChannelId(), kChannel);
    ASSERT_TRUE(waitFor([&] { return stt()->count(Call::Feed) >= 3; }, 10000));
    std::vector<Call> feeds;
    for (const Call& c : stt()->calls)
        if (c.kind == Call::Feed)
            feeds.push_back(c);
    EXPECT_EQ(feeds[0].bytes, 48000 * 1600 / 1000);
    EXPECT_EQ(feeds[0].rate, 48000);
    // The pre-roll is the mono form of the last tapped sound.
    const QByteArray tail = LiveAudioIntelController::downmixToMono(before, 2).right(feeds[0].bytes);
    EXPECT_TRUE(feeds[0].data == tail);
    for (size_t i = 1; i < feeds.size(); ++i) {
        EXPECT_EQ(feeds[i].rate, 48000);
        EXPECT_LT(feeds[i].bytes, feeds[0].bytes);
    }
    controller.setEnabled(false);
    releasePlayer(player);
}

// The cases below hand blocks in directly on a player that never plays.
class LiveAudioIntelBlocks : public LiveAudioIntel {
protected:
    void SetUp() override
    {
        LiveAudioIntel::SetUp();
        m_player = newPlayer();
    }
    void TearDown() override
    {
        delete m_player;
        LiveAudioIntel::TearDown();
    }
    std::vector<Call> feeds() const
    {
        std::vector<Call> out;
        for (const Call& c : stt()->calls)
            if (c.kind == Call::Feed)
                out.push_back(c);
        return out;
    }
    ZoltPlayerWenCodec* m_player = nullptr;
};

TEST_F(LiveAudioIntelBlocks, PreRollKeepsTheLast800MsAtOneRate)
{
    LiveAudioIntelController controller;
    controller.setCodec(m_player);
    controller.setEnabled(true);
    controller.setFocused(true);
    // Two seconds at 16 kHz in blocks counting up: 800 ms (25600 bytes) kept,
    // the newest.
    for (int i = 0; i < 20; ++i)
        controller.onPcmTapped(block(1600, 2, int16_t(i * 10)), 16000, 2, 16);
    controller.setSubtitlesOn(true);
    ASSERT_EQ(feeds().size(), 1u);
    EXPECT_EQ(feeds()[0].rate, 16000);
    EXPECT_EQ(feeds()[0].bytes, 25600);
    QByteArray expected;
    for (int i = 12; i < 20; ++i)
        expected += LiveAudioIntelController::downmixToMono(block(1600, 2, int16_t(i * 10)), 2);
    EXPECT_TRUE(feeds()[0].data == expected);
    // Off and on again: the pre-roll was handed over, nothing is fed twice.
    controller.setSubtitlesOn(false);
    stt()->calls.clear();
    controller.setSubtitlesOn(true);
    EXPECT_TRUE(feeds().empty());
    controller.setSubtitlesOn(false);

    // A rate change discards what was buffered at the old rate.
    controller.onPcmTapped(block(1600, 2, 1), 16000, 2, 16);
    controller.onPcmTapped(block(960, 2, 7), 48000, 2, 16);
    stt()->calls.clear();
    controller.setSubtitlesOn(true);
    ASSERT_EQ(feeds().size(), 1u);
    EXPECT_EQ(feeds()[0].rate, 48000);
    EXPECT_TRUE(feeds()[0].data == LiveAudioIntelController::downmixToMono(block(960, 2, 7), 2));
    controller.setSubtitlesOn(false);

    // Losing focus empties it; the focused flag gates the buffering.
    controller.onPcmTapped(block(960, 2, 3), 48000, 2, 16);
    controller.setFocused(false);
    controller.onPcmTapped(block(960, 2, 4), 48000, 2, 16);
    controller.setFocused(true);
    stt()->calls.clear();
    controller.setSubtitlesOn(true);
    EXPECT_TRUE(feeds().empty());
    // Blocks without frames or channels are dropped.
    controller.onPcmTapped(QByteArray(1, 'x'), 48000, 2, 16);
    controller.onPcmTapped(block(10, 1), 48000, 0, 16);
    EXPECT_TRUE(feeds().empty());
    controller.onPcmTapped(block(10, 1), 48000, 1, 16);
    EXPECT_EQ(feeds().size(), 1u);
}

// CC off on the channel that owns the engines: one final transcript, sound
// events stop and this channel's sound alert goes; the speech engine stays.
// On a channel that does not own them nothing is sent.
TEST_F(LiveAudioIntelBlocks, SubtitlesOffFinalisesAndReleasesSoundEvents)
{
    LiveAudioAlertService* alert = LiveAudioAlertService::instance();
    qint64 now = 1000000;
    alert->setClock([&now] { return now; });
    LiveAudioIntelController controller;
    controller.setCodec(m_player);
    controller.setEnabled(true);
    controller.setFocused(true);
    controller.setSubtitlesOn(true);
    ASSERT_EQ(LiveAudioSedService::instance()->activeChannelId(), kChannel);
    alert->onSoundEvent(kChannel, QStringLiteral("glass_break"), QStringLiteral("Breaking glass"), 0.9);
    ASSERT_TRUE(alert->soundEventActive());
    stt()->calls.clear();
    controller.setSubtitlesOn(false);
    EXPECT_EQ(stt()->count(Call::Finalize), 1);
    EXPECT_EQ(LiveAudioSttService::instance()->activeChannelId(), kChannel);
    EXPECT_TRUE(LiveAudioSedService::instance()->activeChannelId().isEmpty());
    EXPECT_FALSE(alert->soundEventActive());

    // Another tile holds the engines: switching this one's CC off sends nothing.
    auto* other = newPlayer();
    other->setProperty("channelID", QStringLiteral("2"));
    LiveAudioIntelController second;
    second.setCodec(other);
    second.setEnabled(true);
    second.setFocused(true);
    second.setSubtitlesOn(true);
    ASSERT_EQ(LiveAudioSttService::instance()->activeChannelId(), QStringLiteral("2"));
    ASSERT_EQ(LiveAudioSedService::instance()->activeChannelId(), QStringLiteral("2"));
    // Unfocused, the first tile claims nothing with CC on and sends nothing with it off.
    controller.setFocused(false);
    controller.setSubtitlesOn(true);
    EXPECT_EQ(LiveAudioSttService::instance()->activeChannelId(), QStringLiteral("2"));
    stt()->calls.clear();
    controller.setSubtitlesOn(false);
    EXPECT_EQ(stt()->count(Call::Finalize), 0);
    EXPECT_EQ(LiveAudioSttService::instance()->activeChannelId(), QStringLiteral("2"));
    EXPECT_EQ(LiveAudioSedService::instance()->activeChannelId(), QStringLiteral("2"));
    // Blocks of an unfocused tile reach no engine, nor those of a focused
    // tile with CC off (they go to its pre-roll).
    second.setFocused(false);
    second.onPcmTapped(block(480, 2), 48000, 2, 16);
    controller.setFocused(true);
    controller.onPcmTapped(block(480, 2), 48000, 2, 16);
    EXPECT_TRUE(feeds().empty());
    EXPECT_EQ(sed()->fed, 0);
    second.setEnabled(false);
    alert->setClock(nullptr);
    delete other;
}

// Without PCM the badge clears 800 ms after the last block (the analyzer
// never reports silence then); the waveform switched off clears it at once
// and later results are ignored; stopping clears it too.
TEST_F(LiveAudioIntelBlocks, SilenceWatchdogAndWaveformSwitch)
{
    QAudioAnalyzer::setBackendFactory([] { return std::make_unique<AlwaysVoice>(); });
    setFeatures(true, false, false);
    LiveAudioIntelController controller;
    controller.setWaveformEnabled(true);
    controller.setCodec(m_player);
    controller.setEnabled(true);
    // One job at a time: a block is offered until the analyzer decided.
    QElapsedTimer sinceLast;
    ASSERT_TRUE(waitFor(
        [&] {
            if (controller.voiceActive())
                return true;
            controller.onPcmTapped(block(960, 2, 1000), 48000, 2, 16);
            sinceLast.start();
            return false;
        },
        10000));
    LogCapture log(QtInfoMsg);
    ASSERT_TRUE(waitFor([&] { return !controller.voiceActive(); }, 3000));
    EXPECT_GE(sinceLast.elapsed(), 700);
    EXPECT_EQ(log.count("[LiveAudioIntel] silence watchdog: clearing voiceActive (no PCM)"), 1);

    controller.onVoiceResult(true, 0);
    ASSERT_TRUE(controller.voiceActive());
    controller.setWaveformEnabled(false);
    EXPECT_FALSE(controller.voiceActive());
    controller.onVoiceResult(true, 0);
    EXPECT_FALSE(controller.voiceActive());
    controller.setWaveformEnabled(true);
    controller.onVoiceResult(true, 0);
    ASSERT_TRUE(controller.voiceActive());
    controller.setEnabled(false);
    EXPECT_FALSE(controller.voiceActive());
    EXPECT_FALSE(controller.running());
}

// A codec of another class never starts analysis, whatever `enabled` does.
TEST_F(LiveAudioIntelBlocks, CodecOfAnotherClassIsNotTapped)
{
    LogCapture log(QtWarningMsg);
    QObject other;
    LiveAudioIntelController controller;
    controller.setEnabled(true);
    controller.setCodec(&other);
    EXPECT_FALSE(controller.running());
    controller.setEnabled(false);
    controller.setEnabled(true);
    EXPECT_FALSE(controller.running());
    EXPECT_EQ(log.count("[LiveAudioIntel] start() ignored: codec is not a ZoltPlayerWenCodec"), 2);
    controller.onPcmTapped(block(480, 2), 48000, 2, 16);
    EXPECT_FALSE(controller.voiceActive());
    // The player then: started, and stopped when the codec goes away.
    controller.setCodec(m_player);
    EXPECT_TRUE(controller.running());
    EXPECT_TRUE(m_player->analyzeWanted());
    controller.setCodec(&other);
    EXPECT_FALSE(controller.running());
    EXPECT_FALSE(m_player->analyzeWanted());
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything opens an audio device.
    orvtest::PulseNullSink pulse;
    // The settings' store in a folder of the test's own.
    // Static: it outlives the application state that keeps a lock in it.
    static QTemporaryDir home;
    const QString h = home.path();
    qputenv("HOME", h.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
