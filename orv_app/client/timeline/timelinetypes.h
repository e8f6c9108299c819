#pragma once

// Playback QML types: live preview, export tasks, motion search, timeline, snapshots, bookmarks, the camera web page and the image provider.
// Each class is a stand-in with only what the QML registry needs: the documents
// can create it and read the members they use. The owning subsystem fills it in.

#include <QDebug>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickImageProvider>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>

#include "timeline/backgroundtaskobject.h"

class ZoltLivePreview : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltLivePreview(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

// The least timeline a playback window needs: one channel's period
// [startTime, endTime] in seconds, the shown window startPos..endPos
// (seconds from startTime), the current video time, and the channel's
// recorded segments in four lists (normal, alarm, spare normal, spare
// alarm), each entry {startPos, endPos, type} in seconds from startTime.
class ZoltTimelineModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeChannelID MEMBER m_activeChannelID NOTIFY activeChannelIDChanged)
    Q_PROPERTY(qlonglong startTime READ startTime WRITE setStartTime NOTIFY periodChanged)
    Q_PROPERTY(qlonglong endTime READ endTime WRITE setEndTime NOTIFY periodChanged)
    Q_PROPERTY(int duration READ duration NOTIFY periodChanged)
    Q_PROPERTY(int startPos READ startPos WRITE setStartPos NOTIFY displayRangeChanged)
    Q_PROPERTY(int endPos READ endPos WRITE setEndPos NOTIFY displayRangeChanged)
    Q_PROPERTY(int displayRange READ displayRange NOTIFY displayRangeChanged)
    Q_PROPERTY(QDateTime currentVideoTime READ currentVideoTime WRITE setCurrentVideoTime NOTIFY currentVideoTimeChanged)
    Q_PROPERTY(QVariantList activeNormalSegments READ activeNormalSegments NOTIFY segmentListUpdated)
    Q_PROPERTY(QVariantList activeAlarmSegments READ activeAlarmSegments NOTIFY segmentListUpdated)
    Q_PROPERTY(QVariantList activeSpareNormalSegments READ activeSpareNormalSegments NOTIFY segmentListUpdated)
    Q_PROPERTY(QVariantList activeSpareAlarmSegments READ activeSpareAlarmSegments NOTIFY segmentListUpdated)
public:
    explicit ZoltTimelineModel(QObject* parent = nullptr) : QObject(parent) {}

    qlonglong startTime() const { return m_startTime; }
    qlonglong endTime() const { return m_endTime; }
    int duration() const { return int(qMax<qlonglong>(0, m_endTime - m_startTime)); }
    int startPos() const { return m_startPos; }
    int endPos() const { return m_endPos; }
    int displayRange() const { return qMax(0, m_endPos - m_startPos); }
    QDateTime currentVideoTime() const { return m_currentVideoTime; }
    QVariantList activeNormalSegments() const { return m_segments[0]; }
    QVariantList activeAlarmSegments() const { return m_segments[1]; }
    QVariantList activeSpareNormalSegments() const { return m_segments[2]; }
    QVariantList activeSpareAlarmSegments() const { return m_segments[3]; }

    void setStartTime(qlonglong v);
    void setEndTime(qlonglong v);
    void setStartPos(int v);
    void setEndPos(int v);
    void setCurrentVideoTime(const QDateTime& t);

    // Seconds of the current video time from startTime.
    Q_INVOKABLE int getCurrentVideoPos() const;
    // The time at a relative position (0..1) of the shown window.
    Q_INVOKABLE QDateTime getVideoTimeByRelativePos(double relative) const;
    // Moves the current time there and tells the window's players.
    Q_INVOKABLE void changeVideoTimeByRelativePos(double relative);
    // The channel's segments as the data service lists them ({start, end}
    // in ms, kind 1 alarm else normal, spare), clipped to the period.
    Q_INVOKABLE void setSegments(const QVariantList& segments);

signals:
    void activeChannelIDChanged();
    void periodChanged();
    void displayRangeChanged();
    void currentVideoTimeChanged();
    void segmentListUpdated();
    void videoTimeChangedFromTimeline(qlonglong time);

private:
    QString m_activeChannelID;
    qlonglong m_startTime = 0;
    qlonglong m_endTime = 0;
    int m_startPos = 0;
    int m_endPos = 0;
    QDateTime m_currentVideoTime;
    QVariantList m_segments[4];
};

class ZoltTimelineSegment : public QObject {
    Q_OBJECT
public:
    explicit ZoltTimelineSegment(QObject* parent = nullptr) : QObject(parent) {}
};

// The time ruler over a model's shown window: a tick and its clock text at
// steps that leave at least 80 pixels between labels.
class ZoltTimelineRuler : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(ZoltTimelineModel* model MEMBER m_model NOTIFY modelChanged)
public:
    explicit ZoltTimelineRuler(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}
    void paint(QPainter* painter) override;
signals:
    void modelChanged();

private:
    QPointer<ZoltTimelineModel> m_model;
};

// A recorded picture of a channel at a time. Until snapshots are fetched it
// stays empty (isLoaded false) and paints nothing.
class ZoltSnapshotItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool actived MEMBER m_actived NOTIFY changed)
    Q_PROPERTY(QString channelID MEMBER m_channelID NOTIFY changed)
    Q_PROPERTY(qlonglong timestamp MEMBER m_timestamp NOTIFY changed)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
public:
    explicit ZoltSnapshotItem(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}
    void paint(QPainter*) override {}
    bool isLoaded() const { return false; }
signals:
    void changed();
    void isLoadedChanged();
    void snapshotFailed(qlonglong resultCode);

private:
    bool m_actived = false;
    QString m_channelID;
    qlonglong m_timestamp = 0;
};

class ZoltSnapshotControl : public QObject {
    Q_OBJECT
public:
    explicit ZoltSnapshotControl(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltBookmarkContainer : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltBookmarkContainer(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

// Images of snapshots and event pictures, reached from QML as
// "image://qProvider/<id>". Until the snapshot store exists every id is unknown
// and answers a null image.
class QImageProvider : public QQuickImageProvider {
public:
    QImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        qDebug() << "qProvider: no image for" << id;
        if (size)
            *size = QSize();
        return QImage();
    }
};
