// The translator's model manager against the simulator's language-model
// listing (two servers, simulator/scenarios/translator.json): the sources,
// the walk over the listings, downloads with their failures, progress,
// cancel, update, delete (also during an update), the installed-version
// check, error texts without session ids, and a pinned self-signed server.
// The served model is a table model that answers "Hello world", so a
// downloaded version also translates.

#include "appstate/certificatepinstore.h"
#include "ondeviceai/zolttranslator.h"
#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "modelfolder.h"
#include "tablemodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orvtest::waitFor;

namespace {

const char kFamily[] = "qwen3.5-0.8b-q4km";
const QString kCafe = QString::fromUtf8("caf\xC3\xA9");

// Every log line of the process, for the checks on their texts.
QMutex g_logLock;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&g_logLock);
        g_log << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

QStringList logLines() {
    QMutexLocker lock(&g_logLock);
    return g_log;
}

QJsonObject json(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

class TranslatorModels : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite() {
        scenario = "translator";
        extraArgs = {"--untrusted-https"};
        orvsim::SimulatorTest::SetUpTestSuite();
        s_files = new QTemporaryDir;
        tablemodel::write(s_files->filePath("model.gguf").toStdString(), tablemodel::helloWorld());
        QFile tokenizer(s_files->filePath("tokenizer.json"));
        tokenizer.open(QIODevice::WriteOnly);
        tokenizer.write(QByteArray(40000, 't'));
    }
    static void TearDownTestSuite() {
        delete s_files;
        s_files = nullptr;
        orvsim::SimulatorTest::TearDownTestSuite();
    }
    void SetUp() override {
        sim().control("DELETE", "/language-models");
        for (const char* server : {"nvr1", "nvr2"})
            m_sid[server] = QString::fromStdString(orvsim::adminSessionId(sim().httpPort(server)));
        QMutexLocker lock(&g_logLock);
        g_log.clear();
    }

    QString family() const { return m_home.filePath("family"); }
    QString folder(const char* version) const { return family() + '/' + version; }
    QStringList versionFolders() const { return QDir(family()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    static QString base(int port, const char* scheme = "http") {
        return QStringLiteral("%1://127.0.0.1:%2/zavuzora/apis/v2/deepsearch/language_models").arg(scheme).arg(port);
    }
    QString base(const char* server) const { return base(sim().httpPort(server)); }

    // What a server offers: its listing and the files of each version
    // (model.gguf, with tokenizer.json first where `twoFiles`), plus faults.
    void offer(const char* server, const QJsonArray& families, const QStringList& versions, bool twoFiles = false,
               const QJsonObject& faults = {}) {
        QJsonObject body = faults;
        body["server"] = server;
        body["families"] = families;
        QJsonObject served;
        for (const QString& v : versions) {
            QJsonArray files;
            if (twoFiles)
                files.append(QJsonObject{{"file", "tokenizer.json"}, {"path", s_files->filePath("tokenizer.json")}});
            files.append(QJsonObject{{"file", "model.gguf"}, {"path", s_files->filePath("model.gguf")}});
            served[v] = files;
        }
        body["versions"] = served;
        sim().control("POST", "/language-models", QJsonDocument(body).toJson().toStdString());
    }
    static QJsonArray latest(const char* version) { return {QJsonObject{{"name", kFamily}, {"latest", version}}}; }

    // The paths a server was asked for.
    QStringList received(const char* server) const {
        QStringList paths;
        const QJsonArray list = json(sim().control("GET", "/language-models"))["received"].toObject()[QLatin1String(server)].toArray();
        for (const QJsonValue& r : list)
            paths << r["path"].toString().section("language_models", 1);
        return paths;
    }

    // A version installed by hand, as a finished download leaves it.
    void install(const char* version) {
        QDir().mkpath(folder(version));
        QFile::copy(s_files->filePath("model.gguf"), folder(version) + "/model.gguf");
        ASSERT_TRUE(modelfolder::install(folder(version), {"model.gguf"}));
    }

    // nvr1 as the one source, asked for a newer version than the installed.
    void checkForUpdate(ZoltTranslator& tr) {
        tr.addModelSource(base("nvr1"), m_sid["nvr1"]);
        QSignalSpy checked(&tr, &ZoltTranslator::availableVersionChanged);
        tr.checkForUpdate();
        ASSERT_TRUE(waitFor([&] { return checked.size() == 1; }, 20000));
        ASSERT_TRUE(tr.updateAvailable());
    }

    static bool settled(const ZoltTranslator& tr) { return tr.modelState() != ZoltTranslator::Downloading; }

    static QTemporaryDir* s_files;
    QTemporaryDir m_home;
    QHash<QString, QString> m_sid;
};
QTemporaryDir* TranslatorModels::s_files = nullptr;

} // namespace

// Sources: trimmed, trailing slashes dropped, one per base URL (the first
// keeps its session); the walk takes the greatest safe version, from the
// first server offering it.
TEST_F(TranslatorModels, TheWalkFindsTheNewestSafeVersion) {
    {
        ZoltTranslator tr(family(), {});
        tr.addModelSource("  " + base("nvr1") + "//", m_sid["nvr1"], "a");
        tr.addModelSource(base("nvr1"), "other", "b");
        tr.addModelSource("   ", "x");
        EXPECT_EQ(tr.sourceCount(), 1);
        EXPECT_EQ(tr.sourceSid(0), m_sid["nvr1"]);
    }
    install("1.0");
    const auto family2 = [](const char* a, const char* b) {
        return QJsonArray{QJsonObject{{"name", kFamily}, {"latest", a}}, QJsonObject{{"name", "other"}, {"latest", "9"}},
                          QJsonObject{{"name", kFamily}, {"latest", b}}};
    };
    const struct Case {
        const char* name;
        QJsonArray first, second;
        const char* offered; // "" when nothing usable is offered
        const char* from;    // the server the download takes it from
        bool unsafe = false;
    } cases[] = {
        {"1.2 against 1.10", latest("1.2"), latest("1.10"), "1.10", "nvr2"},
        {"the same version", latest("1.3"), latest("1.3"), "1.3", "nvr1"},
        {"the family twice", family2("1.9", "1.4"), {}, "1.4", "nvr1"},
        {"an unsafe latest", latest("../1.5"), latest(".1.6"), "", nullptr, true},
        {"an older one only", latest("0.9"), {}, "0.9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().control("DELETE", "/language-models");
        const QString offered = QString::fromLatin1(c.offered);
        offer("nvr1", c.first, {offered});
        offer("nvr2", c.second, {offered});
        ZoltTranslator tr(family(), {});
        ASSERT_EQ(tr.modelState(), ZoltTranslator::Ready);
        tr.addModelSource(base("nvr1"), m_sid["nvr1"]);
        tr.addModelSource(base("nvr2"), m_sid["nvr2"]);
        QSignalSpy changed(&tr, &ZoltTranslator::availableVersionChanged);
        tr.checkForUpdate();
        ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }, 20000));
        EXPECT_EQ(tr.availableVersion(), offered);
        EXPECT_EQ(tr.updateAvailable(), c.from != nullptr);
        if (c.unsafe) {
            for (const char* server : {"nvr1", "nvr2"})
                EXPECT_TRUE(logLines().contains("[QTranslator] unsafe version string from " + base(server)));
        }
        if (!c.from) {
            const int asked = int(received("nvr1").size());
            tr.downloadModel(); // Ready without a newer version: nothing happens
            EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
            orvtest::pump(20);
            EXPECT_EQ(received("nvr1").size(), asked);
            continue;
        }
        tr.downloadModel();
        EXPECT_EQ(tr.modelState(), ZoltTranslator::Downloading);
        ASSERT_TRUE(waitFor([&] { return settled(tr); }, 30000));
        EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
        EXPECT_EQ(tr.modelVersion(), offered);
        EXPECT_TRUE(received(c.from).contains("/" + QString(kFamily) + "/" + offered + "/model.gguf"));
        EXPECT_EQ(versionFolders(), QStringList{offered}) << "only the new version remains";
        // Back to the installed 1.0 for the next case.
        QDir(folder(c.offered)).removeRecursively();
        install("1.0");
    }
}

// A download from nothing: progress stays below 100 until ".ready" is
// written, the version is installed with its manifest and translates; a new
// translator finds it.
TEST_F(TranslatorModels, DownloadsVerifiesAndTranslates) {
    offer("nvr1", latest("1.2"), {"1.2"}, true);
    ZoltTranslator tr(family(), {});
    EXPECT_TRUE(tr.available());
    ASSERT_EQ(tr.modelState(), ZoltTranslator::NotDownloaded);
    QList<std::pair<int, bool>> progress; // value and whether ".ready" existed then
    QObject::connect(&tr, &ZoltTranslator::downloadProgressChanged, [&] {
        progress.append({tr.downloadProgress(), QFile::exists(folder("1.2") + "/.ready")});
    });
    QStringList network;
    QObject::connect(&tr, &ZoltTranslator::networkLog, [&](const QString& server, const QString& line) {
        network << server + " " + line;
    });
    tr.addModelSource(base("nvr1"), m_sid["nvr1"], "srv-1");
    tr.downloadModel();
    ASSERT_TRUE(waitFor([&] { return settled(tr); }, 30000));
    ASSERT_EQ(tr.modelState(), ZoltTranslator::Ready);
    EXPECT_EQ(tr.modelVersion(), "1.2");
    EXPECT_EQ(tr.modelDir(), folder("1.2"));
    EXPECT_EQ(tr.downloadProgress(), 100);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), std::make_pair(100, true));
    for (int i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LE(progress[i].first, 99) << i;
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](auto p) { return p.first == 99; }));
    const qint64 bytes = QFileInfo(folder("1.2") + "/model.gguf").size() +
                         QFileInfo(folder("1.2") + "/tokenizer.json").size() +
                         QFileInfo(folder("1.2") + "/manifest.json").size();
    EXPECT_EQ(tr.modelSizeBytes(), bytes);
    const QString path = "/zavuzora/apis/v2/deepsearch/language_models";
    EXPECT_EQ(network.value(0), "srv-1 [SEND] GET " + path);
    ASSERT_GE(network.size(), 8);
    EXPECT_TRUE(network[1].startsWith("srv-1 [RECV] " + path + " status:200 bytes:")) << network[1].toStdString();
    EXPECT_EQ(network[2], "srv-1 [SEND] GET " + path + "/" + kFamily + "/1.2/manifest.json");
    EXPECT_EQ(network[6], "srv-1 [SEND] GET " + path + "/" + kFamily + "/1.2/model.gguf");
    EXPECT_EQ(received("nvr1").size(), 4);
    for (const QString& line : logLines() + network)
        EXPECT_FALSE(line.contains(m_sid["nvr1"])) << line.toStdString();

    QSignalSpy ready(&tr, &ZoltTranslator::translationReady);
    tr.translateToEnglish(1, kCafe);
    ASSERT_TRUE(waitFor([&] { return ready.size() == 1; }, 60000));
    EXPECT_EQ(ready[0][2].toString(), "Hello world");
    EXPECT_TRUE(ready[0][4].toBool());

    ZoltTranslator again(family(), {});
    EXPECT_EQ(again.modelState(), ZoltTranslator::Ready);
    EXPECT_EQ(again.modelVersion(), "1.2");
}

// Failures of a download from nothing, each with its message: the state is
// Error and no version folder is left.
TEST_F(TranslatorModels, FailedDownloadsSayWhyAndLeaveNothing) {
    const QJsonObject unsafeName{{"names", QJsonObject{{"model.gguf", "../model.gguf"}}}};
    const QJsonObject upper{{"digest", QJsonObject{{"model.gguf", "upper"}}}};
    const QJsonObject empty{{"manifest", QJsonObject{{"1.2", QJsonObject{{"body", QJsonObject{{"files", QJsonArray{}}}}}}}}};
    const QJsonObject refused{{"manifest", QJsonObject{{"1.2", QJsonObject{{"status", 500},
                                                                             {"body", QJsonObject{{"error_code", 4096}}}}}}}};
    const QJsonObject listing{{"listing", QJsonObject{{"status", 500}, {"body", QJsonObject{{"error_code", 4096}}}}}};
    const QJsonObject rejected{{"listing", QJsonObject{{"body", QJsonObject{{"error_code", 7}}}}}};
    const QJsonObject cut{{"cut", QJsonObject{{"model.gguf", 1000}}}};
    const struct Case {
        const char* name;
        QJsonObject faults;
        bool source;
        QString message;     // the message, or with a trailing "*" its start
        QString logged;      // a line the log must hold (empty: none)
        bool fileRequested;
    } cases[] = {
        {"no source", {}, false, "no download source: not connected to a server that provides the model", {}, false},
        {"an unsafe file name", unsafeName, true, "unsafe file name in manifest", {}, false},
        {"an upper-case digest", upper, true, "checksum mismatch on model.gguf", {}, true},
        {"an empty manifest", empty, true, "empty manifest", {}, false},
        {"a refused manifest", refused, true, "*(SERVER ERROR_CODE 0X00001000)", {}, false},
        {"a failed listing", listing, true, "no connected server offers the model",
         "(SERVER ERROR_CODE 0X00001000)", false},
        {"a rejected listing", rejected, true, "no connected server offers the model",
         "[QTranslator] listing rejected at " + base("nvr1") + " error_code 7", false},
        {"a cut body", cut, true, "*", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().control("DELETE", "/language-models");
        {
            QMutexLocker lock(&g_logLock);
            g_log.clear();
        }
        offer("nvr1", latest("1.2"), {"1.2"}, false, c.faults);
        ZoltTranslator tr(family(), {});
        QSignalSpy errors(&tr, &ZoltTranslator::errorOccurred);
        QStringList network;
        QObject::connect(&tr, &ZoltTranslator::networkLog, [&](const QString&, const QString& line) { network << line; });
        if (c.source)
            tr.addModelSource(base("nvr1"), m_sid["nvr1"]);
        tr.downloadModel();
        ASSERT_TRUE(waitFor([&] { return settled(tr); }, 30000));
        EXPECT_EQ(tr.modelState(), ZoltTranslator::Error);
        ASSERT_EQ(errors.size(), 1);
        const QString message = errors[0][0].toString();
        if (c.message.startsWith('*'))
            EXPECT_TRUE(message.endsWith(c.message.mid(1))) << message.toStdString();
        else
            EXPECT_EQ(message, c.message);
        if (!c.logged.isEmpty()) {
            const QStringList lines = logLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(c.logged); }))
                << lines.join('\n').toStdString();
        }
        EXPECT_EQ(received("nvr1").contains("/" + QString(kFamily) + "/1.2/model.gguf"), c.fileRequested);
        EXPECT_TRUE(versionFolders().isEmpty()) << versionFolders().join(',').toStdString();
        // No session id in any line or message.
        const QStringList all = logLines() + network + QStringList{message};
        for (const QString& line : all)
            EXPECT_FALSE(line.contains(m_sid["nvr1"])) << line.toStdString();
    }
}

// An update that fails keeps the installed version Ready and says why; one
// that succeeds leaves only the new version's folder.
TEST_F(TranslatorModels, AnUpdateFailsBackToTheInstalledVersion) {
    install("1.0");
    offer("nvr1", latest("1.1"), {"1.1"}, false, {{"digest", QJsonObject{{"model.gguf", "wrong"}}}});
    ZoltTranslator tr(family(), {});
    ASSERT_NO_FATAL_FAILURE(checkForUpdate(tr));
    QSignalSpy errors(&tr, &ZoltTranslator::errorOccurred);
    tr.downloadModel();
    ASSERT_EQ(tr.modelVersion(), "1.0"); // until the manifest names the new one
    ASSERT_TRUE(waitFor([&] { return settled(tr); }, 30000));
    EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
    EXPECT_EQ(tr.modelVersion(), "1.0");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), "checksum mismatch on model.gguf");
    EXPECT_EQ(versionFolders(), QStringList{"1.0"});

    offer("nvr1", latest("1.1"), {"1.1"}, false, {{"digest", QJsonObject{}}});
    tr.downloadModel(); // the last walk still offers 1.1
    ASSERT_TRUE(waitFor([&] { return settled(tr); }, 30000));
    EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
    EXPECT_EQ(tr.modelVersion(), "1.1");
    EXPECT_EQ(versionFolders(), QStringList{"1.1"});
}

// Cancel while the last file arrives: the aborted reply's handler does
// nothing, the partial folder goes and the installed version is Ready again.
TEST_F(TranslatorModels, CancelDuringTheLastFile) {
    install("1.0");
    offer("nvr1", latest("1.1"), {"1.1"}, true, {{"stall", QJsonObject{{"model.gguf", 5000}}}});
    ZoltTranslator tr(family(), {});
    ASSERT_NO_FATAL_FAILURE(checkForUpdate(tr));
    QSignalSpy errors(&tr, &ZoltTranslator::errorOccurred);
    tr.downloadModel();
    // The first file is in place once the last one is asked for.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(folder("1.1") + "/tokenizer.json"); }, 30000));
    EXPECT_EQ(tr.modelVersion(), "1.1");
    tr.cancelDownload();
    EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
    EXPECT_EQ(tr.modelVersion(), "1.0");
    EXPECT_EQ(tr.downloadProgress(), 0);
    EXPECT_EQ(versionFolders(), QStringList{"1.0"});
    orvtest::pump(200);
    EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(versionFolders(), QStringList{"1.0"});
}

// Deleting while an update downloads removes the partial folder and the
// installed version: nothing is Ready now nor after a restart.
TEST_F(TranslatorModels, DeleteDuringAnUpdateRemovesBothVersions) {
    install("1.0");
    offer("nvr1", latest("1.1"), {"1.1"}, false, {{"stall", QJsonObject{{"model.gguf", 200000}}}});
    ZoltTranslator tr(family(), {});
    ASSERT_NO_FATAL_FAILURE(checkForUpdate(tr));
    tr.downloadModel();
    const QString file = "/" + QString(kFamily) + "/1.1/model.gguf";
    ASSERT_TRUE(waitFor([&] { return received("nvr1").contains(file); }, 30000)); // then held after about 11 %
    ASSERT_EQ(tr.modelVersion(), "1.1");
    tr.deleteModel();
    EXPECT_EQ(tr.modelState(), ZoltTranslator::NotDownloaded);
    EXPECT_EQ(tr.modelVersion(), "");
    EXPECT_TRUE(versionFolders().isEmpty()) << versionFolders().join(',').toStdString();
    orvtest::pump(200);
    EXPECT_EQ(tr.modelState(), ZoltTranslator::NotDownloaded);
    ZoltTranslator restarted(family(), {});
    EXPECT_EQ(restarted.modelState(), ZoltTranslator::NotDownloaded);

    // Outside a download only the installed version goes.
    install("1.0");
    install("0.9");
    ZoltTranslator ready(family(), {});
    ASSERT_EQ(ready.modelVersion(), "1.0");
    ready.deleteModel();
    EXPECT_EQ(ready.modelState(), ZoltTranslator::NotDownloaded);
    EXPECT_EQ(versionFolders(), QStringList{"0.9"});
}

// The installed version fails to load while an update downloads: that
// version loses ".ready", and the download, not the failed load, decides the
// state.
TEST_F(TranslatorModels, ALoadFailureDuringAnUpdateLeavesTheDownloadRunning) {
    QDir().mkpath(folder("1.0"));
    QFile damaged(folder("1.0") + "/model.gguf");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("GGUF") + QByteArray(100, '\x01'));
    damaged.close();
    ASSERT_TRUE(modelfolder::install(folder("1.0"), {"model.gguf"}));
    offer("nvr1", latest("1.1"), {"1.1"}, false, {{"stall", QJsonObject{{"model.gguf", 5000}}}});
    ZoltTranslator tr(family(), {});
    ASSERT_NO_FATAL_FAILURE(checkForUpdate(tr));
    tr.preloadEngine(); // the load's report can only be handled once the download runs
    tr.downloadModel();
    const QString file = "/" + QString(kFamily) + "/1.1/model.gguf";
    ASSERT_TRUE(waitFor(
        [&] {
            return settled(tr) || (!QFile::exists(folder("1.0") + "/.ready") && received("nvr1").contains(file));
        },
        60000));
    EXPECT_EQ(tr.modelState(), ZoltTranslator::Downloading);
    EXPECT_EQ(tr.modelVersion(), "1.1");
    tr.cancelDownload();
    EXPECT_EQ(tr.modelState(), ZoltTranslator::NotDownloaded) << "1.0 is no longer installed";
}

// At start-up a version counts only with ".ready" and every file of its
// manifest at its size, one of them a ".gguf".
TEST_F(TranslatorModels, TheInstalledVersionNeedsACompleteFolder) {
    const struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
    } cases[] = {
        {"a file one byte short", [](const QString& f) { QFile(f + "/model.gguf").resize(QFileInfo(f + "/model.gguf").size() - 1); }},
        {"no .ready", [](const QString& f) { QFile::remove(f + "/.ready"); }},
        {"no manifest", [](const QString& f) { QFile::remove(f + "/manifest.json"); }},
        {"no .gguf listed", [](const QString& f) {
             QFile::rename(f + "/model.gguf", f + "/model.bin");
             modelfolder::install(f, {"model.bin"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(family()).removeRecursively();
        install("2.0");
        install("1.0");
        c.damage(folder("2.0"));
        ZoltTranslator tr(family(), {});
        EXPECT_EQ(tr.modelState(), ZoltTranslator::Ready);
        EXPECT_EQ(tr.modelVersion(), "1.0") << "the damaged 2.0 is passed over";
    }
}

// A server with a self-signed certificate is reached once its certificate
// is pinned for its host and port, and refused before.
TEST_F(TranslatorModels, APinnedSelfSignedServer) {
    const QJsonObject ready = json(sim().readyJson());
    const int port = ready["https_untrusted"].toInt();
    ASSERT_GT(port, 0);
    QFile pem(QString::fromStdString(sim().caFile()).replace("ca.pem", "untrusted.pem"));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&pem, QSsl::Pem);
    offer("nvr1", latest("1.2"), {"1.2"});
    CertificatePinStore pins;
    for (bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        if (pinned) {
            ASSERT_TRUE(pins.pin("127.0.0.1", port, CertificatePinStore::fingerprint(certificate)));
        }
        ZoltTranslator tr(family(), {});
        tr.addModelSource(base(port, "https"), m_sid["nvr1"]);
        tr.downloadModel();
        ASSERT_TRUE(waitFor([&] { return settled(tr); }, 30000));
        EXPECT_EQ(tr.modelState(), pinned ? ZoltTranslator::Ready : ZoltTranslator::Error);
    }
    pins.remove("127.0.0.1", port);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    g_previous = qInstallMessageHandler(capture);
    // The certificate pins live in the client's local database.
    QTemporaryDir data;
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "localDB");
    db.setDatabaseName(data.filePath("appData.db"));
    if (!db.open() || !CertificatePinStore::createTable(db))
        return 2;
    return RUN_ALL_TESTS();
}
