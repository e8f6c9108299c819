// Every av_log line of a test up to VERBOSE, so that tests can check the
// wrappers' texts: install `CaptureAvLog` with av_log_set_callback and take
// what was written with `TakeAvLog`.
#pragma once

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>

namespace avlogtest {

inline std::mutex& LogMutex()
{
    static std::mutex m;
    return m;
}

inline std::string& LogText()
{
    static std::string s;
    return s;
}

inline void CaptureAvLog(void* avcl, int level, const char* fmt, va_list args)
{
    if (level > AV_LOG_VERBOSE)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line(avcl, level, fmt, args, line, sizeof line, &prefix);
    std::lock_guard<std::mutex> lock(LogMutex());
    LogText().append(line);
}

inline std::string TakeAvLog()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    std::string s;
    s.swap(LogText());
    return s;
}

} // namespace avlogtest
