// Real-time notices: event-log entries (query answers and pushed entries),
// live channel status, on-screen data of terminals and robots, SIP calls.
#pragma once

#include "airecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {
namespace RealtimeEvent {

struct LogObj {
    LogObj() = default;

    std::vector<std::string> args;
    std::vector<int32_t> channel_idx; // channels that the event's action recorded
    std::string channel_guid;
    int32_t channel_number = 0; // legacy server agent only (0-based)
    uint64_t date_time = 0;     // milliseconds since 1970-01-01 UTC
    int32_t event_id = -1;
    bool is_point_event = true;
    bool is_start_event = false;
    int32_t level = -1;       // 0 information, 1 warning, 2 error
    int32_t source_kind = -1; // 1 query answer, 0 pushed; set by the dispatcher
    int32_t server_type = 0;
    std::string nas_ip;
    std::string nas_name;
    std::string source_ip;
    std::string source_name;
    std::string user;
    std::string message;     // legacy server agent only
    std::string result_id;   // pushed form: extra.result_id
    std::string result_path; // pushed form: extra.result_path
    std::string provider_id; // pushed form: extra.provider_id
};

struct LivingStatusObj {
    int32_t connection_status = 0;
    double current_bitrate = 0.0;
    double current_fps = 0.0;
    int32_t idx = 0;
};

struct ChannelStatusObj {
    struct RecordedStatistic {
        int32_t alarm_rec_days = 0;
        int32_t alarm_rec_size = 0;
        int32_t normal_rec_days = 0;
        int32_t normal_rec_size = 0;
    };
    struct RecordingStatus {
        bool alarm_rec_in_process = false;
        bool manual_rec_in_process = false;
        bool pre_rec_in_process = false;
        bool schedule_rec_in_process = false;
    };
    std::vector<std::shared_ptr<LivingStatusObj>> living_status;
    RecordedStatistic recorded_statistic;
    RecordingStatus recording_status;
    std::string channel_guid;
};

using LogList = std::vector<std::shared_ptr<LogObj>>;
using ChannelStatusList = std::vector<std::shared_ptr<ChannelStatusObj>>;

} // namespace RealtimeEvent

// On-screen data sent by a client terminal (type 1) or a robot (type 2).
struct ClientOsdDataObj {
    std::vector<std::string> cams;
    std::string card_id;
    std::string event_name;
    std::string local_date;
    std::string terminal_name;
    std::string user_name;
    std::string robot_guid;
    std::string robot_name;
    std::string robot_local_date;
    int32_t position_x = 0;
    int32_t position_y = 0;
    double direction = 0.0;
    double gps_la = 0.0;
    double gps_lo = 0.0;
    int32_t stats = 0;
    std::vector<std::string> robot_cams;
    int32_t type = -1;
    uint64_t utc_time = 0;
    std::string osd_text; // at most kMaxOsdTextBytes
};

inline constexpr size_t kMaxOsdTextBytes = 3000;

struct SipInfoObj {
    int32_t status = 4; // the reader always sets it (-1 when the notice has none)
    std::string channel_guid;
    std::string sip_notify_id;
};

namespace RealtimeEvent {

// NoticeAction::kEventLog. 0; kLogListNoText; kLogListBad.
uint32_t ParseEventLogNotice(const char* text, LogList& list);
// Other actions. 0; kLogListNoText; kLogListBad.
uint32_t ParseSystemLogNotice(const char* text, LogList& list);
// 0; kChannelStatusNoText; kChannelStatusBad.
uint32_t ParseChannelStatusNotice(const char* text, ChannelStatusList& list);

} // namespace RealtimeEvent

// 0; kClientOsdNoText; kClientOsdBad.
uint32_t ParseClientOsdNotice(const char* text, ClientOsdDataObj& record);
// 0; kReplyNoText; kSipInfoBad.
uint32_t ParseSipInfoNotice(const char* text, SipInfoObj& record);

} // namespace ArdunAgentData
