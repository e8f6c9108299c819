/*
 * Drives one recording server through an IArdunAgent, caches what the server sends and passes it
 * on to the box and the data notify. Connect creates the agent and its query process; once the
 * link is up, OnConnected asks for the capability list, and each answer that reaches HandleNotice
 * triggers the next request: access right, quick data, PTZ and fisheye, removed and failover
 * channels. Ready flags record what has arrived, and the initial load ends when access right,
 * quick data, PTZ and fisheye all stand. Agent callbacks are moved to the entity's own thread by
 * m_gate and dropped while m_running is false. Strings and the cache are guarded by m_mutex;
 * flags, statuses and pointers are atomics.
 */
#include "cruledautonomy.h"

#include "autonomyentry.h"
#include "cardunreleaser.h"
#include "serverversion.h"
#include "useractionlog.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using namespace ArdunAgentData;

namespace {

// Builds the answer an operation gives when there is no agent. The low byte of the base is zero,
// so OR just fills it in: kNoAgent(0x15) is 0xD3100215. The low byte tells a caller which
// operation was refused, with 0x06 shared by EnableLog and WriteLog.
constexpr uint32_t kNoAgent(uint32_t low)
{
    return 0xD3100200u | low;
}
constexpr uint32_t kNotOffered = 0xD3010003;

std::atomic<CRuledAutonomy::Timing*> g_timing{nullptr};

// Falls back to the default values of Timing until SetTiming has stored others. The result is a
// copy, so changing it has no effect on other entities.
CRuledAutonomy::Timing timing()
{
    static CRuledAutonomy::Timing defaults;
    CRuledAutonomy::Timing* t = g_timing.load();
    return t ? *t : defaults;
}

// Gives lower-case digits without a prefix, so 0xD3100201 becomes "d3100201"; a caller that wants
// "0x" in the log has to add it.
QString hex(uint32_t code)
{
    return QString::number(code, 16);
}

bool isChannelBefore(const std::string& a, const std::string& b)
{
    // Byte order; a shorter id sorts before a longer one with the same start.
    return a < b;
}

} // namespace

// The values are copied into a function static, so g_timing stays valid after the argument is
// gone. A later call overwrites that same object, and the new values then apply to every entity
// the next time it asks for its timing.
void CRuledAutonomy::SetTiming(const Timing& t)
{
    static Timing stored;
    stored = t;
    g_timing.store(&stored);
}

CRuledAutonomy::CRuledAutonomy() : CRuledAutonomy(std::string(), std::string(), nullptr, false) {}

CRuledAutonomy::CRuledAutonomy(std::string lid, std::string autonomyId, IServerEnityNotify* boxNotify, bool spare)
    : m_lid(std::move(lid)), m_autonomyId(std::move(autonomyId))
{
    m_boxNotify.store(boxNotify);
    m_spare.store(spare);
    m_key.kind = 0;
    // A spare is known to the box by its autonomy id, any other server by its lid. HandleNotice
    // and FinishInitialLoad send their updates under this key, so the id chosen here must match
    // the one the box looks up.
    m_key.id = spare ? m_autonomyId : m_lid;
    m_own.useSSL = true;
    // The view and map objects exist from the start, so readers of the cache find no null pointers
    // there before the first notice.
    m_cache.view = std::make_shared<UserAddedResource::View>();
    m_cache.emap = std::make_shared<UserAddedResource::EMap>();
    m_connectTimer = new QTimer(this);
    // Single shot, because each arming stands for one connect attempt. WaitforConnected decides at
    // the timeout whether another attempt follows.
    m_connectTimer->setSingleShot(true);
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    // The slot is virtual, so a derived class that overrides WaitforConnected, as
    // CLocalRuledAutonomy does, gets the timeout in its own version.
    connect(m_connectTimer, &QTimer::timeout, this, &CRuledAutonomy::WaitforConnected);
    connect(m_reconnectTimer, &QTimer::timeout, this, &CRuledAutonomy::reconnect);
}

CRuledAutonomy::~CRuledAutonomy()
{
    // The exchange empties m_agent before the agent is taken down, so this block does nothing when
    // Disconnect has already removed it. Here the agent is released in place, whereas Disconnect
    // hands it to a CArdunReleaser.
    if (IArdunAgent* agent = m_agent.exchange(nullptr)) {
        agent->Detach();
        agent->Disconnect();
        ReleaseArdunAgent(&agent);
    }
    delete m_queryProcess.exchange(nullptr);
}

// ---- connection ------------------------------------------------------------

uint32_t CRuledAutonomy::Connect(IServerEnityNotify* boxNotify, int32_t serverType, const char* host, int32_t port,
                                 const char* session, int32_t useSsl, const char* user, const char* password,
                                 int32_t loginType, const char* extra1, const char* extra2)
{
    // Turns a null argument into an empty string; building a std::string from a null pointer is
    // undefined.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    m_boxNotify.store(boxNotify);
    // Stop closes the gate, so it has to be opened again before the agent can deliver anything for
    // the new connection.
    m_gate.accept();
    {
        QMutexLocker lock(&m_mutex);
        m_own.host = text(host);
        m_own.sid = text(session);
        m_own.useSSL = useSsl != 0;
        m_own.userName = text(user);
        m_own.port = port;
        m_own.password = text(password);
        m_own.extraFlag = m_spare.load();
    }
    m_loginType.store(loginType);
    IArdunAgent* agent = m_agent.load();
    // Only a missing agent is created from these parameters. An agent that still exists is
    // connected again as it is, and the new host, port and session then reach m_own alone. A
    // caller with changed parameters therefore has to call Disconnect first, as UpdateAutonomy
    // does.
    if (!agent) {
        agent = CreateArdunAgent(serverType, text(host).c_str(), port, text(session).c_str(), useSsl != 0,
                                 text(user).c_str(), text(password).c_str(), loginType, text(extra1).c_str(),
                                 text(extra2).c_str());
        if (!agent)
            return kNoAgent(0x01);
        // The pointer is copied under the lock and used after it, so the agent is not called while
        // m_mutex is held.
        std::shared_ptr<ProxyConfig> proxy;
        {
            QMutexLocker lock(&m_mutex);
            proxy = m_proxy;
        }
        agent->SetProxyConfig(proxy);
        m_queryProcess.store(new CArduneQueryProcess(agent));
        agent->SetNotify(this);
        // Stored last, after the proxy, the query process and the notify are in place, because
        // other methods take a non-null m_agent as ready for use.
        m_agent.store(agent);
    } else if (!m_queryProcess.load()) {
        m_queryProcess.store(new CArduneQueryProcess(agent));
    }
    const uint32_t r = agent->Connect(2);
    // Set whatever result Connect gave. The event handlers return early while this is false, so
    // without it the answers of the new link would be dropped.
    m_running.store(true);
    return r;
}

// The order matters. Clearing m_running first makes events that are already queued return without
// effect. Stop still needs m_agent to detach it and end its socket, so the pointer is taken out
// only afterwards. The query process was built on the agent and therefore goes before the agent is
// handed on.
bool CRuledAutonomy::Disconnect()
{
    m_running.store(false);
    Stop();
    delete m_queryProcess.exchange(nullptr);
    if (IArdunAgent* agent = m_agent.exchange(nullptr)) {
        agent->Disconnect();
        new CArdunReleaser(agent);
    }
    QMutexLocker lock(&m_mutex);
    // The lookups by channel or code answer false until the next notice of type 18 or 26 builds
    // the tables again. The support data and the channel list in m_cache stay as they were.
    m_fisheyeTable.reset();
    m_projectionTable.reset();
    return true;
}

// The argument is ignored and the same code is answered each time. The receivers of this class are
// set through Connect and SetDataNotify.
uint32_t CRuledAutonomy::SetEntityNotify(IServerEntityNotify*)
{
    return 0xD3100214;
}

// Status and timer are set before the agent is looked up, so a call without an agent answers
// 0xD3100202 with the link status already at EntityConnecting. The gate and the notify are set up
// again here because Stop closes the one and detaches the agent; this lets Run follow Stop on the
// same agent.
uint32_t CRuledAutonomy::Run(int32_t)
{
    m_linkStatus.store(EntityConnecting);
    SetCenterStatus(1);
    armConnectTimer(timing().connectTimeoutMs);
    std::size_t sidLength;
    QString host;
    {
        QMutexLocker lock(&m_mutex);
        sidLength = m_own.sid.size();
        host = QString::fromStdString(m_own.host);
    }
    // The log gets the length of the session id and not its text, which is enough to see whether
    // one was present.
    qDebug() << host << "run w/ sid length:" << sidLength;
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return kNoAgent(0x02);
    m_gate.accept();
    agent->SetNotify(this);
    return agent->SetServerTypeAndStart(-1);
}

// The agent is detached before the gate closes and stays in m_agent, so Run can start it again.
// The gate and both timers are dealt with even when there is no agent, and only then is 0xD3100203
// answered.
uint32_t CRuledAutonomy::Stop()
{
    m_linkStatus.store(EntityDisconnected);
    IArdunAgent* agent = m_agent.load();
    if (agent)
        agent->Detach();
    m_gate.close();
    stopTimers();
    if (!agent)
        return kNoAgent(0x03);
    return agent->StopWS();
}

uint32_t CRuledAutonomy::RestartWS()
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->RestartWS() : kNoAgent(0x05);
}

uint32_t CRuledAutonomy::CancelRequest(int32_t requestId)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->CancelRequest(requestId) : kNoAgent(0x04);
}

// Each case casts to the interface before the pointer becomes void*. With several base classes the
// interfaces lie at different addresses inside the object, so the caller must cast the result back
// to exactly the interface that belongs to the kind it asked for.
bool CRuledAutonomy::GetControl(int32_t kind, void** control)
{
    if (!control)
        return false;
    switch (kind) {
    case ControlPtz: *control = static_cast<IPTZControl*>(this); return true;
    case ControlRecording: *control = static_cast<IRecordingControl*>(this); return true;
    case ControlAiMetaData: *control = static_cast<IAiMetaDataControl*>(this); return true;
    case ControlFailover:
        // This class has no failover control of its own.
        *control = dynamic_cast<IFailoverControl*>(static_cast<QObject*>(this));
        return true;
    case ControlProxy: *control = static_cast<IProxyControl*>(this); return true;
    case ControlUserActionLog: *control = static_cast<IUserActionLogControl*>(this); return true;
    default: return false;
    }
}

uint32_t CRuledAutonomy::SendNoticeRequest(SpReason request)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->SendNoticeRequest(std::move(request)) : kNoAgent(0x15);
}

bool CRuledAutonomy::IsNoticeSupported(int32_t type, int32_t subCode)
{
    CArduneQueryProcess* q = m_queryProcess.load();
    return q && q->IsNoticeSupported(type, subCode);
}

// Sends no request and answers 0xD3100207 whether or not an agent exists.
uint32_t CRuledAutonomy::RequestViewList(int32_t, std::string)
{
    return kNoAgent(0x07);
}

uint32_t CRuledAutonomy::RequestEmapList(int32_t, std::string)
{
    return kNoAgent(0x08);
}

uint32_t CRuledAutonomy::EnableLog(bool enable, bool flag, std::wstring folder, int32_t level)
{
    {
        QMutexLocker lock(&m_mutex);
        // Remembered even without an agent, because UpdateAutonomy applies folder and level again
        // to the agent it creates after a change. The agent itself is told only whether the level
        // is non-zero.
        m_logPath = folder;
        m_logLevel = level;
    }
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->EnableLog(enable, flag, folder, level != 0) : kNoAgent(0x06);
}

uint32_t CRuledAutonomy::WriteLog(std::string text)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->WriteLog(text) : kNoAgent(0x06);
}

uint32_t CRuledAutonomy::UpdateSession(std::string session)
{
    {
        QMutexLocker lock(&m_mutex);
        // Also kept in m_own, where UpdateAutonomy compares it with the reported token. A report
        // that carries this same session is then not taken as a change and does not reconnect the
        // server.
        m_own.sid = session;
    }
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->UpdateSession(session) : 0xD310051E;
}

uint32_t CRuledAutonomy::SetDataNotify(IFederateBoxNotify* notify)
{
    m_dataNotify.store(notify);
    return 0;
}

void CRuledAutonomy::SetServerName(std::string name)
{
    QMutexLocker lock(&m_mutex);
    m_serverName = QString::fromStdString(name);
}

void CRuledAutonomy::SetActiveLid(std::string lid)
{
    QMutexLocker lock(&m_mutex);
    m_activeLid = std::move(lid);
}

void CRuledAutonomy::SetActiveGuid(std::string guid)
{
    QMutexLocker lock(&m_mutex);
    m_activeGuid = std::move(guid);
}

// Going offline marks the awaited data as ready, so that nobody waits for a server that will not
// answer; readers then get the cached lists, which may be empty. The removed-channel flag is left
// alone for a spare. Going online resets none of these flags; the capability and quick data steps
// clear the ones they wait for.
void CRuledAutonomy::SetOnline(bool online)
{
    m_online.store(online);
    if (online)
        return;
    m_accessReady.store(true);
    m_quickReady.store(true);
    m_ptzReady.store(true);
    m_fisheyeReady.store(true);
    m_projectionReady.store(true);
    m_failoverReady.store(true);
    if (!m_spare.load())
        m_removedReady.store(true);
    stopTimers();
}

// A QTimer must be started on the thread it lives on. With the timer as context the call runs at
// once on that thread and is queued from any other. Starting a timer that already runs begins its
// interval anew.
void CRuledAutonomy::armConnectTimer(int ms)
{
    QMetaObject::invokeMethod(
        m_connectTimer, [t = m_connectTimer, ms] { t->start(ms); }, Qt::AutoConnection);
}

void CRuledAutonomy::stopTimers()
{
    // Queued when called from another thread: a timer stops on its own thread.
    QMetaObject::invokeMethod(m_connectTimer, "stop", Qt::AutoConnection);
    QMetaObject::invokeMethod(m_reconnectTimer, "stop", Qt::AutoConnection);
}

bool CRuledAutonomy::ReconnectPending() const
{
    return m_reconnectTimer->isActive();
}

int CRuledAutonomy::ReconnectIntervalMs() const
{
    return m_reconnectTimer->interval();
}

// Sends the cache under the header 23/23001, with the host naming the server. The receiver gets a
// pointer to m_cache itself and no snapshot, so the mutex stays held for the whole callback to
// keep the data from changing under it.
void CRuledAutonomy::ReportStatusChange()
{
    IFederateBoxNotify* notify = m_dataNotify.load();
    if (!notify)
        return;
    QMutexLocker lock(&m_mutex);
    m_cache.notice_reason.extra_text = m_own.host;
    m_cache.notice_reason.type = 23;
    m_cache.notice_reason.action = 23001;
    notify->OnFederateBoxDataReady(&m_cache);
}

// The exchange yields the old value in the same step, so a repeated status sends no report.
void CRuledAutonomy::SetCenterStatus(int32_t status)
{
    if (m_centerStatus.exchange(status) != status)
        ReportStatusChange();
}

// Types 1, 3 and 5 skip the access-right step: quick data is requested directly and GetAccessRight
// answers false. The method takes m_mutex itself; SetChannelList, which already holds it, tests
// the type inline.
bool CRuledAutonomy::isCentralized() const
{
    QMutexLocker lock(&m_mutex);
    const int32_t t = m_own.serverType;
    return t == 1 || t == 3 || t == 5;
}

// ---- Center reports ----------------------------------------------------------

bool CRuledAutonomy::UpdateAutonomy(std::shared_ptr<AutonomyList::AutonomyListObj> entry)
{
    if (!entry)
        return true;
    const RuledAutonomyParam p = ToAutonomyListObj(*entry);
    // The value 18 stands unless EntityStatus writes another for the reported health.
    int32_t mapped = 18;
    RuledAutonomyParam::EntityStatus(p.healthStatus, &mapped);
    const bool warning = p.healthStatus == 31;
    bool changed;
    QString host;
    {
        QMutexLocker lock(&m_mutex);
        // Compared before m_own is overwritten further down. Only these fields, the online state
        // and the resulting status lead to a new connection; a new name, model or firmware is
        // stored without touching the link.
        changed = m_own.host != p.host || m_own.port != p.port || m_own.userName != p.user || m_own.sid != p.token ||
                  m_loginType.load() != p.tokenKind || m_own.serverType != p.serverType;
        host = QString::fromStdString(p.host);
    }
    // Health values 0 and 7 count as online; every other value counts as offline.
    const bool onlineNow = p.healthStatus == 0 || p.healthStatus == 7;
    if (m_online.load() != onlineNow) {
        m_online.store(onlineNow);
        changed = true;
    }
    const int32_t previous = m_centerStatus.load();
    int32_t status = mapped;
    // A report of 1 does not pull a server back that already stands at 0. With a previous 0 and a
    // mapped 1 the status stays 0 while systemHealth is "good"; with any other systemHealth, or
    // with health 31, it becomes 19. The second test follows the first so that it also covers a
    // status that was just kept at 0.
    if (previous == 0 && status == 1)
        status = 0;
    if (status == 0 && (warning || p.systemHealth != "good"))
        status = 19;
    m_centerStatus.store(status);
    m_rawCenterStatus.store(p.healthStatus);
    if (status != previous) {
        qDebug() << host << "autonomy update:" << p.healthStatus << onlineNow
                 << "credential source:" << QString::fromStdString(p.tokenKey) << "token length:" << p.token.size();
        changed = true;
    }
    if (changed && onlineNow && p.token.empty())
        qWarning() << "Center autonomy credential is empty"
                   << "autonomy:" << QString::fromStdString(p.id) << "server type:" << p.serverType
                   << "os type:" << QString::fromStdString(entry->os_type)
                   << "credential source:" << QString::fromStdString(p.tokenKey);
    {
        QMutexLocker lock(&m_mutex);
        m_machineName = QString::fromStdString(p.machineName);
    }
    SetServerName(p.name);
    {
        QMutexLocker lock(&m_mutex);
        m_own.serverKey = p.serial;
        m_own.extraText2 = p.serial;
        m_own.sid = p.token;
        m_own.loginKind = p.tokenKey;
        m_own.serverName = p.machineName;
        m_own.name = p.name;
        m_own.host = p.host;
        m_own.port = p.port;
        m_own.userName = p.user;
        m_own.password = p.password;
        m_own.modelName = p.machineModel;
        m_own.version = p.firmware;
        m_own.extraText5 = p.machineVersion;
        m_own.serverType = p.serverType;
        // The cached channel list outranks the number in the report: with 12 channels cached and
        // 16 reported, 12 is stored. The report counts only while the cache is empty.
        // UpdateChannelCount later compares against this value.
        const auto cached = m_cache.channel_information.channel_list.size();
        m_own.extraValue = cached ? int32_t(cached) : int32_t(entry->autonomy_ch_num);
        m_own.extraByte = warning;
        m_own.health = p.systemHealth;
        m_loginType.store(p.tokenKind);
        m_own.nasOSType = p.tokenKind == 3 ? "daros" : p.tokenKind == 1 ? "center" : "meros";
    }
    // The old agent has to be gone before Connect, which would otherwise keep it with its old
    // parameters. The channels are reported offline before the link is taken down, and a new
    // connection is made only when the server is online.
    if (changed) {
        reportOfflineChannels();
        Disconnect();
        if (IsOnline() && onlineNow) {
            // Connect writes to m_own while it reads its arguments, so the pointers it is given
            // must not point into m_own. This copy keeps the strings alive and unchanged during
            // the call.
            AutonomyConnectInfo own;
            std::wstring logPath;
            int32_t logLevel;
            {
                QMutexLocker lock(&m_mutex);
                own = m_own;
                logPath = m_logPath;
                logLevel = m_logLevel;
            }
            const uint32_t r = Connect(m_boxNotify.load(), own.serverType, own.host.c_str(), own.port, own.sid.c_str(),
                                       1, own.userName.c_str(), own.password.c_str(), m_loginType.load(), "", "");
            if (r == 0)
                EnableLog(true, true, logPath, logLevel);
            if (r != 0 || !m_agent.load()) {
                qDebug() << "ArdunAgent init fail, err=" << hex(r);
                if (m_centerStatus.load() != 3)
                    SetCenterStatus(3);
            } else {
                m_agent.load()->SetServerTypeAndStart(own.serverType);
                // The first load and a reconnect after it have separate time limits.
                armConnectTimer(m_initialLoad.load() ? timing().connectTimeoutMs : timing().connectTimeoutLoadedMs);
            }
        } else if (m_initialLoad.load()) {
            armConnectTimer(timing().connectTimeoutMs);
        }
    }
    // A server that is offline during the first load will send nothing, so its data is marked
    // ready and the timers are stopped, including a connect timer armed just above.
    if (!m_online.load() && m_initialLoad.load()) {
        qDebug() << "The managed server are offline, skip process.";
        SetOnline(false);
    }
    return true;
}

// Only the channel id is filled in, so what the receiver reads as the state rests on the default
// values of ChannelStatusObj. Null channels are skipped, and the result can be shorter than the
// input.
RealtimeEvent::ChannelStatusList CRuledAutonomy::OfflineStatuses(const ChannelList& channels)
{
    RealtimeEvent::ChannelStatusList offline;
    for (const auto& c : channels) {
        if (!c)
            continue;
        auto s = std::make_shared<RealtimeEvent::ChannelStatusObj>();
        s->channel_guid = c->channel_guid;
        offline.push_back(std::move(s));
    }
    return offline;
}

void CRuledAutonomy::reportOfflineChannels()
{
    // While the box's Center supports failover the Center reports them.
    IServerEnityNotify* box = m_boxNotify.load();
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!box || !data || box->IsFailoverSupported() || m_spare.load())
        return;
    RealtimeEvent::ChannelStatusList offline;
    {
        QMutexLocker lock(&m_mutex);
        offline = OfflineStatuses(m_cache.channel_information.channel_list);
    }
    if (!offline.empty())
        data->OnChannelStatusReceived(&offline);
}

// ---- link events --------------------------------------------------------------

int32_t CRuledAutonomy::OnConnected()
{
    // On a foreign thread the call is queued and this one returns; the handler then runs a second
    // time on the entity's own thread and passes this line.
    if (m_gate.marshal([this] { OnConnected(); }))
        return 0;
    // Tested after the thread change, because Disconnect may have run while the call was waiting
    // in the queue.
    if (!m_running.load())
        return 0;
    QString host;
    int32_t type;
    {
        QMutexLocker lock(&m_mutex);
        host = QString::fromStdString(m_own.host);
        type = m_own.serverType;
    }
    qDebug() << "RuledAutonomy OnArdunConnected:" << host << type;
    const int32_t previous = m_linkStatus.exchange(EntityConnected);
    if (m_centerStatus.load() != 0) {
        m_centerStatus.store(0);
        ReportStatusChange();
    }
    if (previous != EntityConnected)
        ReportStatusChange();
    // A retry that is still pending would restart the link that has just come up. The retry count
    // is not reset here but when the capability list arrives, which shows that the server really
    // answers.
    QMetaObject::invokeMethod(m_reconnectTimer, "stop", Qt::QueuedConnection);
    // Starts the chain of requests, after a reconnect as well as the first time; HandleNotice
    // takes it from there.
    if (CArduneQueryProcess* q = m_queryProcess.load())
        q->RequestCapabilityList();
    if (m_spare.load()) {
        if (IServerEnityNotify* box = m_boxNotify.load()) {
            ArdunServerInfo empty;
            box->ServerUpdateData(EntityKey{7, m_lid}, &empty);
        }
    }
    if (IFederateBoxNotify* data = m_dataNotify.load())
        data->OnServiceSubjectAdded(host.toStdString(), m_lid, m_autonomyId, true);
    return 0;
}

// While the server is online and KeepsCenterStatus holds, the Center's status is left alone and
// only the first loss of a link is reported. Otherwise the status becomes 2, reported once.
// CLocalRuledAutonomy answers false there and so always takes the second way. After ten retries
// the log line is left out, so an unreachable server does not fill the log.
void CRuledAutonomy::linkLost(bool connectFail)
{
    QString host;
    {
        QMutexLocker lock(&m_mutex);
        host = QString::fromStdString(m_own.host);
    }
    if (m_retryCount.load() < 10)
        qDebug() << (connectFail ? "RuledAutonomy ArdunConnectFail:" : "RuledAutonomy OnArdunDisconnected:") << host;
    const int32_t previous = m_linkStatus.exchange(EntityDisconnected);
    if (m_online.load() && KeepsCenterStatus()) {
        if (previous != EntityDisconnected) {
            qDebug() << host << "client link down, keep Center-reported status" << m_centerStatus.load();
            ReportStatusChange();
        }
    } else if (m_centerStatus.load() != 2) {
        m_centerStatus.store(2);
        ReportStatusChange();
    }
}

int32_t CRuledAutonomy::OnDisconnected()
{
    if (m_gate.marshal([this] { OnDisconnected(); }))
        return 0;
    if (!m_running.load())
        return 0;
    linkLost(false);
    FinishInitialLoad();
    // Queued, so it runs after this handler has finished and sees the online state that
    // FinishInitialLoad left. A link lost during the first load has, with a box set, gone offline
    // by then, and the slot stops the socket; a link lost later is still online and goes to
    // WaitforConnected for a retry.
    QMetaObject::invokeMethod(this, "onNotifyArdunDisconnected", Qt::QueuedConnection);
    return 0;
}

int32_t CRuledAutonomy::OnConnectFail()
{
    if (m_gate.marshal([this] { OnConnectFail(); }))
        return 0;
    if (!m_running.load())
        return 0;
    linkLost(true);
    if (m_online.load()) {
        FinishInitialLoad();
    } else if (IArdunAgent* agent = m_agent.load()) {
        agent->StopWS();
    }
    return 0;
}

void CRuledAutonomy::onNotifyArdunDisconnected()
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return;
    if (m_online.load())
        WaitforConnected();
    else
        agent->StopWS();
}

// Answers true when there is nothing to wait for: not running, offline or already connected. It is
// reached from the connect timer and after a lost link. A retry is planned only after the initial
// load and only from the disconnected state; a timeout while still connecting is just logged.
bool CRuledAutonomy::WaitforConnected()
{
    if (!m_running.load() || !m_online.load() || m_linkStatus.load() == EntityConnected)
        return true;
    if (!m_initialLoad.load() && m_linkStatus.load() == EntityDisconnected) {
        const int32_t n = ++m_retryCount;
        const Timing t = timing();
        // The wait grows by one step per attempt up to the maximum. With a step of 5000 and a
        // maximum of 30000, for example, the third attempt waits 15000 and the sixth and later
        // ones 30000. The product is formed in 64 bits because the count keeps growing while the
        // server is away; the capped value fits an int again.
        const int64_t wait = std::min<int64_t>(int64_t(n) * t.backoffStepMs, t.backoffMaxMs);
        QMetaObject::invokeMethod(
            m_reconnectTimer, [r = m_reconnectTimer, wait] { r->start(int(wait)); }, Qt::AutoConnection);
    }
    if (m_linkStatus.load() == EntityConnecting) {
        QMutexLocker lock(&m_mutex);
        qDebug() << "orvpro connect timeout::" << QString::fromStdString(m_own.host);
    }
    return false;
}

// Restarts the socket of the existing agent, with the parameters it already has. Success or
// failure comes back through the link event handlers, which plan the next attempt if one is
// needed.
void CRuledAutonomy::reconnect()
{
    if (m_retryCount.load() < 10) {
        QMutexLocker lock(&m_mutex);
        qDebug() << "ruled autonomy" << QString::fromStdString(m_own.host) << "retry connect " << m_retryCount.load()
                 << " timess";
    }
    if (IArdunAgent* agent = m_agent.load())
        agent->RestartWS();
}

// Each request carries a new id of its own. A notice of type 12 is passed straight to the data
// notify by HandleNotice and is not cached.
void CRuledAutonomy::queryServerLoading()
{
    IArdunAgent* agent = m_agent.load();
    if (m_linkStatus.load() != EntityConnected || !agent)
        return;
    auto request = std::make_shared<NoticeReason::NoticeReasonBase>();
    request->type = 12;
    request->action = 12001;
    request->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    agent->SendNoticeRequest(request);
}

// ---- events ---------------------------------------------------------------------

int32_t CRuledAutonomy::OnNoticeData(ArdunServerInfo* info)
{
    if (!info)
        return 0;
    if (!m_gate.onContextThread()) {
        // The queued call owns this copy, so the caller may change or free its record as soon as
        // this method returns.
        auto copy = std::make_shared<ArdunServerInfo>(*info);
        m_gate.marshal([this, copy] { OnNoticeData(copy.get()); });
        return 0;
    }
    if (!m_running.load())
        return 0;
    {
        QMutexLocker lock(&m_mutex);
        // Receivers handle the notices of several servers, and this text tells them which host the
        // data came from.
        info->notice_reason.extra_text = m_own.host;
    }
    if (m_spare.load() && info->notice_reason.type == 22) {
        for (auto& entry : info->calendar_list) {
            if (!entry)
                continue;
            // Copying the notice copies only the pointers to its calendar entries, which others
            // may share. The days are therefore marked on a new entry that replaces the old one in
            // this list.
            auto copy = std::make_shared<LongResponseData::CalendarObj>(*entry);
            for (auto& day : copy->rec_list)
                day.spare = true;
            entry = copy;
        }
    }
    HandleNotice(info);
    return 0;
}

int32_t CRuledAutonomy::OnRecordingCodecInfo(const LongResponseData::TimelineList& list)
{
    if (!m_gate.onContextThread()) {
        LongResponseData::TimelineList copy = list;
        m_gate.marshal([this, copy] { OnRecordingCodecInfo(copy); });
        return 0;
    }
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!m_running.load() || !data)
        return 0;
    LongResponseData::TimelineList out;
    {
        QMutexLocker lock(&m_mutex);
        const bool spare = m_spare.load();
        for (const auto& entry : list) {
            if (!entry)
                continue;
            auto e = std::make_shared<LongResponseData::TimelineInfoObj>(*entry);
            // A failover channel gets the lid in front of its id: with lid "7", "CH1" becomes
            // "7_CH1". HandleNotice renames the calendar and the failover list in the same way, so
            // all three must keep the same form for the ids to match.
            if (m_failoverChannelIds.contains(QString::fromStdString(e->channel_guid)))
                e->channel_guid = m_lid + "_" + e->channel_guid;
            // Each interval's owner: the server, or the spare standing in.
            for (auto& iv : e->codec_interval_list) {
                if (!iv)
                    continue;
                // The copied entry still points to the interval records of the original, so each
                // interval is copied too before its owner is written. The same holds for the
                // second list below.
                iv = std::make_shared<LongResponseData::IntervalCodecInfoObj>(*iv);
                iv->spare = spare;
            }
            for (auto& iv : e->interval_list) {
                if (!iv)
                    continue;
                iv = std::make_shared<LongResponseData::IntervalObj>(*iv);
                iv->spare = spare;
            }
            out.push_back(std::move(e));
        }
    }
    data->OnRecordingCodecInfoReady(&out);
    return 0;
}

int32_t CRuledAutonomy::OnLogReceived(const RealtimeEvent::LogList& list)
{
    if (!m_gate.onContextThread()) {
        RealtimeEvent::LogList copy = list;
        m_gate.marshal([this, copy] { OnLogReceived(copy); });
        return 0;
    }
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!m_running.load() || !data)
        return 0;
    RealtimeEvent::LogList out;
    std::string name;
    {
        QMutexLocker lock(&m_mutex);
        name = m_own.name;
    }
    for (const auto& log : list) {
        if (!log)
            continue;
        // Name and type are written to a copy, since the incoming records are shared pointers that
        // others may hold.
        auto l = std::make_shared<RealtimeEvent::LogObj>(*log);
        l->nas_name = name;
        l->server_type = 0;
        out.push_back(std::move(l));
    }
    data->OnLogReceived(&out);
    return 0;
}

int32_t CRuledAutonomy::OnChannelStatus(const RealtimeEvent::ChannelStatusList& list)
{
    if (!m_gate.onContextThread()) {
        RealtimeEvent::ChannelStatusList copy = list;
        m_gate.marshal([this, copy] { OnChannelStatus(copy); });
        return 0;
    }
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!m_running.load() || !data || m_channelStatusMuted.load())
        return 0;
    data->OnChannelStatusReceived(&list);
    return 0;
}

int32_t CRuledAutonomy::OnErrorCode(const NoticeErrorRecord& error)
{
    if (!m_gate.onContextThread()) {
        NoticeErrorRecord copy = error;
        m_gate.marshal([this, copy] { OnErrorCode(copy); });
        return 0;
    }
    if (!m_running.load())
        return 0;
    const uint32_t code = uint32_t(error.error_code);
    if (code != 0xD200A102) {
        QMutexLocker lock(&m_mutex);
        qDebug() << "RuledAutonomyErr 0x" + hex(code) << QString::fromStdString(error.error_message)
                 << QString::fromStdString(m_own.host) << QString::fromStdString(error.command_id);
    }
    // After one of these three codes the initial load is closed at once, so the box gets its
    // missing answers instead of waiting on. Other codes leave the load running.
    if ((code == 0x96000015 || code == 0x96000018 || code == 0x96000019) && m_initialLoad.load())
        FinishInitialLoad();
    return 0;
}

int32_t CRuledAutonomy::OnServerObject(const ClientOsdDataObj& osd)
{
    if (!m_gate.onContextThread()) {
        ClientOsdDataObj copy = osd;
        m_gate.marshal([this, copy] { OnServerObject(copy); });
        return 0;
    }
    if (IFederateBoxNotify* data = m_dataNotify.load(); data && m_running.load())
        data->OnServerObjectUpdated(&osd);
    return 0;
}

int32_t CRuledAutonomy::OnSearchResult(const IvaInfoObj& result)
{
    if (!m_gate.onContextThread()) {
        IvaInfoObj copy = result;
        m_gate.marshal([this, copy] { OnSearchResult(copy); });
        return 0;
    }
    if (IFederateBoxNotify* data = m_dataNotify.load(); data && m_running.load())
        data->OnSearchResult(&result);
    return 0;
}

int32_t CRuledAutonomy::OnExportByServerResult(const RealtimeEvent::ExportByServerResultObj& result)
{
    if (!m_gate.onContextThread()) {
        RealtimeEvent::ExportByServerResultObj copy = result;
        m_gate.marshal([this, copy] { OnExportByServerResult(copy); });
        return 0;
    }
    if (IFederateBoxNotify* data = m_dataNotify.load(); data && m_running.load())
        data->OnExportByServerResult(&result);
    return 0;
}

// ---- notice cache --------------------------------------------------------------

void CRuledAutonomy::stampChannels(ChannelList& list)
{
    // Caller holds the mutex. Records are replaced by stamped copies: the
    // notice's records may be shared with whoever handed them on.
    const std::string name = m_spare.load() ? m_activeGuid : m_serverName.toStdString();
    for (auto& c : list) {
        if (!c)
            continue;
        auto s = std::make_shared<ChannelInformation::ChannelObj>(*c);
        s->federation_id = m_lid;
        s->federation_guid = m_autonomyId;
        s->server_alias_name = name;
        c = std::move(s);
    }
}

// Updates the cache from one notice, requests what should follow and passes the notice on. A case
// that breaks goes through the common tail, which informs the box and tests for the end of the
// initial load; a case that returns skips both. The notice itself may be changed on the way: ids
// are renamed and records replaced by copies.
uint32_t CRuledAutonomy::HandleNotice(ArdunServerInfo* notice)
{
    if (!notice)
        return 0;
    // The notice may be the cache itself; copying a field onto itself is then skipped.
    const bool self = notice == &m_cache;
    const int32_t type = notice->notice_reason.type;
    const int32_t action = notice->notice_reason.action;
    CArduneQueryProcess* q = m_queryProcess.load();
    IFederateBoxNotify* data = m_dataNotify.load();
    IServerEnityNotify* box = m_boxNotify.load();
    const bool spare = m_spare.load();
    QString host;
    {
        QMutexLocker lock(&m_mutex);
        host = QString::fromStdString(m_own.host);
    }

    switch (type) {
    case 0: // capability list
        // An answer to the capability request proves the link works, so the waiting time of the
        // next loss starts again at one step.
        m_retryCount.store(0);
        if (!self) {
            QMutexLocker lock(&m_mutex);
            m_cache.system_information.notice_capability_list = notice->system_information.notice_capability_list;
        }
        QMetaObject::invokeMethod(this, "onNotifyCapabilityList", Qt::QueuedConnection);
        return 0;
    case 2: { // quick data
        {
            QMutexLocker lock(&m_mutex);
            // The server's own id is replaced by the lid, the id by which the client knows this
            // entity.
            notice->system_information.server.server_id = m_lid;
            if (!self) {
                m_cache.system_information.server = notice->system_information.server;
                m_cache.system_information.time_information = notice->system_information.time_information;
                m_cache.channel_information.channel_list = notice->channel_information.channel_list;
            }
            stampChannels(m_cache.channel_information.channel_list);
        }
        qDebug() << host << "quickDataReady";
        m_quickReady.store(true);
        UpdateChannelCount();
        if (q) {
            q->RequestChannelStatus();
            // Cleared before the request goes out, so that an answer arriving quickly cannot have
            // its flag wiped afterwards. The fisheye flag follows the same order. Until both are
            // set again the initial load stays open.
            m_ptzReady.store(false);
            q->RequestPtzList();
            m_fisheyeReady.store(false);
            if (q->IsNoticeSupported(18, 18000)) {
                QMutexLocker lock(&m_mutex);
                // The query process reads the cache here, so the mutex is held; it is released
                // before the request is sent. Action 18000 is preferred, and it is given the
                // channel list first.
                q->StoreChannelList(m_cache);
                lock.unlock();
                q->RequestFisheyeSupport(18000);
            } else if (q->IsNoticeSupported(18, 0)) {
                q->RequestFisheyeSupport(0);
            } else {
                // No fisheye support to wait for: the initial load must not
                // hang on a notice the server never sends.
                m_fisheyeReady.store(true);
            }
            q->RequestProjectionSupport();
        }
        break;
    }
    case 3: { // channel list
        {
            QMutexLocker lock(&m_mutex);
            stampChannels(notice->channel_information.channel_list);
            auto& cached = m_cache.channel_information.channel_list;
            // Action 0 replaces the whole list, 3000 adds or removes single channels by their
            // retrieve value, and 3100 takes over only the stream information of channels already
            // known.
            if (action == 0) {
                if (!self) {
                    cached = notice->channel_information.channel_list;
                    m_cache.channel_information.mobile_list = notice->channel_information.mobile_list;
                }
            } else if (action == 3000) {
                for (const auto& c : notice->channel_information.channel_list) {
                    if (!c)
                        continue;
                    auto at = std::find_if(cached.begin(), cached.end(),
                                           [&](const auto& x) { return x && x->channel_guid == c->channel_guid; });
                    // Retrieve 0 adds a channel unless its id is already there, and retrieve 1
                    // removes it. A new channel goes before the first one with a greater id: with
                    // "a" and "c" cached, "b" lands between them, and "d" at the end. The list
                    // stays sorted only if it was sorted before.
                    if (c->retrieve == 0 && at == cached.end()) {
                        auto pos = std::find_if(cached.begin(), cached.end(), [&](const auto& x) {
                            return x && isChannelBefore(c->channel_guid, x->channel_guid);
                        });
                        cached.insert(pos, c);
                    } else if (c->retrieve == 1 && at != cached.end()) {
                        cached.erase(at);
                    }
                }
            } else if (action == 3100) {
                for (const auto& c : notice->channel_information.channel_list) {
                    if (!c)
                        continue;
                    for (auto& x : cached) {
                        if (x && x != c && x->channel_guid == c->channel_guid) {
                            // GetChannelList hands out these same pointers, so a record may be in
                            // use elsewhere. It is replaced by an updated copy and not changed in
                            // place.
                            auto updated = std::make_shared<ChannelInformation::ChannelObj>(*x);
                            updated->stream_info = c->stream_info;
                            x = std::move(updated);
                        }
                    }
                }
            }
        }
        if (box)
            box->ServerUpdateData(EntityKey{6, m_key.id}, notice);
        if (!data || spare)
            break; // the tail does not send a channel list to the box again
        notice->notice_reason.extra_text = host.toStdString();
        // The box has already received the full list above. For the data notify it is turned into
        // a change notice: action 3000, with retrieve 2 on copies of the records, so that the
        // cached channels keep their own value.
        if (notice->notice_reason.action == 0) {
            for (auto& c : notice->channel_information.channel_list) {
                if (!c)
                    continue;
                auto changed = std::make_shared<ChannelInformation::ChannelObj>(*c);
                changed->retrieve = 2;
                c = std::move(changed);
            }
            notice->notice_reason.action = 3000;
        }
        data->OnFederateBoxDataReady(notice);
        // A full list has become 3000 by now and passes this test. A notice of 3100 does not,
        // because new stream information does not call for PTZ and fisheye data again.
        if (q && (notice->notice_reason.action == 0 || notice->notice_reason.action == 3000)) {
            q->RequestPtzList();
            if (q->IsNoticeSupported(18, 18000)) {
                QMutexLocker lock(&m_mutex);
                q->StoreChannelList(m_cache);
                lock.unlock();
                q->RequestFisheyeSupport(18000);
            }
        }
        UpdateChannelCount();
        return 0;
    }
    case 10: // access right
        if (!self) {
            QMutexLocker lock(&m_mutex);
            m_cache.access_right = notice->access_right;
        }
        m_accessReady.store(true);
        // For servers that start with the access right, this is where quick data is requested. A
        // later change of rights finds the quick flag set and asks for nothing.
        if (!m_quickReady.load() && q)
            q->RequestQuickData();
        return 0;
    case 12:
        if (data)
            data->OnFederateBoxDataReady(notice);
        return 0;
    case 18: {
        QMutexLocker lock(&m_mutex);
        if (!self)
            m_cache.system_information.fisheye_support = notice->system_information.fisheye_support;
        // An existing table is updated in place; after Disconnect, or the first time, a new one is
        // built. The lock ends with this case, before the common tail informs the box.
        if (m_fisheyeTable)
            m_fisheyeTable->updateFisheyeDewarpSetting(m_cache.system_information.fisheye_support);
        else
            m_fisheyeTable = std::make_unique<QArdunFisheyeSupportTable>(m_cache.system_information.fisheye_support);
        m_fisheyeReady.store(true);
        break;
    }
    case 20:
        if (!self) {
            QMutexLocker lock(&m_mutex);
            m_cache.ptz_info_list = notice->ptz_info_list;
        }
        m_ptzReady.store(true);
        // Cleared so that IsDataReady answers false until the removed list has arrived. The
        // request waits for the PTZ list, and a spare does not ask for failover channels.
        m_removedReady.store(false);
        if (q) {
            q->RequestRemovedChannelList();
            if (!spare)
                q->RequestFailoverChannelList();
        }
        break;
    case 22: {
        {
            QMutexLocker lock(&m_mutex);
            for (auto& entry : notice->calendar_list) {
                if (!entry || !m_failoverChannelIds.contains(QString::fromStdString(entry->channel_guid)))
                    continue;
                auto renamed = std::make_shared<LongResponseData::CalendarObj>(*entry);
                renamed->channel_guid = m_lid + "_" + renamed->channel_guid;
                entry = std::move(renamed);
            }
        }
        if (data)
            data->OnFederateBoxDataReady(notice);
        return 0;
    }
    case 24:
        if (action == 0) {
            if (spare)
                break;
            int n;
            {
                QMutexLocker lock(&m_mutex);
                if (!self)
                    m_cache.channel_information.removed_channel_list = notice->channel_information.removed_channel_list;
                n = int(notice->channel_information.removed_channel_list.size());
            }
            if (n > 0)
                qDebug() << host << "get removed ch #" << n;
            m_removedReady.store(true);
        } else if (action == 24001) {
            int n;
            {
                QMutexLocker lock(&m_mutex);
                // The ids are stored as the server sends them, because later timeline and calendar
                // notices carry that form and are matched against it. The list itself is renamed
                // on copies and given to both the cache and the notice, so readers of either see
                // ids with the lid in front.
                m_failoverChannelIds.clear();
                auto list = notice->channel_information.failover_channel_list;
                for (auto& r : list) {
                    if (!r)
                        continue;
                    m_failoverChannelIds.append(QString::fromStdString(r->guid));
                    auto renamed = std::make_shared<ChannelInformation::RemovedChannelObj>(*r);
                    renamed->guid = m_lid + "_" + renamed->guid;
                    r = std::move(renamed);
                }
                m_cache.channel_information.failover_channel_list = list;
                notice->channel_information.failover_channel_list = list;
                n = int(list.size());
            }
            if (n > 0)
                qDebug() << host << "get failover ch #" << n;
            m_failoverReady.store(true);
        }
        break;
    case 26: {
        QMutexLocker lock(&m_mutex);
        if (!self)
            m_cache.system_information.projection_support = notice->system_information.projection_support;
        if (m_projectionTable)
            m_projectionTable->fill(m_cache.system_information.projection_support);
        else
            m_projectionTable =
                std::make_unique<ArdunProjectionSupporTtable>(m_cache.system_information.projection_support);
        m_projectionReady.store(true);
        break;
    }
    default: break;
    }

    // Common tail.
    if (box && type != 3) {
        // The box tells the first load (5) from later updates (6). The load flag is cleared only
        // after this send, so the notice that completes the load still goes out as 5.
        const int32_t kind = m_initialLoad.load() ? 5 : 6;
        if (spare && type == 2) {
            QMutexLocker lock(&m_mutex);
            // The box gets a copy taken under the mutex, so the lock can be released before the
            // callback.
            ArdunServerInfo snapshot = m_cache;
            lock.unlock();
            // The whole cache, under the header of the quick data it follows.
            snapshot.notice_reason = notice->notice_reason;
            box->ServerUpdateData(EntityKey{8, m_autonomyId}, &snapshot);
        } else {
            box->ServerUpdateData(EntityKey{kind, m_key.id}, notice);
        }
    }
    // Projection, removed and failover data are not waited for. Access right returns before this
    // point, so when it is the last to arrive, the next notice that reaches the tail ends the
    // load.
    if (m_accessReady.load() && m_quickReady.load() && m_ptzReady.load() && m_fisheyeReady.load())
        m_initialLoad.store(false);
    return 0;
}

// A failed connect is handled where the agent reports it; the slot is kept
// for invocations by name and does nothing.
void CRuledAutonomy::onNotifyArdunFail() {}

void CRuledAutonomy::onNotifyCapabilityList()
{
    CArduneQueryProcess* q = m_queryProcess.load();
    {
        QMutexLocker lock(&m_mutex);
        m_cache.notice_reason.type = 0;
        if (q) {
            q->StoreCapabilityList(m_cache);
            q->MarkTopicLoaded(2);
        }
    }
    if (!q)
        return;
    // Without central management the access right comes first; the cleared quick flag makes its
    // notice request quick data. Otherwise the access right is taken as ready at once and quick
    // data is requested directly.
    if (!isCentralized()) {
        m_quickReady.store(false);
        q->RequestAccessRight();
    } else {
        m_accessReady.store(true);
        q->RequestQuickData();
    }
}

// Reports only a real change: from 8 to 9 channels sends one notice with the same 23/23001 header
// as a status change, and an equal count sends none. It takes m_mutex itself, so HandleNotice
// calls it after its own lock has ended.
void CRuledAutonomy::UpdateChannelCount()
{
    if (m_spare.load())
        return;
    QString host;
    int32_t old, count;
    {
        QMutexLocker lock(&m_mutex);
        count = int32_t(m_cache.channel_information.channel_list.size());
        old = m_own.extraValue;
        if (count == old)
            return;
        m_own.extraValue = count;
        host = QString::fromStdString(m_own.host);
    }
    qDebug() << host << "channelNumber update:" << old << "->" << count;
    if (IFederateBoxNotify* data = m_dataNotify.load()) {
        QMutexLocker lock(&m_mutex);
        m_cache.notice_reason.extra_text = host.toStdString();
        m_cache.notice_reason.type = 23;
        m_cache.notice_reason.action = 23001;
        data->OnFederateBoxDataReady(&m_cache);
    }
}

// Ends a first load that cannot complete, after a lost link, a failed connect or one of three
// error codes. The exchange lets only the first caller through. The box still gets an answer for
// access right and quick data if they are missing, taken from the cache as it stands, and
// SetOnline then marks the rest as ready.
void CRuledAutonomy::FinishInitialLoad()
{
    if (!m_initialLoad.exchange(false))
        return;
    m_linkStatus.store(EntityDisconnected);
    IServerEnityNotify* box = m_boxNotify.load();
    if (!box)
        return;
    if (!m_accessReady.exchange(true)) {
        QMutexLocker lock(&m_mutex);
        m_cache.notice_reason.type = 10;
        // The box receives a copy, so the mutex is free during the callback and the box may call
        // the getters.
        ArdunServerInfo snapshot = m_cache;
        lock.unlock();
        box->ServerUpdateData(EntityKey{5, m_key.id}, &snapshot);
    }
    if (!m_quickReady.exchange(true)) {
        QMutexLocker lock(&m_mutex);
        m_cache.notice_reason.type = 2;
        ArdunServerInfo snapshot = m_cache;
        lock.unlock();
        box->ServerUpdateData(EntityKey{5, m_key.id}, &snapshot);
    }
    SetOnline(false);
}

// ---- cache getters ---------------------------------------------------------------

uint32_t CRuledAutonomy::GetServerData(int32_t section, ArdunServerInfo* dest)
{
    if (!dest)
        return 0;
    switch (section) {
    case SectionAccessRight: return GetAccessRight(dest->access_right);
    case SectionChannelList: return GetChannelList(dest->channel_information.channel_list);
    case SectionPtzList: return GetPtzList(dest->ptz_info_list);
    case SectionServerObject: return GetServerObject(dest->system_information);
    default: return false;
    }
}

bool CRuledAutonomy::GetAutonomyList(AutonomyListObjs&)
{
    return false;
}

bool CRuledAutonomy::GetAccessRight(AccessRightObj& out)
{
    // Asked before the lock is taken, because isCentralized locks the same mutex.
    if (isCentralized())
        return false;
    QMutexLocker lock(&m_mutex);
    if (&out != &m_cache.access_right)
        out = m_cache.access_right;
    return true;
}

bool CRuledAutonomy::GetPtzList(LongResponseData::PtzInfoList& out)
{
    QMutexLocker lock(&m_mutex);
    out = m_cache.ptz_info_list;
    return true;
}

bool CRuledAutonomy::GetRemovedChannelList(std::vector<std::shared_ptr<ChannelInformation::RemovedChannelObj>>& out)
{
    QMutexLocker lock(&m_mutex);
    out = m_cache.channel_information.removed_channel_list;
    return true;
}

bool CRuledAutonomy::GetFailoverChannelList(std::vector<std::shared_ptr<ChannelInformation::RemovedChannelObj>>& out)
{
    QMutexLocker lock(&m_mutex);
    out = m_cache.channel_information.failover_channel_list;
    return true;
}

bool CRuledAutonomy::GetServerObject(SystemInformationObj& out)
{
    QMutexLocker lock(&m_mutex);
    if (&out == &m_cache.system_information)
        return true;
    // Only these two parts are written; the capability, fisheye and projection data in the
    // caller's object stay as they were.
    out.server = m_cache.system_information.server;
    out.time_information = m_cache.system_information.time_information;
    return true;
}

bool CRuledAutonomy::GetChannelList(ChannelList& out)
{
    // A list given through SetChannelList counts as available before the server has sent any quick
    // data.
    if (!m_quickReady.load() && !m_channelListSet.load())
        return false;
    QMutexLocker lock(&m_mutex);
    out = m_cache.channel_information.channel_list;
    return true;
}

bool CRuledAutonomy::GetFisheyeSupport(SystemInformation::FisheyeSupportObj& out)
{
    QMutexLocker lock(&m_mutex);
    if (&out != &m_cache.system_information.fisheye_support)
        out = m_cache.system_information.fisheye_support;
    return true;
}

// The table is keyed by the umsid of the camera, so the channel is looked up in the cached list
// first. Answers false without a table, with a null out or for an unknown channel; a channel that
// is found ends the search whatever its lookup gives.
bool CRuledAutonomy::GetFisheyeParam(const std::string& channelId, int32_t width, int32_t height,
                                     FisheyeDewarpParam* out)
{
    QMutexLocker lock(&m_mutex);
    if (!m_fisheyeTable || !out)
        return false;
    for (const auto& c : m_cache.channel_information.channel_list) {
        if (c && c->channel_guid == channelId)
            return m_fisheyeTable->lookup(QString::fromStdString(c->manufacturer.umsid), width, height, out);
    }
    return false;
}

bool CRuledAutonomy::GetProjectionParam(uint32_t code, uint32_t width, int32_t height, ProjectionParam* out)
{
    QMutexLocker lock(&m_mutex);
    return m_projectionTable && out && m_projectionTable->lookup(code, width, height, out);
}

void CRuledAutonomy::SetChannelList(ChannelList list)
{
    {
        QMutexLocker lock(&m_mutex);
        m_cache.channel_information.channel_list = std::move(list);
        const int32_t t = m_own.serverType;
        if (t != 1 && t != 3 && t != 5) {
            // For servers that are not centrally managed the channel rights are rebuilt to match
            // the new list. Each channel gets an entry with default rights, so rights received
            // earlier for single channels are lost until the next access-right notice.
            m_cache.access_right.channel_right_list.clear();
            for (const auto& c : m_cache.channel_information.channel_list) {
                if (!c)
                    continue;
                AccessRightObj::ChannelRightUnit right;
                right.channel_guid = c->channel_guid;
                m_cache.access_right.channel_right_list.push_back(right);
            }
        }
    }
    m_channelListSet.store(true);
}

bool CRuledAutonomy::IsDataReady(NoticeReason::NoticeReasonBase key)
{
    switch (key.type) {
    case 2: return m_quickReady.load();
    case 10: return m_accessReady.load();
    case 18: return m_fisheyeReady.load();
    case 20: return m_ptzReady.load();
    case 26: return m_projectionReady.load();
    case 24:
        // A spare keeps no removed list, so for it this answer stays false whatever the flag says.
        if (key.action == 0)
            return !m_spare.load() && m_removedReady.load();
        if (key.action == 24001)
            return m_failoverReady.load();
        return false;
    default: return false;
    }
}

uint32_t CRuledAutonomy::GetAutonomyInfo(AutonomyConnectInfo* out)
{
    if (!out)
        return 0;
    std::string version;
    int32_t type;
    {
        QMutexLocker lock(&m_mutex);
        // The assignment below overwrites the whole record, so the caller's web prefix and API
        // flag are saved first. They survive for a server type outside 0 to 5, where the switch
        // further down sets neither.
        const AutonomyConnectInfo keepPrefix = *out;
        *out = m_own;
        out->webPrefix = keepPrefix.webPrefix;
        out->newApi = keepPrefix.newApi;
        out->status = m_centerStatus.load();
        out->statusDetail = m_rawCenterStatus.load();
        out->clientConnectStatus = m_linkStatus.load();
        // Replaces the serial number that m_own carries in this field: towards callers the key is
        // the lid. The names are likewise taken from the members and not from the last report.
        out->serverKey = m_lid;
        out->extraText3 = m_autonomyId;
        out->serverName = m_machineName.toStdString();
        out->name = m_serverName.toStdString();
        out->extraFlag = m_spare.load();
        const AccessRightObj& rights = m_cache.access_right;
        out->flags[0] = rights.emap_management;
        out->flags[1] = rights.view_management;
        out->flags[2] = rights.channel_management;
        out->flags[3] = rights.log_management;
        if (m_spare.load()) {
            out->lid = m_activeLid;
            out->extraText6 = m_activeGuid;
        }
        version = m_cache.system_information.server.version;
        type = m_own.serverType;
    }
    switch (type) {
    case 0:
    case 1:
        out->webPrefix = "orvpro";
        out->newApi = CompareVersion(version, "2.0.0.0");
        break;
    case 2:
    case 3:
        out->webPrefix = "dirododa";
        out->newApi = CompareVersion(version, "1.0.0.0");
        break;
    case 4:
    case 5:
        out->webPrefix = "orvsurveillance";
        out->newApi = true;
        break;
    default: break;
    }
    return 0;
}

// ---- capability controls ----------------------------------------------------------
// Each operation goes to the agent unchanged and answers the agent's result;
// without an agent the operation's own code.

#define ORV_FORWARD(code, call)                                                                                        \
    do {                                                                                                              \
        IArdunAgent* a = m_agent.load();                                                                              \
        return a ? a->call : kNoAgent(code);                                                                          \
    } while (0)

// Without an agent the answer is 0xD3100209. The macro returns on both paths, so a statement
// placed after it would not run. The id is passed on as a signed number, here and in the
// operations below.
uint32_t CRuledAutonomy::PTZControl(uint32_t id, std::string ch, int32_t command)
{
    ORV_FORWARD(0x09, PtzAction(int32_t(id), ch, command));
}
uint32_t CRuledAutonomy::PTZStartMove(uint32_t id, std::string ch, PTZcommand::NVR_PTZ_ACTION action)
{
    ORV_FORWARD(0x0A, PtzStartMove(int32_t(id), ch, int32_t(action)));
}
uint32_t CRuledAutonomy::PTZStopMove(uint32_t id, std::string ch, PTZcommand::NVR_PTZ_ACTION action)
{
    ORV_FORWARD(0x0B, PtzStopMove(int32_t(id), ch, int32_t(action)));
}
uint32_t CRuledAutonomy::PTZGoToPos(uint32_t id, std::string ch, int32_t x, int32_t y)
{
    ORV_FORWARD(0x0C, PtzSetPosition(int32_t(id), ch, x, y));
}
uint32_t CRuledAutonomy::PTZAddPreset(uint32_t id, std::string ch, int32_t index, std::string name)
{
    ORV_FORWARD(0x0D, AddPtzPreset(int32_t(id), ch, index, name));
}
uint32_t CRuledAutonomy::PTZRemovePreset(uint32_t id, std::string ch, int32_t index, std::string name)
{
    ORV_FORWARD(0x0E, RemovePtzPreset(int32_t(id), ch, index, name));
}
uint32_t CRuledAutonomy::PTZGoToPreset(uint32_t id, std::string ch, int32_t index)
{
    ORV_FORWARD(0x0F, GotoPtzPreset(int32_t(id), ch, index));
}
uint32_t CRuledAutonomy::PTZEnableAutoCruising(uint32_t id, std::string ch, bool enable)
{
    ORV_FORWARD(0x11, PtzAutoCruisingAction(int32_t(id), ch, enable));
}
uint32_t CRuledAutonomy::PTZSetAutoCruisingPresetList(
    uint32_t id, std::string ch, bool enable,
    std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>> presets,
    bool stopWhenPtzUsed)
{
    ORV_FORWARD(0x12, SetPtzAutoCruising(int32_t(id), ch, enable, presets, stopWhenPtzUsed));
}
uint32_t CRuledAutonomy::EnableManualRecording(uint32_t id, std::string ch, bool enable)
{
    ORV_FORWARD(0x16, ManualRecording(int32_t(id), ch, enable));
}
uint32_t CRuledAutonomy::AiQuery(uint32_t id, std::shared_ptr<AiQueryData> q, std::shared_ptr<AiQueryResponseData> r)
{
    ORV_FORWARD(0x17, QueryAiMetadata(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::AiAskResultPhoto(uint32_t id, std::shared_ptr<AiAskResultPhotoRequestData> q,
                                          std::shared_ptr<AiAskResultPhotoResponseData> r)
{
    ORV_FORWARD(0x1F, AskResultPhoto(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::AiAskStrangerPhoto(uint32_t id, std::shared_ptr<AiAskStrangerPhotoRequestData> q,
                                            std::shared_ptr<AiAskStrangerPhotoResponseData> r)
{
    ORV_FORWARD(0x1E, AskStrangerPhoto(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::AiAskPhoto(uint32_t id, std::shared_ptr<AiAskPhotoRequestData> q,
                                    std::shared_ptr<AiAskPhotoResponseData> r)
{
    ORV_FORWARD(0x18, AskPhoto(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::AiAskName(uint32_t id, std::shared_ptr<AiAskNameRequestData> q,
                                   std::shared_ptr<AiAskNameResponseData> r)
{
    ORV_FORWARD(0x19, AskName(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::AiAskProviderList(uint32_t id, std::shared_ptr<AiAskPoivderListResponseData> r)
{
    ORV_FORWARD(0x1C, GetAiServices(int32_t(id), std::move(r)));
}
uint32_t CRuledAutonomy::AiQueryPersonNameList(uint32_t id, std::shared_ptr<AiQueryData> q,
                                               std::shared_ptr<AiQueryPresonNameListResponseData> r)
{
    ORV_FORWARD(0x1D, QueryFacePersonNameGroupList(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::AiVendraQuery(uint32_t id, std::shared_ptr<AiVendraQueryData> q,
                                       std::shared_ptr<AiVendraResponseData> r)
{
    ORV_FORWARD(0x22, QueryLogisticsMetadata(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::AiVendraColumnQuery(uint32_t id, std::shared_ptr<AiVendraColumnResponseData> r)
{
    ORV_FORWARD(0x23, GetLogisticsColumns(int32_t(id), std::move(r)));
}
// This interface has no request id, so 0 is passed where the other operations hand over theirs.
uint32_t CRuledAutonomy::InsertUserActionLog(std::shared_ptr<UserActionLog> log)
{
    ORV_FORWARD(0x21, PostUserActionLog(0, std::move(log)));
}
uint32_t CRuledAutonomy::QueryWatermarkList(uint32_t id, std::shared_ptr<WatermarkListData> r)
{
    ORV_FORWARD(0x24, WatermarkList(int32_t(id), std::move(r)));
}
uint32_t CRuledAutonomy::QueryWatermarkInfo(uint32_t id, std::shared_ptr<WatermarkParamData> q,
                                            std::shared_ptr<WatermarkData> r)
{
    ORV_FORWARD(0x25, WatermarkGet(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::InsertWatermark(uint32_t id, std::shared_ptr<WatermarkData> q,
                                         std::shared_ptr<WatermarkParamData> r)
{
    ORV_FORWARD(0x26, WatermarkInsert(int32_t(id), std::move(q), std::move(r)));
}
uint32_t CRuledAutonomy::UpdateWatermark(uint32_t id, std::shared_ptr<WatermarkData> q,
                                         std::shared_ptr<WatermarkParamData> r)
{
    ORV_FORWARD(0x27, WatermarkUpdate(int32_t(id), std::move(q), std::move(r)));
}
// With a null first record the agent is still called, with a null watermark, and its answer is
// returned.
uint32_t CRuledAutonomy::DeleteWatermark(uint32_t id, std::shared_ptr<WatermarkParamData> q,
                                         std::shared_ptr<WatermarkParamData> r)
{
    // The watermark to delete is the one the first record refers to.
    ORV_FORWARD(0x28, WatermarkDelete(int32_t(id), q ? q->watermark : nullptr, std::move(r)));
}
#undef ORV_FORWARD

// Kept as well as applied, since Connect hands the stored configuration to each agent it creates.
// It may therefore be set before the first connection.
void CRuledAutonomy::SetProxyConfig(std::shared_ptr<ProxyConfig> config)
{
    {
        QMutexLocker lock(&m_mutex);
        m_proxy = config;
    }
    if (IArdunAgent* agent = m_agent.load())
        agent->SetProxyConfig(config);
}

// Unlike the proxy, this is not kept: without an agent the call has no effect, and an agent
// created later does not get it. The same goes for SetHttpOverride, so both have to be repeated
// after a Disconnect and a new Connect.
void CRuledAutonomy::SetWsOverride(std::string url)
{
    if (IArdunAgent* agent = m_agent.load())
        agent->SetWsOverride(url);
}

void CRuledAutonomy::SetHttpOverride(std::string host, int32_t port, bool useSsl, std::string prefix)
{
    if (IArdunAgent* agent = m_agent.load())
        agent->SetHttpOverride(host, port, useSsl, prefix);
}
