#include "cwritecgi.h"

#include <algorithm>

CWriteCGI::CWriteCGI(const AutonomyConnectInfo& connect) : m_connect(connect) {}

CWriteCGI::~CWriteCGI() = default;

uint32_t CWriteCGI::Init(const std::shared_ptr<ArdunAgentData::ProxyConfig>& proxy)
{
    auto info = std::make_shared<CRestConnectInfo>();
    const int32_t r = info->Init(m_connect.userName.c_str(), m_connect.password.c_str(), m_connect.host.c_str(),
                                 m_connect.useSSL, uint32_t(m_connect.port), CRestConnectInfo::kDefaultTimeoutSeconds,
                                 proxy);
    if (r == -12)
        return kNoHandle;
    if (r != 0)
        return kInitFailed;
    m_info = std::move(info);
    return 0;
}

bool CWriteCGI::SetLogDumper(const std::shared_ptr<CLogDumper>& log)
{
    if (!m_info)
        return false;
    m_info->SetLog(log);
    return true;
}

std::string CWriteCGI::SidPart() const
{
    // The session id is the server's own token; encoded so that no character
    // of it can end the query value early.
    return "&sid=" + CRestTXRX::UrlEncode(m_connect.sid);
}

uint32_t CWriteCGI::Run(const Request& request, std::string& reply)
{
    auto copy = CRestConnectInfo::Clone(m_info);
    if (!copy)
        return request.noConnection;
    copy->SetPort(uint32_t(m_connect.port));
    const std::string credentials = request.credentials ? m_connect.userName + ":" + m_connect.password : "";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(copy);
    }
    const int32_t r = copy->Get(request.path, "", request.query, credentials,
                                request.userAgent ? request.userAgent : "", reply, request.replyLog);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), copy), m_pending.end());
    }
    m_drained.notify_all();
    // A transfer that broke after its 200 status (a cut body, a cancel) did
    // not deliver the reply: the request failed.
    return r >= 0 ? 0 : request.failure;
}

uint32_t CWriteCGI::QuerySystemParam(std::string& reply)
{
    return Run({"/cgi-bin/param.cgi", "action=list&group=System" + SidPart(), true, "Master", 0xD4002033, 0xD4002031},
               reply);
}

uint32_t CWriteCGI::QueryInitInfo(std::string& reply)
{
    return Run({"/cgi-bin/get_init_info.cgi", "standard=1" + SidPart(), true, nullptr, 0xD4002013, 0xD4002011,
                CRestConnectInfo::ReplyLog::LengthOnly},
               reply);
}

uint32_t CWriteCGI::QueryQuickStatus(std::string& reply)
{
    return Run({"/cgi-bin/z_status.cgi", "user=" + CRestTXRX::UrlEncode(m_connect.userName) + "&standard=1" + SidPart(),
                true, "Master", 0xD4002041, 0xD4002041},
               reply);
}

uint32_t CWriteCGI::QueryChannelStatus(std::string& reply)
{
    return Run({"/cgi-bin/zstatusex.cgi", "group=Channel" + SidPart(), true, "Monitor", 0xD4002061, 0xD4002061}, reply);
}

uint32_t CWriteCGI::QueryMultiStreamInfo(std::string& reply)
{
    return Run({"/cgi-bin/getmultistreaminfo.cgi", "sid=" + CRestTXRX::UrlEncode(m_connect.sid), true, "Master",
                0xD4002051, 0xD4002041},
               reply);
}

uint32_t CWriteCGI::QueryCameraCapability(std::string& reply)
{
    return Run({"/cgi-bin/zcapabilities.cgi", "group=Camera" + SidPart(), true, "Master", 0xD4002071, 0xD4002061},
               reply);
}

uint32_t CWriteCGI::QueryAutoCruising(int32_t channelIndex, std::string& reply)
{
    return Run({"/cgi-bin/param.cgi", "action=list&group=Control.CACT&channel_id=" + std::to_string(channelIndex) +
                                          SidPart(),
                true, "Monitor", 0xD4002091, 0xD4002091},
               reply);
}

uint32_t CWriteCGI::QueryLensDefaultTable(std::string& reply)
{
    return Run({"/cgi-bin/surveillance/apis/fisheye.cgi", "act=get_def_table" + SidPart(), false, "Master",
                0xD40020B1, 0xD40020B1},
               reply);
}

uint32_t CWriteCGI::QueryLensUserTable(std::string& reply)
{
    return Run({"/cgi-bin/surveillance/apis/fisheye.cgi", "act=get_user_table" + SidPart(), false, "Master",
                0xD40020B1, 0xD40020B1},
               reply);
}

uint32_t CWriteCGI::QueryDewarpSetting(int32_t channelIndex, std::string& reply)
{
    return Run({"/cgi-bin/surveillance/apis/fisheye.cgi",
                "act=get_dewarp_setting&ch=" + std::to_string(channelIndex) + SidPart(), false, "Master", 0xD4002081,
                0xD4002081},
               reply);
}

uint32_t CWriteCGI::QueryRecordingDates(int32_t channelIndex, const std::string& start, const std::string& end,
                                        std::string& reply)
{
    return Run({"/cgi-bin/zplay.cgi",
                "cmd=checkfile" + SidPart() + "&ch=" + std::to_string(channelIndex) + "&start_time=" + start +
                    "&end_time=" + end + "&ch_type=0&dis_type=1",
                true, "Master", 0xD40020D1, 0xD40020D1},
               reply);
}

uint32_t CWriteCGI::QueryRecordingIntervals(int32_t channelIndex, const std::string& start, const std::string& end,
                                            std::string& reply)
{
    return Run({"/cgi-bin/zplay.cgi",
                "cmd=searchfile" + SidPart() + "&query_type=2&ch=" + std::to_string(channelIndex) +
                    "&start_time=" + start + "&end_time=" + end + "&recording_type=0&stream=0&ch_type=0&dis_type=0",
                true, "Master", 0xD40020E1, 0xD40020E1},
               reply);
}

void CWriteCGI::CancelAllRequests()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto& request : m_pending)
        request->Cancel(true);
    m_drained.wait_for(lock, m_drainLimit, [this] { return m_pending.empty(); });
}

size_t CWriteCGI::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}
