/*
 * Builds request headers, masks secrets in text for the log and runs one timed exchange per
 * request object. Start() spawns a coroutine that resolves, connects, shakes hands for TLS, writes
 * the request and reads the reply, while a second one watches a single deadline. A failed step,
 * the deadline, Abort() and a finished reply lead to Complete(), which closes the socket, stores
 * the code and calls the callback. This work shares one strand, and m_finished, tested after each
 * network wait, keeps an interrupted step from reporting a second time.
 */
#include "session/http_request.h"

#include "core/media/tls_client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>

namespace http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr uint32_t kMaxHeaderBytes = 8192;
// 8 * 1024 * 1024 = 8388608 bytes. A reply over this or the header limit fails the read and ends
// as ZPLAYER_E_READ_RESPONSE.
constexpr uint64_t kMaxBodyBytes = 8ull * 1024 * 1024;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

bool IsIpv6(const std::string& host)
{
    boost::system::error_code ec;
    asio::ip::make_address_v6(host, ec);
    return !ec;
}

// Replaces the value that starts at `start` and ends before any of `stops`.
// Returns where the text after it now begins: the next search starts there,
// so a key right after an empty value or at the value's end is not skipped.
size_t MaskValue(std::string& text, size_t start, const char* stops)
{
    // In "sid=abcd&pwd=x" with start 4 the stop is at 8. The text becomes "sid=***&pwd=x" and 7 is
    // returned, the position of the "&".
    size_t end = text.find_first_of(stops, start);
    if (end == std::string::npos)
        end = text.size();
    if (end == start)
        return start;
    text.replace(start, end - start, "***");
    return start + 3;
}

} // namespace

// Brackets keep the colons of an IPv6 address apart from the one before the port: "::1" gives
// "[::1]:8080" with port 8080 and "[::1]" with 443.
std::string MakeHostFieldValue(const std::string& host, uint16_t port)
{
    const bool v6 = IsIpv6(host);
    if (port == 80 || port == 443)
        return v6 ? fmt::format("[{}]", host) : host;
    return v6 ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
}

void SetDefaultHeaders(RequestHeader& request, const std::string& host, uint16_t port)
{
    request.set(bhttp::field::host, MakeHostFieldValue(host, port));
    request.set(bhttp::field::user_agent, "Master");
    request.set(bhttp::field::cache_control, "no-cache, no-store, must-revalidate");
    request.set(bhttp::field::expires, "0");
    request.set(bhttp::field::pragma, "no-cache");
}

// Beast writes HTTP/1.1 as 11. No body or Content-Length is set here, so a caller that adds a body
// must also set its length.
RequestHeader MakePostRequest(const std::string& host, uint16_t port, const std::string& target)
{
    RequestHeader request{bhttp::verb::post, target, 11};
    SetDefaultHeaders(request, host, port);
    return request;
}

std::string SerializeRequest(const RequestHeader& request)
{
    std::ostringstream out;
    out << request.base() << request.body();
    return out.str();
}

std::string MaskSecrets(const std::string& input)
{
    static const char* const kKeys[] = {"pwd",          "sid",          "password", "client_secret", "orvcenter_token",
                                        "access_token", "refresh_token"};
    std::string text = input;
    for (const char* key : kKeys) {
        const std::string query = std::string(key) + "=";
        for (size_t pos = text.find(query); pos != std::string::npos;) {
            // A separator must come before the key, so that it is not found inside a longer name:
            // "cpwd=1&pwd=2" becomes "cpwd=1&pwd=***". The newline admits the first key of a form
            // body, which follows the blank line.
            const char before = pos == 0 ? '&' : text[pos - 1];
            if (before != '&' && before != '?' && before != '\n' && before != ' ')
                pos = text.find(query, pos + 1);
            else
                pos = text.find(query, MaskValue(text, pos + query.size(), "& \r\n\""));
        }
        const std::string json = std::string("\"") + key + "\":\"";
        for (size_t pos = text.find(json); pos != std::string::npos;)
            pos = text.find(json, MaskValue(text, pos + json.size(), "\""));
    }
    // The newline ties the match to the start of a header line. The value runs to the line's end,
    // so "Bearer abc" is masked whole despite its space.
    static const std::string kAuth = "\nAuthorization: ";
    for (size_t pos = text.find(kAuth); pos != std::string::npos;)
        pos = text.find(kAuth, MaskValue(text, pos + kAuth.size(), "\r\n"));
    return text;
}

namespace {

template <bool kTls>
class CAsyncTimedRequest : public std::enable_shared_from_this<CAsyncTimedRequest<kTls>>,
                           public CLogger1,
                           public IRequest {
public:
    using Self = CAsyncTimedRequest<kTls>;
    using TlsStream = asio::ssl::stream<tcp::socket&>;

    CAsyncTimedRequest(asio::io_context& io, const CLogger1& logger, CompletionCallback callback, std::string host,
                       int port, RequestHeader request, uint32_t timeoutMs)
        : CLogger1(logger), m_callback(callback ? std::move(callback) : CompletionCallback([](RequestResult*) {})),
          m_strand(asio::make_strand(io)), m_host(std::move(host)), m_port(static_cast<uint16_t>(port)),
          m_request(std::move(request)), m_timeoutMs(timeoutMs), m_resolver(m_strand), m_socket(m_strand),
          m_timer(m_strand)
    {
        if constexpr (kTls) {
            boost::system::error_code ec;
            m_context.emplace(asio::ssl::context::tls_client);
            m_context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_compression);
            m_context->set_default_verify_paths(ec); // a missing trust store fails the handshake, not the set-up
            m_context->set_verify_mode(asio::ssl::verify_peer);
            // Wraps m_socket by reference: Exchange() connects the plain socket first, then shakes
            // hands through this stream.
            m_stream.emplace(m_socket, *m_context);
            zplayer::VerifyServerOf(*m_stream, m_host, m_port);
        }
    }

    ~CAsyncTimedRequest() override
    {
        boost::system::error_code ec;
        m_timer.cancel();
        m_socket.close(ec);
    }

    // The flag is not cleared again, so an object runs one exchange at most. It must be owned by a
    // shared_ptr, or shared_from_this() throws.
    void Start() override
    {
        auto self = this->shared_from_this();
        if (m_started.exchange(true)) {
            Warn("start: ignored cuz already started.");
            return;
        }
        asio::co_spawn(m_strand, Run(self), asio::detached);
    }

    // The outcome comes through the callback, not through the return value, which is 0 in every
    // case. The call has no effect before Start() or after completion.
    int32_t Abort(int32_t code) override
    {
        auto self = this->shared_from_this();
        asio::dispatch(m_strand, [self, code] {
            // m_finished is true before the exchange as well as after it, so m_started and m_ran
            // tell a request about to run from one that is done.
            if (!self->m_finished.load())
                self->Complete(code);
            else if (self->m_started.load() && !self->m_ran)
                self->m_abortBeforeRun = code; // the exchange has not begun: it ends as it begins
        });
        return 0;
    }

    // The result is written on the strand without a lock, so read it in the callback or later,
    // while the request still exists.
    const RequestResult* GetResult() const override { return &m_result; }

private:
    asio::awaitable<void> Run(std::shared_ptr<Self> self)
    {
        // A detached coroutine drops its exceptions, so one is turned into a ZCOM_E_FAIL
        // completion here unless the caller has already been told.
        try {
            co_await Exchange(self);
        } catch (const std::exception& e) {
            if (!m_finished.load()) {
                Error("run: %s", e.what());
                Complete(ZCOM_E_FAIL);
            }
        }
    }

    asio::awaitable<void> Exchange(std::shared_ptr<Self> self)
    {
        m_ran = true;
        m_finished.exchange(false);
        m_result = RequestResult{};
        if (m_abortBeforeRun) {
            // Without this the abort would be lost and the request would run
            // to its deadline against a server that never answers.
            Warn("run: aborted (0x%08x) before the exchange began: nothing sent.",
                 static_cast<uint32_t>(*m_abortBeforeRun));
            co_return Complete(*m_abortBeforeRun);
        }
        // One deadline covers the whole exchange: with 10000 ms, a connect that takes 9000 leaves
        // 1000 for the rest. It is set before the spawn because the watcher reads it.
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
        m_timer.expires_at(m_deadline);
        asio::co_spawn(m_strand, WatchDeadline(self), asio::detached);

        auto [rec, endpoints] = co_await m_resolver.async_resolve(m_host, std::to_string(m_port), kTuple);
        // True when Abort() or the deadline ended the exchange during the wait. The callback has
        // already run, so the error of the cancelled step must not be reported. The later steps
        // repeat this test for the same reason.
        if (m_finished.load())
            co_return;
        if (rec)
            co_return Fail("resolve", rec, ZPLAYER_E_RESOLVE);

        auto [cec, endpoint] = co_await asio::async_connect(m_socket, endpoints, kTuple);
        if (m_finished.load())
            co_return;
        if (cec)
            co_return Fail("connect", cec, ZPLAYER_E_CONNECT);

        if constexpr (kTls) {
            auto [hec] = co_await m_stream->async_handshake(asio::ssl::stream_base::client, kTuple);
            if (m_finished.load())
                co_return;
            if (hec)
                co_return Fail("handshake", hec, ZPLAYER_E_HANDSHAKE);
            // Close() sends close-notify only after a completed handshake, when there is a session
            // to end.
            m_handshaken = true;
            co_await Transfer(*m_stream);
        } else {
            co_await Transfer(m_socket);
        }
    }

    template <class Stream> asio::awaitable<void> Transfer(Stream& stream)
    {
        Trace("write:\n%s", MaskSecrets(SerializeRequest(m_request)));
        auto [wec, written] = co_await bhttp::async_write(stream, m_request, kTuple);
        if (m_finished.load())
            co_return;
        if (wec)
            co_return Fail("write", wec, ZPLAYER_E_SEND_REQUEST);

        boost::beast::flat_buffer buffer;
        bhttp::response_parser<bhttp::string_body> parser;
        parser.header_limit(kMaxHeaderBytes);
        parser.body_limit(kMaxBodyBytes);
        auto [rec, bytes] = co_await bhttp::async_read(stream, buffer, parser, kTuple);
        if (m_finished.load())
            co_return;
        if (rec)
            co_return Fail("read", rec, ZPLAYER_E_READ_RESPONSE);

        auto& response = parser.get();
        m_result.status = response.result_int();
        // The status is stored before this test and the body after it, so a 401 reply yields
        // status 401, ZPLAYER_E_READ_RESPONSE and an empty body.
        if (m_result.status != 200) {
            Error("status code error: %d != 200.", static_cast<int>(m_result.status));
            co_return Complete(ZPLAYER_E_READ_RESPONSE);
        }
        m_result.body = std::move(response.body());
        Complete(ZCOM_S_OK);
    }

    // Close() ends the wait early by moving the expiry, so m_finished and the clock decide, not
    // the wait's error. The self parameter keeps the request alive until this coroutine ends.
    asio::awaitable<void> WatchDeadline(std::shared_ptr<Self> self)
    {
        while (!m_finished.load()) {
            co_await m_timer.async_wait(kTuple); // cancelled or expired: the checks below decide
            if (m_finished.load())
                break;
            if (std::chrono::steady_clock::now() >= m_deadline) {
                Warn("timer: close cuz timeout.");
                Complete(ZPLAYER_E_CONNECT_TIMEOUT);
                break;
            }
        }
        (void)self;
    }

    void Fail(const char* step, const boost::system::error_code& ec, int32_t code)
    {
        Error("%s: %s", step, ec.message());
        Complete(code);
    }

    // Ends the exchange once: close, store the outcome, tell the caller.
    void Complete(int32_t code)
    {
        // Sets m_finished before the callback runs, so an Abort() made from inside the callback
        // finds the request done and does nothing.
        Close();
        m_result.code = code;
        // When Complete() is called from Abort(), an exception from the callback would otherwise
        // escape into the thread running the io_context.
        try {
            m_callback(&m_result);
        } catch (const std::exception& e) {
            Error("callback: %s", e.what());
        }
    }

    void Close()
    {
        // Comes before the cancellations, so that the steps they wake see it and leave without
        // reporting.
        m_finished.exchange(true);
        // Cancels the watcher's wait, so it gives up its reference now and not at the deadline.
        m_timer.expires_at(std::chrono::steady_clock::time_point::max());
        m_resolver.cancel();
        if constexpr (kTls) {
            if (m_handshaken) {
                // Send close-notify without waiting for the peer's: the socket
                // closes right after, which ends the shutdown's pending read.
                m_stream->async_shutdown([self = this->shared_from_this()](const boost::system::error_code&) {});
            }
        }
        boost::system::error_code ec;
        // The socket is not open if the exchange ended before connecting. Closing it cancels a
        // connect, read or write in progress.
        if (m_socket.is_open()) {
            m_socket.shutdown(tcp::socket::shutdown_both, ec);
            m_socket.close(ec);
        }
    }

    CompletionCallback m_callback;
    asio::strand<asio::io_context::executor_type> m_strand;
    std::string m_host;
    uint16_t m_port;
    RequestHeader m_request;
    uint32_t m_timeoutMs;
    RequestResult m_result;
    std::atomic<bool> m_finished{true};
    std::atomic<bool> m_started{false};
    bool m_ran = false;                     // on the strand: Exchange has begun
    std::optional<int32_t> m_abortBeforeRun; // on the strand: an Abort between Start and Exchange
    tcp::resolver m_resolver;
    tcp::socket m_socket;
    std::optional<asio::ssl::context> m_context;
    // Declared after the socket and the context it refers to, so that it is destroyed before them.
    std::optional<TlsStream> m_stream;
    bool m_handshaken = false;
    asio::steady_timer m_timer;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace

class CAsyncTimedHTTPRequest final : public CAsyncTimedRequest<false> {
public:
    using CAsyncTimedRequest<false>::CAsyncTimedRequest;
};

class CAsyncTimedHTTPSRequest final : public CAsyncTimedRequest<true> {
public:
    using CAsyncTimedRequest<true>::CAsyncTimedRequest;
};

// Ownership by shared_ptr is required by Start() and Abort(). The constructor narrows the port to
// 16 bits, so it has to lie within 0 to 65535.
std::shared_ptr<IRequest> MakeTimedRequest(bool tls, asio::io_context& io, const CLogger1& logger,
                                           CompletionCallback callback, std::string host, int port,
                                           RequestHeader request, uint32_t timeoutMs)
{
    if (tls)
        return std::make_shared<CAsyncTimedHTTPSRequest>(io, logger, std::move(callback), std::move(host), port,
                                                         std::move(request), timeoutMs);
    return std::make_shared<CAsyncTimedHTTPRequest>(io, logger, std::move(callback), std::move(host), port,
                                                    std::move(request), timeoutMs);
}

} // namespace http
