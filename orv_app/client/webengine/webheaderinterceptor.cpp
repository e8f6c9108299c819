#include "webengine/webheaderinterceptor.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUrl>

WebHeaderInterceptor::WebHeaderInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

WebHeaderInterceptor* WebHeaderInterceptor::instance()
{
    static auto* interceptor = new WebHeaderInterceptor;
    return interceptor;
}

QString WebHeaderInterceptor::originKey(const QUrl& url)
{
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (scheme.isEmpty() || host.isEmpty())
        return {};
    int defaultPort = -1;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        defaultPort = 443;
    else if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        defaultPort = 80;
    const int port = url.port(defaultPort);
    QString key = scheme + QLatin1String("://") + host;
    if (port >= 0)
        key += QLatin1Char(':') + QString::number(port);
    return key;
}

void WebHeaderInterceptor::removeOrigin(const QString& key)
{
    bool removed = false;
    {
        QMutexLocker lock(&m_mutex);
        removed = m_headers.remove(key) > 0;
    }
    if (removed)
        qDebug().noquote() << "WebHeaderInterceptor cleared headers for origin:" << key;
}

void WebHeaderInterceptor::setHeaders(const QString& targetUrl, const QString& headersJson)
{
    const QString key = originKey(QUrl(targetUrl, QUrl::TolerantMode));
    if (key.isEmpty()) {
        qDebug().noquote() << "WebHeaderInterceptor::setHeaders rejected, invalid url:" << targetUrl;
        return;
    }
    if (headersJson.trimmed().isEmpty()) {
        removeOrigin(key);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(headersJson.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        const QString reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                                       : QStringLiteral("not an array");
        qDebug().noquote() << "WebHeaderInterceptor::setHeaders parse error:" << reason << "for url:" << targetUrl;
        return;
    }
    const QJsonArray array = doc.array();
    HeaderList list;
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        const QString name = entry.value(QLatin1String("name")).toString().trimmed();
        if (name.isEmpty())
            continue;
        list.append({name.toUtf8(), entry.value(QLatin1String("value")).toString().toUtf8()});
    }
    if (list.isEmpty()) {
        removeOrigin(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_headers.find(key);
        if (it != m_headers.end() && *it == list)
            return;
        m_headers.insert(key, list);
    }
    qDebug().noquote() << "WebHeaderInterceptor registered" << list.size() << "header(s) for origin:" << key;
}

void WebHeaderInterceptor::clearHeaders(const QString& targetUrl)
{
    const QString key = originKey(QUrl(targetUrl, QUrl::TolerantMode));
    if (!key.isEmpty())
        removeOrigin(key);
}

void WebHeaderInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_headers.isEmpty())
            return;
    }
    QString key = originKey(info.firstPartyUrl());
    if (key.isEmpty())
        key = originKey(info.requestUrl());
    if (key.isEmpty() || originKey(info.requestUrl()) != key)
        return;
    QMutexLocker lock(&m_mutex);
    const auto it = m_headers.constFind(key);
    if (it == m_headers.cend())
        return;
    for (const auto& header : *it)
        info.setHttpHeader(header.first, header.second);
}
