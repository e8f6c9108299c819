// The machinery of every playback get-stream connection: one HTTP or HTTPS
// GET whose response is a status line, header lines, an error-code line and
// then frames until the server ends the stream, the connection fails or times
// out, or its owner closes it. Everything after Open runs on the connection's
// own strand of the I/O context given at creation.
//
// CGetMediaStreamConnectionImpl<T> carries the connection through resolve,
// connect, TLS handshake, request, response head and frame loop; T supplies
// its frame format:
//   int64_t FrameLength(const uint8_t* data, size_t have)
//       total bytes of the frame at the front of the buffer (the header size
//       while the header is incomplete), or a negative close code when the
//       announced sizes are refused;
//   int32_t HandleFrame(const uint8_t* frame, size_t length)
//       0 to read the next frame, any other value closes with it;
//   bool IsSourceTypeSupported(int32_t);
//   static constexpr uint32_t kPauseAfterFrameMs
//       a timer wait between two frames (0: none); the I/O thread is not held.
// Optional in T:
//   bool ReadsAtMost() const
//       true while the length answered is only an upper bound (a text head
//       still being scanned): the next read takes what arrives, up to it;
//   static constexpr bool kOneFrame
//       a snapshot connection: one frame, then a close with the sink's
//       answer (0 too); the time-outs are watched by a 500 ms tick from the
//       start of the connect phase and of the streaming phase (after the
//       error-code line), and the head's failures carry the snapshot codes.
// T derives from this template, which holds the only (weak) self reference:
// every pending operation holds a strong one.
#pragma once

#include "core/media/media_stream_connection_interfaces.h"
#include "core/media/request_utils.h"
#include "core/media/tls_client.h"
#include "core/utils/log_utils.h"
#include "playbackclient/sessionrequest.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zplay {

// Result codes of the get-stream connections.
inline constexpr int32_t kConnResolve = static_cast<int32_t>(0xD1040100u);
// These codes name the step that failed, not the cause. The system's error text goes to the log,
// and the HTTP status and the server's own code are kept separately for GetResponseStatus and
// GetServerReturnCode.
inline constexpr int32_t kConnConnect = static_cast<int32_t>(0xD1040101u);
inline constexpr int32_t kConnHandshake = static_cast<int32_t>(0xD1040102u);
inline constexpr int32_t kConnWrite = static_cast<int32_t>(0xD1040103u);
inline constexpr int32_t kConnStatusLine = static_cast<int32_t>(0xD1040104u);
inline constexpr int32_t kConnHttpStatus = static_cast<int32_t>(0xD1040105u);
// The snapshot connections use this for a failed read of the header or error-code lines, where the
// others report kConnHead.
inline constexpr int32_t kConnHeadRead = static_cast<int32_t>(0xD1040106u);
inline constexpr int32_t kConnCodeParse = static_cast<int32_t>(0xD1040107u);
inline constexpr int32_t kConnHead = static_cast<int32_t>(0xD1040109u);
inline constexpr int32_t kConnNegativeCode = static_cast<int32_t>(0xD104010Au);
// Also the result when the server closes the connection in the frame loop, since the end of the
// TCP stream reaches the read as an error.
inline constexpr int32_t kConnReadFrame = static_cast<int32_t>(0xD104010Du);
inline constexpr int32_t kConnConnectTimeout = static_cast<int32_t>(0xD104010Eu);
inline constexpr int32_t kConnStreamTimeout = static_cast<int32_t>(0xD104010Fu);
inline constexpr int32_t kConnFrameData = static_cast<int32_t>(0xD1040203u);
inline constexpr int32_t kConnEndOfStream = static_cast<int32_t>(0xD1040401u);
inline constexpr int32_t kConnOpenLater = static_cast<int32_t>(0xD104F004u);

// The response head (status line, header lines, error-code line) may not
// grow past this.
inline constexpr size_t kMaxStreamHeadBytes = 1024 * 1024;

using MediaStreamConnectionDeleter = std::function<void(zplayer::IGetMediaStreamConnection*)>;

namespace detail {
// End of the header block: the earliest of "\n\n\n" and "\r\n\r\n\n".
struct HeaderBlockEnd {
    // A match cut off by the end of the data counts as no match, so the caller has to look at
    // those bytes again once more have arrived.
    template <class Iterator> static bool At(Iterator i, Iterator end, std::string_view what)
    {
        for (char c : what) {
            if (i == end || *i != c)
                return false;
            ++i;
        }
        return true;
    }
    // Follows asio's match-condition contract: the position after the match with true, or the
    // position to resume from with false.
    template <class Iterator> std::pair<Iterator, bool> operator()(Iterator begin, Iterator end) const
    {
        for (Iterator i = begin; i != end; ++i) {
            if (At(i, end, "\n\n\n"))
                return {i + 3, true};
            if (At(i, end, "\r\n\r\n\n"))
                return {i + 5, true};
        }
        // Resume a few bytes back next time: a terminator may be split
        // across reads.
        return {end - begin > 4 ? end - 4 : begin, false};
    }
};

// Bytes up to and including the earliest header terminator, or 0.
inline size_t HeaderBlockLength(std::string_view s)
{
    // Repeats the search of HeaderBlockEnd on the finished buffer. In "A: b\r\n\r\n\n0\n" the
    // second form is found at 4, so the length is 9 and "0\n" is left for the error-code line.
    const size_t lf = s.find("\n\n\n");
    const size_t crlf = s.find("\r\n\r\n\n");
    const size_t a = lf == std::string_view::npos ? std::string_view::npos : lf + 3;
    const size_t b = crlf == std::string_view::npos ? std::string_view::npos : crlf + 5;
    const size_t end = std::min(a, b);
    return end == std::string_view::npos ? 0 : end;
}

// The number must start the line and be followed directly by the line feed: "-5\n" gives -5, while
// " 5\n", "5\r\n" and a number beyond 32 bits are refused.
inline bool ParseErrorCodeLine(std::string_view line, int32_t& value)
{
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    return ec == std::errc() && end != line.data() && end < line.data() + line.size() && *end == '\n';
}
} // namespace detail

} // namespace zplay

namespace boost::asio {
// Without this trait async_read_until would not accept the functor as a match condition, because
// it declares no result_type.
template <> struct is_match_condition<zplay::detail::HeaderBlockEnd> : std::true_type {
};
} // namespace boost::asio

namespace zplay {

// One run goes from Open to the first DoClose, and the object can then be opened again. Handlers
// run on m_strand and need no lock among themselves. The atomics and m_fieldsMutex cover what the
// owner's threads read or write at the same time.
template <class T>
class CGetMediaStreamConnectionImpl : public zplayer::IGetMediaStreamConnection,
                                      public std::enable_shared_from_this<CGetMediaStreamConnectionImpl<T>>,
                                      public CLogger1 {
    using tcp = boost::asio::ip::tcp;
    using error_code = boost::system::error_code;
    using Clock = std::chrono::steady_clock;

public:
    ~CGetMediaStreamConnectionImpl() override = default;

    // Makes a T (its constructor takes the I/O context first) owned by a
    // shared pointer whose deleter, when given, disposes of it.
    template <class... A>
    static std::shared_ptr<T> Create(const std::shared_ptr<boost::asio::io_context>& io,
                                     MediaStreamConnectionDeleter deleter, A&&... args)
    {
        // The constructor dereferences the context to make the strand, so a null one has to be
        // refused here.
        if (!io)
            return nullptr;
        try {
            std::shared_ptr<T> conn;
            // Either way a shared pointer owns the object from the start, which shared_from_this
            // in Open and Close depends on. A given deleter takes over the disposal completely;
            // nothing else deletes the object.
            if (deleter)
                conn = std::shared_ptr<T>(new T(io, std::forward<A>(args)...),
                                          [deleter](T* p) { deleter(static_cast<IGetMediaStreamConnection*>(p)); });
            else
                conn = std::make_shared<T>(io, std::forward<A>(args)...);
            return conn;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // Null selects the do-nothing sink, so code using Sink() needs no null check. The pointer is
    // not owned: a sink must outlive the callbacks or be replaced first.
    void SetEvent(zplayer::IMediaStreamEvent* sink) override
    {
        m_sink.store(sink ? sink : zplayer::GetNullMediaStreamConnectionEvent());
    }

    // Values under one second are raised to it, so 0 does not mean "no time-out" but 1000 ms. The
    // fields are plain integers read on the strand, so set them before Open.
    void SetTimeout(uint32_t connectMs, uint32_t streamMs) override
    {
        m_connectTimeoutMs = connectMs < 1000 ? 1000 : connectMs;
        m_streamTimeoutMs = streamMs < 1000 ? 1000 : streamMs;
    }

    // Returns 0 once the run is queued, which says nothing yet about the connection; later
    // failures show in GetResult. The second 16-bit argument is ignored.
    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t, const std::string& request) override
    {
        if (host.empty() || port == 0 || request.empty()) {
            m_result = static_cast<int32_t>(0xD1000003u);
            return m_result;
        }
        // m_closed is false while a run is active, and m_starting covers the gap between this call
        // and Start on the strand. Together they refuse a second Open in both states. The exchange
        // is skipped while a run is active, so m_starting is not left set.
        if (!m_closed.load() || m_starting.exchange(true)) {
            m_result = static_cast<int32_t>(0xD100FFFFu);
            return m_result;
        }
        {
            std::lock_guard lock(m_fieldsMutex);
            m_host = host;
            m_port = port;
            m_https = tls;
            m_request = request;
            m_reason.clear();
        }
        m_status = 0;
        m_returnCode = 0;
        m_result = 0;
        // Frees the slot for this run's close code. This and the resets above have to precede the
        // post, since Start may run on an I/O thread at once.
        m_closeStored = false;
        boost::asio::post(m_strand, [self = this->shared_from_this()] { self->Start(); });
        return 0;
    }

    // Posts a close with this code; the first close of a run keeps its code,
    // so a close after a failure does not turn it into success.
    int32_t Close(int32_t code) override
    {
        // Posting keeps the socket and timers on the strand and lets any thread call this,
        // including a sink inside a callback. GetResult may therefore still show the old value
        // when Close returns.
        boost::asio::post(m_strand, [self = this->shared_from_this(), code] { self->DoClose(code); });
        return 0;
    }

    // The status is 0 until the status line of the current run was parsed. The text needs the lock
    // because a string cannot be copied while the strand assigns it.
    uint32_t GetResponseStatus(std::string* reason) override
    {
        if (reason) {
            std::lock_guard lock(m_fieldsMutex);
            *reason = m_reason;
        }
        return m_status;
    }
    int32_t GetServerReturnCode() override { return m_returnCode; }
    int32_t GetResult() override { return m_result; }

protected:
    // The resolver, socket and both timers are built on the strand, so their handlers are
    // serialized without being bound one by one. m_strand has to stay declared ahead of them, as
    // members are initialized in declaration order.
    CGetMediaStreamConnectionImpl(const std::shared_ptr<boost::asio::io_context>& io, const char* loggerName,
                                  uint32_t instance)
        : CLogger1(loggerName, instance), m_io(io), m_strand(boost::asio::make_strand(*io)),
          m_sink(zplayer::GetNullMediaStreamConnectionEvent()), m_resolver(m_strand), m_socket(m_strand),
          m_timer(m_strand), m_pause(m_strand)
    {
    }

    zplayer::IMediaStreamEvent* Sink() const { return m_sink.load(); }
    // Called from HandleFrame this still includes the frame being handled, which is erased after
    // that call returns.
    size_t Buffered() const { return m_buf.size(); }
    std::string Host()
    {
        std::lock_guard lock(m_fieldsMutex);
        return m_host;
    }

    static constexpr bool OneFrame()
    {
        // Looks for the optional constant at compile time, so a T that does not declare it counts
        // as a connection with many frames.
        if constexpr (requires { T::kOneFrame; })
            return T::kOneFrame;
        else
            return false;
    }
    // Called by T on the strand.
    void CloseNow(int32_t code) { DoClose(code); }

private:
    enum class Phase { Connect, Stream };

    // Calls f with the TLS stream or the plain socket. The two have different types, so f must be
    // a generic lambda that compiles for both.
    template <class F> void WithStream(F&& f)
    {
        if (m_tls)
            f(*m_tls);
        else
            f(m_socket);
    }

    // Used by the handlers up to the error-code line. When it is true the handler just returns,
    // because whoever closed the connection has dealt with the result already.
    bool Closed(const error_code& ec) const { return m_closed.load() || ec == boost::asio::error::operation_aborted; }

    // An aborted operation is not logged, as it results from a cancel and not from the network.
    void Fail(const error_code& ec, const char* what, int32_t code)
    {
        if (ec != boost::asio::error::operation_aborted)
            Error("%s: %s", what, FormatErrorCode(ec));
        DoClose(code);
    }

    // First step of a run on the strand. It clears what the previous run left, starts the connect
    // time-out and then resolves the host, or connects directly when the host is an address.
    void Start()
    {
        // Cleared before the check below, so a run that ends right there does not block the next
        // Open. The order inside that check matters as well: with a close code already stored, the
        // exchange is skipped and m_closed stays true.
        m_starting = false;
        // A close posted before this start ends the run before it began.
        if (m_closeStored.load() || !m_closed.exchange(false))
            return;
        error_code ec;
        if (m_socket.is_open())
            m_socket.close(ec);
        std::string host;
        {
            std::lock_guard lock(m_fieldsMutex);
            host = m_host;
        }
        if (m_https) {
            // A new context and stream are made for each run, because a TLS stream cannot be used
            // for a second handshake.
            m_tlsContext = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
            m_tlsContext->set_default_verify_paths(ec); // without a store the handshake fails
            m_tls = std::make_shared<boost::asio::ssl::stream<tcp::socket&>>(m_socket, *m_tlsContext);
            // Has to come before the handshake, which is where the server's certificate is
            // checked.
            zplayer::VerifyServerOf(*m_tls, host, m_port);
        } else {
            // An empty m_tls is what makes WithStream and Connect choose the plain socket, so a
            // stream left from an earlier HTTPS run must go.
            m_tls.reset();
            m_tlsContext.reset();
        }
        m_buf.clear();
        if constexpr (OneFrame()) {
            m_phase = Phase::Connect;
            m_phaseStart = Clock::now();
            ArmTick();
        } else {
            // This one timer covers resolve, connect, handshake, request and the whole response
            // head, since it is not armed again before PumpFrames starts. With the default 60000
            // ms, a server that accepts after 50 seconds has 10 seconds left for the rest.
            ArmTimer(Phase::Connect, m_connectTimeoutMs);
        }
        const auto address = boost::asio::ip::make_address(host, ec);
        if (!ec) {
            Connect({tcp::endpoint(address, m_port)});
            return;
        }
        m_resolver.async_resolve(host, std::to_string(m_port),
                                 [self = this->shared_from_this()](const error_code& e, tcp::resolver::results_type r) {
                                     if (self->Closed(e))
                                         return;
                                     if (e)
                                         return self->Fail(e, "resolve", kConnResolve);
                                     std::vector<tcp::endpoint> endpoints;
                                     for (const auto& entry : r) {
                                         const auto ep = entry.endpoint();
                                         self->Debug(ep.address().is_v4() ? "on_resolve : IPV4 address = %s, port = %d"
                                                                          : "on_resolve : IPV6 address = %s, port = %d",
                                                     ep.address().to_string(), static_cast<int>(ep.port()));
                                         // All addresses are handed on, so the connect can fall
                                         // back to the next one when the first does not answer.
                                         endpoints.push_back(ep);
                                     }
                                     self->Connect(std::move(endpoints));
                                 });
    }

    // async_connect tries the endpoints in order and reports an error after the last has failed.
    // An empty list fails too.
    void Connect(std::vector<tcp::endpoint> endpoints)
    {
        boost::asio::async_connect(
            m_socket, endpoints, [self = this->shared_from_this()](const error_code& e, const tcp::endpoint&) {
                if (self->Closed(e))
                    return;
                if (e)
                    return self->Fail(e, "connect", kConnConnect);
                // Both options are improvements the connection can do without, so a refusal is
                // ignored.
                error_code ignored;
                self->m_socket.set_option(boost::asio::socket_base::keep_alive(true), ignored);
                self->m_socket.set_option(tcp::no_delay(true), ignored);
                if (!self->m_tls)
                    return self->Write();
                // The request may go out only after the handshake. The inner handler copies self,
                // which keeps the object alive after the outer handler is gone.
                self->m_tls->async_handshake(boost::asio::ssl::stream_base::client, [self](const error_code& h) {
                    if (self->Closed(h))
                        return;
                    if (h)
                        return self->Fail(h, "handshake", kConnHandshake);
                    self->Write();
                });
            });
    }

    void Write()
    {
        if constexpr (!OneFrame())
            Trace("write: (%zu)\n%s", m_request.size(), m_request);
        // The buffer refers to m_request without copying it, so the string must not change until
        // the write completes.
        WithStream([&](auto& stream) {
            boost::asio::async_write(stream, boost::asio::buffer(m_request),
                                     [self = this->shared_from_this()](const error_code& e, size_t) {
                                         if (self->Closed(e))
                                             return;
                                         if (e)
                                             return self->Fail(e, "write", kConnWrite);
                                         self->ReadStatusLine();
                                     });
        });
    }

    // Every head read goes through this limit. Once m_buf holds 1048576 bytes without the
    // terminator, async_read_until fails and the run ends, so a server cannot make the buffer grow
    // without bound.
    auto HeadBuffer() { return boost::asio::dynamic_buffer(m_buf, kMaxStreamHeadBytes); }

    void ReadStatusLine()
    {
        WithStream([&](auto& stream) {
            // The read may take in more than the line. n counts the bytes up to and including the
            // CRLF; whatever follows stays in m_buf for the next step.
            boost::asio::async_read_until(
                stream, HeadBuffer(), "\r\n", [self = this->shared_from_this()](const error_code& e, size_t n) {
                    if (self->Closed(e))
                        return;
                    if (e)
                        return self->Fail(e, "read status line", kConnStatusLine);
                    if (n < 2) {
                        self->Error("read status line: first CRLF was not found.");
                        return self->DoClose(kConnStatusLine);
                    }
                    std::string version, reason;
                    uint32_t status = 0;
                    if (!zplayer::ParseHttpStatusLine(self->m_buf.data(), n, &version, &status, &reason)) {
                        self->Error("read status line: parse response line error.");
                        return self->DoClose(kConnStatusLine);
                    }
                    {
                        std::lock_guard lock(self->m_fieldsMutex);
                        self->m_reason = reason;
                    }
                    // Status and reason are stored before the callback, so the sink can query them
                    // from inside it. The lock is released by then, because GetResponseStatus
                    // takes the same non-recursive mutex.
                    self->m_status = status;
                    self->Sink()->OnResponse(self.get(), status, reason);
                    self->m_buf.erase(0, n);
                    // Catches a CloseNow made during the callback. A Close from the sink is merely
                    // posted and takes effect at a later handler.
                    if (self->m_closed.load())
                        return;
                    // Any other status ends the run, 2xx and redirects included, but the sink has
                    // been told about it first.
                    if (status != 200) {
                        self->Error("read status line: status code error: %d (%s) != 200.", static_cast<int>(status),
                                    reason);
                        return self->DoClose(kConnHttpStatus);
                    }
                    self->ReadHeaderLines();
                });
        });
    }

    void ReadHeaderLines()
    {
        WithStream([&](auto& stream) {
            // The header lines are skipped without being interpreted; what counts is where they
            // end. The length is worked out again from the buffer, so the handler ignores the byte
            // count it is given.
            boost::asio::async_read_until(stream, HeadBuffer(), detail::HeaderBlockEnd(),
                                          [self = this->shared_from_this()](const error_code& e, size_t) {
                                              if (self->Closed(e))
                                                  return;
                                              if (e)
                                                  return self->Fail(e, "read header lines",
                                                                    OneFrame() ? kConnHeadRead : kConnHead);
                                              const size_t n = detail::HeaderBlockLength(self->m_buf);
                                              if (n == 0) {
                                                  self->Error("read response: the end of header lines is not found.");
                                                  return self->DoClose(kConnHead);
                                              }
                                              self->m_buf.erase(0, n);
                                              self->ReadErrorCodeLine();
                                          });
        });
    }

    void ReadErrorCodeLine()
    {
        WithStream([&](auto& stream) {
            boost::asio::async_read_until(
                stream, HeadBuffer(), "\n", [self = this->shared_from_this()](const error_code& e, size_t n) {
                    if (self->Closed(e))
                        return;
                    if (e)
                        return self->Fail(e, "read error code line", OneFrame() ? kConnHeadRead : kConnHead);
                    // A length of 1 is a bare line feed, which means the line holds no number.
                    if (n <= 1) {
                        self->Error("read error code line: invalid format: 0x%08x", static_cast<uint32_t>(kConnHead));
                        return self->DoClose(kConnHead);
                    }
                    int32_t code = 0;
                    if (!detail::ParseErrorCodeLine(std::string_view(self->m_buf.data(), n), code)) {
                        constexpr int32_t failure = OneFrame() ? kConnCodeParse : kConnHead;
                        self->Error("read error code line: parse error: 0x%08x", static_cast<uint32_t>(failure));
                        return self->DoClose(failure);
                    }
                    // Stored before the callback and kept after a close, so the owner can read the
                    // server's own code when the result says just kConnNegativeCode.
                    self->m_returnCode = code;
                    self->Sink()->OnReturnCode(self.get(), code);
                    // From here on the front of m_buf is the front of a frame. Bytes that arrived
                    // together with the head are already the start of the first one.
                    self->m_buf.erase(0, n);
                    if (self->m_closed.load())
                        return;
                    // Zero and positive codes both go on to the frames.
                    if (code < 0) {
                        if constexpr (OneFrame())
                            self->Error("read error code line: 0x%08x < 0.(%s)", static_cast<uint32_t>(code),
                                        self->Host());
                        else
                            self->Error("read error code line: 0x%08x (%d) < 0.", static_cast<uint32_t>(code), code);
                        return self->DoClose(kConnNegativeCode);
                    }
                    // The snapshot connections start a new measurement here. The others get theirs
                    // from PumpFrames, which arms the timer for the first frame.
                    if constexpr (OneFrame()) {
                        self->m_phase = Phase::Stream;
                        self->m_phaseStart = Clock::now();
                    }
                    self->PumpFrames(true);
                });
        });
    }

    // Hands every complete frame to T, then reads what the next one misses.
    // The streaming time-out counts from the start of each frame's read.
    void PumpFrames(bool newFrame)
    {
        for (;;) {
            if (m_closed.load())
                return;
            // A continued read passes false and leaves the timer alone, so a server sending a few
            // bytes at a time cannot stretch the limit for one frame.
            if (newFrame && !OneFrame())
                ArmTimer(Phase::Stream, m_streamTimeoutMs);
            // Taken anew in each round, because reading into m_buf or erasing from it can move the
            // bytes.
            const auto* data = reinterpret_cast<const uint8_t*>(m_buf.data());
            const int64_t length = static_cast<T*>(this)->FrameLength(data, m_buf.size());
            if (length < 0)
                return DoClose(static_cast<int32_t>(length));
            // A frame usually takes two reads. With a 56-byte header and an empty buffer the first
            // asks for 56; FrameLength then answers, say, 1056, and the second asks for the
            // missing 1000.
            if (m_buf.size() < static_cast<uint64_t>(length)) {
                const size_t missing = static_cast<size_t>(length) - m_buf.size();
                bool atMost = false;
                if constexpr (requires(const T& t) { t.ReadsAtMost(); })
                    atMost = static_cast<const T*>(this)->ReadsAtMost();
                WithStream([&](auto& stream) {
                    auto done = [self = this->shared_from_this()](const error_code& e, size_t) {
                        // Unlike the head's handlers this tests the flag alone. An abort without a
                        // preceding close therefore still ends the run with kConnReadFrame.
                        if (self->m_closed.load())
                            return;
                        if (e) {
                            if (e != boost::asio::error::operation_aborted)
                                self->Error("read frame (%zu): %s", self->m_buf.size(), FormatErrorCode(e));
                            return self->DoClose(kConnReadFrame);
                        }
                        self->PumpFrames(false);
                    };
                    if (atMost) {
                        // The buffer's maximum is set to the present size plus what is missing, so
                        // the read returns after one byte or more but cannot pass the upper bound
                        // T gave.
                        boost::asio::async_read(stream, boost::asio::dynamic_buffer(m_buf, m_buf.size() + missing),
                                                boost::asio::transfer_at_least(1), std::move(done));
                        return;
                    }
                    // Reads no byte beyond the frame, so the next frame is not started before its
                    // own timer is armed.
                    boost::asio::async_read(stream, boost::asio::dynamic_buffer(m_buf),
                                            boost::asio::transfer_exactly(missing), std::move(done));
                });
                return;
            }
            if constexpr (OneFrame())
                m_phaseStart = Clock::now();
            // T sees the frame in place. The pointer is good until the erase below, so T has to
            // copy whatever it wants to keep.
            const int32_t rc = static_cast<T*>(this)->HandleFrame(data, static_cast<size_t>(length));
            m_buf.erase(0, static_cast<size_t>(length));
            // Closing with 0 happens just for the snapshot connections, where the single frame
            // completes the run successfully.
            if (rc != 0 || OneFrame())
                return DoClose(rc);
            // The stream timer keeps running through the pause, as it is armed again when
            // PumpFrames(true) resumes. The pause has to be well below the stream time-out.
            if constexpr (T::kPauseAfterFrameMs > 0) {
                m_pause.expires_after(std::chrono::milliseconds(T::kPauseAfterFrameMs));
                m_pause.async_wait([self = this->shared_from_this()](const error_code& e) {
                    if (e || self->m_closed.load())
                        return;
                    self->PumpFrames(true);
                });
                return;
            }
            // Frames already in the buffer are handled by looping, not by recursion, so a burst of
            // small ones does not deepen the stack.
            newFrame = true;
        }
    }

    void ArmTimer(Phase phase, uint32_t ms)
    {
        const auto now = Clock::now();
        const auto span = std::chrono::milliseconds(ms);
        // Near the end of the clock's range the sum would overflow, so the expiry is capped at the
        // largest time point.
        m_expiry = (Clock::time_point::max() - now < span) ? Clock::time_point::max() : now + span;
        m_phase = phase;
        // Setting a new expiry cancels the pending wait, whose handler then gets operation_aborted
        // and returns.
        m_timer.expires_at(m_expiry);
        m_timer.async_wait([self = this->shared_from_this()](const error_code& e) {
            if (e == boost::asio::error::operation_aborted || self->m_closed.load())
                return;
            // A wait that expired just before the timer was armed again can no longer be
            // cancelled, and its handler arrives without an error. Comparing with the new m_expiry
            // keeps it from closing a connection that has made progress.
            if (Clock::now() < self->m_expiry)
                return; // armed again for later
            self->Warn("timeout: close cuz timeout.");
            self->DoClose(self->m_phase == Phase::Connect ? kConnConnectTimeout : kConnStreamTimeout);
        });
    }

    // The snapshot connections' watch: every 500 ms, the phase's time-out
    // measured from the phase's start.
    void ArmTick()
    {
        // The limit is noticed at the next tick, so a close can come up to about half a second
        // late: a limit of 1200 ms takes effect at about 1500 ms.
        m_timer.expires_after(std::chrono::milliseconds(500));
        m_timer.async_wait([self = this->shared_from_this()](const error_code& e) {
            if (e == boost::asio::error::operation_aborted || self->m_closed.load())
                return;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - self->m_phaseStart).count();
            const bool streaming = self->m_phase == Phase::Stream;
            const uint32_t limit = streaming ? self->m_streamTimeoutMs : self->m_connectTimeoutMs;
            // A timer error ends the run like a time-out, since without further ticks nothing
            // would watch it.
            if (!e && elapsed < static_cast<int64_t>(limit))
                return self->ArmTick();
            if (streaming) {
                self->Warn("timer: close cuz streaming timeout.");
                self->DoClose(kConnStreamTimeout);
            } else {
                self->Warn("timer: close cuz connecting timeout.");
                self->DoClose(kConnConnectTimeout);
            }
        });
    }

    // Ends the run from any phase and may be called repeatedly. The sink is not notified here; the
    // outcome is read through GetResult. The cancelled operations still deliver their handlers,
    // and each gives up its reference to the object as it finishes.
    void DoClose(int32_t code)
    {
        // Set before anything is cancelled, so the handlers that wake up find the run closed and
        // leave quietly.
        m_closed.exchange(true);
        error_code ec;
        m_timer.cancel();
        m_pause.cancel();
        m_resolver.cancel();
        if (m_socket.is_open()) {
            m_socket.shutdown(boost::asio::socket_base::shutdown_both, ec);
            // A close before the connection was established gives not_connected, which is expected
            // and not worth a log line.
            if (ec && ec != boost::asio::error::not_connected)
                Error(OneFrame() ? "close: shutdown error (%s)" : "close: shutdown error %s", FormatErrorCode(ec));
            m_socket.close(ec);
            if (ec)
                Error(OneFrame() ? "close: close error (%s)" : "close: close error %s", FormatErrorCode(ec));
        }
        // The first code wins. After a stream time-out stored 0xD104010F, an owner's Close(0)
        // leaves it in place. Before any Open the flag is already true, so a Close then stores
        // nothing.
        if (!m_closeStored.exchange(true))
            m_result = code;
    }

    // Shares ownership of the context, so it outlives the strand, socket and timers built on it.
    std::shared_ptr<boost::asio::io_context> m_io;
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    std::atomic<zplayer::IMediaStreamEvent*> m_sink;
    uint32_t m_connectTimeoutMs = 60000;
    uint32_t m_streamTimeoutMs = 30000;
    // True whenever no run is active, including before the first Open.
    std::atomic<bool> m_closed{true};
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_closeStored{true}; // a close of the current run stored its code
    std::mutex m_fieldsMutex;              // host and reason: written by the owner or the strand, read by both
    std::string m_host;
    uint16_t m_port = 0;
    bool m_https = false;
    std::string m_request;
    tcp::resolver m_resolver;
    tcp::socket m_socket;
    std::shared_ptr<boost::asio::ssl::context> m_tlsContext;
    // Works on m_socket by reference, so closing the socket ends the TLS connection too. Declared
    // after the socket so that it is destroyed first.
    std::shared_ptr<boost::asio::ssl::stream<tcp::socket&>> m_tls;
    // Received bytes not yet consumed, used for the head and the frames alike. Each step erases
    // its own part from the front.
    std::string m_buf;
    boost::asio::steady_timer m_timer;
    boost::asio::steady_timer m_pause;
    // The expiry last armed, which a late timer handler compares with the clock. The snapshot
    // connections use m_phaseStart instead.
    Clock::time_point m_expiry{};
    Phase m_phase = Phase::Connect;
    Clock::time_point m_phaseStart{};
    std::atomic<uint32_t> m_status{0};
    std::string m_reason;
    std::atomic<int32_t> m_returnCode{0};
    // 1 until the first Open, 0 while a run goes on, then the code of the close that ended it.
    std::atomic<int32_t> m_result{1};
};

} // namespace zplay
