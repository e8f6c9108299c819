/*
 * Picks the pixel format a decoder will output and builds the hardware device behind it.
 * NegotiateHwPixelFormat looks up an offered format in a table of implementations and runs the
 * matching initialiser; InitCommon drops the previous device, has a set-up function build a new
 * one, and stores it in the HwAccelContext that the codec context's opaque pointer must hold.
 * RetrieveHwFrame later turns decoded hardware frames into software ones through that device, and
 * UninitHwAccel releases it. The device lives in the record while the codec context holds
 * references of its own, so teardown has to clear both.
 */
#include "player/codec/hwdecodedevice.h"

#include "core/utils/ffmpeg_log.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/pixdesc.h>
#ifdef ORV_HAVE_LIBMFX
#include <libavutil/hwcontext_qsv.h>
#endif
}

#ifdef ORV_HAVE_LIBMFX
#include <mfx/mfxvideo.h>
#endif

#include <atomic>
#include <new>

namespace ffmpeg {
namespace {

constexpr int32_t kInvalid = ZCOM_E_INVALIDARG;
constexpr int32_t kNotImplemented = ZCOM_E_NOTIMPL;

// What the device objects of one hardware type share. The objects below are globals, so the
// logClass pointer a device takes from here stays valid for the device's whole life.
struct DeviceKind {
    AVClass logClass;
    AVHWDeviceType type;
    const char* name; // in the "not <name>" refusal
    int infoLevel;    // level of the "init for" line
    // Counts per kind, not overall: the first dxva2 device and the first cuda device both log as
    // (1). Atomic, because several decoders may initialise at the same time.
    std::atomic<uint32_t> instances{0};
};

DeviceKind g_dxva2{MakeLogClass("dxva2 (34)"), AV_HWDEVICE_TYPE_DXVA2, "dxva2", AV_LOG_INFO};
DeviceKind g_d3d11va{MakeLogClass("d3d11va (34)"), AV_HWDEVICE_TYPE_D3D11VA, "d3d11va", AV_LOG_VERBOSE};
DeviceKind g_cuda{MakeLogClass("cuda (34)"), AV_HWDEVICE_TYPE_CUDA, "cuda", AV_LOG_VERBOSE};
DeviceKind g_qsv{MakeLogClass("qsv (34)"), AV_HWDEVICE_TYPE_QSV, "qsv", AV_LOG_VERBOSE};
DeviceKind g_vaapi{MakeLogClass("vaapi (34)"), AV_HWDEVICE_TYPE_VAAPI, "vaapi", AV_LOG_VERBOSE};

// Stands in as the initialiser of kinds that have a row but no device code, so negotiation can
// recognise and name their format, get a refusal and use the default format instead of calling a
// null pointer.
int32_t AlwaysNotImplemented(AVCodecContext*)
{
    return kNotImplemented;
}

// The first column uses the DecoderKind numbers and is compared with requestedKind, so it must
// stay in step with that enum. Kind 9 has no row: a request for it matches nothing here and ends
// in the default or a software format.
const HwAccelImpl kImpls[] = {
    {1, "dxva2", AV_PIX_FMT_DXVA2_VLD, &InitDxva2HwAccel},
    {2, "vaapi", AV_PIX_FMT_VAAPI, &InitVaapiHwAccel},
    {3, "vdpau", AV_PIX_FMT_VDPAU, &AlwaysNotImplemented},
    {5, "videotoolbox", AV_PIX_FMT_VIDEOTOOLBOX, &AlwaysNotImplemented},
    {6, "qsv", AV_PIX_FMT_QSV, &InitQsvHwAccel},
    {7, "d3d11va", AV_PIX_FMT_D3D11, &InitD3d11vaHwAccel},
    {8, "cuda", AV_PIX_FMT_CUDA, &InitCudaHwAccel},
};

const char* KindName(int32_t kind)
{
    for (const auto& row : kImpls)
        if (row.kind == kind)
            return row.name;
    // Reached for kind 0 (software) and for numbers without a row, such as 4 or 9.
    return "none";
}

HwAccelContext* RecordOf(AVCodecContext* ctx)
{
    // The cast is unchecked: opaque must be null or point to a HwAccelContext. Null gives null,
    // which the callers test for.
    return ctx ? static_cast<HwAccelContext*>(ctx->opaque) : nullptr;
}

void ReleaseDevice(HwDecodeDevice* device)
{
    if (!device)
        return;
    // Must come before the delete, as av_log reads the class pointer out of the device object
    // itself.
    if (device->type == AV_HWDEVICE_TYPE_DXVA2 || device->type == AV_HWDEVICE_TYPE_QSV)
        av_log(device, AV_LOG_VERBOSE, "(%u) uninit\n", device->instance);
    // These drop only the device object's own references. Buffers that the codec context or a
    // frame still refers to live on until those references go too.
    device->transfer.reset();
    av_buffer_unref(&device->frames);
    av_buffer_unref(&device->device);
    delete device;
}

// Step 2 of every initialiser: a renewed negotiation drops what the last one
// left, so the record never holds two device objects.
void ClearRecord(AVCodecContext* ctx, HwAccelContext* record)
{
    // The function pointers are cleared along with the device, so nobody can call retrieve for a
    // device that is gone. activeKind and activePixelFormat are left alone; negotiation maintains
    // those.
    ReleaseDevice(record->device);
    record->device = nullptr;
    record->uninit = nullptr;
    record->getBuffer = nullptr;
    record->retrieve = nullptr;
    av_buffer_unref(&ctx->hw_device_ctx);
    // hwaccel_flags is reset only together with a frames context because QsvSetUp is the one
    // set-up here that sets either of them.
    if (ctx->hw_frames_ctx) {
        av_buffer_unref(&ctx->hw_frames_ctx);
        ctx->hwaccel_flags = 0;
    }
}

std::shared_ptr<AVFrame> NewTransferFrame()
{
    // A bare frame without buffers: the transfer in RetrieveHwFrame allocates them to suit each
    // picture.
    AVFrame* f = av_frame_alloc();
    if (!f)
        return {};
    return std::shared_ptr<AVFrame>(f, [](AVFrame* p) { av_frame_free(&p); });
}

void LogInitFor(const HwDecodeDevice* device, AVCodecContext* ctx, int level)
{
    // The name is null for a profile libavcodec does not know, hence the substitute text; passing
    // null to %s would be undefined.
    const char* profile = avcodec_profile_name(ctx->codec_id, ctx->profile);
    av_log(const_cast<HwDecodeDevice*>(device), level, "(%u) init for %s profile %d (%s) %d x %d\n",
           device->instance, avcodec_get_name(ctx->codec_id), ctx->profile, profile ? profile : "unknown_profile",
           ctx->coded_width, ctx->coded_height);
}

// The supplied device, or a new one on the record's device name.
int32_t CreateDevice(HwDecodeDevice* device, const HwAccelContext* record, const DeviceKind& kind)
{
    // A supplied device wins over the device name. Its type is compared first, since a device of
    // another type cannot serve the pixel format being negotiated.
    if (record->suppliedDevice) {
        av_log(device, AV_LOG_VERBOSE, "(%u) create device on 0x%p\n", device->instance,
               static_cast<void*>(record->suppliedDevice));
        const auto* supplied = reinterpret_cast<const AVHWDeviceContext*>(record->suppliedDevice->data);
        if (supplied->type != kind.type) {
            av_log(device, AV_LOG_ERROR, "(%u) specified hwaccel device type is not %s: %d\n", device->instance,
                   kind.name, int(supplied->type));
            return ZCOM_E_FAIL;
        }
        // Takes a reference of our own, so ReleaseDevice can drop it without touching the one in
        // the record.
        device->device = av_buffer_ref(record->suppliedDevice);
        return device->device ? 0 : ZCOM_E_OUTOFMEMORY;
    }
    // Null asks libavutil for its default device. With VAAPI, "/dev/dri/renderD128" is passed on
    // as it is, while "0" becomes null.
    const char* name = record->deviceName.empty() ? nullptr : record->deviceName.c_str();
    // A VAAPI device is a render node; any other text (an adapter index)
    // leaves the choice to libavutil.
    if (name && kind.type == AV_HWDEVICE_TYPE_VAAPI && name[0] != '/')
        name = nullptr;
    av_log(device, AV_LOG_VERBOSE, "(%u) create device on %s\n", device->instance, name ? name : "null (default)");
    const int rc = av_hwdevice_ctx_create(&device->device, kind.type, name, nullptr, 0);
    if (rc < 0) {
        av_log(device, AV_LOG_ERROR, "(%u) create device on %s: (%d) %s\n", device->instance,
               name ? name : "null (default)", rc, AvErrorText(rc).c_str());
        return ZCOM_E_FAILED;
    }
    return 0;
}

using SetUp = int32_t (*)(HwDecodeDevice*, AVCodecContext*, HwAccelContext*, const DeviceKind&);

// Set-up for the kinds that need only a device. No frames context is made here: libavcodec creates
// one itself from hw_device_ctx. An early return may leave things half built, as InitCommon cleans
// up after any negative result.
int32_t PlainSetUp(HwDecodeDevice* device, AVCodecContext* ctx, HwAccelContext* record, const DeviceKind& kind)
{
    LogInitFor(device, ctx, kind.infoLevel);
    int32_t rc = CreateDevice(device, record, kind);
    if (rc < 0) {
        if (kind.type == AV_HWDEVICE_TYPE_DXVA2)
            av_log(device, AV_LOG_ERROR, "(%u) create dxva2 device: 0x%08x\n", device->instance, unsigned(rc));
        return rc;
    }
    device->transfer = NewTransferFrame();
    if (!device->transfer) {
        av_log(device, AV_LOG_ERROR, "(%u) create frame: oom\n", device->instance);
        return ZCOM_E_OUTOFMEMORY;
    }
    // A second reference, owned by the codec context, beside the one in device->device.
    ctx->hw_device_ctx = av_buffer_ref(device->device);
    if (!ctx->hw_device_ctx)
        return ZCOM_E_OUTOFMEMORY;
    av_log(device, AV_LOG_VERBOSE, "(%u) init: success\n", device->instance);
    return 0;
}

// The Media SDK's active implementation (0 when no session opens).
int32_t QueryActiveMfxImplementation(HwDecodeDevice* device)
{
#ifdef ORV_HAVE_LIBMFX
    mfxSession session = nullptr;
    mfxVersion version{};
    version.Major = 1;
    version.Minor = 0;
    const mfxStatus status = MFXInit(MFX_IMPL_HARDWARE_ANY, &version, &session);
    if (status != MFX_ERR_NONE) {
        av_log(device, AV_LOG_ERROR, "(%u) cannot init mfx to query mfx impl and version: %d\n", device->instance,
               int(status));
        return 0;
    }
    int32_t active = 0;
    if (MFXQueryVersion(session, &version) == MFX_ERR_NONE)
        av_log(device, AV_LOG_INFO, "(%u) mfx version: %d.%d\n", device->instance, version.Major, version.Minor);
    mfxIMPL impl = 0;
    const mfxStatus q = MFXQueryIMPL(session, &impl);
    if (q == MFX_ERR_NONE) {
        // The low byte holds the implementation number and the higher bits tell how it is reached:
        // 0x0302 gives 2.
        active = int32_t(impl & 0xff);
        av_log(device, AV_LOG_INFO, "(%u) mfx impl: %d (0x%04x)\n", device->instance, active, unsigned(impl));
    } else {
        av_log(device, AV_LOG_ERROR, "(%u) cannot query mfx impl: %d\n", device->instance, int(q));
    }
    MFXClose(session);
    return active;
#else
    // Without the library the answer is 0, which matches no selectable implementation (1 to 7), so
    // QsvDevice then succeeds only with a supplied device.
    av_log(device, AV_LOG_ERROR, "(%u) cannot init mfx to query mfx impl and version: %d\n", device->instance, -3);
    return 0;
#endif
}

int32_t QsvDevice(HwDecodeDevice* device, AVCodecContext* ctx, HwAccelContext* record, const DeviceKind& kind)
{
    (void)ctx;
    // A supplied device skips the name and implementation checks, which only concern devices
    // created here.
    if (record->suppliedDevice)
        return CreateDevice(device, record, kind);
    const int32_t selected = QsvImplementationOfName(record->deviceName);
    if (selected < 0) {
        av_log(device, AV_LOG_ERROR, "(%u) the specified device name (%s) is invalid.\n", device->instance,
               record->deviceName.c_str());
        return ZCOM_E_FAIL;
    }
    const int32_t active = QueryActiveMfxImplementation(device);
    // Only a warning; the match below decides. With "hw2" selected (5) and 5 active, this line is
    // logged and set-up still goes on.
    if (active != 2)
        av_log(device, AV_LOG_WARNING, "(%u) mfx impl is not the default hardware device. qsv decoder is unavailable.\n",
               device->instance);
    if (!QsvImplementationsMatch(selected, active)) {
        av_log(device, AV_LOG_ERROR, "(%u) the active mfx implementation did NOT match the selected one: %d vs %d.\n",
               device->instance, selected, active);
        return ZCOM_E_FAILED;
    }
    if (!record->deviceName.empty()) {
        av_log(device, AV_LOG_VERBOSE, "(%u) create device on specified device %s\n", device->instance,
               record->deviceName.c_str());
        const int rc = av_hwdevice_ctx_create(&device->device, AV_HWDEVICE_TYPE_QSV, record->deviceName.c_str(),
                                              nullptr, 0);
        // Not fatal: device->device stays null after a failure, so the block below tries "hw". An
        // empty name gets there directly.
        if (rc < 0)
            av_log(device, AV_LOG_ERROR, "(%u) create device (%s): (%d) %s\n", device->instance,
                   record->deviceName.c_str(), rc, AvErrorText(rc).c_str());
    }
    if (!device->device) {
        av_log(device, AV_LOG_VERBOSE, "(%u) create device on default device %s\n", device->instance, "hw");
        const int rc = av_hwdevice_ctx_create(&device->device, AV_HWDEVICE_TYPE_QSV, "hw", nullptr, 0);
        if (rc < 0) {
            av_log(device, AV_LOG_ERROR, "(%u) create device on device device (%s): (%d) %s\n", device->instance, "hw",
                   rc, AvErrorText(rc).c_str());
            return ZCOM_E_FAILED;
        }
    }
    return 0;
}

// Unlike PlainSetUp, this also builds the frame pool itself and gives it to the codec context,
// using the size and software format the context holds at negotiation.
int32_t QsvSetUp(HwDecodeDevice* device, AVCodecContext* ctx, HwAccelContext* record, const DeviceKind& kind)
{
    LogInitFor(device, ctx, AV_LOG_VERBOSE);
    int32_t rc = QsvDevice(device, ctx, record, kind);
    if (rc < 0) {
        av_log(device, AV_LOG_ERROR, "(%u) create qsv device: 0x%08x\n", device->instance, unsigned(rc));
        return rc;
    }
    device->frames = av_hwframe_ctx_alloc(device->device);
    if (!device->frames) {
        av_log(device, AV_LOG_ERROR, "(%u) alloc frames ctx: oom\n", device->instance);
        return ZCOM_E_OUTOFMEMORY;
    }
    // The pool's description has to be complete before av_hwframe_ctx_init, which allocates from
    // it; later changes to these fields would not reach the surfaces.
    auto* frames = reinterpret_cast<AVHWFramesContext*>(device->frames->data);
    frames->format = AV_PIX_FMT_QSV;
    frames->sw_format = ctx->sw_pix_fmt;
    frames->width = ctx->coded_width;
    frames->height = ctx->coded_height;
    frames->initial_pool_size = 32;
#ifdef ORV_HAVE_LIBMFX
    // Marks the surfaces as targets for both decoding and encoding, so an encoder can take them as
    // well.
    static_cast<AVQSVFramesContext*>(frames->hwctx)->frame_type =
        MFX_MEMTYPE_VIDEO_MEMORY_DECODER_TARGET | MFX_MEMTYPE_VIDEO_MEMORY_ENCODER_TARGET;
#endif
    av_log(device, AV_LOG_VERBOSE, "(%u) create frames ctx (%s %d x %d, %d) ...\n", device->instance,
           PixelFormatName(frames->sw_format), frames->width, frames->height, frames->initial_pool_size);
    if ((rc = av_hwframe_ctx_init(device->frames)) < 0) {
        av_log(device, AV_LOG_ERROR, "(%u) init frames ctx: (%d) %s\n", device->instance, rc, AvErrorText(rc).c_str());
        return ZCOM_E_FAILED;
    }
    device->transfer = NewTransferFrame();
    if (!device->transfer) {
        av_log(device, AV_LOG_ERROR, "(%u) create frame: oom\n", device->instance);
        return ZCOM_E_OUTOFMEMORY;
    }
    ctx->hw_device_ctx = av_buffer_ref(device->device);
    ctx->hw_frames_ctx = av_buffer_ref(device->frames);
    if (!ctx->hw_device_ctx || !ctx->hw_frames_ctx)
        return ZCOM_E_OUTOFMEMORY;
    // Set last, once both references exist. It lets libavcodec go on when the stream's profile is
    // not one the hardware reports as supported.
    ctx->hwaccel_flags = AV_HWACCEL_FLAG_ALLOW_PROFILE_MISMATCH;
    av_log(device, AV_LOG_VERBOSE, "(%u) init: success\n", device->instance);
    return 0;
}

// The frame every initialiser shares.
int32_t InitCommon(AVCodecContext* ctx, DeviceKind& kind, SetUp setUp)
{
    HwAccelContext* record = RecordOf(ctx);
    if (!record)
        return kInvalid;
    ClearRecord(ctx, record);
    auto* device = new (std::nothrow) HwDecodeDevice;
    if (!device)
        return ZCOM_E_OUTOFMEMORY;
    // Has to precede setUp, which logs with the device as av_log's context. A failed attempt uses
    // up its instance number too.
    device->logClass = &kind.logClass;
    device->instance = ++kind.instances;
    device->type = kind.type;
    const int32_t rc = setUp(device, ctx, record, kind);
    if (rc < 0) {
        ReleaseDevice(device);
        // Nothing of the failed device stays with the codec context either.
        av_buffer_unref(&ctx->hw_device_ctx);
        if (ctx->hw_frames_ctx) {
            av_buffer_unref(&ctx->hw_frames_ctx);
            ctx->hwaccel_flags = 0;
        }
        return rc;
    }
    // The record learns of the device only after success, so it never points to one that was
    // released above.
    record->device = device;
    record->uninit = &UninitHwAccel;
    record->getBuffer = nullptr;
    record->retrieve = &RetrieveHwFrame;
    return rc;
}

} // namespace

const HwAccelImpl* FindHwAccelImpl(AVPixelFormat format)
{
    for (const auto& row : kImpls)
        if (row.format == format)
            return &row;
    return nullptr;
}

// Works as a get_format callback: `formats` is libavcodec's list, ended by AV_PIX_FMT_NONE. With
// kind 2 requested and CUDA, VAAPI, YUV420P offered, CUDA (kind 8) is skipped and VAAPI is
// initialised; if that succeeds VAAPI is returned and activeKind becomes 2, otherwise the default
// format is returned and activeKind becomes 0.
AVPixelFormat NegotiateHwPixelFormat(AVCodecContext* ctx, const AVPixelFormat* formats)
{
    HwAccelContext* record = RecordOf(ctx);
    const AVPixelFormat fallback = avcodec_default_get_format(ctx, formats);
    if (!record || record->requestedKind == 0) {
        if (record) {
            record->activeKind = 0;
            record->activePixelFormat = fallback;
        }
        return fallback;
    }
    AVPixelFormat chosen = fallback;
    int32_t kind = 0;
    for (const AVPixelFormat* p = formats;; ++p) {
        if (*p == AV_PIX_FMT_NONE)
            break;
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
        // The first software format ends the search, so hardware formats listed after it are not
        // tried.
        if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) {
            chosen = *p;
            break;
        }
        av_log(ctx, AV_LOG_INFO, "try %s codec's hwaccel pix fmt: %s\n", ctx->codec ? ctx->codec->name : "unknown",
               desc->name);
        const HwAccelImpl* row = FindHwAccelImpl(*p);
        if (!row) {
            av_log(ctx, AV_LOG_WARNING, "no hwaccel impl for the hwaccel pix fmt: %s\n", desc->name);
            continue;
        }
        // Once a hardware kind is active, a renegotiation does not switch to another one.
        if (record->activeKind != 0 && record->activeKind != row->kind) {
            av_log(ctx, AV_LOG_WARNING, "hwaccel impl is not match the active hwaccel id (%s): %s\n",
                   KindName(record->activeKind), row->name);
            continue;
        }
        if (row->kind != record->requestedKind) {
            av_log(ctx, AV_LOG_WARNING, "hwaccel impl is not match the specified hwaccel id (%s): %s\n",
                   KindName(record->requestedKind), row->name);
            continue;
        }
        // The same kind and format are already running, so the existing device is kept rather than
        // torn down and rebuilt by the initialiser.
        if (row->kind == record->activeKind && *p == record->activePixelFormat)
            return *p;
        const int32_t rc = row->init(ctx);
        if (rc >= 0) {
            chosen = *p;
            kind = row->kind;
        } else {
            av_log(ctx, AV_LOG_ERROR, "%s hwaccel requested cannot be initialized: 0x%08x\n", row->name, unsigned(rc));
            chosen = fallback;
        }
        // One initialisation attempt per negotiation, whether it worked or not.
        break;
    }
    // A failure stores kind 0, so the next negotiation passes the active-kind checks and tries the
    // hardware again.
    record->activeKind = kind;
    record->activePixelFormat = chosen;
    return chosen;
}

int32_t InitDxva2HwAccel(AVCodecContext* ctx)
{
    return InitCommon(ctx, g_dxva2, &PlainSetUp);
}

int32_t InitD3d11vaHwAccel(AVCodecContext* ctx)
{
    return InitCommon(ctx, g_d3d11va, &PlainSetUp);
}

int32_t InitCudaHwAccel(AVCodecContext* ctx)
{
    return InitCommon(ctx, g_cuda, &PlainSetUp);
}

int32_t InitVaapiHwAccel(AVCodecContext* ctx)
{
    return InitCommon(ctx, g_vaapi, &PlainSetUp);
}

int32_t InitQsvHwAccel(AVCodecContext* ctx)
{
    return InitCommon(ctx, g_qsv, &QsvSetUp);
}

void UninitHwAccel(AVCodecContext* ctx)
{
    HwAccelContext* record = RecordOf(ctx);
    if (!record)
        return;
    ClearRecord(ctx, record);
}

// Replaces the hardware picture in `frame` with a software copy, so the caller keeps using the
// same AVFrame. On failure `frame` is left as it came.
int32_t RetrieveHwFrame(AVCodecContext* ctx, AVFrame* frame)
{
    HwAccelContext* record = RecordOf(ctx);
    if (!record || !record->device || !record->device->transfer || !frame)
        return ZCOM_E_FAIL;
    HwDecodeDevice* device = record->device;
    AVFrame* transfer = device->transfer.get();
    // An empty target makes libavutil allocate buffers and pick the software format for this
    // picture, so a change of size needs no handling here.
    av_frame_unref(transfer);
    // libavutil dereferences the source's frames context when the target has
    // no buffer yet: a software frame is refused here instead of crashing.
    int rc = frame->hw_frames_ctx ? av_hwframe_transfer_data(transfer, frame, 0) : AVERROR(EINVAL);
    if (rc < 0) {
        av_log(device, AV_LOG_ERROR, "(%u) transfer frame data: (%d) %s\n", device->instance, rc,
               AvErrorText(rc).c_str());
        av_frame_unref(transfer);
        return ZCOM_E_FAILED;
    }
    // The transfer copies picture data only; timestamps, flags and colour details have to be
    // copied separately.
    if ((rc = av_frame_copy_props(transfer, frame)) < 0) {
        av_log(device, AV_LOG_ERROR, "(%u) copy frame props: (%d) %s\n", device->instance, rc,
               AvErrorText(rc).c_str());
        av_frame_unref(transfer);
        return ZCOM_E_FAILED;
    }
    // av_frame_move_ref overwrites its target without freeing it, so the hardware surface is
    // released first. The move leaves `transfer` blank for the next picture.
    av_frame_unref(frame);
    av_frame_move_ref(frame, transfer);
    return 0;
}

// The comparison is exact and case-sensitive. An empty name gives 2, the same as "hw".
int32_t QsvImplementationOfName(const std::string& name)
{
    struct Row {
        const char* name;
        int32_t impl;
    };
    static const Row kRows[] = {{"", 2},       {"sw", 1},  {"hw", 2},  {"auto_any", 3},
                                {"hw_any", 4}, {"hw2", 5}, {"hw3", 6}, {"hw4", 7}};
    for (const Row& r : kRows)
        if (name == r.name)
            return r.impl;
    return -1; // "auto" and anything else
}

// Equal numbers match. Beyond that, "auto_any" (3) accepts software (1) or any hardware number,
// and "hw_any" (4) hardware only: (3, 1) and (4, 5) match, (4, 1) does not. A specific choice
// stays strict, so (2, 5) fails.
bool QsvImplementationsMatch(int32_t selected, int32_t active)
{
    if (selected == active)
        return true;
    if (selected == 3 && active == 1)
        return true;
    const bool hardware = active == 2 || active == 5 || active == 6 || active == 7;
    return (selected == 3 || selected == 4) && hardware;
}

} // namespace ffmpeg
