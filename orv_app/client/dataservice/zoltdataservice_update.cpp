// GUI-thread slots that apply what the notice dispatch stored: server
// information, quick data, the camera objects and their model, event logs.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunchannel.h"
#include "settings/listmodeltypes.h"

#include <QDebug>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QUuid>

using namespace ArdunAgentData;

namespace {

constexpr int kLogListLimit = 99;

void deleteLaterAfter(QObject* object, int ms)
{
    QTimer::singleShot(ms, object, &QObject::deleteLater);
}

} // namespace

void ZoltDataService::updateServerInfo()
{
    SystemInformation::ServerObj server;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        server = m_serverInfo.system_information.server;
    }
    const QString version = QString::fromStdString(server.version);
    if (version != m_serverVersion) {
        m_serverVersion = version;
        emit serverVersionChanged();
    }
    const QString host = QString::fromStdString(server.meros_server_name);
    if (host != m_hostname) {
        m_hostname = host;
        emit hostnameChanged();
    }
    emit serverInfoUpdated();
}

void ZoltDataService::updateQuickData()
{
    if (!isLoggedIn())
        return;
    qDebug() << "Update quick data and camera";
    updateServerInfo();
    SystemInformation::ServerObj server;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        server = m_serverInfo.system_information.server;
    }
    GlobalData* gd = GlobalData::instance();
    const QString appVersion = gd ? gd->appVersion() : QString();
    qDebug().noquote() << QStringLiteral("Client version: %1").arg(appVersion);
    qDebug().noquote() << QStringLiteral("Server model name: %1").arg(QString::fromStdString(server.meros_model_name));
    qDebug().noquote() << QStringLiteral("ORV Pro version: %1").arg(QString::fromStdString(server.version));
    qDebug().noquote() << QStringLiteral("ORV Pro build date: %1").arg(QString::fromStdString(server.build_date));
    qDebug().noquote() << QStringLiteral("Meros version: %1").arg(QString::fromStdString(server.meros_version));
    qDebug().noquote() << QStringLiteral("Meros build date: %1").arg(QString::fromStdString(server.meros_build_date));
    qDebug() << "orvProSrvDebug" << server.orv_is_debug_flag_on;
    qDebug() << "orvProServerArdunVer" << QString::fromStdString(server.ardun_version);
    qDebug() << "orvProClientArdunVer" << QStringLiteral("1.%1.%2").arg(4).arg(70);
    qDebug().noquote() << QStringLiteral("Internal Name: %1").arg(QString::fromStdString(server.internal_name));
    qDebug().noquote() << QStringLiteral("Guard Status: %1").arg(server.guard_status);
    if (gd)
        gd->clientLog(QStringLiteral("[Connection] Success to connect to the ORV Pro server Host:%1:%2, Account:%3 "
                                     "Client ver.: %4, Server ver.: %5")
                          .arg(m_ip)
                          .arg(m_port)
                          .arg(m_user, appVersion, QString::fromStdString(server.version)));
    updateChannelAll();
    setQuickDataReady(true);
}

void ZoltDataService::updateChannelAll()
{
    ChannelObjList list;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        list = m_serverInfo.channel_information.channel_list;
    }
    bool changed = false;
    QSet<QString> seen;
    for (const auto& rec : list) {
        if (!rec)
            continue;
        const QString id = QString::fromStdString(rec->channel_guid);
        seen.insert(id);
        if (QArdunChannel* ch = m_channelTable.value(id)) {
            changed |= ch->updateFromChannelObj(rec.get());
            continue;
        }
        auto* ch = new QArdunChannel(rec.get(), this);
        QQmlEngine::setObjectOwnership(ch, QQmlEngine::CppOwnership);
        connect(ch, &QArdunChannel::timelineVisibleChanged, this, &ZoltDataService::onChannelTimelineVisibled);
        connect(this, &ZoltDataService::resetTimeline, ch, &QArdunChannel::resetLastTimelineQueryTime);
        m_channelTable.insert(id, ch);
        m_cameraModel->insertRow(m_cameraModel->rowCount(), QVariant::fromValue<QObject*>(ch));
        emit cameraAdded(id);
        changed = true;
    }
    for (auto it = m_channelTable.begin(); it != m_channelTable.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        QArdunChannel* ch = it.value();
        m_cameraModel->removeRowByData(QVariant::fromValue<QObject*>(ch));
        it = m_channelTable.erase(it);
        emit ch->removed(true);
        deleteLaterAfter(ch, 3000);
        changed = true;
    }
    if (changed)
        emit cameraModelChanged();
}

void ZoltDataService::onNotifyCameraChange()
{
    bool changed = false;
    bool removedAny = false;
    while (auto rec = m_pendingCameraChanges.take()) {
        const QString id = QString::fromStdString(rec->channel_guid);
        QArdunChannel* ch = m_channelTable.value(id);
        if (rec->retrieve == 1) {
            if (!ch)
                continue;
            qDebug() << "on camera remove" << id;
            if (ch->isRemoved() && !rec->force_remove) {
                qDebug() << id << "already removed";
                continue;
            }
            m_cameraModel->removeRowByData(QVariant::fromValue<QObject*>(ch));
            m_channelTable.remove(id);
            emit ch->removed(true);
            deleteLaterAfter(ch, 3000);
            removedAny = changed = true;
        } else if (rec->retrieve == 0 && !ch) {
            qDebug() << "on camera add" << id;
            ch = new QArdunChannel(rec.get(), this);
            QQmlEngine::setObjectOwnership(ch, QQmlEngine::CppOwnership);
            connect(ch, &QArdunChannel::timelineVisibleChanged, this, &ZoltDataService::onChannelTimelineVisibled);
            connect(this, &ZoltDataService::resetTimeline, ch, &QArdunChannel::resetLastTimelineQueryTime);
            m_channelTable.insert(id, ch);
            m_cameraModel->insertRow(m_cameraModel->rowCount(), QVariant::fromValue<QObject*>(ch));
            emit cameraAdded(id);
            changed = true;
        } else if ((rec->retrieve == 0 || rec->retrieve == 2) && ch) {
            if (ch->updateFromChannelObj(rec.get())) {
                qDebug() << "on camera update" << id;
                emit cameraUpdated(id);
                changed = true;
            }
        }
    }
    if (changed)
        emit cameraModelChanged();
    if (removedAny) {
        if (IFederateBox* box = m_federateBox.load()) {
            auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
            r->type = Removed_Channel_List;
            r->action = 0;
            r->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            box->QueryServerData(r);
        }
    }
}

void ZoltDataService::queryChannelStatus()
{
    IFederateBox* box = m_federateBox.load();
    if (!box)
        return;
    auto r = std::make_shared<NoticeReason::NoticeReasonBase>();
    r->type = Channel_Status_List;
    r->command_id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    box->QueryServerData(r);
}

void ZoltDataService::onNotifyLog()
{
    // The live event list keeps the newest entries only.
    bool changed = false;
    while (auto rec = m_pendingLogs.take()) {
        m_logList.push_back(rec);
        changed = true;
    }
    bool dropped = false;
    while (m_logList.size() > std::size_t(kLogListLimit)) {
        m_logList.pop_front();
        dropped = true;
    }
    if (changed || dropped)
        emit logCountChanged();
}
