// Test support of the playback side: builders of first- and second-generation
// GOP blobs (core/media/wendix_records.h) from a plain description, so tests
// can make valid groups and then break one field at a time.
#pragma once

#include "core/media/fourcc.h"
#include "core/media/wendix_records.h"
#include "playbackclient/playbackrequests.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace playbacktest {

using Bytes = std::vector<uint8_t>;

struct Frame {
    int64_t time = 0;
    Bytes data;
};

// An H.264 access unit of `size` bytes (at least 5) that passes the start-code
// test of a group still being written.
inline Bytes H264Frame(size_t size, uint8_t fill = 0x11)
{
    Bytes b(size < 5 ? 5 : size, fill);
    b[0] = b[1] = b[2] = 0;
    b[3] = 1;
    b[4] = 0x65;
    return b;
}

inline void Append(Bytes& b, const void* p, size_t n)
{
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}

inline void AppendEntry(Bytes& b, int64_t time, uint32_t size)
{
    wendix::GOPFrameIndexEntry e{time, size};
    Append(b, &e, sizeof e);
}

struct GopV1 {
    uint32_t videoFourcc = zplayer::MakeFourcc('Q', '2', '6', '4');
    uint32_t audioFourcc = zplayer::MakeFourcc('G', '7', '1', '1'); // no payload parser
    uint32_t width = 320, height = 240;
    uint32_t sampleRate = 8000, bits = 16, channels = 1;
    uint32_t status = wendix::GHS_DEFAULT;
    uint32_t noAudio = 0;
    Bytes codec;
    std::vector<Frame> video, audio;

    // Header and payload; the header's sizes follow the contents.
    Bytes Build(wendix::GOPHeaderInfo* h) const
    {
        *h = {};
        h->noAudio = noAudio;
        h->videoCount = static_cast<uint32_t>(video.size());
        h->audioCount = static_cast<uint32_t>(audio.size());
        h->videoFourcc = videoFourcc;
        h->width = width;
        h->height = height;
        for (int i = 0; i < 24; ++i)
            h->attributes[i] = static_cast<uint8_t>(0xA0 + i);
        h->audioFourcc = audioFourcc;
        h->sampleRate = sampleRate;
        h->bitsPerSample = bits;
        h->channels = channels;
        h->codecDataSize = static_cast<uint32_t>(codec.size());
        h->status = status;
        Bytes p = codec;
        for (const auto& f : video)
            AppendEntry(p, f.time, static_cast<uint32_t>(f.data.size()));
        for (const auto& f : audio)
            AppendEntry(p, f.time, static_cast<uint32_t>(f.data.size()));
        for (const auto& f : video)
            Append(p, f.data.data(), f.data.size());
        for (const auto& f : audio)
            Append(p, f.data.data(), f.data.size());
        h->bufferSize = static_cast<uint32_t>(p.size());
        return p;
    }
};

struct VideoTrack {
    char fourcc[5] = "Q264";
    uint32_t width = 320, height = 240;
    Bytes codec;
    std::vector<Frame> frames;
};
struct AudioTrack {
    char fourcc[5] = "G711";
    uint32_t sampleRate = 8000, bits = 16, channels = 1;
    std::vector<Frame> frames;
};

struct GopV2 {
    std::vector<VideoTrack> video;
    std::vector<AudioTrack> audio;
    uint32_t status = wendix::GHS_DEFAULT;

    Bytes Build(wendix::GOPHeaderInfoV2* h) const
    {
        *h = {};
        h->videoStreams = static_cast<uint32_t>(video.size());
        h->audioStreams = static_cast<uint32_t>(audio.size());
        h->status = status;
        Bytes p;
        for (const auto& t : video) {
            wendix::GOPv2VideoRecord r{};
            r.entryCount = static_cast<uint32_t>(t.frames.size());
            std::memcpy(r.fourcc, t.fourcc, 4);
            r.width = t.width;
            r.height = t.height;
            r.codecConfigSize = static_cast<uint32_t>(t.codec.size());
            Append(p, &r, sizeof r);
        }
        for (const auto& t : audio) {
            wendix::GOPv2AudioRecord r{};
            r.entryCount = static_cast<uint32_t>(t.frames.size());
            std::memcpy(r.fourcc, t.fourcc, 4);
            r.sampleRate = t.sampleRate;
            r.bitsPerSample = t.bits;
            r.channels = t.channels;
            Append(p, &r, sizeof r);
        }
        for (const auto& t : video) {
            Append(p, t.codec.data(), t.codec.size());
            for (const auto& f : t.frames)
                AppendEntry(p, f.time, static_cast<uint32_t>(f.data.size()));
        }
        for (const auto& t : audio)
            for (const auto& f : t.frames)
                AppendEntry(p, f.time, static_cast<uint32_t>(f.data.size()));
        for (const auto& t : video)
            for (const auto& f : t.frames)
                Append(p, f.data.data(), f.data.size());
        for (const auto& t : audio)
            for (const auto& f : t.frames)
                Append(p, f.data.data(), f.data.size());
        h->payloadSize = static_cast<uint32_t>(p.size());
        return p;
    }
};

// A plain group: `count` H.264 frames of `size` bytes from `start`, spaced
// `step` ms apart, no audio.
inline GopV2 SimpleGopV2(int64_t start, int count, int64_t step = 40, size_t size = 100)
{
    GopV2 g;
    g.video.resize(1);
    for (int i = 0; i < count; ++i)
        g.video[0].frames.push_back({start + i * step, H264Frame(size, static_cast<uint8_t>(i))});
    return g;
}

inline GopV1 SimpleGopV1(int64_t start, int count, int64_t step = 40, size_t size = 100)
{
    GopV1 g;
    g.noAudio = 1;
    for (int i = 0; i < count; ++i)
        g.video.push_back({start + i * step, H264Frame(size, static_cast<uint8_t>(i))});
    return g;
}

// A second-generation playback record (type 202, data type 1, token kind 2)
// of channel 1 at a plain-TCP server on 127.0.0.1.
inline zplayer::PlaybackMediaSourceInfo PlaybackRecord(const std::string& sid, uint16_t port, int64_t begin,
                                                       int64_t end = 0)
{
    zplayer::PlaybackMediaSourceInfo r{};
    r.type = 202;
    r.authType = 2;
    r.dataType = 1;
    const auto set = [](char* field, size_t size, const std::string& text) {
        std::memset(field, 0, size);
        std::memcpy(field, text.data(), std::min(text.size(), size - 1));
    };
    set(r.authToken, sizeof r.authToken, sid);
    set(r.host, sizeof r.host, "127.0.0.1");
    r.port = port;
    set(r.channelId, sizeof r.channelId, "1");
    r.beginTime = begin;
    r.endTime = end;
    return r;
}

// The "cmd" values of the simulator's playback log (GET /playback-log), in order.
inline std::vector<std::string> PlaybackCommands(const std::string& logJson)
{
    std::vector<std::string> out;
    for (size_t at = logJson.find("\"cmd\""); at != std::string::npos; at = logJson.find("\"cmd\"", at + 1)) {
        const size_t q1 = logJson.find('"', logJson.find(':', at) + 1);
        const size_t q2 = logJson.find('"', q1 + 1);
        out.push_back(logJson.substr(q1 + 1, q2 - q1 - 1));
    }
    return out;
}

// A stand-in for the local playback daemon on its fixed port
// 127.0.0.1:10217 (CTest lock "zplayd_10217"): takes one request, answers it
// with `answer` and waits for the client to close.
class LocalDaemon {
public:
    explicit LocalDaemon(std::string answer) : m_acceptor(m_io)
    {
        namespace ip = boost::asio::ip;
        m_acceptor.open(ip::tcp::v4(), m_error);
        m_acceptor.set_option(ip::tcp::acceptor::reuse_address(true), m_error);
        m_acceptor.bind({ip::make_address("127.0.0.1"), zplay::kLocalDaemonPort}, m_error);
        if (!m_error)
            m_acceptor.listen(1, m_error);
        if (m_error)
            return;
        m_peer = std::thread([this, answer = std::move(answer)] {
            boost::system::error_code e;
            ip::tcp::socket s(m_io);
            m_acceptor.accept(s, e);
            m_served = true;
            boost::asio::read_until(s, boost::asio::dynamic_buffer(m_received), "\r\n\r\n", e);
            if (!e)
                boost::asio::write(s, boost::asio::buffer(answer), e);
            s.shutdown(ip::tcp::socket::shutdown_send, e);
            char c;
            s.read_some(boost::asio::buffer(&c, 1), e);
        });
    }
    ~LocalDaemon() { Finish(); }
    // Why the port could not be taken (empty when listening).
    std::string Error() const { return m_error ? m_error.message() : std::string(); }
    // Waits for the exchange; a request that went elsewhere lets the peer go.
    std::string Finish()
    {
        if (!m_peer.joinable())
            return m_received;
        if (!m_served) {
            boost::system::error_code e;
            boost::asio::ip::tcp::socket wake(m_io);
            wake.connect({boost::asio::ip::make_address("127.0.0.1"), zplay::kLocalDaemonPort}, e);
        }
        m_peer.join();
        return m_received;
    }

private:
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::system::error_code m_error;
    std::string m_received; // the peer's until it is joined
    std::atomic<bool> m_served{false};
    std::thread m_peer;
};

} // namespace playbacktest
