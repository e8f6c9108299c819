// The problem report against the simulator's help desk over HTTPS: one and
// three workers, signing, bad XML, refusals, stalls and cancel, and which
// files stay or go by outcome.
#include "bug_report.h"

#include "SimulatorFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The simulator's default help-desk credentials.
const char kApiKey[] = "5f0c2a8e-1d3b-4c7a-9e6f-2b8d4a1c7e90";

QString defaultSecret()
{
    QByteArray b;
    for (int i = 0; i < 72; ++i)
        b.append(char(i));
    return QString::fromLatin1(b.toBase64());
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class BugReportTest : public orvsim::SimulatorTest {
protected:
    static QJsonObject control(const std::string& method, const std::string& path, const std::string& body = {})
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(sim().control(method, path, body))).object();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        logs = dir.filePath(QStringLiteral("data/log"));
        dumps = dir.filePath(QStringLiteral("data/Dmp"));
        writeFile(logs + QStringLiteral("/orvproclient_1.log"), QByteArray(300000, 'l'));
        writeFile(logs + QStringLiteral("/orvproclient_2.log"), "two\n");
        writeFile(logs + QStringLiteral("/ArdunDmp/agent.dmp"), "agent dump");
        writeFile(dumps + QStringLiteral("/crash.dmp"), "crash dump");
        writeFile(dumps + QStringLiteral("/notes.txt"), "not a dump");
        reportText = dir.filePath(QStringLiteral("data/report.txt"));
        writeFile(reportText, "Subject: it broke\n");
        attachment = dir.filePath(QStringLiteral("shot.png"));
        writeFile(attachment, "png bytes");
        archive = dir.filePath(QStringLiteral("data/OrvProClientLog_20261219.zip"));
        settingsFile = dir.filePath(QStringLiteral("helpdesk.ini"));
        writeSettings(defaultSecret(), 60);
        qputenv("ORV_HELPDESK_SETTINGS", settingsFile.toLocal8Bit());
        control("DELETE", "/helpdesk");
        control("DELETE", "/helpdesk/faults");
    }

    void writeSettings(const QString& secret, int stallSeconds)
    {
        QFile::remove(settingsFile);
        writeFile(settingsFile,
                  QStringLiteral("[HelpDesk]\nOrigin=https://127.0.0.1:%1\nApiKey=%2\nSecret=%3\nCaFile=%4\n"
                                 "StallSeconds=%5\nConnectTimeoutSeconds=5\n")
                      .arg(sim().httpsPort())
                      .arg(QLatin1String(kApiKey), secret, QString::fromStdString(sim().caFile()))
                      .arg(stallSeconds)
                      .toUtf8());
        QFile::setPermissions(settingsFile, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Runs one report to its last notification; returns the statuses seen.
    QList<int> runReport(std::function<void(Ibug_report_interface*)> during = {}, int timeoutMs = 60000)
    {
        Ibug_report_interface* r = CreateBugReport();
        QList<int> statuses;
        bool ended = false;
        const bool started = r->startReport(
            QStringLiteral("Ann Operator"), QStringLiteral("ann@example.com"), QStringLiteral("[Linux] It broke"),
            QStringLiteral("Steps…"), QStringLiteral("2601"), QStringLiteral("2.9.0.1770"), QString(), archive, logs,
            dumps, reportText, {attachment},
            [&](int status, int value) {
                statuses << status;
                lastValue = value;
                if (status == Done || status == UserCancel || status == FileUploadFail || status == AuthError ||
                    status == KayokoConnectingTimeOut || status == FileUploadingTimeOut)
                    ended = true;
            },
            [&](const QString& id) { tickets << id; });
        EXPECT_TRUE(started);
        QElapsedTimer t;
        t.start();
        bool hooked = false;
        while (!ended && t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (during && !hooked && t.elapsed() > 1000) {
                hooked = true;
                during(r);
            }
        }
        EXPECT_TRUE(ended) << "no final status";
        // Let the worker thread wind down before its files are looked at.
        QElapsedTimer w;
        w.start();
        while (w.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ReleaseBugReport();
        return statuses;
    }

    bool logsKept() const
    {
        return QFile::exists(logs + QStringLiteral("/orvproclient_1.log")) &&
               QFile::exists(logs + QStringLiteral("/ArdunDmp/agent.dmp")) &&
               QFile::exists(dumps + QStringLiteral("/crash.dmp"));
    }

    QTemporaryDir dir;
    QString logs, dumps, reportText, attachment, archive, settingsFile;
    QStringList tickets;
    int lastValue = 0;
};

} // namespace

TEST_F(BugReportTest, FilesTicketAndDeletesWhatWentIn)
{
    const QList<int> st = runReport();
    EXPECT_EQ(st.last(), int(Done));
    for (int s : {FileZiping, KayokoConnecting, SetFielding, FileUploading, FileUploadFinished, FileUploadThreadReturn})
        EXPECT_TRUE(st.contains(s)) << s;
    EXPECT_FALSE(st.contains(KayokoAuthOK)); // handled inside, not passed on
    const QJsonArray t = control("GET", "/helpdesk").value(QStringLiteral("tickets")).toArray();
    ASSERT_EQ(t.size(), 1);
    const QJsonObject ticket = t[0].toObject();
    EXPECT_EQ(tickets, QStringList{ticket.value(QStringLiteral("id")).toString()});
    const QJsonObject form = ticket.value(QStringLiteral("form")).toObject();
    EXPECT_EQ(form.value(QStringLiteral("subject")).toString(), QStringLiteral("[Linux] It broke"));
    EXPECT_EQ(form.value(QStringLiteral("contents")).toString(), QStringLiteral("Steps…"));
    EXPECT_EQ(form.value(QStringLiteral("departmentid")).toString(), QStringLiteral("61"));
    const QString salt = form.value(QStringLiteral("salt")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{9}$")).match(salt).hasMatch()) << salt.toStdString();
    const QJsonObject fields = ticket.value(QStringLiteral("fields")).toObject();
    EXPECT_EQ(fields.value(QStringLiteral("n4qvfih7o1ts[1][2289]")).toString(), QStringLiteral("2601"));
    EXPECT_EQ(fields.value(QStringLiteral("xqsqwjowath1")).toString(), QStringLiteral("2.9.0.1770"));
    EXPECT_EQ(fields.value(QStringLiteral("salt")).toString(), salt);
    const QJsonArray att = ticket.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(att.size(), 1);
    const QJsonObject a = att[0].toObject();
    EXPECT_EQ(a.value(QStringLiteral("salt")).toString(), salt);
    EXPECT_TRUE(a.value(QStringLiteral("zip_ok")).toBool());
    EXPECT_EQ(a.value(QStringLiteral("filename")).toString(), QStringLiteral("OrvProClientLog_20261219.zip"));
    QStringList names;
    for (const QJsonValue& v : a.value(QStringLiteral("entries")).toArray())
        names << v.toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("agent.dmp"), QStringLiteral("crash.dmp"),
                                  QStringLiteral("orvproclient_1.log"), QStringLiteral("orvproclient_2.log"),
                                  QStringLiteral("report.txt"), QStringLiteral("shot.png")}));
    // Filed: logs, dumps, the report text and the archive are gone; the
    // attachment and files that were not packed stay.
    EXPECT_FALSE(QFile::exists(logs + QStringLiteral("/orvproclient_1.log")));
    EXPECT_FALSE(QFile::exists(dumps + QStringLiteral("/crash.dmp")));
    EXPECT_FALSE(QFile::exists(reportText));
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(QFile::exists(attachment));
    EXPECT_TRUE(QFile::exists(dumps + QStringLiteral("/notes.txt")));
}

TEST_F(BugReportTest, LeftOverReportArchivesGoUpAsTheirOwnTickets)
{
    writeFile(dir.filePath(QStringLiteral("data/OrvProClientLog_old1.zip")), "PK\x05\x06" + QByteArray(18, '\0'));
    writeFile(dir.filePath(QStringLiteral("data/AssistPanelClientLog_old2.zip")), "PK\x05\x06" + QByteArray(18, '\0'));
    writeFile(dir.filePath(QStringLiteral("data/export.zip")), "someone else's");
    const QList<int> st = runReport();
    EXPECT_EQ(st.last(), int(Done));
    const QJsonArray t = control("GET", "/helpdesk").value(QStringLiteral("tickets")).toArray();
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(tickets.size(), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data/OrvProClientLog_old1.zip"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data/AssistPanelClientLog_old2.zip"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/export.zip"))));
}

TEST_F(BugReportTest, FailuresKeepTheFiles)
{
    struct Row {
        // libcurl measures the speed over a few seconds, so a stall is
        // noticed some seconds after StallSeconds; the help desk stalls longer.
        const char* fault; // help-desk fault, JSON
        int stall;         // StallSeconds setting
        int last;          // final status
    } rows[] = {
        {R"({"step":"ticket","kind":"bad_xml"})", 60, AuthError},
        {R"({"step":"fields","kind":"status","status":403})", 60, FileUploadFail},
        {R"({"step":"attachment","kind":"status","status":413})", 60, FileUploadFail},
        {R"({"step":"ticket","kind":"stall","delay":15})", 1, KayokoConnectingTimeOut},
        {R"({"step":"attachment","kind":"stall","delay":15})", 1, FileUploadingTimeOut},
        {R"({"step":"fields","kind":"close"})", 60, FileUploadFail},
    };
    for (const Row& r : rows) {
        control("DELETE", "/helpdesk/faults");
        control("POST", "/helpdesk/faults", r.fault);
        writeSettings(defaultSecret(), r.stall);
        const QList<int> st = runReport();
        ASSERT_FALSE(st.isEmpty());
        EXPECT_EQ(st.last(), r.last) << r.fault;
        EXPECT_FALSE(st.contains(Done)) << r.fault;
        EXPECT_TRUE(logsKept()) << r.fault;
        // The archive stays for the next report to retry.
        EXPECT_TRUE(QFile::exists(archive)) << r.fault;
        QFile::remove(archive);
    }
    // A wrong signature is refused by the help desk.
    control("DELETE", "/helpdesk/faults");
    writeSettings(QStringLiteral("d3Jvbmc="), 60);
    EXPECT_EQ(runReport().last(), int(AuthError));
    EXPECT_TRUE(logsKept());
}

TEST_F(BugReportTest, CancelDuringStallAndBadStarts)
{
    control("POST", "/helpdesk/faults", R"({"step":"ticket","kind":"stall","delay":8})");
    const QList<int> st = runReport([](Ibug_report_interface* r) { r->cancelReport(); }, 20000);
    EXPECT_EQ(st.last(), int(UserCancel));
    EXPECT_TRUE(logsKept());
    // The report text went into the archive, which stays for a retry.
    EXPECT_FALSE(QFile::exists(reportText));
    EXPECT_TRUE(QFile::exists(archive));
    writeFile(reportText, "again\n");

    Ibug_report_interface* r = CreateBugReport();
    EXPECT_FALSE(r->startReport({}, {}, {}, {}, {}, {}, {}, archive, logs, dumps, {}, {}, nullptr, nullptr));
    ReleaseBugReport();

    // The archive cannot be written: 17, and nothing is deleted.
    archive = dir.filePath(QStringLiteral("no/such/folder/OrvProClientLog_x.zip"));
    EXPECT_EQ(runReport().last(), int(FileUploadFail));
    EXPECT_TRUE(logsKept());
    EXPECT_TRUE(QFile::exists(reportText));
    EXPECT_TRUE(control("GET", "/helpdesk").value(QStringLiteral("tickets")).toArray().isEmpty());
}

TEST_F(BugReportTest, SettingsReadableByOthersAreRefused)
{
    QFile::setPermissions(settingsFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(runReport().last(), int(FileUploadFail));
    EXPECT_TRUE(logsKept());
    EXPECT_TRUE(control("GET", "/helpdesk").value(QStringLiteral("tickets")).toArray().isEmpty());
}

TEST(BugReportNames, PendingArchivePattern)
{
    EXPECT_TRUE(Bug_report::isReportArchiveName(QStringLiteral("OrvProClientLog_1.zip")));
    EXPECT_TRUE(Bug_report::isReportArchiveName(QStringLiteral("ClientLog_.zip")));
    EXPECT_FALSE(Bug_report::isReportArchiveName(QStringLiteral("export.zip")));
    EXPECT_FALSE(Bug_report::isReportArchiveName(QStringLiteral("OrvProClientLog_1.zip.part")));
    EXPECT_FALSE(Bug_report::isReportArchiveName(QStringLiteral("clientlog_1.zip")));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
