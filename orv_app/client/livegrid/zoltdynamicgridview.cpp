#include "livegrid/zoltdynamicgridview.h"

#include "livegrid/livegridhost.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverautonomy/qardunuseractionlog.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunlayoutcell.h"
#include "serverobjects/qardunview.h"
#include "videoplayer/starttrace.h"

#include <QDebug>
#include <QMetaObject>
#include <QQmlContext>
#include <QQmlProperty>
#include <QPointer>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bool isVideoCellType(int type)
{
    switch (type) {
    case QArdunLayoutCell::Normal:
    case QArdunLayoutCell::ROI:
    case QArdunLayoutCell::Fisheye:
    case QArdunLayoutCell::VendorFisheye:
    case QArdunLayoutCell::DZ:
    case QArdunLayoutCell::HideOriginalFisheye:
    case QArdunLayoutCell::Event: return true;
    default: return false;
    }
}

// Types whose tile records carry their channel id.
bool keepsChannelId(int type)
{
    return type == QArdunLayoutCell::DropTemp || (isVideoCellType(type) && type != QArdunLayoutCell::Event);
}

void invokeOn(QObject* object, const char* method, const QVariant& a = QVariant())
{
    if (!object)
        return;
    const QMetaObject* meta = object->metaObject();
    if (meta->indexOfMethod(QByteArray(method) + "(QVariant)") >= 0)
        QMetaObject::invokeMethod(object, method, Q_ARG(QVariant, a));
    else if (meta->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(object, method);
}

// A web tile's page goes before the tile: deleted with it, the page goes
// once the tile's QML context is gone, and the engine, still finishing a
// load or a navigation of it, then calls back into a view without a QML
// engine and crashes.
//
// Neither goes while the window may still be drawing the page: the page's
// inner item waits for its frame on the render thread (on the window's
// `beforeRendering`, hidden or not) and reads its compositor binding there
// without a lock, while deleting the page drops that binding on this thread.
// The tile leaves the window's scene first (no later frame calls the page),
// and both go once the window has shown a frame since then (any call of a
// frame under way has returned), at once when the window draws no more.
void deleteLaterWithItsPage(QQuickItem* item)
{
    auto* view = item->findChild<QQuickItem*>(QStringLiteral("webItemView"));
    if (!view) {
        item->deleteLater();
        return;
    }
    QQuickWindow* window = item->window();
    view->setVisible(false);
    item->setVisible(false);
    item->setParentItem(nullptr);
    // Nor does it go with the grid meanwhile, its page after it.
    item->setParent(nullptr);
    auto done = std::make_shared<bool>(false);
    auto finish = [done, item = QPointer<QQuickItem>(item), view = QPointer<QQuickItem>(view)] {
        if (*done)
            return;
        *done = true;
        delete view.data();
        if (item)
            item->deleteLater();
    };
    if (!window || !window->isVisible() || !window->isExposed()) {
        finish();
        return;
    }
    // `frameSwapped` comes from the render thread; queued, it runs here. The
    // window's going (its render thread stopped by then) or hiding ends the
    // wait too.
    QObject::connect(window, &QQuickWindow::frameSwapped, item, finish, Qt::QueuedConnection);
    QObject::connect(window, &QObject::destroyed, item, finish);
    QObject::connect(window, &QWindow::visibleChanged, item, finish, Qt::QueuedConnection);
    window->update();
}

} // namespace

ZoltDynamicGridView::ZoltDynamicGridView(QQuickItem* parent) : QQuickItem(parent)
{
    m_pLineComponent = new QQmlComponent(&m_lineEngine, this);
    m_pLineComponent->setData("import QtQuick 2.5\nRectangle{}", QUrl());
    m_tileBatchTimer.setSingleShot(true);
    m_tileBatchTimer.setInterval(0);
    connect(&m_tileBatchTimer, &QTimer::timeout, this, [this] { runTileBatch(false); });
}

ZoltDynamicGridView::~ZoltDynamicGridView()
{
    restoreDuckedLiveAudio();
    releaseOwnTalks();
    qDeleteAll(m_listLayoutCells);
    m_listLayoutCells.clear();
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (!entry.pVideoItem)
            continue;
        if (QObject* player = entry.pVideoItem->property("player").value<QObject*>())
            QMetaObject::invokeMethod(player, "stop");
    }
    m_resizeTimer.stop();
    m_tileBatchTimer.stop();
    m_tileBatch.reset();
    // Tiles that go after the grid's own parts report to it no more.
    for (QObject* animation : std::as_const(m_createAnimationsAhead))
        disconnect(animation, nullptr, this, nullptr);
    m_swapAnimation.stop();
    m_moveAnimation.stop();
}

// ---------------------------------------------------------------- properties

void ZoltDynamicGridView::setLineColor(const QColor& c)
{
    if (c != m_lineColor)
        m_lineColor = c;
}

void ZoltDynamicGridView::setValidColor(const QColor& c)
{
    if (c != m_validColor)
        m_validColor = c;
}

void ZoltDynamicGridView::setInvalidColor(const QColor& c)
{
    if (c != m_invalidColor)
        m_invalidColor = c;
}

void ZoltDynamicGridView::setLineWidth(double w)
{
    if (w != m_lineWidth)
        m_lineWidth = w;
}

void ZoltDynamicGridView::setGridLineStartDelta(const QPointF& p)
{
    m_gridLineStartDelta = p;
    onSizeChange();
    emit gridLineStartDeltaChanged();
}

void ZoltDynamicGridView::setGridLineEndDelta(const QPointF& p)
{
    m_gridLineEndDelta = p;
    onSizeChange();
    emit gridLineEndDeltaChanged();
}

void ZoltDynamicGridView::setGridViewMargins(double m)
{
    if (m == m_gridViewMargins)
        return;
    m_gridViewMargins = m;
    emit gridViewMarginsChanged();
}

void ZoltDynamicGridView::setReSizeMin(const QPointF& p)
{
    if (!qFuzzyCompare(p.x(), m_reSizeMin.x()) || !qFuzzyCompare(p.y(), m_reSizeMin.y()))
        m_reSizeMin = p;
}

QDateTime ZoltDynamicGridView::activeVideoItemTimestamp() const
{
    const VideoItemData* entry = findVideoItemData(m_activeVideoItemID);
    if (!entry || !entry->pVideoItem)
        return QDateTime::fromSecsSinceEpoch(0);
    QObject* player = entry->pVideoItem->property("player").value<QObject*>();
    if (!player)
        return QDateTime::fromSecsSinceEpoch(0);
    return player->property("currentTime").toDateTime();
}

void ZoltDynamicGridView::setItemMarginRatio(double r)
{
    if (r == m_itemMarginRatio)
        return;
    m_itemMarginRatio = r;
    emit itemMarginRatioChanged();
}

void ZoltDynamicGridView::setItemFullGridMode(bool on)
{
    if (on == m_itemFullGridMode)
        return;
    m_itemFullGridMode = on;
    emit itemFullGridModeChanged();
}

void ZoltDynamicGridView::setFullScreenMode(bool on)
{
    if (on == m_fullScreenMode)
        return;
    m_fullScreenMode = on;
    emit fullScreenModeChanged();
}

void ZoltDynamicGridView::setIsResizeItem(bool on)
{
    if (on == m_isResizeItem)
        return;
    m_isResizeItem = on;
    emit isResizeItemChanged();
}

void ZoltDynamicGridView::setIsRecycling(bool on)
{
    if (on == m_isRecycling)
        return;
    m_isRecycling = on;
    emit isRecyclingChanged();
}

void ZoltDynamicGridView::setCreateAnimationRunning(bool on)
{
    if (on == m_createAnimationRunning)
        return;
    m_createAnimationRunning = on;
    emit createAnimationRunningChanged();
}

void ZoltDynamicGridView::setShiftMode(int mode)
{
    if (mode == m_shiftMode)
        return;
    m_shiftMode = mode;
    emit shiftModeChanged();
}

// ---------------------------------------------------------------- set-up

void ZoltDynamicGridView::componentComplete()
{
    QQuickItem::componentComplete();
    m_pGridAndVideoItemsGroup = findChild<QQuickItem*>(QStringLiteral("gridAndVideoItemsGroup"));
    if (!m_pGridAndVideoItemsGroup) {
        qWarning() << "Can't find gridAndVideoItemsGroup";
        return;
    }
    m_pGridLinesGroup = findChild<QQuickItem*>(QStringLiteral("gridLinesGroup"));
    if (!m_pGridLinesGroup) {
        qWarning() << "Can't find m_pGridLinesGroup";
        return;
    }
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);

    onCreateGridLine(m_mapGridLineRow, m_iMinRowIdx, m_iMaxRowIdx);
    onCreateGridLine(m_mapGridLineCol, m_iMinColIdx, m_iMaxColIdx);

    // Expanding squares from (0, 0): ring k adds its new column top to
    // bottom, then its new row left to right, corner last.
    for (int y = 0; y < kIndexLimit; ++y) {
        for (int x = 0; x < kIndexLimit; ++x) {
            const int k = std::max(x, y);
            const int index = y < x ? k * k + y : k * k + k + x;
            m_mapAutoPosOrder.insert(index, QPoint(x, y));
        }
    }

    m_pHoverRect = qobject_cast<QQuickItem*>(m_pLineComponent->create());
    if (!m_pHoverRect) {
        qWarning() << "Can't create m_pHoverRect";
        return;
    }
    m_pHoverRect->setParent(m_pGridLinesGroup);
    m_pHoverRect->setParentItem(m_pGridLinesGroup);
    m_pHoverRect->setVisible(false);
    m_pHoverRect->setProperty("color", m_validColor);
    m_pHoverRect->setZ(4);

    m_pCropRectangle = findChild<QQuickItem*>(QStringLiteral("cropRectangle"));
    if (!m_pCropRectangle) {
        qWarning() << "Can't find cropRectangle";
        return;
    }
    m_pCropRectangle->setZ(5);

    connect(&m_moveAnimation, &QAbstractAnimation::finished, this, &ZoltDynamicGridView::onParallelAniFinished);
    m_resizeTimer.setSingleShot(true);
    connect(&m_resizeTimer, &QTimer::timeout, this, &ZoltDynamicGridView::onTimerResize);

    m_pDataService = ZoltDataService::instance();
    connectSipInfo();
}

QQmlComponent* ZoltDynamicGridView::component(const char* url)
{
    QQmlComponent*& slot = m_components[QByteArray(url)];
    if (!slot) {
        QQmlEngine* engine = qmlEngine(this);
        if (!engine)
            return nullptr;
        slot = new QQmlComponent(engine, QUrl(QString::fromLatin1(url)), QQmlComponent::PreferSynchronous, this);
    }
    return slot;
}

// ---------------------------------------------------------------- geometry

QRectF ZoltDynamicGridView::unitRect() const
{
    if (!m_pGridAndVideoItemsGroup)
        return {};
    const double gw = m_pGridAndVideoItemsGroup->width();
    const double gh = m_pGridAndVideoItemsGroup->height();
    QRectF unit(gw * m_initialOriginalRect.x(), gh * m_initialOriginalRect.y(), gw * m_initialOriginalRect.width(),
                gh * m_initialOriginalRect.height());
    if (m_fullScreenMode) {
        const double availableWidth = x() + width() - m_gridLineEndDelta.x() - m_gridLineStartDelta.x();
        const double availableHeight = y() + height() - m_gridLineEndDelta.y() - m_gridLineStartDelta.y();
        const QRect m = matrixRect();
        const int rows = std::max(1, m.height());
        const int cols = std::max(1, m.width());
        if (availableWidth > 0)
            unit.setHeight(unit.width() * (availableHeight / rows) / (availableWidth / cols));
    }
    return unit;
}

QRectF ZoltDynamicGridView::cellRectToItemRect(const QRect& cells) const
{
    const QRectF unit = unitRect();
    const int x0 = cells.x(), y0 = cells.y();
    const int x1 = x0 + cells.width() - 1, y1 = y0 + cells.height() - 1;
    const double m = m_itemFullGridMode ? 0.0 : unit.height() * m_itemMarginRatio;
    const double x = x0 * unit.width() + m;
    const double y = y0 * unit.height() + m;
    return QRectF(x, y, (x1 + 1) * unit.width() - x, (y1 + 1) * unit.height() - y);
}

QRect ZoltDynamicGridView::itemRectToCellRect(const QRectF& rect) const
{
    const QRectF unit = unitRect();
    if (unit.width() <= 0 || unit.height() <= 0)
        return {};
    return QRect(
        int(std::floor((rect.x() + 1e-12) / unit.width())), int(std::floor((rect.y() + 1e-12) / unit.height())),
        int(std::ceil((rect.width() - 1e-12) / unit.width())), int(std::ceil((rect.height() - 1e-12) / unit.height())));
}

QPoint ZoltDynamicGridView::cellAt(const QPointF& p) const
{
    if (!m_pGridAndVideoItemsGroup)
        return {};
    const QRectF unit = unitRect();
    if (unit.width() <= 0 || unit.height() <= 0)
        return {};
    auto axis = [](double v, double origin, double size) {
        if (v < origin)
            return int((v - origin) / size - 1);
        if (v >= origin + size)
            return int((v - origin) / size);
        return 0;
    };
    return QPoint(axis(p.x(), unit.x(), unit.width()), axis(p.y(), unit.y(), unit.height()));
}

QPoint ZoltDynamicGridView::cellAtGridPoint(const QPointF& gridPoint) const
{
    if (!m_pGridAndVideoItemsGroup)
        return {};
    const QPointF p = gridPointToGroup(gridPoint);
    const QRectF unit = unitRect();
    if (unit.width() <= 0 || unit.height() <= 0)
        return {};
    auto axis = [](double v, double size) {
        const double whole = std::trunc(v);
        if (whole < 0)
            return int(v / size - 1);
        if (whole >= std::trunc(size))
            return int(v / size);
        return 0;
    };
    return QPoint(axis(p.x(), unit.width()), axis(p.y(), unit.height()));
}

QRect ZoltDynamicGridView::matrixRect() const
{
    int left = m_poItemsTopLeft.x(), top = m_poItemsTopLeft.y();
    int right = m_poItemsBottomRight.x(), bottom = m_poItemsBottomRight.y();
    if (!m_listInsertedRow.isEmpty()) {
        top = std::min(top, m_listInsertedRow.first());
        bottom = std::max(bottom, m_listInsertedRow.last());
    }
    if (!m_listInsertedCol.isEmpty()) {
        left = std::min(left, m_listInsertedCol.first());
        right = std::max(right, m_listInsertedCol.last());
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool ZoltDynamicGridView::isPointInGridArea(const QPointF& p) const
{
    return p.x() >= m_gridLineStartDelta.x() - m_gridViewMargins &&
           p.y() >= m_gridLineStartDelta.y() - m_gridViewMargins &&
           p.x() <= width() - m_gridLineEndDelta.x() + m_gridViewMargins &&
           p.y() <= height() - m_gridLineEndDelta.y() + m_gridViewMargins;
}

bool ZoltDynamicGridView::intersectsVisibleItem(const QRectF& rect, const QSet<QQuickItem*>& exclude,
                                                QList<QQuickItem*>* hits) const
{
    const QRectF cells = QRectF(itemRectToCellRect(rect));
    for (const VideoItemData& entry : m_mapVideoItemData) {
        if (!entry.pVideoItem || !entry.pVideoItem->isVisible() || exclude.contains(entry.pVideoItem))
            continue;
        if (QRectF(entry.rect).intersects(cells)) {
            if (hits)
                hits->append(entry.pVideoItem);
            return true;
        }
    }
    return false;
}

bool ZoltDynamicGridView::isCellOccupied(int x, int y, QList<QQuickItem*>* hits) const
{
    const QRectF unit = unitRect();
    return intersectsVisibleItem(QRectF(x * unit.width(), y * unit.height(), unit.width(), unit.height()), {}, hits);
}

bool ZoltDynamicGridView::findFreeCell(const QPoint& start, QPoint* out) const
{
    for (int n = 2; n <= 29; ++n) {
        for (int dx = -(n - 1); dx <= n - 1; ++dx) {
            for (int dy = n - 1; dy >= -(n - 1); --dy) {
                if (std::abs(dx) + std::abs(dy) != n)
                    continue;
                if (!isCellOccupied(start.x() + dx, start.y() + dy)) {
                    *out = QPoint(dx, dy);
                    return true;
                }
            }
        }
    }
    return false;
}

QRect ZoltDynamicGridView::contentCellBounds() const
{
    QRect bounds;
    for (const VideoItemData& entry : m_mapVideoItemData) {
        if (entry.cellType != QArdunLayoutCell::HideOriginalFisheye)
            bounds = bounds.isNull() ? entry.rect : bounds.united(entry.rect);
    }
    // Tiles a drop or a view load has still to make hold their cells too: a
    // refit meanwhile (the window's size settling, a row inserted) fits them
    // all, not the few made so far.
    if (m_tileBatch && m_tileBatch->remaining > 0 && m_tileBatch->area.isValid())
        bounds = bounds.isNull() ? m_tileBatch->area : bounds.united(m_tileBatch->area);
    if (bounds.width() <= 0 || bounds.height() <= 0)
        bounds = QRect(0, 0, 1, 1);
    for (int row : m_listInsertedRow) {
        if (row < bounds.top())
            bounds.setTop(row);
        if (row > bounds.bottom())
            bounds.setBottom(row);
    }
    for (int col : m_listInsertedCol) {
        if (col < bounds.left())
            bounds.setLeft(col);
        if (col > bounds.right())
            bounds.setRight(col);
    }
    return bounds;
}

void ZoltDynamicGridView::updateItemsBounds()
{
    QRect bounds;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (entry.cellType != QArdunLayoutCell::HideOriginalFisheye)
            bounds = bounds.isNull() ? entry.rect : bounds.united(entry.rect);
    }
    if (bounds.isNull()) {
        m_poItemsTopLeft = QPoint(0, 0);
        m_poItemsBottomRight = QPoint(-1, -1);
        return;
    }
    m_poItemsTopLeft = bounds.topLeft();
    m_poItemsBottomRight = bounds.bottomRight();
}

// ---------------------------------------------------------------- placement

bool ZoltDynamicGridView::placeNewItems(int startCol, int startRow, QList<CreateItemData>& list)
{
    if (list.isEmpty())
        return false;
    qDebug() << "create item start grid idx:" << QPoint(startCol, startRow);
    if (startCol > m_iMaxColIdx || startRow > m_iMaxRowIdx)
        return false;
    const int n = int(list.size());
    const int w = (n == 2 || n == 3) ? 2 : int(std::ceil(std::sqrt(double(n))));
    QPoint cursor(startCol, startRow);
    auto advance = [&] {
        cursor.rx() += 1;
        if (cursor.x() >= startCol + w) {
            cursor.ry() += 1;
            cursor.setX(startCol);
        }
    };
    auto outOfRange = [&] { return cursor.x() > m_iMaxColIdx || cursor.y() > m_iMaxRowIdx; };
    for (CreateItemData& record : list) {
        if (n == 1) {
            const int limit = m_iMaxColIdx * m_iMaxRowIdx;
            QPoint cell = cursor;
            for (int j = 0; j <= limit; ++j) {
                cell = QPoint(startCol, startRow) + autoPosOffset(j);
                if (!isCellOccupied(cell.x(), cell.y()))
                    break;
            }
            cursor = cell;
        } else {
            while (isCellOccupied(cursor.x(), cursor.y())) {
                advance();
                if (outOfRange())
                    return false;
            }
        }
        record.rect = QRect(cursor, QSize(1, 1));
        record.realRect = cellRectToItemRect(record.rect);
        record.gridPos = cursor;
        record.placed = true;
        qDebug() << "create item at" << cursor;
        m_listInsertedRow.removeAll(cursor.y());
        m_listInsertedCol.removeAll(cursor.x());
        advance();
        if (outOfRange())
            return &record == &list.last();
    }
    return true;
}

// ---------------------------------------------------------------- creation

QQuickItem* ZoltDynamicGridView::createLiveChannelByAutoPos(const QString& channelID)
{
    if (m_bSelectLock)
        return nullptr;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (entry.channelID == channelID)
            return nullptr;
    }
    // An alert storm must not open one live stream per alerting channel
    // without bound: the creators keep to the grid's tile limit.
    if (getItemCount() + pendingTileCount() >= kMaxItemCount) {
        emit reachMaxItemCount();
        return nullptr;
    }
    // Tiles of a drop still being made take their cells first.
    if (pendingTileCount() > 0) {
        finishPendingTiles();
        for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
            if (entry.channelID == channelID)
                return nullptr;
        }
    }
    CreateItemData record;
    record.guid = GlobalData::instance()->createGUID();
    record.cellType = QArdunLayoutCell::Normal;
    record.channelID = channelID;
    record.keepAspectRatio = LiveGridHost::instance()->setting("keepAspectRatio", false).toBool();
    QPoint offset;
    if (!findFreeCell(QPoint(0, 0), &offset))
        return nullptr;
    record.rect = QRect(offset, QSize(1, 1));
    QList<CreateItemData> list{record};
    placeNewItems(0, 0, list);
    if (!list.first().placed)
        return nullptr;
    autoMoveGridCompoPosition(false, true, list.first().rect, false);
    createItemsFromList(list);
    QQuickItem* item = list.first().pItem;
    if (!item)
        return nullptr;
    // The stream is chosen for the size the tile is laid out at before its
    // player starts (onSetChannelConnect creates it).
    autoSelectStreams(list);
    invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
    if (getItemCount() == 1)
        activateVideoItem(list.first().guid);
    return item;
}

QQuickItem* ZoltDynamicGridView::createEventChannelByAutoPos(const QString& sourceCellID)
{
    if (m_bSelectLock)
        return nullptr;
    if (getItemCount() + pendingTileCount() >= kMaxItemCount) {
        emit reachMaxItemCount();
        return nullptr;
    }
    finishPendingTiles();
    QPoint start;
    if (const VideoItemData* source = findVideoItemData(sourceCellID))
        start = source->rect.topLeft();
    CreateItemData record;
    record.guid = GlobalData::instance()->createGUID();
    record.cellType = QArdunLayoutCell::Normal;
    QPoint offset;
    if (!findFreeCell(start, &offset))
        return nullptr;
    record.rect = QRect(start + offset, QSize(1, 1));
    QList<CreateItemData> list{record};
    placeNewItems(start.x(), start.y(), list);
    if (!list.first().placed)
        return nullptr;
    autoMoveGridCompoPosition(false, true, list.first().rect, false);
    createItemsFromList(list);
    QQuickItem* item = list.first().pItem;
    if (!item)
        return nullptr;
    // The stream is chosen for the size the tile is laid out at before its
    // player starts (onSetChannelConnect creates it).
    autoSelectStreams(list);
    invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
    if (getItemCount() == 1)
        activateVideoItem(list.first().guid);
    return item;
}

QQuickItem* ZoltDynamicGridView::createItem(CreateItemData& info)
{
    if (!m_pGridAndVideoItemsGroup)
        qWarning() << "ZoltDynamicGridView::createItem() gridAndVideoItemsGroup == NULL";
    QQuickItem* item = nullptr;
    switch (info.cellType) {
    case QArdunLayoutCell::Normal:
    case QArdunLayoutCell::ROI:
    case QArdunLayoutCell::Fisheye:
    case QArdunLayoutCell::VendorFisheye:
    case QArdunLayoutCell::DZ:
    case QArdunLayoutCell::HideOriginalFisheye:
    case QArdunLayoutCell::Event:
        item = createVideoItem(info);
        if (item)
            writeAuditEntry(info);
        break;
    case QArdunLayoutCell::EMap: {
        const QString emapId = info.pCell ? info.pCell->property("emapId").toString() : QString();
        item = createEMapItem(emapId);
        if (item)
            writeAuditEntry(info);
        break;
    }
    case QArdunLayoutCell::WebBrowser: item = createWebBrowserItem(info.guid, info.url); break;
    case QArdunLayoutCell::DropTemp: item = createDropTempItem(); break;
    default: qDebug() << "createItem Type error:" << info.cellType; break;
    }
    if (!item) {
        qWarning() << "ZoltDynamicGridView::createItem() pQQuickItem == NULL";
        return nullptr;
    }
    setupCreatedItem(item, info);
    return item;
}

QQuickItem* ZoltDynamicGridView::createVideoItem(CreateItemData& info)
{
    QQmlComponent* videoComponent = component("qrc:/VideoItem.qml");
    QQuickItem* item = nullptr;
    if (info.cellType == QArdunLayoutCell::Normal && !m_listRecycleVideoItem.isEmpty()) {
        for (int i = 0; i < m_listRecycleVideoItem.size(); ++i) {
            if (m_listRecycleVideoItem[i]->property("channelID").toString() == info.channelID) {
                item = m_listRecycleVideoItem.takeAt(i);
                qDebug() << "Reuse channel" << info.channelID;
                break;
            }
        }
        if (!item && m_listRecycleVideoItem.size() >= 20)
            item = m_listRecycleVideoItem.takeFirst();
        if (item)
            item->setProperty("state", QString());
    }
    if (!item) {
        qDebug() << "Create video item" << info.channelID;
        if (videoComponent)
            item = qobject_cast<QQuickItem*>(videoComponent->create(qmlContext(this)));
    }
    if (!item) {
        qWarning() << "VideoItem create fail" << (videoComponent ? videoComponent->errors() : QList<QQmlError>());
        return nullptr;
    }
    item->setProperty("channelID", info.channelID);
    item->setProperty("streamId", info.streamId);
    item->setProperty("keepAspectRatio", info.keepAspectRatio);
    item->setProperty("autoSelectStreamEnabled", info.autoSelectStreamEnabled);
    // A cell of the active view keeps its own view type; a new tile takes
    // the requested one.
    bool cellOfActiveView = false;
    if (QArdunView* view = LiveGridHost::instance()->view(property("activeViewId").toString())) {
        for (const QArdunLayoutCell* cell : view->cells())
            cellOfActiveView = cellOfActiveView || (cell && cell->guid() == info.guid);
    }
    if (!cellOfActiveView)
        item->setProperty("iFishEyeViewType", info.fisheyeViewType);
    emit createdVideoItem(info.channelID, info.cellType);
    return item;
}

QQuickItem* ZoltDynamicGridView::createEMapItem(const QString& emapId)
{
    // A pooled tile of the same e-map first (its icons loaded again), else
    // the oldest pooled one once the pool is full.
    QQuickItem* item = nullptr;
    for (int i = 0; i < m_listRecycleEMapItem.size(); ++i) {
        if (m_listRecycleEMapItem[i]->property("emapId").toString() == emapId) {
            item = m_listRecycleEMapItem.takeAt(i);
            qDebug() << "Reuse emap" << emapId;
            invokeOn(item, "loadIconsFromEMap");
            break;
        }
    }
    if (!item && m_listRecycleEMapItem.size() >= kEMapPoolSize)
        item = m_listRecycleEMapItem.takeFirst();
    if (item) {
        item->setProperty("state", QString());
    } else {
        qDebug() << "Create emap item" << emapId;
        QQmlComponent* emapComponent = component("qrc:/EMapItem.qml");
        item = emapComponent && emapComponent->isReady()
                   ? qobject_cast<QQuickItem*>(emapComponent->create(qmlContext(this)))
                   : nullptr;
        if (!item) {
            qWarning() << "EMapItem create fail" << (emapComponent ? emapComponent->errors() : QList<QQmlError>());
            return nullptr;
        }
    }
    item->setProperty("emapId", emapId);
    return item;
}

QQuickItem* ZoltDynamicGridView::createDropTempItem()
{
    QQmlComponent* dropComponent = component("qrc:/DropTempItem.qml");
    QQuickItem* item = dropComponent ? qobject_cast<QQuickItem*>(dropComponent->create(qmlContext(this))) : nullptr;
    if (!item)
        qWarning() << "DropTempItem create fail" << (dropComponent ? dropComponent->errors() : QList<QQmlError>());
    return item;
}

void ZoltDynamicGridView::writeAuditEntry(const CreateItemData& info)
{
    LiveGridHost* host = LiveGridHost::instance();
    QObject* log = host->keptUserActionLog();
    if (!log)
        return;
    const int t = info.cellType;
    if (t == QArdunLayoutCell::EMap) {
        qDebug() << "e-map audit entries wait for the e-map tiles";
        return;
    }
    if (t != QArdunLayoutCell::Normal && t != QArdunLayoutCell::VendorFisheye && t != QArdunLayoutCell::DZ &&
        t != QArdunLayoutCell::HideOriginalFisheye && t != QArdunLayoutCell::Event)
        return;
    QArdunChannel* channel = host->channel(info.channelID);
    if (!channel || channel->isRemoved())
        return;
    LiveGridHost::recordUserAction(
        log, host->isFederate() ? QArdunUserActionLog::CenterOpenLive : QArdunUserActionLog::OpenLive,
        {host->username(), QString::number(channel->channelIndex() + 1) + "." + channel->channelName()},
        info.channelID);
}

void ZoltDynamicGridView::setupCreatedItem(QQuickItem* item, const CreateItemData& info)
{
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setProperty("noCreateAnimation", true);
    item->setVisible(false);
    item->setZ(2);
    item->setParentItem(m_pGridAndVideoItemsGroup);
    item->setParent(m_pGridAndVideoItemsGroup);
    invokeOn(item, "afterSetParent");
    const QRectF unit = unitRect();
    item->setWidth(unit.width());
    item->setHeight(unit.height());
    item->setProperty("guid", info.guid);
    if (item->metaObject()->indexOfProperty("gridView") >= 0)
        item->setProperty("gridView", QVariant::fromValue<QQuickItem*>(this));
    VideoItemData& entry = m_mapVideoItemData[info.guid];
    entry.guid = info.guid;
    entry.pVideoItem = item;
    entry.rect = info.rect;
    entry.cellType = info.cellType;
    entry.channelID = keepsChannelId(info.cellType) ? info.channelID : QString();
    recomputeORVChannelExist();
    emit itemCountChanged();
    m_bItemDragStarted = false;
}

bool ZoltDynamicGridView::makeListEntry(QList<CreateItemData>& list, int d, const QElapsedTimer& clock, int* duration)
{
    CreateItemData& entry = list[d];
    QQuickItem* item = createItem(entry);
    if (!item) {
        qWarning() << "createItemsFromList fail";
        return false;
    }
    entry.pItem = item;
    videoplayer::starttrace::mark(entry.channelID, "tile");
    const QRectF first = list.first().realRect;
    item->setX(first.x());
    item->setY(first.y());
    item->setProperty("scaledWidth", first.width());
    item->setProperty("scaledHeight", first.height());
    item->setVisible(true);
    emit addRemoveItem(true, entry.cellType, entry.guid);
    QObject* animation = item->property("createAnimation").value<QObject*>();
    if (animation) {
        animation->setProperty("targetX", entry.realRect.x());
        animation->setProperty("targetY", entry.realRect.y());
        *duration = animation->property("duration").toInt();
        item->setScale(0);
        // A tile reused from the pool keeps its connections.
        m_createAnimationsAhead.insert(animation);
        connect(animation, SIGNAL(stopped()), this, SLOT(onCreateAnimationStopped()), Qt::UniqueConnection);
        connect(animation, SIGNAL(destroyed(QObject*)), this, SLOT(onCreateAnimationGone(QObject*)),
                Qt::UniqueConnection);
        // Each tile starts d steps after the list's start, however late it
        // was made.
        const qint64 delay = std::max<qint64>(0, qint64(d) * *duration - clock.elapsed());
        QPointer<QObject> guard(animation);
        QTimer::singleShot(int(delay), animation, [guard, channel = entry.channelID] {
            if (!guard)
                return;
            videoplayer::starttrace::mark(channel, "animation");
            QMetaObject::invokeMethod(guard, "start");
        });
    } else {
        // Without an animation the tile goes straight to its place.
        item->setX(entry.realRect.x());
        item->setY(entry.realRect.y());
    }
    // A tile whose geometry differs from the first entry's ends at its own
    // size once placed.
    item->setProperty("scaledWidth", entry.realRect.width());
    item->setProperty("scaledHeight", entry.realRect.height());
    return true;
}

void ZoltDynamicGridView::createItemsFromList(QList<CreateItemData>& list)
{
    setCreateAnimationRunning(true);
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    int duration = 0;
    while (made < list.size() && makeListEntry(list, made, clock, &duration))
        ++made;
    if (made == 0 && !list.isEmpty()) {
        QTimer::singleShot(0, this, &ZoltDynamicGridView::onCreateItemsAnimationFinished);
        return;
    }
    QTimer::singleShot(made * duration, this, &ZoltDynamicGridView::onCreateItemsAnimationFinished);
}

std::shared_ptr<QList<CreateItemData>>
ZoltDynamicGridView::createItemsOverTurns(QList<CreateItemData> list, std::function<void(CreateItemData&)> made,
                                          std::function<void(QList<CreateItemData>&)> done)
{
    finishPendingTiles();
    auto records = std::make_shared<QList<CreateItemData>>(std::move(list));
    struct Progress {
        QElapsedTimer clock;
        int next = 0;
        int made = 0;
        int duration = 0;
    };
    auto progress = std::make_shared<Progress>();
    progress->clock.start();
    setCreateAnimationRunning(true);
    auto makeNext = [this, records, progress, made] {
        const int d = progress->next++;
        if (!makeListEntry(*records, d, progress->clock, &progress->duration))
            return false; // no further entry is made
        ++progress->made;
        if (made)
            made((*records)[d]);
        return progress->next < records->size();
    };
    auto finish = [this, records, progress, done] {
        const qint64 end = qint64(progress->made) * progress->duration - progress->clock.elapsed();
        QTimer::singleShot(progress->made == 0 ? 0 : int(std::max<qint64>(0, end)), this,
                           &ZoltDynamicGridView::onCreateItemsAnimationFinished);
        if (done)
            done(*records);
    };
    // Emptied before the rest came: the create animation still ends.
    auto cancelled = [this] { QTimer::singleShot(0, this, &ZoltDynamicGridView::onCreateItemsAnimationFinished); };
    QRect area;
    for (const CreateItemData& record : std::as_const(*records)) {
        if (record.cellType != QArdunLayoutCell::HideOriginalFisheye)
            area = area.isNull() ? record.rect : area.united(record.rect);
    }
    startTileBatch(std::move(makeNext), std::move(finish), std::move(cancelled), int(records->size()), area);
    return records;
}

namespace {
// What one turn of the GUI thread spends on making tiles before it lets the
// window draw and input through: a tile costs some tens of milliseconds, so
// a turn stays well under a tenth of a second.
constexpr int kTileTurnBudgetMs = 30;
// When the window's frames hold the GUI thread longer between two turns (a
// slow scene), a turn may take a quarter of that gap, up to this: the tiles
// then do not come one per window frame.
constexpr int kTileTurnLongestMs = 80;
} // namespace

void ZoltDynamicGridView::startTileBatch(std::function<bool()> makeNext, std::function<void()> finish,
                                         std::function<void()> cancelled, int count, const QRect& area)
{
    finishPendingTiles();
    if (count <= 0) {
        finish();
        return;
    }
    auto batch = std::make_shared<TileBatch>();
    batch->makeNext = std::move(makeNext);
    batch->finish = std::move(finish);
    batch->cancelled = std::move(cancelled);
    batch->remaining = count;
    batch->area = area;
    m_tileBatch = batch;
    m_tileBatchGap.invalidate();
    runTileBatch(false);
}

void ZoltDynamicGridView::runTileBatch(bool all)
{
    const std::shared_ptr<TileBatch> batch = m_tileBatch;
    if (!batch || m_inTileBatch)
        return;
    m_tileBatchTimer.stop();
    QElapsedTimer turn;
    turn.start();
    const qint64 gap = m_tileBatchGap.isValid() ? m_tileBatchGap.elapsed() : 0;
    const qint64 budget = std::clamp<qint64>(gap / 4, kTileTurnBudgetMs, kTileTurnLongestMs);
    bool more = true;
    m_inTileBatch = true;
    while (more && m_tileBatch == batch) {
        const qint64 before = turn.elapsed();
        more = batch->makeNext();
        --batch->remaining;
        // The next tile is taken to cost what this one did: a turn ends
        // before it would overrun its budget, not one tile after.
        const qint64 now = turn.elapsed();
        if (!all && now + (now - before) > budget)
            break;
    }
    m_inTileBatch = false;
    if (m_tileBatch != batch)
        return; // emptied meanwhile
    if (more && batch->remaining > 0) {
        m_tileBatchGap.start();
        m_tileBatchTimer.start();
        return;
    }
    m_tileBatchGap.invalidate();
    batch->remaining = 0;
    m_tileBatch.reset();
    batch->finish();
}

void ZoltDynamicGridView::finishPendingTiles()
{
    runTileBatch(true);
}

void ZoltDynamicGridView::cancelPendingTiles()
{
    const std::shared_ptr<TileBatch> batch = std::exchange(m_tileBatch, nullptr);
    m_tileBatchTimer.stop();
    m_tileBatchGap.invalidate();
    if (batch && batch->cancelled)
        batch->cancelled();
}

void ZoltDynamicGridView::onCreateItemsAnimationFinished()
{
    updateItemsBounds();
    emit layoutCellsChanged();
    emit visibleChannelsChanged();
    QTimer::singleShot(200, this, [this] {
        m_createAnimationEnding = true;
        endCreateAnimationWhenStill();
    });
}

void ZoltDynamicGridView::onCreateAnimationStopped()
{
    QObject* animation = sender();
    if (animation && !animation->property("running").toBool())
        onCreateAnimationGone(animation);
}

void ZoltDynamicGridView::onCreateAnimationGone(QObject* animation)
{
    if (m_createAnimationsAhead.remove(animation))
        endCreateAnimationWhenStill();
}

// The grid's own estimate of the animations' end (each tile's steps from
// the batch's start) runs by the clock, while the window's frames drive the
// animations: on a busy machine they end later, and the flag, which keeps
// drops out, waits for the last one.
void ZoltDynamicGridView::endCreateAnimationWhenStill()
{
    if (!m_createAnimationEnding || !m_createAnimationsAhead.isEmpty())
        return;
    m_createAnimationEnding = false;
    setCreateAnimationRunning(false);
}

// ---------------------------------------------------------------- removal

void ZoltDynamicGridView::onRemoveWindow(const QString& id, bool manual)
{
    auto it = m_mapVideoItemData.find(id);
    if (it == m_mapVideoItemData.end())
        return;
    QQuickItem* item = it->pVideoItem;
    if (!item) {
        qDebug() << "onRemoveWindow video item null";
        return;
    }
    const QRect rect = it->rect;
    qDebug() << "remove video item" << id << rect;
    if (LiveGridHost::instance()->setting("enableWalkieTalkie", false).toBool() && m_bTalking &&
        m_strTalkingChannelID == item->property("channelID").toString()) {
        invokeDocument("closeTwoWayAudioMsgDialog");
        onVideoItemCloseTalking();
    }
    int removalType = cellTypeFromItemType(item->property("itemType").toString());
    if (item->property("isEmapEventChannel").toBool())
        removalType = QArdunLayoutCell::Event;
    if (manual && removalType != QArdunLayoutCell::ROI && removalType != QArdunLayoutCell::Fisheye)
        setAllVideoItemSync(false);
    if (QArdunChannel* channel = LiveGridHost::instance()->channel(it->channelID))
        channel->decTimelineUserCount(item);
    for (int c = rect.left(); c <= rect.right(); ++c)
        m_listInsertedCol.removeAll(c);
    for (int r = rect.top(); r <= rect.bottom(); ++r)
        m_listInsertedRow.removeAll(r);
    qDebug() << "delete row col from map" << rect.topLeft() << rect.bottomRight();
    if (m_exclusiveID == id) {
        // The tile goes: its exclusive display ends at once.
        it->isExclusive = false;
        m_exclusiveID.clear();
        emit exclusiveIDChanged();
    }
    disconnectVideoItemTimeStamp(id);
    const bool wasActive = m_activeVideoItemID == id;
    if (wasActive) {
        m_activeVideoItemID.clear();
        emit activeVideoItemChanged();
        emit layoutCellActiveChanged();
        emit activeVideoItemChannelIDChanged();
        emit activeVideoItemTimestampChanged();
    }
    const int itemCellType = cellTypeFromItemType(item->property("itemType").toString());
    m_mapVideoItemData.erase(it);
    recomputeORVChannelExist();
    emit itemCountChanged();
    if (m_pHoverRect)
        m_pHoverRect->setVisible(false);

    if (m_isRecycling && (removalType == QArdunLayoutCell::Normal || removalType == QArdunLayoutCell::DZ)) {
        recycleVideoItem(item);
    } else if (m_isRecycling && removalType == QArdunLayoutCell::WebBrowser) {
        recycleWebItem(item);
    } else if (m_isRecycling && removalType == QArdunLayoutCell::EMap) {
        recycleEMapItem(item);
    } else {
        qDebug() << "remove window id:" << id;
        item->setVisible(false);
        deleteLaterWithItsPage(item);
    }

    if (manual) {
        emit addRemoveItem(false, itemCellType, id);
        emit layoutCellsChanged();
        emit visibleChannelsChanged();
        if (wasActive && !m_mapVideoItemData.isEmpty())
            activateVideoItem(m_mapVideoItemData.firstKey());
        autoMoveGridCompoPosition(false, !m_mapVideoItemData.isEmpty(), QRect(), false);
        updateItemsBounds();
    }
}

void ZoltDynamicGridView::recycleVideoItem(QQuickItem* item)
{
    const QString channel = item->property("channelID").toString();
    bool samePooled = false;
    for (QQuickItem* pooled : std::as_const(m_listRecycleVideoItem))
        samePooled = samePooled || pooled->property("channelID").toString() == channel;
    invokeOn(item, "cleanup", samePooled);
    item->setVisible(false);
    m_listRecycleVideoItem.append(item);
    qDebug() << "recycle video window id:" << item->property("guid").toString() << m_listRecycleVideoItem.size();
}

void ZoltDynamicGridView::recycleWebItem(QQuickItem* item)
{
    invokeOn(item, "cleanup", false);
    item->setVisible(false);
    m_listRecycleWebItem.append(item);
    qDebug() << "recycle web window id:" << item->property("guid").toString() << m_listRecycleWebItem.size();
}

// A removed e-map tile keeps its e-map (so the same e-map finds it again)
// but drops its icons, live windows, people wiring and 3-D state.
void ZoltDynamicGridView::recycleEMapItem(QQuickItem* item)
{
    invokeOn(item, "cleanup", false);
    item->setVisible(false);
    m_listRecycleEMapItem.append(item);
    qDebug() << "recycle emap window id:" << item->property("guid").toString() << m_listRecycleEMapItem.size();
}

void ZoltDynamicGridView::release()
{
    auto empty = [](QList<QQuickItem*>& pool, const char* label) {
        qDebug() << label << pool.size();
        while (!pool.isEmpty()) {
            QQuickItem* item = pool.takeFirst();
            item->blockSignals(true);
            item->disconnect();
            if (QObject* surface = item->property("surface").value<QObject*>()) {
                surface->blockSignals(true);
                surface->disconnect();
            }
            if (QObject* player = item->property("player").value<QObject*>())
                player->setProperty("output", QVariant::fromValue<QObject*>(nullptr));
            item->setVisible(false);
            deleteLaterWithItsPage(item);
        }
    };
    empty(m_listRecycleVideoItem, "release video items num:");
    empty(m_listRecycleEMapItem, "release emap items num:");
    empty(m_listRecycleWebItem, "release web items num:");
}

void ZoltDynamicGridView::disconnectVideoItemTimeStamp(const QString& guid)
{
    if (guid.isEmpty())
        return;
    const VideoItemData* entry = findVideoItemData(guid);
    if (!entry) {
        qDebug() << "disconnectVideoItemTimeStamp() psVideoItemData() == null" << guid;
        return;
    }
    if (!entry->pVideoItem) {
        qDebug() << "disconnectVideoItemTimeStamp() pVideoItem() == nulll";
        return;
    }
    if (QObject* player = entry->pVideoItem->property("player").value<QObject*>())
        disconnect(player, SIGNAL(currentTimeChanged()), this, SIGNAL(activeVideoItemTimestampChanged()));
}

void ZoltDynamicGridView::recomputeORVChannelExist()
{
    bool exists = false;
    for (const VideoItemData& entry : std::as_const(m_mapVideoItemData)) {
        if (QArdunChannel* channel = LiveGridHost::instance()->channel(entry.channelID))
            exists = exists || channel->property("isORV").toBool();
    }
    if (exists != m_isORVChannelExist) {
        m_isORVChannelExist = exists;
        emit isORVChannelExistChanged();
    }
}

// ---------------------------------------------------------------- helpers

VideoItemData* ZoltDynamicGridView::findVideoItemData(const QString& guid)
{
    auto it = m_mapVideoItemData.find(guid);
    return it == m_mapVideoItemData.end() ? nullptr : &it.value();
}

const VideoItemData* ZoltDynamicGridView::findVideoItemData(const QString& guid) const
{
    auto it = m_mapVideoItemData.constFind(guid);
    return it == m_mapVideoItemData.cend() ? nullptr : &it.value();
}

// Objects handed to QML stay the session's: without a parent the engine
// would take them for its own and collect them.
static QObject* keptBySession(QObject* object)
{
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

QObject* ZoltDynamicGridView::getChannel(const QString& channelID) const
{
    return keptBySession(LiveGridHost::instance()->channel(channelID));
}

QObject* ZoltDynamicGridView::getView(const QString& viewID) const
{
    return keptBySession(LiveGridHost::instance()->view(viewID));
}

QQuickItem* ZoltDynamicGridView::getVideoItem(const QString& id) const
{
    const VideoItemData* entry = findVideoItemData(id);
    return entry ? entry->pVideoItem : nullptr;
}

int ZoltDynamicGridView::cellTypeFromItemType(const QString& itemType)
{
    static const QMap<QString, int> table{{"VideoItem", 1},      {"ROIItem", 2},           {"EMapItem", 3},
                                          {"FisheyeROIItem", 4}, {"VendorFisheyeItem", 5}, {"HideOriginalFisheye", 7},
                                          {"WebBrowserItem", 8}};
    return table.value(itemType, 0);
}

void ZoltDynamicGridView::invokeDocument(const char* method, const QVariant& a, const QVariant& b)
{
    const QMetaObject* meta = metaObject();
    if (meta->indexOfMethod(QByteArray(method) + "(QVariant,QVariant)") >= 0)
        QMetaObject::invokeMethod(this, method, Q_ARG(QVariant, a), Q_ARG(QVariant, b));
    else if (meta->indexOfMethod(QByteArray(method) + "(QVariant)") >= 0)
        QMetaObject::invokeMethod(this, method, Q_ARG(QVariant, a));
    else if (meta->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(this, method);
}
