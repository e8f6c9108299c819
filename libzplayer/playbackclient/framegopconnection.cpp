/*
 * Cuts the received byte stream into frames and gathers them into groups, each handed to the sink
 * as one contiguous block. The base class's frame loop asks FrameLength how many bytes the front
 * frame needs, then passes the complete frame to HandleFrame. That appends to the open group, and
 * first calls FinishGOP when a boundary frame arrives while a group is open. Payload bytes collect
 * in m_frames in arrival order, and two entry lists hold their offsets, so the block can be built
 * with video before audio. Nothing here locks, because the frame loop runs on the connection's
 * strand.
 */
#include "playbackclient/framegopconnection.h"

#include "playbackclient/gopstreamconnection.h"
#include "playbackclient/jpegstreamconnection.h"
#include "playbackclient/mediatexts.h"

#include <algorithm>
#include <cstring>

namespace zplay::orv {
namespace {
constexpr size_t kHeader = sizeof(wendix::FrameHeader);
constexpr size_t kEntry = sizeof(wendix::GOPFrameIndexEntry);

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

CGetGOPMediaStreamConnection::CGetGOPMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io)
    : CGetMediaStreamConnectionImpl(io, "conn.pb", PlaybackStreamConnectionInstances().Next()),
      m_maxGop(orv_pro::MaxGOPDataBytes())
{
}

int64_t CGetGOPMediaStreamConnection::FrameLength(const uint8_t* data, size_t have)
{
    // The loop asks again after each read, so an incomplete header asks for just itself: with 20
    // bytes buffered the answer is 56 and the loop reads the other 36.
    if (have < kHeader)
        return static_cast<int64_t>(kHeader);
    const uint32_t payload = U32(data + 52);
    const uint32_t extra = U32(data + 48);
    // Sizes are judged before anything is read for them.
    if (payload > zplayer::kMaxLiveFramePayload) {
        Error("read frame (%zu): data error: frame too large (%u).", have, payload);
        return kConnFrameData;
    }
    if (extra > payload) {
        Error("read frame (%zu): data error: extra data (%u) beyond the payload (%u).", have, extra, payload);
        return kConnFrameData;
    }
    // The extra data is counted inside the payload and is not added again: a payload of 1000 with
    // 40 bytes of extra data makes a frame of 1056 bytes.
    return static_cast<int64_t>(kHeader) + payload;
}

// Leaves m_extra and m_gop allocated for reuse, and keeps m_lastVideoTime, which still stamps
// audio arriving before the next video frame.
void CGetGOPMediaStreamConnection::Reset()
{
    m_payloadTotal = 0;
    m_extraLength = 0;
    m_video.clear();
    m_audio.clear();
    m_frames.clear();
}

int32_t CGetGOPMediaStreamConnection::FinishGOP(size_t buffered)
{
    const int64_t first = m_video.empty() ? 0 : m_video.front().time;
    const int64_t lastVideo = m_video.empty() ? 0 : m_video.back().time;
    const int64_t lastAudio = m_audio.empty() ? 0 : m_audio.back().time;
    const int64_t last = m_video.empty() ? 0 : std::max(lastVideo, lastAudio);
    // One end at or after the limit is enough: with a drop-before time of 5000, a group from 4000
    // to 5200 is delivered and one from 3000 to 4000 is dropped. A group without video is dropped
    // too.
    const bool deliver = !m_video.empty() && (first >= m_dropBefore || last >= m_dropBefore);
    int32_t rc = 0;
    if (deliver) {
        const uint64_t count = m_video.size() + m_audio.size();
        const uint64_t total = m_extraLength + kEntry * count + m_payloadTotal;
        // The storage grows in 4096-byte steps and is kept between groups. With 40 bytes of extra
        // data, 5 entries and 1000 payload bytes, total is 40 + 60 + 1000 = 1100 and the buffer
        // becomes 4096 bytes.
        if (m_gop.size() < total)
            m_gop.resize((total + 4095) / 4096 * 4096);
        uint8_t* out = m_gop.data();
        // An empty vector may have no storage: memcpy wants a real pointer
        // even for no bytes.
        if (m_extraLength > 0)
            std::memcpy(out, m_extra.data(), m_extraLength);
        out += m_extraLength;
        for (const auto* list : {&m_video, &m_audio})
            for (const Entry& e : *list) {
                const wendix::GOPFrameIndexEntry entry{e.time, e.size};
                std::memcpy(out, &entry, kEntry);
                out += kEntry;
            }
        for (const auto* list : {&m_video, &m_audio})
            for (const Entry& e : *list) {
                if (e.size > 0)
                    std::memcpy(out, m_frames.data() + e.offset, e.size);
                out += e.size;
            }
        wendix::GOPHeaderInfo h{};
        h.noAudio = m_audio.empty() ? 1 : 0;
        h.videoCount = static_cast<uint32_t>(m_video.size());
        h.audioCount = static_cast<uint32_t>(m_audio.size());
        h.videoFourcc = m_videoFourcc;
        h.width = m_width;
        h.height = m_height;
        std::memcpy(h.attributes, m_text, sizeof h.attributes);
        h.audioFourcc = m_audioFourcc;
        h.sampleRate = m_audioValue1;
        h.bitsPerSample = m_audioValue2;
        h.channels = m_audioValue3;
        h.codecDataSize = m_extraLength;
        h.bufferSize = static_cast<uint32_t>(total);
        h.status = wendix::GHS_DEFAULT;
        // The sink gets a pointer into m_gop, which the next delivered group overwrites.
        rc = Sink()->OnGOPFrame(this, h, m_gop.data());
    } else {
        Trace("read frame (%zu): drop gop %lld ~ %lld (%s ~ %s)", buffered, static_cast<long long>(first),
              static_cast<long long>(last), FormatUtcTime(first), FormatUtcTime(last));
        const wendix::GOPHeaderInfo zeros{};
        rc = Sink()->OnGOPFrame(this, zeros, nullptr);
    }
    if (rc < 0)
        Error("read frame (%zu): user aborts conn: 0x%08x.", buffered, static_cast<uint32_t>(rc));
    else if (rc > 0)
        Trace("read frame (%zu): user aborts conn: 0x%08x", buffered, static_cast<uint32_t>(rc));
    if (rc == 0)
        Reset();
    return rc;
}

int32_t CGetGOPMediaStreamConnection::HandleFrame(const uint8_t* frame, size_t length)
{
    const size_t buffered = Buffered();
    wendix::FrameHeader h;
    std::memcpy(&h, frame, kHeader);
    const bool boundary = h.keyFrame == 1 || h.payloadSize == 0;
    if (boundary) {
        // The first boundary has no group before it and just opens one. A later one must finish
        // the old group before the fields below take the new group's values.
        if (!m_gopOpen) {
            m_gopOpen = true;
        } else if (const int32_t rc = FinishGOP(buffered); rc != 0) {
            return rc;
        }
        m_videoFourcc = h.fourcc;
        m_width = h.width;
        m_height = h.height;
        std::memset(m_text, 0, sizeof m_text);
        for (size_t i = 0; i < sizeof m_text - 1 && h.extra[i] != 0; ++i)
            m_text[i] = h.extra[i];
        if (h.payloadSize == 0) {
            Debug("read frame (%zu): reach the end of stream: 0x%08x.", buffered,
                  static_cast<uint32_t>(kConnEndOfStream));
            return kConnEndOfStream;
        }
    }
    if (!m_gopOpen)
        return 0; // before the first key frame
    const uint32_t x = h.extensionSize;
    const uint32_t size = h.payloadSize - x; // FrameLength refused x > payload
    // The + 1 is this frame's own index entry. The sum is judged before the payload is copied into
    // m_frames.
    const uint64_t grown =
        m_extraLength + kEntry * (m_video.size() + m_audio.size() + 1) + m_payloadTotal + size;
    if (grown > m_maxGop) {
        Error("read frame (%zu): data error: gop too large (%llu > %llu).", buffered,
              static_cast<unsigned long long>(grown), static_cast<unsigned long long>(m_maxGop));
        return kConnFrameData;
    }
    const size_t at = m_frames.size();
    m_frames.insert(m_frames.end(), frame + kHeader + x, frame + length);
    const uint8_t* after = frame + kHeader;
    // A zero timestamp marks an audio frame, which is indexed under the time of the latest video
    // frame.
    if (h.timestamp != 0) {
        m_video.push_back({at, size, h.timestamp});
        m_payloadTotal += size;
        m_lastVideoTime = h.timestamp;
        // Set even when x is 0, so a video frame without extra data cancels what an earlier one of
        // the group left.
        m_extraLength = x;
        if (x > 0) {
            if (m_extra.size() < x)
                m_extra.resize(x);
            std::memcpy(m_extra.data(), after, x);
        }
    } else {
        m_audio.push_back({at, size, m_lastVideoTime});
        m_payloadTotal += size;
        // The audio description: u32 rate, u16 bits, u16 channels, as far as
        // the frame holds them.
        uint8_t desc[8] = {};
        std::memcpy(desc, after, std::min<size_t>(8, length - kHeader));
        uint16_t v2, v3;
        std::memcpy(&m_audioValue1, desc, 4);
        std::memcpy(&v2, desc + 4, 2);
        std::memcpy(&v3, desc + 6, 2);
        m_audioValue2 = v2;
        m_audioValue3 = v3;
        m_audioFourcc = h.fourcc;
    }
    return 0;
}

std::shared_ptr<CGetGOPMediaStreamConnection>
CreateGOPMediaStreamConnection(MediaStreamConnectionDeleter deleter, const std::shared_ptr<boost::asio::io_context>& io)
{
    return CGetMediaStreamConnectionImpl<CGetGOPMediaStreamConnection>::Create(io, std::move(deleter));
}

} // namespace zplay::orv
