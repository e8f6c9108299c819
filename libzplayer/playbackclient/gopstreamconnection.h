// The GOP stream connection of the pro server generations: whole
// first-generation GOPs (core/media/wendix_records.h) after the response
// head, each handed to the sink's OnGOPFrame; end of stream, an end marker,
// open later (the recording reached the present) or the sink's refusal end
// it. Between two GOPs it waits 1 ms on a timer, without holding the I/O
// thread.
#pragma once

#include "playbackclient/getstreamconnection.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>

namespace zplay::orv_pro {

// Largest GOP data accepted from a server before anything is read into
// memory for it; more ends the stream with 0xD1040203. Engine configuration
// "pb.max_gop_bytes" (default 64 MiB).
uint32_t MaxGOPDataBytes();

class CGetGOPMediaStreamConnection : public CGetMediaStreamConnectionImpl<CGetGOPMediaStreamConnection> {
public:
    explicit CGetGOPMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io);
    CGetGOPMediaStreamConnection(const CGetGOPMediaStreamConnection&) = delete;
    CGetGOPMediaStreamConnection& operator=(const CGetGOPMediaStreamConnection&) = delete;

    bool IsSourceTypeSupported(int32_t type) override;
    // A loopback host goes to the local playback daemon when the engine
    // enables it.
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                 const std::string& request) override;

    static constexpr uint32_t kPauseAfterFrameMs = 1;
    int64_t FrameLength(const uint8_t* data, size_t have);
    int32_t HandleFrame(const uint8_t* frame, size_t length);

    void SetMaxDataBytes(uint32_t bytes) { m_maxData = bytes; }

private:
    uint32_t m_maxData;
};

std::shared_ptr<CGetGOPMediaStreamConnection>
CreateGOPMediaStreamConnection(MediaStreamConnectionDeleter deleter,
                               const std::shared_ptr<boost::asio::io_context>& io);

} // namespace zplay::orv_pro
