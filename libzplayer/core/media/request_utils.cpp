/*
 * Turns a path, host and port into the text of a GET request and takes apart the status line of a
 * reply. Both request builders screen their inputs first, then let FormatHostField write the Host
 * value, which asks IsIpv6Literal whether brackets are needed. The functions keep no state of
 * their own, and input they cannot accept comes back as an empty text or false.
 */
#include "core/media/request_utils.h"

#include "core/config/globalresourcemanager.h"
#include "core/utils/text_utils.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/ip/address.hpp>

#include <fmt/format.h>

#include <cctype>
#include <ctime>

namespace zplayer {

std::string FormatHostField(std::string_view host, uint16_t port)
{
    // Brackets keep the colons of the address apart from the one before the port: "::1" with 8080
    // gives "[::1]:8080". A host that already has brackets does not parse as an address and passes
    // through as it is.
    const bool v6 = IsIpv6Literal(host);
    if (port == 80 || port == 443)
        return v6 ? fmt::format("[{}]", host) : std::string(host);
    return v6 ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
}

bool IsUsableExtraQuery(std::string_view extra)
{
    // The explicit length 5 keeps the NUL in the set; built from the bare literal, the view would
    // end before it.
    return extra.find_first_of(std::string_view("\r\n #\0", 5)) == std::string_view::npos;
}

void AppendQueryPart(std::string& query, std::string_view part)
{
    if (part.empty())
        return;
    // The separator is added even to an empty query, so "b=2" becomes "&b=2" there and "a=1&b=2"
    // after "a=1".
    if (part.front() != '&')
        query += '&';
    query += part;
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string BuildHttpGetRequest(std::string_view path, std::string_view host, uint16_t port)
{
    if (HasLineBreakOrNul(path) || HasLineBreakOrNul(host))
        return {};
    return fmt::format("GET {} HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
                       "Host: {}\r\n\r\n",
                       path, FormatHostField(host, port));
}

std::string BuildHttpGetRequestWithBasicAuth(std::string_view path, std::string_view host, uint16_t port,
                                             const char* credentials)
{
    // Credentials are tested before encoding, since Base64 would hide a line break from a later
    // check.
    if (HasLineBreakOrNul(path) || HasLineBreakOrNul(host) || (credentials && HasLineBreakOrNul(credentials)))
        return {};
    return fmt::format("GET {} HTTP/1.0\r\nUser-Agent: Master\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
                       "Host: {}\r\nAuthorization: Basic {}\r\n\r\n",
                       path, FormatHostField(host, port), Base64EncodeString(credentials ? credentials : ""));
}

bool ParseHttpStatusLine(const char* line, size_t length, std::string* version, uint32_t* status, std::string* reason)
{
    if (!line)
        return false;
    std::string_view text(line, length);
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    if (text.substr(0, 5) != "HTTP/")
        return false;
    // From here "HTTP/1.0 404 Not Found" is read as version "1.0", status 404 and reason "Not".
    text.remove_prefix(5);
    const size_t blank = text.find_first_of(" \t");
    if (blank == 0 || blank == std::string_view::npos)
        return false;
    const std::string_view ver = text.substr(0, blank);
    text.remove_prefix(blank);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return false;
    uint64_t code = 0;
    while (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
        code = code * 10 + static_cast<uint64_t>(text.front() - '0');
        // Testing after each digit keeps code within 32 bits, so the next multiplication by ten
        // cannot overflow the 64-bit value, however long the digit run is.
        if (code > 0xFFFFFFFFu)
            return false;
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    if (version)
        *version = std::string(ver.substr(0, 63));
    if (status)
        *status = static_cast<uint32_t>(code);
    if (reason)
        *reason = std::string(word.substr(0, 127));
    return true;
}

bool IsIpv6Literal(std::string_view host)
{
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(std::string(host), ec);
    return !ec;
}

bool IsLoopbackDaemonHost(std::string_view host)
{
    std::string lower(host);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "localhost")
        return true;
    boost::system::error_code ec;
    const auto v4 = boost::asio::ip::make_address_v4(lower, ec);
    if (!ec)
        return (v4.to_uint() >> 24) == 127;
    const auto v6 = boost::asio::ip::make_address_v6(lower, ec);
    return !ec && v6.is_loopback();
}

bool IsLocalDaemonAddress(std::string_view host)
{
    // The switch comes first: while it is 0, even "localhost" is not treated as local.
    if (CGlobalResourceManager::GetInstance()->GetIntValue("ld.enable", 0) == 0)
        return false;
    return IsLoopbackDaemonHost(host);
}

bool IsValidTimeRangeMs(int64_t beginMs, int64_t endMs)
{
    return IsValidTimeMs(beginMs) && IsValidTimeMs(endMs);
}

} // namespace zplayer
