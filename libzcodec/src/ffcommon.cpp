/*
 * Reads what an encoder accepts and builds the contexts and frames that the codec cores work with.
 * Depending on the libavcodec version, one of two readers turns the capability tables into
 * vectors, and CheckEncoderContext tests a filled-in context against them, taking an empty vector
 * as no restriction. CopyEncoderContext then gives a core its own context to open. The pixel
 * format functions let YUVJ and YUV formats be compared by memory layout, with the value range
 * asked for separately.
 */
#include "ffcommon.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace zcodec::ff {

namespace {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
// The table belongs to libavcodec and is measured by n, with no end marker to look for. A null
// list on success means the encoder states no limits; a failed query gives the same empty vector,
// so callers can't tell the two apart.
template <class T> std::vector<T> ConfigList(const AVCodec* codec, AVCodecConfig what)
{
    const void* list = nullptr;
    int n = 0;
    if (avcodec_get_supported_config(nullptr, codec, what, 0, &list, &n) < 0 || !list)
        return {};
    const T* p = static_cast<const T*>(list);
    return std::vector<T>(p, p + n);
}
#else
// Copies entries up to the terminator, which isn't stored: {48000, 44100, 0} yields two rates. A
// null table yields an empty vector.
template <class T, class End> std::vector<T> TerminatedList(const T* p, End isEnd)
{
    std::vector<T> v;
    for (; p && !isEnd(*p); ++p)
        v.push_back(*p);
    return v;
}
#endif
} // namespace

std::vector<int> SupportedSampleRates(const AVCodec* codec)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    return ConfigList<int>(codec, AV_CODEC_CONFIG_SAMPLE_RATE);
#else
    return TerminatedList(codec->supported_samplerates, [](int r) { return r == 0; });
#endif
}

std::vector<AVSampleFormat> SupportedSampleFormats(const AVCodec* codec)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    return ConfigList<AVSampleFormat>(codec, AV_CODEC_CONFIG_SAMPLE_FORMAT);
#else
    return TerminatedList(codec->sample_fmts, [](AVSampleFormat f) { return f == AV_SAMPLE_FMT_NONE; });
#endif
}

std::vector<AVChannelLayout> SupportedChannelLayouts(const AVCodec* codec)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    return ConfigList<AVChannelLayout>(codec, AV_CODEC_CONFIG_CHANNEL_LAYOUT);
#else
    return TerminatedList(codec->ch_layouts, [](const AVChannelLayout& l) { return l.nb_channels == 0; });
#endif
}

std::vector<AVPixelFormat> SupportedPixelFormats(const AVCodec* codec)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    return ConfigList<AVPixelFormat>(codec, AV_CODEC_CONFIG_PIX_FORMAT);
#else
    return TerminatedList(codec->pix_fmts, [](AVPixelFormat f) { return f == AV_PIX_FMT_NONE; });
#endif
}

// The order of the checks decides the code returned: a null context or a missing codec id gives
// AVERROR(EINVAL) even when codec is null too. Any type other than audio takes the pixel format
// branch.
int CheckEncoderContext(const AVCodecContext* ctx, const AVCodec* codec, AVMediaType type)
{
    if (!ctx || ctx->codec_id == AV_CODEC_ID_NONE)
        return AVERROR(EINVAL);
    if (!codec)
        return AVERROR_ENCODER_NOT_FOUND;
    if (ctx->codec_type != type)
        return AVERROR(EINVAL);
    if (type == AVMEDIA_TYPE_AUDIO) {
        const auto rates = SupportedSampleRates(codec);
        if (!rates.empty() && std::find(rates.begin(), rates.end(), ctx->sample_rate) == rates.end())
            return AVERROR(EINVAL);
        const auto formats = SupportedSampleFormats(codec);
        if (!formats.empty() && std::find(formats.begin(), formats.end(), ctx->sample_fmt) == formats.end())
            return AVERROR(EINVAL);
        const auto layouts = SupportedChannelLayouts(codec);
        // An empty list counts as a match from the start. In the loop a negative comparison result
        // is an error, so it doesn't pass for equality.
        bool found = layouts.empty();
        for (const AVChannelLayout& l : layouts)
            found = found || av_channel_layout_compare(&l, &ctx->ch_layout) == 0;
        if (!found)
            return AVERROR(EINVAL);
    } else {
        const auto formats = SupportedPixelFormats(codec);
        if (!formats.empty() && std::find(formats.begin(), formats.end(), ctx->pix_fmt) == formats.end())
            return AVERROR(EINVAL);
    }
    return 0;
}

ContextPtr CopyEncoderContext(const AVCodecContext* prepared, const AVCodec* codec)
{
    std::unique_ptr<AVCodecParameters, ParametersDeleter> par(avcodec_parameters_alloc());
    ContextPtr ctx(avcodec_alloc_context3(codec));
    if (!par || !ctx)
        return {};
    if (avcodec_parameters_from_context(par.get(), prepared) < 0 ||
        avcodec_parameters_to_context(ctx.get(), par.get()) < 0)
        return {};
    // AVCodecParameters has no place for settings such as the GOP size or the quantiser limits, so
    // they are carried over by hand. Another setting made on a prepared context is lost here
    // unless the parameters hold it or a line is added.
    ctx->time_base = prepared->time_base;
    ctx->bit_rate = prepared->bit_rate;
    ctx->gop_size = prepared->gop_size;
    ctx->max_b_frames = prepared->max_b_frames;
    ctx->me_range = prepared->me_range;
    ctx->max_qdiff = prepared->max_qdiff;
    ctx->qcompress = prepared->qcompress;
    ctx->qmin = prepared->qmin;
    ctx->qmax = prepared->qmax;
    ctx->thread_count = prepared->thread_count;
    ctx->color_range = prepared->color_range;
    ctx->framerate = prepared->framerate;
    return ctx;
}

AVPixelFormat NormalisedFormat(AVPixelFormat f) noexcept
{
    // Both formats of a pair have the same planes and differ in value range alone, so going from
    // YUVJ420P to YUV420P needs no conversion.
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

bool IsFullRangeFormat(AVPixelFormat f) noexcept
{
    switch (f) {
    case AV_PIX_FMT_GRAY8:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_GRAY16BE:
    case AV_PIX_FMT_GRAY16LE:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YA8:
    case AV_PIX_FMT_YA16BE:
    case AV_PIX_FMT_YA16LE:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
    }
}

FramePtr MakeVideoFrame(int width, int height, AVPixelFormat format)
{
    FramePtr f(av_frame_alloc());
    if (!f)
        return {};
    f->width = width;
    f->height = height;
    f->format = format;
    // Buffer sizes are worked out from width, height and format, so those must be set first.
    if (av_frame_get_buffer(f.get(), 64) < 0)
        return {};
    return f;
}

} // namespace zcodec::ff
