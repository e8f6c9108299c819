#include "agentlistener.h"

#include <net/localpeer.h>
#include <service/qtservice.h>

#include <QDebug>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <unistd.h>

class AgentListener::Gate : public QTcpServer {
public:
    explicit Gate(AgentListener* owner) : QTcpServer(owner), m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->onIncoming(descriptor); }

private:
    AgentListener* m_owner;
};

AgentListener::AgentListener(const QString& name, const QSslConfiguration* tls, QObject* parent)
    : QObject(parent), m_name(name), m_secure(tls != nullptr)
{
    if (tls)
        m_tls = *tls;
    m_gate = new Gate(this);
    // The upgrader never listens: it only runs the WebSocket handshake of the
    // sockets the gate admitted.
    m_upgrader = new QWebSocketServer(name, QWebSocketServer::NonSecureMode, this);
    m_upgrader->setHandshakeTimeout(m_handshakeTimeoutMs);
    connect(m_upgrader, &QWebSocketServer::newConnection, this, &AgentListener::newConnection);
}

AgentListener::~AgentListener()
{
    close();
}

bool AgentListener::listen(const QHostAddress& address, quint16 port)
{
    return m_gate->listen(address, port);
}

bool AgentListener::isListening() const
{
    return m_gate->isListening();
}

quint16 AgentListener::serverPort() const
{
    return m_gate->serverPort();
}

QString AgentListener::errorString() const
{
    return m_gate->errorString();
}

void AgentListener::close()
{
    if (!m_gate->isListening())
        return;
    m_gate->close();
    const QSet<QTcpSocket*> pending = m_handshaking;
    m_handshaking.clear();
    for (QTcpSocket* s : pending) {
        s->abort();
        s->deleteLater();
    }
    emit closed();
}

void AgentListener::setHandshakeTimeoutMs(int ms)
{
    m_handshakeTimeoutMs = ms;
    m_upgrader->setHandshakeTimeout(ms);
}

QWebSocket* AgentListener::nextPendingConnection()
{
    QWebSocket* socket = m_upgrader->nextPendingConnection();
    if (socket) {
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    }
    return socket;
}

void AgentListener::onIncoming(qintptr descriptor)
{
    const std::optional<localpeer::SocketOwner> owner = localpeer::peerOfDescriptor(descriptor);
    if (!owner || owner->uid != ::geteuid()) {
        // Closed unread: another user learns nothing and holds nothing here.
        ::close(int(descriptor));
        qDebug().noquote() << m_name << "refused a connection of another user"
                           << (owner ? QString::number(owner->uid) : QStringLiteral("(unknown)"));
        QtServiceBase::logMessage(
            QStringLiteral("%1 refused a connection of another user (uid %2)")
                .arg(m_name, owner ? QString::number(owner->uid) : QStringLiteral("unknown")),
            QtServiceBase::Warning);
        return;
    }
    if (m_handshaking.size() >= kMaxHandshaking) {
        ::close(int(descriptor));
        qDebug().noquote() << m_name << "refused a connection: too many handshakes in progress";
        return;
    }
    QTcpSocket* socket = m_secure ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    m_handshaking.insert(socket);
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(m_handshakeTimeoutMs, this, [this, guard] {
        if (guard && m_handshaking.remove(guard.data())) {
            qDebug().noquote() << m_name << "handshake timed out";
            guard->abort();
            guard->deleteLater();
        }
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { m_handshaking.remove(socket); });
    if (!m_secure) {
        handOver(socket);
        return;
    }
    auto* ssl = static_cast<QSslSocket*>(socket);
    ssl->setSslConfiguration(m_tls);
    connect(ssl, &QSslSocket::encrypted, this, [this, ssl] { handOver(ssl); });
    connect(ssl, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this, &AgentListener::sslErrors);
    connect(ssl, &QAbstractSocket::errorOccurred, this, [this, ssl](QAbstractSocket::SocketError) {
        if (m_handshaking.remove(ssl)) {
            ssl->abort();
            ssl->deleteLater();
        }
    });
    ssl->startServerEncryption();
}

void AgentListener::handOver(QTcpSocket* socket)
{
    if (!m_handshaking.remove(socket))
        return;
    disconnect(socket, nullptr, this, nullptr);
    // The upgrader owns the socket from here and bounds its handshake.
    m_upgrader->handleConnection(socket);
}

AgentPorts AgentPorts::fromEnvironment()
{
    AgentPorts p;
    const QStringList parts = qEnvironmentVariable("ORV_AGENT_PORTS").split(QLatin1Char(','));
    if (parts.size() != 3)
        return p;
    quint16 values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint v = parts.at(i).trimmed().toUInt(&ok);
        if (!ok || v == 0 || v > 65535)
            return p;
        values[i] = quint16(v);
    }
    p.web = values[0];
    p.registry = values[1];
    p.link = values[2];
    return p;
}
