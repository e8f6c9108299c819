// The session's e-maps: the full list of an e-map notice rebuilt into
// QArdunEMap objects, their table (by guid), the flat emapModel QML lists,
// the cameras' placed-on-an-e-map marks and the tree the linking icons make.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "settings/listmodeltypes.h"

#include <QDebug>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>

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

} // namespace

QObject* ZoltDataService::emapModelObject() const
{
    return m_emapModel;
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
    m_emapModel->clear();
    for (QArdunEMap* emap : std::as_const(m_emapTable))
        QTimer::singleShot(1000, emap, &QObject::deleteLater);
    m_emapTable.clear();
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
