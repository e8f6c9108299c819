// LocalServerListStore: the local multi-server list (table loaclMultiServerTable, spelled
// so since its first release) and its rows as server-list records.
#include "localserverliststore.h"

#include "recordcipher.h"

#include "profilestore_p.h"

#include <QDebug>

using namespace profilestore;

namespace {

QString serverTypeName(const QString& prefix)
{
    if (prefix == QLatin1String("dirododa"))
        return QStringLiteral("orv_vodiz");
    if (prefix == QLatin1String("orvsurveillance"))
        return QStringLiteral("orv_surveillance");
    if (prefix == QLatin1String("orvcenter"))
        return QStringLiteral("orv_center");
    return QStringLiteral("orv_pro");
}

constexpr char kColumns[] = "ip, port, ssl, user, pwd, fw_web_ui_prefix, fw_build_date, fw_version, server_model, "
                            "server_name";

void fillRecord(const RecordCipher& cipher, const QSqlQuery& q, ArdunAgentData::AutonomyList::AutonomyListObj& o)
{
    const QString ip = q.value(0).toString();
    const bool ssl = readBool(q.value(2));
    const QString user = unb64(q.value(3));
    o.autonomy_id = ip.toStdString();
    o.autonomy_mode = serverTypeName(q.value(5).toString()).toStdString();
    o.autonomy_address = QStringLiteral("http%1://%2:%3")
                             .arg(ssl ? QStringLiteral("s") : QString(), urlHost(ip), QString::number(q.value(1).toLongLong()))
                             .toStdString();
    o.autonomy_username = user.toStdString();
    o.autonomy_password = cipher.decodeFull(q.value(4).toString()).toUtf8().toBase64().toStdString();
    o.autonomy_firmware = q.value(7).toString().toStdString();
    o.autonomy_firmware_date = q.value(6).toString().toStdString();
    o.machine_model = q.value(8).toString().toStdString();
    o.machine_name = q.value(9).toString().toStdString();
    o.autonomy_health_status = 7;
    o.is_admin = user == QLatin1String("admin");
    o.retrieve = 0;
}

} // namespace

bool LocalServerListStore::writeLocalMultiServer(const QString& ip, quint32 port, bool ssl, const QString& user,
                                                 const QString& pwd, const QString& fw_web_ui_prefix,
                                                 const QString& fw_build_date, const QString& fw_version,
                                                 const QString& server_model, const QString& server_name)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "not connected" << d.lastError().text();
        return false;
    }
    bool encoded = true;
    const QString storedPwd = pwd.isEmpty() ? QStringLiteral("") : m_cipher.encode(pwd, &encoded);
    if (!encoded) {
        qDebug() << "writeLocalMultiServer: password could not be encrypted";
        return false;
    }
    // Readers of earlier releases expect this exact text.
    const QString sslText = ssl ? QStringLiteral(" TRUE") : QStringLiteral("FALSE");
    bool exists = false;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT 1 FROM loaclMultiServerTable WHERE ip = ?"));
        bindText(q, ip);
        if (!q.exec()) {
            qDebug().noquote() << "writeLocalMultiServer query error:" << q.lastError().text();
            return false;
        }
        exists = q.next();
    }
    QSqlQuery w(d);
    if (exists) {
        w.prepare(QStringLiteral("UPDATE loaclMultiServerTable SET pwd = ?, ssl = ?, port = ?, fw_web_ui_prefix = ?, "
                                 "fw_build_date = ?, fw_version = ?, server_model = ?, server_name = ?, user = ? "
                                 "WHERE ip = ?"));
        bindText(w, storedPwd);
        bindText(w, sslText);
        bindText(w, QString::number(port));
        bindText(w, fw_web_ui_prefix);
        bindText(w, fw_build_date);
        bindText(w, fw_version);
        bindText(w, server_model);
        bindText(w, server_name);
        bindText(w, b64(user));
        bindText(w, ip);
    } else {
        w.prepare(QStringLiteral("INSERT INTO loaclMultiServerTable (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(kColumns)));
        for (const QVariant& v : QVariantList{ip, QString::number(port), sslText, b64(user), storedPwd,
                                              fw_web_ui_prefix, fw_build_date, fw_version, server_model, server_name})
            bindText(w, v);
    }
    if (!w.exec()) {
        qDebug().noquote() << "writeLocalMultiServer error:" << w.lastError().text();
        return false;
    }
    return true;
}

bool LocalServerListStore::loadLocalMultiServerList(std::shared_ptr<ArdunAgentData::AutonomyList> list)
{
    if (!list) {
        qDebug() << "load multi server  error! shared pointer is null";
        return false;
    }
    list->autonomy_list.clear();
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "not connected" << d.lastError().text();
        return false;
    }
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT %1 FROM loaclMultiServerTable").arg(QLatin1String(kColumns)))) {
        qDebug().noquote() << "loadLocalMultiServerList error:" << q.lastError().text();
        return false;
    }
    while (q.next()) {
        if (q.value(0).isNull() || q.value(1).isNull())
            continue;
        auto obj = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
        fillRecord(m_cipher, q, *obj);
        list->autonomy_list.push_back(std::move(obj));
    }
    return true;
}

bool LocalServerListStore::loadLocalMultiServerAutonomy(
    const QString& ip, std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> obj)
{
    if (!obj) {
        qDebug() << "load multi server onject error! shared pointer is null";
        return false;
    }
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "not connected" << d.lastError().text();
        return false;
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT %1 FROM loaclMultiServerTable WHERE ip = ?").arg(QLatin1String(kColumns)));
    bindText(q, ip);
    if (!q.exec()) {
        qDebug().noquote() << "loadLocalMultiServerAutonomy error:" << q.lastError().text();
        return false;
    }
    if (!q.next()) {
        qDebug().noquote() << "not found load multi server onject" << ip;
        return false;
    }
    fillRecord(m_cipher, q, *obj);
    return true;
}

QString LocalServerListStore::getLocalMultiServerPassword(const QString& targetIP, const QString& targetPrefix)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "not connected" << d.lastError().text();
        return {};
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT pwd FROM loaclMultiServerTable WHERE ip = ? AND fw_web_ui_prefix = ?"));
    bindText(q, targetIP);
    bindText(q, targetPrefix);
    if (!q.exec()) {
        qDebug().noquote() << "getLocalMultiServerPassword error:" << q.lastError().text();
        return {};
    }
    return q.next() ? m_cipher.decodeFull(q.value(0).toString()) : QString();
}

qint32 LocalServerListStore::currentLocalMultiServerCount()
{
    auto list = std::make_shared<ArdunAgentData::AutonomyList>();
    if (!loadLocalMultiServerList(list))
        return 0;
    return qint32(list->autonomy_list.size());
}
