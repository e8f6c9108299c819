// GOP queues on an injectable clock: insert, eviction, the full-queue rule,
// duplicates, the readers and seeks; and the exporters' GOP buffer.
#include "playback/gopexportbuffer.h"
#include "playback/gopframequeue.h"
#include "playback_test_support.h"

#include <log4cplus/logger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace playbacktest;
using zplayer::CGOPv1FrameQueue;
using zplayer::CGOPv2FrameQueue;
using zplayer::MediaFrame;

namespace {

constexpr int64_t kT0 = 1700000000000;
constexpr int64_t kGop = 1000; // one group a second, 25 frames of 40 ms

struct Clock {
    int64_t ns = 1'000'000'000;
    void AdvanceMs(int64_t ms) { ns += ms * 1'000'000; }
};

struct V2Fixture {
    Clock clock;
    CGOPv2FrameQueue queue;
    explicit V2Fixture(uint64_t limit)
        : queue(CLogger1(log4cplus::Logger::getRoot(), 1), 302, limit, [this] { return clock.ns; })
    {
    }
    int32_t Insert(int64_t key, int frames = 25, bool* full = nullptr, size_t size = 100)
    {
        wendix::GOPHeaderInfoV2 h;
        const Bytes p = SimpleGopV2(key, frames, 40, size).Build(&h);
        clock.AdvanceMs(10);
        return queue.Insert(h, p.data(), full);
    }
    int64_t Active()
    {
        int64_t k = -1;
        queue.ActiveKey(&k);
        return k;
    }
};

} // namespace

TEST(GopV2Queue, StaleGroupsAreEvictedOnlyAfterAJumpInBothTimes)
{
    V2Fixture f(16 << 20);
    ASSERT_EQ(f.Insert(kT0), 0); // the first insert never evicts
    ASSERT_EQ(f.Insert(kT0 + kGop), 0);
    // Long wall gap but the next group of the same stream: kept.
    f.clock.AdvanceMs(20000);
    ASSERT_EQ(f.Insert(kT0 + 2 * kGop), 0);
    EXPECT_EQ(f.queue.Count(), 3u);
    // Media jump without a wall gap: kept.
    ASSERT_EQ(f.Insert(kT0 + 100000), 0);
    EXPECT_EQ(f.queue.Count(), 4u);
    // 10001 ms of wall time and more than 10 s away from both neighbours.
    f.clock.AdvanceMs(10001);
    ASSERT_EQ(f.Insert(kT0 + 50000), 0);
    EXPECT_EQ(f.queue.Count(), 1u);
    EXPECT_EQ(f.Active(), kT0 + 50000);
    EXPECT_EQ(f.queue.GetBufferedRange().first, kT0 + 50000);
}

TEST(GopV2Queue, FullQueueRecyclesOnlyWhatWasPlayed)
{
    // The limit is the ten groups' capacities: the queue is full, and no
    // group can go without falling below the limit.
    V2Fixture f(10 * 4096);
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(f.Insert(kT0 + i * kGop), 0);
    ASSERT_EQ(f.Insert(kT0 + 9 * kGop), 0); // 9 stored: always stored
    ASSERT_EQ(f.queue.Count(), 10u);

    // Reading forward, 2 of 10 groups before the active one: refused.
    bool need = false;
    ASSERT_TRUE(f.queue.Seek(kT0 + 2 * kGop, true, need));
    bool full = false;
    EXPECT_EQ(f.Insert(kT0 + 10 * kGop, 25, &full), 1);
    EXPECT_TRUE(full);
    EXPECT_EQ(f.queue.Count(), 10u);
    // With 3 before it the oldest group is recycled for the new one.
    ASSERT_TRUE(f.queue.Seek(kT0 + 3 * kGop, true, need));
    full = false;
    EXPECT_EQ(f.Insert(kT0 + 10 * kGop, 25, &full), 0);
    EXPECT_FALSE(full);
    EXPECT_EQ(f.queue.Count(), 10u);
    EXPECT_EQ(f.queue.GetBufferedRange().first, kT0 + kGop);
    EXPECT_EQ(f.Active(), kT0 + 3 * kGop);
    // The byte count follows the capacities.
    EXPECT_EQ(f.queue.BufferedBytes(), 10u * 4096u);
    // needMore: the byte limit is reached and 8 groups lie ahead.
    MediaFrame frame;
    ASSERT_TRUE(f.queue.ReadNextFrame(frame, need));
    EXPECT_FALSE(need);
}

TEST(GopV2Queue, DuplicatesAndReplacementKeepTheReadingPosition)
{
    V2Fixture f(16 << 20);
    ASSERT_EQ(f.Insert(kT0, 10), 0);
    EXPECT_EQ(f.Insert(kT0, 10), 1);                                // identical: ignored
    EXPECT_EQ(f.Insert(kT0, 5), static_cast<int32_t>(0xD1000008u)); // shorter
    MediaFrame frame;
    bool need = false;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(f.queue.ReadNextFrame(frame, need));
    EXPECT_EQ(frame.info.timestamp, kT0 + 120);
    // A longer copy of the active group: reading goes on at the frame that
    // was next.
    ASSERT_EQ(f.Insert(kT0, 12), 0);
    ASSERT_TRUE(f.queue.ReadNextFrame(frame, need));
    EXPECT_EQ(frame.info.timestamp, kT0 + 160);
    ASSERT_TRUE(f.queue.ReadNextFrame(frame, need));
    EXPECT_EQ(frame.info.timestamp, kT0 + 200);
    // Broken and empty groups are refused without being stored.
    wendix::GOPHeaderInfoV2 h{};
    EXPECT_EQ(f.queue.Insert(h, nullptr, nullptr), static_cast<int32_t>(0xD1000003u));
    Bytes p = SimpleGopV2(kT0 + kGop, 3).Build(&h);
    h.payloadSize -= 1;
    EXPECT_EQ(f.queue.Insert(h, p.data(), nullptr), static_cast<int32_t>(0xD100FFFFu));
    EXPECT_EQ(f.queue.Count(), 1u);
}

TEST(GopV2Queue, ReadersAndSeek)
{
    V2Fixture f(16 << 20);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(f.Insert(kT0 + i * kGop, 3), 0);
    MediaFrame frame;
    bool need = false;
    // Forward through every frame, across groups; key frames at group starts.
    std::vector<int64_t> times;
    while (f.queue.ReadNextFrame(frame, need)) {
        times.push_back(frame.info.timestamp - kT0);
        EXPECT_EQ(frame.info.keyFrame != 0, (frame.info.timestamp - kT0) % kGop == 0);
    }
    EXPECT_EQ(times, (std::vector<int64_t>{0, 40, 80, 1000, 1040, 1080, 2000, 2040, 2080}));
    EXPECT_TRUE(need);

    struct SeekCase {
        int64_t t;
        bool forward;
        bool found;
        int64_t active;
    } seeks[] = {
        {kT0 - 1, true, false, 0},
        {kT0 + kGop, true, true, kT0 + kGop},
        {kT0 + 1500, true, true, kT0 + kGop},
        {kT0 + 1500, false, true, kT0 + 2 * kGop},
        {kT0 + 2060, true, true, kT0 + 2 * kGop},
        {kT0 + 2081, true, false, 0},
    };
    for (const auto& s : seeks) {
        EXPECT_EQ(f.queue.Seek(s.t, s.forward, need), s.found) << s.t - kT0;
        if (s.found) {
            EXPECT_EQ(f.Active(), s.active) << s.t - kT0;
        }
    }
    ASSERT_TRUE(f.queue.Seek(kT0 + 1000, true, need));
    EXPECT_TRUE(f.queue.ActiveGOPContains(kT0 + 1080));
    EXPECT_FALSE(f.queue.ActiveGOPContains(kT0 + 1081));
    ASSERT_TRUE(f.queue.ReadNextKeyFrame(frame, need));
    EXPECT_EQ(frame.info.timestamp, kT0 + 2000);
    EXPECT_FALSE(f.queue.ReadNextKeyFrame(frame, need));

    // Backward: key frames of the active group, then one group back each
    // time; the first group once, then nothing until an older group comes.
    std::vector<int64_t> keys;
    while (f.queue.ReadPreviousKeyFrame(frame, need))
        keys.push_back(frame.info.timestamp - kT0);
    EXPECT_EQ(keys, (std::vector<int64_t>{2000, 1000, 0}));
    EXPECT_FALSE(f.queue.HasPreviousKeyFrame(need));
    EXPECT_FALSE(f.queue.ReadPreviousKeyFrame(frame, need));
    ASSERT_EQ(f.Insert(kT0 - kGop, 3), 0);
    EXPECT_EQ(f.Active(), kT0 - kGop);
    ASSERT_TRUE(f.queue.ReadPreviousKeyFrame(frame, need));
    EXPECT_EQ(frame.info.timestamp, kT0 - kGop);
}

TEST(GopV2Queue, FrameRateOfKeyFrameOnlyStreams)
{
    V2Fixture f(16 << 20);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(f.Insert(kT0 + i * 250, 1), 0); // one picture per group, 4 a second
    EXPECT_FLOAT_EQ(f.queue.GetFrameRate(), 4.0f);
    V2Fixture g(16 << 20);
    ASSERT_EQ(g.Insert(kT0, 25), 0);
    EXPECT_FLOAT_EQ(g.queue.GetFrameRate(), 25 * 1000.0f / 960);
}

TEST(GopV2Queue, FirstGenerationGroupsAreConverted)
{
    V2Fixture f(16 << 20);
    GopV1 g = SimpleGopV1(kT0, 4);
    g.noAudio = 0;
    g.codec = Bytes(5, 0);
    g.audio = {{kT0 + 20, Bytes(8, 3)}};
    wendix::GOPHeaderInfo h;
    Bytes p = g.Build(&h);
    ASSERT_EQ(f.queue.InsertGOPv1(h, p.data(), nullptr), 0);
    g.noAudio = 1;
    g.video = SimpleGopV1(kT0 + kGop, 2).video;
    p = g.Build(&h);
    ASSERT_EQ(f.queue.InsertGOPv1(h, p.data(), nullptr), 0);
    MediaFrame frame;
    bool need = false;
    std::vector<std::pair<int32_t, int64_t>> seen;
    while (f.queue.ReadNextFrame(frame, need))
        seen.push_back({frame.info.kind, frame.info.timestamp - kT0});
    // Video 0, 40, 80, 120 with the audio frame at 20; then the second group
    // without its audio track.
    const std::vector<std::pair<int32_t, int64_t>> expected = {{1, 0},   {2, 20},   {1, 40},  {1, 80},
                                                               {1, 120}, {1, 1000}, {1, 1040}};
    EXPECT_EQ(seen, expected);
    wendix::GOPHeaderInfo none{};
    EXPECT_EQ(f.queue.InsertGOPv1(none, p.data(), nullptr), static_cast<int32_t>(0xD1000003u));
}

TEST(GopV1Queue, ReplacementsContainsAndGroupsStillBeingWritten)
{
    Clock clock;
    CGOPv1FrameQueue q(log4cplus::Logger::getRoot(), 3, 202, 16 << 20, [&] { return clock.ns; });
    wendix::GOPHeaderInfo h;
    Bytes p = SimpleGopV1(kT0, 5).Build(&h);
    ASSERT_EQ(q.Insert(h, p.data(), nullptr), 0);
    EXPECT_EQ(q.Insert(h, p.data(), nullptr), 0); // no ignore case: parsed again
    Bytes shorter = SimpleGopV1(kT0, 4).Build(&h);
    EXPECT_EQ(q.Insert(h, shorter.data(), nullptr), static_cast<int32_t>(0xD1000008u));
    p = SimpleGopV1(kT0 + 3000, 5).Build(&h);
    ASSERT_EQ(q.Insert(h, p.data(), nullptr), 0);
    EXPECT_TRUE(q.Contains(kT0 + 2000)); // a gap counts as inside
    EXPECT_FALSE(q.Contains(kT0 - 1));
    EXPECT_FALSE(q.Contains(kT0 + 3161));
    EXPECT_TRUE(q.Contains(kT0 + 3160));

    // A group of the present, the last frames still incomplete: stored cut,
    // then replaced by the whole group, reading on at the same frame.
    const int64_t now = zplayer::GOPWallClockMs();
    GopV1 live = SimpleGopV1(now - 2000, 8);
    for (int k = 5; k < 8; ++k)
        live.video[size_t(k)].data[3] = 7;
    p = live.Build(&h);
    ASSERT_EQ(q.Insert(h, p.data(), nullptr), 0);
    ASSERT_TRUE(q.Seek(now - 2000, true));
    MediaFrame frame;
    bool need = false;
    std::vector<int64_t> times;
    while (q.ReadNextFrame(frame, need))
        times.push_back(frame.info.timestamp - (now - 2000));
    EXPECT_EQ(times, (std::vector<int64_t>{0, 40, 80, 120}));
    live = SimpleGopV1(now - 2000, 8);
    p = live.Build(&h);
    ASSERT_EQ(q.Insert(h, p.data(), nullptr), 0);
    times.clear();
    while (q.ReadNextFrame(frame, need))
        times.push_back(frame.info.timestamp - (now - 2000));
    // The cut copy had been read to its end: reading resumes at its last
    // frame's time in the whole copy.
    EXPECT_EQ(times, (std::vector<int64_t>{120, 160, 200, 240, 280}));
    q.Clear();
    EXPECT_FALSE(q.Contains(kT0));
    EXPECT_EQ(q.GetBufferedRange().bytes, 0u);
}

TEST(GopExportBuffer, FullBufferAndTheStopFlag)
{
    zplayer::CGOPExportBuffer b;
    b.SetByteLimit(1);
    wendix::GOPHeaderInfo h;
    for (int i = 0; i < 10; ++i) {
        const Bytes p = SimpleGopV1(kT0 + i * kGop, 2).Build(&h);
        ASSERT_TRUE(b.Insert(h, p.data(), nullptr));
    }
    MediaFrame frame;
    bool need = false;
    std::atomic<bool> stop{false};
    // Read the first two groups whole (2 frames each) and step into the third.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(b.ReadNextFrame(frame, zplayer::GOP_READ_DECODER, need, stop));
    EXPECT_EQ(frame.info.timestamp, kT0 + 2 * kGop);
    bool full = false;
    Bytes p = SimpleGopV1(kT0 + 10 * kGop, 2).Build(&h);
    EXPECT_TRUE(b.Insert(h, p.data(), &full));
    EXPECT_TRUE(full); // 2 read of 10
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(b.ReadNextFrame(frame, zplayer::GOP_READ_MAKER_FRAME, need, stop));
    full = false;
    EXPECT_TRUE(b.Insert(h, p.data(), &full));
    EXPECT_FALSE(full); // 3 read: the oldest is recycled
    EXPECT_EQ(b.Count(), 10u);

    // An empty buffer: the reader gives up after its second; a raised stop
    // flag ends the wait early and leaves needMore alone.
    zplayer::CGOPExportBuffer empty;
    need = false;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(empty.ReadNextFrame(frame, zplayer::GOP_READ_DECODER, need, stop));
    EXPECT_TRUE(need);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
    need = false;
    stop = true;
    EXPECT_FALSE(empty.ReadNextFrame(frame, zplayer::GOP_READ_DECODER, need, stop));
    EXPECT_FALSE(need);
}

TEST(GopExportBuffer, ReadingGroupKeepsTheServersVideoTimes)
{
    zplayer::CGOPExportBuffer b;
    wendix::GOPHeaderInfo h;
    // Decoding order of a B-frame group: I0 P3 B1 B2, as the server timed it.
    GopV1 g = SimpleGopV1(kT0, 4);
    g.video[1].time = kT0 + 120;
    g.video[2].time = kT0 + 40;
    g.video[3].time = kT0 + 80;
    Bytes p = g.Build(&h);
    ASSERT_TRUE(b.Insert(h, p.data(), nullptr));
    p = SimpleGopV1(kT0 + kGop, 2).Build(&h);
    ASSERT_TRUE(b.Insert(h, p.data(), nullptr));
    EXPECT_TRUE(zplayer::CGOPExportBuffer().ReadingGopVideoTimes().empty()) << "an empty buffer";
    MediaFrame frame;
    bool need = false;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(b.ReadNextFrame(frame, zplayer::GOP_READ_DECODER, need, stop));
    EXPECT_EQ(b.ReadingGopVideoTimes(), (std::vector<int64_t>{kT0, kT0 + 120, kT0 + 40, kT0 + 80}));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(b.ReadNextFrame(frame, zplayer::GOP_READ_DECODER, need, stop));
    EXPECT_EQ(frame.info.timestamp, kT0 + kGop);
    EXPECT_EQ(b.ReadingGopVideoTimes(), (std::vector<int64_t>{kT0 + kGop, kT0 + kGop + 40}));
}
