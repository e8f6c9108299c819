#pragma once

// Relay tunnels to account devices through the relay library
// (platform/relay): one tunnel per device id, each a TethraP2PSessionObject
// that the manager owns. A tunnel makes one port of the device (its web or
// secure web port) a TCP port on 127.0.0.1, through which the client talks
// to the device as it would directly.

#include "relay/relaylibrary.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

// One tunnel. Built synchronously by its constructor (create session, state
// callback, connect, start the tunnel or proxy), which blocks until the
// library has decided. It never closes its own handle: the manager takes the
// handle (takeHandle) and closes it before it deletes the object.
class TethraP2PSessionObject : public QObject {
    Q_OBJECT
public:
    TethraP2PSessionObject(std::shared_ptr<orv::platform::RelayLibrary> library, const QString& deviceID,
                           const QString& accessToken, int remotePort, const QString& cloudDeviceName,
                           bool useLocalProxy, int preferredPort);
    ~TethraP2PSessionObject() override;

    // The library handle; 0 once taken.
    orv::platform::RelaySession handle() const { return m_handle.load(); }
    // Hands the handle to the caller (who closes it) and leaves 0.
    orv::platform::RelaySession takeHandle() { return m_handle.exchange(0); }
    const std::shared_ptr<orv::platform::RelayLibrary>& library() const { return m_library; }
    // The last state the library reported, -1 before the first report.
    int state() const { return m_state.load(); }
    const QString& deviceID() const { return m_deviceID; }
    // The local port when > 0, else the failure result (-1 when connecting
    // failed).
    int result() const { return m_result; }
    int remotePort() const { return m_remotePort; }
    const QString& cloudDeviceName() const { return m_cloudDeviceName; }
    bool useLocalProxy() const { return m_useLocalProxy; }
    int preferredPort() const { return m_preferredPort; }

signals:
    // The library reported a network (6) or authentication (7) failure.
    // Emitted on the library's thread.
    void sessionFailed(const QString& deviceID);

private:
    static void onLibraryState(unsigned state, void* context);

    std::shared_ptr<orv::platform::RelayLibrary> m_library;
    std::atomic<orv::platform::RelaySession> m_handle{0};
    // Written on the library's thread, read anywhere.
    std::atomic<int> m_state{-1};
    const QString m_deviceID;
    int m_result = -1;
    const int m_remotePort;
    const QString m_accessToken;
    const QString m_cloudDeviceName;
    const bool m_useLocalProxy;
    const int m_preferredPort;
};

// The process-wide owner of the relay tunnels (context property
// `tethraP2PManager`). Created on first use, which is on the GUI thread at
// start-up; its thread is where sessions are deleted and failures handled.
class TethraP2PManager : public QObject {
    Q_OBJECT
public:
    static TethraP2PManager* instance();

    // Builds (or reuses) a tunnel to the device's remote port: the local port
    // (> 0) that forwards to it, or a value <= 0 on failure. Blocks until the
    // library has connected and started the tunnel: QML uses the Async form;
    // pool threads call this. A healthy tunnel (state 4) to the same remote
    // port is reused; otherwise the device's prior tunnel is closed first and
    // the port the device had last is asked for again. `useLocalProxy` starts
    // the library's local proxy instead (never reused, no port kept).
    Q_INVOKABLE int createTethraP2PLocalPort(const QString& deviceID, const QString& accessToken, int remotePort,
                                             const QString& cloudDeviceName, bool useLocalProxy = false);
    // The same on the global thread pool; answered by
    // tethraP2PLocalPortCreated(requestId, port) on the manager's thread.
    Q_INVOKABLE void createTethraP2PLocalPortAsync(int requestId, const QString& deviceID, const QString& accessToken,
                                                   int remotePort, const QString& cloudDeviceName,
                                                   bool useLocalProxy = false);
    // Closes and forgets the device's tunnel (its last port is kept).
    Q_INVOKABLE void closeP2PConnection(const QString& deviceID);
    // The library's state (4 connected, 6 network failure, 7 authentication
    // failure) and connection mode (2 relayed through the service) of the
    // device's session; -1 without one.
    Q_INVOKABLE int getP2PConnectionState(const QString& deviceID) const;
    Q_INVOKABLE int getP2PConnectionMode(const QString& deviceID) const;

    // Tells the relay library its log folder, site and request properties,
    // from the client's log folder, the `zidRegion` setting and the account
    // sign-in's site. Done by the constructor; again after the region or the
    // installed library changed.
    void setUpLibrary();
    // The relay site for a region: "GlobalAlpha"/"ChinaAlpha" on the test
    // site, else the region itself; and its library code (3, 7, 4, else 8).
    static QString siteName(const QString& region, bool useAlphaSite);
    static int siteCode(const QString& siteName);

    // The device's current session object, for diagnostics and tests.
    QPointer<TethraP2PSessionObject> sessionObject(const QString& deviceID) const;

signals:
    void tethraP2PLocalPortCreated(int requestId, int port);

public slots:
    // A session reported a network or authentication failure: it is torn
    // down when it is still the device's current one.
    void onSessionFailed(const QString& deviceID);

private:
    TethraP2PManager();
    ~TethraP2PManager() override;
    // Closes the session's handle (when still open) and deletes it later.
    static void dispose(TethraP2PSessionObject* session);

    // Guards both maps.
    mutable QMutex m_mutex;
    QMap<QString, TethraP2PSessionObject*> m_sessions;
    // The last local port each device's port tunnel obtained, kept across
    // closes for the life of the process.
    QHash<QString, int> m_lastPorts;
};
