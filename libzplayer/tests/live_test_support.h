// Test support of the live streaming side: the engine configuration file,
// sign-in at the simulator, live source records and an I/O thread.
#pragma once

#include "SimulatorFixture.h"
#include "engine_test_support.h"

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

using enginetest::IoThread;
using enginetest::WaitFor;

// The live tests' engine configuration (local daemon off unless a test turns
// it on).
inline void WriteEngineConfig(const std::string& body)
{
    enginetest::WriteEngineConfig("live_cfg_", body);
}

// Session id of the demo scenario's administrator at a simulator.
inline std::string Login(int port)
{
    return orvsim::adminSessionId(port);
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

} // namespace livetest

namespace livetest {

// The engine as the media service starts it, local daemon off.
class EngineEnvironment : public enginetest::EngineEnvironment {
public:
    EngineEnvironment() : enginetest::EngineEnvironment("live_cfg_", "[ld]\nenable=0\n") {}
};

} // namespace livetest
