// The endpoint against real QWebSocket peers on 127.0.0.1: admission and its
// limits, the request envelope, the trust handshake and the gate, the list
// check, handler errors, the call log line and the core methods.
#include "automation/qautomationparams.h"
#include "automation/qautomationrightssource.h"
#include "automation/qautomationserver.h"
#include "automation_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A real server with the client's methods installed, plus handlers whose outcome the tests
// control. Registering a name again replaces the earlier handler, which is why the order in the
// constructor matters.
class TestServer : public QAutomationServer {
public:
    TestServer()
    {
        // The client's methods first: the stand-ins below replace its
        // profile.login.
        installClientMethods();
        // Stand-ins for a secret-bearing method and for a handler error.
        insertHandler("profile.login", [](const QString&, const QJsonObject&) { return QJsonObject{{"done", true}}; });
        // Returns the params as the handler's result, so a test can make a handler return whatever
        // object it likes, including one shaped like an error.
        insertHandler("test.echo", [](const QString&, const QJsonObject& params) { return params; });
        // Answers later, when the test resolves it.
        insertHandler("test.later", [this](const QString&, const QJsonObject&) -> HandlerReply {
            // The reply object is shared between the server and this list. The handler returns at
            // once, and the request stays unanswered until a test calls resolve on the entry.
            pending.append(std::make_shared<QAutomationPendingReply>());
            return pending.last();
        });
    }
    // Entries stay in call order and are not removed, so index 2 is the third test.later call of a
    // test.
    QList<std::shared_ptr<QAutomationPendingReply>> pending;
};

// Gives each test its own started server with a published identity. A failed assertion in SetUp
// makes gtest skip the test body.
struct Fixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The identity contains the port, so it can be made only after start has succeeded.
        identity = QAutomationInstance::makeFor(server.port());
        server.setInstanceIdentity(identity);
    }
    // Builds the full set of members that the handshake accepts. Tests alter one member of it to
    // provoke one particular refusal.
    QJsonObject handshakeParams() const
    {
        return {{"instanceId", identity.instanceId},
                {"pid", qint64(QCoreApplication::applicationPid())},
                {"startedAt", identity.startedAt},
                {"port", int(identity.port)},
                {"automationSecret", identity.automationSecret}};
    }
    TestServer server;
    // Kept beside the server so that tests can compare answers with it and search output for its
    // secret.
    QAutomationInstance identity;
};

// Gives an empty object for a successful reply, so reading a code from it yields 0 rather than
// failing.
QJsonObject errorOf(const QJsonObject& reply)
{
    return reply.value("error").toObject();
}
// Reads error.data.details.code. A missing level yields an empty string, so a reply without
// details simply fails the comparison with an expected code.
QString detailsCode(const QJsonObject& reply)
{
    return errorOf(reply).value("data").toObject().value("details").toObject().value("code").toString();
}

// Log lines that reach Qt's handler while a check runs.
struct LogCapture {
    // Clears what an earlier capture left before installing the handler. The lines are shared by
    // all captures, so two of them must not be alive at once.
    LogCapture()
    {
        lines().clear();
        // Qt takes a plain function pointer, so the lambda can capture nothing and reaches its
        // storage through static functions. The lock is needed because messages may come from
        // several threads. Captured lines are not passed on to the previous handler.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            std::lock_guard lock(mutex());
            lines().append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    // Counts the lines that contain the text, not its occurrences; a line holding it twice counts
    // once.
    int count(const QString& part) const
    {
        std::lock_guard lock(mutex());
        return int(lines().filter(part).size());
    }
    // The handler to put back in the destructor, so that logging returns to normal even when an
    // assertion leaves the test early.
    QtMessageHandler previous;
};

} // namespace

// A pending reply lets the server serve the requests queued behind it; its
// reply and its one log line follow when it resolves; a connection closed
// meanwhile drops the reply and nothing else.
TEST_F(Fixture, DeferredReplies)
{
    // Follows three test.later calls on one server: answered with a result, answered with an
    // error, and answered after the caller has gone. The capture comes first so that no call line
    // is missed.
    LogCapture log;
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    peer.send("test.later", {{"k", 1}}, "slow");
    peer.send("health", {}, "h");
    // The slow request was sent first, so a single reply with the id "h" proves that health
    // overtook it.
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return peer.replies().size() == 1; }));
    EXPECT_EQ(peer.replyObjects().at(0).value("id").toString(), "h");
    ASSERT_EQ(server.pending.size(), 1);
    EXPECT_EQ(log.count("[automation][rpc] test.later id:slow"), 0); // logged when answered
    // Both outcomes of a resolution: a result, then an error on a second call.
    server.pending.at(0)->resolve({{"late", true}});
    server.pending.at(0)->resolve({{"twice", true}}); // ignored
    // The second resolve above must change nothing: the reply still holds the first result, and
    // the log shows one line.
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return peer.replies().size() == 2; }));
    const QJsonObject late = peer.replyObjects().at(1);
    EXPECT_EQ(late.value("id").toString(), "slow");
    EXPECT_EQ(late.value("result").toObject(), (QJsonObject{{"late", true}}));
    // The key "k" is not on the log's allow-list, so it is counted as unknown. The match stops
    // before the elapsed time, which varies from run to run.
    EXPECT_EQ(log.count("[automation][rpc] test.later id:slow keys=[+1 unknown] ok elapsedMs:"), 1);

    peer.send("test.later", {}, "err");
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return server.pending.size() == 2; }));
    // An error object given to resolve is treated like one returned directly by a handler: code
    // -32000 outside, its own code under details and its HTTP status as statusHint.
    server.pending.at(1)->resolve(QAutomationServer::ErrorPayload{"LOAD_TIMEOUT", "Load did not complete before timeout", 504}.toJson());
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return peer.replies().size() == 3; }));
    const QJsonObject error = peer.replyObjects().at(2).value("error").toObject();
    EXPECT_EQ(error.value("code").toInt(), -32000);
    EXPECT_EQ(error.value("data").toObject().value("statusHint").toInt(), 504);
    EXPECT_EQ(error.value("data").toObject().value("details").toObject().value("code").toString(), "LOAD_TIMEOUT");
    EXPECT_EQ(log.count("[automation][rpc] test.later id:err"), 1);

    AutomationPeer leaving;
    ASSERT_TRUE(leaving.open(server.port()));
    leaving.send("test.later", {}, "gone");
    // The handler must have run before the peer closes; otherwise there would be no third pending
    // reply to resolve.
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return server.pending.size() == 3; }));
    leaving.close();
    ASSERT_TRUE(leaving.waitClosed());
    // Let the server see the disconnect before the answer comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Resolving now exercises the case where the reply outlives its connection: nothing may be
    // sent, yet the call must still be logged once.
    server.pending.at(2)->resolve({{"late", true}});
    EXPECT_TRUE(leaving.replies().isEmpty());
    EXPECT_EQ(log.count("[automation][rpc] test.later id:gone"), 1);
    // The first connection is served as before.
    EXPECT_TRUE(peer.call("health", {}, "after").contains("result"));
}

TEST_F(Fixture, EnvelopeTable)
{
    // Sends well-formed and malformed envelopes over a single connection, so every row also shows
    // that the rows before it did not break the connection.
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    // The expected id is text even where the request has a number, because replies carry the id as
    // a string.
    struct Case {
        const char* request;
        int code;         // 0: a result is expected
        const char* message;
        const char* id;
    };
    // An id may be a string or a whole number: 5.0 comes back as "5", while 3.5 and 1e300 are
    // refused. The id is echoed once version, id and method have passed, so bad params still
    // return "p", but a wrong version returns an empty id although the request has a usable one.
    // Null params count as absent.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":"a","method":"health"})", 0, "", "a"},
        {R"({"jsonrpc":"2.0","id":3,"method":"health"})", 0, "", "3"},
        {R"({"jsonrpc":"2.0","id":5.0,"method":"health"})", 0, "", "5"},
        {R"({"jsonrpc":"2.0","id":-9007199254740991,"method":"health"})", 0, "", "-9007199254740991"},
        {R"({"jsonrpc":"2.0","id":"n","method":"health","params":null})", 0, "", "n"},
        {R"({"jsonrpc":"2.0","id":3.5,"method":"health"})", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"2.0","id":1e300,"method":"health"})", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"2.0","method":"health"})", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"2.0","id":null,"method":"health"})", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"2.0","id":true,"method":"health"})", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"1.0","id":1,"method":"health"})", -32600, "Invalid request", ""},
        {R"({"id":1,"method":"health"})", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"2.0","id":"p","method":"health","params":[1]})", -32600, "Invalid request", "p"},
        {R"({"jsonrpc":"2.0","id":"p","method":"health","params":"x"})", -32600, "Invalid request", "p"},
        {R"([])", -32600, "Invalid request", ""},
        {R"([{"jsonrpc":"2.0","id":1,"method":"health"}])", -32600, "Invalid request", ""},
        {R"("health")", -32600, "Invalid request", ""},
        {R"(7)", -32600, "Invalid request", ""},
        {R"({"jsonrpc":"2.0",)", -32700, "Parse error", ""},
        {R"(not json)", -32700, "Parse error", ""},
        {R"({"jsonrpc":"2.0","id":"h","method":"Health"})", -32601, "Method not found", "h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const QJsonObject reply = peer.call(QString::fromUtf8(c.request));
        // Stops here if no reply came, since the checks below would then only report a row of
        // misleading mismatches.
        ASSERT_FALSE(reply.isEmpty());
        EXPECT_EQ(reply.value("jsonrpc").toString(), "2.0");
        ASSERT_TRUE(reply.value("id").isString());
        EXPECT_EQ(reply.value("id").toString(), QString::fromUtf8(c.id));
        if (c.code == 0) {
            EXPECT_EQ(reply.value("result").toObject().value("status").toString(), "ok");
            continue;
        }
        const QJsonObject error = errorOf(reply);
        EXPECT_EQ(error.value("code").toInt(), c.code);
        EXPECT_EQ(error.value("message").toString(), QString::fromUtf8(c.message));
        const QJsonObject data = error.value("data").toObject();
        // An unknown method is the one case here that hints 404; parse and envelope errors hint
        // 400.
        EXPECT_EQ(data.value("statusHint").toInt(), c.code == -32601 ? 404 : 400);
        // Details belong to errors raised further in, such as by handlers or the trust gate, so
        // their absence shows that the envelope check refused the request.
        EXPECT_FALSE(data.contains("details"));
    }
    // A malformed request leaves the connection open.
    EXPECT_FALSE(peer.closed());
}

TEST_F(Fixture, RequestSizeLimitAtTheJsonLayer)
{
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    // Pads a valid health request to an exact length. Its text is pure ASCII, so the number of
    // characters equals the number of UTF-8 bytes that the limit is about.
    auto requestOfSize = [](int bytes) {
        const QString head = R"({"jsonrpc":"2.0","id":"big","method":"health","params":{"pad":")";
        const QString tail = R"("}})";
        return head + QString(bytes - head.size() - tail.size(), QLatin1Char('x')) + tail;
    };
    const QString exact = requestOfSize(QAutomationServer::kMaxRequestBytes);
    // Checks the helper and pins the limit itself at 262144 bytes, which is 256 times 1024.
    ASSERT_EQ(exact.toUtf8().size(), 262144);
    // A request of exactly the limit is still accepted; the limit is inclusive.
    EXPECT_EQ(peer.call(exact).value("result").toObject().value("requestIdEcho").toString(), "big");

    const QJsonObject over = peer.call(requestOfSize(QAutomationServer::kMaxRequestBytes + 1));
    // The oversized request also has the id "big", but the refusal comes back with an empty id, so
    // a client cannot match it to its request by id.
    EXPECT_EQ(over.value("id").toString(), "");
    EXPECT_EQ(errorOf(over).value("code").toInt(), -32600);
    EXPECT_EQ(errorOf(over).value("message").toString(), "Request exceeds the 262144 byte limit");
    EXPECT_EQ(errorOf(over).value("data").toObject().value("statusHint").toInt(), 400);
    // Being one byte over costs the caller this request and not the connection, as the next health
    // call confirms.
    EXPECT_FALSE(peer.closed());
    EXPECT_EQ(peer.call("health", {}).value("result").toObject().value("status").toString(), "ok");
}

// The typed searches' registrar: every typed search reaches its handler
// (refused here before any server request).
TEST_F(Fixture, TypedSearchesRegisteredByAlias)
{
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    for (const char* method : {"search.event", "search.face", "search.faceProfiles", "search.bookmark",
                               "search.faceByPhoto", "search.licensePlate", "search.deep", "search.results"}) {
        // A missing registration would answer -32601. That check alone would also pass on an empty
        // reply, so the next one asks for a details code, which a method-not-found error does not
        // have.
        EXPECT_NE(errorOf(peer.call(method, {})).value("code").toInt(), -32601) << method;
        EXPECT_FALSE(detailsCode(peer.call(method, {})).isEmpty()) << method;
    }
}

// The listed methods that are not built answer NOT_IMPLEMENTED whatever they
// are given.
TEST_F(Fixture, UnavailableMethodsAnswerNotImplemented)
{
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    for (const char* method : {"bookmark.goto", "search.export", "task.add", "task.run"}) {
        // One set is empty and the other has members, among them a numeric channelId; both must
        // get the same answer, so the params have no say in the refusal.
        for (const QJsonObject& params : {QJsonObject{}, QJsonObject{{"taskId", "t1"}, {"channelId", 5}}}) {
            const QJsonObject error = errorOf(peer.call(method, params));
            EXPECT_EQ(error.value("code").toInt(), -32000) << method;
            EXPECT_EQ(error.value("message").toString(), "Not implemented in current bridge version") << method;
            // 501 sets a method that is listed but not built apart from an unknown name, which
            // gets 404.
            EXPECT_EQ(error.value("data").toObject().value("statusHint").toInt(), 501) << method;
            EXPECT_EQ(detailsCode(peer.call(method, params)), "NOT_IMPLEMENTED") << method;
        }
    }
}

TEST_F(Fixture, SixteenConnectionsThenTooMany)
{
    // Peers are held by pointer so that each keeps its address while the vector grows.
    std::vector<std::unique_ptr<AutomationPeer>> peers;
    for (int i = 0; i < QAutomationServer::kMaxConnections; ++i) {
        peers.push_back(std::make_unique<AutomationPeer>());
        ASSERT_TRUE(peers.back()->open(server.port())) << i;
    }
    // Admitted sockets answer; the 17th is closed with 1013.
    EXPECT_FALSE(peers.back()->call("health", {}).isEmpty());
    // Qt's client reads 1013 as a protocol error; the code and reason on the
    // wire are checked by the Python peer.
    AutomationPeer extra;
    // The result of open is left unchecked; what matters is that the connection is closed without
    // an answer.
    extra.open(server.port());
    ASSERT_TRUE(extra.waitClosed());
    EXPECT_TRUE(extra.replies().isEmpty());

    peers.front()->close();
    ASSERT_TRUE(peers.front()->waitClosed());
    // The server sees the disconnect on a later turn of the loop.
    AutomationPeer::waitFor([] { return false; }, 300);
    // Succeeds because the limit counts the connections open now and not those accepted so far:
    // with one of the 16 gone, a slot is free again.
    AutomationPeer again;
    ASSERT_TRUE(again.open(server.port()));
    EXPECT_EQ(again.call("health", {}).value("result").toObject().value("status").toString(), "ok");
}

TEST_F(Fixture, BrowserOriginIsRefused)
{
    // Browsers send an Origin header when a page opens a WebSocket, and a peer that presents one
    // is turned away with 1008, the policy violation code, before it gets any reply.
    AutomationPeer page(QStringLiteral("http://example.com"));
    page.open(server.port());
    ASSERT_TRUE(page.waitClosed());
    EXPECT_EQ(page.closeCode(), 1008);
    EXPECT_TRUE(page.replies().isEmpty());
}

TEST_F(Fixture, IdleConnectionClosedAndRequestsKeepItOpen)
{
    // The busy peer asks every 100 ms, far inside the idle time even on a
    // loaded machine; the silent one is closed once the idle time is over.
    server.setIdleTimeoutMs(1500);
    // Both peers share one server and one idle time; the difference between them is that busy
    // keeps sending requests.
    AutomationPeer busy;
    AutomationPeer silent;
    ASSERT_TRUE(busy.open(server.port()));
    ASSERT_TRUE(silent.open(server.port()));
    QElapsedTimer clock;
    // The clock starts after both peers are open, so it can show slightly less than the silent
    // peer's idle time. That is why the lower bound below is 1400 ms and not 1500.
    clock.start();
    // Runs until the silent peer is closed; the 20 second ceiling keeps a server that never closes
    // it from hanging the test.
    for (int i = 0; !silent.closed() && clock.elapsed() < 20000; ++i) {
        // The condition is never true, so this is a pause of 100 ms between requests.
        AutomationPeer::waitFor([] { return false; }, 100);
        ASSERT_FALSE(busy.call("health", {}).isEmpty()) << i;
    }
    ASSERT_TRUE(silent.closed());
    EXPECT_GE(clock.elapsed(), 1400) << "not before the idle time";
    EXPECT_EQ(silent.closeCode(), 1001);
    EXPECT_EQ(silent.closeReason(), "Idle timeout");
    // By now busy has been connected for longer than the idle time too, so it is its requests that
    // kept it open.
    EXPECT_FALSE(busy.closed());
}

TEST_F(Fixture, StopClosesEveryConnection)
{
    AutomationPeer a;
    AutomationPeer b;
    ASSERT_TRUE(a.open(server.port()));
    ASSERT_TRUE(b.open(server.port()));
    // Remembered before stop so that the late peer can try the port that was in use.
    const quint16 port = server.port();
    server.stop();
    // Both peers must get the proper close code and reason, which lets a client tell a shutdown
    // from a lost connection.
    for (AutomationPeer* peer : {&a, &b}) {
        ASSERT_TRUE(peer->waitClosed());
        EXPECT_EQ(peer->closeCode(), 1001);
        EXPECT_EQ(peer->closeReason(), "Server shutting down");
    }
    EXPECT_FALSE(server.start()); // a stopped server stays stopped
    AutomationPeer late;
    // Since start was refused, nothing listens on the old port and the connection attempt fails.
    EXPECT_FALSE(late.open(port));
}

TEST_F(Fixture, TrustHandshakeAndGate)
{
    // Two connections to the same server, one of which does the handshake, show that trust belongs
    // to a connection and not to the server.
    AutomationPeer trusted;
    AutomationPeer other;
    ASSERT_TRUE(trusted.open(server.port()));
    ASSERT_TRUE(other.open(server.port()));

    // Before any handshake the secret-bearing method is refused.
    const QJsonObject refused = trusted.call("profile.login", {});
    EXPECT_EQ(errorOf(refused).value("code").toInt(), -32000);
    EXPECT_EQ(errorOf(refused).value("message").toString(), "Trust handshake required before secret-bearing method");
    EXPECT_EQ(errorOf(refused).value("data").toObject().value("statusHint").toInt(), 403);
    EXPECT_EQ(detailsCode(refused), "TRUST_REQUIRED");
    EXPECT_TRUE(errorOf(refused).value("data").toObject().value("details").toObject().value("trustFailure").toBool());

    // The whole result is compared, so the answer may hold nothing beyond the status and the
    // trusted flag.
    const QJsonObject ok = trusted.call("trust.handshake", handshakeParams());
    EXPECT_EQ(ok.value("result").toObject(), (QJsonObject{{"status", "ok"}, {"trusted", true}}));
    EXPECT_TRUE(trusted.call("profile.login", {}).value("result").toObject().value("done").toBool());
    // The other connection is still refused after the first one has become trusted.
    EXPECT_EQ(detailsCode(other.call("profile.login", {})), "TRUST_REQUIRED");

    // One change to otherwise valid handshake params, with the outcome it must have.
    struct Case {
        const char* what;
        const char* key;
        QJsonValue value; // undefined: member removed
        const char* code; // empty: accepted
        int status;
    };
    // A missing, empty or wrongly typed member gives INVALID_ARGUMENT with 400; a well-formed
    // value that differs from the identity gives IDENTITY_MISMATCH with 403. The pid may be
    // numeric text, but the port may not. The other port is the real one plus 1, except that 65535
    // becomes 1, since 65536 would be out of range and test the wrong refusal.
    const Case cases[] = {
        {"pid as numeric text", "pid", QString::number(QCoreApplication::applicationPid()), "", 0},
        {"port as text", "port", QString::number(identity.port), "TRUST_HANDSHAKE_INVALID_ARGUMENT", 400},
        {"no secret", "automationSecret", QJsonValue(QJsonValue::Undefined), "TRUST_HANDSHAKE_INVALID_ARGUMENT", 400},
        {"empty instance", "instanceId", "", "TRUST_HANDSHAKE_INVALID_ARGUMENT", 400},
        {"pid 0", "pid", 0, "TRUST_HANDSHAKE_INVALID_ARGUMENT", 400},
        {"wrong secret", "automationSecret", "0123456789abcdef0123456789abcdef", "TRUST_HANDSHAKE_IDENTITY_MISMATCH", 403},
        {"secret in upper case", "automationSecret", identity.automationSecret.toUpper(),
         "TRUST_HANDSHAKE_IDENTITY_MISMATCH", 403},
        {"other pid", "pid", qint64(QCoreApplication::applicationPid()) + 1, "TRUST_HANDSHAKE_IDENTITY_MISMATCH", 403},
        {"other port", "port", int(identity.port) + 1 == 65536 ? 1 : int(identity.port) + 1,
         "TRUST_HANDSHAKE_IDENTITY_MISMATCH", 403},
        {"other start", "startedAt", "2026-01-31T08:15:00Z", "TRUST_HANDSHAKE_IDENTITY_MISMATCH", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject params = handshakeParams();
        if (c.value.isUndefined())
            params.remove(c.key);
        else
            params.insert(c.key, c.value);
        // A fresh connection for each row keeps the trust won by an accepted row from hiding a
        // refusal in a later one.
        AutomationPeer peer;
        ASSERT_TRUE(peer.open(server.port()));
        const QJsonObject reply = peer.call("trust.handshake", params);
        // An empty code marks a row that must be accepted; the error checks below do not apply to
        // it.
        if (!*c.code) {
            EXPECT_TRUE(reply.value("result").toObject().value("trusted").toBool());
            continue;
        }
        EXPECT_EQ(detailsCode(reply), QString::fromUtf8(c.code));
        EXPECT_EQ(errorOf(reply).value("data").toObject().value("statusHint").toInt(), c.status);
        EXPECT_TRUE(errorOf(reply).value("data").toObject().value("details").toObject().value("trustFailure").toBool());
        // The gate must still be shut after a failed handshake on the same connection.
        EXPECT_EQ(detailsCode(peer.call("profile.login", {})), "TRUST_REQUIRED");
    }

    // A failed handshake leaves earlier trust in place.
    QJsonObject wrong = handshakeParams();
    wrong.insert("automationSecret", "nope");
    EXPECT_EQ(detailsCode(trusted.call("trust.handshake", wrong)), "TRUST_HANDSHAKE_IDENTITY_MISMATCH");
    EXPECT_TRUE(trusted.call("profile.login", {}).value("result").toObject().value("done").toBool());

    // Trust ends with the connection.
    trusted.close();
    // The same server with the same identity, but a new connection, starts without trust.
    AutomationPeer next;
    ASSERT_TRUE(next.open(server.port()));
    EXPECT_EQ(detailsCode(next.call("profile.login", {})), "TRUST_REQUIRED");
}

TEST(AutomationServerTrust, NoIdentityYetIsNotReady)
{
    // No identity is set on this server, so there is nothing to compare a handshake with.
    QAutomationServer server;
    ASSERT_TRUE(server.start());
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    const QJsonObject reply = peer.call("trust.handshake", {{"instanceId", "x"}});
    // The params lack most members, yet the answer is not INVALID_ARGUMENT: readiness is checked
    // before the params are.
    EXPECT_EQ(detailsCode(reply), "TRUST_RUNTIME_NOT_READY");
    EXPECT_EQ(errorOf(reply).value("data").toObject().value("statusHint").toInt(), 503);
}

TEST_F(Fixture, HandlerErrorObjectsListCheckAndLogLines)
{
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    LogCapture log;

    // The echoed object has a code, a message and a numeric httpStatus, so it is sent as an error.
    // The message and status move to their own places, details keeps the code, and "extra" is
    // dropped.
    const QJsonObject error = peer.call("test.echo", {{"code", "X"}, {"message", "m"}, {"httpStatus", 418}, {"extra", 1}});
    EXPECT_EQ(errorOf(error).value("code").toInt(), -32000);
    EXPECT_EQ(errorOf(error).value("message").toString(), "m");
    EXPECT_EQ(errorOf(error).value("data").toObject(),
              (QJsonObject{{"statusHint", 418}, {"details", QJsonObject{{"code", "X"}}}}));
    const QJsonObject textStatus = peer.call("test.echo", {{"code", "Y"}, {"message", "m"}, {"httpStatus", "418"}});
    // A status given as text is not converted; the hint falls back to 500.
    EXPECT_EQ(errorOf(textStatus).value("data").toObject().value("statusHint").toInt(), 500);
    // Without httpStatus the same members are an ordinary result, so a handler may return a code
    // and a message without signalling an error.
    const QJsonObject plain = peer.call("test.echo", {{"code", "X"}, {"message", "m"}});
    EXPECT_EQ(plain.value("result").toObject(), (QJsonObject{{"code", "X"}, {"message", "m"}}));

    // A list with one element passes the list check and reaches the handler as it was sent, still
    // a list.
    EXPECT_EQ(peer.call("test.echo", {{"channelId", QJsonArray{1}}}).value("result").toObject().value("channelId"),
              QJsonArray{1});
    // With two elements the request is refused before the handler runs, so a caller is told
    // instead of having the second value silently ignored.
    const QJsonObject list = peer.call("test.echo", {{"channelId", QJsonArray{1, 2}}});
    EXPECT_EQ(detailsCode(list), "INVALID_ARGUMENT");
    EXPECT_EQ(errorOf(list).value("message").toString(), "channelId does not accept a list of values; pass a single one");
    EXPECT_EQ(errorOf(list).value("data").toObject().value("statusHint").toInt(), 400);

    // One call line per handler run, none for the quiet method or refusals.
    EXPECT_EQ(log.count("[automation][rpc] test.echo id:1"), 4);
    peer.call("health", {});
    EXPECT_EQ(log.count("[automation][rpc] health"), 0);
    // The value holds a line break and text that looks like log fields; the key "note" is off the
    // allow-list, so the call adds one line without any of it.
    peer.call("test.echo", {{"note", "id:99 elapsedMs:1\nforged"}});
    EXPECT_EQ(log.count("[automation][rpc] test.echo id:1"), 5);
    EXPECT_EQ(log.count("forged"), 0); // values of keys off the allow-list never reach the log

    // The handshake line never carries the secret.
    peer.call("trust.handshake", handshakeParams());
    // The handshake is logged like other calls, which gives the search for the secret below a line
    // to look at.
    EXPECT_EQ(log.count("trust.handshake id:"), 1);
    EXPECT_EQ(log.count(identity.automationSecret), 0);
}

TEST_F(Fixture, CoreMethods)
{
    // The reader returns a copy of this object whenever it is called, so changing a field here
    // changes the next answer without setting the reader again.
    QAutomationSessionState session;
    session.isLoggedIn = true;
    session.connectStatus = 1;
    session.ip = "10.0.0.5";
    session.username = "admin";
    session.profileGuid = "p-1";
    // The third data flag, emapDataReady, is left out because the table below varies it.
    session.quickDataReady = session.viewDataReady = true;
    server.setSessionReader([&session] { return session; });
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));

    // Comparing the whole object pins health to these three members; the request id is echoed
    // inside the result as well.
    EXPECT_EQ(peer.call("health", {}, "h7").value("result").toObject(),
              (QJsonObject{{"status", "ok"}, {"apiVersion", "automation/v1"}, {"requestIdEcho", "h7"}}));

    const QJsonObject self = peer.call("self", {}, "s").value("result").toObject();
    EXPECT_EQ(self.value("instanceId").toString(), identity.instanceId);
    // Read as a 64-bit integer, the type in which the process id is given.
    EXPECT_EQ(self.value("pid").toInteger(), QCoreApplication::applicationPid());
    EXPECT_EQ(self.value("port").toInt(), server.port());
    EXPECT_EQ(self.value("startedAt").toString(), identity.startedAt);
    EXPECT_EQ(self.value("connectStatus").toString(), "connected");
    EXPECT_EQ(self.value("username").toString(), "admin");
    EXPECT_EQ(self.value("profileGuid").toString(), "p-1");
    EXPECT_EQ(self.value("requestIdEcho").toString(), "s");
    // Searches the complete answer rather than one member, so the secret would be found wherever
    // it appeared.
    EXPECT_FALSE(QJsonDocument(self).toJson().contains(identity.automationSecret.toUtf8()));

    // The two inputs varied in the session and the words and reasons expected in the answer.
    struct StateCase {
        int connectStatus;
        bool emapReady;
        const char* connectWord;
        const char* readyWord;
        QJsonArray reasons;
    };
    // With the other two flags already true, emapReady alone decides both dataReady and
    // contentReady. The connect word and the ready word agree except for status 2, where the
    // connection is "disconnected" but the ready state falls back to "processReady".
    const StateCase states[] = {
        {1, false, "connected", "connected", {"DATA_NOT_READY", "CONTENT_NOT_READY"}},
        {1, true, "connected", "connected", {}},
        {0, true, "connecting", "connecting", {}},
        {2, true, "disconnected", "processReady", {}},
        {3, true, "connectFail", "connectFail", {}},
    };
    for (const StateCase& c : states) {
        session.connectStatus = c.connectStatus;
        session.emapDataReady = c.emapReady;
        const QJsonObject state = peer.call("state", {}).value("result").toObject();
        // The process and the interface count as ready in all five rows, whatever the connection
        // status.
        EXPECT_EQ(state.value("ready").toObject(),
                  (QJsonObject{{"processReady", true}, {"uiReady", true}, {"dataReady", c.emapReady},
                               {"contentReady", c.emapReady}}));
        EXPECT_EQ(state.value("runtime").toObject().value("connectStatus").toString(), c.connectWord);
        EXPECT_EQ(state.value("runtime").toObject().value("readyState").toString(), c.readyWord);
        // The member is left out when there is nothing to report. Reading a missing member also
        // gives an empty array, so the comparison below could not tell the two apart.
        EXPECT_EQ(state.contains("notReadyReasons"), !c.reasons.isEmpty());
        EXPECT_EQ(state.value("notReadyReasons").toArray(), c.reasons);
    }
    // Port 0 stands for an identity that is not published yet, and it makes the process itself the
    // first reason given.
    QAutomationInstance unpublished = identity;
    unpublished.port = 0;
    server.setInstanceIdentity(unpublished);
    EXPECT_EQ(peer.call("state", {}).value("result").toObject().value("notReadyReasons").toArray().first().toString(),
              "PROCESS_NOT_READY");
}

TEST(AutomationCoreMethods, SelfWithoutSessionIsNotReady)
{
    // This server has neither an identity nor a session reader.
    QAutomationServer server;
    ASSERT_TRUE(server.start());
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    // Both methods depend on the session and answer 503 without a reader, unlike health, which
    // needs none.
    for (const char* method : {"self", "state"}) {
        const QJsonObject reply = peer.call(method, {});
        EXPECT_EQ(detailsCode(reply), "NOT_READY") << method;
        EXPECT_EQ(errorOf(reply).value("data").toObject().value("statusHint").toInt(), 503);
    }
}

TEST_F(Fixture, LogMethodFindsTheActiveFile)
{
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points the log method at a directory of the test's own, so the result does not depend on log
    // files already on the machine.
    qputenv("ORVPROCLIENT_AUTOMATION_LOGDIR_OVERRIDE", dir.path().toUtf8());
    // The directory exists but is empty, which is a different error from a missing directory.
    EXPECT_EQ(detailsCode(peer.call("log", {})), "LOG_FILE_NOT_FOUND");
    // The name is the application's name followed by a date and time; the file can stay empty
    // because the method reports where the log is.
    QFile file(dir.filePath(QCoreApplication::applicationName() + "_20260101_000000.log"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The answers are kept and compared after the override has been removed, so a failed
    // comparison cannot leave it set for other tests.
    const QJsonObject found = peer.call("log", {}).value("result").toObject();
    // Changing the variable between calls works on a running server, since the next log call picks
    // up the new path.
    qputenv("ORVPROCLIENT_AUTOMATION_LOGDIR_OVERRIDE", (dir.path() + "/missing").toUtf8());
    const QJsonObject missing = peer.call("log", {});
    qunsetenv("ORVPROCLIENT_AUTOMATION_LOGDIR_OVERRIDE");
    peer.call("log", {}); // switches the override off again
    EXPECT_EQ(found.value("log").toObject().value("dir").toString(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(found.value("log").toObject().value("resolvedBy").toString(), "active-name-mtime-lexicographical");
    EXPECT_TRUE(found.value("log").toObject().value("current").toString().endsWith("_20260101_000000.log"));
    EXPECT_EQ(detailsCode(missing), "LOG_DIR_NOT_FOUND");
    EXPECT_EQ(errorOf(missing).value("data").toObject().value("statusHint").toInt(), 500);
}

TEST(AutomationParams, Readers)
{
    // Mixes scalars, a nested array, null, an object and a number too large for 32 bits, with the
    // keys out of order.
    const QJsonObject params{{"b", QJsonArray{"x", 2, true, QJsonArray{1}}}, {"a", 2.5}, {"c", QJsonValue()},
                             {"d", 12345678901.0}, {"e", QJsonObject{}}};
    const QAutomationParams read = QAutomationParams::fromJson(params);
    // Pairs come in key order, and an array gives one pair for each element under the same key.
    // Null, an object and an array inside an array become empty text, and the large number is
    // written out without an exponent.
    const QList<QPair<QString, QString>> expected{{"a", "2.5"}, {"b", "x"}, {"b", "2"}, {"b", "true"}, {"b", ""},
                                                  {"c", ""},    {"d", "12345678901"}, {"e", ""}};
    EXPECT_EQ(read.pairs(), expected);
    // The empty entry for the nested array is kept, so the list is as long as the array.
    EXPECT_EQ(read.values("b"), (QStringList{"x", "2", "true", ""}));

    struct IntCase {
        QJsonObject params;
        bool ok;
        int value;
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A null "speed" counts as absent,
    // so the next name, "s", is tried. The text "4" is not converted, and 1e12 is refused because
    // it does not fit an int.
    const IntCase ints[] = {
        {{{"speed", 2.5}}, true, 3},  {{{"speed", -2.5}}, true, -3}, {{{"speed", QJsonValue()}, {"s", 4}}, true, 4},
        {{{"speed", "4"}}, false, 0}, {{}, false, 0},               {{{"speed", 1e12}}, false, 0},
    };
    for (const IntCase& c : ints) {
        // Reset for each row, so the expected 0 in the failing rows shows that a failed read
        // leaves the caller's variable untouched.
        int value = 0;
        EXPECT_EQ(QAutomationServer::intParam(c.params, {"speed", "s"}, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    // channelId wins over cameraId when both are usable, and an empty channelId lets cameraId take
    // over. Neither a list nor a number is read as an id here, so the last call finds none.
    EXPECT_EQ(QAutomationServer::channelIdParam({{"channelId", "c1"}, {"cameraId", "c2"}}), "c1");
    EXPECT_EQ(QAutomationServer::channelIdParam({{"channelId", ""}, {"cameraId", "c2"}}), "c2");
    EXPECT_EQ(QAutomationServer::channelIdParam({{"channelId", QJsonArray{"c1"}}, {"cameraId", 5}}), "");
}

// A typed search's params: the alias replaces any searchType or type the
// caller sent, and the event search's filter keeps an object's or array's
// text, so a filter it cannot apply is refused rather than read as empty.
TEST(AutomationParams, TypedSearchParams)
{
    struct Case {
        QString alias;
        QJsonObject params;
        QList<QPair<QString, QString>> expected;
    };
    // For metadata an object filter becomes compact JSON such as {"a":1}, and a null filter is
    // left out altogether. For face the same object turns into empty text, so the special
    // treatment belongs to that one alias. A caller's own type or searchType does not survive.
    const Case cases[] = {
        {"metadata", {{"filter", QJsonObject{{"a", 1}}}, {"type", "x"}}, {{"filter", "{\"a\":1}"}, {"searchType", "metadata"}}},
        {"metadata", {{"filter", QJsonArray{1, "b"}}}, {{"filter", "[1,\"b\"]"}, {"searchType", "metadata"}}},
        {"metadata", {{"filter", QJsonValue()}, {"limit", 5}}, {{"limit", "5"}, {"searchType", "metadata"}}},
        {"metadata", {{"filter", "{}"}}, {{"filter", "{}"}, {"searchType", "metadata"}}},
        {"face", {{"filter", QJsonObject{{"a", 1}}}, {"searchType", "bookmark"}}, {{"filter", ""}, {"searchType", "face"}}},
        {"bookmark", {}, {{"searchType", "bookmark"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QAutomationParams::forTypedSearch(c.alias, c.params).pairs(), c.expected) << c.alias.toStdString();
}

// Every dispatched method has a contract, and the response fields it documents
// appear in a real answer (inside "data" for the documentation methods).
TEST_F(Fixture, ContractsMatchRealAnswers)
{
    // A default session is enough for self and state to answer; without a reader they would return
    // NOT_READY.
    server.setSessionReader([] { return QAutomationSessionState{}; });
    server.setDocsVersion("2.9.0.1770");
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    // An empty log file in the override directory lets the log method succeed, so that its
    // response fields can be compared.
    QFile file(logDir.filePath(QCoreApplication::applicationName() + "_20260101_000000.log"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("ORVPROCLIENT_AUTOMATION_LOGDIR_OVERRIDE", logDir.path().toUtf8());

    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    const QJsonObject index = peer.call("docs.index", {}).value("result").toObject();
    EXPECT_EQ(index.value("data").toObject().value("docsVersion").toString(), "2.9.0.1770");
    QStringList listed;
    for (const QJsonValue& entry : index.value("data").toObject().value("methods").toArray())
        listed.append(entry.toObject().value("name").toString());
    // Starts from the names the server really dispatches, so a newly registered method without
    // documentation fails this test until it is documented.
    QStringList expected = server.methodNames();
    // This fixture's stand-ins and the program's test hooks, which the
    // catalogue does not document.
    expected.removeIf([](const QString& name) { return name.startsWith("test."); });
    // The handshake is documented but is not among the names the server lists, so it has to be
    // added by hand.
    expected.append("trust.handshake");
    // Documented as playback.start's aliases.
    expected.removeAll("playback.live");
    expected.removeAll("playback.play");
    // Only the expected list is sorted, so the comparison also requires the index to return its
    // methods in sorted order.
    expected.sort();
    EXPECT_EQ(listed, expected); // nothing dispatched goes undocumented

    // Params for methods that cannot answer without them; a method not in this map is called with
    // an empty object.
    const QMap<QString, QJsonObject> sampleParams{{"docs.method", {{"name", "health"}}},
                                                  {"trust.handshake", handshakeParams()}};
    // Compares each contract with a live answer for the methods that work in this bare fixture;
    // the ones skipped have still been checked against the index above.
    for (const QString& method : std::as_const(listed)) {
        if (method.startsWith("profile.") || method.startsWith("test."))
            continue; // this fixture's stand-ins, not the program's methods
        if (method.startsWith("load.") || method.startsWith("windows.") || method.startsWith("screenshot.") ||
            method.startsWith("playback.") || method.startsWith("ptz.") || method.startsWith("input.") ||
            method == "ui.tree" || method.startsWith("ui.get") || method.startsWith("eventRule.wizard.") ||
            method == "cameras.add")
            continue; // they need the grid, the frame or the wizard: their operations' own tests
        if (method.startsWith("bookmark.") || method.startsWith("task.") || method.startsWith("export.") ||
            method.startsWith("search.") || method.startsWith("eventRule.") || method.startsWith("schedule."))
            continue; // they need the data service: automation_data's tests
        SCOPED_TRACE(method.toStdString());
        const QJsonObject contract =
            peer.call("docs.method", {{"name", method}}).value("result").toObject().value("data").toObject();
        // Stops before the method is called if its contract could not be fetched, since an empty
        // contract would have no fields to compare.
        ASSERT_EQ(contract.value("name").toString(), method);
        const QJsonObject reply = peer.call(method, sampleParams.value(method));
        ASSERT_TRUE(reply.contains("result")) << QJsonDocument(reply).toJson().constData();
        QJsonObject answer = reply.value("result").toObject();
        // The documentation methods wrap their content, so the documented fields are looked up one
        // level deeper.
        if (method.startsWith("docs."))
            answer = answer.value("data").toObject();
        const QJsonArray fields =
            contract.value("response").toObject().value("success").toObject().value("fields").toArray();
        // Without this check a contract with no fields would pass, because the loop below would
        // have nothing to do.
        EXPECT_FALSE(fields.isEmpty());
        for (const QJsonValue& field : fields)
            EXPECT_TRUE(answer.contains(field.toObject().value("name").toString()))
                << field.toObject().value("name").toString().toStdString();
    }
    qunsetenv("ORVPROCLIENT_AUTOMATION_LOGDIR_OVERRIDE");
    peer.call("log", {});
}

TEST_F(Fixture, DocsMethodsOverTheWire)
{
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));
    // A list of names gives one entry per name in a single answer, here two.
    const QJsonObject batch = peer.call("docs.method", {{"names", QJsonArray{"health", "self"}}});
    EXPECT_EQ(batch.value("result").toObject().value("data").toObject().value("results").toArray().size(), 2);
    const QJsonObject missing = peer.call("docs.method", {{"name", "export.nowhere"}});
    // An unknown name is an error of the docs method itself, with -404 style details, and not the
    // -32601 of an unknown dispatched method.
    EXPECT_EQ(detailsCode(missing), "DOCS_METHOD_NOT_FOUND");
    EXPECT_EQ(errorOf(missing).value("message").toString(), "Requested method is not available");
    EXPECT_EQ(errorOf(missing).value("data").toObject().value("statusHint").toInt(), 404);
    // docs.method declares its lists; another method's member does not pass.
    EXPECT_EQ(detailsCode(peer.call("health", {{"names", QJsonArray{"a", "b"}}})), "INVALID_ARGUMENT");
    const QJsonObject guide = peer.call("docs.guide", {}).value("result").toObject();
    // The result has a code but is still a success, since a handler's object needs a message and a
    // status too before it counts as an error.
    EXPECT_EQ(guide.value("code").toString(), "DOCS_OK");
    EXPECT_EQ(guide.value("data").toObject().value("sop").toArray().size(), 7);
}

namespace {
// Cameras "5" (live view only) and "7" (every right); the active tile shows
// "7". The handlers record the camera they read, as display handlers do.
class NumericRights : public QAutomationRightsSource {
public:
    bool hasAccessRights() const override { return true; }
    bool rightsLoaded() const override { return true; }
    bool logManagementRight() const override { return false; }
    bool channelManagementRight() const override { return false; }
    bool isAdminRole() const override { return false; }
    bool isAdminGroup() const override { return false; }
    // Ids are compared as text, so a numeric id from a request has to be turned into "5" or "7"
    // before it is looked up.
    bool hasChannel(const QString& id) const override { return id == "5" || id == "7"; }
    bool supportExportRight(const QString&) const override { return true; }
    // Both cameras may be viewed, but movement is granted to "7" alone; that one difference is
    // what the ptz.move calls below turn on.
    std::optional<ChannelRight> channelRight(const QString& id) const override
    {
        ChannelRight right;
        right.videoRight = true;
        right.ptzRight = id == "7";
        return right;
    }
    bool hasView(const QString&) const override { return false; }
    bool viewShowRight(const QString&) const override { return false; }
    bool hasEmap(const QString&) const override { return false; }
    bool emapShowRight(const QString&) const override { return false; }
    // The active tile shows the camera with more rights, so a request for "5" judged by the tile
    // by mistake would be allowed and the test would notice.
    QString activeTileChannelId() const override { return "7"; }
    QString tileChannelId(const QString&) const override { return {}; }
};

// Does not install the client's methods; two recording handlers stand in for them, so what is
// tested is the check in front of a handler.
class CameraHandlersServer : public QAutomationServer {
public:
    CameraHandlersServer()
    {
        for (const char* method : {"ptz.move", "playback.live"}) {
            insertHandler(method, [this](const QString&, const QJsonObject& params) {
                // Reads the id in the same way as the list of pairs, so the number 7 is recorded
                // as "7"; the marker text is recorded when the request names no camera.
                actedOn << QAutomationParams::fromJson(params).value("channelId", "<active tile>");
                return QJsonObject{{"done", true}};
            });
        }
    }
    // One entry for each handler run, in order; a refused request must leave it unchanged.
    QStringList actedOn;
};
} // namespace

// Numeric camera ids over the wire: the check judges the camera the handler
// then acts on, and a target of another type is refused with -32602 before
// any handler runs (never judged by the active tile in its place).
TEST(AutomationPermissionsOverTheWire, NumericAndMalformedTargets)
{
    CameraHandlersServer server;
    NumericRights rights;
    // The server keeps a pointer to this object, which therefore has to exist for as long as
    // requests are served.
    server.setRightsSource(&rights);
    ASSERT_TRUE(server.start());
    server.setInstanceIdentity(QAutomationInstance::makeFor(server.port()));
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server.port()));

    // The number 5 must be judged as camera "5", which has no right to move. A denial and an empty
    // record together show that the check came before the handler.
    const QJsonObject denied = peer.call("ptz.move", {{"channelId", 5}});
    EXPECT_EQ(errorOf(denied).value("code").toInt(), -32000);
    EXPECT_EQ(detailsCode(denied), "PERMISSION_DENIED");
    EXPECT_TRUE(server.actedOn.isEmpty()) << server.actedOn.join(',').toStdString();

    EXPECT_TRUE(peer.call("ptz.move", {{"channelId", 7}}).value("result").toObject().value("done").toBool());
    // The handler received the very id that was judged, converted from the number 7 to text.
    EXPECT_EQ(server.actedOn, QStringList{"7"});

    // Null is refused like the other wrong types: a target that is present but null is not the
    // same as no target, which would mean the active tile.
    for (const QJsonValue& odd : {QJsonValue(true), QJsonValue(QJsonValue::Null), QJsonValue(QJsonObject{})}) {
        for (const char* method : {"ptz.move", "playback.live"}) {
            const QJsonObject refused = peer.call(method, {{"channelId", odd}});
            // A target of the wrong type is a params error with 400, kept apart from the -32000
            // used when a right is missing.
            EXPECT_EQ(errorOf(refused).value("code").toInt(), -32602) << method;
            EXPECT_EQ(detailsCode(refused), "INVALID_PARAMS") << method;
            EXPECT_EQ(errorOf(refused).value("data").toObject().value("statusHint").toInt(), 400);
        }
    }
    // Still the single entry from the allowed call, so none of the six refused requests ran a
    // handler.
    EXPECT_EQ(server.actedOn, QStringList{"7"}) << "a refused request reached its handler";
    // Without a target the active tile's camera is the one judged.
    EXPECT_TRUE(peer.call("playback.live", {}).value("result").toObject().value("done").toBool());
    // Locals are destroyed in reverse order, so rights goes before server; stopping here ends the
    // serving while the rights source still exists.
    server.stop();
}
