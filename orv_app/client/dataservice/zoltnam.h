#pragma once
// The network access of the QML documents: every manager the QML engine asks
// for (images from the servers, XMLHttpRequest, web resources) comes from
// the data service's one ZoltNamFactory. Its managers fetch GET and HEAD
// from the network, never from Qt's cache, and never speak HTTP/2; their
// replies verify peers like every other connection of the client (a
// certificate that fails verification is accepted only when it is pinned for
// its host and port).

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

class ZoltNam : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    // Works on a copy: the caller's request is left as it is.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

class ZoltNamFactory : public QQmlNetworkAccessManagerFactory {
public:
    ~ZoltNamFactory() override = default;
    // A new manager owned by `parent` (the engine owns it through that).
    QNetworkAccessManager* create(QObject* parent) override;
};
