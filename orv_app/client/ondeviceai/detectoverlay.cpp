/*
 * Draws detection boxes, or a mosaic over faces, on top of a video item, in step with the video's
 * time. setDetectRect queues records in m_pending, ordered by time; each change of the player time
 * runs advanceTimeline, which moves due records to m_shown, drops finished ones and asks for a
 * repaint. updatePaintNode then turns the shown records or the mosaic rectangles into scene graph
 * nodes. Positions are fractions of the item's size and become pixels only while painting. Box
 * nodes no longer needed wait in m_spareNodes for reuse, and the video source is told how many
 * overlays need its mosaic support.
 */
#include "detectoverlay.h"

#include "ondeviceai/mosaicrendernode.h"
#include "ondeviceai/overlayvideosource.h"
#include "ondeviceai/renderjob.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGOpacityNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

namespace {

// A geometry node with a flat-colour material; `points` vertices drawn as `mode`.
class FlatNode : public QSGGeometryNode {
public:
    FlatNode(int points, unsigned mode) : m_geometry(QSGGeometry::defaultAttributes_Point2D(), points)
    {
        m_geometry.setDrawingMode(mode);
        m_geometry.setLineWidth(1);
        // Geometry and material are members, and the flags that would make the node own them stay
        // unset, so Qt does not delete them with the node.
        setGeometry(&m_geometry);
        setMaterial(&m_material);
    }
    void setColor(const QColor& color)
    {
        if (m_material.color() == color)
            return;
        m_material.setColor(color);
        markDirty(DirtyMaterial);
    }
    // True when a vertex moved.
    bool setPoints(std::initializer_list<QPointF> points)
    {
        // There is no bounds check: the caller must pass no more points than the node was
        // constructed with.
        QSGGeometry::Point2D* v = m_geometry.vertexDataAsPoint2D();
        bool changed = false;
        int i = 0;
        for (const QPointF& p : points) {
            // The vertices hold floats, so the new value is narrowed before comparing. A double
            // such as 0.1 would otherwise differ from its stored copy on every call and the
            // geometry would be marked dirty each time.
            if (v[i].x != float(p.x()) || v[i].y != float(p.y())) {
                v[i].set(float(p.x()), float(p.y()));
                changed = true;
            }
            ++i;
        }
        if (changed)
            markDirty(DirtyGeometry);
        return changed;
    }

private:
    QSGGeometry m_geometry;
    QSGFlatColorMaterial m_material;
};

// The box outline: a closed 5-point line strip.
class RectOutlineNode final : public FlatNode {
public:
    RectOutlineNode() : FlatNode(5, QSGGeometry::DrawLineStrip) {}
    void setRect(const QRectF& r)
    {
        setPoints({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()});
    }
};

// A filled rectangle: a 4-point triangle strip.
class RectFilledNode final : public FlatNode {
public:
    RectFilledNode() : FlatNode(4, QSGGeometry::DrawTriangleStrip) {}
    void setRect(const QRectF& r) { setPoints({r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}); }
};

// One shown detection. Parts that are out of the tree are still owned here.
class DetectRectNode final : public QSGNode {
public:
    DetectRectNode()
    {
        // The texture nodes own their textures: setting a new one deletes the old one, and the
        // last goes with the node.
        label.setOwnsTexture(true);
        progressText.setOwnsTexture(true);
        barFillOpacity.appendChildNode(&barFill);
        // Members: never deleted by the tree.
        for (QSGNode* n : std::initializer_list<QSGNode*>{&outline, &label, &barBackground, &barFillOpacity,
                                                          &barFill, &progressText})
            n->setFlag(OwnedByParent, false);
        // Only the outline is in the tree from the start. The label, the bar and the progress text
        // join through show() when a record needs them.
        appendChildNode(&outline);
    }
    ~DetectRectNode() override
    {
        // The members go with this object; take them out of the tree first.
        removeAllChildNodes();
        barFillOpacity.removeAllChildNodes();
    }
    void show(QSGNode* part)
    {
        // A part that already has a parent is left alone, so show() can be called on every paint.
        // A new part goes to the end of the children and is drawn after the earlier ones.
        if (!part->parent())
            appendChildNode(part);
    }
    void hide(QSGNode* part)
    {
        // Only detached, not deleted: the part keeps its texture and can be shown again without
        // drawing the text anew.
        if (part->parent() == this)
            removeChildNode(part);
    }

    RectOutlineNode outline;
    QSGSimpleTextureNode label;
    RectFilledNode barBackground;
    QSGOpacityNode barFillOpacity;
    RectFilledNode barFill;
    QSGSimpleTextureNode progressText;
    QColor outlineColor;
    QString labelText;
    QSizeF labelSize;
    QString progressString;
    QSizeF progressSize;
    bool progressAlerted = false;
    bool progressShown = false;
};

// A text drawn as an outlined path: stroked dark, filled in `color`.
QImage textImage(const QString& text, int pixelSize, const QColor& color)
{
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(font);
    // Four extra pixels leave a margin of 2 on each side, matching the offset of 2 at which the
    // text is placed. An advance of 50.3 gives a width of 55. The 2 pixel pen reaches 1 pixel
    // beyond the letter shapes, so the stroke fits into the margin.
    const QSize size(std::max(1, int(std::ceil(metrics.horizontalAdvance(text) + 4))),
                     std::max(1, int(std::ceil(metrics.height() + 4))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QPainterPath path;
    path.addText(QPointF(2, metrics.ascent() + 2), font, text);
    // The stroke comes first: the fill then covers its inner half, and only the dark rim outside
    // the letters remains.
    painter.strokePath(path, QPen(QColor(0, 0, 0, 220), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, color);
    return image;
}

} // namespace

DetectOverlay::DetectOverlay(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    m_blinkTimer.setInterval(kBlinkTickMs);
    // The timer only asks for repaints. The blink phase comes from m_blinkClock, which runs from
    // construction on, so a late tick does not shift the rhythm.
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        if (m_blinking)
            update();
    });
    m_blinkClock.start();
}

DetectOverlay::~DetectOverlay()
{
    // The source may outlive this overlay, so its count of mosaic users must be given back here.
    if (m_mosaicMode)
        countMosaicUser(-1);
    releaseSpareNodes();
}

OverlayVideoSource* DetectOverlay::source() const
{
    // Null when there is no input or when the item does not implement OverlayVideoSource; callers
    // have to check.
    return dynamic_cast<OverlayVideoSource*>(m_videoInput.data());
}

void DetectOverlay::countMosaicUser(int delta)
{
    // Acts on the source of the moment, so m_videoInput must still be the old item when counting
    // down and already the new one when counting up. The count is kept from going below zero.
    if (OverlayVideoSource* s = source())
        s->setMosaicUsers(std::max(0, s->mosaicUsers() + delta));
}

void DetectOverlay::setPlayerTime(qint64 time)
{
    if (time == m_playerTime)
        return;
    // The time is stored before advanceTimeline, which reads it. Handlers of playerTimeChanged
    // therefore already see the matching detections.
    m_playerTime = time;
    advanceTimeline();
    emit playerTimeChanged();
}

void DetectOverlay::setVideoInput(QQuickItem* input)
{
    if (m_videoInput == input)
        return;
    // The old input is released completely, signal and mosaic count, before the pointer changes;
    // afterwards countMosaicUser could no longer reach it.
    if (m_videoInput) {
        disconnect(m_videoInput, SIGNAL(timestampChanged()), this, SLOT(onInputTimeChanged()));
        if (m_mosaicMode)
            countMosaicUser(-1);
    }
    m_videoInput = input;
    if (m_videoInput) {
        // By name: the surface's type is the player's, not linked here.
        if (m_videoInput->metaObject()->indexOfSignal("timestampChanged()") >= 0)
            connect(m_videoInput, SIGNAL(timestampChanged()), this, SLOT(onInputTimeChanged()));
        if (m_mosaicMode)
            countMosaicUser(+1);
    }
    emit videoInputChanged();
}

void DetectOverlay::setMosaicMode(bool on)
{
    if (m_mosaicMode == on)
        return;
    m_mosaicMode = on;
    countMosaicUser(on ? +1 : -1);
    emit mosaicModeChanged();
    update();
}

void DetectOverlay::setMosaicRects(const QList<QRectF>& normalizedRects)
{
    m_mosaicRects = normalizedRects;
    update();
}

QVariantList DetectOverlay::detections() const
{
    QVariantList out;
    // Only records on screen are listed, not the waiting ones. The time goes out as a double, the
    // number type of JavaScript, which is exact for whole numbers up to 2^53.
    for (const DetectRecord& r : m_shown)
        out.append(QVariantMap{{QStringLiteral("box"), r.box},
                               {QStringLiteral("color"), r.color.name(QColor::HexRgb)},
                               {QStringLiteral("objectId"), r.objID},
                               {QStringLiteral("label"), r.name},
                               {QStringLiteral("progress"), r.progress},
                               {QStringLiteral("alerted"), r.isAlerted},
                               {QStringLiteral("time"), double(r.time)}});
    return out;
}

void DetectOverlay::setDetectRect(qint64 time, QRectF box, qint64 duration, QColor color, const QString& objID,
                                  const QString& name, double progress, bool isAlerted)
{
    // This only queues the record. It reaches the screen when advanceTimeline next runs, that is
    // when the player time changes.
    DetectRecord record{time, box, color, duration, objID, name, progress, isAlerted, false};
    // While a batch is shown and another waits, a new box lasts until the
    // waiting one is due.
    if (!m_shown.isEmpty() && !m_pending.isEmpty())
        record.duration = m_pending.first().time - m_shown.last().time + 1;
    else if (record.duration <= 0)
        record.duration = kDefaultDurationMs;
    // The list is in ascending time, so the records dropped to make room are the earliest ones.
    while (m_pending.size() >= kMaxPending)
        m_pending.removeFirst();
    // After the last pending record with a smaller time; with none, at the
    // front when it is not over yet.
    auto after = std::find_if(m_pending.rbegin(), m_pending.rend(),
                              [&](const DetectRecord& r) { return r.time < record.time; });
    // The reverse iterator's base() is the position just behind the record found, which keeps the
    // times ascending. With 100 and 200 waiting, a record of 150 goes between them; a second one
    // of 200 goes in front of the first 200.
    if (after != m_pending.rend()) {
        m_pending.insert(after.base(), record);
    } else if (record.time + record.duration >= m_playerTime) {
        // Every waiting record, if there is one, has the same time or a later one here, so the
        // front is the right place.
        m_pending.prepend(record);
    } else if (m_playerTime - record.time < kPauseWindowMs) {
        // The record is over already and is not queued. When it is late by less than
        // kPauseWindowMs, the signal carries the delay in milliseconds, so that the receiver can
        // hold the player back by that much.
        emit needPauseToSync(m_playerTime - record.time);
    }
    update();
}

void DetectOverlay::setDetectEnd(const QString& objID, qint64 time)
{
    // Records without an ID would all match an empty one, so an end without an ID is ignored.
    if (objID.isEmpty())
        return;
    auto endIn = [&](QList<DetectRecord>& list) {
        // Searched from the back, so that the newest record of the object is the one ended. Its
        // duration is counted from its own start: a box from 1000 ended at 1800 lasts 800.
        for (auto r = list.rbegin(); r != list.rend(); ++r)
            if (r->objID == objID) {
                r->duration = time - r->time;
                r->ended = true;
                return true;
            }
        return false;
    };
    // A waiting record is newer than the shown one of the same object, so it takes the end and the
    // shown one is left as it is.
    if (endIn(m_pending))
        return;
    if (endIn(m_shown))
        update();
}

void DetectOverlay::onInputTimeChanged()
{
    if (OverlayVideoSource* s = source()) {
        const qint64 time = s->overlayFrameTimestamp();
        if (time != m_playerTime) {
            m_playerTime = time;
            advanceTimeline();
            emit playerTimeChanged();
        }
    }
    // Asked for even when the timestamp is unchanged, because the mosaic is made from the source's
    // current texture and has to follow it.
    if (m_mosaicMode && !m_mosaicRects.isEmpty())
        update();
}

void DetectOverlay::advanceTimeline()
{
    bool changed = false;
    // The list is ascending, so the loop can stop at the first record that is not yet due.
    while (!m_pending.isEmpty() && m_pending.first().time <= m_playerTime) {
        const DetectRecord record = m_pending.takeFirst();
        // Records at most 1 ms apart count as one batch. With 1000 on screen, 999 still joins it
        // and 998 is dropped.
        if (!m_shown.isEmpty() && record.time < m_shown.last().time - 1)
            continue; // older than the batch on screen
        if (record.time + record.effectiveDuration() < m_playerTime)
            continue; // over before it could be shown
        m_shown.append(record);
        changed = true;
    }
    while (!m_shown.isEmpty()) {
        const DetectRecord& first = m_shown.first();
        // The front record stays only while it is neither over nor older than the newest batch.
        // After 1000, 1000, 1040 both records of 1000 go, since they lie before 1039, even if
        // their duration has not run out.
        if (first.time + first.effectiveDuration() >= m_playerTime && first.time >= m_shown.last().time - 1)
            break;
        m_shown.removeFirst();
        changed = true;
    }
    // Most steps of the time change nothing on screen; they end here without a signal or a
    // repaint.
    if (!changed)
        return;
    const bool alerted =
        std::any_of(m_shown.begin(), m_shown.end(), [](const DetectRecord& r) { return r.isAlerted; });
    // The timer is touched only when the alert state flips, so it runs just while an alerted
    // record is shown.
    if (alerted != m_blinking) {
        m_blinking = alerted;
        if (alerted)
            m_blinkTimer.start();
        else
            m_blinkTimer.stop();
    }
    emit detectionsChanged();
    update();
}

void DetectOverlay::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void DetectOverlay::itemChange(ItemChange change, const ItemChangeData& value)
{
    // Spare nodes may hold textures created through the window the item is leaving, so they are
    // not carried over to the next one.
    if (change == ItemSceneChange)
        releaseSpareNodes();
    QQuickItem::itemChange(change, value);
}

void DetectOverlay::releaseResources()
{
    releaseSpareNodes();
    QQuickItem::releaseResources();
}

void DetectOverlay::releaseSpareNodes()
{
    if (m_spareNodes.isEmpty())
        return;
    // Spares are outside the tree, so the scene graph will not delete them. The member is emptied
    // first, so that no later paint can reuse a node that is about to be deleted. The job deletes
    // them on the render thread, where their textures belong.
    QList<QSGNode*> nodes = std::exchange(m_spareNodes, {});
    if (QQuickWindow* w = window()) {
        w->scheduleRenderJob(new RenderJob([nodes] { qDeleteAll(nodes); }), QQuickWindow::BeforeSynchronizingStage);
    } else {
        qDeleteAll(nodes);
    }
}

QColor DetectOverlay::progressColor(double p, bool alerted)
{
    if (alerted)
        return QColor(255, 0, 0);
    // Above 1 the bar is full: its colour stays that of 1.
    p = std::clamp(p, 0.0, 1.0);
    if (p < 0.5)
        return QColor(int(2 * p * 255), int((1 - 0.3 * p) * 255), 0);
    return QColor(255, int((1 - (p - 0.5) * 2) * 255), 0);
}

QSGNode* DetectOverlay::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Qt calls this on the render thread while the GUI thread is blocked, which is why the members
    // can be read without a lock.
    QSGNode* root = old ? old : new QSGNode;
    // The two modes put different node types under the root, and the painting code casts the
    // children without a check. All children therefore go when the mode has changed since the last
    // paint.
    if (m_mosaicMode != m_paintedMosaic) {
        while (QSGNode* child = root->firstChild()) {
            root->removeChildNode(child);
            delete child;
        }
        m_paintedMosaic = m_mosaicMode;
    }
    if (m_mosaicMode)
        paintMosaic(root);
    else
        paintBoxes(root);
    return root;
}

void DetectOverlay::paintBoxes(QSGNode* root)
{
    // As many box nodes as shown records: surplus ones to the spares, missing
    // ones from the spares or new.
    while (root->childCount() > m_shown.size()) {
        // The node goes to the spares with its textures, so a box that comes back soon may need no
        // new text image.
        QSGNode* child = root->firstChild();
        root->removeChildNode(child);
        m_spareNodes.append(child);
    }
    while (root->childCount() < m_shown.size()) {
        if (!m_spareNodes.isEmpty()) {
            root->appendChildNode(m_spareNodes.takeFirst());
        } else {
            root->appendChildNode(new DetectRectNode);
            ++m_counts.boxNodesCreated;
        }
    }
    QList<const DetectRecord*> unnamed;
    QList<const DetectRecord*> named;
    for (const DetectRecord& r : m_shown)
        (r.name.isEmpty() ? unnamed : named).append(&r);
    QQuickWindow* w = window();
    const double W = width();
    const double H = height();
    // Read once per paint, so that all alerted bars blink in the same phase.
    const double barOpacity = blinkOpacity(m_blinkClock.elapsed());
    for (QSGNode* child = root->firstChild(); child; child = child->nextSibling()) {
        auto* node = static_cast<DetectRectNode*>(child);
        const DetectRecord* record = nullptr;
        // A labelled box keeps its node, and so its label texture.
        if (!node->labelText.isEmpty()) {
            auto same = std::find_if(named.begin(), named.end(),
                                     [&](const DetectRecord* r) { return r->name == node->labelText; });
            // The record is taken out of the list, so two boxes of the same name each get a node
            // of their own.
            if (same != named.end()) {
                record = *same;
                named.erase(same);
            }
        }
        // A node without a matching label takes an unnamed record first. That leaves the names to
        // later nodes that may already hold the fitting texture.
        if (!record && !unnamed.isEmpty())
            record = unnamed.takeFirst();
        if (!record && !named.isEmpty())
            record = named.takeFirst();
        if (!record)
            continue;
        const QRectF r(W * record->box.x(), H * record->box.y(), W * record->box.width(), H * record->box.height());
        node->outline.setColor(record->color);
        node->outline.setRect(r);
        // A progress of zero or more selects the bar with its text; a negative one selects the
        // plain label.
        if (record->progress >= 0) {
            node->hide(&node->label);
            node->labelText = record->name;
            node->labelSize = {};
            const QString text = record->name;
            // The bar and its text.
            const QRectF bar(r.x(), r.y() + r.height() + 2, r.width(), 6);
            const QColor fill = progressColor(record->progress, record->isAlerted);
            node->barBackground.setColor(QColor(0, 0, 0, 64));
            node->barBackground.setRect(bar);
            node->barFill.setColor(fill);
            // Clamped, so the fill never leaves the background: 0.25 of a bar 80 wide fills 20,
            // and 1.4 fills all 80.
            node->barFill.setRect(QRectF(bar.x(), bar.y(), std::clamp(record->progress, 0.0, 1.0) * bar.width(), 6));
            const double opacity = record->isAlerted ? barOpacity : 1.0;
            if (node->barFillOpacity.opacity() != opacity)
                node->barFillOpacity.setOpacity(opacity);
            node->show(&node->barBackground);
            node->show(&node->barFillOpacity);
            node->progressShown = true;
            if (w && !text.isEmpty()) {
                // Drawing the text and creating a texture is costly, so it is done only for a new
                // text, a changed alert state or a missing texture, not for each step of the
                // progress.
                if (text != node->progressString || record->isAlerted != node->progressAlerted ||
                    !node->progressText.texture()) {
                    const QImage image = textImage(text, 14, fill);
                    node->progressText.setTexture(w->createTextureFromImage(image));
                    node->progressString = text;
                    node->progressSize = image.size();
                    node->progressAlerted = record->isAlerted;
                    ++m_counts.progressTextures;
                }
                // Centred under the bar. For a box whose bottom edge is at 150, the bar spans 152
                // to 158 and the text starts at 159.
                node->progressText.setRect(QRectF(QPointF(bar.center().x() - node->progressSize.width() / 2,
                                                          bar.bottom() + 1),
                                                  node->progressSize));
                node->show(&node->progressText);
            } else {
                node->hide(&node->progressText);
            }
            continue;
        }
        // A label under the box; no bar.
        if (record->name.isEmpty() || !w) {
            node->hide(&node->label);
        } else {
            if (record->name != node->labelText || !node->label.texture()) {
                const QImage image = textImage(record->name, 16, record->color);
                node->label.setTexture(w->createTextureFromImage(image));
                node->labelText = record->name;
                node->labelSize = image.size();
                ++m_counts.labelTextures;
            }
            node->label.setRect(QRectF(r.bottomLeft(), node->labelSize));
            node->show(&node->label);
        }
        // The node may have shown a bar for its previous record, so the bar parts are taken out
        // explicitly.
        node->hide(&node->barBackground);
        node->hide(&node->barFillOpacity);
        node->hide(&node->progressText);
        node->progressShown = false;
    }
}

void DetectOverlay::paintMosaic(QSGNode* root)
{
    QQuickWindow* w = window();
    const double W = width();
    const double H = height();
    // Every graphics API other than OpenGL counts as software here, since the mosaic node is given
    // an OpenGL texture id.
    const bool software = w && w->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL;
    if (software) {
        // No OpenGL texture to sample: an opaque grey cover per face.
        if (!m_mosaicRects.isEmpty() && !m_coverLogged) {
            // Logged once per overlay, and only when there is something to cover; this code runs
            // on every paint.
            m_coverLogged = true;
            qWarning("MosaicRenderNode: no OpenGL texture; covering faces");
        }
        // The number of cover nodes is matched to the rectangles first, so the loop below can walk
        // both side by side without running out of children.
        while (root->childCount() > m_mosaicRects.size()) {
            QSGNode* child = root->lastChild();
            root->removeChildNode(child);
            delete child;
        }
        while (root->childCount() < m_mosaicRects.size())
            root->appendChildNode(w->createRectangleNode());
        QSGNode* child = root->firstChild();
        for (const QRectF& n : m_mosaicRects) {
            auto* cover = static_cast<QSGRectangleNode*>(child);
            cover->setRect(QRectF(W * n.x(), H * n.y(), W * n.width(), H * n.height()));
            cover->setColor(QColor(128, 128, 128));
            child = child->nextSibling();
        }
        return;
    }
    OverlayVideoSource* s = source();
    const quint32 textureId = s ? s->overlayTextureId() : 0;
    const QSize textureSize = s && textureId != 0 ? s->overlayTextureSize() : QSize();
    MosaicRenderNode* node = nullptr;
    while (QSGNode* child = root->firstChild()) {
        // The root must end up with exactly one MosaicRenderNode. With two children the first is
        // deleted even if it has the right type, and the second is then looked at alone. The
        // pointer is reset after each delete so that it never refers to a freed node.
        node = dynamic_cast<MosaicRenderNode*>(child);
        if (node && root->childCount() == 1)
            break;
        root->removeChildNode(child);
        delete child;
        node = nullptr;
    }
    if (!node) {
        node = new MosaicRenderNode;
        root->appendChildNode(node);
    }
    QList<QRectF> itemRects;
    QList<QRectF> textureRects;
    // Texture id 0 means there is no picture to sample: the lists stay empty and the node gets an
    // empty target.
    if (textureId != 0)
        for (const QRectF& n : m_mosaicRects) {
            // Each face is kept twice at the same index: in item pixels for where to draw, and as
            // fractions for where to read in the texture.
            itemRects.append(QRectF(W * n.x(), H * n.y(), W * n.width(), H * n.height()));
            textureRects.append(n);
        }
    if (itemRects.isEmpty())
        node->setTarget({}, {}, 0, QSize(), QRectF(0, 0, W, H));
    else
        node->setTarget(itemRects, textureRects, textureId, textureSize, QRectF(0, 0, W, H));
    // A new video frame can arrive under the same texture id and rectangles, so the node is marked
    // dirty on every paint to have it drawn again.
    node->markDirty(QSGNode::DirtyMaterial);
}
