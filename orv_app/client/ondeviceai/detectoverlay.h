#pragma once

// DetectOverlay: the Qt Quick item laid over the picture of a video cell.
//
// Box mode: the detections the servers' AI services report (a box, an
// outline colour, a label under the box, for stay-time detections a progress
// bar with a timer text that blinks while alerted) are kept pending until
// the frame on screen reaches their time, then shown; only the newest batch
// (times within 1 ms of the newest shown) stays, each at least 500 ms unless
// its end was fixed by setDetectEnd. A detection that is already over when
// it arrives, less than 2 s behind the video, asks the cell to pause its
// player for that long (needPauseToSync), so that the video falls behind
// the metadata and later boxes line up with their frames.
//
// Mosaic mode (live face blur): the given rectangles of the picture are
// pixelated in 16-texel blocks by a render node that samples the video
// surface's own OpenGL texture; the overlay counts itself as a mosaic user of
// the surface meanwhile. On the software scene graph there is no texture to
// sample: each rectangle is covered by an opaque grey one instead.
//
// Threads: the item, its lists and properties live on the GUI thread;
// updatePaintNode runs on the render thread while the GUI thread waits.

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>
#include <QVariantList>

#include <algorithm>
#include <atomic>

class OverlayVideoSource;

class DetectOverlay : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(qint64 playerTime READ playerTime WRITE setPlayerTime NOTIFY playerTimeChanged)
    // The cell's video surface (a ZoltVideoSurface).
    Q_PROPERTY(QQuickItem* videoInput READ videoInput WRITE setVideoInput NOTIFY videoInputChanged)
    Q_PROPERTY(bool mosaicMode READ mosaicMode WRITE setMosaicMode NOTIFY mosaicModeChanged)
    // The boxes shown now, each a map of "box" (picture fractions), "color",
    // "objectId", "label", "progress", "alerted" and "time".
    Q_PROPERTY(QVariantList detections READ detections NOTIFY detectionsChanged)
public:
    struct DetectRecord {
        qint64 time = 0; // ms, the clock of the surface's frame timestamps
        QRectF box;      // normalised to the picture
        QColor color;
        qint64 duration = 0;
        QString objID;
        QString name;
        double progress = -1;
        bool isAlerted = false;
        bool ended = false;
        qint64 effectiveDuration() const { return ended ? duration : std::max<qint64>(duration, kMinShownMs); }
    };
    static constexpr qint64 kMinShownMs = 500;
    static constexpr qint64 kDefaultDurationMs = 1000;
    static constexpr int kMaxPending = 1000;
    static constexpr qint64 kPauseWindowMs = 2000;
    static constexpr int kBlinkTickMs = 50;

    // What the render thread did, for tests (read on the GUI thread after a
    // frame was drawn).
    struct PaintCounts {
        std::atomic<int> boxNodesCreated{0};
        std::atomic<int> labelTextures{0};
        std::atomic<int> progressTextures{0};
    };

    explicit DetectOverlay(QQuickItem* parent = nullptr);
    ~DetectOverlay() override;

    qint64 playerTime() const { return m_playerTime; }
    void setPlayerTime(qint64 time);
    QQuickItem* videoInput() const { return m_videoInput; }
    void setVideoInput(QQuickItem* input);
    bool mosaicMode() const { return m_mosaicMode; }
    void setMosaicMode(bool on);
    QVariantList detections() const;
    const QList<DetectRecord>& pending() const { return m_pending; }
    const QList<DetectRecord>& shown() const { return m_shown; }
    const QList<QRectF>& mosaicRects() const { return m_mosaicRects; }
    bool blinking() const { return m_blinking; }
    bool blinkTimerActive() const { return m_blinkTimer.isActive(); }
    const PaintCounts& paintCounts() const { return m_counts; }

    Q_INVOKABLE void setDetectRect(qint64 time, QRectF box, qint64 duration = -1, QColor color = QColor(0, 255, 0),
                                   const QString& objID = QString(), const QString& name = QString(),
                                   double progress = -1.0, bool isAlerted = false);
    Q_INVOKABLE void setDetectEnd(const QString& objID, qint64 time);
    Q_INVOKABLE void setMosaicRects(const QList<QRectF>& normalizedRects);

    // The fill (and progress-text) colour of a progress bar.
    static QColor progressColor(double progress, bool alerted);
    // The opacity of an alerted bar's fill at a blink-clock time: 300 ms
    // full, 300 ms at 0.3.
    static double blinkOpacity(qint64 clockMs) { return (clockMs % 600) > 299 ? 0.3 : 1.0; }

signals:
    void playerTimeChanged();
    void videoInputChanged();
    void mosaicModeChanged();
    void detectionsChanged();
    void needPauseToSync(qint64 waitTimeMs);

public slots:
    void onInputTimeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void releaseResources() override;

private:
    void advanceTimeline();
    OverlayVideoSource* source() const;
    void countMosaicUser(int delta);
    void paintBoxes(QSGNode* root);
    void paintMosaic(QSGNode* root);
    // Takes the spare box nodes away and deletes them on the render thread.
    void releaseSpareNodes();

    QList<DetectRecord> m_pending; // sorted by time
    QList<DetectRecord> m_shown;
    QList<QSGNode*> m_spareNodes; // touched on the render thread during sync
    bool m_mosaicMode = false;
    bool m_paintedMosaic = false;
    QList<QRectF> m_mosaicRects;
    qint64 m_playerTime = 0;
    QPointer<QQuickItem> m_videoInput;
    QTimer m_blinkTimer;
    QElapsedTimer m_blinkClock;
    bool m_blinking = false;
    bool m_coverLogged = false;
    PaintCounts m_counts;
};
