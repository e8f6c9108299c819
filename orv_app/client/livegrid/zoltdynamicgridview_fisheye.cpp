// Fisheye parents and their children in the grid: linking a child's
// dewarper with its parent's canvas (outlines one way, aiming commands the
// other), restoring the links of a saved view, hiding and showing the
// undewarped picture, and closing children.
#include "livegrid/zoltdynamicgridview.h"
#include "livegrid/fisheye/zoltfisheyecanvas.h"
#include "livegrid/fisheye/zoltcanvascontainer.h"
#include "livegrid/fisheye/zoltfisheyedewarper.h"
#include "livegrid/livegridhost.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunchannelinfo.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/zoltplayer.h"

#include <QDebug>
#include <QQmlProperty>
#include <QTimer>
#include <QVector3D>

namespace {

// Looks the dewarper up through the tile's "dewarper" property. A null tile, a missing property
// and an object of another type all come back as null, so callers may pass an unchecked item and
// test just the result.
ZoltFisheyeDewarper* dewarperOf(QQuickItem* item)
{
    return item ? qobject_cast<ZoltFisheyeDewarper*>(item->property("dewarper").value<QObject*>()) : nullptr;
}

// Same lookup for the "canvas" property, with the same null result when there is nothing usable.
ZoltCanvasContainer* canvasOf(QQuickItem* item)
{
    return item ? qobject_cast<ZoltCanvasContainer*>(item->property("canvas").value<QObject*>()) : nullptr;
}

// The four region PTZ values of a fisheye cell, set only while the
// dewarper's control is there to take them.
void applyRegionPtz(ZoltFisheyeDewarper* dewarper, const QArdunFisheyeCell* cell)
{
    // The control is tested again before each region, so the loop stops at the first region for
    // which it is gone; regions already set keep their values.
    for (int i = 0; i < 4; ++i) {
        if (!dewarper->control())
            return;
        // The array index is the region number, and pan, tilt and zoom travel as x, y and z.
        // fisheyeCellFromItem stores them in this same order, so both must change together or
        // saved views restore wrong aims.
        const QArdunFisheyeCell::PtzPosition& p = cell->ptzPositions[size_t(i)];
        dewarper->setFishEyePTZ(i, QVector3D(p.pan, p.tilt, p.zoom));
    }
}

} // namespace

// Links one dewarped child with its parent in both directions. The call may be repeated for the
// same pair: the unique flag makes Qt refuse a second identical connection, so an outline or a
// command is not delivered twice.
void ZoltDynamicGridView::connectDewarperToCanvas(QQuickItem* parent, QQuickItem* child)
{
    // Both lookups accept null, which is why they can run ahead of the check on parent and child.
    ZoltFisheyeDewarper* dewarper = dewarperOf(child);
    ZoltCanvasContainer* canvas = canvasOf(parent);
    if (!parent || !child || !dewarper || !canvas)
        return;
    // Outlines come from the decoder thread's frames and commands from the
    // pointer: both are delivered queued, one of each per pair.
    connect(dewarper, &ZoltFisheyeDewarper::sendPolygon, canvas, &ZoltCanvasContainer::onRecvPolygon,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(canvas, &ZoltCanvasContainer::onFisheyeParentModifyChild, dewarper,
            &ZoltFisheyeDewarper::onRecvFisheyeParentModifyChild,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // Comes after both connections, so that a polygon sent in answer to the refresh already finds
    // the canvas listening.
    dewarper->RefreshPolygonData();
}

// Undoes exactly the two connections made by connectDewarperToCanvas; other connections of the two
// objects stay. A signal added there has to be removed here as well.
void ZoltDynamicGridView::disconnectDewarperFromCanvas(QQuickItem* parent, QQuickItem* child)
{
    ZoltFisheyeDewarper* dewarper = dewarperOf(child);
    ZoltCanvasContainer* canvas = canvasOf(parent);
    if (!parent || !child || !dewarper || !canvas)
        return;
    disconnect(dewarper, &ZoltFisheyeDewarper::sendPolygon, canvas, &ZoltCanvasContainer::onRecvPolygon);
    disconnect(canvas, &ZoltCanvasContainer::onFisheyeParentModifyChild, dewarper,
               &ZoltFisheyeDewarper::onRecvFisheyeParentModifyChild);
}

// The parent's dewarped views all close (its dewarping method changes):
// their dewarpers stop feeding the parent's canvas and taking its commands
// before the tiles themselves go.
void ZoltDynamicGridView::onRecvFisheyeParentDewarp(const QString& parentID, const QStringList& vecChildIDStack)
{
    // Without the parent's tile there is no canvas to detach from, so nothing is done for the
    // children either.
    const auto parentEntry = m_mapVideoItemData.constFind(parentID);
    if (parentEntry == m_mapVideoItemData.cend() || !parentEntry->pVideoItem)
        return;
    // An ID with no entry or no tile is skipped by itself and the remaining children are still
    // detached. The map is not changed here.
    for (const QString& childID : vecChildIDStack) {
        const auto childEntry = m_mapVideoItemData.constFind(childID);
        if (childEntry != m_mapVideoItemData.cend() && childEntry->pVideoItem)
            disconnectDewarperFromCanvas(parentEntry->pVideoItem, childEntry->pVideoItem);
    }
}

// Restores the fisheye state of one tile from the cell with the same guid in the active view. A
// Fisheye cell is tied to its parent's tile and canvas; a VendorFisheye cell has no parent, so its
// method, mount type and aims are put on the tile itself. A missing tile, view ID, data service or
// view ends the call with a debug line and no change.
void ZoltDynamicGridView::connectFisheyeParentChild(const QString& guid)
{
    QQuickItem* child = getVideoItem(guid);
    if (!child) {
        qDebug() << "connectFisheyeParentChild videoItem is null" << guid;
        return;
    }
    const QString viewId = property("activeViewId").toString();
    if (viewId.isEmpty()) {
        qDebug() << "connectFisheyeParentChild viewId is null";
        return;
    }
    if (!m_pDataService) {
        qDebug() << "connectFisheyeParentChild m_pDataService is null";
        return;
    }
    LiveGridHost* host = LiveGridHost::instance();
    QArdunView* view = host->view(viewId);
    if (!view) {
        qDebug() << "loadGridFromView view is null" << viewId;
        return;
    }
    const QList<QArdunLayoutCell*> cells = view->cells();
    // The guid is the sole link between a saved cell and its tile. The loop does not stop at a
    // match, so each cell carrying this guid would be applied in turn.
    for (QArdunLayoutCell* cell : cells) {
        if (!cell || cell->guid() != guid)
            continue;
        ZoltFisheyeDewarper* dewarper = dewarperOf(child);
        if (cell->cellType() == QArdunLayoutCell::Fisheye) {
            // A failed cast also leaves parent null. Beyond the check below fisheyeCell is
            // therefore set, and a child whose parent has no tile stays unlinked.
            auto* fisheyeCell = qobject_cast<QArdunFisheyeCell*>(cell);
            QQuickItem* parent = fisheyeCell ? getVideoItem(fisheyeCell->parentCellId()) : nullptr;
            if (!parent)
                continue;
            // The method is found by name at run time and takes six QVariant parameters, so each
            // value is wrapped in a QVariant. Renaming it or changing its parameters still
            // compiles here; the call then just fails with a Qt warning.
            QMetaObject::invokeMethod(this, "onFinishCreateROI_Child",
                                      Q_ARG(QVariant, QVariant::fromValue<QObject*>(parent)),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject*>(child)),
                                      Q_ARG(QVariant, QRectF(0, 0, 1, 1)), Q_ARG(QVariant, 0),
                                      Q_ARG(QVariant, cell->property("keepAspectRatio")), Q_ARG(QVariant, true));
            // The link is made before the saved aims are applied, so an outline sent because of a
            // new aim can already reach the parent's canvas.
            connectDewarperToCanvas(parent, child);
            if (dewarper && fisheyeCell)
                applyRegionPtz(dewarper, fisheyeCell);
            else
                qDebug() << "(fisheyeCtrl, fisheyeCell):" << dewarper << fisheyeCell;
        } else if (cell->cellType() == QArdunLayoutCell::VendorFisheye) {
            auto* vendorCell = qobject_cast<QArdunVendorFisheyeCell*>(cell);
            if (!vendorCell)
                continue;
            // The saved method is a plain number cast to the player's enum. Renumbering that enum
            // would change what existing saved views restore to.
            if (auto* player = qobject_cast<ZoltPlayer*>(child->property("player").value<QObject*>()))
                player->setDewarpMethod(ZoltPlayer::DewarpMethodType(vendorCell->dewarpMethod()));
            // fisheyeCellFromItem reads this same property back when a view is saved.
            child->setProperty("iFishEyeViewType", vendorCell->fisheyeViewType());
            if (dewarper) {
                // Layout cells keep no mount type: the channel's fisheye
                // information has it, as the tile reads it for itself.
                int mount = child->property("iMountType").toInt();
                // The tile's own mount type is the fallback. It is replaced only when the channel
                // is found and has fisheye information.
                if (QArdunChannel* channel = host->channel(child->property("channelID").toString()))
                    if (QArdunFisheyeInfo* info = channel->fisheyeInfo())
                        mount = info->mountType();
                dewarper->setFisheyeMountType(mount);
                dewarper->setDewarped(true);
                applyRegionPtz(dewarper, vendorCell);
                {
                    // A control not yet initialised drops these, and one
                    // without the cell's view refuses to dewarp: the tile
                    // gives them again, with the view, once it is ready.
                    QVariantList ptz;
                    // Built from the cell rather than read back from the dewarper, because
                    // applyRegionPtz sets nothing while there is no control.
                    for (const QArdunFisheyeCell::PtzPosition& p : vendorCell->ptzPositions)
                        ptz.append(QVector3D(p.pan, p.tilt, p.zoom));
                    QMetaObject::invokeMethod(child, "restoreVendorDewarpWhenReady", Q_ARG(QVariant, mount),
                                              Q_ARG(QVariant, ptz));
                }
            }
            // View type 0 leaves the property as it is; it is not switched off here.
            if (vendorCell->fisheyeViewType() != 0)
                child->setProperty("isShowPTZControl", true);
        }
    }
}

// Hides the undewarped picture without closing its tile. The map entry keeps its cell rectangle
// and the item its position, which showOriginalFisheye later uses to try the old place first.
void ZoltDynamicGridView::hideOriginalFisheye(const QString& guid)
{
    VideoItemData* entry = findVideoItemData(guid);
    if (!entry) {
        qDebug() << "hide original fisheye process error. Can't get data. guid" << guid;
        return;
    }
    if (!entry->pVideoItem) {
        qDebug() << "hide original fisheye process error. Can't get pointer. guid" << guid;
        return;
    }
    qDebug() << "hide original fisheye cell:" << guid << "ch:" << entry->channelID;
    // Entry and item are both marked before the refit and the signal, so whoever reacts to
    // layoutCellsChanged reads the new state.
    entry->cellType = QArdunLayoutCell::HideOriginalFisheye;
    entry->pVideoItem->setProperty("isHideOriginalFisheye", true);
    entry->pVideoItem->setVisible(false);
    autoMoveGridCompoPosition(false, true, QRect(), false);
    updateItemsBounds();
    emit layoutCellsChanged();
}

// Brings a hidden picture back, to its old place if that is still free and otherwise to another
// cell at the size of a single cell. The position is settled before the item becomes visible and
// before the animation gets its targets.
void ZoltDynamicGridView::showOriginalFisheye(const QString& guid)
{
    VideoItemData* entry = findVideoItemData(guid);
    if (!entry) {
        qDebug() << "show original fisheye process error. Can't get data. guid" << guid;
        return;
    }
    QQuickItem* item = entry->pVideoItem;
    if (!item) {
        qDebug() << "show original fisheye process error. Can't get pointer. guid" << guid;
        return;
    }
    qDebug() << "show original fisheye cell:" << guid << "ch:" << entry->channelID;
    // The old place is taken from the item itself, which hiding left untouched. The tile is
    // excluded from the test so that it cannot collide with itself.
    const QSizeF size(item->property("scaledWidth").toDouble(), item->property("scaledHeight").toDouble());
    const QRectF area = snapItemRect(size, item->x(), item->y());
    if (intersectsVisibleItem(area, {item})) {
        // Its old place is taken: the first free cell of the auto-position
        // order from the content's top-left, one cell large.
        const QPoint origin = contentCellBounds().topLeft();
        // Starts as the content's top-left cell and keeps that value if no candidate turns out to
        // be free.
        QPoint cell = origin;
        const int last = m_iMaxColIdx * m_iMaxRowIdx;
        // The end is inclusive: with highest column and row index 3 the limit is 9, so ten
        // candidates, 0 to 9, are tried.
        for (int i = 0; i <= last; ++i) {
            const QPoint candidate = origin + autoPosOffset(i);
            if (!isCellOccupied(candidate.x(), candidate.y())) {
                cell = candidate;
                break;
            }
        }
        const QRectF unit = unitRect();
        // The cell rectangle and the item's geometry have to describe the same place, since later
        // relayouts work from the rectangle. A tile that covered several cells gives up its former
        // size here.
        entry->rect = QRect(cell, QSize(1, 1));
        item->setX(cell.x() * unit.width());
        item->setY(cell.y() * unit.height());
        item->setProperty("scaledWidth", unit.width());
        item->setProperty("scaledHeight", unit.height());
    }
    entry->cellType = QArdunLayoutCell::Normal;
    item->setProperty("isHideOriginalFisheye", false);
    item->setVisible(true);
    // The animation needs the final position, which may have just changed. A tile without a
    // createAnimation object simply appears.
    if (QObject* animation = item->property("createAnimation").value<QObject*>()) {
        animation->setProperty("targetX", item->x());
        animation->setProperty("targetY", item->y());
        // Scale 0 keeps the tile from being seen at full size during the wait before the animation
        // starts.
        item->setScale(0);
        // The timer is bound to the grid, but the animation can be destroyed with its tile during
        // the wait. The guard then turns null and the call is skipped.
        QPointer<QObject> guard(animation);
        QTimer::singleShot(animation->property("duration").toInt(), this, [guard] {
            if (guard)
                QMetaObject::invokeMethod(guard, "start");
        });
    }
    autoMoveGridCompoPosition(false, true, QRect(), false);
    updateItemsBounds();
    emit layoutCellsChanged();
}

// Closes a child by switching its state, which leaves the actual removal to whatever the tile does
// in that state. A parent that can no longer be found counts as not closing, so the child takes
// the ordinary "delete" state.
void ZoltDynamicGridView::onROI_ParentCloseChild(const QString& id)
{
    QQuickItem* child = getVideoItem(id);
    if (!child)
        return;
    const QQuickItem* parent = getVideoItem(child->property("parentCellGUID").toString());
    // The shorter duration has to be set before the state changes, or a closing animation started
    // by that change would already run with the old one.
    if (parent && parent->state() == QLatin1String("delete")) {
        // The parent is closing too: the child goes quickly with it.
        if (QObject* animation = child->property("closeAnimation").value<QObject*>())
            animation->setProperty("duration", 100);
        child->setState(QStringLiteral("manualDelete"));
    } else {
        child->setState(QStringLiteral("delete"));
    }
}

// Builds the cell to save from a live tile, the counterpart of connectFisheyeParentChild. The new
// cell is given no owner here, so the caller takes it over. parentGuid counts only for a
// non-vendor cell.
QArdunLayoutCell* ZoltDynamicGridView::fisheyeCellFromItem(QQuickItem* item, bool vendor, const QString& parentGuid)
{
    ZoltFisheyeDewarper* dewarper = dewarperOf(item);
    // Tested before anything is allocated, so the null return leaves no cell behind.
    if (!dewarper)
        return nullptr;
    QArdunFisheyeCell* cell = nullptr;
    if (vendor) {
        auto* vendorCell = new QArdunVendorFisheyeCell;
        vendorCell->setDewarpMethod(item->property("fisheyeDewarpMethod").toInt());
        cell = vendorCell;
    } else {
        cell = new QArdunFisheyeCell;
        cell->setParentCellId(parentGuid);
    }
    cell->loadFromItem(item);
    cell->setFisheyeViewType(item->property("iFishEyeViewType").toInt());
    // The same four regions that applyRegionPtz writes, read back as x, y, z into pan, tilt, zoom.
    for (int i = 0; i < 4; ++i) {
        const QVector3D ptz = dewarper->getFishEyePTZ(i);
        cell->ptzPositions[size_t(i)] = {ptz.x(), ptz.y(), ptz.z()};
    }
    return cell;
}

// Links a freshly created child and, for a region index of 0 or more, aims it. A negative index or
// a dewarper without control still gets the link but keeps its current aim.
void ZoltDynamicGridView::connectNewFisheyeChild(QQuickItem* parent, QQuickItem* child, int regionIndex)
{
    connectDewarperToCanvas(parent, child);
    ZoltFisheyeDewarper* dewarper = dewarperOf(child);
    if (!dewarper || !dewarper->control() || regionIndex < 0)
        return;
    constexpr int kRegionCount = 12;
    // The index picks one of twelve regions, and the aim also depends on the mount type, so that
    // has to be set on the dewarper beforehand. Just the dewarper's region 0 receives it.
    dewarper->setFishEyePTZ(0, dewarper->getPtzByRegionIdx(regionIndex, kRegionCount, dewarper->fisheyeMountType()));
}
