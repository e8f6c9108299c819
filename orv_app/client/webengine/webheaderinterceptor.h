#pragma once
// Adds the operator's extra HTTP request headers (typically a site's
// authentication token) to the requests of a web page's own origin.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

class WebHeaderInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // Process-wide instance, installed on the default web profile at start-up
    // before any web view exists; it lives until the process ends.
    static WebHeaderInterceptor* instance();

    // Registers, replaces or (for empty text or an array without usable
    // entries) removes the header list of targetUrl's origin. headersJson is
    // a JSON array of {"name": …, "value": …}. Bad input changes nothing.
    // Any thread; values never reach the log.
    Q_INVOKABLE void setHeaders(const QString& targetUrl, const QString& headersJson);
    Q_INVOKABLE void clearHeaders(const QString& targetUrl);

    // Web engine IO thread: a request gets the list of its page's origin when
    // it goes to that same origin.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // "scheme://host:port", scheme and host in lower case. The scheme's
    // default port is filled in: the web engine drops a default port from the
    // URLs of its requests, so "https://h" and "https://h:443" are one origin.
    // Empty for an invalid URL or one without scheme or host.
    static QString originKey(const QUrl& url);

    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

private:
    explicit WebHeaderInterceptor(QObject* parent = nullptr);
    void removeOrigin(const QString& key);
    QMutex m_mutex;
    QHash<QString, HeaderList> m_headers; // guarded by m_mutex
};
