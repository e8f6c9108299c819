// Data-service members the main window shell drives: the login steps it
// starts, the restore text and the platform-probe results.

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


