#include "webengine/webheaderinterceptor.h"

#include <QMutexLocker>
#include <QVariantMap>
#include <QUrl>

WebHeaderInterceptor::WebHeaderInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

WebHeaderInterceptor* WebHeaderInterceptor::instance()
{
    static WebHeaderInterceptor interceptor;
    return &interceptor;
}

QString WebHeaderInterceptor::originOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(port);
}

void WebHeaderInterceptor::setHeaders(const QString& origin, const QVariantMap& headers)
{
    QList<QPair<QByteArray, QByteArray>> list;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        list.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    const QString key = originOf(QUrl(origin));
    QMutexLocker lock(&m_mutex);
    if (list.isEmpty())
        m_headers.remove(key);
    else
        m_headers.insert(key, list);
}

void WebHeaderInterceptor::clearHeaders(const QString& origin)
{
    setHeaders(origin, {});
}

void WebHeaderInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QString key = originOf(info.requestUrl());
    QMutexLocker lock(&m_mutex);
    const auto it = m_headers.constFind(key);
    if (it == m_headers.cend())
        return;
    for (const auto& h : *it)
        info.setHttpHeader(h.first, h.second);
}
