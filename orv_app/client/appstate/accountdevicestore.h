// The maker's cloud accounts (ZIDAccounts, tokens in the stored-secret form),
// the devices they list (ZIDDevices) with their connection history, and the
// cloud check of a device's connection methods (relay, DDNS).
#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class ConnectionHistoryStore;
class RecordCipher;

class AccountDeviceStore : public QObject {
    Q_OBJECT
public:
    // `databasePath`: the file of "localDB", opened again by the cloud check's
    // pool thread for the certificate pins.
    AccountDeviceStore(const RecordCipher& cipher, ConnectionHistoryStore& history,
                       std::function<QString()> databasePath)
        : m_cipher(cipher), m_history(history), m_databasePath(std::move(databasePath))
    {
    }

    QString zidCloudBaseUrl() const;
    // Whether the cloud lists `method` ("ddns", "tethra_p2p") among the
    // device's network resources: one GET of "v1.2/device/<id>/network" under
    // `deviceApiBase` (zidCloudBaseUrl when empty) on the calling thread,
    // blocking it up to 30 s; an answer over 1 MiB is refused. Any thread:
    // off the GUI thread the certificate pins are read through a connection
    // of its own.
    bool checkIsEnabled(const QString& deviceApiBase, const QString& deviceID, const QString& accessToken,
                        const QString& method) const;
    bool writeZIDDeviceToDB(const QString& userID, const QString& deviceName, const QString& deviceID,
                            const QString& wanIP, const QString& lanIP, qint32 wanPort, qint32 lanPort,
                            qint32 wanSecuredPort, qint32 lanSecuredPort, const QString& domainName);
    // Runs `writes` (row writes such as writeZIDDeviceToDB) in one
    // transaction, so a whole device list commits once instead of once per
    // row. False when the transaction cannot begin or commit: the rows did
    // not last.
    bool writeInOneTransaction(const std::function<void()>& writes);
    QStringList getZIDDevicesHistory(const QString& order);
    qint32 getZIDDevicePort(const QString& userID, const QString& deviceID, bool secure);
    bool writeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID, const QString& scheme,
                                          const QString& userAccount, const QString& pwd, const QString& aliasName,
                                          const QString& method, const QString& historyIPAndPort);
    bool removeZIDDevicesConnectionHistory(const QString& userID, const QString& deviceID = QString(),
                                           bool writeToNormalDB = false);
    QStringList getZIDDevicesConnectionMethod(const QString& deviceID, bool checkIsEnabled);
    bool writeZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount, const QString& scheme,
                                            const QString& lanIP, const QString& alias);
    QString getZIDDevicesConnectionAliasName(const QString& deviceID, const QString& userAccount, const QString& scheme,
                                             const QString& lanIP);
    QString getZIDCloudDeviceName(const QString& deviceID);
    QString getUserIDByDeviceID(const QString& deviceID);
    bool transZIDDeviceToNormalDevice(const QString& userID, const QString& deviceID);
    bool writeZIDAccountToDB(const QString& userID, const QString& userEmail, const QString& userAvatar,
                             const QString& accessToken, const QString& refreshToken);
    bool updateZIDAccountsTokenToDB(const QString& userID, const QString& accessToken, const QString& refreshToken);
    QStringList getZIDAccountsHistory(const QString& order);
    QString getZIDAccessToken(const QString& userID);
    QString getZIDRefreshToken(const QString& userID);
    bool removeZIDAccountHistory(const QString& userID);
    // Base URL of the account's cloud device API; the sign-in manager sets it
    // from the deployment's device API of the current site and region (empty:
    // the built-in default).
    void setZIDCloudBaseUrl(const QString& url) { m_zidCloudBaseUrl = url; }

signals:
    // The checked connection methods of a device, after getZIDDevicesConnectionMethod(id, true).
    void zidDevicesConnectionMethodChecked(const QString& deviceID, const QStringList& methods);

private:
    const RecordCipher& m_cipher;
    ConnectionHistoryStore& m_history;
    std::function<QString()> m_databasePath;
    QString m_zidCloudBaseUrl;
    // Last cloud answer per device: relay ("tethra_p2p") and DDNS reachable.
    QHash<QString, QPair<bool, bool>> m_zidMethodFlags;
};
