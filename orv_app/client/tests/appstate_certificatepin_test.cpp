/*
 * Checks that a TLS peer which fails normal verification is accepted only when its certificate has
 * been pinned for that host and port. The fixture makes two self-signed certificates and opens a
 * temporary local database once for the suite; the tests then write pins through m_pins and start
 * real servers on loopback. HTTPS replies, bare TLS sockets and secure WebSockets are each driven
 * by a local event loop until they finish, fail or time out. The pin code under test is not handed
 * m_pins in the network tests, so a pin made through one store object has to be visible outside
 * it. Because pins are keyed by port, a server must be listening before its pin can be made, and
 * must keep that port for later connections.
 */
#include "appstate_testsupport.h"
#include "certificatepinstore.h"
#include "localdatabase.h"
#include "tlspeertrust.h"
#include "zolthttp1nam.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

namespace {

// Runs at static initialisation, so the environment is registered before the tests start and its
// SetUp comes ahead of SetUpTestSuite. GoogleTest owns the object and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new appstate_test::CoreAppEnvironment);

// A self-signed certificate for localhost / 127.0.0.1, made by the openssl program.
struct SelfSigned {
    // Both paths are filled in even when openssl fails, so they don't prove that the files exist.
    QString certPath;
    QString keyPath;
    // Null when the certificate could not be made or read; the fixture uses this as its sign of
    // failure.
    QSslCertificate cert;
    QSslKey key;
};

// Runs openssl synchronously and loads the two files it wrote. There is no error return: on
// failure the result carries paths but a null certificate, which the caller has to test for.
SelfSigned makeSelfSigned(const QString& dir, const QString& name)
{
    SelfSigned s;
    s.certPath = dir + QLatin1Char('/') + name + QStringLiteral(".crt");
    s.keyPath = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), s.keyPath, QStringLiteral("-out"), s.certPath, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without openssl ends up here rather than waiting the full 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return s;
    // fromPath returns a list; value(0) gives a null certificate when it is empty, where indexing
    // would be out of range.
    s.cert = QSslCertificate::fromPath(s.certPath).value(0);
    QFile keyFile(s.keyPath);
    // The algorithm has to match the "ec" key requested above, since QSslKey does not work it out
    // from the file.
    if (keyFile.open(QIODevice::ReadOnly))
        s.key = QSslKey(&keyFile, QSsl::Ec);
    return s;
}

// GoogleTest builds a new fixture object for each test, so m_port starts at 0 again, while the
// certificates and the database are static and shared by the suite.
class CertificatePinTest : public ::testing::Test {
protected:
    // The order matters: the directory must exist before openssl writes into it and before the
    // database file is created there. A failed ASSERT leaves this function early, so SetUp checks
    // the server certificate again.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_serverPtr = new SelfSigned(makeSelfSigned(s_dir->path(), QStringLiteral("server")));
        s_otherPtr = new SelfSigned(makeSelfSigned(s_dir->path(), QStringLiteral("other")));
        ASSERT_FALSE(s_serverPtr->cert.isNull());
        ASSERT_FALSE(s_otherPtr->cert.isNull());
        ASSERT_TRUE(LocalDatabase::open(QString::fromLatin1(LocalDatabase::kConnectionName),
                                        s_dir->filePath(QStringLiteral("appData.db"))));
        LocalDatabase::createSchema(QString::fromLatin1(LocalDatabase::kConnectionName));
    }
    static void TearDownTestSuite()
    {
        // The false argument fetches the connection without opening it. The handle is a temporary
        // that is gone by the end of the statement, so removeDatabase finds no copy in use.
        // Closing comes before s_dir is deleted, because that removes the folder holding the
        // database file.
        QSqlDatabase::database(QString::fromLatin1(LocalDatabase::kConnectionName), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(LocalDatabase::kConnectionName));
        delete s_serverPtr;
        delete s_otherPtr;
        delete s_dir;
    }
    void SetUp() override
    {
        // Without a certificate the tests could only fail in confusing ways, so they are skipped
        // and the suite's own failure tells the cause.
        if (s_serverPtr->cert.isNull())
            GTEST_SKIP() << "no certificate";
        m_pins.remove(QStringLiteral("127.0.0.1"), port());
        // The agent test pins localhost:9184 and does not take the pin away, so it is cleared here
        // for a repeated run.
        m_pins.remove(QStringLiteral("localhost"), 9184);
    }

    // One HTTPS GET against a TLS server on 127.0.0.1 that presents `cert`;
    // returns the reply's error and fills body.
    QNetworkReply::NetworkError fetch(const SelfSigned& cert, QByteArray* body, int* serverPort = nullptr)
    {
        // The server exists just for the length of one call. m_port carries the port over to the
        // next call, which lets a test change pins or certificates between two fetches to the same
        // address.
        QSslServer server;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert.cert);
        config.setPrivateKey(cert.key);
        // The server does not ask the client for a certificate; the verification under test is the
        // client's.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(config);
        // QSslServer queues a connection once its handshake is done, so the socket taken here is
        // already encrypted.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
            auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
            // The request is not parsed: whatever arrives is answered with a complete response.
            // Content-Length 2 matches the body "ok".
            QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            });
        });
        // On the first call m_port is 0 and the system picks a free port; later calls ask for that
        // same port again. If it can't be had, the error returned matches none that the tests
        // expect, so the test fails instead of passing by accident.
        if (!server.listen(QHostAddress::LocalHost, m_port))
            return QNetworkReply::UnknownNetworkError;
        m_port = server.serverPort();
        if (serverPort)
            *serverPort = m_port;

        // A new manager for each fetch means no kept-alive connection or cached TLS session from
        // an earlier one, so the certificate is judged afresh.
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_port)));
        QSslConfiguration verifying = QSslConfiguration::defaultConfiguration();
        // With VerifyPeer the self-signed certificate raises SSL errors, which is what brings the
        // pin decision into play.
        verifying.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(verifying);
        QNetworkReply* reply = nam.get(request);
        // The handshake makes progress in the event loop below, so attaching here, before
        // loop.exec(), is early enough to catch its errors.
        TlsPeerTrust::watch(reply);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Keeps a stuck connection from hanging the test run; the isFinished check after the loop
        // tells this case from a real end.
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(reply->isFinished()) << "request did not end in time";
        *body = reply->readAll();
        const auto error = reply->error();
        delete reply;
        return error;
    }

    int port() const { return m_port; }

    static QTemporaryDir* s_dir;
    // Made once the application exists: certificates load the TLS back end.
    static SelfSigned* s_serverPtr;
    static SelfSigned* s_otherPtr;
    CertificatePinStore m_pins;
    quint16 m_port = 0;
};

QTemporaryDir* CertificatePinTest::s_dir = nullptr;
SelfSigned* CertificatePinTest::s_serverPtr = nullptr;
SelfSigned* CertificatePinTest::s_otherPtr = nullptr;

// Calls the decision function directly, with no network, to cover combinations that a loopback
// server can't easily produce.
TEST_F(CertificatePinTest, DecisionIsKeyedByHostPortAndFingerprint)
{
    const QString fp = CertificatePinStore::fingerprint(s_serverPtr->cert);
    // 64 hexadecimal characters stand for 32 bytes, the size of a SHA-256 digest.
    ASSERT_EQ(fp.size(), 64);
    // Pinned with capitals in the host and an upper-case fingerprint, then looked up below as
    // "nas.local" with the certificate's own fingerprint, so case must not matter in either part.
    ASSERT_TRUE(m_pins.pin(QStringLiteral("NAS.local"), 8443, fp.toUpper()));
    const QList<QSslError> selfSigned = {QSslError(QSslError::SelfSignedCertificate, s_serverPtr->cert)};

    struct Case {
        // Printed on failure, since the loop reports the same source line for each row.
        const char* what;
        QString host;
        int port;
        QSslCertificate cert;
        QList<QSslError> errors;
        TlsPeerTrust::Decision expected;
    };
    // The first row is the accepted one; the others depart from it in port, host, certificate or
    // error. The last row keeps the pinned host, port and certificate and changes just the error:
    // a pin excuses a self-signed certificate but not a revoked one.
    const Case cases[] = {
        {"pinned", QStringLiteral("nas.local"), 8443, s_serverPtr->cert, selfSigned,
         TlsPeerTrust::Decision::AcceptedByPin},
        {"other port", QStringLiteral("nas.local"), 443, s_serverPtr->cert, selfSigned,
         TlsPeerTrust::Decision::RejectedUnpinned},
        {"other host", QStringLiteral("evil.local"), 8443, s_serverPtr->cert, selfSigned,
         TlsPeerTrust::Decision::RejectedUnpinned},
        {"other certificate",
         QStringLiteral("nas.local"),
         8443,
         s_otherPtr->cert,
         {QSslError(QSslError::SelfSignedCertificate, s_otherPtr->cert)},
         TlsPeerTrust::Decision::RejectedUnpinned},
        {"no certificate",
         QStringLiteral("nas.local"),
         8443,
         QSslCertificate(),
         {QSslError(QSslError::NoPeerCertificate)},
         TlsPeerTrust::Decision::RejectedNoCertificate},
        {"revoked though pinned",
         QStringLiteral("nas.local"),
         8443,
         s_serverPtr->cert,
         {QSslError(QSslError::CertificateRevoked, s_serverPtr->cert)},
         TlsPeerTrust::Decision::RejectedRevoked},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TlsPeerTrust::decide(m_pins, c.host, c.port, c.cert, c.errors), c.expected) << c.what;

    EXPECT_TRUE(m_pins.remove(QStringLiteral("nas.local"), 8443, fp));
    // The same inputs that gave AcceptedByPin in the first row must now be rejected, so no earlier
    // decision may be remembered.
    EXPECT_EQ(TlsPeerTrust::decide(m_pins, QStringLiteral("nas.local"), 8443, s_serverPtr->cert, selfSigned),
              TlsPeerTrust::Decision::RejectedUnpinned);
}

// Each call breaks one rule: a fingerprint of 4 characters instead of 64, one of the right length
// whose "z" is no hexadecimal digit, port 0, an empty host and a certificate file that does not
// exist.
TEST_F(CertificatePinTest, MalformedPinsAreRefused)
{
    EXPECT_FALSE(m_pins.pin(QStringLiteral("h"), 443, QStringLiteral("abcd")));
    EXPECT_FALSE(m_pins.pin(QStringLiteral("h"), 443, QString(64, QLatin1Char('z'))));
    EXPECT_FALSE(m_pins.pin(QStringLiteral("h"), 0, CertificatePinStore::fingerprint(s_serverPtr->cert)));
    EXPECT_FALSE(m_pins.pin(QString(), 443, CertificatePinStore::fingerprint(s_serverPtr->cert)));
    EXPECT_FALSE(
        m_pins.pinFromCertificateFile(QStringLiteral("h"), 443, s_dir->filePath(QStringLiteral("absent.crt"))));
}

TEST_F(CertificatePinTest, AgentCertificateFilePinsTheLoopbackLink)
{
    ASSERT_TRUE(m_pins.pinFromCertificateFile(QStringLiteral("localhost"), 9184, s_serverPtr->certPath));
    EXPECT_TRUE(
        m_pins.isPinned(QStringLiteral("localhost"), 9184, CertificatePinStore::fingerprint(s_serverPtr->cert)));
    // Same host and certificate on another port: pinning one loopback link does not cover a second
    // one.
    EXPECT_FALSE(
        m_pins.isPinned(QStringLiteral("localhost"), 9143, CertificatePinStore::fingerprint(s_serverPtr->cert)));
}

TEST_F(CertificatePinTest, UnverifiableServerFailsUntilItsCertificateIsPinned)
{
    QByteArray body;
    // This first fetch also settles m_port, which the pins below are made for.
    EXPECT_EQ(fetch(*s_serverPtr, &body), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(body.isEmpty());

    // A pin for another certificate or another port does not open the door.
    ASSERT_TRUE(m_pins.pin(QStringLiteral("127.0.0.1"), port(), CertificatePinStore::fingerprint(s_otherPtr->cert)));
    // Pins the right certificate on a neighbouring port: port 40000 gives 39999. Port 1 takes 2
    // instead, because its neighbour 0 is refused by pin().
    ASSERT_TRUE(m_pins.pin(QStringLiteral("127.0.0.1"), port() == 1 ? 2 : port() - 1,
                           CertificatePinStore::fingerprint(s_serverPtr->cert)));
    EXPECT_EQ(fetch(*s_serverPtr, &body), QNetworkReply::SslHandshakeFailedError);

    ASSERT_TRUE(m_pins.pin(QStringLiteral("127.0.0.1"), port(), CertificatePinStore::fingerprint(s_serverPtr->cert)));
    // Removal by fingerprint must take away just the other certificate's pin and leave the
    // server's pin, made one line earlier for the same host and port, in force; the next fetch
    // depends on it.
    ASSERT_TRUE(m_pins.remove(QStringLiteral("127.0.0.1"), port(), CertificatePinStore::fingerprint(s_otherPtr->cert)));
    EXPECT_EQ(fetch(*s_serverPtr, &body), QNetworkReply::NoError);
    EXPECT_EQ(body, QByteArray("ok"));

    // Same port, different certificate: refused again.
    EXPECT_EQ(fetch(*s_otherPtr, &body), QNetworkReply::SslHandshakeFailedError);
    m_pins.remove(QStringLiteral("127.0.0.1"), port() == 1 ? 2 : port() - 1);
}

// A bare TLS socket (the sign-in's certificate probe, NATS over TCP) goes
// through the same decision: an unknown certificate is refused, the pinned
// one accepted, and a certificate other than the pinned one refused again.
TEST_F(CertificatePinTest, SslSocketIsJudgedByThePinOfItsHostAndPort)
{
    // One server stays up for all three cases so the port, and with it the pin's key, stays the
    // same while the certificate changes.
    QSslServer server;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
        auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    m_port = server.serverPort();
    // Affects connections accepted from now on, so it has to be called before the client connects.
    const auto serve = [&server](const SelfSigned& cert) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert.cert);
        config.setPrivateKey(cert.key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(config);
    };
    // The echo it got back, and the decision taken, for one connection.
    const auto exchange = [this](TlsPeerTrust::Decision* decision) -> QByteArray {
        QSslSocket client;
        // The handler runs inside the sslErrors signal, on the client's own thread. That matters
        // because the handshake goes on or fails according to what was ignored by the time the
        // signal returns.
        QObject::connect(&client, &QSslSocket::sslErrors, &client,
                         [&](const QList<QSslError>& errors) { *decision = TlsPeerTrust::handleSslErrors(&client, errors); });
        QByteArray echo;
        QEventLoop loop;
        // The ping goes out only after a completed handshake, so a refused client gets no echo.
        QObject::connect(&client, &QSslSocket::encrypted, &client, [&client] { client.write("ping"); });
        // Bytes may arrive in several pieces, so they are gathered until the four of "ping" are
        // back.
        QObject::connect(&client, &QSslSocket::readyRead, &loop, [&] {
            echo += client.readAll();
            if (echo.size() >= 4)
                loop.quit();
        });
        // A refused handshake shows up as a socket error, which ends the wait at once instead of
        // after 15 seconds.
        QObject::connect(&client, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
        loop.exec();
        // An empty echo alone would also fit a timeout, so it counts as a refusal only together
        // with the handshake error.
        EXPECT_TRUE(!echo.isEmpty() || client.error() == QAbstractSocket::SslHandshakeFailedError)
            << "connection neither answered nor refused in time: " << client.errorString().toStdString();
        client.abort();
        return echo;
    };
    struct Case {
        const char* what;
        // The certificate the server presents, as opposed to the one that is pinned.
        const SelfSigned* shown;
        const SelfSigned* pinned; // nullptr: no pin for 127.0.0.1:port
        QByteArray echo;
        TlsPeerTrust::Decision decision;
    };
    const Case cases[] = {
        {"unknown", s_serverPtr, nullptr, {}, TlsPeerTrust::Decision::RejectedUnpinned},
        {"pinned", s_serverPtr, s_serverPtr, "ping", TlsPeerTrust::Decision::AcceptedByPin},
        {"changed", s_otherPtr, s_serverPtr, {}, TlsPeerTrust::Decision::RejectedUnpinned},
    };
    for (const Case& c : cases) {
        // Clears what the previous case pinned, so that each case starts from no pin for this
        // address.
        m_pins.remove(QStringLiteral("127.0.0.1"), m_port);
        if (c.pinned) {
            ASSERT_TRUE(m_pins.pin(QStringLiteral("127.0.0.1"), m_port, CertificatePinStore::fingerprint(c.pinned->cert)));
        }
        serve(*c.shown);
        // No case expects this starting value, so the test fails if sslErrors never fires and no
        // decision is taken.
        TlsPeerTrust::Decision decision = TlsPeerTrust::Decision::RejectedNoCertificate;
        EXPECT_EQ(exchange(&decision), c.echo) << c.what;
        EXPECT_EQ(decision, c.decision) << c.what;
    }
    m_pins.remove(QStringLiteral("127.0.0.1"), m_port);
}

// The agent's loopback links: a secure WebSocket server with the agent's own
// certificate, trusted through the pin made from its certificate file.
TEST_F(CertificatePinTest, SecureWebSocketToAgentNeedsThePinFromItsCertificate)
{
    // Echo server with a prefix: "hi" comes back as "echo:hi", which proves that the message went
    // through the server.
    QWebSocketServer server(QStringLiteral("agent"), QWebSocketServer::SecureMode);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(s_serverPtr->cert);
    config.setPrivateKey(s_serverPtr->key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(config);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const int agentPort = server.serverPort();
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server] {
        QWebSocket* peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer,
                         [peer](const QString& text) { peer->sendTextMessage(QStringLiteral("echo:") + text); });
    });

    // Opens a new client each time and returns its answer, or a null string when the connection
    // closes or ten seconds pass first.
    const auto exchange = [agentPort]() -> QString {
        QWebSocket client;
        // Has to be attached before open(), which starts the connection whose SSL errors are to be
        // judged.
        TlsPeerTrust::watch(&client);
        QString answer;
        QEventLoop loop;
        QObject::connect(&client, &QWebSocket::connected, &client,
                         [&client] { client.sendTextMessage(QStringLiteral("hi")); });
        QObject::connect(&client, &QWebSocket::textMessageReceived, &loop, [&](const QString& t) {
            answer = t;
            loop.quit();
        });
        QObject::connect(&client, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        client.open(QUrl(QStringLiteral("wss://localhost:%1").arg(agentPort)));
        loop.exec();
        client.abort();
        return answer;
    };

    EXPECT_EQ(exchange(), QString()) << "an unpinned agent certificate must not be accepted";
    ASSERT_TRUE(m_pins.pinFromCertificateFile(QStringLiteral("localhost"), agentPort, s_serverPtr->certPath));
    EXPECT_EQ(exchange(), QStringLiteral("echo:hi"));
    m_pins.remove(QStringLiteral("localhost"), agentPort);
}

// What a TLS server that prefers HTTP/2 agrees on with each manager: the
// client's manager always speaks HTTP/1.1, and a pinned certificate still lets
// its replies through.
TEST_F(CertificatePinTest, Http1ManagerNeverNegotiatesHttp2)
{
    QSslServer server;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(s_serverPtr->cert);
    config.setPrivateKey(s_serverPtr->key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Listed in the server's order of preference, so a client that offers both ends up with
    // HTTP/2.
    config.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    server.setSslConfiguration(config);
    // Gets one entry per accepted connection, in order: the HTTP/1.1 manager's first, then the
    // plain manager's.
    QList<QByteArray> agreed;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        const QByteArray protocol = socket->sslConfiguration().nextNegotiatedProtocol();
        agreed << protocol;
        if (protocol == QSslConfiguration::ALPNProtocolHTTP2) {
            socket->disconnectFromHost(); // this server speaks HTTP/1.1 only
            return;
        }
        QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            socket->disconnectFromHost();
        });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    m_port = server.serverPort();
    // Needed by the verifying request below. That request gets no TlsPeerTrust::watch call here,
    // so ZoltHttp1Nam has to apply the pin by itself.
    ASSERT_TRUE(m_pins.pin(QStringLiteral("127.0.0.1"), m_port, CertificatePinStore::fingerprint(s_serverPtr->cert)));

    // Sends one GET that asks for HTTP/2 and reports both the body and whether HTTP/2 was really
    // used.
    auto send = [&](QNetworkAccessManager& nam, bool verify, QByteArray* body, bool* http2Used) {
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_port)));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(verify ? QSslSocket::VerifyPeer : QSslSocket::VerifyNone);
        request.setSslConfiguration(tls);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true); // asked for, still refused
        QNetworkReply* reply = nam.get(request);
        EXPECT_TRUE(request.attribute(QNetworkRequest::Http2AllowedAttribute).toBool()); // caller's copy kept
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(reply->isFinished()) << "request did not end in time";
        *body = reply->readAll();
        *http2Used = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
        delete reply;
    };
    QByteArray body;
    // Starts as true so that the false expected below must have been written by send.
    bool http2Used = true;
    ZoltHttp1Nam http1;
    send(http1, true, &body, &http2Used);
    EXPECT_EQ(body, QByteArray("ok"));
    EXPECT_FALSE(http2Used);
    // A plain manager would have agreed on HTTP/2 with the same server.
    QNetworkAccessManager plain;
    // Verification is off because a plain manager knows nothing of pins and would stop at the
    // certificate. Its request gets no answer, but the protocol was already recorded in agreed,
    // which is all this step needs.
    send(plain, false, &body, &http2Used);
    // (Without HTTP/2 the client may offer no protocol at all.)
    ASSERT_EQ(2, agreed.size());
    EXPECT_NE(QSslConfiguration::ALPNProtocolHTTP2, agreed[0]);
    EXPECT_EQ(QSslConfiguration::ALPNProtocolHTTP2, agreed[1]);
}

} // namespace
