#pragma once
// Adds per-origin HTTP headers to the web engine's requests (a server's web
// pages opened inside the client need its session headers).

#include <QHash>
#include <QVariantMap>
#include <QMutex>
#include <QWebEngineUrlRequestInterceptor>

class WebHeaderInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // Process-wide instance, installed on the default web profile at start-up
    // before any web view exists.
    static WebHeaderInterceptor* instance();

    // Headers sent with every request whose origin (scheme://host:port) is
    // `origin`. Replaces the earlier set of that origin; an empty set removes
    // it. Any thread.
    Q_INVOKABLE void setHeaders(const QString& origin, const QVariantMap& headers);
    Q_INVOKABLE void clearHeaders(const QString& origin);

    // Web engine IO thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // "scheme://host:port" with the scheme's default port filled in.
    static QString originOf(const QUrl& url);

private:
    explicit WebHeaderInterceptor(QObject* parent = nullptr);
    QMutex m_mutex;
    QHash<QString, QList<QPair<QByteArray, QByteArray>>> m_headers; // guarded by m_mutex
};
