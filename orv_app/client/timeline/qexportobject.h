#pragma once

// One local export: a camera, a time range and a target path, written by the
// media engine's exporter into AVI or MP4 files on this computer. An entry of
// the background task list (kind "export"), run by the export queue's worker
// thread, which calls process().
//
// Threads: the object lives on the GUI thread; process() runs on the queue's
// worker thread and the engine's events arrive on the engine's export thread.
// What the export thread writes and QML reads (fileName, pathList) is
// kept under m_stateMutex; the engine pointers under m_engineMutex. The session's state is read on the GUI thread only, through
// the export host (exporthost.h), in one call per pass.

#include "timeline/backgroundtaskobject.h"
#include "timeline/exporthost.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zplayer {
struct IQMediaExporter;
struct IQPropertyStore;
struct IZFisheyeCtrl;
struct IQZoltFisheyeCtrl;
} // namespace zplayer

class ExportHost;

class QExportObject : public BackgroundTaskObject {
    Q_OBJECT
    // The folder of the export: the creation path up to and including its
    // last "/". The files' own paths are in fileName and pathList.
    Q_PROPERTY(QString exportPath READ exportPath NOTIFY exportPathChanged)
    // The file name (with extension) of the file being written; "" before
    // the first file.
    Q_PROPERTY(QString fileName READ fileName NOTIFY exportPathChanged)
    // The base name the operator chose (the part of the creation path after
    // its last "/").
    Q_PROPERTY(QString filePrefix READ filePrefix CONSTANT)
    // Full paths of the files written so far, in creation order.
    Q_PROPERTY(QStringList pathList READ pathList NOTIFY exportPathChanged)
    Q_PROPERTY(bool hasWaterMark READ hasWaterMark NOTIFY hasWaterMarkChanged)
    Q_PROPERTY(bool hasFaceBlur READ hasFaceBlur CONSTANT)
    Q_PROPERTY(bool isMute READ isMute NOTIFY isMuteChanged)
    Q_PROPERTY(bool hasChannelName READ hasChannelName NOTIFY hasChannelNameChanged)
    Q_PROPERTY(bool hasTimestamp READ hasTimestamp NOTIFY hasTimestampChanged)
    Q_PROPERTY(int fileFormat READ fileFormat NOTIFY fileFormatChanged)
    Q_PROPERTY(int recordingType READ recordingType NOTIFY recordingTypeChanged)
    Q_PROPERTY(int resolution READ resolution NOTIFY resolutionChanged)
    // Keep the source's audio format.
    Q_PROPERTY(bool hasComment READ hasComment NOTIFY hasCommentChanged)
    // The merge resolution "W x H" ("" exports each recorded stream).
    Q_PROPERTY(QString comment READ comment NOTIFY commentChanged)
    // Bytes written to the current output file.
    Q_PROPERTY(qint64 elapsedSize READ elapsedSize WRITE setElapsedSize NOTIFY elapsedSizeChanged)
    Q_PROPERTY(bool hasTranscoding READ hasTranscoding WRITE setHasTranscoding NOTIFY hasTranscodingChanged)
    Q_PROPERTY(bool dewarped READ dewarped WRITE setDewarped)
    Q_PROPERTY(int mountType READ mountType WRITE setMountType)
    Q_PROPERTY(int viewType READ viewType WRITE setViewType)

public:
    // For the QML registration: an empty task, mount and view -1.
    explicit QExportObject(QObject* parent = nullptr);
    // cameraName is not kept. The session's token renewals reach the running
    // exporter (onSidChangeNotify) through the host.
    QExportObject(const QString& channelID, int streamID, const QDateTime& startTime, const QDateTime& endTime,
                  const QString& exportPath, bool hasWatermark, bool hasFaceBlur, bool isMute, bool hasChannelName,
                  bool hasTimeStamp, int fileFormat, int recordingType, int resolution, bool hasComment,
                  const QString& comment, const QString& cameraName, bool dewarped, int mountType, int viewType,
                  const QList<QVector3D>& ptzList, QObject* parent);
    ~QExportObject() override;

    QString type() const override { return QStringLiteral("export"); }

    QString exportPath() const;
    QString fileName() const;
    QString filePrefix() const;
    QStringList pathList() const;
    // The path given at creation; every run (a retry too) starts from it.
    QString creationPath() const { return m_creationPath; }
    bool hasWaterMark() const { return m_hasWaterMark; }
    bool hasFaceBlur() const { return m_hasFaceBlur; }
    bool isMute() const { return m_isMute; }
    bool hasChannelName() const { return m_hasChannelName; }
    bool hasTimestamp() const { return m_hasTimestamp; }
    int fileFormat() const { return m_fileFormat; }
    int recordingType() const { return m_recordingType; }
    int resolution() const { return m_resolution; }
    bool hasComment() const { return m_hasComment; }
    QString comment() const { return m_comment; }
    qint64 elapsedSize() const { return m_elapsedSize.load(); }
    void setElapsedSize(qint64 value);
    bool hasTranscoding() const { return m_hasTranscoding.load(); }
    void setHasTranscoding(bool value);
    bool dewarped() const { return m_dewarped; }
    void setDewarped(bool value) { m_dewarped = value; }
    int mountType() const { return m_mountType; }
    void setMountType(int value) { m_mountType = value; }
    int viewType() const { return m_viewType; }
    void setViewType(int value) { m_viewType = value; }
    // True for the whole run of process().
    bool isBusy() const { return m_busy.load(); }
    // The running (or last run) pass: 0, 1 or 2, one per recorded stream.
    int passIndex() const { return m_pass.load(); }

    // Runs the export to its end (up to three passes, one per recorded
    // stream). Called on the queue's worker thread; returns after the engine
    // has stopped. Ends in Finished, Error or UserCanceled.
    Q_INVOKABLE void process();
    // Raises a flag; no effect on the export.
    Q_INVOKABLE void getCalendarData();
    // Any thread. UserCanceled (unless it already is), notifyUserCancelExport,
    // and the running pass stops within a second.
    Q_INVOKABLE void cancel();
    // GUI thread: hands the session's renewed token to the running exporter.
    Q_INVOKABLE void onSidChangeNotify();
    // GUI thread: bytes written and whether the video is re-encoded, from the
    // running exporter's status.
    Q_INVOKABLE void updateExportMediaInfo();
    Q_INVOKABLE int getFishEyePTZSize() const;
    // The view position at idx (pan, tilt, zoom); a zero vector out of range.
    Q_INVOKABLE QVector3D getFishEyePTZ(int idx) const;

    // The host the task reads the session through (the data service's by
    // default; tests install their own). Not owned.
    static ExportHost* host();
    static void setHost(ExportHost* host);

signals:
    void notifyCreateFile(QString fullpath);
    void notifyExportError(int errorCode, QString path, bool recvH265NotSupportNotify);
    void notifyUserCancelExport();
    void notifyExportDateTimeNotExisted(QString path);
    void notifyExportTimeOut(QString path);
    void notifyExportComplete(QStringList pathList);
    void exportPathChanged();
    void hasWaterMarkChanged();
    void isMuteChanged();
    void hasChannelNameChanged();
    void hasTimestampChanged();
    void hasTranscodingChanged();
    void fileFormatChanged();
    void recordingTypeChanged();
    void resolutionChanged();
    void hasCommentChanged();
    void commentChanged();
    void elapsedSizeChanged();
    void finished(QExportObject* task);

public:
    // The longest one wait of a pass lasts before it looks at the state
    // again, ms (a cancel wakes it at once).
    static constexpr int kPassWaitMs = 1000;

private:
    // Export-thread handlers of the engine's events.
    void onFileCreated(const char* path);
    void onProgress(int percent);
    void onComplete();
    void onError(int32_t code, bool passesRemain);
    // One pass; false when no further pass may run.
    bool runPass(int pass, int passCount, const ExportPassInputs& inputs);
    // What the pass needs of the session, read on the GUI thread; nullopt
    // when the task was cancelled meanwhile.
    std::optional<ExportPassInputs> readInputs();
    // Error and notifyExportError, once, unless the task ended otherwise
    // meanwhile (a cancel stays a cancel); true when it failed now.
    bool failWith(int32_t code);
    void finishRun();
    void wakePass();

    const QString m_creationPath;
    const bool m_hasWaterMark = false;
    const bool m_hasFaceBlur = false;
    const bool m_isMute = false;
    const bool m_hasChannelName = false;
    const bool m_hasTimestamp = false;
    const int m_fileFormat = 0;
    const int m_recordingType = 0;
    const int m_resolution = 0;
    const bool m_hasComment = false;
    const QString m_comment;
    bool m_dewarped = false;
    int m_mountType = -1;
    int m_viewType = -1;
    const QList<QVector3D> m_ptzList;

    // Written on the export thread, read by QML and the queue.
    mutable QMutex m_stateMutex;
    // The path given at creation, then the full path of each file created.
    QString m_exportPath;
    QString m_fileName;
    QStringList m_pathList;

    std::atomic<qint64> m_elapsedSize{0};
    std::atomic<bool> m_hasTranscoding{false};
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_pass{0};
    std::atomic<bool> m_passDone{false};
    std::atomic<bool> m_calendarRequested{false};
    std::atomic<bool> m_h265Missing{false};
    std::atomic<bool> m_firstGeneration{false};
    std::atomic<bool> m_dewarpPass{false};
    // The worker thread's own run state.
    int m_noFramesCount = 0;
    int32_t m_creationFailure = 0;

    // Guards the engine pointers of the running pass.
    mutable QMutex m_engineMutex;
    zplayer::IQMediaExporter* m_exporter = nullptr;
    zplayer::IQPropertyStore* m_store = nullptr;
    zplayer::IZFisheyeCtrl* m_fisheye = nullptr;
    zplayer::IQZoltFisheyeCtrl* m_zoltFisheye = nullptr;

    // The pass wait: std primitives, whose order a thread checker sees.
    std::mutex m_passMutex;
    std::condition_variable m_passWait;
};
