#include "live/livestreamconnection.h"

#include "core/config/globalresourcemanager.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "core/media/request_utils.h"
#include "core/media/tls_client.h"
#include "core/utils/log_utils.h"
#include "live/livestreamformat.h"

#include <zcom/result_codes.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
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
#include <string>
#include <string_view>
#include <vector>

namespace asio = boost::asio;
using boost::system::error_code;

namespace zplayer {

namespace zlive {

namespace {
CInstanceCounter g_connectionCounter;
constexpr auto kCheckInterval = std::chrono::milliseconds(500);

// The return-code line: blanks, a decimal with an optional sign, then anything
// (the line end). False when no number leads the line or it does not fit a
// result code: a wrapped value could read as acceptance.
bool ParseReturnCodeLine(std::string_view line, int32_t& value)
{
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);
    if (line.size() > 1 && line[0] == '+' && line[1] != '-')
        line.remove_prefix(1);
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    return ec == std::errc() && end != line.data();
}
} // namespace

class CGetMediaStreamConnectionImpl : public IGetMediaStreamConnection,
                                      public std::enable_shared_from_this<CGetMediaStreamConnectionImpl>,
                                      public CLogger1 {
public:
    CGetMediaStreamConnectionImpl(std::shared_ptr<asio::io_context> io, bool returnCodeLine)
        : CLogger1("conn.live", g_connectionCounter.Next()), m_io(std::move(io)), m_strand(asio::make_strand(*m_io)),
          m_sink(GetNullMediaStreamConnectionEvent()), m_resolver(m_strand), m_tcp(m_strand), m_local(m_strand),
          m_timer(m_strand), m_returnCodeLine(returnCodeLine)
    {
        Trace("Construct(0x%p)", static_cast<void*>(this));
    }

    ~CGetMediaStreamConnectionImpl() override { Trace("Destruct(0x%p)", static_cast<void*>(this)); }

    void SetEvent(IMediaStreamEvent* sink) override { m_sink.store(sink ? sink : GetNullMediaStreamConnectionEvent()); }

    void SetTimeout(uint32_t connectTimeoutMs, uint32_t streamTimeoutMs) override
    {
        m_connectTimeoutMs = connectTimeoutMs < 1000 ? 1000 : connectTimeoutMs;
        m_streamTimeoutMs = streamTimeoutMs < 1000 ? 1000 : streamTimeoutMs;
    }

    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t, const std::string& request) override
    {
        if (host.empty() || port == 0 || request.empty()) {
            m_result = ZCOM_E_INVALIDARG;
            return ZCOM_E_INVALIDARG;
        }
        bool idle = false;
        if (!m_busy.compare_exchange_strong(idle, true)) {
            m_result = ZCOM_E_FAIL;
            return ZCOM_E_FAIL;
        }
        m_host = host;
        m_port = port;
        m_useTls = tls;
        m_request = request;
        m_status = 0;
        m_reason.clear();
        m_returnCode = 0;
        m_result = 0;
        asio::post(m_strand, [self = shared_from_this()] { self->Start(); });
        return 0;
    }

    int32_t Close(int32_t code) override
    {
        asio::post(m_strand, [self = shared_from_this(), code] { self->DoClose(code); });
        return 0;
    }

    uint32_t GetResponseStatus(std::string* reason) override
    {
        if (reason)
            *reason = m_reason;
        return m_status;
    }
    int32_t GetServerReturnCode() override { return m_returnCode; }
    int32_t GetResult() override { return m_result; }

protected:
    std::atomic<int32_t> m_result{1};

private:
    using Clock = std::chrono::steady_clock;

    template <class F> void WithStream(F&& f)
    {
        if (m_localMode)
            f(m_local);
        else if (m_tls)
            f(*m_tls);
        else
            f(m_tcp);
    }

    // A handler of this run that may go on: not stopped and not cancelled.
    bool Live(uint64_t run, const error_code& ec) const
    {
        return run == m_run && !m_stopped.load() && ec != asio::error::operation_aborted;
    }

    void Start()
    {
        ++m_run;
        const uint64_t run = m_run;
        const std::string unixPath = CGlobalResourceManager::GetInstance()->GetStringValue("ld.unix_socket_path", "");
        CreateStream();
        m_buf.clear();
        m_lastActivity = Clock::now();
        m_streaming = false;
        ArmTimer(run);

        if (!unixPath.empty() && (m_host == "127.0.0.1" || m_host == "localhost")) {
            m_localMode = true;
            Debug("do_async_resolve : use unix socket %s", unixPath);
            asio::local::stream_protocol::endpoint endpoint;
            try {
                endpoint = asio::local::stream_protocol::endpoint(unixPath);
            } catch (const std::exception& e) {
                // A path longer than a local address holds cannot be used.
                Error("connect: %s", e.what());
                DoClose(ZPLAYER_E_CONNECT);
                return;
            }
            error_code ec;
            if (m_local.is_open())
                m_local.close(ec);
            m_local.async_connect(endpoint, [self = shared_from_this(), run](const error_code& e) {
                if (!self->Live(run, e))
                    return;
                if (e) {
                    self->Error("connect: %s", e.message());
                    self->DoClose(ZPLAYER_E_CONNECT);
                    return;
                }
                self->WriteRequest(run);
            });
            return;
        }
        m_localMode = false;
        error_code ec;
        const auto address = asio::ip::make_address(m_host, ec);
        if (!ec) {
            Connect(run, {asio::ip::tcp::endpoint(address, m_port)});
            return;
        }
        m_resolver.async_resolve(
            m_host, std::to_string(m_port),
            [self = shared_from_this(), run](const error_code& e, asio::ip::tcp::resolver::results_type results) {
                if (!self->Live(run, e))
                    return;
                if (e) {
                    self->Error("resolve: %s", e.message());
                    self->DoClose(ZPLAYER_E_RESOLVE);
                    return;
                }
                std::vector<asio::ip::tcp::endpoint> endpoints;
                for (const auto& r : results) {
                    const auto ep = r.endpoint();
                    self->Debug(ep.address().is_v4()   ? "on_resolve : IPV4 address = %s, port = %d"
                                : ep.address().is_v6() ? "on_resolve : IPV6 address = %s, port = %d"
                                                       : "on_resolve : Unknown type address = %s, port = %d",
                                ep.address().to_string(), static_cast<int>(ep.port()));
                    endpoints.push_back(ep);
                }
                self->Connect(run, std::move(endpoints));
            });
    }

    void CreateStream()
    {
        m_stopped = false;
        error_code ec;
        if (m_tcp.is_open())
            m_tcp.close(ec);
        if (m_useTls) {
            m_tlsContext = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
            m_tlsContext->set_default_verify_paths(ec); // a failure leaves verification to fail later
            m_tls = std::make_shared<asio::ssl::stream<asio::ip::tcp::socket&>>(m_tcp, *m_tlsContext);
            VerifyServerOf(*m_tls, m_host, m_port);
        } else {
            m_tls.reset();
            m_tlsContext.reset();
        }
    }

    void Connect(uint64_t run, std::vector<asio::ip::tcp::endpoint> endpoints)
    {
        asio::async_connect(
            m_tcp, endpoints, [self = shared_from_this(), run](const error_code& e, const asio::ip::tcp::endpoint&) {
                if (!self->Live(run, e))
                    return;
                if (e) {
                    self->Error("connect: %s", e.message());
                    self->DoClose(ZPLAYER_E_CONNECT);
                    return;
                }
                error_code ignored;
                self->m_tcp.set_option(asio::socket_base::keep_alive(true), ignored);
                self->m_tcp.set_option(asio::ip::tcp::no_delay(true), ignored);
                if (!self->m_tls) {
                    self->WriteRequest(run);
                    return;
                }
                self->m_tls->async_handshake(asio::ssl::stream_base::client, [self, run](const error_code& h) {
                    if (!self->Live(run, h))
                        return;
                    if (h) {
                        self->Error("handshake: %s", h.message());
                        self->DoClose(ZPLAYER_E_HANDSHAKE);
                        return;
                    }
                    self->WriteRequest(run);
                });
            });
    }

    void WriteRequest(uint64_t run)
    {
        Trace("write: (%zu)\n%s", m_request.size(), m_request);
        WithStream([&](auto& stream) {
            asio::async_write(stream, asio::buffer(m_request),
                              [self = shared_from_this(), run](const error_code& e, size_t) {
                                  if (!self->Live(run, e))
                                      return;
                                  if (e) {
                                      self->Error("write: %s", e.message());
                                      self->DoClose(ZPLAYER_E_SEND_REQUEST);
                                      return;
                                  }
                                  self->ReadStatusLine(run);
                              });
        });
    }

    template <class H> void ReadLine(const char* delimiter, H&& handler)
    {
        WithStream([&](auto& stream) {
            asio::async_read_until(stream, asio::dynamic_buffer(m_buf, kMaxReplyLineBytes), delimiter,
                                   std::forward<H>(handler));
        });
    }

    void ReadStatusLine(uint64_t run)
    {
        ReadLine("\r\n", [self = shared_from_this(), run](const error_code& e, size_t n) {
            if (!self->Live(run, e))
                return;
            if (e) {
                self->Error("read status line: %s", e.message());
                self->DoClose(ZPLAYER_E_READ_RESPONSE);
                return;
            }
            if (n < 2) {
                self->Error("read response: first CRLF was not found for status line.");
                self->DoClose(ZPLAYER_E_READ_RESPONSE);
                return;
            }
            std::string version, reason;
            uint32_t status = 0;
            if (!ParseHttpStatusLine(self->m_buf.data(), n, &version, &status, &reason)) {
                self->Error("read status line: parse response line error.");
                self->DoClose(ZPLAYER_E_READ_RESPONSE);
                return;
            }
            self->m_status = status;
            self->m_reason = reason;
            self->m_sink.load()->OnResponse(self.get(), status, reason);
            self->m_buf.erase(0, n);
            if (!self->Live(run, {}))
                return;
            if (status != 200) {
                self->Error("read status line: status code error: %d (%s) != 200.", static_cast<int>(status), reason);
                self->DoClose(ZPLAYER_E_HTTP_STATUS);
                return;
            }
            self->ReadHeaderLine(run);
        });
    }

    void ReadHeaderLine(uint64_t run)
    {
        ReadLine("\r\n", [self = shared_from_this(), run](const error_code& e, size_t n) {
            if (!self->Live(run, e))
                return;
            if (e) {
                self->Error("read header line: %s", e.message());
                self->DoClose(ZPLAYER_E_READ_HEADER);
                return;
            }
            const bool end = n >= 2 && self->m_buf[0] == '\r' && self->m_buf[1] == '\n';
            self->m_buf.erase(0, n);
            if (!end) {
                self->ReadHeaderLine(run);
                return;
            }
            if (self->m_returnCodeLine)
                self->ReadReturnCodeLine(run);
            else
                self->ReadFrames(run);
        });
    }

    void ReadReturnCodeLine(uint64_t run)
    {
        ReadLine("\n", [self = shared_from_this(), run](const error_code& e, size_t n) {
            if (!self->Live(run, e))
                return;
            if (e) {
                self->Error("read error code line: %s", e.message());
                self->DoClose(ZPLAYER_E_READ_HEADER);
                return;
            }
            if (n < 2) {
                self->Error("read error code line: invalid format: 0x%08x",
                            static_cast<uint32_t>(ZPLAYER_E_BAD_ERROR_CODE_LINE));
                self->DoClose(ZPLAYER_E_BAD_ERROR_CODE_LINE);
                return;
            }
            const std::string line = self->m_buf.substr(0, n);
            int32_t value = 0;
            if (!ParseReturnCodeLine(line, value)) {
                self->Error("read error code line: parse error: 0x%08x",
                            static_cast<uint32_t>(ZPLAYER_E_BAD_ERROR_CODE_LINE));
                self->DoClose(ZPLAYER_E_BAD_ERROR_CODE_LINE);
                return;
            }
            self->m_returnCode = value;
            self->m_sink.load()->OnReturnCode(self.get(), value);
            self->m_buf.erase(0, n);
            if (!self->Live(run, {}))
                return;
            if (value < 0) {
                self->Error("read error code line: 0x%08x < 0. ( %s:%d )", static_cast<uint32_t>(value), self->m_host,
                            static_cast<int>(self->m_port));
                self->DoClose(ZPLAYER_E_STREAM_REFUSED);
                return;
            }
            self->m_streaming = true;
            self->m_lastActivity = Clock::now();
            self->ReadFrames(run);
        });
    }

    // Hands every complete frame in the buffer to the sink, then reads the
    // bytes still missing for the next one.
    void ReadFrames(uint64_t run)
    {
        for (;;) {
            if (!Live(run, {}))
                return;
            size_t wanted = 0;
            if (m_buf.size() < kLiveFrameHeaderSize) {
                wanted = kLiveFrameHeaderSize - m_buf.size();
            } else {
                uint32_t payload = 0;
                std::memcpy(&payload, m_buf.data() + 52, 4);
                if (payload > kMaxLiveFramePayload) {
                    Error("read frame (%zu): data error: frame too large (%u).", m_buf.size(), payload);
                    DoClose(ZPLAYER_E_INVALID_FRAME_DATA);
                    return;
                }
                m_expected = kLiveFrameHeaderSize + static_cast<uint64_t>(payload);
                if (m_buf.size() < m_expected)
                    wanted = static_cast<size_t>(m_expected - m_buf.size());
            }
            if (wanted > 0) {
                ReadMore(run, wanted);
                return;
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(m_buf.data());
            const int32_t rc = m_sink.load()->OnFrame(this, bytes, bytes + kLiveFrameHeaderSize);
            m_buf.erase(0, static_cast<size_t>(m_expected));
            if (rc != 0) {
                if (rc < 0)
                    Error("read frame (%zu): abort conn cuz 0x%08x.", m_buf.size(), static_cast<uint32_t>(rc));
                else
                    Trace("read frame (%zu): abort conn cuz 0x%08x.", m_buf.size(), static_cast<uint32_t>(rc));
                DoClose(rc);
                return;
            }
        }
    }

    void ReadMore(uint64_t run, size_t wanted)
    {
        WithStream([&](auto& stream) {
            asio::async_read(stream, asio::dynamic_buffer(m_buf), asio::transfer_exactly(wanted),
                             [self = shared_from_this(), run, wanted](const error_code& e, size_t n) {
                                 if (!self->Live(run, e))
                                     return;
                                 if (e) {
                                     self->Error("read frame (%zu): %s", self->m_buf.size(), e.message());
                                     self->DoClose(ZPLAYER_E_READ_STREAM);
                                     return;
                                 }
                                 self->m_lastActivity = Clock::now();
                                 if (n < wanted) {
                                     if (self->m_buf.size() < kLiveFrameHeaderSize)
                                         self->Error("read frame (%zu): data error: incomplete header (%u).",
                                                     self->m_buf.size(), 56u);
                                     else
                                         self->Error("read frame (%zu): data error: incomplete frame (%zu).",
                                                     self->m_buf.size(), static_cast<size_t>(self->m_expected));
                                     self->DoClose(ZPLAYER_E_INVALID_FRAME_DATA);
                                     return;
                                 }
                                 self->ReadFrames(run);
                             });
        });
    }

    void ArmTimer(uint64_t run)
    {
        m_timer.expires_after(kCheckInterval);
        m_timer.async_wait([self = shared_from_this(), run](const error_code& e) {
            if (!self->Live(run, e))
                return;
            const auto idle =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - self->m_lastActivity).count();
            const uint32_t limit = self->m_streaming ? self->m_streamTimeoutMs : self->m_connectTimeoutMs;
            if (!e && idle < static_cast<int64_t>(limit)) {
                self->ArmTimer(run);
                return;
            }
            if (self->m_streaming) {
                self->Warn("timer: close cuz streaming timeout.");
                self->DoClose(ZPLAYER_E_STREAM_TIMEOUT);
            } else {
                self->Warn("timer: close cuz connecting timeout.");
                self->DoClose(ZPLAYER_E_CONNECT_TIMEOUT);
            }
        });
    }

    void DoClose(int32_t code)
    {
        if (m_stopped.exchange(true)) {
            // The run has already ended: its result stays what ended it.
            return;
        }
        error_code ec;
        m_timer.cancel();
        m_resolver.cancel();
        auto shut = [&](auto& socket) {
            if (!socket.is_open())
                return;
            socket.shutdown(asio::socket_base::shutdown_both, ec);
            if (ec && ec != asio::error::not_connected)
                Error("close: shutdown error (%s)", ec.message());
            socket.close(ec);
            if (ec)
                Error("close: close error (%s)", ec.message());
        };
        if (m_localMode)
            shut(m_local);
        else
            shut(m_tcp);
        m_result = code;
        m_busy = false;
    }

    std::shared_ptr<asio::io_context> m_io;
    asio::strand<asio::io_context::executor_type> m_strand;
    std::atomic<IMediaStreamEvent*> m_sink;
    uint32_t m_connectTimeoutMs = 60000;
    uint32_t m_streamTimeoutMs = 30000;
    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_busy{false}; // a start is pending or a run is going on
    std::string m_host;
    uint16_t m_port = 0;
    bool m_useTls = false;
    std::string m_request;
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_tcp;
    std::shared_ptr<asio::ssl::context> m_tlsContext;
    std::shared_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> m_tls;
    std::string m_buf;
    bool m_localMode = false;
    asio::local::stream_protocol::socket m_local;
    asio::steady_timer m_timer;
    Clock::time_point m_lastActivity;
    bool m_streaming = false;
    uint64_t m_expected = 0;
    std::atomic<uint32_t> m_status{0};
    std::string m_reason;
    std::atomic<int32_t> m_returnCode{0};
    uint64_t m_run = 0;
    const bool m_returnCodeLine;
};

namespace orv {
class CGetStreamConnection final : public CGetMediaStreamConnectionImpl {
public:
    explicit CGetStreamConnection(std::shared_ptr<asio::io_context> io)
        : CGetMediaStreamConnectionImpl(std::move(io), false)
    {
    }
    bool IsSourceTypeSupported(int32_t type) override { return type == 101; }
};
} // namespace orv

namespace orv_pro {
class CGetStreamConnection final : public CGetMediaStreamConnectionImpl {
public:
    explicit CGetStreamConnection(std::shared_ptr<asio::io_context> io)
        : CGetMediaStreamConnectionImpl(std::move(io), true)
    {
    }
    bool IsSourceTypeSupported(int32_t type) override { return type == 201 || type == 301; }

    int32_t Open(const std::string& host, uint16_t port, bool tls, uint16_t reserved,
                 const std::string& request) override
    {
        if (IsLocalDaemonAddress(host)) {
            // The local daemon serves plain text on the loopback port.
            if (request.empty()) {
                m_result = ZCOM_E_INVALIDARG;
                return ZCOM_E_INVALIDARG;
            }
            return CGetMediaStreamConnectionImpl::Open("127.0.0.1", 10181, false, reserved, request);
        }
        return CGetMediaStreamConnectionImpl::Open(host, port, tls, reserved, request);
    }
};
} // namespace orv_pro

} // namespace zlive

std::shared_ptr<IGetMediaStreamConnection>
CreateLiveStreamConnection(int32_t type, const std::shared_ptr<boost::asio::io_context>& io,
                           MediaStreamConnectionDeleter deleter)
{
    if (!io)
        return nullptr;
    std::shared_ptr<zlive::CGetMediaStreamConnectionImpl> conn;
    try {
        zlive::CGetMediaStreamConnectionImpl* raw = nullptr;
        if (type == 101)
            raw = new zlive::orv::CGetStreamConnection(io);
        else if (type == 201 || type == 301)
            raw = new zlive::orv_pro::CGetStreamConnection(io);
        else
            return nullptr;
        if (deleter)
            conn = std::shared_ptr<zlive::CGetMediaStreamConnectionImpl>(
                raw, [deleter](zlive::CGetMediaStreamConnectionImpl* p) { deleter(p); });
        else
            conn = std::shared_ptr<zlive::CGetMediaStreamConnectionImpl>(raw);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!conn->IsSourceTypeSupported(type))
        return nullptr;
    return conn;
}

} // namespace zplayer
