#include "mediaformats.h"

#include <zplayer/playerframeinfo.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace zplayer {

namespace {
struct CodecRow {
    int32_t mediaType;
    AVCodecID codec;
    const char* name;
};
// Coded formats the engine names; the table runs both ways.
const CodecRow kCodecs[] = {
    {MEDIASUBTYPE_JPEG, AV_CODEC_ID_MJPEG, "JPEG"},
    {MEDIASUBTYPE_MPEG4, AV_CODEC_ID_MPEG4, "MPEG4"},
    {MEDIASUBTYPE_H264, AV_CODEC_ID_H264, "H264"},
    {MEDIASUBTYPE_HEVC, AV_CODEC_ID_HEVC, "H265"},
    {4137, AV_CODEC_ID_AV1, "AV1"},
    {MEDIASUBTYPE_G711U, AV_CODEC_ID_PCM_MULAW, "G711 mu-law"},
    {MEDIASUBTYPE_G711A, AV_CODEC_ID_PCM_ALAW, "G711 A-law"},
    {MEDIASUBTYPE_PCM, AV_CODEC_ID_PCM_S16LE, "PCM"},
    {MEDIASUBTYPE_AAC, AV_CODEC_ID_AAC, "AAC"},
};
} // namespace

const char* GetMediaFormatName(int32_t mediaType)
{
    switch (mediaType) {
    case MEDIASUBTYPE_BGR24: return "BGR24";
    case MEDIASUBTYPE_BGR32: return "BGR32";
    case MEDIASUBTYPE_YUV420P: return "YUV420P";
    case MEDIASUBTYPE_YV12: return "YV12";
    case MEDIASUBTYPE_NV12: return "NV12";
    case MEDIASUBTYPE_DXVA2: return "DXVA2";
    case MEDIASUBTYPE_VAAPI: return "VAAPI";
    case MEDIASUBTYPE_VDPAU: return "VDPAU";
    case MEDIASUBTYPE_VIDEOTOOLBOX: return "VIDEOTOOLBOX";
    case MEDIASUBTYPE_QSV: return "QSV";
    case MEDIASUBTYPE_D3D11: return "D3D11";
    case MEDIASUBTYPE_CUDA: return "CUDA";
    case MEDIASUBTYPE_DRM_PRIME: return "DRM_PRIME";
    default: break;
    }
    for (const CodecRow& row : kCodecs)
        if (row.mediaType == mediaType)
            return row.name;
    return avcodec_get_name(static_cast<AVCodecID>(AVCodecIdFromMediaType(mediaType)));
}

const char* GetHwaccelName(int32_t id)
{
    static const char* const names[] = {"SW",           "DXVA2", "VA",      "VDPAU", "VDA",
                                        "VIDEOTOOLBOX", "QSV",   "D3D11VA", "CUDA",  "RKMPP"};
    return (id >= 0 && id <= 9) ? names[id] : "Unknown";
}

const char* GetThreadPriorityName(int32_t level)
{
    static const char* const names[] = {"Idle",         "Lowest",  "Below Normal", "Normal",
                                        "Above Normal", "Highest", "Time Critical"};
    return (level >= 0 && level <= 6) ? names[level] : "Unknown";
}

const char* GetStreamStatusName(int32_t status)
{
    static const char* const names[] = {"Idle", "Error", "Connecting", "Connected", "Disconnected."};
    return (status >= 0 && status <= 4) ? names[status] : "Unknown";
}

int32_t PixelFormatFromAVPixelFormat(enum AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P: return MEDIASUBTYPE_YUV420P;
    case AV_PIX_FMT_BGR24: return MEDIASUBTYPE_BGR24;
    case AV_PIX_FMT_NV12: return MEDIASUBTYPE_NV12;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0: return MEDIASUBTYPE_BGR32;
    case AV_PIX_FMT_DXVA2_VLD: return MEDIASUBTYPE_DXVA2;
    case AV_PIX_FMT_VAAPI: return MEDIASUBTYPE_VAAPI;
    case AV_PIX_FMT_VDPAU: return MEDIASUBTYPE_VDPAU;
    case AV_PIX_FMT_VIDEOTOOLBOX: return MEDIASUBTYPE_VIDEOTOOLBOX;
    case AV_PIX_FMT_QSV: return MEDIASUBTYPE_QSV;
    case AV_PIX_FMT_D3D11VA_VLD:
    case AV_PIX_FMT_D3D11: return MEDIASUBTYPE_D3D11;
    case AV_PIX_FMT_CUDA: return MEDIASUBTYPE_CUDA;
    default: return 0;
    }
}

int32_t MediaTypeFromAVCodecId(int32_t codecId)
{
    for (const CodecRow& row : kCodecs)
        if (row.codec == codecId)
            return row.mediaType;
    return 0;
}

int32_t AVCodecIdFromMediaType(int32_t mediaType)
{
    for (const CodecRow& row : kCodecs)
        if (row.mediaType == mediaType)
            return row.codec;
    return AV_CODEC_ID_NONE;
}

std::string FormatLocalTime(int64_t ms)
{
    const time_t seconds = static_cast<time_t>(ms / 1000);
    struct tm local {};
    if (!localtime_r(&seconds, &local))
        return "invalid time";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(((ms % 1000) + 1000) % 1000));
    return text;
}

std::string FormatDuration(int64_t ms)
{
    char text[48];
    const int64_t sign = ms < 0 ? -1 : 1;
    const int64_t v = ms * sign;
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%03" PRId64 "s", sign < 0 ? "-" : "", v / 1000, v % 1000);
    return text;
}

} // namespace zplayer
