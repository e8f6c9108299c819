/*
 * Holds at most one canvas, either a fisheye canvas or a plain region canvas, and stands between
 * it and the tile around it. The setters store their value here as well as passing it on, so a
 * value set while there is no canvas is not lost: createCanvasItem replays the stored state into
 * each new one. Mouse and child events are forwarded to the canvas, and calls that arrive without
 * one do nothing or return a fallback. Changes in the container's size reach the canvas late,
 * through a short timer.
 */
#include "livegrid/fisheye/zoltcanvascontainer.h"

#include "livegrid/fisheye/zoltfisheyecanvas.h"

#include <QVariant>

ZoltCanvasContainer::ZoltCanvasContainer(QQuickItem* parent) : QQuickItem(parent)
{
    // Width and height changes share this one single-shot timer, so a resize that alters both
    // leads to one canvas resize.
    m_resizeTimer.setSingleShot(true);
    connect(&m_resizeTimer, &QTimer::timeout, this, &ZoltCanvasContainer::onTimerCanvasItemResize);
    connect(this, &QQuickItem::widthChanged, this, &ZoltCanvasContainer::onWidthHeightChanged);
    connect(this, &QQuickItem::heightChanged, this, &ZoltCanvasContainer::onWidthHeightChanged);
}

ZoltCanvasContainer::~ZoltCanvasContainer()
{
    if (m_canvas)
        m_canvas->deleteLater();
}

ZoltFishEyeCanvas* ZoltCanvasContainer::fisheyeCanvas() const
{
    // Null means either no canvas or a plain region canvas; callers use this as their test for
    // fisheye mode.
    return qobject_cast<ZoltFishEyeCanvas*>(m_canvas.data());
}

void ZoltCanvasContainer::setLineWidth(int width)
{
    if (double(width) == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
    if (m_canvas) {
        m_canvas->setLineWidth(width);
        m_canvas->update();
    }
}

void ZoltCanvasContainer::setParentActive(bool active)
{
    // Unlike the setters with an equality check, this one forwards and emits on every call, even
    // when the value stays the same.
    m_parentActive = active;
    if (m_canvas)
        m_canvas->setParentActive(active);
    emit parentActivedChanged();
}

void ZoltCanvasContainer::setParentHover(bool hover)
{
    m_parentHover = hover;
    if (m_canvas)
        m_canvas->setParentHover(hover);
    emit parentHoverChanged();
}

void ZoltCanvasContainer::setLockMode(bool locked)
{
    if (locked == m_lockMode)
        return;
    if (m_canvas) {
        m_canvas->setLocked(locked);
        // Hover and active marks are cleared on locking and on unlocking alike, so no child
        // carries a highlight across the switch.
        QStringList ids;
        m_canvas->childIds(ids);
        for (const QString& id : std::as_const(ids))
            if (ZoltROICanvas::CROI_ChildUnit* c = m_canvas->child(id))
                c->hovered = c->active = false;
        m_canvas->update();
    }
    m_lockMode = locked;
    emit lockModeChanged();
}

bool ZoltCanvasContainer::isEmptyed() const
{
    // Having no canvas counts as empty here, whereas getROI_ChildCount reports that case as -1.
    return !m_canvas || m_canvas->isROI_ChildEmpty();
}

void ZoltCanvasContainer::setYScale(double scale)
{
    if (scale == m_yScale)
        return;
    m_yScale = scale;
    if (m_canvas)
        m_canvas->setParentScaleY(scale);
    emit yScaleChanged();
}

void ZoltCanvasContainer::setRatio(double ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    if (m_canvas)
        m_canvas->setParentRatio(ratio);
    emit ratioChanged();
}

// Replaces any current canvas. The old one is deleted only when control returns to the event loop,
// so both objects exist for a while. The mount type matters only for the fisheye canvas, and
// childIndexChanged is relayed only from the plain one.
bool ZoltCanvasContainer::createCanvasItem(bool bIsSupportedFisheye, int iMountType)
{
    if (m_canvas)
        m_canvas->deleteLater();
    if (bIsSupportedFisheye) {
        auto* canvas = new ZoltFishEyeCanvas(this);
        canvas->setMountType(iMountType);
        m_canvas = canvas;
    } else {
        m_canvas = new ZoltROICanvas(this);
        connect(m_canvas, &ZoltROICanvas::childIndexChanged, this, &ZoltCanvasContainer::childIndexChanged);
    }
    m_canvas->setParentItem(this);
    // Replays what the setters stored, since calls made before this point could not reach the new
    // canvas.
    m_canvas->setLineWidth(int(m_lineWidth));
    m_canvas->setParentScaleY(m_yScale);
    m_canvas->setParentRatio(m_ratio);
    m_canvas->setParentActive(m_parentActive);
    m_canvas->setParentHover(m_parentHover);
    m_canvas->setLocked(m_lockMode);
    m_canvas->setSize(size());
    // Comes last so that the tile's handler receives a canvas that already has its size and state.
    startCanvasConnectProcess();
    return true;
}

void ZoltCanvasContainer::destroyCanvasItem()
{
    if (m_canvas)
        m_canvas->deleteLater();
    // The deferred delete leaves the object alive for now; clearing the pointer makes the other
    // methods treat it as gone at once.
    m_canvas = nullptr;
}

void ZoltCanvasContainer::startCanvasConnectProcess()
{
    if (!m_canvas)
        return;
    // The tile's QML lays the canvas over the container and connects its
    // signals; a container without that method (no tile) just keeps it.
    const QMetaObject* meta = metaObject();
    if (meta->indexOfMethod("onCanvasConnectProcess(QVariant)") >= 0)
        QMetaObject::invokeMethod(this, "onCanvasConnectProcess",
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(m_canvas.data())));
}

void ZoltCanvasContainer::onSetMousePressed(bool bPressed, int iMouseX, int iMouseY)
{
    // Moves the point from the parent item's coordinates into the container's own. The offset is
    // truncated to whole pixels: with x() at 10.7, a mouse x of 50 becomes 40.
    if (m_canvas)
        m_canvas->onSetMousePressed(bPressed, iMouseX - int(x()), iMouseY - int(y()));
}

void ZoltCanvasContainer::onSetMouseMove(int iMouseX, int iMouseY)
{
    if (m_canvas)
        m_canvas->onSetMouseMove(iMouseX - int(x()), iMouseY - int(y()));
}

void ZoltCanvasContainer::onFinishedCropROI_Child(QString childWindowID, QRectF rcAreaCrop)
{
    if (!m_canvas)
        return;
    m_canvas->onFinishedCropROI_Child(childWindowID, rcAreaCrop);
    // A count of 1 after the crop is taken as the step from empty to not empty; a second child
    // makes it 2 and emits nothing.
    if (m_canvas->getROI_ChildCount() == 1)
        emit isEmptyedChanged();
}

void ZoltCanvasContainer::onRecvROI_ChildClose(QString childID)
{
    if (!m_canvas)
        return;
    m_canvas->onRecvROI_ChildClose(childID);
    if (m_canvas->isROI_ChildEmpty())
        emit isEmptyedChanged();
}

void ZoltCanvasContainer::requestCloseROIChild(QString childID)
{
    if (!m_canvas)
        return;
    m_canvas->requestCloseROIChild(childID);
    if (m_canvas->isROI_ChildEmpty())
        emit isEmptyedChanged();
}

void ZoltCanvasContainer::onRecvROI_ChildModify(QString childID, QRectF rcAreaCrop)
{
    if (m_canvas)
        m_canvas->onRecvROI_ChildModify(childID, rcAreaCrop);
}

void ZoltCanvasContainer::onRecvROI_ChildActived(QString childID, bool bPressed)
{
    if (m_canvas)
        m_canvas->onRecvROI_ChildActived(childID, bPressed);
}

void ZoltCanvasContainer::onRecvROI_ChildHover(QString childID, bool bHover)
{
    if (m_canvas)
        m_canvas->onRecvROI_ChildHover(childID, bHover);
}

int ZoltCanvasContainer::getROI_ChildCount()
{
    return m_canvas ? m_canvas->getROI_ChildCount() : -1;
}

QString ZoltCanvasContainer::getROI_ChildID(int iIdx)
{
    return m_canvas ? m_canvas->getROI_ChildID(iIdx) : QString();
}

bool ZoltCanvasContainer::askDisconnectAllChild()
{
    ZoltFishEyeCanvas* canvas = fisheyeCanvas();
    // False covers a missing or non-fisheye canvas and a container without a parent item, as the
    // guid is read from that parent.
    if (!canvas || !parentItem())
        return false;
    const QString guid = parentItem()->property("guid").toString();
    QStringList ids;
    const bool answer = canvas->askDisconnectAllChildren(ids);
    // The signals depend on the ids the canvas filled in, not on its answer, so they can go out
    // even when the result is false.
    if (!ids.isEmpty()) {
        emit onFisheyeParentDewarp(guid, ids);
        emit isEmptyedChanged();
    }
    return answer;
}

void ZoltCanvasContainer::generateChildInCenter()
{
    if (m_canvas)
        m_canvas->generateChildInCenter();
}

void ZoltCanvasContainer::onRecvPolygon(QString id, FisheyePolygonsPtr polygons, int iVioFishEyeViewType,
                                        int iVioFishEyeMountType)
{
    ZoltFishEyeCanvas* canvas = fisheyeCanvas();
    if (!canvas)
        return;
    // Set before the child lookup, so the canvas gets the mount type even if the id is unknown or
    // the polygons are null.
    canvas->setMountType(iVioFishEyeMountType);
    auto* c = dynamic_cast<ZoltFishEyeCanvas::CFishEyeChildUnit*>(canvas->child(id));
    if (!c || !polygons)
        return;
    c->viewType = iVioFishEyeViewType;
    c->mountType = iVioFishEyeMountType;
    // Types 8 and 16 can fill two outlines, type 1 only the first. An empty second polygon leaves
    // outlineB as it was, and other view types leave both outlines untouched.
    if (iVioFishEyeViewType == 8 || iVioFishEyeViewType == 16) {
        canvas->fillOutline(polygons->a, c->outlineA);
        if (!polygons->b.empty())
            canvas->fillOutline(polygons->b, c->outlineB);
    } else if (iVioFishEyeViewType == 1) {
        canvas->fillOutline(polygons->a, c->outlineA);
    }
    canvas->update();
}

void ZoltCanvasContainer::onSetFishEyeMountType(int iMountType)
{
    // The canvas aims drags by its mount type: keep it current.
    if (ZoltFishEyeCanvas* canvas = fisheyeCanvas())
        canvas->setMountType(iMountType);
}

void ZoltCanvasContainer::refreshAllPolygonData()
{
    if (m_canvas)
        m_canvas->refreshAllPolygons();
}

void ZoltCanvasContainer::onWidthHeightChanged()
{
    // Starting a running timer restarts it: changes at 0, 30 and 60 ms give a single resize at
    // about 110 ms.
    if (m_canvas)
        m_resizeTimer.start(50);
}

void ZoltCanvasContainer::onTimerCanvasItemResize()
{
    m_resizeTimer.stop();
    if (!m_canvas)
        return;
    m_canvas->setSize(size());
    // Only a fisheye canvas has its polygons refreshed after a resize, and only once the new size
    // is set.
    if (fisheyeCanvas())
        m_canvas->refreshAllPolygons();
}
