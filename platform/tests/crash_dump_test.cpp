// Crash and freeze dumps with a real crashing process: crash_child opens its log,
// installs the handler and faults; the test then reads the dump folder (under a
// temporary XDG_DATA_HOME) and the child's debug log.

#include <crash/crashdump.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct ChildRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;      // exit code, or the signal that ended the child
    QByteArray log;    // the child's debug log
    QStringList dumps; // files in the dump folder afterwards
    QByteArray out;
};

class CrashDumpTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    QString dumpDir() const { return tmp.path() + QStringLiteral("/xdg/ZOLT/OrvProClient/Dmp"); }

    ChildRun runChild(const QString& mode, const QStringList& extra = {})
    {
        ChildRun run;
        const QString logDir = tmp.path() + QStringLiteral("/log-") + mode;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.path() + QStringLiteral("/xdg"));
        env.remove(QStringLiteral("ORVPROCLIENT_LOG_PATH"));
        // A sanitizer build keeps the fault signals at their default, so that
        // the disposition found before ours is the same in every build.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") +
                                                       QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/crash_child"),
                    QStringList{mode, logDir} + extra);
        EXPECT_TRUE(child.waitForStarted(10000));
        EXPECT_TRUE(child.waitForFinished(180000)) << "child did not end";
        run.status = child.exitStatus();
        run.code = child.exitCode();
        run.out = child.readAll();
        const QFileInfoList logs = QDir(logDir).entryInfoList({QStringLiteral("*.log")}, QDir::Files);
        for (const QFileInfo& fi : logs) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly))
                run.log += f.readAll();
        }
        run.dumps = QDir(dumpDir()).entryList(QDir::Files, QDir::Name);
        return run;
    }

    QByteArray readDump(const QString& name) const
    {
        QFile f(dumpDir() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The writer's gdb section: every thread's stack with function names.
void expectGdbStacks(const QByteArray& dump, const QStringList& functions)
{
    const qsizetype from = dump.indexOf("== all threads (gdb) ==");
    const qsizetype to = dump.indexOf("== memory map ==");
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    const QString gdb = QString::fromUtf8(dump.mid(from, to - from));
    EXPECT_GE(gdb.count(QRegularExpression(QStringLiteral("\\nThread \\d+ "))), 2) << gdb.toStdString();
    for (const QString& f : functions)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\n#\\d+ .*\\b%1\\b").arg(f)).match(gdb).hasMatch())
            << f.toStdString() << "\n"
            << gdb.toStdString();
}

TEST_F(CrashDumpTest, FaultsLogTheirStackAndLeaveADump)
{
    struct Row {
        const char* mode;
        int signal;
        const char* code;
        const char* function; // in the faulting thread's stack
    } rows[] = {{"segv", SIGSEGV, "0xC0000005", "writeThroughNull"},
                {"abort", SIGABRT, "0x40000015", "abort"},
                // only runs on the alternate stack
                {"overflow", SIGSEGV, "0xC00000FD", "recurse"},
                {"fpe", SIGFPE, "0xC0000094", "divide"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        const QStringList before = QDir(dumpDir()).entryList(QDir::Files);
        const ChildRun run = runChild(QString::fromLatin1(r.mode));

        // The process still ends by its signal, as without the handler.
        EXPECT_EQ(run.status, QProcess::CrashExit) << run.out.toStdString();
        EXPECT_EQ(run.code, r.signal);

        const QString log = QString::fromUtf8(run.log);
        const QString first = QStringLiteral("Catch exception = %1 at 0x").arg(QLatin1String(r.code));
        const QString last = QStringLiteral("Stack above belongs to exception %1").arg(QLatin1String(r.code));
        const qsizetype a = log.indexOf(first);
        const qsizetype b = log.indexOf(last);
        ASSERT_GE(a, 0) << log.toStdString();
        ASSERT_GT(b, a);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("\\[C\\]\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]"
                                              "\\[\\d+\\] Catch exception = 0x[0-9A-F]{8} at 0x[0-9A-F]{16}\\r\\n"))
                .match(log)
                .hasMatch());
        // Stack lines between the two critical lines, the first naming the child.
        const QString stack = log.mid(a, b - a);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("\\] 1: \\S+, address 0x[0-9A-F]+\\. in /")).match(stack).hasMatch())
            << stack.toStdString();
        EXPECT_TRUE(stack.contains(QStringLiteral("crash_child"))) << stack.toStdString();

        // Exactly one new dump, naming the faulting thread and listing threads.
        QStringList added;
        for (const QString& name : run.dumps) {
            if (!before.contains(name))
                added << name;
        }
        ASSERT_EQ(added.size(), 1) << run.dumps.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(added[0].endsWith(QStringLiteral("_crash.dmp")));
        const QByteArray dump = readDump(added[0]);
        EXPECT_TRUE(dump.contains("faulting thread: ")) << dump.left(2000).toStdString();
        EXPECT_TRUE(dump.contains("== threads =="));
        EXPECT_GE(dump.count("\nthread "), 2);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("frames from the crash handler\\) ==\\n0x[0-9A-F]{16}\\n"))
                        .match(QString::fromUtf8(dump))
                        .hasMatch());
        EXPECT_TRUE(dump.contains("== memory map =="));
        // An overflowing stack is deeper than gdb's 512 frames: main is out of reach.
        expectGdbStacks(dump,
                        std::strcmp(r.mode, "overflow") ? QStringList{r.function, "main"} : QStringList{r.function});
        EXPECT_EQ(QFileInfo(dumpDir() + QLatin1Char('/') + added[0]).permissions() &
                      (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  0);
    }
}

TEST_F(CrashDumpTest, NoDumpSwitchLeavesTheDefaultBehaviour)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the default behaviour is the sanitizer's: it owns
    // the fault signals, reports the fault and exits with its own status.
    GTEST_SKIP() << "AddressSanitizer handles the fault signals itself";
#endif
    const ChildRun run = runChild(QStringLiteral("raise"), {QStringLiteral("-nodump")});
    EXPECT_EQ(run.status, QProcess::CrashExit);
    EXPECT_EQ(run.code, SIGSEGV);
    EXPECT_TRUE(run.log.contains("handler absent")) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("Catch exception"));
    EXPECT_TRUE(run.dumps.isEmpty());
}

TEST_F(CrashDumpTest, BreakpointIsLoggedOnceAndPassedOn)
{
    const ChildRun run = runChild(QStringLiteral("trap"));
    EXPECT_EQ(run.status, QProcess::CrashExit);
    EXPECT_EQ(run.code, SIGTRAP);
    EXPECT_EQ(run.log.count("Catch unhandle exception = 0x80000003\r\n"), 1) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("Catch exception ="));
    EXPECT_TRUE(run.dumps.isEmpty());
}

TEST_F(CrashDumpTest, FreezeDumpReplacesAFileOfTheSameName)
{
    // Stale files under every name the next seconds could give.
    QDir().mkpath(dumpDir());
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 20; ++s) {
        QFile f(dumpDir() + QLatin1Char('/') + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-hhmmss")) +
                QStringLiteral("_freezed.dmp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale content that must go\n");
    }
    const ChildRun run = runChild(QStringLiteral("freeze"));
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.out.toStdString();
    ASSERT_EQ(run.code, 0) << run.out.toStdString();
    const QString path = QString::fromUtf8(run.out).trimmed().split(QLatin1Char('\n')).last();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{8}-\\d{6}_freezed\\.dmp$")).match(path).hasMatch())
        << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dump = f.readAll();
    EXPECT_FALSE(dump.contains("stale content"));
    EXPECT_TRUE(dump.startsWith("process dump\n"));
    EXPECT_GE(dump.count("\nthread "), 2);
    expectGdbStacks(dump, {"writeFreezeDump", "main"});
}

// A handler another library installed before ours still gets the signal after
// ours has logged it and written the dump: a real fault (which recurs once our
// handler returns) and a raised one (abort).
TEST_F(CrashDumpTest, EarlierHandlerRunsAfterOurs)
{
    struct Row {
        const char* mode;
        int signal;
        const char* code;
    } rows[] = {{"segv", SIGSEGV, "0xC0000005"}, {"abort", SIGABRT, "0x40000015"}, {"fpe", SIGFPE, "0xC0000094"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        const QStringList before = QDir(dumpDir()).entryList(QDir::Files);
        const ChildRun run = runChild(QString::fromLatin1(r.mode), {QStringLiteral("-foreign")});
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.out.toStdString();
        EXPECT_EQ(run.code, 70) << run.out.toStdString();
        // Once, with the signal's own facts (a fault's code, not a re-raise).
        EXPECT_EQ(run.out.count("foreign handler: signal"), 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("foreign handler: signal %1 code ").arg(r.signal).toUtf8()));
        if (r.signal != SIGABRT) {
            EXPECT_FALSE(run.out.contains(QStringLiteral("signal %1 code -").arg(r.signal).toUtf8()));
        }
        EXPECT_EQ(run.log.count("Stack above belongs to exception"), 1) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains(QByteArray("Catch exception = ") + r.code));
        EXPECT_EQ(run.dumps.size(), before.size() + 1);
    }
}

TEST(CrashDumpPrune, KeepsTheFiveNewest)
{
    QTemporaryDir tmp;
    const QString dmp = tmp.path() + QStringLiteral("/Dmp");
    // A missing folder is no error.
    orv::platform::pruneDumpFolder(tmp.path());

    struct Row {
        int files;
        int removed;
    } rows[] = {{7, 2}, {6, 1}, {5, 0}, {2, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.files);
        QDir(dmp).removeRecursively();
        QDir().mkpath(dmp);
        for (int i = 0; i < r.files; ++i) {
            // Names run against modification times: d0 is the newest file.
            const QString p = dmp + QStringLiteral("/d%1.dmp").arg(i);
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            timespec times[2];
            clock_gettime(CLOCK_REALTIME, &times[0]);
            times[0].tv_sec -= 100 * (i + 1);
            times[1] = times[0];
            ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
        }
        orv::platform::pruneDumpFolder(tmp.path());
        QStringList expected;
        for (int i = 0; i < r.files - r.removed; ++i)
            expected << QStringLiteral("d%1.dmp").arg(i);
        EXPECT_EQ(QDir(dmp).entryList(QDir::Files, QDir::Name), expected);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
