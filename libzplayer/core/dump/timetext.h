// Time texts of the playback side's log lines. A time-to-text function is
// chosen once per media-source type and applied to millisecond values.
#pragma once

#include <cstdint>
#include <string>

namespace zplay {

using TimeToTextFn = std::string (*)(int64_t ms);

// "%m-%d %H:%M:%S.mmm" of milliseconds since 1970 in UTC / local time;
// "invalid time" when the value cannot be converted.
std::string FormatUtcTime(int64_t ms);
std::string FormatLocalTime(int64_t ms);
// |ms| as "DD:HH:MM:SS.mmm".
std::string FormatDuration(int64_t ms);

// UTC for the types 101 to 105, durations for 1001 and 1002 (RTSP and media
// files count from their start), local time for every other type.
TimeToTextFn GetTimeFormatter(int32_t mediaSourceType);

} // namespace zplay
