// The control-stream thread running whole transcoding jobs against the
// simulator's peer: session, options, frame stream, option changes, re-opening
// after failures, the session-ready time-out and the end of a run.
#include "transcode/zframe_ctrl_thread.h"
#include "transcode_test_support.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace mts;
using tctest::Peer;

namespace {

class Owner : public IZFrameControlStreamThreadEvent {
public:
    int32_t OnTranscodedFrame(CZFrameControlStreamThread*, int32_t code, AVPacket* p) override
    {
        std::lock_guard lock(m);
        frames.push_back({code, p ? std::vector<uint8_t>(p->data, p->data + p->size) : std::vector<uint8_t>{}});
        cv.notify_all();
        return frameAnswer;
    }
    int32_t OnSessionEvent(CZFrameControlStreamThread*, int32_t code, const void* data) override
    {
        std::lock_guard lock(m);
        int32_t value = 0;
        if (code >= 2 && data)
            std::memcpy(&value, data, 4);
        events.push_back({code, value});
        cv.notify_all();
        return code == EVENT_READY_TIMEOUT ? timeoutAnswer : 0;
    }
    template <class P> bool Wait(P pred, int ms = 6000)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
    }
    size_t Count(int32_t code)
    {
        size_t n = 0;
        for (auto& e : events)
            n += e.first == code;
        return n;
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> frames;
    std::vector<std::pair<int32_t, int32_t>> events;
    int32_t timeoutAnswer = 0;
    int32_t frameAnswer = 0;
};

std::vector<uint8_t> Header(uint32_t payloadSize, bool key)
{
    std::vector<uint8_t> h(56, 0);
    std::memcpy(h.data(), "Q264", 4);
    const uint32_t k = key ? 1 : 0;
    std::memcpy(h.data() + 4, &k, 4);
    std::memcpy(h.data() + 52, &payloadSize, 4);
    return h;
}

class TranscodeThread : public ::testing::Test {
protected:
    void SetUp() override { Peer::Get().Reset(); }
    void TearDown() override
    {
        if (thread) {
            thread->SendRequest(CTRL_REQ_STOP);
            thread->StopThread();
        }
    }
    void Start(uint32_t readyMs = 3000)
    {
        thread = std::make_shared<CZFrameControlStreamThread>(7, owner);
        thread->SetServer("127.0.0.1", Peer::Get().controlPort(), Peer::Get().streamPort());
        thread->SetTimeouts(1000, 1000, readyMs);
        thread->SetInput({"zframe"});
        thread->SetVideoHWDevice({"vaapi", "/dev/dri/renderD128"});
        thread->SetVideoEncoder({"libx264", 0, 0, ""});
        thread->SetVideoCrop({0.5f, 0.5f, 0.5f, 0.5f});
        thread->SetVideoFPS({1});
        // Set twice before the thread runs: the last value is what goes out.
        thread->SetVideoCrop({});
        ASSERT_EQ(thread->StartThread("mts ctrl stream (7:1)", 3), 0);
        ASSERT_EQ(thread->StartThread("mts ctrl stream (7:1)", 3), 1);
        EXPECT_EQ(thread->SendRequest(CTRL_REQ_RUN), ZCOM_E_FAIL) << "Run before Init";
        ASSERT_EQ(thread->SendRequest(CTRL_REQ_INIT), 0);
        EXPECT_EQ(thread->SendRequest(CTRL_REQ_INIT), ZCOM_E_FAIL);
        const int64_t zero = 0;
        ASSERT_EQ(thread->SendRequest(CTRL_REQ_RUN, &zero, 8), 0);
    }
    int32_t Push(uint32_t size, bool key, uint8_t fill)
    {
        auto h = Header(size, key);
        std::vector<uint8_t> payload(size, fill);
        return thread->PushFrame(h.data(), payload.data());
    }
    size_t Count(const std::string& path) { return Peer::Get().Requests(path).size(); }

    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::shared_ptr<CZFrameControlStreamThread> thread;
};

} // namespace

TEST_F(TranscodeThread, OpensConfiguresStreamsAndClosesOnStop)
{
    Start();
    EXPECT_EQ(Push(4, true, 1), ZCOM_E_FAIL) << "no frame stream yet";
    ASSERT_TRUE(owner->Wait([&] { return owner->Count(EVENT_READY) == 1; }));
    EXPECT_EQ(Peer::Get().Paths(),
              (std::vector<std::string>{"mts/create", "mts/option/input", "mts/option/hwdevice", "mts/option/venc",
                                        "mts/option/crop", "mts/option/fps", "mts/stream"}));
    EXPECT_EQ(Peer::Get().Requests("mts/option/crop")[0]["body"],
              BuildOptionRequest(Peer::Get().Requests("mts/stream")[0]["body"], BuildCropOption({})));
    // The first frame creates the upload pool; a larger one replaces it.
    ASSERT_EQ(Push(100, true, 0x21), 0);
    EXPECT_EQ(thread->UploadBufferSize(), 4096u);
    ASSERT_TRUE(owner->Wait([&] { return owner->frames.size() == 1; }));
    ASSERT_EQ(Push(10000, false, 0x22), 0);
    EXPECT_EQ(thread->UploadBufferSize(), 12288u);
    ASSERT_TRUE(owner->Wait([&] { return owner->frames.size() == 2; }));
    {
        std::lock_guard l(owner->m);
        EXPECT_EQ(owner->frames[0].first, 0);
        auto expected = Header(100, true);
        expected.resize(156, 0x21);
        EXPECT_EQ(owner->frames[0].second, expected);
        EXPECT_EQ(owner->frames[1].second.size(), 10056u);
    }
    // A change while streaming sends that option alone.
    thread->SetVideoCrop({0.25f, 0.25f, 0.75f, 0.75f});
    ASSERT_TRUE(tctest::WaitFor([&] { return Count("mts/option/crop") == 2; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    auto crops = Peer::Get().Requests("mts/option/crop");
    ASSERT_EQ(crops.size(), 2u);
    EXPECT_NE(crops[1]["body"].get<std::string>().find("\"left\": 0.250"), std::string::npos);
    EXPECT_EQ(Peer::Get().Requests("mts/option/").size(), 6u) << "only the changed option is sent";

    // Stop answers only after the stream and the session are gone.
    EXPECT_EQ(thread->SendRequest(CTRL_REQ_STOP), 0);
    EXPECT_EQ(Peer::Get().Paths().back(), "mts/close");
    EXPECT_EQ(thread->Status(), 0);
    EXPECT_EQ(Push(4, true, 1), ZCOM_E_FAIL);
    thread->StopThread();
    thread.reset();
    EXPECT_EQ(owner->Count(EVENT_STREAM_ERROR), 0u);
}

TEST_F(TranscodeThread, RefusedOpensAreRetriedAndTheReadyTimeoutAsksTheOwner)
{
    Peer::Get().AddFault({{"kind", "refuse"}, {"code", -9}, {"path", "mts/create"}});
    const auto start = std::chrono::steady_clock::now();
    Start(1200);
    // The owner answers the first time-out with 0: the thread keeps trying.
    ASSERT_TRUE(owner->Wait([&] { return owner->Count(EVENT_READY_TIMEOUT) >= 2; }));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 2300);
    {
        std::lock_guard l(owner->m);
        EXPECT_EQ(owner->events[0], std::make_pair(static_cast<int32_t>(EVENT_READY_TIMEOUT), -9));
        owner->timeoutAnswer = ZCOM_E_ABORT;
    }
    // Opens come no sooner than 1000 ms apart and within about 1500 ms. The
    // peer stamps a command when it arrives, and on a loaded machine one may
    // arrive late, so two stamps can lie closer than their opens did; the
    // count that can have been sent by now does not depend on that.
    auto creates = Peer::Get().Requests("mts/create");
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(creates.size(), 2u);
    EXPECT_LE(static_cast<int64_t>(creates.size()), 1 + sinceStart / 1000) << "in " << sinceStart << " ms";
    for (size_t i = 1; i < creates.size(); ++i) {
        const double gap = creates[i]["time"].get<double>() - creates[i - 1]["time"].get<double>();
        EXPECT_LE(gap, 1.7);
    }
    EXPECT_EQ(Count("mts/option/input"), 0u);
    // A non-zero answer ends the run; the thread then reports paused.
    ASSERT_TRUE(tctest::WaitFor([&] { return thread->Status() == 2; }, 3000));
}

TEST_F(TranscodeThread, StreamErrorReportsAndReopensUserAbortEndsTheRun)
{
    Start();
    ASSERT_TRUE(owner->Wait([&] { return owner->Count(EVENT_READY) == 1; }));
    Peer::Get().AddFault({{"kind", "close"}, {"path", "mts/frame"}, {"count", 1}});
    ASSERT_EQ(Push(8, true, 3), 0);
    ASSERT_TRUE(owner->Wait([&] { return owner->Count(EVENT_STREAM_ERROR) == 1; }));
    {
        std::lock_guard l(owner->m);
        EXPECT_EQ(owner->events.back().second, ZCOM_E_FAILED);
    }
    // Old session closed, a new one opened and streaming again.
    ASSERT_TRUE(tctest::WaitFor([&] { return Count("mts/stream") == 2; }, 4000));
    auto paths = Peer::Get().Paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "mts/close"), 1);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "mts/create"), 2);
    ASSERT_TRUE(tctest::WaitFor([&] { return Push(8, true, 4) == 0; }, 2000));
    ASSERT_TRUE(owner->Wait([&] { return !owner->frames.empty(); }));
    EXPECT_EQ(owner->Count(EVENT_READY), 1u) << "ready is told once per run";

    // An owner answering a frame with 1 ends the run as a user abort.
    owner->frameAnswer = 1;
    ASSERT_EQ(Push(8, true, 5), 0);
    ASSERT_TRUE(owner->Wait([&] { return owner->Count(EVENT_USER_ABORT) == 1; }));
    ASSERT_TRUE(tctest::WaitFor([&] { return thread->Status() == 2; }, 3000));
    EXPECT_TRUE(tctest::WaitFor([&] { return Count("mts/close") == 2; }, 3000));
}

// The network I/O thread held (as a host callback stuck on it would): the
// session's close is never answered. Stop still answers once the close's
// bound has passed, with a warning; the close goes out when the thread is
// free again.
TEST_F(TranscodeThread, StopGivesUpOnACloseThatIsNeverAnswered)
{
    auto& log = enginetest::EngineLogCapture();
    Start();
    ASSERT_TRUE(owner->Wait([&] { return owner->Count(EVENT_READY) == 1; }));
    enginetest::ServiceStall stall(zplayer::IO_SERVICE_NW);
    ASSERT_TRUE(stall.Held());
    auto stopped = std::async(std::launch::async, [&] { return thread->SendRequest(CTRL_REQ_STOP); });
    // The bound is the connecting time-out (1000 ms) and 5000 ms.
    const bool answered = stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const bool stillHeld = stall.Held();
    stall.Release();
    ASSERT_TRUE(answered) << "Stop waits for a close that never comes";
    EXPECT_TRUE(stillHeld) << "Stop answered only after the I/O thread was free";
    EXPECT_EQ(stopped.get(), 0);
    EXPECT_NE(log.Text().find("close ss: no answer within 6000 ms"), std::string::npos);
    EXPECT_EQ(thread->Status(), 0);
    // The close queued on the held thread reaches the peer afterwards.
    EXPECT_TRUE(tctest::WaitFor([&] { return Count("mts/close") == 1; }, 10000));
    thread->StopThread();
    thread.reset();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tctest::EngineEnvironment);
    return RUN_ALL_TESTS();
}
