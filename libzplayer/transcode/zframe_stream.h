// Frame stream of a transcoding session: one TCP connection that names the
// session by its id, carries the engine's source frames to the service and
// brings the re-encoded frames back. Every handler runs on one strand of the
// stream I/O service; received frames reach the sink in pooled FFmpeg buffers
// without copying.
#pragma once

#include "core/utils/log_utils.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
}

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace mts {

// Largest session id the session record can carry.
inline constexpr size_t kMaxSessionIdBytes = 60;
// Largest payload accepted in one transcoded frame; a larger announced size is
// a broken stream, not an allocation request.
inline constexpr uint32_t kMaxStreamFramePayload = 32u * 1024u * 1024u;

class IZFrameStreamConnection;

class IZFrameStreamConnectionEvent {
public:
    virtual ~IZFrameStreamConnectionEvent() = default;
    virtual void OnConnected(IZFrameStreamConnection* connection) = 0;
    // packet: null for a non-zero code, else 56-byte header plus payload,
    // valid during the call. A non-zero return closes with that reason.
    virtual int32_t OnFrame(IZFrameStreamConnection* connection, int32_t code, AVPacket* packet) = 0;
};

class IZFrameStreamConnection {
public:
    virtual ~IZFrameStreamConnection() = default;
    virtual void SetTimeout(uint32_t connectingMs, uint32_t streamingMs) = 0;
    virtual void Connect() = 0;
    virtual void Close(int32_t reason) = 0;
    virtual int32_t WriteFrame(const AVPacket* packet) = 0;
    virtual int32_t GetResult() const = 0;
};

class CZFrameStreamConnection : public IZFrameStreamConnection,
                                public std::enable_shared_from_this<CZFrameStreamConnection> {
public:
    CZFrameStreamConnection(uint32_t instance, const std::shared_ptr<boost::asio::io_context>& io, std::string host,
                            uint16_t streamPort, std::string sessionId,
                            std::shared_ptr<IZFrameStreamConnectionEvent> sink);
    ~CZFrameStreamConnection() override;

    void SetTimeout(uint32_t connectingMs, uint32_t streamingMs) override;
    void Connect() override;
    void Close(int32_t reason) override;
    int32_t WriteFrame(const AVPacket* packet) override;
    int32_t GetResult() const override { return m_result.load(); }

    // Buffer size of the receive pool (grows, never shrinks).
    size_t ReceiveBufferSize() const { return m_poolBufferSize.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void DoConnect();
    void OnEndpointConnected(const boost::system::error_code& ec);
    void OnSessionWritten(const boost::system::error_code& ec, size_t bytes);
    void OnSessionCode(const boost::system::error_code& ec, size_t bytes);
    void ReadFrameCode();
    void OnFrameCode(const boost::system::error_code& ec, size_t bytes);
    void OnHeader(const boost::system::error_code& ec, size_t bytes);
    void OnPayload(const boost::system::error_code& ec, size_t bytes);
    void DoWrite(AVPacket* packet);
    void OnWritten(const boost::system::error_code& ec, size_t bytes);
    void ArmOperationTimer(uint32_t ms, bool connecting);
    void OnOperationTimer(const boost::system::error_code& ec, bool connecting, uint32_t ms);
    void DoClose(int32_t reason);
    bool Closed() const { return m_closed.load() != 0; }
    void Profile(const char* step, Clock::time_point start, const std::string& suffix) const;

    CLogger1 m_log;
    CLogger1 m_profile;
    std::atomic<uint8_t> m_closed{1};
    std::atomic<bool> m_connectPending{false}; // Connect posted, DoConnect not run yet
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    std::string m_host;
    uint16_t m_port;
    std::string m_sessionId;
    uint32_t m_connectingTimeoutMs = 1000;
    uint32_t m_streamingTimeoutMs = 1000;
    std::shared_ptr<IZFrameStreamConnectionEvent> m_sink;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_operationTimer;
    boost::asio::steady_timer m_lifetimeTimer;
    int32_t m_code = 0;
    Clock::time_point m_writeStart, m_codeStart, m_headerStart, m_payloadStart;
    uint8_t m_sessionRecord[64] = {};
    std::atomic<size_t> m_poolBufferSize{0x41000};
    AVBufferPool* m_pool = nullptr;
    AVBufferRef* m_receiveBuffer = nullptr;
    AVPacket* m_receivePacket = nullptr;
    AVPacket* m_sendPacket = nullptr;
    std::deque<AVPacket*> m_sendQueue; // frames behind the one being written
    uint32_t m_sendSize = 0;
    std::atomic<int32_t> m_result{1};
    bool m_closeDone = false; // the close step ran; later ones keep its reason
};

} // namespace mts
