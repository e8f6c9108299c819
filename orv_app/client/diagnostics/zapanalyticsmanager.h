#pragma once
// Usage analytics: a device id kept in the local database and, once the user
// opted in, the collection of usage events (built with the diagnostics
// subsystem).

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;

class ZapAnalyticsManager : public QObject {
    Q_OBJECT
public:
    static ZapAnalyticsManager* instance();

    // Does nothing once stopped. Otherwise creates the network access
    // manager, reads or creates the device id ("zapDeviceUuid" in table
    // "setting") and logs whether collection is active.
    void initialize();
    // Uninitialises the manager; later initialize calls do nothing.
    void shutdown();

    bool isInitialized() const { return m_initialized; }
    bool isStopped() const { return m_stopped; }
    QString deviceUuid() const { return m_deviceUuid; }

private:
    ZapAnalyticsManager() = default;
    QPointer<QNetworkAccessManager> m_nam;
    QString m_deviceUuid;
    bool m_initialized = false;
    bool m_stopped = false;
};
