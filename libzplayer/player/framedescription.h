// Frame descriptions of the recording servers' streams: the frame header
// (core/media/wendix_records.h) turned into the engine's MediaFrameInfo.
// Shared by every stream reader, the live connections and the transcoding
// path alike.
#pragma once

#include "core/media/wendix_records.h"

#include <zplayer/playerframeinfo.h>

#include <cstdint>

namespace zplayer {

// Header fields in host order (the wire is little-endian, as is every target
// this engine runs on).
wendix::FrameHeader ReadFrameHeader(const uint8_t* bytes);

// Frame description of a coded video frame; false for an unknown fourcc, an
// empty payload or one smaller than its extension.
bool ParseCodedFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out);
// Audio frame: 8-byte extension with rate, bits (0 = 16) and channels.
bool ParseAudioFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out);
// Coded frame, or a raw picture (I420, NV12, other non-zero code).
bool ParseFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out);

// Engine media type and libavcodec id of a video or audio fourcc (0 when none).
int32_t MediaTypeFromFourcc(uint32_t fourcc);

} // namespace zplayer
