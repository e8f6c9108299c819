// Tiles of sources the operator types in: web pages (WebBrowserItem.qml,
// pooled by address) and RTSP streams (a camera tile that plays an address).
#include "livegrid/zoltdynamicgridview.h"

#include "livegrid/livegridhost.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunlayoutcell.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>

// Places one 1x1 tile for each line of the typed text and returns their records, or an empty list
// when some line found no cell. The two callers read pItem from the returned records, so the list
// goes back only after createItemsFromList() has run on it. Any view that is missing is loaded
// before free cells are searched.
QList<CreateItemData> ZoltDynamicGridView::placeTypedSources(const QString& lines, int cellType, bool viewShown)
{
    // New tiles belong to a view: without one an empty view is made and loaded.
    if (!viewShown && m_pDataService) {
        const QString id = LiveGridHost::instance()->addEmptyView(QStringLiteral("Untitled View"), QString());
        invokeDocument("loadView", id);
    }
    const QPoint start(0, 0);
    const bool keepAspect = LiveGridHost::instance()->setting("keepAspectRatio", false).toBool();
    QList<CreateItemData> list;
    for (const QString& line : lines.split(QLatin1Char('\n'))) {
        CreateItemData record;
        record.guid = GlobalData::instance()->createGUID();
        record.cellType = cellType;
        record.keepAspectRatio = keepAspect;
        record.autoSelectStreamEnabled = true;
        record.url = line;
        QPoint offset;
        // One line without room: nothing at all is created.
        if (!findFreeCell(start, &offset))
            return {};
        // The offset found is relative to the start cell, so the two are added to get the grid
        // position.
        record.rect = QRect(start + offset, QSize(1, 1));
        list.append(record);
    }
    placeNewItems(start.x(), start.y(), list);
    // Bounding box of all new cells, handed on before the items are created. The null rectangle
    // gives way to the first record: cells (0,0) and (2,1) end as an area 3 wide and 2 high at
    // (0,0).
    QRect toCreateArea;
    for (const CreateItemData& record : std::as_const(list))
        toCreateArea = toCreateArea.isNull() ? record.rect : toCreateArea.united(record.rect);
    autoMoveGridCompoPosition(false, true, toCreateArea, false);
    createItemsFromList(list);
    return list;
}

void ZoltDynamicGridView::addWebItem(const QString& url, bool isCustomizeTitle, const QString& customizeTitle,
                                     float zoomFactor, bool displayOnly, bool mute, int retryCount,
                                     bool scaleByRealSize, const QString& customHeaders)
{
    for (const QString& line : url.split(QLatin1Char('\n')))
        qDebug().noquote() << "addWebItem url:" << line;
    // Here a view counts as shown when "inactived" is false or unset, while recvRTSPUrl() tests
    // for an empty "activeViewId".
    QList<CreateItemData> list =
        placeTypedSources(url, QArdunLayoutCell::WebBrowser, !property("inactived").toBool());
    if (list.isEmpty())
        return;
    for (const CreateItemData& record : std::as_const(list)) {
        QQuickItem* item = record.pItem;
        // A record without an item is passed over, and the remaining tiles still get their
        // settings.
        if (!item)
            continue;
        // The headers first: the page's first request carries them.
        item->setProperty("customHeaders", customHeaders);
        item->setProperty("url", record.url);
        item->setProperty("isCustomizeTitle", isCustomizeTitle);
        item->setProperty("customizeTitle", customizeTitle);
        item->setProperty("zoomFactor", double(zoomFactor));
        item->setProperty("mute", mute);
        item->setProperty("retryCount", retryCount);
        item->setProperty("displayOnly", displayOnly);
        item->setProperty("scaleByRealSize", scaleByRealSize);
        // Called once the properties above are set, so the handler receives a configured item. The
        // cast to QObject* lets the variant carry the tile as an object.
        invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
        QMetaObject::invokeMethod(item, "resetWebViewRatio");
    }
    autoSelectStreams(list);
    // A lone tile in the grid becomes the active one; after two typed lines the count is at least
    // 2 and the activation is left alone. first() is valid because an empty list returned earlier.
    if (getItemCount() == 1)
        activateVideoItem(list.first().guid);
}

// Follows the same path as addWebItem() with ordinary camera cells; the one mode applies to every
// line.
void ZoltDynamicGridView::recvRTSPUrl(const QString& url, int mode)
{
    for (const QString& line : url.split(QLatin1Char('\n')))
        qDebug().noquote() << "recvRTSPDazu url:" << line << mode;
    QList<CreateItemData> list =
        placeTypedSources(url, QArdunLayoutCell::Normal, !property("activeViewId").toString().isEmpty());
    if (list.isEmpty())
        return;
    for (const CreateItemData& record : std::as_const(list)) {
        QQuickItem* item = record.pItem;
        if (!item)
            continue;
        // Address and mode must be on the item before onSetChannelConnect is invoked with it.
        item->setProperty("rtspURL", record.url);
        item->setProperty("rtspMode", mode);
        item->setProperty("videoRight", true);
        invokeDocument("onSetChannelConnect", QVariant::fromValue<QObject*>(item));
    }
    autoSelectStreams(list);
    if (getItemCount() == 1)
        activateVideoItem(list.first().guid);
}

// Looks for a pooled page with the same address, then takes over another pooled page if more than
// four are waiting, and otherwise creates one. The result has its url and guid set; null means
// that no item could be made.
QQuickItem* ZoltDynamicGridView::createWebBrowserItem(const QString& guid, const QString& url)
{
    QQmlComponent* webComponent = component("qrc:/WebBrowserItem.qml");
    QQuickItem* item = nullptr;
    bool reused = false;
    if (!m_listRecycleWebItem.isEmpty()) {
        // The same page again shows the page already loaded.
        for (int i = 0; i < m_listRecycleWebItem.size(); ++i) {
            // Compares the whole address as text, in the form QUrl writes it. The break right
            // after takeAt() matters, as the list has shrunk under the loop index.
            if (m_listRecycleWebItem[i]->property("url").toUrl().toString() == url) {
                item = m_listRecycleWebItem.takeAt(i);
                qDebug().noquote() << "Reuse web browser item" << url;
                break;
            }
        }
        // Up to four pooled pages are left in place for a later match. With five and no match, the
        // first is given the new address and four remain.
        if (!item && m_listRecycleWebItem.size() > 4)
            item = m_listRecycleWebItem.takeFirst();
        if (!item && webComponent)
            item = qobject_cast<QQuickItem*>(webComponent->create(qmlContext(this)));
        // An item created just above passes here too, so "reused" really means that the pool was
        // not empty.
        if (item) {
            item->setProperty("pooled", false);
            item->setProperty("state", QString());
            // Its headers went when it was pooled; an unchanged address or
            // list set below would not register them again.
            reused = true;
        }
    } else {
        qDebug() << "Create web browser item" << guid;
        if (webComponent)
            item = qobject_cast<QQuickItem*>(webComponent->create(qmlContext(this)));
    }
    if (!item) {
        qWarning() << "WebBrowserItem create fail" << (webComponent ? webComponent->errors() : QList<QQmlError>());
        return nullptr;
    }
    item->setProperty("url", url);
    item->setProperty("guid", guid);
    if (reused)
        QMetaObject::invokeMethod(item, "applyCustomHeaders");
    return item;
}
