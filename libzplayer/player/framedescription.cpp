/*
 * Turns a stream's frame header and payload into a MediaFrameInfo for a decoder. A reader looks up
 * the code's media type, fills a local record from the header and the extension at the head of the
 * payload, then runs the code's fix-up, which may rewrite bytes, sizes and type. The codec id is
 * taken last, from whatever type the fix-up left. Nothing is kept between calls; the overloads on
 * a const payload run the same readers on a private copy whenever a fix-up could write.
 */
#include "player/framedescription.h"

#include "core/crypto/framedecrypt.h"
#include "core/media/fourcc.h"
#include "mediaframe.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <algorithm>
#include <cstring>

namespace zplayer {
namespace {

uint32_t ReadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Takes the type unsigned because audio types have the top bit set and turn negative in the
// int32_t fields. The input type that FillFromHeader set from the frame's code is overwritten too.
void SetMediaType(MediaFrameInfo& info, uint32_t type)
{
    info.mediaType = info.inputMediaType = static_cast<int32_t>(type);
    info.codecId = AVCodecIdFromMediaType(info.mediaType);
}

// The coded data of a described frame (past its extension) and its length;
// false when the description does not fit itself.
bool CodedData(const MediaFrameInfo& info, uint8_t* payload, uint8_t** data, uint32_t* length)
{
    if (!payload || info.payloadSize <= 0 || info.extensionSize < 0 || info.extensionSize > info.payloadSize)
        return false;
    *data = payload + info.extensionSize;
    *length = static_cast<uint32_t>(info.payloadSize - info.extensionSize);
    return true;
}

// "z264": encrypted H.264, decrypted in place; the plain data may be shorter.
bool FixupEncryptedH264(MediaFrameInfo& info, uint8_t* payload)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!CodedData(info, payload, &data, &length))
        return false;
    const size_t plain = DecryptH264Frame(data, length);
    if (plain == 0 || plain > length)
        return false;
    info.payloadSize = info.extensionSize + static_cast<int32_t>(plain);
    SetMediaType(info, 4111); // "Q264"
    return true;
}

// "zJPG": encrypted JPEG, decrypted in place.
bool FixupEncryptedJpeg(MediaFrameInfo& info, uint8_t* payload)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!CodedData(info, payload, &data, &length) || !DecryptJpegFrame(data, length))
        return false;
    SetMediaType(info, 4104); // "QIVG"
    return true;
}

// "QV3K", "QV6K", "qV6K": a camera's box ahead of the data (big-endian size,
// type at 4, a table of 4-byte entries counted by the byte at 19) that the
// data start skips.
bool FixupCameraBox(MediaFrameInfo& info, uint8_t* payload)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // The box header is 20 bytes plus its table; a frame too short for it is
    // refused rather than read past its end.
    if (!CodedData(info, payload, &data, &length) || length < 20)
        return false;
    const uint32_t table = 4u * data[19];
    if (uint64_t(table) + 20 > length)
        return false;
    const uint32_t boxSize = ReadBE32(data);
    // The box type decides the codec, replacing the code's own type, which AVCodecIdFromMediaType
    // maps to no codec. Anything but the two named types is taken as H.264.
    if (std::memcmp(data + 4, "jpeg", 4) == 0)
        SetMediaType(info, 4104);
    else if (std::memcmp(data + 4, "mp4v", 4) == 0)
        SetMediaType(info, 4106);
    else
        SetMediaType(info, 4111);
    // Saved before the field grows, since the box ends boxSize + 4 bytes past the old extension.
    // With an extension of 8, two table entries and a box size of 1000, the extension becomes 36
    // and the payload is cut to 1012, leaving 976 coded bytes.
    const int64_t oldHeader = info.extensionSize;
    info.extensionSize += static_cast<int32_t>(table + 20);
    info.payloadSize = static_cast<int32_t>(std::min<int64_t>(info.payloadSize, int64_t(boxSize) + oldHeader + 4));
    // A box size smaller than the box's own header would put the end before the data start; this
    // gives empty data instead of a negative length.
    info.payloadSize = std::max(info.payloadSize, info.extensionSize);
    return true;
}

// "AAC", "FAAC": an audio box ahead of the data. "7221" and "729A" keep
// their data (no libavcodec decoder); an "aac " box becomes an ADTS frame in
// place; any other box is refused.
bool FixupAudioBox(MediaFrameInfo& info, uint8_t* payload)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!CodedData(info, payload, &data, &length) || length < 24)
        return false;
    const uint32_t boxSize = ReadBE32(data);
    if (std::memcmp(data + 4, "7221", 4) == 0) {
        SetMediaType(info, 0x80000103u); // Vivotek V7221
        return true;
    }
    if (std::memcmp(data + 4, "729A", 4) == 0) {
        SetMediaType(info, 0x80000102u); // Vivotek G729 (F729)
        return true;
    }
    if (std::memcmp(data + 4, "aac ", 4) != 0)
        return false;
    const uint32_t table = 4u * data[19];
    // Keeps the unsigned subtraction below from wrapping. With one table entry and a box size of
    // 220, table is 4, raw is 200 and the data starts at 28, so 228 bytes must be there.
    if (uint64_t(boxSize) < uint64_t(table) + 16)
        return false;
    const uint32_t raw = boxSize - table - 16;
    const uint64_t rawStart = 24ull + table;
    // The raw data must lie inside the frame, and the ADTS frame must fit
    // the room after the header.
    if (rawStart + raw > length || uint64_t(raw) + 7 > length)
        return false;
    const uint32_t rateAt = 21u + 2u * data[21];
    if (uint64_t(rateAt) + 4 > length)
        return false;
    // Has to be read before the move, which overwrites the box from byte 7 on. A 2 in byte 21 puts
    // the word at 25; masking its top byte leaves the rate in bytes 26 to 28.
    const uint32_t rate = ReadBE32(data + rateAt) & 0xFFFFFF;
    // Source and target can overlap, hence memmove. Landing at 7 leaves exactly the room for the
    // ADTS header, written next from info.channels, which must be filled in by then.
    std::memmove(data + 7, data + rawStart, raw);
    WriteAdtsHeader(data, raw, info.channels, rate);
    SetMediaType(info, 0x80000005u);
    info.payloadSize =
        static_cast<int32_t>(std::min<int64_t>(info.payloadSize, int64_t(raw) + info.extensionSize + 7));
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

void FillFromHeader(const wendix::FrameHeader& header, int32_t kind, int32_t type, MediaFrameInfo& info)
{
    info.kind = kind;
    info.mediaType = info.inputMediaType = type;
    info.keyFrame = header.keyFrame;
    info.timestamp = header.timestamp;
    std::memcpy(info.headerField24, header.extra, 16);
    std::memcpy(info.headerField40, header.extra + 16, 8);
    info.payloadSize = static_cast<int32_t>(header.payloadSize);
}

// Runs the fix-up of the code, if any, then takes the codec id of the
// resulting media sub type.
bool FinishDescription(uint32_t fourcc, MediaFrameInfo& info, uint8_t* payload)
{
    // The fix-up comes first because it can change the type: z264 starts as 4124, which has no
    // codec, and leaves as 4111, which gives H.264.
    if (const FramePayloadFixup fixup = GetFramePayloadFixup(fourcc); fixup && !fixup(info, payload))
        return false;
    info.codecId = AVCodecIdFromMediaType(info.mediaType);
    return true;
}

// Payload is pointed at the copy only on success; after a refusal it still points at the caller's
// bytes. The vector must outlive the use of payload and stay unchanged meanwhile, and payload must
// not already point into it, as assign would then read the storage it replaces.
template <class Reader>
bool ParseShared(Reader reader, const wendix::FrameHeader& header, const uint8_t*& payload,
                 std::vector<uint8_t>& fixed, MediaFrameInfo* out)
{
    // Without a fix-up the readers never write to the payload.
    if (!payload || !GetFramePayloadFixup(header.fourcc))
        return reader(header, const_cast<uint8_t*>(payload), out);
    if (header.payloadSize == 0 || header.payloadSize > kMaxLiveFramePayload)
        return false;
    fixed.assign(payload, payload + header.payloadSize);
    if (!reader(header, fixed.data(), out))
        return false;
    payload = fixed.data();
    return true;
}

} // namespace

wendix::FrameHeader ReadFrameHeader(const uint8_t* bytes)
{
    wendix::FrameHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
}

// Codes compare exactly, case included. ParseShared skips its copy when this returns null, so a
// fix-up that writes must be listed here or it would change a shared buffer.
FramePayloadFixup GetFramePayloadFixup(uint32_t fourcc)
{
    switch (fourcc) {
    case MakeFourcc('A', 'A', 'C', 0):
    case MakeFourcc('F', 'A', 'A', 'C'): return &FixupAudioBox;
    case MakeFourcc('z', '2', '6', '4'): return &FixupEncryptedH264;
    case MakeFourcc('z', 'J', 'P', 'G'): return &FixupEncryptedJpeg;
    case MakeFourcc('Q', 'V', '3', 'K'):
    case MakeFourcc('Q', 'V', '6', 'K'):
    case MakeFourcc('q', 'V', '6', 'K'): return &FixupCameraBox;
    default: return nullptr;
    }
}

bool HasFrameCodec(uint32_t fourcc)
{
    return AVCodecIdFromFourcc(fourcc) != 0 || GetFramePayloadFixup(fourcc) != nullptr;
}

// Run it once per frame: the fix-ups work in place, and a second pass would take finished data for
// the original form. mediaType must be set beforehand, since a code without a fix-up gets its
// codec id from it.
bool ApplyFramePayloadFixup(uint32_t fourcc, MediaFrameInfo& info, uint8_t* payload)
{
    if (info.payloadSize <= 0 || !payload)
        return false;
    return FinishDescription(fourcc, info, payload);
}

void WriteAdtsHeader(uint8_t out[7], uint32_t length, uint32_t channels, uint32_t sampleRate)
{
    // The ADTS length counts its own 7 bytes and has 13 bits, spread 2, 8 and 3 over bytes 3 to 5.
    // 200 raw bytes give 207, so byte 4 is 25 and byte 5 is 0xFF.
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

bool ParseCodedFrameInfo(const wendix::FrameHeader& header, uint8_t* payload, MediaFrameInfo* out)
{
    if (!out || !payload || header.payloadSize == 0 || header.payloadSize < header.extensionSize ||
        header.payloadSize > kMaxLiveFramePayload)
        return false;
    const int32_t type = MediaTypeFromFourcc(header.fourcc);
    if (type == 0 || !IsZoltVideoFourcc(header.fourcc))
        return false;
    // Filled locally so that a refusal leaves *out untouched; ParseFrameInfo depends on that when
    // it falls through to the raw picture.
    MediaFrameInfo info;
    FillFromHeader(header, MEDIA_KIND_VIDEO, type, info);
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.extensionSize = static_cast<int32_t>(header.extensionSize);
    if (header.extensionSize > 0)
        ParseVideoFrameExtension(payload, header.extensionSize, info);
    if (!FinishDescription(header.fourcc, info, payload))
        return false;
    *out = info;
    return true;
}

bool ParseAudioFrameInfo(const wendix::FrameHeader& header, uint8_t* payload, MediaFrameInfo* out)
{
    if (!out || !payload || header.payloadSize < 8 || header.extensionSize != 8 ||
        header.payloadSize > kMaxLiveFramePayload)
        return false;
    const int32_t type = MediaTypeFromFourcc(header.fourcc);
    if (type == 0)
        return false;
    MediaFrameInfo info;
    FillFromHeader(header, MEDIA_KIND_AUDIO, type, info);
    uint32_t rate = 0;
    uint16_t bits = 0, channels = 0;
    std::memcpy(&rate, payload, 4);
    std::memcpy(&bits, payload + 4, 2);
    std::memcpy(&channels, payload + 6, 2);
    info.sampleRate = static_cast<int32_t>(rate);
    info.bitsPerSample = bits == 0 ? 16 : bits;
    info.channels = channels;
    info.extensionSize = 8;
    // The channel count is set before this because the audio fix-up writes it into the ADTS
    // header. A frame that is only its 8-byte extension passes for a code without a fix-up,
    // whereas an audio box needs at least 24 bytes more.
    if (!FinishDescription(header.fourcc, info, payload))
        return false;
    *out = info;
    return true;
}

bool ParseFrameInfo(const wendix::FrameHeader& header, uint8_t* payload, MediaFrameInfo* out)
{
    if (ParseCodedFrameInfo(header, payload, out))
        return true;
    if (!out || !payload || header.payloadSize == 0 || header.payloadSize < header.extensionSize ||
        header.fourcc == 0)
        return false;
    // A picture: the record is written over, not cleared; the codec id and
    // the track index stay what the caller had.
    MediaFrameInfo& info = *out;
    info.kind = MEDIA_KIND_VIDEO;
    if (header.fourcc == MakeFourcc('I', '4', '2', '0'))
        info.mediaType = MEDIASUBTYPE_YUV420P;
    else if (header.fourcc == MakeFourcc('N', 'V', '1', '2'))
        info.mediaType = MEDIASUBTYPE_NV12;
    else
        info.mediaType = static_cast<int32_t>(header.fourcc);
    info.inputMediaType = info.mediaType;
    info.keyFrame = header.keyFrame & 1u;
    info.timestamp = header.timestamp;
    std::memcpy(info.headerField24, header.extra, 16);
    std::memcpy(info.headerField40, header.extra + 16, 8);
    info.payloadSize = static_cast<int32_t>(header.payloadSize);
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.extensionSize = static_cast<int32_t>(header.extensionSize);
    // A picture above the cap is still accepted, but its extension is not read.
    if (header.extensionSize > 0 && header.payloadSize <= kMaxLiveFramePayload)
        ParseVideoFrameExtension(payload, header.extensionSize, info);
    return true;
}

bool ParseCodedFrameInfo(const wendix::FrameHeader& header, const uint8_t*& payload, std::vector<uint8_t>& fixed,
                         MediaFrameInfo* out)
{
    // The name is overloaded, so the cast picks the in-place reader by its signature.
    return ParseShared(static_cast<bool (*)(const wendix::FrameHeader&, uint8_t*, MediaFrameInfo*)>(
                           &ParseCodedFrameInfo),
                       header, payload, fixed, out);
}

bool ParseAudioFrameInfo(const wendix::FrameHeader& header, const uint8_t*& payload, std::vector<uint8_t>& fixed,
                         MediaFrameInfo* out)
{
    return ParseShared(static_cast<bool (*)(const wendix::FrameHeader&, uint8_t*, MediaFrameInfo*)>(
                           &ParseAudioFrameInfo),
                       header, payload, fixed, out);
}

} // namespace zplayer
