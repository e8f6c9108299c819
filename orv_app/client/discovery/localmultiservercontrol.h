#pragma once

// The local multi-server mode: a login profile's members served as one
// session by the local multi-server box (box type 8). The control makes the
// box when the mode is entered, hands it what the data service gives every
// box (proxy, dump folder, notify) and the profile's members, and forwards
// the member-list operations to it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

class IFederateBox;
class IFederateBoxNotify;
class ILocalMultiServerManager;
struct LocalMultiServerNotice;
#include "serverdata/autonomylist.h"

namespace ArdunAgentData {
struct ProxyConfig;
}

class QLocalMultiServerControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLocalMultiServer READ isLocalMultiServer NOTIFY isLocalMultiServerChanged)
    Q_PROPERTY(bool remoteViewSyncFinished READ remoteViewSyncFinished NOTIFY remoteViewSyncFinishedChanged)
public:
    // What the control needs of the data service that owns it. The data
    // service fills it when it makes the control; each member may be empty.
    struct Host {
        std::function<IFederateBox*()> makeBox;                     // default: the factory's type 8
        std::function<void(IFederateBox*)> adoptBox;                // the box becomes the session's box
        std::function<IFederateBoxNotify*()> notify;                // the data service as box notify
        std::function<std::shared_ptr<ArdunAgentData::ProxyConfig>()> proxy;
        std::function<void(IFederateBox*)> applyDumpSetting;        // the dump folder and flag
        std::function<QString(const QString&)> serverOfChannel;     // server guid recording a channel
        std::function<QString()> loginProfileGUID;                  // the session's login profile
        std::function<QString()> userName;                          // the session's user
    };
    static constexpr int kRetryResetIntervalMs = 3600000;

    explicit QLocalMultiServerControl(QObject* parent = nullptr);

    void setHost(Host host) { m_host = std::move(host); }
    bool isLocalMultiServer() const { return m_isLocalMultiServer; }
    // The mode's box while the mode is on; null otherwise or once released.
    ILocalMultiServerManager* box() const;

    // Enters the mode for a login profile: makes the box and gives it the
    // proxy, the dump setting, the notify and the profile's members. False
    // when no box could be made (the mode stays off).
    Q_INVOKABLE bool enterLocalMultiServerMode(const QString& profileGUID);
    // Leaves the mode (the data service releases the box with its session).
    Q_INVOKABLE void leaveLocalMultiServerMode();

    // One member added, or signed in again: its entry from the profile.
    Q_INVOKABLE bool addLocalMultiServer(const QString& profileGUID, const QString& memberGUID);
    Q_INVOKABLE bool loginSelectedLocalMultiServer(const QString& profileGUID, const QString& memberGUID);
    // The member leaves the profile and the box.
    Q_INVOKABLE bool removeLocalMultiServer(const QString& profileGUID, const QString& memberGUID);
    Q_INVOKABLE void resetLocalMultiServerRetrytTimer();
    Q_INVOKABLE void reconnectLocalMultiServer();

    bool retryTimerActive() const { return m_retryReset.isActive(); }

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

    // A member's sign-in result from the box; called on the box member's
    // thread. Stores a two-step token, repairs a changed platform and
    // reports the result as localMultiServerNotify.
    void onLocalMultiServerNotice(const LocalMultiServerNotice& notice);

signals:
    void isLocalMultiServerChanged();
    void localMultiServerNotify(QString ip, int code);
    void remoteViewSyncFinishedChanged();
    void downloadedServerViews();
    void serversRedirectedToHttps();

private:
    void setIsLocalMultiServer(bool on);
    ILocalMultiServerManager* boxOrLog() const;
    bool updateMember(const QString& profileGUID, const QString& memberGUID);
    // Awaits the views of a member that has not delivered them yet.
    void markViewsAwaited(const ArdunAgentData::AutonomyList::AutonomyListObj& member);
    template <typename F> void keepingSyncState(F change);

    Host m_host;
    bool m_isLocalMultiServer = false;
    QPointer<QObject> m_box;
    QTimer m_retryReset;
    bool m_isNeedDownloadViews = false;
    QSet<QString> m_pendingViewSyncMembers;
    int m_pendingViewSyncUnnamed = 0;
};
