// GlobalData through construction, init and close in a private HOME with its
// own XDG folders. The steps depend on each other, so the tests of this file run
// in the order written against the one GlobalData of the process.
#include "certificatepinstore.h"
#include "globaldata.h"
#include "localdatabase.h"

#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The pointers are filled during the run, not at static initialisation, because Qt's GUI and QML
// objects need the application to exist first.
QTemporaryDir* g_home = nullptr;
QGuiApplication* g_app = nullptr;
QQmlApplicationEngine* g_engine = nullptr;
QQmlIncubationController* g_incubation = nullptr;
// Both log paths are found by the init test and read by the close test, when the files are
// complete.
QString g_debugLog;
QString g_historyLog;

// A file that can't be opened reads as empty, so the checks for expected log lines fail rather
// than crash.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the private home, then the application, then the leftovers of an earlier run. All of it
// has to be in place before the first GlobalData::instance() call.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_home = new QTemporaryDir;
        const QString h = g_home->path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        // Values inherited from the developer's shell would move the log or the database away from
        // the paths the tests look at.
        qunsetenv("ORVPROCLIENT_LOG_PATH");
        qunsetenv("ORVPROCLIENT_DATABASE_NAME");
        // An installation that configured the older stored-secret form's key.
        qputenv("ORVPROCLIENT_LEGACY_RECORD_KEY", "00112233445566778899aabbccddeeff");
        // Static because QGuiApplication refers to them for its whole life. The unknown screen
        // name is there for the preferScreen check, which expects -1.
        static int argc = 4;
        static char a0[] = "appstate_globaldata_test", a1[] = "-networklog", a2[] = "-screen=no-such-screen",
                    a3[] = "-debug";
        static char* argv[] = {a0, a1, a2, a3, nullptr};
        g_app = new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
        // The usual umask, and a data folder an older run left readable by
        // every local user.
        ::umask(022);
        // Spelled out by hand from XDG_DATA_HOME, organisation and application name; it must match
        // those settings or the client would never meet these leftovers.
        const QString data = h + "/data/ZOLT/OrvProClient";
        QDir().mkpath(data + "/log/ArdunDmp");
        QFile old(data + "/log/ArdunDmp/http_20200101_000000.txt");
        if (old.open(QIODevice::WriteOnly))
            old.write("server reply");
        old.close();
        // chmod sets the exact modes whatever mkpath produced. The init test expects 0700 and 0600
        // on the same paths, so the client has to tighten what already exists, not just what it
        // creates.
        for (const QString& d : {data, data + "/log", data + "/log/ArdunDmp"})
            ::chmod(QFile::encodeName(d).constData(), 0755);
        ::chmod(QFile::encodeName(old.fileName()).constData(), 0644);
    }
};

// Uses lstat, so a symbolic link would be judged itself and not its target. The mask drops the
// file type but keeps the set-id and sticky bits, so these would also break a comparison with
// 0700. A missing path fails the test and yields 0.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

QString home(const char* sub)
{
    return g_home->path() + QLatin1Char('/') + QLatin1String(sub);
}

// Unlike the lookups with false elsewhere, this one opens the connection if it is closed.
QSqlDatabase localDb()
{
    return QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName));
}

QString rawValue(const QString& sql)
{
    QSqlQuery q(localDb());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<none>");
    return q.value(0).toString();
}

void execSql(const QString& sql)
{
    QSqlQuery q(localDb());
    // A failed ASSERT leaves just this helper; the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
}

// Must be the first test to touch GlobalData, since the construction it examines happens once per
// process.
TEST(GlobalDataLifecycle, ConstructionMakesFoldersCacheLockAndKey)
{
    // A folder left by a client that ended: no live lock inside.
    const QString tempRoot = home("cache") + QStringLiteral("/ZOLT/OrvProClient/temp");
    // Shaped like a real cache folder, with a name of 32 hexadecimal digits and a face subfolder,
    // but without a lock file. Construction is expected to delete it.
    QDir().mkpath(tempRoot + QStringLiteral("/0123456789ABCDEF0123456789ABCDEF/face"));

    GlobalData* gd = GlobalData::instance();
    ASSERT_NE(gd, nullptr);
    EXPECT_EQ(gd, GlobalData::instance());

    EXPECT_EQ(gd->dataDirPath(), home("data") + QStringLiteral("/ZOLT/OrvProClient"));
    EXPECT_EQ(gd->logDirPath(), gd->dataDirPath() + QStringLiteral("/log"));
    for (const QString& p : {gd->dataDirPath(), gd->logDirPath(), gd->documentDirPath()})
        EXPECT_TRUE(QFileInfo(p).isDir()) << p.toStdString();

    const QFileInfo cache(gd->cacheDirPath());
    // The client's own folder sits beside the stale one, so the clean-up has to tell the two
    // apart.
    EXPECT_EQ(cache.absolutePath(), tempRoot);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(cache.fileName()).hasMatch())
        << cache.fileName().toStdString();
    EXPECT_TRUE(QFileInfo(cache.filePath() + QStringLiteral("/face")).isDir());
    EXPECT_TRUE(QFileInfo::exists(cache.filePath() + QStringLiteral("/.lock")));
    EXPECT_TRUE(gd->holdsCacheLock());
    EXPECT_FALSE(QDir(tempRoot + QStringLiteral("/0123456789ABCDEF0123456789ABCDEF")).exists());

    const QString key = gd->dataDirPath() + QStringLiteral("/record.key");
    struct stat st {};
    // The key protects the stored records, so its file must be readable by the owner alone. It
    // holds 32 bytes, that is 256 bits.
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
    EXPECT_EQ(st.st_size, 32);
    EXPECT_TRUE(gd->recordCipher().canEncrypt());

    const QString a = gd->createGUID();
    EXPECT_NE(a, gd->createGUID());
    // 32 characters leave no room for the dashes and braces of the usual UUID notation.
    EXPECT_EQ(a.size(), 32);
}

TEST(GlobalDataLifecycle, InitOpensDatabaseLogsAndThreadsAndVerifiesPeers)
{
    g_engine = new QQmlApplicationEngine;
    g_incubation = new QQmlIncubationController;
    // The engine does not take ownership of the controller, so it is held in a global that
    // outlives this test.
    g_engine->setIncubationController(g_incubation);
    GlobalData* gd = GlobalData::instance();
    ASSERT_TRUE(gd->init(g_engine));

    EXPECT_TRUE(QFileInfo::exists(gd->dataDirPath() + QStringLiteral("/appData.db")));
    ASSERT_TRUE(localDb().isOpen());
    // Write-ahead logging is also why the -wal and -shm files are expected further down.
    EXPECT_EQ(rawValue(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    // The database is new, so these 100 rows must have been put there during init.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM connectionHistory")), QStringLiteral("100"));

    const QStringList logs = QDir(gd->logDirPath()).entryList({QStringLiteral("*.log")}, QDir::Files);
    EXPECT_FALSE(logs.isEmpty()) << "debug log file";
    const QStringList history =
        QDir(gd->dataDirPath() + QStringLiteral("/history")).entryList({QStringLiteral("*.txt")}, QDir::Files);
    EXPECT_FALSE(history.isEmpty()) << "history log file";
    // Guarded so that a missing log fails the expectation above without first() being called on an
    // empty list.
    if (!logs.isEmpty())
        g_debugLog = gd->logDirPath() + QLatin1Char('/') + logs.first();
    if (!history.isEmpty())
        g_historyLog = gd->dataDirPath() + QStringLiteral("/history/") + history.first();

    // Checks the process-wide default, which requests without a configuration of their own take
    // over.
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);

    ASSERT_NE(gd->audioThread(), nullptr);
    EXPECT_EQ(gd->audioThread()->objectName(), QStringLiteral("Audio"));
    EXPECT_TRUE(gd->audioThread()->isRunning());
    ASSERT_NE(gd->usageThread(), nullptr);
    EXPECT_EQ(gd->usageThread()->objectName(), QStringLiteral("UsageLogger"));
    EXPECT_TRUE(gd->usageThread()->isRunning());

    ASSERT_NE(gd->usbManager(), nullptr);
    EXPECT_TRUE(gd->usbManager()->backend()->isInitialized());
    EXPECT_NE(gd->hwAccelChecker(), nullptr);

    // These getters reflect the command line set up in the environment: -networklog and -debug
    // were given, a switch against relaunching was not.
    EXPECT_TRUE(gd->networkLogEnabled());
    EXPECT_TRUE(gd->enableDebug());
    EXPECT_FALSE(gd->skipRelaunch());
    EXPECT_EQ(gd->preferScreen(), -1);
    EXPECT_EQ(gd->appXmlUrl(), QString::fromLatin1(GlobalData::kDefaultAppXmlUrl));
    EXPECT_GT(gd->installedMemoryKiB(), 0);

    // Owner-only under umask 022: the folders, the database with its WAL and
    // shared-memory files, both logs and what the older run left.
    const QString data = gd->dataDirPath();
    for (const QString& d : {data, gd->logDirPath(), data + "/history", data + "/log/ArdunDmp"})
        EXPECT_EQ(modeOf(d), mode_t(0700)) << d.toStdString();
    // SQLite normally removes the -wal and -shm files when the last connection closes, so their
    // modes can be checked only while the database is open.
    for (const QString& f : {data + "/appData.db", data + "/appData.db-wal", data + "/appData.db-shm", g_debugLog,
                             g_historyLog, data + "/log/ArdunDmp/http_20200101_000000.txt"})
        EXPECT_EQ(modeOf(f), mode_t(0600)) << f.toStdString();
}

// QML hands files over as file URLs with three slashes.
TEST(GlobalDataLifecycle, FileSizeOfAPathAndOfItsFileUrl)
{
    GlobalData* gd = GlobalData::instance();
    // The space in the name checks that the URL form is turned back into exactly this file name.
    const QString path = gd->dataDirPath() + QStringLiteral("/size probe.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    EXPECT_EQ(gd->getFileSize(path), 5);
    EXPECT_EQ(gd->getFileSize(QUrl::fromLocalFile(path).toString()), 5) << QUrl::fromLocalFile(path).toString().toStdString();
    // A missing file gives 0, the same result as an empty one, so callers can't tell the two
    // apart.
    EXPECT_EQ(gd->getFileSize(QStringLiteral("file:///no/such/file")), 0);
    QFile::remove(path);
}

// The appliance is told by its model name alone; this machine is none.
TEST(GlobalDataLifecycle, MdxApplianceByModelName)
{
    // White space around the name is ignored, so "MDX\n" as read from the system file counts. The
    // match is case-sensitive and tied to the start: "mdx-4208" and "XK-MDX" are not appliances.
    const struct {
        const char* model;
        bool mdx;
    } cases[] = {{"MDX-4208", true}, {"MDX\n", true}, {" MDX2", true}, {"mdx-4208", false},
                 {"XK-MDX", false},  {"", false},      {"Standard PC (Q35 + ICH9, 2009)", false}};
    for (const auto& c : cases)
        EXPECT_EQ(GlobalData::isMdxModelName(QString::fromLatin1(c.model)), c.mdx) << c.model;
    // Works out the expected answer from the same system file, so the test holds on any machine;
    // where the file can't be read, the answer is false.
    QFile dmi(QStringLiteral("/sys/class/dmi/id/product_name"));
    const bool here = dmi.open(QIODevice::ReadOnly) && QString::fromUtf8(dmi.readAll()).trimmed().startsWith("MDX");
    EXPECT_EQ(GlobalData::instance()->property("isMDX").toBool(), here);
}

TEST(GlobalDataLifecycle, IdlePollReportsIdleAfterTwoQuietTicks)
{
    GlobalData* gd = GlobalData::instance();
    // Created before the poll is started so that the change signal can't be missed.
    QSignalSpy spy(gd, &GlobalData::asyncLoadIdleChanged);
    gd->rearmAsyncLoadIdle(true);
    EXPECT_FALSE(gd->asyncLoadIdle());
    EXPECT_TRUE(gd->idlePollTimer()->isActive());
    EXPECT_TRUE(spy.wait(3000));
    EXPECT_TRUE(gd->asyncLoadIdle());
    // The timer stops itself once idle has been reported; another rearm is needed to poll again.
    EXPECT_FALSE(gd->idlePollTimer()->isActive());

    // Rearming with false clears the idle flag too, but leaves the timer stopped.
    gd->rearmAsyncLoadIdle(false);
    EXPECT_FALSE(gd->asyncLoadIdle());
    EXPECT_FALSE(gd->idlePollTimer()->isActive());
}

TEST(GlobalDataLifecycle, ZipLogFilesPacksLogsAndDumpsAndKeepsThem)
{
    GlobalData* gd = GlobalData::instance();
    // The log and the dump lie in different folders, so the archive has to gather from both.
    const QString log = gd->logDirPath() + QStringLiteral("/zip_me.log");
    const QString dump = gd->dataDirPath() + QStringLiteral("/Dmp/crash_1.dmp");
    QDir().mkpath(QFileInfo(dump).absolutePath());
    for (const QString& p : {log, dump}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content\n");
    }
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("logs.zip"));
    gd->zipLogFiles(archive);
    // The archive is read back with Python's zipfile module, so a file that just the client's own
    // code could read would not pass.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys,zipfile;print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"),
              archive});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QStringList names =
        QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Entries are expected by bare file name, without their folders.
    EXPECT_TRUE(names.contains(QStringLiteral("zip_me.log"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("crash_1.dmp")));
    // Packing copies; the originals have to survive it.
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_TRUE(QFile::exists(dump));
    QFile::remove(log);
    QFile::remove(dump);
}

TEST(GlobalDataLifecycle, EncryptedRecordsAcceptOnlyKeyValueTables)
{
    GlobalData* gd = GlobalData::instance();
    ASSERT_TRUE(gd->updateDBRecordEncrypt(QStringLiteral("ztoken"), QStringLiteral("M1"), QStringLiteral("a b@c")));
    const QString raw = rawValue(QStringLiteral("SELECT value FROM ztoken WHERE key='M1'"));
    // The "v2:" prefix marks the current stored form. The raw column is read with plain SQL to see
    // what really lies on disk.
    EXPECT_TRUE(raw.startsWith(QLatin1String("v2:"))) << raw.toStdString();
    EXPECT_FALSE(raw.contains(QLatin1String("a b@c")));
    // The query returns the text percent-encoded: in "a b@c" the space becomes %20 and the at sign
    // %40. decodeRecord, checked next, gives the plain text back.
    EXPECT_EQ(gd->queryDBRecordEncrypt(QStringLiteral("ztoken"), QStringLiteral("M1")), QStringLiteral("a%20b%40c"));
    EXPECT_EQ(gd->decodeRecord(raw), QStringLiteral("a b@c"));

    ASSERT_TRUE(gd->updateDBRecordEncrypt(QStringLiteral("localMultiServerConfig"), QStringLiteral("pin"),
                                          QStringLiteral("1234")));
    EXPECT_EQ(gd->queryDBRecordEncrypt(QStringLiteral("localMultiServerConfig"), QStringLiteral("pin")),
              QStringLiteral("1234"));

    // The default comes back when the table is allowed but the key is absent; without a default
    // the result is empty.
    EXPECT_EQ(gd->queryDBRecordEncrypt(QStringLiteral("ztoken"), QStringLiteral("absent"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_EQ(gd->queryDBRecordEncrypt(QStringLiteral("ztoken"), QStringLiteral("absent")), QString());

    // Older databases hold the XOR form; it still reads with the short decoding.
    execSql(QStringLiteral("INSERT OR REPLACE INTO ztoken (key, value) VALUES ('OLD', '%1')")
                .arg(gd->recordCipher().encodeLegacy(QStringLiteral("t k"))));
    EXPECT_EQ(gd->queryDBRecordEncrypt(QStringLiteral("ztoken"), QStringLiteral("OLD")), QStringLiteral("t%20k"));

    // Table names come from QML; anything but a key/value table is refused.
    const QString hostile[] = {QStringLiteral("ztoken (key, value) VALUES ('x','y'); DROP TABLE ztoken; --"),
                               QStringLiteral("ZIDAccounts"), QStringLiteral("sqlite_master"), QString()};
    // A refused table yields an empty string even though a default is passed, unlike an absent
    // key, which yields the default.
    for (const QString& t : hostile) {
        EXPECT_FALSE(gd->updateDBRecordEncrypt(t, QStringLiteral("k"), QStringLiteral("v"))) << t.toStdString();
        EXPECT_EQ(gd->queryDBRecordEncrypt(t, QStringLiteral("k"), QStringLiteral("def")), QString())
            << t.toStdString();
    }
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM ztoken")), QStringLiteral("2"));
}

TEST(GlobalDataLifecycle, TokenConversionConvertsPlainBase64Only)
{
    GlobalData* gd = GlobalData::instance();
    // Starts from an empty table, so that the rows inserted below are the whole input.
    execSql(QStringLiteral("DELETE FROM ZIDAccounts"));
    EXPECT_TRUE(gd->encryptZIDTokensInDB()) << "empty table";

    const auto b64 = [](const char* s) { return QString::fromLatin1(QByteArray(s).toBase64()); };
    // Two values that are already protected, one in the current and one in the older form; the
    // conversion must recognise both and leave them alone.
    const QString current = gd->encodeRecord(QStringLiteral("already-current"));
    const QString legacy = gd->recordCipher().encodeLegacy(QStringLiteral("already-legacy-token"));
    // One row per case: u1 has plain Base64 to convert, the row with an empty userID is to be
    // skipped, u3 is already protected, and u4 has nothing to convert.
    execSql(QStringLiteral("INSERT INTO ZIDAccounts (userID, accessToken, refreshToken) VALUES "
                           "('u1', '%1', '%2'), ('', '%3', '%3'), ('u3', '%4', '%5'), ('u4', NULL, '')")
                .arg(b64("eyJhbGciOi.access"), b64("refresh-1"), b64("untouched"), current, legacy));

    ASSERT_TRUE(gd->encryptZIDTokensInDB());
    const QString a1 = rawValue(QStringLiteral("SELECT accessToken FROM ZIDAccounts WHERE userID='u1'"));
    const QString r1 = rawValue(QStringLiteral("SELECT refreshToken FROM ZIDAccounts WHERE userID='u1'"));
    EXPECT_TRUE(a1.startsWith(QLatin1String("v2:")));
    EXPECT_EQ(gd->decodeRecord(a1), QStringLiteral("eyJhbGciOi.access"));
    EXPECT_EQ(gd->decodeRecord(r1), QStringLiteral("refresh-1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT accessToken FROM ZIDAccounts WHERE userID=''")), b64("untouched"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT accessToken FROM ZIDAccounts WHERE userID='u3'")), current);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT refreshToken FROM ZIDAccounts WHERE userID='u3'")), legacy);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT accessToken FROM ZIDAccounts WHERE userID='u4'")), QString());

    // A rerun leaves everything as it is.
    ASSERT_TRUE(gd->encryptZIDTokensInDB());
    // Compares the stored text and not the decoded token, so encrypting the value a second time
    // would be noticed.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT accessToken FROM ZIDAccounts WHERE userID='u1'")), a1);
}

TEST(GlobalDataLifecycle, FailedTokenConversionRollsEveryRowBack)
{
    GlobalData* gd = GlobalData::instance();
    execSql(QStringLiteral("DELETE FROM ZIDAccounts"));
    const auto b64 = [](const char* s) { return QString::fromLatin1(QByteArray(s).toBase64()); };
    execSql(QStringLiteral("INSERT INTO ZIDAccounts (userID, accessToken, refreshToken) VALUES "
                           "('u1', '%1', '%1'), ('u2', '%2', '%2'), ('u3', '%3', '%3')")
                .arg(b64("t1"), b64("t2"), b64("t3")));
    // Makes the update of the middle row fail. RAISE(ABORT) undoes just the failing statement and
    // leaves the surrounding transaction open, so restoring u1 is up to the conversion's own
    // rollback.
    execSql(QStringLiteral("CREATE TRIGGER failSecond BEFORE UPDATE ON ZIDAccounts WHEN NEW.userID = 'u2' "
                           "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));

    EXPECT_FALSE(gd->encryptZIDTokensInDB());
    // The trigger has to go before the conversion is tried again below, or u2 would fail once
    // more.
    execSql(QStringLiteral("DROP TRIGGER failSecond"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT accessToken FROM ZIDAccounts WHERE userID='u1'")), b64("t1"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT accessToken FROM ZIDAccounts WHERE userID='u2'")), b64("t2"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT refreshToken FROM ZIDAccounts WHERE userID='u3'")), b64("t3"));

    // The database is usable again: no transaction was left open.
    EXPECT_TRUE(gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("after"), QStringLiteral("1")));
    // With the trigger gone, the same rows convert, so the failure left them in a state that can
    // be retried.
    EXPECT_TRUE(gd->encryptZIDTokensInDB());
}

TEST(GlobalDataLifecycle, CloseRemovesCacheClosesDatabaseAndStopsThreads)
{
    GlobalData* gd = GlobalData::instance();
    // Taken before close, together with the thread pointers below, because afterwards GlobalData
    // may no longer give them out.
    const QString cache = gd->cacheDirPath();
    // A file inside the subfolder means that close has to remove the tree recursively; removing an
    // empty folder would not be enough.
    QFile f(cache + QStringLiteral("/face/x.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A QPointer turns null if the thread object is deleted during close, so the wait further down
    // is skipped in that case.
    QPointer<QThread> audio = gd->audioThread();
    QThread* usage = gd->usageThread();

    ASSERT_TRUE(gd->close());
    EXPECT_FALSE(QDir(cache).exists());
    EXPECT_FALSE(gd->holdsCacheLock());
    EXPECT_FALSE(QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName), false).isOpen());
    EXPECT_EQ(gd->engine(), nullptr);
    EXPECT_EQ(gd->logFile(), nullptr);
    EXPECT_EQ(gd->usbManager(), nullptr);
    // wait also returns true for a thread that has already finished, so it makes no difference
    // whether close waited itself.
    EXPECT_TRUE(usage->wait(5000));
    if (audio) {
        EXPECT_TRUE(audio->wait(5000));
    }

    // Everything init and close logged reached the two log files.
    const QByteArray debugLog = readAll(g_debugLog);
    for (const char* line :
         {"Enable network log file", "Native OpenSSL version:", "System Memory:", "Enable debug mode",
          "database connectOptions: QSQLITE_BUSY_TIMEOUT=5000", "localDB closed"})
        EXPECT_TRUE(debugLog.contains(line)) << line;
    const QByteArray historyLog = readAll(g_historyLog);
    // The version is spelled out in full here, so this line has to change whenever the client's
    // version does.
    EXPECT_TRUE(historyLog.contains("[General] Start ORV Client (Version: 2.9.0.1770)"));
    EXPECT_TRUE(historyLog.contains("[General] Close ORV Client"));
    // The text is the secret stored by the encrypted record test earlier in this process, which is
    // why that test has to run before this one.
    EXPECT_FALSE(debugLog.contains("a b@c")) << "secrets never reach the log";

    // A later table operation opens the file again.
    EXPECT_TRUE(gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("late"), QStringLiteral("1")));
    // Closes the connection that the late write reopened, so it isn't left open when the process
    // ends.
    QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName), false).close();
}

} // namespace
