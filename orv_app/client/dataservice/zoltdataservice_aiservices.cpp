// The AI services the connected servers offer, as the face-recognition and
// people-search panels read them, and the face-profile stores they form.
#include "dataservice/zoltdataservice.h"

#include "aiservices/qfaceprofilestorecatalog.h"
#include "serverautonomy/qardunautonomy.h"

#include <QJsonArray>
#include <QJsonDocument>

QVariantList ZoltDataService::aiServices(QVariantList (QArdunAutonomy::*list)() const)
{
    if (!m_isFederate && !inLocalMultiServerMode()) {
        if (QArdunAutonomy* login = loginAutonomy())
            return (login->*list)();
    }
    QVariantList all;
    for (QArdunAutonomy* server : std::as_const(m_autonomies.table))
        all += (server->*list)();
    return all;
}

QVariantList ZoltDataService::getFaceServices()
{
    return aiServices(&QArdunAutonomy::faceServiceList);
}

QVariantList ZoltDataService::getHumanServices()
{
    return aiServices(&QArdunAutonomy::humanServiceList);
}

QVariantList ZoltDataService::getFaceProfileStores()
{
    auto owner = [this](const QString& channelId) {
        QFaceProfileStoreCatalog::OwnerInfo info;
        if (auto* server = qobject_cast<QArdunAutonomy*>(getAutonomyByChannelID(channelId))) {
            info.found = true;
            info.id = server->guid();
            info.name = server->name();
        }
        return info;
    };
    auto jsonText = [](const QStringList& list) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    };
    QVariantList stores;
    const auto buckets =
        QFaceProfileStoreCatalog::buildBuckets(QJsonArray::fromVariantList(getFaceServices()), owner);
    for (const FaceProfileStoreBucket& b : buckets) {
        stores.append(QVariantMap{{QStringLiteral("storeId"), b.key},
                                  {QStringLiteral("label"), b.label},
                                  {QStringLiteral("channelID"), b.channelId},
                                  {QStringLiteral("subject"), b.subject},
                                  {QStringLiteral("taskID"), b.optionalIdentifier},
                                  {QStringLiteral("disable"), !b.enabled},
                                  {QStringLiteral("channelIDs"), jsonText(b.channelIds)},
                                  {QStringLiteral("subjects"), jsonText(b.subjects)},
                                  {QStringLiteral("taskIDs"), jsonText(b.optionalIdentifiers)}});
    }
    return stores;
}
