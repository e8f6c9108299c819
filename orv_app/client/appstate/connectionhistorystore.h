// The connection history ring of single-server sign-ins (ten entries, the
// password in the stored-secret form), the event quick filters per server, the
// start-up audio states per profile and channel, and the default row of the
// sequential-view parameters. Tables in appData.db ("localDB").
#pragma once

#include <QString>
#include <QStringList>

class RecordCipher;

class ConnectionHistoryStore {
public:
    explicit ConnectionHistoryStore(const RecordCipher& cipher) : m_cipher(cipher) {}

    QStringList getConnectionHistory(const QString& orderClause);
    bool writeConnectionHistory(const QString& host, const QString& user, const QString& pwd, const QString& alias,
                                const QString& hostName);
    bool removeConnectionHistory(const QString& host, const QString& user);
    bool writeConnectionAliasName(const QString& host, const QString& user, const QString& alias);
    QString getConnectionAliasName(const QString& host, const QString& user);
    bool writeConnectionHostName(const QString& host, const QString& user, const QString& hostName);
    QString getConnectionHostName(const QString& host, const QString& user);
    QStringList getEventQuickFilters(const QString& host);
    bool saveEventQuickFilter(const QString& host, const QString& filterID, const QString& value);
    bool removeEventQuickFilter(const QString& host, const QString& filterID);
    bool readStartupAudioState(const QString& profileGUID, const QString& channelId, bool defaultValue);
    void writeStartupAudioState(const QString& profileGUID, const QString& channelId, bool on);
    void removeStartupAudioStates(const QString& profileGUID);
    void writeSequentialParam(const QString& host, int interval, int layoutType, bool isPlaying);

private:
    const RecordCipher& m_cipher;
};
