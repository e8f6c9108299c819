/*
 * Sets up log4cplus from a property file and keeps the setup in step with that file.
 * InitializeLog4cplus first registers the engine's rolling appender and then creates one shared
 * ConfigWatcher, which configures at once and starts a polling thread. On a change the thread
 * locks the logger hierarchy, resets it and reads the file again through EngineConfigurator.
 * ReleaseLog4cplusWatcher stops the polling and leaves the loggers as last configured.
 */
#include "core/logging/logsetup.h"

#include "core/logging/qrollingfileappender.h"

#include <log4cplus/configurator.h>
#include <log4cplus/hierarchylocker.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/spi/factory.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace zolt {
namespace {

// Upper bound on the wait between two looks at the file; stopping the watcher does not have to
// wait it out.
constexpr unsigned kWatchPeriodMs = 5000;

// Reads the property file with the stock rolling appender's class name mapped
// to ours, so that a configuration written for log4cplus gets the engine's
// backup naming without touching log4cplus's factory registry. Inside a
// reload the hierarchy is locked, and loggers and appenders go through the
// lock (as log4cplus's own watch thread does).
class EngineConfigurator : public log4cplus::PropertyConfigurator {
public:
    explicit EngineConfigurator(const std::string& path, log4cplus::HierarchyLocker* lock = nullptr)
        : PropertyConfigurator(path), m_lock(lock)
    {
        for (const auto& key : properties.propertyNames()) {
            // "appender.<name>" alone names the class; longer keys are its options.
            if (key.rfind("appender.", 0) == 0 && key.find('.', 9) == std::string::npos &&
                properties.getProperty(key) == "log4cplus::RollingFileAppender")
                properties.setProperty(key, "zolt::QRollingFileAppender");
        }
    }

protected:
    log4cplus::Logger getLogger(const log4cplus::tstring& name) override
    {
        return m_lock ? m_lock->getInstance(name) : PropertyConfigurator::getLogger(name);
    }
    void addAppender(log4cplus::Logger& logger, log4cplus::SharedAppenderPtr& appender) override
    {
        if (m_lock)
            m_lock->addAppender(logger, appender);
        else
            PropertyConfigurator::addAppender(logger, appender);
    }

private:
    // Null for the first configuration, which runs without a locked hierarchy; otherwise borrowed
    // from the reload in progress and must outlive this object.
    log4cplus::HierarchyLocker* m_lock;
};

// Configures from the file, then reconfigures whenever its modification time
// or size changes, until destroyed.
class ConfigWatcher {
public:
    explicit ConfigWatcher(std::string path) : m_path(std::move(path))
    {
        // Taken before the file is read, so an edit made during configuration still differs from
        // the stamp and is picked up at the next poll.
        m_stamp = Stamp();
        EngineConfigurator(m_path).configure();
        // Started last, when every member it uses is ready. If configure throws, no thread exists
        // that would need joining.
        m_thread = std::thread([this] { Run(); });
    }
    ~ConfigWatcher()
    {
        {
            // Setting the flag under the mutex keeps the wake-up from slipping between the
            // thread's check and its wait. The reload also runs under this mutex, so destruction
            // waits for one in progress.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    using FileStamp = std::pair<std::filesystem::file_time_type, std::uintmax_t>;

    FileStamp Stamp() const
    {
        std::error_code ec;
        const auto time = std::filesystem::last_write_time(m_path, ec);
        const auto size = std::filesystem::file_size(m_path, ec);
        return ec ? FileStamp{} : FileStamp{time, size};
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(kWatchPeriodMs), [this] { return m_stop; })) {
            const FileStamp now = Stamp();
            // Any difference counts, not just a newer time, so putting back an older file also
            // triggers a reload.
            if (now == m_stamp)
                continue;
            // Stored before the attempt, so a reload that fails is not repeated every period but
            // only after the next change to the file.
            m_stamp = now;
            try {
                auto& hierarchy = log4cplus::Logger::getDefaultHierarchy();
                log4cplus::HierarchyLocker locked(hierarchy);
                // Clears the old appenders first, so that they do not stay attached beside the
                // ones the file names.
                locked.resetConfiguration();
                EngineConfigurator(m_path, &locked).configure();
            } catch (const std::exception& e) {
                // Goes to log4cplus's internal log, because the ordinary loggers may be only
                // partly configured at this point.
                log4cplus::helpers::LogLog::getLogLog()->error(std::string("Reloading the log configuration failed: ") +
                                                               e.what());
            }
        }
        // Frees the logging state log4cplus keeps for this thread before the thread ends.
        log4cplus::threadCleanup();
    }

    const std::string m_path;
    FileStamp m_stamp;
    std::mutex m_mutex; // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

std::mutex g_watcherMutex; // guards g_watcher
std::shared_ptr<ConfigWatcher> g_watcher;

class NamedRollingFactory : public log4cplus::spi::AppenderFactory {
public:
    log4cplus::SharedAppenderPtr createObject(const log4cplus::helpers::Properties& props) override
    {
        return log4cplus::SharedAppenderPtr(new QRollingFileAppender(props));
    }
    const log4cplus::tstring& getTypeName() const override { return m_name; }

private:
    // Must equal the class name EngineConfigurator writes into the properties, or the mapped
    // appenders find no factory. Kept as a member because getTypeName returns a reference.
    const std::string m_name = "zolt::QRollingFileAppender";
};

} // namespace

void RegisterQRollingFileAppender()
{
    static std::once_flag once;
    std::call_once(once,
                   [] { log4cplus::spi::getAppenderFactoryRegistry().put(std::make_unique<NamedRollingFactory>()); });
}

bool InitializeLog4cplus(const char* path, bool /*flag*/)
{
    if (!path)
        return false;
    log4cplus::initialize();
    // Has to precede the watcher, whose constructor already creates appenders through this
    // factory.
    RegisterQRollingFileAppender();
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    try {
        std::lock_guard lock(g_watcherMutex);
        // A later call keeps the running watcher and its file, even if it passes another path, and
        // still returns true. If construction throws, g_watcher stays empty and a later call can
        // try again.
        if (!g_watcher)
            g_watcher = std::make_shared<ConfigWatcher>(path);
    } catch (const std::exception& e) {
        root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
        LOG4CPLUS_ERROR_FMT(root, "InitializeLog4cplus catch exception: %s", e.what());
        return false;
    } catch (...) {
        root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
        LOG4CPLUS_ERROR(root, "InitializeLog4cplus catch exception: ...");
        return false;
    }
    LOG4CPLUS_INFO(root,
                   "log4cplus::RollingFileAppender upgraded to zolt::QRollingFileAppender (backup naming: file.N.ext)");
    return true;
}

void ReleaseLog4cplusWatcher()
{
    // Declared outside the locked block, so the watcher's destructor, which joins its thread, runs
    // after g_watcherMutex is released. A later InitializeLog4cplus then starts a new watcher.
    std::shared_ptr<ConfigWatcher> w;
    {
        std::lock_guard lock(g_watcherMutex);
        w.swap(g_watcher);
    }
}

} // namespace zolt
