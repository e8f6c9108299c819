// The pass-through fisheye processor and the geometry factory through the
// class table, the toolkit's output size through a libzfisheye beside the
// program (a stand-in one, or none), and the bitmap header check.
#include "core/classtable.h"
#include "core/fisheye/fisheyetoolkit.h"

#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/streamprocessor.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>

#include <string>
#include <vector>

namespace {

constexpr ZRESULT E(uint32_t v)
{
    return static_cast<ZRESULT>(v);
}

#ifndef FISHEYE_TEST_WITHOUT_LIBRARY

// A child processor that records its calls and its references.
class Probe : public zplayer::IQStreamProcessor {
public:
    // The log is shared between probes, so its text shows the order of calls across them. The
    // given result answers both Notify and ProcessSample.
    Probe(char name, std::string* log, ZRESULT result = 0) : m_name(name), m_log(log), m_result(result) {}
    ZRESULT QueryInterface(const ZIID*, void**) override { return ZCOM_E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    // Counts down without deleting, since the probes live on the test's stack. As the count starts
    // at 0, it equals the references the processor holds.
    uint32_t Release() override { return --refs; }
    ZRESULT Initialize(void*) override { return 0; }
    ZRESULT Uninitialize() override { return 0; }
    ZRESULT Notify(int64_t v) override
    {
        m_log->push_back(m_name);
        m_log->append(std::to_string(v));
        return m_result;
    }
    ZRESULT ProcessSample(zplayer::IQMediaSample*) override
    {
        // Logged before the callback runs, so the call is on record even when the callback takes
        // the probe out of the list.
        m_log->push_back(m_name);
        if (onSample)
            onSample();
        return m_result;
    }
    uint32_t refs = 0;
    std::function<void()> onSample;

private:
    char m_name;
    std::string* m_log;
    ZRESULT m_result;
};

zcom::ComPtr<zplayer::IQCompositeStreamProcessor> NewNullProcessor()
{
    zcom::ComPtr<zplayer::IQCompositeStreamProcessor> p;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
    // callers therefore check the pointer themselves.
    EXPECT_EQ(zplayer::CreateClassInstance(&zplayer::CLSID_NullFisheyeProcessor,
                                           &zplayer::IID_IQCompositeStreamProcessor, p.PutVoid()),
              0);
    return p;
}

TEST(NullFisheyeProcessor, ForwardsToChildrenInOrder)
{
    std::string log;
    // Declared before the processor and so destroyed after it: when a failed ASSERT leaves the
    // test early, the processor still releases live probes.
    Probe a('a', &log), b('b', &log, E(0xD1000008)), c('c', &log);
    auto p = NewNullProcessor();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Initialize(nullptr), 0);
    p->AddProcessor(&a);
    p->AddProcessor(&b);
    p->AddProcessor(&a);
    p->AddProcessor(nullptr);
    // The same child may be in the list twice, with one reference for each entry; the null added
    // above counts for nothing.
    EXPECT_EQ(a.refs, 2u);
    p->RemoveProcessor(&a); // the first a goes: b, a
    EXPECT_EQ(p->GetProcessorCount(), 2u);
    EXPECT_EQ(p->ProcessSample(nullptr), 0); // b fails; a still gets the sample, the caller sees success
    EXPECT_EQ(log, "ba");

    zplayer::IQStreamProcessor* many[] = {&c, nullptr, &c};
    p->AddProcessors(many, 3);
    // Two children were left and the array adds two, as its null entry is skipped.
    EXPECT_EQ(p->GetProcessorCount(), 4u);
    log.clear();
    p->Notify(7);
    // Notify also goes on past the failing b, and c is called once for each of its entries.
    EXPECT_EQ(log, "b7a7c7c7");
    // The array names c twice, so both of its entries go and b and a remain.
    p->RemoveProcessors(many, 3);
    p->RemoveProcessor(&c); // absent: no effect
    EXPECT_EQ(p->GetProcessorCount(), 2u);
    EXPECT_EQ(c.refs, 0u);

    // A child that takes itself out while it is being called.
    log.clear();
    // The list changes while the processor is walking it; the call must still finish and drop the
    // last reference to a.
    a.onSample = [&] { p->RemoveProcessor(&a); };
    p->ProcessSample(nullptr);
    EXPECT_EQ(log, "ba");
    EXPECT_EQ(p->GetProcessorCount(), 1u);
    EXPECT_EQ(a.refs, 0u);
    a.onSample = nullptr;

    p->AddProcessor(&a);
    ASSERT_EQ(p->Uninitialize(), 0); // removes everything
    EXPECT_EQ(p->GetProcessorCount(), 0u);
    EXPECT_EQ(a.refs + b.refs, 0u);

    // The processor takes children again after Uninitialize, which gives its destructor something
    // to release.
    p->AddProcessor(&a);
    p->AddProcessor(&b);
    p.Reset(); // destruction releases the children
    EXPECT_EQ(a.refs + b.refs, 0u);
}

TEST(NullFisheyeProcessor, InterfacesAndFixedControlAnswers)
{
    auto p = NewNullProcessor();
    ASSERT_TRUE(p);
    zcom::ComPtr<zplayer::IQStreamProcessor> sp;
    zcom::ComPtr<zplayer::IZFisheyeStreamProcessor> fsp;
    zcom::ComPtr<zplayer::IZFisheyeCtrl> ctrl;
    // These queries show that one object answers for all three further interfaces.
    ASSERT_EQ(p.As(sp), 0);
    ASSERT_EQ(p.As(fsp), 0);
    ASSERT_EQ(p.As(ctrl), 0);
    EXPECT_EQ(fsp->SetOutputVideoSize(640, 480), 0);
    EXPECT_EQ(fsp->Refresh(), 0);

    const ZRESULT NI = E(0xD1000001), PTR = E(0xD1000005);
    // Non-zero at the start, so that the zeros checked after the table prove that the calls wrote
    // them.
    int32_t m = 5, v = 5;
    float f1, f2, f3;
    struct Row {
        const char* op;
        ZRESULT got, want;
    };
    // The calls run while the table is being built, from top to bottom; the loop below just
    // compares the stored results.
    const Row rows[] = {
        {"SetDewarpEnabled", ctrl->SetDewarpEnabled(1), NI},
        {"GetDewarpEnabled", ctrl->GetDewarpEnabled(), 0},
        {"GetSupportedMountTypes", ctrl->GetSupportedMountTypes(1, &m), 0},
        {"GetSupportedMountTypes null", ctrl->GetSupportedMountTypes(1, nullptr), PTR},
        {"GetSupportedViewTypes", ctrl->GetSupportedViewTypes(2, &v), 0},
        {"GetSupportedViewTypes null", ctrl->GetSupportedViewTypes(2, nullptr), PTR},
        {"IsMountViewSupported 0 0", ctrl->IsMountViewSupported(0, 0), 0},
        {"IsMountViewSupported 1 0", ctrl->IsMountViewSupported(1, 0), E(0xD1000008)},
        {"IsMountViewSupported 0 2", ctrl->IsMountViewSupported(0, 2), E(0xD1000008)},
        {"SetMountType", ctrl->SetMountType(2), NI},
        {"GetMountType", ctrl->GetMountType(), 0},
        {"SetViewType", ctrl->SetViewType(1), NI},
        {"GetViewType", ctrl->GetViewType(), 0},
        {"GetMountAndViewType null", ctrl->GetMountAndViewType(&m, nullptr), PTR},
        {"StoreViewPTZ", ctrl->StoreViewPTZ(1, 2, 3, 0), NI},
        {"GetStoredViewPTZ", ctrl->GetStoredViewPTZ(&f1, &f2, &f3, 0), NI},
        {"ApplyStoredViewPTZ", ctrl->ApplyStoredViewPTZ(0), NI},
        {"GetViewPTZ", ctrl->GetViewPTZ(&f1, &f2, &f3, 0), NI},
        {"SetViewPTZ", ctrl->SetViewPTZ(1, 2, 3, 0), NI},
        {"MoveViewPTZ", ctrl->MoveViewPTZ(1, 2, 3, 0), NI},
        {"SetMoveStep", ctrl->SetMoveStep(1, 1), NI},
        {"GetMoveStep", ctrl->GetMoveStep(&f1, &f2), NI},
        {"MoveView", ctrl->MoveView(0, 0), NI},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want) << r.op;
    EXPECT_EQ(m, 0);
    EXPECT_EQ(v, 0);
    // Set again, because the earlier calls have already zeroed both.
    m = v = 9;
    EXPECT_EQ(ctrl->GetMountAndViewType(&m, &v), 0);
    EXPECT_EQ(m + v, 0);
}

TEST(GeometryFactory, CreatesNothing)
{
    zcom::ComPtr<zplayer::IQGeometryFactory> g;
    ASSERT_EQ(
        zplayer::CreateClassInstance(&zplayer::CLSID_GeometryFactory, &zplayer::IID_IQGeometryFactory, g.PutVoid()), 0);
    IQUnknown* out = nullptr;
    EXPECT_EQ(g->CreateGeometry(1, nullptr, 0, &out), E(0xD1000001));
    // The failing call must leave the output null, so a caller has nothing to release.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g->CreateGeometry(1, nullptr, 0, nullptr), E(0xD1000005));
    // A borrowed pointer that stands for an output already in use. The factory must refuse it and
    // leave it as it was, since overwriting it could lose a reference.
    IQUnknown* held = g.Get();
    EXPECT_EQ(g->CreateGeometry(1, nullptr, 0, &held), E(0xD1000003));
    EXPECT_EQ(held, g.Get());
    zcom::ComPtr<zplayer::IQStreamProcessor> wrong;
    EXPECT_EQ(g.As(wrong), E(0xD1000004));
}

TEST(FisheyeOutputSize, ThroughTheLibraryViewer)
{
    const float lens[4] = {0.5f, 0.5f, 45.0f, 0.0f};
    // The codes are what the caller passes; mount and view are the indexes they must be translated
    // to. The -1 values in the refused case are not compared.
    struct Case {
        int32_t mountCode, viewCode, width, height;
        ZRESULT want;
        int32_t mount, view; // library indexes the viewer was told
    };
    const Case cases[] = {
        {4, 16, 800, 600, 0, 2, 2},              // table, full panorama
        {1, 1, 800, 600, 0, 0, 0},               // wall, one virtual camera
        {2, 2, 640, 640, 0, 1, 3},               // ceiling, four virtual cameras
        {7, 8, 640, 480, 0, 1, 1},               // unknown mount: ceiling; dual panorama
        {2, 99, 640, 480, 0, 1, 0},              // unknown view: one virtual camera
        {1, 8, 640, 480, E(0xD1000003), -1, -1}, // the library refuses wall with dual panorama
    };
    using LiveFn = int (*)();
    using LastFn = void (*)(int*, int*);
    void* lib = nullptr;
    for (const Case& c : cases) {
        // 77 is a marker: it shows whether the call wrote the outputs at all.
        int32_t w = 77, h = 77;
        EXPECT_EQ(zplayer::GetFisheyeDewarpOutputSize(lens, c.mountCode, c.viewCode, c.width, c.height, &w, &h),
                  c.want);
        // Done after the first size call, because that call is what loads the library. RTLD_NOLOAD
        // gives a handle only for a library already in the process, so a non-null result proves
        // that the binding loaded it.
        if (!lib) {
            const std::string path = "libzfisheye.so";
            lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
            ASSERT_NE(lib, nullptr) << "the stand-in library was not loaded by the binding";
        }
        auto live = reinterpret_cast<LiveFn>(::dlsym(lib, "FakeZFisheyeLiveObjects"));
        auto last = reinterpret_cast<LastFn>(::dlsym(lib, "FakeZFisheyeLastMountView"));
        ASSERT_TRUE(live && last);
        EXPECT_EQ(live(), 0) << "the viewer is released in every case";
        if (c.want == 0) {
            int mount = -1, view = -1;
            last(&mount, &view);
            EXPECT_EQ(mount, c.mount);
            EXPECT_EQ(view, c.view);
            EXPECT_EQ(w, c.width * (c.view + 1));
            EXPECT_EQ(h, c.height + c.mount * 10 + 45);
        } else {
            // When the library refuses, the outputs are cleared rather than left at 77.
            EXPECT_EQ(w, 0);
            EXPECT_EQ(h, 0);
        }
    }
    // A lens block the library refuses, and an unsupported zero size.
    const float badLens[4] = {1.5f, 0.5f, 45.0f, 0.0f};
    int32_t w = 77, h = 77;
    // A radius of 1.5 is above the limit of 1. The refusal comes from the viewer, so the outputs
    // are cleared as in the refused case above.
    EXPECT_EQ(zplayer::GetFisheyeDewarpOutputSize(badLens, 2, 16, 640, 480, &w, &h), E(0xD1000003));
    EXPECT_EQ(w + h, 0);
    w = h = 77;
    // The same code as before, but a zero size is turned down before the outputs are written.
    EXPECT_EQ(zplayer::GetFisheyeDewarpOutputSize(lens, 2, 16, 640, 0, &w, &h), E(0xD1000003));
    EXPECT_EQ(w, 77); // untouched
    EXPECT_EQ(h, 77);
    // The lookup with RTLD_NOLOAD still took a reference on the library, which is given back here.
    if (lib)
        ::dlclose(lib);
}

#else

TEST(FisheyeOutputSize, LibraryMissing)
{
    const float lens[4] = {0.5f, 0.5f, 45.0f, 0.0f};
    int32_t w = 77, h = 77;
    // A missing library has its own result code and clears both outputs.
    EXPECT_EQ(zplayer::GetFisheyeDewarpOutputSize(lens, 2, 16, 640, 480, &w, &h), E(0xD100FFFF));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    w = h = 77;
    // The size check comes before the library is needed: the code is that of a bad argument, and
    // both markers survive, 77 + 77 = 154.
    EXPECT_EQ(zplayer::GetFisheyeDewarpOutputSize(lens, 2, 16, 0, 480, &w, &h), E(0xD1000003));
    EXPECT_EQ(w + h, 154);
}

#endif

// Covers the order of the checks as well as the limits: a compressed header with no image size is
// reported as unsupported, not as a bad argument.
TEST(BitmapInfoHeader, ValidationTable)
{
    struct Case {
        int32_t width, height;
        uint16_t bits;
        uint32_t compression, sizeImage;
        ZRESULT want;
    };
    const ZRESULT NS = E(0xD100000A), IA = E(0xD1000003);
    // A row is padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes, padded to 12.
    // The image size divided by the rows is held against that, so 24 / 2 = 12 passes and 23 / 2 =
    // 11 falls short. At 32 bits a width of 0x40000000 needs 2^32 bytes, which would wrap to 0 in
    // 32-bit arithmetic and agree with an image size of 0. INT32_MIN is a height whose positive
    // counterpart does not fit in 32 bits.
    const Case cases[] = {
        {3, -2, 24, 0, 24, 0}, // top-down, stride 12
        {3, -2, 24, 0, 25, 0}, // 25 / 2 truncates to 12
        {3, 2, 24, 0, 0, IA},  // no image size
        {3, 2, 24, 0, 23, IA}, // 11 per row
        {3, 2, 32, 0, 24, 0},  // stride 12
        {5, 1, 24, 0, 16, 0},  // 15 bytes rounded up to 16
        {3, 2, 16, 0, 24, NS}, // 16-bit
        {3, 2, 8, 0, 24, NS},
        {3, 2, 24, 1, 0, NS}, // run-length compressed, before the size is looked at
        {3, 2, 24, 3, 24, NS},
        {0, 2, 24, 0, 24, IA}, // no width
        {-3, 2, 24, 0, 24, IA},
        {3, 0, 24, 0, 24, IA}, // no height
        {3, INT32_MIN, 24, 0, 24, IA},
        {0x40000000, 1, 32, 0, 0, IA},
        {0x20000000, 1, 32, 0, 0x80000000u, 0}, // wide row: no 32-bit wrap of the stride
    };
    for (const Case& c : cases) {
        // Zeroed first, so the header fields that the table does not cover have a fixed value.
        zplayer::BITMAPINFOHEADER b{};
        b.biSize = sizeof b;
        b.biWidth = c.width;
        b.biHeight = c.height;
        b.biPlanes = 1;
        b.biBitCount = c.bits;
        b.biCompression = c.compression;
        b.biSizeImage = c.sizeImage;
        // The message spells out the whole row, because the cases have no names.
        EXPECT_EQ(zplayer::ValidateBitmapInfoHeader(b), c.want)
            << c.width << "x" << c.height << " " << c.bits << " bits, compression " << c.compression << ", size "
            << c.sizeImage;
    }
}

} // namespace
