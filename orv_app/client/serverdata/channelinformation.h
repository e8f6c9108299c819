// Channel (camera) records of a recording server and the readers of the channel
// notices: channel lists (per server or flat), stream updates, removed channels
// and failover channels.
#pragma once

#include "jsonaccess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {

struct ChannelInformation {
    struct ChannelObj {
        struct AudioInfo {
            int32_t audio_out_format = 0;
            bool audio_out_support = false;
            bool audio_recording_support = false;
        };
        struct AutoCruisingInfo {
            struct AutoCruisingPreset {
                int32_t interval = -1;
                int32_t preset_index = -1;
                bool snapshot_support = false;
            };
            std::vector<std::shared_ptr<AutoCruisingPreset>> auto_cruising_list;
            bool enabled = false;
        };
        struct InputInfo {
            std::vector<bool> input_enabled_list;
        };
        struct MotionInfo {
            bool motion_detection_settings_support = false;
            bool motion_detection_support = false;
            bool motion_enabled = false;
        };
        struct EventInstallationInfo {
            InputInfo input;
            MotionInfo motion;
        };
        struct FisheyeInfo {
            int32_t display_mode = 0;
            int32_t fisheye_type = -1;
            bool immer_vision_enabled = false;
            int32_t mount_type = 0;
            int32_t panorama_pan = 0;
        };
        struct ProjectionInfo {
            int32_t projection_type = 0;
        };
        // Camera credentials; the server spells the password keys "passowrd".
        struct LoginAuthInfo {
            std::string password;
            std::string username;
            std::string admin_password;
            std::string guest_password;
        };
        struct ManufacturerInfo {
            std::string camera_brand;
            std::string camera_model;
            std::string umsid;
            int32_t umsid_undefined = 0;
        };
        struct NetworkSettingInfo {
            std::string lan_addr;
            int32_t lan_port = 0;
            int32_t rtsp_port_1 = 0;
            int32_t rtsp_port_2 = 0;
            std::string wan_addr;
            int32_t wan_port = 0;
        };
        struct RecordingStatusInfo {
            bool alarm_rec_enabled = false;
            bool manual_rec_enabled = false;
            bool schedule_rec_enabled = false;
        };
        struct MainStreamInfo {
            bool support_vs_dwap = false;
            int32_t video_codec_id = -1;
            int32_t video_fps = -1;
            int32_t video_resolution = -1;
            std::string video_resolution_str;
        };
        struct MultiStreamObj {
            std::string audio_fcc;
            std::string video_fcc;
            int32_t video_fps = -1;
            int32_t video_resolution = -1;
            int32_t stream_id = -1;
        };
        struct StreamInfo {
            int32_t multi_stream_ret = 0;
            MainStreamInfo main_stream;
            std::vector<std::shared_ptr<MultiStreamObj>> multi_stream_list;
        };
        struct VirtualCameraObj {
            int32_t height = 0;
            int32_t horizontal = 0;
            int32_t index = 0;
            std::string name;
            int32_t vertical = 0;
            int32_t width = 0;
        };

        AudioInfo audio;
        AutoCruisingInfo auto_cruising;
        EventInstallationInfo event_installation;
        FisheyeInfo fisheye;
        ProjectionInfo projection;
        LoginAuthInfo login_auth;
        ManufacturerInfo manufacturer;
        NetworkSettingInfo network_setting;
        RecordingStatusInfo recording_status;
        StreamInfo stream_info;
        std::vector<std::shared_ptr<VirtualCameraObj>> virtual_camera_list;
        int32_t channel_index = 0; // stream-update notice only
        std::string channel_guid;
        std::string channel_name;
        std::string federation_id;        // server that records the channel
        std::string federation_guid;      // set by the session boxes
        std::string parent_federation_id; // set by the session boxes
        std::string server_alias_name;    // set by the session boxes
        bool video_setting_support = false;
        bool force_remove = false; // set by the local multi-server session
        bool camera_web_ui_support_exist = false;
        bool camera_web_ui_support = false;
        // Change kind: 0 update or add, 2 update only, 1 remove, -1 and others nothing.
        int32_t retrieve = -1;
    };

    struct MobileChannelObj {
        std::string channel_name;
        std::string federation_id;
        std::string ip_address;
        int32_t mobile_channel_id = 0;
        std::string phone_id;
        int32_t recording_state = 0;
        int32_t start_time = 0;
    };

    struct RemovedChannelObj {
        std::string guid;
        std::string displayname;
    };

    std::vector<std::shared_ptr<ChannelObj>> channel_list;
    std::vector<std::shared_ptr<MobileChannelObj>> mobile_list;
    std::vector<std::shared_ptr<RemovedChannelObj>> removed_channel_list;
    std::vector<std::shared_ptr<RemovedChannelObj>> failover_channel_list;
};

// The tour of an auto-cruising PTZ camera, in tour order.
using AutoCruisingPresetList =
    std::vector<std::shared_ptr<ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>;

using ChannelObjList = std::vector<std::shared_ptr<ChannelInformation::ChannelObj>>;
using RemovedChannelList = std::vector<std::shared_ptr<ChannelInformation::RemovedChannelObj>>;

// The "channel_information" object of the quick-data notice: "channel_list"
// and "mobile_list", appended.
void ReadChannelInformation(const JsonValue* value, ChannelInformation& info);

// Channel list notice, per server ("autonomy_information") or flat
// ("channel_information"); appends to out. 0 or kChannelListBad.
uint32_t ParseAutonomyChannelList(const char* text, ChannelObjList& out);
// The same on a parsed object that holds "autonomy_information" or
// "channel_information".
uint32_t ReadAutonomyChannelList(const JsonValue* holder, ChannelObjList& out);
// Stream update: records carry only channel_guid, channel_index and the
// stream list. 0 or kChannelListBad.
uint32_t ParseChannelInformationNotice(const char* text, ChannelObjList& out);
// 0, kRemovedChannelsNoText (no text) or kRemovedChannelsBad.
uint32_t ParseRemovedChannelListNotice(const char* text, RemovedChannelList& out);
// 0, kFailoverChannelsNoText (no text) or kFailoverChannelsBad.
uint32_t ParseFailoverChannelListNotice(const char* text, RemovedChannelList& out);

} // namespace ArdunAgentData
