// The hang and memory watchdog in a child process with 20 ms ticks: a blocked
// GUI thread ends with "app freezed.", a freeze dump, the restore state saved
// and exit code 70; a write transaction held by the frozen thread delays the
// save by at most its busy time and the process still ends; the memory limit;
// the QML quit path ends with 0; DISABLE_HANG_DETECT switches it off.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ChildRun {
    int exitCode = -1;
    QString out;
    qint64 sinceAliveMs = -1; // from the child's "alive" (its database made, its 4 s of work done) to its end
};

// The frozen children sleep 90 s, longer than the dump writer may spend on
// gdb (60 s), so only the watchdog ends them; they are killed after 120 s.
ChildRun runChild(const QString& mode, QTemporaryDir& home, bool disable = false, bool withoutGdb = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("ORVPROCLIENT_DATABASE_NAME"));
    if (disable)
        env.insert(QStringLiteral("DISABLE_HANG_DETECT"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("DISABLE_HANG_DETECT"));
    if (withoutGdb) // the dump writer finds no gdb and writes the rest of its dump
        env.insert(QStringLiteral("PATH"), home.path() + QStringLiteral("/no-tools"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/dataservice_watchdog_child"), {mode});
    ChildRun r;
    qint64 aliveAt = -1;
    // Read as it comes, to time the end from "alive": the database made before
    // it syncs to disk, which a machine writing much beside it makes slow.
    while (p.state() != QProcess::NotRunning && t.elapsed() < 120000) {
        p.waitForReadyRead(50);
        r.out += QString::fromLocal8Bit(p.readAll());
        if (aliveAt < 0 && r.out.contains(QStringLiteral("alive\n")))
            aliveAt = t.elapsed();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    if (aliveAt >= 0)
        r.sinceAliveMs = t.elapsed() - aliveAt;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out += QString::fromLocal8Bit(p.readAll());
    return r;
}

QString restoreState(QTemporaryDir& home)
{
    QStringList dbs;
    QDirIterator it(home.path(), {QStringLiteral("appData.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        dbs << it.next();
    if (dbs.isEmpty())
        return QStringLiteral("<no db>");
    QString value = QStringLiteral("<none>");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(dbs.first());
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT value FROM setting WHERE key = 'restoreState'")) && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return value;
}

QStringList dumps(QTemporaryDir& home)
{
    return QDir(home.path() + QStringLiteral("/data/ZOLT/OrvProClient/Dmp"))
        .entryList({QStringLiteral("*_freezed.dmp")}, QDir::Files);
}

} // namespace

TEST(Watchdog, FrozenGuiThreadEndsTheProcessWithDumpAndRestoreState)
{
    QTemporaryDir home;
    const ChildRun r = runChild(QStringLiteral("freeze"), home);
    EXPECT_EQ(70, r.exitCode) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("alive"))) << "the heartbeat kept a live GUI thread running";
    EXPECT_FALSE(r.out.contains(QStringLiteral("woke")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("app freezed."))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("stop app (terminateApp)")));
    EXPECT_EQ(1, dumps(home).size());
    EXPECT_EQ(QStringLiteral("restore-freeze"), restoreState(home));
}

TEST(Watchdog, WriteTransactionOfTheFrozenThreadDelaysButNeverBlocksTheEnd)
{
    // The dump's thread stacks are the crash dump test's: without gdb the
    // dump is quick, and the time measured is the watchdog's own.
    QTemporaryDir home;
    const ChildRun r = runChild(QStringLiteral("freeze-writing"), home, false, true);
    EXPECT_EQ(70, r.exitCode) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("app freezed.")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("restore state not saved"))) << r.out.toStdString();
    EXPECT_EQ(1, dumps(home).size());
    // From "alive": 3 s of silence, the dump, at most 2 s of waiting for the
    // database; a save that waited until the transaction ended would let the
    // child sleep on to its 90 s (exit code 0, "woke").
    EXPECT_GE(r.sinceAliveMs, 0) << r.out.toStdString();
    EXPECT_LT(r.sinceAliveMs, 20000);
    EXPECT_EQ(QStringLiteral("<none>"), restoreState(home)); // the held transaction never committed
}

TEST(Watchdog, MemoryLimitEndsTheProcessWithoutADump)
{
    QTemporaryDir home;
    const ChildRun r = runChild(QStringLiteral("memory"), home);
    EXPECT_EQ(70, r.exitCode) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("rss usage over limit:"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("alive")));
    EXPECT_TRUE(dumps(home).isEmpty());
    EXPECT_EQ(QStringLiteral("restore-memory"), restoreState(home));
}

TEST(Watchdog, QuitPathEndsWithZeroAndDisabledWatchdogNeverFires)
{
    QTemporaryDir home;
    const ChildRun quit = runChild(QStringLiteral("quit"), home);
    EXPECT_EQ(0, quit.exitCode) << quit.out.toStdString();
    EXPECT_TRUE(quit.out.contains(QStringLiteral("stop app (terminateApp)")));

    QTemporaryDir home2;
    const ChildRun off = runChild(QStringLiteral("disabled"), home2, true);
    EXPECT_EQ(0, off.exitCode) << off.out.toStdString();
    EXPECT_TRUE(off.out.contains(QStringLiteral("woke")));
    EXPECT_FALSE(off.out.contains(QStringLiteral("app freezed.")));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
