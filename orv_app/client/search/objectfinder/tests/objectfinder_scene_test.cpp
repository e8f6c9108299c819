// The object finder on the simulator's scene recording, whose schedule is
// the ground truth: a camera watching a textured background where a box of
// another texture appears at a known second, the lighting steps up later,
// and stretches with and without the box follow. Over a data service signed
// in to the simulator and the real media engine (H.264 with B-frames, a
// group of pictures every 2 s): the hour-long boundary search pins the
// box's arrival to within a second, the colour metric follows a lighting
// step that the chroma metric refuses, presence scans follow the schedule,
// verification lands where the schedule says, the request reserve runs
// out, and fixtures made from the scene's frames are classified against
// the schedule's labels.
#include "search/objectfinder/zoltsnapshotprobe.h"
#include "search/objectfinderpictures.h"

#include "objectfinder_sessionsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using findertest::g_sim;
constexpr qint64 kMin = findertest::kMinuteMs;
constexpr qint64 kHour = findertest::kHourMs;
const qint64 kBase = findertest::sceneBase();
// The box arrives at 37:14 (on a key frame: groups are 2 s).
const qint64 kArrival = kBase + 37 * kMin + 14 * 1000;
const qint64 kLighting = kBase + 80 * kMin;
// Hour 3: the box from 7 to 19, 31 to 33 and 45 to 60 minutes; hour 4 from 25 minutes.
const qint64 kPattern = kBase + 2 * kHour;
const qint64 kLate = kBase + 3 * kHour;
const QRectF kBox(0.55, 0.35, 0.25, 0.3);

struct Entry {
    qint64 start, end;
    const char* state;
};

QList<Entry> schedule()
{
    const qint64 p = kPattern;
    return {{kBase, kArrival, "empty"},
            {kArrival, kLighting, "box"},
            {kLighting, kBase + 2 * kHour, "lit_box"},
            {p, p + 7 * kMin, "empty"},
            {p + 7 * kMin, p + 19 * kMin, "box"},
            {p + 19 * kMin, p + 31 * kMin, "empty"},
            {p + 31 * kMin, p + 33 * kMin, "box"},
            {p + 33 * kMin, p + 45 * kMin, "empty"},
            {p + 45 * kMin, p + 60 * kMin, "box"},
            {kLate, kLate + 25 * kMin, "empty"},
            {kLate + 25 * kMin, kLate + kHour, "box"}};
}

bool boxAt(qint64 t)
{
    for (const Entry& e : schedule())
        if (e.start <= t && t < e.end)
            return QByteArray(e.state).contains("box");
    return false;
}

std::string writeScenario()
{
    std::string entries;
    for (const Entry& e : schedule())
        entries += (entries.empty() ? "" : ", ") + std::string("[") + std::to_string(e.start) + ", " +
                   std::to_string(e.end) + ", \"" + e.state + "\"]";
    return findertest::writeSceneScenario("scene", entries, 320, 180);
}

int state(const QVariantMap& m)
{
    return findertest::slotState(m);
}

class SceneFinder : public findertest::SignedInFinder {
protected:
    bool search(ZoltObjectFinderController& c, const QRectF& r)
    {
        if (!c.startSearch(r.x(), r.y(), r.width(), r.height()))
            return false;
        return orvtest::waitFor([&] { return c.searchState() == ZoltObjectFinderController::SearchDone; }, 120000);
    }
    // Reference (empty, unlit), occupied frame (box, unlit), the box region
    // and a range.
    void preparePresence(ZoltObjectFinderController& c, qint64 start, qint64 end, int unit)
    {
        c.setChannelID(channel);
        ASSERT_NO_FATAL_FAILURE(loadPresencePair(c, kBase + 10 * kMin, kArrival + 10 * kMin));
        c.setPresenceRegionRect(kBox.x(), kBox.y(), kBox.width(), kBox.height());
        c.setPresenceUnit(unit);
        c.setPresenceRange(double(start), double(end));
        ASSERT_EQ(c.presenceUnit(), unit);
    }
    bool scan(ZoltObjectFinderController& c)
    {
        c.startPresenceScan();
        return orvtest::waitFor([&] {
            return c.scanState() == ZoltObjectFinderController::ScanDone ||
                   c.scanState() == ZoltObjectFinderController::ScanFailed;
        }, 180000) && c.scanState() == ZoltObjectFinderController::ScanDone;
    }
};

QList<QVariantMap> segmentsOf(const QVariantMap& result)
{
    QList<QVariantMap> out;
    for (const QVariant& v : result.value(QStringLiteral("segments")).toList())
        out << v.toMap();
    return out;
}

} // namespace

// An hour between the anchors: about 12 probes, each reported, and the
// bracket (lo, hi] of at most 1 s holding the arrival.
TEST_F(SceneFinder, HourLongSearchPinpointsTheBoxsArrivalToASecond)
{
    for (bool chroma : {false, true}) {
        SCOPED_TRACE(chroma ? "chroma" : "colour");
        ZoltObjectFinderController c;
        c.setChannelID(channel);
        c.setIgnoreLighting(chroma);
        ASSERT_NO_FATAL_FAILURE(loadAnchors(c, kBase, kBase + 58 * kMin));
        QSignalSpy probes(&c, &ZoltObjectFinderController::probeCompleted);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(search(c, kBox));
        const qint64 lo = qint64(c.resultLoMs()), hi = qint64(c.resultHiMs());
        std::printf("[ scene    ] %s search over 58 min: %d probes, %lld ms, bracket %lld ms before / %lld ms after\n",
                    chroma ? "chroma" : "colour", c.resultProbeCount(), static_cast<long long>(clock.elapsed()),
                    static_cast<long long>(kArrival - lo), static_cast<long long>(hi - kArrival));
        EXPECT_LT(lo, kArrival);
        EXPECT_GE(hi, kArrival);
        EXPECT_LE(hi - lo, 1000);
        EXPECT_GE(c.resultProbeCount(), 11);
        EXPECT_LE(c.resultProbeCount(), 13);
        ASSERT_EQ(probes.count(), c.resultProbeCount());
        // Each probe halves the window; its side follows the schedule.
        double window = double(58 * kMin);
        for (int i = 0; i < probes.count(); ++i) {
            const qint64 t = probes[i][3].toLongLong();
            EXPECT_EQ(probes[i][0].toInt(), i + 1);
            EXPECT_EQ(probes[i][2].toBool(), !boxAt(t)) << "probe " << i + 1 << " at +" << (t - kBase) / 1000 << " s";
            EXPECT_LT(probes[i][4].toDouble(), window);
            window = probes[i][4].toDouble();
        }
        EXPECT_EQ(probes.last()[4].toLongLong(), hi - lo);
    }
}

// Across the lighting step alone the box looks different under the colour
// metric (accepted, and the change found at the step) but the same under
// the chroma metric (refused).
TEST_F(SceneFinder, ChromaIgnoresTheLightingStepThatColourFollows)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    ASSERT_NO_FATAL_FAILURE(loadAnchors(c, kLighting - 10 * kMin, kLighting + 10 * kMin));
    QSignalSpy refused(&c, &ZoltObjectFinderController::searchRefused);
    const QImage a = objectfinder::picture(c.storeKey("anchorA")), b = objectfinder::picture(c.storeKey("anchorB"));
    const double colour = ZoltObjectFinderController::searchSeparation(a, b, kBox, false);
    const double chroma = ZoltObjectFinderController::searchSeparation(a, b, kBox, true);
    std::printf("[ scene    ] across the lighting step: colour separation %.2f, chroma %.2f\n", colour, chroma);
    c.setIgnoreLighting(true);
    EXPECT_FALSE(c.startSearch(kBox.x(), kBox.y(), kBox.width(), kBox.height()));
    EXPECT_EQ(refused.count(), 1);
    c.setIgnoreLighting(false);
    ASSERT_TRUE(search(c, kBox));
    EXPECT_LT(qint64(c.resultLoMs()), kLighting);
    EXPECT_GE(qint64(c.resultHiMs()), kLighting);
    EXPECT_LE(qint64(c.resultHiMs() - c.resultLoMs()), 1000);
}

// A one-minute scan of the patterned hour: the present and empty segments
// match the schedule to within one unit; the short box of 31-33 is caught.
TEST_F(SceneFinder, OneMinuteScanFollowsTheSchedule)
{
    ZoltObjectFinderController c;
    ASSERT_NO_FATAL_FAILURE(preparePresence(c, kPattern, kPattern + kHour, 1));
    EXPECT_EQ(c.calibration().value("state").toString(), "ok") << c.calibration().value("distance").toDouble();
    ASSERT_TRUE(scan(c));
    const QVariantMap result = c.presenceResult();
    qint64 expectedPresent = 0;
    for (qint64 m = 0; m < 60; ++m)
        expectedPresent += boxAt(kPattern + m * kMin) ? kMin : 0;
    EXPECT_EQ(qint64(result.value("presentMs").toDouble()), expectedPresent);
    EXPECT_EQ(qint64(result.value("emptyMs").toDouble()), kHour - expectedPresent);
    EXPECT_EQ(result.value("stateChanges").toInt(), 5);
    for (const QVariantMap& s : segmentsOf(result)) {
        const QString st = s.value("state").toString();
        const qint64 a = qint64(s.value("startMs").toDouble()), b = qint64(s.value("endMs").toDouble());
        ASSERT_TRUE(st == "present" || st == "empty") << st.toStdString() << " at +" << (a - kPattern) / kMin;
        // Every minute inside the segment (a unit in from either end) is in its state.
        for (qint64 t = a + kMin; t < b - kMin; t += kMin)
            EXPECT_EQ(boxAt(t), st == "present") << "+" << (t - kPattern) / kMin << " min";
    }
}

// At 10 minutes the change of hour 4 (at 25 min) lies between the samples
// at 20 and 30: verification asks 22, 24, 26 and 28 minutes, and the
// reported change stays within one unit of the schedule's.
TEST_F(SceneFinder, VerificationAtTenMinutesAsksBetweenTheDifferingSamples)
{
    QList<int> states; // outlives the controller, whose teardown still reports a state
    ZoltObjectFinderController c;
    ASSERT_NO_FATAL_FAILURE(preparePresence(c, kLate, kLate + kHour, 10));
    QObject::connect(&c, &ZoltObjectFinderController::scanStateChanged, &c, [&] { states << c.scanState(); });
    QSignalSpy answers(c.probe(), &ZoltSnapshotProbe::frameReady);
    ASSERT_TRUE(scan(c));
    EXPECT_TRUE(states.contains(ZoltObjectFinderController::ScanVerifying));
    QList<qint64> asked;
    for (const QList<QVariant>& a : std::as_const(answers))
        asked << (a[1].toLongLong() - kLate) / 1000;
    EXPECT_EQ(asked, (QList<qint64>{0, 600, 1200, 1800, 2400, 3000, 1320, 1440, 1560, 1680}));
    const QVariantMap result = c.presenceResult();
    EXPECT_EQ(result.value("unverifiedBoundaries").toInt(), 0);
    qint64 change = -1;
    QString previous;
    for (const QVariantMap& s : segmentsOf(result)) {
        const QString st = s.value("state").toString();
        if (previous == "empty" && st == "present")
            change = qint64(s.value("startMs").toDouble());
        if (st == "present" || st == "empty")
            previous = st;
    }
    EXPECT_GE(change, kLate + 15 * kMin) << (change - kLate) / 1000 << " s";
    EXPECT_LE(change, kLate + 35 * kMin) << (change - kLate) / 1000 << " s";
    EXPECT_EQ(qint64(result.value("presentMs").toDouble()), qint64(kLate + kHour - change));
}

// After a 5-minute scan the box's arrival at 7 minutes lies between the
// samples at 5 and 10: refining that boundary pins it to within a second;
// a side that is no sample time is refused.
TEST_F(SceneFinder, RefinementPinpointsTheChangeBetweenTwoSamples)
{
    ZoltObjectFinderController c;
    ASSERT_NO_FATAL_FAILURE(preparePresence(c, kPattern, kPattern + kHour, 5));
    ASSERT_TRUE(scan(c));
    QSignalSpy finished(&c, &ZoltObjectFinderController::refineFinished);
    QSignalSpy failed(&c, &ZoltObjectFinderController::refineFailed);
    c.refineBoundary(double(kPattern + 6 * kMin), double(kPattern + 10 * kMin));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed[0][0].toString(), "Both sides of the change need a captured frame to compare against.");
    c.refineBoundary(double(kPattern + 5 * kMin), double(kPattern + 10 * kMin));
    ASSERT_TRUE(orvtest::waitFor([&] { return finished.count() + failed.count() > 1; }, 60000));
    ASSERT_EQ(finished.count(), 1) << failed.last()[0].toString().toStdString();
    const qint64 lo = finished[0][0].toLongLong(), hi = finished[0][1].toLongLong();
    EXPECT_LT(lo, kPattern + 7 * kMin);
    EXPECT_GE(hi, kPattern + 7 * kMin);
    EXPECT_LE(hi - lo, 1000);
    EXPECT_EQ(c.searchState(), ZoltObjectFinderController::SearchIdle);
}

// With a reserve of the samples and four more, a 5-minute scan of the
// patterned hour verifies its first boundary and leaves the other two.
TEST_F(SceneFinder, RequestReserveExhausted)
{
    ZoltObjectFinderController c;
    ASSERT_NO_FATAL_FAILURE(preparePresence(c, kPattern, kPattern + kHour, 5));
    c.setRequestReserve(12 + 4);
    const qint64 before = c.probe()->requestCount();
    ASSERT_TRUE(scan(c));
    EXPECT_EQ(c.probe()->requestCount() - before, 12 + 4);
    const QVariantMap result = c.presenceResult();
    EXPECT_EQ(result.value("unverifiedBoundaries").toInt(), 2);
}

// A picture stamped with another time than the group asked for: the engine
// files a snapshot under the instant asked, so the probe delivers it at
// once, for that instant (no retry, no failure), and it is the scene's
// picture there.
TEST_F(SceneFinder, AFrameStampedWithAnotherTimeIsFiledUnderTheInstantAsked)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    g_sim->control("POST", "/faults", R"({"kind":"other_time","cmd":"snapshot","shift":5000,"count":1})");
    QSignalSpy ready(c.probe(), &ZoltSnapshotProbe::frameReady);
    QSignalSpy failed(c.probe(), &ZoltSnapshotProbe::frameFailed);
    const qint64 t = kArrival + 5 * kMin;
    c.probe()->requestFrame(t, 320);
    ASSERT_TRUE(orvtest::waitFor([&] { return ready.count() + failed.count() > 0; }, 30000));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(ready[0][1].toLongLong(), t);
    EXPECT_EQ(g_sim->control("GET", "/faults").find("other_time"), std::string::npos) << "the fault was served";
    c.setPresenceReferenceTime(double(kBase + 10 * kMin));
    ASSERT_TRUE(orvtest::waitFor([&] { return state(c.presenceRef()) == ZoltObjectFinderController::FrameReady; }));
    const QImage empty = objectfinder::picture(c.storeKey("presenceRef"));
    EXPECT_GE(ZoltObjectFinderController::searchSeparation(empty, ready[0][2].value<QImage>(), kBox, false), 6.0)
        << "the box's picture";
}

// Fixtures made from the scene's analysed frames (1-minute samples of the
// patterned hour, labelled from the schedule): the classifier's accuracy
// on them, printed, is what a clean scene implies.
TEST_F(SceneFinder, FixturesFromSceneFrames)
{
    ZoltObjectFinderController c;
    c.setChannelID(channel);
    ZoltSnapshotProbe* probe = c.probe();
    QSignalSpy ready(probe, &ZoltSnapshotProbe::frameReady);
    QList<qint64> times;
    for (qint64 m = 0; m < 60; ++m)
        times << kPattern + m * kMin;
    const qint64 reference = kBase + 10 * kMin, occupied = kArrival + 10 * kMin;
    times << reference << occupied;
    for (qint64 t : std::as_const(times))
        probe->requestFrame(t, 320);
    ASSERT_TRUE(orvtest::waitFor([&] { return ready.count() == times.size(); }, 120000)) << ready.count();
    QJsonArray samples;
    int index = 0;
    int referenceIndex = -1, occupiedIndex = -1;
    for (const QList<QVariant>& answer : std::as_const(ready)) {
        const qint64 t = answer[1].toLongLong();
        const QImage image = answer[2].value<QImage>();
        const QRectF rect = regionToPixels(kBox, image.size());
        QJsonArray luma;
        for (float v : lumaDescriptor(image, rect))
            luma << double(v);
        if (t == reference)
            referenceIndex = index;
        if (t == occupied)
            occupiedIndex = index;
        samples << QJsonObject{{"index", index++}, {"requestedMs", double(t)}, {"luma", luma},
                               {"regimeFeature", regimeFeature(image, rect)},
                               {"label", boxAt(t) ? "object" : "empty"}};
    }
    ASSERT_GE(referenceIndex, 0);
    ASSERT_GE(occupiedIndex, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath("scene.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"unitMinutes", 1}, {"startMs", double(kPattern)},
                                         {"endMs", double(kPattern + kHour)}, {"samples", samples},
                                         {"referenceIndexes", QJsonArray{referenceIndex}},
                                         {"occupiedIndex", occupiedIndex}})
                   .toJson());
    file.close();
    const QVariantMap out = c.runFixture(path);
    ASSERT_FALSE(out.contains("error")) << out.value("error").toString().toStdString();
    std::printf("[ scene    ] fixture of %d scene samples: accuracy %.3f (%d of %d labelled)\n",
                int(samples.size()), out.value("accuracy").toDouble(), out.value("correct").toInt(),
                out.value("labelled").toInt());
    EXPECT_EQ(out.value("labelled").toInt(), 62);
    EXPECT_DOUBLE_EQ(out.value("accuracy").toDouble(), 1.0);
}

int main(int argc, char** argv)
{
    return findertest::runFinderPrograms(argc, argv, writeScenario());
}
