// Small routines shared by the engine's HTTP clients of the recording and
// Center servers: the minimal HTTP/1.0 GET texts, the status-line parser, the
// local-daemon test and the checks of millisecond times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zplayer {

// "host", "host:port", "[v6]" or "[v6]:port"; the port is left out for 80 and 443.
std::string FormatHostField(std::string_view host, uint16_t port);

// True when the text holds a byte that would end a request line or header
// field early (CR, LF or NUL).
bool HasLineBreakOrNul(std::string_view text);

// The HTTP/1.0 GET request the servers expect. An empty text when the path,
// the host or the credentials hold CR, LF or NUL: such a value would let
// outside input add header lines, and an empty request is refused by every
// sender.
std::string BuildHttpGetRequest(std::string_view path, std::string_view host, uint16_t port);
// As above with "Authorization: Basic <Base64(credentials)>"; a null
// credential gives an empty value after "Basic ".
std::string BuildHttpGetRequestWithBasicAuth(std::string_view path, std::string_view host, uint16_t port,
                                             const char* credentials);

// Parses "HTTP/<version> <status> <reason>" within the first `length` bytes
// (up to the first CR or LF). True when version and status were read; then
// the outputs are filled (reason: its first word, may be empty). Version keeps
// at most 63 characters, the reason at most 127.
bool ParseHttpStatusLine(const char* line, size_t length, std::string* version, uint32_t* status, std::string* reason);

// "ld.enable" is set and the host is "localhost" (any case), an IPv4 address
// in 127.0.0.0/8 or ::1.
bool IsLocalDaemonAddress(std::string_view host);
// The same decision for a given value of the switch.
bool IsLoopbackDaemonHost(std::string_view host);

// Both times pass IsValidTimeMs (zplayer/mediasourceinfo.h).
bool IsValidTimeRangeMs(int64_t beginMs, int64_t endMs);

// Text of a fixed-size, NUL-terminated field of a wire or source record.
template <size_t N> std::string_view RecordField(const char (&data)[N])
{
    return std::string_view(data, ::strnlen(data, N));
}

// An extra query is a ready-made parameter list passed as it stands, so it
// must hold nothing that ends the request line or the query (CR, LF, space,
// '#' or NUL).
bool IsUsableExtraQuery(std::string_view extra);
// Appends a parameter list to a query with exactly one '&' in front of it
// (none is added when it starts with one); an empty part adds nothing.
void AppendQueryPart(std::string& query, std::string_view part);

// True when the text is an IPv6 address literal.
bool IsIpv6Literal(std::string_view host);

} // namespace zplayer
