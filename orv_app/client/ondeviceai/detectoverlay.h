#pragma once

// The detection overlay of a live video cell in its least form: the boxes the
// cell hands it are drawn at once as outlines over the picture and dropped
// when their time is up or their object ends. Showing each box when the
// video reaches the box's own time, the label and progress drawing and the
// mosaic of live face blur come with the on-device AI subsystem; until then
// `needPauseToSync` is never emitted and the mosaic rectangles are only kept.

#include <QColor>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QTimer>
#include <QVariantList>

class DetectOverlay : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* videoInput READ videoInput WRITE setVideoInput NOTIFY videoInputChanged)
    Q_PROPERTY(bool mosaicMode READ mosaicMode WRITE setMosaicMode NOTIFY mosaicModeChanged)
    // The boxes shown now, each a map of "box" (picture fractions), "color",
    // "objectId", "label", "progress", "alerted" and "time".
    Q_PROPERTY(QVariantList detections READ detections NOTIFY detectionsChanged)
public:
    explicit DetectOverlay(QQuickItem* parent = nullptr);

    QQuickItem* videoInput() const { return m_videoInput; }
    void setVideoInput(QQuickItem* input);
    bool mosaicMode() const { return m_mosaicMode; }
    void setMosaicMode(bool on);
    QVariantList detections() const;
    const QList<QRectF>& mosaicRects() const { return m_mosaicRects; }

    // `box` in fractions of the picture; a box with an object id replaces the
    // shown box of that id. A duration of 0 or less shows nothing.
    Q_INVOKABLE void setDetectRect(double time, QRectF box, int durationMs, QColor color,
                                   const QString& objectId = QString(), const QString& label = QString(),
                                   double progress = -1, bool alerted = false);
    Q_INVOKABLE void setDetectEnd(const QString& objectId, double time);
    Q_INVOKABLE void setMosaicRects(const QList<QRectF>& normalizedRects);

signals:
    void videoInputChanged();
    void mosaicModeChanged();
    void detectionsChanged();
    void needPauseToSync(int waitTimeMs);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    struct Box {
        QRectF box;
        QColor color;
        QString objectId;
        QString label;
        double progress = -1;
        bool alerted = false;
        double time = 0;
        QDeadlineTimer until;
    };
    void dropExpired();
    void scheduleExpiry();

    QPointer<QQuickItem> m_videoInput;
    bool m_mosaicMode = false;
    QList<Box> m_boxes;
    QList<QRectF> m_mosaicRects;
    QTimer m_expiry;
};
