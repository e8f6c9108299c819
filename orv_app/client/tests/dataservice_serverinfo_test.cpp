// The login server's record published as data-service properties: identity
// with the connection-history host name, the KLX rule, the avatar, the guard
// state with its reconnect rule, the capability flags and the product name.
// Records arrive as Server_Info notices from a box thread.
#include "dataservice_testsupport.h"
#include "appstate/globaldata.h"
#include "appstate/zolthttp1nam.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace ArdunAgentData;
using SystemInformation::ServerObj;

namespace {

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Hands the record to the service as a box thread does and lets the queued
// slot run.
void push(const ServerObj& server)
{
    ArdunServerInfo r;
    r.notice_reason.type = int(ArdunAgentData::NoticeType::Server_Info);
    r.system_information.server = server;
    std::thread t([&] { ds()->OnFederateBoxDataReady(&r); });
    t.join();
    orvtest::pump(30);
}

ServerObj identity()
{
    ServerObj s;
    s.meros_server_name = "nvr-east";
    s.version = "2.1.0.0";
    s.build_date = "20240601";
    s.meros_version = "5.1.0";
    s.meros_build_date = "20240501";
    s.meros_model_name = "ORV-SIM-4";
    return s;
}

void capability(ServerObj& s, const std::string& key, bool enabled)
{
    s.client_capability[key]["CLIENT_ENABLED"].enabled = enabled;
}

} // namespace

TEST(DataServiceServerInfo, IdentityAndConnectionHistory)
{
    ZoltDataService* s = ds();
    s->setIp(QStringLiteral("10.0.0.5"));
    s->setPort(8080);
    s->setUseSSL(false);
    s->setUsername(QStringLiteral("admin"));
    const QString key = s->connectionKey();
    EXPECT_EQ(QStringLiteral("http://10.0.0.5:8080"), key);
    ASSERT_TRUE(
        GlobalData::instance()->writeConnectionHistory(key, QStringLiteral("admin"), QString(), QString(), QString()));
    QStringList order;
    for (auto sig : {&ZoltDataService::MerosModelNameChanged, &ZoltDataService::isKLXChanged})
        QObject::connect(s, sig, s,
                         [&order, sig] { order << (sig == &ZoltDataService::isKLXChanged ? "isKLX" : "model"); });
    QSignalSpy version(s, &ZoltDataService::serverVersionChanged);
    push(identity());
    EXPECT_EQ(QStringLiteral("nvr-east"), s->hostname());
    EXPECT_EQ(QStringLiteral("2.1.0.0"), s->serverVersion());
    EXPECT_EQ(QStringLiteral("20240601"), s->serverBuildDate());
    EXPECT_EQ(QStringLiteral("5.1.0"), s->merosVersion());
    EXPECT_EQ(QStringLiteral("20240501"), s->merosBuildDate());
    EXPECT_EQ(QStringLiteral("ORV-SIM-4"), s->merosModelName());
    EXPECT_EQ(QStringLiteral("nvr-east"), GlobalData::instance()->getConnectionHostName(key, QStringLiteral("admin")));
    EXPECT_EQ((QStringList{"model", "isKLX"}), order);
    EXPECT_FALSE(s->isKLX());
    EXPECT_EQ(1, version.count());

    // The same record again changes nothing; empty strings keep the values.
    order.clear();
    push(identity());
    EXPECT_EQ(1, version.count());
    EXPECT_TRUE(order.isEmpty());
    ServerObj empty;
    push(empty);
    EXPECT_EQ(QStringLiteral("nvr-east"), s->hostname());
    EXPECT_EQ(QStringLiteral("2.1.0.0"), s->serverVersion());

    // A "klx-" model in lower case is a KLX appliance; so is any model once
    // the platform probe said so.
    ServerObj klx = identity();
    klx.meros_model_name = "klx-200";
    push(klx);
    EXPECT_TRUE(s->isKLX());
    push(identity());
    EXPECT_FALSE(s->isKLX());
    QSignalSpy klxChanged(s, &ZoltDataService::isKLXChanged);
    s->setIsKLX(true);
    EXPECT_TRUE(s->isKLX());
    EXPECT_EQ(1, klxChanged.count());
    s->setIsKLX(false);

    // The connection-history key follows the session kind.
    struct Case {
        bool federate, keldrum, vodiz, ssl;
        const char* scheme;
    } cases[] = {
        {true, true, false, false, "cms://"},    {false, true, false, true, "zudav://"},
        {false, false, true, true, "elites://"}, {false, false, true, false, "vodiz://"},
        {false, false, false, true, "https://"},
    };
    for (const auto& c : cases) {
        s->setSessionFlags(c.federate, c.keldrum, false);
        s->setUseSSL(c.ssl);
        s->setIsVodiz(c.vodiz);
        EXPECT_EQ(QString::fromLatin1(c.scheme) + QStringLiteral("10.0.0.5:8080"), s->connectionKey()) << c.scheme;
    }
    s->setSessionFlags(false, false, false);
    s->setIsVodiz(false);
    s->setUseSSL(false);
}

TEST(DataServiceServerInfo, UserAvatar)
{
    ZoltDataService* s = ds();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    ServerObj server = identity();
    server.user_avatar = png.toBase64().toStdString();
    QSignalSpy has(s, &ZoltDataService::hasUserAvatarChanged);
    push(server);
    EXPECT_TRUE(s->hasUserAvatar());
    EXPECT_EQ(QSize(4, 3), s->userAvatar().size());
    // "not available" keeps the loaded picture; text that is no picture clears it.
    server.user_avatar = "not available";
    push(server);
    EXPECT_TRUE(s->hasUserAvatar());
    server.user_avatar = QByteArray("no picture here").toBase64().toStdString();
    push(server);
    EXPECT_FALSE(s->hasUserAvatar());
    EXPECT_EQ(2, has.count());
}

TEST(DataServiceServerInfo, GuardStateAndReconnectRule)
{
    ZoltDataService* s = ds();
    QSignalSpy status(s, &ZoltDataService::guardStatusChanged);
    QSignalSpy takeOver(s, &ZoltDataService::isGuardTakeOverChanged);
    QSignalSpy guard(s, &ZoltDataService::isGuardChanged);
    ServerObj server = identity();
    server.internal_name = "ORVGuard";
    server.guard_status = 2;
    // The first report never schedules a reconnect, though the protected
    // address changes from "" to "--".
    push(server);
    EXPECT_TRUE(s->isGuard());
    EXPECT_EQ(QStringLiteral("--"), s->protectedServerIp());
    EXPECT_EQ(2, s->guardStatus());
    EXPECT_FALSE(s->isGuardStatusTimerActive());
    EXPECT_EQ(QStringLiteral("ORV Guard"), s->appId());
    // A take-over after a normal report does, once.
    server.guard_status = 1;
    push(server);
    EXPECT_TRUE(s->isGuardTakeOver());
    EXPECT_TRUE(s->isGuardStatusTimerActive());
    EXPECT_EQ(2, status.count());
    EXPECT_EQ(1, takeOver.count());
    EXPECT_EQ(1, guard.count());
    s->reconnect(); // without a box: only ends the wait
    EXPECT_FALSE(s->isGuardStatusTimerActive());
    // A new protected server is a change too.
    ServerObj::GuardProtectedUnit unit;
    unit.ipaddr = "10.0.0.9";
    server.guard_protected_list = {unit};
    push(server);
    EXPECT_EQ(QStringLiteral("10.0.0.9"), s->protectedServerIp());
    EXPECT_TRUE(s->isGuardStatusTimerActive());
    s->reconnect();
    // Leaving the guard server behind.
    server = identity();
    push(server);
    EXPECT_FALSE(s->isGuard());
    s->reconnect();
    s->setGuardStatus(0);
}

TEST(DataServiceServerInfo, CapabilityFlags)
{
    ZoltDataService* s = ds();
    ServerObj server = identity();
    capability(server, "DBGDL", true);
    capability(server, "WATERMARK", false);
    server.client_capability["TIMELAPSE"]["OTHER"].enabled = true; // no CLIENT_ENABLED
    capability(server, "AUTONOMYPROXY", false);
    QSignalSpy logs(s, &ZoltDataService::supportGetServerLogsChanged);
    QSignalSpy proxy(s, &ZoltDataService::supportAutonomyProxyChanged);
    push(server);
    EXPECT_TRUE(s->supportGetServerLogs());
    EXPECT_FALSE(s->supportWatermark());
    EXPECT_FALSE(s->supportTimelapse());
    EXPECT_FALSE(s->supportAdminGroup()); // missing key
    EXPECT_TRUE(s->centerHasAutonomyProxyCapability());
    EXPECT_FALSE(s->supportAutonomyProxy());
    EXPECT_TRUE(s->isServerCapabilityEnabled(QStringLiteral("DBGDL")));
    EXPECT_FALSE(s->isServerCapabilityEnabled(QStringLiteral("TIMELAPSE")));
    EXPECT_EQ(1, logs.count());
    EXPECT_EQ(1, proxy.count());
    // Both proxy values changing emit one signal; nothing changing emits none.
    capability(server, "AUTONOMYPROXY", true);
    push(server);
    EXPECT_TRUE(s->supportAutonomyProxy());
    EXPECT_EQ(2, proxy.count());
    push(server);
    EXPECT_EQ(2, proxy.count());
    EXPECT_EQ(1, logs.count());
    push(identity()); // an empty table: all off
    EXPECT_FALSE(s->supportGetServerLogs());
    EXPECT_FALSE(s->centerHasAutonomyProxyCapability());
    EXPECT_EQ(3, proxy.count());
}

TEST(DataServiceServerInfo, ProductNameFollowsTheSessionKind)
{
    ZoltDataService* s = ds();
    QSignalSpy name(s, &ZoltDataService::appNameChanged);
    EXPECT_EQ(QStringLiteral("ORV Pro"), s->appId());
    EXPECT_EQ(QStringLiteral("ORV Pro"), s->appName());
    s->setSessionFlags(false, true, false);
    EXPECT_EQ(QStringLiteral("ORV Keldrum"), s->appId());
    s->setSessionFlags(true, true, true);
    EXPECT_EQ(QStringLiteral("ORV Center"), s->appId());
    s->setSessionFlags(false, false, false);
    EXPECT_GE(name.count(), 3);
    // The QML reads these through the meta-object.
    EXPECT_EQ(QStringLiteral("ORV Pro"), s->property("appName").toString());
    EXPECT_EQ(s->accessrightObject(), s->property("accessright").value<QObject*>());
    EXPECT_EQ(QStringLiteral("dd/MM/yyyy"), s->property("dateFormat").toString());
    EXPECT_EQ(QStringLiteral("MM/yyyy"), s->property("monthFormat").toString());
    // REST calls share one HTTP/1.1 manager with a 10 s transfer time-out.
    ASSERT_NE(nullptr, qobject_cast<ZoltHttp1Nam*>(s->restAccessManager()));
    EXPECT_EQ(10000, s->restAccessManager()->transferTimeout());
    // The failover-history start is written without a signal.
    s->setProperty("lastQueryStartMSec", qlonglong(1234));
    EXPECT_EQ(1234, s->lastQueryStartMSec());
}

int main(int argc, char** argv)
{
    std::unique_ptr<orvsim::Simulator> sim; // not used by these tests, the shared set-up starts one
    return orvtest::runDataServiceTests(argc, argv, "demo", sim);
}
