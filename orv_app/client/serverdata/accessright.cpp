#include "accessright.h"

namespace ArdunAgentData {

namespace {

void AppendStrings(const JsonValue* array, std::vector<std::string>& out)
{
    if (!array || !array->IsArray())
        return;
    for (const auto& e : array->GetArray()) {
        if (e.IsString())
            out.emplace_back(e.GetString(), e.GetStringLength());
    }
}

// A number gives true when non-zero, a boolean its value; else unchanged.
void ReadPermission(const JsonValue* obj, bool& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, "permission");
    if (!v)
        return;
    if (v->IsNumber())
        field = JsonGetInt32(v) != 0;
    else if (v->IsBool())
        field = v->GetBool();
}

void ReadResourceRights(const JsonValue* list, std::vector<AccessRightObj::ResourceRightUnit>& out)
{
    if (!list || !list->IsArray())
        return;
    out.clear();
    for (const auto& e : list->GetArray()) {
        if (!e.IsObject())
            continue;
        AccessRightObj::ResourceRightUnit unit;
        JsonReadString(&e, "guid", unit.guid);
        ReadPermission(&e, unit.permission);
        out.push_back(std::move(unit));
    }
}

// In a server's channel list any present flag other than true clears it.
void ReadStrictFlag(const JsonValue* obj, const char* key, bool& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    if (v)
        field = v->IsTrue();
}

} // namespace

bool ReadAccessRight(const JsonValue* value, AccessRightObj* record)
{
    if (!value || !record)
        return false;
    AccessRightObj& r = *record;
    r.autonomy_right_list.clear();

    if (const JsonValue* updater = JsonObjGetNoCase(value, "final_updater_info"); updater && updater->IsObject()) {
        JsonReadString(updater, "name", r.final_updater_name);
        JsonReadBool(updater, "is_domain_user", r.final_updater_is_domain_user);
    }

    const JsonValue* account = JsonObjGetNoCase(value, "account");
    if (!account)
        return false;
    if (account->IsObject()) {
        AppendStrings(JsonObjGetNoCase(account, "group"), r.group_list);
        AppendStrings(JsonObjGetNoCase(account, "username"), r.username_list);
        const JsonValue* privilege = JsonObjGetNoCase(account, "privilege");
        if (!privilege)
            privilege = JsonObjGetNoCase(account, "role");
        AppendStrings(privilege, r.privilege_list);
        JsonReadBool(account, "is_domain_user", r.is_domain_user);
        const JsonValue* all = JsonObjGetNoCase(account, "all_permission");
        if (all && all->IsNumber() && JsonGetInt32(all) == 1)
            r.group_list.emplace_back("administrators");
    }

    if (const JsonValue* list = JsonObjGetNoCase(value, "channel_right_list"); list && list->IsArray()) {
        r.channel_right_list.clear();
        for (const auto& e : list->GetArray()) {
            if (!e.IsObject())
                continue;
            AccessRightObj::ChannelRightUnit unit;
            JsonReadBool(&e, "audio", unit.audio);
            JsonReadBool(&e, "bookmark", unit.bookmark);
            JsonReadBool(&e, "playback", unit.playback);
            JsonReadBool(&e, "ptz", unit.ptz);
            JsonReadBool(&e, "alarm", unit.alarm);
            JsonReadBool(&e, "video", unit.video);
            JsonReadBool(&e, "export", unit.export_);
            JsonReadString(&e, "channel_guid", unit.channel_guid);
            r.channel_right_list.push_back(std::move(unit));

            AccessRightObj::AutonomyRightUnit server;
            JsonReadString(&e, "autonomy_lid", server.autonomy_lid);
            JsonReadString(&e, "autonomy_lname", server.autonomy_lname);
            const JsonValue* camera = JsonObjGetNoCase(&e, "camera");
            server.permission = camera && camera->IsNumber() && JsonGetInt32(camera) == 1;
            r.autonomy_right_list.push_back(std::move(server));
        }
    }

    if (const JsonValue* list = JsonObjGetNoCase(value, "autonomy_list"); list && list->IsArray()) {
        for (const auto& e : list->GetArray()) {
            if (!e.IsObject())
                continue;
            AccessRightObj::AutonomyRightUnit server;
            const JsonValue* centralized = JsonObjGetNoCase(&e, "is_centralized");
            server.is_centralized = !(centralized && centralized->IsFalse());
            if (const JsonValue* lv = JsonObjGetNoCase(&e, "liveview_only")) {
                server.liveview_only_given = true;
                if (lv->IsNumber())
                    server.liveview_only = JsonGetInt32(lv) != 0;
            }
            JsonReadString(&e, "autonomy_lname", server.autonomy_lname);
            JsonReadString(&e, "autonomy_lid", server.autonomy_lid);
            ReadPermission(&e, server.permission);
            if (const JsonValue* channels = JsonObjGetNoCase(&e, "channel_right_list");
                channels && channels->IsArray()) {
                for (const auto& c : channels->GetArray()) {
                    if (!c.IsObject())
                        continue;
                    AccessRightObj::ChannelRightUnit unit;
                    JsonReadString(&c, "guid", unit.channel_guid);
                    ReadStrictFlag(&c, "video", unit.video);
                    ReadStrictFlag(&c, "playback", unit.playback);
                    ReadStrictFlag(&c, "audio", unit.audio);
                    ReadStrictFlag(&c, "ptz", unit.ptz);
                    ReadStrictFlag(&c, "alarm", unit.alarm);
                    ReadStrictFlag(&c, "bookmark", unit.bookmark);
                    ReadStrictFlag(&c, "export", unit.export_);
                    server.channel_right_list.push_back(std::move(unit));
                }
            }
            r.autonomy_right_list.push_back(std::move(server));
        }
    }

    ReadResourceRights(JsonObjGetNoCase(value, "emap_right_list"), r.emap_right_list);
    ReadResourceRights(JsonObjGetNoCase(value, "view_right_list"), r.view_right_list);

    if (const JsonValue* m = JsonObjGetNoCase(value, "management_right"); m && m->IsObject()) {
        JsonReadBool(m, "emap", r.emap_management);
        JsonReadBool(m, "view", r.view_management);
        if (!JsonObjGetNoCase(m, "channel"))
            JsonReadBool(m, "server", r.channel_management);
        else
            JsonReadBool(m, "channel", r.channel_management);
        JsonReadBool(m, "log", r.log_management);
    }
    return true;
}

} // namespace ArdunAgentData
