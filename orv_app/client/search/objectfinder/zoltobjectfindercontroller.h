#pragma once
// The object finder behind one dialog: five frame slots the operator picks,
// the boundary search (when did the boxed region change between two
// frames, by bisection to within a second) and its refinement, and the
// offline fixture evaluation of the presence classifier. Frames come only
// from the controller's own snapshot probe; recording segments only from
// the data service's timeline query. Every frame shown is published in the
// process-wide object-finder picture table under "<instanceId>/<key>",
// which the image provider serves as "objectFinder/<instanceId>/<key>/<rev>".
//
// Threads: GUI thread; only the picture table is shared (with the image
// provider's threads), under its mutex.

#include "search/objectfinder/presenceclassify.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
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

    // Side 0 loads the "before" frame, side 1 the "after" frame; others are ignored.
    Q_INVOKABLE void setAnchorTime(int side, double utcMs);
    // Starts a search between the two anchors over a normalised region;
    // false when refused (searchRefused tells a lack of contrast).
    Q_INVOKABLE bool startSearch(double x, double y, double w, double h);
    Q_INVOKABLE void stopSearch();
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

    // What the presence scan leaves for the refinement: its region and its
    // classified samples.
    QRectF m_presenceRegion;
    QList<PresenceSample> m_classifiedSamples;
    qint64 m_scanGeneration = 0;
};
