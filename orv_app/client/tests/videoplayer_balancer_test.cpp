// The decoder load balancer on its own: weights, the step-down ladder under
// CPU-overload signals, the flush pass, resuming, the hardware-user list, and
// a player leaving the balancer with its restrictions lifted. The players are
// real ZoltPlayerWenCodec objects without an engine player (the live test
// drives one with the simulator).
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltplayerwencodec.h"

#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include "videoplayer_testengine.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using State = ZoltChannelState::State;

// Players in ascending address order, which is the balancer's map order.
std::vector<std::unique_ptr<ZoltPlayerWenCodec>> makePlayers(int n)
{
    std::vector<std::unique_ptr<ZoltPlayerWenCodec>> players;
    for (int i = 0; i < n; ++i)
        players.push_back(std::make_unique<ZoltPlayerWenCodec>());
    std::sort(players.begin(), players.end(), [](const auto& a, const auto& b) { return a.get() < b.get(); });
    return players;
}

void overload()
{
    emit GlobalData::instance()->cpuOverload();
}

void lowLoad()
{
    emit GlobalData::instance()->cpuLowloading();
}

} // namespace

// One sequence: the unit weight only ever shrinks in a process, so the cases
// follow each other in the order the balancer walks through them.
TEST(Balancer, StepsDownHeaviestFirstThenFlushesByWeightAndResumesInReverse)
{
    ZoltChannelController* c = ZoltChannelController::instance();
    auto players = makePlayers(2);
    ZoltPlayerWenCodec* a = players[0].get();
    ZoltPlayerWenCodec* b = players[1].get();
    // a: H.265 1920x1080, b: H.264 1280x720.
    c->addChannel(a, QSize(1920, 1080), QStringLiteral("H.265"));
    c->addChannel(b, QSize(1280, 720), QStringLiteral("H.264"));
    EXPECT_EQ(c->channels().value(a).weight, 207360000);
    EXPECT_EQ(c->channels().value(b).weight, 46080000);
    EXPECT_EQ(c->unitWeight(), 23040000);

    // First overload: both go to the warehouse (H.264 first) and the H.265
    // channel drops to key frames only.
    overload();
    EXPECT_EQ(c->channelState(a), State::STATE_ONLYDECODEKEYFRAME);
    EXPECT_EQ(c->channelState(b), State::STATE_NORMAL);
    EXPECT_EQ(c->warehouse(), QList<QObject*>{b});
    EXPECT_TRUE(a->isKeyFrameOnly());
    EXPECT_TRUE(a->isDroppingFrame());
    EXPECT_TRUE(GlobalData::instance()->hasLoadBalance());
    EXPECT_EQ(c->channels().value(a).remainingWeight, 207360000 - 23040000);

    // The ladder, one channel per signal: b to key frames, then both flushed.
    const struct {
        State a, b;
    } ladder[] = {{State::STATE_ONLYDECODEKEYFRAME, State::STATE_ONLYDECODEKEYFRAME},
                  {State::STATE_FLUSH, State::STATE_ONLYDECODEKEYFRAME},
                  {State::STATE_FLUSH, State::STATE_FLUSH}};
    for (const auto& step : ladder) {
        overload();
        EXPECT_EQ(c->channelState(a), step.a);
        EXPECT_EQ(c->channelState(b), step.b);
    }
    EXPECT_EQ(c->degraded(), (QList<QObject*>{a, b, a, b}));

    // All flushed: the flush pass takes the greatest remaining weight and
    // spends one unit of it each time; below one unit every remainder resets.
    // a's remainder is 161 280 000 after two warehouse passes.
    qint64 remainingA = 207360000 - 2 * 23040000;
    overload();
    EXPECT_EQ(c->level(), State::STATE_FLUSH);
    EXPECT_EQ(c->channelState(a), State::STATE_SLEEP);
    EXPECT_EQ(c->channelState(b), State::STATE_FLUSH);
    remainingA -= 23040000;
    EXPECT_EQ(c->channels().value(a).remainingWeight, remainingA);
    // a keeps being chosen while its remainder beats b's 46 080 000.
    while (remainingA > 46080000) {
        overload();
        remainingA -= 23040000;
        EXPECT_EQ(c->channels().value(a).remainingWeight, remainingA);
    }
    EXPECT_EQ(c->channelState(b), State::STATE_FLUSH);
    // 46 080 000 each: the tie goes to the lower pointer (a), whose
    // remainder then falls to 23 040 000 (not below one unit) ...
    overload();
    EXPECT_EQ(c->channels().value(a).remainingWeight, 23040000);
    // ... then b is heaviest: it sleeps, and its remainder is spent.
    overload();
    EXPECT_EQ(c->channelState(b), State::STATE_SLEEP);
    EXPECT_EQ(c->channels().value(b).remainingWeight, 46080000 - 23040000);
    // Now both are one unit: a is chosen, falls below one unit, all reset.
    overload();
    EXPECT_EQ(c->channels().value(a).remainingWeight, 207360000);
    EXPECT_EQ(c->channels().value(b).remainingWeight, 46080000);

    // Resuming undoes the step-downs in reverse, one per signal.
    lowLoad(); // b: sleep -> flush
    EXPECT_EQ(c->channelState(b), State::STATE_FLUSH);
    EXPECT_EQ(c->resumed(), QList<QObject*>{b});
    lowLoad(); // a: sleep -> flush
    lowLoad(); // b: flush -> key frames
    lowLoad(); // a: flush -> key frames
    EXPECT_EQ(c->channelState(a), State::STATE_ONLYDECODEKEYFRAME);
    EXPECT_EQ(c->channelState(b), State::STATE_ONLYDECODEKEYFRAME);
    lowLoad(); // b: key frames -> normal
    EXPECT_EQ(c->channelState(b), State::STATE_NORMAL);
    EXPECT_FALSE(b->isKeyFrameOnly());
    EXPECT_EQ(c->level(), State::STATE_NORMAL);

    // The most recently resumed channel is the first one degraded again.
    overload();
    EXPECT_EQ(c->channelState(b), State::STATE_ONLYDECODEKEYFRAME);
    EXPECT_TRUE(b->isKeyFrameOnly());

    // Resume everything; with nothing degraded and an empty warehouse the
    // resumed list empties and the load-balance flag goes down.
    for (int i = 0; i < 12 && !c->degraded().isEmpty(); ++i)
        lowLoad();
    EXPECT_EQ(c->channelState(a), State::STATE_NORMAL);
    EXPECT_EQ(c->channelState(b), State::STATE_NORMAL);
    lowLoad();
    EXPECT_TRUE(c->resumed().isEmpty());
    EXPECT_FALSE(GlobalData::instance()->hasLoadBalance());

    // A re-registration refreshes the weights and keeps the state.
    overload();
    const State before = c->channelState(a);
    c->addChannel(a, QSize(640, 480), QStringLiteral("H.264"));
    EXPECT_EQ(c->channels().value(a).weight, 50 * 640 * 480);
    EXPECT_EQ(c->channelState(a), before);
    EXPECT_EQ(c->unitWeight(), 50 * 640 * 480 / 2);
    c->removeAllChannel();
    EXPECT_TRUE(c->channels().isEmpty());
    overload(); // nothing to balance
    EXPECT_TRUE(c->degraded().isEmpty());
}

TEST(Balancer, UnknownCodecWeighsNothingAndALeavingPlayerIsRestored)
{
    ZoltChannelController* c = ZoltChannelController::instance();
    auto players = makePlayers(1);
    ZoltPlayerWenCodec* p = players[0].get();
    EXPECT_FALSE(c->hasCodecWeight(QStringLiteral("VP9")));
    c->addChannel(p, QSize(800, 600), QStringLiteral("VP9"));
    EXPECT_EQ(c->channels().value(p).weight, 0);
    EXPECT_TRUE(c->hasCodecWeight(QStringLiteral("VP9")));
    EXPECT_EQ(c->codecWeight(QStringLiteral("VP9")), 0);
    c->removeChannel(p);

    // Sleeping (key frames only and decoding suppressed), then removed: the
    // player is stepped back to normal on the way out.
    c->addChannel(p, QSize(1920, 1080), QStringLiteral("H.264"));
    for (int i = 0; i < 3; ++i)
        overload();
    ASSERT_EQ(c->channelState(p), State::STATE_SLEEP);
    EXPECT_TRUE(p->isKeyFrameOnly());
    c->removeChannel(p);
    EXPECT_FALSE(c->channels().contains(p));
    EXPECT_FALSE(p->isKeyFrameOnly());
    EXPECT_FALSE(c->degraded().contains(p));

    // Leaving live mode (a session that grants playback) leaves the balancer at once.
    videotest::TestDirectory rights;
    PlayerDirectory::setCurrent(&rights);
    c->addChannel(p, QSize(1920, 1080), QStringLiteral("H.264"));
    overload();
    ASSERT_TRUE(p->isKeyFrameOnly());
    p->setStreamMode(ZoltPlayer::Playback);
    EXPECT_FALSE(c->channels().contains(p));
    EXPECT_FALSE(p->isKeyFrameOnly());

    // A deleted player leaves no entry behind.
    p->setStreamMode(ZoltPlayer::Live);
    c->addChannel(p, QSize(1920, 1080), QStringLiteral("H.264"));
    players.clear();
    PlayerDirectory::setCurrent(nullptr);
    EXPECT_TRUE(c->channels().isEmpty());
    lowLoad();
    lowLoad();
}

TEST(Balancer, HardwareUsersAreCountedAndTheLastGivesWayUnderGpuOverload)
{
    ZoltChannelController* c = ZoltChannelController::instance();
    ZoltSetting::instance()->setProperty("maxHwAccelCount", 3);
    // Players start from this setting (on by default); the case turns each on itself.
    ZoltSetting::instance()->setProperty("defaultUseHwaccel", false);
    auto players = makePlayers(4);
    for (int i = 0; i < 3; ++i) {
        players[i]->setEnableHwAccel(true);
        EXPECT_TRUE(players[i]->enableHwAccel());
        c->addHwAccelUser(players[i].get());
    }
    c->addHwAccelUser(players[0].get()); // listed once
    EXPECT_EQ(c->hwAccelUserCount(), 3);
    // At the limit: a listed player is never refused, a new one is.
    EXPECT_FALSE(c->refuseHwAccel(players[2].get()));
    EXPECT_TRUE(c->refuseHwAccel(players[3].get()));
    players[3]->setEnableHwAccel(true);
    EXPECT_FALSE(players[3]->enableHwAccel());

    // GPU overload: the most recent user stops decoding in hardware.
    emit GlobalData::instance()->gpuOverload();
    EXPECT_EQ(c->hwAccelUserCount(), 2);
    EXPECT_FALSE(players[2]->enableHwAccel());
    EXPECT_TRUE(players[1]->enableHwAccel());
    c->removeHwAccelUser(players[1].get());
    c->removeHwAccelUser(players[1].get());
    EXPECT_EQ(c->hwAccelUserCount(), 1);
    c->removeHwAccelUser(players[0].get());

    // No hardware users: a GPU overload is a CPU balancing step.
    c->addChannel(players[0].get(), QSize(1280, 720), QStringLiteral("H.264"));
    emit GlobalData::instance()->gpuOverload();
    EXPECT_EQ(c->channelState(players[0].get()), State::STATE_ONLYDECODEKEYFRAME);
    c->removeChannel(players[0].get());
    lowLoad();
    lowLoad();
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
