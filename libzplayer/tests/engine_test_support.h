// Test support shared by libzplayer's tests: polling for a condition, an I/O
// context with a thread of its own, a capture of the engine's log lines, a
// stall of one of the engine's I/O services, the engine's configuration
// folder and services as the media service starts them, and what
// ThreadSanitizer must not report of FFmpeg. Each side's own support header builds on this one.
#pragma once

#include "core/ioservice/ioservicemanager.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "core/threads/threadmanagerservice.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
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

// Every log line the engine writes (its message text, one per line).
class CaptureAppender : public log4cplus::Appender {
public:
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}
    std::string Text()
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override
    {
        std::lock_guard lock(m_mutex);
        m_text += event.getMessage();
        m_text += '\n';
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

// One capture on the root logger for the life of the program.
inline CaptureAppender& EngineLogCapture()
{
    static log4cplus::SharedAppenderPtr capture = [] {
        log4cplus::SharedAppenderPtr p(new CaptureAppender);
        log4cplus::Logger::getRoot().addAppender(p);
        return p;
    }();
    return static_cast<CaptureAppender&>(*capture);
}

// Holds the (only) thread of an I/O context, by default one of the engine's
// I/O services, as a host callback or a stuck system call would, until
// Release or limitMs. Nothing queued on that context runs meanwhile.
class ServiceStall {
public:
    explicit ServiceStall(int kind, int limitMs = 120000)
    {
        if (auto io = zplayer::CIoServiceManager::GetInstance().GetIoService(kind))
            Hold(*io, limitMs);
    }
    explicit ServiceStall(boost::asio::io_context& io, int limitMs = 120000) { Hold(io, limitMs); }
    ~ServiceStall() { Release(); }
    ServiceStall(const ServiceStall&) = delete;
    ServiceStall& operator=(const ServiceStall&) = delete;

    // True from when the thread is held until Release.
    bool Held()
    {
        std::lock_guard lock(m_state->m);
        return m_state->held && !m_state->released;
    }
    void Release()
    {
        std::lock_guard lock(m_state->m);
        m_state->released = true;
        m_state->cv.notify_all();
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool held = false;
        bool released = false;
    };

    void Hold(boost::asio::io_context& io, int limitMs)
    {
        boost::asio::post(io, [state = m_state, limitMs] {
            std::unique_lock lock(state->m);
            state->held = true;
            state->cv.notify_all();
            state->cv.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return state->released; });
        });
        std::unique_lock lock(m_state->m);
        m_state->cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_state->held; });
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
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
