/*
 * Decodes compressed video in software through FFmpeg and hands out pictures in the format the
 * caller asked for. Init opens the decoder, SetOutputFormat picks the format, SendPacket feeds
 * data and ReceiveFrame is polled until it returns null. A picture that already fits is returned
 * as decoded, another goes through Convert into a second, reused frame. Both frames belong to the
 * object, and nothing here locks, so calls must not overlap.
 */
#include "snapshot/swvideodecodercontext.h"

#include "core/utils/ffmpeg_log.h"
#include "player/codec/ffmpeg_codec.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <atomic>

namespace ffmpeg {
namespace {

const AVClass kVideoDecoderClass = MakeLogClass("v dec");

std::atomic<uint32_t> g_instances{0};

} // namespace

// The packet only borrows the bytes: without a buffer reference, freeing it leaves them alone, so
// they must outlive the send. The size must fit an int. Returns null when allocation fails.
PacketPtr PicturePacket(const uint8_t* data, size_t size, bool key)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return packet;
    packet->data = const_cast<uint8_t*>(data);
    packet->size = static_cast<int>(size);
    packet->pts = AV_NOPTS_VALUE;
    packet->dts = AV_NOPTS_VALUE;
    packet->pos = -1;
    if (key)
        packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

// av_log expects the address of a pointer to an AVClass, which is why the log calls pass &class_.
// The number, counted from 1, tells the log lines of several decoders apart.
SwVideoDecoderContext::SwVideoDecoderContext() : class_(&kVideoDecoderClass), instance_(++g_instances) {}

SwVideoDecoderContext::~SwVideoDecoderContext()
{
    Uninit();
}

int32_t SwVideoDecoderContext::Init(int32_t codecId, const std::string& options)
{
    const auto id = static_cast<AVCodecID>(codecId);
    av_log(&class_, AV_LOG_VERBOSE, "(%u) init: %s %u %s\n", instance_, avcodec_get_name(id), 1u, options.c_str());
    // Uninit also forgets the output format, so after a second Init SetOutputFormat must be called
    // again. If this Init then fails, the earlier decoder is gone too.
    if (initialized_) {
        av_log(&class_, AV_LOG_WARNING, "(%u) uninit before reinit.\n", instance_);
        Uninit();
    }
    if (codecId == 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) invalid codec id: %s\n", instance_, avcodec_get_name(id));
        return ZCOM_E_INVALIDARG;
    }
    if (avcodec_get_type(id) != AVMEDIA_TYPE_VIDEO)
        return ZCOM_E_INVALIDARG;
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (!decoder) {
        av_log(&class_, AV_LOG_ERROR, "(%u) no decoder for %s\n", instance_, avcodec_get_name(id));
        return ZCOM_E_NOTSUPPORTED;
    }
    av_log(&class_, AV_LOG_VERBOSE, "(%u) found %s (%s) decoder for codec %s\n", instance_, decoder->name,
           decoder->long_name ? decoder->long_name : "", avcodec_get_name(id));
    // A text that does not parse opens nothing: a decoder with half its
    // options would be a guess.
    AVDictionary* dict = nullptr;
    // Pairs are split at semicolons, so "threads=2;flags=low_delay" gives two entries. Entries
    // read before a parse error stay in the dictionary, hence the free on this path as well.
    if (!options.empty() && av_dict_parse_string(&dict, options.c_str(), "=", ";", 0) < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) invalid options: %s\n", instance_, options.c_str());
        av_dict_free(&dict);
        return ZCOM_E_INVALIDARG;
    }
    AVCodecContext* raw = avcodec_alloc_context3(decoder);
    if (!raw) {
        av_log(&class_, AV_LOG_ERROR, "(%u) create codec ctx: oom\n", instance_);
        av_dict_free(&dict);
        Uninit();
        return ZCOM_E_OUTOFMEMORY;
    }
    context_.reset(raw, [](AVCodecContext* c) { avcodec_free_context(&c); });
    raw->codec_type = AVMEDIA_TYPE_VIDEO;
    raw->codec_id = id;
    raw->thread_count = 1;
    // Options come after the default of one thread, so they can override it. Accepted entries
    // leave the dictionary; the others go on to avcodec_open2.
    av_opt_set_dict2(raw, &dict, AV_OPT_SEARCH_CHILDREN);
    // A thread count of 0 asks FFmpeg to choose; that is left standing only for decoders with
    // frame threading.
    if (raw->thread_count == 0 && !(decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS))
        raw->thread_count = 1;
    // Set after the options, so a thread type given there has no effect.
    raw->thread_type = id == AV_CODEC_ID_HEVC ? FF_THREAD_SLICE : FF_THREAD_FRAME;
    // An unset profile is negative in FFmpeg, so it is caught here together with 0.
    if (id == AV_CODEC_ID_HEVC && raw->profile <= 0) {
        const char* name = avcodec_profile_name(id, raw->profile);
        av_log(&class_, AV_LOG_VERBOSE, "(%u) patch profile %d (%s) to main for hevc\n", instance_, raw->profile,
               name ? name : "unknown_profile");
        raw->profile = 1; // Main
    }
    const int rc = avcodec_open2(raw, decoder, &dict);
    if (rc < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) open %s for %s decoder: (%d) %s\n", instance_, decoder->name,
               avcodec_get_name(id), rc, AvErrorText(rc).c_str());
        av_dict_free(&dict);
        Uninit();
        return ZCOM_E_FAILED;
    }
    char description[256] = {};
    avcodec_string(description, sizeof description, raw, 0);
    av_log(&class_, AV_LOG_INFO, "(%u) %s\n", instance_, description);
    char* rest = nullptr;
    // What is still in the dictionary after opening was recognised by nobody. It is worth a
    // warning but does not fail Init.
    if (av_dict_count(dict) > 0 && av_dict_get_string(dict, &rest, '=', ';') >= 0 && rest)
        av_log(&class_, AV_LOG_WARNING, "(%u) remain options (unaccepted): %s\n", instance_, rest);
    av_freep(&rest);
    av_dict_free(&dict);
    av_log(&class_, AV_LOG_VERBOSE, "(%u) decoder pix_fmt: %s\n", instance_, PixelFormatName(raw->pix_fmt));
    frame_ = av_frame_alloc();
    if (!frame_) {
        av_log(&class_, AV_LOG_ERROR, "(%u) create frame: oom\n", instance_);
        Uninit();
        return ZCOM_E_OUTOFMEMORY;
    }
    // Set last, so that a failure on the way never leaves a half-built decoder that SendPacket
    // would accept.
    initialized_ = true;
    codecId_ = codecId;
    av_log(&class_, AV_LOG_VERBOSE, "(%u) init %s %d: ok\n", instance_, avcodec_get_name(id), raw->thread_count);
    return 0;
}

// An unsupported format leaves the previous choice in force. Otherwise the size falls back to that
// of the source, and the converted frame is freed, so a pointer to it from ReceiveFrame is no
// longer valid.
int32_t SwVideoDecoderContext::SetOutputFormat(AVPixelFormat format)
{
    if (!sws_isSupportedOutput(format))
        return ZCOM_E_NOTSUPPORTED;
    wantedWidth_ = 0;
    wantedHeight_ = 0;
    wantedFormat_ = format;
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&output_);
    return 0;
}

int32_t SwVideoDecoderContext::SendPacket(const AVPacket* packet)
{
    if (!initialized_) {
        av_log(&class_, AV_LOG_ERROR, "(%u) decode: not inited.\n", instance_);
        return ZCOM_E_FAIL;
    }
    const int rc = avcodec_send_packet(context_.get(), packet);
    // A null packet starts draining, and repeating it yields AVERROR_EOF, which counts as success.
    // A full decoder (EAGAIN) is reported as a failure, so pictures have to be fetched between
    // packets.
    if (rc < 0 && !(packet == nullptr && rc == AVERROR_EOF)) {
        av_log(&class_, AV_LOG_ERROR, "(%u) decode packet (%d): (%d) %s\n", instance_, packet ? packet->size : 0, rc,
               AvErrorText(rc).c_str());
        return ZCOM_E_FAILED;
    }
    return 0;
}

int32_t SwVideoDecoderContext::SendEndOfStream()
{
    return SendPacket(nullptr);
}

// Drops buffered packets and pictures. It also lets a decoder that was drained by SendEndOfStream
// take packets again.
void SwVideoDecoderContext::Flush()
{
    if (initialized_)
        avcodec_flush_buffers(context_.get());
}

// A negative format and a zero width or height mean "as the source". Formats that PlainPixelFormat
// maps to the same value count as equal, since their pixel layout needs no scaler.
bool SwVideoDecoderContext::NeedsConversion(const AVFrame* frame) const
{
    if (wantedFormat_ < 0 && wantedWidth_ == 0 && wantedHeight_ == 0)
        return false;
    const int width = wantedWidth_ ? wantedWidth_ : frame->width;
    const int height = wantedHeight_ ? wantedHeight_ : frame->height;
    const int format = wantedFormat_ >= 0 ? wantedFormat_ : frame->format;
    return width != frame->width || height != frame->height ||
           PlainPixelFormat(static_cast<AVPixelFormat>(format)) !=
               PlainPixelFormat(static_cast<AVPixelFormat>(frame->format));
}

bool SwVideoDecoderContext::Convert()
{
    const int width = wantedWidth_ ? wantedWidth_ : frame_->width;
    const int height = wantedHeight_ ? wantedHeight_ : frame_->height;
    const int format = wantedFormat_ >= 0 ? wantedFormat_ : frame_->format;
    const auto srcFormat = PlainPixelFormat(static_cast<AVPixelFormat>(frame_->format));
    const auto dstFormat = PlainPixelFormat(static_cast<AVPixelFormat>(format));
    int flags = SWS_POINT;
    // Point sampling is enough while the size stays. By pixel count, 1920x1080 (2073600) to
    // 640x360 (230400) takes Lanczos, the reverse bicubic. The 64-bit products cannot overflow.
    if (width != frame_->width || height != frame_->height)
        flags = int64_t(width) * height > int64_t(frame_->width) * frame_->height ? SWS_BICUBIC : SWS_LANCZOS;
    // Returns the same scaler while all parameters match, else frees it and builds another. The
    // old pointer must therefore be overwritten even when the result is null.
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, srcFormat, width, height, dstFormat, flags,
                                   nullptr, nullptr, nullptr);
    if (!scaler_) {
        av_log(&class_, AV_LOG_ERROR, "(%u) no sws from %s to %s\n", instance_, PixelFormatName(frame_->format),
               PixelFormatName(format));
        return false;
    }
    // The plain twin of a full-range format would be read as studio range
    // and lose contrast: tell the scaler the source's range.
    const bool fullRange = frame_->color_range == AVCOL_RANGE_JPEG ||
                           PlainPixelFormat(static_cast<AVPixelFormat>(frame_->format)) != frame_->format;
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // A reused scaler still has the range set for an earlier picture, so the range is compared for
    // each one. 1 stands for full range, 0 for studio range.
    if (sws_getColorspaceDetails(scaler_, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0 &&
        srcRange != int(fullRange))
        sws_setColorspaceDetails(scaler_, inv, fullRange ? 1 : 0, table, dstRange, brightness, contrast, saturation);
    if (!output_ || output_->width != width || output_->height != height || output_->format != format) {
        av_frame_free(&output_);
        output_ = av_frame_alloc();
        if (output_) {
            output_->width = width;
            output_->height = height;
            output_->format = format;
        }
        if (!output_ || av_frame_get_buffer(output_, 64) < 0) {
            av_log(&class_, AV_LOG_ERROR, "(%u) create sws frame: oom\n", instance_);
            av_frame_free(&output_);
            return false;
        }
    }
    // If someone still holds a reference to the previous picture, this moves output_ to a fresh
    // buffer, so that their pixels are not overwritten.
    if (av_frame_make_writable(output_) < 0)
        return false;
    if (sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, output_->data, output_->linesize) < 0)
        return false;
    // Carries over timestamps and other metadata, which sws_scale does not touch.
    av_frame_copy_props(output_, frame_);
    return true;
}

// The result is FFmpeg's own code: EAGAIN asks for another packet, AVERROR_EOF ends a drain. The
// returned frame stays owned here and is valid only until the next call that receives, changes the
// format or uninitialises; do not free it.
AVFrame* SwVideoDecoderContext::ReceiveFrame(int32_t* result)
{
    if (!initialized_) {
        if (result)
            *result = ZCOM_E_FAIL;
        return nullptr;
    }
    for (;;) {
        const int rc = avcodec_receive_frame(context_.get(), frame_);
        if (result)
            *result = rc;
        if (rc < 0) {
            if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
                av_log(&class_, AV_LOG_ERROR, "(%u) receive frame: (%d) %s\n", instance_, rc, AvErrorText(rc).c_str());
            return nullptr;
        }
        if (!NeedsConversion(frame_)) {
            // The layout already matches, so only the label changes to the format asked for.
            if (wantedFormat_ >= 0)
                frame_->format = wantedFormat_;
            return frame_;
        }
        if (Convert())
            return output_;
        // The result is overwritten on the next round, so the caller sees the code of the last
        // attempt and learns of a failed conversion only from the log.
        av_frame_unref(frame_); // the picture is lost; try the next one
    }
}

// May run repeatedly or after a partial Init, as each release accepts null. sws_freeContext does
// not clear the pointer, unlike av_frame_free, so scaler_ is reset by hand.
void SwVideoDecoderContext::Uninit()
{
    initialized_ = false;
    codecId_ = 0;
    context_.reset();
    av_frame_free(&frame_);
    wantedWidth_ = 0;
    wantedHeight_ = 0;
    wantedFormat_ = -1;
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&output_);
}

} // namespace ffmpeg
