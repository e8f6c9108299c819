#pragma once

// The local multi-server mode: the members of a group login profile (or the
// rows of the flat member table) served as one session by the local
// multi-server box (box type 8). Entering the mode obtains the box, prepares
// the members (account tokens refreshed once per account, relay ports for
// account-relayed members, plain-HTTP members probed for a forced HTTPS
// upgrade) and then hands them to the box; the box's per-member sign-in
// results come back as localMultiServerNotify. The control also keeps the
// views and e-maps of the mode in the login profile, since no server holds
// them, and waits for the members' own views on their first sign-in.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class IFederateBox;
class IFederateBoxNotify;
class ILocalMultiServerManager;
struct LocalMultiServerNotice;
#include "serverdata/autonomylist.h"
#include "serverdata/useraddedresource.h"

namespace ArdunAgentData {
struct ProxyConfig;
}

class QLocalMultiServerControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLocalMultiServer READ isLocalMultiServer NOTIFY isLocalMultiServerChanged)
    Q_PROPERTY(bool remoteViewSyncFinished READ remoteViewSyncFinished NOTIFY remoteViewSyncFinishedChanged)
    Q_PROPERTY(bool overMaxServerCount READ overMaxServerCount NOTIFY overMaxServerCountChanged)
    Q_PROPERTY(bool isAlreadyAutoReloadedView READ isAlreadyAutoReloadedView WRITE setIsAlreadyAutoReloadedView NOTIFY
                   isAlreadyAutoReloadedViewChenged)
public:
    // Results of the add form (0 to 3) and the member notice codes of the
    // box. QML reads them as QLocalMultiServerControl.<name>; the notice
    // codes travel as int, so they are listed here as the int they become.
    enum ADD_SERVER_RESULT : int {
        ADD_SERVER_SUCCESS = 0,
        ADD_SERVER_FAILED = 1,
        ADD_SERVER_FAILED_PLATFORM_INCORRECT = 2,
        ADD_SERVER_NEED_2_STEP_AUTH = 3,
        ARDCLT_MULTI_SERVER_LOGIN_OK = int(0xD2900000),
        ARDCLT_MULTI_SERVER_LOGIN_FAIL = int(0xD2900001),
        ARDCLT_MULTI_SERVER_LOGIN_NEED_2_STEP = int(0xD2900002),
        ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR = int(0xD2900003),
        ARDCLT_MULTI_SERVER_ADD_SERVER_OVER_MAX = int(0xD2900004),
        ARDCLT_MULTI_SERVER_PLATFORM_CHANGED = int(0xD2900005),
        ARDCLT_MULTI_SERVER_ORV_NOT_INSTALL_ENABLE = int(0xD2900006),
        ARDCLT_MULTI_SERVER_NETWORK_CONNECTFAIL = int(0xD2900007),
        ARDCLT_MULTI_SERVER_AUTH_DATA_RESPONSEFALSE = int(0xD2900008),
    };
    Q_ENUM(ADD_SERVER_RESULT)

    using Member = ArdunAgentData::AutonomyList::AutonomyListObj;
    using MemberPtr = std::shared_ptr<Member>;
    using MemberList = std::shared_ptr<ArdunAgentData::AutonomyList>;
    // One redirect probe's answer: redirected, newUseSSL, newHost, newPort.
    using ProbeReply = std::function<void(bool, bool, QString, int)>;

    // What the control needs of the data service that owns it. The data
    // service fills it when it makes the control; each member may be empty
    // (then the step it serves is skipped, or a default below is used).
    struct Host {
        // The session's box, and its release (access rights reset first).
        std::function<IFederateBox*()> currentBox;
        std::function<void()> releaseBox;
        std::function<IFederateBox*()> makeBox;      // default: the factory's type 8
        std::function<void(IFederateBox*)> adoptBox; // the box becomes the session's box
        std::function<void()> clearStopped;          // a new login may run
        std::function<void()> resetFailoverHistory;
        std::function<IFederateBoxNotify*()> notify; // the data service as box notify
        std::function<void()> loadProxyConfig;       // also hands it to the session's box
        std::function<void()> applyDumpSetting;      // the dump folder and flag
        // The redirect probe of a plain-HTTP member (secure off, not a
        // Center); its reply comes exactly once, on the GUI thread.
        std::function<void(const QString& host, int port, ProbeReply)> probe;
        // Logged in, quick data, view and e-map data ready.
        std::function<void()> setReady;
        std::function<QString(const QString&)> serverOfChannel; // server guid recording a channel
        std::function<QString()> loginProfileGUID;              // the session's login profile
        std::function<QString()> userName;                      // the session's user
        // The stored views and e-maps become the session's (queued rebuild).
        std::function<void(std::shared_ptr<ArdunAgentData::UserAddedResource::View>)> setViews;
        std::function<void(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap>)> setEMaps;
        std::function<void(const QString& serverID)> queryLog;
        // A server object of the session has this address.
        std::function<bool(const QString& ip)> serverExists;
        // Account token refresh and relay ports; both block, so they run on
        // the thread pool. Defaults: the account manager and relay manager.
        std::function<QStringList(const QString& userID, const QString& accessToken, const QString& refreshToken)>
            refreshToken;
        std::function<int(const QString& deviceID, const QString& accessToken, int remotePort,
                          const QString& cloudDeviceName)>
            openRelayPort;
        // Local time now (tests move it).
        std::function<QDateTime()> now;
    };
    static constexpr int kRetryResetIntervalMs = 3600000;
    static constexpr int kLogQueryIntervalMs = 3000;
    static constexpr uint kMaxServerCount = 10;

    explicit QLocalMultiServerControl(QObject* parent = nullptr);
    ~QLocalMultiServerControl() override;

    void setHost(Host host) { m_host = std::move(host); }
    // The log-query step (3000 ms; tests shorten it).
    void setLogQueryIntervalMs(int ms) { m_logQueryIntervalMs = ms; }

    bool isLocalMultiServer() const { return m_isLocalMultiServer; }
    bool overMaxServerCount() const { return m_overMaxServerCount; }
    bool isAlreadyAutoReloadedView() const { return m_isAlreadyAutoReloadedView; }
    void setIsAlreadyAutoReloadedView(bool on);
    // The mode's box while the mode is on; null otherwise or once released.
    ILocalMultiServerManager* box() const;
    // Between obtaining the box and handing it the members (probes and
    // relay ports still out).
    bool entering() const { return m_entering; }

    // Enters the mode for a group login profile, or for the flat member
    // table when the GUID is empty. False when no box could be obtained (the
    // mode stays off); the members reach the box once they are prepared.
    Q_INVOKABLE bool enterLocalMultiServerMode(const QString& profileGUID);
    Q_INVOKABLE bool enterLocalMultiServerMode() { return enterLocalMultiServerMode(QString()); }
    void setLocalMultiServer(bool on);
    // Leaves the mode and clears what the login kept (also at logout).
    Q_INVOKABLE void leaveLocalMultiServerMode();

    // A flat-table member stored and handed to the box; refused while the
    // table is full, unless an existing row is edited.
    Q_INVOKABLE void addLocalMultiServer(const QString& ip, uint port, bool ssl, const QString& userName,
                                         const QString& password, const QString& fw_web_ui_prefix,
                                         const QString& fw_build_date, const QString& fw_version,
                                         const QString& server_model, const QString& server_name,
                                         const QString& twoStepCode, bool editMode);
    Q_INVOKABLE void addLocalMultiServer(const QString& ip, uint port, bool ssl, const QString& userName,
                                         const QString& password, const QString& fw_web_ui_prefix,
                                         const QString& fw_build_date, const QString& fw_version,
                                         const QString& server_model, const QString& server_name,
                                         const QString& twoStepCode)
    {
        addLocalMultiServer(ip, port, ssl, userName, password, fw_web_ui_prefix, fw_build_date, fw_version,
                            server_model, server_name, twoStepCode, false);
    }
    Q_INVOKABLE void addLocalMultiServer(const QString& ip, uint port, bool ssl, const QString& userName,
                                         const QString& password, const QString& fw_web_ui_prefix,
                                         const QString& fw_build_date, const QString& fw_version,
                                         const QString& server_model, const QString& server_name)
    {
        addLocalMultiServer(ip, port, ssl, userName, password, fw_web_ui_prefix, fw_build_date, fw_version,
                            server_model, server_name, QString(), false);
    }
    // A profile member joining the running mode: the same as signing it in.
    Q_INVOKABLE bool addLocalMultiServer(const QString& profileGUID, const QString& memberGUID);
    // (Re)loads one profile member and hands it to the box (a relayed member
    // after its relay port, which is opened on the thread pool).
    Q_INVOKABLE bool loginSelectedLocalMultiServer(const QString& profileGUID, const QString& memberGUID);
    // The member leaves the profile and the box.
    Q_INVOKABLE bool removeLocalMultiServer(const QString& profileGUID, const QString& memberGUID);
    Q_INVOKABLE void removeAllLocalMultiServerConfig();
    Q_INVOKABLE void resetLocalMultiServerRetrytTimer();
    Q_INVOKABLE void reconnectLocalMultiServer();
    Q_INVOKABLE bool isChannelExistInProfile(const QString& channelGUID) const
    {
        return m_channelServerMap.contains(channelGUID);
    }
    Q_INVOKABLE bool isServerExisted(const QString& ip) const;
    Q_INVOKABLE uint maxServerCount() const { return kMaxServerCount; }
    // Counts the flat member table; true when it is full.
    bool checkOverMaxServerCount();

    bool retryTimerActive() const { return m_retryTimer.isActive(); }
    int retryTimerInterval() const { return m_retryTimer.interval(); }
    QStringList logQueryQueue() const { return m_logQueryQueue; }
    bool logQueryTimerActive() const { return m_queryLogTimer.isActive(); }
    QHash<QString, QString> channelServerMap() const { return m_channelServerMap; }

    // A server id a box notice names for a log refresh: queued once, the
    // servers queried one at a time, kLogQueryIntervalMs apart.
    void queueLogQuery(const QString& serverID);

    // Members whose own views are still awaited (by member guid, or counted
    // when they have none). The sync is finished when none is awaited or the
    // mode is off.
    bool remoteViewSyncFinished() const { return !m_isLocalMultiServer || !viewSyncRunning(); }
    bool viewSyncRunning() const { return !m_pendingViewSyncMembers.isEmpty() || m_pendingViewSyncUnnamed > 0; }
    Q_INVOKABLE bool isNeedDownloadViews() const { return m_isNeedDownloadViews; }
    void clearRemoteViewSync();
    // One member's views arrived (guid empty: a member without one). Lowers
    // the awaited set or count; false when the member was not awaited.
    bool noteMemberViewsArrived(const QString& memberGUID);
    QStringList pendingViewSyncMembers() const { return {m_pendingViewSyncMembers.cbegin(), m_pendingViewSyncMembers.cend()}; }

    // Stores every view of the session (view id -> QArdunView) as the login
    // profile's view document: no server keeps the views of this mode.
    Q_INVOKABLE void buildViewCommand(const QVariantMap& views);
    // The view document buildViewCommand writes, as compact JSON.
    QByteArray viewDocument(const QVariantMap& views) const;
    // Stores every e-map of the session (e-map id -> QArdunEMap) as the
    // login profile's e-map document.
    Q_INVOKABLE void buildEmapCommand(const QVariantMap& emaps);
    QByteArray emapDocument(const QVariantMap& emaps) const;
    // Read the profile's documents back and hand the records to the data
    // service; a broken document logs its line and hands nothing over.
    void loadViewCommand();
    void loadEmapCommand();
    // The readers, without the database: null for an unusable document.
    std::shared_ptr<ArdunAgentData::UserAddedResource::View> parseViewDocument(const QByteArray& text);
    static std::shared_ptr<ArdunAgentData::UserAddedResource::EMap> parseEmapDocument(const QByteArray& text);

    // A member's sign-in result from the box; called on the box member's
    // thread. Stores a two-step token, repairs a changed platform and
    // reports the result as localMultiServerNotify.
    void onLocalMultiServerNotice(const LocalMultiServerNotice& notice);

    // The text of a fixed field of `fieldBytes` bytes: at most fieldBytes - 1
    // UTF-8 bytes, cut before a character that would not fit whole.
    static std::string fixedField(const QString& text, int fieldBytes);
    // "https://host:port" with an IPv6 host in brackets.
    static QString httpsUrl(const QString& host, int port);

public slots:
    void onResetRetryTimer();
    void onQueryLogTimer();

signals:
    void isLocalMultiServerChanged();
    void localMultiServerNotify(QString ip, int code);
    void overMaxServerCountChanged();
    void serverRemovedFromLocalMultiServerList(QString memberGUID);
    void remoteViewSyncFinishedChanged();
    void downloadedServerViews();
    void isAlreadyAutoReloadedViewChenged();
    void serversRedirectedToHttps(QStringList serverNames);

private:
    ILocalMultiServerManager* boxOrLog() const;
    bool updateMember(const QString& profileGUID, const QString& memberGUID);
    // Awaits the views of a member that has not delivered them yet.
    void markViewsAwaited(const Member& member);
    template <typename F> void keepingSyncState(F change);
    QDateTime now() const;
    // Steps of entering after the box was obtained, each continuing the next.
    void prepareMembers(const QString& profileGUID, MemberList list);
    void probeMembersForHttpsRedirect(const QString& profileGUID, MemberList list, std::function<void()> completion);
    void finishEnterLocalMultiServerMode(MemberList list);
    // Fills the stored two-step token a member's earlier sign-in received.
    void fillStoredTwoStepToken(Member& member) const;
    // Token refresh and relay ports of the relayed members, on the thread
    // pool; `then` runs on the GUI thread afterwards, unless the mode was
    // left meanwhile.
    void runRelayPass(std::vector<MemberPtr> members, std::function<void()> then);

    // Where pool passes hand their end back: this control while it lives.
    struct Receiver {
        std::mutex mutex;
        QLocalMultiServerControl* control = nullptr;
        void post(std::function<void()> f);
    };
    std::shared_ptr<Receiver> m_receiver;
    Host m_host;
    bool m_isLocalMultiServer = false;
    bool m_overMaxServerCount = false;
    bool m_isAlreadyAutoReloadedView = false;
    bool m_entering = false;
    // Raised by every entry and by leaving: late probe answers and pool
    // passes of an earlier entry are dropped.
    quint64 m_generation = 0;
    QPointer<QObject> m_box;
    QTimer m_retryTimer;
    QTimer m_queryLogTimer;
    int m_logQueryIntervalMs = kLogQueryIntervalMs;
    QStringList m_logQueryQueue;
    QHash<QString, QString> m_channelServerMap;
    bool m_isNeedDownloadViews = false;
    QSet<QString> m_pendingViewSyncMembers;
    int m_pendingViewSyncUnnamed = 0;
};
