// The local multi-server list (table loaclMultiServerTable, spelled so since
// its first release; passwords in the stored-secret form) and its rows as
// server-list records.
#pragma once

#include "autonomylist.h"

#include <QString>

#include <memory>

class RecordCipher;

class LocalServerListStore {
public:
    explicit LocalServerListStore(const RecordCipher& cipher) : m_cipher(cipher) {}

    bool writeLocalMultiServer(const QString& ip, quint32 port, bool ssl, const QString& user, const QString& pwd,
                               const QString& fw_web_ui_prefix, const QString& fw_build_date, const QString& fw_version,
                               const QString& server_model, const QString& server_name);
    bool loadLocalMultiServerList(std::shared_ptr<ArdunAgentData::AutonomyList> list);
    bool loadLocalMultiServerAutonomy(const QString& ip,
                                      std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> obj);
    QString getLocalMultiServerPassword(const QString& targetIP, const QString& targetPrefix);
    qint32 currentLocalMultiServerCount();

private:
    const RecordCipher& m_cipher;
};
