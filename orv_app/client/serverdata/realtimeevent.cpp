#include "realtimeevent.h"
#include "serverdataresult.h"

#include "jsonaccess.h"

#include <cmath>
#include <limits>

using namespace ServerDataResult;

namespace ArdunAgentData {

using namespace RealtimeEvent;

namespace {
// The one-row nested table of "act_recording_info".
void ReadActRecordingInfo(const JsonValue* v, std::vector<int32_t>& field)
{
    if (v && v->IsObject())
        ReadJsonIntList(JsonObjGetNoCase(v, "channel_idx"), field);
}
} // namespace

JSON_TABLE(LogObj, JSON_ROW("args", &LogObj::args, ReadJsonStringList),
           JSON_ROW("global_channel_id", &LogObj::channel_guid, ReadJsonString),
           JSON_ROW("UTC_time_s", &LogObj::date_time, ReadJsonUInt64FromString),
           JSON_ROW("event_id", &LogObj::event_id, ReadJsonInt),
           JSON_ROW("is_point_event", &LogObj::is_point_event, ReadJsonBool),
           JSON_ROW("is_start_event", &LogObj::is_start_event, ReadJsonBool),
           JSON_ROW("level", &LogObj::level, ReadJsonInt), JSON_ROW("nas_ip", &LogObj::nas_ip, ReadJsonString),
           JSON_ROW("nas_name", &LogObj::nas_name, ReadJsonString),
           JSON_ROW("source_ip", &LogObj::source_ip, ReadJsonString),
           JSON_ROW("source_name", &LogObj::source_name, ReadJsonString),
           JSON_ROW("user", &LogObj::user, ReadJsonString),
           JSON_ROW("act_recording_info", &LogObj::channel_idx, ReadActRecordingInfo));

JSON_TABLE(LivingStatusObj, JSON_ROW("connection_status", &LivingStatusObj::connection_status, ReadJsonInt),
           JSON_ROW("current_bitrate", &LivingStatusObj::current_bitrate, ReadJsonReal),
           JSON_ROW("current_fps", &LivingStatusObj::current_fps, ReadJsonReal),
           JSON_ROW("idx", &LivingStatusObj::idx, ReadJsonInt));

JSON_TABLE(ChannelStatusObj::RecordedStatistic,
           JSON_ROW("alarm_rec_days", &ChannelStatusObj::RecordedStatistic::alarm_rec_days, ReadJsonInt),
           JSON_ROW("alarm_rec_size", &ChannelStatusObj::RecordedStatistic::alarm_rec_size, ReadJsonInt),
           JSON_ROW("normal_rec_days", &ChannelStatusObj::RecordedStatistic::normal_rec_days, ReadJsonInt),
           JSON_ROW("normal_rec_size", &ChannelStatusObj::RecordedStatistic::normal_rec_size, ReadJsonInt));

JSON_TABLE(ChannelStatusObj::RecordingStatus,
           JSON_ROW("alarm_rec_in_process", &ChannelStatusObj::RecordingStatus::alarm_rec_in_process, ReadJsonBool),
           JSON_ROW("manual_rec_in_process", &ChannelStatusObj::RecordingStatus::manual_rec_in_process, ReadJsonBool),
           JSON_ROW("pre_rec_in_process", &ChannelStatusObj::RecordingStatus::pre_rec_in_process, ReadJsonBool),
           JSON_ROW("schedule_rec_in_process", &ChannelStatusObj::RecordingStatus::schedule_rec_in_process,
                    ReadJsonBool));

JSON_TABLE(ChannelStatusObj, JSON_ROW("channel_guid", &ChannelStatusObj::channel_guid, ReadJsonString),
           JSON_ROW_LIST("living_status", &ChannelStatusObj::living_status),
           JSON_ROW_NESTED("recorded_statistic", &ChannelStatusObj::recorded_statistic),
           JSON_ROW_NESTED("recording_status", &ChannelStatusObj::recording_status));

namespace {

const JsonValue* RealtimeList(const JsonDocument& doc, const char* key, bool& pathOk)
{
    const JsonValue* rt = JsonObjGetNoCase(JsonNoticeServer(doc), "realtime_event");
    pathOk = rt && rt->IsObject();
    return pathOk ? JsonObjGetNoCase(rt, key) : nullptr;
}

void ReadCams(const JsonValue* data, std::vector<std::string>& out)
{
    const JsonValue* cams = JsonObjGetNoCase(data, "cams");
    if (!cams || !cams->IsArray())
        return;
    for (const auto& c : cams->GetArray()) {
        std::string guid;
        if (c.IsObject() && JsonReadString(&c, "guid", guid))
            out.push_back(std::move(guid));
    }
}

void ReadDecimalText(const JsonValue* obj, const char* key, double& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    if (v && v->IsString())
        field = ParseDecimalReal(std::string_view(v->GetString(), v->GetStringLength()));
}

// Cuts text to at most max bytes without splitting a UTF-8 sequence, so the
// kept text stays valid for the OSD renderer and for any later JSON writer.
void CutUtf8(std::string& text, size_t max)
{
    if (text.size() <= max)
        return;
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

} // namespace

namespace RealtimeEvent {

uint32_t ParseEventLogNotice(const char* text, LogList& list)
{
    if (!text)
        return kLogListNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kLogListBad;
    bool pathOk = false;
    const JsonValue* logs = RealtimeList(doc, "log_list", pathOk);
    if (!pathOk)
        return kLogListBad;
    ReadJsonRecordList(logs, list);
    return 0;
}

uint32_t ParseSystemLogNotice(const char* text, LogList& list)
{
    if (!text)
        return kLogListNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kLogListBad;
    bool pathOk = false;
    const JsonValue* logs = RealtimeList(doc, "log_list", pathOk);
    if (!pathOk)
        return kLogListBad;
    if (!logs || !logs->IsArray())
        return 0;
    for (const auto& e : logs->GetArray()) {
        if (!e.IsObject())
            continue;
        auto log = std::make_shared<LogObj>();
        ReadJsonStringList(JsonObjGetNoCase(&e, "args"), log->args);
        JsonReadString(&e, "channel_guid", log->channel_guid);
        ReadJsonUInt64FromString(JsonObjGetNoCase(&e, "date_time"), log->date_time);
        JsonReadInt(&e, "event_id", log->event_id);
        JsonReadBool(&e, "is_point_event", log->is_point_event);
        JsonReadBool(&e, "is_start_event", log->is_start_event);
        JsonReadInt(&e, "level", log->level);
        JsonReadString(&e, "nas_ip", log->nas_ip);
        JsonReadString(&e, "nas_name", log->nas_name);
        JsonReadString(&e, "source_ip", log->source_ip);
        JsonReadString(&e, "source_name", log->source_name);
        JsonReadString(&e, "user", log->user);
        const JsonValue* idx = JsonObjGetNoCase(JsonObjGetNoCase(&e, "act_recording_info"), "channel_idx");
        if (idx && idx->IsArray()) {
            for (const auto& i : idx->GetArray()) {
                if (i.IsNumber())
                    log->channel_idx.push_back(JsonGetInt32(&i));
            }
        }
        if (const JsonValue* extra = JsonObjGetNoCase(&e, "extra")) {
            JsonReadString(extra, "result_id", log->result_id);
            JsonReadString(extra, "result_path", log->result_path);
            JsonReadString(extra, "provider_id", log->provider_id);
        }
        list.push_back(std::move(log));
    }
    return 0;
}

uint32_t ParseChannelStatusNotice(const char* text, ChannelStatusList& list)
{
    if (!text)
        return kChannelStatusNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kChannelStatusBad;
    bool pathOk = false;
    const JsonValue* direct = RealtimeList(doc, "channel_status_list", pathOk);
    if (!pathOk)
        return kChannelStatusBad;
    if (direct) {
        ReadJsonRecordList(direct, list);
        return 0;
    }
    const JsonValue* servers = RealtimeList(doc, "autonomy_list", pathOk);
    if (!servers)
        return kChannelStatusBad;
    if (servers->IsArray()) {
        for (const auto& s : servers->GetArray()) {
            if (!s.IsObject())
                continue;
            const JsonValue* channels = JsonObjGetNoCase(&s, "channel_status_list");
            if (channels && channels->IsArray())
                ReadJsonRecordList(channels, list);
        }
    }
    return 0;
}

} // namespace RealtimeEvent

uint32_t ParseClientOsdNotice(const char* text, ClientOsdDataObj& r)
{
    if (!text)
        return kClientOsdNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kClientOsdBad;
    bool pathOk = false;
    const JsonValue* osd = RealtimeList(doc, "client_osd_data", pathOk);
    if (!pathOk || !osd)
        return kClientOsdBad;
    if (!osd->IsObject())
        return 0;
    JsonReadInt(osd, "type", r.type);
    if (JsonReadString(osd, "osd_text", r.osd_text))
        CutUtf8(r.osd_text, kMaxOsdTextBytes);
    if (const JsonValue* t = JsonObjGetNoCase(osd, "utc_time"); t && t->IsNumber()) {
        if (t->IsUint64()) {
            r.utc_time = t->GetUint64();
        } else {
            // Negative, NaN or oversized times have no meaning; clamp instead of
            // converting out of range.
            const double d = t->GetDouble();
            r.utc_time = !(d > 0.0)                    ? 0
                         : d >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max()
                                                       : static_cast<uint64_t>(d);
        }
    }
    const JsonValue* data = JsonObjGetNoCase(osd, "data");
    if (!data || !data->IsObject())
        return 0;
    if (r.type == 1) {
        JsonReadString(data, "user_name", r.user_name);
        JsonReadString(data, "terminal_name", r.terminal_name);
        JsonReadString(data, "local_date", r.local_date);
        JsonReadString(data, "event_name", r.event_name);
        JsonReadString(data, "card_id", r.card_id);
        ReadCams(data, r.cams);
    } else if (r.type == 2) {
        JsonReadString(data, "robot_guid", r.robot_guid);
        JsonReadString(data, "robot_name", r.robot_name);
        JsonReadString(data, "local_date", r.robot_local_date);
        JsonReadInt(data, "position_x", r.position_x);
        JsonReadInt(data, "position_y", r.position_y);
        ReadDecimalText(data, "direction", r.direction);
        ReadDecimalText(data, "gps_la", r.gps_la);
        ReadDecimalText(data, "gps_lo", r.gps_lo);
        JsonReadInt(JsonObjGetNoCase(data, "robot_status"), "stats", r.stats);
        ReadCams(data, r.robot_cams);
    }
    return 0;
}

uint32_t ParseSipInfoNotice(const char* text, SipInfoObj& r)
{
    if (!text)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kSipInfoBad;
    const JsonValue* sip = JsonObjGetNoCase(JsonNoticeServer(doc), "sipinfo_list");
    if (!sip)
        return kSipInfoBad;
    JsonReadString(sip, "sip_notify_id", r.sip_notify_id);
    JsonReadString(sip, "channel_guid", r.channel_guid);
    if (!JsonReadInt(sip, "status", r.status))
        r.status = -1;
    return 0;
}

} // namespace ArdunAgentData
