// The one-time conversion of the older server stores (connection history,
// account devices, local multi-server list) into login profiles, its clean-up,
// the screen-setting key repair, and the migration offers and peer profiles
// kept in a single-server member's metadata (profilemigrations_peers.cpp).
#pragma once

#include <QString>
#include <QVariantMap>

class ConnectionHistoryStore;
class GlobalData;
class LoginProfileStore;

class ProfileMigrations {
public:
    // `app`: the key/value tables and the stored-secret records the older
    // releases kept their settings in.
    ProfileMigrations(GlobalData& app, LoginProfileStore& profiles, ConnectionHistoryStore& history)
        : m_app(app), m_profiles(profiles), m_history(history)
    {
    }

    bool migrateToLoginProfileDB();
    bool deleteFailedMigrationHistoryInDB();
    bool migrateNormalDeviceToLoginProfileDB();
    bool migrateZIDDeviceToLoginProfileDB();
    bool migrateLocalMultiServerToLoginProfileDB();
    // One-time repair of migrated screenSetting keys; joins the migration chain.
    bool fixMigratedScreenSettingKeys();
    bool isLatestLoginMultiServer();
    bool ensureProfileEntry(const QString& profileGUID);
    QString validateMigrationDazu(const QString& profileGUID, const QString& memberGUID, const QString& linkedGUID);
    bool isMigrationPeerProfile(const QString& profileGUID);
    QString migrationPeerPrefixOfProfile(const QString& profileGUID);
    QString resolveMigrationLinkedProfile(const QString& profileGUID);
    QVariantMap migrationProfileState(const QString& profileGUID);
    bool evaluateAndRecordMigrationOffer(const QString& profileGUID, bool offerEligible, bool hasConnectablePeer,
                                         const QString& status, const QString& peerPrefix, const QString& peerName);
    bool recordMigrationOfferDismissed(const QString& profileGUID);
    QString createMigrationPeerProfile(const QString& sourceProfileGUID, const QString& peerPrefix,
                                       const QString& peerDisplayName, const QString& peerProduct = QString());
    QString createMigrationPeerFromCandidate(const QString& sourceProfileGUID);
    static QString migrationProductDisplayName(const QString& text);

private:
    GlobalData& m_app;
    LoginProfileStore& m_profiles;
    ConnectionHistoryStore& m_history;
};
