// Clean-up of old log files on real files in a temporary folder. Birth times are
// real (statx) where the order matters and modification times are set with
// utimensat, so a rule that sorted by the wrong time would delete other files.

#include "LogCleanup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace orv::logcleanup;

namespace {

class LogCleanupTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    QString path(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }

    // Creates `rel` with `size` bytes, last modified `ageSecs` seconds ago.
    QString givenFile(const QString& rel, qint64 size = 10, qint64 ageSecs = 7200)
    {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        f.close();
        setAge(p, ageSecs);
        return p;
    }
    static void setAge(const QString& p, qint64 ageSecs)
    {
        timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= ageSecs;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0), 0);
    }
    bool exists(const QString& rel) const { return QFileInfo::exists(path(rel)); }
};

TEST_F(LogCleanupTest, CountRuleDeletesOldestBornWithBackupsAndIgnoresOthers)
{
    // Created from the highest name down, so birth order is the reverse of name
    // order; modification times follow name order, the opposite of birth.
    for (int i = 30; i >= 0; --i) {
        givenFile(QStringLiteral("app_202501%1_000000.log").arg(i, 2, 10, QLatin1Char('0')), 10, 7200 - i * 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(12)); // beyond the file system's time granularity
    }
    for (int b = 1; b <= 5; ++b) {
        givenFile(QStringLiteral("app_20250130_000000.%1.log").arg(b));
        givenFile(QStringLiteral("app_20250129_000000.%1.log").arg(b));
    }
    givenFile(QStringLiteral("app_20250101_000000.2.log")); // backup of a kept file: never counted
    givenFile(QStringLiteral("other_20240101_000000.log"));
    givenFile(QStringLiteral("app_old.txt"));

    const QStringList removed = applyCountRule(tmp.path(), QStringLiteral("app"), QStringLiteral("log"), 30);

    EXPECT_EQ(removed.size(), 2) << removed.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(exists(QStringLiteral("app_20250130_000000.log")));
    EXPECT_FALSE(exists(QStringLiteral("app_20250129_000000.log")));
    for (int b = 1; b <= 5; ++b) {
        EXPECT_FALSE(exists(QStringLiteral("app_20250130_000000.%1.log").arg(b)));
        EXPECT_FALSE(exists(QStringLiteral("app_20250129_000000.%1.log").arg(b)));
    }
    EXPECT_TRUE(exists(QStringLiteral("app_20250128_000000.log")));
    EXPECT_TRUE(exists(QStringLiteral("app_20250100_000000.log")));
    EXPECT_TRUE(exists(QStringLiteral("app_20250101_000000.2.log")));
    EXPECT_TRUE(exists(QStringLiteral("other_20240101_000000.log")));
    EXPECT_TRUE(exists(QStringLiteral("app_old.txt")));
    EXPECT_EQ(QDir(tmp.path()).entryList({QStringLiteral("app_*_000000.log")}, QDir::Files).size(), 29);
}

TEST_F(LogCleanupTest, CountRuleBelowLimitAndNonPositiveKeep)
{
    givenFile(QStringLiteral("ws_1.txt"));
    givenFile(QStringLiteral("ws_2.txt"));
    EXPECT_TRUE(applyCountRule(tmp.path(), QStringLiteral("ws_"), QStringLiteral("txt"), 3).isEmpty());
    EXPECT_EQ(applyCountRule(tmp.path(), QStringLiteral("ws_"), QStringLiteral("txt"), 0).size(), 2);
    EXPECT_TRUE(
        applyCountRule(path(QStringLiteral("missing")), QStringLiteral("ws_"), QStringLiteral("txt"), 1).isEmpty());
}

TEST_F(LogCleanupTest, SizePassDeletesOldestBornUntilWithinBudget)
{
    std::map<QString, qint64> birth;
    Clock clock;
    clock.birthTimeMs = [&birth](const QString& p) { return birth.at(QFileInfo(p).fileName()); };

    const QString current = givenFile(QStringLiteral("log/current.log"), 100, 7200);
    givenFile(QStringLiteral("log/a.log"), 100, 7200);
    givenFile(QStringLiteral("log/b.log"), 100, 7200);
    givenFile(QStringLiteral("log/c.log"), 100, 7200);
    givenFile(QStringLiteral("log/recent.log"), 100, 59 * 60);
    givenFile(QStringLiteral("history/h.txt"), 100, 7200);
    givenFile(QStringLiteral("log/.hidden"), 5000, 7200);
    // Birth order differs from names and modification times.
    birth = {{QStringLiteral("current.log"), 1}, {QStringLiteral("recent.log"), 2}, {QStringLiteral("c.log"), 3},
             {QStringLiteral("h.txt"), 4},       {QStringLiteral("a.log"), 5},      {QStringLiteral("b.log"), 6}};

    // 600 bytes counted (hidden file left out); 350 allowed: three go, oldest born first.
    const QStringList removed = runSizePass({path(QStringLiteral("log")), path(QStringLiteral("history"))}, false, 350,
                                            {QFileInfo(current).absoluteFilePath()}, clock);
    EXPECT_EQ(removed, QStringList({path(QStringLiteral("log/c.log")), path(QStringLiteral("history/h.txt")),
                                    path(QStringLiteral("log/a.log"))}));
    EXPECT_TRUE(exists(QStringLiteral("log/current.log")));
    EXPECT_TRUE(exists(QStringLiteral("log/recent.log")));
    EXPECT_TRUE(exists(QStringLiteral("log/b.log")));

    // Over budget with only protected files left: nothing more goes.
    const QStringList again =
        runSizePass({path(QStringLiteral("log"))}, false, 0, {QFileInfo(current).absoluteFilePath()}, clock);
    EXPECT_EQ(again, QStringList({path(QStringLiteral("log/b.log"))}));
    EXPECT_TRUE(exists(QStringLiteral("log/current.log")));
    EXPECT_TRUE(exists(QStringLiteral("log/recent.log")));
}

TEST_F(LogCleanupTest, SizeCleanupWalksAgentFoldersRecursively)
{
    givenFile(QStringLiteral("log/ArdunDmp/srv1/ws_1.txt"), 300);
    givenFile(QStringLiteral("log/ArdunCMSDmp/center_ws_1.txt"), 300);
    givenFile(QStringLiteral("log/keep.log"), 300);
    const QStringList removed =
        runSizeCleanup(path(QStringLiteral("log")), path(QStringLiteral("history")), 300, 1000, {});
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(int(exists(QStringLiteral("log/ArdunDmp/srv1/ws_1.txt"))) +
                  int(exists(QStringLiteral("log/ArdunCMSDmp/center_ws_1.txt"))),
              1);
    EXPECT_TRUE(exists(QStringLiteral("log/keep.log")));
}

TEST(LogCleanup, RotatedBackupPattern)
{
    EXPECT_TRUE(isRotatedBackup(QStringLiteral("orvproclient_20250131_140509.2.log")));
    EXPECT_FALSE(isRotatedBackup(QStringLiteral("orvproclient_20250131_140509.log")));
    EXPECT_FALSE(isRotatedBackup(QStringLiteral("orvproclient_1.log")));
}

} // namespace
