// The fisheye control, the export renderer and the two fisheye stream
// processors against the real libzfisheye beside the program, on frames of
// an H.264 fisheye clip (ffmpeg's v360 output of its test pattern).
#include "core/classtable.h"
#include "core/fisheye/fisheyebinding.h"
#include "core/utils/picture_utils.h"
#include "fisheye/fisheyerenderer.h"
#include "fisheye/zoltfisheyeprocessor.h"
#include "mediasamples.h"

#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

// The engine makes its objects with the non-throwing new. While a size is
// armed here, allocations of exactly that size fail, as they would when
// memory runs out; everything else goes to the ordinary new (and so to the
// sanitizers' own allocator under their builds).
static std::atomic<size_t> g_failNothrowNewOfSize{0};

// Size 0 means disarmed, so a zero-byte request is never refused here. The memory comes from the
// ordinary new, so the ordinary delete releases it and no matching delete is needed. While armed,
// the filter applies to every thread of the test program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (size != 0 && size == g_failNothrowNewOfSize.load(std::memory_order_relaxed))
        return nullptr;
    // The ordinary new reports failure by throwing, which must not leave a noexcept function, so
    // it becomes the null that callers of the non-throwing form check for.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using namespace zplayer;

// The codes used below have their top bit set, which makes the plain hex literals unsigned; the
// cast gives them the type the calls return, so the comparisons match.
constexpr ZRESULT E(uint32_t v)
{
    return static_cast<ZRESULT>(v);
}

constexpr int kSide = 480; // the clip's pictures are 480 x 480
// Each raw file holds this many pictures back to back, and ReadMedia checks the file size against
// it: 480 x 480 x 4 = 921600 bytes a picture makes 5529600 for the 32-bit file.
constexpr int kFrames = 6;

// Returns one picture, counted from 0, out of a raw file: frame 3 of the 32-bit file is the bytes
// from 2764800 up to 3686400. A missing or short file fails the size check but still yields a
// zeroed picture of the right length, so callers can copy from it without running past its end.
std::vector<uint8_t> ReadMedia(const char* name, size_t frameBytes, int frame)
{
    const char* dir = std::getenv("ZPLAYER_FISHEYE_MEDIA");
    std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.size(), frameBytes * kFrames) << name;
    if (all.size() < frameBytes * (frame + 1))
        return std::vector<uint8_t>(frameBytes);
    return std::vector<uint8_t>(all.begin() + frameBytes * frame, all.begin() + frameBytes * (frame + 1));
}

// A decoded picture of the clip as an engine sample: kind 1 (BGR24), 2 (BGR32)
// or 3 (planar YUV), frame 3 (a B-frame of the coded clip).
zcom::ComPtr<IQMediaSample> MakeSample(int32_t kind, int64_t timestamp = 4242, int width = kSide)
{
    // The height is always the clip's, while a smaller width crops columns on the right: 472 keeps
    // the first 472 of each row's 480 pixels.
    AVFrame* f = av_frame_alloc();
    f->width = width;
    f->height = kSide;
    f->format = kind == 1 ? AV_PIX_FMT_BGR24 : kind == 2 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    EXPECT_EQ(av_frame_get_buffer(f, 32), 0);
    if (kind == 3) {
        // The planes follow each other without padding: 230400 bytes of luma, then two chroma
        // planes of 240 x 240 = 57600 bytes, 345600 in all. Rows are copied one by one because
        // FFmpeg may align the frame's own rows to longer strides.
        const auto raw = ReadMedia("fisheye_yuv420p.raw", kSide * kSide * 3 / 2, 3);
        const uint8_t* src = raw.data();
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? kSide / 2 : kSide, ph = p ? kSide / 2 : kSide;
            for (int y = 0; y < ph; ++y)
                std::memcpy(f->data[p] + y * f->linesize[p], src + y * pw, std::min(pw, p ? width / 2 : width));
            src += pw * ph;
        }
    } else {
        const int bpp = kind == 1 ? 3 : 4;
        const auto raw = ReadMedia(kind == 1 ? "fisheye_bgr24.raw" : "fisheye_bgra.raw", kSide * kSide * bpp, 3);
        for (int y = 0; y < kSide; ++y)
            std::memcpy(f->data[0] + y * f->linesize[0], raw.data() + y * kSide * bpp, size_t(std::min(width, kSide)) * bpp);
    }
    CVideoMediaSample* s = nullptr;
    EXPECT_EQ(CVideoMediaSample::CreateInstance(&s), 0);
    VideoSampleInfo record;
    record.kind = 1;
    record.timestamp = timestamp;
    EXPECT_EQ(s->Attach(record, f), 0);
    av_frame_free(&f);
    zcom::ComPtr<IQMediaSample> out;
    // The query takes a reference for the returned pointer, and the release gives up the one held
    // through s.
    s->QueryInterface(&IID_IQMediaSample, out.PutVoid());
    s->Release();
    return out;
}

// A child processor that keeps every sample it is handed.
class Probe : public IQStreamProcessor {
public:
    ZRESULT QueryInterface(const ZIID*, void**) override { return ZCOM_E_NOINTERFACE; }
    // The probe is a local or a fixture member, so Release only counts and never deletes. Whoever
    // adds it to a processor must remove it again before it goes out of scope.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT Initialize(void*) override { return 0; }
    ZRESULT Uninitialize() override { return 0; }
    ZRESULT Notify(int64_t) override { return 0; }
    ZRESULT ProcessSample(IQMediaSample* s) override
    {
        // Samples stay in the order they were handed on, so the tests can tell from the count and
        // the last index what a single call produced.
        samples.emplace_back(s);
        return 0;
    }
    int refs = 1;
    std::vector<zcom::ComPtr<IQMediaSample>> samples;
};

// Goes through the engine's class table with the interface's own id. A failure is recorded and the
// pointer comes back null, so callers have to check it before use.
template <class I> zcom::ComPtr<I> Create(const ZCLSID& clsid)
{
    zcom::ComPtr<I> p;
    EXPECT_EQ(CreateClassInstance(&clsid, &I::kIid, p.PutVoid()), 0);
    return p;
}

// Makes a camera straight from the library's entry point, without the engine's control around it,
// so that results can be compared with something the engine has not configured.
zcom::ComPtr<zfisheye::IZFisheyeCamera> NewLibraryCamera()
{
    PFN_ZFisheyeCreateInstance create = nullptr;
    EXPECT_EQ(GetZFisheyeCreateInstance(&create), 0);
    zcom::ComPtr<zfisheye::IZFisheyeCamera> camera;
    if (create) {
        EXPECT_EQ(create(&zfisheye::CLSID_ZFisheyeCamera, &zfisheye::IID_IZFisheyeCamera, camera.PutVoid()), 0);
    }
    return camera;
}

// The library's own dewarp of a top-down picture with the control's default
// settings and the given view, into a width x height output.
std::vector<uint8_t> LibraryDewarp(const uint8_t* pixels, int32_t format, uint32_t width, uint32_t height,
                                   int32_t libraryMount = 1, int32_t libraryView = 0)
{
    auto camera = NewLibraryCamera();
    if (!camera)
        return {};
    const uint32_t bpp = format == zfisheye::PixelFormat24 ? 3 : 4;
    // These values, together with mount 1 and view 0, have to match the control's defaults, or the
    // comparisons with the processor's output would differ for reasons unrelated to the dewarp.
    const zfisheye::FisheyeDewarpSetting lens{0.5f, 0.5f, 45.0f, 0.0f};
    EXPECT_EQ(camera->SetMountAndViewType(libraryMount, libraryView), 0);
    EXPECT_EQ(camera->SetDewarpSetting(&lens), 0);
    // All four views get pan 0, tilt 0 and zoom 1, so none depends on what a new camera starts
    // with.
    for (uint32_t v = 0; v < 4; ++v)
        camera->SetPTZOfView(0, 0, 1, v);
    // Rows are rounded up to 4 bytes: 480 x 3 = 1440 is already a multiple and stays. The
    // structure has one non-const pixel pointer for input and output alike, hence the cast.
    zfisheye::FisheyeImage in{uint32_t(kSide), uint32_t(kSide), (kSide * bpp + 3) & ~3u, const_cast<uint8_t*>(pixels)};
    EXPECT_EQ(camera->SetInputImage(&in, format), 0);
    const uint32_t stride = (width * bpp + 3) & ~3u;
    // The vector starts zeroed, so any bytes the library leaves alone are 0, the same value
    // PackedRows writes as row padding.
    std::vector<uint8_t> out(size_t(stride) * height);
    zfisheye::FisheyeImage o{width, height, stride, out.data()};
    EXPECT_EQ(camera->SetOutputImage(&o), 0);
    EXPECT_EQ(camera->Dewarp(nullptr), 0);
    return out;
}

// Rows of a packed sample without their padding.
std::vector<uint8_t> PackedRows(IQMediaSample* s, uint32_t bpp)
{
    const VideoSampleInfo* info = s->GetFrameInfo();
    const MediaSampleData* d = s->GetSampleData();
    std::vector<uint8_t> rows;
    // The frame's stride may be longer than the picture needs, so each row is cut to its pixels
    // and filled with zeros up to 4 bytes, the layout LibraryDewarp returns. A row of 10 pixels at
    // 3 bytes is 30 bytes and gets 2 zeros. The height must be positive; a negative one gives no
    // rows.
    const size_t rowBytes = ((size_t(info->width) * bpp + 3) & ~size_t(3));
    for (int y = 0; y < info->height; ++y) {
        const uint8_t* r = d->planes[0] + size_t(y) * size_t(d->strides[0]);
        rows.insert(rows.end(), r, r + size_t(info->width) * bpp);
        rows.insert(rows.end(), rowBytes - size_t(info->width) * bpp, 0);
    }
    return rows;
}

TEST(FisheyeCtrl, MountViewTablesAndMoveDirections)
{
    struct Code {
        int32_t engine, library;
    };
    // The engine's mounts 1, 2 and 4 become the library's 0, 1 and 2. Other values, including the
    // combination 3, fall back to 1, which is also the index of mount 2.
    for (Code c : {Code{1, 0}, Code{2, 1}, Code{4, 2}, Code{0, 1}, Code{3, 1}, Code{8, 1}})
        EXPECT_EQ(FisheyeMountIndex(c.engine), c.library) << "mount " << c.engine;
    // The order differs between the two sides: view 2 becomes 3, while 8 and 16 become 1 and 2.
    // Values without an entry, such as 0 and 4, fall back to 0.
    for (Code c : {Code{1, 0}, Code{2, 3}, Code{8, 1}, Code{16, 2}, Code{0, 0}, Code{4, 0}})
        EXPECT_EQ(FisheyeViewIndex(c.engine), c.library) << "view " << c.engine;

    struct Pair {
        int32_t mount, view;
        bool supported;
    };
    // The support check is stricter than the index tables: mounts 0 and 8 have a fallback index
    // yet are refused here. Mount 3 passes with view 1, which both of its bits, 1 and 2, support.
    const Pair pairs[] = {{1, 1, true},  {1, 2, true},  {1, 8, false}, {1, 16, true}, {2, 8, true},  {4, 8, true},
                          {4, 16, true}, {2, 4, false}, {0, 1, false}, {8, 1, false}, {3, 1, true}, {2, 0, false}};
    auto proc = Create<IZFisheyeCtrl>(CLSID_ZoltFisheyeProcessor);
    ASSERT_TRUE(proc);
    for (const Pair& p : pairs)
        EXPECT_EQ(proc->IsMountViewSupported(p.mount, p.view), p.supported ? 0 : E(0xD1000008))
            << p.mount << "/" << p.view;
    int32_t mask = 0;
    // The answers are sums of the codes and agree with the pairs above: view 8 works on mounts 2
    // and 4, giving 6, and view 16 on all three, giving 7. Mount 1 allows views 1, 2 and 16,
    // giving 19; mount 4 adds view 8, giving 27.
    EXPECT_EQ(proc->GetSupportedMountTypes(8, &mask), 0);
    EXPECT_EQ(mask, 6);
    EXPECT_EQ(proc->GetSupportedMountTypes(16, &mask), 0);
    EXPECT_EQ(mask, 7);
    EXPECT_EQ(proc->GetSupportedViewTypes(1, &mask), 0);
    EXPECT_EQ(mask, 19);
    EXPECT_EQ(proc->GetSupportedViewTypes(4, &mask), 0);
    EXPECT_EQ(mask, 27);
    EXPECT_EQ(proc->GetSupportedViewTypes(4, nullptr), E(0xD1000005));

    // Stored zoom limits and view indexes.
    struct Zoom {
        float in, stored;
    };
    // Zoom is held to 1 through 10 when stored, so 0.5 and -2 both become 1 and 12 becomes 10,
    // while 3.5 is kept. Pan and tilt come back as they were given.
    for (Zoom z : {Zoom{0.5f, 1.0f}, Zoom{12.0f, 10.0f}, Zoom{3.5f, 3.5f}, Zoom{-2.0f, 1.0f}}) {
        EXPECT_EQ(proc->StoreViewPTZ(10, 20, z.in, 2), 0);
        float p = 0, t = 0, zz = 0;
        EXPECT_EQ(proc->GetStoredViewPTZ(&p, &t, &zz, 2), 0);
        EXPECT_EQ(zz, z.stored) << z.in;
        EXPECT_EQ(p, 10.0f);
        EXPECT_EQ(t, 20.0f);
    }
    // There are four views, numbered 0 to 3, so 4 is the first index refused, for storing and for
    // reading.
    EXPECT_EQ(proc->StoreViewPTZ(1, 1, 1, 4), E(0xD1000003));
    float a = 0, b = 0, c = 0;
    EXPECT_EQ(proc->GetStoredViewPTZ(&a, &b, &c, 4), E(0xD1000003));
    EXPECT_EQ(proc->GetStoredViewPTZ(nullptr, &b, &c, 0), E(0xD1000005));
    // Stored positions belong to the control and could be read above without the library; the
    // current position is asked of the library's camera, which Initialize creates.
    EXPECT_EQ(proc->GetViewPTZ(&a, &b, &c, 0), E(0xD100FFFF)) << "no library object before Initialize";

    zcom::ComPtr<IQStreamProcessor> sp;
    ASSERT_EQ(proc->QueryInterface(&IID_IQStreamProcessor, sp.PutVoid()), 0);
    ASSERT_EQ(sp->Initialize(nullptr), 0);
    EXPECT_EQ(sp->Initialize(nullptr), 1) << "already initialised";

    // MoveView: each direction moves the view by the steps times its factors
    // (the view limits need a picture).
    ASSERT_EQ(proc->SetDewarpEnabled(1), 0);
    ASSERT_EQ(sp->ProcessSample(MakeSample(2).Get()), 0);
    struct Move {
        int32_t direction;
        float dx, dy;
    };
    // Directions 0 to 3 move along one axis and 4 to 7 combine two of them: 4 is 2 and 0 together,
    // so with steps of 5 it gives -5 and +5, and 7 is 3 and 1, giving +5 and -5.
    const Move moves[] = {{0, 0, 5},  {1, 0, -5}, {2, -5, 0}, {3, 5, 0},
                          {4, -5, 5}, {5, 5, 5},  {6, -5, -5}, {7, 5, -5}};
    ASSERT_EQ(proc->SetMoveStep(5.0f, 5.0f), 0);
    for (const Move& m : moves) {
        // The view is put back before each move so that moves do not add up. The difference is
        // taken from the position read back, not from 180 and 30, so an adjustment by the library
        // would not disturb it. Non-negative results count as success, not just 0.
        ASSERT_GE(proc->SetViewPTZ(180, 30, 2, 0), 0) << m.direction;
        float p0 = 0, t0 = 0, z0 = 0, p1 = 0, t1 = 0, z1 = 0;
        ASSERT_EQ(proc->GetViewPTZ(&p0, &t0, &z0, 0), 0);
        EXPECT_GE(proc->MoveView(m.direction, 0), 0) << m.direction;
        ASSERT_EQ(proc->GetViewPTZ(&p1, &t1, &z1, 0), 0);
        EXPECT_NEAR(p1 - p0, m.dx, 1e-3) << "direction " << m.direction;
        EXPECT_NEAR(t1 - t0, m.dy, 1e-3) << "direction " << m.direction;
        EXPECT_NEAR(z1, z0, 1e-4) << "direction " << m.direction;
    }
    // Both ends of the range are tried: 0 to 7 are the valid directions, and view 1 is a valid
    // index, so only the direction can cause the refusal.
    EXPECT_EQ(proc->MoveView(8, 1), E(0xD1000003));
    EXPECT_EQ(proc->MoveView(-1, 1), E(0xD1000003));
}

TEST(FisheyeCtrl, MountAndViewSettings)
{
    auto proc = Create<IZFisheyeCtrl>(CLSID_ZoltFisheyeProcessor);
    ASSERT_TRUE(proc);
    zcom::ComPtr<IQStreamProcessor> sp;
    ASSERT_EQ(proc->QueryInterface(&IID_IQStreamProcessor, sp.PutVoid()), 0);
    ASSERT_EQ(sp->Initialize(nullptr), 0);
    zcom::ComPtr<IQZoltFisheyeCtrl> zctrl;
    ASSERT_EQ(proc->QueryInterface(&IID_IQZoltFisheyeCtrl, zctrl.PutVoid()), 0);
    // The defaults are mount 2 and view 1, which the tables turn into the library's 1 and 0.
    // LibraryDewarp uses the same pair as its default arguments.
    EXPECT_EQ(proc->GetMountType(), 2);
    EXPECT_EQ(proc->GetViewType(), 1);
    EXPECT_EQ(zctrl->GetLibraryMountType(), 1);

    // The wall has no dual panorama: refused, nothing changes.
    ASSERT_EQ(proc->SetMountType(1), 0);
    EXPECT_EQ(zctrl->GetLibraryMountType(), 0);
    EXPECT_EQ(proc->SetViewType(8), E(0xD1000008));
    int32_t m = 0, v = 0;
    EXPECT_EQ(proc->GetMountAndViewType(&m, &v), 0);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(proc->GetMountAndViewType(nullptr, &v), E(0xD1000005));

    // A mount change applies the stored view positions; the same mount again
    // leaves the current ones.
    ASSERT_EQ(proc->StoreViewPTZ(30, 40, 2, 0), 0);
    ASSERT_GE(proc->SetViewPTZ(100, 20, 1, 0), 0);
    float p = 0, t = 0, z = 0;
    ASSERT_EQ(proc->GetViewPTZ(&p, &t, &z, 0), 0);
    // The values are kept as the library reports them, since it may have adjusted the request;
    // setting mount 1 again must leave exactly these.
    const float movedPan = p, movedTilt = t;
    EXPECT_GE(proc->SetMountType(1), 0);
    ASSERT_EQ(proc->GetViewPTZ(&p, &t, &z, 0), 0);
    EXPECT_EQ(p, movedPan);
    EXPECT_EQ(t, movedTilt);
    ASSERT_GE(proc->SetMountType(4), 0);
    EXPECT_EQ(zctrl->GetLibraryMountType(), 2);
    ASSERT_EQ(proc->GetViewPTZ(&p, &t, &z, 0), 0);
    // The library may adjust 30, 40, 2 for the new mount, so the expected position comes from a
    // second camera given the same mount and position rather than from the raw numbers. Mount 4 is
    // the library's 2.
    auto reference = NewLibraryCamera();
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->SetMountAndViewType(2, 0), 0);
    ASSERT_GE(reference->SetPTZOfView(30, 40, 2, 0), 0);
    float rp = 0, rt = 0, rz = 0;
    ASSERT_EQ(reference->GetPTZ(&rp, &rt, &rz, 0), 0);
    EXPECT_EQ(p, rp);
    EXPECT_EQ(t, rt);
    EXPECT_EQ(z, rz);

    // Lens parameters: the library's limits, stored only when accepted.
    struct Lens {
        float v[4];
        bool accepted;
    };
    // A refused row breaks one limit and keeps the other values acceptable, so the refusal can be
    // put down to that value: 0 for the first, 91 for the third or 0.9 for the fourth. The last
    // row shows that 1, 1, 10 and 0.8 are still accepted.
    const Lens lenses[] = {{{0.4f, 0.45f, 60.0f, 0.2f}, true},  {{0.0f, 0.5f, 45.0f, 0.0f}, false},
                           {{0.5f, 0.5f, 91.0f, 0.0f}, false}, {{0.5f, 0.5f, 45.0f, 0.9f}, false},
                           {{1.0f, 1.0f, 10.0f, 0.8f}, true}};
    for (const Lens& l : lenses) {
        float before[4], after[4];
        // The old values are read before each attempt because an accepted row changes them for the
        // rows after it; a refused row must leave them the same byte for byte.
        ASSERT_EQ(zctrl->GetLensParameters(before), 0);
        const ZRESULT r = zctrl->SetLensParameters(l.v);
        ASSERT_EQ(zctrl->GetLensParameters(after), 0);
        if (l.accepted) {
            EXPECT_EQ(r, 0) << l.v[0] << " " << l.v[2];
            EXPECT_EQ(std::memcmp(after, l.v, sizeof after), 0);
        } else {
            EXPECT_EQ(r, E(0xD1000003)) << l.v[0] << " " << l.v[2] << " " << l.v[3];
            EXPECT_EQ(std::memcmp(after, before, sizeof after), 0);
        }
    }
    EXPECT_EQ(zctrl->SetLensParameters(nullptr), E(0xD1000005));

    // A rectangle maps to the region call at its centre with the lens-scaled size.
    const float lens[4] = {0.4f, 0.5f, 45.0f, 0.0f};
    ASSERT_EQ(zctrl->SetLensParameters(lens), 0);
    float a = 0, b = 0, c = 0, ra = 0, rb = 0, rc = 0;
    ASSERT_EQ(zctrl->MapRectToPTZ(0.2f, 0.3f, 0.4f, 0.35f, &a, &b, &c), 0);
    // The rectangle runs from (0.2, 0.3) to (0.4, 0.35), so its centre is (0.3, 0.325) and its
    // sides are 0.2 and 0.05. Each side is divided by twice the matching lens value, giving 0.25
    // and 0.05; the larger one times pi is about 0.785. Using 0.4 and 0.5 for the lens shows up a
    // mix-up of the two axes.
    const float size = std::max(0.05f / (2 * 0.5f), 0.2f / (2 * 0.4f)) * 3.1415927f;
    ASSERT_EQ(zctrl->MapRegionToPTZ(0.3f, 0.325f, size, &ra, &rb, &rc), 0);
    EXPECT_FLOAT_EQ(a, ra);
    EXPECT_FLOAT_EQ(b, rb);
    EXPECT_FLOAT_EQ(c, rc);

    // After Uninitialize the library-backed operations have nothing to call.
    ASSERT_EQ(sp->Uninitialize(), 0);
    EXPECT_EQ(proc->GetViewPTZ(&p, &t, &z, 0), E(0xD100FFFF));
    EXPECT_EQ(proc->SetViewPTZ(1, 1, 1, 0), E(0xD100FFFF));
    EXPECT_EQ(proc->GetMountType(), 4) << "settings outlive the library object";
}

TEST(FisheyeProcessor, OutputSizeFitting)
{
    struct Case {
        int32_t reqW, reqH;
        uint32_t recW, recH;
        float ratio;
        uint32_t w, h;
    };
    // The ratio is width over height. In the first row 720 x 2 = 1440 exceeds 1280, so the width
    // decides and the height is 640. In the second 1283 / 2 exceeds 641, so the height decides,
    // and 1282 x 641 rounds up to multiples of 8 and 4. In the fifth 1000 / 1.33 is about 751.9
    // and ends at 752, whereas an untruncated 1.337 would give 748.
    const Case cases[] = {
        {1280, 720, 4000, 4000, 2.0f, 1280, 640},  // width-limited
        {1283, 641, 4000, 4000, 2.0f, 1288, 644},  // height-limited: 1282 x 641 before rounding
        {1280, 720, 640, 320, 2.0f, 640, 320},     // the recommended size is smaller
        {1280, 720, 1280, 600, 2.0f, 1280, 600},   // smaller in one direction only
        {1000, 1000, 4000, 4000, 1.337f, 1000, 752}, // ratio truncated to 1.33
        {640, 480, 4000, 4000, 0.0f, 0, 200},      // no ratio: (0 x 200)
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        FisheyeFittedOutputSize(c.reqW, c.reqH, c.recW, c.recH, c.ratio, &w, &h);
        EXPECT_EQ(w, c.w) << c.reqW << "x" << c.reqH << " r " << c.ratio;
        EXPECT_EQ(h, c.h) << c.reqW << "x" << c.reqH << " r " << c.ratio;
    }
}

TEST(FisheyeProcessor, InterfacesOfBothProcessors)
{
    struct Query {
        ZIID iid;
        bool cpu, ogl;
    };
    const Query queries[] = {
        {IID_IQUnknown, true, true},
        {IID_IQStreamProcessor, true, true},
        {IID_IQCompositeStreamProcessor, true, true},
        {IID_IZFisheyeCtrl, true, true},
        {IID_IQZoltFisheyeCtrl, true, true},
        {IID_IZFisheyeStreamProcessor, true, true},
        {IID_IQZoltFisheyeOGLViewer, false, true},
        {IID_IQMediaSample, false, false},
    };
    auto cpu = Create<IQUnknown>(CLSID_ZoltFisheyeProcessor);
    auto ogl = Create<IQUnknown>(CLSID_ZoltOGLFisheyeProcessor);
    ASSERT_TRUE(cpu && ogl);
    for (const Query& q : queries) {
        for (int i = 0; i < 2; ++i) {
            IQUnknown* obj = i ? ogl.Get() : cpu.Get();
            const bool expected = i ? q.ogl : q.cpu;
            // The pointer starts out non-null, so the check below proves that a refused query
            // clears it rather than leaving it untouched.
            void* out = reinterpret_cast<void*>(1);
            const ZRESULT r = obj->QueryInterface(&q.iid, &out);
            EXPECT_EQ(r, expected ? 0 : E(0xD1000004)) << (i ? "ogl" : "cpu");
            EXPECT_EQ(out != nullptr, expected) << (i ? "ogl" : "cpu");
            // A successful query hands over a reference. Every interface begins with IQUnknown's
            // functions, so the raw pointer can be released through that type whichever one was
            // asked for.
            if (expected && out)
                static_cast<IQUnknown*>(out)->Release();
        }
    }
    EXPECT_EQ(cpu->QueryInterface(&IID_IQStreamProcessor, nullptr), E(0xD1000005));
}

// Holds an initialised CPU processor with its control and stream interfaces and the probe as its
// child. Tests must check ctrl and stream first, since the constructor can only record a failure
// and leave them null, not end the test.
struct CpuFixture {
    zcom::ComPtr<IQCompositeStreamProcessor> proc;
    zcom::ComPtr<IZFisheyeCtrl> ctrl;
    zcom::ComPtr<IZFisheyeStreamProcessor> stream;
    Probe probe;

    CpuFixture()
    {
        proc = Create<IQCompositeStreamProcessor>(CLSID_ZoltFisheyeProcessor);
        if (!proc)
            return;
        proc->QueryInterface(&IID_IZFisheyeCtrl, ctrl.PutVoid());
        proc->QueryInterface(&IID_IZFisheyeStreamProcessor, stream.PutVoid());
        EXPECT_EQ(proc->Initialize(nullptr), 0);
        EXPECT_EQ(proc->AddProcessor(&probe), 0);
    }
    ~CpuFixture()
    {
        // The probe is the last member and so is destroyed before the processor's pointers, and
        // its count does not keep it alive; it has to be detached while it still exists.
        if (proc)
            proc->RemoveAllProcessors();
    }
};

TEST(FisheyeProcessor, DewarpedPictureIsTheLibrarysDewarp)
{
    CpuFixture f;
    ASSERT_TRUE(f.ctrl && f.stream);
    ASSERT_EQ(f.ctrl->SetDewarpEnabled(1), 0);
    ASSERT_GE(f.stream->SetOutputVideoSize(400, 300), 0);

    const auto bgra = ReadMedia("fisheye_bgra.raw", kSide * kSide * 4, 3);
    const auto bgr24 = ReadMedia("fisheye_bgr24.raw", kSide * kSide * 3, 3);
    struct Kind {
        int32_t kind;
        int32_t outMediaType;
        uint32_t bpp;
    };
    // The order is 32-bit, planar, then 24-bit. Planar input comes out as 32-bit, and only 24-bit
    // input keeps 3 bytes a pixel, so the last step also makes the processor change its pixel size
    // while running.
    for (Kind k : {Kind{2, MEDIASUBTYPE_BGR32, 4}, Kind{3, MEDIASUBTYPE_BGR32, 4}, Kind{1, MEDIASUBTYPE_BGR24, 3}}) {
        f.probe.samples.clear();
        // Each kind gets its own timestamp, 779, 780 and 778 in turn, so a sample left from an
        // earlier round would be noticed.
        auto in = MakeSample(k.kind, 777 + k.kind);
        ASSERT_EQ(f.proc->ProcessSample(in.Get()), 0);
        ASSERT_EQ(f.probe.samples.size(), 1u);
        IQMediaSample* out = f.probe.samples[0].Get();
        ASSERT_NE(out, in.Get()) << "kind " << k.kind;
        const VideoSampleInfo* info = out->GetFrameInfo();
        EXPECT_EQ(info->mediaType, k.outMediaType) << "kind " << k.kind;
        EXPECT_EQ(info->timestamp, 777 + k.kind);
        // A virtual camera fills the request's width; the sizes are rounded to 8 and 4.
        EXPECT_EQ(info->width % 8, 0);
        EXPECT_EQ(info->height % 4, 0);
        // Rounding up to a multiple of 8 adds at most 7 and to a multiple of 4 at most 3. The
        // exact size depends on the library's ratio, so the expected picture is made at the size
        // the processor reports.
        EXPECT_LE(info->width, 400 + 7);
        EXPECT_LE(info->height, 300 + 3);
        std::vector<uint8_t> expected;
        if (k.kind == 1) {
            expected = LibraryDewarp(bgr24.data(), zfisheye::PixelFormat24, uint32_t(info->width), uint32_t(info->height));
        } else if (k.kind == 2) {
            expected = LibraryDewarp(bgra.data(), zfisheye::PixelFormat32, uint32_t(info->width), uint32_t(info->height));
        } else {
            // Planar pictures go through the engine's own converter first.
            const auto yuv = ReadMedia("fisheye_yuv420p.raw", kSide * kSide * 3 / 2, 3);
            // The second plane starts after 230400 luma bytes and the third at 230400 x 5 / 4 =
            // 288000, after the first 57600 chroma bytes.
            const uint8_t* planes[3] = {yuv.data(), yuv.data() + kSide * kSide, yuv.data() + kSide * kSide * 5 / 4};
            const int strides[3] = {kSide, kSide / 2, kSide / 2};
            std::vector<uint8_t> bgr0(size_t(kSide) * kSide * 4);
            ASSERT_EQ(ConvertYUV420PToBGR32(kSide, kSide, planes, strides, bgr0.data(), kSide * 4, false), 0);
            expected = LibraryDewarp(bgr0.data(), zfisheye::PixelFormat32, uint32_t(info->width), uint32_t(info->height));
            // ...which stays close to ffmpeg's own conversion of the same frame.
            const auto viaFfmpeg =
                LibraryDewarp(bgra.data(), zfisheye::PixelFormat32, uint32_t(info->width), uint32_t(info->height));
            ASSERT_EQ(viaFfmpeg.size(), expected.size());
            double sum = 0;
            // The difference is averaged over the three colour bytes of each pixel, hence the size
            // / 4 x 3 below; the two converters may round differently, so under 3 levels on
            // average is accepted instead of equality.
            for (size_t i = 0; i < expected.size(); i += 4)
                for (int ch = 0; ch < 3; ++ch)
                    sum += std::abs(int(expected[i + ch]) - int(viaFfmpeg[i + ch]));
            EXPECT_LT(sum / (expected.size() / 4 * 3), 3.0);
        }
        const auto got = PackedRows(out, k.bpp);
        ASSERT_EQ(got.size(), expected.size()) << "kind " << k.kind;
        if (k.bpp == 4) {
            // The fourth byte carries nothing.
            size_t diff = 0;
            for (size_t i = 0; i < got.size(); ++i)
                diff += (i % 4 != 3) && got[i] != expected[i];
            EXPECT_EQ(diff, 0u) << "kind " << k.kind;
        } else {
            // With 3 bytes a pixel there is no unused byte to skip, so the whole buffers have to
            // match.
            EXPECT_TRUE(got == expected) << "kind " << k.kind;
        }
    }

    // A negative height (the client's converted samples: rows top-down, as a
    // bitmap header says it) gives the same view as the positive one.
    f.probe.samples.clear();
    auto positive = MakeSample(2);
    ASSERT_EQ(f.proc->ProcessSample(positive.Get()), 0);
    auto negative = MakeSample(2);
    // Only the sample's description is changed; the pixels are the same as in the positive one.
    // The later check that the output is a new sample rules out that it was simply passed on.
    VideoSampleInfo topDown = *negative->GetFrameInfo();
    topDown.height = -kSide;
    negative->SetFrameInfo(&topDown);
    ASSERT_EQ(f.proc->ProcessSample(negative.Get()), 0);
    ASSERT_EQ(f.probe.samples.size(), 2u);
    EXPECT_NE(f.probe.samples[1].Get(), negative.Get());
    EXPECT_TRUE(PackedRows(f.probe.samples[0].Get(), 4) == PackedRows(f.probe.samples[1].Get(), 4));
}

TEST(FisheyeProcessor, PassThroughAndRefresh)
{
    CpuFixture f;
    ASSERT_TRUE(f.ctrl && f.stream);
    auto in = MakeSample(2);

    // Off: the very sample that came in.
    ASSERT_EQ(f.proc->ProcessSample(in.Get()), 0);
    ASSERT_EQ(f.probe.samples.size(), 1u);
    EXPECT_EQ(f.probe.samples[0].Get(), in.Get());

    ASSERT_EQ(f.ctrl->SetDewarpEnabled(1), 0);
    // Another picture kind passes unchanged.
    CVideoMediaSample* nv12 = nullptr;
    ASSERT_EQ(CVideoMediaSample::CreateInstance(&nv12), 0);
    AVFrame* fr = av_frame_alloc();
    fr->width = 64;
    fr->height = 64;
    fr->format = AV_PIX_FMT_NV12;
    ASSERT_EQ(av_frame_get_buffer(fr, 32), 0);
    ASSERT_EQ(nv12->Attach(VideoSampleInfo{}, fr), 0);
    av_frame_free(&fr);
    ASSERT_EQ(f.proc->ProcessSample(nv12), 0);
    ASSERT_EQ(f.probe.samples.size(), 2u);
    // A class pointer and a pointer to one of its interfaces may hold different addresses, so the
    // sample is first turned into the interface the probe received and only then compared.
    EXPECT_EQ(static_cast<void*>(f.probe.samples[1].Get()), static_cast<void*>(static_cast<IQMediaSample*>(nv12)));
    nv12->Release();

    // A library failure: an input of the other pixel size than the output,
    // handed to the library past the processor, makes its dewarp refuse; the
    // samples pass on as they came.
    ASSERT_EQ(f.proc->ProcessSample(in.Get()), 0);
    ASSERT_EQ(f.probe.samples.size(), 3u);
    EXPECT_NE(f.probe.samples[2].Get(), in.Get());
    zcom::ComPtr<IQZoltFisheyeCtrl> zctrl;
    ASSERT_EQ(f.proc->QueryInterface(&IID_IQZoltFisheyeCtrl, zctrl.PutVoid()), 0);
    // The library is given this buffer's address, not a reference, so the vector has to live until
    // the sample of another size replaces the registration.
    std::vector<uint8_t> bgr24 = ReadMedia("fisheye_bgr24.raw", kSide * kSide * 3, 0);
    const zfisheye::FisheyeImage other{kSide, kSide, kSide * 3, bgr24.data()};
    ASSERT_EQ(zctrl->SetInputImage(&other, zfisheye::PixelFormat24), 0);
    ASSERT_EQ(f.proc->ProcessSample(in.Get()), 0);
    ASSERT_EQ(f.probe.samples.size(), 4u);
    EXPECT_EQ(f.probe.samples[3].Get(), in.Get());

    // A sample of another size registers its own picture again; Refresh
    // dewarps the remembered sample once more.
    auto odd = MakeSample(2, 1, 472);
    ASSERT_EQ(f.proc->ProcessSample(odd.Get()), 0);
    ASSERT_EQ(f.probe.samples.size(), 5u);
    EXPECT_NE(f.probe.samples[4].Get(), odd.Get());
    // The new size alone hands nothing to the child: the count goes from 5 to 6 with the single
    // Refresh. As 320 is a multiple of 8, rounding cannot push the width past it.
    ASSERT_GE(f.stream->SetOutputVideoSize(320, 320), 0);
    ASSERT_EQ(f.stream->Refresh(), 0);
    ASSERT_EQ(f.probe.samples.size(), 6u);
    EXPECT_NE(f.probe.samples[5].Get(), odd.Get()) << "the remembered sample dewarped again";
    EXPECT_EQ(f.probe.samples[5]->GetFrameInfo()->mediaType, MEDIASUBTYPE_BGR32);
    EXPECT_LE(f.probe.samples[5]->GetFrameInfo()->width, 320);

    // Dewarping switched off again: Refresh hands the remembered sample on as it is.
    ASSERT_EQ(f.ctrl->SetDewarpEnabled(0), 0);
    ASSERT_EQ(f.stream->Refresh(), 0);
    ASSERT_EQ(f.probe.samples.size(), 7u);
    EXPECT_EQ(f.probe.samples[6].Get(), odd.Get());
    // A null sample is accepted with 0 and does not reach the child, so the count stays at 7.
    ASSERT_EQ(f.proc->ProcessSample(nullptr), 0);
    EXPECT_EQ(f.probe.samples.size(), 7u);
}

// The dewarped picture's sample: when the sample itself cannot be made,
// nothing is passed on (not the undewarped picture either); when only its
// pixel buffer cannot be had, the sample still goes on with the dewarped
// picture's description and no pixels. The next picture is dewarped again.
TEST(FisheyeProcessor, ADewarpedSampleThatCannotBeMade)
{
    CpuFixture f;
    ASSERT_TRUE(f.ctrl && f.stream);
    ASSERT_EQ(f.ctrl->SetDewarpEnabled(1), 0);
    ASSERT_GE(f.stream->SetOutputVideoSize(400, 300), 0);
    auto in = MakeSample(2, 31337);
    // A first picture sets up the input and output pictures, so that the
    // armed failures below meet only the new sample.
    ASSERT_EQ(f.proc->ProcessSample(in.Get()), 0);
    ASSERT_EQ(f.probe.samples.size(), 1u);
    // The description is copied by value because the loop clears the probe, after which the sample
    // behind the pointer may be gone.
    const VideoSampleInfo made = *f.probe.samples[0]->GetFrameInfo();
    ASSERT_EQ(made.mediaType, MEDIASUBTYPE_BGR32);
    const auto firstRows = PackedRows(f.probe.samples[0].Get(), 4);

    struct Case {
        const char* what;
        bool noObject;   // the sample object cannot be allocated
        bool noPixels;   // FFmpeg cannot allocate its picture buffer
        size_t passedOn; // samples the child gets
    };
    const Case cases[] = {
        {"no sample", true, false, 0},
        {"no pixel buffer", false, true, 1},
        {"both again fine", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.probe.samples.clear();
        // The size is that of the full object the engine allocates, not of CVideoMediaSample
        // alone. Any other non-throwing allocation of that size fails as well while this is set.
        if (c.noObject)
            g_failNothrowNewOfSize = sizeof(zcom_ext::CComObject<CVideoMediaSample>);
        // FFmpeg refuses single allocations above this limit. At 4 bytes a pixel 65536 bytes hold
        // 16384 pixels, while a 400 x 300 picture has 120000.
        if (c.noPixels)
            av_max_alloc(64 * 1024); // the frame record fits, its pixels do not
        const ZRESULT rc = f.proc->ProcessSample(in.Get());
        // Both limits act on the whole process, so they are lifted before the first check; a
        // failed ASSERT returns at once and would otherwise leave them set for the tests that
        // follow. INT_MAX is FFmpeg's default.
        g_failNothrowNewOfSize = 0;
        av_max_alloc(INT_MAX);
        EXPECT_EQ(rc, 0) << "the caller hears of nothing";
        ASSERT_EQ(f.probe.samples.size(), c.passedOn);
        if (!c.passedOn)
            continue;
        IQMediaSample* out = f.probe.samples[0].Get();
        EXPECT_NE(out, in.Get()) << "never the undewarped picture";
        const VideoSampleInfo* info = out->GetFrameInfo();
        EXPECT_EQ(info->mediaType, MEDIASUBTYPE_BGR32);
        EXPECT_EQ(info->width, made.width);
        EXPECT_EQ(info->height, made.height);
        EXPECT_EQ(info->timestamp, 31337);
        const MediaSampleData* d = out->GetSampleData();
        const bool hasPixels = d && d->planes && d->planes[0];
        // Each level is tested before the next is read, since a sample without pixels may lack any
        // of them.
        EXPECT_EQ(hasPixels, !c.noPixels);
        if (hasPixels) {
            EXPECT_TRUE(PackedRows(out, 4) == firstRows) << "the same picture dewarped the same";
        }
    }
}

TEST(FisheyeProcessor, SettingsFromAnotherThreadWhilePicturesFlow)
{
    CpuFixture f;
    ASSERT_TRUE(f.ctrl && f.stream);
    ASSERT_EQ(f.ctrl->SetDewarpEnabled(1), 0);
    auto in = MakeSample(3);
    // This thread feeds pictures while the main one changes the view and the size. The same input
    // sample is used throughout, so a picture passed on unchanged can be recognised by its
    // pointer.
    std::thread decoder([&] {
        for (int i = 0; i < 30; ++i)
            f.proc->ProcessSample(in.Get());
    });
    const int32_t views[] = {1, 16, 2, 8};
    for (int i = 0; i < 30; ++i) {
        f.ctrl->SetViewType(views[i % 4]);
        // The width steps through 160, 168, 176, 184 and 192 and the view through four codes, so
        // the two cycles of 5 and 4 meet in 20 different combinations.
        f.stream->SetOutputVideoSize(160 + 8 * (i % 5), 160);
    }
    // The probe's vector has no lock of its own and is filled by the decoder thread, so it may be
    // read only after the join. Thirty samples then mean that no picture was lost and no setting
    // produced an extra one.
    decoder.join();
    ASSERT_EQ(f.probe.samples.size(), 30u);
    for (const auto& s : f.probe.samples) {
        const VideoSampleInfo* info = s->GetFrameInfo();
        // Every picture handed on is whole: a dewarped one of its own size or the input.
        if (s.Get() != in.Get()) {
            EXPECT_EQ(info->mediaType, MEDIASUBTYPE_BGR32);
            // A size taken from one setting and pixels from another would break this equality. At
            // 160 x 160 the payload has to be 102400 bytes.
            EXPECT_EQ(size_t(info->payloadSize), size_t(info->width) * info->height * 4);
        }
    }
}

TEST(FisheyeProcessor, OpenGLProcessorPassesPicturesAndFeedsTheViewer)
{
    auto proc = Create<IQCompositeStreamProcessor>(CLSID_ZoltOGLFisheyeProcessor);
    ASSERT_TRUE(proc);
    zcom::ComPtr<IZFisheyeCtrl> ctrl;
    zcom::ComPtr<IQZoltFisheyeOGLViewer> viewer;
    zcom::ComPtr<IZFisheyeStreamProcessor> stream;
    ASSERT_EQ(proc->QueryInterface(&IID_IZFisheyeCtrl, ctrl.PutVoid()), 0);
    ASSERT_EQ(proc->QueryInterface(&IID_IQZoltFisheyeOGLViewer, viewer.PutVoid()), 0);
    ASSERT_EQ(proc->QueryInterface(&IID_IZFisheyeStreamProcessor, stream.PutVoid()), 0);
    uint64_t count = 7;
    EXPECT_EQ(viewer->GetVertices(&count), nullptr) << "no viewer before Initialize";
    ASSERT_EQ(proc->Initialize(nullptr), 0);
    Probe probe;
    ASSERT_EQ(proc->AddProcessor(&probe), 0);
    ASSERT_EQ(ctrl->SetDewarpEnabled(1), 0);
    ASSERT_GE(ctrl->SetViewType(16), 0);
    auto in = MakeSample(3);
    // The picture itself goes on untouched; what the processor takes from it is its size, which
    // the viewer needs for the vertices and the ratio checked below.
    ASSERT_EQ(proc->ProcessSample(in.Get()), 0);
    ASSERT_EQ(probe.samples.size(), 1u);
    EXPECT_EQ(probe.samples[0].Get(), in.Get());
    EXPECT_NE(viewer->GetVertices(&count), nullptr);
    EXPECT_GT(count, 0u);
    EXPECT_NE(viewer->GetProjectionMatrix(0), nullptr);
    EXPECT_EQ(stream->SetOutputVideoSize(100, 100), 0);
    EXPECT_EQ(stream->Refresh(), 0);
    EXPECT_EQ(probe.samples.size(), 1u) << "Refresh does nothing here";
    // The viewer knows the picture's aspect: its panorama ratio is the library's for 480 x 480.
    zcom::ComPtr<IQZoltFisheyeCtrl> zctrl;
    ASSERT_EQ(proc->QueryInterface(&IID_IQZoltFisheyeCtrl, zctrl.PutVoid()), 0);
    const float lens[4] = {0.5f, 0.5f, 45.0f, 0.0f};
    float ratio = 0;
    // The ratio is computed for the default mount 2, the view 16 set above and the default lens,
    // and must equal the one the viewer holds after its first picture.
    ASSERT_EQ(zctrl->ComputeOutputAspectRatio(kSide, kSide, 2, 16, lens, &ratio), 0);
    EXPECT_FLOAT_EQ(zctrl->GetOutputAspectRatio(), ratio);
    // The probe is declared after the processor and so is destroyed first; it has to be detached
    // before that.
    proc->RemoveAllProcessors();
}

TEST(FisheyeRenderer, RendersDecodedFramesIntoItsOutputFrame)
{
    zcom_ext::CComObjectStackEx<CZoltFisheyeRenderer> renderer;
    ASSERT_EQ(renderer.InitResult(), 0);
    ASSERT_EQ(renderer.SetOutputPictureSize(320, 240), 0);
    AVFrame* out = nullptr;

    AVFrame* hd = av_frame_alloc();
    hd->width = 1920;
    hd->height = 1080;
    hd->format = AV_PIX_FMT_YUV420P;
    ASSERT_EQ(av_frame_get_buffer(hd, 32), 0);
    for (int p = 0; p < 3; ++p)
        std::memset(hd->data[p], p ? 128 : 90, size_t(hd->linesize[p]) * (p ? 540 : 1080));
    hd->pts = 5150;
    ASSERT_EQ(renderer.Render(hd, &out), 0);
    const uint8_t* firstInput = renderer.InputPicture().Data();
    EXPECT_EQ(renderer.InputPicture().Width(), 1920u);
    EXPECT_EQ(renderer.InputPicture().Height(), 1080u);
    // The input picture is 32-bit whatever the frame's format, so a row is 1920 x 4 = 7680 bytes.
    EXPECT_EQ(renderer.InputPicture().Stride(), 7680u);
    EXPECT_EQ(renderer.InputPicture().Format(), uint32_t(zfisheye::PixelFormat32));
    ASSERT_EQ(renderer.Render(hd, &out), 0);
    EXPECT_EQ(renderer.InputPicture().Data(), firstInput) << "same size: the picture is reused";
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pts, 5150);
    EXPECT_EQ(out->format, int(AV_PIX_FMT_BGR0));
    EXPECT_EQ(out->width, 320);
    EXPECT_EQ(out->height, 240);
    EXPECT_EQ(out->linesize[0], 1280);
    EXPECT_EQ(out->buf[0], nullptr) << "the output frame borrows the library's output pixels";
    av_frame_free(&hd);

    // A clip frame: the output is the library's dewarp of ffmpeg's BGRA picture.
    const auto bgra = ReadMedia("fisheye_bgra.raw", kSide * kSide * 4, 3);
    // The frame shrinks from 1920 x 1080 to 480 x 480, so this render also resizes the input
    // picture and registers it again before dewarping.
    AVFrame* frame = av_frame_alloc();
    frame->width = kSide;
    frame->height = kSide;
    frame->format = AV_PIX_FMT_BGRA;
    ASSERT_EQ(av_frame_get_buffer(frame, 32), 0);
    for (int y = 0; y < kSide; ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0], bgra.data() + y * kSide * 4, kSide * 4);
    ASSERT_EQ(renderer.Render(frame, &out), 0);
    EXPECT_NE(renderer.InputPicture().Data(), nullptr);
    const auto expected = LibraryDewarp(bgra.data(), zfisheye::PixelFormat32, 320, 240);
    ASSERT_EQ(expected.size(), size_t(240) * 1280);
    size_t diff = 0;
    // Every fourth byte is left out, as it carries no colour. The expected rows are 320 x 4 = 1280
    // bytes without padding, while the output frame is read through its own stride.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 1280; ++x)
            diff += (x % 4 != 3) && out->data[0][y * out->linesize[0] + x] != expected[size_t(y) * 1280 + x];
    EXPECT_EQ(diff, 0u);

    // A size the library would refuse leaves the output picture it holds in place.
    EXPECT_EQ(renderer.SetOutputPictureSize(484, 240), E(0xD1000003));
    EXPECT_EQ(renderer.SetOutputPictureSize(320, 0), E(0xD1000003));
    ASSERT_EQ(renderer.Render(frame, &out), 0);
    EXPECT_EQ(out->width, 320);
    av_frame_free(&frame);

    EXPECT_EQ(renderer.Render(nullptr, &out), E(0xD1000005));
}

} // namespace
