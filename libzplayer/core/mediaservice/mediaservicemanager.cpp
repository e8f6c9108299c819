/*
 * Starts the engine when a media service first initialises it and takes it down when the last
 * shared owner lets go, with FFmpeg's log output routed into log4cplus in between. The
 * process-wide pointer is weak, so callers own the manager and its deleter does the shutdown.
 * Start-up sets FFmpeg's logging first, then the thread manager, then the I/O services; shutdown
 * disables the I/O services before it stops the thread manager. The FFmpeg callback keeps its own
 * state under a separate mutex, since FFmpeg may call it from several threads at once.
 */
#include "core/mediaservice/mediaservicemanager.h"

#include "core/ioservice/ioservicemanager.h"
#include "core/threads/threadmanagerservice.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace zplayer {
namespace {

std::mutex g_managerMutex; // guards g_manager
std::weak_ptr<CMediaServiceManager> g_manager;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string LocalTimeText()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    char buf[64];
    if (!localtime_r(&t, &tm) || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0)
        return "invalid time";
    return buf;
}

void RootInfo(const std::string& text)
{
    logdetail::LogMessage(log4cplus::Logger::getRoot(), log4cplus::INFO_LOG_LEVEL, text.c_str(), __LINE__, __func__);
}

// FFmpeg log bridge.
std::mutex g_ffMutex; // guards the repeat state below
char g_prevLine[1024];
int g_prevLevel = AV_LOG_INFO;
int g_repeatCount = 0;
// Carried by av_log_format_line2 from call to call: nonzero when the next text begins a new line,
// zero when it continues one.
int g_printPrefix = 1;

// FFmpeg levels grow with verbosity, so the first bound that holds wins: AV_LOG_VERBOSE is above
// INFO and ends as TRACE. Only values beyond AV_LOG_TRACE clear `logged`.
log4cplus::LogLevel MapFfLevel(int level, bool& logged)
{
    logged = true;
    if (level <= AV_LOG_FATAL)
        return log4cplus::FATAL_LOG_LEVEL;
    if (level <= AV_LOG_ERROR)
        return log4cplus::ERROR_LOG_LEVEL;
    if (level <= AV_LOG_WARNING)
        return log4cplus::WARN_LOG_LEVEL;
    if (level <= AV_LOG_INFO)
        return log4cplus::INFO_LOG_LEVEL;
    if (level <= AV_LOG_TRACE)
        return log4cplus::TRACE_LOG_LEVEL;
    logged = false;
    return log4cplus::TRACE_LOG_LEVEL;
}

const log4cplus::Logger& FfLogger()
{
    static const log4cplus::Logger l = log4cplus::Logger::getInstance("ff.ll");
    return l;
}

// Collapses repeats: of three equal lines the first is logged and two are counted; the next
// different line first writes "Last message repeated 2 times", then itself.
void FfLogCallback(void* avcl, int level, const char* fmt, va_list vl)
{
    // FFmpeg leaves level filtering to the callback, so without this test the level set in StartUp
    // would have no effect.
    if (level > av_log_get_level())
        return;
    if (fmt && std::strncmp(fmt, "No accel", 8) == 0)
        return;
    char line[1024];
    int printPrefix;
    {
        std::lock_guard lock(g_ffMutex);
        // Copied before the call below overwrites it, to tell whether this text started a line.
        printPrefix = g_printPrefix;
        av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &g_printPrefix);
    }
    if (char* lf = std::strrchr(line, '\n'))
        *lf = '\0';
    int repeats = 0;
    int prevLevel = 0;
    {
        std::lock_guard lock(g_ffMutex);
        const size_t len = std::strlen(line);
        // Continuation fragments, empty text and lines ending in a carriage return don't count as
        // repeats.
        if ((av_log_get_flags() & AV_LOG_SKIP_REPEATED) && printPrefix && len > 0 && line[len - 1] != '\r' &&
            std::strcmp(line, g_prevLine) == 0) {
            ++g_repeatCount;
            return;
        }
        repeats = g_repeatCount;
        prevLevel = g_prevLevel;
        g_repeatCount = 0;
        // Copies the whole buffer, so both arrays must keep the same size.
        std::memcpy(g_prevLine, line, sizeof line);
        g_prevLevel = level;
    }
    bool logged = false;
    if (repeats > 0) {
        // The repeat notice goes out at the level of the line it refers to, not of the one that
        // ended the run.
        log4cplus::LogLevel lv = MapFfLevel(prevLevel, logged);
        if (logged && FfLogger().isEnabledFor(lv)) {
            char rep[64];
            std::snprintf(rep, sizeof rep, "Last message repeated %d times", repeats);
            logdetail::ForcedLogRedacted(FfLogger(), lv, rep, __LINE__, __func__);
        }
    }
    log4cplus::LogLevel lv = MapFfLevel(level, logged);
    if (logged && FfLogger().isEnabledFor(lv))
        logdetail::ForcedLogRedacted(FfLogger(), lv, line, __LINE__, __func__);
}

int FfLevelFromConfig()
{
    // Asks first because getInstance would create the logger.
    if (!log4cplus::Logger::exists("ff.ll"))
        return AV_LOG_VERBOSE;
    // The chained level falls back to the parent loggers when "ff.ll" has none of its own; a level
    // not listed, such as OFF, silences FFmpeg.
    switch (log4cplus::Logger::getInstance("ff.ll").getChainedLogLevel()) {
    case log4cplus::TRACE_LOG_LEVEL: return AV_LOG_DEBUG;
    case log4cplus::DEBUG_LOG_LEVEL: return AV_LOG_VERBOSE;
    case log4cplus::INFO_LOG_LEVEL: return AV_LOG_INFO;
    case log4cplus::WARN_LOG_LEVEL: return AV_LOG_WARNING;
    case log4cplus::ERROR_LOG_LEVEL: return AV_LOG_ERROR;
    case log4cplus::FATAL_LOG_LEVEL: return AV_LOG_FATAL;
    default: return AV_LOG_QUIET;
    }
}

} // namespace

std::shared_ptr<CMediaServiceManager> CMediaServiceManager::GetInstance()
{
    std::lock_guard lock(g_managerMutex);
    if (auto live = g_manager.lock())
        return live;
    // Shutdown as the deleter rules out make_shared; it runs on whichever thread drops the last
    // reference.
    std::shared_ptr<CMediaServiceManager> m(new CMediaServiceManager(), &CMediaServiceManager::Shutdown);
    g_manager = m;
    return m;
}

std::shared_ptr<CMediaServiceManager> CMediaServiceManager::Current()
{
    std::lock_guard lock(g_managerMutex);
    return g_manager.lock();
}

// The banner and the elapsed time date from construction, even if Initialize is called later or
// not at all.
CMediaServiceManager::CMediaServiceManager() : m_startTimeMs(NowMs())
{
    const std::string hashes(97, '#');
    RootInfo(hashes);
    RootInfo("start up media service at " + LocalTimeText() + ".");
    RootInfo("process id: " + std::to_string(::getpid()) + ".");
    RootInfo(hashes);
    m_log.Trace("Construct(0x%p)", static_cast<void*>(this));
}

void CMediaServiceManager::StartUp()
{
    m_log.Info("FFmpeg version: %s", av_version_info());
    avformat_network_init();
    av_log_set_level(FfLevelFromConfig());
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    // Installed last, so the level and the repeat flag are in place when the first line arrives.
    av_log_set_callback(&FfLogCallback);
}

int32_t CMediaServiceManager::Initialize()
{
    std::lock_guard lock(m_mutex);
    m_log.Trace("Initialize() Begin");
    int32_t r = ZCOM_S_OK;
    if (m_started) {
        r = ZCOM_S_FALSE;
    } else {
        StartUp();
        m_log.Trace("start thread manager service.");
        r = CThreadManagerService::GetInstance().Start();
        if (ZFAILED(r)) {
            m_log.Error("Initialize: return 0x%08x cuz failed to initialize.", static_cast<uint32_t>(r));
            // m_started stays false, so a later Initialize goes through the whole start again.
            return r;
        }
        CIoServiceManager::GetInstance().SetStreamThreadCount(m_streamThreadCount);
        CIoServiceManager::GetInstance().Enable();
        m_started = true;
        // Replaces the ZCOM_S_FALSE of a thread manager that was already running, which here would
        // mean that this manager had been started before.
        r = ZCOM_S_OK;
    }
    m_log.Trace("Initialize() End");
    return r;
}

// Takes no lock: the last owner is gone. May block in Stop while managed threads finish.
void CMediaServiceManager::Shutdown(CMediaServiceManager* m)
{
    m->m_log.Trace("Uninitialize() Begin");
    m->m_log.Trace("stop all background services.");
    CIoServiceManager::GetInstance().Disable();
    m->m_log.Trace("stop thread manager service thread.");
    CThreadManagerService::GetInstance().Stop();
    av_log_set_callback(&av_log_default_callback);
    m->m_started = false;
    m->m_log.Trace("Uninitialize() End");
    m->m_log.Trace("Destruct(0x%p)", static_cast<void*>(m));

    int64_t ms = NowMs() - m->m_startTimeMs;
    // The wall clock can be set back while the engine runs.
    if (ms < 0)
        ms = 0;
    char elapsed[64];
    // Days, hours, minutes, seconds and milliseconds: 93784005 ms gives "01:02:03:04.005".
    std::snprintf(elapsed, sizeof elapsed, "%02d:%02d:%02d:%02d.%03d", int(ms / 86400000), int(ms / 3600000 % 24),
                  int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
    const std::string stars(97, '*');
    RootInfo(stars);
    RootInfo("shut down media service at " + LocalTimeText() + ". ");
    RootInfo("process id: " + std::to_string(::getpid()) + ".");
    RootInfo(std::string("total elapsed time: ") + elapsed);
    RootInfo(stars);
    delete m;
    // Frees this thread's log4cplus data, so it follows the last log call.
    log4cplus::threadCleanup();
}

void CMediaServiceManager::SetStreamThreadCount(uint32_t count)
{
    std::lock_guard lock(m_mutex);
    if (count == 0)
        count = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, which becomes 1 here.
    m_streamThreadCount = count < 1 ? 1 : count;
    CIoServiceManager::GetInstance().SetStreamThreadCount(m_streamThreadCount);
}

uint32_t CMediaServiceManager::GetStreamThreadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_streamThreadCount;
}

void CMediaServiceManager::SetHevcEnabled(bool on)
{
    std::lock_guard lock(m_mutex);
    m_hevcEnabled = on;
}

bool CMediaServiceManager::IsHevcEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_hevcEnabled;
}

// Waits while Initialize runs, as that holds the mutex throughout.
bool CMediaServiceManager::IsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

} // namespace zplayer
