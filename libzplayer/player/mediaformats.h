// Code tables between engine media types and FFmpeg, and the stream-status
// names of the player's log lines. The media-format, hardware-acceleration and
// priority names and the time texts are the engine's shared log texts
// (playbackclient/mediatexts.h).
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <string>

#include "playbackclient/mediatexts.h"

namespace zplayer {

using zplay::FormatDuration;
using zplay::FormatLocalTime;
using zplay::GetHwaccelName;
using zplay::GetMediaFormatName;
using zplay::GetThreadPriorityName;

const char* GetStreamStatusName(int32_t status);

// The code tables between the servers' four-character codes, the engine's
// media sub types (zplayer::MediaSubType), libavcodec codec ids and pixel
// formats. Several sub types share one codec (4111, 4112, 4119, 4133 and
// 4134 are all H.264): whoever picks a decoder, muxer or encoder decides by
// the codec id, never by one sub-type value. Codes whose data needs a payload
// fix-up first ("z264", "zJPG", "QV3K", "QV6K", "AAC", "FAAC") have a sub type
// without a codec id until the fix-up has run (framedescription.h).

// Media sub type of a four-character code; 0 for a code the engine does not know.
int32_t MediaTypeFromFourcc(uint32_t fourcc);
// libavcodec codec id of a four-character code; 0 for none.
int32_t AVCodecIdFromFourcc(uint32_t fourcc);
// Engine media type of a libavutil pixel format (0 for formats without one).
int32_t PixelFormatFromAVPixelFormat(enum AVPixelFormat format);
// Engine media type of a libavcodec codec id (0 for codecs without one).
int32_t MediaTypeFromAVCodecId(int32_t codecId);
// libavcodec codec id of an engine media type (0 for none).
int32_t AVCodecIdFromMediaType(int32_t mediaType);

} // namespace zplayer
