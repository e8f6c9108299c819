// Data-service members the main window shell drives: the login steps it
// starts, agent commands, the restore text and the platform-probe results.
// The sign-in steps (agent set-up, authentication) are not built yet: each
// logs that and reports nothing as done.

#include "dataservice/zoltdataservice.h"

#include <QDebug>
#include <QHostAddress>

QString ZoltDataService::loginAddress() const
{
    if (!m_serverUrl.isValid() || m_serverUrl.host().isEmpty())
        return QString();
    return m_serverUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

void ZoltDataService::setLoginUrl(const QUrl& url)
{
    m_serverUrl = url;
    emit shellStateChanged();
}

void ZoltDataService::setupArdunAgent(bool normalLogin)
{
    qDebug() << "server agent set-up not built; normal login" << normalLogin;
}

void ZoltDataService::authentication(bool isVodiz, double requestID)
{
    qDebug() << "authentication not built; request" << qint64(requestID);
    emit authenticationRequested(isVodiz, requestID);
}

void ZoltDataService::sendCommandToAgent(const QString& command)
{
    m_sentAgentCommands << command;
    qDebug() << "agent command" << command;
}

void ZoltDataService::logout()
{
    if (m_logoutInProgress.exchange(true)) {
        qDebug() << "logout: already in progress, skipped";
        return;
    }
    sendAutomationUnregister();
    stop();
    setSessionId(QString());
    setLoggedIn(false);
    m_viewDataReady = false;
    emit shellStateChanged();
    m_logoutInProgress = false;
}

void ZoltDataService::updateUnfinishTask() {}

void ZoltDataService::updateTaskTimeText() {}

QString ZoltDataService::formatHostForUrl(const QString& host) const
{
    QHostAddress address;
    if (!host.startsWith(QLatin1Char('[')) && address.setAddress(host) &&
        address.protocol() == QAbstractSocket::IPv6Protocol)
        return QLatin1Char('[') + host + QLatin1Char(']');
    return host;
}

void ZoltDataService::checkHEVCNotify() {}

void ZoltDataService::writeNetworkLog(const QString& serverId, const QString& text)
{
    // The per-agent network logs are not built; keep the line in the debug log.
    qDebug().noquote() << "[network]" << serverId << text;
}
