#pragma once
// The process-wide cache of the bookmarks the timeline shows: plain copies of
// the data service's bookmark records, one per bookmark, with the marker
// items that show them; it tells the bookmark containers when to create
// markers and when to re-place them. GUI thread.

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QArdunBookmarkData;
class ZoltDataService;

struct BookmarkEntry {
    QString channelID;
    QDateTime bookmarkTime; // whole seconds
    QString guid;
    QString name;
    QString description;
    // Markers belong to their containers; a destroyed one reads null.
    QPointer<QObject> item;        // in the channel-mode container
    QPointer<QObject> allListItem; // in the all-channels container
};

class CZoltBookmarkDataControl : public QObject {
    Q_OBJECT
public:
    using ChannelEntries = QMap<QString, BookmarkEntry>; // guid -> entry
    using BookmarkCache = QMap<QString, QMap<QString, QArdunBookmarkData*>>;

    static CZoltBookmarkDataControl* instance();

    // Connects the data service's bookmark signals to this cache, once for
    // the process whatever containers come and go.
    void attachDataService(ZoltDataService* service);

    BookmarkEntry* GetBookmarkData(const QString& channelID, const QString& guid);
    BookmarkEntry* InsertBookmarkData(const QString& channelID, const QString& guid);
    bool RemoveBookmarkData(const QString& channelID, const QString& guid);
    bool GetChannelBookmarkData(const QString& channelID, ChannelEntries& out);
    QStringList cachedChannels();
    void ClearAllBookmarkData();
    static void copyData(BookmarkEntry* entry, const QArdunBookmarkData* record);

    // Drops a guid from every channel of a bookmark cache; the records taken
    // out go to `removed` when given. Returns the channels that held it, in
    // key order; channels left empty stay with an empty map.
    static QStringList RemoveBookmarkFromAllChannels(BookmarkCache& cache, const QString& guid,
                                                     QList<QArdunBookmarkData*>* removed);

    // The containers register themselves; a destroyed one reads null.
    QPointer<QObject> m_pCurrent;
    QPointer<QObject> m_pAllList;

public slots:
    void onUpdateAllBookmarkData();
    void onBookmarkUpdated(const QString& channelID, const QString& guid);
    void onBookmarkRemoved(const QString& channelID, const QString& guid);

signals:
    void refreshUI();

private:
    CZoltBookmarkDataControl();
    static void releaseItems(BookmarkEntry& entry);
    bool createItem(const QString& channelID, const QString& guid);

    QMutex m_mutex;
    QMap<QString, ChannelEntries> m_map;
    QPointer<ZoltDataService> m_dataService;
};
