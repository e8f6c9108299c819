// Process-wide engine configuration over libzplayer.cfg (an INI file that is
// also the engine's log4cplus property file).
//
// Environment: LIBZPLAYER_CFG_PATH (folder, default the library folder),
// LIBZPLAYER_CFG_FILENAME (default "libzplayer.cfg"), LIBZPLAYER_LOG_PATH
// (default <library folder>/log, set in the environment when missing so the
// property file can use ${LIBZPLAYER_LOG_PATH}).
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace zplayer {

class CGlobalResourceManager {
public:
    // The live instance, or a new one that reads the environment and the file
    // again and configures logging. Components take it, read, and let go; the
    // media service holds one for its lifetime.
    static std::shared_ptr<CGlobalResourceManager> GetInstance();

    // Integer (decimal, classic locale) at the dotted key "section.key";
    // def when absent or not a whole integer. reload parses the file first.
    int32_t GetIntValue(const std::string& key, int32_t def, bool reload = false);
    std::string GetStringValue(const std::string& key, const std::string& def);

    // Full path of the configuration file; empty when none was found.
    std::string GetConfigFilePath() const;

    CGlobalResourceManager(const CGlobalResourceManager&) = delete;
    CGlobalResourceManager& operator=(const CGlobalResourceManager&) = delete;

private:
    CGlobalResourceManager() = default;
    ~CGlobalResourceManager() = default;
    void Load();
    void ParseLocked();

    mutable std::mutex m_mutex; // guards m_tree and m_path
    std::string m_path;
    boost::property_tree::ptree m_tree;
};

} // namespace zplayer
