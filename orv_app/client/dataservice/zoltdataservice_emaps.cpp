// The session's e-maps: the full list of an e-map notice rebuilt into
// QArdunEMap objects, their table (by guid), the flat emapModel QML lists,
// the cameras' placed-on-an-e-map marks and the tree the linking icons make;
// the operator's new, saved and removed e-maps.
#include "dataservice/zoltdataservice.h"
#include "dataservice/zoltconcurrentrun.h"
#include "discovery/localmultiservercontrol.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "settings/listmodeltypes.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace ArdunAgentData;

namespace {

QString linkedEMap(const QArdunEMapIcon* icon, bool treeOnly)
{
    if (auto* t = qobject_cast<const QArdunEMapEMapTreeIcon*>(icon))
        return t->emapId;
    if (auto* e = qobject_cast<const QArdunEMapEMapIcon*>(icon); e && !treeOnly)
        return e->emapId;
    return {};
}

// Whether the map's picture on disk is the one the server names now (an
// OpenStreetMap map has none to fetch).
bool pictureIsCurrent(const QArdunEMap* emap)
{
    return emap->mapType() == 1 || (QFileInfo::exists(emap->source()) &&
                                    GlobalData::instance()->readKeyValue(QStringLiteral("emapHash"), emap->guid()) ==
                                        QString::fromLatin1(emap->imageMd5()));
}

// Local multi-server sessions keep their e-maps in the control, not the box.
void handEMapsToControl(QObject* object, const QMap<QString, QArdunEMap*>& table)
{
    auto* control = qobject_cast<QLocalMultiServerControl*>(object);
    if (!control)
        return;
    QVariantMap emaps;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        emaps.insert(it.key(), QVariant::fromValue<QObject*>(it.value()));
    control->buildEmapCommand(emaps);
}

// A new e-map is the operator's own: shown to this user, stamped with the
// user and time, its picture local, listed. Gives the record to send.
std::shared_ptr<UserAddedResource::EMap::EMapObj> takeNewEMap(QArdunEMap* emap, const QString& user,
                                                              QArdunAccessRight* rights, bool localMulti,
                                                              TreeModel* model, QMap<QString, QArdunEMap*>& table)
{
    if (rights && (localMulti || rights->emapManagementRight()))
        rights->updateEmapShowRight(emap->guid(), true, false);
    const QDateTime now = QDateTime::currentDateTime();
    emap->setCreateUser(user);
    emap->setLastModifiedUser(user);
    emap->setCreateTime(now);
    emap->setLastModifiedTime(now);
    emap->setDownloaded(true);
    ZoltDataService::appendToModel(model, emap);
    table.insert(emap->guid(), emap);
    return emap->toEMapObj();
}

// E-maps whose save waits for the server in a nested loop (the service is
// the process's one instance).
QSet<QString> g_emapSavesInFlight;

} // namespace

QObject* ZoltDataService::emapModelObject() const
{
    return m_emapModel;
}

void ZoltDataService::setLocalMultiServerEMaps(std::shared_ptr<UserAddedResource::EMap> list)
{
    setEMapRecordList(list);
    QMetaObject::invokeMethod(this, "updateEMapAll", Qt::QueuedConnection);
}

void ZoltDataService::setEMapRecordList(const std::shared_ptr<UserAddedResource::EMap>& list)
{
    QMutexLocker lock(&m_serverInfoMutex);
    m_serverInfo.emap = list;
}

QArdunEMap* ZoltDataService::getEMapById(const QString& guid) const
{
    return m_emapTable.value(guid);
}

QStringList ZoltDataService::getEMapIdList() const
{
    QStringList ids;
    for (auto it = m_emapTable.cbegin(); it != m_emapTable.cend(); ++it)
        if (it.value())
            ids << it.key();
    return ids;
}

void ZoltDataService::updateEMapAll()
{
    qDebug() << "update all emap";
    std::shared_ptr<UserAddedResource::EMap> list;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        list = m_serverInfo.emap;
    }
    clearEMaps();
    // The list is complete: a camera is placed when an e-map of it holds it.
    QSet<QString> placed;
    if (list) {
        for (const auto& rec : list->emap_list) {
            if (!rec)
                continue;
            auto* emap = new QArdunEMap(rec.get(), this);
            QQmlEngine::setObjectOwnership(emap, QQmlEngine::CppOwnership);
            if (QArdunEMap* old = m_emapTable.value(emap->guid()))
                old->deleteLater();
            m_emapTable.insert(emap->guid(), emap);
            for (const QString& channelId : emap->getChannelIDList())
                placed.insert(channelId);
            // A picture is current when its file exists and was fetched for
            // the image the server names now. Otherwise it is fetched; the
            // map stays not downloaded until its picture is written, and no
            // hash is stored for a picture that was never written.
            if (pictureIsCurrent(emap))
                emap->setDownloaded(true);
            else
                startEMapImageDownload(emap->guid(), emap->source(), emap->imageMd5());
        }
    }
    for (QArdunChannel* ch : std::as_const(m_channelTable))
        ch->setIsInEmap(placed.contains(ch->channelID()));
    rebuildEMapTree();
    for (QArdunEMap* emap : std::as_const(m_emapTable))
        appendToModel(m_emapModel, emap);
    if (!m_emapDataReady) {
        m_emapDataReady = true;
        emit emapDataReadyChanged();
    }
    emit emapModelChanged();
}

void ZoltDataService::clearEMaps()
{
    m_emapModel->clear();
    for (QArdunEMap* emap : std::as_const(m_emapTable))
        QTimer::singleShot(1000, emap, &QObject::deleteLater);
    m_emapTable.clear();
}

void ZoltDataService::rebuildEMapTree()
{
    for (QArdunEMap* parent : std::as_const(m_emapTable)) {
        for (const QArdunEMapIcon* icon : parent->icons()) {
            if (QArdunEMap* c = m_emapTable.value(linkedEMap(icon, false)); c && c != parent)
                c->setParentEmapGuid(parent->guid());
        }
    }
    // Levels follow the parent chain; a chain that comes back to an e-map it
    // passed (maps linking each other) ends there.
    for (QArdunEMap* emap : std::as_const(m_emapTable)) {
        int level = 0;
        QSet<QString> seen{emap->guid()};
        for (QArdunEMap* p = m_emapTable.value(emap->parentEmapGuid()); p && !seen.contains(p->guid());
             p = m_emapTable.value(p->parentEmapGuid())) {
            seen.insert(p->guid());
            ++level;
        }
        emap->setLevel(level);
    }
}

void ZoltDataService::rerootBelow(QArdunEMap* removed)
{
    removed->setLevel(-1);
    QList<QArdunEMap*> queue{removed};
    QSet<QArdunEMap*> seen{removed};
    while (!queue.isEmpty()) {
        QArdunEMap* holder = queue.takeFirst();
        for (const QArdunEMapIcon* icon : holder->icons()) {
            QArdunEMap* child = m_emapTable.value(linkedEMap(icon, true));
            if (!child || seen.contains(child))
                continue;
            seen.insert(child);
            child->setLevel(holder->level() + 1);
            if (child->level() == 0)
                child->setParentEmapGuid(QString());
            queue << child;
        }
    }
}

void ZoltDataService::onNotifyEMapChanged()
{
    bool processed = false;
    bool modelChanged = false;
    auto markCameras = [this](const QArdunEMap* emap, bool placed) {
        for (const QString& channelId : emap->getChannelIDList())
            if (QArdunChannel* ch = m_channelTable.value(channelId))
                ch->setIsInEmap(placed);
    };
    while (auto rec = m_pendingEmapChanges.take()) {
        processed = true;
        const QString guid = QString::fromStdString(rec->guid);
        QArdunEMap* emap = m_emapTable.value(guid);
        switch (rec->retrieve) {
        case 0:
            qDebug() << "on emap added";
            if (emap) {
                emap->updateFromEMapObj(rec.get());
                break;
            }
            emap = new QArdunEMap(rec.get(), this);
            markCameras(emap, true);
            m_emapTable.insert(guid, emap);
            appendToModel(m_emapModel, emap);
            modelChanged = true;
            break;
        case 1:
            qDebug() << "on emap removed";
            if (emap) {
                rerootBelow(emap);
                m_emapModel->removeRowByData(QVariant::fromValue<QObject*>(emap));
                m_emapTable.remove(guid);
                markCameras(emap, false);
                emit emap->removed(true);
                QTimer::singleShot(3000, emap, &QObject::deleteLater);
                modelChanged = true;
            }
            break;
        case 2: {
            qDebug() << "on emap updated";
            if (!emap)
                break;
            markCameras(emap, false);
            const auto treeLinks = [](const auto& icons, auto linkOf) {
                int n = 0;
                for (const auto& icon : icons)
                    n += linkOf(icon) ? 1 : 0;
                return n;
            };
            const int before = treeLinks(
                emap->icons(), [](const QArdunEMapIcon* i) { return i->iconType() == QArdunEMapIcon::EmapTree; });
            const int after = treeLinks(rec->icon_list, [](const auto& i) { return i && i->icon_type == 3; });
            if (after < before) {
                // Sub-map links go: the maps they pointed to stand alone
                // until the rebuild below links them again.
                for (const QArdunEMapIcon* icon : emap->icons())
                    if (QArdunEMap* child = m_emapTable.value(linkedEMap(icon, true))) {
                        child->setLevel(0);
                        child->setParentEmapGuid(QString());
                    }
            }
            emap->updateFromEMapObj(rec.get());
            markCameras(emap, true);
            // A changed picture is fetched (its hash is stored once it is
            // written); a map that needs none counts as downloaded.
            if (!pictureIsCurrent(emap))
                startEMapImageDownload(emap->guid(), emap->source(), emap->imageMd5());
            else if (!emap->downloaded())
                emap->setDownloaded(true);
            rebuildEMapTree();
            modelChanged = true;
            break;
        }
        case 0x10000000:
            if (emap) {
                emap->setName(QString::fromStdString(rec->name));
                emit emap->updated(false);
                modelChanged = true;
            }
            break;
        default: break;
        }
    }
    if (modelChanged)
        emit emapModelChanged();
    if (processed)
        emit viewEmapMembershipChanged();
}

QStringList ZoltDataService::channelIDsInAnyEmap() const
{
    QStringList ids;
    for (const QArdunEMap* emap : m_emapTable)
        if (emap)
            ids << emap->getChannelIDList();
    return ids;
}

bool ZoltDataService::hasUnplacedInEmap() const
{
    return hasUnplacedCamera(channelIDsInAnyEmap());
}

void ZoltDataService::recheckEmapCameraIconIsInEmap()
{
    const QStringList ids = channelIDsInAnyEmap();
    const QSet<QString> placed(ids.cbegin(), ids.cend());
    for (QArdunChannel* ch : std::as_const(m_channelTable))
        ch->setIsInEmap(placed.contains(ch->channelID()));
    emit sortCameraList();
}

void ZoltDataService::refreshEMapImage(const QString& guid)
{
    QArdunEMap* emap = getEMapById(guid);
    if (!emap || emap->mapType() == 1 || pictureIsCurrent(emap))
        return;
    startEMapImageDownload(guid, emap->source(), emap->imageMd5());
}

// ---- e-map editing ----

// A new e-map is listed at once and goes to the server (or, in a local
// multi-server session, to the local store); the caller learns whether the
// server took it, as a save does.
QString ZoltDataService::addEMap(QString name, QString source, bool keepAspectRatio, QString description)
{
    auto* emap = new QArdunEMap(name, source, description, keepAspectRatio, this);
    if (source.isEmpty() || !QFile::copy(source, emap->source())) {
        qWarning() << "Copy emap image to app data fail";
        emap->deleteLater();
        return {};
    }
    const auto record = takeNewEMap(emap, m_user, m_accessright, inLocalMultiServerMode(), m_emapModel, m_emapTable);
    // The picture sent is the one the next list names: not fetched again
    // (a list arriving while the add waits included).
    GlobalData::instance()->writeKeyValue(QStringLiteral("emapHash"), emap->guid(),
                                          QString::fromLatin1(emap->imageMd5()));
    return sendNewEMap(emap, record);
}

QString ZoltDataService::addOsmEMap(QString name, QString description)
{
    auto* emap = new QArdunEMap(this);
    emap->setName(name);
    emap->setDescription(description);
    emap->setMapType(1);
    emap->setMapCenter(QArdunEMap::defaultOsmCenter());
    emap->setZoomLevel(12);
    emap->setKeepAspectRatio(true);
    const auto record = takeNewEMap(emap, m_user, m_accessright, inLocalMultiServerMode(), m_emapModel, m_emapTable);
    return sendNewEMap(emap, record);
}

QString ZoltDataService::sendNewEMap(QArdunEMap* emap, const std::shared_ptr<UserAddedResource::EMap::EMapObj>& record)
{
    const QString id = emap->guid();
    if (inLocalMultiServerMode()) {
        handEMapsToControl(m_localMultiServerControl, m_emapTable);
        emit emapModelChanged();
        return id;
    }
    FederateBoxRef box = federateBoxRef();
    if (!box) {
        emit emapModelChanged();
        return id;
    }
    // Until the server has the e-map it refuses updates of it: a save asked
    // for meanwhile answers false at once.
    g_emapSavesInFlight.insert(id);
    const auto leaveInFlight = qScopeGuard([id] { g_emapSavesInFlight.remove(id); });
    const QPointer<QArdunEMap> guard(emap);
    // Every way out but the server's yes (a refusal, no answer, a call that
    // threw) takes the e-map out again, unless it was removed or replaced by
    // the server's list meanwhile.
    bool added = false;
    const auto takeOut = qScopeGuard([&] {
        if (added || guard.isNull() || m_emapTable.value(id) != guard.data())
            return;
        m_emapModel->removeRowByData(QVariant::fromValue<QObject*>(emap));
        m_emapTable.remove(id);
        if (m_accessright)
            m_accessright->updateEmapShowRight(id, false, false);
        GlobalData::instance()->deleteKeyValue(QStringLiteral("emapHash"), id);
        if (!emap->source().isEmpty() && QFile::exists(emap->source()))
            QFile::remove(emap->source());
        emap->deleteLater();
        emit emapModelChanged();
    });
    const bool online = m_connectStatus == Connecting || m_connectStatus == Connected;
    uint32_t code = 0;
    bool gone = false;
    const bool finished = waitForPoolCall([ref = std::move(box), record] { return ref->AddEMap(record); },
                                          online ? 10000 : 3000, true, &code, &gone);
    if (gone) {
        added = true; // nothing left to take out of
        return {};
    }
    added = finished && code == 0;
    if (!added) {
        qWarning().noquote() << "Add emap FAILED" << QString::fromStdString(record->name) << id
                             << (finished ? QStringLiteral("ret=0x%1").arg(code, 0, 16) : QStringLiteral("time-out"));
        return {};
    }
    emit emapModelChanged();
    // Removed while the add waited: nothing to open.
    return m_emapTable.contains(id) ? id : QString();
}

void ZoltDataService::renameEMap(QString id, QString name)
{
    // Sent with the next save.
    if (QArdunEMap* emap = m_emapTable.value(id))
        emap->setName(name);
}

bool ZoltDataService::saveEMap(QString id)
{
    bool ok = true;
    QArdunEMap* emap = m_emapTable.value(id);
    IFederateBox* box = m_federateBox.load();
    if (emap && box) {
        uint32_t code = 0;
        const QPointer<QArdunEMap> guard(emap);
        const auto record = emap->toEMapObj();
        if (!inLocalMultiServerMode()) {
            if (g_emapSavesInFlight.contains(id)) {
                // The first save's wait is still open further down this stack.
                qWarning() << "Save emap" << id << "already waiting for the server";
                return false;
            }
            g_emapSavesInFlight.insert(id);
            // Every way out of the wait lets the e-map be saved again: a
            // service deleted meanwhile, or a call that threw, included.
            const auto leaveInFlight = qScopeGuard([id] { g_emapSavesInFlight.remove(id); });
            const bool online = m_connectStatus == Connecting || m_connectStatus == Connected;
            bool gone = false;
            const bool finished = waitForPoolCall([ref = federateBoxRef(), record] { return ref->UpdateEMap(record); },
                                                  online ? 10000 : 3000, true, &code, &gone);
            if (gone)
                return false;
            ok = finished && code == 0;
            if (!finished)
                code = 0; // a time-out
        }
        if (guard.isNull() || m_emapTable.value(id) != guard.data()) {
            qWarning() << "Save emap: e-map" << id << "was removed or replaced during save; skipping post-save update";
        } else if (ok) {
            emap->setModified(false);
            emap->setLastModifiedTime(QDateTime::currentDateTime());
            emap->setLastModifiedUser(m_user);
            emap->releaseBackupIconList();
            emit emap->updated(false);
            if (inLocalMultiServerMode())
                handEMapsToControl(m_localMultiServerControl, m_emapTable);
            qDebug() << "Save emap" << emap->name() << id << "size=" << record->image_base64.size();
            emit viewEmapMembershipChanged();
        } else {
            qWarning().noquote() << "Save emap FAILED" << emap->name() << id
                                 << QStringLiteral("ret=0x%1").arg(code, 0, 16);
            emit emapSaveFailed(id, code);
        }
    }
    recheckEmapCameraIconIsInEmap();
    return ok;
}

bool ZoltDataService::saveEMapIcons(QString id)
{
    return saveEMap(id);
}

void ZoltDataService::removeEMap(QString id)
{
    QArdunEMap* emap = m_emapTable.value(id);
    if (!emap)
        return;
    rerootBelow(emap);
    m_emapModel->removeRowByData(QVariant::fromValue<QObject*>(emap));
    IFederateBox* box = m_federateBox.load();
    if (box && !inLocalMultiServerMode()) {
        const std::string guid = id.toStdString();
        zoltPoolPost(federateBoxRef(), &IFederateBox::RemoveEMap, guid);
    }
    if (m_accessright)
        m_accessright->updateEmapShowRight(id, false, false);
    // The picture goes; its hash entry stays, harmless for an unknown guid.
    if (!emap->source().isEmpty() && QFile::exists(emap->source()))
        QFile::remove(emap->source());
    m_emapTable.remove(id);
    if (inLocalMultiServerMode())
        handEMapsToControl(m_localMultiServerControl, m_emapTable);
    emit emap->removed(false);
    emap->deleteLater();
    emit emapModelChanged();
    emit viewEmapMembershipChanged();
}
