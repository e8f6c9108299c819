// The get-stream connection of the maker's framed stream of the pro server
// generations (data type 3): frames of a 56-byte frame header and its payload
// after the response head, each handed to the sink's OnFrame in place; a
// header with payload size 0 ends the stream, as does any non-zero answer of
// the sink (its value becomes the result).
#pragma once

#include "playbackclient/getstreamconnection.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>

namespace zplay::orv_pro {

class CGetZoltMediaStreamConnection : public CGetMediaStreamConnectionImpl<CGetZoltMediaStreamConnection> {
public:
    explicit CGetZoltMediaStreamConnection(const std::shared_ptr<boost::asio::io_context>& io);
    CGetZoltMediaStreamConnection(const CGetZoltMediaStreamConnection&) = delete;
    CGetZoltMediaStreamConnection& operator=(const CGetZoltMediaStreamConnection&) = delete;

    // 202 and 302; the factory also makes it for 402.
    bool IsSourceTypeSupported(int32_t type) override;
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                 const std::string& request) override;

    static constexpr uint32_t kPauseAfterFrameMs = 0;
    int64_t FrameLength(const uint8_t* data, size_t have);
    int32_t HandleFrame(const uint8_t* frame, size_t length);
};

std::shared_ptr<CGetZoltMediaStreamConnection>
CreateZoltMediaStreamConnection(MediaStreamConnectionDeleter deleter,
                                const std::shared_ptr<boost::asio::io_context>& io);

} // namespace zplay::orv_pro
