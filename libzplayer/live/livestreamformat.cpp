#include "live/livestreamformat.h"

#include "core/media/request_utils.h"
#include "core/utils/text_utils.h"
#include "playbackclient/playbackrequests.h"

#include <fmt/format.h>

#include <cstring>

namespace zplayer {

namespace {

template <size_t N> std::string Field(const char (&data)[N])
{
    return std::string(RecordField(data));
}

} // namespace

std::string BuildAuthQuery(const LiveMediaSourceInfo& info)
{
    // Live and playback requests share the one authentication query.
    return zplay::BuildPlaybackAuthQuery(info);
}

std::string BuildLiveStreamHttpRequest(const LiveMediaSourceInfo& info, const std::string& pathAndQuery)
{
    const std::string host = Field(info.host);
    if (IsLocalDaemonAddress(host))
        return BuildHttpGetRequest(pathAndQuery, "127.0.0.1", 10181);
    const std::string prefix = Field(info.pathPrefix);
    std::string product;
    if (!prefix.empty()) {
        product = "/" + prefix + "/streaming";
    } else if (info.type == 101) {
        product = "/cgi-bin";
    } else if (info.type == 201) {
        product = "/orvpro/streaming";
    } else if (info.type == 301) {
        product = "/dirododa/streaming";
    }
    return BuildHttpGetRequest(product + pathAndQuery, host, info.port);
}

std::string BuildLiveStreamRequest(const LiveMediaSourceInfo& info, int32_t bufferMs)
{
    const std::string host = Field(info.host);
    const std::string channel = UrlEncode(Field(info.channelId));
    if (info.type == 101) {
        const std::string token = UrlEncode(Field(info.authToken));
        const std::string target = info.mobile ? fmt::format("/cgi-bin/vgetstream.cgi?mch={}&sid={}", channel, token)
                                               : fmt::format("/cgi-bin/getstream.cgi?ch={}&stream_id={}&sid={}",
                                                             channel, info.streamId, token);
        const std::string credentials = Field(info.credentials);
        return BuildHttpGetRequestWithBasicAuth(target, host, info.port, credentials.c_str());
    }
    if (info.type != 201 && info.type != 301)
        return {};
    const std::string extra = Field(info.extraQuery);
    if (!IsUsableExtraQuery(extra))
        return {};
    const bool shortChannel = strnlen(info.channelId, sizeof info.channelId) <= 4;
    std::string query = fmt::format("/getstream.cgi?{}={}&stream_id={}&buf_sz={}", shortChannel ? "ch" : "ch_sid",
                                    channel, info.streamId, bufferMs);
    AppendQueryPart(query, BuildAuthQuery(info));
    AppendQueryPart(query, extra);
    return BuildLiveStreamHttpRequest(info, query);
}

} // namespace zplayer
