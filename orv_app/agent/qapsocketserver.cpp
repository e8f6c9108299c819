/*
 * Keeps a TLS WebSocket link on the loopback address to each running client and decides, when a
 * link drops, whether to start the client again. A link that passes the checks in admit() gets a
 * record in m_sessions; text frames fill that record, and socketDisconnected() reads it to make
 * the decision. Commands passed to sendClientCommand() wait in m_commandQueue, which a timer
 * empties one at a time, while answers to a frame go out directly. Logout notices take a separate
 * path, as HTTP requests that can outlast the client that asked for them.
 */
#include "qapsocketserver.h"

#include "agentlistener.h"
#include "agentsupport.h"

#include <service/qtservice.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <cstdio>

namespace {

// Words as they travel in "Method", matched exactly and with case, so their spelling is part of
// the protocol. A word not listed here stays APP_OTHER and is ignored.
const struct {
    const char* word;
    QApSocketServer::APP_COMMAND command;
} kAppWords[] = {
    {"boot_finished", QApSocketServer::APP_BOOT_FINISHED},
    {"ap_shotdown", QApSocketServer::APP_SHOTDOWN},
    {"ap_freeze_relaunch", QApSocketServer::APP_FREEZE_RELAUNCH},
    {"refreshRestoreParam", QApSocketServer::APP_REFRESH_RESTORE_PARAM},
    {"relaunch_now", QApSocketServer::APP_RELAUNCH_NOW},
    {"logoutNotice", QApSocketServer::APP_LOGOUT_NOTICE},
    {"open_cancelled", QApSocketServer::APP_OPEN_CANCELLED},
};

// Gives nullptr for a value outside the enumeration; sendCommandToAp() then sends nothing.
const char* webWord(QApSocketServer::WEB_COMMAND c)
{
    switch (c) {
    case QApSocketServer::WEB_MOVE_TO_TOP: return "MoveToTop";
    case QApSocketServer::WEB_LOGOUT: return "WebLogout";
    case QApSocketServer::WEB_GET_AP_SHOTDOWN: return "GetApShotDown";
    case QApSocketServer::WEB_GET_AP_FREEZE_RELAUNCH: return "GetApFreezeRelaunch";
    }
    return nullptr;
}

// Accepts only a JSON string: "4242" gives 4242, while the number 4242, "0", "-5" and "12x" are
// refused and leave *out untouched.
bool positiveDecimal(const QJsonValue& v, qint64* out)
{
    if (!v.isString())
        return false;
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    if (!ok || n <= 0)
        return false;
    *out = n;
    return true;
}

} // namespace

QApSocketServer::QApSocketServer(quint16 port, QObject* parent, const QSslConfiguration& tls, int minUptimeSeconds,
                                 const QString& clientDataPath)
    : QObject(parent), m_port(port), m_minUptime(minUptimeSeconds), m_clientDataPath(clientDataPath)
{
    // Session ages are measured against this clock, so it has to run before the first link is
    // admitted.
    m_clock.start();
    m_server = new AgentListener(QStringLiteral("AP Server"), &tls, this);
    connect(&m_apTimer, &QTimer::timeout, this, &QApSocketServer::onApTimer);
    m_apTimer.setInterval(100);
    m_apTimer.start();
    bool listening = false;
    QString error;
    // Without a certificate the port is not opened at all. The object still exists after a
    // failure, and isListening() tells the caller.
    if (tls.localCertificate().isNull())
        error = QStringLiteral("no TLS certificate");
    else if (m_server->listen(QHostAddress(QHostAddress::LocalHost), port))
        listening = true;
    else
        error = m_server->errorString();
    if (listening) {
        connect(m_server, &AgentListener::newConnection, this, &QApSocketServer::onNewConnection);
        connect(m_server, &AgentListener::closed, this, &QApSocketServer::closed);
        qInfo().noquote() << "QApSocketServer listening on port" << port;
        QtServiceBase::logMessage(QStringLiteral("QApSocketServer listening on port:%1").arg(port));
    } else {
        qWarning().noquote() << "QApSocketServer listen failed on port" << port << "error:" << error;
        QtServiceBase::logMessage(
            QStringLiteral("QApSocketServer listen failed on port:%1 error:%2").arg(port).arg(error),
            QtServiceBase::Error);
    }
    std::printf("OrvProAgent start service at port %d. (%d)\n", int(port), listening ? 1 : 0);
    // Output to a pipe or file is buffered, so the flush makes the start line visible at once.
    std::fflush(stdout);
}

QApSocketServer::~QApSocketServer()
{
    closeAllSessions();
}

bool QApSocketServer::isListening() const
{
    return m_server && m_server->isListening();
}

void QApSocketServer::onNewConnection()
{
    // One signal may stand for several waiting links, so the queue is drained until it returns
    // null.
    while (QWebSocket* socket = m_server->nextPendingConnection())
        admit(socket);
}

void QApSocketServer::admit(QWebSocket* socket)
{
    if (!isLocalPeer(socket->peerAddress())) {
        qDebug().noquote() << "QApSocketServer onNewConnection not from local" << socket->peerAddress().toString();
        socket->close(QWebSocketProtocol::CloseCodeBadOperation, QString());
        socket->deleteLater();
        return;
    }
    // The listener refuses other users at accept; this stays as a second
    // line: another user's process could otherwise choose the URLs the agent
    // calls (logout notice) and the argument of a relaunch.
    if (!peerIsSameUser(socket->peerPort(), socket->localPort())) {
        qDebug().noquote() << "QApSocketServer onNewConnection not from the agent's user" << socket->peerPort();
        QtServiceBase::logMessage(QStringLiteral("QApSocketServer refused a link of another user"),
                                  QtServiceBase::Warning);
        socket->close(QWebSocketProtocol::CloseCodeBadOperation, QString());
        socket->deleteLater();
        return;
    }
    // Only admitted links count, since refused ones never enter m_sessions.
    if (m_sessions.size() >= kMaxLinks) {
        QtServiceBase::logMessage(QStringLiteral("QApSocketServer refused a link: too many links (%1)").arg(kMaxLinks),
                                  QtServiceBase::Warning);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // Deletes the socket even if the peer never completes the close. The socket is the timer's
        // context, so nothing fires if it has already gone.
        QTimer::singleShot(5000, socket, &QObject::deleteLater);
        // 1013 is the registered "try again later" code, which the Qt enumeration does not name;
        // hence the cast.
        socket->close(QWebSocketProtocol::CloseCode(1013), QStringLiteral("Too many connections"));
        return;
    }
    qDebug().noquote() << "QApSocketServer onNewConnection" << socket->peerAddress().toString();
    socket->setParent(this);
    sessionData s;
    s.connectedAt = m_clock.nsecsElapsed();
    s.number = m_nextNumber++;
    m_sessions.insert(socket, s);
    QtServiceBase::logMessage(QStringLiteral("new session connected: %1").arg(s.number));
    connect(socket, &QWebSocket::textMessageReceived, this, &QApSocketServer::processTextMessage);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &QApSocketServer::processBinaryMessage);
    // Queued, so that a link failing during a send cannot erase its session while
    // processTextMessage() still holds a reference to it.
    connect(socket, &QWebSocket::disconnected, this, &QApSocketServer::socketDisconnected, Qt::QueuedConnection);
}

void QApSocketServer::processTextMessage(const QString& message)
{
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    const QJsonObject o = doc.isObject() ? doc.object() : QJsonObject();
    // The log gets this summary instead of the raw frame, which can carry a sid and a refresh
    // token.
    const QString shown = frameSummary(message, o);
    qDebug().noquote() << "QApSocketServer Message received:" << shown;
    QtServiceBase::logMessage(QStringLiteral("message recevied: %1").arg(shown));
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket || !o.contains(QLatin1String("Method")) || !o.contains(QLatin1String("sid")))
        return;
    QString sid = o.value(QLatin1String("sid")).toString();
    // "ZOLT_JWS abc" becomes "abc". Sessions store this bare form, so callers of isClientAlive()
    // and sendClientCommand() must pass it too.
    sid.remove(QStringLiteral("ZOLT_JWS "));
    const QString word = o.value(QLatin1String("Method")).toString();
    APP_COMMAND command = APP_OTHER;
    for (const auto& w : kAppWords)
        if (word == QLatin1String(w.word))
            command = w.command;
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    sessionData& s = it.value();
    qint64 pid = 0;
    // Runs before the switch, so even a frame with an unknown word can update the pid. A missing
    // or invalid one keeps the old value.
    if (positiveDecimal(o.value(QLatin1String("pid")), &pid))
        s.pid = pid;

    switch (command) {
    // This is where a session gets its sid; before it, isClientAlive() and sendClientCommand()
    // cannot find the client.
    case APP_BOOT_FINISHED: {
        const QString restore = o.value(QLatin1String("restoreParam")).toString();
        const QJsonValue skip = o.value(QLatin1String("skipRelaunch"));
        // Both 1 and "1" count as set; any other JSON type counts as 0.
        const qint64 skipValue = skip.isDouble()   ? qint64(skip.toDouble())
                                 : skip.isString() ? skip.toString().toLongLong()
                                                   : 0;
        bool byRelaunch = false;
        const QUrl restoreUrl(restore);
        if (restoreUrl.hasQuery()) {
            // The query stays encoded while it is split, so an encoded "&" inside a value does not
            // cut it in two. For "...?a=b&startByRelaunch=1" the second part is reduced to "1" and
            // byRelaunch becomes true; if the key is repeated, the last one counts.
            const QStringList parts = restoreUrl.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
            for (QString part : parts) {
                if (!part.contains(QLatin1String("startByRelaunch=")))
                    continue;
                part.remove(QStringLiteral("startByRelaunch="));
                byRelaunch = part.toLongLong() != 0;
            }
        }
        s.assistPanelUrl = o.value(QLatin1String("assistPanelParam")).toString() + QStringLiteral("&startUpByAgent=1");
        s.restoreUrl = restore + QStringLiteral("&relaunch=1");
        s.sid = sid;
        s.startedByRelaunch = byRelaunch;
        // The flag is only ever raised here: a later boot_finished with 0 does not clear it.
        if (skipValue != 0)
            s.isSkipRelaunch = true;
        break;
    }
    case APP_SHOTDOWN:
        // Marks the coming disconnect as intended, so that socketDisconnected() does not relaunch.
        // It is set before the answer because the client may leave as soon as it gets it.
        s.isRecvShotDownCmd = true;
        sendCommandToAp(socket, WEB_GET_AP_SHOTDOWN);
        break;
    case APP_FREEZE_RELAUNCH:
        // Unlike a shutdown this leaves isRecvShotDownCmd alone, so the disconnect that follows
        // may still relaunch under the uptime rule.
        s.isFreezeRelaunch = true;
        sendCommandToAp(socket, WEB_GET_AP_FREEZE_RELAUNCH);
        break;
    case APP_REFRESH_RESTORE_PARAM: {
        const QString restore = o.value(QLatin1String("restoreParam")).toString();
        s.restoreUrl = restore + QStringLiteral("&relaunch=1");
        // A restore text without a logout shows the client is past the failing start, so the count
        // of relaunches in a row begins again. The count is shared by all sessions.
        if (!restore.contains(QLatin1String("logout=1")))
            m_relaunchCount = 0;
        break;
    }
    case APP_RELAUNCH_NOW:
        // Lifts the uptime limit and the relaunch count at disconnect, but does not override an
        // earlier shutdown or skipRelaunch. The client gets the same answer as for a shutdown.
        s.isRelaunchNow = true;
        sendCommandToAp(socket, WEB_GET_AP_SHOTDOWN);
        break;
    case APP_LOGOUT_NOTICE: {
        const QJsonValue n = o.value(QLatin1String("notice"));
        // A notice that is not an object becomes an empty one, which sendLogoutNotice() drops for
        // lack of a baseUrl.
        sendLogoutNotice(n.isObject() ? n.toObject() : QJsonObject());
        break;
    }
    case APP_OPEN_CANCELLED:
        // The operator declined the page's request: the client ends without
        // a relaunch, and the page hears "success": false.
        s.isRecvShotDownCmd = true;
        break;
    case APP_OTHER: return;
    }
    QtServiceBase::logMessage(QStringLiteral("resolve command: %1").arg(int(command)));
    // Emitted after the session is updated, so directly connected slots see the new state. The sid
    // is the one in this frame, which need not equal the stored one.
    emit apCommand(sid, command);
}

void QApSocketServer::processBinaryMessage(const QByteArray& message)
{
    qDebug() << "Binary Message received. size:" << message.size();
    // Binary frames are echoed unchanged and touch no session.
    if (auto* socket = qobject_cast<QWebSocket*>(sender()))
        socket->sendBinaryMessage(message);
}

void QApSocketServer::sendCommandToAp(QWebSocket* socket, WEB_COMMAND command)
{
    qDebug() << "sendCommandToAp eCommand:" << int(command);
    const char* word = webWord(command);
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || !word)
        return;
    socket->sendTextMessage(QString::fromLatin1(word));
    QtServiceBase::logMessage(QStringLiteral("QApSocketServer sendCommandToAp eCommand:%1").arg(QLatin1String(word)));
}

bool QApSocketServer::isClientAlive(const QString& sid) const
{
    for (const sessionData& s : m_sessions)
        if (!s.sid.isEmpty() && s.sid == sid)
            return true;
    return false;
}

void QApSocketServer::sendClientCommand(const QString& sid, WEB_COMMAND command)
{
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        if (!it->sid.isEmpty() && it->sid == sid) {
            // Only queued here; onApTimer() sends it. With two sessions of one sid the first found
            // gets it, and an unknown sid is dropped without notice.
            m_commandQueue.append(std::make_shared<apData>(apData{it.key(), command}));
            return;
        }
    }
}

void QApSocketServer::onApTimer()
{
    if (!m_commandQueue.isEmpty()) {
        const std::shared_ptr<apData> d = m_commandQueue.takeFirst();
        // The link may have ended while the command waited, so both the socket and its session are
        // checked before sending.
        if (d->socket && m_sessions.contains(d->socket.data()))
            sendCommandToAp(d->socket.data(), d->command);
    }
    // Restarting gives a full interval after the work above. With 100 ms per command, the third in
    // a queue leaves after about 300 ms.
    m_apTimer.start();
}

void QApSocketServer::socketDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    qDebug() << "socketDisconnected:" << socket;
    const auto it = socket ? m_sessions.find(socket) : m_sessions.end();
    QtServiceBase::logMessage(QStringLiteral("session disconnected: %1").arg(it != m_sessions.end() ? it->number : 0));
    if (it != m_sessions.end()) {
        const sessionData s = it.value();
        // Whole seconds, rounded down: 59.9 s counts as 59 and misses a minimum of 60.
        const qint64 elapsed = (m_clock.nsecsElapsed() - s.connectedAt) / 1000000000LL;
        QtServiceBase::logMessage(QStringLiteral("app elapsedTime:%1 daros:%2").arg(elapsed).arg(0));
        qDebug().noquote() << QString::asprintf("sid:%s, isRecvShotDownCmd %d, isFreezeRelaunch %d, isSkipRelaunch %d",
                                                qPrintable(maskSid(s.sid)), int(s.isRecvShotDownCmd),
                                                int(s.isFreezeRelaunch), int(s.isSkipRelaunch));
        // An unexpected end relaunches the client only after the minimum uptime, so one that dies
        // during its start is not restarted in a loop. isRelaunchNow lifts that limit; a shutdown
        // or skipRelaunch forbids the start in either case.
        if (launchClient && !s.isRecvShotDownCmd && !s.isSkipRelaunch && (s.isRelaunchNow || elapsed >= m_minUptime)) {
            QString argument = s.restoreUrl;
            // Counts only clients that were themselves relaunched and would restore a login. Two
            // such ends relaunch normally with counts 1 and 2; the third replaces the restore text
            // with a logout start and sets the count back to 0, which breaks a cycle caused by the
            // restored state.
            const bool counted = s.startedByRelaunch && !argument.contains(QLatin1String("logout=1"));
            if (!s.isRelaunchNow && counted) {
                ++m_relaunchCount;
                if (m_relaunchCount >= 3) {
                    argument = QStringLiteral("logout=1&relaunch=1");
                    m_relaunchCount = 0;
                }
            }
            launchClient(argument.toUtf8());
        }
        // The session is still in m_sessions at this point, so a directly connected slot that asks
        // isClientAlive() for this sid gets true. The sid is empty if the client never reported
        // boot_finished.
        emit apDisconnected(s.sid);
        m_sessions.erase(it);
    }
    if (socket) {
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        socket->deleteLater();
    }
}

void QApSocketServer::closeAllSessions()
{
    // Listening stops first so that no link joins while the sessions are being closed.
    if (m_server)
        m_server->close();
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
        it->isRecvShotDownCmd = true;
        QWebSocket* s = it.key();
        // Cutting the signals before close() keeps socketDisconnected() from running, so no client
        // is relaunched and no apDisconnected is emitted. A call already queued finds the map
        // empty and launches nothing.
        disconnect(s, nullptr, this, nullptr);
        s->close(QWebSocketProtocol::CloseCodeNormal, QString());
        s->deleteLater();
    }
    m_sessions.clear();
    m_commandQueue.clear();
}

// ---- sign-out requests of a logout notice ----

void QApSocketServer::sendLogoutNotice(const QJsonObject& notice)
{
    logoutNoticeData d;
    d.baseUrl = notice.value(QLatin1String("baseUrl")).toString();
    d.sid = notice.value(QLatin1String("sid")).toString();
    if (d.baseUrl.isEmpty() || d.sid.isEmpty())
        return;
    d.apiPrefix = notice.value(QLatin1String("apiPrefix")).toString();
    // "api" becomes "/api", because the paths are joined by plain concatenation; an empty prefix
    // stays empty.
    if (!d.apiPrefix.isEmpty() && !d.apiPrefix.startsWith(QLatin1Char('/')))
        d.apiPrefix.prepend(QLatin1Char('/'));
    d.daros = notice.value(QLatin1String("osType")).toString() == QLatin1String("daros");
    d.computerName = notice.value(QLatin1String("computerName")).toString();
    d.refreshToken = notice.value(QLatin1String("refreshToken")).toString();
    const bool loginNotice = notice.value(QLatin1String("sendLoginNotice")).toBool();
    const bool eliminate = notice.value(QLatin1String("sendEliminateToken")).toBool();
    if (loginNotice) {
        QUrl url(d.baseUrl + d.apiPrefix + QStringLiteral("/apis/orvuser.cgi"));
        QUrlQuery q;
        // Values are encoded beforehand because QUrlQuery leaves "+" as it is, which servers often
        // read as a space; encoded, it arrives as %2B.
        q.addQueryItem(QStringLiteral("sid"), QString::fromLatin1(QUrl::toPercentEncoding(d.sid)));
        q.addQueryItem(QStringLiteral("act"), QStringLiteral("logout"));
        q.addQueryItem(QStringLiteral("ip"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                 notice.value(QLatin1String("computerIp")).toString())));
        q.addQueryItem(QStringLiteral("comp_name"), QString::fromLatin1(QUrl::toPercentEncoding(d.computerName)));
        url.setQuery(q);
        QNetworkReply* reply = sendNoticeRequest(url, QString(), false);
        // The token is invalidated only after the logout request has finished, so it is not
        // withdrawn while that request still depends on it. finished also comes after an error or
        // abort, so a failed logout does not prevent the invalidation.
        if (eliminate) {
            if (reply)
                connect(reply, &QNetworkReply::finished, this, [this, d] { invalidateToken(d); });
            else
                invalidateToken(d);
        }
    } else if (eliminate) {
        invalidateToken(d);
    }
}

void QApSocketServer::invalidateToken(const logoutNoticeData& d)
{
    QUrlQuery q;
    // The two server kinds differ in form: daros takes a GET with both tokens in the query and
    // ignores apiPrefix, the other a POST with an empty body under the prefix. Both also get the
    // sid as the Authorization header.
    if (d.daros) {
        QUrl url(d.baseUrl + QStringLiteral("/daros/oauth/logout"));
        q.addQueryItem(QStringLiteral("zsauth_type"), QStringLiteral("3"));
        q.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(d.sid)));
        q.addQueryItem(QStringLiteral("refresh_token"), QString::fromLatin1(QUrl::toPercentEncoding(d.refreshToken)));
        url.setQuery(q);
        sendNoticeRequest(url, d.sid, false);
    } else {
        QUrl url(d.baseUrl + d.apiPrefix + QStringLiteral("/auth/v1/invalidate_token"));
        q.addQueryItem(QStringLiteral("computer_name"), QString::fromLatin1(QUrl::toPercentEncoding(d.computerName)));
        url.setQuery(q);
        sendNoticeRequest(url, d.sid, true);
    }
}

// Looks the certificate up in the client's own database. A missing folder, a missing file or a
// failed query all give false, so the certificate then counts as not pinned.
bool QApSocketServer::isPinned(const QString& host, int port, const QByteArray& sha256Hex) const
{
    const QString path = m_clientDataPath + QStringLiteral("/appData.db");
    if (m_clientDataPath.isEmpty() || !QFileInfo::exists(path))
        return false;
    // Qt keeps connections in a global table by name, so a fresh name avoids replacing one that is
    // in use.
    const QString name = QStringLiteral("agentPins_") + QUuid::createUuid().toString(QUuid::Id128);
    bool pinned = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so the agent can neither create nor change the client's file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT 1 FROM certificatePin WHERE host = ? AND port = ? AND sha256 = ?"));
            q.addBindValue(host);
            q.addBindValue(port);
            q.addBindValue(QString::fromLatin1(sha256Hex));
            pinned = q.exec() && q.next();
            db.close();
        }
    }
    // The connection may be removed only when no QSqlDatabase or QSqlQuery uses it any more; the
    // inner block above ends both.
    QSqlDatabase::removeDatabase(name);
    return pinned;
}

QNetworkReply* QApSocketServer::sendNoticeRequest(const QUrl& url, const QString& token, bool post)
{
    if (!m_nam)
        m_nam = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", token.toUtf8());
    QNetworkReply* reply = post ? m_nam->post(request, QByteArray()) : m_nam->get(request);
    if (!reply)
        return nullptr;
    // The query can hold the sid and the refresh token, so only the masked text is logged and
    // passed on to onNoticeFinished().
    const QString shown = maskedForLog(url.toString());
    qInfo().noquote() << "logout notice request" << (post ? "POST" : "GET") << shown;
    QtServiceBase::logMessage(QStringLiteral("logout notice request: %1").arg(shown));
    // A self-signed recording server passes only when the client pinned its
    // certificate for this host and port.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply, url](const QList<QSslError>& errors) {
        if (errors.isEmpty())
            return;
        const QSslCertificate cert = errors.first().certificate().isNull() ? reply->sslConfiguration().peerCertificate()
                                                                           : errors.first().certificate();
        const QByteArray fp = cert.digest(QCryptographicHash::Sha256).toHex();
        // A URL without a port is looked up as 443. A match accepts all the reported errors, for
        // example a wrong host name as well as self-signing; without one the request fails.
        if (!cert.isNull() && isPinned(url.host(), url.port(443), fp))
            reply->ignoreSslErrors(errors);
    });
    // The reply is normally deleted long before the two minutes are over, and the guard then turns
    // null. An abort still emits finished, so cleanup and a waiting invalidation run as usual.
    QPointer<QNetworkReply> guard(reply);
    QTimer::singleShot(120000, this, [guard] {
        if (guard)
            guard->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, shown] { onNoticeFinished(reply, shown); });
    return reply;
}

void QApSocketServer::onNoticeFinished(QNetworkReply* reply, const QString& shown)
{
    // Gives 0 when no HTTP answer arrived, for example after a refused certificate; the error code
    // then tells why. The result is only logged, with no retry.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qInfo().noquote() << "logout notice done" << shown << "http" << status << "error" << reply->error();
    QtServiceBase::logMessage(
        QStringLiteral("logout notice done: %1 http:%2 error:%3").arg(shown).arg(status).arg(int(reply->error())));
    // Deferred because the reply is still emitting finished, and sendLogoutNotice() may have a
    // second handler connected to it.
    reply->deleteLater();
}
