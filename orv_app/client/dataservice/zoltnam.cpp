#include "dataservice/zoltnam.h"

#include "appstate/tlspeertrust.h"

#include <QNetworkReply>
#include <QNetworkRequest>

QNetworkReply* ZoltNam::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    QNetworkRequest copy(request);
    if (op == HeadOperation || op == GetOperation)
        copy.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    copy.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, copy, outgoingData);
    TlsPeerTrust::watch(reply);
    return reply;
}

QNetworkAccessManager* ZoltNamFactory::create(QObject* parent)
{
    return new ZoltNam(parent);
}
