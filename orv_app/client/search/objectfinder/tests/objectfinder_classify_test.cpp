// The region measures on made-up images and the presence classifier over
// synthetic descriptors whose distances to the empty reference are known:
// every descriptor is cos(t) e + sin(t) o_k for orthonormal, zero-mean
// textures e (the empty scene) and o_k, so its luma distance to e is exactly
// 1 - cos(t). Without calibration the normaliser is (0.2 - 0.09) / 0.6, so a
// score s needs the distance s x 0.18333.
#include "search/objectfinder/presenceclassify.h"
#include "search/objectfinder/zoltobjectfindercontroller.h"

#include <QColor>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kNormaliser = (0.2 - 0.18 * 0.5) / 0.6;
constexpr qint64 kMinute = 60000;
constexpr qint64 kBase = 1'700'000'000'000 / kMinute * kMinute;

// Zero-mean, unit-norm texture number k, orthogonal to the earlier ones.
const std::vector<std::vector<double>>& basis()
{
    static const std::vector<std::vector<double>> b = [] {
        std::vector<std::vector<double>> out;
        for (int k = 0; k < 6; ++k) {
            std::vector<double> v(kDescriptorSize);
            unsigned seed = 2166136261u + unsigned(k) * 7919u;
            for (double& x : v) {
                seed = seed * 1664525u + 1013904223u;
                x = double(seed >> 8) / double(1u << 24) - 0.5;
            }
            for (const auto& prev : out) {
                double dot = 0;
                for (int i = 0; i < kDescriptorSize; ++i)
                    dot += v[i] * prev[i];
                for (int i = 0; i < kDescriptorSize; ++i)
                    v[i] -= dot * prev[i];
            }
            double mean = 0;
            for (double x : v)
                mean += x;
            mean /= kDescriptorSize;
            double norm = 0;
            for (double& x : v) {
                x -= mean;
                norm += x * x;
            }
            norm = std::sqrt(norm);
            for (double& x : v)
                x /= norm;
            out.push_back(v);
        }
        return out;
    }();
    return b;
}

// A descriptor at luma distance `d` from the empty scene, towards texture k (1..5).
QList<float> at(double d, int k = 1)
{
    const double t = std::acos(1.0 - d);
    QList<float> out;
    for (int i = 0; i < kDescriptorSize; ++i)
        out << float(128.0 + 1500.0 * (std::cos(t) * basis()[0][i] + std::sin(t) * basis()[k][i]));
    return out;
}

QList<float> emptyScene()
{
    return at(0.0);
}

PresenceSeed manualSeed(double feature = 10)
{
    PresenceSeed s;
    s.luma = emptyScene();
    s.regimeFeature = feature;
    return s;
}

// Samples of the given descriptors at `step` apart, from kBase on.
struct Scan {
    qint64 step = 5 * kMinute;
    QList<PresenceSample> samples;
    QList<PresenceSeed> seeds{manualSeed()};
    QList<PresenceSample> verification;
    double calibration = std::nan("");

    Scan& add(const QList<float>& luma, double feature = 10)
    {
        PresenceSample s;
        s.index = int(samples.size());
        s.timeMs = kBase + s.index * step;
        s.luma = luma;
        s.regimeFeature = feature;
        s.frameHash = luma.isEmpty() ? 0 : descriptorHash(luma);
        samples << s;
        return *this;
    }
    // n frames of one still scene: a camera's noise keeps their bytes apart,
    // so they are no duplicates, but they count as unchanged.
    Scan& repeat(int n, QList<float> luma, double feature = 10)
    {
        for (int i = 0; i < n; ++i) {
            add(luma, feature);
            luma[i % kDescriptorSize] += 0.01f;
        }
        return *this;
    }
    PresenceClassify::Result run() const
    {
        ClassifyInput in;
        in.samples = samples;
        in.stepMs = step;
        in.startMs = kBase;
        in.endMs = kBase + step * samples.size();
        in.seeds = seeds;
        in.verification = verification;
        in.calibrationDistance = calibration;
        in.calibrationRegimeFeature = 10;
        return PresenceClassify::classifyPresence(in);
    }
};

std::string labels(const PresenceClassify::Result& r)
{
    QStringList out;
    for (const PresenceSample& s : r.samples)
        out << (s.cause ? presenceLabelText(s.label) + "/" + presenceCauseText(s.cause) : presenceLabelText(s.label));
    return out.join(' ').toStdString();
}

// Segments and totals always add up to the range.
void expectCoversRange(const PresenceClassify::Result& r, qint64 start, qint64 end)
{
    ASSERT_FALSE(r.segments.isEmpty());
    EXPECT_EQ(r.segments.first().startMs, start);
    EXPECT_EQ(r.segments.last().endMs, end);
    for (int i = 1; i < r.segments.size(); ++i)
        EXPECT_EQ(r.segments[i].startMs, r.segments[i - 1].endMs);
    EXPECT_EQ(r.personMs + r.objectMs + r.emptyMs + r.noRecordingMs + r.undeterminedMs, end - start);
    qint64 byCause = 0;
    for (qint64 v : r.undeterminedMsByCause)
        byCause += v;
    EXPECT_EQ(byCause, r.undeterminedMs);
}

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(RegionMeasures, PixelsPatchesAndDescriptors)
{
    EXPECT_EQ(regionToPixels(QRectF(0.25, 0.5, 0.5, 0.25), QSize(320, 180)), QRectF(80, 90, 160, 45));

    QImage image = filled(QSize(100, 50), QColor(200, 100, 50));
    QPainter(&image).fillRect(QRect(50, 0, 50, 50), QColor(10, 20, 30));
    // A rectangle past the right edge is cut at it: only the dark half.
    const QByteArray patch = regionPatch(image, QRectF(60.4, -5, 80, 20));
    ASSERT_EQ(patch.size(), 4096);
    EXPECT_EQ(uchar(patch[0]), 10);
    EXPECT_EQ(uchar(patch[1]), 20);
    EXPECT_EQ(uchar(patch[2]), 30);
    EXPECT_EQ(uchar(patch[3]), 255);
    // A rectangle starting beyond the image keeps its last column, at least 1 x 1.
    EXPECT_EQ(uchar(regionPatch(image, QRectF(500, 500, 0, 0))[0]), 10);
    EXPECT_TRUE(regionPatch(QImage(), QRectF(0, 0, 10, 10)).isEmpty());
    EXPECT_EQ(rgbaBytes(image, 7, 3).size(), 4 * 7 * 3);

    const QList<float> luma = lumaDescriptor(image, QRectF(0, 0, 50, 50));
    ASSERT_EQ(luma.size(), kDescriptorSize);
    EXPECT_NEAR(luma[0], 0.29889531 * 200 + 0.58662247 * 100 + 0.11448223 * 50, 1e-4);
    const QList<float> chroma = chromaDescriptor(image, QRectF(0, 0, 50, 50));
    ASSERT_EQ(chroma.size(), kDescriptorSize);
    EXPECT_EQ(chroma[5], 150.f);

    EXPECT_DOUBLE_EQ(meanColourDifference(regionPatch(image, QRectF(0, 0, 50, 50)),
                                          regionPatch(image, QRectF(50, 0, 50, 50))),
                     (190 + 80 + 20) / 3.0);
    EXPECT_TRUE(std::isinf(meanColourDifference(patch, QByteArray(8, 0))));
    EXPECT_TRUE(std::isinf(meanColourDifference({}, {})));
}

TEST(RegionMeasures, LumaDistanceRegimeFeatureAndContrast)
{
    EXPECT_NEAR(lumaDistance(emptyScene(), emptyScene()), 0.0, 1e-9);
    EXPECT_NEAR(lumaDistance(emptyScene(), at(0.25)), 0.25, 1e-5);
    // A flat region against anything is 1.0, also against itself.
    const QList<float> flat(kDescriptorSize, 77.f);
    EXPECT_EQ(lumaDistance(flat, emptyScene()), 1.0);
    EXPECT_EQ(lumaDistance(flat, flat), 1.0);
    EXPECT_TRUE(std::isinf(lumaDistance(flat, QList<float>(10, 1.f))));
    EXPECT_TRUE(std::isinf(lumaDistance({}, {})));

    // The whole frame's mean chroma; a region above 10 % of the frame is left out.
    QImage image = filled(QSize(640, 320), QColor(200, 100, 50));
    EXPECT_NEAR(regimeFeature(image, QRectF(0, 0, 10, 10)), 150.0, 1e-9);
    QPainter(&image).fillRect(QRect(0, 0, 320, 320), QColor(90, 90, 90));
    EXPECT_NEAR(regimeFeature(image, QRectF(0, 0, 320, 320)), 150.0, 1e-9) << "the grey region is not counted";
    EXPECT_NEAR(regimeFeature(image, QRectF(0, 0, 60, 60)), 75.0, 1.0) << "a small region is counted";
    EXPECT_EQ(regimeFeature(QImage(), QRectF()), 0.0);
    EXPECT_EQ(regimeFeature(image, QRectF(0, 0, 640, 320)), 0.0) << "no pixel left";

    const struct {
        double a, b;
        bool same;
    } regimes[] = {{10, 25, true}, {10, 25.1, false}, {0, 2.5, true}, {0.2, 0.9, true}, {0, 3, false},
                   {std::nan(""), 100, true}, {INFINITY, 1, true}, {-10, 20, true}};
    for (const auto& c : regimes)
        EXPECT_EQ(sameRegime(c.a, c.b), c.same) << c.a << " " << c.b;

    const ChromaContrast c = chromaContrast({10, 10, 0}, {10, 30, 40, 99});
    EXPECT_EQ(c.weights, (QList<float>{0, 20, 40}));
    EXPECT_DOUBLE_EQ(c.weightSum, 60);
    EXPECT_DOUBLE_EQ(c.meanA, 200.0 / 60);
    EXPECT_DOUBLE_EQ(c.meanB, (600.0 + 1600.0) / 60);
    EXPECT_DOUBLE_EQ(c.separation, 2000.0 / 60);
    const ChromaContrast none = chromaContrast({5, 5}, {5, 5});
    EXPECT_EQ(none.meanA, 0);
    EXPECT_EQ(none.separation, 0);
}

TEST(RegionMeasures, HashBoundariesAndTexts)
{
    EXPECT_EQ(descriptorHash({1.0f, 2.5f}), 0x09e6a9ee2dfe8d78ull);
    EXPECT_NE(descriptorHash(at(0.1)), descriptorHash(at(0.2)));

    const int labelsInOrder[] = {LabelEmpty, LabelEmpty, LabelPerson, LabelUndetermined, LabelObject,
                                 LabelEmpty, LabelNoRecording, LabelEmpty, LabelObject};
    QList<PresenceSample> samples;
    for (int label : labelsInOrder) {
        PresenceSample s;
        s.timeMs = samples.size() * 1000;
        s.label = label;
        samples << s;
    }
    // Undetermined and no-recording neighbours make no boundary.
    const QList<PresenceBoundary> b = findBoundaries(samples);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].index, 1);
    EXPECT_EQ(b[0].fromMs, 1000);
    EXPECT_EQ(b[0].toMs, 2000);
    EXPECT_EQ(b[1].index, 4);
    EXPECT_EQ(b[2].index, 7);

    const char* words[] = {"unset", "person", "object", "empty", "no-recording", "undetermined", "unset"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(presenceLabelText(i), words[i]);
    EXPECT_EQ(presenceLabelText(-1), "unset");
    const char* causes[] = {"", "ambiguous", "regime-switch", "unseeded-regime", "duplicate-frame", "fetch-failed",
                            "pending", ""};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(presenceCauseText(i), causes[i]);
}

// Each row: the unit, the samples by score (descriptor distance / normaliser)
// and the labels expected.
TEST(PresenceClassification, LabelsByScoreStillRunsAndBridges)
{
    struct Row {
        const char* name;
        qint64 step;
        std::vector<std::pair<int, double>> runs; // (count, score); identical descriptors within a run
        const char* expected;
    };
    const Row rows[] = {
        {"empty, person, empty", 5 * kMinute, {{1, 0.05}, {1, 2.0}, {1, 0.1}}, "empty person empty"},
        {"still 15 at 1 min: object", kMinute, {{1, 0.0}, {15, 3.0}, {1, 0.0}},
         "empty object object object object object object object object object object object object object object "
         "object empty"},
        {"still 14 at 1 min: person", kMinute, {{1, 0.0}, {14, 3.0}, {1, 0.0}},
         "empty person person person person person person person person person person person person person person "
         "empty"},
        {"still 3 at 5 min: object", 5 * kMinute, {{1, 0.0}, {3, 3.0}}, "empty object object object"},
        {"still 2 at 5 min: person", 5 * kMinute, {{1, 0.0}, {2, 3.0}}, "empty person person"},
        {"still 3 at 10 min: object", 10 * kMinute, {{3, 3.0}, {1, 0.0}}, "object object object empty"},
        {"ambiguous 3 between empties: empty", 5 * kMinute, {{1, 0.0}, {3, 0.45}, {1, 0.1}},
         "empty empty empty empty empty"},
        {"ambiguous 4 between empties: undetermined", 5 * kMinute, {{1, 0.0}, {4, 0.45}, {1, 0.1}},
         "empty undetermined/ambiguous undetermined/ambiguous undetermined/ambiguous undetermined/ambiguous empty"},
        {"ambiguous between empty and person", 5 * kMinute, {{1, 0.0}, {1, 0.45}, {1, 3.0}},
         "empty undetermined/ambiguous person"},
        {"ambiguous at the start has no left neighbour", 5 * kMinute, {{1, 0.45}, {1, 0.0}},
         "undetermined/ambiguous empty"},
    };
    for (const Row& row : rows) {
        Scan scan;
        scan.step = row.step;
        int k = 1;
        for (const auto& [count, score] : row.runs)
            scan.repeat(count, at(score * kNormaliser, 1 + (k++ % 5)));
        const PresenceClassify::Result r = scan.run();
        EXPECT_EQ(labels(r), row.expected) << row.name;
        expectCoversRange(r, kBase, kBase + row.step * scan.samples.size());
    }
}

TEST(PresenceClassification, SegmentsTotalsAndResolution)
{
    Scan scan;
    scan.add(at(0.0)).add(at(0.01)).add(at(0.5, 2)).add(at(0.5, 3)).add(at(0.0));
    ClassifyInput in;
    in.samples = scan.samples;
    in.stepMs = scan.step;
    in.startMs = kBase - 90000; // the range starts before the first instant and ends after the last step
    in.endMs = kBase + 5 * scan.step + 30000;
    in.seeds = scan.seeds;
    const PresenceClassify::Result r = PresenceClassify::classifyPresence(in);
    ASSERT_EQ(r.segments.size(), 3);
    EXPECT_EQ(r.segments[0].label, LabelEmpty);
    EXPECT_EQ(r.segments[0].count, 2);
    EXPECT_EQ(r.segments[1].label, LabelPerson);
    EXPECT_EQ(r.segments[1].count, 2);
    EXPECT_EQ(r.segments[2].label, LabelEmpty);
    expectCoversRange(r, in.startMs, in.endMs);
    EXPECT_EQ(r.personMs, 2 * scan.step);
    EXPECT_EQ(r.emptyMs, 3 * scan.step + 90000 + 30000);
    EXPECT_EQ(r.labelChanges, 2u);
    EXPECT_EQ(r.classifiedMs, in.endMs - in.startMs);
    EXPECT_DOUBLE_EQ(r.personShare, double(r.personMs) / double(r.classifiedMs));
    EXPECT_EQ(r.resolutionMinutes, 5.0);
    EXPECT_EQ(r.effectiveResolutionMinutes, 5.0);
    EXPECT_FALSE(r.keyframeLimited);
    EXPECT_EQ(r.medianFrameGapMs, -1);
    EXPECT_EQ(r.undeterminedCount, 0);
    ASSERT_EQ(r.regimes.size(), 1);
    EXPECT_TRUE(r.regimes[0].seeded);
    EXPECT_EQ(r.regimes[0].sampleCount, 5);
    EXPECT_FALSE(r.regimeSplitFound);
    EXPECT_TRUE(std::isnan(r.regimeThreshold));

    // Nothing classified: no share.
    Scan none;
    none.seeds.clear();
    none.add(at(0.0));
    EXPECT_TRUE(std::isnan(none.run().personShare));
}

TEST(PresenceClassification, RegimesSplitSwitchAndUnseeded)
{
    // Four samples under the seeded lighting, four under a lighting four times as colourful.
    Scan scan;
    scan.repeat(4, at(0.0), 10).add(at(0.01, 2), 40).add(at(0.01, 3), 41).add(at(0.01, 4), 42).add(at(0.0), 10);
    PresenceClassify::Result r = scan.run();
    EXPECT_TRUE(r.regimeSplitFound);
    EXPECT_DOUBLE_EQ(r.regimeThreshold, 25.0);
    EXPECT_EQ(labels(r), "empty empty empty empty undetermined/regime-switch undetermined/unseeded-regime "
                         "undetermined/unseeded-regime undetermined/regime-switch");
    ASSERT_EQ(r.regimes.size(), 2);
    EXPECT_TRUE(r.regimes[0].seeded);
    EXPECT_FALSE(r.regimes[1].seeded);
    EXPECT_EQ(r.regimes[1].sampleCount, 3);
    expectCoversRange(r, kBase, kBase + 8 * scan.step);
    EXPECT_EQ(r.undeterminedMsByCause.value(CauseUnseededRegime), 2 * scan.step);
    EXPECT_EQ(r.undeterminedMsByCause.value(CauseRegimeSwitch), 2 * scan.step);

    // A seed under the second lighting seeds that regime too.
    scan.seeds << manualSeed(40);
    r = scan.run();
    EXPECT_EQ(labels(r), "empty empty empty empty undetermined/regime-switch empty empty "
                         "undetermined/regime-switch");
    EXPECT_TRUE(r.regimes[1].seeded);

    // Fewer than four usable features, or all equal: one regime.
    const struct {
        std::vector<double> features;
    } unsplit[] = {{{10, 40, 41}},
                   {{20, 20, 20, 20, 20}},
                   {{10, std::nan(""), 40, std::nan(""), 41}},
                   // Two clusters a noise apart under one lighting: all one regime.
                   {{20.00, 20.01, 20.00, 20.05, 20.06, 20.05}}};
    for (const auto& c : unsplit) {
        Scan s;
        for (double f : c.features)
            s.add(at(0.001 * double(s.samples.size() + 1)), f);
        const PresenceClassify::Result u = s.run();
        EXPECT_FALSE(u.regimeSplitFound);
        EXPECT_TRUE(std::isnan(u.regimeThreshold));
        EXPECT_EQ(u.regimes.size(), 1);
    }

    // A learned seed alone never seeds a regime: 15 still samples in an unseeded scene stay unseeded.
    Scan unseeded;
    unseeded.step = kMinute;
    unseeded.seeds.clear();
    unseeded.repeat(15, at(0.5));
    r = unseeded.run();
    for (const PresenceSample& s : r.samples)
        EXPECT_EQ(s.cause, CauseUnseededRegime);
    EXPECT_EQ(r.regimes[0].autoSeedCount, 0);
    EXPECT_FALSE(r.regimes[0].seeded);
}

TEST(PresenceClassification, DuplicateFramesByHashAndByTime)
{
    // Frame times unknown: equal hashes repeat the frame.
    Scan byHash;
    byHash.add(at(0.0)).add(at(0.5)).add(at(0.5)).add(at(0.0));
    PresenceClassify::Result r = byHash.run();
    EXPECT_EQ(labels(r), "empty person undetermined/duplicate-frame empty");
    EXPECT_EQ(r.samples[2].duplicateOf, 1);
    EXPECT_TRUE(r.keyframeLimited) << "duplicates without frame times";
    EXPECT_EQ(r.medianFrameGapMs, -1);

    // Known frame times: equal times repeat; the gaps give the keyframe interval.
    Scan byTime;
    byTime.step = kMinute;
    const qint64 frames[] = {0, 0, 120000, 120000, 240000, 240000};
    for (qint64 f : frames) {
        byTime.add(at(0.0));
        byTime.samples.last().frameMs = kBase + f;
        byTime.samples.last().luma = at(0.001 * double(byTime.samples.size())); // hashes all differ
    }
    r = byTime.run();
    EXPECT_EQ(labels(r), "empty undetermined/duplicate-frame empty undetermined/duplicate-frame empty "
                         "undetermined/duplicate-frame");
    EXPECT_EQ(r.medianFrameGapMs, 120000);
    EXPECT_EQ(r.effectiveResolutionMinutes, 2.0);
    EXPECT_TRUE(r.keyframeLimited);

    // A sample without frame breaks the chain: the same hash after it is no duplicate.
    Scan broken;
    broken.add(at(0.0)).add({}).add(at(0.0));
    r = broken.run();
    EXPECT_EQ(labels(r), "empty undetermined/pending empty");
    EXPECT_FALSE(r.keyframeLimited);
}

TEST(PresenceClassification, KeptLabelsCalibrationAndVerification)
{
    // No recording and failed fetches keep their label and cause through every pass.
    Scan kept;
    kept.add(at(0.0)).add({}).add({}).add(at(0.0));
    kept.samples[1].label = LabelNoRecording;
    kept.samples[2].label = LabelUndetermined;
    kept.samples[2].cause = CauseFetchFailed;
    PresenceClassify::Result r = kept.run();
    EXPECT_EQ(labels(r), "empty no-recording undetermined/fetch-failed empty");
    EXPECT_EQ(r.noRecordingMs, kept.step);
    EXPECT_EQ(r.undeterminedMsByCause.value(CauseFetchFailed), kept.step);

    // A calibration distance replaces the default normaliser in its regime.
    Scan calibrated;
    calibrated.add(at(0.2));
    EXPECT_EQ(labels(calibrated.run()), "person");
    calibrated.calibration = 0.5;
    EXPECT_EQ(labels(calibrated.run()), "undetermined/ambiguous");
    ASSERT_EQ(calibrated.run().regimes.size(), 1);
    EXPECT_TRUE(calibrated.run().regimes[0].calibrated);

    const auto frame = [](qint64 offsetMs, double score) {
        PresenceSample v;
        v.index = -1;
        v.timeMs = kBase + offsetMs;
        v.luma = at(score * kNormaliser, 5);
        v.regimeFeature = 10;
        return v;
    };
    const qint64 step = 10 * kMinute;
    struct Row {
        const char* name;
        std::vector<double> scores;
        std::vector<std::pair<qint64, double>> frames; // (offset from kBase, score)
        const char* expected;
        unsigned transients;
    };
    const Row rows[] = {
        {"isolated person every frame calls empty: corrected", {0.0, 3.0, 0.0},
         {{step + 2 * kMinute, 0.0}, {step + 6 * kMinute, 0.1}}, "empty empty empty", 1},
        {"person confirmed", {0.0, 3.0, 0.0}, {{step + 2 * kMinute, 3.0}}, "empty person empty", 0},
        {"empty with an occupied verdict", {0.0, 3.0, 0.0}, {{2 * kMinute, 3.0}},
         "undetermined/ambiguous person empty", 0},
        {"person beside a person called empty", {0.0, 3.0, 2.0}, {{step + kMinute, 0.0}},
         "empty undetermined/ambiguous person", 0},
        {"mixed verdicts on a person", {0.0, 3.0, 0.0}, {{step + kMinute, 0.0}, {step + 5 * kMinute, 3.0}},
         "empty undetermined/ambiguous empty", 0},
        {"an in-between verdict says nothing", {0.0, 3.0, 0.0}, {{step + kMinute, 0.45}}, "empty person empty", 0},
        {"a frame after the last step is attached to nothing", {0.0, 3.0, 0.0}, {{3 * step, 3.0}},
         "empty person empty", 0},
    };
    for (const Row& row : rows) {
        Scan scan;
        scan.step = step;
        int k = 1;
        for (double score : row.scores)
            scan.add(at(score * kNormaliser, 1 + (k++ % 4)));
        for (const auto& [offset, score] : row.frames)
            scan.verification << frame(offset, score);
        r = scan.run();
        EXPECT_EQ(labels(r), row.expected) << row.name;
        EXPECT_EQ(r.transientCount, row.transients) << row.name;
        EXPECT_EQ(r.samples[1].corrected, row.transients > 0) << row.name;
    }
}

namespace {

QImage flat(int r, int g, int b)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(r, g, b));
    return image;
}

} // namespace

// The boundary search's two metrics at their thresholds: the colour metric
// starts from a mean channel difference of 6.0, the chroma metric from a
// separation of 8.0 of the colour's spread; a lighting step that keeps the
// colour is accepted by the first and refused by the second.
TEST(SearchSeparation, ThresholdsOfTheColourAndChromaMetrics)
{
    struct Row {
        const char* name;
        QImage a, b;
        bool chroma;
        double separation;
        bool accepted;
    } rows[] = {
        {"colour at 6", flat(100, 100, 100), flat(106, 106, 106), false, 6.0, true},
        {"colour just below", flat(100, 100, 100), flat(106, 106, 105), false, 17.0 / 3.0, false},
        {"colour at 5", flat(100, 100, 100), flat(105, 105, 105), false, 5.0, false},
        {"chroma at 8", flat(100, 100, 100), flat(108, 100, 100), true, 8.0, true},
        {"chroma at 7", flat(100, 100, 100), flat(107, 100, 100), true, 7.0, false},
        {"the chroma step under colour", flat(100, 100, 100), flat(108, 100, 100), false, 8.0 / 3.0, false},
        {"lighting under colour", flat(100, 120, 140), flat(130, 150, 170), false, 30.0, true},
        {"lighting under chroma", flat(100, 120, 140), flat(130, 150, 170), true, 0.0, false},
    };
    const QRectF region(0.25, 0.25, 0.5, 0.5);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::function<bool(const QImage&)> classifier;
        const double s = ZoltObjectFinderController::searchSeparation(r.a, r.b, region, r.chroma, &classifier);
        EXPECT_NEAR(s, r.separation, 1e-9);
        EXPECT_EQ(ZoltObjectFinderController::searchAccepts(s, r.chroma), r.accepted);
        // The probe classifier puts each anchor on its own side when they differ.
        ASSERT_TRUE(classifier);
        if (s > 0) {
            EXPECT_TRUE(classifier(r.a));
            EXPECT_FALSE(classifier(r.b));
        }
    }
}

namespace {

// A textured scene: dark surroundings (`cast` added to their red: light of
// another colour), a patterned region in the middle.
QImage calibrationScene(int cast, int change, int changedRows)
{
    QImage image(200, 120, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, qRgb(30 + cast + (x * 7 + y * 3) % 20, 30 + (x * 3) % 16, 30));
    p.end();
    // The region (80..120, 48..72): a diagonal texture; its first
    // `changedRows` rows take another one, `change` = 0 none, 1 inverted,
    // 2 faint noise.
    for (int y = 48; y < 72; ++y)
        for (int x = 80; x < 120; ++x) {
            int v = 60 + ((x + y) * 9) % 140;
            if (y - 48 < changedRows && change == 1)
                v = 255 - v;
            if (change == 2)
                v += ((x * 31 + y * 17) % 3) - 1;
            image.setPixel(x, y, qRgb(v, v / 2 + 40, 200 - v / 2));
        }
    return image;
}

} // namespace

// The presence calibration by how far the occupied frame's region lies from
// the reference's: none without both frames and a region; below 0.02 not
// discriminable; "weak" while under 0.08 or less than 15 % of the region's
// pixels changed clearly; else "ok"; surroundings lit differently first.
TEST(PresenceCalibration, StatesByDistanceAndChangedShare)
{
    const QRectF region(80 / 200.0, 48 / 120.0, 40 / 200.0, 24 / 120.0);
    const QImage reference = calibrationScene(0, 0, 0);
    struct Row {
        const char* name;
        QImage occupied;
        QRectF region;
        const char* state;
        double minDistance, maxDistance, minChanged, maxChanged;
    } rows[] = {
        {"no occupied frame", QImage(), region, "none", -1, -1, -1, -1},
        {"no region", calibrationScene(0, 1, 24), QRectF(), "none", -1, -1, -1, -1},
        {"the same frame", calibrationScene(0, 0, 0), region, "not-discriminable", 0, 0.02, 0, 0},
        {"faint noise", calibrationScene(0, 2, 0), region, "not-discriminable", 0, 0.02, 0, 0.01},
        {"two rows of 24 changed", calibrationScene(0, 1, 2), region, "weak", 0.02, 1, 0, 0.15},
        {"the whole region changed", calibrationScene(0, 1, 24), region, "ok", 0.08, 3, 0.15, 1},
        {"surroundings lit differently", calibrationScene(80, 1, 24), region, "cross-regime", -1, -1, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QVariantMap m = ZoltObjectFinderController::calibrate(reference, r.occupied, r.region);
        EXPECT_EQ(m.value("state").toString().toStdString(), r.state);
        if (r.minDistance < 0) {
            EXPECT_FALSE(m.contains("distance"));
            continue;
        }
        const double d = m.value("distance").toDouble(), changed = m.value("changedFrac").toDouble();
        EXPECT_GE(d, r.minDistance);
        EXPECT_LT(d, r.maxDistance);
        EXPECT_GE(changed, r.minChanged);
        EXPECT_LE(changed, r.maxChanged);
    }
    EXPECT_EQ(ZoltObjectFinderController::calibrate(QImage(), reference, region).value("state"), "none");
}
