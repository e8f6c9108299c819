#include "zolthttp1nam.h"

#include "tlspeertrust.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QThread>

QNetworkReply* ZoltHttp1Nam::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    QNetworkRequest http1(request);
    http1.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, http1, outgoingData);
    // The pins are read through the GUI thread's database connection.
    if (QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread())
        TlsPeerTrust::watch(reply);
    return reply;
}
