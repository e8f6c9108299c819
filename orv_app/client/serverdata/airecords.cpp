#include "airecords.h"
#include "serverdataresult.h"

#include "jsonaccess.h"

using namespace ServerDataResult;

namespace ArdunAgentData {

namespace {

void ReadProfile(const JsonValue* e, IvaProfileObj& p)
{
    JsonReadReal(e, "score", p.score);
    JsonReadString(e, "profile_description", p.profile_description);
    JsonReadString(e, "profile_id", p.profile_id);
    JsonReadString(e, "profile_key", p.profile_key);
    JsonReadString(e, "profile_name", p.profile_name);
    JsonReadString(e, "group_id", p.group_id);
    JsonReadString(e, "group_name", p.group_name);
    JsonReadString(e, "type", p.type);
    JsonReadString(e, "photo", p.photo);
    JsonReadString(e, "stranger_id", p.stranger_id);
    JsonReadInt(e, "stranger_num", p.stranger_num);
}

void ReadProvider(const JsonValue* e, IvaProviderObj& p)
{
    JsonReadString(e, "provider_id", p.provider_id);
    JsonReadString(e, "provider_address", p.provider_address);
    JsonReadInt(e, "provider_port", p.provider_port);
    JsonReadString(e, "provider_server_site_path", p.provider_server_site_path);
    JsonReadString(e, "provider_api_path", p.provider_api_path);
    JsonReadString(e, "provider_connection_protocol", p.provider_connection_protocol);
    JsonReadString(e, "provider_message", p.provider_message);
    JsonReadInt(e, "provider_code", p.provider_code);
}

// The object under server.iva_info, or null (with found telling whether the
// path exists at all).
const JsonValue* IvaInfo(const JsonDocument& doc, bool& found)
{
    found = false;
    if (!doc.IsObject())
        return nullptr;
    const JsonValue* server = JsonObjGetNoCase(&doc, "server");
    if (!server)
        return nullptr;
    const JsonValue* info = JsonObjGetNoCase(server, "iva_info");
    found = info != nullptr;
    return info;
}

template <class Reply, class Fill>
uint32_t ParseFlatReply(const char* text, const std::shared_ptr<Reply>& reply, Fill fill)
{
    if (!text || !reply)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kReplyNotJson;
    if (doc.IsObject())
        fill(&doc, *reply);
    return 0;
}

// The "ReturnStatus" head shared by the metadata and person-name replies; the
// "extra" object or null with the code to return.
template <class Reply> const JsonValue* ReadReturnStatus(const JsonDocument& doc, Reply& reply, uint32_t& code)
{
    code = 0;
    const JsonValue* status = JsonObjGetNoCase(&doc, "ReturnStatus");
    if (!doc.IsObject() || !status || !status->IsObject()) {
        code = kRecordShapeBad;
        return nullptr;
    }
    JsonReadInt(status, "statusCode", reply.status_code);
    JsonReadString(status, "statusString", reply.status_string);
    const JsonValue* extra = JsonObjGetNoCase(status, "extra");
    if (!extra) {
        code = kRecordShapeBad;
        return nullptr;
    }
    reply.count = 0;
    JsonReadInt(extra, "count", reply.count);
    if (!extra->IsObject()) {
        code = kRecordShapeBad;
        return nullptr;
    }
    return extra;
}

} // namespace

uint32_t ParseIvaFaceNotice(const char* text, IvaInfoObj& info)
{
    if (!text)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kIvaFaceBad;
    bool found = false;
    const JsonValue* iva = IvaInfo(doc, found);
    if (!found)
        return kIvaFaceBad;
    if (!iva->IsObject())
        return 0;

    JsonReadInt(iva, "error_code", info.error_code);
    JsonReadString(iva, "error_message", info.error_message);
    JsonReadInt(iva, "face_number", info.face_number);

    if (const JsonValue* pos = JsonObjGetNoCase(iva, "face_postion")) {
        if (!pos->IsObject())
            return kRecordShapeBad;
        JsonReadReal(pos, "x", info.face_x);
        JsonReadReal(pos, "y", info.face_y);
        JsonReadReal(pos, "w", info.face_w);
        JsonReadReal(pos, "h", info.face_h);
    }

    uint32_t result = 0;
    if (const JsonValue* marks = JsonObjGetNoCase(iva, "face_landmark")) {
        if (!marks->IsObject())
            return kIvaFaceBad;
        const std::pair<const char*, std::vector<double>*> lists[] = {
            {"left_eye", &info.left_eye},     {"right_eye", &info.right_eye},     {"nose", &info.nose},
            {"left_mouth", &info.left_mouth}, {"right_mouth", &info.right_mouth},
        };
        for (const auto& [key, target] : lists) {
            const JsonValue* a = JsonObjGetNoCase(marks, key);
            if (!a || !a->IsArray()) {
                result = kIvaFaceBad;
                break;
            }
            for (const auto& e : a->GetArray())
                target->push_back(e.IsNumber() ? e.GetDouble() : 0.0);
        }
    }

    if (const JsonValue* list = JsonObjGetNoCase(iva, "profiles"); list && list->IsArray()) {
        for (const auto& e : list->GetArray()) {
            IvaProfileObj p;
            ReadProfile(&e, p);
            info.profiles.push_back(std::move(p));
        }
    }
    if (const JsonValue* list = JsonObjGetNoCase(iva, "providers"); list && list->IsArray()) {
        for (const auto& e : list->GetArray()) {
            IvaProviderObj p;
            ReadProvider(&e, p);
            info.providers.push_back(std::move(p));
        }
    }
    return result;
}

uint32_t ParseFaceProfilePhotoReply(const char* text, std::shared_ptr<AiAskPhotoResponseData> reply)
{
    return ParseFlatReply(text, reply, [](const JsonValue* root, AiAskPhotoResponseData& r) {
        JsonReadInt(root, "ret_code", r.ret_code);
        JsonReadString(root, "mesg", r.mesg);
        JsonReadString(root, "photo", r.photo);
        JsonReadString(root, "profile_id", r.profile_id);
        JsonReadString(root, "name", r.name);
        JsonReadString(root, "description", r.description);
        JsonReadString(root, "key", r.key);
        JsonReadString(root, "create_time", r.create_time);
        JsonReadString(root, "group_id", r.group_id);
        JsonReadString(root, "group_name", r.group_name);
    });
}

uint32_t ParsePhotoReply(const char* text, std::shared_ptr<AiAskResultPhotoResponseData> reply)
{
    return ParseFlatReply(text, reply, [](const JsonValue* root, AiAskResultPhotoResponseData& r) {
        JsonReadInt(root, "ret_code", r.ret_code);
        JsonReadString(root, "mesg", r.mesg);
        JsonReadString(root, "photo", r.photo);
    });
}

uint32_t ParseStrangerPhotoReply(const char* text, std::shared_ptr<AiAskStrangerPhotoResponseData> reply)
{
    return ParseFlatReply(text, reply, [](const JsonValue* root, AiAskStrangerPhotoResponseData& r) {
        JsonReadInt(root, "ret_code", r.ret_code);
        JsonReadString(root, "mesg", r.mesg);
        JsonReadString(root, "photo", r.photo);
    });
}

uint32_t ParseIvaTaskNotice(const char* text, RealtimeEvent::ExportByServerResultObj& r)
{
    if (!text)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kIvaTaskBad;
    const JsonValue* iva = JsonObjGetNoCase(JsonNoticeServer(doc), "iva_info");
    if (!iva || !iva->IsObject())
        return kIvaTaskBad;
    const JsonValue* tasks = JsonObjGetNoCase(iva, "task");
    if (!tasks || !tasks->IsArray())
        return kIvaTaskBad;
    for (const auto& t : tasks->GetArray()) {
        if (!t.IsObject())
            continue;
        JsonReadString(&t, "account", r.account);
        JsonReadString(&t, "channel_uuid", r.channel_uuid);
        JsonReadReal(&t, "created_time", r.created_time);
        JsonReadString(&t, "dest", r.dest);
        JsonReadInt(&t, "error", r.error);
        JsonReadReal(&t, "execution_end_time", r.execution_end_time);
        JsonReadReal(&t, "execution_start_time", r.execution_start_time);
        JsonReadInt(&t, "file_count", r.file_count);
        JsonReadString(&t, "file_name", r.file_name);
        JsonReadString(&t, "file_prefix", r.file_prefix);
        JsonReadString(&t, "folder", r.folder);
        JsonReadString(&t, "id", r.id);
        JsonReadString(&t, "log", r.log);
        JsonReadInt(&t, "stream_id", r.stream_id);
        JsonReadInt(&t, "rec_type", r.rec_type);
        JsonReadReal(&t, "start_time", r.start_time);
        JsonReadReal(&t, "end_time", r.end_time);
        JsonReadInt(&t, "av_only", r.av_only);
        JsonReadInt(&t, "progress", r.progress);
        JsonReadInt(&t, "state", r.state);
        JsonReadReal(&t, "total_size", r.total_size);
    }
    return 0;
}

uint32_t ParseIvaTaskResultNotice(const char* text, IvaInfoObj& info)
{
    if (!text)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc) || !doc.IsObject())
        return kIvaTaskResultBad;
    const JsonValue* server = JsonObjGetNoCase(&doc, "server");
    if (!server || !server->IsObject())
        return kIvaTaskResultBad;
    const JsonValue* iva = JsonObjGetNoCase(server, "iva_info");
    if (!iva)
        return kIvaTaskResultBad;
    if (iva->IsObject()) {
        JsonReadInt(iva, "error_code", info.task_error_code);
        JsonReadString(iva, "error_message", info.task_error_message);
        JsonReadString(iva, "task_id", info.task_id);
        JsonReadString(iva, "user", info.user);
        JsonReadString(iva, "status", info.status);
        JsonReadInt(iva, "progress", info.progress);
        JsonReadInt(iva, "failure_code", info.failure_code);
        JsonReadString(iva, "failure_message", info.failure_message);
    }
    return 0;
}

uint32_t ParseMetadataQueryReply(const char* text, std::shared_ptr<AiQueryResponseData> reply)
{
    if (!text || !reply)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kReplyNotJson;
    uint32_t code = 0;
    const JsonValue* extra = ReadReturnStatus(doc, *reply, code);
    if (!extra)
        return code;
    const JsonValue* list = JsonObjGetNoCase(extra, "metadatalist");
    if (!list)
        return kRecordShapeBad;
    if (!list->IsArray())
        return 0;
    reply->metadata_list.reserve(reply->metadata_list.size() + list->Size());
    for (const auto& e : list->GetArray()) {
        AiMetadataObj m;
        JsonReadString(&e, "date", m.date);
        JsonReadString(&e, "person_name", m.person_name);
        JsonReadString(&e, "person_key", m.person_key);
        JsonReadString(&e, "app_name", m.app_name);
        JsonReadString(&e, "version", m.version);
        JsonReadString(&e, "task_name", m.task_name);
        JsonReadString(&e, "timestamp", m.timestamp);
        JsonReadString(&e, "channel_sid", m.channel_sid);
        JsonReadString(&e, "description", m.description);
        if (JsonReadString(&e, "group_name", m.group_name) && m.group_name == "Uncategorized")
            m.group_name.clear();
        JsonReadString(&e, "gender", m.gender);
        JsonReadString(&e, "model", m.model);
        JsonReadString(&e, "provider_id", m.provider_id);
        JsonReadString(&e, "stranger_id", m.stranger_id);
        JsonReadString(&e, "resultId", m.result_id);
        JsonReadInt(&e, "age", m.age);
        JsonReadInt(&e, "confidence", m.confidence);
        m.registered = JsonReadTrueOnly(&e, "registered");
        if (const JsonValue* pos = JsonObjGetNoCase(&e, "position"); pos && pos->IsArray()) {
            for (const auto& p : pos->GetArray()) {
                AiPoint point;
                JsonReadInt(&p, "x", point.x);
                JsonReadInt(&p, "y", point.y);
                m.position.push_back(point);
            }
        }
        reply->metadata_list.push_back(std::move(m));
    }
    return 0;
}

uint32_t ParseFacePersonNameReply(const char* text, std::shared_ptr<AiQueryPresonNameListResponseData> reply)
{
    if (!text || !reply)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kReplyNotJson;
    uint32_t code = 0;
    const JsonValue* extra = ReadReturnStatus(doc, *reply, code);
    if (!extra)
        return code;
    const JsonValue* list = JsonObjGetNoCase(extra, "person_name_list");
    if (!list)
        return kRecordShapeBad;
    if (list->IsArray()) {
        for (const auto& e : list->GetArray()) {
            if (e.IsString())
                reply->person_name_list.emplace_back(e.GetString(), e.GetStringLength());
        }
    }
    return 0;
}

uint32_t ParseAiServicesReply(const char* text, std::shared_ptr<AiAskPoivderListResponseData> reply)
{
    return ParseFlatReply(text, reply, [](const JsonValue* root, AiAskPoivderListResponseData& r) {
        JsonReadInt(root, "ret_code", r.ret_code);
        JsonReadString(root, "mesg", r.mesg);
        const JsonValue* list = JsonObjGetNoCase(root, "provider_list");
        if (!list || !list->IsArray())
            return;
        for (const auto& e : list->GetArray()) {
            const JsonValue* provider = JsonObjGetNoCase(&e, "provider");
            if (!provider)
                continue;
            AiProviderObj p;
            JsonReadString(provider, "app_name", p.app_name);
            JsonReadString(provider, "service_provider_id", p.service_provider_id);
            JsonReadString(provider, "address", p.address);
            JsonReadInt(provider, "server_port", p.server_port);
            r.provider_list.push_back(std::move(p));
        }
    });
}

} // namespace ArdunAgentData
