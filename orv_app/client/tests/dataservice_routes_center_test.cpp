// Center proxy routing end to end: the data service signed in to the
// simulator's center1 through a Center box (whose capability table offers the
// autonomy proxy). Each listed server is probed at its own address once the
// list arrives; a server whose ports are closed is routed through the
// Center's proxy, and its notification socket then reaches it there.
#include "dataservice_testsupport.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "settings/treemodel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
const QString kRs2Lid = QStringLiteral("00000000000000000000000000000A02");

QJsonArray requests()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
}

int count(const QJsonArray& all, const QString& method, const QString& path, const QString& server = QString())
{
    int n = 0;
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        n += o.value("method").toString() == method && o.value("path").toString() == path &&
             (server.isEmpty() || o.value("server").toString() == server);
    }
    return n;
}

} // namespace

TEST(CenterRoutes, ServersProbedDirectAndAClosedOneGoesThroughTheProxy)
{
    ZoltDataService* s = ZoltDataService::instance();
    s->setAutonomyProbeTimings({3000, 3500, 500, 500});
    orvtest::LogCapture log(QtInfoMsg);
    ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1"), 0));
    ASSERT_TRUE(orvtest::waitFor([&] { return s->quickDataReady() && s->supportAutonomyProxy(); }, 30000));

    // Every listed server answers at its own address: direct, no route event.
    QSignalSpy routes(s, &ZoltDataService::autonomyProxyRouteChanged);
    // center1 lists four servers, probed at once: rs2's own answer is the
    // one awaited, whichever of the others answers first.
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return log.count(QStringLiteral("[AutonomyProxy] reachable lid=%1 ").arg(kRs2Lid)) > 0; }, 15000))
        << log.lines().filter("AutonomyProxy").join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[AutonomyProxy] reachable lid=%1 ").arg(kRs2Lid)), 1);
    EXPECT_EQ(count(requests(), "HEAD", "/", "rs2"), 1) << "one real probe at rs2's own port";
    EXPECT_FALSE(s->shouldRouteAutonomyViaProxy(kRs2Lid));
    EXPECT_TRUE(routes.isEmpty());

    // rs2's own ports close; the next evaluation (a new session's) probes it
    // again, finds it refused and routes it through center1.
    g_sim->control("POST", "/unreachable", R"({"server":"rs2","unreachable":true})");
    g_sim->control("DELETE", "/requests");
    s->resetAutonomyRoutes();
    s->refreshAutonomyRoutes();
    ASSERT_TRUE(orvtest::waitFor([&] { return routes.size() == 1; }, 15000))
        << log.lines().filter("AutonomyProxy").join('\n').toStdString();
    EXPECT_EQ(routes.at(0).at(0).toString(), kRs2Lid);
    EXPECT_TRUE(routes.at(0).at(1).toBool());
    EXPECT_TRUE(s->shouldRouteAutonomyViaProxy(kRs2Lid));
    EXPECT_EQ(log.count(QStringLiteral("[AutonomyProxy] pushing Ardun WS override lid=%1 url=wss://localhost:%2/"
                                       "orvcenter/autonomies/%1/orvpro/ardun/")
                            .arg(kRs2Lid)
                            .arg(g_sim->httpsPort("center1"))),
              1);
    // The box reconnects rs2's notification socket through the Center's proxy.
    const QString proxied = QStringLiteral("/orvcenter/autonomies/%1/orvpro/ardun/").arg(kRs2Lid);
    EXPECT_TRUE(orvtest::waitFor([&] { return count(requests(), "GET", proxied, "center1") > 0; }, 15000))
        << QJsonDocument(requests()).toJson().left(4000).toStdString();

    g_sim->control("POST", "/unreachable", R"({"server":"rs2","unreachable":false})");
    s->logout();
    s->setIsFederate(false);
}

// The login screen's road: the data service's own sign-in over a Center box
// ends with the Center's token as the session's id, and the session runs on
// it.
TEST(CenterSignIn, TheCentersTokenBecomesTheSessionId)
{
    ZoltDataService* s = ZoltDataService::instance();
    s->setIsFederate(true);
    IFederateBox* box = s->createFederateBox(7);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->Init(0, "localhost", g_sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", ""), 0u);
    ASSERT_EQ(box->SetNotify(s), 0u);
    s->setIp(QStringLiteral("localhost"));
    s->setPort(uint(g_sim->httpsPort("center1")));
    s->setUseSSL(true);
    s->setUsername(QStringLiteral("admin"));
    QSignalSpy results(s, &ZoltDataService::authenticationResult);
    EXPECT_TRUE(s->authentication(false, s->loginRequestID()));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().first().toUInt(), 0u) << std::hex << results.first().first().toUInt();
    EXPECT_FALSE(s->getSessionId().isEmpty());
    ASSERT_FALSE(s->quickDataReady());
    ASSERT_EQ(s->run(false), 0u);
    EXPECT_TRUE(orvtest::waitFor([&] { return s->quickDataReady(); }, 30000));
    s->logout();
    s->setIsFederate(false);
}

int main(int argc, char** argv)
{
    // The Center scenario, center1 offering its autonomy proxy to clients.
    QTemporaryDir dir;
    const std::string script = orvsim::Simulator::simulatorScript();
    QFile file(QString::fromStdString(script.substr(0, script.rfind('/'))) + "/scenarios/center.json");
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    QJsonObject scenario = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray servers = scenario["servers"].toArray();
    for (qsizetype i = 0; i < servers.size(); ++i) {
        QJsonObject server = servers[i].toObject();
        if (server["name"].toString() == "center1") {
            server["client_capability"] = QJsonObject{{"AUTONOMYPROXY", QJsonObject{{"CLIENT_ENABLED", true}}}};
            servers[i] = server;
        }
    }
    scenario["servers"] = servers;
    const QString path = dir.filePath(QStringLiteral("center-proxy.json"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(QJsonDocument(scenario).toJson());
    out.close();
    static const std::string scenarioPath = path.toStdString();
    return orvtest::runDataServiceTests(argc, argv, scenarioPath.c_str(), g_sim);
}
