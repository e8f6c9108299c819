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

#include "timeline/backgroundtaskobject.h"

class ZoltLivePreview : public QQuickItem {
    Q_OBJECT
public:
    explicit ZoltLivePreview(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

class QExportControl : public QObject {
    Q_OBJECT
public:
    explicit QExportControl(QObject* parent = nullptr) : QObject(parent) {}
};

// A local export; its queue fills it in. Kind, channel, range and state come
// from the task base.
class QExportObject : public BackgroundTaskObject {
    Q_OBJECT
public:
    explicit QExportObject(QObject* parent = nullptr) : BackgroundTaskObject(parent) {}
    QString type() const override { return QStringLiteral("export"); }
    Q_PROPERTY(QString exportPath MEMBER m_exportPath NOTIFY changed)
    Q_PROPERTY(QString fileName MEMBER m_fileName NOTIFY changed)
    Q_PROPERTY(QString filePrefix MEMBER m_filePrefix NOTIFY changed)
signals:
    void changed();

public:
    QString m_exportPath;
    QString m_fileName;
    QString m_filePrefix;
};

class ZoltTimelineModel : public QObject {
    Q_OBJECT
public:
    explicit ZoltTimelineModel(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltTimelineSegment : public QObject {
    Q_OBJECT
public:
    explicit ZoltTimelineSegment(QObject* parent = nullptr) : QObject(parent) {}
};

class ZoltTimelineRuler : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit ZoltTimelineRuler(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}
    void paint(QPainter*) override {}
};

class ZoltSnapshotItem : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit ZoltSnapshotItem(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}
    void paint(QPainter*) override {}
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

class ZoltCameraWebPage : public QObject {
    Q_OBJECT
public:
    explicit ZoltCameraWebPage(QObject* parent = nullptr) : QObject(parent) {}
    Q_PROPERTY(bool canUse READ canUse CONSTANT)
    bool canUse() const { return false; }
    Q_INVOKABLE void openCameraWebPage(const QString& strChannelID)
    {
        qWarning() << "camera web page not built; channel" << strChannelID;
    }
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
