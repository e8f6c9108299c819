// Launch-URL handling, secret masking for logs and the shutdown of the data
// service.
#include "dataservice/zoltdataservice.h"

#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "appstate/localdatabase.h"
#include "childprocess.h"
#include "settings/zoltsetting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

TEST(DataServiceLogin, SessionIdFromLaunchUrl)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const struct {
        QStringList args;
        const char* sid;
        bool web;
    } cases[] = {
        {{"OrvProClient"}, "", false},
        {{"OrvProClient", "orvpro://admin:abc123@10.0.0.5:8080/"}, "abc123", true},
        {{"OrvProClient", "orvpro://sessiononly@h/"}, "sessiononly", true}, // empty password: user part
        {{"OrvProClient", "-x", "orvpro://u:first@h/", "orvpro://u:second@h/"}, "first", true},
        {{"OrvProClient", "ORVPRO://u:upper@h/"}, "first", true}, // case-sensitive prefix: ignored
    };
    for (const auto& c : cases) {
        ds->parseLoginArguments(c.args);
        EXPECT_EQ(ds->getSessionId(), QString::fromLatin1(c.sid)) << c.args.join(' ').toStdString();
        EXPECT_EQ(ds->isWebLogin(), c.web);
    }
    EXPECT_EQ(ds->serverUrl().host(), QStringLiteral("h"));
    EXPECT_FALSE(ds->noEvent());
    ds->parseLoginArguments({"OrvProClient", "-noevent"});
    EXPECT_TRUE(ds->noEvent());
}

TEST(DataServiceLogin, MaskUrlSecretsInList)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"orvpro://admin:p@ss@host:80/", "orvpro://***@host:80/"},
        {"https://h/x?user=a&sid=XYZ&token=T1&n=2", "https://h/x?user=a&sid=***&token=***&n=2"},
        {"-password=hunter2", "-password=***"},
        {"-render=software", "-render=software"},
        {"plain", "plain"},
    };
    QStringList in, want;
    for (const auto& c : cases) {
        in << QString::fromLatin1(c.in);
        want << QString::fromLatin1(c.out);
    }
    EXPECT_EQ(ZoltDataService::maskUrlSecretsInList(in), want);
}

// The agent serves its loopback links with its own self-signed certificate;
// the data service's links get through once that certificate is pinned for
// localhost and the link's port.
TEST(DataServiceAgentLinks, PinnedAgentCertificateOpensTheAgentLink)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("agent.crt"));
    const QString key = dir.filePath(QStringLiteral("agent.key"));
    // A child of our own fork (childprocess.h says why not QProcess).
    ASSERT_TRUE(orvtest::ChildProcess::run(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
         cert, "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
        30000));
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));

    const QString conn = QString::fromLatin1(LocalDatabase::kConnectionName);
    ASSERT_TRUE(LocalDatabase::open(conn, dir.filePath(QStringLiteral("appData.db"))));
    LocalDatabase::createSchema(conn);
    ASSERT_TRUE(CertificatePinStore(conn).pinFromCertificateFile(QStringLiteral("localhost"), 9184, cert));

    QWebSocketServer agent(QStringLiteral("agent"), QWebSocketServer::SecureMode);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate::fromPath(cert).value(0));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    agent.setSslConfiguration(tls);
    if (!agent.listen(QHostAddress::LocalHost, 9184))
        GTEST_SKIP() << "the agent link's port 9184 is taken on this machine";
    int accepted = 0;
    QObject::connect(&agent, &QWebSocketServer::newConnection, &agent, [&] {
        if (agent.nextPendingConnection())
            ++accepted;
    });

    ZoltDataService::instance()->connectLocalSecureSockets();
    QElapsedTimer t;
    t.start();
    while (accepted == 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(accepted, 1) << "the pinned agent certificate was refused";
}

// What the agent is told at the end of a session, and the restore-URL refresh
// a new session id asks of the agent link.
TEST(DataServiceAgent, AssistPanelUrlNamesTheHelpDeskFieldOfTheLogin)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const QString language = ZoltSetting::instance()->preferLanguage();
    ZoltSetting::instance()->setPreferLanguage(QStringLiteral("zh-TW"));
    const struct {
        bool federate, guard;
        const char* field;
    } rows[] = {{true, false, "2601"}, {true, true, "2601"}, {false, true, "2602"}, {false, false, "2599"}};
    for (const auto& row : rows) {
        ds->setSessionFlags(row.federate, false, row.guard);
        const QUrl url(ds->buildAssistPanelLaunchUrl());
        ASSERT_EQ(url.scheme(), QStringLiteral("assistpanel"));
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("kayakoCustomFieldId")), QLatin1String(row.field))
            << row.federate << row.guard;
        EXPECT_EQ(query.queryItemValue(QStringLiteral("lang")), QStringLiteral("zh_TW"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("orvProClientVersion")), QLatin1String(GlobalData::kAppVersion));
    }
    ds->setSessionFlags(false, false, false);
    ZoltSetting::instance()->setPreferLanguage(language);
}

TEST(DataServiceAgent, LogoutNoticeAndRestoreRefresh)
{
    ZoltDataService* ds = ZoltDataService::instance();
    ds->setIp(QStringLiteral("192.0.2.7"));
    ds->setPort(8443);
    ds->setUseSSL(true);
    ds->setPassword(QStringLiteral("pw"));
    ds->setSessionFlags(false, false, false);
    ds->setWebLogin(false);
    ds->setSessionId(QString());
    EXPECT_TRUE(ds->sendLoginInfoToAgent().isEmpty()) << "nothing to tell without a session";

    QSignalSpy agent(ds, &ZoltDataService::sendCommandToAgent);
    ds->setSessionId(QStringLiteral("sid-1"));
    ASSERT_EQ(agent.size(), 1);
    EXPECT_EQ(agent.at(0).at(0).toInt(), int(ZoltWebSocketClient::AP_REFRESH_RESTORE_PARAM));
    ds->setSessionId(QStringLiteral("sid-2")); // a password login: only the first id refreshes
    EXPECT_EQ(agent.size(), 1);

    const QJsonObject notice = ds->sendLoginInfoToAgent();
    EXPECT_EQ(notice.value("baseUrl").toString(), QStringLiteral("https://192.0.2.7:8443"));
    EXPECT_EQ(notice.value("osType").toString(), QStringLiteral("meros"));
    EXPECT_EQ(notice.value("sid").toString(), QStringLiteral("sid-2"));
    EXPECT_FALSE(notice.value("sendLoginNotice").toBool()) << "nobody is signed in";
    EXPECT_TRUE(notice.value("sendEliminateToken").toBool());
    EXPECT_FALSE(notice.contains("refreshToken"));

    ds->setNasOSType(ZoltDataService::Daros);
    ds->setDarosTokens(QStringLiteral("rt"), QStringLiteral("cid"));
    EXPECT_EQ(ds->sendLoginInfoToAgent().value("osType").toString(), QStringLiteral("daros"));
    EXPECT_EQ(ds->sendLoginInfoToAgent().value("refreshToken").toString(), QStringLiteral("rt"));
    // A web-started login to a recording server leaves its token to the page.
    ds->setWebLogin(true);
    EXPECT_TRUE(ds->sendLoginInfoToAgent().isEmpty());
    ds->setSessionFlags(true, false, false);
    EXPECT_TRUE(ds->sendLoginInfoToAgent().value("sendEliminateToken").toBool());

    ds->setWebLogin(false);
    ds->setSessionFlags(false, false, false);
    ds->setNasOSType(ZoltDataService::Meros);
    ds->setDarosTokens(QString(), QString());
    ds->setPassword(QString());
    ds->setSessionId(QString());
}

TEST(DataServiceShutdown, RunsOnceAndStopsAutomation)
{
    ZoltDataService* ds = ZoltDataService::instance();
    QSignalSpy registry(ds, &ZoltDataService::sendAutomationRegistryToAgent);
    ds->startAutomationServer();
    QPointer<QAutomationServer> server = ds->automationServer();
    ASSERT_TRUE(server);
    EXPECT_NE(server->port(), 0);
    // Started: the identity is set and published.
    ASSERT_EQ(registry.size(), 1);
    const QJsonObject registered = registry.at(0).at(0).toJsonObject().value("params").toObject();
    EXPECT_EQ(registered.value("port").toInt(), server->port());
    EXPECT_EQ(registered.value("instanceId").toString(), server->instanceIdentity().instanceId);
    EXPECT_EQ(registered.value("automationSecret").toString().size(), 32);
    QSignalSpy unregister(ds, &ZoltDataService::sendAutomationRegistryToAgent);

    ds->shutdown();
    EXPECT_TRUE(ds->isShutDown());
    ASSERT_EQ(unregister.size(), 1);
    EXPECT_EQ(unregister.at(0).at(0).toJsonObject().value("method").toString(), QStringLiteral("unregister"));
    EXPECT_EQ(ds->automationServer(), nullptr);
    EXPECT_FALSE(server); // delivered deferred deletion

    ds->shutdown(); // a second call does nothing
    EXPECT_EQ(unregister.size(), 1);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
