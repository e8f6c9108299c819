// Nats::Client against real nats-server instances (plain TCP with WebSocket,
// and TLS with secure WebSocket, both token-protected), and against a
// scripted loopback peer for what a well-behaved server never sends.
#include "clienttestsupport.h"
#include "nats/natsclient.h"
#include "natsserverprocess.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

using orvtest::pump;
using orvtest::waitFor;

namespace {

// A token with the characters that would break an unescaped CONNECT line.
const QString Token = QStringLiteral("to\"k\\en");

// Builds the server's token setting. Backslashes are doubled before quotes are escaped; the other
// way round, the backslash added for a quote would be doubled too and the quote would end the
// string early.
QString tokenConfig(const QString& token)
{
    QString quoted = token;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    return QStringLiteral("authorization { token: \"%1\" }\n").arg(quoted);
}

struct Servers {
    orvtest::NatsServerProcess plain; // TCP + WS
    orvtest::NatsServerProcess tls;   // TLS + WSS
    QString ca;
};
// Points into main() while the tests run and is null otherwise, so urlFor() and optionsFor() must
// not be called from static initialisers.
Servers* g_servers = nullptr;

// Port -1 lets the server pick free ports, which is why the tests ask the server process for them
// afterwards.
QString plainConfig(const QString& token)
{
    return QStringLiteral("listen: 127.0.0.1:-1\nwebsocket { listen: \"127.0.0.1:-1\", no_tls: true }\n") +
           tokenConfig(token);
}

// One row of the transport matrix. expectedKind follows the URL's scheme, not the outcome: the
// tls-by-info row expects TCP although its link ends up encrypted.
struct Kind {
    const char* name;
    const char* scheme;
    bool tlsServer;
    bool ws;
    const char* expectedKind;
};

// "nats" to the TLS server: the server's INFO asks for TLS and the client
// turns to TLS before it sends the token.
const Kind Kinds[] = {{"tcp", "nats", false, false, "TCP"},
                      {"tls-by-info", "nats", true, false, "TCP"},
                      {"tls", "TLS", true, false, "TLS"},
                      {"ws", "ws", false, true, "WS"},
                      {"wss", "wss", true, true, "WSS"}};

QUrl urlFor(const Kind& k)
{
    const orvtest::NatsServerProcess& s = k.tlsServer ? g_servers->tls : g_servers->plain;
    QUrl url;
    url.setScheme(QString::fromLatin1(k.scheme));
    url.setHost(k.ws && k.tlsServer ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"));
    url.setPort(k.ws ? s.wsPort() : s.port());
    return url;
}

// The CA file lets the TLS rows pass with peer verification left on; on a plain link it has no
// effect.
Nats::Options optionsFor(const QString& token)
{
    Nats::Options o;
    o.authToken = token;
    o.caFile = g_servers->ca;
    return o;
}

// Collects what one or more subscriptions deliver; the three lists grow together, so equal indexes
// describe the same message. The callback keeps a pointer to this object, which therefore has to
// stay in place while messages can still arrive.
struct Received {
    QStringList messages, inboxes, subjects;
    Nats::MessageCallback callback()
    {
        return [this](QString m, QString i, QString s) {
            messages << m;
            inboxes << i;
            subjects << s;
        };
    }
};

} // namespace

class NatsServerKinds : public ::testing::TestWithParam<Kind> {};

// Runs the whole life of a client on one connection for each row of Kinds. The steps depend on
// each other through the subscription ids: three subscribe calls take 1 to 3, the two requests 4
// and 5, and the refused subjects none, so the last subscribe has to return 6.
TEST_P(NatsServerKinds, TokenPublishSubscribeRequestsAndRefusedSubjects)
{
    const Kind& k = GetParam();
    Nats::Client client;
    QSignalSpy connected(&client, &Nats::Client::connected), violated(&client, &Nats::Client::authorizationViolated),
        disconnected(&client, &Nats::Client::disconnected);
    bool callbackCalled = false;
    client.connect(urlFor(k), optionsFor(Token), [&] { callbackCalled = true; });
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }, 15000));
    EXPECT_TRUE(callbackCalled);
    EXPECT_EQ(k.expectedKind, client.transportKind().toStdString());

    Received all, limited, answers, noOne;
    const quint64 sid = client.subscribe("ai.events", all.callback());
    const quint64 five = client.subscribe("ai.limited", limited.callback());
    // The client serves its own request: the question comes back to this subscription with the
    // private inbox, and the answer is published to it from inside the receive step.
    client.subscribe("svc.echo", [&](QString m, QString inbox, QString) { client.publish(inbox, "echo:" + m); });
    EXPECT_EQ(1u, sid);
    EXPECT_EQ(2u, five);
    client.publish("ai.events", "first \"event\"");
    ASSERT_TRUE(waitFor([&] { return all.messages.size() == 1; }, 10000)) << k.name;
    EXPECT_EQ("first \"event\"", all.messages.front().toStdString());
    EXPECT_EQ("ai.events", all.subjects.front().toStdString());

    // max 5: the callback hears one more message, whatever the limit says.
    client.unsubscribe(five, 5);
    client.publish("ai.limited", "one");
    client.publish("ai.limited", "two");
    client.request("svc.echo", "ping?", answers.callback());
    client.request("svc.nobody", "anyone?", noOne.callback());
    // Both requests go out after the two ai.limited messages on the same link, so a wrongly
    // delivered "two" would have been heard before these answers.
    ASSERT_TRUE(waitFor([&] { return answers.messages.size() == 1 && noOne.messages.size() == 1; }, 10000)) << k.name;
    EXPECT_EQ("echo:ping?", answers.messages.front().toStdString());
    EXPECT_EQ(Nats::Client::NoRespondersText, noOne.messages.front().toStdString());
    EXPECT_EQ(QStringList{"one"}, limited.messages);

    // Refused here, nothing sent: the link stays up.
    EXPECT_EQ(0u, client.subscribe("ai events", all.callback()));
    EXPECT_EQ(0u, client.subscribe("ai..events", all.callback()));
    EXPECT_EQ(0u, client.request("ai.\x01", "x", all.callback()));
    client.publish("", "lost");
    // Unrefused, the line break would end the PUB line and turn the rest of the subject into a
    // second command.
    client.publish("ai.events\r\nPUB evil 1", "x");
    client.unsubscribe(sid, 0);
    client.publish("ai.events", "after unsubscribe");
    client.publish("ai.limited", "after limit");
    const quint64 again = client.subscribe("ai.again", all.callback());
    EXPECT_EQ(6u, again); // the two request inboxes took ids 4 and 5; refused ones take none
    // Works as a fence. It is sent after the two messages nobody may hear, so its arrival as the
    // second entry shows that "after unsubscribe" was not delivered.
    client.publish("ai.again", "still alive");
    ASSERT_TRUE(waitFor([&] { return all.messages.size() == 2; }, 10000)) << k.name;
    EXPECT_EQ("still alive", all.messages.back().toStdString());
    EXPECT_EQ(QStringList{"one"}, limited.messages);
    EXPECT_EQ(0, violated.count());
    EXPECT_EQ(0, disconnected.count());
    EXPECT_TRUE(client.isConnected());

    // A second connect while connected changes nothing.
    bool secondCallback = false;
    client.connect(urlFor(k), optionsFor(Token), [&] { secondCallback = true; });
    // Something that must not happen cannot be waited for, so the event loop simply gets some time
    // to show it.
    pump(100);
    EXPECT_FALSE(secondCallback);
    EXPECT_EQ(1, connected.count());
    client.closeConnection();
    ASSERT_TRUE(waitFor([&] { return disconnected.count() == 1; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Transports, NatsServerKinds, ::testing::ValuesIn(Kinds), [](const auto& info) {
    std::string n = info.param.name;
    // GoogleTest allows only letters, digits and underscores in these names, so tls-by-info
    // becomes tls_by_info.
    for (char& c : n)
        if (c == '-')
            c = '_';
    return n;
});

// Uses a server of its own, because reloading it with another token and stopping it would break
// the tests that share the servers of main().
TEST(NatsServer, WrongAndRotatedTokensAreAuthorizationViolations)
{
    orvtest::NatsServerProcess server;
    ASSERT_TRUE(server.start(plainConfig(QStringLiteral("old-token"))));
    QUrl url(QStringLiteral("nats://127.0.0.1"));
    url.setPort(server.port());

    Nats::Client wrong;
    QSignalSpy wrongViolated(&wrong, &Nats::Client::authorizationViolated),
        wrongGone(&wrong, &Nats::Client::disconnected);
    wrong.connect(url, optionsFor(QStringLiteral("not-it")));
    // The violation may be signalled more than once, but the disconnect has to come exactly once.
    ASSERT_TRUE(waitFor([&] { return wrongViolated.count() >= 1 && wrongGone.count() == 1; }, 10000));

    Nats::Client rotated;
    QSignalSpy connected(&rotated, &Nats::Client::connected), violated(&rotated, &Nats::Client::authorizationViolated),
        gone(&rotated, &Nats::Client::disconnected);
    Received r;
    rotated.connect(url, optionsFor(QStringLiteral("old-token")));
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }, 10000));
    rotated.subscribe("x.y", r.callback());
    rotated.publish("x.y", "before");
    // The round trip shows that the old token really worked, so the violation after the reload can
    // only come from the change of token.
    ASSERT_TRUE(waitFor([&] { return r.messages.size() == 1; }, 10000));
    ASSERT_TRUE(server.reload(plainConfig(QStringLiteral("new-token"))));
    ASSERT_TRUE(waitFor([&] { return violated.count() >= 1 && gone.count() == 1; }, 10000));

    // The server going away is a disconnect too.
    Nats::Client fresh;
    QSignalSpy freshUp(&fresh, &Nats::Client::connected), freshGone(&fresh, &Nats::Client::disconnected);
    fresh.connect(url, optionsFor(QStringLiteral("new-token")));
    ASSERT_TRUE(waitFor([&] { return freshUp.count() == 1; }, 10000));
    server.stop();
    ASSERT_TRUE(waitFor([&] { return freshGone.count() == 1; }, 10000));
}

// The listener never takes the connection or writes to it. The system still completes the TCP
// connect, so the client sits waiting for an INFO line until its own timer ends the attempt.
TEST(NatsServer, SilentListenerEndsInATimeOutAndOneDisconnect)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Nats::Client client;
    client.setConnectTimeout(300);
    QSignalSpy errors(&client, &Nats::Client::error), gone(&client, &Nats::Client::disconnected);
    client.connect(QStringLiteral("127.0.0.1"), silent.serverPort());
    ASSERT_TRUE(waitFor([&] { return gone.count() == 1; }, 10000));
    // Leaves time for a second disconnected signal, which the count below would catch.
    pump(200);
    EXPECT_EQ(1, gone.count());
    ASSERT_GE(errors.count(), 1);
    EXPECT_EQ("nats connect timeout", errors.back().at(0).toString().toStdString());
}

// ---- scripted peer ----

namespace {

// A TCP listener that greets a client with a fixed INFO line and then sends exactly the bytes a
// test gives it. Everything the client writes piles up in received, so tests search or count in
// the whole history. send() needs an accepted connection; before that there is no socket to write
// to.
class ScriptedPeer : public QObject {
public:
    ScriptedPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { received += m_socket->readAll(); });
            QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { closedByClient = true; });
            m_socket->write("INFO {\"server_id\":\"scripted\",\"headers\":true}\r\n");
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void send(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        // Pushes the bytes out now instead of at the next event loop pass. Two sends in a row can
        // still reach the client as one piece.
        m_socket->flush();
    }
    QByteArray received;
    bool closedByClient = false;

private:
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
};

// A client connected to its own scripted peer and subscribed to a.b. Being the first subscription
// it gets id 1, the number the scripted MSG lines use.
struct PeerSession {
    ScriptedPeer peer;
    Nats::Client client;
    Received r;
    quint64 sid = 0;
    bool open()
    {
        QSignalSpy up(&client, &Nats::Client::connected);
        client.connect(QStringLiteral("127.0.0.1"), peer.port());
        // Waiting for CONNECT as well as the signal proves that the INFO line was answered before
        // SUB goes out.
        if (!waitFor([&] { return up.count() == 1 && peer.received.contains("CONNECT"); }, 10000))
            return false;
        sid = client.subscribe("a.b", r.callback());
        return waitFor([&] { return peer.received.contains("SUB a.b 1\r\n"); }, 10000);
    }
};

} // namespace

// Compares the raw text, not parsed JSON, so the key order, the blank before the line end and the
// escaping all count: the password p"w has to arrive as p\"w. The version option does not appear
// in the line.
TEST(NatsScriptedPeer, ConnectLineIsEscapedJsonInItsOrder)
{
    ScriptedPeer peer;
    Nats::Client client;
    Nats::Options o;
    o.user = QStringLiteral("u");
    o.pass = QStringLiteral("p\"w");
    o.authToken = Token;
    client.connect(QStringLiteral("127.0.0.1"), peer.port(), o);
    ASSERT_TRUE(waitFor([&] { return peer.received.endsWith("\r\n"); }, 10000));
    EXPECT_EQ("CONNECT {\"verbose\":false,\"pedantic\":false,\"ssl_required\":false,\"headers\":true,"
              "\"no_responders\":true,\"name\":\"zolt-nats\",\"lang\":\"cpp\",\"user\":\"u\",\"pass\":\"p\\\"w\","
              "\"auth_token\":\"to\\\"k\\\\en\"} \r\n",
              peer.received.toStdString());
}

TEST(NatsScriptedPeer, SplitMessagesPayloadLineBreaksPingsAndUnknownLines)
{
    PeerSession s;
    ASSERT_TRUE(s.open());
    // Announces five payload bytes but brings three, so nothing may be delivered until "lo"
    // completes them.
    s.peer.send("MSG a.b 1 5\r\nhel");
    pump(100);
    EXPECT_TRUE(s.r.messages.isEmpty());
    // The second payload is taken by its count, 2 + 2 + 3 = 7 bytes, so the line break inside it
    // does not end the message. The two pings in mixed case each earn a PONG.
    s.peer.send("lo\r\nMSG a.b 1 reply.to 7\r\nab\r\ncde\r\nping\r\nPiNg\r\nPING now\r\n");
    ASSERT_TRUE(waitFor([&] { return s.r.messages.size() == 2; }, 10000));
    EXPECT_EQ(QStringList({"hello", "ab\r\ncde"}), s.r.messages);
    EXPECT_EQ(QStringList({"", "reply.to"}), s.r.inboxes);
    ASSERT_TRUE(waitFor([&] { return s.peer.received.count("PONG\r\n") == 2; }, 10000));
    // "PING now" and a PONG are no lines the client knows: dropped, link kept.
    // An unknown line ends its chunk; what followed it in the same reception
    // is read with the next one (the ping).
    s.peer.send("PONG\r\n");
    // Nobody subscribed with id 9. Its payload has to be skipped by size, or "x" would be read as
    // a protocol line and hold up the message behind it.
    s.peer.send("MSG a.b 9 1\r\nx\r\nMSG a.b 1 2\r\nok\r\n");
    pump(100);
    s.peer.send("PING\r\n");
    ASSERT_TRUE(waitFor([&] { return s.r.messages.size() == 3 && s.peer.received.count("PONG\r\n") == 3; }, 10000));
    EXPECT_EQ("ok", s.r.messages.back().toStdString());
    EXPECT_FALSE(s.peer.closedByClient);
}

// An Invalid Subject error does not end the link, but it does end the current receive step: "late"
// stays in the buffer until the next bytes arrive, and is then delivered ahead of "now".
TEST(NatsScriptedPeer, InvalidSubjectErrorKeepsTheLinkAndTheRestWaits)
{
    PeerSession s;
    ASSERT_TRUE(s.open());
    QSignalSpy gone(&s.client, &Nats::Client::disconnected);
    s.peer.send("-ERR 'Invalid Subject'\r\nMSG a.b 1 4\r\nlate\r\n");
    pump(200);
    EXPECT_TRUE(s.r.messages.isEmpty());
    s.peer.send("MSG a.b 1 3\r\nnow\r\n");
    ASSERT_TRUE(waitFor([&] { return s.r.messages.size() == 2; }, 10000));
    EXPECT_EQ(QStringList({"late", "now"}), s.r.messages);
    EXPECT_EQ(0, gone.count());
}

TEST(NatsScriptedPeer, NoRespondersHeaderReachesTheCallback)
{
    PeerSession s;
    ASSERT_TRUE(s.open());
    // 12 characters of status plus two line breaks make 16 bytes. The line announces 16 for the
    // header and 16 in total, so the payload is empty and the status alone makes the client report
    // that no one answered.
    const QByteArray header = "NATS/1.0 503\r\n\r\n";
    s.peer.send("HMSG a.b 1 _INBOX.x " + QByteArray::number(header.size()) + " " + QByteArray::number(header.size()) +
                "\r\n" + header + "\r\n");
    ASSERT_TRUE(waitFor([&] { return s.r.messages.size() == 1; }, 10000));
    EXPECT_EQ(Nats::Client::NoRespondersText, s.r.messages.front().toStdString());
    EXPECT_EQ("_INBOX.x", s.r.inboxes.front().toStdString());
    EXPECT_EQ("a.b", s.r.subjects.front().toStdString());
}

// Each case has to end the link without a delivery. The last two size cases send no payload at
// all, so the client must act on the announced number alone: 2048 is above the 1024 set here, and
// 2147483647 is the largest 32-bit signed value, where adding to it in that width would overflow.
// The endless line is 8192 bytes against a limit of 4096.
TEST(NatsScriptedPeer, BadOrOversizedInputClosesTheConnection)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"negative size", "MSG a.b 1 -5\r\nabc\r\n"},
        {"size no number", "MSG a.b 1 5x\r\nabcde\r\n"},
        {"header above total", "HMSG a.b 1 10 4\r\nNATS/1.0\r\n\r\n"},
        {"above the message limit", "MSG a.b 1 2048\r\n"},
        {"line without end", QByteArray(8 * 1024, 'M')},
        {"huge announced size", "MSG a.b 1 2147483647\r\n"},
    };
    // A fresh session per case, since each one costs its connection.
    for (const Case& c : cases) {
        PeerSession s;
        // Set before open(), because the limit takes effect with the next connect.
        s.client.setMaxMessageBytes(1024);
        ASSERT_TRUE(s.open()) << c.name;
        QSignalSpy gone(&s.client, &Nats::Client::disconnected);
        s.peer.send(c.bytes);
        EXPECT_TRUE(waitFor([&] { return gone.count() == 1 && s.peer.closedByClient; }, 10000)) << c.name;
        EXPECT_TRUE(s.r.messages.isEmpty()) << c.name;
    }
}

TEST(NatsScriptedPeer, WebSocketTextFramesAreNeverHeard)
{
    QWebSocketServer server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QWebSocket* peer = nullptr;
    QByteArray received;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::binaryMessageReceived, [&](const QByteArray& b) { received += b; });
        peer->sendBinaryMessage("INFO {}\r\n");
    });
    Nats::Client client;
    Received r;
    QUrl url(QStringLiteral("ws://127.0.0.1"));
    url.setPort(server.serverPort());
    client.connect(url, Nats::Options());
    ASSERT_TRUE(waitFor([&] { return received.contains("CONNECT"); }, 10000));
    client.subscribe("a.b", r.callback());
    ASSERT_TRUE(waitFor([&] { return received.contains("SUB a.b 1"); }, 10000));
    // Sent ahead of the binary message, so if text were heard it would be the first entry in the
    // list.
    peer->sendTextMessage("MSG a.b 1 4\r\ntext\r\n");
    peer->sendBinaryMessage("MSG a.b 1 6\r\nbinary\r\n");
    ASSERT_TRUE(waitFor([&] { return !r.messages.isEmpty(); }, 10000));
    pump(100);
    EXPECT_EQ(QStringList{"binary"}, r.messages);
}

// Starts both servers once for the whole run. Setup failures return 2, which keeps them apart from
// the 1 that failed tests give.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    Servers servers;
    QString cert, key;
    // Fills in the three paths, so it has to run before the TLS configuration is put together from
    // them.
    if (!orvtest::makeSimulatorCertificates(servers.tls.dir(), &servers.ca, &cert, &key)) {
        fprintf(stderr, "no test certificates\n");
        return 2;
    }
    // Both paths are filled in by one arg() call, so a percent sign in the first is not taken for
    // a placeholder; the token is appended afterwards for the same reason.
    const QString tlsConfig =
        QStringLiteral("listen: 127.0.0.1:-1\n"
                       "tls { cert_file: \"%1\", key_file: \"%2\" }\n"
                       "websocket { listen: \"127.0.0.1:-1\", tls { cert_file: \"%1\", key_file: \"%2\" } }\n")
            .arg(cert, key) +
        tokenConfig(Token);
    if (!servers.plain.start(plainConfig(Token)) || !servers.tls.start(tlsConfig)) {
        fprintf(stderr, "nats-server did not start:\n%s\n%s\n", servers.plain.log().constData(),
                servers.tls.log().constData());
        return 2;
    }
    g_servers = &servers;
    const int rc = RUN_ALL_TESTS();
    // The servers live on this stack frame, so the pointer is cleared before they go.
    g_servers = nullptr;
    return rc;
}
