/*
 * Cuts a server's byte stream into GOP frames, hands their data to the sink and turns the
 * different endings of a recording into connection result codes. FrameLength derives a frame's
 * size from its header, and HandleFrame then judges the complete frame. Both sort the header
 * status the same way and have to stay in step, because HandleFrame passes on the bytes behind the
 * header only for statuses whose data FrameLength counted. Zero from HandleFrame means carry on
 * with the next GOP; its other results end the stream.
 */
#include "playbackclient/gopstreamconnection.h"

#include "core/config/globalresourcemanager.h"
#include "core/media/request_utils.h"
#include "playbackclient/playbackrequests.h"

#include <algorithm>
#include <cstring>

namespace zplay::orv_pro {
namespace {
zplayer::CInstanceCounter g_instances;
constexpr size_t kGopHeader = sizeof(wendix::GOPHeaderInfo);
// The top bit is set, so as int32_t this is negative: HandleFrame logs it as a process error first
// and only then maps it to kConnOpenLater.
constexpr int32_t kIncompleteGOP = static_cast<int32_t>(0xD104F005u);
} // namespace

uint32_t MaxGOPDataBytes()
{
    // A configured zero or negative value falls back to 64 MiB (67108864), so the limit cannot be
    // switched off this way or wrap to a huge unsigned number.
    const int32_t v = zplayer::CGlobalResourceManager::GetInstance()->GetIntValue("pb.max_gop_bytes", 64 << 20);
    return v > 0 ? static_cast<uint32_t>(v) : (64u << 20);
}

CGetGOPMediaStreamConnection::CGetGOPMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io)
    : CGetMediaStreamConnectionImpl(io, "conn.gpb", g_instances.Next()), m_maxData(MaxGOPDataBytes())
{
}

bool CGetGOPMediaStreamConnection::IsSourceTypeSupported(int32_t type)
{
    return type == 202 || type == 302 || type == 402;
}

int32_t CGetGOPMediaStreamConnection::Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                                           const std::string& request)
{
    // For a local daemon address the caller's port and TLS choice are dropped; the daemon is
    // reached on its fixed port without TLS.
    if (!host.empty() && zplayer::IsLocalDaemonAddress(host))
        return CGetMediaStreamConnectionImpl::Open("127.0.0.1", kLocalDaemonPort, false, reserved, request);
    return CGetMediaStreamConnectionImpl::Open(host, port, tls, reserved, request);
}

int64_t CGetGOPMediaStreamConnection::FrameLength(const uint8_t* data, size_t have)
{
    // With a partial header the answer is the header size alone; the real length can be told only
    // once bufferSize is readable.
    if (have < kGopHeader)
        return static_cast<int64_t>(kGopHeader);
    wendix::GOPHeaderInfo h;
    // Copied out because the receive buffer gives no guarantee of the struct's alignment.
    std::memcpy(&h, data, kGopHeader);
    // Other statuses end the stream in HandleFrame, so their bufferSize is ignored and no data is
    // awaited.
    if (h.status != wendix::GHS_DEFAULT && h.status != wendix::GHS_OPEN_LATER)
        return static_cast<int64_t>(kGopHeader);
    if (h.bufferSize == 0)
        Info("empty gop header, gop status: %d", static_cast<int>(h.status));
    if (h.bufferSize > m_maxData) {
        Error("read frame (%zu): data error: gop too large (%u > %u).", have, h.bufferSize, m_maxData);
        return kConnFrameData;
    }
    // Widened to 64 bits before adding, so a large bufferSize cannot wrap the sum; negative
    // results stay free for error codes.
    return static_cast<int64_t>(kGopHeader) + h.bufferSize;
}

int32_t CGetGOPMediaStreamConnection::HandleFrame(const uint8_t* frame, size_t length)
{
    wendix::GOPHeaderInfo h;
    std::memcpy(&h, frame, kGopHeader);
    const size_t avail = Buffered();
    // A default-status header is an end marker only if its first 72 bytes are all zero. With
    // bufferSize 0 but another of these bytes set, the frame still goes to the sink.
    const bool zero = std::all_of(frame, frame + 72, [](uint8_t b) { return b == 0; });
    if ((h.status == wendix::GHS_DEFAULT && zero) ||
        (h.status != wendix::GHS_DEFAULT && h.status != wendix::GHS_OPEN_LATER)) {
        Trace("OnGOPMediaFrameReceived GHS_EOS");
        if (h.status != wendix::GHS_DEFAULT && h.status != wendix::GHS_EOS)
            Warn("GOP receiver read frame (%zu): unknown status (%d). map to eos.", avail, static_cast<int>(h.status));
        Trace("GOP receiver read frame (%zu): close conn cuz reach eos (0x%08x).", avail,
              static_cast<uint32_t>(kConnEndOfStream));
        return kConnEndOfStream;
    }
    if (h.status == wendix::GHS_OPEN_LATER) {
        if (h.bufferSize == 0) {
            Error("GOP receiver close conn cuz reach current time, open later (0x%08x).",
                  static_cast<uint32_t>(kConnOpenLater));
            return kConnOpenLater;
        }
        Trace("OnGOPMediaFrameReceived GHS_OPEN_LATER (%zu), (%zu), (%zu)", static_cast<size_t>(h.width),
              static_cast<size_t>(h.height), length);
        // The last GOP may be partial. The sink's answer is only logged here, since the connection
        // closes with kConnOpenLater whatever it says.
        const int32_t rc = Sink()->OnGOPFrame(this, h, frame + kGopHeader);
        Trace("GOP receiver read frame (%zu): close conn cuz reach current time, open later (0x%08x).", avail,
              static_cast<uint32_t>(rc));
        if (rc < 0)
            Info("GOP receiver read partial frame (%zu): process error: 0x%08x.", avail, static_cast<uint32_t>(rc));
        else if (rc > 0)
            Trace("read frame (%zu): user aborts conn: 0x%08x", avail, static_cast<uint32_t>(rc));
        return kConnOpenLater;
    }
    Trace("OnGOPMediaFrameReceived GHS_DEFAULT data size = (%zu)", length);
    const int32_t rc = Sink()->OnGOPFrame(this, h, frame + kGopHeader);
    if (rc == 0)
        return 0;
    if (rc < 0)
        Error("GOP receiver read frame (%zu): process error: 0x%08x.", avail, static_cast<uint32_t>(rc));
    else
        Trace("read frame (%zu): user aborts conn: 0x%08x", avail, static_cast<uint32_t>(rc));
    // A group the consumer found inconsistent is fetched again later.
    return rc == kIncompleteGOP ? kConnOpenLater : rc;
}

std::shared_ptr<CGetGOPMediaStreamConnection>
CreateGOPMediaStreamConnection(MediaStreamConnectionDeleter deleter, const std::shared_ptr<boost::asio::io_context>& io)
{
    return CGetMediaStreamConnectionImpl<CGetGOPMediaStreamConnection>::Create(io, std::move(deleter));
}

} // namespace zplay::orv_pro
