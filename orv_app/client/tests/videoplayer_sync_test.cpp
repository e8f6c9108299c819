// The synchronised playback controller with players that record what the
// group asks of them: action names and parameters, the group time and its
// direction, the group speed, the frame-schedule release and the buffering
// gate. (The live test drives real players with it.)
#include "videoplayer/syncdelaymeter.h"
#include "videoplayer/zoltplayer.h"
#include "videoplayer/zoltsynccontroller.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kNotWaiting = std::numeric_limits<qint64>::max();

class RecordingPlayer : public ZoltPlayer {
public:
    QStringList calls;
    double ideal = 1.0;
    double applied = 0;
    bool play() override { return calls << QStringLiteral("play"), true; }
    bool pause() override { return calls << QStringLiteral("pause"), true; }
    bool seek(qlonglong t) override { return calls << QStringLiteral("seek %1").arg(t), true; }
    bool setTargetSpeed(double s) override { return calls << QStringLiteral("speed %1").arg(s), true; }
    bool nextFrame() override { return calls << QStringLiteral("next"), true; }
    bool prevFrame() override { return calls << QStringLiteral("prev"), true; }
    double getIdealSpeed() override { return ideal; }
    void applySyncSpeed(double s) override { applied = s; }
    void setBuffering(bool b) { setIsBuffering(b); }
    void setTime(qint64 ms) { setLastFrameTime(ms); }
    void setState(ConnectState s) { setConnectState(s); }
};

struct Group {
    ZoltSyncController controller;
    std::vector<std::unique_ptr<RecordingPlayer>> players;
    explicit Group(int n)
    {
        for (int i = 0; i < n; ++i) {
            players.push_back(std::make_unique<RecordingPlayer>());
            players.back()->setSyncController(&controller);
            players.back()->setIsSync(true);
        }
    }
};

} // namespace

TEST(SyncController, ActionsReachEveryPlayerWithTheirParameters)
{
    Group g(2);
    const struct {
        const char* func;
        double param;
        const char* call; // what each player was asked; empty: a property
    } cases[] = {{"play", 0, "play"},      {"pause", 7, "pause"},    {"seek", 1700000000123.9, "seek 1700000000123"},
                 {"nextFrame", 0, "next"}, {"prevFrame", 0, "prev"}, {"setSpeed", 2.5, "speed 2.5"},
                 {"bogus", 1, nullptr}};
    for (const auto& c : cases) {
        for (auto& p : g.players)
            p->calls.clear();
        g.controller.onSyncAction(QString::fromLatin1(c.func), c.param);
        for (auto& p : g.players)
            EXPECT_EQ(p->calls, c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList{}) << c.func;
    }
    EXPECT_FALSE(g.controller.isSeeking()); // only while the seek is handed out
    // "live" switches every player to live mode.
    g.players[0]->setStreamMode(ZoltPlayer::Playback);
    g.controller.onSyncAction(QStringLiteral("live"), 0);
    EXPECT_EQ(g.players[0]->streamMode(), ZoltPlayer::Live);
    // Key frames: 0.5 truncates to 0 (off), 1 is on.
    g.controller.onSyncAction(QStringLiteral("keyFrame"), 1);
    EXPECT_TRUE(g.players[1]->isKeyFrameOnly());
    g.controller.onSyncAction(QStringLiteral("keyFrame"), 0.5);
    EXPECT_FALSE(g.players[1]->isKeyFrameOnly());
    g.controller.onSyncAction(QStringLiteral("direction"), 1);
    EXPECT_EQ(g.players[0]->direction(), ZoltPlayer::PD_BACKWARD);
    EXPECT_TRUE(g.controller.isReverse());
    g.controller.onSyncAction(QStringLiteral("direction"), 0);
    EXPECT_EQ(g.players[1]->direction(), ZoltPlayer::PD_FORWARD);
    EXPECT_EQ(ZoltSyncController::actionOf(QStringLiteral("Play")), ZoltSyncController::Unknown);
}

TEST(SyncController, GroupTimeMovesOnlyInThePlayingDirectionUnlessReset)
{
    Group g(1);
    QSignalSpy changed(g.players[0].get(), &ZoltPlayer::syncTimeChanged);
    g.controller.setSyncTimeStamp(1000);
    g.controller.setSyncTimeStamp(900); // backwards while playing forward
    EXPECT_EQ(g.controller.syncTimeStamp(), 1000);
    g.controller.setSyncTimeStamp(900, true);
    EXPECT_EQ(g.controller.syncTimeStamp(), 900);
    g.controller.onSyncAction(QStringLiteral("prevFrame"), 0);
    g.controller.setSyncTimeStamp(800);
    EXPECT_EQ(g.controller.syncTimeStamp(), 800);
    g.controller.setSyncTimeStamp(850); // forward while reversed
    EXPECT_EQ(g.controller.syncTimeStamp(), 800);
    EXPECT_EQ(changed.count(), 3);
    g.controller.onSyncAction(QStringLiteral("nextFrame"), 0);
    // The last player leaving resets the time, so a positive stamp is taken.
    g.players[0]->setIsSync(false);
    EXPECT_EQ(g.controller.syncTimeStamp(), 0);
    g.controller.setSyncTimeStamp(5);
    EXPECT_EQ(g.controller.syncTimeStamp(), 5);
    // Sync cannot be switched on without a controller.
    RecordingPlayer lone;
    lone.setIsSync(true);
    EXPECT_FALSE(lone.isSync());
}

TEST(SyncController, SpeedFollowsTheSlowestIdealInStepsOfAtLeastATenth)
{
    ZoltSyncController empty;
    empty.updateSyncSpeed();
    EXPECT_DOUBLE_EQ(empty.syncSpeed(), 999.0);
    empty.seekToSlowestPlayer(); // nobody to seek

    Group g(2);
    g.players[0]->ideal = 1.0;
    g.players[1]->ideal = 1.2;
    g.controller.updateSyncSpeed(); // the first update always hands out
    EXPECT_DOUBLE_EQ(g.players[1]->applied, 1.0);
    const struct {
        double lowest, want;
    } steps[] = {{0.95, 1.0}, {0.85, 0.85}, {0.9, 0.85}, {0.7, 0.7},
                 // A tenth reached by adding one (0.7999999999999999) is a step.
                 {0.7 + 0.1, 0.7 + 0.1}};
    for (const auto& s : steps) {
        g.players[0]->ideal = s.lowest;
        g.controller.updateSyncSpeed();
        EXPECT_DOUBLE_EQ(g.controller.syncSpeed(), s.want) << s.lowest;
        EXPECT_DOUBLE_EQ(g.players[1]->applied, s.want) << s.lowest;
    }
    // Resync: everybody seeks to the slowest player's time.
    g.players[0]->setTime(1700000005000);
    g.players[1]->setTime(1700000004000);
    g.players[0]->calls.clear();
    g.players[1]->calls.clear();
    g.controller.seekToSlowestPlayer();
    EXPECT_EQ(g.players[0]->calls, QStringList{QStringLiteral("seek 1700000004000")});
    EXPECT_EQ(g.players[1]->calls, QStringList{QStringLiteral("seek 1700000004000")});
}

TEST(SyncController, FrameScheduleAndBufferingGate)
{
    Group g(3);
    // One player plays freely: nobody is released.
    g.players[0]->setScheduledFrameTime(2000);
    g.players[1]->setScheduledFrameTime(1500);
    EXPECT_EQ(g.controller.earliestScheduledFrameTime(), kNotWaiting);
    // All wait (0 does not count): the earliest time, and its players go.
    g.players[2]->setScheduledFrameTime(0);
    EXPECT_EQ(g.controller.earliestScheduledFrameTime(), 1500);
    g.controller.releaseScheduledPlayers(1500);
    EXPECT_FALSE(g.players[1]->isWaitingFrameSchedule());
    EXPECT_TRUE(g.players[0]->isWaitingFrameSchedule());

    // Buffering holds the group back unless the buffering player failed.
    g.players[0]->setBuffering(true);
    g.controller.playWhenAllReady();
    EXPECT_TRUE(g.players[1]->calls.isEmpty());
    g.players[0]->setState(ZoltPlayer::Error);
    g.controller.playWhenAllReady();
    for (auto& p : g.players)
        EXPECT_EQ(p->calls, QStringList{QStringLiteral("play")});
}

namespace {

// The meter fed one frame every 40 ms; what it reported, by frame index.
struct Reported {
    int frame;
    SyncDelayMeter::Report::Kind kind;
    int64_t delay;
    bool operator==(const Reported&) const = default;
};

template <typename DelayOf> std::vector<Reported> meter(int frames, DelayOf delayOf, int restartAt = -1)
{
    SyncDelayMeter m;
    std::vector<Reported> out;
    for (int i = 0; i < frames; ++i) {
        if (i == restartAt)
            m.restart();
        const SyncDelayMeter::Report r = m.add(delayOf(i), 1000 + 40 * int64_t(i));
        if (r.kind != SyncDelayMeter::Report::None)
            out.push_back({i, r.kind, r.delay});
    }
    return out;
}

} // namespace

TEST(SyncDelayMeter, ReportsLastingFallsAndSteadyLeadsOfTheBlockMeans)
{
    using K = SyncDelayMeter::Report::Kind;
    // Block k (frames 10k..10k+9) has the mean -20k: the means fall from the
    // second block on; the eighth fall (block 8, mean -160) is past -100.
    const auto falling = [](int i) { return int64_t(-20 * (i / 10)); };
    EXPECT_EQ(meter(100, falling), (std::vector<Reported>{{89, K::OverSpeed, -160}}));
    // A restart in the middle of the run forgets it: the falls count anew
    // from a previous mean of 0, and the eighth comes only at frame 124.
    EXPECT_EQ(meter(100, falling, 45), std::vector<Reported>{});
    // Falls that stay above -100 ms are not a lag worth slowing for.
    EXPECT_EQ(meter(100, [](int i) { return int64_t(-5 * (i / 10)); }), std::vector<Reported>{});
    // Frames steadily 12 ms early: one report per 4 s, the first 4 s after
    // the start (frame 109 is at 4360 ms, the first block end past 4000).
    EXPECT_EQ(meter(300, [](int) { return int64_t(12); }),
              (std::vector<Reported>{{109, K::UnderSpeed, 12}, {209, K::UnderSpeed, 12}}));
    // Early but by less each block: no lead to use.
    EXPECT_EQ(meter(300, [](int i) { return int64_t(400 - i); }), std::vector<Reported>{});
    // Constant, on time: nothing.
    EXPECT_EQ(meter(300, [](int) { return int64_t(0); }), std::vector<Reported>{});
}

TEST(SyncDelayMeter, TheOverSpeedRateIsTheRunsFallPerMillisecond)
{
    SyncDelayMeter m;
    SyncDelayMeter::Report r;
    for (int i = 0; i < 100 && r.kind == SyncDelayMeter::Report::None; ++i)
        r = m.add(-20 * (i / 10), 40 * int64_t(i));
    ASSERT_EQ(r.kind, SyncDelayMeter::Report::OverSpeed);
    // Eight falls of 20 ms from block 1's end (frame 19, 760 ms) to block 8's
    // end (frame 89, 3560 ms).
    EXPECT_DOUBLE_EQ(r.delayRate, -160.0 / 2800.0);
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
