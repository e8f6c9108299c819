/*
 * Joins one Center connection, a CFederate, with the entities of the servers it lists and the
 * spares standing in for them. Server lists come in through OnDataReceived, pass a one-thread pool
 * that fetches the failover status, and are applied on the GUI thread, which adds and drops
 * entities. Those entities report through ServerUpdateData, which merges into the shared m_record
 * and pushes it to the notify object; commands go the other way, from channel guid to entity to
 * control interface. Init comes first, Start lets data through, and Uninit closes the dispatch
 * gate before it empties the tables. Where locks nest, the order is m_recordMutex, then
 * m_channelLock, then m_entityLock.
 */
#include "cfederatebox.h"

#include "autonomyentry.h"
#include "cfederate.h"
#include "cruledautonomy.h"
#include "cruledorv.h"
#include "entitydisconnect.h"
#include "serverentityreleaser.h"
#include "serverversion.h"
#include "supporttables.h"
#include "useractionlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <set>
#include <unordered_map>

using namespace ArdunAgentData;
using ArdunAgentData::NoticeReason::NoticeReason11001;
using ArdunAgentData::NoticeReason::NoticeReason19001;
using ArdunAgentData::NoticeReason::NoticeReasonBase;

namespace {

// One set of delays for the whole process, built on first use. Functions read it when they need a
// delay, so a later SetTiming also changes boxes that already exist.
CFederateBox::Timing& timing()
{
    static CFederateBox::Timing t;
    return t;
}

// Gives 36 characters, hex digits and hyphens without the braces. It supplies the command id for
// requests that the box starts itself rather than on behalf of a caller.
std::string freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Reads the bytes as UTF-8. Used for log output and for splitting guids with QString's functions.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Server types whose channels the Center itself federates.
bool isCentralizedType(int32_t type)
{
    return type == 1 || type == 3 || type == 5;
}

// Yields the stem that a server's guid and its channels' guids share: "AAAA0003" gives "AAAA".
// Exactly four characters give an empty stem, and fewer come back whole, because size() - 4 would
// wrap around below zero.
std::string withoutLastFour(const std::string& s)
{
    return s.size() < 4 ? s : s.substr(0, s.size() - 4);
}

// A null entity gives default fields, so callers can chain lookups without a check. The entity's
// return code is dropped too: a failed read looks like an empty record, and code that must tell
// them apart calls GetAutonomyInfo itself.
AutonomyConnectInfo infoOf(IRuledServerEntity* e)
{
    AutonomyConnectInfo info;
    if (e)
        e->GetAutonomyInfo(&info);
    return info;
}

// Builds the key that IsDataReady takes; note that the reason travels in the action field.
NoticeReasonBase noticeKey(int32_t type, int32_t reason)
{
    NoticeReasonBase k;
    k.type = type;
    k.action = reason;
    return k;
}

} // namespace

// Plain assignment without a lock, so it belongs before boxes start working.
void CFederateBox::SetTiming(const Timing& t)
{
    timing() = t;
}

namespace {
// Guards the factory slot. AddOrUpdateAutonomy copies the function out under this lock and calls
// the copy after releasing it, so a factory may itself call SetEntityFactory.
QMutex g_factoryMutex;
// Empty until SetEntityFactory is called. An empty function makes AddOrUpdateAutonomy pick one of
// its own entity classes by server type.
CFederateBox::EntityFactory& entityFactory()
{
    static CFederateBox::EntityFactory f;
    return f;
}
} // namespace

void CFederateBox::SetEntityFactory(EntityFactory factory)
{
    QMutexLocker lock(&g_factoryMutex);
    entityFactory() = std::move(factory);
}

// The number is registered once and kept. A fresh registration per call would give the poster and
// event() different types, and the release would not be recognized.
QEvent::Type CFederateBox::ReleaseEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CFederateBox::CFederateBox() : m_gate(std::make_shared<DispatchGate>())
{
    // One thread keeps list tasks in the order they were dispatched. Partial tasks depend on it:
    // each takes the front of m_listTasks, so two running side by side could swap entries.
    m_listTaskPool.setMaxThreadCount(1);
    // Fires once per start and sends the quick data even if some servers have not finished
    // loading; mergeInitial starts it.
    m_quickDataCountdown.setSingleShot(true);
    m_quickDataCountdown.setInterval(timing().quickDataCountdownMs);
    connect(&m_quickDataCountdown, &QTimer::timeout, this, &CFederateBox::notifyQuickData);
}

CFederateBox::~CFederateBox()
{
    // Uninit sets m_center to null, so a box that was already shut down, or not initialized, skips
    // this.
    if (m_center.load())
        Uninit();
    // Jobs capture this, so the pool has to be empty before the members go away, also when Uninit
    // was skipped above.
    m_listTaskPool.clear();
    m_listTaskPool.waitForDone();
}

// A release event ends the box in the thread that owns it, since Qt delivers posted events there.
// The box must therefore live on the heap, and nothing after the delete may touch a member.
bool CFederateBox::event(QEvent* e)
{
    if (m_releaseHandOff.isRelease(e, ReleaseEventType())) {
        delete this;
        return true;
    }
    return QObject::event(e);
}

// A diagnosis, not a guard: the call goes on whatever thread it is in. Each name is logged once
// per process, which keeps a frequent off-thread caller from flooding the log.
void CFederateBox::CheckOwnerThread(const char* name) const
{
    if (QThread::currentThread() == thread())
        return;
    static QMutex mutex;
    static std::set<std::string> reported;
    QMutexLocker lock(&mutex);
    // insert() reports false in second when the name was there already.
    if (!reported.insert(name).second)
        return;
    qWarning() << "[federate_box] off-thread access:" << name << "thread:" << QThread::currentThread()->objectName()
               << "owner thread:" << (thread() ? thread()->objectName() : QString());
}

// --- session -----------------------------------------------------------------

uint32_t CFederateBox::Init(int32_t serverType, const char* host, int32_t port, const char* session, int32_t useSsl,
                            const char* userName, const char* password, int32_t nasOsType, const char* refreshToken,
                            const char* clientId)
{
    // The entity starts out in the calling thread and has to be moved from there, because Qt lets
    // only the current owner thread push an object away. Uninit belongs between two calls of Init,
    // as it is what disconnects and deletes the former Center entity.
    auto* center = new CFederate;
    center->moveToThread(thread());
    IProxyControl* proxy = nullptr;
    // The proxy is set before Connect so that the first connection uses it. The entity gets its
    // own copy, untouched by a later SetProxyConfig on the box.
    if (center->GetControl(ControlProxy, reinterpret_cast<void**>(&proxy)) && proxy) {
        QMutexLocker lock(&m_proxyMutex);
        if (m_proxy)
            proxy->SetProxyConfig(std::make_shared<ProxyConfig>(*m_proxy));
    }
    center->SetNotify(this);
    // Stored before Connect, so a callback made during connecting already finds the Center.
    m_center.store(center);
    return center->Connect(this, serverType, host, port, session, useSsl, userName, password, nasOsType,
                           refreshToken, clientId);
}

// Needs Init first. The result is the Center's; what the single entities answer to Run is not
// looked at.
uint32_t CFederateBox::Start(int32_t)
{
    CFederate* center = m_center.load();
    if (!center)
        return 0xD3100402;
    // Set before anything runs: OnDataReceived and ServerUpdateData refuse data while it is false,
    // and an early answer would be lost. Clearing m_quickDataSent lets the new run send its quick
    // record again.
    m_started.store(true);
    m_quickDataSent.store(false);
    for (const auto& [key, e] : autonomies())
        e->Run(-1);
    for (const auto& [key, e] : spares())
        e->Run(-1);
    return center->Run(-1);
}

uint32_t CFederateBox::Stop()
{
    // A QTimer may be stopped only in its own thread. AutoConnection calls directly when already
    // there and queues the stop otherwise.
    QMetaObject::invokeMethod(&m_quickDataCountdown, "stop", Qt::AutoConnection);
    m_started.store(false);
    // The entities are collected first and then stopped without m_entityLock held, so a callback
    // that takes the lock cannot block against this loop. They stay in their tables; deleting them
    // is Uninit's work.
    EntityList all = autonomies();
    for (auto& s : spares())
        all.push_back(s);
    for (const auto& [key, e] : all) {
        // Both receivers are taken away before Stop, so data that arrives while the entity shuts
        // down is not delivered.
        e->SetEntityNotify(nullptr);
        e->SetDataNotify(nullptr);
        e->Stop();
    }
    CFederate* center = m_center.load();
    return center ? center->Stop() : 0xD3100403;
}

// Null is refused, so this cannot clear the receiver. Without a Center the result is the same
// error code, yet by then the notify is stored and the present entities have it; only the Center
// is left out.
uint32_t CFederateBox::SetNotify(IFederateBoxNotify* notify)
{
    if (!notify)
        return 0xD3100421;
    m_notify.store(notify);
    for (const auto& [key, e] : autonomies())
        e->SetDataNotify(notify);
    for (const auto& [key, e] : spares())
        e->SetDataNotify(notify);
    CFederate* center = m_center.load();
    if (!center)
        return 0xD3100421;
    center->SetDataNotify(notify);
    // Success is 0, whatever the Center entity's setter answers.
    return 0;
}

uint32_t CFederateBox::AuthLogin(uint32_t requestId, bool keepAlive, bool option,
                                 std::shared_ptr<ArdunAgentData::AuthLoginData> login)
{
    // The pointer is read once into a local, here and in the similar calls below, so that Uninit
    // cannot null it between the test and the use.
    CFederate* center = m_center.load();
    return center ? center->AuthLogin(requestId, keepAlive, option, std::move(login)) : 0xD3100404;
}

uint32_t CFederateBox::LogoutSID(uint32_t requestId)
{
    CFederate* center = m_center.load();
    return center ? center->LogoutSID(requestId) : 0xD3100405;
}

uint32_t CFederateBox::SendLoginNotice(uint32_t requestId, bool login, const std::string& computerName,
                                       const std::string& ipAddress)
{
    CFederate* center = m_center.load();
    return center ? center->SendLoginNotice(requestId, login, computerName, ipAddress) : 0xD3100406;
}

uint32_t CFederateBox::QueryUser(uint32_t requestId, std::string action)
{
    CFederate* center = m_center.load();
    return center ? center->QueryUser(requestId, std::move(action)) : 0xD310042A;
}

uint32_t CFederateBox::DownloadServerLog(uint32_t requestId, std::shared_ptr<ServerLogDownloadData> r)
{
    CFederate* center = m_center.load();
    return center ? center->DownloadServerLog(requestId, std::move(r)) : 0xD3100429;
}

uint32_t CFederateBox::RestartWS()
{
    CFederate* center = m_center.load();
    return center ? center->RestartWS() : 0xD3100408;
}

// The value -1, which is 0xFFFFFFFF as unsigned, means everything and also reaches servers and
// spares. Another id goes to the Center alone, so it does not cancel a request that a server
// entity is running.
uint32_t CFederateBox::AbortCGI(uint32_t requestId)
{
    if (int32_t(requestId) == -1) {
        for (const auto& [key, e] : autonomies())
            e->CancelRequest(-1);
        for (const auto& [key, e] : spares())
            e->CancelRequest(-1);
    }
    CFederate* center = m_center.load();
    return center ? center->CancelRequest(int32_t(requestId)) : 0xD3100407;
}

// Derives the servers' dump folder from the Center's by cutting at the marker:
// "D:/x/ArdunCMSDmp/y" gives "D:/x/ArdunDmp", and what follows the marker is dropped. Entities
// that already exist are not told; giveEntityDefaults and prepareSpareRuleServer apply the folder
// later.
uint32_t CFederateBox::SetDumpLogPath(int32_t enable, int32_t, const std::wstring& folder, bool)
{
    m_dumpEnabled = enable != 0;
    // Emptied first, so disabling, or a path without the marker, leaves no folder behind and new
    // entities are not switched to logging.
    m_autonomyDumpFolder.clear();
    const std::wstring marker = L"ArdunCMSDmp";
    const auto at = folder.find(marker);
    if (at != std::wstring::npos && m_dumpEnabled)
        m_autonomyDumpFolder = folder.substr(0, at) + L"ArdunDmp";
    CFederate* center = m_center.load();
    if (!center)
        return 0xD3100409;
    // Called when disabling too; the last argument, 1 or 0, carries the switch.
    center->EnableLog(true, true, folder, m_dumpEnabled ? 1 : 0);
    return 0;
}

// An empty server id means the Center's own log. No Center and an unknown server give the same
// code.
uint32_t CFederateBox::WriteNetworkLog(std::string serverId, std::string line)
{
    if (serverId.empty()) {
        CFederate* center = m_center.load();
        return center ? center->WriteLog(std::move(line)) : 0xD3100409;
    }
    IRuledServerEntity* e = FindEntityByServerKey(serverId);
    return e ? e->WriteLog(std::move(line)) : 0xD3100409;
}

// Takes effect for entities built from now on, which copy it at creation. Null means no
// configuration, and the copying steps are then skipped.
void CFederateBox::SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy)
{
    QMutexLocker lock(&m_proxyMutex);
    m_proxy = std::move(proxy);
}

// Pointers are gathered under the read lock, but disconnecting happens outside it, because an
// entity going down may call back into lookups that need the lock. The table is cleared last, so
// such a lookup still finds its entry.
void CFederateBox::releaseTable(std::map<std::string, IRuledServerEntity*>& table)
{
    std::vector<IRuledServerEntity*> entities;
    {
        QReadLocker lock(&m_entityLock);
        for (const auto& [key, e] : table)
            if (e)
                entities.push_back(e);
    }
    sessionbox::disconnectAndDeleteLater(std::move(entities), timing().entityDeleteDelayMs);
    QWriteLocker lock(&m_entityLock);
    table.clear();
}

bool CFederateBox::Uninit()
{
    {
        DispatchGate& gate = *m_gate;
        // Taking the gate's mutex waits for a list task that is running on the GUI thread right
        // now. Once alive is false, tasks still queued there return without touching the box.
        QMutexLocker lock(&gate.mutex);
        gate.alive.store(false);
    }
    // Removes jobs that have not begun. The one already running may be inside a network query,
    // which the cancel on the next line is meant to end.
    m_listTaskPool.clear();
    AbortCGI(uint32_t(-1));
    int listWait = 0;
    // The cancel is repeated in each round, since the job may have begun its request just after
    // the previous one. The tables must not be emptied before the job is over, as it uses the box
    // and the Center.
    while (!m_listTaskPool.waitForDone(timing().poolWaitMs)) {
        if (CFederate* center = m_center.load())
            center->CancelRequest(-1);
        listWait += 500;
    }
    (void)m_gate->jobsEnded.load(std::memory_order_acquire);
    // The caller's own calls into the box are over before Uninit (the data
    // service's releaser waits for the tasks holding the box); unrelated work
    // on the global pool is not waited for.
    qDebug() << "[AutonomyListTask] pipeline stopped, wait (ms) >= list task:" << listWait;

    releaseTable(m_autonomies);
    {
        QWriteLocker lock(&m_entityLock);
        // The guid index holds keys of m_autonomies, so it goes with that table.
        m_guidIndex.clear();
    }
    releaseTable(m_spares);
    {
        QWriteLocker lock(&m_entityLock);
        m_sparesOwingChannels.clear();
        m_spareRecords.clear();
    }
    // The exchange makes the Center disappear for other callers in one step and gives the pointer
    // to a single caller, so it is disconnected and scheduled for deletion once. The delay leaves
    // time for calls that loaded the pointer earlier.
    if (CFederate* center = m_center.exchange(nullptr)) {
        center->Disconnect();
        QTimer::singleShot(timing().entityDeleteDelayMs, center, &QObject::deleteLater);
    }
    {
        QMutexLocker lock(&m_recordMutex);
        m_record.channel_information.channel_list.clear();
    }
    // Back to the state before a first list, so a new session waits for its own data. Stop is what
    // resets m_started, and Start resets m_quickDataSent.
    m_fullListReceived.store(false);
    m_centerChannelsReceived.store(false);
    return true;
}

// --- lookups -------------------------------------------------------------------

CFederateBox::EntityList CFederateBox::autonomies() const
{
    // Returns a snapshot. Callers walk it with no lock held, so they may call into entities or
    // change the table meanwhile; OnDeleteAutonomy, for one, erases while its caller loops over
    // such a copy. The pointers are borrowed, not owned.
    QReadLocker lock(&m_entityLock);
    EntityList out;
    for (const auto& [key, e] : m_autonomies)
        if (e)
            out.emplace_back(key, e);
    return out;
}

CFederateBox::EntityList CFederateBox::spares() const
{
    // Same kind of snapshot for the spares, whose keys are guids rather than serials.
    QReadLocker lock(&m_entityLock);
    EntityList out;
    for (const auto& [key, e] : m_spares)
        if (e)
            out.emplace_back(key, e);
    return out;
}

// Tries three readings of the key in turn: the serial of a regular server, the guid of a spare,
// and last the guid of a regular server, which m_guidIndex turns into its serial. Null means that
// none of them matched.
IRuledServerEntity* CFederateBox::FindEntityByServerKey(const std::string& key) const
{
    QReadLocker lock(&m_entityLock);
    auto it = m_autonomies.find(key);
    if (it != m_autonomies.end())
        return it->second;
    auto s = m_spares.find(key);
    if (s != m_spares.end())
        return s->second;
    // The Center's service lists name their servers by guid ("autonomy_id").
    auto g = m_guidIndex.find(key);
    if (g == m_guidIndex.end())
        return nullptr;
    it = m_autonomies.find(g->second);
    return it != m_autonomies.end() ? it->second : nullptr;
}

IRuledServerEntity* CFederateBox::FindSpareEntity(const std::string& guid) const
{
    QReadLocker lock(&m_entityLock);
    auto s = m_spares.find(guid);
    return s != m_spares.end() ? s->second : nullptr;
}

// Finds the spare that has taken over for this server: a record with takeover set whose
// active_autonomy_id is the server's guid. The status may name a spare for which no entity was
// created yet; the result is then null and callers go on with the server itself.
IRuledServerEntity* CFederateBox::FindTakeoverSpare(IRuledServerEntity* entity) const
{
    // The guid is read from the entity before the lock is taken, which keeps entity code out of
    // the locked section.
    const std::string guid = infoOf(entity).extraText3;
    QReadLocker lock(&m_entityLock);
    for (const auto& [key, rec] : m_spareRecords) {
        if (rec.takeover && rec.active_autonomy_id == guid) {
            auto s = m_spares.find(key);
            return s != m_spares.end() ? s->second : nullptr;
        }
    }
    return nullptr;
}

// Maps the channel to its server's key and that to the entity. With noSpare false a spare that has
// taken over replaces the server, so commands reach the machine now doing the work; callers that
// want the channel's owner pass true.
IRuledServerEntity* CFederateBox::FindEntityByChannel(const std::string& channel, bool noSpare)
{
    IRuledServerEntity* e = nullptr;
    {
        // Channel lock first, then entity lock; the reverse order elsewhere could deadlock. Both
        // are released before FindTakeoverSpare, which takes the entity lock itself.
        QReadLocker channels(&m_channelLock);
        auto it = m_channelIndex.find(channel);
        if (it == m_channelIndex.end())
            return nullptr;
        QReadLocker entities(&m_entityLock);
        auto a = m_autonomies.find(it->second);
        if (a == m_autonomies.end())
            return nullptr;
        e = a->second;
    }
    if (!noSpare && e)
        if (IRuledServerEntity* spare = FindTakeoverSpare(e))
            return spare;
    return e;
}

// Covers channels that servers have reported as removed. The index is separate, so a removed
// channel can still be traced to its server while FindEntityByChannel no longer knows it.
IRuledServerEntity* CFederateBox::FindEntityByRemovedChannel(const std::string& channel)
{
    QReadLocker channels(&m_channelLock);
    auto it = m_removedChannelIndex.find(channel);
    if (it == m_removedChannelIndex.end())
        return nullptr;
    QReadLocker entities(&m_entityLock);
    auto a = m_autonomies.find(it->second);
    return a != m_autonomies.end() ? a->second : nullptr;
}

// Searches regular servers, not spares. A null out turns it into a plain test for existence, and
// out is untouched when nothing matches.
bool CFederateBox::FindConnectInfoByGuid(const std::string& guid, AutonomyConnectInfo* out) const
{
    // Entity threads call this during merges while the GUI thread may write
    // the table: walk a copy.
    for (const auto& [key, e] : autonomies()) {
        AutonomyConnectInfo info = infoOf(e);
        if (info.extraText3 == guid) {
            if (out)
                *out = info;
            return true;
        }
    }
    return false;
}

// GetControl hands back a void pointer, so the cast is right only when Control is the interface
// that belongs to kind; keep the two in step at each call. Null stands both for no entity and for
// an entity without that control.
template <class Control> Control* CFederateBox::control(IRuledServerEntity* entity, int32_t kind) const
{
    void* c = nullptr;
    if (!entity || !entity->GetControl(kind, &c))
        return nullptr;
    return static_cast<Control*>(c);
}

template <class Control> Control* CFederateBox::centerControl(int32_t kind) const
{
    return control<Control>(m_center.load(), kind);
}

// --- reads -----------------------------------------------------------------------

bool CFederateBox::GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& list)
{
    // Without a regular server the answer is false with an empty list, even if spares exist.
    // Otherwise the spares follow after the regular servers.
    CheckOwnerThread("CFederateBox::GetAutonomyInfoList");
    list.clear();
    const EntityList all = autonomies();
    if (all.empty())
        return false;
    for (const auto& [key, e] : all)
        list.push_back(infoOf(e));
    for (const auto& [key, e] : spares())
        list.push_back(infoOf(e));
    return true;
}

// Asks a live entity first. A spare known just from the failover status has no entity, so its
// stored record answers instead, which lets callers look it up before it is contacted.
uint32_t CFederateBox::GetAutonomyInfo(const std::string& serverId, AutonomyConnectInfo* info)
{
    if (IRuledServerEntity* e = FindEntityByServerKey(serverId))
        return e->GetAutonomyInfo(info);
    QReadLocker lock(&m_entityLock);
    for (const auto& [key, rec] : m_spareRecords) {
        // The records are keyed by guid while serverId is a serial, hence the walk over the
        // values. AddOrUpdateAutonomy fills in the serial when the server list names the spare.
        if (rec.info.serverKey != serverId)
            continue;
        // A null info still returns 0, so the call can serve as a test for existence.
        if (info) {
            const AutonomyConnectInfo& s = rec.info;
            info->serverKey = s.serverKey;
            info->lid = s.lid;
            info->extraText3 = s.extraText3;
            info->name = s.name;
            info->sid = s.sid;
            info->host = s.host;
            info->useSSL = s.useSSL;
            info->port = s.port;
            info->userName = s.userName;
            info->password = s.password;
            info->serverType = s.serverType;
        }
        return 0;
    }
    return 0xD3100427;
}

// Passes true to get the channel's own server even while a spare stands in for it, then falls back
// to the removed channels.
uint32_t CFederateBox::GetAutonomyInfoByChannelID(const std::string& channelId, AutonomyConnectInfo* info)
{
    IRuledServerEntity* e = FindEntityByChannel(channelId, true);
    if (!e)
        e = FindEntityByRemovedChannel(channelId);
    return e ? e->GetAutonomyInfo(info) : 0xD3100425;
}

// Looks among spare entities alone; the guid of a regular server gives the error code.
uint32_t CFederateBox::GetAutonomyInfoByGuid(const std::string& guid, AutonomyConnectInfo* info)
{
    IRuledServerEntity* e = FindSpareEntity(guid);
    return e ? e->GetAutonomyInfo(info) : 0xD3100425;
}

bool CFederateBox::GetCameraList(std::string serverId, ChannelList& list)
{
    IRuledServerEntity* e = FindEntityByServerKey(serverId);
    return e && e->GetChannelList(list);
}

bool CFederateBox::GetServerInfo(std::string serverId, ArdunAgentData::SystemInformationObj* info)
{
    IRuledServerEntity* e = FindEntityByServerKey(serverId);
    // The entity's own answer: a server whose information is not loaded yet
    // has none to give.
    return e && info && e->GetServerObject(*info);
}

bool CFederateBox::GetServerInfoByChannelID(const std::string& channelId, ArdunAgentData::SystemInformationObj* info)
{
    IRuledServerEntity* e = byChannel(channelId);
    return e && info && e->GetServerObject(*info);
}

bool CFederateBox::GetFisheyeParam(const std::string& channelId, int32_t width, int32_t height,
                                   FisheyeDewarpParam* param)
{
    IRuledServerEntity* e = byChannel(channelId);
    return e && e->GetFisheyeParam(channelId, width, height, param);
}

bool CFederateBox::GetProjectionParam(const std::string& channelId, uint32_t model, uint32_t width, int32_t height,
                                      ProjectionParam* param)
{
    IRuledServerEntity* e = byChannel(channelId);
    return e && e->GetProjectionParam(model, width, height, param);
}

// Besides filling the list it points m_channelIndex at the serving entity for each camera kept, so
// later commands find their way. With no regular server it returns false and leaves the list as it
// was.
bool CFederateBox::GetTotalCameraList(ChannelList& list)
{
    CheckOwnerThread("CFederateBox::GetTotalCameraList");
    const EntityList all = autonomies();
    if (all.empty())
        return false;
    list.clear();
    for (const auto& [key, e] : all) {
        const int32_t type = infoOf(e).serverType;
        ChannelList channels;
        if (!e->GetChannelList(channels))
            continue;
        for (const auto& ch : channels) {
            if (!ch)
                continue;
            // A centralized server lists the Center's channels of other
            // servers too; only its own (same GUID stem) are its cameras.
            if (isCentralizedType(type) &&
                withoutLastFour(ch->channel_guid) != withoutLastFour(ch->federation_guid))
                continue;
            list.push_back(ch);
            QWriteLocker lock(&m_channelLock);
            m_channelIndex[ch->channel_guid] = key;
        }
    }
    return true;
}

void CFederateBox::getRuleServerByServerGuid(std::string guid, bool takenOver)
{
    // Gives nothing back despite its name: it finds the server with this guid and mutes or unmutes
    // its channel status. An unknown guid is ignored.
    CheckOwnerThread("CFederateBox::getRuleServerByServerGuid");
    for (const auto& [key, e] : autonomies()) {
        if (infoOf(e).extraText3 == guid) {
            e->SetChannelStatusMuted(takenOver);
            return;
        }
    }
}

// --- command routing ------------------------------------------------------------

#define ROUTE_PTZ(code, call)                                                                                         \
    do {                                                                                                              \
        auto* c = control<IPTZControl>(byChannel(channelId), ControlPtz);                                             \
        return c ? c->call : (code);                                                                                  \
    } while (0)

// The macro resolves the channel to an entity and asks for its PTZ control. The code passed to it
// comes back when either is missing, which means that the command was not sent; other values are
// the server's own answer.
uint32_t CFederateBox::PTZControl(uint32_t requestId, std::string& channelId, int32_t command)
{
    ROUTE_PTZ(0xD310040A, PTZControl(requestId, channelId, command));
}
uint32_t CFederateBox::PTZStartMove(uint32_t requestId, std::string& channelId, PTZcommand::NVR_PTZ_ACTION action)
{
    ROUTE_PTZ(0xD310040B, PTZStartMove(requestId, channelId, action));
}
uint32_t CFederateBox::PTZStopMove(uint32_t requestId, std::string& channelId, PTZcommand::NVR_PTZ_ACTION action)
{
    ROUTE_PTZ(0xD310040C, PTZStopMove(requestId, channelId, action));
}
uint32_t CFederateBox::PTZGoToPos(uint32_t requestId, std::string& channelId, int32_t x, int32_t y)
{
    ROUTE_PTZ(0xD310040D, PTZGoToPos(requestId, channelId, x, y));
}
uint32_t CFederateBox::PTZAddPreset(uint32_t requestId, std::string& channelId, int32_t index, std::string name)
{
    ROUTE_PTZ(0xD310040E, PTZAddPreset(requestId, channelId, index, name));
}
uint32_t CFederateBox::PTZRemovePreset(uint32_t requestId, std::string& channelId, int32_t index, std::string name)
{
    ROUTE_PTZ(0xD310040F, PTZRemovePreset(requestId, channelId, index, name));
}
uint32_t CFederateBox::PTZGoToPreset(uint32_t requestId, std::string& channelId, int32_t index)
{
    ROUTE_PTZ(0xD3100411, PTZGoToPreset(requestId, channelId, index));
}
uint32_t CFederateBox::PTZEnableAutoCruising(uint32_t requestId, std::string& channelId, bool enable)
{
    ROUTE_PTZ(0xD3100412, PTZEnableAutoCruising(requestId, channelId, enable));
}
uint32_t CFederateBox::PTZSetAutoCruisingPresetList(
    uint32_t requestId, std::string& channelId, bool enable,
    std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>& presets,
    bool stopWhenPtzUsed)
{
    ROUTE_PTZ(0xD3100413, PTZSetAutoCruisingPresetList(requestId, channelId, enable, presets, stopWhenPtzUsed));
}
#undef ROUTE_PTZ

uint32_t CFederateBox::EnableManualRecording(uint32_t requestId, const std::string& channelId, bool enable)
{
    auto* c = control<IRecordingControl>(byChannel(channelId), ControlRecording);
    return c ? c->EnableManualRecording(requestId, channelId, enable) : 0xD3100426;
}

uint32_t CFederateBox::AiQuery(uint32_t requestId, std::shared_ptr<AiQueryData> q,
                               std::shared_ptr<AiQueryResponseData> r)
{
    auto* c = centerControl<IAiMetaDataControl>(ControlAiMetaData);
    return c ? c->AiQuery(requestId, std::move(q), std::move(r)) : 0xD3100217;
}

uint32_t CFederateBox::AiAskResultPhoto(uint32_t requestId, std::shared_ptr<AiAskResultPhotoRequestData> q,
                                        std::shared_ptr<AiAskResultPhotoResponseData> r)
{
    auto* c = centerControl<IAiMetaDataControl>(ControlAiMetaData);
    if (!c)
        return 0xD3100218;
    // The answer record is passed as a copy of the pointer, not moved, because the signal needs it
    // afterwards. The signal goes out whatever the result, so listeners must judge the record;
    // without a control there is no signal.
    const uint32_t ret = c->AiAskResultPhoto(requestId, std::move(q), r);
    emit queryAiAskResultPhotoCompleted(r);
    return ret;
}

uint32_t CFederateBox::AiAskStrangerPhoto(uint32_t requestId, std::shared_ptr<AiAskStrangerPhotoRequestData> q,
                                          std::shared_ptr<AiAskStrangerPhotoResponseData> r)
{
    auto* c = centerControl<IAiMetaDataControl>(ControlAiMetaData);
    return c ? c->AiAskStrangerPhoto(requestId, std::move(q), std::move(r)) : 0xD310021E;
}

uint32_t CFederateBox::AiAskPhoto(uint32_t requestId, std::shared_ptr<AiAskPhotoRequestData> q,
                                  std::shared_ptr<AiAskPhotoResponseData> r)
{
    auto* c = centerControl<IAiMetaDataControl>(ControlAiMetaData);
    return c ? c->AiAskPhoto(requestId, std::move(q), std::move(r)) : 0xD3100218;
}

uint32_t CFederateBox::AiAskName(uint32_t requestId, std::shared_ptr<AiAskNameRequestData> q,
                                 std::shared_ptr<AiAskNameResponseData> r)
{
    // Without a server id the question goes to the Center. A given id that is unknown makes the
    // target null and ends in the error code, not in a question to the Center.
    IRuledServerEntity* target = m_center.load();
    if (q && !q->server_id.empty())
        target = FindEntityByServerKey(q->server_id);
    auto* c = control<IAiMetaDataControl>(target, ControlAiMetaData);
    return c ? c->AiAskName(requestId, std::move(q), std::move(r)) : 0xD3100219;
}

uint32_t CFederateBox::AiVendraQuery(uint32_t requestId, std::shared_ptr<AiVendraQueryData> q,
                                     std::shared_ptr<AiVendraResponseData> r)
{
    CFederate* center = m_center.load();
    if (!center || !q || !r)
        return 0xD3100222;
    // Each listed server answers into its own record and the answers are
    // merged (counts added, entries appended, a line per server); the search
    // failed only when every server asked failed.
    BeginLogisticsMerge(*r);
    bool asked = false, anyAnswered = false;
    uint32_t lastFailure = 0;
    for (const std::string& serial : center->GetVendraLogisticsServers()) {
        // A listed server that has no entity or no such control is passed over and counts neither
        // as asked nor as failed.
        auto* c = control<IAiMetaDataControl>(FindEntityByServerKey(serial), ControlAiMetaData);
        if (!c)
            continue;
        asked = true;
        auto one = std::make_shared<AiVendraResponseData>();
        const uint32_t ret = c->AiVendraQuery(requestId, q, one);
        AddLogisticsAnswer(*r, *one, serial, ret);
        if (ret == 0)
            anyAnswered = true;
        else
            lastFailure = ret;
    }
    if (asked && !anyAnswered)
        r->ret_code = -1;
    // With answers 0, A and B the result is 0, since one server answered. If all fail, A then B,
    // the result is B, the last failure. If none could be asked, it is 0 as well and ret_code is
    // not set here.
    return !asked || anyAnswered ? 0 : lastFailure;
}

uint32_t CFederateBox::AiVendraColumnQuery(uint32_t requestId, std::string serverId,
                                           std::shared_ptr<AiVendraColumnResponseData> r)
{
    CFederate* center = m_center.load();
    if (!center)
        return 0xD3100223;
    // The first server that answers with 0 ends the search. The record then carries the id given
    // by the caller, not the serial of the server that answered, and the signal is sent in that
    // case alone.
    for (const std::string& serial : center->GetVendraLogisticsServers()) {
        auto* c = control<IAiMetaDataControl>(FindEntityByServerKey(serial), ControlAiMetaData);
        if (!c || c->AiVendraColumnQuery(requestId, r) != 0)
            continue;
        if (r)
            r->server = serverId;
        emit queryMetaDataColumnCompleted(r);
        return 0;
    }
    return 0xD3100223;
}

uint32_t CFederateBox::QueryFailoverGroupStatus(uint32_t requestId, std::shared_ptr<FailOverGroup> r)
{
    auto* c = centerControl<IFailoverControl>(ControlFailover);
    if (!c)
        return 0xD310021A;
    // The signal follows a failed query too, like the history query below.
    const uint32_t ret = c->QueryFailoverGroupStatus(requestId, r);
    emit queryFailoverGroupStatusCompleted(r);
    return ret;
}

uint32_t CFederateBox::QueryFailoverHistory(uint32_t requestId, std::string serverId, int64_t start, int64_t end,
                                            std::shared_ptr<FailoverHistroyData> r)
{
    auto* c = centerControl<IFailoverControl>(ControlFailover);
    if (!c)
        return 0xD310021A;
    const uint32_t ret = c->QueryFailoverHistory(requestId, std::move(serverId), start, end, r);
    emit queryFailOverHistoryCompleted(r);
    return ret;
}

uint32_t CFederateBox::InsertUserActionLog(uint32_t, std::shared_ptr<ArdunAgentData::UserActionLog> log)
{
    IRuledServerEntity* target = nullptr;
    // These two event ids concern the Center; other entries go to the server that owns the channel
    // in resource_id. A null log leaves the target null, and the error code is returned.
    if (log && (uint32_t(log->event_id) == 0x6F010001u || uint32_t(log->event_id) == 0x6F010002u))
        target = m_center.load();
    else if (log)
        target = byChannel(log->resource_id);
    auto* c = control<IUserActionLogControl>(target, ControlUserActionLog);
    return c ? c->InsertUserActionLog(std::move(log)) : 0xD3100221;
}

// Asks the Center for the control and makes the call. The code is returned if there is no Center
// or it lacks the control, so nothing was sent then.
#define ROUTE_CENTER(Iface, kind, code, call)                                                                         \
    do {                                                                                                              \
        auto* c = centerControl<Iface>(kind);                                                                         \
        return c ? c->call : (code);                                                                                  \
    } while (0)

uint32_t CFederateBox::AddView(const std::shared_ptr<UserAddedResource::View::ViewObj>& view)
{
    ROUTE_CENTER(IViewControl, ControlView, 0xD3100414, AddView(view));
}
uint32_t CFederateBox::RemoveView(const std::string& viewId)
{
    ROUTE_CENTER(IViewControl, ControlView, 0xD3100415, RemoveView(viewId));
}
uint32_t CFederateBox::UpdateView(const std::shared_ptr<UserAddedResource::View::ViewObj>& view)
{
    ROUTE_CENTER(IViewControl, ControlView, 0xD3100416, UpdateView(view));
}
uint32_t CFederateBox::RenameView(std::string viewId, std::string name)
{
    ROUTE_CENTER(IViewControl, ControlView, 0xD3100417, RenameView(viewId, name));
}
uint32_t CFederateBox::AddEMap(const std::shared_ptr<UserAddedResource::EMap::EMapObj>& emap)
{
    ROUTE_CENTER(IEmapControl, ControlEmap, 0xD3100418, AddEMap(emap));
}
uint32_t CFederateBox::RemoveEMap(const std::string& emapId)
{
    ROUTE_CENTER(IEmapControl, ControlEmap, 0xD3100419, RemoveEMap(emapId));
}
uint32_t CFederateBox::UpdateEMap(const std::shared_ptr<UserAddedResource::EMap::EMapObj>& emap)
{
    ROUTE_CENTER(IEmapControl, ControlEmap, 0xD310041A, UpdateEMap(emap));
}
uint32_t CFederateBox::RenameEMap(std::string emapId, std::string name)
{
    ROUTE_CENTER(IEmapControl, ControlEmap, 0xD310041C, RenameEMap(emapId, name));
}
uint32_t CFederateBox::DownloadEMapImage(const std::string& emapId, std::string& image, std::string& second,
                                         std::string& third)
{
    ROUTE_CENTER(IEmapControl, ControlEmap, 0xD310041D, DownloadEMapImage(emapId, image, second, third));
}
uint32_t CFederateBox::UploadEMapImage(std::string emapId, std::string image)
{
    ROUTE_CENTER(IEmapControl, ControlEmap, 0xD310041E, UploadEMapImage(emapId, image));
}
#undef ROUTE_CENTER

uint32_t CFederateBox::SaveEMapIcons(const std::shared_ptr<UserAddedResource::EMap::EMapObj>& emap)
{
    auto* c = centerControl<IEmapControl>(ControlEmap);
    if (!c)
        return 0xD310041A;
    const uint32_t ret = c->SaveEMapIcons(emap);
    IFederateBoxNotify* notify = m_notify.load();
    // Tells the receiver about a save that was sent and failed. A missing control returned earlier
    // and shows up just as a return code. The record is on the stack, so OnErrorCode must copy
    // what it wants to keep.
    if (ret != 0 && notify) {
        const AutonomyConnectInfo center = infoOf(m_center.load());
        FederateErrorRecord error;
        error.host = center.host;
        error.port = center.port;
        error.error_code = int32_t(ret);
        error.message = "SaveEMapIcon fail";
        notify->OnErrorCode(&error);
    }
    return ret;
}

// Relies on a parameter named r in the function that uses it. The signal is emitted for failed
// calls as well, but not when there is no Center.
#define ROUTE_WATERMARK(code, call, signal)                                                                           \
    do {                                                                                                              \
        CFederate* center = m_center.load();                                                                          \
        if (!center)                                                                                                  \
            return (code);                                                                                            \
        const uint32_t ret = center->call;                                                                            \
        emit signal(r);                                                                                               \
        return ret;                                                                                                   \
    } while (0)

uint32_t CFederateBox::QueryWatermarkList(uint32_t requestId, std::shared_ptr<WatermarkListData> r)
{
    ROUTE_WATERMARK(0xD3100224, QueryWatermarkList(requestId, r), queryWatermarkListCompleted);
}
uint32_t CFederateBox::QueryWatermarkInfo(uint32_t requestId, std::shared_ptr<WatermarkParamData> q,
                                          std::shared_ptr<WatermarkData> r)
{
    ROUTE_WATERMARK(0xD3100225, QueryWatermarkInfo(requestId, q, r), queryWatermarkInfoCompleted);
}
uint32_t CFederateBox::InsertWatermark(uint32_t requestId, std::shared_ptr<WatermarkData> q,
                                       std::shared_ptr<WatermarkParamData> r)
{
    ROUTE_WATERMARK(0xD3100226, InsertWatermark(requestId, q, r), insertWatermarkCompleted);
}
uint32_t CFederateBox::UpdateWatermark(uint32_t requestId, std::shared_ptr<WatermarkData> q,
                                       std::shared_ptr<WatermarkParamData> r)
{
    ROUTE_WATERMARK(0xD3100227, UpdateWatermark(requestId, q, r), updateWatermarkCompleted);
}
uint32_t CFederateBox::DeleteWatermark(uint32_t requestId, std::shared_ptr<WatermarkParamData> q,
                                       std::shared_ptr<WatermarkParamData> r)
{
    ROUTE_WATERMARK(0xD3100228, DeleteWatermark(requestId, q, r), deleteWatermarkCompleted);
}
#undef ROUTE_WATERMARK

void CFederateBox::SetAutonomyWSOverride(const std::string& lid, const std::string& url)
{
    if (lid.empty())
        return;
    // Entities are collected first and changed after the locks are gone, since restarting a
    // connection may call back into the box. Spares are matched by lid in a loop because their
    // table is keyed by guid.
    std::vector<IRuledServerEntity*> reached;
    {
        QReadLocker lock(&m_entityLock);
        auto a = m_autonomies.find(lid);
        if (a != m_autonomies.end() && a->second)
            reached.push_back(a->second);
    }
    for (const auto& [key, e] : spares())
        if (infoOf(e).lid == lid)
            reached.push_back(e);
    for (IRuledServerEntity* e : reached) {
        if (auto* c = control<IProxyControl>(e, ControlProxy))
            c->SetWsOverride(url);
        // Done even when the entity has no proxy control: the restart applies the override where
        // there is one and otherwise just reconnects.
        e->RestartWS();
    }
}

void CFederateBox::SetAutonomyHttpOverride(const std::string& lid, const std::string& host, int32_t port, bool useSsl,
                                           const std::string& prefix)
{
    if (lid.empty())
        return;
    std::vector<IRuledServerEntity*> reached;
    if (IRuledServerEntity* e = FindEntityByServerKey(lid))
        reached.push_back(e);
    // The lookup above also accepts a spare's key, so the same spare could turn up in both steps;
    // the comparison keeps it from being listed twice. Nothing is restarted here.
    for (const auto& [key, e] : spares())
        if (infoOf(e).lid == lid && (reached.empty() || e != reached.front()))
            reached.push_back(e);
    for (IRuledServerEntity* e : reached)
        if (auto* c = control<IProxyControl>(e, ControlProxy))
            c->SetHttpOverride(host, port, useSsl, prefix);
}

void CFederateBox::QueryAllServerLoadings()
{
    // Entities of other classes are skipped. The method is called by name through Qt, so it must
    // stay invokable under exactly this name, and it runs in the entity's own thread.
    for (const auto& [key, e] : autonomies())
        if (auto* r = dynamic_cast<CRuledAutonomy*>(e))
            QMetaObject::invokeMethod(r, "queryServerLoading", Qt::AutoConnection);
}

// --- notices ---------------------------------------------------------------------

bool CFederateBox::IsFailoverSupported()
{
    // Reads the server information last merged into m_record, so the answer depends on that having
    // arrived.
    QMutexLocker lock(&m_recordMutex);
    return m_record.system_information.server.is_support_failover;
}

// Sends a request to where its type is answered: the Center for view and map lists, one server for
// a channel, and the regular servers and spares for types 15, 20 and 21. A request whose target
// cannot be found mostly returns 0, so 0 does not prove that something was sent.
uint32_t CFederateBox::QueryServerData(SpReason request)
{
    CheckOwnerThread("CFederateBox::QueryServerData");
    if (!m_started.load())
        return 0xD3000006;
    if (!request)
        return 0;
    CFederate* center = m_center.load();
    switch (request->type) {
    case 5:
        if (center)
            center->RequestViewList(5000, request->command_id);
        return 0;
    case 7:
        if (center)
            center->RequestEmapList(7000, request->command_id);
        return 0;
    case 6: {
        // The cast is valid only for this kind, so the kind is tested before it. Exactly one guid
        // is accepted, because one request goes to one server.
        auto* meta = request->kind == NoticeReason::NoticeReasonKind::Metadata6000
                         ? static_cast<NoticeReason::NoticeReason6000*>(request.get())
                         : nullptr;
        if (!meta || meta->guid.size() != 1)
            return 0xD3100423;
        const std::string guid = meta->guid.front();
        IRuledServerEntity* e = FindEntityByChannel(guid, true);
        if (!e) {
            // A guid unknown among present channels may be a compound one; its second part is
            // tried among the removed channels. "A_B" is looked up as "B", while the request still
            // goes out with the whole guid.
            const QStringList parts = q(guid).split(QLatin1Char('_'));
            if (parts.size() >= 2)
                e = FindEntityByRemovedChannel(parts.at(1).toStdString());
        }
        return e ? e->SendNoticeRequest(request) : 0;
    }
    case 11:
        if (request->kind != NoticeReason::NoticeReasonKind::Failover11001)
            return 0xD3100428;
        return queryTakeoverFailoverData(std::static_pointer_cast<NoticeReason11001>(request), 0);
    case 15:
    case 20:
    case 21:
        for (const auto& [key, e] : autonomies())
            e->SendNoticeRequest(request);
        for (const auto& [key, e] : spares())
            e->SendNoticeRequest(request);
        return 0;
    case 19:
    case 22: {
        if (request->kind != NoticeReason::NoticeReasonKind::Range19001)
            return 0;
        auto range = std::static_pointer_cast<NoticeReason19001>(request);
        // A present channel goes to its own server, which must support the notice; otherwise the
        // caller learns it through the code instead of waiting for an answer.
        if (IRuledServerEntity* e = FindEntityByChannel(range->channel_guid, true)) {
            if (!e->IsNoticeSupported(request->type, request->action))
                return 0xD3000007;
            return e->SendNoticeRequest(request);
        }
        // The lookup uses the full guid and has to come before the guid is shortened. range and
        // request are the same object, so "A_B" cut to "B" is what the server receives and what
        // the caller sees afterwards.
        IRuledServerEntity* e = FindEntityByRemovedChannel(range->channel_guid);
        const QStringList parts = q(range->channel_guid).split(QLatin1Char('_'));
        if (parts.size() >= 2)
            range->channel_guid = parts.at(1).toStdString();
        return e ? e->SendNoticeRequest(request) : 0;
    }
    default:
        qWarning() << "Unhandled query type" << request->type;
        return 0;
    }
}

// Entry point for the Center's reports. Kind 0 announces the full server list, 1 to 3 a change of
// one server, and 10 the channel list.
uint32_t CFederateBox::OnDataReceived(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info)
{
    CheckOwnerThread("CFederateBox::OnDataReceived");
    if (!m_started.load())
        return 0xD3000006;
    switch (key.kind) {
    case 0:
        m_fullListReceived.store(true);
        DispatchListTask(true, true);
        break;
    case 1:
    case 2:
    case 3: {
        // Changes before the first full list can be dropped, since the full task reads the
        // complete list from the Center when it runs.
        if (!m_fullListReceived.load() || !info)
            break;
        // The entry the report names; the Center entity reports one server
        // of the notice per call, so the last one is the fallback.
        auto& list = info->autonomy_list;
        // Searched from the back, so the newest entry with this id wins.
        auto it = std::find_if(list.rbegin(), list.rend(),
                               [&](const auto& e) { return e && e->autonomy_id == key.id; });
        if (it == list.rend())
            it = list.rbegin();
        if (it == list.rend() || !*it)
            break;
        // The copy may be altered later, as AddOrUpdateAutonomy writes a token into it, without
        // changing the record that others share.
        auto entry = std::make_shared<AutonomyList::AutonomyListObj>(**it);
        // Turns the reverse iterator into a forward one on the same element: for rbegin() of three
        // entries, next(it).base() points at index 2. Removing the entry keeps the fallback of a
        // following call from picking it again.
        list.erase(std::next(it).base());
        {
            QMutexLocker lock(&m_listTaskMutex);
            // Queued before the dispatch, one entry per partial task, so the task finds its entry
            // when it runs.
            m_listTasks.push_back(entry);
        }
        DispatchListTask(false, IsFailoverSupported());
        break;
    }
    case 10:
        if (info) {
            QMutexLocker lock(&m_recordMutex);
            // The report may be the box's own record, in which case the list is in place already.
            if (info != &m_record)
                m_record.channel_information.channel_list = info->channel_information.channel_list;
            m_centerChannelsReceived.store(true);
        }
        // Both calls go through the event loop of the box's thread, so they run neither in the
        // reporting thread nor under the record lock.
        QMetaObject::invokeMethod(&m_quickDataCountdown, "stop", Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, "notifyQuickData", Qt::QueuedConnection);
        break;
    default: break;
    }
    return 0;
}

uint32_t CFederateBox::OnFederateTokenRefresh(const std::string& token, const std::string&)
{
    CheckOwnerThread("CFederateBox::OnFederateTokenRefresh");
    // Among regular servers the centralized types take over the Center's new token; the spares
    // receive it without a check of type.
    for (const auto& [key, e] : autonomies())
        if (isCentralizedType(infoOf(e).serverType))
            e->UpdateSession(token);
    for (const auto& [key, e] : spares())
        e->UpdateSession(token);
    return 0;
}

// Entry point for reports from entities. Kind 5 is data from the initial load, 6 a later change, 7
// and 8 come from spares, and 9 is the Center's server information.
uint32_t CFederateBox::ServerUpdateData(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info)
{
    CheckOwnerThread("CFederateBox::ServerUpdateData");
    if (!m_started.load())
        return 0xD3000006;
    if (!info)
        return 0;
    switch (key.kind) {
    case 5: mergeInitial(key, info); break;
    case 6: mergeUpdate(key.id, info); break;
    case 7: replaySpare(key.id); break;
    case 8: spareQuickData(key.id, info); break;
    case 9:
        if (info->notice_reason.type == 2) {
            {
                QMutexLocker lock(&m_recordMutex);
                m_record.system_information = info->system_information;
            }
            // Queued so that it runs in the box's thread after the record lock is released.
            QMetaObject::invokeMethod(this, "notifyServerInfo", Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    return 0;
}

// A server holds up the result only if it is still in its initial load, online, and without this
// data. With one offline, one ready and one still loading the result is false until the third is
// ready. No server in its initial load gives true.
bool CFederateBox::AllConnectedAutonomiesHave(int32_t type, int32_t reason) const
{
    const NoticeReasonBase k = noticeKey(type, reason);
    for (const auto& [key, e] : autonomies())
        if (e->IsInitialLoading() && e->IsOnline() && !e->IsDataReady(k))
            return false;
    return true;
}

// The receiver is called directly, in several places with m_recordMutex held, so a slow handler
// delays merges in other threads.
void CFederateBox::push(ArdunAgentData::ArdunServerInfo* record)
{
    if (IFederateBoxNotify* notify = m_notify.load())
        notify->OnFederateBoxDataReady(record);
}

// A negative reason leaves the action of the previous notice in the record. Callers such as
// mergeInitial hold m_recordMutex already, so the mutex has to stay one that the same thread can
// lock again.
void CFederateBox::pushBoxRecord(int32_t type, int32_t reason)
{
    QMutexLocker lock(&m_recordMutex);
    m_record.notice_reason.type = type;
    if (reason >= 0)
        m_record.notice_reason.action = reason;
    push(&m_record);
}

void CFederateBox::mergeAccessRight(AccessRightObj& into)
{
    if (CFederate* center = m_center.load())
        center->GetAccessRight(into);
    // The Center supplies the list per server; the flat channel list is rebuilt from it, which
    // keeps repeated merges from piling up duplicates.
    into.channel_right_list.clear();
    for (const auto& server : into.autonomy_right_list) {
        // A centralized server's channel rights are part of the Center's answer. Another server is
        // asked itself, and adds its rights only if the Center grants permission for it and its
        // entity is known and answers.
        if (server.is_centralized) {
            into.channel_right_list.insert(into.channel_right_list.end(), server.channel_right_list.begin(),
                                           server.channel_right_list.end());
            continue;
        }
        IRuledServerEntity* e = FindEntityByServerKey(server.autonomy_lid);
        AccessRightObj own;
        if (e && server.permission && e->GetAccessRight(own))
            into.channel_right_list.insert(into.channel_right_list.end(), own.channel_right_list.begin(),
                                           own.channel_right_list.end());
    }
}

bool CFederateBox::collectPtzLists()
{
    EntityList all = autonomies();
    if (all.empty())
        return false;
    for (auto& s : spares())
        all.push_back(s);
    QMutexLocker lock(&m_recordMutex);
    // The list is rebuilt in full from regular servers and spares. An entity that cannot answer
    // contributes nothing, and its former entries are gone.
    m_record.ptz_info_list.clear();
    for (const auto& [key, e] : all) {
        LongResponseData::PtzInfoList list;
        if (e->GetPtzList(list))
            m_record.ptz_info_list.insert(m_record.ptz_info_list.end(), list.begin(), list.end());
    }
    return true;
}

bool CFederateBox::collectRemovedLists(bool failoverForm, const std::string&, ArdunAgentData::ArdunServerInfo*)
{
    EntityList all = autonomies();
    if (all.empty())
        return false;
    for (auto& s : spares())
        all.push_back(s);
    QMutexLocker lock(&m_recordMutex);
    // The same flag picks both the target list and the getter below, so the two must change
    // together.
    auto& target = failoverForm ? m_record.channel_information.failover_channel_list
                                : m_record.channel_information.removed_channel_list;
    target.clear();
    for (const auto& [key, e] : all) {
        RemovedChannelList list;
        if (failoverForm ? e->GetFailoverChannelList(list) : e->GetRemovedChannelList(list))
            target.insert(target.end(), list.begin(), list.end());
    }
    return true;
}

// Handles data from a server's first load. A box-wide notice waits until the servers still loading
// have that kind of data, so the receiver gets one merged record rather than one per server.
void CFederateBox::mergeInitial(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info)
{
    QMutexLocker lock(&m_recordMutex);
    const int32_t type = info->notice_reason.type;
    const int32_t reason = info->notice_reason.action;
    switch (type) {
    case 2:
        if (AllConnectedAutonomiesHave(2, 0)) {
            QMetaObject::invokeMethod(&m_quickDataCountdown, "stop", Qt::QueuedConnection);
            // Queued as every other quick-data trigger: two servers finishing
            // at once must not race the countdown.
            QMetaObject::invokeMethod(this, "notifyQuickData", Qt::QueuedConnection);
        } else if (!m_quickDataSent.load()) {
            // Timers have to be started in their own thread, so the start is posted. By the time
            // it runs the quick data may be out, hence the second check, and a running countdown
            // is left alone so that later servers cannot prolong it.
            videoplayer::postTo(this, [this] {
                if (!m_quickDataSent.load() && !m_quickDataCountdown.isActive()) {
                    qDebug() << "start countdown quick data notify";
                    m_quickDataCountdown.start(timing().quickDataCountdownMs);
                }
            });
        }
        break;
    case 10:
    case 18:
    case 20:
    case 26:
        // The last server to deliver triggers the push. Types 18 and 26 carry no merged list;
        // their notice goes out on its own.
        if (!AllConnectedAutonomiesHave(type, 0))
            break;
        if (type == 10)
            mergeAccessRight(m_record.access_right);
        else if (type == 20)
            collectPtzLists();
        pushBoxRecord(type, -1);
        break;
    case 24: {
        // The action tells the two lists apart: 0 is for removed channels, 24001 for failover
        // channels, and other values are ignored.
        const bool failoverForm = reason == 24001;
        if (reason != 0 && !failoverForm)
            break;
        {
            const RemovedChannelList& list = failoverForm ? info->channel_information.failover_channel_list
                                                          : info->channel_information.removed_channel_list;
            // The index is filled at once for this server, even if the push still has to wait for
            // others.
            QWriteLocker channels(&m_channelLock);
            for (const auto& r : list)
                if (r)
                    m_removedChannelIndex[r->guid] = key.id;
        }
        if (AllConnectedAutonomiesHave(24, reason) && collectRemovedLists(failoverForm, key.id, info))
            pushBoxRecord(24, reason);
        break;
    }
    default: break;
    }
}

// Handles changes after the first load. Apart from the index and the merged lists, the key
// matters: for a spare that stands in, channels are filed under the server it replaces.
void CFederateBox::mergeUpdate(const std::string& givenKey, ArdunAgentData::ArdunServerInfo* info)
{
    QMutexLocker lock(&m_recordMutex);
    std::string key = givenKey;
    IRuledServerEntity* entity = FindEntityByServerKey(givenKey);
    if (entity) {
        AutonomyConnectInfo connect;
        // A non-empty extraText2 in the entity's info takes the place of the reported key.
        // givenKey is kept, because the tables are searched with it.
        if (entity->GetAutonomyInfo(&connect) == 0 && !connect.extraText2.empty())
            key = connect.extraText2;
    }
    std::string owedActive;
    bool isSpare = false;
    {
        // Both facts are read under one lock so that they fit together: which server's channels
        // this spare owes, and whether the key is a spare at all.
        QReadLocker entities(&m_entityLock);
        auto owed = m_sparesOwingChannels.find(givenKey);
        if (owed != m_sparesOwingChannels.end())
            owedActive = owed->second;
        isSpare = m_spares.count(givenKey) != 0;
    }
    const int32_t type = info->notice_reason.type;
    switch (type) {
    case 2: {
        ChannelList cameras;
        if (!entity || !entity->GetChannelList(cameras))
            break;
        std::string serial = key;
        // The spare's cameras are indexed under the active server's serial. FindEntityByChannel
        // then finds the active server first and FindTakeoverSpare leads on to the spare. A spare
        // that owes nothing is left out.
        if (!owedActive.empty()) {
            AutonomyConnectInfo active;
            if (FindConnectInfoByGuid(owedActive, &active))
                serial = active.serverKey;
        } else if (isSpare) {
            break;
        }
        // The cameras leave as a change notice, type 3 with action 3000, in which retrieve 0 marks
        // an entry as present. A record of its own keeps m_record's channel list as it is.
        ArdunServerInfo fresh;
        {
            QWriteLocker channels(&m_channelLock);
            for (const auto& ch : cameras) {
                if (!ch)
                    continue;
                // Entities share their records: mark a copy.
                auto copy = std::make_shared<ChannelInformation::ChannelObj>(*ch);
                copy->retrieve = 0;
                m_channelIndex[copy->channel_guid] = serial;
                fresh.channel_information.channel_list.push_back(copy);
            }
        }
        fresh.system_information.server = info->system_information.server;
        fresh.system_information.server.server_id = key;
        fresh.notice_reason.type = 3;
        fresh.notice_reason.action = 3000;
        push(&fresh);
        break;
    }
    case 3: {
        if (isSpare)
            break;
        std::string serial = key;
        if (!owedActive.empty()) {
            AutonomyConnectInfo active;
            if (FindConnectInfoByGuid(owedActive, &active))
                serial = active.serverKey;
        }
        QWriteLocker channels(&m_channelLock);
        for (const auto& ch : info->channel_information.channel_list) {
            if (!ch)
                continue;
            const int32_t reason = info->notice_reason.action;
            // Action 0 enters the whole list. With action 3000 each channel decides: retrieve 0
            // enters it and 1 takes it out of the index, so commands no longer find it. Nothing is
            // pushed here.
            if (reason == 0 || (reason == 3000 && ch->retrieve == 0))
                m_channelIndex[ch->channel_guid] = serial;
            else if (reason == 3000 && ch->retrieve == 1)
                m_channelIndex.erase(ch->channel_guid);
        }
        break;
    }
    case 10:
        // Rights are merged from several servers, so the push waits here as well; the cases below
        // go out directly.
        if (AllConnectedAutonomiesHave(10, 0)) {
            mergeAccessRight(m_record.access_right);
            pushBoxRecord(10, -1);
        }
        break;
    case 18:
    case 26: pushBoxRecord(type, -1); break;
    case 20:
        collectPtzLists();
        pushBoxRecord(20, -1);
        break;
    case 24: {
        const int32_t reason = info->notice_reason.action;
        const bool failoverForm = reason == 24001;
        if (reason != 0 && !failoverForm)
            break;
        {
            const RemovedChannelList& list = failoverForm ? info->channel_information.failover_channel_list
                                                          : info->channel_information.removed_channel_list;
            QWriteLocker channels(&m_channelLock);
            // Uses the reported key rather than the replaced one.
            for (const auto& r : list)
                if (r)
                    m_removedChannelIndex[r->guid] = givenKey;
        }
        if (AllConnectedAutonomiesHave(24, reason) && collectRemovedLists(failoverForm, givenKey, info))
            pushBoxRecord(24, reason);
        break;
    }
    default: break;
    }
}

// Sends a spare what was held back while it was offline. The channel query is derived from
// m_sparesOwingChannels, so it need not be stored; calendar and timeline queries come from
// m_pending.
void CFederateBox::replaySpare(const std::string& key)
{
    IRuledServerEntity* spare = FindSpareEntity(key);
    bool owes = false;
    {
        QReadLocker lock(&m_entityLock);
        owes = m_sparesOwingChannels.count(key) != 0;
    }
    if (owes && spare)
        querySpareRuleAutonomyChannels(spare, freshId());
    std::list<std::shared_ptr<NoticeReasonBase>> waiting;
    {
        // Only this spare's queries: the others still wait for theirs.
        QMutexLocker lock(&m_pendingMutex);
        auto it = m_pending.find(key);
        if (it == m_pending.end())
            return;
        // The queries are taken out under the lock and sent after it is released. They are gone
        // from then on, even if the spare has no entity any more.
        waiting.swap(it->second);
        m_pending.erase(it);
    }
    if (!spare)
        return;
    for (const auto& query : waiting) {
        if (!query || query->kind != NoticeReason::NoticeReasonKind::Failover11001)
            continue;
        auto failover = std::static_pointer_cast<NoticeReason11001>(query);
        // One query may list several spares. Only the spans of this one are sent; the others have
        // their own pending copy.
        for (const auto& span : failover->history_list) {
            if (span.spare_autonomy_id != key)
                continue;
            if (failover->query_type == 22) {
                querySpareRuleAutonomyCalendar(spare, failover->channel_guid, span.start_time, span.end_time, 4);
                querySpareRuleAutonomyCalendar(spare, failover->channel_guid, span.start_time, span.end_time, 1);
            } else if (failover->query_type == 19) {
                querySpareRuleAutonomyTimeline(spare, failover->channel_guid, span.start_time, span.end_time,
                                               span.command_id);
            }
        }
    }
}

void CFederateBox::spareQuickData(const std::string& key, ArdunAgentData::ArdunServerInfo* info)
{
    // Stays true when no flags exist, so a spare that was not asked for by a failover query does
    // not hold up the notice.
    bool all = true;
    {
        QMutexLocker lock(&m_spareQuickMutex);
        auto it = m_spareQuickFlags.find(key);
        if (it != m_spareQuickFlags.end()) {
            qDebug() << "spare server recv quick data spare:" << q(key);
            it->second = true;
        }
        for (const auto& [guid, got] : m_spareQuickFlags)
            all = all && got;
    }
    // Relabeled as type 2, so mergeUpdate treats it as a full camera list. The merge comes before
    // the notice, so the channels are indexed by the time the receiver hears that the spares are
    // done.
    info->notice_reason.type = 2;
    qDebug() << "Is all spare recv quick data:" << all;
    mergeUpdate(key, info);
    // Flags stay true once set, so quick data from a spare after this point sends the notice
    // again.
    if (all && m_notify.load()) {
        ArdunServerInfo fresh;
        fresh.notice_reason.type = 11;
        fresh.notice_reason.action = 3000;
        push(&fresh);
    }
}

// --- quick data ------------------------------------------------------------------

void CFederateBox::refreshCustomerFeatures(ArdunAgentData::ArdunServerInfo& record)
{
    if (CFederate* center = m_center.load())
        center->FillVendraServiceInfo(record.system_information.server.services);
}

void CFederateBox::requestCenterLists()
{
    if (CFederate* center = m_center.load()) {
        // These ids are made here because no caller is waiting for the answers.
        center->RequestEmapList(7000, freshId());
        center->RequestViewList(5000, freshId());
    }
}

// Sends the first complete record of a run, once, however it was triggered: last server ready,
// Center channels received, or countdown over. With the Center's channel list it deals the
// channels out to the servers; without it, it collects them from the servers.
void CFederateBox::notifyQuickData()
{
    CheckOwnerThread("CFederateBox::notifyQuickData");
    qDebug() << "notifyQuickData" << m_quickDataSent.load();
    if (m_quickDataSent.load())
        return;
    CFederate* center = m_center.load();
    if (!center) {
        qWarning() << "login server destroyed";
        return;
    }
    const EntityList all = autonomies();
    {
        QMutexLocker lock(&m_recordMutex);
        m_record.notice_reason.type = 2;
        center->GetServerObject(m_record.system_information);
        if (m_centerChannelsReceived.load()) {
            // The Center's channels by their server, in list order: one pass
            // over the list instead of one per server (256 servers of 64
            // cameras held the GUI thread for hundreds of milliseconds).
            std::unordered_map<std::string, std::vector<std::shared_ptr<ChannelInformation::ChannelObj>*>> byServer;
            for (auto& ch : m_record.channel_information.channel_list)
                if (ch)
                    byServer[ch->federation_id].push_back(&ch);
            for (const auto& [key, e] : all) {
                const AutonomyConnectInfo info = infoOf(e);
                ChannelList collected;
                const auto found = byServer.find(info.serverKey);
                if (found != byServer.end())
                    for (std::shared_ptr<ChannelInformation::ChannelObj>* slot : found->second) {
                        auto& ch = *slot;
                        // A new record is written instead of the old one, which others may still
                        // hold. It then replaces the old one in the list too, so m_record and the
                        // entity share the same object.
                        auto copy = std::make_shared<ChannelInformation::ChannelObj>(*ch);
                        copy->federation_guid = info.extraText3;
                        // extraFlag decides which of the two names is shown for the server.
                        copy->server_alias_name = info.extraFlag ? info.extraText4 : info.name;
                        collected.push_back(copy);
                        ch = copy;
                    }
                {
                    QWriteLocker channels(&m_channelLock);
                    for (const auto& ch : collected)
                        m_channelIndex[ch->channel_guid] = info.serverKey;
                }
                // Also called with an empty list, which tells a server that the Center has no
                // channels for it.
                e->SetChannelList(collected);
            }
            // Rights go out in a record of their own, ahead of the cameras.
            ArdunServerInfo rights;
            rights.notice_reason.type = 10;
            mergeAccessRight(rights.access_right);
            push(&rights);
        } else {
            ChannelList total;
            GetTotalCameraList(total);
            m_record.channel_information.channel_list = total;
        }
        refreshCustomerFeatures(m_record);
        // Set before the push, so a trigger that arrives from within the handler finds the work
        // done.
        m_quickDataSent.store(true);
        push(&m_record);
    }
    requestCenterLists();
    // From here AllConnectedAutonomiesHave no longer waits for these servers, and their later
    // updates are passed on without delay.
    for (const auto& [key, e] : all)
        e->SetInitialLoading(false);
}

void CFederateBox::notifySpareQuickData()
{
    if (!m_notify.load())
        return;
    ArdunServerInfo fresh;
    fresh.notice_reason.type = 11;
    fresh.notice_reason.action = 3000;
    push(&fresh);
}

void CFederateBox::notifyServerInfo()
{
    if (!m_notify.load())
        return;
    ArdunServerInfo fresh;
    fresh.notice_reason.type = 12;
    fresh.notice_reason.action = 12000;
    {
        // A copy is taken under the lock and pushed after it, unlike pushBoxRecord, so the
        // receiver does not hold up merges.
        QMutexLocker lock(&m_recordMutex);
        refreshCustomerFeatures(m_record);
        fresh.system_information = m_record.system_information;
    }
    push(&fresh);
}

// --- the server list -------------------------------------------------------------

void CFederateBox::DispatchListTask(bool full, bool queryFailover)
{
    // The job and the posted task own a share of the gate, so they can still read it after the box
    // is gone.
    std::shared_ptr<DispatchGate> gate = m_gate;
    qDebug() << "[AutonomyListTask] dispatch" << (full ? "full" : "partial") << "queryFailover:" << queryFailover;
    m_listTaskPool.start(new videoplayer::PoolJob([this, gate, full, queryFailover] {
        // The inner function lets the early return skip the rest and still reach the counter at
        // the end of the job.
        [&] {
            std::shared_ptr<FailOverGroup> status;
            // The status query may block on the network, which is why it runs in the pool and not
            // on the GUI thread.
            if (queryFailover && gate->alive.load())
                status = FetchFailoverGroupStatus();
            QCoreApplication* app = QCoreApplication::instance();
            if (!gate->alive.load() || !app)
                return;
            // Posted to the application and not to the box, which may be deleted before the task
            // runs. The gate is checked first, and its mutex is held through the task so that
            // Uninit waits for it.
            videoplayer::postTo(app, [this, gate, full, status] {
                QMutexLocker lock(&gate->mutex);
                if (!gate->alive.load()) {
                    qDebug() << "[AutonomyListTask] box released, drop" << (full ? "full" : "partial") << "task";
                    return;
                }
                RunListTaskOnGuiThread(full, status);
            });
        }();
        // Pairs with the acquire load in Uninit, which makes what the job wrote visible to the
        // thread that tears the box down.
        gate->jobsEnded.fetch_add(1, std::memory_order_release);
    }));
}

void CFederateBox::RunListTaskOnGuiThread(bool full, std::shared_ptr<FailOverGroup> status)
{
    if (!m_started.load()) {
        // A dropped partial task still removes its entry. Otherwise the next one would pick up
        // this old entry, and the pairing would stay off by one.
        if (!full) {
            QMutexLocker lock(&m_listTaskMutex);
            if (!m_listTasks.empty())
                m_listTasks.pop_front();
        }
        qDebug() << "[AutonomyListTask] box stopped, drop" << (full ? "full" : "partial") << "task";
        return;
    }
    if (full)
        ApplyFullAutonomyList(status);
    else
        ApplyPartialAutonomyList(status);
}

std::shared_ptr<FailOverGroup> CFederateBox::FetchFailoverGroupStatus()
{
    auto* c = centerControl<IFailoverControl>(ControlFailover);
    if (!c)
        return {};
    auto status = std::make_shared<FailOverGroup>();
    QElapsedTimer clock;
    clock.start();
    // The return code is just logged; a failed query still hands back its record. Null is returned
    // only without a control, and then the stored status stays as it is.
    const uint32_t ret = c->QueryFailoverGroupStatus(0, status);
    qDebug() << "[AutonomyListTask] failover group status ret:" << Qt::hex << ret << Qt::dec
             << "result:" << status->success << "groups:" << status->group_status.size()
             << "elapsed(ms):" << clock.elapsed();
    return status;
}

void CFederateBox::ApplyFailoverGroupStatus(const std::shared_ptr<FailOverGroup>& status)
{
    if (!status)
        return;
    {
        QWriteLocker lock(&m_entityLock);
        for (const auto& group : status->group_status) {
            for (const auto& item : group.spare_server_list) {
                // Creates the record on first sight. The status fields are overwritten while info,
                // which AddOrUpdateAutonomy fills, is kept.
                SpareRecord& rec = m_spareRecords[item.autonomy_id];
                rec.takeover = item.takeover;
                rec.autonomy_id = item.autonomy_id;
                rec.server_ipaddr = item.server_ipaddr;
                rec.server_port = item.server_port;
                rec.active_autonomy_id = item.peer_autonomy_id;
                rec.active_server_ipaddr = item.peer_server_ipaddr;
                rec.active_server_port = item.peer_server_port;
            }
        }
    }
    // Emitted after the lock is released, so a slot may look up spares.
    emit queryFailoverGroupStatusCompleted(status);
}

// Gives the receiver its first record when no server can deliver one. The caller has checked that
// there is a Center. m_quickDataSent is left false, so a server added later still leads to a full
// record.
void CFederateBox::passQuickDataWithoutServers()
{
    CFederate* center = m_center.load();
    qDebug() << "no available autonomy, pass quick data.";
    {
        QMutexLocker lock(&m_recordMutex);
        m_record.notice_reason.type = 2;
        center->GetServerObject(m_record.system_information);
        if (!m_centerChannelsReceived.load()) {
            ChannelList total;
            GetTotalCameraList(total);
            m_record.channel_information.channel_list = total;
        }
        push(&m_record);
    }
    requestCenterLists();
}

void CFederateBox::ApplyFullAutonomyList(const std::shared_ptr<FailOverGroup>& status)
{
    CFederate* center = m_center.load();
    if (!center)
        return;
    // Held for the whole task, so merges from other threads see either the old list or the
    // complete new one.
    QMutexLocker lock(&m_recordMutex);
    AutonomyListObjs list;
    center->GetAutonomyList(list);
    m_record.autonomy_list = list;
    m_fullListReceived.store(true);
    qDebug() << "all autonomy list" << list.size();
    // Must come before the servers are added: AddOrUpdateAutonomy looks in m_spareRecords to tell
    // a spare from a regular server.
    ApplyFailoverGroupStatus(status);

    // Entries with health status 20 count as absent, so on a repeated list their servers are
    // deleted with the missing ones.
    std::set<std::string> listed;
    for (const auto& entry : list)
        if (entry && entry->autonomy_health_status != 20)
            listed.insert(entry->autonomy_lid);
    // A repeated list (the Center came back) may name servers that were
    // added or removed meanwhile: the absent go, the new come.
    const bool repeated = !autonomies().empty();
    if (repeated) {
        for (const auto& [key, e] : autonomies())
            if (!listed.count(key))
                OnDeleteAutonomy(key, false);
    }
    for (const auto& entry : list) {
        if (!entry || entry->autonomy_health_status == 20)
            continue;
        if (repeated && FindEntityByServerKey(entry->autonomy_lid))
            continue;
        qDebug() << "add server" << q(entry->autonomy_address);
        // The second argument marks the servers of a first list as loading, which makes the quick
        // data wait for them. Those from a repeated list come too late for that.
        AddOrUpdateAutonomy(std::make_shared<AutonomyList::AutonomyListObj>(*entry), !repeated);
    }

    IFederateBoxNotify* notify = m_notify.load();
    if (notify) {
        m_record.system_information.server.server_id = infoOf(center).serverKey;
        pushBoxRecord(23, -1);
        // If no listed server has status 0 or those that do are spares, no server would trigger
        // the quick data. Two entries, one with status 20 and one a spare with status 0, are such
        // a case.
        if (!repeated && center->IsQuickDataReady()) {
            bool available = false;
            {
                QReadLocker entities(&m_entityLock);
                for (const auto& entry : list)
                    if (entry && entry->autonomy_health_status == 0 && !m_spareRecords.count(entry->autonomy_id))
                        available = true;
            }
            if (!available)
                passQuickDataWithoutServers();
        }
    }
    // The entities get their entry after the receiver has been told of the list.
    for (const auto& entry : list) {
        if (!entry || entry->autonomy_health_status == 20)
            continue;
        if (IRuledServerEntity* e = FindEntityByServerKey(entry->autonomy_lid))
            e->UpdateAutonomy(std::make_shared<AutonomyList::AutonomyListObj>(*entry));
    }
    center->OnCenterQuickData();
}

void CFederateBox::ApplyPartialAutonomyList(const std::shared_ptr<FailOverGroup>& status)
{
    std::shared_ptr<AutonomyList::AutonomyListObj> entry;
    {
        QMutexLocker lock(&m_listTaskMutex);
        if (m_listTasks.empty()) {
            qWarning() << "[AutonomyListTask] partial update without a queued autonomy entry";
            return;
        }
        entry = m_listTasks.front();
        m_listTasks.pop_front();
    }
    ApplyFailoverGroupStatus(status);
    IRuledServerEntity* kept = nullptr;
    // Status 20 outweighs the kind of change: an entry with retrieve 2 and status 20 is deleted,
    // not updated.
    if (entry->retrieve == 1 || entry->autonomy_health_status == 20) {
        OnDeleteAutonomy(entry->autonomy_lid, false);
    } else if (entry->retrieve == 0) {
        qDebug() << "add server" << q(entry->autonomy_address) << q(entry->autonomy_mode);
        // Null for a spare, whose data went into its record instead; the last step is then
        // skipped.
        kept = AddOrUpdateAutonomy(entry, false);
    } else if (entry->retrieve == 2) {
        qDebug() << "update server" << q(entry->autonomy_address);
        kept = AddOrUpdateAutonomy(entry, false);
    } else if (IRuledServerEntity* e = FindEntityByServerKey(entry->autonomy_lid)) {
        // A status report without a change kind: the entity follows it.
        kept = e;
    }
    CFederate* center = m_center.load();
    if (m_notify.load() && center) {
        QMutexLocker lock(&m_recordMutex);
        m_record.system_information.server.server_id = infoOf(center).serverKey;
        // Replaces an entry already in the list; a server that is not in it is not appended here.
        for (auto& listed : m_record.autonomy_list)
            if (listed && listed->autonomy_lid == entry->autonomy_lid)
                listed = entry;
        pushBoxRecord(23, 23000);
    }
    if (kept)
        kept->UpdateAutonomy(entry);
}

void CFederateBox::giveEntityDefaults(IRuledServerEntity* entity)
{
    // The folder is not created here; as long as it does not exist, the entity gets no log.
    if (!m_autonomyDumpFolder.empty() && QDir(QString::fromStdWString(m_autonomyDumpFolder)).exists())
        entity->EnableLog(true, true, m_autonomyDumpFolder, m_dumpEnabled ? 1 : 0);
    entity->SetDataNotify(m_notify.load());
    if (auto* c = control<IProxyControl>(entity, ControlProxy)) {
        QMutexLocker lock(&m_proxyMutex);
        if (m_proxy)
            c->SetProxyConfig(std::make_shared<ProxyConfig>(*m_proxy));
    }
}

// Turns a list entry into a running entity. Null means that there is none for it: a spare, an
// entry without a lid, or an unsupported type. An entity that exists already is returned as it is,
// and the caller passes the new entry to it.
IRuledServerEntity* CFederateBox::AddOrUpdateAutonomy(std::shared_ptr<AutonomyList::AutonomyListObj> entry,
                                                      bool fromFullList)
{
    CFederate* center = m_center.load();
    if (!entry || !center)
        return nullptr;
    // The server is entered with the Center's session id. It is written into the caller's entry,
    // so a later UpdateAutonomy carries it as well.
    entry->autonomy_token = infoOf(center).sid;
    const RuledAutonomyParam p = ToAutonomyListObj(*entry);
    {
        QWriteLocker lock(&m_entityLock);
        // A spare gets no entity from the list. Its access data is stored until
        // queryTakeoverFailoverData needs it and createSpareRuleServer builds the entity.
        auto spare = m_spareRecords.find(p.id);
        if (spare != m_spareRecords.end()) {
            AutonomyConnectInfo& s = spare->second.info;
            s.serverKey = s.lid = p.serial;
            s.extraText3 = p.id;
            s.name = p.name;
            s.sid = p.token;
            s.loginKind = p.tokenKey;
            s.host = p.host;
            s.useSSL = p.https;
            s.port = p.port;
            s.userName = p.user;
            s.password = p.password;
            s.serverType = p.serverType;
            s.nasOSType = p.tokenKind == 3 ? "daros" : p.tokenKind == 1 ? "center" : "meros";
            return nullptr;
        }
    }
    if (!IsLidPresent(p.serial)) {
        qWarning() << "Lid is Null";
        if (IFederateBoxNotify* notify = m_notify.load()) {
            FederateErrorRecord error;
            error.host = p.host;
            error.port = p.port;
            error.error_code = -1;
            notify->OnErrorCode(&error);
        }
        return nullptr;
    }
    if (IRuledServerEntity* e = FindEntityByServerKey(p.serial)) {
        // The class of an entity depends on the type, so a changed type means dropping the old
        // one; the lookup further down then finds nothing and a new one is built.
        if (infoOf(e).serverType != p.serverType) {
            qDebug() << "server type changed" << q(p.host);
            OnDeleteAutonomy(p.serial, false);
        }
    }
    // The server already runs as a spare, and one machine must not have two entities.
    if (isCentralizedType(p.serverType) && FindSpareEntity(p.id)) {
        qDebug() << "remove spare server in center list:" << q(p.host);
        OnDeleteAutonomy(p.serial, false);
        return nullptr;
    }
    if (IRuledServerEntity* e = FindEntityByServerKey(p.serial))
        return e;
    IRuledServerEntity* entity = nullptr;
    EntityFactory factory;
    {
        QMutexLocker lock(&g_factoryMutex);
        factory = entityFactory();
    }
    if (factory)
        entity = factory(p.serial, p.id, p.serverType);
    if (entity) {
        // A factory may return an entity that is no QObject; that one has no thread to move to.
        if (auto* o = dynamic_cast<QObject*>(entity))
            o->moveToThread(thread());
    } else if (p.serverType >= 0 && p.serverType <= 5) {
        // The last argument tells a regular server from a spare; createSpareRuleServer passes
        // true.
        auto* r = new CRuledAutonomy(p.serial, p.id, this, false);
        r->moveToThread(thread());
        entity = r;
    } else if (p.serverType == 9 || p.serverType == 10) {
        // Older surveillance servers, driven by the legacy agent.
        auto* r = new CRuledOrv(p.serial, this);
        r->moveToThread(thread());
        entity = r;
    } else {
        return nullptr;
    }
    {
        QWriteLocker lock(&m_entityLock);
        auto inserted = m_autonomies.emplace(p.serial, entity);
        m_guidIndex.emplace(p.id, p.serial);
        // Another thread may have added the same serial since the lookup. The first one stays, and
        // the new one, which has not been run, can be deleted directly.
        if (!inserted.second) {
            delete entity;
            return inserted.first->second;
        }
    }
    // Log, receiver and proxy are set before Run, so they apply from the first request.
    giveEntityDefaults(entity);
    entity->SetInitialLoading(fromFullList);
    // Before Start the entity just waits in the table, and Start runs it.
    if (m_started.load())
        entity->Run(-1);
    return entity;
}

// Takes a server or spare out. Its channels are reported as removed first, then it is silenced,
// disconnected and erased from the tables. With skipUpdateChannelList true the report and the
// index cleanup are left out.
void CFederateBox::OnDeleteAutonomy(std::string strServerSn, bool skipUpdateChannelList)
{
    IRuledServerEntity* e = FindEntityByServerKey(strServerSn);
    if (!e) {
        qDebug() << "delete autonomy error strServerSn:" << q(strServerSn);
        return;
    }
    // Read while the entity is still connected; its guid is needed below for the index.
    const AutonomyConnectInfo info = infoOf(e);
    qDebug() << "delete server" << q(info.host) << q(info.name) << q(strServerSn);
    ChannelList channels;
    if (e->GetChannelList(channels) && !skipUpdateChannelList) {
        QMutexLocker lock(&m_recordMutex);
        ChannelList removed;
        {
            QWriteLocker index(&m_channelLock);
            for (const auto& ch : channels) {
                if (!ch)
                    continue;
                // Marked on a copy, because the entity's records may be shared with lists handed
                // out earlier.
                auto copy = std::make_shared<ChannelInformation::ChannelObj>(*ch);
                copy->retrieve = 1;
                removed.push_back(copy);
                m_channelIndex.erase(copy->channel_guid);
            }
        }
        // From here on the record's channel list holds just the removed channels, as the payload
        // of a change notice.
        m_record.channel_information.channel_list = removed;
        if (m_notify.load() && m_center.load())
            pushBoxRecord(3, 3000);
    }
    // The receiver is removed first, so nothing from this server arrives after the report of its
    // removal.
    e->SetDataNotify(nullptr);
    e->Disconnect();
    {
        QWriteLocker lock(&m_entityLock);
        m_autonomies.erase(strServerSn);
        m_spares.erase(strServerSn);
        m_guidIndex.erase(info.extraText3);
    }
    // The entity goes to the releaser instead of being deleted on the spot, since other threads
    // may still hold its pointer from a snapshot.
    new CServerEntityReleaser(e);
}

// --- failover spares -------------------------------------------------------------

uint32_t CFederateBox::queryTakeoverFailoverData(std::shared_ptr<NoticeReason11001> query, int32_t participation)
{
    // Goes through the query's history, one entry per spare and time span: creates the spare's
    // entity if needed, notes whom it replaces, and asks it now or, while it is offline, keeps the
    // query for replaySpare.
    if (!query)
        return 0xD3100428;
    if (!m_center.load())
        return 0xD3100401;
    {
        QMutexLocker lock(&m_spareQuickMutex);
        // emplace leaves an existing flag alone, so a spare that has already sent its quick data
        // is not waited for again.
        for (const auto& entry : query->history_list)
            m_spareQuickFlags.emplace(entry.spare_autonomy_id, false);
    }
    for (const auto& entry : query->history_list) {
        SpareRecord spare;
        {
            QReadLocker lock(&m_entityLock);
            auto it = m_spareRecords.find(entry.spare_autonomy_id);
            if (it == m_spareRecords.end()) {
                qDebug() << "can't found spare server info" << q(entry.spare_autonomy_id)
                         << q(entry.spare_server_ipaddr);
                continue;
            }
            // Copied out, because creating the entity takes the same lock for writing.
            spare = it->second;
        }
        IRuledServerEntity* e = FindSpareEntity(entry.spare_autonomy_id);
        if (!e)
            e = createSpareRuleServer(spare);
        if (!e)
            continue;
        std::string activeName;
        if (query->action == 1000 || query->action == 3000) {
            if (entry.takeover) {
                AutonomyConnectInfo active;
                if (FindConnectInfoByGuid(entry.active_autonomy_id, &active))
                    activeName = active.name;
                else
                    qDebug() << "queryTakeoverFailoverData get activeAutonomyInfo fail" << q(entry.active_autonomy_id);
                QWriteLocker lock(&m_entityLock);
                m_spareRecords[entry.spare_autonomy_id].info.extraText2 = entry.active_autonomy_id;
                // Records that this spare owes the channels of the active server. mergeUpdate
                // files its cameras by it, and replaySpare asks for them by it. When the takeover
                // ends the entry is erased, and the spare's cameras are ignored again.
                m_sparesOwingChannels[entry.spare_autonomy_id] = entry.active_autonomy_id;
            } else {
                QWriteLocker lock(&m_entityLock);
                if (m_sparesOwingChannels.erase(entry.spare_autonomy_id))
                    qDebug() << "queryTakeoverFailoverData spare:" << q(entry.spare_autonomy_id)
                             << "remove active:" << q(entry.active_autonomy_id);
            }
        }
        // A timeline query leaves the spare's settings as they are.
        if (query->query_type != 19) {
            qDebug() << "queryTakeoverFailoverData spareServerInfo:" << q(entry.spare_autonomy_id)
                     << q(entry.spare_server_ipaddr) << "takeover:" << entry.takeover
                     << "queryType:" << query->query_type << "queryChannelData:" << query->query_channel_data
                     << "isOnline" << e->IsOnline() << "active srver name:" << q(activeName)
                     << "channelGuid:" << q(query->channel_guid) << "startTime:" << entry.start_time
                     << "endTime:" << entry.end_time << "strCommandId:" << q(entry.command_id);
            prepareSpareRuleServer(e, activeName, participation);
        }
        if (e->IsOnline()) {
            if (query->query_channel_data && entry.takeover)
                querySpareRuleAutonomyChannels(e, freshId());
            if (query->query_type == 19)
                querySpareRuleAutonomyTimeline(e, query->channel_guid, entry.start_time, entry.end_time,
                                               entry.command_id);
            else if (query->query_type == 22) {
                // The calendar is asked for in two modes, 4 and 1, as separate requests;
                // replaySpare does the same.
                querySpareRuleAutonomyCalendar(e, query->channel_guid, entry.start_time, entry.end_time, 4);
                querySpareRuleAutonomyCalendar(e, query->channel_guid, entry.start_time, entry.end_time, 1);
            }
        } else if (query->query_type == 19 || query->query_type == 22) {
            // One pending copy per spare: a second entry of the same spare
            // in the query would replay the same request twice.
            QMutexLocker lock(&m_pendingMutex);
            auto& waiting = m_pending[entry.spare_autonomy_id];
            // Compares pointers, so the same request is stored once, while an equal one in another
            // object is stored as well. Entries wait until replaySpare takes them out.
            if (std::find(waiting.begin(), waiting.end(), query) == waiting.end())
                waiting.push_back(query);
        }
    }
    return 0;
}

IRuledServerEntity* CFederateBox::createSpareRuleServer(const SpareRecord& spare)
{
    const AutonomyConnectInfo& info = spare.info;
    if (FindConnectInfoByGuid(info.serverKey, nullptr)) {
        qDebug() << "createSpareRuleServer error. spare server repeat in rule server list. id:" << q(info.serverKey)
                 << q(info.host);
        return nullptr;
    }
    // The guid falls back to the one from the failover status when the server list has not filled
    // in info yet.
    auto* r = new CRuledAutonomy(info.serverKey, info.extraText3.empty() ? spare.autonomy_id : info.extraText3, this,
                                 true);
    r->moveToThread(thread());
    r->SetActiveLid(info.extraText2);
    r->SetActiveGuid(info.name);
    {
        QWriteLocker lock(&m_entityLock);
        // Uses the same choice of guid as the constructor above, since FindSpareEntity has to find
        // the entity under it. The entity is not run here, in contrast to regular servers.
        IRuledServerEntity*& slot = m_spares[info.extraText3.empty() ? spare.autonomy_id : info.extraText3];
        slot = r;
    }
    if (auto* c = control<IProxyControl>(r, ControlProxy)) {
        QMutexLocker lock(&m_proxyMutex);
        if (m_proxy)
            c->SetProxyConfig(std::make_shared<ProxyConfig>(*m_proxy));
    }
    return r;
}

// Brings a spare up to date before it is asked: the current list entry with the Center's session
// id, the name of the server it replaces, and the receiver.
void CFederateBox::prepareSpareRuleServer(IRuledServerEntity* spare, const std::string& activeName,
                                          int32_t participation)
{
    const AutonomyConnectInfo info = infoOf(spare);
    std::shared_ptr<AutonomyList::AutonomyListObj> entry;
    {
        QMutexLocker lock(&m_recordMutex);
        for (const auto& a : m_record.autonomy_list)
            if (a && a->autonomy_health_status != 20 && a->autonomy_lid == info.serverKey) {
                // Copied under the lock, so the token can be written and the entity called without
                // holding it. If the list has no usable entry, the settings below are still made.
                entry = std::make_shared<AutonomyList::AutonomyListObj>(*a);
                break;
            }
    }
    if (entry) {
        if (!m_autonomyDumpFolder.empty() && QDir(QString::fromStdWString(m_autonomyDumpFolder)).exists())
            spare->EnableLog(true, true, m_autonomyDumpFolder, m_dumpEnabled ? 1 : 0);
        if (CFederate* center = m_center.load())
            entry->autonomy_token = infoOf(center).sid;
        spare->UpdateAutonomy(entry);
    }
    spare->SetServerName(activeName);
    spare->SetDataNotify(m_notify.load());
    spare->SetInitialLoading(participation != 0);
}

void CFederateBox::querySpareRuleAutonomyChannels(IRuledServerEntity* spare, const std::string& commandId)
{
    auto query = std::make_shared<NoticeReason19001>();
    // Type 3 with no range asks for channels. The spare must not be null; both callers have
    // checked that.
    query->type = 3;
    query->command_id = commandId;
    spare->SendNoticeRequest(query);
}

void CFederateBox::querySpareRuleAutonomyTimeline(IRuledServerEntity* spare, const std::string& channelId,
                                                  int64_t start, int64_t end, const std::string& commandId)
{
    if (!spare) {
        qDebug() << "querySpareRuleAutonomyTimeline error! autonomy is nul" << q(channelId);
        return;
    }
    auto query = std::make_shared<NoticeReason19001>();
    query->type = 19;
    query->command_id = commandId;
    query->input_type = 5;
    query->channel_guid = channelId;
    // The span is multiplied by 1000, in 64 bits: 1700 becomes 1700000. The calendar query does
    // the same, so callers pass the history's values unchanged.
    query->start_time = uint64_t(start) * 1000;
    query->end_time = uint64_t(end) * 1000;
    spare->SendNoticeRequest(query);
}

void CFederateBox::querySpareRuleAutonomyCalendar(IRuledServerEntity* spare, const std::string& channelId,
                                                  int64_t start, int64_t end, int32_t mode)
{
    auto query = std::make_shared<NoticeReason19001>();
    query->type = 22;
    // Each calendar request gets an id of its own, so the two modes of one query can be told
    // apart.
    query->command_id = freshId();
    query->input_type = mode;
    query->channel_guid = channelId;
    query->start_time = uint64_t(start) * 1000;
    query->end_time = uint64_t(end) * 1000;
    spare->SendNoticeRequest(query);
}

// --- for tests ---------------------------------------------------------------------

std::size_t CFederateBox::AutonomyCount() const
{
    // Counts table entries directly, so it needs no copy of the table.
    QReadLocker lock(&m_entityLock);
    return m_autonomies.size();
}

std::size_t CFederateBox::SpareCount() const
{
    QReadLocker lock(&m_entityLock);
    return m_spares.size();
}

std::vector<std::string> CFederateBox::AutonomyKeys() const
{
    std::vector<std::string> out;
    for (const auto& [key, e] : autonomies())
        out.push_back(key);
    return out;
}

std::size_t CFederateBox::PendingSpareQueries(const std::string& spareGuid) const
{
    // Counts stored queries, not spans: a query with three spans for this spare counts as one.
    QMutexLocker lock(&m_pendingMutex);
    auto it = m_pending.find(spareGuid);
    return it == m_pending.end() ? 0 : it->second.size();
}

std::size_t CFederateBox::PendingListTasks() const
{
    QMutexLocker lock(&m_listTaskMutex);
    return m_listTasks.size();
}

std::map<std::string, CFederateBox::SpareRecord> CFederateBox::SpareRecords() const
{
    // Returns a full copy, which does not follow later status changes.
    QReadLocker lock(&m_entityLock);
    return m_spareRecords;
}
