// Login profiles (loginProfileInfoTable, at most 100) and their member servers
// (loginProfileServerMembers, passwords in the stored-secret form), member
// metadata, the user record, and members as server-list records.
#pragma once

#include "autonomylist.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class AccountDeviceStore;
class RecordCipher;

class LoginProfileStore {
public:
    // `accounts`: a cloud member's token and ports come from its account device.
    LoginProfileStore(const RecordCipher& cipher, AccountDeviceStore& accounts) : m_cipher(cipher), m_accounts(accounts)
    {
    }

    // Drops and re-creates the profile-table triggers so every start has the
    // current definitions (trim to 100 profiles; a deleted profile takes its
    // members, their tokens, its audio states and quick filters with it).
    bool installLoginProfileTriggers();
    QVariantList loadLoginProfileList(const QString& order = QStringLiteral("DESC"));
    QVariantList loadLoginProfileMemberList(const QString& loginProfileGUID,
                                            const QString& order = QStringLiteral("DESC"));
    QString getSingleServerLoginMemberGUID(const QString& profileGUID);
    bool updateLoginProfile(const QString& profileGUID, const QString& profileName, bool isGroup,
                            const QString& pinCode = QString());
    bool setIsProfileFavorite(const QString& profileGUID, bool isFavorite);
    bool updateLoginProfileAndMembersActivedTime(const QString& profileGUID);
    bool updateLoginProfileMemberConnection(const QString& profileGUID, const QString& memberGUID, const QString& ip,
                                            const QString& securePort, bool ssl);
    bool setServerMemberUseZid(const QString& profileGUID, const QString& memberGUID, bool useZid);
    bool removeLoginProfileAndMembers(const QString& profileGUID);
    bool removeServerMemberFromLoginProfile(const QString& profileGUID, const QString& memberGUID);
    bool loadServerMemberMetaData(const QString& profileGUID, const QString& memberGUID, const QString& key,
                                  QString& value);
    QString loadServerMemberMetaValue(const QString& profileGUID, const QString& memberGUID, const QString& key);
    QVariantMap loadServerMemberMetaAll(const QString& profileGUID, const QString& memberGUID);
    bool updateServerMemberMetaData(const QString& profileGUID, const QString& memberGUID, const QString& key,
                                    const QString& value);
    bool updateServerMemberMetaDataBatch(const QString& profileGUID, const QString& memberGUID,
                                         const QVariantMap& values);
    QString loadLoginProfileName(const QString& profileGUID);
    bool writeServerToLoginProfile(const QString& profileGUID, const QString& memberGUID, const QString& ip,
                                   const QString& port, const QString& securePort, bool ssl, const QString& user,
                                   const QString& pwd, const QString& serverName, const QString& serverOSType,
                                   const QString& serverType, const QString& fwWebUiPrefix, const QString& fwBuildDate,
                                   const QString& fwVersion, const QString& serverModel, const QString& serverAliasName,
                                   const QString& deviceID = QString(), const QString& cloudDeviceName = QString(),
                                   const QString& userID = QString(), const QString& userEmail = QString());
    QString getUserRecord(const QString& key);
    void setUserRecord(const QString& key, const QString& value);
    // Members as server-list records; the password is decoded in memory only.
    bool loadLoginProfileMembersToAutonomyList(const QString& profileGUID,
                                               std::shared_ptr<ArdunAgentData::AutonomyList> autonomyListPointer);
    bool loadLoginProfileMemberAsAutonomyListObj(const QString& profileGUID, const QString& memberGUID,
                                                 std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> obj);

private:
    const RecordCipher& m_cipher;
    AccountDeviceStore& m_accounts;
};
