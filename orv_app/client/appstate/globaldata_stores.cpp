// GlobalData's record families: the stores are made once the stored-secret
// form is known, and every record method of GlobalData's QML face forwards to
// its store.
#include "globaldata.h"

#include "accountdevicestore.h"
#include "connectionhistorystore.h"
#include "localserverliststore.h"
#include "loginprofilestore.h"
#include "profileexport.h"
#include "profilemigrations.h"

// Every forwarder below dereferences its store without a null check, so this has to run before any
// of them is called. The order of creation matters too: the account devices take the connection
// history by reference, the login profiles take the account devices, and the migrations take the
// login profiles and the history, so each store must exist before the ones built on it.
void GlobalData::createStores()
{
    m_connectionHistory = std::make_unique<ConnectionHistoryStore>(m_cipher);
    // The database path is handed over as a callable, so databasePath() is evaluated when the
    // store asks for it, not at this point. The callable captures this GlobalData, which therefore
    // has to outlive its use.
    m_accountDevices =
        std::make_unique<AccountDeviceStore>(m_cipher, *m_connectionHistory, [this] { return databasePath(); });
    m_loginProfiles = std::make_unique<LoginProfileStore>(m_cipher, *m_accountDevices);
    m_localServers = std::make_unique<LocalServerListStore>(m_cipher);
    // The migrations also receive GlobalData itself, while the other stores get only the cipher
    // and the stores they build on.
    m_migrations = std::make_unique<ProfileMigrations>(*this, *m_loginProfiles, *m_connectionHistory);
    m_profileExport = std::make_unique<ProfileExport>(m_cipher);
    // Signal to signal: listeners connect to GlobalData only and need not know which store
    // emitted. The connection goes away with the store, so a newly made store has to be connected
    // again.
    connect(m_accountDevices.get(), &AccountDeviceStore::zidDevicesConnectionMethodChecked, this,
            &GlobalData::zidDevicesConnectionMethodChecked);
    connect(m_profileExport.get(), &ProfileExport::profileImportTrimmed, this, &GlobalData::profileImportTrimmed);
}

// Export and import return only a bool; the error text is kept by the same m_profileExport object
// that runs them and is asked for separately.
QString GlobalData::lastProfileTransferError() const
{
    return m_profileExport->lastProfileTransferError();
}

// This list and lastImportTrimmedProfileNames are held by the export object, which also emits the
// profileImportTrimmed signal relayed in createStores.
QStringList GlobalData::lastImportTrimmedProfiles() const
{
    return m_profileExport->lastImportTrimmedProfiles();
}

QStringList GlobalData::lastImportTrimmedProfileNames() const
{
    return m_profileExport->lastImportTrimmedProfileNames();
}

// The order clause reaches the store exactly as the caller wrote it; nothing is added or defaulted
// here.
QStringList GlobalData::getConnectionHistory(const QString& orderClause)
{
    return m_connectionHistory->getConnectionHistory(orderClause);
}

// The password is passed on as received. No cipher is applied at this level; the store was given
// m_cipher when it was made. Host and user come first, and the same pair addresses the record in
// the remove, alias and host name calls below.
bool GlobalData::writeConnectionHistory(const QString& host, const QString& user, const QString& pwd,
                                        const QString& alias, const QString& hostName)
{
    return m_connectionHistory->writeConnectionHistory(host, user, pwd, alias, hostName);
}

bool GlobalData::removeConnectionHistory(const QString& host, const QString& user)
{
    return m_connectionHistory->removeConnectionHistory(host, user);
}

// Changes the alias through the host and user pair alone, so a caller need not supply the password
// again as writeConnectionHistory requires.
bool GlobalData::writeConnectionAliasName(const QString& host, const QString& user, const QString& alias)
{
    return m_connectionHistory->writeConnectionAliasName(host, user, alias);
}

QString GlobalData::getConnectionAliasName(const QString& host, const QString& user)
{
    return m_connectionHistory->getConnectionAliasName(host, user);
}

bool GlobalData::writeConnectionHostName(const QString& host, const QString& user, const QString& hostName)
{
    return m_connectionHistory->writeConnectionHostName(host, user, hostName);
}

QString GlobalData::getConnectionHostName(const QString& host, const QString& user)
{
    return m_connectionHistory->getConnectionHostName(host, user);
}

// The event quick filters have no store of their own; they are served by the connection history
// store and are addressed by host without a user.
QStringList GlobalData::getEventQuickFilters(const QString& host)
{
    return m_connectionHistory->getEventQuickFilters(host);
}

// The filter ID separates the filters of one host; removeEventQuickFilter takes the same host and
// ID pair.
bool GlobalData::saveEventQuickFilter(const QString& host, const QString& filterID, const QString& value)
{
    return m_connectionHistory->saveEventQuickFilter(host, filterID, value);
}

bool GlobalData::removeEventQuickFilter(const QString& host, const QString& filterID)
{
    return m_connectionHistory->removeEventQuickFilter(host, filterID);
}

QStringList GlobalData::getZIDDevicesHistory(const QString& order)
{
    return m_accountDevices->getZIDDevicesHistory(order);
}

// All eight arguments are strings, so the compiler can't notice two that are swapped. Keep the
// order here identical to the store's when a parameter is added or moved.
bool GlobalData::writeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID, const QString& scheme,
                                                  const QString& userAccount, const QString& pwd,
                                                  const QString& aliasName, const QString& method,
                                                  const QString& historyIPAndPort)
{
    return m_accountDevices->writeZIDDevicesConnectionHistory(userID, deviceID, scheme, userAccount, pwd, aliasName,
                                                              method, historyIPAndPort);
}

// GlobalData makes no call of its own to the connection history for writeToNormalDB; the flag goes
// to the account device store, which was built with a reference to that history.
bool GlobalData::removeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID, bool writeToNormalDB)
{
    return m_accountDevices->removeZIDDevicesConnectionHistory(userID, deviceID, writeToNormalDB);
}

// The same store emits zidDevicesConnectionMethodChecked, which createStores relays, so a listener
// on GlobalData hears of checks made there.
QStringList GlobalData::getZIDDevicesConnectionMethod(const QString& deviceID, bool checkIsEnabled)
{
    return m_accountDevices->getZIDDevicesConnectionMethod(deviceID, checkIsEnabled);
}

// An alias here is addressed by four values, namely device, account, scheme and LAN address, where
// the connection history needs only host and user. The getter takes the same four in the same
// order.
bool GlobalData::writeZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount,
                                                    const QString& scheme, const QString& lanIP, const QString& alias)
{
    return m_accountDevices->writeZIDDevicesConnectionAliasName(deviceID, userAccount, scheme, lanIP, alias);
}

QString GlobalData::getZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount,
                                                     const QString& scheme, const QString& lanIP)
{
    return m_accountDevices->getZIDDevicesConnectionAliasName(deviceID, userAccount, scheme, lanIP);
}

QString GlobalData::getZIDCloudDeviceName(const QString& deviceID)
{
    return m_accountDevices->getZIDCloudDeviceName(deviceID);
}

// The number is returned untouched, so whatever the store uses for a device without a record
// reaches the caller as it is.
qint32 GlobalData::getZIDDevicePort(const QString& userID, const QString& deviceID, bool secure)
{
    return m_accountDevices->getZIDDevicePort(userID, deviceID, secure);
}

// Starts from the device ID alone, which helps callers of methods such as getZIDDevicePort that
// want the user ID beside it.
QString GlobalData::getUserIDByDeviceID(const QString& deviceID)
{
    return m_accountDevices->getUserIDByDeviceID(deviceID);
}

// As with removal, the whole step is left to the account device store, and its bool is the only
// result the caller sees.
bool GlobalData::transZIDDeviceToNormalDevice(const QString& userID, const QString& deviceID)
{
    return m_accountDevices->transZIDDeviceToNormalDevice(userID, deviceID);
}

QStringList GlobalData::getZIDAccountsHistory(const QString& order)
{
    return m_accountDevices->getZIDAccountsHistory(order);
}

// Nothing is cached in GlobalData: each call asks the store again, and the access and refresh
// tokens are fetched by separate calls with the same user ID.
QString GlobalData::getZIDAccessToken(const QString& userID)
{
    return m_accountDevices->getZIDAccessToken(userID);
}

QString GlobalData::getZIDRefreshToken(const QString& userID)
{
    return m_accountDevices->getZIDRefreshToken(userID);
}

bool GlobalData::removeZIDAccountHistory(const QString& userID)
{
    return m_accountDevices->removeZIDAccountHistory(userID);
}

QVariantList GlobalData::loadLoginProfileList(const QString& order)
{
    return m_loginProfiles->loadLoginProfileList(order);
}

// Members are listed per profile, so the caller first needs a profile GUID, such as one from the
// profile records.
QVariantList GlobalData::loadLoginProfileMemberList(const QString& loginProfileGUID, const QString& order)
{
    return m_loginProfiles->loadLoginProfileMemberList(loginProfileGUID, order);
}

QString GlobalData::getSingleServerLoginMemberGUID(const QString& profileGUID)
{
    return m_loginProfiles->getSingleServerLoginMemberGUID(profileGUID);
}

bool GlobalData::updateLoginProfile(const QString& profileGUID, const QString& profileName, bool isGroup,
                                    const QString& pinCode)
{
    return m_loginProfiles->updateLoginProfile(profileGUID, profileName, isGroup, pinCode);
}

bool GlobalData::setIsProfileFavorite(const QString& profileGUID, bool isFavorite)
{
    return m_loginProfiles->setIsProfileFavorite(profileGUID, isFavorite);
}

bool GlobalData::updateLoginProfileAndMembersActivedTime(const QString& profileGUID)
{
    return m_loginProfiles->updateLoginProfileAndMembersActivedTime(profileGUID);
}

// A member is addressed by profile GUID and member GUID together, here and in the other member
// calls. The port travels as text, unlike the quint32 that writeLocalMultiServer takes.
bool GlobalData::updateLoginProfileMemberConnection(const QString& profileGUID, const QString& memberGUID,
                                                    const QString& ip, const QString& securePort, bool ssl)
{
    return m_loginProfiles->updateLoginProfileMemberConnection(profileGUID, memberGUID, ip, securePort, ssl);
}

bool GlobalData::setServerMemberUseZid(const QString& profileGUID, const QString& memberGUID, bool useZid)
{
    return m_loginProfiles->setServerMemberUseZid(profileGUID, memberGUID, useZid);
}

bool GlobalData::removeLoginProfileAndMembers(const QString& profileGUID)
{
    return m_loginProfiles->removeLoginProfileAndMembers(profileGUID);
}

bool GlobalData::removeServerMemberFromLoginProfile(const QString& profileGUID, const QString& memberGUID)
{
    return m_loginProfiles->removeServerMemberFromLoginProfile(profileGUID, memberGUID);
}

// Of the twenty arguments only ssl, the sixth, is not a string. A swap among the other nineteen
// compiles without complaint, so compare this call with the store's declaration, position by
// position, after any change.
bool GlobalData::writeServerToLoginProfile(
    const QString& profileGUID, const QString& memberGUID, const QString& ip, const QString& port,
    const QString& securePort, bool ssl, const QString& user, const QString& pwd, const QString& serverName,
    const QString& serverOSType, const QString& serverType, const QString& fwWebUiPrefix, const QString& fwBuildDate,
    const QString& fwVersion, const QString& serverModel, const QString& serverAliasName, const QString& deviceID,
    const QString& cloudDeviceName, const QString& userID, const QString& userEmail)
{
    return m_loginProfiles->writeServerToLoginProfile(profileGUID, memberGUID, ip, port, securePort, ssl, user, pwd,
                                                      serverName, serverOSType, serverType, fwWebUiPrefix, fwBuildDate,
                                                      fwVersion, serverModel, serverAliasName, deviceID,
                                                      cloudDeviceName, userID, userEmail);
}

// User records are kept by the login profile store, and not by a separate one.
QString GlobalData::getUserRecord(const QString& key)
{
    return m_loginProfiles->getUserRecord(key);
}

// Returns nothing, so a caller that must know whether the value was kept has to read it back with
// getUserRecord.
void GlobalData::setUserRecord(const QString& key, const QString& value)
{
    m_loginProfiles->setUserRecord(key, value);
}

bool GlobalData::writeLocalMultiServer(const QString& ip, quint32 port, bool ssl, const QString& user,
                                       const QString& pwd, const QString& fw_web_ui_prefix,
                                       const QString& fw_build_date, const QString& fw_version,
                                       const QString& server_model, const QString& server_name)
{
    return m_localServers->writeLocalMultiServer(ip, port, ssl, user, pwd, fw_web_ui_prefix, fw_build_date, fw_version,
                                                 server_model, server_name);
}

// The look-up goes by address and prefix; the user name passed to writeLocalMultiServer is not
// part of it.
QString GlobalData::getLocalMultiServerPassword(const QString& targetIP, const QString& targetPrefix)
{
    return m_localServers->getLocalMultiServerPassword(targetIP, targetPrefix);
}

qint32 GlobalData::currentLocalMultiServerCount()
{
    return m_localServers->currentLocalMultiServerCount();
}

// This and the migration calls below run on m_migrations, which works on the login profile and
// connection history stores made in createStores.
bool GlobalData::migrateToLoginProfileDB()
{
    return m_migrations->migrateToLoginProfileDB();
}

bool GlobalData::isLatestLoginMultiServer()
{
    return m_migrations->isLatestLoginMultiServer();
}

bool GlobalData::ensureProfileEntry(const QString& profileGUID)
{
    return m_migrations->ensureProfileEntry(profileGUID);
}

bool GlobalData::isMigrationPeerProfile(const QString& profileGUID)
{
    return m_migrations->isMigrationPeerProfile(profileGUID);
}

QString GlobalData::migrationPeerPrefixOfProfile(const QString& profileGUID)
{
    return m_migrations->migrationPeerPrefixOfProfile(profileGUID);
}

QString GlobalData::resolveMigrationLinkedProfile(const QString& profileGUID)
{
    return m_migrations->resolveMigrationLinkedProfile(profileGUID);
}

QVariantMap GlobalData::migrationProfileState(const QString& profileGUID)
{
    return m_migrations->migrationProfileState(profileGUID);
}

// Two flags stand side by side, followed by three strings, so the compiler can't catch a swap
// within either group. Keep the order equal to that of the migrations object.
bool GlobalData::evaluateAndRecordMigrationOffer(const QString& profileGUID, bool offerEligible,
                                                 bool hasConnectablePeer, const QString& status,
                                                 const QString& peerPrefix, const QString& peerName)
{
    return m_migrations->evaluateAndRecordMigrationOffer(profileGUID, offerEligible, hasConnectablePeer, status,
                                                         peerPrefix, peerName);
}

bool GlobalData::recordMigrationOfferDismissed(const QString& profileGUID)
{
    return m_migrations->recordMigrationOfferDismissed(profileGUID);
}

QString GlobalData::createMigrationPeerProfile(const QString& sourceProfileGUID, const QString& peerPrefix,
                                               const QString& peerDisplayName, const QString& peerProduct)
{
    return m_migrations->createMigrationPeerProfile(sourceProfileGUID, peerPrefix, peerDisplayName, peerProduct);
}

// Takes only the source profile, where createMigrationPeerProfile has the caller supply prefix,
// display name and product. Those details must therefore come from the migrations object itself.
QString GlobalData::createMigrationPeerFromCandidate(const QString& sourceProfileGUID)
{
    return m_migrations->createMigrationPeerFromCandidate(sourceProfileGUID);
}

bool GlobalData::exportLoginProfiles(const QString& filePath, const QString& passphrase)
{
    return m_profileExport->exportLoginProfiles(filePath, passphrase);
}

// Besides the returned bool, an import can leave results to be read through
// lastProfileTransferError and the two trimmed-profile lists.
bool GlobalData::importLoginProfiles(const QString& filePath, const QString& passphrase)
{
    return m_profileExport->importLoginProfiles(filePath, passphrase);
}
