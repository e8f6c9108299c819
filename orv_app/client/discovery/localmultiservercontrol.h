#pragma once

// The local multi-server mode: a login profile's members served as one
// session by the local multi-server box (box type 8). The control makes the
// box when the mode is entered, hands it what the data service gives every
// box (proxy, dump folder, notify) and the profile's members, and forwards
// the member-list operations to it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class IFederateBox;
class IFederateBoxNotify;
class ILocalMultiServerManager;
namespace ArdunAgentData {
struct ProxyConfig;
}

class QLocalMultiServerControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLocalMultiServer READ isLocalMultiServer NOTIFY isLocalMultiServerChanged)
public:
    // What the control needs of the data service that owns it. The data
    // service fills it when it makes the control; each member may be empty.
    struct Host {
        std::function<IFederateBox*()> makeBox;                     // default: the factory's type 8
        std::function<void(IFederateBox*)> adoptBox;                // the box becomes the session's box
        std::function<IFederateBoxNotify*()> notify;                // the data service as box notify
        std::function<std::shared_ptr<ArdunAgentData::ProxyConfig>()> proxy;
        std::function<void(IFederateBox*)> applyDumpSetting;        // the dump folder and flag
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

signals:
    void isLocalMultiServerChanged();
    void serversRedirectedToHttps();

private:
    void setIsLocalMultiServer(bool on);
    ILocalMultiServerManager* boxOrLog() const;
    bool updateMember(const QString& profileGUID, const QString& memberGUID);

    Host m_host;
    bool m_isLocalMultiServer = false;
    QPointer<QObject> m_box;
    QTimer m_retryReset;
};
