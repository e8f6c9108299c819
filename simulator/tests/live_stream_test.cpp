// A live stream read from the simulator the way the media engine reads it:
// log in, write the HTTP/1.0 request on a POSIX socket, then parse the status
// line, the header lines, the return-code line and the framed media.

#include "SimulatorFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the simulator's live streams byte by byte, from the request down to single media frames.
// One StreamSocket holds the connection and the bytes received but not yet used, and readHead,
// readReturnCode and readFrame take their parts from it in turn. They must be called in the order
// the server writes: the head, then the return-code line where the path sends one, then frames; a
// skipped or extra step shifts all that follows. A closed connection surfaces as nullopt or an
// exception, long silence as an exception.
struct FrameHeader {
    std::string fourcc;
    uint32_t key = 0, width = 0, height = 0;
    int64_t timeMs = 0;
    uint32_t extSize = 0, payloadSize = 0;
};

uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift, so a top byte of 128 or more cannot overflow a signed
    // int. Bytes 80 02 00 00 (hex) give 128 + 512 = 640.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class StreamSocket {
public:
    explicit StreamSocket(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("connect to the simulator failed");
    }
    ~StreamSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    void send(const std::string& text)
    {
        size_t off = 0;
        while (off < text.size()) {
            // A send may take only part of the text, so the loop goes on from `off`. MSG_NOSIGNAL
            // turns a closed peer into an error return instead of a SIGPIPE that would end the
            // test process.
            ssize_t n = ::send(fd_, text.data() + off, text.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            off += size_t(n);
        }
    }

    // Bytes up to and including `sep`; nullopt when the peer closed first.
    std::optional<std::string> readUntil(const std::string& sep)
    {
        for (;;) {
            // The search restarts at the front of the buffer after each fill, so a separator split
            // over two receives is still found. Bytes after it stay in buf_ for the next read.
            auto at = buf_.find(sep);
            if (at != std::string::npos) {
                std::string out = buf_.substr(0, at + sep.size());
                buf_.erase(0, at + sep.size());
                return out;
            }
            if (!fill())
                return std::nullopt;
        }
    }

    std::optional<std::string> readExact(size_t n)
    {
        while (buf_.size() < n)
            if (!fill())
                return std::nullopt;
        std::string out = buf_.substr(0, n);
        buf_.erase(0, n);
        return out;
    }

    // Leftover bytes or newly arriving data give false. A peer that stays open but silent makes
    // fill() throw after its timeout instead.
    bool closedByPeer() { return buf_.empty() && !fill(); }

private:
    // Appends one receive to buf_. False means that nothing more can be read, while a timeout
    // throws, so a hanging simulator is not mistaken for a closed stream.
    bool fill()
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 15000) <= 0)
            throw std::runtime_error("no data from the simulator in 15 s");
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buf_.append(chunk, size_t(n));
        return true;
    }

    int fd_ = -1;
    std::string buf_;
};

// `basic` is the already encoded credential pair; when empty, the Authorization line is left out.
// The last CRLF makes the blank line that ends the request.
std::string liveRequest(const std::string& target, int port, const std::string& basic = {})
{
    std::string r = "GET " + target +
                    " HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\n"
                    "Pragma: no-cache\r\nHost: 127.0.0.1:" +
                    std::to_string(port) + "\r\n";
    if (!basic.empty())
        r += "Authorization: Basic " + basic + "\r\n";
    return r + "\r\n";
}

struct Head {
    int status = 0;
    std::vector<std::string> headers;
};

Head readHead(StreamSocket& s)
{
    Head h;
    auto status = s.readUntil("\r\n");
    if (!status)
        throw std::runtime_error("no status line");
    unsigned code = 0;
    char version[64] = {0};
    // "HTTP/1.0 200 OK" gives version "1.0" and code 200. The width 63 leaves room for the
    // terminator in the 64-byte array.
    if (std::sscanf(status->c_str(), "HTTP/%63s %u", version, &code) != 2)
        throw std::runtime_error("unparsable status line: " + *status);
    h.status = int(code);
    for (;;) {
        auto line = s.readUntil("\r\n");
        if (!line)
            throw std::runtime_error("connection closed inside the header block");
        // readUntil keeps the separator, so the blank line ending the head arrives as a bare CRLF.
        // Whatever follows it is left buffered for the next reader.
        if (*line == "\r\n")
            return h;
        h.headers.push_back(line->substr(0, line->size() - 2));
    }
}

int readReturnCode(StreamSocket& s)
{
    auto line = s.readUntil("\n");
    if (!line || line->size() < 2)
        throw std::runtime_error("malformed return-code line");
    // Parsing stops at the first character that is not a digit, so the line ending kept by
    // readUntil does no harm: "-9\r\n" gives -9.
    return std::stoi(*line);
}

// Reads a 56-byte little-endian header and then its payload. The payload is consumed even when the
// caller passes no pointer, so that the next call starts on a header. A connection closed in
// either part gives nullopt.
std::optional<FrameHeader> readFrame(StreamSocket& s, std::string* payload = nullptr)
{
    auto raw = s.readExact(56);
    if (!raw)
        return std::nullopt;
    auto p = reinterpret_cast<const unsigned char*>(raw->data());
    FrameHeader h;
    h.fourcc.assign(raw->data(), 4);
    h.key = le32(p + 4);
    h.width = le32(p + 8);
    h.height = le32(p + 12);
    // The low half is at offset 16 and the high half at 20; both are widened to 64 bits first, as
    // a 32-bit value cannot be shifted by 32.
    h.timeMs = int64_t(uint64_t(le32(p + 16)) | uint64_t(le32(p + 20)) << 32);
    h.extSize = le32(p + 48);
    h.payloadSize = le32(p + 52);
    auto body = s.readExact(h.payloadSize);
    if (!body)
        return std::nullopt;
    if (payload)
        *payload = std::move(*body);
    return h;
}

std::string login(int port)
{
    // pwd is the Base64 of "admin", the demo scenario's administrator.
    auto reply = orvsim::httpRequest(port, "GET", "/cgi-bin/authLogin.cgi?user=admin&serviceKey=1&pwd=YWRtaW4=");
    EXPECT_EQ(reply.status, 200);
    const std::string mark = "<authSid><![CDATA[";
    auto at = reply.body.find(mark);
    if (at == std::string::npos)
        throw std::runtime_error("no session in the login reply: " + reply.body);
    at += mark.size();
    // The search for the closing brackets starts after the mark, so "<authSid><![CDATA[abc]]>"
    // yields "abc".
    return reply.body.substr(at, reply.body.find("]]", at) - at);
}

class LiveStream : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        // Set before the base set-up is called, so that the arguments are in place when it runs.
        extraArgs = {"--no-tls", "--live-speed", "0"};
        orvsim::SimulatorTest::SetUpTestSuite();
    }
};

TEST_F(LiveStream, SecondGenerationStreamCarriesFramedVideoAndAudio)
{
    const int port = sim().httpPort();
    const std::string sid = login(port);
    StreamSocket s(port);
    // Channel 3 of the demo scenario: H.264 640x480 at 10 fps with G.711 mu-law audio.
    s.send(liveRequest("/orvpro/streaming/getstream.cgi?ch=3&stream_id=0&buf_sz=1000&sid=" + sid, port));

    Head head = readHead(s);
    EXPECT_EQ(head.status, 200);
    EXPECT_FALSE(head.headers.empty());
    EXPECT_EQ(readReturnCode(s), 0);

    std::map<std::string, int64_t> lastTime;
    int video = 0, audio = 0, keys = 0;
    const auto startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    for (int i = 0; i < 60; ++i) {
        std::string payload;
        auto h = readFrame(s, &payload);
        ASSERT_TRUE(h) << "stream ended after " << i << " frames";
        ASSERT_EQ(payload.size(), h->payloadSize);
        // Times must rise strictly within one fourcc only; video and audio are interleaved and are
        // not compared with each other.
        if (lastTime.count(h->fourcc)) {
            EXPECT_GT(h->timeMs, lastTime[h->fourcc]);
        }
        lastTime[h->fourcc] = h->timeMs;
        // Frame times count milliseconds from the Unix epoch, and must lie within a minute of this
        // machine's clock.
        EXPECT_LT(std::llabs(h->timeMs - startMs), 60000);
        if (h->fourcc == "w264") {
            if (video == 0) {
                EXPECT_NE(h->key, 0u) << "the stream must start with a key frame";
            }
            keys += h->key != 0;
            ++video;
            EXPECT_EQ(h->width, 640u);
            EXPECT_EQ(h->height, 480u);
            EXPECT_EQ(h->extSize, 0u);
            // The length 4 is given explicitly because a plain literal would end at its first zero
            // byte and compare as empty.
            EXPECT_EQ(payload.compare(0, 4, std::string("\0\0\0\1", 4)), 0);
        } else {
            ASSERT_EQ(h->fourcc, "G711");
            ++audio;
            // The 8 extra bytes are the start of the payload and are counted in payloadSize, which
            // is why the rate and channels are read from there.
            ASSERT_EQ(h->extSize, 8u);
            auto p = reinterpret_cast<const unsigned char*>(payload.data());
            EXPECT_EQ(le32(p), 8000u);      // sample rate
            EXPECT_EQ(p[6] | p[7] << 8, 1); // channels
        }
    }
    EXPECT_GT(video, 10);
    EXPECT_GT(audio, 10);
    // The first video frame is a key frame, so with one in every 10 the eleventh is the second;
    // more than 10 video frames thus contain at least two.
    EXPECT_GE(keys, 2); // a GOP of 10 frames at 10 fps
}

TEST_F(LiveStream, FirstGenerationStreamHasNoReturnCodeLine)
{
    const int port = sim().httpPort();
    StreamSocket s(port);
    // Basic authorization of admin:admin.
    s.send(liveRequest("/cgi-bin/getstream.cgi?ch=3&stream_id=0&sid=x", port, "YWRtaW46YWRtaW4="));
    EXPECT_EQ(readHead(s).status, 200);
    // The first frame header follows the blank line directly. Calling readReturnCode here would
    // swallow frame bytes up to the next newline.
    auto h = readFrame(s);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->fourcc, "w264");
    EXPECT_NE(h->key, 0u);
}

TEST_F(LiveStream, RefusalsNeverStream)
{
    const int port = sim().httpPort();
    {
        StreamSocket s(port);
        s.send(liveRequest("/orvpro/streaming/getstream.cgi?ch=3&stream_id=0&buf_sz=1000&sid=bogus", port));
        // On this path a refused session still gets HTTP 200; only the negative return code,
        // followed by the close, tells it from a stream.
        EXPECT_EQ(readHead(s).status, 200);
        EXPECT_LT(readReturnCode(s), 0);
        EXPECT_TRUE(s.closedByPeer());
    }
    {
        StreamSocket s(port);
        s.send(liveRequest("/cgi-bin/getstream.cgi?ch=3&stream_id=0&sid=x", port, "YWRtaW46d3Jvbmc="));
        // Here the refusal is in the HTTP status itself, so no return code is read.
        EXPECT_EQ(readHead(s).status, 401);
    }
    {
        // A server-side error code switched on through the control API.
        const std::string sid = login(port);
        // The fault names the channel requested below and has to be set before that request is
        // sent. The session is valid, so the -9 can be told from a login refusal.
        sim().control("POST", "/faults", R"({"kind":"negative_return","code":-9,"channel":3,"count":1})");
        StreamSocket s(port);
        s.send(liveRequest("/orvpro/streaming/getstream.cgi?ch=3&stream_id=0&buf_sz=1000&sid=" + sid, port));
        EXPECT_EQ(readHead(s).status, 200);
        EXPECT_EQ(readReturnCode(s), -9);
        EXPECT_TRUE(s.closedByPeer());
    }
}

} // namespace
