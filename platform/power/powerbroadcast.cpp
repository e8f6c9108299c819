#include "power/powerbroadcast.h"

namespace orv::platform {

namespace {
constexpr auto kService = "org.freedesktop.login1";
constexpr auto kPath = "/org/freedesktop/login1";
constexpr auto kInterface = "org.freedesktop.login1.Manager";
} // namespace

PowerBroadcastSource::PowerBroadcastSource(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

bool PowerBroadcastSource::start()
{
    if (m_listening)
        return true;
    if (!m_bus.isConnected())
        return false;
    // Any client of the bus may emit a signal with this path and interface;
    // only the one owning the logind name is believed.
    m_listening = m_bus.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
    return m_listening;
}

void PowerBroadcastSource::onPrepareForSleep(bool start)
{
    emit powerEvent(start ? kPowerSuspend : kPowerResumeSuspend);
}

} // namespace orv::platform
