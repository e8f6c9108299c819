/*
 * Keeps one directly added server signed in and passes its notices on to the client. A platform
 * probe over HTTP comes first; its readable answer starts the sign-in on a worker thread, and the
 * worker's result either starts the agent and a package probe or becomes an error code with a
 * center status. Once the link is up, a separate keep-alive thread extends the session with a
 * timer it rearms itself, while failed or lost links go back to the connect timer. Connection data
 * in m_own is shared between these threads under m_mutex, and m_stopping tells keep-alive work to
 * back out. A new sign-in must first go through Disconnect, which joins the previous worker.
 */
#include "clocalruledautonomy.h"

#include "autonomyentry.h"
#include "urlhost.h"
#include "videoplayer/threadhandoff.h"

#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

using namespace ArdunAgentData;

namespace {

// Needed because the timing is read on the keep-alive thread (in extendSID) as well as on the
// thread that owns the object.
QMutex g_localTimingLock;
CLocalRuledAutonomy::LocalTiming g_localTiming;

// Hands out a copy, so a caller sees one consistent set of values and holds no lock while using
// it; nowMs, for example, calls the clock function after the lock is released.
CLocalRuledAutonomy::LocalTiming localTiming()
{
    QMutexLocker lock(&g_localTimingLock);
    return g_localTiming;
}

// Session refused: extendSID and OnErrorCode both answer this code with a check_sid request.
constexpr uint32_t kSessionInvalid = 0x960000BE;
// The sign-in wants a second step. The user has to act first, so this result does not start the
// connect timer.
constexpr uint32_t kTwoStepRequired = 0xD2300114;

// Digits come out in lower case and without padding: 0xD2300114 is logged as 0xd2300114 and 0 as
// 0x0.
QString hexCode(uint32_t code)
{
    return QStringLiteral("0x%1").arg(code, 0, 16);
}

} // namespace

// extendIntervalMs is copied when an object is constructed, so a change to it reaches objects
// built afterwards. The other values are read at each use, but a timer already running keeps the
// interval it was started with.
void CLocalRuledAutonomy::SetLocalTiming(const LocalTiming& t)
{
    QMutexLocker lock(&g_localTimingLock);
    g_localTiming = t;
}

CLocalRuledAutonomy::CLocalRuledAutonomy(std::string lid, std::string autonomyId, IServerEnityNotify* boxNotify,
                                         bool viewsDownloaded, bool spare)
    : CRuledAutonomy(std::move(lid), std::move(autonomyId), boxNotify, spare), m_viewsDownloaded(viewsDownloaded)
{
    // Starting value; RefreshDarosToken replaces it with a quarter of the token's lifetime.
    m_extendIntervalMs.store(localTiming().extendIntervalMs);
    m_keepAliveThread.setObjectName(QStringLiteral("LocalKeepAlive"));
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. The destructor therefore has to delete it.
    m_extendTimer = new QTimer;
    m_extendTimer->setSingleShot(true);
    m_extendTimer->moveToThread(&m_keepAliveThread);
    // The timer is also the context object, so extendSID runs on the keep-alive thread and its
    // agent calls, whose results it waits for, do not hold up the owner's thread.
    connect(m_extendTimer, &QTimer::timeout, m_extendTimer, [this] { extendSID(); });
    // The thread's last act, on the thread: what it did (a session check
    // just made among it) is ordered before the destructor's release of this
    // object by this flag as well, which the thread checker sees (it does
    // not see into QThread::wait).
    connect(
        &m_keepAliveThread, &QThread::finished, &m_keepAliveThread,
        [this] { m_keepAliveEnded.store(true, std::memory_order_release); }, Qt::DirectConnection);
    m_keepAliveThread.start(QThread::InheritPriority);
    // This timer and the quick-data timer stay on the owner's thread. Both are single-shot, so
    // whoever wants another round has to start them again.
    m_metadataTimer = new QTimer(this);
    m_metadataTimer->setSingleShot(true);
    connect(m_metadataTimer, &QTimer::timeout, this, &CLocalRuledAutonomy::TimeOutProcess);
    m_quickDataTimer = new QTimer(this);
    m_quickDataTimer->setSingleShot(true);
    connect(m_quickDataTimer, &QTimer::timeout, this, &CLocalRuledAutonomy::QueryQuickData);
    m_network = new QNetworkAccessManager(this);
}

CLocalRuledAutonomy::~CLocalRuledAutonomy()
{
    // Set before anything else, so that an extendSID in progress does not rearm the timer. The
    // blocking stop then returns after the running slot has ended, since a thread handles its
    // events one at a time. Destroying the object on the keep-alive thread itself would deadlock
    // here.
    m_stopping.store(true);
    if (m_keepAliveThread.isRunning()) {
        QMetaObject::invokeMethod(m_extendTimer, "stop", Qt::BlockingQueuedConnection);
        m_keepAliveThread.quit();
        m_keepAliveThread.wait();
        (void)m_keepAliveEnded.load(std::memory_order_acquire);
    }
    // The thread has ended by now, so no slot of the timer can still be running.
    delete m_extendTimer;
    releaseLoginWorker();
}

// Token expiry is both written and compared with this clock, so a clock supplied through
// SetLocalTiming moves the two together.
int64_t CLocalRuledAutonomy::nowMs() const
{
    const LocalTiming t = localTiming();
    return t.nowMs ? t.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// ---- list entry and start ------------------------------------------------------

void CLocalRuledAutonomy::applyEntry(const AutonomyList::AutonomyListObj& entry, bool* changed)
{
    // The comparisons come before the fields are overwritten. A different host, port, user,
    // reachability or status counts as a change; a new password, token or name is stored but does
    // not by itself set changed.
    const RuledAutonomyParam p = ToAutonomyListObj(entry);
    bool c = false;
    {
        QMutexLocker lock(&m_mutex);
        c = m_own.host != p.host || m_own.port != p.port || m_own.userName != p.user;
    }
    // Health 0 and 7 count as reachable, any other value as offline.
    const bool reachable = p.healthStatus == 0 || p.healthStatus == 7;
    if (m_online.load() != reachable) {
        m_online.store(reachable);
        c = true;
    }
    // 18 remains the status if EntityStatus does not set one.
    int32_t state = 18;
    RuledAutonomyParam::EntityStatus(p.healthStatus, &state);
    if (state != m_centerStatus.load())
        c = true;
    m_centerStatus.store(state);
    m_rawCenterStatus.store(p.healthStatus);
    m_displayName = QString::fromStdString(p.name);
    SetServerName(p.name);
    {
        // The whole record is replaced under one lock, so a probe or sign-in that copies m_own
        // does not get a mixture of the old and new entry.
        QMutexLocker lock(&m_mutex);
        m_own.serverKey = p.serial;
        m_own.extraText2 = p.serial;
        m_own.extraText3 = p.id;
        m_own.sid = p.token;
        m_own.loginKind = p.tokenKey;
        m_own.serverName = p.machineName;
        // What GetAutonomyInfo reports as the server's name.
        m_machineName = QString::fromStdString(p.machineName);
        m_own.name = p.name;
        m_own.host = p.host;
        m_own.port = p.port;
        m_own.userName = p.user;
        m_own.password = p.password;
        m_own.serverType = p.serverType;
        m_own.useSSL = p.https;
        // Server types come in pairs that share a prefix, and an unlisted type keeps the prefix
        // already stored. The prefix is later compared with the platform probe's answer and
        // decides whether the package probe is needed.
        switch (p.serverType) {
        case 0:
        case 1: m_own.webPrefix = "orvpro"; break;
        case 2:
        case 3: m_own.webPrefix = "dirododa"; break;
        case 4:
        case 5: m_own.webPrefix = "orvsurveillance"; break;
        default: break;
        }
    }
    // Odd types set login type 1. Even types leave the stored value, so what the platform probe
    // found out survives a list update.
    if (p.serverType == 1 || p.serverType == 3 || p.serverType == 5)
        m_loginType.store(1);
    if (changed)
        *changed = c;
}

// Does not sign in by itself: it stores the entry, marks a sign-in as pending and sends the probe,
// whose answer starts the sign-in with the login type it has just determined.
void CLocalRuledAutonomy::StartLocal(std::shared_ptr<AutonomyList::AutonomyListObj> entry)
{
    if (!entry) {
        qDebug() << "start local rule server object is NULL!!!";
        return;
    }
    m_hasTwoStepToken = !entry->two_step_token.empty();
    // Has to precede the probe, whose address is built from the fields stored here.
    applyEntry(*entry, nullptr);
    m_localEntry = entry;
    // Set before the probe goes out, so that its answer finds the flag.
    m_loginPending = true;
    checkORVPlatform();
}

// Takes over a newer list entry for a server already started. A relevant change ends the current
// link and either signs in again at once or leaves it to the connect timer; an unchanged entry
// leaves the link alone. A null entry is accepted and ignored.
bool CLocalRuledAutonomy::UpdateAutonomy(std::shared_ptr<AutonomyList::AutonomyListObj> entry)
{
    if (!entry)
        return true;
    // Read first, because applyEntry overwrites the status and the decision below needs both
    // values.
    const int32_t oldState = m_centerStatus.load();
    bool changed = false;
    applyEntry(*entry, &changed);
    const int32_t newState = m_centerStatus.load();
    if (newState != oldState) {
        QMutexLocker lock(&m_mutex);
        qDebug() << QString::fromStdString(m_own.host) << "autonomy update:" << m_rawCenterStatus.load()
                 << m_online.load();
        changed = true;
    }
    // A step from 0 to 1 is not acted on: the status is put back to 0 and the link is left alone.
    // applyEntry has already taken over the entry's other fields at this point, while m_localEntry
    // still holds the earlier entry.
    if (oldState == 0 && newState == 1) {
        m_centerStatus.store(oldState);
        return true;
    }
    // Stored before signIn, which hands this entry to the login worker.
    m_localEntry = entry;
    m_hasTwoStepToken = !entry->two_step_token.empty();
    if (changed) {
        reportOfflineChannels();
        // Being online is not enough, the health status must be 0 too. A server with health 7
        // counts as reachable but takes the other branch: it is disconnected and the connect timer
        // is started.
        if (m_online.load() && entry->autonomy_health_status == 0) {
            // The sign-in runs on its worker thread, never on the box's.
            signIn(false);
            // A QTimer may be started only from the thread it lives on; the auto connection calls
            // directly when already there and queues otherwise.
            QMetaObject::invokeMethod(
                m_quickDataTimer,
                videoplayer::HandOff([t = m_quickDataTimer] { t->start(localTiming().quickDataMs); }),
                Qt::AutoConnection);
        } else {
            Disconnect();
            startConnectTimer();
        }
    }
    if (!m_online.load() && m_initialLoad.load()) {
        qDebug() << "The managed server are offline, skip process.";
        SetOnline(false);
    }
    return true;
}

// ---- probes --------------------------------------------------------------------

void CLocalRuledAutonomy::checkORVPlatform()
{
    // Works on a copy, so m_mutex is not held while the request is set up.
    AutonomyConnectInfo own;
    {
        QMutexLocker lock(&m_mutex);
        own = m_own;
    }
    const QString url = PlatformProbeUrl(own.useSSL, QString::fromStdString(own.host), own.port);
    // The network manager belongs to this object's thread, so the probe has to start there. The
    // agent callbacks get it there by queuing this method by name.
    QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(url)));
    connect(reply, &QNetworkReply::finished, this, &CLocalRuledAutonomy::onCheckORVPlatform);
}

void CLocalRuledAutonomy::onCheckORVPlatform()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // The reply is still emitting finished, so it must not be deleted directly here.
    reply->deleteLater();
    QString host;
    {
        QMutexLocker lock(&m_mutex);
        host = QString::fromStdString(m_own.host);
    }
    // A failed probe leaves m_loginPending as it is, so a later readable answer can still start
    // the first sign-in.
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << host << reply->url().toString(QUrl::RemoveQuery)
                 << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << reply->errorString();
        return;
    }
    const QByteArray body = reply->readAll();
    qDebug() << body;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug() << "orventry is not readable:" << body;
        return;
    }
    const QJsonObject o = doc.object();
    if (o.isEmpty())
        return;
    // isVodiz and isKlx feed the log line; the decisions below rest on os and prefix.
    const bool isVodiz = o.value(QStringLiteral("fw_web_ui_prefix")).toString() == QLatin1String("dirododa");
    const bool isKlx = o.contains(QStringLiteral("is_klx")) &&
                       o.value(QStringLiteral("is_klx")).toVariant().toString() != QLatin1String("no");
    // A missing os field is read as "meros" and a missing prefix as "orvpro".
    const QString os = o.value(QStringLiteral("os")).toString(QStringLiteral("meros"));
    const QString prefix = o.value(QStringLiteral("fw_web_ui_prefix")).toString(QStringLiteral("orvpro"));
    const QString displayName = o.value(QStringLiteral("fw_display_name")).toString();
    qDebug() << "local multi server" << QString::fromStdString(m_key.id) << host << "isVodiz =" << isVodiz
             << "isKLX =" << isKlx << "os =" << os << "fwDisplayName =" << displayName << "prefix =" << prefix;
    // Must be set before signIn, which passes it to Connect and to the worker. Type 3 makes
    // extendSID refresh a token rather than send UserConfig, and makes GetAutonomyInfo report
    // "daros".
    m_loginType.store(os.contains(QLatin1String("daros")) ? 3 : 0);
    // The exchange lets one answer consume the pending sign-in. Probes are also sent after every
    // connect, connect failure and disconnect, and their answers must not sign in again.
    if (m_loginPending.exchange(false))
        signIn(true);
    std::string webPrefix;
    {
        QMutexLocker lock(&m_mutex);
        webPrefix = m_own.webPrefix;
    }
    // The server answers as another product than the entry says. An entry of type 0 has the prefix
    // "orvpro", so an answer with "dirododa" is reported and sets status 14. Without a data
    // listener neither happens.
    if (prefix.toStdString() != webPrefix && m_dataNotify.load()) {
        report(ARDCLT_MULTI_SERVER_PLATFORM_CHANGED, {}, displayName, prefix);
        SetCenterStatus(14);
    }
}

QString CLocalRuledAutonomy::PlatformProbeUrl(bool ssl, const QString& host, int port)
{
    return QStringLiteral("http%1://%2:%3/orventry").arg(ssl ? QStringLiteral("s") : QString(), hostForUrl(host)).arg(port);
}

QString CLocalRuledAutonomy::PackageProbeUrl(bool ssl, const QString& rawHost, int port, const QString& sid)
{
    const QString host = hostForUrl(rawHost);
    const QString scheme = ssl ? QStringLiteral("s") : QString();
    // Encoding keeps characters such as & or + in the session id from breaking the query: +
    // becomes %2B. The tail is appended after the arg calls, because arg would take a sequence
    // such as %26 for one of its own place markers.
    const QString tail = QStringLiteral("/cgi-bin/application/appRequest.cgi?subfunc=zpkg&apply=10&sid=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(sid));
    if ((ssl && port == 443) || (!ssl && port == 80))
        return QStringLiteral("http%1://%2").arg(scheme, host) + tail;
    return QStringLiteral("http%1://%2:%3").arg(scheme, host).arg(port) + tail;
}

// Searches every qItem for one of the two package names and succeeds at the first enabled one.
// Unreadable XML, a missing package and a disabled package all give the same code and differ only
// in the log. For example, a name of ORVProServer followed by an attr holding enable "TRUE" gives
// ARDCLT_MULTI_SERVER_LOGIN_OK.
uint32_t CLocalRuledAutonomy::PackageResult(const QByteArray& xml, const QString& host)
{
    QDomDocument doc;
    // A root element without children is treated like unreadable XML.
    if (!doc.setContent(xml) || doc.documentElement().firstChild().isNull()) {
        qDebug() << host << "check orv is exist and enable error!";
        return ARDCLT_MULTI_SERVER_ORV_NOT_INSTALL_ENABLE;
    }
    bool found = false;
    const QDomElement root = doc.documentElement();
    for (QDomElement func = root.firstChildElement(QStringLiteral("func")); !func.isNull();
         func = func.nextSiblingElement(QStringLiteral("func"))) {
        for (QDomElement own = func.firstChildElement(QStringLiteral("ownContent")); !own.isNull();
             own = own.nextSiblingElement(QStringLiteral("ownContent"))) {
            for (QDomElement item = own.firstChildElement(QStringLiteral("qItem")); !item.isNull();
                 item = item.nextSiblingElement(QStringLiteral("qItem"))) {
                for (QDomElement e = item.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                    const QString name = e.text();
                    if (e.tagName() != QLatin1String("name") ||
                        (name != QLatin1String("ORVProServer") && name != QLatin1String("ORVVodizServer")))
                        continue;
                    found = true;
                    // Looks at attr elements that follow the name within the same item. If they
                    // say disabled, the search goes on, since the other package may still be
                    // enabled.
                    for (QDomElement attr = e.nextSiblingElement(QStringLiteral("attr")); !attr.isNull();
                         attr = attr.nextSiblingElement(QStringLiteral("attr"))) {
                        for (QDomElement en = attr.firstChildElement(QStringLiteral("enable")); !en.isNull();
                             en = en.nextSiblingElement(QStringLiteral("enable"))) {
                            // Upper and lower case are treated alike; any text other than "true"
                            // counts as disabled.
                            if (en.text().toLower() == QLatin1String("true")) {
                                qDebug() << "check orv is exist and enable:" << host << name;
                                return ARDCLT_MULTI_SERVER_LOGIN_OK;
                            }
                            qDebug() << "check orv is exist but disable:" << host << name;
                        }
                    }
                }
            }
        }
    }
    if (!found)
        qDebug() << "check orv is not exist:" << host;
    return ARDCLT_MULTI_SERVER_ORV_NOT_INSTALL_ENABLE;
}

// Delivers the final result of a sign-in that obtained a session id. The two-step token comes from
// the member saved by onRecvAuthLoginResponse, because this answer arrives after that method has
// returned.
void CLocalRuledAutonomy::onCheckIsORVExist()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    QString host;
    {
        QMutexLocker lock(&m_mutex);
        host = QString::fromStdString(m_own.host);
    }
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "check orv exist error " << host
                 << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << reply->errorString();
        // A failed request is reported like a missing package. No timer is asked for here or
        // below, since onRecvAuthLoginResponse has already started it.
        reportResult(ARDCLT_MULTI_SERVER_ORV_NOT_INSTALL_ENABLE, m_lastTwoStepToken, false);
        return;
    }
    const uint32_t code = PackageResult(reply->readAll(), host);
    reportResult(code, m_lastTwoStepToken, false);
}

// ---- sign-in ------------------------------------------------------------------

void CLocalRuledAutonomy::signIn(bool fromProbe)
{
    // The list update reports the offline channels itself before it calls, so this is done here
    // for the first sign-in only.
    if (fromProbe)
        reportOfflineChannels();
    // Ends the previous attempt: stops the timers and joins the old login thread. Without it the
    // pointers assigned below could overwrite a worker that is still running.
    Disconnect();
    AutonomyConnectInfo own;
    std::wstring logPath;
    int32_t logLevel;
    {
        QMutexLocker lock(&m_mutex);
        own = m_own;
        logPath = m_logPath;
        logLevel = m_logLevel;
    }
    const uint32_t r =
        Connect(m_boxNotify.load(), own.serverType, own.host.c_str(), own.port, own.sid.c_str(), own.useSSL ? 1 : 0,
                own.userName.c_str(), own.password.c_str(), m_loginType.load(), "", "");
    // No worker is started without an agent; status 3 is the only sign of this failure.
    if (r != 0 || !agent()) {
        qDebug() << "ArdunAgent init fail, err=" << hexCode(r);
        SetCenterStatus(3);
        return;
    }
    if (fromProbe)
        EnableLog(true, true, logPath, logLevel);
    QMutexLocker lock(&m_workerLock);
    // Worker and thread have no parent: the worker could not be moved otherwise, and
    // releaseLoginWorker deletes both.
    m_loginWorker = new CAuthLoginObj(m_localEntry, agent(), m_loginType.load());
    m_loginThread = new QThread;
    m_loginThread->setObjectName(QStringLiteral("AuthLogin"));
    m_loginWorker->moveToThread(m_loginThread);
    // Direct: the owner may be waiting for the thread on its own thread,
    // where a queued quit would never run.
    connect(m_loginWorker, &CAuthLoginObj::finished, m_loginThread, &QThread::quit, Qt::DirectConnection);
    // DoAuthLogin is private to the worker: connected by name.
    connect(m_loginThread, SIGNAL(started()), m_loginWorker, SLOT(DoAuthLogin()));
    // Answers of an earlier, released worker that are still queued are
    // dropped: only the current sign-in's result counts.
    const uint64_t generation = ++m_workerGeneration;
    connect(
        m_loginWorker, &CAuthLoginObj::sendSID, this,
        [this, generation](uint code, QString sid, QString token) {
            if (generation == m_workerGeneration.load())
                onRecvAuthLoginResponse(code, sid, token);
        },
        Qt::QueuedConnection);
    // Shared with the lambda, so the flag stays valid after releaseLoginWorker has emptied the
    // member. The release store pairs with the acquire load there.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    connect(
        m_loginThread, &QThread::finished, m_loginThread, [ended] { ended->store(true, std::memory_order_release); },
        Qt::DirectConnection);
    m_loginThreadEnded = ended;
    // Started last, after all connections are made, so that neither started nor an early answer is
    // missed.
    m_loginThread->start(QThread::LowPriority);
}

bool CLocalRuledAutonomy::LoginThreadRunning() const
{
    // The lock keeps the thread object from being released between the null test and isRunning.
    QMutexLocker lock(&m_workerLock);
    return m_loginThread && m_loginThread->isRunning();
}

// Ends the login thread and deletes it with its worker; does nothing when there is none. It must
// not run on the login thread, where wait would fail at once and the loop would not end.
void CLocalRuledAutonomy::releaseLoginWorker()
{
    CAuthLoginObj* worker;
    QThread* thread;
    std::shared_ptr<std::atomic<bool>> ended;
    {
        // The pointers are taken out under the lock, so a second caller finds null and cannot
        // delete twice. The wait happens after the lock is released, so LoginThreadRunning is not
        // blocked meanwhile.
        QMutexLocker lock(&m_workerLock);
        worker = std::exchange(m_loginWorker, nullptr);
        thread = std::exchange(m_loginThread, nullptr);
        ended = std::exchange(m_loginThreadEnded, nullptr);
    }
    if (worker) {
        // Invalidates an answer that is already queued for this object, which the generation test
        // in signIn then drops.
        ++m_workerGeneration;
        disconnect(worker, &CAuthLoginObj::sendSID, this, nullptr);
    }
    if (thread) {
        // The worker may be inside the agent's blocking sign-in: cancel it and
        // let the thread end; a running thread is never deleted.
        do {
            // Repeated after each second of waiting, because the worker may enter a new request
            // after an earlier cancel.
            if (IArdunAgent* a = agent())
                a->CancelRequest(-1);
        } while (!thread->wait(1000));
        if (ended)
            (void)ended->load(std::memory_order_acquire);
    }
    // Deleting the worker from this thread is allowed because the thread it lived on has finished.
    delete worker;
    delete thread;
}

// Handles the worker's answer on the owner's thread. A session id means success whatever the
// return code says; without one, the code is turned into a notice for the client, a center status
// and the decision whether to try again.
void CLocalRuledAutonomy::onRecvAuthLoginResponse(uint returnCode, QString sid, QString strTwoSVToken)
{
    if (!m_running.load())
        return;
    m_lastLoginResult = returnCode;
    m_lastTwoStepToken = strTwoSVToken;
    QString host, prefix;
    {
        QMutexLocker lock(&m_mutex);
        // An empty id is stored as well, so a failed sign-in leaves no earlier session id behind.
        m_own.sid = sid.toStdString();
        m_own.loginKind = "direct_login";
        host = QString::fromStdString(m_own.host);
        prefix = QString::fromStdString(m_own.webPrefix);
    }
    if (!sid.isEmpty()) {
        if (IArdunAgent* a = agent())
            a->SetServerTypeAndStart(-1);
        // Needed after success too: a session id does not yet mean that the link is up, and the
        // timer brings another attempt if it stays down.
        startConnectTimer();
        // "orvsurveillance" servers skip the package probe and are reported as signed in at once.
        // For the others the report waits for onCheckIsORVExist.
        if (prefix != QLatin1String("orvsurveillance")) {
            AutonomyConnectInfo own;
            {
                QMutexLocker lock(&m_mutex);
                own = m_own;
            }
            const QString url = PackageProbeUrl(own.useSSL, QString::fromStdString(own.host), own.port, sid);
            QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(url)));
            connect(reply, &QNetworkReply::finished, this, &CLocalRuledAutonomy::onCheckIsORVExist);
        } else {
            reportResult(ARDCLT_MULTI_SERVER_LOGIN_OK, strTwoSVToken, false);
        }
        return;
    }
    uint32_t code;
    // Preset for return codes the switch does not name: with a stored two-step token the token is
    // blamed, otherwise the sign-in as a whole. The named codes below override both code and
    // status.
    if (m_hasTwoStepToken) {
        SetCenterStatus(17);
        qDebug() << "need 2-step auth. skip start connect timer";
        code = ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR;
    } else {
        SetCenterStatus(3);
        code = ARDCLT_MULTI_SERVER_LOGIN_FAIL;
    }
    qDebug() << "local multi server" << host << "login result:" << hexCode(returnCode)
             << "has 2SV token:" << !strTwoSVToken.isEmpty();
    switch (returnCode) {
    case 0xD2300001:
        code = ARDCLT_MULTI_SERVER_NETWORK_CONNECTFAIL;
        SetCenterStatus(3);
        break;
    case 0xD2300105:
        code = ARDCLT_MULTI_SERVER_AUTH_DATA_RESPONSEFALSE;
        SetCenterStatus(3);
        break;
    case 0xD2300107:
        code = ARDCLT_MULTI_SERVER_LOGIN_FAIL;
        SetCenterStatus(3);
        break;
    case kTwoStepRequired:
        code = ARDCLT_MULTI_SERVER_LOGIN_NEED_2_STEP;
        SetCenterStatus(17);
        break;
    default:
        // A return code of 0 with an empty session id does not enter here and keeps the preset
        // code.
        if (returnCode != 0 && m_hasTwoStepToken) {
            StopKeepAlive();
            // The worker has ended: this answer was its last act.
            videoplayer::postTo(this, [this] { releaseLoginWorker(); });
            code = ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR;
            SetCenterStatus(17);
        }
        break;
    }
    // Asks for a retry unless a second step is required; reportResult filters further codes. So
    // 0xD2300105 starts the connect timer, while 0xD2300114 does not.
    reportResult(code, strTwoSVToken, returnCode != kTwoStepRequired);
}

void CLocalRuledAutonomy::report(uint32_t code, const QString& twoStepToken, const QString& displayName,
                                 const QString& prefix)
{
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!data)
        return;
    // Filled under the lock but delivered after it is released, so a listener may call back into
    // methods that take m_mutex. The notice lives on the stack and is valid only during the call.
    LocalMultiServerNotice n;
    {
        QMutexLocker lock(&m_mutex);
        n.useSsl = m_own.useSSL;
        n.host = m_own.host;
        n.port = m_own.port;
        n.userName = m_own.userName;
        n.serverId = m_key.id;
    }
    n.code = int32_t(code);
    n.twoStepToken = twoStepToken.toStdString();
    n.displayName = displayName.toStdString();
    n.webPrefix = prefix.toStdString();
    data->OnLocalMultiServerNotify(&n);
}

void CLocalRuledAutonomy::reportResult(uint32_t code, const QString& twoStepToken, bool startTimer)
{
    report(code, twoStepToken);
    // These three codes do not start the timer even when the caller asks for it.
    if (startTimer && code != ARDCLT_MULTI_SERVER_LOGIN_OK && code != ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR &&
        code != ARDCLT_MULTI_SERVER_ORV_NOT_INSTALL_ENABLE)
        startConnectTimer();
}

// ---- retries --------------------------------------------------------------------

void CLocalRuledAutonomy::startConnectTimer()
{
    // Retry counts 0, 1 and 2 use the short delay; from 3 on the long one applies.
    const LocalTiming t = localTiming();
    const int32_t n = m_retryCount.load();
    qDebug() << "start connect timer. Retry count:" << n;
    armConnectTimer(n < 3 ? t.retryShortMs : t.retryLongMs);
}

int CLocalRuledAutonomy::ConnectTimerIntervalMs() const
{
    return m_connectTimer->interval();
}

bool CLocalRuledAutonomy::ConnectTimerActive() const
{
    return m_connectTimer->isActive();
}

// True tells the caller that nothing is left to do because the object no longer runs; every other
// path returns false.
bool CLocalRuledAutonomy::WaitforConnected()
{
    if (!m_running.load())
        return true;
    if (m_linkStatus.load() != EntityDisconnected)
        return false;
    // Limits automatic attempts to six: counts 0 to 5 reconnect and add one, and from 6 on nothing
    // is tried until the count is reset, as ResetRetryTimer does.
    if (m_retryCount.load() < 6) {
        Reconnect();
        const int32_t n = ++m_retryCount;
        QMutexLocker lock(&m_mutex);
        qDebug() << "local ruled autonomy" << QString::fromStdString(m_own.host) << "retry connect " << n << " timess";
    }
    return false;
}

// Gives a server that used up its attempts a fresh allowance, beginning with the short delay. With
// status 0 the count is cleared but no timer starts.
void CLocalRuledAutonomy::ResetRetryTimer()
{
    m_retryCount.store(0);
    if (m_centerStatus.load() != 0)
        startConnectTimer();
}

void CLocalRuledAutonomy::Reconnect()
{
    if (m_centerStatus.load() == 0)
        return;
    // Set before signIn, which may set status 3 when Connect fails; the other way round that
    // failure would be overwritten.
    SetCenterStatus(1);
    signIn(false);
}

// Brings keep-alive and sign-in to a halt before the base class drops the link. m_stopping stays
// set afterwards until OnConnected or enabledExtendSid clears it.
bool CLocalRuledAutonomy::Disconnect()
{
    // A probe answer still on its way must not start a sign-in after this.
    m_loginPending.store(false);
    if (m_keepAliveThread.isRunning()) {
        m_stopping.store(true);
        // Cancelling first shortens the blocking stop below, which has to wait for a request
        // extendSID may be in. A number of 0 means that the keep-alive has sent nothing yet.
        if (m_lastRequestNumber.load() != 0) {
            if (IArdunAgent* a = agent())
                a->CancelRequest(-1);
        }
        // A blocking queued call to the current thread would deadlock, so on the keep-alive thread
        // the timer is stopped directly.
        QMetaObject::invokeMethod(m_extendTimer, "stop",
                                  QThread::currentThread() == &m_keepAliveThread ? Qt::DirectConnection
                                                                                 : Qt::BlockingQueuedConnection);
    }
    StopKeepAlive();
    // The worker may still be inside an agent call, so it is joined before the base class
    // disconnects.
    releaseLoginWorker();
    return CRuledAutonomy::Disconnect();
}

// Both calls are resolved by name at run time, so the string must match the slot's spelling
// exactly; a mismatch fails with a warning and not at compile time.
void CLocalRuledAutonomy::StopKeepAlive()
{
    QMetaObject::invokeMethod(m_connectTimer, "stop", Qt::AutoConnection);
    QMetaObject::invokeMethod(this, "disabeExtendSid", Qt::AutoConnection);
}

// ---- keep-alive -----------------------------------------------------------------

int CLocalRuledAutonomy::NextExtendMs(int t) const
{
    const int64_t expiry = m_tokenExpiryMs.load();
    if (expiry > 0) {
        const int64_t r = expiry - (nowMs() + 60000);
        if (r < t)
            t = int(std::max<int64_t>(r, 5000));
    }
    return t;
}

// Runs from either thread: the delay is worked out here and the timer is started on its own
// thread. Starting an active timer restarts it, so repeated calls do not add up.
void CLocalRuledAutonomy::scheduleExtend(int intervalMs)
{
    const int t = NextExtendMs(intervalMs);
    QMetaObject::invokeMethod(m_extendTimer, videoplayer::HandOff([timer = m_extendTimer, t] {
                                  if (!timer->isActive())
                                      qDebug() << "start extend sid";
                                  timer->start(t);
                              }),
                              Qt::AutoConnection);
}

void CLocalRuledAutonomy::enabledExtendSid()
{
    // Cleared before scheduling, since extendSID backs out without rearming while the flag is set.
    m_stopping.store(false);
    scheduleExtend(m_extendIntervalMs.load());
}

// Stops the timers without setting m_stopping; a request already running is not cancelled here, as
// Disconnect does that.
void CLocalRuledAutonomy::disabeExtendSid()
{
    QMetaObject::invokeMethod(m_extendTimer, videoplayer::HandOff([timer = m_extendTimer] {
                                  if (timer->isActive())
                                      qDebug() << "stop extend sid";
                                  timer->stop();
                              }),
                              Qt::AutoConnection);
    QMetaObject::invokeMethod(m_quickDataTimer, "stop", Qt::AutoConnection);
}

// One keep-alive round on the keep-alive thread: login type 3 refreshes its token, other types
// send UserConfig. The timer is single-shot, so the chain lives on only because each completed
// round schedules the next.
void CLocalRuledAutonomy::extendSID()
{
    IArdunAgent* a = agent();
    if (!a || !queryProcess())
        return;
    uint32_t result;
    if (m_loginType.load() == 3) {
        const int64_t expiry = m_tokenExpiryMs.load();
        if (expiry > 0 && expiry - nowMs() < 60000)
            qDebug() << "sid refresh fired late, token remaining ms:" << expiry - nowMs();
        const int32_t number = ++m_requestNumbers;
        // The number is published before m_stopping is read, while Disconnect sets m_stopping
        // before it reads the number. Whichever comes first, either this round sees the stop or
        // Disconnect sees a request to cancel.
        m_lastRequestNumber.store(number);
        if (m_stopping.load())
            return;
        auto tokens = std::make_shared<DarosTokenData>();
        result = RefreshDarosToken(number, tokens);
        qDebug() << QStringLiteral("refersh Daros token Finish. return: 0x%1").arg(result, 0, 16);
        if (result == 0) {
            qDebug() << "refresh token success";
            if (IFederateBoxNotify* data = m_dataNotify.load())
                data->OnSidChanged(tokens.get());
        }
    } else {
        const int32_t number = ++m_requestNumbers;
        m_lastRequestNumber.store(number);
        if (m_stopping.load())
            return;
        result = a->UserConfig(number);
        qDebug() << QStringLiteral("extendSID Finish. return: 0x%1").arg(result, 0, 16);
    }
    // After a token refresh the interval is already the new one. The retry delay after a failure
    // also passes through NextExtendMs, so an expiring token can shorten it.
    if (!m_stopping.load())
        scheduleExtend(result != 0 ? localTiming().extendRetryMs : m_extendIntervalMs.load());
    if (result != 0) {
        qDebug() << QStringLiteral("extendSID Fail. return: 0x%1").arg(result, 0, 16);
        // Each failed round is reported to the data listener, even though the next one is already
        // scheduled.
        if (IFederateBoxNotify* data = m_dataNotify.load()) {
            FederateErrorRecord record;
            {
                QMutexLocker lock(&m_mutex);
                record.host = m_own.host;
                record.port = m_own.port;
            }
            record.error_code = int32_t(result);
            data->OnErrorCode(&record);
        }
        if (result == kSessionInvalid) {
            qDebug() << "extend sid error: 0x960000BE. send check sid cgi";
            // The answer is not awaited: the server learns that this client
            // saw the session refused; the next round finds the outcome.
            a->UserQuery(++m_requestNumbers, "check_sid");
        }
    }
}

// Renews the token through the agent and stores it as the new session id. The caller may pass null
// if it does not need the token data. Failure returns the agent's code, or 0xD3100328 without an
// agent.
uint32_t CLocalRuledAutonomy::RefreshDarosToken(int32_t requestId, std::shared_ptr<DarosTokenData> tokens)
{
    IArdunAgent* a = agent();
    if (!a)
        return 0xD3100328;
    if (!tokens)
        tokens = std::make_shared<DarosTokenData>();
    const uint32_t r = a->DarosRefresh(requestId, tokens);
    if (r != 0) {
        QMutexLocker lock(&m_mutex);
        // The old token is dropped, so a later signIn passes an empty session id to Connect.
        m_own.sid.clear();
        return r;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_own.sid = tokens->access_token;
        m_own.loginKind = "direct_login";
    }
    // A quarter of the lifetime leaves room for several attempts before expiry: 3600 seconds give
    // an interval of 900000 ms. The division is done in whole seconds, so 3599 gives 899000.
    m_extendIntervalMs.store((tokens->expires_in / 4) * 1000);
    m_tokenExpiryMs.store(nowMs() + int64_t(tokens->expires_in) * 1000);
    qDebug() << "Daros token refresh interval:" << tokens->expires_in << m_extendIntervalMs.load();
    // Goes by name to the owner's thread, as this method usually runs on the keep-alive thread.
    QMetaObject::invokeMethod(this, "enabledExtendSid", Qt::AutoConnection);
    return 0;
}

// Queued by OnErrorCode onto the keep-alive thread, because it waits for the agent's answer, which
// is merely logged.
void CLocalRuledAutonomy::checkSession()
{
    IArdunAgent* a = agent();
    if (!a || !queryProcess() || m_stopping.load())
        return;
    const int32_t number = ++m_requestNumbers;
    m_lastRequestNumber.store(number);
    const uint32_t r = a->UserQuery(number, "check_sid");
    qDebug() << QStringLiteral("check sid return: 0x%1").arg(r, 0, 16);
    // Whatever the check says, the connect timer signs in again if the
    // session is gone.
    if (!m_stopping.load())
        QMetaObject::invokeMethod(this, "startConnectTimer", Qt::QueuedConnection);
}

// A missing agent or bookmark returns 0xD3100320 without sending anything; otherwise the request
// gets a new number and a new id.
uint32_t CLocalRuledAutonomy::AddBookmark(std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj> bookmark)
{
    IArdunAgent* a = agent();
    if (!a || !bookmark)
        return 0xD3100320;
    return a->NotifyBookmark(++m_requestNumbers, CArduneQueryProcess::FreshId(), std::move(bookmark));
}

uint32_t CLocalRuledAutonomy::RemoveBookmark(const std::string& bookmarkId)
{
    IArdunAgent* a = agent();
    if (!a)
        return 0xD3100321;
    return a->RemoveMetadata(++m_requestNumbers, CArduneQueryProcess::FreshId(), bookmarkId);
}

void CLocalRuledAutonomy::QueryQuickData()
{
    IArdunAgent* a = agent();
    if (!a)
        return;
    auto request = std::make_shared<NoticeReason::NoticeReasonBase>();
    request->type = 2;
    request->command_id = CArduneQueryProcess::FreshId();
    // Remembered before sending, so that OnErrorCode can recognise even an immediate error as
    // belonging to this request.
    m_quickDataRequestId = request->command_id;
    a->SendNoticeRequest(request);
}

// Fires when a metadata search has gone unanswered for too long. If no timed search is pending any
// more, nothing is reported.
void CLocalRuledAutonomy::TimeOutProcess()
{
    CArduneQueryProcess* q = queryProcess();
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!q || !data || !q->HasPendingTimedSearch())
        return;
    FederateErrorRecord record;
    {
        QMutexLocker lock(&m_mutex);
        record.host = m_own.host;
        record.port = m_own.port;
    }
    record.error_code = int32_t(0x960006FF);
    record.message = "Metadata timeout";
    data->OnErrorCode(&record);
}

// ---- agent callbacks -------------------------------------------------------------

int32_t CLocalRuledAutonomy::OnConnected()
{
    // When marshal takes the call over, the body runs later on the context thread and this caller
    // gets 0, not the base class's result.
    if (m_gate.marshal([this] { OnConnected(); }))
        return 0;
    // The link is up: the keep-alive's work may run again from now on. The
    // server's next callbacks (a refused session among them) can run in the
    // same pass as this one, before the queued extend below, and a session
    // check they start must not find the sign-in's stop still set.
    m_stopping.store(false);
    // Queued even when already on this object's thread, so that both run after the base class has
    // handled the connection.
    QMetaObject::invokeMethod(this, "checkORVPlatform", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "enabledExtendSid", Qt::QueuedConnection);
    return CRuledAutonomy::OnConnected();
}

int32_t CLocalRuledAutonomy::OnConnectFail()
{
    if (m_gate.marshal([this] { OnConnectFail(); }))
        return 0;
    // Besides scheduling a retry, the server is probed again, which can start a sign-in that is
    // still pending or reveal a changed platform. Keep-alive makes no sense without a link and is
    // stopped.
    QMetaObject::invokeMethod(this, "startConnectTimer", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "checkORVPlatform", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "disabeExtendSid", Qt::QueuedConnection);
    return CRuledAutonomy::OnConnectFail();
}

int32_t CLocalRuledAutonomy::OnDisconnected()
{
    if (m_gate.marshal([this] { OnDisconnected(); }))
        return 0;
    QMetaObject::invokeMethod(this, "startConnectTimer", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "checkORVPlatform", Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, "disabeExtendSid", Qt::QueuedConnection);
    const int32_t state = m_centerStatus.load();
    // OnErrorCode set 11 for a refused session. The base class's handling is bypassed, so the link
    // state, the retry count and an unfinished initial load are settled here.
    if (state == 11) {
        {
            QMutexLocker lock(&m_mutex);
            qDebug() << "local ruledAutonomy OnArdunDisconnected:" << QString::fromStdString(m_own.host)
                     << "Skip reconnect process. because sid auth error.";
        }
        m_linkStatus.store(EntityDisconnected);
        m_retryCount.store(0);
        if (m_initialLoad.load())
            FinishInitialLoad();
        return 0;
    }
    if (state == 15)
        return 0;
    return CRuledAutonomy::OnDisconnected();
}

int32_t CLocalRuledAutonomy::OnErrorCode(const NoticeErrorRecord& error)
{
    // The error is copied because the caller's reference may be gone by the time the queued call
    // runs.
    if (!m_gate.onContextThread()) {
        NoticeErrorRecord copy = error;
        m_gate.marshal([this, copy] { OnErrorCode(copy); });
        return 0;
    }
    const uint32_t code = uint32_t(error.error_code);
    // A failed quick-data request is retried up to 300 times, one quickDataMs apart, without
    // telling anyone. The next failure is logged and then treated like any other error below.
    if (!m_quickDataRequestId.empty() && error.command_id == m_quickDataRequestId) {
        if (m_quickDataRetries < 300) {
            ++m_quickDataRetries;
            m_quickDataTimer->start(localTiming().quickDataMs);
            return 0;
        }
        qDebug() << "Query quick data error:" << hexCode(code) << QString::fromStdString(error.error_message);
    }
    // Status 11 makes the following OnDisconnected take its own branch.
    if (code == 0x96000015 || code == 0x96000018 || code == 0x96000019) {
        SetCenterStatus(11);
        return 0;
    }
    if (code == kSessionInvalid) {
        qDebug() << "web socket recv error: 0x960000BE. send check sid cgi and reconnect";
        // Posted to the timer's thread, because checkSession waits for the agent and would block
        // the callbacks here.
        QMetaObject::invokeMethod(
            m_extendTimer, [this] { checkSession(); }, Qt::QueuedConnection);
        return 0;
    }
    return CRuledAutonomy::OnErrorCode(error);
}

// Sorts the agent's notices by type: rights, views and metadata are handled here, quick data
// partly, and the rest goes to the base class. A null notice is ignored.
uint32_t CLocalRuledAutonomy::HandleNotice(ArdunServerInfo* notice)
{
    if (!notice)
        return 0;
    switch (notice->notice_reason.type) {
    case 2:
        // Quick data came: later failures of a quick-data request get the
        // full allowance of retries again.
        m_quickDataRetries = 0;
        m_quickDataTimer->stop();
        {
            // The base class takes in the quick data first; the view list is requested afterwards.
            const uint32_t result = CRuledAutonomy::HandleNotice(notice);
            // A member whose views the client has not taken yet is asked for
            // them once its quick data is in.
            if (!m_viewsDownloaded)
                if (CArduneQueryProcess* q = queryProcess())
                    q->RequestViewList(5999, {});
            return result;
        }
    case 5:
        // One view list is passed on per object; later ones are dropped.
        if (m_viewsDownloaded)
            return 0;
        m_viewsDownloaded = true;
        // The same number that the view request above was made with.
        notice->notice_reason.action = 5999;
        // Tagged with this member, so the client knows whose views came.
        notice->system_information.server.server_id = m_key.id;
        if (IFederateBoxNotify* data = m_dataNotify.load())
            data->OnFederateBoxDataReady(notice);
        return 0;
    case 10: {
        bool logRight;
        {
            QMutexLocker lock(&m_mutex);
            // Changed in a copy: the cache gets the extended rights, while the box further down
            // receives the notice as the server sent it.
            AccessRightObj rights = notice->access_right;
            // The signed-in local user is the administrator of this server;
            // added once, however many rights notices come.
            auto addOnce = [](std::vector<std::string>& list, const char* value) {
                if (std::find(list.begin(), list.end(), value) == list.end())
                    list.emplace_back(value);
            };
            addOnce(rights.username_list, "localUser");
            addOnce(rights.privilege_list, "administrator-orv");
            rights.emap_management = true;
            rights.view_management = true;
            m_cache.access_right = rights;
            // Taken out of the lock so that the requests below run without it.
            logRight = rights.log_management;
        }
        m_accessReady.store(true);
        CArduneQueryProcess* q = queryProcess();
        if (!m_quickReady.load() && q)
            q->RequestQuickData();
        if (IServerEnityNotify* box = m_boxNotify.load())
            box->ServerUpdateData(EntityKey{6, m_key.id}, notice);
        if (logRight && q)
            q->RequestMetadataTypes();
        return 0;
    }
    case 6: return deliverMetadataNotice(*notice);
    default: return CRuledAutonomy::HandleNotice(notice);
    }
}

// Metadata notices skip the box's merge (it has nothing to merge them into)
// and go to the data service tagged with this member, so each member's types
// and pages land in that member's own store: a page answering a search of
// ours becomes 6002, the answer to the bookmark list stays 6000, and other
// pages go on only when they carry records.
uint32_t CLocalRuledAutonomy::deliverMetadataNotice(const ArdunServerInfo& notice)
{
    IFederateBoxNotify* data = m_dataNotify.load();
    CArduneQueryProcess* q = queryProcess();
    ArdunServerInfo rec;
    // The copy allows the action to be rewritten without touching the caller's notice, which is
    // const.
    rec.notice_reason = notice.notice_reason;
    rec.metadata = notice.metadata;
    rec.system_information.server.server_id = m_key.id;
    const int32_t action = notice.notice_reason.action;
    if (action == 6000) {
        // Kind 1 is a search and kind 0 the bookmark list, which passes even when empty so that an
        // empty list is known too. Any other kind, including -1 without a query process, needs at
        // least one record.
        const int32_t kind = q ? q->TakePendingMetadataRequest(rec.notice_reason.command_id) : -1;
        if (kind == 1) {
            rec.notice_reason.action = 6002;
            // The timer covers all pending searches, so it runs on until the last one is answered.
            // q cannot be null here, since kind is 1 only when q supplied it.
            if (!q->HasPendingTimedSearch())
                m_metadataTimer->stop();
        } else if (kind != 0 && (!rec.metadata || rec.metadata->metadata_list.empty())) {
            return 0;
        }
    } else if (action != 6001) {
        return 0;
    }
    if (data && m_running.load())
        data->OnFederateBoxDataReady(&rec);
    return 0;
}

// ---- requests and records ---------------------------------------------------------

uint32_t CLocalRuledAutonomy::SendNoticeRequest(SpReason request)
{
    IArdunAgent* a = agent();
    if (!a || !request)
        return 0xD3100323;
    // Metadata pages go through the query process, so that deliverMetadataNotice can later match
    // the answer to its request.
    if (request->type == 6 && request->action == 6000) {
        CArduneQueryProcess* q = queryProcess();
        // The kind is checked because the static cast below does no check of its own.
        if (!q || request->kind != NoticeReason::NoticeReasonKind::Metadata6000)
            return 0xD3100324;
        auto page = std::static_pointer_cast<NoticeReason::NoticeReason6000>(request);
        // Every search restarts the timer, so the timeout counts from the latest one.
        m_metadataTimer->start(localTiming().metadataTimeoutMs);
        return q->RequestMetadataResource(page);
    }
    // Refused here with the same code as a missing agent when the server does not support it.
    if (request->type == 19 && request->action == 19001 && !IsNoticeSupported(19, 19001))
        return 0xD3100323;
    return a->SendNoticeRequest(std::move(request));
}

bool CLocalRuledAutonomy::GetChannelList(ChannelList& out)
{
    // The list is copied out under the lock; an empty list is also a successful answer.
    QMutexLocker lock(&m_mutex);
    out = m_cache.channel_information.channel_list;
    return true;
}

// Extends the base class's answer with rights flags from the cache and the system type. The base
// class's return code is passed on unchanged.
uint32_t CLocalRuledAutonomy::GetAutonomyInfo(AutonomyConnectInfo* out)
{
    const uint32_t r = CRuledAutonomy::GetAutonomyInfo(out);
    if (!out)
        return r;
    QMutexLocker lock(&m_mutex);
    const AccessRightObj& rights = m_cache.access_right;
    auto has = [](const std::vector<std::string>& list, const char* v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    out->flags[0] = 1;
    out->flags[1] = 1;
    out->flags[3] = rights.log_management;
    const bool orvAdmin = has(rights.privilege_list, "administrator-orv");
    const bool nasAdmin = has(rights.group_list, "administrators");
    out->flags[4] = nasAdmin;
    out->flags[5] = orvAdmin;
    // Set by either role. Once a rights notice has added "administrator-orv", flags 5 and 6 are
    // set even if "administrators" is absent and flag 4 is not.
    out->flags[6] = nasAdmin || orvAdmin;
    out->nasOSType = m_loginType.load() == 3 ? "daros" : "meros";
    return r;
}
