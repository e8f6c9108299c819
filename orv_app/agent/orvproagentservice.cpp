/*
 * Serves web pages and local programs over a loopback WebSocket. onMessage splits two protocols:
 * registry frames carry "method", launch and status frames carry "Method". Replies about a client
 * session are queued per sid and socket and sent one at a time by onWebWriteData, so a page that
 * started a client hears of success only once recvApCommand reports that it booted. isClientAlive,
 * sendClientCommand and launchClient are set from outside, and the handlers test them before use.
 * The language table and version record are shared by the service objects of the process.
 */
#include "orvproagentservice.h"

#include "agentlistener.h"
#include "agentsupport.h"

#include <service/qtservice.h>

#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <net/localpeer.h>

#include <unistd.h>

namespace {

// Reported to pages as client_version in the reply to "Initial".
const char kClientVersion[] = "2.9.0.1770";

QMap<QString, QString>& languageCodes()
{
    // Built on first use and shared, so fillLanguageCodes has to run before the first lookup; the
    // constructor sees to that.
    static QMap<QString, QString> table;
    return table;
}

QJsonObject& versionJson()
{
    static QJsonObject record;
    return record;
}

void fillLanguageCodes()
{
    auto& t = languageCodes();
    // A second service object finds the table filled and leaves it alone.
    if (!t.isEmpty())
        return;
    static const char* const rows[][2] = {
        {"ENG", "en"}, {"SCH", "zh_CN"}, {"TCH", "zh_TW"}, {"CZE", "cs"}, {"DAN", "da"}, {"GER", "de"},
        {"SPA", "es"}, {"ITA", "it"},    {"KOR", "ko"},    {"NOR", "nb"}, {"POL", "pl"}, {"RUS", "ru"},
        {"FIN", "fi"}, {"SWE", "sv"},    {"FRE", "fr"},    {"JPN", "ja"}, {"DUT", "nl"}, {"TUR", "tr"},
        {"THA", "th"}, {"POR", "pt"},    {"HUN", "hu"},    {"GRK", "el"}, {"ROM", "ro"},
    };
    // Maps the page's three-letter code to the client's locale name: "GER" becomes "de" and ends
    // up as "&lang=de" in the launch URL.
    for (const auto& r : rows)
        t.insert(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]));
}

QJsonObject range(const char* upper, const char* lower)
{
    return QJsonObject{{QStringLiteral("upper"), QString::fromLatin1(upper)},
                       {QStringLiteral("lower"), QString::fromLatin1(lower)}};
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A missing member and one of another type both give an empty string, so callers need a single
// test for "not given".
QString stringMember(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString() : QString();
}

// Gives 0 for a missing member, for a string such as "443" and for a fraction such as 80.5, which
// toInt() does not convert.
int numberMember(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isDouble() ? v.toInt() : 0;
}

// A token or client id goes into the launch URL as received, so it must not
// hold anything that ends or adds a query item.
bool safeQueryValue(const QString& v)
{
    // "ab&CMS=1" fails at the "&", which would otherwise start a query item of its own. An empty
    // value passes; buildLaunchUrl then leaves the item out.
    for (const QChar c : v) {
        if (c == QLatin1Char('&') || c == QLatin1Char('#') || c == QLatin1Char('%') || c.isSpace() ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The host part of the URL: an IPv4 or IPv6 address or a DNS host name.
bool hostForUrl(const QString& ip, QString* host)
{
    QHostAddress addr;
    if (addr.setAddress(ip)) {
        *host = addr.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + ip + QLatin1Char(']') : ip;
        return true;
    }
    // The lookahead limits the whole name to 253 characters. A label has at most 1 + 61 + 1 = 63
    // and neither starts nor ends with a hyphen, so "a-b.local" matches and "-a.local" does not.
    // Static, so the pattern is compiled once.
    static const QRegularExpression name(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    if (!name.match(ip).hasMatch())
        return false;
    *host = ip;
    return true;
}

// A value of blanks alone comes out empty, so the registry treats it like a missing field.
QString trimmedString(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString().trimmed() : QString();
}

} // namespace

// Listens at once; the caller learns the outcome from isListening(). After a failure the object
// stays usable for that question but accepts no connection.
OrvProAgentService::OrvProAgentService(QObject* parent, quint16 port, bool secure, const QSslConfiguration& tls)
    : QObject(parent), m_port(port)
{
    // Time base of launchRateAllows, which needs differences only and no wall-clock time.
    m_clock.start();
    fillLanguageCodes();
    // Filled by the first service object only. insertVersionInfo later copies single entries into
    // the "Initial" reply.
    if (versionJson().isEmpty()) {
        auto& v = versionJson();
        v.insert(QStringLiteral("orvpro_cms_server"), range("0.0.0.0", "1.0.0.0"));
        v.insert(QStringLiteral("orvpro_server"), range("0.0.0.0", "1.0.0.0"));
        v.insert(QStringLiteral("orv5_server"), range("5.1.3", "5.1.3"));
        v.insert(QStringLiteral("orv5_pc_client"), range("5.1.3", "5.1.3"));
        qDebug().noquote() << "m_objVersionJson:" << QString::fromUtf8(compact(v));
    }
    m_server = new AgentListener(QStringLiteral("OrvProAgentService"), secure ? &tls : nullptr, this);
    m_maxConnections = secure ? kMaxSecureConnections : kMaxWebConnections;
    // Stops before listen(), since a TLS port without a certificate could not complete a
    // handshake. The listener object exists but stays closed.
    if (secure && tls.localCertificate().isNull()) {
        qWarning().noquote() << "OrvProAgentService listen failed on port" << port << "error:"
                             << "no TLS certificate";
        QtServiceBase::logMessage(QStringLiteral("OrvProAgentService listen failed on port:%1 error:%2")
                                      .arg(port)
                                      .arg(QStringLiteral("no TLS certificate")),
                                  QtServiceBase::Error);
        return;
    }
    // LocalHost is the IPv4 loopback address, so the port is not reachable from other machines.
    if (m_server->listen(QHostAddress(QHostAddress::LocalHost), port)) {
        m_listening = true;
        qInfo().noquote() << "OrvProAgentService listening on port" << port;
        QtServiceBase::logMessage(QStringLiteral("OrvProAgentService listening on port:%1").arg(port));
        // Connecting after listen() misses no client: the signal is raised from the event loop,
        // which runs again only after this constructor returns.
        connect(m_server, &AgentListener::newConnection, this, &OrvProAgentService::onConnected);
        connect(m_server, &AgentListener::sslErrors, this, &OrvProAgentService::onSslErrors);
    } else {
        qWarning().noquote() << "OrvProAgentService listen failed on port" << port
                             << "error:" << m_server->errorString();
        QtServiceBase::logMessage(QStringLiteral("OrvProAgentService listen failed on port:%1 error:%2")
                                      .arg(port)
                                      .arg(m_server->errorString()),
                                  QtServiceBase::Error);
    }
}

OrvProAgentService::~OrvProAgentService()
{
    // Does nothing if the server was already shut down, since m_server is null then.
    shutdownServer();
}

bool OrvProAgentService::isListening() const
{
    return m_server && m_listening && m_server->isListening();
}

QString OrvProAgentService::clientProgramPath()
{
    // The leading "::" selects the free function of the same name; without it this method would
    // call itself.
    return ::clientProgramPath();
}

QString OrvProAgentService::assistPanelProgramPath()
{
    return ::assistPanelProgramPath();
}

// Takes in the waiting connections. A socket passes the address test and the limit before its
// messages are connected, so frames from a refused one are not handled.
void OrvProAgentService::onConnected()
{
    if (!m_server)
        return;
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        if (!isLocalPeer(socket->peerAddress())) {
            qDebug().noquote() << "OrvProAgentService onNewConnection not from local"
                               << socket->peerAddress().toString();
            socket->close(QWebSocketProtocol::CloseCodeBadOperation, QString());
            socket->deleteLater();
            continue;
        }
        // The test runs before the append below, so with a limit of N the connection that finds N
        // clients present is refused.
        if (m_clients.size() >= m_maxConnections) {
            qDebug().noquote() << "OrvProAgentService onNewConnection refused: too many connections";
            QtServiceBase::logMessage(QStringLiteral("Client refused: too many connections (%1)").arg(m_maxConnections),
                                      QtServiceBase::Warning);
            // The socket must live on for the closing handshake. It is deleted on disconnect or
            // after five seconds, whichever comes first; as the timer's context object, a socket
            // already gone cancels the timer.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(5000, socket, &QObject::deleteLater);
            // 1013 is the registered WebSocket code for "try again later"; the cast is needed
            // because the Qt enum has no name for it.
            socket->close(QWebSocketProtocol::CloseCode(1013), QStringLiteral("Too many connections"));
            continue;
        }
        // Moves ownership from the listener to the service, so shutdownServer can delete the
        // listener while the sockets still wait for their deleteLater.
        socket->setParent(this);
        connect(socket, &QWebSocket::textMessageReceived, this, &OrvProAgentService::onMessage);
        connect(socket, &QWebSocket::binaryMessageReceived, this, &OrvProAgentService::processBinaryMessage);
        connect(socket, &QWebSocket::disconnected, this, &OrvProAgentService::onDisconnected);
        // The listener admits only the agent's own user. A browser always
        // sends Origin; a program of ours sends none: only programs may see or
        // change the registry.
        if (socket->origin().isEmpty() && peerIsSameUser(socket->peerPort(), socket->localPort()))
            m_ownUserTools.insert(socket);
        qDebug().noquote() << socket->origin() + QStringLiteral(" ") + socket->peerAddress().toString() +
                                  QStringLiteral(" OnConnected\n");
        QtServiceBase::logMessage(QStringLiteral("Client connected: %1").arg(socket->origin()));
        m_clients.append(socket);
    }
}

// Works only as a slot of a socket, since sender() names the client to answer. The order of the
// steps matters: registry first, then the test for the installed client, then the page methods.
void OrvProAgentService::onMessage(const QString& message)
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket) {
        QtServiceBase::logMessage(QStringLiteral("Error onMessage"));
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
    // Text that is not a JSON object becomes an empty request. It matches no method and ends at
    // the test for "Method", or gets the EXE_NOT_EXIST reply when the client is missing.
    QJsonObject request = doc.isObject() ? doc.object() : QJsonObject();
    // A summary, not the frame: a page could otherwise fill the disk through
    // both logs.
    const QString logged = QStringLiteral("Msg form Web: %1 %2").arg(socket->origin(), frameSummary(message, request));
    QtServiceBase::logMessage(logged);
    qDebug().noquote() << logged;

    // JSON names are case-sensitive: "method" marks a registry call, "Method" a page call. Other
    // values of "method" fall through to the page protocol.
    if (request.contains(QLatin1String("method"))) {
        const QString method = request.value(QLatin1String("method")).toString();
        // Handled ahead of the client test below, so the registry answers even where the client
        // program is not installed.
        if (method == QLatin1String("register") || method == QLatin1String("unregister") ||
            method == QLatin1String("instance.list")) {
            const QJsonValue p = request.value(QLatin1String("params"));
            const RegistryResult r = handleRegistryRequest(method, p.isObject() ? p.toObject() : QJsonObject(), socket);
            const QJsonObject reply =
                r.ok ? makeRegistryReply(r.code, r.data) : makeRegistryError(r.code, r.message, r.statusHint, r.data);
            sendText(socket, compact(reply));
            return;
        }
    }

    // The page's own request goes back with the error added, so it keeps members such as socket_id
    // by which the page can match the reply. This applies to frames without "Method" too.
    if (!QFileInfo(clientProgramPath()).isFile()) {
        qDebug().noquote() << "Not found client: " << clientProgramPath();
        request.insert(QStringLiteral("success"), false);
        request.insert(QStringLiteral("error_msg"), QStringLiteral("EXE_NOT_EXIST"));
        sendText(socket, compact(request));
        return;
    }
    if (!request.contains(QLatin1String("Method")))
        return;
    const QString method = request.take(QLatin1String("Method")).toString();
    // Answered directly, without the queue, because no client session is involved.
    if (method == QLatin1String("Initial")) {
        QJsonObject reply{{QStringLiteral("Method"), QStringLiteral("Initial")},
                          {QStringLiteral("success"), true},
                          {QStringLiteral("client_version"), QString::fromLatin1(kClientVersion)}};
        if (request.contains(QLatin1String("socket_id")))
            reply.insert(QStringLiteral("socket_id"), request.value(QLatin1String("socket_id")));
        insertVersionInfo(reply, QStringLiteral("orvpro_cms_server"));
        insertVersionInfo(reply, QStringLiteral("orvpro_server"));
        sendText(socket, compact(reply));
        return;
    }
    if (method == QLatin1String("OpenMonitor")) {
        handleOpenMonitor(socket, request);
    } else if (method == QLatin1String("CheckAlive")) {
        handleCheckAlive(socket, request);
    } else if (method == QLatin1String("OnEventLogout")) {
        if (sendClientCommand)
            sendClientCommand(stringMember(request, "Sid"), QApSocketServer::WEB_LOGOUT);
    }
    // Sends what the handlers above queued for this socket, one text per frame. After a launch
    // nothing is queued yet, so the page hears nothing until the client reports.
    onWebWriteData(socket);
}

QString OrvProAgentService::buildLaunchUrl(const QJsonObject& request, QString* badValue)
{
    // Only the JSON number 1 turns SSL on; true or "1" does not. originMayOpen tests it the same
    // way, and both must agree, or the origin checked would not be the one opened.
    const bool ssl =
        request.value(QLatin1String("UseSSL")).isDouble() && request.value(QLatin1String("UseSSL")).toDouble() == 1.0;
    const bool cms = stringMember(request, "Product") == QLatin1String("CMS");
    const QString sid = stringMember(request, "Sid");
    QString cryptData = stringMember(request, "CryptData");
    if (cryptData.isEmpty())
        cryptData = QStringLiteral("noData");
    const QString refreshToken = stringMember(request, "RefreshToken");
    const QString clientId = stringMember(request, "ClientId");
    QString host;
    auto fail = [badValue](const char* name) {
        if (badValue)
            *badValue = QString::fromLatin1(name);
        return QString();
    };
    // The values that go in unencoded are tested before any part of the URL is built, so no
    // half-made URL can be returned.
    if (!hostForUrl(stringMember(request, "ServerIP"), &host))
        return fail("ServerIP");
    if (!safeQueryValue(refreshToken))
        return fail("RefreshToken");
    if (!safeQueryValue(clientId))
        return fail("ClientId");

    QString url = ssl ? QStringLiteral("orvpros://") : QStringLiteral("orvpro://");
    // The sid is percent-encoded: an "@", "/" or "?" in it must not move the
    // client to another host or add parameters.
    url += QStringLiteral("admin:") + QString::fromLatin1(QUrl::toPercentEncoding(sid)) + QLatin1Char('@') + host +
           QLatin1Char(':') + QString::number(numberMember(request, "ServerPort"));
    url += QStringLiteral("?CMS=") + (cms ? QLatin1Char('1') : QLatin1Char('0'));
    url += QStringLiteral("&CryptData=") + QString::fromLatin1(QUrl::toPercentEncoding(cryptData));
    // The lookup is exact, so an unknown or missing language leaves the item out.
    const auto lang = languageCodes().constFind(stringMember(request, "Language"));
    if (lang != languageCodes().constEnd())
        url += QStringLiteral("&lang=") + lang.value();
    if (!refreshToken.isEmpty())
        url += QStringLiteral("&RefreshToken=") + refreshToken;
    if (!clientId.isEmpty())
        url += QStringLiteral("&ClientID=") + clientId;
    return url;
}

// Checks the values, then the origin, and only then records session data, so a request refused by
// either check leaves no trace in the maps. Those refusals are sent directly; later replies to a
// known session go through the queue or wait in pendingReply.
void OrvProAgentService::handleOpenMonitor(QWebSocket* socket, QJsonObject request)
{
    const QByteArray sid = stringMember(request, "Sid").toUtf8();
    QString badValue;
    const QString url = buildLaunchUrl(request, &badValue);
    // The reply is built up along the way. The socket_id is returned with the type and value the
    // page sent.
    QJsonObject reply{{QStringLiteral("Method"), QStringLiteral("OpenMonitor")}};
    if (request.contains(QLatin1String("socket_id")))
        reply.insert(QStringLiteral("socket_id"), request.take(QLatin1String("socket_id")));
    if (url.isEmpty()) {
        qWarning().noquote() << "OpenMonitor refused, bad value of" << badValue;
        QtServiceBase::logMessage(QStringLiteral("OpenMonitor refused: bad %1").arg(badValue), QtServiceBase::Warning);
        reply.insert(QStringLiteral("success"), false);
        reply.insert(QStringLiteral("error_msg"), QStringLiteral("INVALID_PARAMETER"));
        sendText(socket, compact(reply));
        return;
    }
    // Filled by originMayOpen and needed after it, to decide whether the client has to ask the
    // operator.
    bool targetKnown = false;
    QString refusal;
    if (!originMayOpen(socket->origin(), request, &targetKnown, &refusal)) {
        reply.insert(QStringLiteral("success"), false);
        reply.insert(QStringLiteral("error_msg"), refusal);
        sendText(socket, compact(reply));
        return;
    }
    // A page asking for a server the operator never used: the client asks
    // before it signs in.
    const bool fromPage = !socket->origin().isEmpty();
    const QString launchUrl = fromPage && !targetKnown ? url + QStringLiteral("&askOpen=1") : url;
    QtServiceBase::logMessage(QStringLiteral("OpenMonitor url: %1").arg(maskedForLog(launchUrl)));

    std::shared_ptr<socketData> data = socketDataFor(sid, socket);
    // A socket has one current sid here, and a later OpenMonitor replaces it. onWebWriteData sends
    // from the queue of the sid recorded last.
    m_sidBySocket.insert(socket, sid);
    qDebug().noquote() << "insert:" << socket->origin();

    const QString sidText = QString::fromUtf8(sid);
    // A running client is not started twice: it is brought to the front and the page gets its
    // success at once, through the onWebWriteData call at the end of onMessage.
    if (sendClientCommand && isClientAlive && isClientAlive(sidText)) {
        // The client has announced its shutdown but is still connected, so it can neither be
        // raised nor replaced yet. The page may try again after recvApDisconnected has cleared the
        // flag.
        if (data->closing) {
            reply.insert(QStringLiteral("error_msg"), QStringLiteral("IN_CLOSING"));
            reply.insert(QStringLiteral("success"), false);
            data->pendingReply = compact(reply);
            data->pList.append(data->pendingReply);
        } else {
            reply.insert(QStringLiteral("success"), true);
            data->pendingReply = compact(reply);
            sendClientCommand(sidText, QApSocketServer::WEB_MOVE_TO_TOP);
            data->pList.append(data->pendingReply);
        }
    } else if (launchClient) {
        // Counted here and not earlier, so requests that only raise a running client use up none
        // of the allowance. Programs without an Origin are not limited.
        if (fromPage && !launchRateAllows(socket->origin())) {
            reply.insert(QStringLiteral("success"), false);
            reply.insert(QStringLiteral("error_msg"), QStringLiteral("TOO_MANY_REQUESTS"));
            sendText(socket, compact(reply));
            return;
        }
        reply.insert(QStringLiteral("success"), true);
        // Kept but not queued: success is reported only when recvApCommand gets APP_BOOT_FINISHED,
        // and a cancelled open turns this same text into an error.
        data->pendingReply = compact(reply);
        launchClient(launchUrl.toUtf8());
    }
    qDebug().noquote() << "strResponse:" << maskedForLog(QString::fromUtf8(data->pendingReply));
}

// Decides whether the sender may open the server it names. A page may do so if it comes from that
// server itself or from one already known; *code is set only on refusal.
bool OrvProAgentService::originMayOpen(const QString& origin, const QJsonObject& request, bool* targetKnown,
                                       QString* code)
{
    const QJsonValue ssl = request.value(QLatin1String("UseSSL"));
    const QString target = serverOrigin(ssl.isDouble() && ssl.toDouble() == 1.0, stringMember(request, "ServerIP"),
                                        numberMember(request, "ServerPort"));
    // Looked up again for each request. *targetKnown is set before the first return, because the
    // caller reads it on the accepting paths as well.
    const QSet<QString> known = knownServerOrigins(m_clientDataPath);
    *targetKnown = known.contains(target);
    // A program of the operator's own (no Origin) may open any server; it
    // could start the client itself.
    if (origin.isEmpty())
        return true;
    // An origin that normalises to nothing must not match, so the empty case is ruled out before
    // the comparison.
    const QString page = normalizedOrigin(origin);
    if (!page.isEmpty() && (page == target || known.contains(page)))
        return true;
    *code = QStringLiteral("ORIGIN_NOT_ALLOWED");
    // The origin is the sender's text: it is cut to 200 characters and unprintable ones become
    // "?", so it cannot break or flood a log line.
    QString shown;
    for (const QChar c : origin.left(200))
        shown += c.isPrint() ? c : QLatin1Char('?');
    qWarning().noquote() << "OpenMonitor refused: the page" << shown << "is not the server it opens";
    QtServiceBase::logMessage(QStringLiteral("OpenMonitor refused: origin %1 is neither the server it opens nor a "
                                             "server signed in to before")
                                  .arg(shown),
                              QtServiceBase::Warning);
    return false;
}

// Sliding window of 60000 ms for each origin. With launches at 0 and 30000, a call at 60000 drops
// the first, since 60000 - 0 >= 60000, and keeps the second, so one launch still counts.
bool OrvProAgentService::launchRateAllows(const QString& origin)
{
    const qint64 now = m_clock.elapsed();
    // Forget origins with no launch in the last minute once many are held.
    if (m_launchTimes.size() > 256) {
        // Times are appended in order, so last() is the newest; an origin whose newest launch has
        // expired has nothing left to count. isEmpty() is tested first because last() needs an
        // element.
        for (auto it = m_launchTimes.begin(); it != m_launchTimes.end();)
            it = it->isEmpty() || now - it->last() >= 60000 ? m_launchTimes.erase(it) : std::next(it);
    }
    // Creates an empty list for an origin seen for the first time, which then passes the limit.
    QList<qint64>& times = m_launchTimes[origin];
    while (!times.isEmpty() && now - times.first() >= 60000)
        times.removeFirst();
    // A refused request returns before the append, so repeated attempts during the block do not
    // prolong it.
    if (times.size() >= kLaunchesPerMinute) {
        QString shown;
        for (const QChar c : origin.left(200))
            shown += c.isPrint() ? c : QLatin1Char('?');
        qWarning().noquote() << "OpenMonitor refused: launch rate of" << shown;
        QtServiceBase::logMessage(
            QStringLiteral("OpenMonitor refused: more than %1 launches a minute from origin %2")
                .arg(kLaunchesPerMinute)
                .arg(shown.isEmpty() ? QStringLiteral("(none)") : shown),
            QtServiceBase::Warning);
        return false;
    }
    times.append(now);
    return true;
}

// Queues the answer, which onMessage then sends. A socket that has not opened this sid through
// OpenMonitor gets no reply.
void OrvProAgentService::handleCheckAlive(QWebSocket* socket, const QJsonObject& request)
{
    const QByteArray sid = stringMember(request, "Sid").toUtf8();
    // hasSocketData has to come before socketDataFor, which would create the missing record and so
    // make the test pointless.
    if (!isClientAlive || !hasSocketData(sid, socket))
        return;
    const bool alive = isClientAlive(QString::fromUtf8(sid));
    std::shared_ptr<socketData> data = socketDataFor(sid, socket);
    data->pList.append(alive ? QByteArrayLiteral("{\"Method\":\"CheckAlive\",\"success\":true,\"alive\":true}")
                             : QByteArrayLiteral("{\"Method\":\"CheckAlive\",\"success\":true,\"alive\":false}"));
}

// Sends at most one queued text, the oldest, and returns quietly when the socket has no sid, no
// record or an empty queue. Callers therefore need not check whether there is something to send.
void OrvProAgentService::onWebWriteData(QWebSocket* socket)
{
    if (!socket) {
        qDebug() << "onWebWriteData wsi null return";
        return;
    }
    const auto it = m_sidBySocket.constFind(socket);
    if (it == m_sidBySocket.constEnd()) {
        qDebug() << "onWebWriteData wsi not found return";
        return;
    }
    const QByteArray sid = it.value();
    if (!hasSocketData(sid, socket)) {
        qDebug().noquote() << "onWebWriteData socket not exit return sid" << maskSid(QString::fromUtf8(sid));
        return;
    }
    std::shared_ptr<socketData> data = socketDataFor(sid, socket);
    if (data->pList.isEmpty()) {
        qDebug() << "onWebWriteData pList empty return";
        return;
    }
    sendText(socket, data->pList.takeFirst());
}

// Only the log copy is masked; the socket gets the text unchanged.
void OrvProAgentService::sendText(QWebSocket* socket, const QByteArray& text)
{
    socket->sendTextMessage(QString::fromUtf8(text));
    qDebug().noquote() << QStringLiteral("Send: %1").arg(maskedForLog(QString::fromUtf8(text)));
}

void OrvProAgentService::insertVersionInfo(QJsonObject& reply, const QString& name)
{
    if (versionJson().isEmpty()) {
        qDebug() << "insertVersionInfo m_objVersionJson empty";
        return;
    }
    if (!versionJson().contains(name)) {
        qDebug().noquote() << "insertVersionInfocan`t find obj key:" << name;
        return;
    }
    reply.insert(name, versionJson().value(name));
}

// Finds the record of this sid and socket or makes one. The shared pointer keeps the record valid
// for the caller even if onDisconnected erases it from the map meanwhile.
std::shared_ptr<OrvProAgentService::socketData> OrvProAgentService::socketDataFor(const QByteArray& sid,
                                                                                  QWebSocket* socket)
{
    QMutexLocker lock(&m_mutex);
    auto& bySocket = m_socketDataBySid[sid];
    auto it = bySocket.find(socket);
    if (it == bySocket.end())
        it = bySocket.insert(socket, std::make_shared<socketData>());
    return it.value();
}

// Returns a copy of the map, so callers can loop without holding the lock, which onWebWriteData
// takes again through hasSocketData. The copied pointers lead to the same records, so changes to a
// queue or flag are seen everywhere.
QMap<QWebSocket*, std::shared_ptr<OrvProAgentService::socketData>>
OrvProAgentService::socketsOfSid(const QByteArray& sid)
{
    QMutexLocker lock(&m_mutex);
    return m_socketDataBySid.value(sid);
}

bool OrvProAgentService::hasSocketData(const QByteArray& sid, QWebSocket* socket)
{
    QMutexLocker lock(&m_mutex);
    // constFind, unlike the [] operator, adds no empty entry for an unknown sid.
    const auto it = m_socketDataBySid.constFind(sid);
    return it != m_socketDataBySid.constEnd() && it->contains(socket);
}

// Takes the socket out of each container that holds its pointer before it is deleted; an entry
// left behind would point to a dead object. A container added later that stores sockets needs a
// line here and in shutdownServer.
void OrvProAgentService::onDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    qDebug() << "Client disconnected";
    removeSocketInstances(socket);
    m_clients.removeAll(socket);
    m_ownUserTools.remove(socket);
    m_sidBySocket.remove(socket);
    {
        QMutexLocker lock(&m_mutex);
        // A socket may have opened several sids, so the whole map is searched. A sid left without
        // sockets is dropped, and erase() gives the next position for the loop.
        for (auto it = m_socketDataBySid.begin(); it != m_socketDataBySid.end();) {
            it->remove(socket);
            it = it->isEmpty() ? m_socketDataBySid.erase(it) : std::next(it);
        }
    }
    // Deferred, because this slot runs inside the socket's own signal.
    socket->deleteLater();
}

// Binary frames go back to their sender unchanged and take no part in either protocol.
void OrvProAgentService::processBinaryMessage(const QByteArray& message)
{
    if (auto* socket = qobject_cast<QWebSocket*>(sender()))
        socket->sendBinaryMessage(message);
}

void OrvProAgentService::onSslErrors(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    const QString joined = texts.join(QStringLiteral("; "));
    qWarning().noquote() << "OrvProAgentService ssl errors:" << joined;
    QtServiceBase::logMessage(QStringLiteral("Ssl errors occurred: %1").arg(joined));
}

void OrvProAgentService::terminate()
{
    shutdownServer();
    QtServiceBase::logMessage(QStringLiteral("Websocket terminate"));
}

void OrvProAgentService::processFinished(int, QProcess::ExitStatus) {}

// Brings news from a client to the sockets that opened its sid. Boot finished releases the held
// reply, shutdown marks the session as closing, and a cancelled open releases the held reply as a
// failure.
void OrvProAgentService::recvApCommand(QString sid, QApSocketServer::APP_COMMAND apCmd)
{
    qDebug().noquote() << "recvApCommand sid:" << maskSid(sid) << "apCmd:" << int(apCmd);
    const auto sockets = socketsOfSid(sid.toUtf8());
    for (auto it = sockets.begin(); it != sockets.end(); ++it) {
        if (apCmd == QApSocketServer::APP_BOOT_FINISHED)
            it.value()->pList.append(it.value()->pendingReply);
        else if (apCmd == QApSocketServer::APP_SHOTDOWN)
            it.value()->closing = true;
        else if (apCmd == QApSocketServer::APP_OPEN_CANCELLED && !it.value()->pendingReply.isEmpty()) {
            // Rewriting the held reply keeps its Method and socket_id:
            // {"Method":"OpenMonitor","success":true} goes out with success false and error_msg
            // CANCELLED_BY_USER.
            QJsonObject reply = QJsonDocument::fromJson(it.value()->pendingReply).object();
            reply.insert(QStringLiteral("success"), false);
            reply.insert(QStringLiteral("error_msg"), QStringLiteral("CANCELLED_BY_USER"));
            it.value()->pList.append(compact(reply));
        }
        // Called for the other commands as well, which gives a text still waiting in the queue a
        // chance to go out.
        onWebWriteData(it.key());
    }
}

// Once the client's connection is gone the session is no longer closing, so the next OpenMonitor
// for this sid can start a new client instead of getting IN_CLOSING.
void OrvProAgentService::recvApDisconnected(QString sid)
{
    const auto sockets = socketsOfSid(sid.toUtf8());
    for (auto it = sockets.begin(); it != sockets.end(); ++it) {
        it.value()->closing = false;
        onWebWriteData(it.key());
    }
}

// Ends listening, drops the clients and empties the shared state. Afterwards m_server is null,
// which makes a second call, such as the destructor's after release(), return at once.
void OrvProAgentService::shutdownServer()
{
    if (!m_server)
        return;
    // Cut first, so that no new connection is taken in while the lists are being cleared.
    disconnect(m_server, nullptr, this, nullptr);
    m_server->close();
    const QList<QWebSocket*> clients = m_clients;
    for (QWebSocket* s : clients) {
        removeSocketInstances(s);
        // Disconnected before abort(), which would otherwise run onDisconnected in the middle of
        // this loop and do the clean-up a second time.
        disconnect(s, nullptr, this, nullptr);
        s->abort();
        s->deleteLater();
    }
    m_clients.clear();
    m_ownUserTools.clear();
    m_sidBySocket.clear();
    {
        QMutexLocker lock(&m_mutex);
        m_socketDataBySid.clear();
    }
    m_registry.clear();
    delete m_server;
    m_server = nullptr;
    m_listening = false;
}

// ---- instance registry ----

RegistryResult OrvProAgentService::handleRegistryRequest(const QString& method, const QJsonObject& params,
                                                         QWebSocket* socket)
{
    // Membership was settled once, in onConnected, so the test costs one lookup per request.
    if (!m_ownUserTools.contains(socket)) {
        // Browsers (they send Origin) and other users' processes would read
        // every automation secret or plant an entry.
        RegistryResult r;
        r.code = QStringLiteral("REGISTRY_FORBIDDEN");
        r.statusHint = 403;
        r.message = QStringLiteral("Registry is served only to programs of the agent's user");
        return r;
    }
    if (method == QLatin1String("register"))
        return registerInstance(params, socket);
    if (method == QLatin1String("unregister"))
        return unregisterInstance(params, socket);
    // What is left is "instance.list", since onMessage passes on only the three registry methods.
    return listRegistryInstances();
}

// Checks the fields in a fixed order and names the first that fails. An accepted entry replaces
// the earlier one under the same instanceId as a whole, so optional fields missing from the new
// request are lost.
RegistryResult OrvProAgentService::registerInstance(const QJsonObject& params, QWebSocket* socket)
{
    auto invalid = [](const char* field) {
        RegistryResult r;
        r.code = QStringLiteral("REGISTRY_INVALID_ARGUMENT");
        r.statusHint = 400;
        r.message = QStringLiteral("Missing required field: ") + QString::fromLatin1(field);
        return r;
    };
    RegistryEntry e;
    e.instanceId = trimmedString(params, "instanceId");
    if (e.instanceId.isEmpty())
        return invalid("instanceId");
    // Going through QVariant accepts the number 1234 as well as the string "1234"; a missing or
    // unreadable value gives 0 and is refused.
    e.pid = params.value(QLatin1String("pid")).toVariant().toLongLong();
    if (e.pid <= 0)
        return invalid("pid");
    const QJsonValue port = params.value(QLatin1String("port"));
    // Takes whole JSON numbers only: 8080 is accepted, while 8080.5 and the string "8080" leave
    // the port unset and are refused below. The upper limit is the largest int, so the conversion
    // fits.
    if (port.isDouble()) {
        const double d = port.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)) && d > 0 && d <= 2147483647.0)
            e.port = static_cast<int>(d);
    }
    if (e.port <= 0)
        return invalid("port");
    e.startedAt = trimmedString(params, "startedAt");
    if (e.startedAt.isEmpty())
        return invalid("startedAt");
    e.automationSecret = trimmedString(params, "automationSecret");
    if (e.automationSecret.isEmpty())
        return invalid("automationSecret");
    // Must be a string: the JSON number 1 reads as empty and is reported as missing, not as
    // unsupported.
    const QString version = trimmedString(params, "protocolVersion");
    if (version.isEmpty())
        return invalid("protocolVersion");
    if (version != QLatin1String("1")) {
        RegistryResult r;
        r.code = QStringLiteral("REGISTRY_PROTOCOL_UNSUPPORTED");
        r.statusHint = 400;
        r.message = QStringLiteral("Unsupported protocolVersion");
        // Tells the caller which version would be accepted, next to the one it sent.
        r.data = {{QStringLiteral("supportedProtocolVersion"), QStringLiteral("1")},
                  {QStringLiteral("protocolVersion"), version}};
        return r;
    }
    e.protocolVersion = version;
    e.readyState = trimmedString(params, "readyState");
    e.ip = trimmedString(params, "ip");
    e.username = trimmedString(params, "username");
    e.profileGuid = trimmedString(params, "profileGuid");
    // Anything but a JSON true, a missing field included, counts as not logged in.
    e.isLoggedIn =
        params.value(QLatin1String("isLoggedIn")).isBool() && params.value(QLatin1String("isLoggedIn")).toBool();
    // The owner decides who may replace or remove the entry, and whose disconnect removes it.
    e.owner = socket;

    const auto existing = m_registry.constFind(e.instanceId);
    // Refused only if another, still connected socket owns the entry and the newcomer is not
    // proven to be the same process. If socket A registered with pid 100 and socket B sends pid
    // 100, the kernel's answer decides; with pid 200 the request fails without asking. The owning
    // socket may always update its entry.
    if (existing != m_registry.constEnd() && existing->owner != socket && m_clients.contains(existing->owner) &&
        (existing->pid != e.pid || !localpeer::peerIsProcess(socket->peerPort(), socket->localPort(), e.pid))) {
        // An entry stays with the connected socket that made it: another
        // program could otherwise take over a client's id and secret. The
        // same program over a new socket takes it along, when the kernel
        // shows that the new socket is that process's own (the pid field alone
        // proves nothing).
        RegistryResult r;
        r.code = QStringLiteral("REGISTRY_FORBIDDEN");
        r.statusHint = 403;
        r.message = QStringLiteral("Instance is owned by a different socket");
        r.data = {{QStringLiteral("instanceId"), e.instanceId}};
        return r;
    }
    // Also moves ownership to the new socket after a takeover, so the old socket's disconnect no
    // longer removes the entry.
    m_registry.insert(e.instanceId, e);
    RegistryResult r;
    r.ok = true;
    r.code = QStringLiteral("REGISTRY_OK");
    r.data = {{QStringLiteral("instanceId"), e.instanceId}, {QStringLiteral("protocolVersion"), QStringLiteral("1")}};
    return r;
}

// Stricter than registering: only the socket that owns the entry may remove it, and the pid is not
// considered. A program that reconnected has to register again first.
RegistryResult OrvProAgentService::unregisterInstance(const QJsonObject& params, QWebSocket* socket)
{
    RegistryResult r;
    const QString id = trimmedString(params, "instanceId");
    if (id.isEmpty()) {
        r.code = QStringLiteral("REGISTRY_INVALID_ARGUMENT");
        r.statusHint = 400;
        r.message = QStringLiteral("Missing required field: instanceId");
        return r;
    }
    // Set once the id is known, so the not-found and forbidden replies name the instance just as
    // the success does.
    r.data = {{QStringLiteral("instanceId"), id}};
    const auto it = m_registry.find(id);
    if (it == m_registry.end()) {
        r.code = QStringLiteral("REGISTRY_NOT_FOUND");
        r.statusHint = 404;
        r.message = QStringLiteral("Instance is not registered");
        return r;
    }
    if (it->owner != socket) {
        r.code = QStringLiteral("REGISTRY_FORBIDDEN");
        r.statusHint = 403;
        r.message = QStringLiteral("Instance is owned by a different socket");
        return r;
    }
    m_registry.erase(it);
    r.ok = true;
    r.code = QStringLiteral("REGISTRY_REMOVED");
    return r;
}

// Lists the entries of all owners with their automationSecret, so it relies on the caller check in
// handleRegistryRequest and must not be reached around it.
RegistryResult OrvProAgentService::listRegistryInstances()
{
    QJsonArray instances;
    for (const RegistryEntry& e : std::as_const(m_registry)) {
        // JSON numbers are doubles, hence the conversion of the 64-bit pid; whole numbers are
        // exact up to 2^53.
        QJsonObject o{{QStringLiteral("instanceId"), e.instanceId},
                      {QStringLiteral("pid"), static_cast<double>(e.pid)},
                      {QStringLiteral("port"), e.port},
                      {QStringLiteral("startedAt"), e.startedAt},
                      {QStringLiteral("automationSecret"), e.automationSecret},
                      {QStringLiteral("protocolVersion"), e.protocolVersion},
                      {QStringLiteral("isLoggedIn"), e.isLoggedIn}};
        // Optional fields are left out when empty, so a reader can tell "not given" by the missing
        // key.
        if (!e.readyState.isEmpty())
            o.insert(QStringLiteral("readyState"), e.readyState);
        if (!e.ip.isEmpty())
            o.insert(QStringLiteral("ip"), e.ip);
        if (!e.username.isEmpty())
            o.insert(QStringLiteral("username"), e.username);
        if (!e.profileGuid.isEmpty())
            o.insert(QStringLiteral("profileGuid"), e.profileGuid);
        instances.append(o);
    }
    RegistryResult r;
    r.ok = true;
    r.code = QStringLiteral("REGISTRY_OK");
    r.data = {{QStringLiteral("supportedProtocolVersion"), QStringLiteral("1")},
              {QStringLiteral("instances"), instances}};
    return r;
}

// Success and error replies share ok, code and data; makeRegistryError adds the message and a
// numeric statusHint, so a reader should look at ok first.
QJsonObject OrvProAgentService::makeRegistryReply(const QString& code, const QJsonObject& data)
{
    return {{QStringLiteral("ok"), true}, {QStringLiteral("code"), code}, {QStringLiteral("data"), data}};
}

QJsonObject OrvProAgentService::makeRegistryError(const QString& code, const QString& message, int statusHint,
                                                  const QJsonObject& data)
{
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("code"), code},
            {QStringLiteral("message"), message},
            {QStringLiteral("statusHint"), statusHint},
            {QStringLiteral("data"), data}};
}

// Drops the entries a socket owns, so the list names no instance whose connection has ended.
// Called on disconnect and for each client at shutdown.
void OrvProAgentService::removeSocketInstances(QWebSocket* socket)
{
    // The keys are collected first, because removing an entry inside the loop would invalidate the
    // iterator.
    QStringList keys;
    for (auto it = m_registry.cbegin(); it != m_registry.cend(); ++it)
        if (it->owner == socket)
            keys << it.key();
    for (const QString& k : std::as_const(keys))
        m_registry.remove(k);
}
