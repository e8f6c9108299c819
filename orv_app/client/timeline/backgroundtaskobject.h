#pragma once

// The entries of the background task list: one QObject per long-running job
// (a server's system task, a smart search, an export the server writes, a
// time-lapse video, a local export). The data service creates them, keeps
// them in its task model and updates them in place; QML reads their
// properties. GUI thread only, except that taskState and progressPercent are
// atomic so a worker may read them.
//
// Every setter compares first and emits its change signal only on a change.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>

class BackgroundTaskObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString channelID READ channelID CONSTANT)
    Q_PROPERTY(QDateTime startTime READ startTime NOTIFY startTimeChanged)
    Q_PROPERTY(QDateTime endTime READ endTime NOTIFY endTimeChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(int streamId READ streamId NOTIFY streamIdChanged)
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY progressPercentChanged)
    Q_PROPERTY(int taskState READ taskState WRITE setTaskState NOTIFY taskStateChanged)
    Q_PROPERTY(qint64 elapsedTimeSec READ elapsedTimeSec WRITE setElapsedTimeSec NOTIFY elapsedTimeSecChanged)
    Q_PROPERTY(qint64 estimateTimeSec READ estimateTimeSec WRITE setEstimateTimeSec NOTIFY estimateTimeSecChanged)
    Q_PROPERTY(QString createdTimeText READ createdTimeText NOTIFY createdTimeTextChanged)
    Q_PROPERTY(qint64 createdTime READ createdTime CONSTANT)

public:
    enum TaskState { NotStarted = 0, Ongoing = 1, UserCanceled = 2, Error = 3, Finished = 4 };
    Q_ENUM(TaskState)
    // The server's export states, bit values as the server sends them.
    enum ExportByServerTaskState {
        ST_NONE = 0x00,
        ST_INIT = 0x01,
        ST_START = 0x02,
        ST_STOP = 0x04,
        ST_SUCC = 0x08,
        ST_FAIL = 0x10,
        ST_ERROR = 0x20,
        ST_HIDDEN = 0x40,
        ST_ALL = 0x7F
    };
    Q_ENUM(ExportByServerTaskState)

    explicit BackgroundTaskObject(QObject* parent = nullptr);
    // createdTime is kept in whole seconds.
    BackgroundTaskObject(const QString& guid, const QString& channelID, int streamId, const QDateTime& startTime,
                         const QDateTime& endTime, const QDateTime& createdTime, QObject* parent);

    // The kind text of the entry ("" for the base).
    virtual QString type() const { return QString(); }

    QString guid() const { return m_guid; }
    QString channelID() const { return m_channelID; }
    QDateTime startTime() const { return m_startTime; }
    void setStartTime(const QDateTime& value);
    QDateTime endTime() const { return m_endTime; }
    void setEndTime(const QDateTime& value);
    // Seconds from startTime to endTime (0 while either is unset).
    qint64 duration() const;
    int streamId() const { return m_streamId; }
    void setStreamId(int value);
    int progressPercent() const { return m_progressPercent.load(); }
    void setProgressPercent(int value);
    int taskState() const { return m_taskState.load(); }
    void setTaskState(int value);
    // Sets the state only while it is `expected` (a worker's step that must
    // not undo a cancel made meanwhile on another thread); true when set.
    bool moveTaskState(int expected, int value);
    qint64 elapsedTimeSec() const { return m_elapsedTimeSec; }
    void setElapsedTimeSec(qint64 value);
    qint64 estimateTimeSec() const { return m_estimateTimeSec; }
    void setEstimateTimeSec(qint64 value);
    // Milliseconds since the epoch, whole seconds.
    qint64 createdTime() const { return m_createdTimeSec * 1000; }
    qint64 createdTimeSec() const { return m_createdTimeSec; }
    QString createdTimeText() const;
    // The relative text of a creation time seen at `now` (local clock);
    // dateFormat is the user's date format for older entries.
    static QString createdTimeTextAt(qint64 createdTimeSec, const QDateTime& now, const QString& dateFormat);
    // Asks QML to read createdTimeText again (its text depends on the clock).
    void refreshCreatedTimeText() { emit createdTimeTextChanged(); }

    // The task state of a server export state: unknown bits are NotStarted,
    // ST_HIDDEN and ST_ALL are errors and are logged.
    static TaskState exportByServerStateToTaskState(int state);

signals:
    void startTimeChanged();
    void endTimeChanged();
    void durationChanged();
    void streamIdChanged();
    void progressPercentChanged();
    void taskStateChanged();
    void elapsedTimeSecChanged();
    void estimateTimeSecChanged();
    void createdTimeTextChanged();

private slots:
    void onProgressChanged();

private:
    QString m_guid;
    QString m_channelID;
    QDateTime m_startTime;
    QDateTime m_endTime;
    int m_streamId = 0;
    std::atomic<int> m_progressPercent{0};
    std::atomic<int> m_taskState{NotStarted};
    qint64 m_elapsedTimeSec = 0;
    qint64 m_estimateTimeSec = 0;
    qint64 m_createdTimeSec = 0;
};

// A task the server's storage runs (a volume check, a rebuild).
class SystemTaskObject : public BackgroundTaskObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString taskType READ taskType NOTIFY taskTypeChanged)
public:
    SystemTaskObject(const QString& guid, const QString& name, const QString& taskType, const QDateTime& createdTime,
                     QObject* parent);
    QString type() const override { return QStringLiteral("system"); }
    QString name() const { return m_name; }
    void setName(const QString& value);
    QString taskType() const { return m_taskType; }
    void setTaskType(const QString& value);
signals:
    void nameChanged();
    void taskTypeChanged();

private:
    QString m_name;
    QString m_taskType;
};

// A smart search (motion, missing or foreign objects, occlusion, people,
// vehicles) a server runs over recordings.
class MotionSearchTaskObject : public BackgroundTaskObject {
    Q_OBJECT
    Q_PROPERTY(int resultNum READ resultNum NOTIFY resultNumChanged)
    Q_PROPERTY(QString data READ data NOTIFY dataChanged)
    Q_PROPERTY(bool isIntermediate READ isIntermediate NOTIFY isIntermediateChanged)
    Q_PROPERTY(SearchType searchType READ searchType NOTIFY searchTypeChanged)
    Q_PROPERTY(QString processor READ processor NOTIFY processorChanged)
    Q_PROPERTY(bool serverOnline READ serverOnline NOTIFY serverOnlineChanged)
public:
    enum SearchType {
        MotionSearch,
        MissingDectection,
        ForeignDectection,
        TamperingDetection,
        HumanSearch,
        VehicleSearch
    };
    Q_ENUM(SearchType)

    // QML and the meta-type system make empty instances with this one.
    explicit MotionSearchTaskObject(QObject* parent = nullptr);
    MotionSearchTaskObject(const QString& guid, const QString& channelID, int streamId, const QDateTime& startTime,
                           const QDateTime& endTime, const QDateTime& createdTime, QObject* parent);
    QString type() const override { return QStringLiteral("motionsearch"); }

    int resultNum() const { return m_resultNum; }
    void setResultNum(int value);
    QString data() const { return m_data; }
    void setData(const QString& value);
    bool isIntermediate() const { return m_isIntermediate; }
    void setIsIntermediate(bool value);
    SearchType searchType() const { return m_searchType; }
    void setSearchType(int value);
    QString processor() const { return m_processor; }
    void setProcessor(const QString& value);
    bool serverOnline() const { return m_serverOnline; }
    void setServerOnline(bool value);
signals:
    void resultNumChanged();
    void dataChanged();
    void isIntermediateChanged();
    void searchTypeChanged();
    void processorChanged();
    void serverOnlineChanged();

private:
    int m_resultNum = 0;
    QString m_data;
    bool m_isIntermediate = false;
    SearchType m_searchType = MotionSearch;
    QString m_processor;
    bool m_serverOnline = true;
};

// An export the server writes into its own storage.
class ExportByServerTaskObject : public BackgroundTaskObject {
    Q_OBJECT
    Q_PROPERTY(QString exportPath READ exportPath WRITE setExportPath NOTIFY exportPathChanged)
    Q_PROPERTY(QString filePrefix READ filePrefix WRITE setFilePrefix NOTIFY filePrefixChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(double totalSize READ totalSize WRITE setTotalSize NOTIFY totalSizeChanged)
    Q_PROPERTY(int recType READ recType WRITE setRecType NOTIFY recTypeChanged)
    Q_PROPERTY(int errorCode READ errorCode WRITE setErrorCode NOTIFY errorCodeChanged)
public:
    ExportByServerTaskObject(const QString& guid, const QString& channelID, int streamId, const QString& account,
                             int recType, const QString& filePrefix, const QString& fileName,
                             const QString& exportPath, double totalSize, const QDateTime& startTime,
                             const QDateTime& endTime, const QDateTime& createdTime, int errorCode, QObject* parent);
    QString type() const override { return QStringLiteral("exportByServer"); }

    QString exportPath() const { return m_exportPath; }
    void setExportPath(const QString& value);
    QString filePrefix() const { return m_filePrefix; }
    void setFilePrefix(const QString& value);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& value);
    QString account() const { return m_account; }
    void setAccount(const QString& value);
    double totalSize() const { return m_totalSize; }
    void setTotalSize(double value);
    int recType() const { return m_recType; }
    void setRecType(int value);
    int errorCode() const { return m_errorCode; }
    void setErrorCode(int value);
signals:
    void exportPathChanged();
    void filePrefixChanged();
    void fileNameChanged();
    void accountChanged();
    void totalSizeChanged();
    void recTypeChanged();
    void errorCodeChanged();

private:
    QString m_exportPath;
    QString m_filePrefix;
    QString m_fileName;
    QString m_account;
    double m_totalSize = 0;
    int m_recType = 0;
    int m_errorCode = 0;
};

// A time-lapse video the server's time-lapse service builds.
class TimelapseTaskObject : public BackgroundTaskObject {
    Q_OBJECT
    Q_PROPERTY(QString serverTaskId READ serverTaskId CONSTANT)
    Q_PROPERTY(int timeCompressRatio READ timeCompressRatio CONSTANT)
    Q_PROPERTY(QString outputPath READ outputPath CONSTANT)
    Q_PROPERTY(QString outputFilename READ outputFilename CONSTANT)
    Q_PROPERTY(QString failureReason READ failureReason WRITE setFailureReason NOTIFY failureReasonChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress WRITE setDownloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading WRITE setIsDownloading NOTIFY isDownloadingChanged)
public:
    TimelapseTaskObject(const QString& guid, const QString& serverTaskId, const QString& channelID, int streamId,
                        int timeCompressRatio, const QString& outputPath, const QString& outputFilename,
                        const QDateTime& startTime, const QDateTime& endTime, const QDateTime& createdTime,
                        QObject* parent);
    QString type() const override { return QStringLiteral("timelapse"); }

    QString serverTaskId() const { return m_serverTaskId; }
    int timeCompressRatio() const { return m_timeCompressRatio; }
    QString outputPath() const { return m_outputPath; }
    QString outputFilename() const { return m_outputFilename; }
    QString failureReason() const { return m_failureReason; }
    void setFailureReason(const QString& value);
    int downloadProgress() const { return m_downloadProgress; }
    void setDownloadProgress(int value);
    bool isDownloading() const { return m_isDownloading; }
    void setIsDownloading(bool value);
signals:
    void failureReasonChanged();
    void downloadProgressChanged();
    void isDownloadingChanged();

private:
    QString m_serverTaskId;
    int m_timeCompressRatio = 0;
    QString m_outputPath;
    QString m_outputFilename;
    QString m_failureReason;
    int m_downloadProgress = 0;
    bool m_isDownloading = false;
};
