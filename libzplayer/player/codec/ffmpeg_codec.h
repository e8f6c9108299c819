// Wrappers over libavcodec that the engine's stream players use from their
// decoder threads (one video and one audio decoder context each), and the
// frame and stream helpers the samples, players and writers share.
#pragma once

#include "player/codec/hwdecodedevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SwrContext;

namespace ffmpeg {

// Decoder kinds share the numbers of zplayer::HardwareAccelerationID
// (HwAccelId).
enum DecoderKind : int32_t {
    kDecoderSW = 0,
    kDecoderDXVA2 = 1,
    kDecoderVAAPI = 2,
    kDecoderVDPAU = 3,
    kDecoderVIDEOTOOLBOX = 5,
    kDecoderQSV = 6,
    kDecoderD3D11VA = 7,
    kDecoderCUDA = 8,
    kDecoderRKMPP = 9,
};

// The device a caller asks for: a name (empty: the kind's default device)
// and a value that is only stored beside it.
struct HwDeviceSpec {
    std::string deviceName;
    uint64_t deviceValue = 0;
};

// Deleters of the shared FFmpeg objects.
struct ffmpeg_delete {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVDictionary* dict) const
    {
        if (dict)
            av_dict_free(&dict);
    }
};

using SharedAVFrame = std::shared_ptr<AVFrame>;
using SharedCodecContext = std::shared_ptr<AVCodecContext>;
using FrameCallback = std::function<void(AVFrame*)>;

// Closes a decoder's codec context, lets its hardware record release the
// device, and frees it.
void ReleaseDecoderCodecContext(AVCodecContext* context);

class VideoDecoderContext {
public:
    VideoDecoderContext();
    ~VideoDecoderContext();
    VideoDecoderContext(const VideoDecoderContext&) = delete;
    VideoDecoderContext& operator=(const VideoDecoderContext&) = delete;

    // Opens the decoder chosen for the kind and codec (kind 0: software); a
    // hardware kind is negotiated with libavcodec at the first picture and
    // falls back to software when its device cannot be made. An open context
    // is reset first.
    int32_t InitForCodec(int32_t kind, const HwDeviceSpec& device, int32_t codecId, int32_t width, int32_t height,
                         uint32_t threadCount, const std::string& options);
    int32_t InitSoftwareOnly(int32_t codecId, int32_t width, int32_t height, uint32_t threadCount,
                             const std::string& options);
    // As InitForCodec, with the codec and the rest of the codec context
    // taken from a demuxed stream's parameters.
    int32_t Init(int32_t kind, const HwDeviceSpec& device, const AVCodecParameters* parameters, uint32_t threadCount,
                 const std::string& options);
    int32_t SendPacket(const AVPacket* packet);
    // Stores libavcodec's result; AVERROR(EAGAIN) (pictures to read out
    // first) is not logged.
    int32_t SendPacket(const AVPacket* packet, int32_t* result);
    AVFrame* ReceiveFrame(int* result);
    // Sends the end of stream and hands every picture still held to the
    // callback; the decoder then takes packets again from a clean state.
    void Drain(FrameCallback callback);
    // Drops every picture the decoder still holds (a stream that starts
    // over); the next packet should be a key frame.
    void Flush();
    // For a key frame that must be shown at once although the decoder holds
    // it back for reordering (B-frames): sends the end of stream, keeps the
    // first picture given back, starts afresh and sends `resend` (that key
    // frame) again so that the frames after it keep their reference. The
    // repeated picture is dropped when it comes out. Null when no picture.
    AVFrame* DrainFirstPicture(const AVPacket* resend, int* result);
    void Uninit();

    int32_t requestedKind() const { return hwaccel.requestedKind; }
    int32_t activeKind() const { return hwaccel.activeKind; }
    AVCodecContext* codecContext() const { return context_.get(); }

    const AVClass* logClass;
    uint32_t instanceNumber;
    bool initialized = false;
    int32_t codecId = 0;
    uint32_t threadCount = 1;
    bool skipDamagedFrames = false;
    // Set by a caller for its next packet: drain when it yields no picture.
    bool drainAfterNextPacket = false;
    // Samples carry the returned picture's time rather than the sent frame's.
    bool stampFromPicture = false;
    HwAccelContext hwaccel;

private:
    int32_t Open(int32_t kind, const HwDeviceSpec& device, int32_t codecId, int32_t width, int32_t height,
                 uint32_t threadCount, const std::string& options, const AVCodecParameters* parameters,
                 bool softwareOnly);

    bool waitingForKey_ = false;
    int64_t dropThroughPts_ = AV_NOPTS_VALUE;
    SharedCodecContext context_;
    SharedAVFrame frame_;
};

class AudioDecoderContext {
public:
    AudioDecoderContext();
    ~AudioDecoderContext();
    AudioDecoderContext(const AudioDecoderContext&) = delete;
    AudioDecoderContext& operator=(const AudioDecoderContext&) = delete;

    // With `parameters` (a demuxer's stream) the decoder also takes the
    // stream's extra data (an AAC configuration, for one).
    int32_t Init(int32_t codecId, int32_t channels, int32_t sampleRate, int32_t bitsPerSample,
                 const std::string& options, const AVCodecParameters* parameters = nullptr);
    // From now on every frame comes out as interleaved signed 16-bit samples
    // at the decoded channel count and rate.
    int32_t UseS16Output();
    int32_t SendPacket(const AVPacket* packet);
    AVFrame* ReceiveFrame();
    // Sends the end of stream and hands every frame still held (converted
    // like ReceiveFrame's) to the callback; the decoder then takes packets
    // again from a clean state.
    void Drain(FrameCallback callback);
    void Uninit();

    AVCodecContext* codecContext() const { return context_.get(); }

    const AVClass* logClass;
    uint32_t instanceNumber;
    bool initialized = false;
    int32_t codecId = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;

private:
    bool MakeConverter();
    void ReleaseConverter();

    SharedCodecContext context_;
    AVFrame* decoded_ = nullptr;
    int32_t wantedFormat_ = -1;
    int32_t wantedChannels_ = 0;
    int32_t wantedRate_ = 0;
    bool checkConversion_ = false;
    std::shared_ptr<SwrContext> converter_;
    AVFrame* converted_ = nullptr;
};

bool IsHardwareAVFrame(const AVFrame* frame);
const char* GetHwAccelName(int32_t kind);

// A frame of the given format and size; with `allocate` its picture buffer is
// allocated too (64-byte alignment). Empty on failure.
SharedAVFrame AllocSharedAVFrame(int width, int height, enum AVPixelFormat format, bool allocate);
// An audio frame with the default layout of the channel count, its buffers
// allocated. Empty on failure.
SharedAVFrame AllocSharedAVFrame2(int channels, int sampleRate, enum AVSampleFormat format, int samples);

int32_t MapHardwareAVFrame(const AVFrame* source, AVFrame* destination);
int32_t TransferHardwareAVFrame(const AVFrame* source, AVFrame* destination);
// Converts `source` into the allocated software frame `destination`, reusing
// (or creating) the cached `*scaler`.
int32_t ScaleAVFrame(const AVFrame* source, AVFrame* destination, SwsContext** scaler);

// A scaler kept between conversions together with what it was asked to do.
// libswscale's own cache (sws_getCachedContext) compares the request with
// what the context holds after its set-up, and that differs from the request
// for common cases: a BGR0 output is kept as BGRA, an odd output width to RGB
// adds full chroma interpolation. Such a request got a new scaler, filter
// tables and all, for every picture; this one is rebuilt only when the
// request changes.
class CachedScaler {
public:
    CachedScaler() = default;
    CachedScaler(const CachedScaler&) = delete;
    CachedScaler& operator=(const CachedScaler&) = delete;
    ~CachedScaler();
    // The scaler for this conversion, null when libswscale cannot make it.
    SwsContext* Get(int srcWidth, int srcHeight, AVPixelFormat srcFormat, int dstWidth, int dstHeight,
                    AVPixelFormat dstFormat, int flags);
    // How many scalers were built so far.
    uint64_t Builds() const { return builds_; }

private:
    SwsContext* context_ = nullptr;
    int key_[7] = {};
    uint64_t builds_ = 0;
};

// ScaleAVFrame with a scaler kept by request.
int32_t ScaleAVFrame(const AVFrame* source, AVFrame* destination, CachedScaler& scaler);

// JPEG-range formats mapped to their plain twins.
enum AVPixelFormat PlainPixelFormat(enum AVPixelFormat format);

SharedCodecContext CreateCodecContextFromParameters(const AVCodec* codec, const AVCodecParameters* parameters);

// Whether an encoder takes a pixel format, a sample rate or a channel mask: a
// value counts as supported when the encoder gives no list of its kind.
bool IsPixelFormatSupported(const AVCodec* encoder, int format);
bool IsSampleRateSupported(const AVCodec* encoder, int sampleRate);
bool IsChannelLayoutSupported(const AVCodec* encoder, uint64_t channelMask);
// Whether an audio codec context suits its encoder (its codec, else the
// encoder of its codec id): 0, AVERROR(EINVAL) for no codec id, a context that
// is not audio, or a layout, rate or sample format the encoder does not take,
// AVERROR_ENCODER_NOT_FOUND when there is no encoder.
int CheckAudioEncoderConfig(const AVCodecContext* context);

// Scope guards for objects being built: each frees what it still owns when
// the scope is left early (a return or an exception); Release hands the
// object on.
class FreeAVFrameIfOwned {
public:
    explicit FreeAVFrameIfOwned(AVFrame* frame) : m_frame(frame) {}
    ~FreeAVFrameIfOwned() { av_frame_free(&m_frame); }
    FreeAVFrameIfOwned(const FreeAVFrameIfOwned&) = delete;
    FreeAVFrameIfOwned& operator=(const FreeAVFrameIfOwned&) = delete;
    AVFrame* Get() const { return m_frame; }
    AVFrame* Release() { return std::exchange(m_frame, nullptr); }

private:
    AVFrame* m_frame;
};

class FreeCodecContextIfOwned {
public:
    explicit FreeCodecContextIfOwned(AVCodecContext* context) : m_context(context) {}
    ~FreeCodecContextIfOwned() { avcodec_free_context(&m_context); }
    FreeCodecContextIfOwned(const FreeCodecContextIfOwned&) = delete;
    FreeCodecContextIfOwned& operator=(const FreeCodecContextIfOwned&) = delete;
    AVCodecContext* Get() const { return m_context; }
    AVCodecContext* Release() { return std::exchange(m_context, nullptr); }

private:
    AVCodecContext* m_context;
};
// Sends the end of stream to a decoder that holds frames back (one with
// AV_CODEC_CAP_DELAY, or any running frame threads) and hands each remaining
// frame, received into `frame`, to the callback.
void DrainDecoder(AVCodecContext* context, AVFrame* frame, FrameCallback callback);

// The parameter sets of Annex B data (units after four-byte start codes),
// each with its start code, in stream order: H.264 SPS and PPS; HEVC VPS, SPS
// and PPS.
std::vector<uint8_t> ExtractH264ParameterSets(const uint8_t* begin, const uint8_t* end);
std::vector<uint8_t> ExtractHevcParameterSets(const uint8_t* begin, const uint8_t* end);

// Duration of an opened input in milliseconds, -1 when unknown.
int64_t GetFormatDurationMs(const AVFormatContext* input);

} // namespace ffmpeg
