// Where the session box's agents write their dump logs: the client's log
// folder's ArdunDmp, or ArdunCMSDmp (with ArdunDmp made too) in a Center or
// local multi-server session; the folders exist afterwards; nothing while the
// client keeps no log file. The client's own start-up (GlobalData::init) opens
// the real log file in a private home folder.
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "sessionbox/cautonomy.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DumpCall {
    int32_t enable, second;
    std::wstring folder;
    bool networkLog;
};

class DumpBox : public CAutonomy {
public:
    std::vector<DumpCall> calls;
    uint32_t SetDumpLogPath(int32_t enable, int32_t second, const std::wstring& folder, bool flag) override
    {
        calls.push_back({enable, second, folder, flag});
        return 0;
    }
};

} // namespace

TEST(DumpLogSetting, FolderFollowsTheSessionKind)
{
    GlobalData* gd = GlobalData::instance();
    ASSERT_TRUE(gd->init(nullptr));
    ASSERT_NE(gd->logFile(), nullptr) << "the client's log file is active";
    ZoltDataService* ds = ZoltDataService::instance();
    DumpBox box;
    IFederateBox* before = ds->replaceFederateBox(&box);
    const QString log = gd->logDirPath();
    QDir(log + "/ArdunDmp").removeRecursively();
    QDir(log + "/ArdunCMSDmp").removeRecursively();

    ds->setIsFederate(true);
    ds->applyDumpLogSetting();
    ds->setIsFederate(false);
    ds->applyDumpLogSetting();

    ASSERT_EQ(box.calls.size(), 2u);
    EXPECT_EQ(QString::fromStdWString(box.calls[0].folder), log + "/ArdunCMSDmp");
    EXPECT_EQ(QString::fromStdWString(box.calls[1].folder), log + "/ArdunDmp");
    for (const DumpCall& c : box.calls) {
        EXPECT_EQ(c.enable, 1);
        EXPECT_EQ(c.second, 1);
        EXPECT_EQ(c.networkLog, gd->networkLogEnabled());
    }
    EXPECT_TRUE(QDir(log + "/ArdunDmp").exists());
    EXPECT_TRUE(QDir(log + "/ArdunCMSDmp").exists());

    // Without a box nothing is asked (and nothing breaks).
    ds->replaceFederateBox(nullptr);
    ds->applyDumpLogSetting();
    EXPECT_EQ(box.calls.size(), 2u);
    ds->replaceFederateBox(before);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qunsetenv("ORVPROCLIENT_LOG_PATH");
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    qputenv("DISABLE_HANG_DETECT", "1");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    ZoltDataService::instance()->shutdown();
    // As the client ends: the log file is released before the statics go.
    GlobalData::instance()->close();
    return rc;
}
