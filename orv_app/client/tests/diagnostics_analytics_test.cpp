// The analytics device id on a real appData.db, and the stop rule.
#include "appstate/globaldata.h"
#include "diagnostics/zapanalyticsmanager.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Both rules share one case because the manager is a singleton: after shutdown() it cannot be
// started again in this process.
TEST(ZapAnalytics, DeviceIdKeptAndStopIsFinal)
{
    GlobalData* gd = GlobalData::instance();
    ASSERT_TRUE(gd->createLocalDatabase());
    // The id of an earlier run is kept, not replaced.
    const QString earlier = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    // Stored before init(), which has to find the id already there. The checks below cover both
    // the manager's value and the stored one.
    ASSERT_TRUE(gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("zapDeviceUuid"), earlier));
    ZapAnalyticsManager* m = ZapAnalyticsManager::instance();
    m->init();
    ASSERT_TRUE(m->isInitialized());
    EXPECT_EQ(m->deviceUuid(), earlier);
    EXPECT_EQ(gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("zapDeviceUuid")), earlier);

    m->shutdown();
    EXPECT_TRUE(m->isStopped());
    EXPECT_FALSE(m->isInitialized());
    m->init(); // stopped: nothing happens
    EXPECT_FALSE(m->isInitialized());
}

int main(int argc, char** argv)
{
    // Declared before the application, so the directory is removed last; the variables are set
    // before anything asks for a data path.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Closes the database before its directory disappears.
    GlobalData::instance()->close();
    return rc;
}
