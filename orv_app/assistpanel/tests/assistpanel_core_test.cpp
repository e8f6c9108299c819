// AssistPanel's launch URL, GlobalData's folders and the form controller.
#include "assistpanelcontrol.h"
#include "globaldata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

QTemporaryDir* g_home = nullptr;

void writeFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

// The content of the archive's entry named `name` (in any folder), read with
// Python's zipfile; empty when there is none.
QByteArray archivedFile(const QString& archive, const QString& name)
{
    const char* script = "import sys,zipfile\n"
                         "z=zipfile.ZipFile(sys.argv[1])\n"
                         "e=[i for i in z.namelist() if i.split('/')[-1]==sys.argv[2]]\n"
                         "sys.stdout.buffer.write(z.read(e[0]) if e else b'')\n";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), archive, name});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

} // namespace

TEST(AssistPanelLaunchUrl, ReaderTable)
{
    struct Row {
        const char* url;
        const char* user;
        const char* mail;
        const char* lang;
        const char* version;
        bool byAgent;
    } rows[] = {
        {"assistpanel://Ann:plumvx@0.0.0.0:0?mail=a@b.cc&lang=de", "Ann", "a@b.cc", "de", "", false},
        {"assistpanel://Ann:plumvx@0.0.0.0:0?mail=&Mail=x&lang", "Ann", "", "", "", false},
        {"assistpanel://u:plumvx@0.0.0.0:0?orvProVersion=1=2&startUpByAgent=1", "u", "", "", "1", true},
        {"assistpanel://u:plumvx@0.0.0.0:0?startUpByAgent=true", "u", "", "", "", false},
        {"assistpanel://u:plumvx@0.0.0.0:0?startUpByAgent=1&startUpByAgent=0", "u", "", "", "", false},
        // Encoded delimiters stay inside their value; the key cannot be forged.
        {"assistpanel://Ann%3AO%40x:plumvx@0.0.0.0:0?mail=a%26b%3D%23c%40d.ee&orvProVersion=2%26startUpByAgent%3D1",
         "Ann:O@x", "a&b=#c@d.ee", "", "2&startUpByAgent=1", false},
        {"assistpanel://u:plumvx@0.0.0.0:0?mail=a+b%2Bc", "u", "a+b+c", "", "", false},
        {"assistpanel://only:plumvx@0.0.0.0:0", "only", "", "", "", false},
    };
    for (const Row& r : rows) {
        AssistPanelLaunchValues v;
        v.parse(QString::fromUtf8(r.url));
        EXPECT_EQ(v.userName, QString::fromUtf8(r.user)) << r.url;
        EXPECT_EQ(v.mail, QString::fromUtf8(r.mail)) << r.url;
        EXPECT_EQ(v.lang, QString::fromUtf8(r.lang)) << r.url;
        EXPECT_EQ(v.orvProVersion, QString::fromUtf8(r.version)) << r.url;
        EXPECT_EQ(v.startUpByAgent, r.byAgent) << r.url;
    }
}

TEST(AssistPanelLaunchUrl, WriterRoundTripsHostileValues)
{
    AssistPanelLaunchValues v;
    v.userName = QStringLiteral("Ann:O@x y");
    v.mail = QStringLiteral("a&kayakoCustomFieldId=1838#x@y.zz");
    v.merosModel = QStringLiteral("TS-=&?");
    v.merosServerName = QStringLiteral("Büro 1+2");
    v.merosVersion = QStringLiteral("5.1 %41");
    v.orvProBuildDate = QStringLiteral("2026/11/05");
    v.orvProVersion = QStringLiteral("2.1.0.0&startUpByAgent=1");
    v.ardunVersion = QStringLiteral("3.0");
    v.lang = QStringLiteral("zh_TW");
    v.kayakoCustomFieldId = QStringLiteral("2601");
    v.orvProClientVersion = QStringLiteral("2.9.0.1770");
    const QString url = v.build();
    EXPECT_TRUE(url.startsWith(QStringLiteral("assistpanel://Ann%3AO%40x%20y:plumvx@0.0.0.0:0?mail=a%26kayako")));
    AssistPanelLaunchValues back;
    back.parse(url + QStringLiteral("&startUpByAgent=1"));
    EXPECT_EQ(back.userName, v.userName);
    EXPECT_EQ(back.mail, v.mail);
    EXPECT_EQ(back.merosModel, v.merosModel);
    EXPECT_EQ(back.merosServerName, v.merosServerName);
    EXPECT_EQ(back.merosVersion, v.merosVersion);
    EXPECT_EQ(back.orvProBuildDate, v.orvProBuildDate);
    EXPECT_EQ(back.orvProVersion, v.orvProVersion);
    EXPECT_EQ(back.kayakoCustomFieldId, QStringLiteral("2601"));
    EXPECT_TRUE(back.startUpByAgent);
}

TEST(AssistPanelGlobalData, FoldersAndFacts)
{
    GlobalData* g = GlobalData::instance();
    EXPECT_TRUE(g->dataDirPath().endsWith(QStringLiteral("/ZOLT/OrvProClient"))) << g->dataDirPath().toStdString();
    EXPECT_EQ(g->logDirPath(), g->dataDirPath() + QStringLiteral("/log"));
    EXPECT_TRUE(QDir(g->cacheDirPath()).exists());
    EXPECT_EQ(GlobalData::createGUID().size(), 32);
    EXPECT_GT(GlobalData::installedMemoryKb(), 0u);
    for (const auto& [mail, ok] :
         {std::pair{"a@b.cc", true}, std::pair{"a@b", false}, std::pair{"x a.b@c.museum y", true},
          std::pair{"a@b.c", false}, std::pair{"@b.cc", false}})
        EXPECT_EQ(g->checkEmailFormat(QString::fromLatin1(mail)), ok) << mail;
}

TEST(AssistPanelControl, AttachmentLimits)
{
    QTemporaryDir dir;
    const QString exact = dir.filePath(QStringLiteral("exact.bin"));
    const QString over = dir.filePath(QStringLiteral("over.bin"));
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    writeFile(exact, 5242880);
    writeFile(over, 5243904);
    writeFile(small, 3000);
    AssistPanelControl c;
    c.setMaxFileCount(8);
    c.setMaxFileSize(5120);
    QList<QVariantMap> records;
    // The window raises the count while the record is emitted.
    QObject::connect(&c, &AssistPanelControl::addFileToFileGrid, [&](const QVariant& v) {
        records << v.toMap();
        c.setCurrentFileCount(c.currentFileCount() + 1);
    });
    EXPECT_EQ(c.addNewFile({exact, over, dir.filePath(QStringLiteral("missing"))}), AssistPanelControl::Success);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].value(QStringLiteral("overMaxSize")).toBool(), false);
    EXPECT_EQ(records[0].value(QStringLiteral("info")).toString(), QStringLiteral("5120 KB"));
    EXPECT_EQ(records[1].value(QStringLiteral("overMaxSize")).toBool(), true);
    EXPECT_EQ(records[1].value(QStringLiteral("info")).toString(), QStringLiteral("File size not supported"));
    EXPECT_EQ(records[1].value(QStringLiteral("fileSize")).toInt(), 5121);
    EXPECT_EQ(records[1].value(QStringLiteral("name")).toString(), QStringLiteral("over.bin"));
    EXPECT_EQ(records[2].value(QStringLiteral("fileSize")).toInt(), 0);
    EXPECT_EQ(c.totalFileSize(), 10241);

    c.setCurrentFileCount(6);
    records.clear();
    EXPECT_EQ(c.addNewFile({small, small, small}), AssistPanelControl::OverMaxFileCount);
    EXPECT_EQ(records.size(), 2);
    EXPECT_EQ(c.totalFileSize(), 4); // only this call's files

    c.clearUserFilesStack();
    c.appendUserFiles(small, 2);
    c.appendUserFiles(exact, 5120);
    EXPECT_EQ(c.totalFileSize(), 5122);
    EXPECT_EQ(c.attachments(), (QStringList{small, exact}));
}

TEST(AssistPanelControl, SubjectMessageAndReportText)
{
    AssistPanelControl c;
    bool ended = false;
    QObject::connect(&c, &AssistPanelControl::notifyStatus, [&](AssistPanelControl::UploadStatus status, int) {
        ended = ended || status == AssistPanelControl::FileUploadFail;
    });
    EXPECT_EQ(AssistPanelControl::subjectPrefix(), QStringLiteral("[Client][ORVPro][2.9.0]"));
    c.setUserData(QStringLiteral("Zoë 名前"), QStringLiteral("z@e.cc"), QString(), QStringLiteral("It froze"), false,
                  false, false, true, false, false, false, false, false, true, QStringLiteral("Login"), true);
    EXPECT_EQ(c.lastSubject(), QStringLiteral("[Client][ORVPro][2.9.0][Live][Login]"));
    EXPECT_TRUE(c.lastMessage().startsWith(
        QStringLiteral("It froze\n=====================\nORV Client Version: 2.9.0.1770(b374672)\n")));
    EXPECT_TRUE(c.lastMessage().contains(QStringLiteral("User Name: Zoë 名前\n")));
    EXPECT_TRUE(c.lastMessage().endsWith(QStringLiteral("Dump file path: ") + GlobalData::instance()->dumpDirPath() +
                                         QStringLiteral("\n")));
    EXPECT_EQ(c.lastZipPath(),
              GlobalData::instance()->dataDirPath() + QStringLiteral("/[Linux]ClientLog_2.9.0.1770_20261105.zip"));
    // The report's own thread packs the text into the archive and then
    // removes it, maybe before this line: it is read from the archive once
    // the report has ended (failed: no help desk is set here).
    ASSERT_FALSE(c.lastReportTextFile().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended && !QFile::exists(c.lastReportTextFile()); }, 30000));
    const QByteArray body = archivedFile(c.lastZipPath(), QFileInfo(c.lastReportTextFile()).fileName());
    EXPECT_TRUE(body.startsWith(
        QStringLiteral("Name:Zoë 名前 \nEmail:z@e.cc\nSubject:[Client][ORVPro][2.9.0][Live][Login]\n").toUtf8()));
    EXPECT_TRUE(body.contains("Issue:Live Login\nCpuBrandModel:"));
    EXPECT_TRUE(body.contains("ORV Pro Version:"));

    // A given subject is kept; an empty message gives the block alone.
    c.setUserData(QStringLiteral("n"), QStringLiteral("e@x.cc"), QStringLiteral("Mine"), QString(), true, false, false,
                  false, false, false, false, false, false, false, QString(), false);
    EXPECT_EQ(c.lastSubject(), QStringLiteral("Mine"));
    EXPECT_TRUE(c.lastMessage().startsWith(QStringLiteral("ORV Client Version:")));
    EXPECT_TRUE(c.lastReportTextFile().isEmpty());
    c.cancelUpload();
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    g_home = &home;
    for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(v, (home.path() + QLatin1Char('/') + QString::fromLatin1(v)).toLocal8Bit());
    qputenv("ORV_HELPDESK_SETTINGS", (home.path() + QStringLiteral("/none.ini")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("AssistPanel"));
    GlobalData::instance()->initFromArguments({});
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    GlobalData::instance()->cleanUp();
    return rc;
}
