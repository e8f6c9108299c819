// Name and code tables the player side uses in log lines and sample records.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <string>

namespace zplayer {

// Display name of an engine media-type code.
const char* GetMediaFormatName(int32_t mediaType);
// "SW", "DXVA2", "VA", ... for a HardwareAccelerationID; "Unknown" otherwise.
const char* GetHwaccelName(int32_t id);
const char* GetThreadPriorityName(int32_t level);
const char* GetStreamStatusName(int32_t status);
// Engine media type of a libavutil pixel format (0 for formats without one).
int32_t PixelFormatFromAVPixelFormat(enum AVPixelFormat format);
// Engine media type of a libavcodec codec id (0 for codecs without one).
int32_t MediaTypeFromAVCodecId(int32_t codecId);
// libavcodec codec id of an engine media type (0 for none).
int32_t AVCodecIdFromMediaType(int32_t mediaType);
// Local wall-clock text of a time in milliseconds since 1970.
std::string FormatLocalTime(int64_t ms);
std::string FormatDuration(int64_t ms);

} // namespace zplayer
