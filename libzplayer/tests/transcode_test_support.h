// Test support of the transcoding client: the simulator with its
// transcoding-service peer, its fault switches and request log, engine
// services, waiting helpers and H.264 access units made with ffmpeg.
#pragma once

#include "SimulatorFixture.h"
#include "engine_test_support.h"

#include "core/ioservice/ioservicemanager.h"
#include "core/threads/threadmanagerservice.h"
#include "player/mediastreamplayer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tctest {

// The simulator with its transcoding peer, one per test program.
class Peer {
public:
    static Peer& Get()
    {
        static Peer peer;
        return peer;
    }
    orvsim::Simulator& sim() { return *m_sim; }
    uint16_t controlPort() const { return m_control; }
    uint16_t streamPort() const { return m_stream; }

    void AddFault(const nlohmann::json& rule) { m_sim->control("POST", "/faults", rule.dump()); }
    void Reset()
    {
        m_sim->control("DELETE", "/faults");
        m_sim->control("DELETE", "/requests");
    }
    // Commands and frames the peer received, oldest first.
    nlohmann::json Requests(const std::string& prefix = "mts/")
    {
        return nlohmann::json::parse(m_sim->control("GET", "/requests?prefix=" + prefix));
    }
    std::vector<std::string> Paths(const std::string& prefix = "mts/")
    {
        std::vector<std::string> out;
        for (auto& r : Requests(prefix))
            out.push_back(r["path"].get<std::string>());
        return out;
    }

private:
    Peer()
    {
        m_sim = orvsim::Simulator::start("demo", {"--no-tls", "--transcode"});
        auto ready = nlohmann::json::parse(m_sim->readyJson());
        m_control = ready["transcode"]["control"].get<uint16_t>();
        m_stream = ready["transcode"]["stream"].get<uint16_t>();
    }
    std::unique_ptr<orvsim::Simulator> m_sim;
    uint16_t m_control = 0, m_stream = 0;
};

// The engine as the media service starts it, the configured transcoding
// options not overridden.
class EngineEnvironment : public enginetest::EngineEnvironment {
public:
    EngineEnvironment() : enginetest::EngineEnvironment("tc_cfg_", "[mtsc]\noverride=0\n") {}
};

using enginetest::IoThread;
using enginetest::WaitFor;

// Values 40001 to 40006 as a client sets them: the peer's ports, a hardware
// device, an H.264 encoder of the given size, no crop, 1 fps; then the switch.
inline void SetTranscodingValues(zplayer::IMediaStreamPlayer& player, bool on, int encoderWidth, int encoderHeight,
                                 uint16_t controlPort, uint16_t streamPort, const char* encoderParams = "")
{
    using namespace zplayer;
    MtsServerValue server{};
    std::strcpy(server.host, "127.0.0.1");
    server.port1 = controlPort;
    server.port2 = streamPort;
    MtsHwDeviceValue hw{};
    std::strcpy(hw.type, "vaapi");
    std::strcpy(hw.device, "/dev/dri/renderD128");
    MtsEncoderValue encoder{};
    std::strcpy(encoder.codec, "libx264");
    encoder.width = encoderWidth;
    encoder.height = encoderHeight;
    std::snprintf(encoder.parameters, sizeof encoder.parameters, "%s", encoderParams);
    const float crop[4] = {0, 0, 1, 1};
    const int32_t fps = 1;
    const uint8_t enabled = on ? 1 : 0;
    ASSERT_EQ(player.SetValue(MP_PROP_MTS_SERVER, &server, sizeof server), 0);
    ASSERT_EQ(player.SetValue(MP_PROP_MTS_HWDEVICE, &hw, sizeof hw), 0);
    ASSERT_EQ(player.SetValue(MP_PROP_MTS_ENCODER, &encoder, sizeof encoder), 0);
    ASSERT_EQ(player.SetValue(MP_PROP_MTS_CROP, crop, sizeof crop), 0);
    ASSERT_EQ(player.SetValue(MP_PROP_MTS_FPS, &fps, sizeof fps), 0);
    ASSERT_EQ(player.SetValue(MP_PROP_MTS_ENABLE, &enabled, 1), 0);
}

// Connection time-outs (value 40007) for cases that are not about them. The
// peer's first answers to an encoder it has not seen yet wait for the ffmpeg
// program to make its clip, which on a loaded machine can take longer than
// the engine's default 1 s: the stream would end on its time-out and
// transcoding switch off.
inline void SetPatientTimeouts(zplayer::IMediaStreamPlayer& player)
{
    const uint32_t timeouts[2] = {10000, 10000};
    ASSERT_EQ(player.SetValue(zplayer::MP_PROP_MTS_CONNECTION_TIMEOUT, timeouts, sizeof timeouts), 0);
}

// Value 40001 as the player reports it.
inline bool TranscodingEnabled(zplayer::IMediaStreamPlayer& player)
{
    uint8_t v = 0xFF;
    EXPECT_EQ(player.GetValue(zplayer::MP_PROP_MTS_ENABLE, &v, 1), 0);
    return v != 0;
}

// Value 40009: the length of the last transcoded group of pictures.
inline uint32_t TranscodedGopLength(zplayer::IMediaStreamPlayer& player)
{
    uint32_t v = 0xFFFFFFFF;
    EXPECT_EQ(player.GetValue(zplayer::MP_PROP_MTS_STATUS, &v, 4), 0);
    return v;
}

struct AccessUnit {
    std::vector<uint8_t> data;
    bool key = false;
};

// H.264 access units (Annex B, one AUD in front of each) of a test clip made
// with the ffmpeg program; cached per build tree.
inline std::vector<AccessUnit> MakeH264(int width, int height, int frames, int gop)
{
    const char* cacheEnv = std::getenv("ORVSIM_CACHE");
    std::filesystem::path dir = cacheEnv ? cacheEnv : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(dir);
    auto path = dir / ("tc_" + std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(frames) +
                       "f_g" + std::to_string(gop) + ".h264");
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0) {
        auto tmp = path.string() + "." + std::to_string(::getpid());
        std::string cmd =
            "ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
            std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
            " -c:v libx264 -pix_fmt yuv420p -bf 0 -g " + std::to_string(gop) + " -x264-params aud=1 -f h264 " + tmp;
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("ffmpeg failed: " + cmd);
        std::filesystem::rename(tmp, path);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Access units start at each access unit delimiter (NAL type 9).
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0x1F) == 9)
            starts.push_back(i > 0 && bytes[i - 1] == 0 ? i - 1 : i);
    std::vector<AccessUnit> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        AccessUnit u;
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
        u.data.assign(bytes.begin() + static_cast<long>(starts[k]), bytes.begin() + static_cast<long>(end));
        for (size_t i = 0; i + 3 < u.data.size(); ++i)
            if (u.data[i] == 0 && u.data[i + 1] == 0 && u.data[i + 2] == 1 && (u.data[i + 3] & 0x1F) == 5) {
                u.key = true;
                break;
            }
        units.push_back(std::move(u));
    }
    return units;
}

} // namespace tctest
