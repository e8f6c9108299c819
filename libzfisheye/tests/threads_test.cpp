// One CPU camera shared by four threads (setters while it renders), and
// first kernel calls racing through the dispatch slots. Meant to run under
// ThreadSanitizer as well; bounded in iterations, no timing.
#include <zfisheye/zfisheye.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace zfisheye;

namespace {

// Checks concurrent use by its results: a camera that worked among several threads must give the
// same picture as one driven by a single thread. A generated source goes into a camera, lens, view
// and pan/tilt/zoom are set, Dewarp fills a buffer owned by the test, and the buffers are compared
// pixel by pixel. Two tests hold their threads at an atomic counter until the whole group has
// arrived, so the calls under test overlap. Shared results are read after the joins. The viewer
// test compares addresses instead of pictures.
zcom::ComPtr<IZFisheyeCamera> NewCamera()
{
    zcom::ComPtr<IZFisheyeCamera> c;
    EXPECT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeCamera, &IID_IZFisheyeCamera, c.PutVoid()), 0);
    return c;
}

// Multiplying the index scatters neighbouring pixels over the 32-bit range, so a sample taken from
// the wrong place shows up as a different value. The set low bit keeps a source pixel from being
// 0, the value output buffers start with. Pixel 0 becomes 1; pixel 2 wraps to 1013904226 and
// becomes 1013904227.
std::vector<uint32_t> Source(uint32_t w, uint32_t h)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = uint32_t(k * 2654435761u) | 1u;
    return p;
}

// Renders one view with a camera of its own, so parallel callers share only the source picture.
// The stride 1280 is 320 pixels of 4 bytes. The buffer is returned after the last call on the
// camera.
std::vector<uint32_t> RenderAlone(std::vector<uint32_t>& src, int32_t mount, int32_t view, float pan, float tilt,
                                  float zoom)
{
    auto c = NewCamera();
    FisheyeImage in{320, 240, 1280, src.data()};
    EXPECT_EQ(c->SetInputImage(&in, 3), 0);
    std::vector<uint32_t> out(size_t(320) * 240);
    FisheyeImage o{320, 240, 1280, out.data()};
    EXPECT_EQ(c->SetOutputImage(&o), 0);
    EXPECT_EQ(c->SetMountAndViewType(mount, view), 0);
    // Not compared with 0 as the other calls are: a positive success code is accepted here too.
    EXPECT_GE(c->SetPTZ(pan, tilt, zoom, 0), 0);
    EXPECT_EQ(c->Dewarp(nullptr), 0);
    return out;
}

// First: several threads make the first calls through the kernel slots at once.
TEST(Threads, RacingFirstKernelCalls)
{
    std::vector<uint32_t> src = Source(320, 240);
    struct View {
        int32_t mount, view;
    };
    const View views[] = {{1, 0}, {2, 2}, {1, 1}, {0, 2}, {2, 3}, {0, 0}};
    // Sized before the threads start, so each thread assigns its own element and the vector itself
    // is never changed by two of them.
    std::vector<std::vector<uint32_t>> results(6);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Spins instead of sleeping so that all six leave within a very short time of each
            // other; a thread that started early would otherwise finish its first call alone.
            while (ready.load() < 6) {
            }
            results[size_t(t)] = RenderAlone(src, views[t].mount, views[t].view, 30, 20, 3);
        });
    for (auto& th : threads)
        th.join();
    // The comparison pictures are rendered after the joins on purpose: rendering them earlier
    // would make the first kernel calls on one thread and leave no race to test.
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(results[size_t(t)], RenderAlone(src, views[t].mount, views[t].view, 30, 20, 3)) << t;
}

TEST(Threads, SettersWhileRendering)
{
    std::vector<uint32_t> src = Source(320, 240);
    auto c = NewCamera();
    FisheyeImage in{320, 240, 1280, src.data()};
    ASSERT_EQ(c->SetInputImage(&in, 3), 0);
    std::vector<uint32_t> out(size_t(320) * 240);
    FisheyeImage o{320, 240, 1280, out.data()};
    ASSERT_EQ(c->SetOutputImage(&o), 0);
    ASSERT_EQ(c->SetMountAndViewType(1, 0), 0);
    zcom::ComPtr<IZFisheyeROI> roi;
    ASSERT_EQ(c.As(roi), 0);

    // The workers report through this flag and the main thread asserts on it once, after the
    // joins. A success code other than 0 does not count as a failure.
    std::atomic<bool> failed{false};
    auto check = [&](ZRESULT r) {
        if (ZFAILED(r))
            failed = true;
    };
    const int rounds = 150;
    std::thread render([&] {
        for (int i = 0; i < rounds * 2; ++i)
            check(c->Dewarp(nullptr));
    });
    std::thread ptz([&] {
        for (int i = 0; i < rounds; ++i) {
            // Pan runs up to 1043 degrees, well past a full turn, while tilt stays within 0 to 59,
            // zoom within 1 to 9 and roll within 0 to 2. The last argument walks through the four
            // view indexes.
            check(c->SetViewPTZ(float(i * 7), float(i % 60), 1.0f + float(i % 9), float(i % 3), uint32_t(i % 4)));
            check(c->MovePTZ(1, 1, (i % 2) ? 0.5f : -0.5f, uint32_t(i % 4)));
        }
    });
    std::thread settings([&] {
        for (int i = 0; i < rounds; ++i) {
            // Varies the horizontal radius from 0.4 to 0.449, the latitude angle from 30 to 69 and
            // the excluded ratio from 0 to 0.59, so the lens changes between and during renders.
            const FisheyeDewarpSetting s{0.4f + 0.001f * float(i % 50), 0.5f, 30.0f + float(i % 40),
                                         0.01f * float(i % 60)};
            check(c->SetDewarpSetting(&s));
            uint32_t w, h;
            check(c->GetDewarpedSize(&w, &h));
            (void)c->GetAspectRatio();
        }
    });
    std::thread views([&] {
        // With 150 rounds the last index is 149 % 7 = 2, so the camera ends at mount 2, view 2 and
        // the picture comparison below takes place. With 151 rounds it would end at {0, 3} and the
        // comparison would be skipped.
        const int32_t v[][2] = {{1, 0}, {1, 1}, {2, 2}, {0, 3}, {2, 1}, {0, 2}, {1, 3}};
        alignas(16) float points[2 * 64];
        for (int i = 0; i < rounds; ++i) {
            check(c->SetMountAndViewType(v[i % 7][0], v[i % 7][1]));
            const ZRESULT r = roi->GetMainViewOutline(points, 64);
            if (ZFAILED(r))
                failed = true;
        }
    });
    render.join();
    ptz.join();
    settings.join();
    views.join();
    EXPECT_FALSE(failed.load());

    // The object is consistent afterwards: its picture equals a fresh camera's
    // picture of the same final state.
    int32_t mount, view;
    ASSERT_EQ(c->GetMountAndViewType(&mount, &view), 0);
    const FisheyeDewarpSetting s = c->GetDewarpSetting();
    float pan, tilt, zoom;
    ASSERT_EQ(c->GetPTZ(&pan, &tilt, &zoom, 0), 0);
    ASSERT_EQ(c->SetPTZ(pan, tilt, zoom, 0), 0);
    // The render thread may have finished before the last setter ran, so the picture is made once
    // more from the settled state.
    ASSERT_EQ(c->Dewarp(nullptr), 0);
    auto fresh = NewCamera();
    std::vector<uint32_t> out2(out.size());
    FisheyeImage o2{320, 240, 1280, out2.data()};
    ASSERT_EQ(fresh->SetInputImage(&in, 3), 0);
    ASSERT_EQ(fresh->SetOutputImage(&o2), 0);
    ASSERT_EQ(fresh->SetDewarpSetting(&s), 0);
    ASSERT_EQ(fresh->SetMountAndViewType(mount, view), 0);
    // The ptz thread changed all four view indexes, so all four are carried over, not just the
    // first. GetPTZ gives no roll, hence the 0 passed for it.
    for (uint32_t i = 0; i < 4; ++i) {
        float p, t, z;
        ASSERT_EQ(c->GetPTZ(&p, &t, &z, i), 0);
        ASSERT_GE(fresh->SetViewPTZ(p, t, z, 0, i), 0);
    }
    ASSERT_EQ(fresh->Dewarp(nullptr), 0);
    if (view != 3) { // the quad's rolls are not read back
        EXPECT_EQ(out, out2) << "mount " << mount << " view " << view;
    }
}

// Viewers made at once on several threads share one hemisphere mesh.
TEST(Threads, ViewersShareOneHemisphere)
{
    // Holds all viewers until the addresses have been compared. If one were released inside its
    // thread, its mesh could be freed and the next one placed at the same address, and equal
    // pointers would prove nothing.
    std::vector<zcom::ComPtr<IZFisheyeGLViewer>> viewers(4);
    std::vector<const float*> vertices(4);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 4) {
            }
            EXPECT_EQ(ZFisheyeCreateInstance(&CLSID_ZFisheyeGLViewer, &IID_IZFisheyeGLViewer, viewers[t].PutVoid()), 0);
            uint64_t n = 0;
            vertices[t] = viewers[t]->GetVertices(&n);
            EXPECT_EQ(n, 10000u);
        });
    for (auto& th : threads)
        th.join();
    for (size_t t = 1; t < 4; ++t)
        EXPECT_EQ(vertices[t], vertices[0]) << "one mesh for every virtual-camera scene";
}

} // namespace
