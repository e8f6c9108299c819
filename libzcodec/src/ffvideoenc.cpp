/*
 * Compresses planar 4:2:0 pictures into packets, again with a core under a record-reading object.
 * Init merges the fixed settings of the codec with the caller's record into a temporary context,
 * which the core copies and opens. Encode lends the caller's planes to a reused frame; the core
 * converts it where size or format differ, numbers it and asks for one packet. The packet stays in
 * the core, and the output record merely points at it until the next Encode, Flush or Uninit.
 */
#include "ffvideoenc.h"

namespace zcodec::ffmpeg {

// For H.264 and HEVC the two named encoders are the whole choice: with neither built in, the
// result is null and not whichever encoder libavcodec lists first. Other ids get libavcodec's
// default.
const AVCodec* FindVideoEncoder(AVCodecID id) noexcept
{
    // The OpenH264 and Kvazaar encoders first; x264 and x265 where a build
    // lacks them.
    const char* const h264[] = {"libopenh264", "libx264"};
    const char* const hevc[] = {"libkvazaar", "libx265"};
    if (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC) {
        for (const char* name : id == AV_CODEC_ID_H264 ? h264 : hevc)
            if (const AVCodec* c = avcodec_find_encoder_by_name(name))
                return c;
        return nullptr;
    }
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

// ---------------------------------------------------------------- core

ZRESULT FFVideoEncoderCore::Open(const AVCodecContext* prepared)
{
    if (m_open)
        return ZCOM_E_FAIL;
    const AVCodec* encoder = FindVideoEncoder(prepared->codec_id);
    // The encoder may be null here; CheckEncoderContext reports that as AVERROR_ENCODER_NOT_FOUND,
    // which keeps it apart from bad settings.
    if (int r = ff::CheckEncoderContext(prepared, encoder, AVMEDIA_TYPE_VIDEO); r < 0)
        return r == AVERROR_ENCODER_NOT_FOUND ? ZCOM_E_NOTSUPPORTED : ZCOM_E_INVALIDARG;
    m_context = ff::CopyEncoderContext(prepared, encoder);
    m_packet.reset(av_packet_alloc());
    if (!m_context || !m_packet) {
        Close();
        return ZCOM_E_FAILED;
    }
    if (int r = avcodec_open2(m_context.get(), encoder, nullptr); r < 0) {
        Close();
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    m_codecId = prepared->codec_id;
    m_frameCounter = 0;
    m_open = true;
    return ZCOM_S_OK;
}

void FFVideoEncoderCore::Close()
{
    m_open = false;
    m_codecId = AV_CODEC_ID_NONE;
    m_context.reset();
    m_packet.reset();
    m_frameCounter = 0;
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_scaled.reset();
}

// Returns 1 when the encoder has taken the picture but has no packet yet, as happens with B-frames
// or lookahead. A later call or Drain brings the packet out.
ZRESULT FFVideoEncoderCore::Encode(AVFrame* frame)
{
    if (!m_open)
        return ZCOM_E_FAIL;
    m_lastError.Clear();
    AVCodecContext* c = m_context.get();
    av_packet_unref(m_packet.get());
    AVFrame* send = frame;
    if (frame->width != c->width || frame->height != c->height ||
        ff::NormalisedFormat(AVPixelFormat(frame->format)) != ff::NormalisedFormat(c->pix_fmt)) {
        m_scaler = sws_getCachedContext(
            m_scaler, frame->width, frame->height, ff::NormalisedFormat(AVPixelFormat(frame->format)), c->width,
            c->height, ff::NormalisedFormat(c->pix_fmt),
            ff::RescaleFlags(frame->width, frame->height, c->width, c->height), nullptr, nullptr, nullptr);
        // Made once per session, since the context's size and format stay fixed until Close. The
        // scaler above can change with each input frame.
        if (!m_scaled)
            m_scaled = ff::MakeVideoFrame(c->width, c->height, c->pix_fmt);
        if (!m_scaler || !m_scaled) {
            m_lastError.Set("no scaler or frame");
            return ZCOM_E_FAILED;
        }
        // The encoder may still hold a reference to this buffer from an earlier picture. Scaling
        // into it directly would change a picture waiting to be encoded, so a shared buffer is
        // replaced first.
        if (av_frame_make_writable(m_scaled.get()) < 0 ||
            sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, m_scaled->data, m_scaled->linesize) <
                0) {
            m_lastError.Set("scale failed");
            return ZCOM_E_FAILED;
        }
        send = m_scaled.get();
    }
    // Counts in units of the time base: at 1/25, picture 50 gets pts 50, which is two seconds in.
    send->pts = m_frameCounter;
    // The Motion JPEG context takes the full-range label; the pictures are the same.
    const int format = send->format;
    // A YUV420P frame sent to a YUVJ420P context passes the check above without scaling, so its
    // label has to be matched to the context here.
    send->format = c->pix_fmt;
    const int sent = avcodec_send_frame(c, send);
    // The frame may be the caller's reused one, so it gets its own label back whether or not the
    // send worked.
    send->format = format;
    if (sent < 0) {
        m_lastError.Set(sent);
        return ZCOM_E_FAILED;
    }
    const int r = avcodec_receive_packet(c, m_packet.get());
    if (ff::IsEagainOrEof(r)) {
        ++m_frameCounter;
        return ZCOM_S_FALSE;
    }
    if (r < 0) {
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    ++m_frameCounter;
    return ZCOM_S_OK;
}

template <class Sink> void FFVideoEncoderCore::Drain(Sink&& sink)
{
    if (!m_open || !(m_context->codec->capabilities & AV_CODEC_CAP_DELAY))
        return;
    if (int r = avcodec_send_frame(m_context.get(), nullptr); r < 0) {
        m_lastError.Set(r);
        return;
    }
    av_packet_unref(m_packet.get());
    for (;;) {
        const int r = avcodec_receive_packet(m_context.get(), m_packet.get());
        if (r < 0) {
            if (!ff::IsEagainOrEof(r))
                m_lastError.Set(r);
            return;
        }
        sink(m_packet.get());
        // The packet is released after each sink call, so the sink has to copy what it keeps.
        av_packet_unref(m_packet.get());
    }
}

// ---------------------------------------------------------------- objects

CFFVideoEncoderImpl::CFFVideoEncoderImpl(int32_t number, int32_t type, const VideoEncoderSettings& settings)
    : CQVideoEncoderImpl(number, type), m_settings(settings), m_info(EmptyRecord<VideoEncoderInfo>(kTagVideoEncoder))
{
}

CFFVideoEncoderImpl::~CFFVideoEncoderImpl() = default;

ZRESULT CFFVideoEncoderImpl::Init(const void* info, uint64_t size)
{
    VideoEncoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagVideoEncoder, &in); ZFAILED(r))
        return r;
    if (in.width == 0 || in.height == 0 || in.timeBaseNum == 0 || in.timeBaseDen == 0 || in.bitRate == 0 ||
        (in.planeOrder != kPixelI420 && in.planeOrder != kPixelYV12))
        return ZCOM_E_INVALIDARG;
    // The same settings again leave the encoder running and its picture count untouched.
    if (m_core.IsOpen() && SameRecord(in, m_info))
        return ZCOM_S_FALSE;
    const AVCodec* encoder = FindVideoEncoder(m_settings.codecId);
    if (!encoder)
        return ZCODEC_E_ENCODE_FAILED;
    Uninit();
    ff::ContextPtr prepared(avcodec_alloc_context3(encoder));
    if (!prepared)
        return ZCOM_E_OUTOFMEMORY;
    AVCodecContext* c = prepared.get();
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = m_settings.codecId;
    c->width = in.width;
    c->height = in.height;
    c->pix_fmt = m_settings.pixelFormat;
    c->time_base = AVRational{in.timeBaseNum, in.timeBaseDen};
    c->bit_rate = in.bitRate;
    // FF_PROFILE_UNKNOWN and a negative maxBFrames mean not set, and leave the defaults from
    // avcodec_alloc_context3 in place.
    if (m_settings.profile != FF_PROFILE_UNKNOWN)
        c->profile = m_settings.profile;
    if (m_settings.maxBFrames >= 0)
        c->max_b_frames = m_settings.maxBFrames;
    c->color_range = m_settings.colourRange;
    // A GOP size of 0 asks for intra pictures only.
    c->gop_size = m_settings.gopFromInfo ? in.gopSize : 0;
    c->thread_count = m_settings.threadsFromInfo ? in.threads : 1;
    c->me_range = 16;
    c->max_qdiff = 4;
    c->qcompress = 1.0f;
    c->qmin = 10;
    c->qmax = 51;
    // The core repeats this check, but would report a missing encoder as ZCOM_E_NOTSUPPORTED.
    // Nothing has been opened yet, so returning needs no Uninit.
    if (int r = ff::CheckEncoderContext(c, encoder, AVMEDIA_TYPE_VIDEO); r < 0)
        return r == AVERROR_ENCODER_NOT_FOUND ? ZCODEC_E_ENCODE_FAILED : ZCOM_E_INVALIDARG;
    if (ZRESULT r = m_core.Open(c); ZFAILED(r)) {
        Uninit();
        return r;
    }
    m_input.reset(av_frame_alloc());
    if (!m_input) {
        Uninit();
        return ZCOM_E_OUTOFMEMORY;
    }
    // The frame gets a description but no buffers, as Encode lends it the planes. The format is
    // that of the input; if the encoder wants another, the core converts.
    m_input->format = AV_PIX_FMT_YUV420P;
    m_input->width = in.width;
    m_input->height = in.height;
    m_info = in;
    return ZCOM_S_OK;
}

void CFFVideoEncoderImpl::Uninit()
{
    m_info = EmptyRecord<VideoEncoderInfo>(kTagVideoEncoder);
    m_core.Close();
    m_input.reset();
    // The record points into the packet that Close has just freed.
    ClearRecord(m_output);
}

ZRESULT CFFVideoEncoderImpl::Encode(const void* input, uint64_t size)
{
    CodecInputFrame in;
    if (ZRESULT r = ReadRecord(input, size, kTagVideoEncoder, &in); ZFAILED(r))
        return r;
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    if (!in.planes[0] || !in.planes[1] || !in.planes[2])
        return ZCOM_E_POINTER;
    AVFrame* f = m_input.get();
    for (int i = 0; i < 8; ++i) {
        f->data[i] = in.planes[i];
        f->linesize[i] = in.lineSizes[i];
    }
    // The encoders always see Y, U, V.
    if (m_info.planeOrder == kPixelYV12) {
        // With YV12 the caller's planes[1] is V and planes[2] is U. The strides must move with the
        // planes.
        std::swap(f->data[1], f->data[2]);
        std::swap(f->linesize[1], f->linesize[2]);
    }
    f->extended_data = f->data;
    const ZRESULT r = m_core.Encode(f);
    // The planes are borrowed for this call. libavcodec copies a frame that has no
    // reference-counted buffers, so the pointers can go even when the encoder is still holding the
    // picture.
    for (int i = 0; i < 8; ++i)
        f->data[i] = nullptr;
    return ff::EncodeResult(r, m_core.Packet(), m_output);
}

ZRESULT CFFVideoEncoderImpl::Flush(CodecOutputCallback callback, void* context)
{
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    // Draining releases the packet that the last Encode's record points at, so the record is
    // cleared first.
    ClearRecord(m_output);
    m_core.Drain([&](const AVPacket* packet) { ff::ForwardPacket(callback, context, packet); });
    return ZCOM_S_OK;
}

} // namespace zcodec::ffmpeg
