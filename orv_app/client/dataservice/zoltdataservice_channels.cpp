// The session's channel objects: one QArdunChannel per channel id for the
// whole login, updated in place from the box's channel, removed-channel and
// failover-removed lists, with their rows in cameraModel and the lookups.
#include "dataservice/zoltdataservice.h"

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "settings/camerasortfilterproxymodel.h"
#include "settings/foldersortfilterproxymodel.h"
#include "settings/listmodeltypes.h"

#include <QDebug>
#include <algorithm>
#include <QQmlEngine>
#include <QTimer>

using namespace ArdunAgentData;

namespace {
// A channel record with this identity is a placeholder, not a camera.
constexpr char kPlaceholderUmsid[] = "0000000000000000";

void deleteChannelsLaterAfter(QObject* object, int ms)
{
    QTimer::singleShot(ms, object, &QObject::deleteLater);
}

QVariant row(QArdunChannel* ch)
{
    return QVariant::fromValue<QObject*>(ch);
}
} // namespace

void ZoltDataService::adoptChannel(QArdunChannel* ch, bool appendRow)
{
    // Owned here, never by the QML engine; a model row only refers to it.
    QQmlEngine::setObjectOwnership(ch, QQmlEngine::CppOwnership);
    connect(ch, &QArdunChannel::timelineVisibleChanged, this, &ZoltDataService::onChannelTimelineVisibled);
    connect(this, &ZoltDataService::resetTimeline, ch, &QArdunChannel::resetLastTimelineQueryTime);
    const QString id = ch->channelID();
    m_channelTable.insert(id, ch);
    if (appendRow)
        m_cameraModel->insertRow(m_cameraModel->rowCount(), row(ch));
    if (auto ptz = m_ptzAwaitingChannel.take(id))
        applyPtzRecord(ch, *ptz);
    emit cameraAdded(id);
}

QArdunChannel* ZoltDataService::addRemovedChannel(const ChannelInformation::RemovedChannelObj& rec, bool failover)
{
    // Known only by id and name, so that removed cameras stay listed.
    const std::string ids[5] = {rec.guid, std::string(), std::string(), std::string(), rec.displayname};
    auto* ch = new QArdunChannel(ids, this, failover);
    adoptChannel(ch, true);
    return ch;
}

void ZoltDataService::updateChannelAll()
{
    // A newer list waits for the build of the one before: that build still
    // holds the removed cameras it took out of the model.
    if (deferWhileChannelsBuild([this] { updateChannelAll(); }))
        return;
    ChannelObjList list;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        list = m_serverInfo.channel_information.channel_list;
    }
    qDebug() << "update all channel" << list.size();
    ChannelBuild& b = m_channelBuild;
    b.active = true;
    b.list = std::move(list);
    b.next = 0;
    b.stale.clear();
    b.seen.clear();
    b.keptRemoved.clear();
    // Removed and failover-removed channels are not in this list by nature;
    // their own lists retire them, so they are never stale here.
    for (auto it = m_channelTable.cbegin(); it != m_channelTable.cend(); ++it) {
        if (!it.value() || !it.value()->isRemoved())
            b.stale << it.key();
    }
    for (int r = 0; r < m_cameraModel->rowCount(); ++r) {
        auto* ch = qobject_cast<QArdunChannel*>(m_cameraModel->itemAt(r).value<QObject*>());
        if (ch && ch->isRemoved())
            b.keptRemoved << ch;
    }
    m_cameraModel->removeAllRows();
    buildChannelBatch(b.generation);
}

void ZoltDataService::buildChannelBatch(quint64 generation)
{
    ChannelBuild& b = m_channelBuild;
    // A logout (or the end of this build) since this batch was queued.
    if (!b.active || b.generation != generation)
        return;
    const qsizetype end = std::min<qsizetype>(qsizetype(b.list.size()), b.next + m_channelBuildBatch);
    while (b.next < end) {
        // A copy: a slot of cameraAdded may log out, which drops the list.
        const auto rec = b.list[size_t(b.next++)];
        if (!rec || rec->manufacturer.umsid == kPlaceholderUmsid)
            continue;
        const QString id = QString::fromStdString(rec->channel_guid);
        if (id.isEmpty())
            continue;
        b.seen.insert(id);
        QArdunChannel* ch = m_channelTable.value(id);
        if (ch) {
            ch->updateFromChannelObj(rec.get());
            b.keptRemoved.removeAll(ch);
        } else {
            ch = new QArdunChannel(rec.get(), this);
            adoptChannel(ch, false);
            if (!b.active || b.generation != generation) {
                // Logged out from a slot of cameraAdded: the session's
                // objects are gone, and this one goes with them.
                ch->deleteLater();
                return;
            }
        }
        m_cameraModel->insertRow(m_cameraModel->rowCount(), row(ch));
    }
    if (b.next < qsizetype(b.list.size())) {
        QTimer::singleShot(0, this, [this, generation] { buildChannelBatch(generation); });
        return;
    }
    finishChannelBuild();
}

void ZoltDataService::finishChannelBuild()
{
    ChannelBuild& b = m_channelBuild;
    for (QArdunChannel* ch : std::as_const(b.keptRemoved))
        m_cameraModel->insertRow(m_cameraModel->rowCount(), row(ch));
    for (const QString& id : std::as_const(b.stale)) {
        if (b.seen.contains(id))
            continue;
        if (isChannelTookover(id)) {
            qDebug().noquote() << QStringLiteral("chID %1 is took over , so skip removed process").arg(id);
            continue;
        }
        qDebug().noquote() << QStringLiteral("chID %1 is not included in all ch list").arg(id);
        if (QArdunChannel* ch = m_channelTable.take(id))
            deleteChannelsLaterAfter(ch, 1000);
    }
    b.active = false;
    b.list = {};
    b.stale.clear();
    b.seen.clear();
    b.keptRemoved.clear();
    emit cameraModelChanged();
    // What waited for the whole list, in the order it came; one of them may
    // start the next build, and the rest then wait for that one.
    while (!b.active && !b.after.isEmpty())
        b.after.takeFirst()();
}

bool ZoltDataService::deferWhileChannelsBuild(std::function<void()> then)
{
    if (!m_channelBuild.active)
        return false;
    m_channelBuild.after.append(std::move(then));
    return true;
}

void ZoltDataService::updateFailoverChannel()
{
    if (deferWhileChannelsBuild([this] { updateFailoverChannel(); }))
        return;
    RemovedChannelList list;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        list.swap(m_serverInfo.channel_information.failover_channel_list);
    }
    bool changed = false;
    for (const auto& rec : list) {
        if (!rec)
            continue;
        const QString id = QString::fromStdString(rec->guid);
        qDebug() << "failover removed ch" << id;
        if (QArdunChannel* ch = m_channelTable.value(id)) {
            const std::string ids[5] = {rec->guid, ch->federationID().toStdString(),
                                        ch->property("federationGUID").toString().toStdString(), std::string(),
                                        rec->displayname};
            changed |= ch->markRemoved(ids, true);
            continue;
        }
        addRemovedChannel(*rec, true);
        emit removeChannelAdded(id);
        changed = true;
    }
    if (changed) {
        emit cameraRemovedChanged();
        emit cameraModelChanged();
    }
}

void ZoltDataService::updateRemovedChannel()
{
    if (deferWhileChannelsBuild([this] { updateRemovedChannel(); }))
        return;
    RemovedChannelList list;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        list = m_serverInfo.channel_information.removed_channel_list;
    }
    QMap<QString, QArdunChannel*> previously;
    for (auto it = m_channelTable.cbegin(); it != m_channelTable.cend(); ++it) {
        if (it.value() && it.value()->isRemoved())
            previously.insert(it.key(), it.value());
    }
    qDebug() << "remove ch size:" << list.size();
    bool changed = false;
    for (const auto& rec : list) {
        if (!rec || rec->guid.empty())
            continue;
        const QString id = QString::fromStdString(rec->guid);
        previously.remove(id);
        qDebug() << "remove ch=" << id;
        if (QArdunChannel* ch = m_channelTable.value(id)) {
            if (ch->isRemoved())
                continue;
            const std::string ids[5] = {rec->guid, ch->federationID().toStdString(),
                                        ch->property("federationGUID").toString().toStdString(), std::string(),
                                        rec->displayname};
            ch->markRemoved(ids, false);
            changed = true;
            continue;
        }
        addRemovedChannel(*rec, false);
        emit removeChannelAdded(id);
        changed = true;
    }
    // Gone from the removed list too: the server forgot them for good.
    for (auto it = previously.cbegin(); it != previously.cend(); ++it) {
        m_cameraModel->removeRowByData(row(it.value()));
        m_channelTable.remove(it.key());
        qDebug() << "remove channel deleted" << it.key();
        emit removeChannelDeleted(it.key());
        deleteChannelsLaterAfter(it.value(), 3000);
        changed = true;
    }
    emit cameraRemovedChanged();
    if (changed)
        emit cameraModelChanged();
}

QStringList ZoltDataService::getChannelIdList() const
{
    QStringList ids;
    for (auto it = m_channelTable.cbegin(); it != m_channelTable.cend(); ++it) {
        if (it.value() && !it.value()->isRemoved())
            ids << it.key();
    }
    return ids;
}

int ZoltDataService::getMaxChannelIndex() const
{
    if (isFederate())
        return int(m_channelTable.size()) + 1;
    int most = 0;
    for (QArdunChannel* ch : m_channelTable) {
        if (ch && !ch->isRemoved())
            most = std::max(most, ch->channelIndex());
    }
    return most + 1;
}

int ZoltDataService::getActiveChannelCount() const
{
    int n = 0;
    for (QArdunChannel* ch : m_channelTable) {
        if (ch && !ch->isRemoved())
            ++n;
    }
    return n;
}

void ZoltDataService::setupCameraListModel()
{
    auto* list = new CameraSortFilterProxyModel(this);
    QQmlEngine::setObjectOwnership(list, QQmlEngine::CppOwnership);
    CameraSortFilterProxyModel::Session session;
    // A channel without a rights record is hidden; no rights object at all
    // shows everything.
    const auto videoRight = [this](const QString& id) {
        if (!m_accessright)
            return true;
        QArdunChannelRight* right = m_accessright->getArdunChannelRight(id);
        return right && right->videoRight();
    };
    session.videoRight = videoRight;
    session.hasServerCameraRight = [this](const QString& guid) {
        return !m_accessright || m_accessright->hasAnyAutonomyCameraRight(guid);
    };
    session.isFederate = [this] { return isFederate(); };
    session.channelIDsInAnyView = [this] { return channelIDsInAnyView(); };
    session.channelIDsInAnyEmap = [this] { return channelIDsInAnyEmap(); };
    list->setSession(std::move(session));
    list->setSourceModel(m_cameraModel);
    connect(this, &ZoltDataService::cameraModelChanged, list, &CameraSortFilterProxyModel::scheduleRefresh);
    connect(this, &ZoltDataService::autonomyListChanged, list,
            [this, list] { list->setAutonomies(m_iface.autonomyList); });
    connect(this, &ZoltDataService::viewEmapMembershipChanged, list, [list] {
        if (list->filterNotInView() || list->filterNotInEmap())
            list->scheduleRefresh();
    });
    m_iface.sortedCameraModel = list;

    // The operator's own camera folders, over the same channels.
    auto* folders = new FolderSortFilterProxyModel(this);
    QQmlEngine::setObjectOwnership(folders, QQmlEngine::CppOwnership);
    folders->setVideoRight(videoRight);
    folders->setSourceModel(m_cameraModel);
    m_iface.sortedFolderModel = folders;
}
