// The Center server's HTTP interface as the engine uses it: the OAuth
// password-grant token request, token invalidation and the failover history
// of a recording server, with the readers of their replies. Each builder
// returns an unstarted timed request (http_request.h).
#pragma once

#include "session/http_request.h"
#include "session/serverinterfaces.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace center {

struct LoginRequestResult : http::RequestResult {
    std::string token_type;
    std::string refresh_token;
    int64_t expires_at = 0;
    std::string access_token;
    std::string last_login;
};

// One history entry; texts NUL-terminated, longer values cut.
struct FailoverHistoryRecord {
    char spare_server_mode[16]; // lower case, default "orvpro"
    char spare_server_address[64];
    char server_web_prefix[64];
    uint16_t spare_server_port;
    char spare_autonomy_id[40];
    int64_t start_time;       // ms since the epoch
    int64_t end_time;         // ms since the epoch
    char start_time_text[64]; // local "%m-%d %H:%M:%S.mmm"
    char end_time_text[64];
};

struct FailoverGetHistoryRequestResult : http::RequestResult {
    bool success = false;
    std::vector<FailoverHistoryRecord> records;
};

// The engine's OAuth client registration at Center servers, from the
// configuration keys "center.client_id" and "center.client_secret".
struct ClientCredentials {
    std::string id;
    std::string secret;
};
ClientCredentials GetClientCredentials();

// The token request's form body: grant_type, username, Base64 password,
// client id and secret, every value percent-encoded.
std::string MakeLoginForm(const zplayer::MediaServerInfoBase& record, const ClientCredentials& client);

// POST /orvcenter/auth/token with the form in the body. Empty unless the
// record is of type 2 with a usable host.
std::shared_ptr<http::IRequest> BuildLoginRequest(http::CompletionCallback callback, boost::asio::io_context& io,
                                                  const zplayer::MediaServerInfoBase& record, uint32_t timeoutMs);
// POST /orvcenter/auth/v1/invalidate_token with the token as Authorization
// (percent-encoded when it holds a space); 3000 ms.
std::shared_ptr<http::IRequest> BuildLogoutRequest(http::CompletionCallback callback, boost::asio::io_context& io,
                                                   const zplayer::MediaServerInfoBase& record,
                                                   const std::string& token);
// GET /orvcenter/failover/get_history for an autonomy between two instants
// (seconds since the epoch). Empty for a host that cannot form a request.
std::shared_ptr<http::IRequest> BuildFailoverHistoryRequest(http::CompletionCallback callback,
                                                            boost::asio::io_context& io, const std::string& host,
                                                            uint16_t port, bool tls, const std::string& token,
                                                            const std::string& autonomyId, int64_t startTime,
                                                            int64_t endTime, int32_t backward, int32_t timeoutMs);
std::string MakeFailoverHistoryTarget(const std::string& token, const std::string& autonomyId, int64_t startTime,
                                      int64_t endTime, int32_t backward);

// ZCOM_E_FAIL for a 200 reply that is not the expected JSON or carries no
// access token; other failures pass through with status and body.
LoginRequestResult ParseLoginReply(const http::RequestResult& result);
// ZCOM_E_FAIL for a 200 reply that is not the expected JSON.
FailoverGetHistoryRequestResult ParseFailoverHistoryReply(const http::RequestResult& result);

} // namespace center
