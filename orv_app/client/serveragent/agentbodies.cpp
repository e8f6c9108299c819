#include "agentbodies.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory_resource>
#include <new>

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void str(Writer& w, const std::string& s)
{
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void key(Writer& w, const char* k)
{
    w.Key(k);
}

void strings(Writer& w, const char* k, const std::vector<std::string>& list)
{
    if (list.empty())
        return;
    key(w, k);
    w.StartArray();
    for (const auto& s : list)
        str(w, s);
    w.EndArray();
}

bool finish(Writer& w, const rapidjson::StringBuffer& buffer, std::string& body)
{
    if (!w.IsComplete())
        return false;
    body.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    ArdunAgentData::AppendJsonEscaped(out, text);
    out += '"';
    return out;
}

// A JSON writer's output into a string of a memory resource.
struct PmrStream {
    using Ch = char;
    std::pmr::string& out;
    void Put(char c) { out.push_back(c); }
    void Flush() {}
};

// The age codes of the person search and the ranges they stand for.
constexpr int32_t kAgeRanges[5][2] = {{0, 12}, {13, 19}, {20, 45}, {46, 64}, {65, 999}};

} // namespace

namespace ArdunAgentData {

uint32_t BuildPtzAutoCruisingJson(std::string& body, bool enable, const AutoCruisingPresetList& presets,
                                  bool stopWhenPtzing)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    key(w, "stop_when_ptzing");
    w.Bool(stopWhenPtzing);
    key(w, "enable");
    w.Bool(enable);
    key(w, "preset_list");
    w.StartArray();
    for (const auto& p : presets) {
        if (!p)
            continue;
        w.StartObject();
        key(w, "interval");
        w.Int(p->interval);
        key(w, "preset_index");
        w.Int(p->preset_index);
        key(w, "snapshot");
        w.Bool(p->snapshot_support);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return finish(w, buffer, body) ? 0 : 0xD2200102;
}

} // namespace ArdunAgentData

namespace AgentBodies {

std::string PtzPreset(int32_t index, const std::string& name)
{
    return "{\"preset_index\":" + std::to_string(index) + ",\"preset_name\":" + quoted(name) + "}";
}

bool AiMetadata(const ArdunAgentData::AiQueryData& q, bool faceForm, std::string& body)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    key(w, "metadata");
    w.StartObject();
    key(w, "function_name");
    str(w, q.function_name);
    strings(w, "person_name", q.person_name);
    strings(w, "person_key", q.person_key);
    key(w, "skip");
    w.Int(q.start);
    key(w, "limit");
    w.Int(q.limit);
    if (q.registered) {
        key(w, "start_confidence");
        w.Double(q.start_confidence);
        key(w, "end_confidence");
        w.Double(q.end_confidence);
    }
    if (q.time_diff.empty()) {
        key(w, "start_time_stamp");
        str(w, q.start_time_stamp);
        key(w, "end_time_stamp");
        str(w, q.end_time_stamp);
    } else if (q.time_diff != "empty") {
        key(w, "time_diff");
        str(w, q.time_diff);
    }
    if (q.age_band >= 0 && q.age_band <= 4) {
        if (faceForm) {
            key(w, "age");
            w.StartArray();
            w.Int(q.age_band);
            w.EndArray();
        } else {
            key(w, "start_age");
            w.Int(kAgeRanges[q.age_band][0]);
            key(w, "end_age");
            w.Int(kAgeRanges[q.age_band][1]);
        }
    }
    if (!q.gender.empty()) {
        key(w, "gender");
        str(w, q.gender);
    }
    key(w, "registered");
    w.Bool(q.registered);
    strings(w, "channel_guid_list", q.channel_guid_list);
    w.EndObject();
    w.EndObject();
    return finish(w, buffer, body);
}

AskNameBody AskName(const ArdunAgentData::AiAskNameRequestData& r, std::string& body)
{
    body.clear();
    // The photo alone may be megabytes: the document is a string of the
    // default memory resource, sized for the whole body before anything is
    // written, so that a refused allocation is told apart from a bad text.
    try {
        std::pmr::string document(std::pmr::get_default_resource());
        document.reserve(r.photo.size() + 6 * r.command_id.size() + 96);
        PmrStream stream{document};
        rapidjson::Writer<PmrStream, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                          rapidjson::kWriteValidateEncodingFlag>
            w(stream);
        bool ok = w.StartObject();
        ok = ok && w.Key("command_id") &&
             w.String(r.command_id.data(), static_cast<rapidjson::SizeType>(r.command_id.size()));
        ok = ok && w.Key("data_length") && w.Uint64(r.photo.size());
        ok = ok && w.Key("photo") && w.String(r.photo.data(), static_cast<rapidjson::SizeType>(r.photo.size()));
        if (r.include_unregistered)
            ok = ok && w.Key("type") && w.String("both");
        ok = ok && w.EndObject() && w.IsComplete();
        if (!ok)
            return AskNameBody::NotWritten;
        body.assign(document.data(), document.size());
    } catch (const std::bad_alloc&) {
        body.clear();
        return AskNameBody::NoDocument;
    }
    return AskNameBody::Written;
}

bool UserActionLog(const ArdunAgentData::UserActionLog& e, std::string& body)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    key(w, "event_id");
    w.Int(e.event_id);
    if (e.time > 0) {
        key(w, "time");
        w.Int64(e.time);
    }
    key(w, "user");
    str(w, e.user);
    key(w, "source_ip");
    str(w, e.source_ip);
    key(w, "source_name");
    str(w, e.source_name);
    if (!e.resource_id.empty()) {
        key(w, "resource_id");
        str(w, e.resource_id);
    }
    strings(w, "args", e.args);
    w.EndObject();
    return finish(w, buffer, body);
}

std::string WatermarkInsert(const ArdunAgentData::WatermarkData& m)
{
    return "{\"text\": " + quoted(m.text) + ",\"content\": " + quoted(m.content) + ",\"image\":" + quoted(m.image) +
           "}";
}

std::string WatermarkUpdate(const ArdunAgentData::WatermarkData& m)
{
    return "{\"GUID\": " + quoted(m.watermark_id) + ",\"text\": " + quoted(m.text) + ",\"content\": " +
           quoted(m.content) + ",\"image\":" + quoted(m.image) + "}";
}

} // namespace AgentBodies
