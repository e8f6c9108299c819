// The model store: the installed manifest's role-keyed form and its warnings,
// the SHA-256 check of every listed file (one table of folders), and the
// verify job's generations and teardown on its private pool.
#include "ondeviceai/modelstore.h"
#include "clienttestsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using orvtest::LogCapture;
using orvtest::waitFor;

namespace {

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(f.write(data), data.size());
}

// A model folder with files "enc.onnx", "joiner.onnx" and "tokens.txt".
struct Folder {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    Folder()
    {
        writeFile(path("enc.onnx"), QByteArray(70000, 'e'));
        writeFile(path("joiner.onnx"), "joiner bytes");
        writeFile(path("tokens.txt"), "<blk> 0\nhi 1\n");
    }
    QString hashOf(const QString& name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(sha256Hex(f.readAll())) : QString();
    }
    QJsonObject entry(const QString& name, const QString& sha) const
    {
        return QJsonObject{{"path", name}, {"sha256", sha}, {"size", double(QFileInfo(path(name)).size())}};
    }
    // The role-keyed manifest of all three files.
    QJsonObject files() const
    {
        return QJsonObject{{"encoder", entry("enc.onnx", hashOf("enc.onnx"))},
                           {"joiner", entry("joiner.onnx", hashOf("joiner.onnx"))},
                           {"tokens", entry("tokens.txt", hashOf("tokens.txt"))}};
    }
    void writeManifest(const QByteArray& bytes) { writeFile(path("manifest.json"), bytes); }
    void writeManifest(const QJsonObject& files)
    {
        writeManifest(QJsonDocument(QJsonObject{{"modelId", "m-1"}, {"files", files}}).toJson());
    }
};

ModelVerifyResult verifyByJob(ModelVerifyJob& job, const QString& dir, const ModelManifest& manifest)
{
    QSignalSpy spy(&job, &ModelVerifyJob::finished);
    job.start(dir, manifest);
    if (!waitFor([&] { return spy.size() == 1; }, 20000))
        return {false, QString(), QStringLiteral("no result")};
    return spy.at(0).at(0).value<ModelVerifyResult>();
}

struct Case {
    const char* name;
    std::function<void(Folder&)> prepare;
    QStringList roles; // what loadManifestFromDir keeps, in order
    QString warning; // a warning line that must be logged; empty: none at all
    bool ok;
    QString error;
};

TEST(ModelStoreTest, ManifestsAndVerificationTable)
{
    const QString noFiles = "ModelStore::loadManifestFromDir: manifest.json has no role-keyed 'files' object";
    const QStringList all{"encoder", "joiner", "tokens"};
    const std::vector<Case> cases = {
        {"complete", [](Folder& f) { f.writeManifest(f.files()); }, all, {}, true, {}},
        {"no manifest", [](Folder&) {}, {}, "ModelStore::loadManifestFromDir: no manifest.json in the model dir",
         true, {}},
        {"array form",
         [](Folder& f) {
             f.writeManifest(QJsonDocument(QJsonObject{
                                               {"modelId", "m-1"},
                                               {"files", QJsonArray{f.entry("enc.onnx", f.hashOf("enc.onnx"))}}})
                                 .toJson());
         },
         {}, noFiles, true, {}},
        {"empty object", [](Folder& f) { f.writeManifest(QJsonObject{}); }, {}, noFiles, true, {}},
        {"not JSON", [](Folder& f) { f.writeManifest(QByteArray("{\"files\": {")); }, {}, noFiles, true, {}},
        {"a role without sha256",
         [](Folder& f) {
             QJsonObject files = f.files();
             files["joiner"] = QJsonObject{{"path", "joiner.onnx"}};
             f.writeManifest(files);
         },
         {"encoder", "tokens"}, "ModelStore::loadManifestFromDir: role 'joiner' lacks a path or sha256; ignoring it",
         true, {}},
        {"a role without path",
         [](Folder& f) {
             QJsonObject files = f.files();
             files["tokens"] = QJsonObject{{"sha256", f.hashOf("tokens.txt")}};
             f.writeManifest(files);
         },
         {"encoder", "joiner"}, "ModelStore::loadManifestFromDir: role 'tokens' lacks a path or sha256; ignoring it",
         true, {}},
        {"upper-case sha256",
         [](Folder& f) {
             QJsonObject files = f.files();
             files["encoder"] = f.entry("enc.onnx", f.hashOf("enc.onnx").toUpper());
             f.writeManifest(files);
         },
         all, {}, true, {}},
        {"a deleted file",
         [](Folder& f) {
             f.writeManifest(f.files());
             QFile::remove(f.path("joiner.onnx"));
         },
         all, {}, false, "missing file: joiner.onnx"},
        {"an unreadable file",
         [](Folder& f) {
             f.writeManifest(f.files());
             // A folder in the file's place exists but cannot be read as one
             // (permissions would not stop a test run as root).
             QFile::remove(f.path("tokens.txt"));
             QDir(f.dir.path()).mkdir("tokens.txt");
         },
         all, {}, false, "unreadable file: tokens.txt"},
        {"a changed byte",
         [](Folder& f) {
             f.writeManifest(f.files());
             QByteArray changed(70000, 'e');
             changed[69999] = 'f';
             writeFile(f.path("enc.onnx"), changed);
         },
         all, {}, false, "hash mismatch: enc.onnx"},
    };
    ModelVerifyJob job;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        c.prepare(folder);
        LogCapture log(QtWarningMsg);
        const ModelManifest manifest = ModelStore::loadManifestFromDir(folder.dir.path());
        QStringList roles;
        for (const ModelFileEntry& e : manifest.files)
            roles << e.role;
        EXPECT_EQ(roles, c.roles);
        if (c.warning.isEmpty()) {
            EXPECT_EQ(log.size(), 0) << qPrintable(log.lines().join('\n'));
        } else {
            EXPECT_EQ(log.count(c.warning), 1) << qPrintable(log.lines().join('\n'));
        }
        EXPECT_EQ(manifest.modelId, manifest.files.isEmpty() ? QString() : QStringLiteral("m-1"));
        const ModelVerifyResult result = verifyByJob(job, folder.dir.path(), manifest);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.file, c.ok ? QString() : c.error.section(": ", 1));
    }
}

TEST(ModelStoreTest, RolesLookUpExactlyAndPathsJoinTheFolder)
{
    Folder folder;
    QJsonObject files = folder.files();
    files["Encoder"] = folder.entry("joiner.onnx", folder.hashOf("joiner.onnx"));
    folder.writeManifest(files);
    const ModelManifest manifest = ModelStore::loadManifestFromDir(folder.dir.path());
    EXPECT_EQ(manifest.pathOf("encoder"), "enc.onnx");
    EXPECT_EQ(manifest.pathOf("Encoder"), "joiner.onnx");
    EXPECT_EQ(manifest.pathOf("ced"), QString());
    // A relative folder is taken from the working directory.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(folder.dir.path()).path()));
    const ModelVerifyResult result = verifyModelDir(QFileInfo(folder.dir.path()).fileName(), manifest);
    QDir::setCurrent(saved);
    EXPECT_TRUE(result.ok) << qPrintable(result.error);
}

TEST(ModelStoreTest, OnlyTheNewestGenerationIsAnnounced)
{
    Folder good;
    good.writeManifest(good.files());
    Folder bad;
    bad.writeManifest(bad.files());
    QFile::remove(bad.path("enc.onnx"));
    ModelVerifyJob job;
    QSignalSpy spy(&job, &ModelVerifyJob::finished);
    // One thread: the first result is posted before the second, so once the
    // second arrived the first has been seen (and dropped).
    job.start(bad.dir.path(), ModelStore::loadManifestFromDir(bad.dir.path()));
    job.start(good.dir.path(), ModelStore::loadManifestFromDir(good.dir.path()));
    EXPECT_EQ(job.generation(), 2);
    ASSERT_TRUE(waitFor([&] { return spy.size() >= 1; }, 20000));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.at(0).at(0).value<ModelVerifyResult>().ok);

    // invalidate drops the result of the verification under way; the next
    // start is announced again.
    job.start(bad.dir.path(), ModelStore::loadManifestFromDir(bad.dir.path()));
    job.invalidate();
    job.start(good.dir.path(), ModelStore::loadManifestFromDir(good.dir.path()));
    ASSERT_TRUE(waitFor([&] { return spy.size() >= 2; }, 20000));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(spy.size(), 2);
    EXPECT_TRUE(spy.at(1).at(0).value<ModelVerifyResult>().ok);
    EXPECT_EQ(job.generation(), 5);
}

// The listed file is a FIFO: the hash lasts until the writer closes it, so a
// destruction that did not wait would return before the writer is done.
TEST(ModelStoreTest, DestructionWaitsForTheHashUnderWay)
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("big.onnx"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    ModelManifest manifest{"m", {{"big.onnx", QString(64, '0'), "model"}}};
    auto* job = new ModelVerifyJob;
    bool announced = false;
    QObject::connect(job, &ModelVerifyJob::finished, [&announced] { announced = true; });
    job->start(dir.path(), manifest);

    std::atomic<bool> deleting{false};
    std::atomic<bool> writerClosed{false};
    std::thread writer([&] {
        const int fd = ::open(fifo.constData(), O_WRONLY);
        while (!deleting.load())
            std::this_thread::yield();
        const QByteArray block(1 << 16, 'x');
        for (int i = 0; i < 32 && fd >= 0; ++i)
            (void)!::write(fd, block.constData(), size_t(block.size()));
        writerClosed.store(true);
        if (fd >= 0)
            ::close(fd);
    });
    deleting.store(true);
    delete job;
    const bool closedBeforeReturn = writerClosed.load();
    writer.join();
    EXPECT_TRUE(closedBeforeReturn);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(announced);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
