// Playback CGI request texts of every generation, built from source records.
#include "engine_test_support.h"

#include "playbackclient/mediatexts.h"
#include "playbackclient/playbackrequests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using zplayer::PlaybackMediaSourceInfo;

constexpr int64_t kStart = 1704164645000; // 2024-01-02 03:04:05 UTC
constexpr int64_t kEnd = 1704168245000;   // one hour later

template <size_t N> void Put(char (&field)[N], const std::string& text)
{
    ASSERT_LT(text.size(), N);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

PlaybackMediaSourceInfo ProRecord(int32_t type = 202)
{
    PlaybackMediaSourceInfo r{};
    r.type = type;
    r.authType = 2;
    Put(r.authToken, "tok123");
    Put(r.host, "10.0.0.5");
    r.port = 8080;
    Put(r.channelId, "3");
    r.streamId = 1;
    r.beginTime = kStart;
    return r;
}

std::string Head(const std::string& request)
{
    return request.substr(0, request.find("\r\n"));
}

class PlaybackRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        enginetest::WriteEngineConfig("pbreq_cfg_", "");
    }
};

TEST_F(PlaybackRequests, ProOpenIsOneGetWithTagTokenAndHostLine)
{
    const PlaybackMediaSourceInfo r = ProRecord();
    const std::string path = zplay::BuildOpenRequestPath(r);
    EXPECT_EQ(path, "/orvpro/apis/zplay.cgi?ver=v1&cmd=open&_time=20240102_030405&query_type=0&ch=3&stream=1"
                    "&start_time=1704164645000&recording_type=0&data_type=0&ch_type=0&sid=tok123");
    EXPECT_EQ(zplay::BuildPlaybackHttpRequest(r, path),
              "GET " + path +
                  " HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
                  "Host: 10.0.0.5:8080\r\n\r\n");
}

TEST_F(PlaybackRequests, OpenFormsByChannelEndTimeAndDataType)
{
    struct Case {
        const char* channel;
        int64_t end;
        int32_t dataType;
        bool open2;
        const char* query; // after the time tag
    };
    const std::string id = "0123456789abcdef0123456789abcdef0123"; // 36 characters
    const Case cases[] = {
        {"3", kEnd, 2, false,
         "&query_type=0&ch=3&stream=1&start_time=1704164645000&end_time=1704168245000&recording_type=0&data_type=2"
         "&ch_type=0&sid=tok123"},
        {"3", 0, 1, false,
         "&query_type=0&ch=3&stream=1&start_time=1704164645000&recording_type=0&data_type=1&ch_type=0&gop_mode=1"
         "&sid=tok123"},
        {"3", 0, 1, true,
         "&query_type=0&ch=3&stream=1&start_time=1704164645000&recording_type=0&data_type=1&ch_type=0&gop_mode=1"
         "&two_way=1&sid=tok123"},
        {"3", 0, 0, true,
         "&query_type=0&ch=3&stream=1&start_time=1704164645000&recording_type=0&data_type=0&ch_type=0&sid=tok123"},
        {id.c_str(), 0, 0, true,
         "&query_type=0&ch_sid=0123456789abcdef0123456789abcdef0123&stream=1&start_time=1704164645000"
         "&recording_type=0&data_type=0&ch_type=0&two_way=1&sid=tok123"},
        {"123", 0, 3, false,
         "&query_type=0&ch=123&stream=1&start_time=1704164645000&recording_type=0&data_type=3&ch_type=0&sid=tok123"},
        {"1234", 0, 3, false,
         "&query_type=0&ch_sid=1234&stream=1&start_time=1704164645000&recording_type=0&data_type=3&ch_type=0"
         "&sid=tok123"},
    };
    for (const Case& c : cases) {
        PlaybackMediaSourceInfo r = ProRecord();
        Put(r.channelId, c.channel);
        r.endTime = c.end;
        r.dataType = c.dataType;
        const std::string path = c.open2 ? zplay::BuildOpen2RequestPath(r) : zplay::BuildOpenRequestPath(r);
        const std::string tag = c.end ? "&_stime=20240102_030405&_etime=20240102_040405" : "&_time=20240102_030405";
        EXPECT_EQ(path,
                  std::string("/orvpro/apis/zplay.cgi?ver=v1&cmd=") + (c.open2 ? "open2" : "open") + tag + c.query)
            << c.channel << " " << c.dataType;
    }
}

TEST_F(PlaybackRequests, PathsByGenerationPrefixAndDirection)
{
    PlaybackMediaSourceInfo r = ProRecord(302);
    EXPECT_EQ(zplay::BuildOpenRequestPath(r).rfind("/dirododa/apis/zplay.cgi?ver=v1&cmd=open&", 0), 0u);
    r.type = 402;
    EXPECT_EQ(zplay::BuildOpenRequestPath(r).rfind("/zuzavoruru/apis/zplay.cgi?ver=v1&cmd=open&", 0), 0u);
    Put(r.pathPrefix, "orvcenter/autonomies/7/orvpro");
    EXPECT_EQ(zplay::BuildOpenRequestPath(r).rfind("/orvcenter/autonomies/7/orvpro/apis/zplay.cgi?ver=v1&cmd=", 0), 0u);

    const PlaybackMediaSourceInfo p = ProRecord();
    EXPECT_EQ(Head(zplay::BuildOpenRequestWithDirection(p, true, 1)),
              "GET " + zplay::BuildOpenRequestPath(p) + "&direction=-1&key_only=1 HTTP/1.0");
    EXPECT_EQ(Head(zplay::BuildOpen2RequestWithDirection(p, false, 0)),
              "GET " + zplay::BuildOpen2RequestPath(p) + "&direction=1&key_only=0 HTTP/1.0");
}

TEST_F(PlaybackRequests, SessionCommandsOfTheProGenerations)
{
    const PlaybackMediaSourceInfo r = ProRecord();
    const std::string base = "GET /orvpro/apis/zplay.cgi?ver=v1&";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {zplay::BuildCloseRequest(r, "S1"), "cmd=close&session=S1&sid=tok123"},
        {zplay::BuildPlayRequest(r, "S1"), "cmd=play&session=S1&sid=tok123"},
        {zplay::BuildPauseRequest(r, "S1"), "cmd=pause&session=S1&sid=tok123"},
        {zplay::BuildKeepAliveRequest(r, "S1"), "cmd=live&session=S1&sid=tok123"},
        {zplay::BuildForwardRequest(r, "S1"), "cmd=ff&session=S1&sid=tok123"},
        {zplay::BuildBackwardRequest(r, "S1"), "cmd=rew&session=S1&sid=tok123"},
        {zplay::BuildGetStreamRequest(r, "S1"), "cmd=get&session=S1&sid=tok123"},
        {zplay::BuildTimeControlRequest(r, "S1", true), "cmd=timecontrol&session=S1&enable=1&sid=tok123"},
        {zplay::BuildTimeControlRequest(r, "S1", false), "cmd=timecontrol&session=S1&enable=0&sid=tok123"},
        {zplay::BuildSpeedRequest(r, "S1", 4000000000u), "cmd=speed&session=S1&speed=4000000000&sid=tok123"},
        {zplay::BuildSeekRequest(r, "S1", kEnd),
         "cmd=seek&_time=20240102_040405&session=S1&seek_time=1704168245000&sid=tok123"},
        {zplay::BuildFrameModeRequest(r, "S1", 1), "cmd=key_only&session=S1&mode=1&sid=tok123"},
    };
    for (const auto& [request, query] : cases)
        EXPECT_EQ(Head(request), base + query + " HTTP/1.0");
}

TEST_F(PlaybackRequests, FirstGenerationUsesItsPathBasicAuthAndUtcTimes)
{
    PlaybackMediaSourceInfo r = ProRecord(102);
    Put(r.credentials, "admin:pw");
    Put(r.authToken, "a b&c");
    EXPECT_EQ(zplay::BuildOpenRequestPath(r), "") << "no end time";
    r.endTime = kEnd;
    const std::string path = zplay::BuildOpenRequestPath(r);
    EXPECT_EQ(path, "/cgi-bin/zplay.cgi?cmd=open&query_type=2&ch=3&stream=1&start_time=20240102030405"
                    "&end_time=20240102040405&recording_type=0&data_type=0&ch_type=0&sid=a%20b%26c");
    const std::string request = zplay::BuildPlaybackHttpRequest(r, path);
    EXPECT_NE(request.find("\r\nAuthorization: Basic YWRtaW46cHc=\r\n"), std::string::npos);
    EXPECT_EQ(zplay::BuildOpen2RequestPath(r), "");
    EXPECT_EQ(zplay::BuildOpenRequestWithDirection(r, false, 0), "");

    const std::vector<std::pair<std::string, std::string>> cases = {
        {zplay::BuildTimeControlRequest(r, "9", false), "cmd=timecontrol&session=9&enable=101"},
        {zplay::BuildTimeControlRequest(r, "9", true), "cmd=timecontrol&session=9&enable=1"},
        {zplay::BuildSeekRequest(r, "9", kStart), "cmd=seek&session=9&seek_time=20240102030405"},
        {zplay::BuildFrameModeRequest(r, "9", 0), "cmd=all_frame&session=9"},
        {zplay::BuildFrameModeRequest(r, "9", 1), "cmd=skip_frame&session=9"},
        {zplay::BuildGetStreamRequest(r, "9"), "cmd=get&session=9"},
    };
    for (const auto& [request, query] : cases) {
        EXPECT_EQ(Head(request), "GET /cgi-bin/zplay.cgi?" + query + " HTTP/1.0");
        EXPECT_NE(request.find("Authorization: Basic "), std::string::npos);
    }
    EXPECT_EQ(zplay::BuildSeekRequest(r, "9", INT64_MAX), "") << "not convertible to UTC";
}

TEST_F(PlaybackRequests, AuthenticationQueriesEncodeEveryToken)
{
    struct Case {
        int32_t kind;
        const char* token;
        const char* query;
    };
    const Case cases[] = {
        {1, "x", ""},
        {2, "s+1&x=2", "sid=s%2B1%26x%3D2"},
        {3, "a b", "orvcenter_token=a%20b"},
        {3, "a#b", "orvcenter_token=a%23b"},
        {4, "c/t", "cross_token=c%2Ft"},
        {5, "z1", "zsauth_type=3&zsauth_token=z1"},
        {6, "z=5", "zsauth_type=5&zsauth_token=z%3D5"},
        {7, "x", ""},
    };
    for (const Case& c : cases) {
        PlaybackMediaSourceInfo r = ProRecord();
        r.authType = c.kind;
        Put(r.authToken, c.token);
        EXPECT_EQ(zplay::BuildPlaybackAuthQuery(r), c.query) << c.kind << " " << c.token;
    }
    // A channel id with reserved characters cannot add parameters either.
    PlaybackMediaSourceInfo r = ProRecord();
    Put(r.channelId, "ab&cd=1");
    EXPECT_NE(zplay::BuildOpenRequestPath(r).find("&ch_sid=ab%26cd%3D1&"), std::string::npos);
}

TEST_F(PlaybackRequests, ExtraQueryOneAmpersandAndUnusableForms)
{
    for (const char* extra : {"a=1&b=2", "&a=1&b=2"}) {
        PlaybackMediaSourceInfo r = ProRecord();
        Put(r.extraQuery, extra);
        const std::string path = zplay::BuildOpenRequestPath(r);
        EXPECT_EQ(path.substr(path.size() - 19), "&sid=tok123&a=1&b=2") << extra;
    }
    for (const char* extra : {"a=1\r\nX: y", "a=1\nb", "a b", "a#b"}) {
        PlaybackMediaSourceInfo r = ProRecord();
        Put(r.extraQuery, extra);
        EXPECT_EQ(zplay::BuildOpenRequestPath(r), "") << extra;
        EXPECT_EQ(zplay::BuildCloseRequest(r, "S"), "") << extra;
        EXPECT_EQ(zplay::BuildSeekRequest(r, "S", kStart), "") << extra;
    }
}

TEST_F(PlaybackRequests, HostLinesAndTheLocalDaemon)
{
    struct Case {
        const char* host;
        uint16_t port;
        const char* line;
    };
    const Case cases[] = {{"nvr.example", 443, "Host: nvr.example\r\n"},
                          {"nvr.example", 80, "Host: nvr.example\r\n"},
                          {"nvr.example", 8443, "Host: nvr.example:8443\r\n"},
                          {"fe80::1", 8080, "Host: [fe80::1]:8080\r\n"},
                          {"fe80::1", 443, "Host: [fe80::1]\r\n"}};
    for (const Case& c : cases) {
        PlaybackMediaSourceInfo r = ProRecord();
        Put(r.host, c.host);
        r.port = c.port;
        EXPECT_NE(zplay::BuildPlayRequest(r, "S").find(c.line), std::string::npos) << c.host;
    }

    PlaybackMediaSourceInfo r = ProRecord(302);
    Put(r.host, "localhost");
    EXPECT_EQ(Head(zplay::BuildCloseRequest(r, "S7")), "GET /dirododa/apis/zplay.cgi?ver=v1&cmd=close&session=S7"
                                                       "&sid=tok123 HTTP/1.0")
        << "the daemon serves only when enabled";
    enginetest::WriteEngineConfig("pbreq_cfg_", "[ld]\nenable=1\n");
    const std::string close = zplay::BuildCloseRequest(r, "S7");
    EXPECT_EQ(Head(close), "GET /zplaydService/Request?ver=v1&cmd=close&session=S7&sid=tok123 HTTP/1.0");
    EXPECT_NE(close.find("Host: 127.0.0.1:10217\r\n"), std::string::npos);
    // A prefix path has no kind path: the query after '?' goes, less its version.
    Put(r.pathPrefix, "orvcenter/autonomies/7/dirododa");
    EXPECT_EQ(Head(zplay::BuildPlayRequest(r, "S7")),
              "GET /zplaydService/Request?ver=v1&cmd=play&session=S7&sid=tok123 HTTP/1.0");
    // The first generation never goes to the daemon.
    PlaybackMediaSourceInfo g = ProRecord(102);
    Put(g.host, "127.0.0.1");
    g.port = 80;
    EXPECT_EQ(Head(zplay::BuildPlayRequest(g, "S")), "GET /cgi-bin/zplay.cgi?cmd=play&session=S HTTP/1.0");
    enginetest::WriteEngineConfig("pbreq_cfg_", "");
}

TEST_F(PlaybackRequests, SnapshotAndAnnouncement)
{
    zplayer::SnapshotMediaSourceInfo s{};
    s.type = 203;
    s.authType = 4;
    Put(s.authToken, "ct");
    Put(s.host, "10.0.0.5");
    s.port = 443;
    Put(s.channelId, "2");
    s.dataType = 1;
    EXPECT_EQ(Head(zplay::BuildSnapshotRequest(s, kStart, kEnd, 1)),
              "GET /orvpro/apis/zplay.cgi?ver=v1&cmd=snapshot&_stime=20240102_030405&_etime=20240102_040405&ch=2"
              "&start_time=1704164645000&end_time=1704168245000&recording_type=0&stream=0&ch_type=0&data_type=1"
              "&etime_mode=1&gop_mode=1&cross_token=ct HTTP/1.0");
    s.type = 103;
    Put(s.credentials, "u:p");
    EXPECT_EQ(Head(zplay::BuildSnapshotRequest(s, kStart, kEnd, 1)),
              "GET /cgi-bin/zplay.cgi?cmd=snapshot&ch=2&start_time=20240102030405&end_time=20240102040405"
              "&recording_type=0&stream=0&ch_type=0&data_type=1&sid=ct HTTP/1.0");
    EXPECT_EQ(zplay::BuildSnapshotRequest(s, kStart, INT64_MAX, 1), "");

    zplayer::AnnouncementMediaSourceInfo a{};
    a.type = 304;
    Put(a.host, "h");
    a.port = 80;
    Put(a.channelId, "01234567");
    a.mobile = 1;
    a.gopMode = 1;
    EXPECT_EQ(Head(zplay::BuildAnnouncementRequest(a, kStart, kEnd)),
              "GET /dirododa/apis/zplay.cgi?ver=v1&cmd=announce&_stime=20240102_030405&_etime=20240102_040405"
              "&ch_sid=01234567&start_time=1704164645000&end_time=1704168245000&recording_type=0&stream=0&ch_type=1"
              "&data_type=0&etime_mode=1&gop_mode=1 HTTP/1.0");
}

TEST_F(PlaybackRequests, TypesOutsideABuildersColumnAndInvalidTimesGiveNothing)
{
    PlaybackMediaSourceInfo r = ProRecord();
    r.beginTime = 0;
    EXPECT_EQ(zplay::BuildOpenRequestPath(r), "");
    EXPECT_EQ(zplay::BuildOpenRequestWithDirection(r, false, 0), "");
    for (int32_t type : {103, 203, 204, 205, 231, 101, 0, 1001}) {
        PlaybackMediaSourceInfo t = ProRecord(type);
        EXPECT_EQ(zplay::BuildOpenRequestPath(t), "") << type;
        EXPECT_EQ(zplay::BuildPlayRequest(t, "S"), "") << type;
        EXPECT_EQ(zplay::BuildSeekRequest(t, "S", kStart), "") << type;
    }
    zplayer::SnapshotMediaSourceInfo s{};
    s.type = 202;
    EXPECT_EQ(zplay::BuildSnapshotRequest(s, kStart, kEnd, 0), "");
    zplayer::AnnouncementMediaSourceInfo a{};
    a.type = 203;
    EXPECT_EQ(zplay::BuildAnnouncementRequest(a, kStart, kEnd), "");
    // The tag goes after the command word, also when nothing follows it.
    EXPECT_EQ(zplay::InsertTimeTag("/p?cmd=x&a=1", kStart), "/p?cmd=x&_time=20240102_030405&a=1");
    EXPECT_EQ(zplay::InsertTimeTag("/p?cmd=x", kStart), "/p?cmd=x&_time=20240102_030405");
}

} // namespace
