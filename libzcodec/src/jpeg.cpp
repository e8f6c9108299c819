/*
 * Decodes single JPEG pictures to planar 4:2:0 and compresses planar 4:2:0 pictures to JPEG, each
 * through a TurboJPEG handle that lives from Init to Uninit. A decode reads the header first, then
 * writes straight into the output frame, or goes through an intermediate frame and libswscale when
 * the size or chroma layout differs. The output records only borrow memory from the object's frame
 * or buffer, so a caller must be done with them before it codes the next picture or calls Uninit.
 */
#include "jpeg.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace zcodec::libjpegturbo {

namespace {
// Subsamplings without an entry, greyscale among them, give AV_PIX_FMT_NONE, which DecodePicture
// turns into an unsupported picture error.
AVPixelFormat LayoutOf(int subsampling) noexcept
{
    switch (subsampling) {
    case TJSAMP_444: return AV_PIX_FMT_YUV444P;
    case TJSAMP_422: return AV_PIX_FMT_YUV422P;
    case TJSAMP_420: return AV_PIX_FMT_YUV420P;
    case TJSAMP_440: return AV_PIX_FMT_YUV440P;
    case TJSAMP_411: return AV_PIX_FMT_YUV411P;
    default: return AV_PIX_FMT_NONE;
    }
}
} // namespace

// ---------------------------------------------------------------- decoder

CJPEGDecoder::CJPEGDecoder() : CQVideoDecoderImpl(201, 1), m_info(EmptyRecord<VideoDecoderInfo>(kTagVideoDecoder)) {}

// The frames free themselves, but the scaler is a raw pointer. sws_freeContext accepts null, so
// this also works after Uninit.
CJPEGDecoder::~CJPEGDecoder()
{
    sws_freeContext(m_scaler);
}

// The record is checked before Uninit runs, so a refused one leaves an earlier session working. If
// no handle can be made, the decoder stays uninitialised.
ZRESULT CJPEGDecoder::Init(const void* info, uint64_t size)
{
    VideoDecoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagVideoDecoder, &in); ZFAILED(r))
        return r;
    if (in.planeOrder != kPixelI420 && in.planeOrder != kPixelYV12)
        return ZCOM_E_INVALIDARG;
    Uninit();
    m_handle = tjInitDecompress();
    if (!m_handle)
        return ZCODEC_E_CODEC_NOT_AVAILABLE;
    m_info = in;
    return ZCOM_S_OK;
}

// Can be called repeatedly, since each pointer is null after its release. The output record is
// cleared too, because its planes point into m_frame.
void CJPEGDecoder::Uninit()
{
    m_info = EmptyRecord<VideoDecoderInfo>(kTagVideoDecoder);
    if (m_handle)
        tjDestroy(m_handle);
    m_handle = nullptr;
    m_frame.reset();
    m_intermediate.reset();
    ClearRecord(m_output);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
}

// Uses a handle of its own, so it works before Init and does not disturb a running session. A
// header that can't be parsed sets both sizes to 0; the earlier error returns leave them
// untouched.
ZRESULT CJPEGDecoder::GetImageSize(const uint8_t* data, uint64_t size, int32_t* width, int32_t* height)
{
    if (!data)
        return ZCOM_E_POINTER;
    if (size == 0)
        return ZCOM_E_INVALIDARG;
    if (!width || !height)
        return ZCOM_E_POINTER;
    tjhandle h = tjInitDecompress();
    if (!h)
        return ZCODEC_E_CODEC_NOT_AVAILABLE;
    int w = 0, ht = 0, subsampling = 0, colourspace = 0;
    const int r = tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &ht, &subsampling, &colourspace);
    tjDestroy(h);
    if (r != 0) {
        *width = *height = 0;
        return ZCODEC_E_DECODE_FAILED;
    }
    *width = w;
    *height = ht;
    return ZCOM_S_OK;
}

ZRESULT CJPEGDecoder::DecodePicture(const uint8_t* data, unsigned long size)
{
    int W = 0, H = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(m_handle, data, size, &W, &H, &subsampling, &colourspace) != 0)
        return ZCOM_E_FAILED;
    // Decompressing to YUV planes does no colour conversion, so RGB, CMYK and greyscale files
    // can't be delivered this way.
    if (colourspace != TJCS_YCbCr)
        return ZCODEC_E_UNSUPPORTED_PICTURE;
    const AVPixelFormat layout = LayoutOf(subsampling);
    if (layout == AV_PIX_FMT_NONE)
        return ZCODEC_E_UNSUPPORTED_PICTURE;
    // Each side falls back on its own and the aspect ratio is not kept: a 1920x1080 picture with
    // outWidth 640 and outHeight 0 becomes 640x1080.
    const int w = m_info.outWidth > 0 ? m_info.outWidth : W;
    const int h = m_info.outHeight > 0 ? m_info.outHeight : H;
    // The pixel format is constant here, so only a change of size needs a new frame.
    if (!m_frame || m_frame->width != w || m_frame->height != h) {
        m_frame = ff::MakeVideoFrame(w, h, AV_PIX_FMT_YUV420P);
        if (!m_frame)
            return ZCOM_E_OUTOFMEMORY;
    }
    const bool sameSize = w == W && h == H;
    if (sameSize && layout == AV_PIX_FMT_YUV420P) {
        // Straight into the output planes.
        if (tjDecompressToYUVPlanes(m_handle, data, size, m_frame->data, W, m_frame->linesize, H, m_flags) != 0)
            return ZCOM_E_FAILED;
    } else {
        // The layout is compared as well, since two pictures of equal size may differ in
        // subsampling.
        if (!m_intermediate || m_intermediate->width != W || m_intermediate->height != H ||
            m_intermediate->format != layout) {
            m_intermediate = ff::MakeVideoFrame(W, H, layout);
            if (!m_intermediate)
                return ZCOM_E_OUTOFMEMORY;
        }
        if (tjDecompressToYUVPlanes(m_handle, data, size, m_intermediate->data, W, m_intermediate->linesize, H,
                                    m_flags) != 0)
            return sameSize ? ZCODEC_E_DECODE_FAILED : ZCOM_E_FAILED;
        // Lanczos only when the area shrinks; bicubic otherwise, even at equal area.
        const int flags = sameSize ? SWS_POINT : (int64_t(w) * h < int64_t(W) * H ? SWS_LANCZOS : SWS_BICUBIC);
        // At equal size only the chroma layout changes, hence point sampling. 1920x1080 to
        // 1280x720 shrinks 2073600 pixels to 921600 and takes Lanczos; 1080x1920 to 1920x1080
        // keeps the area and takes bicubic. The call reuses the context while its parameters match
        // and otherwise frees it, so assigning the result back leaks nothing, even when it is
        // null.
        m_scaler =
            sws_getCachedContext(m_scaler, W, H, layout, w, h, AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return ZCOM_E_NOTSUPPORTED;
        // sws_scale returns the number of rows written, so a value other than h means an
        // incomplete picture.
        if (sws_scale(m_scaler, m_intermediate->data, m_intermediate->linesize, 0, H, m_frame->data,
                      m_frame->linesize) != h)
            return sameSize ? ZCODEC_E_DECODE_FAILED : ZCOM_E_FAILED;
    }
    m_output.width = w;
    m_output.height = h;
    for (int i = 0; i < 3; ++i) {
        m_output.planes[i] = m_frame->data[i];
        m_output.lineSizes[i] = m_frame->linesize[i];
    }
    // JPEG samples use the full 0 to 255 range, and none of the steps above narrows it.
    m_output.fullRange = 1;
    if (m_info.planeOrder == kPixelYV12)
        SwapChroma(m_output);
    return ZCOM_S_OK;
}

ZRESULT CJPEGDecoder::Decode(const void* input, uint64_t size)
{
    CodecInputData in;
    if (ZRESULT r = ReadUnit(input, size, kTagVideoDecoder, &in); ZFAILED(r))
        return r;
    // The input is checked first, so a malformed unit gets its own error even when the decoder is
    // not initialised.
    if (!m_handle)
        return ZCOM_E_FAIL;
    // Cleared before decoding, so that a unit which passes the checks but fails to decode does not
    // leave the previous picture in GetOutput().
    ClearRecord(m_output);
    const ZRESULT r = DecodePicture(in.data, static_cast<unsigned long>(in.size));
    if (r != ZCOM_S_OK)
        ClearRecord(m_output);
    return r;
}

// ---------------------------------------------------------------- encoder

CJPEGEncoder::CJPEGEncoder() : CQVideoEncoderImpl(202, 1), m_info(EmptyRecord<JPEGEncoderInfo>(kTagJPEGEncoder)) {}

// The buffer outlives Uninit, so it is freed here; otherwise only Init frees it, when a larger one
// is needed.
CJPEGEncoder::~CJPEGEncoder()
{
    av_freep(&m_buffer);
}

ZRESULT CJPEGEncoder::Init(const void* info, uint64_t size)
{
    JPEGEncoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagJPEGEncoder, &in); ZFAILED(r))
        return r;
    // Sizes must be positive: they size the output buffer.
    if (in.width <= 0 || in.height <= 0 || (in.planeOrder != kPixelI420 && in.planeOrder != kPixelYV12) ||
        in.quality == 0)
        return ZCOM_E_INVALIDARG;
    Uninit();
    m_handle = tjInitCompress();
    if (!m_handle)
        return ZCODEC_E_CODEC_NOT_AVAILABLE;
    // TurboJPEG takes a buffer it may not reallocate to be tjBufSize() bytes
    // long and writes up to that much before it notices the picture is too
    // large, so the buffer has that size; the limit of the result stays
    // width x height bytes.
    const size_t bytes = size_t(in.width) * size_t(in.height);
    // For 640x480 the limit of the result is 307200 bytes, while the allocation follows
    // tjBufSize() if that is larger.
    const size_t room = std::max<size_t>(bytes, tjBufSize(in.width, in.height, TJSAMP_420));
    // The buffer only grows. The capacity drops to 0 before the allocation, so a failure can't
    // leave it describing memory that is already freed.
    if (room > m_bufferCapacity) {
        av_freep(&m_buffer);
        m_bufferCapacity = 0;
        m_buffer = static_cast<uint8_t*>(av_mallocz(room));
        if (!m_buffer) {
            Uninit();
            return ZCOM_E_OUTOFMEMORY;
        }
        m_bufferCapacity = room;
    }
    m_bufferSize = bytes;
    m_info = in;
    return ZCOM_S_OK;
}

// m_buffer and its capacity stay, so that a later Init of the same or a smaller size needs no
// allocation.
void CJPEGEncoder::Uninit()
{
    m_info = EmptyRecord<JPEGEncoderInfo>(kTagJPEGEncoder);
    if (m_handle)
        tjDestroy(m_handle);
    m_handle = nullptr;
    m_bufferSize = 0;
    ClearRecord(m_output);
}

ZRESULT CJPEGEncoder::Encode(const void* input, uint64_t size)
{
    JPEGInputFrame in;
    if (ZRESULT r = ReadRecord(input, size, kTagJPEGEncoder, &in); ZFAILED(r))
        return r;
    if (!m_handle)
        return ZCOM_E_FAIL;
    const unsigned char* planes[3] = {in.planes[0], in.planes[1], in.planes[2]};
    int strides[3] = {in.strides[0], in.strides[1], in.strides[2]};
    // TurboJPEG expects U before V. The swap works on local copies, leaving the caller's record
    // alone, and each stride must move with its plane.
    if (m_info.planeOrder == kPixelYV12) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    ClearRecord(m_output);
    unsigned char* out = m_buffer;
    // Holds the room available on entry and the compressed length on return. A result that fits
    // the buffer but exceeds m_bufferSize is still refused below.
    unsigned long jpegSize = static_cast<unsigned long>(m_bufferCapacity);
    if (tjCompressFromYUVPlanes(m_handle, planes, m_info.width, strides, m_info.height, TJSAMP_420, &out, &jpegSize,
                                m_info.quality, m_flags) != 0 ||
        out != m_buffer || jpegSize > m_bufferSize)
        return ZCODEC_E_ENCODE_FAILED;
    m_output.data = m_buffer;
    m_output.size = int32_t(jpegSize);
    return ZCOM_S_OK;
}

} // namespace zcodec::libjpegturbo
