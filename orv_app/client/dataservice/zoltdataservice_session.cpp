// Session start, stop and renewal, the login notice and the local-address probe.
#include "dataservice/zoltdataservice.h"
#include "dataservice/federateboxnotifygate.h"
#include "dataservice/zoltconcurrentrun.h"

#include "appstate/globaldata.h"

#include <QDebug>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QUdpSocket>
#include <QtConcurrent/QtConcurrentRun>

using namespace ArdunAgentData;

uint ZoltDataService::run(bool isVodiz)
{
    if (isVodiz && m_isVodiz != !m_isFederate) {
        m_isVodiz = !m_isFederate;
        emit isVodizChanged();
    }
    if (m_isKeldrum) {
        m_apiPrefix = QStringLiteral("zuzavoruru");
        emit apiPrefixChanged();
    } else if (m_isVodiz && m_apiPrefix == QLatin1String("orvpro")) {
        m_apiPrefix = QStringLiteral("dirododa");
        emit apiPrefixChanged();
    }
    if (m_connectStatus != Connecting)
        setConnectStatus(Connecting);
    emit connecting();
    setLoggedIn(true);
    if (!m_isFederate)
        sendLoginNotice();
    IFederateBox* box = m_federateBox.load();
    if (!box) {
        qDebug() << "ORV Client"
                 << "Ardun run fail. federate box is nullptr.";
        return 0xD3100302;
    }
    if (!m_isFederate)
        box->SetNasOSType(m_nasOSType == Peloscloud ? Meros : m_nasOSType);
    int type = 0;
    if (m_isKeldrum)
        type = 6;
    else if (m_apiPrefix == QLatin1String("orvsurveillance"))
        type = 4;
    else if (m_isVodiz)
        type = 2;
    return box->Start(type);
}

void ZoltDataService::sendLoginNotice()
{
    FederateBoxRef box = federateBoxRef();
    if (!box) {
        qDebug() << "ORV Client"
                 << "Ardun auth login notice fail. federate box is nullptr.";
        return;
    }
    // The address is the GUI thread's; the task gets a copy.
    zoltPoolPostOnBox(std::move(box), [this, localIp = m_localIp](IFederateBox* b) {
        const QByteArray host = QHostInfo::localHostName().toUtf8();
        if (isLoggedIn())
            qDebug() << "login localHostName:" << host << "localIP" << localIp;
        const uint32_t r = b->SendLoginNotice(nextRequestId(), true, host.toStdString(), localIp.toStdString());
        qDebug().noquote() << "AuthLoginNotice result:" << QString::number(r, 16);
        emit authLoginNoticeResult(r);
    });
}

uint ZoltDataService::stop()
{
    if (m_sessionStopped.exchange(true))
        return 0;
    if (m_federateBox.load())
        emit sendCommandToAgent(ZoltWebSocketClient::AP_LOGOUT_NOTICE);
    releaseFederateBox();
    return 0;
}

QString ZoltDataService::probeLocalAddress() const
{
    return probeLocalAddress(m_ip, m_port);
}

QString ZoltDataService::probeLocalAddress(const QString& ip, unsigned port)
{
    // A connected datagram socket learns the route toward the login host
    // without sending anything, and without contacting anyone else.
    QHostAddress target(ip);
    if (target.isNull()) {
        const QHostInfo info = QHostInfo::fromName(ip);
        if (!info.addresses().isEmpty())
            target = info.addresses().constFirst();
    }
    if (!target.isNull()) {
        QUdpSocket socket;
        socket.connectToHost(target, quint16(port ? port : 80));
        if (socket.waitForConnected(5000) && !socket.localAddress().isNull()) {
            QHostAddress local = socket.localAddress();
            bool ok = false;
            const QHostAddress v4(local.toIPv4Address(&ok));
            return ok ? v4.toString() : local.toString();
        }
    }
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && a != QHostAddress(QHostAddress::LocalHost))
            return a.toString();
    return {};
}

void ZoltDataService::reconnect()
{
    IFederateBox* box = m_federateBox.load();
    if (box && m_renewalWatcher)
        return; // a renewal is running: this tick waits for it
    const quint64 generation = federateBoxGeneration();
    // Only for the box this tick started with (a logout or a new login
    // may have replaced it meanwhile).
    auto restart = [this, generation](IFederateBox* b) {
        if (generation != federateBoxGeneration() || b != m_federateBox.load())
            return;
        b->Stop();
        if (m_connectStatus != Connecting)
            setConnectStatus(Connecting);
        qDebug() << "reconnect";
        emit connecting();
        b->SetNotify(FederateBoxNotifyGate::of(this));
        b->Start(-1);
        if (m_reconnectTimer.isActive()) {
            m_reconnectTimer.stop();
            qDebug() << "stop guard status timer";
        }
    };
    if (!box) {
        if (m_reconnectTimer.isActive()) {
            m_reconnectTimer.stop();
            qDebug() << "stop guard status timer";
        }
        return;
    }
    if (!getSessionId().isEmpty()) {
        restart(box);
        return;
    }
    if (m_isWebLogin && m_password.isEmpty() && !m_useZidLogin) {
        qDebug() << "Renew SID skipped: no cached credential, request re-login";
        requestRelogin();
        return;
    }
    logConnectionLine();
    const int nas = m_nasOSType;
    if (nas != Meros && nas != Peloscloud && nas != Daros) {
        qWarning() << "Unknown nasOSType" << nas;
        restart(box);
        return;
    }
    const uint32_t requestId = nextRequestId();
    const bool web = m_isWebLogin;
    RenewFunction renew = m_renew;
    if (!renew) {
        renew = [requestId, nas, web](IFederateBox* b, QString* newSid) -> uint32_t {
            if (nas == Daros) {
                auto tokens = std::make_shared<DarosTokenData>();
                const uint32_t r = b->DarosTokenLogin(requestId, web, true, tokens);
                *newSid = QString::fromStdString(tokens->access_token);
                return r;
            }
            auto login = std::make_shared<AuthLoginData>();
            const uint32_t r = b->AuthLogin(requestId, false, true, login);
            *newSid = QString::fromStdString(login->auth_sid);
            return r;
        };
    }
    // The login runs on the pool; this thread only waits for its watcher or
    // the deadline, and later ticks return while it runs.
    auto* watcher = new QFutureWatcher<std::pair<uint32_t, QString>>(this);
    m_renewalWatcher = watcher;
    auto* deadline = new QTimer(watcher);
    deadline->setSingleShot(true);
    auto done = [this, watcher, box, generation, requestId, nas, restart](bool finished) {
        if (m_renewalWatcher != watcher)
            return;
        m_renewalWatcher = nullptr;
        watcher->deleteLater();
        if (generation != federateBoxGeneration())
            return;
        uint32_t r = 0xD2300001;
        QString sid;
        if (finished) {
            std::tie(r, sid) = watcher->result();
        } else {
            box->AbortCGI(requestId);
            qDebug() << (nas == Daros ? "Renew Daros token timeout" : "Renew SID timeout");
        }
        if (r == 0) {
            setSessionId(sid);
            QString masked = sid;
            for (int i = 1; i + 1 < masked.size(); ++i)
                masked[i] = QLatin1Char('x');
            qDebug().noquote() << "Renew SID:" << masked;
            emit authenticationResult(0);
            emit sidValidityChanged(0);
            restart(box);
            return;
        }
        qDebug().noquote() << QStringLiteral("Renew SID fail, ret = 0x%1").arg(r, 0, 16);
        if (!m_isWebLogin && r != 0xD2300107) {
            emit authenticationResult(r);
            restart(box);
        } else {
            emit authenticationResult(0xD2300114);
        }
    };
    connect(watcher, &QFutureWatcherBase::finished, this, [done] { done(true); });
    connect(deadline, &QTimer::timeout, this, [done] { done(false); });
    watcher->setFuture(zoltConcurrentRunOnBox(federateBoxRef(), [renew](IFederateBox* b) {
        QString sid;
        const uint32_t r = renew(b, &sid);
        return std::make_pair(r, sid);
    }));
    deadline->start(m_renewalTimeoutMs);
}

void ZoltDataService::logoutSID()
{
    IFederateBox* box = m_federateBox.load();
    if (!box || getSessionId().isEmpty())
        return;
    const int nas = m_nasOSType;
    if (nas != Meros && nas != Peloscloud && nas != Daros)
        return;
    const uint32_t id = nextRequestId();
    if (nas == Daros)
        zoltPoolPost(federateBoxRef(), &IFederateBox::LogoutDarosToken, id);
    else
        zoltPoolPost(federateBoxRef(), &IFederateBox::LogoutSID, id);
}

void ZoltDataService::testError(int code)
{
    FederateErrorRecord e;
    e.host = m_ip.toStdString();
    e.port = int32_t(m_port);
    e.error_code = code;
    e.message = "Fake Error";
    OnErrorCode(&e);
}
