/*
 * Writes an AVI file from video frames that are already compressed, copied as they are, and from
 * decoded sound, which is encoded to G.711 mu-law. The outer class checks settings, strips the
 * leading extension bytes of each frame and turns timestamps into times relative to the first; the
 * inner class owns the libavformat context, both streams, the audio encoder and the resampler. The
 * order is Open, WriteHeader, writes, Close: writes are refused until the header is out. Video
 * sits on a grid of 1/60 s whose empty ticks get filler frames, while sound is timed only by
 * counting samples. Nothing here takes a lock.
 */
#include "export/zoltavifilemuxer.h"
#include "export/exportcodes.h"

#include "core/media/fourcc.h"
#include "core/utils/ffmpeg_log.h"
#include "player/codec/ffmpeg_codec.h"
#include "player/codec/ffmpeg_compat.h"
#include "player/mediaformats.h"
#include "zcom/result_codes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#ifndef ORV_MUXER_COPYRIGHT
// Goes into the container metadata in WriteHeader; the #ifndef lets a build supply its own text.
#define ORV_MUXER_COPYRIGHT "ORV Client"
#endif

namespace zplayer {
namespace {

// Answer of the two write calls this writer does not offer: encoded audio packets and decoded
// pictures.
constexpr int32_t kNotImpl = static_cast<int32_t>(0xD1000001u);

constexpr int kFrameHeaderSize = 56;
constexpr AVRational kMs{1, 1000};
// One tick of the video stream. An AVI frame has no time of its own, only a place in a sequence of
// fixed rate, so every time is brought to this grid and skipped ticks have to be occupied.
constexpr AVRational kTick{1, 60};
// Nearest tick, halves away from zero. The PASS_MINMAX part hands INT64_MIN and INT64_MAX through
// unscaled, so an AV_NOPTS_VALUE would survive the conversion.
constexpr AVRounding kRounding = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

const AVClass kOvxClass = ffmpeg::MakeLogClass("ovx muxer");
// Numbers the writers from 1 across the process for their log lines; atomic because writers may be
// constructed on different threads.
std::atomic<uint32_t> g_instances{0};

// The array reference accepts exactly four characters plus the terminator, so a literal of another
// length does not compile.
constexpr uint32_t F(const char (&s)[5])
{
    return MakeFourcc(s[0], s[1], s[2], s[3]);
}

// Codes whose packets libavformat's AVI writer would refuse under their
// codec (the tag is not one it knows for it): written as codec none.
bool WrittenWithoutCodec(uint32_t fourcc)
{
    static constexpr uint32_t kCodes[] = {F("264+"), F("w64+"), F("265+"), F("w65+"), F("w264"),
                                          F("wMP4"), F("AVM4"), F("Q265"), F("q265"), F("w265"),
                                          F("QXPG"), F("wXPG"), F("QV3K"), F("QV6K"), F("qV6K")};
    return std::find(std::begin(kCodes), std::end(kCodes), fourcc) != std::end(kCodes);
}

// Finds an encoder only so that its pixel format list can be read; CreateVideoStream never opens
// it. A named encoder that this libavcodec build lacks falls through to the default encoder for
// the codec, and the result may still be null.
const AVCodec* PixelFormatEncoder(AVCodecID id)
{
    const char* name = nullptr;
    switch (id) {
    case AV_CODEC_ID_NONE: return nullptr;
    case AV_CODEC_ID_H264: name = "libopenh264"; break;
    case AV_CODEC_ID_HEVC: name = "libkvazaar"; break;
    case AV_CODEC_ID_AV1: name = "libsvtav1"; break;
    default: break;
    }
    if (name)
        if (const AVCodec* c = avcodec_find_encoder_by_name(name))
            return c;
    return avcodec_find_encoder(id);
}

const char* SampleFormatName(int format)
{
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name ? name : "none";
}

// Smart pointer deleters receive a plain pointer, while libavcodec wants the address of one so
// that it can null it. Here it nulls the local copy; FreeResampler does the same for
// libswresample.
void FreeCodecContext(AVCodecContext* c)
{
    avcodec_free_context(&c);
}

void FreeResampler(SwrContext* s)
{
    swr_free(&s);
}

} // namespace

// An unknown code and a sound code both end as AV_CODEC_ID_NONE, so a caller can cast the result
// to AVCodecID without a further check.
int32_t ZoltVideoCodecIdFromFourcc(uint32_t fourcc)
{
    // The engine's code table, video rows only: a sound code names no picture codec.
    const auto id = static_cast<AVCodecID>(AVCodecIdFromFourcc(fourcc));
    return avcodec_get_type(id) == AVMEDIA_TYPE_VIDEO ? id : AV_CODEC_ID_NONE;
}

// ---------------------------------------------------------------------------

CZoltAVIFFmpegMuxer::CZoltAVIFFmpegMuxer() : m_class(&kOvxClass), m_instance(++g_instances) {}

CZoltAVIFFmpegMuxer::~CZoltAVIFFmpegMuxer()
{
    Close();
}

// Leaves the writer ready for WriteHeader: 0 on success, a negative value otherwise. A failure
// after the context was allocated leaves m_format set, with the file possibly open; Close, which
// the destructor also runs, releases both. Video is added before audio, so it becomes stream 0 and
// audio stream 1.
int CZoltAVIFFmpegMuxer::Open(const char* path, uint32_t fourcc, int32_t width, int32_t height,
                              const AudioSampleInfo& audio)
{
    // av_log wants the address of a pointer to an AVClass, which is what &m_class is, wherever the
    // member lies in the object.
    void* log = &m_class;
    if (!path) {
        av_log(log, AV_LOG_ERROR, "(%u) invalid filepath: nullptr\n", m_instance);
        return AVERROR(EINVAL);
    }
    int ret = avformat_alloc_output_context2(&m_format, nullptr, "avi", path);
    if (ret < 0 || !m_format) {
        // A null context with a non-negative result would otherwise look like success to the
        // caller.
        if (ret >= 0)
            ret = AVERROR(ENOMEM);
        av_log(log, AV_LOG_ERROR, "(%u) allocate context (avi, %s): (%d) %s\n", m_instance, path, ret,
               ffmpeg::AvErrorText(ret).c_str());
        m_format = nullptr;
        return ret;
    }
    // The system's own codes are tags libavformat does not list for their
    // codecs ("z264", "QMP4", "zJPG", ...); the file is ours, and it takes
    // them as they are.
    m_format->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    if ((ret = avio_open(&m_format->pb, path, AVIO_FLAG_READ_WRITE)) < 0) {
        av_log(log, AV_LOG_ERROR, "(%u) open context: (%d) %s\n", m_instance, ret, ffmpeg::AvErrorText(ret).c_str());
        return ret;
    }
    if ((ret = CreateVideoStream(fourcc, width, height)) < 0)
        return ret;
    if ((ret = CreateAudioStream(audio)) < 0)
        return ret;
    av_log(log, AV_LOG_VERBOSE, "(%u) open context (%s): ok\n", m_instance, path);
    return 0;
}

// Describes the video stream without opening a codec. The codec context is a temporary carrier:
// its fields are copied into stream->codecpar and it is freed on return.
int CZoltAVIFFmpegMuxer::CreateVideoStream(uint32_t fourcc, int32_t width, int32_t height)
{
    void* log = &m_class;
    const AVCodecID id =
        WrittenWithoutCodec(fourcc) ? AV_CODEC_ID_NONE : static_cast<AVCodecID>(ZoltVideoCodecIdFromFourcc(fourcc));
    const AVCodec* encoder = PixelFormatEncoder(id);
    AVStream* stream = avformat_new_stream(m_format, nullptr);
    if (!stream) {
        av_log(log, AV_LOG_ERROR, "(%u) create video stream: fail\n", m_instance);
        return AVERROR(EFAULT);
    }
    stream->time_base = kTick;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> c(avcodec_alloc_context3(nullptr), FreeCodecContext);
    if (!c)
        return AVERROR(ENOMEM);
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->codec_id = id;
    const auto* formats = static_cast<const AVPixelFormat*>(
        ffmpeg::SupportedEncoderList(encoder, ffmpeg::EncoderList::PixelFormats));
    // Codec none has no encoder to ask, and an encoder may publish no list; without a list the
    // format stays unset. Frames are copied, so no picture is ever converted to this format.
    c->pix_fmt = formats ? formats[0] : AV_PIX_FMT_NONE;
    c->width = width;
    c->height = height;
    c->time_base = stream->time_base;
    c->thread_count = 1;
    // The file keeps the caller's code even when WrittenWithoutCodec turned the codec id into
    // none, so a reader can still tell the frames' format from the tag.
    c->codec_tag = fourcc;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int ret = avcodec_parameters_from_context(stream->codecpar, c.get());
    if (ret < 0) {
        av_log(log, AV_LOG_ERROR, "(%u) create video stream: fail\n", m_instance);
        return ret;
    }
    m_videoIndex = stream->index;
    m_videoCodecId = id;
    m_fourcc = fourcc;
    // This count also serves as the tick of packets that come without a time, so it starts at 0
    // with each new stream. Close does not reset it.
    m_videoPackets = 0;
    av_log(log, AV_LOG_VERBOSE, "(%u) create video stream: ok\n", m_instance);
    return 0;
}

// Makes the one mu-law track, at the source's sample rate and channel count where these are
// positive. The members are set only after every step has succeeded, so m_audioIndex >= 0 means a
// stream with an open encoder behind it.
int CZoltAVIFFmpegMuxer::CreateAudioStream(const AudioSampleInfo& audio)
{
    void* log = &m_class;
    if (!m_format) {
        av_log(log, AV_LOG_ERROR, "(%u) not open yet.\n", m_instance);
        return -1;
    }
    if (m_audioIndex >= 0) {
        av_log(log, AV_LOG_ERROR, "(%u) audio stream already exists.\n", m_instance);
        return -1;
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PCM_MULAW);
    if (!encoder) {
        av_log(log, AV_LOG_ERROR, "(%u) no audio encoder for %s\n", m_instance, avcodec_get_name(AV_CODEC_ID_PCM_MULAW));
        return AVERROR_ENCODER_NOT_FOUND;
    }
    const auto* formats = static_cast<const AVSampleFormat*>(
        ffmpeg::SupportedEncoderList(encoder, ffmpeg::EncoderList::SampleFormats));
    const AVSampleFormat format = formats ? formats[0] : AV_SAMPLE_FMT_S16;
    // A source without sound describes none; the track is made all the same
    // (8000 Hz mono, G.711's own), so that the file always has one.
    const int rate = audio.sampleRate > 0 ? audio.sampleRate : 8000;
    const int channels = audio.channels > 0 ? audio.channels : 1;
    AVStream* stream = avformat_new_stream(m_format, nullptr);
    if (!stream) {
        av_log(log, AV_LOG_ERROR, "(%u) create audio stream: fail\n", m_instance);
        return AVERROR(EFAULT);
    }
    // One unit is one sample, which lets WriteAudioFrame use plain sample counts as timestamps.
    stream->time_base = AVRational{1, rate};
    std::shared_ptr<AVCodecContext> c(avcodec_alloc_context3(encoder), FreeCodecContext);
    if (!c)
        return AVERROR(ENOMEM);
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = AV_CODEC_ID_PCM_MULAW;
    av_channel_layout_uninit(&c->ch_layout);
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_rate = rate;
    c->sample_fmt = format;
    c->time_base = stream->time_base;
    c->codec_tag = 7;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = ffmpeg::CheckAudioEncoderConfig(c.get());
    if (ret >= 0)
        ret = avcodec_open2(c.get(), encoder, nullptr);
    if (ret < 0) {
        av_log(log, AV_LOG_ERROR, "(%u) open %s audio encoder (%s %d %d %d): (%d) %s\n", m_instance, encoder->name,
               SampleFormatName(format), channels, rate, int(audio.bitsPerSample), ret,
               ffmpeg::AvErrorText(ret).c_str());
        return ret;
    }
    av_log(log, AV_LOG_VERBOSE, "(%u) open %s audio encoder (%s %d %d %d): ok\n", m_instance, encoder->name,
           SampleFormatName(format), channels, rate, int(audio.bitsPerSample));
    // Copied after avcodec_open2 because opening fills in derived fields, such as the block size,
    // that the container header needs.
    if ((ret = avcodec_parameters_from_context(stream->codecpar, c.get())) < 0)
        return ret;
    m_audioEncoder = std::move(c);
    m_audioIndex = stream->index;
    m_audioCodecId = AV_CODEC_ID_PCM_MULAW;
    av_log(log, AV_LOG_VERBOSE, "(%u) create audio stream: ok\n", m_instance);
    return 0;
}

// Must run once between Open and the first write. Options have the form "k=v;k=v"; null or empty
// means none, and text that cannot be parsed gives AVERROR(EINVAL) before anything is written.
// Success is any non-negative value, not only 0.
int CZoltAVIFFmpegMuxer::WriteHeader(const char* options)
{
    void* log = &m_class;
    if (!m_format || !m_format->pb) {
        av_log(log, AV_LOG_ERROR, "(%u) not open yet.\n", m_instance);
        return -1;
    }
    // Has to be set before avformat_write_header, since the metadata is written as part of the
    // header.
    av_dict_set(&m_format->metadata, "Copyright", ORV_MUXER_COPYRIGHT, 0);
    AVDictionary* dict = nullptr;
    if (options && *options && av_dict_parse_string(&dict, options, "=", ";", 0) < 0) {
        av_dict_free(&dict);
        return AVERROR(EINVAL);
    }
    const int ret = avformat_write_header(m_format, &dict);
    if (ret < 0) {
        av_log(log, AV_LOG_ERROR, "(%u) write header: (%d) %s\n", m_instance, ret, ffmpeg::AvErrorText(ret).c_str());
        av_dict_free(&dict);
        return ret;
    }
    // Opens the way for the write calls and tells Close that a trailer is due.
    m_headerWritten = true;
    av_log(log, AV_LOG_VERBOSE, "(%u) write header: ok\n", m_instance);
    // avformat_write_header removes the options it used from the dictionary. What is left was not
    // recognised, which is logged but does not fail the call.
    if (dict && av_dict_count(dict) > 0) {
        char* left = nullptr;
        if (av_dict_get_string(dict, &left, '=', ';') >= 0 && left)
            av_log(log, AV_LOG_WARNING, "(%u) remain header options (unaccepted): %s\n", m_instance, left);
        av_freep(&left);
    }
    av_dict_free(&dict);
    return ret;
}

// Writes one empty frame for each tick from "from" to "to", both included; nothing when "from" is
// the greater. The first error ends the loop and is returned. m_lastVideoDts is left alone: the
// real frame that follows sets it.
int CZoltAVIFFmpegMuxer::WriteFillers(int64_t from, int64_t to)
{
    // A bare frame header: the code, flags word 1, payload size 0.
    for (int64_t t = from; t <= to; ++t) {
        AVPacket* p = av_packet_alloc();
        if (!p || av_new_packet(p, kFrameHeaderSize) < 0) {
            av_packet_free(&p);
            return AVERROR(ENOMEM);
        }
        std::memset(p->data, 0, kFrameHeaderSize);
        const uint32_t flags = 1;
        for (int i = 0; i < 4; ++i) {
            // Byte by byte, lowest first, so the layout in the file does not depend on the byte
            // order of the machine.
            p->data[i] = uint8_t(m_fourcc >> (8 * i));
            p->data[4 + i] = uint8_t(flags >> (8 * i));
        }
        p->stream_index = m_videoIndex;
        p->pts = p->dts = t;
        p->duration = 1;
        p->pos = -1;
        // The call takes over the packet's data and leaves the packet blank, on failure too; only
        // the empty shell remains to be freed.
        const int ret = av_interleaved_write_frame(m_format, p);
        av_packet_free(&p);
        if (ret < 0) {
            av_log(&m_class, AV_LOG_ERROR, "(%u) write filler packet (%lld): (%d) %s\n", m_instance, (long long)t,
                   ret, ffmpeg::AvErrorText(ret).c_str());
            return ret;
        }
        // Fillers count as frames, so a later packet without a time lands behind them: frames at
        // ticks 0 and 3 with fillers at 1 and 2 make the count 4, the next free tick.
        ++m_videoPackets;
    }
    return 0;
}

// Puts one compressed frame on the tick grid and writes it, filling skipped ticks first. Returns 1
// when written, -1 before the header, or a libav error. The packet's data is handed to
// libavformat, so the caller keeps only the shell. At 25 fps, times 0, 40, 80 and 120 ms round to
// ticks 0, 2, 5 and 7, and fillers take 1, 3, 4 and 6.
int CZoltAVIFFmpegMuxer::WriteVideoPacket(AVPacket* packet, int64_t relativeMs)
{
    if (!m_format || m_videoIndex < 0 || !m_headerWritten)
        return -1;
    // The time base is read from the stream instead of kTick because libavformat may change it
    // while writing the header.
    AVStream* stream = m_format->streams[m_videoIndex];
    packet->stream_index = m_videoIndex;
    // Only a packet with neither time gets one here. A relativeMs of -1 means the time is unknown,
    // and the packet then takes the running frame count as its tick.
    if (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE) {
        const int64_t t =
            relativeMs == -1 ? m_videoPackets : av_rescale_q_rnd(relativeMs, kMs, stream->time_base, kRounding);
        packet->pts = packet->dts = t;
    }
    // Gaps cut short before keep later frames after this one.
    if (m_droppedTicks != 0) {
        packet->dts -= m_droppedTicks;
        packet->pts -= m_droppedTicks;
    }
    // The first frame has no predecessor, so it is written at its own tick with no fillers in
    // front.
    if (m_lastVideoDts) {
        const int64_t last = *m_lastVideoDts;
        if (last >= packet->dts) {
            // A frame at or before the last one moves to the next tick: last 10 and dts 8 give a
            // shift of 3 and dts 11. Ticks must strictly rise, since libavformat's AVI writer
            // refuses others. The shift is not remembered, so the next frame is again judged by
            // its own time.
            const int64_t shift = last - packet->dts + 1;
            packet->dts += shift;
            packet->pts += shift;
        } else if (last + 1 < packet->dts) {
            // A gap is filled one tick at a time, but no more than 10 s of
            // it: a jump between non-key frames (which nothing compacts)
            // would otherwise write one entry per tick of hours. Past the
            // cap the file's time jumps to this frame.
            const int64_t gap = packet->dts - last - 1;
            const int64_t fill = std::min(gap, kMaxFillerTicks);
            int ret = WriteFillers(last + 1, last + fill);
            if (ret < 0)
                return ret;
            if (gap > fill) {
                // The frame closes up to the last filler, and the ticks left out are taken off all
                // later frames. If the cap were 600, last 0 and dts 1000 would give gap 999 and
                // shift 399: the frame lands on 601, and one meant for 1001 on 602.
                const int64_t shift = gap - fill;
                packet->dts -= shift;
                packet->pts -= shift;
                m_droppedTicks += shift;
            }
        }
    }
    // Saved before the write, which blanks the packet; the log line and m_lastVideoDts need these
    // values afterwards.
    const int64_t dts = packet->dts;
    const int64_t pts = packet->pts;
    const int size = packet->size;
    const int ret = av_interleaved_write_frame(m_format, packet);
    if (ret < 0) {
        av_log(&m_class, AV_LOG_ERROR, "(%u) write video packet (%lld, %lld, %d)to muxer: (%d) %s\n", m_instance,
               (long long)pts, (long long)relativeMs, size, ret, ffmpeg::AvErrorText(ret).c_str());
        return ret;
    }
    ++m_videoPackets;
    m_lastVideoDts = dts;
    return 1;
}

// Brings a block of decoded sound to the encoder's format, encodes it and writes the packet.
// Returns 1 when a packet was written, 0 when the resampler or encoder gave nothing out yet, and a
// negative value on failure. The block's own timestamp is not used.
int CZoltAVIFFmpegMuxer::WriteAudioFrame(const AVFrame* input)
{
    void* log = &m_class;
    if (!m_format || !m_headerWritten || m_audioIndex < 0 || !m_audioEncoder || !input)
        return -1;
    AVCodecContext* enc = m_audioEncoder.get();
    const AVFrame* frame = input;
    if (input->format != enc->sample_fmt || input->ch_layout.nb_channels != enc->ch_layout.nb_channels ||
        input->sample_rate != enc->sample_rate) {
        // Built from the first block that differs from the encoder and kept until Close, because
        // it may hold samples back between calls that belong in front of the next block.
        if (!m_resampler) {
            SwrContext* s = nullptr;
            int ret = swr_alloc_set_opts2(&s, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                          const_cast<AVChannelLayout*>(&input->ch_layout),
                                          static_cast<AVSampleFormat>(input->format), input->sample_rate, 0, nullptr);
            if (ret < 0 || !s) {
                av_log(log, AV_LOG_ERROR, "(%u) no swr from %s %d %d to %s %d %d\n", m_instance,
                       SampleFormatName(input->format), input->ch_layout.nb_channels, input->sample_rate,
                       SampleFormatName(enc->sample_fmt), enc->ch_layout.nb_channels, enc->sample_rate);
                swr_free(&s);
                return AVERROR(ENOSYS);
            }
            if ((ret = swr_init(s)) < 0) {
                av_log(log, AV_LOG_ERROR, "(%u) init swr from %s %d %d to %s %d %d: (%d) %s\n", m_instance,
                       SampleFormatName(input->format), input->ch_layout.nb_channels, input->sample_rate,
                       SampleFormatName(enc->sample_fmt), enc->ch_layout.nb_channels, enc->sample_rate, ret,
                       ffmpeg::AvErrorText(ret).c_str());
                swr_free(&s);
                return ret;
            }
            av_log(log, AV_LOG_VERBOSE, "(%u) create swr from %s %d %d to %s %d %d: ok\n", m_instance,
                   SampleFormatName(input->format), input->ch_layout.nb_channels, input->sample_rate,
                   SampleFormatName(enc->sample_fmt), enc->ch_layout.nb_channels, enc->sample_rate);
            m_resampler.reset(s, FreeResampler);
        }
        // Room for the samples still held inside plus the new ones, at the output rate and rounded
        // up. For 44100 to 8000 Hz, 441 new samples and a delay of 16 give 457 * 8000 / 44100 =
        // 82.9, so 83.
        const int64_t delay = swr_get_delay(m_resampler.get(), input->sample_rate);
        const int capacity = int(av_rescale_rnd(delay + input->nb_samples, enc->sample_rate, input->sample_rate,
                                                AV_ROUND_UP));
        if (!m_resampled || m_resampledCapacity != capacity) {
            m_resampled = ffmpeg::AllocSharedAVFrame2(enc->ch_layout.nb_channels, enc->sample_rate, enc->sample_fmt,
                                                      capacity);
            if (!m_resampled) {
                av_log(log, AV_LOG_ERROR, "(%u) create swr frame: oom\n", m_instance);
                return -1;
            }
            m_resampledCapacity = capacity;
        }
        m_resampled->nb_samples = capacity;
        const int produced = swr_convert(m_resampler.get(), m_resampled->extended_data, capacity,
                                         const_cast<const uint8_t**>(input->extended_data), input->nb_samples);
        if (produced < 0) {
            av_log(log, AV_LOG_ERROR, "(%u) convert audio (%d): (%d) %s\n", m_instance, input->nb_samples, produced,
                   ffmpeg::AvErrorText(produced).c_str());
            return produced;
        }
        // The samples stay in the resampler and come out with a later block; the audio time does
        // not advance.
        if (produced == 0)
            return 0;
        // The frame carries what the resampler produced, no more.
        m_resampled->nb_samples = produced;
        frame = m_resampled.get();
    }
    // The clone refers to the same samples but has its own fields, so setting pts does not alter
    // the caller's frame.
    AVFrame* send = av_frame_clone(frame);
    if (!send)
        return AVERROR(ENOMEM);
    // Each block starts where the last one written ended.
    send->pts = m_lastAudioPts ? *m_lastAudioPts + m_lastAudioSamples : 0;
    int ret = avcodec_send_frame(enc, send);
    const int samples = send->nb_samples;
    const int64_t pts = send->pts;
    av_frame_free(&send);
    if (ret < 0) {
        av_log(log, AV_LOG_ERROR, "(%u) encode audio frame (%lld, %d): (%d) %s\n", m_instance, (long long)pts,
               samples, ret, ffmpeg::AvErrorText(ret).c_str());
        return ret;
    }
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return AVERROR(ENOMEM);
    ret = avcodec_receive_packet(enc, packet);
    // No packet for this input yet, which is not an error.
    if (ret == AVERROR(EAGAIN)) {
        av_packet_free(&packet);
        return 0;
    }
    if (ret < 0) {
        av_log(log, AV_LOG_ERROR, "(%u) get audio packet (%lld, %d): (%d) %s\n", m_instance, (long long)pts, samples,
               ret, ffmpeg::AvErrorText(ret).c_str());
        av_packet_free(&packet);
        return ret;
    }
    // Taken before the rescale, because the next block's pts is computed in the encoder's time
    // base. The duration falls back to the number of samples sent when the encoder gives none.
    const int64_t packetPts = packet->pts;
    const int64_t packetSamples = packet->duration > 0 ? packet->duration : samples;
    AVStream* stream = m_format->streams[m_audioIndex];
    packet->stream_index = m_audioIndex;
    av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
    const int size = packet->size;
    // Unlike the interleaved call used for video, av_write_frame does not queue the packet and
    // leaves its data with the caller, so av_packet_free releases it here.
    ret = av_write_frame(m_format, packet);
    av_packet_free(&packet);
    if (ret < 0) {
        av_log(log, AV_LOG_ERROR, "(%u) write audio packet (%lld, %lld, %d) to muxer: (%d) %s\n", m_instance,
               (long long)packetPts, (long long)pts, size, ret, ffmpeg::AvErrorText(ret).c_str());
        return ret;
    }
    m_lastAudioPts = packetPts;
    m_lastAudioSamples = packetSamples;
    return 1;
}

// Finishes the file and returns every handle; calling it again does nothing more. The trailer
// comes first because it flushes queued video and writes to the file, so m_format->pb must still
// be open.
void CZoltAVIFFmpegMuxer::Close()
{
    if (m_format) {
        void* log = &m_class;
        // No trailer after a header that failed: the muxer was never set up.
        if (m_format->pb && m_headerWritten) {
            const int ret = av_write_trailer(m_format);
            if (ret < 0)
                av_log(log, AV_LOG_ERROR, "(%u) write trailer: (%d) %s\n", m_instance, ret,
                       ffmpeg::AvErrorText(ret).c_str());
            else
                av_log(log, AV_LOG_VERBOSE, "(%u) write trailer: ok\n", m_instance);
            av_dump_format(m_format, 0, m_format->url, 1);
        }
        // avformat_free_context does not close the file, so this has to come before it or the
        // handle is lost.
        if (m_format->pb && !(m_format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    // An index of -1 makes the write calls refuse and lets CreateAudioStream run again.
    m_videoIndex = m_audioIndex = -1;
    m_videoCodecId = m_audioCodecId = 0;
    m_audioEncoder.reset();
    m_resampled.reset();
    m_resampler.reset();
    m_resampledCapacity = 0;
    m_lastVideoDts.reset();
    m_droppedTicks = 0;
    m_headerWritten = false;
    // m_lastAudioSamples may keep its old value: it is read only while m_lastAudioPts is set.
    m_lastAudioPts.reset();
}

// Bytes in the file so far, or -1 while none is open. The position can be ahead of the size
// because it includes data still in the I/O buffer; the size is ahead after a seek back. The
// larger one also covers a size query that fails with a negative code.
int64_t CZoltAVIFFmpegMuxer::FileSize() const
{
    if (!m_format || !m_format->pb || (m_format->oformat->flags & AVFMT_NOFILE))
        return -1;
    return std::max<int64_t>(avio_size(m_format->pb), avio_tell(m_format->pb));
}

// ---------------------------------------------------------------------------

CZoltAVIFileMuxer::CZoltAVIFileMuxer(const log4cplus::Logger& logger, uint32_t instance) : m_log(logger, instance) {}

CZoltAVIFileMuxer::~CZoltAVIFileMuxer()
{
    Close();
}

// Builds, opens and writes the header in one go, so a caller gets either a writer ready for frames
// or an error code with muxer empty. Audio must be 0 or 2, both sides non-zero and the path not
// empty; these are checked before any file is touched. Open makes a sound track for both audio
// values; with 0 it simply stays empty.
int32_t CZoltAVIFileMuxer::Create(const log4cplus::Logger& logger, uint32_t instance,
                                  const ZoltAVIMuxerSettings& settings, const AudioSampleInfo& audio,
                                  std::shared_ptr<CZoltAVIFileMuxer>& muxer)
{
    muxer.reset();
    if (!IsZoltVideoFourcc(settings.fourcc) || settings.width == 0 || settings.height == 0 ||
        (settings.audio != 0 && settings.audio != 2) || settings.path.empty())
        return kInvalidArg;
    std::shared_ptr<CZoltAVIFileMuxer> m(new (std::nothrow) CZoltAVIFileMuxer(logger, instance));
    if (!m)
        return kOutOfMemory;
    m->m_settings = settings;
    m->m_writer.reset(new (std::nothrow) CZoltAVIFFmpegMuxer());
    if (!m->m_writer) {
        m->m_log.Error("create muxer: oom");
        return kOutOfMemory;
    }
    if (m->m_writer->Open(settings.path.c_str(), settings.fourcc, settings.width, settings.height, audio) < 0) {
        // Dropping the writer runs its Close, which closes whatever Open had opened.
        m->m_writer.reset();
        return kOpenFile;
    }
    if (m->m_writer->WriteHeader("") < 0) {
        m->m_writer.reset();
        return kFailed;
    }
    m->m_log.Info("create muxer: ok");
    muxer = std::move(m);
    return kOk;
}

// Releasing the writer finishes the file through its destructor. Afterwards video and audio writes
// fail and GetFileSize gives -1.
void CZoltAVIFileMuxer::Close()
{
    m_settings = ZoltAVIMuxerSettings{};
    m_writer.reset();
    m_baseTimestamp = -1;
}

// Compares the picture size only, not the codec. WriteVideoPacket does not repeat this test, so
// the caller has to ask first.
bool CZoltAVIFileMuxer::CanWriteVideoPacket(const MediaFrameInfo& frame) const
{
    return frame.width == m_settings.width && frame.height == m_settings.height;
}

// Copies the frame without its leading extension bytes into a packet and lets the writer place it
// in time. The caller's data is only read and may be reused after the call.
int32_t CZoltAVIFileMuxer::WriteVideoPacket(const MediaFrameInfo& frame, const uint8_t* data, int64_t timestampMs)
{
    if (!data)
        return kInvalidArg;
    if (!m_writer)
        return kFail;
    // The first timestamp becomes time 0: 5000 and then 5040 give 0 and 40 ms. A timestamp of -1
    // leaves the base unset, and the writer then places the frame by count.
    if (m_baseTimestamp == -1)
        m_baseTimestamp = timestampMs;
    const int64_t relative = m_baseTimestamp == -1 ? -1 : timestampMs - m_baseTimestamp;
    // A negative extension size counts as none. A payload of 1000 with an extension of 56 leaves
    // 944 bytes, read from data + 56; an extension larger than the payload is refused below.
    const int32_t header = std::max(frame.extensionSize, 0);
    const int32_t size = frame.payloadSize - header;
    if (size < 0)
        return kInvalidArg;
    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, size) < 0) {
        av_packet_free(&packet);
        return kOutOfMemory;
    }
    std::memcpy(packet->data, data + header, size_t(size));
    // The key flag ends up in the AVI index, where players look for frames they can seek to.
    packet->flags = frame.IsKey() ? AV_PKT_FLAG_KEY : 0;
    // Both left open on purpose of the call below: the writer computes a tick from the relative
    // time only when neither is set.
    packet->pts = packet->dts = AV_NOPTS_VALUE;
    packet->pos = -1;
    const int r = m_writer->WriteVideoPacket(packet, relative);
    av_packet_free(&packet);
    if (r < 0) {
        m_log.Error("CZoltAVIFileMuxer::AddVideoPacket Error: 0x%08x", static_cast<uint32_t>(r));
        return kFailed;
    }
    return kOk;
}

int32_t CZoltAVIFileMuxer::WriteAudioPacket(const uint8_t*, int32_t, int32_t)
{
    return kNotImpl;
}

int32_t CZoltAVIFileMuxer::WriteVideoFrame(AVFrame*, int64_t)
{
    return kNotImpl;
}

// Refused when the settings ask for no sound, although the file has a track. The timestamp is
// ignored, as the writer counts samples. A block that yields no packet yet returns 0 from the
// writer and counts as success.
int32_t CZoltAVIFileMuxer::WriteAudioFrame(AVFrame* samples, int64_t)
{
    if (m_settings.audio == 0)
        return kFail;
    if (!m_writer || !samples)
        return kFailed;
    return m_writer->WriteAudioFrame(samples) < 0 ? kFailed : kOk;
}

int64_t CZoltAVIFileMuxer::GetFileSize() const
{
    return m_writer ? m_writer->FileSize() : -1;
}

} // namespace zplayer
