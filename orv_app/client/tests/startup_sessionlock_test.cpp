// Lock names and the lock between two real processes.
#include "startup/zoltlockfile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SessionLockName, DigestWithSlashes)
{
    // Expected names from an independent Base64/SHA-1 computation.
    const struct {
        const char* sid;
        const char* name;
    } cases[] = {
        {"sid0000", "aj8u09pyRpbDJRcM7R27kjvE+6g="}, // no "/": 28 characters
        {"sid0001", "lO5P3iQIfdBoWNanS4HZSIofM="},   // lO5P3i/uQIf…: "/u" removed
        {"sid0008", "mjSF8nD8l5ghU5gqML7dFkd="},     // two separate "/": 24 characters
        {"sid3847", "6SQKkmVb+fzh50dEBoc="},         // four
        {"sid325", "zEV3JANWtqAEK+B8uW5o2QOO4="},    // "//": the second "/" goes as the follower
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoltLockFile::lockName(QString::fromLatin1(c.sid)), QString::fromLatin1(c.name)) << c.sid;
    EXPECT_EQ(ZoltLockFile::lockName(QStringLiteral("sid0008")).size(), 24);
    // Only the bytes before a NUL count.
    EXPECT_EQ(ZoltLockFile::lockName(QString::fromLatin1("sid0000\0tail", 12)),
              ZoltLockFile::lockName(QStringLiteral("sid0000")));
    EXPECT_EQ(ZoltLockFile::lockName(QString(QChar(0)) + QStringLiteral("x")), QString());
}

TEST(SessionLockName, NoSessionTakesNoLock)
{
    QTemporaryDir dir;
    ZoltLockFile lock(QString(), dir.path());
    EXPECT_EQ(lock.lockFile(), nullptr);
    EXPECT_TRUE(lock.acquire(100));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

namespace {
QString probePath()
{
    return QString::fromLocal8Bit(qgetenv("ORV_BINARY_DIR")) + QStringLiteral("/bin/startup_lockprobe");
}

int runProbe(const QString& dir, const QString& sid)
{
    QProcess p;
    p.start(probePath(), {dir, sid, QStringLiteral("0")});
    EXPECT_TRUE(p.waitForFinished(10000));
    return p.exitCode();
}
} // namespace

TEST(SessionLockProcesses, SecondHolderOfSameSessionIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess first;
    first.start(probePath(), {dir.path(), QStringLiteral("sessionA"), QStringLiteral("3000")});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(first.waitForReadyRead(5000));
    EXPECT_EQ(first.readAll().trimmed(), QByteArray("locked"));

    EXPECT_EQ(runProbe(dir.path(), QStringLiteral("sessionA")), 3); // refused
    EXPECT_EQ(runProbe(dir.path(), QStringLiteral("sessionB")), 0); // other session runs
    EXPECT_EQ(runProbe(dir.path(), QString()), 0);                  // no launch URL: never refused

    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(runProbe(dir.path(), QStringLiteral("sessionA")), 0); // free again
}

TEST(SessionLockProcesses, StaleLockOfKilledHolderIsTakenOver)
{
    QTemporaryDir dir;
    QProcess first;
    first.start(probePath(), {dir.path(), QStringLiteral("sessionC"), QStringLiteral("30000")});
    ASSERT_TRUE(first.waitForReadyRead(5000));
    first.kill();
    first.waitForFinished(5000);
    EXPECT_EQ(runProbe(dir.path(), QStringLiteral("sessionC")), 0);
}
