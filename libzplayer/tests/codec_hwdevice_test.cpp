// Hardware decoding devices. This machine has no render node, GPU driver or
// Media SDK device, so every initialiser meets its refusal path here (where a
// device does open, the success path is checked instead); hardware frames
// come from libavutil's Vulkan device on Mesa's software rasteriser, so the
// retrieve callback, the device-type check and the video encoder's download
// of its input run on real hardware frames.
#include "player/codec/hwdecodedevice.h"
#include "encoder/videoencoder.h"
#include "encoder_test_support.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include "avlog_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Has the signature that av_log_set_callback takes, so the fixture can install it for the whole
// process.
void Capture(void* avcl, int level, const char* fmt, va_list args)
{
    avlogtest::CaptureAvLog(avcl, level, fmt, args);
}

std::string TakeLog()
{
    return avlogtest::TakeAvLog();
}

// Vulkan on lavapipe, or null where it is missing.
AVBufferRef* Vulkan()
{
    // The one reference handed back belongs to the caller, who must unref it. Tests below read the
    // reference count, so a stray reference here would spoil them.
    AVBufferRef* device = nullptr;
    if (av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VULKAN, nullptr, nullptr, 0) < 0)
        return nullptr;
    return device;
}

// An NV12 frames context of w x h on `device`.
AVBufferRef* Nv12Frames(AVBufferRef* device, int w, int h)
{
    AVBufferRef* ref = av_hwframe_ctx_alloc(device);
    auto* frames = reinterpret_cast<AVHWFramesContext*>(ref->data);
    // format is what the frames themselves carry, sw_format the layout of the picture inside them
    // and so of a download. Both, and the size, must be set before av_hwframe_ctx_init.
    frames->format = AV_PIX_FMT_VULKAN;
    frames->sw_format = AV_PIX_FMT_NV12;
    frames->width = w;
    frames->height = h;
    // av_buffer_unref also nulls the pointer, so a failed init returns null, which the callers
    // assert on.
    if (av_hwframe_ctx_init(ref) < 0)
        av_buffer_unref(&ref);
    return ref;
}

// A device object on `device` in `record`, as an initialiser leaves it.
void Install(ffmpeg::HwAccelContext& record, AVBufferRef* device)
{
    // The record owns this object from here on; it goes back through record.uninit, at the latest
    // in TearDown. getBuffer stays unset.
    auto* object = new ffmpeg::HwDecodeDevice;
    object->type = AV_HWDEVICE_TYPE_VULKAN;
    // Takes a reference of its own, so the caller still has to drop the one passed in.
    object->device = av_buffer_ref(device);
    // An AVFrame has to go through av_frame_free, which also drops its buffers; plain delete would
    // not do.
    object->transfer = std::shared_ptr<AVFrame>(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    record.device = object;
    record.uninit = &ffmpeg::UninitHwAccel;
    record.retrieve = &ffmpeg::RetrieveHwFrame;
}

// Gives each test a fresh record and an H.264 decoder context whose opaque points at it, which is
// where the initialisers and the retrieve callback look for their state. This context is never
// opened.
class HwDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_VERBOSE);
        av_log_set_callback(&Capture);
        TakeLog();
        ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
        ctx->opaque = &record;
        // No packet passes through this context, so the size and software format that a stream
        // would supply are set by hand.
        ctx->coded_width = 320;
        ctx->coded_height = 240;
        ctx->sw_pix_fmt = AV_PIX_FMT_NV12;
    }
    void TearDown() override
    {
        // Must come before the context is freed, because uninit is called with it and finds the
        // record through it.
        UninitIfAny();
        avcodec_free_context(&ctx);
        // Callback and level are global to the process, so libavutil's defaults are put back for
        // tests that do not use this fixture.
        av_log_set_callback(&av_log_default_callback);
        av_log_set_level(AV_LOG_INFO);
    }
    void UninitIfAny()
    {
        // A set uninit marks a record that holds a device. Releasing clears it, so a test may call
        // this early and TearDown then does nothing.
        if (record.uninit)
            record.uninit(ctx);
    }
    // The record and the codec context hold nothing of a device.
    void ExpectEmpty()
    {
        EXPECT_EQ(record.device, nullptr);
        EXPECT_EQ(record.uninit, nullptr);
        EXPECT_EQ(record.getBuffer, nullptr);
        EXPECT_EQ(record.retrieve, nullptr);
        EXPECT_EQ(ctx->hw_device_ctx, nullptr);
        EXPECT_EQ(ctx->hw_frames_ctx, nullptr);
        // The flag is checked too, as the context is reused from row to row and a leftover would
        // carry over into the next one.
        EXPECT_FALSE(ctx->hwaccel_flags & AV_HWACCEL_FLAG_ALLOW_PROFILE_MISMATCH);
    }
    ffmpeg::HwAccelContext record;
    AVCodecContext* ctx = nullptr;
};

// Asks libavutil directly, without the code under test, and gives the device back at once. After a
// failure the pointer is null, which av_buffer_unref accepts.
bool DeviceOpensHere(AVHWDeviceType type, const char* name)
{
    AVBufferRef* device = nullptr;
    const bool ok = av_hwdevice_ctx_create(&device, type, name, nullptr, 0) >= 0;
    av_buffer_unref(&device);
    return ok;
}

TEST_F(HwDevice, EachInitialiserRefusesWhatThisMachineLacks)
{
    struct Case {
        const char* what;
        ffmpeg::HwAccelInit init;
        AVHWDeviceType type;
        const char* name;
        // Code and log text expected on refusal: ZCOM_E_FAILED where no device could be opened,
        // ZCOM_E_FAIL where the QSV name itself is rejected.
        int32_t code;
        const char* line;
    };
    // The numbers in the QSV lines are the selected and the active implementation: an empty name
    // selects 2 and "hw_any" selects 4, each against an active 0. "auto" and "bogus" map to -1 and
    // are turned down by name.
    const Case cases[] = {
        {"dxva2", &ffmpeg::InitDxva2HwAccel, AV_HWDEVICE_TYPE_DXVA2, "", ZCOM_E_FAILED,
         "create device on null (default): "},
        {"d3d11va", &ffmpeg::InitD3d11vaHwAccel, AV_HWDEVICE_TYPE_D3D11VA, "1", ZCOM_E_FAILED,
         "create device on 1: "},
        {"cuda", &ffmpeg::InitCudaHwAccel, AV_HWDEVICE_TYPE_CUDA, "", ZCOM_E_FAILED,
         "create device on null (default): "},
        {"vaapi", &ffmpeg::InitVaapiHwAccel, AV_HWDEVICE_TYPE_VAAPI, "/dev/dri/renderD128", ZCOM_E_FAILED,
         "create device on /dev/dri/renderD128: "},
        {"qsv", &ffmpeg::InitQsvHwAccel, AV_HWDEVICE_TYPE_QSV, "", ZCOM_E_FAILED,
         "the active mfx implementation did NOT match the selected one: 2 vs 0."},
        {"qsv hw_any", &ffmpeg::InitQsvHwAccel, AV_HWDEVICE_TYPE_QSV, "hw_any", ZCOM_E_FAILED,
         "the active mfx implementation did NOT match the selected one: 4 vs 0."},
        {"qsv auto", &ffmpeg::InitQsvHwAccel, AV_HWDEVICE_TYPE_QSV, "auto", ZCOM_E_FAIL,
         "the specified device name (auto) is invalid."},
        {"qsv bogus", &ffmpeg::InitQsvHwAccel, AV_HWDEVICE_TYPE_QSV, "bogus", ZCOM_E_FAIL,
         "the specified device name (bogus) is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record.deviceName = c.name;
        // QSV is not probed, so its rows expect the refusal on every machine. An empty name
        // becomes null, libavutil's way of asking for the default device.
        const bool opens = c.type != AV_HWDEVICE_TYPE_QSV && DeviceOpensHere(c.type, *c.name ? c.name : nullptr);
        const int32_t rc = c.init(ctx);
        const std::string log = TakeLog();
        if (opens) {
            // A machine with the device: the success path.
            EXPECT_EQ(rc, 0);
            EXPECT_NE(record.device, nullptr);
            EXPECT_EQ(record.uninit, &ffmpeg::UninitHwAccel);
            EXPECT_EQ(record.retrieve, &ffmpeg::RetrieveHwFrame);
            EXPECT_NE(ctx->hw_device_ctx, nullptr);
            EXPECT_NE(log.find("init: success"), std::string::npos) << log;
            // Released within the round, so that the next row starts from an empty record.
            UninitIfAny();
            ExpectEmpty();
            continue;
        }
        EXPECT_EQ(rc, c.code);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find("init for h264 profile"), std::string::npos) << log;
        ExpectEmpty();
    }
    // The lines of DXVA2's and QSV's device step failures.
    record.deviceName.clear();
    ffmpeg::InitDxva2HwAccel(ctx);
    // The same failure that the dxva2 row above expects as ZCOM_E_FAILED, here as the log prints
    // it.
    EXPECT_NE(TakeLog().find("create dxva2 device: 0xd1000008"), std::string::npos);
    record.deviceName = "auto";
    ffmpeg::InitQsvHwAccel(ctx);
    EXPECT_NE(TakeLog().find("create qsv device: 0xd100ffff"), std::string::npos);

    // Without a codec context or its record.
    EXPECT_EQ(ffmpeg::InitVaapiHwAccel(nullptr), ZCOM_E_INVALIDARG);
    ctx->opaque = nullptr;
    EXPECT_EQ(ffmpeg::InitCudaHwAccel(ctx), ZCOM_E_INVALIDARG);
    // The frame is null as well, so the missing record has to be noticed before the frame is
    // touched.
    EXPECT_EQ(ffmpeg::RetrieveHwFrame(ctx, nullptr), ZCOM_E_FAIL);
    ctx->opaque = &record;
}

TEST_F(HwDevice, SuppliedDeviceOfAnotherTypeIsRefused)
{
    AVBufferRef* vulkan = Vulkan();
    if (!vulkan)
        GTEST_SKIP() << "needs a Vulkan device (mesa-vulkan-drivers' lavapipe): none here";
    struct Case {
        ffmpeg::HwAccelInit init;
        const char* name;
    };
    for (const Case c : {Case{&ffmpeg::InitDxva2HwAccel, "dxva2"}, Case{&ffmpeg::InitD3d11vaHwAccel, "d3d11va"},
                         Case{&ffmpeg::InitCudaHwAccel, "cuda"}, Case{&ffmpeg::InitVaapiHwAccel, "vaapi"},
                         Case{&ffmpeg::InitQsvHwAccel, "qsv"}}) {
        SCOPED_TRACE(c.name);
        // Each round lends the record a fresh reference and takes it back itself below. An
        // initialiser that kept one would show in the count after the loop.
        record.suppliedDevice = av_buffer_ref(vulkan);
        EXPECT_EQ(c.init(ctx), ZCOM_E_FAIL);
        // The message ends with the number of the type the device really has, here Vulkan's.
        EXPECT_NE(TakeLog().find(std::string("specified hwaccel device type is not ") + c.name + ": " +
                                 std::to_string(int(AV_HWDEVICE_TYPE_VULKAN))),
                  std::string::npos);
        ExpectEmpty();
        av_buffer_unref(&record.suppliedDevice);
    }
    // Only our own reference is left.
    EXPECT_EQ(av_buffer_get_ref_count(vulkan), 1);
    av_buffer_unref(&vulkan);
}

// A renewed negotiation releases the device object of the last one first:
// the record never holds two.
TEST_F(HwDevice, RenegotiationReleasesTheOldDevice)
{
    AVBufferRef* vulkan = Vulkan();
    if (!vulkan)
        GTEST_SKIP() << "needs a Vulkan device (mesa-vulkan-drivers' lavapipe): none here";
    Install(record, vulkan);
    // A successful initialiser leaves a device in the codec context as well as in the record, so
    // both are filled here.
    ctx->hw_device_ctx = av_buffer_ref(vulkan);
    // Three references: the test's own, the installed object's and the codec context's. The
    // initialiser has to drop the last two even though it then fails, which leaves 1.
    EXPECT_EQ(av_buffer_get_ref_count(vulkan), 3);
    EXPECT_LT(ffmpeg::InitVaapiHwAccel(ctx), 0); // no render node here
    ExpectEmpty();
    EXPECT_EQ(av_buffer_get_ref_count(vulkan), 1);
    av_buffer_unref(&vulkan);
}

// A Vulkan frame of known pictures: downloaded by the retrieve callback
// exactly, into the caller's frame; a software frame is refused untouched.
TEST_F(HwDevice, RetrieveHwFrameCopiesExactly)
{
    AVBufferRef* vulkan = Vulkan();
    if (!vulkan)
        GTEST_SKIP() << "needs a Vulkan device (mesa-vulkan-drivers' lavapipe): none here";
    constexpr int W = 64, H = 48;
    AVBufferRef* framesRef = Nv12Frames(vulkan, W, H);
    ASSERT_NE(framesRef, nullptr);

    AVFrame* source = av_frame_alloc();
    source->format = AV_PIX_FMT_NV12;
    source->width = W;
    source->height = H;
    ASSERT_GE(av_frame_get_buffer(source, 0), 0);
    // Luma wraps at 8 bits: the last pixel (63, 47) is 189 + 235 = 424, stored as 168.
    // Neighbouring bytes differ, so a shifted row or column would be seen.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            source->data[0][y * source->linesize[0] + x] = uint8_t(x * 3 + y * 5);
    // NV12 keeps U and V interleaved in one plane of H / 2 rows, W bytes each. The smallest value
    // is 255 - 63 - 23 = 169, so nothing wraps here.
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W; ++x)
            source->data[1][y * source->linesize[1] + x] = uint8_t(255 - x - y);
    source->pts = 1234;

    AVFrame* hw = av_frame_alloc();
    ASSERT_GE(av_hwframe_get_buffer(framesRef, hw, 0), 0);
    ASSERT_GE(av_hwframe_transfer_data(hw, source, 0), 0);
    // The upload copies picture data only, so the time is set by hand; the check after the
    // download needs it.
    hw->pts = 1234;

    // Without a device object the callback has nothing to copy with.
    EXPECT_EQ(ffmpeg::RetrieveHwFrame(ctx, hw), ZCOM_E_FAIL);

    Install(record, vulkan);

    // A software frame fails in the transfer and stays as it was.
    uint8_t* const before = source->data[0];
    EXPECT_EQ(ffmpeg::RetrieveHwFrame(ctx, source), ZCOM_E_FAILED);
    // The same buffer pointer shows that the frame was not replaced on the way to the error.
    EXPECT_EQ(source->data[0], before);
    EXPECT_EQ(source->format, AV_PIX_FMT_NV12);
    EXPECT_NE(TakeLog().find("transfer frame data: "), std::string::npos);

    ASSERT_EQ(record.retrieve(ctx, hw), 0);
    // The caller's own frame now holds the software picture: its hardware frames reference is gone
    // while its time is kept.
    EXPECT_EQ(hw->format, AV_PIX_FMT_NV12);
    EXPECT_EQ(hw->hw_frames_ctx, nullptr);
    EXPECT_EQ(hw->pts, 1234);
    ASSERT_EQ(hw->width, W);
    ASSERT_EQ(hw->height, H);
    // Counts differing rows, 48 of luma and 24 of chroma. Rows are compared one by one because the
    // two frames may pad their lines differently.
    int differing = 0;
    for (int y = 0; y < H; ++y)
        differing += std::memcmp(hw->data[0] + y * hw->linesize[0], source->data[0] + y * source->linesize[0], W) != 0;
    for (int y = 0; y < H / 2; ++y)
        differing += std::memcmp(hw->data[1] + y * hw->linesize[1], source->data[1] + y * source->linesize[1], W) != 0;
    EXPECT_EQ(differing, 0);

    av_frame_free(&hw);
    av_frame_free(&source);
    av_buffer_unref(&framesRef);
    // Drops the test's own reference; the object in the record holds another until TearDown.
    av_buffer_unref(&vulkan);
}

// A B-frame H.264 clip decoded with VAAPI asked for: the negotiation runs the
// VAAPI row, which fails here, and decodes in software; every picture equals
// the plain software decoder's.
TEST_F(HwDevice, NegotiationFallsBackToSoftwarePictures)
{
    // The process id keeps test processes that run at the same time off each other's clip.
    const std::string clip =
        (std::filesystem::temp_directory_path() / ("hwdev-" + std::to_string(::getpid()) + ".h264")).string();
    std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 24 -c:v libx264 "
                 "-bf 3 -g 12 " +
                 clip)
                    .c_str());
    // A failed ASSERT leaves only this lambda, not the test. The picture count and the comparison
    // after both runs catch a decode that stopped early.
    const auto decodeAll = [&](bool askHardware, std::vector<std::vector<uint8_t>>& pictures) {
        AVFormatContext* in = nullptr;
        ASSERT_EQ(avformat_open_input(&in, clip.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* dec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(dec, in->streams[0]->codecpar);
        ffmpeg::HwAccelContext hw;
        // Kind 2 asks for VAAPI, 0 for no hardware at all.
        hw.requestedKind = askHardware ? 2 : 0;
        dec->opaque = &hw;
        // libavcodec calls this during decoding with the formats on offer, so it has to be in
        // place before the first packet.
        dec->get_format = &ffmpeg::NegotiateHwPixelFormat;
        ASSERT_EQ(avcodec_open2(dec, decoder, nullptr), 0);
        AVPacket* p = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        // Drains the decoder after each packet. Left undrained, it could refuse the next one, and
        // the result of sending is not looked at.
        const auto take = [&] {
            while (avcodec_receive_frame(dec, f) == 0) {
                // Alignment 1 packs the rows without padding, so pictures compare equal whatever
                // line sizes the decoder chose.
                std::vector<uint8_t> bytes(size_t(av_image_get_buffer_size(AVPixelFormat(f->format), f->width,
                                                                           f->height, 1)));
                av_image_copy_to_buffer(bytes.data(), int(bytes.size()), f->data, f->linesize,
                                        AVPixelFormat(f->format), f->width, f->height, 1);
                pictures.push_back(std::move(bytes));
            }
        };
        while (av_read_frame(in, p) >= 0) {
            avcodec_send_packet(dec, p);
            av_packet_unref(p);
            take();
        }
        // A null packet starts the flush, which brings out the pictures still held back for
        // B-frame reordering.
        avcodec_send_packet(dec, nullptr);
        take();
        EXPECT_EQ(hw.activeKind.load(), 0);
        EXPECT_EQ(hw.device, nullptr);
        if (hw.uninit)
            hw.uninit(dec);
        av_frame_free(&f);
        av_packet_free(&p);
        avcodec_free_context(&dec);
        avformat_close_input(&in);
    };
    std::vector<std::vector<uint8_t>> software, fallback;
    decodeAll(false, software);
    // Throws away the software run's messages, so the searches below see only those of the run
    // that asked for VAAPI.
    TakeLog();
    decodeAll(true, fallback);
    const std::string log = TakeLog();
    ASSERT_EQ(software.size(), 24u);
    EXPECT_TRUE(software == fallback);
    if (!DeviceOpensHere(AV_HWDEVICE_TYPE_VAAPI, nullptr)) {
        EXPECT_NE(log.find("try h264 codec's hwaccel pix fmt: vaapi"), std::string::npos) << log;
        EXPECT_NE(log.find("vaapi hwaccel requested cannot be initialized: 0xd1000008"), std::string::npos) << log;
    }
    std::filesystem::remove(clip);
}

TEST(HwDeviceQsv, DeviceNamesAndImplementations)
{
    // Names are case-sensitive: "HW" is unknown although "hw" gives 2. An empty name counts as
    // "hw", and the numbered ones run from "hw2" = 5 to "hw4" = 7.
    struct Name {
        const char* name;
        int32_t impl;
    };
    for (const Name n : {Name{"", 2}, Name{"auto", -1}, Name{"sw", 1}, Name{"hw", 2}, Name{"auto_any", 3},
                         Name{"hw_any", 4}, Name{"hw2", 5}, Name{"hw3", 6}, Name{"hw4", 7}, Name{"HW", -1},
                         Name{"hw5", -1}})
        EXPECT_EQ(ffmpeg::QsvImplementationOfName(n.name), n.impl) << n.name;
    // Selecting 3 accepts software (1) as well as hardware (7), and 4 accepts 2 but not 1. The
    // plain selections match only themselves, so 2 refuses 5.
    struct Match {
        int32_t selected, active;
        bool match;
    };
    for (const Match m : {Match{4, 2, true}, Match{1, 2, false}, Match{2, 5, false}, Match{3, 1, true},
                          Match{3, 7, true}, Match{4, 1, false}, Match{2, 2, true}, Match{5, 5, true},
                          Match{2, 0, false}})
        EXPECT_EQ(ffmpeg::QsvImplementationsMatch(m.selected, m.active), m.match)
            << m.selected << " vs " << m.active;
    EXPECT_EQ(ffmpeg::FindHwAccelImpl(AV_PIX_FMT_VAAPI)->init, &ffmpeg::InitVaapiHwAccel);
    EXPECT_EQ(ffmpeg::FindHwAccelImpl(AV_PIX_FMT_D3D11)->kind, 7);
    // VDPAU has a row, but its initialiser only reports that it is not implemented, even without a
    // context. A software format has no row at all.
    EXPECT_EQ(ffmpeg::FindHwAccelImpl(AV_PIX_FMT_VDPAU)->init(nullptr), ZCOM_E_NOTIMPL);
    EXPECT_EQ(ffmpeg::FindHwAccelImpl(AV_PIX_FMT_YUV420P), nullptr);
}

// Pictures handed in as Vulkan frames are downloaded first: their packets
// equal those of the same pictures in system memory.
TEST(HwFrames, EncoderInputEqualsItsSoftwareCopy)
{
    constexpr int W = 320, H = 240;
    AVBufferRef* vulkan = Vulkan();
    if (!vulkan)
        GTEST_SKIP() << "needs a Vulkan device (mesa-vulkan-drivers' lavapipe): none here";
    AVBufferRef* framesRef = Nv12Frames(vulkan, W, H);
    ASSERT_NE(framesRef, nullptr);

    constexpr int kFrames = 12;
    std::ifstream in(encodertest::Pattern(kFrames, W, H), std::ios::binary);
    // One planar 4:2:0 picture: 320 * 240 * 3 / 2 = 115200 bytes.
    std::vector<uint8_t> raw(size_t(W) * H * 3 / 2);
    // Both encoders get the same settings and the same pictures, so the hardware input is the one
    // difference between them.
    ffmpeg::CVideoEncoder plain, fromHardware;
    ASSERT_EQ(plain.Init(AV_CODEC_ID_H264, W, H, ""), 0);
    ASSERT_EQ(fromHardware.Init(AV_CODEC_ID_H264, W, H, ""), 0);
    std::vector<std::string> a, b;
    // Makes a packet callback that copies the bytes into the given list. It holds the list by
    // reference, so the list must outlive it.
    const auto into = [](std::vector<std::string>& out) {
        return [&out](const AVPacket* p) { out.emplace_back(reinterpret_cast<const char*>(p->data), size_t(p->size)); };
    };
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size())));
        AVFrame* nv12 = av_frame_alloc();
        nv12->format = AV_PIX_FMT_NV12;
        nv12->width = W;
        nv12->height = H;
        ASSERT_GE(av_frame_get_buffer(nv12, 0), 0);
        // U starts at byte 76800 and V 19200 bytes later, at 96000.
        const uint8_t* u = raw.data() + W * H;
        const uint8_t* v = u + W * H / 4;
        for (int y = 0; y < H; ++y)
            std::memcpy(nv12->data[0] + y * nv12->linesize[0], raw.data() + y * W, W);
        // Interleaves the two chroma planes: for x = 1, y = 1, byte 160 + 1 = 161 of U goes to
        // offset 2 of the second chroma row, and V's to offset 3.
        for (int y = 0; y < H / 2; ++y)
            for (int x = 0; x < W / 2; ++x) {
                nv12->data[1][y * nv12->linesize[1] + 2 * x] = u[y * W / 2 + x];
                nv12->data[1][y * nv12->linesize[1] + 2 * x + 1] = v[y * W / 2 + x];
            }
        nv12->pts = i;
        AVFrame* hw = av_frame_alloc();
        ASSERT_GE(av_hwframe_get_buffer(framesRef, hw, 0), 0);
        ASSERT_GE(av_hwframe_transfer_data(hw, nv12, 0), 0);
        hw->pts = i;
        EXPECT_EQ(plain.Encode(nv12), 0);
        plain.ReceivePackets(into(a));
        EXPECT_EQ(fromHardware.Encode(hw), 0);
        fromHardware.ReceivePackets(into(b));
        av_frame_free(&hw);
        av_frame_free(&nv12);
    }
    // Pictures the encoders still hold come out only here, so the lists are complete, one packet
    // per picture, after both flushes.
    plain.Flush(into(a));
    fromHardware.Flush(into(b));
    EXPECT_EQ(a.size(), size_t(kFrames));
    EXPECT_TRUE(a == b);
    av_buffer_unref(&framesRef);
    av_buffer_unref(&vulkan);
}

} // namespace
