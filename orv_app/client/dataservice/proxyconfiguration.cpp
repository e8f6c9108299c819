// Proxy selection: none, the system's (unless its exceptions name the
// server) or the one entered in the settings.

#include "dataservice/proxyconfiguration.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkProxyFactory>
#include <QRegularExpression>

using ArdunAgentData::ProxyConfig;

namespace {
const char* typeWord(int type)
{
    switch (type) {
    case 1: return "HTTP";
    case 2: return "HTTP_SSL";
    case 3: return "SOCKS5";
    default: return "NoProxy";
    }
}

bool inSubnetText(const QHostAddress& address, const QString& entry)
{
    if (!entry.contains(QLatin1Char('/')))
        return false;
    const auto subnet = QHostAddress::parseSubnet(entry);
    return !subnet.first.isNull() && address.isInSubnet(subnet);
}

bool onLocalSubnet(const QHostAddress& address)
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& e : iface.addressEntries())
            if (e.prefixLength() >= 0 && address.isInSubnet(e.ip(), e.prefixLength()))
                return true;
    return false;
}
} // namespace

void clearProxyConfig(const std::shared_ptr<ProxyConfig>& config)
{
    if (!config) {
        qDebug() << "clear proxy config error! ptr is null.";
        return;
    }
    *config = ProxyConfig{};
}

void loadProxyConfig(std::shared_ptr<ProxyConfig>& config, const ProxySettings& s, const QString& target, bool useSSL)
{
    if (!config)
        config = std::make_shared<ProxyConfig>();
    if (s.method == QLatin1String("NoProxy")) {
        clearProxyConfig(config);
        return;
    }
    if (s.method != QLatin1String("FollowOS")) {
        config->proxy_host = s.host.toStdString();
        config->proxy_port = s.port;
        config->proxy_user = s.enableAuth ? s.userName.toStdString() : std::string();
        config->proxy_password = s.enableAuth ? s.password.toStdString() : std::string();
        config->proxy_type = s.enableSocks5 && s.type == QLatin1String("SOCKS5") ? 3 : (useSSL ? 2 : 1);
    } else if (systemBypassMatches(target)) {
        clearProxyConfig(config);
        qDebug() << "target ip in proxy pass list. set to no proxy";
    } else {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
        QNetworkProxy::ProxyType systemType = QNetworkProxy::NoProxy;
        if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy) {
            config->proxy_host = proxies.first().hostName().toStdString();
            config->proxy_port = proxies.first().port();
            systemType = proxies.first().type();
        } else {
            config->proxy_host.clear();
            config->proxy_port = 0;
        }
        config->proxy_user = s.enableOSAuth ? s.osUserName.toStdString() : std::string();
        config->proxy_password = s.enableOSAuth ? s.osPassword.toStdString() : std::string();
        config->proxy_type = systemType == QNetworkProxy::Socks5Proxy && s.enableSocks5 ? 3 : (useSSL ? 2 : 1);
    }
    qDebug() << "load proxy setting"
             << "method:" << s.method << "type:" << typeWord(config->proxy_type)
             << "host:" << QString::fromStdString(config->proxy_host) << "port:" << config->proxy_port
             << "enable os auth:" << s.enableOSAuth << "enable normal auth:" << s.enableAuth;
}

QStringList splitBypassList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[ ;,]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

bool systemBypassMatches(const QString& host)
{
    QString text = qEnvironmentVariable("no_proxy");
    if (text.isEmpty())
        text = qEnvironmentVariable("NO_PROXY");
    return shouldBypassProxy(host, splitBypassList(text));
}

bool shouldBypassProxy(const QString& host, const QStringList& entries)
{
    if (host.isEmpty())
        return false;
    QHostAddress address;
    const bool isIp = address.setAddress(host);
    if (isIp && address.isLoopback())
        return true;
    const bool simple = !host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(':'));
    for (const QString& entry : entries) {
        if (entry == QLatin1String("<local>")) {
            if (simple || (isIp && onLocalSubnet(address)))
                return true;
        }
        if (isIp && inSubnetText(address, entry))
            return true;
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(entry),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(host).hasMatch())
            return true;
    }
    return false;
}

QNetworkProxy applicationProxyFor(const ProxyConfig& config)
{
    if (config.proxy_type == 0 || config.proxy_host.empty() || config.proxy_port == 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    if (config.proxy_type == 1 || config.proxy_type == 2)
        type = QNetworkProxy::HttpProxy;
    else if (config.proxy_type == 3)
        type = QNetworkProxy::Socks5Proxy;
    else
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(type, QString::fromStdString(config.proxy_host), quint16(config.proxy_port),
                         QString::fromStdString(config.proxy_user), QString::fromStdString(config.proxy_password));
}
