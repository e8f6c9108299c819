// Builds a Center-sized quick-data notice (servers x channels, every channel
// with its full nested record) and prints how long the readers take on it.
//
//   orv_serverdata_bench [servers] [channels-per-server] [rounds]
#include "ardunagentdata.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ArdunAgentData;

namespace {

std::string Channel(int server, int index)
{
    char guid[64];
    std::snprintf(guid, sizeof guid, "%08X-0000-4000-8000-%012d", server, index);
    std::string c =
        R"({"audio":{"audio_out_format":1,"audio_out_support":true,"audio_recording_support":true},)"
        R"("auto_cruising":{"auto_cruising_list":[{"interval":10,"preset_index":1,"snapshot_support":false},)"
        R"({"interval":10,"preset_index":2,"snapshot_support":false}],"enabled":false},)";
    c += "\"channel_guid\":\"";
    c += guid;
    c += "\",\"channel_name\":\"Camera " + std::to_string(index) + "\",";
    c +=
        R"("event_installation":{"input":{"input_enabled_list":[true,false]},"motion":{"motion_detection_settings_support":true,"motion_detection_support":true,"motion_enabled":true}},)"
        R"("fisheye":{"display_mode":0,"fisheye_type":-1,"immer_vision_enabled":false,"mount_type":0,"panorama_pan":0},)"
        R"("projection":{"projection_type":0},)"
        R"("login_auth":{"username":"admin","passowrd":"x","admin_passowrd":"y","guest_passowrd":"z"},)"
        R"("manufacturer":{"camera_brand":"Brand","camera_model":"Model-1","umsid":"0x0001","umsid_undefined":0},)"
        R"("network_setting":{"lan_addr":"10.0.0.1","lan_port":80,"rtsp_port_1":554,"rtsp_port_2":0,"wan_addr":"","wan_port":0},)"
        R"("recording_status":{"alarm_rec_enabled":true,"manual_rec_enabled":false,"schedule_rec_enabled":true},)"
        R"("stream_info":{"main_stream":{"support_vs_dwap":false,"video_codec_id":1,"video_fps":30,"video_resolution":1080,"video_resolution_str":"1920x1080"},)"
        R"("multi_stream_list":[{"audio_fcc":"AAC","video_fcc":"H264","video_fps":30,"video_resolution":1080,"stream_id":0},)"
        R"({"audio_fcc":"AAC","video_fcc":"H264","video_fps":15,"video_resolution":480,"stream_id":1}],"multi_stream_ret":0},)"
        R"("video_setting_support":true,"virtual_camera_list":[],"camera_web_ui_support":true,"retrieve":0})";
    return c;
}

std::string QuickDataNotice(int servers, int channels)
{
    std::string t = R"({"server":{"notice_reason":{"type":2,"action":0,"command_id":"bench"},"system_information":{)"
                    R"("autonomy_information":{"autonomy_list":[)";
    for (int s = 0; s < servers; ++s) {
        if (s)
            t += ',';
        t += "{\"autonomy_lid\":\"S" + std::to_string(s) + "\",\"channel_list\":[";
        for (int c = 0; c < channels; ++c) {
            if (c)
                t += ',';
            t += Channel(s, c);
        }
        t += "]}";
    }
    t += R"(]},"federation_list":[)";
    for (int s = 0; s < servers; ++s) {
        if (s)
            t += ',';
        t += "{\"id\":\"S" + std::to_string(s) +
             R"(","ip":"10.1.0.1","port":8080,"ssl_port":443,"username":"u","password":"p"})";
    }
    t += R"(],"system_information":{"server":{"orvpro_server":{"version":"2.1.0.0","internal_name":"ORVCenter"}}}}}})";
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const int servers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 256;
    const int channels = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    const std::string text = QuickDataNotice(servers, channels);
    std::printf("quick-data notice: %d servers x %d channels = %d channels, %.1f MiB\n", servers, channels,
                servers * channels, text.size() / (1024.0 * 1024.0));

    std::vector<double> quick, list;
    size_t records = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        ArdunServerInfo info;
        const uint32_t code = ParseQuickDataNotice(text.c_str(), info);
        auto t1 = std::chrono::steady_clock::now();
        if (code != 0) {
            std::fprintf(stderr, "quick-data reader failed: 0x%08X\n", code);
            return 1;
        }
        records = info.channel_information.channel_list.size();
        quick.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());

        // The same channels as a channel notice (per-server form) alone.
        ChannelObjList channelsOnly;
        const std::string channelNotice =
            R"({"server":)" +
            text.substr(text.find("{\"autonomy_information\""),
                        text.find(",\"federation_list\"") - text.find("{\"autonomy_information\"")) +
            "}}";
        auto t2 = std::chrono::steady_clock::now();
        ParseAutonomyChannelList(channelNotice.c_str(), channelsOnly);
        auto t3 = std::chrono::steady_clock::now();
        list.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    std::sort(quick.begin(), quick.end());
    std::sort(list.begin(), list.end());
    const double mib = text.size() / (1024.0 * 1024.0);
    std::printf("channel records read: %zu\n", records);
    std::printf("ParseQuickDataNotice:     best %.1f ms, median %.1f ms  (%.0f MiB/s)\n", quick.front(),
                quick[quick.size() / 2], mib / (quick.front() / 1000.0));
    std::printf("ParseAutonomyChannelList: best %.1f ms, median %.1f ms\n", list.front(), list[list.size() / 2]);
    return 0;
}
