// profile.login and profile.logout through the real endpoint against the
// simulator's demo server: the data service starts signed out and signs in
// only with what a stored profile holds.
#include "automation_display_testsupport.h"

#include "appstate/loginprofilestore.h"
#include "automation/qautomationbridge.h"
#include "dataservice/zoltdataservice.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <optional>

namespace {
using displaytest::DisplayTest;
using orvtest::ds;

class ProfileTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(trust(peer));
    }
    // The handshake that lets a peer call the profile methods.
    void trust(AutomationPeer& caller)
    {
        const QAutomationInstance& id = server->instanceIdentity();
        const QJsonObject trusted = caller.call("trust.handshake", {{"instanceId", id.instanceId},
                                                                    {"pid", qint64(QCoreApplication::applicationPid())},
                                                                    {"startedAt", id.startedAt},
                                                                    {"port", int(id.port)},
                                                                    {"automationSecret", id.automationSecret}});
        ASSERT_TRUE(trusted.value("result").toObject().value("trusted").toBool()) << QJsonDocument(trusted).toJson().data();
    }
    void TearDown() override
    {
        for (const QString& guid : made)
            GlobalData::instance()->loginProfiles().removeLoginProfileAndMembers(guid);
        DisplayTest::TearDown();
    }
    // A stored profile with one member per entry of `members` (ip, port,
    // securePort, user, pwd); returns its guid, member guids in `memberGuids`.
    struct Member {
        QString ip = QStringLiteral("127.0.0.1");
        QString port;
        QString securePort = QStringLiteral("0");
        QString user = QStringLiteral("admin");
        QString pwd = QStringLiteral("admin");
    };
    QString storeProfile(const QList<Member>& members, QStringList* memberGuids = nullptr)
    {
        GlobalData* global = GlobalData::instance();
        const QString guid = global->createGUID();
        EXPECT_TRUE(global->loginProfiles().updateLoginProfile(guid, "Automation", members.size() > 1));
        for (const Member& m : members) {
            const QString member = global->createGUID();
            EXPECT_TRUE(global->loginProfiles().writeServerToLoginProfile(
                guid, member, m.ip, m.port, m.securePort, false, m.user, m.pwd, "Demo", "QTS", "ORV Pro", "orvpro",
                "2024", "5.1", "TS-1", "demo"));
            if (memberGuids)
                memberGuids->append(member);
        }
        made.append(guid);
        return guid;
    }
    std::optional<QJsonObject> replyTo(const QString& id) const
    {
        for (const QJsonObject& reply : peer.replyObjects())
            if (reply.value("id").toString() == id)
                return reply;
        return std::nullopt;
    }
    static QString simPort() { return QString::number(livegridtest::g_sim->httpPort()); }
    // Ends the session an earlier case left, as the main frame's logout does.
    static void signOut()
    {
        if (ds()->isLoggedIn())
            ds()->logout();
        EXPECT_TRUE(orvtest::waitFor([] { return !ds()->isLoggedIn(); }, 10000));
    }
    QStringList made;
};

// Every refusal before the authentication, in the order the checks run; none
// of them touches the session the data service holds.
TEST_F(ProfileTest, RefusalsLeaveTheSessionAlone)
{
    ASSERT_FALSE(ds()->isLoggedIn());
    const QString before = ds()->loginProfileGUID();
    const QString beforeIp = ds()->ip();
    QStringList members;
    const QString group = storeProfile({{"127.0.0.1", simPort()}, {"127.0.0.1", simPort()}}, &members);
    const QString noPort = storeProfile({{"127.0.0.1", "0", "0"}});
    const QString noPassword = storeProfile({{"10.9.9.9", "8080", "0", "admin", ""}});
    struct Row {
        QJsonObject params;
        const char* code;
        int status;
        QString message;
    };
    const Row rows[] = {
        {{{"profileGuid", group}, {"operation", "delete"}}, "INVALID_ARGUMENT", 400,
         "profile.login does not support operation"},
        {{{"profileGuid", group}, {"reconnect", true}}, "INVALID_ARGUMENT", 400, "profile.login does not support reconnect"},
        {{{"profileGuid", group}, {"mode", "x"}}, "INVALID_ARGUMENT", 400, "profile.login does not support mode"},
        {{{"profileGuid", group}, {"verificationValue", "1"}}, "INVALID_ARGUMENT", 400,
         "profile.login does not support verificationValue"},
        {{{"profileGuid", group}, {"targetIp", "10.1.1.1"}, {"targetProfileGuid", "x"}}, "TARGET_MISMATCH", 409,
         "Requested targetIp does not match current active server context"},
        {{{"profileGuid", "  "}}, "MISSING_PROFILE_GUID", 400, "profileGuid is required for profile login"},
        {{{"profileGuid", GlobalData::instance()->createGUID()}}, "PROFILE_MEMBER_NOT_FOUND", 404,
         "No server member configured for this profile"},
        {{{"profileGuid", group}}, "MEMBER_REQUIRED", 409, "Profile has multiple members, specify profileMemberGuid"},
        {{{"profileGuid", group}, {"profileMemberGuid", members.first().toLower()}}, "PROFILE_MEMBER_NOT_FOUND", 404,
         "Requested profile member does not exist"},
        {{{"profileGuid", noPort}}, "PROFILE_MEMBER_INVALID", 400, "Profile member endpoint is incomplete"},
        {{{"profileGuid", noPassword}}, "NO_STORED_CREDENTIALS", 400,
         "Profile has no stored username/password; profile login is not supported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QJsonDocument(row.params).toJson(QJsonDocument::Compact).toStdString());
        const QJsonObject reply = call("profile.login", row.params);
        EXPECT_EQ(codeOf(reply), row.code);
        EXPECT_EQ(statusOf(reply), row.status);
        EXPECT_EQ(messageOf(reply), row.message);
        EXPECT_EQ(ds()->loginProfileGUID(), before);
        EXPECT_EQ(ds()->ip(), beforeIp);
    }
    const QJsonObject logout = call("profile.logout", {});
    EXPECT_EQ(codeOf(logout), "SESSION_NOT_FOUND");
    EXPECT_EQ(statusOf(logout), 404);
}

// Sign-ins the server refuses: a wrong password, and an account whose sign-in
// asks for the second factor (which profiles cannot give). The member stays
// applied and profile.current reports it signed out.
TEST_F(ProfileTest, RefusedSignIns)
{
    struct Row {
        const char* user;
        const char* pwd;
        const char* code;
        const char* message;
    };
    const Row rows[] = {
        {"admin", "wrong-password", "AUTH_FAILED", "Login request failed"},
        {"secure", "secure", "TWO_FACTOR_REQUIRED", "Second-factor verification is required"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user);
        const QString profile = storeProfile({{"127.0.0.1", simPort(), "0", row.user, row.pwd}});
        const QJsonObject reply = call("profile.login", {{"profileGuid", profile}});
        EXPECT_EQ(codeOf(reply), row.code);
        EXPECT_EQ(statusOf(reply), 401);
        EXPECT_EQ(messageOf(reply), row.message);
        EXPECT_FALSE(QJsonDocument(reply).toJson().contains(row.pwd));
        const QJsonObject current = call("profile.current", {}).value("result").toObject().value("profile").toObject();
        EXPECT_EQ(current.value("profileGuid").toString(), profile);
        EXPECT_EQ(current.value("port").toInt(), simPort().toInt());
        EXPECT_FALSE(current.value("isLoggedIn").toBool());
        EXPECT_FALSE(ds()->isLoggedIn());
    }
}

// A stored admin signs in (health is answered while the session starts), a
// second sign-in is refused, and profile.logout hands the next profile to the
// main frame's handler.
TEST_F(ProfileTest, SignInAndLogout)
{
    QStringList members;
    const QString profile = storeProfile({{"127.0.0.1", simPort()}}, &members);
    peer.send("profile.login", {{"profileGuid", profile}, {"profileMemberGuid", members.first()}}, "login");
    // Once the handler has applied the member, the session is starting.
    ASSERT_TRUE(orvtest::waitFor([&] { return ds()->loginProfileGUID() == profile; }, 20000));
    peer.send("health", {}, "h");
    ASSERT_TRUE(orvtest::waitFor([&] { return replyTo("h") && replyTo("login"); }, 45000));
    EXPECT_EQ(replyTo("h")->value("result").toObject().value("status").toString(), "ok");
    const QJsonObject login = *replyTo("login");
    const QJsonObject result = login.value("result").toObject();
    ASSERT_EQ(result.value("sessionState").toString(), "authenticated") << QJsonDocument(login).toJson().data();
    EXPECT_EQ(result.value("operation").toString(), "profile.login");
    EXPECT_EQ(result.value("target").toObject(),
              (QJsonObject{{"instanceId", server->instanceIdentity().instanceId}, {"ip", "127.0.0.1"}}));
    EXPECT_TRUE(ds()->isLoggedIn());
    EXPECT_EQ(codeOf(call("profile.login", {{"profileGuid", profile}})), "SESSION_ALREADY_ACTIVE");

    EXPECT_EQ(messageOf(call("profile.logout", {{"targetIp", "127.0.0.1"}, {"targetProfileGuid", profile.toLower()}})),
              "Requested targetProfileGuid does not match current active profile context");
    QSignalSpy asked(ds(), &ZoltDataService::automationLogoutRequested);
    const QJsonObject logout =
        call("profile.logout", {{"targetIp", "127.0.0.1"}, {"targetProfileGuid", profile}, {"nextProfileGUID", " next "}});
    EXPECT_EQ(logout.value("result").toObject().value("sessionState").toString(), "loggingOut");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().first().toString(), " next ");
}
// The session start after a granted sign-in, ended by what the server does
// with its first data: never sends it (SESSION_TIMEOUT after the wait), or
// closes the notification socket instead (CONNECTION_LOST, before the wait
// is over). Health is answered meanwhile.
TEST_F(ProfileTest, SessionStartEndings)
{
    struct Row {
        const char* fault;
        int waitMs;
        const char* code;
        int status;
        const char* message;
    };
    const Row rows[] = {
        {"silent", 1500, "SESSION_TIMEOUT", 504, "Session setup timed out waiting for data sync"},
        {"close", 60000, "CONNECTION_LOST", 502, "Server disconnected during session setup"},
    };
    signOut();
    QAutomationBridge* bridge = server->bridge();
    const int before = bridge->sessionWaitMs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // The quick data request (notice type 2) meets the fault.
        livegridtest::g_sim->control(
            "POST", "/faults", QStringLiteral(R"({"kind": "%1", "notice_type": 2})").arg(row.fault).toStdString());
        bridge->sessionWaitMs = row.waitMs;
        const QString profile = storeProfile({{"127.0.0.1", simPort()}});
        const QString id = QStringLiteral("login-") + row.fault;
        QElapsedTimer clock;
        clock.start();
        peer.send("profile.login", {{"profileGuid", profile}}, id);
        ASSERT_TRUE(orvtest::waitFor([&] { return ds()->isLoggedIn() || replyTo(id); }, 20000));
        const QString health = QStringLiteral("h-") + row.fault;
        peer.send("health", {}, health);
        ASSERT_TRUE(orvtest::waitFor([&] { return replyTo(id) && replyTo(health); }, 45000));
        EXPECT_EQ(replyTo(health)->value("result").toObject().value("status").toString(), "ok");
        const QJsonObject reply = *replyTo(id);
        EXPECT_EQ(codeOf(reply), row.code) << QJsonDocument(reply).toJson().constData();
        EXPECT_EQ(statusOf(reply), row.status);
        EXPECT_EQ(messageOf(reply), row.message);
        // A dropped connection ends the wait at once, not at its end.
        if (row.waitMs > 10000) {
            EXPECT_LT(clock.elapsed(), row.waitMs);
        }
        livegridtest::g_sim->control("DELETE", "/faults");
        signOut();
    }
    bridge->sessionWaitMs = before;
}

// A caller that leaves while its sign-in waits for the session loses only its
// reply: the wait ends by itself, the endpoint serves the next caller.
TEST_F(ProfileTest, CallerLeavesDuringTheSessionStart)
{
    signOut();
    QAutomationBridge* bridge = server->bridge();
    const int before = bridge->sessionWaitMs;
    const qsizetype children = bridge->children().size();
    livegridtest::g_sim->control("POST", "/faults", R"({"kind": "silent", "notice_type": 2})");
    bridge->sessionWaitMs = 1500;
    const QString profile = storeProfile({{"127.0.0.1", simPort()}});
    {
        AutomationPeer leaving;
        ASSERT_TRUE(leaving.open(server->port()));
        ASSERT_NO_FATAL_FAILURE(trust(leaving));
        leaving.send("profile.login", {{"profileGuid", profile}}, "gone");
        // The wait is under way once the session is signed in.
        ASSERT_TRUE(orvtest::waitFor([&] { return ds()->isLoggedIn() && bridge->children().size() > children; }, 20000));
        leaving.close();
        ASSERT_TRUE(leaving.waitClosed());
    }
    // The wait's own object goes when its time is up.
    EXPECT_TRUE(orvtest::waitFor([&] { return bridge->children().size() == children; }, 20000));
    EXPECT_EQ(peer.call("health", {}, "after").value("result").toObject().value("status").toString(), "ok");
    livegridtest::g_sim->control("DELETE", "/faults");
    bridge->sessionWaitMs = before;
    signOut();
}
} // namespace

int main(int argc, char** argv)
{
    orvtest::LiveGridProgram run;
    run.name = "automation_profile_test";
    run.signIn = false;
    return livegridtest::runTests(argc, argv, run);
}
