#include "session/center_requests.h"

#include "core/config/globalresourcemanager.h"
#include "playbackclient/mediatexts.h"
#include "core/utils/text_utils.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace center {

namespace bhttp = boost::beast::http;
using json = nlohmann::json;

namespace {

zplayer::CInstanceCounter g_requestCounter;

constexpr uint32_t kLogoutTimeoutMs = 3000;

std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

bool HasLineBreakOrNul(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

CLogger1 NextLogger()
{
    return CLogger1("cs.req", g_requestCounter.Next());
}

// The reply is not what the reader expects.
struct Unreadable : std::runtime_error {
    Unreadable() : std::runtime_error("unreadable reply") {}
};

void ReadText(const json& object, const char* key, std::string& out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (!it->is_string())
        throw Unreadable();
    out = it->get<std::string>();
}

// A whole or real number within [-limit, limit], reals cut toward zero. One
// outside (an integer beyond 64 bits arrives as a real) refuses the reply: a
// clamped time or expiry would be a wrong value passed on as a right one.
void ReadNumber(const json& object, const char* key, int64_t& out, int64_t limit = std::numeric_limits<int64_t>::max())
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    int64_t value = 0;
    if (it->is_number_unsigned()) {
        const uint64_t u = it->get<uint64_t>();
        if (u > static_cast<uint64_t>(limit))
            throw Unreadable();
        value = static_cast<int64_t>(u);
    } else if (it->is_number_integer()) {
        value = it->get<int64_t>();
    } else if (it->is_number_float()) {
        const double d = it->get<double>();
        // 2^63 is exact as a double; every real below it in size truncates to an int64.
        if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
            throw Unreadable();
        value = static_cast<int64_t>(d);
    } else {
        throw Unreadable();
    }
    if (value > limit || value < -limit)
        throw Unreadable();
    out = value;
}

void ReadInteger(const json& object, const char* key, int64_t& out)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    if (!it->is_number_integer())
        throw Unreadable();
    out = it->get<int64_t>();
}

template <size_t N> void CopyText(char (&field)[N], const std::string& text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

ClientCredentials GetClientCredentials()
{
    auto config = zplayer::CGlobalResourceManager::GetInstance();
    return ClientCredentials{config->GetStringValue("center.client_id", ""),
                             config->GetStringValue("center.client_secret", "")};
}

std::string MakeLoginForm(const zplayer::MediaServerInfoBase& record, const ClientCredentials& client)
{
    const std::string user = FieldText(record.user, sizeof record.user);
    const std::string password = FieldText(record.password, sizeof record.password);
    return fmt::format("grant_type=password&username={}&password={}&client_id={}&client_secret={}",
                       zplayer::UrlEncode(user), zplayer::UrlEncode(zplayer::Base64EncodeString(password.c_str())),
                       zplayer::UrlEncode(client.id), zplayer::UrlEncode(client.secret));
}

std::shared_ptr<http::IRequest> BuildLoginRequest(http::CompletionCallback callback, boost::asio::io_context& io,
                                                  const zplayer::MediaServerInfoBase& record, uint32_t timeoutMs)
{
    if (record.type != zplayer::MEDIA_SERVER_TYPE_CENTER)
        return {};
    const std::string host = FieldText(record.host, sizeof record.host);
    if (host.empty() || HasLineBreakOrNul(host))
        return {};
    // The credentials travel in the body, so they stay out of URLs and the
    // server's access logs.
    http::RequestHeader request = http::MakePostRequest(host, record.port, "/orvcenter/auth/token");
    request.set(bhttp::field::content_type, "application/x-www-form-urlencoded");
    request.body() = MakeLoginForm(record, GetClientCredentials());
    request.prepare_payload();
    return http::MakeTimedRequest(record.tls != 0, io, NextLogger(), std::move(callback), host, record.port,
                                  std::move(request), timeoutMs);
}

std::shared_ptr<http::IRequest> BuildLogoutRequest(http::CompletionCallback callback, boost::asio::io_context& io,
                                                   const zplayer::MediaServerInfoBase& record, const std::string& token)
{
    if (record.type != zplayer::MEDIA_SERVER_TYPE_CENTER)
        return {};
    const std::string host = FieldText(record.host, sizeof record.host);
    if (host.empty() || HasLineBreakOrNul(host))
        return {};
    http::RequestHeader request = http::MakePostRequest(host, record.port, "/orvcenter/auth/v1/invalidate_token");
    request.set(bhttp::field::authorization,
                token.find(' ') != std::string::npos || HasLineBreakOrNul(token) ? zplayer::UrlEncode(token) : token);
    return http::MakeTimedRequest(record.tls != 0, io, NextLogger(), std::move(callback), host, record.port,
                                  std::move(request), kLogoutTimeoutMs);
}

std::string MakeFailoverHistoryTarget(const std::string& token, const std::string& autonomyId, int64_t startTime,
                                      int64_t endTime, int32_t backward)
{
    return fmt::format("/orvcenter/failover/get_history?_stime={}&_etime={}&autonomy_id={}&start_time={}&end_time={}"
                       "&direction={}&orvcenter_token={}",
                       zplay::FormatLocalTimeCompact(startTime), zplay::FormatLocalTimeCompact(endTime),
                       zplayer::UrlEncode(autonomyId), startTime, endTime, backward ? "backward" : "forward",
                       zplayer::UrlEncode(token));
}

std::shared_ptr<http::IRequest> BuildFailoverHistoryRequest(http::CompletionCallback callback,
                                                            boost::asio::io_context& io, const std::string& host,
                                                            uint16_t port, bool tls, const std::string& token,
                                                            const std::string& autonomyId, int64_t startTime,
                                                            int64_t endTime, int32_t backward, int32_t timeoutMs)
{
    if (host.empty() || HasLineBreakOrNul(host))
        return {};
    http::RequestHeader request{bhttp::verb::get,
                                MakeFailoverHistoryTarget(token, autonomyId, startTime, endTime, backward), 11};
    http::SetDefaultHeaders(request, host, port);
    return http::MakeTimedRequest(tls, io, NextLogger(), std::move(callback), host, port, std::move(request),
                                  static_cast<uint32_t>(std::max<int32_t>(timeoutMs, 0)));
}

LoginRequestResult ParseLoginReply(const http::RequestResult& result)
{
    LoginRequestResult out;
    if (result.code >= 0 && result.status == 200) {
        try {
            const json j = json::parse(result.body);
            if (!j.is_object())
                throw Unreadable();
            ReadText(j, "token_type", out.token_type);
            ReadText(j, "refresh_token", out.refresh_token);
            ReadNumber(j, "expires_at", out.expires_at);
            ReadText(j, "access_token", out.access_token);
            ReadText(j, "last_login", out.last_login);
            // A reply without a token is no login, whatever its status says.
            if (out.access_token.empty())
                throw Unreadable();
        } catch (const std::exception&) {
            out = LoginRequestResult{};
            out.code = ZCOM_E_FAIL;
            out.status = result.status;
            out.body = result.body;
            return out;
        }
    }
    out.code = result.code;
    out.status = result.status;
    out.body = result.body;
    return out;
}

FailoverGetHistoryRequestResult ParseFailoverHistoryReply(const http::RequestResult& result)
{
    FailoverGetHistoryRequestResult out;
    out.code = result.code;
    out.status = result.status;
    out.body = result.body;
    if (result.code < 0 || result.status != 200)
        return out;
    try {
        const json j = json::parse(result.body);
        if (!j.is_object())
            throw Unreadable();
        if (const auto it = j.find("success"); it != j.end()) {
            if (!it->is_boolean())
                throw Unreadable();
            out.success = it->get<bool>();
        }
        const auto datas = j.find("datas");
        if (!out.success || datas == j.end() || datas->is_null() || datas->empty())
            return out;
        if (!datas->is_array())
            throw Unreadable();
        const json& first = datas->front();
        if (first.is_null())
            return out;
        if (!first.is_object())
            throw Unreadable();
        const auto history = first.find("failover_history");
        if (history == first.end() || history->is_null())
            return out;
        if (!history->is_array() && !history->is_object())
            throw Unreadable();
        for (const json& entry : *history) { // an object's values, in key order
            if (!entry.is_object())
                throw Unreadable();
            std::string mode = "orvpro", address, prefix, autonomy;
            int64_t port = 0, start = 0, end = 0;
            ReadText(entry, "spare_server_mode", mode);
            ReadText(entry, "spare_server_ipaddr", address);
            ReadInteger(entry, "spare_server_port", port);
            ReadText(entry, "server_web_prefix", prefix);
            ReadText(entry, "spare_autonomy_id", autonomy);
            // Seconds that still fit in milliseconds.
            constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1000;
            ReadNumber(entry, "start_time", start, kMaxSeconds);
            ReadNumber(entry, "end_time", end, kMaxSeconds);
            if (address.empty() || port <= 0 || port > 65535 || autonomy.empty())
                continue;
            std::transform(mode.begin(), mode.end(), mode.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            FailoverHistoryRecord record{};
            CopyText(record.spare_server_mode, mode);
            CopyText(record.spare_server_address, address);
            CopyText(record.server_web_prefix, prefix);
            record.spare_server_port = static_cast<uint16_t>(port);
            CopyText(record.spare_autonomy_id, autonomy);
            record.start_time = start * 1000;
            record.end_time = end * 1000;
            CopyText(record.start_time_text, zplay::FormatLocalTime(record.start_time));
            CopyText(record.end_time_text, zplay::FormatLocalTime(record.end_time));
            out.records.push_back(record);
        }
    } catch (const std::exception&) {
        out.code = ZCOM_E_FAIL;
        out.success = false;
        out.records.clear();
    }
    return out;
}

} // namespace center
