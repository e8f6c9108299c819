/*
 * Draws the outlines of the dewarped child views over the fisheye picture and turns drags and
 * wheel turns into pan, tilt and zoom commands. The canvas does not alter a view itself: a command
 * leaves as a signal of the parent container. Painting, hit testing and area all read the same two
 * outlines, in canvas pixels, and interpret them by the child's view and mount type.
 */
#include "livegrid/fisheye/zoltfisheyecanvas.h"

#include "livegrid/fisheye/zoltcanvascontainer.h"

#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kPi = 3.14159265f;
constexpr int kQuadViews = 2, kVirtualCamera = 1, kDualPanorama = 8, kFullPanoramaWide = 16;
constexpr int kWall = 1, kCeiling = 2, kTable = 4;

QPolygonF polygonOf(const QList<QPointF>& points)
{
    return QPolygonF(QList<QPointF>(points.begin(), points.end()));
}

} // namespace

// ------------------------------------------------------------ child unit

bool ZoltFishEyeCanvas::polygonContains(const QList<QPointF>& polygon, QPointF p)
{
    // An empty polygon contains no point, since the loop does not run.
    bool inside = false;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[j];
        // Each edge crossed to the right of the point flips the result. The first test skips
        // horizontal edges, so the division is never by zero, and counts a shared corner once. For
        // a square from 0 to 10 and the point (5,5), the edges at x 0 and x 10 span the height,
        // but only the one at 10 lies to the right: one flip, inside.
        if ((a.y() > p.y()) != (b.y() > p.y()) && p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// The absolute value makes the winding direction irrelevant, and fewer than three points give 0. A
// square of side 10 sums to 200 and yields 100.
double ZoltFishEyeCanvas::polygonArea(const QList<QPointF>& polygon)
{
    float sum = 0;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& cur = polygon[i];
        const QPointF& prev = polygon[(i + n - 1) % n];
        sum += float(cur.y() * prev.x() - prev.y() * cur.x());
    }
    return std::abs(sum) / 2;
}

// A child with a drawable view type but no outline yet is painted by the base class. View type 0
// and the quad view draw nothing at all, so they are sorted out first.
void ZoltFishEyeCanvas::CFishEyeChildUnit::paint(QPainter* painter, double lineWidth, int index)
{
    if (viewType == 0 || viewType == kQuadViews)
        return;
    if (outlineA.isEmpty()) {
        CROI_ChildUnit::paint(painter, lineWidth, index);
        return;
    }
    // On a wall the wide panorama has a single outline; on other mounts it has an inner and an
    // outer one.
    const bool two = viewType == kDualPanorama || (viewType == kFullPanoramaWide && mountType != kWall);
    if (viewType != kVirtualCamera && viewType != kDualPanorama && viewType != kFullPanoramaWide)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(hovered ? "#ff5a5a" : "#69adff"), lineWidth, Qt::SolidLine, Qt::SquareCap,
                         Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(polygonOf(outlineA), Qt::OddEvenFill);
    if (two && !outlineB.isEmpty())
        painter->drawPolygon(polygonOf(outlineB), Qt::OddEvenFill);
    painter->restore();
}

bool ZoltFishEyeCanvas::CFishEyeChildUnit::hitTest(double x, double y)
{
    const QPointF p(x, y);
    switch (viewType) {
    case kVirtualCamera: return polygonContains(outlineA, p);
    case kDualPanorama: return polygonContains(outlineA, p) || polygonContains(outlineB, p);
    case kFullPanoramaWide:
        if (mountType == kWall)
            return polygonContains(outlineA, p);
        // The view covers the ring between the outlines: inside B but outside A, so the middle of
        // the picture does not count as a hit.
        return polygonContains(outlineB, p) && !polygonContains(outlineA, p);
    default: return false;
    }
}

// Follows the shapes of hitTest. The dual panorama takes B to be as large as A, and the ring is B
// less A: 500 and 100 give 400.
double ZoltFishEyeCanvas::CFishEyeChildUnit::area() const
{
    switch (viewType) {
    case kVirtualCamera: return polygonArea(outlineA);
    case kDualPanorama: return 2 * polygonArea(outlineA);
    case kFullPanoramaWide:
        return mountType == kWall ? polygonArea(outlineA) : polygonArea(outlineB) - polygonArea(outlineA);
    default: return 0;
    }
}

// ------------------------------------------------------------ canvas

ZoltFishEyeCanvas::ZoltFishEyeCanvas(QQuickItem* parent) : ZoltROICanvas(parent) {}

ZoltROICanvas::ChildPtr ZoltFishEyeCanvas::createChild(const QString& id, const QRectF& crop)
{
    return std::make_shared<CFishEyeChildUnit>(this, id, crop);
}

// On an 800 by 600 canvas the pair 0.5, 0.25 becomes (400,150). The result holds for the current
// size only, so outlines must be filled again after a resize. An odd last value is dropped.
void ZoltFishEyeCanvas::fillOutline(const std::vector<float>& points, QList<QPointF>& out) const
{
    out.resize(qsizetype(points.size() / 2));
    const float w = float(width()), h = float(height());
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QPointF(std::round(w * points[size_t(2 * i)]), std::round(h * points[size_t(2 * i + 1)]));
}

// Clamps to 0 to 1 and lets the last pixel reach 1: with size 100, 50 gives 0.5, 99 gives 1 and -3
// gives 0. A zero size never reaches the division.
std::pair<float, float> ZoltFishEyeCanvas::normalisePoint(double x, double y, double w, double h) const
{
    const auto one = [](double v, double size) {
        if (v <= 0)
            return 0.0f;
        if (v + 1 >= size)
            return 1.0f;
        return float(v / size);
    };
    return {one(x, w), one(y, h)};
}

// Spreads the picture over 180 degrees each way: the centre gives 0, 0, the left edge pan -90 and
// the top edge tilt 90.
std::pair<float, float> ZoltFishEyeCanvas::wallDirection(float nx, float ny) const
{
    return {nx * 180 - 90, 90 - ny * 180};
}

// Pan comes from the angle around the centre, tilt from the distance to it. The middle of the
// right edge gives 180 - 90 + 360 = 450, so pan 90, with tilt 90. Adding 360 keeps fmod's argument
// positive. Corners lie farther out and give a tilt of about 127.
std::pair<float, float> ZoltFishEyeCanvas::ceilingDirection(float nx, float ny) const
{
    const float dx = nx - 0.5f, dy = ny - 0.5f, r = std::sqrt(dx * dx + dy * dy);
    return {std::fmod((std::atan2(dy, dx) + kPi) * kDegreesPerRadian - 90 + 360, 360.0f), 2 * r * 90};
}

// Same scheme with x mirrored and the tilt negative. The middle of the right edge again gives pan
// 90, but tilt -90, while the top edge gives pan 180 where the ceiling gives 0.
std::pair<float, float> ZoltFishEyeCanvas::tableDirection(float nx, float ny) const
{
    const float dx = nx - 0.5f, dy = ny - 0.5f, r = std::sqrt(dx * dx + dy * dy);
    return {std::fmod((std::atan2(dy, -dx) + kPi) * kDegreesPerRadian + 90 + 360, 360.0f), -2 * r * 90};
}

void ZoltFishEyeCanvas::sendCommand(const QString& id, float pan, float tilt, float zoom, bool absolute)
{
    if (auto* container = qobject_cast<ZoltCanvasContainer*>(parent()))
        emit container->onFisheyeParentModifyChild(id, pan, tilt, zoom, absolute);
}

// Sends the direction under the pointer as an absolute position, so the previous point is not
// needed. An unknown mount type sends nothing.
void ZoltFishEyeCanvas::dragChild(QPointF current, QPointF, CROI_ChildUnit* c)
{
    const auto [nx, ny] = normalisePoint(std::round(current.x()), std::round(current.y()), std::round(width()),
                                         std::round(height()));
    std::pair<float, float> direction;
    switch (m_mountType) {
    case kWall: direction = wallDirection(nx, ny); break;
    case kCeiling: direction = ceilingDirection(nx, ny); break;
    case kTable: direction = tableDirection(nx, ny); break;
    default: return;
    }
    sendCommand(c->id, direction.first, direction.second, 0, true);
}

// On release the drag ends before the pointer step. A disabled canvas forgets both drag and
// button, so a press begun earlier cannot carry on once it is enabled again.
void ZoltFishEyeCanvas::onSetMousePressed(bool bPressed, int iMouseX, int iMouseY)
{
    if (isDisabled()) {
        resetDrag();
        m_pressed = false;
        return;
    }
    if (m_pressed && !bPressed)
        resetDrag();
    pointerStep(bPressed, iMouseX, iMouseY);
    m_pressed = bPressed;
}

void ZoltFishEyeCanvas::onRecvROI_ChildActived(QString childID, bool bPressed)
{
    for (const ChildPtr& c : std::as_const(m_children))
        c->active = false;
    if (CROI_ChildUnit* c = child(childID)) {
        // The pressed child is marked through hovered, the flag paint() picks the colour by; the
        // other marks go first so that only one child stands out.
        if (bPressed)
            for (const ChildPtr& other : std::as_const(m_children))
                other->hovered = false;
        c->hovered = bPressed;
    }
    update();
}

void ZoltFishEyeCanvas::onRecvROI_ChildHover(QString childID, bool bHover)
{
    for (const ChildPtr& c : std::as_const(m_children))
        c->hovered = false;
    if (CROI_ChildUnit* c = child(childID))
        c->hovered = bHover;
    update();
}

// Sends each child a relative move of zero. The ids are copied beforehand, so a receiver that
// changes the child list does not disturb the loop.
void ZoltFishEyeCanvas::refreshAllPolygons()
{
    QStringList ids;
    childIds(ids);
    for (const QString& id : std::as_const(ids))
        sendCommand(id, 0, 0, 0, false);
}

void ZoltFishEyeCanvas::wheelEvent(QWheelEvent* event)
{
    if (isLocked())
        return;
    const QPointF p = event->position();
    CROI_ChildUnit* c = childAt(p.x(), p.y());
    if (!c) {
        // Outside the outlines the wheel is left to the items beneath.
        event->ignore();
        return;
    }
    event->accept();
    // Only the sign of the delta counts: 120 and 240 both zoom by 0.2.
    sendCommand(c->id, 0, 0, event->angleDelta().y() > 0 ? 0.2f : -0.2f, false);
    emit dataChanged();
}

bool ZoltFishEyeCanvas::askDisconnectAllChildren(QStringList& ids)
{
    if (m_children.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Question, QString(),
                    tr("Changing the Fisheye Dewarp method closes all open dewarp views."),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return false;
    // The ids must be read before the children are cleared. The drag is reset as well, since its
    // child may be among those removed.
    QStringList all;
    childIds(all);
    ids.append(all);
    m_children.clear();
    m_order.clear();
    resetDrag();
    update();
    return true;
}
