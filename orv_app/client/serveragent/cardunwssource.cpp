/*
 * Keeps one agent's WebSocket open to its server and carries text messages both ways. Calls from
 * other threads leave their settings behind and queue the socket work; on the object's own thread
 * StartWS chooses URL and proxy and opens the socket, and StopWS takes it down. Socket signals
 * return as slots that write the log and call the sink, counted by SinkCall so that waitIdle can
 * tell when no such call is running. A host or an override URL must be set before Start, or no
 * socket is opened.
 */
#include "cardunwssource.h"

#include "agentpinlookup.h"
#include "certificatepinstore.h"
#include "clogdumper.h"
#include "tlspeertrust.h"
#include "videoplayer/threadhandoff.h"

#include <QAuthenticator>
#include <QDebug>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <thread>

namespace {

const char* kTag = "[ArdunWSSource]";

// Maps the server type to the path of its notification endpoint. Types 2 and 3 share one path, as
// do 4 and 5; a type not listed, 0 included, gets the orvpro path.
const char* pathOf(int32_t serverType)
{
    switch (serverType) {
    case 7: return "/orvcenter/ardun/";
    case 2:
    case 3: return "/dirododa/ardun/";
    case 6: return "/zuzavoruru/ardun/";
    case 4:
    case 5: return "/orvsurveillance/ardun/";
    default: return "/orvpro/ardun/";
    }
}

// Counts a call into the sink for as long as it is in scope. It must be constructed before the
// sink pointer is loaded: once Stop has cleared the pointer and waitIdle has seen 0, a later call
// can only load null. With the load first, a call could hold the old pointer uncounted.
struct SinkCall {
    std::atomic<int>& counter;
    explicit SinkCall(std::atomic<int>& c) : counter(c) { ++counter; }
    ~SinkCall() { --counter; }
};

} // namespace

CArdunWSSource::CArdunWSSource(QObject* parent) : QObject(parent)
{
    // As a child of this object the timer moves along when the object is moved to another thread,
    // which a Qt timer needs to be started and stopped there.
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, &CArdunWSSource::onConnectionTimeout, Qt::QueuedConnection);
}

// Socket and timer are children of this object, so QObject deletes them.
CArdunWSSource::~CArdunWSSource() = default;

uint32_t CArdunWSSource::Start()
{
    // The carrier orders what the caller set up before the socket starts on
    // this object's thread (Qt's queued hand-off is invisible to a thread
    // checker).
    videoplayer::postTo(this, [this] { StartWS(); });
    return 0;
}

uint32_t CArdunWSSource::Stop()
{
    // Set at once, not only when StopWS runs, so that messages and sends already queued ahead of
    // it are dropped.
    m_stopping = true;
    videoplayer::postTo(this, [this] { StopWS(); });
    // A sink call already running still holds the old pointer, so waitIdle has to succeed before
    // the sink may be destroyed. A later Start needs SetNotify again to report anything.
    m_notifySink = nullptr;
    return 0;
}

uint32_t CArdunWSSource::Send(const char* text)
{
    if (!text)
        return 0;
    // fromUtf8 copies the text, so the caller's buffer may go away after the return. The 0 means
    // queued, not sent: sendData drops the text when there is no socket.
    QMetaObject::invokeMethod(this, "sendData", Qt::QueuedConnection, Q_ARG(QString, QString::fromUtf8(text)));
    return 0;
}

uint32_t CArdunWSSource::SetNotify(IArdunDataSrcNotify* sink)
{
    m_notifySink = sink;
    return 0;
}

uint32_t CArdunWSSource::SetServer(int32_t serverType, const char* host, int32_t port, bool useTls)
{
    // A null host leaves the former address in place.
    if (!host)
        return 0xD2403101;
    ServerAddress address;
    address.serverType = serverType;
    // Only the exact lower-case name is replaced; the connection then goes to the IPv4 loopback
    // without a name lookup.
    address.host = std::string(host) == "localhost" ? "127.0.0.1" : host;
    address.port = port;
    address.useTls = useTls;
    std::lock_guard<std::mutex> lock(m_serverMutex);
    // Takes effect at the next StartWS; an open socket stays where it is.
    m_server = std::move(address);
    return 0;
}

CArdunWSSource::ServerAddress CArdunWSSource::serverAddress() const
{
    std::lock_guard<std::mutex> lock(m_serverMutex);
    return m_server;
}

uint32_t CArdunWSSource::Restart()
{
    // Returns 0 here too, so the result does not show whether a restart was queued.
    if (serverAddress().host.empty()) {
        qDebug() << "no host set for ardun agent";
        return 0;
    }
    QMetaObject::invokeMethod(this, "RestartWS", Qt::QueuedConnection);
    return 0;
}

bool CArdunWSSource::AttachLogDumper(const std::shared_ptr<CLogDumper>& log)
{
    QMutexLocker lock(&m_logMutex);
    // The first dumper stays: attaching another one fails until DetachLogDumper has run.
    if (!log || m_logDumper)
        return false;
    m_logDumper = log;
    return true;
}

bool CArdunWSSource::DetachLogDumper()
{
    QMutexLocker lock(&m_logMutex);
    if (!m_logDumper)
        return false;
    m_logDumper.reset();
    return true;
}

std::shared_ptr<CLogDumper> CArdunWSSource::logDumper() const
{
    QMutexLocker lock(&m_logMutex);
    return m_logDumper;
}

void CArdunWSSource::SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy)
{
    // Read when StartWS runs, so an open connection keeps its proxy until a restart.
    m_proxyConfig = std::move(proxy);
}

void CArdunWSSource::setOverrideUrl(const std::string& url)
{
    QMutexLocker lock(&m_overrideMutex);
    // An empty string removes the override, and targetUrl builds from the server address again.
    m_overrideUrl = url;
}

std::string CArdunWSSource::localAddress() const
{
    QMutexLocker lock(&m_addressMutex);
    return m_localAddress;
}

bool CArdunWSSource::waitIdle(int timeoutMs) const
{
    // On the source's own thread the running sink call may be the caller itself, further up the
    // stack, and waiting would only run into the time-out.
    if (QThread::currentThread() == thread())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 2 ms. With timeoutMs 0 the counter is looked at once and a running call gives
    // false immediately.
    while (m_inSinkCall.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QString CArdunWSSource::targetUrl() const
{
    std::string overrideUrl;
    {
        QMutexLocker lock(&m_overrideMutex);
        overrideUrl = m_overrideUrl;
    }
    if (!overrideUrl.empty())
        return QString::fromStdString(overrideUrl);
    const ServerAddress server = serverAddress();
    if (server.host.empty())
        return {};
    QUrl url;
    url.setScheme(server.useTls ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(QString::fromStdString(server.host));
    // The scheme's default port is left out: type 7 with TLS and port 443 gives wss, the host and
    // /orvcenter/ardun/, while 8443, or 443 without TLS, is written out.
    if (server.port != (server.useTls ? 443 : 80))
        url.setPort(server.port);
    url.setPath(QString::fromLatin1(pathOf(server.serverType)));
    return url.toString();
}

uint32_t CArdunWSSource::StartWS()
{
    m_stopping = false;
    // Socket and connections are made once and kept until StopWS, so a second StartWS does not
    // deliver each signal twice. Creating the socket here puts it on the same thread as its
    // parent.
    if (!m_socket) {
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        // Qt would otherwise buffer notices of up to 2 GiB for the peer.
        m_socket->setMaxAllowedIncomingFrameSize(quint64(kMaxNoticeBytes));
        m_socket->setMaxAllowedIncomingMessageSize(quint64(kMaxNoticeBytes));
        connect(m_socket, &QWebSocket::connected, this, &CArdunWSSource::onConnected, Qt::QueuedConnection);
        connect(m_socket, &QWebSocket::disconnected, this, &CArdunWSSource::onDisconnected, Qt::QueuedConnection);
        connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                &CArdunWSSource::onError, Qt::QueuedConnection);
        // Not queued, unlike its neighbours: ignoreSslErrors works only while the signal is being
        // emitted, before the handshake is given up.
        connect(m_socket, &QWebSocket::sslErrors, this, &CArdunWSSource::onSslError);
        connect(m_socket, &QWebSocket::textMessageReceived, this, &CArdunWSSource::onMsgReceived, Qt::QueuedConnection);
        connect(m_socket, &QWebSocket::proxyAuthenticationRequired, this, &CArdunWSSource::onproxyAuth,
                Qt::DirectConnection);
    }
    bool overridden = false;
    {
        QMutexLocker lock(&m_overrideMutex);
        overridden = !m_overrideUrl.empty();
    }
    const QString urlText = targetUrl();
    if (overridden) {
        qInfo().noquote() << "[AutonomyProxy] Ardun WS via Center proxy override url=" << urlText;
    } else if (serverAddress().host.empty()) {
        qWarning().noquote() << kTag << "StartWS aborted: no host set (empty m_strIP)";
        return 0;
    }
    const QUrl url(urlText);
    // The query is cut from the logged URL.
    qInfo().noquote() << kTag << "StartWS url=" << url.toString(QUrl::RemoveQuery) << "host=" << url.host();

    QNetworkRequest request(url);
    request.setRawHeader("Sec-WebSocket-Protocol", "notify-protocol");

    const auto& p = m_proxyConfig;
    // Type, host and port must all be set; if one is missing the connection is direct. Types 1 and
    // 2 are both HTTP proxies, 3 is SOCKS5.
    if (p && p->proxy_type != 0 && !p->proxy_host.empty() && p->proxy_port != 0) {
        QNetworkProxy proxy;
        if (p->proxy_type == 1 || p->proxy_type == 2)
            proxy.setType(QNetworkProxy::HttpProxy);
        else if (p->proxy_type == 3)
            proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setHostName(QString::fromStdString(p->proxy_host));
        proxy.setPort(static_cast<quint16>(p->proxy_port));
        proxy.setUser(QString::fromStdString(p->proxy_user));
        proxy.setPassword(QString::fromStdString(p->proxy_password));
        m_socket->setProxy(proxy);
    } else {
        // Set explicitly because a reused socket may still hold an earlier proxy, and a socket
        // without a setting follows the application-wide one.
        m_socket->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    if (!m_socket->proxy().hostName().isEmpty())
        qDebug() << "StartWS with proxy" << m_socket->proxy().hostName() << m_socket->proxy().type();

    m_socket->open(request);
    // 30 seconds by default, that is 30000 ms. Connecting, an error, a disconnect or StopWS stops
    // the timer.
    m_connectTimer->start(connectTimeoutSeconds * 1000);
    return 0;
}

uint32_t CArdunWSSource::StopWS()
{
    // Repeated here because RestartWS gets here without Stop; StartWS clears it again.
    m_stopping = true;
    if (m_socket) {
        QWebSocket* s = m_socket;
        m_socket = nullptr;
        // Disconnected before the close, so an intended stop is not reported to the sink as a lost
        // connection. That is also why the local address is cleared below and not left to
        // onDisconnected.
        disconnect(s, nullptr, this, nullptr);
        s->close(QWebSocketProtocol::CloseCodeNormal, QString());
        // Deletion waits for the event loop, since this may run while the socket's own code is
        // still on the stack.
        s->deleteLater();
    }
    {
        QMutexLocker lock(&m_addressMutex);
        m_localAddress.clear();
    }
    m_connectTimer->stop();
    return 0;
}

void CArdunWSSource::RestartWS()
{
    // Stopping first discards the old socket, so StartWS builds a new one with the current
    // address, override and proxy.
    StopWS();
    StartWS();
}

void CArdunWSSource::sendData(const QString& msg)
{
    if (m_stopping || !m_socket)
        return;
    m_socket->sendTextMessage(msg);
    // Checked before the text is converted, which saves a copy of each message when no dumper is
    // attached.
    if (logDumper())
        dump("[SEND]\r" + msg.toUtf8());
}

void CArdunWSSource::dump(const QByteArray& line)
{
    // The local shared pointer keeps the dumper alive during the write even if DetachLogDumper
    // runs meanwhile.
    if (const auto log = logDumper(); log && log->IsEnabled())
        WriteAgentLog(*log, line.constData(), static_cast<uint32_t>(line.size()));
}

void CArdunWSSource::onConnected()
{
    m_connectTimer->stop();
    // The slot is queued, so StopWS may have removed the socket since the signal.
    if (m_socket) {
        QMutexLocker lock(&m_addressMutex);
        m_localAddress = m_socket->localAddress().toString().toStdString();
    }
    dump("[CONNECTED]\r");
    SinkCall call(m_inSinkCall);
    if (IArdunDataSrcNotify* sink = m_notifySink.load())
        sink->OnDataSourceConnected();
}

void CArdunWSSource::onDisconnected()
{
    m_connectTimer->stop();
    {
        QMutexLocker lock(&m_addressMutex);
        m_localAddress.clear();
    }
    dump("[DISCONNECTED]\r");
    SinkCall call(m_inSinkCall);
    if (IArdunDataSrcNotify* sink = m_notifySink.load())
        sink->OnDataSourceDisconnected();
}

// Only reports the failure. The socket is left as it is, and a new attempt needs StartWS or
// RestartWS.
void CArdunWSSource::onConnectionTimeout()
{
    dump("[CONNECT TIMEOUT]\r");
    SinkCall call(m_inSinkCall);
    if (IArdunDataSrcNotify* sink = m_notifySink.load())
        sink->OnDataSourceConnectFail();
}

void CArdunWSSource::onError(QAbstractSocket::SocketError error)
{
    m_connectTimer->stop();
    if (m_socket)
        qDebug().noquote() << QString::fromStdString(serverAddress().host) << "ws err:" << error << m_socket->errorString();
    dump("[CONNECT FAIL]\r");
    // The server ended the TLS session: no notice can come on it any more.
    // The socket waits for the server to close the connection as well, which
    // a server that waits for this side's answer to its close does late (or
    // never), and the link would be reported up meanwhile: it is dropped
    // here, which reports it lost. A queued error of a socket already
    // replaced is not this one's.
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (error == QAbstractSocket::RemoteHostClosedError && socket && socket == m_socket &&
        socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
}

void CArdunWSSource::onSslError(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors)
        qDebug().noquote() << kTag << e.errorString();
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    // Pins are read through this thread's own database connection.
    const QString connection = AgentPinLookup::threadConnection();
    // Returning without ignoreSslErrors lets the handshake fail, so a peer whose pins cannot be
    // read is refused.
    if (connection.isEmpty())
        return;
    const QUrl url = socket->requestUrl();
    const QSslCertificate peer = socket->sslConfiguration().peerCertificate();
    // targetUrl leaves out default ports, so the port is filled in again here: a wss URL without
    // one is looked up under 443, matching a pin stored for host and port.
    const auto decision = TlsPeerTrust::decide(CertificatePinStore(connection), url.host(),
                                               url.port(url.scheme() == QLatin1String("wss") ? 443 : 80), peer, errors);
    if (decision == TlsPeerTrust::Decision::AcceptedByPin)
        socket->ignoreSslErrors(errors);
}

void CArdunWSSource::onMsgReceived(const QString& message)
{
    uint32_t result = 0;
    // Kept in a local because both the sink and the log use it. The sink gets a pointer into this
    // buffer and must copy what it needs beyond the call.
    const QByteArray utf8 = message.toUtf8();
    {
        SinkCall call(m_inSinkCall);
        IArdunDataSrcNotify* sink = m_notifySink.load();
        // A message that was queued before Stop no longer reaches the sink, but it is still logged
        // below because the result stays 0.
        if (sink && !m_stopping)
            result = sink->OnDataSourceMessage(utf8.constData());
    }
    // By returning 1 the sink keeps a message out of the log.
    if (result != 1 && logDumper())
        dump("[RECV]\r" + utf8);
}

// Only logs the request; user and password are given to the proxy beforehand in StartWS.
void CArdunWSSource::onproxyAuth(const QNetworkProxy& proxy, QAuthenticator*)
{
    qDebug() << "proxy" << proxy.hostName() << "need authentication";
}
