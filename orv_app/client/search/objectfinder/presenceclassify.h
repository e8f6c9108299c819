#pragma once
// The object finder's region measures and the presence classifier: plain
// computation on QImage and value records, no QObject, no threads, no I/O
// (callers run it on the GUI thread). Descriptors come from a 32 x 32 patch
// of the region, so each holds 1024 values; times are UTC ms.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

inline constexpr int kPatchSide = 32;
inline constexpr int kDescriptorSize = kPatchSide * kPatchSide;

// Labels of a sample (presenceLabelText gives the words).
enum PresenceLabel : int {
    LabelUnset = 0,        // not classified yet, or too close to call before bridging
    LabelPerson = 1,       // clearly unlike every empty reference
    LabelObject = 2,       // occupied and still for a run of samples
    LabelEmpty = 3,        // like an empty reference
    LabelNoRecording = 4,  // nothing recorded at the instant
    LabelUndetermined = 5, // could not be judged; the cause says why
};

// Causes of an undetermined label (presenceCauseText gives the words).
enum PresenceCause : int {
    CauseNone = 0,
    CauseAmbiguous = 1,      // score between the two limits, not bridged
    CauseRegimeSwitch = 2,   // first sample under another lighting
    CauseUnseededRegime = 3, // no empty reference for this lighting
    CauseDuplicateFrame = 4, // the camera gave the previous sample's frame again
    CauseFetchFailed = 5,    // set by the caller: the snapshot failed
    CausePending = 6,        // no frame yet
};

struct PresenceSample {
    int index = 0;
    qint64 timeMs = 0;
    qint64 frameMs = -1;     // -1 = unknown
    quint64 frameHash = 0;   // FNV-1a of the luma descriptor, never 0 for a frame; 0 = no frame
    QList<float> luma;       // empty = no frame
    double regimeFeature = std::numeric_limits<double>::quiet_NaN();
    int label = LabelUnset;
    int cause = CauseNone;
    int regime = -1;         // -1 = no descriptor
    double changeFromPrevious = std::numeric_limits<double>::quiet_NaN();
    double score = std::numeric_limits<double>::quiet_NaN();
    bool personCandidate = false;
    bool ambiguous = false;
    bool regimeSwitch = false;
    int duplicateOf = -1;    // index of the sample whose frame it repeats
    bool corrected = false;  // relabelled empty by verification
};

struct PresenceSeed {
    bool automatic = false; // false = the operator's or the reference frame; true = learned
    QList<float> luma;
    double regimeFeature = std::numeric_limits<double>::quiet_NaN();
    qint64 timeMs = 0;
    int regime = 0;         // filled by the classifier
};

struct ClassifyInput {
    QList<PresenceSample> samples; // in plan order
    qint64 stepMs = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QList<PresenceSeed> seeds;
    double calibrationDistance = std::numeric_limits<double>::quiet_NaN();
    double calibrationRegimeFeature = std::numeric_limits<double>::quiet_NaN();
    double sensitivity = 0.5;
    QList<PresenceSample> verification; // frames between samples: timeMs, luma, regimeFeature
};

struct PresenceSegment {
    int label = LabelUnset;
    int cause = CauseNone;
    qint64 startMs = 0;
    qint64 endMs = 0;
    int count = 0;
};

struct RegimeInfo {
    int index = 0;
    bool seeded = false;
    bool calibrated = false;
    int autoSeedCount = 0;
    int sampleCount = 0;
};

struct ChromaContrast {
    QList<float> weights;
    double weightSum = 0;
    double meanA = 0;
    double meanB = 0;
    double separation = 0;
};

struct PresenceBoundary {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int index = 0;
};

// ---- region measures ----

// A normalised region (fractions of the frame) in pixels of a frame of `size`.
QRectF regionToPixels(const QRectF& region, const QSize& size);
// The image scaled to exactly w x h (smooth, aspect ignored) as RGBA 8888
// bytes, rows top to bottom: 4 x w x h bytes; empty for a null image.
QByteArray rgbaBytes(const QImage& image, int w, int h);
// The 32 x 32 RGBA patch of a pixel rectangle (clamped into the image, at
// least 1 x 1): 4096 bytes; empty for a null image.
QByteArray regionPatch(const QImage& image, const QRectF& rect);
// Luma of each patch pixel (1024 values; empty for a null image).
QList<float> lumaDescriptor(const QImage& image, const QRectF& rect);
// max(R, G, B) - min(R, G, B) of each patch pixel.
QList<float> chromaDescriptor(const QImage& image, const QRectF& rect);
// Mean absolute difference per channel of two RGBA patches; +inf when the
// sizes differ or are zero.
double meanColourDifference(const QByteArray& a, const QByteArray& b);
// 1 - Pearson correlation; 1.0 when either list is flat; +inf when the sizes
// differ or are zero.
double lumaDistance(const QList<float>& a, const QList<float>& b);
// Mean chroma of the frame reduced to at most 64 pixels on its longer side,
// without the region's pixels when the region covers more than 10 % of it;
// 0 for a null image or when no pixel is left.
double regimeFeature(const QImage& image, const QRectF& rect);
// Two features belong to one lighting regime (always when either is not finite).
bool sameRegime(double a, double b);
ChromaContrast chromaContrast(const QList<float>& a, const QList<float>& b);
// Neighbouring samples whose labels are person, object or empty and differ.
QList<PresenceBoundary> findBoundaries(const QList<PresenceSample>& samples);
// 64-bit FNV-1a over the descriptor's floats (4 bytes each, little-endian);
// 0 becomes 1, so that 0 keeps meaning "no frame".
quint64 descriptorHash(const QList<float>& luma);
QString presenceLabelText(int label);
QString presenceCauseText(int cause);

namespace PresenceClassify {

struct Result {
    QList<PresenceSample> samples;
    QList<PresenceSegment> segments;
    qint64 personMs = 0;
    qint64 objectMs = 0;
    qint64 emptyMs = 0;
    qint64 noRecordingMs = 0;
    qint64 undeterminedMs = 0;
    QHash<int, qint64> undeterminedMsByCause;
    unsigned labelChanges = 0;
    double personShare = std::numeric_limits<double>::quiet_NaN();
    qint64 classifiedMs = 0;
    double resolutionMinutes = 0;
    double effectiveResolutionMinutes = 0;
    bool keyframeLimited = false;
    qint64 medianFrameGapMs = -1;
    int undeterminedCount = 0;
    unsigned transientCount = 0;
    int unverifiedBoundaries = 0; // filled in by the caller
    QList<RegimeInfo> regimes;
    bool regimeSplitFound = false;
    double regimeThreshold = std::numeric_limits<double>::quiet_NaN();
};

// Labels every sample of the input and cuts the range into segments.
Result classifyPresence(const ClassifyInput& input);

} // namespace PresenceClassify
