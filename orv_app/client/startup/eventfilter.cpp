/*
 * Funnels suspend and resume broadcasts into two callbacks. Codes arrive either as native Windows
 * messages or through the power source's signal, and both paths end in handlePowerEvent, which
 * tests a callback before running it. The signal is connected before the source starts, and a
 * failed start is only logged, so construction still completes.
 */
#include "startup/eventfilter.h"

#include "power/powerbroadcast.h"

#include <QDebug>

namespace {
constexpr quint32 kWmPowerBroadcast = 0x218;

// Layout of the Windows MSG record as far as the filter reads it.
struct NativeMsg {
    // The cast below reads the record by offset, so field order and widths must match MSG.
    void* hwnd;
    quint32 message;
    quintptr wParam;
    qintptr lParam;
};
} // namespace

EventFilter::EventFilter(std::function<void()> onSuspend, std::function<void()> onResume, const QDBusConnection& bus)
    : m_onSuspend(std::move(onSuspend)), m_onResume(std::move(onResume)),
      m_source(std::make_unique<orv::platform::PowerBroadcastSource>(bus))
{
    QObject::connect(m_source.get(), &orv::platform::PowerBroadcastSource::powerEvent, m_source.get(),
                     [this](quint32 event) { handlePowerEvent(event); });
    if (!m_source->start())
        qDebug() << "power broadcasts unavailable (no logind on the system bus)";
}

// Defined here because destroying the unique_ptr needs the full PowerBroadcastSource type, which
// the header only forward-declares.
EventFilter::~EventFilter() = default;

bool EventFilter::isListening() const
{
    return m_source->isListening();
}

bool EventFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType == "windows_generic_MSG" && message) {
        const auto* msg = static_cast<const NativeMsg*>(message);
        if (msg->message == kWmPowerBroadcast)
            handlePowerEvent(quint32(msg->wParam));
    }
    return false;
}

void EventFilter::handlePowerEvent(quint32 event)
{
    if (event == orv::platform::kPowerSuspend) {
        qDebug() << "sytem suspend";
        if (m_onSuspend)
            m_onSuspend();
    } else if (event == orv::platform::kPowerResumeSuspend) {
        qDebug() << "system resume from suspend";
        if (m_onResume)
            m_onResume();
    }
}
