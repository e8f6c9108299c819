// The player's fisheye hook-up end to end: libzplayer.so and libzfisheye.so
// as the program loads them, the simulator's fisheye camera (a v360 fisheye
// clip with B-frames, lens and mount tags in every frame) played live into a
// ZoltPlayerWenCodec, its frames routed through the player's processing
// system to a consumer on an output slot, as a dewarper attaches.
#include "fisheyeplayerfixture.h"

#include <zcom/result_codes.h>
#include <zplayer/fisheyeinterfaces.h>
#include <zplayer/playerframeinfo.h>
#include <zplayer/sampleinterfaces.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace fisheyeplayertest {


// What a dewarper's sink sees: the processed frames of its slot.
class Consumer final : public zplayer::IQStreamProcessor {
public:
    ZRESULT QueryInterface(const ZIID*, void**) override { return ZCOM_E_NOINTERFACE; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT Initialize(void*) override { return 0; }
    ZRESULT Uninitialize() override { return 0; }
    ZRESULT Notify(int64_t) override { return 0; }
    ZRESULT ProcessSample(zplayer::IQMediaSample* s) override
    {
        if (const zplayer::VideoSampleInfo* info = s->GetFrameInfo()) {
            kind = info->mediaType;
            width = info->width;
            height = std::abs(info->height);
        }
        ++frames;
        return 0;
    }
    std::atomic<int> refs{1};
    std::atomic<int> frames{0};
    std::atomic<int> kind{0}, width{0}, height{0};
};

// The lens values the processor of a slot holds.
std::array<float, 4> slotLens(ZoltPlayerWenCodec* player, uint32_t slot)
{
    std::array<float, 4> lens{};
    std::lock_guard lock(player->fisheyeLock());
    void* fsp = nullptr;
    EXPECT_EQ(player->fisheyeProcessSystem()->system->QueryProcessorInterface(
                  slot, &zplayer::IID_IZFisheyeStreamProcessor, &fsp),
              0);
    if (!fsp)
        return lens;
    zplayer::IQZoltFisheyeCtrl* ctrl = nullptr;
    if (static_cast<IQUnknown*>(fsp)->QueryInterface(&zplayer::IID_IQZoltFisheyeCtrl,
                                                     reinterpret_cast<void**>(&ctrl)) == 0) {
        EXPECT_EQ(ctrl->GetLensParameters(lens.data()), 0);
        ctrl->Release();
    }
    static_cast<IQUnknown*>(fsp)->Release();
    return lens;
}

class FisheyePlayer : public fisheyetest::FisheyePlayerFixture {};

TEST_F(FisheyePlayer, FramesOfAFisheyeCameraGoThroughTheProcessingSystemOnceADewarperAsks)
{
    {
        std::lock_guard lock(s_directory->mutex);
        s_directory->params.clear();
        s_directory->params.insert({320, 320}, FisheyeDewarpParam{0.45, 0.48, 120, 0.9});
    }
    ZoltPlayerWenCodec* player = newPlayer();
    EXPECT_EQ(player->fisheyeType(), -1) << "no frame yet";
    EXPECT_EQ(player->dewarpMethod(), ZoltPlayer::None_FT);
    QSignalSpy lensSpy(player, &ZoltPlayer::fisheyeTypeChanged);
    player->create();

    // The frames' tags: lens 1 (a panomorph lens), ceiling mount; the
    // client's own dewarping unless the vendor's is preferred.
    ASSERT_TRUE(orvtest::waitFor([&] { return player->isSupportedFisheye(); }, 30000));
    EXPECT_EQ(player->fisheyeType(), 1);
    EXPECT_EQ(player->mountType(), 1);
    EXPECT_EQ(player->supportedVendorDewarpMethod(), ZoltPlayer::Immervision_FT);
    EXPECT_EQ(player->dewarpMethod(), ZoltPlayer::Zolt_FT);
    EXPECT_EQ(lensSpy.count(), 1) << "the lens changes once";
    ASSERT_TRUE(orvtest::waitFor([&] { return surfaceHoldsFrame() && player->resolution() == QSize(320, 320); },
                                 15000))
        << "no system yet: the surface shows the frames";
    // The stored values, not clamped.
    EXPECT_EQ(player->getFisheyeConfig(), QVector4D(0.45f, 0.48f, 120.0f, 0.9f));
    EXPECT_EQ(player->fisheyeProcessSystem(), nullptr) << "made only when a dewarper asks";

    // A dewarper asks: 32 slots, the clamped values on each processor.
    QSignalSpy paramSpy(player, &ZoltPlayer::fisheyeParamChanged);
    QSignalSpy childSpy(player, &ZoltPlayerWenCodec::requestChildResource);
    player->InitFisheye();
    Consumer consumer;
    {
        std::lock_guard lock(player->fisheyeLock());
        ASSERT_NE(player->fisheyeProcessSystem(), nullptr);
        EXPECT_EQ(player->fisheyeProcessSystem()->sink->GetSinkCount(), 32u);
        EXPECT_EQ(player->fisheyeProcessSystem()->config->GetDewarpMethod(), int32_t(ZoltPlayer::Zolt_FT));
        ASSERT_EQ(player->fisheyeProcessSystem()->sink->SetSink(0, &consumer), 0);
        // The slot's CPU processor (software scene graph) dewarps into a
        // smaller picture than the camera's.
        void* out = nullptr;
        ASSERT_EQ(player->fisheyeProcessSystem()->system->QueryProcessorInterface(
                      0, &zplayer::IID_IZFisheyeStreamProcessor, &out),
                  0);
        auto* fsp = static_cast<zplayer::IZFisheyeStreamProcessor*>(out);
        zplayer::IZFisheyeCtrl* ctrl = nullptr;
        ASSERT_EQ(fsp->QueryInterface(&zplayer::IID_IZFisheyeCtrl, reinterpret_cast<void**>(&ctrl)), 0);
        EXPECT_EQ(ctrl->SetDewarpEnabled(1), 0);
        EXPECT_GE(fsp->SetOutputVideoSize(160, 120), 0);
        ctrl->Release();
        fsp->Release();
    }
    EXPECT_EQ(paramSpy.count(), 1);
    EXPECT_EQ(slotLens(player, 31), (std::array<float, 4>{0.45f, 0.48f, 90.0f, 0.8f}));

    // From now on the decoded frames reach the consumer, dewarped, and the
    // surface gets none: its frame is the last it had.
    ASSERT_TRUE(orvtest::waitFor([&] { return consumer.frames >= 3; }, 15000));
    EXPECT_EQ(consumer.kind, zplayer::MEDIASUBTYPE_BGR32);
    EXPECT_LE(consumer.width, 160);
    EXPECT_LE(consumer.height, 120);
    const qint64 shown = m_surface->timestamp();
    const int seen = consumer.frames;
    ASSERT_TRUE(orvtest::waitFor([&] { return consumer.frames >= seen + 10; }, 15000));
    EXPECT_EQ(m_surface->timestamp(), shown);

    // New values for the size reach the processors.
    {
        std::lock_guard lock(s_directory->mutex);
        s_directory->params.insert({320, 320}, FisheyeDewarpParam{0.5, 0.4, 5, 0.2});
    }
    player->updateFisheyeConfig();
    EXPECT_EQ(slotLens(player, 0), (std::array<float, 4>{0.5f, 0.4f, 10.0f, 0.2f}));
    EXPECT_EQ(paramSpy.count(), 2);

    // The stream ends: the dewarpers are asked to let go, the surface's
    // frame is released.
    player->release();
    EXPECT_EQ(childSpy.count(), 1);
    EXPECT_FALSE(surfaceHoldsFrame());
    {
        std::lock_guard lock(player->fisheyeLock());
        player->fisheyeProcessSystem()->sink->SetSink(0, nullptr);
    }
    closePlayer(player);
    EXPECT_EQ(consumer.refs, 1) << "the system let go of the consumer";
}

TEST_F(FisheyePlayer, APausedFrameIsProcessedAgainAndAMethodChangeAsksTheDewarpersToLetGo)
{
    {
        std::lock_guard lock(s_directory->mutex);
        s_directory->params.clear(); // a lens the session has no values for
    }
    ZoltPlayerWenCodec* player = newPlayer();
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return player->isSupportedFisheye() && surfaceHoldsFrame(); }, 30000));
    EXPECT_EQ(player->getFisheyeConfig(), QVector4D(0.5f, 0.5f, 45.0f, 0.0f)) << "the defaults";
    player->release();
    EXPECT_TRUE(surfaceHoldsFrame()) << "a player without a system keeps its picture";
    player->reprocessFisheyeFrame(); // no system: nothing happens

    player->InitFisheye();
    Consumer consumer;
    {
        std::lock_guard lock(player->fisheyeLock());
        ASSERT_NE(player->fisheyeProcessSystem(), nullptr);
        ASSERT_EQ(player->fisheyeProcessSystem()->sink->SetSink(4, &consumer), 0);
    }
    EXPECT_EQ(slotLens(player, 4), (std::array<float, 4>{0.5f, 0.5f, 45.0f, 0.0f}));
    // Stopped, the surface's frame passes through the system on demand, on
    // the calling thread.
    player->reprocessFisheyeFrame();
    EXPECT_EQ(consumer.frames, 1);
    player->reprocessFisheyeFrame();
    EXPECT_EQ(consumer.frames, 2);

    // A new method: the dewarpers are asked to let go, then the change is told.
    QSignalSpy childSpy(player, &ZoltPlayerWenCodec::requestChildResource);
    QSignalSpy methodSpy(player, &ZoltPlayer::dewarpMethodChanged);
    QStringList order;
    QObject::connect(player, &ZoltPlayerWenCodec::requestChildResource, player, [&] { order << "child"; });
    QObject::connect(player, &ZoltPlayer::dewarpMethodChanged, player, [&] { order << "method"; });
    player->setDewarpMethod(ZoltPlayer::Immervision_FT);
    EXPECT_EQ(order, (QStringList{"child", "method"}));
    EXPECT_FALSE(surfaceHoldsFrame());
    player->reprocessFisheyeFrame(); // nothing held: nothing passed
    EXPECT_EQ(consumer.frames, 2);
    player->setDewarpMethod(ZoltPlayer::Immervision_FT);
    EXPECT_EQ(methodSpy.count(), 1) << "the same method again changes nothing";

    // The vendor's panomorph dewarping is not in this engine: asking for it
    // leaves the player without a system, its frames on the surface.
    {
        std::lock_guard lock(player->fisheyeLock());
        player->fisheyeProcessSystem()->sink->SetSink(4, nullptr);
    }
    player->InitFisheye();
    EXPECT_EQ(player->fisheyeProcessSystem(), nullptr);
    player->create();
    EXPECT_TRUE(orvtest::waitFor([&] { return surfaceHoldsFrame(); }, 15000));
    closePlayer(player);
}

TEST_F(FisheyePlayer, TheVendorsMethodIsChosenWhenPreferred)
{
    ZoltPlayerWenCodec* player = newPlayer();
    player->setDefaultUseVendorFisheye(true);
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return player->isSupportedFisheye(); }, 30000));
    EXPECT_EQ(player->dewarpMethod(), ZoltPlayer::Immervision_FT);
    player->printDebugInfo(); // no values for the lens: a warning, no crash
    closePlayer(player);
}

} // namespace fisheyeplayertest

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
