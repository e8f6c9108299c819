// QLogFile end to end: real spdlog files in a temporary folder, fed through Qt's
// message system.

#include "LogCleanup.h"
#include "QLogFile.h"

#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

QStringList g_captured;
void captureHandler(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    g_captured << msg;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void setAge(const QString& p, qint64 ageSecs)
{
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= ageSecs;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
}

QString givenFile(const QString& p, qint64 size, qint64 ageSecs)
{
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    f.close();
    setAge(p, ageSecs);
    return p;
}

class QLogFileTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString given; // folder handed to init

    void SetUp() override
    {
        given = tmp.path() + QStringLiteral("/data/log");
        QDir().mkpath(given);
        for (const char* v : {"ORVPROCLIENT_MAX_LOG_COUNT", "ORVPROCLIENT_MAX_LOG_SIZE_KB", "ORVPROCLIENT_LOG_PATH"})
            qunsetenv(v);
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        for (const char* v : {"ORVPROCLIENT_MAX_LOG_COUNT", "ORVPROCLIENT_MAX_LOG_SIZE_KB", "ORVPROCLIENT_LOG_PATH"})
            qunsetenv(v);
    }
};

const QRegularExpression kDebugLine(
    QStringLiteral("^\\[([DIWEC])\\]\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\[\\d+\\] (.*)$"));

TEST_F(QLogFileTest, WritesRedactedLinesInTheDebugPatternAndHistory)
{
    auto log = std::make_unique<QLogFile>();
    ASSERT_TRUE(log->init(given));
    const QString debugPath = QLogFile::currentDebugLogPath();
    const QString historyPath = QLogFile::currentHistoryLogPath();
    const QString base = QLogFile::baseName();
    EXPECT_EQ(base, QStringLiteral("orv_common_logfile_test"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1_\\d{8}_\\d{6}\\.log$").arg(base))
                    .match(QFileInfo(debugPath).fileName())
                    .hasMatch())
        << debugPath.toStdString();
    EXPECT_EQ(QFileInfo(debugPath).absolutePath(), QFileInfo(given).absoluteFilePath());
    EXPECT_EQ(QFileInfo(historyPath).absolutePath(), QDir::cleanPath(tmp.path() + QStringLiteral("/data/history")));
    EXPECT_EQ(QFileInfo(historyPath).completeBaseName(), QFileInfo(debugPath).completeBaseName());

    qDebug("debug line");
    qInfo("login with password=hunter2&x=1");
    qWarning("warn line");
    // Warnings are flushed at once, so everything up to here is on disk now.
    const QList<QByteArray> lines = readAll(debugPath).split('\n');
    ASSERT_GE(lines.size(), 4);
    QStringList levels, texts;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(lines[i].endsWith('\r')) << lines[i].toStdString();
        const auto m = kDebugLine.match(QString::fromUtf8(lines[i].chopped(1)));
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        levels << m.captured(1);
        texts << m.captured(2);
    }
    EXPECT_EQ(levels, QStringList({"D", "I", "W"}));
    EXPECT_EQ(texts, QStringList({"debug line", "login with password=***&x=1", "warn line"}));

    QLogFile::userLog()->info("[General] Start ORV Client");
    QLogFile::userLog()->flush();
    const QByteArray history = readAll(historyPath);
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^\\[\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[General\\] Start ORV Client\\r\\n$"))
            .match(QString::fromUtf8(history))
            .hasMatch())
        << history.toStdString();

    log.reset();
    EXPECT_FALSE(QLogFile::userLog());
    EXPECT_TRUE(QLogFile::currentDebugLogPath().isEmpty());
    const qint64 sizeAfterClose = QFileInfo(debugPath).size();
    qDebug("after close"); // reaches Qt's default output, not the file
    EXPECT_EQ(QFileInfo(debugPath).size(), sizeAfterClose);
}

// A message that ends in its own line break still gives exactly one line in
// the pattern; the sink's "\r\n" is the only line end.
TEST_F(QLogFileTest, TrailingLineBreaksOfAMessageAreNotWritten)
{
    QLogFile log;
    ASSERT_TRUE(log.init(given));
    const struct {
        const char* message;
        const char* text;
    } cases[] = {
        {"Joystick not found.\n", "Joystick not found."},
        {"crlf\r\n", "crlf"},
        {"several\n\r\n\n", "several"},
        {"a\nb\n", "a\nb"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        qWarning("%s", c.message);
    QByteArray expected;
    for (const auto& c : cases)
        expected += QByteArray(c.text) + "\r\n";
    // Warnings are flushed at once; with the line prefixes taken away the
    // file must hold the texts and one "\r\n" each, nothing more.
    const QString all = QString::fromUtf8(readAll(QLogFile::currentDebugLogPath()));
    QString texts = all;
    texts.remove(QRegularExpression(QStringLiteral("^\\[W\\]\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]\\[\\d+\\] "),
                                    QRegularExpression::MultilineOption));
    EXPECT_EQ(texts.toUtf8(), expected) << all.toStdString();
}

// Under the usual umask the logs still come out owner-only, and what an
// older run left readable by others is tightened.
TEST_F(QLogFileTest, FoldersAndFilesAreOwnerOnlyWhateverTheUmask)
{
    const mode_t oldMask = ::umask(022);
    ::chmod(QFile::encodeName(given).constData(), 0755);
    const QString old = givenFile(given + QStringLiteral("/orv_common_logfile_test_20200101_000000.log"), 10, 0);
    const QString oldDump = givenFile(given + QStringLiteral("/ArdunDmp/http_20200101_000000.txt"), 10, 0);
    // A link inside to a file outside: the file outside is not the logs' own.
    const QString outside = givenFile(tmp.path() + QStringLiteral("/outside.txt"), 10, 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(given + "/link.log").constData()), 0);
    for (const QString& p : {old, oldDump, outside, given + QStringLiteral("/ArdunDmp")})
        ::chmod(QFile::encodeName(p).constData(), QFileInfo(p).isDir() ? 0755 : 0644);
    {
        QLogFile log;
        ASSERT_TRUE(log.init(given));
        qWarning("a line");
        const auto mode = [](const QString& p) {
            struct stat st {};
            EXPECT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0) << p.toStdString();
            return st.st_mode & 07777;
        };
        EXPECT_EQ(mode(given), 0700u);
        EXPECT_EQ(mode(QFileInfo(QLogFile::currentHistoryLogPath()).absolutePath()), 0700u);
        EXPECT_EQ(mode(QLogFile::currentDebugLogPath()), 0600u);
        EXPECT_EQ(mode(QLogFile::currentHistoryLogPath()), 0600u);
        EXPECT_EQ(mode(old), 0600u);
        EXPECT_EQ(mode(oldDump), 0600u);
        EXPECT_EQ(mode(given + QStringLiteral("/ArdunDmp")), 0700u);
        EXPECT_EQ(mode(outside), 0644u);
    }
    // A folder named by ORVPROCLIENT_LOG_PATH that does not exist yet is
    // made owner-only too.
    const QString moved = tmp.path() + QStringLiteral("/elsewhere/logs");
    qputenv("ORVPROCLIENT_LOG_PATH", moved.toUtf8());
    {
        QLogFile log;
        ASSERT_TRUE(log.init(given));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(moved).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::stat(QFile::encodeName(QLogFile::currentDebugLogPath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    ::umask(oldMask);
}

TEST_F(QLogFileTest, DebugLinesReachTheFileThroughThePeriodicFlush)
{
    QLogFile log;
    ASSERT_TRUE(log.init(given));
    qDebug("only a debug line");
    const QString path = QLogFile::currentDebugLogPath();
    bool seen = false;
    for (int i = 0; i < 40 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = readAll(path).contains("only a debug line\r\n");
    }
    EXPECT_TRUE(seen);
}

TEST_F(QLogFileTest, LinesFromSeveralThreadsStayWhole)
{
    QLogFile log;
    ASSERT_TRUE(log.init(given));
    constexpr int kPerThread = 2000;
    auto writer = [](char tag) {
        for (int i = 0; i < kPerThread; ++i)
            qDebug("%c-%04d-%s", tag, i, QByteArray(60, tag).constData());
    };
    std::thread a(writer, 'a');
    writer('b');
    a.join();
    qWarning("end");
    int whole[2] = {0, 0};
    for (const QByteArray& raw : readAll(QLogFile::currentDebugLogPath()).split('\n')) {
        if (raw.isEmpty())
            continue;
        const auto m = kDebugLine.match(QString::fromUtf8(raw.chopped(1)));
        ASSERT_TRUE(m.hasMatch()) << raw.toStdString();
        const QString text = m.captured(2);
        if (text == QLatin1String("end"))
            continue;
        const QChar tag = text.at(0);
        ASSERT_TRUE(text.endsWith(QString(60, tag))) << raw.toStdString();
        ++whole[tag == QLatin1Char('a') ? 0 : 1];
    }
    EXPECT_EQ(whole[0], kPerThread);
    EXPECT_EQ(whole[1], kPerThread);
}

TEST_F(QLogFileTest, EnvironmentOverridesBudgetsCountAndFolder)
{
    struct Row {
        const char* kb;
        std::uint64_t dump, log;
    } rows[] = {{"3", 2048, 1024},
                {"1", 682, 342},
                {"0", 0, 0},
                {"junk", 0, 0},
                // 100 TiB: the split must not wrap around
                {"107374182400", 73300775185066ULL, 36650387592534ULL}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kb);
        qputenv("ORVPROCLIENT_MAX_LOG_SIZE_KB", r.kb);
        qputenv("ORVPROCLIENT_MAX_LOG_COUNT", "7");
        QLogFile log;
        ASSERT_TRUE(log.init(given));
        EXPECT_EQ(log.dumpBudget(), r.dump);
        EXPECT_EQ(log.logBudget(), r.log);
        EXPECT_EQ(log.maxDebugLogCount(), 7);
        QThreadPool::globalInstance()->waitForDone();
    }

    // The debug log moves, the history stays beside the folder given to init.
    const QString moved = tmp.path() + QStringLiteral("/elsewhere/logs");
    qunsetenv("ORVPROCLIENT_MAX_LOG_SIZE_KB");
    qputenv("ORVPROCLIENT_LOG_PATH", moved.toUtf8());
    QLogFile log;
    ASSERT_TRUE(log.init(given));
    EXPECT_EQ(QFileInfo(QLogFile::currentDebugLogPath()).absolutePath(), moved);
    EXPECT_TRUE(QFileInfo::exists(QLogFile::currentDebugLogPath()));
    EXPECT_EQ(QFileInfo(QLogFile::currentHistoryLogPath()).absolutePath(),
              QDir::cleanPath(tmp.path() + QStringLiteral("/data/history")));
    const auto info = QLogFile::activeLogInfo();
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.dir, moved);
}

TEST_F(QLogFileTest, StartupCleanupWithZeroBudgetKeepsOnlyRecentAndCurrentFiles)
{
    const QString base = QLogFile::baseName();
    const QString old1 = givenFile(given + QStringLiteral("/%1_20240101_000000.log").arg(base), 100, 7200);
    const QString oldOther = givenFile(given + QStringLiteral("/notes.txt"), 100, 7200);
    const QString recent = givenFile(given + QStringLiteral("/recent.txt"), 100, 59 * 60);
    const QString oldHistory =
        givenFile(tmp.path() + QStringLiteral("/data/history/%1_20240101_000000.txt").arg(base), 100, 7200);
    const QString agent = givenFile(given + QStringLiteral("/ArdunDmp/ws_1.txt"), 100, 7200);
    qputenv("ORVPROCLIENT_MAX_LOG_SIZE_KB", "0");

    QLogFile log;
    ASSERT_TRUE(log.init(given));
    qWarning("written now");
    QThreadPool::globalInstance()->waitForDone();

    EXPECT_FALSE(QFileInfo::exists(old1));
    EXPECT_FALSE(QFileInfo::exists(oldOther));
    EXPECT_FALSE(QFileInfo::exists(oldHistory));
    EXPECT_FALSE(QFileInfo::exists(agent));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(QLogFile::currentDebugLogPath()));
    EXPECT_TRUE(QFileInfo::exists(QLogFile::currentHistoryLogPath()));
}

TEST_F(QLogFileTest, DebugLogRotatesIntoNumberedBackup)
{
    qputenv("ORVPROCLIENT_LOG_PATH", (tmp.path() + QStringLiteral("/rot")).toUtf8());
    QLogFile log;
    ASSERT_TRUE(log.init(given));
    const QString path = QLogFile::currentDebugLogPath();
    const QString line(1000, QLatin1Char('r'));
    for (int i = 0; i < 10700; ++i) // a little over 10 MiB
        qDebug("%s", qPrintable(line));
    qWarning("after rotation");
    const QFileInfo fi(path);
    const QString backup = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".1.log");
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_LE(QFileInfo(backup).size(), 10485760);
    EXPECT_TRUE(readAll(path).endsWith("after rotation\r\n"));
    // The lookup never takes a backup for the active file.
    EXPECT_EQ(QLogFile::activeLogInfo().file, fi.absoluteFilePath());
}

TEST_F(QLogFileTest, ActiveLogInfoPicksNewestThenFirstName)
{
    const QString dir = tmp.path() + QStringLiteral("/auto");
    const QString base = QLogFile::baseName();
    const QString a = givenFile(dir + QStringLiteral("/%1_b.log").arg(base), 1, 100);
    const QString b = givenFile(dir + QStringLiteral("/%1_a.log").arg(base), 1, 100);
    givenFile(dir + QStringLiteral("/%1_c.1.log").arg(base), 1, 0); // rotated backup
    givenFile(dir + QStringLiteral("/zzz_newest.log"), 1, 0);       // other base name
    // Equal times: the name that sorts first wins.
    setAge(a, 100);
    setAge(b, 100);
    QLogFile::setAutomationLogDirOverride(true, dir);
    auto info = QLogFile::activeLogInfo();
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.file, QFileInfo(b).absoluteFilePath());
    EXPECT_EQ(info.resolvedBy, QStringLiteral("active-name-mtime-lexicographical"));

    // Without a file of this program, any debug log counts.
    QFile::remove(a);
    QFile::remove(b);
    info = QLogFile::activeLogInfo();
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(QFileInfo(info.file).fileName(), QStringLiteral("zzz_newest.log"));

    QFile::remove(dir + QStringLiteral("/zzz_newest.log"));
    EXPECT_EQ(QLogFile::activeLogInfo().status, 3);

    QLogFile::setAutomationLogDirOverride(true, tmp.path() + QStringLiteral("/missing"));
    info = QLogFile::activeLogInfo();
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.dir, tmp.path() + QStringLiteral("/missing"));
    QLogFile::setAutomationLogDirOverride(false, {});
}

TEST_F(QLogFileTest, UnopenableFileFailsInitAndLeavesHandlerAlone)
{
    // A plain file where the log folder should be: the debug log cannot open.
    const QString blocker = tmp.path() + QStringLiteral("/blocker");
    givenFile(blocker, 1, 0);
    qputenv("ORVPROCLIENT_LOG_PATH", blocker.toUtf8());
    g_captured.clear();
    const QtMessageHandler before = qInstallMessageHandler(captureHandler);
    {
        QLogFile log;
        EXPECT_FALSE(log.init(given));
        EXPECT_FALSE(QLogFile::debugLog());
        qDebug("still captured");
    }
    qInstallMessageHandler(before);
    ASSERT_EQ(g_captured.size(), 2);
    EXPECT_TRUE(g_captured[0].startsWith(QStringLiteral("qlogfile init failed: "))) << g_captured[0].toStdString();
    EXPECT_EQ(g_captured[1], QStringLiteral("still captured"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
