#pragma once
// The failover guard of the connected recording server as the top panel's
// guard indicator reads it: whether the server is protected, the guard's
// status, address, name, model and versions. GUI thread only.

#include <QObject>
#include <QString>

#include "systeminformation.h"

class QArdunGuardServerInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProtected READ isProtected WRITE setIsProtected NOTIFY isProtectedChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY ipChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverNameChanged)
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelNameChanged)
    Q_PROPERTY(QString guardMerosVersion READ guardMerosVersion NOTIFY guardMerosVersionChanged)
    Q_PROPERTY(QString guardVersion READ guardVersion NOTIFY guardVersionChanged)
    Q_PROPERTY(GuardStatus orvGuardStatus READ orvGuardStatus NOTIFY guardStatusChanged)
public:
    enum GuardStatus {
        GUARD_UNKNOWN = 0,
        GUARD_TAKEOVER = 1,
        GUARD_NORMAL = 2,
        GUARD_NO_SET = 3,
        GUARD_WARNING_DISK = 4,
        GUARD_WARNING_NET = 5,
        GUARD_WARNING = 6
    };
    Q_ENUM(GuardStatus)

    explicit QArdunGuardServerInfo(QObject* parent = nullptr) : QObject(parent) {}

    void updateFromServerObj(const ArdunAgentData::SystemInformation::ServerObj& server);
    void clearGuardInfo();

    bool isProtected() const { return m_isProtected; }
    void setIsProtected(bool on);
    QString ip() const { return m_ip; }
    void setIp(const QString& v);
    QString serverName() const { return m_serverName; }
    void setServerName(const QString& v);
    QString modelName() const { return m_modelName; }
    void setModelName(const QString& v);
    QString guardMerosVersion() const { return m_guardMerosVersion; }
    void setGuardMerosVersion(const QString& v);
    QString guardVersion() const { return m_guardVersion; }
    void setGuardVersion(const QString& v);
    GuardStatus orvGuardStatus() const { return m_status; }
    void setOrvGuardStatus(GuardStatus status);

signals:
    void isProtectedChanged();
    void ipChanged();
    void serverNameChanged();
    void modelNameChanged();
    void guardMerosVersionChanged();
    void guardVersionChanged();
    void guardStatusChanged();

private:
    bool m_isProtected = false;
    QString m_ip;
    QString m_serverName;
    QString m_modelName;
    QString m_guardMerosVersion;
    QString m_guardVersion;
    GuardStatus m_status = GUARD_UNKNOWN;
};
