#include "playback/gopframeinfo.h"

#include "core/crypto/framedecrypt.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "core/media/fourcc.h"
#include "player/framedescription.h"
#include "player/mediaformats.h"
#include "player/mediaframe.h"

#include <algorithm>
#include <cstring>

namespace zplayer {
namespace {

uint32_t ReadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t FourccOf(const char c[4])
{
    uint32_t v = 0;
    std::memcpy(&v, c, 4);
    return v;
}

void FillAudio(MediaFrameInfo& info, int32_t type, uint32_t rate, uint32_t bits, uint32_t channels)
{
    info.kind = MEDIA_KIND_AUDIO;
    info.mediaType = info.inputMediaType = type;
    info.sampleRate = static_cast<int32_t>(rate);
    const uint16_t b = static_cast<uint16_t>(bits & 0xFFFF);
    info.bitsPerSample = b == 0 ? 16 : b;
    info.channels = static_cast<uint16_t>(channels & 0xFFFF);
    info.codecId = AVCodecIdFromMediaType(type);
}

// The coded data of a frame (past its extension) and its length; false when
// the description does not fit the packet.
bool CodedData(MediaFrame& frame, uint8_t** data, uint32_t* length)
{
    const MediaFrameInfo& info = frame.info;
    if (!frame.packet.data || info.payloadSize <= 0 || info.extensionSize < 0 ||
        info.extensionSize > info.payloadSize || info.payloadSize > frame.packet.size)
        return false;
    *data = frame.packet.data + info.extensionSize;
    *length = static_cast<uint32_t>(info.payloadSize - info.extensionSize);
    return true;
}

uint32_t AdtsSamplingIndex(uint32_t rate)
{
    switch (rate) {
    case 88200: return 1;
    case 64000: return 2;
    case 48000: return 3;
    case 44100: return 4;
    case 32000: return 5;
    case 24000: return 6;
    case 22050: return 7;
    case 16000: return 8;
    case 12000: return 9;
    case 11025: return 10;
    case 8000: return 11;
    default: return 0;
    }
}

} // namespace

bool GetGOPVideoFrameInfo(const wendix::GOPHeaderInfo& header, const uint8_t* payload, MediaFrameInfo* out)
{
    if (!out || !payload || header.bufferSize == 0 || header.bufferSize < header.codecDataSize)
        return false;
    const int32_t type = MediaTypeFromFourcc(header.videoFourcc);
    if (type == 0)
        return false;
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    info.mediaType = info.inputMediaType = type;
    std::memcpy(info.headerField24, header.attributes, 16);
    std::memcpy(info.headerField40, header.attributes + 16, 8);
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.extensionSize = static_cast<int32_t>(header.codecDataSize);
    if (header.codecDataSize > 0)
        ParseVideoFrameExtension(payload, header.codecDataSize, info);
    info.codecId = AVCodecIdFromMediaType(type);
    *out = info;
    return true;
}

bool GetGOPAudioFrameInfo(const wendix::GOPHeaderInfo& header, MediaFrameInfo* out)
{
    const int32_t type = MediaTypeFromFourcc(header.audioFourcc);
    if (!out || type == 0)
        return false;
    MediaFrameInfo info;
    FillAudio(info, type, header.sampleRate, header.bitsPerSample, header.channels);
    *out = info;
    return true;
}

bool GetGOPv2VideoTrackInfo(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t track,
                            MediaFrameInfo* out)
{
    if (!out || !payload || track >= header.videoStreams)
        return false;
    wendix::GOPv2VideoRecord r;
    std::memcpy(&r, payload + size_t(track) * sizeof r, sizeof r);
    const int32_t type = MediaTypeFromFourcc(FourccOf(r.fourcc));
    if (type == 0)
        return false;
    MediaFrameInfo info;
    info.kind = MEDIA_KIND_VIDEO;
    info.mediaType = info.inputMediaType = type;
    info.trackIndex = static_cast<uint8_t>(track);
    std::memcpy(info.headerField24, r.reserved, 16);
    std::memcpy(info.headerField40, r.reserved + 16, 8);
    info.width = static_cast<int32_t>(r.width);
    info.height = static_cast<int32_t>(r.height);
    info.extensionSize = static_cast<int32_t>(r.codecConfigSize);
    info.codecId = AVCodecIdFromMediaType(type);
    if (r.codecConfigSize > 0) {
        const uint8_t* entries = GetGOPv2VideoFrame(header, payload, track);
        ParseVideoFrameExtension(entries - r.codecConfigSize, r.codecConfigSize, info);
    }
    *out = info;
    return true;
}

bool GetGOPv2AudioTrackInfo(const wendix::GOPv2AudioRecord& record, uint32_t track, MediaFrameInfo* out)
{
    const int32_t type = MediaTypeFromFourcc(FourccOf(record.fourcc));
    if (!out || type == 0)
        return false;
    MediaFrameInfo info;
    FillAudio(info, type, record.sampleRate, record.bitsPerSample, record.channels);
    info.trackIndex = static_cast<uint8_t>(track);
    *out = info;
    return true;
}

GOPPayloadParser GetGOPPayloadParser(uint32_t fourcc)
{
    switch (fourcc) {
    case MakeFourcc('A', 'A', 'C', 0):
    case MakeFourcc('F', 'A', 'A', 'C'): return &ParseAudioPayload;
    case MakeFourcc('z', '2', '6', '4'): return &ParseH264Payload;
    case MakeFourcc('z', 'J', 'P', 'G'): return &ParseJpegPayload;
    case MakeFourcc('Q', 'V', '3', 'K'):
    case MakeFourcc('Q', 'V', '6', 'K'):
    case MakeFourcc('q', 'V', '6', 'K'): return &ParseV3KPayload;
    default: return nullptr;
    }
}

bool ParseH264Payload(MediaFrame& frame)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!CodedData(frame, &data, &length))
        return false;
    const size_t plain = DecryptH264Frame(data, length);
    if (plain == 0)
        return false;
    frame.info.payloadSize = frame.info.extensionSize + static_cast<int32_t>(plain);
    frame.packet.size = frame.info.payloadSize;
    frame.info.mediaType = frame.info.inputMediaType = 4111;
    frame.info.codecId = AVCodecIdFromMediaType(MEDIASUBTYPE_H264);
    return true;
}

bool ParseJpegPayload(MediaFrame& frame)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!CodedData(frame, &data, &length) || !DecryptJpegFrame(data, length))
        return false;
    frame.info.mediaType = frame.info.inputMediaType = 4104;
    frame.info.codecId = AVCodecIdFromMediaType(MEDIASUBTYPE_JPEG);
    return true;
}

bool ParseV3KPayload(MediaFrame& frame)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // The box header is 20 bytes plus its table; a frame too short for it is
    // refused rather than read past its end.
    if (!CodedData(frame, &data, &length) || length < 20)
        return false;
    const uint32_t table = 4u * data[19];
    if (uint64_t(table) + 20 > length)
        return false;
    const uint32_t boxSize = ReadBE32(data);
    if (std::memcmp(data + 4, "jpeg", 4) == 0) {
        frame.info.mediaType = frame.info.inputMediaType = 4104;
        frame.info.codecId = AVCodecIdFromMediaType(MEDIASUBTYPE_JPEG);
    } else if (std::memcmp(data + 4, "mp4v", 4) == 0) {
        frame.info.mediaType = frame.info.inputMediaType = 4106;
        frame.info.codecId = AVCodecIdFromMediaType(MEDIASUBTYPE_MPEG4);
    } else {
        frame.info.mediaType = frame.info.inputMediaType = 4111;
        frame.info.codecId = AVCodecIdFromMediaType(MEDIASUBTYPE_H264);
    }
    const int64_t oldHeader = frame.info.extensionSize;
    frame.info.extensionSize += static_cast<int32_t>(table + 20);
    frame.info.payloadSize =
        static_cast<int32_t>(std::min<int64_t>(frame.info.payloadSize, int64_t(boxSize) + oldHeader + 4));
    frame.info.payloadSize = std::max(frame.info.payloadSize, frame.info.extensionSize);
    return true;
}

bool ParseAudioPayload(MediaFrame& frame)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!CodedData(frame, &data, &length) || length < 24)
        return false;
    const uint32_t boxSize = ReadBE32(data);
    if (std::memcmp(data + 4, "7221", 4) == 0) {
        frame.info.mediaType = frame.info.inputMediaType = static_cast<int32_t>(0x80000103u);
        frame.info.codecId = 0;
        return true;
    }
    if (std::memcmp(data + 4, "729A", 4) == 0) {
        frame.info.mediaType = frame.info.inputMediaType = static_cast<int32_t>(0x80000102u);
        frame.info.codecId = 0;
        return true;
    }
    if (std::memcmp(data + 4, "aac ", 4) != 0)
        return false;
    const uint32_t table = 4u * data[19];
    if (uint64_t(boxSize) < uint64_t(table) + 16)
        return false;
    const uint32_t raw = boxSize - table - 16;
    const uint64_t rawStart = 24ull + table;
    // The raw data must lie inside the frame, and the ADTS frame must fit.
    if (rawStart + raw > length || uint64_t(raw) + 7 > length)
        return false;
    const uint32_t rateAt = 21u + 2u * data[21];
    if (uint64_t(rateAt) + 4 > length)
        return false;
    const uint32_t rate = ReadBE32(data + rateAt) & 0xFFFFFF;
    std::memmove(data + 7, data + rawStart, raw);
    WriteAdtsHeader(data, raw, frame.info.channels, rate);
    frame.info.mediaType = frame.info.inputMediaType = static_cast<int32_t>(0x80000005u);
    frame.info.codecId = AVCodecIdFromMediaType(MEDIASUBTYPE_AAC);
    frame.info.payloadSize =
        static_cast<int32_t>(std::min<int64_t>(frame.info.payloadSize, int64_t(raw) + frame.info.extensionSize + 7));
    return true;
}

void WriteAdtsHeader(uint8_t out[7], uint32_t length, uint32_t channels, uint32_t sampleRate)
{
    const uint32_t frameLength = (length + 7) & 0x1FFF;
    const uint32_t index = AdtsSamplingIndex(sampleRate);
    const uint32_t config = (channels >= 1 && channels <= 7) ? channels : 0;
    out[0] = 0xFF;
    out[1] = 0xF1; // MPEG-4, layer 0, no CRC
    out[2] = static_cast<uint8_t>((1u << 6) | (index << 2) | (config >> 2));
    out[3] = static_cast<uint8_t>(((config & 3) << 6) | (frameLength >> 11));
    out[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
    out[5] = static_cast<uint8_t>(((frameLength & 7) << 5) | 0x1F);
    out[6] = 0xFC;
}

} // namespace zplayer
