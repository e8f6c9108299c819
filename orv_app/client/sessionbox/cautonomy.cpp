/*
 * Runs the session with one server: it creates the agent, signs in, keeps the session alive,
 * caches what the server sends and passes it to the registered notify object. Init has to create
 * the agent and queue before Start; Uninit ends the work and hands the agent to a releaser. After
 * a connect the topics load in a chain: capability list, access right, quick data, then the topics
 * that depend on it. Agent callbacks fill the cache under m_cacheMutex and move retry work to the
 * box's own thread, while the session refresh runs on a separate keep-alive thread.
 */
#include "cautonomy.h"
#include "serverversion.h"

#include "cardunreleaser.h"
#include "threadcalls.h"
#include "videoplayer/threadhandoff.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

using namespace ArdunAgentData;

namespace {

constexpr uint32_t kNoAgentInit = 0xD3100301;
constexpr uint32_t kNoAgentStart = 0xD3100302;
constexpr uint32_t kNoAgentStop = 0xD3100303;
constexpr uint32_t kNoAgentLogin = 0xD3100304;
constexpr uint32_t kNoAgentDaros = 0xD3100326;
constexpr uint32_t kNoAgentDarosRefresh = 0xD3100328;
constexpr uint32_t kNotOffered = 0xD3010003;
constexpr uint32_t kQuickDataFailed = 0xD2017100;
constexpr uint32_t kAccessRightEmpty = 0xD200A102;
constexpr uint32_t kDetachTimedOut = 0xD2403408;
constexpr uint32_t kMetadataTimeout = 0x960006FF;

// Guards the timing shared by new boxes; sharedTiming returns a bare reference, so callers hold
// this mutex while they use it.
QMutex g_timingMutex;
CAutonomy::Timing& sharedTiming()
{
    static CAutonomy::Timing timing = CAutonomy::DefaultTiming();
    return timing;
}

// Builds the answer for a call made without an agent or with an unusable argument: slot 0x16 gives
// 0xD3100316. The slot has to fit in the low byte, because higher bits would be merged into the
// fixed digits.
uint32_t slotCode(uint32_t slot)
{
    return 0xD3100300 | slot;
}

} // namespace

CAutonomy::Timing CAutonomy::DefaultTiming()
{
    Timing t;
    t.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return t;
}

// Boxes copy the timing when they are constructed, so a change here reaches only boxes made later.
// A timing without a clock gets the default one, since nowMs is called without a check.
void CAutonomy::SetTiming(const Timing& timing)
{
    QMutexLocker lock(&g_timingMutex);
    sharedTiming() = timing;
    if (!sharedTiming().nowMs)
        sharedTiming().nowMs = DefaultTiming().nowMs;
}

// Shortens the wait so that a refresh falls a minute before the token ends, but gives at least 5
// seconds when the token is close to its end or past it. With an interval of 900000 ms, 3600 s
// left keeps 900000, 600 s left gives 540000, and 30 s left gives 5000. An expiry of 0 counts as
// none, and the interval stays as it is.
int64_t CAutonomy::KeepAliveDelay(int64_t intervalMs, int64_t tokenExpiresAtMs, int64_t nowMs)
{
    if (tokenExpiresAtMs > 0) {
        const int64_t remaining = tokenExpiresAtMs - (nowMs + 60000);
        if (remaining < intervalMs)
            intervalMs = std::max<int64_t>(remaining, 5000);
    }
    return intervalMs;
}

CAutonomy::CAutonomy()
{
    {
        QMutexLocker lock(&g_timingMutex);
        m_timing = sharedTiming();
    }
    m_sidInterval = m_timing.sidIntervalMs;
    m_viewDelayMs = m_emapDelayMs = m_timing.retryMs;
    m_boxThread.setObjectName(QStringLiteral("AutonomyBox"));
    m_sidTimer = new QTimer;
    m_sidTimer->setInterval(m_sidInterval.load());
    // The timer has no parent, because an object with one cannot change thread. With the timer as
    // the connection's context, extendSID runs on the keep-alive thread, so a slow refresh does
    // not hold up the box's own thread.
    m_sidTimer->moveToThread(&m_boxThread);
    connect(m_sidTimer, &QTimer::timeout, m_sidTimer, [this] { extendSID(); });
    m_boxCalls = new sessionbox::ThreadCalls(&m_boxThread);
    m_boxThread.start(QThread::InheritPriority);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &CAutonomy::TimeOutProcess);
}

// Deletes the keep-alive timer only after its thread has ended, since a QTimer must not be
// destroyed while another thread may still be firing it. If Uninit has already joined the thread,
// only the deletions are left.
CAutonomy::~CAutonomy()
{
    if (m_boxThread.isRunning()) {
        QTimer* timer = m_sidTimer;
        // The box thread's last work of ours is this call: its order (the
        // thread's end is a wait condition inside Qt, which a thread checker
        // cannot see) puts everything the thread did before the deletions.
        onBoxThreadAndWait([timer] { timer->stop(); });
        m_boxThread.quit();
        m_boxThread.wait();
    }
    delete m_boxCalls;
    delete m_sidTimer;
    delete m_loadingTimer;
    delete m_queryProcess.exchange(nullptr);
}

QEvent::Type CAutonomy::ReleaseEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool CAutonomy::event(QEvent* e)
{
    if (m_releaseHandOff.isRelease(e, ReleaseEventType())) {
        // Delivered after every call queued here before the release; nothing
        // touches the box once this returns (as with a deferred delete).
        delete this;
        return true;
    }
    return QObject::event(e);
}

// ---- life cycle ----

uint32_t CAutonomy::Init(int32_t serverType, const char* host, int32_t port, const char* session, int32_t useSsl,
                         const char* userName, const char* password, int32_t nasOsType, const char* refreshToken,
                         const char* clientId)
{
    {
        // The sign-in data is stored before the agent check, so a second Init renews it while the
        // existing agent stays in use.
        QMutexLocker lock(&m_cacheMutex);
        m_ownInfo.host = host ? host : "";
        m_ownInfo.sid = session ? session : "";
        m_ownInfo.useSSL = useSsl != 0;
        m_ownInfo.userName = userName ? userName : "";
        m_ownInfo.port = port;
        m_ownInfo.password = password ? password : "";
        m_ownInfo.serverType = serverType;
    }
    m_nasOsType = nasOsType;
    if (m_agent.load())
        return 0;
    IArdunAgent* agent = CreateArdunAgent(serverType, host ? host : "", port, session ? session : "", useSsl != 0,
                                          userName ? userName : "", password ? password : "", 0,
                                          refreshToken ? refreshToken : "", clientId ? clientId : "");
    if (!agent)
        return kNoAgentInit;
    // The queue is in place before the agent is published and before SetNotify, because
    // OnNoticeData drops a notice that arrives while there is no queue.
    m_queryProcess = new CArduneQueryProcess(agent);
    m_agent = agent;
    // Each timer fires once per failure, and the error handling arms it again. The interval set
    // here serves the quick data; listRetry starts the other two with delays of their own.
    // UniqueConnection keeps a repeated Init from making one timeout start a query twice.
    for (QTimer* t : {&m_quickDataRetryTimer, &m_viewRetryTimer, &m_emapRetryTimer}) {
        t->setSingleShot(true);
        t->setInterval(m_timing.retryMs);
    }
    connect(&m_quickDataRetryTimer, &QTimer::timeout, this, &CAutonomy::QueryQuickData, Qt::UniqueConnection);
    connect(&m_viewRetryTimer, &QTimer::timeout, this, &CAutonomy::QueryViewData, Qt::UniqueConnection);
    connect(&m_emapRetryTimer, &QTimer::timeout, this, &CAutonomy::QueryEmapData, Qt::UniqueConnection);
    agent->SetProxyConfig(m_proxyConfig);
    agent->SetNotify(this);
    return agent->Connect(2);
}

// Connection state 1 means started but not yet connected; OnConnected sets 0, and Stop, a
// disconnect or a failed connect sets 2. A negative server type keeps the stored one and is passed
// to the agent as -1.
uint32_t CAutonomy::Start(int32_t serverType)
{
    m_connState = 1;
    m_stopped = false;
    if (m_keepAliveRequested)
        QMetaObject::invokeMethod(this, "enabledExtendSid");
    {
        QMutexLocker lock(&m_cacheMutex);
        qDebug() << "SID length:" << m_ownInfo.sid.size();
        if (serverType >= 0)
            m_ownInfo.serverType = serverType;
    }
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return kNoAgentStart;
    agent->SetNotify(this);
    return agent->SetServerTypeAndStart(serverType >= 0 ? serverType : -1);
}

// Detaches the agent first, then marks the box stopped, which makes queued retries and topic
// handlers return early, and halts the timers. The local part runs even when there is no agent.
uint32_t CAutonomy::Stop()
{
    IArdunAgent* agent = m_agent.load();
    if (agent && agent->Detach() == kDetachTimedOut) {
        // A callback is still inside the box: the agent must outlive it.
        m_detachTimedOut = true;
    }
    m_stopped = true;
    m_connState = 2;
    QMetaObject::invokeMethod(this, "disabeExtendSid");
    // A QTimer may only be stopped on its own thread, so the stop is invoked there instead of
    // called directly.
    for (QTimer* t : {&m_timeoutTimer, &m_quickDataRetryTimer, &m_viewRetryTimer, &m_emapRetryTimer})
        QMetaObject::invokeMethod(t, "stop");
    if (m_loadingTimer) {
        QTimer* t = m_loadingTimer;
        // The member is cleared before the old timer goes, so the next OnConnected sees none and
        // makes a new one. Disconnecting keeps a last timeout from polling a stopped box.
        m_loadingTimer = nullptr;
        disconnect(t, &QTimer::timeout, this, &CAutonomy::queryServerLoading);
        QMetaObject::invokeMethod(t, "stop");
        t->deleteLater();
    }
    if (!agent)
        return kNoAgentStop;
    return agent->StopWS();
}

// Shuts the session down in a fixed order: the refresh is stopped and waited for, Stop halts the
// rest, the agent and queue are taken out of their members, and the agent goes to its releaser.
// Taking them by exchange gives a second call null pointers, so nothing is released twice.
bool CAutonomy::Uninit()
{
    if (m_boxThread.isRunning()) {
        // The flag goes up before the request is cancelled, so that a refresh cut short does not
        // plan another. Waiting for a call on the keep-alive thread then also waits for an
        // extendSID still running there.
        m_stopExtending = true;
        IArdunAgent* agent = m_agent.load();
        if (agent && m_refreshRequestId.load())
            agent->CancelRequest(static_cast<int32_t>(m_refreshRequestId.load()));
        QTimer* timer = m_sidTimer;
        onBoxThreadAndWait([timer] { timer->stop(); });
    }
    Stop();
    {
        QMutexLocker lock(&m_cacheMutex);
        m_fisheyeTable.reset();
        m_projectionTable.reset();
    }
    // The caller's calls are over (the data service's releaser waits for
    // every task holding the box); the agent's own releaser still waits for
    // the pool before it deletes the agent, which entity tasks may hold.
    IArdunAgent* agent = m_agent.exchange(nullptr);
    CArduneQueryProcess* queue = m_queryProcess.exchange(nullptr);
    if (agent) {
        if (m_detachTimedOut) {
            qCritical() << "Autonomy agent detach timed out; the agent is left unreleased";
        } else {
            agent->Disconnect();
            new CArdunReleaser(agent);
        }
    }
    CloseTethraTunnel();
    delete queue;
    // The keep-alive thread is joined here, on the releasing thread, so that
    // deleting the box later on its own thread does not wait for it.
    if (QThread::currentThread() != &m_boxThread && m_boxThread.isRunning()) {
        m_boxThread.quit();
        m_boxThread.wait();
    }
    return true;
}

uint32_t CAutonomy::RestartWS()
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return slotCode(0x10);
    agent->SetNotify(this);
    return agent->RestartWS();
}

// The type is kept even without an agent: GetAutonomyInfo reports it and extendSID chooses the
// refresh by it, the Daros token for type 3 and the plain session for the others.
void CAutonomy::SetNasOSType(int32_t type)
{
    m_nasOsType = type;
    if (IArdunAgent* agent = m_agent.load())
        agent->SetAuthType(type);
}

uint32_t CAutonomy::SetNotify(IFederateBoxNotify* notify)
{
    if (!notify)
        return slotCode(0x16);
    m_notify = notify;
    return 0;
}

void CAutonomy::SetProxyConfig(std::shared_ptr<ProxyConfig> proxy)
{
    m_proxyConfig = std::move(proxy);
}

uint32_t CAutonomy::SetDumpLogPath(int32_t enable, int32_t second, const std::wstring& folder, bool flag)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return slotCode(0x14);
    return agent->EnableLog(enable != 0, second != 0, folder, flag);
}

uint32_t CAutonomy::WriteNetworkLog(std::string, std::string line)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return slotCode(0x15);
    return agent->WriteLog(line);
}

// ---- getters ----

bool CAutonomy::GetServerInfoByChannelID(const std::string&, SystemInformationObj* info)
{
    return GetServerInfo({}, info);
}

// The server id is ignored, as a direct session has one server. The copy is made under the lock,
// because agent callbacks replace the cached record on another thread. The queue check limits
// answers to the time between Init and Uninit.
bool CAutonomy::GetServerInfo(std::string, SystemInformationObj* info)
{
    if (!info || !m_queryProcess.load())
        return false;
    QMutexLocker lock(&m_cacheMutex);
    *info = m_serverInfo.system_information;
    return true;
}

// Goes from the channel id to the camera's umsid in the cached list and looks up the settings for
// that umsid and picture size. Until the first fisheye reply has built the table, the answer is
// false.
bool CAutonomy::GetFisheyeParam(const std::string& channelId, int32_t width, int32_t height, FisheyeDewarpParam* param)
{
    QMutexLocker lock(&m_cacheMutex);
    if (!m_fisheyeTable)
        return false;
    for (const auto& c : m_serverInfo.channel_information.channel_list) {
        if (c && c->channel_guid == channelId)
            return m_fisheyeTable->lookup(QString::fromStdString(c->manufacturer.umsid), width, height, param);
    }
    return false;
}

bool CAutonomy::GetProjectionParam(const std::string& channelId, uint32_t model, uint32_t width, int32_t height,
                                   ProjectionParam* param)
{
    // The channel only has to be known; the projection itself is found by model, width and height.
    // An unknown channel or a table not yet built gives false and leaves param untouched.
    QMutexLocker lock(&m_cacheMutex);
    if (!m_projectionTable)
        return false;
    const bool known = std::any_of(m_serverInfo.channel_information.channel_list.begin(),
                                   m_serverInfo.channel_information.channel_list.end(),
                                   [&](const auto& c) { return c && c->channel_guid == channelId; });
    return known && m_projectionTable->lookup(model, width, height, param);
}

// Sets the web prefix and the newApi switch by server type. Types 0 and 2 ask CompareVersion about
// the server's version, type 4 turns the switch on whatever the version is, and other types leave
// both fields as they came.
void CAutonomy::ApplyWebInterface(AutonomyConnectInfo& info, const std::string& version)
{
    // Never switched off here: a caller's true stays.
    switch (info.serverType) {
    case 0:
        info.newApi = info.newApi || CompareVersion(version, "2.0.0.0");
        info.webPrefix = "orvpro";
        break;
    case 2:
        info.newApi = info.newApi || CompareVersion(version, "1.0.0.0");
        info.webPrefix = "dirododa";
        break;
    case 4:
        info.newApi = true;
        info.webPrefix = "orvsurveillance";
        break;
    default: break;
    }
}

// Starts from the stored sign-in data and lays over it what the server has reported, so before the
// quick data arrives the version, model and server name still have their initial values. The id is
// not used, since there is one server. Status is 0 while connected and 18 otherwise.
uint32_t CAutonomy::GetAutonomyInfo(const std::string&, AutonomyConnectInfo* info)
{
    if (!info)
        return slotCode(0x07);
    if (!m_agent.load())
        return slotCode(0x07);
    QMutexLocker lock(&m_cacheMutex);
    *info = m_ownInfo;
    info->serverKey = m_productName;
    info->loginKind = "direct_login";
    info->status = m_connState.load() == 0 ? 0 : 18;
    info->nasOSType = m_nasOsType.load() == 3 ? "daros" : "meros";
    info->version = m_serverInfo.system_information.server.version;
    info->modelName = m_serverInfo.system_information.server.meros_model_name;
    info->serverName = m_serverInfo.system_information.server.meros_server_name;
    info->name = info->serverName;
    ApplyWebInterface(*info, m_serverInfo.system_information.server.version);
    return 0;
}

uint32_t CAutonomy::GetAutonomyInfoByChannelID(const std::string& channelId, AutonomyConnectInfo* info)
{
    return GetAutonomyInfo(channelId, info);
}

uint32_t CAutonomy::GetAutonomyInfoByGuid(const std::string& guid, AutonomyConnectInfo* info)
{
    return GetAutonomyInfo(guid, info);
}

bool CAutonomy::GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& list)
{
    AutonomyConnectInfo info;
    if (GetAutonomyInfo({}, &info) != 0)
        return false;
    list.push_back(info);
    return true;
}

// False until topic 4 is loaded, so that a caller can tell a list not yet received from a server
// without cameras. On success the caller's list is replaced.
bool CAutonomy::GetTotalCameraList(ChannelList& list)
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!queue || !queue->IsTopicLoaded(4))
        return false;
    QMutexLocker lock(&m_cacheMutex);
    list = m_serverInfo.channel_information.channel_list;
    return true;
}

bool CAutonomy::GetCameraList(std::string, ChannelList& list)
{
    return GetTotalCameraList(list);
}

// Runs f on the keep-alive thread and returns when it is done, so callers may capture local
// variables by reference. On that thread itself f is called directly, because a thread waiting for
// itself would never go on.
void CAutonomy::onBoxThreadAndWait(const std::function<void()>& f) const
{
    // Once Uninit has joined the keep-alive thread its timer is used in place.
    if (QThread::currentThread() == &m_boxThread || !m_boxThread.isRunning())
        f();
    else
        m_boxCalls->runAndWait(f);
}

bool CAutonomy::keepAliveActive() const
{
    bool active = false;
    QTimer* timer = m_sidTimer;
    onBoxThreadAndWait([timer, &active] { active = timer->isActive(); });
    return active;
}

// Gives the whole interval the timer was armed with, or -1 when it is idle.
int CAutonomy::keepAliveRemainingMs() const
{
    int remaining = -1;
    QTimer* timer = m_sidTimer;
    onBoxThreadAndWait([timer, &remaining] { remaining = timer->isActive() ? timer->interval() : -1; });
    return remaining;
}

std::string CAutonomy::ownHost() const
{
    QMutexLocker lock(&m_cacheMutex);
    return m_ownInfo.host;
}

int32_t CAutonomy::ownPort() const
{
    QMutexLocker lock(&m_cacheMutex);
    return m_ownInfo.port;
}

// ---- queries ----

void CAutonomy::ContinueLogin()
{
    QMetaObject::invokeMethod(this, "QueryQuickData");
}

// A metadata request goes through the queue, which pairs its reply with the
// query kind; a metadata search (kind 1) arms the time-out whatever the queue
// answered. Notice 19001 goes only to a server that announces it; every other
// request goes straight to the agent.
uint32_t CAutonomy::QueryServerData(SpReason request)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent || !request)
        return slotCode(0x23);
    CArduneQueryProcess* queue = m_queryProcess.load();
    // The record's kind is checked along with the numbers, because the cast below is unchecked and
    // needs a real NoticeReason6000. A query_kind of -1 is refused, since
    // TakePendingMetadataRequest uses -1 for an unknown id.
    if (request->type == 6 && request->action == 6000 &&
        request->kind == NoticeReason::NoticeReasonKind::Metadata6000) {
        auto md = std::static_pointer_cast<NoticeReason::NoticeReason6000>(request);
        if (md->query_kind == -1)
            return slotCode(0x24);
        const uint32_t r = queue ? queue->RequestMetadataResource(md) : slotCode(0x24);
        if (md->query_kind == 1)
            QMetaObject::invokeMethod(&m_timeoutTimer, "start", Q_ARG(int, m_timing.metadataTimeoutMs));
        return r;
    }
    if (request->type == 19 && request->action == 19001 && (!queue || !queue->IsNoticeSupported(19, 19001)))
        return slotCode(0x23);
    if (request->command_id.empty())
        request->command_id = CArduneQueryProcess::FreshId();
    return agent->SendNoticeRequest(request);
}

void CAutonomy::QueryAllServerLoadings()
{
    QMetaObject::invokeMethod(this, "queryServerLoading");
}

// Builds the record here and not through the queue's RequestQuickData, which does not give back
// the id. The id is stored before the request leaves, so an error that returns at once is still
// recognised by OnErrorCode and retried.
void CAutonomy::QueryQuickData()
{
    IArdunAgent* agent = m_agent.load();
    if (!agent || m_stopped)
        return;
    auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
    r->type = static_cast<int32_t>(NoticeType::Quick_Data);
    r->action = 0;
    r->command_id = CArduneQueryProcess::FreshId();
    {
        QMutexLocker lock(&m_idMutex);
        m_quickDataRequestId = r->command_id;
    }
    agent->SendNoticeRequest(r);
}

// The view and e-map lists: sent only while connected, under a fresh id that
// the error handling matches for its retries.
void CAutonomy::queryList(std::string& requestId, bool views)
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!queue || m_connState.load() != 0)
        return;
    const std::string id = CArduneQueryProcess::FreshId();
    {
        QMutexLocker lock(&m_idMutex);
        requestId = id;
    }
    if (views)
        queue->RequestViewList(5000, id);
    else
        queue->RequestEmapList(7000, id);
}

void CAutonomy::QueryViewData()
{
    queryList(m_viewRequestId, true);
}

void CAutonomy::QueryEmapData()
{
    queryList(m_emapRequestId, false);
}

void CAutonomy::QueryAccessRight()
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (queue && m_connState.load() == 0)
        queue->RequestAccessRight();
}

void CAutonomy::querySystemInfo()
{
    if (CArduneQueryProcess* queue = m_queryProcess.load())
        queue->RequestServerInfo();
}

// Skips the poll while the connection is down; the timer keeps running, so polling resumes by
// itself after a reconnect.
void CAutonomy::queryServerLoading()
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (queue && m_connState.load() == 0)
        queue->RequestServerLoading();
}

void CAutonomy::checkVersion()
{
    std::string clientVersion, version, buildDate;
    {
        QMutexLocker lock(&m_cacheMutex);
        const auto& server = m_serverInfo.system_information.server;
        clientVersion = server.client_version;
        version = server.version;
        buildDate = server.build_date;
    }
    const uint32_t result = CheckServerVersion(clientVersion);
    qDebug().noquote() << QStringLiteral("versionCheckResult 0x%1").arg(result, 0, 16);
    if (result == 0) {
        QMetaObject::invokeMethod(this, "onNotifyQuickData");
        return;
    }
    qDebug().noquote() << "server version:" << QString::fromStdString(version)
                       << "build date:" << QString::fromStdString(buildDate);
    qDebug().noquote() << QString::asprintf("server ver.: %s, client ver.: %s", clientVersion.c_str(),
                                            QString::fromWCharArray(kClientVersion).toUtf8().constData());
    FederateErrorRecord record = errorRecord({}, static_cast<int32_t>(result), "Server/Client version unmatched");
    reportError(record);
}

// ---- agent callbacks ----

void CAutonomy::forward(ArdunServerInfo* info)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnFederateBoxDataReady(info);
}

void CAutonomy::deliver(ArdunServerInfo& info)
{
    forward(&info);
}

int32_t CAutonomy::OnConnected()
{
    // The state is set first, because the list and access-right queries send nothing unless it is
    // 0.
    m_connState = 0;
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnArdunConnected();
    if (CArduneQueryProcess* queue = m_queryProcess.load())
        queue->RequestCapabilityList();
    QMetaObject::invokeMethod(this, "enabledExtendSid");
    // The timer is created on the thread where the box lives, since it belongs to the thread that
    // makes it. The first request goes out at once and the timer repeats it, though the queue
    // sends neither until the quick data is loaded. A timer left from an earlier connect is kept,
    // so a reconnect does not double the polling.
    QMetaObject::invokeMethod(this, videoplayer::HandOff([this] {
                                  if (m_loadingTimer || m_stopped)
                                      return;
                                  if (m_connState.load() == 0)
                                      if (CArduneQueryProcess* queue = m_queryProcess.load())
                                          queue->RequestServerLoading();
                                  m_loadingTimer = new QTimer;
                                  connect(m_loadingTimer, &QTimer::timeout, this, &CAutonomy::queryServerLoading);
                                  m_loadingTimer->start(m_timing.loadingPollMs);
                              }));
    return 0;
}

int32_t CAutonomy::OnDisconnected()
{
    m_connState = 2;
    QMetaObject::invokeMethod(this, "disabeExtendSid");
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnArdunDisconnected();
    return 0;
}

int32_t CAutonomy::OnConnectFail()
{
    m_connState = 2;
    QMetaObject::invokeMethod(this, "disabeExtendSid");
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnArdunConnectFail();
    qDebug() << "Autonomy ArdunConnectFail:" << QString::fromStdString(ownHost());
    return 0;
}

// Merges a partial channel list into the cache; the caller holds m_cacheMutex. Entries with
// retrieve 0 are added unless their guid is already there, in which case the cached one stays, and
// entries with retrieve 1 are removed.
void CAutonomy::applyChannelEntries(const ChannelObjList& entries)
{
    auto& cached = m_serverInfo.channel_information.channel_list;
    for (const auto& e : entries) {
        if (!e)
            continue;
        auto it = std::find_if(cached.begin(), cached.end(),
                               [&](const auto& c) { return c && c->channel_guid == e->channel_guid; });
        if (e->retrieve == 0) {
            if (it != cached.end())
                continue;
            // Inserting before the first larger guid keeps an ascending list in order: B goes
            // between A and C. With no larger guid, pos is the end and the entry is appended.
            auto pos = std::find_if(cached.begin(), cached.end(),
                                    [&](const auto& c) { return c && c->channel_guid > e->channel_guid; });
            cached.insert(pos, e);
        } else if (e->retrieve == 1 && it != cached.end()) {
            cached.erase(it);
        }
    }
}

// Asks again for what depends on the set of cameras after that set has changed. Only a full list
// also renews the removed and failover channels, and server type 6 is left out of that, as in
// onNotifyQuickData.
void CAutonomy::askDependentChannelTopics(bool full)
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!queue)
        return;
    if (queue->IsTopicSupported(5))
        queue->RequestPtzList();
    if (queue->IsNoticeSupported(18, 18000)) {
        // The queue reads the umsids from its own copy of the channels, so that copy is renewed
        // before the request is built. The cache is copied out first so that the two mutexes are
        // not held together.
        ArdunServerInfo copy;
        {
            QMutexLocker lock(&m_cacheMutex);
            copy.channel_information.channel_list = m_serverInfo.channel_information.channel_list;
        }
        queue->StoreChannelList(copy);
        queue->RequestFisheyeSupport(18000);
    }
    int32_t type;
    {
        QMutexLocker lock(&m_cacheMutex);
        type = m_ownInfo.serverType;
    }
    if (full && type != 6) {
        queue->RequestRemovedChannelList();
        queue->RequestFailoverChannelList();
    }
}

// Handles each notice on the agent's thread: echoes of the box's own changes are dropped, cached
// topics are stored under the lock, and records are passed to the receiver. The onNotify steps are
// invoked on the box's own thread. The return value is 0 on every path.
int32_t CAutonomy::OnNoticeData(ArdunServerInfo* info)
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!info || !queue)
        return 0;
    // ConsumeEcho counts down with each hit, so once the registered number is used up a notice
    // with the same id is handled normally.
    if (queue->ConsumeEcho(info->notice_reason.command_id))
        return 0;
    const int32_t sub = info->notice_reason.action;
    switch (static_cast<NoticeType>(info->notice_reason.type)) {
    // The braces close before forward, which frees m_cacheMutex: the receiver may then call a
    // getter of the box without waiting on a lock its own thread holds. The other cases that cache
    // data do the same.
    case NoticeType::Notice_Capability_List: {
        QMutexLocker lock(&m_cacheMutex);
        m_serverInfo.system_information.notice_capability_list = info->system_information.notice_capability_list;
    }
        forward(info);
        QMetaObject::invokeMethod(this, "onNotifyCapabilityList");
        break;
    case NoticeType::Quick_Data: {
        {
            QMutexLocker lock(&m_cacheMutex);
            // The quick data replaces the whole system information, so the capability list, which
            // came in a notice of its own, is saved and put back.
            auto caps = m_serverInfo.system_information.notice_capability_list;
            m_serverInfo.system_information = info->system_information;
            m_serverInfo.system_information.notice_capability_list = caps;
            m_serverInfo.channel_information.channel_list = info->channel_information.channel_list;
        }
        // Read before onNotifyQuickData is invoked, because that step marks topic 4 itself. Only a
        // repeated quick data asks for the server information as well.
        const bool wasLoaded = queue->IsTopicLoaded(4);
        QMetaObject::invokeMethod(this, "onNotifyQuickData");
        if (wasLoaded)
            queue->RequestServerInfo();
        break;
    }
    case NoticeType::Channel_List:
        // Before the quick data has arrived there is no base list to change, and that data brings
        // the channels itself, so the notice is dropped.
        if (!queue->IsTopicLoaded(4))
            break;
        if (sub == 0 || sub == 3000) {
            QMutexLocker lock(&m_cacheMutex);
            if (sub == 0)
                m_serverInfo.channel_information.channel_list = info->channel_information.channel_list;
            else
                applyChannelEntries(info->channel_information.channel_list);
        }
        forward(info);
        if (sub == 0 || sub == 3000)
            askDependentChannelTopics(sub == 0);
        break;
    case NoticeType::View_Layout:
        // A delivered list ends the run of failures. The counters belong to the box's own thread,
        // where listRetry changes them, so the reset is handed over there.
        if (sub == 5000) {
            queue->MarkTopicLoaded(11);
            QMetaObject::invokeMethod(this, videoplayer::HandOff([this] {
                                          m_viewFailures = 0;
                                          m_viewDelayMs = m_timing.retryMs;
                                      }));
        }
        forward(info);
        break;
    case NoticeType::Bookmark:
        if (sub == 6000) {
            // The kind noted when the request was sent decides how the answer is passed on: 0
            // keeps the action, 1 becomes 6002 and stops the time-out, and any other value, such
            // as -1 for an id not on record, is delivered only if the list has entries.
            const int32_t kind = queue->TakePendingMetadataRequest(info->notice_reason.command_id);
            ArdunServerInfo rec;
            rec.notice_reason = info->notice_reason;
            auto list = info->metadata;
            if (kind == 0) {
                rec.metadata = list;
                deliver(rec);
            } else if (kind == 1) {
                rec.notice_reason.action = 6002;
                QMetaObject::invokeMethod(&m_timeoutTimer, "stop");
                rec.metadata = list;
                deliver(rec);
            } else if (list && !list->metadata_list.empty()) {
                rec.metadata = list;
                if (list->metadata_list.front() && list->metadata_list.front()->retrive == -1)
                    rec.notice_reason.action = 6000;
                deliver(rec);
            }
        } else if (sub == 6001) {
            forward(info);
        }
        break;
    case NoticeType::EMap:
        if (sub == 7000) {
            queue->MarkTopicLoaded(12);
            QMetaObject::invokeMethod(this, videoplayer::HandOff([this] {
                                          m_emapFailures = 0;
                                          m_emapDelayMs = m_timing.retryMs;
                                      }));
        }
        forward(info);
        break;
    case NoticeType::IVA_Agent:
        if (sub == 8001)
            forward(info);
        break;
    case NoticeType::Access_Right: {
        QMutexLocker lock(&m_cacheMutex);
        m_serverInfo.access_right = info->access_right;
    }
        queue->MarkTopicLoaded(3);
        forward(info);
        QMetaObject::invokeMethod(this, "onNotifyAccessRight");
        break;
    case NoticeType::Fisheye_Support: {
        QMutexLocker lock(&m_cacheMutex);
        m_serverInfo.system_information.fisheye_support = info->system_information.fisheye_support;
    }
        QMetaObject::invokeMethod(this, "onNotifyFisheyeSupport");
        break;
    case NoticeType::Ptz_List: {
        QMutexLocker lock(&m_cacheMutex);
        m_serverInfo.ptz_info_list = info->ptz_info_list;
    }
        queue->MarkTopicLoaded(5);
        forward(info);
        break;
    case NoticeType::Removed_Channel_List:
        // The entries name no owning server in a direct session.
        forward(info);
        break;
    case NoticeType::Projection_Support: {
        QMutexLocker lock(&m_cacheMutex);
        m_serverInfo.system_information.projection_support = info->system_information.projection_support;
    }
        QMetaObject::invokeMethod(this, "onNotifyProjectionSupport");
        break;
    default: forward(info); break;
    }
    return 0;
}

void CAutonomy::onNotifyCapabilityList()
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!queue || m_stopped)
        return;
    ArdunServerInfo copy;
    {
        QMutexLocker lock(&m_cacheMutex);
        copy.system_information.notice_capability_list = m_serverInfo.system_information.notice_capability_list;
    }
    // StoreCapabilityList accepts only a record whose reason type is 0. The list must be in the
    // queue before later steps ask whether a topic is supported.
    copy.notice_reason.type = 0;
    queue->StoreCapabilityList(copy);
    queue->MarkTopicLoaded(2);
    queue->RequestAccessRight();
    queue->RequestTimeInformation(0, CArduneQueryProcess::FreshId());
}

void CAutonomy::onNotifyAccessRight()
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!queue || m_stopped)
        return;
    queue->MarkTopicLoaded(3);
    // A later change of the access right finds topic 4 loaded and ends here. After a connect,
    // which cleared that flag, the chain goes on to the quick data with a fresh retry count.
    if (queue->IsTopicLoaded(4))
        return;
    m_quickDataRetries = 0;
    QueryQuickData();
}

void CAutonomy::onNotifyQuickData()
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!queue || m_stopped)
        return;
    ArdunServerInfo copy;
    int32_t type;
    {
        QMutexLocker lock(&m_cacheMutex);
        copy = m_serverInfo;
        type = m_ownInfo.serverType;
        copy.system_information.server.server_id = m_ownInfo.host;
    }
    copy.notice_reason.type = static_cast<int32_t>(NoticeType::Quick_Data);
    // Set before delivery, since GetTotalCameraList answers false until topic 4 is loaded and the
    // receiver may ask for the cameras while it handles the record.
    queue->MarkTopicLoaded(4);
    // Delivered before the topics that depend on it are asked for: their
    // answers arrive on the agent's thread and must find the cameras (and the
    // lists the quick data replaces) in place.
    deliver(copy);
    if (queue->IsTopicSupported(5))
        queue->RequestPtzList();
    // With 18000 on offer the request lists the umsids of the cameras, so the queue needs the
    // channels first. A server that announces only type 18 is asked with sub-code 0 and no umsids.
    if (queue->IsNoticeSupported(18, 18000)) {
        queue->StoreChannelList(copy);
        queue->RequestFisheyeSupport(18000);
    } else if (queue->IsNoticeSupported(18, 0)) {
        queue->RequestFisheyeSupport(0);
    }
    if (queue->IsTopicSupported(8) && type != 6) {
        queue->RequestRemovedChannelList();
        queue->RequestFailoverChannelList();
    }
    if (queue->IsTopicSupported(7))
        queue->RequestProjectionSupport();
    // Metadata types are asked for only if the access right, which the chain has loaded before
    // this, grants log management.
    if (copy.access_right.log_management && queue->IsTopicSupported(9))
        queue->RequestMetadataTypes();
    if (type != 6) {
        QueryEmapData();
        QueryViewData();
    }
}

// The fisheye and projection tables are refreshed alike: under the cache
// lock the table is made or filled from the cached lists, then the record is
// delivered with the topic's notice type.
template <typename Table, typename Lists, typename Fill>
void CAutonomy::refreshLensTable(int32_t topic, int32_t noticeType, std::unique_ptr<Table>& table, Lists lists,
                                 Fill fill)
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!queue || m_stopped)
        return;
    queue->MarkTopicLoaded(topic);
    ArdunServerInfo copy;
    {
        QMutexLocker lock(&m_cacheMutex);
        // The first reply builds the table and later ones refill the same object. As the getters
        // look things up under this lock too, they see the table before or after a refill, not
        // halfway through.
        if (table)
            fill(*table, lists(m_serverInfo));
        else
            table = std::make_unique<Table>(lists(m_serverInfo));
        m_serverInfo.system_information.server.server_id = m_ownInfo.host;
        m_serverInfo.notice_reason.type = noticeType;
        copy = m_serverInfo;
    }
    deliver(copy);
}

void CAutonomy::onNotifyFisheyeSupport()
{
    refreshLensTable(
        6, 18, m_fisheyeTable,
        [](const ArdunServerInfo& i) -> const auto& { return i.system_information.fisheye_support; },
        [](QArdunFisheyeSupportTable& t, const auto& l) { t.updateFisheyeDewarpSetting(l); });
}

void CAutonomy::onNotifyProjectionSupport()
{
    refreshLensTable(
        7, 26, m_projectionTable,
        [](const ArdunServerInfo& i) -> const auto& { return i.system_information.projection_support; },
        [](ArdunProjectionSupporTtable& t, const auto& l) { t.fill(l); });
}

// This callback and the ones after it hand on the address of the agent's record and make no copy,
// so the receiver should not keep the pointer past the call.
int32_t CAutonomy::OnRecordingCodecInfo(const LongResponseData::TimelineList& list)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnRecordingCodecInfoReady(&list);
    return 0;
}

int32_t CAutonomy::OnLogReceived(const RealtimeEvent::LogList& list)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnLogReceived(&list);
    return 0;
}

int32_t CAutonomy::OnChannelStatus(const RealtimeEvent::ChannelStatusList& list)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnChannelStatusReceived(&list);
    return 0;
}

int32_t CAutonomy::OnServerObject(const ClientOsdDataObj& osd)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnServerObjectUpdated(&osd);
    return 0;
}

int32_t CAutonomy::OnSearchResult(const IvaInfoObj& result)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnSearchResult(&result);
    return 0;
}

int32_t CAutonomy::OnExportByServerResult(const RealtimeEvent::ExportByServerResultObj& result)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnExportByServerResult(&result);
    return 0;
}

// ---- errors ----

FederateErrorRecord CAutonomy::errorRecord(const std::string& requestId, int32_t code, const std::string& message) const
{
    FederateErrorRecord r;
    {
        QMutexLocker lock(&m_cacheMutex);
        r.host = m_ownInfo.host;
        r.port = m_ownInfo.port;
    }
    r.request_id = requestId;
    r.error_code = code;
    r.message = message;
    return r;
}

// The record is passed by value, so the address given to the receiver is good only until its
// OnErrorCode returns.
void CAutonomy::reportError(FederateErrorRecord record)
{
    if (IFederateBoxNotify* n = m_notify.load())
        n->OnErrorCode(&record);
}

void CAutonomy::listRetry(QTimer& timer, int& failures, int& delayMs, const std::string& requestId, uint32_t code,
                          const char* what)
{
    // Box thread. The delay doubles after each failure up to its cap; a run of
    // failures is reported once, so a list that never loads is not silent.
    ++failures;
    qDebug().noquote() << QStringLiteral("Retry query %1 data due to error:").arg(QLatin1String(what))
                       << QString::number(code, 16) << QString::fromStdString(ownHost()) << failures;
    // Comparing for equality gives one report per run: with listReportAfter at 5, the fifth
    // failure reports and the sixth does not. The retries go on after it.
    if (failures == m_timing.listReportAfter)
        reportError(errorRecord(requestId, static_cast<int32_t>(code),
                                std::string("Query ") + what + " data failed repeatedly"));
    // delayMs is the wait for this failure and is doubled for the next one. From 2000 with a cap
    // of 10000 the waits are 2000, 4000, 8000 and then 10000 each time.
    timer.start(delayMs);
    delayMs = std::min(delayMs * 2, m_timing.listRetryMaxMs);
}

// Sorts an error by its request id: failures of the quick data, view and e-map requests are
// retried, an empty access right is asked for again, and the rest is reported to the receiver. It
// runs on the agent's thread, so the retry state is changed by calls handed to the box's own
// thread.
int32_t CAutonomy::OnErrorCode(const NoticeErrorRecord& error)
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    FederateErrorRecord record = errorRecord(error.command_id, error.error_code, error.error_message);
    record.text = error.notice_text;
    const uint32_t code = static_cast<uint32_t>(error.error_code);
    // For codes in this range the pending metadata entry is taken out, since the request has ended
    // with an error; for a search of kind 1 the time-out is stopped as well. The error itself is
    // still passed on below.
    if (code >= 0x96000600 && code <= 0x960006FF && queue) {
        if (queue->TakePendingMetadataRequest(error.command_id) == 1)
            QMetaObject::invokeMethod(&m_timeoutTimer, "stop");
    }
    std::string quickId, viewId, emapId;
    {
        QMutexLocker lock(&m_idMutex);
        quickId = m_quickDataRequestId;
        viewId = m_viewRequestId;
        emapId = m_emapRequestId;
    }
    if (error.command_id == quickId) {
        QMetaObject::invokeMethod(this, videoplayer::HandOff([this, record, code]() mutable {
                                      if (m_stopped)
                                          return;
                                      // With a limit of 3, the first three failures start the
                                      // timer and the fourth is reported as kQuickDataFailed in
                                      // place of the server's code. The count starts again at 0 in
                                      // onNotifyAccessRight.
                                      if (m_quickDataRetries < m_timing.quickDataRetryLimit) {
                                          qDebug()
                                              << "Retry query quick data due to error:" << QString::number(code, 16)
                                              << QString::fromStdString(record.host) << m_quickDataRetries;
                                          ++m_quickDataRetries;
                                          m_quickDataRetryTimer.start();
                                          return;
                                      }
                                      qDebug() << "Query quick data error:" << QString::number(code, 16)
                                               << QString::fromStdString(record.host);
                                      record.error_code = static_cast<int32_t>(kQuickDataFailed);
                                      reportError(record);
                                  }));
        return 0;
    }
    if (!viewId.empty() && error.command_id == viewId) {
        // The stop check is made when the call runs, not when it is queued, so a Stop in between
        // cancels the retry.
        QMetaObject::invokeMethod(this, videoplayer::HandOff([this, viewId, code] {
                                      if (!m_stopped)
                                          listRetry(m_viewRetryTimer, m_viewFailures, m_viewDelayMs, viewId, code,
                                                    "view");
                                  }));
        return 0;
    }
    if (!emapId.empty() && error.command_id == emapId) {
        QMetaObject::invokeMethod(this, videoplayer::HandOff([this, emapId, code] {
                                      if (!m_stopped)
                                          listRetry(m_emapRetryTimer, m_emapFailures, m_emapDelayMs, emapId, code,
                                                    "emap");
                                  }));
        return 0;
    }
    // This code comes without a request id and leads the box to fetch the access right again, so
    // it is not reported as an error.
    if (error.command_id.empty() && code == kAccessRightEmpty) {
        qDebug() << "Rece access right empty notify, query access right";
        QMetaObject::invokeMethod(this, "QueryAccessRight");
        return 0;
    }
    reportError(record);
    return 0;
}

// Reports a time-out only if a search of kind 1 is still waiting; if the reply or an error came
// first, its entry is gone and nothing is reported.
void CAutonomy::TimeOutProcess()
{
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (queue && queue->HasPendingTimedSearch())
        reportError(errorRecord({}, static_cast<int32_t>(kMetadataTimeout), "Metadata timeout"));
}

// ---- sign-in and keep-alive ----

uint32_t CAutonomy::AuthLogin(uint32_t requestId, bool keepAlive, bool option, std::shared_ptr<AuthLoginData> login)
{
    // Kept for Start, which resumes the session refresh only if the login asked for it.
    m_keepAliveRequested = keepAlive;
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return kNoAgentLogin;
    const uint32_t r = agent->Login(static_cast<int32_t>(requestId), option, login);
    {
        QMutexLocker lock(&m_cacheMutex);
        // auth_sid holds the session id after a good login. After a failed one the stored id is
        // emptied, so an old session is not passed off as current.
        m_ownInfo.sid = (r == 0 && login) ? login->auth_sid : std::string();
    }
    if (r == 0)
        QMetaObject::invokeMethod(this, "enabledExtendSid");
    return r;
}

uint32_t CAutonomy::LogoutSID(uint32_t requestId)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->Logout(static_cast<int32_t>(requestId)) : slotCode(0x1A);
}

uint32_t CAutonomy::SendLoginNotice(uint32_t requestId, bool login, const std::string& computerName,
                                    const std::string& ipAddress)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->OrvUserQuery(static_cast<int32_t>(requestId), login, computerName, ipAddress)
                 : slotCode(0x1B);
}

uint32_t CAutonomy::QueryUser(uint32_t requestId, std::string action)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->UserQuery(static_cast<int32_t>(requestId), action) : slotCode(0x36);
}

// Stores the new token and plans the next refresh at a quarter of its life: expires_in 3600 gives
// an interval of 900000 ms and an expiry an hour from now. Both values are set before
// enabledExtendSid is invoked, because the delay is worked out from them.
void CAutonomy::applyTokens(const DarosTokenData& tokens)
{
    {
        QMutexLocker lock(&m_cacheMutex);
        m_ownInfo.sid = tokens.access_token;
    }
    m_sidInterval = (tokens.expires_in / 4) * 1000;
    m_tokenExpiresAt = m_timing.nowMs() + int64_t(tokens.expires_in) * 1000;
    qDebug() << "Daros token refresh interval:" << tokens.expires_in << m_sidInterval.load();
    QMetaObject::invokeMethod(this, "enabledExtendSid");
}

// Only a success with a token record plans a refresh; any other answer from the agent clears the
// stored session id.
uint32_t CAutonomy::DarosTokenLogin(uint32_t requestId, bool a, bool b, std::shared_ptr<DarosTokenData> tokens)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return kNoAgentDaros;
    const uint32_t r = agent->DarosLogin(static_cast<int32_t>(requestId), a, b, tokens);
    if (r == 0 && tokens) {
        applyTokens(*tokens);
    } else {
        QMutexLocker lock(&m_cacheMutex);
        m_ownInfo.sid.clear();
    }
    return r;
}

uint32_t CAutonomy::LogoutDarosToken(uint32_t requestId)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->DarosLogout(static_cast<int32_t>(requestId)) : slotCode(0x1E);
}

// Also called by extendSID on the keep-alive thread. A failure clears the stored id but leaves the
// expiry as it was, so the next delay is still worked out from the old token.
uint32_t CAutonomy::RefreshDarosToken(uint32_t requestId, std::shared_ptr<DarosTokenData> tokens)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return kNoAgentDarosRefresh;
    const uint32_t r = agent->DarosRefresh(static_cast<int32_t>(requestId), tokens);
    if (r == 0 && tokens) {
        applyTokens(*tokens);
    } else {
        QMutexLocker lock(&m_cacheMutex);
        m_ownInfo.sid.clear();
    }
    return r;
}

uint32_t CAutonomy::AbortCGI(uint32_t requestId)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return slotCode(0x20);
    return agent->CancelRequest(requestId == 0xFFFFFFFF ? -1 : static_cast<int32_t>(requestId));
}

// The delay is worked out on the calling thread, while the timer is set on the keep-alive thread
// that owns it. Starting a running timer restarts it, so a repeated call moves the next refresh
// instead of adding one.
void CAutonomy::scheduleKeepAlive(int64_t intervalMs)
{
    const int64_t delay = KeepAliveDelay(intervalMs, m_tokenExpiresAt.load(), m_timing.nowMs());
    QTimer* timer = m_sidTimer;
    m_boxCalls->post([timer, delay] {
        if (!timer->isActive())
            qDebug() << "start extend sid";
        timer->setInterval(static_cast<int>(delay));
        timer->start();
    });
}

void CAutonomy::enabledExtendSid()
{
    // The stop flag is cleared first; with it set, extendSID would return before it reached the
    // agent.
    m_stopExtending = false;
    scheduleKeepAlive(m_sidInterval.load());
}

// The retry timers belong to the box's own thread, where this slot is invoked, and are stopped
// directly; the keep-alive timer lives on the other thread and gets a posted call.
void CAutonomy::disabeExtendSid()
{
    QTimer* timer = m_sidTimer;
    m_boxCalls->post([timer] {
        if (timer->isActive())
            qDebug() << "stop extend sid";
        timer->stop();
    });
    m_quickDataRetryTimer.stop();
    m_viewRetryTimer.stop();
    m_emapRetryTimer.stop();
}

// Refreshes the session once and plans the next refresh, on the keep-alive thread. Type 3 renews
// its token through RefreshDarosToken; the others make a UserConfig request and take its success
// as a sign that the session is alive. No lock is held during the agent call, so getters do not
// wait for the server.
void CAutonomy::extendSID()
{
    IArdunAgent* agent = m_agent.load();
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!agent || !queue)
        return;
    if (m_nasOsType.load() != 3) {
        const uint32_t id = queue->NextRequestId();
        // The id is published before the flag is checked. Uninit sets the flag and then reads the
        // id, so either this call ends here or Uninit has an id to cancel.
        m_refreshRequestId = id;
        if (m_stopExtending)
            return;
        const uint32_t r = agent->UserConfig(static_cast<int32_t>(id));
        qDebug().noquote() << QStringLiteral("extendSID Finish. return: 0x%1").arg(r, 0, 16);
        // A session that can no longer be kept alive is reported once per run
        // of failures, so the owner can renew it instead of finding out later.
        if (r == 0) {
            m_keepAliveFailures = 0;
        } else if (++m_keepAliveFailures == m_timing.keepAliveReportAfter) {
            reportError(errorRecord({}, static_cast<int32_t>(r), {}));
        }
        // Checked again because Uninit may have begun during the request; planning a refresh now
        // would start the timer that it is stopping.
        if (m_stopExtending)
            return;
        scheduleKeepAlive(m_sidInterval.load());
        return;
    }
    // A refresh planned from the expiry comes about a minute before the end, so with less than
    // 60000 ms left the timer is taken to have fired late. This is only logged, and the refresh is
    // still tried.
    const int64_t expires = m_tokenExpiresAt.load();
    const int64_t now = m_timing.nowMs();
    if (expires > 0 && expires - now < 60000)
        qDebug() << "sid refresh fired late, token remaining ms:" << (expires - now);
    auto tokens = std::make_shared<DarosTokenData>();
    const uint32_t id = queue->NextRequestId();
    m_refreshRequestId = id;
    if (m_stopExtending)
        return;
    const uint32_t r = RefreshDarosToken(id, tokens);
    qDebug().noquote() << QStringLiteral("refresh Daros token finish. return: 0x%1").arg(r, 0, 16);
    if (r == 0) {
        qDebug() << "refresh token success";
        if (IFederateBoxNotify* n = m_notify.load())
            n->OnSidChanged(tokens.get());
    }
    if (m_stopExtending)
        return;
    // A failed refresh is tried again after darosRetryMs, a wait that KeepAliveDelay may still
    // adjust to the old expiry. Unlike the plain session, which reports once per run, each failure
    // here is reported.
    scheduleKeepAlive(r == 0 ? m_sidInterval.load() : m_timing.darosRetryMs);
    if (r != 0) {
        qDebug().noquote() << QStringLiteral("extendSID Fail. return: 0x%1").arg(r, 0, 16);
        reportError(errorRecord({}, static_cast<int32_t>(r), {}));
    }
}

// ---- operations of the feature items ----

// No agent: the operation's own code (0xD31002xx, 0xD31003xx), nothing sent.
static uint32_t noAgentCode(uint32_t code)
{
    return 0xD3100000 | code;
}

// The caller loads the pointer once, so the test and the call see the same agent. Without one the
// lambda is not run: missing 0x209 gives 0xD3100209.
template <typename Call> static uint32_t withAgent(IArdunAgent* agent, uint32_t missing, Call call)
{
    return agent ? call(agent) : noAgentCode(missing);
}

uint32_t CAutonomy::PTZControl(uint32_t id, std::string& channel, int32_t action)
{
    return withAgent(m_agent.load(), 0x209,
                     [&](IArdunAgent* a) { return a->PtzAction(static_cast<int32_t>(id), channel, action); });
}
uint32_t CAutonomy::PTZStartMove(uint32_t id, std::string& channel, PTZcommand::NVR_PTZ_ACTION direction)
{
    return withAgent(m_agent.load(), 0x20A, [&](IArdunAgent* a) {
        return a->PtzStartMove(static_cast<int32_t>(id), channel, static_cast<int32_t>(direction));
    });
}
uint32_t CAutonomy::PTZStopMove(uint32_t id, std::string& channel, PTZcommand::NVR_PTZ_ACTION direction)
{
    return withAgent(m_agent.load(), 0x20B, [&](IArdunAgent* a) {
        return a->PtzStopMove(static_cast<int32_t>(id), channel, static_cast<int32_t>(direction));
    });
}
uint32_t CAutonomy::PTZGoToPos(uint32_t id, std::string& channel, int32_t x, int32_t y)
{
    return withAgent(m_agent.load(), 0x20C,
                     [&](IArdunAgent* a) { return a->PtzSetPosition(static_cast<int32_t>(id), channel, x, y); });
}
uint32_t CAutonomy::PTZAddPreset(uint32_t id, std::string& channel, int32_t index, std::string name)
{
    return withAgent(m_agent.load(), 0x20D,
                     [&](IArdunAgent* a) { return a->AddPtzPreset(static_cast<int32_t>(id), channel, index, name); });
}
uint32_t CAutonomy::PTZRemovePreset(uint32_t id, std::string& channel, int32_t index, std::string name)
{
    return withAgent(m_agent.load(), 0x20E, [&](IArdunAgent* a) {
        return a->RemovePtzPreset(static_cast<int32_t>(id), channel, index, name);
    });
}
uint32_t CAutonomy::PTZGoToPreset(uint32_t id, std::string& channel, int32_t index)
{
    return withAgent(m_agent.load(), 0x20F,
                     [&](IArdunAgent* a) { return a->GotoPtzPreset(static_cast<int32_t>(id), channel, index); });
}
uint32_t CAutonomy::PTZEnableAutoCruising(uint32_t id, std::string& channel, bool start)
{
    return withAgent(m_agent.load(), 0x211, [&](IArdunAgent* a) {
        return a->PtzAutoCruisingAction(static_cast<int32_t>(id), channel, start);
    });
}
uint32_t CAutonomy::PTZSetAutoCruisingPresetList(
    uint32_t id, std::string& channel, bool enable,
    std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>& presets,
    bool stopWhenPtzing)
{
    return withAgent(m_agent.load(), 0x212, [&](IArdunAgent* a) {
        return a->SetPtzAutoCruising(static_cast<int32_t>(id), channel, enable, presets, stopWhenPtzing);
    });
}
uint32_t CAutonomy::EnableManualRecording(uint32_t id, const std::string& channel, bool start)
{
    return withAgent(m_agent.load(), 0x211,
                     [&](IArdunAgent* a) { return a->ManualRecording(static_cast<int32_t>(id), channel, start); });
}

// The AI operations refuse a missing record with 0xD3100201 before the agent
// is asked.
constexpr uint32_t kMissingRecord = 0xD3100201;

uint32_t CAutonomy::AiQuery(uint32_t id, std::shared_ptr<AiQueryData> q, std::shared_ptr<AiQueryResponseData> r)
{
    if (!q || !r)
        return kMissingRecord;
    return withAgent(m_agent.load(), 0x217,
                     [&](IArdunAgent* a) { return a->QueryAiMetadata(static_cast<int32_t>(id), q, r); });
}
uint32_t CAutonomy::AiAskResultPhoto(uint32_t id, std::shared_ptr<AiAskResultPhotoRequestData> q,
                                     std::shared_ptr<AiAskResultPhotoResponseData> r)
{
    if (!r)
        return kMissingRecord;
    const uint32_t result = withAgent(m_agent.load(), 0x21F,
                                      [&](IArdunAgent* a) { return a->AskResultPhoto(static_cast<int32_t>(id), q, r); });
    // Sent for a failed call as well, so whoever waits for the signal is not left waiting; only a
    // missing response record returns without it. The result code is not part of the signal.
    emit queryAiAskResultPhotoCompleted(r);
    return result;
}
uint32_t CAutonomy::AiAskStrangerPhoto(uint32_t id, std::shared_ptr<AiAskStrangerPhotoRequestData> q,
                                       std::shared_ptr<AiAskStrangerPhotoResponseData> r)
{
    if (!r)
        return kMissingRecord;
    return withAgent(m_agent.load(), 0x21E,
                     [&](IArdunAgent* a) { return a->AskStrangerPhoto(static_cast<int32_t>(id), q, r); });
}
uint32_t CAutonomy::AiAskPhoto(uint32_t id, std::shared_ptr<AiAskPhotoRequestData> q,
                               std::shared_ptr<AiAskPhotoResponseData> r)
{
    if (!r)
        return kMissingRecord;
    return withAgent(m_agent.load(), 0x218,
                     [&](IArdunAgent* a) { return a->AskPhoto(static_cast<int32_t>(id), q, r); });
}
uint32_t CAutonomy::AiAskName(uint32_t id, std::shared_ptr<AiAskNameRequestData> q,
                              std::shared_ptr<AiAskNameResponseData> r)
{
    if (!r)
        return kMissingRecord;
    return withAgent(m_agent.load(), 0x219,
                     [&](IArdunAgent* a) { return a->AskName(static_cast<int32_t>(id), q, r); });
}
uint32_t CAutonomy::AiAskProviderList(uint32_t id, std::shared_ptr<AiAskPoivderListResponseData> r)
{
    if (!r)
        return kMissingRecord;
    return withAgent(m_agent.load(), 0x219,
                     [&](IArdunAgent* a) { return a->GetAiServices(static_cast<int32_t>(id), r); });
}
uint32_t CAutonomy::AiQueryPersonNameList(uint32_t id, std::shared_ptr<AiQueryData> q,
                                          std::shared_ptr<AiQueryPresonNameListResponseData> r)
{
    if (!q)
        return kMissingRecord;
    return withAgent(m_agent.load(), 0x21D,
                     [&](IArdunAgent* a) { return a->QueryFacePersonNameGroupList(static_cast<int32_t>(id), q, r); });
}
uint32_t CAutonomy::AiVendraQuery(uint32_t id, std::shared_ptr<AiVendraQueryData> q,
                                  std::shared_ptr<AiVendraResponseData> r)
{
    if (!r)
        return kMissingRecord;
    return withAgent(m_agent.load(), 0x222,
                     [&](IArdunAgent* a) { return a->QueryLogisticsMetadata(static_cast<int32_t>(id), q, r); });
}
// A direct login has one server: the server id names nothing more.
uint32_t CAutonomy::AiVendraColumnQuery(uint32_t id, std::string, std::shared_ptr<AiVendraColumnResponseData> r)
{
    if (!r)
        return kMissingRecord;
    const uint32_t result = withAgent(m_agent.load(), 0x223,
                                      [&](IArdunAgent* a) { return a->GetLogisticsColumns(static_cast<int32_t>(id), r); });
    emit queryMetaDataColumnCompleted(r);
    return result;
}
uint32_t CAutonomy::QueryFailoverGroupStatus(uint32_t id, std::shared_ptr<FailOverGroup> r)
{
    IArdunAgent* agent = m_agent.load();
    const uint32_t result = agent ? agent->GetFailoverStatus(static_cast<int32_t>(id), r) : kNotOffered;
    emit queryFailoverGroupStatusCompleted(r);
    return result;
}
uint32_t CAutonomy::QueryFailoverHistory(uint32_t, std::string, int64_t, int64_t, std::shared_ptr<FailoverHistroyData>)
{
    // A direct login has no failover history of its own (a Center's box has).
    return kNotOffered;
}
uint32_t CAutonomy::InsertUserActionLog(uint32_t id, std::shared_ptr<UserActionLog> entry)
{
    return withAgent(m_agent.load(), 0x330,
                     [&](IArdunAgent* a) { return a->PostUserActionLog(static_cast<int32_t>(id), entry); });
}
// Runs one view or e-map operation under a new request id and a fresh tag. The tag is registered
// with its echo count before the agent is called, so notices that the change itself causes are
// dropped by OnNoticeData even if they arrive before the call returns. With echoes at 3, the first
// three notices bearing the tag are dropped.
template <typename Call> uint32_t CAutonomy::edit(uint32_t missingSlot, int32_t echoes, Call call)
{
    // The agent and queue are held for the call; Uninit waits for the pool
    // before it deletes the queue.
    IArdunAgent* agent = m_agent.load();
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!agent || !queue)
        return slotCode(missingSlot);
    const auto requestId = static_cast<int32_t>(queue->NextRequestId());
    return call(agent, requestId, queue->MakeRequestId(true, echoes));
}

uint32_t CAutonomy::AddView(const std::shared_ptr<UserAddedResource::View::ViewObj>& view)
{
    return edit(0x15, 3, [&](IArdunAgent* a, int32_t id, const std::string& tag) { return a->AddView(id, tag, view); });
}
uint32_t CAutonomy::RemoveView(const std::string& viewId)
{
    return edit(0x16, 3,
                [&](IArdunAgent* a, int32_t id, const std::string& tag) { return a->RemoveView(id, tag, viewId); });
}
uint32_t CAutonomy::UpdateView(const std::shared_ptr<UserAddedResource::View::ViewObj>& view)
{
    return edit(0x17, 3,
                [&](IArdunAgent* a, int32_t id, const std::string& tag) { return a->EditView(id, tag, view); });
}
uint32_t CAutonomy::RenameView(std::string, std::string)
{
    qWarning() << "RenameView not implemented";
    return slotCode(0x18);
}
uint32_t CAutonomy::AddEMap(const std::shared_ptr<UserAddedResource::EMap::EMapObj>& emap)
{
    const uint32_t r =
        edit(0x19, 3, [&](IArdunAgent* a, int32_t id, const std::string& tag) { return a->AddEmap(id, tag, emap); });
    // A failed first step, or an e-map without a picture, ends here. Otherwise the result returned
    // is that of the upload, so an error may come back although the e-map itself was added.
    if (r != 0 || !emap || emap->image_base64.empty())
        return r;
    // The picture goes up under a tag of its own.
    return edit(0x19, 1, [&](IArdunAgent* a, int32_t id, const std::string& tag) {
        return a->SetEmapImage(id, tag, emap->guid, emap->image_base64, emap->image_format, emap->image_md5);
    });
}
uint32_t CAutonomy::RemoveEMap(const std::string& emapId)
{
    return edit(0x1A, 3,
                [&](IArdunAgent* a, int32_t id, const std::string& tag) { return a->RemoveEmap(id, tag, emapId); });
}
uint32_t CAutonomy::UpdateEMap(const std::shared_ptr<UserAddedResource::EMap::EMapObj>& emap)
{
    return edit(0x1B, 3,
                [&](IArdunAgent* a, int32_t id, const std::string& tag) { return a->EditEmap(id, tag, emap); });
}
uint32_t CAutonomy::SaveEMapIcons(const std::shared_ptr<UserAddedResource::EMap::EMapObj>& emap)
{
    return edit(0x1C, 3, [&](IArdunAgent* a, int32_t id, const std::string& tag) {
        return a->EditEmapIcons(id, tag, emap ? emap->guid : std::string(), emap);
    });
}
uint32_t CAutonomy::RenameEMap(std::string, std::string)
{
    qWarning() << "Rename EMap not implemented";
    return slotCode(0x1D);
}
uint32_t CAutonomy::DownloadEMapImage(const std::string& emapId, std::string& image, std::string&, std::string&)
{
    return edit(0x1E, 1, [&](IArdunAgent* a, int32_t id, const std::string& tag) {
        return a->GetEmapImage(id, tag, emapId, image);
    });
}
uint32_t CAutonomy::UploadEMapImage(std::string, std::string)
{
    return slotCode(0x1F);
}
// Does not go through edit, because a bookmark is also sent when there is no queue; it then
// carries request id 0 and an empty tag, and no echo is registered.
uint32_t CAutonomy::AddBookmark(const std::shared_ptr<UserAddedResource::MetaData::MetaDataObj>& bookmark)
{
    IArdunAgent* agent = m_agent.load();
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!agent)
        return slotCode(0x20);
    const auto id = static_cast<int32_t>(queue ? queue->NextRequestId() : 0);
    return agent->NotifyBookmark(id, queue ? queue->MakeRequestId(true, 1) : std::string(), bookmark);
}
uint32_t CAutonomy::RemoveBookmark(const std::string& bookmarkId, const std::string&)
{
    IArdunAgent* agent = m_agent.load();
    CArduneQueryProcess* queue = m_queryProcess.load();
    if (!agent)
        return slotCode(0x21);
    const auto id = static_cast<int32_t>(queue ? queue->NextRequestId() : 0);
    return agent->RemoveMetadata(id, queue ? queue->MakeRequestId(true, 1) : std::string(), bookmarkId);
}
uint32_t CAutonomy::DownloadServerLog(uint32_t id, std::shared_ptr<ServerLogDownloadData> record)
{
    return withAgent(m_agent.load(), 0x329,
                     [&](IArdunAgent* a) { return a->DownloadServerLog(static_cast<int32_t>(id), record); });
}
// This and the other watermark calls end with their signal whatever the result, even without an
// agent, so a waiting receiver is released each time. Success has to be judged by the returned
// code.
uint32_t CAutonomy::QueryWatermarkList(uint32_t id, std::shared_ptr<WatermarkListData> r)
{
    const uint32_t result =
        withAgent(m_agent.load(), 0x331, [&](IArdunAgent* a) { return a->WatermarkList(static_cast<int32_t>(id), r); });
    emit queryWatermarkListCompleted(r);
    return result;
}
uint32_t CAutonomy::QueryWatermarkInfo(uint32_t id, std::shared_ptr<WatermarkParamData> q,
                                       std::shared_ptr<WatermarkData> r)
{
    const uint32_t result = withAgent(m_agent.load(), 0x332,
                                      [&](IArdunAgent* a) { return a->WatermarkGet(static_cast<int32_t>(id), q, r); });
    emit queryWatermarkInfoCompleted(r);
    return result;
}
uint32_t CAutonomy::InsertWatermark(uint32_t id, std::shared_ptr<WatermarkData> q,
                                    std::shared_ptr<WatermarkParamData> r)
{
    const uint32_t result = withAgent(
        m_agent.load(), 0x333, [&](IArdunAgent* a) { return a->WatermarkInsert(static_cast<int32_t>(id), q, r); });
    emit insertWatermarkCompleted(r);
    return result;
}
uint32_t CAutonomy::UpdateWatermark(uint32_t id, std::shared_ptr<WatermarkData> q,
                                    std::shared_ptr<WatermarkParamData> r)
{
    const uint32_t result = withAgent(
        m_agent.load(), 0x334, [&](IArdunAgent* a) { return a->WatermarkUpdate(static_cast<int32_t>(id), q, r); });
    emit updateWatermarkCompleted(r);
    return result;
}
uint32_t CAutonomy::DeleteWatermark(uint32_t id, std::shared_ptr<WatermarkParamData> q,
                                    std::shared_ptr<WatermarkParamData> r)
{
    // The watermark to delete is the one the first record refers to.
    const uint32_t result = withAgent(m_agent.load(), 0x335, [&](IArdunAgent* a) {
        return a->WatermarkDelete(static_cast<int32_t>(id), q ? q->watermark : nullptr, r);
    });
    emit deleteWatermarkCompleted(r);
    return result;
}

// --- relay tunnel ------------------------------------------------------------------

std::pair<std::uintptr_t, std::shared_ptr<orv::platform::RelayLibrary>> CAutonomy::takeTunnel()
{
    // Takes handle and library out under one lock and leaves the members empty, so of several
    // callers only one gets the session and it is closed once. The returned pointer keeps the
    // library object alive until the close is done.
    QMutexLocker lock(&m_tunnelMutex);
    auto taken = std::make_pair(m_tunnel, std::move(m_tunnelLibrary));
    m_tunnel = 0;
    m_tunnelLibrary.reset();
    return taken;
}

uint32_t CAutonomy::StartTethraTunnel(std::string deviceId, std::string accessToken, int32_t remotePort)
{
    // A session held from before (failed or replaced) is closed first, so no
    // handle is ever left open.
    CloseTethraTunnel();
    std::shared_ptr<orv::platform::RelayLibrary> lib = orv::platform::relayLibrary();
    const orv::platform::RelaySession session = lib->createSession();
    {
        QMutexLocker lock(&m_tunnelMutex);
        // Stored before connect, so that CloseTethraTunnel can end the session from another thread
        // while connect is still blocking.
        m_tunnel = session;
        m_tunnelLibrary = lib;
    }
    // The library gets the bare this pointer, so the box has to outlive the session; Uninit closes
    // the tunnel before the box goes.
    lib->setStateChangeCallback(session, &CAutonomy::onTethraState, this);
    // The library blocks here and may call back meanwhile: no lock is held.
    const int connected = lib->connect(session, deviceId.c_str(), accessToken.c_str());
    qDebug() << "tethrap2p session connect ret =" << connected;
    if (connected != 0) {
        // The state callback or a later start may have taken the session during connect. The
        // comparison keeps this failure from closing a newer session that has been stored in its
        // place.
        bool ours = false;
        {
            QMutexLocker lock(&m_tunnelMutex);
            ours = m_tunnel == session;
        }
        if (ours)
            CloseTethraTunnel();
        return 0xFFFFFFFF;
    }
    const int port = lib->startTunnel(session, 0, remotePort);
    qDebug() << "tethrap2p start_tunnel ret =" << port;
    return static_cast<uint32_t>(port);
}

// Closes outside the lock, so a state callback made during the close can take the mutex itself. A
// second call finds an empty handle and does nothing.
void CAutonomy::CloseTethraTunnel()
{
    auto [session, lib] = takeTunnel();
    if (session && lib)
        lib->close(session);
}

// box is the pointer given to setStateChangeCallback, by which this static function finds its
// object. Only states 6 and 7 close the tunnel, and not while the connection state is 2, which
// Stop and a lost connection set.
void CAutonomy::onTethraState(unsigned state, void* box)
{
    auto* self = static_cast<CAutonomy*>(box);
    if (!self || (state != 6 && state != 7) || self->m_connState.load() == 2)
        return;
    qDebug() << "tethrap2p state callback state =" << state;
    self->CloseTethraTunnel();
}

int32_t CAutonomy::GetTethraConnectionMode()
{
    // The lock is held through the library call, so the session cannot be taken and closed while
    // it is being asked. With no session the answer is 0.
    QMutexLocker lock(&m_tunnelMutex);
    return m_tunnel && m_tunnelLibrary ? m_tunnelLibrary->connectionMode(m_tunnel) : 0;
}

int32_t CAutonomy::GetTethraState()
{
    QMutexLocker lock(&m_tunnelMutex);
    return m_tunnel && m_tunnelLibrary ? m_tunnelLibrary->state(m_tunnel) : 0;
}

void CAutonomy::SetTethraLogPath(const std::wstring& folder)
{
    // The conversion sizes its own output (a fixed 2 x length + 2 bytes is
    // too small for text that takes three bytes a character).
    const QByteArray local = QString::fromStdWString(folder).toLocal8Bit();
    orv::platform::relayLibrary()->setLogPath(std::string(local.constData(), size_t(local.size())));
}

// The names are compared exactly, and any other text, the empty string included, gives 8; global
// in lower case does too.
int32_t CAutonomy::TethraSiteCode(const std::string& site)
{
    if (site == "GlobalAlpha")
        return 3;
    if (site == "Global")
        return 4;
    if (site == "ChinaAlpha")
        return 7;
    return 8;
}

void CAutonomy::SetTethraSite(const std::string& site)
{
    orv::platform::relayLibrary()->setSite(TethraSiteCode(site));
}

std::string CAutonomy::GetTethraVersion()
{
    return orv::platform::relayLibrary()->version();
}
