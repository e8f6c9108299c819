// Figures of the picture paths: I420 to B,G,R,A through the colour converter,
// the picture function and libswscale directly, and the resizers, each in ms
// per picture and GB/s (source plus target bytes) beside a memcpy of the same
// bytes. Built by CI, not timed.
#include <zcodec/zcodec.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Calls run once untimed, then returns the mean milliseconds of the timed calls, or -1 if that
// first call reports failure. Results of the timed calls are dropped, so run must behave alike on
// repeats. runs is the divisor and must be above zero.
double MsPerRun(const std::function<bool()>& run, int runs)
{
    // The untimed call also warms caches, so first-use costs stay out of the mean.
    if (!run())
        return -1;
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i)
        run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

void Report(const char* what, double ms, size_t bytes, double memcpyMs)
{
    if (ms < 0) {
        std::printf("%-44s failed\n", what);
        return;
    }
    // Bytes per millisecond divided by 1e6 is GB/s: 11,404,800 bytes in 2 ms print as 5.70.
    std::printf("%-44s %8.3f ms %7.2f GB/s   (memcpy %7.3f ms)\n", what, ms, bytes / (ms * 1e6), memcpyMs);
}

std::vector<uint8_t> Picture(int w, int h)
{
    // Widening w first keeps the product out of int arithmetic. 1920x1080 gives 3,110,400 bytes:
    // full-size Y plus two quarter-size chroma planes.
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
    // A repeatable pattern; the shifted term changes every 512 bytes, so the picture is not one
    // short repeating run.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t((i * 7) ^ (i >> 9));
    return p;
}

double MemcpyMs(size_t bytes, int runs)
{
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    return MsPerRun(
        [&] {
            // The buffers start with different values, so finding a 1 in the middle of b shows
            // that the copy took place.
            std::memcpy(b.data(), a.data(), bytes);
            return b[bytes / 2] == 1;
        },
        runs);
}

void Convert(int w, int h, int runs)
{
    const std::vector<uint8_t> src = Picture(w, h);
    std::vector<uint8_t> dst(size_t(w) * h * 4);
    const size_t bytes = src.size() + dst.size();
    const double copy = MemcpyMs(bytes, runs);
    // For 1920x1080 U starts at 2,073,600 and V at 2,592,000, which is 5/4 of the luma size.
    const uint8_t* sp[3] = {src.data(), src.data() + size_t(w) * h, src.data() + size_t(w) * h * 5 / 4};
    const int32_t ss[3] = {w, w / 2, w / 2};
    uint8_t* dp[1] = {dst.data()};
    const int32_t ds[1] = {w * 4};
    char label[96];

    zcom::ComPtr<zcodec::IQColorConverter> cc;
    ZCodecCreateColorConverter(cc.PutVoid());
    zcodec::ColorConverterInfo info{zcodec::kTagColorConverter, zcodec::kPixelI420, w, h, zcodec::kPixelBGRA, w, h};
    cc->Init(&info, sizeof info);
    // BT.601, limited range in, full range out, brightness unchanged; 1 << 16 is 1.0 in 16.16
    // fixed point for contrast and saturation.
    cc->SetColorspace(5, 1, 2, 0, 1 << 16, 1 << 16);
    std::snprintf(label, sizeof label, "%dx%d I420->BGRA converter", w, h);
    Report(label, MsPerRun([&] { return cc->Convert(sp, ss, dp, ds) == 0; }, runs), bytes, copy);

    std::snprintf(label, sizeof label, "%dx%d I420->BGRA CvtYUV420ToBGR32 (libyuv)", w, h);
    Report(label, MsPerRun([&] { return CvtYUV420ToBGR32(w, h, w, src.data(), w * 4, dst.data(), false) == 0; }, runs),
           bytes, copy);

    // Point sampling is what the converter uses too, so that row sets the library's own cost
    // beside the converter's. These contexts keep libswscale's default colour settings.
    for (int flags : {SWS_POINT, SWS_BILINEAR}) {
        SwsContext* sws =
            sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
        // libswscale works with four plane slots, so the unused ones are filled with null and
        // zero.
        const int s4[4] = {w, w / 2, w / 2, 0};
        const uint8_t* p4[4] = {sp[0], sp[1], sp[2], nullptr};
        uint8_t* d4[4] = {dst.data(), nullptr, nullptr, nullptr};
        const int dd4[4] = {w * 4, 0, 0, 0};
        std::snprintf(label, sizeof label, "%dx%d I420->BGRA libswscale %s", w, h,
                      flags == SWS_POINT ? "point" : "bilinear");
        // sws_scale returns the number of rows written, so success here is h, not 0 as in the rows
        // above. The context must outlive these calls.
        Report(label, MsPerRun([&] { return sws_scale(sws, p4, s4, 0, h, d4, dd4) == h; }, runs), bytes, copy);
        sws_freeContext(sws);
    }
}

void Resize(int sw, int sh, int dw, int dh, int runs)
{
    const std::vector<uint8_t> src = Picture(sw, sh);
    std::vector<uint8_t> dst(size_t(dw) * dh * 3 / 2);
    const size_t bytes = src.size() + dst.size();
    const double copy = MemcpyMs(bytes, runs);
    // One source buffer serves all the engines, because I420, YV12 and NV12 take the same number
    // of bytes; they differ in how the chroma bytes are laid out and read.
    const struct {
        const char* name;
        const ZCLSID* id;
    } engines[] = {{"libswscale YUV420", &zcodec::CLSID_FFYUV420VideoResizer},
                   {"libswscale YV12", &zcodec::CLSID_FFYV12VideoResizer},
                   {"libswscale NV12", &zcodec::CLSID_FFNV12VideoResizer},
                   {"libyuv YUV420", &zcodec::CLSID_YUVYUV420VideoResizer},
                   {"libyuv YV12", &zcodec::CLSID_YUVYV12VideoResizer}};
    char label[96];
    for (const auto& e : engines) {
        zcom::ComPtr<zcodec::IQVideoResizer> r;
        ZCodecCreateInstance(e.id, &zcodec::IID_IQVideoResizer, r.PutVoid());
        // The pitch follows width and height on both sides; passing the width means rows without
        // padding.
        r->Init(sw, sh, sw, dw, dh, dw);
        std::snprintf(label, sizeof label, "%dx%d->%dx%d %s", sw, sh, dw, dh, e.name);
        Report(label, MsPerRun([&] { return r->Resize(src.data(), dst.data()) == 0; }, runs), bytes, copy);
    }
    std::snprintf(label, sizeof label, "%dx%d->%dx%d ResizeYUV420 (libyuv)", sw, sh, dw, dh);
    Report(label, MsPerRun([&] { return ResizeYUV420(sw, sh, sw, src.data(), dw, dh, dw, dst.data()) == 0; }, runs),
           bytes, copy);
}

} // namespace

int main(int argc, char** argv)
{
    // The count applies to all rows, without the untimed first call. The exit code stays 0 when a
    // row prints failed, so failures show in the output alone.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    Convert(1920, 1080, runs);
    Convert(3840, 2160, runs);
    Resize(1920, 1080, 1280, 720, runs);
    Resize(3840, 2160, 1920, 1080, runs);
    return 0;
}
