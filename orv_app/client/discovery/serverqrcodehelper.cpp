#include "serverqrcodehelper.h"

#include "dataservice/zoltdataservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

QString ServerQrCodeHelper::currentServerUrl(const QString& ip, int port, bool useSsl, const QString& user,
                                             const QString& hostname)
{
    if (ip.isEmpty())
        return QString();
    QUrl url;
    url.setScheme(useSsl ? QStringLiteral("dizod") : QStringLiteral("surv"));
    url.setHost(ip);
    if (port > 0)
        url.setPort(port);
    // Decoded: an at sign or colon in the name is data, encoded on output.
    if (!user.isEmpty())
        url.setUserName(user, QUrl::DecodedMode);
    if (!hostname.isEmpty())
        url.setQuery(QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(hostname)));
    return url.toString(QUrl::FullyEncoded);
}

QString ServerQrCodeHelper::buildCurrentServerUrl() const
{
    const QObject* s = m_session ? m_session : ZoltDataService::instance();
    if (!s)
        return QString();
    return currentServerUrl(s->property("ip").toString(), s->property("port").toInt(), s->property("useSSL").toBool(),
                            s->property("username").toString(), s->property("hostname").toString());
}

QString ServerQrCodeHelper::buildMultiServerUrl(const QVariantList& members) const
{
    QJsonArray servers;
    for (const QVariant& entry : members) {
        const QVariantMap m = entry.toMap();
        const QString ip = m.value(QStringLiteral("ip")).toString();
        if (ip.isEmpty())
            continue;
        const bool ssl = m.value(QStringLiteral("ssl")).toBool();
        const QString securePort = m.value(QStringLiteral("securePort")).toString();
        const QString portText = ssl && !securePort.isEmpty() ? securePort : m.value(QStringLiteral("port")).toString();
        bool ok = false;
        int port = portText.toInt(&ok, 10);
        if (!ok || port < 1)
            port = ssl ? 443 : 80;
        QString name = m.value(QStringLiteral("serverAliasName")).toString();
        if (name.isEmpty())
            name = m.value(QStringLiteral("serverName")).toString();
        QJsonObject server{{QStringLiteral("name"), name},
                           {QStringLiteral("host"), ip},
                           {QStringLiteral("port"), port},
                           {QStringLiteral("ssl"), ssl}};
        const QString user = m.value(QStringLiteral("user")).toString();
        if (!user.isEmpty())
            server.insert(QStringLiteral("user"), user);
        servers.append(server);
    }
    if (servers.isEmpty())
        return QString();
    const QByteArray packed = QJsonDocument(servers).toJson(QJsonDocument::Compact).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("didizu://multi?v=1&servers=") + QString::fromLatin1(packed);
}
