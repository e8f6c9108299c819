/*
 * Draws numbered crop rectangles over a picture and turns pointer and wheel input into changes of
 * them. Pointer calls run through one step that picks a child, decides between moving, resizing
 * and closing, and emits signals with the result. Painting and hit testing are tied together: a
 * child's paint stores the handle and close-button rectangles that the next hit test reads, so a
 * child cannot be hit before it was painted. The units live in a map sorted by id, while a
 * separate list keeps creation order for numbering and drawing; both must change together.
 */
#include "livegrid/fisheye/zoltroicanvas.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinimum = double(0.15f); // smallest crop side, of the canvas
constexpr double kWheelStep = double(0.05f);
constexpr double kNear = 15.0; // pixels from an edge that count as that edge
constexpr double kCloseRadius = 25.0;

void setOverrideCursor(Qt::CursorShape shape)
{
    // Qt stacks override cursors, so an existing one is changed in place; pushing on each pointer
    // move would grow the stack.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

const QImage& closeIcon()
{
    static const QImage icon(QStringLiteral(":images/ic_close_cell.svg"));
    return icon;
}

} // namespace

// ------------------------------------------------------------ child unit

ZoltROICanvas::CROI_ChildUnit::CROI_ChildUnit(ZoltROICanvas* owner, const QString& childId, const QRectF& rect)
    : id(childId), crop(rect), canvas(owner)
{
    font.setFamily(QStringLiteral("Roboto"));
    font.setPixelSize(16);
}

// Derived from the canvas size on each call, so a crop keeps its relative place when the canvas is
// resized: x 0.25 is pixel 200 at width 800.
QRectF ZoltROICanvas::CROI_ChildUnit::geometry() const
{
    const double w = canvas->width(), h = canvas->height();
    return QRectF(crop.x() * w, crop.y() * h, crop.width() * w, crop.height() * h);
}

double ZoltROICanvas::CROI_ChildUnit::area() const
{
    const QRectF g = geometry();
    return g.width() * g.height();
}

bool ZoltROICanvas::CROI_ChildUnit::hitTest(double x, double y)
{
    const QPointF p(x, y);
    closeHovered = closeRect.contains(p);
    // The first handle holds the outermost top-left corner and the last the outermost bottom-right
    // one, so together they span the child including the bars' overhang.
    const QRectF bounds(handles[0].topLeft(), handles[7].bottomRight());
    return !bounds.isEmpty() && bounds.contains(p);
}

int ZoltROICanvas::CROI_ChildUnit::hitArea(double x, double y)
{
    const QPointF p(x, y);
    // Only the bars start a resize. With a 300 pixel side and line width 7 they cover about 110
    // pixels from each corner, and the middle of the edge counts as body.
    if (std::none_of(handles.begin(), handles.end(), [&](const QRectF& r) { return r.contains(p); })) {
        removeOverrideCursor();
        return Body;
    }
    const QRectF g = geometry();
    const bool left = std::abs(x - g.left()) < kNear, top = std::abs(y - g.top()) < kNear;
    const bool right = std::abs(x - (g.left() + g.width())) < kNear;
    const bool bottom = std::abs(y - (g.top() + g.height())) < kNear;
    // Corners come before single edges because the first match wins: a point near both left and
    // top would otherwise be taken as Left.
    const struct {
        bool match;
        HitArea area;
        Qt::CursorShape cursor;
    } table[] = {{left && top, TopLeft, Qt::SizeFDiagCursor},  {right && bottom, BottomRight, Qt::SizeFDiagCursor},
                 {right && top, TopRight, Qt::SizeBDiagCursor}, {left && bottom, BottomLeft, Qt::SizeBDiagCursor},
                 {left, Left, Qt::SizeHorCursor},               {right, Right, Qt::SizeHorCursor},
                 {top, Top, Qt::SizeVerCursor},                 {bottom, Bottom, Qt::SizeVerCursor}};
    for (const auto& row : table)
        if (row.match) {
            setOverrideCursor(row.cursor);
            return row.area;
        }
    removeOverrideCursor();
    return Body;
}

void ZoltROICanvas::CROI_ChildUnit::paint(QPainter* painter, double lineWidth, int index)
{
    const QRectF g = geometry();
    if (g.width() <= 0 || g.height() <= 0)
        return;
    const QColor colour(active ? "#ff6400" : hovered ? "#ff8888" : "#7dc8ff");
    // Strokes look equally thick in a tile stretched by its ratio.
    const double horizontal = parentRatio > 1 ? lineWidth / parentRatio : lineWidth;
    // With line width 7, ratio 2 gives horizontal strokes of 3.5 and vertical ones of 7; ratio 0.5
    // gives 7 and 3.5.
    const double vertical = parentRatio < 1 ? lineWidth * parentRatio : lineWidth;
    painter->save();
    QPen pen(colour, horizontal, Qt::DashDotLine, Qt::SquareCap, Qt::RoundJoin);
    painter->setPen(pen);
    // Each line overhangs its ends by half the width of the strokes crossing there, which closes
    // the corners.
    const double hx = vertical / 2, hy = horizontal / 2;
    painter->drawLine(QPointF(g.left() - hx, g.top()), QPointF(g.right() + hx, g.top()));
    painter->drawLine(QPointF(g.left() - hx, g.bottom()), QPointF(g.right() + hx, g.bottom()));
    pen.setWidthF(vertical);
    painter->setPen(pen);
    painter->drawLine(QPointF(g.left(), g.top() - hy), QPointF(g.left(), g.bottom() + hy));
    painter->drawLine(QPointF(g.right(), g.top() - hy), QPointF(g.right(), g.bottom() + hy));

    const bool decorated = hovered || active || parentActive;
    // Emptied first, so a child drawn without its button cannot report the pointer as being over
    // it.
    closeRect = QRectF();
    if (decorated) {
        // Button and badge keep their on-screen size in a zoomed tile.
        const double sx = parentRatio / parentScaleY, sy = 1.0 / parentScaleY;
        painter->save();
        painter->translate(g.topLeft());
        painter->scale(sx, sy);
        // The painter is now scaled with its origin at the child's top left, so the width is
        // divided by the same factor: 300 pixels at a factor of 2 put the right edge at 150.
        const double right = g.width() / sx;
        painter->setPen(Qt::NoPen);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(QColor(closeHovered ? (active ? "#e5393b40" : "#e55c656e") : "#e52e3135"));
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The quarter
        // from 180 to 270 degrees lies below and left of the top right corner, inside the child.
        painter->drawPie(QRectF(right - kCloseRadius, -kCloseRadius, 2 * kCloseRadius, 2 * kCloseRadius) ,
                         180 * 16, 90 * 16);
        if (!closeIcon().isNull())
            painter->drawImage(QRectF(right - kCloseRadius + 10, 0, kCloseRadius - 10, kCloseRadius - 10),
                               closeIcon());
        painter->setBrush(colour);
        painter->drawPie(QRectF(-kCloseRadius, -kCloseRadius, 2 * kCloseRadius, 2 * kCloseRadius), 270 * 16,
                         90 * 16);
        painter->setPen(Qt::white);
        painter->setFont(font);
        painter->drawText(QPointF(8, 16), QString::number(index + 1));
        painter->restore();
        // Hit testing uses canvas pixels, so the button's size is converted back from the scaled
        // painter: at scale 0.5 the side is 50.
        const double side = kCloseRadius / parentScaleY;
        closeRect = QRectF(g.right() - side, g.top(), side, side);
    }

    // The handle bars: a horizontal and a vertical one at each corner,
    // starting outside the corner and running along its two edges.
    const double m = std::floor(std::min(g.width() / 3, g.height() / 3));
    // For a child of 300 by 240 and line width 7, m is 80, the bars are 21 thick and 101 long, and
    // they start 10.5 outside the corner.
    const double t = 3 * lineWidth, o = 1.5 * lineWidth, len = m + t;
    const double x0 = g.left() - o, y0 = g.top() - o, x1 = g.right() + o, y1 = g.bottom() + o;
    // Stored even when the bars are not drawn, because hit testing needs them for undecorated
    // children too. hitTest relies on the first and last positions in this order.
    handles = {QRectF(x0, y0, len, t),      QRectF(x0, y0, t, len),      QRectF(x1 - len, y0, len, t),
               QRectF(x1 - t, y0, t, len),  QRectF(x0, y1 - t, len, t),  QRectF(x0, y1 - len, t, len),
               QRectF(x1 - len, y1 - t, len, t), QRectF(x1 - t, y1 - len, t, len)};
    if (decorated) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        for (const QRectF& r : handles)
            painter->drawRect(r);
    }
    painter->restore();
}

// ------------------------------------------------------------ canvas

ZoltROICanvas::ZoltROICanvas(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton); // the container forwards the pointer
}

ZoltROICanvas::~ZoltROICanvas() = default;

// Pops until the application's stack of override cursors is empty, so calling it with none set
// does nothing.
void ZoltROICanvas::removeOverrideCursor()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// The map keeps ownership; the pointer must not be used after removeChild has dropped the entry.
ZoltROICanvas::CROI_ChildUnit* ZoltROICanvas::child(const QString& id) const
{
    const auto it = m_children.constFind(id);
    return it == m_children.constEnd() ? nullptr : it->get();
}

void ZoltROICanvas::setLineWidth(int width)
{
    if (double(width) == m_lineWidth)
        return;
    m_lineWidth = width;
    update();
}

// Children paint from their own copy of the scale, so it is pushed to each of them, and the
// texture size follows from it.
void ZoltROICanvas::setParentScaleY(double scale)
{
    m_parentScaleY = scale;
    for (const ChildPtr& c : std::as_const(m_children))
        c->parentScaleY = scale;
    updateTextureSize();
    update();
}

void ZoltROICanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        updateTextureSize();
}

QSGNode* ZoltROICanvas::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    // A canvas that has never drawn a region makes no node. One that has
    // keeps its node once empty and paints it clear: a painter node deleted
    // here while the grid's animators moved the tiles (a closed region's
    // tile) crashed the software renderer's walk of the scene now and then.
    if ((m_disabled || m_order.isEmpty()) && !oldNode)
        return nullptr;
    return QQuickPaintedItem::updatePaintNode(oldNode, data);
}

void ZoltROICanvas::updateTextureSize()
{
    // Tiles shown at their size or larger keep the default: the item's own
    // size (times the screen's pixel ratio).
    const bool reduced = m_parentScaleY > 0 && m_parentScaleY < 1;
    // Rounded up so that a small item does not end at zero: 801 by 450 at scale 0.5 becomes 401 by
    // 225. An empty size restores the default.
    const QSize size =
        reduced ? QSize(int(std::ceil(width() * m_parentScaleY)), int(std::ceil(height() * m_parentScaleY))) : QSize();
    if (size != textureSize())
        setTextureSize(size);
}

void ZoltROICanvas::setParentRatio(double ratio)
{
    m_parentRatio = ratio;
    for (const ChildPtr& c : std::as_const(m_children))
        c->parentRatio = ratio;
    update();
}

void ZoltROICanvas::setDisabled(bool disabled)
{
    m_disabled = disabled;
    update();
}

void ZoltROICanvas::setParentActive(bool active)
{
    m_parentActive = active;
    for (const ChildPtr& c : std::as_const(m_children))
        c->parentActive = active;
    update();
}

void ZoltROICanvas::setParentHover(bool hover)
{
    m_parentHover = hover;
    for (const ChildPtr& c : std::as_const(m_children))
        c->parentHover = hover;
    update();
}

// The first hovered child is held back and drawn last, on top of its neighbours, but keeps its
// index: with B hovered among A, B and C, the order is A, C, B with badges 1, 3, 2.
void ZoltROICanvas::paint(QPainter* painter)
{
    if (m_disabled)
        return;
    CROI_ChildUnit* last = nullptr;
    int lastIndex = 0;
    for (int i = 0; i < m_order.size(); ++i) {
        CROI_ChildUnit* c = child(m_order[i]);
        if (!c)
            continue;
        if (c->hovered && !last) {
            last = c;
            lastIndex = i;
            continue;
        }
        c->paint(painter, m_lineWidth, i);
    }
    if (last)
        last->paint(painter, m_lineWidth, lastIndex);
}

// The smallest area wins so that a child lying inside a larger one can still be reached. hitTest
// comes first in the condition because it must run for each child to refresh its closeHovered
// flag.
ZoltROICanvas::CROI_ChildUnit* ZoltROICanvas::childAt(double x, double y) const
{
    CROI_ChildUnit* best = nullptr;
    double bestArea = 0;
    for (const ChildPtr& c : m_children) // id order: the first wins on equal areas
        if (c->hitTest(x, y) && (!best || c->area() < bestArea)) {
            best = c.get();
            bestArea = c->area();
        }
    return best;
}

// Emits only on a change; an empty id announces that no child is selected.
void ZoltROICanvas::setCurrentChild(const QString& id)
{
    if (id == m_currentChild)
        return;
    m_currentChild = id;
    emit parentSelectedROI_Child(id);
}

void ZoltROICanvas::reportHovered(const QString& id)
{
    // While the tile is inactive the remembered id stays as it was, so a differing hover is still
    // reported once the tile becomes active.
    if (id != m_hoveredChild && m_parentActive) {
        m_hoveredChild = id;
        emit parentHoverROI_Child(id);
    }
}

void ZoltROICanvas::resetDrag()
{
    setCurrentChild(QString());
    m_dragMode = 2;
    m_hitArea = Body;
}

// Returns true when a press was taken up or the crop was processed by a drag, which makes
// onSetMouseMove emit dataChanged. It compares the new pressed state with m_pressed, so callers
// must update m_pressed only afterwards.
bool ZoltROICanvas::pointerStep(bool pressed, double x, double y)
{
    for (const ChildPtr& c : std::as_const(m_children))
        c->hovered = false;
    // A child already being dragged keeps the pointer even when it leaves the child or crosses
    // another one; only without one is the point tested.
    CROI_ChildUnit* target = child(m_currentChild);
    if (!target)
        target = childAt(x, y);
    if (!target) {
        reportHovered(QString());
        resetDrag();
        removeOverrideCursor();
        return false;
    }
    reportHovered(target->id);
    if (m_parentActive) {
        for (const ChildPtr& c : std::as_const(m_children))
            c->hovered = c->active = false;
        target->hovered = true;
        target->active = pressed;
    }
    const int area = target->hitArea(x, y);
    // Copied because closing the child below removes its unit, and the target pointer with it.
    const QString id = target->id;
    setCurrentChild(id);
    // The moment of the press fixes the mode and the area for the whole gesture; nothing moves
    // until the next step.
    if (pressed && !m_pressed) {
        m_lastDragPoint = QPointF(x, y);
        m_hitArea = area;
        m_dragMode = area == Body ? 1 : 0;
        update();
        return true;
    }
    // A move with the button held over the close button ends the gesture, so a child cannot be
    // dragged by it. Closing waits for the release there; a resize in progress passes over the
    // button undisturbed.
    if (target->closeHovered && m_dragMode != 0) {
        const bool release = m_pressed && !pressed;
        resetDrag();
        removeOverrideCursor();
        if (release)
            requestCloseROIChild(id);
        return false;
    }
    // Without a pressed button the selection lasts only for this step, so the next hover tests all
    // children again.
    if (!pressed) {
        resetDrag();
        return false;
    }
    if (m_dragMode == 0) {
        resizeChild(QPointF(x, y), m_lastDragPoint, target);
    } else if (m_dragMode == 1) {
        dragChild(QPointF(x, y), m_lastDragPoint, target);
    } else {
        // The button went down outside the children and the pointer was then moved onto one, so
        // there is no gesture to continue.
        reportHovered(QString());
        resetDrag();
        removeOverrideCursor();
        return false;
    }
    // Each step applies only the distance since the previous one, so the reference point has to
    // advance.
    m_lastDragPoint = QPointF(x, y);
    update();
    emit parentModifyROI_Child(id, target->crop);
    return true;
}

void ZoltROICanvas::onSetMousePressed(bool bPressed, int iMouseX, int iMouseY)
{
    if (m_disabled) {
        resetDrag();
        m_pressed = false;
        return;
    }
    // Clearing the current child on release lets the step below run with a fresh hit test, which
    // the close button depends on. A repeated press during a drag finds a current child and is
    // skipped.
    if (m_pressed && !bPressed)
        resetDrag();
    if (m_currentChild.isEmpty())
        pointerStep(bPressed, iMouseX, iMouseY);
    // Stored last, since pointerStep recognises a press or release by the old value.
    m_pressed = bPressed;
}

void ZoltROICanvas::onSetMouseMove(int iMouseX, int iMouseY)
{
    if (m_disabled)
        return;
    if (pointerStep(m_pressed, iMouseX, iMouseY))
        emit dataChanged();
    update();
}

void ZoltROICanvas::dragChild(QPointF current, QPointF last, CROI_ChildUnit* c)
{
    const double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    // Rounded to whole pixels, then pushed back from the edges. On a canvas 800 wide, a child 200
    // wide dragged to left 610 would end at 810 and is moved to 599.
    QRect g = c->geometry().translated(current - last).toRect();
    if (g.left() <= 0)
        g.moveLeft(1);
    if (g.top() <= 0)
        g.moveTop(1);
    if (g.left() + g.width() >= w)
        g.moveLeft(int(w) - 1 - g.width());
    if (g.top() + g.height() >= h)
        g.moveTop(int(h) - 1 - g.height());
    c->crop = QRectF(g.x() / w, g.y() / h, g.width() / w, g.height() / h);
}

void ZoltROICanvas::resizeChild(QPointF current, QPointF last, CROI_ChildUnit* c)
{
    const double w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    const QPointF d = current - last;
    const double minW = kMinimum * w, minH = kMinimum * h;
    QRectF g = c->geometry();
    const int a = m_hitArea;
    // The left and top edges stop before the minimum, since raising the size afterwards would push
    // the opposite edge away. With a minimum of 120, a width of 130 and a step of 15 leave the
    // edge where it is.
    if ((a == Left || a == TopLeft || a == BottomLeft) && g.width() - d.x() > minW)
        g.setLeft(g.left() + d.x());
    if ((a == Top || a == TopLeft || a == TopRight) && g.height() - d.y() > minH)
        g.setTop(g.top() + d.y());
    if (a == Right || a == TopRight || a == BottomRight)
        g.setWidth(g.width() + d.x());
    if (a == Bottom || a == BottomLeft || a == BottomRight)
        g.setHeight(g.height() + d.y());
    const QRect whole = g.toRect();
    const double x = whole.x() / w, y = whole.y() / h, cw = whole.width() / w, ch = whole.height() / h;
    // What sticks out at the left or top is taken from the size so that the far edge stays: x
    // -0.05 with width 0.4 becomes x 0 with width 0.35. The minimum is applied next, and the
    // canvas border last.
    const double nx = std::max(x, 0.0), ny = std::max(y, 0.0);
    c->crop = QRectF(nx, ny, std::min(1 - nx, std::max(cw - (nx - x), kMinimum)),
                     std::min(1 - ny, std::max(ch - (ny - y), kMinimum)));
}

void ZoltROICanvas::wheelEvent(QWheelEvent* event)
{
    if (m_locked)
        return;
    const QPointF p = event->position();
    CROI_ChildUnit* c = childAt(p.x(), p.y());
    if (!c) {
        event->ignore();
        return;
    }
    QRectF r = c->crop;
    const QPointF centre = r.center();
    // Scrolling up shrinks the crop about its centre, from 0.33 to 0.28 for instance. Both sides
    // must stay at or above the minimum, or neither changes.
    if (event->angleDelta().y() > 0) {
        if (r.width() - kWheelStep >= kMinimum && r.height() - kWheelStep >= kMinimum) {
            r.setSize(QSizeF(r.width() - kWheelStep, r.height() - kWheelStep));
            r.moveCenter(centre);
        }
    } else if (r.width() + kWheelStep >= 1 || r.height() + kWheelStep >= 1) {
        // Once either side would reach the full canvas the crop becomes the whole picture: 0.96
        // plus 0.05 is enough.
        r = QRectF(0, 0, 1, 1);
    } else {
        r.setSize(QSizeF(r.width() + kWheelStep, r.height() + kWheelStep));
        r.moveCenter(centre);
    }
    if (r.x() < 0) {
        // The width is cut before the move because it needs the negative x: x -0.02 and width 0.4
        // become 0 and 0.38, with the right edge unmoved.
        r.setWidth(r.width() + r.x());
        r.moveLeft(0);
    }
    if (r.y() < 0) {
        r.setHeight(r.height() + r.y());
        r.moveTop(0);
    }
    if (r.right() > 1)
        r.setRight(1);
    if (r.bottom() > 1)
        r.setBottom(1);
    c->crop = r;
    event->accept();
    emit dataChanged();
    emit parentModifyROI_Child(c->id, r);
    update();
}

// Runs after each insertion and removal, because removing a child shifts those behind it: without
// A, B goes from 2 to 1.
void ZoltROICanvas::emitNumbers()
{
    for (int i = 0; i < m_order.size(); ++i)
        emit childIndexChanged(m_order[i], i + 1);
}

ZoltROICanvas::ChildPtr ZoltROICanvas::createChild(const QString& id, const QRectF& crop)
{
    return std::make_shared<CROI_ChildUnit>(this, id, crop);
}

void ZoltROICanvas::onFinishedCropROI_Child(QString childWindowID, QRectF rcAreaCrop)
{
    if (m_children.contains(childWindowID)) {
        qWarning() << "onFinishedCropROI_Child() childWindowID Repeat!!!";
        return;
    }
    ChildPtr c = createChild(childWindowID, rcAreaCrop);
    // The setters reach only children that exist when they are called, so a new one takes over the
    // current tile state here.
    c->parentScaleY = m_parentScaleY;
    c->parentRatio = m_parentRatio;
    c->parentActive = m_parentActive;
    m_children.insert(childWindowID, c);
    m_order.append(childWindowID);
    emitNumbers();
    update();
}

// Callers check that the id exists. Map and order list are changed together, and a gesture on the
// removed child ends.
void ZoltROICanvas::removeChild(const QString& id)
{
    m_children.remove(id);
    m_order.removeAll(id);
    if (m_currentChild == id)
        resetDrag();
    emitNumbers();
    update();
}

// Removes the child without emitting parentCloseROI_Child, unlike requestCloseROIChild.
void ZoltROICanvas::onRecvROI_ChildClose(QString childID)
{
    if (m_children.contains(childID))
        removeChild(childID);
}

void ZoltROICanvas::requestCloseROIChild(QString childID)
{
    if (!m_children.contains(childID))
        return;
    // Removed before the signal, so a receiver that answers with onRecvROI_ChildClose finds
    // nothing left to do.
    removeChild(childID);
    emit parentCloseROI_Child(childID);
}

// Takes the crop as given and makes the child the active one. It emits dataChanged but not
// parentModifyROI_Child, so the change is not sent back to its source.
void ZoltROICanvas::onRecvROI_ChildModify(QString childID, QRectF rcAreaCrop)
{
    CROI_ChildUnit* c = child(childID);
    if (!c)
        return;
    c->crop = rcAreaCrop;
    onRecvROI_ChildActived(childID, true);
    update();
    emit dataChanged();
}

void ZoltROICanvas::onRecvROI_ChildActived(QString childID, bool bPressed)
{
    CROI_ChildUnit* c = child(childID);
    if (!c)
        return;
    // At most one child stays active; with bPressed false, none does.
    for (const ChildPtr& other : std::as_const(m_children))
        other->active = false;
    c->active = bPressed;
    update();
}

void ZoltROICanvas::onRecvROI_ChildHover(QString childID, bool bHover)
{
    CROI_ChildUnit* c = child(childID);
    if (!c)
        return;
    if (bHover)
        for (const ChildPtr& other : std::as_const(m_children))
            other->hovered = false;
    c->hovered = bHover;
    update();
}

bool ZoltROICanvas::isROI_ChildEmpty()
{
    return m_children.isEmpty();
}

int ZoltROICanvas::getROI_ChildCount()
{
    return int(m_children.size());
}

// The index follows id order, not the badges: if "b" was created before "a", index 0 gives "a"
// although "b" carries number 1.
QString ZoltROICanvas::getROI_ChildID(int index)
{
    if (index < 0 || index >= m_children.size())
        return {};
    return std::next(m_children.constBegin(), index).key();
}

// Only asks for a child through a signal; the unit itself is added by onFinishedCropROI_Child. At
// the limit it clears the highlights and reports that instead.
void ZoltROICanvas::generateChildInCenter()
{
    if (m_children.size() >= kMaxChildren) {
        for (const ChildPtr& c : std::as_const(m_children))
            c->hovered = c->active = false;
        update();
        emit childCountMaxinum();
        return;
    }
    const int r1 = int(QRandomGenerator::global()->bounded(20));
    const int r2 = int(QRandomGenerator::global()->bounded(20));
    // The offsets run from 0 to 19, so the corner lies between 0.2 and 0.39 and the far edge
    // reaches 0.72 at most, inside the canvas.
    emit addROI_CropArea(QRectF(0.2 + 0.01 * r1, 0.2 + 0.01 * r2, 0.33, 0.33));
}

void ZoltROICanvas::childIds(QStringList& out) const
{
    out.clear();
    for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it)
        out.append(it.key());
}
