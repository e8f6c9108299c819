// The session's recording-server objects: the login-server object, the
// objects of the box's server list (created, refreshed and retired from
// GetAutonomyInfoList), their service tables handed over from the box
// threads, server-load notices, and the lookups QML uses to reach them.
#include "dataservice/zoltdataservice.h"

#include "ifederatebox.h"
#include "failover.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverautonomy/qardunprovodizfailoverinfo.h"
#include "serverautonomy/qardunsipinfo.h"
#include "serverautonomy/qardunwatermarkcontrol.h"
#include "serverautonomy/qardunuseractionlog.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "settings/treemodel.h"

#include <QDebug>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QUrl>

using ServiceSupportObj = ArdunAgentData::SystemInformation::ServerObj::ServiceSupportObj;

namespace {

// A null control or a missing property counts as false. Together with m_isFederate this decides
// whether lookups go to the table of listed servers or straight to the login server.
bool isLocalMulti(const QObject* control)
{
    return control && control->property("isLocalMultiServer").toBool();
}

// Deletes an object a little later: QML handlers that still hold it while
// the list changes finish first.
void deleteLaterAfter(QObject* object, int ms)
{
    // The object may be destroyed before the timer fires, for instance together with its parent.
    // The guard is then null and the lambda does nothing.
    QPointer<QObject> guard(object);
    QTimer::singleShot(ms, [guard] {
        if (guard)
            guard->deleteLater();
    });
}

} // namespace

// Creates the helper objects that last as long as the service; releaseAutonomies clears them but
// keeps them. Needs m_accessright to exist already, because the SIP object is connected to its
// signal here.
void ZoltDataService::setUpAutonomies()
{
    auto* failover = new QArdunProVodizFailoverInfo(this);
    // The service is the parent and frees the object; CppOwnership keeps the QML engine from
    // deleting it. The same holds for the three helpers below.
    QQmlEngine::setObjectOwnership(failover, QQmlEngine::CppOwnership);
    m_iface.proVodizFailoverInfo = failover;
    auto* audit = new QArdunUserActionLog(this);
    QQmlEngine::setObjectOwnership(audit, QQmlEngine::CppOwnership);
    m_iface.userActionLog = audit;
    auto* sip = new QArdunSIPInfo(this);
    QQmlEngine::setObjectOwnership(sip, QQmlEngine::CppOwnership);
    m_iface.sipInfo = sip;
    connect(m_accessright, &QArdunAccessRight::someChannelRightChanged, sip, &QArdunSIPInfo::onSomeChannelRightChanged);
    auto* watermarks = new QArdunWatermarkControl(this);
    QQmlEngine::setObjectOwnership(watermarks, QQmlEngine::CppOwnership);
    m_iface.watermarkControl = watermarks;
    m_autonomies.listTimer.setSingleShot(true);
    // Starting a running timer restarts it, so a burst of notices leads to one fetch: notices at
    // 0, 300 and 900 ms give a single update at 1900 ms. The status timer works the same way.
    m_autonomies.listTimer.setInterval(1000);
    connect(&m_autonomies.listTimer, &QTimer::timeout, this, &ZoltDataService::updateAutonomyList);
    m_autonomies.statusTimer.setSingleShot(true);
    m_autonomies.statusTimer.setInterval(1000);
    connect(&m_autonomies.statusTimer, &QTimer::timeout, this, &ZoltDataService::updateAutonomyStatus);
}

// Relays one server's health and disk signals as the service's own. autonomyStatusChanged does not
// say which server changed, so listeners have to read the objects again.
void ZoltDataService::wireAutonomy(QArdunAutonomy* a, bool withSpaceList)
{
    QQmlEngine::setObjectOwnership(a, QQmlEngine::CppOwnership);
    auto status = [this] { emit autonomyStatusChanged(); };
    connect(a, &QArdunAutonomy::sysHealthWarningChanged, this, status);
    connect(a, &QArdunAutonomy::storageErrorListChanged, this, status);
    connect(a, &QArdunAutonomy::diskErrorListChanged, this, status);
    if (withSpaceList)
        connect(a, &QArdunAutonomy::spaceListChanged, this, &ZoltDataService::spaceListUpdated);
}

QArdunAutonomy* ZoltDataService::loginAutonomy() const
{
    return m_autonomies.login;
}

// Gives null for an unknown id. The login object is not kept in this table, so it has to be asked
// for through loginAutonomy.
QArdunAutonomy* ZoltDataService::autonomyById(const QString& id) const
{
    return m_autonomies.table.value(id);
}

// Keeps the order of the box's server list, which the table does not promise. The login object is
// not part of it.
QList<QArdunAutonomy*> ZoltDataService::autonomyObjects() const
{
    QList<QArdunAutonomy*> out;
    for (QObject* o : m_iface.autonomyList)
        if (auto* a = qobject_cast<QArdunAutonomy*>(o))
            out.append(a);
    return out;
}

// The first call creates the login object and later calls refresh the same one. After
// releaseAutonomies has set it to null, the next call starts with a new object.
void ZoltDataService::updateLoginAutonomy()
{
    if (!m_autonomies.login) {
        m_autonomies.login = new QArdunAutonomy(this);
        wireAutonomy(m_autonomies.login, true);
        // The cameras usually arrive after the first server information: the
        // count follows the camera list.
        QArdunAutonomy* login = m_autonomies.login;
        // The login object is the context of the connection, so the connection ends with it and
        // the captured pointer is not used after its deletion.
        connect(this, &ZoltDataService::cameraModelChanged, login,
                [this, login] { login->setChannelNumber(m_cameraModel ? m_cameraModel->rowCount() : 0); });
    }
    m_autonomies.login->updateFromSession();
    ServiceSupportObj own;
    {
        // The data is copied under the lock and applied after it is released, so the signals
        // raised while applying it do not run with the mutex held.
        QMutexLocker lock(&m_serverInfoMutex);
        own.server_id = m_serverInfo.system_information.server.server_id;
        own.services = m_serverInfo.system_information.server.services;
    }
    if (m_autonomies.login->updateServiceSupport(&own))
        emit supportServicesChanged();
    m_autonomies.login->refreshHealthIssues();
    if (auto* watermarks = qobject_cast<QArdunWatermarkControl*>(m_iface.watermarkControl);
        watermarks && m_supportWatermark)
        watermarks->queryWatermarkList();
    // The hourly timer is started only when it is idle. Restarting it on every refresh of the
    // session would keep pushing the recheck further away.
    if (auto* audit = qobject_cast<QArdunUserActionLog*>(m_iface.userActionLog);
        audit && m_supportUserActionLog && !audit->recheckTimer()->isActive())
        audit->recheckTimer()->start(3600 * 1000);
}

// Hands a record from a box thread to the service's thread. One run of
// updateAutonomySupportService empties the whole queue, so calls posted for records already taken
// find nothing and return.
void ZoltDataService::queueAutonomySupportService(const ServiceSupportObj& list)
{
    {
        QMutexLocker lock(&m_autonomies.queueMutex);
        m_autonomies.supportQueue.push_back(list);
    }
    QMetaObject::invokeMethod(this, "updateAutonomySupportService", Qt::QueuedConnection);
}

void ZoltDataService::onAutonomyListNotice(int reason)
{
    // Called on a box thread: only queued work from here.
    if (reason == 23001) {
        QMetaObject::invokeMethod(&m_autonomies.statusTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        return;
    }
    // With a local multi server the list is fetched as soon as the event loop gets to it;
    // otherwise the timer gathers notices for a second first.
    if (isLocalMulti(m_localMultiServerControl))
        QMetaObject::invokeMethod(this, "updateAutonomyList", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(&m_autonomies.listTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

// Brings the table and the QML list in line with the box's current list. Objects are matched by
// server key and reused, so pointers held elsewhere stay valid as long as the server remains
// listed.
void ZoltDataService::updateAutonomyList()
{
    IFederateBox* box = federateBox();
    if (!box)
        return;
    std::vector<AutonomyConnectInfo> list;
    box->GetAutonomyInfoList(list);
    qDebug() << "updateAutonomyList" << list.size();

    m_iface.autonomyList.clear();
    QSet<QString> seen;
    bool sessionChanged = false;
    bool supportApplied = false;
    const bool localMulti = isLocalMulti(m_localMultiServerControl);
    for (const AutonomyConnectInfo& info : list) {
        const QString guid = QString::fromStdString(info.serverKey);
        seen.insert(guid);
        QArdunAutonomy* a = m_autonomies.table.value(guid);
        if (a) {
            // The update stands left of the || so that it runs for every server. The other way
            // round, the first changed session would make the remaining servers skip their update.
            sessionChanged = a->updateFromConnectInfo(info) || sessionChanged;
        } else {
            a = new QArdunAutonomy(info, this);
            wireAutonomy(a, true);
            m_autonomies.table.insert(guid, a);
        }
        m_iface.autonomyList.append(a);
        if (localMulti && !m_isFederate)
            a->refreshHealthIssues();
        // Services can be reported before their server is listed; updateAutonomySupportService
        // parks such a record under the server's id. It is applied here once and then dropped.
        const auto pending = m_autonomies.pendingSupport.find(guid);
        if (pending != m_autonomies.pendingSupport.end()) {
            a->updateServiceSupport(&pending.value());
            m_autonomies.pendingSupport.erase(pending);
            supportApplied = true;
        }
        if (m_accessright) {
            // Set again on each pass for new and known servers alike, so a changed right reaches
            // the object with the next list update.
            a->setPermission(m_accessright->autonomyRight(guid));
            a->setLiveviewOnly(m_accessright->isAutonomyLiveviewOnly(guid));
        }
        a->setIsTakeover(isAutomonyTookover(QString::fromStdString(info.extraText2)));
        a->setStatus(info.status);
        // Set on connection and not taken back in this loop, so a server that drops out later
        // still counts as having been ready.
        if (info.status == QArdunAutonomy::Connected)
            a->setHasReady(true);
    }
    // Retires the servers the box no longer lists. erase returns the next entry, so the iterator
    // moves forward only in the branch that keeps one.
    for (auto it = m_autonomies.table.begin(); it != m_autonomies.table.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        qDebug().noquote() << "autonomy removed" << it.key();
        if (QArdunAutonomy* gone = it.value()) {
            // The connection is reset and the table entry goes at once, so lookups by id stop
            // finding the server, while the object itself lives for another three seconds.
            gone->resetConnection();
            deleteLaterAfter(gone, 3000);
        }
        it = m_autonomies.table.erase(it);
    }
    // The export flag is the OR over the listed servers: a removed one no
    // longer counts.
    refreshSupportExportByServer();
    // Sent after the list and the table agree, so a handler that looks up a server gets the new
    // state. The two signals below are sent at most once per pass, however many servers changed.
    emit autonomyListChanged();
    refreshAutonomyRoutes();
    if (sessionChanged)
        emit sidValidityChanged(0);
    if (supportApplied)
        emit autonomySupportServiceChanged();
}

// Refreshes the objects already in the table and neither adds nor removes any. A server the table
// does not know is skipped until updateAutonomyList creates its object.
void ZoltDataService::updateAutonomyStatus()
{
    IFederateBox* box = federateBox();
    if (!box)
        return;
    std::vector<AutonomyConnectInfo> list;
    box->GetAutonomyInfoList(list);
    qDebug() << "updateAutonomyStatus" << list.size();
    const bool localMulti = isLocalMulti(m_localMultiServerControl);
    for (const AutonomyConnectInfo& info : list) {
        QArdunAutonomy* a = m_autonomies.table.value(QString::fromStdString(info.serverKey));
        if (!a)
            continue;
        a->setStatus(info.status);
        a->setHealthCode(info.statusDetail);
        a->setClientConnectStatus(info.clientConnectStatus);
        a->setChannelNumber(info.extraValue);
        a->setIsTakeover(isAutomonyTookover(QString::fromStdString(info.extraText2)));
        // The box's health text is used only without a local multi server. With one,
        // updateAutonomyList has the object refresh its own health issues, unless the session is
        // federated.
        if (!localMulti)
            a->setCenterHealthText(QString::fromStdString(info.health));
    }
    emit autonomyStatusChanged();
}

// Applies the queued service records. The lock is taken anew for each record and released before
// it is applied, so box threads can go on queueing meanwhile.
void ZoltDataService::updateAutonomySupportService()
{
    bool changed = false;
    for (;;) {
        ServiceSupportObj record;
        {
            QMutexLocker lock(&m_autonomies.queueMutex);
            if (m_autonomies.supportQueue.empty())
                break;
            record = std::move(m_autonomies.supportQueue.front());
            m_autonomies.supportQueue.pop_front();
        }
        const QString guid = QString::fromStdString(record.server_id);
        if (QArdunAutonomy* a = m_autonomies.table.value(guid)) {
            changed = a->updateServiceSupport(&record) || changed;
        } else {
            qDebug().noquote() << guid << "no autonomy found, add to pending";
            // A parked record does not count as a change here. updateAutonomyList sends the signal
            // when the server appears and the record is applied.
            m_autonomies.pendingSupport.insert(guid, std::move(record));
        }
    }
    if (changed)
        emit autonomySupportServiceChanged();
}

void ZoltDataService::refreshSupportExportByServer()
{
    // Starts with the login server and goes on through the table; after the first server that
    // supports the export the others are not asked.
    bool any = m_autonomies.login && m_autonomies.login->exportByServerProbe();
    for (QArdunAutonomy* a : std::as_const(m_autonomies.table))
        any = any || (a && a->exportByServerProbe());
    if (any == m_supportExportByServer)
        return;
    // The new value is stored before the signal, so handlers that read the flag see it. An
    // unchanged flag returned above without a signal.
    m_supportExportByServer = any;
    emit supportExportByServerChanged();
}

// A load notice names its server by address alone, so it is applied only if exactly one server in
// the table has that address. With none or several, nothing changes.
void ZoltDataService::updateServerLoadingInfoForAutonomy(QString srcIP, float idlePercent, uint64_t memAvailiable,
                                                         uint64_t memTotal)
{
    QArdunAutonomy* match = nullptr;
    for (QArdunAutonomy* a : std::as_const(m_autonomies.table)) {
        if (!a || a->ip() != srcIP)
            continue;
        if (match)
            return; // several servers share the address: none is meant
        match = a;
    }
    if (!match)
        return;
    match->setCpuUsagePercent(int(100 - idlePercent)); // 12.7 % idle is 87 % busy
    // Dividing by 1024 turns kilobytes into the megabytes the setter takes: 8388608 becomes 8192.
    // Remainders are cut off.
    match->setMemoryAvailableMB(int(memAvailiable / 1024));
    match->setMemoryTotalMB(int(memTotal / 1024));
}

// Ends the session's server objects. The timers stop first so that an update still waiting on them
// cannot fill the table again, and whether there was a list is noted before clearing, as it
// decides the final signal.
void ZoltDataService::releaseAutonomies()
{
    m_autonomies.listTimer.stop();
    m_autonomies.statusTimer.stop();
    const bool hadList = !m_iface.autonomyList.isEmpty();
    m_iface.autonomyList.clear();
    for (QArdunAutonomy* a : std::as_const(m_autonomies.table))
        if (a) {
            // Connections are closed right away, but the objects live one more second for holders
            // that have not yet let go of them.
            a->resetConnection();
            deleteLaterAfter(a, 1000);
        }
    m_autonomies.table.clear();
    m_autonomies.pendingSupport.clear();
    {
        // Box threads may be queueing at this moment, hence the lock. A call already posted for a
        // cleared record finds the queue empty and does nothing.
        QMutexLocker lock(&m_autonomies.queueMutex);
        m_autonomies.supportQueue.clear();
    }
    if (QArdunAutonomy* login = m_autonomies.login) {
        login->resetConnection();
        deleteLaterAfter(login, 1000);
        // The pointer is cleared at once, although the object lives on for a second, so lookups
        // return null and the next session gets its own login object.
        m_autonomies.login = nullptr;
    }
    if (auto* failover = qobject_cast<QArdunProVodizFailoverInfo*>(m_iface.proVodizFailoverInfo))
        failover->clearData();
    if (auto* audit = qobject_cast<QArdunUserActionLog*>(m_iface.userActionLog))
        audit->reset();
    if (auto* sip = qobject_cast<QArdunSIPInfo*>(m_iface.sipInfo))
        sip->clearAllSipNotify();
    if (auto* watermarks = qobject_cast<QArdunWatermarkControl*>(m_iface.watermarkControl)) {
        qDebug() << "start clear watermark resource";
        watermarks->clearWatermarks();
    }
    {
        // The SIP queue shares the mutex with the service queue. onNotifySipInfo returns when it
        // finds the queue empty, so calls posted before this do no harm.
        QMutexLocker lock(&m_autonomies.queueMutex);
        m_autonomies.sipQueue.clear();
    }
    if (m_supportExportByServer) {
        m_supportExportByServer = false;
        emit supportExportByServerChanged();
    }
    if (hadList)
        emit autonomyListChanged();
}

// In a session with one server the id is ignored and the login object answers for any id. If there
// is no login object, the table is searched, which gives null for an unknown id.
QObject* ZoltDataService::getAutonomy(QString autonomyID) const
{
    if (!m_isFederate && !isLocalMulti(m_localMultiServerControl) && m_autonomies.login)
        return m_autonomies.login;
    return m_autonomies.table.value(autonomyID);
}

QObject* ZoltDataService::getLoginAutonomy() const
{
    return m_autonomies.login;
}

// Follows the same rule as getAutonomy. With several servers the camera leads to its server's key
// and the key to the object; null comes back if either step finds nothing.
QObject* ZoltDataService::getAutonomyByChannelID(QString channelID)
{
    if (!m_isFederate && !isLocalMulti(m_localMultiServerControl) && m_autonomies.login)
        return m_autonomies.login;
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(channelID, info))
        return nullptr;
    return m_autonomies.table.value(QString::fromStdString(info.serverKey));
}

bool ZoltDataService::isServiceSupported(QString serviceName, QString functionName, QString capabilityName)
{
    return m_autonomies.login && m_autonomies.login->isServiceSupported(serviceName, functionName, capabilityName);
}

// Looks at the listed servers only. In a session with one server it is false whatever that server
// supports; isServiceSupported answers for the login server.
bool ZoltDataService::isAnyAutonomyServiceSupported(QString serviceName, QString functionName, QString capabilityName)
{
    if (!m_isFederate && !isLocalMulti(m_localMultiServerControl))
        return false;
    for (QArdunAutonomy* a : autonomyObjects())
        if (a->isServiceSupported(serviceName, functionName, capabilityName))
            return true;
    return false;
}

bool ZoltDataService::isServiceSupportedByChannelID(QString channelID, QString serviceName, QString functionName,
                                                    QString capabilityName)
{
    // With one server the camera does not matter, so even an unknown camera id gets the login
    // server's answer. With several, an unknown camera is refused below.
    if (!m_isFederate && !isLocalMulti(m_localMultiServerControl))
        return isServiceSupported(serviceName, functionName, capabilityName);
    if (!getChannel(channelID))
        return false;
    // A camera whose server a spare serves now has the spare's services.
    QObject* server =
        isChannelTookover(channelID) ? getSpareAutonomyByChannelID(channelID) : getAutonomyByChannelID(channelID);
    // The cast of a null server is null, so a camera whose server cannot be found counts as not
    // supporting the service.
    auto* autonomy = qobject_cast<QArdunAutonomy*>(server);
    return autonomy && autonomy->isServiceSupported(serviceName, functionName, capabilityName);
}

void ZoltDataService::onNotifyFailoverSpareDataReady()
{
    setSpareDataReady(true); // signals only the first time
}

// ---- failover status of the direct-login server ----

void ZoltDataService::onNotifyProVodizFailoverStatus()
{
    ArdunAgentData::FailoverGroupInfo record;
    {
        // Copied under the lock so that the failover object is updated, and its signals run,
        // without holding the mutex.
        QMutexLocker lock(&m_serverInfoMutex);
        record = m_serverInfo.failover_group;
    }
    auto* failover = qobject_cast<QArdunProVodizFailoverInfo*>(m_iface.proVodizFailoverInfo);
    if (!failover) {
        qDebug() << "ERROR!!! pro/vodiz failover object is null!!!";
        return;
    }
    failover->updateFromGroupInfo(record);
    qDebug().noquote() << "update pro/vodiz failover information." << failover->describe();
}

// ---- SIP intercom notices ----

void ZoltDataService::queueSipNotice(const ArdunAgentData::SipInfoObj& entry)
{
    {
        QMutexLocker lock(&m_autonomies.queueMutex);
        m_autonomies.sipQueue.push_back(entry);
    }
    QMetaObject::invokeMethod(this, "onNotifySipInfo", Qt::QueuedConnection);
}

// Takes one notice per call, which matches the one call queueSipNotice posts for each entry. The
// entry is off the queue before the rights are checked, so a refused notice is dropped and not
// tried again.
void ZoltDataService::onNotifySipInfo()
{
    ArdunAgentData::SipInfoObj entry;
    {
        QMutexLocker lock(&m_autonomies.queueMutex);
        if (m_autonomies.sipQueue.empty())
            return;
        entry = m_autonomies.sipQueue.front();
        m_autonomies.sipQueue.pop_front();
    }
    const QString channelID = QString::fromStdString(entry.channel_guid);
    if (!m_accessright) {
        qDebug() << "notify sip no access right object!!";
        return;
    }
    QArdunChannelRight* right = m_accessright->getArdunChannelRight(channelID);
    if (!right) {
        qDebug() << "notify sip no access right channel object!!";
        return;
    }
    // An intercom notice needs both the video and the audio right of the camera; lacking either
    // one ends it here.
    if (!right->videoRight()) {
        qDebug().noquote() << "notify sip no access video right. channel:" << channelID;
        return;
    }
    if (!right->audioRight()) {
        qDebug().noquote() << "notify sip no access audio right. channel:" << channelID;
        return;
    }
    qDebug().noquote() << "notify sip channel:" << channelID << "notifyID:" << QString::fromStdString(entry.sip_notify_id)
                       << "status:" << entry.status;
    auto* sip = qobject_cast<QArdunSIPInfo*>(m_iface.sipInfo);
    if (!sip) {
        qDebug() << "notify sip error!!! sip object is null.";
        return;
    }
    sip->onSipNotice(entry);
}

void ZoltDataService::queueWatermarkNotice(const QString& commandID,
                                           const std::vector<ArdunAgentData::WatermarkChange>& changes)
{
    // The helper is held weakly because the call runs later. The id and the changes are captured
    // by value, since the caller's references may be gone by then.
    QPointer<QObject> control = m_iface.watermarkControl;
    QMetaObject::invokeMethod(
        this,
        [control, commandID, changes] {
            if (auto* watermarks = qobject_cast<QArdunWatermarkControl*>(control.data()))
                watermarks->onWatermarkNotify(commandID, changes);
        },
        Qt::QueuedConnection);
}
