// The usage-analytics records and when they are made, with the data service
// signed in to the simulator and the records uploaded to its analytics
// endpoint: the counts of the login profiles, the launch and login records,
// the login flush that waits for the session to settle (or its watchdog),
// opting out and in again, logout.
#include "dataservice_testsupport.h"
#include "diagnostics/zapanalyticsmanager.h"
#include "settings/zoltsetting.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}
ZapAnalyticsManager* analytics()
{
    return ZapAnalyticsManager::instance();
}

QJsonObject control(const std::string& method, const std::string& path, const std::string& body = {})
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control(method, path, body))).object();
}

int queued()
{
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("localDB")));
    q.exec(QStringLiteral("SELECT count(*) FROM zapAnalyticsQueue"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The record types the analytics endpoint received, oldest first, and the
// records themselves.
QJsonArray received()
{
    QJsonArray out;
    for (const QJsonValue& b : control("GET", "/analytics").value(QStringLiteral("batches")).toArray())
        for (const QJsonValue& r : b.toObject().value(QStringLiteral("records")).toArray())
            out.append(r);
    return out;
}
// Types of the records received after the first `from` (the simulator's
// state is not cleared: that would also end the token the manager holds).
QStringList receivedTypes(qsizetype from)
{
    QStringList types;
    const QJsonArray all = received();
    for (qsizetype i = from; i < all.size(); ++i)
        types << all[i].toObject().value(QStringLiteral("record_type")).toString();
    return types;
}
qsizetype mark()
{
    return received().size();
}
QJsonObject lastReceived(const QString& type)
{
    const QJsonArray all = received();
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        if (all[i].toObject().value(QStringLiteral("record_type")).toString() == type)
            return all[i].toObject();
    return {};
}

// Everything queued has gone up.
bool drained()
{
    return orvtest::waitFor([] { return queued() == 0 && !analytics()->uploadInFlight(); }, 20000);
}

void addProfile(const QString& guid, bool isGroup, const QStringList& memberTypes)
{
    GlobalData* gd = GlobalData::instance();
    ASSERT_TRUE(gd->updateLoginProfile(guid, guid, isGroup));
    for (int i = 0; i < memberTypes.size(); ++i)
        ASSERT_TRUE(gd->writeServerToLoginProfile(guid, guid + QString::number(i), QStringLiteral("10.0.0.%1").arg(i),
                                                  "80", "443", false, "admin", "", QStringLiteral("s%1").arg(i), "",
                                                  memberTypes[i], "", "", "", "", ""));
}

class AnalyticsRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        QDir().mkpath(config);
        const QString ini = config + QStringLiteral("/analytics.ini");
        const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(g_sim->httpsPort());
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Account]\nProduction=%1\n[Analytics]\nProduction=%1\n[Client]\n"
                               "ProductionId=5f0c2a8e1d3b4c7a9e6f2b8d\n"
                               "ProductionSecret=AnalyticsTestSecret0123456789abcdefABCDEF01234567\n"
                               "[Tls]\nCaFile=%2\n")
                    .arg(base, QString::fromStdString(g_sim->caFile()))
                    .toUtf8());
        f.close();
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
        qputenv("ORV_ANALYTICS_SETTINGS", ini.toLocal8Bit());
        // Profiles: a group of eleven, a group of ten, an empty group and
        // three single servers of several kinds.
        QStringList eleven, ten;
        for (int i = 0; i < 11; ++i)
            eleven << QStringLiteral("ORV Pro");
        for (int i = 0; i < 10; ++i)
            ten << (i < 3 ? QStringLiteral("ORV Vodiz") : QStringLiteral("ORV Surveillance"));
        addProfile(QStringLiteral("G11"), true, eleven);
        addProfile(QStringLiteral("G10"), true, ten);
        addProfile(QStringLiteral("G0"), true, {});
        addProfile(QStringLiteral("S1"), false, {QStringLiteral("ORV Center")});
        addProfile(QStringLiteral("S2"), false, {QStringLiteral("ORV Keldrum")});
        addProfile(QStringLiteral("S3"), false, {QStringLiteral("orv pro")}); // compared exactly: total only
    }
};

} // namespace

// One case drives the whole life cycle, as the client does: the manager is
// a singleton that starts once and stops for good.
TEST_F(AnalyticsRecords, LaunchLoginFlushOptOutAndLogout)
{
    ZapAnalyticsManager::Intervals fast;
    fast.loginFlushMs = 200;
    fast.loginFlushWatchdogMs = 3000;
    analytics()->setIntervals(fast);

    // Opted out at start: dormant, nothing recorded.
    ZoltSetting::instance()->setAnalyticsOptIn(false);
    analytics()->init();
    ASSERT_TRUE(analytics()->isInitialized());
    analytics()->onAppLaunch();
    EXPECT_EQ(queued(), 0);

    // The context describes the installation.
    const QJsonObject ctx = analytics()->analyticsContext();
    EXPECT_EQ(ctx.value(QStringLiteral("device_uuid")).toString(), analytics()->deviceUuid());
    EXPECT_EQ(analytics()->deviceUuid().size(), 32);
    EXPECT_EQ(ctx.value(QStringLiteral("device_name")).toString(), QHostInfo::localHostName());
    EXPECT_EQ(ctx.value(QStringLiteral("zproduct_digest")).toString(),
              QString::fromLatin1(
                  QCryptographicHash::hash(analytics()->deviceUuid().toUtf8(), QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(ctx.value(QStringLiteral("app_version")).toString(),
              GlobalData::instance()->appVersion() + " (" + GlobalData::instance()->buildDate() + ")");
    EXPECT_EQ(ctx.size(), 12);

    // Opting in while signed out: a token and the launch pair.
    qsizetype from = mark();
    ZoltSetting::instance()->setAnalyticsOptIn(true);
    ASSERT_TRUE(orvtest::waitFor([] { return analytics()->hasToken(); }, 20000));
    ASSERT_TRUE(drained());
    EXPECT_EQ(receivedTypes(from), (QStringList{"server_info", "group_info"}));

    const QJsonObject server = lastReceived("server_info");
    const struct {
        const char* key;
        int value;
    } serverCounts[] = {{"total_server_count", 24}, {"server_group_count", 3}, {"server_pro_count", 11},
                        {"server_vodiz_count", 3},  {"server_surv_count", 7},   {"server_center_count", 1},
                        {"server_keldrum_count", 1}};
    for (const auto& c : serverCounts)
        EXPECT_EQ(server.value(QLatin1String(c.key)).toInt(-1), c.value) << c.key;
    EXPECT_TRUE(server.value(QStringLiteral("record_time")).toString().endsWith('Z'));
    const QJsonObject groups = lastReceived("group_info");
    EXPECT_EQ(groups.value(QStringLiteral("total_group_count")).toInt(), 3);
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(groups.value(QStringLiteral("server_in_group_%1").arg(n)).toInt(-1), n == 10 ? 1 : 0) << n;
    EXPECT_EQ(groups.value(QStringLiteral("server_in_group_10_plus")).toInt(), 1);

    // Signing in: the login pair at once; the login records once the session
    // settled, or when the watchdog gives up waiting for AI lists.
    from = mark();
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    EXPECT_TRUE(analytics()->isSignedIn());
    ASSERT_TRUE(orvtest::waitFor([] { return !analytics()->loginFlushPending(); }, 10000));
    ASSERT_TRUE(drained());
    EXPECT_EQ(receivedTypes(from), (QStringList{"server_info", "group_info", "login_server_info", "login_group_info",
                                            "ai_task_info"}));
    const QJsonObject login = lastReceived("login_server_info");
    EXPECT_EQ(login.value(QStringLiteral("login_server_type")).toString(), "ORV Pro");
    EXPECT_EQ(login.value(QStringLiteral("login_server_ch_total")).toInt(), ds()->getActiveChannelCount());
    EXPECT_GT(login.value(QStringLiteral("login_server_ch_total")).toInt(), 0);
    const int views = qobject_cast<QAbstractItemModel*>(ds()->viewModelObject())->rowCount();
    EXPECT_GT(views, 0);
    EXPECT_EQ(login.value(QStringLiteral("login_server_view_total")).toInt(), views);
    EXPECT_EQ(login.value(QStringLiteral("login_server_view_cnt")).toInt(), views);
    const QJsonObject group = lastReceived("login_group_info");
    EXPECT_EQ(group.value(QStringLiteral("login_group_server_cnt")).toInt(), 1);
    EXPECT_EQ(group.value(QStringLiteral("login_group_pro_cnt")).toInt(), 1);
    EXPECT_EQ(group.value(QStringLiteral("login_group_center_cnt")).toInt(-1), 0);

    // The daily records add the login three while signed in.
    from = mark();
    analytics()->recordDaily();
    ASSERT_TRUE(drained());
    EXPECT_EQ(receivedTypes(from).size(), 5);

    // Opting out deletes what waits and signs the token out; opting in again
    // while signed in brings the launch and the login pairs and arms the flush.
    control("POST", "/analytics/faults", R"({"code":1})"); // keep rows queued
    analytics()->onAppLaunch();
    ASSERT_TRUE(orvtest::waitFor([] { return !analytics()->uploadInFlight(); }, 10000));
    EXPECT_GT(queued(), 0);
    control("DELETE", "/analytics/faults");
    ZoltSetting::instance()->setAnalyticsOptIn(false);
    EXPECT_EQ(queued(), 0);
    EXPECT_FALSE(analytics()->hasToken());
    analytics()->recordDaily();
    EXPECT_EQ(queued(), 0);

    from = mark();
    ZoltSetting::instance()->setAnalyticsOptIn(true);
    EXPECT_TRUE(analytics()->loginFlushPending());
    ASSERT_TRUE(orvtest::waitFor([] { return !analytics()->loginFlushPending(); }, 10000));
    ASSERT_TRUE(drained());
    EXPECT_EQ(receivedTypes(from), (QStringList{"server_info", "group_info", "server_info", "group_info",
                                            "login_server_info", "login_group_info", "ai_task_info"}));

    // Logout ends the signed-in state; a login flush armed again is dropped.
    ZoltSetting::instance()->setAnalyticsOptIn(false);
    ZoltSetting::instance()->setAnalyticsOptIn(true);
    EXPECT_TRUE(analytics()->loginFlushPending());
    ds()->logout();
    EXPECT_FALSE(analytics()->isSignedIn());
    EXPECT_FALSE(analytics()->loginFlushPending());
    ASSERT_TRUE(drained());
    from = mark();
    orvtest::pump(3500); // past the watchdog's time
    EXPECT_TRUE(receivedTypes(from).isEmpty());
    analytics()->recordDaily();
    ASSERT_TRUE(drained());
    EXPECT_EQ(receivedTypes(from), (QStringList{"server_info", "group_info"}));

    analytics()->shutdown();
    EXPECT_FALSE(analytics()->isInitialized());
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
