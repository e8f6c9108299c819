// Answers to the channel range and PTZ requests: recording calendars,
// recording timelines (plain or with codec details) and PTZ information.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {
namespace LongResponseData {

struct CalendarObj {
    struct RecDay {
        std::string date;
        int32_t type = 0;   // recording kinds present that day, as bits
        bool spare = false; // set for replies of a failover spare server, not by the reader
    };
    std::string channel_guid;
    std::vector<RecDay> rec_list;
};

// PTZ capability bits of ptz_capability.
enum PtzCapability : int32_t {
    PTZ_CAPABILITY_PAN = 1,
    PTZ_CAPABILITY_TILT = 2,
    PTZ_CAPABILITY_ZOOM = 4,
    PTZ_CAPABILITY_FOCUS = 8,
    PTZ_CAPABILITY_PRESET = 16,
    PTZ_CAPABILITY_HOME_POS = 32,
    PTZ_CAPABILITY_SET_POS = 64,
    PTZ_CAPABILITY_TRACKING = 128,
    PTZ_CAPABILITY_CONTINUOUS_MOVE = 256,
    PTZ_CAPABILITY_CONTINUOUS_MOVE_X = 512,
    PTZ_CAPABILITY_AUTOFOCUS = 1024,
};

struct PTZInfoObj {
    struct PresetCapability {
        int32_t max_preset_count = 0;
        bool set_index_support = false;
        bool set_name_support = false;
    };
    struct PresetInfo {
        std::vector<std::string> preset_name_list;
        int32_t preset_number = 0;
    };
    std::string channel_guid;
    int32_t ptz_capability = 0;
    PresetCapability ptz_preset_capability;
    PresetInfo ptz_preset_info;
    bool ptz_support = false;
};

struct IntervalObj {
    int32_t type = -1;
    uint64_t start_time = 0; // milliseconds since 1970-01-01 UTC
    uint64_t end_time = 0;
    int32_t stream_id = -1;
    bool spare = false; // set for replies of a failover spare server, not by the reader
};

struct IntervalCodecInfoObj : IntervalObj {
    std::string fourcc;
    int32_t width = 0;
    int32_t height = 0;
    int32_t audio_type = -1;
    int32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;
    uint16_t audio_channels = 0;
};

struct TimelineInfoObj {
    std::string command_id; // from the notice header, set by the dispatcher
    std::string channel_guid;
    std::vector<std::shared_ptr<IntervalObj>> interval_list;
    std::vector<std::shared_ptr<IntervalCodecInfoObj>> codec_interval_list;
    int32_t hint = -1;  // 0 answer to a request, 1 change, 2 ask everything again
    int32_t action = 0; // from the notice header, set by the dispatcher
};

using CalendarList = std::vector<std::shared_ptr<CalendarObj>>;
using PtzInfoList = std::vector<std::shared_ptr<PTZInfoObj>>;
using TimelineList = std::vector<std::shared_ptr<TimelineInfoObj>>;

// server.long_response_data.calendar_list. 0; kCalendarNoText; kCalendarBad.
uint32_t ParseCalendarNotice(const char* text, CalendarList& list);
// server.long_response_data.ptz_list. 0; kPtzListNoText; kPtzListBad.
uint32_t ParsePtzListNotice(const char* text, PtzInfoList& list);
// NoticeAction::kTimeline (codec intervals). 0; kTimelineNoText; kTimelineBad (also for a list
// that is not an array).
uint32_t ParseTimelineNotice(const char* text, TimelineList& list);
// Other actions (plain intervals). 0; kTimelineNoText; kTimelineBad.
uint32_t ParseTimelineListNotice(const char* text, TimelineList& list);

} // namespace LongResponseData
} // namespace ArdunAgentData
