// The media toolkit as a host sees it: libzplayer.so loaded with dlopen, the
// toolkit of class-table row 13 made through the export, checked against
// ffmpeg's own BGR conversion of the same pictures and against libzfisheye's
// own dewarp (the library loaded beside it, driven directly).
#include <zfisheye/zfisheye.h>
#include <zplayer/mediatoolkit.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zplayer;
using Bytes = std::vector<uint8_t>;

// Codes such as 0xD1000003 do not fit a positive int32, so they are written unsigned and cast to
// the signed type the calls return.
constexpr ZRESULT E(uint32_t v)
{
    return static_cast<ZRESULT>(v);
}

// Rows of 480 pixels take 1440 bytes at 24 bits and 1920 at 32 bits. Both are multiples of 4, so
// unpadded rows also serve as bitmap rows.
constexpr int kSide = 480; // the fisheye picture is 480 x 480
// The first value is the lens radius, which the library takes only in (0, 1]; the failure tests
// pass 2 there to make the library itself refuse.
constexpr float kLens[4] = {0.5f, 0.5f, 45.0f, 0.0f};

using FisheyeCreate = ZRESULT (*)(const ZCLSID*, const ZIID*, void**);

// Both libraries of the build's bin folder, loaded once and kept.
struct Libraries {
    // Stays null if loading fails, which MakeToolkit checks before it calls through the pointer.
    PFN_ZPlayerCreateInstance create = nullptr;
    FisheyeCreate fisheyeCreate = nullptr;
    std::string error;

    static const Libraries& Get()
    {
        // The initialiser of a local static runs once even if several threads arrive together,
        // which the threaded object test relies on. The handles are not closed, so the two
        // function pointers stay valid for the rest of the process.
        static const Libraries libraries = [] {
            Libraries l;
            const char* bin = std::getenv("ORV_BINARY_DIR");
            if (!bin) {
                l.error = "ORV_BINARY_DIR is not set";
                return l;
            }
            // RTLD_NOW makes an unresolved symbol fail the load here and not at a later call.
            // RTLD_LOCAL keeps each library's symbols out of the global scope, so the entry points
            // are looked up on their own handles.
            void* player = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            void* fisheye = dlopen((std::string(bin) + "/bin/libzfisheye.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!player || !fisheye) {
                l.error = dlerror();
                return l;
            }
            l.create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(player, "ZPlayerCreateInstance"));
            l.fisheyeCreate = reinterpret_cast<FisheyeCreate>(dlsym(fisheye, "ZFisheyeCreateInstance"));
            if (!l.create || !l.fisheyeCreate)
                l.error = "an entry point is missing";
            return l;
        }();
        return libraries;
    }
};

// Returns an empty pointer on failure. A function that returns a value cannot use the ASSERT
// macros, so failures are recorded with EXPECT and the caller has to test the pointer before using
// it.
zcom::ComPtr<IQMediaToolkit> MakeToolkit()
{
    zcom::ComPtr<IQMediaToolkit> toolkit;
    const Libraries& l = Libraries::Get();
    EXPECT_TRUE(l.error.empty()) << l.error;
    if (l.create) {
        EXPECT_EQ(l.create(&CLSID_MediaToolkit, &IID_IQMediaToolkit, toolkit.PutVoid()), 0);
    }
    return toolkit;
}

Bytes ReadMedia(const std::string& name)
{
    // With the variable unset, files are looked for in the current directory.
    const char* dir = std::getenv("ZPLAYER_TOOLKIT_MEDIA");
    std::ifstream in(std::string(dir ? dir : ".") + "/" + name, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. A file that cannot be opened gives an empty vector, which the next line reports
    // by name.
    Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(all.empty()) << name;
    return all;
}

// A top-down picture of bytesPerPixel at the given stride (padding bytes 0x33).
struct Picture {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    // Bytes from row to row, padding included, so it may be larger than width times bytesPerPixel.
    int stride = 0;
    Bytes pixels;

    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(stride); }
    uint8_t* Row(int y) { return pixels.data() + size_t(y) * size_t(stride); }
};

// The fill value covers pixels and padding alike, so a test can later tell which bytes a call has
// written.
Picture MakePicture(int width, int height, int bytesPerPixel, int stride, uint8_t fill = 0x33)
{
    Picture p{width, height, bytesPerPixel, stride, Bytes(size_t(stride) * size_t(height), fill)};
    return p;
}

// The fisheye picture (ffmpeg's BGR24 or BGRA conversion) with padded rows.
Picture FisheyePicture(int bytesPerPixel, int padding = 12)
{
    const Bytes raw = ReadMedia(bytesPerPixel == 3 ? "fisheye_480x480_bgr24.raw" : "fisheye_480x480_bgra.raw");
    // With the default padding of 12 the stride is 1452 at 24 bits and 1932 at 32 bits, so code
    // that assumes tight rows would shear the picture.
    Picture p = MakePicture(kSide, kSide, bytesPerPixel, kSide * bytesPerPixel + padding);
    // A file of another size leaves the picture at its fill value, since the row copies below
    // would read past the end of raw.
    if (raw.size() != size_t(kSide) * kSide * bytesPerPixel)
        return p;
    // Rows are tight in the file and padded in the picture, so one copy of the whole block would
    // not line up.
    for (int y = 0; y < kSide; ++y)
        std::memcpy(p.Row(y), raw.data() + size_t(y) * kSide * bytesPerPixel, size_t(kSide) * bytesPerPixel);
    return p;
}

// Engine mount and view types as the library's indexes.
int32_t LibraryMount(int32_t mount)
{
    // Only 1 and 4 are told apart; any other value, 2 among them, becomes the ceiling mount.
    return mount == 1 ? zfisheye::MountWall : mount == 4 ? zfisheye::MountTable : zfisheye::MountCeiling;
}
int32_t LibraryView(int32_t view)
{
    switch (view) {
    case 2: return zfisheye::ViewQuadVCam;
    case 8: return zfisheye::ViewDualPanorama;
    case 16: return zfisheye::ViewFullPanorama;
    // View 1 arrives here, and so would any value not listed above.
    default: return zfisheye::ViewVCam;
    }
}

struct View {
    int32_t mount;
    int32_t view;
    float pan, tilt, zoom;
    // Every size used with this struct has a width that is a multiple of 8, because the library
    // refuses others; FailuresZeroTheWholeOutput shows that with width 100.
    int outWidth, outHeight;
};

// libzfisheye's own dewarp of `in` (its pixel size kept), straight through
// the library's camera.
Picture LibraryDewarp(const View& v, const Picture& in)
{
    // The stride is the row size rounded up to 4. The widths used here already fit, for example
    // 320 x 3 = 960. The zero fill means a dewarp that wrote nothing would give a black picture.
    Picture out = MakePicture(v.outWidth, v.outHeight, in.bytesPerPixel, (v.outWidth * in.bytesPerPixel + 3) & ~3, 0);
    zcom::ComPtr<zfisheye::IZFisheyeCamera> camera;
    const Libraries& l = Libraries::Get();
    EXPECT_EQ(l.fisheyeCreate(&zfisheye::CLSID_ZFisheyeCamera, &zfisheye::IID_IZFisheyeCamera, camera.PutVoid()), 0);
    // The EXPECT above does not stop the function, so without this check a failed creation would
    // be followed by calls through a null pointer.
    if (!camera)
        return out;
    // The library wants rows of exactly width x bytes rounded up to 4.
    const uint32_t tight = (uint32_t(in.width * in.bytesPerPixel) + 3) & ~3u;
    // A padded 24-bit picture of stride 1452 is repacked here to rows of 1440 bytes.
    Bytes input(size_t(tight) * in.height);
    for (int y = 0; y < in.height; ++y)
        std::memcpy(input.data() + size_t(y) * tight, in.Row(y), size_t(in.width) * in.bytesPerPixel);
    const zfisheye::FisheyeDewarpSetting setting{kLens[0], kLens[1], kLens[2], kLens[3]};
    // The steps follow the order of RunDewarp: lens, mount and view, input, output, position,
    // dewarp. Keep the two in step, or the reference picture may no longer show what the toolkit
    // is meant to produce.
    EXPECT_EQ(camera->SetDewarpSetting(&setting), 0);
    // Compared with GE because this call may succeed with a code other than 0; the position call
    // below is treated the same way.
    EXPECT_GE(camera->SetMountAndViewType(LibraryMount(v.mount), LibraryView(v.view)), 0);
    // Only the address of the pixels is passed on, so input has to stay alive and unmoved until
    // Dewarp has returned. The same holds for out.pixels.
    const zfisheye::FisheyeImage image{uint32_t(in.width), uint32_t(in.height), tight, input.data()};
    EXPECT_EQ(camera->SetInputImage(&image, in.bytesPerPixel == 3 ? zfisheye::PixelFormat24 : zfisheye::PixelFormat32),
              0);
    const zfisheye::FisheyeImage output{uint32_t(out.width), uint32_t(out.height), uint32_t(out.stride),
                                        out.pixels.data()};
    EXPECT_EQ(camera->SetOutputImage(&output), 0);
    EXPECT_GE(camera->SetPTZOfView(v.pan, v.tilt, v.zoom, 0), 0);
    EXPECT_EQ(camera->Dewarp(nullptr), 0);
    return out;
}

// Pixels of two pictures of the same size, compared on their first three
// bytes (BGR); the number of pixels that differ.
size_t DifferentPixels(const Picture& a, const Picture& b)
{
    // Each picture is stepped by its own pixel size and stride, so a 24-bit result can be compared
    // with a 32-bit one. The loops use the size of a, so b must be at least as large.
    size_t n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.Row(y) + x * a.bytesPerPixel, b.Row(y) + x * b.bytesPerPixel, 3) != 0)
                ++n;
    return n;
}

BITMAPINFOHEADER Header(int32_t width, int32_t height, uint16_t bits)
{
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    // The sign carries the row order: negative for top-down, positive for bottom-up.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = 0;
    // A 24-bit row of 322 pixels has 966 bytes and is rounded up to 968; one of 320 pixels stays
    // at 960.
    const uint32_t stride = ((uint32_t(bits) * uint32_t(width) / 8) + 3) & ~3u;
    // The size is built from the magnitude of the height, so both row orders give the same value:
    // 480 x 480 at 24 bits is 1440 x 480 = 691200 either way.
    h.biSizeImage = stride * uint32_t(height < 0 ? -height : height);
    return h;
}

// An empty buffer also counts as all zero.
bool AllZero(const Bytes& b)
{
    return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
}

// ------------------------------------------------------------------ object

// The toolkit object made and released through the export, its interface
// table and its references; many objects one after the other and several at
// once on their own threads, each dewarping the same picture to the same
// result.
TEST(MediaToolkitObject, InterfacesReferencesAndObjectsMadeAndReleased)
{
    const Libraries& l = Libraries::Get();
    ASSERT_TRUE(l.error.empty()) << l.error;

    // Raw pointers on purpose in this part: a smart pointer would add and release references of
    // its own and upset the exact counts checked below.
    IQUnknown* unknown = nullptr;
    ASSERT_EQ(l.create(&CLSID_MediaToolkit, &IID_IQUnknown, reinterpret_cast<void**>(&unknown)), 0);
    ASSERT_NE(unknown, nullptr);
    IQMediaToolkit* toolkit = nullptr;
    ASSERT_EQ(unknown->QueryInterface(&IID_IQMediaToolkit, reinterpret_cast<void**>(&toolkit)), 0);
    ASSERT_NE(toolkit, nullptr);
    IQUnknown* again = nullptr;
    ASSERT_EQ(toolkit->QueryInterface(&IID_IQUnknown, reinterpret_cast<void**>(&again)), 0);
    // Asking any interface of one object for IQUnknown has to give the same pointer, as that
    // pointer is the object's identity.
    EXPECT_EQ(again, unknown);
    // Starts as a non-null value, so the test can see that a refused query sets the pointer to
    // null.
    void* other = reinterpret_cast<void*>(1);
    static constexpr ZIID kOther = zcom::MakeGuid("94D68064-61DE-4BBC-86E7-189927E7FAEE"); // the fisheye control
    EXPECT_EQ(toolkit->QueryInterface(&kOther, &other), E(0xD1000004));
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(toolkit->QueryInterface(&IID_IQMediaToolkit, nullptr), E(0xD1000005));
    // Three references are held by now, in unknown, toolkit and again, so one more makes 4. The
    // releases that follow count down to 0 in step with them.
    EXPECT_EQ(toolkit->AddRef(), 4u);
    EXPECT_EQ(toolkit->Release(), 3u);
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(toolkit->Release(), 1u);
    EXPECT_EQ(unknown->Release(), 0u);

    const Picture in = FisheyePicture(4);
    const View view{2, 1, 30.0f, 40.0f, 2.0f, 320, 240};
    // The reference is made once and then only read, so the threads below can share it without a
    // lock.
    const Picture want = LibraryDewarp(view, in);
    // Gives its verdict as a bool, so the loop can check it directly and the threads can count it.
    // The two literal 2s are the 32-bit pixel kind for input and output.
    const auto dewarpOnce = [&](IQMediaToolkit* t) {
        Picture out = MakePicture(view.outWidth, view.outHeight, 4, view.outWidth * 4);
        const ZRESULT r = t->DewarpImage(kLens[0], kLens[1], kLens[2], kLens[3], view.mount, view.view, view.pan,
                                         view.tilt, view.zoom, 2, {in.width, in.height}, in.pixels.data(), in.stride,
                                         2, {out.width, out.height}, out.pixels.data(), out.stride);
        return r == 0 && DifferentPixels(out, want) == 0;
    };
    for (int i = 0; i < 50; ++i) {
        zcom::ComPtr<IQMediaToolkit> t = MakeToolkit();
        ASSERT_TRUE(t);
        // Fifty objects are made and released, but only those at 0, 10, 20, 30 and 40 dewarp,
        // which keeps the loop short.
        if (i % 10 == 0) {
            EXPECT_TRUE(dewarpOnce(t.Get())) << i;
        }
    }
    // The count is not atomic: each thread has its own object.
    std::vector<std::thread> threads;
    // One slot for each thread, sized before the first one starts, so no two threads write the
    // same element and the storage does not move under them.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while earlier threads still
        // run. Everything else is captured by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, t] {
            zcom::ComPtr<IQMediaToolkit> own = MakeToolkit();
            // If no object could be made the loop does not run and the slot stays 0, which the
            // check after the joins reports.
            for (int i = 0; own && i < 5; ++i)
                good[size_t(t)] += dewarpOnce(own.Get()) ? 1 : 0;
        });
    }
    // The joins must come before the counts are read; until then a thread may still be writing its
    // slot.
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(good[size_t(t)], 5) << "thread " << t;
}

// ------------------------------------------------------------------ convert

// Planar YUV 4:2:0 into BGR24 and BGR0 agrees with ffmpeg's own conversion
// of the same picture within one step per channel, rows top-down, at a width
// whose rows and chroma rows are no multiple of 16; the bytes past each row
// of a padded output stay as they were.
TEST(MediaToolkitConvert, MatchesFfmpegsBgrConversion)
{
    zcom::ComPtr<IQMediaToolkit> toolkit = MakeToolkit();
    ASSERT_TRUE(toolkit);
    // At width 350 a 24-bit row has 1050 bytes and a chroma row 175, so vector code has to deal
    // with the left-over pixels at the end of a row.
    for (const auto& [w, h] : {std::pair{480, 480}, std::pair{350, 198}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const Bytes yuv = ReadMedia("fisheye_" + size + "_yuv420p.raw");
        ASSERT_EQ(yuv.size(), size_t(w) * h * 3 / 2) << size;
        // The planes lie one behind the other. For 350 x 198 the first has 69300 bytes, so the
        // second starts at 69300 and, with 175 x 99 = 17325 bytes, the third at 86625.
        const uint8_t* planes[3] = {yuv.data(), yuv.data() + w * h, yuv.data() + w * h + (w / 2) * (h / 2)};
        const int32_t strides[3] = {w, w / 2, w / 2};
        for (const int32_t kind : {1, 2}) {
            SCOPED_TRACE(size + (kind == 1 ? " bgr24" : " bgr0"));
            const int bpp = kind == 1 ? 3 : 4;
            const Bytes ref = ReadMedia("fisheye_" + size + (kind == 1 ? "_bgr24.raw" : "_bgra.raw"));
            ASSERT_EQ(ref.size(), size_t(w) * h * bpp);
            // Each row gets 20 bytes of padding, filled with 0x77 so that a write past the row's
            // end shows.
            Picture out = MakePicture(w, h, bpp, w * bpp + 20, 0x77);
            ASSERT_EQ(toolkit->ConvertPlanarToBGR(w, h, 3, planes, strides, kind, out.pixels.data(), out.stride), 0);
            int worst = 0;
            size_t paddingTouched = 0;
            for (int y = 0; y < h; ++y) {
                // Only blue, green and red are compared. The fourth byte of the 32-bit output is
                // left out, and the reference file holds alpha there.
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(out.Row(y)[x * bpp + c]) -
                                                         int(ref[(size_t(y) * w + x) * bpp + c])));
                for (int p = w * bpp; p < out.stride; ++p)
                    paddingTouched += out.Row(y)[p] != 0x77;
            }
            EXPECT_LE(worst, 1);
            EXPECT_EQ(paddingTouched, 0u);
        }
    }

    // Refusals, before anything is written.
    const Bytes yuv = ReadMedia("fisheye_480x480_yuv420p.raw");
    // The third plane starts after one full plane and one quarter plane: 230400 + 57600 = 288000,
    // which is 5/4 of 230400.
    const uint8_t* planes[3] = {yuv.data(), yuv.data() + kSide * kSide, yuv.data() + kSide * kSide * 5 / 4};
    // Only the middle entry is null, so looking at the first entry or at the array pointer alone
    // would not catch it.
    const uint8_t* noPlane[3] = {yuv.data(), nullptr, yuv.data()};
    const int32_t strides[3] = {kSide, kSide / 2, kSide / 2};
    // Sized for 4 bytes per pixel, the largest kind, so even a call that was wrongly accepted
    // would stay inside the buffer.
    Bytes out(size_t(kSide) * kSide * 4, 0x77);
    // Each row spoils one argument and keeps the others valid, so the code returned belongs to
    // that argument. In the last row the stride is 1440, while 480 pixels of the 32-bit kind need
    // 1920.
    const struct {
        const char* what;
        int32_t width, height, format;
        const uint8_t* const* planes;
        const int32_t* strides;
        int32_t kind;
        uint8_t* output;
        int32_t stride;
        ZRESULT want;
    } rows[] = {
        {"input format 2", kSide, kSide, 2, planes, strides, 1, out.data(), kSide * 3, E(0xD100000A)},
        {"width 0", 0, kSide, 3, planes, strides, 1, out.data(), kSide * 3, E(0xD1000003)},
        {"height -2", kSide, -2, 3, planes, strides, 1, out.data(), kSide * 3, E(0xD1000003)},
        {"no planes", kSide, kSide, 3, nullptr, strides, 1, out.data(), kSide * 3, E(0xD1000005)},
        {"a null plane", kSide, kSide, 3, noPlane, strides, 1, out.data(), kSide * 3, E(0xD1000005)},
        {"no strides", kSide, kSide, 3, planes, nullptr, 1, out.data(), kSide * 3, E(0xD1000005)},
        {"no output", kSide, kSide, 3, planes, strides, 1, nullptr, kSide * 3, E(0xD1000005)},
        {"output kind 3", kSide, kSide, 3, planes, strides, 3, out.data(), kSide * 4, E(0xD100000A)},
        {"output stride under a row", kSide, kSide, 3, planes, strides, 2, out.data(), kSide * 3, E(0xD1000003)},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(toolkit->ConvertPlanarToBGR(r.width, r.height, r.format, r.planes, r.strides, r.kind, r.output,
                                              r.stride),
                  r.want)
            << r.what;
        // The buffer is not refilled between rows, so a byte written by one refused call would
        // fail this check from that row on.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x77; })) << r.what;
    }
}

// ------------------------------------------------------------------ sizes

// The recommended size is the library's own for the view; an unsupported
// pair and a zero input are refused with the outputs untouched, a failure of
// the library leaves 0 x 0.
TEST(MediaToolkitDewarp, OutputSizeIsTheLibrarysRecommendedSize)
{
    zcom::ComPtr<IQMediaToolkit> toolkit = MakeToolkit();
    ASSERT_TRUE(toolkit);
    const Libraries& l = Libraries::Get();
    for (const auto& [mount, view] : {std::pair{2, 1}, std::pair{2, 16}, std::pair{1, 16}, std::pair{4, 8},
                                      std::pair{1, 2}}) {
        zcom::ComPtr<zfisheye::IZFisheyeCamera> camera;
        // The reference size comes from the library's GL viewer class, driven through the same
        // camera interface as the plain camera of LibraryDewarp.
        ASSERT_EQ(l.fisheyeCreate(&zfisheye::CLSID_ZFisheyeGLViewer, &zfisheye::IID_IZFisheyeCamera,
                                  camera.PutVoid()),
                  0);
        const zfisheye::FisheyeDewarpSetting setting{kLens[0], kLens[1], kLens[2], kLens[3]};
        ASSERT_EQ(camera->SetDewarpSetting(&setting), 0);
        ASSERT_GE(camera->SetMountAndViewType(LibraryMount(mount), LibraryView(view)), 0);
        // No pixels are given: the recommended size is asked for without a dewarp, so the
        // dimensions and the stride are enough.
        const zfisheye::FisheyeImage image{1920, 1080, 1920 * 4, nullptr};
        ASSERT_EQ(camera->SetInputImage(&image, 3), 0);
        uint32_t wantW = 0, wantH = 0;
        ASSERT_EQ(camera->GetDewarpedSize(&wantW, &wantH), 0);
        // Starting at -1 makes sure the values compared below were really written by the call.
        int32_t w = -1, h = -1;
        EXPECT_EQ(toolkit->CalcDewarpOutputSize(kLens[0], kLens[1], kLens[2], kLens[3], mount, view, 1920, 1080, &w,
                                                &h),
                  0)
            << mount << "/" << view;
        EXPECT_EQ(w, int32_t(wantW)) << mount << "/" << view;
        EXPECT_EQ(h, int32_t(wantH)) << mount << "/" << view;
        // Without this, a library and a toolkit that both answered 0 x 0 would pass the
        // comparisons above.
        EXPECT_GT(w, 0);
    }
    int32_t w = -1, h = -1;
    // Wall mount with dual panorama: both values are valid on their own, but the pair is not. The
    // next call uses a mount type that is unknown altogether.
    EXPECT_EQ(toolkit->CalcDewarpOutputSize(0.5f, 0.5f, 45.0f, 0.0f, 1, 8, 640, 480, &w, &h), E(0xD100000A));
    EXPECT_EQ(toolkit->CalcDewarpOutputSize(0.5f, 0.5f, 45.0f, 0.0f, 8, 1, 640, 480, &w, &h), E(0xD100000A));
    EXPECT_EQ(toolkit->CalcDewarpOutputSize(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 0, 480, &w, &h), E(0xD1000003));
    // Still the starting value after three refusals, so none of them wrote to the outputs.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(toolkit->CalcDewarpOutputSize(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 640, 480, nullptr, &h), E(0xD1000005));
    // A lens radius outside (0, 1]: the library refuses it.
    EXPECT_EQ(toolkit->CalcDewarpOutputSize(2.0f, 0.5f, 45.0f, 0.0f, 2, 1, 640, 480, &w, &h), E(0xD1000003));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

// ------------------------------------------------------------------ dewarp

// DewarpImage gives libzfisheye's own dewarp of the same picture with the
// same lens, mount, view and first-view position, for 24- and 32-bit input
// and output (32 to 24 drops the fourth byte, 24 to 32 leaves it as it was).
TEST(MediaToolkitDewarp, ImageIsTheLibrarysOwnDewarp)
{
    zcom::ComPtr<IQMediaToolkit> toolkit = MakeToolkit();
    ASSERT_TRUE(toolkit);
    // Together these cover three mounts (1, 2 and 4) and four view types (1, 2, 8 and 16), with
    // the pan, tilt and zoom varied between them.
    const View views[] = {
        {2, 1, 30.0f, 40.0f, 2.0f, 320, 240}, {2, 16, 15.0f, 0.0f, 1.0f, 640, 240}, {1, 16, 0.0f, 0.0f, 1.0f, 480, 240},
        {4, 8, 0.0f, 0.0f, 1.0f, 480, 480},   {2, 2, 0.0f, 20.0f, 1.5f, 400, 400},
    };
    for (const int32_t inKind : {1, 2}) {
        const Picture in = FisheyePicture(inKind == 1 ? 3 : 4);
        for (const View& v : views) {
            // The reference keeps the input's depth and serves both output kinds, which works
            // because DifferentPixels looks at the first three bytes only.
            const Picture want = LibraryDewarp(v, in);
            for (const int32_t outKind : {1, 2}) {
                SCOPED_TRACE("in " + std::to_string(inKind) + " out " + std::to_string(outKind) + " view " +
                             std::to_string(v.mount) + "/" + std::to_string(v.view));
                const int bpp = outKind == 1 ? 3 : 4;
                Picture out = MakePicture(v.outWidth, v.outHeight, bpp, v.outWidth * bpp + 8, 0x5A);
                ASSERT_EQ(toolkit->DewarpImage(kLens[0], kLens[1], kLens[2], kLens[3], v.mount, v.view, v.pan, v.tilt,
                                               v.zoom, inKind, {in.width, in.height}, in.pixels.data(), in.stride,
                                               outKind, {out.width, out.height}, out.pixels.data(), out.stride),
                          0);
                EXPECT_EQ(DifferentPixels(out, want), 0u);
                size_t fourthChanged = 0, nonBlack = 0;
                for (int y = 0; y < out.height; ++y)
                    for (int x = 0; x < out.width; ++x) {
                        // Only 24-bit input written to 32-bit output has to keep the fourth byte.
                        // With 32-bit input the rows are copied, so that byte comes from the
                        // library's picture and is not checked.
                        if (bpp == 4 && inKind == 1) {
                            fourthChanged += out.Row(y)[x * 4 + 3] != 0x5A;
                        }
                        // The bitwise ors bind tighter than the conditional, so a pixel counts
                        // once if any of its three channels is not 0.
                        nonBlack += out.Row(y)[x * bpp] | out.Row(y)[x * bpp + 1] | out.Row(y)[x * bpp + 2] ? 1 : 0;
                    }
                EXPECT_EQ(fourthChanged, 0u);
                // Guards against two black pictures agreeing with each other: for 320 x 240 more
                // than 19200 pixels must have some colour.
                EXPECT_GT(nonBlack, size_t(out.width) * out.height / 4);
            }
        }
    }
}

// Bitmaps: a bottom-up input (positive height) is the same picture as the
// top-down one; a bottom-up output holds the rows in the other order; a
// 32-bit input written as a 24-bit bitmap keeps blue, green and red.
TEST(MediaToolkitDewarp, BitmapsFollowTheirRowOrderAndDepth)
{
    zcom::ComPtr<IQMediaToolkit> toolkit = MakeToolkit();
    ASSERT_TRUE(toolkit);
    const View v{2, 1, 30.0f, 40.0f, 2.0f, 320, 240};
    for (const uint16_t inBits : {24, 32}) {
        const Picture in = FisheyePicture(inBits / 8, 0); // bitmap rows: width x bytes, 4-byte aligned already
        const Picture want = LibraryDewarp(v, in);
        // A copy with the rows in reverse order; together with a positive height it describes the
        // same picture as the original with a negative height.
        Picture flipped = in;
        for (int y = 0; y < in.height; ++y)
            std::memcpy(flipped.Row(y), in.Row(in.height - 1 - y), size_t(in.stride));
        for (const bool inBottomUp : {false, true}) {
            for (const uint16_t outBits : {24, 32}) {
                for (const bool outBottomUp : {false, true}) {
                    SCOPED_TRACE(std::to_string(inBits) + (inBottomUp ? " up" : " down") + " -> " +
                                 std::to_string(outBits) + (outBottomUp ? " up" : " down"));
                    const BITMAPINFOHEADER inHeader = Header(in.width, inBottomUp ? in.height : -in.height, inBits);
                    const BITMAPINFOHEADER outHeader =
                        Header(v.outWidth, outBottomUp ? v.outHeight : -v.outHeight, outBits);
                    // Filled with 0x5A, so pixels the call failed to write would show up as
                    // differences from the reference.
                    Bytes pixels(outHeader.biSizeImage, 0x5A);
                    ASSERT_EQ(toolkit->DewarpBitmap(kLens[0], kLens[1], kLens[2], kLens[3], v.mount, v.view, v.pan,
                                                    v.tilt, v.zoom, &inHeader,
                                                    (inBottomUp ? flipped : in).pixels.data(), &outHeader,
                                                    pixels.data()),
                              0);
                    // The stride is worked back from the header, for example 307200 / 240 = 1280
                    // at 32 bits. The buffer is moved into the picture only after the call has
                    // filled it.
                    Picture out{v.outWidth, v.outHeight, outBits / 8, int(outHeader.biSizeImage / v.outHeight),
                                std::move(pixels)};
                    if (outBottomUp) {
                        // The reversal reads from one copy and writes to another, since reversing
                        // in place this way would overwrite rows still to be read. The reference
                        // is top-down, so the result must be too.
                        Picture topDown = out;
                        for (int y = 0; y < out.height; ++y)
                            std::memcpy(topDown.Row(y), out.Row(out.height - 1 - y), size_t(out.stride));
                        out = std::move(topDown);
                    }
                    EXPECT_EQ(DifferentPixels(out, want), 0u);
                }
            }
        }
    }
}

// The bitmap rules, on either description: uncompressed 24 or 32 bits
// (else 0xD100000A), width above 0, height not 0, image size not 0 and equal
// to the 4-byte aligned row stride times the height (else 0xD1000003). A bad
// input description zeroes the output; a bad output description leaves the
// buffer alone (its size is unknown).
TEST(MediaToolkitDewarp, BitmapRules)
{
    zcom::ComPtr<IQMediaToolkit> toolkit = MakeToolkit();
    ASSERT_TRUE(toolkit);
    const Picture in = FisheyePicture(3, 0);
    // Each change is applied to one valid header, first the input's and then the output's. In the
    // alignment row 482 pixels at 24 bits make 1446 bytes but need 1448, so the stated size of
    // 694080 misses the required 695040.
    const struct {
        const char* what;
        void (*change)(BITMAPINFOHEADER&);
        ZRESULT want;
    } rows[] = {
        {"valid", [](BITMAPINFOHEADER&) {}, 0},
        {"bottom-up", [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }, 0},
        {"compression 3", [](BITMAPINFOHEADER& h) { h.biCompression = 3; }, E(0xD100000A)},
        {"compression 1", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }, E(0xD100000A)},
        {"16 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }, E(0xD100000A)},
        {"8 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 8; }, E(0xD100000A)},
        {"width 0", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, E(0xD1000003)},
        {"width negative", [](BITMAPINFOHEADER& h) { h.biWidth = -h.biWidth; }, E(0xD1000003)},
        {"height 0", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, E(0xD1000003)},
        {"image size 0", [](BITMAPINFOHEADER& h) { h.biSizeImage = 0; }, E(0xD1000003)},
        {"image size a row short", [](BITMAPINFOHEADER& h) { h.biSizeImage -= h.biSizeImage / 480; }, E(0xD1000003)},
        {"rows not 4-byte aligned", [](BITMAPINFOHEADER& h) { h.biSizeImage = 3 * 482 * 480; h.biWidth = 482; },
         E(0xD1000003)},
    };
    for (const auto& r : rows) {
        for (const bool onInput : {true, false}) {
            SCOPED_TRACE(std::string(r.what) + (onInput ? " (input)" : " (output)"));
            // Both headers are made afresh for each case, so a change does not carry over into the
            // next one.
            BITMAPINFOHEADER inHeader = Header(kSide, -kSide, 24);
            BITMAPINFOHEADER outHeader = Header(320, -240, 32);
            r.change(onInput ? inHeader : outHeader);
            // The buffers are sized by the valid descriptions.
            const uint32_t outBytes = Header(320, -240, 32).biSizeImage;
            // The buffer covers the larger of the valid and the changed size, with 64 bytes more
            // to catch writes past the end. The fill of 0xEE contains no zero, so every zero
            // counted later was written by the call.
            Bytes pixels(std::max(outBytes, outHeader.biSizeImage) + 64, 0xEE);
            Bytes input(std::max<size_t>(in.pixels.size(), inHeader.biSizeImage) + 64, 0);
            std::memcpy(input.data(), in.pixels.data(), in.pixels.size());
            EXPECT_EQ(toolkit->DewarpBitmap(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 30.0f, 40.0f, 2.0f, &inHeader, input.data(),
                                            &outHeader, pixels.data()),
                      r.want);
            const size_t zeroed = size_t(std::count(pixels.begin(), pixels.end(), uint8_t(0)));
            if (r.want == 0) {
                // A real picture has some zero bytes, so success is judged loosely: fewer than
                // half of the 307200 bytes may be 0.
                EXPECT_LT(zeroed, outBytes / 2);
            } else if (onInput) {
                // An exact count shows both that the whole picture was cleared and that the 64
                // spare bytes were not.
                EXPECT_EQ(zeroed, outBytes); // all of it, nothing past it
            } else {
                EXPECT_EQ(zeroed, 0u);
            }
        }
    }
    // Null pointers.
    BITMAPINFOHEADER inHeader = Header(kSide, -kSide, 24);
    BITMAPINFOHEADER outHeader = Header(320, -240, 32);
    Bytes pixels(outHeader.biSizeImage, 0xEE);
    EXPECT_EQ(toolkit->DewarpBitmap(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 0, 0, 1, nullptr, in.pixels.data(), &outHeader,
                                    pixels.data()),
              E(0xD1000003));
    // The output header and buffer are valid here, so the missing input header still leads to a
    // cleared output.
    EXPECT_TRUE(AllZero(pixels));
    EXPECT_EQ(toolkit->DewarpBitmap(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 0, 0, 1, &inHeader, nullptr, &outHeader,
                                    pixels.data()),
              E(0xD1000003));
    // Without an output header there is no size to clear by, so only the code is checked here, as
    // in the next call.
    EXPECT_EQ(toolkit->DewarpBitmap(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 0, 0, 1, &inHeader, in.pixels.data(), nullptr,
                                    pixels.data()),
              E(0xD1000003));
    EXPECT_EQ(toolkit->DewarpBitmap(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 0, 0, 1, &inHeader, in.pixels.data(), &outHeader,
                                    nullptr),
              E(0xD1000003));
}

// A dewarp that fails at any step leaves no picture behind: the whole output
// buffer (output height rows of its stride) is zeroed and the step's code is
// returned; argument errors are reported first.
TEST(MediaToolkitDewarp, FailuresZeroTheWholeOutput)
{
    zcom::ComPtr<IQMediaToolkit> toolkit = MakeToolkit();
    ASSERT_TRUE(toolkit);
    const Picture in = FisheyePicture(4);
    // The rows fail at different depths. Wrong kinds, sizes and strides are refused by the
    // toolkit, while output width 100 with its fitting stride of 400 passes those checks and is
    // refused by the library, 100 being no multiple of 8. An unsupported mount and view gives
    // 0xD1000008 here, not the 0xD100000A of CalcDewarpOutputSize, because the calculator's
    // setters report it.
    const struct {
        const char* what;
        float lens0;
        int32_t mount, view, inKind, outKind;
        MediaToolkitSize inSize, outSize;
        int32_t inStride, outStride;
        ZRESULT want;
    } rows[] = {
        // The library takes only widths that are a multiple of 8.
        {"output width 100", 0.5f, 2, 1, 2, 2, {kSide, kSide}, {100, 96}, in.stride, 400, E(0xD1000003)},
        {"wall mount, dual panorama", 0.5f, 1, 8, 2, 2, {kSide, kSide}, {320, 240}, in.stride, 1280, E(0xD1000008)},
        {"mount 8", 0.5f, 8, 1, 2, 2, {kSide, kSide}, {320, 240}, in.stride, 1280, E(0xD1000008)},
        {"lens radius 2", 2.0f, 2, 1, 2, 2, {kSide, kSide}, {320, 240}, in.stride, 1280, E(0xD1000003)},
        {"input kind 3", 0.5f, 2, 1, 3, 2, {kSide, kSide}, {320, 240}, in.stride, 1280, E(0xD100000A)},
        {"output kind 0", 0.5f, 2, 1, 2, 0, {kSide, kSide}, {320, 240}, in.stride, 1280, E(0xD100000A)},
        {"input width 0", 0.5f, 2, 1, 2, 2, {0, kSide}, {320, 240}, in.stride, 1280, E(0xD1000003)},
        {"input stride under a row", 0.5f, 2, 1, 2, 2, {kSide, kSide}, {320, 240}, kSide * 3, 1280, E(0xD1000003)},
        {"output stride under a row", 0.5f, 2, 1, 2, 2, {kSide, kSide}, {320, 240}, in.stride, 960, E(0xD1000003)},
        {"output width 0", 0.5f, 2, 1, 2, 2, {kSide, kSide}, {0, 240}, in.stride, 1280, E(0xD1000003)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The extra 64 bytes keep their 0xEE only if the clearing stops at height times stride.
        Bytes out(size_t(r.outSize.height) * size_t(r.outStride) + 64, 0xEE);
        EXPECT_EQ(toolkit->DewarpImage(r.lens0, 0.5f, 45.0f, 0.0f, r.mount, r.view, 0.0f, 0.0f, 1.0f, r.inKind,
                                       r.inSize, in.pixels.data(), r.inStride, r.outKind, r.outSize, out.data(),
                                       r.outStride),
                  r.want);
        // Does not depend on the width, so the row with output width 0 still expects 240 x 1280 =
        // 307200 cleared bytes.
        const size_t region = size_t(r.outSize.height) * size_t(r.outStride);
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + ptrdiff_t(region), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(out.begin() + ptrdiff_t(region), out.end(), [](uint8_t b) { return b == 0xEE; }));
    }
    // Nothing to zero without an output buffer.
    EXPECT_EQ(toolkit->DewarpImage(0.5f, 0.5f, 45.0f, 0.0f, 2, 1, 0, 0, 1, 2, {kSide, kSide}, in.pixels.data(),
                                   in.stride, 2, {320, 240}, nullptr, 1280),
              E(0xD1000003));
}

} // namespace
