// GlobalData started with the switches and environment that turn parts off:
// no log file, no snapshot, no relaunch, no hardware-acceleration checker, and
// a database file named by the environment.
#include "globaldata.h"
#include "localdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Set in SetUp rather than at static initialisation, and kept for the whole process because the
// paths GlobalData uses lie beneath it.
QTemporaryDir* g_home = nullptr;

// Prepares everything that GlobalData may read before it first exists: the environment variables,
// then the application with its switches, then the names that become part of its folders.
class SwitchesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_home = new QTemporaryDir;
        const QString h = g_home->path();
        qputenv("HOME", h.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (h + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
        qputenv("ORVPRO_DISABLE_HWACCEL", "1");
        qputenv("ORVPROCLIENT_DATABASE_NAME", "custom.db");
        qunsetenv("ORVPROCLIENT_LOG_PATH");
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must outlast SetUp; hence static.
        static int argc = 4;
        static char a0[] = "appstate_globaldata_switches_test", a1[] = "-nologfile", a2[] = "-skiprelaunch",
                    a3[] = "-nosnapshot";
        static char* argv[] = {a0, a1, a2, a3, nullptr};
        new QGuiApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
        QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    }
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new SwitchesEnvironment);

TEST(GlobalDataSwitches, PartsSwitchedOffStayOffThroughInitAndClose)
{
    GlobalData* gd = GlobalData::instance();
    // Still true although -nosnapshot was given: the switch takes effect in init, as the matching
    // check below shows.
    EXPECT_TRUE(GlobalData::snapshotEnabled());
    ASSERT_TRUE(gd->init(nullptr));

    EXPECT_EQ(gd->logFile(), nullptr);
    EXPECT_TRUE(QDir(gd->logDirPath()).entryList({QStringLiteral("*.log")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QDir(gd->dataDirPath() + QStringLiteral("/history")).exists());
    EXPECT_TRUE(gd->skipRelaunch());
    EXPECT_FALSE(GlobalData::snapshotEnabled());
    EXPECT_FALSE(gd->networkLogEnabled());
    EXPECT_FALSE(gd->enableDebug());
    EXPECT_EQ(gd->hwAccelChecker(), nullptr);

    EXPECT_TRUE(QFileInfo::exists(gd->dataDirPath() + QStringLiteral("/custom.db")));
    EXPECT_FALSE(QFileInfo::exists(gd->dataDirPath() + QStringLiteral("/appData.db")));
    EXPECT_TRUE(gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("k"), QStringLiteral("v")));

    // Without an engine the idle poll never reports idle.
    gd->rearmAsyncLoadIdle(true);
    QEventLoop loop;
    // Waits for three poll intervals and a little more, so that several ticks have passed before
    // the flag is read.
    QTimer::singleShot(3 * GlobalData::kIdlePollIntervalMs + 100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(gd->asyncLoadIdle());

    // The path is read before close so that the folder's removal can be checked afterwards.
    const QString cache = gd->cacheDirPath();
    ASSERT_TRUE(gd->close());
    EXPECT_FALSE(QDir(cache).exists());
    // The false argument looks the connection up without opening it; otherwise the check itself
    // would reopen the database.
    EXPECT_FALSE(QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName), false).isOpen());
}

} // namespace
