/*
 * Turns compressed audio into PCM frames, and PCM into packets, behind codec objects that are
 * driven by caller-supplied records. An object checks the record, then passes the work to a core
 * that owns the libavcodec context; the core answers with a status and a borrowed frame or packet,
 * which the object describes in its output record. For these objects Init has to succeed before
 * Decode, Encode or Flush, and Uninit undoes it. When decoding, the first frame settles whether a
 * libswresample step is needed; when encoding, encoders that want equal-sized frames are fed from
 * a byte buffer that carries the remainder into the next call. The little-endian PCM decoder uses
 * no codec context and copies samples into its own frame.
 */
#include "ffaudio.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>

namespace zcodec::ffmpeg {

// ---------------------------------------------------------------- decoder core

ZRESULT FFAudioDecoderCore::Open(AVCodecID codecId, int channels, int rate, int bits)
{
    // An open core is not reconfigured in place: the caller has to Close first. The later failure
    // paths call Close themselves, so a failed Open leaves nothing half built and may be tried
    // again.
    if (m_open)
        return ZCOM_E_FAIL;
    if (codecId == AV_CODEC_ID_NONE || channels < 1 || rate < 1 || bits < 0 ||
        avcodec_get_type(codecId) != AVMEDIA_TYPE_AUDIO)
        return ZCOM_E_INVALIDARG;
    const AVCodec* decoder = avcodec_find_decoder(codecId);
    if (!decoder)
        return ZCOM_E_NOTSUPPORTED;
    m_context.reset(avcodec_alloc_context3(decoder));
    if (!m_context) {
        Close();
        return ZCOM_E_FAILED;
    }
    AVCodecContext* c = m_context.get();
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = codecId;
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_rate = rate;
    // Some decoders cannot tell the code size from the data: G.726 takes its bits per sample from
    // this field, so it has to be set before avcodec_open2.
    c->bits_per_coded_sample = bits;
    if (int r = avcodec_open2(c, decoder, nullptr); r < 0) {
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
    m_open = true;
    return ZCOM_S_OK;
}

// Records the wanted output but builds nothing, because the real input format is known only once a
// frame has been decoded. Call it after Open: Close resets these settings to no conversion.
// Dropping the old resampler and its buffer makes the next Decode compare formats again.
void FFAudioDecoderCore::SetOutput(int outChannels, int outRate)
{
    m_outFormat = AV_SAMPLE_FMT_S16;
    m_checkPending = true;
    m_outChannels = std::max(outChannels, 0);
    m_outRate = std::max(outRate, 0);
    m_resampler.reset();
    m_converted.reset();
    m_convertedCapacity = 0;
}

void FFAudioDecoderCore::Close()
{
    m_open = false;
    m_codecId = AV_CODEC_ID_NONE;
    m_context.reset();
    m_decoded.reset();
    m_outFormat = -1;
    m_outChannels = 0;
    m_outRate = 0;
    m_checkPending = false;
    m_resampler.reset();
    m_converted.reset();
    m_convertedCapacity = 0;
}

// Builds the resampler from the context's current format to the requested one, so it must run
// after a frame has been decoded. Both sides use the default layout for their channel count, not
// the layout named by the stream. A request of 0 channels or rate is filled in from the decoded
// frame.
ZRESULT FFAudioDecoderCore::MakeResampler(const AVFrame* decoded)
{
    const int channels = m_outChannels > 0 ? m_outChannels : decoded->ch_layout.nb_channels;
    const int rate = m_outRate > 0 ? m_outRate : decoded->sample_rate;
    AVChannelLayout outLayout, inLayout;
    av_channel_layout_default(&outLayout, channels);
    av_channel_layout_default(&inLayout, m_context->ch_layout.nb_channels);
    SwrContext* swr = nullptr;
    int r = swr_alloc_set_opts2(&swr, &outLayout, AVSampleFormat(m_outFormat), rate, &inLayout, m_context->sample_fmt,
                                m_context->sample_rate, 0, nullptr);
    // The resampler holds its own copies of the layouts, so the local ones are released here on
    // success and failure alike.
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (r < 0 || !swr) {
        swr_free(&swr);
        return ZCOM_E_NOTSUPPORTED;
    }
    m_resampler.reset(swr);
    if ((r = swr_init(swr)) < 0) {
        m_lastError.Set(r);
        m_resampler.reset();
        return ZCOM_E_FAILED;
    }
    // The resolved values replace any 0 only after swr_init succeeded. Convert relies on this,
    // since it scales by m_outRate and sizes the buffer by m_outChannels. After a failure the
    // request stays as it was and the next Decode tries again.
    m_outChannels = channels;
    m_outRate = rate;
    return ZCOM_S_OK;
}

ZRESULT FFAudioDecoderCore::Convert(const AVFrame* in, const AVFrame** out)
{
    const int inRate = m_context->sample_rate;
    // The delay is the input still held in the resampler, counted at the input rate so that it can
    // be added to the new samples. Rounding up leaves room for a partial last sample: 1024 samples
    // at 44100 Hz with no delay, sent to 48000 Hz, give 1114.56, so 1115 are reserved.
    const int64_t delay = swr_get_delay(m_resampler.get(), inRate);
    const int samples = int(av_rescale_rnd(delay + in->nb_samples, m_outRate, inRate, AV_ROUND_UP));
    // The buffer is reused only while the estimate stays the same. Capacity is kept in its own
    // field because nb_samples of this frame is lowered below to the count really produced, and
    // would be too small as a limit for the next call.
    if (!m_converted || m_convertedCapacity != samples) {
        m_converted.reset(av_frame_alloc());
        m_convertedCapacity = 0;
        if (!m_converted)
            return ZCOM_E_OUTOFMEMORY;
        m_converted->format = m_outFormat;
        av_channel_layout_default(&m_converted->ch_layout, m_outChannels);
        m_converted->sample_rate = m_outRate;
        m_converted->nb_samples = samples;
        if (av_frame_get_buffer(m_converted.get(), 0) < 0) {
            m_converted.reset();
            return ZCOM_E_OUTOFMEMORY;
        }
        m_convertedCapacity = samples;
    }
    AVFrame* c = m_converted.get();
    int got = swr_convert(m_resampler.get(), c->data, m_convertedCapacity,
                          const_cast<const uint8_t**>(in->extended_data), in->nb_samples);
    if (got < 0) {
        m_lastError.Set(got);
        return ZCOM_E_FAILED;
    }
    // The frame keeps its buffers; its sample count and line size name only
    // what this call produced.
    int lineSize = 0;
    // The size function rejects a count of 0, hence the 1; the line size is then forced to 0
    // below. For 1115 stereo s16 samples the unpadded line is 1115 * 2 * 2 = 4460 bytes.
    if (av_samples_get_buffer_size(&lineSize, m_outChannels, std::max(got, 1), AVSampleFormat(m_outFormat), 1) < 0)
        return ZCOM_E_FAILED;
    c->nb_samples = got;
    c->linesize[0] = got > 0 ? lineSize : 0;
    *out = c;
    return ZCOM_S_OK;
}

// Sends one packet and takes at most one frame. The result is borrowed: it is either m_decoded or
// m_converted, both of which are overwritten by later calls, so the caller must be done with it
// before decoding again.
ZRESULT FFAudioDecoderCore::Decode(const AVPacket* packet, const AVFrame** out)
{
    if (!m_open)
        return ZCOM_E_FAIL;
    m_lastError.Clear();
    if (int r = avcodec_send_packet(m_context.get(), packet); r < 0) {
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    int r = avcodec_receive_frame(m_context.get(), m_decoded.get());
    // Needing more input is normal for a decoder with delay, so it is reported as "no frame" and
    // leaves m_lastError clear.
    if (ff::IsEagainOrEof(r))
        return ZCOM_S_FALSE;
    if (r < 0) {
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    const AVFrame* d = m_decoded.get();
    // The comparison is settled once. A match clears the flag and later frames are passed through
    // unconverted; a mismatch creates the resampler, whose presence then keeps this block from
    // running. A decoder giving planar float, for example, fails the format test and gets a
    // resampler even when channels and rate agree.
    if (m_checkPending && !m_resampler) {
        const bool same = (m_outFormat < 0 || d->format == m_outFormat) &&
                          (m_outChannels == 0 || d->ch_layout.nb_channels == m_outChannels) &&
                          (m_outRate == 0 || d->sample_rate == m_outRate);
        if (same) {
            m_checkPending = false;
        } else if (ZRESULT mr = MakeResampler(d); ZFAILED(mr)) {
            return mr;
        }
    }
    if (!m_resampler) {
        *out = d;
        return ZCOM_S_OK;
    }
    return Convert(d, out);
}

// Only decoders with the delay capability hold frames back, so for the others there is nothing to
// fetch. The null packet starts draining, and the loop runs until receive reports end of stream or
// an error. A frame that fails to convert is skipped and the rest still reach the sink.
template <class Sink> void FFAudioDecoderCore::Drain(Sink&& sink)
{
    if (!m_open || !(m_context->codec->capabilities & AV_CODEC_CAP_DELAY))
        return;
    if (avcodec_send_packet(m_context.get(), nullptr) < 0)
        return;
    for (;;) {
        int r = avcodec_receive_frame(m_context.get(), m_decoded.get());
        if (r < 0)
            return;
        const AVFrame* out = m_decoded.get();
        if (m_resampler && ZFAILED(Convert(m_decoded.get(), &out)))
            continue;
        sink(out);
    }
}

// ---------------------------------------------------------------- encoder core

ZRESULT FFAudioEncoderCore::Open(const AVCodecContext* prepared)
{
    if (m_open)
        return ZCOM_E_FAIL;
    const AVCodec* encoder = prepared->codec_id ? avcodec_find_encoder(prepared->codec_id) : nullptr;
    if (int r = ff::CheckEncoderContext(prepared, encoder, AVMEDIA_TYPE_AUDIO); r < 0)
        return r == AVERROR_ENCODER_NOT_FOUND ? ZCOM_E_NOTSUPPORTED : ZCOM_E_INVALIDARG;
    // Encoders without the variable-frame-size capability take exactly frame_size samples per
    // call, so their input passes through m_sampleBuffer. That buffer is one run of interleaved
    // bytes, which is why planar formats are refused for them.
    const bool fixedFrames = !(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    if (fixedFrames && av_sample_fmt_is_planar(prepared->sample_fmt))
        return ZCOM_E_NOTSUPPORTED;
    m_context = ff::CopyEncoderContext(prepared, encoder);
    m_packet.reset(av_packet_alloc());
    m_work.reset(av_frame_alloc());
    if (!m_context || !m_packet || !m_work) {
        Close();
        return ZCOM_E_FAILED;
    }
    if (int r = avcodec_open2(m_context.get(), encoder, nullptr); r < 0) {
        Close();
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    if (fixedFrames) {
        // Holds two seconds of audio rounded up to a multiple of 64 bytes. Stereo s16 at 44100 Hz
        // has 176400 bytes a second; (352800 + 63) / 64 is 5513, times 64 gives 352832. This has
        // to follow avcodec_open2, because frame_size, checked below, is set by the encoder when
        // it opens.
        const int second = av_samples_get_buffer_size(nullptr, m_context->ch_layout.nb_channels, m_context->sample_rate,
                                                      m_context->sample_fmt, 1);
        m_bufferSize = (2 * second + 63) / 64 * 64;
        m_sampleBuffer = static_cast<uint8_t*>(av_malloc(size_t(m_bufferSize)));
        if (second <= 0 || !m_sampleBuffer || m_context->frame_size <= 0) {
            Close();
            return ZCOM_E_FAILED;
        }
    }
    m_codecId = prepared->codec_id;
    m_buffered = 0;
    m_nextPts = 0;
    m_open = true;
    return ZCOM_S_OK;
}

void FFAudioEncoderCore::Close()
{
    m_open = false;
    m_codecId = AV_CODEC_ID_NONE;
    m_context.reset();
    m_packet.reset();
    m_work.reset();
    // av_freep also nulls the pointer, which matters because Encode picks its path by whether
    // m_sampleBuffer is set. A reopened variable-frame encoder must not find an old buffer here.
    av_freep(&m_sampleBuffer);
    m_bufferSize = 0;
    m_buffered = 0;
    m_nextPts = 0;
}

ZRESULT FFAudioEncoderCore::Encode(AVFrame* frame)
{
    if (!m_open)
        return ZCOM_E_FAIL;
    const AVCodecContext* c = m_context.get();
    // There is no conversion on the encoding side, so the frame has to match the opened context
    // exactly in format, channels and rate.
    if (frame->format != c->sample_fmt || frame->ch_layout.nb_channels != c->ch_layout.nb_channels ||
        frame->sample_rate != c->sample_rate)
        return ZCOM_E_INVALIDARG;
    m_lastError.Clear();
    if (m_sampleBuffer)
        return EncodeFixed(frame);
    av_packet_unref(m_packet.get());
    // Timestamps count samples from 0 and are written into the caller's frame. Two blocks of 160
    // samples get 0 and 160. The counter advances before the send, so a rejected frame still uses
    // up its range.
    frame->pts = m_nextPts;
    m_nextPts += frame->nb_samples;
    if (int r = avcodec_send_frame(m_context.get(), frame); r < 0) {
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    int r = avcodec_receive_packet(m_context.get(), m_packet.get());
    if (ff::IsEagainOrEof(r))
        return ZCOM_S_FALSE;
    if (r < 0) {
        m_lastError.Set(r);
        return ZCOM_E_FAILED;
    }
    return ZCOM_S_OK;
}

// Encodes every whole frame waiting in sampleBuffer, appending the packets to
// collected, and moves the rest to the front.
ZRESULT FFAudioEncoderCore::EncodeBufferedFrames(std::vector<uint8_t>& collected)
{
    AVCodecContext* c = m_context.get();
    const int frameSamples = c->frame_size;
    const int frameBytes =
        av_samples_get_buffer_size(nullptr, c->ch_layout.nb_channels, frameSamples, c->sample_fmt, 1);
    if (frameBytes <= 0)
        return ZCOM_E_FAILED;
    AVFrame* work = m_work.get();
    // The work frame is only a header over m_sampleBuffer and owns no sample memory. libavcodec
    // copies the data of a frame that is not reference-counted when it is sent, so the bytes may
    // be moved once the loop is done.
    av_frame_unref(work);
    work->format = c->sample_fmt;
    if (av_channel_layout_copy(&work->ch_layout, &c->ch_layout) < 0)
        return ZCOM_E_FAILED;
    work->sample_rate = c->sample_rate;
    work->nb_samples = frameSamples;
    int offset = 0;
    // With 1024-sample stereo s16 frames, frameBytes is 4096. From 10000 buffered bytes the loop
    // takes two frames, offset ends at 8192, and the remaining 1808 bytes are moved to the front
    // for the next call.
    while (m_buffered - offset >= frameBytes) {
        if (av_samples_fill_arrays(work->data, work->linesize, m_sampleBuffer + offset, c->ch_layout.nb_channels,
                                   frameSamples, c->sample_fmt, 1) != frameBytes)
            return ZCOM_E_FAILED;
        work->extended_data = work->data;
        offset += frameBytes;
        work->pts = m_nextPts;
        m_nextPts += frameSamples;
        if (int r = avcodec_send_frame(c, work); r < 0) {
            m_lastError.Set(r);
            return ZCOM_E_FAILED;
        }
        int r = avcodec_receive_packet(c, m_packet.get());
        // The encoder may keep the first frames to itself; that frame has still been consumed, so
        // the loop goes on with the next one.
        if (ff::IsEagainOrEof(r))
            continue;
        if (r < 0) {
            m_lastError.Set(r);
            return ZCOM_E_FAILED;
        }
        collected.insert(collected.end(), m_packet->data, m_packet->data + m_packet->size);
        av_packet_unref(m_packet.get());
    }
    if (offset > 0) {
        std::memmove(m_sampleBuffer, m_sampleBuffer + offset, size_t(m_buffered - offset));
        m_buffered -= offset;
    }
    return ZCOM_S_OK;
}

// Queues the bytes of the frame, encodes whatever whole frames result and joins their packets into
// one. The amount comes from linesize[0], not nb_samples, so the caller must set it to the exact
// byte count without padding.
ZRESULT FFAudioEncoderCore::EncodeFixed(const AVFrame* frame)
{
    av_packet_unref(m_packet.get());
    // A block larger than the free room goes in by pieces: after each piece the
    // whole frames are encoded, which frees all but less than one frame.
    std::vector<uint8_t> collected;
    const uint8_t* in = frame->data[0];
    int left = frame->linesize[0];
    ZRESULT r = ZCOM_S_OK;
    while (left > 0 && ZSUCCEEDED(r)) {
        // With a 32000-byte buffer holding 1000 bytes, a 40000-byte block goes in as 31000 and
        // then, if frames are 320 bytes, as 9000, of which 40 bytes stay behind. A piece of 0
        // means that not even a full buffer makes one frame; failing there keeps the loop from
        // running forever.
        const int piece = std::min(left, m_bufferSize - m_buffered);
        if (piece <= 0) {
            r = ZCOM_E_FAILED;
            break;
        }
        std::memcpy(m_sampleBuffer + m_buffered, in, size_t(piece));
        m_buffered += piece;
        in += piece;
        left -= piece;
        r = EncodeBufferedFrames(collected);
    }
    // After a failure some frames may already be encoded while the rest has not been moved to the
    // front, so the buffered bytes no longer form a clean queue and are dropped.
    if (ZFAILED(r)) {
        av_packet_unref(m_packet.get());
        m_buffered = 0;
        return r;
    }
    // Bytes collected in this call are this call's packet, even when its last
    // frame gave none.
    if (collected.empty())
        return ZCOM_S_FALSE;
    // m_packet served as the receiving packet in EncodeBufferedFrames and is empty again by now,
    // so it can carry the joined bytes. Only the bytes go over; the timestamps of the single
    // packets do not.
    if (av_new_packet(m_packet.get(), int(collected.size())) < 0) {
        m_buffered = 0;
        return ZCOM_E_OUTOFMEMORY;
    }
    std::memcpy(m_packet->data, collected.data(), collected.size());
    return ZCOM_S_OK;
}

// Sends the null frame that starts draining and hands over each remaining packet. The packet is
// unreferenced right after the sink returns, so the sink has to copy what it wants to keep.
template <class Sink> void FFAudioEncoderCore::Drain(Sink&& sink)
{
    if (!m_open || !(m_context->codec->capabilities & AV_CODEC_CAP_DELAY))
        return;
    if (int r = avcodec_send_frame(m_context.get(), nullptr); r < 0) {
        m_lastError.Set(r);
        return;
    }
    av_packet_unref(m_packet.get());
    while (avcodec_receive_packet(m_context.get(), m_packet.get()) >= 0) {
        sink(m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

// ---------------------------------------------------------------- decoder objects

CFFAudioDecoderImpl::CFFAudioDecoderImpl(int32_t number, int32_t type, AVCodecID id)
    : CQAudioDecoderImpl(number, type), m_avCodecId(id), m_info(EmptyRecord<AudioDecoderInfo>(kTagAudioDecoder))
{
}

CFFAudioDecoderImpl::~CFFAudioDecoderImpl() = default;

// Opens the core for the configuration in the record. Checks made before Uninit leave a running
// session untouched when they fail; a later failure leaves the object uninitialised. Repeating the
// current configuration returns ZCOM_S_FALSE and keeps the decoder's state.
ZRESULT CFFAudioDecoderImpl::Init(const void* info, uint64_t size)
{
    AudioDecoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagAudioDecoder, &in); ZFAILED(r))
        return r;
    if (in.channels == 0 || in.sampleRate == 0)
        return ZCOM_E_INVALIDARG;
    if (m_core.IsOpen() && SameRecord(in, m_info))
        return ZCOM_S_FALSE;
    if (!avcodec_find_decoder(m_avCodecId))
        return ZCODEC_E_CODEC_NOT_AVAILABLE;
    Uninit();
    if (!m_packet)
        m_packet.reset(av_packet_alloc());
    if (!m_packet)
        return ZCOM_E_OUTOFMEMORY;
    if (ZRESULT r = m_core.Open(m_avCodecId, in.channels, in.sampleRate, in.bitsPerCodedSample); ZFAILED(r)) {
        Uninit();
        return r;
    }
    // The output settings come after Open because closing the core wipes them, and m_info is
    // stored last so that it describes a session that really opened.
    m_core.SetOutput(in.outChannels, in.outSampleRate);
    m_info = in;
    return ZCOM_S_OK;
}

void CFFAudioDecoderImpl::Uninit()
{
    m_info = EmptyRecord<AudioDecoderInfo>(kTagAudioDecoder);
    m_core.Close();
    // The planes in this record point into frames the core has just freed, so the record must not
    // outlive them.
    ClearRecord(m_output);
}

// Describes the frame without copying samples: the planes stay owned by the core and change with
// its next frame.
void CFFAudioDecoderImpl::Fill(const AVFrame* frame)
{
    ClearRecord(m_output);
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(frame->format));
    m_output.channels = uint16_t(frame->ch_layout.nb_channels);
    m_output.sampleRate = frame->sample_rate;
    m_output.bitsPerSample = uint16_t(8 * bytes);
    for (int i = 0; i < 8; ++i) {
        m_output.planes[i] = frame->data[i];
        m_output.lineSizes[i] = frame->linesize[i];
    }
    // FFmpeg may pad a line for alignment, so the first line size is cut to the real data. 100
    // mono s16 samples are 200 bytes, even if the frame's line is 256 long. The product is formed
    // in 64 bits to keep it from overflowing.
    const int64_t valid = int64_t(bytes) * frame->nb_samples * frame->ch_layout.nb_channels;
    if (m_output.lineSizes[0] > valid)
        m_output.lineSizes[0] = int32_t(valid);
}

ZRESULT CFFAudioDecoderImpl::Decode(const void* input, uint64_t size)
{
    CodecInputData in;
    if (ZRESULT r = ReadUnit(input, size, kTagAudioDecoder, &in); ZFAILED(r))
        return r;
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    AVPacket* p = ff::PacketOf(m_packet.get(), in.data, in.size, 0);
    const AVFrame* out = nullptr;
    const ZRESULT r = m_core.Decode(p, &out);
    // The input belongs to the caller and is borrowed for this call only, so the reused packet
    // must not keep pointing at it.
    p->data = nullptr;
    p->size = 0;
    if (r == ZCOM_S_OK) {
        Fill(out);
        return ZCOM_S_OK;
    }
    // Without a new frame the record is cleared, so that GetOutput does not show the previous one.
    // Errors found earlier, in the input record or because the core is closed, return before this
    // and leave the old output in place.
    ClearRecord(m_output);
    return r == ZCOM_S_FALSE ? ZCOM_S_FALSE : ZCODEC_E_DECODE_FAILED;
}

ZRESULT CFFAudioDecoderImpl::Flush(CodecOutputCallback callback, void* context)
{
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    // One record is refilled for each drained frame, so the callback must copy what it needs
    // before returning. Without a callback the frames are still drained.
    m_core.Drain([&](const AVFrame* frame) {
        Fill(frame);
        if (callback)
            callback(context, &m_output);
    });
    return ZCOM_S_OK;
}

// ---------------------------------------------------------------- encoder objects

CFFAudioEncoderImpl::CFFAudioEncoderImpl(int32_t number, int32_t type, AVCodecID id)
    : CQAudioEncoderImpl(number, type), m_avCodecId(id), m_info(EmptyRecord<AudioEncoderInfo>(kTagAudioEncoder))
{
}

CFFAudioEncoderImpl::~CFFAudioEncoderImpl() = default;

ZRESULT CFFAudioEncoderImpl::Init(const void* info, uint64_t size)
{
    AudioEncoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagAudioEncoder, &in); ZFAILED(r))
        return r;
    if (in.channels == 0 || in.sampleRate == 0 || in.bitRate == 0)
        return ZCOM_E_INVALIDARG;
    if (m_core.IsOpen() && SameRecord(in, m_info))
        return ZCOM_S_FALSE;
    const AVCodec* encoder = avcodec_find_encoder(m_avCodecId);
    if (!encoder)
        return ZCODEC_E_CODEC_NOT_AVAILABLE;
    Uninit();
    ff::ContextPtr prepared(avcodec_alloc_context3(encoder));
    if (!prepared)
        return ZCOM_E_OUTOFMEMORY;
    AVCodecContext* c = prepared.get();
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = m_avCodecId;
    av_channel_layout_default(&c->ch_layout, in.channels);
    c->sample_rate = in.sampleRate;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->bit_rate = in.bitRate;
    // One tick per sample, matching the core, which numbers frames by sample count.
    c->time_base = AVRational{1, in.sampleRate};
    if (m_avCodecId == AV_CODEC_ID_AAC)
        c->profile = FF_PROFILE_AAC_MAIN;
    // The core repeats this check in Open but reports a missing encoder with a different code;
    // checking here gives callers of Init the codec-specific one.
    if (int r = ff::CheckEncoderContext(c, encoder, AVMEDIA_TYPE_AUDIO); r < 0)
        return r == AVERROR_ENCODER_NOT_FOUND ? ZCODEC_E_CODEC_NOT_AVAILABLE : ZCOM_E_INVALIDARG;
    if (ZRESULT r = m_core.Open(c); ZFAILED(r)) {
        Uninit();
        return r;
    }
    // A frame header without buffers: Encode lends it the caller's planes each time, so only the
    // fixed properties are set here.
    m_input.reset(av_frame_alloc());
    if (!m_input) {
        Uninit();
        return ZCOM_E_OUTOFMEMORY;
    }
    m_input->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&m_input->ch_layout, in.channels);
    m_input->sample_rate = in.sampleRate;
    m_input->nb_samples = 0;
    m_info = in;
    return ZCOM_S_OK;
}

void CFFAudioEncoderImpl::Uninit()
{
    m_info = EmptyRecord<AudioEncoderInfo>(kTagAudioEncoder);
    m_core.Close();
    m_input.reset();
    ClearRecord(m_output);
}

ZRESULT CFFAudioEncoderImpl::Encode(const void* input, uint64_t size)
{
    CodecInputFrame in;
    if (ZRESULT r = ReadRecord(input, size, kTagAudioEncoder, &in); ZFAILED(r))
        return r;
    if (in.lineSizes[0] < 0)
        return ZCOM_E_INVALIDARG;
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    if (!in.planes[0] && in.lineSizes[0] > 0)
        return ZCOM_E_POINTER;
    AVFrame* f = m_input.get();
    for (int i = 0; i < 8; ++i) {
        f->data[i] = in.planes[i];
        f->linesize[i] = in.lineSizes[i];
    }
    f->extended_data = f->data;
    // Two bytes per s16 sample and channel: 4096 bytes of stereo are 4096 / (2 * 2) = 1024
    // samples. The open check above must come first, because only an initialised object is sure to
    // have a non-zero channel count to divide by.
    f->nb_samples = in.lineSizes[0] / (2 * m_info.channels);
    const ZRESULT r = m_core.Encode(f);
    // The planes are the caller's memory, so the pointers are taken back before returning and
    // m_input never holds them between calls.
    for (int i = 0; i < 8; ++i)
        f->data[i] = nullptr;
    return ff::EncodeResult(r, m_core.Packet(), m_output);
}

ZRESULT CFFAudioEncoderImpl::Flush(CodecOutputCallback callback, void* context)
{
    if (!m_core.IsOpen())
        return ZCOM_E_FAIL;
    // Drain reuses the core's packet, so the output of the last Encode is dropped before its bytes
    // go away.
    ClearRecord(m_output);
    m_core.Drain([&](const AVPacket* packet) { ff::ForwardPacket(callback, context, packet); });
    return ZCOM_S_OK;
}

} // namespace zcodec::ffmpeg

// ---------------------------------------------------------------- own PCM decoder

namespace zcodec {

CPCMS16LEAudioDecoder::CPCMS16LEAudioDecoder()
    : CQAudioDecoderImpl(201, int32_t(0x80000009)), m_info(EmptyRecord<AudioDecoderInfo>(kTagAudioDecoder))
{
}

ZRESULT CPCMS16LEAudioDecoder::Init(const void* info, uint64_t size)
{
    AudioDecoderInfo in;
    if (ZRESULT r = ReadRecord(info, size, kTagAudioDecoder, &in); ZFAILED(r))
        return r;
    // Since samples are copied unchanged, an output request is accepted only when it is 0 or equal
    // to the input.
    if (in.channels == 0 || in.sampleRate <= 0 || (in.outChannels != 0 && in.outChannels != in.channels) ||
        (in.outSampleRate != 0 && in.outSampleRate != in.sampleRate))
        return ZCOM_E_INVALIDARG;
    m_info = in;
    return ZCOM_S_OK;
}

void CPCMS16LEAudioDecoder::Uninit()
{
    m_info = EmptyRecord<AudioDecoderInfo>(kTagAudioDecoder);
    m_frame.reset();
    ClearRecord(m_output);
}

// Copies the whole samples of the unit into m_frame, which is reused while channels, rate and
// sample count stay the same. The planes handed out earlier are then overwritten, so output is
// valid only until the next call. Init leaves an old frame alone; the comparison here replaces it.
ZRESULT CPCMS16LEAudioDecoder::Decode(const void* input, uint64_t size)
{
    CodecInputData in;
    if (ZRESULT r = ReadUnit(input, size, kTagAudioDecoder, &in); ZFAILED(r))
        return r;
    // Without a configuration there is no channel count to divide by.
    if (m_info.channels == 0)
        return ZCOM_E_FAIL;
    const int channels = m_info.channels;
    // Rounds down to whole samples across all channels: 10 bytes of stereo give 10 / 4 = 2
    // samples, so 8 bytes are copied.
    const int samples = in.size / (channels * 2);
    if (m_frame && (m_frame->ch_layout.nb_channels != channels || m_frame->sample_rate != m_info.sampleRate ||
                    m_frame->nb_samples != samples))
        m_frame.reset();
    if (!m_frame) {
        ff::FramePtr f(av_frame_alloc());
        if (!f)
            return ZCOM_E_OUTOFMEMORY;
        f->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&f->ch_layout, channels);
        f->sample_rate = m_info.sampleRate;
        f->nb_samples = samples;
        // FFmpeg refuses to allocate a frame of 0 samples, so an input too short for one sample
        // keeps a frame without buffers and yields null planes.
        if (samples > 0 && av_frame_get_buffer(f.get(), 0) < 0)
            return ZCOM_E_OUTOFMEMORY;
        m_frame = std::move(f);
    }
    const int bytes = samples * channels * 2;
    if (bytes > 0)
        std::memcpy(m_frame->data[0], in.data, size_t(bytes));
    ClearRecord(m_output);
    m_output.channels = m_info.channels;
    m_output.sampleRate = m_info.sampleRate;
    m_output.bitsPerSample = m_info.bitsPerCodedSample;
    for (int i = 0; i < 8; ++i) {
        m_output.planes[i] = m_frame->data[i];
        m_output.lineSizes[i] = m_frame->linesize[i];
    }
    // Only whole samples were copied: a trailing odd byte is not named.
    if (m_output.lineSizes[0] > bytes)
        m_output.lineSizes[0] = bytes;
    return ZCOM_S_OK;
}

} // namespace zcodec
