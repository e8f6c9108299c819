// The media engine as the client starts it, for tests that play video:
// libzplayer.so from the build's bin folder, its default configuration (the
// copy beside it) with the local playback daemon off, the media service published in GlobalData.
// Needs ORV_SOURCE_DIR and ORV_BINARY_DIR (set by the test registration).
// ORV_DEBUG_ENGINE_TRACE=<folder> keeps the engine's log there, at TRACE
// level, for chasing a failure seen only under load.
#pragma once

#include "appstate/globaldata.h"

#include <zplayer/mediaservice.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <QDir>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

namespace orvtest {

// A variable the test registration sets; its absence is a set-up failure
// with its name, not a crash on a null string.
inline std::string requiredEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set (the test registration sets it)");
    return value;
}

class ZPlayerEngine {
public:
    // Throws when the engine cannot start; nothing is left loaded or
    // published then.
    ZPlayerEngine()
    {
        try {
            start();
        } catch (...) {
            stop();
            throw;
        }
    }
    ~ZPlayerEngine() { stop(); }
    ZPlayerEngine(const ZPlayerEngine&) = delete;
    ZPlayerEngine& operator=(const ZPlayerEngine&) = delete;

    // For a program's main: the engine, or null with the reason printed.
    static ZPlayerEngine* startOrReport()
    {
        try {
            return new ZPlayerEngine;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "media engine: %s\n", e.what());
            return nullptr;
        }
    }

    QString logFile() const { return QDir(m_dir.path()).filePath("engine/libzplayer.log"); }

    // An object of the loaded engine's class table (the watermark verifier,
    // for one), as ZPlayerCreateInstance makes it; the caller releases it.
    ZRESULT createObject(const ZCLSID& clsid, const ZIID& iid, void** out) const
    {
        return m_create(&clsid, &iid, out);
    }

private:
    void start()
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the engine's configuration");
        const QString folder = m_dir.path();
        const std::string bin = requiredEnv("ORV_BINARY_DIR") + "/bin";
        std::ifstream defaults(bin + "/libzplayer.cfg");
        std::ofstream config(QDir(folder).filePath("libzplayer.cfg").toStdString());
        config << defaults.rdbuf() << "\n";
        if (std::getenv("ORV_DEBUG_ENGINE_TRACE"))
            config << "log4cplus.rootLogger=TRACE, ENGINE\n";
        config << "[ld]\nenable=0\n";
        config.close();
        ::setenv("LIBZPLAYER_CFG_PATH", folder.toLocal8Bit().constData(), 1);
        if (const char* keep = std::getenv("ORV_DEBUG_ENGINE_TRACE"))
            ::setenv("LIBZPLAYER_LOG_PATH", keep, 1);
        else
            ::setenv("LIBZPLAYER_LOG_PATH", folder.toLocal8Bit().constData(), 1);
        const std::string path = bin + "/libzplayer.so";
        m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            throw std::runtime_error(::dlerror());
        m_create = reinterpret_cast<PFN_ZPlayerCreateInstance>(::dlsym(m_library, "ZPlayerCreateInstance"));
        void* out = nullptr;
        if (!m_create || m_create(&zplayer::CLSID_MediaService, &zplayer::IID_IQMediaService, &out) != 0)
            throw std::runtime_error("no media service");
        m_service = static_cast<zplayer::IQMediaService*>(out);
        m_service->Initialize();
        GlobalData::instance()->setMediaService(m_service);
        // As the client does after start-up: the HEVC check writes the
        // engine's HEVC switch, which every new stream player reads.
        GlobalData::instance()->checkIsHEVCInstalled();
    }
    void stop()
    {
        if (m_service) {
            GlobalData::instance()->setMediaService(nullptr);
            m_service->Uninitialize();
            m_service->Release();
            m_service = nullptr;
        }
    }

    QTemporaryDir m_dir;
    void* m_library = nullptr;
    PFN_ZPlayerCreateInstance m_create = nullptr;
    zplayer::IQMediaService* m_service = nullptr;
};

} // namespace orvtest
