#include "aiservices/qfaceprofilestorecatalog.h"

#include <QJsonObject>

#include <algorithm>

namespace {

QString dataField(const QJsonObject& service, const char* key)
{
    return service.value(QStringLiteral("data")).toObject().value(QLatin1String(key)).toString();
}

QString field(const QJsonObject& service, const char* key)
{
    return service.value(QLatin1String(key)).toString();
}

} // namespace

bool QFaceProfileStoreCatalog::isLocalService(const QJsonObject& service)
{
    const QString address = dataField(service, "address");
    return address.isEmpty() || address == QLatin1String("127.0.0.1") || address == QLatin1String("localhost");
}

bool QFaceProfileStoreCatalog::isServiceEnabled(const QJsonObject& service)
{
    const QJsonObject data = service.value(QStringLiteral("data")).toObject();
    return !data.contains(QStringLiteral("status")) ||
           data.value(QStringLiteral("status")).toString() == QLatin1String("enable");
}

QList<FaceProfileStoreBucket> QFaceProfileStoreCatalog::buildBuckets(const QJsonArray& services,
                                                                     const OwnerLookup& ownerLookup)
{
    struct Store {
        QString key;
        QList<QJsonObject> services;
    };
    QList<Store> stores;
    for (const QJsonValue& value : services) {
        const QJsonObject service = value.toObject();
        QString key;
        if (isLocalService(service)) {
            const QString channel = field(service, "channel_guid");
            const OwnerInfo owner = ownerLookup ? ownerLookup(channel) : OwnerInfo{};
            key = QStringLiteral("server:") + (owner.found ? owner.id : channel);
        } else {
            key = QStringLiteral("box:") + dataField(service, "address");
        }
        auto it = std::find_if(stores.begin(), stores.end(), [&](const Store& s) { return s.key == key; });
        if (it == stores.end()) {
            stores.append(Store{key, {}});
            it = stores.end() - 1;
        }
        it->services.append(service);
    }

    QList<FaceProfileStoreBucket> buckets;
    for (const Store& store : std::as_const(stores)) {
        FaceProfileStoreBucket b;
        b.key = store.key;
        const QJsonObject* primary = &store.services.first();
        for (const QJsonObject& s : store.services) {
            if (isServiceEnabled(s)) {
                if (!b.enabled)
                    primary = &s;
                b.enabled = true;
            }
            b.channelIds << field(s, "channel_guid");
            b.subjects << field(s, "subj_name");
            b.optionalIdentifiers << dataField(s, "optional_identifier");
        }
        b.channelId = field(*primary, "channel_guid");
        b.subject = field(*primary, "subj_name");
        b.optionalIdentifier = dataField(*primary, "optional_identifier");
        const QString hardware = dataField(*primary, "hardware_info");
        if (isLocalService(*primary)) {
            const OwnerInfo owner = ownerLookup ? ownerLookup(b.channelId) : OwnerInfo{};
            b.label = owner.found && !owner.name.isEmpty() ? owner.name : hardware;
        } else {
            const QString address = dataField(*primary, "address");
            b.label = hardware.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(address, hardware);
        }
        buckets.append(b);
    }
    return buckets;
}
