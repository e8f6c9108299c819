#pragma once

// Discovery, account sign-in and relay objects the QML registry publishes or
// registers. Discovery and account sign-in are stand-ins that answer as
// "nothing found, nothing signed in"; relay tunnels go to the platform's
// relay backend, which builds none unless one is installed.

#include <QDebug>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "localmultiservercontrol.h"
#include "searchlanmanager.h"
#include "serverqrcodehelper.h"


class OauthManager : public QObject {
    Q_OBJECT
public:
    static OauthManager* instance()
    {
        static OauthManager manager;
        return &manager;
    }
    // Renews an account's tokens with the account service. On success the
    // list holds the new access token first, then the refresh token; empty
    // on failure. A rejected refresh token marks the account as needing a
    // new sign-in (isZidReauthRequired).
    Q_INVOKABLE QStringList refreshToken(const QString& userID, const QString& accessToken,
                                         const QString& refreshToken, bool skipDbUpdate = false);
    // True when the account's stored refresh token was rejected.
    Q_INVOKABLE bool isZidReauthRequired(const QString& userID) const;
    // Looks the device up in every device list of the account and stores
    // its entry, ports included.
    Q_INVOKABLE void getThisZOLTCloudNASEntry(const QString& userID, const QString& deviceID);
    // Starts a browser sign-in with the account service; the outcome arrives
    // through signals. Always false. Any flow in progress is abandoned first.
    Q_INVOKABLE bool zidLogin();
    // Ends any sign-in in progress.
    Q_INVOKABLE void resetOauthManager();

    // The account service is not part of this client yet: without a
    // refresher every refresh fails. Tests install one; `rejected` set true
    // means the service refused the refresh token.
    using TokenRefresher = std::function<QStringList(const QString& userID, const QString& refreshToken, bool* rejected)>;
    void setTokenRefresher(TokenRefresher refresher);
    // Likewise the browser sign-in: without a starter `zidLogin` logs that
    // no sign-in began. Tests install one to see the flow started.
    using SignInStarter = std::function<void()>;
    void setSignInStarter(SignInStarter starter);

signals:
    // The account's stored refresh token was rejected (true) or renewed
    // again (false).
    void zidReauthRequiredChanged(const QString& userID, bool required);

private:
    OauthManager() = default;
    mutable QMutex m_mutex;
    TokenRefresher m_refresher;
    SignInStarter m_signInStarter;
    QSet<QString> m_reauthRequired;
};

// Relay tunnels to account devices, through the platform's relay backend.
// One session per device, from its first tunnel request until it is closed.
class TethraP2PManager : public QObject {
    Q_OBJECT
public:
    static TethraP2PManager* instance()
    {
        static TethraP2PManager manager;
        return &manager;
    }
    // Builds (or reuses) a tunnel to the device's remote port; the local
    // port that forwards to it, 0 or less on failure. Blocking: run it on
    // the thread pool.
    Q_INVOKABLE int createTethraP2PLocalPort(const QString& deviceID, const QString& accessToken, int remotePort,
                                             const QString& cloudDeviceName, bool useLocalProxy = false);
    Q_INVOKABLE void closeP2PConnection(const QString& deviceID);
    // The device session's state (6 network failure, 7 authentication
    // failure) and connection mode (2 relayed); -1 without a session.
    Q_INVOKABLE int getP2PConnectionState(const QString& deviceID) const;
    Q_INVOKABLE int getP2PConnectionMode(const QString& deviceID) const;

private:
    TethraP2PManager() = default;
    // Logs, for `asker`, a device without a session.
    bool hasSession(const QString& deviceID, const char* asker) const;
    mutable QMutex m_mutex;
    QSet<QString> m_sessions;
};


