#pragma once

// The queue of local exports that QML drives (module com.zolt.exportControl
// 1.0, type QExportControl): each addExportTask becomes a QExportObject that
// one worker thread ("ExportWorker", low priority) runs after the other
// through the media engine. The tasks are also entries of the data service's
// background task list. The control publishes the free space of the export
// destination and the number of unfinished tasks.
//
// Ownership: the control lives on the GUI thread. The tasks belong to the
// data service (their Qt parent). The worker and its thread share the queue
// state with the control (ExportQueueState) instead of pointing at the
// control, so a control destroyed during a run never leaves the worker on
// freed memory: the destructor cancels the running task, stops the worker,
// waits for the thread (bounded) and otherwise lets the thread delete itself
// and its worker when the task has ended.

#include "timeline/qexportobject.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class QStorageInfo;
class QThread;

// What the control and one worker share: the task list in insertion order
// and the task the worker runs, under `mutex`; `wake` wakes the worker when a
// task is added, retried or the queue is released. Released queues leave
// theirs to the stopping worker and take a new one. std primitives: a thread
// checker sees their order (it cannot look into Qt's).
struct ExportQueueState {
    std::mutex mutex;
    std::condition_variable wake;
    QList<QPointer<QExportObject>> tasks;
    QPointer<QExportObject> current;
    std::atomic<bool> stop{false};
};

// The object on the worker thread: doExportTask runs the waiting tasks one
// after the other until the stop flag is set.
class QExportWorker : public QObject {
    Q_OBJECT
public:
    explicit QExportWorker(std::shared_ptr<ExportQueueState> state, QObject* parent = nullptr);
    // Queued onto the worker thread; returns when the stop flag is set.
    Q_INVOKABLE void doExportTask();
    void stop();
    // The longest the worker sleeps when nothing waits (a missed wake-up
    // delays a task at most this long), ms.
    static constexpr int kIdleWaitMs = 10000;

private:
    std::shared_ptr<ExportQueueState> m_state;
};

class QExportControl : public QObject {
    Q_OBJECT
    // Free bytes of the export destination's volume / 1048576; 0 until the
    // first refresh.
    Q_PROPERTY(qint64 availableDiskSizeMB READ availableDiskSizeMB NOTIFY availableDiskSizeMBChanged)
    // Tasks of the list in NotStarted or Ongoing, counted on each read.
    Q_PROPERTY(int unfinishedTask READ unfinishedTask NOTIFY unfinishedTaskChanged)

public:
    enum E_MediaFileVideoSize {
        MFVS_AUTO = 0,
        MFVS_144P = 1,
        MFVS_240P = 2,
        MFVS_360P = 3,
        MFVS_480P = 4,
        MFVS_720P = 5,
        MFVS_1080P = 6
    };
    Q_ENUM(E_MediaFileVideoSize)
    enum E_PlaybackRecordingType { PRT_ALL = 0, PRT_ALARM_ONLY = 1, PRT_NORMAL = 2 };
    Q_ENUM(E_PlaybackRecordingType)
    enum E_MediaFileFormat { MFF_NONE = 0, MFF_AUTO = 1, MFF_AVI = 2, MFF_MP4 = 3 };
    Q_ENUM(E_MediaFileFormat)
    enum E_AudioFormat { MFAF_NONE = 0, MFAF_AUTO = 1, MFAF_PCM_MULAW = 2, MFAF_PCM_ALAW = 3, MFAF_AAC = 4 };
    Q_ENUM(E_AudioFormat)

    explicit QExportControl(QObject* parent = nullptr);
    // Releases the worker: cancels the running task and waits for the
    // worker thread (bounded; see the header comment).
    ~QExportControl() override;

    qint64 availableDiskSizeMB() const { return m_availableDiskSizeMB; }
    int unfinishedTask() const;
    // The tasks of the list, in insertion order.
    QList<QExportObject*> tasks() const;
    // The worker thread, while one exists (tests).
    QThread* workerThread() const { return m_thread; }

    // The end of a range that reaches into the last minute is pulled back to
    // now - 60 s, unless that puts it at or before the start.
    static QDateTime clampedEnd(const QDateTime& startTime, const QDateTime& endTime, const QDateTime& now);
    // How long the destructor waits for a running task to stop, ms.
    static constexpr int kReleaseWaitMs = 15000;
    // The free-space refresh period, ms.
    static constexpr int kDiskRefreshMs = 30000;

    // Removes the task from the list and the background task list; deleted a
    // second later unless it is running.
    Q_INVOKABLE void removeTask(QExportObject* task);
    Q_INVOKABLE void onUpdateAvailableDiskSizeMB();
    // Queues one export; exportPath is the full target path without
    // extension (folder, "/", base name). cameraName is not kept; ptzList
    // holds the dewarped views' (pan, tilt, zoom).
    Q_INVOKABLE void addExportTask(QString channelID, int streamID, QDateTime startTime, QDateTime endTime,
                                   QString exportPath, bool hasWatermark, bool hasFaceBlur, bool isMute,
                                   bool hasChannelName, bool hasTimeStamp,
                                   QExportControl::E_MediaFileFormat mediaFileFormat,
                                   QExportControl::E_PlaybackRecordingType playbackRecordingType,
                                   QExportControl::E_MediaFileVideoSize mediaFileResolution, bool hasComment,
                                   QString mergeResolution, QString cameraName, bool dewarped, int mountType,
                                   int viewType, QVariant ptzList);
    // Probes the folder of `path` (up to its last "/") and refreshes at once.
    Q_INVOKABLE void setStorageInfoPath(QString path);
    // Cancels the task the worker runs, if any.
    Q_INVOKABLE void cancelExport();
    // Cancels the task, then removes it.
    Q_INVOKABLE void cancelExport(QExportObject* task);
    // Puts a task back to NotStarted; it runs again when it is the first
    // waiting task. Progress, files and its place in the list stay.
    Q_INVOKABLE void retryExport(QExportObject* task);
    // Shuts the queue down (logout, views released); a later addExportTask
    // builds a new worker.
    Q_INVOKABLE void releaseWorker();
    // Drops the finished, failed and cancelled tasks.
    Q_INVOKABLE void clearAllFinishedTasks();

signals:
    void notifyCreateFile(QString fullpath);
    void notifyExportError(int errorCode, QString path, bool recvH265NotSupportNotify, QExportObject* exportObj);
    void notifyCancel();
    void notifyExportDateTimeNotExisted(QString path);
    void notifyExportTimeOut(QString path);
    void notifyExportComplete(QStringList pathList);
    void availableDiskSizeMBChanged();
    void exportTaskModelChanged();
    void unfinishedTaskChanged();
    void exportTaskAdded(QExportObject* task);

private:
    void ensureStorageProbe();
    // Stops the worker; waits at most waitMs for its thread.
    void shutDownWorker(int waitMs);

    std::shared_ptr<ExportQueueState> m_state;
    QExportWorker* m_worker = nullptr;
    QThread* m_thread = nullptr;
    QStorageInfo* m_storage = nullptr;
    QString m_storageFolder;
    QTimer m_diskTimer;
    qint64 m_availableDiskSizeMB = 0;
};
