#include "core/utils/log_utils.h"

namespace zplayer::logdetail {

void LogMessage(const log4cplus::Logger& l, log4cplus::LogLevel lv, const char* msg, int line, const char* func) noexcept
{
    try {
        if (!l.isEnabledFor(lv))
            return;
        log4cplus::detail::macro_forced_log(l, lv, msg ? msg : "", LogUtilsFile(), line, func);
    } catch (const std::exception&) {
    }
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
