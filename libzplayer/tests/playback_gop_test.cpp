// GOP entries: layouts, size rules, frame tables, the still-being-written
// rule, buffer reuse and frame reads.
#include "playback/gopmediaframe.h"
#include "player/mediaframe.h"
#include "playback_test_support.h"

#include <log4cplus/logger.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace playbacktest;
using zplayer::CGOPMediaFrame;
using zplayer::CGOPMediaFrameV2;
using zplayer::MediaFrame;

namespace {

constexpr int64_t kT0 = 1700000000000; // long past: the ordinary rule
constexpr int32_t kV1SizeRule = static_cast<int32_t>(0xD104F005u);
constexpr int32_t kV2SizeRule = static_cast<int32_t>(0xD100FFFFu);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003u);

CGOPMediaFrame NewV1()
{
    return CGOPMediaFrame(log4cplus::Logger::getRoot(), 7);
}

void SetEntrySize(Bytes& p, size_t entryOffset, uint32_t size)
{
    std::memcpy(&p[entryOffset + 8], &size, 4);
}

} // namespace

// Broken first-generation groups are refused before anything is copied: the
// rule is computed in 64 bits and every entry is read inside the buffer.
TEST(GopV1Entry, SizeRuleRefusesBrokenGroupsAndLeavesTheEntry)
{
    GopV1 g = SimpleGopV1(kT0, 3);
    g.codec = Bytes(8, 0);
    g.noAudio = 0;
    g.audio.push_back({kT0 + 10, Bytes(20, 0x55)});
    wendix::GOPHeaderInfo good;
    const Bytes payload = g.Build(&good);
    const size_t video0 = g.codec.size();

    struct Case {
        const char* name;
        void (*mutate)(wendix::GOPHeaderInfo&, Bytes&, size_t);
    } cases[] = {
        {"one byte more",
         [](wendix::GOPHeaderInfo& h, Bytes& p, size_t) {
             h.bufferSize += 1;
             p.push_back(0);
         }},
        {"one byte less",
         [](wendix::GOPHeaderInfo& h, Bytes& p, size_t) {
             h.bufferSize -= 1;
             p.pop_back();
         }},
        {"entry sizes wrap 32 bits",
         [](wendix::GOPHeaderInfo&, Bytes& p, size_t at) {
             uint32_t s = 0;
             std::memcpy(&s, &p[at + 8], 4);
             SetEntrySize(p, at, s + 0x80000000u);
             SetEntrySize(p, at + 12, 100 + 0x80000000u);
         }},
        {"huge video count", [](wendix::GOPHeaderInfo& h, Bytes&, size_t) { h.videoCount = 0xFFFFFFFFu; }},
        {"index past the buffer", [](wendix::GOPHeaderInfo& h, Bytes&, size_t) { h.codecDataSize = h.bufferSize; }},
        {"codec data size wraps", [](wendix::GOPHeaderInfo& h, Bytes&, size_t) { h.codecDataSize = 0xFFFFFFF0u; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGOPMediaFrame e = NewV1();
        ASSERT_EQ(e.CopySample(good, payload.data(), false), 0);
        wendix::GOPHeaderInfo h = good;
        Bytes p = payload;
        c.mutate(h, p, video0);
        EXPECT_EQ(e.CopySample(h, p.data(), false), kV1SizeRule);
        // The entry still holds the good group.
        EXPECT_EQ(e.IndexTable().size(), 4u);
        EXPECT_EQ(e.PayloadSize(), good.bufferSize);
        EXPECT_EQ(e.FirstTime(), kT0);
    }
}

TEST(GopV1Entry, FrameTableOrderTimingAndReads)
{
    GopV1 g;
    g.codec = Bytes(6, 0);
    const int64_t rel[] = {0, 40, 90, 120, 160};
    for (int64_t r : rel)
        g.video.push_back({kT0 + r, H264Frame(50 + size_t(r))});
    g.audio.push_back({kT0 - 5, Bytes(16, 1)});  // before the first video frame
    g.audio.push_back({kT0 + 40, Bytes(16, 2)}); // same time as a video frame
    wendix::GOPHeaderInfo h;
    const Bytes p = g.Build(&h);

    CGOPMediaFrame e = NewV1();
    ASSERT_EQ(e.CopySample(h, p.data(), false), 0);
    const auto& t = e.IndexTable();
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0].kind, 1);
    EXPECT_EQ(t[0].recordedTime, kT0 - 5);
    EXPECT_EQ(t[1].kind, 0);
    EXPECT_EQ(t[2].kind, 0); // video at +40 before audio at +40
    EXPECT_EQ(t[3].kind, 1);
    EXPECT_EQ(t[3].recordedTime, kT0 + 40);
    EXPECT_EQ(e.FirstTime(), kT0);
    EXPECT_EQ(e.LastTime(), kT0 + 160);
    EXPECT_EQ(e.FrameInterval(), 40);
    EXPECT_FLOAT_EQ(e.FrameRate(), 5 * 1000.0f / 160);
    // Offsets point at each frame's own bytes.
    uint64_t expected = g.codec.size() + 7 * 12;
    EXPECT_EQ(t[1].offset, expected);
    EXPECT_EQ(t[2].offset, expected + 50);

    // Decoder form: the frame's own bytes; only table position 0 is a key
    // frame, and here position 0 is audio, so no video frame is one.
    MediaFrame f;
    ASSERT_EQ(e.ReadFrame(1, f, zplayer::GOP_READ_DECODER), 0);
    EXPECT_EQ(f.info.kind, zplayer::MEDIA_KIND_VIDEO);
    EXPECT_EQ(f.info.payloadSize, 50);
    EXPECT_EQ(f.info.keyFrame, 0u);
    EXPECT_EQ(f.info.width, 320);
    EXPECT_EQ(std::memcmp(f.packet.data, g.video[0].data.data(), 50), 0);
    ASSERT_EQ(e.ReadFrame(0, f, zplayer::GOP_READ_DECODER), 0);
    EXPECT_EQ(f.info.kind, zplayer::MEDIA_KIND_AUDIO);
    EXPECT_EQ(f.info.sampleRate, 8000);

    // Maker-frame form: 56-byte header, codec data, frame data.
    ASSERT_EQ(e.ReadFrame(2, f, zplayer::GOP_READ_MAKER_FRAME), 0);
    ASSERT_EQ(f.info.payloadSize, int32_t(56 + 6 + 90));
    wendix::FrameHeader fh;
    std::memcpy(&fh, f.packet.data, sizeof fh);
    EXPECT_EQ(fh.fourcc, h.videoFourcc);
    EXPECT_EQ(fh.extensionSize, 6u);
    EXPECT_EQ(fh.payloadSize, 96u);
    EXPECT_EQ(fh.timestamp, kT0 + 40);
    EXPECT_EQ(fh.extra[0], 0xA0);
    EXPECT_EQ(std::memcmp(f.packet.data + 62, g.video[1].data.data(), 90), 0);
    ASSERT_EQ(e.ReadFrame(0, f, zplayer::GOP_READ_MAKER_FRAME), 0);
    std::memcpy(&fh, f.packet.data, sizeof fh);
    EXPECT_EQ(fh.extensionSize, 8u);
    EXPECT_EQ(f.info.payloadSize, 64 + 16);
    EXPECT_EQ(e.ReadFrame(0, f, 7), static_cast<int32_t>(0xD1000008u));

    // A payload parser that refuses the frame: AAC without its audio box.
    g.audioFourcc = zplayer::MakeFourcc('A', 'A', 'C', 0);
    const Bytes aac = g.Build(&h);
    ASSERT_EQ(e.CopySample(h, aac.data(), false), 0);
    EXPECT_EQ(e.ReadFrame(0, f, zplayer::GOP_READ_DECODER), static_cast<int32_t>(0xD1000008u));
    EXPECT_EQ(e.ReadFrame(1, f, zplayer::GOP_READ_DECODER), 0);
    ASSERT_EQ(e.CopySample(h, p.data(), false), 0);

    // Even times: 0, 40, 90, 120, 160 become 0, 40, 80, 120, 160.
    ASSERT_EQ(e.CopySample(h, p.data(), true), 0);
    std::vector<int64_t> pts;
    for (const auto& i : e.IndexTable())
        if (i.kind == 0)
            pts.push_back(i.presentationTime - kT0);
    EXPECT_EQ(pts, (std::vector<int64_t>{0, 40, 80, 120, 160}));

    // Frames before a time, and the read position after them.
    const auto before = e.ReadVideoFramesBefore(kT0 + 100);
    EXPECT_EQ(before.size(), 3u);
    EXPECT_EQ(e.IndexTable()[e.NextIndex()].presentationTime, kT0 + 120);
}

// With B-frames a group's frames are stored in decode order, stamped with
// presentation times: the frames that bring a decoder to a time are those
// ahead of the first frame not presented before it, in that order, never a
// B-frame ahead of the reference it needs (it is read after it).
TEST(GopEntries, FramesBeforeATimeKeepTheDecodeOrderOfBFrames)
{
    const std::vector<int64_t> stored = {0, 120, 40, 80, 240, 160, 200}; // I P B B P B B
    struct Case {
        int64_t t;
        std::vector<int64_t> before; // times of the frames handed out, in order
        int64_t next;                // time of the frame read next (-1: none)
    } cases[] = {
        {0, {}, 0},
        {80, {0}, 120},
        {120, {0}, 120},
        {160, {0, 120, 40, 80}, 240},
        {200, {0, 120, 40, 80}, 240},
        {1000, {0, 120, 40, 80, 240, 160, 200}, -1},
    };
    const auto check = [&](auto& entry, const Case& c) {
        const auto frames = entry.ReadVideoFramesBefore(kT0 + c.t);
        std::vector<int64_t> times;
        for (const MediaFrame& f : frames)
            times.push_back(f.info.timestamp - kT0);
        EXPECT_EQ(times, c.before);
        const auto& table = entry.IndexTable();
        if (c.next < 0) {
            EXPECT_EQ(entry.NextIndex(), table.size());
        } else {
            ASSERT_LT(entry.NextIndex(), table.size());
            EXPECT_EQ(table[entry.NextIndex()].presentationTime, kT0 + c.next);
        }
    };
    GopV1 g1 = SimpleGopV1(kT0, static_cast<int>(stored.size()));
    GopV2 g2 = SimpleGopV2(kT0, static_cast<int>(stored.size()));
    for (size_t i = 0; i < stored.size(); ++i)
        g1.video[i].time = g2.video[0].frames[i].time = kT0 + stored[i];
    wendix::GOPHeaderInfo h1;
    const Bytes p1 = g1.Build(&h1);
    wendix::GOPHeaderInfoV2 h2;
    const Bytes p2 = g2.Build(&h2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        CGOPMediaFrame v1 = NewV1();
        ASSERT_EQ(v1.CopySample(h1, p1.data(), false), 0);
        check(v1, c);
        CGOPMediaFrameV2 v2;
        ASSERT_EQ(v2.CopySample(h2, p2.data(), false), 0);
        check(v2, c);
    }
}

// A group whose last video frame is younger than a minute may still be being
// written: only frames that pass the payload test are taken.
TEST(GopV1Entry, StillBeingWrittenRule)
{
    struct Case {
        const char* name;
        int failing; // trailing frames without a start code
        uint32_t status;
        int32_t result;
        size_t videoEntries;
    } cases[] = {
        {"all pass", 0, 0, 0, 6},   {"last fails", 1, 0, 0, 6},           {"two fail", 2, 0, 0, 6},
        {"three fail", 3, 0, 1, 2}, {"open later, all pass", 0, 1, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GopV1 g = SimpleGopV1(kT0, 6);
        for (int k = 0; k < c.failing; ++k)
            g.video[5 - k].data[3] = 9;
        g.status = c.status;
        wendix::GOPHeaderInfo h;
        const Bytes p = g.Build(&h);
        CGOPMediaFrame e = NewV1();
        EXPECT_EQ(e.CopySample(h, p.data(), false, kT0 + 200 + 1000), c.result);
        EXPECT_EQ(e.IndexTable().size(), c.videoEntries);
        EXPECT_EQ(e.PayloadSize(), h.bufferSize); // the whole payload is kept
    }

    // The window: 59999 ms old is still being written, 60000 ms is not, a
    // future time is. A group with every frame failing tells them apart.
    GopV1 bad = SimpleGopV1(kT0, 3);
    for (auto& f : bad.video)
        f.data[3] = 9;
    wendix::GOPHeaderInfo h;
    const Bytes p = bad.Build(&h);
    const int64_t last = kT0 + 80;
    CGOPMediaFrame e = NewV1();
    EXPECT_EQ(e.CopySample(h, p.data(), false, last + 59999), kV1SizeRule);
    EXPECT_EQ(e.CopySample(h, p.data(), false, last + 60000), 0);
    EXPECT_EQ(e.CopySample(h, p.data(), false, last - 5000), kV1SizeRule);

    // MJPEG: the first picture must be whole.
    GopV1 jpeg;
    jpeg.videoFourcc = zplayer::MakeFourcc('Q', 'I', 'V', 'G');
    jpeg.noAudio = 1;
    jpeg.video.push_back({kT0, Bytes{0xFF, 0xD8, 1, 2, 0xFF, 0xD9}});
    jpeg.video.push_back({kT0 + 40, Bytes{0xFF, 0xD8, 1, 2}});
    const Bytes jp = jpeg.Build(&h);
    EXPECT_EQ(e.CopySample(h, jp.data(), false, kT0 + 1000), 1);
    EXPECT_EQ(e.IndexTable().size(), 1u);
    jpeg.video[0].data.back() = 0;
    const Bytes jp2 = jpeg.Build(&h);
    EXPECT_EQ(e.CopySample(h, jp2.data(), false, kT0 + 1000), kV1SizeRule);
}

TEST(GopV1Entry, BufferCapacityIsReusedAndGivenBack)
{
    auto sized = [](uint32_t size, wendix::GOPHeaderInfo* h) {
        GopV1 g = SimpleGopV1(kT0, 1, 40, size - 12);
        return g.Build(h);
    };
    wendix::GOPHeaderInfo h;
    CGOPMediaFrame e = NewV1();
    Bytes p = sized(4097, &h);
    ASSERT_EQ(e.CopySample(h, p.data(), false), 0);
    EXPECT_EQ(e.Capacity(), 8192u);
    p = sized(4096, &h);
    CGOPMediaFrame e2 = NewV1();
    ASSERT_EQ(e2.CopySample(h, p.data(), false), 0);
    EXPECT_EQ(e2.Capacity(), 4096u);

    const int64_t young = kT0 + 1000; // the rule for a group still being written
    struct Case {
        uint32_t first, second;
        int64_t now;
        uint32_t capacity;
    } cases[] = {{12000, 4000, 0, 12288}, {12000, 4000, young, 4096}, {8192, 4000, 0, 8192}, {8192, 4000, young, 8192}};
    for (const auto& c : cases) {
        CGOPMediaFrame x = NewV1();
        p = sized(c.first, &h);
        ASSERT_EQ(x.CopySample(h, p.data(), false), 0);
        p = sized(c.second, &h);
        ASSERT_EQ(c.now ? x.CopySample(h, p.data(), false, c.now) : x.CopySample(h, p.data(), false), 0);
        EXPECT_EQ(x.Capacity(), c.capacity) << c.first << " then " << c.second << (c.now ? " young" : "");
    }
}

TEST(GopV1Entry, SyncReadPositionFollowsTheRecordedTime)
{
    const int64_t T = kT0 + 400;
    GopV1 oldG = SimpleGopV1(kT0, 20, 40); // a frame at T
    wendix::GOPHeaderInfo h;
    Bytes p = oldG.Build(&h);
    CGOPMediaFrame old = NewV1();
    ASSERT_EQ(old.CopySample(h, p.data(), false), 0);
    old.SetNextIndex(10);
    ASSERT_EQ(old.IndexTable()[10].recordedTime, T);

    GopV1 around;
    around.noAudio = 1;
    around.video = {{kT0, H264Frame(10)}, {T - 40, H264Frame(10)}, {T + 40, H264Frame(10)}};
    p = around.Build(&h);
    CGOPMediaFrame fresh = NewV1();
    ASSERT_EQ(fresh.CopySample(h, p.data(), false), 0);
    EXPECT_TRUE(fresh.SyncReadPosition(old));
    EXPECT_EQ(fresh.NextIndex(), 2u);

    GopV1 early = SimpleGopV1(kT0, 3, 40);
    p = early.Build(&h);
    CGOPMediaFrame e = NewV1();
    ASSERT_EQ(e.CopySample(h, p.data(), false), 0);
    e.SetNextIndex(1);
    EXPECT_FALSE(e.SyncReadPosition(old));
    EXPECT_EQ(e.NextIndex(), 0u);
    // An old copy at its start keeps the new one at its start.
    old.SetNextIndex(0);
    EXPECT_TRUE(fresh.SyncReadPosition(old));
    EXPECT_EQ(fresh.NextIndex(), 0u);
}

TEST(GopV2Entry, LayoutTracksAndSizeRules)
{
    GopV2 g;
    g.video.resize(2);
    g.video[0].codec = Bytes(10, 0);
    g.video[1].codec = Bytes(3, 0); // differing codec data sizes
    for (int i = 0; i < 3; ++i) {
        g.video[0].frames.push_back({kT0 + 40 * i, H264Frame(30 + i)});
        g.video[1].frames.push_back({kT0 + 40 * i + 1, H264Frame(7)});
    }
    g.audio.resize(2);
    g.audio[0].bits = 0;
    g.audio[1].bits = 0x00010010;
    g.audio[0].frames = {{kT0 + 20, Bytes(9, 1)}};
    g.audio[1].frames = {{kT0 + 10, Bytes(9, 2)}};
    wendix::GOPHeaderInfoV2 h;
    const Bytes p = g.Build(&h);

    CGOPMediaFrameV2 e;
    ASSERT_EQ(e.CopySample(h, p.data(), false), 0);
    EXPECT_EQ(e.IndexTable().size(), 8u);
    EXPECT_EQ(e.FirstTime(), kT0);
    EXPECT_EQ(e.LastTime(), kT0 + 80);
    EXPECT_EQ(e.CodecData().size(), 10u);
    EXPECT_EQ(e.AudioInfo(0).bitsPerSample, 16);
    EXPECT_EQ(e.AudioInfo(1).bitsPerSample, 16);
    // Track 1's entries were found after its own codec data: its times are
    // the odd ones.
    int track1 = 0;
    for (const auto& i : e.IndexTable())
        if (i.kind == 0 && i.track == 1) {
            EXPECT_EQ((i.recordedTime - kT0) % 40, 1);
            ++track1;
        }
    EXPECT_EQ(track1, 3);
    // The video run (track after track) merged with the audio run, whose
    // tracks were merged by time: track 1's frame at +10 comes first.
    const auto& t = e.IndexTable();
    EXPECT_EQ(t[0].kind, 0);
    EXPECT_EQ(t[1].kind, 1);
    EXPECT_EQ(t[1].track, 1);
    EXPECT_EQ(t[2].kind, 1);
    EXPECT_EQ(t[2].track, 0);
    MediaFrame f;
    for (size_t i = 0; i < e.IndexTable().size(); ++i) {
        const auto& item = e.IndexTable()[i];
        const int32_t rc = e.ReadFrame(i, f);
        if (item.kind == 0 && item.track == 1) {
            EXPECT_EQ(rc, kV2SizeRule);
        } else {
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(f.info.payloadSize, int32_t(item.size));
        }
        if (item.kind == 0 && item.track == 0 && item.recordedTime == kT0 + 40) {
            EXPECT_EQ(std::memcmp(f.packet.data, g.video[0].frames[1].data.data(), 31), 0);
        }
    }

    struct Case {
        const char* name;
        void (*mutate)(wendix::GOPHeaderInfoV2&, Bytes&);
        int32_t result;
    } cases[] = {
        {"one byte more",
         [](wendix::GOPHeaderInfoV2& x, Bytes& b) {
             x.payloadSize++;
             b.push_back(0);
         },
         kV2SizeRule},
        {"one byte less",
         [](wendix::GOPHeaderInfoV2& x, Bytes& b) {
             x.payloadSize--;
             b.pop_back();
         },
         kV2SizeRule},
        {"huge track count", [](wendix::GOPHeaderInfoV2& x, Bytes&) { x.videoStreams = 0x10000000u; }, kV2SizeRule},
        {"huge entry count",
         [](wendix::GOPHeaderInfoV2&, Bytes& b) {
             const uint32_t n = 0xFFFFFFFFu;
             std::memcpy(&b[0], &n, 4);
         },
         kV2SizeRule},
        {"codec data wraps",
         [](wendix::GOPHeaderInfoV2&, Bytes& b) {
             const uint32_t n = 0xFFFFFFF0u;
             std::memcpy(&b[40], &n, 4);
         },
         kV2SizeRule},
        {"no video track", [](wendix::GOPHeaderInfoV2& x, Bytes&) { x.videoStreams = 0; }, kInvalidArg},
        {"no payload", [](wendix::GOPHeaderInfoV2& x, Bytes&) { x.payloadSize = 0; }, kInvalidArg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wendix::GOPHeaderInfoV2 x = h;
        Bytes b = p;
        c.mutate(x, b);
        EXPECT_EQ(e.CopySample(x, b.data(), false), c.result);
        EXPECT_EQ(e.IndexTable().size(), 8u); // unchanged
    }
}

// The frame-length rule of a connection: a v2 header of another status is a
// 16-byte frame whatever its size field says; status 0 with nothing in it
// ends the stream.
TEST(GopV2Entry, EndMarkersAndStatus)
{
    GopV2 g = SimpleGopV2(kT0, 2);
    wendix::GOPHeaderInfoV2 h;
    Bytes p = g.Build(&h);
    h.status = wendix::GHS_OPEN_LATER;
    CGOPMediaFrameV2 e;
    // The entry itself only checks the layout.
    EXPECT_EQ(e.CopySample(h, p.data(), false), 0);
    wendix::GOPHeaderInfoV2 empty{};
    EXPECT_EQ(e.CopySample(empty, nullptr, false), kInvalidArg);
    e.Reset();
    EXPECT_TRUE(e.Empty());
    EXPECT_EQ(e.Capacity(), 0u);
}
