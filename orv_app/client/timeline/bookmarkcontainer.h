/*
 * Declares the QML item that places, hit-tests and opens bookmark markers. QML writes the channel,
 * positions, range and start time through the properties. The marker data sits in one cache shared
 * by the containers, reached through m_control, where a bookmark has separate marker slots for the
 * channel container and for the all-channels one. The Q_INVOKABLE functions are entry points for
 * QML and for calls by name, while the private functions work on the markers of one mode or one
 * channel.
 */
#pragma once
// The transparent item over a timeline's recording bar that shows the cached
// bookmarks as markers at their times, tells which marker is under the mouse
// and opens a bookmark's editor or context menu (through functions of its QML
// subclass). Channel mode shows one channel's bookmarks, all-channels mode
// those of every cached channel whose timeline is visible. GUI thread.

#include <QPointer>
#include <QQuickItem>
#include <QString>

#include "timeline/bookmarkdatacontrol.h"

class ZoltDataService;

class ZoltBookmarkContainer : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString channelID READ channelID WRITE setChannelID NOTIFY channelIDChanged)
    Q_PROPERTY(int startPos READ startPos WRITE setStartPos NOTIFY startPosChanged)
    Q_PROPERTY(int endPos READ endPos WRITE setEndPos NOTIFY endPosChanged)
    Q_PROPERTY(int displayRange READ displayRange WRITE setDisplayRange NOTIFY displayRangeChanged)
    Q_PROPERTY(qlonglong startTime READ startTime WRITE setStartTime NOTIFY startTimeChanged)
    Q_PROPERTY(bool showAllBookmark READ showAllBookmark WRITE setShowAllBookmark NOTIFY showAllBookmarkChanged)
    Q_PROPERTY(QObject* hoveredBookmark READ hoveredBookmark NOTIFY hoveredBookmarkChanged)
public:
    explicit ZoltBookmarkContainer(QQuickItem* parent = nullptr);
    ~ZoltBookmarkContainer() override;

    QString channelID() const { return m_channelID; }
    void setChannelID(const QString& id);
    int startPos() const { return m_startPos; }
    void setStartPos(int v);
    int endPos() const { return m_endPos; }
    void setEndPos(int v);
    int displayRange() const { return m_displayRange; }
    void setDisplayRange(int v);
    qlonglong startTime() const { return m_startTime; }
    void setStartTime(qlonglong v);
    bool showAllBookmark() const { return m_showAllBookmark; }
    void setShowAllBookmark(bool v);
    // Read-only for QML: the property has no WRITE function, so a change of hover comes from
    // inside the class.
    QObject* hoveredBookmark() const { return m_hovered; }

    Q_INVOKABLE void onRefreshBookmarkUI();
    Q_INVOKABLE void refreshBookmarkItemPaint();
    Q_INVOKABLE void onBookmarkRemoved(const QString& channelID, const QString& guid);
    // The data control calls this by its name through QMetaObject::invokeMethod, with two QString
    // arguments and right after it has filled the cache entry. A renamed function or changed
    // parameter types still compile, but the call then fails at run time and new bookmarks get no
    // marker.
    Q_INVOKABLE QString createBookmarkItem(const QString& strChannelID, const QString& strGUID);
    Q_INVOKABLE bool createBookmarkItemInAllList(const QString& strChannelID, const QString& strGUID);
    Q_INVOKABLE void editedBookmarkData(const QString& strChannelID, const QString& strGUID, const QString& strName,
                                        const QString& strDescription);
    Q_INVOKABLE void deleteBookmarkData(const QString& strChannelID, const QString& strGUID, bool bUpdateToServer);
    Q_INVOKABLE void deleteBookmarkData(const QString& strChannelID, const QString& strGUID);
    Q_INVOKABLE void showBookmarkDetail(const QString& strChannelID, const QString& strGUID);
    Q_INVOKABLE void onDoubleClick(int iMouseX, int iMouseY);
    Q_INVOKABLE void onRightBtnClick(int iMouseX, int iMouseY);
    Q_INVOKABLE void onPositionChanged(int iMouseX, int iMouseY);

    // The marker's x for a bookmark time (seconds since the epoch).
    int markerX(qint64 time, int markerWidth) const;

signals:
    void channelIDChanged();
    void startPosChanged();
    void endPosChanged();
    void displayRangeChanged();
    void startTimeChanged();
    void showAllBookmarkChanged();
    void hoveredBookmarkChanged();

private:
    void refreshByMode();
    void RefreshChannelBookmarkItemPaint();
    void RefreshAllBookmarkItemPaint();
    void HideChannelBookmarkItems(const QString& channelID);
    QQuickItem* CreateBookmarkObject(const BookmarkEntry& entry);
    // The entry comes back as a copy, so the caller can go on using its texts and time after the
    // cache has dropped its own entry.
    bool FindBookmarkItemByPos(int x, int y, BookmarkEntry& out) const;
    void setHovered(QObject* item);
    void showEditor(const BookmarkEntry& entry);

    // A raw pointer is enough: the control's constructor is private, and the one object instance()
    // makes is not deleted before the process ends.
    CZoltBookmarkDataControl* m_control = nullptr;
    QPointer<ZoltDataService> m_dataService;
    QString m_channelID;
    int m_startPos = 0;
    int m_endPos = 0;
    int m_displayRange = 0;
    qlonglong m_startTime = 0;
    bool m_showAllBookmark = false;
    // Markers are deleted by the data control when their bookmark goes or the cache is cleared.
    // The QPointer then turns null by itself, so hoveredBookmark() does not return a destroyed
    // item.
    QPointer<QObject> m_hovered;
};
