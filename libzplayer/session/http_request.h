// One-shot HTTP(S) exchanges of the engine's server sessions.
//
// http::IRequest is what a session starts, aborts and reads; the timed
// requests here carry the Center's token, token invalidation and failover
// history, the recording-server CGI requests (mediaserver_requests.h) are a
// second implementation. A timed request opens its own connection, writes one
// request, reads one response, closes and reports once through its completion
// callback. One deadline covers everything from name resolution to the end of
// the response.
#pragma once

#include "core/utils/log_utils.h"

#include <zcom/result_codes.h>

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace http {

struct RequestResult {
    int32_t code = ZCOM_E_FAILED; // 0 success; ZCOM_E_FAILED until the request finished
    uint32_t status = 0;          // HTTP status of a complete response, else 0
    std::string body;             // response body (timed requests: only for status 200)
};

// Always owned by a shared pointer.
struct IRequest {
    virtual ~IRequest() = default;
    // Starts the exchange and returns at once.
    virtual void Start() = 0;
    // Ends a running exchange with `code` (from any thread); nothing once it has
    // finished. Always 0.
    virtual int32_t Abort(int32_t code) = 0;
    // The request's own record; valid while the request lives.
    virtual const RequestResult* GetResult() const = 0;
};

using CompletionCallback = std::function<void(RequestResult*)>;

// The request to send. The body is empty for every request but the Center's
// token request, which sends its form in the body.
using RequestHeader = boost::beast::http::request<boost::beast::http::string_body>;

// "host", "host:port", "[v6]" or "[v6]:port"; no port for 80 and 443.
std::string MakeHostFieldValue(const std::string& host, uint16_t port);

// Sets Host, User-Agent, Cache-Control, Expires and Pragma, replacing fields of
// the same names.
void SetDefaultHeaders(RequestHeader& request, const std::string& host, uint16_t port);

// POST target HTTP/1.1 with the default fields.
RequestHeader MakePostRequest(const std::string& host, uint16_t port, const std::string& target);

// The request as it goes on the wire (header and body), for tests and the
// trace line.
std::string SerializeRequest(const RequestHeader& request);

// The text with the values of secret query and form keys (pwd, sid, password,
// client_secret, orvcenter_token, access_token, refresh_token) and of an
// Authorization field replaced by "***".
std::string MaskSecrets(const std::string& text);

class CAsyncTimedHTTPRequest;
class CAsyncTimedHTTPSRequest;

// Both classes are made in shared ownership; timeoutMs counts from Start.
// The HTTPS constructor throws boost::system::system_error ("context") when no
// TLS context can be made.
std::shared_ptr<IRequest> MakeTimedRequest(bool tls, boost::asio::io_context& io, const CLogger1& logger,
                                           CompletionCallback callback, std::string host, int port,
                                           RequestHeader request, uint32_t timeoutMs);

} // namespace http
