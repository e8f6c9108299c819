// The recording server's authentication CGI requests: login (user and
// Base64 password, answered with a session id), keep-alive and logout (the
// session id). Each is one HTTP/1.0 GET on a connection of its own, read to
// the server's close, bounded by a 30-second watchdog and by a reply cap.
//
// A request's completion is the deleter of its shared pointer: it runs once,
// when the request has ended and its coroutines have let go, and must read
// the result and delete the request.
#pragma once

#include "session/http_request.h"
#include "session/serverinterfaces.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <functional>
#include <memory>
#include <string>

namespace media_server {

struct LoginRequestResult : http::RequestResult {
    std::string sid; // session id; empty unless the login succeeded
};

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
using RequestCompletion = std::function<void(http::IRequest*)>;

// Longest reply a CGI request reads; a longer one fails with ZPLAYER_E_READ_RESPONSE.
inline constexpr size_t kMaxReplyBytes = 1024 * 1024;
// Watchdog of every request.
inline constexpr uint32_t kRequestTimeoutMs = 30000;

// Empty when the record's type is not 1 (recording server) or the request
// text cannot be built.
std::shared_ptr<http::IRequest> CreateLoginRequest(RequestCompletion completion, const Strand& strand,
                                                   const zplayer::MediaServerInfoBase& record);
std::shared_ptr<http::IRequest> CreateKeepAliveRequest(RequestCompletion completion, const Strand& strand,
                                                       const zplayer::MediaServerInfoBase& record,
                                                       const std::string& sid);
std::shared_ptr<http::IRequest> CreateLogoutRequest(RequestCompletion completion, const Strand& strand,
                                                    const zplayer::MediaServerInfoBase& record, const std::string& sid);

// Request targets; every value is percent-encoded.
std::string MakeLoginTarget(const zplayer::MediaServerInfoBase& record);
std::string MakeKeepAliveTarget(const std::string& sid);
std::string MakeLogoutTarget(const std::string& sid);

// Session id of a login reply: the text between the first
// "<authSid><![CDATA[" and the next "]]". 0 and the id, or ZCOM_E_FAILED when
// the reply holds no such text, no closing "]]" or an empty id.
int32_t ExtractSessionId(const std::string& reply, std::string* sid);

} // namespace media_server
