#include "core/logging/logsetup.h"

#include "core/logging/qrollingfileappender.h"

#include <log4cplus/configurator.h>
#include <log4cplus/helpers/loglog.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/syncprims-pub-impl.h>

#include <atomic>
#include <mutex>

namespace zolt {
namespace {

std::mutex g_watcherMutex; // guards g_watcher
std::shared_ptr<log4cplus::ConfigureAndWatchThread> g_watcher;

// Factory under a chosen name (FactoryTempl names itself after the class).
class NamedRollingFactory : public log4cplus::spi::AppenderFactory {
public:
    explicit NamedRollingFactory(std::string name) : m_name(std::move(name)) {}
    log4cplus::SharedAppenderPtr createObject(const log4cplus::helpers::Properties& props) override
    {
        return log4cplus::SharedAppenderPtr(new QRollingFileAppender(props));
    }
    const log4cplus::tstring& getTypeName() const override { return m_name; }

private:
    std::string m_name;
};

// Reaches the registry's map, which log4cplus offers no replace operation for.
struct RegistryAccess : log4cplus::spi::AppenderFactoryRegistry {
    static bool Replace(log4cplus::spi::AppenderFactoryRegistry& reg, const std::string& name,
                        log4cplus::spi::AppenderFactory* f)
    {
        auto& self = static_cast<RegistryAccess&>(reg);
        log4cplus::thread::MutexGuard guard(self.mutex);
        auto it = self.data.find(name);
        if (it != self.data.end()) {
            delete static_cast<log4cplus::spi::AppenderFactory*>(it->second);
            it->second = f;
            return true;
        }
        self.data.emplace(name, f);
        return false;
    }
};

} // namespace

bool ReplaceAppenderFactory(log4cplus::spi::AppenderFactoryRegistry& registry, const std::string& name,
                            std::unique_ptr<log4cplus::spi::AppenderFactory> factory)
{
    return RegistryAccess::Replace(registry, name, factory.release());
}

void RegisterQRollingFileAppender()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& reg = log4cplus::spi::getAppenderFactoryRegistry();
        reg.put(std::make_unique<NamedRollingFactory>("zolt::QRollingFileAppender"));
        ReplaceAppenderFactory(reg, "log4cplus::RollingFileAppender",
                               std::make_unique<NamedRollingFactory>("log4cplus::RollingFileAppender"));
        log4cplus::helpers::LogLog::getLogLog()->debug(
            "Replaced log4cplus::RollingFileAppender with zolt::QRollingFileAppender");
    });
}

bool InitializeLog4cplus(const char* path, bool /*flag*/)
{
    if (!path)
        return false;
    log4cplus::initialize();
    RegisterQRollingFileAppender();
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    try {
        std::lock_guard lock(g_watcherMutex);
        if (!g_watcher)
            g_watcher = std::make_shared<log4cplus::ConfigureAndWatchThread>(path, 5000);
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
    std::shared_ptr<log4cplus::ConfigureAndWatchThread> w;
    {
        std::lock_guard lock(g_watcherMutex);
        w.swap(g_watcher);
    }
}

} // namespace zolt
