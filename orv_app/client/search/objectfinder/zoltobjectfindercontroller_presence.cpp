// The presence scan of ZoltObjectFinderController: calibration on the
// reference and occupied frames, the plan, the collect and verify phases,
// reclassification and the result QML reads.
#include "search/objectfinder/zoltobjectfindercontroller.h"

#include "search/objectfinder/zoltsnapshotprobe.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// Used for both collected and verification frames. Regions are stored normalised and mapped onto
// each frame's own size, so scan frames need not match the reference in width.
constexpr int kSampleWidth = 320;
constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kUnitOneCapMs = 21'600'000;    // 6 hours at 1 minute
// For example, a 5 minute unit allows 240,000,000 ms, which is 66 h 40 min.
constexpr qint64 kCapPerUnitMinuteMs = 48'000'000; // 800 minutes of range per minute of unit
constexpr int kMaxSamples = 800;
constexpr int kMaxVerifyPerBoundary = 4;
// Feeds only the time estimate in the plan; it limits nothing.
constexpr qint64 kEstimatePerRequestMs = 520;
constexpr qint64 kReclassifyThrottleMs = 500;

const char* violationText(int v)
{
    switch (v) {
    case 1:
        return "invalid-range";
    case 2:
        return "unit-range-cap";
    case 3:
        return "budget";
    default:
        return "";
    }
}

// The 1 minute unit has its own, tighter cap: 6 hours instead of the 13 h 20 min the general rule
// would give.
qint64 capFor(int unit)
{
    return unit == 1 ? kUnitOneCapMs : qint64(unit) * kCapPerUnitMinuteMs;
}

// Folds the classifier's labels into the states QML sees. Person and object become one "present",
// and an undetermined stretch counts as "lighting" when a regime caused it. publishPresenceResult
// compares against these strings.
QString segmentState(const PresenceSegment& s)
{
    if (s.label == LabelPerson || s.label == LabelObject)
        return QStringLiteral("present");
    if (s.label == LabelUndetermined && (s.cause == CauseRegimeSwitch || s.cause == CauseUnseededRegime))
        return QStringLiteral("lighting");
    return presenceLabelText(s.label);
}

} // namespace

// Must stay in ascending order: updatePlan takes the first larger option that fits, which is then
// the finest one available.
QList<int> ZoltObjectFinderController::presenceUnitOptions()
{
    return {1, 2, 3, 5, 10};
}

ZoltObjectFinderController::ScanPlan ZoltObjectFinderController::planPresenceScan(qint64 startMs, qint64 endMs,
                                                                                  int unitMinutes)
{
    ScanPlan p;
    p.unitMs = qint64(unitMinutes) * kMinuteMs;
    // Returns before the division below, which a unit of 0 would break. The cap stays 0 in such a
    // plan.
    if (startMs >= endMs || unitMinutes <= 0) {
        p.violation = 1;
        return p;
    }
    p.capMs = capFor(unitMinutes);
    // Only as many instants as a valid plan may hold are listed; a wider
    // range is refused below anyway.
    const qint64 first = p.unitMs * ((startMs + p.unitMs - 1) / p.unitMs);
    // The start is rounded up to a unit boundary and the end is exclusive. With a 300,000 ms unit,
    // a range from 1,000,000 to 2,000,000 gives a first instant of 1,200,000 and a count of 3, the
    // last being 1,800,000.
    const qint64 count = first < endMs ? (endMs - 1 - first) / p.unitMs + 1 : 0;
    p.sampleCount = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
    for (qint64 i = 0; i < count && i <= kMaxSamples; ++i)
        p.instants << first + i * p.unitMs;
    // Only a guess at the second pass, whose real size placeVerification decides. Ten samples give
    // 1.5, rounded up to 2, so the estimate becomes 12 requests at 520 ms, or 6,240 ms.
    p.estimatedVerifySamples = std::min(int(std::ceil(0.15 * p.sampleCount)), 200);
    p.estimatedMs = qint64(p.sampleCount + p.estimatedVerifySamples) * kEstimatePerRequestMs;
    // A range that is too long reports 2 only at the 1 minute unit; at coarser units it reports 3,
    // the same code as too many samples.
    if (endMs - startMs > p.capMs)
        p.violation = unitMinutes == 1 ? 2 : 3;
    else if (p.sampleCount > kMaxSamples)
        p.violation = 3;
    return p;
}

QVariantMap ZoltObjectFinderController::presenceRegion() const
{
    // A default QRectF stands for "no region" and is handed out as an empty map.
    if (m_presenceRegion.width() == 0 && m_presenceRegion.height() == 0)
        return {};
    return {{QStringLiteral("x"), m_presenceRegion.x()},
            {QStringLiteral("y"), m_presenceRegion.y()},
            {QStringLiteral("w"), m_presenceRegion.width()},
            {QStringLiteral("h"), m_presenceRegion.height()}};
}

void ZoltObjectFinderController::setPresenceUnit(int minutes)
{
    if (!presenceUnitOptions().contains(minutes))
        return;
    m_presenceUnit = minutes;
    // The unit just set may not survive this call: updatePlan replaces it with a coarser one when
    // the range does not fit.
    updatePlan();
}

// Recomputes the plan from the range and unit, moves to a coarser unit if needed, and rates every
// unit option against the same range. If no option fits, the plan keeps its violation and
// startPresenceScan refuses it.
void ZoltObjectFinderController::updatePlan()
{
    ScanPlan plan = planPresenceScan(m_presenceStart, m_presenceEnd, m_presenceUnit);
    bool fallback = false;
    // An invalid range (1) is left out because no unit can repair it. Ten hours at 1 minute exceed
    // the 6 hour cap, so the unit moves to 2 minutes, where the range fits with 300 samples.
    if (plan.violation == 2 || plan.violation == 3) {
        for (int option : presenceUnitOptions()) {
            if (option <= m_presenceUnit)
                continue;
            const ScanPlan other = planPresenceScan(m_presenceStart, m_presenceEnd, option);
            if (other.violation == 0) {
                // The fallback overwrites the chosen unit for good; shortening the range later
                // does not bring the finer one back.
                m_presenceUnit = option;
                plan = other;
                fallback = true;
                break;
            }
        }
    }
    m_presencePlan = {{QStringLiteral("sampleCount"), plan.sampleCount},
                      {QStringLiteral("estimatedMs"), double(plan.estimatedMs)},
                      {QStringLiteral("estimatedVerifySamples"), plan.estimatedVerifySamples},
                      {QStringLiteral("unitMs"), double(plan.unitMs)},
                      {QStringLiteral("capMs"), double(plan.capMs)},
                      {QStringLiteral("unitFallback"), fallback},
                      {QStringLiteral("startMs"), double(m_presenceStart)},
                      {QStringLiteral("endMs"), double(m_presenceEnd)},
                      {QStringLiteral("violation"), QString::fromLatin1(violationText(plan.violation))}};
    // For an invalid range every option is unavailable with an empty reason. The cap comes from
    // capFor rather than the plan, so it is filled in even then.
    m_unitOptions.clear();
    for (int option : presenceUnitOptions()) {
        const ScanPlan p = planPresenceScan(m_presenceStart, m_presenceEnd, option);
        m_unitOptions << QVariantMap{{QStringLiteral("minutes"), option},
                                     {QStringLiteral("available"), p.violation == 0},
                                     {QStringLiteral("sampleCount"), p.sampleCount},
                                     {QStringLiteral("reason"), p.violation == 2   ? QStringLiteral("range-cap")
                                                                : p.violation == 3 ? QStringLiteral("budget")
                                                                                   : QString()},
                                     {QStringLiteral("capMs"), double(capFor(option))}};
    }
    // Also the notify signal of presenceUnit and unitOptions, so a unit changed by the fallback
    // reaches QML through it.
    emit presencePlanChanged();
}

// Empties only the published map. The samples and the marked empty references stay.
void ZoltObjectFinderController::clearPresenceResult()
{
    m_presenceResult.clear();
    emit presenceResultChanged();
}

void ZoltObjectFinderController::setPresenceReferenceTime(double utcMs)
{
    clearPresenceResult();
    // Converting NaN or infinity to an integer is undefined in C++, so such times are replaced by
    // 0 first.
    loadFrameSlot(2, std::isfinite(utcMs) ? qint64(utcMs) : 0);
}

void ZoltObjectFinderController::setPresenceOccupiedTime(double utcMs)
{
    clearPresenceResult();
    loadFrameSlot(3, std::isfinite(utcMs) ? qint64(utcMs) : 0);
}

// The preview is for viewing only, so unlike the two setters above it leaves the result alone.
void ZoltObjectFinderController::showPresencePreview(double utcMs)
{
    loadFrameSlot(4, std::isfinite(utcMs) ? qint64(utcMs) : 0);
}

void ZoltObjectFinderController::setPresenceRegionRect(double x, double y, double w, double h)
{
    // Written as !(w > 0) rather than w <= 0 so that NaN is caught too, since any comparison with
    // NaN is false.
    if (!(w > 0) || !(h > 0) || !std::isfinite(x) || !std::isfinite(y)) {
        m_presenceRegion = QRectF();
    } else {
        x = std::clamp(x, 0.0, 1.0);
        y = std::clamp(y, 0.0, 1.0);
        // Trims the size so the region ends inside the frame: x 0.75 with w 0.5 becomes w 0.25. An
        // x of 1 or more leaves no width, which calibrate and startPresenceScan treat as no
        // region.
        m_presenceRegion = QRectF(x, y, std::min(w, 1.0 - x), std::min(h, 1.0 - y));
    }
    m_presenceResult.clear();
    emit presenceResultChanged();
    emit presenceRegionChanged();
    updateCalibration();
}

void ZoltObjectFinderController::setPresenceRange(double startMs, double endMs)
{
    m_presenceStart = std::isfinite(startMs) ? qint64(startMs) : 0;
    m_presenceEnd = std::isfinite(endMs) ? qint64(endMs) : 0;
    clearPresenceResult();
    updatePlan();
}

// Only the reference (2) and the occupied frame (3) enter the calibration; the anchors and the
// preview do not.
void ZoltObjectFinderController::slotSettled(int slot)
{
    if (slot == 2 || slot == 3)
        updateCalibration();
}

// Judges whether the two frames differ enough inside the region to tell empty from occupied. It
// works only on its arguments, and updateCalibration turns the returned state into members.
QVariantMap ZoltObjectFinderController::calibrate(const QImage& reference, const QImage& occupied,
                                                  const QRectF& region)
{
    QVariantMap map;
    if (reference.isNull() || occupied.isNull() || !(region.width() > 0 && region.height() > 0)) {
        map.insert(QStringLiteral("state"), QStringLiteral("none"));
        return map;
    }
    // Each frame gets its own pixel rectangle because the two may differ in size.
    const QRectF refRect = regionToPixels(region, reference.size());
    const QRectF occRect = regionToPixels(region, occupied.size());
    // Frames from different regimes are not compared at all: the map then holds no distance, and
    // updateCalibration leaves the scan uncalibrated.
    if (!sameRegime(regimeFeature(reference, refRect), regimeFeature(occupied, occRect))) {
        map.insert(QStringLiteral("state"), QStringLiteral("cross-regime"));
        return map;
    }
    double distance = lumaDistance(lumaDescriptor(occupied, occRect), lumaDescriptor(reference, refRect));
    const QByteArray a = regionPatch(occupied, occRect);
    const QByteArray b = regionPatch(reference, refRect);
    double changed = 0;
    // The bytes are compared pairwise, so both patches must have the same length. Otherwise the
    // changed share stays 0 and the state can be "weak" at best.
    if (!a.isEmpty() && a.size() == b.size()) {
        int count = 0;
        // Walks four bytes per pixel and ignores the fourth. A pixel counts as changed when its
        // largest channel difference is above 24: (100,100,100) against (110,125,100) differs by
        // 25 and counts.
        for (qsizetype i = 0; i + 3 < a.size(); i += 4) {
            int largest = 0;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(uchar(a[i + c])) - int(uchar(b[i + c]))));
            if (largest > 24)
                ++count;
        }
        changed = double(count) / double(a.size() / 4);
    }
    // An infinite distance would otherwise pass the thresholds below as a strong one; 0 makes it
    // "not-discriminable".
    if (!std::isfinite(distance))
        distance = 0;
    map.insert(QStringLiteral("distance"), distance);
    map.insert(QStringLiteral("changedFrac"), changed);
    // Both measures must be high for "ok". Distance 0.10 with 0.20 changed is "ok", 0.10 with 0.10
    // changed is "weak", 0.05 is "weak" whatever changed, and 0.01 is "not-discriminable".
    if (distance >= 0.02)
        map.insert(QStringLiteral("state"),
                   distance < 0.08 || changed < 0.15 ? QStringLiteral("weak") : QStringLiteral("ok"));
    else
        map.insert(QStringLiteral("state"), QStringLiteral("not-discriminable"));
    return map;
}

void ZoltObjectFinderController::updateCalibration()
{
    // Reset first, so every state other than "ok" or "weak" leaves the scan uncalibrated. The
    // distance and regime members keep old values and count only while this flag is set.
    m_calibrated = false;
    m_referenceLuma.clear();
    const QImage& reference = m_slots[2].frame;
    const bool hasRegion = m_presenceRegion.width() > 0 && m_presenceRegion.height() > 0;
    // Does not wait for the occupied frame: reclassify needs the reference descriptor as its first
    // seed and does nothing while it is empty.
    if (!reference.isNull() && hasRegion) {
        const QRectF refRect = regionToPixels(m_presenceRegion, reference.size());
        m_referenceLuma = lumaDescriptor(reference, refRect);
        m_referenceRegime = regimeFeature(reference, refRect);
    }
    m_calibration = calibrate(reference, m_slots[3].frame, m_presenceRegion);
    const QString state = m_calibration.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("ok") || state == QLatin1String("weak")) {
        m_calibrated = true;
        m_calibrationDistance = m_calibration.value(QStringLiteral("distance")).toDouble();
        m_calibrationRegime = m_referenceRegime;
    }
    emit calibrationChanged();
}

// Runs asynchronously through covering, collecting and verifying to done. Each phase is started by
// the last answer of the one before, and phases with nothing to fetch are skipped.
void ZoltObjectFinderController::startPresenceScan()
{
    if (m_scanState == ScanCovering || m_scanState == ScanCollecting || m_scanState == ScanVerifying)
        return;
    // The occupied frame needs no check of its own, since m_calibrated is set only when both
    // frames were compared.
    if (m_channelID.isEmpty() || m_presenceRegion.width() <= 0 || m_presenceRegion.height() <= 0 ||
        m_slots[2].frame.isNull() || !m_calibrated)
        return;
    // Planned afresh because the published plan map does not carry the instants.
    const ScanPlan plan = planPresenceScan(m_presenceStart, m_presenceEnd, m_presenceUnit);
    if (plan.violation != 0)
        return;
    // Makes a recording answer still pending for an earlier scan stale; the callback below
    // compares this number. References added by markEmptyAt are not cleared here and keep
    // counting.
    ++m_scanGeneration;
    m_samples.clear();
    m_verifySamples.clear();
    m_collectJobs.clear();
    m_verifyJobs.clear();
    m_unverifiedBoundaries = 0;
    m_scanDone = 0;
    m_scanTotal = plan.sampleCount;
    // Baseline from which placeVerification works out how much of the request reserve is used up.
    m_requestCountAtStart = m_probe->requestCount();
    m_scanState = ScanCovering;
    emit scanStateChanged();
    emit scanProgressChanged();
    // The samples must be in place before checkRecording is called, because its callback walks
    // them.
    for (int i = 0; i < plan.instants.size(); ++i) {
        PresenceSample s;
        s.index = i;
        s.timeMs = plan.instants[i];
        m_samples << s;
    }
    qDebug("ObjectFinder: presence scan start, %d samples @ %d min", plan.sampleCount, m_presenceUnit);
    const qint64 generation = m_scanGeneration;
    checkRecording(m_presenceStart, m_presenceEnd, [this, generation](bool answered) {
        if (generation == m_scanGeneration)
            onCoverageKnown(answered);
    });
}

// Marks instants known to lie outside the recording as done without a request. If the timeline
// query went unanswered, every instant is fetched and the probe's own answers decide.
void ZoltObjectFinderController::onCoverageKnown(bool answered)
{
    m_scanState = ScanCollecting;
    emit scanStateChanged();
    m_inFlight = 0;
    int covered = 0;
    for (PresenceSample& s : m_samples) {
        if (answered && !isRecordedAt(double(s.timeMs))) {
            s.label = LabelNoRecording;
            ++m_scanDone;
        } else {
            ++covered;
        }
    }
    qDebug("ObjectFinder: presence scan %d/%d instants covered by recording", covered, int(m_samples.size()));
    // With nothing requested, no answer would ever arrive to end the scan, so it ends here.
    if (covered == 0) {
        emit scanProgressChanged();
        finishScan();
        return;
    }
    // Set to the full number before the first request, so the countdown in onCollectAnswer reaches
    // zero only with the last answer.
    m_inFlight = covered;
    for (int i = 0; i < m_samples.size(); ++i)
        if (m_samples[i].label != LabelNoRecording)
            m_collectJobs.insert(m_probe->requestFrame(m_samples[i].timeMs, kSampleWidth), i);
    emit scanProgressChanged();
}

void ZoltObjectFinderController::analyseSample(PresenceSample& sample, const QImage& frame) const
{
    const QRectF rect = regionToPixels(m_presenceRegion, frame.size());
    sample.luma = lumaDescriptor(frame, rect);
    sample.regimeFeature = regimeFeature(frame, rect);
    sample.frameMs = -1;
    // Hashes the region's descriptor, not the picture itself, so it must come after luma is
    // filled.
    sample.frameHash = descriptorHash(sample.luma);
}

// A null frame means the request failed for the given reason. Most failures cost just this sample,
// while a lost login ends the whole scan.
void ZoltObjectFinderController::onCollectAnswer(int position, const QImage* frame, int reason)
{
    if (!frame && reason == ZoltSnapshotProbe::AuthFailed) {
        abortScan(tr("The session is no longer authenticated; the scan was stopped."));
        // Must return here: abortScan has emptied m_samples, so the position is no longer valid.
        return;
    }
    PresenceSample& s = m_samples[position];
    if (frame) {
        analyseSample(s, *frame);
    } else if (reason == ZoltSnapshotProbe::NoRecording) {
        s.label = LabelNoRecording;
    } else {
        s.label = LabelUndetermined;
        s.cause = CauseFetchFailed;
    }
    ++m_scanDone;
    emit scanProgressChanged();
    // Updates the result while frames still arrive, but is throttled. The last answers may be
    // skipped, which is why placeVerification forces a pass.
    reclassify(false);
    if (--m_inFlight == 0)
        placeVerification();
}

// Puts extra instants between neighbouring samples where the classification changes, to narrow
// down each change as far as the request reserve allows.
void ZoltObjectFinderController::placeVerification()
{
    if (m_scanState != ScanCollecting)
        return;
    reclassify(true);
    // Whatever collecting left over: with a reserve of 1000 and 800 requests sent, 200 remain,
    // enough for 50 boundaries of four instants.
    int reserve = m_requestReserve - int(m_probe->requestCount() - m_requestCountAtStart);
    QList<qint64> instants;
    for (const PresenceBoundary& b : findBoundaries(m_classifiedSamples)) {
        const qint64 gap = b.toMs - b.fromMs;
        QList<qint64> own;
        if (gap > kMinuteMs) {
            // Spreads up to four instants evenly, both ends excluded. A 2 minute gap gets one in
            // the middle, a 5 minute gap gets four a minute apart, and a 10 minute gap gets four
            // at 2, 4, 6 and 8 minutes. Gaps under 2 minutes get none.
            const qint64 k = std::min<qint64>(gap / kMinuteMs - 1, kMaxVerifyPerBoundary);
            for (qint64 i = 1; i <= k; ++i)
                own << b.fromMs + qint64(std::llround(double(i) * double(gap) / double(k + 1)));
        }
        if (own.isEmpty())
            continue;
        // A boundary is verified in full or not at all. The loop goes on, because a later one
        // needing fewer instants may still fit.
        if (reserve < own.size()) {
            ++m_unverifiedBoundaries;
            continue;
        }
        instants << own;
        reserve -= int(own.size());
    }
    if (m_unverifiedBoundaries > 0)
        qDebug("ObjectFinder: %d boundary/ies left unverified - request reserve exhausted", m_unverifiedBoundaries);
    if (instants.isEmpty()) {
        finishScan();
        return;
    }
    m_scanState = ScanVerifying;
    emit scanStateChanged();
    m_inFlight = int(instants.size());
    for (qint64 t : std::as_const(instants)) {
        PresenceSample v;
        // Not part of the sample grid; m_verifyJobs holds the position in m_verifySamples instead.
        v.index = -1;
        v.timeMs = t;
        m_verifySamples << v;
        m_verifyJobs.insert(m_probe->requestFrame(t, kSampleWidth), int(m_verifySamples.size() - 1));
    }
}

// A failed fetch leaves the sample without a descriptor, and reclassify then passes over it.
// Progress is not advanced, as scanTotal covers the planned samples only.
void ZoltObjectFinderController::onVerifyAnswer(int position, const QImage* frame, int reason)
{
    if (!frame && reason == ZoltSnapshotProbe::AuthFailed) {
        abortScan(tr("The session is no longer authenticated; the scan was stopped."));
        return;
    }
    if (frame)
        analyseSample(m_verifySamples[position], *frame);
    if (--m_inFlight == 0)
        finishScan();
}

void ZoltObjectFinderController::finishScan()
{
    // Publishes the final result before the state changes, so whoever reacts to ScanDone already
    // finds it.
    reclassify(true);
    m_scanState = ScanDone;
    qDebug("ObjectFinder: presence scan done, %d request(s), %d unverified boundary/ies",
           int(m_probe->requestCount() - m_requestCountAtStart), m_unverifiedBoundaries);
    emit scanStateChanged();
}

// Classifies everything collected so far from scratch. m_samples keeps the raw data, while the
// labelled copies go to m_classifiedSamples, which placeVerification and markEmptyAt read.
void ZoltObjectFinderController::reclassify(bool forced)
{
    if (m_samples.isEmpty() || m_referenceLuma.isEmpty())
        return;
    // An unforced call within 500 ms of the last unforced run is dropped, not postponed. A forced
    // one always runs and clears the timer, so the next unforced call runs at once.
    if (forced) {
        m_reclassifyTimer.invalidate();
    } else if (m_reclassifyTimer.isValid() && m_reclassifyTimer.elapsed() < kReclassifyThrottleMs) {
        return;
    } else {
        m_reclassifyTimer.start();
    }
    ClassifyInput input;
    input.samples = m_samples;
    input.stepMs = qint64(m_presenceUnit) * kMinuteMs;
    input.startMs = m_presenceStart;
    input.endMs = m_presenceEnd;
    PresenceSeed reference;
    reference.luma = m_referenceLuma;
    reference.regimeFeature = m_referenceRegime;
    reference.timeMs = m_slots[2].timeMs;
    // The calibrated reference comes first, followed by the samples the operator marked as empty.
    input.seeds << reference << m_emptySeeds;
    if (m_calibrated) {
        input.calibrationDistance = m_calibrationDistance;
        input.calibrationRegimeFeature = m_calibrationRegime;
    }
    for (const PresenceSample& v : std::as_const(m_verifySamples))
        if (!v.luma.isEmpty())
            input.verification << v;
    PresenceClassify::Result result = PresenceClassify::classifyPresence(input);
    // Filled in here because the number comes from placeVerification and is not part of the
    // classifier's input.
    result.unverifiedBoundaries = m_unverifiedBoundaries;
    m_classifiedSamples = result.samples;
    publishPresenceResult(result);
}

void ZoltObjectFinderController::publishPresenceResult(const PresenceClassify::Result& r)
{
    QVariantList segments;
    qint64 lightingMs = 0;
    int stateChanges = 0;
    QString previous;
    for (const PresenceSegment& s : r.segments) {
        const QString state = segmentState(s);
        if (state == QLatin1String("lighting"))
            lightingMs += s.endMs - s.startMs;
        // Counts changes between present and empty only, looking past whatever lies between them.
        // Present, lighting, empty is one change; present, no recording, present is none.
        if (state == QLatin1String("present") || state == QLatin1String("empty")) {
            if (!previous.isEmpty() && state != previous)
                ++stateChanges;
            previous = state;
        }
        segments << QVariantMap{{QStringLiteral("state"), state},
                                {QStringLiteral("cause"), presenceCauseText(s.cause)},
                                {QStringLiteral("startMs"), double(s.startMs)},
                                {QStringLiteral("endMs"), double(s.endMs)}};
    }
    QVariantList regimes;
    for (const RegimeInfo& g : r.regimes)
        regimes << QVariantMap{{QStringLiteral("index"), g.index},
                               {QStringLiteral("seeded"), g.seeded},
                               {QStringLiteral("calibrated"), g.calibrated},
                               {QStringLiteral("sampleCount"), g.sampleCount}};
    // Lighting time is part of the classifier's undetermined total and is taken out so the two do
    // not overlap: 30 undetermined minutes with 10 of lighting show as 20 and 10.
    m_presenceResult = {{QStringLiteral("segments"), segments},
                        {QStringLiteral("presentMs"), double(r.personMs + r.objectMs)},
                        {QStringLiteral("emptyMs"), double(r.emptyMs)},
                        {QStringLiteral("noRecordingMs"), double(r.noRecordingMs)},
                        {QStringLiteral("classifiedMs"), double(r.classifiedMs)},
                        {QStringLiteral("lightingMs"), double(lightingMs)},
                        {QStringLiteral("undeterminedMs"), double(r.undeterminedMs - lightingMs)},
                        {QStringLiteral("stateChanges"), stateChanges},
                        {QStringLiteral("transientCount"), int(r.transientCount)},
                        {QStringLiteral("undeterminedCount"), r.undeterminedCount},
                        {QStringLiteral("unverifiedBoundaries"), r.unverifiedBoundaries},
                        {QStringLiteral("keyframeLimited"), r.keyframeLimited},
                        {QStringLiteral("resolutionMinutes"), r.resolutionMinutes},
                        {QStringLiteral("effectiveResolutionMinutes"), r.effectiveResolutionMinutes},
                        {QStringLiteral("regimeSplitFound"), r.regimeSplitFound},
                        {QStringLiteral("regimes"), regimes}};
    emit presenceResultChanged();
}

bool ZoltObjectFinderController::markEmptyAt(double utcMs)
{
    if (m_classifiedSamples.isEmpty() || !std::isfinite(utcMs))
        return false;
    const qint64 t = qint64(utcMs);
    const qint64 step = qint64(m_presenceUnit) * kMinuteMs;
    for (const PresenceSample& s : std::as_const(m_classifiedSamples)) {
        // Each sample covers one unit from its own time, end excluded: at 5 minutes, a sample at
        // 12:00 covers up to just before 12:05.
        if (!(s.timeMs <= t && t < s.timeMs + step))
            continue;
        // Without a fetched frame there is no descriptor to learn from, as with a missing
        // recording or a failed fetch.
        if (s.luma.isEmpty())
            return false;
        PresenceSeed seed;
        seed.luma = s.luma;
        seed.regimeFeature = s.regimeFeature;
        seed.timeMs = s.timeMs;
        m_emptySeeds << seed;
        qDebug("ObjectFinder: seeded empty reference from sample @ %lld", static_cast<long long>(s.timeMs));
        // Forced, so the new reference shows in the result at once instead of falling to the
        // throttle.
        reclassify(true);
        return true;
    }
    return false;
}

// Shared ending for a user stop and a failure: an empty message leads back to ScanIdle, any other
// to ScanFailed with presenceScanFailed. Partial results are dropped either way.
void ZoltObjectFinderController::abortScan(const QString& message)
{
    // Keeps a recording answer that is still on its way from starting the collect phase of a scan
    // that has ended.
    ++m_scanGeneration;
    // Only the scan's own requests: slot loads and a search sharing the
    // probe still get their answers.
    QSet<qulonglong> jobs;
    for (auto it = m_collectJobs.cbegin(); it != m_collectJobs.cend(); ++it)
        jobs.insert(it.key());
    for (auto it = m_verifyJobs.cbegin(); it != m_verifyJobs.cend(); ++it)
        jobs.insert(it.key());
    // Must happen before the job tables are cleared, as they are the only record here of which
    // requests belong to the scan.
    m_probe->cancelJobs(jobs);
    m_collectJobs.clear();
    m_verifyJobs.clear();
    m_inFlight = 0;
    m_samples.clear();
    m_verifySamples.clear();
    // With these gone, markEmptyAt returns false until another scan has classified something.
    m_classifiedSamples.clear();
    m_presenceResult.clear();
    m_scanState = message.isEmpty() ? ScanIdle : ScanFailed;
    if (!message.isEmpty()) {
        qDebug("ObjectFinder: presence scan failed - %s", qPrintable(message));
        emit presenceScanFailed(message);
    }
    emit presenceResultChanged();
    emit scanStateChanged();
}

void ZoltObjectFinderController::stopPresenceScan()
{
    // A finished scan is left alone, so a late stop does not discard its result.
    if (m_scanState != ScanCovering && m_scanState != ScanCollecting && m_scanState != ScanVerifying)
        return;
    qDebug("ObjectFinder: presence scan stopped by user, partial result discarded");
    abortScan(QString());
}
