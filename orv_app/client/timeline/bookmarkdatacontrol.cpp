/*
 * Mirrors the data service's bookmark records into a map of channels, each a map by guid, and has
 * the current container create the markers. A full reload empties the cache and refills it from
 * the service; a single update or removal touches one entry; each of them, when it runs to its
 * end, emits refreshUI so that containers place their markers again. The mutex covers only a
 * single map operation. Entry pointers are used after it is released, so entries must be used and
 * removed on the same thread.
 */
#include "timeline/bookmarkdatacontrol.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannelinfo.h"

#include <QDebug>
#include <QMutexLocker>

CZoltBookmarkDataControl::CZoltBookmarkDataControl() : m_dataService(ZoltDataService::instance()) {}

CZoltBookmarkDataControl* CZoltBookmarkDataControl::instance()
{
    // Lives until the process ends.
    static CZoltBookmarkDataControl* control = new CZoltBookmarkDataControl;
    return control;
}

void CZoltBookmarkDataControl::attachDataService(ZoltDataService* service)
{
    // Static like the singleton itself. Without the check below, each container that attaches the
    // same service would add another set of connections, and one signal would run its slot several
    // times. The QPointer turns null with a destroyed service, so a later one can attach.
    static QPointer<ZoltDataService> attached;
    if (!service || attached == service)
        return;
    attached = service;
    m_dataService = service;
    connect(service, &ZoltDataService::bookmarkAllDataChanged, this, &CZoltBookmarkDataControl::onUpdateAllBookmarkData);
    connect(service, &ZoltDataService::bookmarkUpdated, this, &CZoltBookmarkDataControl::onBookmarkUpdated);
    connect(service, &ZoltDataService::bookmarkRemoved, this, &CZoltBookmarkDataControl::onBookmarkRemoved);
}

BookmarkEntry* CZoltBookmarkDataControl::GetBookmarkData(const QString& channelID, const QString& guid)
{
    QMutexLocker lock(&m_mutex);
    auto ch = m_map.find(channelID);
    if (ch == m_map.end())
        return nullptr;
    auto it = ch->find(guid);
    // Points into the map, beyond the lock's reach. It goes bad once the entry is removed or the
    // cache cleared, so use it at once and do not store it.
    return it == ch->end() ? nullptr : &*it;
}

BookmarkEntry* CZoltBookmarkDataControl::InsertBookmarkData(const QString& channelID, const QString& guid)
{
    QMutexLocker lock(&m_mutex);
    // The index operator creates the channel's map when there is none. A new map cannot hold the
    // guid, so the insert below follows and no empty channel stays behind.
    ChannelEntries& entries = m_map[channelID];
    // A repeated guid is refused, because inserting over it would replace the entry with an empty
    // one and lose the pointers to its markers, which would then stay on screen.
    if (entries.contains(guid)) {
        qDebug() << "InsertBookmarkData fail guid repeat" << guid;
        return nullptr;
    }
    return &*entries.insert(guid, BookmarkEntry{});
}

void CZoltBookmarkDataControl::releaseItems(BookmarkEntry& entry)
{
    for (QPointer<QObject>* item : {&entry.item, &entry.allListItem}) {
        if (QObject* o = item->data()) {
            // deleteLater() destroys the item only when control returns to the event loop, so it
            // is hidden first to vanish at once.
            o->setProperty("visible", false);
            o->deleteLater();
        }
        // Until the deletion happens the QPointer would still give out the dying item.
        item->clear();
    }
}

bool CZoltBookmarkDataControl::RemoveBookmarkData(const QString& channelID, const QString& guid)
{
    // Done before the lock is taken: GetBookmarkData locks the same non-recursive mutex, and
    // hiding a marker can run QML handlers that come back to this cache. For the same reason the
    // entry is looked up afresh below.
    if (BookmarkEntry* entry = GetBookmarkData(channelID, guid))
        releaseItems(*entry);
    QMutexLocker lock(&m_mutex);
    auto ch = m_map.find(channelID);
    if (ch == m_map.end() || !ch->contains(guid))
        return false;
    ch->remove(guid);
    // Dropping an emptied channel keeps cachedChannels() to channels that have at least one entry.
    if (ch->isEmpty())
        m_map.erase(ch);
    return true;
}

bool CZoltBookmarkDataControl::GetChannelBookmarkData(const QString& channelID, ChannelEntries& out)
{
    QMutexLocker lock(&m_mutex);
    auto ch = m_map.constFind(channelID);
    if (ch == m_map.cend())
        return false;
    // The caller can walk this copy without the lock. Its marker pointers still refer to the same
    // items as the cache does. When the channel is unknown, out stays as it was.
    out = *ch;
    return true;
}

QStringList CZoltBookmarkDataControl::cachedChannels()
{
    QMutexLocker lock(&m_mutex);
    return m_map.keys();
}

void CZoltBookmarkDataControl::ClearAllBookmarkData()
{
    QMap<QString, ChannelEntries> old;
    {
        QMutexLocker lock(&m_mutex);
        // The swap empties the cache in one step, so a handler that runs during the release below
        // already finds it empty.
        old.swap(m_map);
    }
    // Outside the lock: hiding a marker runs its QML handlers.
    for (ChannelEntries& entries : old)
        for (BookmarkEntry& entry : entries)
            releaseItems(entry);
}

void CZoltBookmarkDataControl::copyData(BookmarkEntry* entry, const QArdunBookmarkData* record)
{
    if (!entry || !record) {
        qDebug() << "CZoltBookmarkDataControl copyData fail psBookmarkData" << static_cast<void*>(entry)
                 << static_cast<const void*>(record);
        return;
    }
    // The two marker pointers are left alone, which lets an update of an existing entry keep its
    // marker.
    entry->channelID = record->channelID;
    entry->guid = record->guid;
    entry->name = record->name;
    entry->description = record->description;
    // The data service keeps the server's bookmark time in whole seconds.
    entry->bookmarkTime = QDateTime::fromSecsSinceEpoch(qint64(record->time));
}

bool CZoltBookmarkDataControl::createItem(const QString& channelID, const QString& guid)
{
    // The direct call runs the container's function before this returns. The result tells only
    // that a container is set and the function could be called, not that a marker was made.
    return m_pCurrent && QMetaObject::invokeMethod(m_pCurrent.data(), "createBookmarkItem", Qt::DirectConnection,
                                                   Q_ARG(QString, channelID), Q_ARG(QString, guid));
}

void CZoltBookmarkDataControl::onUpdateAllBookmarkData()
{
    // Clearing comes before the checks, so a call without a container or an account still leaves
    // the cache empty, though without a refreshUI.
    ClearAllBookmarkData();
    if (!m_pCurrent) {
        qDebug() << "onUpdateAllBookmarkData fail m_pCurrent:" << m_pCurrent.data();
        return;
    }
    if (!m_dataService || m_dataService->username().isEmpty()) {
        qWarning() << "onUpdateAllBookmarkData fail Can't get account!!!";
        return;
    }
    // A copy of the maps, so the loop is not disturbed if the service's cache changes while
    // markers are created. The records are not copied, only their pointers.
    const BookmarkCache cache = m_dataService->bookmarkCache();
    for (auto ch = cache.cbegin(); ch != cache.cend(); ++ch) {
        for (auto it = ch->cbegin(); it != ch->cend(); ++it) {
            if (!it.value())
                continue;
            if (BookmarkEntry* entry = InsertBookmarkData(ch.key(), it.key())) {
                copyData(entry, it.value());
                // Comes after copyData so that the container finds the entry with its name and
                // time already filled in.
                createItem(ch.key(), it.key());
            } else {
                qDebug() << "onUpdateAllBookmarkData InsertBookmarkData fail channelID:" << ch.key() << "guid"
                         << it.key();
            }
        }
    }
    emit refreshUI();
}

void CZoltBookmarkDataControl::onBookmarkUpdated(const QString& channelID, const QString& guid)
{
    if (!m_pCurrent) {
        qDebug() << "onBookmarkUpdated fail m_pCurrent:" << m_pCurrent.data();
        return;
    }
    const BookmarkCache cache = m_dataService ? m_dataService->bookmarkCache() : BookmarkCache();
    const auto ch = cache.constFind(channelID);
    if (ch == cache.cend() || !ch->contains(guid)) {
        qDebug() << "onBookmarkUpdated fail channelID" << channelID << "guid" << guid;
        return;
    }
    const QArdunBookmarkData* record = ch->value(guid);
    if (!record) {
        qDebug() << "onBookmarkUpdated pQArdunBookmarkData = null";
        return;
    }
    BookmarkEntry* entry = GetBookmarkData(channelID, guid);
    const bool created = !entry;
    if (created)
        entry = InsertBookmarkData(channelID, guid);
    if (!entry) {
        qDebug() << "onBookmarkUpdated InsertBookmarkData fail channelID" << channelID << "guid" << guid;
        return;
    }
    copyData(entry, record);
    // An existing entry keeps its marker; the next placement uses the new time.
    if (created)
        createItem(channelID, guid);
    emit refreshUI();
}

void CZoltBookmarkDataControl::onBookmarkRemoved(const QString& channelID, const QString& guid)
{
    if (!m_pCurrent) {
        qDebug() << "onBookmarkRemoved fail m_pCurrent:" << m_pCurrent.data();
        return;
    }
    RemoveBookmarkData(channelID, guid);
    emit refreshUI();
}

QStringList CZoltBookmarkDataControl::RemoveBookmarkFromAllChannels(BookmarkCache& cache, const QString& guid,
                                                                    QList<QArdunBookmarkData*>* removed)
{
    QStringList channels;
    if (guid.isEmpty())
        return channels;
    // Erasing touches only the inner map, so the outer iterator stays valid. Example: with A
    // holding g1 and g2, B holding g1 and C holding g3, dropping g1 returns A and B, leaves g2 in
    // A and an empty map for B, and does not touch C. The records themselves are not deleted here.
    for (auto ch = cache.begin(); ch != cache.end(); ++ch) {
        auto it = ch->find(guid);
        if (it == ch->end())
            continue;
        if (removed && it.value())
            removed->append(it.value());
        ch->erase(it);
        channels << ch.key();
    }
    return channels;
}
