#pragma once
// Suspend and resume broadcasts of the operating system.
//
// On Linux the broadcasts come from systemd-logind's PrepareForSleep(bool)
// signal: true just before the machine sleeps, false once it is back. They are
// translated into the Windows power-broadcast event codes the client's filter
// understands, so the filter keeps one code path for every platform.

#include <QDBusConnection>
#include <QObject>

namespace orv::platform {

// Power-broadcast event codes (the values of the Windows PBT_* constants).
enum PowerEvent : quint32 {
    kPowerSuspend = 4,          // the machine is about to sleep
    kPowerResumeSuspend = 7,    // resumed, with a user present
    kPowerResumeAutomatic = 18, // resumed without user input; the client ignores it
};

class PowerBroadcastSource : public QObject {
    Q_OBJECT
public:
    // Listens on `bus` (the system bus in the client; tests pass a private bus).
    explicit PowerBroadcastSource(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    // Subscribes to logind. Returns false when the bus is not connected or the
    // subscription is refused; then no event is ever delivered.
    bool start();
    bool isListening() const { return m_listening; }

signals:
    // One PowerEvent code per broadcast, on the thread that owns this object.
    void powerEvent(quint32 event);

private slots:
    void onPrepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    bool m_listening = false;
};

} // namespace orv::platform
