#include "cruledorv.h"

#include "autonomyentry.h"
#include "cardunagentss.h"
#include "cwendixorvqueryprocess.h"
#include "legacyserverinfo.h"
#include "noticetype.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>

using namespace ArdunAgentData;
using LegacyAgent::LegacyServerInfo;
using Mark = CWendixORVQueryProcess::Mark;

namespace {

std::atomic<CRuledOrv::Timing*> g_ruledOrvTiming{nullptr};

CRuledOrv::Timing ruledOrvTiming()
{
    static CRuledOrv::Timing defaults;
    CRuledOrv::Timing* t = g_ruledOrvTiming.load();
    return t ? *t : defaults;
}

std::atomic<CRuledOrv::AgentMaker> g_maker{nullptr};

IServerEntity* makeAgent()
{
    CRuledOrv::AgentMaker maker = g_maker.load();
    return maker ? maker() : CreateArdunAgentSS();
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

void CRuledOrv::SetTiming(const Timing& t)
{
    static Timing stored;
    stored = t;
    g_ruledOrvTiming.store(&stored);
}

CRuledOrv::AgentMaker CRuledOrv::SetAgentMaker(AgentMaker maker)
{
    return g_maker.exchange(maker);
}

CRuledOrv::CRuledOrv(std::string lid, IServerEnityNotify* boxNotify) : m_lid(std::move(lid))
{
    m_boxNotify.store(boxNotify);
    m_key.kind = 0;
    m_key.id = m_lid;
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    m_delayTimer = new QTimer(this);
    m_delayTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, &CRuledOrv::WaitforConnected);
    connect(m_delayTimer, &QTimer::timeout, this, &CRuledOrv::onDelayQueryTimer);
}

CRuledOrv::~CRuledOrv()
{
    m_running.store(false);
    m_gate.close();
    if (m_agent) {
        // The agent's companions call back into this entity until they end.
        m_agent->Disconnect();
        delete m_agent;
        m_agent = nullptr;
    }
    delete m_queryProcess;
    m_queryProcess = nullptr;
}

uint32_t CRuledOrv::Reserved1(int32_t, int32_t, int32_t)
{
    return 0;
}

uint32_t CRuledOrv::Reserved2(int32_t, std::shared_ptr<void> record)
{
    record.reset();
    return 0;
}

uint32_t CRuledOrv::Reserved3(int32_t, std::string, int32_t, void*, std::shared_ptr<void> record)
{
    record.reset();
    return 0;
}

uint32_t CRuledOrv::Reserved4(int32_t, std::shared_ptr<void> record, int32_t)
{
    record.reset();
    return kNotOffered;
}

// ---- connection ------------------------------------------------------------

uint32_t CRuledOrv::Connect(IServerEnityNotify* boxNotify, int32_t, const char* host, int32_t port,
                            const char* session, int32_t useSsl, const char* user, const char* password,
                            int32_t loginType, const char* extra1, const char* extra2)
{
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    m_boxNotify.store(boxNotify);
    m_gate.accept();
    {
        // Written on the entity's thread; GetAutonomyInfo may read from any.
        QMutexLocker lock(&m_mutex);
        m_own.host = text(host);
        m_own.sid = text(session);
        m_own.useSSL = useSsl != 0;
        m_own.userName = text(user);
        m_own.port = port;
        m_own.password = text(password);
    }
    m_loginType = loginType;
    if (!m_agent) {
        m_agent = makeAgent();
        if (!m_agent) {
            qDebug() << "The managed servers are offline to skip processing.";
            if (!m_queryProcess)
                m_queryProcess = new CWendixORVQueryProcess(nullptr);
            SetOnline(false);
            m_running.store(true);
            return kNoAgentMade;
        }
    }
    // The legacy agent knows one server type; the argument does not matter.
    (void)m_agent->Connect(nullptr, 9, m_own.host.c_str(), port, m_own.sid.c_str(), useSsl, m_own.userName.c_str(),
                           m_own.password.c_str(), loginType, text(extra1).c_str(), text(extra2).c_str());
    if (m_logEnabled)
        m_agent->EnableLog(false, true, m_logPath, m_logLevel);
    m_agent->SetEntityNotify(this);
    if (!m_queryProcess) {
        m_queryProcess = new CWendixORVQueryProcess(m_agent);
        m_queryProcess->SetMark(Mark::kAccessRight, 0);
    }
    // Running before the first query: its reply may come from the worker
    // while this thread has not gone on yet, and would be dropped otherwise,
    // leaving the load waiting for rights nobody asks for again.
    m_linkStatus.store(EntityConnecting);
    m_running.store(true);
    m_queryProcess->QueryAccessRight();
    return 0;
}

bool CRuledOrv::Disconnect()
{
    m_running.store(false);
    m_gate.close();
    m_connectTimer->stop();
    m_delayTimer->stop();
    m_linkStatus.store(EntityDisconnected);
    if (m_agent)
        m_agent->Disconnect();
    // After the agent's Disconnect no companion can reach the process.
    delete m_queryProcess;
    m_queryProcess = nullptr;
    return true;
}

uint32_t CRuledOrv::SetEntityNotify(IServerEntityNotify*)
{
    if (m_agent)
        m_agent->SetEntityNotify(this);
    return 0;
}

uint32_t CRuledOrv::Run(int32_t)
{
    m_linkStatus.store(EntityConnecting);
    ReportStatusChange(1);
    m_connectTimer->start(ruledOrvTiming().runTimeoutMs);
    qDebug() << q(m_own.host) << "run w/ sid length:" << m_own.sid.size();
    m_gate.accept();
    if (!m_agent)
        return kNoAgentForRun;
    return m_agent->Run(-1);
}

uint32_t CRuledOrv::Stop()
{
    m_linkStatus.store(EntityDisconnected);
    m_gate.close();
    if (!m_agent)
        return kNoAgentForStop;
    return m_agent->Stop();
}

uint32_t CRuledOrv::RestartWS()
{
    return m_agent ? m_agent->RestartWS() : kNoAgentForRestart;
}

bool CRuledOrv::GetControl(int32_t kind, void** control)
{
    if (!control || kind != ControlPtz)
        return false;
    *control = static_cast<IPTZControl*>(this);
    return true;
}

uint32_t CRuledOrv::SendNoticeRequest(SpReason request)
{
    return m_agent ? m_agent->SendNoticeRequest(std::move(request)) : kNoAgentForRequest;
}

bool CRuledOrv::IsNoticeSupported(int32_t type, int32_t subCode)
{
    return type == int32_t(NoticeType::Calendar_list) || (type == int32_t(NoticeType::Timeline_List) && subCode == 0);
}

uint32_t CRuledOrv::GetServerData(int32_t section, ArdunServerInfo* dest)
{
    if (!dest)
        return 0;
    switch (section) {
    case SectionAccessRight: GetAccessRight(dest->access_right); break;
    case SectionChannelList: GetChannelList(dest->channel_information.channel_list); break;
    case SectionPtzList: GetPtzList(dest->ptz_info_list); break;
    case SectionServerObject: GetServerObject(dest->system_information); break;
    case SectionAutonomyList: GetAutonomyList(dest->autonomy_list); break;
    default: break;
    }
    return 0;
}

bool CRuledOrv::GetAccessRight(AccessRightObj& out)
{
    if (m_agent)
        m_agent->GetAccessRight(out);
    return true;
}

bool CRuledOrv::GetPtzList(LongResponseData::PtzInfoList& out)
{
    if (m_agent)
        m_agent->GetPtzList(out);
    return true;
}

bool CRuledOrv::GetServerObject(SystemInformationObj& out)
{
    if (m_agent)
        m_agent->GetServerObject(out);
    return true;
}

bool CRuledOrv::GetFisheyeSupport(SystemInformation::FisheyeSupportObj& out)
{
    if (m_agent)
        m_agent->GetFisheyeSupport(out);
    return true;
}

void CRuledOrv::SetChannelList(ChannelList list)
{
    if (m_agent)
        m_agent->SetChannelList(std::move(list));
}

bool CRuledOrv::GetChannelList(ChannelList& out)
{
    if (m_agent)
        m_agent->GetChannelList(out);
    stampChannels(out);
    return true;
}

void CRuledOrv::stampChannels(ChannelList& list)
{
    std::string name;
    {
        QMutexLocker lock(&m_mutex);
        name = m_serverName.toStdString();
    }
    for (auto& c : list) {
        if (!c)
            continue;
        auto s = std::make_shared<ChannelInformation::ChannelObj>(*c);
        s->federation_id = m_lid;
        s->server_alias_name = name;
        c = std::move(s);
    }
}

uint32_t CRuledOrv::GetAutonomyInfo(AutonomyConnectInfo* out)
{
    if (!out)
        return 0;
    QMutexLocker lock(&m_mutex);
    out->status = m_centerStatus.load();
    out->statusDetail = m_rawCenterStatus.load();
    out->clientConnectStatus = m_linkStatus.load();
    out->serverType = m_own.serverType;
    out->serverKey = m_own.serverKey;
    out->lid = m_own.lid;
    out->extraText2 = m_own.extraText2;
    out->sid = m_own.sid;
    out->serverName = m_machineName.toStdString();
    out->name = m_serverName.toStdString();
    out->host = m_own.host;
    out->useSSL = m_own.useSSL;
    out->port = m_own.port;
    out->userName = m_own.userName;
    out->password = m_own.password;
    out->modelName = m_own.modelName;
    out->version = m_own.version;
    out->extraText4 = m_own.extraText4;
    out->extraValue = m_own.extraValue;
    out->extraText5 = m_own.extraText5;
    return 0;
}

uint32_t CRuledOrv::EnableLog(bool, bool, std::wstring folder, int32_t level)
{
    m_logPath = folder;
    m_logEnabled = true;
    m_logLevel = uint8_t(level);
    if (!m_agent)
        return kNoAgentForLog;
    return m_agent->EnableLog(false, true, folder, level);
}

uint32_t CRuledOrv::WriteLog(std::string text)
{
    return m_agent ? m_agent->WriteLog(std::move(text)) : kNoAgentForLog;
}

bool CRuledOrv::IsDataReady(NoticeReason::NoticeReasonBase key)
{
    if (!m_queryProcess)
        return false;
    switch (NoticeType(key.type)) {
    case NoticeType::Quick_Data: return m_queryProcess->GetMark(Mark::kQuickData) != 0;
    case NoticeType::Access_Right: return m_queryProcess->GetMark(Mark::kAccessRight) != 0;
    case NoticeType::Fisheye_Support: return m_queryProcess->GetMark(Mark::kFisheyeSupport) != 0;
    case NoticeType::Ptz_List: return m_queryProcess->GetMark(Mark::kPtzList) != 0;
    default: return false;
    }
}

void CRuledOrv::SetOnline(bool online)
{
    m_online.store(online);
    if (online)
        return;
    QMetaObject::invokeMethod(m_connectTimer, "stop", Qt::QueuedConnection);
    if (m_queryProcess)
        m_queryProcess->SetMark(Mark::kAllMarks, 1);
}

uint32_t CRuledOrv::SetDataNotify(IFederateBoxNotify* notify)
{
    m_dataNotify.store(notify);
    return 0;
}

void CRuledOrv::SetServerName(std::string name)
{
    QMutexLocker lock(&m_mutex);
    m_serverName = q(name);
}

uint32_t CRuledOrv::UpdateSession(std::string session)
{
    QMutexLocker lock(&m_mutex);
    m_own.sid = std::move(session);
    return 0;
}

void CRuledOrv::ReportStatusChange(int32_t status)
{
    if (m_centerStatus.exchange(status) == status)
        return;
    if (IFederateBoxNotify* data = m_dataNotify.load()) {
        ArdunServerInfo info;
        info.notice_reason.extra_text = m_own.host;
        info.notice_reason.type = int32_t(NoticeType::Autonomy_list);
        info.notice_reason.action = 23001;
        data->OnFederateBoxDataReady(&info);
    }
}

// ---- Center reports ----------------------------------------------------------

bool CRuledOrv::UpdateAutonomy(std::shared_ptr<AutonomyList::AutonomyListObj> entry)
{
    if (!entry)
        return true;
    const RuledAutonomyParam p = ToAutonomyListObj(*entry);
    bool changed = m_own.host != p.host || m_own.port != p.port || m_own.userName != p.user;
    const bool onlineNow = p.healthStatus == 0 || p.healthStatus == 7;
    if (m_online.load() != onlineNow) {
        m_online.store(onlineNow);
        changed = true;
    }
    const int32_t previous = m_centerStatus.load();
    int32_t status = 18;
    RuledAutonomyParam::EntityStatus(p.healthStatus, &status);
    if (status == 0 && (p.healthStatus == 31 || p.systemHealth != "good"))
        status = 19;
    m_centerStatus.store(status);
    m_rawCenterStatus.store(p.healthStatus);
    if (status != previous) {
        qDebug() << q(p.host) << "ORV update:" << p.healthStatus << onlineNow << "sid length:" << p.token.size();
        changed = true;
    }
    if (m_linkStatus.load() == EntityConnected && status == 1) {
        // The client's own link outranks the Center's "connecting".
        m_centerStatus.store(EntityConnected);
        return true;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_machineName = q(p.machineName);
        m_serverName = q(p.name);
        m_own.serverType = p.serverType;
        m_own.serverKey = m_own.lid = m_own.extraText2 = p.serial;
        m_own.sid = p.token;
        m_own.serverName = p.machineName;
        m_own.name = p.name;
        m_own.host = p.host;
        m_own.port = p.port;
        m_own.userName = p.user;
        m_own.password = p.password;
        m_own.extraText4 = p.authData; // the scrambled camera credential text
        m_own.modelName = p.machineModel;
        m_own.version = p.firmware;
        m_own.extraText5 = p.machineVersion;
        m_own.extraValue = int32_t(entry->autonomy_ch_num);
        m_own.extraByte = p.healthStatus == 31;
        m_own.health = p.systemHealth;
    }
    if (changed) {
        ChannelList channels;
        if (m_agent)
            m_agent->GetChannelList(channels);
        if (!channels.empty()) {
            // The channels go offline until the new link reports them.
            RealtimeEvent::ChannelStatusList offline;
            for (const auto& c : channels) {
                auto s = std::make_shared<RealtimeEvent::ChannelStatusObj>();
                s->channel_guid = c->channel_guid;
                s->living_status.push_back(std::make_shared<RealtimeEvent::LivingStatusObj>());
                offline.push_back(std::move(s));
            }
            if (IFederateBoxNotify* data = m_dataNotify.load())
                data->OnChannelStatusReceived(&offline);
        }
        Disconnect();
        if (IsOnline() && p.healthStatus == 0) {
            const AutonomyConnectInfo own = m_own;
            const uint32_t r = Connect(m_boxNotify.load(), 7, own.host.c_str(), own.port, own.sid.c_str(), 1,
                                       own.userName.c_str(), own.password.c_str(), 0, "", "");
            if (r != 0) {
                qDebug() << "Load ArdunAgentSS fail, err=" << QString::number(r, 16);
                ReportStatusChange(3);
                FinishInitialLoad();
            } else {
                m_connectTimer->start(m_initialLoad.load() ? ruledOrvTiming().connectLoadingMs : ruledOrvTiming().connectLoadedMs);
            }
        } else if (m_initialLoad.load()) {
            m_connectTimer->start(ruledOrvTiming().offlineLoadingMs);
        }
    }
    if (!m_online.load() && m_initialLoad.load()) {
        qDebug() << "The managed servers are offline to skip processing.";
        if (!m_queryProcess)
            m_queryProcess = new CWendixORVQueryProcess(m_agent);
        SetOnline(false);
    }
    return true;
}

// ---- the agent's reports -----------------------------------------------------

uint32_t CRuledOrv::OnNoticeData(ArdunServerInfo* info)
{
    if (!info || !m_running.load())
        return 0;
    // Every record on the legacy notify path is a LegacyServerInfo.
    auto copy = std::make_shared<LegacyServerInfo>(*LegacyAgent::AsLegacy(info));
    if (m_gate.marshal([this, copy] { HandleNotice(copy.get()); }))
        return 0;
    HandleNotice(copy.get());
    return 0;
}

uint64_t CRuledOrv::TimelineMs(uint64_t t, int32_t b, int64_t c, int64_t offset)
{
    return uint64_t(c + int64_t(b) + int64_t(t) - offset) * 1000u;
}

void CRuledOrv::HandleNotice(ArdunServerInfo* info)
{
    if (!m_running.load())
        return;
    IFederateBoxNotify* data = m_dataNotify.load();
    CWendixORVQueryProcess* process = m_queryProcess;
    switch (NoticeType(info->notice_reason.type)) {
    case NoticeType::Quick_Data:
        if (process)
            process->SetMark(Mark::kQuickData, 1);
        m_retryCount.store(0);
        m_linkStatus.store(EntityConnected);
        ReportStatusChange(0);
        QMetaObject::invokeMethod(this, "onNotifyQuickData", Qt::QueuedConnection);
        break;
    case NoticeType::Channel_List:
        if (data) {
            info->notice_reason.extra_text = m_own.host;
            for (auto& c : info->channel_information.channel_list)
                if (c) {
                    c->federation_id = m_own.lid;
                    QMutexLocker lock(&m_mutex);
                    c->server_alias_name = m_serverName.toStdString();
                }
            data->OnFederateBoxDataReady(info);
        }
        break;
    case NoticeType::Access_Right:
        if (process)
            process->SetMark(Mark::kAccessRight, 1);
        QMetaObject::invokeMethod(this, "onNotifyAccessRight", Qt::QueuedConnection);
        break;
    case NoticeType::Fisheye_Support:
        if (process)
            process->SetMark(Mark::kFisheyeSupport, 1);
        break;
    case NoticeType::Ptz_List:
        if (process)
            process->SetMark(Mark::kPtzList, 1);
        break;
    case NoticeType::Timeline_List: {
        auto* legacy = LegacyAgent::AsLegacy(info);
        const int64_t offset = QDateTime::currentDateTime().offsetFromUtc();
        LongResponseData::TimelineList list;
        for (const auto& entry : legacy->timeline_list) {
            if (!entry)
                continue;
            auto e = std::make_shared<LongResponseData::TimelineInfoObj>(*entry);
            e->hint = 0;
            e->command_id = info->notice_reason.command_id;
            for (auto& iv : e->interval_list) {
                if (!iv)
                    continue;
                iv = std::make_shared<LongResponseData::IntervalObj>(*iv);
                iv->start_time = TimelineMs(iv->start_time, legacy->dst_bias, legacy->timezone_bias, offset);
                iv->end_time = TimelineMs(iv->end_time, legacy->dst_bias, legacy->timezone_bias, offset);
            }
            list.push_back(std::move(e));
        }
        if (data)
            data->OnRecordingCodecInfoReady(&list);
        break;
    }
    case NoticeType::Calendar_list:
        if (data)
            data->OnFederateBoxDataReady(info);
        break;
    default: break;
    }
    if (IServerEnityNotify* box = m_boxNotify.load())
        box->ServerUpdateData(EntityKey{m_initialLoad.load() ? 5 : 6, m_lid}, info);
    if (process && process->GetMark(Mark::kAccessRight) && process->GetMark(Mark::kQuickData) &&
        process->GetMark(Mark::kPtzList) && process->GetMark(Mark::kFisheyeSupport))
        m_initialLoad.store(false);
}

void CRuledOrv::onNotifyAccessRight()
{
    if (m_queryProcess && !m_queryProcess->GetMark(Mark::kQuickData))
        m_queryProcess->QueryQuickData();
}

void CRuledOrv::onNotifyQuickData()
{
    if (!m_queryProcess)
        return;
    m_queryProcess->QueryFisheyeSetting();
    // The delayed sequence runs once in the entity's life: a later quick
    // data leaves a finished sequence alone.
    if (!m_delayStep[2])
        m_delayTimer->start(ruledOrvTiming().delayStepMs);
}

void CRuledOrv::onDelayQueryTimer()
{
    if (!m_queryProcess)
        return;
    if (!m_delayStep[0]) {
        m_delayStep[0] = true;
        m_queryProcess->QueryRealtimeChannelStatus();
        m_delayTimer->start(ruledOrvTiming().delayStepMs);
    } else if (!m_delayStep[1]) {
        m_delayStep[1] = true;
        m_queryProcess->QueryPtzList();
        m_delayTimer->start(ruledOrvTiming().delayStepMs);
    } else if (!m_delayStep[2]) {
        m_delayStep[2] = true;
        m_queryProcess->QueryFisheyeSupport();
        m_delayTimer->stop();
    } else {
        m_delayTimer->stop();
    }
}

uint32_t CRuledOrv::OnErrorOccured(const ServerEntityError& error)
{
    if (!m_running.load())
        return 0;
    if (m_gate.marshal([this, error] { HandleError(error); }))
        return 0;
    HandleError(error);
    return 0;
}

void CRuledOrv::HandleError(const ServerEntityError& error)
{
    if (!m_running.load())
        return;
    qDebug() << "CRuledOrv OnErrorOccured:" << q(m_own.host);
    qDebug() << ("CRuledOrv::OnErrorOccured 0x" + QString::number(uint32_t(error.code), 16)) << q(error.message);
    m_linkStatus.store(EntityDisconnected);
    FinishInitialLoad();
}

uint32_t CRuledOrv::OnLogReceived(const RealtimeEvent::LogList& list)
{
    if (!m_running.load())
        return 0;
    if (m_gate.marshal([this, list] { HandleLogs(list); }))
        return 0;
    HandleLogs(list);
    return 0;
}

void CRuledOrv::HandleLogs(const RealtimeEvent::LogList& list)
{
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!m_running.load() || !data)
        return;
    RealtimeEvent::LogList out;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& log : list) {
            if (!log)
                continue;
            auto l = std::make_shared<RealtimeEvent::LogObj>(*log);
            l->nas_name = m_own.serverName;
            l->server_type = m_own.serverType;
            out.push_back(std::move(l));
        }
    }
    data->OnLogReceived(&out);
}

uint32_t CRuledOrv::OnChannelStatusReceived(const RealtimeEvent::ChannelStatusList& list)
{
    if (!m_running.load())
        return 0;
    auto pass = [this](const RealtimeEvent::ChannelStatusList& l) {
        if (IFederateBoxNotify* data = m_dataNotify.load(); data && m_running.load())
            data->OnChannelStatusReceived(&l);
    };
    if (m_gate.marshal([pass, list] { pass(list); }))
        return 0;
    pass(list);
    return 0;
}

void CRuledOrv::FinishInitialLoad()
{
    if (!m_initialLoad.load() || !m_queryProcess)
        return;
    m_initialLoad.store(false);
    m_linkStatus.store(EntityDisconnected);
    if (IServerEnityNotify* box = m_boxNotify.load()) {
        if (!m_queryProcess->GetMark(Mark::kAccessRight)) {
            m_queryProcess->SetMark(Mark::kAccessRight, 1);
            ArdunServerInfo empty;
            empty.notice_reason.type = int32_t(NoticeType::Access_Right);
            box->ServerUpdateData(EntityKey{5, m_lid}, &empty);
        }
        if (!m_queryProcess->GetMark(Mark::kQuickData)) {
            m_queryProcess->SetMark(Mark::kQuickData, 1);
            ArdunServerInfo empty;
            empty.notice_reason.type = int32_t(NoticeType::Quick_Data);
            box->ServerUpdateData(EntityKey{5, m_lid}, &empty);
        }
    }
    SetOnline(false);
}

bool CRuledOrv::WaitforConnected()
{
    if (!m_running.load() || !m_online.load() || m_linkStatus.load() == EntityConnected)
        return true;
    if (!m_initialLoad.load() && m_linkStatus.load() == EntityDisconnected && m_retryCount.load() < 3 &&
        m_queryProcess) {
        restartQueries();
        m_retryCount.fetch_add(1);
        qDebug() << "ruled ORV" << q(m_own.host) << "retry connect " << m_retryCount.load() << " timess";
    }
    if (m_linkStatus.load() == EntityConnecting)
        qDebug() << "vived connect timeout:" << q(m_own.host);
    return false;
}

void CRuledOrv::restartQueries()
{
    m_queryProcess->SetMark(Mark::kAllMarks, 0);
    m_queryProcess->QueryAccessRight();
}

bool CRuledOrv::ConnectTimerActive() const
{
    return m_connectTimer->isActive();
}

int CRuledOrv::ConnectTimerInterval() const
{
    return m_connectTimer->interval();
}

bool CRuledOrv::DelayTimerActive() const
{
    return m_delayTimer->isActive();
}

// ---- controls ----------------------------------------------------------------

IPTZControl* CRuledOrv::agentPtz() const
{
    void* control = nullptr;
    if (!m_agent || !m_agent->GetControl(ControlPtz, &control))
        return nullptr;
    return static_cast<IPTZControl*>(control);
}

uint32_t CRuledOrv::PTZControl(uint32_t requestId, std::string channelId, int32_t command)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZControl(requestId, std::move(channelId), command) : 0xD3100108;
}

uint32_t CRuledOrv::PTZStartMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZStartMove(requestId, std::move(channelId), action) : 0xD3100109;
}

uint32_t CRuledOrv::PTZStopMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZStopMove(requestId, std::move(channelId), action) : 0xD310010A;
}

uint32_t CRuledOrv::PTZGoToPos(uint32_t requestId, std::string channelId, int32_t x, int32_t y)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZGoToPos(requestId, std::move(channelId), x, y) : 0xD310010B;
}

uint32_t CRuledOrv::PTZAddPreset(uint32_t requestId, std::string channelId, int32_t index, std::string name)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZAddPreset(requestId, std::move(channelId), index, std::move(name)) : 0xD310010C;
}

uint32_t CRuledOrv::PTZRemovePreset(uint32_t requestId, std::string channelId, int32_t index, std::string name)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZRemovePreset(requestId, std::move(channelId), index, std::move(name)) : 0xD310010D;
}

uint32_t CRuledOrv::PTZGoToPreset(uint32_t requestId, std::string channelId, int32_t index)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZGoToPreset(requestId, std::move(channelId), index) : 0xD310010E;
}

uint32_t CRuledOrv::PTZEnableAutoCruising(uint32_t requestId, std::string channelId, bool enable)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZEnableAutoCruising(requestId, std::move(channelId), enable) : 0xD310010F;
}

uint32_t CRuledOrv::PTZSetAutoCruisingPresetList(
    uint32_t requestId, std::string channelId, bool enable,
    std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>> presets,
    bool stopWhenPtzUsed)
{
    IPTZControl* c = agentPtz();
    return c ? c->PTZSetAutoCruisingPresetList(requestId, std::move(channelId), enable, std::move(presets),
                                               stopWhenPtzUsed)
             : 0xD3100111;
}

void CRuledOrv::SetProxyConfig(std::shared_ptr<ProxyConfig> config)
{
    m_proxy = std::move(config);
}
