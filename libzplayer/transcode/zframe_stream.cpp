/*
 * Carries frames to and from a transcoding service over one TCP connection, using Boost.Asio.
 * Connecting resolves the host if needed, sends the session id as a length-prefixed record and
 * waits for a zero code; after that a read loop takes a four-byte code, then a 56-byte header and
 * its payload, and hands the packet to the sink. Writes run beside that loop, one at a time, with
 * later frames queued. Public calls post their work to a strand on which the handlers also run, so
 * the connection's state needs no mutex. Failures and non-zero sink results end in DoClose, after
 * which the handlers still pending see the closed flag and return.
 */
#include "transcode/zframe_stream.h"

#include <zcom/result_codes.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

namespace mts {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kHeaderSize = 56;
constexpr size_t kPadding = AV_INPUT_BUFFER_PADDING_SIZE;

// Assembles a little-endian value byte by byte, so neither the host's byte order nor the pointer's
// alignment matters. Bytes 10 27 00 00 (hex) give 0x2710, that is 10000.
uint32_t LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Integer division drops the remainder, so an exact multiple stays as it is: 4096 gives 4096,
// while 4097 gives 8192 / 4096 * 4096 = 8192.
size_t RoundUp4096(size_t n)
{
    return (n + 4095) / 4096 * 4096;
}

} // namespace

// The resolver, the socket and both timers are built on the same strand, so their completion
// handlers never run at the same time even when several threads run the io_context. Nothing is
// started here, because the handlers need shared_from_this(), which works only once a shared_ptr
// owns the object.
CZFrameStreamConnection::CZFrameStreamConnection(uint32_t instance, const std::shared_ptr<asio::io_context>& io,
                                                 std::string host, uint16_t streamPort, std::string sessionId,
                                                 std::shared_ptr<IZFrameStreamConnectionEvent> sink)
    : m_log("mts.zframe.stream", instance), m_profile("mts.zframe.stream.profile", instance),
      m_strand(asio::make_strand(*io)), m_host(std::move(host)), m_port(streamPort), m_sessionId(std::move(sessionId)),
      m_sink(std::move(sink)), m_resolver(m_strand), m_socket(m_strand), m_operationTimer(m_strand),
      m_lifetimeTimer(m_strand)
{
    m_pool = av_buffer_pool_init(m_poolBufferSize.load(), nullptr);
    m_receivePacket = av_packet_alloc();
    m_log.Trace("create %p", static_cast<void*>(this));
}

CZFrameStreamConnection::~CZFrameStreamConnection()
{
    m_log.Trace("destroy %p", static_cast<void*>(this));
    av_buffer_unref(&m_receiveBuffer);
    av_packet_free(&m_receivePacket);
    av_packet_free(&m_sendPacket);
    for (AVPacket* p : m_sendQueue)
        av_packet_free(&p);
    // Buffers still referenced by the sink stay valid: the pool is freed once
    // the last of them comes back.
    av_buffer_pool_uninit(&m_pool);
}

// The values are read when a timer is armed: the connecting one in DoConnect, the streaming one at
// each DoWrite. A wait already running keeps its old limit.
void CZFrameStreamConnection::SetTimeout(uint32_t connectingMs, uint32_t streamingMs)
{
    m_connectingTimeoutMs = connectingMs;
    m_streamingTimeoutMs = streamingMs;
}

void CZFrameStreamConnection::Connect()
{
    if (!Closed() || m_socket.is_open())
        return;
    // Set before the post, so that a Close() made right after this call already sees a connect
    // under way.
    m_connectPending = true;
    asio::post(m_strand, [self = shared_from_this()] { self->DoConnect(); });
}

void CZFrameStreamConnection::Close(int32_t reason)
{
    // A connect still waiting for the strand counts as open: the close is
    // queued behind it, else the connection would come up afterwards and
    // never end. The pending flag is read first; DoConnect clears it only
    // after marking the connection open.
    if (!m_connectPending.load() && Closed())
        return;
    asio::post(m_strand, [self = shared_from_this(), reason] { self->DoClose(reason); });
}

// Returning 0 means only that the frame was handed to the strand; a later send failure shows up as
// the connection closing. The packet must hold at least the 56-byte header, since DoWrite reads
// the payload size at offset 52.
int32_t CZFrameStreamConnection::WriteFrame(const AVPacket* packet)
{
    if (Closed())
        return ZCOM_E_FAIL;
    if (!packet || !packet->data || packet->size < static_cast<int>(kHeaderSize))
        return ZCOM_E_INVALIDARG;
    // The caller keeps its own packet. For a reference-counted packet the new reference shares the
    // same bytes, so they must not be changed until the write is over; a packet without a buffer
    // reference is copied.
    AVPacket* ref = av_packet_alloc();
    if (!ref || av_packet_ref(ref, packet) < 0) {
        av_packet_free(&ref);
        return ZCOM_E_OUTOFMEMORY;
    }
    // From here DoWrite owns the reference and either sends, queues or frees it.
    asio::post(m_strand, [self = shared_from_this(), ref] { self->DoWrite(ref); });
    return 0;
}

// ------------------------------------------------------------- connecting

void CZFrameStreamConnection::DoConnect()
{
    m_closed = 0;
    m_connectPending = false;
    // The wait's handler does nothing but hold a shared_ptr, which keeps the connection alive
    // while no other operation is pending. The delay of about 49.7 days is never meant to run out:
    // DoClose cancels it and so drops the reference.
    m_lifetimeTimer.expires_after(std::chrono::milliseconds(4294967295LL));
    m_lifetimeTimer.async_wait([self = shared_from_this()](const boost::system::error_code&) {});
    av_buffer_unref(&m_receiveBuffer);
    av_packet_unref(m_receivePacket);
    if (m_sessionId.size() > kMaxSessionIdBytes) {
        // The record's length field would not match the bytes sent and the
        // service would read frame data as the id.
        m_log.Error("session id of %zu bytes is longer than %zu bytes; refused.", m_sessionId.size(),
                    kMaxSessionIdBytes);
        DoClose(ZCOM_E_INVALIDARG);
        return;
    }
    // One limit covers resolving, connecting, sending the session record and reading its answer;
    // OnSessionCode cancels it.
    ArmOperationTimer(m_connectingTimeoutMs, true);

    auto self = shared_from_this();
    boost::system::error_code parseError;
    auto address = asio::ip::make_address(m_host, parseError);
    // A numeric address goes straight to the socket; only a host name needs the resolver.
    if (!parseError) {
        m_socket.async_connect(tcp::endpoint(address, m_port),
                               [self](const boost::system::error_code& ec) { self->OnEndpointConnected(ec); });
        return;
    }
    m_resolver.async_resolve(m_host, std::to_string(m_port),
                             [self](const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
                                 // The connection may have been closed while the lookup was
                                 // running; going on would use the socket after DoClose.
                                 if (self->Closed())
                                     return;
                                 if (ec) {
                                     if (ec != asio::error::operation_aborted)
                                         self->m_log.Error("resolve: %s", ec.message());
                                     self->DoClose(ZPLAYER_E_RESOLVE);
                                     return;
                                 }
                                 asio::async_connect(self->m_socket, results,
                                                     [self](const boost::system::error_code& e, const tcp::endpoint&) {
                                                         self->OnEndpointConnected(e);
                                                     });
                             });
}

void CZFrameStreamConnection::OnEndpointConnected(const boost::system::error_code& ec)
{
    if (Closed())
        return;
    if (ec) {
        m_log.Error("connect: %s", ec.message());
        DoClose(ZPLAYER_E_CONNECT);
        return;
    }
    boost::system::error_code ignored;
    m_socket.set_option(asio::socket_base::keep_alive(true), ignored);
    m_socket.set_option(tcp::no_delay(true), ignored);
    // The record is a four-byte length followed by the id without a terminator, so an id of 36
    // bytes makes a write of 40. DoConnect has already refused ids that are too long, which bounds
    // the copy. The record is a member because its bytes must stay valid until the asynchronous
    // write completes.
    const uint32_t n = static_cast<uint32_t>(m_sessionId.size());
    m_log.Trace("async write session (%u): %s", n, m_sessionId);
    std::memset(m_sessionRecord, 0, sizeof m_sessionRecord);
    std::memcpy(m_sessionRecord, &n, 4);
    std::memcpy(m_sessionRecord + 4, m_sessionId.data(), n);
    asio::async_write(
        m_socket, asio::buffer(m_sessionRecord, std::min<size_t>(n + 4, sizeof m_sessionRecord)),
        [self = shared_from_this()](const boost::system::error_code& e, size_t k) { self->OnSessionWritten(e, k); });
}

void CZFrameStreamConnection::OnSessionWritten(const boost::system::error_code& ec, size_t bytes)
{
    if (Closed())
        return;
    if (ec) {
        m_log.Error("write session (%zu): %s", bytes, ec.message());
        DoClose(ZPLAYER_E_SEND_REQUEST);
        return;
    }
    m_log.Trace("async read session error code");
    asio::async_read(
        m_socket, asio::buffer(&m_code, 4),
        [self = shared_from_this()](const boost::system::error_code& e, size_t k) { self->OnSessionCode(e, k); });
}

void CZFrameStreamConnection::OnSessionCode(const boost::system::error_code& ec, size_t bytes)
{
    if (Closed())
        return;
    if (ec) {
        m_log.Error("read session error code (%zu): %s", bytes, ec.message());
        DoClose(ZCOM_E_FAILED);
        return;
    }
    m_operationTimer.cancel();
    if (m_code != 0) {
        m_log.Error("session error code is not zero: 0x%08x", m_code);
        DoClose(ZCOM_E_FAILED);
        return;
    }
    m_log.Debug("session error code: 0x%08x", m_code);
    // The sink hears of the connection before the first read is started, so OnConnected always
    // comes before any OnFrame.
    m_sink->OnConnected(this);
    ReadFrameCode();
}

// ------------------------------------------------------------- reading

void CZFrameStreamConnection::ReadFrameCode()
{
    // Starts one round of the read loop. The next round begins only after the sink has returned
    // from OnFrame, so a slow sink holds back reading, and replies reach it one at a time in
    // stream order.
    if (Closed())
        return;
    m_codeStart = Clock::now();
    asio::async_read(
        m_socket, asio::buffer(&m_code, 4),
        [self = shared_from_this()](const boost::system::error_code& e, size_t k) { self->OnFrameCode(e, k); });
}

void CZFrameStreamConnection::OnFrameCode(const boost::system::error_code& ec, size_t bytes)
{
    if (Closed())
        return;
    if (ec) {
        m_log.Error("read frame code (%zu): %s", bytes, ec.message());
        DoClose(ZCOM_E_FAILED);
        return;
    }
    // A non-zero code is a complete reply with no header or payload behind it, so the next four
    // bytes are again a code. The sink gets it with a null packet, and the streaming timer stops
    // because the service has answered.
    if (m_code != 0) {
        m_operationTimer.cancel();
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "(0x%08x)", static_cast<uint32_t>(m_code));
        Profile("read frame code", m_codeStart, suffix);
        const int32_t r = m_sink->OnFrame(this, m_code, nullptr);
        // Zero from the sink continues the loop. Any other value closes the connection and becomes
        // the close reason; a negative one is logged as an error, a positive one as a trace.
        if (r != 0) {
            if (r < 0)
                m_log.Error("read frame code: user abort cuz 0x%08x.", r);
            else
                m_log.Trace("read frame code: user abort cuz 0x%08x.", r);
            DoClose(r);
            return;
        }
        ReadFrameCode();
        return;
    }
    Profile("read frame code", m_codeStart, {});
    // The header goes directly into a pool buffer, so that header and payload end up contiguous in
    // one packet. The operation timer keeps running here, so a frame that stalls halfway still
    // times out.
    av_buffer_unref(&m_receiveBuffer);
    m_receiveBuffer = av_buffer_pool_get(m_pool);
    if (!m_receiveBuffer) {
        m_log.Error("read frame code: no receive buffer");
        DoClose(ZCOM_E_FAILED);
        return;
    }
    m_headerStart = Clock::now();
    asio::async_read(
        m_socket, asio::buffer(m_receiveBuffer->data, kHeaderSize),
        [self = shared_from_this()](const boost::system::error_code& e, size_t k) { self->OnHeader(e, k); });
}

void CZFrameStreamConnection::OnHeader(const boost::system::error_code& ec, size_t bytes)
{
    if (Closed())
        return;
    if (ec) {
        m_log.Error("read frame hdr (%zu): %s", bytes, ec.message());
        DoClose(ZCOM_E_FAILED);
        return;
    }
    const uint32_t payloadSize = LoadU32(m_receiveBuffer->data + 52);
    const uint32_t key = LoadU32(m_receiveBuffer->data + 4);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "(%zu, %u)", bytes, payloadSize);
    Profile("read hdr", m_headerStart, suffix);
    // The size comes from the stream, so it is bounded before it decides an allocation or an
    // offset.
    if (payloadSize > kMaxStreamFramePayload) {
        m_log.Error("read frame hdr (%zu): payload size %u exceeds the limit of %u bytes", bytes, payloadSize,
                    kMaxStreamFramePayload);
        DoClose(ZCOM_E_FAILED);
        return;
    }
    // With a padding of 64 bytes, a payload of 10000 needs 56 + 10000 + 64 = 10120 bytes, which
    // rounds up to a pool of 12288-byte buffers. The pool only grows, so later frames up to that
    // size reuse it.
    const size_t needed = kHeaderSize + payloadSize + kPadding;
    if (needed > m_poolBufferSize.load()) {
        const size_t size = RoundUp4096(needed);
        AVBufferPool* pool = av_buffer_pool_init(size, nullptr);
        AVBufferRef* buffer = pool ? av_buffer_pool_get(pool) : nullptr;
        if (!buffer) {
            av_buffer_pool_uninit(&pool);
            m_log.Error("read frame hdr (%zu): no buffer of %zu bytes", bytes, size);
            DoClose(ZCOM_E_FAILED);
            return;
        }
        // The header has already been taken off the socket, so it must be copied before the old
        // buffer is released. The members change only once the new buffer exists; a failed
        // allocation leaves the old pool in place for the destructor.
        std::memcpy(buffer->data, m_receiveBuffer->data, kHeaderSize);
        av_buffer_unref(&m_receiveBuffer);
        av_buffer_pool_uninit(&m_pool);
        m_pool = pool;
        m_poolBufferSize = size;
        m_receiveBuffer = buffer;
    }
    av_packet_unref(m_receivePacket);
    // The buffer reference moves into the packet, and clearing the member keeps it from being
    // released twice. The size starts at the header's 56 bytes and OnPayload adds the payload, so
    // a payload of 1000 gives a packet of 1056.
    m_receivePacket->buf = m_receiveBuffer;
    m_receiveBuffer = nullptr;
    m_receivePacket->data = m_receivePacket->buf->data;
    m_receivePacket->size = static_cast<int>(kHeaderSize);
    m_receivePacket->flags = key != 0 ? AV_PKT_FLAG_KEY : 0;
    // FFmpeg's bitstream readers may read past the end of the data, so the bytes behind the
    // payload are zeroed. They are not counted in the packet's size.
    std::memset(m_receivePacket->data + kHeaderSize + payloadSize, 0, kPadding);
    m_payloadStart = Clock::now();
    // With nothing more to read, the handler is called directly and the sink gets a packet holding
    // just the header.
    if (payloadSize == 0) {
        OnPayload({}, 0);
        return;
    }
    asio::async_read(
        m_socket, asio::buffer(m_receivePacket->data + kHeaderSize, payloadSize),
        [self = shared_from_this()](const boost::system::error_code& e, size_t k) { self->OnPayload(e, k); });
}

void CZFrameStreamConnection::OnPayload(const boost::system::error_code& ec, size_t bytes)
{
    if (Closed())
        return;
    if (ec) {
        m_log.Error("read frame (%zu): %s", bytes, ec.message());
        av_packet_unref(m_receivePacket);
        DoClose(ZCOM_E_FAILED);
        return;
    }
    // The whole reply has arrived, which ends the streaming limit started by DoWrite.
    m_operationTimer.cancel();
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%8zu", bytes);
    Profile("read frame", m_payloadStart, suffix);
    m_receivePacket->size += static_cast<int>(bytes);
    // The packet is lent for the duration of the call and unreferenced right after it, so a sink
    // that wants the data longer has to take a reference of its own.
    const int32_t r = m_sink->OnFrame(this, 0, m_receivePacket);
    av_packet_unref(m_receivePacket);
    if (r != 0) {
        if (r < 0)
            m_log.Error("read frame: user abort cuz 0x%08x.", r);
        else
            m_log.Trace("read frame: user abort cuz 0x%08x.", r);
        DoClose(r);
        return;
    }
    ReadFrameCode();
}

// ------------------------------------------------------------- writing

void CZFrameStreamConnection::DoWrite(AVPacket* packet)
{
    // The connection may have closed between WriteFrame's check and this turn on the strand, so
    // the reference is released here.
    if (Closed()) {
        av_packet_free(&packet);
        return;
    }
    // The owners write one frame per reply, yet a reply can arrive before the
    // previous write has completed here: later frames wait their turn so the
    // buffer being sent is never replaced.
    if (m_sendPacket) {
        m_sendQueue.push_back(packet);
        return;
    }
    m_sendPacket = packet;
    m_writeStart = Clock::now();
    // Bytes beyond the declared payload are not sent: a packet of 4096 bytes whose header declares
    // 1000 goes out as 1056. Taking the smaller value also keeps the write inside the packet.
    const size_t declared = kHeaderSize + LoadU32(packet->data + 52);
    m_sendSize = static_cast<uint32_t>(std::min(static_cast<size_t>(packet->size), declared));
    // The limit runs from the start of the write until a reply arrives, not just until the bytes
    // are sent; OnWritten therefore leaves the timer alone.
    ArmOperationTimer(m_streamingTimeoutMs, false);
    asio::async_write(
        m_socket, asio::buffer(packet->data, m_sendSize),
        [self = shared_from_this()](const boost::system::error_code& e, size_t k) { self->OnWritten(e, k); });
}

void CZFrameStreamConnection::OnWritten(const boost::system::error_code& ec, size_t bytes)
{
    // Freed before the closed check, since this handler also runs when DoClose has aborted the
    // write. DoWrite also relies on the member being null again, or the next frame would go back
    // into the queue.
    av_packet_free(&m_sendPacket);
    if (Closed())
        return;
    if (ec) {
        m_log.Error("wrote frame (%8zu): %s", bytes, ec.message());
        DoClose(ZCOM_E_FAILED);
        return;
    }
    if (bytes != m_sendSize)
        m_log.Warn("wrote pkt lost: %d => %zu bytes", static_cast<int>(m_sendSize), bytes);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%8zu", bytes);
    Profile("wrote frame", m_writeStart, suffix);
    if (!m_sendQueue.empty()) {
        AVPacket* next = m_sendQueue.front();
        m_sendQueue.pop_front();
        DoWrite(next);
    }
}

// ------------------------------------------------------------- timers, close

void CZFrameStreamConnection::ArmOperationTimer(uint32_t ms, bool connecting)
{
    // Setting a new expiry cancels the wait still pending on this timer, so connecting and
    // streaming share one timer and the latest call decides the limit.
    m_operationTimer.expires_after(std::chrono::milliseconds(ms));
    m_operationTimer.async_wait([self = shared_from_this(), connecting, ms](const boost::system::error_code& ec) {
        self->OnOperationTimer(ec, connecting, ms);
    });
}

void CZFrameStreamConnection::OnOperationTimer(const boost::system::error_code& ec, bool connecting, uint32_t ms)
{
    if (ec == asio::error::operation_aborted || Closed())
        return;
    // A handler may already be queued as expired when the timer is armed again. The expiry then
    // lies in the future, and this old call must not close the connection.
    const auto left = m_operationTimer.expiry() - Clock::now();
    if (!ec && left > Clock::duration::zero())
        return;
    const long long leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    // On a normal expiry the remaining time is zero or less, so the full limit is logged. If the
    // wait failed with 400 ms of 1000 left, it would log 600.
    const long long since = static_cast<long long>(ms) - std::max(0LL, leftMs);
    if (connecting) {
        m_log.Warn("timer: do close cuz connecting timeout (%lld).", since);
        DoClose(ZPLAYER_E_CONNECT_TIMEOUT);
    } else {
        m_log.Warn("timer: do close cuz streaming timeout (%lld).", since);
        DoClose(ZPLAYER_E_STREAM_TIMEOUT);
    }
}

// Runs on the strand and takes effect once, so the first reason is the one kept in m_result. The
// closed flag is set before the cancels, so handlers that complete afterwards return without
// touching the sink.
void CZFrameStreamConnection::DoClose(int32_t reason)
{
    if (m_closeDone)
        return;
    m_closeDone = true;
    m_log.Trace("close conn");
    m_closed = 1;
    m_operationTimer.cancel();
    m_resolver.cancel();
    if (m_socket.is_open()) {
        boost::system::error_code e;
        m_socket.shutdown(tcp::socket::shutdown_both, e);
        // Closing before the connection was established makes shutdown report not_connected, which
        // is expected and not logged.
        if (e && e != asio::error::not_connected)
            m_log.Error("shutdown socket error: %s", e.message());
        m_socket.close(e);
        if (e)
            m_log.Error("close socket error: %s", e.message());
    }
    // Only frames still waiting are freed here. The one being sent must outlive its asynchronous
    // write, so it is left to OnWritten.
    for (AVPacket* p : m_sendQueue)
        av_packet_free(&p);
    m_sendQueue.clear();
    m_result = reason;
    // Ends the wait that keeps the object alive; it can be destroyed once the remaining handlers
    // and outside owners have let go. The result is stored before this.
    m_lifetimeTimer.cancel();
}

void CZFrameStreamConnection::Profile(const char* step, Clock::time_point start, const std::string& suffix) const
{
    // Microseconds are divided as a double to keep the fraction: 1234 µs is logged as 1.23 ms.
    const double ms =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()) /
        1000.0;
    if (suffix.empty())
        m_profile.Trace("%15s: %6.2f ms", step, ms);
    else
        m_profile.Trace("%15s: %6.2f ms %s", step, ms, suffix);
}

} // namespace mts
