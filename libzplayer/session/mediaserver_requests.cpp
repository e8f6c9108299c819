#include "session/mediaserver_requests.h"

#include "core/media/request_utils.h"
#include "core/media/tls_client.h"
#include "core/utils/text_utils.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace http {

namespace {
constexpr auto kRequestTuple = asio::as_tuple(asio::use_awaitable);
constexpr auto kWatchdogTick = std::chrono::milliseconds(200);

std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

bool IsCancelled(const boost::system::error_code& ec)
{
    return ec == asio::error::operation_aborted;
}

// A server that closes without close-notify ends a TLS read with a truncation
// error; for a reply read to the close that is its normal end.
bool IsEndOfReply(const boost::system::error_code& ec)
{
    return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}
} // namespace

// One HTTP/1.0 exchange with the recording server's CGI: T is the concrete
// request (it provides Log() and OnStatusOk()), R its result record.
template <class T, class R> class CAsyncRequestImpl : public IRequest {
public:
    CAsyncRequestImpl(const media_server::Strand& strand, const zplayer::MediaServerInfoBase& record,
                      std::string requestText)
        : m_strand(strand), m_host(FieldText(record.host, sizeof record.host)), m_port(record.port),
          m_tls(record.tls != 0), m_requestText(std::move(requestText)), m_resolver(strand), m_socket(strand),
          m_timer(strand)
    {
    }

    ~CAsyncRequestImpl() override
    {
        boost::system::error_code ec;
        m_socket.close(ec);
    }

    void Start() override
    {
        auto self = Self().shared_from_this();
        if (m_started.exchange(true)) {
            Self().Log().Warn("start: ignored cuz already started.");
            return;
        }
        m_remoteAddress.clear();
        m_result = R{};
        asio::co_spawn(m_strand, Run(self), asio::detached);
    }

    int32_t Abort(int32_t code) override
    {
        auto self = Self().shared_from_this();
        asio::dispatch(m_strand, [self, code] {
            if (self->m_started.load() && !self->m_ran && !self->m_abortBeforeRun)
                self->m_abortBeforeRun = code; // the exchange has not begun: it ends as it begins
            else
                self->Finish(code);
        });
        return 0;
    }

    const RequestResult* GetResult() const override { return &m_result; }

protected:
    // Ends the request once. Later calls (an Abort after the end, say) keep
    // the stored outcome: a finished success must not read as a failure.
    void Finish(int32_t code)
    {
        if (m_finished.exchange(true))
            return;
        m_timer.expires_at(std::chrono::steady_clock::time_point::max());
        m_resolver.cancel();
        boost::system::error_code ec;
        if (m_socket.is_open()) {
            m_socket.shutdown(tcp::socket::shutdown_both, ec);
            m_socket.close(ec);
        }
        m_result.code = code;
    }

    const std::string& Reply() const { return m_reply; }
    R m_result;

private:
    T& Self() { return static_cast<T&>(*this); }

    asio::awaitable<void> Run(std::shared_ptr<T> self)
    {
        try {
            co_await Exchange(self);
        } catch (const std::exception& e) {
            Self().Log().Error("run: %s", e.what());
            Finish(ZCOM_E_FAIL);
        }
    }

    asio::awaitable<void> Exchange(std::shared_ptr<T> self)
    {
        m_ran = true;
        m_finished.exchange(false);
        if (m_abortBeforeRun) {
            // Without this the abort would be lost and the request would run
            // to its watchdog against a server that never answers.
            Self().Log().Warn("run: aborted (0x%08x) before the exchange began: nothing sent.",
                              static_cast<uint32_t>(*m_abortBeforeRun));
            co_return Finish(*m_abortBeforeRun);
        }
        if (m_tls) {
            m_context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
            boost::system::error_code ec;
            m_context->set_default_verify_paths(ec);
            m_context->set_verify_mode(asio::ssl::verify_peer);
            m_stream = std::make_shared<asio::ssl::stream<tcp::socket&>>(m_socket, *m_context);
            zplayer::VerifyServerOf(*m_stream, m_host, m_port);
        }
        m_start = std::chrono::steady_clock::now();
        m_timer.expires_after(kWatchdogTick);
        asio::co_spawn(m_strand, WatchTimeout(self), asio::detached);

        if (!co_await ResolveAndConnect())
            co_return;

        if (m_tls) {
            auto [ec] = co_await m_stream->async_handshake(asio::ssl::stream_base::client, kRequestTuple);
            if (m_finished.load())
                co_return;
            if (ec) {
                if (!IsCancelled(ec))
                    Self().Log().Error("handshake: %s", zplayer::FormatErrorCode(ec));
                co_return Finish(ZPLAYER_E_HANDSHAKE);
            }
            co_await Transfer(*m_stream);
        } else {
            co_await Transfer(m_socket);
        }
    }

    asio::awaitable<bool> ResolveAndConnect()
    {
        boost::system::error_code aec;
        const auto address = asio::ip::make_address(m_host, aec);
        boost::system::error_code ec;
        tcp::endpoint connected;
        if (!aec) {
            const std::array<tcp::endpoint, 1> one{tcp::endpoint(address, m_port)};
            std::tie(ec, connected) = co_await asio::async_connect(m_socket, one, kRequestTuple);
        } else {
            auto [rec, results] = co_await m_resolver.async_resolve(m_host, std::to_string(m_port), kRequestTuple);
            if (m_finished.load())
                co_return false;
            if (rec) {
                if (!IsCancelled(rec))
                    Self().Log().Error("resolve: %s", zplayer::FormatErrorCode(rec));
                Finish(ZPLAYER_E_RESOLVE);
                co_return false;
            }
            std::tie(ec, connected) = co_await asio::async_connect(m_socket, results, kRequestTuple);
        }
        if (m_finished.load())
            co_return false;
        if (ec) {
            if (!IsCancelled(ec))
                Self().Log().Error("connect: %s", zplayer::FormatErrorCode(ec));
            Finish(ZPLAYER_E_CONNECT);
            co_return false;
        }
        m_remoteAddress = connected.address().to_string();
        if (aec)
            Self().Log().Trace("resolve host %s to ip %s.", m_host, m_remoteAddress);
        co_return true;
    }

    template <class Stream> asio::awaitable<void> Transfer(Stream& stream)
    {
        Self().Log().Trace("write: (%zu)\n%s", m_requestText.size(), MaskSecrets(m_requestText));
        auto [wec, written] = co_await asio::async_write(stream, asio::buffer(m_requestText), kRequestTuple);
        if (m_finished.load())
            co_return;
        if (wec) {
            if (!IsCancelled(wec))
                Self().Log().Error("write (%zu): %s", written, zplayer::FormatErrorCode(wec));
            co_return Finish(ZPLAYER_E_SEND_REQUEST);
        }

        std::array<char, 16384> chunk;
        boost::system::error_code rec;
        for (;;) {
            auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk), kRequestTuple);
            if (m_finished.load())
                co_return;
            if (m_reply.size() + n > media_server::kMaxReplyBytes) {
                Self().Log().Error("read response: reply over %zu bytes.", media_server::kMaxReplyBytes);
                co_return Finish(ZPLAYER_E_READ_RESPONSE);
            }
            m_reply.append(chunk.data(), n);
            if (ec) {
                rec = ec;
                break;
            }
        }
        if (!IsEndOfReply(rec)) {
            Self().Log().Error("read response (%zu): %s", m_reply.size(), zplayer::FormatErrorCode(rec));
            co_return Finish(ZPLAYER_E_READ_RESPONSE);
        }
        const size_t crlf = m_reply.find("\r\n");
        if (m_reply.size() <= 1 || crlf == std::string::npos) {
            Self().Log().Error("read response: first CRLF was not found for status line.");
            co_return Finish(ZPLAYER_E_READ_RESPONSE);
        }
        Self().OnReply(CheckStatusLine(crlf + 2));
    }

    int32_t CheckStatusLine(size_t lineLength)
    {
        std::string version, reason;
        uint32_t status = 0;
        if (!zplayer::ParseHttpStatusLine(m_reply.data(), lineLength, &version, &status, &reason)) {
            Self().Log().Error("read status line: parse response line error.");
            return ZPLAYER_E_READ_RESPONSE;
        }
        m_result.status = status;
        if (status != 200) {
            Self().Log().Error("read status line: status code error: %d != 200.", static_cast<int>(status));
            return ZPLAYER_E_HTTP_STATUS;
        }
        return ZCOM_S_OK;
    }

    asio::awaitable<void> WatchTimeout(std::shared_ptr<T> self)
    {
        while (!m_finished.load()) {
            auto [ec] = co_await m_timer.async_wait(kRequestTuple);
            if (IsCancelled(ec))
                continue;
            if (m_finished.load())
                break;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start)
                    .count();
            if (elapsed < static_cast<long long>(m_timeoutMs)) {
                m_timer.expires_after(kWatchdogTick);
                continue;
            }
            Self().Log().Error("timer: close cuz timeout (%lld).", static_cast<long long>(elapsed));
            Finish(ZPLAYER_E_CONNECT_TIMEOUT);
        }
        (void)self;
    }

    media_server::Strand m_strand;
    std::string m_host;
    uint16_t m_port;
    bool m_tls;
    uint32_t m_timeoutMs = media_server::kRequestTimeoutMs;
    std::string m_requestText;
    std::atomic<bool> m_finished{true};
    std::atomic<bool> m_started{false};
    bool m_ran = false;                     // on the strand: Exchange has begun
    std::optional<int32_t> m_abortBeforeRun; // on the strand: an Abort between Start and Exchange
    tcp::resolver m_resolver;
    tcp::socket m_socket;
    std::shared_ptr<asio::ssl::context> m_context;
    std::shared_ptr<asio::ssl::stream<tcp::socket&>> m_stream;
    std::string m_remoteAddress;
    std::string m_reply;
    asio::steady_timer m_timer;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace http

namespace media_server {

namespace {

zplayer::CInstanceCounter g_requestCounter;

// Keep-alive and logout: the status line decides.
template <class T>
class CSidRequest : public std::enable_shared_from_this<T>,
                    public CLogger1,
                    public http::CAsyncRequestImpl<T, http::RequestResult> {
public:
    CSidRequest(const char* name, const Strand& strand, const zplayer::MediaServerInfoBase& record, std::string text,
                std::string sid)
        : CLogger1("ms.req", g_requestCounter.Next()), http::CAsyncRequestImpl<T, http::RequestResult>(strand, record,
                                                                                                       std::move(text)),
          m_name(name), m_sid(std::move(sid))
    {
        Trace("Construct %s(0x%p)", m_name, static_cast<void*>(this));
    }
    ~CSidRequest() override { Trace("Destruct ~%s(0x%p)", m_name, static_cast<void*>(this)); }

    const CLogger1& Log() const { return *this; }
    void OnReply(int32_t code) { this->Finish(code); }

private:
    const char* m_name;
    std::string m_sid;
};

} // namespace

class CKeepAliveRequest final : public CSidRequest<CKeepAliveRequest> {
public:
    CKeepAliveRequest(const Strand& strand, const zplayer::MediaServerInfoBase& record, std::string text,
                      std::string sid)
        : CSidRequest("CKeepAliveRequest", strand, record, std::move(text), std::move(sid))
    {
    }
};

class CLogoutRequest final : public CSidRequest<CLogoutRequest> {
public:
    CLogoutRequest(const Strand& strand, const zplayer::MediaServerInfoBase& record, std::string text, std::string sid)
        : CSidRequest("CLogoutRequest", strand, record, std::move(text), std::move(sid))
    {
    }
};

class CLoginRequest final : public std::enable_shared_from_this<CLoginRequest>,
                            public CLogger1,
                            public http::CAsyncRequestImpl<CLoginRequest, LoginRequestResult> {
public:
    CLoginRequest(const Strand& strand, const zplayer::MediaServerInfoBase& record, std::string text)
        : CLogger1("ms.req", g_requestCounter.Next()), http::CAsyncRequestImpl<CLoginRequest, LoginRequestResult>(
                                                           strand, record, std::move(text))
    {
        Trace("Construct %s(0x%p)", "CLoginRequest", static_cast<void*>(this));
    }
    ~CLoginRequest() override { Trace("Destruct %s(0x%p)", "~CLoginRequest", static_cast<void*>(this)); }

    const CLogger1& Log() const { return *this; }

    void OnReply(int32_t code)
    {
        if (code < 0)
            return Finish(code);
        std::string sid;
        const int32_t r = ExtractSessionId(Reply(), &sid);
        if (r < 0) {
            Error("login reply: no session id.");
            return Finish(r);
        }
        m_result.sid = std::move(sid);
        Finish(ZCOM_S_OK);
    }
};

std::string MakeLoginTarget(const zplayer::MediaServerInfoBase& record)
{
    const std::string user(record.user, strnlen(record.user, sizeof record.user));
    const std::string password(record.password, strnlen(record.password, sizeof record.password));
    return fmt::format("/cgi-bin/authLogin.cgi?user={}&serviceKey=1&pwd={}", zplayer::UrlEncode(user),
                       zplayer::UrlEncode(zplayer::Base64EncodeString(password.c_str())));
}

std::string MakeKeepAliveTarget(const std::string& sid)
{
    return fmt::format("/cgi-bin/authLogin.cgi?sid={}", zplayer::UrlEncode(sid));
}

std::string MakeLogoutTarget(const std::string& sid)
{
    return fmt::format("/cgi-bin/authLogout.cgi?logout=1&sid={}", zplayer::UrlEncode(sid));
}

int32_t ExtractSessionId(const std::string& reply, std::string* sid)
{
    static const std::string kOpen = "<authSid><![CDATA[";
    const size_t open = reply.find(kOpen);
    if (open == std::string::npos)
        return ZCOM_E_FAILED;
    const size_t begin = open + kOpen.size();
    const size_t close = reply.find("]]", begin);
    // No closing mark or an empty id: no session, so the login fails now
    // instead of being retried until its time-out.
    if (close == std::string::npos || close == begin)
        return ZCOM_E_FAILED;
    if (sid)
        *sid = reply.substr(begin, close - begin);
    return ZCOM_S_OK;
}

namespace {

template <class Request, class... A>
std::shared_ptr<http::IRequest> MakeRequest(RequestCompletion completion, const Strand& strand,
                                            const zplayer::MediaServerInfoBase& record, const std::string& target,
                                            A&&... args)
{
    if (record.type != zplayer::MEDIA_SERVER_TYPE_RECORDING)
        return {};
    const std::string host(record.host, strnlen(record.host, sizeof record.host));
    std::string text = zplayer::BuildHttpGetRequest(target, host, record.port);
    if (text.empty())
        return {};
    auto* request = new Request(strand, record, std::move(text), std::forward<A>(args)...);
    if (!completion)
        completion = [](http::IRequest* r) { delete r; };
    return std::shared_ptr<http::IRequest>(request, std::move(completion));
}

} // namespace

std::shared_ptr<http::IRequest> CreateLoginRequest(RequestCompletion completion, const Strand& strand,
                                                   const zplayer::MediaServerInfoBase& record)
{
    return MakeRequest<CLoginRequest>(std::move(completion), strand, record, MakeLoginTarget(record));
}

std::shared_ptr<http::IRequest> CreateKeepAliveRequest(RequestCompletion completion, const Strand& strand,
                                                       const zplayer::MediaServerInfoBase& record,
                                                       const std::string& sid)
{
    return MakeRequest<CKeepAliveRequest>(std::move(completion), strand, record, MakeKeepAliveTarget(sid), sid);
}

std::shared_ptr<http::IRequest> CreateLogoutRequest(RequestCompletion completion, const Strand& strand,
                                                    const zplayer::MediaServerInfoBase& record, const std::string& sid)
{
    return MakeRequest<CLogoutRequest>(std::move(completion), strand, record, MakeLogoutTarget(sid), sid);
}

} // namespace media_server
