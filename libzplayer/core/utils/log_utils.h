// Engine loggers: value classes over a named log4cplus logger, with zero, one
// or two ids printed in front of every message so that the lines of many
// players and connections running at once can be told apart.
//
// Formats are printf-style. fmt only glues the id prefix onto a format; text a
// caller builds with fmt is handed to the message-only forms, never used as a
// format. A logging call never lets a std::exception escape.
//
// The source location of every event is the level method itself (this file,
// the line of that level), not the caller.
#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace zplayer::logdetail {

// Printf arguments are passed by value: std::string as its C string, float
// widened, enumerations as their underlying integer, bool as int.
template <class T> decltype(auto) PrintfArg(const T& v)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, std::string>)
        return v.c_str();
    else if constexpr (std::is_same_v<D, bool>)
        return static_cast<int>(v);
    else if constexpr (std::is_enum_v<D>)
        return static_cast<std::underlying_type_t<D>>(v);
    else if constexpr (std::is_same_v<D, float>)
        return static_cast<double>(v);
    else
        return v;
}

// Path of this header, the file named in every event.
inline const char* LogUtilsFile() noexcept
{
    return __FILE__;
}

void LogMessage(const log4cplus::Logger& l, log4cplus::LogLevel lv, const char* msg, int line,
                const char* func) noexcept;
// Masks secrets (see core/logging/redaction.h) and hands the text to the
// appenders, so no appender ever sees a secret.
void ForcedLogRedacted(const log4cplus::Logger& l, log4cplus::LogLevel lv, const char* text, int line,
                       const char* func);

template <class... A>
void LogFormat(const log4cplus::Logger& l, log4cplus::LogLevel lv, int line, const char* func, const char* f,
               const A&... a) noexcept
{
    try {
        if (!l.isEnabledFor(lv))
            return;
        log4cplus::helpers::snprintf_buf& buf = log4cplus::detail::get_macro_body_snprintf_buf();
        const char* text = buf.print(f, PrintfArg(a)...);
        ForcedLogRedacted(l, lv, text, line, func);
    } catch (const std::exception&) {
        // One lost message; the caller carries on.
    }
}

} // namespace zplayer::logdetail

#define ZPLAYER_LOGGER_LEVEL(Name, Lv)                                                                                 \
    void Name(const char* m) const noexcept                                                                            \
    {                                                                                                                  \
        ::zplayer::logdetail::LogMessage(m_logger, Lv, m, __LINE__, __PRETTY_FUNCTION__);                              \
    }                                                                                                                  \
    template <class... A> void Name(const char* f, A&&... a) const noexcept                                            \
    {                                                                                                                  \
        ::zplayer::logdetail::LogFormat(m_logger, Lv, __LINE__, __PRETTY_FUNCTION__, f, a...);                         \
    }                                                                                                                  \
    template <class... A> void Name(const std::string& f, A&&... a) const noexcept                                     \
    {                                                                                                                  \
        Name(f.c_str(), std::forward<A>(a)...);                                                                        \
    }

class CLogger {
public:
    explicit CLogger(const char* name) : m_logger(log4cplus::Logger::getInstance(name)) {}
    CLogger(const CLogger&) = default;
    CLogger& operator=(const CLogger&) = default;

    const log4cplus::Logger& GetLogger() const noexcept { return m_logger; }

    ZPLAYER_LOGGER_LEVEL(Trace, log4cplus::TRACE_LOG_LEVEL)
    ZPLAYER_LOGGER_LEVEL(Debug, log4cplus::DEBUG_LOG_LEVEL)
    ZPLAYER_LOGGER_LEVEL(Info, log4cplus::INFO_LOG_LEVEL)
    ZPLAYER_LOGGER_LEVEL(Warn, log4cplus::WARN_LOG_LEVEL)
    ZPLAYER_LOGGER_LEVEL(Error, log4cplus::ERROR_LOG_LEVEL)

protected:
    explicit CLogger(const log4cplus::Logger& l) : m_logger(l) {}
    friend class CLogger1;

private:
    log4cplus::Logger m_logger;
};

#undef ZPLAYER_LOGGER_LEVEL

namespace zplayer::logdetail {
// "({}) {}" / "({}:{}) {}" around a caller's format, its % and braces untouched.
std::string PrefixFormat(uint32_t id, const char* f);
std::string PrefixFormat(uint32_t id1, uint32_t id2, const char* f);
} // namespace zplayer::logdetail

#define ZPLAYER_LOGGER1_LEVEL(Name)                                                                                    \
    void Name(const char* m) const noexcept                                                                            \
    {                                                                                                                  \
        m_log.Name("(%u) %s", m_id, m);                                                                                \
    }                                                                                                                  \
    void Name(const std::string& m) const noexcept                                                                     \
    {                                                                                                                  \
        m_log.Name("(%u) %s", m_id, m.c_str());                                                                        \
    }                                                                                                                  \
    template <class A0, class... A> void Name(const char* f, A0&& a0, A&&... a) const noexcept                         \
    {                                                                                                                  \
        try {                                                                                                          \
            m_log.Name(::zplayer::logdetail::PrefixFormat(m_id, f), a0, a...);                                         \
        } catch (const std::exception&) {                                                                              \
        }                                                                                                              \
    }

// Named logger plus one id: "(7) message".
class CLogger1 {
public:
    CLogger1(const char* name, uint32_t id) : m_log(name), m_id(id) {}
    // Logs under an owner's logger with an id of its own.
    CLogger1(const log4cplus::Logger& l, uint32_t id) : m_log(l), m_id(id) {}
    CLogger1(const CLogger1&) = default;

    uint32_t LoggerId() const noexcept { return m_id; }
    const log4cplus::Logger& GetLogger() const noexcept { return m_log.GetLogger(); }

    ZPLAYER_LOGGER1_LEVEL(Trace)
    ZPLAYER_LOGGER1_LEVEL(Debug)
    ZPLAYER_LOGGER1_LEVEL(Info)
    ZPLAYER_LOGGER1_LEVEL(Warn)
    ZPLAYER_LOGGER1_LEVEL(Error)

private:
    CLogger m_log;
    uint32_t m_id;
};
#undef ZPLAYER_LOGGER1_LEVEL

#define ZPLAYER_LOGGER2_LEVEL(Name)                                                                                    \
    void Name(const char* m) const noexcept                                                                            \
    {                                                                                                                  \
        m_log.Name("(%u:%u) %s", m_id1, m_id2, m);                                                                     \
    }                                                                                                                  \
    void Name(const std::string& m) const noexcept                                                                     \
    {                                                                                                                  \
        m_log.Name("(%u:%u) %s", m_id1, m_id2, m.c_str());                                                             \
    }                                                                                                                  \
    template <class A0, class... A> void Name(const char* f, A0&& a0, A&&... a) const noexcept                         \
    {                                                                                                                  \
        try {                                                                                                          \
            m_log.Name(::zplayer::logdetail::PrefixFormat(m_id1, m_id2, f), a0, a...);                                 \
        } catch (const std::exception&) {                                                                              \
        }                                                                                                              \
    }

// Named logger plus (owner id, own id): "(3:41) message".
class CLogger2 {
public:
    CLogger2(const char* name, uint32_t id1, uint32_t id2) : m_log(name), m_id1(id1), m_id2(id2) {}
    CLogger2(const CLogger2&) = default;

    uint32_t LoggerId1() const noexcept { return m_id1; }
    uint32_t LoggerId2() const noexcept { return m_id2; }
    const log4cplus::Logger& GetLogger() const noexcept { return m_log.GetLogger(); }

    ZPLAYER_LOGGER2_LEVEL(Trace)
    ZPLAYER_LOGGER2_LEVEL(Debug)
    ZPLAYER_LOGGER2_LEVEL(Info)
    ZPLAYER_LOGGER2_LEVEL(Warn)
    ZPLAYER_LOGGER2_LEVEL(Error)

private:
    CLogger m_log;
    uint32_t m_id1;
    uint32_t m_id2;
};
#undef ZPLAYER_LOGGER2_LEVEL

// Logging mix-in over an owner's log4cplus::Logger member named m_logger (no
// id prefix). Used by the media service.
template <class Owner> class CLogableImpl {
protected:
    template <class... A> void LogTrace(const char* f, const A&... a) const noexcept
    {
        Fwd(log4cplus::TRACE_LOG_LEVEL, __LINE__, __PRETTY_FUNCTION__, f, a...);
    }
    template <class... A> void LogInfo(const char* f, const A&... a) const noexcept
    {
        Fwd(log4cplus::INFO_LOG_LEVEL, __LINE__, __PRETTY_FUNCTION__, f, a...);
    }
    template <class... A> void LogError(const char* f, const A&... a) const noexcept
    {
        Fwd(log4cplus::ERROR_LOG_LEVEL, __LINE__, __PRETTY_FUNCTION__, f, a...);
    }

private:
    template <class... A>
    void Fwd(log4cplus::LogLevel lv, int line, const char* func, const char* f, const A&... a) const noexcept
    {
        const log4cplus::Logger& l = static_cast<const Owner*>(this)->m_logger;
        if constexpr (sizeof...(A) == 0)
            zplayer::logdetail::LogMessage(l, lv, f, line, func);
        else
            zplayer::logdetail::LogFormat(l, lv, line, func, f, a...);
    }
};

// Per-class instance numbers: the first instance gets 1.
namespace zplayer {
class CInstanceCounter {
public:
    uint32_t Next() noexcept { return m_next.fetch_add(1, std::memory_order_relaxed) + 1; }

private:
    std::atomic<uint32_t> m_next{0};
};
} // namespace zplayer
