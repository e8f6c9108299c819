// Log collection into one archive: the client's log folders and dumps, the
// server's diagnostic log downloaded from the simulator, the archive read back
// with Python's zipfile; file names from the server's headers, refusals,
// cancel during the download and during the zip, and no second run at once.
#include "dataservice_testsupport.h"
#include "appstate/globaldata.h"
#include "childprocess.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "simrequests_testsupport.h"
#include "sessionbox/cautonomy.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Entry name → content of an archive, as Python's zipfile reads it; an
// "!error" entry when the archive does not pass zipfile's check.
QMap<QString, QByteArray> readBack(const QString& archive)
{
    const char* script = "import json,sys,zipfile\n"
                         "z=zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "print(json.dumps({i.filename: z.read(i).hex() for i in z.infolist()}))\n";
    // A child of our own fork (childprocess.h says why not QProcess).
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out")), errors = dir.filePath(QStringLiteral("err"));
    orvtest::ChildProcess p;
    if (p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), archive},
                QProcessEnvironment::systemEnvironment(), output, false, errors) &&
        !p.waitForFinished(30000))
        p.stop();
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QMap<QString, QByteArray> out;
    const QJsonDocument doc = QJsonDocument::fromJson(read(output));
    if (!doc.isObject())
        out.insert(QStringLiteral("!error"), read(errors));
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
    return out;
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

QString clientFolder()
{
    return QStringLiteral("ClientLog_%1_Linux_%2").arg(GlobalData::instance()->appVersion(), today());
}

QString serverFolder()
{
    return QStringLiteral("ServerLog_%1_%2").arg(ds()->merosModelName(), today());
}

void setArchive(const QJsonObject& spec)
{
    g_sim->control("POST", "/agent-ops",
                   QJsonDocument(QJsonObject{{"log_archive", spec}}).toJson(QJsonDocument::Compact).toStdString());
}

QList<QJsonObject> diagnosisRequests()
{
    QList<QJsonObject> out;
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
    for (const QJsonValue& v : all)
        if (v.toObject().value("path").toString().endsWith(QLatin1String("/apis/diagnosis.cgi")))
            out << v.toObject();
    return out;
}

class LogCollection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        g_sim->control("DELETE", "/requests");
        g_sim->control("DELETE", "/faults");
        setArchive(QJsonObject{{"size", 22}, {"filename", "server_log.zip"}, {"delay", 0.0}});
        // Only this test's files in the client folders.
        GlobalData* gd = GlobalData::instance();
        for (const QString& dir : {gd->logDirPath(), gd->logDirPath() + "/ArdunDmp", gd->logDirPath() + "/ArdunCMSDmp",
                                   gd->dataDirPath() + "/Dmp"})
            for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
                QFile::remove(f.absoluteFilePath());
    }
    QString archive(const char* name = "logs.zip") const { return out.filePath(QString::fromLatin1(name)); }
    QTemporaryDir out;
};

} // namespace

TEST_F(LogCollection, ClientFoldersGoIntoTheirArchiveFolders)
{
    GlobalData* gd = GlobalData::instance();
    const QString log = gd->logDirPath();
    writeFile(log + "/debug.log", "client debug\n");
    writeFile(log + "/history.log", "history\n");
    writeFile(log + "/ArdunDmp/agent.log", "agent\n");
    writeFile(log + "/ArdunCMSDmp/center.log", "center agent\n");
    writeFile(log + "/ArdunDmp/deeper/skipped.log", "sub-folders are not entered\n");
    writeFile(gd->dataDirPath() + "/Dmp/crash.dmp", "MDMP");
    writeFile(gd->dataDirPath() + "/Dmp/notes.txt", "not a dump");
    writeFile(gd->dataDirPath() + "/Dmp/crash.dmp.bak", "not a dump either");

    ASSERT_EQ(ds()->saveLogFiles(archive(), true, false), 1);
    const QMap<QString, QByteArray> entries = readBack(archive());
    const QString c = clientFolder();
    EXPECT_EQ(entries.value(c + "/debug.log"), "client debug\n");
    EXPECT_EQ(entries.value(c + "/history.log"), "history\n");
    EXPECT_EQ(entries.value(c + "/ArdunDmp/agent.log"), "agent\n");
    EXPECT_EQ(entries.value(c + "/ArdunCMSDmp/center.log"), "center agent\n");
    EXPECT_EQ(entries.value(c + "/dmp/crash.dmp"), "MDMP");
    // Exactly these: no sub-folder file, no non-dump, no server log.
    EXPECT_EQ(entries.size(), 5) << QStringList(entries.keys()).join(", ").toStdString();
    EXPECT_TRUE(diagnosisRequests().isEmpty());

    // Neither part: the writer's answer for an empty list (no archive).
    EXPECT_EQ(ds()->saveLogFiles(archive("empty.zip"), false, false), 0);
}

TEST_F(LogCollection, ServerLogNamedByItsHeaders)
{
    writeFile(GlobalData::instance()->logDirPath() + "/debug.log", "client\n");
    struct Row {
        const char* what;
        QJsonValue filename;
        bool quoted;
        const char* stored; // file name in the cache folder; null: refused
    };
    const Row rows[] = {
        {"plain name", "diag.tgz", false, "diag.tgz"},
        {"quoted name", "diag 2.tgz", true, "diag 2.tgz"},
        {"folders in the name", "../../x.log", false, "x.log"},
        {"backslash folders", "..\\..\\y.log", false, "y.log"},
        {"only a parent folder", "..", false, nullptr},
        {"no disposition", QJsonValue(QJsonValue::Null), false, nullptr},
    };
    const QString cache = GlobalData::instance()->cacheDirPath();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        setArchive(QJsonObject{{"size", 3000}, {"filename", row.filename}, {"quoted", row.quoted}});
        const QString path = archive(QByteArray("a" + QByteArray::number(++n) + ".zip").constData());
        const int r = ds()->saveLogFiles(path, true, true);
        if (!row.stored) {
            EXPECT_EQ(r, 0);
            EXPECT_FALSE(QFile::exists(path)) << "no archive after a refused download";
            continue;
        }
        ASSERT_EQ(r, 1);
        const QString stored = cache + "/" + QString::fromLatin1(row.stored);
        EXPECT_EQ(QFileInfo(stored).size(), 3000);
        const QMap<QString, QByteArray> entries = readBack(path);
        const QByteArray server = entries.value(serverFolder() + "/" + QString::fromLatin1(row.stored));
        EXPECT_EQ(server.size(), 3000);
        EXPECT_TRUE(server.startsWith("PK\x05\x06")) << "the simulator's archive bytes";
        EXPECT_EQ(entries.value(clientFolder() + "/debug.log"), "client\n");
        EXPECT_EQ(entries.size(), 2);
    }
    EXPECT_FALSE(QFile::exists(QDir(cache).absoluteFilePath("../../x.log")));

    // An error status is refused even with a file name.
    setArchive(QJsonObject{{"size", 100}, {"filename", "diag.tgz"}});
    g_sim->control("POST", "/faults",
                   QJsonDocument(QJsonObject{{"kind", "status"},
                                             {"status", 500},
                                             {"path", QString::fromStdString(
                                                          orvtest::serverPath(*g_sim, "/apis/diagnosis.cgi"))}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    EXPECT_EQ(ds()->saveLogFiles(archive("500.zip"), true, true), 0);
    EXPECT_FALSE(QFile::exists(archive("500.zip")));
}

TEST_F(LogCollection, CredentialFormOfTheDownload)
{
    const QString sid = ds()->getSessionId();
    const int nasType = ds()->nasOSType();
    struct Row {
        const char* what;
        int nasOSType;
        QString sid;
        QStringList keys; // query keys carrying the credential
        bool answered;    // the simulator accepts the credential
    };
    const QString jws = QStringLiteral("ZOLT_JWS.e30.sig&x=1");
    const Row rows[] = {
        {"server with the URL-authentication form", ZoltDataService::Meros, sid, {"zsauth_type", "zsauth_token"},
         true},
        {"network OS token", ZoltDataService::Daros, sid, {"zsauth_type", "zsauth_token"}, true},
        {"signed web token", ZoltDataService::Meros, jws, {"zsauth_type", "zsauth_token"}, false},
        {"no server record: session id", ZoltDataService::Meros, sid, {"sid"}, true},
    };
    // A box that knows no server record (a session id then is all there is).
    CAutonomy recordless;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        g_sim->control("DELETE", "/requests");
        ds()->setNasOSType(row.nasOSType);
        ds()->setSessionId(row.sid);
        IFederateBox* real = row.keys.size() == 1 ? ds()->replaceFederateBox(&recordless) : nullptr;
        const int r = ds()->saveLogFiles(archive(), false, true);
        if (real)
            ds()->replaceFederateBox(real);
        ds()->setNasOSType(nasType);
        ds()->setSessionId(sid);
        EXPECT_EQ(r, row.answered ? 1 : 0);
        const QList<QJsonObject> asked = diagnosisRequests();
        ASSERT_EQ(asked.size(), 1);
        const QJsonObject q = asked.first().value("query").toObject();
        EXPECT_EQ(q.value("nvr_ddb").toString(), "download");
        for (const QString& k : row.keys)
            EXPECT_TRUE(q.contains(k)) << k.toStdString();
        const QString credential = q.value(row.keys.last()).toString();
        // The session id arrives as it is (encoded once on the way).
        EXPECT_EQ(credential, row.sid);
        if (row.keys.size() == 2) {
            const char* type = row.nasOSType == ZoltDataService::Daros ? "3" : row.sid == jws ? "1" : "0";
            EXPECT_EQ(q.value("zsauth_type").toString(), QString::fromLatin1(type));
        }
        EXPECT_EQ(q.size(), row.keys.size() + 1) << "only the credential and nvr_ddb";
    }
}

TEST_F(LogCollection, CancelDuringTheDownloadAndNoSecondRunMeanwhile)
{
    // 64 chunks of 1 MiB, 0.1 s apart: the download runs for seconds.
    setArchive(QJsonObject{{"size", 64 << 20}, {"filename", "big.tgz"}, {"delay", 0.1}});
    int nested = 99;
    QTimer::singleShot(300, ds(), [&] { nested = ds()->saveLogFiles(archive("second.zip"), true, false); });
    QTimer::singleShot(600, ds(), [] { ds()->doCancelGetLogs(); });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ds()->saveLogFiles(archive(), true, true), -1);
    EXPECT_LT(t.elapsed(), 5000) << "the download was aborted, not waited for";
    EXPECT_EQ(nested, 0) << "a call while one runs is refused";
    EXPECT_FALSE(QFile::exists(archive("second.zip")));
    EXPECT_FALSE(QFile::exists(archive())) << "nothing zipped after a cancelled download";

    // The next collection runs normally.
    setArchive(QJsonObject{{"size", 500}, {"filename", "small.tgz"}});
    ASSERT_EQ(ds()->saveLogFiles(archive("after.zip"), false, true), 1);
    EXPECT_EQ(readBack(archive("after.zip")).value(serverFolder() + "/small.tgz").size(), 500);
}

TEST_F(LogCollection, CancelDuringTheZipThenTheNextCollectionWorks)
{
    // Incompressible bytes take the writer long enough to be stopped.
    QFile random(QStringLiteral("/dev/urandom"));
    ASSERT_TRUE(random.open(QIODevice::ReadOnly));
    for (int i = 0; i < 6; ++i)
        writeFile(QStringLiteral("%1/big%2.log").arg(GlobalData::instance()->logDirPath()).arg(i),
                  random.read(16 << 20));
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(archive())) { // the writer has opened the archive
            poll.stop();
            ds()->doCancelGetLogs();
        }
    });
    poll.start();
    EXPECT_EQ(ds()->saveLogFiles(archive(), true, false), -1);
    EXPECT_FALSE(poll.isActive()) << "the cancel came during the zip";
    EXPECT_FALSE(QFile::exists(archive())) << "the stopped archive is not left behind";

    // A stopped writer stays stopped: the next collection must not reuse it.
    for (int i = 0; i < 6; ++i)
        QFile::remove(QStringLiteral("%1/big%2.log").arg(GlobalData::instance()->logDirPath()).arg(i));
    writeFile(GlobalData::instance()->logDirPath() + "/debug.log", "after cancel\n");
    ASSERT_EQ(ds()->saveLogFiles(archive("after.zip"), true, false), 1);
    EXPECT_EQ(readBack(archive("after.zip")).value(clientFolder() + "/debug.log"), "after cancel\n");
}

TEST_F(LogCollection, NoServerObjectInACenterSession)
{
    ds()->setIsFederate(true);
    const int r = ds()->saveLogFiles(archive(), true, true);
    ds()->setIsFederate(false);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(diagnosisRequests().isEmpty()) << "returned before any download";
    EXPECT_FALSE(QFile::exists(archive()));
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
