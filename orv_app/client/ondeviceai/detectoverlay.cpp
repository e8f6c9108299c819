#include "detectoverlay.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <limits>

DetectOverlay::DetectOverlay(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    m_expiry.setSingleShot(true);
    m_expiry.setTimerType(Qt::PreciseTimer);
    connect(&m_expiry, &QTimer::timeout, this, &DetectOverlay::dropExpired);
}

void DetectOverlay::setVideoInput(QQuickItem* input)
{
    if (m_videoInput == input)
        return;
    m_videoInput = input;
    emit videoInputChanged();
}

void DetectOverlay::setMosaicMode(bool on)
{
    if (m_mosaicMode == on)
        return;
    m_mosaicMode = on;
    emit mosaicModeChanged();
    update();
}

QVariantList DetectOverlay::detections() const
{
    QVariantList out;
    for (const Box& b : m_boxes)
        out.append(QVariantMap{{QStringLiteral("box"), b.box},
                               {QStringLiteral("color"), b.color.name(QColor::HexRgb)},
                               {QStringLiteral("objectId"), b.objectId},
                               {QStringLiteral("label"), b.label},
                               {QStringLiteral("progress"), b.progress},
                               {QStringLiteral("alerted"), b.alerted},
                               {QStringLiteral("time"), b.time}});
    return out;
}

void DetectOverlay::setDetectRect(double time, QRectF box, int durationMs, QColor color, const QString& objectId,
                                  const QString& label, double progress, bool alerted)
{
    if (durationMs <= 0 || !box.isValid())
        return;
    if (!objectId.isEmpty())
        m_boxes.removeIf([&](const Box& b) { return b.objectId == objectId; });
    m_boxes.append(Box{box, color, objectId, label, progress, alerted, time, QDeadlineTimer(durationMs)});
    scheduleExpiry();
    emit detectionsChanged();
    update();
}

void DetectOverlay::setDetectEnd(const QString& objectId, double)
{
    if (m_boxes.removeIf([&](const Box& b) { return b.objectId == objectId; }) == 0)
        return;
    scheduleExpiry();
    emit detectionsChanged();
    update();
}

void DetectOverlay::setMosaicRects(const QList<QRectF>& normalizedRects)
{
    m_mosaicRects = normalizedRects;
}

void DetectOverlay::dropExpired()
{
    if (m_boxes.removeIf([](const Box& b) { return b.until.hasExpired(); }) > 0) {
        emit detectionsChanged();
        update();
    }
    scheduleExpiry();
}

void DetectOverlay::scheduleExpiry()
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Box& b : m_boxes)
        next = std::min(next, b.until.remainingTime());
    if (m_boxes.isEmpty())
        m_expiry.stop();
    else
        m_expiry.start(int(std::max<qint64>(0, next)));
}

// Four thin rectangles per box; the node is rebuilt on every change (a few
// boxes at most).
QSGNode* DetectOverlay::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    delete old;
    if (m_boxes.isEmpty() || !window() || width() <= 0 || height() <= 0)
        return nullptr;
    auto* root = new QSGNode;
    const qreal line = std::max<qreal>(1.0, height() / 240.0);
    for (const Box& b : m_boxes) {
        const QRectF r(b.box.x() * width(), b.box.y() * height(), b.box.width() * width(), b.box.height() * height());
        const QRectF edges[] = {{r.left(), r.top(), r.width(), line},
                                {r.left(), r.bottom() - line, r.width(), line},
                                {r.left(), r.top(), line, r.height()},
                                {r.right() - line, r.top(), line, r.height()}};
        for (const QRectF& e : edges) {
            QSGRectangleNode* n = window()->createRectangleNode();
            n->setRect(e);
            n->setColor(b.color);
            root->appendChildNode(n);
        }
    }
    return root;
}
