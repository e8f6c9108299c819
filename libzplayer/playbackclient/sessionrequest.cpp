#include "playbackclient/sessionrequest.h"

#include "core/media/request_utils.h"
#include "core/media/tls_client.h"
#include "core/utils/log_utils.h"
#include "playbackclient/playbackrequests.h"

#include <zcom/result_codes.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

namespace asio = boost::asio;
using boost::system::error_code;

namespace zplay {

std::string FormatErrorCode(const error_code& error)
{
    return fmt::format("{} ({}) {}", error.value(), error.category().name(), error.message());
}

namespace {

zplayer::CInstanceCounter g_requestCounter;

bool Cancelled(const error_code& e)
{
    return e == asio::error::operation_aborted;
}

// The end of the header block: the earliest of the two terminators the
// servers write. Returns the offset after it, or npos.
size_t HeaderEnd(std::string_view text)
{
    const size_t lf = text.find("\n\n\n");
    const size_t crlf = text.find("\r\n\r\n\n");
    if (lf == std::string_view::npos && crlf == std::string_view::npos)
        return std::string_view::npos;
    if (crlf == std::string_view::npos || (lf != std::string_view::npos && lf < crlf))
        return lf + 3;
    return crlf + 5;
}

// A signed decimal at the start of the line (blanks skipped).
bool ParseErrorCodeLine(std::string_view line, int32_t& value)
{
    const size_t start = line.find_first_not_of(" \t\r\v\f");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    return ec == std::errc() && end != line.data();
}

// The exchange shared by the open and control requests; Derived parses what
// follows the error-code line.
template <class Derived, class Interface> class CAsyncSessionRequestImpl : public Interface {
public:
    CAsyncSessionRequestImpl(const std::shared_ptr<asio::io_context>& io, std::string host, uint16_t port, bool tls,
                             std::string request, uint32_t timeoutMs, SessionRequestCallback callback)
        : m_io(io), m_strand(asio::make_strand(*io)), m_host(std::move(host)), m_port(port), m_useTls(tls),
          m_request(std::move(request)), m_timeoutMs(timeoutMs),
          m_callback(callback ? std::move(callback) : [](ISessionRequest*) {}), m_resolver(m_strand),
          m_socket(m_strand), m_timer(m_strand)
    {
    }

    int32_t Execute() override
    {
        Derived& self = Self();
        if (m_host.empty() || m_port == 0 || m_request.empty()) {
            m_result.result = ZCOM_E_INVALIDARG;
            self.Error("Execute: invalid arg: (%s:%u:%s)", m_host, static_cast<unsigned>(m_port), m_request);
            return ZCOM_E_INVALIDARG;
        }
        if (m_socket.is_open() || m_started) {
            m_result.result = ZCOM_E_FAIL;
            self.Error("Execute: unexpected, the socket is opened.");
            return ZCOM_E_FAIL;
        }
        m_started = true;
        m_result.result = 0;
        asio::post(m_strand, [strong = self.shared_from_this()] { strong->Start(); });
        return 0;
    }

    const SessionRequestResult& GetResult() const override { return m_result; }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }

    void Complete(int32_t code)
    {
        if (m_done)
            return;
        m_done = true;
        error_code ignored;
        m_timer.cancel();
        m_resolver.cancel();
        if (m_socket.is_open()) {
            m_socket.shutdown(asio::socket_base::shutdown_both, ignored);
            m_socket.close(ignored);
        }
        m_result.result = code;
        m_callback(this);
    }

    // False when the handler is to have no effect: the request completed, or
    // the operation was cancelled. Logs a failure other than a cancellation.
    bool Go(const error_code& e, const char* what, int32_t code)
    {
        if (m_done)
            return false;
        if (e) {
            if (!Cancelled(e))
                Self().Error("%s: %s", what, FormatErrorCode(e));
            Complete(code);
            return false;
        }
        return true;
    }

    template <class F> void WithStream(F&& f)
    {
        if (m_tls)
            f(*m_tls);
        else
            f(m_socket);
    }

    void Start()
    {
        if (m_done)
            return;
        if (m_useTls) {
            error_code ec;
            m_tlsContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
            m_tlsContext->set_default_verify_paths(ec); // a failure makes the handshake fail later
            m_tls = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(m_socket, *m_tlsContext);
            zplayer::VerifyServerOf(*m_tls, m_host, m_port);
        } else {
            m_tls.reset();
            m_tlsContext.reset();
        }
        const auto now = std::chrono::steady_clock::now();
        const auto timeout = std::chrono::milliseconds(m_timeoutMs);
        m_timer.expires_at(now > std::chrono::steady_clock::time_point::max() - timeout
                               ? std::chrono::steady_clock::time_point::max()
                               : now + timeout);
        m_timer.async_wait([strong = Self().shared_from_this()](const error_code& e) { strong->OnTimer(e); });

        error_code addressError;
        const asio::ip::address address = asio::ip::make_address(m_host, addressError);
        if (!addressError) {
            Connect({asio::ip::tcp::endpoint(address, m_port)});
            return;
        }
        m_resolver.async_resolve(
            m_host, std::to_string(m_port),
            [strong = Self().shared_from_this()](const error_code& e, asio::ip::tcp::resolver::results_type results) {
                if (!strong->Go(e, "resolve", ZPLAYER_E_RESOLVE))
                    return;
                std::vector<asio::ip::tcp::endpoint> endpoints;
                for (const auto& r : results) {
                    const auto ep = r.endpoint();
                    strong->Debug(ep.address().is_v4() ? "on_resolve : IPV4 address = %s, port = %d"
                                                       : "on_resolve : IPV6 address = %s, port = %d",
                                  ep.address().to_string(), static_cast<int>(ep.port()));
                    endpoints.push_back(ep);
                }
                strong->Connect(std::move(endpoints));
            });
    }

    void OnTimer(const error_code& e)
    {
        if (Cancelled(e) || m_done)
            return;
        if (!e && m_timer.expiry() > std::chrono::steady_clock::now())
            return;
        Self().Warn("timeout: session close cuz timeout.");
        Complete(ZPLAYER_E_IDLE_CLOSED);
    }

    void Connect(std::vector<asio::ip::tcp::endpoint> endpoints)
    {
        asio::async_connect(m_socket, endpoints,
                            [strong = Self().shared_from_this()](const error_code& e, const asio::ip::tcp::endpoint&) {
                                if (!strong->Go(e, "connect", ZPLAYER_E_CONNECT))
                                    return;
                                error_code ignored;
                                strong->m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
                                if (!strong->m_tls) {
                                    strong->Write();
                                    return;
                                }
                                strong->m_tls->async_handshake(asio::ssl::stream_base::client,
                                                               [strong](const error_code& h) {
                                                                   if (strong->Go(h, "handshake", ZPLAYER_E_HANDSHAKE))
                                                                       strong->Write();
                                                               });
                            });
    }

    void Write()
    {
        Self().Trace("write: (%zu)\n%s", m_request.size(), m_request);
        WithStream([&](auto& stream) {
            asio::async_write(stream, asio::buffer(m_request),
                              [strong = Self().shared_from_this()](const error_code& e, size_t) {
                                  if (strong->Go(e, "write", ZPLAYER_E_SEND_REQUEST))
                                      strong->ReadStatusLine();
                              });
        });
    }

    void ReadStatusLine()
    {
        WithStream([&](auto& stream) {
            asio::async_read_until(
                stream, asio::dynamic_buffer(m_buf, kMaxSessionResponseBytes), "\r\n",
                [strong = Self().shared_from_this()](const error_code& e, size_t n) { strong->OnStatusLine(e, n); });
        });
    }

    void OnStatusLine(const error_code& e, size_t n)
    {
        if (!Go(e, "read status line", ZPLAYER_E_READ_RESPONSE))
            return;
        if (n < 2 || m_buf.compare(n - 2, 2, "\r\n") != 0) {
            Self().Error("read status line: first CRLF was not found.");
            Complete(ZPLAYER_E_READ_RESPONSE);
            return;
        }
        std::string version;
        uint32_t status = 0;
        if (!zplayer::ParseHttpStatusLine(m_buf.data(), n, &version, &status, &m_reason)) {
            Self().Error("read status line: parse response line error.");
            Complete(ZPLAYER_E_READ_RESPONSE);
            return;
        }
        m_result.statusCode = static_cast<int32_t>(status);
        m_buf.erase(0, n);
        if (status != 200) {
            Self().Error("read status line: status code error: %d (%s) != 200.", m_result.statusCode, m_reason);
            Complete(ZPLAYER_E_HTTP_STATUS);
            return;
        }
        // The rest is parsed once the server has closed; one byte over the cap
        // tells a response that is too long from one that just fits.
        WithStream([&](auto& stream) {
            asio::async_read(stream, asio::dynamic_buffer(m_buf, kMaxSessionResponseBytes + 1),
                             [strong = Self().shared_from_this()](const error_code& r, size_t) { strong->OnRest(r); });
        });
    }

    void OnRest(const error_code& e)
    {
        if (m_done)
            return;
        // A read that filled the capped buffer ends without an error; the
        // parse refuses the length.
        const bool ended = e == asio::error::eof || e == asio::ssl::error::stream_truncated ||
                           (!e && m_buf.size() > kMaxSessionResponseBytes);
        if (!ended) {
            if (!Cancelled(e))
                Self().Error("read response: %s", FormatErrorCode(e));
            Complete(ZPLAYER_E_HEADER_END);
            return;
        }
        std::string failure;
        std::string session;
        const int32_t code = ParseSessionResponse(m_buf, Derived::kOpen, m_result.errorCode, session, failure);
        if (code != 0)
            Self().Error(failure);
        else
            Self().TakeSession(std::move(session));
        Complete(code);
    }

    std::shared_ptr<asio::io_context> m_io;
    asio::strand<asio::io_context::executor_type> m_strand;
    std::string m_host;
    uint16_t m_port;
    bool m_useTls;
    std::string m_request;
    uint32_t m_timeoutMs;
    SessionRequestCallback m_callback;
    SessionRequestResult m_result;
    std::string m_reason;
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_socket;
    std::unique_ptr<asio::ssl::context> m_tlsContext;
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> m_tls;
    std::string m_buf;
    asio::steady_timer m_timer;
    bool m_started = false;
    bool m_done = false;
};

class CAsyncOpenSessionRequest : public std::enable_shared_from_this<CAsyncOpenSessionRequest>,
                                 public ::CLogger2,
                                 public CAsyncSessionRequestImpl<CAsyncOpenSessionRequest, IOpenSessionRequest> {
public:
    template <class... A>
    CAsyncOpenSessionRequest(uint32_t sessionNumber, A&&... a)
        : CLogger2("ss_req", sessionNumber, g_requestCounter.Next()), CAsyncSessionRequestImpl(std::forward<A>(a)...)
    {
    }
    CAsyncOpenSessionRequest(const CAsyncOpenSessionRequest&) = delete;
    CAsyncOpenSessionRequest& operator=(const CAsyncOpenSessionRequest&) = delete;

    const std::string& GetSession() const override { return m_session; }

    static constexpr bool kOpen = true;
    void TakeSession(std::string session) { m_session = std::move(session); }

private:
    std::string m_session;
};

class CAsyncControlSessionRequest : public std::enable_shared_from_this<CAsyncControlSessionRequest>,
                                    public ::CLogger2,
                                    public CAsyncSessionRequestImpl<CAsyncControlSessionRequest, ISessionRequest> {
public:
    template <class... A>
    CAsyncControlSessionRequest(uint32_t sessionNumber, A&&... a)
        : CLogger2("ss_req", sessionNumber, g_requestCounter.Next()), CAsyncSessionRequestImpl(std::forward<A>(a)...)
    {
    }

    static constexpr bool kOpen = false;
    void TakeSession(std::string) {}
};

class CNullOpenSessionRequest : public IOpenSessionRequest {
public:
    CNullOpenSessionRequest(int32_t result, std::string session) : m_session(std::move(session))
    {
        m_result.result = result;
        if (!m_session.empty()) {
            m_result.statusCode = 200;
            m_result.errorCode = 0;
        }
    }
    int32_t Execute() override { return m_result.result; }
    const SessionRequestResult& GetResult() const override { return m_result; }
    const std::string& GetSession() const override { return m_session; }

private:
    SessionRequestResult m_result;
    std::string m_session;
};

class CNullControlSessionRequest : public ISessionRequest {
public:
    explicit CNullControlSessionRequest(int32_t result) { m_result.result = result; }
    int32_t Execute() override { return m_result.result; }
    const SessionRequestResult& GetResult() const override { return m_result; }

private:
    SessionRequestResult m_result;
};

// Owned with the releaser as deleter when there is one.
template <class T, class I, class... A> std::shared_ptr<I> Make(SessionRequestReleaser releaser, A&&... a)
{
    if (!releaser)
        return std::make_shared<T>(std::forward<A>(a)...);
    return std::shared_ptr<T>(new T(std::forward<A>(a)...),
                              [releaser = std::move(releaser)](T* p) { releaser(static_cast<I*>(p)); });
}

struct Target {
    std::string host;
    uint16_t port;
    bool tls;
};

Target TargetOf(int32_t sourceType, const std::string& host, uint16_t port, bool tls)
{
    const bool playback = sourceType == 202 || sourceType == 302 || sourceType == 402;
    if (playback && zplayer::IsLocalDaemonAddress(host))
        return {std::string(kLocalDaemonHost), kLocalDaemonPort, false};
    return {host, port, tls};
}

// An asynchronous request for its target (the local daemon's when it serves
// the host).
template <class T, class I>
std::shared_ptr<I> MakeAsync(int32_t sourceType, uint32_t sessionNumber, const std::shared_ptr<asio::io_context>& io,
                             const std::string& host, uint16_t port, bool tls, const std::string& request,
                             uint32_t timeoutMs, SessionRequestCallback callback, SessionRequestReleaser releaser)
{
    if (!io)
        return nullptr;
    const Target t = TargetOf(sourceType, host, port, tls);
    return Make<T, I>(std::move(releaser), sessionNumber, io, t.host, t.port, t.tls, request, timeoutMs,
                      std::move(callback));
}

} // namespace

int32_t ParseSessionResponse(std::string_view rest, bool open, int32_t& errorCode, std::string& session,
                             std::string& failure)
{
    if (rest.size() > kMaxSessionResponseBytes) {
        failure = fmt::format("read response: longer than {} bytes.", kMaxSessionResponseBytes);
        return ZPLAYER_E_HEADER_END;
    }
    const size_t end = HeaderEnd(rest);
    if (end == std::string_view::npos) {
        failure = "read response: the end of header lines is not found.";
        return ZPLAYER_E_HEADER_END;
    }
    rest.remove_prefix(end);
    const size_t lineEnd = rest.find('\n');
    int32_t code = 0;
    if (!ParseErrorCodeLine(rest.substr(0, lineEnd), code)) {
        failure =
            fmt::format("read error code line: parse error: 0x{:08x}", static_cast<uint32_t>(ZPLAYER_E_HEADER_END));
        return ZPLAYER_E_HEADER_END;
    }
    errorCode = code;
    if (code < 0) {
        failure = fmt::format("read error code line: 0x{:08x} ({}) < 0.", static_cast<uint32_t>(code), code);
        return ZPLAYER_E_SESSION_ERROR;
    }
    if (!open)
        return 0; // anything after the error-code line is not read
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
    session = std::string(rest.substr(0, rest.find('\n')));
    if (session.empty()) {
        failure = "read session line: session is empty.";
        return ZPLAYER_E_EMPTY_SESSION;
    }
    return 0;
}

std::shared_ptr<IOpenSessionRequest>
CreateOpenSessionRequest(int32_t sourceType, uint32_t sessionNumber, const std::shared_ptr<asio::io_context>& io,
                         const std::string& host, uint16_t port, bool tls, const std::string& request,
                         uint32_t timeoutMs, SessionRequestCallback callback, SessionRequestReleaser releaser)
{
    return MakeAsync<CAsyncOpenSessionRequest, IOpenSessionRequest>(
        sourceType, sessionNumber, io, host, port, tls, request, timeoutMs, std::move(callback), std::move(releaser));
}

std::shared_ptr<ISessionRequest>
CreateControlSessionRequest(int32_t sourceType, uint32_t sessionNumber, const std::shared_ptr<asio::io_context>& io,
                            const std::string& host, uint16_t port, bool tls, const std::string& request,
                            uint32_t timeoutMs, SessionRequestCallback callback, SessionRequestReleaser releaser)
{
    return MakeAsync<CAsyncControlSessionRequest, ISessionRequest>(
        sourceType, sessionNumber, io, host, port, tls, request, timeoutMs, std::move(callback), std::move(releaser));
}

std::shared_ptr<ISessionRequest>
CreateControlSessionRequest(int32_t sourceType, uint32_t sessionNumber, const std::shared_ptr<asio::io_context>& io,
                            const std::string& host, uint16_t port, bool tls, const std::string& request,
                            SessionRequestCallback callback, SessionRequestReleaser releaser)
{
    return CreateControlSessionRequest(sourceType, sessionNumber, io, host, port, tls, request,
                                       kControlRequestTimeoutMs, std::move(callback), std::move(releaser));
}

std::shared_ptr<IOpenSessionRequest> CreateNullOpenSessionRequest(SessionRequestReleaser releaser, int32_t result,
                                                                  const std::string& session)
{
    return Make<CNullOpenSessionRequest, IOpenSessionRequest>(std::move(releaser), result, session);
}

std::shared_ptr<ISessionRequest> CreateNullControlSessionRequest(SessionRequestReleaser releaser, int32_t result)
{
    return Make<CNullControlSessionRequest, ISessionRequest>(std::move(releaser), result);
}

} // namespace zplay
