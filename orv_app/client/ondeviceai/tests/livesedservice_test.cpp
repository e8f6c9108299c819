// The live sound-event service: load states on a scripted engine made through
// the factory (disabled, unchanged, bad manifests, a failing engine), the CED
// flag, the engine's configuration, the filter of enabled categories and
// their minimum probabilities, the channel the events carry; and the real
// recognizer on a tagger of make_ced_tagger.py whose loud class is "Glass".
#include "ondeviceai/liveaudioalertservice.h"
#include "ondeviceai/liveaudiosedservice.h"
#include "ondeviceai/qsoundeventrecognizer.h"
#include "enginetestsupport.h"
#include "modelfoldertestsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using modeltest::writeManifest;
using orvtest::LogCapture;
using orvtest::waitFor;

namespace {

using State = LiveAudioSedService::LoadState;

// Records what the service asks of it and does nothing on its own. start never emits ready, so a
// service stays in Starting until a test emits that signal, and sound events likewise come from
// the tests.
class ScriptedSed : public ISedEngine {
public:
    using ISedEngine::ISedEngine;
    void start(const SedConfig& c) override
    {
        config = c;
        ++starts;
    }
    void feedPcm(const QByteArray&, int) override {}
    void reset() override { ++resets; }
    SedConfig config;
    int starts = 0;
    int resets = 0;
};

// Gives each test a model folder on disk and a service whose factory hands out scripted engines.
// Members are destroyed in reverse order, so the service goes before the folder it was pointed at.
class LiveSed : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeModel(QStringLiteral("tagger.onnx"));
        // Must be set before the first configure, because the service asks for an engine once a
        // folder has been verified. The engine belongs to the parent passed in; the fixture keeps
        // a watching pointer and never deletes it.
        m_service.setEngineFactory([this](QObject* parent) {
            auto* engine = new ScriptedSed(parent);
            m_engines.append(engine);
            return engine;
        });
        m_service.setEnabledCategories(SoundEventCategories::catalog());
    }
    // Fills each file with its role name repeated 50 times, so "model" gives 250 bytes. With
    // cedRole two roles share labels.csv: the second open truncates it, leaving 150 bytes of
    // "ced". Calling it again in a test replaces the manifest that SetUp wrote.
    void writeModel(const QString& modelName, bool cedRole = false, bool labels = true)
    {
        QList<std::pair<QString, QString>> roles{{"model", modelName}};
        if (labels)
            roles.append(std::pair<QString, QString>("labels", "labels.csv"));
        if (cedRole)
            roles.append(std::pair<QString, QString>("ced", "labels.csv"));
        for (const auto& [role, name] : roles) {
            QFile f(m_dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(role.toUtf8().repeated(50));
        }
        // Comes after the loop, when the contents are final, since a shared file is written twice.
        writeManifest(m_dir.path(), roles);
    }
    // Drives a load up to Starting or Ready, and returns false on a timeout or when another state
    // was reached. For Ready it plays the engine's part by emitting ready(true); for Starting it
    // leaves the engine unanswered.
    bool reach(State state)
    {
        m_service.configure(true, m_dir.path(), QStringLiteral("/opt/engine"));
        // Relies on the order of the LoadState values: Idle and Verifying must stay below Starting
        // for this wait to mean that verification is over.
        if (!waitFor([&] { return m_service.loadState() >= State::Starting; }))
            return false;
        if (state == State::Ready && engine())
            emit engine()->ready(true);
        // Read straight after the emit without running the event loop, so the service has to
        // handle ready synchronously.
        return m_service.loadState() == state;
    }
    // Null before an engine was made and also once the newest one is deleted, because QPointer
    // clears itself.
    ScriptedSed* engine() const { return m_engines.isEmpty() ? nullptr : m_engines.last().data(); }

    QTemporaryDir m_dir;
    LiveAudioSedService m_service;
    QList<QPointer<ScriptedSed>> m_engines;
};

TEST_F(LiveSed, StartsTheEngineWithItsConfigurationAndKeepsItWhenUnchanged)
{
    LogCapture log;
    ASSERT_TRUE(reach(State::Ready));
    // Refers into the engine, so it must not be read after the configure with another folder,
    // which deletes that engine.
    const SedConfig& c = engine()->config;
    EXPECT_EQ(c.model, m_dir.filePath("tagger.onnx").toUtf8());
    EXPECT_EQ(c.labels, m_dir.filePath("labels.csv").toUtf8());
    EXPECT_EQ(c.engineDir, QByteArray("/opt/engine"));
    EXPECT_FALSE(c.ced);
    EXPECT_FLOAT_EQ(c.threshold, 0.3f);
    EXPECT_EQ(c.topK, 5);
    EXPECT_EQ(c.windowMs, 2000);
    EXPECT_EQ(c.hopMs, 1000);
    EXPECT_EQ(log.count("[AudioSed] model verified; starting engine, dir: " + m_dir.path() + " ced: false"), 1);
    EXPECT_EQ(log.count("[AudioSed] engine ready: true"), 1);
    // Same arguments as in reach: the service stays Ready at once and the list still holds one
    // engine, so nothing was verified or built again.
    m_service.configure(true, m_dir.path(), QStringLiteral("/opt/engine"));
    EXPECT_EQ(m_service.loadState(), State::Ready);
    EXPECT_EQ(m_engines.size(), 1);
    // Other folders start over.
    m_service.configure(true, m_dir.path(), QStringLiteral("/opt/other"));
    // No events run between configure and these checks. Both the new state and the deletion must
    // happen inside the call; a deferred delete would leave the pointer set.
    EXPECT_EQ(m_service.loadState(), State::Verifying);
    EXPECT_FALSE(m_engines.first()) << "the old engine is deleted at once";
}

TEST_F(LiveSed, DisabledIsIdleWithoutEngine)
{
    LogCapture log;
    ASSERT_TRUE(reach(State::Ready));
    // Created after the load, so the announcement of Ready is not counted and the single signal is
    // the one from disabling.
    QSignalSpy readySpy(&m_service, &LiveAudioSedService::readyChanged);
    m_service.configure(false, m_dir.path(), QStringLiteral("/opt/engine"));
    EXPECT_EQ(m_service.loadState(), State::Idle);
    EXPECT_FALSE(m_service.engine());
    EXPECT_FALSE(m_service.modelReady());
    EXPECT_EQ(readySpy.size(), 1);
    EXPECT_EQ(log.count("[AudioSed] service disabled or no model dir; SED off"), 1);
}

// One manifest and the flag expected from it: ced is the expected result, cedRole says whether the
// manifest lists that role.
struct CedCase {
    const char* name;
    const char* modelFile;
    bool cedRole;
    bool ced;
};

class LiveSedCed : public LiveSed, public ::testing::WithParamInterface<CedCase> {};

TEST_P(LiveSedCed, FlagFromRoleOrPath)
{
    writeModel(QString::fromLatin1(GetParam().modelFile), GetParam().cedRole);
    // Starting is enough here, since the configuration is recorded in start, before the engine
    // would answer.
    ASSERT_TRUE(reach(State::Starting));
    EXPECT_EQ(engine()->config.ced, GetParam().ced);
}

// The file name "audio-CED-tiny.onnx" sets the flag without the role, and the role sets it for the
// neutral name "tagger.onnx". The case names become part of the test names, so they must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(LiveSed, LiveSedCed,
                         ::testing::Values(CedCase{"Zipformer", "zipformer.onnx", false, false},
                                           CedCase{"CapitalsInPath", "audio-CED-tiny.onnx", false, true},
                                           CedCase{"CedRole", "tagger.onnx", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSed, MissingLabelsOrFailingEngineEndFailed)
{
    writeModel(QStringLiteral("tagger.onnx"), false, false);
    m_service.configure(true, m_dir.path(), QStringLiteral("/opt/engine"));
    ASSERT_TRUE(waitFor([&] { return m_service.loadState() == State::Failed; }));
    EXPECT_EQ(m_service.loadError(), QStringLiteral("manifest is missing a required role"));
    // The role check comes before the factory call, so a bad manifest never creates an engine.
    EXPECT_TRUE(m_engines.isEmpty());

    // The folder is now complete, yet its path is the same. The service compares the arguments of
    // configure, not the contents of the folder, and so does not try again.
    writeModel(QStringLiteral("tagger2.onnx"));
    m_service.configure(true, m_dir.path(), QStringLiteral("/opt/engine"));
    EXPECT_EQ(m_service.loadState(), State::Failed) << "left only by other folders or a disable";
    // Disabling drops the remembered failure, so the next configure reads the folder anew.
    m_service.configure(false, m_dir.path(), QStringLiteral("/opt/engine"));
    ASSERT_TRUE(reach(State::Starting));
    QSignalSpy readySpy(&m_service, &LiveAudioSedService::readyChanged);
    emit engine()->ready(false);
    EXPECT_EQ(readySpy.size(), 1);
    EXPECT_EQ(m_service.loadState(), State::Failed);
    EXPECT_EQ(m_service.loadError(), QStringLiteral("engine failed to load the model"));
}

struct EventCase {
    const char* label;
    float prob;
    bool reported;
};

TEST_F(LiveSed, ReportsEnabledCategoriesAtTheirMinimum)
{
    ASSERT_TRUE(reach(State::Ready));
    m_service.setEnabledCategories({"alarm", "blast", "scream", "glassBreak"});
    m_service.setActiveChannel(QStringLiteral("cam1"));
    // Pairs on either side of a limit show that the minimum is inclusive: "Siren" is dropped at
    // 0.69 and reported at 0.7, "Explosion" at 0.49 and 0.5, "Glass" at 0.29 and 0.3.
    const EventCase cases[] = {
        {"Siren", 0.69f, false},       {"Siren", 0.7f, true},   {"Explosion", 0.49f, false},
        {"Explosion", 0.5f, true},     {"Screaming", 0.4f, true}, {"Glass", 0.3f, true},
        {"Glass", 0.29f, false},       {"Slam", 0.9f, false} /* impact not chosen */,
        {"Speech", 0.99f, false} /* no category */,
    };
    for (const EventCase& c : cases) {
        // A fresh spy for each case, so its count covers one emitted list.
        QSignalSpy spy(&m_service, &LiveAudioSedService::soundEventDetected);
        emit engine()->eventsDetected({SoundEvent{QString::fromLatin1(c.label), 0, c.prob}});
        // Has to be an ASSERT, because the lines below index into the spy.
        ASSERT_EQ(spy.size(), c.reported ? 1 : 0) << c.label << " " << c.prob;
        if (c.reported) {
            EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("cam1"));
            EXPECT_EQ(spy.at(0).at(1).toString(), SoundEventCategories::categorize(c.label).first);
            EXPECT_EQ(spy.at(0).at(2).toString(), SoundEventCategories::categorize(c.label).second);
            EXPECT_FLOAT_EQ(float(spy.at(0).at(3).toDouble()), c.prob);
        }
    }
    // Several in one list, in order.
    QSignalSpy spy(&m_service, &LiveAudioSedService::soundEventDetected);
    // "Glass" at 0.8 and "Siren" at 0.9 pass their minimums while "Speech" has no category, so
    // three events give two signals.
    emit engine()->eventsDetected({SoundEvent{"Glass", 0, 0.8f}, SoundEvent{"Speech", 1, 0.9f}, SoundEvent{"Siren", 2, 0.9f}});
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("glassBreak"));
    EXPECT_EQ(spy.at(1).at(1).toString(), QStringLiteral("alarm"));
}

TEST_F(LiveSed, ChannelSwitchResetsOnceAndEventsCarryTheChannelOfTheirArrival)
{
    ASSERT_TRUE(reach(State::Ready));
    LogCapture log;
    m_service.setActiveChannel(QStringLiteral("cam1"));
    // The repeated id must neither reset the engine nor log again.
    m_service.setActiveChannel(QStringLiteral("cam1"));
    EXPECT_EQ(engine()->resets, 1);
    EXPECT_EQ(log.count("[AudioSed] active channel -> cam1"), 1);
    m_service.setActiveChannel(QString());
    EXPECT_EQ(log.count("[AudioSed] active channel -> (none)"), 1);
    EXPECT_EQ(engine()->resets, 2);
    QSignalSpy spy(&m_service, &LiveAudioSedService::soundEventDetected);
    // Having no active channel does not silence the service: the event is still reported, with an
    // empty channel.
    emit engine()->eventsDetected({SoundEvent{"Glass", 0, 0.9f}});
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toString().isEmpty());
}

// The real recognizer: a tagger whose loud class is labelled "Glass" reports
// a glass break for loud audio of the active channel.
TEST(LiveSedRealEngine, LoudAudioIsAGlassBreak)
{
    const QString bundle = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);
    if (!QFile::exists(bundle + "/libsherpa-onnx-c-api.so"))
        GTEST_SKIP() << "engine bundle absent (scripts/setup-deps.sh unpacks it)";
    QTemporaryDir dir;
    const QByteArray command = "/usr/bin/python3 '" ORV_CED_TAGGER_SCRIPT "' '" + QFile::encodeName(dir.filePath("ced.onnx"))
        + "' '" + QFile::encodeName(dir.filePath("labels.csv")) + "'";
    // Any failure of the script skips the test, as the model cannot be built without it.
    if (std::system(command.constData()) != 0)
        GTEST_SKIP() << "needs python3-onnx";
    QFile labels(dir.filePath("labels.csv"));
    ASSERT_TRUE(labels.open(QIODevice::ReadWrite));
    const QByteArray renamed = labels.readAll().replace("\"Loud\"", "\"Glass\"");
    // Reading left the position at the end; shrinking the file to nothing also moves it back to
    // the start, so the write replaces the old labels.
    labels.resize(0);
    labels.write(renamed);
    labels.close();
    // Written after the rename and the close, so that the manifest describes the labels as they
    // are finally stored.
    writeManifest(dir.path(), {{"model", "ced.onnx"}, {"labels", "labels.csv"}});
    LiveAudioSedService service;
    service.setEnabledCategories({"glassBreak"});
    service.setActiveChannel(QStringLiteral("cam1"));
    QSignalSpy events(&service, &LiveAudioSedService::soundEventDetected);
    service.configure(true, dir.path(), bundle);
    ASSERT_TRUE(waitFor([&] { return service.loadState() == State::Ready; }, 60000))
        << int(service.loadState()) << service.loadError().toStdString();
    ISedEngine* engine = service.engine();
    ASSERT_TRUE(engine);
    for (int i = 0; i < 30; ++i)
        engine->feedPcm(enginetest::tone(0.1, 0.8), 16000);
    // The engine answers asynchronously and may report more than once, so the test waits for at
    // least one event and reads the first.
    ASSERT_TRUE(waitFor([&] { return !events.isEmpty(); }, 30000));
    EXPECT_EQ(events.at(0).at(0).toString(), QStringLiteral("cam1"));
    EXPECT_EQ(events.at(0).at(1).toString(), QStringLiteral("glassBreak"));
    // Watches the engine without owning it. It must be null right after configure(false), with no
    // event loop run in between.
    QPointer<ISedEngine> guard = engine;
    service.configure(false, dir.path(), bundle);
    EXPECT_FALSE(guard);
}

} // namespace

// Own main, because the services need a QCoreApplication to deliver queued signals, and it has to
// outlive every test.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
