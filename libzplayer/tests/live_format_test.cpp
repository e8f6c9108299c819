// Request texts, four-character codes, status lines and frame headers of the
// live stream wire format, checked byte for byte.
#include "core/media/fourcc.h"
#include "core/media/request_utils.h"
#include "live/livestreamformat.h"
#include "live_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zplayer;
using livetest::SetText;

namespace {

// The expected text of a plain GET. Tests compare whole strings, so the order of the header lines
// counts too. The caller passes the host as it should appear, with brackets and port where needed.
std::string Get(const std::string& target, const std::string& host)
{
    return "GET " + target +
           " HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nHost: " + host +
           "\r\n\r\n";
}

LiveMediaSourceInfo Record(int32_t type, const std::string& prefix, const std::string& host, uint16_t port,
                           const std::string& channel, int32_t auth, const std::string& token,
                           const std::string& extra = {})
{
    LiveMediaSourceInfo info = livetest::LiveRecord(type, host, port, channel, token);
    SetText(info.pathPrefix, sizeof info.pathPrefix, prefix);
    SetText(info.extraQuery, sizeof info.extraQuery, extra);
    // Set after LiveRecord has filled the record, so the caller's authentication type is the one
    // that counts.
    info.authType = auth;
    return info;
}

class LiveFormat : public ::testing::Test {
protected:
    // Some tests here leave the daemon enabled, which would redirect the local hosts of the next
    // test, so each one starts with it off.
    void SetUp() override { livetest::WriteEngineConfig("[ld]\nenable=0\n"); }
};

} // namespace

TEST(LiveFourcc, VideoAndAudioCodes)
{
    // Each code is checked against both predicates, because no code may count as video and audio
    // at once.
    for (const char* v :
         {"264+", "265+", "w64+", "w65+", "Q264", "q264", "w264", "z264", "Q265", "q265", "w265", "QMP4", "qMP4",
          "wMP4", "AVM4", "qAV1", "QIVG", "qIVG", "wIVG", "QXPG", "wXPG", "zJPG", "QV3K", "QV6K", "qV6K"}) {
        EXPECT_TRUE(IsZoltVideoFourcc(FourccFromText(v))) << v;
        EXPECT_FALSE(IsZoltAudioFourcc(FourccFromText(v))) << v;
    }
    for (const char* a : {"AAC", "PCM", "A711", "G711", "G726", "F726", "Q726", "F729", "0AAC", "FAAC", "QAAC"}) {
        EXPECT_TRUE(IsZoltAudioFourcc(FourccFromText(a))) << a;
        EXPECT_FALSE(IsZoltVideoFourcc(FourccFromText(a))) << a;
    }
    // All four characters must match: Q26X is refused although Q264 and Q265 are known, and "AAC"
    // followed by a blank is not the code "AAC".
    EXPECT_FALSE(IsZoltVideoFourcc(FourccFromText("Q26X")));
    EXPECT_FALSE(IsZoltAudioFourcc(FourccFromText("AAC ")));
    EXPECT_FALSE(IsZoltVideoFourcc(0));
    // Several AAC codes are known, among them 0AAC and FAAC, but this format tag must give QAAC. A
    // tag without a mapping, such as 2 below, gives 0, which is not a video code either.
    EXPECT_EQ(WaveFormatTagToFourcc(0x0AAC), FourccFromText("QAAC"));
    EXPECT_EQ(WaveFormatTagToFourcc(1), FourccFromText("PCM"));
    EXPECT_EQ(WaveFormatTagToFourcc(0xF729), FourccFromText("F729"));
    EXPECT_EQ(WaveFormatTagToFourcc(2), 0u);
    // Zero bytes are shown as blanks, so this text is for reading. Turned back into a code, a
    // short name padded with blanks need not match the original.
    EXPECT_EQ(FourccToText(MakeFourcc('X', 'Y', 0, 0)), "XY  ");
}

TEST(LiveRequestUtils, GetRequestsAndHostField)
{
    // The port is left out for 80 and also for 443, since the builder is not told whether TLS is
    // in use. An IPv6 address keeps its brackets even when the port is dropped.
    struct Case {
        std::string host;
        uint16_t port;
        std::string field;
    } cases[] = {
        {"10.0.0.5", 8080, "10.0.0.5:8080"}, {"10.0.0.5", 80, "10.0.0.5"},       {"fe80::1", 443, "[fe80::1]"},
        {"fe80::1", 8443, "[fe80::1]:8443"}, {"nvr.example", 80, "nvr.example"}, {"::1", 10181, "[::1]:10181"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildHttpGetRequest("/a?b=1", c.host, c.port), Get("/a?b=1", c.field)) << c.host;
    EXPECT_EQ(BuildHttpGetRequestWithBasicAuth("/x", "h", 81, "admin:admin"),
              "GET /x HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nHost: h:81\r\n"
              "Authorization: Basic YWRtaW46YWRtaW4=\r\n\r\n");
    // Null credentials still give an Authorization line, with nothing after "Basic ".
    EXPECT_NE(BuildHttpGetRequestWithBasicAuth("/x", "h", 81, nullptr).find("Authorization: Basic \r\n"),
              std::string::npos);
    // Values that would end a line early never reach the wire.
    EXPECT_EQ(BuildHttpGetRequest("/a\r\nX-Evil: 1", "h", 80), "");
    // The explicit length of 3 keeps the zero byte and the "x" behind it in the string; built from
    // the plain literal, the host would be just "h". Target, host and credentials are each
    // checked, and an empty result means refusal.
    EXPECT_EQ(BuildHttpGetRequest("/a", std::string("h\0x", 3), 80), "");
    EXPECT_EQ(BuildHttpGetRequest("/a", "h\n", 80), "");
    EXPECT_EQ(BuildHttpGetRequestWithBasicAuth("/a", "h", 80, "u:p\r\nX: y"), "");
}

TEST(LiveRequestUtils, StatusLines)
{
    // The reason is only the first word after the status, so "404 Not Found" gives "Not". It may
    // be missing altogether, as in the second row, but the status number may not.
    struct Case {
        const char* line;
        bool ok;
        std::string version;
        uint32_t status;
        std::string reason;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n", true, "1.0", 200, "OK"},
        {"HTTP/1.1 200\r\n", true, "1.1", 200, ""},
        {"HTTP/1.1 401 Unauthorized\r\nWWW: x\r\n", true, "1.1", 401, "Unauthorized"},
        {"HTTP/1.0 404 Not Found\r\n", true, "1.0", 404, "Not"},
        {"ICY 200 OK\r\n", false, "", 0, ""},
        {"HTTP/1.0\r\n", false, "", 0, ""},
        {"HTTP/1.0 abc\r\n", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        // Start values that no row expects, so a parser that wrote to its outputs before failing
        // would be noticed.
        std::string version = "-", reason = "-";
        uint32_t status = 7;
        EXPECT_EQ(ParseHttpStatusLine(c.line, std::strlen(c.line), &version, &status, &reason), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(version, c.version);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(reason, c.reason);
        } else {
            EXPECT_EQ(status, 7u) << "outputs stay unchanged";
        }
    }
    // Null outputs are allowed, and so is null input of length zero. The cut to 8 bytes below
    // leaves just "HTTP/1.0", so the call must fail although a status follows in memory.
    EXPECT_FALSE(ParseHttpStatusLine(nullptr, 0, nullptr, nullptr, nullptr));
    // Never reads past the given bytes.
    EXPECT_FALSE(ParseHttpStatusLine("HTTP/1.0 200 OK", 8, nullptr, nullptr, nullptr));
}

TEST_F(LiveFormat, LocalDaemonHosts)
{
    // With the daemon disabled, even localhost counts as an ordinary server.
    EXPECT_FALSE(IsLocalDaemonAddress("localhost"));
    livetest::WriteEngineConfig("[ld]\nenable=1\n");
    for (const char* h : {"LOCALHOST", "localhost", "127.0.0.2", "127.0.0.1", "::1"})
        EXPECT_TRUE(IsLocalDaemonAddress(h)) << h;
    for (const char* h : {"10.0.0.1", "nvr.example", "localhost.example", "::2", "128.0.0.1"})
        EXPECT_FALSE(IsLocalDaemonAddress(h)) << h;
    EXPECT_TRUE(IsValidTimeRangeMs(0, 1700000000000LL));
}

TEST_F(LiveFormat, LiveRequestTexts)
{
    // The query part shared by most rows. Its buf_sz is the second argument of
    // BuildLiveStreamRequest, 1000 in this table.
    const std::string q = "/getstream.cgi?ch=1&stream_id=0&buf_sz=1000";
    struct Case {
        const char* name;
        // The two last required arguments of Record are the authentication type and the token. The
        // type picks the parameter name: 2 gives sid, 3 orvcenter_token, 4 cross_token, while 5
        // and 6 give zsauth_token with type 3 and 5. An unknown type such as 7 drops the token but
        // still builds a request.
        LiveMediaSourceInfo info;
        // An empty text means that the builder must refuse the record. The channel rows show that
        // length decides the parameter: the five characters of "A1B2C" go out as ch_sid, while the
        // three of "1&x" stay under ch, escaped.
        std::string expected;
    } cases[] = {
        {"gen2 sid", Record(201, "orvpro", "10.0.0.5", 8080, "1", 2, "abc"),
         Get("/orvpro/streaming" + q + "&sid=abc", "10.0.0.5:8080")},
        {"gen3 empty prefix", Record(301, "", "10.0.0.5", 8080, "1", 2, "abc"),
         Get("/dirododa/streaming" + q + "&sid=abc", "10.0.0.5:8080")},
        {"gen2 empty prefix", Record(201, "", "nvr", 80, "1", 2, "abc"),
         Get("/orvpro/streaming" + q + "&sid=abc", "nvr")},
        {"long channel", Record(201, "p", "h", 80, "A1B2C", 2, "t"),
         Get("/p/streaming/getstream.cgi?ch_sid=A1B2C&stream_id=0&buf_sz=1000&sid=t", "h")},
        {"center token with space", Record(201, "p", "h", 80, "1", 3, "a b"),
         Get("/p/streaming" + q + "&orvcenter_token=a%20b", "h")},
        {"cross token", Record(201, "p", "h", 80, "1", 4, "x"), Get("/p/streaming" + q + "&cross_token=x", "h")},
        {"url auth 3", Record(201, "p", "h", 80, "1", 5, "x"),
         Get("/p/streaming" + q + "&zsauth_type=3&zsauth_token=x", "h")},
        {"url auth 5", Record(201, "p", "h", 80, "1", 6, "x"),
         Get("/p/streaming" + q + "&zsauth_type=5&zsauth_token=x", "h")},
        {"unknown auth", Record(201, "p", "h", 80, "1", 7, "x"), Get("/p/streaming" + q, "h")},
        {"extra with ampersand", Record(201, "p", "h", 80, "1", 2, "x", "&a=1"),
         Get("/p/streaming" + q + "&sid=x&a=1", "h")},
        {"extra without ampersand", Record(201, "p", "h", 80, "1", 2, "x", "a=1&b=2"),
         Get("/p/streaming" + q + "&sid=x&a=1&b=2", "h")},
        // Token and channel text cannot add or cut parameters.
        {"token with reserved bytes", Record(201, "p", "h", 80, "1", 2, "a&b=c#d+e/f="),
         Get("/p/streaming" + q + "&sid=a%26b%3Dc%23d%2Be%2Ff%3D", "h")},
        {"channel with reserved bytes", Record(201, "p", "h", 80, "1&x", 2, "t"),
         Get("/p/streaming/getstream.cgi?ch=1%26x&stream_id=0&buf_sz=1000&sid=t", "h")},
        {"ipv6 443", Record(201, "p", "fe80::1", 443, "1", 2, "t"), Get("/p/streaming" + q + "&sid=t", "[fe80::1]")},
        // A pre-built parameter list that could break the request line is refused.
        {"extra with blank", Record(201, "p", "h", 80, "1", 2, "t", "a=1 HTTP/1.1"), ""},
        {"extra with hash", Record(201, "p", "h", 80, "1", 2, "t", "a=1#x"), ""},
        {"extra with CRLF", Record(201, "p", "h", 80, "1", 2, "t", "a=1\r\nX: y"), ""},
        {"unknown type", Record(401, "p", "h", 80, "1", 2, "t"), ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(BuildLiveStreamRequest(c.info, 1000), c.expected) << c.name;

    // The path prefix, the extra query and the buffer size are all set here, and none of them may
    // show up in a first-generation request.
    LiveMediaSourceInfo gen1 = Record(101, "ignored", "10.0.0.5", 8080, "3", 1, "s", "x=1");
    EXPECT_EQ(BuildLiveStreamRequest(gen1, 500),
              "GET /cgi-bin/getstream.cgi?ch=3&stream_id=0&sid=s HTTP/1.0\r\nUser-Agent: Master\r\n"
              "Cache-Control: no-cache\r\nPragma: no-cache\r\nHost: 10.0.0.5:8080\r\n"
              "Authorization: Basic YWRtaW46YWRtaW4=\r\n\r\n");
    gen1.mobile = 1;
    // The first 45 characters end just after "HTTP/". The mobile form has its own script name,
    // uses mch for the channel and sends no stream_id.
    EXPECT_EQ(BuildLiveStreamRequest(gen1, 500).substr(0, 45), "GET /cgi-bin/vgetstream.cgi?mch=3&sid=s HTTP/");
}

TEST_F(LiveFormat, LocalDaemonRedirect)
{
    livetest::WriteEngineConfig("[ld]\nenable=1\n");
    // The daemon gets this path bare. A real server gets the same text behind the prefix and
    // "/streaming", so the prefix "p" must vanish in the redirected requests.
    const std::string q = "/getstream.cgi?ch=1&stream_id=0&buf_sz=1000&sid=t";
    EXPECT_EQ(BuildLiveStreamRequest(Record(201, "p", "LocalHost", 8080, "1", 2, "t"), 1000),
              Get(q, "127.0.0.1:10181"));
    EXPECT_EQ(BuildLiveStreamRequest(Record(301, "p", "127.0.0.2", 8080, "1", 2, "t"), 1000),
              Get(q, "127.0.0.1:10181"));
    EXPECT_EQ(BuildLiveStreamRequest(Record(201, "p", "10.1.1.1", 8080, "1", 2, "t"), 1000),
              Get("/p/streaming" + q, "10.1.1.1:8080"));
    // First-generation requests always go to the server.
    EXPECT_NE(
        BuildLiveStreamRequest(Record(101, "", "localhost", 8080, "1", 1, "t"), 1000).find("Host: localhost:8080"),
        std::string::npos);
    // The same host goes back to its own port and path once the daemon is off, so the setting must
    // not be remembered from the requests above.
    livetest::WriteEngineConfig("[ld]\nenable=0\n");
    EXPECT_EQ(BuildLiveStreamRequest(Record(201, "p", "localhost", 8080, "1", 2, "t"), 1000),
              Get("/p/streaming" + q, "localhost:8080"));
}

TEST(LiveFrameHeader, Parsers)
{
    uint8_t raw[56] = {};
    wendix::FrameHeader h{};
    h.fourcc = FourccFromText("w264");
    h.keyFrame = 1;
    h.width = 640;
    h.height = 480;
    h.timestamp = 1700000000123LL;
    // Numbers the extra bytes 1 to 24, so that each value tells its position when the parsed
    // fields are checked below.
    for (int i = 0; i < 24; ++i)
        h.extra[i] = static_cast<uint8_t>(i + 1);
    h.payloadSize = 100;
    std::memcpy(raw, &h, 56);
    const wendix::FrameHeader back = ReadFrameHeader(raw);
    // Compares the whole 56-byte header, so a field that was skipped or misplaced while reading is
    // caught even if no check below names it.
    EXPECT_EQ(std::memcmp(&back, &h, 56), 0);
    uint8_t payload[100] = {};
    MediaFrameInfo info;
    ASSERT_TRUE(ParseCodedFrameInfo(back, payload, &info));
    EXPECT_EQ(info.kind, MEDIA_KIND_VIDEO);
    EXPECT_EQ(info.mediaType, 4119); // "w264"
    EXPECT_EQ(info.codecId, 27);     // H.264
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.timestamp, 1700000000123LL);
    EXPECT_EQ(info.headerField24[0], 1);
    // The value 24 was stored in extra[23], so this field must start at extra[16], while
    // headerField24 starts at extra[0].
    EXPECT_EQ(info.headerField40[7], 24);
    EXPECT_TRUE(info.IsKey());

    wendix::FrameHeader bad = h;
    bad.fourcc = FourccFromText("ZZZZ");
    EXPECT_FALSE(ParseCodedFrameInfo(bad, payload, &info));
    // Starts again from the good header, so that the empty payload is the only thing wrong with
    // it.
    bad = h;
    bad.payloadSize = 0;
    EXPECT_FALSE(ParseCodedFrameInfo(bad, payload, &info));
    bad.payloadSize = 4;
    // The extension is part of the payload, so 8 bytes of extension cannot fit into a payload of
    // 4.
    bad.extensionSize = 8;
    EXPECT_FALSE(ParseCodedFrameInfo(bad, payload, &info));

    wendix::FrameHeader a{};
    a.fourcc = FourccFromText("G711");
    a.extensionSize = 8;
    // The 168 bytes are an 8-byte extension and 160 bytes of sound. The extension holds the rate
    // in four bytes, then the bits and the channels in two bytes each.
    a.payloadSize = 168;
    uint8_t audio[168] = {};
    const uint32_t rate = 8000;
    const uint16_t bits = 0, channels = 1;
    std::memcpy(audio, &rate, 4);
    std::memcpy(audio + 4, &bits, 2);
    std::memcpy(audio + 6, &channels, 2);
    ASSERT_TRUE(ParseAudioFrameInfo(a, audio, &info));
    EXPECT_EQ(info.kind, MEDIA_KIND_AUDIO);
    EXPECT_EQ(info.mediaType, MEDIASUBTYPE_G711U);
    EXPECT_EQ(info.sampleRate, 8000);
    // The extension gave 0 bits, and the parser must report 16 instead of passing the zero on.
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.channels, 1);
    // Four bytes would hold the rate but not the bits and channels, so the header is refused
    // although the payload itself has not changed.
    a.extensionSize = 4;
    EXPECT_FALSE(ParseAudioFrameInfo(a, audio, &info));
}
