// The get-stream connection of a second-generation playback session that
// delivers GOP v2 frames (core/media/wendix_records.h): the machinery of
// playbackclient/getstreamconnection.h with the GOP v2 frame rule. A group's
// status ends the stream (open later, end of stream); every other group goes
// to the sink's OnGOPv2Frame straight out of the receive buffer.
#pragma once

#include "playbackclient/getstreamconnection.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>

namespace zplay::orv_pro {

// Largest GOP v2 payload accepted from a server before anything is read into
// memory for it; a larger announced size ends the stream with 0xD1040203.
// Engine configuration "pb.max_gop_bytes" (default 64 MiB).
uint32_t MaxGOPPayloadBytes();

class CGetGOPv2StreamConnection : public CGetMediaStreamConnectionImpl<CGetGOPv2StreamConnection> {
public:
    explicit CGetGOPv2StreamConnection(const std::shared_ptr<boost::asio::io_context>& io);
    CGetGOPv2StreamConnection(const CGetGOPv2StreamConnection&) = delete;
    CGetGOPv2StreamConnection& operator=(const CGetGOPv2StreamConnection&) = delete;

    bool IsSourceTypeSupported(int32_t type) override;
    // A loopback host goes to the local playback daemon (127.0.0.1:10217,
    // plain TCP) when the engine enables it.
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                 const std::string& request) override;

    static constexpr uint32_t kPauseAfterFrameMs = 0;
    int64_t FrameLength(const uint8_t* data, size_t have);
    int32_t HandleFrame(const uint8_t* frame, size_t length);

    // Overrides the payload cap of this connection (tests).
    void SetMaxPayloadBytes(uint32_t bytes) { m_maxPayload = bytes; }

private:
    uint32_t m_maxPayload;
};

// With a deleter, the deleter alone disposes of the connection once its last
// reference (the owner's or a pending operation's) is gone.
std::shared_ptr<CGetGOPv2StreamConnection>
CreateGOPv2StreamConnection(MediaStreamConnectionDeleter deleter, const std::shared_ptr<boost::asio::io_context>& io);

} // namespace zplay::orv_pro
