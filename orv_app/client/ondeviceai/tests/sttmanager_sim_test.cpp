// The speech model manager against the simulator's model server: the engine
// bundle, a catalogue speech model and the sound-event model installed side by
// side, the models checked by the model store and run on the installed engine
// (a transcript, a sound event), a tampered copy refused by the loader; the
// server's faults: an engine tampered consistently with its manifest (only
// the build's pins catch it), upper-case digests, an unsafe path, a missing
// manifest, no sizes.
#include "ondeviceai/modelstore.h"
#include "ondeviceai/qsoundeventrecognizer.h"
#include "ondeviceai/qspeechrecognizer.h"
#include "ondeviceai/zoltsttmanager.h"
#include "SimulatorFixture.h"
#include "enginetestsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using enginetest::feed;
using orvtest::waitFor;

namespace {

// The same folder main() gives the simulator to serve as its engine, so without it there is
// nothing to install and the tests skip.
const QString kBundle = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);
// The engine goes by this key wherever models go by theirs: in settle(), in modelState() and as
// the prefix of the collected errors.
const QString kEngineKey = QStringLiteral("__engine__");
const QString kEnglish = QStringLiteral("streaming-zipformer-en-2023-06-26");
const QString kSed = QStringLiteral("audio-tagging-zipformer-small-2024-04-15");

// Stays null when the simulator fails to start; SetUp turns that into a failure before anything
// dereferences it.
std::unique_ptr<orvsim::Simulator> g_sim;
QString g_baseUrl;

// A manager on its own temporary root, with its errors collected. `root` is declared before
// `manager`, so the folder is removed only after the manager is gone. The connection captures
// `this`, so the object must stay where it was built.
struct Manager {
    QTemporaryDir root;
    std::unique_ptr<ZoltSttManager> manager;
    QStringList errors;
    Manager()
    {
        ZoltSttManager::Options options;
        options.baseUrl = g_baseUrl;
        options.root = root.path();
        manager = std::make_unique<ZoltSttManager>(options, nullptr);
        QObject::connect(manager.get(), &ZoltSttManager::artifactError, manager.get(),
                         [this](const QString& key, const QString& message) { errors << key + ": " + message; });
    }
    // `m->` reaches the manager itself, while `m.` reaches the wrapper's settle() and errors.
    ZoltSttManager* operator->() { return manager.get(); }
    // Catalogue models are made on their first request: minutes at most.
    bool settle(const QStringList& keys)
    {
        // Settled means no longer Downloading, so an artifact in Error ends the wait as well as
        // one that is Ready; callers must check the state afterwards. The 180 s cover all the keys
        // together.
        return waitFor([&] {
            for (const QString& k : keys) {
                if (manager->modelState(k) == ZoltSttManager::Downloading)
                    return false;
            }
            return true;
        }, 180000);
    }
};

void fault(const std::string& json)
{
    g_sim->control("POST", "/model-server/faults", json);
}

void clearFaults()
{
    g_sim->control("DELETE", "/model-server/faults");
}

// Starts an engine and waits for its ready report.
template <class Engine, class Config> bool startReady(Engine& engine, const Config& config)
{
    // The spy is attached before start() so that an early report is not missed. A timeout and a
    // ready(false) both give false.
    QSignalSpy ready(&engine, &Engine::ready);
    engine.start(config);
    return waitFor([&] { return ready.size() == 1; }, 60000) && ready.at(0).at(0).toBool();
}

// Runs one verify job to its end. If no result comes within 60 s, it returns one that is not ok,
// with "no result" as its error, so callers need only check `ok`.
ModelVerifyResult verify(const QString& dir, const ModelManifest& manifest)
{
    ModelVerifyJob job;
    QSignalSpy done(&job, &ModelVerifyJob::finished);
    job.start(dir, manifest);
    if (!waitFor([&] { return done.size() == 1; }, 60000))
        return {false, {}, QStringLiteral("no result")};
    return done.at(0).at(0).value<ModelVerifyResult>();
}

class SttManagerSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before the simulator, so a machine without the bundle skips instead of failing.
        if (!QFile::exists(kBundle + "/libsherpa-onnx-c-api.so"))
            GTEST_SKIP() << "engine bundle absent (scripts/setup-deps.sh)";
        ASSERT_TRUE(g_sim) << "the simulator did not start";
        clearFaults();
    }
};

TEST_F(SttManagerSim, TheInstalledEngineTranscribesAndTagsWithTheInstalledModels)
{
    Manager m;
    // All three are requested before the first wait, so their downloads may overlap in one root.
    m->downloadEngine();
    m->downloadModel(kEnglish);
    m->downloadSedModel();
    ASSERT_TRUE(m.settle({kEngineKey, kEnglish, kSed}));
    ASSERT_EQ(m->engineState(), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));
    ASSERT_EQ(m->modelState(kEnglish), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));
    ASSERT_EQ(m->sedModelState(), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));

    // The installed manifests, read and verified as the live services do.
    const QString speechDir = m->modelDir(kEnglish);
    const ModelManifest speech = ModelStore::loadManifestFromDir(speechDir);
    ASSERT_FALSE(speech.files.isEmpty());
    const ModelVerifyResult speechOk = verify(speechDir, speech);
    EXPECT_TRUE(speechOk.ok) << qPrintable(speechOk.error);
    const QString sedDir = m->sedModelDir();
    const ModelManifest sed = ModelStore::loadManifestFromDir(sedDir);
    ASSERT_FALSE(sed.files.isEmpty());
    const ModelVerifyResult sedOk = verify(sedDir, sed);
    EXPECT_TRUE(sedOk.ok) << qPrintable(sedOk.error);

    // A role absent from the manifest gives an empty path, not the bare folder, which would look
    // like a path that is set.
    const auto path = [](const QString& dir, const ModelManifest& manifest, const char* role) {
        const QString p = manifest.pathOf(QLatin1String(role));
        return p.isEmpty() ? QByteArray() : QFile::encodeName(dir + "/" + p);
    };
    SttConfig stt;
    stt.encoder = path(speechDir, speech, "encoder");
    stt.decoder = path(speechDir, speech, "decoder");
    stt.joiner = path(speechDir, speech, "joiner");
    stt.tokens = path(speechDir, speech, "tokens");
    // The downloaded engine, not kBundle: this is what shows that the installed copy runs.
    stt.engineDir = QFile::encodeName(m->engineDir());
    stt.rule2MinTrailingSilence = 0.8f;
    {
        QSpeechRecognizer engine;
        QSignalSpy finals(&engine, &ISttEngine::finalTranscript);
        ASSERT_TRUE(startReady(engine, stt));
        feed(engine, 0.5, 0.5);
        // 1.2 s of silence passes the 0.8 s rule set above, so the final comes without a call to
        // finalize().
        feed(engine, 1.2, 0.0);
        ASSERT_TRUE(waitFor([&] { return finals.size() == 1; }, 60000));
        EXPECT_TRUE(finals.at(0).at(0).toString().startsWith("help")) << finals.at(0).at(0).toString().toStdString();
    }

    SedConfig tagging;
    tagging.model = path(sedDir, sed, "model");
    tagging.labels = path(sedDir, sed, "labels");
    tagging.engineDir = QFile::encodeName(m->engineDir());
    // Either sign is enough: "ced" in the model's file name, or a "ced" role in the manifest.
    tagging.ced = isCedModelPath(sed.pathOf("model")) || !sed.pathOf("ced").isEmpty();
    tagging.threshold = 0.3f;
    {
        QSoundEventRecognizer engine;
        QSignalSpy events(&engine, &ISedEngine::eventsDetected);
        ASSERT_TRUE(startReady(engine, tagging));
        // Exactly one window at the default 2 s length, enough for a first tagging.
        feed(engine, 2.0, 0.5);
        ASSERT_TRUE(waitFor([&] { return events.size() >= 1; }, 60000));
        EXPECT_FALSE(events.at(0).at(0).value<SoundEventList>().isEmpty());
    }

    // A same-size tampered copy: still Ready at start-up (sizes only), and
    // refused by the loader's pinned hashes before it is opened. A new file:
    // the library loaded above stays mapped from the old one.
    const QString library = m->engineDir() + "/libsherpa-onnx-c-api.so";
    QByteArray tampered;
    {
        QFile f(library);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        tampered = f.readAll();
    }
    // XOR with a non-zero mask is certain to change the byte (0x00 becomes 0x5a) while the file
    // keeps its length.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x5a);
    ASSERT_TRUE(QFile::remove(library));
    {
        QFile f(library);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(tampered), tampered.size());
    }
    ZoltSttManager::Options options;
    // No baseUrl is set: this manager learns its state from the disk alone, through
    // refreshFromDisk().
    options.root = m.root.path();
    ZoltSttManager restarted(options, nullptr);
    restarted.refreshFromDisk();
    ASSERT_EQ(restarted.engineState(), ZoltSttManager::Ready);
    // Captured only from here on, so the warning counted below comes from the loader and not from
    // the refresh.
    orvtest::LogCapture log(QtWarningMsg);
    sherpaengine::SherpaEngineLoader loader(restarted.engineDir());
    EXPECT_FALSE(loader.loaded());
    EXPECT_GE(log.count("libsherpa-onnx-c-api.so"), 1) << qPrintable(log.lines().join('\n'));
}

struct FaultCase {
    const char* name;
    QString key;
    std::string fault; // the control body
    // Empty means the download must succeed; a trailing "*" means that only the text before it
    // must match.
    QString error; // "*": any message
    // Whether the artifact's folder exists after the failure. Not looked at for a case that must
    // succeed.
    bool folderMade;
};

TEST_F(SttManagerSim, ServerFaultsTable)
{
    // Fragments of the JSON control body; each case adds its kind and closes the brace.
    const std::string engine = "\"folder\": \"engine/linux-x64/2.0.3\"";
    const std::string sedFolder = "\"folder\": \"models/audio-tagging-zipformer-small/2024-04-15\"";
    const FaultCase cases[] = {
        {"an engine tampered consistently with its manifest", kEngineKey,
         "{" + engine + ", \"kind\": \"tamper\", \"file\": \"libsherpa-onnx-c-api.so\"}",
         "checksum mismatch on libsherpa-onnx-c-api.so", false},
        {"upper-case digests", kSed, "{" + sedFolder + ", \"kind\": \"upper_sha256\"}", "checksum mismatch on *", true},
        {"an unsafe path", kSed, "{" + sedFolder + ", \"kind\": \"unsafe_path\", \"path\": \"sub/evil.bin\"}",
         "unsafe file path in manifest: sub/evil.bin", false},
        {"no manifest", kSed, "{" + sedFolder + ", \"kind\": \"status\", \"target\": \"manifest\"}", "*", false},
        {"a wrong digest", kSed, "{" + sedFolder + ", \"kind\": \"wrong_hash\"}", "checksum mismatch on *", true},
        {"no sizes", kSed, "{" + sedFolder + ", \"kind\": \"no_sizes\"}", {}, true},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearFaults();
        fault(c.fault);
        // A fresh root for each case, so folders and errors left by an earlier one cannot affect
        // the checks.
        Manager m;
        if (c.key == kEngineKey)
            m->downloadEngine();
        else
            m->downloadModel(c.key);
        ASSERT_TRUE(m.settle({c.key}));
        if (c.error.isEmpty()) {
            EXPECT_EQ(m->modelState(c.key), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));
            EXPECT_EQ(m->modelDownloadProgress(c.key), 100);
            continue;
        }
        EXPECT_EQ(m->modelState(c.key), ZoltSttManager::Error);
        QStringList mine;
        // Keeps this artifact's messages and cuts the "key: " prefix. For "__engine__", 10
        // characters, mid(12) starts at the message itself.
        for (const QString& e : m.errors)
            if (e.startsWith(c.key + ": "))
                mine << e.mid(c.key.size() + 2);
        ASSERT_EQ(mine.size(), 1) << qPrintable(m.errors.join('\n'));
        // "checksum mismatch on *" leaves the file name open. A lone "*" is chopped to an empty
        // prefix, which any message starts with.
        if (c.error.endsWith('*')) {
            EXPECT_TRUE(mine.first().startsWith(c.error.chopped(1))) << qPrintable(mine.first());
        } else {
            EXPECT_EQ(mine.first(), c.error);
        }
        EXPECT_EQ(QFileInfo::exists(m->artifactDir(c.key)), c.folderMade);
    }
    // An ASSERT that fails above returns before this line; SetUp clears the faults again for the
    // next test.
    clearFaults();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A failed start does not end the program here: the tests still run, and SetUp reports it.
    g_sim = orvsim::Simulator::start("demo", {"--model-server", "--model-server-engine", ORV_SHERPA_BUNDLE_DIR});
    if (g_sim) {
        const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
        const QJsonObject server = ready.value("model_server").toObject();
        g_baseUrl = server.value("base").toString(); // the whole address
        // The simulator's CA joins the default TLS configuration before any Manager exists, so
        // that the downloads can verify its certificate.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(g_sim->caFile())));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    const int rc = RUN_ALL_TESTS();
    // Ended here, while the QCoreApplication still exists, rather than at static destruction after
    // main.
    g_sim.reset();
    return rc;
}
