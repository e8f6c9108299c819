// The server object's NATS link: the token from the server's configuration
// CGI, TCP (TLS when the server's web port is HTTPS) or WebSocket (direct or
// through the Center's proxy), the service subjects asked for on every new
// connection, and back-off retries. One retry is pending at a time: a new
// schedule replaces it, and reset, a new login attempt or the loss of the
// service cancel it.
#include "serverautonomy/qardunautonomy.h"

#include "appstate/certificatepinstore.h"
#include "appstate/localdatabase.h"
#include "appstate/tlspeertrust.h"
#include "appstate/zolthttp1nam.h"
#include "dataservice/zoltdataservice.h"
#include "nats/natsclient.h"

#include "LogRedaction.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Shared by the NATS links of all servers. A timer that is already running keeps the interval it
// was started with when these values are replaced.
NatsTiming g_timing;

QString maskedUrl(const QUrl& url)
{
    ZoltDataService* ds = ZoltDataService::instance();
    const QString text = url.toString();
    return ds ? ds->maskUrlSecrets(text) : text;
}

void natsNetworkLog(const QString& guid, const QString& text)
{
    if (ZoltDataService* ds = ZoltDataService::instance())
        ds->writeNetworkLog(guid, text);
}

// A NATS peer that no trusted authority vouches for is accepted only when
// the user pinned its certificate: for the port connected to, or else for
// the server's web port (the certificate accepted at sign-in, which the
// server also shows on its NATS port).
bool pinnedNatsPeer(const QString& host, int port, int webPort, const QSslCertificate& peer,
                    const QList<QSslError>& errors)
{
    const CertificatePinStore pins(QString::fromLatin1(LocalDatabase::kConnectionName));
    TlsPeerTrust::Decision d = TlsPeerTrust::decide(pins, host, port, peer, errors);
    // The web port's pin is consulted only when the first answer is RejectedUnpinned. Any other
    // decision for the NATS port stands, and an unknown or identical web port is not tried.
    if (d == TlsPeerTrust::Decision::RejectedUnpinned && webPort > 0 && webPort != port)
        d = TlsPeerTrust::decide(pins, host, webPort, peer, errors);
    if (d == TlsPeerTrust::Decision::AcceptedByPin)
        return true;
    QStringList texts;
    for (const QSslError& e : errors)
        texts << e.errorString();
    // Every outcome other than AcceptedByPin ends here. The warning carries the certificate's
    // fingerprint, so it can be compared with a pinned one.
    qWarning().noquote() << "[TlsPeerTrust] nats" << TlsPeerTrust::toString(d)
                         << host + QLatin1Char(':') + QString::number(port) << "sha256"
                         << CertificatePinStore::fingerprint(peer) << texts.join(QLatin1String("; "));
    return false;
}

} // namespace

void QArdunAutonomy::setNatsTiming(const NatsTiming& timing)
{
    g_timing = timing;
}

const NatsTiming& QArdunAutonomy::natsTiming()
{
    return g_timing;
}

// Doubles the base delay per step up to the maximum. With a base of 1000 ms and a maximum of
// 60000, step 0 gives 1000, step 3 gives 8000, and step 6 gives 64000, cut to 60000. The clamp to
// 20 and the 64-bit type keep the shift from overflowing however high the retry count climbs.
int QArdunAutonomy::natsBackoffDelay(int step)
{
    const int n = std::clamp(step, 0, 20);
    const qint64 delay = qint64(g_timing.backoffBaseMs) << n;
    return int(std::min<qint64>(delay, g_timing.backoffMaxMs));
}

// Gives the full interval of the pending timer, not the time left, or -1 when nothing is pending.
// Each scheduling method stops the other's timer, so the order of the two tests does not matter.
int QArdunAutonomy::pendingNatsStepMs() const
{
    if (m_natsStepTimer.isActive())
        return m_natsStepTimer.interval();
    if (m_natsReconnectTimer && m_natsReconnectTimer->isActive())
        return m_natsReconnectTimer->interval();
    return -1;
}

bool QArdunAutonomy::natsSupported()
{
    return isServiceSupported(QStringLiteral("nats"), QStringLiteral("nats"), QStringLiteral("nats_server"));
}

void QArdunAutonomy::scheduleNatsStep(NatsStep step, int delayMs)
{
    if (m_natsReconnectTimer)
        m_natsReconnectTimer->stop();
    // The single-shot flag doubles as the mark that the timer has been set up. Connecting on each
    // call would add another handler, and one timeout would then run the step several times.
    if (!m_natsStepTimer.isSingleShot()) {
        m_natsStepTimer.setSingleShot(true);
        connect(&m_natsStepTimer, &QTimer::timeout, this, [this] {
            ZoltDataService* ds = ZoltDataService::instance();
            // Nothing is fetched or opened for a session that has ended.
            if (!ds || !ds->isLoggedIn())
                return;
            if (m_natsStep == NatsStep::Token)
                getNatsToken();
            else
                natsConnect();
        });
    }
    // The handler reads m_natsStep only at the timeout, so the latest call decides both the step
    // and the delay.
    m_natsStep = step;
    m_natsStepTimer.start(delayMs);
}

// Stops both timers but leaves m_natsRetryCount alone, so the back-off continues from where it
// stood.
void QArdunAutonomy::cancelNatsSteps()
{
    m_natsStepTimer.stop();
    if (m_natsReconnectTimer)
        m_natsReconnectTimer->stop();
}

void QArdunAutonomy::releaseNatsClient(bool logIt)
{
    if (!m_natsClient)
        return;
    if (logIt)
        qDebug().noquote() << m_ip << "nats released";
    // Must come before the close: a disconnected signal raised by closing would otherwise reach
    // natsReconnect and schedule a retry for a link that was given up on purpose.
    disconnect(m_natsClient, nullptr, this, nullptr);
    m_natsClient->disconnect();
    m_natsClient->closeConnection();
    // Deferred deletion keeps the client alive until control is back in the event loop, in case
    // one of its own calls is still on the stack.
    m_natsClient->deleteLater();
    m_natsClient = nullptr;
}

// ---- token ----

void QArdunAutonomy::getNatsToken()
{
    // Asks for the token and returns at once; onReceiveNatsToken carries on with the connection or
    // with a retry.
    if (!m_networkManager)
        return;
    dropPendingReply(m_pendingTokenReply, this);
    QUrl target(url() + QStringLiteral("/apis/nats_config.cgi"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("act"), QStringLiteral("get_security_token"));
    // Encoded by hand because QUrlQuery leaves a plain "+" as it is and takes percent sequences as
    // already encoded.
    query.addQueryItem(QStringLiteral("sid"), QString::fromLatin1(QUrl::toPercentEncoding(m_sid)));
    target.setQuery(query);
    QNetworkRequest request(target);
    // A server that stops answering ends the request with an error, which leads to the retry in
    // onReceiveNatsToken. Without a limit the chain could wait here for good.
    request.setTransferTimeout(g_timing.tokenTimeoutMs);
    natsNetworkLog(m_guid, QStringLiteral("[SEND] nats_config.cgi get_security_token\r\n") + maskedUrl(target));
    QNetworkReply* reply = m_networkManager->get(request);
    m_pendingTokenReply = reply;
    capReplySize(reply);
    connect(reply, &QNetworkReply::finished, this, &QArdunAutonomy::onReceiveNatsToken);
}

// The branches below only log or store; whether to connect or retry is decided at the end, by
// whether m_natsToken holds anything. So a network error, bad JSON, a refusal and an answer
// without a token all take the same way to the back-off.
void QArdunAutonomy::onReceiveNatsToken()
{
    m_pendingTokenReply.clear();
    if (auto* reply = qobject_cast<QNetworkReply*>(sender())) {
        if (reply->error() != QNetworkReply::NoError) {
            const QString status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString();
            natsNetworkLog(m_guid, QStringLiteral("[NATS_RECV] nats_config.cgi get_security_token %1\r\n").arg(status) +
                                   reply->errorString());
            qDebug().noquote() << m_ip << maskedUrl(reply->url()) << status << reply->errorString();
        } else {
            const QByteArray body = reply->readAll();
            // The body can contain the token, so it passes through redactForLog before it is
            // written.
            natsNetworkLog(m_guid, QStringLiteral("[NATS_RECV] nats_config.cgi get_security_token\r\n") +
                                   QString::fromUtf8(redactForLog(QString::fromUtf8(body))));
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
            const QJsonObject o = doc.object();
            if (error.error != QJsonParseError::NoError) {
                qWarning().noquote() << "nats token parse error at" << error.offset << ":" << error.errorString();
            } else if (!o.isEmpty() && o.value(QLatin1String("ret_code")).isDouble() &&
                       o.value(QLatin1String("ret_code")).toInt() != 0) {
                qDebug().noquote() << m_ip << "nats token refused" << o.value(QLatin1String("ret_code")).toInt();
            } else if (o.value(QLatin1String("orv-nats-token")).isString()) {
                m_natsToken = o.value(QLatin1String("orv-nats-token")).toString();
            }
        }
        reply->deleteLater();
    }
    if (!m_natsToken.isEmpty()) {
        natsConnect();
        return;
    }
    // Computed before the count goes up, so the first failure waits the base delay and the second
    // twice that.
    const int delay = natsBackoffDelay(m_natsRetryCount);
    ++m_natsRetryCount;
    qDebug().noquote() << m_ip << "nats try to get token in" << delay / 1000 << "seconds. " << m_natsRetryCount;
    scheduleNatsStep(NatsStep::Token, delay);
}

// ---- connection ----

QString QArdunAutonomy::buildNatsWsUrl()
{
    // An empty path means the server has no WebSocket endpoint for NATS; natsConnect tests for
    // this before it calls here.
    if (m_natsWsPath.isEmpty())
        return {};
    ZoltDataService* ds = ZoltDataService::instance();
    if (ds && ds->shouldRouteAutonomyViaProxy(m_lid))
        return QStringLiteral("%1/%2/%3").arg(ds->getAutonomyBaseUrl(m_lid, true), prefix(), m_natsWsPath);
    return QStringLiteral("%1://%2:%3/%4/%5")
        .arg(m_useSSL ? "wss" : "ws", m_ip)
        .arg(m_port)
        .arg(prefix(), m_natsWsPath);
}

// Opens a new link in place of any existing one. Without a token it only starts the token request,
// whose handler calls back here once it has one; with an empty token that handler schedules a
// retry instead, so the two cannot call each other in a loop.
void QArdunAutonomy::natsConnect()
{
    if (m_natsToken.isEmpty()) {
        getNatsToken();
        return;
    }
    // A retry still pending would otherwise fire later and tear down the link opened here.
    cancelNatsSteps();
    if (m_natsClient) {
        qDebug().noquote() << m_ip << "nats close connection" << m_natsClient->transportKind();
        releaseNatsClient(false);
        // Subscription ids are valid only for the connection that issued them, so those of the
        // closed client are reset.
        for (SubjectInfo& info : m_subjectInfos) {
            info.eventSid = 0;
            info.liveSid = 0;
            info.pingSid = 0;
        }
    }
    auto* client = new Nats::Client(this);
    m_natsClient = client;
    connect(client, &Nats::Client::error, this, [this, client](const QString& text) {
        // A server without TLS on its NATS port, while its web port is
        // HTTPS, is refused at every step: worth a warning each time.
        if (client->transportKind() == QLatin1String("TLS"))
            qWarning().noquote() << m_ip << "nats" << client->transportKind() << "error:" << text;
        else
            qDebug().noquote() << m_ip << "nats" << client->transportKind() << "error:" << text;
    });
    // A refused token must not be used again; with it gone, the next natsConnect fetches a new
    // one.
    connect(client, &Nats::Client::authorizationViolated, this, [this] { m_natsToken.clear(); });
    connect(client, &Nats::Client::disconnected, this, &QArdunAutonomy::natsReconnect);

    Nats::Options options;
    options.user = m_userName;
    options.authToken = m_natsToken;
    // Copied so that the check works with the port in force when the connection was started and
    // does not have to reach back into this object.
    const int webPort = m_port;
    options.trustUnverifiedPeer = [webPort](const QString& host, int port, const QSslCertificate& peer,
                                            const QList<QSslError>& errors) {
        return pinnedNatsPeer(host, port, webPort, peer, errors);
    };
    // Retry counts 0, 1 and 2 use connectTimeoutMs; from 3 on slowConnectTimeoutMs applies.
    client->setConnectTimeout(m_natsRetryCount < 3 ? g_timing.connectTimeoutMs : g_timing.slowConnectTimeoutMs);
    // Shared by the TCP and WebSocket paths. The reply to "show.subject" and later
    // "update.subject" messages go to the same method; the last argument tells them apart.
    auto onConnected = [this, client] {
        qDebug().noquote() << m_ip << "nats connected via" << client->transportKind();
        client->request(QStringLiteral("show.subject"), QStringLiteral("show subject"),
                        [this](QString m, QString i, QString s) { onSubjectReceived(m, i, s, false); });
        client->subscribe(QStringLiteral("update.subject"),
                          [this](QString m, QString i, QString s) { onSubjectReceived(m, i, s, true); });
    };
    ZoltDataService* ds = ZoltDataService::instance();
    const bool viaProxy = ds && ds->shouldRouteAutonomyViaProxy(m_lid);
    if (m_natsWsPath.isEmpty()) {
        if (viaProxy) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // The time is stored only when a warning is written, so the interval runs from the
            // last warning. With 60000 ms and a warning at 100000, a try at 130000 logs at debug
            // level and one at 160000 warns again.
            if (now - m_lastProxySuppressLogMs < g_timing.proxyWarningIntervalMs) {
                qDebug().noquote() << "[AutonomyProxy] NATS TCP suppressed (rate-limited)"
                                   << "lid=" + m_lid;
            } else {
                m_lastProxySuppressLogMs = now;
                qWarning().noquote() << QStringLiteral(
                                            "[AutonomyProxy] NATS TCP suppressed lid=%1 ip=%2 — autonomy does not "
                                            "advertise WS-NATS and proxy routing is required; event subscription "
                                            "unavailable until autonomy supports WS-NATS or proxy routing is no longer "
                                            "required")
                                            .arg(m_lid, m_ip);
            }
            // No connection is opened, but the retry keeps checking whether a WebSocket path has
            // appeared or the proxy is no longer needed. The token is kept, so the next try does
            // not ask for it again. The unused client is released by that try.
            const int delay = natsBackoffDelay(m_natsRetryCount);
            ++m_natsRetryCount;
            scheduleNatsStep(NatsStep::Connect, delay);
            return;
        }
        // With HTTPS on the web port the NATS port is asked for TLS from the
        // start: an INFO line that says otherwise cannot turn it off.
        QUrl url;
        url.setScheme(m_useSSL ? QStringLiteral("tls") : QStringLiteral("nats"));
        url.setHost(m_ip);
        // The NATS port comes from the timing settings; m_port is the web port and serves only the
        // WebSocket address and the pin check.
        url.setPort(g_timing.tcpPort);
        client->connect(url, options, onConnected);
        return;
    }
    const QString wsUrl = buildNatsWsUrl();
    if (viaProxy)
        qDebug().noquote()
            << QStringLiteral("[AutonomyProxy] NATS WS via Center proxy lid=%1 ip=%2 url=%3").arg(m_lid, m_ip, wsUrl);
    m_natsUrl = wsUrl;
    qDebug().noquote() << m_ip << "nats connecting via websocket:" << wsUrl;
    client->connect(QUrl(wsUrl), options, onConnected);
}

// Runs when the client reports a lost link. The token is cleared even if no retry follows, so
// whichever connection comes next begins with a token request, although the step scheduled here is
// Connect.
void QArdunAutonomy::natsReconnect()
{
    qDebug().noquote() << m_ip << "nats disconnected" << (m_natsClient ? m_natsClient->transportKind() : QString());
    m_natsToken.clear();
    ZoltDataService* ds = ZoltDataService::instance();
    if (!ds || !ds->isLoggedIn() || !natsSupported())
        return;
    const int delay = natsBackoffDelay(m_natsRetryCount);
    ++m_natsRetryCount;
    qDebug().noquote() << m_ip << "nats try to reconnect in" << delay / 1000 << "seconds. " << m_natsRetryCount;
    scheduleNatsStep(NatsStep::Connect, delay);
}

// Gathers a burst of requests into one connection: each call restarts the timer. With 500 ms,
// calls at 0, 100 and 200 lead to one natsConnect at 700. It neither reads nor raises the retry
// count, and it replaces a pending back-off step.
void QArdunAutonomy::scheduleNatsReconnect()
{
    m_natsStepTimer.stop();
    if (!m_natsReconnectTimer) {
        m_natsReconnectTimer = new QTimer(this);
        m_natsReconnectTimer->setSingleShot(true);
        connect(m_natsReconnectTimer, &QTimer::timeout, this, [this] {
            // Login and NATS support may have changed while the timer ran, so both are checked at
            // the timeout.
            ZoltDataService* ds = ZoltDataService::instance();
            if (ds && ds->isLoggedIn() && natsSupported())
                natsConnect();
        });
    }
    m_natsReconnectTimer->setInterval(g_timing.coalesceMs);
    m_natsReconnectTimer->start();
}
