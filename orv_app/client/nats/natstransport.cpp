/*
 * Moves raw NATS bytes over a TCP socket or inside binary WebSocket messages and reports connects,
 * data, errors and disconnects as signals. The TCP pipe first gathers the INFO line, decides from
 * it, the URL scheme and the options whether to start TLS, and hands the line up once that is
 * settled; later bytes pass straight through. The WebSocket pipe takes its TLS choice from the
 * scheme before it opens. Both put a certificate that failed verification to the same owner
 * callback, and both drop their socket handlers after a disconnect and before a new connect, so no
 * signal is handled twice.
 */
#include "nats/natstransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace Nats {

// Looks at the text up to the first line break, if there is one, so a bare line and a buffer with
// more behind it both work. Text that is no JSON object parses to an empty one, and both flags
// then read as false.
bool infoRequiresTls(const QByteArray& line)
{
    if (!line.startsWith("INFO "))
        return false;
    QByteArray json = line.mid(5);
    const int end = json.indexOf("\r\n");
    if (end >= 0)
        json.truncate(end);
    const QJsonObject info = QJsonDocument::fromJson(json).object();
    // nats-server names the flag "tls_required"; older servers say
    // "ssl_required". Either one asks for TLS.
    return info.value(QLatin1String("tls_required")).toBool() || info.value(QLatin1String("ssl_required")).toBool();
}

namespace {

// True when the owner vouches for a peer that failed verification.
bool vouchedFor(const Options& options, const QUrl& url, int defaultPort, QSslCertificate peer,
                const QList<QSslError>& errors)
{
    if (!options.trustUnverifiedPeer || errors.isEmpty())
        return false;
    // When the caller has no peer certificate to give, the one attached to the first error takes
    // its place, so the owner has something to compare.
    if (peer.isNull())
        peer = errors.front().certificate();
    return options.trustUnverifiedPeer(url.host(QUrl::FullyDecoded), url.port(defaultPort), peer, errors);
}

} // namespace

// ---- TCP ----

TcpNatsTransport::TcpNatsTransport(QObject* parent) : NatsTransport(parent) {}

TcpNatsTransport::~TcpNatsTransport()
{
    // Detached first, because abort() can emit disconnected and its handler would then signal from
    // an object that is being destroyed.
    detach();
    m_socket.abort();
}

void TcpNatsTransport::detach()
{
    QObject::disconnect(&m_socket, nullptr, nullptr, nullptr);
}

void TcpNatsTransport::connectToServer(const QUrl& url, const Options& options)
{
    // An open socket keeps its connection, options and handlers; a second call changes nothing.
    if (m_socket.isOpen())
        return;
    detach();
    m_tlsScheme = url.scheme().toLower() == QLatin1String("tls");
    m_options = options;
    m_info.clear();
    // Qt keeps no more than this for us; the rest waits in the kernel.
    m_socket.setReadBufferSize(m_maxReceive);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this] { emit transportError(m_socket.errorString()); });
    connect(&m_socket, &QSslSocket::sslErrors, this, [this, url](const QList<QSslError>& errors) {
        if (vouchedFor(m_options, url, 4222, m_socket.peerCertificate(), errors)) {
            // Passing the list limits the exception to these very errors. The call has to come
            // from inside this handler, before the socket gives up the handshake.
            m_socket.ignoreSslErrors(errors);
            return;
        }
        emit transportError(m_socket.errorString());
    });
    // Connected before onInfoData() adds a second handler to the same signal. Qt calls handlers in
    // the order they were connected, so over TLS transportConnected comes ahead of the INFO data,
    // while the plain path emits the two the other way round.
    connect(&m_socket, &QSslSocket::encrypted, this, &NatsTransport::transportConnected);
    connect(&m_socket, &QAbstractSocket::disconnected, this, [this] {
        emit transportDisconnected();
        detach();
    });
    m_infoConnection = connect(&m_socket, &QIODevice::readyRead, this, &TcpNatsTransport::onInfoData);
    const quint16 port = quint16(url.port(4222));
    m_socket.connectToHost(url.host(QUrl::FullyDecoded), port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpNatsTransport::onInfoData()
{
    // The INFO line decides about TLS, so it is read whole, however the
    // server's bytes are cut into pieces.
    m_info += m_socket.readAll();
    const int end = m_info.indexOf("\r\n");
    if (end < 0) {
        // Tested only while the line end is missing. abort() then brings transportDisconnected
        // through the handler set in connectToServer(), so the owner hears the error first and the
        // disconnect after it.
        if (m_info.size() > m_maxReceive) {
            emit transportError(QStringLiteral("nats INFO line too long"));
            m_socket.abort();
        }
        return;
    }
    // Later bytes belong to onData(). Left connected, this method would swallow them while it
    // waits for another INFO line.
    disconnect(m_infoConnection);
    // Keeps bytes that arrived behind the INFO line too; they go up together with it. The TLS
    // decision looks at the part before the line end alone.
    const QByteArray first = m_info;
    m_info.clear();
    const bool serverWantsTls = infoRequiresTls(first.left(end));
    connect(&m_socket, &QIODevice::readyRead, this, &TcpNatsTransport::onData);
    const bool useTls = m_tlsScheme || m_options.tls || m_options.sslRequired || serverWantsTls;
    if (!useTls) {
        emit dataReceived(first);
        emit transportConnected();
        return;
    }
    if (!m_options.verifyPeer)
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (!m_options.caFile.isEmpty()) {
        QSslConfiguration conf = m_socket.sslConfiguration();
        // This list replaces the default roots instead of adding to them, so the server's chain
        // has to end in a certificate from this file.
        conf.setCaCertificates(
            QSslCertificate::fromPath(m_options.caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
        m_socket.setSslConfiguration(conf);
    }
    if (!m_options.keyFile.isEmpty()) {
        QFile f(m_options.keyFile);
        if (f.open(QIODevice::ReadOnly))
            m_socket.setPrivateKey(QSslKey(f.readAll(), QSsl::Rsa, QSsl::Pem));
    }
    if (!m_options.certFile.isEmpty()) {
        const auto certs =
            QSslCertificate::fromPath(m_options.certFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (!certs.isEmpty())
            m_socket.setLocalCertificate(certs.front());
    }
    // The INFO line waits for the finished handshake because the client answers it with CONNECT,
    // which carries the token or password; handed up earlier, that answer would leave unencrypted.
    connect(&m_socket, &QSslSocket::encrypted, this, [this, first] { emit dataReceived(first); });
    m_socket.startClientEncryption();
}

void TcpNatsTransport::onData()
{
    const QByteArray data = m_socket.readAll();
    if (!data.isEmpty())
        emit dataReceived(data);
}

qint64 TcpNatsTransport::write(const QByteArray& data)
{
    return m_socket.write(data);
}

void TcpNatsTransport::close()
{
    // During lookup or connecting, an orderly close would wait for the connection to come about,
    // so the attempt is aborted. An established socket is closed normally, which lets buffered
    // writes go out first.
    const auto state = m_socket.state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        m_socket.abort();
    else
        m_socket.close();
}

bool TcpNatsTransport::isConnected() const
{
    return m_socket.isOpen();
}

QString TcpNatsTransport::errorString() const
{
    return m_socket.errorString();
}

// ---- WebSocket ----

WsNatsTransport::WsNatsTransport(QObject* parent)
    : NatsTransport(parent), m_socket(QString(), QWebSocketProtocol::Version13, nullptr)
{
}

WsNatsTransport::~WsNatsTransport()
{
    QObject::disconnect(&m_socket, nullptr, nullptr, nullptr);
    m_socket.abort();
}

void WsNatsTransport::connectToServer(const QUrl& url, const Options& options)
{
    if (m_socket.isValid())
        return;
    QObject::disconnect(&m_socket, nullptr, nullptr, nullptr);
    m_options = options;
    // The scheme alone decides about TLS here, and the configuration has to be complete before
    // open() starts the handshake. No INFO line is examined on this path.
    if (url.scheme().toLower() == QLatin1String("wss")) {
        QSslConfiguration conf = m_socket.sslConfiguration();
        if (!options.verifyPeer)
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (!options.caFile.isEmpty())
            conf.setCaCertificates(
                QSslCertificate::fromPath(options.caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString));
        if (!options.keyFile.isEmpty()) {
            QFile f(options.keyFile);
            if (f.open(QIODevice::ReadOnly))
                conf.setPrivateKey(QSslKey(f.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
        }
        if (!options.certFile.isEmpty()) {
            const auto certs =
                QSslCertificate::fromPath(options.certFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
            if (!certs.isEmpty())
                conf.setLocalCertificate(certs.front());
        }
        m_socket.setSslConfiguration(conf);
    }
    // A message or frame above the cap closes the socket before Qt gathers it.
    m_socket.setMaxAllowedIncomingMessageSize(quint64(m_maxReceive));
    m_socket.setMaxAllowedIncomingFrameSize(quint64(m_maxReceive));
    connect(&m_socket, &QWebSocket::sslErrors, this, [this, url](const QList<QSslError>& errors) {
        // A wss URL without a port means 443, not the 4222 of the TCP pipe, so the owner is asked
        // about the port really connected to.
        if (vouchedFor(m_options, url, 443, m_socket.sslConfiguration().peerCertificate(), errors)) {
            m_socket.ignoreSslErrors(errors);
            return;
        }
        m_lastError = errors.isEmpty() ? QStringLiteral("TLS error") : errors.front().errorString();
        emit transportError(m_lastError);
    });
    connect(&m_socket, &QWebSocket::connected, this, &NatsTransport::transportConnected);
    // Text messages have no handler, so whatever a peer sends in them is dropped.
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &NatsTransport::dataReceived);
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        m_lastError = m_socket.errorString();
        emit transportError(m_lastError);
    });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        emit transportDisconnected();
        QObject::disconnect(&m_socket, nullptr, nullptr, nullptr);
    });
    m_socket.open(url);
}

qint64 WsNatsTransport::write(const QByteArray& data)
{
    return m_socket.sendBinaryMessage(data);
}

void WsNatsTransport::close()
{
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
}

bool WsNatsTransport::isConnected() const
{
    return m_socket.isValid();
}

QString WsNatsTransport::errorString() const
{
    return m_lastError.isEmpty() ? m_socket.errorString() : m_lastError;
}

} // namespace Nats
