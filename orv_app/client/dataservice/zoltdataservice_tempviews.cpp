// Views built on the fly for what the grid opens that is not a saved view:
// one camera, an e-map, a copy of a view, a page of a default layout, a drop
// template, a fisheye camera with one region. The active temporary view is
// the one such view the grid shows; it is found by getViewById but never
// listed, until addActiveTempViewToList hands it to the view table.
#include "dataservice/qdefaultlayoutmanager.h"
#include "livegrid/layouts/qdefaultdewarpedmanager.h"
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "settings/listmodeltypes.h"
#include "settings/zoltsetting.h"

#include <QDateTime>
#include <QDebug>
#include <QQmlEngine>

namespace {
// The subject of the channel's first enabled AI service; empty without one.
QString firstEnabledAiSubject(const QArdunChannel* channel)
{
    // A null channel is allowed and gives the empty result, so callers can pass a table lookup
    // straight in. Null entries in the service list are skipped, and the first enabled service
    // decides, even when its subject is empty.
    if (channel) {
        for (QObject* service : channel->aiServices())
            if (service && service->property("enabled").toBool())
                return service->property("subject").toString();
    }
    return {};
}
} // namespace

// Made on first use and parented to the service, so later calls get the same object. The layout
// pointers that the methods below take from findLayout() are used across several further calls,
// which relies on this manager staying in place.
QDefaultLayoutManager* ZoltDataService::defaultLayoutManager()
{
    if (!m_defaultLayouts)
        m_defaultLayouts = new QDefaultLayoutManager(this);
    return m_defaultLayouts;
}

bool ZoltDataService::hasLayoutType(int layoutType)
{
    return defaultLayoutManager()->findLayout(layoutType) != nullptr;
}

// Rounds up, so a partly filled last page counts: 10 active channels on a layout of 4 cells give
// (10 + 3) / 4 = 3 pages. An unknown layout with 0 cells leaves before the division.
int ZoltDataService::layoutPageCount(int layoutType)
{
    const int cells = defaultLayoutManager()->cellCount(layoutType);
    const int active = getActiveChannelCount();
    if (cells == 0 || active == 0)
        return 0;
    return (active + cells - 1) / cells;
}

// Gives the caller an empty view that is already the active one; the caller still has to add
// cells, name and size. The old view goes through deleteLater(), so it outlives the current call
// and is destroyed from the event loop. C++ ownership keeps the QML engine from garbage-collecting
// a view that QML has been handed.
QArdunView* ZoltDataService::replaceTempView()
{
    if (m_activeTempView)
        m_activeTempView->deleteLater();
    auto* view = new QArdunView(this);
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    m_activeTempView = view;
    return view;
}

// Marks the view as local, unsaved and made by the current user, with one time stamp for both
// creation and change. It also clears the description, so a caller that wants one must set it
// after this call, as createTempViewFromView() and saveSequentialLayoutView() do.
void ZoltDataService::applyLocalDefaults(QArdunView* view)
{
    view->setDescription(QString());
    view->setModified(true);
    view->setIsLocal(true);
    view->setCreateUser(m_user);
    view->setLastModifiedUser(m_user);
    const QDateTime now = QDateTime::currentDateTime();
    view->setCreateTime(now);
    view->setLastModifiedTime(now);
}

// The cell is not in any view yet; the caller passes it to addCell(). An id missing from the
// channel table still gets a cell, just without an AI subject.
QArdunCameraCell* ZoltDataService::newCameraCell(const QString& channelID)
{
    auto* cell = new QArdunCameraCell;
    cell->setGuid(GlobalData::instance()->createGUID());
    cell->setDescription(QString());
    cell->setChannelID(channelID);
    cell->setStreamIndex(0);
    cell->setCameraSoruce(0);
    cell->setKeepAspectRatio(ZoltSetting::instance()->property("keepAspectRatio").toBool());
    if (const QString subject = firstEnabledAiSubject(m_channelTable.value(channelID)); !subject.isEmpty())
        cell->setAiServiceSubject(subject);
    return cell;
}

// The common last step for a view that joins the list. The show right is set before the view
// enters the table and the model and before the signal goes out, so whoever reacts to the new row
// or to notifyAddView finds the right in place.
void ZoltDataService::listNewView(QArdunView* view)
{
    const QString id = view->viewID();
    if (m_accessright)
        m_accessright->updateViewShowRight(id, true, false);
    m_viewTable.insert(id, view);
    appendToModel(m_viewModel, view);
    emit notifyAddView(id, QString());
}

QString ZoltDataService::createTempViewFromCamera(QString channelID)
{
    QArdunView* view = replaceTempView();
    // addCell() takes column, column span, row, row span: one cell at the origin that fills the 1
    // x 1 grid set below.
    view->addCell(0, 1, 0, 1, newCameraCell(channelID));
    view->setViewName(makeUniqueViewName(tr("Untitled View")));
    view->setCols(1);
    view->setRows(1);
    applyLocalDefaults(view);
    return view->viewID();
}

QString ZoltDataService::createTempViewFromEmap(QString viewID)
{
    QArdunView* view = replaceTempView();
    auto* cell = new QArdunEMapCell;
    cell->setGuid(GlobalData::instance()->createGUID());
    cell->setDescription(QString());
    cell->setEmapId(viewID);
    view->addCell(0, 1, 0, 1, cell);
    view->setViewName(makeUniqueViewName(tr("Untitled View")));
    view->setCols(1);
    view->setRows(1);
    applyLocalDefaults(view);
    return view->viewID();
}

// Returns an empty id when the source is not found. By then the old temporary view has been given
// up, so none is active afterwards; passing the id of the active temporary view itself ends the
// same way.
QString ZoltDataService::createTempViewFromView(QString viewID)
{
    // The old temporary view goes first, so it is never the source.
    if (m_activeTempView)
        m_activeTempView->deleteLater();
    m_activeTempView = nullptr;
    QArdunView* source = getViewById(viewID);
    if (!source)
        return {};
    QArdunView* view = source->createTempView(this, makeUniqueViewName(source->viewName()));
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    m_activeTempView = view;
    // applyLocalDefaults() clears the description, so the one copied from the source is kept aside
    // and put back.
    const QString description = view->description();
    applyLocalDefaults(view);
    view->setDescription(description);
    return view->viewID();
}

// Adds camera cells to the view and leaves its name and size to the caller. There are two modes:
// with pageChannelIDs the list alone decides and page is ignored; with an empty list, page selects
// a stretch of the channel table. Returns false just for an unknown layout type; a view left with
// few or no cells still counts as success.
bool ZoltDataService::fillSequentialLayoutCells(QArdunView* view, int layoutType, int page,
                                                const QStringList& pageChannelIDs)
{
    const QDefaultLayoutManager::DefaultLayoutInfo* layout = defaultLayoutManager()->findLayout(layoutType);
    if (!layout) {
        qWarning() << "fillSequentialLayoutCells: no such layout type" << layoutType;
        return false;
    }
    // A channel is hidden when its rights entry denies video. Without a rights object, or without
    // an entry for the channel, it counts as visible.
    auto visible = [this](const QString& id) {
        QArdunChannelRight* right = m_accessright ? m_accessright->getArdunChannelRight(id) : nullptr;
        return !right || right->videoRight();
    };
    auto place = [&](const LayoutCellRect& slot, const QString& id) {
        view->addCell(slot.col, slot.colSpan, slot.row, slot.rowSpan, newCameraCell(id));
    };
    if (!pageChannelIDs.isEmpty()) {
        // The next usable id of the list takes each slot.
        qsizetype next = 0;
        // An id that is unknown, removed or not visible uses up no slot: the inner loop moves on
        // to the next id. With 4 slots and the list A, B, C where B is removed, A and C take the
        // first two slots and the rest get no cell.
        for (const LayoutCellRect& slot : layout->cells) {
            while (next < pageChannelIDs.size()) {
                const QString& id = pageChannelIDs.at(next++);
                QArdunChannel* channel = m_channelTable.value(id);
                if (channel && !channel->isRemoved() && visible(id)) {
                    place(slot, id);
                    break;
                }
            }
        }
        return true;
    }
    // Paging over the channel table; removed channels count in the modulus.
    const QList<QString> ids = m_channelTable.keys();
    if (ids.isEmpty())
        return true;
    const qsizetype cells = layout->cells.size();
    // The start wraps around the table. With 10 ids and 4 cells, page 2 starts at 8 and page 3 at
    // 12 % 10 = 2. C++ keeps the sign of the dividend, so page -1 gives -4, and adding 10 makes it
    // 6.
    qsizetype at = (qsizetype(page) * cells) % ids.size();
    if (at < 0)
        at += ids.size();
    for (const LayoutCellRect& slot : layout->cells) {
        // Removed channels are stepped over without using up the slot. The walk does not wrap at
        // the end of the table: starting at 8 of 10 ids fills at most two slots.
        while (at < ids.size() && (!m_channelTable.value(ids.at(at)) || m_channelTable.value(ids.at(at))->isRemoved()))
            ++at;
        if (at >= ids.size())
            break;
        // Unlike in the list mode, a channel without the video right uses up its slot, which stays
        // without a cell.
        if (visible(ids.at(at)))
            place(slot, ids.at(at));
        ++at;
    }
    return true;
}

QString ZoltDataService::createTempViewFromLayout(int layoutType, int page, QString defaultViewName,
                                                  QStringList pageChannelIDs)
{
    Q_UNUSED(defaultViewName);
    // Looked up before replaceTempView(), so an unknown layout type leaves the current temporary
    // view untouched.
    const QDefaultLayoutManager::DefaultLayoutInfo* layout = defaultLayoutManager()->findLayout(layoutType);
    if (!layout) {
        qWarning() << "createTempViewFromLayout: no such layout type" << layoutType;
        return {};
    }
    QArdunView* view = replaceTempView();
    fillSequentialLayoutCells(view, layoutType, page, pageChannelIDs);
    view->setViewName(makeUniqueViewName(tr("Untitled View")));
    view->setCols(layout->cols);
    view->setRows(layout->rows);
    applyLocalDefaults(view);
    return view->viewID();
}

// Every slot of the layout gets a cell, also those past the end of cameraList, so the grid has a
// drop target in each place. Camera i belongs to slot i; an unknown id leaves its slot without a
// channel instead of moving the later ones up.
QString ZoltDataService::createTempViewFromDropLayout(int layoutType, QStringList cameraList)
{
    const QDefaultLayoutManager::DefaultLayoutInfo* layout = defaultLayoutManager()->findLayout(layoutType);
    if (!layout) {
        qWarning() << "createTempViewFromDropLayout: no such layout type" << layoutType;
        return {};
    }
    QArdunView* view = replaceTempView();
    for (qsizetype i = 0; i < layout->cells.size(); ++i) {
        const LayoutCellRect& slot = layout->cells.at(i);
        auto* cell = new QArdunDropTempCell;
        cell->setGuid(GlobalData::instance()->createGUID());
        cell->setDescription(QString());
        if (i < cameraList.size()) {
            if (QArdunChannel* channel = m_channelTable.value(cameraList.at(i))) {
                cell->setChannelID(cameraList.at(i));
                if (const QString subject = firstEnabledAiSubject(channel); !subject.isEmpty())
                    cell->setAiServiceSubject(subject);
            }
        }
        view->addCell(slot.col, slot.colSpan, slot.row, slot.rowSpan, cell);
    }
    view->setViewName(makeUniqueViewName(tr("Untitled View")));
    view->setCols(layout->cols);
    view->setRows(layout->rows);
    applyLocalDefaults(view);
    view->setIsDropTepmlate(true);
    return view->viewID();
}

// This view goes straight into the list through listNewView() and does not touch the active
// temporary view. The whole picture is in column 0 and the region in column 1; the whole cell is
// made first because the region cell needs its guid as parent.
QString ZoltDataService::createTempViewFromFisheyeCamera(QString channelID, int viewtype, int mountType,
                                                         QVector3D position)
{
    Q_UNUSED(mountType);
    auto* view = new QArdunView(this);
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    QArdunCameraCell* whole = newWholePictureCell(channelID);
    view->addCell(0, 1, 0, 1, whole);
    view->addCell(1, 1, 0, 1, newFisheyeRegionCell(channelID, whole->guid(), viewtype, position));
    view->setViewName(makeUniqueViewName(tr("Untitled View")));
    view->setCols(2);
    view->setRows(1);
    applyLocalDefaults(view);
    listNewView(view);
    return view->viewID();
}

// Differs from newCameraCell() in that the aspect ratio is not kept, whatever the user's setting,
// and no AI subject is set.
QArdunCameraCell* ZoltDataService::newWholePictureCell(const QString& channelID)
{
    auto* whole = new QArdunCameraCell;
    whole->setGuid(GlobalData::instance()->createGUID());
    whole->setDescription(QString());
    whole->setChannelID(channelID);
    whole->setStreamIndex(0);
    whole->setCameraSoruce(0);
    whole->setKeepAspectRatio(false);
    return whole;
}

// The position goes into the first PTZ entry as x, y, z. parentCellId must be the guid of the
// whole-picture cell that this region belongs to, so that cell has to exist first.
QArdunFisheyeCell* ZoltDataService::newFisheyeRegionCell(const QString& channelID, const QString& parentCellId,
                                                         int viewType, const QVector3D& position)
{
    auto* region = new QArdunFisheyeCell;
    region->setGuid(GlobalData::instance()->createGUID());
    region->setDescription(QString());
    region->setParentCellId(parentCellId);
    region->setChannelID(channelID);
    region->setStreamIndex(0);
    region->setCameraSoruce(0);
    region->setKeepAspectRatio(true);
    region->setFisheyeViewType(viewType);
    region->ptzPositions[0] = {position.x(), position.y(), position.z()};
    return region;
}

QDefaultDewarpedManager* ZoltDataService::dewarpedLayoutManager()
{
    if (!m_dewarpedLayouts)
        m_dewarpedLayouts = new QDefaultDewarpedManager(this);
    return m_dewarpedLayouts;
}

QString ZoltDataService::addViewFromDewarpedLayout(QString channelID, QString dewarpedViewType, int mountType)
{
    const std::shared_ptr<DewarpedLayoutInfo> layout = dewarpedLayoutManager()->findLayout(dewarpedViewType);
    if (!layout) {
        // No template of that name: no view (rather than one without a shape).
        qWarning() << "addViewFromDewarpedLayout: no such dewarped layout" << dewarpedViewType;
        return {};
    }
    auto* view = new QArdunView(this);
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    // Each region cell dewarps the latest whole picture placed before it.
    QString parent;
    for (const DewarpedCellInfo& c : layout->cells) {
        // View type 0 stands for the whole picture and becomes the parent of the regions after it,
        // so the order of the cells in the layout matters: moving a whole picture behind its
        // regions would tie them to another parent.
        if (c.viewType == 0) {
            QArdunCameraCell* whole = newWholePictureCell(channelID);
            parent = whole->guid();
            view->addCell(c.col, c.colSpan, c.row, c.rowSpan, whole);
        } else {
            view->addCell(c.col, c.colSpan, c.row, c.rowSpan,
                          newFisheyeRegionCell(channelID, parent, c.viewType,
                                               dewarpedLayoutManager()->regionPtz(mountType, c.regionIndex)));
        }
    }
    view->setViewName(makeUniqueViewName(tr("Untitled View")));
    view->setCols(layout->cols);
    view->setRows(layout->rows);
    applyLocalDefaults(view);
    listNewView(view);
    return view->viewID();
}

// Clearing the member is what keeps the view alive: the next replaceTempView() deletes whatever
// the member still points to. Without an active temporary view nothing is listed and the id is
// empty.
QString ZoltDataService::addActiveTempViewToList()
{
    QArdunView* view = m_activeTempView;
    if (!view)
        return {};
    m_activeTempView = nullptr; // the view table owns it now
    listNewView(view);
    emit viewEmapMembershipChanged();
    return view->viewID();
}

// Builds the page as a view of its own, apart from the active temporary view, and takes viewName
// as given, without making it unique. It is listed before saveView(), which receives just the id.
void ZoltDataService::saveSequentialLayoutView(QString viewName, int layoutType, int page, QString description,
                                               QStringList pageChannelIDs)
{
    const QDefaultLayoutManager::DefaultLayoutInfo* layout = defaultLayoutManager()->findLayout(layoutType);
    if (!layout) {
        qWarning() << "saveSequentialLayoutView: no such layout type" << layoutType;
        return;
    }
    auto* view = new QArdunView(this);
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    fillSequentialLayoutCells(view, layoutType, page, pageChannelIDs);
    view->setViewName(viewName);
    view->setCols(layout->cols);
    view->setRows(layout->rows);
    applyLocalDefaults(view);
    view->setDescription(description);
    listNewView(view);
    saveView(view->viewID());
}
