/*
 * Stores one compressed frame as a description plus an FFmpeg packet that owns the payload, and
 * reads fisheye and panorama values out of a frame's extension bytes. SetData and Assign both go
 * through PrepareBuffer, which supplies an unshared buffer with padding, and then FillPayload,
 * which writes into it; FillPayload needs that successful PrepareBuffer first. The packet's buffer
 * reference is dropped by the destructor, Reset and the assignments. Moves hand the reference
 * over, while copy assignment duplicates the bytes.
 */
#include "mediaframe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <utility>

namespace zplayer {

namespace {
// Both codes have the top bit set and are therefore negative as int32_t, which the rc < 0 tests in
// SetData and Assign rely on.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0xD1000002);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003);

void InitEmptyPacket(AVPacket& packet)
{
    std::memset(&packet, 0, sizeof(packet));
    packet.pts = AV_NOPTS_VALUE;
    packet.dts = AV_NOPTS_VALUE;
    packet.pos = -1;
}

uint16_t ReadBE16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t LoadBE32(const uint8_t* p)
{
    // The upper bytes are widened before shifting, because a byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

void ParseVideoFrameExtension(const uint8_t* extension, size_t size, MediaFrameInfo& info)
{
    if (!extension || size < 2)
        return;
    unsigned count = ReadBE16(extension);
    size_t pos = 2;
    // After the 2-byte count, a record is a 4-byte tag, a 2-byte length and the value, so one
    // record with a 4-byte value takes 2 + 6 + 4 = 12 bytes. The loop ends at the count or at the
    // first header that no longer fits.
    while (count-- > 0 && pos + 6 <= size) {
        const uint32_t tag = LoadBE32(extension + pos);
        const uint16_t length = ReadBE16(extension + pos + 4);
        pos += 6;
        // A value that runs past the end stops the parsing; records read before it stay applied.
        if (pos + length > size)
            break;
        const uint8_t* value = extension + pos;
        switch (tag) {
        case 1: info.fisheyeValue = length == 4 ? static_cast<int32_t>(LoadBE32(value)) : -1; break;
        case 2:
            if (length == 8) {
                info.fisheyeValue = static_cast<int32_t>(LoadBE32(value));
                // Mount codes 1, 2 and 3 are stored as 1, 2 and 4; another code leaves the mount
                // type as it was.
                switch (LoadBE32(value + 4)) {
                case 1: info.fisheyeMountType = 1; break;
                case 2: info.fisheyeMountType = 2; break;
                case 3: info.fisheyeMountType = 4; break;
                default: break;
                }
            } else {
                info.fisheyeValue = -1;
            }
            break;
        case 3: info.panoramaValue = length == 4 ? static_cast<int32_t>(LoadBE32(value)) : 0; break;
        default: break;
        }
        pos += length;
    }
}

MediaFrame::MediaFrame()
{
    InitEmptyPacket(packet);
}

MediaFrame::MediaFrame(const MediaFrameInfo& frameInfo, AVBufferRef* buffer, bool newReference) : info(frameInfo)
{
    InitEmptyPacket(packet);
    if (!buffer)
        return;
    AVBufferRef* ref = newReference ? av_buffer_ref(buffer) : buffer;
    if (!ref)
        return; // the reference could not be taken: stay empty
    packet.buf = ref;
    packet.data = ref->data;
    packet.size = info.payloadSize;
    if (info.IsKey())
        packet.flags |= AV_PKT_FLAG_KEY;
}

MediaFrame::~MediaFrame()
{
    av_packet_unref(&packet);
}

MediaFrame::MediaFrame(MediaFrame&& other) noexcept : info(other.info)
{
    InitEmptyPacket(packet);
    av_packet_move_ref(&packet, &other.packet);
    other.info = MediaFrameInfo();
}

MediaFrame& MediaFrame::operator=(MediaFrame&& other) noexcept
{
    if (this == &other)
        return *this;
    info = other.info;
    other.info = MediaFrameInfo();
    // The old payload goes first, because av_packet_move_ref overwrites its destination without
    // freeing it.
    av_packet_unref(&packet);
    av_packet_move_ref(&packet, &other.packet);
    return *this;
}

MediaFrame& MediaFrame::operator=(const MediaFrame& other)
{
    if (this == &other)
        return *this;
    info = other.info;
    av_packet_unref(&packet);
    if (other.packet.data && other.packet.size > 0) {
        if (av_new_packet(&packet, other.packet.size) < 0) {
            InitEmptyPacket(packet);
            return *this;
        }
        std::memcpy(packet.data, other.packet.data, other.packet.size);
    }
    if (av_packet_copy_props(&packet, &other.packet) < 0) {
        // Side data could not be copied: drop what was copied so far rather
        // than hand out a frame that silently lacks it.
        av_packet_unref(&packet);
    }
    return *this;
}

void MediaFrame::Reset()
{
    info = MediaFrameInfo();
    av_packet_unref(&packet);
}

int32_t MediaFrame::PrepareBuffer(int32_t size)
{
    if (size < 0)
        return kInvalidArg;
    // FFmpeg's readers may run past the payload, so a buffer counts as fitting only with room for
    // the padding that FillPayload zeroes.
    const bool fits = packet.buf && packet.buf->size >= static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    // A buffer shared with another frame must never be written in place.
    if (fits && av_buffer_is_writable(packet.buf)) {
        packet.data = packet.buf->data;
        return 0;
    }
    av_packet_unref(&packet);
    if (av_new_packet(&packet, size) < 0) {
        InitEmptyPacket(packet);
        return kOutOfMemory;
    }
    return 0;
}

// Copies (or, without data, zero-fills) the payload into the prepared
// buffer, zeroes the padding behind it and sets the packet size.
void MediaFrame::FillPayload(const uint8_t* data, int32_t size)
{
    if (data)
        std::memcpy(packet.data, data, size);
    else
        std::memset(packet.data, 0, size);
    std::memset(packet.data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet.size = size;
}

int32_t MediaFrame::SetData(const uint8_t* data, int32_t size)
{
    info = MediaFrameInfo();
    const int32_t rc = PrepareBuffer(size);
    if (rc < 0)
        return rc;
    FillPayload(data, size);
    return 0;
}

int32_t MediaFrame::Assign(const MediaFrameInfo& frameInfo, const uint8_t* data)
{
    const int32_t size = frameInfo.payloadSize;
    const int32_t rc = PrepareBuffer(size);
    if (rc < 0) {
        info = MediaFrameInfo();
        return rc;
    }
    info = frameInfo;
    FillPayload(data, size);
    // A reused packet keeps its earlier flags, so the key flag has to be cleared as well as set.
    if (info.IsKey())
        packet.flags |= AV_PKT_FLAG_KEY;
    else
        packet.flags &= ~AV_PKT_FLAG_KEY;
    return 0;
}

} // namespace zplayer
