// Test support of the live streaming side: the engine configuration file,
// sign-in at the simulator, live source records and an I/O thread.
#pragma once

#include "SimulatorFixture.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace livetest {

// Writes libzplayer.cfg into a folder of its own and points the engine at it.
// The engine reads the file again whenever nobody holds its configuration.
inline void WriteEngineConfig(const std::string& body)
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("live_cfg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    std::ofstream(dir / "libzplayer.cfg", std::ios::trunc) << body;
    ::setenv("LIBZPLAYER_CFG_PATH", dir.c_str(), 1);
    ::setenv("LIBZPLAYER_LOG_PATH", dir.c_str(), 1);
}

// Session id of the demo scenario's administrator at a simulator.
inline std::string Login(int port)
{
    auto reply = orvsim::httpRequest(port, "GET", "/cgi-bin/authLogin.cgi?user=admin&serviceKey=1&pwd=YWRtaW4=");
    const std::string mark = "<authSid><![CDATA[";
    auto at = reply.body.find(mark);
    if (reply.status != 200 || at == std::string::npos)
        throw std::runtime_error("simulator login failed: " + reply.body);
    at += mark.size();
    return reply.body.substr(at, reply.body.find("]]", at) - at);
}

inline void SetText(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// A live record for channel `channel` of the demo scenario's server.
inline zplayer::LiveMediaSourceInfo LiveRecord(int32_t type, const std::string& host, uint16_t port,
                                               const std::string& channel, const std::string& sid, bool tls = false)
{
    zplayer::LiveMediaSourceInfo info;
    std::memset(&info, 0, sizeof info);
    info.type = type;
    info.authType = type == 101 ? 1 : 2;
    SetText(info.authToken, sizeof info.authToken, sid);
    SetText(info.credentials, sizeof info.credentials, "admin:admin");
    SetText(info.host, sizeof info.host, host);
    SetText(info.channelId, sizeof info.channelId, channel);
    info.port = port;
    info.useSsl = tls ? 1 : 0;
    return info;
}

// One I/O context run by one thread for the life of the object.
class IoThread {
public:
    IoThread()
        : io(std::make_shared<boost::asio::io_context>()), guard(io->get_executor()), thread([this] { io->run(); })
    {
    }
    ~IoThread()
    {
        guard.reset();
        io->stop();
        thread.join();
    }
    std::shared_ptr<boost::asio::io_context> io;

private:
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
    std::thread thread;
};

template <class Pred> bool WaitFor(Pred pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

} // namespace livetest

#include "core/ioservice/ioservicemanager.h"
#include "core/threads/threadmanagerservice.h"

namespace livetest {

// The engine's thread manager and I/O services, as the media service starts
// them.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        WriteEngineConfig("[ld]\nenable=0\n");
        zplayer::CThreadManagerService::GetInstance().Start();
        zplayer::CIoServiceManager::GetInstance().SetStreamThreadCount(2);
        zplayer::CIoServiceManager::GetInstance().Enable();
    }
    // The services end once their last user lets go; Stop waits (bounded) for
    // their threads so that nothing runs on during process exit.
    void TearDown() override
    {
        zplayer::CIoServiceManager::GetInstance().Disable();
        zplayer::CThreadManagerService::GetInstance().Stop();
    }
};

} // namespace livetest
