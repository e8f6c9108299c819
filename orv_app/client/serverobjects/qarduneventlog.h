/*
 * Holds the model behind a list of events for QML: one object carries the data of an event and
 * keeps its picture objects in a map by channel id. An entry starts from a Record or from bare
 * channel, time, id and level values. Its name, its message and whether it can have pictures are
 * worked out on every read from stored fields, so bindings read them again on idChanged. A picture
 * points back to its entry through a QPointer and keeps its own request state. Both classes report
 * changes and results by signals.
 */
#pragma once
// One entry of the event log (QArdunEventLog): the event's texts, its source,
// its camera, and one picture (QEventLogSnapshot) per camera that recorded
// the event, fetched through one download queue shared by all entries (at
// most 99 waiting). GUI thread only.

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <map>

#include "realtimeevent.h"

class QArdunChannel;
// The picture class refers to the entry before the entry class is defined. A QPointer member needs
// just this declaration; the full type matters where the pointer is used.
class QArdunEventLog;

// The caption of a saved event or search picture from the user's settings:
// server name, camera name, the time (display time zone, "<date format>
// hh:mm:ss"), joined by blanks.
QString snapshotCaption(const QString& serverName, const QString& channelName, qlonglong timeMs);
// Draws a non-empty caption (Roboto 15 pt, yellow at alpha 150, top left) on
// the picture and saves it; the format follows the suffix.
bool saveImageWithCaption(QImage image, const QString& caption, const QString& path);

// A picture can be present in two ways: as pixels in memory or as a path in dbImagePath. The link
// to the entry is a guarded pointer, so an entry that goes away first leaves no dangling pointer
// here.
class QEventLogSnapshot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString channelId READ channelId NOTIFY channelIdChanged)
    Q_PROPERTY(qlonglong timestamp READ timestamp NOTIFY timestampChanged)
    Q_PROPERTY(
        bool snapshotDownloaded READ snapshotDownloaded WRITE setSnapshotDownloaded NOTIFY snapshotDownloadedChanged)
    Q_PROPERTY(bool isDownloadFail READ isDownloadFail WRITE setIsDownloadFail NOTIFY isDownloadFailChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelNameChanged)
    Q_PROPERTY(QString dbImagePath READ dbImagePath WRITE setDbImagePath NOTIFY dbImagePathChanged)
public:
    static constexpr int kDeadlineMs = 15000;
    static constexpr int kFirstDelayMs = 500;
    // Unsigned because the value lies above 0x7FFFFFFF; the same bits held in a 32-bit signed
    // number read as negative.
    static constexpr quint32 kNotReady = 0x93010602;

    explicit QEventLogSnapshot(QObject* parent = nullptr);
    QEventLogSnapshot(const QString& channelId, const QString& serverName, QObject* parent, qlonglong timestamp);
    ~QEventLogSnapshot() override;

    Q_INVOKABLE void downloadSnapshot();
    // Cheap despite the return by value: copies of a QImage share their pixels until one of them
    // is written to.
    Q_INVOKABLE QImage copyImage() const { return m_image; }
    Q_INVOKABLE bool saveSnapshotTo(QString path);
    void resetDisplayForNewEvent();

    // The property is CONSTANT, so QML does not watch it for changes; the value has to stay the
    // same for the life of the object.
    QString guid() const;
    QString channelId() const { return m_channelId; }
    qlonglong timestamp() const { return m_timestamp; }
    bool snapshotDownloaded() const { return m_downloaded; }
    void setSnapshotDownloaded(bool v);
    bool isDownloadFail() const { return m_fail; }
    void setIsDownloadFail(bool v);
    QString channelName() const { return m_channelName; }
    QString dbImagePath() const { return m_dbImagePath; }
    void setDbImagePath(const QString& v);
    // A path alone is enough, so true does not promise pixels: with just dbImagePath set,
    // copyImage() still returns a null image.
    bool hasPicture() const { return !m_image.isNull() || !m_dbImagePath.isEmpty(); }
    bool inFlight() const { return m_inFlight; }
    QString savePath() const { return m_savePath; }

    // Entry-side state (the queue logic of QArdunEventLog).
    qlonglong requestedTime = 0;
    QString serverName;
    void restartDeadline();
    int retryCount = 0;
    bool firstDelayDone = false;

public slots:
    void onSaveSnapshotFinished(QImage image, bool flipped);
    void onSaveSnapshotFailed(long hresult, uint status_code, int return_code);

signals:
    void imageChanged();
    void channelIdChanged();
    void timestampChanged();
    void snapshotDownloadedChanged();
    void isDownloadFailChanged();
    void channelNameChanged();
    void dbImagePathChanged();
    void saveSnapshotFinished();
    void saveSnapshotFailed();
    void onSnapshotSuccess(QVariant channelID, QVariant timestamp, QVariant snapshotpath);
    void onSnapshotFail(QVariant channelID, QVariant timestamp, QVariant resultCode);

private slots:
    void onDeadlineExceeded();

private:
    void unregister();
    void finishRequest();
    void notifyOwner(int delayMs = 0);

    // Turns null by itself when the entry is destroyed, so it has to be tested before each use.
    QPointer<QArdunEventLog> m_owner;
    QString m_channelId;
    QString m_savePath;
    QString m_channelName;
    QImage m_image;
    int m_retryLimit = 2;
    bool m_downloaded = false;
    bool m_fail = false;
    qlonglong m_timestamp = 0;
    qlonglong m_inFlightTime = 0;
    qint64 m_created = 0;
    QString m_dbImagePath;
    bool m_inFlight = false;
    bool m_stale = false;
    // Null until a timer is created, so code that stops or restarts it has to allow for that.
    QTimer* m_deadline = nullptr;
};

class QArdunEventLog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString channelID READ channelID NOTIFY channelIDChanged)
    Q_PROPERTY(qlonglong timestamp READ timestamp NOTIFY timestampChanged)
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(int level READ level NOTIFY levelChanged)
    Q_PROPERTY(QStringList args READ args NOTIFY argsChanged)
    Q_PROPERTY(QList<int> actionRecordingChannelIndices READ actionRecordingChannelIndices NOTIFY
                   actionRecordingChannelIndicesChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelNameChanged)
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY sourceNameChanged)
    Q_PROPERTY(QString sourceIP READ sourceIP NOTIFY sourceIPChanged)
    Q_PROPERTY(QString serverIP READ serverIP NOTIFY serverIPChanged)
    Q_PROPERTY(QString serverAliasName READ serverAliasName NOTIFY serverAliasNameChanged)
    Q_PROPERTY(QString resultID READ resultID NOTIFY resultIDChanged)
    Q_PROPERTY(QString resultPath READ resultPath NOTIFY resultPathChanged)
    Q_PROPERTY(QString providerID READ providerID NOTIFY providerIDChanged)
    Q_PROPERTY(
        bool snapshotDownloaded READ snapshotDownloaded WRITE setSnapshotDownloaded NOTIFY snapshotDownloadedChanged)
    Q_PROPERTY(bool isDownloadFail READ isDownloadFail NOTIFY isDownloadFailChanged)
    Q_PROPERTY(ServerType serverType READ serverType NOTIFY serverTypeChanged)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(QString dbImagePath READ dbImagePath WRITE setDbImagePath NOTIFY dbImagePathChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString message READ message NOTIFY idChanged)
    Q_PROPERTY(QString name READ name NOTIFY idChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY idChanged)
    Q_PROPERTY(QString timetext READ timetext NOTIFY timetextChanged)
public:
    enum LogLevel { Info = 0, Warning = 1, Error = 2 };
    Q_ENUM(LogLevel)
    enum ServerType { Autonomy = 0, Federate = 7, Wendix = 9, SS = 10, Undefined = -1 };
    // Makes the names known to QML. The values have gaps and include -1, so they cannot serve as
    // an array index. Wendix and SS entries take their names from a separate list of decimal
    // codes; the others use the event type table.
    Q_ENUM(ServerType)
    using Record = ArdunAgentData::RealtimeEvent::LogObj;
    static constexpr int kQueueLimit = 99;

    // Delegates with an empty channel id and zeros for time, id and level. Id 0 is in no table, so
    // eventNameById(0) falls back to "System".
    explicit QArdunEventLog(QObject* parent = nullptr) : QArdunEventLog(QString(), 0, 0, 0, parent) {}
    QArdunEventLog(const QString& channelID, qlonglong timestamp, int id, int level, QObject* parent);
    QArdunEventLog(const Record& record, QObject* parent);
    ~QArdunEventLog() override;

    Q_INVOKABLE void updateQueue();
    Q_INVOKABLE void downloadSnapshot();
    Q_INVOKABLE void startSnapshot();
    Q_INVOKABLE bool saveSnapshotTo(QString path);
    // QML takes ownership of a QObject that an invokable method returns if it has no parent and no
    // ownership was set for it. A parent on the picture keeps it from being collected by the QML
    // engine.
    Q_INVOKABLE QEventLogSnapshot* getSnapshotByChannelId(QString channelId) const;
    Q_INVOKABLE QString getRelatedSubjectType() const;
    Q_INVOKABLE QImage copyImage() const;

    void updateFromLogObj(const Record& record, bool repeated);
    void resetForNewEvent(const QString& channelID, qlonglong timestamp, int id, int level);
    bool attachChannel(QArdunChannel* channel, bool raiseAlarm);
    // Stores the image without emitting a signal, so bindings do not learn of the change from this
    // call.
    void setImage(const QImage& image) { m_image = image; }
    void setCount(int count);

    // This list, the alarm test and hasSnapshot() are kept apart, so a new event type needs a
    // decision in each. 0x20050001, for example, is filterable, but it is no channel alarm and has
    // no picture.
    static bool isUserFilterableEventType(uint type);
    static bool isChannelAlarmEvent(int type);
    static QString eventNameById(int type);
    // The time text of an event time against `now` (tests pass the clock).
    static QString timeText(qlonglong eventMs, const QDateTime& now, const QString& dateFormat);
    // Entries of the shared queues (tests and the shutdown).
    static int queuedCount();
    static int startedCount();

    QString channelID() const { return m_channelID; }
    qlonglong timestamp() const { return m_timestamp; }
    // Neither a property nor invokable, so C++ code can read it but QML cannot.
    qlonglong firstTimestamp() const { return m_firstTimestamp; }
    int id() const { return m_id; }
    int level() const { return m_level; }
    QStringList args() const { return m_args; }
    QList<int> actionRecordingChannelIndices() const { return m_actionIndices; }
    QString channelName() const { return m_channelName; }
    QString sourceName() const { return m_sourceName; }
    QString sourceIP() const { return m_sourceIP; }
    QString serverIP() const { return m_serverIP; }
    QString serverAliasName() const { return m_serverAliasName; }
    QString resultID() const { return m_resultID; }
    QString resultPath() const { return m_resultPath; }
    QString providerID() const { return m_providerID; }
    bool snapshotDownloaded() const { return m_snapshotDownloaded; }
    void setSnapshotDownloaded(bool v);
    // Read-only for QML, unlike the flag of the same name in QEventLogSnapshot, whose property has
    // a WRITE function.
    bool isDownloadFail() const { return m_isDownloadFail; }
    ServerType serverType() const { return m_serverType; }
    QString guid() const { return m_guid; }
    QString dbImagePath() const { return m_dbImagePath; }
    void setDbImagePath(const QString& v);
    int count() const { return m_count; }
    QString message() const;
    QString name() const;
    bool hasSnapshot() const;
    QString timetext() const;
    // A live view, not a copy, ordered by channel id. Just the map is const: callers can still
    // change the pictures. Erasing an element while iterating invalidates the iterator to that
    // element and leaves the others usable.
    const std::map<QString, QEventLogSnapshot*>& snapshots() const { return m_snapshots; }

signals:
    void channelIDChanged();
    void timestampChanged();
    void idChanged();
    void levelChanged();
    void sourceNameChanged();
    void sourceIPChanged();
    void serverIPChanged();
    void serverTypeChanged();
    void actionRecordingChannelIndicesChanged();
    void argsChanged();
    void resultIDChanged();
    void resultPathChanged();
    void providerIDChanged();
    void countChanged();
    // The text depends on the current clock as well as on the event time, so it goes out of date
    // with no field changing. Bindings read it again when this is emitted.
    void timetextChanged();
    void channelNameChanged();
    void serverAliasNameChanged();
    void snapshotDownloadedChanged();
    void isDownloadFailChanged();
    void saveSnapshotFinished();
    void saveSnapshotFailed();
    void guidChanged();
    void dbImagePathChanged();
    void snapshotSetuped();
    void onSnapshotSuccess(QVariant channelID, QVariant timestamp, QVariant snapshotpath);
    void onSnapshotFail(QVariant channelID, QVariant timestamp, QVariant resultCode);

private slots:
    void onSaveSnapshotFinished(QString channelId);
    void onSaveSnapshotFailed();

private:
    // Lets a picture use the private members of its entry. Friendship works one way: the entry
    // sees just the public part of a picture, so the state it needs there has to be public.
    friend class QEventLogSnapshot;
    QString channelIdOf(const Record& record) const;
    bool resultRule() const;
    void applySourceNameRules(bool notify);
    bool setupSnapshots();
    void removeSnapshot(const QString& channelId);
    void removeAllSnapshots();
    void resetSnapshotsForNewEvent();
    // T is deduced from the field and from the value, so both must have the same type: a string
    // literal for a QString field does not compile.
    template <typename T> void set(T& field, const T& value, void (QArdunEventLog::*signal)(), bool notify = true);

    QString m_channelID;
    qlonglong m_timestamp = 0;
    qlonglong m_firstTimestamp = 0;
    // The server type decides how this is read: 513 is motion detection for Wendix and SS, but an
    // unknown code for the event type table.
    int m_id = 0;
    int m_level = 0;
    QStringList m_args;
    QList<int> m_actionIndices;
    QString m_channelName;
    QString m_sourceName;
    QString m_sourceIP;
    QString m_serverIP;
    QString m_serverAliasName;
    QString m_resultID;
    QString m_resultPath;
    QString m_providerID;
    bool m_snapshotDownloaded = false;
    bool m_isDownloadFail = false;
    // If not empty, message() returns it ahead of all tables and for every server type.
    QString m_ownMessage;
    // Starts as Autonomy, not Undefined; until it is changed, the id is read as an event type
    // code.
    ServerType m_serverType = Autonomy;
    QString m_guid;
    QString m_dbImagePath;
    int m_count = 1;
    bool m_serverDownload = true;
    QImage m_image;
    // Keyed by channel id, so an entry has at most one picture per camera. The pointers are plain
    // ones: erasing an element does not delete the picture.
    std::map<QString, QEventLogSnapshot*> m_snapshots;
};
