#include "discoverytypes.h"

#include "relay/relaytunnel.h"

#include <QMutexLocker>

int TethraP2PManager::createTethraP2PLocalPort(const QString& deviceID, const QString& accessToken, int remotePort,
                                               const QString& cloudDeviceName, bool useLocalProxy)
{
    {
        QMutexLocker lock(&m_mutex);
        m_sessions.insert(deviceID);
    }
    orv::platform::RelayTunnelRequest request;
    request.deviceId = deviceID.toStdString();
    request.accessToken = accessToken.toStdString();
    request.remotePort = remotePort;
    request.cloudDeviceName = cloudDeviceName.toStdString();
    request.useLocalProxy = useLocalProxy;
    return orv::platform::relayTunnelBackend()->openLocalPort(request);
}

void TethraP2PManager::closeP2PConnection(const QString& deviceID)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_sessions.remove(deviceID))
            return;
    }
    orv::platform::relayTunnelBackend()->close(deviceID.toStdString());
}

bool TethraP2PManager::hasSession(const QString& deviceID, const char* asker) const
{
    QMutexLocker lock(&m_mutex);
    if (m_sessions.contains(deviceID))
        return true;
    qDebug().nospace() << "[TethraP2PManager] " << asker << ", sessionObj is nullptr, deviceID: " << deviceID;
    return false;
}

int TethraP2PManager::getP2PConnectionState(const QString& deviceID) const
{
    if (!hasSession(deviceID, "getP2PConnectionState"))
        return -1;
    return orv::platform::relayTunnelBackend()->sessionState(deviceID.toStdString());
}

int TethraP2PManager::getP2PConnectionMode(const QString& deviceID) const
{
    if (!hasSession(deviceID, "getP2PConnectionMode"))
        return -1;
    return orv::platform::relayTunnelBackend()->connectionMode(deviceID.toStdString());
}
