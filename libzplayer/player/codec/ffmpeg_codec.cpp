#include "ffmpeg_codec.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <cstring>

namespace ffmpeg {

namespace {
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0xD1000002);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003);
constexpr int32_t kFailed = static_cast<int32_t>(0xD1000008);
constexpr int32_t kNotSupported = static_cast<int32_t>(0xD100000A);
constexpr int32_t kUnexpected = static_cast<int32_t>(0xD100FFFF);

std::atomic<uint32_t> g_videoInstances{0};
std::atomic<uint32_t> g_audioInstances{0};

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AVHWDeviceType DeviceTypeOfKind(int32_t kind)
{
    switch (kind) {
    case kDecoderDXVA2: return AV_HWDEVICE_TYPE_DXVA2;
    case kDecoderVAAPI: return AV_HWDEVICE_TYPE_VAAPI;
    case kDecoderVDPAU: return AV_HWDEVICE_TYPE_VDPAU;
    case kDecoderVIDEOTOOLBOX: return AV_HWDEVICE_TYPE_VIDEOTOOLBOX;
    case kDecoderQSV: return AV_HWDEVICE_TYPE_QSV;
    case kDecoderD3D11VA: return AV_HWDEVICE_TYPE_D3D11VA;
    case kDecoderCUDA: return AV_HWDEVICE_TYPE_CUDA;
    default: return AV_HWDEVICE_TYPE_NONE;
    }
}

bool IsFrameKey(const AVFrame* frame)
{
#ifdef AV_FRAME_FLAG_KEY
    return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return frame->key_frame != 0;
#endif
}

bool IsFrameDamaged(const AVFrame* frame)
{
    return frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

// Option texts are key=value pairs separated by ";". A text that does not
// parse opens nothing: a decoder with half its options would be a guess.
bool ParseOptions(void* logContext, uint32_t instance, const std::string& options, AVDictionary** dict)
{
    if (options.empty())
        return true;
    if (av_dict_parse_string(dict, options.c_str(), "=", ";", 0) < 0) {
        av_log(logContext, AV_LOG_ERROR, "(%u) invalid options: %s\n", instance, options.c_str());
        av_dict_free(dict);
        return false;
    }
    return true;
}

// Entries no decoder option took: a misspelt key is worth a line.
void LogRemainingOptions(void* logContext, uint32_t instance, const AVDictionary* dict)
{
    char* text = nullptr;
    if (av_dict_count(dict) > 0 && av_dict_get_string(dict, &text, '=', ';') >= 0 && text)
        av_log(logContext, AV_LOG_WARNING, "(%u) remain options (unaccepted): %s\n", instance, text);
    av_freep(&text);
}
} // namespace

const char* GetHwAccelName(int32_t kind)
{
    switch (kind) {
    case 0: return "SW";
    case 1: return "DXVA2";
    case 2: return "VAAPI";
    case 3: return "VDPAU";
    case 5: return "VIDEOTOOLBOX";
    case 6: return "QSV";
    case 7: return "D3D11VA";
    case 8: return "CUDA";
    case 9: return "RKMPP";
    default: return "Unknown";
    }
}

// ---------------------------------------------------------------- video

VideoDecoderContext::VideoDecoderContext() : instanceNumber(++g_videoInstances) {}

VideoDecoderContext::~VideoDecoderContext()
{
    Uninit();
}

enum AVPixelFormat VideoDecoderContext::GetFormat(AVCodecContext* ctx, const enum AVPixelFormat* formats)
{
    auto* self = static_cast<VideoDecoderContext*>(ctx->opaque);
    for (const enum AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        if (self && *p == self->hwFormat_) {
            self->activeKind = self->requestedKind;
            return *p;
        }
    }
    // The hardware surface is not offered for this stream: decode in software.
    for (const enum AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
            if (self)
                self->activeKind = 0;
            return *p;
        }
    }
    return AV_PIX_FMT_NONE;
}

int32_t VideoDecoderContext::InitSoftware(int32_t kind, const HwDeviceConfig& device, int32_t codec, int32_t width,
                                          int32_t height, uint32_t threads, const std::string& options,
                                          const AVCodecParameters* parameters)
{
    if (initialized) {
        av_log(context_, AV_LOG_VERBOSE, "(%u) %s\n", instanceNumber, "uninit before reinit.");
        Uninit();
    }
    if (codec == 0 || width < 0 || height < 0)
        return kInvalidArg;

    const AVCodec* decoder = nullptr;
    const AVCodec* plain = avcodec_find_decoder(static_cast<AVCodecID>(codec));
    if (kind == kDecoderRKMPP && plain) {
        std::string name = std::string(plain->name) + "_rkmpp";
        decoder = avcodec_find_decoder_by_name(name.c_str());
    } else {
        decoder = plain;
    }
    if (!decoder)
        return kNotSupported;
    if (decoder->type != AVMEDIA_TYPE_VIDEO)
        return kInvalidArg;

    hwFormat_ = AV_PIX_FMT_NONE;
    const AVHWDeviceType deviceType = DeviceTypeOfKind(kind);
    if (deviceType != AV_HWDEVICE_TYPE_NONE) {
        for (int i = 0;; ++i) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, i);
            if (!config)
                break;
            if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && config->device_type == deviceType) {
                hwFormat_ = config->pix_fmt;
                break;
            }
        }
        if (hwFormat_ == AV_PIX_FMT_NONE)
            return kNotSupported;
    }

    context_ = avcodec_alloc_context3(decoder);
    if (!context_)
        return kOutOfMemory;
    if (parameters && avcodec_parameters_to_context(context_, parameters) < 0) {
        avcodec_free_context(&context_);
        return kOutOfMemory;
    }
    context_->opaque = this;
    context_->thread_count = static_cast<int>(threads);
    if (width > 0 && height > 0) {
        context_->width = width;
        context_->height = height;
    }
    if (deviceType != AV_HWDEVICE_TYPE_NONE) {
        // The device text may name a render node; anything else (an adapter
        // index) leaves the choice to libavutil.
        const char* node =
            (!device.deviceName.empty() && device.deviceName[0] == '/') ? device.deviceName.c_str() : nullptr;
        const int rc = av_hwdevice_ctx_create(&hwDevice_, deviceType, node, nullptr, 0);
        if (rc < 0) {
            av_log(context_, AV_LOG_ERROR, "open %s for %s decoder: (%d) %s\n", GetHwAccelName(kind), decoder->name, rc,
                   ErrorText(rc).c_str());
            avcodec_free_context(&context_);
            return kFailed;
        }
        context_->hw_device_ctx = av_buffer_ref(hwDevice_);
        context_->get_format = &VideoDecoderContext::GetFormat;
    }

    AVDictionary* dict = nullptr;
    if (!ParseOptions(context_, instanceNumber, options, &dict)) {
        avcodec_free_context(&context_);
        av_buffer_unref(&hwDevice_);
        return kInvalidArg;
    }
    const int rc = avcodec_open2(context_, decoder, &dict);
    if (rc >= 0)
        LogRemainingOptions(context_, instanceNumber, dict);
    av_dict_free(&dict);
    if (rc < 0) {
        av_log(context_, AV_LOG_ERROR, "open %s for %s decoder: (%d) %s\n", decoder->name, GetHwAccelName(kind), rc,
               ErrorText(rc).c_str());
        avcodec_free_context(&context_);
        av_buffer_unref(&hwDevice_);
        return kFailed;
    }
    frame_ = av_frame_alloc();
    if (!frame_) {
        avcodec_free_context(&context_);
        av_buffer_unref(&hwDevice_);
        return kOutOfMemory;
    }
    initialized = true;
    codecId = codec;
    threadCount = threads;
    requestedKind = kind;
    activeKind = 0;
    waitingForCleanKey_ = false;
    av_log(context_, AV_LOG_VERBOSE, "init %s (%s) %s %d x %d %d (%s): ok\n", decoder->name, GetHwAccelName(kind),
           avcodec_get_name(static_cast<AVCodecID>(codec)), width, height, static_cast<int>(threads), options.c_str());
    return 0;
}

int32_t VideoDecoderContext::TrySendPacket(const AVPacket* packet, int* errorCode)
{
    if (!initialized) {
        av_log(nullptr, AV_LOG_DEBUG, "decode: not inited.\n");
        return kUnexpected;
    }
    const int rc = avcodec_send_packet(context_, packet);
    if (errorCode)
        *errorCode = rc;
    if (rc == 0)
        return 0;
    if (rc != AVERROR(EAGAIN))
        av_log(context_, AV_LOG_DEBUG, "decode packet (%d): (%d) %s\n", packet ? packet->size : 0, rc,
               ErrorText(rc).c_str());
    return kFailed;
}

AVFrame* VideoDecoderContext::ReceiveFrame(int* errorCode)
{
    if (!initialized)
        return nullptr;
    for (;;) {
        av_frame_unref(frame_);
        const int rc = avcodec_receive_frame(context_, frame_);
        if (rc < 0) {
            if (errorCode)
                *errorCode = rc;
            if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
                av_log(context_, AV_LOG_DEBUG, "(%u) receive frame: (%d) %s\n", instanceNumber, rc,
                       ErrorText(rc).c_str());
            return nullptr;
        }
        if (errorCode)
            *errorCode = 0;
        if (!skipDamagedFrames)
            return frame_;
        if (IsFrameDamaged(frame_)) {
            if (!waitingForCleanKey_)
                av_log(context_, AV_LOG_WARNING,
                       "damaged picture (decode_error_flags 0x%x): dropped, waiting for a clean key frame\n",
                       static_cast<unsigned>(frame_->decode_error_flags));
            waitingForCleanKey_ = true;
            continue;
        }
        if (waitingForCleanKey_) {
            if (!IsFrameKey(frame_))
                continue;
            waitingForCleanKey_ = false;
            av_log(context_, AV_LOG_INFO, "clean key frame decoded: resume output\n");
        }
        return frame_;
    }
}

void VideoDecoderContext::Uninit()
{
    avcodec_free_context(&context_);
    av_buffer_unref(&hwDevice_);
    av_frame_free(&frame_);
    hwFormat_ = AV_PIX_FMT_NONE;
    initialized = false;
    requestedKind = 0;
    activeKind = 0;
    waitingForCleanKey_ = false;
}

// ---------------------------------------------------------------- audio

AudioDecoderContext::AudioDecoderContext() : instanceNumber(++g_audioInstances) {}

AudioDecoderContext::~AudioDecoderContext()
{
    Uninit();
}

int32_t AudioDecoderContext::Init(int32_t codec, int32_t channelCount, int32_t rate, int32_t bitsPerSample,
                                  const std::string& options, const AVCodecParameters* parameters)
{
    Uninit();
    const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codec));
    if (!decoder) {
        av_log(nullptr, AV_LOG_ERROR, "no decoder for %s\n", avcodec_get_name(static_cast<AVCodecID>(codec)));
        return kNotSupported;
    }
    if (decoder->type != AVMEDIA_TYPE_AUDIO || channelCount <= 0 || rate <= 0)
        return kInvalidArg;
    context_ = avcodec_alloc_context3(decoder);
    decoded_ = av_frame_alloc();
    converted_ = av_frame_alloc();
    if (!context_ || !decoded_ || !converted_) {
        Uninit();
        return kOutOfMemory;
    }
    if (parameters && avcodec_parameters_to_context(context_, parameters) < 0) {
        Uninit();
        return kOutOfMemory;
    }
    if (!parameters || context_->ch_layout.nb_channels != channelCount) {
        av_channel_layout_uninit(&context_->ch_layout);
        av_channel_layout_default(&context_->ch_layout, channelCount);
    }
    context_->sample_rate = rate;
    context_->bits_per_coded_sample = bitsPerSample;
    AVDictionary* dict = nullptr;
    if (!ParseOptions(context_, instanceNumber, options, &dict)) {
        Uninit();
        return kInvalidArg;
    }
    const int rc = avcodec_open2(context_, decoder, &dict);
    if (rc >= 0)
        LogRemainingOptions(context_, instanceNumber, dict);
    av_dict_free(&dict);
    if (rc < 0) {
        av_log(context_, AV_LOG_ERROR, "open %s decoder: (%d) %s\n", decoder->name, rc, ErrorText(rc).c_str());
        Uninit();
        return kFailed;
    }
    initialized = true;
    codecId = codec;
    sampleRate = rate;
    channels = channelCount;
    return 0;
}

int32_t AudioDecoderContext::Flush()
{
    swr_free(&resampler_);
    if (converted_)
        av_frame_unref(converted_);
    return 0;
}

int32_t AudioDecoderContext::SendPacket(const AVPacket* packet)
{
    if (!initialized)
        return kUnexpected;
    const int rc = avcodec_send_packet(context_, packet);
    if (rc < 0) {
        av_log(context_, AV_LOG_DEBUG, "decode packet (%d): (%d) %s\n", packet ? packet->size : 0, rc,
               ErrorText(rc).c_str());
        return kFailed;
    }
    return 0;
}

AVFrame* AudioDecoderContext::ReceiveFrame()
{
    if (!initialized)
        return nullptr;
    av_frame_unref(decoded_);
    if (avcodec_receive_frame(context_, decoded_) < 0)
        return nullptr;
    av_frame_unref(converted_);
    if (!resampler_) {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, decoded_->ch_layout.nb_channels);
        if (swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_S16, decoded_->sample_rate, &decoded_->ch_layout,
                                static_cast<AVSampleFormat>(decoded_->format), decoded_->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler_) < 0) {
            av_channel_layout_uninit(&layout);
            swr_free(&resampler_);
            return nullptr;
        }
        av_channel_layout_uninit(&layout);
    }
    converted_->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&converted_->ch_layout, decoded_->ch_layout.nb_channels);
    converted_->sample_rate = decoded_->sample_rate;
    converted_->nb_samples = decoded_->nb_samples;
    if (av_frame_get_buffer(converted_, 0) < 0)
        return nullptr;
    const int count = swr_convert(resampler_, converted_->data, converted_->nb_samples,
                                  const_cast<const uint8_t**>(decoded_->extended_data), decoded_->nb_samples);
    if (count < 0)
        return nullptr;
    converted_->nb_samples = count;
    converted_->pts = decoded_->pts;
    return converted_;
}

void AudioDecoderContext::Uninit()
{
    avcodec_free_context(&context_);
    av_frame_free(&decoded_);
    av_frame_free(&converted_);
    swr_free(&resampler_);
    initialized = false;
    codecId = 0;
    sampleRate = 0;
    channels = 0;
}

// ---------------------------------------------------------------- frames

bool IsHardwareAVFrame(const AVFrame* frame)
{
    if (!frame)
        return false;
    if (frame->hw_frames_ctx)
        return true;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    return desc && (desc->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

SharedAVFrame AllocSharedAVFrame(int width, int height, enum AVPixelFormat format, bool allocate)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return {};
    frame->width = width;
    frame->height = height;
    frame->format = format;
    if (allocate && av_frame_get_buffer(frame, 64) < 0) {
        av_frame_free(&frame);
        return {};
    }
    return SharedAVFrame(frame, [](AVFrame* f) { av_frame_free(&f); });
}

int32_t MapHardwareAVFrame(const AVFrame* source, AVFrame* destination)
{
    if (!source || !source->hw_frames_ctx || !destination)
        return kUnexpected;
    av_frame_unref(destination);
    destination->width = source->width;
    destination->height = source->height;
    destination->format = AV_PIX_FMT_NONE;
    if (av_hwframe_map(destination, source, AV_HWFRAME_MAP_READ) < 0) {
        av_frame_unref(destination);
        return kFailed;
    }
    av_frame_copy_props(destination, source);
    return 0;
}

int32_t TransferHardwareAVFrame(const AVFrame* source, AVFrame* destination)
{
    if (!source || !source->hw_frames_ctx || !destination)
        return kUnexpected;
    av_frame_unref(destination);
    const auto* frames = reinterpret_cast<const AVHWFramesContext*>(source->hw_frames_ctx->data);
    destination->format = frames->sw_format;
    destination->width = source->width;
    destination->height = source->height;
    if (av_hwframe_transfer_data(destination, source, 0) < 0) {
        av_frame_unref(destination);
        return kFailed;
    }
    av_frame_copy_props(destination, source);
    return 0;
}

enum AVPixelFormat PlainPixelFormat(enum AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

int32_t ScaleAVFrame(const AVFrame* source, AVFrame* destination, SwsContext** scaler)
{
    if (!source || !destination || IsHardwareAVFrame(source) || IsHardwareAVFrame(destination))
        return kNotSupported;
    if (source->format == destination->format && source->width == destination->width &&
        source->height == destination->height) {
        if (av_frame_copy(destination, source) < 0)
            return kFailed;
        av_frame_copy_props(destination, source);
        return 0;
    }
    const auto srcFormat = PlainPixelFormat(static_cast<AVPixelFormat>(source->format));
    const auto dstFormat = PlainPixelFormat(static_cast<AVPixelFormat>(destination->format));
    int flags = SWS_POINT;
    if (source->width != destination->width || source->height != destination->height) {
        const bool larger = int64_t(destination->width) * destination->height > int64_t(source->width) * source->height;
        flags = larger ? SWS_BICUBIC : SWS_LANCZOS;
    }
    SwsContext* context =
        sws_getCachedContext(scaler ? *scaler : nullptr, source->width, source->height, srcFormat, destination->width,
                             destination->height, dstFormat, flags, nullptr, nullptr, nullptr);
    if (!context)
        return kNotSupported;
    if (scaler)
        *scaler = context;
    const int colorspace = source->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : source->colorspace;
    const int* coefficients = sws_getCoefficients(colorspace);
    const int srcRange = source->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(context, coefficients, srcRange, coefficients, 0, 0, 1 << 16, 1 << 16);
    const int lines =
        sws_scale(context, source->data, source->linesize, 0, source->height, destination->data, destination->linesize);
    if (!scaler)
        sws_freeContext(context);
    if (lines != destination->height)
        return kUnexpected;
    av_frame_copy_props(destination, source);
    return 0;
}

} // namespace ffmpeg
