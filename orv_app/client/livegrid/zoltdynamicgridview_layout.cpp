// Geometry work of the grid: grid lines, the drop highlight, dragging and
// swapping tiles, edge resizing, inserted rows and columns, fitting the view
// to the tiles, and the exclusive display.
#include "livegrid/zoltdynamicgridview.h"

#include "serverobjects/qardunlayoutcell.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPropertyAnimation>

#include <cmath>

namespace {

// The drag level is shared by dragged, resized and exclusive tiles. It must stay above the rest
// level, or such a tile would slide beneath its neighbours.
constexpr int kLayoutRestZ = 2;
constexpr int kDragZ = 6;

// An absolute tolerance, because tile coordinates are often exactly 0, where a relative comparison
// such as qFuzzyCompare does not work.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

// ---------------------------------------------------------------- item geometry

QRectF ZoltDynamicGridView::itemGeometry(QQuickItem* item) const
{
    // A tile's size on the grid is in scaledWidth and scaledHeight, while width() and height() are
    // its own inner size. onVideoItemResize converts between the two.
    return QRectF(item->x(), item->y(), item->property("scaledWidth").toDouble(),
                  item->property("scaledHeight").toDouble());
}

// Moves the item alone. The entry's cell rectangle is not touched, so the caller must keep the two
// in step.
void ZoltDynamicGridView::setItemGeometry(QQuickItem* item, const QRectF& r) const
{
    item->setX(r.x());
    item->setY(r.y());
    item->setProperty("scaledWidth", r.width());
    item->setProperty("scaledHeight", r.height());
}

// Converts a point of the grid into the scaled group that holds lines and tiles. The group scales
// about its centre, so the distance from the centre is divided by the scale. With a group at x 0,
// width 1000 and scale 0.5, grid x 250 becomes 500 - (500 - 250) / 0.5 = 0.
QPointF ZoltDynamicGridView::gridPointToGroup(const QPointF& p) const
{
    QQuickItem* g = m_pGridAndVideoItemsGroup;
    if (!g)
        return {};
    // A scale of 0 is replaced by 1 to avoid dividing by zero.
    const double s = g->scale() == 0 ? 1.0 : g->scale();
    const double gw = g->width(), gh = g->height();
    return QPointF(gw / 2 - (gw / 2 - (p.x() - g->x())) / s, gh / 2 - (gh / 2 - (p.y() - g->y())) / s);
}

// The inverse of gridPointToGroup: with the same group, x 0 becomes 500 - 500 * 0.5 = 250. The two
// formulas must be changed together.
QPointF ZoltDynamicGridView::groupPointToGrid(const QPointF& p) const
{
    QQuickItem* g = m_pGridAndVideoItemsGroup;
    if (!g)
        return {};
    const double s = g->scale();
    const double gw = g->width(), gh = g->height();
    return QPointF(gw / 2 - (gw / 2 - p.x()) * s + g->x(), gh / 2 - (gh / 2 - p.y()) * s + g->y());
}

// The margins are in grid pixels, so they are taken off before the conversion. The result depends
// on the group's current scale and position and goes stale when either changes, so it should be
// asked for anew and not kept.
QRectF ZoltDynamicGridView::usableAreaInGroup() const
{
    const QPointF a = gridPointToGroup(m_gridLineStartDelta);
    const QPointF b = gridPointToGroup(QPointF(width() - m_gridLineEndDelta.x(), height() - m_gridLineEndDelta.y()));
    return QRectF(a, b);
}

// ---------------------------------------------------------------- grid lines

QQuickItem* ZoltDynamicGridView::createGridLineItem()
{
    if (!m_pGridLinesGroup) {
        qDebug() << "ZoltDynamicGridView::onCreateGridLine() m_pGridLinesGroup == NULL";
        return nullptr;
    }
    auto* line = qobject_cast<QQuickItem*>(m_pLineComponent->create());
    if (!line) {
        qDebug() << "GridLine component create fail";
        return nullptr;
    }
    // Hidden until layoutGridLines has given the line a position, a size and a colour.
    line->setVisible(false);
    // Two different parents: the parent item makes the line appear within the group, the QObject
    // parent makes the group delete it.
    line->setParentItem(m_pGridLinesGroup);
    line->setParent(m_pGridLinesGroup);
    line->setZ(1);
    return line;
}

// Creates the lines and reports the index range of usable cells. The range is written first, so it
// is valid even if a line cannot be created; the map then holds the lines made so far.
void ZoltDynamicGridView::onCreateGridLine(QMap<int, QQuickItem*>& map, int& minIdx, int& maxIdx)
{
    minIdx = -kIndexLimit;
    maxIdx = kIndexLimit;
    // Two spare lines on either side of the range. At least one is needed beyond the end: line i
    // is the left or top edge of cell i, so the last cell is closed by the line after it.
    for (int i = -kIndexLimit - 2; i <= kIndexLimit + 2; ++i) {
        QQuickItem* line = createGridLineItem();
        if (!line) {
            qDebug() << "ZoltDynamicGridView::onCreateGridLine() Fail";
            return;
        }
        // A second call replaces the lines: the old one is deleted and the insert below overwrites
        // its pointer.
        if (map.contains(i)) {
            qDebug() << "ZoltDynamicGridView::onCreateGridLine() mapGridLine Repeat Idx:" << i;
            delete map.value(i);
        }
        map.insert(i, line);
    }
}

// Places lines in group coordinates, from the part of the group now visible. It therefore has to
// run again after each change of the group's scale or position and of the grid's size.
void ZoltDynamicGridView::layoutGridLines(QMap<int, QQuickItem*>& map, bool vertical)
{
    QQuickItem* g = m_pGridAndVideoItemsGroup;
    if (!g)
        return;
    const QPointF p0 = gridPointToGroup(QPointF(0, 0));
    const QPointF p1 = gridPointToGroup(QPointF(width(), height()));
    // Width and height of the visible part in group units; at scale 0.5 an 800 pixel high grid
    // shows 1600 units.
    const double w = p1.x() - p0.x(), h = p1.y() - p0.y();
    double lw = m_lineWidth;
    // Below scale 1 the width is enlarged so that lines do not get thinner on screen: 2 pixels at
    // scale 0.5 become 4 units. Above 1 they grow with the zoom.
    if (g->scale() < 1 && g->scale() > 0)
        lw /= g->scale();
    const double half = lw / 2;
    const QRectF unit = unitRect();
    for (auto it = map.begin(); it != map.end(); ++it) {
        QQuickItem* line = it.value();
        const int i = it.key();
        if (vertical) {
            // Shifted by half the line width, so the line is centred on the cell boundary.
            line->setX(i * unit.width() + unit.x() - half);
            // The line starts one visible height above the view and is much longer than it, so
            // panning does not soon reveal an end. At scale 1 and height 800 it begins 800 above
            // and is 6400 long. At scale 8 the visible height is 100, 4 * 100 is less than 800,
            // and the length is 1600.
            line->setY(p0.y() - h);
            line->setWidth(lw);
            line->setHeight(height() > int(4 * h) ? 2 * height() : 2 * int(4 * h));
        } else {
            line->setX(p0.x() - w);
            line->setY(i * unit.height() + unit.y() - half);
            line->setHeight(lw);
            line->setWidth(width() > int(4 * w) ? 2 * width() : 2 * int(4 * w));
        }
        line->setOpacity(0.5);
        line->setProperty("color", m_lineColor);
        line->setVisible(true);
    }
}

void ZoltDynamicGridView::layoutAllGridLines()
{
    layoutGridLines(m_mapGridLineCol, true);
    layoutGridLines(m_mapGridLineRow, false);
}

// The lines depend on the group's final scale and position, so they are laid out once the
// animation is over. Dragging is allowed again unless the selection lock is on, which must outlast
// the animation.
void ZoltDynamicGridView::onAutoPosAnimationsFinished()
{
    layoutAllGridLines();
    if (m_pGridAndVideoItemsGroup)
        m_pGridAndVideoItemsGroup->setProperty("autoPosAnimationRunning", false);
    if (!m_bSelectLock)
        setItemsLockDrag(false);
}

// Shares the timer with onSizeChange. Starting it again replaces the pending delay, so several
// triggers in a row end in a single relayout.
void ZoltDynamicGridView::onParallelAniFinished()
{
    m_resizeTimer.start(150);
}

void ZoltDynamicGridView::onTranslate(int iDeltaX, int iDeltaY)
{
    if (!m_pGridAndVideoItemsGroup)
        return;
    m_pGridAndVideoItemsGroup->setX(m_pGridAndVideoItemsGroup->x() + iDeltaX);
    m_pGridAndVideoItemsGroup->setY(m_pGridAndVideoItemsGroup->y() + iDeltaY);
    // The lines' extent was computed for the old view, so they have to follow the move.
    layoutAllGridLines();
}

// ---------------------------------------------------------------- hover

void ZoltDynamicGridView::showHoverRect(const QRectF& r)
{
    if (!m_pHoverRect)
        return;
    // Pulled in by half a line width on each side so the highlight does not cover the grid lines.
    // With a line width of 2, a 100 by 80 cell gets a 98 by 78 highlight starting 1 unit inside.
    m_pHoverRect->setX(r.x() + m_lineWidth / 2);
    m_pHoverRect->setY(r.y() + m_lineWidth / 2);
    m_pHoverRect->setWidth(r.width() - m_lineWidth);
    m_pHoverRect->setHeight(r.height() - m_lineWidth);
    m_pHoverRect->setVisible(true);
}

void ZoltDynamicGridView::hoverLeaveEvent(QHoverEvent* event)
{
    if (m_pHoverRect)
        m_pHoverRect->setVisible(false);
    QQuickItem::hoverLeaveEvent(event);
}

// Shows where something dropped from outside would land. x and y are grid coordinates, not group
// coordinates, and the preview covers one cell. Leaving the grid area or an invalid drop hides it.
void ZoltDynamicGridView::onDropPositionChange(int x, int y, bool isValid)
{
    if (!m_pHoverRect)
        return;
    if (!isPointInGridArea(QPointF(x, y)) || !isValid) {
        m_pHoverRect->setVisible(false);
        return;
    }
    const QPoint c = cellAtGridPoint(QPointF(x, y));
    const QRectF unit = unitRect();
    const QRectF r(c.x() * unit.width(), c.y() * unit.height(), unit.width(), unit.height());
    showHoverRect(r);
    // No tile is excluded, because what is dropped is not yet a tile of the grid; any visible tile
    // in the cell turns the highlight to the invalid colour.
    m_pHoverRect->setProperty("color", intersectsVisibleItem(r, {}) ? m_invalidColor : m_validColor);
}

// ---------------------------------------------------------------- dragging

bool ZoltDynamicGridView::computeDragTargetRect(const VideoItemData& entry, bool down, double mx, double my, int ix,
                                                int iy, QRectF* out)
{
    // Finds the cells the tile would cover if its top-left cell were the one under the pointer, or
    // under the item's origin when down is false. Returns false, leaving out untouched, as soon as
    // one of those cells is outside the index range. With down set it also records the press
    // position.
    QPointF point(ix, iy);
    if (down) {
        m_poPressPos = QPointF(mx, my);
        point = QPointF(ix + mx, iy + my);
    }
    const QPoint c = cellAt(point);
    const int g = c.x(), f = c.y();
    // right() and bottom() of a QRect name the last cell covered, so l and m are inclusive. A tile
    // on columns 2 to 3 with the pointer in column 5 gives g = 5 and l = 6.
    const int l = g + (entry.rect.right() - entry.rect.left());
    const int m = f + (entry.rect.bottom() - entry.rect.top());
    if (g < m_iMinColIdx || g > m_iMaxColIdx || l < m_iMinColIdx || l > m_iMaxColIdx || f < m_iMinRowIdx ||
        f > m_iMaxRowIdx || m < m_iMinRowIdx || m > m_iMaxRowIdx)
        return false;
    // The right edge uses l + 1, the far side of the last column. In the example x runs from 5 to
    // 7 cell widths, pulled in by 2 on each side so that tiles merely sharing an edge do not count
    // as hit.
    const QRectF unit = unitRect();
    *out = QRectF(QPointF(g * unit.width() + 2, f * unit.height() + 2),
                  QPointF((l + 1) * unit.width() - 2, (m + 1) * unit.height() - 2));
    return true;
}

// Follows a tile while it is dragged: raises it, highlights the target cells and colours them by
// whether a drop would be accepted. No cell rectangle changes here; that is left to
// onVideoItemPositionDroped.
void ZoltDynamicGridView::onVideoItemPositionChanged(const QString& id, bool down, int iMouseX, int iMouseY)
{
    if (m_bSelectLock || !m_pGridAndVideoItemsGroup)
        return;
    VideoItemData* entry = findVideoItemData(id);
    if (!entry || !entry->pVideoItem)
        return;
    QQuickItem* item = entry->pVideoItem;
    const QPointF mouse(iMouseX, iMouseY);
    // Raised only once the pointer differs from the stored press position, so a plain click does
    // not change the stacking order.
    if (down && item->z() != kDragZ &&
        (!fuzzyEqual(mouse.x(), m_poPressPos.x()) || !fuzzyEqual(mouse.y(), m_poPressPos.y())))
        item->setZ(kDragZ);
    if (!entry->isExclusive && !down && item->z() != kLayoutRestZ)
        item->setZ(kLayoutRestZ);
    // An exclusive tile cannot be dragged: each move puts it back over the whole usable area.
    if (entry->isExclusive && down) {
        setItemGeometry(item, usableAreaInGroup());
        return;
    }
    if (!m_bItemDragStarted && down) {
        m_poPressPos = mouse;
        m_bItemDragStarted = true;
        // A tile still exactly on its cells has not really been dragged yet, so the flag is taken
        // back and the next call checks again.
        const QRectF home = cellRectToItemRect(entry->rect);
        const QRectF now = itemGeometry(item);
        if (fuzzyEqual(now.x(), home.x()) && fuzzyEqual(now.y(), home.y()) && fuzzyEqual(now.width(), home.width()) &&
            fuzzyEqual(now.height(), home.height()))
            m_bItemDragStarted = false;
    }
    entry->isDragging = down;
    QRectF target;
    if (computeDragTargetRect(*entry, down, iMouseX, iMouseY, int(item->x()), int(item->y()), &target)) {
        if (down)
            showHoverRect(target);
        QList<QQuickItem*> hits;
        const bool occupied = intersectsVisibleItem(target, {item}, &hits);
        // Probe mode only asks whether the swap would be possible. A free target or a possible
        // swap both give the valid colour.
        const bool ok = !occupied || trySwapItems(*entry, hits, true);
        if (m_pHoverRect)
            m_pHoverRect->setProperty("color", ok ? m_validColor : m_invalidColor);
    } else {
        // Outside the index range the highlight falls back to the tile's own cells, where it would
        // return if dropped now.
        showHoverRect(cellRectToItemRect(entry->rect));
        if (m_pHoverRect)
            m_pHoverRect->setProperty("color", m_invalidColor);
    }
}

// Ends a drag in one of three ways: the tile moves to free cells, swaps with the single tile it
// hits, or goes back to its cells. The entry's rectangle changes only when the drop is accepted,
// so returning needs nothing but that rectangle.
void ZoltDynamicGridView::onVideoItemPositionDroped(const QString& id, int iMouseX, int iMouseY)
{
    if (m_bSelectLock)
        return;
    m_bItemDragStarted = false;
    VideoItemData* entry = findVideoItemData(id);
    if (!entry || entry->isExclusive || !entry->pVideoItem)
        return;
    entry->isDragging = false;
    QQuickItem* item = entry->pVideoItem;
    layoutAllGridLines();
    item->setZ(kLayoutRestZ);
    if (m_pHoverRect)
        m_pHoverRect->setVisible(false);
    // Copies taken before the drop changes anything. They decide below whether a refit and a
    // signal are needed.
    const QRect boundsBefore = contentCellBounds();
    const QRect rectBefore = entry->rect;
    // Position alone is enough, since dragging does not alter a tile's size.
    auto snapBack = [&] {
        const QRectF home = cellRectToItemRect(entry->rect);
        item->setX(home.x());
        item->setY(home.y());
    };
    QRectF target;
    if (!computeDragTargetRect(*entry, true, iMouseX, iMouseY, int(item->x()), int(item->y()), &target)) {
        snapBack();
        return;
    }
    // The pointer's cell, which is also the top-left cell that target was computed from.
    const QPoint dropCell = cellAt(QPointF(item->x() + iMouseX, item->y() + iMouseY));
    QList<QQuickItem*> hits;
    if (intersectsVisibleItem(target, {item}, &hits)) {
        // An accepted swap updates both rectangles and animates both tiles, so nothing is placed
        // here.
        if (!trySwapItems(*entry, hits, false)) {
            snapBack();
            return;
        }
    } else {
        const QRectF now = itemGeometry(item);
        const QPoint topLeftCell = cellAt(now.topLeft());
        // The bottom-right corner of a tile lying on its cells falls into the next cell, hence the
        // + 1 in the upper limits below. A tile on columns 2 to 3 has its corner in column 4;
        // dropped at the last column but one, the corner lands at the maximum + 1, which is still
        // inside.
        const QPoint corner = cellAt(now.bottomRight()) + (dropCell - topLeftCell);
        const bool inRange = dropCell.x() >= m_iMinColIdx && dropCell.x() <= m_iMaxColIdx &&
                             dropCell.y() >= m_iMinRowIdx && dropCell.y() <= m_iMaxRowIdx &&
                             corner.x() >= m_iMinColIdx && corner.x() <= m_iMaxColIdx + 1 &&
                             corner.y() >= m_iMinRowIdx && corner.y() <= m_iMaxRowIdx + 1;
        if (!inRange) {
            snapBack();
            return;
        }
        entry->rect.moveTopLeft(dropCell);
        setItemGeometry(item, cellRectToItemRect(entry->rect));
        // Reads the item's geometry, so it has to follow setItemGeometry.
        removeInsertedRowColsUnder(item);
    }
    // The view is refitted only if the occupied area as a whole changed; a move inside it leaves
    // scale and position alone.
    if (contentCellBounds() != boundsBefore) {
        autoMoveGridCompoPosition(false, true, QRect(), false);
        updateItemsBounds();
    }
    if (entry->rect != rectBefore)
        emit layoutCellsChanged();
}

// Exchanges the top-left cells of the dragged tile and the one tile it hit; each keeps its size.
// With probe set it stops after the checks and changes nothing. False means no swap took place,
// and the caller puts the dragged tile back.
bool ZoltDynamicGridView::trySwapItems(VideoItemData& entry, const QList<QQuickItem*>& hits, bool probe)
{
    if (!entry.pVideoItem || hits.size() != 1 || hits.first() == entry.pVideoItem)
        return false;
    QQuickItem* other = hits.first();
    VideoItemData* otherEntry = findVideoItemData(other->property("guid").toString());
    if (!otherEntry)
        return false;
    // The current geometries serve only as starting points of the animation, so the dragged tile
    // glides from where it was let go.
    const QRectF a = itemGeometry(entry.pVideoItem);
    const QRectF b = itemGeometry(other);
    // Home geometries: the swap works on cells, not on where the dragged tile
    // happens to hang under the pointer.
    const QRectF aHome = cellRectToItemRect(entry.rect);
    const QRectF bHome = cellRectToItemRect(otherEntry->rect);
    const QRectF a2(bHome.topLeft(), aHome.size());
    const QRectF b2(aHome.topLeft(), bHome.size());
    const QSet<QQuickItem*> both{entry.pVideoItem, other};
    // Both tiles are excluded, so this looks for third tiles in the way; the two are tested
    // against each other next.
    if (intersectsVisibleItem(a2, both) || intersectsVisibleItem(b2, both))
        return false;
    // Tiles of different sizes can collide after the exchange. With A on column 0 and B on columns
    // 1 to 2 of one row, B would take 0 to 1 and A column 1, so the swap is refused. With A on 0
    // to 1 and B on 2, they end on 2 to 3 and 0, which is fine.
    if (QRectF(itemRectToCellRect(a2)).intersects(QRectF(itemRectToCellRect(b2))))
        return false;
    for (const QRectF& r : {a2, b2}) {
        const QPoint tl = cellAt(r.topLeft());
        // Steps back inside the tile, because its exact right and bottom edges already belong to
        // the next cell.
        const QPoint br = cellAt(QPointF(r.right() - 1e-6, r.bottom() - 1e-6));
        if (tl.x() < m_iMinColIdx || br.x() > m_iMaxColIdx || tl.y() < m_iMinRowIdx || br.y() > m_iMaxRowIdx)
            return false;
    }
    if (probe)
        return true;
    // A probe does not look at this, so a drop during a running swap is refused even though the
    // highlight showed the valid colour.
    if (m_swapAnimation.state() == QAbstractAnimation::Running)
        return false;
    // Clearing the group also deletes the finished animations of the previous swap. The check
    // above keeps it from happening while they run.
    m_swapAnimation.clear();
    auto animate = [this](QQuickItem* item, const QRectF& from, const QRectF& to) {
        const char* names[] = {"x", "y", "scaledWidth", "scaledHeight"};
        const double starts[] = {from.x(), from.y(), from.width(), from.height()};
        const double ends[] = {to.x(), to.y(), to.width(), to.height()};
        for (int i = 0; i < 4; ++i) {
            auto* animation = new QPropertyAnimation(item, names[i]);
            animation->setDuration(100);
            animation->setStartValue(starts[i]);
            animation->setEndValue(ends[i]);
            // The group takes ownership of the animation, which is why it is created without a
            // parent.
            m_swapAnimation.addAnimation(animation);
        }
    };
    const QRect aCells = entry.rect, bCells = otherEntry->rect;
    // Both corners are saved before either rectangle moves, or the second move would read an
    // already changed value.
    const QPoint oldA = aCells.topLeft(), oldB = bCells.topLeft();
    // The cells change at once while the items need 100 ms to arrive. Code that wants the final
    // place must use the rectangles, not the items' positions, during that time.
    entry.rect.moveTopLeft(oldB);
    otherEntry->rect.moveTopLeft(oldA);
    animate(entry.pVideoItem, a, cellRectToItemRect(entry.rect));
    animate(other, b, cellRectToItemRect(otherEntry->rect));
    m_swapAnimation.start();
    qDebug() << "swap item src" << oldA << "dst" << oldB;
    return true;
}

// Rounds a loose geometry to the cells it is meant to cover, as a preview or for a collision test.
// It returns an empty rectangle when the unit size is not positive, which also avoids a division
// by zero.
QRectF ZoltDynamicGridView::snapItemRect(const QSizeF& size, double x, double y) const
{
    const QRectF unit = unitRect();
    if (unit.width() <= 0 || unit.height() <= 0)
        return {};
    // Forgives up to about 5 units of overshoot. With a cell width of 100, x 197 gives floor(202 /
    // 100) = 2 although it is still in column 1, and width 204 gives ceil(199 / 100) = 2 columns,
    // not 3.
    const QRect cells(int(std::floor((x + 5 + 1e-12) / unit.width())), int(std::floor((y + 5 + 1e-12) / unit.height())),
                      int(std::ceil((size.width() - 5 - 1e-12) / unit.width())),
                      int(std::ceil((size.height() - 5 - 1e-12) / unit.height())));
    const QRectF r = cellRectToItemRect(cells);
    return QRectF(r.x() + 2, r.y() + 2, r.width() - 2, r.height() - 2);
}

// ---------------------------------------------------------------- size changes

void ZoltDynamicGridView::onSizeChange()
{
    if (width() > 0 && height() > 0)
        m_resizeTimer.start(50);
}

void ZoltDynamicGridView::onTimerResize()
{
    // Checked again because the size may have become empty during the delay.
    if (width() <= 0 || height() <= 0)
        return;
    layoutAllGridLines();
    // Tiles jump to their new places without animation, and the view is fitted after that.
    relayoutItems(false);
    autoMoveGridCompoPosition(false, true, QRect(), false);
}

// Puts each tile back where its cell rectangle says; the rectangles are the reference and are not
// changed. An exclusive tile gets the usable area instead, through its animation even when
// animated is false.
void ZoltDynamicGridView::relayoutItems(bool animated)
{
    for (VideoItemData& entry : m_mapVideoItemData) {
        QQuickItem* item = entry.pVideoItem;
        if (!item)
            continue;
        if (entry.isExclusive) {
            startResizeAnimation(item, usableAreaInGroup());
            continue;
        }
        const QRectF target = cellRectToItemRect(entry.rect);
        const QRectF now = itemGeometry(item);
        // Sizes are compared as whole units, so a tiny rounding difference in width or height does
        // not set a tile in motion again.
        if (now.x() != target.x() || now.y() != target.y() || int(now.width()) != int(target.width()) ||
            int(now.height()) != int(target.height())) {
            if (animated)
                startResizeAnimation(item, target);
            else
                setItemGeometry(item, target);
        }
        if (entry.cellType == QArdunLayoutCell::WebBrowser)
            QMetaObject::invokeMethod(item, "resetWebViewRatio");
    }
}

// ---------------------------------------------------------------- mouse and edge resizing

void ZoltDynamicGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        emit rightButtonClick(event->position().toPoint());
    // Qt sends the following move and release events only to an item that accepted the press.
    event->accept();
}

// Starts resizing a tile by one edge or, with two flags set, a corner. It stores which edges move,
// the pointer and the starting geometry; mouseMoveEvent then does the work and mouseReleaseEvent
// ends it.
void ZoltDynamicGridView::onVideoItemResize(const QString& id, int iMouseX, int iMouseY, bool bLeft, bool bTop,
                                            bool bRight, bool bBottom)
{
    if (m_bSelectLock)
        return;
    VideoItemData* entry = findVideoItemData(id);
    if (!entry || !entry->pVideoItem)
        return;
    QQuickItem* item = entry->pVideoItem;
    item->setZ(kDragZ);
    m_bResizeLeft = bLeft;
    m_bResizeTop = bTop;
    m_bResizeRight = bRight;
    m_bResizeBottom = bBottom;
    // The press happened on the tile, so the grid must grab the mouse to receive the moves and the
    // release itself.
    grabMouse();
    m_strResizeItemId = id;
    const QRectF g = itemGeometry(item);
    // Mouse coordinates come in the tile's inner size. With an inner width of 200 shown at 100,
    // the factor is 0.5 and mouse x 50 lies 25 units from the tile's left edge.
    const double sx = item->width() > 0 ? g.width() / item->width() : 1.0;
    const double sy = item->height() > 0 ? g.height() / item->height() : 1.0;
    // Kept in grid coordinates, the same as the event positions in mouseMoveEvent, so the two can
    // be subtracted.
    m_poLastMousePos = groupPointToGrid(QPointF(g.x() + sx * iMouseX, g.y() + sy * iMouseY));
    // finishEdgeResize returns to this geometry if the new size is not accepted.
    entry->resizeStartRect = g;
    showHoverRect(snapItemRect(g.size(), g.x(), g.y()));
    setIsResizeItem(true);
}

// Applies the pointer's movement since the last accepted event to the moving edges and previews
// the snapped result. The entry's cells stay unchanged until the button is released.
void ZoltDynamicGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_strResizeItemId.isEmpty() || !m_pGridAndVideoItemsGroup || !(event->buttons() & Qt::LeftButton))
        return;
    VideoItemData* entry = findVideoItemData(m_strResizeItemId);
    if (!entry || !entry->pVideoItem)
        return;
    QQuickItem* item = entry->pVideoItem;
    const QRectF start = itemGeometry(item);
    const QPointF pos = event->position().toPoint();
    // Both points are converted before subtracting, which turns pixels into group units: 10 pixels
    // at scale 0.5 move an edge by 20.
    const QPointF delta = gridPointToGroup(pos) - gridPointToGroup(m_poLastMousePos);
    const double dx = delta.x(), dy = delta.y();
    // These lambdas hide the grid's own width() and height() in this method and read the tile's
    // size afresh on each call.
    auto width = [&] { return item->property("scaledWidth").toDouble(); };
    auto height = [&] { return item->property("scaledHeight").toDouble(); };
    if (m_bResizeLeft) {
        if (m_reSizeMin.x() >= width() - dx)
            return;
        // Moving the left edge must leave the right one in place, so the width is recomputed from
        // the old right edge in start and the new x. The top edge works the same way.
        item->setX(item->x() + dx);
        item->setProperty("scaledWidth", start.x() + start.width() - item->x());
    }
    if (m_bResizeTop) {
        if (m_reSizeMin.y() >= height() - dy)
            return;
        item->setY(item->y() + dy);
        item->setProperty("scaledHeight", start.y() + start.height() - item->y());
    }
    if (m_bResizeRight) {
        if (width() + dx < m_reSizeMin.x())
            return;
        item->setProperty("scaledWidth", width() + dx);
    }
    if (m_bResizeBottom) {
        if (height() + dy < m_reSizeMin.y())
            return;
        item->setProperty("scaledHeight", height() + dy);
    }
    m_poLastMousePos = pos;
    const QRectF now = itemGeometry(item);
    const QRectF preview = snapItemRect(now.size(), now.x(), now.y());
    showHoverRect(preview);
    if (m_pHoverRect)
        m_pHoverRect->setProperty("color", intersectsVisibleItem(preview, {item}) ? m_invalidColor : m_validColor);
}

// Ends an edge resize. The resize ID is cleared only after the finishing step, because
// finishEdgeResize finds its tile through it.
void ZoltDynamicGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_strResizeItemId.isEmpty() || event->button() != Qt::LeftButton)
        return;
    if (m_shiftMode == 1)
        finishItemResize(m_strResizeItemId);
    else
        finishEdgeResize();
    m_bResizeLeft = m_bResizeTop = m_bResizeRight = m_bResizeBottom = false;
    m_strResizeItemId.clear();
    ungrabMouse();
    setIsResizeItem(false);
    if (m_pHoverRect)
        m_pHoverRect->setVisible(false);
    updateItemsBounds();
}

// Settles a resize on whole cells. If those cells are out of range or hit another visible tile,
// the starting geometry returns and the entry stays as it was.
void ZoltDynamicGridView::finishEdgeResize()
{
    VideoItemData* entry = findVideoItemData(m_strResizeItemId);
    if (!entry || !entry->pVideoItem)
        return;
    QQuickItem* item = entry->pVideoItem;
    const QRect boundsBefore = contentCellBounds();
    const QRect oldRect = entry->rect;
    item->setZ(kLayoutRestZ);
    const QRect cells = itemRectToCellRect(itemGeometry(item));
    const bool free = !intersectsVisibleItem(cellRectToItemRect(cells), {item});
    const bool inRange = cells.left() >= m_iMinColIdx && cells.right() <= m_iMaxColIdx && cells.top() >= m_iMinRowIdx &&
                         cells.bottom() <= m_iMaxRowIdx;
    if (!free || !inRange) {
        setItemGeometry(item, entry->resizeStartRect);
        return;
    }
    entry->rect = cells;
    setItemGeometry(item, cellRectToItemRect(cells));
    // Needs the new geometry, so it comes after setItemGeometry: inserted rows and columns now
    // covered by the tile are dropped from the lists.
    removeInsertedRowColsUnder(item);
    if (contentCellBounds() != boundsBefore)
        autoMoveGridCompoPosition(false, true, QRect(), false);
    if (entry->rect != oldRect)
        emit layoutCellsChanged();
    if (entry->cellType == QArdunLayoutCell::WebBrowser)
        QMetaObject::invokeMethod(item, "resetWebViewRatio");
}

// ---------------------------------------------------------------- rows and columns

void ZoltDynamicGridView::addInsertedRow(int i)
{
    if (m_listInsertedRow.contains(i))
        return;
    m_listInsertedRow.append(i);
    std::sort(m_listInsertedRow.begin(), m_listInsertedRow.end());
}

void ZoltDynamicGridView::addInsertedCol(int i)
{
    if (m_listInsertedCol.contains(i))
        return;
    m_listInsertedCol.append(i);
    std::sort(m_listInsertedCol.begin(), m_listInsertedCol.end());
}

// Records the index and refits the view. No tile is shifted, unlike in deleteRowCol.
void ZoltDynamicGridView::insertRowCol(bool bIsRow, const QPoint& p)
{
    if (bIsRow) {
        addInsertedRow(p.y());
        qDebug() << "insertRow" << p.y();
    } else {
        addInsertedCol(p.x());
        qDebug() << "insertCol" << p.x();
    }
    autoMoveGridCompoPosition(false, true, QRect(), true);
}

// Takes a row or column out again. Its insertion mark goes in any case; tiles are shifted only
// when p lies within the stored bounds of the tiles.
void ZoltDynamicGridView::deleteRowCol(bool bIsRow, const QPoint& p)
{
    const int i = bIsRow ? p.y() : p.x();
    (bIsRow ? m_listInsertedRow : m_listInsertedCol).removeAll(i);
    const QRect bounds(m_poItemsTopLeft, m_poItemsBottomRight);
    if (bounds.contains(p)) {
        bool moved = false;
        for (VideoItemData& entry : m_mapVideoItemData) {
            // Tiles that start after the removed index move back by one, and those starting at or
            // before it stay. Deleting row 3 takes a tile from row 4 to row 3, while one covering
            // rows 2 to 4 does not move.
            if (bIsRow && entry.rect.top() > i) {
                entry.rect.translate(0, -1);
                moved = true;
            } else if (!bIsRow && entry.rect.left() > i) {
                entry.rect.translate(-1, 0);
                moved = true;
            }
        }
        if (moved)
            relayoutItems(true);
    }
    autoMoveGridCompoPosition(false, true, QRect(), false);
    emit layoutCellsChanged();
}

bool ZoltDynamicGridView::isRowColInserted(bool bIsRow, const QPoint& p) const
{
    return bIsRow ? m_listInsertedRow.contains(p.y()) : m_listInsertedCol.contains(p.x());
}

void ZoltDynamicGridView::showInsertedRowCol() const
{
    qDebug() << "showInsertedRowCol------";
    for (int row : m_listInsertedRow)
        qDebug() << "inserted row:" << row;
    for (int col : m_listInsertedCol)
        qDebug() << "inserted col:" << col;
    qDebug() << "showInsertedRowCol------";
}

// The corners may come in any order, and both ends are included. Indexes that were not inserted
// are simply not found.
void ZoltDynamicGridView::removeInsertedRowColsBetween(const QPoint& a, const QPoint& b)
{
    qDebug() << "delete row col from map" << a << b;
    for (int c = std::min(a.x(), b.x()); c <= std::max(a.x(), b.x()); ++c)
        m_listInsertedCol.removeAll(c);
    for (int r = std::min(a.y(), b.y()); r <= std::max(a.y(), b.y()); ++r)
        m_listInsertedRow.removeAll(r);
}

// A row or column covered by a tile no longer counts as an inserted empty one, so its mark is
// removed. The range comes from the item's present geometry, not from the entry.
void ZoltDynamicGridView::removeInsertedRowColsUnder(QQuickItem* item)
{
    QPoint a, b;
    if (m_pGridAndVideoItemsGroup) {
        const QRectF g = itemGeometry(item);
        a = cellAt(g.topLeft());
        // The bottom-right corner lies on the next cell's edge: step back
        // inside the tile so that a row or column beside it stays inserted.
        b = cellAt(QPointF(g.right() - 1e-6, g.bottom() - 1e-6));
    }
    removeInsertedRowColsBetween(a, b);
}

// ---------------------------------------------------------------- fitting the view

void ZoltDynamicGridView::autoMoveGridCompoPosition(bool reset, bool bIsAnimation, const QRect& toCreateArea,
                                                    bool forceExecute)
{
    QQuickItem* g = m_pGridAndVideoItemsGroup;
    // The view is not fitted while a tile is exclusive, since moving the group would shift that
    // tile off the usable area.
    if (!g || !m_exclusiveID.isEmpty())
        return;
    const bool haveContent = !m_mapVideoItemData.isEmpty() || !toCreateArea.isNull() || forceExecute ||
                             !m_listInsertedRow.isEmpty() || !m_listInsertedCol.isEmpty();
    // An empty grid is fitted to the single cell at 0, 0 so that there is a valid size to scale
    // to.
    QRect bounds = haveContent ? contentCellBounds() : QRect(0, 0, 1, 1);
    if (!toCreateArea.isNull()) {
        bounds = bounds.united(toCreateArea);
        // The area about to be filled is already part of the content, so the view need not move
        // unless forced.
        if (contentCellBounds() == bounds && !forceExecute)
            return;
    }
    const QRectF unit = unitRect();
    const double uw = unit.width(), uh = unit.height();
    if (uw <= 0 || uh <= 0)
        return;
    const QRectF r(bounds.x() * uw, bounds.y() * uh, bounds.width() * uw, bounds.height() * uh);
    const QRectF a(m_gridLineStartDelta.x(), m_gridLineStartDelta.y(),
                   width() + x() - m_gridLineEndDelta.x() - m_gridLineStartDelta.x(),
                   height() + y() - m_gridLineEndDelta.y() - m_gridLineStartDelta.y());
    const double s = fitScaleFor(bounds);
    const double gw = g->width(), gh = g->height();
    // Centres the content in the usable area while allowing for the group scaling about its
    // centre. With area 0 to 1000, content 0 to 500, group width 1000 and scale 1.5, this gives
    // 125 - 500 + 750 = 375. Content x 0 then appears at 500 - 750 + 375 = 125, and 125 is also
    // left on the right.
    const double tx = a.left() + (a.width() - r.width() * s) / 2 - gw / 2 + s * (gw / 2 - r.x());
    const double ty = a.top() + (a.height() - r.height() * s) / 2 - gh / 2 + s * (gh / 2 - r.y());
    if (std::abs(s - g->scale()) < 1e-12 && std::abs(tx - g->x()) < 1e-12 && std::abs(ty - g->y()) < 1e-12) {
        // The target is still written when nothing moves, because the next animated change starts
        // from targetScale.
        g->setProperty("targetScale", s);
        qDebug() << "Same scale, skip auto view pos";
        return;
    }
    applyGroupPosition(tx, ty, s, r.height() * s, reset, bIsAnimation);
}

// Picks the smaller of the two ratios so that the bounds fit both ways. Outside full screen 2
// percent stays free. An area of 1000 by 600 and bounds of 4 by 2 cells of 100 give 2.45 and 2.94,
// so 2.45 is used. Empty bounds or units return 0.
double ZoltDynamicGridView::fitScaleFor(const QRect& bounds) const
{
    const QRectF unit = unitRect();
    if (unit.width() <= 0 || unit.height() <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
        return 0;
    const double w = width() + x() - m_gridLineEndDelta.x() - m_gridLineStartDelta.x();
    const double h = height() + y() - m_gridLineEndDelta.y() - m_gridLineStartDelta.y();
    const double k = m_fullScreenMode ? 1.0 : double(0.98f);
    return std::min(w / (bounds.width() * unit.width()) * k, h / (bounds.height() * unit.height()) * k);
}

// Moves the group in one of three ways. A reset sets scale and x at once and lets y come in from
// below by the content's scaled height h; an animated change runs from the previous targets;
// otherwise all values apply directly.
void ZoltDynamicGridView::applyGroupPosition(double x, double y, double s, double h, bool reset, bool animated)
{
    QQuickItem* g = m_pGridAndVideoItemsGroup;
    if (reset) {
        g->setProperty("autoPosAnimationRunning", false);
        g->setScale(s);
        g->setProperty("targetScale", s);
        g->setX(x);
        g->setProperty("targetX", x);
        g->setProperty("fromY", y + h);
        g->setProperty("targetY", y);
        // Set last, once all targets are in place. It was set to false first so that this is a
        // real change and anything bound to the property is triggered again.
        g->setProperty("autoPosAnimationRunning", true);
    } else if (animated) {
        g->setProperty("autoPosAnimationRunning", false);
        // The group first jumps to the previous targets. An animation that was interrupted is
        // thereby completed, and the new one starts from a defined place.
        g->setScale(g->property("targetScale").toDouble());
        g->setX(g->property("targetX").toDouble());
        g->setY(g->property("targetY").toDouble());
        g->setProperty("targetScale", s);
        g->setProperty("targetX", x);
        g->setProperty("fromY", g->y());
        g->setProperty("targetY", y);
        g->setProperty("autoPosAnimationRunning", true);
    } else {
        g->setScale(s);
        g->setX(x);
        g->setY(y);
        // The targets follow even without an animation; otherwise the next animated call would
        // jump back to outdated ones.
        g->setProperty("targetScale", s);
        g->setProperty("targetX", x);
        g->setProperty("targetY", y);
    }
}

// ---------------------------------------------------------------- matrix queries

int ZoltDynamicGridView::getMatrixRowCount() const
{
    // The cells under the two corners of the usable area may be cut off, so they are left out.
    // Corners in rows 0 and 5 give rows 1 to 4, a count of 4.
    const QPoint first = cellAtGridPoint(m_gridLineStartDelta) + QPoint(1, 1);
    const QPoint last =
        cellAtGridPoint(QPointF(x() + width() - m_gridLineEndDelta.x(), y() + height() - m_gridLineEndDelta.y())) -
        QPoint(1, 1);
    return last.y() - first.y() + 1;
}

// Counts columns the same way as getMatrixRowCount counts rows, without the two at the edges.
int ZoltDynamicGridView::getMatrixColumnCount() const
{
    const QPoint first = cellAtGridPoint(m_gridLineStartDelta) + QPoint(1, 1);
    const QPoint last =
        cellAtGridPoint(QPointF(x() + width() - m_gridLineEndDelta.x(), y() + height() - m_gridLineEndDelta.y())) -
        QPoint(1, 1);
    return last.x() - first.x() + 1;
}

// ---------------------------------------------------------------- exclusive display

void ZoltDynamicGridView::startResizeAnimation(QQuickItem* item, const QRectF& target)
{
    QObject* animation = item->property("resizeAnimation").value<QObject*>();
    // A tile without a resizeAnimation object is placed at once, so callers need not tell the two
    // kinds apart.
    if (!animation) {
        setItemGeometry(item, target);
        return;
    }
    animation->setProperty("targetX", target.x());
    animation->setProperty("targetY", target.y());
    animation->setProperty("targetWidth", target.width());
    animation->setProperty("targetHeight", target.height());
    QMetaObject::invokeMethod(animation, "start");
}

// Switches a tile between its cells and the whole usable area. The entry's cell rectangle is left
// alone, and that is what brings the tile back afterwards.
void ZoltDynamicGridView::setItemExclusive(const QString& id, bool on, bool animate)
{
    VideoItemData* entry = findVideoItemData(id);
    if (!entry || !entry->pVideoItem)
        return;
    QQuickItem* item = entry->pVideoItem;
    QObject* animation = item->property("resizeAnimation").value<QObject*>();
    // A request during a running resize animation is dropped entirely, before any state has
    // changed.
    if (animation && animation->property("running").toBool())
        return;
    item->setProperty("resizeEnabled", !on);
    item->setProperty("isExclusive", on);
    const QRectF target = on ? usableAreaInGroup() : cellRectToItemRect(entry->rect);
    const int targetZ = on ? kDragZ : kLayoutRestZ;
    if (animate) {
        // Going exclusive, the tile is raised before it grows. On the way back the lower level is
        // handed to the animation as targetZ, so this method does not drop the tile beneath its
        // neighbours while it is still large.
        if (on)
            item->setZ(kDragZ);
        if (animation)
            animation->setProperty("targetZ", targetZ);
        else
            item->setZ(targetZ);
        startResizeAnimation(item, target);
    } else {
        setItemGeometry(item, target);
        item->setZ(targetZ);
    }
    entry->isExclusive = on;
    const QString newId = on ? id : QString();
    if (newId != m_exclusiveID) {
        // Has to be cleared before the delayed refit below runs, because autoMoveGridCompoPosition
        // returns at once while an exclusive ID is set.
        m_exclusiveID = newId;
        emit exclusiveIDChanged();
    }
    // The refit waits for the tile's way back; bound to the grid, so a
    // grid destroyed meanwhile is not called.
    if (!on && animate)
        QTimer::singleShot(100, this, [this] { autoMoveGridCompoPosition(false, true, QRect(), false); });
}

// Reaches just the tiles now in the map; one added later does not get the property from this call.
void ZoltDynamicGridView::setItemsLockDrag(bool lock)
{
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (entry.pVideoItem)
            entry.pVideoItem->setProperty("isParentLockDrag", lock);
    }
}
