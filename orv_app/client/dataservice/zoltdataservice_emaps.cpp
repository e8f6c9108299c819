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
            // the image the server names now. Fetching it needs the box's
            // picture download, which this client does not have yet: the map
            // then stays not downloaded, and no hash is stored for a picture
            // that was never written.
            const bool current = emap->mapType() == 1 ||
                                 (QFileInfo::exists(emap->source()) &&
                                  GlobalData::instance()->readKeyValue(QStringLiteral("emapHash"), emap->guid()) ==
                                      QString::fromLatin1(emap->imageMd5()));
            if (current)
                emap->setDownloaded(true);
            else
                qDebug() << "emap image not fetched (no picture download yet):" << emap->guid();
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
            QString child;
            if (auto* e = qobject_cast<const QArdunEMapEMapIcon*>(icon))
                child = e->emapId;
            else if (auto* t = qobject_cast<const QArdunEMapEMapTreeIcon*>(icon))
                child = t->emapId;
            if (QArdunEMap* c = m_emapTable.value(child); c && c != parent)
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
