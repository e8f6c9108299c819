#pragma once
// One recording server of the session as QML sees it: identity, status,
// load and health, the table of services it announces, and (once the server
// lists a NATS service) its NATS link. The data service owns one object for
// the login server and one per server of the box's server list; it creates,
// refreshes, resets and deletes them on the GUI thread.

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <functional>

#include "systeminformation.h"

namespace Nats {
class Client;
}
class QNetworkReply;
class QSmartSearchService;
class ZoltHttp1Nam;
struct AutonomyConnectInfo;

// One server of a Center's quick data.
struct QuickDataAutonomyEntry {
    QString id;
    QString host;
    QString userName;
    QString name;
    int port = 0;
    int type = 0;
    int status = 0;
    int channelCount = 0;
};

// Delays and ports of the NATS link; tests shorten them.
struct NatsTiming {
    int backoffBaseMs = 5000;
    int backoffMaxMs = 600000;
    int coalesceMs = 300;
    int tokenTimeoutMs = 30000;
    int connectTimeoutMs = 30000;
    int slowConnectTimeoutMs = 60000;
    int proxyWarningIntervalMs = 30000;
    quint16 tcpPort = 10274;
    // AI service version checks that stay undetermined are retried after
    // base × 2^n ms, at most max.
    int apiRetryBaseMs = 5000;
    int apiRetryMaxMs = 60000;
};

class QArdunAutonomy : public QObject {
    Q_OBJECT
public:
    // What the server object keeps per AI subject of its service list:
    // who uses the subject and which NATS subscriptions serve them.
    struct SubjectInfo {
        quint64 eventSid = 0; // event subject (v2) or the AI subject (v1); 0: none
        quint64 liveSid = 0;
        quint64 pingSid = 0;
        quint64 userCount = 0;     // subscribe calls not yet matched by unsubscribe
        quint64 liveUserCount = 0; // the same, with live true
        QString channelId;
        QString type;
        QString eventSubject; // task.<provider>.event.<service>
        QString liveSubject;
        QString pingSubject;
        bool useV2 = false;
        bool needApiCheck = false; // the API version must still be asked
        bool checkPending = false; // a version check runs, or a subscription waits for one
        quint64 apiRetryCount = 0; // retries after undetermined checks; never reset
    };

    enum AutonomyType {
        ORVPro = 0,
        ORVProCentralized = 1,
        ORVVodiz = 2,
        ORVVodizCentralized = 3,
        ORVSurveillance = 4,
        ORVSurveillanceCentralized = 5,
        ZUZAvoruru = 6,
        ORVCenter = 7,
        ORV = 9,
        VIVED = 10,
        UknowAutonomyType = 11,
    };
    Q_ENUM(AutonomyType)

    enum AutonomyStatus {
        Connected = 0,
        Connecting = 1,
        Disconnected = 2,
        Error = 3,
        ServerStopped = 4,
        UpdatingZPKG = 5,
        VersionUnmatched = 6,
        UserAuthFailed = 7,
        ORVProError = 9,
        NoORVProDetected = 10,
        NoSID = 11,
        ReadOnly = 12,
        Failover = 13,
        PlatformChanged = 14,
        ORVNotIstallEbable = 15,
        NetworkOffline = 16,
        Need2StepAuth = 17,
        Unknown = 18,
        Warning = 19,
        MaxServerReached = 20,
        ManagedByOtherCenter = 21,
        RemovedFromCenter = 22,
        ExceedMaxCameras = 23,
        CannotPairGuard = 24,
        Deleting = 25,
        TwoStepNotSupported = 26,
        NeedAdminGroup = 27,
        NeedLegacyAdminPwd = 28,
        NetworkEnvDifferent = 29,
        WrongServerTime = 30,
        ServerChanged = 31,
        LoginReachMax = 32,
        ServerNameExists = 33,
    };
    Q_ENUM(AutonomyStatus)

    enum ClientConnectStatus { ClientConnected = 0, ClientConnecting = 1, ClientDisconnected = 2 };
    Q_ENUM(ClientConnectStatus)

    Q_PROPERTY(AutonomyType type READ type CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverNameChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY ipChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
    Q_PROPERTY(bool useSSL READ useSSL NOTIFY useSSLChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelNameChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(int healthCode READ healthCode NOTIFY healthCodeChanged)
    Q_PROPERTY(bool available READ available NOTIFY statusChanged)
    Q_PROPERTY(int channelNumber READ channelNumber NOTIFY channelNumberChanged)
    Q_PROPERTY(bool permission READ permission NOTIFY permissionChanged)
    Q_PROPERTY(bool isSpare READ isSpare NOTIFY isSpareChanged)
    Q_PROPERTY(QString pairedName READ pairedName NOTIFY pairedNameChanged)
    Q_PROPERTY(bool isTakeover READ isTakeover NOTIFY isTakeoverChanged)
    Q_PROPERTY(bool liveviewOnly READ liveviewOnly NOTIFY liveviewOnlyChanged)
    Q_PROPERTY(QObject* smartSearch READ smartSearchObject CONSTANT)
    Q_PROPERTY(QString userName READ userName NOTIFY userNameChanged)
    Q_PROPERTY(QString federateID READ federateID NOTIFY federateIDChanged)
    Q_PROPERTY(bool hasReady READ hasReady NOTIFY hasReadyChanged)
    Q_PROPERTY(bool sysHealthWarning READ sysHealthWarning NOTIFY sysHealthWarningChanged)
    Q_PROPERTY(QVariantList storageErrorList READ storageErrorList NOTIFY storageErrorListChanged)
    Q_PROPERTY(QVariantList diskErrorList READ diskErrorList NOTIFY diskErrorListChanged)
    Q_PROPERTY(QVariantList spaceList READ spaceList NOTIFY spaceListChanged)
    Q_PROPERTY(int nasOSType READ nasOSType NOTIFY nasOSTypeChanged)
    Q_PROPERTY(int clientConnectStatus READ clientConnectStatus NOTIFY clientConnectStatusChanged)
    Q_PROPERTY(int cpuUsagePercent READ cpuUsagePercent NOTIFY cpuUsagePercentChanged)
    Q_PROPERTY(int memoryTotalMB READ memoryTotalMB NOTIFY memoryTotalMBChanged)
    Q_PROPERTY(int memoryAvailableMB READ memoryAvailableMB NOTIFY memoryAvailableMBChanged)

    // The login-server object (also what QML creates on its own).
    explicit QArdunAutonomy(QObject* parent = nullptr);
    // One server of the box's server list.
    QArdunAutonomy(const AutonomyConnectInfo& info, QObject* parent);
    // One server of a Center's quick data; no parent.
    explicit QArdunAutonomy(const QuickDataAutonomyEntry& entry);
    ~QArdunAutonomy() override;

    AutonomyType type() const { return m_type; }
    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    QString serverName() const { return m_serverName; }
    QString ip() const { return m_ip; }
    int port() const { return m_port; }
    bool useSSL() const { return m_useSSL; }
    QString modelName() const { return m_modelName; }
    QString version() const { return m_version; }
    int status() const { return m_status; }
    int healthCode() const { return m_healthCode; }
    bool available() const;
    int channelNumber() const { return m_channelNumber; }
    bool permission() const { return m_permission; }
    bool isSpare() const { return m_isSpare; }
    QString pairedName() const { return m_pairedName; }
    bool isTakeover() const { return m_isTakeover; }
    bool liveviewOnly() const { return m_liveviewOnly; }
    QObject* smartSearchObject() const;
    QSmartSearchService* smartSearch() const { return m_smartSearch; }
    QString userName() const { return m_userName; }
    QString federateID() const { return m_federateID; }
    bool hasReady() const { return m_hasReady; }
    bool sysHealthWarning() const { return m_sysHealthWarning; }
    QVariantList storageErrorList() const { return m_storageErrorList; }
    QVariantList diskErrorList() const { return m_diskErrorList; }
    QVariantList spaceList() const { return m_spaceList; }
    int nasOSType() const { return m_nasOSType; }
    int clientConnectStatus() const { return m_clientConnectStatus; }
    int cpuUsagePercent() const { return m_cpuUsagePercent; }
    int memoryTotalMB() const { return m_memoryTotalMB; }
    int memoryAvailableMB() const { return m_memoryAvailableMB; }
    QString lid() const { return m_lid; }
    bool centerHealthWarning() const { return m_centerHealthWarning; }
    // The path of the server's NATS WebSocket endpoint; empty: NATS over TCP.
    QString natsWsPath() const { return m_natsWsPath; }

    // ---- updates from the data service (GUI thread) ----
    // Each returns whether the session id changed.
    bool updateFromSession();
    bool updateFromConnectInfo(const AutonomyConnectInfo& info);
    bool updateFromQuickData(const QuickDataAutonomyEntry& entry);
    // Rebuilds the service table; false only without a list.
    bool updateServiceSupport(const ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj* list);
    // Drops the live state: polls, pending replies, the NATS link, every
    // connection to this object.
    void resetConnection();
    void setStatus(int s);
    void setUserName(const QString& name);
    void setHealthCode(int code);
    void setClientConnectStatus(int s);
    void setChannelNumber(int n);
    void setPermission(bool on);
    void setLiveviewOnly(bool on);
    void setIsTakeover(bool on);
    void setHasReady(bool on);
    void setCpuUsagePercent(int v);
    void setMemoryTotalMB(int v);
    void setMemoryAvailableMB(int v);
    // The server list's health text: anything but exactly "good" warns.
    void setCenterHealthText(const QString& health);
    // The export-by-server probe of the last service table.
    bool exportByServerProbe() const { return m_exportByServerProbe; }
    // Recomputes sysHealthWarning from the Center flag and both issue lists.
    void recomputeHealthWarning();

    Q_INVOKABLE bool isServiceSupported(QString serviceName, QString functionName, QString capabilityName);
    Q_INVOKABLE bool supportsDiskCgi();
    Q_INVOKABLE void refreshHealthIssues();
    Q_INVOKABLE void queryStorageUsage();
    Q_INVOKABLE void dismissDiskUnplugged(QString diskName);
    Q_INVOKABLE void debugSetHealthIssues(QVariantList storageErrors, QVariantList diskErrors);
    Q_INVOKABLE QString sid() const { return m_sid; }
    Q_INVOKABLE QString url() const;
    Q_INVOKABLE QString urlWoPrefix() const;
    Q_INVOKABLE QString prefix() const;
    Q_INVOKABLE void setSysHealthWarning(bool val);
    // One more user of an AI subject's results (live: of its live stream too)
    // while an overlay, e-map or panel shows them; nothing without a NATS link
    // or for a subject the service list did not name.
    Q_INVOKABLE void subscribe(QString subj, bool live = false);
    // One user less; subscriptions nobody needs are dropped.
    Q_INVOKABLE void unsubscribe(QString subj, bool live = false);

    // The text of an AutonomyStatus value ("Connected", …); the number when
    // it has no name.
    static QString statusName(int status);
    // Largest HTTP reply body the object reads; a larger one fails.
    static constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;
    static void setNatsTiming(const NatsTiming& timing);
    static const NatsTiming& natsTiming();
    // The back-off before retry step n: base × 2^min(n, 20), at most max.
    static int natsBackoffDelay(int step);
    int natsRetryCount() const { return m_natsRetryCount; }
    Nats::Client* natsClient() const { return m_natsClient; }
    bool hasNatsToken() const { return !m_natsToken.isEmpty(); }
    // The pending retry or reconnection, in ms (-1: none).
    int pendingNatsStepMs() const;
    QString natsUrl() const { return m_natsUrl; }
    // The record of an AI subject; null when the service list has none.
    const SubjectInfo* subjectInfo(const QString& subject) const;
    QStringList aiSubjects() const { return m_subjectInfos.keys(); }
    QVariantList faceServiceList() const { return m_faceServiceList; }
    QVariantList humanServiceList() const { return m_humanServiceList; }
    // The version-check retry delay after n undetermined checks (n ≥ 1):
    // 10 s, 20 s, 40 s, then 60 s; base and cap follow the NATS timing.
    static int apiCheckRetryDelay(quint64 n);
    // Health replies still awaited in the current poll.
    int pendingHealthReplies() const { return m_pendingHealthReplies; }
    static int nasOSTypeFromText(const QString& text);
    // Replaces both AI service lists; the data service tells QML of each list that changed.
    void setAiServiceLists(const QVariantList& faces, const QVariantList& humans);

signals:
    void guidChanged();
    void nameChanged();
    void serverNameChanged();
    void ipChanged();
    void portChanged();
    void useSSLChanged();
    void modelNameChanged();
    void versionChanged();
    void statusChanged();
    void healthCodeChanged();
    void channelNumberChanged();
    void permissionChanged();
    void isSpareChanged();
    void pairedNameChanged();
    void isTakeoverChanged();
    void liveviewOnlyChanged();
    void userNameChanged();
    void federateIDChanged();
    void hasReadyChanged();
    void sysHealthWarningChanged();
    void storageErrorListChanged();
    void diskErrorListChanged();
    void spaceListChanged();
    void nasOSTypeChanged();
    void clientConnectStatusChanged();
    void cpuUsagePercentChanged();
    void memoryTotalMBChanged();
    void memoryAvailableMBChanged();

public slots:
    void getNatsToken();
    void onReceiveNatsToken();
    void natsConnect();
    void natsReconnect();
    QString buildNatsWsUrl();
    void scheduleNatsReconnect();
    // Tells a v2 service whether anybody wants its events and live stream.
    void pingAiService(QString subject);
    // The exports the server runs by itself, handed to the data service's
    // task list; licence-plate queries for the licence-plate control.
    void queryExportByServerTaskList();
    void onQueryExportByServerTaskList();
    void queryALPR(QString query);
    void onQueryALPR();

private slots:
    void retryDoSubscribe();
    void onPermissionChanged();
    void onConnecting();
    void onAutonomyProxyRouteChanged(QString changedLid, bool useProxy);
    void onHealthPollTimer();
    void onStorageHealthReply();
    void onDiskHealthReply();

private:
    void init(bool sessionWiring);
    static AutonomyType loginServerType();
    void takeLoginServerFields();
    void setName(const QString& v);
    void setServerName(const QString& v);
    void setIsSpare(bool on);
    void setPairedName(const QString& v);
    void setFederateID(const QString& v);
    void setNasOSType(int v);
    void setStorageErrorList(const QVariantList& list);
    void setDiskErrorList(const QVariantList& list);
    void clearHealthIssues();
    void stopHealthPolling();
    bool canPollHealth() const;
    void restartHealthPolling();
    // A poll now, or at a later event-loop turn when this turn's batch is spent.
    void requestHealthPoll();
    friend struct HealthPollPacer;
    QNetworkReply* sendHealthRequest(const QString& cgi, const QString& act);
    static QVariantList parseStorageErrors(const QJsonObject& reply);
    enum class NatsStep { Token, Connect };
    // The one pending token or connect retry: a new one replaces it.
    void scheduleNatsStep(NatsStep step, int delayMs);
    void cancelNatsSteps();
    void releaseNatsClient(bool logIt);
    // The service list (reply of "show.subject", messages of "update.subject").
    void onSubjectReceived(const QString& message, const QString& inbox, const QString& subject, bool isUpdate);
    // Event, live and v1 subject messages: the service's areas and signals.
    void onTaskMessageReceived(const QString& message, const QString& inbox, const QString& subject);
    void doSubscribe(SubjectInfo& info, const QString& subject);
    void releaseSubscriptions(SubjectInfo& info, const QString& subject);
    // Removes the channel's service, the subscriptions and the routes of a
    // subject, and its record.
    void dropSubject(const QString& subject);
    void dropAllSubjects();
    bool natsSupported();
    void clearAiServiceLists();
    void logReplyError(QNetworkReply* reply) const;
    // The body of the finished reply (the sender), both network-logged as
    // "[RECV] <what>"; false (logged) for a failed reply.
    bool takeReplyBody(QPointer<QNetworkReply>& pending, const QString& what, QByteArray* body);

    AutonomyType m_type = ORVPro;
    QString m_guid;
    QString m_name;
    QString m_serverName;
    QString m_ip;
    int m_port = 0;
    bool m_useSSL = false;
    QString m_modelName;
    QString m_version;
    int m_status = Connected;
    int m_healthCode = 0;
    int m_channelNumber = 0;
    bool m_permission = false;
    bool m_isSpare = false;
    QString m_pairedName;
    bool m_isTakeover = false;
    bool m_liveviewOnly = false;
    QSmartSearchService* m_smartSearch = nullptr;
    QString m_userName;
    QString m_federateID;
    bool m_hasReady = false;
    bool m_sysHealthWarning = false;
    QVariantList m_storageErrorList;
    QVariantList m_diskErrorList;
    QVariantList m_spaceList;
    int m_nasOSType = 0;
    int m_clientConnectStatus = ClientDisconnected;
    int m_cpuUsagePercent = -1;
    int m_memoryTotalMB = -1;
    int m_memoryAvailableMB = -1;

    ZoltHttp1Nam* m_networkManager = nullptr;
    QString m_sid;
    QString m_lid;
    bool m_centerHealthWarning = false;
    QTimer m_healthPollTimer;
    uint m_healthGeneration = 0;
    QStringList m_knownDiskNames;
    int m_pendingHealthReplies = 0;
    // Waiting in the pacer's queue for a later turn.
    bool m_healthPollQueued = false;
    QPointer<QNetworkReply> m_storageReply;
    QPointer<QNetworkReply> m_diskReply;
    QPointer<QNetworkReply> m_exportTaskReply;
    QPointer<QNetworkReply> m_alprReply;
    QPointer<QNetworkReply> m_pendingTokenReply;
    QMap<QString, QMap<QString, QStringList>> m_serviceSupport;
    bool m_exportByServerProbe = false;
    QString m_natsToken;
    QString m_natsWsPath;
    QString m_natsUrl;
    QMap<QString, SubjectInfo> m_subjectInfos;
    QMap<QString, QString> m_taskSubjects;
    int m_natsRetryCount = 0;
    Nats::Client* m_natsClient = nullptr;
    QTimer m_natsStepTimer;
    NatsStep m_natsStep = NatsStep::Token;
    QTimer* m_natsReconnectTimer = nullptr;
    qint64 m_lastProxySuppressLogMs = 0;
    QVariantList m_faceServiceList;
    QVariantList m_humanServiceList;
    QMetaObject::Connection m_rightConnection;
    QMetaObject::Connection m_connectingConnection;
};

// Disconnects, aborts and schedules for deletion a pending reply, and clears
// the pointer.
void dropPendingReply(QPointer<QNetworkReply>& reply, QObject* receiver);
// Aborts the reply (it then finishes as failed) once its body passes
// QArdunAutonomy::MaxReplyBytes.
void capReplySize(QNetworkReply* reply);
