#pragma once

#include <QNetworkAccessManager>

// The network access manager of the client's own REST and CGI clients. Every
// request it sends goes out as HTTP/1.1, whatever the server offers (a copy of
// the caller's request with HTTP/2 disallowed; the caller's request is left as
// it is). Replies of a manager that lives on the GUI thread verify their peers
// like every other connection there: a certificate that fails verification is
// accepted only when it is pinned for its host and port (TlsPeerTrust).
class ZoltHttp1Nam : public QNetworkAccessManager {
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};
