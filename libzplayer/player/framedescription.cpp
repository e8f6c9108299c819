#include "player/framedescription.h"

#include "core/media/fourcc.h"
#include "mediaformats.h"
#include "mediaframe.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstring>

namespace zplayer {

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
