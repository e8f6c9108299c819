// The engine's log texts: source descriptions, name tables and time texts.
#include "playbackclient/mediatexts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int64_t kStart = 1704164645000; // 2024-01-02 03:04:05 UTC
// 3600123 ms after kStart, so the texts differ in the hour and in the milliseconds.
constexpr int64_t kEnd = 1704168245123;

// The array size is deduced, so the copy fits any text field. Clearing first removes an earlier
// longer text, and copying at most N - 1 characters keeps the final zero; longer text is cut.
template <size_t N> void Put(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

template <class Record> void FillBase(Record& r, int32_t type)
{
    r.type = type;
    r.authType = 2;
    Put(r.host, "10.0.0.5");
    r.port = 443;
    r.useSsl = 1;
    Put(r.channelId, "1");
    r.streamId = 0;
}

// Local time is pinned to UTC before the first test, since most descriptions print local times and
// would otherwise depend on the machine.
class MediaTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

TEST_F(MediaTexts, LiveAndPlaybackDescriptions)
{
    zplayer::LiveMediaSourceInfo live{};
    FillBase(live, 201);
    // Read from the left: kind words for 201, authType 2, host, port and TLS flag, then channel 1,
    // stream 0, the mobile flag and an empty extra query after the last colon.
    EXPECT_EQ(zplay::FormatLiveSourceInfo(live), "orv pro live 2 10.0.0.5:443:true 1:0:false:");
    // A type without kind words of its own still gets the plain word "live"; playback below says
    // "unknown pb" instead.
    live.type = 999;
    live.mobile = 1;
    Put(live.extraQuery, "x=1");
    EXPECT_EQ(zplay::FormatLiveSourceInfo(live), "live 2 10.0.0.5:443:true 1:0:true:x=1");

    zplayer::PlaybackMediaSourceInfo pb{};
    FillBase(pb, 202);
    // This is the 1 before the last colon of the playback texts; records that leave it at zero
    // print 0 there.
    pb.dataType = 1;
    pb.beginTime = kStart;
    EXPECT_EQ(zplay::FormatPlaybackSourceInfo(pb),
              "orv pro pb 2 10.0.0.5:443:true 1:0:0:1: 1704164645000 (01-02 03:04:05.000)");
    pb.endTime = kEnd;
    pb.type = 402;
    EXPECT_EQ(zplay::FormatPlaybackSourceInfo(pb), "orv kd pb 2 10.0.0.5:443:true 1:0:0:1: 1704164645000 <=> "
                                                   "1704168245123 (01-02 03:04:05.000 <=> 01-02 04:04:05.123)");
    // A zero end time is left out for type 202 above but printed for type 102, as 0 and the first
    // moment of 1970.
    pb.type = 102;
    pb.endTime = 0;
    EXPECT_EQ(zplay::FormatPlaybackSourceInfo(pb), "orv pb 2 10.0.0.5:443:true 1:0:0:1: 1704164645000 <=> 0 "
                                                   "(01-02 03:04:05.000 <=> 01-01 00:00:00.000)");
    pb.type = 7;
    EXPECT_EQ(zplay::FormatPlaybackSourceInfo(pb).rfind("unknown pb 2 ", 0), 0u);

    pb.type = 9; // an export record of an unknown type: empty kind word
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms, which the export text adds as days, hours, minutes
    // and seconds: 00:01:02:03.004.
    pb.endTime = kStart + 3723004;
    EXPECT_EQ(zplay::FormatExportSourceInfo(pb), " 2 10.0.0.5:443:true 1:0:0:1::1704164645000 <=> 1704168368004 "
                                                 "(01-02 03:04:05.000 <=> 01-02 04:06:08.004) 00:01:02:03.004.");
    pb.type = 205;
    EXPECT_EQ(zplay::FormatExportSourceInfo(pb).rfind("orv pro pb exp 2 ", 0), 0u);
}

TEST_F(MediaTexts, SnapshotAnnouncementAndCenterDescriptions)
{
    zplayer::SnapshotMediaSourceInfo ss{};
    FillBase(ss, 403);
    // Kind words belong to the formatter as well as to the type: 403 reads "orv pro kd ss" here,
    // while 402 reads "orv kd pb" in the playback text.
    EXPECT_EQ(zplay::FormatPlaybackSnapshotSourceInfo(ss), "orv pro kd ss 2 10.0.0.5:443:true 1:0:0:0:");
    zplayer::AnnouncementMediaSourceInfo ann{};
    FillBase(ann, 304);
    ann.beginTime = kStart;
    EXPECT_EQ(zplay::FormatAnnouncementSourceInfo(ann),
              "orv vodiz pb ann 2 10.0.0.5:443:true 1:0:0:0::1704164645000 (01-02 03:04:05.000)");

    zplayer::CenterPlaybackMediaSourceInfo c{};
    FillBase(c, 231);
    c.beginTime = kStart;
    // Set although the playback text does not show it; the live and snapshot texts below do print
    // this id at their end.
    Put(c.center.autonomyId, "spare-1");
    Put(c.center.host2, "10.0.0.6");
    c.center.port2 = 8443;
    EXPECT_EQ(zplay::FormatAutoPlaybackSourceInfo(c),
              "orv pro auto pb 2 10.0.0.5:443:true 1:0:0:0: 10.0.0.6:8443:false 1704164645000 (01-02 03:04:05.000).");
    // With an end time the text gains the range and a duration, here 1000 ms as 00:00:00:01.000.
    c.endTime = kStart + 1000;
    EXPECT_EQ(zplay::FormatAutoPlaybackSourceInfo(c),
              "orv pro auto pb 2 10.0.0.5:443:true 1:0:0:0: 10.0.0.6:8443:false 1704164645000 <=> 1704164646000 "
              "(01-02 03:04:05.000 <=> 01-02 03:04:06.000) 00:00:00:01.000.");
    c.type = 332;
    EXPECT_EQ(zplay::FormatAutoExportSourceInfo(c).rfind("orv vodiz auto pb exp 2 ", 0), 0u);

    zplayer::CenterLiveMediaSourceInfo cl{};
    FillBase(cl, 330);
    Put(cl.center.autonomyId, "sp");
    Put(cl.center.host2, "h2");
    cl.center.port2 = 80;
    // The second address has a TLS flag of its own. The playback texts above print false for it
    // although useSsl is 1.
    cl.center.useSsl2 = 1;
    EXPECT_EQ(zplay::FormatAutoLiveSourceInfo(cl), "orv vodiz auto live 2 10.0.0.5:443:true 1:0:false: h2:80:true sp");

    zplayer::CenterSnapshotMediaSourceInfo cs{};
    FillBase(cs, 233);
    Put(cs.center.autonomyId, "sp");
    Put(cs.center.host2, "h2");
    EXPECT_EQ(zplay::FormatAutoSnapshotSourceInfo(cs),
              "orv pro auto pb snap 2 10.0.0.5:443:true 1:0:0:0: h2:0:false sp");

    zplayer::CenterAnnouncementMediaSourceInfo ca{};
    // Nothing of the centre is filled in, so the second address shrinks to ":0:false", and the two
    // spaces after it enclose the empty id.
    FillBase(ca, 1);
    ca.beginTime = kStart;
    EXPECT_EQ(zplay::FormatAutoAnnouncementSourceInfo(ca),
              "unknown 2 10.0.0.5:443:true 1:0:0:0: :0:false  1704164645000 (01-02 03:04:05.000)");
}

TEST_F(MediaTexts, RtspFileServerAndExportFileDescriptions)
{
    zplayer::RtspMediaSourceInfo rtsp{};
    rtsp.type = 1001;
    Put(rtsp.url, "rtsp://cam/1");
    // 4 and -1 lie just outside the known codes on either side, so both ends of the range must
    // fall back to UNKNOWN.
    const std::pair<int32_t, const char*> transports[] = {{0, "TCP"},  {1, "UDP"},     {2, "UDP MULTICAST"},
                                                          {3, "HTTP"}, {4, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& [code, name] : transports) {
        rtsp.transport = code;
        EXPECT_EQ(zplay::FormatRtspSourceInfo(rtsp), std::string("rtsp rtsp://cam/1:") + name);
    }
    zplayer::FileMediaSourceInfo file{};
    Put(file.path, "/v/a.mp4");
    for (const auto& [type, kind] : {std::pair{104, "orv file"}, {1002, "std file"}, {5, "file"}}) {
        file.type = type;
        EXPECT_EQ(zplay::FormatFileSourceInfo(file), std::string(kind) + " /v/a.mp4");
    }

    // A type local to this test can be passed because FormatServerInfo is generic: it goes by the
    // member names, not by a fixed record.
    struct Server {
        int32_t type;
        char host[256];
        uint16_t port;
        uint8_t tls;
        char user[128];
    } server{};
    server.type = 2;
    Put(server.host, "center.example");
    server.port = 443;
    server.tls = 1;
    Put(server.user, "admin");
    EXPECT_EQ(zplay::FormatServerInfo(server), "2 center.example:443:true admin");

    zplay::MediaFileInfoRecord f{};
    f.value0 = 1;
    f.value4 = -2;
    f.value8 = 3;
    Put(f.text12, "/out");
    Put(f.text268, "clip.mp4");
    f.value524 = 7;
    // Just one of the two flags is set, so "7:false:true" also proves the order in which they are
    // printed. The -2 above shows that the numbers are signed.
    f.flag529 = 1;
    EXPECT_EQ(zplay::FormatMediaFileInfo(f), "1:-2:3 /out clip.mp4 7:false:true");
}

TEST_F(MediaTexts, MediaFormatNamesAndGenericStrings)
{
    // Unsigned, because the audio numbers have the top bit set and do not fit an int32_t literal;
    // the cast at the call turns them negative.
    const std::pair<uint32_t, const char*> names[] = {
        {1, "BGR24"},
        {5, "NV12"},
        {4097, "JPEG"},
        {4103, "I263"},
        {4104, "QIVG"},
        {4106, "QMP4"},
        {4112, "H264"},
        {4113, "AVM4"},
        {4122, "264w"},
        {4123, "zJPG"},
        {4131, "H265"},
        {4133, "Q264+"},
        {4137, "AV1"},
        {8193, "DXVA2"},
        {8194, "VA"},
        {8199, "D3D11VA"},
        {8200, "CUDA"},
        {0x80000001u, "G711 mu-law"},
        {0x80000002u, "G711 a-law (A711)"},
        {0x80000007u, "AAC"},
        {0x80000101u, "FAAC"},
        {0x80000103u, "Vivotek V7221"},
    };
    for (const auto& [number, name] : names)
        EXPECT_STREQ(zplay::GetMediaFormatName(static_cast<int32_t>(number)), name) << number;
    // Numbers the engine does not name fall back to libavcodec's codec names.
    for (int32_t number : {0, 4132, 6, 8201, 27})
        EXPECT_STREQ(zplay::GetMediaFormatName(number), avcodec_get_name(static_cast<AVCodecID>(number))) << number;

    // The two lookups keep separate tables: 4106 is "QMP4" above but "MPEG4" here, and 4132 has a
    // name here while the lookup above leaves it to libavcodec.
    const std::pair<uint32_t, const char*> generic[] = {
        {0, "N/A"},      {3, "YUV420P"}, {4100, "MJPEG"}, {4125, "MJPEG"},      {4106, "MPEG4"},
        {4112, "H264"},  {4127, "H264"}, {4132, "MxPEG"}, {4131, "H265"},       {4134, "H264+"},
        {4136, "H265+"}, {4137, "AV1"},  {8195, "VDPAU"}, {0x80000006u, "PCM"}, {0x80000102u, "Vivotek G729 (F729)"},
    };
    for (const auto& [number, text] : generic)
        EXPECT_EQ(zplay::GetMediaFormatString(static_cast<int32_t>(number)), text) << number;
    // 4097 and 4103 have names in the first table, yet this lookup passes them on to libavcodec.
    for (int32_t number : {4097, 4098, 4103, 4105, 4110, 4115})
        EXPECT_EQ(zplay::GetMediaFormatString(number), avcodec_get_name(static_cast<AVCodecID>(number))) << number;
}

TEST_F(MediaTexts, HwaccelAndPriorityNames)
{
    // The position in the array is the id. 10 and -1, just past both ends, must give "Unknown"
    // rather than read outside a table.
    const char* const hw[] = {"SW", "DXVA2", "VA", "VDPAU", "VDA", "VIDEOTOOLBOX", "QSV", "D3D11VA", "CUDA", "RKMPP"};
    for (int32_t id = 0; id < 10; ++id)
        EXPECT_STREQ(zplay::GetHwaccelName(id), hw[id]);
    EXPECT_STREQ(zplay::GetHwaccelName(10), "Unknown");
    EXPECT_STREQ(zplay::GetHwaccelName(-1), "Unknown");
    EXPECT_STREQ(zplay::GetThreadPriorityName(6), "Time Critical");
    EXPECT_STREQ(zplay::GetThreadPriorityName(7), "Unknown");
}

TEST_F(MediaTexts, TimeTextsAndChoiceBySourceType)
{
    // 2021-03-04 05:06:07.089 UTC
    const int64_t t = 1614834367089;
    EXPECT_EQ(zplay::FormatUtcTime(t), "03-04 05:06:07.089");
    // One millisecond before 1970 has to be split by rounding down, into second -1 and 999 ms;
    // rounding toward zero would give second 0 and -1 ms.
    EXPECT_EQ(zplay::FormatUtcTime(-1), "12-31 23:59:59.999");
    EXPECT_EQ(zplay::FormatDuration(2000), "00:00:00:02.000");
    // The sign is dropped: 90061 s and 1 ms are one day, one hour, one minute, one second and
    // .001.
    EXPECT_EQ(zplay::FormatDuration(-((86400 + 3600 + 60 + 1) * 1000LL + 1)), "01:01:01:01.001");
    // The magnitude of INT64_MIN does not fit an int64_t, so plain negation would overflow; the
    // expected text is the full 9223372036854775808 ms.
    EXPECT_EQ(zplay::FormatDuration(INT64_MIN), "106751991167:07:12:55.808");
    // This one takes seconds, not milliseconds. INT64_MAX seconds give a year that a struct tm
    // cannot hold, hence "invalid".
    EXPECT_EQ(zplay::FormatLocalTimeCompact(1704164645), "20240102_030405");
    EXPECT_EQ(zplay::FormatLocalTimeCompact(INT64_MAX), "invalid");

    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    // In a POSIX TZ text the sign counts westward, so -5:30 means UTC plus 5:30 and 05:06 becomes
    // 10:36.
    EXPECT_EQ(zplay::FormatLocalTime(t), "03-04 10:36:07.089");
    EXPECT_EQ(zplay::FormatLocalTimeCompact(1704164645), "20240102_083405");
    ::setenv("TZ", "UTC", 1);
    ::tzset();

    // The formatter is chosen by type and compared as a function pointer. Types 0 and 106, which
    // belong to neither special group, go to local time.
    for (int32_t type : {101, 102, 105})
        EXPECT_EQ(zplay::GetTimeFormatter(type), &zplay::FormatUtcTime) << type;
    for (int32_t type : {1001, 1002})
        EXPECT_EQ(zplay::GetTimeFormatter(type), &zplay::FormatDuration) << type;
    for (int32_t type : {0, 106, 202, 231, 331, 402})
        EXPECT_EQ(zplay::GetTimeFormatter(type), &zplay::FormatLocalTime) << type;
}

TEST_F(MediaTexts, FileUtilities)
{
    EXPECT_EQ(zplay::WideToNarrowPath(L""), "");
    EXPECT_EQ(zplay::WideToNarrowPath(L"/rec/cam 1/a.mp4"), "/rec/cam 1/a.mp4");

    // Both a null argument and a pointer to null are accepted. The last case frees a context that
    // was allocated but never opened, and must also reset the caller's pointer.
    zplay::CloseInputContext(nullptr);
    AVFormatContext* none = nullptr;
    zplay::CloseInputContext(&none);
    AVFormatContext* context = avformat_alloc_context();
    ASSERT_NE(context, nullptr);
    zplay::CloseInputContext(&context);
    EXPECT_EQ(context, nullptr);
}

} // namespace
