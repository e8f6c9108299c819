// The live speech-to-text service: its load states on a scripted engine made
// through the factory (unchanged configurations, disabling during a
// verification, bad manifests, a failing engine, the engine's configuration),
// the transcripts (partials and finals, channel switches, the idle clear, the
// active channel's audio only), and the real recognizer on the transducer of
// make_speech_models.py.
#include "ondeviceai/liveaudiosttservice.h"
#include "ondeviceai/qspeechrecognizer.h"
#include "enginetestsupport.h"
#include "modelfoldertestsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using orvtest::LogCapture;
using orvtest::waitFor;
using modeltest::writeManifest;

namespace {

using State = LiveAudioSttService::LoadState;

// Keeps the last configuration and counts calls, and never emits a signal by itself. Tests emit
// ready and the transcripts on its behalf, which lets them hold the service in Starting for as
// long as they need.
class ScriptedStt : public ISttEngine {
public:
    using ISttEngine::ISttEngine;
    void start(const SttConfig& c) override
    {
        config = c;
        ++starts;
    }
    void feedPcm(const QByteArray& pcm, int rate) override
    {
        // Counts bytes, not samples, so tests compare it with the size of the block they fed.
        fed += pcm.size();
        lastRate = rate;
    }
    void finalize() override {}
    void reset() override { ++resets; }
    SttConfig config;
    int starts = 0;
    int resets = 0;
    qint64 fed = 0;
    int lastRate = 0;
};

// The order matters: the bad-model test leaves out the joiner by picking entries 0, 1 and 3.
const QList<std::pair<QString, QString>> kRoles{{"encoder", "encoder.onnx"},
                                                {"decoder", "decoder.onnx"},
                                                {"joiner", "joiner.onnx"},
                                                {"tokens", "tokens.txt"}};

// Same arrangement as the sound-event fixture: a folder with a valid manifest, a service, and
// watching pointers to the engines it was given. Deleted engines stay in the list as null entries,
// so its size is the number of engines ever made.
class LiveStt : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The contents are just the role name repeated 100 times. Verification compares files with
        // the manifest, and a scripted engine never opens them.
        for (const auto& [role, name] : kRoles) {
            QFile f(m_dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(role.toUtf8().repeated(100));
        }
        writeManifest(m_dir.path(), kRoles);
        // In place before any configure, so the real recognizer is not built in these tests.
        m_service.setEngineFactory([this](QObject* parent) {
            auto* engine = new ScriptedStt(parent);
            m_engines.append(engine);
            return engine;
        });
    }
    ScriptedStt* engine() const { return m_engines.isEmpty() ? nullptr : m_engines.last().data(); }
    // Passes the same folder and engine path each time, so two calls with equal flags count as an
    // unchanged configuration.
    void configure(bool enabled = true, bool beam = false)
    {
        m_service.configure(enabled, m_dir.path(), beam, QStringLiteral("/opt/engine"));
    }
    // Waits for exactly Starting, so a load that ends in Failed shows up as a timeout and returns
    // false.
    bool reachStarting()
    {
        configure();
        return waitFor([&] { return m_service.loadState() == State::Starting; });
    }
    bool reachReady()
    {
        if (!reachStarting())
            return false;
        // The state is read on the next line without running events, so ready must be handled
        // synchronously.
        emit engine()->ready(true);
        return m_service.loadState() == State::Ready;
    }

    QTemporaryDir m_dir;
    LiveAudioSttService m_service;
    QList<QPointer<ScriptedStt>> m_engines;
};

TEST_F(LiveStt, VerifiesThenStartsTheEngineWithItsConfiguration)
{
    // Both rounds use one service. Disabling at the start of each brings it back to Idle, and the
    // new LogCapture makes the expected log count 1 per round.
    for (const bool beam : {false, true}) {
        LogCapture log;
        configure(false);
        m_service.configure(true, m_dir.path(), beam, QStringLiteral("/opt/engine"));
        // configure returns while the verification is still pending; the result arrives later,
        // through the event loop run by waitFor.
        EXPECT_EQ(m_service.loadState(), State::Verifying);
        ASSERT_TRUE(waitFor([&] { return m_service.loadState() == State::Starting; }));
        // Belongs to the newest engine, so it is 1 in the second round too.
        ASSERT_EQ(engine()->starts, 1);
        const SttConfig& c = engine()->config;
        EXPECT_EQ(c.encoder, m_dir.filePath("encoder.onnx").toUtf8());
        EXPECT_EQ(c.decoder, m_dir.filePath("decoder.onnx").toUtf8());
        EXPECT_EQ(c.joiner, m_dir.filePath("joiner.onnx").toUtf8());
        EXPECT_EQ(c.tokens, m_dir.filePath("tokens.txt").toUtf8());
        EXPECT_EQ(c.engineDir, QByteArray("/opt/engine"));
        EXPECT_EQ(c.decodingMethod, beam ? QByteArray("modified_beam_search") : QByteArray("greedy_search"));
        EXPECT_FLOAT_EQ(c.rule1MinTrailingSilence, 0.8f);
        EXPECT_FLOAT_EQ(c.rule2MinTrailingSilence, 1.2f);
        EXPECT_EQ(c.numThreads, 1);
        EXPECT_EQ(log.count("[AudioStt] model verified; starting engine, dir: " + m_dir.path()), 1);
        // Created before the emit and after the start, so it counts the announcement of this round
        // alone.
        QSignalSpy readySpy(&m_service, &LiveAudioSttService::readyChanged);
        emit engine()->ready(true);
        EXPECT_EQ(m_service.loadState(), State::Ready);
        EXPECT_TRUE(m_service.modelReady());
        EXPECT_EQ(readySpy.size(), 1);
    }
}

// Reaching each state, an unchanged configure leaves it and its engine alone;
// from Idle it verifies again.
TEST_F(LiveStt, UnchangedConfigureKeepsEachState)
{
    // Two calls in a row, with no events between them, so the second one meets the service while
    // it is verifying.
    configure();
    configure();
    EXPECT_EQ(m_service.loadState(), State::Verifying);
    ASSERT_TRUE(waitFor([&] { return m_service.loadState() == State::Starting; }));
    // Gives a result from a wrongly started second verification the chance to arrive before the
    // engines are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_engines.size(), 1) << "one verification, one engine";
    configure();
    EXPECT_EQ(m_service.loadState(), State::Starting);
    emit engine()->ready(true);
    configure();
    EXPECT_EQ(m_service.loadState(), State::Ready);
    ASSERT_TRUE(engine());
    EXPECT_EQ(m_engines.size(), 1);
    // An engine may report failure even after it was ready; the service then leaves Ready for
    // Failed.
    emit engine()->ready(false);
    EXPECT_EQ(m_service.loadState(), State::Failed);
    // A failure is kept as well: the same configuration does not start another attempt, and no
    // second engine is made.
    configure();
    EXPECT_EQ(m_service.loadState(), State::Failed);
    EXPECT_EQ(m_engines.size(), 1);

    configure(false);
    EXPECT_EQ(m_service.loadState(), State::Idle);
    EXPECT_FALSE(m_engines.first()) << "disabling deletes the engine at once";
    configure();
    EXPECT_EQ(m_service.loadState(), State::Verifying);
    ASSERT_TRUE(waitFor([&] { return m_service.loadState() == State::Starting; }));
    // Two engines made in all: the first entry is now null, the second is the one just started.
    EXPECT_EQ(m_engines.size(), 2);
}

TEST_F(LiveStt, DisablingDuringVerificationDropsTheLateResult)
{
    LogCapture log;
    configure();
    // Follows at once, before the event loop could deliver the result of the verification that is
    // under way.
    configure(false);
    EXPECT_EQ(m_service.loadState(), State::Idle);
    EXPECT_EQ(log.count("[AudioStt] service disabled or no model dir; STT off"), 1);
    // A second verification runs after the first on the job's one thread:
    // once it is announced, the first had its chance.
    configure();
    ASSERT_TRUE(waitFor([&] { return m_service.loadState() == State::Starting; }));
    QCoreApplication::processEvents();
    // Had the dropped result been accepted, there would be a second engine or a second "model
    // verified" line.
    EXPECT_EQ(m_engines.size(), 1);
    EXPECT_EQ(log.count("[AudioStt] model verified"), 1);
}

// One way to spoil the folder, and the texts expected from it. error and warning hold just the
// beginning of the messages, because the real ones may go on with details such as a path.
struct BadModel {
    const char* name;
    bool dropJoiner;
    // Names the role whose hash is to be wrong, as with "decoder"; it is passed on to
    // writeManifest.
    const char* wrongHash;
    bool noManifest;
    State state;
    const char* error;
    const char* warning;
};

class LiveSttBadModel : public LiveStt, public ::testing::WithParamInterface<BadModel> {};

TEST_P(LiveSttBadModel, EndsFailedWithoutAnEngine)
{
    const BadModel& p = GetParam();
    // SetUp has already written a good manifest, so each branch removes or replaces it. noManifest
    // is looked at first, then dropJoiner, and wrongHash is used when neither is set.
    if (p.noManifest)
        QFile::remove(m_dir.filePath("manifest.json"));
    else if (p.dropJoiner)
        writeManifest(m_dir.path(), {kRoles[0], kRoles[1], kRoles[3]});
    else
        writeManifest(m_dir.path(), kRoles, QString::fromLatin1(p.wrongHash));
    LogCapture log;
    configure();
    ASSERT_TRUE(waitFor([&] { return m_service.loadState() == State::Failed; }));
    // Compared as a prefix: "hash mismatch: " is followed by text that the case does not spell
    // out.
    EXPECT_TRUE(m_service.loadError().startsWith(QString::fromLatin1(p.error))) << m_service.loadError().toStdString();
    EXPECT_EQ(log.count(QString::fromLatin1(p.warning)), 1);
    // An engine is requested after a successful verification, so none of these cases may reach the
    // factory.
    EXPECT_TRUE(m_engines.isEmpty());
    EXPECT_FALSE(m_service.modelReady());
}

// The cases fail at different stages: "NoManifest" has nothing to read, "NoJoiner" has a readable
// manifest without a required role, and "HashMismatch" has all four roles but one file that does
// not match.
INSTANTIATE_TEST_SUITE_P(
    LiveStt, LiveSttBadModel,
    ::testing::Values(
        BadModel{"NoJoiner", true, "", false, State::Failed, "manifest is missing a required role",
                 "[AudioStt] manifest is missing a required role (encoder/decoder/joiner/tokens); refusing to start. dir:"},
        BadModel{"HashMismatch", false, "decoder", false, State::Failed, "hash mismatch: ",
                 "[AudioStt] model verify FAILED: hash mismatch: "},
        BadModel{"NoManifest", false, "", true, State::Failed, "unusable manifest.json",
                 "[AudioStt] unusable manifest.json in"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveStt, EngineFailureStillAnnouncesReady)
{
    ASSERT_TRUE(reachStarting());
    QSignalSpy readySpy(&m_service, &LiveAudioSttService::readyChanged);
    emit engine()->ready(false);
    // readyChanged means that loading has ended, not that it succeeded. Listeners have to read
    // modelReady or loadState to tell the two apart.
    EXPECT_EQ(readySpy.size(), 1);
    EXPECT_FALSE(m_service.modelReady());
    EXPECT_EQ(m_service.loadState(), State::Failed);
    EXPECT_EQ(m_service.loadError(), QStringLiteral("engine failed to load the model"));
}

TEST_F(LiveStt, PartialsAndFinalsReplaceEachOther)
{
    ASSERT_TRUE(reachReady());
    QSignalSpy partials(&m_service, &LiveAudioSttService::partialTranscriptChanged);
    QSignalSpy finals(&m_service, &LiveAudioSttService::finalTranscriptChanged);
    emit engine()->finalTranscript(QStringLiteral("first"));
    // An empty partial must not count as new speech, or it would wipe a final that is still being
    // shown.
    emit engine()->partialTranscript(QString());
    EXPECT_EQ(m_service.finalTranscript(), QStringLiteral("first")) << "an empty partial leaves the final";
    emit engine()->partialTranscript(QStringLiteral("sec"));
    EXPECT_EQ(m_service.partialTranscript(), QStringLiteral("sec"));
    EXPECT_TRUE(m_service.finalTranscript().isEmpty()) << "a partial clears the final";
    emit engine()->finalTranscript(QStringLiteral("second"));
    EXPECT_TRUE(m_service.partialTranscript().isEmpty());
    EXPECT_EQ(m_service.finalTranscript(), QStringLiteral("second"));
    // The partial text changes twice here, to "sec" and back to empty, but three signals are
    // expected: this signal can also come without a new value.
    EXPECT_EQ(partials.size(), 3);
    // One signal each for "first", for the clearing by "sec", and for "second".
    EXPECT_EQ(finals.size(), 3);
}

TEST_F(LiveStt, ChannelSwitchResetsTheEngineAndClearsOnlyWhatWasShown)
{
    ASSERT_TRUE(reachReady());
    m_service.setActiveChannel(QStringLiteral("ch1"));
    // Going from no channel to the first one is a switch too, so the engine is reset already here.
    EXPECT_EQ(engine()->resets, 1);
    emit engine()->partialTranscript(QStringLiteral("hello"));
    // The spies start after "hello" was shown, so they count what the switch itself causes.
    QSignalSpy channel(&m_service, &LiveAudioSttService::activeChannelIdChanged);
    QSignalSpy partials(&m_service, &LiveAudioSttService::partialTranscriptChanged);
    QSignalSpy finals(&m_service, &LiveAudioSttService::finalTranscriptChanged);
    m_service.setActiveChannel(QStringLiteral("ch2"));
    // Repeating the id changes nothing: one channel signal, and two resets in total including the
    // one for ch1.
    m_service.setActiveChannel(QStringLiteral("ch2"));
    EXPECT_EQ(channel.size(), 1);
    EXPECT_EQ(engine()->resets, 2);
    EXPECT_TRUE(m_service.partialTranscript().isEmpty());
    EXPECT_EQ(partials.size(), 1);
    EXPECT_EQ(finals.size(), 0) << "the final was empty already";
}

TEST_F(LiveStt, TranscriptsClearAfterTheIdleInterval)
{
    EXPECT_EQ(LiveAudioSttService::kIdleClearMs, 5000);
    // Shortens the wait for the test and is set before any transcript arrives; the line above
    // checks the regular value.
    m_service.setIdleClearInterval(100);
    ASSERT_TRUE(reachReady());
    emit engine()->finalTranscript(QStringLiteral("done"));
    emit engine()->partialTranscript(QStringLiteral("next"));
    // Shows that the text was there right after the emit, so its later disappearance is the work
    // of the idle timer.
    ASSERT_FALSE(m_service.partialTranscript().isEmpty());
    EXPECT_TRUE(waitFor([&] { return m_service.partialTranscript().isEmpty() && m_service.finalTranscript().isEmpty(); }));
}

TEST_F(LiveStt, OnlyTheActiveChannelsAudioReachesTheEngine)
{
    const QByteArray block(3200, '\1');
    m_service.setActiveChannel(QStringLiteral("ch1"));
    // Audio that arrives before an engine exists is dropped, not stored: fed is still 0 after the
    // engine has become ready.
    m_service.feedChannelPcm(QStringLiteral("ch1"), block, 16000); // no engine yet
    ASSERT_TRUE(reachReady());
    m_service.feedChannelPcm(QStringLiteral("ch2"), block, 16000);
    EXPECT_EQ(engine()->fed, 0);
    // The rate differs from the earlier blocks to show that it reaches the engine unchanged,
    // together with all 3200 bytes.
    m_service.feedChannelPcm(QStringLiteral("ch1"), block, 48000);
    EXPECT_EQ(engine()->fed, block.size());
    EXPECT_EQ(engine()->lastRate, 48000);
}

// The real recognizer on the test transducer, which writes "help" while loud.
TEST(LiveSttRealEngine, TranscribesTheActiveChannelAndStopsOnDisable)
{
    const QString bundle = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);
    if (!QFile::exists(bundle + "/libsherpa-onnx-c-api.so"))
        GTEST_SKIP() << "engine bundle absent (scripts/setup-deps.sh unpacks it)";
    QTemporaryDir dir;
    const QByteArray command = "/usr/bin/python3 '" ORV_SPEECH_MODEL_SCRIPT "' '" + QFile::encodeName(dir.path()) + "'";
    // A failing script leaves no model to load, so the test is skipped instead of failing.
    if (std::system(command.constData()) != 0)
        GTEST_SKIP() << "needs python3-onnx";
    // The file names in kRoles must match those the script writes into the folder.
    writeManifest(dir.path(), kRoles);
    LiveAudioSttService service;
    service.setActiveChannel(QStringLiteral("cam1"));
    service.configure(true, dir.path(), false, bundle);
    ASSERT_TRUE(waitFor([&] { return service.loadState() == State::Ready; }, 60000))
        << int(service.loadState()) << service.loadError().toStdString();
    EXPECT_TRUE(service.modelReady());
    // The interface gives no access to the worker thread, which is needed below, so the concrete
    // class is required.
    auto* recognizer = qobject_cast<QSpeechRecognizer*>(service.engine());
    ASSERT_TRUE(recognizer);
    for (int i = 0; i < 10; ++i)
        service.feedChannelPcm(QStringLiteral("cam2"), enginetest::tone(0.1, 0.5), 16000);
    // First the worker finishes what it was given, then processEvents delivers any queued results.
    // Without both steps the check for an empty transcript could pass merely because nothing had
    // arrived yet.
    ASSERT_TRUE(enginetest::drainWorker(recognizer->workerThread()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.partialTranscript().isEmpty()) << "another channel's audio is dropped";
    for (int i = 0; i < 10; ++i)
        service.feedChannelPcm(QStringLiteral("cam1"), enginetest::tone(0.1, 0.5), 16000);
    // Looks for "help" inside the text, since continued loud audio can make the recognizer write
    // more than one word.
    EXPECT_TRUE(waitFor([&] { return service.partialTranscript().contains(QStringLiteral("help")); }, 20000))
        << service.partialTranscript().toStdString();
    QPointer<ISttEngine> engine = service.engine();
    service.configure(false, dir.path(), false, bundle);
    EXPECT_FALSE(engine) << "disabling deletes the engine before configure returns";
    EXPECT_FALSE(service.modelReady());
    // "help" was being shown before, so this proves that disabling also clears the transcript.
    EXPECT_TRUE(service.partialTranscript().isEmpty());
}

} // namespace

// The application object is created first and lives until the tests end, as timers and queued
// signals depend on it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
