// The transcoding mix-in in a video decoder thread: real H.264 made with
// ffmpeg goes through the simulator's transcoding peer and the re-encoded
// frames reach the decoder; switching back at a key frame; codecs the service
// has no code for; paced retries after a failed transcoder start.
#include "player_test_support.h"
#include "transcode/zframe_transcode.h"
#include "transcode_test_support.h"

#include <gtest/gtest.h>

#include <zplayer/sampleinterfaces.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using tctest::Peer;

namespace {

// A video decoder thread as the live players have it, reduced to the queue,
// the kept GOP, the key-frame wait and the run loop's event choice.
class TestVideoThread : public mts::CZFrameTranscodeImpl,
                        public mts::IZFrameTranscodeHost,
                        public std::enable_shared_from_this<TestVideoThread> {
public:
    // The base is initialised before the members, so *player is read before the shared_ptr is
    // moved into m_player. At that point m_mutex is only passed along and not yet constructed, so
    // it must not be locked during base construction.
    explicit TestVideoThread(std::shared_ptr<playertest::TestFileStreamPlayer> player)
        : mts::CZFrameTranscodeImpl(*this, m_mutex, *player), m_player(std::move(player)), m_log("msp.live", 3, 4)
    {
    }
    void Start()
    {
        // Runs before the thread exists, so the loop's first ChooseTranscodeEvent always comes
        // after the options are set up.
        InitTranscodeOptions();
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        {
            // m_stop changes under the mutex, so the loop cannot test it and then miss the notify.
            // The block ends before the join because Run needs the same mutex to wake up and
            // leave.
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_cv.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        // Comes after the join, when the loop can no longer be inside HandleTranscodeEvent.
        LeaveTranscoding();
    }
    void Push(const zplayer::MediaFrame& f)
    {
        // The caller keeps its frame, since the tests push the same ones repeatedly. The copy is
        // made before the lock is taken, which keeps the loop's wait for the mutex short.
        zplayer::MediaFrame copy;
        copy = f;
        std::lock_guard lock(m_mutex);
        // A push never blocks: with 60 frames waiting, the oldest is dropped and the new one takes
        // the last place.
        if (m_queue.size() >= 60)
            m_queue.pop_front();
        m_queue.push_back(std::move(copy));
        m_cv.notify_all();
    }

    // Notifies without the mutex. A wake that falls between the loop's check and its wait is made
    // good by the 100 ms limit in Run.
    void TranscodeWake() override { m_cv.notify_all(); }
    const CLogger2& TranscodeLog() override { return m_log; }
    // shared_from_this works only on an object already owned by a shared_ptr, which is why the
    // tests build the thread with make_shared.
    std::shared_ptr<mts::IZFrameControlStreamThreadEvent> TranscodeSink() override { return shared_from_this(); }
    void TranscodeDecodeDirect(zplayer::MediaFrame& frame) override
    {
        // Counted before decoding, so the number rises for each frame handed in, even when the
        // decoder returns no picture.
        ++directDecodes;
        const zplayer::VideoSampleInfo record = playertest::RecordOf(frame);
        zplayer::IQMediaSample* sample = nullptr;
        // A picture is delivered only on result 0 with a sample set. The reference received here
        // is released once delivery returns.
        if (m_player->DecodeVideo(&m_decoder, &frame, &record, &sample) == 0 && sample) {
            m_player->DeliverVideoSample(sample);
            sample->Release();
        }
    }

    // Atomic because a test reads it while the decoder thread is still counting.
    std::atomic<int> directDecodes{0};

private:
    // Called only with m_mutex held, from the wait predicate and from the event branch of Run.
    mts::TranscodeFrames Frames() { return {m_queue, m_keptGop, m_waitKeyFrame}; }
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            // Reset on each pass, then written by the predicate. 0 means nothing to do, 1 means
            // decode the front frame directly, and other values go to HandleTranscodeEvent.
            int event = 0;
            // The time limit makes the loop ask ChooseTranscodeEvent again about ten times a
            // second even when no frame arrives. On a timeout with nothing to do, event stays 0
            // and the pass starts over.
            m_cv.wait_for(lock, std::chrono::milliseconds(100), [&] {
                if (m_stop)
                    return true;
                // Only -1 leaves the decision to the queue. A 0 from ChooseTranscodeEvent keeps
                // the loop waiting even with frames queued.
                event = ChooseTranscodeEvent(Frames());
                if (event == -1)
                    event = m_queue.empty() ? 0 : 1;
                return event != 0;
            });
            if (m_stop || event == 0)
                continue;
            if (event != 1) {
                mts::TranscodeFrames frames = Frames();
                // The lock goes along with the call and must be held again on return, because the
                // next wait_for needs it locked.
                HandleTranscodeEvent(event, lock, &frames);
                continue;
            }
            zplayer::MediaFrame frame = std::move(m_queue.front());
            m_queue.pop_front();
            // The frame has already left the queue, so skipping it discards it. This goes on until
            // a key frame arrives, which clears the flag and is decoded itself.
            if (m_waitKeyFrame && !frame.info.IsKey())
                continue;
            m_waitKeyFrame = false;
            // Decoding runs unlocked so that Push is not held up by it. The frame is a local,
            // moved out of the queue, so later pushes cannot touch it.
            lock.unlock();
            TranscodeDecodeDirect(frame);
            lock.lock();
        }
    }

    // Shared ownership keeps the player, which the base was also given, alive as long as this
    // object.
    std::shared_ptr<playertest::TestFileStreamPlayer> m_player;
    CLogger2 m_log;
    std::recursive_mutex m_mutex;
    // std::condition_variable accepts only a std::mutex, so a recursive one needs the _any form.
    // Waiting releases a single level of the lock, so Run must hold it just once when it waits.
    std::condition_variable_any m_cv;
    std::deque<zplayer::MediaFrame> m_queue;
    std::vector<zplayer::MediaFrame> m_keptGop;
    bool m_waitKeyFrame = true;
    bool m_stop = false;
    ffmpeg::VideoDecoderContext m_decoder;
    std::thread m_thread;
};

class EventLog : public zplayer::IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(zplayer::IMediaStreamPlayer*, int32_t, int32_t) override {}
    void OnNotify(zplayer::IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t) override
    {
        // Only the two transcoding events are kept, so the counts are not disturbed by other
        // notifications.
        if (id != zplayer::MEDIA_EVENT_MTS_ACTIVATED && id != zplayer::MEDIA_EVENT_MTS_ERROR)
            return;
        // A notification without data is stored with value 0.
        uint32_t v = 0;
        if (data)
            std::memcpy(&v, data, 4);
        std::lock_guard lock(m);
        events.emplace_back(id, v);
        // The time is stored under the same lock as the event, so a reader that counts three
        // errors also finds three times.
        if (id == zplayer::MEDIA_EVENT_MTS_ERROR)
            errorTimes.push_back(std::chrono::steady_clock::now());
    }
    void NegotiateVideoDecode(zplayer::IMediaStreamPlayer*, const zplayer::MediaFrameInfo*, int32_t*,
                              uint32_t*) override
    {
    }
    bool AllowVideoDecode(zplayer::IMediaStreamPlayer*, int32_t, const zplayer::MediaFrameInfo*) override
    {
        return true;
    }
    size_t Count(uint32_t id, uint32_t value)
    {
        std::lock_guard lock(m);
        size_t n = 0;
        // The comparison yields 0 or 1. With (ACTIVATED, 1), (ACTIVATED, 0) and (ACTIVATED, 1)
        // logged, Count(ACTIVATED, 1) gives 2.
        for (auto& e : events)
            n += e.first == id && e.second == value;
        return n;
    }
    size_t Count(uint32_t id)
    {
        std::lock_guard lock(m);
        size_t n = 0;
        for (auto& e : events)
            n += e.first == id;
        return n;
    }
    std::vector<std::chrono::steady_clock::time_point> ErrorTimes()
    {
        std::lock_guard lock(m);
        return errorTimes;
    }
    std::mutex m;
    std::vector<std::pair<uint32_t, uint32_t>> events;
    std::vector<std::chrono::steady_clock::time_point> errorTimes;
};

class TranscodeMixin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One peer serves all tests in the process, and they check exact request counts, so each
        // has to begin from a fresh state.
        Peer::Get().Reset();
        player = std::make_shared<playertest::TestFileStreamPlayer>(1);
        player->SetEvent(&events);
        // The width shows which path a picture took: 160 is the encoder setting below, 320 is the
        // source. A sample without frame info is stored as -1 and matches neither.
        player->SetSampleCallbacks(nullptr, [this](zplayer::IQMediaSample* s) {
            const zplayer::VideoSampleInfo* info = s->GetFrameInfo();
            std::lock_guard lock(m);
            widths.push_back(info ? info->width : -1);
        });
        zplayer::MtsServerValue server{};
        std::strcpy(server.host, "127.0.0.1");
        server.port1 = Peer::Get().controlPort();
        server.port2 = Peer::Get().streamPort();
        zplayer::MtsEncoderValue encoder{};
        std::strcpy(encoder.codec, "libx264");
        encoder.width = 160;
        encoder.height = 96;
        const uint8_t on = 1;
        // The values are set before any decoder thread exists; each test creates and starts its
        // own afterwards.
        ASSERT_EQ(player->SetValue(zplayer::MP_PROP_MTS_SERVER, &server, sizeof server), 0);
        ASSERT_EQ(player->SetValue(zplayer::MP_PROP_MTS_ENCODER, &encoder, sizeof encoder), 0);
        ASSERT_EQ(player->SetValue(zplayer::MP_PROP_MTS_ENABLE, &on, 1), 0);
        frames = playertest::LoadFrames(playertest::H264File(320, 240, 10, 4.0));
        ASSERT_GE(frames.size(), 90u);
    }
    void TearDown() override
    {
        // The thread is joined before the event sink is cleared, so it cannot report into a log
        // that is about to be destroyed. The pointer is empty if SetUp failed before the test body
        // ran.
        if (thread)
            thread->Stop();
        player->SetEvent(nullptr);
    }
    // Feeds frames at a steady pace, as a live source would.
    void Feed(size_t from, size_t to, int periodMs = 15)
    {
        for (size_t i = from; i < to; ++i) {
            // Indexes past the end start again from the first frame: with 100 frames loaded, index
            // 120 sends frame 20.
            thread->Push(frames[i % frames.size()]);
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
        }
    }
    size_t CountWidth(int w)
    {
        std::lock_guard lock(m);
        return static_cast<size_t>(std::count(widths.begin(), widths.end(), w));
    }

    EventLog events;
    std::shared_ptr<playertest::TestFileStreamPlayer> player;
    std::shared_ptr<TestVideoThread> thread;
    std::vector<zplayer::MediaFrame> frames;
    std::mutex m;
    std::vector<int> widths;
};

} // namespace

TEST_F(TranscodeMixin, TranscodedH264ReachesTheDecoderAndSwitchesBackAtAKeyFrame)
{
    thread = std::make_shared<TestVideoThread>(player);
    thread->Start();
    Feed(0, 60);
    ASSERT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 5000));
    Feed(60, 120);
    // Width 160 can only come from re-encoded pictures, since the source is 320 wide.
    ASSERT_TRUE(tctest::WaitFor([&] { return CountWidth(160) >= 30; }, 5000));
    // The peer saw the source frames under the transcoding code of H.264.
    auto sent = Peer::Get().Requests("mts/frame");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0]["headers"][0][1], "Q264");
    EXPECT_EQ(sent[0]["headers"][1][1], "1") << "the first frame sent is a key frame";
    auto venc = Peer::Get().Requests("mts/option/venc");
    ASSERT_EQ(venc.size(), 1u);
    EXPECT_NE(venc[0]["body"].get<std::string>().find("\"width\": 160"), std::string::npos);
    // The peer's clip has a key frame every 10 frames.
    EXPECT_EQ(thread->GopLength(), 10u);
    EXPECT_EQ(events.Count(zplayer::MEDIA_EVENT_MTS_ERROR), 0u);

    // Off again: direct pictures of the source size from the next key frame.
    thread->SetEnabled(false);
    Feed(120, 180);
    ASSERT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 0) == 1; }, 5000));
    // Taken after the switch-off was reported, so only later pictures count. Of the 30 frames fed
    // next, 25 must come out, which leaves some room for frames still in progress.
    const size_t direct = CountWidth(320);
    Feed(180, 210);
    EXPECT_TRUE(tctest::WaitFor([&] { return CountWidth(320) >= direct + 25; }, 3000));
    EXPECT_TRUE(tctest::WaitFor([&] { return Peer::Get().Requests("mts/close").size() == 1; }, 3000));
}

TEST_F(TranscodeMixin, OptionChangesSendOnlyThemAndAServerChangeReplacesTheTranscoder)
{
    thread = std::make_shared<TestVideoThread>(player);
    thread->Start();
    Feed(0, 40);
    ASSERT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 5000));
    // The baseline for the checks below: with 5 requests at the start, crop must be at index 5 and
    // fps at index 6.
    const size_t options = Peer::Get().Requests("mts/option/").size();
    EXPECT_EQ(options, 5u);
    const float crop[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    // The setters return 0 for a changed value and 1 for one that is already set.
    EXPECT_EQ(thread->SetCrop(crop), 0);
    EXPECT_EQ(thread->SetCrop(crop), 1) << "an unchanged value changes nothing";
    EXPECT_EQ(thread->SetFps(2), 0);
    Feed(40, 60);
    ASSERT_TRUE(tctest::WaitFor([&] { return Peer::Get().Requests("mts/option/").size() == options + 2; }, 3000));
    auto paths = Peer::Get().Paths("mts/option/");
    EXPECT_EQ(paths[options], "mts/option/crop");
    EXPECT_EQ(paths[options + 1], "mts/option/fps");

    // A new server record: the transcoder is replaced without telling the
    // client that transcoding ended.
    zplayer::MtsServerValue server{};
    std::strcpy(server.host, "localhost");
    server.port1 = Peer::Get().controlPort();
    server.port2 = Peer::Get().streamPort();
    EXPECT_EQ(thread->SetServer(server), 0);
    Feed(60, 110);
    ASSERT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 1) == 2; }, 5000));
    // Two sessions were created and only the first closed, so the second is still running here.
    EXPECT_EQ(Peer::Get().Requests("mts/create").size(), 2u);
    EXPECT_EQ(Peer::Get().Requests("mts/close").size(), 1u);
    EXPECT_EQ(events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 0), 0u);
    // back() is the latest fps request, the one sent for the second session.
    EXPECT_NE(Peer::Get().Requests("mts/option/fps").back()["body"].get<std::string>().find("\"denominator\": 2"),
              std::string::npos)
        << "the new session gets the current options";
}

TEST_F(TranscodeMixin, SessionNotReadyInTimeTurnsTranscodingOff)
{
    Peer::Get().AddFault({{"kind", "refuse"}, {"path", "mts/create"}});
    // In milliseconds. The 100 frames fed below take at least 1.5 s, so the limit runs out while
    // frames are still arriving.
    const uint32_t ready = 800;
    ASSERT_EQ(player->SetValue(zplayer::MP_PROP_MTS_GET_READY_TIMEOUT, &ready, 4), 0);
    thread = std::make_shared<TestVideoThread>(player);
    thread->Start();
    Feed(0, 100);
    ASSERT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ERROR, 0xD1040500) == 1; }, 4000));
    ASSERT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 0) == 1; }, 3000));
    // The failure switches the option itself off, not just the current session.
    EXPECT_FALSE(thread->IsTranscodeEnabled());
    const size_t direct = CountWidth(320);
    Feed(100, 130);
    EXPECT_TRUE(tctest::WaitFor([&] { return CountWidth(320) >= direct + 25; }, 3000)) << "decoding directly again";
    EXPECT_EQ(CountWidth(160), 0u);
}

TEST_F(TranscodeMixin, CodecWithoutTranscodingCodeIsDecodedDirectly)
{
    // The same pictures labelled as a codec the service has no code for.
    for (auto& f : frames)
        f.info.codecId = AV_CODEC_ID_AV1;
    EXPECT_EQ(mts::TranscodeFourcc(AV_CODEC_ID_AV1), 0u);
    thread = std::make_shared<TestVideoThread>(player);
    thread->Start();
    Feed(0, 20);
    ASSERT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 1) == 1; }, 5000));
    // Read once the session is active, so the rise shows that direct decoding goes on although
    // transcoding is enabled.
    const int before = thread->directDecodes.load();
    Feed(20, 60);
    // Every frame is handled at once instead of waiting for a reply that
    // would never come.
    EXPECT_TRUE(tctest::WaitFor([&] { return thread->directDecodes.load() >= before + 40; }, 3000));
    EXPECT_TRUE(Peer::Get().Requests("mts/frame").empty());
}

TEST_F(TranscodeMixin, FailedTranscoderStartsArePaced)
{
    // Without a thread manager no control-stream thread can start.
    // The I/O service threads stay running; do not wait for them.
    zplayer::CThreadManagerService::GetInstance().SetStopJoinTimeoutMs(100);
    zplayer::CThreadManagerService::GetInstance().Stop();
    thread = std::make_shared<TestVideoThread>(player);
    thread->Start();
    // Key frames only, so every pass of the loop is a group-of-pictures start.
    std::vector<zplayer::MediaFrame> keys;
    // Moving leaves the key entries of frames empty-handed, so this test must not call Feed
    // afterwards. Push copies, so keys can be sent again and again.
    for (auto& f : frames)
        if (f.info.IsKey())
            keys.push_back(std::move(f));
    ASSERT_GE(keys.size(), 5u);
    // Measured between the failures themselves, so a busy machine that starts
    // the first try late changes nothing: tries at about 0, 1 and 3 s, not
    // one per frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Key frames keep coming every 20 ms or so; without pacing, three failures would pile up
    // almost at once. The deadline ends the loop if they never come.
    while (events.Count(zplayer::MEDIA_EVENT_MTS_ERROR) < 3 && std::chrono::steady_clock::now() < deadline) {
        for (auto& k : keys)
            thread->Push(k);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const size_t failures = events.Count(zplayer::MEDIA_EVENT_MTS_ERROR);
    ASSERT_EQ(failures, 3u);
    const auto times = events.ErrorTimes();
    ASSERT_EQ(times.size(), 3u);
    using std::chrono::milliseconds;
    const auto gap1 = std::chrono::duration_cast<milliseconds>(times[1] - times[0]).count();
    const auto gap2 = std::chrono::duration_cast<milliseconds>(times[2] - times[1]).count();
    // Both limits lie 50 ms under the nominal pauses of 1 s and 2 s, to allow for timer and
    // scheduling jitter.
    EXPECT_GE(gap1, 950) << "the first retry waits about a second";
    EXPECT_GE(gap2, 1950) << "the pause grows";
    // Each failure also reports transcoding off, just after the error.
    EXPECT_TRUE(tctest::WaitFor([&] { return events.Count(zplayer::MEDIA_EVENT_MTS_ACTIVATED, 0) == failures; }, 2000));
    EXPECT_GT(CountWidth(320), 20u) << "pictures keep coming, decoded directly";
    // The starts failed before any session request went out, so the peer saw nothing.
    EXPECT_TRUE(Peer::Get().Requests("mts/create").empty());
    // Needed before the last step, which expects a start to succeed, and for whatever runs later
    // in the same process.
    ASSERT_EQ(zplayer::CThreadManagerService::GetInstance().Start(), 0);
    // Transcoding asked for anew: the next group of pictures tries at once.
    thread->SetEnabled(false);
    thread->SetEnabled(true);
    thread->Push(keys[0]);
    EXPECT_TRUE(tctest::WaitFor([] { return !Peer::Get().Requests("mts/create").empty(); }, 5000));
}

// GoogleTest takes ownership of the environment and sets it up before the first test, so it has to
// be registered before RUN_ALL_TESTS.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tctest::EngineEnvironment);
    return RUN_ALL_TESTS();
}
