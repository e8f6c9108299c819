/*
 * Builds the application's one data service and runs the life of its current federate box, the
 * object through which it talks to the servers. The constructor creates the models and helper
 * objects and wires signals and timers; a box is then created or adopted, published through
 * setCurrentBox, and later handed to a releaser that outlives the call. Box pointer, owning
 * reference and generation number change together there, and queued answers compare the generation
 * to find out whether their box is still current. The setters keep login and session state and
 * signal real changes, which the constructor's connections turn into URL, product name, shell and
 * automation updates. Host flags must be set before the first instance() call, and shutdown() has
 * to run on the service's own thread before the event loop is gone.
 */
#include "dataservice/zoltdataservice.h"
#include "search/qardunsearchcontrols.h"
#include "dataservice/zoltnam.h"
#include "dataservice/qtimelapseapiclient.h"
#include "dataservice/centeroauthsetting.h"
#include "dataservice/federateboxnotifygate.h"
#include "dataservice/federateboxreleaser.h"
#include "videoplayer/threadhandoff.h"

#include "agentpinlookup.h"
#include "appstate/globaldata.h"
#include "appstate/tlspeertrust.h"
#include "appstate/zolthttp1nam.h"
#include "automation/qautomationserver.h"
#include "aiservices/aiservicetypes.h"
#include "discovery/discoverytypes.h"
#include "discovery/localmultiservercontrol.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunaccessright.h"
#include "sessionbox/cautonomy.h"
#include "sessionbox/cfederatebox.h"
#include "serverobjects/qarduneventrule.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunguardserverinfo.h"
#include "settings/listmodeltypes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkInformation>
#include <QQmlEngine>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

ZoltDataService* ZoltDataService::instance()
{
    // The first call runs the whole constructor, and the timers and models belong to the thread it
    // runs on, so that call has to come from the GUI thread. Later calls return the same pointer.
    static ZoltDataService* service = new ZoltDataService; // the QML engine refers to it until exit
    return service;
}

namespace {
// A function-local static exists from its first use, so setHostFlags can fill it before the
// service is built. The constructor reads isVYN() from it once; a flag set later does not add the
// browser connections made there.
ZoltDataService::HostFlags& hostFlags()
{
    static ZoltDataService::HostFlags flags;
    return flags;
}

// The code the setting holds until an administrator sets one, kept only as
// its hash (PBKDF2-HMAC-SHA256, the rounds below, under a fixed salt of its
// own): nothing to compute at start-up, and no code text in the program.
const QByteArray kDefaultSpecialSalt = QByteArrayLiteral("orv-special-code-default-salt");
// Salt, hash and round count belong together: changing one without recomputing the hash makes
// compareSpecialCode refuse the default code.
const char kDefaultSpecialHash[] = "a6c29ad84709d83b2beb20d799f69a2524f23101340ecc8c17fd136407a2df14";
// Codes stored by setSpecialCode are saved as salt and hash without the round count, so a new
// value here would also make every code stored earlier fail to match.
constexpr int kSpecialCodeRounds = 60000;
} // namespace

// Overwrites the shared flags without a lock, so it belongs before any other thread reads them
// through hostFlagsForWatchdog().
void ZoltDataService::setHostFlags(const HostFlags& flags)
{
    hostFlags() = flags;
}

const ZoltDataService::HostFlags& ZoltDataService::hostFlagsForWatchdog()
{
    return hostFlags();
}

ZoltDataService::ZoltDataService() : m_namFactory(std::make_unique<ZoltNamFactory>())
{
    // isNetworkOnline asks this backend; a machine without one counts as online.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    // Starts with empty containers instead of null pointers, so code that reads the server info
    // before the first server data arrives has something to look at.
    m_serverInfo.view = std::make_shared<ArdunAgentData::UserAddedResource::View>();
    m_serverInfo.emap = std::make_shared<ArdunAgentData::UserAddedResource::EMap>();
    m_serverInfo.metadata = std::make_shared<ArdunAgentData::UserAddedResource::MetaData>();
    m_cameraModel = new TreeModel({QStringLiteral("Name")}, this);
    m_viewModel = new TreeModel({QStringLiteral("Name")}, this);
    QQmlEngine::setObjectOwnership(m_viewModel, QQmlEngine::CppOwnership);
    m_emapModel = new TreeModel({QStringLiteral("Name")}, this);
    QQmlEngine::setObjectOwnership(m_emapModel, QQmlEngine::CppOwnership);
    m_bgTaskModel = new TreeModel({QStringLiteral("Name")}, this);
    QQmlEngine::setObjectOwnership(m_bgTaskModel, QQmlEngine::CppOwnership);
    m_accessright = new QArdunAccessRight(this);
    setupCameraListModel();
    setupViewListModel();
    // Objects QML reaches through the service; the engine never deletes them.
    m_deepSearch = new QDeepSearchJobSet(this);
    m_eventRuleModel = new QArdunEventRuleModel(this);
    QQmlEngine::setObjectOwnership(m_eventRuleModel, QQmlEngine::CppOwnership);
    auto* localMulti = new QLocalMultiServerControl(this);
    m_localMultiServerControl = localMulti;
    {
        // The mode's box is this session's box, with the proxy, dump folder
        // and notify every box of this service gets.
        QLocalMultiServerControl::Host host;
        // The host callbacks look up the box when they are called, not when they are set, so they
        // follow each change of box without being wired again.
        host.currentBox = [this] { return m_federateBox.load(); };
        host.releaseBox = [this] {
            resetAccessRight();
            releaseFederateBox();
        };
        host.makeBox = [this] { return createFederateBox(8); };
        host.adoptBox = [this](IFederateBox* box) { adoptFederateBox(box); };
        host.clearStopped = [this] { m_sessionStopped = false; };
        host.resetFailoverHistory = [this] { resetFailoverHistoryRange(); };
        host.notify = [this]() -> IFederateBoxNotify* { return this; };
        host.loadProxyConfig = [this] { loadProxyConfig(); };
        host.applyDumpSetting = [this] { applyDumpLogSetting(); };
        // Plain-HTTP members asked whether they force HTTPS (secure off, not a Center).
        host.probe = [this](const QString& h, int port, QLocalMultiServerControl::ProbeReply reply) {
            sendRedirectProbe(false, h, port, std::move(reply), false);
        };
        host.setReady = [this] { setLocalMultiServerReady(); };
        host.setViews = [this](std::shared_ptr<ArdunAgentData::UserAddedResource::View> views) {
            setLocalMultiServerViews(std::move(views));
        };
        host.setEMaps = [this](std::shared_ptr<ArdunAgentData::UserAddedResource::EMap> emaps) {
            setLocalMultiServerEMaps(std::move(emaps));
        };
        host.queryLog = [this](const QString& id) { queryLog(id); };
        host.serverExists = [this](const QString& ip) {
            for (QArdunAutonomy* a : autonomyObjects())
                if (a && a->ip() == ip)
                    return true;
            return false;
        };
        // Returns the key of the server that owns the channel, or an empty string when the channel
        // is not found.
        host.serverOfChannel = [this](const QString& channelID) {
            AutonomyConnectInfo info;
            return getAutonomyInfoByChannelID(channelID, info) ? QString::fromStdString(info.serverKey) : QString();
        };
        host.loginProfileGUID = [this] { return m_loginProfileGUID; };
        host.userName = [this] { return username(); };
        localMulti->setHost(std::move(host));
    }
    // The mode also affects the product name, so its change is passed on as a change of name and
    // id.
    connect(localMulti, &QLocalMultiServerControl::isLocalMultiServerChanged, this, [this] {
        emit appNameChanged();
        emit appIdChanged();
    });
    // The search controls live as long as the service; the server objects
    // reach them through it.
    auto* searches = new QArdunSearchManager(this);
    QQmlEngine::setObjectOwnership(searches, QQmlEngine::CppOwnership);
    setSearchManager(searches);
    // Bookmarks that leave the cache leave both controls' results.
    for (QArdunMetaDataControl* c : {searches->metaDataControl(), searches->bookmarkControl()})
        connect(this, &ZoltDataService::bookmarkRemoved, c, &QArdunMetaDataControl::onBookmarkRemoved);
    QQmlEngine::setObjectOwnership(m_accessright, QQmlEngine::CppOwnership);
    connect(this, &ZoltDataService::notifyAccessRightUpdate, this, &ZoltDataService::onNotifyAccessRightUpdate);
    // The rights ask for the lists they need again.
    auto ask = [this](int type, int subCode) {
        // The box is read at the time of the request, and a request made between two sessions is
        // dropped without an error. Each one that goes out gets its own command id.
        IFederateBox* box = m_federateBox.load();
        if (!box)
            return;
        auto r = std::make_shared<ArdunAgentData::NoticeReason::NoticeReasonBase>();
        r->type = type;
        r->action = subCode;
        r->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        box->QueryServerData(r);
    };
    connect(m_accessright, &QArdunAccessRight::viewManagementRightChanged, this,
            &ZoltDataService::onViewManagementRightChanged);
    connect(m_accessright, &QArdunAccessRight::emapManagementRightChanged, this,
            &ZoltDataService::onEmapManagementRightChanged);
    connect(m_accessright, &QArdunAccessRight::needQueryView, this, [ask] { ask(View_Layout, 5000); });
    connect(m_accessright, &QArdunAccessRight::needQueryEmap, this, [ask] { ask(EMap, 7000); });
    QQmlEngine::setObjectOwnership(m_cameraModel, QQmlEngine::CppOwnership);

    // url() is put together from these values, so bindings to it must be told when one of them
    // changes.
    for (auto sig : {&ZoltDataService::ipChanged, &ZoltDataService::portChanged, &ZoltDataService::useSSLChanged})
        connect(this, sig, this, &ZoltDataService::urlChanged);
    connect(this, &ZoltDataService::viewDataReadyChanged, this, &ZoltDataService::verifySequentialViewList);
    // The shell's readers of these flags follow its state signal.
    for (auto sig : {&ZoltDataService::isFederateChanged, &ZoltDataService::isKeldrumChanged,
                     &ZoltDataService::loginProfileGUIDChanged, &ZoltDataService::loginRequestIDChanged})
        connect(this, sig, this, &ZoltDataService::shellStateChanged);
    // The session kind decides the product name.
    for (auto sig :
         {&ZoltDataService::isVodizChanged, &ZoltDataService::isGuardChanged, &ZoltDataService::apiPrefixChanged,
          &ZoltDataService::isFederateChanged, &ZoltDataService::isKeldrumChanged}) {
        connect(this, sig, this, &ZoltDataService::appNameChanged);
        connect(this, sig, this, &ZoltDataService::appIdChanged);
    }
    m_guardServerInfo = new QArdunGuardServerInfo(this);
    m_restAccessManager = new ZoltHttp1Nam(this);
    // Aborts a REST transfer after 10 seconds without any data moving, so a silent server cannot
    // keep a request open for good.
    m_restAccessManager->setTransferTimeout(10000);
    // The server's time-lapse tasks, listed with the background tasks.
    auto* timelapse = new QTimelapseApiClient(this, this);
    QQmlEngine::setObjectOwnership(timelapse, QQmlEngine::CppOwnership);
    setTimelapseApi(timelapse);
    QQmlEngine::setObjectOwnership(m_guardServerInfo, QQmlEngine::CppOwnership);

    setUpAutonomies();
    m_failoverChannelTimer.setSingleShot(true);
    // A burst of failover changes is gathered by this delay: starting a running timer again
    // restarts its second, and updateFailoverChannel runs once at the end.
    m_failoverChannelTimer.setInterval(1000);
    connect(&m_failoverChannelTimer, &QTimer::timeout, this, &ZoltDataService::updateFailoverChannel);
    m_channelStatusTimer.setSingleShot(true);
    m_channelStatusTimer.setInterval(1000);
    // Queued, so the handler runs from the event loop after the timer's own signal has returned.
    connect(&m_channelStatusTimer, &QTimer::timeout, this, &ZoltDataService::onNotifyChannelStatusData,
            Qt::QueuedConnection);
    m_timelineNotifyTimer.setSingleShot(true);
    m_timelineNotifyTimer.setInterval(200);
    connect(&m_timelineNotifyTimer, &QTimer::timeout, this, &ZoltDataService::onNotifyTimelineInfo);
    // Each notification restarts the 200 ms countdown, so the handler runs after a pause in the
    // stream. Signals at 0, 150 and 300 ms give a single call at about 500 ms.
    connect(this, &ZoltDataService::notifyTimelineInfo, &m_timelineNotifyTimer, qOverload<>(&QTimer::start));
    m_timelineAutoUpdateTimer.setSingleShot(true);
    m_localMultiViewTimer.setSingleShot(true);
    m_localMultiViewTimer.setInterval(1000);
    connect(&m_localMultiViewTimer, &QTimer::timeout, this, &ZoltDataService::onNotifyLoaclMultiViewChanged);
    // This timer is single-shot, so another round of updates comes 15 seconds later only if
    // something starts it again.
    m_timelineAutoUpdateTimer.setInterval(15000);
    connect(&m_timelineAutoUpdateTimer, &QTimer::timeout, this, &ZoltDataService::autoUpdateTimeline);
    // Not single-shot: once started it calls reconnect() every 10 seconds until it is stopped.
    m_reconnectTimer.setInterval(10000);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ZoltDataService::reconnect);
    m_heartbeatTimer.setInterval(1000);
    // The reset depends on the GUI event loop turning. While that loop is blocked the counter is
    // not cleared, which is what makes it usable as a sign of a hang.
    connect(
        &m_heartbeatTimer, &QTimer::timeout, this, [this] { m_guiStallTicks = 0; }, Qt::DirectConnection);
    m_heartbeatTimer.start();

    connect(this, &ZoltDataService::notifyLog, this, &ZoltDataService::onNotifyLog);
    connect(this, &ZoltDataService::notifyCalendarUpdate, this, &ZoltDataService::onNotifyCalendarUpdate);
    // A new camera list and a takeover both make the known channel states stale, so both ask for
    // them again.
    connect(this, &ZoltDataService::cameraModelChanged, this, &ZoltDataService::queryChannelStatus);
    connect(this, &ZoltDataService::takeoverNotify, this, &ZoltDataService::queryChannelStatus);
    connect(this, &ZoltDataService::connectFailed, this, &ZoltDataService::onNotifyConnectFailed);
    connect(this, &ZoltDataService::disconnected, this, &ZoltDataService::onNotifyDisconnected);
    connect(this, &ZoltDataService::connected, this, &ZoltDataService::onNotifyConnected);
    // Usage sampling runs while a user is logged in.
    connect(this, &ZoltDataService::isLoggedInChanged, this, [this] {
        if (GlobalData* gd = GlobalData::instance())
            gd->setEnableProfile(isLoggedIn());
    });
    for (auto sig : {&ZoltDataService::isLoggedInChanged, &ZoltDataService::ipChanged,
                     &ZoltDataService::usernameChanged, &ZoltDataService::connectStatusChanged})
        connect(this, sig, this, &ZoltDataService::sendAutomationRegister, Qt::QueuedConnection);

    // Only the single-shot mode and the handlers are set here. releaseFederateBox stops both
    // timers when it closes a cloud connection.
    m_relayWarningTimer.setSingleShot(true);
    m_relayTimeoutTimer.setSingleShot(true);
    connect(&m_relayWarningTimer, &QTimer::timeout, this, &ZoltDataService::relayDisconnectTimer90sLeft);
    connect(&m_relayTimeoutTimer, &QTimer::timeout, this, &ZoltDataService::relayDisconnectTimerTimeout);

    // The hang watchdog's first tick comes a minute after start-up.
    startWatchdog(1000, 60000);

    // These two are the fallback for compareSpecialCode, which prefers a pair stored in the
    // settings. The hash is kept as raw bytes, not as hex text.
    m_specialSalt = kDefaultSpecialSalt;
    m_specialHash = QByteArray::fromHex(kDefaultSpecialHash);

    // Only a local multi-server session follows the network's reachability.
    if (QNetworkInformation* net = QNetworkInformation::instance())
        connect(net, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            // Only full internet reachability counts as online. Local or site-wide reach,
            // disconnected and unknown are all treated as offline.
            onReachabilityChanged(r == QNetworkInformation::Reachability::Online);
        });

    // The browser program of a NAS display (started only there).
    connect(&m_browserProcess, &QProcess::errorOccurred, this, [](QProcess::ProcessError e) {
        qWarning() << "browser process error:" << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(e);
    });
    connect(&m_browserProcess, &QProcess::readyReadStandardOutput, this,
            [this] { qDebug().noquote() << QString::fromLocal8Bit(m_browserProcess.readAllStandardOutput()); });
    connect(&m_browserProcess, &QProcess::readyReadStandardError, this,
            [this] { qWarning().noquote() << QString::fromLocal8Bit(m_browserProcess.readAllStandardError()); });
    connect(&m_browserProcess, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        qDebug() << "browser closed with" << code << QMetaEnum::fromType<QProcess::ExitStatus>().valueToKey(status);
        // Code waiting for the browser to end listens to browserClosed. A program that fails to
        // start emits errorOccurred but neither started nor finished, so the suspend and resume
        // connected below stay paired.
        emit browserClosed();
    });
    if (hostFlags().isVYN())
        if (GlobalData* gd = GlobalData::instance()) {
            connect(&m_browserProcess, &QProcess::started, gd, &GlobalData::appSuspend);
            connect(this, &ZoltDataService::browserClosed, gd, &GlobalData::appResume);
        }
}

// Outside local multi-server mode this does nothing. Going offline marks the box's servers at
// once; coming back only restarts the status timer, which leaves it to that timer's handler to
// work out the real states. On Duvra and Daros hosts an offline report takes the timer path too.
void ZoltDataService::onReachabilityChanged(bool online)
{
    auto* localMulti = qobject_cast<QLocalMultiServerControl*>(m_localMultiServerControl);
    if (!localMulti || !localMulti->isLocalMultiServer())
        return;
    const HostFlags& host = hostFlags();
    if (!online && !host.isDuvra() && !host.isDaros()) {
        if (IFederateBox* box = federateBox()) {
            std::vector<AutonomyConnectInfo> list;
            // The box supplies the server keys, and the table maps them to the objects the
            // interface shows. A key without an object gives null and is skipped.
            box->GetAutonomyInfoList(list);
            for (const AutonomyConnectInfo& info : list)
                if (QArdunAutonomy* a = m_autonomies.table.value(QString::fromStdString(info.serverKey)))
                    a->setStatus(QArdunAutonomy::NetworkOffline);
        }
        emit autonomyStatusChanged();
        return;
    }
    // A QTimer may be started only from its own thread; the queued call makes sure of that and
    // also restarts a countdown that is already running.
    QMetaObject::invokeMethod(&m_autonomies.statusTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

ZoltDataService::~ZoltDataService()
{
    // Does nothing if shutdown() was already called explicitly, so both ways of ending the service
    // work.
    shutdown();
    // Releasers hold nothing of this object; a box still being released is
    // waited for a while, so that its deletion, posted to this thread, can
    // run here before the event loop ends for good.
    QElapsedTimer waited;
    waited.start();
    // Blocks this thread in steps of 10 ms for at most 10 seconds, and ends at once when no
    // release is pending.
    while (FederateBoxReleaser::Pending() > 0 && waited.elapsed() < 10000)
        QThread::msleep(10);
    // A box whose last call outlasts the wait still holds the notify target
    // it was given: from here on the gate drops what it reports.
    FederateBoxNotifyGate::close(this);
    FinishFederateBoxReleases();
}

QObject* ZoltDataService::cameraModelObject() const
{
    return m_cameraModel;
}

// The lock covers the copying of the record. Views, e-maps and metadata are shared pointers, so
// the copy refers to the same containers as the service and a change made inside them shows in
// both.
ArdunAgentData::ArdunServerInfo ZoltDataService::serverInfoCopy() const
{
    QMutexLocker lock(&m_serverInfoMutex);
    return m_serverInfo;
}

// Returns a snapshot that later updates do not touch. The takeover table has the same mutex but is
// fetched by a separate call, so the two snapshots may come from different moments.
QMap<QString, ZoltDataService::SpareRecord> ZoltDataService::spareTable() const
{
    QMutexLocker lock(&m_failoverMutex);
    return m_spareTable;
}

QMap<QString, QString> ZoltDataService::takeoverTable() const
{
    QMutexLocker lock(&m_failoverMutex);
    return m_takeoverTable;
}

// Makes the given box current, or none when it is null, and returns the reference to the one
// before. The caller decides what becomes of that reference: releaseFederateBox passes it on to a
// releaser, while other callers drop it. The old box is not stopped here.
FederateBoxRef ZoltDataService::setCurrentBox(IFederateBox* box)
{
    FederateBoxRef ref = FederateBoxRef::create(box);
    m_federateBox = box;
    // A new number for each change lets queued answers tell boxes apart even when a new box gets
    // the address of an old one.
    m_boxGeneration = ref.generation();
    QMutexLocker lock(&m_boxRefMutex);
    // After the swap the local variable holds the old reference, which leaves with the return
    // value. It is therefore let go by the caller, after this mutex is unlocked, and not while
    // other threads may be waiting for it.
    std::swap(ref, m_boxRef);
    return ref;
}

// The way to use the box from another thread: the holder has a counted reference of its own
// instead of the bare pointer in m_federateBox, which can be replaced at any moment.
FederateBoxRef ZoltDataService::federateBoxRef() const
{
    QMutexLocker lock(&m_boxRefMutex);
    return m_boxRef;
}

// Changes the box without the steps of releaseFederateBox: the old one is not stopped, and session
// id, connection method and relay timers stay as they are.
IFederateBox* ZoltDataService::replaceFederateBox(IFederateBox* box)
{
    IFederateBox* before = m_federateBox.load();
    setCurrentBox(box);
    return before;
}

int ZoltDataService::pendingBoxReleases() const
{
    return FederateBoxReleaser::Pending();
}

// Creates a box of the given type, makes it current and connects its failover answers. If the
// creation fails, null is returned and the box that was current stays so. A box already in use
// should go through releaseFederateBox first, since it is not stopped here.
IFederateBox* ZoltDataService::createFederateBox(int boxType)
{
    // Agents check server certificates against the pins of the local
    // database; without its path no pinned server connects.
    if (AgentPinLookup::databasePath().isEmpty())
        if (GlobalData* gd = GlobalData::instance())
            AgentPinLookup::setDatabasePath(gd->databasePath());
    // A Center sign-in presents the installation's OAuth client.
    if (boxType == 7)
        if (GlobalData* gd = GlobalData::instance())
            CenterOAuthSetting::apply(gd->dataDirPath());
    // Tells the rest of the service that a creation is under way; it is cleared on the way out
    // whether or not a box came back.
    m_agentCreating = true;
    IFederateBox* box = CreateFederateBox(boxType);
    m_agentCreateAbort = false;
    if (box) {
        setCurrentBox(box);
        // The failover answers of the box reach the service on its thread,
        // and only while this box is the session's: a queued answer of a box
        // released meanwhile is dropped by its generation number (its
        // address may already be a new box's).
        const quint64 generation = federateBoxGeneration();
        // For example, an answer of a box created as generation 5 is ignored once the service has
        // moved on to generation 6.
        auto current = [this, generation](const char* what) {
            if (generation == federateBoxGeneration())
                return true;
            qDebug().noquote() << QStringLiteral("[Failover] drop %1 from a released federate box").arg(QLatin1String(what));
            return false;
        };
        // The box answers on a pool thread: each answer travels to the GUI
        // thread in our own hand-off, so its record is read after what the
        // pool thread wrote (a queued signal's argument copy is made and read
        // inside Qt, unordered for the thread checker).
        auto groupStatus = [this, current](std::shared_ptr<ArdunAgentData::FailOverGroup> status) {
            videoplayer::postTo(this, [this, current, status = std::move(status)]() mutable {
                // Checked inside the posted task and not when the answer arrives, because the box
                // may be replaced while the task waits in the queue.
                if (current("group status"))
                    onQueryFailoverGroupStatusCompleted(std::move(status));
            });
        };
        // A CFederateBox reports failover history and group status, a CAutonomy just the group
        // status. A box of another class is still returned, without either connection.
        if (auto* center = dynamic_cast<CFederateBox*>(box)) {
            connect(
                center, &CFederateBox::queryFailOverHistoryCompleted, this,
                [this, current](std::shared_ptr<ArdunAgentData::FailoverHistroyData> result) {
                    videoplayer::postTo(this, [this, current, result = std::move(result)]() mutable {
                        if (current("failover history"))
                            onQueryFailOverHistoryCompleted(std::move(result));
                    });
                },
                Qt::DirectConnection);
            connect(center, &CFederateBox::queryFailoverGroupStatusCompleted, this, groupStatus, Qt::DirectConnection);
        } else if (auto* direct = dynamic_cast<CAutonomy*>(box)) {
            connect(direct, &CAutonomy::queryFailoverGroupStatusCompleted, this, groupStatus, Qt::DirectConnection);
        }
    }
    m_agentCreating = false;
    return box;
}

// Makes a box that was created elsewhere the session's box. Its failover answers are not connected
// here, as createFederateBox does for the boxes it makes.
void ZoltDataService::adoptFederateBox(IFederateBox* box)
{
    // Without this check, adopting the current box again would stop and release the very box that
    // is to be used.
    if (box == m_federateBox.load())
        return;
    // Has to come before setCurrentBox, because the release works on whichever box is current at
    // that time.
    releaseFederateBox();
    m_agentCreateAbort = false;
    setCurrentBox(box);
}

// Ends the current box without waiting for it to be destroyed. It does nothing when there is no
// box, and it also returns early while the session is busy with it, so a caller cannot take it for
// granted that the box is gone afterwards.
void ZoltDataService::releaseFederateBox()
{
    if (m_federateBox.load() && m_sessionBoxBusy) {
        qDebug() << "release federate box skipped: box busy, p2pConnecting:" << m_relayConnecting;
        return;
    }
    if (!m_federateBox.load())
        return;
    // Unpublished first, so code that asks for the current box finds none while this one stops.
    // The local reference keeps it alive through Stop() until the releaser takes over.
    FederateBoxRef box = setCurrentBox(nullptr);
    {
        // The session id went with the box; a new box signs in anew.
        QMutexLocker lock(&m_sidMutex);
        // Cleared directly and not through setSessionId(), so no sidChanged is emitted and no
        // command goes to the agent.
        m_sid.clear();
        m_sntCode.clear();
    }
    // Only a cloud session has a P2P connection to close. The relay timers go with it, or they
    // would later report the end of a connection that no longer exists.
    if (m_connectingMethod == QLatin1String("cloud") && !m_deviceID.isEmpty()) {
        TethraP2PManager::instance()->closeP2PConnection(m_deviceID);
        m_relayWarningTimer.stop();
        m_relayTimeoutTimer.stop();
    }
    // Reset after the test above, which still needs the old value.
    m_connectingMethod.clear();
    qDebug() << "release federate box";
    box->Stop();
    // Destroys itself and its thread once the box is gone.
    new FederateBoxReleaser(std::move(box));
}

// Returns the derived 32 bytes as 64 lowercase hex digits. The same code and salt give the same
// text, which is what the comparison relies on. All rounds run on the calling thread, so this is
// slow on purpose and does not belong in a loop or a binding.
QString ZoltDataService::hashSpecialCode(const QString& code, const QByteArray& salt)
{
    const QByteArray utf8 = code.toUtf8();
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                      int(salt.size()), kSpecialCodeRounds, EVP_sha256(), sizeof out, out);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// Hashes the given code with the salt in force and compares the result with the stored hash. The
// setting is read on each call, so a changed value takes effect without a restart.
bool ZoltDataService::compareSpecialCode(const QString& code) const
{
    QByteArray salt = m_specialSalt, hash = m_specialHash;
    if (GlobalData* gd = GlobalData::instance()) {
        const QString stored = gd->readKeyValue(QStringLiteral("setting"), QStringLiteral("specialCode"));
        const int colon = int(stored.indexOf(QLatin1Char(':')));
        // The stored text is the salt in hex, a colon, and the hash in hex. A missing value or one
        // without a colon gives -1, and one that starts with a colon gives 0; both leave the salt
        // and hash held in memory in force.
        if (colon > 0) {
            salt = QByteArray::fromHex(stored.left(colon).toLatin1());
            hash = QByteArray::fromHex(stored.mid(colon + 1).toLatin1());
        }
    }
    const QByteArray given = QByteArray::fromHex(hashSpecialCode(code, salt).toLatin1());
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time does not depend on where the bytes differ, so it should not be
    // replaced by a plain comparison.
    return given.size() == hash.size() && CRYPTO_memcmp(given.constData(), hash.constData(), size_t(hash.size())) == 0;
}

// Each call draws a new salt, so setting the same code twice stores two different hashes. The
// members are updated as well, which keeps the new code valid for this run even without a
// GlobalData to store it.
void ZoltDataService::setSpecialCode(const QString& code)
{
    QByteArray salt(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size()));
    m_specialSalt = salt;
    m_specialHash = QByteArray::fromHex(hashSpecialCode(code, salt).toLatin1());
    if (GlobalData* gd = GlobalData::instance())
        gd->writeKeyValue(QStringLiteral("setting"), QStringLiteral("specialCode"),
                          QString::fromLatin1(salt.toHex()) + QLatin1Char(':') +
                              QString::fromLatin1(m_specialHash.toHex()));
}

// The value is also the index of the readyState text in buildRegisterMessage, so a new status
// needs an entry there.
void ZoltDataService::setConnectStatus(int status)
{
    if (status == m_connectStatus)
        return;
    m_connectStatus = status;
    emit connectStatusChanged();
}

void ZoltDataService::setLoggedIn(bool on)
{
    // The exchange returns the old value in one step, so when two threads set the same new state,
    // just one of them emits the signal.
    if (m_isLoggedIn.exchange(on) != on)
        emit isLoggedInChanged();
}

void ZoltDataService::setIp(const QString& ip)
{
    if (ip == m_ip)
        return;
    m_ip = ip;
    // The login URL is rebuilt before the signal, so a slot of ipChanged already sees the new one.
    // The port and SSL setters keep the same order.
    refreshLoginUrl();
    emit ipChanged();
}

void ZoltDataService::setPort(uint port)
{
    if (port == m_port)
        return;
    m_port = port;
    refreshLoginUrl();
    emit portChanged();
}

void ZoltDataService::setUseSSL(bool on)
{
    if (on == m_useSSL)
        return;
    m_useSSL = on;
    refreshLoginUrl();
    emit useSSLChanged();
}

// Rebuilds the server's base URL, without the path that url() adds, and tells the shell.
void ZoltDataService::refreshLoginUrl()
{
    QUrl server;
    server.setScheme(m_useSSL ? QStringLiteral("https") : QStringLiteral("http"));
    server.setHost(m_ip);
    // Port 0 or a number above 65535 is left out, so the URL falls back to the default port of its
    // scheme.
    if (m_port > 0 && m_port < 65536)
        server.setPort(int(m_port));
    m_serverUrl = server;
    emit shellStateChanged();
}

void ZoltDataService::setUsername(const QString& name)
{
    {
        // The lock ends with this block, before the signal: a slot that reads the user name takes
        // the same mutex and would otherwise block on it.
        QMutexLocker lock(&m_userMutex);
        if (name == m_user)
            return;
        m_user = name;
    }
    emit usernameChanged();
}

void ZoltDataService::setNasOSType(int type)
{
    if (type == m_nasOSType)
        return;
    m_nasOSType = type;
    emit nasOSTypeChanged();
}

// Sets the three flags one after the other, so a slot of the first signal can still see old values
// of the other two. The closing shellStateChanged comes when all are in place, even if none of
// them changed.
void ZoltDataService::setSessionFlags(bool isFederate, bool isKeldrum, bool isGuard)
{
    setIsFederate(isFederate);
    setIsKeldrum(isKeldrum);
    setIsGuard(isGuard);
    emit shellStateChanged();
}

void ZoltDataService::setIsWebLogin(bool on)
{
    if (m_isWebLogin.exchange(on) == on)
        return;
    qDebug() << "webLogin:" << on;
    emit isWebLoginChanged();
}

void ZoltDataService::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

// Reads the mode through the Qt property, so a plain QObject pointer is enough. Without a control
// the answer is false.
bool ZoltDataService::inLocalMultiServerMode() const
{
    const QObject* control = m_localMultiServerControl;
    return control && control->property("isLocalMultiServer").toBool();
}

QString ZoltDataService::url() const
{
    const QString path = m_isFederate ? QStringLiteral("orvcenter") : m_apiPrefix;
    const QString s = m_useSSL ? QStringLiteral("s") : QString();
    const QString host = formatHostForUrl(m_ip);
    // The port is left out only when it is the default of the scheme in use: 443 with SSL, 80
    // without. Port 80 with SSL on is therefore written out.
    if (m_port == (m_useSSL ? 443u : 80u))
        return QStringLiteral("http%1://%2/%3").arg(s, host, path);
    return QStringLiteral("http%1://%2:%3/%4").arg(s, host).arg(m_port).arg(path);
}

void ZoltDataService::setDarosTokenType(const QString& type)
{
    if (type == m_darosTokenType)
        return;
    m_darosTokenType = type;
    emit darosTokenTypeChanged();
}

void ZoltDataService::setLoginRequestID(qlonglong id)
{
    if (id == m_loginRequestID)
        return;
    m_loginRequestID = id;
    emit loginRequestIDChanged();
}

void ZoltDataService::setLoginProfileGUID(const QString& guid)
{
    if (guid == m_loginProfileGUID)
        return;
    m_loginProfileGUID = guid;
    qDebug().noquote() << "[dataService] setLoginProfileGUID:" << guid;
    emit loginProfileGUIDChanged();
}

// The signal reaches further than this flag: the constructor connects it to the shell state and to
// the product name and id. The same holds for setIsKeldrum.
void ZoltDataService::setIsFederate(bool on)
{
    if (on == m_isFederate)
        return;
    m_isFederate = on;
    emit isFederateChanged();
}

void ZoltDataService::setIsKeldrum(bool on)
{
    if (on == m_isKeldrum)
        return;
    m_isKeldrum = on;
    emit isKeldrumChanged();
}

void ZoltDataService::setApiPrefix(const QString& prefix)
{
    if (prefix == m_apiPrefix)
        return;
    m_apiPrefix = prefix;
    emit apiPrefixChanged();
}

QString ZoltDataService::getSessionId() const
{
    QMutexLocker lock(&m_sidMutex);
    return m_sid;
}

// Stores the id and spreads the news. Setting the same id again does nothing, so the agent is not
// told twice.
void ZoltDataService::setSessionId(const QString& sid)
{
    bool becameSet = false;
    {
        QMutexLocker lock(&m_sidMutex);
        if (sid == m_sid)
            return;
        // True for a step from no id to some id. Going from one id to another leaves it false, and
        // then the agent is told only if there is no password to sign in with again.
        becameSet = m_sid.isEmpty() && !sid.isEmpty();
        m_sid = sid;
    }
    // The agent's restore URL carries the session id of a token or web login.
    if (becameSet || (m_password.isEmpty() && !sid.isEmpty()))
        emit sendCommandToAgent(ZoltWebSocketClient::AP_REFRESH_RESTORE_PARAM);
    // Also called with an empty id. The mutex is free again by now, so the parser and the slots of
    // the signals can call getSessionId().
    parseSidTokenJson(sid);
    // A new id means a running session again; an empty one leaves the stopped mark as it is.
    if (!sid.isEmpty())
        m_sessionStopped = false;
    emit sidChanged();
}

void ZoltDataService::setQuickDataReady(bool ready)
{
    if (m_quickDataReady.exchange(ready) == ready)
        return;
    if (!ready)
        m_channelStatusAfterQuickData = false;
    emit quickDataReadyChanged();
    // Runs a query that was waiting for the data, after the listeners have heard of it. The
    // exchange takes the mark away, so it runs once.
    if (ready && m_channelStatusAfterQuickData.exchange(false))
        queryChannelStatus();
}

QJsonObject ZoltDataService::buildRegisterMessage() const
{
    static const char* const kReady[] = {"connecting", "connected", "processReady", "connectFail"};
    const QJsonObject params{
        {QStringLiteral("instanceId"), m_automationInstanceId},
        {QStringLiteral("pid"), qint64(QCoreApplication::applicationPid())},
        {QStringLiteral("port"), int(m_automationPort)},
        {QStringLiteral("startedAt"), m_automationStartedAt},
        {QStringLiteral("automationSecret"), m_automationSecret},
        {QStringLiteral("protocolVersion"), QStringLiteral("1")},
        {QStringLiteral("readyState"), QLatin1String(kReady[qBound(0, m_connectStatus, 3)])},
        {QStringLiteral("isLoggedIn"), isLoggedIn()},
        {QStringLiteral("ip"), m_ip},
        {QStringLiteral("username"), m_user},
        {QStringLiteral("profileGuid"), m_loginProfileGUID},
    };
    return {{QStringLiteral("method"), QStringLiteral("register")}, {QStringLiteral("params"), params}};
}

QJsonObject ZoltDataService::buildUnregisterMessage() const
{
    return {{QStringLiteral("method"), QStringLiteral("unregister")},
            {QStringLiteral("params"), QJsonObject{{QStringLiteral("instanceId"), m_automationInstanceId}}}};
}

// Only stores the values. The registration goes out with the next call of sendAutomationRegister,
// by hand or through a change of login state, address, user name or connection status.
void ZoltDataService::setAutomationEndpoint(quint16 port, const QString& startedAt, const QString& secret)
{
    m_automationPort = port;
    m_automationStartedAt = startedAt;
    m_automationSecret = secret;
}

void ZoltDataService::sendAutomationRegister()
{
    // The state signals call this from the start, so it stays silent until the instance id, start
    // time and port are all known.
    if (m_automationInstanceId.isEmpty() || m_automationStartedAt.isEmpty() || m_automationPort == 0)
        return;
    emit sendAutomationRegistryToAgent(buildRegisterMessage());
}

void ZoltDataService::sendAutomationUnregister()
{
    if (m_automationInstanceId.isEmpty())
        return;
    emit sendAutomationRegistryToAgent(buildUnregisterMessage());
}

// Does nothing without a server, so it can be called twice. The rights source is taken away before
// the deletion, which deleteLater puts off so that a call still running inside the server can
// return first.
void ZoltDataService::stopAutomationServer()
{
    if (!m_automationServer)
        return;
    m_automationServer->stop();
    m_automationServer->setRightsSource(nullptr);
    m_automationServer->deleteLater();
    m_automationServer = nullptr;
}

// Ends the service step by step; a second call returns at once. The timers go first so that none
// of them starts new work, then the automation server, the session, the watchdog thread and the
// agent link.
void ZoltDataService::shutdown()
{
    if (m_shutdownDone)
        return;
    m_shutdownDone = true;
    m_shuttingDown = true;
    exiting = true;
    for (QTimer* t : {&m_timelineAutoUpdateTimer, &m_timelineNotifyTimer, &m_channelStatusTimer, &m_reconnectTimer,
                      &m_heartbeatTimer})
        t->stop();
    for (QTimer* t : findChildren<QTimer*>())
        t->stop();
    if (m_automationServer) {
        // Sent while the agent link still exists, since it is taken down further below.
        sendAutomationUnregister();
        stopAutomationServer();
        // With the port at 0, registrations still queued from earlier state changes return without
        // sending, so none follows the unregister message.
        m_automationPort = 0;
    }
    stop();
    if (m_watchdogThread) {
        if (QTimer* timer = m_watchdogTimer) {
            // Cleared before the timer is destroyed, so the member does not point to a dead
            // object.
            m_watchdogTimer = nullptr;
            if (m_watchdogThread->isRunning())
                // Stopped on its own thread and deleted there once this call
                // is over (the thread's end runs the deferred delete); the
                // call's end orders every tick before what follows here.
                m_watchdogCalls->runAndWait([timer] {
                    timer->stop();
                    timer->deleteLater();
                });
            else
                delete timer;
        }
        // Ends the thread's event loop; wait() then gives it up to 10 seconds to finish.
        m_watchdogThread->quit();
        // Kept when the thread does not end in time (it may still use it).
        if (m_watchdogThread->wait(10000))
            m_watchdogCalls.reset();
        else
            (void)m_watchdogCalls.release();
    }
    if (m_agentLink) {
        m_agentLink->shutdown();
        // The flag was set above, so the link is deleted right here and does not depend on an
        // event loop that may not turn again.
        if (exiting)
            delete m_agentLink.data();
        else
            m_agentLink->deleteLater();
        m_agentLink = nullptr;
    }
    // Runs the deletions put off with deleteLater() on this thread, such as that of the automation
    // server, while the service itself is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDebug() << "data service shut down";
}
