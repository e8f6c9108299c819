// Test support of the snapshot services: the engine with the media
// service's manager (its HEVC switch), the client's event sink as the client
// has it (an uncounted object whose reference count the tests check returns
// to 0), and ffmpeg's picture of one coded frame.
#pragma once

#include "live_test_support.h"

#include <core/mediaservice/mediaservicemanager.h>
#include <zcom/result_codes.h>
#include <zplayer/playerinterfaces.h>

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

} // namespace snapshottest
