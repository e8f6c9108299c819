#include "core/utils/log_utils.h"

#include "core/logging/redaction.h"

#include <cstring>

namespace zplayer::logdetail {

void LogMessage(const log4cplus::Logger& l, log4cplus::LogLevel lv, const char* msg, int line,
                const char* func) noexcept
{
    try {
        if (!l.isEnabledFor(lv))
            return;
        ForcedLogRedacted(l, lv, msg ? msg : "", line, func);
    } catch (const std::exception&) {
    }
}

void ForcedLogRedacted(const log4cplus::Logger& l, log4cplus::LogLevel lv, const char* text, int line, const char* func)
{
    std::string masked;
    if (zolt::RedactMessage(text, std::strlen(text), masked))
        log4cplus::detail::macro_forced_log(l, lv, masked, LogUtilsFile(), line, func);
    else
        log4cplus::detail::macro_forced_log(l, lv, text, LogUtilsFile(), line, func);
}

std::string PrefixFormat(uint32_t id, const char* f)
{
    return fmt::format("({}) {}", id, f ? f : "");
}

std::string PrefixFormat(uint32_t id1, uint32_t id2, const char* f)
{
    return fmt::format("({}:{}) {}", id1, id2, f ? f : "");
}

} // namespace zplayer::logdetail
