// Facts about the server that rule targets need: the address and a fresh
// token for a URL event, the origin of the server's web pages, the cloud
// connector that brokers a mail sign-in, whether the server is an ARM model,
// its user accounts and the devices paired for push notifications.
#include "serverconfig/configrequest.h"

#include "dataservice/zoltdataservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSettings>

using namespace serverconfig;

namespace {

// The cloud connector used when the server names none (or cannot be asked):
// a setting, read once per process; empty unless configured.
const QString& fallbackCloudUrl()
{
    // Initialised on the first call. A default QSettings uses the application's organisation and
    // application names, so these must be set before then, and a later change of the setting takes
    // effect after a restart. The static also keeps the returned reference valid.
    static const QString url =
        QSettings().value(QStringLiteral("ServerConfig/fallbackCloudUrl"), QString()).toString();
    return url;
}

} // namespace

// Built from the login server's address and port, without a trailing slash, so callers append a
// path that starts with one.
QString ZoltDataService::getNasOriginUrl() const
{
    const QString scheme = m_useSSL ? QStringLiteral("https") : QStringLiteral("http");
    const QString host = formatHostForUrl(m_ip);
    // A port is left out only when it is the default of the scheme in use: with SSL on, 443 is
    // dropped but 80 is written out, and the other way round with SSL off.
    const uint defaultPort = m_useSSL ? 443u : 80u;
    if (m_port == defaultPort)
        return QStringLiteral("%1://%2").arg(scheme, host);
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(m_port);
}

// Success needs two things: an answer that parses and a true "success" inside it. Both kinds of
// failure emit an empty map with a text, so the map is meaningful only when the flag is true.
void ZoltDataService::fetchEventUrlInfo(QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/apis/logical_input.cgi");
    request.query = QStringLiteral("add_name=");
    request.rule = AuthRule::B;
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        // Only the byte count is logged: the reply carries the token.
        const Reading r = readReply(this, reply, QStringLiteral("EventUrlInfo"), ReadParseStrict);
        if (!r.ok) {
            emit eventUrlInfoFetched(false, QVariantMap(), r.message);
            return;
        }
        const QJsonObject& o = r.object;
        // A missing or non-boolean "success" reads as false, so an unexpected answer is refused
        // rather than passed on with blank fields.
        if (!o.value(QLatin1String("success")).toBool(false)) {
            const QString msg = o.value(QLatin1String("msg")).toString();
            emit eventUrlInfoFetched(false, QVariantMap(), msg.isEmpty() ? QStringLiteral("Request failed") : msg);
            return;
        }
        QVariantMap info;
        // Each key is inserted even when the server omits it, as an empty string here and as 0 in
        // the next loop, so receivers find a fixed set of keys.
        for (const char* key : {"token", "ddns_hn", "external_ip", "host_ip"})
            info.insert(QLatin1String(key), o.value(QLatin1String(key)).toString());
        // QJsonValue::toInt() converts JSON numbers only; a value sent as text or as a boolean
        // ends up as 0.
        for (const char* key : {"forceSSL", "port", "sslPort", "extPort", "extSslPort", "ipv6Enable"})
            info.insert(QLatin1String(key), o.value(QLatin1String(key)).toInt());
        QStringList addresses;
        // Going through QVariant turns a non-string element such as a number into text, where
        // QJsonValue::toString() would give an empty string. Order and duplicates are kept.
        for (const QJsonValue& v : o.value(QLatin1String("local_ip_list")).toArray())
            addresses << v.toVariant().toString();
        info.insert(QStringLiteral("local_ip_list"), addresses);
        emit eventUrlInfoFetched(true, info, QString());
    });
}

// This fetch has no failing outcome: a network error, unreadable JSON, a refused request and an
// empty "cloud_url" all end in the fallback with the flag true. As the fallback may itself be
// empty, a receiver must test the URL and not the flag.
void ZoltDataService::fetchCloudUrl(QString autonomyID)
{
    const QString fallback = fallbackCloudUrl();
    ConfigRequest request;
    request.url = QStringLiteral("%1/mid/cloud_url").arg(getNasOriginUrl());
    request.rule = AuthRule::B;
    // Always the login server, through its origin.
    Q_UNUSED(autonomyID);
    send(this, request, QString(), [this, fallback](QNetworkReply* reply) {
        const QString failure = networkFailure(reply);
        if (!failure.isEmpty()) {
            logNetwork(this, QStringLiteral("[RECV] CloudUrl error, using fallback: %1").arg(fallback));
            emit cloudUrlFetched(true, fallback, QString());
            return;
        }
        const QByteArray body = reply->readAll();
        logNetwork(this, QStringLiteral("[RECV] CloudUrl %1 bytes").arg(body.size()));
        QJsonObject o;
        QString message;
        QString url;
        // `o` is read only after parseStrict accepted the body. Its message is dropped on purpose
        // of the fallback: `url` simply stays empty and the line below picks the replacement.
        if (parseStrict(body, o, message) && o.value(QLatin1String("success")).toBool(false))
            url = o.value(QLatin1String("cloud_url")).toString();
        emit cloudUrlFetched(true, url.isEmpty() ? fallback : url, QString());
    });
}

// The signal's flag says whether the platform could be read, not whether it is an ARM model; that
// answer lies in m_isArmModel. On failure the member keeps its last value.
void ZoltDataService::fetchPlatformInfo(QString autonomyID)
{
    ConfigRequest request;
    request.url = QStringLiteral("%1/mid/platform").arg(getNasOriginUrl());
    request.rule = AuthRule::B;
    // A manager of its own, with the same transfer time-out as the shared
    // one: a server that never answers ends as a network failure and the
    // manager is freed with the reply.
    request.privateManager = true;
    Q_UNUSED(autonomyID);
    send(this, request, QString(), [this](QNetworkReply* reply) {
        if (reply->error() != QNetworkReply::NoError) {
            logNetwork(this, QStringLiteral("[RECV] PlatformInfo error: %1").arg(reply->errorString()));
            emit platformInfoFetched(false);
            return;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            logNetwork(this, QStringLiteral("[RECV] PlatformInfo parse error: %1").arg(error.errorString()));
            emit platformInfoFetched(false);
            return;
        }
        const QString platform = doc.object().value(QLatin1String("platform")).toString();
        logNetwork(this, QStringLiteral("[RECV] PlatformInfo platform=%1").arg(platform));
        // The name is compared whole and without regard to case. A missing "platform" reads as an
        // empty string, which counts as not ARM and still as a successful fetch.
        const bool arm = platform.toUpper() == QLatin1String("XK-NASARM");
        // The change signal is sent only when the value flips, and the member is set first.
        // platformInfoFetched follows, so its receivers already read the new value.
        if (arm != m_isArmModel) {
            m_isArmModel = arm;
            emit isArmModelChanged();
        }
        emit platformInfoFetched(true);
    });
}

void ZoltDataService::fetchNotificationUsers(QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/cfg/AllUsers");
    request.query = QStringLiteral("type=0&asc=1&sort_key=name");
    request.rule = AuthRule::B;
    request.logSend = false;
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        // `message` is the sole sign of failure here: the network check, the parser and the
        // err_code check each leave a text in it, and an empty one means success. This relies on
        // parseStrict filling it whenever it returns false.
        QString message = networkFailure(reply);
        QJsonObject o;
        if (message.isEmpty() && parseStrict(reply->readAll(), o, message)) {
            // A missing code counts as -1, so a valid JSON answer without err_code or err_str
            // gives "Server error -1: Unknown error".
            const int code = o.value(QLatin1String("err_code")).toInt(-1);
            if (code != 0) {
                const QJsonValue errStr = o.value(QLatin1String("err_str"));
                message = QStringLiteral("Server error %1: %2")
                              .arg(code)
                              .arg(errStr.isString() ? errStr.toString() : QStringLiteral("Unknown error"));
            }
        }
        if (!message.isEmpty()) {
            emit notificationUsersReady(false, QVariantList(), message);
            return;
        }
        QVariantList users;
        // The accounts sit two levels down, and a missing level reads as empty, giving a
        // successful but empty list. Only name and type are copied, so other account fields do not
        // reach the receivers; a missing type becomes 0.
        for (const QJsonValue& v : o.value(QLatin1String("userList")).toObject().value(QLatin1String("userInfo")).toArray()) {
            const QJsonObject u = v.toObject();
            users.append(QVariantMap{{QStringLiteral("name"), u.value(QLatin1String("name")).toString()},
                                     {QStringLiteral("type"), u.value(QLatin1String("type")).toInt()}});
        }
        emit notificationUsersReady(true, users, QString());
    });
}

void ZoltDataService::fetchPushNotificationDevices(QString autonomyID)
{
    ConfigRequest request;
    request.path = QStringLiteral("/apis/push_notification.cgi");
    request.query = QStringLiteral("act=get_device_list");
    request.rule = AuthRule::B;
    send(this, request, autonomyID, [this](QNetworkReply* reply) {
        const Reading r = readReply(this, reply, QStringLiteral("PushNotificationDevices"), ReadParseStrict);
        if (!r.ok) {
            emit pushNotificationDevicesFetched(false, QVariantList(), r.message);
            return;
        }
        if (!r.object.value(QLatin1String("success")).toBool(false)) {
            emit pushNotificationDevicesFetched(false, QVariantList(), QStringLiteral("Server returned success=false"));
            return;
        }
        // The entries are passed on as variants without a look at their fields, so checking them
        // is up to the receiver. A missing "list" gives an empty list and still success, the same
        // as a server with no paired devices.
        emit pushNotificationDevicesFetched(true, r.object.value(QLatin1String("list")).toArray().toVariantList(),
                                            QString());
    });
}
