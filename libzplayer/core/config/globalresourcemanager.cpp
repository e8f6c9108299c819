#include "core/config/globalresourcemanager.h"

#include "core/config/libraryfolder.h"
#include "core/logging/logsetup.h"

#include <boost/property_tree/ini_parser.hpp>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace zplayer {
namespace {

std::mutex g_instanceMutex; // guards g_instance
std::weak_ptr<CGlobalResourceManager> g_instance;

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace

std::shared_ptr<CGlobalResourceManager> CGlobalResourceManager::GetInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (auto live = g_instance.lock())
        return live;
    std::shared_ptr<CGlobalResourceManager> inst(new CGlobalResourceManager(), [](CGlobalResourceManager* p) {
        zolt::ReleaseLog4cplusWatcher();
        delete p;
        log4cplus::threadCleanup();
    });
    inst->Load();
    g_instance = inst;
    return inst;
}

void CGlobalResourceManager::Load()
{
    namespace fs = std::filesystem;
    const std::string& libFolder = GetLibraryFolder();

    if (!std::getenv("LIBZPLAYER_LOG_PATH")) {
        const std::string logPath = (fs::path(libFolder) / "log").string();
        ::setenv("LIBZPLAYER_LOG_PATH", logPath.c_str(), 1);
    }

    fs::path folder = libFolder;
    if (const char* cfgPath = std::getenv("LIBZPLAYER_CFG_PATH"); cfgPath && *cfgPath) {
        std::error_code ec;
        fs::path canon = fs::canonical(fs::absolute(cfgPath, ec), ec);
        if (!ec)
            folder = canon;
    }
    const char* name = std::getenv("LIBZPLAYER_CFG_FILENAME");
    const fs::path file = folder / ((name && *name) ? name : "libzplayer.cfg");

    std::error_code ec;
    const bool exists = fs::is_regular_file(file, ec) && !ec;
    std::lock_guard lock(m_mutex);
    if (exists) {
        m_path = file.string();
        zolt::InitializeLog4cplus(m_path.c_str(), false);
    } else {
        log4cplus::initialize();
        zolt::RegisterQRollingFileAppender();
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }
    ParseLocked();
}

void CGlobalResourceManager::ParseLocked()
{
    boost::property_tree::ptree fresh;
    if (!m_path.empty()) {
        try {
            boost::property_tree::ini_parser::read_ini(m_path, fresh);
        } catch (const std::exception&) {
            // An unreadable or malformed file leaves every key at its default.
            fresh.clear();
        }
    }
    m_tree.swap(fresh);
}

int32_t CGlobalResourceManager::GetIntValue(const std::string& key, int32_t def, bool reload)
{
    std::lock_guard lock(m_mutex);
    if (reload)
        ParseLocked();
    auto v = m_tree.get_optional<std::string>(key);
    if (!v)
        return def;
    const std::string text = Trim(*v);
    int32_t out = 0;
    auto [ptr, err] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (err != std::errc() || ptr != text.data() + text.size() || text.empty())
        return def;
    return out;
}

std::string CGlobalResourceManager::GetStringValue(const std::string& key, const std::string& def)
{
    std::lock_guard lock(m_mutex);
    auto v = m_tree.get_optional<std::string>(key);
    return v ? *v : def;
}

std::string CGlobalResourceManager::GetConfigFilePath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

} // namespace zplayer
