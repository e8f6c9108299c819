// Sign-in: the session box a login needs (creation, host normalisation, the
// client id, the local-address probe), the password, trusted-device and
// network-OS token sign-ins with their two-step continuation, and the abort
// of everything still pending on the box.
//
// The sign-ins wait on the GUI thread in a local event loop while the box
// call runs on the pool: the screens (the login dialog, the profile login)
// read the result synchronously. Each wait is bounded, ended early by
// abortLoopExec, and survives the service's deletion; a sign-in started
// during a wait supersedes it through the request ids.
#include "dataservice/zoltdataservice.h"
#include "dataservice/federateboxnotifygate.h"

#include "appstate/globaldata.h"
#include "discovery/discoverytypes.h"
#include "settings/zoltsetting.h"
#include "videoplayer/pooltask.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace ArdunAgentData;

namespace {
constexpr uint32_t kNoBox = 0xD2403408;
constexpr uint32_t kBusyOrNoAnswer = 0xD2300001;
constexpr uint32_t kNeedTwoStep = 0xD2300114;
constexpr uint32_t kTwoStepFailed = 0xD2300115;
constexpr uint32_t kNoSessionId = 0xD2300118;

QString hex(uint32_t code)
{
    return QString::number(code, 16);
}

void clientLog(const QString& line)
{
    if (GlobalData* gd = GlobalData::instance())
        gd->clientLog(line);
}
} // namespace

QString ZoltDataService::maskSessionId(const QString& sid)
{
    QString masked = sid;
    for (int i = 1; i + 1 < masked.size(); ++i)
        masked[i] = QLatin1Char('x');
    return masked;
}

bool ZoltDataService::savePasswordSetting() const
{
    return ZoltSetting::instance()->property("savePwd").toBool();
}

bool ZoltDataService::waitForPoolCall(std::function<uint32_t()> call, int ms, bool abortable, uint32_t* result,
                                      bool* gone, std::function<void(uint32_t)> onLate)
{
    QPointer<ZoltDataService> self(this);
    auto* watcher = new QFutureWatcher<uint32_t>;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (abortable)
        QObject::connect(this, &ZoltDataService::abortLoopExec, &loop, &QEventLoop::quit);
    // Deleting the service quits the wait too.
    QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    watcher->setFuture(videoplayer::runOnPool(QThreadPool::globalInstance(), std::move(call)));
    timer.start(ms);
    loop.exec();
    *gone = self.isNull();
    const bool finished = watcher->isFinished();
    if (finished)
        *result = watcher->result();
    // A call that outlived its wait finishes on its own; the watcher only
    // detaches, or hands its result over when the caller asked for it.
    if (!finished && onLate) {
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, onLate] {
            onLate(watcher->result());
            watcher->deleteLater();
        });
        return false;
    }
    watcher->deleteLater();
    return finished && !*gone;
}

void ZoltDataService::logConnectionLine() const
{
    clientLog(QStringLiteral("[Connection] %1 %2 %3@%4:%5")
                  .arg(m_useSSL ? QStringLiteral("Secure connect to") : QStringLiteral("Connect to"),
                       m_isFederate ? QStringLiteral("ORV Pro Center") : QStringLiteral("ORV Pro / Vodiz"), m_user,
                       m_ip)
                  .arg(m_port));
}

void ZoltDataService::setUserID(const QString& value)
{
    if (value == m_userID)
        return;
    m_userID = value;
    emit userIDChanged();
}

void ZoltDataService::setDeviceID(const QString& value)
{
    if (value == m_deviceID)
        return;
    m_deviceID = value;
    emit deviceIDChanged();
}

void ZoltDataService::setUseZidLogin(bool value)
{
    if (value == m_useZidLogin)
        return;
    m_useZidLogin = value;
    emit useZidLoginChanged();
}

void ZoltDataService::setConnectingMethod(const QString& value)
{
    if (value == m_connectingMethod)
        return;
    m_connectingMethod = value;
    emit connectingMethodChanged();
}

// ---- box creation ----

void ZoltDataService::normaliseLoginHost()
{
    QString host = m_ip.trimmed();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QString zone;
    int pct = int(host.indexOf(QLatin1String("%25"), 0, Qt::CaseInsensitive));
    if (pct >= 0) {
        zone = host.mid(pct + 3);
        host = host.left(pct);
    } else if ((pct = int(host.indexOf(QLatin1Char('%')))) >= 0) {
        zone = host.mid(pct + 1);
        host = host.left(pct);
    }
    QHostAddress address;
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol) {
        const QString bare = zone.isEmpty() ? host : host + QLatin1Char('%') + zone;
        setIp(bare);
        qInfo().noquote() << "[createArdunAgent] IPv6 literal host kept bare:" << bare;
    } else if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        setIp(host);
    } else {
        const QUrl asUrl((m_useSSL ? QStringLiteral("https://") : QStringLiteral("http://")) + m_ip.trimmed());
        setIp(asUrl.host().isEmpty() ? host : asUrl.host());
        QHostInfo::lookupHost(m_ip, this, &ZoltDataService::onHostLookedUp);
    }
}

int ZoltDataService::createArdunAgent()
{
    if (m_federateBox.load())
        return 1;
    // The session-expired latch is cleared by the creation: a later expiry
    // may ask for a new login again.
    IFederateBox* box = createFederateBox(m_isFederate ? 7 : 0);
    if (!box)
        return -1;
    normaliseLoginHost();
    if (m_connectingMethod == QLatin1String("cloud") && !buildRelayTunnel())
        return -1;
    if (m_clientId.isEmpty()) {
        QString mac;
        if (GlobalData* gd = GlobalData::instance())
            mac = gd->macAddress();
        const QByteArray digest = QCryptographicHash::hash((m_user + mac).toLatin1(), QCryptographicHash::Sha1);
        m_clientId = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(digest.toBase64())));
    }
    qDebug().noquote() << "clientID:" << m_clientId;

    if (!m_localAddressWatcher) {
        m_localAddressWatcher = new QFutureWatcher<QString>(this);
        connect(m_localAddressWatcher, &QFutureWatcherBase::finished, this, &ZoltDataService::onLocalAddressProbed);
        m_localAddressWatcher->setFuture(videoplayer::runOnPool(
            QThreadPool::globalInstance(), [ip = m_ip, port = m_port] { return probeLocalAddress(ip, port); }));
    }

    const int type = loginServerType();
    const QByteArray host = m_ip.toLocal8Bit();
    const QByteArray sid = getSessionId().toLocal8Bit();
    const QByteArray user = m_user.toUtf8();
    const QByteArray pass = m_password.toUtf8();
    const QByteArray refresh = m_refreshToken.toLocal8Bit();
    const QByteArray client = m_clientId.toLocal8Bit();
    const uint32_t r = box->Init(type, host.constData(), int32_t(m_port), sid.constData(), m_useSSL ? 1 : 0,
                                 user.constData(), pass.constData(), m_nasOSType == Peloscloud ? Meros : m_nasOSType,
                                 refresh.constData(), client.constData());
    qDebug().noquote() << "FederateBox Init result:" << hex(r);
    if (r != 0)
        return 0;
    box->SetNotify(FederateBoxNotifyGate::of(this));
    applyDumpLogSetting();
    return 1;
}

void ZoltDataService::onHostLookedUp(const QHostInfo& info)
{
    if (info.error() != QHostInfo::NoError) {
        qDebug().noquote() << "Address lookup fail:" << info.errorString();
        return;
    }
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            qDebug().noquote() << "Address found:" << a.toString();
            m_resolvedHostAddresses[info.hostName()] = a.toString();
            return;
        }
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv6Protocol) {
            qDebug().noquote() << "Address found:" << a.toString();
            m_resolvedHostAddresses[info.hostName()] = QStringLiteral("[%1]").arg(a.toString());
            return;
        }
}

void ZoltDataService::onLocalAddressProbed()
{
    QFutureWatcher<QString>* watcher = m_localAddressWatcher;
    m_localAddressWatcher = nullptr;
    if (!watcher)
        return;
    m_localAddress = watcher->result();
    m_localIp = m_localAddress;
    const bool local = m_connectingMethod != QLatin1String("cloud") &&
                       (m_ip == QLatin1String("127.0.0.1") || m_ip == QLatin1String("localhost") ||
                        (!m_localAddress.isEmpty() && m_ip == m_localAddress));
    if (local != m_isLocalHost) {
        m_isLocalHost = local;
        emit isLocalHostChanged();
    }
    watcher->deleteLater();
}

void ZoltDataService::setupArdunAgent(bool reset)
{
    if (!reset && m_federateBox.load())
        return;
    if (m_relayConnecting) {
        qWarning() << "[P2P] login already connecting through Tethra, ignoring setupArdunAgent()";
        return;
    }
    resetAccessRight();
    releaseFederateBox();
    createArdunAgent();
}

bool ZoltDataService::abortAllCGI()
{
    IFederateBox* box = m_federateBox.load();
    if (!box)
        return false;
    const uint32_t r = box->AbortCGI(uint32_t(-1));
    qDebug().noquote() << QStringLiteral("abortAllCGI ret = 0x%1").arg(hex(r));
    return true;
}

void ZoltDataService::continueLogin()
{
    if (IFederateBox* box = m_federateBox.load())
        box->ContinueLogin();
}

// ---- sign-in ----

bool ZoltDataService::failAuthentication(uint32_t code)
{
    abortAllCGI();
    releaseFederateBox();
    if (inLocalMultiServerMode()) {
        qDebug() << "skip none local multi server auth notify";
        return false;
    }
    qDebug().noquote() << QStringLiteral("Get SID fail, ret = 0x%1").arg(hex(code));
    emit authenticationResult(code);
    return false;
}

bool ZoltDataService::authentication(bool isVodiz, qlonglong requestID)
{
    emit authenticationRequested(isVodiz, double(requestID));
    IFederateBox* box = m_federateBox.load();
    if (!box) {
        qDebug() << "ArdunAgent is not existed";
        emit authenticationResult(kNoBox);
        return false;
    }
    if (m_sessionBoxBusy) {
        qDebug() << "ArdunAgent is not ready";
        emit authenticationResult(kBusyOrNoAnswer);
        return false;
    }
    if (isVodiz && m_isVodiz != !m_isFederate) {
        m_isVodiz = !m_isFederate;
        emit isVodizChanged();
    }
    logConnectionLine();
    if (m_nasOSType == Daros)
        return darosAuthentication(box, requestID);
    return merosAuthentication(box, requestID);
}

bool ZoltDataService::merosAuthentication(IFederateBox* box, qlonglong requestID)
{
    auto record = std::make_shared<AuthLoginData>();
    QString ztoken;
    if (m_useZidLogin) {
        QString token;
        if (GlobalData* gd = GlobalData::instance())
            token = gd->getZIDAccessToken(m_userID);
        const QString deviceName =
            GlobalData::instance() ? GlobalData::instance()->getZIDCloudDeviceName(m_deviceID) : QString();
        if (token.isEmpty()) {
            qDebug() << "[ZID login] no access token for userID" << m_userID << "-> prompt re-sign-in";
            // Nothing was asked of the server, but the box set up for this
            // sign-in goes as with a refused token: no later step may find it.
            abortAllCGI();
            releaseFederateBox();
            emit zidReauthRequiredOnConnect(m_userID, deviceName);
            return false;
        }
        record->auth_sid = QStringLiteral("zid_access_token=%1&zid_user_id=%2")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(token)),
                                    QString::fromLatin1(QUrl::toPercentEncoding(m_userID)))
                               .toStdString();
        record->use_token_login = true;
        qDebug() << "[ZID login] exchanging ZOLT ID token for sid, userID" << m_userID << "deviceID" << m_deviceID;
    } else {
        if (GlobalData* gd = GlobalData::instance())
            ztoken = gd->queryDBRecordEncrypt(QStringLiteral("ztoken"),
                                              gd->getSingleServerLoginMemberGUID(m_loginProfileGUID), QString());
        if (savePasswordSetting() && !m_isFederate && !ztoken.isEmpty())
            record->auth_sid = ("force_to_check_2sv=1&ztoken=" + ztoken).toStdString();
    }
    const bool tokenSent = !record->auth_sid.empty() && !m_useZidLogin;
    const bool web = m_isWebLogin;
    const quint64 generation = federateBoxGeneration();

    // One sign-in request: false when it is superseded, did not finish in
    // time, or the service went away (`stop` says which end applies).
    enum class End { Done, Superseded, NoAnswer, Gone };
    auto signIn = [&](std::shared_ptr<AuthLoginData> rec, int ms, uint32_t* result) {
        const uint32_t id = nextRequestId();
        m_lastLoginRequestId = id;
        bool gone = false;
        const bool finished =
            waitForPoolCall([ref = federateBoxRef(), id, web, rec] { return ref->AuthLogin(id, web, true, rec); }, ms,
                            true, result, &gone);
        if (gone)
            return End::Gone;
        if (requestID >= 0 && requestID != m_loginRequestID) {
            qDebug() << "skip authentication requestID different!" << requestID << m_loginRequestID;
            return End::Superseded;
        }
        // The box may have been released while waiting (a logout or a newer
        // sign-in); its pending requests went with it.
        if (generation == federateBoxGeneration())
            box->AbortCGI(id);
        return finished ? End::Done : End::NoAnswer;
    };

    uint32_t result = kBusyOrNoAnswer;
    End end = signIn(record, m_loginWaits.authMs, &result);
    if (end == End::Gone || end == End::Superseded)
        return false;
    if (end == End::NoAnswer) {
        qDebug() << "Get SID timeout or cancel";
        return failAuthentication(kBusyOrNoAnswer);
    }
    setLoginReplyUsername(QString::fromStdString(record->username));

    // A refused trusted-device token: once more with the password alone.
    if (result != 0 && tokenSent) {
        auto retry = std::make_shared<AuthLoginData>();
        end = signIn(retry, m_loginWaits.retryMs, &result);
        if (end == End::Gone || end == End::Superseded)
            return false;
        if (end == End::NoAnswer) {
            qDebug() << "Get SID (2-step verification retry) timeout or cancel";
            return failAuthentication(kBusyOrNoAnswer);
        }
        record->auth_sid = result == 0 ? retry->auth_sid : std::string();
        setLoginReplyUsername(QString::fromStdString(retry->username));
    }
    qDebug().noquote() << "meros authentication result(): 0x" + hex(result);

    if (result == 0) {
        const QString sid = QString::fromStdString(record->auth_sid);
        if (sid.isEmpty())
            return failAuthentication(kNoSessionId);
        setSessionId(sid);
        qDebug().noquote() << "Get SID:" << maskSessionId(sid);
        recordConnectionHistory();
        emit authenticationResult(0);
        return true;
    }
    if (result == kNeedTwoStep) {
        qDebug() << "Need two-step verification";
        emit authenticationResult(kNeedTwoStep);
        return true;
    }
    if (m_useZidLogin) {
        qDebug().noquote() << "[ZID login] failed, res=0x" + hex(result)
                           << "access_token_ret=" + QString::number(record->access_token_ret);
        abortAllCGI();
        releaseFederateBox();
        if (record->access_token_ret == -3)
            emit zidReauthRequiredOnConnect(m_userID, GlobalData::instance()
                                                          ? GlobalData::instance()->getZIDCloudDeviceName(m_deviceID)
                                                          : QString());
        else
            emit zidLoginFailed(record->access_token_ret);
        return false;
    }
    return failAuthentication(result);
}

bool ZoltDataService::darosAuthentication(IFederateBox* box, qlonglong requestID)
{
    auto record = std::make_shared<DarosTokenData>();
    const uint32_t id = nextRequestId();
    m_lastLoginRequestId = id;
    const bool web = m_isWebLogin;
    const quint64 generation = federateBoxGeneration();
    uint32_t result = kBusyOrNoAnswer;
    bool gone = false;
    const bool finished = waitForPoolCall(
        [ref = federateBoxRef(), id, web, record] { return ref->DarosTokenLogin(id, web, true, record); },
        m_loginWaits.darosMs, true, &result, &gone);
    if (gone)
        return false;
    if (requestID >= 0 && requestID != m_loginRequestID) {
        qDebug() << "skip authentication requestID different!" << requestID << m_loginRequestID;
        return false;
    }
    if (generation == federateBoxGeneration())
        box->AbortCGI(id);
    if (!finished) {
        qDebug() << "Get Daros token timeout or cancel";
        return failAuthentication(kBusyOrNoAnswer);
    }
    qDebug().noquote() << "daros authentication result(): 0x" + hex(result);
    if (result != 0)
        return failAuthentication(result);
    setSessionId(QString::fromStdString(record->access_token));
    setDarosTokenType(QString::fromStdString(record->token_type));
    m_refreshToken = QString::fromStdString(record->refresh_token);
    qDebug() << "Get Daros token, length:" << record->access_token.size();
    recordConnectionHistory();
    emit authenticationResult(0);
    return true;
}

bool ZoltDataService::twoStepAuthentication(bool isCode, QString code)
{
    if (code.isEmpty()) {
        emit authenticationResult(kTwoStepFailed);
        return false;
    }
    IFederateBox* box = m_federateBox.load();
    if (!box) {
        emit authenticationResult(kNoBox);
        return false;
    }
    auto record = std::make_shared<AuthLoginData>();
    record->remember_me = true;
    record->auth_sid =
        ((isCode ? QStringLiteral("security_code=") : QStringLiteral("security_answer=")) + code).toStdString();
    const uint32_t id = nextRequestId();
    m_lastLoginRequestId = id;
    const bool web = m_isWebLogin;
    const quint64 generation = federateBoxGeneration();
    uint32_t result = kTwoStepFailed;
    bool gone = false;
    // The second step ends only with its answer or its own time limit.
    const bool finished =
        waitForPoolCall([ref = federateBoxRef(), id, web, record] { return ref->AuthLogin(id, web, true, record); },
                        m_loginWaits.twoStepMs, false, &result, &gone);
    if (gone)
        return false;
    if (generation != federateBoxGeneration()) {
        qDebug() << "twoStepAuthentication: federate box released while waiting";
        emit authenticationResult(kNoBox);
        return false;
    }
    box->AbortCGI(id);
    if (!finished) {
        qDebug() << "twoStepAuthentication timeout";
        emit authenticationResult(kTwoStepFailed);
        return false;
    }
    if (result != 0) {
        qDebug().noquote() << QStringLiteral("twoStepAuthentication fail, ret = 0x%1").arg(hex(result));
        emit authenticationResult(kTwoStepFailed);
        return false;
    }
    setLoginReplyUsername(QString::fromStdString(record->username));
    const QString sid = QString::fromStdString(record->auth_sid);
    setSessionId(sid);
    if (GlobalData* gd = GlobalData::instance())
        gd->updateDBRecordEncrypt(QStringLiteral("ztoken"), gd->getSingleServerLoginMemberGUID(m_loginProfileGUID),
                                  savePasswordSetting() ? QString::fromStdString(record->ztoken) : QString());
    qDebug() << "SID Length:" << sid.size();
    recordConnectionHistory();
    emit authenticationResult(0);
    return true;
}

// Every password, token and two-step sign-in that succeeds leaves its server
// in the history under the key the server information later adds its host
// name to; the alias and host name of an earlier entry stay. The password
// goes in (ciphered by the store) only when the operator keeps passwords and
// typed it: a launch URL's credential is the web page's, not the operator's.
// Account devices and relay tunnels keep their own records.
void ZoltDataService::recordConnectionHistory()
{
    GlobalData* gd = GlobalData::instance();
    if (!gd || m_useZidLogin || m_connectingMethod == QLatin1String("cloud") || m_ip.isEmpty() || m_port == 0)
        return;
    const QString key = connectionKey();
    const QString user = m_user;
    const QString password = !m_isWebLogin && savePasswordSetting() ? m_password : QString();
    if (!gd->writeConnectionHistory(key, user, password, gd->getConnectionAliasName(key, user),
                                    gd->getConnectionHostName(key, user)))
        qDebug().noquote() << "connection history not written for" << key;
}

// ---- relay tunnel ----

namespace {
constexpr int kRelayAttempts = 5;
constexpr int kRelayStateNetwork = 6;
constexpr int kRelayStateAuth = 7;
constexpr int kRelayModeRelayed = 2;

// Pauses in a local event loop (the GUI stays responsive).
void pauseInLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

bool ZoltDataService::buildRelayTunnel()
{
    const quint64 remembered = federateBoxGeneration();
    m_relayConnecting = true;
    m_sessionBoxBusy = true;
    const auto finish = [this](bool built) {
        m_relayConnecting = false;
        m_sessionBoxBusy = false;
        return built;
    };
    GlobalData* gd = GlobalData::instance();
    OauthManager* oauth = OauthManager::instance();
    TethraP2PManager* relay = TethraP2PManager::instance();
    const QString deviceID = m_deviceID;
    const QString userID = m_userID;
    const QString cloudName = gd ? gd->getZIDCloudDeviceName(deviceID) : QString();
    int remotePort = gd ? gd->getZIDDevicePort(userID, deviceID, m_useSSL) : -1;
    QString accessToken = gd ? gd->getZIDAccessToken(userID) : QString();

    // A refreshed access token in `accessToken`; false when the account's
    // refresh token was rejected and the user must sign in to it again.
    const auto refresh = [&](const char* refreshedLine, const char* rejectedLine, const char* failedLine) {
        const QString refreshToken = gd ? gd->getZIDRefreshToken(userID) : QString();
        const QStringList tokens = oauth->refreshToken(userID, accessToken, refreshToken, false);
        if (tokens.size() >= 2 && !tokens.first().isEmpty()) {
            accessToken = tokens.first();
            qDebug() << refreshedLine;
            return true;
        }
        if (oauth->isZidReauthRequired(userID)) {
            qDebug() << rejectedLine << userID;
            QMetaObject::invokeMethod(
                this, [this, userID, cloudName] { emit zidReauthRequiredOnConnect(userID, cloudName); },
                Qt::QueuedConnection);
            return false;
        }
        qDebug() << failedLine;
        return true;
    };

    if (gd && !gd->getZIDRefreshToken(userID).isEmpty()) {
        qDebug() << "[P2P] Pre-flight token refresh before P2P connect";
        if (!refresh("[P2P] Token refreshed successfully",
                     "[P2P] Refresh token rejected (invalid_grant); ZOLT ID re-login required, aborting connect, "
                     "userID:",
                     "[P2P] Token refresh failed, proceeding with existing token"))
            return finish(false);
    }
    if (remotePort < 1) {
        qDebug() << "[P2P] ZID device port missing, resolving NAS entry across all categories, deviceID:" << deviceID;
        oauth->getThisZOLTCloudNASEntry(userID, deviceID);
        remotePort = gd ? gd->getZIDDevicePort(userID, deviceID, m_useSSL) : -1;
        qDebug() << "[P2P] ZID device port after cross-category resolve =" << remotePort << ", deviceID:" << deviceID;
    }

    QPointer<ZoltDataService> self(this);
    for (int attempt = 1; attempt <= kRelayAttempts; ++attempt) {
        qDebug() << "[P2P] Connection attempt" << attempt << "of" << kRelayAttempts;
        if (attempt > 1) {
            relay->closeP2PConnection(deviceID);
            pauseInLoop(m_relayTiming.retryPauseMs);
            if (!self)
                return false;
        }
        if (federateBoxGeneration() != remembered) {
            qDebug() << "[P2P] login torn down before attempt" << attempt << ", deviceID:" << deviceID;
            return finish(false);
        }
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer progress;
        progress.setInterval(m_relayTiming.progressMs);
        connect(&progress, &QTimer::timeout, this, [&elapsed, attempt, deviceID] {
            qDebug() << "[P2P] attempt" << attempt << "still connecting after" << elapsed.elapsed() / 1000
                     << "s, waiting for the SDK, deviceID:" << deviceID;
        });
        progress.start();
        uint32_t result = 0;
        bool gone = false;
        // A tunnel that stands only after the wait was given up belongs to
        // no login: it is closed, unless a newer set-up already uses it.
        const auto late = [self, relay, deviceID](uint32_t port) {
            if (int(port) <= 0)
                return;
            if (self && (self->m_relayConnecting || (self->m_connectingMethod == QLatin1String("cloud") &&
                                                     self->m_deviceID == deviceID && self->m_port == port)))
                return;
            qDebug() << "[P2P] closing a tunnel that stood after its wait, deviceID:" << deviceID << ", localPort:"
                     << port;
            relay->closeP2PConnection(deviceID);
        };
        bool aborted = false;
        const QMetaObject::Connection onAbort =
            connect(this, &ZoltDataService::abortLoopExec, this, [&aborted] { aborted = true; });
        const bool answered = waitForPoolCall(
            [relay, deviceID, accessToken, remotePort, cloudName] {
                return uint32_t(relay->createTethraP2PLocalPort(deviceID, accessToken, remotePort, cloudName, false));
            },
            m_relayTiming.attemptMs, true, &result, &gone, late);
        if (gone)
            return false;
        disconnect(onAbort);
        progress.stop();
        if (!answered) {
            if (aborted)
                qDebug() << "[P2P] application quitting while connecting, deviceID:" << deviceID;
            else
                qDebug() << "[P2P] no tunnel within" << m_relayTiming.attemptMs / 1000 << "s, deviceID:" << deviceID;
            return finish(false);
        }
        const int localPort = int(result);
        if (federateBoxGeneration() != remembered) {
            qDebug() << "[P2P] login torn down while connecting, closing the new session, deviceID:" << deviceID
                     << ", localPort:" << localPort;
            if (localPort > 0)
                relay->closeP2PConnection(deviceID);
            return finish(false);
        }
        if (localPort > 0) {
            qDebug() << "[P2P] Connection succeeded on attempt" << attempt << ", localPort =" << localPort;
            m_port = uint(localPort);
            const int mode = relay->getP2PConnectionMode(deviceID);
            qDebug() << "[P2P] connection mode" << mode << ", deviceID:" << deviceID << ", cloudDeviceName:"
                     << cloudName;
            if (mode == kRelayModeRelayed) {
                // A session relayed through the service lasts 30 minutes.
                m_relayWarningTimer.start(m_relayTiming.warningMs);
                m_relayTimeoutTimer.start(m_relayTiming.timeoutMs);
            }
            return finish(true);
        }
        const int state = relay->getP2PConnectionState(deviceID);
        qDebug() << "[P2P] Connection failed on attempt" << attempt << ", port =" << localPort
                 << ", sessionState =" << state;
        if (attempt == kRelayAttempts)
            break;
        if (state == kRelayStateAuth) {
            qDebug() << "[P2P] Auth error detected, refreshing token before retry";
            if (!refresh("[P2P] Token refreshed for retry",
                         "[P2P] Refresh token rejected (invalid_grant); ZOLT ID re-login required, stopping retries, "
                         "userID:",
                         "[P2P] Token refresh failed, retrying with existing token"))
                break;
        } else if (state == kRelayStateNetwork) {
            qDebug() << "[P2P] Network/ICE failure, retrying without token refresh";
        } else {
            qDebug() << "[P2P] Unexpected session state" << state << ", stopping retries";
            break;
        }
    }
    qDebug() << "[P2P] All connection attempts failed, deviceID:" << deviceID << ", cloudDeviceName:" << cloudName;
    return finish(false);
}
