/*
 * Chooses which host the server objects talk to and forwards its signals. instance falls back to
 * the relay object when no host is installed or the installed one was destroyed, since the
 * QPointer then turns null.
 */
#include "serverobjects/serverobjecthost.h"

#include <QPointer>
#include <QStandardPaths>
#include <QUuid>

namespace {
QPointer<ServerObjectHost> g_installed; // GUI thread only
QMetaObject::Connection g_relayed[2];   // installed host -> relay
} // namespace

ServerObjectHost* ServerObjectHost::relay()
{
    static ServerObjectHost fallback;
    return &fallback;
}

ServerObjectHost* ServerObjectHost::instance()
{
    return g_installed ? g_installed.data() : relay();
}

void ServerObjectHost::install(ServerObjectHost* host)
{
    // Without this, a host installed twice would signal twice through the relay.
    for (auto& c : g_relayed)
        QObject::disconnect(c);
    g_installed = host;
    // Connecting the relay to itself would make each signal raise itself without end.
    if (host && host != relay()) {
        g_relayed[0] = QObject::connect(host, &ServerObjectHost::showChannelIndexChanged, relay(),
                                        &ServerObjectHost::showChannelIndexChanged);
        g_relayed[1] =
            QObject::connect(host, &ServerObjectHost::dataReadyChanged, relay(), &ServerObjectHost::dataReadyChanged);
    }
    // Raised on each install, as the new host's values may differ from the old one's.
    emit relay()->showChannelIndexChanged();
    emit relay()->dataReadyChanged();
}

QString ServerObjectHost::createGUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString ServerObjectHost::appDataPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ServerObjectHost::cacheDirPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
