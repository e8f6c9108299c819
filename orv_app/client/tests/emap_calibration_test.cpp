// Homography calibration (the solver, pairs, undo, the calibration document),
// the people projector and the marker model on a fake clock.

#include "emap/homographycontroller.h"
#include "emap/humanmapprojector.h"
#include "emap/humanmarkermodel.h"
#include "clienttestsupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using Matrix = HomographyController::Matrix;

// Signals of a controller in the order they came.
struct Signals {
    // The handlers capture this and are tied to no context object, so a Signals must stay where it
    // was built and live for as long as its controller emits.
    QStringList names;
    explicit Signals(HomographyController& c)
    {
        QObject::connect(&c, &HomographyController::pointsChanged, [this] { names << "pointsChanged"; });
        QObject::connect(&c, &HomographyController::computed, [this] { names << "computed"; });
    }
};

// The two squares are related by x' = 0.5x and y' = 0.5y + 0.2: image (0.2, 0.2) goes to map (0.1,
// 0.3) and (0.8, 0.8) to (0.4, 0.6). Tests that expect 0.5 or 0.2 among the coefficients rely on
// this.
const QList<QPointF> kSquare = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
const QList<QPointF> kSquareMap = {{0.1, 0.3}, {0.4, 0.3}, {0.4, 0.6}, {0.1, 0.6}};

// Pairs are matched by index, so map needs at least as many points as image.
void addPairs(HomographyController& c, const QList<QPointF>& image, const QList<QPointF>& map)
{
    for (int i = 0; i < image.size(); ++i)
        c.addPointPair(image[i], map[i]);
}

TEST(HomographyController, SquareExample)
{
    HomographyController c;
    addPairs(c, kSquare, kSquareMap);
    ASSERT_TRUE(c.compute());
    // Row by row, with the last coefficient scaled to 1: the first row gives x', the second y',
    // the third the divisor.
    const Matrix want = {0.5, 0, 0, 0, 0.5, 0.2, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(c.homography()[i], want[i], 1e-9) << "h" << i;
    EXPECT_LT(c.reprojectionError(), 1e-9);
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(c.errorMessage(), QString());
    // (0.5, 0.5) gives 0.5 * 0.5 = 0.25 and 0.5 * 0.5 + 0.2 = 0.45. QPointF's == compares
    // approximately, so rounding in the last digits does not fail this.
    EXPECT_EQ(c.testProjection({0.5, 0.5}), QPointF(0.25, 0.45));
}

// Pairs made by known homographies, 4 to 15 of them: the Jacobi step stops at
// its 100 rotations short of full convergence, some 1e-5 off at worst.
TEST(HomographyController, KnownHomographiesRecovered)
{
    // A fixed seed, so a failing trial comes back with the same points on the next run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    for (int n = 4; n <= 15; ++n)
        for (int trial = 0; trial < 5; ++trial) {
            // The two perspective terms stay within 0.075 either way and coordinates below 0.95,
            // so the divisor stays between about 0.86 and 1.14 and no generated point runs off to
            // infinity. The last term is 1 because the coefficients are compared one by one with
            // the computed ones, and a homography is only defined up to scale.
            const Matrix h = {0.8 + jitter(rng), jitter(rng), 0.1 + jitter(rng) / 2, jitter(rng), 0.9 + jitter(rng),
                              0.05 + jitter(rng) / 2, jitter(rng) / 2, jitter(rng) / 2, 1.0};
            HomographyController c;
            QList<QPointF> image, map;
            for (int i = 0; i < n; ++i) {
                const QPointF p(unit(rng), unit(rng));
                image << p;
                map << HomographyController::project(h, p);
            }
            addPairs(c, image, map);
            ASSERT_TRUE(c.compute()) << n;
            EXPECT_LT(c.reprojectionError(), 1e-4) << n << " pairs, trial " << trial;
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(c.homography()[i], h[i], 1e-4) << n << " pairs, trial " << trial << ", h" << i;
            // These points are not among the pairs, so they check the mapping between and beyond
            // the points it was fitted to.
            for (const QPointF probe : {QPointF(0.5, 0.5), QPointF(0.1, 0.9), QPointF(0.9, 0.2)}) {
                const QPointF got = c.testProjection(probe);
                const QPointF want = HomographyController::project(h, probe);
                EXPECT_NEAR(got.x(), want.x(), 1e-4);
                EXPECT_NEAR(got.y(), want.y(), 1e-4);
            }
        }
}

TEST(HomographyController, NoisyPairsWithinTheirNoise)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    std::uniform_real_distribution<double> noise(-0.003, 0.003);
    const Matrix h = {0.7, 0.1, 0.1, -0.05, 0.8, 0.1, 0.05, -0.1, 1.0};
    HomographyController c;
    for (int i = 0; i < 12; ++i) {
        const QPointF p(unit(rng), unit(rng));
        // Noise goes on the map side only, up to 0.003 per axis, so a pair is at most 0.003 *
        // sqrt(2), about 0.0042, away from the true homography. That is the limit set for the
        // fit's error below.
        c.addPointPair(p, HomographyController::project(h, p) + QPointF(noise(rng), noise(rng)));
    }
    ASSERT_TRUE(c.compute());
    // Twelve pairs give 24 equations for 8 unknowns, so the noise cannot be fitted away and the
    // error must not be 0.
    EXPECT_GT(c.reprojectionError(), 0.0);
    EXPECT_LT(c.reprojectionError(), 0.003 * std::sqrt(2.0));
    EXPECT_EQ(c.errorMessage(), QString());
    const QPointF got = c.testProjection({0.5, 0.5});
    const QPointF want = HomographyController::project(h, {0.5, 0.5});
    EXPECT_NEAR(got.x(), want.x(), 0.003);
    EXPECT_NEAR(got.y(), want.y(), 0.003);
}

TEST(HomographyController, DegenerateOutcomes)
{
    HomographyController c;
    Signals s(c);
    addPairs(c, kSquare.mid(0, 3), kSquareMap.mid(0, 3));
    // Drops the signals of adding the pairs; what remains shows that a refused compute() still
    // emits computed, so that views can show the message.
    s.names.clear();
    EXPECT_FALSE(c.compute());
    EXPECT_EQ(c.errorMessage(), "Need at least 4 point pairs.");
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(s.names, QStringList{"computed"});

    // Four identical image points: a homography that fits nothing, kept valid with a warning.
    HomographyController same;
    // The image point repeats but the map point differs each time, so none of these is dropped as
    // a duplicate pair. The outcome shows that isValid() and a non-empty errorMessage() can hold
    // together.
    for (const QPointF& m : kSquareMap)
        same.addPointPair({0.5, 0.5}, m);
    ASSERT_TRUE(same.compute());
    EXPECT_TRUE(same.isValid());
    EXPECT_EQ(same.errorMessage(), "Low accuracy. Try adjusting point positions.");

    // Non-finite points fail rather than storing a homography of NaNs; the
    // coefficients and error of the last good fit stay.
    HomographyController bad;
    addPairs(bad, kSquare, kSquareMap);
    ASSERT_TRUE(bad.compute());
    // A good fit comes first, so that the checks below can tell kept coefficients from ones that
    // were never set.
    bad.addPointPair({qQNaN(), 0.5}, {0.5, 0.5});
    EXPECT_FALSE(bad.compute());
    EXPECT_EQ(bad.errorMessage(), "Calibration failed. Please choose different point positions.");
    EXPECT_FALSE(bad.isValid());
    EXPECT_NEAR(bad.homography()[0], 0.5, 1e-9);
    // The kept coefficients would give (0.25, 0.45) here; the answer is (-1, -1) because
    // projections go by isValid(), not by whether a matrix is stored.
    EXPECT_EQ(bad.testProjection({0.5, 0.5}), QPointF(-1, -1));
}

TEST(HomographyController, AccuracyThreshold)
{
    // The limit is inclusive: exactly 0.05 is still accurate, and anything above it brings the
    // warning.
    EXPECT_EQ(HomographyController::accuracyMessage(0.05), QString());
    EXPECT_EQ(HomographyController::accuracyMessage(0.0500001), "Low accuracy. Try adjusting point positions.");
    EXPECT_EQ(HomographyController::accuracyMessage(0.0), QString());
}

TEST(HomographyController, PairsUndoRemoveReset)
{
    HomographyController c;
    Signals s(c);
    orvtest::LogCapture log(QtWarningMsg);
    addPairs(c, kSquare, kSquareMap);
    EXPECT_EQ(s.names.count("pointsChanged"), 4);
    s.names.clear();
    // Pairs are compared with a tolerance: the image point is off by 5e-7 and the map point is
    // equal, so this counts as the first pair again. It is logged and emits nothing.
    c.addPointPair({0.2, 0.2 + 5e-7}, {0.1, 0.3});
    EXPECT_TRUE(s.names.isEmpty()) << "a repeated pair changes nothing";
    EXPECT_EQ(log.count("HomographyController: ignoring duplicate point pair"), 1);
    EXPECT_EQ(c.pointCount(), 4);
    // This contradicts the first pair, since image (0.2, 0.2) now maps to both x = 0.1 and x =
    // 0.15, so the five pairs have no exact fit. The undo below has to bring the error back under
    // 1e-9, which shows that it refits and does not keep the old matrix.
    c.addPointPair({0.2, 0.2}, {0.15, 0.3});
    EXPECT_EQ(c.pointCount(), 5) << "another map point is another pair";
    EXPECT_EQ(c.imagePointList().size(), 5);
    EXPECT_EQ(c.mapPointList().at(4).toPointF(), QPointF(0.15, 0.3));

    ASSERT_TRUE(c.compute());
    s.names.clear();
    c.undoLastPoint(); // 5 -> 4: recomputed
    EXPECT_EQ(s.names, (QStringList{"pointsChanged", "computed"}));
    EXPECT_TRUE(c.isValid());
    EXPECT_LT(c.reprojectionError(), 1e-9);

    s.names.clear();
    // One index below the range and one just past it: both are ignored without a signal.
    c.removePointPair(-1);
    c.removePointPair(c.pointCount());
    EXPECT_TRUE(s.names.isEmpty());
    c.undoLastPoint(); // 4 -> 3 on a valid calibration
    EXPECT_EQ(s.names, (QStringList{"pointsChanged", "computed"}));
    EXPECT_FALSE(c.isValid());
    // Too few pairs after an undo clears the matrix and the error to zeros and leaves no message,
    // unlike a failed compute(), which keeps the last coefficients and sets one.
    EXPECT_EQ(c.homography(), Matrix{});
    EXPECT_EQ(c.reprojectionError(), 0.0);
    EXPECT_EQ(c.errorMessage(), QString());
    s.names.clear();
    c.undoLastPoint(); // 3 -> 2, already invalid: nothing more
    EXPECT_EQ(s.names, QStringList{"pointsChanged"});

    // Two pairs are left at this point; the last two corners make the square complete again.
    addPairs(c, kSquare.mid(2), kSquareMap.mid(2));
    ASSERT_TRUE(c.compute());
    s.names.clear();
    // Unlike an undo, this neither refits nor invalidates, even though three pairs are too few to
    // compute again; hence pointsChanged alone.
    c.removePointPair(1);
    EXPECT_EQ(s.names, QStringList{"pointsChanged"});
    EXPECT_TRUE(c.isValid()) << "removing a pair keeps the calibration";
    EXPECT_EQ(c.pointCount(), 3);

    s.names.clear();
    c.reset();
    EXPECT_EQ(s.names, (QStringList{"pointsChanged", "computed"}));
    EXPECT_EQ(c.pointCount(), 0);
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(c.homography(), Matrix{});
    s.names.clear();
    // With no pairs left an undo is a no-op and must not announce a change.
    c.undoLastPoint();
    EXPECT_TRUE(s.names.isEmpty());
}

TEST(HomographyController, DocumentFormAndRoundTrip)
{
    HomographyController c;
    addPairs(c, kSquare, kSquareMap);
    // The square's mapping would put x = 1/3 at 1/6, so this pair is off by 0.1 in x. That gives
    // the document a non-zero error and coefficients with long fractions, a harder round trip than
    // 0.5 and 0.2.
    c.addPointPair({1.0 / 3.0, 0.7}, {0.1 + 1.0 / 6.0, 0.55});
    ASSERT_TRUE(c.compute());
    const QString doc = c.serialize();
    EXPECT_FALSE(doc.contains(' '));
    EXPECT_FALSE(doc.contains('\n'));
    // Pins the stored text: compact JSON with keys in alphabetical order, a UTC time to the
    // second, and numbers in their shortest form, so 0.2 is written as 0.2 and 1/3 with 16 digits.
    const QRegularExpression form(
        R"(^\{"calibratedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ","enabled":true,"homographyMatrix":\[[^\]]*\],)"
        R"("imagePoints":\[\[0\.2,0\.2\],\[0\.8,0\.2\],\[0\.8,0\.8\],\[0\.2,0\.8\],\[0\.3333333333333333,0\.7\]\],)"
        R"("mapPoints":\[\[0\.1,0\.3\],.*\],"reprojectionError":[-0-9.e]+,"version":1\}$)");
    EXPECT_TRUE(form.match(doc).hasMatch()) << doc.toStdString();

    HomographyController back;
    Signals s(back);
    ASSERT_TRUE(back.deserialize(doc));
    EXPECT_EQ(s.names, (QStringList{"pointsChanged", "computed"}));
    // Exact equality on purpose: a tolerance would hide digits lost in the text.
    EXPECT_EQ(back.homography(), c.homography()) << "shortest doubles read back exactly";
    EXPECT_EQ(back.reprojectionError(), c.reprojectionError());
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back.imagePointList(), c.imagePointList());
    EXPECT_EQ(back.mapPointList(), c.mapPointList());
}

TEST(HomographyController, DocumentsRefusedAndPartial)
{
    // ok is the expected return value and points the pair count afterwards; valid is checked only
    // for accepted documents, since a refused one leaves the earlier calibration valid. Refused
    // rows therefore list 4 points, the ones added before loading.
    struct Case {
        const char* doc;
        bool ok;
        bool valid;
        int points;
    };
    const QString nine = "[1,0,0,0,1,0,0,0,1]";
    // The version must be a whole number of at least 1, and the top level an object. Within an
    // accepted document damage is tolerated: eight coefficients load as not calibrated, and of the
    // two pairs only the readable one stays. A missing "enabled" counts as on here, while false
    // leaves the calibration invalid.
    const Case cases[] = {
        {"not json", false, false, 4},
        {R"({"version":0,"homographyMatrix":[1,0,0,0,1,0,0,0,1]})", false, false, 4},
        {R"({"homographyMatrix":[1,0,0,0,1,0,0,0,1]})", false, false, 4},
        {R"({"version":1.5})", false, false, 4},
        {R"([1,2,3])", false, false, 4},
        {R"({"version":1,"homographyMatrix":[1,0,0,0,1,0,0,0],"imagePoints":[[0.1,0.2],[1]],"mapPoints":[[0.3,0.4],"x"]})",
         true, false, 1},
        {R"({"version":1,"homographyMatrix":[1,0,0,0,1,0,0,0,1]})", true, true, 0},
        {R"({"version":2,"enabled":false,"homographyMatrix":[1,0,0,0,1,0,0,0,1]})", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        HomographyController h;
        addPairs(h, kSquare, kSquareMap);
        // Each case starts from a valid four-pair calibration, so that a refused document can be
        // seen to leave it alone. The recorder is attached afterwards and sees only what
        // deserialize() emits.
        ASSERT_TRUE(h.compute());
        Signals s(h);
        EXPECT_EQ(h.deserialize(QString::fromUtf8(c.doc)), c.ok);
        if (!c.ok) {
            EXPECT_EQ(h.errorMessage(), "Failed to load saved calibration.");
            // Only the message changed, and the views that show it are told.
            EXPECT_EQ(s.names, QStringList{"computed"});
            EXPECT_TRUE(h.isValid()) << "a refused document changes nothing else";
        } else {
            // An accepted document replaces the pairs even when it holds none, so both signals are
            // due.
            EXPECT_EQ(s.names, (QStringList{"pointsChanged", "computed"}));
            EXPECT_EQ(h.isValid(), c.valid);
        }
        EXPECT_EQ(h.pointCount(), c.points);
    }
    Q_UNUSED(nine);
}

// Server data may carry lists of unequal length; the pairs both hold are kept.
TEST(HomographyController, UnequalListsKeepCommonPairs)
{
    HomographyController h;
    orvtest::LogCapture log(QtWarningMsg);
    // Five image points against four map points: the fifth has no partner and is dropped with a
    // warning. The document has no matrix, so the fit has to come from compute().
    ASSERT_TRUE(h.deserialize(
        R"({"version":1,"imagePoints":[[0.2,0.2],[0.8,0.2],[0.8,0.8],[0.2,0.8],[0.5,0.5]],"mapPoints":[[0.1,0.3],[0.4,0.3],[0.4,0.6],[0.1,0.6]]})"));
    EXPECT_EQ(h.pointCount(), 4);
    EXPECT_EQ(h.mapPointList().size(), 4);
    EXPECT_EQ(log.count("HomographyController: imagePoints and mapPoints differ in length"), 1);
    ASSERT_TRUE(h.compute());
    EXPECT_NEAR(h.homography()[5], 0.2, 1e-9);
    // Both lists must shrink together; a leftover point in one would shift every later pair.
    h.undoLastPoint();
    EXPECT_EQ(h.imagePointList().size(), h.mapPointList().size());
}

TEST(HomographyController, ProjectionsNeedAValidFit)
{
    HomographyController h;
    EXPECT_EQ(h.testProjection({0.5, 0.5}), QPointF(-1, -1));
    EXPECT_EQ(h.projectFootpoint({0.2, 0.3, 0.2, 0.4}), QPointF(-1, -1));
    ASSERT_TRUE(h.deserialize(R"({"version":1,"homographyMatrix":[1,0,0,0,1,0,0,0,1]})"));
    // The foot point is the middle of the box's lower edge: x = 0.2 + 0.2 / 2 = 0.3 and y = 0.3 +
    // 0.4 = 0.7. The identity matrix passes it through unchanged.
    EXPECT_EQ(h.projectFootpoint({0.2, 0.3, 0.2, 0.4}), QPointF(0.3, 0.7));
    // Nine numbers are enough to load, even with a last coefficient of 0. The divisor at (0, 0) is
    // then 0, and the projection itself has to catch it.
    ASSERT_TRUE(h.deserialize(R"({"version":1,"homographyMatrix":[1,0,0,0,1,0,0,0,0]})"));
    EXPECT_EQ(h.testProjection({0.0, 0.0}), QPointF(-1, -1)) << "w = 0";
}

// The identity makes the expected map points equal to the foot points. "enabled" has to be
// present: the projector drops a calibration without it, unlike the controller.
const QString kIdentity = R"({"enabled":true,"homographyMatrix":[1,0,0,0,1,0,0,0,1],"version":1})";

TEST(HumanMapProjector, ProjectsPersonsAndFaces)
{
    HumanMapProjector p;
    EXPECT_EQ(p.projectPoint("1", 0.4, 0.2, 0.2, 0.5), QPointF(-1, -1)) << "never loaded";
    p.loadCalibration("1", kIdentity);
    ASSERT_TRUE(p.hasCalibration("1"));
    // Arguments are left, top, width and height: 0.4 + 0.2 / 2 = 0.5 and 0.2 + 0.5 = 0.7.
    EXPECT_EQ(p.projectPoint("1", 0.4, 0.2, 0.2, 0.5), QPointF(0.5, 0.7));
    // The feet are estimated from the face: centred below it at x = 0.45 + 0.05 = 0.5 and, for a
    // face 0.1 high, 0.6 below its top, which gives y = 0.7.
    const QPointF face = p.projectFacePoint("1", 0.45, 0.1, 0.1, 0.1);
    EXPECT_NEAR(face.x(), 0.5, 1e-12);
    EXPECT_NEAR(face.y(), 0.7, 1e-12);
    // Results slightly outside the map are pulled to its edge and those further out are refused;
    // the margin lies between 0.04 and 0.06. Here y is 0.5 + 0.54 = 1.04.
    EXPECT_EQ(p.projectPoint("1", 0.4, 0.5, 0.2, 0.54), QPointF(0.5, 1.0)) << "1.04 is clamped";
    EXPECT_EQ(p.projectPoint("1", 0.4, 0.5, 0.2, 0.56), QPointF(-1, -1)) << "1.06 is off the map";
    EXPECT_EQ(p.projectPoint("1", -0.14, 0.1, 0.2, 0.1), QPointF(0.0, 0.2)) << "-0.04 is clamped to 0";
    // The estimated foot point, 0.5 + 0.6 = 1.1, is limited before it is projected. Limited only
    // afterwards, it would be refused like the 1.06 above.
    EXPECT_EQ(p.projectFacePoint("1", 0.45, 0.5, 0.1, 0.1), QPointF(0.5, 1.0)) << "fy 1.1 is taken as 1";
    p.loadCalibration("2", R"({"enabled":true,"homographyMatrix":[1,0,0,0,1,0,0,0,0],"version":1})");
    EXPECT_EQ(p.projectPoint("2", 0.4, 0.2, 0.2, 0.5), QPointF(-1, -1)) << "w = 0";
}

TEST(HumanMapProjector, LoadingRules)
{
    HumanMapProjector p;
    orvtest::LogCapture log(QtWarningMsg);
    // Loading has two kinds of outcome besides success. Text that cannot be parsed or a matrix of
    // the wrong size is logged and keeps the earlier entry; a document that is empty, disabled or
    // without "enabled" removes it. The identity is reloaded before each removal so that there is
    // an entry to lose.
    p.loadCalibration("1", kIdentity);
    p.loadCalibration("1", "{broken");
    EXPECT_TRUE(p.hasCalibration("1")) << "an unreadable document leaves the entry";
    EXPECT_EQ(log.count("HumanMapProjector: failed to parse calibration for \"1\""), 1);
    p.loadCalibration("1", R"({"enabled":true,"homographyMatrix":[1,0,0,0,1,0,0,0]})");
    EXPECT_TRUE(p.hasCalibration("1"));
    EXPECT_EQ(log.count("HumanMapProjector: invalid homography matrix size for \"1\""), 1);
    // The same short-matrix rule with no earlier entry: nothing is stored.
    p.loadCalibration("3", R"({"enabled":true,"homographyMatrix":[1,0,0]})");
    EXPECT_FALSE(p.hasCalibration("3"));
    p.loadCalibration("1", R"({"enabled":false,"homographyMatrix":[1,0,0,0,1,0,0,0,1]})");
    EXPECT_FALSE(p.hasCalibration("1")) << "disabled removes";
    p.loadCalibration("1", kIdentity);
    p.loadCalibration("1", R"({"homographyMatrix":[1,0,0,0,1,0,0,0,1]})");
    EXPECT_FALSE(p.hasCalibration("1")) << "no enabled key removes";
    p.loadCalibration("1", kIdentity);
    p.loadCalibration("1", "");
    EXPECT_FALSE(p.hasCalibration("1")) << "an empty document removes";
    p.loadCalibration("1", kIdentity);
    p.loadCalibration("2", kIdentity);
    p.removeCalibration("1");
    EXPECT_FALSE(p.hasCalibration("1"));
    EXPECT_TRUE(p.hasCalibration("2"));
    p.clearAll();
    EXPECT_FALSE(p.hasCalibration("2"));
    // A calibration written by the controller loads.
    HomographyController c;
    addPairs(c, kSquare, kSquareMap);
    ASSERT_TRUE(c.compute());
    p.loadCalibration("9", c.serialize());
    // The box's foot point is (0.4 + 0.1, 0.3 + 0.2) = (0.5, 0.5), which the square's calibration
    // sends to (0.25, 0.45).
    const QPointF at = p.projectPoint("9", 0.4, 0.3, 0.2, 0.2);
    EXPECT_NEAR(at.x(), 0.25, 1e-9);
    EXPECT_NEAR(at.y(), 0.45, 1e-9);
}

class MarkerModel : public ::testing::Test {
protected:
    // The model reads this through its clock function, so tests age markers by adding
    // milliseconds. It is declared before the model so that it already has its value if the model
    // asks for the time while being built.
    qint64 now = 1000;
    HumanMarkerModel model{[this] { return now; }};
    double opacity(int row) const { return model.data(model.index(row), HumanMarkerModel::OpacityRole).toDouble(); }
    QString id(int row) const { return model.data(model.index(row), HumanMarkerModel::MarkerIdRole).toString(); }
    // Calls the sweep by name through the meta-object, so it has to stay a slot or invokable under
    // this name. No event loop runs in the tests of this fixture, so markers expire only when this
    // is called.
    void cleanup() { QMetaObject::invokeMethod(&model, "cleanup"); }
};

TEST_F(MarkerModel, PersonsMergeNearbyAndFade)
{
    QSignalSpy counts(&model, &HumanMarkerModel::countChanged);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.addMarker({0.5, 0.5}, "1", 10, 1);
    now += 1000;
    // Opacity falls linearly with age: 1000 ms of the default 2000 ms lifetime leaves 0.5.
    EXPECT_NEAR(opacity(0), 0.5, 1e-9) << "half its life";
    // A merge moves the existing row, restarts its life at full opacity and keeps its id, with one
    // dataChanged and no countChanged.
    model.addMarker({0.54, 0.5}, "1", 11, 0.9);
    EXPECT_EQ(model.count(), 1) << "0.04 away merges";
    EXPECT_EQ(id(0), "0");
    EXPECT_EQ(opacity(0), 1.0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::TimestampRole).toDouble(), 11);
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::MapXRole).toDouble(), 0.54);
    // The distance is measured from where the marker moved to, 0.54, not from where it was first
    // seen. The merge radius therefore lies between 0.04 and 0.06.
    model.addMarker({0.6, 0.5}, "1", 12, 1);
    EXPECT_EQ(model.count(), 2) << "0.06 away is another person";
    model.addMarker({0.6, 0.5}, "2", 12, 1);
    EXPECT_EQ(model.count(), 3) << "another camera is another person";
    EXPECT_EQ(counts.count(), 3);
    EXPECT_EQ(id(2), "2");

    // The sweep: gone at the lifetime, with one countChanged and an opacity refresh.
    now += 1999;
    changes.clear();
    counts.clear();
    cleanup();
    EXPECT_EQ(model.count(), 3);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(2).value<QList<int>>(), QList<int>{HumanMarkerModel::OpacityRole});
    now += 1;
    cleanup();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(counts.count(), 1);
    const QVariantList none = model.toVariantList();
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(MarkerModel, FacesMergeByObjectOrByPlace)
{
    model.addFaceMarker({0.3, 0.3}, "1", 1, 1, "obj7", "Ann");
    // A person 0.01 away moves the face marker but does not turn it into a person marker.
    model.addMarker({0.31, 0.3}, "1", 2, 1);
    EXPECT_EQ(model.count(), 1) << "a person next to a face marker updates it";
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::MapXRole).toDouble(), 0.31);
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::MarkerTypeRole).toInt(), int(HumanMarkerModel::FaceMarker));

    model.addMarker({0.7, 0.7}, "1", 3, 1);
    // Although only 0.01 from the person marker, the face gets a row of its own: merging by place
    // goes from person to face, not the other way.
    model.addFaceMarker({0.7, 0.71}, "1", 4, 1, "", "");
    EXPECT_EQ(model.count(), 3) << "a face never merges into a person marker";

    // The jump from (0.31, 0.3) to (0.9, 0.1) is far beyond the merge radius, so only the object
    // id can have matched.
    model.addFaceMarker({0.9, 0.1}, "1", 5, 1, "obj7", "");
    EXPECT_EQ(model.count(), 3) << "the same object moves wherever it is seen";
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::MapXRole).toDouble(), 0.9);
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::NameRole).toString(), "Ann") << "an empty name keeps it";
    // The id is unknown but the place is 0.02 from the face marker, so the match falls back to
    // place and the row takes over the new id and name.
    model.addFaceMarker({0.9, 0.12}, "1", 6, 1, "obj8", "Bo");
    EXPECT_EQ(model.count(), 3) << "by place the face marker takes the new object";
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::ObjIDRole).toString(), "obj8");
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::NameRole).toString(), "Bo");
    // The object id is already known, but from camera 1: ids are matched within one camera only.
    model.addFaceMarker({0.9, 0.1}, "2", 7, 1, "obj8", "");
    EXPECT_EQ(model.count(), 4) << "another camera";

    const QVariantList list = model.toVariantList();
    ASSERT_EQ(list.size(), 4);
    const QVariantMap first = list[0].toMap();
    EXPECT_EQ(first.value("baseX").toDouble(), 0.9);
    EXPECT_EQ(first.value("markerType").toInt(), 1);
    EXPECT_EQ(first.value("opacity").toDouble(), 1.0);
    EXPECT_EQ(list[1].toMap().value("markerType").toInt(), 0);
}

TEST_F(MarkerModel, TwoHundredAndOne)
{
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // A grid of 15 columns with a step of 0.06, just beyond the merge radius: marker 200 sits in
    // column 5 of row 13. All 201 stay separate, and the clock stands still, so the one removal
    // can only come from the limit of 200.
    for (int i = 0; i < 201; ++i)
        model.addMarker({(i % 15) * 0.06, (i / 15) * 0.06}, "1", i, 1);
    EXPECT_EQ(model.count(), 200);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(id(0), "1") << "the oldest row went";
    EXPECT_EQ(id(199), "200");
}

TEST_F(MarkerModel, LifetimeEmapIdAndClearAll)
{
    QSignalSpy lifetime(&model, &HumanMarkerModel::markerLifetimeMsChanged);
    // Values below 500 ms are raised to 500. Setting 500 afterwards is then no change, which is
    // why one signal is expected for the two calls.
    model.setMarkerLifetimeMs(100);
    EXPECT_EQ(model.markerLifetimeMs(), 500);
    model.setMarkerLifetimeMs(500);
    EXPECT_EQ(lifetime.count(), 1);
    model.addMarker({0.5, 0.5}, "1", 1, 1);
    now += 250;
    EXPECT_NEAR(opacity(0), 0.5, 1e-9);

    QSignalSpy counts(&model, &HumanMarkerModel::countChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy ids(&model, &HumanMarkerModel::emapIdChanged);
    // Changing the e-map empties the model through a reset, not row by row; this and the one
    // effective clearAll() make up the two resets counted below.
    model.setEmapId("map1");
    EXPECT_EQ(model.count(), 0) << "a new e-map empties the model";
    EXPECT_EQ(ids.count(), 1);
    EXPECT_EQ(resets.count(), 1);
    model.addMarker({0.5, 0.5}, "1", 1, 1);
    model.setEmapId("map1");
    EXPECT_EQ(model.count(), 1) << "the same e-map keeps them";
    EXPECT_EQ(ids.count(), 1);
    counts.clear();
    model.clearAll();
    EXPECT_EQ(counts.count(), 1);
    model.clearAll();
    EXPECT_EQ(counts.count(), 1) << "clearAll on an empty model emits nothing";
    EXPECT_EQ(resets.count(), 2);
    model.addMarker({0.5, 0.5}, "1", 1, 1);
    // Ids 0 and 1 went to the two markers cleared above. Going on counting keeps an id from
    // meaning two different markers to a view across a reset.
    EXPECT_EQ(id(0), "2") << "the counter is not reset";
}

TEST_F(MarkerModel, RolesAndBadIndexes)
{
    model.addFaceMarker({0.25, 0.75}, "ch", 42, 0.5, "o", "N");
    const QHash<int, QByteArray> names = model.roleNames();
    // Pins the numbers behind the roles: they start one above Qt::UserRole, which is 256.
    // Inserting a role in the middle would shift the later ones and fail here.
    EXPECT_EQ(names.value(257), "mapX");
    EXPECT_EQ(names.value(266), "name");
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::ChannelIDRole).toString(), "ch");
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::ConfidenceRole).toDouble(), 0.5);
    EXPECT_EQ(model.data(model.index(0), HumanMarkerModel::MapYRole).toDouble(), 0.75);
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    // The model has one row, so index(5) is an invalid index; data() must answer it with an empty
    // QVariant.
    EXPECT_FALSE(model.data(model.index(5), HumanMarkerModel::MapXRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), HumanMarkerModel::MapXRole).isValid());
    // The list is flat: a row has no children.
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
}

// The real clock and timer: a marker left alone is swept within its lifetime
// and one more tick.
TEST(MarkerModelTimer, SweepRemovesExpired)
{
    // Built without a clock function, so real time applies; 500 ms is the shortest lifetime the
    // model accepts.
    HumanMarkerModel model;
    model.setMarkerLifetimeMs(500);
    model.addMarker({0.5, 0.5}, "1", 1, 1);
    // Waiting runs the event loop, which lets the model's own timer fire. The 10 s is only a
    // ceiling for slow machines.
    ASSERT_TRUE(orvtest::waitFor([&] { return model.count() == 0; }, 10000));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The sweep timer needs an application object and its event loop. It is created after
    // InitGoogleTest has taken its own flags out of the arguments.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
