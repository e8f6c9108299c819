// The reconnecting live source against the simulator: status reports, frame
// routing by fourcc, quick retries, long waits and the server's refusals.
#include "core/media/fourcc.h"
#include "live/livemediasource.h"
#include "live/livestreamformat.h"
#include "live_test_support.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <mutex>
#include <vector>

using namespace zplayer;
using Clock = std::chrono::steady_clock;

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new livetest::EngineEnvironment);

class Recorder : public IMediaSourceStreamEvent {
public:
    struct Status {
        uint32_t status;
        int32_t code;
        Clock::time_point at;
    };
    void OnStatusChanged(IMediaSourceStream*, uint32_t status, int32_t code) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back({status, code, Clock::now()});
    }
    int32_t OnVideoFrame(IMediaSourceStream*, const uint8_t* header, const uint8_t*) override
    {
        std::lock_guard lock(mutex);
        ++video;
        keyFrames += ReadFrameHeader(header).keyFrame != 0;
        lastVideoFourcc = ReadFrameHeader(header).fourcc;
        return 0;
    }
    int32_t OnAudioFrame(IMediaSourceStream*, const uint8_t*, const uint8_t*) override
    {
        std::lock_guard lock(mutex);
        ++audio;
        return 0;
    }
    std::vector<uint32_t> StatusList()
    {
        std::lock_guard lock(mutex);
        std::vector<uint32_t> out;
        for (auto& s : statuses)
            out.push_back(s.status);
        return out;
    }
    int Video()
    {
        std::lock_guard lock(mutex);
        return video;
    }
    int Audio()
    {
        std::lock_guard lock(mutex);
        return audio;
    }
    uint32_t LastVideoFourcc()
    {
        std::lock_guard lock(mutex);
        return lastVideoFourcc;
    }
    size_t StatusCount()
    {
        std::lock_guard lock(mutex);
        return statuses.size();
    }

    std::mutex mutex;
    std::vector<Status> statuses;
    int video = 0, audio = 0, keyFrames = 0;
    uint32_t lastVideoFourcc = 0;
};

class LiveSource : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        extraArgs = {"--no-tls", "--live-speed", "0"};
        orvsim::SimulatorTest::SetUpTestSuite();
    }
    void SetUp() override { sim().control("DELETE", "/faults"); }

    std::shared_ptr<CLiveMediaSourceStreamEx> Make(Recorder& r, uint32_t retries, uint32_t intervalMs,
                                                   uint16_t port = 0, int32_t type = 201)
    {
        auto source = std::make_shared<CLiveMediaSourceStreamEx>();
        source->SetEvent(&r);
        source->maxRetryCount = retries;
        source->retryIntervalMs = intervalMs;
        const std::string sid = type == 101 ? "x" : livetest::Login(sim().httpPort());
        record = livetest::LiveRecord(type, "127.0.0.1", port ? port : sim().httpPort(), "3", sid);
        EXPECT_EQ(source->SetMediaSource(&record, sizeof record), 0);
        return source;
    }

    LiveMediaSourceInfo record;
};

} // namespace

TEST_F(LiveSource, StreamsAndRoutesFramesByFourcc)
{
    Recorder r;
    auto source = Make(r, 5, 30000);
    EXPECT_EQ(source->OpenMediaSource(), 0);
    EXPECT_EQ(source->OpenMediaSource(), ZCOM_S_FALSE);
    ASSERT_TRUE(livetest::WaitFor([&] { return r.Video() > 20 && r.Audio() > 5; }, 10000));
    EXPECT_EQ(r.LastVideoFourcc(), FourccFromText("w264"));
    EXPECT_EQ(r.StatusList(), (std::vector<uint32_t>{LIVE_STATUS_CONNECTING, LIVE_STATUS_CONNECTED}));
    EXPECT_EQ(source->GetResponseStatus()->statusCode, 200u);
    EXPECT_STREQ(source->GetResponseStatus()->reason, "OK");

    // Audio switched off: audio frames stop reaching the player. Frames are
    // handed over one at a time, so once the second video frame counted after
    // the switch has arrived, an audio frame routed before it has been counted.
    source->EnableAudio(false);
    const int switched = r.Video();
    ASSERT_TRUE(livetest::WaitFor([&] { return r.Video() >= switched + 2; }, 10000));
    const int audio = r.Audio(), video = r.Video();
    ASSERT_TRUE(livetest::WaitFor([&] { return r.Video() > video + 20; }, 10000));
    EXPECT_EQ(r.Audio(), audio);

    // The same record again changes nothing; another record closes the source.
    EXPECT_EQ(source->SetMediaSource(&record, sizeof record), ZCOM_S_FALSE);
    LiveMediaSourceInfo other = record;
    other.streamId = 1;
    EXPECT_EQ(source->SetMediaSource(&other, sizeof other), 0);
    EXPECT_EQ(r.StatusList().back(), LIVE_STATUS_IDLE);
    const int frames = r.Video();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(r.Video(), frames) << "a changed record is not reopened";
    source->SetEvent(nullptr);
}

TEST_F(LiveSource, RecordChecks)
{
    Recorder r;
    auto source = std::make_shared<CLiveMediaSourceStreamEx>();
    source->SetEvent(&r);
    EXPECT_EQ(source->OpenMediaSource(), ZCOM_E_FAIL);
    EXPECT_EQ(r.StatusList(), std::vector<uint32_t>{LIVE_STATUS_IDLE});
    LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", 80, "3", "");
    EXPECT_EQ(source->SetMediaSource(nullptr, sizeof info), ZCOM_E_POINTER);
    EXPECT_EQ(source->SetMediaSource(&info, sizeof info), ZCOM_E_INVALIDARG);
    livetest::SetText(info.authToken, sizeof info.authToken, "s");
    EXPECT_EQ(source->SetMediaSource(&info, sizeof info - 1), ZCOM_E_INVALIDARG);
    livetest::SetText(info.extraQuery, sizeof info.extraQuery, "a=b#c");
    EXPECT_EQ(source->SetMediaSource(&info, sizeof info), ZCOM_E_INVALIDARG);
    info.type = 102;
    EXPECT_EQ(source->SetMediaSource(&info, sizeof info), ZCOM_E_NOTSUPPORTED);
    source->SetEvent(nullptr);
}

TEST_F(LiveSource, DeadServerGetsQuickRetriesThenLongWaits)
{
    Recorder r;
    const orvsim::RefusingPort dead;
    auto source = Make(r, 2, 1000, dead.port());
    const auto start = Clock::now();
    ASSERT_EQ(source->OpenMediaSource(), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return r.StatusCount() >= 4; }, 8000));
    source->AbortMediaSource();
    std::vector<Recorder::Status> s;
    {
        std::lock_guard lock(r.mutex);
        s = r.statuses;
    }
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0].status, LIVE_STATUS_CONNECTING);
    EXPECT_EQ(s[1].status, LIVE_STATUS_DISCONNECTED);
    EXPECT_EQ(s[1].code, ZPLAYER_E_CONNECT);
    EXPECT_EQ(s[2].status, LIVE_STATUS_CONNECTING);
    EXPECT_EQ(s[3].status, LIVE_STATUS_DISCONNECTED);
    // Two quick retries 500 ms apart come before the first Disconnected, and
    // the long wait separates it from the next cycle.
    EXPECT_GE(s[1].at - start, std::chrono::milliseconds(950));
    EXPECT_LT(s[1].at - start, std::chrono::milliseconds(3000));
    EXPECT_GE(s[2].at - s[1].at, std::chrono::milliseconds(950));
    EXPECT_EQ(s.back().status, LIVE_STATUS_IDLE);
    const size_t n = r.StatusCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(r.StatusCount(), n) << "no reconnect after the abort";
    source->SetEvent(nullptr);
}

TEST_F(LiveSource, ServerRefusalGoesStraightToTheLongWait)
{
    sim().control("POST", "/faults", R"({"kind":"negative_return","code":-2,"channel":3,"count":1})");
    Recorder r;
    auto source = Make(r, 5, 1000);
    ASSERT_EQ(source->OpenMediaSource(), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return r.StatusCount() >= 4; }, 8000));
    {
        std::lock_guard lock(r.mutex);
        EXPECT_EQ(r.statuses[1].status, LIVE_STATUS_DISCONNECTED);
        EXPECT_EQ(r.statuses[1].code, ZPLAYER_E_STREAM_REFUSED);
        EXPECT_EQ(r.statuses[2].status, LIVE_STATUS_CONNECTING);
        EXPECT_EQ(r.statuses[3].status, LIVE_STATUS_CONNECTED);
    }
    source->CloseMediaSource();
    EXPECT_EQ(r.StatusList().back(), LIVE_STATUS_IDLE);
    source->SetEvent(nullptr);
}

TEST_F(LiveSource, UnknownFourccEndsTheConnection)
{
    sim().control("POST", "/faults", R"({"kind":"unknown_fourcc","after_frames":3,"channel":3,"count":1})");
    Recorder r;
    auto source = Make(r, 0, 1000);
    ASSERT_EQ(source->OpenMediaSource(), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return r.StatusCount() >= 3; }, 8000));
    source->AbortMediaSource();
    source->SetEvent(nullptr);
    std::lock_guard lock(r.mutex);
    EXPECT_EQ(r.statuses[2].status, LIVE_STATUS_DISCONNECTED);
    EXPECT_EQ(r.statuses[2].code, ZPLAYER_E_UNKNOWN_MEDIA_FRAME);
}

TEST_F(LiveSource, FlappingLinkThatShowsPicturesAgainNeverWaitsTheLongInterval)
{
    // A camera cut every 1.3-1.6 s, four times. One quick retry is allowed
    // per cycle and the long wait is longer than the whole run: each retry
    // plays whole groups of pictures for over a second before the next cut,
    // so each cut is met by a quick retry, never by Disconnected and a wait.
    sim().control("POST", "/faults",
                  R"({"kind":"drop_random","min_seconds":1.3,"max_seconds":1.6,"channel":3,"count":4})");
    Recorder r;
    auto source = Make(r, 1, 30000);
    ASSERT_EQ(source->OpenMediaSource(), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return source->ConnectionSerial() >= 5; }, 25000))
        << "connections " << source->ConnectionSerial() << ", statuses " << r.StatusCount();
    const int before = r.Video();
    ASSERT_TRUE(livetest::WaitFor([&] { return r.Video() > before + 40; }, 10000));
    source->AbortMediaSource();
    source->SetEvent(nullptr);
    EXPECT_EQ(r.StatusList(), (std::vector<uint32_t>{LIVE_STATUS_CONNECTING, LIVE_STATUS_CONNECTED, LIVE_STATUS_IDLE}));
}

TEST_F(LiveSource, ServerThatDropsEveryConnectionSoonReachesTheLongWait)
{
    // Each connection is cut after a few frames, sent at once: one frame, or
    // 300 frames (whole groups of pictures) within milliseconds. Neither has
    // played long enough to start a fresh retry cycle, so after the two
    // quick retries comes Disconnected.
    for (const int frames : {1, 300}) {
        SCOPED_TRACE(frames);
        sim().control("DELETE", "/faults");
        sim().control("POST", "/faults",
                      R"({"kind":"close_mid_frame","after_frames":)" + std::to_string(frames) + R"(,"channel":3})");
        Recorder r;
        auto source = Make(r, 2, 1000);
        ASSERT_EQ(source->OpenMediaSource(), 0);
        ASSERT_TRUE(livetest::WaitFor([&] { return r.StatusCount() >= 3; }, 20000));
        const uint32_t connections = source->ConnectionSerial();
        source->AbortMediaSource();
        source->SetEvent(nullptr);
        const std::vector<uint32_t> s = r.StatusList();
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ(s[0], LIVE_STATUS_CONNECTING);
        EXPECT_EQ(s[1], LIVE_STATUS_CONNECTED);
        EXPECT_EQ(s[2], LIVE_STATUS_DISCONNECTED);
        EXPECT_GE(connections, 3u);
        EXPECT_GE(r.Video(), 3);
        std::lock_guard lock(r.mutex);
        if (frames > 1) {
            EXPECT_GE(r.keyFrames, 6) << "three connections, each with whole groups of pictures";
        }
    }
}

TEST_F(LiveSource, CameraCodeWithoutADecoderEndsTheSourceWithOneReport)
{
    // "AVM4" is a video code of the servers without a codec id, which no decoder takes: the
    // frame reaches the sink (whose player reports the format), then the
    // source reports Error once and connects no more.
    sim().control("POST", "/faults", R"({"kind":"unknown_fourcc","fourcc":"AVM4","after_frames":3,"channel":3})");
    Recorder r;
    auto source = Make(r, 3, 1000);
    ASSERT_EQ(source->OpenMediaSource(), 0);
    ASSERT_TRUE(livetest::WaitFor([&] { return r.StatusCount() >= 3; }, 20000));
    // Longer than a quick retry and the retry interval together.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(source->ConnectionSerial(), 1u);
    EXPECT_EQ(r.LastVideoFourcc(), FourccFromText("AVM4"));
    EXPECT_EQ(source->GetResult(), ZPLAYER_E_UNKNOWN_MEDIA_FRAME);
    source->AbortMediaSource();
    source->SetEvent(nullptr);
    EXPECT_EQ(r.StatusList(), (std::vector<uint32_t>{LIVE_STATUS_CONNECTING, LIVE_STATUS_CONNECTED, LIVE_STATUS_ERROR,
                                                     LIVE_STATUS_IDLE}));
}

TEST_F(LiveSource, AbortReportsIdleOnlyAfterAConnectedReportUnderWay)
{
    // Connected is reported from the first frame's call. An abort while that
    // report runs must not report Idle before it: the owner would then see
    // its stopped stream as connected.
    class HoldingRecorder : public Recorder {
    public:
        std::promise<void> inReport;
        std::promise<void> release;
        void OnStatusChanged(IMediaSourceStream* s, uint32_t status, int32_t code) override
        {
            Recorder::OnStatusChanged(s, status, code);
            if (status == LIVE_STATUS_CONNECTED) {
                inReport.set_value();
                release.get_future().wait();
            }
        }
    } r;
    auto source = Make(r, 0, 1000);
    ASSERT_EQ(source->OpenMediaSource(), 0);
    ASSERT_EQ(r.inReport.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    std::atomic<bool> aborted{false};
    std::thread abort([&] {
        source->AbortMediaSource();
        aborted = true;
    });
    // Abort has nothing else to wait for: had it not waited for the report,
    // it would have returned long before this.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool abortedDuringReport = aborted;
    const std::vector<uint32_t> duringReport = r.StatusList();
    r.release.set_value();
    abort.join();
    source->SetEvent(nullptr);
    EXPECT_FALSE(abortedDuringReport);
    EXPECT_EQ(duringReport, (std::vector<uint32_t>{LIVE_STATUS_CONNECTING, LIVE_STATUS_CONNECTED}));
    EXPECT_EQ(r.StatusList(), (std::vector<uint32_t>{LIVE_STATUS_CONNECTING, LIVE_STATUS_CONNECTED, LIVE_STATUS_IDLE}));
}

TEST_F(LiveSource, StatusReportsNeverWaitForTheSourceLock)
{
    // The player takes its own lock in OnStatusChanged, and holds it while it
    // calls into the source. Reports made under the source's lock would
    // deadlock the two; here every report must keep coming while another
    // thread does exactly that.
    class LockingRecorder : public Recorder {
    public:
        std::mutex playerLock;
        void OnStatusChanged(IMediaSourceStream* s, uint32_t status, int32_t code) override
        {
            std::lock_guard lock(playerLock);
            Recorder::OnStatusChanged(s, status, code);
        }
    } r;
    const orvsim::RefusingPort dead;
    auto source = Make(r, 0, 1000, dead.port());
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread caller([&] {
        while (!stop) {
            std::lock_guard lock(r.playerLock);
            source->GetMediaSource(nullptr);
            source->UpdateAuthToken("fresh-token");
            ++calls;
        }
    });
    ASSERT_EQ(source->OpenMediaSource(), 0);
    const bool progressed = livetest::WaitFor([&] { return r.StatusCount() >= 5; }, 8000);
    stop = true;
    caller.join();
    EXPECT_TRUE(progressed);
    EXPECT_GT(calls.load(), 0);
    source->AbortMediaSource();
    source->SetEvent(nullptr);
    EXPECT_STREQ(source->GetMediaSource(nullptr)->authToken, "fresh-token");
}
