#pragma once

// Face-profile stores: the face-recognition services of all connected
// servers grouped by the machine that keeps the profiles, one store per
// recording server for services running on it and one per AI box for
// services reached by address. A pure function; no state.

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct FaceProfileStoreBucket {
    QString key;   // "server:<owner id>" or "box:<address>"
    QString label; // display name of the store
    // Of the primary service: the first enabled one, else the first.
    QString channelId;
    QString subject;
    QString optionalIdentifier;
    bool enabled = false; // some service of the store is enabled
    // Of every service of the store, in input order (not de-duplicated).
    QStringList channelIds;
    QStringList subjects;
    QStringList optionalIdentifiers;
};

class QFaceProfileStoreCatalog {
public:
    // The recording server that records a channel.
    struct OwnerInfo {
        bool found = false;
        QString id;
        QString name;
    };
    using OwnerLookup = std::function<OwnerInfo(const QString& channelId)>;

    // Stores in the order their owner first appears in `services` (face
    // service objects as the servers report them); missing fields read as "".
    static QList<FaceProfileStoreBucket> buildBuckets(const QJsonArray& services, const OwnerLookup& ownerLookup);

    static bool isLocalService(const QJsonObject& service);
    static bool isServiceEnabled(const QJsonObject& service);
};
