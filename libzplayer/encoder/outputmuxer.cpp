/*
 * Writes a media file through libavformat, from packets that are already encoded or from raw
 * frames it encodes itself. The calls go in the order Open, adding streams, WriteHeader, the
 * packets and frames, WriteTrailer and Close. The write methods feed the first video or the first
 * audio stream, whose writer object keeps the running state: timestamps, held packets, the scaler
 * or resampler, and stored samples. Video packets without timestamps wait in a group until
 * decoding times can be worked out, while audio frames are converted if needed and cut to the
 * encoder's frame size. Stamps are kept in the codec's time base until WritePacketRescaled
 * converts them for the container.
 */
#include "encoder/outputmuxer.h"

#include "core/utils/ffmpeg_log.h"
#include "player/codec/ffmpeg_codec.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <atomic>
#include <string>

#ifndef ORV_MUXER_COPYRIGHT
// Used unless the build defines its own text; WriteHeader puts it into the file's metadata.
#define ORV_MUXER_COPYRIGHT "ORV Client"
#endif

namespace ffmpeg {
namespace {

const AVClass kMuxerClass = MakeLogClass("muxer");
// Atomic, so that muxers created on different threads still get distinct numbers in their log
// lines.
std::atomic<uint32_t> g_instances{0};

// Rounds to the nearest unit, halves away from zero, and passes INT64_MIN and INT64_MAX through,
// so AV_NOPTS_VALUE survives a conversion. For example, 33 ms in a 1/30 time base is 0.99 and
// becomes 1.
constexpr AVRounding kRounding = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
constexpr AVRational kMs{1, 1000};

const char* Text(const char* s)
{
    // Neither %s nor std::string concatenation accepts a null pointer, and options and encoder
    // long names may be null.
    return s ? s : "";
}

const char* SampleFormatName(int format)
{
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name ? name : "unknown";
}

// "key=value;..." into a dictionary. A text that does not parse is refused
// with AVERROR(EINVAL) rather than thrown: an export's caller hands the text
// in from its settings and must get an error it can report.
int ParseOptions(const void* log, uint32_t instance, const char* text, AVDictionary** dict)
{
    *dict = nullptr;
    // No options is a success with a null dictionary, which the FFmpeg open calls accept.
    if (!text || !*text)
        return 0;
    if (av_dict_parse_string(dict, text, "=", ";", 0) < 0) {
        // Entries parsed before the bad one are already in the dictionary, so it is freed here and
        // the caller gets null back.
        av_dict_free(dict);
        av_log(const_cast<void*>(log), AV_LOG_ERROR, "(%u) invalid options: %s\n", instance, text);
        return AVERROR(EINVAL);
    }
    return 0;
}

// avcodec_open2 and avformat_write_header take the options they know out of the dictionary. What
// this returns afterwards is therefore the text of the options nobody used, or an empty string.
std::string Remaining(AVDictionary* dict)
{
    if (!dict || av_dict_count(dict) == 0)
        return {};
    char* buf = nullptr;
    std::string s;
    if (av_dict_get_string(dict, &buf, '=', ';') >= 0 && buf)
        s = buf;
    // The text was allocated by av_dict_get_string and belongs to this function; av_freep accepts
    // null.
    av_freep(&buf);
    return s;
}

// Tries a preferred encoder by name for H.264, HEVC and AV1. If the linked FFmpeg lacks it, or for
// another codec, the library's default encoder for the id is used, which may be null.
const AVCodec* FindVideoEncoderForCodec(AVCodecID id)
{
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    const char* name = nullptr;
    switch (id) {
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

// Parameters, time base, threads and the global-header flag of `tmpl` into
// the new context `ctx`.
int CopyTemplate(AVFormatContext* output, const AVCodecContext* tmpl, AVCodecContext* ctx)
{
    // Going through AVCodecParameters copies the stream description without sharing buffers with
    // the template. The fields set further down are not part of those parameters and have to be
    // copied by hand.
    AVCodecParameters* par = avcodec_parameters_alloc();
    if (!par)
        return AVERROR(ENOMEM);
    int ret = avcodec_parameters_from_context(par, tmpl);
    if (ret >= 0)
        ret = avcodec_parameters_to_context(ctx, par);
    avcodec_parameters_free(&par);
    if (ret < 0)
        return ret;
    ctx->time_base = tmpl->time_base;
    // The parameters do not carry B-frames; a template built for this very
    // encoder does (its "no B-frames" would be lost to the encoder's own
    // default otherwise).
    if (tmpl->codec == ctx->codec)
        ctx->max_b_frames = tmpl->max_b_frames;
    ctx->thread_count = tmpl->thread_count;
    ctx->thread_type = tmpl->thread_type;
    // Such containers keep the codec's setup data in the file header. The encoder must know this
    // before it is opened, because that is when it produces the extradata.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return 0;
}

std::string CodecString(const AVCodecContext* ctx)
{
    char buf[256] = {};
    avcodec_string(buf, sizeof buf, const_cast<AVCodecContext*>(ctx), 1);
    return buf;
}

} // namespace

// Last step of each packet on its way to the file. The stamps in `packet` are in the codec's time
// base and are converted to that of the stream, which avformat_write_header may have changed, so
// it is read anew for each packet.
int WritePacketRescaled(AVFormatContext* output, AVStream* stream, const AVCodecContext* codec,
                        const AVPacket* packet)
{
    // The work is done on a clone that shares the data. The caller's packet keeps its codec time
    // stamps, which callers read after the write to remember the last decoding time.
    AVPacket* p = av_packet_clone(packet);
    if (!p)
        return AVERROR(ENOMEM);
    p->stream_index = stream->index;
    // For example, pts 2 in 1/30 becomes 1024 in 1/15360.
    if (av_cmp_q(codec->time_base, stream->time_base) != 0)
        av_packet_rescale_ts(p, codec->time_base, stream->time_base);
    // av_write_frame does not interleave: packets reach the file in the order of the calls. It
    // does not take over the packet either, so the clone is freed here.
    const int ret = av_write_frame(output, p);
    av_packet_free(&p);
    return ret;
}

void DrainEncoder(AVCodecContext* codec, const std::function<void(AVPacket*)>& callback)
{
    // Not only encoders that hold frames back by design: one with frame
    // threads (MJPEG with several) holds the pictures its threads still work on.
    if (!codec || !avcodec_is_open(codec) || !codec->codec)
        return;
    // A null frame tells the encoder that the input has ended. It then hands out what it holds,
    // and takes no further frames.
    if (avcodec_send_frame(codec, nullptr) < 0)
        return;
    AVPacket* p = av_packet_alloc();
    // Ends at the first error, normally AVERROR_EOF. The packet is only lent to the callback,
    // since it is emptied straight after.
    while (p && avcodec_receive_packet(codec, p) >= 0) {
        callback(p);
        av_packet_unref(p);
    }
    av_packet_free(&p);
}

// ---------------------------------------------------------------------------

OutputMuxerContext::OutputMuxerContext() : logClass(&kMuxerClass), instance(++g_instances) {}

OutputMuxerContext::~OutputMuxerContext()
{
    Close();
}

int32_t OutputMuxerContext::Open(const char* path)
{
    if (!path) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) invalid filepath: null\n", instance);
        return AVERROR(EINVAL);
    }
    // Whatever was open before is dropped without a trailer, so one object can write several files
    // in turn.
    Close();
    // With no format and no format name given, libavformat picks the container from the path's
    // extension.
    int ret = avformat_alloc_output_context2(&output, nullptr, nullptr, path);
    if (ret < 0 || !output) {
        if (ret >= 0)
            ret = AVERROR(ENOMEM);
        av_log(&logClass, AV_LOG_ERROR, "(%u) allocate context (%s, %s): (%d) %s\n", instance, "null", path, ret,
               AvErrorText(ret).c_str());
        output = nullptr;
        return ret;
    }
    // On failure the context stays allocated but its pb is null. The other methods test for that
    // and refuse to work; Close or the next Open frees the context.
    if ((ret = avio_open(&output->pb, path, AVIO_FLAG_READ_WRITE)) < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) open context: (%d) %s\n", instance, ret, AvErrorText(ret).c_str());
        return ret;
    }
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) open context (%s): ok\n", instance, path);
    return 0;
}

// Adds a stream and returns its index in videoStreams. With `encode` false the codec context is
// filled in but never opened, which suits packets copied from elsewhere; WriteVideoFrame then
// reports AVERROR(EFAULT).
int32_t OutputMuxerContext::AddVideoStream(const AVCodecContext* tmpl, const char* options, bool encode)
{
    if (!tmpl)
        return AVERROR(EINVAL);
    if (tmpl->codec_id != AV_CODEC_ID_NONE && avcodec_get_type(tmpl->codec_id) != AVMEDIA_TYPE_VIDEO) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) invalid video codec id: %s\n", instance,
               avcodec_get_name(tmpl->codec_id));
        return AVERROR(EINVAL);
    }
    if (!output || !output->pb) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) not open yet.\n", instance);
        return -1;
    }
    // An encoder the template was built with is kept. A template from a decoder has a codec that
    // cannot encode, so an encoder is looked up by codec id instead.
    const AVCodec* encoder = tmpl->codec && av_codec_is_encoder(tmpl->codec) ? tmpl->codec : nullptr;
    if (!encoder && tmpl->codec_id != AV_CODEC_ID_NONE) {
        encoder = FindVideoEncoderForCodec(tmpl->codec_id);
        if (!encoder) {
            av_log(&logClass, AV_LOG_ERROR, "(%u) no video encoder for %s\n", instance,
                   avcodec_get_name(tmpl->codec_id));
            return AVERROR_ENCODER_NOT_FOUND;
        }
    }
    if (encoder)
        av_log(&logClass, AV_LOG_VERBOSE, "(%u) use %s (%s) encoder for codec %s\n", instance, encoder->name,
               Text(encoder->long_name), avcodec_get_name(tmpl->codec_id));
    AVStream* stream = nullptr;
    AVCodecContext* ctx = nullptr;
    int ret = NewStream("video", encoder, tmpl, &stream, &ctx);
    if (ret < 0)
        return ret;
    // Selects the `hvc1` sample entry, which keeps the parameter sets in the file header. Some
    // players accept HEVC in MP4 only under this tag.
    if (ctx->codec_id == AV_CODEC_ID_HEVC)
        ctx->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (encode && encoder) {
        const std::string what = std::string(PixelFormatName(ctx->pix_fmt)) + " " + std::to_string(ctx->width) +
                                 " x " + std::to_string(ctx->height) + " " + Text(options);
        // OpenEncoder has already freed the context when it fails, so there is nothing to release
        // here.
        if ((ret = OpenEncoder("video", encoder, options, what, stream, ctx)) < 0)
            return ret;
    }
    // Done after the encoder is opened, so that the stream's parameters include the extradata it
    // produced.
    if ((ret = avcodec_parameters_from_context(stream->codecpar, ctx)) < 0) {
        avcodec_free_context(&ctx);
        return ret;
    }
    // The writer only borrows the stream, which belongs to `output`. From here on Close frees the
    // codec context through writer->codec.
    auto writer = std::make_unique<VideoStreamWriter>();
    writer->owner = this;
    writer->stream = stream;
    writer->codec = ctx;
    stream->codecpar->codec_tag = ctx->codec_tag;
    videoStreams.push_back(VideoEntry{stream, ctx, std::move(writer)});
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) create video stream: ok\n", instance);
    return int32_t(videoStreams.size() - 1);
}

// Unlike the video variant, this looks the encoder up by codec id even if the template carries
// one, and opens it whenever there is one. Without a codec id the stream is only described.
int32_t OutputMuxerContext::AddAudioStream(const AVCodecContext* tmpl, const char* options)
{
    if (!tmpl)
        return AVERROR(EINVAL);
    if (tmpl->codec_id != AV_CODEC_ID_NONE && avcodec_get_type(tmpl->codec_id) != AVMEDIA_TYPE_AUDIO) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) invalid audio codec id: %s\n", instance,
               avcodec_get_name(tmpl->codec_id));
        return AVERROR(EINVAL);
    }
    if (!output || !output->pb) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) not open yet.\n", instance);
        return -1;
    }
    const AVCodec* encoder = nullptr;
    if (tmpl->codec_id != AV_CODEC_ID_NONE) {
        encoder = avcodec_find_encoder(tmpl->codec_id);
        if (!encoder) {
            av_log(&logClass, AV_LOG_ERROR, "(%u) no audio encoder for %s\n", instance,
                   avcodec_get_name(tmpl->codec_id));
            return AVERROR_ENCODER_NOT_FOUND;
        }
        av_log(&logClass, AV_LOG_VERBOSE, "(%u) found %s (%s) encoder for codec %s\n", instance, encoder->name,
               Text(encoder->long_name), avcodec_get_name(tmpl->codec_id));
    }
    AVStream* stream = nullptr;
    AVCodecContext* ctx = nullptr;
    int ret = NewStream("audio", encoder, tmpl, &stream, &ctx);
    if (ret < 0)
        return ret;
    if (encoder) {
        const std::string what = std::string(SampleFormatName(ctx->sample_fmt)) + " " +
                                 std::to_string(ctx->ch_layout.nb_channels) + " " + std::to_string(ctx->sample_rate) +
                                 " " + std::to_string(ctx->bits_per_raw_sample) + " " + Text(options);
        if ((ret = OpenEncoder("audio", encoder, options, what, stream, ctx)) < 0)
            return ret;
    }
    if ((ret = avcodec_parameters_from_context(stream->codecpar, ctx)) < 0) {
        avcodec_free_context(&ctx);
        return ret;
    }
    auto writer = std::make_unique<AudioStreamWriter>();
    writer->owner = this;
    writer->stream = stream;
    writer->codec = ctx;
    // The handler decides how frames reach the encoder. This default passes them on at their own
    // size and is replaced below for an encoder that wants a fixed size.
    writer->handler = &AudioStreamWriter::VariableSizeFrame;
    if (encoder) {
        writer->variableFrameSize = (encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
        // avcodec_open2 has set frame_size by now, commonly 1024 for AAC. A size of 0 leaves the
        // default handler in place.
        if (!writer->variableFrameSize && ctx->frame_size > 0) {
            writer->frameSize = ctx->frame_size;
            writer->store = av_frame_alloc();
            if (!writer->store) {
                avcodec_free_context(&ctx);
                return AVERROR(ENOMEM);
            }
            writer->store->format = ctx->sample_fmt;
            av_channel_layout_default(&writer->store->ch_layout, ctx->ch_layout.nb_channels);
            writer->store->sample_rate = ctx->sample_rate;
            // The sample count is set to a full frame only for the allocation. Afterwards
            // nb_samples means how many samples are waiting in the store, hence the 0 that
            // follows.
            writer->store->nb_samples = ctx->frame_size;
            if ((ret = av_frame_get_buffer(writer->store, 0)) < 0) {
                // The context is not in audioStreams yet, so Close would not find it. The store is
                // freed by the writer's destructor.
                avcodec_free_context(&ctx);
                return ret;
            }
            writer->store->nb_samples = 0;
            writer->handler = &AudioStreamWriter::FixedSizeFrame;
        }
    }
    audioStreams.push_back(AudioEntry{stream, ctx, std::move(writer)});
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) create audio stream: ok\n", instance);
    return int32_t(audioStreams.size() - 1);
}

// Creates the stream and an unopened codec context filled from the template. On success the caller
// owns `*ctx` until it is stored in an entry; the stream belongs to `output` from the start.
int32_t OutputMuxerContext::NewStream(const char* kind, const AVCodec* encoder, const AVCodecContext* tmpl,
                                      AVStream** stream, AVCodecContext** ctx)
{
    *stream = avformat_new_stream(output, encoder);
    if (!*stream) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) new %s stream: fail\n", instance, kind);
        return AVERROR(EFAULT);
    }
    (*stream)->time_base = tmpl->time_base;
    *ctx = avcodec_alloc_context3(encoder);
    if (!*ctx) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) alloc %s codec context: oom\n", instance, kind);
        return AVERROR(ENOMEM);
    }
    const int ret = CopyTemplate(output, tmpl, *ctx);
    if (ret < 0)
        avcodec_free_context(ctx);
    return ret;
}

// `what` describes the stream in the log lines: format, size or layout, and
// the options text.
int32_t OutputMuxerContext::OpenEncoder(const char* kind, const AVCodec* encoder, const char* options,
                                        const std::string& what, AVStream* stream, AVCodecContext*& ctx)
{
    // `ctx` is a reference to the caller's pointer: each failing path frees the context and sets
    // that pointer to null, so the caller must not free or use it after an error.
    AVDictionary* dict = nullptr;
    int ret = ParseOptions(&logClass, instance, options, &dict);
    if (ret < 0) {
        avcodec_free_context(&ctx);
        return ret;
    }
    if ((ret = avcodec_open2(ctx, encoder, &dict)) < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) open %s %s encoder (%s): (%d) %s\n", instance, encoder->name, kind,
               what.c_str(), ret, AvErrorText(ret).c_str());
        av_dict_free(&dict);
        avcodec_free_context(&ctx);
        return ret;
    }
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) open %s %s encoder (%s): ok\n", instance, encoder->name, kind,
           what.c_str());
    av_log(&logClass, AV_LOG_INFO, "(%u) %s\n", instance, CodecString(ctx).c_str());
    // Options the encoder did not recognise are logged as a warning and do not fail the call.
    const std::string left = Remaining(dict);
    if (!left.empty())
        av_log(&logClass, AV_LOG_WARNING, "(%u) remain %s encoder options (unaccepted): %s\n", instance, kind,
               left.c_str());
    av_dict_free(&dict);
    // Opening the encoder may adjust its time base, so the stream takes over the final one.
    stream->time_base = ctx->time_base;
    return 0;
}

int32_t OutputMuxerContext::WriteHeader(const char* options)
{
    if (!output || !output->pb) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) not open yet.\n", instance);
        return -1;
    }
    // Metadata has to be in place before the header is written.
    av_dict_set(&output->metadata, "Copyright", ORV_MUXER_COPYRIGHT, 0);
    AVDictionary* dict = nullptr;
    int ret = ParseOptions(&logClass, instance, options, &dict);
    if (ret < 0)
        return ret;
    // Success is not only 0: libavformat may return a positive value, which is passed on. Callers
    // should test for < 0. The streams must be complete at this point, as the header describes
    // them.
    ret = avformat_write_header(output, &dict);
    if (ret < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) write header (%s): (%d) %s\n", instance, Text(options), ret,
               AvErrorText(ret).c_str());
        av_dict_free(&dict);
        return ret;
    }
    const std::string left = Remaining(dict);
    if (!left.empty())
        av_log(&logClass, AV_LOG_WARNING, "(%u) remain header options (unaccepted): %s\n", instance, left.c_str());
    av_dict_free(&dict);
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) write header (%s): ok\n", instance, Text(options));
    return ret;
}

// Takes one encoded picture from plain memory. The packet made here has neither pts nor dts, so
// WriteVideoPacketRef holds it back and uses `timeMs` as its presentation time.
int32_t OutputMuxerContext::WriteVideoPacket(const uint8_t* data, int size, bool key, int64_t timeMs)
{
    if (!output || !output->pb || videoStreams.empty())
        return -1;
    AVPacket* over = av_packet_alloc();
    if (!over)
        return AVERROR(ENOMEM);
    over->data = const_cast<uint8_t*>(data);
    // Null data makes an empty packet, which advances the packet counter but is not written.
    over->size = data ? size : 0;
    over->flags = key ? AV_PKT_FLAG_KEY : 0;
    over->pos = -1;
    AVPacket* packet = av_packet_alloc();
    // `over` merely points at the caller's memory and has no buffer reference, so av_packet_ref
    // copies the bytes. The caller may reuse its buffer on return, even while the packet is still
    // held.
    int ret = packet ? av_packet_ref(packet, over) : AVERROR(ENOMEM);
    av_packet_free(&over);
    if (ret < 0) {
        av_packet_free(&packet);
        return ret;
    }
    ret = WriteVideoPacketRef(packet, timeMs);
    av_packet_free(&packet);
    return ret;
}

int32_t OutputMuxerContext::WriteVideoPacket(const AVPacket* source, int64_t timeMs)
{
    if (!output || !output->pb || videoStreams.empty() || !source)
        return -1;
    // WriteVideoPacketRef may shift the stamps or move the contents away, so it gets a clone.
    // Stamps of the source are kept, and decide whether the packet is held or written directly.
    AVPacket* packet = av_packet_clone(source);
    if (!packet)
        return AVERROR(ENOMEM);
    const int ret = WriteVideoPacketRef(packet, timeMs);
    av_packet_free(&packet);
    return ret;
}

// Packets still held here were never flushed, as after a Close without WriteTrailer; they are
// freed unwritten.
VideoStreamWriter::~VideoStreamWriter()
{
    for (AVPacket*& p : reorderGroup)
        av_packet_free(&p);
}

// Derives decoding times for the held packets, which arrive in decoding order with only a pts. The
// sorted pts values serve as dts, moved earlier by the largest reordering seen. For pts 0, 3, 1, 2
// the sorted list is 0, 1, 2, 3 and the differences are 0, -2, 1, 1. From a delay of 0 that gives
// a delay of 1 and dts -1, 0, 1, 2, none later than its pts.
int32_t OutputMuxerContext::FlushReorderGroup(VideoStreamWriter& w)
{
    std::vector<AVPacket*> group;
    // The swap empties the writer's group at once. The packets now belong to this function, which
    // frees each of them even after a failed write.
    group.swap(w.reorderGroup);
    std::vector<int64_t> sorted;
    sorted.reserve(group.size());
    for (const AVPacket* p : group)
        sorted.push_back(p->pts);
    std::sort(sorted.begin(), sorted.end());
    // The delay never shrinks and carries over to later groups, so the step between pts and dts
    // does not move back between them.
    for (size_t i = 0; i < group.size(); ++i)
        w.reorderDelay = std::max(w.reorderDelay, sorted[i] - group[i]->pts);
    int32_t result = 0;
    for (size_t i = 0; i < group.size(); ++i) {
        AVPacket* p = group[i];
        int64_t dts = sorted[i] - w.reorderDelay;
        // Decoding times must rise from packet to packet. A delay that has just grown, or two
        // equal pts, would break that. With delay 0 and pts 5, 5 the first dts is 5 and the second
        // is raised to 6, which then moves its pts to 6 as well.
        if (w.lastWrittenDts != AV_NOPTS_VALUE && dts <= w.lastWrittenDts)
            dts = w.lastWrittenDts + 1;
        if (dts > p->pts) {
            // Shown a little late rather than written as a file no player
            // accepts (a picture presented before it is decoded).
            if (w.movedPresentationTimes++ == 0)
                av_log(&logClass, AV_LOG_WARNING,
                       "(%u) copied video packet (%lld) presented before it can be decoded: moved to %lld\n",
                       instance, (long long)p->pts, (long long)dts);
            p->pts = dts;
        }
        p->dts = dts;
        // After one failure the remaining packets are only freed, and the first error is returned.
        if (result >= 0) {
            const int ret = WritePacketRescaled(output, w.stream, w.codec, p);
            if (ret < 0) {
                av_log(&logClass, AV_LOG_ERROR, "(%u) write video packet (%lld, %lld, %d) to muxer: (%d) %s\n",
                       instance, (long long)p->pts, (long long)p->dts, p->size, ret, AvErrorText(ret).c_str());
                result = ret;
            } else {
                w.lastWrittenDts = dts;
            }
        }
        av_packet_free(&p);
    }
    return result;
}

// Common path of both WriteVideoPacket variants. Returns 1 when the packet was written or held, 0
// when it was empty, and a negative error otherwise. `packet` may come back empty or with shifted
// stamps.
int32_t OutputMuxerContext::WriteVideoPacketRef(AVPacket* packet, int64_t timeMs)
{
    VideoStreamWriter& w = *videoStreams.front().writer;
    if (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE) {
        // A copied packet with its presentation time: held for its decoding
        // time (see the header).
        const int64_t t = timeMs == -1 ? w.packetCounter : av_rescale_q_rnd(timeMs, kMs, w.codec->time_base, kRounding);
        // A time of -1 means the packet's running number is used as its time. The count also
        // advances for empty packets, so they leave a gap and later pictures keep their places.
        ++w.packetCounter;
        if (packet->size <= 0)
            return 0;
        int ret = 0;
        // A keyframe closes the group before it, since pts values are sorted within one group
        // only.
        if ((packet->flags & AV_PKT_FLAG_KEY) && !w.reorderGroup.empty())
            ret = FlushReorderGroup(w);
        AVPacket* held = av_packet_alloc();
        if (!held)
            return AVERROR(ENOMEM);
        // Moves the contents into the held packet and leaves the caller an empty one, which it can
        // still free as usual.
        av_packet_move_ref(held, packet);
        held->pts = t;
        w.reorderGroup.push_back(held);
        // Without this limit, a stream with no further keyframe would be held in memory until the
        // trailer.
        if (w.reorderGroup.size() >= kReorderGroupLimit) {
            const int flushed = FlushReorderGroup(w);
            // An error from the first flush takes precedence over the result of the second.
            if (ret >= 0)
                ret = flushed;
        }
        return ret < 0 ? ret : 1;
    }
    // Packets that bring their own stamps are written at once, so the held ones, which came
    // earlier, have to go out first.
    if (!w.reorderGroup.empty()) {
        if (const int ret = FlushReorderGroup(w); ret < 0)
            return ret;
    }
    // A dts that does not follow the last one written is moved just past it, and pts moves by the
    // same amount to keep their distance. With 10 written last, dts 8 and pts 9 shift by 3 to 11
    // and 12.
    if (w.lastWrittenDts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE && w.lastWrittenDts >= packet->dts) {
        const int64_t shift = w.lastWrittenDts + 1 - packet->dts;
        packet->dts += shift;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += shift;
    }
    int ret = 0;
    if (packet->size > 0) {
        ret = WritePacketRescaled(output, w.stream, w.codec, packet);
        if (ret < 0)
            av_log(&logClass, AV_LOG_ERROR, "(%u) write video packet (%lld, %lld, %d) to muxer: (%d) %s\n", instance,
                   (long long)packet->pts, (long long)timeMs, packet->size, ret, AvErrorText(ret).c_str());
        else {
            w.lastWrittenDts = packet->dts;
            ret = 1;
        }
    }
    ++w.packetCounter;
    return ret;
}

// Encodes one picture into the first video stream, scaling or converting it first if it differs
// from what the encoder takes. Returns 1 if a packet was written, 0 if the encoder gave none yet,
// and a negative value on error.
int32_t OutputMuxerContext::WriteVideoFrame(const AVFrame* source, int64_t timeMs)
{
    if (!output || !output->pb || videoStreams.empty() || !source)
        return -1;
    VideoStreamWriter& w = *videoStreams.front().writer;
    // The clone shares the picture data but has its own stamps and format field, so the caller's
    // frame stays unchanged.
    AVFrame* frame = av_frame_clone(source);
    if (!frame)
        return AVERROR(ENOMEM);
    const int64_t n = timeMs == -1 ? w.packetCounter : av_rescale_q_rnd(timeMs, kMs, w.codec->time_base, kRounding);
    // Encoders need rising timestamps. A frame that falls on or before the previous one is put one
    // unit after it: with 5 used last, another 5 becomes 6.
    frame->pts = n > w.lastFrameTimestamp ? n : w.lastFrameTimestamp + 1;
    frame->pkt_dts = frame->pts;
    // Known from the second frame on, this is the distance to the previous frame. It serves as the
    // duration of packets for which the encoder states none.
    if (w.framesSent++ > 0)
        w.frameSpacing = frame->pts - w.lastFrameTimestamp;
    w.lastFrameTimestamp = frame->pts;
    if (!avcodec_is_open(w.codec)) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) codec is not open.\n", instance);
        av_frame_free(&frame);
        return AVERROR(EFAULT);
    }
    const AVPixelFormat streamFormat = w.codec->pix_fmt;
    // Both formats are compared after PlainPixelFormat, so two that it maps to the same value need
    // no scaler. EncodeVideo handles a remaining difference in the format field.
    const AVPixelFormat from = PlainPixelFormat(static_cast<AVPixelFormat>(frame->format));
    const AVPixelFormat to = PlainPixelFormat(streamFormat);
    int ret;
    if (frame->width == w.codec->width && frame->height == w.codec->height && from == to) {
        ret = EncodeVideo(w, frame);
    } else {
        const int64_t inPixels = int64_t(frame->width) * frame->height;
        const int64_t outPixels = int64_t(w.codec->width) * w.codec->height;
        // An unchanged size means only the pixel format differs, so point sampling is enough.
        // Going from 1280 x 720 to 1920 x 1080 raises the pixel count and uses bicubic; shrinking,
        // or the same count in another shape, uses Lanczos.
        const int flags = inPixels == outPixels && frame->width == w.codec->width ? SWS_POINT
                          : outPixels > inPixels                                  ? SWS_BICUBIC
                                                                                  : SWS_LANCZOS;
        // sws_getCachedContext returns the old context if the parameters are the same; otherwise
        // it frees it and builds another. The result must therefore replace w.scaler, even when it
        // is null.
        w.scaler = sws_getCachedContext(w.scaler, frame->width, frame->height, from, w.codec->width, w.codec->height,
                                        to, flags, nullptr, nullptr, nullptr);
        if (!w.scaler) {
            av_log(&logClass, AV_LOG_ERROR, "(%u) no sws from %s to %s\n", instance, PixelFormatName(frame->format),
                   PixelFormatName(streamFormat));
            av_frame_free(&frame);
            return -1;
        }
        // One destination picture is allocated on first use and kept for later frames, as the
        // encoder's size and format do not change.
        if (!w.converted) {
            w.converted = AllocSharedAVFrame(w.codec->width, w.codec->height, streamFormat, true);
            if (!w.converted) {
                av_log(&logClass, AV_LOG_ERROR, "(%u) create sws frame: oom\n", instance);
                av_frame_free(&frame);
                return -1;
            }
        }
        // The encoder may still hold the last converted picture.
        if ((ret = av_frame_make_writable(w.converted.get())) < 0) {
            av_frame_free(&frame);
            return ret;
        }
        const int lines = sws_scale(w.scaler, frame->data, frame->linesize, 0, frame->height, w.converted->data,
                                    w.converted->linesize);
        // sws_scale returns the number of lines it wrote; a different count means the picture is
        // incomplete, so it is not encoded.
        if (lines != w.codec->height) {
            av_frame_free(&frame);
            return -1;
        }
        av_frame_copy_props(w.converted.get(), frame);
        w.converted->pts = frame->pts;
        ret = EncodeVideo(w, w.converted.get());
    }
    av_frame_free(&frame);
    return ret;
}

// Sends one picture and fetches at most one packet. Packets the encoder still holds come out on
// later calls or when WriteTrailer drains it.
int32_t OutputMuxerContext::EncodeVideo(VideoStreamWriter& w, AVFrame* frame)
{
    const int label = frame->format;
    if (frame->format != w.codec->pix_fmt)
        frame->format = w.codec->pix_fmt; // a full-range twin sent under the stream's label
    int ret = avcodec_send_frame(w.codec, frame);
    // The format is put back whatever the result was, so the frame again describes itself as it
    // did on entry.
    frame->format = label;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return AVERROR(ENOMEM);
    if (ret >= 0)
        ret = avcodec_receive_packet(w.codec, packet);
    // The encoder wants more input before it can deliver a packet, which is not an error.
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
        av_packet_free(&packet);
        return 0;
    }
    if (ret < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) encode video frame (%lld): (%d) %s\n", instance, (long long)frame->pts,
               ret, AvErrorText(ret).c_str());
        av_packet_free(&packet);
        return ret;
    }
    if (packet->pts == 0 || packet->pts == AV_NOPTS_VALUE)
        packet->pts = frame->pts;
    if (packet->dts == 0)
        packet->dts = frame->pts;
    if (packet->duration <= 0)
        packet->duration = w.frameSpacing;
    ret = 0;
    if (packet->size > 0) {
        ret = WritePacketRescaled(output, w.stream, w.codec, packet);
        if (ret < 0)
            av_log(&logClass, AV_LOG_ERROR, "(%u) write video packet (%lld, %lld, %d) to muxer: (%d) %s\n", instance,
                   (long long)packet->pts, (long long)frame->pts, packet->size, ret, AvErrorText(ret).c_str());
        else {
            // Still in the codec's time base, because WritePacketRescaled converted only its
            // clone.
            w.lastWrittenDts = packet->dts;
            ret = 1;
        }
    }
    ++w.packetCounter;
    av_packet_free(&packet);
    return ret;
}

// Writes one audio packet that is already encoded. Its time is the number of samples before it, so
// with 1024 samples per packet the third one starts at 2048. The count is used directly as a
// stamp, which presupposes a codec time base of 1/sample rate.
int32_t OutputMuxerContext::WriteAudioPacket(const uint8_t* data, int size, uint32_t samples)
{
    if (!output || !output->pb || audioStreams.empty())
        return -1;
    AudioStreamWriter& w = *audioStreams.front().writer;
    AVPacket* over = av_packet_alloc();
    AVPacket* packet = av_packet_alloc();
    int ret = over && packet ? 0 : AVERROR(ENOMEM);
    if (ret == 0) {
        over->data = const_cast<uint8_t*>(data);
        over->size = data ? size : 0;
        // As with video, the bytes are copied, because `over` has no buffer reference of its own.
        ret = av_packet_ref(packet, over);
    }
    if (ret >= 0) {
        packet->pts = packet->dts = w.samplePosition;
        packet->duration = samples;
        ret = WritePacketRescaled(output, w.stream, w.codec, packet);
        if (ret < 0)
            av_log(&logClass, AV_LOG_ERROR, "(%u) write audio packet (%d, %u) to muxer: (%d) %s\n", instance, size,
                   samples, ret, AvErrorText(ret).c_str());
        else
            ret = 1;
    }
    // Advances after a failure too, so the packets that follow keep their places in time.
    w.samplePosition += samples;
    av_packet_free(&over);
    av_packet_free(&packet);
    return ret;
}

// Encodes one audio frame, resampling it first unless it already matches the encoder. The result
// of the chosen handler is returned: negative on error, otherwise 0 or more.
int32_t OutputMuxerContext::WriteAudioFrame(const AVFrame* frame)
{
    if (!output || !output->pb || audioStreams.empty() || !frame)
        return -1;
    AudioStreamWriter& w = *audioStreams.front().writer;
    if (!avcodec_is_open(w.codec))
        return AVERROR(EFAULT);
    // Only the number of channels is compared here, not their arrangement, so a frame with the
    // same count in another layout goes in unconverted.
    if (frame->format == w.codec->sample_fmt && frame->ch_layout.nb_channels == w.codec->ch_layout.nb_channels &&
        frame->sample_rate == w.codec->sample_rate)
        return (w.*w.handler)(frame);
    int ret;
    // The input may change in mid-stream. Convert would refuse such a frame with AVERROR(EFAULT),
    // so the resampler is reset and configured again for the new input.
    if (w.resampler.IsConfigured() &&
        (av_channel_layout_compare(&frame->ch_layout, &w.resampler.inLayout()) != 0 ||
         frame->sample_rate != w.resampler.inRate() || frame->format != w.resampler.inFormat()))
        w.resampler.Reset();
    if (!w.resampler.IsConfigured()) {
        ret = w.resampler.Configure(frame->ch_layout, frame->sample_rate, frame->format, w.codec->ch_layout,
                                    w.codec->sample_rate, w.codec->sample_fmt);
        if (ret < 0) {
            av_log(&logClass, AV_LOG_ERROR, "(%u) init audio resampler failed.\n", instance);
            return ret;
        }
    }
    // Allocated at the first conversion and reused; Convert releases its previous contents, and
    // the writer's destructor frees it.
    if (!w.resampled && !(w.resampled = av_frame_alloc()))
        return AVERROR(ENOMEM);
    if ((ret = w.resampler.Convert(frame, w.resampled)) < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) resample audio frame (%lld, %d): (%d)\n", instance,
               (long long)frame->pts, frame->nb_samples, ret);
        return ret;
    }
    // Convert copies the frame's properties, so the pts that FixedSizeFrame reads is still that of
    // the incoming frame.
    return (w.*w.handler)(w.resampled);
}

// Brings out everything still waiting, in order: held video packets, pictures inside the video
// encoders, leftover audio samples and audio encoder packets. The container's trailer comes last.
int32_t OutputMuxerContext::WriteTrailer()
{
    if (!output || !output->pb)
        return -1;
    int32_t held = 0;
    for (auto& e : videoStreams) {
        VideoStreamWriter& w = *e.writer;
        if (!w.reorderGroup.empty() && (held = FlushReorderGroup(w)) < 0)
            break;
    }
    // If held packets cannot be written, the encoders are not drained and no trailer is written.
    if (held < 0)
        return held;
    for (auto& e : videoStreams) {
        VideoStreamWriter& w = *e.writer;
        DrainEncoder(w.codec, [&](AVPacket* p) {
            // Encoders without packet durations get the last known distance between frames, as in
            // EncodeVideo.
            if (p->duration <= 0)
                p->duration = w.frameSpacing;
            if (WritePacketRescaled(output, w.stream, w.codec, p) >= 0)
                w.lastWrittenDts = p->dts;
        });
    }
    for (auto& e : audioStreams) {
        AudioStreamWriter& w = *e.writer;
        // Samples that did not fill a whole frame are encoded only if the encoder accepts a short
        // last frame; otherwise they are left out.
        if (w.store && w.store->nb_samples > 0 && avcodec_is_open(w.codec) &&
            (w.codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            // A separate frame is allocated at the exact length, since the store's buffer is sized
            // for a full frame.
            AVFrame* last = av_frame_alloc();
            if (last) {
                last->format = w.store->format;
                av_channel_layout_copy(&last->ch_layout, &w.store->ch_layout);
                last->sample_rate = w.store->sample_rate;
                last->nb_samples = w.store->nb_samples;
                if (av_frame_get_buffer(last, 0) >= 0 &&
                    av_samples_copy(last->extended_data, w.store->extended_data, 0, 0, last->nb_samples,
                                    last->ch_layout.nb_channels, static_cast<AVSampleFormat>(last->format)) >= 0) {
                    // Marks the store as empty, so these samples cannot be encoded a second time.
                    w.store->nb_samples = 0;
                    // The short frame follows the last full one of the run.
                    last->pts = w.anchor + w.SamplesToCodec(w.samplePosition);
                    last->pkt_duration = last->nb_samples;
                    w.EncodeFrame(last);
                }
                av_frame_free(&last);
            }
        }
        // These packets keep the encoder's own stamps unless WriteEncoded has to move them
        // forward.
        DrainEncoder(w.codec, [&](AVPacket* p) { w.WriteEncoded(p, false, 0); });
    }
    const int ret = av_write_trailer(output);
    if (ret < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) write trailer: (%d) %s\n", instance, ret, AvErrorText(ret).c_str());
        return ret;
    }
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) write trailer: ok\n", instance);
    return 0;
}

// Releases everything without writing a trailer. It is harmless on an object that was never
// opened, and can be repeated.
void OutputMuxerContext::Close()
{
    for (auto& e : videoStreams) {
        sws_freeContext(e.writer->scaler);
        e.writer->converted.reset();
        // The entry holds a copy of this pointer that now dangles; clearing the lists below
        // removes it before anything can use it.
        avcodec_free_context(&e.writer->codec);
    }
    for (auto& e : audioStreams)
        avcodec_free_context(&e.writer->codec);
    // Destroys the writers, and with them held packets and audio frames. They also point to
    // streams of `output`, so they go before it is freed.
    videoStreams.clear();
    audioStreams.clear();
    if (output) {
        // Formats with AVFMT_NOFILE do their own input and output, so pb is not closed for them.
        if (output->pb && !(output->oformat->flags & AVFMT_NOFILE))
            avio_closep(&output->pb);
        avformat_free_context(output);
        output = nullptr;
    }
}

// ---------------------------------------------------------------------------

AudioStreamWriter::~AudioStreamWriter()
{
    av_frame_free(&resampled);
    av_frame_free(&store);
}

// Converts a sample count to the codec's time base. Callers pass running totals rather than adding
// up rounded durations, which would drift: at 48000 Hz in 1/1000, 1024 samples are 21 but 3072 are
// 64, not 63.
int64_t AudioStreamWriter::SamplesToCodec(int64_t samples) const
{
    return av_rescale_q_rnd(samples, AVRational{1, codec->sample_rate}, codec->time_base, kRounding);
}

// Passes a frame on at its own length. Its time comes from the samples encoded so far, and the
// incoming pts is not used.
int AudioStreamWriter::VariableSizeFrame(const AVFrame* source)
{
    AVFrame* frame = av_frame_clone(source);
    if (!frame)
        return AVERROR(ENOMEM);
    // EncodeFrame adds this frame's samples to samplePosition, so the next frame starts where this
    // one ends.
    frame->pts = SamplesToCodec(samplePosition);
    const int ret = EncodeFrame(frame);
    av_frame_free(&frame);
    return ret;
}

// Cuts incoming audio into frames of exactly F samples and keeps the rest in the store, which
// holds fewer than F between successful calls. With F 1024, 200 stored and 2000 incoming, the
// first frame takes 200 + 824 and the second 1024, leaving 152 to store.
int AudioStreamWriter::FixedSizeFrame(const AVFrame* in)
{
    const int F = frameSize;
    const int c = store->nb_samples;
    const int d = in->nb_samples;
    const int channels = store->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(store->format);
    // Not enough for a frame yet: the samples are appended after the c already stored, and nothing
    // is encoded.
    if (c + d < F) {
        if (av_frame_make_writable(store) < 0)
            return AVERROR(ENOMEM);
        av_samples_copy(store->extended_data, in->extended_data, c, 0, d, channels, format);
        store->nb_samples = c + d;
        return 0;
    }
    // The stored samples came before the incoming frame's first one: the
    // encoded frame starts c samples before the incoming frame's time.
    samplePosition = 0;
    // The incoming pts is in milliseconds. At 48000 Hz with a 1/48000 time base, pts 100 is 4800;
    // with 200 samples stored, the run starts at 4600. Taking the time anew for each run follows
    // gaps in the input.
    anchor = av_rescale_q_rnd(in->pts, kMs, codec->time_base, kRounding) - SamplesToCodec(c);
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    frame->format = format;
    av_channel_layout_copy(&frame->ch_layout, &store->ch_layout);
    frame->sample_rate = store->sample_rate;
    int used = 0;
    int ret = 0;
    bool first = true;
    // The first round is certain, as the short case has returned above. Later rounds need a full F
    // samples from the incoming frame alone.
    while (ret >= 0 && (first ? c + d >= F : d - used >= F)) {
        frame->nb_samples = F;
        // Each round gets a new buffer, because the encoder may keep a reference to the one it was
        // sent.
        if ((ret = av_frame_get_buffer(frame, 0)) < 0)
            break;
        if (first) {
            av_samples_copy(frame->extended_data, store->extended_data, 0, 0, c, channels, format);
            av_samples_copy(frame->extended_data, in->extended_data, c, 0, F - c, channels, format);
            store->nb_samples = 0;
            used = F - c;
            first = false;
        } else {
            av_samples_copy(frame->extended_data, in->extended_data, 0, used, F, channels, format);
            used += F;
        }
        // samplePosition started at 0 for this run and grows by F in each EncodeFrame, so with an
        // anchor of 4600 the second frame is stamped 5624.
        frame->pts = anchor + SamplesToCodec(samplePosition);
        frame->pkt_duration = F;
        ret = EncodeFrame(frame);
        // Unreferencing also clears format, layout and rate, which the next av_frame_get_buffer
        // needs, so they are set again.
        av_frame_unref(frame);
        frame->format = format;
        av_channel_layout_copy(&frame->ch_layout, &store->ch_layout);
        frame->sample_rate = store->sample_rate;
    }
    av_frame_free(&frame);
    if (ret < 0)
        return ret;
    // What is left is shorter than F and goes to the start of the store, which the first round
    // emptied. If nothing is left, the store stays empty.
    if (d > used) {
        if (av_frame_make_writable(store) < 0)
            return AVERROR(ENOMEM);
        av_samples_copy(store->extended_data, in->extended_data, 0, used, d - used, channels, format);
        store->nb_samples = d - used;
    }
    return 0;
}

// Sends one frame and writes every packet the encoder has ready. Returns 1 if packets were
// written, 0 if the encoder only took the frame, and a negative error otherwise.
int AudioStreamWriter::EncodeFrame(AVFrame* frame)
{
    OutputMuxerContext& o = *owner;
    int ret = avcodec_send_frame(codec, frame);
    if (ret < 0) {
        av_log(&o.logClass, AV_LOG_ERROR, "(%u) encode audio frame (%lld, %d): (%d) %s\n", o.instance,
               (long long)frame->pts, frame->nb_samples, ret, AvErrorText(ret).c_str());
    } else {
        AVPacket* packet = av_packet_alloc();
        ret = packet ? avcodec_receive_packet(codec, packet) : AVERROR(ENOMEM);
        if (ret == AVERROR(EAGAIN)) {
            ret = 0;
        } else if (ret < 0) {
            av_log(&o.logClass, AV_LOG_ERROR, "(%u) receive audio packet (%lld, %d): (%d) %s\n", o.instance,
                   (long long)frame->pts, frame->nb_samples, ret, AvErrorText(ret).c_str());
        } else {
            // The first packet is given the time of the frame just sent; further packets from the
            // same call keep the encoder's stamps.
            ret = WriteEncoded(packet, true, frame->pts);
            while (ret >= 0) {
                av_packet_unref(packet);
                const int r = avcodec_receive_packet(codec, packet);
                if (r == AVERROR(EAGAIN)) {
                    // At least one packet has been written by now, so running out of packets
                    // counts as success.
                    ret = 1;
                    break;
                }
                if (r < 0) {
                    ret = r;
                    break;
                }
                ret = WriteEncoded(packet, false, 0);
            }
        }
        av_packet_free(&packet);
    }
    // Counted even if encoding failed, so later frames keep their correct time.
    samplePosition += frame->nb_samples;
    return ret;
}

// Stamps and writes one encoded packet and remembers where it ends. With lastEnd at 3072, a
// drained packet with dts 2048 is written at 3072.
int AudioStreamWriter::WriteEncoded(AVPacket* packet, bool ownStamp, int64_t stamp)
{
    if (ownStamp)
        packet->pts = packet->dts = stamp;
    // Packets the encoder hands out with its own (delay-shifted) times, as
    // when it is drained, must not go back before the last one written.
    if (lastEnd != AV_NOPTS_VALUE && (packet->dts == AV_NOPTS_VALUE || packet->dts < lastEnd))
        packet->pts = packet->dts = lastEnd;
    const int ret = WritePacketRescaled(owner->output, stream, codec, packet);
    if (ret < 0) {
        av_log(&owner->logClass, AV_LOG_ERROR, "(%u) write audio packet (%lld, %lld, %d) to muxer: (%d) %s\n",
               owner->instance, (long long)packet->pts, (long long)packet->dts, packet->size, ret,
               AvErrorText(ret).c_str());
        return ret;
    }
    // Without a duration from the encoder, a full frame is assumed for fixed-size encoders.
    // Otherwise it is 0, and the next packet may start at the same time as this one.
    const int64_t duration = packet->duration > 0 ? packet->duration : (frameSize > 0 ? SamplesToCodec(frameSize) : 0);
    lastEnd = packet->dts + duration;
    return 1;
}

} // namespace ffmpeg
