// Converts audio frames from one sample format, channel layout and rate to
// another with libswresample; configured for one input at a time, frame by
// frame. The output muxer's audio streams use it when the frames handed in
// do not match their encoder.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <cstdint>

struct SwrContext;

namespace ffmpeg {

class AudioResampler {
public:
    AudioResampler();
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // 1: already configured so (nothing done); 0: a new converter; < 0: an
    // error, and the resampler is reset.
    int32_t Configure(const AVChannelLayout& inLayout, int32_t inRate, int32_t inFormat,
                      const AVChannelLayout& outLayout, int32_t outRate, int32_t outFormat);
    // 0 with `out` filled; AVERROR(EFAULT) when `in` is not the configured
    // input; AVERROR(ENOSYS) when not configured.
    int32_t Convert(const AVFrame* in, AVFrame* out);
    void Reset();
    bool IsConfigured() const { return swr_ != nullptr; }

    const AVClass* logClass() const { return class_; }
    uint32_t instanceNumber() const { return instance_; }
    int32_t inRate() const { return inRate_; }
    int32_t inFormat() const { return inFormat_; }
    const AVChannelLayout& inLayout() const { return inLayout_; }

private:
    const AVClass* class_;
    uint32_t instance_;
    AVChannelLayout inLayout_{};
    int32_t inRate_ = 0;
    int32_t inFormat_ = -1;
    AVChannelLayout outLayout_{};
    int32_t outChannels_ = 0;
    int32_t outRate_ = 0;
    int32_t outFormat_ = -1;
    SwrContext* swr_ = nullptr;
};

} // namespace ffmpeg
