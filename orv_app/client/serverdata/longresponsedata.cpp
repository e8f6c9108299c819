#include "longresponsedata.h"
#include "serverdataresult.h"

#include "jsonaccess.h"

using namespace ServerDataResult;

namespace ArdunAgentData {

using namespace LongResponseData;

JSON_TABLE(PTZInfoObj::PresetCapability,
           JSON_ROW("max_preset_count", &PTZInfoObj::PresetCapability::max_preset_count, ReadJsonInt),
           JSON_ROW("set_index_support", &PTZInfoObj::PresetCapability::set_index_support, ReadJsonBool),
           JSON_ROW("set_name_support", &PTZInfoObj::PresetCapability::set_name_support, ReadJsonBool));

JSON_TABLE(PTZInfoObj::PresetInfo,
           JSON_ROW("preset_name_list", &PTZInfoObj::PresetInfo::preset_name_list, ReadJsonStringList),
           JSON_ROW("preset_number", &PTZInfoObj::PresetInfo::preset_number, ReadJsonInt));

JSON_TABLE(PTZInfoObj, JSON_ROW("channel_guid", &PTZInfoObj::channel_guid, ReadJsonString),
           JSON_ROW("ptz_capability", &PTZInfoObj::ptz_capability, ReadJsonInt),
           JSON_ROW_NESTED("ptz_preset_capability", &PTZInfoObj::ptz_preset_capability),
           JSON_ROW_NESTED("ptz_preset_info", &PTZInfoObj::ptz_preset_info),
           JSON_ROW("ptz_support", &PTZInfoObj::ptz_support, ReadJsonBool));

JSON_TABLE(IntervalObj, JSON_ROW("type", &IntervalObj::type, ReadJsonInt),
           JSON_ROW("start_time", &IntervalObj::start_time, ReadJsonUInt64FromString),
           JSON_ROW("end_time", &IntervalObj::end_time, ReadJsonUInt64FromString),
           JSON_ROW("stream_id", &IntervalObj::stream_id, ReadJsonInt));

JSON_TABLE(TimelineInfoObj, JSON_ROW("channel_guid", &TimelineInfoObj::channel_guid, ReadJsonString),
           JSON_ROW_LIST("interval_list", &TimelineInfoObj::interval_list),
           JSON_ROW("hint", &TimelineInfoObj::hint, ReadJsonInt));

namespace LongResponseData {

namespace {

// The list under server.long_response_data, or null when the path is missing
// (found tells the caller whether the list key exists).
const JsonValue* LongResponseList(const JsonDocument& doc, const char* key)
{
    const JsonValue* data = JsonObjGetNoCase(JsonNoticeServer(doc), "long_response_data");
    if (!data || !data->IsObject())
        return nullptr;
    return JsonObjGetNoCase(data, key);
}

// A list of table-read records under server.long_response_data.<key>:
// badCode when the text or the path is unreadable, noTextCode without text.
template <typename List>
uint32_t ParseRecordListNotice(const char* text, const char* key, uint32_t noTextCode, uint32_t badCode, List& list)
{
    if (!text)
        return noTextCode;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return badCode;
    const JsonValue* records = LongResponseList(doc, key);
    if (!records)
        return badCode;
    ReadJsonRecordList(records, list);
    return 0;
}

void ReadTimeText(const JsonValue* obj, const char* key, uint64_t& field)
{
    ReadJsonUInt64FromString(JsonObjGetNoCase(obj, key), field);
}

} // namespace

uint32_t ParseCalendarNotice(const char* text, CalendarList& list)
{
    if (!text)
        return kCalendarNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kCalendarBad;
    const JsonValue* calendars = LongResponseList(doc, "calendar_list");
    if (!calendars)
        return kCalendarBad;
    if (!calendars->IsArray())
        return 0;
    for (const auto& c : calendars->GetArray()) {
        if (!c.IsObject())
            continue;
        auto calendar = std::make_shared<CalendarObj>();
        JsonReadString(&c, "channel_guid", calendar->channel_guid);
        if (const JsonValue* days = JsonObjGetNoCase(&c, "rec_list"); days && days->IsArray()) {
            for (const auto& d : days->GetArray()) {
                if (!d.IsObject())
                    continue;
                CalendarObj::RecDay day;
                JsonReadString(&d, "date", day.date);
                JsonReadInt(&d, "type", day.type);
                calendar->rec_list.push_back(std::move(day));
            }
        }
        list.push_back(std::move(calendar));
    }
    return 0;
}

uint32_t ParsePtzListNotice(const char* text, PtzInfoList& list)
{
    return ParseRecordListNotice(text, "ptz_list", kPtzListNoText, kPtzListBad, list);
}

uint32_t ParseTimelineListNotice(const char* text, TimelineList& list)
{
    return ParseRecordListNotice(text, "timeline_info_list", kTimelineNoText, kTimelineBad, list);
}

uint32_t ParseTimelineNotice(const char* text, TimelineList& list)
{
    if (!text)
        return kTimelineNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kTimelineBad;
    const JsonValue* timelines = LongResponseList(doc, "timeline_info_list");
    if (!timelines || !timelines->IsArray())
        return kTimelineBad;
    for (const auto& t : timelines->GetArray()) {
        if (!t.IsObject())
            continue;
        auto timeline = std::make_shared<TimelineInfoObj>();
        JsonReadString(&t, "channel_guid", timeline->channel_guid);
        JsonReadInt(&t, "hint", timeline->hint);
        if (const JsonValue* intervals = JsonObjGetNoCase(&t, "interval_list"); intervals && intervals->IsArray()) {
            timeline->codec_interval_list.reserve(intervals->Size());
            for (const auto& i : intervals->GetArray()) {
                if (!i.IsObject())
                    continue;
                auto interval = std::make_shared<IntervalCodecInfoObj>();
                ReadTimeText(&i, "start_time", interval->start_time);
                ReadTimeText(&i, "end_time", interval->end_time);
                JsonReadString(&i, "fourcc", interval->fourcc);
                JsonReadInt(&i, "stream_id", interval->stream_id);
                JsonReadInt(&i, "type", interval->type);
                JsonReadInt(&i, "width", interval->width);
                JsonReadInt(&i, "height", interval->height);
                JsonReadInt(&i, "audio_type", interval->audio_type);
                JsonReadInt(&i, "sample_rate", interval->sample_rate);
                int32_t n = 0;
                if (JsonReadInt(&i, "bits_per_sample", n))
                    interval->bits_per_sample = static_cast<uint16_t>(n);
                if (JsonReadInt(&i, "audio_channels", n))
                    interval->audio_channels = static_cast<uint16_t>(n);
                timeline->codec_interval_list.push_back(std::move(interval));
            }
        }
        list.push_back(std::move(timeline));
    }
    return 0;
}

} // namespace LongResponseData
} // namespace ArdunAgentData
