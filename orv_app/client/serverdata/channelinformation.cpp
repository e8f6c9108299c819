#include "channelinformation.h"
#include "serverdataresult.h"

using namespace ServerDataResult;

namespace ArdunAgentData {

using CI = ChannelInformation;
using CO = ChannelInformation::ChannelObj;

JSON_TABLE(CO::AudioInfo, JSON_ROW("audio_out_format", &CO::AudioInfo::audio_out_format, ReadJsonInt),
           JSON_ROW("audio_out_support", &CO::AudioInfo::audio_out_support, ReadJsonBool),
           JSON_ROW("audio_recording_support", &CO::AudioInfo::audio_recording_support, ReadJsonBool));

JSON_TABLE(CO::AutoCruisingInfo::AutoCruisingPreset,
           JSON_ROW("interval", &CO::AutoCruisingInfo::AutoCruisingPreset::interval, ReadJsonInt),
           JSON_ROW("preset_index", &CO::AutoCruisingInfo::AutoCruisingPreset::preset_index, ReadJsonInt),
           JSON_ROW("snapshot_support", &CO::AutoCruisingInfo::AutoCruisingPreset::snapshot_support, ReadJsonBool));

JSON_TABLE(CO::AutoCruisingInfo, JSON_ROW_LIST("auto_cruising_list", &CO::AutoCruisingInfo::auto_cruising_list),
           JSON_ROW("enabled", &CO::AutoCruisingInfo::enabled, ReadJsonBool));

JSON_TABLE(CO::InputInfo, JSON_ROW("input_enabled_list", &CO::InputInfo::input_enabled_list, ReadJsonBoolList));

JSON_TABLE(CO::MotionInfo,
           JSON_ROW("motion_detection_settings_support", &CO::MotionInfo::motion_detection_settings_support,
                    ReadJsonBool),
           JSON_ROW("motion_detection_support", &CO::MotionInfo::motion_detection_support, ReadJsonBool),
           JSON_ROW("motion_enabled", &CO::MotionInfo::motion_enabled, ReadJsonBool));

JSON_TABLE(CO::EventInstallationInfo, JSON_ROW_NESTED("input", &CO::EventInstallationInfo::input),
           JSON_ROW_NESTED("motion", &CO::EventInstallationInfo::motion));

JSON_TABLE(CO::FisheyeInfo, JSON_ROW("display_mode", &CO::FisheyeInfo::display_mode, ReadJsonInt),
           JSON_ROW("fisheye_type", &CO::FisheyeInfo::fisheye_type, ReadJsonInt),
           JSON_ROW("immer_vision_enabled", &CO::FisheyeInfo::immer_vision_enabled, ReadJsonBool),
           JSON_ROW("mount_type", &CO::FisheyeInfo::mount_type, ReadJsonInt),
           JSON_ROW("panorama_pan", &CO::FisheyeInfo::panorama_pan, ReadJsonInt));

JSON_TABLE(CO::ProjectionInfo, JSON_ROW("projection_type", &CO::ProjectionInfo::projection_type, ReadJsonInt));

JSON_TABLE(CO::LoginAuthInfo, JSON_ROW("username", &CO::LoginAuthInfo::username, ReadJsonString),
           JSON_ROW("passowrd", &CO::LoginAuthInfo::password, ReadJsonString),
           JSON_ROW("admin_passowrd", &CO::LoginAuthInfo::admin_password, ReadJsonString),
           JSON_ROW("guest_passowrd", &CO::LoginAuthInfo::guest_password, ReadJsonString));

JSON_TABLE(CO::ManufacturerInfo, JSON_ROW("camera_brand", &CO::ManufacturerInfo::camera_brand, ReadJsonString),
           JSON_ROW("camera_model", &CO::ManufacturerInfo::camera_model, ReadJsonString),
           JSON_ROW("umsid", &CO::ManufacturerInfo::umsid, ReadJsonString),
           JSON_ROW("umsid_undefined", &CO::ManufacturerInfo::umsid_undefined, ReadJsonInt));

JSON_TABLE(CO::NetworkSettingInfo, JSON_ROW("lan_addr", &CO::NetworkSettingInfo::lan_addr, ReadJsonString),
           JSON_ROW("lan_port", &CO::NetworkSettingInfo::lan_port, ReadJsonInt),
           JSON_ROW("rtsp_port_1", &CO::NetworkSettingInfo::rtsp_port_1, ReadJsonInt),
           JSON_ROW("rtsp_port_2", &CO::NetworkSettingInfo::rtsp_port_2, ReadJsonInt),
           JSON_ROW("wan_addr", &CO::NetworkSettingInfo::wan_addr, ReadJsonString),
           JSON_ROW("wan_port", &CO::NetworkSettingInfo::wan_port, ReadJsonInt));

JSON_TABLE(CO::RecordingStatusInfo,
           JSON_ROW("alarm_rec_enabled", &CO::RecordingStatusInfo::alarm_rec_enabled, ReadJsonBool),
           JSON_ROW("manual_rec_enabled", &CO::RecordingStatusInfo::manual_rec_enabled, ReadJsonBool),
           JSON_ROW("schedule_rec_enabled", &CO::RecordingStatusInfo::schedule_rec_enabled, ReadJsonBool));

JSON_TABLE(CO::MainStreamInfo, JSON_ROW("support_vs_dwap", &CO::MainStreamInfo::support_vs_dwap, ReadJsonBool),
           JSON_ROW("video_codec_id", &CO::MainStreamInfo::video_codec_id, ReadJsonInt),
           JSON_ROW("video_fps", &CO::MainStreamInfo::video_fps, ReadJsonInt),
           JSON_ROW("video_resolution", &CO::MainStreamInfo::video_resolution, ReadJsonInt),
           JSON_ROW("video_resolution_str", &CO::MainStreamInfo::video_resolution_str, ReadJsonString));

JSON_TABLE(CO::MultiStreamObj, JSON_ROW("audio_fcc", &CO::MultiStreamObj::audio_fcc, ReadJsonString),
           JSON_ROW("video_fcc", &CO::MultiStreamObj::video_fcc, ReadJsonString),
           JSON_ROW("video_fps", &CO::MultiStreamObj::video_fps, ReadJsonInt),
           JSON_ROW("video_resolution", &CO::MultiStreamObj::video_resolution, ReadJsonInt),
           JSON_ROW("stream_id", &CO::MultiStreamObj::stream_id, ReadJsonInt));

JSON_TABLE(CO::StreamInfo, JSON_ROW_NESTED("main_stream", &CO::StreamInfo::main_stream),
           JSON_ROW_LIST("multi_stream_list", &CO::StreamInfo::multi_stream_list),
           JSON_ROW("multi_stream_ret", &CO::StreamInfo::multi_stream_ret, ReadJsonInt));

JSON_TABLE(CO::VirtualCameraObj, JSON_ROW("index", &CO::VirtualCameraObj::index, ReadJsonInt),
           JSON_ROW("name", &CO::VirtualCameraObj::name, ReadJsonString),
           JSON_ROW("horizontal", &CO::VirtualCameraObj::horizontal, ReadJsonInt),
           JSON_ROW("vertical", &CO::VirtualCameraObj::vertical, ReadJsonInt),
           JSON_ROW("width", &CO::VirtualCameraObj::width, ReadJsonInt),
           JSON_ROW("height", &CO::VirtualCameraObj::height, ReadJsonInt));

JSON_TABLE(CO, JSON_ROW_NESTED("audio", &CO::audio), JSON_ROW_NESTED("auto_cruising", &CO::auto_cruising),
           JSON_ROW("channel_guid", &CO::channel_guid, ReadJsonString),
           JSON_ROW("channel_name", &CO::channel_name, ReadJsonString),
           JSON_ROW_NESTED("event_installation", &CO::event_installation), JSON_ROW_NESTED("fisheye", &CO::fisheye),
           JSON_ROW_NESTED("projection", &CO::projection), JSON_ROW_NESTED("login_auth", &CO::login_auth),
           JSON_ROW_NESTED("manufacturer", &CO::manufacturer), JSON_ROW_NESTED("network_setting", &CO::network_setting),
           JSON_ROW_NESTED("recording_status", &CO::recording_status), JSON_ROW_NESTED("stream_info", &CO::stream_info),
           JSON_ROW("video_setting_support", &CO::video_setting_support, ReadJsonBool),
           JSON_ROW("federation_id", &CO::federation_id, ReadJsonString),
           JSON_ROW_LIST("virtual_camera_list", &CO::virtual_camera_list),
           JSON_ROW("camera_web_ui_support", &CO::camera_web_ui_support, ReadJsonBool),
           JSON_ROW("camera_web_ui_support", &CO::camera_web_ui_support_exist, ReadJsonBoolPresence),
           JSON_ROW("retrieve", &CO::retrieve, ReadJsonInt));

JSON_TABLE(CI::MobileChannelObj, JSON_ROW("channel_name", &CI::MobileChannelObj::channel_name, ReadJsonString),
           JSON_ROW("federation_id", &CI::MobileChannelObj::federation_id, ReadJsonString),
           JSON_ROW("ip_address", &CI::MobileChannelObj::ip_address, ReadJsonString),
           JSON_ROW("mobile_channel_id", &CI::MobileChannelObj::mobile_channel_id, ReadJsonInt),
           JSON_ROW("phone_id", &CI::MobileChannelObj::phone_id, ReadJsonString),
           JSON_ROW("recording_state", &CI::MobileChannelObj::recording_state, ReadJsonInt),
           JSON_ROW("start_time", &CI::MobileChannelObj::start_time, ReadJsonInt));

JSON_TABLE(CI, JSON_ROW_LIST("channel_list", &CI::channel_list), JSON_ROW_LIST("mobile_list", &CI::mobile_list));

void ReadChannelInformation(const JsonValue* value, ChannelInformation& info)
{
    JsonReadRecord(value, info);
}

namespace {
}

uint32_t ReadAutonomyChannelList(const JsonValue* holder, ChannelObjList& out)
{
    if (!holder || !holder->IsObject())
        return kChannelListBad;
    if (const JsonValue* autonomy = JsonObjGetNoCase(holder, "autonomy_information")) {
        const JsonValue* list = JsonObjGetNoCase(autonomy, "autonomy_list");
        if (!list || !list->IsArray())
            return kChannelListBad;
        for (const auto& entry : list->GetArray()) {
            if (!entry.IsObject())
                continue;
            std::string lid;
            if (!JsonReadString(&entry, "autonomy_lid", lid) || lid.empty())
                continue;
            const JsonValue* channels = JsonObjGetNoCase(&entry, "channel_list");
            if (!channels || !channels->IsArray() || channels->Empty() || !(*channels)[0].IsObject())
                continue;
            ChannelObjList part;
            ReadJsonRecordList(channels, part);
            for (auto& channel : part) {
                channel->federation_id = lid;
                out.push_back(std::move(channel));
            }
        }
        return 0;
    }
    if (const JsonValue* info = JsonObjGetNoCase(holder, "channel_information")) {
        const JsonValue* channels = JsonObjGetNoCase(info, "channel_list");
        if (!channels || !channels->IsArray())
            return kChannelListBad;
        ReadJsonRecordList(channels, out);
    }
    return 0;
}

uint32_t ParseAutonomyChannelList(const char* text, ChannelObjList& out)
{
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return kChannelListBad;
    return ReadAutonomyChannelList(JsonNoticeServer(doc), out);
}

uint32_t ParseChannelInformationNotice(const char* text, ChannelObjList& out)
{
    JsonDocument doc;
    if (!JsonParseText(text, doc) || !doc.IsObject())
        return kChannelListBad;
    const JsonValue* server = JsonObjGetNoCase(&doc, "server");
    if (!server)
        return kChannelListBad;
    if (!server->IsObject())
        return 0;
    const JsonValue* info = JsonObjGetNoCase(server, "channel_information");
    if (!info)
        return 0;
    const JsonValue* channels = JsonObjGetNoCase(info, "channel_list");
    if (!channels || !channels->IsArray())
        return kChannelListBad;
    for (const auto& element : channels->GetArray()) {
        if (!element.IsObject())
            continue;
        auto channel = std::make_shared<CO>();
        JsonReadString(&element, "channel_guid", channel->channel_guid);
        JsonReadInt(&element, "channel_index", channel->channel_index);
        const JsonValue* streamInfo = JsonObjGetNoCase(&element, "stream_info");
        // The server's result of reading the camera's streams (0: read).
        if (streamInfo && streamInfo->IsObject())
            JsonReadInt(streamInfo, "multi_stream_ret", channel->stream_info.multi_stream_ret);
        const JsonValue* streams = JsonObjGetNoCase(streamInfo, "multi_stream_list");
        if (streams && streams->IsArray()) {
            for (const auto& s : streams->GetArray()) {
                auto stream = std::make_shared<CO::MultiStreamObj>();
                JsonReadString(&s, "audio_fcc", stream->audio_fcc);
                JsonReadString(&s, "video_fcc", stream->video_fcc);
                JsonReadInt(&s, "video_fps", stream->video_fps);
                JsonReadInt(&s, "video_resolution", stream->video_resolution);
                JsonReadInt(&s, "stream_id", stream->stream_id);
                channel->stream_info.multi_stream_list.push_back(std::move(stream));
            }
        }
        out.push_back(std::move(channel));
    }
    return 0;
}

namespace {
uint32_t ParseRemovedKindList(const char* text, const char* listKey, RemovedChannelList& out, uint32_t noText,
                              uint32_t bad)
{
    if (!text)
        return noText;
    JsonDocument doc;
    if (!JsonParseText(text, doc))
        return bad;
    const JsonValue* info = JsonObjGetNoCase(JsonNoticeServer(doc), "channel_information");
    if (!info || !info->IsObject())
        return bad;
    const JsonValue* list = JsonObjGetNoCase(info, listKey);
    if (!list)
        return bad;
    if (!list->IsArray())
        return 0;
    for (const auto& element : list->GetArray()) {
        if (!element.IsObject())
            continue;
        auto removed = std::make_shared<CI::RemovedChannelObj>();
        JsonReadString(&element, "guid", removed->guid);
        JsonReadString(&element, "displayname", removed->displayname);
        out.push_back(std::move(removed));
    }
    return 0;
}
} // namespace

uint32_t ParseRemovedChannelListNotice(const char* text, RemovedChannelList& out)
{
    return ParseRemovedKindList(text, "Removed_Channel_List", out, kRemovedChannelsNoText, kRemovedChannelsBad);
}

uint32_t ParseFailoverChannelListNotice(const char* text, RemovedChannelList& out)
{
    return ParseRemovedKindList(text, "failover_channel_list", out, kFailoverChannelsNoText, kFailoverChannelsBad);
}

} // namespace ArdunAgentData
