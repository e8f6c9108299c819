/*
 * Builds the player's description of a group's video or audio track from the stream headers of
 * both generations, and picks and runs the payload parser that goes with a fourcc. The description
 * readers fill a local record and copy it out once it is complete, so a false return leaves the
 * caller's record as it was. The parsers share one bounds check, then hand the packet's bytes to
 * the fix-up of a fixed code, which works on payload and description in place.
 */
#include "playback/gopframeinfo.h"
#include "playback/playbackcodes.h"

#include "core/media/media_stream_connection_interfaces.h"
#include "core/media/fourcc.h"
#include "player/framedescription.h"
#include "player/mediaformats.h"
#include "player/mediaframe.h"

#include <cstring>

namespace zplayer {
namespace {

// Serves both generations. Bit and channel counts are cut to their low 16 bits, and a bit count
// that is 0 after the cut becomes 16: 0x10008 gives 8, 0x10000 gives 16.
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

// A frame's description must fit the packet that holds its payload before
// the fix-up of its code runs on it.
bool RunFixup(MediaFrame& frame, uint32_t fourcc)
{
    if (!frame.packet.data || frame.info.payloadSize <= 0 || frame.info.payloadSize > frame.packet.size)
        return false;
    return ApplyFramePayloadFixup(fourcc, frame.info, frame.packet.data);
}

} // namespace

bool GetGOPVideoFrameInfo(const wendix::GOPHeaderInfo& header, const uint8_t* payload, MediaFrameInfo* out)
{
    // The codec data is parsed from the start of the payload below, so a header that claims more
    // codec data than buffer is refused before a byte is read.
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
    // Track records stand back to back at the start of the payload, so with 44-byte records track
    // 1 begins at byte 44. Copying the record out avoids reading a struct at an address that may
    // not be aligned for it.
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
        // The track's codec data ends where its frame entries begin, hence the step back from that
        // pointer by the codec data's size.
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

// Cuts the packet to the size the fix-up leaves. The other parsers here leave the packet's size
// alone, so after them the payload size in the description is the one to use.
bool ParseH264Payload(MediaFrame& frame)
{
    if (!RunFixup(frame, MakeFourcc('z', '2', '6', '4')))
        return false;
    // The plain data may be shorter than the encrypted one.
    frame.packet.size = frame.info.payloadSize;
    return true;
}

bool ParseJpegPayload(MediaFrame& frame)
{
    return RunFixup(frame, MakeFourcc('z', 'J', 'P', 'G'));
}

// Runs the fix-up under QV3K whichever of the three camera box codes the group carries.
bool ParseV3KPayload(MediaFrame& frame)
{
    return RunFixup(frame, MakeFourcc('Q', 'V', '3', 'K'));
}

// AAC and FAAC groups both come through here, and both are fixed up under FAAC.
bool ParseAudioPayload(MediaFrame& frame)
{
    return RunFixup(frame, MakeFourcc('F', 'A', 'A', 'C'));
}

} // namespace zplayer
