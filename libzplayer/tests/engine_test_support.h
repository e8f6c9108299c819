// Test support shared by libzplayer's tests: polling for a condition, an I/O
// context with a thread of its own, the engine's configuration folder and
// services as the media service starts them, and what ThreadSanitizer must
// not report of FFmpeg. Each side's own support header builds on this one.
#pragma once

#include "core/ioservice/ioservicemanager.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "core/threads/threadmanagerservice.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

// FFmpeg is not built with ThreadSanitizer: its frame threads hand buffers
// over through atomics the tool cannot see, so accesses inside libavcodec and
// libavutil would be reported as races of their own.
extern "C" __attribute__((used)) inline const char* __tsan_default_suppressions()
{
    return "race:libavcodec.so\n"
           "race:libavutil.so\n";
}

namespace enginetest {

// Polls pred every 5 ms until it holds or timeoutMs have passed; the last
// look decides.
template <class Pred> bool WaitFor(Pred pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// One I/O context run by one thread for the life of the object.
class IoThread {
public:
    IoThread()
        : io(std::make_shared<boost::asio::io_context>()), m_guard(io->get_executor()), m_thread([this] { io->run(); })
    {
    }
    ~IoThread()
    {
        m_guard.reset();
        io->stop();
        m_thread.join();
    }
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    std::shared_ptr<boost::asio::io_context> io;

private:
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    std::thread m_thread;
};

// Writes libzplayer.cfg into a folder of this program (named after prefix)
// and points the engine's configuration and log at it. The engine reads the
// file again whenever nobody holds its configuration.
inline std::filesystem::path WriteEngineConfig(const std::string& prefix, const std::string& body)
{
    const auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "libzplayer.cfg", std::ios::trunc) << body;
    ::setenv("LIBZPLAYER_CFG_PATH", dir.c_str(), 1);
    ::setenv("LIBZPLAYER_LOG_PATH", dir.c_str(), 1);
    return dir;
}

// The engine's configuration, thread manager and I/O services, as the media
// service starts them. TearDown lets the services go and stops the thread
// manager, which joins every managed thread (bounded), so no thread runs on
// or is left unjoined at process exit.
class EngineEnvironment : public ::testing::Environment {
public:
    EngineEnvironment(std::string prefix, std::string config) : m_prefix(std::move(prefix)), m_config(std::move(config))
    {
    }
    void SetUp() override
    {
        WriteEngineConfig(m_prefix, m_config);
        zplayer::CThreadManagerService::GetInstance().Start();
        zplayer::CIoServiceManager::GetInstance().SetStreamThreadCount(2);
        zplayer::CIoServiceManager::GetInstance().Enable();
        // Like the client after its HEVC check, the program allows HEVC
        // through the media service's switch, which every new stream player
        // reads; tests of the refusal turn it off themselves.
        m_service = zplayer::CMediaServiceManager::GetInstance();
        m_service->SetHevcEnabled(true);
    }
    void TearDown() override
    {
        m_service.reset();
        zplayer::CIoServiceManager::GetInstance().Disable();
        zplayer::CThreadManagerService::GetInstance().Stop();
    }

private:
    std::string m_prefix;
    std::string m_config;
    std::shared_ptr<zplayer::CMediaServiceManager> m_service;
};

} // namespace enginetest
