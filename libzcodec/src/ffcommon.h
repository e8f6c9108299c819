// FFmpeg helpers shared by the libzcodec cores: owners, error text, the
// encoders' capability lists (one spelling for FFmpeg 5.1 to 7.x) and the
// context copy every encoder core makes before opening.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <zcodec/zcodec_records.h>
#include <zcodec/zcodec_results.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zcodec::ff {

using zcodec::CodecOutputCallback;
using zcodec::CodecOutputData;

struct ContextDeleter {
    void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};
struct ParametersDeleter {
    void operator()(AVCodecParameters* p) const noexcept { avcodec_parameters_free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// Text of the last libav error of a core (diagnosis only; 63 characters).
struct ErrorText {
    char text[64] = {};
    void Clear() noexcept { text[0] = 0; }
    void Set(int err) noexcept { av_strerror(err, text, sizeof text); }
    void Set(const char* s) noexcept
    {
        std::strncpy(text, s, sizeof text - 1);
        text[sizeof text - 1] = 0;
    }
};

inline bool IsEagainOrEof(int r) noexcept
{
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}

// A packet that points at the caller's bytes (libavcodec copies what it keeps).
inline AVPacket* PacketOf(AVPacket* p, const uint8_t* data, int size, int flags) noexcept
{
    av_packet_unref(p);
    p->data = const_cast<uint8_t*>(data);
    p->size = size;
    p->flags = flags;
    return p;
}

// An encoder object's answer to its core's result: 0 with the output record
// naming the packet, 1 or a failure with the record cleared.
inline ZRESULT EncodeResult(ZRESULT core, const AVPacket* packet, CodecOutputData& out) noexcept
{
    std::memset(&out, 0, sizeof out);
    if (core == ZCOM_S_OK) {
        out.data = packet->data;
        out.size = packet->size;
        return ZCOM_S_OK;
    }
    return core == ZCOM_S_FALSE ? ZCOM_S_FALSE : ZCODEC_E_ENCODE_FAILED;
}

// A drained packet handed to a Flush callback (null: discarded).
inline void ForwardPacket(CodecOutputCallback callback, void* context, const AVPacket* packet) noexcept
{
    if (!callback)
        return;
    CodecOutputData out{};
    out.data = packet->data;
    out.size = packet->size;
    callback(context, &out);
}

// Capability lists an encoder publishes; empty = any value.
std::vector<int> SupportedSampleRates(const AVCodec* codec);
std::vector<AVSampleFormat> SupportedSampleFormats(const AVCodec* codec);
std::vector<AVChannelLayout> SupportedChannelLayouts(const AVCodec* codec);
std::vector<AVPixelFormat> SupportedPixelFormats(const AVCodec* codec);

// Checks a prepared encoder context against the encoder's capability lists:
// 0, AVERROR_ENCODER_NOT_FOUND when codec is null, AVERROR(EINVAL) otherwise.
int CheckEncoderContext(const AVCodecContext* ctx, const AVCodec* codec, AVMediaType type);

// A fresh context for codec made from a prepared one: codec parameters plus
// the rate-control and threading fields. Null when allocation fails.
ContextPtr CopyEncoderContext(const AVCodecContext* prepared, const AVCodec* codec);

// YUVJ formats count as their YUV counterparts.
AVPixelFormat NormalisedFormat(AVPixelFormat f) noexcept;
bool IsFullRangeFormat(AVPixelFormat f) noexcept;

// Scaler flags of a picture rescale: point sampling at the same size, bicubic
// up, Lanczos down.
inline int RescaleFlags(int sw, int sh, int dw, int dh) noexcept
{
    if (sw == dw && sh == dh)
        return SWS_POINT;
    return int64_t(dw) * dh > int64_t(sw) * sh ? SWS_BICUBIC : SWS_LANCZOS;
}

// A frame with buffers of the given picture layout (64-byte aligned).
FramePtr MakeVideoFrame(int width, int height, AVPixelFormat format);

} // namespace zcodec::ff
