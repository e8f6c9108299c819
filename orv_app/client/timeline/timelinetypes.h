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
#include "timeline/bookmarkcontainer.h"
#include "timeline/timelinemodel.h"
#include "timeline/timelineruler.h"

class ZoltLivePreview : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltLivePreview(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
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
