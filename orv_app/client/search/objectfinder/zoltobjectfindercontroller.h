#pragma once
// The object finder behind one dialog: five frame slots the operator picks,
// the boundary search (when did the boxed region change between two
// frames, by bisection to within a second) and its refinement, the
// presence scan (over which stretches of a range was the region occupied)
// and the offline fixture evaluation of the presence classifier. Frames come only
// from the controller's own snapshot probe; recording segments only from
// the data service's timeline query. Every frame shown is published in the
// process-wide object-finder picture table under "<instanceId>/<key>",
// which the image provider serves as "objectFinder/<instanceId>/<key>/<rev>".
//
// Threads: GUI thread; only the picture table is shared (with the image
// provider's threads), under its mutex.

#include "search/objectfinder/presenceclassify.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>

class ZoltSnapshotProbe;

class ZoltObjectFinderController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString channelID READ channelID WRITE setChannelID NOTIFY channelIDChanged)
    Q_PROPERTY(int instanceId READ instanceId CONSTANT)
    Q_PROPERTY(QVariantMap anchorA READ anchorA NOTIFY anchorAChanged)
    Q_PROPERTY(QVariantMap anchorB READ anchorB NOTIFY anchorBChanged)
    Q_PROPERTY(bool ignoreLighting READ ignoreLighting WRITE setIgnoreLighting NOTIFY ignoreLightingChanged)
    Q_PROPERTY(int searchState READ searchState NOTIFY searchStateChanged)
    Q_PROPERTY(QVariantMap searchRegion READ searchRegion NOTIFY searchStateChanged)
    Q_PROPERTY(int probeRev READ probeRev NOTIFY probeRevChanged)
    Q_PROPERTY(double resultLoMs READ resultLoMs NOTIFY searchStateChanged)
    Q_PROPERTY(double resultHiMs READ resultHiMs NOTIFY searchStateChanged)
    Q_PROPERTY(int resultProbeCount READ resultProbeCount NOTIFY searchStateChanged)
    Q_PROPERTY(int resultLoRev READ resultLoRev NOTIFY resultImagesChanged)
    Q_PROPERTY(int resultHiRev READ resultHiRev NOTIFY resultImagesChanged)
    Q_PROPERTY(QVariantMap presenceRef READ presenceRef NOTIFY presenceRefChanged)
    Q_PROPERTY(QVariantMap presenceOcc READ presenceOcc NOTIFY presenceOccChanged)
    Q_PROPERTY(QVariantMap presencePreview READ presencePreview NOTIFY presencePreviewChanged)
    Q_PROPERTY(QVariantMap presenceRegion READ presenceRegion NOTIFY presenceRegionChanged)
    Q_PROPERTY(QVariantMap calibration READ calibration NOTIFY calibrationChanged)
    Q_PROPERTY(int presenceUnit READ presenceUnit WRITE setPresenceUnit NOTIFY presencePlanChanged)
    Q_PROPERTY(QVariantMap presencePlan READ presencePlan NOTIFY presencePlanChanged)
    Q_PROPERTY(QVariantList unitOptions READ unitOptions NOTIFY presencePlanChanged)
    Q_PROPERTY(int scanState READ scanState NOTIFY scanStateChanged)
    Q_PROPERTY(int scanDone READ scanDone NOTIFY scanProgressChanged)
    Q_PROPERTY(int scanTotal READ scanTotal NOTIFY scanProgressChanged)
    Q_PROPERTY(QVariantMap presenceResult READ presenceResult NOTIFY presenceResultChanged)
public:
    enum FrameState { FrameIdle = 0, FrameLoading = 1, FrameReady = 2, FrameNoRecording = 3, FrameFailed = 4 };
    Q_ENUM(FrameState)
    enum SearchState { SearchIdle = 0, SearchRunning = 1, SearchDone = 2, SearchFailed = 3 };
    Q_ENUM(SearchState)
    enum ScanState { ScanIdle = 0, ScanCovering = 1, ScanCollecting = 2, ScanVerifying = 3, ScanDone = 4, ScanFailed = 5 };
    Q_ENUM(ScanState)

    explicit ZoltObjectFinderController(QObject* parent = nullptr);
    ~ZoltObjectFinderController() override;

    QString channelID() const { return m_channelID; }
    void setChannelID(const QString& id);
    int instanceId() const { return m_instanceId; }
    QVariantMap anchorA() const { return m_slots[0].state; }
    QVariantMap anchorB() const { return m_slots[1].state; }
    bool ignoreLighting() const { return m_ignoreLighting; }
    void setIgnoreLighting(bool on);
    int searchState() const { return m_searchState; }
    QVariantMap searchRegion() const;
    int probeRev() const { return m_probeRev; }
    double resultLoMs() const { return double(m_resultLoMs); }
    double resultHiMs() const { return double(m_resultHiMs); }
    int resultProbeCount() const { return m_resultProbeCount; }
    int resultLoRev() const { return m_resultLoRev; }
    int resultHiRev() const { return m_resultHiRev; }
    QVariantMap presenceRef() const { return m_slots[2].state; }
    QVariantMap presenceOcc() const { return m_slots[3].state; }
    QVariantMap presencePreview() const { return m_slots[4].state; }
    QVariantMap presenceRegion() const;
    QVariantMap calibration() const { return m_calibration; }
    int presenceUnit() const { return m_presenceUnit; }
    // Only the unit options are taken; the plan is recomputed every time.
    void setPresenceUnit(int minutes);
    QVariantMap presencePlan() const { return m_presencePlan; }
    QVariantList unitOptions() const { return m_unitOptions; }
    int scanState() const { return m_scanState; }
    int scanDone() const { return m_scanDone; }
    int scanTotal() const { return m_scanTotal; }
    QVariantMap presenceResult() const { return m_presenceResult; }

    // A scan plan: instants on whole unit boundaries of the epoch, before
    // endMs; violation 0 none, 1 invalid range, 2 unit range cap, 3 budget.
    struct ScanPlan {
        QList<qint64> instants;
        int sampleCount = 0;
        int estimatedVerifySamples = 0;
        qint64 estimatedMs = 0;
        qint64 unitMs = 0;
        qint64 capMs = 0;
        int violation = 0;
    };
    static QList<int> presenceUnitOptions();
    // The calibration map of a reference and an occupied frame over a
    // normalised region ("state", and "distance" / "changedFrac" once compared).
    static QVariantMap calibrate(const QImage& reference, const QImage& occupied, const QRectF& region);
    // How far apart the region of the two anchors is under the colour or the
    // chroma metric, and the probe classifier it implies; a search starts
    // only when searchAccepts (at least 6.0 for colour, 8.0 for chroma).
    static double searchSeparation(const QImage& a, const QImage& b, const QRectF& region, bool chroma,
                                   std::function<bool(const QImage&)>* classifier = nullptr);
    static bool searchAccepts(double separation, bool chroma);
    static ScanPlan planPresenceScan(qint64 startMs, qint64 endMs, int unitMinutes);

    // Side 0 loads the "before" frame, side 1 the "after" frame; others are ignored.
    Q_INVOKABLE void setAnchorTime(int side, double utcMs);
    // Starts a search between the two anchors over a normalised region;
    // false when refused (searchRefused tells a lack of contrast).
    Q_INVOKABLE bool startSearch(double x, double y, double w, double h);
    Q_INVOKABLE void stopSearch();
    // The presence scan: the empty reference, the occupied frame, the
    // region (normalised; w or h 0 or less: none), the range, the preview.
    Q_INVOKABLE void setPresenceReferenceTime(double utcMs);
    Q_INVOKABLE void setPresenceOccupiedTime(double utcMs);
    Q_INVOKABLE void setPresenceRegionRect(double x, double y, double w, double h);
    Q_INVOKABLE void setPresenceRange(double startMs, double endMs);
    Q_INVOKABLE void showPresencePreview(double utcMs);
    // Starts when every precondition holds, else does nothing.
    Q_INVOKABLE void startPresenceScan();
    Q_INVOKABLE void stopPresenceScan();
    // Makes the classified sample covering that instant an empty reference.
    Q_INVOKABLE bool markEmptyAt(double utcMs);
    // Times a state change between the two classified presence samples at
    // exactly these instants; refineFinished or refineFailed answer.
    Q_INVOKABLE void refineBoundary(double fromMs, double toMs);
    // Whether the channel's known segments hold that instant (true for a
    // channel the data service does not know).
    Q_INVOKABLE bool isRecordedAt(double utcMs) const;
    // Classifies an analysed fixture file offline; changes nothing here.
    Q_INVOKABLE QVariantMap runFixture(const QString& path);
    Q_INVOKABLE void reset();

    // The picture table key of one of this instance's images.
    QString storeKey(const QString& imageKey) const;
    ZoltSnapshotProbe* probe() const { return m_probe; }
    // How long a timeline query may take before frames are fetched unchecked.
    void setTimelineCheckTimeoutMs(int ms) { m_timelineTimeoutMs = ms; }
    // How many requests one scan may send in all (1000; smaller in tests).
    void setRequestReserve(int requests) { m_requestReserve = requests; }

signals:
    void channelIDChanged();
    void anchorAChanged();
    void anchorBChanged();
    void ignoreLightingChanged();
    void searchStateChanged();
    void searchRefused();
    void searchFailed(QString message);
    void probeRevChanged();
    void probeCompleted(int iteration, double posFrac, bool likeBefore, double probeMs, double windowMs);
    void resultImagesChanged();
    void presenceRefChanged();
    void presenceOccChanged();
    void presencePreviewChanged();
    void presenceRegionChanged();
    void calibrationChanged();
    void presencePlanChanged();
    void scanStateChanged();
    void scanProgressChanged();
    void presenceResultChanged();
    void presenceScanFailed(QString message);
    void refineFinished(double loMs, double hiMs, int probes);
    void refineFailed(QString message);

private:
    struct FrameSlot {
        qint64 timeMs = 0;
        QImage frame;
        qulonglong jobId = 0;
        QVariantMap state;
    };
    struct PendingQuery {
        QString commandId;
        std::function<void(bool answered)> completion;
    };

    void loadFrameSlot(int slot, qint64 utcMs);
    void setSlotState(int slot, FrameState state, const QImage* frame, qint64 timeMs);
    void publishImage(const QString& key, const QImage& image);
    void checkRecording(qint64 fromMs, qint64 toMs, std::function<void(bool answered)> completion);
    void onRecordingAnswer(const QString& cmdID, bool answered);
    void onProbeFrameReady(qulonglong jobId, qint64 requestedMs, const QImage& image);
    void onProbeFrameFailed(qulonglong jobId, qint64 requestedMs, int reason, uint hresult, int returnCode);
    void stepSearch();
    void onSearchProbe(qint64 requestedMs, const QImage& frame);
    void endRunWithFailure(const QString& message);
    void setSearchState(SearchState state);
    void slotSettled(int slot);
    void updateCalibration();
    void updatePlan();
    void clearPresenceResult();
    void onCoverageKnown(bool answered);
    void analyseSample(PresenceSample& sample, const QImage& frame) const;
    void onCollectAnswer(int position, const QImage* frame, int reason);
    void onVerifyAnswer(int position, const QImage* frame, int reason);
    void placeVerification();
    void finishScan();
    void reclassify(bool forced);
    void publishPresenceResult(const PresenceClassify::Result& result);
    void abortScan(const QString& message);

    QString m_channelID;
    const int m_instanceId;
    ZoltSnapshotProbe* m_probe = nullptr;
    std::array<FrameSlot, 5> m_slots;
    QList<PendingQuery> m_pendingQueries;
    int m_timelineTimeoutMs = 5000;

    // The boundary search and the refinement.
    bool m_ignoreLighting = false;
    int m_searchState = SearchIdle;
    bool m_refine = false;
    qint64 m_windowStart = 0;
    qint64 m_windowLength = 0;
    QRectF m_searchRegion;
    std::function<bool(const QImage&)> m_probeClassifier;
    qint64 m_lo = 0;
    qint64 m_hi = 0;
    int m_probeCount = 0;
    qulonglong m_probeJob = 0;
    qint64 m_probeTime = 0;
    int m_probeRev = 0;
    qint64 m_resultLoMs = 0;
    qint64 m_resultHiMs = 0;
    int m_resultProbeCount = 0;
    qulonglong m_resultLoJob = 0;
    qulonglong m_resultHiJob = 0;
    int m_resultLoRev = 0;
    int m_resultHiRev = 0;

    // The presence scan.
    QRectF m_presenceRegion;
    QVariantMap m_calibration;
    bool m_calibrated = false;
    double m_calibrationDistance = 0;
    double m_calibrationRegime = 0;
    QList<float> m_referenceLuma;
    double m_referenceRegime = 0;
    qint64 m_presenceStart = 0;
    qint64 m_presenceEnd = 0;
    int m_presenceUnit = 5;
    QVariantMap m_presencePlan;
    QVariantList m_unitOptions;
    int m_scanState = ScanIdle;
    int m_scanDone = 0;
    int m_scanTotal = 0;
    qint64 m_scanGeneration = 0;
    QList<PresenceSample> m_samples;
    QList<PresenceSample> m_verifySamples;
    QHash<qulonglong, int> m_collectJobs;
    QHash<qulonglong, int> m_verifyJobs;
    int m_inFlight = 0;
    qint64 m_requestCountAtStart = 0;
    int m_requestReserve = 1000;
    int m_unverifiedBoundaries = 0;
    QElapsedTimer m_reclassifyTimer;
    QList<PresenceSeed> m_emptySeeds;
    QList<PresenceSample> m_classifiedSamples;
    QVariantMap m_presenceResult;
};
