// The PTZ controller end to end: presses and releases go through the data
// service, the session box and the agent to the simulator, whose motion log
// shows what the camera received and in which order. Every case ends with a
// marker command (auto focus) and waits for it: the worker sends in order, so
// once the marker arrived everything before it has been sent or dropped, and
// "nothing sent" is a fact rather than a pause. Repeats are fired by the test
// (the repeat period is set out of reach) except in the rows that check the
// timers themselves, which wait for what the timer produced, never a count.
#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "ptztestsupport.h"
#include "dataservice_testsupport.h"
#include "dataservice/zoltdataservice.h"
#include "livegrid/ptz/zoltptzcontroler.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Handed to runDataServiceTests() in main; the helpers below dereference it, so it must hold a
// simulator before the suite is set up.
std::unique_ptr<orvsim::Simulator> g_sim;
using Btn = ZoltPtzControler::PTZPanelButtonType;
// The upper bound of a wait, which ends as soon as its condition holds. It is far below the
// one-hour timer periods set in SetUp(), so a timer running out cannot hide a missing command.
constexpr int kWaitMs = 30000;
using ptztest::idOf;

QStringList motion(const QString& channelId)
{
    return ptztest::motion(*g_sim, channelId);
}

int requestsTo(const QString& part)
{
    return ptztest::requestsTo(*g_sim, part);
}

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

class PtzController : public ::testing::Test {
protected:
    // Signs in once for all cases, then waits until the three movable cameras report a capability
    // other than 0, because the flags and the way a press is sent depend on it. The camera Fixed
    // is left out: it has no PTZ information, and waiting for it would run into the time limit.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(orvtest::waitFor(
            [] {
                for (const char* name : {"Stepped", "Continuous", "ContinuousX"}) {
                    QArdunChannel* ch = ds()->getChannel(idOf(QString::fromLatin1(name)));
                    if (!ch || !ch->ptzInfo() || ch->ptzInfo()->ptzCapability() == 0)
                        return false;
                }
                return true;
            },
            kWaitMs));
    }

    void SetUp() override
    {
        // Motion log, faults and request log live in the simulator and outlast a case. A fault not
        // used up would hit the next case, and old requests would make busy() return before its
        // own request arrived.
        g_sim->control("DELETE", "/agent-ops");
        g_sim->control("DELETE", "/faults");
        g_sim->control("DELETE", "/requests");
        PtzTimings t;
        t.steppedRepeatMs = 3600000; // the test fires the repeats
        t.fisheyeRepeatMs = 3600000;
        t.safetyMs = 3600000;
        // An idle worker then wakes only when told: a lost wake-up hangs the case.
        t.idleWaitMs = 3600000;
        // Cases that need a real timer shorten a single value in timings_ and leave the others out
        // of reach.
        timings_ = t;
    }

    // The timings are handed over here, before any command, so a case has to change timings_
    // before it calls this.
    std::unique_ptr<ZoltPtzControler> make(const QString& camera)
    {
        auto c = std::make_unique<ZoltPtzControler>();
        c->setTimings(timings_);
        c->setChID(idOf(camera));
        return c;
    }

    // Waits until the camera of `camera` has received `n` events.
    static bool received(const QString& camera, int n)
    {
        return orvtest::waitFor([&] { return motion(idOf(camera)).size() >= n; }, kWaitMs);
    }

    // The marker: once it arrived, every command queued before it was handled.
    static QStringList settle(ZoltPtzControler& c, const QString& camera)
    {
        // The count taken first keeps an earlier auto_focus in the log from passing for the new
        // marker.
        const int before = int(motion(idOf(camera)).size());
        c.doPTZCommand(ZoltPtzControler::PTZAutoFocusBtn, true);
        // The result of this wait is not checked here. If the marker never arrives the returned
        // list does not end in a new auto_focus, and it is the caller's comparison that reports
        // it.
        orvtest::waitFor(
            [&] {
                const QStringList m = motion(idOf(camera));
                return m.size() > before && m.last() == "auto_focus";
            },
            kWaitMs);
        // Released only now: a release removes its button's start still queued.
        c.doPTZCommand(ZoltPtzControler::PTZAutoFocusBtn, false);
        return motion(idOf(camera));
    }

    // Keeps the worker busy in a slow request until the simulator has it.
    static bool busy(ZoltPtzControler& c)
    {
        // The fault delays a single PTZ request (count 1), so commands given after it pile up in
        // the queue while the later ones run at normal speed.
        g_sim->control("POST", "/faults",
                       R"({"kind":"slow","delay":3,"count":1,"path_prefix":"/orvpro/ptz/v1/","method":"PUT"})");
        // Home suits this because it is one command at the press without repeats. It does reach
        // the camera, which is why the rows that start with makeBusy expect "home" first.
        c.doPTZCommand(ZoltPtzControler::PTZFocusHomeBtn, true);
        const bool arrived = orvtest::waitFor([] { return requestsTo("/home/invoke") >= 1; }, kWaitMs);
        // Released only after the request was seen: by then the start has left the queue, so the
        // release cannot remove it.
        c.doPTZCommand(ZoltPtzControler::PTZFocusHomeBtn, false);
        return arrived;
    }

    PtzTimings timings_;
};

} // namespace

TEST_F(PtzController, FlagsFollowTheChannelsCapabilityBits)
{
    // The number is the channel's raw capability value and the flags are what the controller makes
    // of it. Continuous and ContinuousX each raise one of the two continuous flags, Stepped and
    // Fixed neither.
    struct Row {
        const char* camera;
        int bits;
        bool pan, tilt, zoom, focus, home, autoFocus, continuous, continuousX;
    } rows[] = {
        {"Stepped", 127, true, true, true, true, true, false, false, false},
        {"Continuous", 1327, true, true, true, true, true, true, true, false},
        {"ContinuousX", 519, true, true, true, false, false, false, false, true},
        {"Fixed", 0, false, false, false, false, false, false, false, false}, // no PTZ information
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.camera);
        auto c = make(QString::fromLatin1(r.camera));
        EXPECT_EQ(c->capabilityBits(), r.bits);
        EXPECT_EQ(c->pan(), r.pan);
        EXPECT_EQ(c->tilt(), r.tilt);
        EXPECT_EQ(c->zoom(), r.zoom);
        EXPECT_EQ(c->focus(), r.focus);
        EXPECT_EQ(c->homePos(), r.home);
        EXPECT_EQ(c->autoFocus(), r.autoFocus);
        EXPECT_EQ(c->isContinuousPTZ(), r.continuous);
        EXPECT_EQ(c->isContinuousXPTZ(), r.continuousX);
    }
    // A change of the channel's PTZ record reaches the flags.
    auto c = make("Stepped");
    QSignalSpy changed(c.get(), &ZoltPtzControler::ptzCapabilityChanged);
    // The signal is emitted by hand with the record unchanged, so the count shows that the
    // controller passes the notice on without comparing values.
    emit ds()->getChannel(idOf("Stepped"))->ptzInfoChanged();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PtzController, FisheyeModeFlagsAndSignals)
{
    // The flags depend on view and mount together: FULL_PANORAMA_WIDE allows no pan on a wall but
    // does on a ceiling.
    struct Row {
        ZoltPtzControler::FishEyeViewType view;
        ZoltPtzControler::FishEyeMountType mount;
        bool pan, tilt, zoom;
    } rows[] = {
        {ZoltPtzControler::VCAM, ZoltPtzControler::WALL, true, true, true},
        {ZoltPtzControler::QUADVCAM, ZoltPtzControler::CEILING, true, true, true},
        {ZoltPtzControler::FULL_PANORAMA_WIDE, ZoltPtzControler::WALL, false, false, false},
        {ZoltPtzControler::FULL_PANORAMA_WIDE, ZoltPtzControler::CEILING, true, false, false},
        {ZoltPtzControler::DUAL_PANORAMA, ZoltPtzControler::TABLE, true, false, false},
        {ZoltPtzControler::FISHEYE_OEIGINAL, ZoltPtzControler::CEILING, false, false, false},
    };
    for (const Row& r : rows) {
        // Names the failing row by number, the view's value times ten plus the mount's.
        SCOPED_TRACE(int(r.view) * 10 + int(r.mount));
        auto c = make("Continuous");
        c->setFishEyeBrandType(ZoltPtzControler::ZDewarp);
        c->setFishEyeMontType(r.mount);
        c->setFishEyeViewType(r.view);
        EXPECT_EQ(c->pan(), r.pan);
        EXPECT_EQ(c->tilt(), r.tilt);
        EXPECT_EQ(c->zoom(), r.zoom);
        // The same camera has focus, home, auto focus and continuous moves in server mode (1327 in
        // the table above); in fisheye mode none of these may show through.
        EXPECT_FALSE(c->focus() || c->autoFocus() || c->homePos());
        EXPECT_FALSE(c->isContinuousPTZ() || c->isContinuousXPTZ());
        EXPECT_EQ(c->capabilityBits(), 0);
    }

    // Held Up: a command at the press, repeats while held (the real 20 ms
    // timer), the stop at the release; no thread and nothing on the wire.
    timings_.fisheyeRepeatMs = 20;
    // Made after the period was changed, so that the controller gets the 20 ms.
    auto c = make("Continuous");
    c->setFishEyeBrandType(ZoltPtzControler::VIVOTEK);
    c->setFishEyeViewType(ZoltPtzControler::VCAM);
    QSignalSpy spy(c.get(), &ZoltPtzControler::fisheyePtzCommand);
    c->doPTZCommand(ZoltPtzControler::PTZUpBtn, true);
    // The press accounts for one signal, so four of them prove that the timer has fired.
    ASSERT_TRUE(orvtest::waitFor([&] { return spy.count() >= 4; }, kWaitMs));
    c->doPTZCommand(ZoltPtzControler::PTZUpBtn, false);
    ASSERT_GE(spy.count(), 4);
    // Every signal but the last must be a start of the same button; the last, checked after the
    // loop, is the stop.
    for (int i = 0; i + 1 < spy.count(); ++i) {
        EXPECT_EQ(spy.at(i).at(0).toInt(), 0);
        EXPECT_TRUE(spy.at(i).at(1).toBool());
    }
    EXPECT_EQ(spy.last().at(0).toInt(), 0);
    EXPECT_FALSE(spy.last().at(1).toBool());
    // The release has to end the repeat timer, and fisheye mode must not have started a worker
    // thread.
    EXPECT_FALSE(c->isFakeTimerActive());
    EXPECT_FALSE(c->hasWorker());
    // Close is passed on like any command; a start without a channel is not.
    c->doPTZCommand(ZoltPtzControler::PTZCloseBtn, true);
    EXPECT_EQ(spy.last().at(0).toInt(), -1);
    const int seen = spy.count();
    c->setChID(QString());
    orvtest::LogCapture log(QtWarningMsg);
    c->doPTZCommand(ZoltPtzControler::PTZUpBtn, true);
    EXPECT_EQ(spy.count(), seen);
    EXPECT_EQ(log.count("[PTZ] Ignoring fisheye start command — no channel selected"), 1);
    // 50 ms leaves room for two periods of the 20 ms timer, in case the refused start had set it
    // going.
    orvtest::pump(50);
    EXPECT_TRUE(motion(QString()).isEmpty());
}

TEST_F(PtzController, ServerModeWithoutChannelRefusesStarts)
{
    // Built by hand instead of with make(), which would select a channel.
    ZoltPtzControler c;
    c.setTimings(timings_);
    orvtest::LogCapture log(QtWarningMsg);
    c.doPTZCommand(ZoltPtzControler::PTZUpBtn, true);
    EXPECT_EQ(log.count("[PTZ] Ignoring start command — no channel selected"), 1);
    // The start is refused before a worker is created for it.
    EXPECT_FALSE(c.hasWorker());
    EXPECT_FALSE(c.pan());
}

// The edge cases, one sequence each, against what the camera received.
TEST_F(PtzController, CommandSequencesReachTheCamera)
{
    using Step = std::function<void(ZoltPtzControler&, PtzController&)>;
    // The steps run long after these helpers have returned, so the button is captured by value.
    auto press = [](Btn b) { return Step([b](ZoltPtzControler& c, PtzController&) { c.doPTZCommand(b, true); }); };
    auto release = [](Btn b) { return Step([b](ZoltPtzControler& c, PtzController&) { c.doPTZCommand(b, false); }); };
    // Calls the repeat timer's handler directly, which makes the number of repeats exact while the
    // real period is an hour.
    auto tick = [](ZoltPtzControler& c, PtzController&) { c.OnFakeContinuousTimer(); };
    auto waitEvents = [](const char* camera, int n) {
        // Waiting between steps matters: a start still in the queue would be removed by the
        // release or repeat that follows, and the camera would never see it.
        return Step([camera, n](ZoltPtzControler&, PtzController&) {
            ASSERT_TRUE(received(QString::fromLatin1(camera), n)) << camera << " " << n;
        });
    };
    const Step makeBusy = [](ZoltPtzControler& c, PtzController&) { ASSERT_TRUE(busy(c)); };
    // One sequence and its outcome. When logged is set, loggedTimes is the number of log lines
    // that must contain it, not the number of commands merged.
    struct Row {
        const char* name;
        const char* camera;
        std::vector<Step> steps;
        QStringList expected; // before the marker
        const char* logged = nullptr;
        int loggedTimes = 1;
    };
    // In the merging row the press queues one Left start and each of the three ticks removes the
    // waiting one before adding its own. That logs "Coalesced 1" three times and sends a single
    // left. A release on a stepped camera leaves no entry, so those rows list steps only.
    const Row rows[] = {
        {"stepped press and release while the worker is busy: the stop removes the start",
         "Stepped",
         {makeBusy, press(ZoltPtzControler::PTZUpBtn), release(ZoltPtzControler::PTZUpBtn)},
         {"home"}},
        {"stepped hold: a step at the press and at every repeat",
         "Stepped",
         {press(ZoltPtzControler::PTZRightBtn), waitEvents("Stepped", 1), tick, waitEvents("Stepped", 2), tick,
          waitEvents("Stepped", 3), release(ZoltPtzControler::PTZRightBtn)},
         {"right", "right", "right"}},
        {"repeats queued while the worker is busy merge into one",
         "Stepped",
         {makeBusy, press(ZoltPtzControler::PTZLeftBtn), tick, tick, tick},
         {"home", "left"},
         "[PTZ] Coalesced 1 redundant Left commands for ch:",
         3},
        {"home is one command at the press",
         "Stepped",
         {press(ZoltPtzControler::PTZFocusHomeBtn), waitEvents("Stepped", 1),
          release(ZoltPtzControler::PTZFocusHomeBtn)},
         {"home"}},
        {"home pressed and released while the worker is busy sends nothing",
         "Continuous",
         {makeBusy, press(ZoltPtzControler::PTZFocusHomeBtn),
          release(ZoltPtzControler::PTZFocusHomeBtn)},
         {"home"}},
        {"continuous: one start at the press, one stop at the release",
         "Continuous",
         {press(ZoltPtzControler::PTZDownLeftBtn), waitEvents("Continuous", 1),
          release(ZoltPtzControler::PTZDownLeftBtn)},
         {"start down_left", "stop down_left"}},
        {"second kind of continuous move",
         "ContinuousX",
         {press(ZoltPtzControler::PTZZoomInBtn), waitEvents("ContinuousX", 1),
          release(ZoltPtzControler::PTZZoomInBtn)},
         {"start zoom_in", "stop zoom_in"}},
        {"focus on a continuous camera repeats as steps, never a start",
         "Continuous",
         {press(ZoltPtzControler::PTZFocusNearBtn), waitEvents("Continuous", 1), tick, waitEvents("Continuous", 2),
          release(ZoltPtzControler::PTZFocusNearBtn)},
         {"focus_near", "focus_near"}},
        {"the safety stop names the direction of the start, not the repeat timer's",
         "Continuous",
         {press(ZoltPtzControler::PTZFocusFarBtn), waitEvents("Continuous", 1), release(ZoltPtzControler::PTZFocusFarBtn),
          press(ZoltPtzControler::PTZRightBtn), waitEvents("Continuous", 2),
          [](ZoltPtzControler& c, PtzController&) { c.OnSafetyTimeout(); }, waitEvents("Continuous", 3)},
         {"focus_far", "start right", "stop right"},
         "[PTZ] Safety timeout fired after 3600000 ms — force-stopping PTZ movement on ch:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from empty logs, since the expected lists are compared with the whole
        // motion log and busy() counts requests from zero.
        g_sim->control("DELETE", "/agent-ops");
        g_sim->control("DELETE", "/requests");
        orvtest::LogCapture log;
        auto c = make(QString::fromLatin1(row.camera));
        for (const Step& step : row.steps) {
            step(*c, *this);
            // A failed ASSERT inside a step leaves only that step's lambda; without this check the
            // rest of the sequence would run on from a wrong state.
            if (HasFatalFailure())
                return;
        }
        QStringList got = settle(*c, QString::fromLatin1(row.camera));
        // takeLast() needs an element, so an empty log has to end the test here.
        ASSERT_FALSE(got.isEmpty());
        EXPECT_EQ(got.takeLast(), "auto_focus");
        // With the marker taken off, the list must match exactly, so an additional command fails
        // the row just as a missing one does.
        EXPECT_EQ(got, row.expected);
        if (row.logged) {
            EXPECT_EQ(log.count(QString::fromUtf8(row.logged)), row.loggedTimes) << log.lines().join('\n').toStdString();
        }
        c.reset();
    }
}

TEST_F(PtzController, SafetyTimerStopsAContinuousMoveLeftRunning)
{
    // The button is never released in this case, so the second event can come only from the safety
    // timer.
    timings_.safetyMs = 300;
    auto c = make("Continuous");
    c->doPTZCommand(ZoltPtzControler::PTZUpRightBtn, true);
    ASSERT_TRUE(received("Continuous", 2));
    EXPECT_EQ(motion(idOf("Continuous")), QStringList({"start up_right", "stop up_right"}));
    EXPECT_FALSE(c->isSafetyTimerActive());
}

TEST_F(PtzController, SteppedRepeatTimerKeepsSteppingWhileHeld)
{
    // Short enough for real repeats. Their number depends on the machine, hence the lower bound of
    // four and the check that every entry is "down".
    timings_.steppedRepeatMs = 30;
    auto c = make("Stepped");
    c->doPTZCommand(ZoltPtzControler::PTZDownBtn, true);
    ASSERT_TRUE(received("Stepped", 4));
    c->doPTZCommand(ZoltPtzControler::PTZDownBtn, false);
    QStringList got = settle(*c, "Stepped");
    EXPECT_EQ(got.takeLast(), "auto_focus");
    EXPECT_GE(got.size(), 4);
    EXPECT_EQ(got.count("down"), got.size()) << got.join(',').toStdString();
    EXPECT_FALSE(c->isFakeTimerActive());
}

TEST_F(PtzController, ChannelChangeStopsTheOldChannelsMove)
{
    auto c = make("Continuous");
    c->doPTZCommand(ZoltPtzControler::PTZLeftBtn, true);
    ASSERT_TRUE(received("Continuous", 1));
    // No release is given: changing the channel alone must queue the stop, and it must still go to
    // the old camera although the new one is already selected.
    c->setChID(idOf("Stepped"));
    ASSERT_TRUE(received("Continuous", 2));
    EXPECT_EQ(motion(idOf("Continuous")), QStringList({"start left", "stop left"}));
    // Only the marker may reach the new camera; the button held on the old one is not carried over
    // as a move.
    QStringList onNew = settle(*c, "Stepped");
    EXPECT_EQ(onNew, QStringList({"auto_focus"}));
}

TEST_F(PtzController, FailingStopsAreRetriedWithGrowingWaits)
{
    // A stop is tried once and then up to three times more. Four failures use up all attempts,
    // giving three warnings and the final error; after two failures the third attempt succeeds,
    // leaving two warnings.
    struct Row {
        int failures;
        QStringList expected;
        int warnings, critical, failed;
    } rows[] = {
        {4, {"start up"}, 3, 1, 1},          // every attempt refused
        {2, {"start up", "stop up"}, 2, 0, 0}, // the second retry gets through
    };
    // Small enough to keep the case short: the waits become 100, 200 and 400 ms.
    timings_.stopRetryBaseMs = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.failures);
        g_sim->control("DELETE", "/agent-ops");
        g_sim->control("DELETE", "/requests");
        auto c = make("Continuous");
        c->doPTZCommand(ZoltPtzControler::PTZUpBtn, true);
        ASSERT_TRUE(received("Continuous", 1));
        // Only the stops fail: the fault is switched once the start arrived.
        g_sim->control("POST", "/faults",
                       R"({"kind":"return_code","code":-5,"count":)" + std::to_string(r.failures) +
                           R"(,"path_prefix":"/orvpro/ptz/v1/","method":"PUT"})");
        // Capturing begins after the start has arrived, so the counts below concern the stop and
        // the marker only.
        orvtest::LogCapture log;
        c->doPTZCommand(ZoltPtzControler::PTZUpBtn, false);
        // The fault matches by path prefix and not by command, so its count must be used up by the
        // stop's own attempts before the marker is sent.
        QStringList got = settle(*c, "Continuous");
        EXPECT_EQ(got.takeLast(), "auto_focus");
        EXPECT_EQ(got, r.expected);
        // Failures plus the one that succeeds, capped at four attempts: 2 gives 3 requests, and 4
        // gives 4 instead of 5.
        EXPECT_EQ(requestsTo("/stop_move/invoke"), std::min(r.failures + 1, 4));
        EXPECT_EQ(log.count("[PTZ] PTZStopMove failed (attempt"), r.warnings);
        // The shift doubles the wait with each attempt: i = 1, 2, 3 gives 100, 200, 400. Every
        // such line must occur exactly once.
        for (int i = 1; i <= r.warnings; ++i)
            EXPECT_EQ(log.count(QStringLiteral("(attempt %1 of 3 ), retrying in %2 ms").arg(i).arg(100 << (i - 1))),
                      1);
        EXPECT_EQ(log.count("[PTZ] PTZStopMove FAILED after 3 retries — camera may continue rotating!"), r.critical);
        EXPECT_EQ(log.count("[PTZ] Command failed: Up Stop"), r.failed);
        g_sim->control("DELETE", "/faults");
    }
}

TEST_F(PtzController, ClosingWhileMovingStopsTheCamera)
{
    // Closing the panel, and the controller going away, each while a
    // continuous move runs: the stop is sent before the worker ends.
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "close button");
        g_sim->control("DELETE", "/agent-ops");
        auto c = make("Continuous");
        c->doPTZCommand(ZoltPtzControler::PTZDownRightBtn, true);
        ASSERT_TRUE(received("Continuous", 1));
        if (destroy) {
            c.reset();
        } else {
            // The close button acts here with pressed false, without a release of the direction
            // button before it.
            c->doPTZCommand(ZoltPtzControler::PTZCloseBtn, false);
            // The controller has let its worker go by the time the call returns; the stop is
            // looked for on the camera's side below.
            EXPECT_FALSE(c->hasWorker());
        }
        ASSERT_TRUE(received("Continuous", 2));
        EXPECT_EQ(motion(idOf("Continuous")), QStringList({"start down_right", "stop down_right"}));
        // After reset() the pointer is null, so only the close-button round can go on to a new
        // command.
        if (c) {
            // The next command starts a new worker, and the old one's end
            // does not make the controller forget it.
            c->doPTZCommand(ZoltPtzControler::PTZUpBtn, true);
            ASSERT_TRUE(received("Continuous", 3));
            EXPECT_TRUE(c->hasWorker());
            c->doPTZCommand(ZoltPtzControler::PTZUpBtn, false);
            QStringList got = settle(*c, "Continuous");
            // Skips the first start and stop, compared above, and looks at what the new worker
            // sent.
            EXPECT_EQ(got.mid(2), QStringList({"start up", "stop up", "auto_focus"}));
        }
    }
}

int main(int argc, char** argv)
{
    // PTZ_SCENARIO has to provide the cameras the cases ask for by name, with the capability
    // values listed in the first test.
    return orvtest::runDataServiceTests(argc, argv, PTZ_SCENARIO, g_sim);
}
