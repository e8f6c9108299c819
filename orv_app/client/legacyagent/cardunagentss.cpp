#include "cardunagentss.h"

#include "clogdumper.h"
#include "jsonaccess.h"
#include "legacyparsers.h"
#include "legacytextreplies.h"
#include "noticetype.h"

#include <QByteArray>
#include <QDomDocument>

#include <netdb.h>

#include <algorithm>

using namespace ArdunAgentData;
using LegacyAgent::LegacyServerInfo;
using CruisingList =
    std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>;

namespace {

int32_t T(NoticeType t)
{
    return int32_t(t);
}

bool resolves(const std::string& host, uint32_t port)
{
    addrinfo* result = nullptr;
    const std::string service = std::to_string(port);
    const int r = getaddrinfo(host.c_str(), service.c_str(), nullptr, &result);
    if (result)
        freeaddrinfo(result);
    return r == 0;
}

// The legacy code of a client PTZ action; -1 for an action without one.
int32_t legacyActionCode(int32_t action)
{
    if (action >= 0 && action <= 11)
        return action;
    if (action == 12)
        return 13; // home
    if (action == 13)
        return 20; // auto focus
    return -1;
}

} // namespace

IServerEntity* CreateArdunAgentSS()
{
    return new CArdunAgentSS;
}

CArdunAgentSS::CArdunAgentSS() = default;

CArdunAgentSS::~CArdunAgentSS() = default;

uint32_t CArdunAgentSS::Connect(IServerEnityNotify*, int32_t serverType, const char* host, int32_t port,
                                const char* session, int32_t useSsl, const char* user, const char* password, int32_t,
                                const char*, const char*)
{
    m_serverType = serverType;
    m_connect.host = host ? host : "";
    m_connect.sid = session ? session : "";
    m_connect.useSSL = useSsl != 0;
    m_connect.userName = user ? user : "";
    m_connect.password = password ? password : "";
    m_connect.port = port;
    if (!resolves(m_connect.host, uint32_t(port))) {
        std::string bare = m_connect.host;
        bare.erase(std::remove_if(bare.begin(), bare.end(), [](char c) { return c == '[' || c == ']'; }), bare.end());
        if (!resolves(bare, uint32_t(port)))
            return kUnresolved;
    }
    auto info = std::make_shared<CRestConnectInfo>();
    const int32_t init = info->Init(m_connect.userName.c_str(), m_connect.password.c_str(), m_connect.host.c_str(),
                                    m_connect.useSSL, uint32_t(port), CRestConnectInfo::kDefaultTimeoutSeconds,
                                    m_proxy);
    if (m_log && init == 0)
        info->SetLog(m_log);
    m_info = info;
    uint32_t result = init == 0 ? 0 : init == -12 ? uint32_t(kNoHandle) : uint32_t(kSetupRefused);
    if (!m_cache) {
        auto cache = std::make_unique<CQueryCache>(m_connect);
        result = cache->Init(m_proxy);
        if (result)
            return result;
        cache->SetNotify(this);
        if (m_log)
            cache->SetLog(m_log);
        m_cache = std::move(cache);
    }
    if (!m_crossMatch) {
        auto cross = std::make_unique<CCrossMatch>(m_connect);
        if (const uint32_t r = cross->Init(m_proxy))
            return r;
        cross->SetNotify(this);
        m_crossMatch = std::move(cross);
    }
    std::lock_guard<std::mutex> lock(m_notifyMutex);
    if (m_notify)
        return result;
    m_notifyStarted = false;
    auto notify = std::make_unique<CNotifyProcess>(m_connect);
    result = notify->Init(m_proxy);
    if (result == 0) {
        notify->SetNotify(this);
        notify->SetCrossMatch(m_crossMatch.get());
        if (m_log)
            notify->SetLogDumper(m_log);
        m_notify = std::move(notify);
    }
    return result;
}

bool CArdunAgentSS::Disconnect()
{
    // The stream first: its change signals start queries of the cache.
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        if (m_notify) {
            m_notify->Stop();
            m_notify.reset();
        }
    }
    // Then the cross match: its job may still ask the query cache for a
    // whole new list.
    if (m_crossMatch) {
        m_crossMatch->Stop();
        m_crossMatch.reset();
    }
    if (m_cache) {
        m_cache->Cancel();
        if (m_cache->Close()) {
            m_cache.reset();
        } else {
            // Queries that outlived every cancel still use the cache and this
            // agent's sink: freeing either would let them write into freed
            // memory, so the cache is left to them (logged by Close).
            (void)m_cache.release();
        }
    }
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_record.channel_information.channel_list.clear();
    return true;
}

uint32_t CArdunAgentSS::SetEntityNotify(IServerEntityNotify* notify)
{
    if (!notify)
        return kNullSink;
    m_sink = notify;
    return 0;
}

bool CArdunAgentSS::GetControl(int32_t kind, void** control)
{
    if (!control)
        return false;
    switch (kind) {
    case ControlAuthentication: *control = static_cast<IAuthenticationControl*>(this); return true;
    case ControlPtz: *control = static_cast<IPTZControl*>(this); return true;
    case ControlView:
    case ControlEmap: *control = nullptr; return true;
    case ControlFisheye: *control = static_cast<IORVFisheyeEntity*>(this); return true;
    default: return false;
    }
}

uint32_t CArdunAgentSS::SendNoticeRequest(SpReason request)
{
    if (!request)
        return kNotHandled;
    auto range = [&] {
        return request->kind == NoticeReason::NoticeReasonKind::Range19001
                   ? std::static_pointer_cast<NoticeReason::NoticeReason19001>(request)
                   : nullptr;
    };
    switch (NoticeType(request->type)) {
    case NoticeType::Quick_Data:
        if (m_cache)
            m_cache->QueryQuickData();
        return 0;
    case NoticeType::Access_Right:
        if (m_cache)
            m_cache->QueryAccessRight();
        return 0;
    case NoticeType::Fisheye_Support:
        if (m_cache)
            m_cache->QueryFisheyeSupport();
        return 0;
    case NoticeType::Timeline_List:
        if (m_cache)
            m_cache->QueryTimeline(range());
        return 0;
    case NoticeType::Ptz_List:
        if (m_cache)
            m_cache->QueryPtzList();
        return 0;
    case NoticeType::Channel_Status_List:
        if (m_cache)
            m_cache->QueryRealtimeChannelStatus();
        return 0;
    case NoticeType::Calendar_list:
        if (m_cache)
            m_cache->QueryRecordingDate(range());
        return 0;
    default: return kNotHandled;
    }
}

bool CArdunAgentSS::GetAccessRight(AccessRightObj& out)
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    out = m_record.access_right;
    return true;
}

bool CArdunAgentSS::GetPtzList(LongResponseData::PtzInfoList& out)
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    for (const auto& p : m_record.ptz_info_list)
        out.push_back(std::make_shared<LongResponseData::PTZInfoObj>(*p));
    return true;
}

bool CArdunAgentSS::GetServerObject(SystemInformationObj& out)
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    out = m_record.system_information;
    return true;
}

bool CArdunAgentSS::GetChannelList(ChannelList& out)
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_infoMutex);
    for (const auto& c : m_record.channel_information.channel_list)
        if (c->manufacturer.umsid_undefined == 0)
            out.push_back(std::make_shared<ChannelInformation::ChannelObj>(*c));
    return true;
}

bool CArdunAgentSS::GetFisheyeSupport(SystemInformation::FisheyeSupportObj& out)
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    const auto& mine = m_record.system_information.fisheye_support;
    for (const auto& f : mine.customized_camera_list)
        out.customized_camera_list.push_back(std::make_shared<SystemInformation::FisheyeCameraObj>(*f));
    for (const auto& f : mine.default_camera_list)
        out.default_camera_list.push_back(std::make_shared<SystemInformation::FisheyeCameraObj>(*f));
    return true;
}

uint32_t CArdunAgentSS::EnableLog(bool, bool enable, std::wstring folder, int32_t networkLog)
{
    if (!enable || (!networkLog && m_serverType != 7))
        return 0;
    if (!m_info)
        return kLogBeforeConnect;
    auto log = std::make_shared<CLogDumper>();
    m_log = log;
    std::string stem = "ss_http_" + m_connect.host;
    std::replace_if(stem.begin(), stem.end(), [](char c) { return c == '.' || c == ':'; }, '_');
    log->SetMaskText(m_connect.sid.c_str());
    if (const uint32_t r = log->open(folder, stem.c_str()))
        return r;
    // A record keeps the first log it was given.
    if (m_info->Log())
        return kLogRefused;
    m_info->SetLog(log);
    if (m_cache && !m_cache->SetLog(log))
        return kLogRefused;
    std::lock_guard<std::mutex> notifyLock(m_notifyMutex);
    if (m_notify && !m_notify->SetLogDumper(log))
        return kLogRefused;
    return 0;
}

uint32_t CArdunAgentSS::WriteLog(std::string text)
{
    if (m_log)
        WriteAgentLog(*m_log, text.data(), uint32_t(text.size()));
    return 0;
}

void CArdunAgentSS::SetChannelList(ChannelList list)
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_record.channel_information.channel_list = std::move(list);
    LegacyAgent::GrantAllChannelRights(m_record.channel_information.channel_list, m_record.access_right);
}

uint32_t CArdunAgentSS::AuthLogin(uint32_t, bool, bool login, std::shared_ptr<AuthLoginData> result)
{
    if (!result)
        return kNoReply;
    if (!login) {
        result->auth_sid = m_connect.sid;
        return 0;
    }
    auto copy = CRestConnectInfo::Clone(m_info);
    if (!copy)
        return kNoConnection;
    copy->SetPort(uint32_t(m_connect.port));
    std::string encoded;
    Base64Encode(m_connect.password, encoded);
    // The server's sign-in takes the password in its query; the encoded form
    // never reaches the log.
    const std::string pwd = CRestTXRX::UrlEncode(encoded);
    std::string reply;
    if (LegacyLoginRequest(copy, "user=" + CRestTXRX::UrlEncode(m_connect.userName) + "&pwd=" + pwd, reply, pwd) < 0)
        return kSendFailed;
    uint32_t r = 0;
    JsonDocument doc;
    if (reply.empty()) {
        r = kNoReply;
    } else if (!JsonParseText(reply.c_str(), doc)) {
        r = kNotJson;
    } else {
        if (const JsonValue* sid = JsonObjGetNoCase(&doc, "sid"); sid && sid->IsString())
            result->auth_sid = sid->GetString();
        r = result->auth_sid.empty() ? uint32_t(kNoSession) : 0u;
    }
    m_connect.sid = result->auth_sid;
    if (m_log)
        m_log->SetMaskText(m_connect.sid.c_str());
    return r;
}

uint32_t CArdunAgentSS::LogoutSID(uint32_t)
{
    auto copy = CRestConnectInfo::Clone(m_info);
    if (!copy)
        return kNoConnection;
    copy->SetPort(uint32_t(m_connect.port));
    std::string reply;
    if (LegacyLoginRequest(copy, "logout=1&sid=" + CRestTXRX::UrlEncode(m_connect.sid), reply, "") < 0)
        return kSendFailed;
    if (reply.empty())
        return kNoReply;
    JsonDocument doc;
    return JsonParseText(reply.c_str(), doc) ? 0u : uint32_t(kNotJson);
}

std::string CArdunAgentSS::ChannelIndexFromGuid(const std::string& guid)
{
    int32_t number = 0;
    if (guid.size() <= 3 || !CQueryCache::ChannelNumberFromId(guid, number))
        return {};
    return std::to_string(number);
}

uint32_t CArdunAgentSS::PtzCommand(const std::string& channelId, const std::string& commandAndArg)
{
    auto copy = CRestConnectInfo::Clone(m_info);
    if (!copy)
        return kPtzNoConnection;
    copy->SetPort(uint32_t(m_connect.port));
    std::string reply;
    const std::string query =
        "ch=" + ChannelIndexFromGuid(channelId) + commandAndArg + "&sid=" + CRestTXRX::UrlEncode(m_connect.sid);
    if (LegacyPtzRequest(copy, query, reply) < 0)
        return kPtzSendFailed;
    // An empty reply is the server's plain acceptance; any text that is not
    // the number 0 is a refusal.
    size_t i = 0;
    while (i < reply.size() && (reply[i] == ' ' || reply[i] == '\t' || reply[i] == '\r' || reply[i] == '\n'))
        ++i;
    if (i == reply.size())
        return 0;
    int32_t value = 0;
    if (!LegacyAgent::CheckedLeadingInt(reply, value))
        return kPtzRefused;
    return value == 0 ? 0u : uint32_t(kPtzRefused);
}

uint32_t CArdunAgentSS::PTZControl(uint32_t, std::string channelId, int32_t command)
{
    if (!m_info)
        return kPtzNoConnection;
    const int32_t code = legacyActionCode(command);
    if (code < 0)
        return kPtzNoCode;
    return PtzCommand(channelId, "&command=" + std::to_string(code) + "&arg=0%200");
}

uint32_t CArdunAgentSS::PTZStartMove(uint32_t, std::string channelId, PTZcommand::NVR_PTZ_ACTION action)
{
    if (!m_info)
        return kPtzNoConnection;
    const int32_t code = legacyActionCode(int32_t(action));
    if (code < 0)
        return kPtzNoCode;
    return PtzCommand(channelId, "&command=23&arg=" + std::to_string(code) + "%200");
}

uint32_t CArdunAgentSS::PTZStopMove(uint32_t, std::string channelId, PTZcommand::NVR_PTZ_ACTION action)
{
    if (!m_info)
        return kPtzNoConnection;
    const int32_t code = legacyActionCode(int32_t(action));
    if (code < 0)
        return kPtzNoCode;
    return PtzCommand(channelId, "&command=24&arg=" + std::to_string(code) + "%200");
}

uint32_t CArdunAgentSS::PTZGoToPos(uint32_t, std::string channelId, int32_t x, int32_t y)
{
    return PtzCommand(channelId, "&command=14&arg=" + std::to_string(x) + "%20" + std::to_string(y));
}

uint32_t CArdunAgentSS::PTZGoToPreset(uint32_t, std::string channelId, int32_t index)
{
    return PtzCommand(channelId, "&command=12&arg=" + std::to_string(index) + "%200");
}

uint32_t CArdunAgentSS::PTZEnableAutoCruising(uint32_t requestId, std::string channelId, bool enable)
{
    int32_t number = 0;
    if (channelId.size() < 4 || !CQueryCache::ChannelNumberFromId(channelId, number))
        return kPtzNoChannel;
    CruisingList presets;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        const auto& list = m_record.channel_information.channel_list;
        if (number < 0 || size_t(number) >= list.size() || !list[size_t(number)])
            return kPtzNoChannel;
        presets = list[size_t(number)]->auto_cruising.auto_cruising_list;
    }
    return PTZSetAutoCruisingPresetList(requestId, channelId, enable, presets, false);
}

std::string CArdunAgentSS::CruisingDocument(const std::string& channelNumber, bool enable, const CruisingList& presets)
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nvr><channel_id>" + channelNumber +
                      "</channel_id><enabled>" + (enable ? "1" : "0") + "</enabled><list><number>" +
                      std::to_string(presets.size()) + "</number>";
    for (size_t i = 0; i < presets.size(); ++i) {
        if (!presets[i])
            continue;
        const std::string tag = "entry_" + std::to_string(i);
        doc += "<" + tag + "><pset>" + std::to_string(presets[i]->preset_index) + "</pset><interval>" +
               std::to_string(presets[i]->interval) + "</interval><do_snapshot>" +
               (presets[i]->snapshot_support ? "1" : "0") + "</do_snapshot></" + tag + ">";
    }
    return doc + "</list></nvr>";
}

uint32_t CArdunAgentSS::PTZSetAutoCruisingPresetList(uint32_t, std::string channelId, bool enable,
                                                     CruisingList presets, bool)
{
    auto copy = CRestConnectInfo::Clone(m_info);
    if (!copy)
        return kPtzNoConnection;
    copy->SetPort(uint32_t(m_connect.port));
    std::string reply;
    if (LegacyCruisingRequest(copy, m_connect.userName + ":" + m_connect.password,
                              "sid=" + CRestTXRX::UrlEncode(m_connect.sid),
                              CruisingDocument(ChannelIndexFromGuid(channelId), enable, presets), reply) < 0)
        return kPtzSendFailed;
    QDomDocument doc;
    if (!doc.setContent(QByteArray::fromStdString(reply)) || doc.documentElement().isNull())
        return kCruisingRefused;
    const QDomElement root = doc.documentElement();
    const QDomElement ret = root.tagName() == QLatin1String("return") ? root
                                                                      : root.firstChildElement(QStringLiteral("return"));
    if (!ret.isNull() && LegacyAgent::LeadingInt(ret.text().toStdString()) != 0)
        return kCruisingRefused;
    return 0;
}

LegacyServerInfo CArdunAgentSS::Snapshot(int32_t type, int32_t action)
{
    LegacyServerInfo copy = m_record;
    copy.notice_reason.type = type;
    copy.notice_reason.action = action;
    return copy;
}

void CArdunAgentSS::Forward(ArdunServerInfo* info)
{
    if (m_sink)
        m_sink->OnNoticeData(info);
}

uint32_t CArdunAgentSS::OnNoticeData(ArdunServerInfo* info)
{
    if (!info)
        return 0;
    LegacyServerInfo* in = LegacyAgent::AsLegacy(info);
    const int32_t type = in->notice_reason.type;
    const int32_t action = in->notice_reason.action;
    if (type == CCrossMatch::kExchange && m_crossMatch &&
        (action == CCrossMatch::kAskChannels || action == CCrossMatch::kReadAgain || action == CCrossMatch::kChanges)) {
        OnCrossMatchExchange(in);
        return 0;
    }
    LegacyServerInfo snapshot;
    switch (NoticeType(type)) {
    case NoticeType::Quick_Data: {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_record.system_information = in->system_information;
        m_record.takeSystem(in->system());
        m_serverId = LegacyAgent::MakeLegacyServerId(in->mac_address);
        // A later quick data is the server's whole list again: it replaces
        // the list rather than doubling it.
        m_record.channel_information.channel_list = LegacyAgent::CopyChannels(in->channel_information.channel_list);
        if (!in->access_right.channel_right_list.empty())
            m_record.access_right = in->access_right; // read again with the channels
        snapshot = Snapshot(T(NoticeType::Quick_Data));
        break;
    }
    case NoticeType::Channel_List:
        for (auto& c : in->channel_information.channel_list)
            c->retrieve = 2;
        in->notice_reason.type = T(NoticeType::Channel_List);
        in->notice_reason.action = 3000;
        Forward(in);
        return 0;
    case NoticeType::Access_Right: {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_record.access_right = in->access_right;
        m_serverId = LegacyAgent::MakeLegacyServerId(in->mac_address);
        snapshot = Snapshot(T(NoticeType::Access_Right));
        break;
    }
    case NoticeType::Fisheye_Support: {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        auto& mine = m_record.system_information.fisheye_support;
        const auto& theirs = in->system_information.fisheye_support;
        mine.customized_camera_list.clear();
        mine.default_camera_list.clear();
        for (const auto& f : theirs.customized_camera_list)
            mine.customized_camera_list.push_back(std::make_shared<SystemInformation::FisheyeCameraObj>(*f));
        for (const auto& f : theirs.default_camera_list)
            mine.default_camera_list.push_back(std::make_shared<SystemInformation::FisheyeCameraObj>(*f));
        snapshot = Snapshot(T(NoticeType::Fisheye_Support));
        break;
    }
    case NoticeType::Timeline_List: {
        {
            std::lock_guard<std::mutex> lock(m_infoMutex);
            snapshot = Snapshot(T(NoticeType::Timeline_List));
        }
        snapshot.timeline_list = in->timeline_list;
        snapshot.notice_reason.command_id = in->notice_reason.command_id;
        break;
    }
    case NoticeType::Ptz_List: {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_record.ptz_info_list.clear();
        for (const auto& p : in->ptz_info_list)
            m_record.ptz_info_list.push_back(std::make_shared<LongResponseData::PTZInfoObj>(*p));
        snapshot = Snapshot(T(NoticeType::Ptz_List));
        break;
    }
    case NoticeType::Calendar_list: {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_record.calendar_list = in->calendar_list;
        snapshot = Snapshot(T(NoticeType::Calendar_list));
        snapshot.notice_reason.command_id = in->notice_reason.command_id;
        break;
    }
    default: {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        snapshot = Snapshot(type, action);
        break;
    }
    }
    if (type == T(NoticeType::Quick_Data)) {
        // The first quick data opens the stream. Later ones come from its
        // own change signals and leave it open, so no notice is lost.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        if (m_notify && !m_notifyStarted) {
            m_notifyStarted = true;
            m_notify->Start();
            m_notify->SetEnabled(true);
        }
    }
    Forward(&snapshot);
    return 0;
}

void CArdunAgentSS::OnCrossMatchExchange(LegacyServerInfo* in)
{
    switch (in->notice_reason.action) {
    case CCrossMatch::kAskChannels: {
        LegacyServerInfo mine;
        LegacyServerInfo result;
        {
            std::lock_guard<std::mutex> lock(m_infoMutex);
            mine.channel_information.channel_list = LegacyAgent::CopyChannels(m_record.channel_information.channel_list);
            mine.mac_address = m_record.mac_address;
        }
        m_crossMatch->OnCrossMatchData(mine, result);
        return;
    }
    case CCrossMatch::kReadAgain:
        // The whole list again: its quick data replaces the agent's list.
        if (m_cache)
            m_cache->QueryQuickData(true);
        return;
    case CCrossMatch::kChanges: {
        {
            std::lock_guard<std::mutex> lock(m_infoMutex);
            auto& list = m_record.channel_information.channel_list;
            for (const auto& c : in->channel_information.channel_list) {
                if (!c || c->channel_index < 0 || size_t(c->channel_index) >= list.size())
                    continue;
                auto& held = list[size_t(c->channel_index)];
                if (c->retrieve == 1) {
                    auto removed = std::make_shared<ChannelInformation::ChannelObj>(*held);
                    removed->manufacturer.umsid_undefined = 2;
                    removed->retrieve = -1;
                    held = std::move(removed);
                } else {
                    auto copy = std::make_shared<ChannelInformation::ChannelObj>(*c);
                    // The slot keeps the server's channel number.
                    copy->channel_index = held->channel_index;
                    copy->retrieve = -1;
                    held = std::move(copy);
                }
            }
        }
        in->notice_reason.type = T(NoticeType::Channel_List);
        in->notice_reason.action = 3000;
        Forward(in);
        return;
    }
    default: break;
    }
}

uint32_t CArdunAgentSS::OnErrorOccured(const ServerEntityError& error)
{
    return m_sink ? m_sink->OnErrorOccured(error) : 0;
}

uint32_t CArdunAgentSS::OnLogReceived(const RealtimeEvent::LogList& list)
{
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        std::string serverId;
        {
            std::lock_guard<std::mutex> info(m_infoMutex);
            serverId = m_serverId;
        }
        for (const auto& e : list) {
            e->channel_guid = LegacyAgent::MakeLegacyChannelGuid(serverId, e->channel_number);
            e->nas_ip = m_connect.host;
        }
    }
    if (m_sink)
        m_sink->OnLogReceived(list);
    return 0;
}

uint32_t CArdunAgentSS::OnChannelStatusReceived(const RealtimeEvent::ChannelStatusList& list)
{
    return m_sink ? m_sink->OnChannelStatusReceived(list) : 0;
}

void CArdunAgentSS::SetProxyConfig(std::shared_ptr<ProxyConfig> config)
{
    m_proxy = std::move(config);
}

uint32_t CArdunAgentSS::RefreshFisheyeSupport()
{
    if (!m_cache)
        return kNotHandled;
    m_cache->QueryFisheyeSetting();
    return 0;
}
