// The fisheye control on the player's processing system, with the real
// engine and libzfisheye: the simulator's fisheye camera played live, a
// dewarped view attached to a slot, its PTZ, quad sub-views and outline
// polygons, a full slot table, and the frame sink.
#include "livegrid/fisheye/zoltfisheyectrl.h"

#include "fisheyeplayerfixture.h"

#include <zcom/result_codes.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/playerframeinfo.h>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

constexpr ZRESULT E(uint32_t code)
{
    return static_cast<ZRESULT>(code);
}

// A sink on its own slot that counts what it gets.
struct CountingSink {
    std::atomic<int> frames{0};
    std::atomic<int> height{0};
    CFishEyeCtrlStreamSink sink{[this](zplayer::IQMediaSample* s) {
        if (const zplayer::VideoSampleInfo* info = s->GetFrameInfo())
            height = std::abs(info->height);
        ++frames;
    }};
};

TEST(FisheyeSink, InterfacesAndTheDisabledState)
{
    int delivered = 0;
    CFishEyeCtrlStreamSink sink([&](zplayer::IQMediaSample*) { ++delivered; });
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink.QueryInterface(&IID_IQUnknown, &out), 0);
    EXPECT_EQ(out, static_cast<zplayer::IQStreamProcessor*>(&sink));
    EXPECT_EQ(sink.QueryInterface(&zplayer::IID_IQStreamProcessor, &out), 0);
    EXPECT_EQ(sink.QueryInterface(&zplayer::IID_IZFisheyeCtrl, &out), E(0xD1000004));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink.QueryInterface(&IID_IQUnknown, nullptr), E(0xD1000005));
    EXPECT_EQ(sink.Release(), sink.Release()) << "counting never destroys the member";
    EXPECT_TRUE(sink.IsEnabled());
    sink.ProcessSample(nullptr);
    EXPECT_EQ(delivered, 1);
    sink.Uninitialize();
    EXPECT_FALSE(sink.IsEnabled());
    sink.ProcessSample(nullptr);
    EXPECT_EQ(delivered, 1) << "a released dewarper gets no frame";
    sink.Initialize(nullptr);
    sink.ProcessSample(nullptr);
    EXPECT_EQ(delivered, 2);

    // A control without a processor: nothing to call.
    std::recursive_mutex lock;
    CZoltFishEyeCtrl control(&lock);
    EXPECT_FALSE(control.IsInitialized());
    EXPECT_EQ(control.Initialize(), E(0xD1000008));
    EXPECT_EQ(control.SetPTZ(1, 2, 3, 0), E(0xD1000008));
    EXPECT_EQ(control.MovePTZ(1, 2, 3), E(0xD1000008));
    EXPECT_EQ(control.GetMountType(), 0);
    polygon_buffer_t* a = reinterpret_cast<polygon_buffer_t*>(1);
    polygon_buffer_t* b = a;
    EXPECT_FALSE(control.QueryPolygons(&a, &b));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

class FisheyeControl : public fisheyetest::FisheyePlayerFixture {};

TEST_F(FisheyeControl, ADewarpedViewOnThePlayersProcessingSystem)
{
    ZoltPlayerWenCodec* player = newPlayer();
    FisheyeAttachment none;
    CountingSink view;
    attachFisheyeDewarper(player, &view.sink, none, 0, QSize(160, 120));
    EXPECT_EQ(none.control, nullptr) << "brand type 0 attaches nothing";
    EXPECT_EQ(player->fisheyeProcessSystem(), nullptr);

    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return player->dewarpMethod() == ZoltPlayer::Zolt_FT; }, 30000));
    FisheyeAttachment attachment;
    attachFisheyeDewarper(player, &view.sink, attachment, 3, QSize(160, 120));
    ASSERT_NE(attachment.control, nullptr);
    EXPECT_EQ(attachment.sinkIndex, 0);
    ASSERT_TRUE(attachment.control->IsInitialized()) << "the CPU processor has no OpenGL viewer; the view works";
    CZoltFishEyeCtrl& control = *attachment.control;
    EXPECT_EQ(control.brandType(), 3);
    ASSERT_TRUE(orvtest::waitFor([&] { return view.frames >= 2; }, 15000)) << "the slot's frames reach the sink";

    // Dewarping off: PTZ changes nothing.
    EXPECT_EQ(control.SetPTZ(30, -20, 2, 0), 1);
    float pan = -1, tilt = -1, zoom = -1;
    control.lastPTZ(&pan, &tilt, &zoom);
    EXPECT_EQ(pan, 0.0f);
    {
        std::lock_guard lock(player->fisheyeLock());
        ASSERT_EQ(control.fisheyeControl()->SetDewarpEnabled(1), 0);
    }
    // The dewarped picture fits twice the view's size (the camera's is 320 high).
    ASSERT_TRUE(orvtest::waitFor([&] { return view.height > 0 && view.height <= 240; }, 15000)) << view.height;
    EXPECT_EQ(control.SetPTZ(30, -20, 2, 0), 0);
    control.lastPTZ(&pan, &tilt, &zoom);
    EXPECT_EQ(pan, 30.0f);
    EXPECT_EQ(zoom, 2.0f);
    float p = 0, t = 0, z = 0;
    ASSERT_GE(control.GetPTZ(&p, &t, &z, 0), 0);
    EXPECT_NEAR(p, 30, 1e-3);
    EXPECT_NEAR(z, 2, 1e-3);
    std::shared_ptr<const FisheyePolygons> before = control.SnapshotPolygons();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->a.size(), 800u);
    EXPECT_TRUE(before->b.empty());

    // Quad views move the sub-view of the quad index and read it back.
    {
        std::lock_guard lock(player->fisheyeLock());
        ASSERT_EQ(control.fisheyeControl()->SetViewType(2), 0);
    }
    control.setViewType(2);
    control.setQuadIndex(2);
    float p0 = 0, t0 = 0, z0 = 0, p2 = 0, t2 = 0, z2 = 0;
    ASSERT_GE(control.GetPTZ(&p0, &t0, &z0, 0), 0);
    ASSERT_GE(control.GetPTZ(&p2, &t2, &z2, 2), 0);
    EXPECT_GE(control.MovePTZ(5, 0, 0), 0);
    float q0 = 0, r0 = 0, s0 = 0, q2 = 0, r2 = 0, s2 = 0;
    ASSERT_GE(control.GetPTZ(&q0, &r0, &s0, 0), 0);
    ASSERT_GE(control.GetPTZ(&q2, &r2, &s2, 2), 0);
    EXPECT_EQ(q0, p0) << "sub-view 0 stays";
    EXPECT_NE(q2, p2) << "sub-view 2 moved";
    control.lastPTZ(&pan, &tilt, &zoom);
    EXPECT_EQ(pan, q2);

    // Outlines by view and mount: one for the virtual cameras and the wall
    // panorama, two for the dual panorama and a ring's borders.
    const struct {
        int mount, view;
        bool two;
    } outlines[] = {{2, 1, false}, {2, 2, false}, {2, 8, true}, {2, 16, true}, {4, 16, true}, {1, 16, false}};
    int combinations = 0;
    for (const auto& o : outlines) {
        SCOPED_TRACE(::testing::Message() << "mount " << o.mount << " view " << o.view);
        {
            std::lock_guard lock(player->fisheyeLock());
            if (control.fisheyeControl()->IsMountViewSupported(o.mount, o.view) < 0)
                continue;
            ASSERT_GE(control.fisheyeControl()->SetMountType(o.mount), 0);
            ASSERT_GE(control.fisheyeControl()->SetViewType(o.view), 0);
        }
        polygon_buffer_t* a = nullptr;
        polygon_buffer_t* b = nullptr;
        ASSERT_TRUE(control.QueryPolygons(&a, &b));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->capacity, 800u);
        EXPECT_EQ(b != nullptr, o.two);
        int inside = 0;
        for (size_t i = 0; i < a->capacity; ++i)
            inside += a->points[i] > 0.0f && a->points[i] < 1.0f;
        EXPECT_GT(inside, 100) << "points on the fisheye picture";
        ++combinations;
    }
    EXPECT_GE(combinations, 5) << "the library offers these views";
    // The copy made before stays as it was.
    EXPECT_EQ(before->viewType, 1);
    EXPECT_EQ(before->a.size(), 800u);

    // Another brand type gets no maker control: no outlines.
    {
        CZoltFishEyeCtrl vendor(&player->fisheyeLock());
        void* processor = nullptr;
        {
            std::lock_guard lock(player->fisheyeLock());
            ASSERT_EQ(player->fisheyeProcessSystem()->system->QueryProcessorInterface(
                          5, &zplayer::IID_IZFisheyeStreamProcessor, &processor),
                      0);
        }
        vendor.setStreamProcessor(static_cast<zplayer::IZFisheyeStreamProcessor*>(processor));
        vendor.setBrandType(1);
        EXPECT_EQ(vendor.Initialize(), 0);
        EXPECT_EQ(vendor.Initialize(), 1) << "already";
        polygon_buffer_t* a = nullptr;
        polygon_buffer_t* b = nullptr;
        EXPECT_FALSE(vendor.QueryPolygons(&a, &b));
        EXPECT_EQ(vendor.SnapshotPolygons(), nullptr);
    }

    // A full table leaves a second view without a slot; detaching it does
    // not empty the first view's slot.
    std::vector<std::unique_ptr<CountingSink>> others;
    {
        std::lock_guard lock(player->fisheyeLock());
        for (uint32_t i = 1; i < 32; ++i) {
            others.push_back(std::make_unique<CountingSink>());
            ASSERT_EQ(player->fisheyeProcessSystem()->sink->SetSink(i, &others.back()->sink), 0);
        }
    }
    CountingSink late;
    FisheyeAttachment full;
    attachFisheyeDewarper(player, &late.sink, full, 3, QSize(160, 120));
    EXPECT_EQ(full.sinkIndex, -1);
    ASSERT_NE(full.control, nullptr);
    EXPECT_FALSE(full.control->IsInitialized());
    detachFisheyeDewarper(player, &late.sink, full);
    EXPECT_EQ(full.control, nullptr);
    {
        std::lock_guard lock(player->fisheyeLock());
        zplayer::IQStreamProcessor* held = nullptr;
        ASSERT_EQ(player->fisheyeProcessSystem()->sink->GetSink(0, &held), 0);
        EXPECT_EQ(held, &view.sink);
        if (held)
            held->Release();
    }

    // A released view gets no more frames while the others do.
    view.sink.Uninitialize();
    // A frame on its way to the view's slot reaches the last slot after it.
    const int before31 = others.back()->frames;
    ASSERT_TRUE(orvtest::waitFor([&] { return others.back()->frames > before31; }, 15000));
    const int seen = view.frames;
    const int otherSeen = others.back()->frames;
    ASSERT_TRUE(orvtest::waitFor([&] { return others.back()->frames >= otherSeen + 5; }, 15000));
    EXPECT_EQ(view.frames, seen);

    detachFisheyeDewarper(player, &view.sink, attachment);
    EXPECT_EQ(attachment.sinkIndex, -1);
    {
        std::lock_guard lock(player->fisheyeLock());
        zplayer::IQStreamProcessor* held = reinterpret_cast<zplayer::IQStreamProcessor*>(1);
        ASSERT_EQ(player->fisheyeProcessSystem()->sink->GetSink(0, &held), 0);
        EXPECT_EQ(held, nullptr);
        for (uint32_t i = 1; i < 32; ++i)
            player->fisheyeProcessSystem()->sink->SetSink(i, nullptr);
    }
    closePlayer(player);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
