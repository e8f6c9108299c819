#pragma once
// Recorded thumbnails for list views (QML "ZoltSnapshotControl"): a view asks
// for the picture of (channel, time); requests are captured one at a time
// through one playback snapshot controller, saved as JPEG files in the
// per-instance cache folder and answered with the file's path. Saved
// pictures answer a repeated request at once; at most kMaxCachedFiles files
// are kept, the oldest deleted first on the global thread pool.
//
// Threads: everything on the owner's (GUI) thread; only the controller's
// completion arrives on an engine thread, as the queued getSnapshotNotify.

#include <QImage>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class CZoltSnapshotCtrl;

// One thumbnail asked for: shared between the queue, the current slot, the
// cache map and the age index.
struct ThumbnailRequest {
    enum State { New = 0, Capturing = 1, Saved = 2, Failed = 3 };
    QString channelID;
    QString snapshotpath;
    int stream = 0;
    int state = New;
    qint64 timestamp = 0; // ms since the epoch (UTC)
    qint64 doneTime = 0;  // local clock (ms) when the file was saved
    std::shared_ptr<QImage> picture;
    QPointer<QObject> target; // notified instead of the signals when set
    bool hasTarget = false;
};

class ZoltSnapshotControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool actived MEMBER m_actived NOTIFY activedChanged)
    Q_PROPERTY(bool originalDimension READ originalDimension WRITE setOriginalDimension NOTIFY originalDimensionChanged)
public:
    static constexpr int kMaxCachedFiles = 150;
    static constexpr int kThumbnailWidth = 200;

    explicit ZoltSnapshotControl(QObject* parent = nullptr);
    ~ZoltSnapshotControl() override;

    bool originalDimension() const { return m_originalDimension; }
    void setOriginalDimension(bool value);

    Q_INVOKABLE void requestThumbnail(const QString& channelID, qlonglong timestamp);
    Q_INVOKABLE void requestThumbnailWithTarget(const QString& channelID, qlonglong timestamp, QObject* item = nullptr);
    Q_INVOKABLE void cancelRequestThumbnail(const QString& channelID, qlonglong timestamp);
    // Drops the controller and the queue and deletes every cached file.
    Q_INVOKABLE void releaseData();

    // The cache file of a channel's picture at a time: the channel id made
    // safe for a file name (it comes from the server), so every file stays
    // inside `folder`.
    static QString thumbnailPath(const QString& folder, const QString& channelID, qint64 timestamp);

    // What the control holds now (for views and tests).
    int pendingCount() const { return int(m_queue.size()); }
    bool hasCurrentRequest() const { return bool(m_current); }
    int cachedCount() const { return int(m_cache.size()); }
    int agedCount() const { return int(m_ageIndex.size()); }
    // The clock that stamps saved pictures (ms); the local clock unless set.
    void setClock(std::function<qint64()> clock);

public slots:
    void reconnect();
    void onGetSnapshotNotify(qlonglong time, bool ok, uint result);
    void onRequestNextThumbnail();
    // Keeps the newest `max` saved pictures and deletes the others' files.
    void removeImageOverNum(int max);

signals:
    void activedChanged();
    void snapshotSuccess(QString channelID, qlonglong timestamp, QString snapshotpath);
    void snapshotFail(QString channelID, qlonglong timestamp, int resultCode);
    void getSnapshotNotify(qlonglong time, bool ok, uint result);
    void requestNextThumbnail();
    void originalDimensionChanged();
    void onImageRemoved(QString channelID, qlonglong timestamp);

private:
    using Request = std::shared_ptr<ThumbnailRequest>;
    using Key = QPair<qint64, QString>;

    void enqueue(const QString& channelID, qint64 timestamp, QObject* target, bool hasTarget);
    void start(const Request& request);
    void notify(const Request& request, bool ok, uint result);
    void remember(const Request& request);

    bool m_actived = false;
    bool m_originalDimension = false;
    Request m_current;
    QList<Request> m_queue;
    QMap<Key, Request> m_cache;
    // Oldest save first; two saves in one millisecond both stay listed.
    std::multimap<qint64, Request> m_ageIndex;
    std::shared_ptr<CZoltSnapshotCtrl> m_controller;
    QString m_controllerChannel;
    int m_controllerStream = 0;
    QString m_controllerSpare;
    std::function<qint64()> m_clock;
};
