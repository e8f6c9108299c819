// Thin wrappers over libavcodec used by the stream-player base: one video and
// one audio decoder context per decoder thread, and the frame helpers the
// samples use.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>

struct SwrContext;

namespace ffmpeg {

// Decoder kinds share the numbers of zplayer::HardwareAccelerationID.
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

struct HwDeviceConfig {
    std::string deviceName;
    void* device = nullptr;
};

class VideoDecoderContext {
public:
    VideoDecoderContext();
    ~VideoDecoderContext();
    VideoDecoderContext(const VideoDecoderContext&) = delete;
    VideoDecoderContext& operator=(const VideoDecoderContext&) = delete;

    // Opens a decoder of any kind (software included); an open context is
    // reset first. With `parameters` (a demuxer's stream) the decoder also
    // takes the stream's extra data and format fields.
    int32_t InitSoftware(int32_t kind, const HwDeviceConfig& device, int32_t codecId, int32_t width, int32_t height,
                         uint32_t threadCount, const std::string& options,
                         const AVCodecParameters* parameters = nullptr);
    int32_t TrySendPacket(const AVPacket* packet, int* errorCode);
    AVFrame* ReceiveFrame(int* errorCode);
    void Uninit();

    bool initialized = false;
    int32_t codecId = 0;
    uint32_t threadCount = 0;
    int32_t requestedKind = 0;
    int32_t activeKind = 0;
    bool skipDamagedFrames = false;
    uint32_t instanceNumber = 0;

    AVCodecContext* codecContext() const { return context_; }

private:
    static enum AVPixelFormat GetFormat(AVCodecContext* ctx, const enum AVPixelFormat* formats);

    AVCodecContext* context_ = nullptr;
    AVBufferRef* hwDevice_ = nullptr;
    AVFrame* frame_ = nullptr;
    enum AVPixelFormat hwFormat_ = AV_PIX_FMT_NONE;
    bool waitingForCleanKey_ = false;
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
    int32_t Flush();
    int32_t SendPacket(const AVPacket* packet);
    // The next frame as interleaved signed 16-bit samples, or null.
    AVFrame* ReceiveFrame();
    void Uninit();

    bool initialized = false;
    int32_t codecId = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    uint32_t instanceNumber = 0;

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* decoded_ = nullptr;
    AVFrame* converted_ = nullptr;
    SwrContext* resampler_ = nullptr;
};

bool IsHardwareAVFrame(const AVFrame* frame);
const char* GetHwAccelName(int32_t kind);

using SharedAVFrame = std::shared_ptr<AVFrame>;
// A frame of the given format and size held by a shared owner; with
// `allocate` its picture buffer is allocated too (64-byte alignment). Empty
// on failure.
SharedAVFrame AllocSharedAVFrame(int width, int height, enum AVPixelFormat format, bool allocate);

int32_t MapHardwareAVFrame(const AVFrame* source, AVFrame* destination);
int32_t TransferHardwareAVFrame(const AVFrame* source, AVFrame* destination);
// Converts `source` into the allocated software frame `destination`, reusing
// (or creating) the cached `*scaler`.
int32_t ScaleAVFrame(const AVFrame* source, AVFrame* destination, SwsContext** scaler);

// JPEG-range formats mapped to their plain twins.
enum AVPixelFormat PlainPixelFormat(enum AVPixelFormat format);

} // namespace ffmpeg
