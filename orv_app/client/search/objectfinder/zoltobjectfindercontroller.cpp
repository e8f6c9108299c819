/*
 * Drives a bisection over recorded time that narrows down when a region of a camera picture
 * changed, and keeps the frame slots, pictures and states that a screen shows for it. A slot load
 * first checks the timeline for recordings, then asks the snapshot probe for a frame. Answers come
 * back by job id and are handed to the slot, search, result picture or scan that is waiting for
 * that id. A search or a refinement sets up a classifier and a time window, and each probe answer
 * then halves the window until it is short enough. Both share the same window, classifier and
 * state, so one excludes the other while it runs. Resetting drops outstanding work and clears the
 * shared pictures.
 */
#include "search/objectfinder/zoltobjectfindercontroller.h"

#include "dataservice/zoltdataservice.h"
#include "search/objectfinder/zoltsnapshotprobe.h"
#include "search/objectfinderpictures.h"
#include "serverobjects/qardunchannel.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace {

// Source of the number that prefixes a controller's picture keys; atomic, so two controllers
// cannot draw the same one.
std::atomic<int> g_nextInstance{1};

// Width asked for bisection probes; slot and result pictures are requested with 0 instead.
constexpr int kSearchProbeWidth = 320;
// A window of this length or shorter ends the bisection.
constexpr qint64 kBracketMs = 1000;
// Recordings are queried this far on either side of a slot's instant, so a slot load asks about a
// two-minute span.
constexpr qint64 kSlotCheckMarginMs = 60000;
constexpr double kColourThreshold = 6.0;
constexpr double kChromaThreshold = 8.0;

// Picture keys by slot index; the order must match the signals chosen in setSlotState and the slot
// numbers the callers pass.
const char* const kSlotKeys[5] = {"anchorA", "anchorB", "presRef", "presOcc", "presPreview"};

// Drops the fraction of a millisecond from a time given as a double.
qint64 truncMs(double utcMs)
{
    // Casting NaN or infinity to an integer is undefined in C++, so such a time becomes 0.
    return std::isfinite(utcMs) ? qint64(utcMs) : 0;
}

// The region clamped into the frame; empty when nothing of it is left.
QRectF normalisedRegion(double x, double y, double w, double h)
{
    // NaN would slip through the comparisons below, so non-finite input is turned away before the
    // clamping.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return {};
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    // The size is cut to what is left beyond the clamped corner: x = 0.9 with w = 0.3 leaves about
    // 0.1, and x = 1 leaves nothing and gives an empty region.
    w = std::min(w, 1.0 - x);
    h = std::min(h, 1.0 - y);
    if (w <= 0 || h <= 0)
        return {};
    return QRectF(x, y, w, h);
}

} // namespace

ZoltObjectFinderController::ZoltObjectFinderController(QObject* parent)
    : QObject(parent), m_instanceId(g_nextInstance.fetch_add(1))
{
    // The probe is a child of this object, and its answers arrive through the two lambdas below,
    // told apart by job id.
    m_probe = new ZoltSnapshotProbe(this);
    connect(m_probe, &ZoltSnapshotProbe::frameReady, this,
            [this](qulonglong id, qlonglong t, QImage image) { onProbeFrameReady(id, t, image); });
    connect(m_probe, &ZoltSnapshotProbe::frameFailed, this,
            [this](qulonglong id, qlonglong t, int reason, uint hr, int rc) { onProbeFrameFailed(id, t, reason, hr, rc); });
    // Answers for other users of the data service arrive here too; onRecordingAnswer ignores
    // command ids it is not waiting for.
    if (ZoltDataService* service = ZoltDataService::instance())
        connect(service, &ZoltDataService::recvRecording, this,
                [this](const QString& cmdID) { onRecordingAnswer(cmdID, true); });
    // Gives the slots a complete state map from the start, with rev at 1.
    for (int slot = 0; slot < 5; ++slot)
        setSlotState(slot, FrameIdle, nullptr, 0);
    m_calibration = {{QStringLiteral("state"), QStringLiteral("none")}};
}

ZoltObjectFinderController::~ZoltObjectFinderController()
{
    // The picture table is not owned by this object, so its entries have to be taken out here or
    // they would outlive it.
    reset();
}

QString ZoltObjectFinderController::storeKey(const QString& imageKey) const
{
    // Instance 3 stores "anchorA" as "3/anchorA", so controllers do not overwrite each other's
    // pictures in the common table.
    return QString::number(m_instanceId) + QLatin1Char('/') + imageKey;
}

void ZoltObjectFinderController::setChannelID(const QString& id)
{
    if (id == m_channelID)
        return;
    // Work and pictures of the old channel are dropped before the id changes, so no late answer is
    // taken for the new channel's.
    reset();
    m_channelID = id;
    if (m_probe->channelId != id) {
        m_probe->cancelAll();
        m_probe->channelId = id;
    }
    emit channelIDChanged();
}

void ZoltObjectFinderController::setIgnoreLighting(bool on)
{
    if (on == m_ignoreLighting)
        return;
    // Read when a search starts; one already running keeps the classifier it was built with.
    m_ignoreLighting = on;
    emit ignoreLightingChanged();
}

// The region last taken by a search or refinement, as fractions of the frame rather than pixels.
QVariantMap ZoltObjectFinderController::searchRegion() const
{
    return {{QStringLiteral("x"), m_searchRegion.x()},
            {QStringLiteral("y"), m_searchRegion.y()},
            {QStringLiteral("w"), m_searchRegion.width()},
            {QStringLiteral("h"), m_searchRegion.height()}};
}

// Sides 0 and 1 double as the slot numbers of the two anchors; other values are ignored.
void ZoltObjectFinderController::setAnchorTime(int side, double utcMs)
{
    if (side == 0 || side == 1)
        loadFrameSlot(side, truncMs(utcMs));
}

// ---- slots, pictures and the recording check ----

void ZoltObjectFinderController::publishImage(const QString& key, const QImage& image)
{
    const QString full = storeKey(key);
    // The lock covers both the removal and the insertion; a null image means the key is to be
    // removed.
    QMutexLocker lock(&objectfinder::pictureMutex());
    if (image.isNull())
        objectfinder::pictures().remove(full);
    else
        objectfinder::pictures().insert(full, image);
}

void ZoltObjectFinderController::setSlotState(int slot, FrameState state, const QImage* frame, qint64 timeMs)
{
    FrameSlot& s = m_slots[slot];
    // The revision grows on each call, even when the state stays the same, so a reader can tell a
    // new picture from the old one under the same key.
    const int rev = s.state.value(QStringLiteral("rev")).toInt() + 1;
    s.state = {{QStringLiteral("state"), int(state)},
               {QStringLiteral("rev"), rev},
               {QStringLiteral("width"), frame ? frame->width() : 0},
               {QStringLiteral("height"), frame ? frame->height() : 0},
               {QStringLiteral("timeMs"), timeMs}};
    switch (slot) {
    case 0:
        emit anchorAChanged();
        break;
    case 1:
        emit anchorBChanged();
        break;
    case 2:
        emit presenceRefChanged();
        break;
    case 3:
        emit presenceOccChanged();
        break;
    default:
        emit presencePreviewChanged();
        break;
    }
}

// Starts loading a slot in two stages, the recording check and then the snapshot. The slot's time
// identifies the load during the first stage and its job id during the second.
void ZoltObjectFinderController::loadFrameSlot(int slot, qint64 utcMs)
{
    if (m_channelID.isEmpty())
        return;
    FrameSlot& s = m_slots[slot];
    s.timeMs = utcMs;
    // The old frame is dropped at once, so a search cannot start on an anchor that is still
    // loading. Clearing the job id makes a late answer to the earlier request match no slot.
    s.frame = QImage();
    s.jobId = 0;
    // The table keeps the previous picture until a new one comes; the
    // screen shows a slot's picture only once it is ready.
    setSlotState(slot, FrameLoading, nullptr, utcMs);
    // The completion may run before this call returns, when no query can be issued, so the loading
    // state has to be set beforehand.
    checkRecording(utcMs - kSlotCheckMarginMs, utcMs + kSlotCheckMarginMs, [this, slot, utcMs](bool answered) {
        FrameSlot& s = m_slots[slot];
        // The slot was given another time while the query ran. If T1 is followed quickly by T2,
        // T1's answer finds T2 here and stops, leaving the slot to T2's own answer.
        if (s.timeMs != utcMs)
            return;
        // Without a timeline answer the frame is requested anyway, and the probe's own failure
        // reason then tells whether a recording was missing.
        if (!answered || isRecordedAt(double(utcMs)))
            s.jobId = m_probe->requestFrame(utcMs, 0);
        else {
            setSlotState(slot, FrameNoRecording, nullptr, utcMs);
            slotSettled(slot);
        }
    });
}

// Asks for the timeline of the span and calls the completion with true once it has arrived, or
// with false when the query cannot be made or times out. After a reset a waiting completion is not
// called at all.
void ZoltObjectFinderController::checkRecording(qint64 fromMs, qint64 toMs,
                                                std::function<void(bool answered)> completion)
{
    ZoltDataService* service = ZoltDataService::instance();
    if (m_channelID.isEmpty() || !service || !service->getChannel(m_channelID)) {
        completion(false);
        return;
    }
    const QString id = service->queryTimelineInfo(m_channelID, fromMs, toMs, true);
    if (id.isEmpty()) {
        qDebug("ObjectFinder: timeline query for [%lld, %lld] could not be issued, accepting frames",
               static_cast<long long>(fromMs), static_cast<long long>(toMs));
        completion(false);
        return;
    }
    m_pendingQueries.append(PendingQuery{id, std::move(completion)});
    // An answered query has left the list by the time this fires, so the loop finds nothing. With
    // this object as context, the timer's call is dropped once the controller is destroyed.
    QTimer::singleShot(m_timelineTimeoutMs, this, [this, id, fromMs, toMs] {
        for (const PendingQuery& q : std::as_const(m_pendingQueries)) {
            if (q.commandId == id) {
                qDebug("ObjectFinder: timeline query %s for [%lld, %lld] timed out, accepting frames",
                       qPrintable(id), static_cast<long long>(fromMs), static_cast<long long>(toMs));
                onRecordingAnswer(id, false);
                // The list has just been changed by onRecordingAnswer, so the loop must not go on
                // over it.
                return;
            }
        }
    });
}

void ZoltObjectFinderController::onRecordingAnswer(const QString& cmdID, bool answered)
{
    for (int i = 0; i < m_pendingQueries.size(); ++i) {
        if (m_pendingQueries[i].commandId != cmdID)
            continue;
        // The completion is moved out and its entry removed before the call, because the
        // completion may start another query and so change the list being walked.
        const auto completion = std::move(m_pendingQueries[i].completion);
        m_pendingQueries.removeAt(i);
        completion(answered);
        return;
    }
}

// Reads the channel's recording table, which is why it is asked after the timeline query has been
// answered.
bool ZoltObjectFinderController::isRecordedAt(double utcMs) const
{
    ZoltDataService* service = ZoltDataService::instance();
    QArdunChannel* channel = service ? service->getChannel(m_channelID) : nullptr;
    // An unknown channel counts as recorded, so a missing table does not block a request.
    if (!channel)
        return true;
    // The table is looked up in whole seconds: 1500 ms asks for second 1.
    return channel->findRecordingInfo(truncMs(utcMs) / 1000) != nullptr;
}

// Hands a frame to whoever holds its job id: slots first, then the running search, the result
// pictures and the scan's two job tables. An id that nobody holds any more is dropped.
void ZoltObjectFinderController::onProbeFrameReady(qulonglong jobId, qint64 requestedMs, const QImage& image)
{
    // Zero marks "no request" in the job fields, so it would match the first idle slot.
    if (jobId == 0)
        return;
    for (int slot = 0; slot < 5; ++slot) {
        FrameSlot& s = m_slots[slot];
        if (s.jobId != jobId)
            continue;
        // The slot is complete, with its id cleared, frame stored and picture published, before
        // the state signal tells listeners that it is ready.
        s.jobId = 0;
        s.frame = image;
        publishImage(QString::fromLatin1(kSlotKeys[slot]), image);
        setSlotState(slot, FrameReady, &image, requestedMs);
        slotSettled(slot);
        return;
    }
    if (m_searchState == SearchRunning && jobId == m_probeJob) {
        onSearchProbe(requestedMs, image);
        return;
    }
    if (jobId == m_resultLoJob || jobId == m_resultHiJob) {
        // Which side it is must be remembered before the id is cleared, since the lines below
        // still choose by it.
        const bool lo = jobId == m_resultLoJob;
        (lo ? m_resultLoJob : m_resultHiJob) = 0;
        publishImage(lo ? QStringLiteral("resultLo") : QStringLiteral("resultHi"), image);
        ++(lo ? m_resultLoRev : m_resultHiRev);
        emit resultImagesChanged();
        return;
    }
    if (const auto it = m_collectJobs.constFind(jobId); it != m_collectJobs.cend()) {
        // The position is copied and the entry erased before the handler runs; the iterator is not
        // valid after the erase. The -1 takes the place of a failure reason.
        const int position = *it;
        m_collectJobs.erase(it);
        onCollectAnswer(position, &image, -1);
    } else if (const auto v = m_verifyJobs.constFind(jobId); v != m_verifyJobs.cend()) {
        const int position = *v;
        m_verifyJobs.erase(v);
        onVerifyAnswer(position, &image, -1);
    }
}

// Follows the same order of owners as onProbeFrameReady, so a failed request frees its job id in
// the same way.
void ZoltObjectFinderController::onProbeFrameFailed(qulonglong jobId, qint64 requestedMs, int reason, uint hresult,
                                                    int returnCode)
{
    if (jobId == 0)
        return;
    for (int slot = 0; slot < 5; ++slot) {
        FrameSlot& s = m_slots[slot];
        if (s.jobId != jobId)
            continue;
        s.jobId = 0;
        if (reason != ZoltSnapshotProbe::NoRecording)
            qDebug("ObjectFinder: %s frame at %lld failed (reason %d, 0x%08x / 0x%08x)", kSlotKeys[slot],
                   static_cast<long long>(requestedMs), reason, hresult, uint(returnCode));
        // A missing recording gets a state of its own, apart from a failed request; the time
        // reported is the slot's own.
        setSlotState(slot, reason == ZoltSnapshotProbe::NoRecording ? FrameNoRecording : FrameFailed, nullptr,
                     s.timeMs);
        slotSettled(slot);
        return;
    }
    if (m_searchState == SearchRunning && jobId == m_probeJob) {
        // A failed probe gives no hint which half to keep, so the whole run ends instead of going
        // on with a guess.
        m_probeJob = 0;
        endRunWithFailure(reason == ZoltSnapshotProbe::NoRecording
                              ? tr("No recording at the probe timestamp.")
                              : tr("Snapshot request failed (0x%1 / 0x%2).")
                                    .arg(hresult, 8, 16, QLatin1Char('0'))
                                    .arg(uint(returnCode), 8, 16, QLatin1Char('0')));
        return;
    }
    // A failed result picture only frees its id; the boundary that was found stays valid and no
    // signal is sent.
    if (jobId == m_resultLoJob) {
        m_resultLoJob = 0;
    } else if (jobId == m_resultHiJob) {
        m_resultHiJob = 0;
    } else if (const auto it = m_collectJobs.constFind(jobId); it != m_collectJobs.cend()) {
        const int position = *it;
        m_collectJobs.erase(it);
        onCollectAnswer(position, nullptr, reason);
    } else if (const auto v = m_verifyJobs.constFind(jobId); v != m_verifyJobs.cend()) {
        const int position = *v;
        m_verifyJobs.erase(v);
        onVerifyAnswer(position, nullptr, reason);
    }
}

// ---- the boundary search and the refinement ----

void ZoltObjectFinderController::setSearchState(SearchState state)
{
    m_searchState = state;
    emit searchStateChanged();
}

// Measures how far apart the two pictures are inside the region and, if asked, builds the
// classifier that tells whether a further picture looks more like a than b. Both use the same
// measure, so a region accepted by its separation is judged by that measure during the search.
double ZoltObjectFinderController::searchSeparation(const QImage& a, const QImage& b, const QRectF& region,
                                                   bool chroma, std::function<bool(const QImage&)>* classifier)
{
    // The region is turned into pixels for each picture separately, since probes are requested at
    // another width than the anchors.
    const QRectF rectA = regionToPixels(region, a.size());
    const QRectF rectB = regionToPixels(region, b.size());
    if (!chroma) {
        const QByteArray patchA = regionPatch(a, rectA);
        const QByteArray patchB = regionPatch(b, rectB);
        // The patches are captured by value, so the classifier still works after the anchor slots
        // have been reloaded or cleared.
        if (classifier)
            *classifier = [patchA, patchB, region](const QImage& p) {
                const QByteArray patch = regionPatch(p, regionToPixels(region, p.size()));
                return meanColourDifference(patch, patchA) < meanColourDifference(patch, patchB);
            };
        return meanColourDifference(patchA, patchB);
    }
    const ChromaContrast contrast = chromaContrast(chromaDescriptor(a, rectA), chromaDescriptor(b, rectB));
    if (classifier)
        *classifier = [contrast, region](const QImage& p) {
            const QList<float> d = chromaDescriptor(p, regionToPixels(region, p.size()));
            // Projects the picture's descriptor onto the weights as a weighted mean, then picks
            // the nearer anchor mean. With means of 10 and 30, a value of 14 is 4 away from a and
            // 16 from b, so it counts as a; a tie counts as b.
            double m = 0;
            // With no weight at all the division is skipped and the mean stays 0.
            if (contrast.weightSum > 0) {
                const qsizetype n = std::min(d.size(), contrast.weights.size());
                for (qsizetype i = 0; i < n; ++i)
                    m += double(contrast.weights[i]) * d[i];
                m /= contrast.weightSum;
            }
            return std::abs(m - contrast.meanA) < std::abs(m - contrast.meanB);
        };
    return contrast.separation;
}

bool ZoltObjectFinderController::searchAccepts(double separation, bool chroma)
{
    // The limit itself is accepted: a separation of 6.0 passes by colour but is refused by chroma,
    // which needs 8.0.
    return separation >= (chroma ? kChromaThreshold : kColourThreshold);
}

// Returns false without a signal when a search is running, an anchor has no frame, the anchors are
// not in time order or the region is empty. A region that looks too alike in both anchors is also
// reported through searchRefused.
bool ZoltObjectFinderController::startSearch(double x, double y, double w, double h)
{
    if (m_searchState == SearchRunning)
        return false;
    const FrameSlot& a = m_slots[0];
    const FrameSlot& b = m_slots[1];
    if (a.frame.isNull() || b.frame.isNull() || a.timeMs >= b.timeMs)
        return false;
    const QRectF region = normalisedRegion(x, y, w, h);
    if (region.isEmpty())
        return false;

    std::function<bool(const QImage&)> classifier;
    // The classifier goes into a local first, so a refusal leaves the members of the previous run
    // untouched.
    const double separation = searchSeparation(a.frame, b.frame, region, m_ignoreLighting, &classifier);
    if (!searchAccepts(separation, m_ignoreLighting)) {
        qDebug("ObjectFinder: search refused, region (%.3f,%.3f %.3fx%.3f) not discriminative (sep=%.3f < %.1f%s)",
               region.x(), region.y(), region.width(), region.height(), separation,
               m_ignoreLighting ? kChromaThreshold : kColourThreshold, m_ignoreLighting ? " chroma" : " colour");
        emit searchRefused();
        return false;
    }
    m_probeClassifier = std::move(classifier);
    m_searchRegion = region;
    m_refine = false;
    m_lo = a.timeMs;
    m_hi = b.timeMs;
    m_probeCount = 0;
    // The original window is kept apart from the shrinking bounds, as progress positions are
    // measured against it.
    m_windowStart = m_lo;
    m_windowLength = m_hi - m_lo;
    // The state must be running before the first probe is requested, because probe answers are
    // dropped in any other state.
    m_searchState = SearchRunning;
    qDebug("ObjectFinder: search start, region (%.3f,%.3f %.3fx%.3f) over %llds window, sep=%.3f", region.x(),
           region.y(), region.width(), region.height(), static_cast<long long>(m_windowLength / 1000), separation);
    emit searchStateChanged();
    stepSearch();
    return true;
}

// Either finishes the run or requests the next probe. The lower bound stands for "before" and the
// upper one for "after". An hour's window takes 12 probes: 3,600,000 ms halved 11 times is still
// about 1,758 ms, and the 12th halving leaves about 879 ms.
void ZoltObjectFinderController::stepSearch()
{
    if (m_hi - m_lo <= kBracketMs) {
        m_resultLoMs = m_lo;
        m_resultHiMs = m_hi;
        m_resultProbeCount = m_probeCount;
        qDebug("ObjectFinder: %s done in [%lld, %lld] after %d probes", m_refine ? "refine" : "search",
               static_cast<long long>(m_lo), static_cast<long long>(m_hi), m_probeCount);
        if (m_refine) {
            // The state goes back to idle before the result is sent, so a listener may start the
            // next refinement from it; refineBoundary refuses while a run is on.
            setSearchState(SearchIdle);
            emit refineFinished(double(m_lo), double(m_hi), m_probeCount);
        } else {
            m_searchState = SearchDone;
            // The bounds are fetched again at width 0 for display, as the probes were requested
            // small. The search already counts as done while these two are loading.
            m_resultLoJob = m_probe->requestFrame(m_lo, 0);
            m_resultHiJob = m_probe->requestFrame(m_hi, 0);
            emit searchStateChanged();
        }
        return;
    }
    // The window is longer than a second here, so the middle lies strictly between the bounds and
    // each probe shortens it.
    m_probeTime = m_lo + (m_hi - m_lo) / 2;
    m_probeJob = m_probe->requestFrame(m_probeTime, kSearchProbeWidth);
}

void ZoltObjectFinderController::onSearchProbe(qint64 requestedMs, const QImage& frame)
{
    m_probeJob = 0;
    ++m_probeCount;
    // A picture like the earlier anchor means the change comes later, so the lower bound moves up;
    // otherwise the upper bound moves down. The requested time is used as the new bound.
    const bool likeBefore = m_probeClassifier ? m_probeClassifier(frame) : true;
    if (likeBefore)
        m_lo = requestedMs;
    else
        m_hi = requestedMs;
    publishImage(QStringLiteral("probe"), frame);
    ++m_probeRev;
    emit probeRevChanged();
    // Position within the original window, so the first probe lies at about 0.5; a window of no
    // length gives 0 instead of a division by zero.
    const double posFrac = m_windowLength < 1 ? 0.0 : double(requestedMs - m_windowStart) / double(m_windowLength);
    emit probeCompleted(m_probeCount, posFrac, likeBefore, double(requestedMs), double(m_hi - m_lo));
    stepSearch();
}

// A failed refinement returns to idle, while a failed search stays in its failed state until a new
// run or a reset.
void ZoltObjectFinderController::endRunWithFailure(const QString& message)
{
    qDebug("ObjectFinder: %s failed - %s", m_refine ? "refine" : "search", qPrintable(message));
    if (m_refine) {
        setSearchState(SearchIdle);
        emit refineFailed(message);
    } else {
        m_searchState = SearchFailed;
        emit searchFailed(message);
        emit searchStateChanged();
    }
}

void ZoltObjectFinderController::stopSearch()
{
    if (m_searchState != SearchRunning)
        return;
    // Only the search's own request: slot loads and a scan sharing the
    // probe still get their answers.
    if (m_probeJob)
        m_probe->cancelJobs({m_probeJob});
    m_probeJob = 0;
    m_searchState = SearchIdle;
    qDebug("ObjectFinder: %s stopped by user", m_refine ? "refine" : "search");
    emit searchStateChanged();
    // A refinement reports its stop as a failure, so that whoever waits for its outcome gets one.
    if (m_refine)
        emit refineFailed(tr("Stopped."));
}

// Bisects between two classified scan samples with the search's own machinery, but compares luma
// descriptors within the presence region and ignores the lighting option. Unlike startSearch, it
// reports each refusal through refineFailed.
void ZoltObjectFinderController::refineBoundary(double fromMs, double toMs)
{
    if (m_searchState == SearchRunning) {
        emit refineFailed(tr("Another search is still running."));
        return;
    }
    const qint64 from = truncMs(fromMs);
    const qint64 to = truncMs(toMs);
    const PresenceSample* earlier = nullptr;
    const PresenceSample* later = nullptr;
    for (const PresenceSample& s : std::as_const(m_classifiedSamples)) {
        // A sample without a descriptor has nothing to compare against, so it cannot serve as
        // either side.
        if (s.luma.isEmpty())
            continue;
        // Times must match a sample exactly, to the millisecond; a time in between finds nothing
        // and is refused below.
        if (s.timeMs == from)
            earlier = &s;
        if (s.timeMs == to)
            later = &s;
    }
    if (!earlier || !later || from >= to) {
        emit refineFailed(tr("Both sides of the change need a captured frame to compare against."));
        return;
    }
    const QRectF region = m_presenceRegion;
    // The descriptors are copied into the lambda because the sample list may be cleared or
    // replaced during the run.
    m_probeClassifier = [before = earlier->luma, after = later->luma, region](const QImage& p) {
        const QList<float> d = lumaDescriptor(p, regionToPixels(region, p.size()));
        return lumaDistance(d, before) < lumaDistance(d, after);
    };
    m_searchRegion = region;
    m_refine = true;
    m_lo = from;
    m_hi = to;
    m_probeCount = 0;
    m_windowStart = from;
    m_windowLength = to - from;
    m_searchState = SearchRunning;
    qDebug("ObjectFinder: refine start over [%lld, %lld]", static_cast<long long>(from), static_cast<long long>(to));
    emit searchStateChanged();
    stepSearch();
}

// ---- fixtures ----

QVariantMap ZoltObjectFinderController::runFixture(const QString& path)
{
    // Runs the classifier over samples from a JSON file and scores it against the labels there. It
    // works on local data alone, so the controller's search, scan and slots are left as they are.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{QStringLiteral("error"), QStringLiteral("cannot open %1").arg(path)}};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // Broken JSON and a root that is not an object both come out as an empty object, so this one
    // test covers them.
    if (root.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("invalid fixture")}};

    ClassifyInput input;
    // The step is given in minutes: the default of 5 becomes 300,000 ms.
    input.stepMs = qint64(root.value(QStringLiteral("unitMinutes")).toInt(5)) * 60000;
    input.startMs = qint64(root.value(QStringLiteral("startMs")).toDouble(0));
    input.endMs = qint64(root.value(QStringLiteral("endMs")).toDouble(0));
    QHash<int, int> positionByIndex;
    QStringList expected;
    const QJsonArray samples = root.value(QStringLiteral("samples")).toArray();
    for (int i = 0; i < samples.size(); ++i) {
        const QJsonObject o = samples[i].toObject();
        PresenceSample s;
        s.index = i;
        s.timeMs = qint64(o.value(QStringLiteral("requestedMs")).toDouble(0));
        s.frameMs = qint64(o.value(QStringLiteral("frameMs")).toDouble(-1));
        // A missing feature becomes NaN rather than 0, which would look like a measured value.
        s.regimeFeature = o.value(QStringLiteral("regimeFeature")).toDouble(std::nan(""));
        for (const QJsonValue& v : o.value(QStringLiteral("luma")).toArray())
            s.luma << float(v.toDouble());
        input.samples << s;
        // References name a sample by its "index" member, which need not be its place in the
        // array; if an index occurs twice, the later sample wins.
        positionByIndex.insert(o.value(QStringLiteral("index")).toInt(0), i);
        expected << o.value(QStringLiteral("label")).toString();
    }
    for (const QJsonValue& v : root.value(QStringLiteral("referenceIndexes")).toArray()) {
        const auto it = positionByIndex.constFind(v.toInt());
        if (it == positionByIndex.cend())
            continue;
        const PresenceSample& s = input.samples[*it];
        PresenceSeed seed;
        seed.luma = s.luma;
        seed.regimeFeature = s.regimeFeature;
        seed.timeMs = s.timeMs;
        input.seeds << seed;
    }
    const auto occupied = positionByIndex.constFind(root.value(QStringLiteral("occupiedIndex")).toInt(0));
    // The calibration is the distance from the occupied sample to the first seed, so it needs
    // both; otherwise the input keeps its defaults.
    if (occupied != positionByIndex.cend() && !input.seeds.isEmpty()) {
        input.calibrationDistance = lumaDistance(input.samples[*occupied].luma, input.seeds.first().luma);
        input.calibrationRegimeFeature = input.seeds.first().regimeFeature;
    }

    const PresenceClassify::Result r = PresenceClassify::classifyPresence(input);
    int labelled = 0;
    int correct = 0;
    for (int k = 0; k < r.samples.size() && k < expected.size(); ++k) {
        const QString& label = expected[k];
        // Samples without a label are left out of the score: of 10 samples with 8 labelled and 6
        // right, the accuracy is 0.75.
        if (label.isEmpty())
            continue;
        ++labelled;
        // A label with any other text is expected to come out as undetermined.
        const int code = label == QLatin1String("person")         ? LabelPerson
                         : label == QLatin1String("object")       ? LabelObject
                         : label == QLatin1String("empty")        ? LabelEmpty
                         : label == QLatin1String("no-recording") ? LabelNoRecording
                                                                  : LabelUndetermined;
        if (r.samples[k].label == code)
            ++correct;
    }
    return {{QStringLiteral("samples"), int(r.samples.size())},
            {QStringLiteral("labelled"), labelled},
            {QStringLiteral("correct"), correct},
            {QStringLiteral("accuracy"), labelled > 0 ? double(correct) / labelled : 0.0},
            {QStringLiteral("personMs"), double(r.personMs)},
            {QStringLiteral("objectMs"), double(r.objectMs)},
            {QStringLiteral("emptyMs"), double(r.emptyMs)},
            {QStringLiteral("undeterminedMs"), double(r.undeterminedMs)},
            {QStringLiteral("stateChanges"), r.labelChanges},
            {QStringLiteral("regimeSplitFound"), r.regimeSplitFound}};
}

// ---- reset ----

void ZoltObjectFinderController::reset()
{
    // Requests are cancelled and waiting timeline queries dropped before the slots are cleared, so
    // no completion can refill them. The timers of those queries then find no entry and do
    // nothing.
    m_probe->cancelAll();
    ++m_scanGeneration;
    m_pendingQueries.clear();
    for (int slot = 0; slot < 5; ++slot) {
        m_slots[slot].frame = QImage();
        m_slots[slot].jobId = 0;
        m_slots[slot].timeMs = 0;
        // The revision is carried on through the reset, not restarted, so a picture loaded later
        // does not repeat an earlier number.
        setSlotState(slot, FrameIdle, nullptr, 0);
        publishImage(QString::fromLatin1(kSlotKeys[slot]), QImage());
    }
    for (const char* key : {"probe", "resultLo", "resultHi"})
        publishImage(QString::fromLatin1(key), QImage());
    m_searchState = SearchIdle;
    m_probeJob = 0;
    m_resultLoJob = 0;
    m_resultHiJob = 0;
    m_scanState = ScanIdle;
    m_samples.clear();
    m_verifySamples.clear();
    m_classifiedSamples.clear();
    m_collectJobs.clear();
    m_verifyJobs.clear();
    m_inFlight = 0;
    m_emptySeeds.clear();
    m_presenceResult.clear();
    m_presenceRegion = QRectF();
    // Called after the slots and seeds have been emptied, and before the signals below tell
    // listeners to read the new values.
    updateCalibration();
    emit searchStateChanged();
    emit scanStateChanged();
    emit presenceResultChanged();
    emit presenceRegionChanged();
}
