#pragma once
// The recorded picture of a channel at a time (QML "ZoltThumbnail"): shown
// from the playback snapshot service's cache at once when it holds one, then
// from the capture the item starts; optionally dewarped (fisheye) and saved
// to the cache folder. Owns one playback snapshot controller while active.
//
// Threads: GUI thread; the controller's completion comes from an engine
// thread as getSnapshotNotify and is handled queued.

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QVector3D>
#include <QVector4D>

#include <memory>

class CZoltSnapshotCtrl;

class ZoltSnapshotItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool actived READ actived WRITE setActived NOTIFY activedChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(QString channelID READ channelID WRITE setChannelID NOTIFY channelIDChanged)
    Q_PROPERTY(int streamId READ streamId WRITE setStreamId NOTIFY streamIdChanged)
    Q_PROPERTY(qint64 timestamp READ timestamp WRITE setTimestamp NOTIFY timestampChanged)
    Q_PROPERTY(bool isDownloadFinished READ isDownloadFinished NOTIFY isDownloadFinishedChanged)
    Q_PROPERTY(bool saveToLocal READ saveToLocal WRITE setSaveToLocal NOTIFY saveToLocalChanged)
    Q_PROPERTY(QString snapshotPath READ snapshotPath NOTIFY snapshotPathChanged)
    Q_PROPERTY(bool isOriginalSize READ isOriginalSize WRITE setIsOriginalSize NOTIFY isOriginalSizeChanged)
    Q_PROPERTY(bool dewarped READ dewarped WRITE setDewarped NOTIFY dewarpedChanged)
    Q_PROPERTY(QVector4D fisheyeConfig READ fisheyeConfig WRITE setFisheyeConfig NOTIFY fisheyeConfigChanged)
    Q_PROPERTY(QVector3D fisheyePTZ READ fisheyePTZ WRITE setFisheyePTZ NOTIFY fisheyePTZChanged)
    Q_PROPERTY(int fisheyeMountType READ fisheyeMountType WRITE setFisheyeMountType NOTIFY fisheyeMountTypeChanged)
    Q_PROPERTY(int fisheyeViewType READ fisheyeViewType WRITE setFisheyeViewType NOTIFY fisheyeViewTypeChanged)
public:
    explicit ZoltSnapshotItem(QQuickItem* parent = nullptr);
    ~ZoltSnapshotItem() override;

    void paint(QPainter* painter) override;

    bool actived() const { return m_actived; }
    void setActived(bool value);
    bool isLoaded() const { return m_isLoaded; }
    QString channelID() const { return m_channelID; }
    void setChannelID(const QString& value);
    int streamId() const { return m_streamId; }
    void setStreamId(int value);
    qint64 timestamp() const { return m_timestamp; }
    void setTimestamp(qint64 value);
    bool isDownloadFinished() const { return m_isDownloadFinished; }
    bool saveToLocal() const { return m_saveToLocal; }
    void setSaveToLocal(bool value);
    QString snapshotPath() const { return m_snapshotPath; }
    bool isOriginalSize() const { return m_isOriginalSize; }
    void setIsOriginalSize(bool value);
    bool dewarped() const { return m_dewarped; }
    void setDewarped(bool value);
    QVector4D fisheyeConfig() const { return m_fisheyeConfig; }
    void setFisheyeConfig(const QVector4D& value);
    QVector3D fisheyePTZ() const { return m_fisheyePTZ; }
    void setFisheyePTZ(const QVector3D& value);
    int fisheyeMountType() const { return m_fisheyeMountType; }
    void setFisheyeMountType(int value);
    int fisheyeViewType() const { return m_fisheyeViewType; }
    void setFisheyeViewType(int value);

    // The picture shown (null when none).
    QImage picture() const { return m_picture ? *m_picture : QImage(); }

public slots:
    void reconnect();
    void onGetSnapshotNotify(qlonglong time, bool ok, uint result);
    void onActivedChanged();
    void onTimestampChanged();
    Q_INVOKABLE void requestThumbnail();

signals:
    void activedChanged();
    void isLoadedChanged();
    void channelIDChanged();
    void streamIdChanged();
    void timestampChanged();
    void isDownloadFinishedChanged();
    void saveToLocalChanged();
    void snapshotPathChanged();
    void isOriginalSizeChanged();
    void dewarpedChanged();
    void fisheyeConfigChanged();
    void fisheyePTZChanged();
    void fisheyeMountTypeChanged();
    void fisheyeViewTypeChanged();
    // Emitted by the controller's completion on an engine thread.
    void getSnapshotNotify(qlonglong time, bool ok, uint result);
    void snapshotFailed(int resultCode);

private:
    void setSource();
    void setIsLoaded(bool value);
    void setIsDownloadFinished(bool value);
    void setSnapshotPath(const QString& value);
    // The dewarped picture of `source`, or `source` when it cannot be made.
    QImage dewarp(const QImage& source) const;
    void saveShown();

    bool m_actived = false;
    bool m_isLoaded = false;
    QString m_channelID;
    int m_streamId = 0;
    qint64 m_timestamp = 0;
    // The time the last capture asked for: first-generation servers are
    // asked in local time, and their completions carry that time.
    qint64 m_requestedTime = 0;
    bool m_isDownloadFinished = false;
    bool m_saveToLocal = false;
    QString m_snapshotPath;
    bool m_isOriginalSize = false;
    bool m_dewarped = false;
    QVector4D m_fisheyeConfig;
    QVector3D m_fisheyePTZ;
    int m_fisheyeMountType = 0;
    int m_fisheyeViewType = 0;

    std::shared_ptr<CZoltSnapshotCtrl> m_controller;
    std::shared_ptr<QImage> m_picture;
    // The server the item follows in a Center login with failover (empty: the
    // channel's own server; else the spare that recorded the time).
    QString m_followedGuid;
    bool m_followedIsActive = false;
};
