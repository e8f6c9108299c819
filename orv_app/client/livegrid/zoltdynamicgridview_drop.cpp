// Drops on the grid: cameras, AI tasks, events and e-maps become tiles near
// the drop point; new camera tiles get the stream that suits their size.
#include "livegrid/zoltdynamicgridview.h"

#include "livegrid/livegridhost.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"

#include <QDebug>
#include <QMetaObject>

#include <cmath>

// Turns each QObject in the list into a record with a fresh guid. Other elements are skipped, so
// the result can be shorter than the input or empty. The records have no cell yet; placement fills
// that in.
QList<CreateItemData> ZoltDynamicGridView::recordsFromChannelList(const QVariant& list) const
{
    QList<CreateItemData> records;
    const bool keepAspect = LiveGridHost::instance()->setting("keepAspectRatio", false).toBool();
    for (const QVariant& element : list.toList()) {
        QObject* object = element.value<QObject*>();
        if (!object)
            continue;
        CreateItemData record;
        record.guid = GlobalData::instance()->createGUID();
        record.cellType = QArdunLayoutCell::Normal;
        record.channelID = object->property("channelID").toString();
        record.keepAspectRatio = keepAspect;
        records.append(record);
    }
    return records;
}

// Records that placement could not place would all land on (0, 0) with no
// geometry: only placed records become tiles.
static void dropUnplaced(QList<CreateItemData>& list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const CreateItemData& r) { return !r.placed; }), list.end());
}

static QRect unionOfRects(const QList<CreateItemData>& list)
{
    // A default QRect is null, which marks the first pass. Cells (2, 1) and (3, 2) unite to
    // columns 2 to 3 and rows 1 to 2, and an empty list gives a null rect.
    QRect area;
    for (const CreateItemData& r : list)
        area = area.isNull() ? r.rect : area.united(r.rect);
    return area;
}

QQuickItem* ZoltDynamicGridView::createMultiChannelsByDrop(int x, int y, const QVariant& qryChannelList,
                                                           const QString& subject)
{
    // Tiles of an earlier operation still being made take their cells first.
    finishPendingTiles();
    // In this mode the drop pushes existing tiles aside and creates its tiles within the call, so
    // none of the steps below apply.
    if (m_shiftMode == 1)
        return dropMultiChannels(x, y, qryChannelList);
    if (!isPointInGridArea(QPointF(x, y)))
        return nullptr;
    const QPoint start = cellAtGridPoint(QPointF(x, y));
    // The channel list is read before anything is removed, so that a drop
    // that yields no record loses no tile.
    QList<CreateItemData> list = recordsFromChannelList(qryChannelList);
    if (list.isEmpty())
        return nullptr;
    QRect replacedRect;
    bool replaced = false;
    // In this mode the drop replaces the tile under the drop cell. If the cell is free, or the
    // item found there has no guid, the drop goes on as an ordinary one.
    if (m_shiftMode == 2) {
        QList<QQuickItem*> hits;
        if (isCellOccupied(start.x(), start.y(), &hits) && !hits.isEmpty()) {
            QQuickItem* under = hits.first();
            const QString guid = under->property("guid").toString();
            if (!guid.isEmpty()) {
                // The type and the cell rect are read before onRemoveWindow, because both are
                // looked up through the tile that is about to go.
                const int type = cellTypeFromItemType(under->property("itemType").toString());
                if (const VideoItemData* entry = findVideoItemData(guid))
                    replacedRect = entry->rect;
                onRemoveWindow(guid, false);
                emit addRemoveItem(false, type, guid);
                replaced = true;
            }
        }
    }
    // Counted after a replaced tile has been removed, so the done step compares against the tiles
    // left at this point and not those before the drop.
    const int before = getItemCount();
    placeNewItems(start.x(), start.y(), list);
    // A single new tile takes over the whole rect of the one it replaces, for instance 2x2 cells,
    // overriding what placeNewItems chose. With several records the placement stands as it is.
    if (replaced && list.size() == 1) {
        CreateItemData& only = list.first();
        only.rect = replacedRect;
        only.gridPos = replacedRect.topLeft();
        only.realRect = cellRectToItemRect(replacedRect);
        only.placed = true;
    }
    dropUnplaced(list);
    if (list.isEmpty())
        return nullptr;
    autoMoveGridCompoPosition(false, true, unionOfRects(list), false);
    // The tiles come a few per turn of the event loop; each is wired as soon
    // as it exists.
    auto wire = [this, subject](CreateItemData& record) {
        // The stream is chosen for the size the tile is laid out at before
        // its player starts (onSetChannelConnect creates it): no tile plays
        // another stream first.
        QList<CreateItemData> one{record};
        // Working on a copy of the record is enough, since the chosen stream is written to the
        // item that pItem points to and not to the record.
        autoSelectStreams(one);
        invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(record.pItem));
        if (subject.isEmpty())
            QMetaObject::invokeMethod(record.pItem, "useFirstAiService");
        else
            QMetaObject::invokeMethod(record.pItem, "setAiServiceSubject", Q_ARG(QVariant, subject),
                                      Q_ARG(QVariant, QVariant()));
    };
    // Both lambdas capture by value because they can run on later turns of the event loop, when
    // the locals of this call no longer exist.
    auto done = [this, before](QList<CreateItemData>&) {
        if (before == 0)
            activateVideoItem(findTopLeftItemGuid());
        setAllVideoItemSync(false);
    };
    // The list has been moved from, so the first tile must be read through the returned records.
    const auto records = createItemsOverTurns(std::move(list), wire, done);
    return records->first().pItem;
}

// Places and wires the tiles as a live drop does, but without replacing a tile or setting an AI
// service, and ends by seeking the players to the event time.
void ZoltDynamicGridView::createMultiPlaybackChannelsByDrop(int x, int y, const QVariant& qryChannelList,
                                                            qlonglong eventTimeMs)
{
    finishPendingTiles();
    if (!isPointInGridArea(QPointF(x, y)))
        return;
    const QPoint start = cellAtGridPoint(QPointF(x, y));
    QList<CreateItemData> list = recordsFromChannelList(qryChannelList);
    if (list.isEmpty())
        return;
    const int before = getItemCount();
    placeNewItems(start.x(), start.y(), list);
    dropUnplaced(list);
    if (list.isEmpty())
        return;
    autoMoveGridCompoPosition(false, true, unionOfRects(list), false);
    auto wire = [this](CreateItemData& record) {
        QList<CreateItemData> one{record};
        autoSelectStreams(one); // before the player starts
        invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(record.pItem));
    };
    // Seeking waits until the whole batch has been made and wired, because the player to seek is
    // created by onSetChannelConnect. Records that got no item are skipped, and so are tiles
    // without a player.
    auto done = [this, before, eventTimeMs](QList<CreateItemData>& made) {
        if (before == 0)
            activateVideoItem(findTopLeftItemGuid());
        setAllVideoItemSync(false);
        for (CreateItemData& record : made) {
            if (!record.pItem)
                continue;
            // The event time is in milliseconds since the epoch; it is turned into local time for
            // the log line only, and seek gets the raw value.
            qDebug() << "seek to" << QDateTime::fromMSecsSinceEpoch(eventTimeMs).toString("yyyy/MM/dd hh:mm:ss.zzz");
            if (QObject* player = record.pItem->property("player").value<QObject*>())
                QMetaObject::invokeMethod(player, "seek", Q_ARG(qlonglong, eventTimeMs));
        }
    };
    createItemsOverTurns(std::move(list), wire, done);
}

// Handles one channel and creates its tile within the call, so the item can be wired, activated
// and sought straight away, with no callbacks.
void ZoltDynamicGridView::createPlaybackChannelByDrop(int x, int y, const QString& channelID, qlonglong eventTimeMs,
                                                      QObject* vdData)
{
    finishPendingTiles();
    if (!isPointInGridArea(QPointF(x, y)))
        return;
    const QPoint start = cellAtGridPoint(QPointF(x, y));
    CreateItemData record;
    record.guid = GlobalData::instance()->createGUID();
    record.channelID = channelID;
    record.keepAspectRatio = LiveGridHost::instance()->setting("keepAspectRatio", false).toBool();
    QList<CreateItemData> list{record};
    const int before = getItemCount();
    placeNewItems(start.x(), start.y(), list);
    dropUnplaced(list);
    if (list.isEmpty())
        return;
    autoMoveGridCompoPosition(false, true, list.first().rect, false);
    createItemsFromList(list);
    QQuickItem* item = list.first().pItem;
    if (!item)
        return;
    // The order matters: the stream id is set first, then onSetChannelConnect creates the player
    // with it, and only after that is there a player to seek.
    autoSelectStreams(list); // before the player starts
    invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
    if (before == 0)
        activateVideoItem(list.first().guid);
    setAllVideoItemSync(false);
    qDebug() << "seek to" << QDateTime::fromMSecsSinceEpoch(eventTimeMs).toString("yyyy/MM/dd hh:mm:ss.zzz");
    if (QObject* player = item->property("player").value<QObject*>())
        QMetaObject::invokeMethod(player, "seek", Q_ARG(qlonglong, eventTimeMs));
    // vdData is optional; with a null pointer the property is left as it is.
    if (vdData)
        item->setProperty("vdData", QVariant::fromValue(vdData));
}

void ZoltDynamicGridView::createEMapByDrop(int x, int y, const QString& emapID)
{
    finishPendingTiles();
    if (!isPointInGridArea(QPointF(x, y)))
        return;
    const QPoint start = cellAtGridPoint(QPointF(x, y));
    QArdunEMapCell cell;
    cell.setEmapId(emapID);
    CreateItemData record;
    record.guid = GlobalData::instance()->createGUID();
    record.cellType = QArdunLayoutCell::EMap;
    // The record points to a cell on this method's stack, so its tile has to be created before the
    // method returns. That rules out createItemsOverTurns here.
    record.pCell = &cell;
    QList<CreateItemData> list{record};
    placeNewItems(start.x(), start.y(), list);
    dropUnplaced(list);
    if (list.isEmpty())
        return;
    autoMoveGridCompoPosition(false, true, list.first().rect, false);
    createItemsFromList(list);
    QQuickItem* item = list.first().pItem;
    if (!item)
        return;
    invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
    // The count is taken after creation, so 1 means that the new tile is the only one on the grid.
    if (getItemCount() == 1)
        activateVideoItem(list.first().guid);
    updateItemsBounds();
}

void ZoltDynamicGridView::createChildItemByAutoPos(const QString& parentID, const QRectF& rcArea, int fisheyeType,
                                                   int iRegionIndex)
{
    qDebug() << "create child item, parent id:" << parentID << " Area:" << rcArea << "fisheyeViewType:" << fisheyeType
             << "iRegionIndex:" << iRegionIndex;
    // Tiles still waiting to be made count towards the limit, since finishPendingTiles turns them
    // into real ones right after. At the limit the user is notified and nothing else changes.
    if (getItemCount() + pendingTileCount() >= kMaxItemCount) {
        emit reachMaxItemCount();
        return;
    }
    finishPendingTiles();
    // The parent is looked up only once the pending tiles are finished, so the pointer is not held
    // across the creation of other tiles.
    const VideoItemData* parentEntry = findVideoItemData(parentID);
    if (!parentEntry || !parentEntry->pVideoItem)
        return;
    QQuickItem* parent = parentEntry->pVideoItem;
    CreateItemData record;
    record.guid = GlobalData::instance()->createGUID();
    const bool fisheye = parent->property("isSupportedFisheye").toBool();
    // The parent decides the kind of child: a Fisheye cell if it supports fisheye, otherwise a ROI
    // cell.
    record.cellType = fisheye ? QArdunLayoutCell::Fisheye : QArdunLayoutCell::ROI;
    record.channelID = parent->property("channelID").toString();
    record.fisheyeViewType = fisheyeType;
    // The child takes over the parent's stream id. No stream is chosen for it, and
    // autoSelectStreams would pass over both cell types anyway.
    record.streamId = parent->property("streamId").toInt();
    record.keepAspectRatio = parent->property("keepAspectRatio").toBool();
    QList<CreateItemData> list{record};
    // Placement starts from the parent's own top left cell. The value is copied here, so
    // parentEntry is no longer needed once tiles start to be created.
    const QPoint start = parentEntry->rect.topLeft();
    placeNewItems(start.x(), start.y(), list);
    dropUnplaced(list);
    if (list.isEmpty())
        return;
    autoMoveGridCompoPosition(false, true, list.first().rect, false);
    createItemsFromList(list);
    QQuickItem* child = list.first().pItem;
    if (!child)
        return;
    child->setProperty("parentCellGUID", parentID);
    child->setProperty("isROI_Child", !parentID.isEmpty());
    // Parent and child show the same player object; it must be set before onSetChannelConnect is
    // invoked for the child.
    child->setProperty("player", parent->property("player"));
    QObject* parentSurface = parent->property("surface").value<QObject*>();
    QObject* childSurface = child->property("surface").value<QObject*>();
    // Only a ROI child shares the parent's image, and only when both surfaces exist; a fisheye
    // child is linked through connectNewFisheyeChild below.
    if (!fisheye && parentSurface && childSurface)
        QMetaObject::invokeMethod(childSurface, "shareImageFrom", Q_ARG(QObject*, parentSurface));
    invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(child));
    QMetaObject::invokeMethod(this, "onFinishCreateROI_Child", Q_ARG(QVariant, QVariant::fromValue<QObject*>(parent)),
                              Q_ARG(QVariant, QVariant::fromValue<QObject*>(child)), Q_ARG(QVariant, rcArea),
                              Q_ARG(QVariant, iRegionIndex), Q_ARG(QVariant, true), Q_ARG(QVariant, false));
    if (fisheye)
        connectNewFisheyeChild(parent, child, iRegionIndex);
    updateItemsBounds();
    disableExclusiveMode();
    emit layoutCellsChanged();
}

// ---------------------------------------------------------------- stream choice

int ZoltDynamicGridView::chooseStream(QObject* item, const CreateItemData& record, float sx, float sy) const
{
    LiveGridHost* host = LiveGridHost::instance();
    QArdunChannel* channel = host->channel(record.channelID);
    // The caller takes a negative id as "leave the stream alone", so an unknown channel changes
    // nothing.
    if (!channel)
        return -1;
    // The tile's diagonal in pixels, with sx and sy as the size of one cell: 2x2 cells of 200 by
    // 150 measure 400 by 300, which gives 500.
    const double diagonal =
        std::sqrt(std::pow(record.rect.height() * double(sy), 2) + std::pow(record.rect.width() * double(sx), 2));
    const int policy = host->setting("preferVideoSizePolicy", 0).toInt();
    // A tile with child items gets the largest stream whatever the policy says, so this test has
    // to come before the one for policy 2. Values other than 1 and 2 fall through to the choice by
    // diagonal and preferred codec.
    if (item->property("childItemCount").toInt() > 0 || policy == 1)
        return channel->getLargestStreamId();
    if (policy == 2)
        return channel->getSmallestStreamId();
    return channel->getAutoSelectStreamId(int(diagonal), host->setting("preferVideoCodec", QString()).toString());
}

void ZoltDynamicGridView::autoSelectLoadedStreams(QMap<QString, CreateItemData>& map)
{
    // values() copies the records, but the copies hold the same pItem pointers, so the streams
    // still reach the tiles while the map stays unchanged.
    QList<CreateItemData> loaded = map.values();
    autoSelectStreams(loaded);
}

void ZoltDynamicGridView::autoSelectStreams(QList<CreateItemData>& list)
{
    const QRectF unit = unitRect();
    // Uses the group's target scale, or 1 when there is no group. Multiplied by the unit size it
    // gives the size of one cell on screen.
    const float scale = m_pGridAndVideoItemsGroup ? m_pGridAndVideoItemsGroup->property("targetScale").toFloat() : 1.0f;
    const float sx = scale * float(unit.width());
    const float sy = scale * float(unit.height());
    for (const CreateItemData& record : list) {
        QQuickItem* item = record.pItem;
        // Only Normal and DZ tiles that exist and have automatic choice enabled are considered;
        // the others keep their stream.
        if (!item || (record.cellType != QArdunLayoutCell::Normal && record.cellType != QArdunLayoutCell::DZ) ||
            !record.autoSelectStreamEnabled)
            continue;
        const int stream = chooseStream(item, record, sx, sy);
        // The property is written only when the id really differs, so a tile already on the right
        // stream is left alone.
        if (stream >= 0 && stream != item->property("streamId").toInt()) {
            qDebug() << "ch:" << record.channelID << "auto select stream" << stream;
            item->setProperty("streamId", stream);
        }
    }
}
