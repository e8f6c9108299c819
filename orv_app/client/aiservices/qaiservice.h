#pragma once
// The channel-bound AI service object and its detection areas. The server
// object (serverautonomy) creates services from its AI service list, keeps
// their areas and state, and emits the detection signals on them from the
// service's NATS messages; QML binds to both. GUI thread only.

#include "aiserviceinfo.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQmlListProperty>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector3D>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QHttpPart;
class QNetworkAccessManager;
class QNetworkReply;

class QAiDetectArea : public QObject {
    Q_OBJECT
public:
    enum LineType { Line = 0, AreaInside = 1, AreaOutside = 2 };
    Q_ENUM(LineType)

    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QList<QPointF> line READ line NOTIFY lineChanged)
    Q_PROPERTY(LineType lineType READ lineType NOTIFY lineTypeChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(int inbound READ inbound NOTIFY inboundChanged)
    Q_PROPERTY(int outbound READ outbound NOTIFY outboundChanged)
    Q_PROPERTY(int num READ num NOTIFY numChanged)
    Q_PROPERTY(bool isAlerted READ isAlerted NOTIFY isAlertedChanged)
    Q_PROPERTY(QString counterLabel READ counterLabel NOTIFY counterLabelChanged)
    Q_PROPERTY(QString serviceType READ serviceType CONSTANT)
    Q_PROPERTY(QString serviceName READ serviceName NOTIFY serviceNameChanged)

    explicit QAiDetectArea(QObject* parent = nullptr) : QObject(parent) {}
    QAiDetectArea(const QString& id, const QString& serviceType, QObject* parent);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    QList<QPointF> line() const { return m_line; }
    LineType lineType() const { return m_lineType; }
    QColor color() const { return m_color; }
    int inbound() const { return m_inbound; }
    int outbound() const { return m_outbound; }
    int num() const { return m_num; }
    bool isAlerted() const { return m_isAlerted; }
    QString counterLabel() const { return m_counterLabel; }
    QString serviceType() const { return m_serviceType; }
    QString serviceName() const { return m_serviceName; }

    // Each setter emits its signal only when the value changes.
    void setName(const QString& v);
    void setLine(const QList<QPointF>& v);
    void setLineType(LineType v);
    void setColor(const QColor& v);
    void setInbound(int v);
    void setOutbound(int v);
    void setNum(int v);
    void setIsAlerted(bool v);
    void setCounterLabel(const QString& v);
    void setServiceName(const QString& v);
    // The counter label of a line from its {"setting_id","name","summary"}
    // rows ("name: summary" lines; rows without an id are skipped); true when
    // the set of counters (ids and names) differs from the previous call's.
    bool applyRttSettings(const QJsonArray& settings);
    // Point lists compared with Qt's fuzzy equality.
    static bool sameLine(const QList<QPointF>& a, const QList<QPointF>& b);

signals:
    void nameChanged();
    void lineChanged();
    void lineTypeChanged();
    void colorChanged();
    void inboundChanged();
    void outboundChanged();
    void numChanged();
    void isAlertedChanged();
    void counterLabelChanged();
    void serviceNameChanged();

private:
    QString m_id;
    QString m_name;
    QList<QPointF> m_line;
    LineType m_lineType = Line;
    QColor m_color;
    int m_inbound = 0;
    int m_outbound = 0;
    int m_num = 0;
    bool m_isAlerted = false;
    QString m_counterLabel;
    QString m_serviceType;
    QString m_serviceName;
    QString m_rttSettingsKey;
};

// One object an area-stay service tracks: its box, how long it has stayed
// in its zone and whether that is too long, as the server counts it. Made
// only by its service (the parent), from the service's live frames.
class QAiStayObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString objectId READ objectId CONSTANT)
    Q_PROPERTY(QRectF box READ box NOTIFY boxChanged)
    Q_PROPERTY(int accumulatedTimeMs READ accumulatedTimeMs NOTIFY accumulatedTimeMsChanged)
    Q_PROPERTY(bool isAlerted READ isAlerted NOTIFY isAlertedChanged)
    Q_PROPERTY(QString zoneId READ zoneId NOTIFY zoneIdChanged)
    Q_PROPERTY(bool isInsidePolygon READ isInsidePolygon NOTIFY isInsidePolygonChanged)
    Q_PROPERTY(double timestamp READ timestamp NOTIFY timestampChanged)
    Q_PROPERTY(double leaveTimestamp READ leaveTimestamp NOTIFY leaveTimestampChanged)

public:
    explicit QAiStayObject(QObject* parent = nullptr) : QObject(parent) {}
    QAiStayObject(const QString& objectId, QObject* parent) : QObject(parent), m_objectId(objectId) {}

    QString objectId() const { return m_objectId; }
    QRectF box() const { return m_box; }
    int accumulatedTimeMs() const { return m_accumulatedTimeMs; }
    bool isAlerted() const { return m_isAlerted; }
    QString zoneId() const { return m_zoneId; }
    bool isInsidePolygon() const { return m_isInsidePolygon; }
    double timestamp() const { return m_timestamp; }
    double leaveTimestamp() const { return m_leaveTimestamp; }

    // Written by the service; each emits only on change.
    void setBox(const QRectF& v);
    void setAccumulatedTimeMs(int v);
    void setIsAlerted(bool v);
    void setZoneId(const QString& v);
    void setIsInsidePolygon(bool v);
    void setTimestamp(double v);
    void setLeaveTimestamp(double v);

signals:
    void boxChanged();
    void accumulatedTimeMsChanged();
    void isAlertedChanged();
    void zoneIdChanged();
    void isInsidePolygonChanged();
    void timestampChanged();
    void leaveTimestampChanged();

private:
    QString m_objectId;
    QRectF m_box;
    int m_accumulatedTimeMs = 0;
    bool m_isAlerted = false;
    QString m_zoneId;
    bool m_isInsidePolygon = false;
    double m_timestamp = 0;
    double m_leaveTimestamp = 0;
};

class QAiService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString subject READ subject CONSTANT)
    Q_PROPERTY(QString serviceID READ serviceID CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString channelID READ channelID CONSTANT)
    Q_PROPERTY(QString taskID READ taskID CONSTANT)
    Q_PROPERTY(QString hw READ hw CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString provider READ provider CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString taskStatus READ taskStatus NOTIFY taskStatusChanged)
    Q_PROPERTY(QQmlListProperty<QAiDetectArea> detectAreas READ detectAreasList NOTIFY detectAreasChanged)
    Q_PROPERTY(double fps READ fps NOTIFY fpsChanged)
    Q_PROPERTY(bool isArea READ isArea NOTIFY isAreaChanged)
    Q_PROPERTY(bool actived READ actived NOTIFY activedChanged)
    Q_PROPERTY(bool sameMachine READ sameMachine CONSTANT)
    Q_PROPERTY(bool humanSearchCondition READ humanSearchCondition NOTIFY humanSearchConditionChanged)
    Q_PROPERTY(bool humanSearchSemantics READ humanSearchSemantics NOTIFY humanSearchSemanticsChanged)
    Q_PROPERTY(bool humanSearchCaptioning READ humanSearchCaptioning NOTIFY humanSearchCaptioningChanged)
    Q_PROPERTY(bool humanSearchHasResult READ humanSearchHasResult NOTIFY humanSearchHasResultChanged)
    Q_PROPERTY(bool imageSearchHuman READ imageSearchHuman NOTIFY imageSearchHumanChanged)
    Q_PROPERTY(bool unsupported READ unsupported NOTIFY unsupportedChanged)
    Q_PROPERTY(QString minClientVersion READ minClientVersion NOTIFY unsupportedChanged)
    Q_PROPERTY(bool showLiveCounterName READ showLiveCounterName NOTIFY showLiveCounterNameChanged)
    Q_PROPERTY(int dwellTime READ dwellTime NOTIFY dwellTimeChanged)
    Q_PROPERTY(int gracePeriod READ gracePeriod NOTIFY gracePeriodChanged)
    Q_PROPERTY(int cooldownPeriod READ cooldownPeriod NOTIFY cooldownPeriodChanged)
    Q_PROPERTY(QQmlListProperty<QAiStayObject> stayObjects READ stayObjectsList NOTIFY stayObjectsChanged)
    Q_PROPERTY(bool faceFisheyeInfoReady READ faceFisheyeInfoReady NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(bool faceFisheyeDewarpEnabled READ faceFisheyeDewarpEnabled NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(int faceFisheyeViewType READ faceFisheyeViewType NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(int faceFisheyeMountType READ faceFisheyeMountType NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(QVector3D faceFisheyePTZ READ faceFisheyePTZ NOTIFY faceFisheyeInfoChanged)
    Q_PROPERTY(QString faceFisheyeInfoError READ faceFisheyeInfoError NOTIFY faceFisheyeInfoChanged)

public:
    // A failed reply's error text with the request URL's session masked
    // (Qt names the whole URL in it).
    static QString replyErrorText(const QNetworkReply* reply);
    // A command that gets no answer in this time fails (download retried,
    // capability undetermined, fisheye error).
    static constexpr int CommandTimeoutMs = 30000;
    // Time between two interest pings of a subscribed v2 service.
    static constexpr int PingIntervalMs = 480000;

    // What QML creates: empty identity, no ping wiring.
    explicit QAiService(QObject* parent = nullptr);
    // A service of the list `creator` (a server object) received; pings go to
    // its pingAiService(subject).
    QAiService(const AiServiceInfo& info, QObject* creator, QObject* parent);

    QString subject() const { return m_subject; }
    QString serviceID() const { return m_serviceID; }
    // The third of four dot-separated parts of the subject.
    QString providerID() const { return m_providerID; }
    QString type() const { return m_type; }
    QString channelID() const { return m_channelID; }
    QString taskID() const { return m_taskID; }
    QString hw() const { return m_hw; }
    QString address() const { return m_address; }
    QString appName() const { return m_appName; }
    QString provider() const { return m_provider; }
    QString name() const { return m_name; }
    bool enabled() const { return m_enabled; }
    QString status() const { return m_status; }
    QString taskStatus() const { return m_taskStatus; }
    double fps() const { return m_fps; }
    bool isArea() const { return m_isArea; }
    bool actived() const { return m_actived; }
    bool useAPIv2() const { return m_useAPIv2; }
    bool sameMachine() const { return m_sameMachine; }
    bool humanSearchCondition() const { return m_humanSearchCondition; }
    bool humanSearchSemantics() const { return m_humanSearchSemantics; }
    bool humanSearchCaptioning() const { return m_humanSearchCaptioning; }
    bool humanSearchHasResult() const { return m_humanSearchHasResult; }
    bool imageSearchHuman() const { return m_imageSearchHuman; }
    bool unsupported() const { return m_unsupported; }
    QString minClientVersion() const { return m_minClientVersion; }
    const QList<QAiDetectArea*>& detectAreas() const { return m_detectAreas; }
    // Area-stay thresholds of the service's task (dwell time in seconds).
    int dwellTime() const { return m_dwellTime; }
    int gracePeriod() const { return m_gracePeriod; }
    int cooldownPeriod() const { return m_cooldownPeriod; }
    const QList<QAiStayObject*>& stayObjects() const { return m_stayObjects; }
    // The counting application's preference: live views show each line's
    // named counters.
    bool showLiveCounterName() const { return m_showLiveCounterName; }
    QTimer& pingTimer() { return m_pingTimer; }
    // The dewarped view a face-recognition task analyses (its task's
    // fisheye settings on the server): known once answered, an error text
    // after a failed query.
    bool faceFisheyeInfoReady() const { return m_fisheye.ready; }
    bool faceFisheyeDewarpEnabled() const { return m_fisheye.dewarp; }
    int faceFisheyeViewType() const { return m_fisheye.viewType; }
    int faceFisheyeMountType() const { return m_fisheye.mountType; }
    QVector3D faceFisheyePTZ() const { return m_fisheye.ptz; }
    QString faceFisheyeInfoError() const { return m_fisheye.error; }
    // Asks the server for the task's fisheye settings: a face-recognition
    // task with an id only, and unless forced only when they are not known
    // or may have changed (the task was switched on or reconnected).
    Q_INVOKABLE void fetchFaceTaskFisheyeInfo(bool force = false);

    Q_INVOKABLE bool hasSnapshot() const;

    // ---- written by the server object (each emits on change) ----
    void setName(const QString& v);
    void setEnabled(bool on);
    void setFps(double v);
    void setIsArea(bool on);
    void setActived(bool on);
    void setUseAPIv2(bool on);
    // Applies the entry's status and task status; true when either changed.
    bool applyServiceInfo(const AiServiceInfo& info);
    // Creates or updates an area; true when its drawing (points, type or
    // colour) changed. A name change alone returns false.
    bool setDetectArea(const QString& id, const QString& name, const QList<QPointF>& points,
                       QAiDetectArea::LineType lineType, const QColor& color);
    // Deletes the areas whose id is not in `ids`; detectAreasChanged when
    // one went, or when `notify` is set.
    void removeDetectAreasExcept(const QSet<QString>& ids, bool notify);
    void setDetectAreaCounts(const QString& id, int inbound, int outbound, int num);
    QAiDetectArea* detectArea(const QString& id) const;

    // Asks the service which API it speaks. `done` runs once on the GUI
    // thread: -1 undetermined (network error, no JSON), 0 not available
    // ("404…" or an HTML page), 1 answered. Not run when the service is
    // destroyed first.
    void fetchSupports(std::function<void(int)> done);
    // Reads the server's task list and takes the area-stay thresholds of
    // this service's task (the first entry with its task id).
    void fetchAreaStaySettings();
    // Merges one live frame of an area-stay task: objects are added,
    // updated, and removed when the frame no longer lists them; each inside
    // object is reported through areaStayDetect; an area is alerted while
    // one of its objects is.
    void updateStayObjects(const QJsonArray& objects, double timestamp);
    // Reads the preference from the server; a read answered after a write
    // was sent is not applied.
    Q_INVOKABLE void fetchLiveCounterPreferences();
    // Applies the preference at once and writes it to the server; a refused
    // write is undone unless a newer one changed the value since.
    Q_INVOKABLE void setShowLiveCounterName(bool val);

    // ---- face pictures of recognition results ----
    // True when the picture of `resultID` is in the face cache already;
    // false when a download started or one is under way (attempt 0) or the
    // id cannot name a file. The picture (cropped to the face, JPEG) is
    // reported through faceImageDownloaded; up to three attempts 1 s apart.
    Q_INVOKABLE bool downloadFaceImage(QString resultID, QRectF box, int attmpt = 0);
    // The face cache folder of a face-recognition service (made with the
    // service); empty for other types and when the subject cannot name one.
    Q_INVOKABLE QString getFaceCacheDirPath() const;
    // The face cache folder of a subject's face-recognition service; empty
    // when the subject cannot name one.
    static QString faceCacheDirPathOf(const QString& subject);
    // The part of a result image kept for a face box (fractions of the
    // image): the box grown about its centre, less near the borders.
    static QRect faceCropRect(const QRectF& box, const QSize& image);
    // A folder's cleanup: files modified over a minute before
    // `earliestMs` (when above 0) go, then all but the 100 newest. Returns
    // how many were deleted.
    static int cleanFaceCacheDir(const QString& dirPath, qint64 earliestMs);
    // Time between two attempts of one picture (tests shorten it).
    static void setFaceRetryDelayMs(int ms);
    // Dotted version order: segment by segment, more segments higher when
    // the shared ones are equal; a text without a leading number is empty.
    static QList<int> parseVersion(const QString& text);
    static int compareVersions(const QList<int>& a, const QList<int>& b);
    // Whether a service asking for `minimum` refuses a client of `client`
    // (both dotted; an empty or number-less text refuses nothing).
    static bool clientTooOld(const QString& client, const QString& minimum);

    // Crops a result picture that is a local file (the client runs on the
    // server's machine) into the face cache; true when it is cached already,
    // false when a crop started, one is under way or the id cannot name a
    // file. Reported through faceImageDownloaded; a failed crop reports
    // nothing and is not retried.
    Q_INVOKABLE bool cropFaceImage(QString resultID, QString resultPath, QRectF box);
    // Deletes the cached picture of a result; a missing file is no error.
    Q_INVOKABLE void removeFaceImage(QString resultID);
    // The oldest detection time (ms since the epoch) a face search still
    // lists, for all services: cleanups drop pictures over a minute older.
    // Every 101st call sweeps the whole face cache.
    Q_INVOKABLE void updateEarliestTime(qlonglong t);
    // Uploads a local photo to the service's face-profile store: the
    // server's reply text through uploadImageSuccessed (whatever its
    // error_code), or uploadImageFailed with an empty text.
    Q_INVOKABLE void uploadImage(QString path);
    // The face cache sweep of every service folder: pictures modified over a
    // minute before the earliest time go. Returns how many went.
    static int cleanFaceCacheRoot(const QString& rootPath, qint64 earliestMs);
    // Lets tests shorten the command time-out and wait for the face worker.
    static void setCommandTimeoutMs(int ms);
    static void waitForFaceWork();

    // ---- AI command interface wire forms ----
    // The JSON command envelope of one command (compact).
    static QByteArray aiEnvelope(const QString& cmd, const QString& subject, const QString& method,
                                 const QJsonObject& body = QJsonObject());
    struct UploadForm {
        QByteArray contentType; // the request's Content-Type header
        QByteArray body;
    };
    // The multipart form of a photo upload; `boundary` is new per upload.
    static UploadForm uploadForm(const QString& cmd, const QString& subject, const QString& fileName,
                                 const QString& imageType, const QByteArray& bytes, const QByteArray& boundary);
    static QByteArray newUploadBoundary();
    // The image type of a photo by its path's ending, in any letter case.
    static QString imageTypeForPath(const QString& path);

    // ---- deep search by image (AI command interface, version 2) ----
    struct DetectedPerson {
        QString type;     // the object class as the server names it
        QRectF position;  // fractions of the picture
    };
    using DetectCallback =
        std::function<void(const QString& imageId, const QList<DetectedPerson>& persons, const QString& error)>;
    using SearchCallback = std::function<void(const QJsonObject& reply, const QString& error)>;
    // Writes a frozen frame as an owner-only PNG in the temporary folder;
    // its path, or an empty string on failure. The caller removes it.
    Q_INVOKABLE QString saveImageToTempForDetect(QImage img);
    // Deletes a file saveImageToTempForDetect wrote; any other path is
    // refused with a warning.
    Q_INVOKABLE void removeTempImage(QString imagePath);
    // The people in a picture, as imageDetectCompleted(requestId, ...).
    Q_INVOKABLE void detectImageHumanQml(int requestId, QString imagePath);
    // The recordings of `channelIds` searched for one detected person, as
    // imageSearchCompleted(requestId, ...). Times in ms since the epoch, 0 or
    // less for none; an output count below 1 asks for 50.
    Q_INVOKABLE void searchImageHumanQml(int requestId, QString imageId, QRectF position, QStringList channelIds,
                                         int outputNum, qlonglong startTimeMs, qlonglong endTimeMs);
    // The native forms: `callback` runs once on the GUI thread (within the
    // call when nothing is sent), never after the service is destroyed.
    void detectImageHuman(const QString& imagePath, DetectCallback callback);
    void searchImageHuman(const QString& imageId, const QRectF& position, const QStringList& channelIds, int outputNum,
                          qint64 startTimeMs, qint64 endTimeMs, SearchCallback callback);
    // Transfer time-outs of the two commands (the search asks the server for
    // a 60 s search); tests shorten them.
    static constexpr int ImageDetectTimeoutMs = 30000;
    static constexpr int ImageSearchTimeoutMs = 90000;
    static void setImageCommandTimeoutsMs(int detectMs, int searchMs);

signals:
    void imageDetectCompleted(int requestId, QString imageId, QVariantList results, QString errorMessage);
    void imageSearchCompleted(int requestId, QVariantMap response, QString errorMessage);
    void typeChanged();
    void nameChanged();
    void detectAreasChanged();
    void enabledChanged();
    void statusChanged();
    void taskStatusChanged();
    void fpsChanged();
    void isAreaChanged();
    void activedChanged();
    void useAPIv2Changed();
    void humanSearchConditionChanged();
    void humanSearchSemanticsChanged();
    void humanSearchCaptioningChanged();
    void humanSearchHasResultChanged();
    void imageSearchHumanChanged();
    void showLiveCounterNameChanged();
    void unsupportedChanged();
    void detectOccurred(QRectF box, double time);
    void detectStart(int objID, QRectF box, double time);
    void detectEnd(int objID, double time);
    void faceDetect(QString objID, bool isRegistered, QString profileID, QString profileName, QRectF box,
                    double time);
    void recognizedFaceDetectStart(bool isRegistered, QString profileID, QString profileName, QString profileKey,
                                   QString resultID, double score, QRectF box, double time, QString json);
    void recognizedFaceDetectEnd(QString profileID, QString resultID, double time);
    void humanDetect(QRectF box, double timestamp);
    // `progress` runs from 0 to 1 towards the dwell time.
    void areaStayDetect(QString objID, QRectF box, bool isAlerted, double progress, int accumulatedTimeMs,
                        double time);
    void dwellTimeChanged();
    void gracePeriodChanged();
    void cooldownPeriodChanged();
    void stayObjectsChanged();
    void faceFisheyeInfoChanged();
    void faceImageDownloaded(QString resultID);
    void uploadImageSuccessed(QString response);
    void uploadImageFailed(QString response);

private:
    QQmlListProperty<QAiDetectArea> detectAreasList();
    QQmlListProperty<QAiStayObject> stayObjectsList();
    // Posts one command envelope to the server's AI command CGI; a reply
    // beyond `maxBytes` is aborted.
    QNetworkReply* postAiCommand(const QByteArray& envelope, qint64 maxBytes = 1024 * 1024,
                                 const QByteArray& contentType = "application/json;charset=UTF-8");
    // Posts one version-2 command form (the common fields, then `parts`) to
    // the channel's server; `file` (a part's body, or null) lives as long as
    // the request; `handler` gets the finished reply and its body.
    void sendCmdV2(const QString& cmd, const QStringList& details, const QList<QHttpPart>& parts, QObject* file,
                   int timeoutMs, std::function<void(QNetworkReply*, const QByteArray&)> handler);
    // Counts the stored picture of a folder; every 20th queues its cleanup.
    static void scheduleFaceCacheCleanup(const QString& dirPath);
    void networkLog(const QString& line) const;
    void applyAreaStayTasks(const QJsonObject& reply);
    void retryFaceImage(const QString& resultID, const QRectF& box, int attempt);
    bool setStatus(const QString& status);
    void applySupports(const QJsonObject& reply);
    void setFlag(bool& field, bool value, void (QAiService::*signal)());
    struct FisheyeInfo {
        bool ready = false;
        bool dewarp = false;
        int viewType = 0;
        int mountType = 0;
        QVector3D ptz;
        QString error;
    };
    void markFisheyeStale();
    void applyFisheyeInfo(const FisheyeInfo& info);
    void handleFisheyeReply(QNetworkReply* reply);

    QString m_subject;
    QString m_serviceID;
    QString m_providerID;
    QString m_type;
    QString m_channelID;
    QString m_taskID;
    QString m_hw;
    QString m_address;
    QString m_appName;
    QString m_provider;
    QString m_name;
    bool m_enabled = true;
    QString m_status = QStringLiteral("enable");
    QString m_taskStatus;
    double m_fps = 0;
    bool m_isArea = false;
    bool m_actived = false;
    bool m_useAPIv2 = false;
    bool m_sameMachine = false;
    bool m_humanSearchCondition = false;
    bool m_humanSearchSemantics = false;
    bool m_humanSearchCaptioning = false;
    bool m_humanSearchHasResult = true;
    bool m_imageSearchHuman = false;
    bool m_unsupported = false;
    QString m_minClientVersion;
    QList<QAiDetectArea*> m_detectAreas;
    int m_dwellTime = 0;
    int m_gracePeriod = 0;
    int m_cooldownPeriod = 0;
    QList<QAiStayObject*> m_stayObjects;
    QSet<QString> m_faceDownloads; // result ids under way
    bool m_showLiveCounterName = false;
    qint64 m_preferenceGeneration = 0; // counts writes; a read keeps its value at send time
    FisheyeInfo m_fisheye;
    bool m_fisheyeStale = true;     // set again when the task is switched on or reconnects
    qint64 m_fisheyeGeneration = 0; // a reply of an older request is dropped
    QNetworkAccessManager* m_network = nullptr;
    QTimer m_pingTimer;
};
