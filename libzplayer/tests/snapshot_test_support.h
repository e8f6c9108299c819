// Test support of the snapshot services: the engine with the media
// service's manager (its HEVC switch), the client's event sink as the client
// has it (an uncounted object whose reference count the tests check returns
// to 0), the fixture of one service against the simulator, the simulator's
// scenario file, and ffmpeg's picture of one coded frame.
#pragma once

#include "frame_counter_support.h"
#include "live_test_support.h"

#include <core/classtable.h>
#include <core/mediaservice/mediaservicemanager.h>
#include <zcom/result_codes.h>
#include <zplayer/playerinterfaces.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace snapshottest {

// The engine as the media service runs it; the media service's HEVC switch
// lives in the manager the environment holds.
class Environment : public livetest::EngineEnvironment {
public:
    void SetUp() override
    {
        livetest::EngineEnvironment::SetUp();
        manager = zplayer::CMediaServiceManager::GetInstance();
    }
    void TearDown() override
    {
        manager.reset();
        livetest::EngineEnvironment::TearDown();
    }
    static inline std::shared_ptr<zplayer::CMediaServiceManager> manager;
};

// A simulator scenario `name` of one recording server ("nvr1") with the
// administrator livetest::Login signs in as and `cameras` (a JSON array),
// written to a file of this process (`stem`-pid.json).
inline std::string WriteScenarioFile(const std::string& stem, const std::string& name, const std::string& cameras)
{
    const std::string json = R"({"name": ")" + name + R"(", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}], "cameras": )" +
                             cameras + "}]}";
    const auto path = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << json;
    return path.string();
}

// A service made through the class table, or null.
template <class I> I* CreateService(const ZCLSID& clsid, const ZIID& iid)
{
    I* s = nullptr;
    if (zplayer::CreateClassInstance(&clsid, &iid, reinterpret_cast<void**>(&s)) < 0)
        return nullptr;
    return s;
}

// ffmpeg's BGRA picture of one coded frame (`format`: its demuxer name),
// nearest-neighbour scaled as the services' point scaler at equal size.
inline std::vector<uint8_t> FfmpegPicture(const std::vector<uint8_t>& frame, const char* format)
{
    const auto dir = std::filesystem::temp_directory_path();
    const auto in = dir / ("snap-key-" + std::to_string(::getpid()) + "." + format);
    const auto out = dir / ("snap-key-" + std::to_string(::getpid()) + ".bgra");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(frame.data()), frame.size());
    const std::string cmd = "ffmpeg -loglevel error -y -f " + std::string(format) + " -i " + in.string() +
                            " -frames:v 1 -sws_flags neighbor -pix_fmt bgra -f rawvideo " + out.string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

using countertest::ReadFrameCounter;

// E: what a test keeps of one event; Read turns an event into it.
template <class E> class RecordingSink : public zplayer::IQMediaEvent {
public:
    using Reader = std::function<E(uint32_t id, const void* data)>;
    explicit RecordingSink(Reader read) : m_read(std::move(read)) {}

    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        if (zcom::IsEqualGuid(*iid, zplayer::IQMediaEvent::kIid) || zcom::IsEqualGuid(*iid, IID_IQUnknown)) {
            *out = static_cast<zplayer::IQMediaEvent*>(this);
            AddRef();
            return 0;
        }
        *out = nullptr;
        return ZCOM_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t size) override
    {
        EXPECT_EQ(size, 0u);
        E e = m_read(id, data);
        if (onEvent)
            onEvent(e);
        if (holdMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs.load()));
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
        cv.notify_all();
        return 0;
    }

    bool WaitCount(size_t n, int ms = 30000)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return events.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return events.size();
    }
    E Take(size_t i)
    {
        std::lock_guard lock(mutex);
        return events.at(i);
    }

    std::atomic<int> refs{0};
    std::atomic<int> holdMs{0};
    std::function<void(const E&)> onEvent;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<E> events;

private:
    Reader m_read;
};

// One service against the simulator: the suite starts the simulator
// (StartSimulator) and signs in once; every test gets a fresh service
// (Derived::Create()) with the test's sink set and no faults left over, and
// ends by releasing the service and checking it let the sink go.
template <class Derived, class Service, class SinkT> class ServiceTest : public ::testing::Test {
protected:
    static void StartSimulator(const std::string& scenario, const std::vector<std::string>& args)
    {
        s_sim = orvsim::Simulator::start(scenario, args);
        s_sid = livetest::Login(s_sim->httpPort());
    }
    static void TearDownTestSuite() { s_sim.reset(); }

    void SetUp() override
    {
        s_sim->control("DELETE", "/faults");
        Environment::manager->SetHevcEnabled(true);
        service = Derived::Create();
        ASSERT_NE(service, nullptr);
        ASSERT_EQ(service->SetEvent(&sink), 0);
    }
    void TearDown() override
    {
        if (service)
            service->Release();
        service = nullptr;
        EXPECT_EQ(sink.refs.load(), 0);
    }

    static inline std::unique_ptr<orvsim::Simulator> s_sim;
    static inline std::string s_sid;
    SinkT sink;
    Service* service = nullptr;
};

} // namespace snapshottest
