/*
 * Keeps two TLS WebSockets to a local agent alive and turns action codes into JSON messages. Each
 * socket has its own URL, single-shot timer and attempt counter: a drop arms the timer, the timer
 * reopens the socket through openSocket(), and a successful connection resets the counter. Both
 * share one certificate anchor, which is reread before each attempt until either link has come up
 * with it. An agent message sent while the link is down is dropped, except the boot message, which
 * waits as a flag; a registration is kept and sent again after each registry connection. Set
 * hooks, certificate and URLs before open(); after shutdown() the object cannot be started again.
 */
#include "automation/zoltwebsocketclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QWebSocket>

#include <net/localpeer.h>

namespace {
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString pidText()
{
    return QString::number(QCoreApplication::applicationPid());
}

// The names stand in the order of AP_SOCKET_ACTION, so a new action needs its entry at the same
// index and a higher bound below. 7 gives "AP_OPEN_CANCELLED"; -1 and 8 give "unknown".
const char* actionName(int action)
{
    static const char* const names[] = {"AP_BOOT_FINISHED",         "AP_SHOTDOWN",           "AP_FREEZE_RELAUNCH",
                                        "AP_REFRESH_RESTORE_PARAM", "AP_CLEAR_RESTORE_PARAM", "AP_RELAUNCH_NOW",
                                        "AP_LOGOUT_NOTICE",         "AP_OPEN_CANCELLED"};
    return action >= 0 && action < 8 ? names[action] : "unknown";
}

// The two launch URL forms a relaunch or web start carries.
bool startedFromLaunchUrl()
{
    // Argument 0 is the program itself, so the search starts at 1. The match is a case-sensitive
    // prefix.
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i)
        if (args.at(i).startsWith(QLatin1String("orvpro")) || args.at(i).startsWith(QLatin1String("duvra")))
            return true;
    return false;
}
// The agent's ports: "web,registry,link" in ORV_AGENT_PORTS, else 9184/9143.
quint16 agentPort(int index, quint16 standard)
{
    // All three fields must be there or every index falls back: "9500,9501,9502" with index 2
    // gives 9502, while "9500,9501" gives the standard port. An unset variable splits into one
    // empty part and falls back too.
    const QStringList parts = qEnvironmentVariable("ORV_AGENT_PORTS").split(QLatin1Char(','));
    if (parts.size() != 3)
        return standard;
    bool ok = false;
    // A bad number spoils only its own field: in "9500,x,9502" index 1 takes the standard port and
    // index 2 still gives 9502. Zero and 70000 are refused before the narrowing to 16 bits.
    const uint port = parts.at(index).trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : standard;
}

constexpr qint64 kMaxCertificateBytes = 64 * 1024;
constexpr int kShutdownLinkWaitMs = 1500;
} // namespace

ZoltWebSocketClient::ZoltWebSocketClient(QObject* parent)
    : QObject(parent),
      m_agentSocket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this)),
      m_registrySocket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this))
{
    // Single-shot timers make each disconnect pay for one attempt; the next one is armed only when
    // that attempt ends in another disconnect, with a longer delay.
    m_agentReconnectTimer.setSingleShot(true);
    m_registryReconnectTimer.setSingleShot(true);
    connect(m_agentSocket, &QWebSocket::connected, this, &ZoltWebSocketClient::onConnected);
    connect(m_agentSocket, &QWebSocket::disconnected, this, &ZoltWebSocketClient::onDisonnected);
    connect(m_agentSocket, &QWebSocket::textMessageReceived, this, &ZoltWebSocketClient::onTextMessageReceived);
    connect(m_registrySocket, &QWebSocket::connected, this, &ZoltWebSocketClient::onRegistryConnected);
    connect(m_registrySocket, &QWebSocket::disconnected, this, &ZoltWebSocketClient::onRegistryDisconnected);
    // The lambda captures its socket so that the hook knows which link failed and can act on that
    // one during the handshake.
    for (QWebSocket* socket : {m_agentSocket, m_registrySocket})
        connect(socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError>& errors) {
            if (m_hooks.sslErrors)
                m_hooks.sslErrors(socket, errors);
        });
    connect(&m_agentReconnectTimer, &QTimer::timeout, this, &ZoltWebSocketClient::doReconnect);
    connect(&m_registryReconnectTimer, &QTimer::timeout, this, &ZoltWebSocketClient::doRegistryReconnect);
    // Field 2 of the port list is the agent link and field 1 the registry link; field 0 is not
    // used here.
    m_defaultAgentUrl = QUrl(QStringLiteral("wss://localhost:%1").arg(agentPort(2, 9184)));
    m_defaultRegistryUrl = QUrl(QStringLiteral("wss://localhost:%1").arg(agentPort(1, 9143)));
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ZoltWebSocketClient::announceShutdown);
}

ZoltWebSocketClient::~ZoltWebSocketClient()
{
    // The sockets are children, deleted by the QObject base after this class's members are gone.
    // Cutting their signals here keeps a late one from reaching destroyed hooks or timers.
    shutdown();
}

QString ZoltWebSocketClient::defaultAgentCertificateFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QSettings settings(config + QStringLiteral("/ZOLT/OrvProAgent.ini"), QSettings::IniFormat);
    return settings.value(QStringLiteral("Tls/CertificateFile"), data + QStringLiteral("/ZOLT/OrvProAgent/agent-cert.pem"))
        .toString();
}

void ZoltWebSocketClient::setAgentCertificateFile(const QString& path)
{
    m_certificateFile = path;
    // A new file has not proved itself yet, so openSocket() goes back to rereading it before each
    // attempt.
    m_anchorWorked = false;
    loadAnchor();
}

void ZoltWebSocketClient::loadAnchor()
{
    // Only the first certificate of the file becomes the anchor; further ones are ignored. A
    // failed read leaves the list empty, and that empty list replaces the old anchor.
    QList<QSslCertificate> anchor;
    QByteArray pem;
    QString error;
    // Bounded and non-blocking: a FIFO or device named there fails at once.
    if (!m_certificateFile.isEmpty() &&
        localpeer::readSmallFile(m_certificateFile, kMaxCertificateBytes, &pem, &error))
        anchor = QSslCertificate::fromData(pem, QSsl::Pem).mid(0, 1);
    // Warns only when an anchor held until now is lost, so retries with a file still absent do not
    // fill the log.
    if (anchor.isEmpty() && anchor != m_anchor)
        qWarning().noquote() << "agent certificate not readable:" << m_certificateFile << error;
    m_anchor = anchor;
}

void ZoltWebSocketClient::setUrls(const QUrl& agentUrl, const QUrl& registryUrl)
{
    // Only the defaults change: links already opened keep reconnecting to their old URLs until
    // open() copies these.
    m_defaultAgentUrl = agentUrl;
    m_defaultRegistryUrl = registryUrl;
}

void ZoltWebSocketClient::openSocket(QWebSocket* socket, const QUrl& url)
{
    // Until a link has worked, the agent may have made (or replaced) its
    // certificate since the last attempt.
    if (!m_anchorWorked)
        loadAnchor();
    // The agent's certificate is the only authority: a peer that does not
    // present it (or a name it does not carry) fails the handshake.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities instead of adding to them. With an empty anchor no chain
    // verifies, and the failure goes to the sslErrors hook.
    tls.setCaCertificates(m_anchor);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // The configuration must be in place before open(), which starts the connection with it.
    socket->setSslConfiguration(tls);
    socket->open(url);
}

bool ZoltWebSocketClient::isBusy(const QWebSocket* socket)
{
    // A closing socket does not count as busy. Callers test this before opening, so that they do
    // not disturb an attempt under way.
    const QAbstractSocket::SocketState state = socket->state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState ||
           state == QAbstractSocket::ConnectedState;
}

void ZoltWebSocketClient::open()
{
    if (m_stopping)
        return;
    m_agentUrl = m_defaultAgentUrl;
    m_registryUrl = m_defaultRegistryUrl;
    openSocket(m_agentSocket, m_agentUrl);
    openSocket(m_registrySocket, m_registryUrl);
}

void ZoltWebSocketClient::shutdown()
{
    if (m_stopping)
        return;
    // Set first, since the send, schedule and reconnect methods all check it and return.
    m_stopping = true;
    m_hasRegistryPayload = false;
    m_registryPayload = QJsonObject();
    m_bootFinishedPending = false;
    m_agentReconnectTimer.stop();
    m_registryReconnectTimer.stop();
    for (QObject* source : {static_cast<QObject*>(m_agentSocket), static_cast<QObject*>(m_registrySocket),
                            static_cast<QObject*>(&m_agentReconnectTimer), static_cast<QObject*>(&m_registryReconnectTimer)}) {
        // The signals are cut before abort(), whose disconnected signal would otherwise run the
        // disconnect handlers. As a result, shutdown() itself causes neither closed() nor
        // setAgentConnected(false).
        disconnect(source, nullptr, this, nullptr);
        disconnect(this, nullptr, source, nullptr);
    }
    m_agentSocket->abort();
    m_registrySocket->abort();
}

int ZoltWebSocketClient::backoff(int attempts) const
{
    // An empty table means retry without delay; it also keeps the clamp below from getting an
    // upper bound of -1.
    if (m_backoffMs.isEmpty())
        return 0;
    // Attempts past the end stay on the last entry: with the default table 0 gives 5000 ms, 1
    // gives 15000 ms, and 4 or 9 give 300000 ms.
    return m_backoffMs.at(qBound(0, attempts, int(m_backoffMs.size()) - 1));
}

void ZoltWebSocketClient::onConnected()
{
    qDebug() << "Agent connected";
    m_anchorWorked = true;
    // A link that came up starts its back-off from the beginning again.
    m_agentAttempts = 0;
    if (m_hooks.setAgentConnected)
        m_hooks.setAgentConnected(true);
    // A boot message held back while the link was down goes out now, and the return keeps the
    // clearing message below from following it.
    if (m_bootFinishedPending) {
        m_bootFinishedPending = false;
        sendMsgToAgent(AP_BOOT_FINISHED);
        return;
    }
    // The stored restore parameter is cleared only for a client that is neither logged in nor
    // started from a launch URL. Without the hook the client counts as not logged in.
    if (m_hooks.isLoggedIn && m_hooks.isLoggedIn())
        return;
    if (!startedFromLaunchUrl())
        sendMsgToAgent(AP_CLEAR_RESTORE_PARAM);
}

void ZoltWebSocketClient::onDisonnected()
{
    qDebug() << "Agent disconnected";
    if (m_hooks.setAgentConnected)
        m_hooks.setAgentConnected(false);
    if (!m_stopping)
        scheduleReconnect(false);
    emit closed();
}

void ZoltWebSocketClient::scheduleReconnect(bool immediate)
{
    // With an attempt already pending, a second call changes neither its delay nor the counter.
    if (m_stopping || m_agentReconnectTimer.isActive())
        return;
    // The delay is read before the counter rises, so the first drop after a connection waits for
    // entry 0 and the next failure for entry 1.
    const int delay = immediate ? 0 : backoff(m_agentAttempts);
    ++m_agentAttempts;
    if (m_agentAttempts <= 9)
        qDebug().nospace() << "Agent scheduleReconnect: attempt " << m_agentAttempts << ", delay = " << delay << "ms";
    m_agentReconnectTimer.start(delay);
}

void ZoltWebSocketClient::doReconnect()
{
    // The link may have come up, or be coming up, since the timer was armed: sendMsgToAgent() can
    // open it directly for a boot message.
    if (m_stopping || m_agentSocket->isValid())
        return;
    if (isBusy(m_agentSocket)) {
        qDebug() << "doReconnect: already connected/connecting";
        return;
    }
    openSocket(m_agentSocket, m_agentUrl);
}

void ZoltWebSocketClient::onRegistryConnected()
{
    qDebug() << "Agent registry connected";
    m_anchorWorked = true;
    m_registryAttempts = 0;
    // The registration is repeated on every new connection, so callers need not register again
    // after a drop.
    if (m_hasRegistryPayload)
        sendAutomationRegistryMessage(m_registryPayload);
}

void ZoltWebSocketClient::onRegistryDisconnected()
{
    qDebug() << "Agent registry disconnected";
    scheduleRegistryReconnect(false);
}

void ZoltWebSocketClient::scheduleRegistryReconnect(bool immediate)
{
    if (m_stopping || m_registryReconnectTimer.isActive())
        return;
    m_registryReconnectTimer.start(immediate ? 0 : backoff(m_registryAttempts));
    ++m_registryAttempts;
}

void ZoltWebSocketClient::doRegistryReconnect()
{
    if (m_stopping)
        return;
    if (!m_registrySocket->isValid() && !isBusy(m_registrySocket))
        openSocket(m_registrySocket, m_registryUrl);
}

// An empty object means there is nothing to send, and sendMsgToAgent() stops on it. Missing hooks
// give empty strings, or no notice at all.
QJsonObject ZoltWebSocketClient::actionMessage(int action) const
{
    const QString restore = m_hooks.restoreParam ? m_hooks.restoreParam() : QString();
    switch (action) {
    case AP_BOOT_FINISHED: {
        const bool skipRelaunch = QCoreApplication::arguments().contains(QStringLiteral("-skiprelaunch"));
        return {{"Method", "boot_finished"},
                {"sid", m_sid},
                {"assistPanelParam", m_hooks.assistPanelParam ? m_hooks.assistPanelParam() : QString()},
                {"restoreParam", restore},
                {"skipRelaunch", skipRelaunch ? "1" : "0"},
                {"pid", pidText()}};
    }
    // The JSON writer quotes the sid: a sid holding quotes or backslashes
    // cannot change the message.
    case AP_SHOTDOWN:
        return {{"Method", "ap_shotdown"}, {"sid", m_sid}};
    case AP_FREEZE_RELAUNCH:
        return {{"Method", "ap_freeze_relaunch"}, {"sid", m_sid}};
    case AP_RELAUNCH_NOW:
        return {{"Method", "relaunch_now"}, {"sid", m_sid}};
    case AP_OPEN_CANCELLED:
        return {{"Method", "open_cancelled"}, {"sid", m_sid}};
    case AP_REFRESH_RESTORE_PARAM:
        return {{"Method", "refreshRestoreParam"}, {"sid", m_sid}, {"restoreParam", restore}, {"pid", pidText()}};
    // Uses the same method name as the refresh, but with the fixed value "logout=1" in place of
    // the session's parameter.
    case AP_CLEAR_RESTORE_PARAM:
        return {{"Method", "refreshRestoreParam"}, {"sid", m_sid}, {"restoreParam", "logout=1"}, {"pid", pidText()}};
    case AP_LOGOUT_NOTICE: {
        const QJsonObject notice = m_hooks.logoutNotice ? m_hooks.logoutNotice() : QJsonObject();
        if (notice.isEmpty())
            return {};
        return {{"Method", "logoutNotice"}, {"sid", m_sid}, {"pid", pidText()}, {"notice", notice}};
    }
    default:
        return {};
    }
}

void ZoltWebSocketClient::sendMsgToAgent(int action)
{
    if (m_stopping)
        return;
    if (!m_agentSocket->isValid()) {
        qDebug() << "Agent websocket is not vaild";
        // Only the boot message outlives a closed link. It is remembered for onConnected(), and an
        // idle socket is opened at once instead of waiting for the back-off timer.
        if (action == AP_BOOT_FINISHED) {
            m_bootFinishedPending = true;
            if (!isBusy(m_agentSocket)) {
                qDebug() << "Try to reconnect agent";
                // The working URL is empty until open() has run, so the default stands in for it.
                openSocket(m_agentSocket, m_agentUrl.isEmpty() ? m_defaultAgentUrl : m_agentUrl);
            }
        }
        return;
    }
    if (action == AP_BOOT_FINISHED)
        emit agentCommand(MOVE_AP_TO_TOP);
    const QJsonObject message = actionMessage(action);
    if (message.isEmpty())
        return;
    const QString text = compact(message);
    qDebug() << "sendMsgToAgent action:" << actionName(action);
    if (action != AP_LOGOUT_NOTICE)
        qDebug() << "sendMsgToAgent command bytes:" << text.toUtf8().size();
    m_agentSocket->sendTextMessage(text);
    // After "relaunch_now" the agent is to start the client again: the end
    // is announced already and must not be turned into a plain quit.
    if (action == AP_SHOTDOWN || action == AP_OPEN_CANCELLED || action == AP_RELAUNCH_NOW) {
        m_shutdownAnnounced = true;
        // The process may end right after: the words must be out first.
        m_agentSocket->flush();
    }
}

void ZoltWebSocketClient::announceShutdown()
{
    if (m_stopping || m_shutdownAnnounced)
        return;
    // A link still in its handshake is already known to the agent, which
    // would take its drop for a crash: wait for it a little.
    if (!m_agentSocket->isValid() && isBusy(m_agentSocket)) {
        // This local loop lets the handshake go on while the application quits. It ends on a
        // connection, a failure or after 1500 ms, whichever comes first. onConnected() was
        // connected to the signal earlier, so its own messages go out before the shutdown message.
        QEventLoop wait;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
        connect(m_agentSocket, &QWebSocket::connected, &wait, &QEventLoop::quit);
        connect(m_agentSocket, &QWebSocket::disconnected, &wait, &QEventLoop::quit);
        bound.start(kShutdownLinkWaitMs);
        // User input is held back so that no click or key starts new work during the quit.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Checked again because the wait may have ended by failure or timeout. The announced flag is
    // set only by a real send, so a later call can still try.
    if (!m_agentSocket->isValid())
        return;
    qDebug() << "Agent: announcing the shutdown";
    sendMsgToAgent(AP_SHOTDOWN);
}

void ZoltWebSocketClient::onTextMessageReceived(const QString& message)
{
    qDebug() << "Agent Message received";
    // Commands are bare words compared exactly, not JSON. Unknown text is logged without its
    // content.
    if (message == QLatin1String("MoveToTop"))
        emit agentCommand(MOVE_AP_TO_TOP);
    else if (message == QLatin1String("GetApShotDown"))
        emit agentCommand(GET_AP_SHOTDOWN);
    else
        qDebug() << "Agent Unknown Message received";
}

void ZoltWebSocketClient::sendAutomationRegistryMessage(const QJsonObject& payload)
{
    if (payload.isEmpty() || m_stopping)
        return;
    const QString method = payload.value(QLatin1String("method")).toString();
    // The state is stored before the link is looked at: a registration made offline goes out on
    // connection, and an offline unregister simply leaves nothing to publish. Payloads with other
    // methods are not kept if the link is down.
    if (method == QLatin1String("register")) {
        m_registryPayload = payload;
        m_hasRegistryPayload = true;
    } else if (method == QLatin1String("unregister")) {
        m_registryPayload = QJsonObject();
        m_hasRegistryPayload = false;
    }
    if (m_registrySocket->isValid()) {
        m_registrySocket->sendTextMessage(compact(payload));
        return;
    }
    // Opens the link without waiting for the timer; the kept payload is then sent by
    // onRegistryConnected().
    if (!isBusy(m_registrySocket))
        openSocket(m_registrySocket, m_registryUrl.isEmpty() ? m_defaultRegistryUrl : m_registryUrl);
}
