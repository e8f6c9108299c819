// The playback stream-player base: what it stores, what it forwards to the
// decoder thread (outside the player lock), and its value ids.
#include "playback/playbackmediastreamplayerbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zplayer;

namespace {

struct Call {
    std::string op;
    double value;
    int64_t start;
};

class RecordingThread : public CPlaybackMediaStreamPlayerBase::IMediaStreamDecoderThread {
public:
    explicit RecordingThread(std::recursive_mutex& playerLock) : m_playerLock(playerLock) {}
    void Record(const char* op, double v, int64_t s)
    {
        // The player lock is never held while the thread is called: another
        // thread can take it.
        bool free = false;
        std::thread([&] {
            free = m_playerLock.try_lock();
            if (free)
                m_playerLock.unlock();
        }).join();
        calls.push_back({free ? op : "locked", v, s});
    }
    void EnableTimeControl(bool e, int64_t s) override { Record("time_control", e, s); }
    void SetRate(float r, int64_t s) override { Record("rate", r, s); }
    void Seek(int64_t t, int64_t s) override { Record("seek", static_cast<double>(t), s); }
    ZRESULT Step(uint32_t n) override
    {
        Record("step", n, 0);
        return 0;
    }
    void SetDirection(int32_t d, int64_t s) override { Record("direction", d, s); }
    void SetFramePlaybackMode(int32_t m, int64_t s) override { Record("mode", m, s); }
    void SetNextVideoFrameStepNum(uint32_t n) override { Record("step_num", n, 0); }
    PlaybackBufferInfo GetBufferInfo() override { return {100, 200, 300}; }
    float GetActiveRate() override { return 2.5f; }

    std::vector<Call> calls;

private:
    std::recursive_mutex& m_playerLock;
};

class TestPlayer : public CPlaybackMediaStreamPlayerBase {
public:
    TestPlayer() : CPlaybackMediaStreamPlayerBase("test_pb", 1, 2, 16 << 20)
    {
        m_source = reinterpret_cast<MediaSourceInfo*>(&record);
    }
    const char* GetName() override { return "test"; }
    bool IsSourceTypeSupported(int32_t) override { return true; }
    ZRESULT SetMediaSource(const void*, uint64_t) override { return 0; }
    ZRESULT CopyMediaSource(char*, uint64_t*) override { return 0; }
    ZRESULT Play(int64_t) override
    {
        m_streamPlayState = STREAM_PLAYING;
        return 0;
    }
    ZRESULT Pause() override
    {
        m_streamPlayState = STREAM_PAUSED;
        return 0;
    }
    ZRESULT Stop() override
    {
        m_streamPlayState = STREAM_STOPPED;
        return 0;
    }
    std::shared_ptr<RecordingThread> Attach()
    {
        auto t = std::make_shared<RecordingThread>(m_stateLock);
        m_decoderThread = t;
        return t;
    }
    int64_t StartTime() const { return m_startTime; }

    PlaybackMediaSourceInfo record{};
};

} // namespace

TEST(PlaybackPlayerBase, PlayOutOperationsStoreAndForward)
{
    TestPlayer p;
    p.record.type = 202;
    auto t = p.Attach();
    // Stopped: stored and forwarded, but the player's start time stays.
    EXPECT_EQ(p.SetRate(2.0f, 0), 0);
    EXPECT_EQ(p.GetRate(), 2.0f);
    EXPECT_EQ(p.StartTime(), 0);
    EXPECT_EQ(p.SetRate(2.0f, 0), 1);
    EXPECT_EQ(p.SetRate(0.0f, 0), static_cast<ZRESULT>(0xD1000003u));
    EXPECT_EQ(p.SetRate(-1.0f, 0), static_cast<ZRESULT>(0xD1000003u));
    EXPECT_EQ(p.GetRate(), 2.0f);
    // Playing: the given start time becomes the player's.
    p.Play(0);
    EXPECT_EQ(p.SetDirection(1, 777), 0);
    EXPECT_EQ(p.StartTime(), 777);
    EXPECT_EQ(p.SetDirection(1, 0), 1);
    EXPECT_EQ(p.Seek(5000, 888), 0);
    EXPECT_EQ(p.Seek(5000, 889), 0); // the same time is forwarded again
    EXPECT_EQ(p.Seek(-1, 0), static_cast<ZRESULT>(0xD1000003u));
    EXPECT_EQ(p.EnableTimeControl(false, 0), 0);
    EXPECT_GT(p.StartTime(), 889); // 0: now
    EXPECT_EQ(p.EnableTimeControl(false, 0), 1);
    EXPECT_EQ(p.SetFramePlaybackMode(1, 5), 0);
    EXPECT_EQ(p.SetFramePlaybackMode(1, 5), 1);
    std::vector<std::string> ops;
    for (const auto& c : t->calls)
        ops.push_back(c.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"rate", "direction", "seek", "seek", "time_control", "mode"}));
    EXPECT_EQ(t->calls[1].start, 777);
    EXPECT_EQ(t->calls[3].start, 889);
    EXPECT_GT(t->calls[0].start, 0); // stopped: now, for the thread to judge

    // Step: only while paused, one frame at a time.
    EXPECT_EQ(p.Step(1), static_cast<ZRESULT>(0xD100FFFFu));
    p.Pause();
    EXPECT_EQ(p.Step(0), 1);
    EXPECT_EQ(p.Step(2), static_cast<ZRESULT>(0xD100000Au));
    EXPECT_EQ(p.Step(1), 0);
    EXPECT_EQ(t->calls.back().op, "step");
    EXPECT_EQ(t->calls.size(), 7u);
}

TEST(PlaybackPlayerBase, ValueIds)
{
    TestPlayer p;
    p.record.type = 202;
    // The token: at most 511 characters and the terminator.
    const std::string longToken(600, 't');
    EXPECT_EQ(p.SetValue(MP_PROP_AUTH_TOKEN, longToken.c_str(), longToken.size() + 1), 0);
    EXPECT_EQ(std::strlen(p.record.authToken), 511u);
    char token[512];
    EXPECT_EQ(p.GetValue(MP_PROP_AUTH_TOKEN, token, sizeof token), 0);
    EXPECT_EQ(std::string(token), std::string(511, 't'));
    EXPECT_EQ(p.GetValue(MP_PROP_AUTH_TOKEN, token, 100), static_cast<ZRESULT>(0xD1000003u));
    p.record.type = 104;
    EXPECT_EQ(p.SetValue(MP_PROP_AUTH_TOKEN, "x", 2), static_cast<ZRESULT>(0xD100000Au));
    p.record.type = 202;

    const uint32_t timeouts[2] = {1234, 5678};
    EXPECT_EQ(p.SetValue(MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, timeouts, 8), 0);
    uint32_t back[2] = {};
    EXPECT_EQ(p.GetValue(MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, back, 8), 0);
    EXPECT_EQ(back[0], 1234u);
    EXPECT_EQ(back[1], 5678u);
    const int64_t threshold = 333;
    EXPECT_EQ(p.SetValue(MP_PROP_PLAYBACK_SCHEDULE_NOTIFY_THRESHOLD, &threshold, 8), 0);
    EXPECT_EQ(p.ScheduleFrameNotifyThreshold(), 333);
    EXPECT_EQ(p.ScheduleFrameTimeout(), INT64_MAX);
    const uint32_t mode = 1;
    EXPECT_EQ(p.SetValue(MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, &mode, 4), 0);
    EXPECT_EQ(p.GetFramePlaybackMode(), 1u);

    // Buffer info and active rate come from the decoder thread.
    PlaybackBufferInfo info{};
    EXPECT_EQ(p.GetValue(MP_PROP_PLAYBACK_BUFFER_STATE, &info, sizeof info), static_cast<ZRESULT>(0xD100FFFFu));
    float rate = -1;
    EXPECT_EQ(p.GetValue(MP_PROP_PLAYBACK_QUEUE_VALUE, &rate, 4), 0);
    EXPECT_EQ(rate, 0.0f);
    auto t = p.Attach();
    uint8_t small[16];
    EXPECT_EQ(p.GetValue(MP_PROP_PLAYBACK_BUFFER_STATE, small, sizeof small), static_cast<ZRESULT>(0xD1000003u));
    EXPECT_EQ(p.GetValue(MP_PROP_PLAYBACK_BUFFER_STATE, &info, sizeof info), 0);
    EXPECT_EQ(info.first, 100);
    EXPECT_EQ(info.bytes, 300u);
    EXPECT_EQ(p.GetValue(MP_PROP_PLAYBACK_QUEUE_VALUE, &rate, 4), 0);
    EXPECT_EQ(rate, 2.5f);
    const uint32_t stepNum = 4;
    EXPECT_EQ(p.SetValue(MP_PROP_STEP_FRAME_COUNT, &stepNum, 4), 0);
    EXPECT_EQ(t->calls.back().op, "step_num");

    // Always zeros.
    EXPECT_EQ(p.GetStatus(), 0);
    EXPECT_EQ(p.GetReturnCode(), 0);
    uint8_t block[260];
    std::memset(block, 0xFF, sizeof block);
    EXPECT_EQ(p.CopyStatusBlock(block), 0);
    EXPECT_EQ(std::count(block, block + 260, 0), 260);
    EXPECT_EQ(p.GetMediaSourceType(), 202);
    EXPECT_EQ(p.GetMediaSourceSize(), 2408u);
    EXPECT_EQ(p.Flush(), 1);
}
