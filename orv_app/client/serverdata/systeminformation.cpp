/*
 * Turns the JSON a server sends about itself into the plain records of SystemInformationObj, and a
 * second kind of notice into a list of notice capabilities. The two Parse functions are the
 * entries: they parse the text, find their member under the server object and hand it down a tree
 * of Read functions that fill one record or list at a time. The public readers return early on a
 * null value or target, so a missing part leaves its target as it was. The fisheye camera reader
 * replaces its list while the other list readers append, so a target read into twice grows.
 */
#include "systeminformation.h"
#include "serverdataresult.h"

#include <limits>
#include <string_view>

using namespace ServerDataResult;

namespace ArdunAgentData {
namespace SystemInformation {

namespace {

// Compares whole words with exact case, so "WARNING" cannot swallow "WARNING_DISK" and the order
// of the tests does not matter. An empty, lower-case or new word ends as GUARD_UNKNOWN, which is
// also the default of both status fields, so the record cannot tell a strange word from an absent
// one.
int32_t StatusValue(std::string_view word)
{
    if (word == "TAKEOVER")
        return GUARD_TAKEOVER;
    if (word == "NORMAL")
        return GUARD_NORMAL;
    if (word == "NO_SET")
        return GUARD_NO_SET;
    if (word == "WARNING_DISK")
        return GUARD_WARNING_DISK;
    if (word == "WARNING_NET")
        return GUARD_WARNING_NET;
    if (word == "WARNING")
        return GUARD_WARNING;
    return GUARD_UNKNOWN;
}

// Takes the lower end of a version range, as in {"lower": "1.2"}, and ignores the rest of it. When
// the range is missing or is not an object, the field is not touched.
void ReadLower(const JsonValue* server, const char* key, std::string& field)
{
    const JsonValue* range = JsonObjGetNoCase(server, key);
    if (range && range->IsObject())
        JsonReadString(range, "lower", field);
}

// Treats a member of the wrong kind like a missing one. The readers that take the result return at
// once on null, and the loops over MemberBegin need the check because rapidjson asserts that the
// value is an object.
const JsonValue* ObjectMember(const JsonValue* obj, const char* key)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    return (v && v->IsObject()) ? v : nullptr;
}

// Shared by both projection lists, which nest this record differently. Sizes are appended to unit,
// so callers pass a fresh one; without a size_list array the unit keeps its projection name and
// has no sizes.
void ReadProjectionUnit(const JsonValue* e, ProjectionCameraObj::ProjectionUnit& unit)
{
    JsonReadString(e, "projection", unit.projection);
    const JsonValue* sizes = JsonObjGetNoCase(e, "size_list");
    if (!sizes || !sizes->IsArray())
        return;
    for (const auto& s : sizes->GetArray()) {
        if (!s.IsObject())
            continue;
        ProjectionCameraObj::SizeUnit size;
        JsonReadInt(&s, "h", size.h);
        JsonReadInt(&s, "w", size.w);
        JsonReadReal(&s, "fov", size.fov);
        JsonReadReal(&s, "left_center_x", size.left_center_x);
        JsonReadReal(&s, "left_center_y", size.left_center_y);
        JsonReadReal(&s, "left_orientation", size.left_orientation);
        JsonReadReal(&s, "left_radius_x", size.left_radius_x);
        JsonReadReal(&s, "left_radius_y", size.left_radius_y);
        JsonReadReal(&s, "right_center_x", size.right_center_x);
        JsonReadReal(&s, "right_center_y", size.right_center_y);
        JsonReadReal(&s, "right_orientation", size.right_orientation);
        JsonReadReal(&s, "right_radius_x", size.right_radius_x);
        JsonReadReal(&s, "right_radius_y", size.right_radius_y);
        unit.size_list.push_back(size);
    }
}

} // namespace

void ReadFisheyeCameraList(const JsonValue* value, std::vector<std::shared_ptr<FisheyeCameraObj>>* list)
{
    if (!value || !list || !value->IsArray())
        return;
    // Cleared only after the kind check, so a missing or malformed list keeps the cameras read
    // earlier, while an empty array does empty it.
    list->clear();
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto camera = std::make_shared<FisheyeCameraObj>();
        JsonReadString(&e, "brand_id", camera->brand_id);
        JsonReadString(&e, "brand_name", camera->brand_name);
        // The inner levels are optional: a brand without a model_list array is still stored, with
        // no models, and a model without a size_list array is stored with no sizes.
        if (const JsonValue* models = JsonObjGetNoCase(&e, "model_list"); models && models->IsArray()) {
            for (const auto& m : models->GetArray()) {
                if (!m.IsObject())
                    continue;
                FisheyeCameraObj::ModelUnit model;
                JsonReadString(&m, "model_id", model.model_id);
                JsonReadString(&m, "model_name", model.model_name);
                if (const JsonValue* sizes = JsonObjGetNoCase(&m, "size_list"); sizes && sizes->IsArray()) {
                    for (const auto& s : sizes->GetArray()) {
                        if (!s.IsObject())
                            continue;
                        FisheyeCameraObj::SizeUnit size;
                        JsonReadInt(&s, "h", size.h);
                        JsonReadInt(&s, "w", size.w);
                        JsonReadInt(&s, "v", size.v);
                        JsonReadReal(&s, "latitude", size.latitude);
                        JsonReadReal(&s, "ratio", size.ratio);
                        JsonReadReal(&s, "x", size.x);
                        JsonReadReal(&s, "y", size.y);
                        model.size_list.push_back(size);
                    }
                }
                camera->model_list.push_back(std::move(model));
            }
        }
        list->push_back(std::move(camera));
    }
}

// The two lists are replaced independently. A notice that carries only default_camera_list leaves
// the customized cameras of an earlier read in place.
void ReadFisheyeSupport(const JsonValue* value, FisheyeSupportObj* support)
{
    if (!value || !support || !value->IsObject())
        return;
    ReadFisheyeCameraList(JsonObjGetNoCase(value, "customized_camera_list"), &support->customized_camera_list);
    ReadFisheyeCameraList(JsonObjGetNoCase(value, "default_camera_list"), &support->default_camera_list);
}

// Reads the nested form, where a camera holds a model_list and each model object becomes one
// projection unit. Two cameras with three models each give two records of three units. Nothing is
// cleared first, so a second read into the same list adds the cameras again.
void ReadProjectionCameraList(const JsonValue* value, std::vector<std::shared_ptr<ProjectionCameraObj>>* list)
{
    if (!value || !list || !value->IsArray())
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto camera = std::make_shared<ProjectionCameraObj>();
        if (const JsonValue* models = JsonObjGetNoCase(&e, "model_list"); models && models->IsArray()) {
            for (const auto& m : models->GetArray()) {
                if (!m.IsObject())
                    continue;
                ProjectionCameraObj::ProjectionUnit unit;
                ReadProjectionUnit(&m, unit);
                camera->projection_list.push_back(std::move(unit));
            }
        }
        list->push_back(std::move(camera));
    }
}

// Reads the flat form, where the array element itself carries projection and size_list. It is
// wrapped in a camera with exactly one unit, so both lists can be walked the same way: three
// elements give three cameras with one unit each.
void ReadProjectionDynamicCameraList(const JsonValue* value, std::vector<std::shared_ptr<ProjectionCameraObj>>* list)
{
    if (!value || !list || !value->IsArray())
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto camera = std::make_shared<ProjectionCameraObj>();
        ProjectionCameraObj::ProjectionUnit unit;
        ReadProjectionUnit(&e, unit);
        camera->projection_list.push_back(std::move(unit));
        list->push_back(std::move(camera));
    }
}

void ReadProjectionSupport(const JsonValue* value, ProjectionSupportObj* support)
{
    if (!value || !support || !value->IsObject())
        return;
    ReadProjectionCameraList(JsonObjGetNoCase(value, "projection_camera_list"), &support->projection_camera_list);
    ReadProjectionDynamicCameraList(JsonObjGetNoCase(value, "projection_dynamic_camera_list"),
                                    &support->projection_dynamic_camera_list);
}

void ReadTimeInformation(const JsonValue* value, TimeInfoObj* time)
{
    if (!value || !time || !value->IsObject())
        return;
    // Both flags are overwritten on each read, while the clock below changes only when a JSON
    // number arrives and otherwise keeps its earlier value.
    time->daylight_saving = JsonReadTrueOnly(value, "daylight_saving");
    time->ntp_enabled = JsonReadTrueOnly(value, "ntp_enabled");
    // Epoch seconds are read over 64 bits so that the server clock keeps
    // working past January 2038.
    if (const JsonValue* t = JsonObjGetNoCase(value, "server_gmt_time"); t && t->IsNumber())
        time->server_gmt_time = JsonGetInt64(t);
    JsonReadString(value, "ntp_server", time->ntp_server);
    JsonReadString(value, "time_zone", time->time_zone);
    JsonReadString(value, "timezone_path", time->timezone_path);
    JsonReadInt(value, "dateformatindex", time->dateformatindex);
}

void ReadProxyInformation(const JsonValue* value, ProxyInfoObj* proxy)
{
    if (!value || !proxy || !value->IsObject())
        return;
    proxy->enabled = JsonReadTrueOnly(value, "enabled");
    JsonReadInt(value, "port", proxy->port);
}

// CPU and memory figures arrive as JSON strings, so each is looked up by key, checked to be a
// string and converted; a plain JSON number is passed over. The tables pair a key with the address
// of its field, so a new figure needs one more line here and a field in the unit.
void ReadServerLoading(const JsonValue* value, ServerObj::ServerLoadingUnit* loading)
{
    if (!value || !loading || !value->IsObject())
        return;
    if (const JsonValue* cpu = JsonObjGetNoCase(value, "cur_cpu_info")) {
        const std::pair<const char*, float*> figures[] = {
            {"idle_pcnt", &loading->idle_pcnt},   {"iowait_pcnt", &loading->iowait_pcnt},
            {"steal_pcnt", &loading->steal_pcnt}, {"sys_pcnt", &loading->sys_pcnt},
            {"user_pcnt", &loading->user_pcnt},
        };
        // A key that is missing or not a string leaves its field alone. In a new unit idle_pcnt
        // then stays at 100, while the string "87.5" makes it 87.5.
        for (const auto& [key, field] : figures) {
            const JsonValue* v = JsonObjGetNoCase(cpu, key);
            if (v && v->IsString())
                *field = static_cast<float>(ParseDecimalReal(std::string_view(v->GetString(), v->GetStringLength())));
        }
    }
    if (const JsonValue* mem = JsonObjGetNoCase(value, "cur_mem_info")) {
        const std::pair<const char*, int64_t*> figures[] = {
            {"Buffers", &loading->buffers},
            {"Cached", &loading->cached},
            {"MemAvailable", &loading->mem_available},
            {"MemFree", &loading->mem_free},
            {"MemTotal", &loading->mem_total},
            {"SwapFree", &loading->swap_free},
            {"SwapTotal", &loading->swap_total},
            {"pgfault", &loading->pgfault},
            {"pgmajfault", &loading->pgmajfault},
        };
        for (const auto& [key, field] : figures) {
            const JsonValue* v = JsonObjGetNoCase(mem, key);
            int64_t n = 0;
            // A figure without leading digits or out of range keeps its value.
            if (v && v->IsString() && ParseDecimalInt64(std::string_view(v->GetString(), v->GetStringLength()), n))
                *field = n;
        }
    }
}

// Appends one record per object element and leaves out elements of other kinds, so the list can
// gain fewer records than the array has elements. Repeating the call on the same list adds the
// users again.
void ReadPasswordInfoList(const JsonValue* value, std::vector<std::shared_ptr<ServerObj::PasswordInfoUnit>>* list)
{
    if (!value || !list || !value->IsArray())
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto unit = std::make_shared<ServerObj::PasswordInfoUnit>();
        JsonReadString(&e, "user", unit->user);
        JsonReadInt(&e, "min_alert_day", unit->min_alert_day);
        JsonReadInt(&e, "timeout_day", unit->timeout_day);
        list->push_back(std::move(unit));
    }
}

void ReadNoticeCapabilityList(const JsonValue* value, NoticeCapabilityList* list)
{
    if (!value || !list || !value->IsArray())
        return;
    for (const auto& e : value->GetArray()) {
        if (!e.IsObject())
            continue;
        auto cap = std::make_shared<NoticeCapabilityObj>();
        JsonReadInt(&e, "type", cap->type);
        // The capability is kept even when action is missing or not an array; its action list is
        // then empty. Inside the array, entries that are not numbers are dropped, so [1, "x", 4]
        // gives the two actions 1 and 4.
        if (const JsonValue* actions = JsonObjGetNoCase(&e, "action"); actions && actions->IsArray()) {
            for (const auto& a : actions->GetArray()) {
                if (a.IsNumber())
                    cap->action.push_back(JsonGetInt32(&a));
            }
        }
        list->push_back(std::move(cap));
    }
}

// The order of steps matters: internal_name is read before guard_status, and client_capability
// before services, because the later step uses what the earlier one stored. passwd_info,
// guard_protected_list, services and recv_server_list are appended to, so reading two notices into
// one record leaves the entries of both in these lists.
void ReadServerObj(const JsonValue* value, ServerObj* s)
{
    if (!value || !s)
        return;
    if (const JsonValue* meros = ObjectMember(value, "meros")) {
        JsonReadString(meros, "model_name", s->meros_model_name);
        JsonReadString(meros, "build_date", s->meros_build_date);
        JsonReadString(meros, "server_name", s->meros_server_name);
        JsonReadString(meros, "version", s->meros_version);
    }
    if (const JsonValue* orv = JsonObjGetNoCase(value, "orvpro_server")) {
        JsonReadString(orv, "internal_name", s->internal_name);
        ReadPasswordInfoList(JsonObjGetNoCase(orv, "passwd_info"), &s->passwd_info);
        if (const JsonValue* g = JsonObjGetNoCase(orv, "guard_status"); g && g->IsString()) {
            // The same key has two meanings. On a guard server it is the guard's own state,
            // elsewhere it is the server state, and the name read above decides. The name must
            // match "ORVGuard" exactly, case included.
            int32_t& target = s->internal_name == "ORVGuard" ? s->guard_status : s->server_status;
            target = StatusValue(std::string_view(g->GetString(), g->GetStringLength()));
        }
        if (const JsonValue* list = JsonObjGetNoCase(orv, "guard_protected_list"); list && list->IsArray()) {
            for (const auto& e : list->GetArray()) {
                if (!e.IsObject())
                    continue;
                ServerObj::GuardProtectedUnit unit;
                JsonReadString(&e, "ipaddr", unit.ipaddr);
                JsonReadInt(&e, "port", unit.port);
                unit.ssl_on = JsonReadTrueOnly(&e, "ssl_on");
                s->guard_protected_list.push_back(std::move(unit));
            }
        }
        s->is_protected = JsonReadTrueOnly(orv, "is_protected");
        // Runs after guard_status so that orv_status has the last word on server_status. On a
        // server that is not a guard, guard_status "NORMAL" first stores 2 and orv_status
        // "WARNING" then makes it 6. On "ORVGuard" the two words land in separate fields, as 2 and
        // 6.
        if (const JsonValue* st = JsonObjGetNoCase(orv, "orv_status"); st && st->IsString())
            s->server_status = StatusValue(std::string_view(st->GetString(), st->GetStringLength()));
        // Without this block the cur_guard fields are not assigned at all, so in a new record
        // cur_guard_port shows 8080 although no guard was named.
        if (const JsonValue* guard = ObjectMember(orv, "guard_info")) {
            JsonReadString(guard, "cur_guard_ipaddr", s->cur_guard_ipaddr);
            JsonReadInt(guard, "cur_guard_port", s->cur_guard_port);
            s->cur_guard_ssl_on = JsonReadTrueOnly(guard, "cur_guard_ssl_on");
            JsonReadString(guard, "guard_server_name", s->guard_server_name);
            JsonReadString(guard, "guard_model_name", s->guard_model_name);
            JsonReadString(guard, "guard_meros_version", s->guard_meros_version);
            JsonReadString(guard, "guard_version", s->guard_version);
        }
        s->is_support_failover = JsonReadTrueOnly(orv, "is_support_failover");
        JsonReadString(orv, "assistpanel_email", s->assistpanel_email);
        JsonReadString(orv, "assistpanel_username", s->assistpanel_username);
        JsonReadString(orv, "client_version", s->client_version);
        JsonReadString(orv, "version", s->version);
        JsonReadString(orv, "build_date", s->build_date);
        s->orv_is_debug_flag_on = JsonReadTrueOnly(orv, "orv_is_debug_flag_on");
        JsonReadString(orv, "ardun_version", s->ardun_version);
        JsonReadString(orv, "user_avatar", s->user_avatar);

        if (const JsonValue* caps = ObjectMember(orv, "client_capability")) {
            for (auto it = caps->MemberBegin(); it != caps->MemberEnd(); ++it) {
                // operator[] creates the group before its kind is tested, so a group whose value
                // is not an object still appears, as an empty map. A repeated group name adds to
                // the same map, and a repeated capability name takes the later value.
                auto& group = s->client_capability[std::string(it->name.GetString(), it->name.GetStringLength())];
                if (!it->value.IsObject())
                    continue;
                for (auto c = it->value.MemberBegin(); c != it->value.MemberEnd(); ++c) {
                    // A number or string creates no entry, which differs from an entry with
                    // enabled false.
                    if (!c->value.IsBool())
                        continue;
                    auto& state = group[std::string(c->name.GetString(), c->name.GetStringLength())];
                    state.enabled = c->value.GetBool();
                    state.value = state.enabled ? 1 : 0;
                }
            }
        }

        if (const JsonValue* services = ObjectMember(orv, "services")) {
            for (auto it = services->MemberBegin(); it != services->MemberEnd(); ++it) {
                s->services.push_back(ReadThirdPartySupport(
                    std::string(it->name.GetString(), it->name.GetStringLength()), &it->value, true));
            }
            // Client capabilities are also offered as one more service, named "client_capability",
            // with a function per group listing the enabled names. {"A": {"x": true, "y": false},
            // "B": {"z": false}} gives one function A with capability x: y is off, and B ends
            // empty and is left out. This is done only when a services object was sent, and it
            // relies on client_capability being complete by now.
            if (!s->client_capability.empty()) {
                ThirdPartySupport support;
                support.name = "client_capability";
                for (const auto& [groupName, entries] : s->client_capability) { // ascending byte order
                    ThirdPartyFunction function;
                    function.name = groupName;
                    for (const auto& [capName, state] : entries) {
                        if (state.enabled)
                            function.capabilities.push_back(capName);
                    }
                    // Empty functions, and then an empty service, are not added, so a function in
                    // this service has at least one capability.
                    if (!function.capabilities.empty())
                        support.functions.push_back(std::move(function));
                }
                if (!support.functions.empty())
                    s->services.push_back(std::move(support));
            }
        }

        // ObjectMember passes null when the member is missing or of another kind; the reader then
        // returns and the load figures keep their values.
        ReadServerLoading(ObjectMember(orv, "server_loading"), &s->server_loading);
    }
    // These ranges sit beside orvpro_server, not inside it, so they are read even when that block
    // is missing.
    ReadLower(value, "orvpro_pc_client_required", s->pc_client_required_lower);
    ReadLower(value, "orv5_server_ver_range", s->server_ver_range_lower);
    ReadLower(value, "orvpro_cms_server_required", s->cms_server_required_lower);
    ReadLower(value, "orvpro_server_required", s->server_required_lower);

    if (const JsonValue* list = JsonObjGetNoCase(value, "recv_server_list"); list && list->IsArray()) {
        for (const auto& e : list->GetArray()) {
            if (!e.IsObject())
                continue;
            ServerObj::RecvServerUnit unit;
            JsonReadString(&e, "source_id", unit.source_id);
            JsonReadString(&e, "address", unit.address);
            JsonReadString(&e, "account", unit.account);
            JsonReadString(&e, "source_name", unit.source_name);
            JsonReadString(&e, "type_name", unit.type_name);
            JsonReadInt(&e, "port", unit.port);
            JsonReadInt(&e, "source_app", unit.source_app);
            JsonReadInt(&e, "status", unit.status);
            JsonReadInt(&e, "channel_num", unit.channel_num);
            s->recv_server_list.push_back(std::move(unit));
        }
    }
}

// A section is passed on only if it is an object, and a missing one leaves its part of info alone.
// notice_capability_list is not touched here, because it comes in a notice of its own that
// ParseNoticeCapabilityNotice reads.
void ReadSystemInformation(const JsonValue* value, SystemInformationObj* info)
{
    if (!value || !info || !value->IsObject())
        return;
    ReadProxyInformation(ObjectMember(value, "proxy_information"), &info->proxy_information);
    ReadServerObj(ObjectMember(value, "server"), &info->server);
    ReadTimeInformation(ObjectMember(value, "time_information"), &info->time_information);
    ReadFisheyeSupport(ObjectMember(value, "fisheye_support"), &info->fisheye_support);
    ReadProjectionSupport(ObjectMember(value, "projection_support"), &info->projection_support);
}

// A result of 0 means only that system_information was found: a member that is not an object also
// returns 0, with info unchanged. Both failures return before info is touched.
uint32_t ParseSystemInformationNotice(const char* text, SystemInformationObj& info)
{
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kSystemInformationBad;
    // si points into doc, so the readers have to copy what they keep into the record before doc
    // goes out of scope.
    const JsonValue* si = JsonObjGetNoCase(JsonNoticeServer(doc), "system_information");
    if (!si)
        return kSystemInformationBad;
    ReadSystemInformation(si, &info);
    return 0;
}

// Null text has a code of its own, apart from text that does not parse or lacks the list. Found
// entries are added to list, and a failure leaves it alone; a caller that wants just the new
// entries must pass an empty list.
uint32_t ParseNoticeCapabilityNotice(const char* text, NoticeCapabilityList& list)
{
    if (!text)
        return kCapabilitiesNoText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kCapabilitiesBad;
    const JsonValue* caps = JsonObjGetNoCase(JsonNoticeServer(doc), "notice_capability_list");
    if (!caps)
        return kCapabilitiesBad;
    ReadNoticeCapabilityList(caps, &list);
    return 0;
}

} // namespace SystemInformation
} // namespace ArdunAgentData
