#include "autonomylist.h"
#include "serverdataresult.h"

#include <limits>

using namespace ServerDataResult;

namespace ArdunAgentData {

JSON_TABLE(FederationObj, JSON_ROW("id", &FederationObj::id, ReadJsonString),
           JSON_ROW("ip", &FederationObj::ip, ReadJsonString), JSON_ROW("port", &FederationObj::port, ReadJsonInt),
           JSON_ROW("ssl_port", &FederationObj::ssl_port, ReadJsonInt),
           JSON_ROW("username", &FederationObj::username, ReadJsonString),
           JSON_ROW("password", &FederationObj::password, ReadJsonString));

void ReadFederationList(const JsonValue* value, std::vector<std::shared_ptr<FederationObj>>& out)
{
    ReadJsonRecordList(value, out);
}

ThirdPartySupport ReadThirdPartySupport(const std::string& name, const JsonValue* value, bool readPath)
{
    ThirdPartySupport support;
    support.name = name;
    JsonReadString(value, "version", support.version);
    if (const JsonValue* functions = JsonObjGetNoCase(value, "functions"); functions && functions->IsArray()) {
        for (const auto& f : functions->GetArray()) {
            ThirdPartyFunction function;
            JsonReadString(&f, "name", function.name);
            JsonReadString(&f, "status", function.status);
            if (readPath)
                JsonReadString(&f, "path", function.path);
            if (const JsonValue* caps = JsonObjGetNoCase(&f, "capability"); caps && caps->IsArray()) {
                for (const auto& c : caps->GetArray()) {
                    if (c.IsString())
                        function.capabilities.emplace_back(c.GetString(), c.GetStringLength());
                }
            }
            support.functions.push_back(std::move(function));
        }
    }

    ThirdPartyFunction cmd;
    cmd.name = "cmd";
    bool bypass = false;
    if (const JsonValue* cmds = JsonObjGetNoCase(value, "cmd"); cmds && cmds->IsObject()) {
        for (auto it = cmds->MemberBegin(); it != cmds->MemberEnd(); ++it) {
            if (!it->value.IsTrue())
                continue;
            std::string key(it->name.GetString(), it->name.GetStringLength());
            if (key == "bypass_cmd")
                bypass = true;
            cmd.capabilities.push_back(std::move(key));
        }
    }
    int32_t bypassVersion = 0;
    bool smartsearch = false;
    if (const JsonValue* b = JsonObjGetNoCase(JsonObjGetNoCase(value, "capabilities"), "bypass_cmd");
        b && b->IsObject()) {
        JsonReadInt(b, "version", bypassVersion);
        smartsearch = JsonReadTrueOnly(b, "smartsearch");
    }
    if (bypass && bypassVersion >= 2) {
        cmd.capabilities.emplace_back("bypass_cmd_v2");
        if (smartsearch)
            cmd.capabilities.emplace_back("bypass_cmd_smartsearch");
    }
    if (!cmd.capabilities.empty())
        support.functions.push_back(std::move(cmd));
    return support;
}

void ReadAutonomyListObjects(const JsonValue* value, AutonomyListObjs* out)
{
    if (!value || !value->IsArray() || !out)
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto r = std::make_shared<AutonomyList::AutonomyListObj>();
        JsonReadString(&e, "auth_data", r->auth_data);
        JsonReadString(&e, "autonomy_address", r->autonomy_address);
        JsonReadString(&e, "autonomy_firmware", r->autonomy_firmware);
        JsonReadString(&e, "autonomy_firmware_date", r->autonomy_firmware_date);
        JsonReadString(&e, "sys_health", r->sys_health);
        JsonReadString(&e, "autonomy_id", r->autonomy_id);
        JsonReadString(&e, "autonomy_lid", r->autonomy_lid);
        JsonReadString(&e, "autonomy_lname", r->autonomy_lname);
        JsonReadString(&e, "autonomy_mac", r->autonomy_mac);
        JsonReadString(&e, "autonomy_mode", r->autonomy_mode);
        JsonReadString(&e, "autonomy_sid", r->autonomy_sid);
        JsonReadString(&e, "autonomy_token", r->autonomy_token);
        JsonReadString(&e, "daros_token", r->daros_token);
        JsonReadString(&e, "os_type", r->os_type);
        JsonReadString(&e, "autonomy_username", r->autonomy_username);
        JsonReadString(&e, "machine_internal_model", r->machine_internal_model);
        JsonReadString(&e, "machine_model", r->machine_model);
        JsonReadString(&e, "machine_name", r->machine_name);
        JsonReadString(&e, "machine_version", r->machine_version);

        // Channel counts come as decimal text; a leading zero is not octal.
        if (const JsonValue* n = JsonObjGetNoCase(&e, "autonomy_ch_num"); n && n->IsString()) {
            int64_t count = 0;
            if (ParseDecimalInt64(std::string_view(n->GetString(), n->GetStringLength()), count)) {
                if (count > std::numeric_limits<int32_t>::max())
                    count = std::numeric_limits<int32_t>::max();
                if (count < std::numeric_limits<int32_t>::min())
                    count = std::numeric_limits<int32_t>::min();
            }
            r->autonomy_ch_num = count;
        }
        JsonReadInt(&e, "autonomy_health_status", r->autonomy_health_status);
        JsonReadInt(&e, "retrieve", r->retrieve);
        r->is_admin = JsonReadTrueOnly(&e, "is_admin");

        if (const JsonValue* packages = JsonObjGetNoCase(&e, "thirdparty_support_list");
            packages && packages->IsObject()) {
            for (auto it = packages->MemberBegin(); it != packages->MemberEnd(); ++it) {
                r->thirdparty_support_list.push_back(ReadThirdPartySupport(
                    std::string(it->name.GetString(), it->name.GetStringLength()), &it->value, false));
            }
        }

        if (const JsonValue* caps = JsonObjGetNoCase(&e, "client_capability"); caps && caps->IsObject()) {
            ThirdPartySupport support;
            support.name = "client_capability";
            for (auto it = caps->MemberBegin(); it != caps->MemberEnd(); ++it) {
                if (!it->value.IsObject())
                    continue;
                ThirdPartyFunction function;
                function.name.assign(it->name.GetString(), it->name.GetStringLength());
                for (auto c = it->value.MemberBegin(); c != it->value.MemberEnd(); ++c) {
                    if (c->value.IsTrue())
                        function.capabilities.emplace_back(c->name.GetString(), c->name.GetStringLength());
                }
                if (!function.capabilities.empty())
                    support.functions.push_back(std::move(function));
            }
            if (!support.functions.empty())
                r->thirdparty_support_list.push_back(std::move(support));
        }
        out->push_back(std::move(r));
    }
}

uint32_t ParseAutonomyListNotice(const char* text, AutonomyListObjs& out)
{
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kAutonomyListBad;
    const JsonValue* list = JsonObjGetNoCase(JsonNoticeServer(doc), "autonomy_list");
    if (!list)
        return kAutonomyListBad;
    ReadAutonomyListObjects(list, &out);
    return 0;
}

uint32_t ParseTokensNotice(const char* text, std::string& token)
{
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kTokensBad;
    const JsonValue* tokens = JsonObjGetNoCase(JsonNoticeServer(doc), "tokens");
    if (!tokens || !tokens->IsArray() || tokens->Empty() || !(*tokens)[0].IsString())
        return kTokensBad;
    token.assign((*tokens)[0].GetString(), (*tokens)[0].GetStringLength());
    return 0;
}

} // namespace ArdunAgentData
