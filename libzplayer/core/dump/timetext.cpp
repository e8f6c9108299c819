#include "core/dump/timetext.h"

#include <cstdio>
#include <ctime>

namespace zplay {
namespace {

std::string FormatCalendar(int64_t ms, bool utc)
{
    // Floor division so that times before 1970 keep a 0..999 millisecond part.
    int64_t seconds = ms / 1000;
    int64_t millis = ms % 1000;
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!(utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)))
        return "invalid time";
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%m-%d %H:%M:%S", &parts);
    if (n == 0)
        return "invalid time";
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

} // namespace

std::string FormatUtcTime(int64_t ms)
{
    return FormatCalendar(ms, true);
}

std::string FormatLocalTime(int64_t ms)
{
    return FormatCalendar(ms, false);
}

std::string FormatDuration(int64_t ms)
{
    // Magnitude unsigned, so that INT64_MIN has one too.
    const uint64_t v = ms < 0 ? 0u - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    const uint64_t millis = v % 1000;
    const uint64_t totalSeconds = v / 1000;
    const uint64_t seconds = totalSeconds % 60;
    const uint64_t minutes = (totalSeconds / 60) % 60;
    const uint64_t hours = (totalSeconds / 3600) % 24;
    const uint64_t days = totalSeconds / 86400;
    char text[64];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(days),
                  static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(seconds), static_cast<unsigned long long>(millis));
    return text;
}

TimeToTextFn GetTimeFormatter(int32_t mediaSourceType)
{
    if (mediaSourceType >= 101 && mediaSourceType <= 105)
        return &FormatUtcTime;
    if (mediaSourceType == 1001 || mediaSourceType == 1002)
        return &FormatDuration;
    return &FormatLocalTime;
}

} // namespace zplay
