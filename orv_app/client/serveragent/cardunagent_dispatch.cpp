// Notification dispatch: one notice text in, records out to the owner's sink.
// Runs on the notification thread; keeps no state between notices except the
// authentication query form chosen by the quick-data notice's server version.
#include "ardunagentresult.h"
#include "cardunagent.h"

#include "LogRedaction.h"

#include <cstring>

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
    const uint32_t headerResult = NoticeReason::ParseNoticeReason(text, header);
    const std::string commandId = headerResult == 0 ? header.command_id : std::string();

    auto finish = [&](int32_t result) -> uint32_t {
        if (result != 0 && result != 1) {
            if (reportError(commandId, static_cast<uint32_t>(result), text) ==
                static_cast<int32_t>(kDetachedOrNoSource))
                result = static_cast<int32_t>(kDetachedOrNoSource);
        }
        return static_cast<uint32_t>(result);
    };
    if (headerResult != 0)
        return finish(static_cast<int32_t>(headerResult));

    auto withInfo = [&](auto fill, bool copyHeader = true) -> int32_t {
        ArdunServerInfo info;
        if (copyHeader)
            info.notice_reason = header;
        return gate([&](IArdunAgentNotify* s) {
            fill(info);
            return s->OnNoticeData(&info);
        });
    };
    const int32_t type = header.type;
    const int32_t action = header.action;

    switch (type) {
    case -1: { // Error_Occured
        NoticeErrorRecord record;
        CommandResult cr;
        cr.error_code = -1;
        const uint32_t reader = ParseCommandResultNotice(text, cr);
        record.command_id = header.command_id;
        record.error_code = cr.error_code;
        record.error_message = cr.error_message;
        gate([&](IArdunAgentNotify* s) { return s->OnErrorCode(record); });
        return finish(static_cast<int32_t>(reader));
    }
    case 0: {
        SystemInformation::NoticeCapabilityList list;
        if (const uint32_t r = SystemInformation::ParseNoticeCapabilityNotice(text, list))
            return finish(static_cast<int32_t>(r));
        return finish(
            withInfo([&](ArdunServerInfo& i) { i.system_information.notice_capability_list = std::move(list); }));
    }
    case 2: {
        ArdunServerInfo info;
        if (const uint32_t r = ParseQuickDataNotice(text, info))
            return finish(static_cast<int32_t>(r));
        applyVersionGate(info.system_information.server.version);
        return finish(gate([&](IArdunAgentNotify* s) { return s->OnNoticeData(&info); }));
    }
    case 3: {
        ChannelObjList list;
        const uint32_t r =
            action == 3100 ? ParseChannelInformationNotice(text, list) : ParseAutonomyChannelList(text, list);
        if (r)
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.channel_information.channel_list = std::move(list); }));
    }
    case 5: {
        std::shared_ptr<UserAddedResource::View> view;
        if (const uint32_t r = UserAddedResource::ParseViewListNotice(text, view))
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.view = view; }));
    }
    case 6: {
        std::shared_ptr<UserAddedResource::MetaData> md;
        if (action == 6000 || action == 6001) {
            const uint32_t r = action == 6000 ? UserAddedResource::ParseMetadataResourceNotice(text, md)
                                              : UserAddedResource::ParseMetadataTypesNotice(text, md);
            if (r)
                return finish(static_cast<int32_t>(r));
        }
        return finish(withInfo([&](ArdunServerInfo& i) { i.metadata = md; }));
    }
    case 7: {
        std::shared_ptr<UserAddedResource::EMap> emap;
        if (const uint32_t r = UserAddedResource::ParseEmapListNotice(text, emap))
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.emap = emap; }));
    }
    case 8: {
        if (action == 8001 || action == 8020) {
            IvaInfoObj iva;
            const uint32_t r = action == 8001 ? ParseIvaFaceNotice(text, iva) : ParseIvaTaskResultNotice(text, iva);
            if (r)
                return finish(static_cast<int32_t>(r));
            if (action == 8001)
                iva.command_id = header.command_id;
            return finish(gate([&](IArdunAgentNotify* s) { return s->OnSearchResult(iva); }));
        }
        if (action == 8050) {
            RealtimeEvent::ExportByServerResultObj rec;
            if (const uint32_t r = ParseIvaTaskNotice(text, rec))
                return finish(static_cast<int32_t>(r));
            return finish(gate([&](IArdunAgentNotify* s) { return s->OnExportByServerResult(rec); }));
        }
        return 0;
    }
    case 10: {
        AccessRightObj rights;
        if (action != 10001) {
            if (const uint32_t r = ParseAccessRightNotice(text, &rights))
                return finish(static_cast<int32_t>(r));
        }
        return finish(withInfo([&](ArdunServerInfo& i) { i.access_right = rights; }));
    }
    case 11: {
        if (action == 11002) {
            FailoverGroupInfo group;
            if (const uint32_t r = ParseFailoverInformationNotice(text, group))
                return finish(static_cast<int32_t>(r));
            return finish(withInfo([&](ArdunServerInfo& i) { i.failover_group = group; }));
        }
        FailoverTakeoverInfo takeover;
        if (const uint32_t r = ParseFailoverTakeoverNotice(text, takeover))
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.failover_takeover = takeover; }));
    }
    case 12:
    case 17:
    case 18: {
        SystemInformationObj sys;
        if (const uint32_t r = ParseSystemInformationNotice(text, sys))
            return finish(static_cast<int32_t>(r));
        withInfo([&](ArdunServerInfo& i) { i.system_information = sys; });
        return action == 12001 ? 1 : 0;
    }
    case 15: {
        RealtimeEvent::LogList logs;
        const uint32_t r = action == 15001 ? RealtimeEvent::ParseEventLogNotice(text, logs)
                                           : RealtimeEvent::ParseSystemLogNotice(text, logs);
        if (r)
            return finish(static_cast<int32_t>(r));
        for (auto& l : logs) {
            l->source_kind = action == 15001 ? 1 : 0;
            l->server_type = m_serverType == 7 ? 7 : 0;
        }
        return finish(gate([&](IArdunAgentNotify* s) { return s->OnLogReceived(logs); }));
    }
    case 19: {
        LongResponseData::TimelineList list;
        const uint32_t r = action == 19001 ? LongResponseData::ParseTimelineNotice(text, list)
                                           : LongResponseData::ParseTimelineListNotice(text, list);
        if (r)
            return finish(static_cast<int32_t>(r));
        for (auto& t : list) {
            t->action = action;
            t->command_id = header.command_id;
        }
        return finish(gate([&](IArdunAgentNotify* s) { return s->OnRecordingCodecInfo(list); }));
    }
    case 20: {
        LongResponseData::PtzInfoList list;
        if (const uint32_t r = LongResponseData::ParsePtzListNotice(text, list))
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.ptz_info_list = std::move(list); }));
    }
    case 21: {
        RealtimeEvent::ChannelStatusList list;
        if (const uint32_t r = RealtimeEvent::ParseChannelStatusNotice(text, list))
            return m_serverType == 7 ? 1 : finish(static_cast<int32_t>(r));
        const int32_t cb = gate([&](IArdunAgentNotify* s) { return s->OnChannelStatus(list); });
        return m_serverType == 7 ? 1 : finish(cb);
    }
    case 22: {
        LongResponseData::CalendarList list;
        if (const uint32_t r = LongResponseData::ParseCalendarNotice(text, list))
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.calendar_list = std::move(list); }));
    }
    case 23: {
        AutonomyListObjs list;
        if (const uint32_t r = ParseAutonomyListNotice(text, list))
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.autonomy_list = std::move(list); }));
    }
    case 24: {
        if (action != 0 && action != 24001)
            return 0;
        RemovedChannelList list;
        const uint32_t r =
            action == 0 ? ParseRemovedChannelListNotice(text, list) : ParseFailoverChannelListNotice(text, list);
        if (r)
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) {
            if (action == 0)
                i.channel_information.removed_channel_list = std::move(list);
            else
                i.channel_information.failover_channel_list = std::move(list);
        }));
    }
    case 25: {
        ClientOsdDataObj osd;
        if (const uint32_t r = ParseClientOsdNotice(text, osd))
            return finish(static_cast<int32_t>(r));
        return finish(gate([&](IArdunAgentNotify* s) { return s->OnServerObject(osd); }));
    }
    case 29: {
        SipInfoObj sip;
        if (const uint32_t r = ParseSipInfoNotice(text, sip))
            return finish(static_cast<int32_t>(r));
        return finish(withInfo([&](ArdunServerInfo& i) { i.sip_info = sip; }));
    }
    case 30: {
        std::vector<WatermarkChange> changes;
        ParseWatermarkNotice(text, changes); // a partial list is still worth passing on
        return finish(withInfo([&](ArdunServerInfo& i) { i.watermark_changes = std::move(changes); }));
    }
    case 32: return finish(withInfo([](ArdunServerInfo&) {}));
    case 1025: {
        std::string token;
        if (const uint32_t r = ParseTokensNotice(text, token))
            return finish(static_cast<int32_t>(r));
        withInfo([&](ArdunServerInfo& i) { i.token = token; });
        return 0;
    }
    default: return 0;
    }
}
