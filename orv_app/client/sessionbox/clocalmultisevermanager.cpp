#include "clocalmultisevermanager.h"

#include "autonomyentry.h"
#include "clocalruledautonomy.h"
#include "cruledautonomy.h"
#include "cruledorv.h"
#include "entitydisconnect.h"
#include "localruledfederate.h"
#include "serverentityreleaser.h"
#include "videoplayer/threadhandoff.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <set>

using namespace ArdunAgentData;
using ArdunAgentData::NoticeReason::NoticeReason15001;
using ArdunAgentData::NoticeReason::NoticeReason19001;
using ArdunAgentData::NoticeReason::NoticeReason6000;
using ArdunAgentData::NoticeReason::NoticeReasonBase;
using ArdunAgentData::NoticeReason::NoticeReasonKind;

namespace {

CLocalMultiSeverManager::Timing& managerTiming()
{
    static CLocalMultiSeverManager::Timing t;
    return t;
}

constexpr const char* kManagerId = "localMultilManager";

AutonomyConnectInfo managerInfoOf(IRuledServerEntity* e)
{
    AutonomyConnectInfo info;
    if (e)
        e->GetAutonomyInfo(&info);
    return info;
}

bool isLocal(IRuledServerEntity* e)
{
    return dynamic_cast<CLocalRuledAutonomy*>(e) != nullptr;
}

bool isRuled(IRuledServerEntity* e)
{
    return dynamic_cast<CRuledAutonomy*>(e) != nullptr;
}

bool connected(IRuledServerEntity* e)
{
    return e && e->GetConnectStatus() == EntityConnected;
}

void addOnce(std::vector<std::string>& list, const char* value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.emplace_back(value);
}

// Marks a channel as removed for the data service without touching the
// entity's own record.
std::shared_ptr<ChannelInformation::ChannelObj> removedCopy(const ChannelInformation::ChannelObj& c)
{
    auto copy = std::make_shared<ChannelInformation::ChannelObj>(c);
    copy->retrieve = 1;
    return copy;
}

} // namespace

void CLocalMultiSeverManager::SetTiming(const Timing& t)
{
    managerTiming() = t;
}

QEvent::Type CLocalMultiSeverManager::ReleaseEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CLocalMultiSeverManager::CLocalMultiSeverManager()
{
    m_memberStart.setSingleShot(true);
    connect(&m_memberStart, &QTimer::timeout, this, &CLocalMultiSeverManager::StartListedMembers);
}

CLocalMultiSeverManager::~CLocalMultiSeverManager()
{
    Uninit();
}

bool CLocalMultiSeverManager::event(QEvent* e)
{
    if (m_releaseHandOff.isRelease(e, ReleaseEventType())) {
        delete this;
        return true;
    }
    return QObject::event(e);
}

void CLocalMultiSeverManager::CheckOwnerThread(const char* name) const
{
    if (QThread::currentThread() == thread())
        return;
    static QMutex mutex;
    static std::set<std::string> reported;
    QMutexLocker lock(&mutex);
    if (!reported.insert(name).second)
        return;
    qWarning() << "[local_multi_server] off-thread access:" << name
               << "thread:" << QThread::currentThread()->objectName();
}

// The member start's timer and pending list belong to the box's thread: a
// timer cannot be stopped from another thread, and the list is read there
// when the timer fires. A call from elsewhere is posted there (dropped with
// the box); with the home thread gone, nothing else can run and it runs here.
template <class F> void CLocalMultiSeverManager::onOwnThread(F&& f)
{
    QThread* home = thread();
    if (!home || home == QThread::currentThread() || home->isFinished())
        f();
    else
        videoplayer::postTo(this, std::forward<F>(f));
}

// --- tables ----------------------------------------------------------------------

CLocalMultiSeverManager::EntityList CLocalMultiSeverManager::SnapshotEntities() const
{
    QReadLocker lock(&m_entityLock);
    EntityList out;
    for (const auto& [key, e] : m_entities)
        if (e)
            out.emplace_back(key, e);
    return out;
}

IRuledServerEntity* CLocalMultiSeverManager::FindEntityByKey(const std::string& key) const
{
    QReadLocker lock(&m_entityLock);
    auto it = m_entities.find(key);
    return it != m_entities.end() ? it->second : nullptr;
}

// The entity a channel index names; the channel lock is taken before the
// entity lock, as everywhere in this box.
IRuledServerEntity* CLocalMultiSeverManager::FindEntityIn(const std::map<std::string, std::string>& index,
                                                          const std::string& channel) const
{
    QReadLocker channels(&m_channelLock);
    auto it = index.find(channel);
    if (it == index.end())
        return nullptr;
    QReadLocker entities(&m_entityLock);
    auto e = m_entities.find(it->second);
    return e != m_entities.end() ? e->second : nullptr;
}

IRuledServerEntity* CLocalMultiSeverManager::FindEntityByChannel(const std::string& channel) const
{
    return FindEntityIn(m_channelIndex, channel);
}

IRuledServerEntity* CLocalMultiSeverManager::FindEntityByRemovedChannel(const std::string& channel) const
{
    return FindEntityIn(m_removedChannelIndex, channel);
}

void CLocalMultiSeverManager::SetChannelServer(const std::string& channel, const std::string& key)
{
    QWriteLocker lock(&m_channelLock);
    m_channelIndex[channel] = key;
}

void CLocalMultiSeverManager::SetRemovedChannelServer(const std::string& channel, const std::string& key)
{
    QWriteLocker lock(&m_channelLock);
    m_removedChannelIndex[channel] = key;
}

void CLocalMultiSeverManager::DropChannel(const std::string& channel)
{
    QWriteLocker lock(&m_channelLock);
    m_channelIndex.erase(channel);
}

std::vector<std::string> CLocalMultiSeverManager::EntityKeys() const
{
    std::vector<std::string> out;
    for (const auto& [key, e] : SnapshotEntities())
        out.push_back(key);
    return out;
}

std::string CLocalMultiSeverManager::ManagingCenterOf(const std::string& key) const
{
    QReadLocker lock(&m_entityLock);
    auto it = m_managingCenter.find(key);
    return it != m_managingCenter.end() ? it->second : std::string();
}

template <class Control> Control* CLocalMultiSeverManager::control(IRuledServerEntity* e, int32_t kind) const
{
    void* c = nullptr;
    if (!e || !e->GetControl(kind, &c))
        return nullptr;
    return static_cast<Control*>(c);
}

// Commands that only the list's own recording servers carry.
template <class Control> Control* CLocalMultiSeverManager::localControl(IRuledServerEntity* e, int32_t kind) const
{
    return isLocal(e) ? control<Control>(e, kind) : nullptr;
}

// --- session -----------------------------------------------------------------------

uint32_t CLocalMultiSeverManager::SetNotify(IFederateBoxNotify* notify)
{
    if (!notify)
        return 0xD3100421;
    m_notify.store(notify);
    for (const auto& [key, e] : SnapshotEntities())
        e->SetDataNotify(notify);
    return 0;
}

uint32_t CLocalMultiSeverManager::SetDumpLogPath(int32_t, int32_t, const std::wstring& folder, bool flag)
{
    m_autonomyDumpFolder.clear();
    const std::wstring marker = L"ArdunCMSDmp";
    const auto at = folder.find(marker);
    if (at != std::wstring::npos && flag)
        m_autonomyDumpFolder = folder.substr(0, at) + L"ArdunDmp";
    return 0;
}

void CLocalMultiSeverManager::SetProxyConfig(std::shared_ptr<ProxyConfig> proxy)
{
    m_proxy = std::move(proxy);
}

uint32_t CLocalMultiSeverManager::Start(int32_t)
{
    m_started.store(true);
    // Members a Stop held back start now, after the usual delay.
    onOwnThread([this] {
        if (!m_pendingStarts.empty() && !m_memberStart.isActive())
            m_memberStart.start(managerTiming().memberStartDelayMs);
    });
    for (const auto& [key, e] : SnapshotEntities())
        if (!isLocal(e))
            e->Run(-1);
    return 0;
}

uint32_t CLocalMultiSeverManager::Stop()
{
    m_started.store(false);
    // A stopped box starts no member (the listed ones wait for a Start): a
    // released box is uninitialised on its releaser's thread, which must not
    // find the members signing in meanwhile.
    onOwnThread([this] { m_memberStart.stop(); });
    for (const auto& [key, e] : SnapshotEntities()) {
        if (isLocal(e)) {
            e->SetEntityNotify(nullptr);
            e->SetDataNotify(nullptr);
            e->Disconnect();
        } else {
            e->SetDataNotify(nullptr);
            e->Stop();
        }
    }
    return 0;
}

bool CLocalMultiSeverManager::Uninit()
{
    // From a releaser's thread this runs on the box's thread before the
    // release event deletes the box (posted later, to the same receiver).
    onOwnThread([this] {
        m_memberStart.stop();
        m_pendingStarts.clear();
    });
    std::map<std::string, IRuledServerEntity*> taken;
    {
        QWriteLocker lock(&m_entityLock);
        taken.swap(m_entities);
        m_managingCenter.clear();
    }
    std::vector<IRuledServerEntity*> entities;
    for (const auto& [key, e] : taken)
        if (e)
            entities.push_back(e);
    // The caller's own calls into the box are over before Uninit.
    sessionbox::disconnectAndDeleteLater(std::move(entities), managerTiming().entityDeleteDelayMs);
    QMutexLocker lock(&m_recordMutex);
    m_record.channel_information.channel_list.clear();
    return true;
}

// --- member list -------------------------------------------------------------------

void CLocalMultiSeverManager::giveDefaults(IRuledServerEntity* e, bool)
{
    // This box has no initial load to wait for: every entity reports as
    // after its load, so each notice reaches the merges (an entity still
    // "loading" reports its quick data in a form this box only reads the
    // rights, PTZ and support lists of).
    e->SetInitialLoading(false);
    if (IFederateBoxNotify* n = m_notify.load())
        e->SetDataNotify(n);
    if (auto* proxy = control<IProxyControl>(e, ControlProxy); proxy && m_proxy)
        proxy->SetProxyConfig(std::make_shared<ProxyConfig>(*m_proxy));
    if (!m_autonomyDumpFolder.empty() && QDir(QString::fromStdWString(m_autonomyDumpFolder)).exists())
        e->EnableLog(true, true, m_autonomyDumpFolder, 1);
}

IRuledServerEntity* CLocalMultiSeverManager::makeMemberEntity(const std::string& key, const Entry& entry)
{
    const RuledAutonomyParam p = ToAutonomyListObj(*entry);
    IRuledServerEntity* e = nullptr;
    if (p.serverType >= 0 && p.serverType <= 5) {
        e = new CLocalRuledAutonomy(key, key, this, entry->local_view_downloaded, false);
    } else if (p.serverType == 7) {
        auto* center = new LocalRuledFederate(key, key, this, entry->local_view_downloaded);
        center->SetNotify(this);
        e = center;
    } else if (p.serverType == 9 || p.serverType == 10) {
        // Older servers: driven by the legacy agent, started with the box.
        e = new CRuledOrv(key, this);
    } else {
        return nullptr;
    }
    {
        QWriteLocker lock(&m_entityLock);
        if (!m_entities.emplace(key, e).second) {
            lock.unlock();
            delete dynamic_cast<QObject*>(e);
            return FindEntityByKey(key);
        }
    }
    giveDefaults(e, true);
    return e;
}

void CLocalMultiSeverManager::takeDown(const std::string& key, IRuledServerEntity* e)
{
    {
        QWriteLocker lock(&m_entityLock);
        m_entities.erase(key);
        m_managingCenter.erase(key);
    }
    if (e) {
        e->Disconnect();
        new CServerEntityReleaser(e);
    }
}

uint32_t CLocalMultiSeverManager::UpdateLocalAllAutonomyList(std::shared_ptr<AutonomyList> list)
{
    CheckOwnerThread("CLocalMultiSeverManager::UpdateLocalAllAutonomyList");
    if (!list)
        return 0xFFFFFFFF;
    // The previous members go down without this thread waiting for the pool:
    // each is disconnected here and deleted by its releaser once the pool
    // drained. Their pending start goes with them.
    m_memberStart.stop();
    m_pendingStarts.clear();
    std::map<std::string, IRuledServerEntity*> taken;
    {
        QWriteLocker lock(&m_entityLock);
        taken.swap(m_entities);
        m_managingCenter.clear();
    }
    for (const auto& [key, e] : taken) {
        if (!e)
            continue;
        e->Disconnect();
        new CServerEntityReleaser(e);
    }
    {
        QMutexLocker lock(&m_recordMutex);
        m_record.channel_information.channel_list.clear();
    }

    for (const Entry& entry : list->autonomy_list) {
        if (!entry)
            continue;
        const std::string key = entry->autonomy_lid;
        if (FindEntityByKey(key))
            continue; // a repeated member: the first entry holds
        if (makeMemberEntity(key, entry))
            m_pendingStarts.emplace(key, entry);
    }
    if (m_notify.load()) {
        QMutexLocker lock(&m_recordMutex);
        m_record.notice_reason.type = 23;
        push(&m_record);
    }
    m_memberStart.start(managerTiming().memberStartDelayMs);
    return 0;
}

void CLocalMultiSeverManager::StartListedMembers()
{
    const std::map<std::string, Entry> starts = std::move(m_pendingStarts);
    m_pendingStarts.clear();
    for (const auto& [key, entry] : starts)
        if (IRuledServerEntity* e = FindEntityByKey(key))
            e->StartLocal(entry);
}

uint32_t CLocalMultiSeverManager::UpdateLocalAutonomy(Entry entry)
{
    CheckOwnerThread("CLocalMultiSeverManager::UpdateLocalAutonomy");
    if (!entry)
        return 0xFFFFFFFF;
    const std::string key = entry->autonomy_lid;
    bool listed = false;
    IRuledServerEntity* old = nullptr;
    {
        QReadLocker lock(&m_entityLock);
        auto it = m_entities.find(key);
        listed = it != m_entities.end();
        if (listed)
            old = it->second;
    }
    if (listed) {
        ChannelList channels;
        if (old && old->GetChannelList(channels)) {
            QMutexLocker lock(&m_recordMutex);
            m_record.channel_information.channel_list.clear();
            for (const auto& c : channels) {
                if (!c)
                    continue;
                m_record.channel_information.channel_list.push_back(removedCopy(*c));
                DropChannel(c->channel_guid);
            }
            if (m_notify.load()) {
                m_record.notice_reason.type = 3;
                m_record.notice_reason.action = 3000;
                push(&m_record);
            }
        }
        m_pendingStarts.erase(key);
        takeDown(key, old);
    }
    IRuledServerEntity* e = makeMemberEntity(key, entry);
    if (e)
        e->StartLocal(entry);
    if (m_notify.load())
        pushBoxRecord(23, 23000);
    return 0;
}

uint32_t CLocalMultiSeverManager::RemoveLocalAutonomy(std::string memberId)
{
    CheckOwnerThread("CLocalMultiSeverManager::RemoveLocalAutonomy");
    IRuledServerEntity* e = nullptr;
    {
        QReadLocker lock(&m_entityLock);
        auto it = m_entities.find(memberId);
        if (it == m_entities.end()) {
            qDebug() << QString::fromStdString(memberId) << "not exist.";
            return 0;
        }
        e = it->second;
    }
    if (!e)
        return 1;
    const AutonomyConnectInfo info = managerInfoOf(e);
    const bool isCenter = info.serverType == 7;
    ChannelList channels;
    if (e->GetChannelList(channels)) {
        QMutexLocker lock(&m_recordMutex);
        m_record.channel_information.channel_list.clear();
        for (const auto& c : channels) {
            if (!c)
                continue;
            m_record.channel_information.channel_list.push_back(removedCopy(*c));
            DropChannel(c->channel_guid);
        }
        std::vector<std::shared_ptr<ChannelInformation::RemovedChannelObj>> removed;
        if (e->GetRemovedChannelList(removed)) {
            for (const auto& r : removed) {
                if (!r)
                    continue;
                auto c = std::make_shared<ChannelInformation::ChannelObj>();
                c->channel_guid = r->guid;
                c->channel_name = r->displayname;
                c->federation_id = memberId;
                c->force_remove = true;
                c->retrieve = 1;
                m_record.channel_information.channel_list.push_back(std::move(c));
                QWriteLocker channelLock(&m_channelLock);
                m_removedChannelIndex.erase(r->guid);
            }
        }
        if (m_notify.load()) {
            m_record.notice_reason.type = 3;
            m_record.notice_reason.action = 3000;
            push(&m_record);
        }
    }
    m_pendingStarts.erase(memberId);
    takeDown(memberId, e);

    if (isCenter) {
        // The Center's servers go with it; their cameras are not reported.
        std::vector<std::string> servers;
        {
            QReadLocker lock(&m_entityLock);
            for (const auto& [key, center] : m_managingCenter)
                if (center == memberId)
                    servers.push_back(key);
        }
        for (const std::string& key : servers) {
            IRuledServerEntity* s = FindEntityByKey(key);
            const AutonomyConnectInfo si = managerInfoOf(s);
            qDebug() << "remove local center ruled autonomy" << QString::fromStdString(si.host)
                     << QString::fromStdString(si.serverName);
            takeDown(key, s);
        }
    }
    if (m_notify.load())
        pushBoxRecord(23, -1);
    return 0;
}

void CLocalMultiSeverManager::ResetLocalRetryTimer()
{
    for (const auto& [key, e] : SnapshotEntities())
        if (auto* local = dynamic_cast<CLocalRuledAutonomy*>(e))
            local->ResetRetryTimer();
}

void CLocalMultiSeverManager::ReconnectLocalServers()
{
    for (const auto& [key, e] : SnapshotEntities())
        if (auto* local = dynamic_cast<ILocalServerEntity*>(e))
            local->Reconnect();
}

uint32_t CLocalMultiSeverManager::OnDataReceived(const EntityKey& key, ArdunServerInfo* info)
{
    CheckOwnerThread("CLocalMultiSeverManager::OnDataReceived");
    if (!info)
        return 0;
    if (QThread::currentThread() != thread()) {
        // The member list changes on the box's own thread only.
        auto copy = std::make_shared<ArdunServerInfo>(*info);
        QMetaObject::invokeMethod(
            this, [this, key, copy] { OnDataReceived(key, copy.get()); }, Qt::QueuedConnection);
        return 0;
    }
    if (key.kind == 4) {
        for (const auto& a : info->autonomy_list)
            if (a)
                UpdateAutonomy(std::make_shared<AutonomyList::AutonomyListObj>(*a), key.id);
    }
    return 0;
}

void CLocalMultiSeverManager::UpdateAutonomy(Entry entry, const std::string& centerKey)
{
    CheckOwnerThread("CLocalMultiSeverManager::UpdateAutonomy");
    if (!entry)
        return;
    const RuledAutonomyParam p = ToAutonomyListObj(*entry);
    const std::string serial = p.serial;
    if (IRuledServerEntity* e = FindEntityByKey(serial)) {
        e->UpdateAutonomy(entry);
        return;
    }
    IRuledServerEntity* e = nullptr;
    if (p.serverType >= 0 && p.serverType <= 5)
        e = new CRuledAutonomy(serial, p.id, this, false);
    else if (p.serverType == 9 || p.serverType == 10)
        e = new CRuledOrv(serial, this);
    else
        return; // a Center under a Center is not followed
    {
        QWriteLocker lock(&m_entityLock);
        if (!m_entities.emplace(serial, e).second) {
            lock.unlock();
            delete dynamic_cast<QObject*>(e);
            return;
        }
        m_managingCenter[serial] = centerKey;
    }
    giveDefaults(e, false);
    e->UpdateAutonomy(entry);
    // A Center reports its servers whenever it signs in, mostly after the
    // session started: those servers start at once then.
    if (m_started.load())
        e->Run(-1);
}

uint32_t CLocalMultiSeverManager::OnFederateTokenRefresh(const std::string& token, const std::string& centerKey)
{
    CheckOwnerThread("CLocalMultiSeverManager::OnFederateTokenRefresh");
    for (const auto& [key, e] : SnapshotEntities()) {
        if (ManagingCenterOf(key) != centerKey)
            continue;
        const int32_t type = managerInfoOf(e).serverType;
        if (type == 1 || type == 3 || type == 5)
            e->UpdateSession(token);
    }
    return 0;
}

// --- reads --------------------------------------------------------------------------

bool CLocalMultiSeverManager::GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& list)
{
    CheckOwnerThread("CLocalMultiSeverManager::GetAutonomyInfoList");
    list.clear();
    const EntityList all = SnapshotEntities();
    if (all.empty())
        return false;
    for (const auto& [key, e] : all)
        list.push_back(managerInfoOf(e));
    return true;
}

uint32_t CLocalMultiSeverManager::GetAutonomyInfo(const std::string& serverId, AutonomyConnectInfo* info)
{
    IRuledServerEntity* e = FindEntityByKey(serverId);
    return e ? e->GetAutonomyInfo(info) : 0xD3100427;
}

uint32_t CLocalMultiSeverManager::GetAutonomyInfoByChannelID(const std::string& channelId, AutonomyConnectInfo* info)
{
    IRuledServerEntity* e = FindEntityByChannel(channelId);
    if (!e)
        e = FindEntityByRemovedChannel(channelId);
    return e ? e->GetAutonomyInfo(info) : 0xD3100425;
}

// --- command routing -------------------------------------------------------------------

#define ROUTE_PTZ(code, call)                                                                                         \
    do {                                                                                                              \
        auto* c = localControl<IPTZControl>(FindEntityByChannel(channelId), ControlPtz);                              \
        return c ? c->call : (code);                                                                                  \
    } while (0)

uint32_t CLocalMultiSeverManager::PTZControl(uint32_t requestId, std::string& channelId, int32_t command)
{
    ROUTE_PTZ(0xD310030C, PTZControl(requestId, channelId, command));
}
uint32_t CLocalMultiSeverManager::PTZStartMove(uint32_t requestId, std::string& channelId,
                                               PTZcommand::NVR_PTZ_ACTION action)
{
    ROUTE_PTZ(0xD310030D, PTZStartMove(requestId, channelId, action));
}
uint32_t CLocalMultiSeverManager::PTZStopMove(uint32_t requestId, std::string& channelId,
                                              PTZcommand::NVR_PTZ_ACTION action)
{
    ROUTE_PTZ(0xD310030E, PTZStopMove(requestId, channelId, action));
}
uint32_t CLocalMultiSeverManager::PTZGoToPos(uint32_t requestId, std::string& channelId, int32_t x, int32_t y)
{
    ROUTE_PTZ(0xD310030F, PTZGoToPos(requestId, channelId, x, y));
}
uint32_t CLocalMultiSeverManager::PTZAddPreset(uint32_t requestId, std::string& channelId, int32_t index,
                                               std::string name)
{
    ROUTE_PTZ(0xD3100311, PTZAddPreset(requestId, channelId, index, name));
}
uint32_t CLocalMultiSeverManager::PTZRemovePreset(uint32_t requestId, std::string& channelId, int32_t index,
                                                  std::string name)
{
    ROUTE_PTZ(0xD3100312, PTZRemovePreset(requestId, channelId, index, name));
}
uint32_t CLocalMultiSeverManager::PTZGoToPreset(uint32_t requestId, std::string& channelId, int32_t index)
{
    ROUTE_PTZ(0xD3100313, PTZGoToPreset(requestId, channelId, index));
}
uint32_t CLocalMultiSeverManager::PTZEnableAutoCruising(uint32_t requestId, std::string& channelId, bool enable)
{
    ROUTE_PTZ(0xD3100314, PTZEnableAutoCruising(requestId, channelId, enable));
}
uint32_t CLocalMultiSeverManager::PTZSetAutoCruisingPresetList(
    uint32_t requestId, std::string& channelId, bool enable,
    std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>& presets,
    bool stopWhenPtzUsed)
{
    ROUTE_PTZ(0xD3100337, PTZSetAutoCruisingPresetList(requestId, channelId, enable, presets, stopWhenPtzUsed));
}
#undef ROUTE_PTZ

uint32_t CLocalMultiSeverManager::EnableManualRecording(uint32_t requestId, const std::string& channelId, bool enable)
{
    auto* c = localControl<IRecordingControl>(FindEntityByChannel(channelId), ControlRecording);
    return c ? c->EnableManualRecording(requestId, channelId, enable) : 0xD3100338;
}

uint32_t CLocalMultiSeverManager::AddBookmark(const std::shared_ptr<UserAddedResource::MetaData::MetaDataObj>& b)
{
    if (!b || b->channel_guid_list.empty() || !b->channel_guid_list.front())
        return 0xD3100320;
    auto* local = dynamic_cast<CLocalRuledAutonomy*>(FindEntityByChannel(b->channel_guid_list.front()->guid));
    return local ? local->AddBookmark(std::make_shared<UserAddedResource::MetaData::MetaDataObj>(*b)) : 0xD3100320;
}

uint32_t CLocalMultiSeverManager::RemoveBookmark(const std::string& bookmarkId, const std::string& channelId)
{
    auto* local = dynamic_cast<CLocalRuledAutonomy*>(FindEntityByChannel(channelId));
    return local ? local->RemoveBookmark(bookmarkId) : 0xD3100321;
}

std::map<IRuledServerEntity*, std::vector<std::string>>
CLocalMultiSeverManager::groupByEntity(const std::vector<std::string>& channels)
{
    std::map<IRuledServerEntity*, std::vector<std::string>> groups;
    for (const std::string& c : channels)
        if (IRuledServerEntity* e = FindEntityByChannel(c))
            groups[e].push_back(c);
    return groups;
}

// Each server gets its own copy of the query with its channels; the merged
// answer holds every server's rows and counts all their matches.
template <class Response, class Ask, class Rows>
void CLocalMultiSeverManager::askByChannelGroups(const ArdunAgentData::AiQueryData& q, Response& into, Ask ask,
                                                 Rows rows)
{
    for (const auto& [e, channels] : groupByEntity(q.channel_guid_list)) {
        auto* c = connected(e) ? localControl<IAiMetaDataControl>(e, ControlAiMetaData) : nullptr;
        if (!c)
            continue;
        auto query = std::make_shared<AiQueryData>(q);
        query->channel_guid_list = channels;
        auto part = std::make_shared<Response>();
        if (ask(c, query, part) != 0)
            continue;
        auto& from = rows(*part);
        auto& to = rows(into);
        to.insert(to.end(), from.begin(), from.end());
        into.count += part->count;
    }
}

uint32_t CLocalMultiSeverManager::AiQuery(uint32_t requestId, std::shared_ptr<AiQueryData> q,
                                          std::shared_ptr<AiQueryResponseData> r)
{
    if (!q || !r)
        return 0xD3100217;
    askByChannelGroups(
        *q, *r, [&](IAiMetaDataControl* c, auto query, auto part) { return c->AiQuery(requestId, query, part); },
        [](AiQueryResponseData& d) -> auto& { return d.metadata_list; });
    return 0;
}

uint32_t CLocalMultiSeverManager::AiQueryPersonNameList(uint32_t requestId, std::shared_ptr<AiQueryData> q,
                                                        std::shared_ptr<AiQueryPresonNameListResponseData> r)
{
    if (!q || !r)
        return 0xD310021D;
    askByChannelGroups(
        *q, *r,
        [&](IAiMetaDataControl* c, auto query, auto part) { return c->AiQueryPersonNameList(requestId, query, part); },
        [](AiQueryPresonNameListResponseData& d) -> auto& { return d.person_name_list; });
    return 0;
}

// The photo requests carry no channel here: the list's connected recording
// servers are asked in key order until one has the photo.
#define ASK_PHOTO(code, call, after)                                                                                  \
    do {                                                                                                              \
        if (!q || !r)                                                                                                 \
            return (code);                                                                                            \
        for (const auto& [key, e] : SnapshotEntities()) {                                                             \
            auto* c = connected(e) ? localControl<IAiMetaDataControl>(e, ControlAiMetaData) : nullptr;                \
            if (c && c->call == 0 && r->ret_code == 0) {                                                              \
                after;                                                                                                \
                return 0;                                                                                             \
            }                                                                                                         \
        }                                                                                                             \
        return (code);                                                                                                \
    } while (0)

uint32_t CLocalMultiSeverManager::AiAskResultPhoto(uint32_t requestId, std::shared_ptr<AiAskResultPhotoRequestData> q,
                                                   std::shared_ptr<AiAskResultPhotoResponseData> r)
{
    ASK_PHOTO(0xD310021F, AiAskResultPhoto(requestId, q, r), emit queryAiAskResultPhotoCompleted(r));
}

uint32_t CLocalMultiSeverManager::AiAskStrangerPhoto(uint32_t requestId,
                                                     std::shared_ptr<AiAskStrangerPhotoRequestData> q,
                                                     std::shared_ptr<AiAskStrangerPhotoResponseData> r)
{
    ASK_PHOTO(0xD310021E, AiAskStrangerPhoto(requestId, q, r), (void)0);
}

uint32_t CLocalMultiSeverManager::AiAskPhoto(uint32_t requestId, std::shared_ptr<AiAskPhotoRequestData> q,
                                             std::shared_ptr<AiAskPhotoResponseData> r)
{
    ASK_PHOTO(0xD3100218, AiAskPhoto(requestId, q, r), (void)0);
}
#undef ASK_PHOTO

uint32_t CLocalMultiSeverManager::AiAskName(uint32_t requestId, std::shared_ptr<AiAskNameRequestData> q,
                                            std::shared_ptr<AiAskNameResponseData> r)
{
    if (!q || !r)
        return 0xD3100219;
    if (!q->server_id.empty()) {
        auto* c = localControl<IAiMetaDataControl>(FindEntityByKey(q->server_id), ControlAiMetaData);
        return c ? c->AiAskName(requestId, q, r) : 0xD3100219;
    }
    // A failure when every server asked failed (or none could be asked).
    uint32_t failure = 0xD3100219;
    for (const auto& [key, e] : SnapshotEntities()) {
        auto* c = connected(e) ? localControl<IAiMetaDataControl>(e, ControlAiMetaData) : nullptr;
        if (!c)
            continue;
        const uint32_t ret = c->AiAskName(requestId, q, r);
        if (ret == 0 && r->success)
            return 0;
        if (ret != 0)
            failure = ret;
    }
    return failure;
}

uint32_t CLocalMultiSeverManager::AiAskProviderList(uint32_t requestId,
                                                    std::shared_ptr<AiAskPoivderListResponseData> r)
{
    if (!r)
        return 0xD3100222;
    bool asked = false, answered = false;
    uint32_t failure = 0;
    for (const auto& [key, e] : SnapshotEntities()) {
        auto* c = connected(e) ? localControl<IAiMetaDataControl>(e, ControlAiMetaData) : nullptr;
        if (!c)
            continue;
        asked = true;
        const uint32_t ret = c->AiAskProviderList(requestId, r);
        answered |= ret == 0;
        if (ret != 0)
            failure = ret;
    }
    return !asked || answered ? 0 : failure;
}

uint32_t CLocalMultiSeverManager::AiVendraQuery(uint32_t requestId, std::shared_ptr<AiVendraQueryData> q,
                                                std::shared_ptr<AiVendraResponseData> r)
{
    if (!r)
        return 0xD3100201;
    // As a Center's: each member into its own record, the answers merged.
    BeginLogisticsMerge(*r);
    bool asked = false, answered = false;
    uint32_t failure = 0;
    for (const auto& [key, e] : SnapshotEntities()) {
        auto* c = connected(e) && isRuled(e) ? control<IAiMetaDataControl>(e, ControlAiMetaData) : nullptr;
        if (!c)
            continue;
        asked = true;
        auto one = std::make_shared<AiVendraResponseData>();
        const uint32_t ret = c->AiVendraQuery(requestId, q, one);
        AddLogisticsAnswer(*r, *one, key, ret);
        answered |= ret == 0;
        if (ret != 0)
            failure = ret;
    }
    if (asked && !answered)
        r->ret_code = -1;
    return !asked || answered ? 0 : failure;
}

uint32_t CLocalMultiSeverManager::AiVendraColumnQuery(uint32_t requestId, std::string serverId,
                                                      std::shared_ptr<AiVendraColumnResponseData> r)
{
    if (!serverId.empty()) {
        IRuledServerEntity* e = FindEntityByKey(serverId);
        if (auto* c = isRuled(e) ? control<IAiMetaDataControl>(e, ControlAiMetaData) : nullptr) {
            c->AiVendraColumnQuery(requestId, r);
            if (r)
                r->server = serverId;
            emit queryMetaDataColumnCompleted(r);
            return 0;
        }
    }
    for (const auto& [key, e] : SnapshotEntities()) {
        auto* c = isRuled(e) ? control<IAiMetaDataControl>(e, ControlAiMetaData) : nullptr;
        if (!c)
            continue;
        c->AiVendraColumnQuery(requestId, r);
        if (r)
            r->server = key;
        emit queryMetaDataColumnCompleted(r);
    }
    return 0;
}

void CLocalMultiSeverManager::QueryAllServerLoadings()
{
    for (const auto& [key, e] : SnapshotEntities())
        if (auto* ruled = dynamic_cast<CRuledAutonomy*>(e))
            ruled->queryServerLoading();
}

// --- queries ----------------------------------------------------------------------------

uint32_t CLocalMultiSeverManager::QueryServerData(SpReason request)
{
    CheckOwnerThread("CLocalMultiSeverManager::QueryServerData");
    if (!request)
        return 0;
    switch (request->type) {
    case 6: {
        if (request->kind != NoticeReasonKind::Metadata6000)
            return 0;
        const auto& query = static_cast<const NoticeReason6000&>(*request);
        for (const auto& [e, channels] : groupByEntity(query.guid)) {
            if (!connected(e))
                continue;
            auto part = std::make_shared<NoticeReason6000>(query);
            part->guid = channels;
            e->SendNoticeRequest(part);
        }
        return 0;
    }
    case 15: {
        std::string target;
        if (request->kind == NoticeReasonKind::EventLog15001)
            target = static_cast<const NoticeReason15001&>(*request).autonomy_sn;
        if (!target.empty()) {
            IRuledServerEntity* e = FindEntityByKey(target);
            if (connected(e))
                e->SendNoticeRequest(request);
            return 0;
        }
        for (const auto& [key, e] : SnapshotEntities())
            if (connected(e))
                e->SendNoticeRequest(request);
        return 0;
    }
    case 19:
    case 22: {
        if (request->kind != NoticeReasonKind::Range19001)
            return 0;
        auto& range = static_cast<NoticeReason19001&>(*request);
        if (IRuledServerEntity* e = FindEntityByChannel(range.channel_guid)) {
            if (!e->IsNoticeSupported(request->type, request->action))
                return 0xD3000007;
            return e->SendNoticeRequest(request);
        }
        IRuledServerEntity* removed = FindEntityByRemovedChannel(range.channel_guid);
        const auto sep = range.channel_guid.find('_');
        if (sep != std::string::npos) {
            const auto next = range.channel_guid.find('_', sep + 1);
            range.channel_guid = range.channel_guid.substr(sep + 1, next == std::string::npos ? next : next - sep - 1);
        }
        return removed ? removed->SendNoticeRequest(request) : 0;
    }
    case 20:
    case 21:
        for (const auto& [key, e] : SnapshotEntities())
            e->SendNoticeRequest(request);
        return 0;
    default: qWarning() << "Unhandled query type" << request->type; return 0;
    }
}

// --- merges --------------------------------------------------------------------------------

void CLocalMultiSeverManager::push(ArdunServerInfo* record)
{
    if (IFederateBoxNotify* notify = m_notify.load())
        notify->OnFederateBoxDataReady(record);
}

void CLocalMultiSeverManager::pushBoxRecord(int32_t type, int32_t reason)
{
    QMutexLocker lock(&m_recordMutex);
    m_record.notice_reason.type = type;
    if (reason >= 0)
        m_record.notice_reason.action = reason;
    push(&m_record);
}

uint32_t CLocalMultiSeverManager::ServerUpdateData(const EntityKey& key, ArdunServerInfo* info)
{
    CheckOwnerThread("CLocalMultiSeverManager::ServerUpdateData");
    if (!info)
        return 0;
    if (key.kind == 5)
        OnServerNotice(key.id, info);
    else if (key.kind == 6)
        MergeServerData(key.id, info);
    return 0;
}

void CLocalMultiSeverManager::OnServerNotice(const std::string& key, ArdunServerInfo* info)
{
    QMutexLocker lock(&m_recordMutex);
    switch (info->notice_reason.type) {
    case 10:
        if (MergeAccessRights()) {
            ApplyLocalUserRights();
            pushBoxRecord(10, -1);
        }
        return;
    case 18: pushBoxRecord(18, -1); return;
    case 20:
        if (MergePtzLists())
            pushBoxRecord(20, -1);
        return;
    case 24:
        if (info->notice_reason.action != 0)
            return;
        for (const auto& r : info->channel_information.removed_channel_list)
            if (r)
                SetRemovedChannelServer(r->guid, key);
        if (MergeRemovedChannels())
            pushBoxRecord(24, -1);
        return;
    case 26: pushBoxRecord(26, -1); return;
    default: return;
    }
}

void CLocalMultiSeverManager::MergeServerData(std::string key, ArdunServerInfo* info)
{
    QMutexLocker lock(&m_recordMutex);
    IRuledServerEntity* e = FindEntityByKey(key);
    const std::string center = ManagingCenterOf(key);
    const int32_t type = info->notice_reason.type;
    const int32_t reason = info->notice_reason.action;
    switch (type) {
    case 2: {
        if (!e)
            return;
        ArdunServerInfo fresh;
        fresh.system_information.server.services = info->system_information.server.services;
        ChannelList channels;
        if (!e->GetChannelList(channels))
            return;
        for (const auto& c : channels) {
            if (!c)
                continue;
            auto copy = std::make_shared<ChannelInformation::ChannelObj>(*c);
            copy->retrieve = 0;
            copy->parent_federation_id = center;
            SetChannelServer(copy->channel_guid, key);
            fresh.channel_information.channel_list.push_back(std::move(copy));
        }
        fresh.notice_reason.type = 3;
        fresh.notice_reason.action = 3000;
        push(&fresh);
        return;
    }
    case 3:
        for (const auto& c : info->channel_information.channel_list) {
            if (!c)
                continue;
            if (reason == 0 || (reason == 3000 && c->retrieve != 1))
                SetChannelServer(c->channel_guid, key);
            else if (reason == 3000 && c->retrieve == 1)
                DropChannel(c->channel_guid);
        }
        return;
    case 10:
        MergeAccessRights();
        m_record.notice_reason.type = 10;
        ApplyLocalUserRights();
        push(&m_record);
        return;
    case 18: pushBoxRecord(18, -1); return;
    case 20:
        MergePtzLists();
        pushBoxRecord(20, -1);
        return;
    case 24:
        if (reason != 0)
            return;
        for (const auto& r : info->channel_information.removed_channel_list)
            if (r)
                SetRemovedChannelServer(r->guid, key);
        if (MergeRemovedChannels())
            pushBoxRecord(24, -1);
        return;
    case 26: pushBoxRecord(26, -1); return;
    default: return;
    }
}

bool CLocalMultiSeverManager::MergeAccessRights()
{
    const EntityList all = SnapshotEntities();
    if (all.empty())
        return false;
    QMutexLocker lock(&m_recordMutex);
    m_record.access_right.channel_right_list.clear();
    for (const auto& [key, e] : all) {
        AccessRightObj own;
        if (e->GetAccessRight(own))
            m_record.access_right.channel_right_list.insert(m_record.access_right.channel_right_list.end(),
                                                            own.channel_right_list.begin(),
                                                            own.channel_right_list.end());
    }
    return true;
}

bool CLocalMultiSeverManager::MergePtzLists()
{
    const EntityList all = SnapshotEntities();
    if (all.empty())
        return false;
    QMutexLocker lock(&m_recordMutex);
    m_record.ptz_info_list.clear();
    for (const auto& [key, e] : all) {
        LongResponseData::PtzInfoList list;
        if (e->GetPtzList(list))
            m_record.ptz_info_list.insert(m_record.ptz_info_list.end(), list.begin(), list.end());
    }
    return true;
}

bool CLocalMultiSeverManager::MergeRemovedChannels()
{
    const EntityList all = SnapshotEntities();
    if (all.empty())
        return false;
    QMutexLocker lock(&m_recordMutex);
    auto& target = m_record.channel_information.removed_channel_list;
    target.clear();
    for (const auto& [key, e] : all) {
        std::vector<std::shared_ptr<ChannelInformation::RemovedChannelObj>> list;
        if (e->GetRemovedChannelList(list))
            target.insert(target.end(), list.begin(), list.end());
    }
    return true;
}

void CLocalMultiSeverManager::ApplyLocalUserRights()
{
    // The local user keeps full rights in this mode; the servers enforce
    // their own. Added once, however many notices come.
    QMutexLocker lock(&m_recordMutex);
    addOnce(m_record.access_right.username_list, "Local User");
    addOnce(m_record.access_right.privilege_list, "administrator-orv");
    m_record.access_right.view_management = true;
}
