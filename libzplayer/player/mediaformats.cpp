#include "mediaformats.h"

#include <zplayer/playerframeinfo.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zplayer {

namespace {
struct CodecRow {
    int32_t mediaType;
    AVCodecID codec;
};
// Coded formats the engine names; the table runs both ways.
const CodecRow kCodecs[] = {
    {MEDIASUBTYPE_JPEG, AV_CODEC_ID_MJPEG},
    {MEDIASUBTYPE_MPEG4, AV_CODEC_ID_MPEG4},
    {MEDIASUBTYPE_H264, AV_CODEC_ID_H264},
    {MEDIASUBTYPE_HEVC, AV_CODEC_ID_HEVC},
    {4137, AV_CODEC_ID_AV1},
    {MEDIASUBTYPE_G711U, AV_CODEC_ID_PCM_MULAW},
    {MEDIASUBTYPE_G711A, AV_CODEC_ID_PCM_ALAW},
    {MEDIASUBTYPE_PCM, AV_CODEC_ID_PCM_S16LE},
    {MEDIASUBTYPE_AAC, AV_CODEC_ID_AAC},
};
} // namespace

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

} // namespace zplayer
