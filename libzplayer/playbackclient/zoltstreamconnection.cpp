/*
 * Frames the maker's playback stream for the get-stream base class: FrameLength sizes the next
 * frame from its header, and HandleFrame gives the complete frame to the sink or ends the stream.
 * The two share one convention, that a frame as long as its header has no payload and marks the
 * end.
 */
#include "playbackclient/zoltstreamconnection.h"

#include "core/media/request_utils.h"
#include "playbackclient/jpegstreamconnection.h"
#include "playbackclient/playbackrequests.h"

#include <cstring>

namespace zplay::orv_pro {
namespace {
constexpr size_t kHeader = sizeof(wendix::FrameHeader);
} // namespace

CGetZoltMediaStreamConnection::CGetZoltMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io)
    : CGetMediaStreamConnectionImpl(io, "conn.pb", PlaybackStreamConnectionInstances().Next())
{
}

bool CGetZoltMediaStreamConnection::IsSourceTypeSupported(int32_t type)
{
    return type == 202 || type == 302;
}

int32_t CGetZoltMediaStreamConnection::Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                                            const std::string& request)
{
    // A loopback host is swapped for the daemon's address and port with TLS off. An empty host
    // skips the test and goes on unchanged.
    if (!host.empty() && zplayer::IsLocalDaemonAddress(host))
        return CGetMediaStreamConnectionImpl::Open("127.0.0.1", kLocalDaemonPort, false, reserved, request);
    return CGetMediaStreamConnectionImpl::Open(host, port, tls, reserved, request);
}

// A payload of 4000 gives 56 + 4000 = 4056; a payload of 0 gives 56, the length HandleFrame takes
// as the end marker.
int64_t CGetZoltMediaStreamConnection::FrameLength(const uint8_t* data, size_t have)
{
    if (have < kHeader)
        return static_cast<int64_t>(kHeader);
    uint32_t payload = 0;
    std::memcpy(&payload, data + 52, 4);
    // The frame size is capped before anything is read for it.
    if (payload > zplayer::kMaxLiveFramePayload) {
        Error("read frame (%zu): data error: frame too large (%u).", have, payload);
        return kConnFrameData;
    }
    return static_cast<int64_t>(kHeader) + payload;
}

int32_t CGetZoltMediaStreamConnection::HandleFrame(const uint8_t* frame, size_t length)
{
    const size_t buffered = Buffered();
    // Must come before the sink call, so the end marker is never delivered as a frame.
    if (length == kHeader) {
        Debug("read frame (%zu): reach the end of stream: 0x%08x.", buffered, static_cast<uint32_t>(kConnEndOfStream));
        return kConnEndOfStream;
    }
    const int32_t rc = Sink()->OnFrame(this, frame, frame + kHeader);
    if (rc < 0)
        Error("read frame (%zu): user aborts conn: 0x%08x.", buffered, static_cast<uint32_t>(rc));
    else if (rc > 0)
        Trace("read frame (%zu): user aborts conn: 0x%08x", buffered, static_cast<uint32_t>(rc));
    return rc;
}

std::shared_ptr<CGetZoltMediaStreamConnection>
CreateZoltMediaStreamConnection(MediaStreamConnectionDeleter deleter,
                                const std::shared_ptr<boost::asio::io_context>& io)
{
    // The source type is not checked here; a caller that cares asks IsSourceTypeSupported.
    return CGetMediaStreamConnectionImpl<CGetZoltMediaStreamConnection>::Create(io, std::move(deleter));
}

} // namespace zplay::orv_pro
