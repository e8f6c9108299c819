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
// Engine media type of a libavutil pixel format (0 for formats without one).
int32_t PixelFormatFromAVPixelFormat(enum AVPixelFormat format);
// Engine media type of a libavcodec codec id (0 for codecs without one).
int32_t MediaTypeFromAVCodecId(int32_t codecId);
// libavcodec codec id of an engine media type (0 for none).
int32_t AVCodecIdFromMediaType(int32_t mediaType);

} // namespace zplayer
