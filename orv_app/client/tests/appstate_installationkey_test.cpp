#include "appstate_testsupport.h"
#include "installationkey.h"
#include "recordcipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new appstate_test::CoreAppEnvironment);

QString keyPath(const QTemporaryDir& dir)
{
    return dir.filePath(QLatin1String(InstallationKey::kFileName));
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

QStringList leftovers(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList({QStringLiteral(".record.key.*")}, QDir::Files | QDir::Hidden);
}

TEST(InstallationKey, CreatedOncePrivateAndReused)
{
    QTemporaryDir dir;
    QString error;
    const QByteArray first = InstallationKey::loadOrCreate(dir.path(), &error);
    ASSERT_EQ(first.size(), RecordCipher::kKeySize) << error.toStdString();
    EXPECT_EQ(QFileInfo(keyPath(dir)).size(), RecordCipher::kKeySize);
    EXPECT_EQ(modeOf(keyPath(dir)), mode_t(0600));
    EXPECT_EQ(InstallationKey::loadOrCreate(dir.path()), first);
    EXPECT_TRUE(leftovers(dir).isEmpty());

    QTemporaryDir other;
    EXPECT_NE(InstallationKey::loadOrCreate(other.path()), first) << "each installation draws its own key";
}

TEST(InstallationKey, UnusableKeyFileIsNeverReplaced)
{
    const QByteArray contents[] = {QByteArray("short"), QByteArray(), QByteArray(33, 'x')};
    for (const QByteArray& content : contents) {
        QTemporaryDir dir;
        QFile f(keyPath(dir));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        QString error;
        EXPECT_TRUE(InstallationKey::loadOrCreate(dir.path(), &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << "a damaged key must stay for recovery";
    }
}

TEST(InstallationKey, WidenedPermissionsAreTightened)
{
    QTemporaryDir dir;
    const QByteArray key = InstallationKey::loadOrCreate(dir.path());
    ASSERT_FALSE(key.isEmpty());
    ::chmod(QFile::encodeName(keyPath(dir)).constData(), 0644);
    EXPECT_EQ(InstallationKey::loadOrCreate(dir.path()), key);
    EXPECT_EQ(modeOf(keyPath(dir)), mode_t(0600));
}

TEST(InstallationKey, ClientsStartingTogetherShareOneKey)
{
    QTemporaryDir dir;
    constexpr int kClients = 8;
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < kClients; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(appstate_test::helperPath());
        p->setArguments({QStringLiteral("key"), dir.path()});
        procs.push_back(std::move(p));
    }
    for (auto& p : procs)
        p->start();
    QSet<QByteArray> keys;
    for (auto& p : procs) {
        ASSERT_TRUE(p->waitForFinished(20000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
        keys.insert(p->readAllStandardOutput().trimmed());
    }
    ASSERT_EQ(keys.size(), 1);
    QFile f(keyPath(dir));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(), *keys.begin());
    EXPECT_EQ(modeOf(keyPath(dir)), mode_t(0600));
    EXPECT_TRUE(leftovers(dir).isEmpty());
}

} // namespace
