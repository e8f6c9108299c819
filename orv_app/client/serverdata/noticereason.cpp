#include "noticereason.h"
#include "serverdataresult.h"

#include <string_view>

using namespace ServerDataResult;

namespace ArdunAgentData {

JSON_TABLE(NoticeReason::NoticeReasonBase, JSON_ROW("action", &NoticeReason::NoticeReasonBase::action, ReadJsonInt),
           JSON_ROW("type", &NoticeReason::NoticeReasonBase::type, ReadJsonInt),
           JSON_ROW("command_id", &NoticeReason::NoticeReasonBase::command_id, ReadJsonString),
           JSON_ROW("sid", &NoticeReason::NoticeReasonBase::sid, ReadJsonString),
           // Servers echo the session token under "token"; it is kept as the sid.
           JSON_ROW("token", &NoticeReason::NoticeReasonBase::sid, ReadJsonString));

namespace NoticeReason {

namespace {

void PutKey(std::string& s, std::string_view key)
{
    s += '"';
    s += key;
    s += "\":";
}

void PutString(std::string& s, std::string_view key, std::string_view value)
{
    PutKey(s, key);
    s += '"';
    AppendJsonEscaped(s, value);
    s += '"';
}

void PutInt(std::string& s, std::string_view key, int64_t value)
{
    PutKey(s, key);
    s += std::to_string(value);
}

void PutQuotedU64(std::string& s, std::string_view key, uint64_t value)
{
    PutKey(s, key);
    s += '"';
    s += std::to_string(value);
    s += '"';
}

void PutStringList(std::string& s, std::string_view key, const std::vector<std::string>& list)
{
    PutKey(s, key);
    s += '[';
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            s += ',';
        s += '"';
        AppendJsonEscaped(s, list[i]);
        s += '"';
    }
    s += ']';
}

void PutIntList(std::string& s, std::string_view key, const std::vector<int32_t>& list)
{
    PutKey(s, key);
    s += '[';
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            s += ',';
        s += std::to_string(list[i]);
    }
    s += ']';
}

void PutHeaderMembers(std::string& s, const NoticeReasonBase& r)
{
    PutInt(s, "action", r.action);
    s += ',';
    PutInt(s, "type", r.type);
    s += ',';
    PutString(s, "command_id", r.command_id);
    s += ',';
    PutString(s, "sid", r.sid);
    s += ',';
    PutString(s, "token", r.token);
    s += ',';
    PutInt(s, "zsauth_type", r.zsauth_type);
    s += ',';
    PutString(s, "client_ip", r.client_ip);
}

// The layout that a request's type (and action, for type 18) asks for.
NoticeReasonKind InputKindFor(const NoticeReasonBase& r)
{
    switch (r.type) {
    case 19:
    case 22: return NoticeReasonKind::Range19001;
    case 6: return NoticeReasonKind::Metadata6000;
    case 15: return NoticeReasonKind::EventLog15001;
    case 18: return r.action == 18000 ? NoticeReasonKind::Fisheye18000 : NoticeReasonKind::Base;
    default: return NoticeReasonKind::Base;
    }
}

} // namespace

void ReadNoticeReasonObject(const JsonValue* value, NoticeReasonBase& header)
{
    JsonReadRecord(value, header);
}

uint32_t ParseNoticeReason(const char* text, NoticeReasonBase& header)
{
    if (!text)
        return kNoticeNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kNoticeNotJson;
    const JsonValue* server = JsonObjGetNoCase(&doc, "server");
    if (!server || !server->IsObject())
        return kNoticeNoEnvelope;
    const JsonValue* reason = JsonObjGetNoCase(server, "notice_reason");
    if (!reason)
        return kNoticeNoEnvelope;
    ReadNoticeReasonObject(reason, header);
    return 0;
}

bool WriteNoticeReasonObject(const NoticeReasonBase& r, std::string& s)
{
    const NoticeReasonKind want = InputKindFor(r);
    if (want != NoticeReasonKind::Base && r.kind != want)
        return false;
    s += '{';
    PutHeaderMembers(s, r);
    if (want == NoticeReasonKind::Base) {
        s += '}';
        return true;
    }
    s += ", \"input\": {";
    switch (want) {
    case NoticeReasonKind::Range19001: {
        const auto& q = static_cast<const NoticeReason19001&>(r);
        PutInt(s, "stream_id", q.stream_id);
        s += ',';
        PutString(s, "channel_guid", q.channel_guid);
        s += ',';
        PutQuotedU64(s, "start_time", q.start_time);
        s += ',';
        PutQuotedU64(s, "end_time", q.end_time);
        s += ',';
        PutInt(s, "type", q.input_type);
        break;
    }
    case NoticeReasonKind::Metadata6000: {
        const auto& q = static_cast<const NoticeReason6000&>(r);
        PutStringList(s, "zudav_id", q.zudav_id);
        s += ',';
        PutStringList(s, "guid", q.guid);
        s += ',';
        PutStringList(s, "keyword_list", q.keyword_list);
        s += ',';
        if (q.time_diff == 0) {
            PutQuotedU64(s, "start_time", q.start_time);
            s += ',';
            PutQuotedU64(s, "end_time", q.end_time);
            s += ',';
        } else if (q.time_diff > 0) {
            PutQuotedU64(s, "time_diff", static_cast<uint64_t>(q.time_diff));
            s += ',';
        }
        PutInt(s, "start", q.start);
        s += ',';
        PutInt(s, "limit", q.limit);
        break;
    }
    case NoticeReasonKind::EventLog15001: {
        const auto& q = static_cast<const NoticeReason15001&>(r);
        PutInt(s, "log_type", q.log_type);
        s += ',';
        PutInt(s, "max_results", q.max_results);
        s += ',';
        PutIntList(s, "channel_index", q.channel_index);
        s += ',';
        PutIntList(s, "event_id", q.event_id);
        s += ',';
        PutQuotedU64(s, "start_time", q.start_time);
        s += ',';
        PutQuotedU64(s, "end_time", q.end_time);
        break;
    }
    case NoticeReasonKind::Fisheye18000: {
        const auto& q = static_cast<const NoticeReason18000&>(r);
        PutStringList(s, "umsid_list", q.umsid_list);
        break;
    }
    default: break;
    }
    s += "}}";
    return true;
}

uint32_t BuildNoticeRequest(const std::shared_ptr<NoticeReasonBase>& record, std::string& out)
{
    if (!record)
        return kNoticeNoText;
    std::string text = "{\"server\":{\"notice_reason\":";
    if (!WriteNoticeReasonObject(*record, text))
        return kNoticeNoEnvelope;
    text += "}}";
    out = std::move(text);
    return 0;
}

} // namespace NoticeReason
} // namespace ArdunAgentData
