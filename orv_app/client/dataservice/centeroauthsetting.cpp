#include "centeroauthsetting.h"

#include "serveragent/cardunagent.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace CenterOAuthSetting {

namespace {

std::string checked(const QSettings& ini, const char* key)
{
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
    if (value.isEmpty())
        return {};
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!hex32.match(value).hasMatch()) {
        qWarning() << "[CenterOAuth] ignoring" << key << "in app.ini (expected 32 hexadecimal digits)";
        return {};
    }
    return value.toStdString();
}

} // namespace

Client read(const QString& dataDirPath)
{
    const QString path = dataDirPath + QStringLiteral("/app.ini");
    if (dataDirPath.isEmpty() || !QFileInfo::exists(path))
        return {};
    QSettings ini(path, QSettings::IniFormat);
    return {checked(ini, kIdKey), checked(ini, kSecretKey)};
}

bool apply(const QString& dataDirPath)
{
    const Client c = read(dataDirPath);
    CArdunAgent::SetCenterOAuthClient(c.id, c.secret);
    const bool complete = !c.id.empty() && !c.secret.empty();
    if (!complete)
        qDebug() << "[CenterOAuth] no complete OAuth client in app.ini; the Center sign-in sends none";
    return complete;
}

} // namespace CenterOAuthSetting
