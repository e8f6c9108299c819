// Frame descriptions of the groups of pictures (GOPs) of the recording
// servers' playback streams (core/media/wendix_records.h), and the payload
// parsers that a GOP entry runs on each frame it hands to a decoder.
#pragma once

#include "core/media/wendix_records.h"
#include "player/framedescription.h"

#include <zplayer/playerframeinfo.h>

#include <cstdint>

namespace zplayer {

class MediaFrame;

// First generation. The video reader needs the group's payload (its codec
// data is at the start); false when the buffer is empty or smaller than the
// codec data, or the fourcc is unknown.
bool GetGOPVideoFrameInfo(const wendix::GOPHeaderInfo& header, const uint8_t* payload, MediaFrameInfo* out);
bool GetGOPAudioFrameInfo(const wendix::GOPHeaderInfo& header, MediaFrameInfo* out);

// Second generation. The video reader reads track `track`'s codec data; the
// caller has checked that the payload holds what the header describes.
bool GetGOPv2VideoTrackInfo(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, uint32_t track,
                            MediaFrameInfo* out);
bool GetGOPv2AudioTrackInfo(const wendix::GOPv2AudioRecord& record, uint32_t track, MediaFrameInfo* out);

// Runs on a frame already copied out of its group: the payload fix-up of its
// code (player/framedescription.h) on the packet's data, which may rewrite
// the payload in place and the description (media type, codec, data offset
// and size). False refuses the frame.
using GOPPayloadParser = bool (*)(MediaFrame& frame);

// The parser of a video or audio fourcc, or null (exactly the codes that
// GetFramePayloadFixup has a fix-up for).
GOPPayloadParser GetGOPPayloadParser(uint32_t fourcc);

bool ParseH264Payload(MediaFrame& frame);  // "z264": encrypted H.264
bool ParseJpegPayload(MediaFrame& frame);  // "zJPG": encrypted JPEG
bool ParseV3KPayload(MediaFrame& frame);   // "QV3K", "QV6K", "qV6K": camera box
bool ParseAudioPayload(MediaFrame& frame); // "AAC", "FAAC": audio box

} // namespace zplayer
