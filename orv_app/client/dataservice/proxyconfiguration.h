#pragma once
// The network proxy the client and its session box use, made from the
// user's proxy settings and the address of the server being reached.

#include "serveragent/proxyconfig.h"

#include <QNetworkProxy>
#include <QString>
#include <QStringList>

#include <memory>

struct ProxySettings {
    QString method; // "NoProxy", "FollowOS", anything else: the proxy below
    QString type;   // "HTTP" or "SOCKS5"
    QString host;
    uint port = 0;
    bool enableAuth = false;
    QString userName, password;
    bool enableOSAuth = false;
    QString osUserName, osPassword;
    bool enableSocks5 = false;
};

// Fills `config` (made when empty) for a connection to `target`.
void loadProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig>& config, const ProxySettings& settings,
                     const QString& target, bool useSSL);
void clearProxyConfig(const std::shared_ptr<ArdunAgentData::ProxyConfig>& config);
// Whether the system's proxy exceptions exempt `host`. On this platform the
// exceptions are the no_proxy (or NO_PROXY) environment variable.
bool systemBypassMatches(const QString& host);
// Cut at spaces, semicolons and commas; empty pieces dropped.
QStringList splitBypassList(const QString& text);
bool shouldBypassProxy(const QString& host, const QStringList& entries);
// The Qt proxy of a record: type codes 1 and 2 an HTTP proxy, 3 SOCKS5; no
// proxy for any other code, an empty host or port 0.
QNetworkProxy applicationProxyFor(const ArdunAgentData::ProxyConfig& config);
