// Views in the grid (load and save), the grid's queries and clearing, the
// active, exclusive and locked tiles, the operations for automation, and the
// members whose features other parts of the live view build.
#include "livegrid/zoltdynamicgridview.h"

#include "livegrid/fisheye/zoltcanvascontainer.h"
#include "livegrid/fisheye/zoltfisheyecanvas.h"
#include "livegrid/livegridhost.h"
#include "livegrid/tilesnapshot.h"

#include "serverautonomy/qardunuseractionlog.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/starttrace.h"
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltvideosurface.h"

#include "dataservice/zoltdataservice.h"

#include <QVector3D>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QHash>
#include <QMetaObject>
#include <QMetaProperty>
#include <QUuid>

#include <cmath>

namespace {

// Guids made here are 32 upper-case hex digits with neither braces nor hyphens, which is what
// QUuid::Id128 yields before toUpper. Tiles are looked up by the exact string, so any other place
// that makes a guid has to keep it in one form from then on.
QString newGuid()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// The kinds that play a stream of their own and so carry a stream choice. VendorFisheye is left
// out, as is a Fisheye cell without a parent: createItemFromCell turns both into Normal in the
// record, so callers that come after it should test record.cellType, not the cell's own type.
bool isCameraKind(int type)
{
    return type == QArdunLayoutCell::Normal || type == QArdunLayoutCell::DZ ||
           type == QArdunLayoutCell::HideOriginalFisheye;
}

// Brings `target` to the values of `fresh`, a cell of the same class and
// tile made from the tile as it is now; each property that changes emits its
// signal. The fisheye regions are no property and are copied as they are.
void updateCell(QArdunLayoutCell* target, const QArdunLayoutCell* fresh)
{
    // The meta object of the concrete class also lists the properties inherited from the base
    // cells, so a property added to any cell class is copied without a change here, provided it is
    // declared writable.
    const QMetaObject* meta = fresh->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable() && qstrcmp(property.name(), "objectName") != 0)
            property.write(target, property.read(fresh));
    }
    // cellFromItem gives its cells an empty description, so a cell that goes through here ends
    // with an empty one too.
    target->setDescription(fresh->description());
    // The static_cast holds only because both cells are of one class: the cast of target proves
    // the type of target alone. rebuildLayoutCells compares the two meta objects before it calls
    // this.
    if (auto* regions = qobject_cast<QArdunFisheyeCell*>(target))
        regions->ptzPositions = static_cast<const QArdunFisheyeCell*>(fresh)->ptzPositions;
}

} // namespace

// ---------------------------------------------------------------- loading

void ZoltDynamicGridView::loadGridFromView(const QString& id, bool logView, bool skipActvieFirstItem)
{
    // Loading runs in three steps: this method prepares the scale, the place and the lock, a tile
    // batch makes the cells one by one through createItemFromCell, and finishViewLoad links, fits
    // and activates. For a view without linked children the method may return before the tiles
    // exist.
    if (!m_pDataService) {
        qDebug() << "loadGridFromView m_pDataService is null" << id;
        return;
    }
    LiveGridHost* host = LiveGridHost::instance();
    QArdunView* view = host->view(id);
    if (!view) {
        qDebug() << "loadGridFromView view is null" << id;
        return;
    }
    // An earlier load or drop still under way is completed first. Its finishing step resets
    // m_loadStreamScale to 0, and would take the scale away from this load if it ran later.
    finishPendingTiles();
    // Without an audit object the view still loads, only unlogged.
    if (QObject* log = logView ? host->keptUserActionLog() : nullptr)
        LiveGridHost::recordUserAction(
            log, host->isFederate() ? QArdunUserActionLog::CenterOpenView : QArdunUserActionLog::OpenView,
            {host->username(), view->viewName()}, view->viewID());
    view->backupLayoutData(false);
    // Rows and columns of the previous view are forgotten. The last row and column of the new one
    // are then inserted, so that a view keeps its full size where its edge has no tile: with 4
    // rows, row index 3 is inserted. A size of -9999 means none was stored (saveGridToView writes
    // it when it drops a template), and nothing is inserted.
    m_listInsertedRow.clear();
    m_listInsertedCol.clear();
    if (view->rows() != -9999)
        addInsertedRow(std::max(view->rows() - 1, 0));
    if (view->cols() != -9999)
        addInsertedCol(std::max(view->cols() - 1, 0));
    qDebug().noquote() << QStringLiteral("Load view: %1 cols: %2 row: %3 cellNum: %4 %5")
                              .arg(view->viewName())
                              .arg(view->cols())
                              .arg(view->rows())
                              .arg(view->cells().size())
                              .arg(id);
    // What the load gathers while its tiles are made, a few per turn of the
    // event loop, and uses once the last one exists.
    struct Load {
        // Guarded pointers, because the event loop runs between two turns and a cell may be
        // deleted meanwhile; it then reads as null and is passed over.
        QList<QPointer<QArdunLayoutCell>> cells;
        int next = 0;
        QMap<QString, CreateItemData> cameras;
        QList<QPair<CreateItemData, QPointer<QArdunLayoutCell>>> children;
        QPointer<QObject> aiService;
    };
    // Shared by the lambdas below, which outlive this call: the state stays until the last of them
    // is destroyed.
    auto load = std::make_shared<Load>();
    const QList<QArdunLayoutCell*> cells = view->cells();
    for (QArdunLayoutCell* cell : cells) {
        if (cell)
            load->cells.append(cell);
    }
    // The area the view will fill, as the fitting after the loop computes
    // it, gives the scale its tiles are shown at: each camera tile's stream
    // is chosen for that size before its player starts.
    QRect cellArea;
    {
        QRect area;
        // Cells are united as column, row and spans. A hidden original fisheye takes no space of
        // its own on screen and does not count. With one 2x2 tile at the origin and column 3
        // inserted, the cells give 2x2 and the area used for the scale becomes 4x2.
        for (const QArdunLayoutCell* cell : cells) {
            if (cell && cell->cellType() != QArdunLayoutCell::HideOriginalFisheye) {
                const QRect r(cell->col(), cell->row(), cell->colSpan(), cell->rowSpan());
                area = area.isNull() ? r : area.united(r);
            }
        }
        // An empty view, or one whose cells have no span, is treated as a single cell, which keeps
        // the scale computable.
        if (area.width() <= 0 || area.height() <= 0)
            area = QRect(0, 0, 1, 1);
        // Kept before the inserted rows and columns widen the area: the batch is told the cells
        // the tiles take, the scale is worked out for the whole view.
        cellArea = area;
        for (int row : std::as_const(m_listInsertedRow))
            area = area.united(QRect(area.left(), row, 1, 1));
        for (int col : std::as_const(m_listInsertedCol))
            area = area.united(QRect(col, area.top(), 1, 1));
        // Above 0 this also tells createItemFromCell that a view is loading. It goes back to 0 in
        // finishViewLoad or when the batch is cancelled, and must do so on both ways out.
        m_loadStreamScale = fitScaleFor(area);
    }
    // Out of sight while its tiles come, already at the scale the fitting
    // gives it: a tile made in an early turn that chooses its stream by its
    // shown size (once its camera's streams are known) meanwhile sees the
    // size it will have, not the unscaled cell, and so does not switch to
    // the main stream for the rest of the load.
    if (m_pGridAndVideoItemsGroup) {
        const double scale = m_loadStreamScale > 0 ? m_loadStreamScale : 1.0;
        m_pGridAndVideoItemsGroup->setScale(scale);
        m_pGridAndVideoItemsGroup->setProperty("targetScale", scale);
        m_pGridAndVideoItemsGroup->setX(50 * width());
        m_pGridAndVideoItemsGroup->setY(50 * height());
    }
    // The lock holds from the start; tiles made later take it as they come
    // and a change made meanwhile (selectLockMode) is kept.
    m_bSelectLock = m_fullScreenMode || view->locked();
    // Makes one tile and tells whether cells remain. The index moves on even for a cell that is
    // gone, so the batch always comes to an end. For a view without cells, value(0) yields null,
    // nothing is made and the answer is false at once.
    auto makeNext = [this, load] {
        QArdunLayoutCell* cell = load->cells.value(load->next++);
        if (cell) {
            LiveGridHost* host = LiveGridHost::instance();
            CreateItemData record;
            // An e-map cell leaves this field untouched in createItemFromCell, so it needs a value
            // beforehand.
            record.keepAspectRatio = false;
            createItemFromCell(record, cell);
            videoplayer::starttrace::mark(record.channelID, "tile");
            if (record.pItem)
                record.pItem->setProperty("isParentLockDrag", m_bSelectLock);
            // Taken from the record after the tile is made, since createItemFromCell may have
            // changed the kind: a fisheye cell without a parent arrives here as Normal and is
            // collected with the cameras, not with the children.
            const int type = record.cellType;
            if (isCameraKind(type) || type == QArdunLayoutCell::WebBrowser)
                load->cameras.insert(record.guid, record);
            else if (type == QArdunLayoutCell::ROI || type == QArdunLayoutCell::Fisheye ||
                     type == QArdunLayoutCell::Event)
                load->children.append({record, cell});
            // A subject that is empty counts as not switched off. When several cameras have an
            // enabled service, the one of the last such cell is kept and announced at the end of
            // the load.
            if (cell->property("aiServiceSubject").toString() != QLatin1String("off")) {
                if (QArdunChannel* channel = host->channel(record.channelID)) {
                    if (QObject* service = channel->getFirstEnableAiService())
                        load->aiService = service;
                }
            }
        }
        return load->next < load->cells.size();
    };
    // Whether the view had cells is judged by the gathered list, which still has its entries when
    // a cell was deleted during the load.
    auto finish = [this, load, skipActvieFirstItem] {
        finishViewLoad(load->children, load->cameras, load->aiService, !load->cells.isEmpty(),
                       skipActvieFirstItem);
    };
    auto cancelled = [this] { m_loadStreamScale = 0; };
    // Children (regions, dewarped views, e-map events) are linked to their
    // parents as tiles that exist together: such a view is made in one call.
    const bool linked = std::any_of(load->cells.begin(), load->cells.end(), [](const QPointer<QArdunLayoutCell>& c) {
        // A cell already gone counts as type 0, which is none of the three. A fisheye cell without
        // a parent does count, although it becomes an ordinary tile; the effect is only that this
        // view is made in one call.
        const int t = c ? c->cellType() : 0;
        return t == QArdunLayoutCell::ROI || t == QArdunLayoutCell::Fisheye || t == QArdunLayoutCell::Event;
    });
    startTileBatch(std::move(makeNext), std::move(finish), std::move(cancelled), int(load->cells.size()), cellArea);
    if (linked)
        finishPendingTiles();
}

// Runs once the tiles of the view exist, and its order matters: children are linked while their
// parents can be looked up, bounds follow, the grid is fitted to them, and only then are streams
// chosen, because the size a tile is shown at depends on the fitted scale. The signals come last,
// so listeners find the finished grid.
void ZoltDynamicGridView::finishViewLoad(const QList<QPair<CreateItemData, QPointer<QArdunLayoutCell>>>& children,
                                         QMap<QString, CreateItemData>& cameras, QObject* aiService, bool hadCells,
                                         bool skipActvieFirstItem)
{
    for (const auto& [record, cell] : children) {
        QQuickItem* child = record.pItem;
        if (!child || !cell)
            continue;
        // A child whose parent is not in the grid stays as a tile of its own and is not linked.
        QQuickItem* parent = getVideoItem(cell->property("parentCellId").toString());
        if (!parent)
            continue;
        if (record.cellType == QArdunLayoutCell::ROI) {
            const QRectF area(cell->property("x").toDouble(), cell->property("y").toDouble(),
                              cell->property("w").toDouble(), cell->property("h").toDouble());
            // cellFromItem stores -1 for all four numbers when it saves the channel tile of an
            // e-map event as a region cell. Such a cell has no region to cut out of a parent, so
            // it is passed over here.
            if (area.width() < 0)
                continue;
            // The child is given the player of its parent and takes the picture from the parent's
            // surface, so a region opens no stream of its own. Closing or replacing the parent's
            // player therefore affects its children as well.
            child->setProperty("player", parent->property("player"));
            QObject* parentSurface = parent->property("surface").value<QObject*>();
            QObject* childSurface = child->property("surface").value<QObject*>();
            if (parentSurface && childSurface)
                QMetaObject::invokeMethod(childSurface, "shareImageFrom", Q_ARG(QObject*, parentSurface));
            QMetaObject::invokeMethod(
                this, "onFinishCreateROI_Child", Q_ARG(QVariant, QVariant::fromValue<QObject*>(parent)),
                Q_ARG(QVariant, QVariant::fromValue<QObject*>(child)), Q_ARG(QVariant, area), Q_ARG(QVariant, 0),
                Q_ARG(QVariant, cell->property("keepAspectRatio")), Q_ARG(QVariant, true));
        } else if (record.cellType == QArdunLayoutCell::Fisheye) {
            child->setProperty("player", parent->property("player"));
            child->setProperty("iFishEyeViewType", cell->property("fisheyeViewType"));
            child->setProperty("keepAspectRatio", cell->property("keepAspectRatio"));
        } else {
            // Only Event cells get here: makeNext puts no kinds but ROI, Fisheye and Event into
            // the list.
            invokeDocument("connectEventParentChild", QVariant::fromValue<QObject*>(parent),
                           QVariant::fromValue<QObject*>(child));
        }
    }
    // The load is over for createItemFromCell from here on; autoSelectLoadedStreams below chooses
    // by the fitted grid instead of the predicted scale.
    m_loadStreamScale = 0;
    setItemsLockDrag(m_bSelectLock);
    updateItemsBounds();
    if (m_fullScreenMode)
        relayoutItems(false);
    if (hadCells && m_animatingViewLoading)
        autoMoveGridCompoPosition(true, true, QRect(), false);
    else
        autoMoveGridCompoPosition(false, false, QRect(), false);
    autoSelectLoadedStreams(cameras);
    if (getItemCount() > 0 && !skipActvieFirstItem) {
        activateVideoItem(findTopLeftItemGuid());
        emit visibleChannelsChanged();
    }
    if (aiService)
        emit aiServiceActived(aiService->property("type").toString(), aiService->property("subject").toString(),
                              aiService->property("provider").toString());
    emit exclusiveIDChanged();
    emit layoutCellsChanged();
}

// Fills the record from the cell, makes the tile, places it, hands over the settings of its kind
// and connects the channel near the end, since that step creates the player and should find the
// settings in place. Returns null without a cell, a data service or a tile; record.pItem is set
// only on success, which callers test.
QQuickItem* ZoltDynamicGridView::createItemFromCell(CreateItemData& record, QArdunLayoutCell* cell)
{
    if (!cell || !m_pDataService)
        return nullptr;
    record.guid = cell->guid();
    record.cellType = cell->cellType();
    const int type = record.cellType;
    if (type != QArdunLayoutCell::EMap) {
        record.channelID = cell->property("channelID").toString();
        record.keepAspectRatio = cell->property("keepAspectRatio").toBool();
        record.aiServiceSubject = cell->property("aiServiceSubject").toString();
        if (isCameraKind(type)) {
            record.autoSelectStreamEnabled = cell->property("autoStreamEnabled").toBool();
            // With automatic choice the stored index is ignored and 0 stands until a stream is
            // chosen, either further down or after the view is fitted.
            record.streamId = record.autoSelectStreamEnabled ? 0 : cell->property("streamIndex").toInt();
        } else {
            record.streamId = 0;
            record.autoSelectStreamEnabled = false;
        }
    }
    record.pCell = cell;
    if (type == QArdunLayoutCell::Fisheye)
        record.fisheyeViewType = cell->property("fisheyeViewType").toInt();
    if (type == QArdunLayoutCell::VendorFisheye) {
        // An ordinary video tile until the vendor dewarp settings are applied.
        record.cellType = QArdunLayoutCell::Normal;
    }
    if (type == QArdunLayoutCell::Fisheye && cell->property("parentCellId").toString().isEmpty()) {
        // A fisheye cell that names no parent is the undewarped picture
        // itself: a tile with a player of its own, as a Normal cell.
        record.cellType = QArdunLayoutCell::Normal;
        // Read again because the block above took the cell for a fisheye child and set both fields
        // to their values for a tile without a stream choice.
        record.autoSelectStreamEnabled = cell->property("autoStreamEnabled").toBool();
        record.streamId = record.autoSelectStreamEnabled ? 0 : cell->property("streamIndex").toInt();
    }
    // Columns are x and rows are y throughout the grid, so the cell's col comes first.
    record.rect = QRect(cell->col(), cell->row(), cell->colSpan(), cell->rowSpan());
    QQuickItem* item = createItem(record);
    if (!item)
        return nullptr;
    // The player picks its own method when the camera is found to be a
    // fisheye; the tile asks for the cell's vendor settings then.
    if (type == QArdunLayoutCell::VendorFisheye)
        item->setProperty("restoreVendorDewarp", true);
    record.pItem = item;
    const QRectF geometry = cellRectToItemRect(record.rect);
    item->setX(geometry.x());
    item->setY(geometry.y());
    item->setProperty("scaledWidth", geometry.width());
    item->setProperty("scaledHeight", geometry.height());
    // The hidden original is still made and connected, only not shown: its dewarped children are
    // given its player in finishViewLoad and would have no picture without it.
    const bool hidden = record.cellType == QArdunLayoutCell::HideOriginalFisheye;
    item->setProperty("isHideOriginalFisheye", hidden);
    item->setVisible(!hidden);
    removeInsertedRowColsUnder(item);
    if (type != QArdunLayoutCell::EMap && type != QArdunLayoutCell::WebBrowser) {
        item->setProperty("showFaceList", cell->property("showFaceList"));
        item->setProperty("showMetaDataOSD", cell->property("showMetaDataOSD"));
        item->setProperty("activeAiServiceSubject", cell->property("aiServiceSubject"));
        item->setProperty("actionIcons", cell->actionIcons());
        item->setProperty("versatilePropRaw", cell->versatilePropRaw());
    }
    // The two tests differ on purpose of the result: a fisheye cell without a parent is Normal in
    // the record by now and must not be marked as a child, while a region keeps its kind in both.
    if (type == QArdunLayoutCell::ROI || record.cellType == QArdunLayoutCell::Fisheye) {
        item->setProperty("parentCellGUID", cell->property("parentCellId"));
        item->setProperty("isROI_Child", true);
    } else if (type == QArdunLayoutCell::Event) {
        item->setProperty("parentCellGUID", cell->property("parentCellId"));
        item->setProperty("isEmapEventChannel", true);
    } else if (type == QArdunLayoutCell::WebBrowser) {
        // Cell and tile use the same names for these, so they are copied by name. cellFromItem has
        // the same list for the way back; a setting added to one list only is lost on saving or on
        // loading.
        for (const char* name : {"url", "isCustomizeTitle", "customizeTitle", "zoomFactor", "mute", "retryCount",
                                 "keepAspectRatio", "displayOnly", "scaleByRealSize", "customHeaders"})
            item->setProperty(name, cell->property(name));
        QMetaObject::invokeMethod(item, "resetWebViewRatio");
    }
    // A slot of a template may already hold something. A channel goes before an e-map when both
    // are set, and with neither the slot stays empty.
    if (type == QArdunLayoutCell::DropTemp) {
        const QString emapId = cell->property("emapId").toString();
        if (record.channelID.isEmpty() && !emapId.isEmpty())
            QMetaObject::invokeMethod(item, "createEmapItem", Q_ARG(QVariant, emapId));
        else if (!record.channelID.isEmpty())
            QMetaObject::invokeMethod(item, "createLiveItem", Q_ARG(QVariant, record.channelID));
    }
    if (m_loadStreamScale > 0 && isCameraKind(record.cellType) && record.autoSelectStreamEnabled) {
        // Chosen before the player starts (onSetChannelConnect creates it);
        // the choice after the view is fitted finds it made.
        const QRectF unit = unitRect();
        // The size passed is that of one grid cell as it will appear: with a unit of 160x90 and a
        // scale of 0.5 it is 80x45. The record carries how many cells the tile spans. A negative
        // answer leaves the stream as it is.
        const int stream = chooseStream(item, record, float(m_loadStreamScale * unit.width()),
                                        float(m_loadStreamScale * unit.height()));
        if (stream >= 0 && stream != item->property("streamId").toInt())
            item->setProperty("streamId", stream);
    }
    invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
    if (type == QArdunLayoutCell::DZ) {
        const QRectF area(cell->property("x").toDouble(), cell->property("y").toDouble(),
                          cell->property("w").toDouble(), cell->property("h").toDouble());
        QMetaObject::invokeMethod(item, "setROIChildRect", Q_ARG(QVariant, area));
    }
    if (record.cellType == QArdunLayoutCell::Normal) {
        // Switched off first so that setting it to true below is a real change even on a tile
        // where it was already true. The pending values are written in between and are complete
        // when that change is seen.
        item->setProperty("isViewCellMode", false);
        const int dewarpType = cell->property("dewarpType").toInt();
        if (dewarpType != 0) {
            const double yaw = cell->property("yaw").toDouble();
            const double pitch = cell->property("pitch").toDouble();
            const double fov = cell->property("fov").toDouble();
            qDebug() << "Loading 360 params for View cell: dewarpType=" << dewarpType << "yaw=" << yaw
                     << "pitch=" << pitch << "fov=" << fov;
            item->setProperty("pending360DewarpType", dewarpType);
            item->setProperty("pending360Yaw", yaw);
            item->setProperty("pending360Pitch", pitch);
            item->setProperty("pending360Fov", fov);
        } else {
            item->setProperty("pending360DewarpType", 0);
        }
        item->setProperty("isViewCellMode", true);
    }
    return item;
}

// ---------------------------------------------------------------- saving

void ZoltDynamicGridView::saveGridToExistingView(const QString& name, bool clearDropTemplate)
{
    // The name is used as the key of LiveGridHost::view, the same lookup loadGridFromView makes
    // with its id. Only the view object is changed; unlike saveGridToNewView, nothing here calls
    // saveView.
    if (QArdunView* view = LiveGridHost::instance()->view(name))
        saveGridToView(view, false, clearDropTemplate);
}

// Tiles get new guids in the copy, so the new view shares none with the view the grid was loaded
// from. The id is returned even when no view is found under it, and nothing is saved then.
QString ZoltDynamicGridView::saveGridToNewView(const QString& name, const QString& description)
{
    LiveGridHost* host = LiveGridHost::instance();
    const QString id = host->addEmptyView(name, QString());
    QArdunView* view = host->view(id);
    if (!view)
        return id;
    view->setDescription(description);
    saveGridToView(view, true, false);
    host->saveView(id);
    return id;
}

// The counterpart of createItemFromCell: makes the cell that describes a tile as it is now. The
// caller owns the result, which is null for an unknown kind and for an empty template slot being
// cleared. wasDropItem is only ever set to true, so one flag can serve a whole loop; it must not
// be null.
QArdunLayoutCell* ZoltDynamicGridView::cellFromItem(const VideoItemData& entry, const QRect& matrix,
                                                    const QString& guid, const QString& parentGuid,
                                                    bool clearDropTemplate, bool* wasDropItem) const
{
    QQuickItem* item = entry.pVideoItem;
    const QString itemType = item->property("itemType").toString();
    QArdunLayoutCell* cell = nullptr;
    // Copies the common camera settings. It is called before the setters of each kind, so that
    // what they write is what remains.
    auto camera = [item](QArdunCameraCell* c) {
        c->loadFromItem(item);
        return c;
    };
    if (itemType == QLatin1String("VideoItem") || itemType == QLatin1String("HideOriginalFisheye")) {
        QObject* surface = item->property("surface").value<QObject*>();
        if (item->property("isEmapEventChannel").toBool()) {
            // The channel tile of an e-map event is stored as a region cell with -1 for its
            // rectangle, the mark by which finishViewLoad tells it from a real region.
            auto* roi = new QArdunROICell;
            camera(roi);
            roi->setX(-1);
            roi->setY(-1);
            roi->setW(-1);
            roi->setH(-1);
            roi->setParentCellId(parentGuid);
            cell = roi;
        } else if (surface && surface->property("cropEnabled").toBool()) {
            auto* dz = new QArdunDZCell;
            camera(dz);
            const QRectF crop = surface->property("cropRect").toRectF();
            qDebug() << "save dz cell" << crop;
            dz->setX(crop.x());
            dz->setY(crop.y());
            dz->setW(crop.width());
            dz->setH(crop.height());
            cell = dz;
        } else if (entry.cellType == QArdunLayoutCell::HideOriginalFisheye) {
            cell = camera(new QArdunHideOriginalFisheyeCell);
        } else {
            cell = camera(new QArdunCameraCell);
        }
        if (auto* video = qobject_cast<ZoltVideoSurface*>(surface)) {
            qDebug() << "Save VideoItem: surface exists, distortionType=" << video->distortionType()
                     << "dewarpType=" << video->dewarpType();
            // A 360-degree picture keeps its projection and the view it shows.
            auto* cameraCell = qobject_cast<QArdunCameraCell*>(cell);
            const auto distortion = video->distortionType();
            if (cameraCell && (distortion == ZoltVideoSurface::DualODistortion ||
                               distortion == ZoltVideoSurface::EquirectangularDistortion)) {
                // The vector carries yaw in x, pitch in y and the field of view in z. On loading,
                // createItemFromCell passes them to the tile as its pending 360 values.
                const QVector3D view = video->cameraParams360();
                cameraCell->setDewarpType(int(video->dewarpType()));
                cameraCell->setYaw(view.x());
                cameraCell->setPitch(view.y());
                cameraCell->setFov(view.z());
                qDebug() << "Saving 360 params: dewarpType=" << cameraCell->dewarpType() << "yaw=" << view.x()
                         << "pitch=" << view.y() << "fov=" << view.z();
            }
        } else {
            qDebug() << "Save VideoItem: surface is NULL!";
        }
    } else if (itemType == QLatin1String("ROIItem")) {
        auto* roi = new QArdunROICell;
        camera(roi);
        const QRectF crop = item->property("cropRect").toRectF();
        roi->setX(crop.x());
        roi->setY(crop.y());
        roi->setW(crop.width());
        roi->setH(crop.height());
        roi->setParentCellId(parentGuid);
        cell = roi;
    } else if (itemType == QLatin1String("EMapItem")) {
        auto* emap = new QArdunEMapCell;
        emap->setEmapId(item->property("emapId").toString());
        cell = emap;
    } else if (itemType == QLatin1String("FisheyeROIItem") || itemType == QLatin1String("VendorFisheyeItem")) {
        cell = fisheyeCellFromItem(item, itemType == QLatin1String("VendorFisheyeItem"), parentGuid);
    } else if (itemType == QLatin1String("WebBrowserItem")) {
        auto* web = new QArdunWebBrowserCell;
        for (const char* name : {"url", "isCustomizeTitle", "customizeTitle", "zoomFactor", "mute", "retryCount",
                                 "displayOnly", "keepAspectRatio", "scaleByRealSize", "customHeaders"})
            web->setProperty(name, item->property(name));
        cell = web;
    } else if (itemType == QLatin1String("DropItem")) {
        *wasDropItem = true;
        // A template slot is saved in one of two ways. While the template is kept, it becomes a
        // template cell with its present content. When the template is cleared, a channel becomes
        // an ordinary camera cell, an e-map becomes an e-map cell, and an empty slot yields no
        // cell at all.
        const QString channel = item->property("channelID").toString();
        const QString emapId = item->property("emapID").toString();
        if (!clearDropTemplate) {
            auto* drop = new QArdunDropTempCell;
            if (!channel.isEmpty())
                camera(drop);
            else
                drop->setEmapId(emapId);
            cell = drop;
        } else if (!channel.isEmpty()) {
            cell = camera(new QArdunCameraCell);
        } else if (!emapId.isEmpty()) {
            auto* emap = new QArdunEMapCell;
            emap->setEmapId(emapId);
            cell = emap;
        }
    } else {
        qDebug() << "Skip unknown cell" << itemType;
    }
    // Positions are stored relative to the top left of matrix: with matrix starting at column 2, a
    // tile at column 5 is saved as column 3. The guid is set last and so replaces whatever
    // loadFromItem may have brought along, which cloning depends on.
    if (cell) {
        cell->setGuid(guid);
        cell->setDescription(QString());
        cell->setCol(entry.rect.left() - matrix.left());
        cell->setRow(entry.rect.top() - matrix.top());
        cell->setColSpan(entry.rect.width());
        cell->setRowSpan(entry.rect.height());
    }
    return cell;
}

void ZoltDynamicGridView::saveGridToView(QArdunView* view, bool clone, bool clearDropTemplate)
{
    if (!view)
        return;
    finishPendingTiles(); // a view loading or a drop filling is saved whole
    view->backupLayoutData(false);
    // New guids are handed out in a pass of their own, so that a child can be given the new guid
    // of its parent whichever of the two comes first in the map.
    QMap<QString, QString> newGuids;
    if (clone) {
        for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
            if (entry.pVideoItem)
                newGuids.insert(entry.guid, newGuid());
        }
    }
    const QRect matrix = matrixRect();
    if (matrix.width() != view->cols())
        view->setCols(matrix.width());
    if (matrix.height() != view->rows())
        view->setRows(matrix.height());
    qDebug() << "save cells on grid to view:" << view->viewName() << matrix;
    // The new cells are made from the tiles alone, so the old ones can go now. Pending tiles had
    // to be finished before this, as a load in progress still reads the cells of its view.
    view->clearCells();
    bool sawDropItem = false;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (!entry.pVideoItem)
            continue;
        QString guid = entry.pVideoItem->property("guid").toString();
        QString parentGuid = entry.pVideoItem->property("parentCellGUID").toString();
        if (clone) {
            // A guid that is not in the map gives an empty string: a tile without a parent stays
            // without one, and a child whose parent is not in the grid no longer names it in the
            // copy.
            guid = newGuids.value(guid);
            parentGuid = newGuids.value(parentGuid);
        }
        QArdunLayoutCell* cell = cellFromItem(entry, matrix, guid, parentGuid, clearDropTemplate, &sawDropItem);
        if (cell)
            view->addCell(cell->col(), cell->colSpan(), cell->row(), cell->rowSpan(), cell);
    }
    // With the template gone the view has no fixed size any more, so loadGridFromView inserts no
    // last row or column for it. The reload is queued and runs from the event loop, after this
    // save and its callers have returned.
    if (clearDropTemplate && sawDropItem) {
        view->setCols(-9999);
        view->setRows(-9999);
        setProperty("activeDropTempLayoutId", QString());
        QMetaObject::invokeMethod(this, "loadView", Qt::QueuedConnection, Q_ARG(QVariant, view->viewID()));
    }
}

// The size one cell would have on screen if the view were loaded, judged by height alone. It is
// (-1, -1) for an unknown view and for one without a row count, -9999 included.
QSizeF ZoltDynamicGridView::getViewUnitRectRealSize(const QString& viewId) const
{
    QArdunView* view = LiveGridHost::instance()->view(viewId);
    const QRectF unit = unitRect();
    if (!view || view->rows() <= 0 || unit.height() <= 0)
        return QSizeF(-1, -1);
    // The scale that makes the rows fill the free height. With 1080 free, 4 rows and a unit of
    // 160x90 it is 1080 / 360 = 3; outside full screen the margin makes it 2.94, and the result is
    // cut to 470x264.
    double s = (y() + height() - m_gridLineEndDelta.y() - m_gridLineStartDelta.y()) / (view->rows() * unit.height());
    if (!m_fullScreenMode)
        s *= 0.98;
    return QSizeF(int(s * unit.width()), int(s * unit.height()));
}

// ---------------------------------------------------------------- queries

void ZoltDynamicGridView::rebuildLayoutCells()
{
    // The cells handed out by an earlier read stay the same objects while
    // their tile is there (QML and C++ holders keep them): each is brought to
    // its tile's present values, unshifted. Cells of tiles that went are
    // deleted, those of new tiles added.
    const QRect origin(0, 0, 1, 1);
    // Needed only as a target for cellFromItem; its value is not used here.
    bool dropItem = false;
    // Starts with the cells of the previous read. Those matched to a tile are taken out again, so
    // what is left after the loop belongs to tiles that went or changed their kind.
    QHash<QString, QArdunLayoutCell*> kept;
    for (QArdunLayoutCell* cell : std::as_const(m_listLayoutCells))
        if (cell)
            kept.insert(cell->guid(), cell);
    QList<QArdunLayoutCell*> cells;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (!entry.pVideoItem)
            continue;
        const QString parent = entry.pVideoItem->property("parentCellGUID").toString();
        QArdunLayoutCell* fresh = cellFromItem(entry, origin, entry.guid, parent, false, &dropItem);
        if (!fresh)
            continue;
        QArdunLayoutCell* old = kept.value(fresh->guid());
        // A tile can change the class of its cell, for instance from a camera cell to a DZ cell
        // when its crop is switched on. The old object cannot take that over; it stays in kept and
        // is deleted, and the fresh one replaces it.
        if (old && old->metaObject() == fresh->metaObject()) {
            kept.remove(fresh->guid());
            updateCell(old, fresh);
            delete fresh;
            cells.append(old);
        } else {
            // New cells belong to the grid from here; a fresh cell that only served to update an
            // old one was deleted above.
            fresh->setParent(this);
            cells.append(fresh);
        }
    }
    qDeleteAll(kept);
    m_listLayoutCells = cells;
}

// Each read brings the cells up to date and then moves them so that the leftmost visible column
// and the topmost visible row become 0. With visible tiles starting at column 2 and row 1, a cell
// at column 5, row 3 is reported at 3, 2. Hidden tiles do not set the origin but are moved too, so
// their numbers may be negative.
QQmlListProperty<QArdunLayoutCell> ZoltDynamicGridView::getLayoutCells()
{
    rebuildLayoutCells();
    int c0 = std::numeric_limits<int>::max(), r0 = std::numeric_limits<int>::max();
    bool any = false;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (!entry.pVideoItem || !entry.pVideoItem->isVisible())
            continue;
        const QPoint cell = cellAt(entry.pVideoItem->position());
        c0 = std::min(c0, cell.x());
        r0 = std::min(r0, cell.y());
        any = true;
    }
    if (!any)
        c0 = r0 = 0;
    // The rebuild left every cell unshifted: the shift applies once per read
    // and never adds up over reads.
    for (QArdunLayoutCell* cell : std::as_const(m_listLayoutCells)) {
        if (!cell)
            continue;
        if (c0 != 0)
            cell->setCol(cell->col() - c0);
        if (r0 != 0)
            cell->setRow(cell->row() - r0);
    }
    // The property works on the member list itself, not on a copy, so the list must stay a member
    // and its content follows the next rebuild.
    return QQmlListProperty<QArdunLayoutCell>(this, &m_listLayoutCells);
}

// Goes by tiles that exist, not by isVisible: the channel of a hidden original fisheye is
// included. A channel shown in several tiles appears once, and tiles without a channel are passed
// over.
QVariant ZoltDynamicGridView::getVisibleChannelIDList() const
{
    QVariantList result;
    for (const VideoItemData& entry : m_mapVideoItemData) {
        if (!entry.pVideoItem)
            continue;
        const QString channel = entry.pVideoItem->property("channelID").toString();
        if (!channel.isEmpty() && !result.contains(channel))
            result.append(channel);
    }
    return result;
}

// Counts the tiles that hold a camera picture of their own, the hidden original fisheye among
// them. Regions, e-maps and web pages do not count, and a template slot does only once it has a
// channel.
int ZoltDynamicGridView::getVideoItemCount() const
{
    int count = 0;
    for (const VideoItemData& entry : m_mapVideoItemData) {
        if (!entry.pVideoItem)
            continue;
        const QString type = entry.pVideoItem->property("itemType").toString();
        if (type == QLatin1String("VideoItem") || type == QLatin1String("HideOriginalFisheye"))
            ++count;
        else if (type == QLatin1String("DropItem") && !entry.pVideoItem->property("channelID").toString().isEmpty())
            ++count;
    }
    return count;
}

void ZoltDynamicGridView::emptyGrid()
{
    // Tiles of a drop or a view not made yet are not made at all.
    cancelPendingTiles();
    if (m_mapVideoItemData.isEmpty())
        return;
    // The active tile is given up while its item still exists, so that its focus, its mark and the
    // time connection to its player can be undone.
    activateVideoItem(QString());
    // The loop below works on a copy, because removing a tile changes the map. The guarded
    // pointers cover an item that is destroyed while an earlier one is being removed.
    QList<QPair<QString, QPointer<QQuickItem>>> items;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (entry.pVideoItem)
            items.append({entry.guid, entry.pVideoItem});
    }
    ZoltChannelController::instance()->removeAllChannel();
    for (const auto& [guid, item] : items) {
        if (item)
            item->setProperty("state", QStringLiteral("delete"));
        // A tile that could not report its removal is removed here.
        if (findVideoItemData(guid))
            onRemoveWindow(guid, false);
    }
    // Records without an item go with the rest.
    m_mapVideoItemData.clear();
    emit itemCountChanged();
    if (m_pHoverRect)
        m_pHoverRect->setVisible(false);
    // Cleared ahead of the bounds and the fitting, which should see a grid with neither tiles nor
    // inserted rows and columns.
    m_listInsertedRow.clear();
    m_listInsertedCol.clear();
    updateItemsBounds();
    emit visibleChannelsChanged();
    autoMoveGridCompoPosition(false, false, QRect(), false);
    layoutAllGridLines();
    emit activeVideoItemChanged();
}

// ---------------------------------------------------------------- active, exclusive, lock

void ZoltDynamicGridView::activateVideoItem(const QString& id)
{
    // Moves the active mark, the focus and the time connection to another tile; an empty id only
    // takes them away. The three signals are sent after the state is changed, so a listener reads
    // the new tile.
    if (id == m_activeVideoItemID)
        return;
    // While the active tile is exclusive it keeps its place and the request is dropped without a
    // signal. To activate another tile, exclusive mode has to be ended first.
    if (const VideoItemData* current = findVideoItemData(m_activeVideoItemID); current && current->isExclusive)
        return;
    // Done with the old id, so it has to come before the member is overwritten; otherwise the time
    // of the former player would still be reported as that of the active tile.
    disconnectVideoItemTimeStamp(m_activeVideoItemID);
    if (QQuickItem* previous = getVideoItem(m_activeVideoItemID)) {
        previous->setProperty("videoActived", false);
        previous->setFocus(false);
    }
    m_activeVideoItemID = id;
    if (id.isEmpty()) {
        emit activeVideoItemChanged();
        emit activeVideoItemChannelIDChanged();
        emit activeVideoItemTimestampChanged();
        return;
    }
    const VideoItemData* entry = findVideoItemData(id);
    if (!entry || !entry->pVideoItem)
        return;
    // Goes over the other tiles as well, not just the previous one, so that a mark set by another
    // route cannot leave two tiles active.
    for (const VideoItemData& other : std::as_const(m_mapVideoItemData)) {
        if (other.pVideoItem && other.guid != id) {
            other.pVideoItem->setProperty("videoActived", false);
            other.pVideoItem->setFocus(false);
        }
    }
    entry->pVideoItem->setProperty("videoActived", true);
    entry->pVideoItem->setFocus(true);
    // Connected by name, since the player is known here only as a QObject, and signal to signal,
    // so its time changes are passed straight on. The unique connection keeps them single when a
    // tile is activated again. A tile without a player at this moment gets no connection.
    if (QObject* player = entry->pVideoItem->property("player").value<QObject*>())
        connect(player, SIGNAL(currentTimeChanged()), this, SIGNAL(activeVideoItemTimestampChanged()),
                Qt::UniqueConnection);
    emit activeVideoItemChanged();
    emit activeVideoItemChannelIDChanged();
    emit activeVideoItemTimestampChanged();
}

// A tile that is both leftmost and topmost wins wherever it stands in the map: it replaces any
// tile found before it and no later one has a smaller column or row. An empty grid gives an empty
// guid.
QString ZoltDynamicGridView::findTopLeftItemGuid() const
{
    int col = std::numeric_limits<int>::max(), row = std::numeric_limits<int>::max();
    QString guid;
    for (const VideoItemData& entry : m_mapVideoItemData) {
        if (entry.rect.left() < col || entry.rect.top() < row) {
            guid = entry.guid;
            col = entry.rect.left();
            row = entry.rect.top();
        }
    }
    return guid;
}

void ZoltDynamicGridView::onVideoItemClicked(const QString& id)
{
    // activateVideoItem stores the id before it looks for the tile, so an unknown id is kept out
    // here.
    if (findVideoItemData(id))
        activateVideoItem(id);
}

void ZoltDynamicGridView::onVideoItemDoubleClicked(const QString& id)
{
    const VideoItemData* entry = findVideoItemData(id);
    if (!entry)
        return;
    // While one tile is exclusive, a double click counts only on that tile, where it ends the
    // mode.
    if (const VideoItemData* active = findVideoItemData(m_activeVideoItemID);
        active && active->isExclusive && m_activeVideoItemID != id)
        return;
    // During the animated move of the grid the click is ignored; a toggle now would start a second
    // move from a position halfway.
    if (m_pGridAndVideoItemsGroup && m_pGridAndVideoItemsGroup->property("autoPosAnimationRunning").toBool())
        return;
    // The mode changes before the activation. Past the check above, the tile that was active is
    // either this one or not exclusive.
    setItemExclusive(id, !entry->isExclusive, true);
    activateVideoItem(id);
}

void ZoltDynamicGridView::onRecvROI_ChildModify(const QString& childID, const QRectF&)
{
    activateVideoItem(childID);
}

void ZoltDynamicGridView::selectLockMode(bool bLock)
{
    m_bSelectLock = bLock;
    setItemsLockDrag(bLock);
}

// ---------------------------------------------------------------- automation

QList<ZoltDynamicGridView::TileDescription> ZoltDynamicGridView::describeItems() const
{
    // The keys are values of cellType. A kind missing here is reported as unknown, so a new kind
    // of cell needs its entry.
    static const QMap<int, QString> kinds{{1, "camera"},  {20, "camera"}, {2, "roi"},      {3, "emap"},
                                          {4, "fisheye"}, {8, "web"},     {21, "droptemp"}};
    QList<TileDescription> result;
    for (const VideoItemData& entry : m_mapVideoItemData) {
        TileDescription d;
        d.guid = entry.guid;
        d.channelID = entry.channelID;
        d.kind = kinds.value(entry.cellType, QStringLiteral("unknown"));
        d.isActive = entry.guid == m_activeVideoItemID;
        d.visible = entry.pVideoItem && entry.pVideoItem->isVisible();
        result.append(d);
    }
    return result;
}

// Returns 1 for an unknown guid and 0 when the tile exists. The 0 does not promise that the tile
// became active, because activateVideoItem drops the request while another tile is exclusive.
int ZoltDynamicGridView::activateItemByGuid(const QString& guid)
{
    if (!findVideoItemData(guid))
        return 1;
    activateVideoItem(guid);
    return 0;
}

// Returns 0 when exactly one tile shows the channel, 1 for none and 2 for several; in that last
// case nothing is activated, as the choice would be arbitrary. The ids are compared without regard
// to case, and outGuid is written only together with 0.
int ZoltDynamicGridView::activateItemByChannel(const QString& channelId, QString* outGuid)
{
    QStringList guids;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (entry.channelID.compare(channelId, Qt::CaseInsensitive) == 0)
            guids.append(entry.guid);
    }
    if (guids.isEmpty())
        return 1;
    if (guids.size() > 1)
        return 2;
    if (outGuid)
        *outGuid = guids.first();
    activateVideoItem(guids.first());
    return 0;
}

// Record and tile both hold the channel and are changed together: lookups by channel read the
// record, while the documents and getVisibleChannelIDList read the tile. An unknown channel is
// refused before anything changes.
bool ZoltDynamicGridView::replaceItemChannel(const QString& guid, const QString& channelID)
{
    VideoItemData* entry = findVideoItemData(guid);
    if (!entry || !LiveGridHost::instance()->channel(channelID))
        return false;
    entry->channelID = channelID;
    if (QQuickItem* item = entry->pVideoItem) {
        item->setProperty("channelID", channelID);
        invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
        QMetaObject::invokeMethod(item, "autoSelectStream");
        QObject* player = item->property("player").value<QObject*>();
        // The player may be of a class without a reconnect method, so its meta object is asked
        // first, and otherwise the tile replaces its player. Both calls are queued and run after
        // the new channel and stream have been set here.
        if (player && player->metaObject()->indexOfMethod("reconnect()") >= 0)
            QMetaObject::invokeMethod(player, "reconnect", Qt::QueuedConnection);
        else if (player)
            QMetaObject::invokeMethod(item, "resetPlayer", Qt::QueuedConnection);
    }
    if (guid == m_activeVideoItemID)
        setProperty("activeCameraId", channelID);
    return true;
}

// Row and column count from 1 for the caller, while the grid counts from 0: row 2, column 3
// becomes the cell at x 2, y 1. An existing 1x1 tile there takes the channel; a free cell gets a
// new tile. outGuid is written only on success.
bool ZoltDynamicGridView::setChannelAtCell(int row, int col, const QString& channelID, QString* outGuid)
{
    if (row <= 0 || col <= 0 || !LiveGridHost::instance()->channel(channelID))
        return false;
    finishPendingTiles(); // their cells are taken
    const QRect target(col - 1, row - 1, 1, 1);
    QString guid;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        // Only a tile of exactly this one cell is reused. A larger one covering the cell does not
        // match and makes the call fail further down.
        if (entry.rect == target) {
            if (!entry.pVideoItem)
                return false;
            guid = entry.guid;
            break;
        }
    }
    if (guid.isEmpty()) {
        // A larger tile over the cell would be overlapped by a new one.
        for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
            if (entry.pVideoItem && entry.pVideoItem->isVisible() && entry.rect.intersects(target))
                return false;
        }
        if (getItemCount() + pendingTileCount() >= kMaxItemCount) {
            emit reachMaxItemCount();
            return false;
        }
        CreateItemData record;
        record.guid = newGuid();
        record.cellType = QArdunLayoutCell::Normal;
        record.channelID = channelID;
        record.rect = target;
        autoMoveGridCompoPosition(false, true, target, false);
        record.realRect = cellRectToItemRect(target);
        // createItemsFromList works on the list in place: the tile it made, or null if it made
        // none, is read back from the entry.
        QList<CreateItemData> list{record};
        createItemsFromList(list);
        if (!list.first().pItem)
            return false;
        guid = list.first().guid;
    }
    if (!replaceItemChannel(guid, channelID))
        return false;
    if (outGuid)
        *outGuid = guid;
    return true;
}

// ---------------------------------------------------------------- snapshot

namespace {
// The taken picture and its caption, kept on the tile (a dynamic property the
// documents do not see) so that it goes with the tile.
constexpr const char* kPendingSnapshot = "_pendingSnapshot";
} // namespace

// The first of two steps: the picture is taken now and kept on the tile, so that it shows the
// moment of the request however long the choice of a folder takes. The caller then writes it with
// writeTileSnapshot or writeChosenTileSnapshot, or drops it with discardTileSnapshot. When ok is
// false, the other entries are absent.
QVariantMap ZoltDynamicGridView::takeTileSnapshot(QQuickItem* tile) const
{
    QVariantMap shot{{"ok", false}};
    if (!tile)
        return shot;
    // An earlier picture that was never written goes first, so that a failure below cannot leave
    // it to be saved in place of the new one.
    discardTileSnapshot(tile);
    auto* surface = tile->property("surface").value<ZoltVideoSurface*>();
    LiveGridHost* host = LiveGridHost::instance();
    QArdunChannel* channel = host->channel(tile->property("channelID").toString());
    if (!surface || !channel)
        return shot;
    const QImage image = surface->getCurrentImage();
    if (image.isNull())
        return shot;
    const QString folder = host->setting("snapshotTarget", 0).toInt() == 1
                               ? host->setting("snapshotServerPath", QString()).toString()
                               : host->setting("snapshotClientPath", QString()).toString();
    QString dateFormat = m_pDataService ? m_pDataService->property("dateFormat").toString() : QString();
    if (dateFormat.isEmpty())
        dateFormat = QStringLiteral("yyyy/MM/dd");
    QString format = host->setting("snapshotFormat", QString()).toString().toLower();
    if (format.isEmpty())
        format = QStringLiteral("jpg");
    // The time of the picture on the surface, not of the click: in playback, name and caption
    // carry the recorded time.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(surface->timestamp());
    const QString hostName = m_pDataService ? m_pDataService->hostname() : QString();
    const QString name =
        tilesnapshot::fileName(hostName, channel->channelIndex(), channel->channelName(), time, dateFormat, format);
    tile->setProperty(kPendingSnapshot, QVariantMap{{"image", image},
                                                    {"caption", tilesnapshot::caption(time, dateFormat)},
                                                    {"serverAlias", channel->property("serverAliasName").toString()},
                                                    {"cameraName", channel->channelName()},
                                                    {"format", format}});
    shot.insert("ok", true);
    shot.insert("name", name);
    shot.insert("format", format);
    shot.insert("folder", folder);
    // The user is asked when no folder is set or when confirmation is switched on. Only then are
    // the two proposals added, starting from the folder of the last chosen file or, without one,
    // the documents folder.
    const bool ask = folder.isEmpty() || host->setting("snapshotTargetConfirm", false).toBool();
    shot.insert("ask", ask);
    if (ask) {
        QString proposed = host->setting("lastSnapshotPath", QString()).toString();
        if (proposed.isEmpty())
            proposed = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        shot.insert("proposedFolder", QUrl::fromLocalFile(proposed));
        shot.insert("proposed", QUrl::fromLocalFile(QDir(proposed).filePath(name)));
    }
    return shot;
}

QVariantMap ZoltDynamicGridView::writeTileSnapshot(QQuickItem* tile, const QString& folder, const QString& name) const
{
    const QVariantMap shot = tile ? tile->property(kPendingSnapshot).toMap() : QVariantMap();
    // Taken off the tile before the file is written, so one picture is written at most once,
    // whether saving succeeds or not.
    discardTileSnapshot(tile);
    const tilesnapshot::Result saved =
        tilesnapshot::save(shot.value("image").value<QImage>(), folder, name, shot.value("serverAlias").toString(),
                           shot.value("cameraName").toString(), shot.value("caption").toString(),
                           shot.value("format").toString());
    return {{"ok", saved.ok}, {"path", saved.folder}, {"name", saved.name}};
}

QVariantMap ZoltDynamicGridView::writeChosenTileSnapshot(QQuickItem* tile, const QUrl& file) const
{
    const QFileInfo chosen(file.toLocalFile());
    // The answer of a file dialog: an address that is not a local file, or one without a file
    // name, ends the attempt and drops the picture.
    if (!file.isLocalFile() || chosen.fileName().isEmpty()) {
        discardTileSnapshot(tile);
        return {{"ok", false}, {"path", QString()}, {"name", QString()}};
    }
    const QString folder = chosen.absolutePath();
    const QVariantMap result = writeTileSnapshot(tile, folder, chosen.fileName());
    // Remembered only after a successful save, so a folder that could not be written is not
    // proposed the next time.
    if (result.value("ok").toBool())
        LiveGridHost::instance()->setSetting("lastSnapshotPath", folder);
    return result;
}

void ZoltDynamicGridView::discardTileSnapshot(QQuickItem* tile) const
{
    // Setting an invalid QVariant removes a dynamic property altogether, which also frees the
    // image it held.
    if (tile)
        tile->setProperty(kPendingSnapshot, QVariant());
}

// ---------------------------------------------------------------- other parts' features

void ZoltDynamicGridView::onROI_ParentClose(const QString& parentID, const QString& childID, bool)
{
    QQuickItem* parent = getVideoItem(parentID);
    QQuickItem* child = getVideoItem(childID);
    if (!parent || !child)
        return;
    // Cleared first, so that a save no longer stores the child as belonging to this parent;
    // cellFromItem reads the parent from this property.
    child->setProperty("parentCellGUID", QString());
    invokeDocument("onDisconnectROI_ParentChild", QVariant::fromValue<QObject*>(parent),
                   QVariant::fromValue<QObject*>(child));
    disconnectDewarperFromCanvas(parent, child);
    onROI_ParentCloseChild(childID);
}
void ZoltDynamicGridView::onROI_ParentModifyChild(const QString& childID, const QRectF& rcArea)
{
    QQuickItem* child = getVideoItem(childID);
    // Tiles marked as supported fisheye are left alone: the rectangle applies to plain regions
    // only.
    if (!child || child->property("isSupportedFisheye").toBool())
        return;
    m_bItemDragStarted = false;
    invokeDocument("onSetROI_ChildArea", QVariant::fromValue<QObject*>(child), rcArea);
}
void ZoltDynamicGridView::onActiveChildDewarpVideoItem(const QString& guid, int iFisheyeViewType)
{
    QQuickItem* item = getVideoItem(guid);
    // Each link may be missing: the tile, its canvas container, or the fisheye canvas within it.
    // Any gap ends the call with the active tile unchanged, as does a view type that no child has;
    // the first child with the type wins.
    auto* container = item ? qobject_cast<ZoltCanvasContainer*>(item->property("canvas").value<QObject*>()) : nullptr;
    auto* canvas = container ? container->findChild<ZoltFishEyeCanvas*>() : nullptr;
    if (!canvas)
        return;
    QStringList children;
    canvas->childIds(children);
    for (const QString& id : std::as_const(children)) {
        QQuickItem* child = getVideoItem(id);
        if (child && child->property("iFishEyeViewType").toInt() == iFisheyeViewType) {
            activateVideoItem(id);
            return;
        }
    }
}
void ZoltDynamicGridView::onROI_ChildIndexChanged(const QString& id, int index)
{
    QQuickItem* item = getVideoItem(id);
    if (item && !item->property("isSupportedFisheye").toBool())
        item->setProperty("roiChildIdx", index);
}
void ZoltDynamicGridView::disableAllVideoItemAudio()
{
    // Reaches every tile that has an item, hidden ones included, so that no sound goes on from a
    // tile that is not seen.
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (entry.pVideoItem)
            QMetaObject::invokeMethod(entry.pVideoItem, "setAudioEnabled", Q_ARG(QVariant, false));
    }
}
