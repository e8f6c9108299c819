#include "live/livestreamformat.h"

#include "core/media/fourcc.h"
#include "core/media/request_utils.h"
#include "core/utils/text_utils.h"
#include "mediaformats.h"
#include "mediaframe.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <fmt/format.h>

#include <cstring>

namespace zplayer {

namespace {

// Text of a fixed-size, NUL-terminated record field.
std::string Field(const char* data, size_t size)
{
    return std::string(data, strnlen(data, size));
}

// The extra query is a ready-made parameter list: it is passed as it stands,
// so it must not hold anything that ends the request line or the query.
bool IsUsableExtraQuery(const std::string& extra)
{
    return extra.find_first_of(std::string_view("\r\n #\0", 5)) == std::string::npos;
}

void AppendQuery(std::string& query, const std::string& part)
{
    if (part.empty())
        return;
    if (part.front() != '&')
        query += '&';
    query += part;
}

} // namespace

std::string BuildAuthQuery(const LiveMediaSourceInfo& info)
{
    // Every value is percent-encoded: a token holding '&', '#' or '+' would
    // otherwise add, cut or change parameters.
    const std::string token = UrlEncode(Field(info.authToken, sizeof info.authToken));
    switch (info.authType) {
    case 2: return "sid=" + token;
    case 3: return "orvcenter_token=" + token;
    case 4: return "cross_token=" + token;
    case 5: return "zsauth_type=3&zsauth_token=" + token;
    case 6: return "zsauth_type=5&zsauth_token=" + token;
    default: return {};
    }
}

std::string BuildLiveStreamHttpRequest(const LiveMediaSourceInfo& info, const std::string& pathAndQuery)
{
    const std::string host = Field(info.host, sizeof info.host);
    if (IsLocalDaemonAddress(host))
        return BuildHttpGetRequest(pathAndQuery, "127.0.0.1", 10181);
    const std::string prefix = Field(info.pathPrefix, sizeof info.pathPrefix);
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
    const std::string host = Field(info.host, sizeof info.host);
    const std::string channel = UrlEncode(Field(info.channelId, sizeof info.channelId));
    if (info.type == 101) {
        const std::string token = UrlEncode(Field(info.authToken, sizeof info.authToken));
        const std::string target = info.mobile ? fmt::format("/cgi-bin/vgetstream.cgi?mch={}&sid={}", channel, token)
                                               : fmt::format("/cgi-bin/getstream.cgi?ch={}&stream_id={}&sid={}",
                                                             channel, info.streamId, token);
        const std::string credentials = Field(info.credentials, sizeof info.credentials);
        return BuildHttpGetRequestWithBasicAuth(target, host, info.port, credentials.c_str());
    }
    if (info.type != 201 && info.type != 301)
        return {};
    const std::string extra = Field(info.extraQuery, sizeof info.extraQuery);
    if (!IsUsableExtraQuery(extra))
        return {};
    const bool shortChannel = strnlen(info.channelId, sizeof info.channelId) <= 4;
    std::string query = fmt::format("/getstream.cgi?{}={}&stream_id={}&buf_sz={}", shortChannel ? "ch" : "ch_sid",
                                    channel, info.streamId, bufferMs);
    AppendQuery(query, BuildAuthQuery(info));
    AppendQuery(query, extra);
    return BuildLiveStreamHttpRequest(info, query);
}

wendix::FrameHeader ReadFrameHeader(const uint8_t* bytes)
{
    wendix::FrameHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
}

int32_t MediaTypeFromFourcc(uint32_t fourcc)
{
    switch (fourcc) {
    case MakeFourcc('2', '6', '4', '+'):
    case MakeFourcc('w', '6', '4', '+'):
    case MakeFourcc('Q', '2', '6', '4'):
    case MakeFourcc('q', '2', '6', '4'):
    case MakeFourcc('w', '2', '6', '4'):
    case MakeFourcc('z', '2', '6', '4'): return MEDIASUBTYPE_H264;
    case MakeFourcc('2', '6', '5', '+'):
    case MakeFourcc('w', '6', '5', '+'):
    case MakeFourcc('Q', '2', '6', '5'):
    case MakeFourcc('q', '2', '6', '5'):
    case MakeFourcc('w', '2', '6', '5'): return MEDIASUBTYPE_HEVC;
    case MakeFourcc('Q', 'M', 'P', '4'):
    case MakeFourcc('q', 'M', 'P', '4'):
    case MakeFourcc('w', 'M', 'P', '4'):
    case MakeFourcc('A', 'V', 'M', '4'): return MEDIASUBTYPE_MPEG4;
    case MakeFourcc('q', 'A', 'V', '1'): return MediaTypeFromAVCodecId(AV_CODEC_ID_AV1);
    case MakeFourcc('z', 'J', 'P', 'G'):
    case MakeFourcc('Q', 'X', 'P', 'G'):
    case MakeFourcc('w', 'X', 'P', 'G'): return MEDIASUBTYPE_JPEG;
    case MakeFourcc('A', 'A', 'C', 0):
    case MakeFourcc('0', 'A', 'A', 'C'):
    case MakeFourcc('F', 'A', 'A', 'C'):
    case MakeFourcc('Q', 'A', 'A', 'C'): return MEDIASUBTYPE_AAC;
    case MakeFourcc('P', 'C', 'M', 0): return MEDIASUBTYPE_PCM;
    case MakeFourcc('G', '7', '1', '1'): return MEDIASUBTYPE_G711U;
    case MakeFourcc('A', '7', '1', '1'): return MEDIASUBTYPE_G711A;
    default: return 0;
    }
}

bool ParseCodedFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out)
{
    if (!out || header.payloadSize == 0 || header.payloadSize < header.extensionSize ||
        header.payloadSize > kMaxLiveFramePayload)
        return false;
    const int32_t type = MediaTypeFromFourcc(header.fourcc);
    if (type == 0 || !IsZoltVideoFourcc(header.fourcc))
        return false;
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    info.mediaType = info.inputMediaType = type;
    info.keyFrame = header.keyFrame ? 1u : 0u;
    info.timestamp = header.timestamp;
    std::memcpy(info.headerField24, header.extra, 16);
    std::memcpy(info.headerField40, header.extra + 16, 8);
    info.payloadSize = static_cast<int32_t>(header.payloadSize);
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.codecId = AVCodecIdFromMediaType(type);
    info.extensionSize = static_cast<int32_t>(header.extensionSize);
    if (header.extensionSize > 0 && payload)
        ParseVideoFrameExtension(payload, header.extensionSize, info);
    *out = info;
    return true;
}

bool ParseAudioFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out)
{
    if (!out || !payload || header.payloadSize < 8 || header.extensionSize != 8 ||
        header.payloadSize > kMaxLiveFramePayload)
        return false;
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_AUDIO;
    info.mediaType = info.inputMediaType = MediaTypeFromFourcc(header.fourcc);
    info.keyFrame = header.keyFrame ? 1u : 0u;
    info.timestamp = header.timestamp;
    std::memcpy(info.headerField24, header.extra, 16);
    std::memcpy(info.headerField40, header.extra + 16, 8);
    info.payloadSize = static_cast<int32_t>(header.payloadSize);
    uint32_t rate = 0;
    uint16_t bits = 0, channels = 0;
    std::memcpy(&rate, payload, 4);
    std::memcpy(&bits, payload + 4, 2);
    std::memcpy(&channels, payload + 6, 2);
    info.sampleRate = static_cast<int32_t>(rate);
    info.bitsPerSample = bits == 0 ? 16 : bits;
    info.channels = channels;
    info.codecId = AVCodecIdFromMediaType(info.mediaType);
    info.extensionSize = 8;
    *out = info;
    return true;
}

bool ParseFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out)
{
    if (ParseCodedFrameInfo(header, payload, out))
        return true;
    if (!out || header.payloadSize == 0 || header.payloadSize < header.extensionSize || header.fourcc == 0)
        return false;
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    if (header.fourcc == MakeFourcc('I', '4', '2', '0'))
        info.mediaType = MEDIASUBTYPE_YUV420P;
    else if (header.fourcc == MakeFourcc('N', 'V', '1', '2'))
        info.mediaType = MEDIASUBTYPE_NV12;
    else
        info.mediaType = static_cast<int32_t>(header.fourcc);
    info.inputMediaType = info.mediaType;
    info.keyFrame = header.keyFrame ? 1u : 0u;
    info.timestamp = header.timestamp;
    info.payloadSize = static_cast<int32_t>(header.payloadSize);
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.extensionSize = static_cast<int32_t>(header.extensionSize);
    *out = info;
    return true;
}

} // namespace zplayer
