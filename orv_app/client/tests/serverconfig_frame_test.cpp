// The configuration request frame over the real data service and the
// simulator's Center scenario: the Authorization header by rule A and B in a
// direct session (rs2), a Center session (center1) and the local
// multi-server mode (center1 and rs2 as members); the target URL with its
// trailing "&"; the judgements of a reply (err_code table, parse error, 401,
// 500, a reply slower than the 10 s transfer time-out); two identical calls.
#include "dataservice_testsupport.h"
#include "serverconfig_testsupport.h"

#include "discovery/localmultiservercontrol.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverconfig/configrequest.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using cfgtest::queueReply;
using cfgtest::recorded;
using orvtest::waitFor;
using serverconfig::AuthRule;

namespace {

// Shared by every test in the program. The helpers and tests dereference it without a check, so it
// has to be set before the first test runs; main hands it to the runner for that reason.
std::unique_ptr<orvsim::Simulator> g_sim;
// The key under which replies are queued and recorded requests are looked up. The fault rule in
// the silent-server test spells the same path with "/orvpro" in front.
const QString kProbe = QStringLiteral("/cfg/FrameProbe");
const QString kRs2Lid = QStringLiteral("00000000000000000000000000000A02");

// done tells a handler that ran from a wait that expired. While it is false, reading still holds
// its defaults and says nothing about the reply.
struct Outcome {
    bool done = false;
    serverconfig::Reading reading;
};

// Sends one request through the frame and waits for its handler.
Outcome roundTrip(const serverconfig::ConfigRequest& request, const QString& autonomyID = QString(),
                  unsigned flags = serverconfig::ReadParseStrict | serverconfig::ReadErrCode, int ms = 20000)
{
    ZoltDataService* s = ZoltDataService::instance();
    // Shared ownership, because the handler may still run after the wait below has given up; its
    // copy of the pointer keeps the target alive.
    auto out = std::make_shared<Outcome>();
    serverconfig::send(s, request, autonomyID, [s, out, flags](QNetworkReply* reply) {
        out->reading = serverconfig::readReply(s, reply, QStringLiteral("FrameProbe"), flags);
        out->done = true;
    });
    // The default limit of 20 s lies above the 10 s transfer time-out, so a request that times out
    // is still reported through its handler and not lost as an expired wait.
    waitFor([&] { return out->done; }, ms);
    return *out;
}

serverconfig::ConfigRequest probe(AuthRule rule, const QByteArray& verb = "GET", const QString& query = QString())
{
    serverconfig::ConfigRequest r;
    r.verb = verb;
    r.path = kProbe;
    r.query = query;
    r.rule = rule;
    // Only these two verbs carry a body, and the direct-session test compares the recorded body
    // for the same two. A new verb with a body needs a change in both places.
    if (verb == "POST" || verb == "PUT")
        r.body = R"({"k":1})";
    return r;
}

QString lastAuthorization(const char* server)
{
    const QJsonArray log = recorded(*g_sim, server, kProbe);
    return log.isEmpty() ? QStringLiteral("<none>") : log.last().toObject().value("authorization").toString();
}

// The data service is one instance for the whole process, so sign-in, mode and session would carry
// over into the next test. TearDown undoes them, and googletest runs it even when an ASSERT has
// ended the test body early.
class FrameTest : public ::testing::Test {
protected:
    // The tests expect exact request counts, such as two in the silent-server test, and these hold
    // only when the record has no entries from an earlier test.
    void SetUp() override { g_sim->control("DELETE", "/config-rest"); }
    void TearDown() override
    {
        ZoltDataService* s = ZoltDataService::instance();
        // The cast gives null when there is no control of this type, and leaving the mode is then
        // skipped. Tests that never entered the mode pass through here too.
        if (auto* c = qobject_cast<QLocalMultiServerControl*>(s->localMultiServerControl()))
            c->leaveLocalMultiServerMode();
        s->logout();
        s->setIsFederate(false);
        s->releaseFederateBox();
        // Runs the event loop for a while so that work still pending from the sign-out is handled
        // before the next test signs in.
        orvtest::pump(1500);
    }
};

} // namespace

TEST_F(FrameTest, DirectSessionHeadersUrlAndBody)
{
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort("rs2"), 2));
    ZoltDataService* s = ZoltDataService::instance();
    // Read once after sign-in; the rule B rows of the table and the expected query are built from
    // this value.
    const QString sid = s->getSessionId();
    ASSERT_FALSE(sid.isEmpty());

    struct Case {
        AuthRule rule;
        QByteArray verb;
        QString expected;
    };
    // Both rules appear with and without a body, which shows that the header depends on the rule
    // and not on the verb: in a direct session A sends none and B sends the plain session id.
    const Case cases[] = {
        {AuthRule::A, "GET", QString()}, {AuthRule::A, "DELETE", QString()}, {AuthRule::B, "GET", sid},
        {AuthRule::B, "POST", sid},      {AuthRule::A, "PUT", QString()},
    };
    for (const Case& c : cases) {
        // No reply is queued here, so the simulator's default answer has to pass both the strict
        // parse and the err_code judgement for ok to be true.
        const Outcome o = roundTrip(probe(c.rule, c.verb));
        ASSERT_TRUE(o.done);
        EXPECT_TRUE(o.reading.ok) << o.reading.message.toStdString();
        // The record grows with each pass of the loop, so the newest entry is the one that belongs
        // to this case.
        const QJsonObject rec = recorded(*g_sim, "rs2", kProbe).last().toObject();
        EXPECT_EQ(rec.value("method").toString(), QString::fromLatin1(c.verb));
        // For rule A the expected value is a null QString. Qt treats null and empty strings as
        // equal, so an empty or absent field in the record matches.
        EXPECT_EQ(rec.value("authorization").toString(), c.expected) << c.verb.constData();
        EXPECT_EQ(rec.value("content_type").toString(), QStringLiteral("application/json"));
        if (c.verb == "POST" || c.verb == "PUT") {
            EXPECT_EQ(rec.value("body").toString(), QStringLiteral(R"({"k":1})"));
        }
        // The session in the query, then "&" and the (here empty) query.
        EXPECT_EQ(rec.value("query").toString(), QStringLiteral("sid=%1&").arg(QString(QUrl::toPercentEncoding(sid))));
    }
    EXPECT_TRUE(s->formatUrlWithAutonomyID(QString(), kProbe, QString()).endsWith(QStringLiteral("&")));
    // The send line masks the session the URL carries.
    serverconfig::ConfigRequest named = probe(AuthRule::A);
    named.sendSuffix = QStringLiteral(" probe n=1");
    // The suffix follows the masked URL directly, so its leading space has to be part of
    // sendSuffix. The two-argument arg() fills both places in one pass, and a percent sign in the
    // URL is not taken for a marker.
    EXPECT_EQ(serverconfig::sendLine(s, named, s->formatUrlWithAutonomyID(QString(), kProbe, QString())),
              QStringLiteral("[SEND] GET %1%2?sid=***& probe n=1").arg(s->url(), kProbe));

    // A fixed query follows the "&"; no content type when the operation sets none.
    serverconfig::ConfigRequest bare = probe(AuthRule::A, "GET", QStringLiteral("act=x&n=1"));
    // The loop above shows that an untouched request goes out as application/json; clearing the
    // field is what suppresses the header.
    bare.contentType.clear();
    ASSERT_TRUE(roundTrip(bare).done);
    const QJsonObject rec = recorded(*g_sim, "rs2", kProbe).last().toObject();
    EXPECT_TRUE(rec.value("query").toString().endsWith(QStringLiteral("&act=x&n=1")));
    EXPECT_EQ(rec.value("content_type").toString(), QString());
}

TEST_F(FrameTest, ErrCodeJudgementAndParseJudgementTable)
{
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort("rs2"), 2));
    struct Case {
        const char* body;
        bool ok;
        const char* message; // prefix for the parser's own texts
    };
    // Only a numeric 0 succeeds: the text "0", a missing code and 0.5 all fail, so the code is
    // neither converted nor truncated. The message is err_str if that is a string, even an empty
    // one, then error, then "Unknown error". With err_str 7 the number is passed over and "error
    // text" is used. An array parses, but has no err_code to find.
    const Case cases[] = {
        {R"({"err_code":0})", true, ""},
        {R"({"err_code":0,"err_str":"ignored"})", true, ""},
        {R"({"err_code":"0"})", false, "Unknown error"},
        {R"({})", false, "Unknown error"},
        {R"({"err_str":"no code"})", false, "no code"},
        {R"({"err_code":5,"error":"only error"})", false, "only error"},
        {R"({"err_code":5,"err_str":"str wins","error":"error text"})", false, "str wins"},
        {R"({"err_code":5,"err_str":"","error":"error text"})", false, ""},
        {R"({"err_code":5,"err_str":7,"error":"error text"})", false, "error text"},
        {R"({"err_code":-1})", false, "Unknown error"},
        {R"({"err_code":0.5})", false, "Unknown error"},
        {R"([1,2])", false, "Unknown error"},
        {"{oops", false, "JSON parse error: "},
        {"", false, "JSON parse error: "},
    };
    for (const Case& c : cases) {
        // The body is passed as text, not as a JSON object, because rows such as "{oops" and the
        // empty body could not be expressed otherwise.
        const QJsonObject reply{{"path", kProbe}, {"body", QString::fromUtf8(c.body)}};
        g_sim->control("POST", "/config-rest",
                       QJsonDocument(QJsonObject{{"replies", QJsonArray{reply}}}).toJson().toStdString());
        const Outcome o = roundTrip(probe(AuthRule::A));
        ASSERT_TRUE(o.done) << c.body;
        EXPECT_EQ(o.reading.ok, c.ok) << c.body;
        // What follows the prefix is the JSON parser's own wording, so only the prefix is
        // compared. Other rows need the whole message, which for a success is empty even when the
        // reply carried an err_str.
        if (QByteArray(c.message).startsWith("JSON parse error: ")) {
            EXPECT_TRUE(o.reading.message.startsWith(QLatin1String(c.message))) << o.reading.message.toStdString();
        } else {
            EXPECT_EQ(o.reading.message, QString::fromUtf8(c.message)) << c.body;
        }
    }

    // Without the parse judgement an unparsable body is an empty object,
    // which the err_code judgement fails as "Unknown error".
    const QJsonObject garbage{{"path", kProbe}, {"body", QStringLiteral("{oops")}};
    g_sim->control("POST", "/config-rest", QJsonDocument(QJsonObject{{"replies", QJsonArray{garbage}}}).toJson().toStdString());
    const Outcome lenient = roundTrip(probe(AuthRule::A), QString(), serverconfig::ReadErrCode);
    EXPECT_FALSE(lenient.reading.ok);
    EXPECT_EQ(lenient.reading.message, QStringLiteral("Unknown error"));
}

TEST_F(FrameTest, HttpErrorsAndASilentServerAreNetworkFailures)
{
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort("rs2"), 2));
    // 500 with an err_code 0 body: the status decides, the body is not read.
    queueReply(*g_sim, "rs2", kProbe, QJsonObject{{"err_code", 0}}, 500);
    Outcome o = roundTrip(probe(AuthRule::B));
    EXPECT_FALSE(o.reading.ok);
    EXPECT_TRUE(o.reading.message.startsWith(QStringLiteral("Network error: "))) << o.reading.message.toStdString();
    EXPECT_TRUE(o.reading.body.isEmpty());

    // No live session: the simulator refuses with 401.
    ZoltDataService* s = ZoltDataService::instance();
    const QString sid = s->getSessionId();
    // Changes the id on the client side only; the simulator still knows the real session. That is
    // why putting sid back afterwards is enough for the next request to be accepted.
    s->setSessionId(QStringLiteral("not-a-session"));
    o = roundTrip(probe(AuthRule::A));
    s->setSessionId(sid);
    EXPECT_FALSE(o.reading.ok);
    EXPECT_TRUE(o.reading.message.startsWith(QStringLiteral("Network error: "))) << o.reading.message.toStdString();
    // One request for the 500 and one for the 401, so a refused request is recorded as well. The
    // check stands before the slow request, which would otherwise blur the count.
    EXPECT_EQ(recorded(*g_sim, "rs2", kProbe).size(), 2);

    // A reply that stays away far past the REST manager's 10 s transfer
    // time-out: a wait the reply ended could not end before 30 s, so the
    // bound leaves a loaded machine seconds past the time-out and stays
    // below the reply.
    g_sim->control("POST", "/faults",
                   R"({"kind":"slow","delay":30,"count":1,"path":"/orvpro/cfg/FrameProbe","server":"rs2"})");
    // Started before the request is sent, so the measured time covers the whole transfer.
    QElapsedTimer timer;
    timer.start();
    // The 25 s wait is longer than the 20 s bound checked below, so a request ending at 22 s fails
    // on the bound with a clear message, and still shorter than the 30 s delay of the reply.
    o = roundTrip(probe(AuthRule::A), QString(), serverconfig::ReadErrCode, 25000);
    ASSERT_TRUE(o.done);
    // Half a second below the 10 s time-out, as a margin for timer inaccuracy. An immediate
    // failure, such as a refused connection, would not reach it.
    EXPECT_GE(timer.elapsed(), 9500);
    EXPECT_LT(timer.elapsed(), 20000) << "ended by the transfer time-out, not by the reply";
    EXPECT_FALSE(o.reading.ok);
    EXPECT_TRUE(o.reading.message.startsWith(QStringLiteral("Network error: "))) << o.reading.message.toStdString();
    // Faults are kept apart from the /config-rest state that SetUp clears, so this test removes
    // its own.
    g_sim->control("DELETE", "/faults");
}

TEST_F(FrameTest, TwoIdenticalCallsAreTwoRequestsAndTwoResults)
{
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort("rs2"), 2));
    ZoltDataService* s = ZoltDataService::instance();
    int results = 0;
    for (int i = 0; i < 2; ++i)
        serverconfig::send(s, probe(AuthRule::A), QString(), [&](QNetworkReply* reply) {
            // Adds 1 for a reply judged ok and 0 otherwise, so a total of 2 needs both calls to
            // succeed.
            results += serverconfig::readReply(s, reply, "FrameProbe", serverconfig::ReadErrCode).ok;
        });
    EXPECT_TRUE(waitFor([&] { return results == 2; }, 15000));
    // The wait ends as soon as the second result is in. The extra time lets a surplus callback
    // show up, which would raise the total to 3.
    orvtest::pump(200);
    EXPECT_EQ(results, 2);
    // Two results alone could also come from one shared reply; the server's count shows that the
    // calls were not merged.
    EXPECT_EQ(recorded(*g_sim, "rs2", kProbe).size(), 2);
}

TEST_F(FrameTest, CenterSessionSendsTheBearerTokenWithoutItsPrefix)
{
    ZoltDataService* s = ZoltDataService::instance();
    ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
    // A Center sign-in keeps the Center's token with its scheme prefix as
    // `sid`; the simulator records the header whether it takes the token.
    const QString token = QStringLiteral("eyJhbGciOi.center-token");
    // Both rules, with the scheme prefix and without it.
    for (const QString& sid : {QStringLiteral("ZOLT_JWS ") + token, token}) {
        // Sets the id directly in place of the one from the sign-in, so the expected header is
        // known exactly. Only done is asserted below, as the outcome does not depend on whether
        // this token is accepted.
        s->setSessionId(sid);
        for (AuthRule rule : {AuthRule::A, AuthRule::B}) {
            ASSERT_TRUE(roundTrip(probe(rule)).done);
            EXPECT_EQ(lastAuthorization("center1"), QStringLiteral("Bearer ") + token) << sid.toStdString();
        }
    }
    // A prefix in the middle of the text goes too (every occurrence).
    EXPECT_EQ(serverconfig::stripSchemePrefix(QStringLiteral("ZOLT_JWS abcZOLT_JWS def")), QStringLiteral("abcdef"));
    // The match is case-sensitive: a lower-case prefix stays in the text.
    EXPECT_EQ(serverconfig::stripSchemePrefix(QStringLiteral("zolt_jws abc")), QStringLiteral("zolt_jws abc"));

    // A recording server behind the Center gets the Center's token as well.
    s->setSessionId(QStringLiteral("ZOLT_JWS ") + token);
    // The request names the recording server by its lid while the session is the Center's, so the
    // header is looked up in the record of rs2 and not of center1.
    ASSERT_TRUE(roundTrip(probe(AuthRule::A), kRs2Lid).done);
    EXPECT_EQ(lastAuthorization("rs2"), QStringLiteral("Bearer ") + token);

    // A camera's web page through the Center's proxy: the session, channel
    // id and lid each percent-encoded once; the logged line masks the token.
    QString channel;
    // The channel table may still be filling after sign-in, so it is polled until some channel
    // belongs to rs2. Any such channel will do.
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& id : s->channelTable().keys())
                if (s->getAutonomyLidByChannelID(id) == kRs2Lid)
                    channel = id;
            return !channel.isEmpty();
        },
        15000));
    ZoltSetting::instance()->setForceAutonomyProxy(true);
    // The token contains characters that matter in a query. Left raw, the "&" would end the
    // parameter and make en=1 one of its own; encoded, the value reads ZOLT_JWS%20tok%26en%3D1.
    // Unlike in the header, the scheme prefix is kept.
    s->setSessionId(QStringLiteral("ZOLT_JWS tok&en=1"));
    orvtest::LogCapture log(QtInfoMsg);
    const QString address = s->getCameraProxyUrl(channel);
    // Switched back before the checks, so a failed ASSERT cannot leave the forced proxy on for
    // later tests.
    ZoltSetting::instance()->setForceAutonomyProxy(false);
    EXPECT_EQ(address, s->url() + "/proxy_web/?orvcenter_token=ZOLT_JWS%20tok%26en%3D1&type=reverse_proxy&guid=" +
                           channel + "&autonomy_lid=" + kRs2Lid);
    const QStringList lines = log.lines().filter("[AutonomyProxy] camera web page via Center");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("lid=%1 guid=%2 url=").arg(kRs2Lid, channel)));
    EXPECT_TRUE(lines[0].contains("orvcenter_token=***&type=reverse_proxy")) << lines[0].toStdString();
    // Looks for the encoded form, since that is how the token would appear if the URL were logged
    // unmasked.
    EXPECT_FALSE(lines[0].contains("tok%26en")) << lines[0].toStdString();
}

TEST_F(FrameTest, LocalMultiServerModeSendsACenterMembersOwnToken)
{
    ZoltDataService* s = ZoltDataService::instance();
    auto* c = qobject_cast<QLocalMultiServerControl*>(s->localMultiServerControl());
    ASSERT_NE(c, nullptr);
    GlobalData* gd = GlobalData::instance();
    const QString profile = gd->createGUID();
    ASSERT_TRUE(gd->loginProfiles().updateLoginProfile(profile, "Frame", true));
    auto addMember = [&](const char* server, int port, bool ssl, const char* product, const char* prefix) {
        const QString m = gd->createGUID();
        const QString p = QString::number(port);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning a QString does not allow.
        EXPECT_TRUE(gd->loginProfiles().writeServerToLoginProfile(profile, m, "127.0.0.1", p, p, ssl, "admin", "admin",
                                                                  server, "linux", product, prefix, "20240601",
                                                                  "2.1.0.0", "ORV-SIM", server));
        return m;
    };
    addMember("center1", g_sim->httpPort("center1"), false, "ORV Center", "orvcenter");
    addMember("rs2", g_sim->httpPort("rs2"), false, "ORV Pro", "orvpro");
    ASSERT_TRUE(c->enterLocalMultiServerMode(profile));
    ASSERT_EQ(s->federateBox()->Start(-1), 0u);
    QArdunAutonomy* centerServer = nullptr;
    QArdunAutonomy* rs2Server = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // Cleared on every poll, so a pair is accepted only if both members have a session in
            // the same pass.
            centerServer = rs2Server = nullptr;
            for (QArdunAutonomy* a : s->autonomyObjects()) {
                // A member without a sid is not signed in yet. Of the rest, the Center type goes
                // to centerServer and any other type to rs2Server, which is unambiguous because
                // the profile has just two members.
                if (a->sid().isEmpty())
                    continue;
                (a->type() == QArdunAutonomy::ORVCenter ? centerServer : rs2Server) = a;
            }
            return centerServer && rs2Server;
        },
        30000))
        << [&] {
               // googletest evaluates a streamed message only on failure, so this list shows the
               // members as they stood when the wait expired.
               std::string out;
               for (QArdunAutonomy* a : s->autonomyObjects())
                   out += a->guid().toStdString() + " type " + std::to_string(int(a->type())) + " sid " +
                          a->sid().toStdString() + "\n";
               return out;
           }();
    // The guid is what addresses a member: it is passed to the frame as the autonomy ID in the
    // round trips below.
    const QString center = centerServer->guid();
    const QString rs2 = rs2Server->guid();
    ASSERT_EQ(s->getAutonomy(center), centerServer);
    ASSERT_EQ(centerServer->type(), QArdunAutonomy::ORVCenter);
    ASSERT_NE(rs2Server->type(), QArdunAutonomy::ORVCenter);

    ASSERT_TRUE(roundTrip(probe(AuthRule::A), center).done);
    // The expected token comes from the member's own sid, not from the service's session id, which
    // is the one expected for rule B below.
    EXPECT_EQ(lastAuthorization("center1"), QStringLiteral("Bearer ") + serverconfig::stripSchemePrefix(centerServer->sid()));
    ASSERT_TRUE(roundTrip(probe(AuthRule::A), rs2).done);
    EXPECT_EQ(lastAuthorization("rs2"), QString()) << "a recording server gets no header by rule A";
    ASSERT_TRUE(roundTrip(probe(AuthRule::B), rs2).done);
    EXPECT_EQ(lastAuthorization("rs2"), s->getSessionId()) << "rule B: the session id itself";
}

int main(int argc, char** argv)
{
    // The return value becomes the exit code of the program, which is how a test runner learns of
    // a failure.
    return orvtest::runDataServiceTests(argc, argv, "center", g_sim);
}
