#include "failover.h"
#include "serverdataresult.h"

#include "jsonaccess.h"

using namespace ServerDataResult;

namespace ArdunAgentData {

namespace {

void ReadSuccess(const JsonValue* root, bool& success, int32_t& errorCode)
{
    JsonReadBool(root, "success", success);
    if (!success)
        JsonReadInt(root, "error_code", errorCode);
}

void ReadGroupInfo(const JsonValue* obj, FailoverGroupInfo& info)
{
    JsonReadBool(obj, "enabled", info.enabled);
    JsonReadBool(obj, "group_enabled", info.group_enabled);
    JsonReadString(obj, "active_server_ipaddr", info.active_server_ipaddr);
    JsonReadString(obj, "active_server_name", info.active_server_name);
    JsonReadInt(obj, "active_server_port", info.active_server_port);
    JsonReadString(obj, "spare_server_ipaddr", info.spare_server_ipaddr);
    JsonReadString(obj, "spare_server_name", info.spare_server_name);
    JsonReadInt(obj, "spare_server_port", info.spare_server_port);
    JsonReadString(obj, "center_autonomy_id", info.center_autonomy_id);
    JsonReadString(obj, "center_ipaddr", info.center_ipaddr);
    JsonReadInt(obj, "center_port", info.center_port);
    JsonReadInt(obj, "channel_num", info.channel_num);
    JsonReadInt(obj, "group_id", info.group_id);
    JsonReadString(obj, "group_name", info.group_name);
    JsonReadString(obj, "server_type", info.server_type);
    JsonReadString(obj, "status", info.status);
    if (!JsonReadInt(obj, "ui_status", info.ui_status))
        info.ui_status = -1;
}

void ReadServerEntries(const JsonValue* list, bool activeList, std::vector<FailoverServerEntry>& out)
{
    if (!list || !list->IsArray())
        return;
    for (const auto& e : list->GetArray()) {
        FailoverServerEntry entry;
        if (activeList)
            JsonReadInt(&e, "failover_status", entry.failover_status);
        JsonReadBool(&e, "takeover", entry.takeover);
        JsonReadString(&e, "autonomy_id", entry.autonomy_id);
        JsonReadString(&e, "server_ipaddr", entry.server_ipaddr);
        JsonReadInt(&e, "server_port", entry.server_port);
        const char* peer = activeList ? "spare_" : "active_";
        JsonReadString(&e, std::string(peer) + "autonomy_id", entry.peer_autonomy_id);
        JsonReadString(&e, std::string(peer) + "server_ipaddr", entry.peer_server_ipaddr);
        JsonReadInt(&e, std::string(peer) + "server_port", entry.peer_server_port);
        out.push_back(std::move(entry));
    }
}

int32_t ServerStatusValue(const JsonValue* v)
{
    if (!v || !v->IsString())
        return 0;
    const std::string_view s(v->GetString(), v->GetStringLength());
    if (s == "warn_network")
        return 1;
    if (s == "warn_storage")
        return 2;
    if (s == "system_off")
        return 3;
    return 0;
}

// Epoch seconds: kept in 64 bits so that times after January 2038 survive.
void ReadEpochSeconds(const JsonValue* obj, const char* key, int64_t& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    if (v && v->IsNumber())
        field = JsonGetInt64(v);
}

} // namespace

uint32_t ParseFailoverGroupStatusReply(const char* text, FailOverGroup* group)
{
    if (!text || !group)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFailoverStatusBad;
    ReadSuccess(&doc, group->success, group->error_code);
    const JsonValue* list = JsonObjGetNoCase(&doc, "group_status");
    if (!list || !list->IsArray())
        return kFailoverStatusBad;
    for (const auto& g : list->GetArray()) {
        if (!g.IsObject())
            continue;
        FailoverGroupEntry entry;
        JsonReadString(&g, "group_name", entry.group_name);
        JsonReadInt(&g, "group_id", entry.group_id);
        JsonReadBool(&g, "group_enabled", entry.group_enabled);
        ReadServerEntries(JsonObjGetNoCase(&g, "active_server_list"), true, entry.active_server_list);
        ReadServerEntries(JsonObjGetNoCase(&g, "spare_server_list"), false, entry.spare_server_list);
        group->group_status.push_back(std::move(entry));
    }
    return 0;
}

uint32_t ParseFailoverStatusReply(const char* text, FailOverGroup* group)
{
    if (!text || !group)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFailoverStatusBad;
    ReadSuccess(&doc, group->success, group->error_code);
    ReadGroupInfo(&doc, group->info);
    const JsonValue* ge = JsonObjGetNoCase(&doc, "group_enabled");
    group->info.has_group_enabled = !(ge && ge->IsNull());
    return 0;
}

uint32_t ParseFailoverHistoryReply(const char* text, FailoverHistroyData* history)
{
    if (!text || !history)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFailoverHistoryBad;
    ReadSuccess(&doc, history->success, history->error_code);
    const JsonValue* datas = JsonObjGetNoCase(&doc, "datas");
    if (!datas || !datas->IsArray())
        return kFailoverHistoryBad;
    for (const auto& d : datas->GetArray()) {
        JsonReadString(&d, "active_autonomy_id", history->active_autonomy_id);
        const JsonValue* periods = JsonObjGetNoCase(&d, "failover_history");
        if (!periods || !periods->IsArray())
            return kFailoverHistoryBad;
        for (const auto& p : periods->GetArray()) {
            if (!p.IsObject())
                continue;
            FailoverHistoryEntry entry;
            entry.active_autonomy_id = history->active_autonomy_id;
            entry.server_status = ServerStatusValue(JsonObjGetNoCase(&p, "server_status"));
            JsonReadBool(&p, "takeover", entry.takeover);
            JsonReadString(&p, "spare_autonomy_id", entry.spare_autonomy_id);
            JsonReadString(&p, "spare_server_ipaddr", entry.spare_server_ipaddr);
            JsonReadInt(&p, "spare_server_port", entry.spare_server_port);
            ReadEpochSeconds(&p, "start_time", entry.start_time);
            ReadEpochSeconds(&p, "end_time", entry.end_time);
            if (!entry.spare_autonomy_id.empty() && !entry.spare_server_ipaddr.empty())
                history->history_list.push_back(std::move(entry));
        }
    }
    return 0;
}

uint32_t ParseFailoverInformationNotice(const char* text, FailoverGroupInfo& info)
{
    if (!text)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFailoverNoticeBad;
    const JsonValue* fi = JsonObjGetNoCase(JsonNoticeServer(doc), "failover_information");
    if (!fi || !fi->IsObject())
        return kFailoverNoticeBad;
    const JsonValue* status = JsonObjGetNoCase(fi, "failover_status");
    if (!status)
        return kFailoverNoticeBad;
    if (status->IsObject())
        ReadGroupInfo(status, info);
    return 0;
}

uint32_t ParseFailoverTakeoverNotice(const char* text, FailoverTakeoverInfo& record)
{
    if (!text)
        return kReplyNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kFailoverNoticeBad;
    const JsonValue* fi = JsonObjGetNoCase(JsonNoticeServer(doc), "failover_information");
    if (!fi)
        return kFailoverNoticeBad;
    if (!JsonReadInt(fi, "type", record.type))
        record.type = -1;
    if (fi->IsObject()) {
        JsonReadString(fi, "active_autonomy_id", record.active_autonomy_id);
        JsonReadString(fi, "active_server_ipaddr", record.active_server_ipaddr);
        JsonReadInt(fi, "active_server_port", record.active_server_port);
        JsonReadString(fi, "spare_autonomy_id", record.spare_autonomy_id);
        JsonReadString(fi, "spare_server_ipaddr", record.spare_server_ipaddr);
        JsonReadInt(fi, "spare_server_port", record.spare_server_port);
    }
    return 0;
}

} // namespace ArdunAgentData
