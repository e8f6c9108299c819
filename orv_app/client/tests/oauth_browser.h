// The operator's browser in the account sign-in tests: a handler of https
// URLs (QDesktopServices::setUrlHandler) that follows the sign-in page
// through the account service's redirects to the loopback receiver, runs
// the receiver's fragment and forward pages as their scripts would, and keeps
// the page it was left on.
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace orvtest {

class Browser : public QObject {
    Q_OBJECT
public:
    Browser() { m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }
    QList<QUrl> opened;
    QStringList visited;    // without query and fragment
    QList<QUrl> visitedUrls; // whole
    QString lastPage;
    bool finished = false;
    // Instead of following the first page, only note it.
    bool follow = true;

public slots:
    void open(const QUrl& url)
    {
        opened << url;
        if (follow)
            visit(url);
    }

public:
    void visit(const QUrl& url)
    {
        visited << url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
        visitedUrls << url;
        QNetworkRequest request(url);
        request.setTransferTimeout(20000);
        QNetworkReply* reply = m_nam.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            reply->deleteLater();
            const QByteArray body = reply->readAll();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400) {
                visit(url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location")))));
                return;
            }
            if (body.contains("zcoauth_helper/access_token?")) {
                // The fragment page hands the fragment to the receiver as a query;
                // an HTTP client drops the fragment, so it comes from the redirect.
                QUrl next = url.resolved(QUrl(QStringLiteral("/zcoauth_helper/access_token")));
                next.setQuery(m_fragment);
                visit(next);
                return;
            }
            if (body.contains("location.href='/auth_done'")) {
                visit(url.resolved(QUrl(QStringLiteral("/auth_done"))));
                return;
            }
            lastPage = QString::fromUtf8(body);
            finished = true;
        });
        if (url.hasFragment())
            m_fragment = url.fragment();
    }

private:
    QNetworkAccessManager m_nam;
    QString m_fragment;
};

} // namespace orvtest
