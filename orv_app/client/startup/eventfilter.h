#pragma once
// Turns the operating system's suspend and resume broadcasts into the
// client's suspend/resume notifications.

#include <QAbstractNativeEventFilter>
#include <functional>
#include <memory>

namespace orv::platform {
class PowerBroadcastSource;
}
class QDBusConnection;

class EventFilter : public QAbstractNativeEventFilter {
public:
    // `onSuspend` / `onResume` run on the GUI thread, once per broadcast.
    // `bus`: where the broadcasts come from (the system bus in the client).
    EventFilter(std::function<void()> onSuspend, std::function<void()> onResume, const QDBusConnection& bus);
    ~EventFilter() override;

    // Windows delivers power broadcasts as native messages; on this platform
    // none arrive and the broadcasts come from the power source instead.
    // Never consumes an event.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // One power-broadcast code: 4 suspends, 7 resumes, any other is ignored
    // (an automatic resume is always followed by 7 when a user is present).
    void handlePowerEvent(quint32 event);

    bool isListening() const;

private:
    std::function<void()> m_onSuspend;
    std::function<void()> m_onResume;
    std::unique_ptr<orv::platform::PowerBroadcastSource> m_source;
};
