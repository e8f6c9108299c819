// Speed of the CPU dewarp object per kernel build (built by CI, not timed).
// For 1920x1080 and 3840x2160 inputs with the default lens: the panorama map
// build, full and dual panoramas per frame, a 1920x1080 virtual camera at
// zoom 1 and 3, and the quad view; ms per frame and Mpx/s, beside the bound
// of the bytes a map frame touches (map 4 + source + output bytes per output
// pixel) over the memcpy bandwidth measured in the same run, with buffers of
// frame size and with buffers beyond the last-level cache.
//
// Without ZFISHEYE_MAX_CPU_LEVEL it runs itself once per build level.
#include <zfisheye/zfisheye.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace zfisheye;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Median of n runs of f, in ms.
template <class F> double Time(int n, F f)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        const auto a = Clock::now();
        f();
        t.push_back(Ms(Clock::now() - a));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// memcpy bandwidth in GB/s (bytes read plus bytes written).
double CopyBandwidth(size_t bytes)
{
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    const int n = bytes > (64u << 20) ? 5 : 20;
    const double ms = Time(n, [&] { std::memcpy(b.data(), a.data(), bytes); });
    return 2.0 * double(bytes) / (ms * 1e6);
}

void RunLevel()
{
    const char* names[] = {"SSE2", "SSE2", "SSE2", "SSE2", "SSE2", "SSE4.1", "SSE4.1", "AVX", "AVX2"};
    const int level = GetCPUInstructionSet();
    std::printf("== level %d (%s builds)\n", level, names[level < 0 ? 0 : level > 8 ? 8 : level]);
    const double bigBandwidth = CopyBandwidth(size_t(512) << 20);
    for (uint32_t W : {1920u, 3840u}) {
        const uint32_t H = W == 1920 ? 1080 : 2160;
        std::vector<uint32_t> src(size_t(W) * H);
        for (size_t k = 0; k < src.size(); ++k)
            src[k] = uint32_t(k * 2654435761u);
        std::deque<std::vector<uint32_t>> outputs;
        zcom::ComPtr<IZFisheyeCamera> cam;
        if (ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, cam.PutVoid()) != 0)
            return;
        FisheyeImage in{W, H, 4 * W, src.data()};
        cam->SetInputImage(&in, 3);
        struct View {
            const char* name;
            int32_t mount, view;
            float zoom;
            uint32_t w, h; // 0: the natural size
        };
        const View views[] = {
            {"ceiling full panorama", 1, 2, 1, 0, 0},       {"ceiling dual panorama", 1, 1, 1, 0, 0},
            {"vcam 1920x1080 zoom 1", 1, 0, 1, 1920, 1080}, {"vcam 1920x1080 zoom 3", 1, 0, 3, 1920, 1080},
            {"quad 1920x1080", 1, 3, 3, 1920, 1080},
        };
        std::printf("-- input %ux%u\n", W, H);
        for (const View& v : views) {
            cam->SetMountAndViewType(v.mount, v.view);
            uint32_t w = v.w, h = v.h;
            if (!w)
                cam->GetDewarpedSize(&w, &h);
            // The camera renders into its output again on the next view
            // change, so every output lives as long as the camera.
            outputs.emplace_back(size_t(w) * h);
            FisheyeImage o{w, h, 4 * w, outputs.back().data()};
            const bool map = v.view == 1 || v.view == 2;
            // Map build: a lens change rebuilds the map in place.
            double build = 0;
            if (map) {
                cam->SetOutputImage(&o);
                int flip = 0;
                build = Time(5, [&] {
                    const FisheyeDewarpSetting s{0.5f, 0.5f, 45, (flip++ % 2) ? 0.0f : 0.001f};
                    cam->SetDewarpSetting(&s);
                });
            } else {
                cam->SetOutputImage(&o);
            }
            cam->SetPTZ(30, 40, v.zoom, 0);
            for (uint32_t i = 1; i < 4; ++i)
                cam->SetViewPTZ(90.0f * float(i), 30, v.zoom, 0, i);
            cam->Dewarp(nullptr);
            const double frame = Time(15, [&] { cam->Dewarp(nullptr); });
            const double mpx = double(w) * h / (frame * 1e3);
            std::printf("%-24s %5ux%-5u %8.2f ms/frame %8.1f Mpx/s", v.name, w, h, frame, mpx);
            if (map) {
                const double bytes = double(w) * h * (4 + 4 + 4);
                const double frameBandwidth = CopyBandwidth(size_t(w) * h * 4);
                std::printf("  map build %7.2f ms  bound %.2f ms (cached copy %.1f GB/s) / %.2f ms (beyond cache "
                            "%.1f GB/s)",
                            build, bytes / (frameBandwidth * 1e6), frameBandwidth, bytes / (bigBandwidth * 1e6),
                            bigBandwidth);
            }
            std::printf("\n");
        }
    }
}

} // namespace

int main(int, char** argv)
{
    if (std::getenv("ZFISHEYE_MAX_CPU_LEVEL")) {
        RunLevel();
        return 0;
    }
    const int top = GetCPUInstructionSet();
    for (int level : {4, 6, 7, 8}) {
        if (level > top)
            break;
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("ZFISHEYE_MAX_CPU_LEVEL", std::to_string(level).c_str(), 1);
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return 0;
}
