/*
 * Supplies the frame rule of a GOP v2 stream connection: how long the next frame is, and what to
 * do once it is complete. FrameLength sizes a frame from its header and enforces the payload cap,
 * and HandleFrame turns the header's status into an end code or passes the group to the sink. Both
 * read the same header layout, so they must agree on which statuses carry a payload.
 */
#include "playback/gopv2streamconnection.h"

#include "core/config/globalresourcemanager.h"
#include "core/media/request_utils.h"
#include "playbackclient/playbackrequests.h"

#include <cstring>

namespace zplay::orv_pro {
namespace {
zplayer::CInstanceCounter g_instances;
constexpr size_t kHeader = sizeof(wendix::GOPHeaderInfoV2);
constexpr uint16_t kLocalDaemonPort = zplay::kLocalDaemonPort;
} // namespace

// A zero or negative setting falls back to the default, so -1 gives 67108864 bytes and the cap
// can't be switched off by configuration.
uint32_t MaxGOPPayloadBytes()
{
    const int32_t v = zplayer::CGlobalResourceManager::GetInstance()->GetIntValue("pb.max_gop_bytes", 64 << 20);
    return v > 0 ? static_cast<uint32_t>(v) : (64u << 20);
}

// The cap is read once here, so a later configuration change reaches only connections created
// after it.
CGetGOPv2StreamConnection::CGetGOPv2StreamConnection(const std::shared_ptr<boost::asio::io_context>& io)
    : CGetMediaStreamConnectionImpl(io, "conn.gpb2", g_instances.Next()), m_maxPayload(MaxGOPPayloadBytes())
{
}

bool CGetGOPv2StreamConnection::IsSourceTypeSupported(int32_t type)
{
    return type == 202 || type == 302 || type == 402;
}

int32_t CGetGOPv2StreamConnection::Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                                        const std::string& request)
{
    // For a local daemon address the caller's port and TLS choice are both replaced; an empty host
    // skips the test and goes on unchanged.
    if (!host.empty() && zplayer::IsLocalDaemonAddress(host))
        return CGetMediaStreamConnectionImpl::Open("127.0.0.1", kLocalDaemonPort, false, reserved, request);
    return CGetMediaStreamConnectionImpl::Open(host, port, tls, reserved, request);
}

int64_t CGetGOPv2StreamConnection::FrameLength(const uint8_t* data, size_t have)
{
    // Until a whole header is buffered its fields can't be read, so the header size itself is the
    // answer.
    if (have < kHeader)
        return static_cast<int64_t>(kHeader);
    wendix::GOPHeaderInfoV2 h;
    // Copied out because the receive buffer need not be aligned for the struct.
    std::memcpy(&h, data, kHeader);
    // A status group is taken as a bare header; its payloadSize is ignored.
    if (h.status != wendix::GHS_DEFAULT)
        return static_cast<int64_t>(kHeader);
    if (h.payloadSize > m_maxPayload) {
        Error("read frame (%zu): data error: gop too large (%u > %u).", have, h.payloadSize, m_maxPayload);
        return kConnFrameData;
    }
    // Widened before the addition, so a payload size near the 32-bit limit can't wrap.
    return static_cast<int64_t>(kHeader) + h.payloadSize;
}

int32_t CGetGOPv2StreamConnection::HandleFrame(const uint8_t* frame, size_t length)
{
    wendix::GOPHeaderInfoV2 h;
    std::memcpy(&h, frame, kHeader);
    const size_t buffered = Buffered();
    // Tested first, because any status left over below ends as end of stream.
    if (h.status == wendix::GHS_OPEN_LATER) {
        Info("read frame (%zu): close conn cuz reach current time, open later (0x%08x).", buffered,
             static_cast<uint32_t>(kConnOpenLater));
        return kConnOpenLater;
    }
    // A default status with no streams and no payload also means the end. With one video stream
    // and an empty payload the group still goes to the sink.
    const bool marker =
        h.status == wendix::GHS_DEFAULT && h.videoStreams == 0 && h.audioStreams == 0 && h.payloadSize == 0;
    if (h.status != wendix::GHS_DEFAULT && h.status != wendix::GHS_EOS)
        Warn("read frame (%zu): unknown status (%d). map to eos.", buffered, static_cast<int>(h.status));
    if (h.status != wendix::GHS_DEFAULT || marker) {
        Info("read frame (%zu): close conn cuz reach eos (0x%08x).", buffered, static_cast<uint32_t>(kConnEndOfStream));
        return kConnEndOfStream;
    }
    (void)length;
    // A non-zero answer from the sink is returned as it is; its sign only selects the log level.
    const int32_t rc = Sink()->OnGOPv2Frame(this, h, frame + kHeader);
    if (rc < 0)
        Error("read frame (%zu): user aborts conn: 0x%08x.", buffered, static_cast<uint32_t>(rc));
    else if (rc > 0)
        Info("read frame (%zu): user aborts conn: 0x%08x", buffered, static_cast<uint32_t>(rc));
    return rc;
}

std::shared_ptr<CGetGOPv2StreamConnection>
CreateGOPv2StreamConnection(MediaStreamConnectionDeleter deleter, const std::shared_ptr<boost::asio::io_context>& io)
{
    return CGetMediaStreamConnectionImpl<CGetGOPv2StreamConnection>::Create(io, std::move(deleter));
}

} // namespace zplay::orv_pro
