/*
 * Wraps FFmpeg decoding for video (software or hardware) and audio, with helpers for frames,
 * scaling, encoder checks and parameter sets. A decoder context goes through Init, then SendPacket
 * and ReceiveFrame in turn, then Drain or Flush, and Uninit, which failed inits and the
 * destructors use as well. The video context shares its hwaccel record with libavcodec through the
 * codec context's opaque pointer, so the format and buffer callbacks can read it. Received frames
 * belong to the decoder context and are overwritten by the next receive. The audio side can also
 * pass its frames through a resampler that it builds once the first frame is decoded.
 */
#include "ffmpeg_codec.h"

#include "core/utils/ffmpeg_log.h"
#include "player/codec/ffmpeg_compat.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ffmpeg {

namespace {
// The top bit is set in each code, so as int32_t they are all negative and a caller can test for
// failure with < 0.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0xD1000002);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003);
constexpr int32_t kFailed = static_cast<int32_t>(0xD1000008);
constexpr int32_t kNotSupported = static_cast<int32_t>(0xD100000A);
constexpr int32_t kUnexpected = static_cast<int32_t>(0xD100FFFF);

// av_log expects a pointer to an object whose first member is an AVClass pointer. The contexts
// therefore pass &logClass, the address of their own pointer to one of these classes.
const AVClass kVideoClass = MakeLogClass("hw dec");
const AVClass kAudioClass = MakeLogClass("a dec");
// Counted up before use, so the first decoder of each kind logs as number 1. Atomic, because
// decoders may be created on several threads.
std::atomic<uint32_t> g_videoInstances{0};
std::atomic<uint32_t> g_audioInstances{0};

// Decoders report damage in two places, and either is enough: the error flags set during decoding,
// or the corrupt flag on the frame.
bool IsFrameDamaged(const AVFrame* frame)
{
    return frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

// Option texts are key=value pairs separated by ";". A text that does not
// parse opens nothing: a decoder with half its options would be a guess.
// This is said by a result code, never by an exception, because the callers
// are engine threads.
bool ParseOptions(const void* logContext, uint32_t instance, const std::string& options, AVDictionary** dict)
{
    // The dictionary stays null here, which the FFmpeg dictionary calls accept as empty.
    if (options.empty())
        return true;
    // Pairs read before the faulty one are already in the dictionary, so it has to be freed on
    // this path too.
    if (av_dict_parse_string(dict, options.c_str(), "=", ";", 0) < 0) {
        av_log(const_cast<void*>(logContext), AV_LOG_ERROR, "(%u) invalid options: %s\n", instance, options.c_str());
        av_dict_free(dict);
        return false;
    }
    return true;
}

// Turns a dictionary back into key=value;key=value text for the log. The C string is allocated by
// libavutil and has to be freed after the copy; av_freep accepts the null left when there was
// nothing to print.
std::string DictText(const AVDictionary* dict)
{
    char* text = nullptr;
    std::string result;
    if (av_dict_count(dict) > 0 && av_dict_get_string(dict, &text, '=', ';') >= 0 && text)
        result = text;
    av_freep(&text);
    return result;
}

// Decoder names tried first for a kind, by codec; a codec not listed (or a
// decoder this FFmpeg lacks) takes the codec's default decoder.
struct DecoderName {
    AVCodecID codec;
    const char* name;
};
// FindVideoDecoder walks these tables until it meets a null name, so the closing entry must stay
// last in each of them.
const DecoderName kSoftwareNames[] = {{AV_CODEC_ID_H264, "h264"},      {AV_CODEC_ID_HEVC, "hevc"},
                                      {AV_CODEC_ID_MJPEG, "mjpeg"},    {AV_CODEC_ID_MPEG2VIDEO, "mpeg2video"},
                                      {AV_CODEC_ID_MPEG4, "mpeg4"},    {AV_CODEC_ID_VC1, "vc1"},
                                      {AV_CODEC_ID_VP8, "vp8"},        {AV_CODEC_ID_VP9, "vp9"},
                                      {AV_CODEC_ID_AV1, "libdav1d"},   {AV_CODEC_ID_NONE, nullptr}};
const DecoderName kVaapiNames[] = {{AV_CODEC_ID_H264, "h264_vaapi"},        {AV_CODEC_ID_HEVC, "hevc_vaapi"},
                                   {AV_CODEC_ID_MJPEG, "mjpeg_vaapi"},      {AV_CODEC_ID_MPEG2VIDEO, "mpeg2_vaapi"},
                                   {AV_CODEC_ID_VP8, "vp8_vaapi"},          {AV_CODEC_ID_VP9, "vp9_vaapi"},
                                   {AV_CODEC_ID_NONE, nullptr}};
const DecoderName kQsvNames[] = {{AV_CODEC_ID_H264, "h264_qsv"},   {AV_CODEC_ID_HEVC, "hevc_qsv"},
                                 {AV_CODEC_ID_VC1, "vc1_qsv"},     {AV_CODEC_ID_MPEG2VIDEO, "mpeg2_qsv"},
                                 {AV_CODEC_ID_VP8, "vp8_qsv"},     {AV_CODEC_ID_NONE, nullptr}};
const DecoderName kCudaNames[] = {{AV_CODEC_ID_H264, "h264_cuvid"},        {AV_CODEC_ID_HEVC, "hevc_cuvid"},
                                  {AV_CODEC_ID_MJPEG, "mjpeg_cuvid"},      {AV_CODEC_ID_MPEG2VIDEO, "mpeg2_cuvid"},
                                  {AV_CODEC_ID_MPEG4, "mpeg4_cuvid"},      {AV_CODEC_ID_VC1, "vc1_cuvid"},
                                  {AV_CODEC_ID_VP8, "vp8_cuvid"},          {AV_CODEC_ID_VP9, "vp9_cuvid"},
                                  {AV_CODEC_ID_NONE, nullptr}};

// A kind without a table, or a codec missing from its table, falls through to the codec's default
// decoder. VP9 with the QSV kind, for example, finds no row and ends at avcodec_find_decoder. The
// result may thus be a plain software decoder although hardware was asked for; null means FFmpeg
// has no decoder for the codec at all.
const AVCodec* FindVideoDecoder(int32_t kind, AVCodecID codec)
{
    const DecoderName* table = nullptr;
    switch (kind) {
    case kDecoderSW: table = kSoftwareNames; break;
    case kDecoderVAAPI: table = kVaapiNames; break;
    case kDecoderQSV: table = kQsvNames; break;
    case kDecoderCUDA: table = kCudaNames; break;
    default: break;
    }
    for (; table && table->name; ++table) {
        if (table->codec == codec) {
            if (const AVCodec* decoder = avcodec_find_decoder_by_name(table->name))
                return decoder;
            // Each codec has at most one row per table, so a name this FFmpeg doesn't know ends
            // the search and leaves the default decoder.
            break;
        }
    }
    return avcodec_find_decoder(codec);
}

bool EndsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text), m = std::strlen(tail);
    // The length test comes first, because with a tail longer than the text, text + n - m would
    // point before the string.
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// libavcodec's get_buffer2: a device's own allocator for its pictures, else
// libavcodec's default one.
int GetHwFrameBuffer(AVCodecContext* ctx, AVFrame* frame, int flags)
{
    auto* record = static_cast<HwAccelContext*>(ctx->opaque);
    if (!record)
        return avcodec_default_get_buffer2(ctx, frame, flags);
    const int32_t active = record->activeKind;
    // The device's allocator is used only for pictures in the negotiated hardware format; a frame
    // in another format goes on to the checks below.
    if (active != 0 && record->getBuffer && frame->format == record->activePixelFormat)
        return record->getBuffer(ctx, frame, flags, record);
    // Default buffers are fine when the active kind is the requested one, as with software (0 and
    // 0). If kind 8 was requested but 0 is active, decoding has fallen back, and that is accepted
    // only while allowDefaultBuffers is set; otherwise the picture is refused with EFAULT.
    if (active == record->requestedKind || record->allowDefaultBuffers)
        return avcodec_default_get_buffer2(ctx, frame, flags);
    return AVERROR(EFAULT);
}

const char* SampleFormatName(int format)
{
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    // A null passed for %s is undefined in printf-style logging, so an unknown format gets a text
    // as well.
    return name ? name : "unknown";
}

// Lets a shared_ptr own the converter: swr_free wants the address of the pointer, while a deleter
// receives the pointer itself.
void FreeSwr(SwrContext* swr)
{
    swr_free(&swr);
}
} // namespace

// Returns static text and never null, so the result can go straight into a log format. A number
// without a case, such as 4, gives "Unknown".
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

// Deleter of the video codec contexts. The device's uninit hook runs first, while the codec
// context is still complete. The record that opaque points to belongs to the VideoDecoderContext,
// so it is detached and not freed, and it has to outlive this call.
void ReleaseDecoderCodecContext(AVCodecContext* context)
{
    if (!context)
        return;
    auto* record = static_cast<HwAccelContext*>(context->opaque);
    if (record && record->uninit)
        record->uninit(context);
    context->opaque = nullptr;
    avcodec_free_context(&context);
}

// Returns a context that is allocated and filled but not opened. An empty pointer means either no
// memory or parameters that could not be applied; the half-built context is freed in the second
// case.
SharedCodecContext CreateCodecContextFromParameters(const AVCodec* codec, const AVCodecParameters* parameters)
{
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return {};
    if (parameters && avcodec_parameters_to_context(context, parameters) < 0) {
        avcodec_free_context(&context);
        return {};
    }
    return SharedCodecContext(context, ffmpeg_delete());
}

bool IsPixelFormatSupported(const AVCodec* encoder, int format)
{
    const auto* list = static_cast<const AVPixelFormat*>(SupportedEncoderList(encoder, EncoderList::PixelFormats));
    // No list means the encoder states no restriction, so every format passes; the sample-rate and
    // layout checks below treat a missing list the same way.
    if (!list)
        return true;
    for (; *list != AV_PIX_FMT_NONE; ++list)
        if (*list == format)
            return true;
    return false;
}

bool IsSampleRateSupported(const AVCodec* encoder, int sampleRate)
{
    const auto* list = static_cast<const int*>(SupportedEncoderList(encoder, EncoderList::SampleRates));
    if (!list)
        return true;
    // The list of rates ends with a 0, so a rate of 0 is never found in it.
    for (; *list != 0; ++list)
        if (*list == sampleRate)
            return true;
    return false;
}

bool IsChannelLayoutSupported(const AVCodec* encoder, uint64_t channelMask)
{
    const auto* list = static_cast<const AVChannelLayout*>(SupportedEncoderList(encoder, EncoderList::ChannelLayouts));
    if (!list)
        return true;
    AVChannelLayout wanted{};
    // A mask of 0 can't be turned into a layout and is refused here, but only for an encoder that
    // publishes a layout list; without one the function has already returned true.
    if (av_channel_layout_from_mask(&wanted, channelMask) < 0)
        return false;
    bool found = false;
    // The list ends with a layout of no channels. The comparison gives 0 for equal layouts, 1 for
    // different ones and a negative value on error, so an error counts as not found.
    for (; list->nb_channels != 0 && !found; ++list)
        found = av_channel_layout_compare(list, &wanted) == 0;
    av_channel_layout_uninit(&wanted);
    return found;
}

// Checks layout, sample rate and sample format against the encoder's lists. It uses the codec
// attached to the context, or else the default encoder for codec_id, so it also works on a context
// that has no codec yet. Returns 0 or a negative AVERROR.
int CheckAudioEncoderConfig(const AVCodecContext* context)
{
    if (!context || context->codec_id == AV_CODEC_ID_NONE || context->codec_type != AVMEDIA_TYPE_AUDIO)
        return AVERROR(EINVAL);
    const AVCodec* encoder = context->codec ? context->codec : avcodec_find_encoder(context->codec_id);
    if (!encoder)
        return AVERROR_ENCODER_NOT_FOUND;
    // Only a native-order layout has a meaningful mask. Any other order is passed as 0, which
    // fails for an encoder that lists its layouts and passes for one that doesn't.
    const uint64_t mask = context->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? context->ch_layout.u.mask : 0;
    if (!IsChannelLayoutSupported(encoder, mask) || !IsSampleRateSupported(encoder, context->sample_rate))
        return AVERROR(EINVAL);
    const auto* formats =
        static_cast<const AVSampleFormat*>(SupportedEncoderList(encoder, EncoderList::SampleFormats));
    if (formats) {
        bool found = false;
        for (; *formats != AV_SAMPLE_FMT_NONE && !found; ++formats)
            found = *formats == context->sample_fmt;
        if (!found)
            return AVERROR(EINVAL);
    }
    return 0;
}

// Sends the null packet that starts draining, then hands out pictures until the decoder returns an
// error or end of stream. The same frame is reused for each picture, so a callback that wants to
// keep one must take its own reference. Afterwards the decoder accepts no packets until it is
// flushed, which is left to the caller.
void DrainDecoder(AVCodecContext* context, AVFrame* frame, FrameCallback callback)
{
    // A decoder without AV_CODEC_CAP_DELAY still holds pictures while its
    // frame threads run, and the callers want every one of them.
    if (context && frame && avcodec_is_open(context) && context->codec &&
        ((context->codec->capabilities & AV_CODEC_CAP_DELAY) || (context->active_thread_type & FF_THREAD_FRAME)) &&
        avcodec_send_packet(context, nullptr) >= 0) {
        for (;;) {
            av_frame_unref(frame);
            if (avcodec_receive_frame(context, frame) < 0)
                break;
            if (callback)
                callback(frame);
        }
    }
    callback = nullptr;
}

// ---------------------------------------------------------------- video

VideoDecoderContext::VideoDecoderContext() : logClass(&kVideoClass), instanceNumber(++g_videoInstances) {}

VideoDecoderContext::~VideoDecoderContext()
{
    Uninit();
}

int32_t VideoDecoderContext::InitForCodec(int32_t kind, const HwDeviceSpec& device, int32_t codec, int32_t width,
                                          int32_t height, uint32_t threads, const std::string& options)
{
    return Open(kind, device, codec, width, height, threads, options, nullptr, false);
}

// The softwareOnly flag does more than pass kind 0: it also keeps Open from switching to DRM-PRIME
// output for a Rockchip decoder.
int32_t VideoDecoderContext::InitSoftwareOnly(int32_t codec, int32_t width, int32_t height, uint32_t threads,
                                              const std::string& options)
{
    return Open(0, HwDeviceSpec{}, codec, width, height, threads, options, nullptr, true);
}

int32_t VideoDecoderContext::Init(int32_t kind, const HwDeviceSpec& device, const AVCodecParameters* parameters,
                                  uint32_t threads, const std::string& options)
{
    // Open reads null parameters as "none given", so a missing pointer has to be refused before it
    // gets there.
    if (!parameters)
        return kInvalidArg;
    return Open(kind, device, parameters->codec_id, parameters->width, parameters->height, threads, options,
                parameters, false);
}

// Common path of the three init calls. Until the hwaccel record is filled, a failure returns
// without storing anything of the new decoder; from then on failures go through Uninit, so the
// object is left empty and can be initialised again. The parameters are optional and, when given,
// are copied into the codec context.
int32_t VideoDecoderContext::Open(int32_t kind, const HwDeviceSpec& device, int32_t codec, int32_t width,
                                  int32_t height, uint32_t threads, const std::string& options,
                                  const AVCodecParameters* parameters, bool softwareOnly)
{
    const auto id = static_cast<AVCodecID>(codec);
    const char* codecName = avcodec_get_name(id);
    if (softwareOnly)
        av_log(&logClass, AV_LOG_INFO, "(%u) init: %s (0x%p) %s %d x %d %u (%s)\n", instanceNumber, "SW",
               static_cast<void*>(hwaccel.suppliedDevice), codecName, width, height, threads, options.c_str());
    else
        av_log(&logClass, AV_LOG_INFO, "(%u) init: %s (%s) %s %d x %d %u (%s)\n", instanceNumber,
               GetHwAccelName(kind), device.deviceName.c_str(), codecName, width, height, threads, options.c_str());
    if (initialized) {
        av_log(&logClass, AV_LOG_WARNING, "(%u) uninit before reinit.\n", instanceNumber);
        Uninit();
    }
    // A width or height of 0 is accepted, for streams whose size isn't known yet. Only negative
    // sizes, codec 0 and non-video codecs are refused.
    if (codec == 0 || width < 0 || height < 0 || avcodec_get_type(id) != AVMEDIA_TYPE_VIDEO)
        return kInvalidArg;

    const AVCodec* decoder = FindVideoDecoder(softwareOnly ? 0 : kind, id);
    if (!decoder) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) no decoder for %s\n", instanceNumber, codecName);
        return kNotSupported;
    }
    av_log(&logClass, AV_LOG_INFO, "(%u) found %s (%s) decoder for codec %s\n", instanceNumber, decoder->name,
           decoder->long_name ? decoder->long_name : "", codecName);

    AVDictionary* dict = nullptr;
    if (!ParseOptions(&logClass, instanceNumber, options, &dict))
        return kInvalidArg;

    // Filled before the codec context is opened, because the callbacks installed below read the
    // record through opaque and can be called as soon as decoding starts.
    hwaccel.requestedKind = softwareOnly ? 0 : kind;
    av_buffer_unref(&hwaccel.suppliedDevice);
    hwaccel.deviceName = softwareOnly ? std::string() : device.deviceName;
    hwaccel.deviceValue = softwareOnly ? 0 : device.deviceValue;
    hwaccel.options = options;
    hwaccel.allowDefaultBuffers = 1;

    // With parameters the context is allocated without a codec and takes its codec id from them;
    // avcodec_open2 then gets the decoder and sets up its private part.
    AVCodecContext* raw = avcodec_alloc_context3(parameters ? nullptr : decoder);
    // avcodec_free_context sets raw to null, so a failed copy ends in the same branch as a failed
    // allocation.
    if (raw && parameters && avcodec_parameters_to_context(raw, parameters) < 0)
        avcodec_free_context(&raw);
    if (!raw) {
        av_dict_free(&dict);
        av_log(&logClass, AV_LOG_ERROR, "(%u) create hwaccel codec ctx: oom\n", instanceNumber);
        Uninit();
        return kOutOfMemory;
    }
    // From here the shared pointer owns the codec context. Its deleter runs the device's uninit
    // hook, so that hook also runs when a later step of this function fails.
    context_ = SharedCodecContext(raw, &ReleaseDecoderCodecContext);
    AVCodecContext* c = raw;
    if (!parameters) {
        c->codec_type = AVMEDIA_TYPE_VIDEO;
        c->codec_id = id;
    }
    c->opaque = &hwaccel;
    c->get_format = &NegotiateHwPixelFormat;
    c->get_buffer2 = &GetHwFrameBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // The buffer callback only reads the record, so frame threads may call
    // it; FFmpeg 5.1 still asks to be told.
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
    c->thread_safe_callbacks = 1;
    _Pragma("GCC diagnostic pop")
#endif
    c->coded_width = width;
    c->coded_height = height;
    c->thread_count = static_cast<int>(threads);
    // The Rockchip decoders hand out DRM-PRIME pictures without negotiating.
    if (!softwareOnly && (kind == kDecoderRKMPP || EndsWith(decoder->name, "_rkmpp"))) {
        hwaccel.activeKind = kDecoderRKMPP;
        c->pix_fmt = AV_PIX_FMT_DRM_PRIME;
    }

    // Open: the settings below come first, so that the option text (applied
    // again by avcodec_open2) overrides them for the same field.
    if (!options.empty())
        av_set_options_string(c, options.c_str(), "=", ";");
    c->hwaccel_flags = AV_HWACCEL_FLAG_IGNORE_LEVEL | AV_HWACCEL_FLAG_ALLOW_PROFILE_MISMATCH;
    // A count of 0 asks for automatic threading. It becomes 1 for a decoder without frame threads,
    // while an explicit count such as 4 stays as given.
    if (c->thread_count == 0 && !(decoder->capabilities & AV_CODEC_CAP_FRAME_THREADS))
        c->thread_count = 1;
    // HEVC runs with slice threads, other codecs with frame threads. Frame threads hold pictures
    // back, about one for each extra thread, which is why DrainDecoder looks at the active thread
    // type.
    c->thread_type = id == AV_CODEC_ID_HEVC ? FF_THREAD_SLICE : FF_THREAD_FRAME;
    // FFmpeg marks an unset profile with -99, so <= 0 covers both unset and 0. The check comes
    // after the option text was applied, so a profile set there is kept if it is positive.
    if (id == AV_CODEC_ID_HEVC && c->profile <= 0) {
        const char* profile = avcodec_profile_name(id, c->profile);
        av_log(c, AV_LOG_INFO, "patch profile %d (%s) to main for hevc\n", c->profile,
               profile ? profile : "unknown_profile");
        c->profile = FF_PROFILE_HEVC_MAIN;
    }
    const int rc = avcodec_open2(c, decoder, &dict);
    // avcodec_open2 removes the entries it used. The rest is offered to the log class, and what
    // still remains is logged but doesn't fail the init.
    if (rc >= 0) {
        av_opt_set_dict(&logClass, &dict);
        const std::string rest = DictText(dict);
        if (!rest.empty())
            av_log(&logClass, AV_LOG_INFO, "(%u) remain options: %s\n", instanceNumber, rest.c_str());
    }
    // Freed before the result is looked at, so the success and the failure path both release the
    // dictionary.
    av_dict_free(&dict);
    if (rc < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) open %s for %s decoder: (%d) %s\n", instanceNumber, decoder->name,
               codecName, rc, AvErrorText(rc).c_str());
        Uninit();
        return kFailed;
    }
    const char* swFormat = av_get_pix_fmt_name(c->sw_pix_fmt);
    av_log(&logClass, AV_LOG_INFO, "(%u) decoder sw_pix_fmt: %s\n", instanceNumber, swFormat ? swFormat : "unknown");
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) create frame: oom\n", instanceNumber);
        Uninit();
        return kOutOfMemory;
    }
    frame_ = SharedAVFrame(frame, ffmpeg_delete());
    // Set only when both the codec context and the frame exist; the other methods test this flag
    // alone before they use either of them.
    initialized = true;
    codecId = codec;
    threadCount = threads;
    waitingForKey_ = false;
    if (softwareOnly)
        av_log(&logClass, AV_LOG_INFO, "(%u) init %s (0x%p), %s %d x %d %d (%s): ok\n", instanceNumber, "SW",
               static_cast<void*>(hwaccel.suppliedDevice), codecName, c->coded_width, c->coded_height,
               static_cast<int>(threads), options.c_str());
    else
        av_log(&logClass, AV_LOG_INFO, "(%u) init %s (%s) %s %d x %d %d (%s): ok\n", instanceNumber,
               GetHwAccelName(kind), hwaccel.deviceName.c_str(), codecName, c->coded_width, c->coded_height,
               static_cast<int>(threads), options.c_str());
    return 0;
}

// Adds a log line for EAGAIN, which the two-argument form passes over in silence. Callers that
// handle a full decoder themselves use that form.
int32_t VideoDecoderContext::SendPacket(const AVPacket* packet)
{
    int32_t result = 0;
    const int32_t rc = SendPacket(packet, &result);
    if (rc == kFailed && result == AVERROR(EAGAIN))
        av_log(&logClass, AV_LOG_ERROR, "(%u) decode packet (%d): (%d) %s\n", instanceNumber,
               packet ? packet->size : 0, result, AvErrorText(result).c_str());
    return rc;
}

// Returns 0 or a library code, with the raw FFmpeg code in *result. EAGAIN means the decoder's
// output must be read before the same packet is sent again, so it isn't logged as an error. A null
// packet starts draining. *result is left untouched when the decoder isn't initialised.
int32_t VideoDecoderContext::SendPacket(const AVPacket* packet, int32_t* result)
{
    if (!initialized) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) decode: not inited.\n", instanceNumber);
        return kUnexpected;
    }
    const int rc = avcodec_send_packet(context_.get(), packet);
    if (result)
        *result = rc;
    if (rc >= 0)
        return 0;
    if (rc != AVERROR(EAGAIN))
        av_log(&logClass, AV_LOG_ERROR, "(%u) decode packet (%d): (%d) %s\n", instanceNumber,
               packet ? packet->size : 0, rc, AvErrorText(rc).c_str());
    return kFailed;
}

// Returns the context's own frame, valid until the next receive, drain or Uninit. On null, *result
// holds the FFmpeg code, so a caller can tell "needs more packets" (EAGAIN) from the end of the
// stream; it isn't written when the decoder isn't initialised. Pictures that are filtered out are
// skipped inside the loop and never seen by the caller.
AVFrame* VideoDecoderContext::ReceiveFrame(int* result)
{
    if (!initialized)
        return nullptr;
    AVCodecContext* c = context_.get();
    AVFrame* frame = frame_.get();
    for (;;) {
        av_frame_unref(frame);
        const int rc = avcodec_receive_frame(c, frame);
        if (result)
            *result = rc;
        if (rc < 0)
            return nullptr;
        // Once a picture is damaged, the ones after it may refer to it, so output stops until an
        // undamaged key frame. For key, damaged, P, P, key, the caller gets the first and the last
        // picture.
        if (skipDamagedFrames) {
            if (IsFrameDamaged(frame)) {
                if (!waitingForKey_)
                    av_log(c, AV_LOG_INFO,
                           "damaged picture (decode_error_flags 0x%x): dropped, waiting for a clean key frame\n",
                           static_cast<unsigned>(frame->decode_error_flags));
                // Set again for each damaged picture, so a key frame that is itself damaged keeps
                // the output closed.
                waitingForKey_ = true;
                continue;
            }
            if (waitingForKey_) {
                if (!IsKeyAVFrame(frame))
                    continue;
                waitingForKey_ = false;
                av_log(c, AV_LOG_INFO, "clean key frame decoded: resume output\n");
            }
        }
        // With a limit of 3000, a picture at 3000 is dropped and one at 6000 passes and lifts the
        // limit. A picture without a timestamp can't be compared, so it passes and lifts the limit
        // as well.
        if (dropThroughPts_ != AV_NOPTS_VALUE) {
            // The key frame resent after DrainFirstPicture comes out again.
            if (frame->pts != AV_NOPTS_VALUE && frame->pts <= dropThroughPts_)
                continue;
            dropThroughPts_ = AV_NOPTS_VALUE;
        }
        // Set on each returned picture, so that code holding only the frame can reach the device
        // it was decoded on; null when no device is in use.
        frame->opaque = hwaccel.device;
        return frame;
    }
}

// Calls DrainDecoder directly rather than ReceiveFrame, so neither the damage filter nor the
// timestamp limit applies to these pictures. The frame passed to the callback is reused for the
// next one.
void VideoDecoderContext::Drain(FrameCallback callback)
{
    if (initialized) {
        HwDecodeDevice* device = hwaccel.device;
        DrainDecoder(context_.get(), frame_.get(), [&](AVFrame* frame) {
            frame->opaque = device;
            if (callback)
                callback(frame);
        });
        // The decoder is at its end of stream now; the next packet starts
        // afresh.
        avcodec_flush_buffers(context_.get());
        waitingForKey_ = false;
        dropThroughPts_ = AV_NOPTS_VALUE;
    }
    callback = nullptr;
}

// Drops what the decoder holds without delivering it, for example before a seek. Both output
// filters are reset too, since their state refers to pictures from before the flush.
void VideoDecoderContext::Flush()
{
    if (initialized)
        avcodec_flush_buffers(context_.get());
    waitingForKey_ = false;
    dropThroughPts_ = AV_NOPTS_VALUE;
}

// Gets the first picture out of a decoder that would otherwise wait for more input. It drains the
// decoder, keeps the first picture, flushes, and sends the resend packet again so that later
// packets have their reference picture. With a key frame at pts 0, the picture is returned now,
// its second copy is dropped by the pts limit, and the one at 40 comes out as usual.
AVFrame* VideoDecoderContext::DrainFirstPicture(const AVPacket* resend, int* result)
{
    if (!initialized)
        return nullptr;
    AVCodecContext* c = context_.get();
    // An empty frame without buffers. It takes over the first picture, because frame_ is
    // overwritten by each further receive.
    SharedAVFrame first = AllocSharedAVFrame(0, 0, AV_PIX_FMT_NONE, false);
    if (!first)
        return nullptr;
    int rc = avcodec_send_packet(c, nullptr);
    if (rc >= 0) {
        // Keeps reading after the first picture until nothing more comes; the later ones are
        // discarded.
        while (AVFrame* picture = ReceiveFrame(&rc)) {
            if (!first->buf[0] && !first->hw_frames_ctx)
                av_frame_move_ref(first.get(), picture);
        }
    }
    avcodec_flush_buffers(c);
    waitingForKey_ = false;
    dropThroughPts_ = AV_NOPTS_VALUE;
    // The limit is set only if the decoder took the packet, as otherwise no second copy will come
    // out. A packet without a pts leaves the limit off.
    if (resend && avcodec_send_packet(c, resend) >= 0)
        dropThroughPts_ = resend->pts;
    // rc holds the last code of the drain, so a successful call normally reports AVERROR_EOF here.
    // The returned pointer tells success, not this value.
    if (result)
        *result = rc;
    // A picture has either data buffers or a hardware frames context; with neither, nothing was
    // decoded.
    if (!first->buf[0] && !first->hw_frames_ctx)
        return nullptr;
    // Moved into frame_, so the result follows the same ownership rule as a frame from
    // ReceiveFrame.
    AVFrame* out = frame_.get();
    av_frame_unref(out);
    av_frame_move_ref(out, first.get());
    out->opaque = hwaccel.device;
    return out;
}

// Returns the object to its state before Init and may be called at any time, also twice or halfway
// through a failed Open.
void VideoDecoderContext::Uninit()
{
    dropThroughPts_ = AV_NOPTS_VALUE;
    drainAfterNextPacket = false;
    codecId = 0;
    threadCount = 1;
    waitingForKey_ = false;
    // Must come before the hwaccel fields are cleared: releasing the codec context calls the
    // record's uninit hook, which has to find the record still filled.
    context_.reset();
    frame_.reset();
    av_buffer_unref(&hwaccel.suppliedDevice);
    hwaccel.requestedKind = 0;
    hwaccel.deviceName.clear();
    hwaccel.deviceValue = 0;
    hwaccel.options.clear();
    hwaccel.allowDefaultBuffers = 1;
    hwaccel.activeKind = 0;
    // -1 equals no real pixel format, so the buffer callback can't take a frame for a hardware
    // one.
    hwaccel.activePixelFormat = -1;
    hwaccel.device = nullptr;
    hwaccel.uninit = nullptr;
    hwaccel.getBuffer = nullptr;
    hwaccel.retrieve = nullptr;
    initialized = false;
}

// ---------------------------------------------------------------- audio

AudioDecoderContext::AudioDecoderContext() : logClass(&kAudioClass), instanceNumber(++g_audioInstances) {}

AudioDecoderContext::~AudioDecoderContext()
{
    Uninit();
}

// Opens an audio decoder for the given codec, channel count and rate. These arguments win over the
// optional parameters, which mainly add what the arguments can't express, such as extradata.
// Failures after the decoder lookup go through the fail helper, which logs the code and clears the
// object.
int32_t AudioDecoderContext::Init(int32_t codec, int32_t channelCount, int32_t rate, int32_t bitsPerSample,
                                  const std::string& options, const AVCodecParameters* parameters)
{
    const auto id = static_cast<AVCodecID>(codec);
    const char* codecName = avcodec_get_name(id);
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) init: %s %d %d %d %s\n", instanceNumber, codecName, channelCount, rate,
           bitsPerSample, options.c_str());
    if (initialized) {
        av_log(&logClass, AV_LOG_WARNING, "(%u) uninit before reinit.\n", instanceNumber);
        Uninit();
    }
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (!decoder) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) no decoder for %s\n", instanceNumber, codecName);
        return kNotSupported;
    }
    const auto fail = [&](int32_t rc) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) create codec ctx: 0x%08x\n", instanceNumber, static_cast<unsigned>(rc));
        Uninit();
        return rc;
    };
    if (decoder->type != AVMEDIA_TYPE_AUDIO)
        return fail(kInvalidArg);
    // A bitsPerSample of 0 is accepted as "not known"; channel count and rate must be positive,
    // since the layout and the time base are built from them.
    if (codec == 0 || channelCount <= 0 || rate <= 0 || bitsPerSample < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) invalid parameters: %s %d %d %d\n", instanceNumber, codecName,
               channelCount, rate, bitsPerSample);
        return fail(kInvalidArg);
    }
    AVCodecContext* raw = avcodec_alloc_context3(decoder);
    if (!raw) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) create codec ctx: oom\n", instanceNumber);
        return fail(kOutOfMemory);
    }
    context_ = SharedCodecContext(raw, ffmpeg_delete());
    AVCodecContext* c = raw;
    if (parameters && avcodec_parameters_to_context(c, parameters) < 0)
        return fail(kOutOfMemory);
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->codec_id = id;
    // A layout from the parameters is kept only if its channel count matches. Six channels
    // described as 5.1 stay as described, but with a channelCount of 2 the layout is replaced by
    // the default one for two channels.
    if (!parameters || c->ch_layout.nb_channels != channelCount) {
        av_channel_layout_uninit(&c->ch_layout);
        av_channel_layout_default(&c->ch_layout, channelCount);
    }
    c->sample_rate = rate;
    c->bits_per_coded_sample = bitsPerSample;
    // One tick per sample, the unit the pts conversion in ReceiveFrame works with.
    c->time_base = AVRational{1, rate};

    AVDictionary* dict = nullptr;
    if (!ParseOptions(&logClass, instanceNumber, options, &dict))
        return fail(kInvalidArg);
    // The options are applied before opening, and the child search reaches the decoder's private
    // ones, which exist because the context was allocated for this decoder. avcodec_open2
    // therefore gets no dictionary, and leftovers are only logged.
    av_opt_set_dict2(c, &dict, AV_OPT_SEARCH_CHILDREN);
    const std::string rest = DictText(dict);
    if (!rest.empty())
        av_log(&logClass, AV_LOG_WARNING, "(%u) remain options (unaccepted): %s\n", instanceNumber, rest.c_str());
    av_dict_free(&dict);
    char description[256] = {};
    avcodec_string(description, sizeof description, c, 0);
    av_log(&logClass, AV_LOG_INFO, "(%u) %s\n", instanceNumber, description);
    const int rc = avcodec_open2(c, decoder, nullptr);
    if (rc < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) open %s for %s decoder: (%d) %s\n", instanceNumber, decoder->name,
               codecName, rc, AvErrorText(rc).c_str());
        return fail(kFailed);
    }
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) decoder sample format: %s\n", instanceNumber,
           SampleFormatName(c->sample_fmt));
    decoded_ = av_frame_alloc();
    if (!decoded_) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) create frame: oom\n", instanceNumber);
        Uninit();
        return kOutOfMemory;
    }
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) init %s (%s): %s %d %d %d %s: ok\n", instanceNumber, decoder->name,
           decoder->long_name ? decoder->long_name : "", codecName, c->ch_layout.nb_channels, c->sample_rate,
           c->bits_per_coded_sample, options.c_str());
    // Set after the decoder is open and the frame allocated, since SendPacket, ReceiveFrame and
    // Drain rely on this flag alone.
    initialized = true;
    codecId = codec;
    sampleRate = rate;
    channels = channelCount;
    return 0;
}

// Asks for 16-bit interleaved samples and leaves channels and rate at 0, meaning "as decoded". The
// converter is built later, with the first frame. Uninit clears the request, so it has to be
// repeated after a reinit.
int32_t AudioDecoderContext::UseS16Output()
{
    wantedFormat_ = AV_SAMPLE_FMT_S16;
    wantedChannels_ = 0;
    wantedRate_ = 0;
    checkConversion_ = true;
    ReleaseConverter();
    return 0;
}

// The output frame goes together with the converter, because its buffer was laid out for that
// converter's format and channel count.
void AudioDecoderContext::ReleaseConverter()
{
    converter_.reset();
    av_frame_free(&converted_);
}

// Unlike the video form, this one logs and returns kFailed for EAGAIN too, so the caller should
// read all frames before it sends the next packet.
int32_t AudioDecoderContext::SendPacket(const AVPacket* packet)
{
    if (!initialized) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) decode: not inited.\n", instanceNumber);
        return kUnexpected;
    }
    const int rc = avcodec_send_packet(context_.get(), packet);
    if (rc < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) decode packet (%d): (%d) %s\n", instanceNumber,
               packet ? packet->size : 0, rc, AvErrorText(rc).c_str());
        return kFailed;
    }
    return 0;
}

// Builds the resampler from the decoder's current format to the wanted one. The wanted fields must
// already hold real values, as ReceiveFrame sees to. Both layouts are the defaults for their
// channel counts, so two sides with equal counts are not remixed.
bool AudioDecoderContext::MakeConverter()
{
    const AVCodecContext* c = context_.get();
    const int inChannels = c->ch_layout.nb_channels;
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, inChannels);
    av_channel_layout_default(&out, wantedChannels_);
    SwrContext* swr = nullptr;
    const char* inName = SampleFormatName(c->sample_fmt);
    const char* outName = SampleFormatName(wantedFormat_);
    int rc = swr_alloc_set_opts2(&swr, &out, static_cast<AVSampleFormat>(wantedFormat_), wantedRate_, &in,
                                 c->sample_fmt, c->sample_rate, 0, nullptr);
    // The converter has its own copies of the layouts by now, so these can be released whether or
    // not the call worked.
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc < 0 || !swr) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) no swr from %s %d %d to %s %d %d\n", instanceNumber, inName, inChannels,
               c->sample_rate, outName, wantedChannels_, wantedRate_);
        swr_free(&swr);
        return false;
    }
    if ((rc = swr_init(swr)) < 0) {
        av_log(&logClass, AV_LOG_ERROR, "(%u) init swr from %s %d %d to %s %d %d: (%d) %s\n", instanceNumber, inName,
               inChannels, c->sample_rate, outName, wantedChannels_, wantedRate_, rc, AvErrorText(rc).c_str());
        swr_free(&swr);
        return false;
    }
    av_log(&logClass, AV_LOG_VERBOSE, "(%u) create swr from %s %d %d to %s %d %d: ok\n", instanceNumber, inName,
           inChannels, c->sample_rate, outName, wantedChannels_, wantedRate_);
    converter_ = std::shared_ptr<SwrContext>(swr, &FreeSwr);
    return true;
}

// Returns the decoder's own frame, or a converted one when another format was requested. Either
// belongs to this object and is valid until the next call. A frame that can't be converted is
// logged and skipped, and the loop goes on with the next; null means that no further frame is
// available now.
AVFrame* AudioDecoderContext::ReceiveFrame()
{
    if (!initialized)
        return nullptr;
    const AVCodecContext* c = context_.get();
    for (;;) {
        av_frame_unref(decoded_);
        const int rc = avcodec_receive_frame(context_.get(), decoded_);
        if (rc < 0) {
            if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
                av_log(&logClass, AV_LOG_ERROR, "(%u) receive frame error: (%d) %s\n", instanceNumber, rc,
                       AvErrorText(rc).c_str());
            return nullptr;
        }
        if (!checkConversion_)
            return decoded_;
        if (!converter_) {
            // Decided on a decoded frame, because some decoders settle their format only while
            // decoding. If nothing differs, the check is switched off and later frames pass
            // straight through.
            if ((wantedFormat_ < 0 || wantedFormat_ == c->sample_fmt) &&
                (wantedChannels_ == 0 || wantedChannels_ == c->ch_layout.nb_channels) &&
                (wantedRate_ == 0 || wantedRate_ == c->sample_rate)) {
                checkConversion_ = false;
                return decoded_;
            }
            // Open wishes are filled in from the decoder. With S16 requested and a planar float
            // decoder at 44100 Hz stereo, the converter goes to S16, 2 channels, 44100 Hz.
            if (wantedFormat_ < 0)
                wantedFormat_ = c->sample_fmt;
            if (wantedChannels_ == 0)
                wantedChannels_ = c->ch_layout.nb_channels;
            if (wantedRate_ == 0)
                wantedRate_ = c->sample_rate;
            if (!MakeConverter())
                continue;
        }
        SwrContext* swr = converter_.get();
        const int frameRate = decoded_->sample_rate > 0 ? decoded_->sample_rate : c->sample_rate;
        // Upper estimate of the output samples: the rate ratio times the input, plus what the
        // resampler still holds, plus 32 spare. From 44100 to 48000 Hz, 1024 samples give 1114.6 +
        // 0 + 32, so 1146 with an empty resampler.
        const int count = static_cast<int>(double(wantedRate_) / frameRate * decoded_->nb_samples +
                                           double(swr_get_delay(swr, wantedRate_)) + 32);
        const auto format = static_cast<AVSampleFormat>(wantedFormat_);
        // With alignment 0 libavutil rounds the sample count up to a multiple of 32, so 1146
        // stereo S16 samples need 1152 * 4 = 4608 bytes.
        const int needed = av_samples_get_buffer_size(nullptr, wantedChannels_, count, format, 0);
        if (!converted_ || converted_->linesize[0] < needed) {
            av_frame_free(&converted_);
            converted_ = av_frame_alloc();
            if (converted_) {
                converted_->format = format;
                av_channel_layout_default(&converted_->ch_layout, wantedChannels_);
                converted_->sample_rate = wantedRate_;
                converted_->nb_samples = count;
                if (av_frame_get_buffer(converted_, 0) < 0)
                    av_frame_free(&converted_);
            }
            if (!converted_) {
                av_log(&logClass, AV_LOG_ERROR, "(%u) create swr frame: oom\n", instanceNumber);
                continue;
            }
        }
        // Copying the properties also brings over the decoder's sample rate, so the fields that
        // describe the converted audio have to be set after it.
        av_frame_copy_props(converted_, decoded_);
        converted_->format = format;
        av_channel_layout_uninit(&converted_->ch_layout);
        av_channel_layout_default(&converted_->ch_layout, wantedChannels_);
        converted_->sample_rate = wantedRate_;
        // swr_next_pts counts in units of 1 / (input rate * output rate) and allows for the
        // resampler's delay. A pts of 44100 at 44100 Hz becomes 48000 * 44100, and dividing by
        // 44100 gives 48000, the same second in output samples. Without an input pts the step is
        // skipped, as there is nothing to scale.
        if (decoded_->pts != AV_NOPTS_VALUE)
            converted_->pts = static_cast<int64_t>(
                std::round(double(swr_next_pts(swr, int64_t(wantedRate_) * decoded_->pts)) / frameRate));
        // Room in samples per channel: 4608 bytes of interleaved stereo S16 are 4608 / 2 / 2 =
        // 1152.
        const int capacity = converted_->linesize[0] / av_get_bytes_per_sample(format) /
                             (av_sample_fmt_is_planar(format) ? 1 : wantedChannels_);
        const int converted = swr_convert(swr, converted_->data, capacity,
                                          const_cast<const uint8_t**>(decoded_->extended_data), decoded_->nb_samples);
        if (converted < 0) {
            av_log(&logClass, AV_LOG_ERROR, "(%u) convert audio (%d): (%d) %s\n", instanceNumber,
                   decoded_->nb_samples, converted, AvErrorText(converted).c_str());
            continue;
        }
        // The converter may write fewer samples than there is room for, so the frame is cut to the
        // real count.
        converted_->nb_samples = converted;
        converted_->linesize[0] = av_samples_get_buffer_size(nullptr, wantedChannels_, converted, format, 0);
        return converted_;
    }
}

void AudioDecoderContext::Drain(FrameCallback callback)
{
    // Every decoder is drained, whether it declares a delay or not: a
    // caller wants every frame still held.
    if (initialized && avcodec_send_packet(context_.get(), nullptr) >= 0) {
        while (AVFrame* frame = ReceiveFrame()) {
            if (callback)
                callback(frame);
        }
        // Without the flush the decoder would stay at its end of stream and refuse further
        // packets. Initialising the converter again drops its leftover samples, so that they don't
        // run into the next stream.
        avcodec_flush_buffers(context_.get());
        if (converter_)
            swr_init(converter_.get());
    }
    callback = nullptr;
}

// Clears the decoder and the output request made by UseS16Output. It copes with an object that was
// only partly set up, because the FFmpeg free calls used here accept null.
void AudioDecoderContext::Uninit()
{
    initialized = false;
    codecId = 0;
    sampleRate = 0;
    channels = 0;
    context_.reset();
    av_frame_free(&decoded_);
    wantedFormat_ = -1;
    wantedChannels_ = 0;
    wantedRate_ = 0;
    checkConversion_ = false;
    ReleaseConverter();
}

// ---------------------------------------------------------------- frames

bool IsHardwareAVFrame(const AVFrame* frame)
{
    if (!frame)
        return false;
    // A frame may come without a frames context and still hold a hardware surface, such as
    // DRM-PRIME; the format's descriptor settles that case. A format of -1 has no descriptor and
    // counts as software.
    if (frame->hw_frames_ctx)
        return true;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    return desc && (desc->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

// With allocate false the result is just a shell with size and format set, to be filled by a move,
// map or transfer. Otherwise it gets buffers aligned to 64 bytes. Empty on failure.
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
    return SharedAVFrame(frame, ffmpeg_delete());
}

SharedAVFrame AllocSharedAVFrame2(int channels, int sampleRate, enum AVSampleFormat format, int samples)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return {};
    // Layout, format and sample count must be set before the buffer call, which computes the size
    // from them.
    av_channel_layout_default(&frame->ch_layout, channels);
    frame->sample_rate = sampleRate;
    frame->format = format;
    frame->nb_samples = samples;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return {};
    }
    return SharedAVFrame(frame, ffmpeg_delete());
}

// Makes the surface readable in place instead of copying it, so the destination keeps the source's
// surface in use until it is unreferenced. Only for frames with a frames context. Anything the
// destination held is released first, and after a failed mapping it is empty.
int32_t MapHardwareAVFrame(const AVFrame* source, AVFrame* destination)
{
    if (!source || !source->hw_frames_ctx || !destination)
        return kUnexpected;
    av_frame_unref(destination);
    destination->width = source->width;
    destination->height = source->height;
    // With no format given, libavutil picks the one the mapping yields.
    destination->format = AV_PIX_FMT_NONE;
    if (av_hwframe_map(destination, source, AV_HWFRAME_MAP_READ) < 0) {
        av_frame_unref(destination);
        return kFailed;
    }
    av_frame_copy_props(destination, source);
    return 0;
}

// Copies the surface into system memory, so the result no longer depends on the source. The
// destination comes in without buffers, and av_hwframe_transfer_data allocates them.
int32_t TransferHardwareAVFrame(const AVFrame* source, AVFrame* destination)
{
    if (!source || !source->hw_frames_ctx || !destination)
        return kUnexpected;
    av_frame_unref(destination);
    const auto* frames = reinterpret_cast<const AVHWFramesContext*>(source->hw_frames_ctx->data);
    // The frame's own format names only the hardware type; the layout of the pixels is in the
    // frames context.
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

// The J formats are the plain ones with full range implied. ScaleWith passes the range to the
// scaler separately, so the layout alone is enough there.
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

namespace {
// The filter a conversion from `source` to `destination` uses: none at equal
// size, bicubic when enlarging, Lanczos when shrinking.
int ScaleFlags(const AVFrame* source, const AVFrame* destination)
{
    if (source->width == destination->width && source->height == destination->height)
        return SWS_POINT;
    // Compares areas in 64 bits, so large sizes can't overflow. 1920x1080 to 1280x720 is 2073600
    // against 921600, so Lanczos; 100x200 to 200x100 has equal areas and takes Lanczos as well.
    const bool larger = int64_t(destination->width) * destination->height > int64_t(source->width) * source->height;
    return larger ? SWS_BICUBIC : SWS_LANCZOS;
}

// Converts with the scaler `obtain` gives for (source format, destination
// format, flags); a straight copy when nothing changes.
template <class Obtain>
int32_t ScaleWith(const AVFrame* source, AVFrame* destination, Obtain obtain)
{
    // The destination must already have its size, format and buffers, as they define the
    // conversion. Hardware frames are refused, because their data pointers aren't pixel rows; they
    // have to be mapped or transferred first.
    if (!source || !destination || IsHardwareAVFrame(source) || IsHardwareAVFrame(destination))
        return kNotSupported;
    // Compares the formats before they are mapped to plain ones, so YUVJ420P to YUV420P goes
    // through the scaler and isn't copied.
    if (source->format == destination->format && source->width == destination->width &&
        source->height == destination->height) {
        if (av_frame_copy(destination, source) < 0)
            return kFailed;
        av_frame_copy_props(destination, source);
        return 0;
    }
    const auto srcFormat = PlainPixelFormat(static_cast<AVPixelFormat>(source->format));
    const auto dstFormat = PlainPixelFormat(static_cast<AVPixelFormat>(destination->format));
    SwsContext* context = obtain(srcFormat, dstFormat, ScaleFlags(source, destination));
    if (!context)
        return kNotSupported;
    // The source's coefficients and range on both sides: a format change
    // keeps the picture's colours as they are; brightness, contrast and
    // saturation stay the scaler's.
    int *inTable = nullptr, *outTable = nullptr;
    // Neutral defaults in case the query fails and leaves them untouched; 1 << 16 is 1.0 in the
    // scaler's 16.16 fixed point.
    int inRange = 0, outRange = 0, brightness = 0, contrast = 1 << 16, saturation = 1 << 16;
    sws_getColorspaceDetails(context, &inTable, &inRange, &outTable, &outRange, &brightness, &contrast, &saturation);
    const int* coefficients = sws_getCoefficients(source->colorspace);
    const int range = source->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(context, coefficients, range, coefficients, range, brightness, contrast, saturation);
    const int lines =
        sws_scale(context, source->data, source->linesize, 0, source->height, destination->data, destination->linesize);
    // sws_scale returns the number of lines it wrote; any other count means an incomplete picture.
    if (lines != destination->height)
        return kUnexpected;
    av_frame_copy_props(destination, source);
    return 0;
}
} // namespace

// With a scaler slot, the context is reused between calls and stays the caller's to free. Without
// one, a context is made for this call and freed at the end; sws_freeContext accepts the null left
// by a straight copy.
int32_t ScaleAVFrame(const AVFrame* source, AVFrame* destination, SwsContext** scaler)
{
    SwsContext* own = nullptr;
    const int32_t rc = ScaleWith(source, destination, [&](AVPixelFormat from, AVPixelFormat to, int flags) {
        SwsContext* context = sws_getCachedContext(scaler ? *scaler : nullptr, source->width, source->height, from,
                                                   destination->width, destination->height, to, flags, nullptr,
                                                   nullptr, nullptr);
        // On failure libswscale has freed the caller's scaler on its way to a
        // new one: the caller must not keep (or free again) the old pointer.
        if (scaler)
            *scaler = context;
        else
            own = context;
        return context;
    });
    sws_freeContext(own);
    return rc;
}

CachedScaler::~CachedScaler()
{
    sws_freeContext(context_);
}

// Returns the stored scaler while all seven values stay the same and otherwise builds a new one.
// The object keeps ownership, so the pointer is good only until the next Get with other values.
SwsContext* CachedScaler::Get(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                              AVPixelFormat dstFormat, int flags)
{
    const int key[7] = {srcWidth, srcHeight, int(srcFormat), dstWidth, dstHeight, int(dstFormat), flags};
    if (context_ && std::equal(std::begin(key), std::end(key), std::begin(key_)))
        return context_;
    sws_freeContext(context_);
    context_ = sws_getContext(srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat, flags, nullptr, nullptr,
                              nullptr);
    // After a failed build context_ is null, so the next call builds again whatever key_ still
    // holds. builds_ counts successful builds only.
    if (context_) {
        std::copy(std::begin(key), std::end(key), std::begin(key_));
        ++builds_;
    }
    return context_;
}

int32_t ScaleAVFrame(const AVFrame* source, AVFrame* destination, CachedScaler& scaler)
{
    return ScaleWith(source, destination, [&](AVPixelFormat from, AVPixelFormat to, int flags) {
        return scaler.Get(source->width, source->height, from, destination->width, destination->height, to, flags);
    });
}

namespace {
// Units after four-byte start codes whose type `wanted` accepts, each with
// its start code. A three-byte start code is not a boundary.
template <class Wanted>
std::vector<uint8_t> ExtractUnits(const uint8_t* begin, const uint8_t* end, Wanted wanted)
{
    std::vector<uint8_t> out;
    if (!begin || end - begin < 4)
        return out;
    // Checks that four bytes remain before it reads them, so it can be called at any position up
    // to the end.
    const auto startAt = [&](const uint8_t* p) {
        return end - p >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
    };
    const uint8_t* p = begin;
    // Bytes before the first start code belong to no unit and are skipped; without any start code
    // the result stays empty.
    while (p < end && !startAt(p))
        ++p;
    while (p < end) {
        const uint8_t* next = p + 4;
        while (next < end && !startAt(next))
            ++next;
        // A unit runs up to the next start code or the end. In 00 00 00 01 67 AA 00 00 00 01 65 BB
        // the first has 6 bytes and is judged by 67, the second by 65. The length test guards
        // p[4], since a start code may be the last thing in the data.
        if (next - p > 4 && wanted(p[4]))
            out.insert(out.end(), p, next);
        p = next;
    }
    return out;
}
} // namespace

std::vector<uint8_t> ExtractH264ParameterSets(const uint8_t* begin, const uint8_t* end)
{
    return ExtractUnits(begin, end, [](uint8_t b) {
        // The low five bits hold the H.264 unit type: 0x67 gives 7 (SPS) and 0x68 gives 8 (PPS),
        // while 0x65 gives 5, a key picture, and is left out.
        const int type = b & 0x1f;
        return type == 7 || type == 8;
    });
}

std::vector<uint8_t> ExtractHevcParameterSets(const uint8_t* begin, const uint8_t* end)
{
    return ExtractUnits(begin, end, [](uint8_t b) {
        // HEVC keeps the type in the six bits above the lowest one: 0x40 gives 32 (VPS), 0x42
        // gives 33 (SPS) and 0x44 gives 34 (PPS).
        const int type = (b >> 1) & 0x3f;
        return type >= 32 && type <= 34;
    });
}

int64_t GetFormatDurationMs(const AVFormatContext* input)
{
    if (!input)
        return -1;
    constexpr auto kRounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
    // The container's duration counts in microseconds, so 2500000 becomes 2500 ms. It takes
    // precedence, and the streams are looked at only when it is missing.
    if (input->duration != AV_NOPTS_VALUE)
        return av_rescale_q_rnd(input->duration, AV_TIME_BASE_Q, AVRational{1, 1000}, kRounding);
    int64_t longest = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const int64_t length = stream->duration != AV_NOPTS_VALUE ? stream->duration : stream->nb_frames;
        // A length of 180000 in a time base of 1/90000 is 2000 ms. Lengths of 0 or less count as
        // unknown, so the result stays -1 when no stream has a usable one.
        const int64_t ms =
            length > 0 ? av_rescale_q_rnd(length, stream->time_base, AVRational{1, 1000}, kRounding) : -1;
        if (ms > longest)
            longest = ms;
    }
    return longest;
}

} // namespace ffmpeg
