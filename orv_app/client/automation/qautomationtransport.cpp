// The listening socket, admission, per-connection limits, request intake and
// validation, the reply envelopes, and start and stop.
#include "automation/qautomationserver.h"

#include <net/localpeer.h>

#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cmath>
#include <unistd.h>

// Each call yields a different identity, so make it once per run and hand the same copy to
// everyone who compares against it. The port is stored as given; take it from port() after start()
// has succeeded, since the system picks it.
QAutomationInstance QAutomationInstance::makeFor(quint16 port)
{
    QAutomationInstance identity;
    identity.instanceId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Qt::ISODate leaves out milliseconds, and a UTC time gets the trailing Z.
    identity.startedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    identity.port = port;
    // A second UUID, independent of instanceId. The Id128 form has neither braces nor hyphens,
    // which leaves 32 digits.
    identity.automationSecret = QUuid::createUuid().toString(QUuid::Id128).toLower();
    return identity;
}

bool QAutomationServer::start()
{
    // stop() is final: it sets this flag and nothing here clears it.
    if (m_stopped)
        return false;
    if (m_server && m_server->isListening())
        return true;
    // The server object survives a failed listen(), so a later start() tries again with it and
    // newConnection stays connected once.
    if (!m_server) {
        m_server = new QWebSocketServer(QStringLiteral("ORVAutomation"), QWebSocketServer::NonSecureMode, this);
        connect(m_server, &QWebSocketServer::newConnection, this, &QAutomationServer::onNewConnection);
    }
    // Port 0 asks the system for a free port; the number is known only after this succeeds.
    if (!m_server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        qWarning() << "[automation] failed to start websocket server:" << m_server->errorString();
        return false;
    }
    qDebug() << "[automation] websocket server listening on port" << m_server->serverPort();
    return true;
}

quint16 QAutomationServer::port() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

// The order matters: the flag first, then no new connections, then the open ones. A second call
// finds empty sets and a null server and changes nothing.
void QAutomationServer::stop()
{
    m_stopped = true;
    if (m_server)
        m_server->close();
    for (QWebSocket* socket : std::as_const(m_connections)) {
        // Cuts the socket's signals to this object before closing it. Otherwise disconnected could
        // reach dropConnection() and remove entries from m_connections while this loop walks it.
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Server shutting down"));
        socket->deleteLater();
    }
    // The timers are children of the server, not of their sockets, and dropConnection() no longer
    // runs for these connections, so they are released here.
    for (QTimer* timer : std::as_const(m_idleTimers)) {
        timer->stop();
        timer->deleteLater();
    }
    // Emptying this set is what drops queued requests: their callbacks look the socket up here
    // before handling, and sendMessage() does so before replying.
    m_connections.clear();
    m_idleTimers.clear();
    m_trustedConnections.clear();
    if (m_server) {
        m_server->deleteLater();
        m_server = nullptr;
    }
}

// Admits or refuses every waiting connection. A refused socket never enters m_connections and
// never gets the message slot, so nothing it sends is handled and it takes up no place in the
// limit.
void QAutomationServer::onNewConnection()
{
    if (!m_server)
        return;
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        auto refuse = [socket](QWebSocketProtocol::CloseCode code, const QString& reason) {
            // The tool on the other end sees only a closed connection.
            qWarning().noquote() << "[automation] connection refused:" << reason << "peer port:" << socket->peerPort();
            // Deleted once the close frame is out (the peer answers it), at
            // the latest a few seconds on.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // The socket is the timer's context object, so the call is cancelled if the socket has
            // been deleted by then.
            QTimer::singleShot(5000, socket, &QObject::deleteLater);
            socket->close(code, reason);
        };
        const QHostAddress peer = socket->peerAddress();
        const bool loopback = peer.isLoopback() || peer.toString().contains(QLatin1String("127.0.0.1"));
        if (!loopback || m_stopped) {
            refuse(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Non-local connections rejected"));
            continue;
        }
        // Web pages reach loopback too and always send Origin; the endpoint's
        // own tools never do.
        if (!socket->origin().isEmpty()) {
            refuse(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Browser connections rejected"));
            continue;
        }
        // Every OS user reaches loopback; only this user's programs may drive it.
        if (localpeer::peerUid(socket->peerPort(), socket->localPort()) != std::optional<uint>(::geteuid())) {
            // Only a result equal to this process's effective uid passes; an empty optional
            // differs from it and is refused too.
            refuse(QWebSocketProtocol::CloseCodePolicyViolated,
                   QStringLiteral("Connections of other users rejected"));
            continue;
        }
        // Counts admitted connections only: with 16 open, the next one is turned away until one of
        // them drops.
        if (m_connections.size() >= kMaxConnections) {
            refuse(QWebSocketProtocol::CloseCode(1013), QStringLiteral("Too many connections"));
            continue;
        }
        // Set well above kMaxRequestBytes so that a moderately large request still arrives whole
        // and gets an error reply: 300000 bytes is answered with -32600, while more than 4194304
        // is stopped by the socket itself.
        socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
        m_connections.insert(socket);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(m_idleTimeoutMs);
        // The timer can outlive the socket, so it holds a guarded pointer that turns null on
        // deletion.
        QPointer<QWebSocket> weak(socket);
        connect(timer, &QTimer::timeout, this, [this, weak] {
            if (weak && m_connections.contains(weak.data()))
                weak->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Idle timeout"));
        });
        m_idleTimers.insert(socket, timer);
        timer->start();
        connect(socket, &QWebSocket::textMessageReceived, this, &QAutomationServer::onTextMessageReceived);
        connect(socket, &QWebSocket::disconnected, this, &QAutomationServer::onConnectionDisconnected);
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                &QAutomationServer::onConnectionError);
    }
}

// The one place where an admitted connection leaves all three containers; a new per-connection
// container needs its removal here and in stop(). Deletion is deferred because this runs inside a
// signal of the same socket.
void QAutomationServer::dropConnection(QWebSocket* socket)
{
    m_connections.remove(socket);
    m_trustedConnections.remove(socket);
    if (QTimer* timer = m_idleTimers.take(socket)) {
        timer->stop();
        timer->deleteLater();
    }
    socket->deleteLater();
}

void QAutomationServer::onConnectionDisconnected()
{
    if (auto* socket = qobject_cast<QWebSocket*>(sender()))
        dropConnection(socket);
}

void QAutomationServer::onConnectionError()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    qWarning() << "[automation] websocket error:" << socket->errorString();
    // Leaves the bookkeeping alone; removal belongs to onConnectionDisconnected().
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void QAutomationServer::onTextMessageReceived(const QString& message)
{
    // Guarded because the queued callback below runs after this slot has returned, when the socket
    // may be gone.
    QPointer<QWebSocket> socket(qobject_cast<QWebSocket*>(sender()));
    if (!socket || m_stopped)
        return;
    // Any text message counts as activity, even one refused below. Passing the interval again lets
    // a changed idle time take effect on open connections.
    if (QTimer* timer = m_idleTimers.value(socket.data()))
        timer->start(m_idleTimeoutMs);
    // The limit is on UTF-8 bytes, not characters: 262144 bytes pass, 262145 do not.
    QByteArray bytes = message.toUtf8();
    if (bytes.size() > kMaxRequestBytes) {
        qWarning().noquote() << "[automation] rejected oversized request:" << bytes.size() << "bytes exceeds limit"
                             << kMaxRequestBytes;
        // The text was not parsed, so the id is unknown and sent empty. This reply goes out at
        // once and can overtake replies to requests still queued.
        sendMessage(socket, makeErrorEnvelope(QString(), -32600,
                                              QStringLiteral("Request exceeds the %1 byte limit").arg(kMaxRequestBytes),
                                              400, {}));
        return;
    }
    // Handled on a later turn of the loop, one request at a time in arrival
    // order, and only while the connection is still admitted.
    QTimer::singleShot(0, this, [this, socket, bytes = std::move(bytes)] {
        if (socket && m_connections.contains(socket.data()))
            handleRequest(socket, bytes);
    });
}

// Each failed check sends one error and ends the request. The id is echoed only once it has been
// validated; earlier failures carry an empty one.
void QAutomationServer::handleRequest(QWebSocket* socket, const QByteArray& request)
{
    auto invalid = [this, socket](const QString& id) {
        sendMessage(socket, makeErrorEnvelope(id, -32600, QStringLiteral("Invalid request"), 400, {}));
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A lone scalar ("health", 7) is JSON too, which the parser refuses
        // at the top level: such a request is invalid rather than unreadable.
        QJsonParseError wrapped;
        // Wrapping tells the two cases apart: 7 becomes [7], which parses and gives -32600, while
        // an unclosed {"a" stays broken and gives -32700.
        QJsonDocument::fromJson("[" + request + "]", &wrapped);
        if (wrapped.error == QJsonParseError::NoError)
            return invalid(QString());
        sendMessage(socket, makeErrorEnvelope(QString(), -32700, QStringLiteral("Parse error"), 400, {}));
        return;
    }
    if (!document.isObject())
        return invalid(QString());
    const QJsonObject object = document.object();
    const QJsonValue method = object.value(QLatin1String("method"));
    const QJsonValue idValue = object.value(QLatin1String("id"));
    // An id is mandatory, so a JSON-RPC notification, which has none, is refused, as is a null id.
    if (object.value(QLatin1String("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || !method.isString() ||
        !(idValue.isString() || idValue.isDouble()))
        return invalid(QString());
    QString id;
    if (idValue.isString()) {
        id = idValue.toString();
    } else {
        // 7 and 7.0 both become "7", and 7.5 is refused. The upper bound is exclusive because 2^63
        // does not fit in qint64, whereas -2^63 does; the check has to precede the cast below.
        const double number = idValue.toDouble();
        // Whole numbers within the signed 64-bit range only.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return invalid(QString());
        id = QString::number(qint64(number));
    }
    // Missing and null params both reach the handler as an empty object. Positional params in an
    // array are refused, here with the caller's id.
    const QJsonValue params = object.value(QLatin1String("params"));
    if (!params.isUndefined() && !params.isNull() && !params.isObject())
        return invalid(id);
    dispatch(socket, method.toString(), id, params.toObject());
}

QJsonObject QAutomationServer::makeResultEnvelope(const QString& id, const QJsonObject& result)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id},
            {QStringLiteral("result"), result}};
}

QJsonObject QAutomationServer::makeErrorEnvelope(const QString& id, int code, const QString& message,
                                                 int httpStatus, const QJsonObject& details)
{
    // With no details the member is left out altogether, so an invalid request carries just
    // {"statusHint":400} as data.
    QJsonObject data{{QStringLiteral("statusHint"), httpStatus}};
    if (!details.isEmpty())
        data.insert(QStringLiteral("details"), details);
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), id},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
                         {QStringLiteral("data"), data}}}};
}

void QAutomationServer::sendMessage(QWebSocket* socket, const QJsonObject& envelope)
{
    // The lookup compares the pointer without following it, so a late reply to a connection
    // already dropped is discarded silently.
    if (!socket || !m_connections.contains(socket))
        return;
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
}
