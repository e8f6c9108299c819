/*
 * Measures an image region as luma and chroma descriptors and turns a timed series of them into
 * person, object, empty and undetermined segments. classifyPresence drives one Classifier through
 * a fixed order of steps, because each reads what the earlier ones left in the copied samples:
 * duplicates, lighting regimes, change between neighbours, seeds, learning passes, final labels,
 * bridging, verification. Distance to the nearest manual seed tells empty from person, and
 * stillness over a run of samples turns a person into an object. The labels are then merged into
 * segments, from which the durations and shares are summed.
 */
#include "search/objectfinder/presenceclassify.h"

#include <QtEndian>

#include <cstring>

#include <algorithm>
#include <functional>

namespace {

// Stands for "no seed found" or "not comparable": it loses every std::min and passes no upper
// limit.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The empty and person limits apply to the normalised score, distance / normaliser, and both are
// strict: a score of exactly 0.3 or 0.6 is still ambiguous.
constexpr double kEmptyLimit = 0.3;
constexpr double kPersonLimit = 0.6;
// Compared with the raw lumaDistance of two neighbouring samples, not with a normalised score.
constexpr double kStillLimit = 0.01;
constexpr double kAutoSeedLimit = 0.3;
constexpr int kBridgeLength = 3;
constexpr int kSeedingIterations = 8;

int clampInt(int v, int lo, int hi)
{
    return std::max(lo, std::min(v, hi));
}

// Half away from zero, as std::lround.
int roundInt(double v)
{
    return int(std::lround(v));
}

bool hasDescriptor(const PresenceSample& s)
{
    return !s.luma.isEmpty();
}

bool occupiedOrEmpty(int label)
{
    return label == LabelPerson || label == LabelObject || label == LabelEmpty;
}

// What match() found for one descriptor. hasManual speaks for the regime's whole seed list, while
// score stays infinite until a manual seed has actually been compared.
struct SeedMatch {
    bool hasManual = false;
    double score = kInf;   // nearest manual seed / N
    bool nearAutomatic = false;
};

// Working state of a single classification. It keeps a reference to the input, which must outlive
// it, but changes only its own copy of the samples.
struct Classifier {
    const ClassifyInput& input;
    QList<PresenceSample> samples;
    bool split = false;
    double threshold = kNaN;
    QList<QList<PresenceSeed>> seedLists;
    // -1 means no usable calibration, so every regime takes the default distance.
    int calibratedRegime = -1;
    int runLength = 3;

    explicit Classifier(const ClassifyInput& in) : input(in), samples(in.samples) {}

    // Regime 1 holds the features at or above the threshold. Without a split, or with a feature
    // that isn't finite, everything falls into regime 0.
    int regimeOf(double feature) const { return split && std::isfinite(feature) && feature >= threshold ? 1 : 0; }

    // The default is divided by kPersonLimit so that a score of 0.6 lands exactly on
    // defaultDistance. Sensitivity 0.5 gives 0.2 - 0.09 = 0.11 and returns 0.183; a raw distance
    // of 0.11 then scores 0.6, and the empty limit lies at 0.055.
    double thresholdFor(int regime) const
    {
        if (regime == calibratedRegime)
            return input.calibrationDistance;
        const double defaultDistance = 0.2 - 0.18 * std::clamp(input.sensitivity, 0.0, 1.0);
        return defaultDistance / kPersonLimit;
    }

    // Used as a divisor, so a value that is zero, negative or not finite is replaced by 1.
    double normaliser(int regime) const
    {
        const double n = thresholdFor(regime);
        return n <= 0 || !std::isfinite(n) ? 1.0 : n;
    }

    // Finds the nearest manual and the nearest automatic seed separately, since the first gives
    // the score and the second only a yes or no. An unknown regime returns the defaults, which
    // read as unseeded.
    SeedMatch match(const QList<float>& luma, double feature, int regime) const
    {
        SeedMatch m;
        if (regime < 0 || regime >= seedLists.size())
            return m;
        const double n = normaliser(regime);
        double nearestManual = kInf;
        double nearestAuto = kInf;
        for (const PresenceSeed& seed : seedLists[regime]) {
            if (!seed.automatic)
                m.hasManual = true;
            // One list can mix lightings when no split was found, so each seed is also checked
            // against the feature itself.
            if (!sameRegime(seed.regimeFeature, feature))
                continue;
            const double d = lumaDistance(luma, seed.luma);
            if (seed.automatic)
                nearestAuto = std::min(nearestAuto, d);
            else
                nearestManual = std::min(nearestManual, d);
        }
        m.score = nearestManual / n;
        m.nearAutomatic = nearestAuto / n <= kAutoSeedLimit;
        return m;
    }

    int duplicates = 0;
    // Stays -1 unless duplicates were found and at least one gap between known frame times could
    // be measured.
    qint64 medianGap = -1;

    // Compares each frame with the last one that wasn't a repeat, so a chain points at its first
    // member: if samples 4, 5 and 6 show one frame, 5 and 6 both get duplicateOf 4.
    void findDuplicates()
    {
        QList<qint64> gaps;
        const PresenceSample* previous = nullptr;
        for (PresenceSample& s : samples) {
            s.duplicateOf = -1;
            // A sample with neither frame time nor hash breaks the chain; the frames on its two
            // sides are not compared.
            if (s.frameMs < 0 && s.frameHash == 0) {
                previous = nullptr;
                continue;
            }
            if (!previous) {
                previous = &s;
                continue;
            }
            // Frame times decide when both are known. The hash is only the fallback, and 0 means
            // no frame, so two zeros must not count as equal.
            const bool bothKnown = s.frameMs >= 0 && previous->frameMs >= 0;
            const bool duplicate = bothKnown ? s.frameMs == previous->frameMs
                                             : s.frameHash != 0 && s.frameHash == previous->frameHash;
            if (duplicate) {
                s.duplicateOf = previous->index;
                ++duplicates;
                continue;
            }
            if (bothKnown && s.frameMs > previous->frameMs)
                gaps << s.frameMs - previous->frameMs;
            previous = &s;
        }
        // With an even count this takes the upper of the two middle gaps: 10, 20, 30, 40 gives 30.
        if (duplicates > 0 && !gaps.isEmpty()) {
            std::sort(gaps.begin(), gaps.end());
            medianGap = gaps[gaps.size() / 2];
        }
    }

    // Looks for two lightings by cutting the sorted features at their widest gap. Features 2, 3,
    // 20, 22 have a range of 20 and a gap of 17 in the middle, so the threshold becomes 11.5 and
    // the samples split two and two.
    void splitRegimes()
    {
        QList<double> v;
        for (const PresenceSample& s : samples)
            if (hasDescriptor(s) && s.duplicateOf < 0 && std::isfinite(s.regimeFeature))
                v << s.regimeFeature;
        std::sort(v.begin(), v.end());
        const int n = int(v.size());
        if (n < 4)
            return;
        const double range = v.last() - v.first();
        // Features that are all one regime by sameRegime (a camera's noise
        // under unchanged lighting) hold no second regime to split off.
        if (!(range > 0) || sameRegime(v.first(), v.last()))
            return;
        // Each side must keep at least k samples, a tenth of them and never under two, so one or
        // two outliers in a long series can't form a regime. With n = 10, k is 2 and i runs from 1
        // to 7.
        const int k = std::max(2, int(std::ceil(0.1 * n)));
        int best = -1;
        double bestGap = -1;
        for (int i = k - 1; i <= n - k - 1; ++i) {
            const double gap = v[i + 1] - v[i];
            if (gap > bestGap) {
                bestGap = gap;
                best = i;
            }
        }
        // The gap must also span 15 % of the range; evenly spread features stay in one regime.
        if (best >= 0 && bestGap >= 0.15 * range) {
            split = true;
            threshold = (v[best] + v[best + 1]) / 2;
        }
    }

    // Needs duplicateOf and the threshold from the two steps before. Regimes are set in a loop of
    // their own, ahead of the comparison of neighbours.
    void describeSamples()
    {
        for (int i = 0; i < samples.size(); ++i) {
            PresenceSample& s = samples[i];
            s.regime = hasDescriptor(s) ? regimeOf(s.regimeFeature) : -1;
        }
        for (int i = 0; i < samples.size(); ++i) {
            PresenceSample& s = samples[i];
            s.changeFromPrevious = kNaN;
            s.regimeSwitch = false;
            if (i == 0 || !hasDescriptor(s))
                continue;
            const PresenceSample& p = samples[i - 1];
            if (!hasDescriptor(p))
                continue;
            // Left NaN after a hole in the indexes, a change of regime or a repeated frame. NaN
            // later counts neither as changed nor as still, so such a sample can't continue a
            // still run.
            if (p.index == s.index - 1 && p.regime == s.regime && s.duplicateOf < 0)
                s.changeFromPrevious = lumaDistance(s.luma, p.luma);
            s.regimeSwitch = p.regime != s.regime;
        }
    }

    // Must run after splitRegimes, because regimeOf sorts the seeds by its threshold. Seeds are
    // copied, so the input's own regime fields stay as they were.
    void prepareSeeds()
    {
        seedLists.resize(split ? 2 : 1);
        for (PresenceSeed seed : input.seeds) {
            seed.regime = regimeOf(seed.regimeFeature);
            seedLists[seed.regime] << seed;
        }
        // A calibration holds only for the lighting it was measured under; the other regime keeps
        // the default distance.
        if (std::isfinite(input.calibrationDistance) && input.calibrationDistance > 0)
            calibratedRegime = regimeOf(input.calibrationRegimeFeature);
        // Stillness must last 15 minutes (900000 ms), rounded up to whole steps and never fewer
        // than 3 samples: a 2-minute step needs 8, a 10-minute step would need 2 and gets 3. A
        // step of 0 must not reach the division.
        runLength = input.stepMs <= 0 ? 3 : std::max<qint64>(3, (900000 + input.stepMs - 1) / input.stepMs);
    }

    // Labels each sample from the current seeds and clears its flags first, so it can be run again
    // whenever seeds are added. The two previous flags pass unchanged over samples that are
    // missing, repeated or at a regime switch, and are reset at an unseeded regime.
    void classificationPass()
    {
        bool previousNearAuto = false;
        bool previousPerson = false;
        for (PresenceSample& s : samples) {
            // These verdicts come from the caller and are kept as given.
            if (s.label == LabelNoRecording || s.cause == CauseFetchFailed)
                continue;
            s.personCandidate = false;
            s.ambiguous = false;
            if (!hasDescriptor(s)) {
                s.label = LabelUndetermined;
                // A cause the caller has already set is kept; pending is only the default.
                if (s.cause == CauseNone)
                    s.cause = CausePending;
                continue;
            }
            if (s.duplicateOf >= 0) {
                s.label = LabelUndetermined;
                s.cause = CauseDuplicateFrame;
                s.score = kNaN;
                continue;
            }
            if (s.regimeSwitch) {
                s.label = LabelUndetermined;
                s.cause = CauseRegimeSwitch;
                s.score = kNaN;
                continue;
            }
            const SeedMatch m = match(s.luma, s.regimeFeature, s.regime);
            s.score = std::isfinite(m.score) ? m.score : kNaN;
            // Checked ahead of the automatic seeds: without an empty reference for this lighting,
            // even a match with a learned object leaves the sample undetermined.
            if (!m.hasManual) {
                s.label = LabelUndetermined;
                s.cause = CauseUnseededRegime;
                previousNearAuto = previousPerson = false;
                continue;
            }
            const bool changed = std::isfinite(s.changeFromPrevious) && s.changeFromPrevious >= kStillLimit;
            s.cause = CauseNone;
            // A sample like a learned object is taken as that object, unless it has just changed
            // and the sample judged before was neither a person nor near a learned seed. Then it
            // goes on to the score like any other sample.
            if (m.nearAutomatic && (!changed || !(previousNearAuto || previousPerson))) {
                s.label = LabelObject;
                previousNearAuto = true;
                previousPerson = false;
                continue;
            }
            if (m.score < kEmptyLimit) {
                s.label = LabelEmpty;
            } else if (m.score > kPersonLimit) {
                s.label = LabelPerson;
                s.personCandidate = true;
            } else {
                // Left open for bridgeAmbiguousRuns, which looks for the ambiguous flag and
                // settles the label from the neighbours.
                s.label = LabelUnset;
                s.ambiguous = true;
            }
            // Records the likeness even when the label is person or empty, so a next sample that
            // changes again but still resembles the seed can become an object.
            previousNearAuto = m.nearAutomatic;
            previousPerson = s.label == LabelPerson;
        }
    }

    // Runs of list positions of still candidates, each at least runLength long.
    QList<QList<int>> stillRuns() const
    {
        QList<QList<int>> runs;
        QList<int> run;
        // Runs shorter than runLength are dropped here without trace.
        const auto close = [&] {
            if (run.size() >= runLength)
                runs << run;
            run.clear();
        };
        for (int i = 0; i < samples.size(); ++i) {
            const PresenceSample& s = samples[i];
            if (!(s.personCandidate || s.label == LabelObject)) {
                close();
                continue;
            }
            // A run goes on only across consecutive indexes with a known change under the still
            // limit. Otherwise this sample starts a new run, so the first member of a run may
            // itself have changed.
            if (!run.isEmpty() && s.index == samples[run.last()].index + 1 && std::isfinite(s.changeFromPrevious) &&
                s.changeFromPrevious < kStillLimit) {
                run << i;
            } else {
                close();
                run << i;
            }
        }
        close();
        return runs;
    }

    // Alternates between labelling and learning: each still run adds its middle sample as an
    // automatic seed, and the next pass can then recognise that object elsewhere. It ends when a
    // round adds nothing, or after kSeedingIterations rounds.
    void learnAutomaticSeeds()
    {
        for (int iteration = 0; iteration < kSeedingIterations; ++iteration) {
            classificationPass();
            bool added = false;
            for (const QList<int>& run : stillRuns()) {
                const PresenceSample& middle = samples[run[run.size() / 2]];
                if (middle.regime < 0 || middle.regime >= seedLists.size())
                    continue;
                QList<PresenceSeed>& list = seedLists[middle.regime];
                const double n = normaliser(middle.regime);
                // Uses the same limit as match(), so a run already covered by a learned seed adds
                // no second one. The list is live: a seed added for one run counts for later runs
                // of the same round.
                const bool known = std::any_of(list.cbegin(), list.cend(), [&](const PresenceSeed& seed) {
                    return seed.automatic && lumaDistance(middle.luma, seed.luma) / n <= kAutoSeedLimit;
                });
                if (known)
                    continue;
                PresenceSeed seed;
                seed.automatic = true;
                seed.luma = middle.luma;
                seed.regimeFeature = middle.regimeFeature;
                // The frame's own time is preferred; the planned sample time stands in when it is
                // unknown.
                seed.timeMs = middle.frameMs >= 0 ? middle.frameMs : middle.timeMs;
                seed.regime = middle.regime;
                list << seed;
                added = true;
            }
            if (!added)
                break;
        }
    }

    // Labels once more because the last learning round may have added seeds after its own pass.
    // Then each still run becomes object as a whole, including members that scored as person.
    void finalLabels()
    {
        classificationPass();
        for (const QList<int>& run : stillRuns())
            for (int i : run) {
                samples[i].label = LabelObject;
                samples[i].cause = CauseNone;
            }
    }

    // Returns 0 when the neighbour can't vouch for anything: outside the list, without a frame, at
    // a regime switch or not settled.
    int neighbourLabel(int position) const
    {
        if (position < 0 || position >= samples.size())
            return 0;
        const PresenceSample& s = samples[position];
        if (s.label == LabelNoRecording || s.regimeSwitch || !hasDescriptor(s) || !occupiedOrEmpty(s.label))
            return 0;
        return s.label;
    }

    // Gives a short ambiguous run the label found on both sides. Empty, two ambiguous, empty
    // becomes four empties; with empty on the left and person on the right, or with four ambiguous
    // samples, the run turns undetermined. A run at either end of the list lacks a neighbour and
    // is never bridged.
    void bridgeAmbiguousRuns()
    {
        int i = 0;
        while (i < samples.size()) {
            if (!samples[i].ambiguous) {
                ++i;
                continue;
            }
            int end = i;
            while (end + 1 < samples.size() && samples[end + 1].ambiguous)
                ++end;
            const int left = neighbourLabel(i - 1);
            const int right = neighbourLabel(end + 1);
            const bool bridged = end - i + 1 <= kBridgeLength && left != 0 && left == right;
            for (int k = i; k <= end; ++k) {
                samples[k].label = bridged ? left : int(LabelUndetermined);
                samples[k].cause = bridged ? CauseNone : CauseAmbiguous;
            }
            i = end + 1;
        }
    }

    unsigned transients = 0;

    // Checks settled labels against extra frames taken between the samples. The frames are scored
    // like samples, but those that are ambiguous or have no usable reference cast no vote. It
    // comes last because it needs the final and bridged labels.
    void applyVerification()
    {
        enum Verdict { Occupied, Empty };
        QHash<int, QList<Verdict>> verdicts; // by list position
        for (const PresenceSample& frame : input.verification) {
            if (frame.luma.isEmpty())
                continue;
            const int regime = regimeOf(frame.regimeFeature);
            const SeedMatch m = match(frame.luma, frame.regimeFeature, regime);
            Verdict verdict;
            if (m.nearAutomatic)
                verdict = Occupied;
            else if (!m.hasManual)
                continue;
            else if (m.score < kEmptyLimit)
                verdict = Empty;
            else if (m.score > kPersonLimit)
                verdict = Occupied;
            else
                continue;
            for (int i = 0; i < samples.size(); ++i) {
                const PresenceSample& s = samples[i];
                // A frame belongs to the sample whose step contains it, start included and end
                // excluded: with a 60000 ms step, a frame at 59999 counts for the sample at 0 and
                // one at 60000 for the next.
                if (s.timeMs <= frame.timeMs && frame.timeMs < s.timeMs + input.stepMs) {
                    verdicts[i] << verdict;
                    break;
                }
            }
        }
        for (int i = 0; i < samples.size(); ++i) {
            PresenceSample& s = samples[i];
            if (!verdicts.contains(i) || !occupiedOrEmpty(s.label))
                continue;
            const QList<Verdict>& list = verdicts[i];
            // The list holds at least one verdict here, so allEmpty and allOccupied can't both be
            // true.
            const bool allEmpty = std::all_of(list.cbegin(), list.cend(), [](Verdict v) { return v == Empty; });
            const bool allOccupied = std::all_of(list.cbegin(), list.cend(), [](Verdict v) { return v == Occupied; });
            if (s.label == LabelEmpty ? allEmpty : allOccupied)
                continue;
            // Reads the labels as they stand now: the left neighbour has already been through this
            // loop and may have been relabelled, the right one hasn't.
            const auto occupiedAt = [&](int p) {
                return p >= 0 && p < samples.size() &&
                       (samples[p].label == LabelPerson || samples[p].label == LabelObject);
            };
            // Only an occupied sample standing alone, with every verdict empty, is corrected to
            // empty and counted as a transient. Any other contradiction makes the sample
            // undetermined, since the evidence doesn't say which side is right.
            if (s.label == LabelEmpty || occupiedAt(i - 1) || occupiedAt(i + 1) || !allEmpty) {
                s.label = LabelUndetermined;
                s.cause = CauseAmbiguous;
            } else {
                s.label = LabelEmpty;
                s.cause = CauseNone;
                s.corrected = true;
                ++transients;
            }
        }
    }
};

} // namespace

QRectF regionToPixels(const QRectF& region, const QSize& size)
{
    return QRectF(region.x() * size.width(), region.y() * size.height(), region.width() * size.width(),
                  region.height() * size.height());
}

QByteArray rgbaBytes(const QImage& image, int w, int h)
{
    if (image.isNull() || w <= 0 || h <= 0)
        return {};
    QImage scaled = image.size() == QSize(w, h) ? image
                                                : image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Fixes the byte order to R, G, B, A whatever the source format, which the callers rely on
    // when they index the bytes.
    scaled = scaled.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out(4 * w * h, Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + size_t(y) * 4 * w, scaled.constScanLine(y), size_t(4) * w);
    return out;
}

// Every region ends up at the same patch size, so descriptors can be compared across frame sizes.
// The origin is clamped first and the size cut to what remains: x 95.6 and width 20 in a 100-pixel
// image give x = 96 and w = 4.
QByteArray regionPatch(const QImage& image, const QRectF& rect)
{
    if (image.isNull())
        return {};
    const int x = clampInt(roundInt(rect.x()), 0, image.width() - 1);
    const int y = clampInt(roundInt(rect.y()), 0, image.height() - 1);
    const int w = std::max(1, std::min(roundInt(rect.width()), image.width() - x));
    const int h = std::max(1, std::min(roundInt(rect.height()), image.height() - y));
    return rgbaBytes(image.copy(x, y, w, h), kPatchSide, kPatchSide);
}

namespace {

// Calls value with R, G and B of each patch pixel and skips alpha. A null image gives an empty
// patch and so an empty list.
template <class PixelValue> QList<float> perPixel(const QImage& image, const QRectF& rect, PixelValue value)
{
    const QByteArray patch = regionPatch(image, rect);
    QList<float> out;
    out.reserve(patch.size() / 4);
    const auto* p = reinterpret_cast<const uchar*>(patch.constData());
    for (qsizetype i = 0; i + 3 < patch.size(); i += 4)
        out << float(value(p[i], p[i + 1], p[i + 2]));
    return out;
}

} // namespace

// The weights add up to about 1, so luma stays on the 0 to 255 scale of the channels.
QList<float> lumaDescriptor(const QImage& image, const QRectF& rect)
{
    return perPixel(image, rect, [](int r, int g, int b) {
        return 0.29889531 * r + 0.58662247 * g + 0.11448223 * b;
    });
}

// Grey pixels give 0 at any brightness; (200, 150, 50) gives 150.
QList<float> chromaDescriptor(const QImage& image, const QRectF& rect)
{
    return perPixel(image, rect, [](int r, int g, int b) { return double(std::max({r, g, b}) - std::min({r, g, b})); });
}

// Alpha is left out of both the sum and the divisor: one pixel that differs by 30 in red alone
// gives 30 / 3 = 10.
double meanColourDifference(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.size() < 4)
        return kInf;
    const auto* pa = reinterpret_cast<const uchar*>(a.constData());
    const auto* pb = reinterpret_cast<const uchar*>(b.constData());
    const qsizetype pixels = a.size() / 4;
    double sum = 0;
    for (qsizetype i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            sum += std::abs(int(pa[4 * i + c]) - int(pb[4 * i + c]));
    return sum / (3.0 * double(pixels));
}

// Subtracting the means and dividing by the spread cancels uniform changes of brightness and
// contrast: {1, 2, 3} against {10, 20, 30} gives 0. Unrelated patterns come near 1, and an
// inverted one reaches 2.
double lumaDistance(const QList<float>& a, const QList<float>& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return kInf;
    const qsizetype n = a.size();
    double meanA = 0, meanB = 0;
    for (qsizetype i = 0; i < n; ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= double(n);
    meanB /= double(n);
    double ssA = 0, ssB = 0, cross = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double da = a[i] - meanA;
        const double db = b[i] - meanB;
        ssA += da * da;
        ssB += db * db;
        cross += da * db;
    }
    // Without variation the correlation is undefined and would divide by zero; 1.0 treats the pair
    // as unrelated.
    if (ssA < 1e-6 || ssB < 1e-6)
        return 1.0;
    return 1.0 - cross / std::sqrt(ssA * ssB);
}

// Averages the colourfulness of the scene as a sign of its lighting. A 1920 x 1080 frame is
// reduced to 64 x 36 first; a smaller frame is not enlarged.
double regimeFeature(const QImage& image, const QRectF& rect)
{
    if (image.isNull())
        return 0;
    const int longer = std::max(image.width(), image.height());
    const double factor = std::min(1.0, 64.0 / double(longer));
    const int w = std::max(1, roundInt(image.width() * factor));
    const int h = std::max(1, roundInt(image.height() * factor));
    const QByteArray pixels = rgbaBytes(image, w, h);
    const double sx = double(w) / image.width();
    const double sy = double(h) / image.height();
    QRect skip;
    // A large region is left out so that its own content doesn't drive the lighting measure. The
    // rectangle is in source pixels and is scaled to the reduced frame.
    if (rect.width() * rect.height() > 0.1 * double(image.width()) * image.height()) {
        skip = QRect(int(rect.x() * sx), int(rect.y() * sy), std::max(1, int(rect.width() * sx)),
                     std::max(1, int(rect.height() * sy)));
    }
    const auto* p = reinterpret_cast<const uchar*>(pixels.constData());
    double sum = 0;
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!skip.isNull() && skip.contains(x, y))
                continue;
            const uchar* px = p + 4 * (size_t(y) * w + x);
            sum += std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]});
            ++count;
        }
    return count > 0 ? sum / count : 0;
}

// Compares by ratio, with magnitudes raised to at least 1 so that tiny values don't blow it up:
// 0.2 and 2 give 2 and match, 4 and 12 give 3 and don't. The relation doesn't chain: 2 matches 4
// and 4 matches 8, but 2 doesn't match 8.
bool sameRegime(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return true;
    const double hi = std::max(1.0, std::max(std::abs(a), std::abs(b)));
    const double lo = std::max(1.0, std::min(std::abs(a), std::abs(b)));
    return hi / lo <= 2.5;
}

// Weights each pixel by how much it differs between the lists, so unchanged pixels don't dilute
// the means. {10, 10} against {10, 50} has weights 0 and 40, means 10 and 50, and separation 40.
// Identical lists leave the means and separation at 0.
ChromaContrast chromaContrast(const QList<float>& a, const QList<float>& b)
{
    ChromaContrast c;
    const qsizetype n = std::min(a.size(), b.size());
    c.weights.reserve(n);
    double sumA = 0, sumB = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double w = std::abs(double(b[i]) - double(a[i]));
        c.weights << float(w);
        c.weightSum += w;
        sumA += w * a[i];
        sumB += w * b[i];
    }
    if (c.weightSum > 0) {
        c.meanA = sumA / c.weightSum;
        c.meanB = sumB / c.weightSum;
    }
    c.separation = std::abs(c.meanB - c.meanA);
    return c;
}

// Only direct neighbours count: an undetermined sample between empty and person hides that
// boundary. The stored index is the list position of the earlier sample.
QList<PresenceBoundary> findBoundaries(const QList<PresenceSample>& samples)
{
    QList<PresenceBoundary> out;
    for (int i = 0; i + 1 < samples.size(); ++i) {
        const int a = samples[i].label;
        const int b = samples[i + 1].label;
        if (occupiedOrEmpty(a) && occupiedOrEmpty(b) && a != b)
            out << PresenceBoundary{samples[i].timeMs, samples[i + 1].timeMs, i};
    }
    return out;
}

// An empty list returns the starting value, not 0, so a sample without a frame must keep its hash
// at 0 rather than take it from here.
quint64 descriptorHash(const QList<float>& luma)
{
    quint64 hash = 14695981039346656037ull;
    for (float v : luma) {
        uchar bytes[4];
        qToLittleEndian(v, bytes);
        for (uchar byte : bytes) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return hash == 0 ? 1 : hash;
}

QString presenceLabelText(int label)
{
    switch (label) {
    case LabelPerson:
        return QStringLiteral("person");
    case LabelObject:
        return QStringLiteral("object");
    case LabelEmpty:
        return QStringLiteral("empty");
    case LabelNoRecording:
        return QStringLiteral("no-recording");
    case LabelUndetermined:
        return QStringLiteral("undetermined");
    default:
        return QStringLiteral("unset");
    }
}

// CauseNone and unknown values give an empty string.
QString presenceCauseText(int cause)
{
    switch (cause) {
    case CauseAmbiguous:
        return QStringLiteral("ambiguous");
    case CauseRegimeSwitch:
        return QStringLiteral("regime-switch");
    case CauseUnseededRegime:
        return QStringLiteral("unseeded-regime");
    case CauseDuplicateFrame:
        return QStringLiteral("duplicate-frame");
    case CauseFetchFailed:
        return QStringLiteral("fetch-failed");
    case CausePending:
        return QStringLiteral("pending");
    default:
        return QString();
    }
}

namespace PresenceClassify {

Result classifyPresence(const ClassifyInput& input)
{
    Classifier c(input);
    c.findDuplicates();
    c.splitRegimes();
    c.describeSamples();
    c.prepareSeeds();
    c.learnAutomaticSeeds();
    c.finalLabels();
    c.bridgeAmbiguousRuns();
    c.applyVerification();

    Result r;
    for (const PresenceSample& s : c.samples) {
        int label = s.label;
        int cause = CauseNone;
        if (label == LabelPerson || label == LabelObject || label == LabelEmpty || label == LabelNoRecording) {
            cause = CauseNone;
        } else {
            // Unset (never bridged) and undetermined both read as undetermined.
            cause = s.cause == CauseNone ? int(CauseAmbiguous) : s.cause;
            label = LabelUndetermined;
        }
        // Samples merge only when label and cause agree and the last segment ends exactly where
        // this sample starts. With a step of 60000, empties at 0 and 60000 form one segment from 0
        // to 120000; a hole in the plan starts a new one.
        if (!r.segments.isEmpty() && r.segments.last().label == label && r.segments.last().cause == cause &&
            r.segments.last().endMs == s.timeMs) {
            r.segments.last().endMs = s.timeMs + input.stepMs;
            ++r.segments.last().count;
        } else {
            r.segments << PresenceSegment{label, cause, s.timeMs, s.timeMs + input.stepMs, 1};
        }
    }
    // Stretches the outer segments to the requested range but never shortens them, so the last may
    // still run past endMs.
    if (!r.segments.isEmpty()) {
        r.segments.first().startMs = std::min(r.segments.first().startMs, input.startMs);
        r.segments.last().endMs = std::max(r.segments.last().endMs, input.endMs);
    }

    int previousClassified = 0;
    for (const PresenceSegment& seg : r.segments) {
        const qint64 length = seg.endMs - seg.startMs;
        switch (seg.label) {
        case LabelPerson:
            r.personMs += length;
            break;
        case LabelObject:
            r.objectMs += length;
            break;
        case LabelEmpty:
            r.emptyMs += length;
            break;
        case LabelNoRecording:
            r.noRecordingMs += length;
            break;
        default:
            r.undeterminedMs += length;
            r.undeterminedMsByCause[seg.cause] += length;
            break;
        }
        // Undetermined and unrecorded stretches are skipped: empty, undetermined, person counts as
        // one change, and empty, undetermined, empty as none.
        if (occupiedOrEmpty(seg.label)) {
            if (previousClassified != 0 && previousClassified != seg.label)
                ++r.labelChanges;
            previousClassified = seg.label;
        }
    }
    r.classifiedMs = r.personMs + r.objectMs + r.emptyMs;
    // NaN says that nothing was classified, which a share of 0 would hide. 30 minutes of person
    // and 90 of empty give 0.25.
    r.personShare = r.classifiedMs >= 1 ? double(r.personMs) / double(r.classifiedMs) : kNaN;

    r.resolutionMinutes = double(input.stepMs) / 60000.0;
    // The gap is known only when frames repeated. A 1-minute step with a median gap of 120000 ms
    // has an effective resolution of 2 minutes and is marked as limited; repeats without a
    // measurable gap mark it too.
    const double gapMinutes = c.medianGap >= 1 ? double(c.medianGap) / 60000.0 : 0.0;
    r.effectiveResolutionMinutes = std::max(r.resolutionMinutes, gapMinutes);
    r.keyframeLimited = gapMinutes > r.resolutionMinutes || (c.duplicates > 0 && c.medianGap < 0);
    r.medianFrameGapMs = c.medianGap;
    r.transientCount = c.transients;

    for (const PresenceSample& s : c.samples)
        if (s.label == LabelUndetermined)
            ++r.undeterminedCount;
    // One entry per seed list, so a single one without a split. The sample count includes repeated
    // frames and regime switches, since those have a descriptor too.
    for (int i = 0; i < c.seedLists.size(); ++i) {
        RegimeInfo info;
        info.index = i;
        for (const PresenceSeed& seed : c.seedLists[i]) {
            if (seed.automatic)
                ++info.autoSeedCount;
            else
                info.seeded = true;
        }
        info.calibrated = i == c.calibratedRegime;
        for (const PresenceSample& s : c.samples)
            if (hasDescriptor(s) && s.regime == i)
                ++info.sampleCount;
        r.regimes << info;
    }
    r.regimeSplitFound = c.split;
    r.regimeThreshold = c.split ? c.threshold : kNaN;
    // The samples go out with the labels the steps left; the folding of unset into undetermined
    // above applies only to the segments.
    r.samples = c.samples;
    return r;
}

} // namespace PresenceClassify
