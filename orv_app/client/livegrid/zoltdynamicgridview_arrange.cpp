// Arranging tiles: stepping the active tile in reading order (and on to the
// neighbouring source at either end), animated moves, the compact sort, the
// auto-shift drop and resize that push other tiles aside, and the "opened"
// user actions of what the grid shows.
#include "livegrid/zoltdynamicgridview.h"

#include "livegrid/livegridhost.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "serverautonomy/qardunuseractionlog.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaObject>
#include <QPropertyAnimation>

#include <climits>
#include <cmath>
#include <map>

namespace {

constexpr int kMoveMs = 150;
constexpr int kRestZ = 2;

// Columns of a compact block of n tiles or cells.
int blockColumns(int n)
{
    if (n == 2 || n == 3)
        return 2;
    // The ceiling of the square root keeps the block near square: 5 tiles give ceil(2.24) = 3
    // columns and so two rows. The lower bound of 1 covers n = 0, which would otherwise give no
    // column at all.
    return std::max(1, int(std::ceil(std::sqrt(double(n)))));
}

using CellKey = std::pair<int, int>; // (row, column)

} // namespace

// ---------------------------------------------------------------- stepping

void ZoltDynamicGridView::stepActiveSource(bool next)
{
    // The four ids are tried in a fixed order, view, camera, layout, e-map, and the first one that
    // is not empty decides which signal goes out. At most one signal is emitted per call, and none
    // when all four are empty.
    const QString view = property("activeViewId").toString();
    if (!view.isEmpty()) {
        emit loadNextPrevView(view, next);
        return;
    }
    const QString camera = property("activeCameraId").toString();
    if (!camera.isEmpty()) {
        emit loadNextPrevCamera(camera, next);
        return;
    }
    const QString layout = property("activeLayoutId").toString();
    if (!layout.isEmpty()) {
        emit loadNextPrevLayout(layout, next);
        return;
    }
    const QString emap = property("activeEmapId").toString();
    if (!emap.isEmpty())
        emit loadNextPrevEmap(emap, next);
}

// Builds a map keyed by (row, column), so iterating it visits the tiles in reading order, then
// moves one entry from the active tile. Stepping past either end, or stepping an empty grid, is
// handed to stepActiveSource.
void ZoltDynamicGridView::changeActiveVideoItem(bool next)
{
    if (m_mapVideoItemData.isEmpty()) {
        stepActiveSource(next);
        return;
    }
    qDebug() << "change active video item" << next;
    QQuickItem* current = getVideoItem(m_activeVideoItemID);
    if (!current)
        current = m_mapVideoItemData.first().pVideoItem;
    if (!current) {
        qDebug() << "error!!! video item is nullptr";
        return;
    }
    // Taking the same origin off each key leaves their order unchanged; the keys are just relative
    // to the top left of the matrix.
    const QPoint origin = matrixRect().topLeft();
    std::map<CellKey, QString> order;
    CellKey currentKey;
    // A separate flag is needed because a default CellKey is (0, 0), which is also the valid key
    // of a tile at the origin.
    bool found = false;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        const CellKey key{entry.rect.top() - origin.y(), entry.rect.left() - origin.x()};
        order[key] = entry.guid;
        if (entry.pVideoItem == current) {
            currentKey = key;
            found = true;
        }
    }
    auto it = found ? order.find(currentKey) : order.end();
    if (it == order.end()) {
        qDebug() << "not found active item data. can't active next/prev video item.";
        return;
    }
    if (next) {
        // The iterator is advanced before the test, so on the last tile it reaches end() and the
        // source changes instead of a tile being activated.
        if (++it == order.end())
            stepActiveSource(true);
        else
            activateVideoItem(it->second);
    } else {
        // begin() has no predecessor, so it must be tested before std::prev is used.
        if (it == order.begin())
            stepActiveSource(false);
        else
            activateVideoItem(std::prev(it)->second);
    }
}

// ---------------------------------------------------------------- moving and sorting

void ZoltDynamicGridView::moveItem(const QString& guid, int idxX, int idxY, bool skipClearStartAni)
{
    VideoItemData* entry = findVideoItemData(guid);
    if (!entry) {
        qDebug() << "can't found item in dynamic grdi view in move item:" << guid;
        return;
    }
    QQuickItem* item = entry->pVideoItem;
    if (!item) {
        qDebug() << "video item is null in move item";
        return;
    }
    // A request that comes while the group is still running is dropped whole: neither the item nor
    // its cell rect changes.
    if (m_moveAnimation.state() == QAbstractAnimation::Running)
        return;
    // With skipClearStartAni set, the caller owns the batch: it clears the group once, calls
    // moveItem for each tile, then starts the group, so that all the tiles move together. Without
    // it, this call clears and starts the group for the one tile.
    if (!skipClearStartAni)
        m_moveAnimation.clear();
    const QRectF unit = unitRect();
    // The start point comes from the stored cell rect, not from the item's present geometry.
    const QRectF from = cellRectToItemRect(entry->rect);
    auto animate = [&](const char* property, double start, double end) {
        auto* animation = new QPropertyAnimation(item, property);
        animation->setDuration(kMoveMs);
        animation->setStartValue(start);
        animation->setEndValue(end);
        m_moveAnimation.addAnimation(animation);
    };
    // An axis gets an animation only when its index changes, so a purely horizontal move adds one
    // and a move to the same cell adds none. The end point is the index times the unit size:
    // column 3 with a unit width of 200 ends at x = 600.
    if (idxX != entry->rect.left())
        animate("x", from.x(), idxX * unit.width());
    if (idxY != entry->rect.top())
        animate("y", from.y(), idxY * unit.height());
    if (!skipClearStartAni)
        m_moveAnimation.start();
    // The cell rect takes its target at once, while the item needs kMoveMs to get there. Code that
    // reads the rects during the animation therefore already sees the final layout.
    entry->rect.moveTopLeft(QPoint(idxX, idxY));
    autoMoveGridCompoPosition(false, true, QRect(), false);
}

void ZoltDynamicGridView::autoSortAllItemPos()
{
    if (m_mapVideoItemData.size() < 2)
        return;
    // The map sorts by row and then by column, so the tiles are packed in the order they are read
    // now. Entries without an item are left out and do not count towards the number of columns.
    std::map<CellKey, QString> ordered;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (entry.pVideoItem)
            ordered[{entry.rect.top(), entry.rect.left()}] = entry.guid;
    }
    const int columns = blockColumns(int(ordered.size()));
    QPoint slot(0, 0);
    // Steps one cell to the right and wraps to the start of the next row: with 3 columns, (2, 0)
    // is followed by (0, 1).
    auto advance = [&] { slot = slot.x() + 1 < columns ? QPoint(slot.x() + 1, slot.y()) : QPoint(0, slot.y() + 1); };
    QList<QPair<QString, QRect>> placed;
    for (const auto& [key, guid] : ordered) {
        // Only the top left corner is changed later, so each tile keeps its size. The lambda below
        // captures r by reference and so tests the position last tried.
        QRect r = m_mapVideoItemData.value(guid).rect;
        auto taken = [&] {
            for (const auto& p : std::as_const(placed))
                if (p.second.intersects(r))
                    return true;
            return false;
        };
        r.moveTopLeft(slot);
        // Slots covered by an earlier, larger tile are passed over. With 4 tiles there are 2
        // columns; if the first is 2x2 at (0, 0), the second tries (1, 0), (0, 1) and (1, 1) and
        // settles at (0, 2). The loop ends because the slot finally drops below everything placed.
        while (taken()) {
            advance();
            r.moveTopLeft(slot);
        }
        placed.append({guid, r});
        advance();
    }
    // The group must be emptied here, since moveItem is called below in batch mode and then
    // neither clears nor starts it.
    m_moveAnimation.clear();
    for (const auto& [guid, r] : std::as_const(placed)) {
        // Tiles already in their slot are not moved, so sorting a sorted grid leaves the group
        // empty and neither starts it nor emits layoutCellsChanged.
        if (m_mapVideoItemData.value(guid).rect.topLeft() != r.topLeft())
            moveItem(guid, r.left(), r.top(), true);
    }
    if (m_moveAnimation.animationCount() > 0) {
        m_moveAnimation.start();
        emit layoutCellsChanged();
    }
}

// ---------------------------------------------------------------- auto shift

bool ZoltDynamicGridView::placeItemsAsBlock(int col, int row, QList<CreateItemData>& list)
{
    if (list.isEmpty())
        return false;
    qDebug() << "create item start grid idx:" << QPoint(col, row);
    if (col > kIndexLimit || row > kIndexLimit)
        return false;
    const int w = blockColumns(int(list.size()));
    QPoint p(col, row);
    // Both limits are inclusive and apply to rows as well as columns; negative indexes down to
    // -kIndexLimit are valid cells.
    auto inRange = [](const QPoint& c) {
        return c.x() >= -kIndexLimit && c.x() <= kIndexLimit && c.y() >= -kIndexLimit && c.y() <= kIndexLimit;
    };
    for (CreateItemData& record : list) {
        // Stops at the first cell out of range. Records handled before it keep their cells and
        // their placed flag, so a false result can still mean a partly placed block; callers have
        // to look at the flag of each record.
        if (!inRange(p))
            return false;
        record.rect = QRect(p, QSize(1, 1));
        record.realRect = cellRectToItemRect(record.rect);
        record.gridPos = p;
        record.placed = true;
        qDebug() << "create item at" << p;
        // The row and column are about to hold a tile, so they are taken off the lists of inserted
        // rows and columns.
        m_listInsertedRow.removeAll(p.y());
        m_listInsertedCol.removeAll(p.x());
        // Wraps at the block's own width and returns to its first column: three records dropped at
        // column 5 take (5, row), (6, row) and (5, row + 1).
        p = p.x() + 1 < col + w ? QPoint(p.x() + 1, p.y()) : QPoint(col, p.y() + 1);
    }
    return true;
}

// Splits the tiles by whether they start left of the area, then shifts each group outwards as a
// whole by its worst overlap, which keeps the distances inside a group. Rows play no part: tiles
// above or below the area move along with their group.
void ZoltDynamicGridView::makeRoomForArea(const QRect& area)
{
    m_moveAnimation.clear();
    QList<QPair<QString, QRect>> lefts, rights;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (!entry.pVideoItem)
            continue;
        (entry.rect.left() < area.left() ? lefts : rights).append({entry.guid, entry.rect});
    }
    // A gap is the number of free columns between tile and area, negative on overlap; the extra 1
    // is there because QRect::right() is the last column inside. With the area on columns 4 to 5,
    // a left tile ending at column 4 gives 4 - 4 - 1 = -1, so the left group moves one column
    // left.
    int leftGap = INT_MAX, rightGap = INT_MAX;
    for (const auto& t : std::as_const(lefts))
        leftGap = std::min(leftGap, area.left() - t.second.right() - 1);
    for (const auto& t : std::as_const(rights))
        rightGap = std::min(rightGap, t.second.left() - area.right() - 1);
    const bool moveLeft = !lefts.isEmpty() && leftGap < 0;
    const bool moveRight = !rights.isEmpty() && rightGap < 0;
    if (moveLeft) {
        for (const auto& t : std::as_const(lefts))
            moveItem(t.first, t.second.left() + leftGap, t.second.top(), true);
    }
    if (moveRight) {
        // Subtracting the negative gap moves the group right: a tile starting at column 4 beside
        // an area ending at column 5 has gap -2 and goes to column 6. The targets come from the
        // copied rects, which moveItem does not alter.
        for (const auto& t : std::as_const(rights))
            moveItem(t.first, t.second.left() - rightGap, t.second.top(), true);
    }
    if (moveLeft || moveRight)
        m_moveAnimation.start();
}

// Lays the records out as a block at the drop cell, pushes existing tiles aside if needed, then
// creates the new tiles. Returns the item of the first placed record, or null when the point is
// off the grid or nothing could be placed.
QQuickItem* ZoltDynamicGridView::dropMultiChannels(int x, int y, const QVariant& channelList)
{
    if (!isPointInGridArea(QPointF(x, y)))
        return nullptr;
    QList<CreateItemData> list = recordsFromChannelList(channelList);
    if (list.isEmpty())
        return nullptr;
    // Taken before any tile is created, because it decides below whether a tile has to be made
    // active.
    const bool wasEmpty = m_mapVideoItemData.isEmpty();
    const QPoint start = cellAtGridPoint(QPointF(x, y));
    placeItemsAsBlock(start.x(), start.y(), list);
    // As with the other arrangements, only records that got a cell become
    // tiles.
    list.erase(std::remove_if(list.begin(), list.end(), [](const CreateItemData& r) { return !r.placed; }), list.end());
    if (list.isEmpty())
        return nullptr;
    QRect area;
    for (const CreateItemData& r : std::as_const(list))
        area = area.isNull() ? r.rect : area.united(r.rect);
    for (const CreateItemData& r : std::as_const(list)) {
        // One occupied cell is enough: makeRoomForArea clears the whole block in a single pass, so
        // the loop stops after the first hit.
        if (isCellOccupied(r.rect.left(), r.rect.top())) {
            makeRoomForArea(area);
            break;
        }
    }
    autoMoveGridCompoPosition(false, true, area, false);
    createItemsFromList(list);
    autoSelectStreams(list); // before the players start
    for (CreateItemData& record : list) {
        if (record.pItem)
            invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(record.pItem));
    }
    if (wasEmpty)
        activateVideoItem(findTopLeftItemGuid());
    setAllVideoItemSync(false);
    return list.first().pItem;
}

// Snaps the item to whole cells, pushes aside what the new rect covers and only then stores the
// rect. The resize flags of the edges being dragged must still be set, since they decide which
// tiles are pushed.
void ZoltDynamicGridView::finishItemResize(const QString& guid)
{
    VideoItemData* entry = findVideoItemData(guid);
    if (!entry || !entry->pVideoItem)
        return;
    QQuickItem* item = entry->pVideoItem;
    const QRect boundsBefore = contentCellBounds();
    const QRect old = entry->rect;
    // Comes before the range check, so the stacking order is also put back when the resize is
    // refused.
    item->setZ(kRestZ);
    const QRect cells = itemRectToCellRect(itemGeometry(item));
    const QRectF snapped = cellRectToItemRect(cells);
    const bool inRange = cells.left() >= -kIndexLimit && cells.right() <= kIndexLimit && cells.top() >= -kIndexLimit &&
                         cells.bottom() <= kIndexLimit;
    if (!inRange) {
        // The stored cell rect has not been touched yet, so restoring the geometry from the start
        // of the resize is enough to undo it.
        setItemGeometry(item, entry->resizeStartRect);
        return;
    }
    if (intersectsVisibleItem(snapped, {item})) {
        // For pushAsideForResize the record carries both states: rect holds the new cells and
        // areaRect the old ones.
        CreateItemData record;
        record.guid = guid;
        record.channelID = entry->channelID;
        record.rect = cells;
        record.areaRect = old;
        m_moveAnimation.clear();
        pushAsideForResize(record, m_bResizeLeft, m_bResizeTop, m_bResizeRight, m_bResizeBottom);
        m_moveAnimation.start();
    }
    entry->rect = cells;
    setItemGeometry(item, snapped);
    removeInsertedRowColsUnder(item);
    // The bounds are compared after the neighbours have been pushed, so a change caused by them
    // counts as well as one caused by the resized tile.
    if (contentCellBounds() != boundsBefore)
        autoMoveGridCompoPosition(false, true, QRect(), false);
    if (cells != old)
        emit layoutCellsChanged();
    if (entry->cellType == QArdunLayoutCell::WebBrowser)
        QMetaObject::invokeMethod(item, "resetWebViewRatio");
}

// Sorts each other tile into at most one class by where it lies relative to the old rect, and
// shifts it by as much as the dragged edges moved. The caller must clear m_moveAnimation before
// and start it after, as the moves are issued in batch mode.
void ZoltDynamicGridView::pushAsideForResize(CreateItemData& rec, bool left, bool top, bool right, bool bottom)
{
    const QRect o = rec.areaRect, n = rec.rect;
    // Edge shifts in cells, positive to the right and downwards. Growing columns 2 to 3 into 2 to
    // 5 gives dR = 2, so a tile at column 4 in the same rows goes to column 6.
    const int dR = n.right() - o.right(), dL = n.left() - o.left();
    const int dT = n.top() - o.top(), dB = n.bottom() - o.bottom();
    // The classes in the order they are tried, each with the group its moves
    // are issued in and the shift it applies.
    struct Class {
        int group, dx, dy;
    };
    auto classify = [&](const QRect& t, Class* out) {
        // These hold only when the tile's full row or column span lies within that of the old
        // rect; a tile that reaches beyond it can still be caught through hit.
        const bool rows = t.top() >= o.top() && t.bottom() <= o.bottom();
        const bool cols = t.left() >= o.left() && t.right() <= o.right();
        const bool hit = n.intersects(t);
        // This table and match run in parallel: match[i] selects table[i], so an entry added to or
        // moved in one needs the same change in the other. The last four entries repeat the side
        // shifts for tiles that stick out of the old span but overlap the new rect.
        const Class table[] = {{0, dR, dT}, {1, dR, dB}, {2, dL, dT}, {3, dL, dB}, {4, dR, 0}, {5, dL, 0},
                               {6, 0, dB},  {7, 0, dT},  {4, dR, 0},  {5, dL, 0},  {6, 0, dB}, {7, 0, dT}};
        const bool match[] = {
            right && t.left() > o.right() && top && t.bottom() < o.top(),
            right && t.left() > o.right() && bottom && t.top() > o.bottom(),
            left && t.left() < o.left() && top && t.bottom() < o.top(),
            left && t.left() < o.right() && bottom && t.top() > o.bottom(),
            right && t.left() >= o.right() && rows,
            left && t.right() <= o.left() && rows,
            bottom && t.top() >= o.bottom() && cols,
            top && t.bottom() <= o.top() && cols,
            right && t.left() >= o.right() && hit,
            left && t.right() <= o.left() && hit,
            bottom && t.top() >= o.bottom() && hit,
            top && t.bottom() <= o.top() && hit,
        };
        // The first match wins, so the corner classes take precedence over the side classes. With
        // no match, out is left untouched and the tile stays where it is.
        for (int i = 0; i < 12; ++i) {
            if (match[i]) {
                *out = table[i];
                return true;
            }
        }
        return false;
    };
    struct Move {
        QString guid;
        QPoint to;
    };
    // All targets are worked out before the first moveItem call, which rewrites the rects read
    // here. There is one list for each group number in the table, 0 to 7.
    QList<Move> groups[8];
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (!entry.pVideoItem || entry.guid == rec.guid)
            continue;
        Class c{};
        if (classify(entry.rect, &c))
            groups[c.group].append({entry.guid, entry.rect.topLeft() + QPoint(c.dx, c.dy)});
    }
    for (const QList<Move>& group : groups) {
        for (const Move& m : group)
            moveItem(m.guid, m.to.x(), m.to.y(), true);
    }
}

// ---------------------------------------------------------------- user actions and icons

void ZoltDynamicGridView::recordSnapshotAction(const QString& channelID)
{
    LiveGridHost* host = LiveGridHost::instance();
    QObject* log = host->keptUserActionLog();
    if (!log)
        return;
    QArdunChannel* channel = host->channel(channelID);
    if (!channel) {
        qWarning() << "ERROR!!! get channel data error with snapshot log process." << channelID;
        return;
    }
    // An empty format, or no data service, falls back to yyyy/MM/dd; the time of day is appended
    // in either case.
    const QString format = m_pDataService ? m_pDataService->dateFormat() : QString();
    const QString time =
        QDateTime::currentDateTime().toString((format.isEmpty() ? QStringLiteral("yyyy/MM/dd") : format) + " hh:mm:ss");
    // The index is raised by one for display, so index 0 with the name Lobby is logged as 1.Lobby.
    LiveGridHost::recordUserAction(
        log, host->isFederate() ? QArdunUserActionLog::CenterSnapshotDownload : QArdunUserActionLog::SnapshotDownload,
        {host->username(), QString::number(channel->channelIndex() + 1) + "." + channel->channelName(), time},
        channelID);
}

void ZoltDynamicGridView::recheckAllUserActionResource()
{
    LiveGridHost* host = LiveGridHost::instance();
    // Without a data service the log is taken as null and the method ends here, which is why
    // emapTable() can be reached further down without another check.
    QObject* log = m_pDataService ? host->keptUserActionLog() : nullptr;
    if (!log)
        return;
    const bool federate = host->isFederate();
    auto record = [log](int action, const QStringList& args, const QString& resource) {
        LiveGridHost::recordUserAction(log, action, args, resource);
    };
    const QString viewId = property("activeViewId").toString();
    if (QArdunView* view = viewId.isEmpty() ? nullptr : host->view(viewId))
        record(federate ? QArdunUserActionLog::CenterOpenView : QArdunUserActionLog::OpenView,
               {host->username(), view->viewName()}, viewId);
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        QQuickItem* item = entry.pVideoItem;
        if (!item)
            continue;
        const int t = entry.cellType;
        if (t == QArdunLayoutCell::Normal || t == QArdunLayoutCell::VendorFisheye || t == QArdunLayoutCell::DZ ||
            t == QArdunLayoutCell::HideOriginalFisheye || t == QArdunLayoutCell::Event) {
            QArdunChannel* channel = host->channel(entry.channelID);
            if (!channel)
                continue;
            const bool playback = item->property("isPlayback").toBool();
            const bool removed = item->property("isRemoved").toBool();
            // A live tile of a removed channel is not recorded, whereas a playback tile of one
            // still is.
            if (!playback && removed)
                continue;
            const QString number = QString::number(channel->channelIndex() + 1);
            // A removed channel is written name first, as in "Lobby 3", and an existing one number
            // first, as in "3.Lobby".
            const QString label =
                removed ? channel->channelName() + " " + number : number + "." + channel->channelName();
            if (playback)
                record(federate ? QArdunUserActionLog::CenterOpenPlayback : QArdunUserActionLog::OpenPlayback,
                       {host->username(), label}, entry.channelID);
            else
                record(federate ? QArdunUserActionLog::CenterOpenLive : QArdunUserActionLog::OpenLive,
                       {host->username(), label}, entry.channelID);
        } else if (t == QArdunLayoutCell::EMap) {
            const QString emapId = item->property("emapId").toString();
            if (QArdunEMap* emap = m_pDataService->emapTable().value(emapId))
                record(federate ? QArdunUserActionLog::CenterOpenEmap : QArdunUserActionLog::OpenEmap,
                       {host->username(), emap->name()}, emapId);
        }
    }
}

void ZoltDynamicGridView::showAllVideoItemPlayPauseIcon()
{
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        // A tile with no player yields a null pointer here and is passed over.
        if (entry.pVideoItem && entry.pVideoItem->property("player").value<QObject*>())
            QMetaObject::invokeMethod(entry.pVideoItem, "showPlayPauseIcon");
    }
}
