// The speech model manager against a loopback HTTPS file server
// (model_file_server.py, with the simulator's test authority): catalogue and
// unknown keys, the manifest forms and their faults (unsafe paths, no
// entries, upper-case or wrong hashes, missing sizes, 404, a cut body, a
// stall), progress, cancel and delete, start-up refresh, the engine's pinned
// hashes, and the installed engine loading (the real bundle, setup-deps.sh).
#include "ondeviceai/zoltsttmanager.h"
#include "clienttestsupport.h"
#include "modelfileserver_testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using orvtest::LogCapture;
using orvtest::waitFor;
using namespace modelfiletest;

namespace {

// Filled in by the build definition ORV_SHERPA_BUNDLE_DIR. The two engine tests skip themselves
// when the sherpa library is not found in this folder.
const QString kBundle = QStringLiteral(ORV_SHERPA_BUNDLE_DIR);
// The engine goes through the same per-key calls as the models (modelState, artifactDir, the
// errors), but its local folder is root/engine instead of root/models/<key>.
const QString kEngineKey = QStringLiteral("__engine__");
const QString kEnglish = QStringLiteral("streaming-zipformer-en-2023-06-26");
const QString kSed = QStringLiteral("audio-tagging-zipformer-small-2024-04-15");

// The sizes matter to several tests: 5000 + 300000 + 13 bytes is the 305013 behind the "artifact
// ready" line, and the names sort so that decoder.onnx is fetched first and tokens.txt last.
// Change a name, size or content here and the expected messages, percentages and refresh cases
// have to follow.
QList<Published> smallModel()
{
    return {{"decoder.onnx", QByteArray(5000, 'd')},
            {"encoder.onnx", QByteArray(300000, 'e')},
            {"tokens.txt", "<blk> 0\nhi 1\n"}};
}

// One manager on a fresh local root.
struct Manager {
    // Declared before the manager, so the manager is destroyed first and the temporary folder is
    // still there while it goes down.
    QTemporaryDir root;
    std::unique_ptr<ZoltSttManager> manager;
    QStringList errors; // "key: message"
    QStringList log; // networkLogEvent lines

    // The default argument is evaluated at each call and dereferences g_server, so a plain Manager
    // needs main to have set the server. Passing QString() avoids that and gives a manager without
    // a model server.
    explicit Manager(QString baseUrl = g_server->baseUrl()) { make(std::move(baseUrl)); }
    void make(QString baseUrl)
    {
        ZoltSttManager::Options options;
        options.baseUrl = std::move(baseUrl);
        options.root = root.path();
        manager = std::make_unique<ZoltSttManager>(options, nullptr);
        // The manager is also the context object, so both connections end with it. The lambdas
        // hold this, so a Manager has to stay where it was constructed; its unique_ptr and
        // QTemporaryDir members already rule out copying.
        QObject::connect(manager.get(), &ZoltSttManager::artifactError, manager.get(),
                         [this](const QString& key, const QString& message) { errors << key + ": " + message; });
        QObject::connect(manager.get(), &ZoltSttManager::networkLogEvent, manager.get(),
                         [this](const QString& line) { log << line; });
    }
    ZoltSttManager* operator->() { return manager.get(); }
    // Waits until the key leaves Downloading.
    ZoltSttManager::ArtifactState settle(const QString& key, int ms = 60000)
    {
        // This works right after a download call because the state is already Downloading when
        // that call returns. On a timeout the result is still Downloading, which then fails the
        // caller's comparison with the state it expects.
        waitFor([&] { return manager->modelState(key) != ZoltSttManager::Downloading; }, ms);
        return manager->modelState(key);
    }
    QString local(const QString& key, const QString& name) const
    {
        return manager->artifactDir(key) + "/" + name;
    }
};

// One row of DownloadTable: what the server offers under a key, and how the download of that key
// has to end.
struct DownloadCase {
    const char* name;
    QString key;
    // Receives the remote folder of the key, not the key itself, since the two differ for
    // catalogue models.
    std::function<void(const QString& folder)> prepare;
    ZoltSttManager::ArtifactState state;
    QString error; // the artifactError message; "*" any non-empty one
    // Separates a refusal made on the manifest alone (false) from a failure that comes while the
    // files are being fetched (true).
    bool folderMade; // whether anything was written locally
};

// Runs each row on a manager with its own empty root, while all rows share one server. The keys
// are distinct so that no row sees the files or the fault markers another row published.
TEST(SttManagerTest, DownloadTable)
{
    ASSERT_TRUE(g_server && g_server->up());
    // Only the letter case of the digest changes, so the hash still names the right content. The
    // row that uses it pins that the comparison is exact and expects lower-case hex.
    const auto upper = [](const QString&, QJsonObject& e) { e["sha256"] = e["sha256"].toString().toUpper(); };
    const std::vector<DownloadCase> cases = {
        {"a catalogue model, role-keyed", kEnglish, [](const QString& f) { publish(f, smallModel()); },
         ZoltSttManager::Ready, {}, true},
        {"an unknown key is its own folder", "my-model", [](const QString& f) { publish(f, smallModel()); },
         ZoltSttManager::Ready, {}, true},
        {"the array form", "array-model", [](const QString& f) { publish(f, smallModel(), Form::Array); },
         ZoltSttManager::Ready, {}, true},
        {"an unsafe path is refused before any write", "unsafe-model",
         [](const QString& f) {
             // Only the last file gets the bad path, yet the row expects no local folder. So every
             // path has to be checked before the first file is fetched, not each one as its turn
             // comes.
             publish(f, smallModel(), Form::Object, [](const QString& name, QJsonObject& e) {
                 if (name == "tokens.txt")
                     e["path"] = "sub/tokens.txt";
             });
         },
         ZoltSttManager::Error, "unsafe file path in manifest: sub/tokens.txt", false},
        {"a dot-dot path", "dotdot-model",
         [](const QString& f) {
             // Here each entry is unsafe, and the error names the first one, decoder.onnx.
             publish(f, smallModel(), Form::Array,
                     [](const QString&, QJsonObject& e) { e["path"] = "../" + e["path"].toString(); });
         },
         ZoltSttManager::Error, "unsafe file path in manifest: ../decoder.onnx", false},
        {"files: []", "empty-array",
         [](const QString& f) { ASSERT_TRUE(writeFile(g_server->served(f + "/manifest.json"), "{\"files\": []}")); },
         ZoltSttManager::Error, "empty manifest", false},
        {"no files member", "no-files",
         [](const QString& f) { ASSERT_TRUE(writeFile(g_server->served(f + "/manifest.json"), "{\"modelId\": \"x\"}")); },
         ZoltSttManager::Error, "empty manifest", false},
        {"not JSON", "not-json",
         [](const QString& f) { ASSERT_TRUE(writeFile(g_server->served(f + "/manifest.json"), "<html>")); },
         ZoltSttManager::Error, "empty manifest", false},
        {"upper-case sha256 fails at the first file", "upper-model",
         [&](const QString& f) { publish(f, smallModel(), Form::Object, upper); }, ZoltSttManager::Error,
         "checksum mismatch on decoder.onnx", true},
        {"a wrong hash", "wrong-model",
         [](const QString& f) {
             // The manifest is written first and keeps the hash of the original bytes. The
             // replacement has the same 300000 bytes, so the size agrees and only the hash can
             // give it away.
             publish(f, smallModel());
             ASSERT_TRUE(writeFile(g_server->served(f + "/encoder.onnx"), QByteArray(300000, 'E')));
         },
         ZoltSttManager::Error, "checksum mismatch on encoder.onnx", true},
        {"no manifest (404)", "absent-model", [](const QString&) {}, ZoltSttManager::Error, "*", false},
        {"a listed file missing (404)", "missing-file",
         [](const QString& f) {
             // The manifest still lists the encoder after its file is removed, so the failure
             // comes in the middle of the chain, with the local folder already made.
             publish(f, smallModel());
             QFile::remove(g_server->served(f + "/encoder.onnx"));
         },
         ZoltSttManager::Error, "*", true},
        {"a cut body", "cut-model",
         [](const QString& f) {
             publish(f, smallModel());
             // An empty marker file next to the served encoder selects the fault for that one
             // file; the manifest stays correct.
             ASSERT_TRUE(writeFile(g_server->served(f + "/encoder.onnx.cut"), ""));
         },
         ZoltSttManager::Error, "*", true},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        // For a catalogue key this is a nested path, for an unknown key the key itself. The same
        // value is used below to find the served manifest again.
        const QString folder = ZoltSttManager::remoteFolder(c.key);
        c.prepare(folder);
        m->downloadModel(c.key);
        // Checked without running the event loop in between: the state has to change inside the
        // download call, or settle would return at once.
        EXPECT_EQ(m->modelState(c.key), ZoltSttManager::Downloading);
        EXPECT_EQ(m->modelDir(c.key), QString()) << "no folder while downloading";
        ASSERT_EQ(m.settle(c.key), c.state) << qPrintable(m.errors.join('\n'));
        EXPECT_EQ(QFileInfo::exists(m->artifactDir(c.key)), c.folderMade);
        if (c.state == ZoltSttManager::Ready) {
            EXPECT_TRUE(m.errors.isEmpty()) << qPrintable(m.errors.join('\n'));
            EXPECT_EQ(m->modelDir(c.key), m->artifactDir(c.key));
            EXPECT_EQ(m->modelDownloadProgress(c.key), 100);
            EXPECT_TRUE(QFileInfo::exists(m.local(c.key, ".ready")));
            for (const Published& p : smallModel())
                EXPECT_EQ(readAll(m.local(c.key, p.name)), p.data) << qPrintable(p.name);
            // Byte for byte, not parsed and written again, so the local copy keeps its formatting
            // and its members.
            EXPECT_EQ(readAll(m.local(c.key, "manifest.json")), readAll(g_server->served(folder + "/manifest.json")))
                << "the manifest is kept as downloaded";
            EXPECT_TRUE(m.log.contains(QStringLiteral("[SttDownload] GET %1/%2/manifest.json")
                                           .arg(g_server->baseUrl(), folder)));
            // The byte count covers the model files and the manifest: 305000 for the two onnx
            // files, 13 for tokens.txt, plus the size of the stored manifest.
            EXPECT_EQ(m.log.last(), QStringLiteral("[SttDownload] artifact ready key=%1 bytes=%2")
                                        .arg(c.key)
                                        .arg(305000 + 13 + QFileInfo(m.local(c.key, "manifest.json")).size()));
        } else {
            // A failed chain reports exactly once, even when files are still left to fetch after
            // the failing one.
            ASSERT_EQ(m.errors.size(), 1);
            if (c.error == "*") {
                // The text of a network error is not pinned, only that there is one. The recorded
                // line starts with the key and ": ", so for "absent-model" it has to be longer
                // than 12 + 2 characters.
                EXPECT_GT(m.errors.first().size(), c.key.size() + 2) << qPrintable(m.errors.first());
            } else {
                EXPECT_EQ(m.errors.first(), c.key + ": " + c.error);
            }
            EXPECT_EQ(m->modelDir(c.key), QString());
            EXPECT_FALSE(QFileInfo::exists(m.local(c.key, ".ready")));
            // Nothing half-written is left under a listed name.
            for (const Published& p : smallModel()) {
                // An empty result stands for a file that was not stored. Anything else has to be
                // the complete published content, so a partial or rejected body fails here.
                const QByteArray local = readAll(m.local(c.key, p.name));
                EXPECT_TRUE(local.isEmpty() || local == p.data) << qPrintable(p.name);
            }
        }
    }
}

// Ids become folder names, so the guard has to stop separators, dot names and the empty id before
// any state, request or file is touched.
TEST(SttManagerTest, UnsafeIdsAreRejectedAndChangeNothing)
{
    Manager m;
    LogCapture log(QtWarningMsg);
    QSignalSpy states(m.manager.get(), &ZoltSttManager::modelStateChanged);
    for (const QString& id : {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral(".."),
                              QStringLiteral("."), QString()})
        m->downloadModel(id);
    // The folder is made by hand so that a delete which got past the guard would show up as its
    // disappearance.
    ASSERT_TRUE(QDir().mkpath(m->artifactDir(".hidden")));
    m->deleteModel(QStringLiteral(".hidden"));
    m->deleteModel(QStringLiteral("../models"));
    // Five refused downloads and two refused deletes, each with one warning.
    EXPECT_EQ(log.count("[SttDownload] rejected unsafe modelId (path-safety guard)"), 7);
    EXPECT_EQ(states.size(), 0);
    EXPECT_TRUE(m.log.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m->artifactDir(".hidden")));
}

TEST(SttManagerTest, ProgressStaysBelowHundredUntilReadyAndWithoutSizesJumps)
{
    ASSERT_TRUE(g_server && g_server->up());
    for (bool sizes : {true, false}) {
        SCOPED_TRACE(sizes ? "with sizes" : "without sizes");
        const QString key = sizes ? "sized-model" : "unsized-model";
        // 3 MiB and 2 MiB, so the first file is 60 % of the total, and both are big enough to
        // arrive in several steps.
        publish(key, {{"a.onnx", QByteArray(3 << 20, 'a')}, {"b.onnx", QByteArray(2 << 20, 'b')}}, Form::Object,
                [sizes](const QString&, QJsonObject& e) {
                    if (!sizes)
                        e.remove("size");
                });
        Manager m;
        QList<int> seen;
        // Records state and percent together at the moment of the signal: 1000 is added when the
        // key is already Ready. 1100 therefore means 100 % announced with Ready, while a plain 100
        // would mean the percent ran ahead of the state.
        QObject::connect(m.manager.get(), &ZoltSttManager::modelDownloadProgressChanged, m.manager.get(),
                         [&](const QString& id) {
                             if (id == key)
                                 seen << (m->modelState(key) == ZoltSttManager::Ready ? 1000 : 0)
                                         + m->modelDownloadProgress(key);
                         });
        m->downloadModel(key);
        ASSERT_EQ(m.settle(key), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));
        ASSERT_GE(seen.size(), 2);
        EXPECT_EQ(seen.first(), 0);
        EXPECT_EQ(seen.last(), 1100) << "100 comes with Ready";
        for (int i = 0; i + 1 < seen.size(); ++i) {
            // Holds for every value but the last, and also rules out an earlier announcement in
            // the Ready state, which would be 1000 or more.
            EXPECT_LE(seen[i], 99);
            if (i > 0) {
                EXPECT_GT(seen[i], seen[i - 1]) << "announced only when the percent changes";
            }
        }
        if (!sizes) {
            // With no sizes in the manifest the total is 0, as the log line below shows, so there
            // is no percent to work out between the start and the end.
            EXPECT_EQ(seen.size(), 2) << "0, then 100";
        } else {
            // Qt announces each file's end at least: 60 % after the first.
            EXPECT_TRUE(seen.contains(60)) << qPrintable(QStringList([&] { QStringList l; for (int v : seen) l << QString::number(v); return l; }()).join(' '));
        }
        EXPECT_TRUE(m.log.contains(QStringLiteral("[SttDownload] manifest ok key=%1 files=2 totalBytes=%2")
                                       .arg(key)
                                       .arg(sizes ? 5 << 20 : 0)));
    }
}

TEST(SttManagerTest, CancelDuringAStallThenANewDownloadIsUndisturbed)
{
    ASSERT_TRUE(g_server && g_server->up());
    const QString key = "stalled-model";
    publish(key, smallModel());
    const QString stall = g_server->served(key + "/encoder.onnx.stall");
    // With the stall on, decoder.onnx completes and the encoder stops part-way. The wait for 50
    // below relies on the sizes: 5000 + 150000 of the 305013 bytes is about 50.8 %.
    ASSERT_TRUE(writeFile(stall, ""));
    Manager m;
    m->cancelModelDownload(key);
    EXPECT_EQ(m->modelState(key), ZoltSttManager::NotDownloaded) << "cancel outside Downloading does nothing";
    m->downloadModel(key);
    // Both conditions are needed: the first says decoder.onnx is committed, the second that the
    // chain has moved on to the encoder, so the cancel hits a transfer that is under way.
    ASSERT_TRUE(waitFor([&] { return m.log.contains("[SttDownload] file ok key=stalled-model file=decoder.onnx bytes=5000")
                                  && m.log.last().contains("encoder.onnx"); }, 20000));
    // Half the stalled file arrived: past 50 %.
    ASSERT_TRUE(waitFor([&] { return m->modelDownloadProgress(key) >= 50; }, 20000));
    EXPECT_EQ(m->modelState(key), ZoltSttManager::Downloading);
    EXPECT_EQ(m->modelDir(key), QString());
    m->downloadModel(key);
    EXPECT_EQ(m->modelState(key), ZoltSttManager::Downloading) << "a second download call is harmless";

    // The spies are created only now so that they count the signals of the cancel alone, not those
    // of the download before it.
    QSignalSpy progress(m.manager.get(), &ZoltSttManager::modelDownloadProgressChanged);
    QSignalSpy states(m.manager.get(), &ZoltSttManager::modelStateChanged);
    m->cancelModelDownload(key);
    // Read straight after the call, so the state and the progress have to be reset inside the
    // cancel and not by a later reply.
    EXPECT_EQ(m->modelState(key), ZoltSttManager::NotDownloaded);
    EXPECT_EQ(m->modelDownloadProgress(key), 0);
    EXPECT_EQ(progress.size(), 1);
    EXPECT_EQ(states.size(), 1);
    EXPECT_TRUE(readAll(m.local(key, "decoder.onnx")).size() == 5000) << "committed files stay";
    EXPECT_FALSE(QFileInfo::exists(m.local(key, "encoder.onnx")));

    // The marker has to go before the second download, or that one would stall in the same place.
    ASSERT_TRUE(QFile::remove(stall));
    m->downloadModel(key);
    ASSERT_EQ(m.settle(key), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));
    orvtest::pump(50); // late replies of the cancelled chain, if any, would land here
    EXPECT_EQ(m->modelState(key), ZoltSttManager::Ready);
    // Covers the cancelled run too: a cancel is not reported as an error.
    EXPECT_TRUE(m.errors.isEmpty()) << qPrintable(m.errors.join('\n'));
}

// Installs a model once, damages the folder step by step, and after each step lets a new manager
// judge it from the disk alone, as after a restart.
TEST(SttManagerTest, RefreshFromDiskTrustsMarkerAndSizesOnly)
{
    ASSERT_TRUE(g_server && g_server->up());
    publish("installed-model", smallModel());
    Manager m;
    m->downloadModel("installed-model");
    ASSERT_EQ(m.settle("installed-model"), ZoltSttManager::Ready);
    const QString tokens = m.local("installed-model", "tokens.txt");

    struct Case {
        const char* name;
        std::function<void()> change;
        ZoltSttManager::ArtifactState state;
    } cases[] = {
        {"as installed", [] {}, ZoltSttManager::Ready},
        {"a same-size changed file (sizes only)", [&] { writeFile(tokens, "<blk> 0\nho 1\n"); },
         ZoltSttManager::Ready},
        {"a short file", [&] { writeFile(tokens, "<blk> 0\n"); }, ZoltSttManager::NotDownloaded},
        {"a missing file", [&] { QFile::remove(tokens); }, ZoltSttManager::NotDownloaded},
        {"no marker", [&] { QFile::remove(m.local("installed-model", ".ready")); }, ZoltSttManager::NotDownloaded},
    };
    // The cases change one shared folder in table order, and nothing is restored between them, so
    // the intact check has to come first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ZoltSttManager::Options options;
        // No base URL is set: the refresh needs only the root folder and no server.
        options.root = m.root.path();
        ZoltSttManager fresh(options, nullptr);
        QSignalSpy states(&fresh, &ZoltSttManager::modelStateChanged);
        fresh.refreshFromDisk();
        EXPECT_EQ(states.size(), 0) << "refresh emits nothing";
        EXPECT_EQ(fresh.modelState("installed-model"), c.state);
        EXPECT_EQ(fresh.modelDir("installed-model"),
                  c.state == ZoltSttManager::Ready ? m->artifactDir("installed-model") : QString());
        EXPECT_EQ(fresh.modelDownloadProgress("installed-model"), c.state == ZoltSttManager::Ready ? 100 : 0);
    }
}

TEST(SttManagerTest, DeleteSelectionAndRemoveAll)
{
    ASSERT_TRUE(g_server && g_server->up());
    Manager m;
    // Deleting what was never downloaded.
    QSignalSpy states(m.manager.get(), &ZoltSttManager::modelStateChanged);
    m->deleteModel("never-model");
    EXPECT_EQ(m->modelState("never-model"), ZoltSttManager::NotDownloaded);
    EXPECT_EQ(m.log, QStringList{"[SttDownload] deleted key=never-model"});
    // Deleting announces the state even when there was nothing to delete and the state was
    // NotDownloaded already.
    EXPECT_EQ(states.size(), 1);

    // The selected id: the same value emits nothing, another the three
    // signals in order.
    QStringList order;
    // The braced list needs all its pairs to have the same type, so this loop only takes signals
    // with the same signature.
    for (auto [signal, name] : {std::pair{&ZoltSttManager::selectedModelIdChanged, "id"},
                                std::pair{&ZoltSttManager::selectedModelStateChanged, "state"},
                                std::pair{&ZoltSttManager::selectedModelDownloadProgressChanged, "progress"}})
        QObject::connect(m.manager.get(), signal, m.manager.get(), [&order, name] { order << name; });
    m->setSelectedModelId(m->selectedModelId());
    EXPECT_TRUE(order.isEmpty());
    m->setSelectedModelId(kEnglish);
    EXPECT_EQ(order, (QStringList{"id", "state", "progress"}));

    // The selected and the sound-event model go through the same chains.
    publish(ZoltSttManager::remoteFolder(kEnglish), smallModel());
    publish(ZoltSttManager::remoteFolder(kSed), {{"model.onnx", "tagger"}, {"labels.csv", "0,a,Alarm\n"}});
    QSignalSpy sedStates(m.manager.get(), &ZoltSttManager::sedModelStateChanged);
    // Drops the names recorded by the selection change above, so that the count below covers only
    // the download.
    order.clear();
    m->downloadSelectedModel();
    m->downloadSedModel();
    ASSERT_EQ(m.settle(kEnglish), ZoltSttManager::Ready);
    ASSERT_EQ(m.settle(kSed), ZoltSttManager::Ready);
    EXPECT_EQ(m->selectedModelState(), ZoltSttManager::Ready);
    EXPECT_EQ(m->selectedModelDir(), m->artifactDir(kEnglish));
    EXPECT_EQ(m->sedModelDir(), m->artifactDir(kSed));
    // Two changes, to Downloading and to Ready. The selected model's own state signal is counted
    // the same way on the next line.
    EXPECT_EQ(sedStates.size(), 2);
    EXPECT_EQ(order.count("state"), 2);

    m->deleteSelectedModel();
    EXPECT_EQ(m->selectedModelState(), ZoltSttManager::NotDownloaded);
    EXPECT_FALSE(QFileInfo::exists(m->artifactDir(kEnglish)));
    // A folder the manager never downloaded. removeAll has to clear the models folder itself, not
    // just the keys it knows.
    ASSERT_TRUE(QDir().mkpath(m->artifactDir("left-over")));
    m->removeAll();
    EXPECT_EQ(m->sedModelState(), ZoltSttManager::NotDownloaded);
    EXPECT_TRUE(QDir(m.root.path() + "/models").isEmpty());
}

TEST(SttManagerTest, WithoutABaseUrlEveryDownloadFailsAtOnce)
{
    Manager m{QString()};
    m->downloadEngine();
    // Read without waiting: with no server configured the error is set inside the call, and the
    // empty log shows that no request was announced.
    EXPECT_EQ(m->engineState(), ZoltSttManager::Error);
    EXPECT_EQ(m.errors, QStringList{"__engine__: no model server configured"});
    EXPECT_TRUE(m.log.isEmpty());
}

// The engine bundle of the build: the real libraries with their real hashes.
void publishEngine(const std::function<void(const QString&, QJsonObject&)>& edit = {})
{
    publish(ZoltSttManager::remoteFolder(kEngineKey),
            {{"libonnxruntime.so", readAll(kBundle + "/libonnxruntime.so")},
             {"libsherpa-onnx-c-api.so", readAll(kBundle + "/libsherpa-onnx-c-api.so")}},
            Form::Array, edit, QJsonObject{});
}

// Runs two chains side by side in one manager, so their states, files and signals must not mix,
// then restarts on a changed engine folder.
TEST(SttManagerTest, EngineAndModelAtOnce)
{
    ASSERT_TRUE(g_server && g_server->up());
    if (!QFileInfo::exists(kBundle + "/libsherpa-onnx-c-api.so"))
        GTEST_SKIP() << "no engine bundle (scripts/setup-deps.sh)";
    publishEngine();
    publish(ZoltSttManager::remoteFolder(kSed), {{"model.onnx", "tagger"}, {"labels.csv", "0,a,Alarm\n"}});
    Manager m;
    QSignalSpy engineStates(m.manager.get(), &ZoltSttManager::engineStateChanged);
    m->downloadEngine();
    m->downloadSedModel();
    EXPECT_EQ(m->engineState(), ZoltSttManager::Downloading);
    EXPECT_EQ(m->sedModelState(), ZoltSttManager::Downloading);
    ASSERT_EQ(m.settle(kEngineKey), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));
    ASSERT_EQ(m.settle(kSed), ZoltSttManager::Ready) << qPrintable(m.errors.join('\n'));
    // Only the engine's own changes, to Downloading and to Ready; the tagger finishing alongside
    // adds none.
    EXPECT_EQ(engineStates.size(), 2);
    EXPECT_EQ(m->engineDir(), m.root.path() + "/engine");
    EXPECT_TRUE(m.log.contains(QStringLiteral("[SttDownload] GET %1/engine/linux-x64/2.0.3/manifest.json")
                                   .arg(g_server->baseUrl())));
    for (const char* name : {"libonnxruntime.so", "libsherpa-onnx-c-api.so"})
        EXPECT_EQ(readAll(m->engineDir() + "/" + name), readAll(kBundle + "/" + name)) << name;

    // A same-size tampered copy passes the start-up check (sizes only); the
    // loader's pinned hashes refuse it (sttmanager_sim_test, which runs the
    // installed engine).
    QByteArray tampered = readAll(m->engineDir() + "/libsherpa-onnx-c-api.so");
    // XOR with a non-zero value is sure to change the byte while the length stays the same.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x5a);
    ASSERT_TRUE(writeFile(m->engineDir() + "/libsherpa-onnx-c-api.so", tampered));
    ZoltSttManager::Options options;
    options.root = m.root.path();
    ZoltSttManager restarted(options, nullptr);
    restarted.refreshFromDisk();
    EXPECT_EQ(restarted.engineState(), ZoltSttManager::Ready);
}

// The server's manifest alone does not make an engine trusted: its hashes
// must be the build's, before anything is written.
TEST(SttManagerTest, AnEngineManifestOtherThanThePinsIsRefused)
{
    ASSERT_TRUE(g_server && g_server->up());
    if (!QFileInfo::exists(kBundle + "/libsherpa-onnx-c-api.so"))
        GTEST_SKIP() << "no engine bundle (scripts/setup-deps.sh)";
    struct Case {
        const char* name;
        std::function<void()> publishIt;
        QString file;
    } cases[] = {
        {"another runtime, consistently hashed",
         [] {
             publishEngine();
             // The file and its manifest entry are both replaced, with matching size and hash. The
             // manifest is consistent in itself, so only the pins in the build can refuse it.
             const QByteArray other = "not the pinned runtime";
             writeFile(g_server->served("engine/linux-x64/2.0.3/libonnxruntime.so"), other);
             QJsonObject manifest =
                 QJsonDocument::fromJson(readAll(g_server->served("engine/linux-x64/2.0.3/manifest.json"))).object();
             QJsonArray files = manifest["files"].toArray();
             files[0] = QJsonObject{{"path", "libonnxruntime.so"}, {"size", double(other.size())},
                                    {"sha256", QString(sha256Hex(other))}};
             // toArray gave a copy, so the changed array has to be put back before the manifest is
             // written.
             manifest["files"] = files;
             writeFile(g_server->served("engine/linux-x64/2.0.3/manifest.json"), QJsonDocument(manifest).toJson());
         },
         "libonnxruntime.so"},
        {"an extra library",
         [] {
             // Both pinned libraries are correct here and the extra one has a valid hash. It is
             // refused because no pin covers its name.
             publish("engine/linux-x64/2.0.3",
                     {{"libonnxruntime.so", readAll(kBundle + "/libonnxruntime.so")},
                      {"libsherpa-onnx-c-api.so", readAll(kBundle + "/libsherpa-onnx-c-api.so")},
                      {"libextra.so", "code"}},
                     Form::Array);
         },
         "libextra.so"},
        {"a pinned library left out",
         [] { publish("engine/linux-x64/2.0.3", {{"libonnxruntime.so", readAll(kBundle + "/libonnxruntime.so")}}); },
         "libsherpa-onnx-c-api.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases publish to the same server folder, so it is emptied first and no library of an
        // earlier case stays available.
        QDir(g_server->served("engine")).removeRecursively();
        c.publishIt();
        Manager m;
        m->downloadEngine();
        ASSERT_EQ(m.settle(kEngineKey), ZoltSttManager::Error);
        // A changed, an extra and a left-out library all give the same message; only the file name
        // differs.
        EXPECT_EQ(m.errors, QStringList{"__engine__: checksum mismatch on " + c.file});
        EXPECT_FALSE(QFileInfo::exists(m->artifactDir(kEngineKey))) << "refused before any write";
    }
    // At start-up an engine folder installed for other pins is not Ready.
    Manager m;
    // Replaces the incomplete manifest the last case left on the server, so that this download can
    // succeed.
    publishEngine();
    m->downloadEngine();
    ASSERT_EQ(m.settle(kEngineKey), ZoltSttManager::Ready);
    ZoltSttManager::Options options;
    options.root = m.root.path();
    // Only this pin differs from the defaults the folder was installed with. Marker and file sizes
    // still fit, so the NotDownloaded below comes from the pins.
    options.enginePins.engineSha256 = QByteArray(64, '0');
    ZoltSttManager other(options, nullptr);
    other.refreshFromDisk();
    EXPECT_EQ(other.engineState(), ZoltSttManager::NotDownloaded);
}

// Needs no server. It fixes the values other code depends on: catalogue order, the default
// selection (the first entry), property names and the folder layout.
TEST(SttManagerTest, CatalogueAndFixedMembers)
{
    Manager m{QString()};
    const QVariantList catalogue = m->modelCatalog();
    ASSERT_EQ(catalogue.size(), 4);
    EXPECT_EQ(catalogue[0].toMap()["modelId"], "streaming-zipformer-bilingual-zh-en-2023-02-20");
    EXPECT_EQ(catalogue[0].toMap()["displayName"], "Chinese + English");
    EXPECT_EQ(catalogue[0].toMap()["languages"].toStringList(), (QStringList{"zh", "en"}));
    EXPECT_EQ(catalogue[3].toMap()["approxSizeBytes"].toLongLong(), 771000000);
    EXPECT_EQ(m->selectedModelId(), "streaming-zipformer-bilingual-zh-en-2023-02-20");
    EXPECT_EQ(m->sedModelId(), kSed);
    EXPECT_EQ(m->sedModelApproxSizeBytes(), 27000000);
    // What the settings dialog reads as values.
    EXPECT_EQ(m->property("sedModelApproxSizeBytes").toLongLong(), 27000000);
    EXPECT_EQ(m->property("modelCatalog").toList(), catalogue);
    // The date at the end of a catalogue key becomes a folder of its own on the server, whereas
    // the local folder keeps the whole key as its name.
    EXPECT_EQ(ZoltSttManager::remoteFolder("streaming-zipformer-zh-xlarge-2025-06-30"),
              "models/streaming-zipformer-zh-xlarge/2025-06-30");
    EXPECT_EQ(ZoltSttManager::remoteFolder("other"), "other");
    EXPECT_EQ(m->artifactDir(kEngineKey), m.root.path() + "/engine");
    EXPECT_EQ(m->artifactDir(kSed), m.root.path() + "/models/" + kSed);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the server and the tests, since timers, network replies and queued signals need
    // an application object. Declared first, it is also destroyed last.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ModelServer server;
    g_server = &server;
    // When the server did not start there is nothing to trust. The tests that need it then fail on
    // their own g_server->up() check, and the others still run.
    if (server.up())
        trustServer(server);
    const int rc = RUN_ALL_TESTS();
    // The server is a local of main, so the global pointer is cleared before the object it points
    // to is gone.
    g_server = nullptr;
    return rc;
}
