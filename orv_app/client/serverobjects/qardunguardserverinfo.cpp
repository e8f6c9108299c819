#include "serverobjects/qardunguardserverinfo.h"

#include <QDebug>
#include <QMetaEnum>

namespace {
template <typename T, typename Owner> void store(Owner* o, T& field, const T& value, void (Owner::*signal)())
{
    if (field == value)
        return;
    field = value;
    emit(o->*signal)();
}
} // namespace

void QArdunGuardServerInfo::setIsProtected(bool on)
{
    store(this, m_isProtected, on, &QArdunGuardServerInfo::isProtectedChanged);
}
void QArdunGuardServerInfo::setIp(const QString& v)
{
    store(this, m_ip, v, &QArdunGuardServerInfo::ipChanged);
}
void QArdunGuardServerInfo::setServerName(const QString& v)
{
    store(this, m_serverName, v, &QArdunGuardServerInfo::serverNameChanged);
}
void QArdunGuardServerInfo::setModelName(const QString& v)
{
    store(this, m_modelName, v, &QArdunGuardServerInfo::modelNameChanged);
}
void QArdunGuardServerInfo::setGuardMerosVersion(const QString& v)
{
    store(this, m_guardMerosVersion, v, &QArdunGuardServerInfo::guardMerosVersionChanged);
}
void QArdunGuardServerInfo::setGuardVersion(const QString& v)
{
    store(this, m_guardVersion, v, &QArdunGuardServerInfo::guardVersionChanged);
}
void QArdunGuardServerInfo::setOrvGuardStatus(GuardStatus status)
{
    store(this, m_status, status, &QArdunGuardServerInfo::guardStatusChanged);
}

void QArdunGuardServerInfo::updateFromServerObj(const ArdunAgentData::SystemInformation::ServerObj& server)
{
    const bool wasProtected = m_isProtected;
    setIsProtected(server.is_protected);
    const int status = server.guard_status;
    setOrvGuardStatus(status >= GUARD_UNKNOWN && status <= GUARD_WARNING ? GuardStatus(status) : GUARD_UNKNOWN);
    setIp(QString::fromStdString(server.cur_guard_ipaddr));
    setServerName(QString::fromStdString(server.guard_server_name));
    setModelName(QString::fromStdString(server.guard_model_name));
    setGuardMerosVersion(QString::fromStdString(server.guard_meros_version));
    setGuardVersion(QString::fromStdString(server.guard_version));
    if (wasProtected == m_isProtected)
        return;
    qDebug() << "guard Server info isProtected:" << m_isProtected;
    if (!m_isProtected)
        return;
    qDebug() << "guard Server info orvGuardStatus:" << QMetaEnum::fromType<GuardStatus>().valueToKey(m_status);
    qDebug() << "guard Server info ip:" << m_ip;
    qDebug() << "guard Server info serverName:" << m_serverName;
    qDebug() << "guard Server info modelName:" << m_modelName;
    qDebug() << "guard Server info guardMerosVersion:" << m_guardMerosVersion;
    qDebug() << "guard Server info guardVersion:" << m_guardVersion;
}

void QArdunGuardServerInfo::clearGuardInfo()
{
    setIsProtected(false);
    setOrvGuardStatus(GUARD_UNKNOWN);
    setIp(QString());
    setServerName(QString());
    setModelName(QString());
    setGuardMerosVersion(QString());
    setGuardVersion(QString());
}
