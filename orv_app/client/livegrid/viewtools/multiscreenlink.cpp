#include "livegrid/viewtools/multiscreenlink.h"

#include <QDebug>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Compares without stopping at the first difference, so the time taken does
// not tell a peer how much of its guess was right.
bool sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

} // namespace

MultiScreenLink::MultiScreenLink(QObject* parent) : QObject(parent) {}

MultiScreenLink::~MultiScreenLink()
{
    stop();
}

void MultiScreenLink::setServerMode(bool on)
{
    if (m_serverMode == on)
        return;
    m_serverMode = on;
    emit serverModeChanged();
}

void MultiScreenLink::setPort(int port)
{
    if (m_port == port)
        return;
    m_port = port;
    emit portChanged();
}

void MultiScreenLink::setSecret(const QString& secret)
{
    if (m_secret == secret)
        return;
    m_secret = secret;
    emit secretChanged();
}

void MultiScreenLink::setPendingMessage(const QString& text)
{
    if (m_pending == text)
        return;
    m_pending = text;
    emit pendingMessageChanged();
}

bool MultiScreenLink::connected() const
{
    return m_socket && m_open;
}

bool MultiScreenLink::listening() const
{
    return m_server && m_server->isListening();
}

int MultiScreenLink::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

bool MultiScreenLink::start()
{
    if (m_serverMode) {
        if (listening())
            return true;
        if (!m_server) {
            m_server = new QWebSocketServer(QStringLiteral("orv-screen-link"), QWebSocketServer::NonSecureMode, this);
            connect(m_server, &QWebSocketServer::newConnection, this, &MultiScreenLink::acceptPending);
            connect(m_server, &QWebSocketServer::serverError, this, [this](QWebSocketProtocol::CloseCode) {
                qWarning().noquote() << QStringLiteral("Server error: %1").arg(m_server->errorString());
            });
        }
        if (!m_server->listen(QHostAddress::LocalHost, quint16(m_port))) {
            qWarning().noquote() << QStringLiteral("Server error: %1").arg(m_server->errorString());
            return false;
        }
        emit listeningChanged();
        return true;
    }
    if (m_socket)
        return true;
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        qDebug() << "wsc socket open.";
        if (socket != m_socket)
            return;
        m_open = true;
        emit connectedChanged();
        flushPending();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        qDebug() << "wsc socket closed.";
        if (socket != m_socket)
            return;
        const bool was = m_open;
        m_open = false;
        m_socket = nullptr;
        socket->deleteLater();
        if (was)
            emit connectedChanged();
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [socket](QAbstractSocket::SocketError) {
        qWarning().noquote() << QStringLiteral("wsc error: %1").arg(socket->errorString());
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &MultiScreenLink::onText);
    m_socket = socket;
    QUrl url(QStringLiteral("ws://127.0.0.1:%1/").arg(m_port));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), m_secret);
    url.setQuery(query);
    socket->open(url);
    return true;
}

void MultiScreenLink::stop()
{
    const bool was = connected();
    if (m_socket) {
        QWebSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    m_open = false;
    if (m_server) {
        const bool listened = m_server->isListening();
        m_server->close();
        if (listened)
            emit listeningChanged();
    }
    if (was)
        emit connectedChanged();
}

bool MultiScreenLink::presentsSecret(const QWebSocket* socket) const
{
    if (m_secret.isEmpty())
        return false;
    const QUrlQuery query(socket->requestUrl());
    return sameSecret(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), m_secret);
}

void MultiScreenLink::acceptPending()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        if (!presentsSecret(socket)) {
            // Any local program can reach the port; only our secondary
            // knows the secret.
            qWarning() << "ws refused: a peer without the link's secret";
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        adopt(socket);
    }
}

void MultiScreenLink::adopt(QWebSocket* socket)
{
    qDebug() << "ws open.";
    socket->setParent(this);
    // The last socket that presented the secret is the secondary process
    // (a restarted one replaces the old).
    if (m_socket) {
        QWebSocket* old = m_socket;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    m_socket = socket;
    const bool was = m_open;
    m_open = true;
    connect(socket, &QWebSocket::textMessageReceived, this, &MultiScreenLink::onText);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        qDebug() << "ws closed.";
        socket->deleteLater();
        if (socket != m_socket)
            return;
        m_socket = nullptr;
        m_open = false;
        emit connectedChanged();
    });
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [socket](QAbstractSocket::SocketError) {
        qWarning().noquote() << QStringLiteral("ws error: %1").arg(socket->errorString());
    });
    if (!was)
        emit connectedChanged();
    flushPending();
}

void MultiScreenLink::flushPending()
{
    if (m_pending.isEmpty() || !connected())
        return;
    const QString text = m_pending;
    setPendingMessage(QString());
    m_socket->sendTextMessage(text);
}

void MultiScreenLink::sendOrHold(const QString& text)
{
    if (connected())
        m_socket->sendTextMessage(text);
    else
        setPendingMessage(text);
}

bool MultiScreenLink::sendIfConnected(const QString& text)
{
    if (!connected())
        return false;
    m_socket->sendTextMessage(text);
    return true;
}

void MultiScreenLink::onText(const QString& text)
{
    if (m_debug)
        qDebug().noquote() << QString::fromLatin1(m_serverMode ? "wsSrvRecv: %1" : "wsReceMsg: %1").arg(text);
    emit messageReceived(text);
    for (const QVariant& v : parseRecords(text)) {
        const QVariantMap r = v.toMap();
        emit recordReceived(r.value(QStringLiteral("index")).toInt(), r.value(QStringLiteral("type")).toString(),
                            r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("fullScreen")).toBool());
    }
}

QString MultiScreenLink::assignmentRecord(int index, const QString& type, const QString& id, bool fullScreen)
{
    return QStringLiteral("%1,%2,%3,%4;")
        .arg(QString::number(index), type, id, fullScreen ? QStringLiteral("true") : QStringLiteral("false"));
}

QString MultiScreenLink::fullScreenRecord(int index)
{
    return QStringLiteral("%1,fullscreen,,;").arg(index);
}

QString MultiScreenLink::closeRecord(int index)
{
    return QStringLiteral("%1,,,0;").arg(index);
}

QVariantList MultiScreenLink::parseRecords(const QString& text)
{
    QVariantList out;
    for (const QString& record : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = record.split(QLatin1Char(','));
        if (f.size() != 4)
            continue;
        bool ok = false;
        const int index = f.at(0).trimmed().toInt(&ok);
        if (!ok)
            continue;
        const QString flag = f.at(3).trimmed();
        out.append(QVariantMap{{QStringLiteral("index"), index},
                               {QStringLiteral("type"), f.at(1)},
                               {QStringLiteral("id"), f.at(2)},
                               {QStringLiteral("fullScreen"),
                                flag != QLatin1String("0") && flag != QLatin1String("false")}});
    }
    return out;
}

QString MultiScreenLink::savedAssignments(const QVariantList& targets, int primaryIndex, int subwinIndex,
                                          bool closeProcess)
{
    QString out;
    for (int i = 0; i < targets.size(); ++i) {
        const QVariantMap t = targets.at(i).toMap();
        const QString type = t.value(QStringLiteral("targetType")).toString();
        if (i == primaryIndex || type.isEmpty())
            continue;
        QString id = t.value(QStringLiteral("targetID")).toString();
        // A tab's content cannot be reopened by id after the process ends.
        if (closeProcess && (type == QLatin1String("eventTab") || type == QLatin1String("faceTab")))
            id = QStringLiteral("0");
        out += QStringLiteral("%1,%2,%3;").arg(QString::number(i), i == subwinIndex ? QStringLiteral("subwin_") + type : type,
                                              id);
    }
    return out;
}

QVariantList MultiScreenLink::parseSavedAssignments(const QStringList& records)
{
    QVariantList out;
    for (const QString& record : records) {
        const QStringList f = record.split(QLatin1Char(','));
        bool ok = false;
        const int index = f.value(0).toInt(&ok);
        if (f.size() < 3 || !ok)
            continue;
        QString type = f.at(1);
        const bool subwin = type.startsWith(QLatin1String("subwin"));
        if (subwin)
            type = type.section(QLatin1Char('_'), 1);
        out.append(QVariantMap{{QStringLiteral("index"), index},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("id"), f.at(2)},
                               {QStringLiteral("subwin"), subwin}});
    }
    return out;
}
