#pragma once
// The live picture of a channel without a player (QML "ZoltLivePreview" in
// "com.zolt.video"): asked of the shared live snapshot controller when the
// channel is set, refreshed every kRefreshMs while visible and the data
// service is connected, drawn as one texture.
//
// Threads: GUI thread; replies arrive as queued calls of
// onSaveSnapshotFinished and onSaveSnapshotFailed (only while registered).

#include <QImage>
#include <QMutex>
#include <QQuickItem>
#include <QString>
#include <QTimer>

class ZoltLivePreview : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY readyChanged)
    Q_PROPERTY(int errorCode READ errorCode NOTIFY readyChanged)
    Q_PROPERTY(int imageWidth READ getImageWidth NOTIFY readyChanged)
    Q_PROPERTY(int imageHeight READ getImageHeight NOTIFY readyChanged)
public:
    static constexpr int kRefreshMs = 30000;

    explicit ZoltLivePreview(QQuickItem* parent = nullptr);
    ~ZoltLivePreview() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString& id);
    bool ready() const;
    bool failed() const { return m_failed; }
    int errorCode() const { return m_errorCode; }
    Q_INVOKABLE int getImageWidth() const;
    Q_INVOKABLE int getImageHeight() const;

    // The picture shown (null when none).
    QImage image() const;
    // The refresh timer (for views and tests).
    const QTimer& refreshTimer() const { return m_timer; }

public slots:
    void onSaveSnapshotFinished(QImage img);
    void onSaveSnapshotFailed(uint errorCode);
    void onPreviewUpdate();
    void downloadSnapshot();
    void deregisterClient();

signals:
    void channelIdChanged();
    void readyChanged();
    void timestampChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    QString m_channelId;
    bool m_failed = false;
    int m_errorCode = 0;
    mutable QMutex m_mutex; // the picture: read by the render thread
    QImage m_image;
    bool m_textureOutdated = false;
    QTimer m_timer;
};
