// The player-side fisheye processing system with the real media engine: slots,
// dewarp methods and their fall-back, the BGR32 conversion against the codec
// library's converter on the same planes, pass-through of hardware frames,
// dropped frames, lens names and parameters, and the software scene graph's
// CPU dewarping (last: its flag is never cleared).
#include "videoplayer/fisheye/fisheyeprocesssystem.h"

#include "support/enginetestsupport.h"

#include <zcodec/zcodec.h>
#include <zcom/result_codes.h>
#include <zplayer/fisheyeinterfaces.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fisheyesystemtest {

using namespace zprocsys;
using zplayer::IQMediaSample;
using zplayer::VideoSampleInfo;

// Gives an unsigned literal such as 0xD1000003 the type the calls return, so the comparisons in
// the tests are between equal types.
constexpr ZRESULT E(uint32_t v)
{
    return static_cast<ZRESULT>(v);
}
constexpr int kSide = 480;

// A planar YUV frame of the engine's fisheye clip (frame 3, a B-frame of the coded clip).
std::vector<uint8_t> ClipFrame()
{
    const char* dir = std::getenv("ZPLAYER_FISHEYE_MEDIA");
    std::ifstream in(std::string(dir ? dir : ".") + "/fisheye_yuv420p.raw", std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One frame is 480 * 480 = 230400 bytes of Y plus 57600 each of U and V, 345600 in all.
    const size_t bytes = size_t(kSide) * kSide * 3 / 2;
    // Frame 3 is the fourth one, bytes 1036800 up to 1382400, so four whole frames must be in the
    // file. The expectation marks the test failed but lets it go on, and a zeroed frame then keeps
    // the plane pointers of the callers within a buffer of the right size.
    EXPECT_GE(all.size(), bytes * 4);
    if (all.size() < bytes * 4)
        return std::vector<uint8_t>(bytes);
    return std::vector<uint8_t>(all.begin() + bytes * 3, all.begin() + bytes * 4);
}

// A decoded frame as a player hands it on: planes borrowed from `pixels`.
class FrameSample : public IQMediaSample {
public:
    // The vector is borrowed and must outlive the sample. U starts at byte 230400 and V at 288000,
    // behind Y and a quarter-size U. The media type is free to choose, so the same planes can pose
    // as a software or a hardware frame.
    FrameSample(std::vector<uint8_t>* pixels, int32_t mediaType)
    {
        m_info.kind = 1;
        m_info.mediaType = mediaType;
        m_info.width = kSide;
        m_info.height = kSide;
        m_info.timestamp = 1234;
        uint8_t* y = pixels->data();
        m_planes[0] = y;
        m_planes[1] = y + kSide * kSide;
        m_planes[2] = y + kSide * kSide * 5 / 4;
        m_data.planes = m_planes;
        m_data.strides = m_strides;
    }
    ZRESULT QueryInterface(const ZIID*, void**) override { return ZCOM_E_NOINTERFACE; }
    // The count is only kept, never acted on: the samples live on the stack, so reaching zero must
    // not delete them.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT SetValue(int32_t, const void*, uint32_t) override { return ZCOM_E_NOTSUPPORTED; }
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override
    {
        // The range is two 64-bit values, hence the 16 bytes, and a larger buffer is accepted too.
        // Any other id is refused, which lets a test see which default a converted copy takes for
        // a value the frame lacks.
        if (id == 25001 && size >= 16) {
            const int64_t range[2] = {5000, 5066};
            std::memcpy(data, range, 16);
            return 0;
        }
        return ZCOM_E_NOTSUPPORTED;
    }
    ZRESULT CopyValuesFrom(IQMediaSample*) override { return 0; }
    void SetSampleType(int32_t) override {}
    int32_t GetSampleType() override { return 0; }
    void SetFrameInfo(const VideoSampleInfo* info) override { m_info = *info; }
    const VideoSampleInfo* GetFrameInfo() override { return &m_info; }
    void SetSampleData(const zplayer::MediaSampleData* d) override { m_data = *d; }
    const zplayer::MediaSampleData* GetSampleData() override { return &m_data; }
    // The frame info stays as it was, so the sample still claims to be a 480 by 480 picture but
    // has nothing to convert.
    void DropPlanes() { m_data.planes = nullptr; }
    uint32_t refs = 1;

private:
    VideoSampleInfo m_info;
    uint8_t* m_planes[3] = {};
    int32_t m_strides[3] = {kSide, kSide / 2, kSide / 2};
    zplayer::MediaSampleData m_data{};
};

// A consumer: keeps every sample it is handed.
class Consumer : public zplayer::IQStreamProcessor {
public:
    ZRESULT QueryInterface(const ZIID*, void**) override { return ZCOM_E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT Initialize(void*) override { return 0; }
    ZRESULT Uninitialize() override { return 0; }
    ZRESULT Notify(int64_t) override { return 0; }
    // The added reference keeps a sample that the system made itself, such as a converted copy,
    // alive after ProcessSample has returned.
    ZRESULT ProcessSample(IQMediaSample* s) override
    {
        s->AddRef();
        samples.push_back(s);
        return 0;
    }
    ~Consumer()
    {
        for (IQMediaSample* s : samples)
            s->Release();
    }
    // Starts at 1 for the test's own hold, so a test can read how many references the system has
    // taken.
    int refs = 1;
    std::vector<IQMediaSample*> samples;
};

// One processing system for the length of a scope. The mutex is declared before the handle because
// members are initialized in that order and the handle is created with the mutex's address. It is
// also destroyed after the handle is gone.
struct System {
    std::recursive_mutex mutex;
    FisheyeProcessSystemHandle* h = CreateFisheyeProcessSystem(&mutex);
    explicit System(uint32_t count = 32)
    {
        EXPECT_NE(h, nullptr);
        EXPECT_EQ(h->system->Initialize(), 0);
        EXPECT_EQ(h->sink->SetSinkCount(count), 0);
    }
    ~System()
    {
        // The reverse of the constructor: the system is uninitialized while its handle still
        // exists.
        h->system->Uninitialize();
        DestroyFisheyeProcessSystem(h);
    }
};

class FisheyeSystem : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::unsetenv("QMLSCENE_DEVICE");
        // One engine serves the whole suite. The variable is unset beforehand, so that a setting
        // from the shell cannot switch the earlier tests to the CPU processor.
        s_engine = new orvtest::ZPlayerEngine;
    }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    static orvtest::ZPlayerEngine* s_engine;
};
orvtest::ZPlayerEngine* FisheyeSystem::s_engine = nullptr;

// Walks through slot numbers, null arguments and reference counts. Bad slots give 0xD1000003, null
// output pointers 0xD1000005 and a refused interface 0xD1000004.
TEST_F(FisheyeSystem, SlotsAndArguments)
{
    Consumer c;
    // With no slots, a frame and a notification must pass without effect, and even slot 0 is
    // already out of range.
    System empty(0);
    auto pixels = ClipFrame();
    FrameSample frame(&pixels, zplayer::MEDIASUBTYPE_YUV420P);
    empty.h->system->ProcessSample(&frame);
    empty.h->system->Notify(7);
    EXPECT_EQ(empty.h->sink->GetSinkCount(), 0u);
    EXPECT_EQ(empty.h->sink->SetSink(0, &c), E(0xD1000003));

    System s;
    ASSERT_EQ(s.h->sink->GetSinkCount(), 32u);
    ASSERT_EQ(s.h->sink->SetSink(31, &c), 0);
    // The test's own reference makes 1, and the three holders named below bring it to 4.
    EXPECT_EQ(c.refs, 4) << "the slot, its wrapper and the slot's engine processor each hold the consumer";
    zplayer::IQStreamProcessor* got = nullptr;
    ASSERT_EQ(s.h->sink->GetSink(31, &got), 0);
    EXPECT_EQ(got, &c);
    // GetSink hands out a reference of its own. Without this call the count would not come back to
    // 1 at the end.
    got->Release();
    ASSERT_EQ(s.h->sink->GetSink(0, &got), 0);
    EXPECT_EQ(got, nullptr) << "a free slot";
    EXPECT_EQ(s.h->sink->GetSink(32, &got), E(0xD1000003));
    EXPECT_EQ(s.h->sink->GetSink(0, nullptr), E(0xD1000005));
    // With 32 slots the valid numbers are 0 to 31, so 32 is the first bad one for setting as well
    // as for getting.
    EXPECT_EQ(s.h->sink->SetSink(32, &c), E(0xD1000003));

    // The slot's processor: only its stream-processor interface is handed out.
    void* out = reinterpret_cast<void*>(1);
    // `out` starts as a non-null dummy, so the refused query further down can be seen to clear it.
    ASSERT_EQ(s.h->system->QueryProcessorInterface(31, &zplayer::IID_IZFisheyeStreamProcessor, &out), 0);
    ASSERT_NE(out, nullptr);
    static_cast<IQUnknown*>(out)->Release();
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(s.h->system->QueryProcessorInterface(31, &zplayer::IID_IZFisheyeCtrl, &out), E(0xD1000004));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(s.h->system->QueryProcessorInterface(32, &zplayer::IID_IZFisheyeStreamProcessor, &out),
              E(0xD1000003));
    EXPECT_EQ(s.h->system->QueryProcessorInterface(0, &zplayer::IID_IZFisheyeStreamProcessor, nullptr),
              E(0xD1000005));

    // Asking for a context before one is set is no error: the call succeeds and overwrites the
    // dummy with null.
    void* context = reinterpret_cast<void*>(1);
    EXPECT_EQ(s.h->system->GetContext(&context), 0);
    EXPECT_EQ(context, nullptr);
    // The context takes no reference. It is still set when the count is found to be 1 at the end
    // of the test.
    s.h->system->SetContext(&c);
    EXPECT_EQ(s.h->system->GetContext(&context), 0);
    EXPECT_EQ(context, &c);
    EXPECT_EQ(s.h->system->GetContext(nullptr), E(0xD1000005));

    // Detaching gives the consumer's references back.
    ASSERT_EQ(s.h->sink->SetSink(31, nullptr), 0);
    EXPECT_EQ(c.refs, 1);
}

TEST_F(FisheyeSystem, MethodsFallBackAndLensSettings)
{
    System s;
    // 1 means that the method asked for is already in use, while 0 reports a change that was
    // carried out.
    EXPECT_EQ(s.h->config->SetDewarpMethod(0), 1) << "the current method";
    // A method without a class: the first wrapper fails, every wrapper goes
    // back to the pass-through processor, and the first error is returned.
    EXPECT_EQ(s.h->config->SetDewarpMethod(5), E(0xD1000001));
    // Both failures leave method 0 in force, not the method asked for. Their codes differ:
    // 0xD1000001 for a method without a class, 0xD100000C when the engine has no processor to
    // offer.
    EXPECT_EQ(s.h->config->GetDewarpMethod(), 0);
    EXPECT_EQ(s.h->config->SetDewarpMethod(1), E(0xD100000C)) << "the engine offers no processor of brand 1";
    EXPECT_EQ(s.h->config->GetDewarpMethod(), 0);
    // The first, a middle and the last slot stand for all 32, to show that the fall-back did not
    // stop at the wrapper that failed.
    for (uint32_t slot : {0u, 17u, 31u}) {
        void* out = nullptr;
        ASSERT_EQ(s.h->system->QueryProcessorInterface(slot, &zplayer::IID_IZFisheyeStreamProcessor, &out), 0)
            << slot;
        auto* fsp = static_cast<zplayer::IZFisheyeStreamProcessor*>(out);
        zplayer::IZFisheyeCtrl* ctrl = nullptr;
        // The control interface is reached through the stream processor, since
        // QueryProcessorInterface itself does not hand it out.
        ASSERT_EQ(fsp->QueryInterface(&zplayer::IID_IZFisheyeCtrl, reinterpret_cast<void**>(&ctrl)), 0);
        EXPECT_EQ(ctrl->SetDewarpEnabled(1), E(0xD1000001)) << "the pass-through processor at slot " << slot;
        ctrl->Release();
        fsp->Release();
    }

    // Lens names belong to brand 1 only.
    EXPECT_EQ(s.h->config->SetLensName("ABC"), E(0xD100FFFF));
    char name[4];
    // The size counts the terminating zero: one byte is enough for an empty name, and zero bytes
    // are too few. A null buffer has a code of its own.
    EXPECT_EQ(s.h->config->GetLensName(name, 1), 0) << "an empty name needs one byte";
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(s.h->config->GetLensName(name, 0), E(0xD100000B));
    EXPECT_EQ(s.h->config->GetLensName(nullptr, 4), E(0xD1000005));

    // The maker's own method: the parameters reach every slot's processor.
    DewarpParams lens;
    // The same call succeeds a few lines on, once method 3 is set. It is the method that decides
    // here, not the values.
    EXPECT_EQ(s.h->config->SetDewarpParams(&lens), E(0xD100FFFF)) << "method 0";
    ASSERT_EQ(s.h->config->SetDewarpMethod(3), 0);
    lens.normRadiusX = 0.45f;
    lens.maxLatitudeAngle = 60.0f;
    ASSERT_EQ(s.h->config->SetDewarpParams(&lens), 0);
    EXPECT_EQ(s.h->config->GetDewarpParams()->normRadiusX, 0.45f);
    // 95 is refused as a whole, and the processor must still hold the earlier 60, which is read
    // back below.
    lens.maxLatitudeAngle = 95.0f;
    EXPECT_EQ(s.h->config->SetDewarpParams(&lens), E(0xD1000003)) << "out of the library's range";
    void* out = nullptr;
    // No consumer was attached to slot 9, so this also shows that parameters reach the processors
    // of free slots.
    ASSERT_EQ(s.h->system->QueryProcessorInterface(9, &zplayer::IID_IZFisheyeStreamProcessor, &out), 0);
    auto* fsp = static_cast<zplayer::IZFisheyeStreamProcessor*>(out);
    zplayer::IQZoltFisheyeCtrl* zctrl = nullptr;
    ASSERT_EQ(fsp->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl, reinterpret_cast<void**>(&zctrl)), 0);
    float stored[4] = {};
    ASSERT_EQ(zctrl->GetLensParameters(stored), 0);
    // Element 0 is the horizontal radius and element 2 the largest latitude angle, as set above.
    EXPECT_EQ(stored[0], 0.45f);
    EXPECT_EQ(stored[2], 60.0f);
    IQUnknown* viewer = nullptr;
    // Which interface the processor offers tells the two kinds apart: the CPU processor answers
    // this query with 0xD1000004.
    EXPECT_EQ(fsp->QueryInterface(&zplayer::IID_IQZoltFisheyeOGLViewer, reinterpret_cast<void**>(&viewer)), 0)
        << "without the software scene graph the OpenGL processor dewarps";
    if (viewer)
        viewer->Release();
    zctrl->Release();
    fsp->Release();
    // Asking again for method 3 changes nothing and returns 1, as method 0 did at the start.
    EXPECT_EQ(s.h->config->SetDewarpMethod(3), 1);
}

TEST_F(FisheyeSystem, ConversionPassThroughAndDrops)
{
    Consumer c;
    System s;
    ASSERT_EQ(s.h->sink->SetSink(4, &c), 0);
    auto pixels = ClipFrame();
    // Method 0 after a change: the pass-through processor gets BGR32 copies.
    ASSERT_EQ(s.h->config->SetDewarpMethod(3), 0);
    ASSERT_EQ(s.h->config->SetDewarpMethod(0), 0);
    FrameSample frame(&pixels, zplayer::MEDIASUBTYPE_YUV420P);
    s.h->system->ProcessSample(&frame);
    ASSERT_EQ(c.samples.size(), 1u);
    IQMediaSample* copy = c.samples[0];
    // A different pointer proves that the consumer got a converted copy and not the decoder's
    // frame.
    ASSERT_NE(copy, static_cast<IQMediaSample*>(&frame));
    const VideoSampleInfo* info = copy->GetFrameInfo();
    EXPECT_EQ(info->mediaType, zplayer::MEDIASUBTYPE_BGR32);
    EXPECT_EQ(info->width, kSide);
    EXPECT_EQ(info->height, -kSide) << "rows top-down, as a bitmap header says it";
    // 480 * 480 * 4 = 921600 bytes. The size is positive although the height is stored as -480.
    EXPECT_EQ(info->payloadSize, kSide * kSide * 4);
    EXPECT_EQ(info->timestamp, 1234);
    int64_t range[2] = {};
    ASSERT_EQ(copy->GetValue(25001, range, sizeof range), 0);
    EXPECT_EQ(range[1], 5066) << "the frame's values come along";
    int32_t space = 0;
    ASSERT_EQ(copy->GetValue(25005, &space, 4), 0);
    EXPECT_EQ(space, 2) << "a value the frame lacks takes the default";
    // The value takes four bytes, so a buffer of three is refused. An id the copy does not know
    // gives another code, 0xD100000A.
    EXPECT_EQ(copy->GetValue(25005, &space, 3), E(0xD1000003));
    EXPECT_EQ(copy->GetValue(25010, &space, 4), E(0xD100000A));

    // The same planes through the codec library's converter.
    zcodec::IQColorConverter* conv = nullptr;
    // The expected picture is made by the library directly from the same planes, so the test needs
    // no stored reference image.
    ASSERT_EQ(ZCodecCreateColorConverter(reinterpret_cast<void**>(&conv)), 0);
    const zcodec::ColorConverterInfo ci{300, 3, kSide, kSide, 2, kSide, kSide};
    ASSERT_GE(conv->Init(&ci, sizeof ci), 0);
    ASSERT_GE(conv->SetColorspace(2, 0, 0, 0, 65536, 65536), 0);
    std::vector<uint8_t> expected(size_t(kSide) * kSide * 4);
    const uint8_t* src[3] = {pixels.data(), pixels.data() + kSide * kSide, pixels.data() + kSide * kSide * 5 / 4};
    const int32_t srcStrides[3] = {kSide, kSide / 2, kSide / 2};
    uint8_t* dst[1] = {expected.data()};
    const int32_t dstStrides[1] = {kSide * 4};
    ASSERT_EQ(conv->Convert(src, srcStrides, dst, dstStrides), 0);
    conv->Release();
    const zplayer::MediaSampleData* d = copy->GetSampleData();
    // The stride is checked first because the comparison below runs over all 921600 bytes in one
    // go, which is right only when no padding follows the rows.
    ASSERT_EQ(d->strides[0], kSide * 4);
    EXPECT_EQ(std::memcmp(d->planes[0], expected.data(), expected.size()), 0);

    // A hardware frame reaches the processors as the very same sample.
    FrameSample surface(&pixels, 8193);
    s.h->system->ProcessSample(&surface);
    ASSERT_EQ(c.samples.size(), 2u);
    EXPECT_EQ(c.samples[1], static_cast<IQMediaSample*>(&surface));

    // A frame that cannot be converted is dropped; the next one goes through.
    FrameSample broken(&pixels, zplayer::MEDIASUBTYPE_YUV420P);
    broken.DropPlanes();
    s.h->system->ProcessSample(&broken);
    // The count stays at 2: the consumer is not called with an empty or half-made sample.
    EXPECT_EQ(c.samples.size(), 2u);
    // The good frame is sent again to show that the failed conversion left the system working.
    s.h->system->ProcessSample(&frame);
    EXPECT_EQ(c.samples.size(), 3u);

    // The OpenGL processor gets the decoder's own frames.
    ASSERT_EQ(s.h->config->SetDewarpMethod(3), 0);
    s.h->system->ProcessSample(&frame);
    ASSERT_EQ(c.samples.size(), 4u);
    // Under method 0 this YUV frame arrived as a BGR32 copy. Under method 3 the pointer is the
    // frame itself, without conversion.
    EXPECT_EQ(c.samples[3], static_cast<IQMediaSample*>(&frame));
    // Sending a frame to a system without consumers is allowed, and the count stays at 4.
    ASSERT_EQ(s.h->sink->SetSink(4, nullptr), 0);
    s.h->system->ProcessSample(&frame);
    EXPECT_EQ(c.samples.size(), 4u) << "detached";
}

// Last: the software scene graph's flag stays set for the process.
TEST_F(FisheyeSystem, SoftwareSceneGraphDewarpsOnTheProcessor)
{
    ::setenv("QMLSCENE_DEVICE", "SoftwareContext", 1);
    { System other(1); }
    // The system made and destroyed above has looked at the variable by now. Mixed case does not
    // count, so the flag is still clear.
    EXPECT_FALSE(SoftwareSceneGraphFlag()) << "the word is compared exactly";
    ::setenv("QMLSCENE_DEVICE", "softwarecontext", 1);
    Consumer c; // outlives the system, which holds it
    // It is created after the variable has the exact word, which sets the flag. Two slots make
    // slot 1 the last valid one.
    System s(2);
    EXPECT_TRUE(SoftwareSceneGraphFlag());
    ASSERT_EQ(s.h->sink->SetSink(1, &c), 0);
    ASSERT_EQ(s.h->config->SetDewarpMethod(3), 0);
    void* out = nullptr;
    ASSERT_EQ(s.h->system->QueryProcessorInterface(1, &zplayer::IID_IZFisheyeStreamProcessor, &out), 0);
    auto* fsp = static_cast<zplayer::IZFisheyeStreamProcessor*>(out);
    IQUnknown* viewer = nullptr;
    // The same query succeeded under method 3 in the earlier test. Here the flag has led to a
    // processor without an OpenGL viewer.
    EXPECT_EQ(fsp->QueryInterface(&zplayer::IID_IQZoltFisheyeOGLViewer, reinterpret_cast<void**>(&viewer)),
              E(0xD1000004))
        << "the CPU processor";
    zplayer::IZFisheyeCtrl* ctrl = nullptr;
    ASSERT_EQ(fsp->QueryInterface(&zplayer::IID_IZFisheyeCtrl, reinterpret_cast<void**>(&ctrl)), 0);
    // Dewarping is switched on at the slot's own processor. The pass-through processor would
    // refuse this with 0xD1000001.
    ASSERT_EQ(ctrl->SetDewarpEnabled(1), 0);
    ASSERT_GE(fsp->SetOutputVideoSize(320, 240), 0);
    auto pixels = ClipFrame();
    FrameSample frame(&pixels, zplayer::MEDIASUBTYPE_YUV420P);
    s.h->system->ProcessSample(&frame);
    ASSERT_EQ(c.samples.size(), 1u);
    const VideoSampleInfo* info = c.samples[0]->GetFrameInfo();
    EXPECT_EQ(info->mediaType, zplayer::MEDIASUBTYPE_BGR32) << "a dewarped BGR32 picture";
    // 320 by 240 is treated as an upper bound, so the picture may come out smaller than asked for.
    EXPECT_LE(info->width, 320);
    EXPECT_LE(info->height, 240);
    EXPECT_NE(info->width, kSide);
    // The time of the source frame has to survive the dewarping.
    EXPECT_EQ(info->timestamp, 1234);
    // Both interfaces were handed out with a reference, and these go back before the system is
    // destroyed at the end of the scope.
    ctrl->Release();
    fsp->Release();
    ::unsetenv("QMLSCENE_DEVICE");
}

} // namespace fisheyesystemtest
