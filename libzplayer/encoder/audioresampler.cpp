/*
 * Wraps one libswresample context and remembers the input and output it was built for. Configure
 * builds the context and stores both descriptions, and Convert then checks each frame against the
 * stored input before it runs. A failed Configure leaves the object reset, so Convert refuses
 * frames until a later Configure succeeds.
 */
#include "encoder/audioresampler.h"

#include "core/utils/ffmpeg_log.h"

extern "C" {
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <atomic>

namespace ffmpeg {
namespace {

const AVClass kResamplerClass = MakeLogClass("a swr");
std::atomic<uint32_t> g_resamplerInstances{0};

const char* SampleFormatName(int format)
{
    // The name is null for a value outside the known formats, such as the -1 of a reset object,
    // and the log lines need a real string for %s.
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return name ? name : "unknown";
}

} // namespace

AudioResampler::AudioResampler() : class_(&kResamplerClass), instance_(++g_resamplerInstances) {}

AudioResampler::~AudioResampler()
{
    Reset();
}

void AudioResampler::Reset()
{
    // swr_free also nulls the pointer, which is what makes IsConfigured false, so Reset can be
    // called repeatedly.
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_uninit(&outLayout_);
    inRate_ = outRate_ = outChannels_ = 0;
    inFormat_ = outFormat_ = -1;
}

int32_t AudioResampler::Configure(const AVChannelLayout& inLayout, int32_t inRate, int32_t inFormat,
                                  const AVChannelLayout& outLayout, int32_t outRate, int32_t outFormat)
{
    if (swr_ && av_channel_layout_compare(&inLayout, &inLayout_) == 0 && inRate == inRate_ &&
        inFormat == inFormat_ && av_channel_layout_compare(&outLayout, &outLayout_) == 0 && outRate == outRate_ &&
        outFormat == outFormat_)
        return 1;
    // The old converter goes first, as its settings no longer match. The new one stays in a local
    // until swr_init has accepted it.
    swr_free(&swr_);
    SwrContext* swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&outLayout), static_cast<AVSampleFormat>(outFormat), outRate, const_cast<AVChannelLayout*>(&inLayout),
                                  static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr);
    if (ret < 0 || !swr) {
        av_log(&class_, AV_LOG_ERROR, "(%u) no swr from %s %d %d to %s %d %d\n", instance_,
               SampleFormatName(inFormat), inLayout.nb_channels, inRate, SampleFormatName(outFormat),
               outLayout.nb_channels, outRate);
        swr_free(&swr);
        Reset();
        return AVERROR(ENOSYS);
    }
    if ((ret = swr_init(swr)) < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) init swr from %s %d %d to %s %d %d: (%d) %s\n", instance_,
               SampleFormatName(inFormat), inLayout.nb_channels, inRate, SampleFormatName(outFormat),
               outLayout.nb_channels, outRate, ret, AvErrorText(ret).c_str());
        swr_free(&swr);
        Reset();
        return ret;
    }
    av_log(&class_, AV_LOG_VERBOSE, "(%u) create swr from %s %d %d to %s %d %d: ok\n", instance_,
           SampleFormatName(inFormat), inLayout.nb_channels, inRate, SampleFormatName(outFormat),
           outLayout.nb_channels, outRate);
    // Reset frees swr_ and clears the stored description, so it has to run before the new values
    // and the new context are stored.
    Reset();
    av_channel_layout_copy(&inLayout_, &inLayout);
    av_channel_layout_copy(&outLayout_, &outLayout);
    inRate_ = inRate;
    inFormat_ = inFormat;
    outRate_ = outRate;
    outFormat_ = outFormat;
    outChannels_ = outLayout.nb_channels;
    swr_ = swr;
    return 0;
}

int32_t AudioResampler::Convert(const AVFrame* in, AVFrame* out)
{
    if (!swr_)
        return AVERROR(ENOSYS);
    if (av_channel_layout_compare(&in->ch_layout, &inLayout_) != 0 || in->sample_rate != inRate_ ||
        in->format != inFormat_)
        return AVERROR(EFAULT);
    // Upper bound of the output: samples still buffered in the converter plus the new ones,
    // rounded up. With nothing buffered, 1024 samples from 44100 to 48000 Hz give 1114.6, so room
    // for 1115.
    const int count = int(av_rescale_rnd(swr_get_delay(swr_, inRate_) + in->nb_samples, outRate_, inRate_,
                                         AV_ROUND_UP));
    av_frame_unref(out);
    av_frame_copy_props(out, in);
    // av_frame_get_buffer sizes the planes from format, layout and sample count, so these are set
    // before it is called.
    out->format = outFormat_;
    av_channel_layout_copy(&out->ch_layout, &outLayout_);
    out->sample_rate = outRate_;
    out->nb_samples = count;
    int ret = av_frame_get_buffer(out, 0);
    if (ret < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) create out frame: oom\n", instance_);
        av_frame_unref(out);
        return ret;
    }
    ret = swr_convert(swr_, out->extended_data, count, const_cast<const uint8_t**>(in->extended_data),
                      in->nb_samples);
    if (ret < 0) {
        av_log(&class_, AV_LOG_ERROR, "(%u) convert audio (%d): (%d) %s\n", instance_, in->nb_samples, ret,
               AvErrorText(ret).c_str());
        av_frame_unref(out);
        return ret;
    }
    // The converter may write fewer samples than there is room for, so the frame is cut to the
    // real count.
    out->nb_samples = ret;
    // The line size of one plane for the samples written.
    int line = 0;
    if (av_samples_get_buffer_size(&line, outChannels_, ret, static_cast<AVSampleFormat>(outFormat_), 1) >= 0 &&
        line > 0)
        out->linesize[0] = line;
    return 0;
}

} // namespace ffmpeg
