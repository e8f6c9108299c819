// The fisheye dewarper: its rules alone (regions, refused writes, commands
// without a control), and on the simulator's fisheye camera through the
// player's processing system: frames on the output surface, outlines as
// copies, drags, wheel, quad presets and the wall cruise's reversal.
#include "livegrid/fisheye/zoltfisheyedewarper.h"

#include "fisheyeplayerfixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

TEST(FisheyeDewarperRules, RegionsByIndex)
{
    ZoltFisheyeDewarper d;
    const struct {
        int idx, max, mount;
        QVector3D ptz;
    } regions[] = {{0, 12, 2, {60, 70, 7}},   {0, 12, 4, {120, -70, 7}}, {4, 12, 1, {0, -70, 7}},
                   {11, 12, 1, {70, 55, 7}},  {12, 16, 1, {180 - 14 * 22.5f, -70, 7}},
                   {3, 0, 2, {0, 0, 0}},      {3, 12, 8, {0, 0, 0}},     {10, 12, 2, {0, 70, 7}}};
    for (const auto& r : regions)
        EXPECT_EQ(d.getPtzByRegionIdx(r.idx, r.max, r.mount), r.ptz) << r.idx << " " << r.max << " " << r.mount;
    const struct {
        ZoltFisheyeDewarper::FishEyeCrusingSpeed speed;
        int period;
    } periods[] = {{ZoltFisheyeDewarper::Off, 0},     {ZoltFisheyeDewarper::Fastest, 50},
                   {ZoltFisheyeDewarper::Faster, 100}, {ZoltFisheyeDewarper::Medium, 150},
                   {ZoltFisheyeDewarper::Slower, 300}, {ZoltFisheyeDewarper::Slowest, 500}};
    for (const auto& p : periods)
        EXPECT_EQ(ZoltFisheyeDewarper::cruisePeriod(p.speed), p.period);
}

TEST(FisheyeDewarperRules, NothingHappensBeforeItIsAttached)
{
    ZoltFisheyeDewarper d;
    QSignalSpy dewarped(&d, &ZoltFisheyeDewarper::dewarpedChanged);
    QSignalSpy mount(&d, &ZoltFisheyeDewarper::fisheyeMountTypeChanged);
    QSignalSpy view(&d, &ZoltFisheyeDewarper::fisheyeViewTypeChanged);
    QSignalSpy ptz(&d, &ZoltFisheyeDewarper::fisheyPTZChanged);
    d.setDewarped(true);
    d.setFisheyeMountType(2);
    d.setFisheyeViewType(1);
    d.setFisheyePTZ({10, 20, 2});
    d.setQuadIdx(2);
    d.setPTZCommand(3);
    d.onSetMousePressed(true, 0, 0);
    EXPECT_FALSE(d.onSetMouseMove(50, 50));
    d.onSetMouseWheel(120);
    d.setQuadVCamPTZ();
    d.onRecvFisheyeParentModifyChild(QString(), 1, 2, 3, true);
    EXPECT_EQ(dewarped.count() + mount.count() + view.count() + ptz.count(), 0);
    EXPECT_FALSE(d.dewarped());
    EXPECT_EQ(d.fisheyeMountType(), 0);
    EXPECT_EQ(d.quadIdx(), 0);
    EXPECT_EQ(d.getFishEyePTZ(), QVector3D());
    EXPECT_EQ(d.getCvtRectToVCamPanTiltZoom(QRectF(0.1, 0.1, 0.2, 0.2)), QVector3D());
    EXPECT_EQ(d.getSupportViewList(1), 0);
    // Cruising without a control switches itself off.
    QSignalSpy speed(&d, &ZoltFisheyeDewarper::crusingSpeedChanged);
    d.setCrusingSpeed(ZoltFisheyeDewarper::Medium);
    d.OnCrusingTimer();
    EXPECT_EQ(d.crusingSpeed(), ZoltFisheyeDewarper::Off);
    EXPECT_EQ(speed.count(), 2);
}

class FisheyeDewarper : public fisheyetest::FisheyePlayerFixture {};

TEST_F(FisheyeDewarper, ADewarpedRegionChildOfTheFisheyeCamera)
{
    ZoltPlayerWenCodec* player = newPlayer();
    player->setOutput(nullptr);
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return player->dewarpMethod() == ZoltPlayer::Zolt_FT; }, 30000));

    // As a tile makes it: the ids, input, size and output, then the brand
    // type (which attaches), the view and mount, and dewarping.
    auto dewarper = std::make_unique<ZoltFisheyeDewarper>();
    // As the grid receives them: queued to the GUI thread (frames arrive on
    // the decoder thread).
    struct Sent {
        QString id;
        FisheyePolygonsPtr polygons;
        int view, mount;
    };
    // Qt hands a queued call's arguments over inside its own event queue,
    // which ThreadSanitizer cannot see into (Qt is not built with it). So the
    // receiver reads them only once it has learnt, through an atomic the tool
    // sees, that their emission is complete: a direct connection made after
    // the queued one counts each emission once its arguments are queued.
    QList<Sent> polygons;
    std::atomic<int> emitted{0};
    int received = 0;
    QObject receiver;
    QObject::connect(
        dewarper.get(), &ZoltFisheyeDewarper::sendPolygon, &receiver,
        [&](const QString& id, const FisheyePolygonsPtr& p, int view, int mount) {
            ++received;
            while (emitted.load(std::memory_order_acquire) < received)
                std::this_thread::yield();
            polygons.append({id, p, view, mount});
        },
        Qt::QueuedConnection);
    QObject::connect(
        dewarper.get(), &ZoltFisheyeDewarper::sendPolygon, &receiver,
        [&] { emitted.fetch_add(1, std::memory_order_release); }, Qt::DirectConnection);
    dewarper->setParentID(QStringLiteral("parent"));
    dewarper->setIsFisheyeROIChild(true);
    dewarper->setInput(player);
    dewarper->setOutputSize(QSize(160, 120));
    dewarper->setOutput(m_surface);
    EXPECT_EQ(dewarper->control(), nullptr) << "brand type 0 attaches nothing";
    EXPECT_EQ(m_surface->dewarper(), dewarper.get()) << "the output is bound to its dewarper";
    EXPECT_EQ(m_surface->dewarpType(), ZoltVideoSurface::NoDewarp);
    dewarper->setFishEyeBrandType(3);
    ASSERT_TRUE(dewarper->isInitialized());
    EXPECT_EQ(m_surface->dewarper(), dewarper.get());
    EXPECT_EQ(m_surface->dewarpType(), ZoltVideoSurface::FisheyeDewarp) << "own dewarping shows the fisheye view";
    EXPECT_EQ(dewarper->sinkIndex(), 0);
    dewarper->setFisheyeMountType(2);
    EXPECT_EQ(dewarper->fisheyeMountType(), 2);
    dewarper->setFisheyeViewType(1);
    EXPECT_EQ(dewarper->fisheyeViewType(), 1);
    EXPECT_EQ(dewarper->getSupportViewList(1), 19);
    EXPECT_EQ(dewarper->getSupportViewList(2), 27);
    QSignalSpy dewarpedSpy(dewarper.get(), &ZoltFisheyeDewarper::dewarpedChanged);
    dewarper->setDewarped(true);
    EXPECT_EQ(dewarpedSpy.count(), 1);
    {
        // What the surface draws with: the CPU processor (software scene
        // graph) has no OpenGL viewer; the dewarped picture's aspect is the
        // library's.
        const FisheyeDewarpState state = dewarper->fisheyeDewarpState();
        EXPECT_TRUE(state.dewarped);
        EXPECT_EQ(state.brandType, 3);
        EXPECT_EQ(state.viewType, 1);
        EXPECT_EQ(state.mountType, 2);
        EXPECT_GT(state.outputAspectRatio, 0.0f);
        EXPECT_FALSE(state.viewer);
    }

    // Dewarped frames reach the surface; the first one after dewarping
    // sends the outlines, as a copy.
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->withHeldSample([](zplayer::IQMediaSample*) {}); }, 15000));
    ASSERT_TRUE(orvtest::waitFor([&] { return polygons.count() >= 1; }, 15000));
    {
        const Sent& sent = polygons.first();
        EXPECT_EQ(sent.id, QStringLiteral("parent"));
        ASSERT_NE(sent.polygons, nullptr);
        EXPECT_EQ(sent.polygons->a.size(), 800u);
        EXPECT_EQ(sent.view, 1);
        EXPECT_EQ(sent.mount, 2);
    }

    // Drags: 9 pixels per event never move; 10 pixels move by 1 degree.
    dewarper->setFishEyePTZ(0, QVector3D(90, 45, 2));
    const QVector3D start = dewarper->getFishEyePTZ();
    dewarper->onSetMousePressed(true, 100, 100);
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(dewarper->onSetMouseMove(100 + 9 * i, 100));
    EXPECT_NEAR(dewarper->getFishEyePTZ().x(), start.x(), 1e-3);
    EXPECT_TRUE(dewarper->onSetMouseMove(155, 100));
    EXPECT_NEAR(dewarper->getFishEyePTZ().x(), start.x() + 1, 1e-3);
    dewarper->onSetMousePressed(false, 0, 0);
    EXPECT_FALSE(dewarper->onSetMouseMove(400, 400));
    dewarper->onSetMouseWheel(120);
    EXPECT_NEAR(dewarper->getFishEyePTZ().z(), start.z() + 0.1, 1e-3);
    // A parent's command for another tile is not ours.
    const QVector3D before = dewarper->getFishEyePTZ();
    dewarper->onRecvFisheyeParentModifyChild(QStringLiteral("other"), 10, 10, 0, false);
    EXPECT_EQ(dewarper->getFishEyePTZ(), before);
    const int sentBefore = polygons.count();
    dewarper->onRecvFisheyeParentModifyChild(QStringLiteral("parent"), 120, 50, 3, true);
    EXPECT_NEAR(dewarper->getFishEyePTZ().x(), 120, 1e-3);
    EXPECT_TRUE(orvtest::waitFor([&] { return polygons.count() > sentBefore; }, 5000)) << "outlines follow the change";

    // Quad presets of a ceiling mount.
    dewarper->setFisheyeViewType(2);
    dewarper->setQuadVCamPTZ();
    EXPECT_NEAR(dewarper->getFishEyePTZ(2).x(), 60, 1e-3);
    EXPECT_NEAR(dewarper->getFishEyePTZ(3).x(), 240, 1e-3);
    EXPECT_EQ(dewarper->getFishEyePTZ(4), QVector3D()) << "no fifth sub-view";

    // A wall mount's cruise goes one way until a step leaves the pan, then back.
    dewarper->setFisheyeViewType(1);
    dewarper->setFisheyeMountType(1);
    ASSERT_EQ(dewarper->fisheyeMountType(), 1);
    dewarper->setFishEyePTZ(0, QVector3D(0, 0, 2));
    float last = dewarper->getFishEyePTZ().x();
    int steps = 0;
    bool reversed = false;
    for (; steps < 200 && !reversed; ++steps) {
        dewarper->OnCrusingTimer();
        const float pan = dewarper->getFishEyePTZ().x();
        reversed = pan < last - 1e-3f;
        last = pan;
    }
    EXPECT_TRUE(reversed) << "after " << steps << " steps at pan " << last;
    EXPECT_GT(steps, 2);

    // Released: the surface lets go and no frame reaches it any more.
    dewarper->release();
    EXPECT_EQ(dewarper->control(), nullptr);
    EXPECT_EQ(m_surface->dewarper(), nullptr) << "a released dewarper leaves its surface";
    EXPECT_FALSE(m_surface->withHeldSample([](zplayer::IQMediaSample*) {}));
    {
        std::lock_guard lock(player->fisheyeLock());
        zplayer::IQStreamProcessor* held = reinterpret_cast<zplayer::IQStreamProcessor*>(1);
        ASSERT_EQ(player->fisheyeProcessSystem()->sink->GetSink(0, &held), 0);
        EXPECT_EQ(held, nullptr) << "its slot is free again";
    }
    dewarper.reset();
    closePlayer(player);
}

} // namespace
