// Notification dispatch: one notice text in, records out to the owner's sink.
// Runs on the notification thread; keeps no state between notices except the
// authentication query form chosen by the quick-data notice's server version.
#include "ardunagentresult.h"
#include "cardunagent.h"

#include "LogRedaction.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

using namespace ArdunAgentResult;
using namespace ArdunAgentData;

namespace {

// Error records may end up in the owner's logs: keep them short and without
// the secrets a notice can carry (camera and federation credentials, tokens).
constexpr std::size_t kNoticeTextLimit = 512;

std::string noticeExcerpt(const char* text)
{
    if (!text)
        return {};
    std::string line;
    const std::size_t n = std::strlen(text);
    if (!redactSensitiveText(text, n, line))
        line.assign(text, n);
    if (line.size() > kNoticeTextLimit) {
        std::size_t cut = kNoticeTextLimit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut; // never split a UTF-8 character
        line.resize(cut);
        line += "...";
    }
    return line;
}

} // namespace

int32_t CArdunAgent::reportError(const std::string& commandId, uint32_t code, const char* text)
{
    NoticeErrorRecord record;
    record.command_id = commandId;
    record.error_code = static_cast<int32_t>(code);
    ArdunAgentErrorText(record.error_message, static_cast<int32_t>(code));
    record.notice_text = noticeExcerpt(text);
    return gate([&](IArdunAgentNotify* s) { return s->OnErrorCode(record); });
}

// One notice being dispatched: its text and header, and the ways a reader
// hands its records to the owner's sink.
class ArdunNoticeCall {
public:
    ArdunNoticeCall(CArdunAgent& agent, const char* text, const NoticeReason::NoticeReasonBase& header)
        : text(text), header(header), m_agent(agent)
    {
    }

    const char* const text;
    const NoticeReason::NoticeReasonBase& header;
    int32_t action() const { return header.action; }
    int32_t serverType() const { return m_agent.m_serverType; }

    // The sink's answer to `call`, made under the callback gate.
    int32_t deliver(const std::function<int32_t(IArdunAgentNotify*)>& call) { return m_agent.gate(call); }
    // A server-data record carrying this notice's header, filled by `fill`
    // inside the gate and passed to OnNoticeData.
    template <class Fill> int32_t deliverInfo(Fill fill)
    {
        ArdunServerInfo info;
        info.notice_reason = header;
        return deliver([&](IArdunAgentNotify* s) {
            fill(info);
            return s->OnNoticeData(&info);
        });
    }
    void applyVersionGate(const std::string& version) { m_agent.applyVersionGate(version); }

    // The dispatcher's result: 0 and 1 pass; any other code (a reader's or the
    // sink's) is reported to the sink as an error record first.
    uint32_t finish(int32_t result) { return Finish(m_agent, header.command_id, text, result); }
    uint32_t finish(uint32_t result) { return finish(static_cast<int32_t>(result)); }

    static uint32_t Finish(CArdunAgent& agent, const std::string& commandId, const char* text, int32_t result)
    {
        if (result != 0 && result != 1) {
            if (agent.reportError(commandId, static_cast<uint32_t>(result), text) ==
                static_cast<int32_t>(kDetachedOrNoSource))
                result = static_cast<int32_t>(kDetachedOrNoSource);
        }
        return static_cast<uint32_t>(result);
    }

private:
    CArdunAgent& m_agent;
};

namespace {

uint32_t readError(ArdunNoticeCall& n)
{
    NoticeErrorRecord record;
    CommandResult cr;
    cr.error_code = -1;
    const uint32_t reader = ParseCommandResultNotice(n.text, cr);
    record.command_id = n.header.command_id;
    record.error_code = cr.error_code;
    record.error_message = cr.error_message;
    n.deliver([&](IArdunAgentNotify* s) { return s->OnErrorCode(record); });
    return n.finish(reader);
}

uint32_t readCapabilities(ArdunNoticeCall& n)
{
    SystemInformation::NoticeCapabilityList list;
    if (const uint32_t r = SystemInformation::ParseNoticeCapabilityNotice(n.text, list))
        return n.finish(r);
    return n.finish(
        n.deliverInfo([&](ArdunServerInfo& i) { i.system_information.notice_capability_list = std::move(list); }));
}

// The quick-data notice carries its own header; its server version picks the
// authentication query form.
uint32_t readQuickData(ArdunNoticeCall& n)
{
    ArdunServerInfo info;
    if (const uint32_t r = ParseQuickDataNotice(n.text, info))
        return n.finish(r);
    n.applyVersionGate(info.system_information.server.version);
    return n.finish(n.deliver([&](IArdunAgentNotify* s) { return s->OnNoticeData(&info); }));
}

uint32_t readChannels(ArdunNoticeCall& n)
{
    ChannelObjList list;
    const uint32_t r = n.action() == NoticeAction::kChannelInformation ? ParseChannelInformationNotice(n.text, list)
                                                                       : ParseAutonomyChannelList(n.text, list);
    if (r)
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.channel_information.channel_list = std::move(list); }));
}

uint32_t readViews(ArdunNoticeCall& n)
{
    std::shared_ptr<UserAddedResource::View> view;
    if (const uint32_t r = UserAddedResource::ParseViewListNotice(n.text, view))
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.view = view; }));
}

// Other actions pass the header on with no metadata.
uint32_t readMetadata(ArdunNoticeCall& n)
{
    std::shared_ptr<UserAddedResource::MetaData> md;
    if (n.action() == NoticeAction::kMetadataResources || n.action() == NoticeAction::kMetadataTypes) {
        const uint32_t r = n.action() == NoticeAction::kMetadataResources
                               ? UserAddedResource::ParseMetadataResourceNotice(n.text, md)
                               : UserAddedResource::ParseMetadataTypesNotice(n.text, md);
        if (r)
            return n.finish(r);
    }
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.metadata = md; }));
}

uint32_t readEmaps(ArdunNoticeCall& n)
{
    std::shared_ptr<UserAddedResource::EMap> emap;
    if (const uint32_t r = UserAddedResource::ParseEmapListNotice(n.text, emap))
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.emap = emap; }));
}

// Face and task results go to OnSearchResult, server-run exports to
// OnExportByServerResult; other actions are ignored.
uint32_t readIva(ArdunNoticeCall& n)
{
    const int32_t action = n.action();
    if (action == NoticeAction::kIvaFace || action == NoticeAction::kIvaTaskResult) {
        IvaInfoObj iva;
        const uint32_t r =
            action == NoticeAction::kIvaFace ? ParseIvaFaceNotice(n.text, iva) : ParseIvaTaskResultNotice(n.text, iva);
        if (r)
            return n.finish(r);
        // The owner tells a face result from a task result by this action.
        iva.notice_action = action;
        if (action == NoticeAction::kIvaFace)
            iva.command_id = n.header.command_id;
        return n.finish(n.deliver([&](IArdunAgentNotify* s) { return s->OnSearchResult(iva); }));
    }
    if (action == NoticeAction::kIvaExportByServer) {
        RealtimeEvent::ExportByServerResultObj rec;
        if (const uint32_t r = ParseIvaTaskNotice(n.text, rec))
            return n.finish(r);
        return n.finish(n.deliver([&](IArdunAgentNotify* s) { return s->OnExportByServerResult(rec); }));
    }
    return kOk;
}

uint32_t readAccessRights(ArdunNoticeCall& n)
{
    AccessRightObj rights;
    if (n.action() != NoticeAction::kAccessRightBare) {
        if (const uint32_t r = ParseAccessRightNotice(n.text, &rights))
            return n.finish(r);
    }
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.access_right = rights; }));
}

uint32_t readFailover(ArdunNoticeCall& n)
{
    if (n.action() == NoticeAction::kFailoverGroup) {
        FailoverGroupInfo group;
        if (const uint32_t r = ParseFailoverInformationNotice(n.text, group))
            return n.finish(r);
        return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.failover_group = group; }));
    }
    FailoverTakeoverInfo takeover;
    if (const uint32_t r = ParseFailoverTakeoverNotice(n.text, takeover))
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.failover_takeover = takeover; }));
}

// Server, time and fisheye information share one record. The sink's answer is
// not reported: the answer to the client's own query is handled quietly.
uint32_t readSystemInformation(ArdunNoticeCall& n)
{
    SystemInformationObj sys;
    if (const uint32_t r = ParseSystemInformationNotice(n.text, sys))
        return n.finish(r);
    n.deliverInfo([&](ArdunServerInfo& i) { i.system_information = sys; });
    return n.action() == NoticeAction::kServerInfoQuery ? kHandledQuietly : kOk;
}

uint32_t readLogs(ArdunNoticeCall& n)
{
    const bool eventLog = n.action() == NoticeAction::kEventLog;
    RealtimeEvent::LogList logs;
    const uint32_t r =
        eventLog ? RealtimeEvent::ParseEventLogNotice(n.text, logs) : RealtimeEvent::ParseSystemLogNotice(n.text, logs);
    if (r)
        return n.finish(r);
    for (auto& l : logs) {
        l->source_kind = eventLog ? 1 : 0;
        l->server_type = n.serverType() == 7 ? 7 : 0;
    }
    return n.finish(n.deliver([&](IArdunAgentNotify* s) { return s->OnLogReceived(logs); }));
}

uint32_t readTimelines(ArdunNoticeCall& n)
{
    LongResponseData::TimelineList list;
    const uint32_t r = n.action() == NoticeAction::kTimeline ? LongResponseData::ParseTimelineNotice(n.text, list)
                                                             : LongResponseData::ParseTimelineListNotice(n.text, list);
    if (r)
        return n.finish(r);
    for (auto& t : list) {
        t->action = n.action();
        t->command_id = n.header.command_id;
    }
    return n.finish(n.deliver([&](IArdunAgentNotify* s) { return s->OnRecordingCodecInfo(list); }));
}

uint32_t readPtzList(ArdunNoticeCall& n)
{
    LongResponseData::PtzInfoList list;
    if (const uint32_t r = LongResponseData::ParsePtzListNotice(n.text, list))
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.ptz_info_list = std::move(list); }));
}

// A Center (server type 7) sends channel states it does not expect answers
// to: neither a reader's failure nor the sink's answer is reported there.
uint32_t readChannelStatus(ArdunNoticeCall& n)
{
    const bool center = n.serverType() == 7;
    RealtimeEvent::ChannelStatusList list;
    if (const uint32_t r = RealtimeEvent::ParseChannelStatusNotice(n.text, list))
        return center ? kHandledQuietly : n.finish(r);
    const int32_t cb = n.deliver([&](IArdunAgentNotify* s) { return s->OnChannelStatus(list); });
    return center ? kHandledQuietly : n.finish(cb);
}

uint32_t readCalendar(ArdunNoticeCall& n)
{
    LongResponseData::CalendarList list;
    if (const uint32_t r = LongResponseData::ParseCalendarNotice(n.text, list))
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.calendar_list = std::move(list); }));
}

uint32_t readAutonomyList(ArdunNoticeCall& n)
{
    AutonomyListObjs list;
    if (const uint32_t r = ParseAutonomyListNotice(n.text, list))
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.autonomy_list = std::move(list); }));
}

// Action 0: channels removed; failover channels: the failover list; other
// actions are ignored.
uint32_t readRemovedChannels(ArdunNoticeCall& n)
{
    const int32_t action = n.action();
    if (action != 0 && action != NoticeAction::kFailoverChannels)
        return kOk;
    RemovedChannelList list;
    const uint32_t r =
        action == 0 ? ParseRemovedChannelListNotice(n.text, list) : ParseFailoverChannelListNotice(n.text, list);
    if (r)
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) {
        if (action == 0)
            i.channel_information.removed_channel_list = std::move(list);
        else
            i.channel_information.failover_channel_list = std::move(list);
    }));
}

uint32_t readClientOsd(ArdunNoticeCall& n)
{
    ClientOsdDataObj osd;
    if (const uint32_t r = ParseClientOsdNotice(n.text, osd))
        return n.finish(r);
    return n.finish(n.deliver([&](IArdunAgentNotify* s) { return s->OnServerObject(osd); }));
}

uint32_t readSipInfo(ArdunNoticeCall& n)
{
    SipInfoObj sip;
    if (const uint32_t r = ParseSipInfoNotice(n.text, sip))
        return n.finish(r);
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.sip_info = sip; }));
}

uint32_t readWatermarks(ArdunNoticeCall& n)
{
    std::vector<WatermarkChange> changes;
    ParseWatermarkNotice(n.text, changes); // a partial list is still worth passing on
    return n.finish(n.deliverInfo([&](ArdunServerInfo& i) { i.watermark_changes = std::move(changes); }));
}

// The header alone is passed on.
uint32_t readEventRule(ArdunNoticeCall& n)
{
    return n.finish(n.deliverInfo([](ArdunServerInfo&) {}));
}

// The sink's answer is not reported.
uint32_t readTokens(ArdunNoticeCall& n)
{
    std::string token;
    if (const uint32_t r = ParseTokensNotice(n.text, token))
        return n.finish(r);
    n.deliverInfo([&](ArdunServerInfo& i) { i.token = token; });
    return kOk;
}

struct NoticeRoute {
    NoticeType type;
    uint32_t (*read)(ArdunNoticeCall&);
};

// Notice types without a row are ignored (result 0).
constexpr NoticeRoute kNoticeRoutes[] = {
    {NoticeType::Error_Occured, readError},
    {NoticeType::Notice_Capability_List, readCapabilities},
    {NoticeType::Quick_Data, readQuickData},
    {NoticeType::Channel_List, readChannels},
    {NoticeType::View_Layout, readViews},
    {NoticeType::Bookmark, readMetadata},
    {NoticeType::EMap, readEmaps},
    {NoticeType::IVA_Agent, readIva},
    {NoticeType::Access_Right, readAccessRights},
    {NoticeType::Failover, readFailover},
    {NoticeType::Server_Info, readSystemInformation},
    {NoticeType::Time_Information, readSystemInformation},
    {NoticeType::Fisheye_Support, readSystemInformation},
    {NoticeType::Log_List, readLogs},
    {NoticeType::Timeline_List, readTimelines},
    {NoticeType::Ptz_List, readPtzList},
    {NoticeType::Channel_Status_List, readChannelStatus},
    {NoticeType::Calendar_list, readCalendar},
    {NoticeType::Autonomy_list, readAutonomyList},
    {NoticeType::Removed_Channel_List, readRemovedChannels},
    {NoticeType::Client_Osd_Data, readClientOsd},
    {NoticeType::SIP_Info, readSipInfo},
    {NoticeType::Watermark_Info, readWatermarks},
    {NoticeType::Event_Rule, readEventRule},
    {NoticeType::Center_User_Disabled, readTokens},
};

} // namespace

uint32_t CArdunAgent::OnDataSourceMessage(const char* text)
{
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (!m_notify || m_detached)
            return kDetachedOrNoSource;
    }
    if (!text)
        return kNullArgument;

    NoticeReason::NoticeReasonBase header;
    if (const uint32_t r = NoticeReason::ParseNoticeReason(text, header))
        return ArdunNoticeCall::Finish(*this, std::string(), text, static_cast<int32_t>(r));

    const auto route = std::find_if(std::begin(kNoticeRoutes), std::end(kNoticeRoutes),
                                    [&](const NoticeRoute& r) { return static_cast<int32_t>(r.type) == header.type; });
    if (route == std::end(kNoticeRoutes))
        return kOk;
    ArdunNoticeCall call(*this, text, header);
    return route->read(call);
}
