#pragma once

// Discovery, account sign-in and relay objects the QML registry publishes or
// registers. Relay tunnels go to the platform's relay backend, which builds
// none unless one is installed.

#include <QDebug>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "localmultiservercontrol.h"
#include "oauthmanager.h"
#include "searchlanmanager.h"
#include "serverqrcodehelper.h"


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


