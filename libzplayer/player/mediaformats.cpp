/*
 * Translates between the numberings a frame's format goes through: the streams' four-character
 * codes, the engine's media types, and libavcodec's codec ids and pixel formats. The lookups keep
 * no state, and an unknown value gives 0, or "Unknown" for a status name. The directions are not
 * inverses: several codes and media types share one codec id, while the way back from a codec id
 * gives a single type.
 */
#include "mediaformats.h"

#include "core/media/fourcc.h"

#include <zplayer/playerframeinfo.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zplayer {

namespace {

constexpr uint32_t Code(const char (&text)[5])
{
    return MakeFourcc(text[0], text[1], text[2], text[3]);
}
// Three-character codes have a zero fourth byte.
constexpr uint32_t Code3(const char (&text)[4])
{
    return MakeFourcc(text[0], text[1], text[2], 0);
}
// The cast is needed because a constant with the top bit set does not fit int32_t and would be
// refused inside the table's braces. The values come out negative: 0x80000005 becomes -2147483643.
constexpr int32_t Audio(uint32_t v)
{
    return static_cast<int32_t>(v);
}

struct FourccRow {
    uint32_t fourcc;
    int32_t mediaType;
    int32_t codecId; // AVCodecIdFromFourcc
};
// Codes must be unique, as the first match wins. Unless a fix-up changes it, a new code's media
// type also needs a case in AVCodecIdFromMediaType, because the frame readers take the codec id
// from there and not from this column: z264 has H.264 here, yet its type 4124 has no codec until
// the fix-up makes it 4111.
const FourccRow kFourccs[] = {
    {Code3("AAC"), Audio(0x80000101u), 0},
    {Code("FAAC"), Audio(0x80000101u), 0},
    {Code3("PCM"), Audio(0x80000006u), AV_CODEC_ID_PCM_S16LE},
    {Code("264+"), 4133, AV_CODEC_ID_H264},
    {Code("w64+"), 4134, AV_CODEC_ID_H264},
    {Code("265+"), 4135, AV_CODEC_ID_HEVC},
    {Code("w65+"), 4136, AV_CODEC_ID_HEVC},
    {Code("A711"), Audio(0x80000002u), AV_CODEC_ID_PCM_ALAW},
    {Code("G711"), Audio(0x80000001u), AV_CODEC_ID_PCM_MULAW},
    {Code("qAV1"), 4137, AV_CODEC_ID_AV1},
    {Code("G726"), Audio(0x80000003u), AV_CODEC_ID_ADPCM_G726LE},
    {Code("0AAC"), Audio(0x80000005u), AV_CODEC_ID_AAC},
    {Code("QAAC"), Audio(0x80000005u), AV_CODEC_ID_AAC},
    {Code("QXPG"), 4114, AV_CODEC_ID_MXPEG},
    {Code("QIVG"), 4104, AV_CODEC_ID_MJPEG},
    {Code("qIVG"), 4104, AV_CODEC_ID_MJPEG},
    {Code("QV3K"), 4108, 0},
    {Code("Q264"), 4111, AV_CODEC_ID_H264},
    {Code("q264"), 4111, AV_CODEC_ID_H264},
    {Code("w264"), 4119, AV_CODEC_ID_H264},
    {Code("z264"), 4124, AV_CODEC_ID_H264},
    {Code("AVM4"), 4113, 0},
    {Code("QMP4"), 4106, AV_CODEC_ID_MPEG4},
    {Code("qMP4"), 4106, AV_CODEC_ID_MPEG4},
    {Code("wMP4"), 4118, AV_CODEC_ID_MPEG4},
    {Code("Q265"), 4128, AV_CODEC_ID_HEVC},
    {Code("q265"), 4128, AV_CODEC_ID_HEVC},
    {Code("w265"), 4129, AV_CODEC_ID_HEVC},
    {Code("F726"), Audio(0x80000004u), AV_CODEC_ID_ADPCM_G726},
    {Code("Q726"), Audio(0x80000004u), AV_CODEC_ID_ADPCM_G726},
    {Code("F729"), Audio(0x80000102u), 0},
    {Code("zJPG"), 4123, AV_CODEC_ID_MJPEG},
    {Code("wXPG"), 4130, AV_CODEC_ID_MXPEG},
    {Code("wIVG"), 4117, AV_CODEC_ID_MJPEG},
    {Code("QV6K"), 4109, 0},
    {Code("qV6K"), 4109, 0},
};

const FourccRow* FindFourcc(uint32_t fourcc)
{
    for (const FourccRow& row : kFourccs)
        if (row.fourcc == fourcc)
            return &row;
    return nullptr;
}

} // namespace

// No row holds type 0, so 0 means an unknown code; the coded and audio readers refuse it.
int32_t MediaTypeFromFourcc(uint32_t fourcc)
{
    const FourccRow* row = FindFourcc(fourcc);
    return row ? row->mediaType : 0;
}

// 0 covers both an unknown code and a listed one without a codec, such as QV3K;
// MediaTypeFromFourcc tells them apart.
int32_t AVCodecIdFromFourcc(uint32_t fourcc)
{
    const FourccRow* row = FindFourcc(fourcc);
    return row ? row->codecId : 0;
}

const char* GetStreamStatusName(int32_t status)
{
    static const char* const names[] = {"Idle", "Error", "Connecting", "Connected", "Disconnected."};
    return (status >= 0 && status <= 4) ? names[status] : "Unknown";
}

// Formats that share a memory layout are merged, so detail is lost: the result no longer shows
// that YUVJ420P is full range or that BGR0 has no alpha.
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

// Picks one type per codec, which AVCodecIdFromMediaType maps back to the same codec. It can
// differ from the type a stream code gives: H.264 yields 4112, while Q264 is 4111.
int32_t MediaTypeFromAVCodecId(int32_t codecId)
{
    switch (codecId) {
    case AV_CODEC_ID_MJPEG: return 4100;
    case AV_CODEC_ID_MPEG4: return 4101;
    case AV_CODEC_ID_H264: return 4112;
    case AV_CODEC_ID_MXPEG: return 4132;
    case AV_CODEC_ID_HEVC: return 4131;
    case AV_CODEC_ID_AV1: return 4137;
    case AV_CODEC_ID_PCM_S16LE: return Audio(0x80000006u);
    case AV_CODEC_ID_PCM_MULAW: return Audio(0x80000001u);
    case AV_CODEC_ID_PCM_ALAW: return Audio(0x80000002u);
    case AV_CODEC_ID_ADPCM_G726: return Audio(0x80000004u);
    case AV_CODEC_ID_ADPCM_G726LE: return Audio(0x80000003u);
    case AV_CODEC_ID_AAC: return Audio(0x80000007u);
    default: return 0;
    }
}

int32_t AVCodecIdFromMediaType(int32_t mediaType)
{
    // Compared unsigned so that the negative audio types match their labels. Types still awaiting
    // a fix-up, such as 4123 or 4124, reach the default and get no codec.
    switch (static_cast<uint32_t>(mediaType)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return AV_CODEC_ID_RAWVIDEO;
    case 4100:
    case 4104:
    case 4117:
    case 4120: return AV_CODEC_ID_MJPEG;
    case 4101:
    case 4106:
    case 4118: return AV_CODEC_ID_MPEG4;
    case 4111:
    case 4112:
    case 4119:
    case 4133:
    case 4134: return AV_CODEC_ID_H264;
    case 4114:
    case 4130:
    case 4132: return AV_CODEC_ID_MXPEG;
    case 4128:
    case 4129:
    case 4131:
    case 4135:
    case 4136: return AV_CODEC_ID_HEVC;
    case 4137: return AV_CODEC_ID_AV1;
    case 0x80000001u: return AV_CODEC_ID_PCM_MULAW;
    case 0x80000002u: return AV_CODEC_ID_PCM_ALAW;
    case 0x80000003u: return AV_CODEC_ID_ADPCM_G726LE;
    case 0x80000004u: return AV_CODEC_ID_ADPCM_G726;
    case 0x80000005u:
    case 0x80000007u: return AV_CODEC_ID_AAC;
    case 0x80000006u: return AV_CODEC_ID_PCM_S16LE;
    default: return AV_CODEC_ID_NONE;
    }
}

} // namespace zplayer
