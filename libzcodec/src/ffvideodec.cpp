/*
 * Turns compressed units into planar 4:2:0 pictures in two layers. The core runs libavcodec and,
 * when an output size is set, rescales the decoded frame; the object on top reads the caller's
 * records, feeds the core through one reused packet and describes the resulting picture in
 * m_output. Pixels are copied only where a rescale or a format conversion is needed, so the plane
 * pointers in m_output lead into frames owned by the core or by m_yuvFrame. They hold until the
 * next Decode, Flush or Uninit.
 */
#include "ffvideodec.h"

namespace zcodec::ffmpeg {

// ---------------------------------------------------------------- core

ZRESULT FFVideoDecoderCore::Open(AVCodecID codecId, int threads)
{
    if (m_open)
        return ZCOM_E_FAIL;
    // The type check turns away audio and subtitle ids before a decoder is looked up. A thread
    // count of 0 is let through and leaves the number to libavcodec.
    if (codecId == AV_CODEC_ID_NONE || threads < 0 || avcodec_get_type(codecId) != AVMEDIA_TYPE_VIDEO)
        return ZCOM_E_INVALIDARG;
    const AVCodec* decoder = avcodec_find_decoder(codecId);
    if (!decoder)
        return ZCOM_E_NOTSUPPORTED;
    m_context.reset(avcodec_alloc_context3(decoder));
    if (!m_context) {
        Close();
        return ZCOM_E_FAILED;
    }
    m_context->codec_type = AVMEDIA_TYPE_VIDEO;
    m_context->codec_id = decoder->id;
    m_context->thread_count = threads;
    if (int r = avcodec_open2(m_context.get(), decoder, nullptr); r < 0) {
        Close();
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    m_decoded.reset(av_frame_alloc());
    if (!m_decoded) {
        Close();
        return ZCOM_E_OUTOFMEMORY;
    }
    m_codecId = codecId;
    // Set last, after every step that can fail, so a failed Open leaves the core closed and ready
    // for another try.
    m_open = true;
    return ZCOM_S_OK;
}

void FFVideoDecoderCore::SetOutputSize(int width, int height)
{
    m_outFormat = -1;
    m_outWidth = std::max(width, 0);
    m_outHeight = std::max(height, 0);
    // The scaler and its frame fit the old size, so both go. The pointer must be nulled as well,
    // because Rescale hands it back to sws_getCachedContext.
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_rescaled.reset();
}

void FFVideoDecoderCore::Close()
{
    m_open = false;
    m_codecId = AV_CODEC_ID_NONE;
    m_context.reset();
    m_decoded.reset();
    m_output = nullptr;
    // Also frees the scaler and returns the size to as decoded, so a wanted size has to be set
    // again after each Close.
    SetOutputSize(0, 0);
}

ZRESULT FFVideoDecoderCore::Rescale(AVFrame* d, const AVFrame** out)
{
    // A size of 0 keeps that side as decoded, without regard to the aspect ratio: 640 by 0 turns
    // 1920x1080 into 640x1080.
    const int w = m_outWidth ? m_outWidth : d->width;
    const int h = m_outHeight ? m_outHeight : d->height;
    const AVPixelFormat f = m_outFormat >= 0 ? AVPixelFormat(m_outFormat) : AVPixelFormat(d->format);
    const bool needed =
        w != d->width || h != d->height || ff::NormalisedFormat(f) != ff::NormalisedFormat(AVPixelFormat(d->format));
    if (!needed) {
        if (m_outFormat >= 0)
            d->format = m_outFormat;
        *out = d;
        return ZCOM_S_OK;
    }
    // sws_getCachedContext returns the old scaler if the parameters match and otherwise frees it
    // and makes another, so its result must replace m_scaler.
    m_scaler = sws_getCachedContext(m_scaler, d->width, d->height, ff::NormalisedFormat(AVPixelFormat(d->format)), w, h,
                                    ff::NormalisedFormat(f), ff::RescaleFlags(d->width, d->height, w, h), nullptr,
                                    nullptr, nullptr);
    if (!m_scaler) {
        m_lastError.Set("no scaler");
        return ZCOM_E_FAILED;
    }
    if (!m_rescaled || m_rescaled->width != w || m_rescaled->height != h || m_rescaled->format != f) {
        // Made with f itself, not the normalised format given to the scaler: a YUVJ label survives
        // the rescale, and Fill reads the value range from it.
        m_rescaled = ff::MakeVideoFrame(w, h, f);
        if (!m_rescaled) {
            m_lastError.Set("no frame");
            return ZCOM_E_FAILED;
        }
    }
    sws_scale(m_scaler, d->data, d->linesize, 0, d->height, m_rescaled->data, m_rescaled->linesize);
    *out = m_rescaled.get();
    return ZCOM_S_OK;
}

// One packet goes in and at most one picture comes out. The core keeps ownership: the next receive
// releases m_decoded and the next rescale overwrites m_rescaled, so a caller has to use *out
// before then.
ZRESULT FFVideoDecoderCore::Decode(const AVPacket* packet, const AVFrame** out)
{
    if (!m_open)
        return ZCOM_E_FAIL;
    m_lastError.Clear();
    m_output = nullptr;
    if (int r = avcodec_send_packet(m_context.get(), packet); r < 0) {
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    int r = avcodec_receive_frame(m_context.get(), m_decoded.get());
    if (ff::IsEagainOrEof(r))
        return ZCOM_S_FALSE;
    if (r < 0) {
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    if (m_outWidth == 0 && m_outHeight == 0 && m_outFormat < 0) {
        m_output = m_decoded.get();
    } else if (ZRESULT s = Rescale(m_decoded.get(), &m_output); ZFAILED(s)) {
        return s;
    }
    *out = m_output;
    return ZCOM_S_OK;
}

template <class Sink> void FFVideoDecoderCore::Drain(Sink&& sink)
{
    if (!m_open || !(m_context->codec->capabilities & AV_CODEC_CAP_DELAY))
        return;
    // A null packet marks the end of the stream and makes the decoder give out the pictures it
    // still holds. The loop then runs until a receive returns a negative code, normally
    // AVERROR_EOF.
    if (avcodec_send_packet(m_context.get(), nullptr) < 0)
        return;
    for (;;) {
        const int r = avcodec_receive_frame(m_context.get(), m_decoded.get());
        if (r < 0)
            return;
        const AVFrame* out = m_decoded.get();
        // A picture that can't be rescaled is dropped and the loop goes on, so the ones behind it
        // still reach the sink.
        if ((m_outWidth || m_outHeight || m_outFormat >= 0) && ZFAILED(Rescale(m_decoded.get(), &out)))
            continue;
        sink(out);
    }
}

// ---------------------------------------------------------------- objects

CFFVideoDecoderImpl::CFFVideoDecoderImpl(int32_t number, int32_t type, AVCodecID id)
    : CQVideoDecoderImpl(number, type), m_avCodecId(id), m_info(EmptyRecord<VideoDecoderInfo>(kTagVideoDecoder))
{
}

CFFVideoDecoderImpl::~CFFVideoDecoderImpl()
{
    // Uninit nulls this pointer after freeing it, so running both is harmless; sws_freeContext
    // ignores null.
    sws_freeContext(m_yuvScaler);
}

ZRESULT CFFVideoDecoderImpl::Init(const void* info, uint64_t size)
{
    VideoDecoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagVideoDecoder, &in); ZFAILED(r))
        return r;
    if (in.planeOrder != kPixelI420 && in.planeOrder != kPixelYV12)
        return ZCOM_E_INVALIDARG;
    // Repeating the settings in force keeps the decoder and its reference pictures. This check and
    // the lookup below come before Uninit, so a rejected record or a missing decoder also leaves a
    // running session as it was.
    if (m_core.IsOpen() && SameRecord(in, m_info))
        return ZCOM_S_FALSE;
    if (!avcodec_find_decoder(m_avCodecId))
        return ZCODEC_E_CODEC_NOT_AVAILABLE;
    Uninit();
    if (!m_packet)
        m_packet.reset(av_packet_alloc());
    if (!m_packet)
        return ZCOM_E_OUTOFMEMORY;
    if (ZRESULT r = m_core.Open(m_avCodecId, in.threads); ZFAILED(r)) {
        Uninit();
        return r;
    }
    // Must come after Uninit, whose Close clears the output size.
    m_core.SetOutputSize(in.outWidth, in.outHeight);
    m_info = in;
    return ZCOM_S_OK;
}

void CFFVideoDecoderImpl::Uninit()
{
    m_info = EmptyRecord<VideoDecoderInfo>(kTagVideoDecoder);
    m_core.Close();
    ClearRecord(m_output);
    sws_freeContext(m_yuvScaler);
    m_yuvScaler = nullptr;
    m_yuvFrame.reset();
}

// A 4:2:0 frame is described in place. Other formats are first converted at the same size into
// m_yuvFrame, which is kept and replaced when the picture size changes.
ZRESULT CFFVideoDecoderImpl::Fill(const AVFrame* frame)
{
    ClearRecord(m_output);
    const AVPixelFormat format = AVPixelFormat(frame->format);
    const AVFrame* src = frame;
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) {
        if (!m_yuvFrame || m_yuvFrame->width != frame->width || m_yuvFrame->height != frame->height) {
            m_yuvFrame = ff::MakeVideoFrame(frame->width, frame->height, AV_PIX_FMT_YUV420P);
            if (!m_yuvFrame)
                return ZCOM_E_OUTOFMEMORY;
        }
        // The source's value range is kept: both sides are read as the same range.
        m_yuvScaler =
            sws_getCachedContext(m_yuvScaler, frame->width, frame->height, ff::NormalisedFormat(format), frame->width,
                                 frame->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (!m_yuvScaler)
            return ZCOM_E_NOTSUPPORTED;
        // The scaler returns the number of rows written. Source and target have equal heights, so
        // anything but the frame's height means an incomplete picture.
        if (sws_scale(m_yuvScaler, frame->data, frame->linesize, 0, frame->height, m_yuvFrame->data,
                      m_yuvFrame->linesize) != frame->height)
            return ZCOM_E_FAILED;
        src = m_yuvFrame.get();
    }
    m_output.width = src->width;
    m_output.height = src->height;
    for (int i = 0; i < 8; ++i) {
        m_output.planes[i] = src->data[i];
        m_output.lineSizes[i] = src->linesize[i];
    }
    // Taken from the source format, because the conversion loses the label: a YUVJ422P picture
    // arrives here as YUV420P in src but still reports 1.
    m_output.fullRange = format == AV_PIX_FMT_YUVJ420P || ff::IsFullRangeFormat(format) ? 1 : 0;
    if (m_info.planeOrder == kPixelYV12)
        SwapChroma(m_output);
    return ZCOM_S_OK;
}

ZRESULT CFFVideoDecoderImpl::Decode(const void* input, uint64_t size)
{
    CodecInputData in;
    if (ZRESULT r = ReadUnit(input, size, kTagVideoDecoder, &in); ZFAILED(r))
        return r;
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    AVPacket* p = ff::PacketOf(m_packet.get(), in.data, in.size, (in.flags & 1) ? AV_PKT_FLAG_KEY : 0);
    const AVFrame* out = nullptr;
    const ZRESULT r = m_core.Decode(p, &out);
    // The bytes are the caller's, so the reused packet must not go on pointing at them after the
    // call.
    p->data = nullptr;
    p->size = 0;
    if (r == ZCOM_S_OK) {
        if (ZFAILED(Fill(out))) {
            ClearRecord(m_output);
            return ZCODEC_E_DECODE_FAILED;
        }
        return ZCOM_S_OK;
    }
    ClearRecord(m_output);
    return r == ZCOM_S_FALSE ? ZCOM_S_FALSE : ZCODEC_E_DECODE_FAILED;
}

ZRESULT CFFVideoDecoderImpl::Flush(CodecOutputCallback callback, void* context)
{
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    m_core.Drain([&](const AVFrame* frame) {
        // The record handed over is m_output itself, refilled for each picture, so the callback
        // has to copy what it wants to keep. Without a callback the pictures are discarded.
        if (ZSUCCEEDED(Fill(frame)) && callback)
            callback(context, &m_output);
    });
    return ZCOM_S_OK;
}

} // namespace zcodec::ffmpeg
