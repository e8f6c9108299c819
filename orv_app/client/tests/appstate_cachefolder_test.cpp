/*
 * Tests that cache folders in use by another running client are left alone, both when claiming a
 * folder and when cleaning up. Separate helper processes hold or abandon the lock files, so the
 * code under test meets locks owned by another process, alive or ended. claim takes its candidate
 * names from nextName, which hands out the global g_names list in order, so a test fills that list
 * before it claims.
 */
#include "appstate_testsupport.h"
#include "cachefolder.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new appstate_test::CoreAppEnvironment);

// Another client: a child process holding the lock of a cache folder.
class LockHolder {
public:
    explicit LockHolder(const QString& lockPath)
    {
        m_proc.start(appstate_test::helperPath(), {QStringLiteral("hold-lock"), lockPath});
        // Waits for the child's "locked" line, since the test would otherwise race the lock being
        // taken. A child that fails to start leaves m_locked false.
        m_proc.waitForReadyRead(10000);
        m_locked = m_proc.readAllStandardOutput().trimmed() == "locked";
    }
    ~LockHolder()
    {
        m_proc.closeWriteChannel();
        m_proc.waitForFinished(5000);
    }
    bool locked() const { return m_locked; }

private:
    QProcess m_proc;
    bool m_locked = false;
};

QStringList g_names;
QString nextName()
{
    return g_names.isEmpty() ? QStringLiteral("FALLBACK") : g_names.takeFirst();
}

TEST(CacheFolder, LockedFolderOfAnotherClientIsNotShared)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("LIVE")));
    LockHolder other(root.filePath(QStringLiteral("LIVE/.lock")));
    ASSERT_TRUE(other.locked());

    // LIVE is offered first and is held by the child, so claim has to ask again and take FRESH. A
    // third request would show up as FALLBACK.
    g_names = {QStringLiteral("LIVE"), QStringLiteral("FRESH")};
    CacheFolder::Claimed claimed = CacheFolder::claim(root.path(), &nextName);
    EXPECT_EQ(QDir(claimed.path).dirName(), QStringLiteral("FRESH"));
    ASSERT_TRUE(claimed.lock);
    EXPECT_TRUE(claimed.lock->isLocked());
    EXPECT_TRUE(QDir(claimed.path + QStringLiteral("/face")).exists());
    EXPECT_TRUE(QFile::exists(claimed.path + QStringLiteral("/.lock")));
}

TEST(CacheFolder, CleanupRemovesOnlyFoldersOfEndedClients)
{
    QTemporaryDir root;
    const auto mk = [&](const char* name) {
        QDir().mkpath(root.filePath(QLatin1String(name)) + QStringLiteral("/face"));
        QFile f(root.filePath(QLatin1String(name)) + QStringLiteral("/face/img.jpg"));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    };
    mk("LIVE");
    mk("CRASHED");
    mk("NOLOCK");
    mk(".hidden");
    QFile plain(root.filePath(QStringLiteral("plainfile")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    LockHolder live(root.filePath(QStringLiteral("LIVE/.lock")));
    ASSERT_TRUE(live.locked());
    QProcess crashed;
    crashed.start(appstate_test::helperPath(),
                  {QStringLiteral("lock-and-die"), root.filePath(QStringLiteral("CRASHED/.lock"))});
    // The child must be gone before the cleanup, or its lock could still count as held.
    ASSERT_TRUE(crashed.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(root.filePath(QStringLiteral("CRASHED/.lock")))) << "the ended client left its lock";

    CacheFolder::cleanupStale(root.path());

    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("LIVE"))).exists());
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("LIVE/face/img.jpg"))));
    EXPECT_FALSE(QDir(root.filePath(QStringLiteral("CRASHED"))).exists());
    // Having no lock file counts as ended, yet the dot folder below, equally without one, is kept.
    EXPECT_FALSE(QDir(root.filePath(QStringLiteral("NOLOCK"))).exists());
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral(".hidden"))).exists());
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("plainfile"))));
}

} // namespace
