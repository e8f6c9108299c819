/*
 * Places bookmark markers over a timeline and turns mouse positions back into bookmarks. The
 * entries live in a data control shared by the containers; each entry can hold two marker items,
 * one for the single-channel view and one for the all-channel view, and m_showAllBookmark picks
 * which one a container works with. Markers are created hidden from a QML document, and a refresh
 * then sets their x and visibility from the time range and the user's rights. Changes of range,
 * channel or mode lead to such a refresh, as does the control's refreshUI signal. Clicks and
 * hovering search the same markers by their current geometry, and dialogs are opened through
 * functions of the QML side.
 */
#include "timeline/bookmarkcontainer.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>

namespace {

// The marker document, compiled once per QML engine (it goes with it).
QQmlComponent* markerComponent(QQmlEngine* engine)
{
    // The component is a child of its engine, so the guarded pointer turns null when that engine
    // is destroyed. A call with another engine compiles a new component and remembers only that
    // one.
    static QPointer<QQmlComponent> component;
    if (!component || component->engine() != engine)
        component = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/BookmarkItem.qml")), engine);
    return component;
}

} // namespace

ZoltBookmarkContainer::ZoltBookmarkContainer(QQuickItem* parent)
    : QQuickItem(parent), m_control(CZoltBookmarkDataControl::instance()), m_dataService(ZoltDataService::instance())
{
    m_control->attachDataService(m_dataService);
    // The signal comes from the shared control, so one emission refreshes every connected
    // container, each in its own mode.
    connect(m_control, &CZoltBookmarkDataControl::refreshUI, this, &ZoltBookmarkContainer::refreshByMode);
    if (m_dataService)
        connect(m_dataService, &ZoltDataService::bookmarkRemoved, this, &ZoltBookmarkContainer::onBookmarkRemoved);
}

// The data control's pointers are guarded: they read null once this one is
// gone, and the data service stays connected for the other containers.
ZoltBookmarkContainer::~ZoltBookmarkContainer() = default;

void ZoltBookmarkContainer::setChannelID(const QString& id)
{
    if (id != m_channelID) {
        // The channel refresh touches only the markers of the current channel, so those of the
        // previous one must be hidden here, before the id changes, or they would stay on screen.
        // The all-channel view uses other items and needs no hiding.
        if (!m_showAllBookmark)
            HideChannelBookmarkItems(m_channelID);
        m_channelID = id;
        emit channelIDChanged();
    }
    // Runs even for an unchanged id, so setting the same channel again repositions its markers.
    refreshByMode();
}

void ZoltBookmarkContainer::setStartPos(int v)
{
    if (v == m_startPos)
        return;
    m_startPos = v;
    emit startPosChanged();
    refreshByMode();
}

// Marker positions do not depend on this value: markerX scales by the display range alone.
void ZoltBookmarkContainer::setEndPos(int v)
{
    if (v == m_endPos)
        return;
    m_endPos = v;
    emit endPosChanged();
    refreshByMode();
}

// A range of zero or less is stored, but the refreshes then return early and the markers keep
// their last places.
void ZoltBookmarkContainer::setDisplayRange(int v)
{
    if (v == m_displayRange)
        return;
    m_displayRange = v;
    emit displayRangeChanged();
    refreshByMode();
}

void ZoltBookmarkContainer::setStartTime(qlonglong v)
{
    if (v == m_startTime)
        return;
    m_startTime = v;
    emit startTimeChanged();
    refreshByMode();
}

void ZoltBookmarkContainer::setShowAllBookmark(bool v)
{
    // Registration with the control comes before the comparison, so a container that is set to the
    // mode it already has still becomes the registered one.
    if (v)
        m_control->m_pAllList = this;
    else
        m_control->m_pCurrent = this;
    if (v == m_showAllBookmark)
        return;
    m_showAllBookmark = v;
    emit showAllBookmarkChanged();
    refreshByMode();
}

void ZoltBookmarkContainer::onRefreshBookmarkUI()
{
    refreshByMode();
}

void ZoltBookmarkContainer::refreshBookmarkItemPaint()
{
    refreshByMode();
}

void ZoltBookmarkContainer::refreshByMode()
{
    if (m_showAllBookmark)
        RefreshAllBookmarkItemPaint();
    else
        RefreshChannelBookmarkItemPaint();
}

// Maps epoch seconds to the left edge of a marker centred on that time. With width 1200, start
// time 1,000,000, start position 3600, range 7200 and marker width 11, time 1,005,400 is 1800 s
// into the view: 1200 * 1800 / 7200 = 300, less 11 / 2 = 5, gives 295. Callers must rule out a
// range of zero first.
int ZoltBookmarkContainer::markerX(qint64 time, int markerWidth) const
{
    const double x = width() * double(time - m_startPos - m_startTime) / double(m_displayRange) - markerWidth / 2;
    // Far-off bookmarks stay far off without overflowing an int.
    return int(std::clamp(x, -1e9, 1e9));
}

namespace {

// Null when the service, its rights or the channel's entry is absent; the refreshes treat null as
// no right and hide the marker.
QArdunChannelRight* rightsOf(ZoltDataService* service, const QString& channelID)
{
    QArdunAccessRight* rights = service ? service->accessright() : nullptr;
    return rights ? rights->getArdunChannelRight(channelID) : nullptr;
}

} // namespace

void ZoltBookmarkContainer::RefreshChannelBookmarkItemPaint()
{
    if (m_startTime <= 0 || m_displayRange <= 0)
        return;
    CZoltBookmarkDataControl::ChannelEntries entries;
    if (!m_control->GetChannelBookmarkData(m_channelID, entries))
        return;
    for (const BookmarkEntry& entry : std::as_const(entries)) {
        // An entry may have no marker for this view, for instance before createBookmarkItem has
        // run for it.
        QObject* item = entry.item.data();
        if (!item)
            continue;
        QArdunChannelRight* rights = rightsOf(m_dataService, item->property("channelID").toString());
        const int x = markerX(entry.bookmarkTime.toSecsSinceEpoch(), item->property("width").toInt());
        // A hovered marker that moves may no longer lie under the cursor, so the hover is dropped
        // until the next mouse move finds it again. The comparison must precede the write of x, or
        // the two would always be equal.
        if (item == m_hovered && item->property("x").toInt() != x)
            setHovered(nullptr);
        item->setProperty("x", x);
        item->setProperty("visible", rights && rights->bookmarkRight());
    }
}

// Works on allListItem of every cached channel. Besides the bookmark right, a marker here also
// needs its channel to be shown in the timeline.
void ZoltBookmarkContainer::RefreshAllBookmarkItemPaint()
{
    if (m_displayRange <= 0)
        return;
    for (const QString& channelID : m_control->cachedChannels()) {
        QArdunChannel* channel = m_dataService ? m_dataService->getChannel(channelID) : nullptr;
        if (!channel) {
            qDebug() << "RefreshAllBookmarkItemPaint channel is null";
            continue;
        }
        CZoltBookmarkDataControl::ChannelEntries entries;
        if (!m_control->GetChannelBookmarkData(channelID, entries))
            continue;
        QArdunChannelRight* rights = rightsOf(m_dataService, channelID);
        for (const BookmarkEntry& entry : std::as_const(entries)) {
            QObject* item = entry.allListItem.data();
            if (!item)
                continue;
            item->setProperty("x", markerX(entry.bookmarkTime.toSecsSinceEpoch(), item->property("width").toInt()));
            item->setProperty("visible", rights && rights->bookmarkRight() && channel->timelineVisible());
        }
    }
}

// Hides the single-channel markers only; they are kept, and a later refresh of that channel shows
// them again if the rights allow.
void ZoltBookmarkContainer::HideChannelBookmarkItems(const QString& channelID)
{
    CZoltBookmarkDataControl::ChannelEntries entries;
    if (!m_control->GetChannelBookmarkData(channelID, entries))
        return;
    for (const BookmarkEntry& entry : std::as_const(entries))
        if (entry.item)
            entry.item->setProperty("visible", false);
}

// Creation is split in two so that the marker has its data and parents before completeCreate
// finishes its bindings and completion handlers. The caller must store the returned item in the
// entry, as the refreshes reach markers only through there.
QQuickItem* ZoltBookmarkContainer::CreateBookmarkObject(const BookmarkEntry& entry)
{
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) {
        qWarning() << "BookmarkItem.qml component create fail: the container has no QML engine";
        return nullptr;
    }
    QQmlComponent* component = markerComponent(engine);
    QObject* object = component->beginCreate(qmlContext(this));
    if (!object) {
        qWarning() << "BookmarkItem.qml component create fail" << component->errors();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning() << "object qobject_cast fail" << component->errors();
        // A begun creation has to be completed before the object is deleted.
        component->completeCreate();
        delete object;
        return nullptr;
    }
    item->setProperty("bookmarkTime", entry.bookmarkTime);
    item->setProperty("channelID", entry.channelID);
    item->setProperty("guid", entry.guid);
    item->setProperty("name", entry.name);
    item->setProperty("description", entry.description);
    item->setProperty("height", height());
    // Hidden until a refresh has given it a position and checked the rights; otherwise it would
    // show up at its default place.
    item->setProperty("visible", false);
    // The first parent owns the object and deletes it with the container; the second puts it into
    // the visual tree so that it is drawn.
    item->setParent(this);
    item->setParentItem(this);
    component->completeCreate();
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

// Returns the guid on success and an empty string on failure. The item is written through the
// pointer into the control's entry, where later refreshes find it.
QString ZoltBookmarkContainer::createBookmarkItem(const QString& strChannelID, const QString& strGUID)
{
    BookmarkEntry* entry = m_control->GetBookmarkData(strChannelID, strGUID);
    if (!entry) {
        qWarning() << "createBookmarkItem get data error!!!";
        return {};
    }
    QQuickItem* item = CreateBookmarkObject(*entry);
    if (!item) {
        qWarning() << "createBookmarkItem CreateBookmarkObject Fail";
        return {};
    }
    entry->item = item;
    return strGUID;
}

bool ZoltBookmarkContainer::createBookmarkItemInAllList(const QString& strChannelID, const QString& strGUID)
{
    BookmarkEntry* entry = m_control->GetBookmarkData(strChannelID, strGUID);
    if (!entry) {
        qWarning() << "createBookmarkItemInAllList get data error!!!";
        return false;
    }
    QQuickItem* item = CreateBookmarkObject(*entry);
    if (!item) {
        qWarning() << "createBookmarkItemInAllList CreateBookmarkObject Fail";
        return false;
    }
    entry->allListItem = item;
    return true;
}

// Updates the cached texts only; neither the marker's own properties nor the server are changed
// here.
void ZoltBookmarkContainer::editedBookmarkData(const QString& strChannelID, const QString& strGUID,
                                               const QString& strName, const QString& strDescription)
{
    BookmarkEntry* entry = m_control->GetBookmarkData(strChannelID, strGUID);
    if (!entry) {
        qWarning() << "editedBookmarkData can't get data" << strChannelID << strGUID;
        return;
    }
    entry->name = strName;
    entry->description = strDescription;
}

void ZoltBookmarkContainer::deleteBookmarkData(const QString& strChannelID, const QString& strGUID,
                                               bool bUpdateToServer)
{
    m_control->RemoveBookmarkData(strChannelID, strGUID);
    // The QML removes bookmarks on the server itself and passes false.
    if (bUpdateToServer && m_dataService && !strGUID.isEmpty())
        m_dataService->removeBookmark(strGUID, strChannelID);
}

void ZoltBookmarkContainer::deleteBookmarkData(const QString& strChannelID, const QString& strGUID)
{
    deleteBookmarkData(strChannelID, strGUID, true);
}

void ZoltBookmarkContainer::showEditor(const BookmarkEntry& entry)
{
    // The function is looked up by name at run time, so its QML definition must keep this name and
    // five arguments; a mismatch shows only when the call is made.
    QMetaObject::invokeMethod(this, "showBookmarkEditorDlg", Q_ARG(QVariant, entry.channelID),
                              Q_ARG(QVariant, entry.bookmarkTime), Q_ARG(QVariant, entry.guid),
                              Q_ARG(QVariant, entry.name), Q_ARG(QVariant, entry.description));
}

void ZoltBookmarkContainer::showBookmarkDetail(const QString& strChannelID, const QString& strGUID)
{
    if (BookmarkEntry* entry = m_control->GetBookmarkData(strChannelID, strGUID))
        showEditor(*entry);
}

// The first visible marker in entry order wins where markers overlap, and out is left untouched
// when nothing is hit. A marker at x 100 with width 11 covers 100 to 110.
bool ZoltBookmarkContainer::FindBookmarkItemByPos(int x, int y, BookmarkEntry& out) const
{
    const auto hit = [&](const QObject* item) {
        if (!item || !item->property("visible").toBool())
            return false;
        const QRect r(item->property("x").toInt(), item->property("y").toInt(), item->property("width").toInt(),
                      item->property("height").toInt());
        return r.contains(x, y);
    };
    const QStringList channels = m_showAllBookmark ? m_control->cachedChannels() : QStringList{m_channelID};
    for (const QString& channelID : channels) {
        if (channelID.isEmpty())
            continue;
        CZoltBookmarkDataControl::ChannelEntries entries;
        if (!m_control->GetChannelBookmarkData(channelID, entries))
            continue;
        for (const BookmarkEntry& entry : std::as_const(entries)) {
            if (hit(m_showAllBookmark ? entry.allListItem.data() : entry.item.data())) {
                out = entry;
                return true;
            }
        }
    }
    return false;
}

void ZoltBookmarkContainer::onDoubleClick(int iMouseX, int iMouseY)
{
    BookmarkEntry entry;
    // Markers can stick out over the edge: one at x -5 with width 11 covers -5 to 5, and a click
    // at -2 is rejected by the bounds check.
    if (boundingRect().contains(QPointF(iMouseX, iMouseY)) && FindBookmarkItemByPos(iMouseX, iMouseY, entry))
        showEditor(entry);
}

void ZoltBookmarkContainer::onRightBtnClick(int iMouseX, int iMouseY)
{
    BookmarkEntry entry;
    if (boundingRect().contains(QPointF(iMouseX, iMouseY)) && FindBookmarkItemByPos(iMouseX, iMouseY, entry))
        QMetaObject::invokeMethod(this, "rightBtnClickProcess", Q_ARG(QVariant, iMouseX), Q_ARG(QVariant, iMouseY),
                                  Q_ARG(QVariant, entry.channelID), Q_ARG(QVariant, entry.guid));
}

void ZoltBookmarkContainer::setHovered(QObject* item)
{
    if (item == m_hovered)
        return;
    m_hovered = item;
    emit hoveredBookmarkChanged();
}

// Moving within one marker emits nothing, because setHovered compares before it signals.
void ZoltBookmarkContainer::onPositionChanged(int iMouseX, int iMouseY)
{
    BookmarkEntry entry;
    if (!FindBookmarkItemByPos(iMouseX, iMouseY, entry))
        setHovered(nullptr);
    else
        setHovered(m_showAllBookmark ? entry.allListItem.data() : entry.item.data());
}

// Drops the hover when its bookmark is removed, matching by guid alone. An empty guid is ignored,
// since it would match a marker whose guid is empty as well.
void ZoltBookmarkContainer::onBookmarkRemoved(const QString& channelID, const QString& guid)
{
    Q_UNUSED(channelID)
    if (!m_hovered || guid.isEmpty())
        return;
    const QVariant hoveredGuid = m_hovered->property("guid");
    if (hoveredGuid.isValid() && hoveredGuid.toString() == guid)
        setHovered(nullptr);
}
