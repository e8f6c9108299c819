// One place for what the engine needs of FFmpeg that FFmpeg 5.1 (Debian 12)
// spells differently from later releases: the key-frame flag of a frame and
// the encoders' supported-configuration lists.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace ffmpeg {

inline bool IsKeyAVFrame(const AVFrame* frame)
{
#ifdef AV_FRAME_FLAG_KEY
    return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return frame->key_frame != 0;
#endif
}

inline void SetKeyAVFrame(AVFrame* frame, bool key)
{
#ifdef AV_FRAME_FLAG_KEY
    if (key)
        frame->flags |= AV_FRAME_FLAG_KEY;
    else
        frame->flags &= ~AV_FRAME_FLAG_KEY;
#else
    frame->key_frame = key ? 1 : 0;
#endif
}

enum class EncoderList { PixelFormats, SampleRates, ChannelLayouts, SampleFormats };

// The encoder's list of the kind asked for (terminated as FFmpeg terminates
// it), or null when it gives none: every value then counts as supported.
inline const void* SupportedEncoderList(const AVCodec* encoder, EncoderList which)
{
    if (!encoder)
        return nullptr;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100)
    AVCodecConfig config = AV_CODEC_CONFIG_PIX_FORMAT;
    switch (which) {
    case EncoderList::PixelFormats: config = AV_CODEC_CONFIG_PIX_FORMAT; break;
    case EncoderList::SampleRates: config = AV_CODEC_CONFIG_SAMPLE_RATE; break;
    case EncoderList::ChannelLayouts: config = AV_CODEC_CONFIG_CHANNEL_LAYOUT; break;
    case EncoderList::SampleFormats: config = AV_CODEC_CONFIG_SAMPLE_FORMAT; break;
    }
    const void* list = nullptr;
    int count = 0;
    if (avcodec_get_supported_config(nullptr, encoder, config, 0, &list, &count) < 0)
        return nullptr;
    return list;
#else
    switch (which) {
    case EncoderList::PixelFormats: return encoder->pix_fmts;
    case EncoderList::SampleRates: return encoder->supported_samplerates;
    case EncoderList::ChannelLayouts: return encoder->ch_layouts;
    case EncoderList::SampleFormats: return encoder->sample_fmts;
    }
    return nullptr;
#endif
}

} // namespace ffmpeg
