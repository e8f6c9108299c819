// One-shot playback CGI exchanges of a playback session: open (answers a
// session line) and control (every other command). A request is created by a
// factory, executed once, runs on a strand of the given I/O context, and
// reports its outcome in a result record that the owner reads when the
// request is released (the releaser passed to the factory).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zplay {

// The outcome of a request: the library result code (1 before Execute, 0
// while running and on success), the HTTP status and the server's error code
// (-1 until read).
struct SessionRequestResult {
    int32_t result = 1;
    int32_t statusCode = -1;
    int32_t errorCode = -1;
};

class ISessionRequest {
public:
    virtual ~ISessionRequest() = default;
    // Starts the exchange and returns at once: 0 when started,
    // ZCOM_E_INVALIDARG or ZCOM_E_FAIL when refused.
    virtual int32_t Execute() = 0;
    virtual const SessionRequestResult& GetResult() const = 0;
};

class IOpenSessionRequest : public ISessionRequest {
public:
    virtual const std::string& GetSession() const = 0;
};

// The response head of a session request is read whole before it is parsed;
// a longer one is refused.
inline constexpr size_t kMaxSessionResponseBytes = 1024 * 1024;
// Time-out of the control requests made without one.
inline constexpr uint32_t kControlRequestTimeoutMs = 3000;

// What a session request reads after a status line of 200, up to the end of
// the connection: the header lines (ended by the earlier of "\n\n\n" and
// "\r\n\r\n\n"), the error-code line and, for an open, the session line.
// Returns 0 or the request's result code; fills errorCode (when read) and
// the session text; `failure` names the failed step for the log line.
int32_t ParseSessionResponse(std::string_view response, bool open, int32_t& errorCode, std::string& session,
                             std::string& failure);

// "value (category) message" of a socket or TLS error, for failure lines.
std::string FormatErrorCode(const boost::system::error_code& error);

using SessionRequestCallback = std::function<void(ISessionRequest*)>;
using SessionRequestReleaser = std::function<void(ISessionRequest*)>;

// The factories. For the pro-generation playback types (202, 302, 402) and a
// loopback host while the local daemon is enabled, the request goes to the
// daemon (127.0.0.1:10217, no TLS); the request text is sent unchanged.
// A non-empty releaser receives the request when the last reference goes
// and destroys it.
std::shared_ptr<IOpenSessionRequest>
CreateOpenSessionRequest(int32_t sourceType, uint32_t sessionNumber, const std::shared_ptr<boost::asio::io_context>& io,
                         const std::string& host, uint16_t port, bool tls, const std::string& request,
                         uint32_t timeoutMs, SessionRequestCallback callback, SessionRequestReleaser releaser);
std::shared_ptr<ISessionRequest> CreateControlSessionRequest(int32_t sourceType, uint32_t sessionNumber,
                                                             const std::shared_ptr<boost::asio::io_context>& io,
                                                             const std::string& host, uint16_t port, bool tls,
                                                             const std::string& request,
                                                             SessionRequestCallback callback,
                                                             SessionRequestReleaser releaser);
std::shared_ptr<ISessionRequest> CreateControlSessionRequest(int32_t sourceType, uint32_t sessionNumber,
                                                             const std::shared_ptr<boost::asio::io_context>& io,
                                                             const std::string& host, uint16_t port, bool tls,
                                                             const std::string& request, uint32_t timeoutMs,
                                                             SessionRequestCallback callback,
                                                             SessionRequestReleaser releaser);
// Stand-ins where no exchange is needed; Execute returns the stored code.
std::shared_ptr<IOpenSessionRequest> CreateNullOpenSessionRequest(SessionRequestReleaser releaser, int32_t result,
                                                                  const std::string& session);
std::shared_ptr<ISessionRequest> CreateNullControlSessionRequest(SessionRequestReleaser releaser, int32_t result);

} // namespace zplay
