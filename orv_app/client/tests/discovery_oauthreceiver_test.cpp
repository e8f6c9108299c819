// The browser sign-in's loopback receiver over real sockets on 127.0.0.1
// (the test's client plays the browser), and the PKCE routines against
// RFC 7636's example.
#include "discovery/zcoauth2helper.h"

#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Everything the receiver sends starts with this exact head, even when it refuses the request, so
// the tests tell answers apart by the body alone. It carries no Content-Length: the end of the
// body is marked by the connection closing, which is why the client waits for the disconnect
// before comparing.
const QByteArray kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html;\r\n\r\n";
// Sends the browser on to /auth_done, the path that serves the result page.
const QByteArray kForward = "<html><script>location.href='/auth_done';</script></html>";

// One browser connection: connects, writes each chunk with a pause between
// them, and collects what comes back until the receiver closes.
class Browser {
public:
    explicit Browser(quint16 port)
    {
        // The lambda captures this, so a Browser has to stay where it was built; the QTcpSocket
        // member already rules out copying and moving it.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_reply += m_socket.readAll(); });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // The outcome is stored rather than asserted, because one test below expects the
        // connection to fail.
        m_connected = orvtest::waitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 3000);
    }
    void send(const QList<QByteArray>& chunks)
    {
        // The flush and the 60 ms pause let the receiver see a partial request before the next
        // piece comes. Without them the chunks could arrive joined and the split-request case
        // would prove nothing.
        for (int i = 0; i < chunks.size(); ++i) {
            if (i > 0)
                orvtest::pump(60);
            m_socket.write(chunks.at(i));
            m_socket.flush();
        }
    }
    // The whole answer once the receiver closed; `ms` bounds the wait.
    bool waitClosed(int ms = 5000)
    {
        // A socket that never connected is in this state too, so true means "closed by the
        // receiver" only if connected() was true before. With a short limit the call also serves
        // as a negative check that a request is still held.
        return orvtest::waitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    // Drains what readyRead has not delivered yet and keeps the total, so it can be called
    // repeatedly, also while the connection is still open.
    QByteArray reply()
    {
        m_reply += m_socket.readAll();
        return m_reply;
    }
    bool connected() const { return m_connected; }

private:
    QTcpSocket m_socket;
    QByteArray m_reply;
    bool m_connected = false;
};

// Sends one request on its own connection and returns head and body together. The list needs at
// least one chunk, since the failure message reads the first. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
QByteArray fetch(quint16 port, const QList<QByteArray>& chunks)
{
    Browser browser(port);
    EXPECT_TRUE(browser.connected());
    browser.send(chunks);
    EXPECT_TRUE(browser.waitClosed()) << chunks.first().left(60).toStdString();
    return browser.reply();
}

std::unique_ptr<ZcOauth2Helper> makeReceiver()
{
    // Port 0 lets the system pick a free port, so tests do not collide with each other or with a
    // running client; callers ask port() for the number.
    auto receiver = std::make_unique<ZcOauth2Helper>(QStringLiteral("/oauth2/callback"), 0);
    EXPECT_TRUE(receiver->isListening());
    return receiver;
}

// The kind of body expected after the common head. Empty means the head alone, which is how
// refused requests are answered.
enum class Page { Empty, Fragment, Forward, Result };

// One table row. Rows that leave out the trailing counters expect that signal not to fire.
struct RequestCase {
    const char* name;
    QList<QByteArray> chunks;
    Page page;
    QMap<QString, QString> parameters; // after the request
    int arrived = 0;                   // onRequestUrlArrived
    int done = 0;                      // onAuthDoneFlowCompleted
};

TEST(OauthReceiver, answersEachRequestKindAsOnePage)
{
    // The prefix is 26 bytes, so this makes 9026, above the 8192 limit. It is used once without a
    // line end, where the receiver must give up instead of waiting for more, and once as a
    // complete line.
    const QByteArray longLine = "GET /oauth2/callback?code=" + QByteArray(9000, 'x');
    // In "=v&k=1&novalue&k=2" the first part has no key and the third no '=', so both are dropped,
    // and k=2 replaces k=1, leaving one entry. A request can count as a code request with no
    // parameters at all, as the callbackXYZ row shows, while the bare callback path gets the
    // fragment page and raises no signal.
    const std::vector<RequestCase> cases = {
        {"code request, HTTP/1.1", {"GET /oauth2/callback?code=abc&x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
         Page::Forward, {{"code", "abc"}}, 1},
        {"callback without query: fragment page", {"GET /oauth2/callback HTTP/1.1\r\n\r\n"}, Page::Fragment, {}, 0},
        {"fragment re-request", {"GET /zcoauth_helper/access_token?code=c2&state=s HTTP/1.1\r\n\r\n"}, Page::Forward,
         {{"code", "c2"}, {"state", "s"}}, 1},
        {"POST is not answered", {"POST /oauth2/callback?code=abc HTTP/1.1\r\n\r\n"}, Page::Empty, {}, 0},
        {"lower-case method", {"get /oauth2/callback?code=abc HTTP/1.1\r\n\r\n"}, Page::Empty, {}, 0},
        {"callback prefix counts as code request", {"GET /oauth2/callbackXYZ HTTP/1.1\r\n\r\n"}, Page::Forward, {}, 1},
        {"parts without key or '=' ignored, last value wins", {"GET /oauth2/callback?=v&k=1&novalue&k=2 HTTP/1.1\r\n\r\n"},
         Page::Forward, {{"k", "2"}}, 1},
        {"values kept percent-encoded", {"GET /oauth2/callback?code=a%2Bb%3D HTTP/1.1\r\n\r\n"}, Page::Forward,
         {{"code", "a%2Bb%3D"}}, 1},
        {"result page", {"GET /auth_done HTTP/1.0\r\n\r\n"}, Page::Result, {}, 0, 1},
        {"no protocol part", {"GET /auth_done\r\n\r\n"}, Page::Empty, {}, 0},
        {"unknown path", {"GET /favicon.ico HTTP/1.1\r\n\r\n"}, Page::Empty, {}, 0},
        {"request split inside the request line",
         {"GET /oauth2/cal", "lback?code=split HTTP/1.1", "\r\nHost: 127.0.0.1\r\n\r\n"}, Page::Forward,
         {{"code", "split"}}, 1},
        {"request line over 8 KiB without its end", {longLine}, Page::Empty, {}, 0},
        {"request line over 8 KiB", {longLine + " HTTP/1.1\r\n\r\n"}, Page::Empty, {}, 0},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh receiver for each row keeps parameters and signal counts from leaking into the
        // next.
        auto receiver = makeReceiver();
        // The manager's part: answer at once.
        QObject::connect(receiver.get(), &ZcOauth2Helper::onRequestUrlArrived, receiver.get(),
                         &ZcOauth2Helper::answerCodeRequest);
        // The spies have to be attached before the request is sent, since they record only what is
        // emitted afterwards.
        QSignalSpy arrived(receiver.get(), &ZcOauth2Helper::onRequestUrlArrived);
        QSignalSpy done(receiver.get(), &ZcOauth2Helper::onAuthDoneFlowCompleted);
        const QByteArray reply = fetch(receiver->port(), c.chunks);
        // ASSERT, because cutting the body off below relies on the head being there; a failure
        // ends the whole test, not just this row.
        ASSERT_TRUE(reply.startsWith(kHead)) << reply.left(80).toStdString();
        const QByteArray body = reply.mid(kHead.size());
        switch (c.page) {
        case Page::Empty:
            EXPECT_TRUE(body.isEmpty()) << body.left(80).toStdString();
            break;
        case Page::Fragment:
            // A browser never sends the part after '#' to the server, so this script repeats it as
            // a query: "#code=c2&state=s" becomes /zcoauth_helper/access_token?code=c2&state=s,
            // the request of the next row in the table.
            EXPECT_EQ(body, QByteArray("<html><script>var url=window.location;var anchor=url.hash;var "
                                       "anchor2=url.hash.substring(1);location.href='/zcoauth_helper/access_token?' "
                                       "+ anchor2;</script></html>"));
            break;
        case Page::Forward:
            EXPECT_EQ(body, kForward);
            break;
        case Page::Result:
            EXPECT_EQ(QString::fromUtf8(body), receiver->authDonePage());
            break;
        }
        // A refused request must leave no trace here: the POST row carries code=abc, yet the map
        // stays empty.
        EXPECT_EQ(receiver->parameters(), c.parameters);
        EXPECT_EQ(arrived.size(), c.arrived);
        EXPECT_EQ(done.size(), c.done);
    }
}

TEST(OauthReceiver, neutralAndSuccessResultPages)
{
    auto receiver = makeReceiver();
    // Read before setAuthDonePage is called, so this is the page with its default texts and no
    // icon link.
    const QString neutral = receiver->authDonePage();
    EXPECT_TRUE(neutral.contains(QStringLiteral("<title>ZOLT</title>")));
    EXPECT_FALSE(neutral.contains(QStringLiteral("rel=\"icon\"")));
    EXPECT_FALSE(neutral.contains(QRegularExpression(QStringLiteral("\\{[A-Z_]+\\}")))) << "a placeholder left unfilled";
    EXPECT_TRUE(neutral.contains(QStringLiteral("data:image/svg+xml;base64,")));

    // An account service that hands back markup as the e-mail must not get
    // it into the page as markup.
    const QString message =
        oauthSignInSuccessMessage(QStringLiteral("<b>eve</b>@example.com"), QStringLiteral("https://acct.test/#/profile"));
    // The message goes in as finished markup, since its sign-out link has to reach the page
    // intact. The e-mail therefore has to be escaped while the message is built.
    receiver->setAuthDonePage(message, QStringLiteral("Signed in"), QStringLiteral("ZOLT account"),
                              QStringLiteral("ORV Client"), QStringLiteral("https://acct.test/icon.png"));
    const QByteArray reply = fetch(receiver->port(), {"GET /auth_done HTTP/1.1\r\n\r\n"});
    const QString page = QString::fromUtf8(reply.mid(kHead.size()));
    EXPECT_TRUE(page.contains(QStringLiteral("signed in to ZOLT account as &lt;b&gt;eve&lt;/b&gt;@example.com.")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>eve")));
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"https://acct.test/#/profile\">sign out</a>")));
    EXPECT_TRUE(page.contains(QStringLiteral("return to ORV Client.")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>ORV Client</title>")));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<link href=\"https://acct.test/icon.png\" rel=\"icon\" type=\"image/png\">  <!--favicon-->")));
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"status\">Signed in</div>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<span>ZOLT account</span>")));
    // Served again on a later request.
    EXPECT_EQ(fetch(receiver->port(), {"GET /auth_done HTTP/1.1\r\n\r\n"}), reply);
}

// The code request is held while the manager exchanges the code; a reload
// meanwhile is forwarded without starting another exchange.
TEST(OauthReceiver, holdsTheCodeRequestUntilAnswered)
{
    auto receiver = makeReceiver();
    // Only a spy listens here and nothing calls answerCodeRequest, so the request stays open.
    QSignalSpy arrived(receiver.get(), &ZcOauth2Helper::onRequestUrlArrived);
    Browser first(receiver->port());
    first.send({"GET /oauth2/callback?code=one HTTP/1.1\r\n\r\n"});
    ASSERT_TRUE(orvtest::waitFor([&] { return arrived.size() == 1; }));
    EXPECT_TRUE(receiver->isExchangeRunning());
    EXPECT_FALSE(first.waitClosed(300)) << "answered before the manager was done";
    EXPECT_TRUE(first.reply().isEmpty());

    // Answered on a second connection while the first is still waiting.
    EXPECT_EQ(fetch(receiver->port(), {"GET /oauth2/callback?code=two HTTP/1.1\r\n\r\n"}), kHead + kForward);
    EXPECT_EQ(arrived.size(), 1);
    // The running exchange keeps the parameters it was started with; code=two is discarded.
    EXPECT_EQ(receiver->parameters().value(QStringLiteral("code")), QStringLiteral("one"));

    receiver->answerCodeRequest();
    ASSERT_TRUE(first.waitClosed());
    EXPECT_EQ(first.reply(), kHead + kForward);
    EXPECT_FALSE(receiver->isExchangeRunning());

    // Taken again once the exchange ended.
    QObject::connect(receiver.get(), &ZcOauth2Helper::onRequestUrlArrived, receiver.get(),
                     &ZcOauth2Helper::answerCodeRequest);
    EXPECT_EQ(fetch(receiver->port(), {"GET /oauth2/callback?code=three HTTP/1.1\r\n\r\n"}), kHead + kForward);
    // Two, not three: code=two never raised the signal.
    EXPECT_EQ(arrived.size(), 2);
    EXPECT_EQ(receiver->parameters().value(QStringLiteral("code")), QStringLiteral("three"));
}

TEST(OauthReceiver, heldRequestForwardedAfterTheAnswerTimeout)
{
    auto receiver = makeReceiver();
    // Has to be set before the request arrives to govern its wait; 200 ms is well inside the 3 s
    // allowed below.
    receiver->setAnswerTimeout(200);
    Browser browser(receiver->port());
    browser.send({"GET /oauth2/callback?code=slow HTTP/1.1\r\n\r\n"});
    ASSERT_TRUE(browser.waitClosed(3000));
    EXPECT_EQ(browser.reply(), kHead + kForward);
    // The exchange itself still runs until the manager answers.
    EXPECT_TRUE(receiver->isExchangeRunning());
    // No browser is waiting any more, but the call is still needed to end the exchange.
    receiver->answerCodeRequest();
    EXPECT_FALSE(receiver->isExchangeRunning());
}

// A new sign-in drops the receiver while it is inside its own signal.
TEST(OauthReceiver, deletedLaterFromItsOwnSignal)
{
    // A raw pointer, because deleteLater destroys the object; a unique_ptr would delete it a
    // second time.
    auto* receiver = new ZcOauth2Helper(QStringLiteral("/oauth2/callback"), 0);
    ASSERT_TRUE(receiver->isListening());
    // Kept aside, since the receiver is gone by the time the last connection is tried.
    const quint16 port = receiver->port();
    QPointer<ZcOauth2Helper> guard(receiver);
    // deleteLater only queues the deletion for the event loop, so the receiver outlives the
    // emission it is in.
    QObject::connect(receiver, &ZcOauth2Helper::onRequestUrlArrived, receiver, &QObject::deleteLater);
    Browser browser(port);
    browser.send({"GET /oauth2/callback?code=abc HTTP/1.1\r\n\r\n"});
    // Nobody answers this request, yet the browser must not be left hanging when the receiver goes
    // away.
    EXPECT_TRUE(browser.waitClosed());
    EXPECT_TRUE(orvtest::waitFor([&] { return guard.isNull(); }));
    Browser late(port);
    EXPECT_FALSE(late.connected()) << "still listening after deletion";
}

// A sign-in started again at once finds the port free although the previous
// receiver is only deleted later; its held request is still answered.
TEST(OauthReceiver, stopListeningFreesThePortAtOnce)
{
    auto first = makeReceiver();
    const quint16 port = first->port();
    Browser held(port);
    held.send({"GET /oauth2/callback?code=abc HTTP/1.1\r\n\r\n"});
    // Stopping before the request has been taken up would test something else, so wait until it is
    // held.
    ASSERT_TRUE(orvtest::waitFor([&] { return first->isExchangeRunning(); }));
    first->stopListening();
    // Asks for the same port number while the first receiver still exists, so it can listen only
    // if stopListening has released the port.
    ZcOauth2Helper second(QStringLiteral("/oauth2/callback"), port);
    EXPECT_TRUE(second.isListening());
    first->answerCodeRequest();
    ASSERT_TRUE(held.waitClosed());
    EXPECT_EQ(held.reply(), kHead + kForward);
}

TEST(OauthReceiver, portTakenIsNotListening)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // Declared outside the lambda to outlive it, but constructed inside, because the message is
    // logged during construction. A taken port is reported through isListening() and the log, not
    // by an exception.
    std::unique_ptr<ZcOauth2Helper> receiver;
    const QStringList log = orvtest::captureLog([&] {
        receiver = std::make_unique<ZcOauth2Helper>(QStringLiteral("/oauth2/callback"), taken.serverPort());
    });
    EXPECT_FALSE(receiver->isListening());
    EXPECT_TRUE(log.join('\n').contains(
        QStringLiteral("[ZcOauth2Helper] HTTP server could not start, port: %1").arg(taken.serverPort())));
}

TEST(Pkce, rfc7636Example)
{
    // The challenge is the SHA-256 of the verifier's text in unpadded base64url.
    EXPECT_EQ(generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(Pkce, verifiersAreFreshUnpaddedBase64Url)
{
    // 43 characters are what 32 bytes give: 256 bits at 6 per character, rounded up. A padding '='
    // would be the 44th character and fail the match.
    const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString a = generateCodeVerifier();
    const QString b = generateCodeVerifier();
    EXPECT_TRUE(alphabet.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(alphabet.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
    // A SHA-256 digest is 32 bytes as well, so the challenge has the same shape.
    EXPECT_TRUE(alphabet.match(generateCodeChallenge(a)).hasMatch());
}

} // namespace

// A main of its own, because the sockets, timers and deleteLater in these tests need a
// QCoreApplication that exists before the first test and lasts until the final one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
