#include "serverobjects/serverobjecthost.h"

#include <QPointer>
#include <QUuid>

namespace {
QPointer<ServerObjectHost> g_installed; // GUI thread only
QMetaObject::Connection g_relayed;      // installed host -> relay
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
    QObject::disconnect(g_relayed);
    g_installed = host;
    if (host && host != relay())
        g_relayed = QObject::connect(host, &ServerObjectHost::showChannelIndexChanged, relay(),
                                     &ServerObjectHost::showChannelIndexChanged);
    emit relay()->showChannelIndexChanged();
}

QString ServerObjectHost::createGUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}
