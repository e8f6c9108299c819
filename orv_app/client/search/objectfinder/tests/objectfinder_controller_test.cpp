// The object finder's controller over a data service signed in to the
// simulator and the real media engine. The camera records a 7-second clip
// of a still picture with B-frames and a burnt-in frame number (its only
// change), looped from a known midnight,
// a group of pictures a second: the key frame of second s shows
// ((s - start) mod 7) x 25, so a bit cell of the number is a region whose
// content is known at every instant (bit 128 is first set in the frame of
// the sixth second of each cycle).
#include "search/objectfinder/zoltobjectfindercontroller.h"
#include "search/objectfinder/zoltsnapshotprobe.h"
#include "search/objectfinderpictures.h"

#include "objectfinder_sessionsupport.h"
#include "objectfinder_testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>

namespace {


// Milliseconds in a day. The product 86,400,000 still fits in an int, so nothing overflows before
// it is widened to qint64.
constexpr qint64 kDay = 86400 * 1000;
constexpr int kClip = findertest::kClipSeconds;
using findertest::codeFault;
using findertest::frameNumber;
using findertest::kAuthFailed;
using findertest::kNoRecording;
// Midnight UTC three days back: the integer division drops the part of the day that has passed.
// The span therefore begins between 72 and 96 hours ago, which puts the 20 to 56 hours back used
// by the tests inside it. It is worked out once per run, so a run that crosses midnight keeps one
// origin for both the scenario and the expected values.
const qint64 kSpanStart = (QDateTime::currentMSecsSinceEpoch() / kDay - 3) * kDay;

// Binds the shared formula to this program's own start of the recording. For an instant 3.4 s into
// a cycle the second is 3 and the number is 3 x 25 = 75.
int expectedFrame(qint64 t)
{
    return findertest::expectedFrame(kSpanStart, t);
}

// The start of a cycle of the clip (frame 0) some hours back.
qint64 cycleStart(int hoursBack)
{
    const qint64 t = QDateTime::currentMSecsSinceEpoch() - qint64(hoursBack) * 3600 * 1000;
    // Rounds down to a whole number of 7000 ms cycles counted from kSpanStart, so adding n x 1000
    // to the result lands on second n of the clip. The division truncates towards zero, so this
    // holds only for instants at or after kSpanStart.
    return kSpanStart + (t - kSpanStart) / (kClip * 1000) * (kClip * 1000);
}

// The normalised rectangle of cell `cell` of the number strip (224 x 160:
// cells 12 pixels wide from x = 4, 16 rows at the bottom).
QRectF cellRegion(int cell)
{
    // Leaves a margin of 2 pixels on each side of the cell and at the top and bottom of the strip,
    // so neighbouring cells and blurred edges stay out. Cell 7 gives x = 4 + 84 + 2 = 90, 8 pixels
    // wide, and rows 146 to 157.
    return QRectF((4 + 12 * cell + 2) / 224.0, (160 - 14) / 160.0, 8 / 224.0, 12 / 160.0);
}
// The bits start at cell 3. Of the numbers 0, 25, 50, 75, 100, 125 and 150 that key frames show,
// only 150 (128 + 16 + 4 + 2) has this bit set, so the cell turns white once per cycle.
constexpr int kBit128Cell = 3 + 4; // bits from 2048 down: 128 is the fifth
constexpr int kMarkCell = 1;       // always white

// Goes through storeKey because the picture store is shared by all controllers and its keys carry
// the instance id.
QImage stored(const ZoltObjectFinderController& c, const char* key)
{
    return objectfinder::picture(c.storeKey(QString::fromLatin1(key)));
}

int state(const QVariantMap& m)
{
    return findertest::slotState(m);
}

// Adds a wait on the two anchor slots to the signed-in fixture. The condition looks at the present
// state, so a slot that already has the wanted state ends the wait at once. Tests can reuse a slot
// because setAnchorTime moves it to FrameLoading before it returns, which hides the earlier
// outcome.
class FinderController : public findertest::SignedInFinder {
protected:
    bool waitState(ZoltObjectFinderController& c, int slot, int wanted, int ms = 20000)
    {
        return orvtest::waitFor(
            [&] {
                // The map is fetched anew at each poll, since it describes the slot at the moment
                // of the call. Slot 0 is anchor A; any other number is read as anchor B.
                const QVariantMap m = slot == 0 ? c.anchorA() : c.anchorB();
                return state(m) == wanted;
            },
            ms);
    }
};

} // namespace

// Follows one slot through its revisions, then checks that the recording check spares needless
// snapshots and that a newer load replaces an older one.
TEST_F(FinderController, SlotMapsRevisionsSizesAndTheRecordingCheck)
{
    ZoltObjectFinderController c;
    QSignalSpy changedA(&c, &ZoltObjectFinderController::anchorAChanged);
    EXPECT_EQ(c.anchorA().value("rev").toInt(), 1) << "construction set every slot idle once";
    EXPECT_EQ(state(c.presencePreview()), ZoltObjectFinderController::FrameIdle);
    const qint64 t = cycleStart(20) + 3000;
    // Without a channel the call is ignored: no signal is sent and the revision stays at 1.
    c.setAnchorTime(0, double(t));
    EXPECT_EQ(changedA.count(), 0) << "no channel yet";
    c.setChannelID(channel);
    EXPECT_EQ(changedA.count(), 1) << "a new channel resets the slots";
    // Slot numbers other than 0 and 1 are ignored, with no signal and no load for either anchor.
    c.setAnchorTime(2, double(t));
    c.setAnchorTime(-1, double(t));
    EXPECT_EQ(changedA.count(), 1);
    EXPECT_EQ(state(c.anchorB()), ZoltObjectFinderController::FrameIdle);

    c.setAnchorTime(0, double(t) + 0.9); // doubles are truncated
    EXPECT_EQ(state(c.anchorA()), ZoltObjectFinderController::FrameLoading);
    // Doubles near 1.7e12 are spaced about 0.0002 apart, so the added 0.9 really reaches the
    // controller. Rounding would have given t + 1 here.
    EXPECT_EQ(c.anchorA().value("timeMs").toLongLong(), t);
    ASSERT_TRUE(waitState(c, 0, ZoltObjectFinderController::FrameReady)) << state(c.anchorA()) << " requests "
                                                                          << c.probe()->requestCount();
    const QVariantMap ready = c.anchorA();
    // One revision each for construction, the reset by the new channel, FrameLoading and
    // FrameReady.
    EXPECT_EQ(ready.value("rev").toInt(), 4);
    EXPECT_EQ(ready.value("width").toInt(), 224);
    EXPECT_EQ(ready.value("height").toInt(), 160);
    EXPECT_EQ(ready.value("timeMs").toLongLong(), t);
    // The four values read above and the state; an entry added to the map has to be counted here.
    EXPECT_EQ(ready.size(), 5);
    EXPECT_EQ(frameNumber(stored(c, "anchorA")), expectedFrame(t)) << "the frame of that instant, full size";
    EXPECT_TRUE(c.isRecordedAt(double(t)));

    // Before the recording: the check answers, and no snapshot is asked.
    const int requests = c.probe()->requestCount();
    c.setAnchorTime(1, double(kSpanStart - 3600 * 1000));
    ASSERT_TRUE(waitState(c, 1, ZoltObjectFinderController::FrameNoRecording));
    EXPECT_EQ(c.anchorB().value("width").toInt(), 0);
    // The slot settles from the check alone, so an instant outside the recording costs no request
    // to the media engine.
    EXPECT_EQ(c.probe()->requestCount(), requests);
    EXPECT_FALSE(c.isRecordedAt(double(kSpanStart - 3600 * 1000)));

    // Two loads at once: the later wins, only its frame is asked; one rev per change.
    const int rev = c.anchorB().value("rev").toInt();
    // The second call comes before the event loop has run, so the first load is replaced while its
    // check is still open and never gets as far as a snapshot.
    c.setAnchorTime(1, double(t + 1000));
    c.setAnchorTime(1, double(t + 2000));
    ASSERT_TRUE(waitState(c, 1, ZoltObjectFinderController::FrameReady));
    // Gives a late answer to the first load time to arrive, so that the checks below would notice
    // it overwriting the slot.
    orvtest::pump(300);
    EXPECT_EQ(c.anchorB().value("timeMs").toLongLong(), t + 2000);
    // Two changes to FrameLoading and one to FrameReady. A fourth would mean that the replaced
    // load had still reported.
    EXPECT_EQ(c.anchorB().value("rev").toInt(), rev + 3);
    EXPECT_EQ(c.probe()->requestCount(), requests + 1);
    EXPECT_EQ(frameNumber(stored(c, "anchorB")), expectedFrame(t + 2000));
}

// The recording check can only save a request; it is no condition for one. With no answer in time,
// or no way to ask, the slot goes on to the snapshot.
TEST_F(FinderController, TimelineCheckTimingOutStillFetchesTheFrame)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    // Zero leaves the check no time to answer, so the slot has to take the timeout path. It must
    // be set before the load that is to use it.
    c.setTimelineCheckTimeoutMs(0);
    const qint64 t = cycleStart(21) + 1000;
    c.setAnchorTime(0, double(t));
    EXPECT_EQ(state(c.anchorA()), ZoltObjectFinderController::FrameLoading);
    ASSERT_TRUE(waitState(c, 0, ZoltObjectFinderController::FrameReady));
    EXPECT_EQ(frameNumber(stored(c, "anchorA")), expectedFrame(t));

    // A channel the data service does not know: no check, the frame is asked at once.
    ZoltObjectFinderController unknown;
    unknown.setChannelID(QStringLiteral("nosuch_9"));
    // With nothing known about the channel's recording, the instant counts as recorded, so that
    // the snapshot decides.
    EXPECT_TRUE(unknown.isRecordedAt(double(t)));
    unknown.setAnchorTime(0, double(t));
    // Read without running the event loop, so the request must have been made inside setAnchorTime
    // itself.
    EXPECT_EQ(unknown.probe()->requestCount(), 1);
}

// The instant is recorded, so the check lets each load through and the outcome comes from the
// snapshot's own error code. Only the "no recording" code leads to FrameNoRecording; the
// authentication code ends in FrameFailed.
TEST_F(FinderController, SlotFailuresByReason)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    const qint64 t = cycleStart(22);
    const struct {
        int code;
        int state;
    } cases[] = {{kNoRecording, ZoltObjectFinderController::FrameNoRecording},
                 {kAuthFailed, ZoltObjectFinderController::FrameFailed}};
    for (const auto& k : cases) {
        fault(codeFault(k.code));
        // The same instant is asked for in both rounds; the repeat starts a new load and does not
        // keep the earlier outcome.
        c.setAnchorTime(0, double(t));
        ASSERT_TRUE(waitState(c, 0, k.state));
        EXPECT_EQ(c.anchorA().value("width").toInt(), 0);
        EXPECT_EQ(c.anchorA().value("height").toInt(), 0);
        // A failed slot keeps the instant it was asked for while its size is zero, so it can still
        // be told which time failed.
        EXPECT_EQ(c.anchorA().value("timeMs").toLongLong(), t);
    }
}

// Pictures of all controllers lie in one store and are told apart only by the instance id in the
// key. A reset therefore has to remove its own keys and no others, and must also disown loads that
// are still under way.
TEST_F(FinderController, InstancesKeepApartAndResetClearsOnlyItsOwn)
{
    ZoltObjectFinderController one, two;
    EXPECT_NE(one.instanceId(), two.instanceId());
    EXPECT_EQ(one.storeKey("anchorA"), QString::number(one.instanceId()) + "/anchorA");
    one.setChannelID(channel);
    two.setChannelID(channel);
    const qint64 t = cycleStart(23);
    one.setAnchorTime(0, double(t + 1000));
    two.setAnchorTime(0, double(t + 4000));
    ASSERT_TRUE(waitState(one, 0, ZoltObjectFinderController::FrameReady));
    ASSERT_TRUE(waitState(two, 0, ZoltObjectFinderController::FrameReady));
    // Second 1 of the cycle shows 1 x 25, and second 4 shows 4 x 25 below; different frames reveal
    // any mix-up between the two stores.
    EXPECT_EQ(frameNumber(stored(one, "anchorA")), 25);
    EXPECT_EQ(frameNumber(stored(two, "anchorA")), 100);

    QSignalSpy search(&one, &ZoltObjectFinderController::searchStateChanged);
    // Leaves a load unanswered on purpose, so that the reset below has something to drop.
    one.setAnchorTime(1, double(t + 5000));
    one.reset();
    EXPECT_EQ(search.count(), 1);
    for (const QVariantMap& m : {one.anchorA(), one.anchorB(), one.presenceRef(), one.presenceOcc(), one.presencePreview()}) {
        EXPECT_EQ(state(m), 0);
        EXPECT_EQ(m.value("timeMs").toLongLong(), 0);
    }
    {
        // The store is read under its mutex, and the inner block releases it before the event loop
        // is run again. The slash in the prefix matters: without it, instance 1 would also match
        // the keys of instance 12.
        QMutexLocker lock(&objectfinder::pictureMutex());
        for (const QString& key : objectfinder::pictures().keys())
            EXPECT_FALSE(key.startsWith(QString::number(one.instanceId()) + "/")) << key.toStdString();
    }
    EXPECT_FALSE(stored(two, "anchorA").isNull()) << "the other instance keeps its pictures";
    // Long enough for the answer to the load begun before the reset to come in; the slot must
    // still be idle afterwards.
    orvtest::pump(1500);
    EXPECT_EQ(state(one.anchorB()), 0) << "the old load's answer is dropped";
    EXPECT_EQ(one.channelID(), channel);
    // The same channel again changes nothing.
    one.setAnchorTime(0, double(t + 2000));
    // Had this call reset the slots as a new channel does, the load just started would be gone and
    // the slot idle.
    one.setChannelID(channel);
    EXPECT_EQ(state(one.anchorA()), ZoltObjectFinderController::FrameLoading);
}

// Walks a whole search from two anchor frames to the two result pictures. Anchor A shows number 0
// with the bit off, anchor B shows 150 with it on, and each probe halves the range that holds the
// change.
TEST_F(FinderController, BoundarySearchPinpointsTheBitChange)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    const qint64 a = cycleStart(24);
    const qint64 b = a + 6000;
    loadAnchors(c, a, b);
    // The spies are attached before the search starts, so the first probe and both pictures are
    // counted.
    QSignalSpy probes(&c, &ZoltObjectFinderController::probeCompleted);
    QSignalSpy images(&c, &ZoltObjectFinderController::resultImagesChanged);
    const QRectF r = cellRegion(kBit128Cell);
    ASSERT_TRUE(c.startSearch(r.x(), r.y(), r.width(), r.height()));
    EXPECT_EQ(c.searchState(), ZoltObjectFinderController::SearchRunning);
    EXPECT_FALSE(c.startSearch(r.x(), r.y(), r.width(), r.height())) << "one run at a time";
    ASSERT_TRUE(orvtest::waitFor([&] { return c.searchState() == ZoltObjectFinderController::SearchDone; }, 30000));
    // A snapshot shows the key frame of the second holding the instant: the
    // bit is off in every frame asked before second 6 of the cycle and on
    // from it, so the change lies in (lo, hi].
    const qint64 lo = qint64(c.resultLoMs()), hi = qint64(c.resultHiMs());
    EXPECT_LT(lo, a + 6000);
    EXPECT_GE(hi, a + 6000);
    EXPECT_LE(hi - lo, 1000);
    // The probes at 3000, 4500 and 5250 ms show 75, 100 and 125, all with the bit off, so each one
    // becomes the new lower end. The range shrinks from 6000 to 3000, 1500 and 750 ms, and 750 is
    // within the one second at which the search ends.
    EXPECT_EQ(c.resultProbeCount(), 3);
    ASSERT_EQ(probes.count(), 3);
    const qint64 probeTimes[] = {a + 3000, a + 4500, a + 5250};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(probes[i][0].toInt(), i + 1);
        EXPECT_EQ(probes[i][3].toLongLong(), probeTimes[i]) << i;
        EXPECT_TRUE(probes[i][2].toBool()) << i;
    }
    EXPECT_DOUBLE_EQ(probes[0][1].toDouble(), 0.5);
    // The last argument is the width of the range still left after the probe, 750 ms for the third
    // one.
    EXPECT_EQ(probes[2][4].toLongLong(), hi - lo);
    EXPECT_EQ(c.probeRev(), 3);
    EXPECT_FALSE(stored(c, "probe").isNull());
    const QVariantMap region = c.searchRegion();
    EXPECT_NEAR(region.value("x").toDouble(), r.x(), 1e-12);
    // SearchDone is reached before the pictures of the two ends are there; each of them arrives
    // with its own signal, so they need a wait of their own.
    ASSERT_TRUE(orvtest::waitFor([&] { return images.count() == 2; }, 20000));
    EXPECT_EQ(c.resultLoRev(), 1);
    EXPECT_EQ(c.resultHiRev(), 1);
    EXPECT_EQ(frameNumber(stored(c, "resultLo")), expectedFrame(lo));
    // The upper end never moved from a + 6000, which is second 6 of the cycle: 6 x 25 = 150.
    EXPECT_EQ(frameNumber(stored(c, "resultHi")), 150);
}

// Separates two kinds of refusal. Missing or badly ordered anchors and an empty region only return
// false, while a region whose content does not differ between the two frames also sends
// searchRefused. Neither kind changes the search state.
TEST_F(FinderController, SearchRefusals)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    const qint64 a = cycleStart(25);
    QSignalSpy refused(&c, &ZoltObjectFinderController::searchRefused);
    // This local spy hides the helper function of the same name for the rest of the test.
    QSignalSpy state(&c, &ZoltObjectFinderController::searchStateChanged);
    const QRectF r = cellRegion(kBit128Cell);
    EXPECT_FALSE(c.startSearch(r.x(), r.y(), r.width(), r.height())) << "no frames";
    loadAnchors(c, a + 6000, a);
    EXPECT_FALSE(c.startSearch(r.x(), r.y(), r.width(), r.height())) << "anchors in the wrong order";
    loadAnchors(c, a, a);
    EXPECT_FALSE(c.startSearch(r.x(), r.y(), r.width(), r.height())) << "equal times";
    loadAnchors(c, a, a + 6000);
    EXPECT_FALSE(c.startSearch(1.0, 0.5, 0.2, 0.2)) << "nothing left of the region at x = 1";
    EXPECT_FALSE(c.startSearch(0.2, 0.5, 0.0, 0.2));
    // The five attempts above failed on their input alone, so neither the refusal signal nor a
    // state change may have been sent.
    EXPECT_EQ(refused.count(), 0);
    EXPECT_EQ(state.count(), 0);

    // The always-white mark looks the same in both frames.
    const QRectF mark = cellRegion(kMarkCell);
    EXPECT_FALSE(c.startSearch(mark.x(), mark.y(), mark.width(), mark.height()));
    EXPECT_EQ(refused.count(), 1);
    // Black and white cells carry no chroma: refused under "ignore lighting".
    c.setIgnoreLighting(true);
    EXPECT_FALSE(c.startSearch(r.x(), r.y(), r.width(), r.height()));
    EXPECT_EQ(refused.count(), 2);
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(c.searchState(), ZoltObjectFinderController::SearchIdle);

    // A region past the right edge is cut at it, and accepted.
    c.setIgnoreLighting(false);
    ASSERT_TRUE(c.startSearch(r.x(), r.y(), 5.0, r.height()));
    // The region starts at 90 / 224, about 0.402, so a width of 5.0 is cut to about 0.598.
    EXPECT_NEAR(c.searchRegion().value("w").toDouble(), 1.0 - r.x(), 1e-12);
    c.stopSearch();
    // Stopping takes effect at once, without running the event loop, and leaves no outcome behind.
    EXPECT_EQ(c.searchState(), ZoltObjectFinderController::SearchIdle);
}

// Checks the texts given for a failed probe and for a refinement that cannot start. They are
// compared word for word, so rewording one in the controller means changing it here.
TEST_F(FinderController, FailedProbeAndRefinementTexts)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    const qint64 a = cycleStart(26);
    loadAnchors(c, a, a + 6000);
    QSignalSpy failed(&c, &ZoltObjectFinderController::searchFailed);
    QSignalSpy refineFailed(&c, &ZoltObjectFinderController::refineFailed);
    // Set only after both anchors are loaded, because they come from snapshots too and would have
    // met the fault themselves.
    fault(codeFault(kNoRecording));
    const QRectF r = cellRegion(kBit128Cell);
    ASSERT_TRUE(c.startSearch(r.x(), r.y(), r.width(), r.height()));
    c.refineBoundary(double(a), double(a + 1000));
    // The refusal is signalled inside the call, and the running search is not disturbed: it goes
    // on to fail for its own reason below.
    ASSERT_EQ(refineFailed.count(), 1);
    EXPECT_EQ(refineFailed[0][0].toString(), "Another search is still running.");
    ASSERT_TRUE(orvtest::waitFor([&] { return c.searchState() == ZoltObjectFinderController::SearchFailed; }, 20000));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), "No recording at the probe timestamp.");

    fault(codeFault(kAuthFailed));
    // A failed search does not block the next one, and the anchors are still usable, so no reload
    // is needed in between.
    ASSERT_TRUE(c.startSearch(r.x(), r.y(), r.width(), r.height()));
    ASSERT_TRUE(orvtest::waitFor([&] { return failed.count() == 2; }, 20000));
    EXPECT_EQ(failed[1][0].toString(), "Snapshot request failed (0xd104010a / 0x93010006).");

    // Without classified samples nothing can be refined.
    c.refineBoundary(double(a), double(a + 60000));
    c.refineBoundary(double(a + 60000), double(a));
    ASSERT_EQ(refineFailed.count(), 3);
    EXPECT_EQ(refineFailed[1][0].toString(), "Both sides of the change need a captured frame to compare against.");
    // The reversed range gets the same text as the one in the right order, because neither end has
    // a captured frame.
    EXPECT_EQ(refineFailed[2][0].toString(), refineFailed[1][0].toString());
    EXPECT_EQ(c.searchState(), ZoltObjectFinderController::SearchFailed) << "state unchanged";
}

// Stopping a search drops only the search's own request: a slot frame
// asked meanwhile still arrives.
TEST_F(FinderController, StopSearchSparesSlotLoads)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    const qint64 a = cycleStart(27);
    loadAnchors(c, a, a + 6000);
    // Holds up a single snapshot, the search's first probe, for 1.5 s. That leaves time to queue
    // the slot's frame and stop the search while the probe is still under way.
    fault(R"({"kind":"slow","delay":1.5,"cmd":"snapshot","count":1})");
    const QRectF r = cellRegion(kBit128Cell);
    ASSERT_TRUE(c.startSearch(r.x(), r.y(), r.width(), r.height()));
    c.setAnchorTime(0, double(a + 2000));
    // Requests are served one at a time, so a count of 1 shows that the probe is still running and
    // the slot's frame is behind it.
    ASSERT_TRUE(orvtest::waitFor([&] { return c.probe()->queuedCount() == 1; }, 10000)) << "the slot's frame waits";
    c.stopSearch();
    EXPECT_EQ(c.searchState(), ZoltObjectFinderController::SearchIdle);
    ASSERT_TRUE(waitState(c, 0, ZoltObjectFinderController::FrameReady));
    EXPECT_EQ(frameNumber(stored(c, "anchorA")), 50);
    // Longer than the 1.5 s delay, so the held-up reply has had its chance to arrive before
    // probeRev is checked.
    orvtest::pump(2000);
    EXPECT_EQ(c.probeRev(), 0) << "the stopped search's probe was dropped";
}

// Runs the presence analysis on samples read from a JSON file, with neither a channel nor
// snapshots, and checks the counts against the labels stored with the samples.
TEST_F(FinderController, FixtureErrorsAndDefaults)
{
    QTemporaryDir dir;
    // The file is flushed and closed when f goes out of scope, before runFixture opens the
    // returned path. Opening for writing only also truncates, so bad.json can be reused for every
    // body.
    const auto write = [&](const char* name, const QByteArray& body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(body);
        return path;
    };
    ZoltObjectFinderController c;
    const QString missing = dir.filePath("nothing.json");
    EXPECT_EQ(c.runFixture(missing), (QVariantMap{{"error", "cannot open " + missing}}));
    for (const char* body : {"[]", "{}", "not json"})
        EXPECT_EQ(c.runFixture(write("bad.json", body)), (QVariantMap{{"error", "invalid fixture"}})) << body;

    // Made-up frames analysed as a scan would: a textured empty scene, the
    // same with a flat box, at 5-minute samples.
    QImage scene(320, 180, QImage::Format_RGB32);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            scene.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y) % 256, (y * 11) % 256));
    // A cheap copy that shares its pixels until the painter below writes to it; the scene itself
    // keeps its texture.
    QImage boxed = scene;
    // The box fills the region, which is large enough (over a tenth of the
    // frame) to be left out of the lighting feature.
    QPainter(&boxed).fillRect(QRect(100, 60, 120, 90), QColor(30, 200, 60));
    // 120 x 90 pixels of 320 x 180, which is 18.75 percent of the frame.
    const QRectF region(100, 60, 120, 90);
    const char* labels[] = {"empty", "empty", "person", "person", "empty", "", "empty", "whatever"};
    // What the frames really show. It parts from the labels only at the last sample, where a box
    // carries a label that stands for no known state.
    const bool box[] = {false, false, true, true, false, false, false, true};
    QJsonArray samples;
    // Rounded down to a multiple of five minutes, here 1,699,999,800,000, so that the samples lie
    // on unit boundaries.
    const qint64 start = 1'700'000'000'000 / 300000 * 300000;
    for (int i = 0; i < 8; ++i) {
        const QImage& frame = box[i] ? boxed : scene;
        QJsonArray luma;
        for (float v : lumaDescriptor(frame, region))
            luma.append(double(v) + 0.001 * i); // a camera's noise
        // The index is deliberately not the position: reference 10 is the first sample, an empty
        // scene, and occupied index 12 is the third, with the box. Reference 99 matches no sample
        // and is passed over.
        samples.append(QJsonObject{{"index", 10 + i},
                                   {"requestedMs", double(start + i * 300000)},
                                   {"regimeFeature", regimeFeature(frame, region)},
                                   {"luma", luma},
                                   {"label", labels[i]}});
    }
    QJsonObject root{{"unitMinutes", 5},
                     {"startMs", double(start)},
                     {"endMs", double(start + 8 * 300000)},
                     {"samples", samples},
                     {"referenceIndexes", QJsonArray{10, 99}},
                     {"occupiedIndex", 12}};
    QVariantMap r = c.runFixture(write("scan.json", QJsonDocument(root).toJson()));
    EXPECT_EQ(r.value("samples").toInt(), 8);
    // The sample with the empty label is left out of the count, though it is still classified.
    EXPECT_EQ(r.value("labelled").toInt(), 7);
    // The last sample's odd label counts as "undetermined"; it is a clear box.
    EXPECT_EQ(r.value("correct").toInt(), 6);
    EXPECT_DOUBLE_EQ(r.value("accuracy").toDouble(), 6.0 / 7);
    std::printf("fixture of made-up frames: accuracy %.3f (%d of %d)\n", r.value("accuracy").toDouble(),
                r.value("correct").toInt(), r.value("labelled").toInt());
    // Each sample stands for one unit of five minutes: the box is in samples 2, 3 and 7, counted
    // from 0, and the other five are empty.
    EXPECT_EQ(r.value("personMs").toDouble(), 3 * 300000.0);
    EXPECT_EQ(r.value("emptyMs").toDouble(), 5 * 300000.0);
    EXPECT_EQ(r.value("undeterminedMs").toDouble(), 0.0);
    // Empty to person at sample 2, back to empty at 4, and to person again at 7.
    EXPECT_EQ(r.value("stateChanges").toInt(), 3);
    EXPECT_FALSE(r.value("regimeSplitFound").toBool());
    EXPECT_FALSE(r.contains("error"));

    // No labels: nothing counted; unknown reference indexes: unseeded and uncalibrated.
    for (QJsonValueRef s : samples) {
        QJsonObject o = s.toObject();
        o.remove("label");
        // The object is a copy, so the change has to be written back through the reference. The
        // array in root is a copy as well, which is why it is assigned again below.
        s = o;
    }
    root["samples"] = samples;
    root["referenceIndexes"] = QJsonArray{99};
    r = c.runFixture(write("unlabelled.json", QJsonDocument(root).toJson()));
    EXPECT_EQ(r.value("labelled").toInt(), 0);
    EXPECT_EQ(r.value("correct").toInt(), 0);
    // With nothing labelled the quotient would be 0 / 0; the accuracy is given as 0, not as NaN.
    EXPECT_EQ(r.value("accuracy").toDouble(), 0.0);
    // Without a usable reference no sample can be told empty or occupied, so all eight units are
    // undetermined even though the occupied index is still valid.
    EXPECT_EQ(r.value("undeterminedMs").toDouble(), 8 * 300000.0);
}

// Uses no session: the plan is plain arithmetic on times, and the controller works it out even
// without a channel.
TEST(PresencePlan, PlansUnitsAndFallback)
{
    using C = ZoltObjectFinderController;
    // A full hour in UTC, so it is a boundary for all the units tried and the sample counts can be
    // worked out by hand.
    const qint64 ten = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    struct Row {
        const char* name;
        qint64 start, end;
        int unit;
        int samples;
        // 0 when the plan can run, 1 for an invalid range or unit, 2 for a range too long for its
        // unit, 3 for too many samples.
        int violation;
    };
    // Samples are the unit boundaries in [start, end). Six hours at one minute have 360; one
    // millisecond more lets in the boundary at six hours and makes 361. At two minutes, 1601
    // minutes hold the boundaries 0, 2 and so on to 1600, which is 801. A range between two
    // boundaries is valid but has no samples.
    const Row rows[] = {
        {"6 h at 1 min", ten, ten + 6 * hour, 1, 360, 0},
        {"6 h + 1 ms at 1 min", ten, ten + 6 * hour + 1, 1, 361, 2},
        {"800 min at 1 min", ten, ten + 800 * 60000, 1, 800, 2},
        {"800 min at 2 min", ten, ten + 800 * 60000, 2, 400, 0},
        {"1601 min at 2 min: budget", ten, ten + 1601 * 60000, 2, 801, 3},
        {"10:00:30 to 10:05:00", ten + 30000, ten + 5 * 60000, 1, 4, 0},
        {"no unit boundary inside", ten + 10000, ten + 50000, 1, 0, 0},
        {"empty range", ten, ten, 1, 0, 1},
        {"reversed range", ten + 1, ten, 5, 0, 1},
        {"unit 0", ten, ten + hour, 0, 0, 1},
    };
    for (const Row& r : rows) {
        const C::ScanPlan p = C::planPresenceScan(r.start, r.end, r.unit);
        EXPECT_EQ(p.sampleCount, r.samples) << r.name;
        EXPECT_EQ(p.violation, r.violation) << r.name;
    }
    const C::ScanPlan four = C::planPresenceScan(ten + 30000, ten + 5 * 60000, 1);
    EXPECT_EQ(four.instants, (QList<qint64>{ten + 60000, ten + 120000, ten + 180000, ten + 240000}));
    const C::ScanPlan six = C::planPresenceScan(ten, ten + 6 * hour, 1);
    EXPECT_EQ(six.estimatedVerifySamples, 54);
    // 54 is 15 percent of 360, and each sample is reckoned at 520 ms: 414 x 520 = 215,280 ms, a
    // little over three and a half minutes.
    EXPECT_EQ(six.estimatedMs, (360 + 54) * 520);
    EXPECT_EQ(six.capMs, 21600000);
    // The cap grows with the unit: 800 samples of five minutes make 240,000,000 ms. One minute is
    // held to six hours, well below its own 800 samples.
    EXPECT_EQ(C::planPresenceScan(ten, ten + hour, 5).capMs, 5 * 48000000LL);

    ZoltObjectFinderController c;
    QSignalSpy plan(&c, &ZoltObjectFinderController::presencePlanChanged);
    EXPECT_EQ(c.presenceUnit(), 5);
    EXPECT_TRUE(c.presencePlan().isEmpty());
    c.setPresenceUnit(1);
    c.setPresenceRange(double(ten), double(ten + 6 * hour + 1));
    EXPECT_EQ(c.presenceUnit(), 2) << "moved to the first unit that fits";
    EXPECT_TRUE(c.presencePlan().value("unitFallback").toBool());
    EXPECT_EQ(c.presencePlan().value("violation").toString(), "");
    // Every second minute from 0 to 360, both included, because the range ends one millisecond
    // after the last one.
    EXPECT_EQ(c.presencePlan().value("sampleCount").toInt(), 181);
    const QVariantList options = c.unitOptions();
    ASSERT_EQ(options.size(), 5);
    const QVariantMap one = options[0].toMap();
    EXPECT_EQ(one.value("minutes").toInt(), 1);
    EXPECT_FALSE(one.value("available").toBool());
    EXPECT_EQ(one.value("reason").toString(), "range-cap");
    EXPECT_EQ(one.value("capMs").toDouble(), 21600000.0);
    EXPECT_TRUE(options[1].toMap().value("available").toBool());
    EXPECT_EQ(options[4].toMap().value("capMs").toDouble(), 480000000.0);

    const int before = plan.count();
    c.setPresenceUnit(4);
    EXPECT_EQ(plan.count(), before) << "not a unit option";
    EXPECT_EQ(c.presenceUnit(), 2);
    c.setPresenceUnit(3);
    EXPECT_EQ(plan.count(), before + 1);
    EXPECT_EQ(c.presenceUnit(), 3);
    // Choosing a unit that fits clears the mark left by the automatic move.
    EXPECT_FALSE(c.presencePlan().value("unitFallback").toBool());

    c.setPresenceRange(double(ten), double(ten));
    EXPECT_EQ(c.presencePlan().value("violation").toString(), "invalid-range");
    EXPECT_EQ(c.presencePlan().value("sampleCount").toInt(), 0);
    for (const QVariant& o : c.unitOptions()) {
        EXPECT_FALSE(o.toMap().value("available").toBool());
        // No reason is given, since no choice of unit could make an empty range usable.
        EXPECT_EQ(o.toMap().value("reason").toString(), "");
    }
}

namespace {

// Cells 0 to 7 of the number strip: the marks and the bits from 2048 to
// 128; of these only bit 128 is ever set (the frame of the cycle's sixth
// second), so the region is "empty" or "occupied".
QRectF presenceRegionRect()
{
    // Eight cells of 12 pixels from x = 4, with the 2-pixel margin kept only above and below.
    return QRectF(4 / 224.0, 146 / 160.0, 96 / 224.0, 12 / 160.0);
}

// True for one second in seven. The instant must not lie before kSpanStart: the remainder of a
// negative number is zero or negative in C++, so it could never equal 6.
bool occupiedAt(qint64 t)
{
    return ((t - kSpanStart) / 1000) % kClip == 6;
}

// Prepares presence scans whose outcome can be computed beforehand with occupiedAt. The reference
// and occupied frames come from a fixed place 40 hours back, so they load even when the range to
// scan lies outside the recording.
class PresenceScan : public FinderController {
protected:
    // A controller with the reference (cycle second 0), the occupied frame
    // (second 6), the region and the range [start, start + minutes).
    void prepare(ZoltObjectFinderController& c, qint64 start, int minutes, int unit)
    {
        // Must come first, because a new channel resets the slots and would drop frames already
        // asked for.
        c.setChannelID(channel);
        const qint64 cycle = cycleStart(40);
        c.setPresenceReferenceTime(double(cycle));
        c.setPresenceOccupiedTime(double(cycle + 6000));
        // The two snapshots this waits for are the 2 in the request counts of the tests. A failed
        // ASSERT here leaves only prepare; the calling test carries on.
        ASSERT_TRUE(orvtest::waitFor([&] {
            return state(c.presenceRef()) == ZoltObjectFinderController::FrameReady &&
                   state(c.presenceOcc()) == ZoltObjectFinderController::FrameReady;
        }, 20000));
        EXPECT_EQ(c.calibration().value("state").toString(), "none") << "no region yet";
        const QRectF r = presenceRegionRect();
        c.setPresenceRegionRect(r.x(), r.y(), r.width(), r.height());
        c.setPresenceUnit(unit);
        c.setPresenceRange(double(start), double(start + minutes * 60000LL));
    }
    bool waitScan(ZoltObjectFinderController& c, int wanted, int ms = 60000)
    {
        return orvtest::waitFor([&] { return c.scanState() == wanted; }, ms);
    }
    static qint64 alignedStart(int hoursBack, qint64 unitMs)
    {
        // Rounded down to a whole unit so that the first sample is the start itself. Otherwise the
        // samples would not fall on start + k x unit, where the tests evaluate occupiedAt.
        return (QDateTime::currentMSecsSinceEpoch() - qint64(hoursBack) * 3600 * 1000) / unitMs * unitMs;
    }
};

qint64 presentFrom(const QVariantMap& result)
{
    return qint64(result.value("presentMs").toDouble());
}

} // namespace

// Compares a scan of 30 samples with the schedule of the clip, then marks an occupied minute as
// empty and checks that this correction lasts. A minute is 60 s, which is 4 more than a multiple
// of 7, so every seventh sample falls on the occupied second and 30 samples hold at least four.
TEST_F(PresenceScan, CalibrationAndAOneMinuteScanFollowTheSchedule)
{
    ZoltObjectFinderController c;
    const qint64 start = alignedStart(50, 60000);
    prepare(c, start, 30, 1);
    const QVariantMap cal = c.calibration();
    // One cell of eight turns white: a clear distance, a small changed share.
    EXPECT_EQ(cal.value("state").toString(), "weak");
    EXPECT_GE(cal.value("distance").toDouble(), 0.08);
    // One of eight cells is 12.5 percent of the region's width, under the 15 percent checked here.
    EXPECT_LT(cal.value("changedFrac").toDouble(), 0.15);

    QSignalSpy states(&c, &ZoltObjectFinderController::scanStateChanged);
    c.startPresenceScan();
    EXPECT_EQ(c.scanState(), ZoltObjectFinderController::ScanCovering);
    EXPECT_EQ(c.scanTotal(), 30);
    ASSERT_TRUE(waitScan(c, ZoltObjectFinderController::ScanDone));
    EXPECT_EQ(c.scanDone(), 30);
    EXPECT_EQ(states.count(), 3) << "Covering, Collecting, Done (no verification at 1 min)";
    EXPECT_EQ(c.probe()->requestCount(), 2 + 30);

    qint64 expectedPresent = 0;
    for (int m = 0; m < 30; ++m)
        if (occupiedAt(start + m * 60000LL))
            expectedPresent += 60000;
    const QVariantMap r = c.presenceResult();
    // Guards against a comparison of zero with zero, and makes sure that the search below finds an
    // occupied minute.
    ASSERT_GT(expectedPresent, 0);
    EXPECT_EQ(presentFrom(r), expectedPresent);
    EXPECT_EQ(qint64(r.value("emptyMs").toDouble()), 30 * 60000LL - expectedPresent);
    EXPECT_EQ(r.value("undeterminedMs").toDouble(), 0.0);
    const QVariantList segments = r.value("segments").toList();
    for (const QVariant& v : segments) {
        const QVariantMap seg = v.toMap();
        const qint64 s = qint64(seg.value("startMs").toDouble());
        EXPECT_EQ(seg.value("state").toString(), occupiedAt(s) ? "present" : "empty") << s;
    }
    EXPECT_EQ(r.value("resolutionMinutes").toDouble(), 1.0);
    EXPECT_FALSE(r.value("keyframeLimited").toBool());

    // An occupied minute marked empty: every occupied sample matches the new reference.
    qint64 occupiedMinute = -1;
    for (int m = 0; m < 30 && occupiedMinute < 0; ++m)
        if (occupiedAt(start + m * 60000LL))
            occupiedMinute = start + m * 60000LL;
    EXPECT_FALSE(c.markEmptyAt(double(start + 30 * 60000LL))) << "no sample covers it";
    // Any instant within the minute will do, as the sample at its start covers it. The result is
    // already recomputed when the call returns, as the next line shows.
    ASSERT_TRUE(c.markEmptyAt(double(occupiedMinute + 30000)));
    EXPECT_EQ(presentFrom(c.presenceResult()), 0);

    // The seed survives a stopped scan and holds for the next one.
    c.startPresenceScan();
    c.stopPresenceScan();
    // A stopped scan goes back to idle and leaves no partial result.
    EXPECT_EQ(c.scanState(), ZoltObjectFinderController::ScanIdle);
    EXPECT_TRUE(c.presenceResult().isEmpty());
    c.startPresenceScan();
    ASSERT_TRUE(waitScan(c, ZoltObjectFinderController::ScanDone));
    // Nothing was marked during this run, so the zero comes from the reference added earlier.
    EXPECT_EQ(presentFrom(c.presenceResult()), 0);
    c.stopPresenceScan();
    EXPECT_EQ(c.scanState(), ZoltObjectFinderController::ScanDone) << "stopping a finished scan does nothing";
}

// At 5 minutes every state change is verified by four frames a minute
// apart; an occupied second between empty minutes is a transient.
TEST_F(PresenceScan, VerificationCorrectsTransients)
{
    ZoltObjectFinderController c;
    const qint64 start = alignedStart(52, 300000);
    prepare(c, start, 60, 5);
    int occupied = 0;
    // Five minutes are 300 s, 6 more than a multiple of 7, so the second of the cycle goes back by
    // one from sample to sample. Twelve samples hold one or two occupied ones, seven apart and
    // never side by side.
    for (int k = 0; k < 12; ++k)
        occupied += occupiedAt(start + k * 300000LL) ? 1 : 0;
    ASSERT_GT(occupied, 0);
    QSignalSpy states(&c, &ZoltObjectFinderController::scanStateChanged);
    c.startPresenceScan();
    ASSERT_TRUE(orvtest::waitFor([&] { return c.scanState() == ZoltObjectFinderController::ScanVerifying; }, 60000));
    ASSERT_TRUE(waitScan(c, ZoltObjectFinderController::ScanDone));
    // Covering, Collecting, Verifying and Done.
    EXPECT_EQ(states.count(), 4);
    const QVariantMap r = c.presenceResult();
    // The frames between two samples count for the earlier one, so an
    // occupied last sample has none of its own and stays present.
    const bool last = occupiedAt(start + 11 * 300000LL), first = occupiedAt(start);
    EXPECT_EQ(r.value("transientCount").toInt(), occupied - (last ? 1 : 0));
    // The verify frames after an occupied sample fall on seconds 3, 0, 4 and 1, and those before
    // it on 4, 1, 5 and 2, all of them empty. Only an occupied last sample keeps its five minutes.
    EXPECT_EQ(presentFrom(r), last ? 300000 : 0);
    EXPECT_EQ(r.value("unverifiedBoundaries").toInt(), 0);
    // Each occupied sample makes two boundaries of four verify frames (one at either end of the range).
    const int boundaries = 2 * occupied - (last ? 1 : 0) - (first ? 1 : 0);
    // Two for the reference and occupied frames, twelve samples and the verify frames. With one
    // occupied sample inside the range that is 2 + 12 + 8 = 22.
    EXPECT_EQ(c.probe()->requestCount(), 2 + 12 + 4 * boundaries);
}

TEST_F(PresenceScan, NothingRecordedAuthFailureAndPreconditions)
{
    ZoltObjectFinderController c;
    // The whole range ends two hours before the recording starts.
    prepare(c, kSpanStart - 3 * 3600 * 1000, 60, 5);
    const int requests = c.probe()->requestCount();
    c.startPresenceScan();
    ASSERT_TRUE(waitScan(c, ZoltObjectFinderController::ScanDone));
    EXPECT_EQ(c.probe()->requestCount(), requests) << "no snapshot outside the recording";
    // All twelve units of five minutes. Having nothing to look at is a result, not a failure: the
    // scan still ends in ScanDone.
    EXPECT_EQ(c.presenceResult().value("noRecordingMs").toDouble(), 3600000.0);
    EXPECT_EQ(c.presenceResult().value("classifiedMs").toDouble(), 0.0);

    // The session's authentication lapses during the collect phase.
    QSignalSpy failed(&c, &ZoltObjectFinderController::presenceScanFailed);
    c.setPresenceRange(double(alignedStart(54, 300000)), double(alignedStart(54, 300000) + 3600000));
    // Set after prepare, so the reference frames are already in place and the fault meets the
    // scan's own snapshots.
    fault(codeFault(kAuthFailed));
    c.startPresenceScan();
    ASSERT_TRUE(waitScan(c, ZoltObjectFinderController::ScanFailed));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), "The session is no longer authenticated; the scan was stopped.");
    EXPECT_TRUE(c.presenceResult().isEmpty());

    // Refused silently: no region; an invalid plan.
    c.setPresenceRegionRect(0, 0, 0, 0);
    EXPECT_TRUE(c.presenceRegion().isEmpty());
    EXPECT_EQ(c.calibration().value("state").toString(), "none");
    c.startPresenceScan();
    // Still the state left by the scan before; a refused start does not touch it.
    EXPECT_EQ(c.scanState(), ZoltObjectFinderController::ScanFailed);
    const QRectF r = presenceRegionRect();
    c.setPresenceRegionRect(r.x(), r.y(), r.width(), r.height());
    // An empty range, which the plan reports as invalid, while the region is valid again.
    c.setPresenceRange(1000, 1000);
    c.startPresenceScan();
    EXPECT_EQ(c.scanState(), ZoltObjectFinderController::ScanFailed);

    c.reset();
    EXPECT_EQ(c.scanState(), ZoltObjectFinderController::ScanIdle);
    EXPECT_TRUE(c.presenceRegion().isEmpty());
    EXPECT_EQ(c.calibration(), (QVariantMap{{"state", "none"}}));
    EXPECT_EQ(c.presenceUnit(), 5) << "kept";
}

// Stopping a scan drops only the scan's requests: a preview asked meanwhile
// still arrives.
TEST_F(PresenceScan, StopSparesThePreview)
{
    ZoltObjectFinderController c;
    const qint64 start = alignedStart(56, 60000);
    prepare(c, start, 10, 1);
    // Holds up the first sample for 1.5 s, so that the rest of the scan and the preview pile up
    // behind it.
    fault(R"({"kind":"slow","delay":1.5,"cmd":"snapshot","count":1})");
    c.startPresenceScan();
    ASSERT_TRUE(orvtest::waitFor([&] { return c.scanState() == ZoltObjectFinderController::ScanCollecting; }, 10000));
    const qint64 preview = cycleStart(56) + 1000;
    c.showPresencePreview(double(preview));
    ASSERT_TRUE(orvtest::waitFor([&] { return c.probe()->queuedCount() == 10; }, 10000)) << "nine samples and the preview wait";
    c.stopPresenceScan();
    EXPECT_EQ(c.scanState(), ZoltObjectFinderController::ScanIdle);
    EXPECT_TRUE(c.presenceResult().isEmpty());
    // Nine waiting samples are gone and so is the one that was running: the queue is empty yet the
    // probe is busy, so the preview has already taken its place.
    EXPECT_EQ(c.probe()->queuedCount(), 0) << "the preview is the one request left";
    EXPECT_TRUE(c.probe()->busy());
    ASSERT_TRUE(orvtest::waitFor([&] { return state(c.presencePreview()) == ZoltObjectFinderController::FrameReady; },
                                 20000));
    EXPECT_EQ(frameNumber(stored(c, "presPreview")), 25);
}

int main(int argc, char** argv)
{
    // The simulator gets the same kSpanStart that expectedFrame and occupiedAt count from; a
    // different origin would shift the expected frames against the recorded ones. The still
    // picture leaves the frame number as the only thing that changes.
    return findertest::runFinderPrograms(
        argc, argv, findertest::writeScenario("controller", kSpanStart, {}, R"(, "still": true)"));
}
