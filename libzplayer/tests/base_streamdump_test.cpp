// Frame and group-of-pictures texts, the dump lines written to a real log
// file, and the shared do-nothing stream event.
#include "core/media/media_stream_connection_interfaces.h"

#include <gtest/gtest.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Local-time type in these tests: the frame texts use the UTC formatter.
constexpr int32_t kUtcType = 101;
constexpr int64_t kT0 = 1614834367089; // 03-04 05:06:07.089 UTC

// Exactly four bytes of the name are copied and no terminator, so a short code has to be padded,
// as in "AAC ". Zero initialisation keeps the fields not set here from holding leftover stack
// data.
wendix::FrameHeader Header(const char* fourcc, bool key, uint32_t w, uint32_t h, uint32_t payload, uint32_t ext)
{
    wendix::FrameHeader f{};
    std::memcpy(&f.fourcc, fourcc, 4);
    f.keyFrame = key ? 1 : 0;
    f.width = w;
    f.height = h;
    f.timestamp = kT0;
    f.payloadSize = payload;
    f.extensionSize = ext;
    return f;
}

TEST(FrameDump, FrameHeaderTexts)
{
    const std::string t = std::to_string(kT0) + " (03-04 05:06:07.089)";
    EXPECT_EQ(zplayer::FormatMediaFrameHeader(kUtcType, Header("w264", true, 1920, 1080, 4096, 0)),
              "w264 I 1920x1080   4096   0 " + t);
    EXPECT_EQ(zplayer::FormatMediaFrameHeader(kUtcType, Header("w264", false, 640, 480, 12, 8)),
              "w264    640x 480     12   8 " + t);
    // With no audio description, blanks fill its column, and the payload size still ends at the
    // same position as in the AAC text below.
    EXPECT_EQ(zplayer::FormatMediaFrameHeaderV2(kUtcType, Header("G711", false, 0, 0, 320, 8), nullptr),
              "G711             "
              "   320   8 " +
                  t);
    // Initialised as rate, bits, channels but printed with the channels first: 1:8000:16.
    const wendix::AudioDescription a{8000, 16, 1};
    EXPECT_EQ(zplayer::FormatMediaFrameHeaderV2(kUtcType, Header("AAC ", false, 0, 0, 512, 8), &a),
              "AAC    1:8000:16    512   8 " + t);
    // The source type picks the time text: a file's times are durations.
    wendix::FrameHeader d = Header("w264", true, 2, 2, 1, 0);
    d.timestamp = 2000;
    EXPECT_EQ(zplayer::FormatMediaFrameHeader(1002, d), "w264 I    2x   2      1   0 2000 (00:00:00:02.000)");
}

// Writes one 12-byte table entry, an 8-byte time followed by a 4-byte size, growing the buffer if
// the entry does not fit. The copies go through memcpy because an offset need not be aligned; the
// second-generation table starts at 69.
void PutEntry(Bytes& b, size_t at, int64_t time, uint32_t size)
{
    if (b.size() < at + 12)
        b.resize(at + 12);
    std::memcpy(&b[at], &time, 8);
    std::memcpy(&b[at + 8], &size, 4);
}

// First-generation group: table at offset 16, video entries spaced over span ms.
void GopV1(wendix::GOPHeaderInfo& h, Bytes& payload, uint32_t v, uint32_t a, int64_t span)
{
    // Clears whatever the caller's header held, since the tests pass in uninitialised headers and
    // reuse them for a second group.
    h = {};
    h.videoCount = v;
    h.audioCount = a;
    h.codecDataSize = 16;
    h.status = 0;
    payload.assign(16, 0);
    // Integer steps put the last entry exactly at span: three entries over 1000 ms fall at 0, 500
    // and 1000. A single entry has no step, and the check on v avoids dividing by zero.
    for (uint32_t i = 0; i < v; ++i)
        PutEntry(payload, 16 + 12 * i, kT0 + (v > 1 ? span * i / (v - 1) : 0), 1000 + i);
    // Audio entries follow the last video entry directly and lie 1 ms apart whatever span is, so
    // only the video times cover the span.
    for (uint32_t i = 0; i < a; ++i)
        PutEntry(payload, 16 + 12 * (v + i), kT0 + i, 50);
    // Taken last, once PutEntry has grown the buffer: 16 + 12 * (v + a), so 28 bytes for one entry
    // and 76 for five.
    h.bufferSize = uint32_t(payload.size());
}

TEST(FrameDump, GopV1Texts)
{
    wendix::GOPHeaderInfo h;
    Bytes p;
    GopV1(h, p, 1, 0, 0);
    EXPECT_EQ(zplayer::FormatGOPHeader(kUtcType, h, p.data()),
              "(   1,    0,      28, 0x00000000): (   1000) => (03-04 05:06:07.089)");
    // Without a payload there is no table to read, and the text stops after the header's own
    // numbers.
    EXPECT_EQ(zplayer::FormatGOPHeader(kUtcType, h, nullptr), "(   1,    0,      28, 0x00000000)");
    GopV1(h, p, 3, 2, 1000);
    EXPECT_EQ(zplayer::FormatGOPHeader(kUtcType, h, p.data()),
              "(   3,    2,      76, 0x00000000): (   1000,    1002) => (03-04 05:06:07.089 => 03-04 05:06:08.089)");
    // A table that the header places beyond the group's buffer is not read.
    h.codecDataSize = 70;
    // Five entries from offset 70 would end at 130, past the 76 bytes of the buffer, so the text
    // is the same as for a null payload.
    EXPECT_EQ(zplayer::FormatGOPHeader(kUtcType, h, p.data()), "(   3,    2,      76, 0x00000000)");
}

// Second-generation group: records, then per video stream its codec
// configuration and entries, then the audio entries.
struct GopV2 {
    wendix::GOPHeaderInfoV2 h{};
    Bytes p;
};

// Builds one video and one audio stream. The records take 44 + 20 bytes and the configuration 5,
// so video entries start at 69; with two of them the audio entries start at 93 and the payload
// ends at 117.
GopV2 MakeGopV2(uint32_t video0Entries, uint32_t status)
{
    GopV2 g;
    g.h.videoStreams = 1;
    g.h.audioStreams = 1;
    g.h.status = status;
    wendix::GOPv2VideoRecord v{};
    v.entryCount = video0Entries;
    std::memcpy(v.fourcc, "w265", 4);
    v.width = 1280;
    v.height = 720;
    v.codecConfigSize = 5;
    wendix::GOPv2AudioRecord a{};
    a.entryCount = 2;
    std::memcpy(a.fourcc, "G711", 4);
    a.sampleRate = 8000;
    a.bitsPerSample = 16;
    a.channels = 1;
    g.p.resize(44 + 20);
    std::memcpy(&g.p[0], &v, 44);
    std::memcpy(&g.p[44], &a, 20);
    g.p.insert(g.p.end(), 5, 0xCC); // codec configuration
    size_t at = g.p.size();
    // The offset outlives the loop, so the audio entries land right behind the last video entry,
    // or at 69 when there is none.
    for (uint32_t i = 0; i < video0Entries; ++i, at += 12)
        PutEntry(g.p, at, kT0 + 40 * i, 700 + i);
    PutEntry(g.p, at, kT0, 160);
    PutEntry(g.p, at + 12, kT0 + 20, 161);
    g.h.payloadSize = uint32_t(g.p.size());
    return g;
}

TEST(FrameDump, GopV2Texts)
{
    GopV2 g = MakeGopV2(2, 0);
    EXPECT_EQ(
        zplayer::FormatGOPHeaderV2(kUtcType, g.h, g.p.data()),
        "1, 1,     117, 0x00000000\n"
        "  0-th video stream:    2, w265, 1280 x 720 5: (    700,     701) => (03-04 05:06:07.089, 03-04 "
        "05:06:07.129)\n"
        "  0-th audio stream:    2, G711, 1 8000 16: (    160,     161) => (03-04 05:06:07.089, 03-04 05:06:07.109)\n");
    EXPECT_EQ(zplayer::GetGOPv2VideoFrame(g.h, g.p.data(), 0), g.p.data() + 69);
    EXPECT_EQ(zplayer::GetGOPv2AudioFrame(g.h, g.p.data(), 0), g.p.data() + 69 + 24);
    // The group has one video stream, so index 1 is out of range and yields null.
    EXPECT_EQ(zplayer::GetGOPv2VideoFrame(g.h, g.p.data(), 1), nullptr);

    GopV2 empty = MakeGopV2(0, 0);
    EXPECT_EQ(
        zplayer::FormatGOPHeaderV2(kUtcType, empty.h, empty.p.data()),
        "1, 1,      93, 0x00000000\n"
        "  0-th video stream is empty.\n"
        "  0-th audio stream:    2, G711, 1 8000 16: (    160,     161) => (03-04 05:06:07.089, 03-04 05:06:07.109)\n");

    // A non-zero status limits the text to the summary line, although the payload is intact.
    GopV2 failed = MakeGopV2(2, 3);
    EXPECT_EQ(zplayer::FormatGOPHeaderV2(kUtcType, failed.h, failed.p.data()), "1, 1,     117, 0x00000003\n");
    EXPECT_EQ(zplayer::FormatGOPHeaderV2(kUtcType, g.h, nullptr), "1, 1,     117, 0x00000000\n");

    // Counts that point past the payload print only what lies inside it.
    GopV2 lying = MakeGopV2(2, 0);
    uint32_t huge = 0x10000000;
    // Overwrites the entry count at the start of the video record. The audio entries lie behind
    // the video entries, so once those run past the payload neither stream is printed.
    std::memcpy(&lying.p[0], &huge, 4);
    EXPECT_EQ(zplayer::FormatGOPHeaderV2(kUtcType, lying.h, lying.p.data()), "1, 1,     117, 0x00000000\n");
    // The summary repeats the count as given, while that many 44-byte records could never fit in
    // 117 bytes.
    lying.h.videoStreams = 0x7FFFFFFF;
    EXPECT_EQ(zplayer::FormatGOPHeaderV2(kUtcType, lying.h, lying.p.data()), "2147483647, 1,     117, 0x00000000\n");
}

// Gives each test a real log file in a directory named after the process id, so test processes
// running side by side do not share one.
class DumpFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("eb2_dump_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_path = m_dir / "dump.log";
        m_logger = log4cplus::Logger::getInstance("eb2.dump");
        // getInstance returns the same logger for the same name, so appenders and level set by an
        // earlier test would otherwise carry over.
        m_logger.removeAllAppenders();
        // Keeps the lines from also reaching the appenders of parent loggers.
        m_logger.setAdditivity(false);
        log4cplus::SharedAppenderPtr app(new log4cplus::FileAppender(m_path.string()));
        app->setLayout(std::make_unique<log4cplus::PatternLayout>("%p|%m%n"));
        m_logger.addAppender(app);
        m_logger.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }
    void TearDown() override
    {
        // The appender goes first, so that the file is released before its directory is deleted.
        m_logger.removeAllAppenders();
        std::filesystem::remove_all(m_dir);
    }
    std::string Contents()
    {
        std::ifstream in(m_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path m_dir, m_path;
    log4cplus::Logger m_logger;
};

TEST_F(DumpFile, FirstGenerationLines)
{
    wendix::GOPHeaderInfo h;
    Bytes p;
    GopV1(h, p, 60, 100, 2000); // 2000 ms: 30 video and 50 audio frames a second
    zplayer::DumpGOPMediaFrame(m_logger, 7, &zplay::FormatUtcTime, h, p.data());
    zplayer::DumpGOPMediaFrame(m_logger, 8, &zplay::FormatUtcTime, h, nullptr);
    // Both rates divide by the video span: 60 / 2 s is 30.0 and 100 / 2 s is 50.0, though the
    // audio entries cover only 99 ms. The null payload gives neither times nor rates.
    EXPECT_EQ(Contents(), "INFO|(7) (  60,  100,    1936, 0x00000000): (   1000,    1059) => (03-04 05:06:07.089 => "
                          "03-04 05:06:09.089) ; (30.0, 50.0, 00:00:00:02.000)\n"
                          "INFO|(8) (  60,  100,    1936, 0x00000000)\n");
}

TEST_F(DumpFile, SecondGenerationLinesAndDisabledLogger)
{
    GopV2 g = MakeGopV2(0, 0);
    zplayer::DumpGOPMediaFrame(m_logger, 9, &zplay::FormatUtcTime, g.h, g.p.data());
    // Each stream is logged as its own event without the two-space indent, and the number passed
    // in, 9, does not appear in these lines.
    EXPECT_EQ(Contents(), "INFO|1, 1,      93, 0x00000000\n"
                          "INFO|0-th video stream is empty.\n"
                          "INFO|0-th audio stream:    2, G711, 1 8000 16: (    160,     161) => "
                          "(03-04 05:06:07.089, 03-04 05:06:07.109)\n\n");
    // The dumps log at INFO, so raising the level to WARN must leave the file unchanged for both
    // generations.
    m_logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    const std::string before = Contents();
    zplayer::DumpGOPMediaFrame(m_logger, 9, &zplay::FormatUtcTime, g.h, g.p.data());
    wendix::GOPHeaderInfo h;
    Bytes p;
    GopV1(h, p, 2, 0, 10);
    zplayer::DumpGOPMediaFrame(m_logger, 1, &zplay::FormatUtcTime, h, p.data());
    EXPECT_EQ(Contents(), before);
}

TEST(NullStreamEvent, OneSharedObjectThatDoesNothing)
{
    zplayer::IMediaStreamEvent* a = zplayer::GetNullMediaStreamConnectionEvent();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, zplayer::GetNullMediaStreamConnectionEvent());
    const uint8_t header[56] = {};
    const uint8_t payload[4] = {};
    // The connection is null in every call, so the shared object must not dereference it. The
    // frame callbacks answer 0.
    a->OnResponse(nullptr, 200, "OK");
    a->OnReturnCode(nullptr, -5);
    EXPECT_EQ(a->OnFrame(nullptr, header, payload), 0);
    EXPECT_EQ(a->OnGOPv2Frame(nullptr, wendix::GOPHeaderInfoV2{}, payload), 0);
    EXPECT_EQ(a->OnGOPFrame(nullptr, wendix::GOPHeaderInfo{}, payload), 0);
}

} // namespace
