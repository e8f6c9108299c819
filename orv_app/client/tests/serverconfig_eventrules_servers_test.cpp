// Event rules written to a second server of the simulator's Center scenario:
// in the local multi-server mode each batch call carries the recording
// server's own session (not the session of the data service's login), which
// that server takes; in a Center session the batch goes out with the
// Center's Bearer token and its session item.
#include "dataservice_testsupport.h"
#include "serverconfig_testsupport.h"

#include "discovery/localmultiservercontrol.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qarduneventrule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using orvtest::waitFor;

namespace {

// main hands this over empty and runDataServiceTests takes it from there. The helpers and the
// fixture dereference it unchecked, so it must hold a simulator before the first SetUp runs.
std::unique_ptr<orvsim::Simulator> g_sim;
const QString kRs2Lid = QStringLiteral("00000000000000000000000000000A02");
const QString kCamera = QStringLiteral("00000000000000000000000000000001");

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// The counts in the tests start from zero because SetUp deletes what an earlier test left under
// the same "/event-rules" control route.
QJsonArray batches(const char* server)
{
    return cfgtest::recorded(*g_sim, server, QStringLiteral("/cfg/multicalls"), "/event-rules");
}

// The one camera is both the event's channel and the action's target. Only the name varies, so the
// update below differs from the creation in nothing else.
QVariantMap oneRule(const QString& name)
{
    return {{"name", name},
            {"events", QVariantList{QVariantMap{{"eventType", 536936448}, {"channelId", kCamera}}}},
            {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{kCamera}}}}}};
}

// The spy is connected before the call runs, so a signal emitted synchronously inside it is caught
// as well. On a timeout the failure is non-fatal and the list comes back empty, which is why
// callers read it with value(i): an index out of range gives an invalid QVariant there instead of
// an assertion.
template <typename Signal, typename Call>
QList<QVariant> awaitSignal(Signal signal, Call call)
{
    QSignalSpy spy(ds(), signal);
    call();
    EXPECT_TRUE(cfgtest::waitForCount(spy, 1)) << "no signal";
    return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
}

class SecondServer : public ::testing::Test {
protected:
    void SetUp() override { g_sim->control("DELETE", "/event-rules"); }
    // The data service is a singleton shared by both tests, so mode, session and federate box have
    // to be undone here or the next test would start inside them. The member mode is left first,
    // while the service is still logged in.
    void TearDown() override
    {
        if (auto* c = qobject_cast<QLocalMultiServerControl*>(ds()->localMultiServerControl()))
            c->leaveLocalMultiServerMode();
        ds()->logout();
        ds()->setIsFederate(false);
        ds()->releaseFederateBox();
        orvtest::pump(1500);
    }
};

} // namespace

TEST_F(SecondServer, LocalMultiServerBatchesCarryTheMembersOwnSession)
{
    auto* c = qobject_cast<QLocalMultiServerControl*>(ds()->localMultiServerControl());
    ASSERT_NE(c, nullptr);
    GlobalData* gd = GlobalData::instance();
    const QString profile = gd->createGUID();
    ASSERT_TRUE(gd->loginProfiles().updateLoginProfile(profile, "Rules", true));
    const auto addMember = [&](const char* server, const char* product, const char* prefix) {
        const QString p = QString::number(g_sim->httpPort(server));
        EXPECT_TRUE(gd->loginProfiles().writeServerToLoginProfile(profile, gd->createGUID(), "127.0.0.1", p, p, false,
                                                                  "admin", "admin", server, "linux", product, prefix,
                                                                  "20240601", "2.1.0.0", "ORV-SIM", server));
    };
    addMember("center1", "ORV Center", "orvcenter");
    addMember("rs2", "ORV Pro", "orvpro");
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    ASSERT_EQ(ds()->federateBox()->Start(-1), 0u);
    QArdunAutonomy* rs2 = nullptr;
    // The pointer is reset on each poll so that an object seen in an earlier round is not kept. A
    // non-empty sid shows that the member has a session, and leaving out the Center makes the
    // other member the only candidate.
    ASSERT_TRUE(waitFor(
        [&] {
            rs2 = nullptr;
            for (QArdunAutonomy* a : ds()->autonomyObjects())
                if (!a->sid().isEmpty() && a->type() != QArdunAutonomy::ORVCenter)
                    rs2 = a;
            return rs2 != nullptr;
        },
        30000));
    const QString own = rs2->sid();
    // With equal sessions the uri checks below would pass even if the wrong one had been sent.
    ASSERT_NE(own, ds()->getSessionId()) << "the test needs two different sessions";

    // The second argument picks the server. The signal's values are success, rule GUID and error
    // text, in that order.
    const QList<QVariant> made =
        awaitSignal(&ZoltDataService::eventRuleCreated, [&] { ds()->createEventRule(oneRule("Remote"), rs2->guid()); });
    EXPECT_TRUE(made.value(0).toBool()) << made.value(2).toString().toStdString();
    const QString guid = made.value(1).toString();
    ASSERT_EQ(batches("rs2").size(), 1);
    const QString expected = "?sid=" + QUrl::toPercentEncoding(own);
    for (const QJsonValue& call : batches("rs2")[0].toObject().value("body").toObject().value("calls").toArray())
        EXPECT_EQ(call["uri"].toString(), expected);
    EXPECT_TRUE(batches("center1").isEmpty());

    // Listed, changed and switched there.
    ASSERT_TRUE(awaitSignal(&ZoltDataService::eventRulesFetched, [&] { ds()->fetchEventRules(rs2->guid()); })
                    .value(0)
                    .toBool());
    auto* model = qobject_cast<QArdunEventRuleModel*>(ds()->eventRuleModel());
    // An update looks the rule up in the local model first, so the list has to be read from this
    // same server before updateEventRule can work.
    ASSERT_NE(model->getRuleById(guid), nullptr);
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleUpdated,
                          [&] { ds()->updateEventRule(guid, oneRule("Remote 2"), rs2->guid()); }),
              (QList<QVariant>{true, guid, QString()}));
    // The first call switches the rule and the last one writes it. Checking both ends shows that
    // the session item is not left to one kind of call.
    const QJsonArray calls = batches("rs2").last().toObject().value("body").toObject().value("calls").toArray();
    EXPECT_EQ(calls[0]["object"].toString(), "RuleInfo");
    EXPECT_EQ(calls[0]["uri"].toString(), expected);
    EXPECT_EQ(calls.last()["uri"].toString(), expected);
    EXPECT_EQ(awaitSignal(&ZoltDataService::eventRuleDeleted, [&] { ds()->deleteEventRule(guid, rs2->guid()); }),
              (QList<QVariant>{true, guid, QString()}));
}

TEST_F(SecondServer, CenterSessionSendsTheBearerTokenAndItsSessionItem)
{
    ZoltDataService* s = ds();
    ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
    // The service gets the token behind a "ZOLT_JWS " prefix, while the header expected below is
    // "Bearer " plus the bare token, so the prefix has to be taken off on the way. Its space also
    // matters for the encoding check at the end.
    const QString token = QStringLiteral("eyJhbGciOi.center-token");
    s->setSessionId(QStringLiteral("ZOLT_JWS ") + token);

    // The expected item is taken from the URL the service builds for this target, so the test
    // holds whichever of the two item names is in use.
    const QString url = s->formatUrlWithAutonomyID(kRs2Lid, QStringLiteral("/cfg/multicalls"), QString());
    ASSERT_TRUE(url.contains("orvcenter_token=") || url.contains("sid=")) << url.toStdString();
    awaitSignal(&ZoltDataService::eventRuleCreated, [&] { s->createEventRule(oneRule("Via Center"), kRs2Lid); });
    ASSERT_EQ(batches("rs2").size(), 1);
    const QJsonObject request = batches("rs2")[0].toObject();
    EXPECT_EQ(request.value("authorization").toString(), "Bearer " + token) << "rule B in a Center session";
    // The session item the target URL itself carries, percent-encoded.
    const QString item = url.mid(url.indexOf('?') + 1).section('&', 0, 0);
    // For a URL ending in "?sid=abc&x=1" the item is "sid=abc": everything after the question
    // mark, cut at the first ampersand.
    ASSERT_FALSE(item.isEmpty());
    for (const QJsonValue& call : request.value("body").toObject().value("calls").toArray())
        EXPECT_EQ(call["uri"].toString(), "?" + item);
    // An item copied from the session id without encoding would show the space that follows
    // "ZOLT_JWS".
    EXPECT_FALSE(request.value("body").toObject()["calls"][0]["uri"].toString().contains(' '));
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "center", g_sim);
}
