// Pieces the engine's live benchmarks share: the engine loaded as a host
// loads it (dlopen, one media service), a sign-in at the simulator, the live
// source record of a channel, a watchdog for stalled phases and readings of
// /proc/self/status.
#pragma once

#include "SimulatorFixture.h"

#include <zplayer/mediaservice.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/sampleinterfaces.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

using Clock = std::chrono::steady_clock;

// Kills the program with a message when a phase does not end in time, so a
// stalled Play, Stop or Release is reported instead of hanging the run.
class Watchdog {
public:
    explicit Watchdog(std::string program) : program_(std::move(program)), thread_([this] { Run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Arm(const std::string& phase, int seconds)
    {
        std::lock_guard lock(mutex_);
        phase_ = phase;
        deadline_ = Clock::now() + std::chrono::seconds(seconds);
        cv_.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        while (!done_) {
            if (!phase_.empty() && Clock::now() >= deadline_) {
                std::fprintf(stderr, "%s: '%s' did not finish in time; giving up\n", program_.c_str(), phase_.c_str());
                std::fflush(nullptr);
                std::_Exit(2);
            }
            cv_.wait_for(lock, std::chrono::milliseconds(200));
        }
    }
    std::string program_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string phase_;
    Clock::time_point deadline_{};
    bool done_ = false;
    std::thread thread_;
};

// The object face of a benchmark's event and stream sink: the two
// interfaces a player asks of it and a reference count the benchmark checks
// after Release (the sink itself lives as long as the benchmark holds it).
class PlayerSink : public zplayer::IQMediaEvent, public zplayer::IQMediaPlayerStreamSink2 {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (*iid == zplayer::IQMediaEvent::kIid || *iid == IQUnknown::kIid)
            *out = static_cast<zplayer::IQMediaEvent*>(this);
        else if (*iid == zplayer::IQMediaPlayerStreamSink2::kIid)
            *out = static_cast<zplayer::IQMediaPlayerStreamSink2*>(this);
        else {
            *out = nullptr;
            return static_cast<ZRESULT>(0xD1000004); // no such interface
        }
        AddRef();
        return 0;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    std::atomic<uint32_t> refs{0};
};

// A value in kB from /proc/self/status ("VmHWM", "VmRSS"); -1 when absent.
inline long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

inline void SetText(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

inline zplayer::LiveMediaSourceInfo LiveRecord(uint16_t port, int channel, const std::string& sid)
{
    zplayer::LiveMediaSourceInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    info.type = zplayer::MEDIA_SOURCE_PRO_LIVE;
    info.authType = zplayer::MEDIA_SOURCE_AUTH_SESSION_ID;
    SetText(info.authToken, sizeof info.authToken, sid);
    SetText(info.host, sizeof info.host, "127.0.0.1");
    SetText(info.channelId, sizeof info.channelId, std::to_string(channel));
    info.port = port;
    return info;
}

// The session id of user admin at the simulator's HTTP port.
inline std::string Login(int port)
{
    return orvsim::adminSessionId(port);
}

// libzplayer.so from this program's folder with a started media service.
// Engine logging goes nowhere: warnings and errors alone, to a null appender,
// so logging neither fills a disk nor weighs on the figures.
class Engine {
public:
    explicit Engine(const std::string& program)
        : work_(std::filesystem::temp_directory_path() / (program + "_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(work_);
        std::ofstream(work_ / "libzplayer.cfg") << "log4cplus.rootLogger=WARN, null\n"
                                                   "log4cplus.appender.null=log4cplus::NullAppender\n"
                                                   "[ld]\nenable=0\n";
        ::setenv("LIBZPLAYER_CFG_PATH", work_.c_str(), 1);
        ::setenv("LIBZPLAYER_LOG_PATH", work_.c_str(), 1);
        const std::filesystem::path lib =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libzplayer.so";
        library_ = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_)
            throw std::runtime_error(std::string("dlopen: ") + dlerror());
        create_ = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(library_, "ZPlayerCreateInstance"));
        if (!create_ ||
            create_(&zplayer::CLSID_MediaService, &zplayer::IQMediaService::kIid,
                    reinterpret_cast<void**>(&service_)) != 0 ||
            ZFAILED(service_->Initialize()))
            throw std::runtime_error("the engine did not start");
    }
    ~Engine()
    {
        if (service_) {
            service_->Uninitialize();
            service_->Release();
        }
        if (library_)
            dlclose(library_);
        std::error_code ec;
        std::filesystem::remove_all(work_, ec);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // A new second-generation player (or of the class given), or nullptr.
    zplayer::IQMediaPlayer2* CreatePlayer(const ZCLSID& clsid = zplayer::CLSID_MediaPlayer2) const
    {
        zplayer::IQMediaPlayer2* player = nullptr;
        if (create_(&clsid, &zplayer::IQMediaPlayer2::kIid, reinterpret_cast<void**>(&player)) != 0)
            return nullptr;
        return player;
    }

private:
    std::filesystem::path work_;
    void* library_ = nullptr;
    PFN_ZPlayerCreateInstance create_ = nullptr;
    zplayer::IQMediaService* service_ = nullptr;
};

} // namespace bench
