#include "discoverytypes.h"

#include "relay/relaytunnel.h"

#include <QMutexLocker>

QStringList OauthManager::refreshToken(const QString& userID, const QString& accessToken, const QString& refreshToken,
                                       bool skipDbUpdate)
{
    Q_UNUSED(accessToken)
    Q_UNUSED(skipDbUpdate)
    TokenRefresher refresher;
    {
        QMutexLocker lock(&m_mutex);
        refresher = m_refresher;
    }
    if (!refresher) {
        qDebug() << "[oauthManager] no account service; token refresh failed for user" << userID;
        return {};
    }
    bool rejected = false;
    QStringList tokens = refresher(userID, refreshToken, &rejected);
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        if (rejected && !m_reauthRequired.contains(userID)) {
            m_reauthRequired.insert(userID);
            changed = true;
        } else if (!rejected && tokens.size() >= 2 && !tokens.first().isEmpty()) {
            changed = m_reauthRequired.remove(userID);
        }
    }
    if (changed)
        emit zidReauthRequiredChanged(userID, rejected);
    return tokens;
}

bool OauthManager::zidLogin()
{
    qDebug() << "[oauthManager] zidLogin";
    resetOauthManager();
    SignInStarter starter;
    {
        QMutexLocker lock(&m_mutex);
        starter = m_signInStarter;
    }
    if (!starter)
        qDebug() << "[oauthManager] no account service; browser sign-in not started";
    else
        starter();
    return false;
}

void OauthManager::resetOauthManager()
{
    qDebug() << "[oauthManager] resetOauthManager";
}

void OauthManager::setSignInStarter(SignInStarter starter)
{
    QMutexLocker lock(&m_mutex);
    m_signInStarter = std::move(starter);
}

bool OauthManager::isZidReauthRequired(const QString& userID) const
{
    QMutexLocker lock(&m_mutex);
    return m_reauthRequired.contains(userID);
}

void OauthManager::getThisZOLTCloudNASEntry(const QString& userID, const QString& deviceID)
{
    // Without the account service there are no device lists to search; the
    // stored entry stays as it is.
    qDebug() << "[oauthManager] no account service; no NAS entry for device" << deviceID << "of user" << userID;
}

void OauthManager::setTokenRefresher(TokenRefresher refresher)
{
    QMutexLocker lock(&m_mutex);
    m_refresher = std::move(refresher);
    m_reauthRequired.clear();
}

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
