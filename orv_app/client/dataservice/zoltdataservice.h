#pragma once
// The data service: one login's session with its server, and the facade the
// QML screens use. It holds the current session box and is its notification
// sink: box threads store what a notice carries under a mutex (the cached
// server record or a pending queue) and queue the GUI-thread slot that turns
// it into the objects, models and properties QML reads.
//
// Files: zoltdataservice.cpp (object, launch URL, agent links, shutdown),
// zoltdataservice_notify.cpp (box callbacks and notice dispatch),
// zoltdataservice_update.cpp (the GUI-thread update slots),
// zoltdataservice_serverinfo.cpp (login server identity and capabilities),
// zoltdataservice_session.cpp (session start, stop, renewal, registry),
// zoltdataservice_watchdog.cpp (hang and memory watchdog),
// zoltdataservice_shell.cpp (members the main window shell drives).

#include "automation/qautomationrightssource.h"
#include "automation/qautomationserver.h"
#include "automation/zoltwebsocketclient.h"
#include "dataservice/federateboxref.h"
#include "dataservice/federateboxtype.h"
#include "ifederatebox.h"
#include "serverdata/failover.h"
#include "serverdata/noticereason.h"
#include "serverdata/noticetype.h"
#include "sessionbox/threadcalls.h"
#include "timeline/backgroundtaskobject.h"

#include <QFile>
#include <QFutureWatcher>
#include <QHostInfo>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QQmlListProperty>
#include <QDateTime>
#include <QTimeZone>
#include <QRectF>
#include <QVector3D>
#include <QVariantList>
#include <QSet>
#include <QQmlNetworkAccessManagerFactory>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <utility>
#include <deque>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

class QArdunAccessRight;
class QArdunBookmarkData;
class QArdunEventLog;
class QArdunGuardServerInfo;
class QImage;
class QNetworkAccessManager;
class QNetworkReply;
class QFile;
class ZoltHttp1Nam;
class QArdunChannel;
class QNetworkAccessManager;
class QArdunView;
class QArdunEMap;
class QArdunCameraCell;
class QArdunFisheyeCell;
class QDefaultLayoutManager;
class QDefaultDewarpedManager;
class QThread;
class QWebSocket;
class TreeModel;
class QArdunAutonomy;
class ORVWebSocketClient;

class ZoltDataService : public QObject, public IFederateBoxNotify {
    Q_OBJECT
    Q_MOC_INCLUDE("serverobjects/qardunaccessright.h")
    Q_MOC_INCLUDE("serverobjects/qarduneventlog.h")
    Q_MOC_INCLUDE("serverobjects/qardunchannel.h")
    Q_MOC_INCLUDE("serverobjects/qardunview.h")
    Q_MOC_INCLUDE("serverobjects/qardunemap.h")
    Q_PROPERTY(QString sid READ getSessionId WRITE setSessionId NOTIFY sidChanged)
    Q_PROPERTY(bool quickDataReady READ quickDataReady NOTIFY quickDataReadyChanged)
    Q_PROPERTY(bool isWebLogin READ isWebLogin WRITE setIsWebLogin NOTIFY isWebLoginChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(int connectStatus READ connectStatus NOTIFY connectStatusChanged)
    Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)
    Q_PROPERTY(uint port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(bool useSSL READ useSSL WRITE setUseSSL NOTIFY useSSLChanged)
    Q_PROPERTY(QString url READ url NOTIFY urlChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString userID READ userID WRITE setUserID NOTIFY userIDChanged)
    Q_PROPERTY(QString deviceID READ deviceID WRITE setDeviceID NOTIFY deviceIDChanged)
    Q_PROPERTY(bool useZidLogin READ useZidLogin WRITE setUseZidLogin NOTIFY useZidLoginChanged)
    Q_PROPERTY(QString connectingMethod READ connectingMethod WRITE setConnectingMethod NOTIFY connectingMethodChanged)
    Q_PROPERTY(QString darosTokenType READ darosTokenType NOTIFY darosTokenTypeChanged)
    Q_PROPERTY(qlonglong loginRequestID READ loginRequestID WRITE setLoginRequestID NOTIFY loginRequestIDChanged)
    Q_PROPERTY(QString loginProfileGUID READ loginProfileGUID WRITE setLoginProfileGUID NOTIFY loginProfileGUIDChanged)
    Q_PROPERTY(bool isRelaunch READ isRelaunch NOTIFY isRelaunchChanged)
    // The server a web page asked to open while the client waits for the
    // operator's answer (answerWebLaunch); empty when nothing is asked.
    Q_PROPERTY(QString webLaunchServer READ webLaunchServer NOTIFY webLaunchServerChanged)
    Q_PROPERTY(bool isLocalHost READ isLocalHost NOTIFY isLocalHostChanged)
    Q_PROPERTY(int defaultChannelIndex READ defaultChannelIndex)
    Q_PROPERTY(bool isFederate READ isFederate WRITE setIsFederate NOTIFY isFederateChanged)
    Q_PROPERTY(bool isKeldrum READ isKeldrum WRITE setIsKeldrum NOTIFY isKeldrumChanged)
    Q_PROPERTY(QString serverVersion READ serverVersion WRITE setServerVersion NOTIFY serverVersionChanged)
    Q_PROPERTY(QString hostname READ hostname WRITE setHostname NOTIFY hostnameChanged)
    Q_PROPERTY(bool isVodiz READ isVodiz NOTIFY isVodizChanged)
    Q_PROPERTY(int nasOSType READ nasOSType NOTIFY nasOSTypeChanged)
    Q_PROPERTY(bool emapDataReady READ emapDataReady NOTIFY emapDataReadyChanged)
    Q_PROPERTY(QObject* cameraModel READ cameraModelObject NOTIFY cameraModelChanged)
    Q_PROPERTY(QObject* viewModel READ viewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QObject* accessright READ accessrightObject NOTIFY accessrightChanged)
    Q_PROPERTY(QObject* emapModel READ emapModelObject NOTIFY emapModelChanged)
    Q_PROPERTY(bool hasAvailableView READ hasAvailableView NOTIFY viewModelChanged)
    Q_PROPERTY(int logCount READ logCount NOTIFY logCountChanged)
    Q_PROPERTY(QString apiPrefix READ apiPrefix WRITE setApiPrefix NOTIFY apiPrefixChanged)
    // Members the main window shell reads and calls (zoltdataservice_shell.cpp).
    Q_PROPERTY(bool justLoggedIn MEMBER m_justLoggedIn NOTIFY justLoggedInChanged)
    Q_PROPERTY(int unfinishedTaskNum READ unfinishedTaskNum NOTIFY unfinishedTaskNumChanged)
    Q_PROPERTY(bool viewDataReady MEMBER m_viewDataReady NOTIFY viewDataReadyChanged)
    Q_PROPERTY(QString serverOSType MEMBER m_serverOSType NOTIFY shellStateChanged)
    Q_PROPERTY(QString loginAddress READ loginAddress NOTIFY shellStateChanged)
    Q_PROPERTY(QObject* deepSearch READ deepSearchObject CONSTANT)
    Q_PROPERTY(QObject* eventRuleModel READ eventRuleModel CONSTANT)
    Q_PROPERTY(QObject* localMultiServerControl READ localMultiServerControl NOTIFY localMultiServerControlChanged)
    // Identity, guard state and capabilities of the login server
    // (zoltdataservice_serverinfo.cpp).
    Q_PROPERTY(QString serverBuildDate READ serverBuildDate WRITE setServerBuildDate NOTIFY serverBuildDateChanged)
    Q_PROPERTY(QString MerosVersion READ merosVersion WRITE setMerosVersion NOTIFY MerosVersionChanged)
    Q_PROPERTY(QString MerosBuildDate READ merosBuildDate WRITE setMerosBuildDate NOTIFY MerosBuildDateChanged)
    Q_PROPERTY(QString MerosModelName READ merosModelName WRITE setMerosModelName NOTIFY MerosModelNameChanged)
    Q_PROPERTY(bool isKLX READ isKLX WRITE setIsKLX NOTIFY isKLXChanged)
    Q_PROPERTY(bool orvProServerInDebug READ orvProServerInDebug WRITE setOrvProServerInDebug NOTIFY
                   orvProServerInDebugChanged)
    Q_PROPERTY(bool hasUserAvatar READ hasUserAvatar NOTIFY hasUserAvatarChanged)
    Q_PROPERTY(QString dateFormat READ dateFormat NOTIFY dateFormatChanged)
    Q_PROPERTY(QString monthFormat READ monthFormat NOTIFY dateFormatChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY appNameChanged)
    Q_PROPERTY(QString appId READ appId NOTIFY appIdChanged)
    Q_PROPERTY(bool spareDataReady READ spareDataReady NOTIFY spareDataReadyChanged)
    Q_PROPERTY(qlonglong lastQueryStartMSec READ lastQueryStartMSec WRITE setLastQueryStartMSec)
    Q_PROPERTY(bool isGuard READ isGuard WRITE setIsGuard NOTIFY isGuardChanged)
    Q_PROPERTY(bool isGuardTakeOver READ isGuardTakeOver WRITE setIsGuardTakeOver NOTIFY isGuardTakeOverChanged)
    Q_PROPERTY(
        QString protectedServerIp READ protectedServerIp WRITE setProtectedServerIp NOTIFY protectedServerIpChanged)
    Q_PROPERTY(int guardStatus READ guardStatus WRITE setGuardStatus NOTIFY guardStatusChanged)
    Q_PROPERTY(
        QObject* guardServerInfo READ guardServerInfoObject WRITE setGuardServerInfo NOTIFY guardServerInfoChanged)
    Q_PROPERTY(bool supportGetServerLogs READ supportGetServerLogs NOTIFY supportGetServerLogsChanged)
    Q_PROPERTY(bool supportAdminGroup READ supportAdminGroup NOTIFY supportAdminGroupChanged)
    Q_PROPERTY(bool supportUserActionLog READ supportUserActionLog NOTIFY supportUserActionLogChanged)
    Q_PROPERTY(bool supportWatermark READ supportWatermark NOTIFY supportWatermarkChanged)
    Q_PROPERTY(bool supportExportByServer READ supportExportByServer NOTIFY supportExportByServerChanged)
    Q_PROPERTY(bool supportEventQuickRule READ supportEventQuickRule NOTIFY supportEventQuickRuleChanged)
    Q_PROPERTY(bool supportReverseProxy READ supportReverseProxy NOTIFY supportReverseProxyChanged)
    Q_PROPERTY(bool supportTimelapse READ supportTimelapse NOTIFY supportTimelapseChanged)
    Q_PROPERTY(bool supportDiskCgi READ supportDiskCgi NOTIFY supportDiskCgiChanged)
    Q_PROPERTY(bool supportAutonomyProxy READ supportAutonomyProxy NOTIFY supportAutonomyProxyChanged)
    Q_PROPERTY(
        bool centerHasAutonomyProxyCapability READ centerHasAutonomyProxyCapability NOTIFY supportAutonomyProxyChanged)

public:
    enum ConnectStatus { Connecting = 0, Connected = 1, Disconnected = 2, ConnectFail = 3 };
    Q_ENUM(ConnectStatus)
    enum NasOSType { Meros = 0, Daros = 3, Peloscloud = 0xFFFFF };
    Q_ENUM(NasOSType)
    enum SearchStatus { NotStart = 0, Searching = 1, Timeout = 2, Finished = 3 };
    Q_ENUM(SearchStatus)
    enum searchType { MetaDataSearch = 1, FaceSearch = 2 };
    Q_ENUM(searchType)
    // The same numbering as the notification dispatch's, for QML.
    enum NoticeType {
        Error_Occured = int(ArdunAgentData::NoticeType::Error_Occured),
        Notice_Capability_List = int(ArdunAgentData::NoticeType::Notice_Capability_List),
        Yearn_List = int(ArdunAgentData::NoticeType::Yearn_List),
        Quick_Data = int(ArdunAgentData::NoticeType::Quick_Data),
        Channel_List = int(ArdunAgentData::NoticeType::Channel_List),
        Mobile_List = int(ArdunAgentData::NoticeType::Mobile_List),
        View_Layout = int(ArdunAgentData::NoticeType::View_Layout),
        Bookmark = int(ArdunAgentData::NoticeType::Bookmark),
        EMap = int(ArdunAgentData::NoticeType::EMap),
        IVA_Agent = int(ArdunAgentData::NoticeType::IVA_Agent),
        Channel_Group = int(ArdunAgentData::NoticeType::Channel_Group),
        Access_Right = int(ArdunAgentData::NoticeType::Access_Right),
        Failover = int(ArdunAgentData::NoticeType::Failover),
        Server_Info = int(ArdunAgentData::NoticeType::Server_Info),
        Network_Info = int(ArdunAgentData::NoticeType::Network_Info),
        Storage_Info = int(ArdunAgentData::NoticeType::Storage_Info),
        Log_List = int(ArdunAgentData::NoticeType::Log_List),
        Proxy_Info = int(ArdunAgentData::NoticeType::Proxy_Info),
        Time_Information = int(ArdunAgentData::NoticeType::Time_Information),
        Fisheye_Support = int(ArdunAgentData::NoticeType::Fisheye_Support),
        Timeline_List = int(ArdunAgentData::NoticeType::Timeline_List),
        Ptz_List = int(ArdunAgentData::NoticeType::Ptz_List),
        Channel_Status_List = int(ArdunAgentData::NoticeType::Channel_Status_List),
        Calendar_list = int(ArdunAgentData::NoticeType::Calendar_list),
        Autonomy_list = int(ArdunAgentData::NoticeType::Autonomy_list),
        Removed_Channel_List = int(ArdunAgentData::NoticeType::Removed_Channel_List),
        Client_Osd_Data = int(ArdunAgentData::NoticeType::Client_Osd_Data),
        Projection_Support = int(ArdunAgentData::NoticeType::Projection_Support),
        SIP_Info = int(ArdunAgentData::NoticeType::SIP_Info),
        Watermark_Info = int(ArdunAgentData::NoticeType::Watermark_Info),
        Event_Rule = int(ArdunAgentData::NoticeType::Event_Rule),
        Center_User_Disabled = int(ArdunAgentData::NoticeType::Center_User_Disabled),
    };
    Q_ENUM(NoticeType)

    // The failover bookkeeping of spare servers (written by box threads).
    struct SpareRecord {
        bool takingOver = false;
        int status = 0;
        QString spareId, spareAddress;
        int sparePort = 0;
        QString activeId;
        qint64 windowStart = 0, windowEnd = 0;
    };

    // Host facts the watchdog and the reachability handler read; tests inject them.
    struct HostFlags {
        std::function<bool()> isDuvra = [] { return false; };
        std::function<bool()> isDaros = [] { return false; };
        std::function<bool()> isVYN = [] { return false; };
    };

    static ZoltDataService* instance();
    ~ZoltDataService() override;

    // Once: makes the agent link (ZoltWebSocketClient), binds it to the data
    // service's agent signals and opens its two links (AP link and instance
    // registry); they reconnect by themselves (zoltdataservice_automation.cpp).
    void connectLocalSecureSockets();
    ZoltWebSocketClient* agentLink() const { return m_agentLink; }

    // Runs the automation server while the enableAiAgentControl setting is on
    // or "-aiagent" was given (forceEnableAiAgent); stops it otherwise.
    void applyAutomationSetting(const QString& reason);
    // Makes and starts the server, sets the instance identity and publishes
    // it in the agent's registry; nothing when a server exists.
    void startAutomationServer();

    // Reads "-noevent", "-launchurl-file=PATH" and the first launch URL
    // ("orvpro…" or "duvra…"). Without one it logs "Login Type: OS".
    void parseLoginArguments(const QStringList& arguments);
    // Fills the login fields from a launch URL and starts the web-login
    // continuation; false (nothing changed) for any other scheme.
    bool openWithUrl(const QUrl& url);
    // A copy for logging: a password becomes "***", else a user name.
    static QUrl maskLaunchUrlForLog(const QUrl& url);
    // Reads and deletes a launch-URL file: a regular file of this user, mode
    // 0600, no symbolic link, at most 64 KiB. Empty on refusal (`why` says
    // what was wrong).
    static QString readLaunchUrlFile(const QString& path, QString* why = nullptr);
    // The web-login step after the platform check of a launch URL.
    void continueWebLogin(bool hasPass, const QUrl& url);
    // A launch URL the agent marked "askOpen=1" (a web page asked for a
    // server the operator never signed in to) waits for this answer before
    // anything reaches the server: open goes on with the sign-in; cancel tells
    // the agent (the page hears "success": false) and closes the client.
    Q_INVOKABLE void answerWebLaunch(bool open);
    QString webLaunchServer() const { return m_webLaunchServer; }
    // Reads "/orventry" of the login host (bounded), applies its product
    // prefix and system, then runs `then` whatever the outcome.
    void checkNasPlatform(std::function<void()> then);
    static constexpr int kPlatformCheckMs = 15000;
    // The launch URL's credential blob: the record form this client writes,
    // or the older AES-128-ECB form under the "credentialBlobKey" setting.
    // False (and empty texts) when it cannot be read.
    static bool decodeCryptData(const std::string& blob, std::string& userName, std::string& passwordBase64);
    // False (and an empty blob) when the record cannot be written.
    static bool encodeCryptData(const QString& userName, const QString& passwordBase64, QString& blob);

    // Runs once: stops the timers, unregisters from the agent, stops the
    // automation server, stops the session, ends the watchdog, closes the
    // agent link and delivers pending deferred deletions.
    void shutdown();
    bool isShutDown() const { return m_shutdownDone; }

    // Emits sendAutomationRegistryToAgent with the unregister message when an
    // automation instance id is set.
    void sendAutomationUnregister();
    void sendAutomationRegister();
    QJsonObject buildRegisterMessage() const;
    QJsonObject buildUnregisterMessage() const;
    // The last shutdown step: stops a still present automation server,
    // schedules it for deletion and forgets it.
    void stopAutomationServer();
    QAutomationServer* automationServer() const { return m_automationServer; }
    void setAutomationInstanceId(const QString& id) { m_automationInstanceId = id; }
    void setAutomationEndpoint(quint16 port, const QString& startedAt, const QString& secret);
    // The logout notice the agent link sends at the end of a session: what the
    // agent tells the server for the client; empty when nothing applies.
    QJsonObject sendLoginInfoToAgent() const;

    QQmlNetworkAccessManagerFactory* networkAccessManagerFactory() const { return m_namFactory.get(); }

    Q_INVOKABLE QString getSessionId() const;
    void setSessionId(const QString& sid);
    bool quickDataReady() const { return m_quickDataReady.load(); }
    void setQuickDataReady(bool ready);
    bool isWebLogin() const { return m_isWebLogin.load(); }
    void setIsWebLogin(bool on);
    bool isLoggedIn() const { return m_isLoggedIn.load(); }
    bool noEvent() const { return m_noEvent.load(); }
    QString loginUser() const { return username(); }
    QUrl serverUrl() const { return m_serverUrl; }
    int connectStatus() const { return m_connectStatus; }
    QString ip() const { return m_ip; }
    void setIp(const QString& ip);
    uint port() const { return m_port; }
    void setPort(uint port);
    bool useSSL() const { return m_useSSL; }
    void setUseSSL(bool on);
    // Any thread: box threads compare notices with it.
    QString username() const
    {
        QMutexLocker lock(&m_userMutex);
        return m_user;
    }
    void setUsername(const QString& name);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString url() const;
    bool inLocalMultiServerMode() const;
    // "Meros", "Daros" or "Peloscloud"; the setter reads "meros", "daros",
    // "daros_klx" and "peloscloud".
    Q_INVOKABLE QString getNasOSType();
    Q_INVOKABLE void setNasOsType(QString os);
    QString darosTokenType() const { return m_darosTokenType; }
    void setDarosTokenType(const QString& type);
    qlonglong loginRequestID() const { return m_loginRequestID; }
    void setLoginRequestID(qlonglong id);
    QString loginProfileGUID() const { return m_loginProfileGUID; }
    void setLoginProfileGUID(const QString& guid);
    bool isRelaunch() const { return m_isRelaunch; }
    bool isLocalHost() const { return m_isLocalHost; }
    int defaultChannelIndex() const { return m_defaultChannelIndex; }
    bool isFederate() const { return m_isFederate; }
    void setIsFederate(bool on);
    bool isKeldrum() const { return m_isKeldrum; }
    void setIsKeldrum(bool on);
    void setApiPrefix(const QString& prefix);
    QString cryptData() const { return m_cryptData; }
    QString refreshToken() const { return m_refreshToken; }
    QString clientId() const { return m_clientId; }
    void setLoginReplyUsername(const QString& name)
    {
        QMutexLocker lock(&m_userMutex);
        m_loginReplyUsername = name;
    }
    QString loginReplyUsername() const
    {
        QMutexLocker lock(&m_userMutex);
        return m_loginReplyUsername;
    }
    QString serverVersion() const { return m_serverVersion; }
    QString hostname() const { return m_hostname; }
    bool isVodiz() const { return m_isVodiz; }
    int nasOSType() const { return m_nasOSType; }
    void setNasOSType(int type);
    QString apiPrefix() const { return m_apiPrefix; }
    bool viewDataReady() const { return m_viewDataReady; }
    bool emapDataReady() const { return m_emapDataReady; }
    int logCount() const { return int(m_logList.size()); }
    QList<QArdunEventLog*> logList() const { return m_logList; }
    qint64 lastQueriedLogTime() const { return m_lastQueriedLogTime; }
    QArdunAccessRight* accessright() const { return m_accessright; }
    // The user setting that folds repeats of an event into one entry.
    // (the setting mergeConsecutiveEvent).
    void setMergeConsecutiveEvent(bool on);
    TreeModel* cameraModel() const { return m_cameraModel; }
    QObject* cameraModelObject() const;
    QMap<QString, QArdunChannel*> channelTable() const { return m_channelTable; }
    // A channel list longer than this is made into channel objects and rows
    // this many per turn of the event loop, so that a Center's thousands of
    // cameras do not hold the window still; what waits on the channels runs
    // once the last batch is in.
    static constexpr int kChannelBuildBatch = 512;
    void setChannelBuildBatch(int channels) { m_channelBuildBatch = std::max(1, channels); }
    bool channelBuildPending() const { return m_channelBuild.active; }
    QString localIp() const { return m_localIp; }
    void setSessionFlags(bool isFederate, bool isKeldrum, bool isGuard);
    void setWebLogin(bool web) { m_isWebLogin = web; }
    void setNoEventLaunch(bool on) { m_noEvent = on; }
    static void setHostFlags(const HostFlags& flags);
    static const HostFlags& hostFlagsForWatchdog();

    // ---- login server identity and capabilities (zoltdataservice_serverinfo.cpp) ----
    void setHostname(const QString& v);
    void setIsVodiz(bool on);
    void setServerVersion(const QString& v);
    QString serverBuildDate() const { return m_serverBuildDate; }
    void setServerBuildDate(const QString& v);
    QString merosVersion() const { return m_merosVersion; }
    void setMerosVersion(const QString& v);
    QString merosBuildDate() const { return m_merosBuildDate; }
    void setMerosBuildDate(const QString& v);
    QString merosModelName() const { return m_merosModelName; }
    // Also announces isKLX, which the model name decides.
    void setMerosModelName(const QString& v);
    // True when set from QML (the platform probe) or for a "WX-"/"KLX-" model.
    bool isKLX() const;
    void setIsKLX(bool on);
    bool orvProServerInDebug() const { return m_orvProServerInDebug; }
    void setOrvProServerInDebug(bool on);
    bool hasUserAvatar() const { return m_hasUserAvatar; }
    QImage userAvatar() const;
    QString dateFormat() const { return m_dateFormat; }
    QString monthFormat() const { return m_monthFormat; }
    // The product name shown for the session (translated), and the same
    // untranslated (empty in local multi-server mode).
    QString appName() const;
    QString appId() const;
    QObject* accessrightObject() const;
    bool spareDataReady() const { return m_spareDataReady.load(); }
    void setLastQueryStartMSec(qlonglong msec) { m_lastQueryStartMSec = msec; }
    bool isGuard() const { return m_isGuard; }
    void setIsGuard(bool on);
    bool isGuardTakeOver() const { return m_isGuardTakeOver; }
    void setIsGuardTakeOver(bool on);
    QString protectedServerIp() const { return m_protectedServerIp; }
    void setProtectedServerIp(const QString& ip);
    int guardStatus() const { return m_guardStatus; }
    void setGuardStatus(int status);
    QObject* guardServerInfoObject() const;
    // A guard-information object of QML's replaces the pointer (the old
    // object is not deleted); anything else is ignored.
    void setGuardServerInfo(QObject* info);
    bool supportGetServerLogs() const { return m_supportGetServerLogs; }
    bool supportAdminGroup() const { return m_supportAdminGroup; }
    bool supportUserActionLog() const { return m_supportUserActionLog; }
    bool supportWatermark() const { return m_supportWatermark; }
    bool supportExportByServer() const { return m_supportExportByServer; }
    bool supportEventQuickRule() const { return m_supportEventQuickRule; }
    bool supportReverseProxy() const { return m_supportReverseProxy; }
    bool supportTimelapse() const { return m_supportTimelapse; }
    bool supportDiskCgi() const { return m_supportDiskCgi; }
    bool supportAutonomyProxy() const { return m_supportAutonomyProxy; }
    bool centerHasAutonomyProxyCapability() const { return m_centerHasAutonomyProxyCapability; }
    // The CLIENT_ENABLED attribute of a capability of the cached server
    // record; false when the key or the attribute is missing.
    Q_INVOKABLE bool isServerCapabilityEnabled(const QString& key) const;
    static bool capabilityEnabled(const ArdunAgentData::SystemInformation::ServerObj& server, const std::string& key);
    // The connection-history key of the login: scheme://ip:port, the scheme by
    // session kind.
    QString connectionKey() const;
    // Records a successful sign-in in the connection history (the login
    // page's list, and the servers the agent knows as the operator's own).
    void recordConnectionHistory();
    // The shared manager of the service's REST calls (HTTP/1.1, 10 s transfer
    // time-out, pinned certificates honoured).
    QNetworkAccessManager* restAccessManager() const;
    // ---- e-map pictures (zoltdataservice_emapimage.cpp) ----
    // Fetches an e-map's picture through the box into `path` (a temporary
    // file renamed into place); only then stores `hash` under the e-map in
    // "emapHash" and marks the e-map downloaded. Runs on a pool thread; false
    // when nothing was written.
    bool downloadEMapImage(const QString& guid, const QString& path, const QByteArray& hash);
    void startEMapImageDownload(const QString& guid, const QString& path, const QByteArray& hash);
    // ---- failover state (zoltdataservice_failover.cpp) ----
    // The failover groups through the given box (the current one when null),
    // read synchronously: pool threads call it. Null without a box.
    Q_INVOKABLE std::shared_ptr<ArdunAgentData::FailOverGroup>
    queryFailoverGroupStatus(IFederateBox* boxSnapshot = nullptr);
    // The spare entry of a server a spare serves now.
    bool getCurrentSpareInfo(const QString& activeAutonomyId, ArdunAgentData::FailoverHistoryEntry& out) const;
    // The connection record of the spare that serves a channel's server now.
    bool getSpareAutonomyInfoByChannelID(const QString& channelID, AutonomyConnectInfo& out) const;
    // The take-over period that covered a channel at a time (ms since the epoch).
    bool getSpareInfoByChannelID(const QString& channelID, qint64 timeMs, ArdunAgentData::FailoverHistoryEntry& out) const;
    // Asks the box for the recordings a spare holds of a channel in a window.
    void querySpareTimelineList(const QString& channelID, qint64 startMs, qint64 endMs, bool track);
    // Asks the take-over history that the recording calendar of a channel needs.
    bool queryFailoverCalendarInfo(const QString& channelID, qint64 startMs, qint64 endMs);
    // Runs the box's history query on the pool; the box's signal brings the answer.
    void queryFailoverHistory(const QString& activeAutonomyId, qint64 startSec, qint64 endSec,
                              std::shared_ptr<ArdunAgentData::FailoverHistroyData> request);
    void applyFailoverNotice(std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason11001> notice);
    // The timeline window: yesterday 00:00:00 to tomorrow 23:59:59, local time.
    void resetFailoverHistoryRange();
    // The Center names a server in its failover state by its GUID; sessions
    // without one by the key the box lists it under.
    static QString failoverKey(const AutonomyConnectInfo& info);
    using FailoverWindows = std::map<std::pair<qint64, qint64>, std::vector<ArdunAgentData::FailoverHistoryEntry>>;
    std::map<QString, FailoverWindows> failoverHistory() const { return m_failoverHistory; }
    std::shared_ptr<ArdunAgentData::FailOverGroup> lastFailoverGroupStatus() const { return m_lastGroupStatus; }

    // ---- session box ----
    // Creates the session box of a login (box type 0 for a recording server)
    // and makes it current; the caller then runs Init, SetNotify(this) and the
    // login before `run`. The certificate-pin database is handed to the agents
    // first, so pinned servers can be reached.
    IFederateBox* createFederateBox(int boxType);
    // The current box for a call made on this (the GUI) thread, which is the
    // only one that releases boxes; null when there is none.
    IFederateBox* federateBox() const { return m_federateBox.load(); }
    // A counted reference to the current box, for any thread: the box stays
    // alive while the reference is held (pool tasks take one per call).
    FederateBoxRef federateBoxRef() const;
    // The generation number of the current box (0 without one); a result
    // computed for another number belongs to a box gone meanwhile.
    quint64 federateBoxGeneration() const { return m_boxGeneration.load(); }
    // Puts another box in place without releasing the current one, which is
    // handed back; the caller owns both (tests stand a recording box in).
    IFederateBox* replaceFederateBox(IFederateBox* box);
    // Boxes handed to a releaser and not yet released: an owner that ends
    // the process waits for none to be left.
    int pendingBoxReleases() const;
    // Makes a box current that was created and signed in elsewhere; a box
    // still current is released first.
    void adoptFederateBox(IFederateBox* box);
    // Stops the current box on this thread and hands it to the releaser
    // thread, which uninitialises and deletes it.
    void releaseFederateBox();
    uint32_t nextRequestId() { return m_requestIdCounter.fetch_add(1); }

    // ---- session (zoltdataservice_session.cpp) ----
    Q_INVOKABLE uint run(bool isVodiz = false);
    Q_INVOKABLE uint stop();
    Q_INVOKABLE void reconnect();
    // Ends the server-side session on the pool without waiting for it.
    Q_INVOKABLE void logoutSID();
    // Feeds a made-up error record with `code` into the error handling.
    Q_INVOKABLE void testError(int code);
    // This computer's address toward the login host: a connected UDP socket
    // (nothing is sent), else the first IPv4 interface address.
    QString probeLocalAddress() const;
    // The same toward `ip`:`port`, for a pool thread: it reads nothing of the
    // service, whose login fields the GUI thread may change meanwhile.
    static QString probeLocalAddress(const QString& ip, unsigned port);
    void sendLoginNotice();
    // Renewal deadline and reconnect interval (tests shorten them).
    void setRenewalTimeoutMs(int ms) { m_renewalTimeoutMs = ms; }
    bool renewalRunning() const { return m_renewalWatcher != nullptr; }
    // The renewal's login through the box: replaces the session id (a pool task).
    using RenewFunction = std::function<uint32_t(IFederateBox*, QString* newSid)>;
    void setRenewFunction(RenewFunction f) { m_renew = std::move(f); }

    // ---- timelines ----
    // Asks the box for a channel's recorded intervals; returns the request id,
    // empty without a box.
    Q_INVOKABLE QString queryTimelineInfo(const QString& channelID, qint64 startMSec, qint64 endMSec,
                                          bool autoUpdate = false);
    Q_INVOKABLE void queryAllTimelineInfo(qint64 startMSec, qint64 endMSec, bool autoUpdate = false);
    // What the answers brought so far: the channel's recorded segments that
    // overlap the range, the standby server's too, as { start, end (ms),
    // kind (0 normal, 1 alarm, 2 edge), spare } maps, the channel's own first,
    // each list in time order.
    Q_INVOKABLE QVariantList getTimelineSegments(const QString& channelId, qint64 startMSec, qint64 endMSec) const;
    bool timelineAutoUpdateActive() const { return m_timelineAutoUpdateTimer.isActive(); }
    qint64 lastQueryStartMSec() const { return m_lastQueryStartMSec; }
    qint64 lastQueryEndMSec() const { return m_lastQueryEndMSec; }

    // ---- timeline, calendar and codec queries (zoltdataservice_queries.cpp) ----
    // The refresh window at a time (ms since the epoch): one hour on
    // half-hour boundaries that always holds the last 15 minutes.
    static std::pair<qint64, qint64> autoUpdateWindow(qint64 nowMSec);
    // The last full query's range for one channel.
    Q_INVOKABLE void queryTimelineInfoInCurrentTime(const QString& channelID);
    Q_INVOKABLE void queryRecordingCodecInfo(const QString& channelID, qlonglong startMSec, qlonglong endMSec);
    // Asks the recording days of a range; false when nothing could be asked.
    Q_INVOKABLE bool queryRecordingDate(const QString& channelID, qlonglong startMSec, qlonglong endMSec);
    Q_INVOKABLE uint getDateRecordingType(const QString& channelID, QDate date);
    // The channel's recording server is served by its failover spare.
    Q_INVOKABLE bool isChannelTookover(const QString& channelID);
    Q_INVOKABLE bool isAutomonyTookover(const QString& activeAutomonyGUID) const;
    // A Center session whose server supports failover.
    Q_INVOKABLE bool isSupportFailover() const;
    // Writes the channel's merged recording list to a text file in the
    // documents folder (diagnostics).
    Q_INVOKABLE void dumpRecordingList(const QString& strChannelID);
    // The file dumpRecordingList writes for a channel id.
    static QString recordingDumpPath(const QString& documentDir, const QString& channelID);
    // Per-channel calendar replies waiting for the GUI thread.
    struct CalendarNotice {
        QString commandId;
        ArdunAgentData::LongResponseData::CalendarList list;
    };

    // A live event-log entry by its id (logAdded names it); null when gone.
    Q_INVOKABLE QArdunEventLog* getLogByGuid(const QString& guid) const { return m_logByGuid.value(guid); }
    // The channel with that id; null when the session has none.
    Q_INVOKABLE QArdunChannel* getChannel(const QString& strID) const { return m_channelTable.value(strID); }

    // ---- views (zoltdataservice_views.cpp) ----
    TreeModel* viewModel() const { return m_viewModel; }
    QObject* viewModelObject() const;
    QMap<QString, QArdunView*> viewTable() const { return m_viewTable; }
    // The view or folder with that id; null for an empty or unknown id.
    Q_INVOKABLE QArdunView* getViewById(const QString& guid) const;
    Q_INVOKABLE bool hasAvailableView() const;
    Q_INVOKABLE QStringList getViewIdList() const;
    // Refills viewModel in the user's viewSortOrder.
    Q_INVOKABLE void updateViewTree();
    // A new view or folder made on this client (local until its first save);
    // returns its id.
    Q_INVOKABLE QString addEmptyView(const QString& viewName = QString(), const QString& parentID = QString());
    Q_INVOKABLE QString addFolder(const QString& folderName = QString(), const QString& parentID = QString());
    // The client-only view the grid shows alarmed cameras in, made on first
    // use; never listed.
    Q_INVOKABLE QString getAlertViewID();
    // Sets the name only; it reaches the server with the next save.
    Q_INVOKABLE void renameView(QString id, QString name);
    // Adds a local view on the server, or updates a saved one. The view stays
    // local and modified until the server took it; a refusal is reported by
    // viewSaveFailed.
    Q_INVOKABLE void saveView(QString id);
    Q_INVOKABLE void removeView(QString id);
    // ---- temporary views and layout pages (zoltdataservice_tempviews.cpp) ----
    // Views built on the fly for what the grid opens; at most one active
    // temporary view, found by getViewById but not listed.
    Q_INVOKABLE QString createTempViewFromCamera(QString channelID);
    Q_INVOKABLE QString createTempViewFromEmap(QString viewID);
    Q_INVOKABLE QString createTempViewFromView(QString viewID);
    Q_INVOKABLE QString createTempViewFromLayout(int layoutType, int page, QString defaultViewName,
                                                 QStringList pageChannelIDs = {});
    Q_INVOKABLE QString createTempViewFromDropLayout(int layoutType, QStringList cameraList = {});
    // A local listed view: the fisheye picture and one of its regions.
    Q_INVOKABLE QString createTempViewFromFisheyeCamera(QString channelID, int viewtype, int mountType, QVector3D);
    Q_INVOKABLE QString addActiveTempViewToList();
    Q_INVOKABLE void saveSequentialLayoutView(QString viewName, int layoutType, int page, QString description,
                                              QStringList pageChannelIDs);
    Q_INVOKABLE bool hasLayoutType(int layoutType);
    // Pages needed to show every active channel in that layout.
    Q_INVOKABLE int layoutPageCount(int layoutType);
    QDefaultLayoutManager* defaultLayoutManager();
    // The dewarped-view templates of fisheye cameras (one, made on first use).
    QDefaultDewarpedManager* dewarpedLayoutManager();
    // `wanted`, or `wanted` + " (n)" with the smallest free n from 1.
    QString makeUniqueViewName(const QString& wanted) const;
    // Model insertion of new objects: the QML engine never owns them; channels,
    // views and e-maps go to the end of their parent, background tasks to the
    // top (newest first).
    static void appendToModel(TreeModel* model, QObject* object, const QModelIndex& parent = {});
    static void prependToModel(TreeModel* model, QObject* object, const QModelIndex& parent = {});
    // The full view list of a notice; updateViewAll builds the views from it.
    void setViewRecordList(const std::shared_ptr<ArdunAgentData::UserAddedResource::View>& list);
    // Local multi-server mode: the views and e-maps stored in the login
    // profile replace the session's records (the lists rebuilt queued), and
    // the session counts as signed in once the members went to the box.
    void setLocalMultiServerViews(std::shared_ptr<ArdunAgentData::UserAddedResource::View> list);
    void setLocalMultiServerEMaps(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap> list);
    void setLocalMultiServerReady();

    // ---- e-maps (zoltdataservice_emaps.cpp) ----
    TreeModel* emapModel() const { return m_emapModel; }
    QObject* emapModelObject() const;
    QMap<QString, QArdunEMap*> emapTable() const { return m_emapTable; }
    Q_INVOKABLE QArdunEMap* getEMapById(const QString& guid) const;
    Q_INVOKABLE QStringList getEMapIdList() const;
    // The full e-map list of a notice; updateEMapAll builds the e-maps from it.
    void setEMapRecordList(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap>& list);
    // Parents and levels of the e-maps from the icons that link them.
    void rebuildEMapTree();
    // A removed e-map's sub-maps: levels below it from its tree icons, its
    // direct children become roots.
    void rerootBelow(QArdunEMap* removed);

    // ---- bookmark and PTZ queries, channel and server lookups ----
    Q_INVOKABLE void queryAllBookmarkInfo(qlonglong startMSec, qlonglong endMSec);
    // Local bookmarks for exercising the bookmark display; nothing is sent.
    Q_INVOKABLE void testAddBookmark(const QString& channelID, const QDateTime& tmiestamp, const QString& name,
                                     const QString& description);
    Q_INVOKABLE void testAddBookmarkByAll(const QString& channelID, const QDateTime& tmiestamp, const QString& name,
                                          const QString& description);
    Q_INVOKABLE void queryPtzData();
    // The channel with a grid index; a hint of 12 or more characters prefers
    // the channel of the hinted server.
    Q_INVOKABLE QArdunChannel* getChannelByIndex(int idx, const QString& hintID = QString());
    // Ids of the channels that are not removed, in ascending order.
    Q_INVOKABLE QStringList getChannelIdList() const;
    // One past the largest index of a channel that is not removed (1 for none);
    // in a Center session the number of channels + 1.
    Q_INVOKABLE int getMaxChannelIndex() const;
    Q_INVOKABLE int getActiveChannelCount() const;
    // Answered by the box; also called from player and renderer threads.
    bool getAutonomyInfoByChannelID(const QString& channelID, AutonomyConnectInfo& out) const;
    bool getAutonomyInfo(const QString& autonomyID, AutonomyConnectInfo& out) const;
    bool getFisheyeParam(const QString& channelID, uint width, uint height, FisheyeDewarpParam* out) const;
    bool getProjectionParam(const QString& channelID, uint mode, uint width, int height, ProjectionParam* inOut) const;
    QMap<QString, QMap<QString, QArdunBookmarkData*>> bookmarkCache() const { return m_bookmarkCache; }

    // ---- the live event list (zoltdataservice_update.cpp) ----
    // An entry made on the client (tests, demonstrations), by the user's
    // event rules; at the bound the oldest entry is reused.
    Q_INVOKABLE void addLog(QString channelID, int id, qlonglong timestamp, int level = 0);
    // Changes nothing: entries leave the list only all at once.
    Q_INVOKABLE void removeLog(int index);
    // Empties the list; the entries are deleted 1000 ms later.
    Q_INVOKABLE void removeAllLog();
    // Asks the servers (one serial, or all when empty) for the 72 hours of
    // events before the oldest one asked for so far.
    Q_INVOKABLE void queryLog(QString autonomySn = "");
    static const QList<int>& queriedLogEventIds();
    void setLogClock(std::function<qint64()> clock) { m_logClock = std::move(clock); }
    // ---- bookmarks ----
    // Asks the box for the next page (100) of a channel's bookmarks in a
    // time range; a new query starts over once the previous one completed.
    Q_INVOKABLE void queryBookmarkInfo(const QString& channelID, qint64 startMSec, qint64 endMSec);
    struct BookmarkQuery {
        QString channelId;
        qint64 start = 0, end = 0;
        int total = 0, received = 0;
    };
    QMap<QString, BookmarkQuery> bookmarkQueries() const { return m_mapBookmarkCount; }
    int bookmarkCount(const QString& channelId) const { return int(m_bookmarkCache.value(channelId).size()); }
    void pruneBookmarkCache(const QString& guid);
    // ---- cache clearing ----
    void clearLogs();
    // Views and e-maps leave their models at once and are deleted a second
    // later; removeStaleViews keeps the views made here and never saved.
    void removeStaleViews();
    void clearViews();
    void clearEMaps();
    void clearChannelBookmarks(const QString& channelId);
    void clearAllBookmarks();
    // Empties the session's caches; quickDataReady goes back to false.
    Q_INVOKABLE void clearData();

    // ---- special code ----
    Q_INVOKABLE bool compareSpecialCode(const QString& code) const;
    // Stores a new code as its salted hash (the code itself is never kept).
    void setSpecialCode(const QString& code);
    static QString hashSpecialCode(const QString& code, const QByteArray& salt);

    // ---- restore state and watchdog (zoltdataservice_watchdog.cpp) ----
    Q_INVOKABLE void setRestoreJSON(const QString& text);
    QString restoreJSON() const;
    // One watchdog tick (normally on the watchdog thread each second).
    void watchdogTick();
    struct WatchdogLimits {
        int freezeTicks = 300;                 // ticks without a GUI heartbeat before the process ends
        std::function<qint64()> residentMB;    // default: /proc/self/statm
        std::function<qint64()> uptimeSecs;    // default: since the process started
        std::function<QString()> duvraVersion; // default: GlobalData's
    };
    void setWatchdogLimits(const WatchdogLimits& limits);
    void startWatchdog(int tickMs, int firstTickDelayMs);
    QThread* watchdogThread() const { return m_watchdogThread; }
    qint64 guiStallTicks() const { return m_guiStallTicks.load(); }

    // ---- IFederateBoxNotify (box threads) ----
    uint32_t OnArdunConnected() override;
    uint32_t OnArdunDisconnected() override;
    uint32_t OnArdunConnectFail() override;
    uint32_t OnFederateBoxDataReady(ArdunAgentData::ArdunServerInfo* info) override;
    uint32_t OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList* list) override;
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList* list) override;
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList* list) override;
    uint32_t OnErrorCode(const FederateErrorRecord* error) override;
    uint32_t OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj* osd) override;
    uint32_t OnSearchResult(const ArdunAgentData::IvaInfoObj* result) override;
    uint32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj* result) override;
    uint32_t OnSidChanged(const ArdunAgentData::DarosTokenData* tokens) override;
    uint32_t OnServiceSubjectAdded(const std::string& a, const std::string& b, const std::string& c,
                                   bool added) override;
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice* notice) override;

    // A copy of the cached server record (under its mutex).
    ArdunAgentData::ArdunServerInfo serverInfoCopy() const;
    QMap<QString, SpareRecord> spareTable() const;
    QMap<QString, QString> takeoverTable() const;
    void setSpareDataReady(bool ready);

    // Set from "-aiagent": keeps the automation server running whatever the
    // enableAiAgentControl setting says.
    // ---- Shell members (zoltdataservice_shell.cpp) ----
    // Login address as scheme://host[:port], empty before a login is known.
    QString loginAddress() const;
    void setLoginUrl(const QUrl& url);
    QObject* deepSearchObject() const { return m_deepSearch; }
    QObject* eventRuleModel() const { return m_eventRuleModel; }
    QObject* localMultiServerControl() const { return m_localMultiServerControl; }
    // ---- sign-in (zoltdataservice_login.cpp) ----
    // The account login: account user, cloud device, account-token sign-in
    // and the connection method ("cloud" for a relay).
    QString userID() const { return m_userID; }
    void setUserID(const QString& value);
    QString deviceID() const { return m_deviceID; }
    void setDeviceID(const QString& value);
    bool useZidLogin() const { return m_useZidLogin; }
    void setUseZidLogin(bool value);
    QString connectingMethod() const { return m_connectingMethod; }
    void setConnectingMethod(const QString& value);
    // (Re)creates the session box for the login fields now set; with reset
    // false a present box is kept.
    Q_INVOKABLE void setupArdunAgent(bool reset);
    Q_INVOKABLE void setupArdunAgent() { setupArdunAgent(true); }
    // Signs in with the login fields; waits (bounded) in a local event loop
    // while the box call runs on the pool. True on success and when a second
    // step is asked for.
    Q_INVOKABLE bool authentication(bool isVodiz = false, qlonglong requestID = -1);
    Q_INVOKABLE bool twoStepAuthentication(bool isCode, QString code);
    Q_INVOKABLE void continueLogin();
    Q_INVOKABLE bool abortAllCGI();
    // 1: a box exists and is initialised; 0: Init failed; -1: no box.
    int createArdunAgent();
    bool sessionBoxBusy() const { return m_sessionBoxBusy.load(); }
    // Waits of the sign-in (tests shorten them): password, trusted-device
    // retry, token and two-step waits.
    struct LoginWaits {
        int authMs = 30000, retryMs = 15000, darosMs = 15000, twoStepMs = 15000;
    };
    void setLoginWaits(const LoginWaits& w) { m_loginWaits = w; }
    // Relay tunnel set-up (tests shorten it): the bound of one attempt's
    // wait, the pause before a retry, the progress line's period, and the
    // limits of a relayed session (warning, then end).
    struct RelayTiming {
        int attemptMs = 90000, retryPauseMs = 1000, progressMs = 30000;
        int warningMs = 1710000, timeoutMs = 1800000;
    };
    void setRelayTiming(const RelayTiming& t) { m_relayTiming = t; }
    bool relayConnecting() const { return m_relayConnecting; }
    bool relayTimersActive() const { return m_relayWarningTimer.isActive() || m_relayTimeoutTimer.isActive(); }
    // ---- certificate trust (zoltdataservice_certificate.cpp) ----
    // Probes the TLS certificate of host:port against the system's
    // authorities and the pins; answers serverCertificateChecked with the
    // state "verified", "pinned", "untrusted", "changed" or "unreachable" and
    // the certificate's fingerprint, subject, issuer, validity and errors.
    Q_INVOKABLE void checkServerCertificate(const QString& host, int port, qlonglong requestID);
    // Pins `fingerprint` for host:port when a fresh probe still shows it, then
    // signs in again; otherwise reports the probe and 0xD2300002.
    Q_INVOKABLE void trustServerCertificate(const QString& host, int port, const QString& fingerprint);
    void setCertificateProbeMs(int ms) { m_certificateProbeMs = ms; }
    // Reads the "savePwd" user setting (false while it does not exist).
    bool savePasswordSetting() const;
    Q_INVOKABLE void logout();
    Q_INVOKABLE void updateUnfinishTask();
    Q_INVOKABLE void updateTaskTimeText();
    Q_INVOKABLE void checkHEVCNotify();
    // ---- server URLs and redaction (zoltdataservice_urls.cpp) ----
    // A host ready for a URL: IPv6 literals bracketed, a zone id's "%" as "%25".
    Q_INVOKABLE QString formatHostForUrl(const QString& host) const;
    // The installation's Center OAuth client ({clientId, clientSecret}, empty
    // texts when it is not configured), for the add-servers popup's Center
    // sign-in check.
    Q_INVOKABLE QVariantMap centerOAuthClient() const;
    // The product path of a server type ("orvpro", "dirododa", ...).
    static QString productPathPrefix(int serverType);
    // Servers a Center manages (types 1, 3, 5); the older servers (9, 10).
    Q_INVOKABLE bool isCentralized(FederateBoxType::ZOLTServerType type);
    Q_INVOKABLE bool isLegacy(FederateBoxType::ZOLTServerType type);
    // Path `api` (and query `arg`, both as given) on the server of a channel;
    // an empty channel id, or a direct session, addresses the login server.
    Q_INVOKABLE QString formatUrlWithChannelID(QString channelID, QString api, QString arg);
    // The same with the URL-authentication query form for the login server.
    Q_INVOKABLE QString formatUrlWithChannelID2(QString channelID, QString api, QString arg);
    Q_INVOKABLE QString formatUrlWithAutonomyID(QString autonomyID, QString api, QString arg);
    QString formatAutonomyUrl(const AutonomyConnectInfo& info, const QString& api, const QString& arg);
    // The picture of one AI result; empty when no server can be named.
    Q_INVOKABLE QString getResultImageUrl(QString channelID, int eventId, QString resultID, QString subject);
    // `url` with the values of secret query keys replaced by "***".
    Q_INVOKABLE QString maskUrlSecrets(QString url);
    static QString maskSecretsInUrl(QString url);
    // A copy of `list` with user information, secret query values and
    // secret "-key=value" arguments masked, for logging an argument list.
    static QStringList maskUrlSecretsInList(const QStringList& list);
    Q_INVOKABLE bool checkHasUnsaveData() const;
    Q_INVOKABLE bool checkHasUnsaveViewData();
    QSet<QString> reportedProxySwitches() const { return m_reportedProxySwitch; }
    bool inMultiServerSession() const;
    bool autonomyInfoById(const QString& autonomyID, AutonomyConnectInfo& out) const;
    // The network-OS login's refresh token and client id (the URL builders
    // append them).
    void setDarosTokens(const QString& refreshToken, const QString& clientId);
    // ---- server identity, clock, loading and proxy (zoltdataservice_identity.cpp) ----
    bool isClientCapabilityEnabled(const QString& key) const;
    Q_INVOKABLE bool isChanneelInVodiz(QString channlGUID);
    // The server's time as last reported, moved on by the client's steady clock.
    Q_INVOKABLE QDateTime getServerTime();
    void setServerTime(const QDateTime& t);
    void setUptimeClock(std::function<qint64()> seconds) { m_uptimeClock = std::move(seconds); }
    Q_INVOKABLE void queryAllServerLoadings();
    // Loading report of the login server (memory in KiB).
    Q_INVOKABLE void updateServerLoadingInfo(float idlePercent, uint64_t memAvailiable, uint64_t memTotal);
    // Loading report of the one server object at `srcIP`.
    Q_INVOKABLE void updateServerLoadingInfoForAutonomy(QString srcIP, float idlePercent, uint64_t memAvailiable,
                                                        uint64_t memTotal);
    // Applies the user's proxy settings to the application and the box.
    Q_INVOKABLE void loadProxyConfig();
    std::shared_ptr<ArdunAgentData::ProxyConfig> proxyConfig() const { return m_proxyConfig; }
    // The server type the login's agent runs as: 7 Center, 2 Vodiz, 6
    // archive, 4 surveillance, else 0.
    int loginServerType() const;
    // Whether the login server takes the session as a URL token
    // (zsauth_token): its version passes the gate at which the agent's
    // authentication query switches to the token form.
    bool supportsUrlTokenAuth() const;
    // ---- server time zone and its check (zoltdataservice_timezone.cpp) ----
    // Installs the zone, clock and date patterns of the server's last time
    // information, then runs the time-zone check.
    Q_INVOKABLE void updateTimezone();
    // The server's zone from its id (an IANA id, an alias or a zone-file
    // path) or, failing those, the GMT/UTC offset of its display text;
    // invalid when nothing fits.
    static QTimeZone resolveServerTimeZone(const QByteArray& id, const QByteArray& display);
    QByteArray serverTimeZoneText() const { return m_serverTimeZoneText; }
    // Compares the server's clock and zone with this computer's; raises
    // notifyTimeZoneAlert on a mismatch.
    Q_INVOKABLE void onCheckTimeZone();
    struct TimeZoneCheck {
        bool mismatch = false;
        bool mustShow = false;
        QString message;
    };
    // The rule alone, for any zones and clocks (an invalid server time counts
    // as no clock difference).
    static TimeZoneCheck checkTimeZone(const QTimeZone& serverZone, const QDateTime& serverTime,
                                       const QTimeZone& clientZone, const QDateTime& clientNow);
    // The server's last reported time (invalid when unknown) and this
    // computer's clock (tests inject both).
    void setClock(std::function<QDateTime()> now) { m_clock = std::move(now); }
    // Drops views that no longer exist or are not shown to the user from the
    // sequential view list.
    Q_INVOKABLE void verifySequentialViewList();

    // ---- probes and network log (zoltdataservice_probes.cpp) ----
    // A line for the session box's network log of `serverId` (empty: the
    // session's own); nothing without a box.
    Q_INVOKABLE void writeNetworkLog(const QString& serverID, const QString& content);
    // Asks "/orventry" ("/orvcenterentry" for a Center) without following
    // redirects; answers serverRedirectProbed with the request id.
    Q_INVOKABLE void probeServerRedirect(bool useSSL, QString ip, int port, qlonglong requestID, bool isCenter = false);
    Q_INVOKABLE bool migrationSupported() const;
    Q_INVOKABLE QString migrationStatus() const;
    Q_INVOKABLE QString migrationNewName() const;
    Q_INVOKABLE QString migrationPeerPrefix() const;
    Q_INVOKABLE QString migrationPeerName() const;
    Q_INVOKABLE QString migrationPeerProduct() const;
    Q_INVOKABLE bool migrationHasConnectablePeer() const;
    Q_INVOKABLE bool migrationIsCompleted() const;
    Q_INVOKABLE bool migrationOfferEligible() const;
    Q_INVOKABLE void setMigrationPeerSession(bool isPeer, QString pinnedPrefix);
    Q_INVOKABLE void writeNetworkLogByChannelID(QString channelID, QString content);
    Q_INVOKABLE void setupSequentialViewList(QStringList list);
    // The probe with any completion (redirected, newUseSSL, newHost, newPort).
    void sendRedirectProbe(bool useSSL, const QString& host, int port,
                           std::function<void(bool, bool, QString, int)> completion, bool isCenter = false);
    // Reads the migration facts of an entry document (an empty one resets them).
    void parseMigrationInfo(const QJsonObject& entry);

    bool forceEnableAiAgent = false;
    // Set by the last shutdown steps: the hang watchdog writes no freeze dump
    // and the agent link is deleted at once.
    std::atomic_bool exiting{false};

signals:
    void sidChanged();
    void quickDataReadyChanged();
    void isWebLoginChanged();
    void isLoggedInChanged();
    void connectStatusChanged();
    void connecting();
    void connected();
    void disconnected();
    void connectFailed();
    void ipChanged();
    void portChanged();
    void useSSLChanged();
    void urlChanged();
    void usernameChanged();
    void serverVersionChanged();
    void hostnameChanged();
    void isVodizChanged();
    void passwordChanged();
    void darosTokenTypeChanged();
    void loginRequestIDChanged();
    void loginProfileGUIDChanged();
    void isRelaunchChanged();
    void webLaunchServerChanged();
    void isLocalHostChanged();
    void isFederateChanged();
    void isKeldrumChanged();
    void zidReauthRequiredOnConnect(QString userID, QString cloudDeviceName);
    void zidLoginFailed(int accessTokenRet);
    void serverCertificateChecked(qlonglong requestID, QString state, QVariantMap details);
    // A server's certificate joined the pins (the media engine takes the list anew).
    void certificatePinned(QString host, int port);
    void nasOSTypeChanged();
    void apiPrefixChanged();
    void viewDataReadyChanged();
    void emapDataReadyChanged();
    void logCountChanged();
    void logCleared();
    void logAdded(const QString& guid, bool isSurvEvent);
    void logRepeated(const QString& guid, bool isSurvEvent);
    void logOverwrited(const QString& guid, bool isSurvEvent);
    void eventOccured(int id, const QString& channelID);
    void cameraAdded(const QString& id);
    void cameraUpdated(const QString& id);
    void cameraModelChanged();
    void channelStatusUpdateDone();
    void notifyTimelineInfo();
    void recvRecording(const QString& cmdID);
    void updateTimelineInfoFinished();
    void resetTimeline();
    void notifyLog();
    void notifyErrorCode(uint errorCode);
    void authenticationResult(uint code);
    void sidValidityChanged(uint code);
    void authLoginNoticeResult(uint code);
    void notifyAccessRightUpdate();
    void notifyCalendarUpdate();
    void fisheyeSupportTableChanged();
    void failoverGroupChanged();
    void notifyEventRuleChanged();
    void takeoverNotify();
    void abortLoopExec();
    void sendAutomationRegistryToAgent(const QJsonObject& payload);
    // An agent link action (ZoltWebSocketClient::AP_SOCKET_ACTION); QML
    // raises it with the enumeration's values.
    void sendCommandToAgent(int command);
    void shellStateChanged();
    void justLoggedInChanged();
    // Declared for QML bindings; the control is the same object for the
    // whole run, so it is never raised.
    void localMultiServerControlChanged();
    // A command of the agent (ZoltWebSocketClient::AGENT_COMMAND).
    void agentCommand(int command);
    void requestLoadChannel(const QString& channelID);
    void requestCloseApp();
    void bookmarkAllDataChanged();
    void notifyPsswordWarring(int timeout_day);
    void authenticationRequested(bool isVodiz, double requestID);
    void serverInfoUpdated();
    void searchStatusChanged(int status);
    void bookmarkUpdated(const QString& channelID, const QString& guid);
    void bookmarkRemoved(const QString& channelID, const QString& guid);
    void viewModelChanged();
    void accessrightChanged();
    void emapModelChanged();
    // Removed channels: the list was applied; one appeared or went for good.
    void cameraRemovedChanged();
    void removeChannelAdded(const QString& id);
    void removeChannelDeleted(const QString& id);
    void notifyAddView(const QString& viewID, const QString& parentID);
    // The server refused a view save or could not be reached; the view stays
    // as it was edited (local views stay local).
    void viewSaveFailed(QString viewId, uint code);
    void viewEmapMembershipChanged();
    // At least one channel's calendar became complete.
    void calendarDataReady();
    void serverBuildDateChanged();
    void MerosVersionChanged();
    void MerosBuildDateChanged();
    void MerosModelNameChanged();
    void isKLXChanged();
    void orvProServerInDebugChanged();
    void hasUserAvatarChanged();
    void dateFormatChanged();
    void appNameChanged();
    void appIdChanged();
    void spareDataReadyChanged();
    void isGuardChanged();
    void isGuardTakeOverChanged();
    void protectedServerIpChanged();
    void guardStatusChanged();
    void guardServerInfoChanged();
    void supportGetServerLogsChanged();
    void supportAdminGroupChanged();
    void supportUserActionLogChanged();
    void supportWatermarkChanged();
    void supportExportByServerChanged();
    void supportEventQuickRuleChanged();
    void supportReverseProxyChanged();
    void supportTimelapseChanged();
    void supportDiskCgiChanged();
    void supportAutonomyProxyChanged();

public slots:
    void updateQuickData();
    void updateServerInfo();
    void updateChannelAll();
    void updateRemovedChannel();
    void updateFailoverChannel();
    void onNotifyCameraChange();
    void onNotifyLog();
    void onNotifyConnected();
    void onNotifyDisconnected();
    void onNotifyConnectFailed();
    void onNotifyFailoverStatus(int type);
    void queryChannelStatus();
    void onChannelTimelineVisibled();
    void onNotifyCalendarUpdate();
    void updateViewAll();
    void updateEMapAll();
    // Changes of single views and e-maps another client made.
    void onNotifyViewChanged();
    void onNotifyEMapChanged();
    void onNotifyBookmarkAllData();
    void onNotifyChannelStatusData();
    void onNotifyPTZInfoUpdate();
    void onNotifyTimelineInfo();
    void onNotifyAccessRightUpdate();
    QArdunEventLog* takeOldestLogForOverwrite();
    void reinsertOverwrittenLog(QArdunEventLog* eventLog);
    void onRecordingCodecInfoReady();
    void autoUpdateTimeline();
    void onHostLookedUp(const QHostInfo& info);
    void onLocalAddressProbed();

private:
    ZoltDataService();
    void requestRelogin();
    void applyOsdEvent(const ArdunAgentData::ClientOsdDataObj& osd);
    void dispatchFailover(const ArdunAgentData::ArdunServerInfo& r);
    void setConnectStatus(int status);
    void addChannel(const std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj>& rec);
    // Table entry and timeline links of a new channel object; a row too unless
    // the caller lays the rows out itself.
    void adoptChannel(QArdunChannel* ch, bool appendRow);
    // The batched build of updateChannelAll: one batch, the end of the
    // build, and work that must see the whole list (run now when no build
    // is under way, else queued in order after it).
    void buildChannelBatch(quint64 generation);
    void finishChannelBuild();
    bool deferWhileChannelsBuild(std::function<void()> then);
    void finishQuickData();
    // sortedCameraModel over cameraModel, with the session's rights.
    void setupCameraListModel();
    // sortedViewModel over viewModel, with the session's view rights.
    void setupViewListModel();
    QArdunChannel* addRemovedChannel(const ArdunAgentData::ChannelInformation::RemovedChannelObj& rec, bool failover);
    void applyPtzRecord(QArdunChannel* ch, const ArdunAgentData::LongResponseData::PTZInfoObj& rec);
    QArdunEventLog* addLogEntry(const ArdunAgentData::RealtimeEvent::LogObj& rec);
    bool hasVideoRight(const QString& channelId) const;
    QArdunChannel* channelByIndex(int index) const;
    void setLoggedIn(bool on);
    // Runs `call` on the pool and waits for it in a local event loop for at
    // most `ms` (ended early by abortLoopExec when `abortable`). False when it
    // did not finish, or when the service went away meanwhile (`gone`).
    // `onLate` receives the result of a call that finished after its wait.
    bool waitForPoolCall(std::function<uint32_t()> call, int ms, bool abortable, uint32_t* result, bool* gone,
                         std::function<void(uint32_t)> onLate = {});
    // Hands a new e-map (already listed) to the local store or the server
    // and waits for the server's answer; a refused or unanswered add is taken
    // out of the lists again. Empty when the e-map is not (or no more) there.
    QString sendNewEMap(QArdunEMap* emap, const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>& record);
    bool darosAuthentication(IFederateBox* box, qlonglong requestID);
    void resetAccessRight();
    bool merosAuthentication(IFederateBox* box, qlonglong requestID);
    bool failAuthentication(uint32_t code);
    static QString maskSessionId(const QString& sid);
    void normaliseLoginHost();
    // "[Connection] Connect to …" in the user history log, for the login fields.
    void logConnectionLine() const;
    void probeServerCertificate(const QString& host, int port,
                                std::function<void(const QString&, const QVariantMap&)> done);
    void refreshLoginUrl();
    void finishRenewal(uint32_t code, const QString& newSid);

    // Makes `box` current (null: none) under a new generation number; the
    // reference to the box it replaces is handed back.
    FederateBoxRef setCurrentBox(IFederateBox* box);

    // The current box: the pointer for the GUI thread's own calls, the
    // counted reference (under m_boxRefMutex) for tasks on other threads, and
    // its generation number. Changed together, on the GUI thread only.
    std::atomic<IFederateBox*> m_federateBox{nullptr};
    mutable QMutex m_boxRefMutex;
    FederateBoxRef m_boxRef;
    std::atomic<quint64> m_boxGeneration{0};
    std::atomic<uint32_t> m_requestIdCounter{0};
    std::atomic_bool m_agentCreating{false};
    std::atomic_bool m_logoutInProgress{false};
    std::atomic_bool m_sessionStopped{false};
    std::atomic_bool m_agentCreateAbort{false};
    std::atomic_bool m_shuttingDown{false};
    bool m_shutdownDone = false;

    mutable QMutex m_sidMutex;
    QString m_sid;
    QString m_sntCode;
    // m_user and m_loginReplyUsername are written on the GUI thread under
    // m_userMutex and read under it by box threads (the rights notice).
    QProcess m_browserProcess;
    mutable QMutex m_userMutex;
    QString m_user;
    QString m_password; // never logged
    QString m_loginReplyUsername;
    QUrl m_serverUrl;
    QString m_ip;
    uint m_port = 0;
    bool m_useSSL = false;
    QString m_hostname;
    QString m_serverVersion;
    QString m_serverBuildDate;
    QString m_merosVersion;
    QString m_merosBuildDate;
    QString m_merosModelName;
    bool m_klxOverride = false;
    bool m_orvProServerInDebug = false;
    bool m_hasUserAvatar = false;
    std::unique_ptr<QImage> m_userAvatar;
    QString m_dateFormat = QStringLiteral("dd/MM/yyyy");
    QString m_monthFormat = QStringLiteral("MM/yyyy");
    bool m_isGuardTakeOver = false;
    QString m_protectedServerIp;
    int m_guardStatus = 0;
    QArdunGuardServerInfo* m_guardServerInfo = nullptr;
    ZoltHttp1Nam* m_restAccessManager = nullptr;
    bool m_supportGetServerLogs = false;
    bool m_supportAdminGroup = false;
    bool m_supportUserActionLog = false;
    bool m_supportWatermark = false;
    bool m_supportExportByServer = false;
    bool m_supportEventQuickRule = false;
    bool m_supportReverseProxy = false;
    bool m_supportTimelapse = false;
    bool m_supportDiskCgi = false;
    bool m_supportAutonomyProxy = false;
    bool m_centerHasAutonomyProxyCapability = false;
    QString m_localIp;
    bool m_isVodiz = false;
    int m_nasOSType = Meros;
    QString m_apiPrefix = QStringLiteral("orvpro");
    QString m_darosTokenType;
    QString m_cryptData;
    QString m_refreshToken;
    QString m_clientId;
    bool m_isRelaunch = false;
    QString m_webLaunchServer;
    std::function<void(bool)> m_webLaunchAnswer;
    bool m_isLocalHost = false;
    QString m_localAddress;
    QMap<QString, QString> m_resolvedHostAddresses;
    QFutureWatcher<QString>* m_localAddressWatcher = nullptr;
    std::atomic_bool m_sessionBoxBusy{false};
    std::atomic<qint64> m_lastLoginRequestId{0};
    bool m_relayConnecting = false;
    RelayTiming m_relayTiming;
    QTimer m_relayWarningTimer;
    QTimer m_relayTimeoutTimer;
    // The relay part of a box creation: true when the tunnel stands and
    // `port` is its local port.
    bool buildRelayTunnel();
    QString m_connectingMethod;
    QString m_userID;
    QString m_deviceID;
    LoginWaits m_loginWaits;
    QNetworkAccessManager* m_platformNam = nullptr;
    QNetworkAccessManager* probeNam();
    void finishActionIconRequest(QNetworkReply* reply, const QString& guid, const QString& method,
                                 const QString& logUrl);
    struct Migration {
        bool supported = false, present = false, peerInstalled = false, peerEnabled = false;
        QString status, newName, peerPrefix, peerName, peerProduct, peerStatus;
        int errorCode = 0;
    } m_migration;
    bool m_migrationPeerSession = false;
    QDateTime m_serverTime;
    QByteArray m_serverTimeZoneText;
    std::function<QDateTime()> m_clock;
    QString m_migrationPinnedPrefix;
    int m_certificateProbeMs = 10000;
    bool m_useZidLogin = false;
    int m_connectStatus = Disconnected;
    std::atomic_bool m_quickDataReady{false};
    // A channel-status query that came before the quick data was in; it is
    // sent once it is (read and written by box threads too).
    std::atomic_bool m_channelStatusAfterQuickData{false};
    std::atomic_bool m_isWebLogin{false};
    std::atomic_bool m_noEvent{false};
    std::atomic_bool m_isLoggedIn{false};
    bool m_emapDataReady = false;
    std::atomic_bool m_spareDataReady{false}; // read by box threads

    // Special code: salt and PBKDF2 hash, stored as a setting.
    QByteArray m_specialSalt;
    QByteArray m_specialHash;

    mutable QMutex m_serverInfoMutex;
    ArdunAgentData::ArdunServerInfo m_serverInfo;
    // Bookmark pages and change notices not taken in yet, oldest first
    // (guarded by m_serverInfoMutex): answers for several channels that
    // arrive before the GUI thread runs each stay whole.
    QList<std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData>> m_pendingBookmarkPages;
    // One page or change notice into the bookmark cache (GUI thread).
    void takeBookmarkPage(const std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData>& md);
    QMap<QString, QArdunChannel*> m_channelTable;
    struct ChannelBuild {
        bool active = false;
        quint64 generation = 0;
        ArdunAgentData::ChannelObjList list;
        qsizetype next = 0;
        QStringList stale;
        QSet<QString> seen;
        QList<QArdunChannel*> keptRemoved;
        QList<std::function<void()>> after;
    } m_channelBuild;
    int m_channelBuildBatch = kChannelBuildBatch;
    QMap<QString, BookmarkQuery> m_mapBookmarkCount;
    QMap<QString, QMap<QString, QArdunBookmarkData*>> m_bookmarkCache;
    TreeModel* m_cameraModel = nullptr;
    TreeModel* m_viewModel = nullptr;
    QMap<QString, QArdunView*> m_viewTable; // ascending view id
    QString addLocalView(const QString& name, const QString& parentID, bool folder);
    QPointer<QArdunView> m_alertView;
    QPointer<QArdunView> m_activeTempView;
    QDefaultLayoutManager* m_defaultLayouts = nullptr;
    QDefaultDewarpedManager* m_dewarpedLayouts = nullptr;
    // Drops the active temporary view (deleted later) and makes a new one.
    QArdunView* replaceTempView();
    void applyLocalDefaults(QArdunView* view);
    QArdunCameraCell* newCameraCell(const QString& channelID);
    bool fillSequentialLayoutCells(QArdunView* view, int layoutType, int page, const QStringList& pageChannelIDs);
    // Show right, view table, model row and notifyAddView of a new listed view.
    void listNewView(QArdunView* view);
    QArdunCameraCell* newWholePictureCell(const QString& channelID);
    QArdunFisheyeCell* newFisheyeRegionCell(const QString& channelID, const QString& parentCellId, int viewType,
                                            const QVector3D& position);
    // Views whose save is on its way to the server; true when another save
    // was asked meanwhile (it follows once the first is answered).
    QHash<QString, bool> m_viewSavesInFlight;
    // Local views removed while their first save was on its way: once the
    // server took them they are removed there too.
    QSet<QString> m_viewsRemovedDuringSave;
    void startViewSave(QArdunView* view);
    void finishViewSave(const QString& id, uint32_t code, bool added);
    void markViewSaved(QArdunView* view, bool added);
    // Local multi-server sessions keep their views in the control, not the box.
    void handViewsToLocalMultiServer();
    // Fetches an e-map's picture again when the file is missing or was
    // fetched for another picture.
    void refreshEMapImage(const QString& guid);
    // A camera the user may watch that is not among `placedIds`.
    bool hasUnplacedCamera(const QStringList& placedIds) const;
    TreeModel* m_emapModel = nullptr;
    QMap<QString, QArdunEMap*> m_emapTable; // ascending guid

    template <typename T> struct Pending {
        QMutex mutex;
        std::deque<std::shared_ptr<T>> items;
        void append(const std::vector<std::shared_ptr<T>>& list)
        {
            QMutexLocker lock(&mutex);
            items.insert(items.end(), list.begin(), list.end());
        }
        std::shared_ptr<T> take()
        {
            QMutexLocker lock(&mutex);
            if (items.empty())
                return {};
            auto front = items.front();
            items.pop_front();
            return front;
        }
        std::size_t size()
        {
            QMutexLocker lock(&mutex);
            return items.size();
        }
        void clear()
        {
            QMutexLocker lock(&mutex);
            items.clear();
        }
    };
    Pending<ArdunAgentData::ChannelInformation::ChannelObj> m_pendingCameraChanges;
    Pending<ArdunAgentData::ChannelInformation::ChannelObj> m_pendingStreamChanges; // 3/3100
    // The first views of a member of a local server list (5/5999): the
    // member's guid (empty when unknown) and its views.
    struct LocalViewNotice {
        QString memberGUID;
        std::vector<std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>> views;
    };
    Pending<LocalViewNotice> m_pendingLocalViewNotices;
    // Batches the member view notices of a sign-in into one merge.
    QTimer m_localMultiViewTimer;
    Pending<ArdunAgentData::RealtimeEvent::LogObj> m_pendingLogs;
    Pending<ArdunAgentData::RealtimeEvent::ChannelStatusObj> m_pendingChannelStatus;
    Pending<ArdunAgentData::LongResponseData::PTZInfoObj> m_pendingPtz;
    Pending<ArdunAgentData::UserAddedResource::View::ViewObj> m_pendingViewChanges;
    Pending<ArdunAgentData::UserAddedResource::EMap::EMapObj> m_pendingEmapChanges;
    // GUI thread only: PTZ records whose camera is not created yet.
    QHash<QString, std::shared_ptr<ArdunAgentData::LongResponseData::PTZInfoObj>> m_ptzAwaitingChannel;
    QList<QArdunEventLog*> m_logList;              // newest first
    QMultiMap<qint64, QArdunEventLog*> m_logOrder; // oldest first
    QHash<QString, QArdunEventLog*> m_logByGuid;
    qint64 m_lastQueriedLogTime = 0;
    QArdunAccessRight* m_accessright = nullptr;

    mutable QMutex m_failoverMutex; // spare and take-over tables
    QMap<QString, SpareRecord> m_spareTable;
    QMap<QString, QString> m_takeoverTable;
    // GUI thread only: the Center's latest groups, the take-over periods per
    // active server and query window, and the history queries outstanding.
    std::shared_ptr<ArdunAgentData::FailOverGroup> m_lastGroupStatus;
    std::map<QString, FailoverWindows> m_failoverHistory;
    QStringList m_pendingHistoryIds;

    QTimer m_channelStatusTimer;
    // Failover removals come in bursts: one rebuild 1 s after the last.
    QTimer m_failoverChannelTimer;
    QTimer m_reconnectTimer;
    QTimer m_heartbeatTimer;
    QTimer m_timelineNotifyTimer;
    QTimer m_timelineAutoUpdateTimer;
    QMutex m_timelineResultsMutex;
    std::deque<std::shared_ptr<ArdunAgentData::LongResponseData::TimelineInfoObj>> m_pendingTimelineResults;
    QMutex m_codecMutex;
    std::deque<std::shared_ptr<ArdunAgentData::LongResponseData::TimelineInfoObj>> m_pendingCodecInfos;
    QMutex m_timelineRequestsMutex;
    QSet<QString> m_pendingTimelineRequests;
    QMutex m_autoUpdateMutex;
    QStringList m_autoUpdateTimelineRequests;
    std::deque<CalendarNotice> m_calendarNotices; // under m_serverInfoMutex
    qint64 m_lastQueryStartMSec = 0;
    qint64 m_lastQueryEndMSec = 0;
    int m_renewalTimeoutMs = 15000;
    QFutureWatcher<std::pair<uint32_t, QString>>* m_renewalWatcher = nullptr;
    RenewFunction m_renew;

    // Watchdog.
    QThread* m_watchdogThread = nullptr;
    QTimer* m_watchdogTimer = nullptr;
    // Our calls to the watchdog thread (its timer's set-up and last stop).
    std::unique_ptr<sessionbox::ThreadCalls> m_watchdogCalls;
    std::atomic<qint64> m_guiStallTicks{0};
    mutable QMutex m_restoreMutex;
    QString m_restoreJSON;
    QMutex m_limitsMutex;
    WatchdogLimits m_limits;

    QString m_automationInstanceId;
    QString m_automationStartedAt;
    QString m_automationSecret;
    quint16 m_automationPort = 0;
    QPointer<QAutomationServer> m_automationServer;
    QPointer<ZoltWebSocketClient> m_agentLink;
    // What the automation permission check reads (access rights, known
    // objects, the grid's tiles); handed to every automation server.
    std::unique_ptr<QAutomationRightsSource> makeAutomationRightsSource();
    std::unique_ptr<QAutomationRightsSource> m_automationRights;
    std::unique_ptr<QQmlNetworkAccessManagerFactory> m_namFactory;
    // Shell state.
    bool m_justLoggedIn = false;
    std::atomic_bool m_isFederate{false}; // read by box threads
    qlonglong m_loginRequestID = 0;
    QString m_loginProfileGUID;
    bool m_isGuard = false;
    bool m_viewDataReady = false;
    bool m_isKeldrum = false;
    QString m_serverOSType;
    int m_defaultChannelIndex = -1;
    QPointer<QObject> m_deepSearch;
    QPointer<QObject> m_eventRuleModel;
    QPointer<QObject> m_localMultiServerControl;
    QSet<QString> m_reportedProxySwitch; // lids whose proxied URL was logged
    std::function<qint64()> m_logClock;  // tests fix the query window's end
    bool m_logQueryAnswered = false;     // an answer to the last queryLog arrived
    qint64 logClockNow() const;
    std::function<qint64()> m_uptimeClock;
    qint64 m_serverTimeUptime = 0;
    qint64 uptimeSeconds() const;
    int m_loadingLogCounter = -1; // one loading report in 180 is checked for the log
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxyConfig;
    static bool isSecretArgumentKey(const QString& key);
    bool mayEditViews() const;

    // ---- Recording-server objects (zoltdataservice_autonomies.cpp) ----
public:
    using ServiceSupportRecord = ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj;
    // The login-server object, null before the first server-information
    // update; the object of a listed server by guid; the listed objects in
    // box order.
    QArdunAutonomy* loginAutonomy() const;
    QArdunAutonomy* autonomyById(const QString& id) const;
    QList<QArdunAutonomy*> autonomyObjects() const;
    // supportExportByServer = whether any server object can export.
    void refreshSupportExportByServer();
    // From box threads: a server's service table for its object, and an
    // autonomy-list notice with its reason.
    void queueAutonomySupportService(const ServiceSupportRecord& list);
    void onAutonomyListNotice(int reason);
    // From box threads: a SIP notice entry, applied by onNotifySipInfo.
    void queueSipNotice(const ArdunAgentData::SipInfoObj& entry);
    // From box threads: a watermark notice for the watermark controller.
    void queueWatermarkNotice(const QString& commandID, const std::vector<ArdunAgentData::WatermarkChange>& changes);
    // The client machine's address as the session knows it.
    QString clientAddress() const { return m_localAddress; }

private:
    void setUpAutonomies();
    void wireAutonomy(QArdunAutonomy* a, bool withSpaceList);
    // Creates the login-server object on first use and refreshes it and its
    // service table from the session.
    void updateLoginAutonomy();
    // Session end: every object reset and deleted a second later.
    void releaseAutonomies();
    struct AutonomyState {
        QMap<QString, QArdunAutonomy*> table; // by guid
        QPointer<QArdunAutonomy> login;
        QMap<QString, ServiceSupportRecord> pendingSupport;
        QMutex queueMutex; // supportQueue
        std::deque<ServiceSupportRecord> supportQueue;
        std::deque<ArdunAgentData::SipInfoObj> sipQueue; // under queueMutex
        QTimer listTimer;
        QTimer statusTimer;
    } m_autonomies;

    // ---- Center proxy routing (zoltdataservice_routes.cpp) ----
public:
    // The route of an autonomy by its lid (or guid): through the Center's
    // autonomy proxy or direct. False outside a Center session.
    Q_INVOKABLE bool shouldRouteAutonomyViaProxy(QString lid) const;
    QString getAutonomyLidByChannelID(QString channelID);
    // Base URL of an autonomy's mount on the Center's reverse proxy; empty
    // for an empty lid or outside a Center session.
    Q_INVOKABLE QString getAutonomyBaseUrl(QString lid, bool webSocket) const;
    QString getAutonomyProxyWsUrl(const QString& lid) const;
    QString getAutonomyProxyApiPrefix(const QString& lid) const;
    // Re-evaluates every autonomy (after each autonomy list update): probes
    // the ones the Center sees as up, once per status.
    void refreshAutonomyRoutes();
    void applyForcedAutonomyProxy(bool on);
    void onForceAutonomyProxyChanged();
    void setAutonomyRoute(QString lid, bool useProxy);
    // Session reset: every table and set emptied, older probe answers dropped.
    void resetAutonomyRoutes();
    struct AutonomyProbeTimings {
        int probeTimeoutMs = 15000;
        int probeGuardMs = 15500;
        int retryMs = 8000;
        int reportMs = 2000;
    };
    // Tests shorten the intervals.
    void setAutonomyProbeTimings(const AutonomyProbeTimings& timings);
    // The decided routes: lid → through the proxy (true) or unreachable
    // without fallback (false); direct routes have no entry.
    QHash<QString, bool> autonomyRouteTable() const { return m_routes.table; }

private:
    void probeAutonomy(QString lid, QString name, QString ip, quint16 port, int epoch, bool isRetry);
    void onAutonomyProbeFinished(QString lid, QString name, QString ip, quint16 port, int epoch, bool isRetry,
                                 QNetworkReply* reply, QTimer* guard);
    void onAutonomyProbeRetryDue(QString lid, QString name, QString ip, quint16 port, int epoch);
    void applyAutonomyProbeResult(QString lid, QString name, QString ip, quint16 port, bool reachable,
                                  QString errorText, int httpStatus, int netError);
    void queueUnreachableAutonomyReport(QStringList names);
    void reportUnreachableAutonomies();
    void pushAutonomyOverrides(const QString& lid, bool forced);
    void clearAutonomyOverrides(const QString& lid);
    void forgetRoute(const QString& lid);
    bool routingActive() const;
    void routeLog(QtMsgType level, const QString& line);
    struct RouteState {
        QHash<QString, bool> table;
        QSet<QString> probed;
        QSet<QString> retryPending;
        QSet<QString> reportedUnreachable;
        QHash<QString, QString> pushedWsUrl;
        QHash<QString, int> centerStatus;
        int epoch = 0;
        QStringList pendingUnreachable;
        bool reportScheduled = false;
        QNetworkAccessManager* nam = nullptr; // owned by the service
        AutonomyProbeTimings timings;
    } m_routes;

    // ---- Log collection (zoltdataservice_logs.cpp) ----
public:
    // Points the box's agent dump logs at logDirPath/ArdunDmp, or ArdunCMSDmp
    // in a Center or local multi-server session; only while the client's log
    // file is active. Called right after a box is set up.
    void applyDumpLogSetting();
    // The server log's file name from the reply headers: what follows the
    // first "filename=" (quotes dropped), its last path component only.
    static QString serverLogFileName(const QList<QPair<QByteArray, QByteArray>>& headers);
    static constexpr int kServerLogTransferTimeoutMs = 120000;

private:
    int collectLogFiles(const QString& filePath, bool withClient, bool withServer,
                        const QPointer<ZoltDataService>& guard);
    void onServerLogDownloaded(QNetworkReply* reply);
    void onServerLogFinished(QNetworkReply* reply);
    struct LogCollectionState {
        std::atomic<bool> cancel{false};
        bool running = false;  // one saveLogFiles at a time
        QString serverLogPath; // the downloaded server log of the running call
        QPointer<QFile> serverLogFile;
    } m_logs;

    // ---- PTZ, tours, manual recording and bookmarks (zoltdataservice_ptz.cpp) ----
private:
    using CruisingPresets =
        std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>;
    // A tour as the channel showed it before a change, put back when the
    // server refuses the change.
    struct CruisingRestore {
        bool restore = false;
        bool enable = false;
        bool stopWhenPtzing = false;
        bool presets = false; // also the stop flag and the preset list
        ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo list;
    };
    // A PTZ move through the box: the result, or 1 without a channel or box
    // or after the time-out (worker threads) or at once (GUI thread).
    uint ptzPublicAPI(const std::function<uint32_t(IFederateBox*, uint32_t, std::string&)>& op,
                      const QString& channelID, int action);
    void stopAutoCruisingIfActive(const QString& channelID);
    void watchAutoCruising(const QString& channelID, bool enable, uint32_t requestId, QFuture<uint32_t> future,
                           const CruisingRestore& restore, bool silent);
    CruisingPresets m_pendingCruisingPresets;

    // ---- Session notices (zoltdataservice_notices.cpp) ----
public:
    // The Center user's "snt" code from the payload of a three-part session
    // token (standard or URL-safe Base64); a payload that cannot be read
    // clears it. A token that is itself a JSON object gives its own "snt".
    void parseSidTokenJson(const QString& token);
    QString sessionTokenCode() const;
    // Warns the signed-in user of an expiring password once a day, or
    // reports an expired one (0x960000BF).
    Q_INVOKABLE void updatePasswordInfo();
    // Tests fix "today" of the password warning.
    void setPasswordDateClock(std::function<QDate()> clock) { m_passwordDateClock = std::move(clock); }
    // Asks the e-map tree to show an e-map, its parent first.
    Q_INVOKABLE void locateToEmapTreeActiveItem(QString guid);
    // Test hooks of the interface tests.
    Q_INVOKABLE void testAllStreamInfosChanged();
    Q_INVOKABLE void removeChannelTest();

private:
    std::function<QDate()> m_passwordDateClock;

    // ---- AI service lists and face-profile stores (zoltdataservice_aiservices.cpp) ----
public:
    // The face-recognition (people-search) services: the login server's in a
    // direct session, else every server's in guid order.
    Q_INVOKABLE QVariantList getFaceServices();
    Q_INVOKABLE QVariantList getHumanServices();
    // The face services grouped into profile stores, one map each.
    Q_INVOKABLE QVariantList getFaceProfileStores();

private:
    QVariantList aiServices(QVariantList (QArdunAutonomy::*list)() const);

    // ---- Background tasks (zoltdataservice_tasks.cpp) ----
    // One flat list of long-running jobs: system tasks of the server, smart
    // searches, server exports, time-lapse videos and local exports; newest
    // on top, indexed by task guid (one entry per guid). GUI thread only.
    Q_PROPERTY(QObject* bgTaskModel READ bgTaskModel WRITE setBgTaskModel NOTIFY bgTaskModelChanged)

public:
    QObject* bgTaskModel() const;
    // A tree model of QML's replaces the pointer (the old one is not
    // deleted); anything else is ignored.
    void setBgTaskModel(QObject* model);
    TreeModel* backgroundTaskModel() const { return m_bgTaskModel; }
    // Entries not yet finished (NotStarted or Ongoing).
    int unfinishedTaskNum() const;
    BackgroundTaskObject* backgroundTask(const QString& guid) const { return m_backgroundTasks.value(guid); }
    Q_INVOKABLE void updateSearchResult(QString taskid, QString status, int progress);
    Q_INVOKABLE void updateExportByServerResult(QString taskid, QString fileName, QString exportPath, double totalSize,
                                                int state, int progress, int errorCode);
    Q_INVOKABLE void onTimelapseListTasksResult(QJsonObject result);
    Q_INVOKABLE void onTimelapseCurrentTaskResult(QJsonObject result);
    Q_INVOKABLE void parseAndUpdateTimelapseTask(QJsonObject taskJson);
    Q_INVOKABLE void updateSystemTask(QString guid, QString name, QString type, int remainTime, int progress);
    Q_INVOKABLE void removeBgTask(QString guid);
    Q_INVOKABLE void updateExportByServerTask(QString guid, QString channelID, int streamID, QString account,
                                              int recType, QString filePrefix, QString fileName, QString exportPath,
                                              double totalSize, QDateTime startTime, QDateTime endTime,
                                              QDateTime createdTime, int state, int progress);
    Q_INVOKABLE void removeExportByServerTask(QString guid);
    Q_INVOKABLE void addExportByServerTask(ArdunAgentData::RealtimeEvent::ExportByServerResultObj obj);
    Q_INVOKABLE void updateTimelapseTask(QString guid, QString serverTaskId, QString channelID, int streamId,
                                         int timeCompressRatio, QString outputPath, QString outputFilename,
                                         QDateTime startTime, QDateTime endTime, QDateTime createdTime, int state,
                                         int progress, QString failureReason = "");
    Q_INVOKABLE void removeTimelapseTask(QString guid);
    Q_INVOKABLE void startTimelapseDownload(QString guid, QString localPath);
    Q_INVOKABLE void addSearchTask(QString guid, QString channelID, int streamID, QDateTime startTime,
                                   QDateTime endTime);
    Q_INVOKABLE void updateSearchTask(QString guid, QString channelID, int streamID, QDateTime startTime,
                                      QDateTime endTime, QDateTime createdTime, int state, int progress, int resultnum,
                                      int searchType, QString data, QString processor = "");
    Q_INVOKABLE void removeSearchTask(QString guid);
    Q_INVOKABLE void setIntermediateState(QString guid, int state);
    // Guids of the search tasks of one server (all servers for an empty guid).
    QStringList getSearchTaskObjects(const QString& autonomyGuid) const;
    // Marks the search tasks of one server; tasks still running on a server
    // that went offline become errors.
    void markSearchTasksServerOffline(const QString& autonomyGuid, bool online);
    // Drops finished, failed and cancelled local exports.
    void clearAllFinishedTasks();
    // Drops every entry (logout).
    void clearBackgroundTasks();
    // The time-lapse service client whose list, current-task and download
    // signals feed the time-lapse entries; it is polled while a task runs.
    void setTimelapseApi(QObject* api);
    // The task state of a time-lapse service state text (case-sensitive).
    static int timelapseStateToTaskState(const QString& state);

    // Lists a new entry on top and indexes it (the service's child or not,
    // owned by native code); an entry already indexed under its guid loses
    // its row and is deleted a second later. The local export queue lists
    // its tasks this way.
    void addBackgroundTask(BackgroundTaskObject* task);
    // Takes an entry out of the list and the index without deleting it (the
    // local export queue deletes its own tasks once they are not running).
    void takeBackgroundTask(BackgroundTaskObject* task);
    // The address the login resolved a host name to ("" when none).
    QString resolvedHostAddress(const QString& host) const { return m_resolvedHostAddresses.value(host); }

private:
    // Removes the entry of the kind ("" any) with this guid from the model
    // and the index; deleted a second later. False when there was none.
    bool removeTaskEntry(const QString& guid, const QString& kind);
    template <typename T> T* taskOfKind(const QString& guid) const
    {
        return qobject_cast<T*>(m_backgroundTasks.value(guid));
    }
    TreeModel* m_bgTaskModel = nullptr;
    QMap<QString, BackgroundTaskObject*> m_backgroundTasks;
    QString m_downloadingTimelapseGuid;
private slots:
    void onTimelapseDownloadProgress(qint64 received, qint64 total);
    void onTimelapseDownloadFinished(const QString& localPath);
    void onTimelapseDownloadFailed(const QString& errorMessage);

private:
    // ---- The rest of the QML interface ----
    // Members of screens and features that are not built yet: properties hold
    // their signed-out values, methods return their failure value
    // (zoltdataservice_interface.cpp). Whoever builds one moves it out of
    // this block.
    Q_PROPERTY(bool agentConnected READ agentConnected NOTIFY agentConnectedChanged)
    Q_PROPERTY(QObject* sortedCameraModel READ sortedCameraModel CONSTANT)
    Q_PROPERTY(QObject* sortedFolderModel READ sortedFolderModel CONSTANT)
    Q_PROPERTY(QObject* sortedViewModel READ sortedViewModel CONSTANT)
    Q_PROPERTY(QQmlListProperty<QObject> autonomyList READ autonomyList NOTIFY autonomyListChanged)
    Q_PROPERTY(QStringList sequentialViewList READ sequentialViewList NOTIFY sequentialViewListChanged)
    Q_PROPERTY(QObject* searchManager READ searchManager NOTIFY searchManagerChanged)
    Q_PROPERTY(QObject* proVodizFailoverInfo READ proVodizFailoverInfo NOTIFY proVodizFailoverInfoChanged)
    Q_PROPERTY(QObject* userActionLog READ userActionLog NOTIFY userActionLogChanged)
    Q_PROPERTY(QObject* watermarkControl READ watermarkControl NOTIFY watermarkControlChanged)
    Q_PROPERTY(QObject* timelapseApi READ timelapseApi CONSTANT)
    Q_PROPERTY(QObject* sipInfo READ sipInfo WRITE setSipInfo NOTIFY sipInfoCahnged)
    Q_PROPERTY(int serverCpuUsage READ serverCpuUsage NOTIFY serverCpuUsageChanged)
    Q_PROPERTY(int serverAvailableMemoryInMB READ serverAvailableMemoryInMB NOTIFY serverAvailableMemoryInMBChanged)
    Q_PROPERTY(int serverTotalMemoryInMB READ serverTotalMemoryInMB NOTIFY serverTotalMemoryInMBChanged)
    Q_PROPERTY(QString screenLinkSecret READ screenLinkSecret NOTIFY screenLinkSecretChanged)

public:
    bool agentConnected() const { return m_iface.agentConnected; }
    QObject* sortedCameraModel() const { return m_iface.sortedCameraModel; }
    QObject* sortedFolderModel() const { return m_iface.sortedFolderModel; }
    QObject* sortedViewModel() const { return m_iface.sortedViewModel; }
    QQmlListProperty<QObject> autonomyList() { return QQmlListProperty<QObject>(this, &m_iface.autonomyList); }
    QStringList sequentialViewList() const { return m_iface.sequentialViewList; }
    QObject* searchManager() const { return m_iface.searchManager; }
    QObject* proVodizFailoverInfo() const { return m_iface.proVodizFailoverInfo; }
    QObject* userActionLog() const { return m_iface.userActionLog; }
    QObject* watermarkControl() const { return m_iface.watermarkControl; }
    QObject* timelapseApi() const { return m_iface.timelapseApi; }
    QObject* sipInfo() const { return m_iface.sipInfo; }
    void setSipInfo(QObject* value);
    // The owner of the search controls (the licence-plate control among them).
    void setSearchManager(QObject* value);
    int serverCpuUsage() const { return m_iface.serverCpuUsage; }
    int serverAvailableMemoryInMB() const { return m_iface.serverAvailableMemoryInMB; }
    int serverTotalMemoryInMB() const { return m_iface.serverTotalMemoryInMB; }
    Q_INVOKABLE void updateAutonomyList();
    Q_INVOKABLE void updateAutonomyStatus();
    Q_INVOKABLE void updateAutonomySupportService();
    Q_INVOKABLE void onNotifyLoaclMultiViewChanged();
    Q_INVOKABLE void onNotifyStreamChange();
    Q_INVOKABLE void onViewManagementRightChanged();
    Q_INVOKABLE void onEmapManagementRightChanged();
    Q_INVOKABLE void onOpenORVFinished(QObject* socket);
    Q_INVOKABLE void onNotifyFailoverSpareDataReady();
    Q_INVOKABLE void onNotifyProVodizFailoverStatus();
    Q_INVOKABLE void onNotifySipInfo();
    Q_INVOKABLE void onQueryFailOverHistoryCompleted(std::shared_ptr<ArdunAgentData::FailoverHistroyData> spResult);
    Q_INVOKABLE void onQueryFailoverGroupStatusCompleted(std::shared_ptr<ArdunAgentData::FailOverGroup> statusData);
    Q_INVOKABLE void sleep(long milliseconds);
    Q_INVOKABLE bool isNetworkOnline();
    Q_INVOKABLE bool isGuardStatusTimerActive();
    Q_INVOKABLE void triggerActionIconRequest(QString guid, QString channelID, QString method, QString url,
                                              QString contentType, QString body, QString headersJson = "");
    Q_INVOKABLE void createSubwinProcess(int);
    // The secret of the display link with the secondary process: in the main
    // process a fresh one for each secondary started (handed to it in the
    // environment variable ORV_SCREEN_LINK_KEY), in the secondary the one it
    // was given; empty before either.
    QString screenLinkSecret();
    Q_INVOKABLE QString getUserEmail();
    Q_INVOKABLE QString getUserAssistPanelAccount();
    Q_INVOKABLE void checkDmpFileAndProcess();
    Q_INVOKABLE void openAssistPanel();
    // The problem-report program's launch URL, as openAssistPanel starts it
    // and as the agent link's boot message hands it on.
    Q_INVOKABLE QString buildAssistPanelLaunchUrl();
    Q_INVOKABLE QString getClientRestoreParam();
    Q_INVOKABLE void openORVPlayback(QString channelID);
    Q_INVOKABLE void openPairedGuardWebPage();
    Q_INVOKABLE void openGuardWebPage();
    Q_INVOKABLE void openORVProWebPage();
    Q_INVOKABLE void openUrl(QString path, QString argument = "");
    Q_INVOKABLE void closeBrowser();
    // The browser program's process (started only on a NAS display); its
    // output is logged and its end raises browserClosed.
    QProcess& browserProcess() { return m_browserProcess; }
    // The network-change step: a local multi-server session marks every
    // server offline when the network goes (not on a NAS display), and asks
    // for the servers' status again when it comes back.
    void onReachabilityChanged(bool online);
    // The lengths of the notice queues the box threads fill, by name (any
    // thread; for diagnosis).
    QMap<QString, int> pendingNoticeCounts();
    Q_INVOKABLE void downloadClientInstaller();
    Q_INVOKABLE void downloadORVClientInstaller(QString guid);
    Q_INVOKABLE QObject* getAutonomy(QString autonomyID) const;
    Q_INVOKABLE QObject* getLoginAutonomy() const;
    Q_INVOKABLE QObject* getAutonomyByChannelID(QString channelID);
    Q_INVOKABLE QString getAutonomyGuid(QString autonomySn);
    Q_INVOKABLE QObject* getSpareAutonomyByChannelID(QString channelID);
    Q_INVOKABLE QString formatAutonomyProxyPrefix(QString lid, QString autonomyPrefix) const;
    // The signed-in user's access rights (owned here; never null).
    Q_INVOKABLE QArdunAccessRight* getArdunAccessRight() const { return m_accessright; }
    Q_INVOKABLE QString addViewFromDewarpedLayout(QString channelID, QString dewarpedViewType, int mountType);
    Q_INVOKABLE QStringList channelIDsInAnyView() const;
    Q_INVOKABLE QStringList channelIDsInAnyEmap() const;
    Q_INVOKABLE bool hasUnplacedInView() const;
    Q_INVOKABLE bool hasUnplacedInEmap() const;
    Q_INVOKABLE QString addEMap(QString name, QString source, bool keepAspectRatio, QString description);
    Q_INVOKABLE QString addOsmEMap(QString name, QString description);
    Q_INVOKABLE void renameEMap(QString id, QString name);
    Q_INVOKABLE bool saveEMap(QString id);
    Q_INVOKABLE bool saveEMapIcons(QString id);
    Q_INVOKABLE void removeEMap(QString id);
    Q_INVOKABLE void recheckEmapCameraIconIsInEmap();
    Q_INVOKABLE QString getEventNameById(int id);
    // How long a PTZ command is waited for before it is given up.
    static constexpr int kPtzTimeoutMs = 6000;
    Q_INVOKABLE uint ptzControl(QString channelID, int iPTZCommand);
    Q_INVOKABLE uint PTZStartMove(QString channelID, PTZcommand::NVR_PTZ_ACTION ePTZCommand);
    Q_INVOKABLE uint PTZStopMove(QString channelID, PTZcommand::NVR_PTZ_ACTION ePTZCommand);
    Q_INVOKABLE void ptzGoToPos(QString channelID, int xAxis, int yAxis);
    Q_INVOKABLE void ptzGoToPreset(QString channelID, int presetIndex);
    Q_INVOKABLE void ptzGoHome(QString channelID);
    Q_INVOKABLE void ptzEnableAutoCruising(QString channelID, bool enable, bool silent = false);
    Q_INVOKABLE void clearAutoCruisingPresetList();
    Q_INVOKABLE void addAutoCruisingPresetList(bool snapshot, int presetIndex, int interval);
    Q_INVOKABLE void setAutoCruisingPresetList(QString channelID, bool enable, bool stopWhenPTZing);
    Q_INVOKABLE void enableManualRecording(QString channelID, bool enable);
    Q_INVOKABLE void enableAllManualRecording(bool enable);
    Q_INVOKABLE bool isQueryingTimelineDebug();
    Q_INVOKABLE void addBookmark(QString channelID, qlonglong tmiestamp, QString name, QString description);
    Q_INVOKABLE void removeBookmark(QString bookmarkID, QString channelID);
    Q_INVOKABLE bool isServiceSupported(QString serviceName, QString functionName, QString capabilityName);
    Q_INVOKABLE bool isAnyAutonomyServiceSupported(QString serviceName, QString functionName, QString capabilityName);
    Q_INVOKABLE bool isServiceSupportedByChannelID(QString channelID, QString serviceName, QString functionName,
                                                   QString capabilityName);
    Q_INVOKABLE bool isAnyAutomonyTookover();
    Q_INVOKABLE QString getTookoverSpareName(QString activeAutomonyGUID);
    Q_INVOKABLE QString getTookoverSpareNameByChannelID(QString channelID);
    Q_INVOKABLE QObject* getSIPInfo();
    Q_INVOKABLE void sipTest();
    Q_INVOKABLE int saveLogFiles(QString filePath, bool withClient, bool withServer);
    Q_INVOKABLE void doCancelGetLogs();

signals:
    void userIDChanged();
    void deviceIDChanged();
    void useZidLoginChanged();
    void connectingMethodChanged();
    void agentConnectedChanged();
    void bgTaskModelChanged();
    void autonomyListChanged();
    void sequentialViewListChanged();
    void searchManagerChanged();
    void proVodizFailoverInfoChanged();
    void userActionLogChanged();
    void watermarkControlChanged();
    void sipInfoCahnged();
    void serverCpuUsageChanged();
    void serverAvailableMemoryInMBChanged();
    void serverTotalMemoryInMBChanged();
    void serverRedirectProbed(qlonglong requestID, bool redirected, bool newUseSSL, QString newHost, int newPort);
    void relayDisconnectTimer90sLeft();
    void relayDisconnectTimerTimeout();
    void automationLogoutRequested(QString nextLoginProfileGUID);
    void subwinClosed();
    void screenLinkSecretChanged();
    void notifyChannelData();
    void notifyChannelStatusData();
    void notifyPTZInfoUpdate();
    void notifyFisheyeSupportTable();
    void autonomyStatusChanged();
    void autonomyFailoverStatusChanged();
    void autonomySupportServiceChanged();
    void spaceListUpdated();
    void supportServicesChanged();
    void unreachableAutonomiesNoFallback(QStringList autonomyDisplayNames);
    void autonomyProxyRouteChanged(QString lid, bool useProxy);
    void filterChanged();
    void sortCameraList();
    void addChannel(QString autonomyID);
    void editChannel(QString channelID);
    void editEvent(QString channelID);
    void editAITask(QString channelID);
    void notifyRemoveView(QString viewID, QString parentID);
    void recoveryViewParentGUID(QString viewID, QString currentParentGUID, QString originalParentGUID);
    void localMultiServerViewUpdated();
    void notifyEMapAdd();
    void notifyEMapRemove();
    void notifyEMapUpdate();
    void notifyEMapRename();
    void notifyEMapData();
    void notifyEMapLoacte(QString targetGuid);
    void emapSaveFailed(QString id, uint code);
    void queryTimelineFailed();
    void ptzAutoCruisingFailed(QString channelID, bool enable, uint errorCode);
    void showHEVCMsg();
    void logChanged();
    void queryLogStarted();
    void notifyTimeZoneAlert(QString msg, bool mustShow);
    void exportByServerTaskErrorObj(ExportByServerTaskObject* obj);
    void timelapseDownloadFinished(QString localPath);
    void timelapseDownloadFailed(QString errorMessage);
    void searchTaskChanged(QString channelID);
    void unfinishedTaskNumChanged();
    void faceServiceChanged();
    void humanServiceChanged();
    void humanServiceCapabilityChanged();
    void activeServiceFaceDetect(QString subject, QString channelID, bool isRegistered, QString profileID,
                                 QString profileName, QString profileKey, QString resultID, double score, QRectF box,
                                 double time, QString json);
    void faceImageDownloaded(QString resultID);
    void actionIconRequestFinished(QString guid, bool success, int httpStatus, QString error);
    void dmpFileEmpty();
    void dmpDialogLoaded();
    void dmpFileExisted();
    void dmpFileUploadNotify(int notifyType, int progress);
    void ticketIDNotify(QString id);
    void userCancelUploadDmp();
    void showDialog();
    void hideDialog();
    void cancelGetLogs();
    void openORVError();
    void browserClosed();

private:
    // ---- Server configuration (../serverconfig) ----
    // Each operation sends one request to the server `autonomyID` names (the
    // login server when empty) and answers once through its signal, on the
    // GUI thread; nothing is retried, queued or cancelled.
    Q_PROPERTY(bool isArmModel READ isArmModel NOTIFY isArmModelChanged)

public:
    // Whether the login server runs on an ARM platform (written by
    // fetchPlatformInfo's reply only).
    bool isArmModel() const { return m_isArmModel; }
    Q_INVOKABLE void fetchEventRules(QString autonomyID = "");
    Q_INVOKABLE void fetchEventRule(QString ruleGuid, QString purpose, QString autonomyID = "");
    Q_INVOKABLE void createEventRule(QVariantMap ruleData, QString autonomyID = "");
    Q_INVOKABLE void updateEventRule(QString ruleGuid, QVariantMap ruleData, QString autonomyID = "");
    Q_INVOKABLE void deleteEventRule(QString ruleGuid, QString autonomyID = "");
    Q_INVOKABLE void deleteEventRules(QStringList ruleGuids, QString autonomyID = "");
    Q_INVOKABLE void setEventRuleEnabled(QString ruleGuid, bool enabled, QString autonomyID = "");
    Q_INVOKABLE void fetchEventCapability(QString autonomyID = "", bool forceRefresh = false);
    Q_INVOKABLE void fetchCameraCapability(QString autonomyID = "");
    Q_INVOKABLE void fetchCapabilities(QString autonomyID = "");
    Q_INVOKABLE void clearCameraCapabilityCache();
    Q_INVOKABLE QVariantList getCamerasByCapability(QString capType);
    Q_INVOKABLE bool hasCapabilityCamera(QString capKeys);
    Q_INVOKABLE QVariantMap getPreRecording(QString cameraGuid) const;
    Q_INVOKABLE void setPrePostRecording(QString autonomyID, QString cameraGuid, int preRecSec, int postRecSec);
    Q_INVOKABLE QString getCameraDirectUrl(QString channelId);
    Q_INVOKABLE QString getCameraProxyUrl(QString channelId);
    Q_INVOKABLE QString getCameraPelmoraStationUrl(QString channelId, QString browserType);
    Q_INVOKABLE void fetchSchedules(QString autonomyID = "");
    Q_INVOKABLE void fetchSchedule(QString profileGuid, QString autonomyID = "");
    Q_INVOKABLE void createSchedule(QVariantMap profileData, QString autonomyID = "");
    Q_INVOKABLE void updateSchedule(QString profileGuid, QVariantMap profileData, QString autonomyID = "");
    Q_INVOKABLE void deleteSchedule(QString profileGuid, QString autonomyID = "");
    Q_INVOKABLE void fetchEventUrlInfo(QString autonomyID = "");
    Q_INVOKABLE void fetchCloudUrl(QString autonomyID = "");
    Q_INVOKABLE void fetchNotificationUsers(QString autonomyID = "");
    Q_INVOKABLE void fetchPushNotificationDevices(QString autonomyID = "");
    Q_INVOKABLE void fetchSmsProviders(QString autonomyID = "");
    Q_INVOKABLE void createSmsProvider(QString providerName, QString urlScheme, QString autonomyID = "");
    Q_INVOKABLE void updateSmsProvider(int vol, QString providerName, QString urlScheme, QString autonomyID = "");
    Q_INVOKABLE void deleteSmsProvider(int vol, QString autonomyID = "");
    Q_INVOKABLE void testSmtp(QVariantMap params, QString autonomyID = "");
    Q_INVOKABLE void testSms(QVariantMap params, QString autonomyID = "");
    Q_INVOKABLE void fetchUrlConfigs(QString autonomyID = "");
    Q_INVOKABLE void fetchUrlConfig(QString guid, QString autonomyID = "");
    Q_INVOKABLE void createUrlConfig(QString name, QString url, QString method, QString auth, QString username,
                                     QString password, QString autonomyID = "");
    Q_INVOKABLE void updateUrlConfig(QString guid, QString name, QString url, QString method, QString auth,
                                     QString username, QString password, QString autonomyID = "");
    Q_INVOKABLE void deleteUrlConfig(QString guid, QString autonomyID = "");
    Q_INVOKABLE void checkUrlConfigName(QString name, QString excludeGuid, QString requestId, QString autonomyID = "");
    Q_INVOKABLE void checkUrlConfigRef(QString guid, QString currentActionId, QString autonomyID = "");
    Q_INVOKABLE void checkEventUrlUsed(QString urlName, QString urlToken, QString ruleGuid, QString autonomyID = "");
    Q_INVOKABLE void testCustomActionUrl(QVariantMap params, QString autonomyID = "");
    Q_INVOKABLE void fetchPlatformInfo(QString autonomyID = "");
    Q_INVOKABLE QString getNasOriginUrl() const;

signals:
    void isArmModelChanged();
    void platformInfoFetched(bool success);
    void eventRulesFetched(bool success, QString errorMessage);
    void eventRuleExistenceChecked(bool exists, QString ruleGuid, QString purpose, QString errorMessage);
    void eventRuleCreated(bool success, QString ruleGuid, QString errorMessage);
    void eventRuleUpdated(bool success, QString ruleGuid, QString errorMessage);
    void eventRuleDeleted(bool success, QString ruleGuid, QString errorMessage);
    void eventRuleEnabledChanged(bool success, QString ruleGuid, bool enabled, QString errorMessage);
    void eventCapabilityFetched(bool success);
    void cameraCapabilityFetched(bool success);
    void capabilitiesFetched(bool success);
    void prePostRecordingSet(bool success, QString cameraGuid, int preRecSec, int postRecSec);
    void schedulesFetched(bool success, QVariantList profiles, QString errorMessage);
    void scheduleFetched(bool success, QVariantMap profile, QString errorMessage);
    void scheduleCreated(bool success, QString profileGuid, QString errorMessage);
    void scheduleUpdated(bool success, QString profileGuid, QString errorMessage);
    void scheduleDeleted(bool success, QString profileGuid, QString errorMessage);
    void eventUrlInfoFetched(bool success, QVariantMap info, QString errorMessage);
    void cloudUrlFetched(bool success, QString cloudUrl, QString errorMessage);
    void notificationUsersReady(bool success, QVariantList users, QString errorMessage);
    void pushNotificationDevicesFetched(bool success, QVariantList devices, QString errorMessage);
    void smsProvidersFetched(bool success, QVariantList providers, QString errorMessage);
    void smsProviderCreated(int vol);
    void smsProviderUpdated();
    void smsProviderDeleted();
    void smsProviderOperationFailed(QString errorMessage);
    void testSmtpFinished(bool success, QString errorMessage);
    void testSmsFinished(bool success, QString errorMessage);
    void urlConfigsFetched(bool success, QVariantList configs, QString errorMessage);
    void urlConfigFetched(bool success, QVariantMap config, QString errorMessage);
    void urlConfigCreated(QString guid);
    void urlConfigUpdated();
    void urlConfigDeleted();
    void urlConfigOperationFailed(QString errorMessage);
    void urlConfigNameChecked(QString requestId, bool success, bool exist);
    void urlConfigRefChecked(QString guid, bool isUsed);
    void eventUrlUsedChecked(bool hasConflict, QStringList conflictRuleNames, QString errorMessage);
    void testCustomActionUrlFinished(bool success, QString errorMessage);

public:
    // The capability cache as merged so far (read by tests and diagnostics).
    QJsonObject capabilityCache() const { return m_capabilities.cache; }

private:
    // ---- Server configuration (../serverconfig) ----
    // The capability cache the event and camera halves merge into (one for
    // the whole data service) and the dual fetch's flags; the session reset
    // empties both and drops the listeners and replies of the ended session.
    struct CapabilityState {
        QJsonObject cache;
        bool eventDone = false;
        bool cameraDone = false;
        bool eventOk = false;
        bool cameraOk = false;
        quint64 epoch = 0;
        QList<QMetaObject::Connection> listeners;
    } m_capabilities;
    void sendCapabilityRequest(bool eventHalf, const QString& autonomyID, bool forceRefresh);
    void finishCapabilityReply(QNetworkReply* reply, bool eventHalf, quint64 epoch);
    void capabilityDualFetchCheck();
    void resetCapabilitiesForSession();
    bool m_isArmModel = false;

private:
    // Requests to the local web plug-in to open a playback page, each until
    // its exchange ends (or until logout for one that never answers).
    QList<ORVWebSocketClient*> m_orvWebSocketClients;
    struct InterfaceState {
        bool agentConnected = false;
        QObject* sortedCameraModel = nullptr;
        QObject* sortedFolderModel = nullptr;
        QObject* sortedViewModel = nullptr;
        QList<QObject*> autonomyList;
        QStringList sequentialViewList;
        QObject* searchManager = nullptr;
        QObject* proVodizFailoverInfo = nullptr;
        QObject* userActionLog = nullptr;
        QObject* watermarkControl = nullptr;
        QObject* timelapseApi = nullptr;
        QObject* sipInfo = nullptr;
        int serverCpuUsage = 0;
        int serverAvailableMemoryInMB = 0;
        int serverTotalMemoryInMB = 0;
    } m_iface;
};
