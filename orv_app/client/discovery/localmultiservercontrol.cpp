#include "localmultiservercontrol.h"

#include "globaldata.h"
#include "loginprofilestore.h"
#include "sessionbox/clocalmultisevermanager.h"

#include <QDebug>

QLocalMultiServerControl::QLocalMultiServerControl(QObject* parent) : QObject(parent)
{
    m_retryReset.setInterval(kRetryResetIntervalMs);
    connect(&m_retryReset, &QTimer::timeout, this, &QLocalMultiServerControl::resetLocalMultiServerRetrytTimer);
}

ILocalMultiServerManager* QLocalMultiServerControl::box() const
{
    // The box is a QObject; the pointer clears itself when the data service
    // releases it.
    return dynamic_cast<ILocalMultiServerManager*>(m_box.data());
}

ILocalMultiServerManager* QLocalMultiServerControl::boxOrLog() const
{
    ILocalMultiServerManager* b = box();
    if (!b)
        qDebug() << "local server notify fail! federate is null!";
    return b;
}

void QLocalMultiServerControl::setIsLocalMultiServer(bool on)
{
    if (m_isLocalMultiServer == on)
        return;
    m_isLocalMultiServer = on;
    if (on)
        m_retryReset.start();
    else
        m_retryReset.stop();
    emit isLocalMultiServerChanged();
}

bool QLocalMultiServerControl::enterLocalMultiServerMode(const QString& profileGUID)
{
    IFederateBox* made = m_host.makeBox ? m_host.makeBox() : CreateFederateBox(8);
    auto* manager = dynamic_cast<ILocalMultiServerManager*>(made);
    auto* object = dynamic_cast<QObject*>(made);
    if (!manager || !object) {
        qWarning() << "local multi server box not created";
        if (made)
            ReleaseFederateBox(&made);
        return false;
    }
    m_box = object;
    if (m_host.adoptBox)
        m_host.adoptBox(made);
    // The dump folder depends on the mode: set it first.
    setIsLocalMultiServer(true);
    if (m_host.proxy)
        if (auto proxy = m_host.proxy())
            made->SetProxyConfig(proxy);
    if (m_host.applyDumpSetting)
        m_host.applyDumpSetting(made);
    if (m_host.notify)
        if (IFederateBoxNotify* n = m_host.notify())
            made->SetNotify(n);
    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    GlobalData* gd = GlobalData::instance();
    if (!gd || !gd->loginProfiles().loadLoginProfileMembersToAutonomyList(profileGUID, list))
        qWarning() << "local multi server members not loaded, profile" << profileGUID;
    manager->UpdateLocalAllAutonomyList(list);
    return true;
}

void QLocalMultiServerControl::leaveLocalMultiServerMode()
{
    m_box.clear();
    setIsLocalMultiServer(false);
}

bool QLocalMultiServerControl::updateMember(const QString& profileGUID, const QString& memberGUID)
{
    ILocalMultiServerManager* b = boxOrLog();
    if (!b)
        return false;
    auto entry = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
    GlobalData* gd = GlobalData::instance();
    if (!gd || !gd->loginProfiles().loadLoginProfileMemberAsAutonomyListObj(profileGUID, memberGUID, entry)) {
        qWarning() << "local multi server member not found" << memberGUID;
        return false;
    }
    return b->UpdateLocalAutonomy(entry) == 0;
}

bool QLocalMultiServerControl::addLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    return updateMember(profileGUID, memberGUID);
}

bool QLocalMultiServerControl::loginSelectedLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    return updateMember(profileGUID, memberGUID);
}

bool QLocalMultiServerControl::removeLocalMultiServer(const QString& profileGUID, const QString& memberGUID)
{
    ILocalMultiServerManager* b = boxOrLog();
    if (!b)
        return false;
    if (GlobalData* gd = GlobalData::instance())
        gd->loginProfiles().removeServerMemberFromLoginProfile(profileGUID, memberGUID);
    return b->RemoveLocalAutonomy(memberGUID.toStdString()) == 0;
}

void QLocalMultiServerControl::resetLocalMultiServerRetrytTimer()
{
    if (ILocalMultiServerManager* b = boxOrLog())
        b->ResetLocalRetryTimer();
}

void QLocalMultiServerControl::reconnectLocalMultiServer()
{
    if (ILocalMultiServerManager* b = boxOrLog())
        b->ReconnectLocalServers();
}
