#include "legacyparsers.h"

#include "ifederatebox.h"
#include "jsonaccess.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>

#include <cstring>

namespace LegacyAgent {

namespace {

using namespace ArdunAgentData;

// One parsed XML reply.
struct XmlReply {
    QDomDocument doc;
    QDomElement root;
    int32_t returnCode = 0;
    int elementCount = 0;
};

// False when the text is not XML or has no root element. Qt's reader
// resolves no external entity, so a reply cannot make it read a file.
bool openXml(const char* text, XmlReply& reply)
{
    if (!text || !reply.doc.setContent(QByteArray(text)))
        return false;
    reply.root = reply.doc.documentElement();
    if (reply.root.isNull())
        return false;
    const QDomElement ret = reply.root.firstChildElement(QStringLiteral("return"));
    if (!ret.isNull())
        reply.returnCode = LeadingInt(ret.text().toStdString());
    QDomElement e = ret.isNull() ? reply.root.firstChildElement() : ret.nextSiblingElement();
    for (; !e.isNull(); e = e.nextSiblingElement())
        ++reply.elementCount;
    return true;
}

// Forward search among the children of one element: each find starts after
// the child found last; restart() goes back to the first child.
class Cursor {
public:
    explicit Cursor(const QDomElement& parent) : m_parent(parent) {}
    QDomElement find(const QString& name)
    {
        QDomElement e = m_last.isNull() ? m_parent.firstChildElement() : m_last.nextSiblingElement();
        for (; !e.isNull(); e = e.nextSiblingElement())
            if (e.tagName() == name) {
                m_last = e;
                return e;
            }
        return {};
    }
    void restart() { m_last = QDomElement(); }
    bool text(const QString& name, std::string& out)
    {
        const QDomElement e = find(name);
        if (e.isNull())
            return false;
        out = e.text().toStdString();
        return true;
    }
    bool number(const QString& name, int32_t& out)
    {
        std::string t;
        if (!text(name, t))
            return false;
        out = LeadingInt(t);
        return true;
    }
    bool flag(const QString& name, bool& out)
    {
        int32_t v = 0;
        if (!number(name, v))
            return false;
        out = v != 0;
        return true;
    }

private:
    QDomElement m_parent;
    QDomElement m_last;
};

QDomElement channelElement(const XmlReply& reply, size_t k)
{
    return reply.root.firstChildElement(QStringLiteral("ch%1").arg(k));
}

int childCount(const QDomElement& e)
{
    int n = 0;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        ++n;
    return n;
}

double leadingReal(const QString& text)
{
    return ParseDecimalReal(text.toStdString());
}

int32_t attributeInt(const QDomElement& e, const char* name)
{
    return LeadingInt(e.attribute(QString::fromLatin1(name)).toStdString());
}

} // namespace

void ResetLegacyServerObj(LegacySystemInformation& system)
{
    auto& server = system.info.server;
    server.ardun_version = "5.1.1.1111";
    server.orv_is_debug_flag_on = false;
    server.assistpanel_username.clear();
    server.assistpanel_email.clear();
    server.client_version.clear();
    server.user_avatar.clear();
    server.pc_client_required_lower.clear();
}

uint32_t ParseSystemParam(const char* text, AutonomyConnectInfo& connect, LegacySystemInformation& system)
{
    if (!text)
        return kSystemNoText;
    XmlReply reply;
    if (!openXml(text, reply) || reply.returnCode != 0)
        return kSystemUnreadable;
    auto& server = system.info.server;
    auto& time = system.info.time_information;
    Cursor c(reply.root);
    c.text(QStringLiteral("tz"), time.time_zone);
    c.restart();
    c.text(QStringLiteral("ntp_server"), time.ntp_server);
    c.flag(QStringLiteral("ntp_enabled"), time.ntp_enabled);
    std::string v;
    if (c.text(QStringLiteral("server_name"), v))
        server.meros_server_name = server.internal_name = v;
    c.text(QStringLiteral("nas_system_version"), server.meros_version);
    c.text(QStringLiteral("system_version"), server.version);
    c.text(QStringLiteral("model_name"), server.meros_model_name);
    if (c.text(QStringLiteral("build_number"), v))
        server.meros_build_date = server.build_date = v;
    c.text(QStringLiteral("mac_address"), system.mac_address);
    int32_t n = 0;
    if (c.number(QStringLiteral("system_type"), n))
        connect.serverType = n == 1 ? 10 : 9;
    c.text(QStringLiteral("zpkg_version"), server.version);
    c.text(QStringLiteral("zpkg_build_date"), server.build_date);
    // A bias without digits or beyond 32 bits is skipped: the zone's other
    // values still hold.
    if (c.text(QStringLiteral("timezone_bias"), v) && CheckedLeadingInt(v, n))
        system.timezone_bias = int64_t(n) * 60;
    if (c.text(QStringLiteral("dst_bias"), v) && CheckedLeadingInt(v, n) && n >= INT32_MIN / 60 && n <= INT32_MAX / 60)
        system.dst_bias = n * 60;
    return 0;
}

uint32_t ParseChannelRecordSettings(const char* text, ChannelList& channels)
{
    if (!text || channels.empty())
        return kRecordNoText;
    struct Row {
        int32_t umsidUndefined = 0;
        bool schedule = false, manual = false, alarm = false;
    };
    std::vector<Row> rows(channels.size());
    size_t umsidRead = 0;
    XmlReply reply;
    if (openXml(text, reply) && reply.returnCode == 0) {
        for (size_t k = 0; k < size_t(reply.elementCount) && k < rows.size(); ++k) {
            const QDomElement ch = channelElement(reply, k);
            if (ch.isNull())
                continue;
            Cursor c(ch);
            if (c.number(QStringLiteral("umsid_undefined"), rows[k].umsidUndefined))
                ++umsidRead;
            c.flag(QStringLiteral("schedule_rec_enabled"), rows[k].schedule);
            c.flag(QStringLiteral("manual_rec_enabled"), rows[k].manual);
            c.flag(QStringLiteral("alarm_rec_enabled"), rows[k].alarm);
        }
    }
    for (size_t k = 0; k < channels.size(); ++k) {
        channels[k]->manufacturer.umsid_undefined = rows[k].umsidUndefined;
        channels[k]->recording_status.schedule_rec_enabled = rows[k].schedule;
        channels[k]->recording_status.manual_rec_enabled = rows[k].manual;
        channels[k]->recording_status.alarm_rec_enabled = rows[k].alarm;
    }
    return umsidRead == channels.size() ? 0 : kQuickStatusCount;
}

uint32_t ParseChannelStatus(const char* text, const ChannelList& channels, ChannelStatusList& statuses)
{
    if (!text || channels.empty())
        return kStatusNoText;
    XmlReply reply;
    if (!openXml(text, reply) || reply.returnCode != 0)
        return 0;
    for (size_t k = 0; k < size_t(reply.elementCount) && k < channels.size(); ++k) {
        const QDomElement ch = channelElement(reply, k);
        if (ch.isNull())
            continue;
        auto status = std::make_shared<RealtimeEvent::ChannelStatusObj>();
        status->channel_guid = channels[k]->channel_guid;
        auto living = std::make_shared<RealtimeEvent::LivingStatusObj>();
        Cursor c(ch);
        int32_t v = 0;
        c.number(QStringLiteral("connection_status"), living->connection_status);
        if (c.number(QStringLiteral("current_fps"), v))
            living->current_fps = v;
        if (c.number(QStringLiteral("current_bitrate"), v))
            living->current_bitrate = v;
        living->idx = 0;
        status->living_status.push_back(std::move(living));
        statuses.push_back(std::move(status));
    }
    return 0;
}

uint32_t ParseMultiStreamInfo(const char* text, ChannelList& channels)
{
    if (!text || channels.empty())
        return kStreamNoText;
    XmlReply reply;
    if (!openXml(text, reply) || reply.returnCode != 0)
        return kStreamUnreadable;
    for (size_t k = 0; k < size_t(reply.elementCount) && k < channels.size(); ++k) {
        auto& list = channels[k]->stream_info.multi_stream_list;
        list.clear();
        const QDomElement ch = channelElement(reply, k);
        if (ch.isNull())
            continue;
        Cursor c(ch);
        int32_t m = 0;
        c.number(QStringLiteral("stream_no"), m);
        const int32_t present = childCount(ch);
        for (int32_t j = 0; j < m && j < present; ++j) {
            const QDomElement s = ch.firstChildElement(QStringLiteral("stream%1").arg(j));
            if (s.isNull())
                continue;
            auto stream = std::make_shared<ChannelObj::MultiStreamObj>();
            Cursor sc(s);
            std::string id;
            if (sc.text(QStringLiteral("id"), id))
                stream->stream_id = LeadingInt(id);
            sc.text(QStringLiteral("fcc"), stream->video_fcc);
            sc.number(QStringLiteral("resolution"), stream->video_resolution);
            list.push_back(std::move(stream));
        }
    }
    return size_t(reply.elementCount) == channels.size() ? 0u : uint32_t(kStreamNoText);
}

uint32_t ParseCameraCapability(const char* text, ChannelList& channels)
{
    if (!text || channels.empty())
        return kStreamNoText;
    XmlReply reply;
    if (!openXml(text, reply) || reply.returnCode != 0)
        return kCapabilityUnreadable;
    for (size_t k = 0; k < size_t(reply.elementCount) && k < channels.size(); ++k) {
        const QDomElement ch = channelElement(reply, k);
        if (ch.isNull())
            continue;
        Cursor c(ch);
        auto& channel = *channels[k];
        c.flag(QStringLiteral("audio"), channel.audio.audio_recording_support);
        // The older servers cannot play sound to a camera, whatever they say.
        if (!c.find(QStringLiteral("audio_out")).isNull())
            channel.audio.audio_out_support = false;
        if (c.number(QStringLiteral("fisheye_type"), channel.fisheye.fisheye_type))
            channel.fisheye.display_mode = -1;
    }
    return size_t(reply.elementCount) == channels.size() ? 0u : uint32_t(kCapabilityCount);
}

uint32_t ParsePtzCapability(const char* text, const ChannelList& channels, PtzList& ptz)
{
    ptz.clear();
    if (!text || channels.empty())
        return kStreamNoText;
    XmlReply reply;
    if (!openXml(text, reply) || reply.returnCode != 0)
        return kCapabilityUnreadable;
    for (size_t k = 0; k < size_t(reply.elementCount); ++k) {
        const QDomElement ch = channelElement(reply, k);
        if (ch.isNull())
            continue;
        auto record = std::make_shared<LongResponseData::PTZInfoObj>();
        Cursor c(ch);
        c.flag(QStringLiteral("ptz"), record->ptz_support);
        std::string cap;
        if (c.text(QStringLiteral("ptz_capability"), cap)) {
            while (!cap.empty() && (cap.back() == ' ' || cap.back() == '\n' || cap.back() == '\r' || cap.back() == '\t'))
                cap.pop_back();
            record->ptz_capability = LeadingInt(cap);
        }
        std::string presets;
        if (c.text(QStringLiteral("ptz_preset"), presets)) {
            if (k < channels.size())
                record->channel_guid = channels[k]->channel_guid;
            ParsePresetList(presets, record->ptz_preset_info);
        }
        c.find(QStringLiteral("ptz_preset_cap"));
        ptz.push_back(std::move(record));
    }
    return size_t(reply.elementCount) == channels.size() ? 0u : uint32_t(kCapabilityCount);
}

bool ParsePresetList(const std::string& text, LongResponseData::PTZInfoObj::PresetInfo& presets)
{
    presets.preset_name_list.clear();
    if (text.size() < 3) {
        presets.preset_number = text.empty() ? 0 : LeadingInt(text);
        return false;
    }
    int32_t count = LeadingInt(text.substr(0, 3));
    if (count > 10)
        count = 10;
    if (count < 0)
        count = 0;
    presets.preset_number = count;
    const std::string rest = text.substr(3);
    std::string encoded;
    if (rest.compare(0, 2, "xx") == 0) {
        for (int32_t i = 1; i <= count; ++i) {
            Base64Encode("Preset" + std::to_string(i), encoded);
            presets.preset_name_list.push_back(encoded);
        }
        return true;
    }
    size_t pos = 0;
    for (int32_t i = 0; i < count && pos < rest.size(); ++i) {
        if (rest[pos] == '-') {
            pos += 2; // an unnamed preset keeps its place with an empty name
            presets.preset_name_list.emplace_back();
            continue;
        }
        if (pos + 2 > rest.size())
            break;
        const int32_t length = LeadingInt(rest.substr(pos, 2));
        pos += 2;
        std::string name;
        for (int32_t b = 0; b < length && pos + 2 <= rest.size(); ++b, pos += 2) {
            const int hi = HexDigitValue(rest[pos]), lo = HexDigitValue(rest[pos + 1]);
            if (name.size() < 127 && hi >= 0 && lo >= 0)
                name.push_back(char(hi * 16 + lo));
        }
        if (name.empty()) {
            presets.preset_name_list.emplace_back();
        } else {
            Base64Encode(name, encoded);
            presets.preset_name_list.push_back(encoded);
        }
    }
    return true;
}

uint32_t ParseAutoCruising(const char* text, ChannelObj::AutoCruisingInfo& cruising)
{
    if (!text)
        return kCruisingNoText;
    cruising.auto_cruising_list.clear();
    XmlReply reply;
    if (!openXml(text, reply) || reply.returnCode != 0)
        return kCruisingUnreadable;
    Cursor c(reply.root);
    c.flag(QStringLiteral("enabled"), cruising.enabled);
    const QDomElement list = c.find(QStringLiteral("list"));
    if (list.isNull())
        return 0;
    Cursor lc(list);
    int32_t m = 0;
    lc.number(QStringLiteral("number"), m);
    const int32_t present = childCount(list);
    for (int32_t i = 0; i < m && i < present; ++i) {
        const QDomElement entry = list.firstChildElement(QStringLiteral("entry_%1").arg(i));
        if (entry.isNull())
            continue;
        auto preset = std::make_shared<ChannelObj::AutoCruisingInfo::AutoCruisingPreset>();
        Cursor ec(entry);
        ec.number(QStringLiteral("pset"), preset->preset_index);
        ec.number(QStringLiteral("interval"), preset->interval);
        ec.flag(QStringLiteral("do_snapshot"), preset->snapshot_support);
        cruising.auto_cruising_list.push_back(std::move(preset));
    }
    return 0;
}

uint32_t ParseDewarpSetting(const char* text, ChannelObj::FisheyeInfo& fisheye)
{
    if (!text)
        return kDewarpNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kDewarpNotJson;
    const JsonValue* success = JsonObjGetNoCase(&doc, "success");
    if (!success || !success->IsBool() || !success->GetBool()) {
        fisheye.mount_type = -1;
        fisheye.panorama_pan = -1;
        return 0;
    }
    const JsonValue* data = JsonObjGetNoCase(&doc, "data");
    if (data && data->IsObject()) {
        if (const JsonValue* v = JsonObjGetNoCase(data, "mount_type"); v && v->IsNumber())
            fisheye.mount_type = JsonGetInt32(v);
        if (const JsonValue* v = JsonObjGetNoCase(data, "pan"); v && v->IsNumber())
            fisheye.panorama_pan = JsonGetInt32(v);
    }
    return 0;
}

namespace {
// The reply frame of both recording searches: an object whose return is "0"
// and which has a count.
const JsonValue* recordingReply(const char* text, JsonDocument& doc)
{
    if (!JsonParseText(text, doc) || !doc.IsObject())
        return nullptr;
    const JsonValue* ret = JsonObjGetNoCase(&doc, "return");
    if (!ret || !ret->IsString() || std::strcmp(ret->GetString(), "0") != 0)
        return nullptr;
    return JsonObjGetNoCase(&doc, "count");
}
} // namespace

uint32_t ParseRecordingDates(const char* text, CalendarList& calendars)
{
    if (!text)
        return kDatesNoText;
    JsonDocument doc;
    if (!recordingReply(text, doc))
        return kDatesUnreadable;
    const JsonValue* list = JsonObjGetNoCase(&doc, "list");
    if (!list || !list->IsArray())
        return kDatesUnreadable;
    auto calendar = std::make_shared<LongResponseData::CalendarObj>();
    for (const auto& e : list->GetArray()) {
        const JsonValue* date = JsonObjGetNoCase(&e, "date");
        if (!date || !date->IsString())
            continue;
        LongResponseData::CalendarObj::RecDay day;
        day.date = date->GetString();
        day.type = 4;
        calendar->rec_list.push_back(std::move(day));
    }
    calendars.push_back(std::move(calendar));
    return 0;
}

uint32_t ParseRecordingIntervals(const char* text, IntervalList& intervals)
{
    if (!text)
        return kIntervalsNoText;
    JsonDocument doc;
    const JsonValue* count = recordingReply(text, doc);
    if (!count)
        return kIntervalsUnreadable;
    if (count->IsString() && std::strcmp(count->GetString(), "0") == 0)
        return 0;
    const JsonValue* list = JsonObjGetNoCase(&doc, "list");
    if (!list)
        return kIntervalsUnreadable;
    if (!list->IsArray())
        return 0;
    for (const auto& e : list->GetArray()) {
        auto interval = std::make_shared<LongResponseData::IntervalObj>();
        ReadJsonInt(JsonObjGetNoCase(&e, "rec_type"), interval->type);
        ReadJsonUInt64FromString(JsonObjGetNoCase(&e, "start_time"), interval->start_time);
        ReadJsonUInt64FromString(JsonObjGetNoCase(&e, "end_time"), interval->end_time);
        intervals.push_back(std::move(interval));
    }
    return 0;
}

uint32_t ParseLensTable(const char* text, LensList& list)
{
    if (!text)
        return kLensNoText;
    XmlReply reply;
    if (!openXml(text, reply))
        return kLensUnreadable;
    for (QDomElement b = reply.root.firstChildElement(QStringLiteral("Brand")); !b.isNull();
         b = b.nextSiblingElement(QStringLiteral("Brand"))) {
        auto brand = std::make_shared<SystemInformation::FisheyeCameraObj>();
        brand->brand_name = b.attribute(QStringLiteral("Name")).toStdString();
        brand->brand_id = b.attribute(QStringLiteral("ID")).toStdString();
        for (QDomElement m = b.firstChildElement(QStringLiteral("Model")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("Model"))) {
            SystemInformation::FisheyeCameraObj::ModelUnit model;
            model.model_name = m.attribute(QStringLiteral("Name")).toStdString();
            model.model_id = m.attribute(QStringLiteral("ID")).toStdString();
            for (QDomElement s = m.firstChildElement(QStringLiteral("Size")); !s.isNull();
                 s = s.nextSiblingElement(QStringLiteral("Size"))) {
                SystemInformation::FisheyeCameraObj::SizeUnit size;
                size.w = attributeInt(s, "W");
                size.h = attributeInt(s, "H");
                size.v = attributeInt(s, "V");
                Cursor c(s);
                double* fields[] = {&size.x, &size.y, &size.latitude, &size.ratio};
                const char* names[] = {"X", "Y", "Latitude", "Ratio"};
                for (int i = 0; i < 4; ++i) {
                    const QDomElement e = c.find(QString::fromLatin1(names[i]));
                    *fields[i] = e.isNull() ? 0.0 : leadingReal(e.text());
                }
                model.size_list.push_back(size);
            }
            brand->model_list.push_back(std::move(model));
        }
        list.push_back(std::move(brand));
    }
    return 0;
}

void GrantAllChannelRights(const ChannelList& channels, AccessRightObj& rights)
{
    rights.channel_right_list.clear();
    for (const auto& channel : channels) {
        AccessRightObj::ChannelRightUnit right; // every flag starts granted
        right.channel_guid = channel->channel_guid;
        rights.channel_right_list.push_back(std::move(right));
    }
}

uint32_t ParseServerInfo(const char* systemXml, const char* initInfo, AutonomyConnectInfo& connect,
                         LegacySystemInformation& system, ChannelList& channels, AccessRightObj& rights)
{
    ResetLegacyServerObj(system);
    if (const uint32_t r = ParseSystemParam(systemXml, connect, system))
        return r;
    const uint32_t r = ParseInitInfo(initInfo, system, channels);
    if (r == 0)
        GrantAllChannelRights(channels, rights);
    return r;
}

uint32_t ParseFisheyeTables(const char* defaultXml, const char* userXml, LegacySystemInformation& system)
{
    if (const uint32_t r = ParseLensTable(defaultXml, system.info.fisheye_support.default_camera_list))
        return r;
    return ParseLensTable(userXml, system.info.fisheye_support.customized_camera_list);
}

uint32_t ParseQuickData(const char* quickStatus, const char* channelXml, const char* streamXml, ChannelList& channels)
{
    if (const uint32_t r = ParseQuickStatusNames(quickStatus, channels))
        return r;
    if (const uint32_t r = ParseChannelRecordSettings(channelXml, channels))
        return r;
    return ParseMultiStreamInfo(streamXml, channels);
}

} // namespace LegacyAgent
