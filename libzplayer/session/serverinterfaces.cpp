#include "session/serverinterfaces.h"

#include <fmt/format.h>

#include <boost/system/error_code.hpp>

namespace zplayer {

namespace {
std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}
} // namespace

std::string FormatServerInfo(const MediaServerInfoBase& info)
{
    return fmt::format("{} {}:{}:{} {}", info.type, FieldText(info.host, sizeof info.host), info.port,
                       info.tls ? "true" : "false", FieldText(info.user, sizeof info.user));
}

std::string FormatErrorCode(const boost::system::error_code& ec)
{
    return fmt::format("{} ({}) {}", ec.value(), ec.category().name(), ec.message());
}

MediaServerInfoBase NormaliseServerInfo(const MediaServerInfoBase& info)
{
    MediaServerInfoBase copy = info;
    const std::string host = FieldText(info.host, sizeof info.host);
    if (host.empty())
        return copy;
    const size_t first = host.find_first_not_of("[ ");
    const size_t last = host.find_last_not_of("] ");
    if (first == std::string::npos || last == std::string::npos || last < first)
        return copy;
    const std::string cut = host.substr(first, last - first + 1).substr(0, sizeof copy.host - 1);
    std::memset(copy.host, 0, sizeof copy.host);
    std::memcpy(copy.host, cut.data(), cut.size());
    return copy;
}

} // namespace zplayer
