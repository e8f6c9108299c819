// Hardware decoding devices: when libavcodec offers a hardware pixel format
// during a video decoder's format negotiation, the matching row of the
// hardware-acceleration table attaches a device to the codec context. Each
// initialiser makes one small device object (at most one per decoder, kept
// in the decoder's hardware record that the codec context's `opaque` points
// to), hands the codec context a reference to its device and installs the
// release and retrieve callbacks. A failed initialiser leaves nothing behind
// and the negotiation decodes in software.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
}

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ffmpeg {

struct HwDecodeDevice;
struct HwAccelContext;

using HwDeviceUninit = void (*)(AVCodecContext*);
using HwDeviceGetBuffer = int (*)(AVCodecContext*, AVFrame*, int, HwAccelContext*);
using HwDeviceRetrieve = int32_t (*)(AVCodecContext*, AVFrame*);

// The decoder's hardware record; the codec context's `opaque` points here.
struct HwAccelContext {
    int32_t requestedKind = 0;
    // A device to use instead of creating one (owned reference).
    AVBufferRef* suppliedDevice = nullptr;
    std::string deviceName;
    uint64_t deviceValue = 0;
    std::string options;
    uint8_t allowDefaultBuffers = 1;
    // Written by the format negotiation, which libavcodec may run on its
    // frame-threading workers while the decoder thread reads them.
    std::atomic<int32_t> activeKind{0};
    std::atomic<int32_t> activePixelFormat{-1};
    HwDecodeDevice* device = nullptr;
    HwDeviceUninit uninit = nullptr;
    HwDeviceGetBuffer getBuffer = nullptr;
    HwDeviceRetrieve retrieve = nullptr;

    ~HwAccelContext() { av_buffer_unref(&suppliedDevice); }
};

// One device object per decoder. Its first member is the logging class, so
// the object itself is the av_log context.
struct HwDecodeDevice {
    const AVClass* logClass = nullptr;
    uint32_t instance = 0;
    AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    AVBufferRef* device = nullptr;
    AVBufferRef* frames = nullptr; // QSV only
    std::shared_ptr<AVFrame> transfer;
};

using HwAccelInit = int32_t (*)(AVCodecContext*);

// A row of the hardware-acceleration table: one per kind that libavcodec can
// negotiate through a hardware pixel format.
struct HwAccelImpl {
    int32_t kind;
    const char* name;
    AVPixelFormat format;
    HwAccelInit init;
};

// The row of a hardware pixel format, or null.
const HwAccelImpl* FindHwAccelImpl(AVPixelFormat format);
// libavcodec's get_format over the record in `ctx->opaque`: the requested
// kind's hardware format when its initialiser succeeds, else software.
AVPixelFormat NegotiateHwPixelFormat(AVCodecContext* ctx, const AVPixelFormat* formats);

int32_t InitDxva2HwAccel(AVCodecContext* ctx);
int32_t InitD3d11vaHwAccel(AVCodecContext* ctx);
int32_t InitCudaHwAccel(AVCodecContext* ctx);
int32_t InitQsvHwAccel(AVCodecContext* ctx);
// VAAPI on a render node: the device name is the node's path (empty: the
// default node).
int32_t InitVaapiHwAccel(AVCodecContext* ctx);

// Releases the record's device object and the codec context's references.
void UninitHwAccel(AVCodecContext* ctx);
// Replaces a hardware `frame` with its system-memory copy.
int32_t RetrieveHwFrame(AVCodecContext* ctx, AVFrame* frame);

// Quick Sync: the Media SDK implementation a device name selects (-1: the
// name is refused), and whether the selected one matches the active one.
int32_t QsvImplementationOfName(const std::string& name);
bool QsvImplementationsMatch(int32_t selected, int32_t active);

} // namespace ffmpeg
