// LoginProfileStore: login profiles: the profile and member tables, member metadata,
// the member write, the user record and members as server-list records.
#include "loginprofilestore.h"

#include "accountdevicestore.h"
#include "recordcipher.h"

#include "profilestore_p.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

using namespace profilestore;

namespace {

constexpr char kMemberColumns[] =
    "profileGUID, memberGUID, ip, port, securePort, ssl, user, pwd, serverName, serverOSType, serverType, "
    "fwWebUiPrefix, fwBuildDate, fwVersion, serverModel, serverAliasName, deviceID, cloudDeviceName, userID, "
    "userEmail, lastActivedTime, metaData";

bool rowExists(QSqlDatabase& d, const QString& sql, const QVariantList& binds, bool* ok, QString* error)
{
    QSqlQuery q(d);
    q.prepare(sql);
    for (const QVariant& b : binds)
        bindText(q, b);
    if (!q.exec()) {
        *ok = false;
        *error = q.lastError().text();
        return false;
    }
    *ok = true;
    return q.next();
}

// Whether the profile has a row in table; a failed lookup and a missing row are
// logged as "<op> <table> error:" and "<op> profileGUID not exists in <table>
// table. profileGUID = ".
bool profileRowExists(QSqlDatabase& d, const char* table, const QString& profileGUID, const char* op)
{
    bool ok = false;
    QString error;
    const QString t = QLatin1String(table);
    if (rowExists(d, QStringLiteral("SELECT 1 FROM %1 WHERE profileGUID = ?").arg(t), {profileGUID}, &ok, &error))
        return true;
    if (!ok)
        qDebug().noquote() << op << t + QStringLiteral(" error:") << error;
    else
        qDebug().noquote() << op << QStringLiteral("profileGUID not exists in %1 table. profileGUID = ").arg(t)
                           << profileGUID;
    return false;
}

QJsonObject parseObject(const QString& text, bool* isObject)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    *isObject = doc.isObject();
    return doc.object();
}

QString productCode(const QString& prefix, const QString& serverType, bool useServerType)
{
    if (prefix == QLatin1String("dirododa"))
        return QStringLiteral("orv_vodiz");
    if (prefix == QLatin1String("orvsurveillance"))
        return QStringLiteral("orv_surveillance");
    if (prefix == QLatin1String("orvcenter"))
        return QStringLiteral("orv_center");
    if (!prefix.isEmpty() || !useServerType)
        return QStringLiteral("orv_pro");
    if (serverType == QLatin1String("ORV Vodiz"))
        return QStringLiteral("orv_vodiz");
    if (serverType == QLatin1String("ORV Surveillance"))
        return QStringLiteral("orv_surveillance");
    if (serverType == QLatin1String("ORV Center"))
        return QStringLiteral("orv_center");
    return QStringLiteral("orv_pro");
}

} // namespace

bool LoginProfileStore::installLoginProfileTriggers()
{
    QSqlDatabase d = db();
    if (!d.isOpen())
        return false;
    // Dropped and created in one transaction: a create that fails (another
    // client holding the write lock) leaves the previous definition in place
    // rather than no trigger at all.
    Savepoint sp(d, QStringLiteral("login_profile_triggers"));
    if (!sp.isOpen()) {
        qDebug().noquote() << "install login profile triggers error:" << sp.error();
        return false;
    }
    bool ok = true;
    const auto exec = [&](const QString& sql, const char* what) {
        if (!ok)
            return;
        QSqlQuery q(d);
        if (!q.exec(sql)) {
            qDebug().noquote() << what << q.lastError().text();
            ok = false;
        }
    };
    // Earlier releases created the trim trigger once and kept it; dropping it at
    // each start keeps the definition current.
    exec(QStringLiteral("DROP TRIGGER IF EXISTS loginProfileListDeleteTrigger"),
         "drop trigger loginProfileListDeleteTrigger error:");
    // A NULL time ranks below every real one.
    exec(QStringLiteral("CREATE TRIGGER loginProfileListDeleteTrigger AFTER INSERT ON loginProfileInfoTable "
                        "BEGIN DELETE FROM loginProfileInfoTable WHERE profileGUID NOT IN (SELECT profileGUID "
                        "FROM loginProfileInfoTable ORDER BY lastActivedTime IS NULL, lastActivedTime DESC "
                        "LIMIT 100); END"),
         "create trigger loginProfileListDeleteTrigger error:");
    // Whoever deletes a profile (the trim above, the user, a migration clean-up)
    // takes its members, their two-step tokens, its start-up audio states and
    // its quick filters with it, in the deleting statement's transaction.
    exec(QStringLiteral("DROP TRIGGER IF EXISTS loginProfileCascadeDeleteTrigger"),
         "drop trigger loginProfileCascadeDeleteTrigger error:");
    exec(QStringLiteral("CREATE TRIGGER loginProfileCascadeDeleteTrigger AFTER DELETE ON loginProfileInfoTable "
                        "BEGIN "
                        "DELETE FROM ztoken WHERE key IN (SELECT memberGUID FROM loginProfileServerMembers "
                        "WHERE profileGUID = OLD.profileGUID AND memberGUID IS NOT NULL AND memberGUID <> ''); "
                        "DELETE FROM loginProfileServerMembers WHERE profileGUID = OLD.profileGUID; "
                        "DELETE FROM audioStartupChannelMap WHERE profileGUID = OLD.profileGUID; "
                        "DELETE FROM eventQuickFilter WHERE host = OLD.profileGUID; "
                        "END"),
         "create trigger loginProfileCascadeDeleteTrigger error:");
    if (!ok)
        return false; // the savepoint rolls back to the stored definitions
    if (!sp.commit()) {
        qDebug().noquote() << "install login profile triggers commit error:" << sp.error();
        return false;
    }
    return true;
}

QVariantList LoginProfileStore::loadLoginProfileList(const QString& order)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "loadLoginProfileList db not connected" << d.lastError().text();
        return {};
    }
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT profileGUID, profileName, isGroup, isFavorite, pinCode, viewData, emapData, "
                               "cameraGroupList, metaData, lastActivedTime FROM loginProfileInfoTable ORDER BY "
                               "lastActivedTime ") +
                sortDirection(order))) {
        qDebug().noquote() << "loadLoginProfileList query error:" << q.lastError().text();
        return {};
    }
    QVariantList out;
    while (q.next()) {
        QVariantMap m;
        m.insert(QStringLiteral("profileGUID"), q.value(0).toString());
        m.insert(QStringLiteral("profileName"), unb64(q.value(1)));
        m.insert(QStringLiteral("isGroup"), readBool(q.value(2)));
        m.insert(QStringLiteral("isFavorite"), readBool(q.value(3)));
        m.insert(QStringLiteral("pinCode"), m_cipher.decodeFull(q.value(4).toString()));
        m.insert(QStringLiteral("viewData"), q.value(5).toString());
        m.insert(QStringLiteral("emapData"), q.value(6).toString());
        m.insert(QStringLiteral("cameraGroupList"), q.value(7).toString());
        m.insert(QStringLiteral("metaData"), q.value(8).toString());
        m.insert(QStringLiteral("lastActivedTime"), q.value(9).toLongLong());
        out.append(m);
    }
    return out;
}

QVariantList LoginProfileStore::loadLoginProfileMemberList(const QString& loginProfileGUID, const QString& order)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "loadLoginProfileMemberList db not connected" << d.lastError().text();
        return {};
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT %1 FROM loginProfileServerMembers WHERE profileGUID = ? ORDER BY "
                             "lastActivedTime %2")
                  .arg(QLatin1String(kMemberColumns), sortDirection(order)));
    bindText(q, loginProfileGUID);
    if (!q.exec()) {
        qDebug().noquote() << "loadLoginProfileMemberList query error:" << q.lastError().text();
        return {};
    }
    QVariantList out;
    while (q.next()) {
        QVariantMap m;
        m.insert(QStringLiteral("profileGUID"), q.value(0).toString());
        m.insert(QStringLiteral("memberGUID"), q.value(1).toString());
        m.insert(QStringLiteral("ip"), q.value(2).toString());
        m.insert(QStringLiteral("port"), q.value(3).toString());
        m.insert(QStringLiteral("securePort"), q.value(4).toString());
        m.insert(QStringLiteral("ssl"), readBool(q.value(5)));
        m.insert(QStringLiteral("user"), unb64(q.value(6)));
        m.insert(QStringLiteral("pwd"), m_cipher.decodeFull(q.value(7).toString()));
        m.insert(QStringLiteral("serverName"), unb64(q.value(8)));
        m.insert(QStringLiteral("serverOSType"), q.value(9).toString());
        m.insert(QStringLiteral("serverType"), q.value(10).toString());
        m.insert(QStringLiteral("fwWebUiPrefix"), q.value(11).toString());
        m.insert(QStringLiteral("fwBuildDate"), q.value(12).toString());
        m.insert(QStringLiteral("fwVersion"), q.value(13).toString());
        m.insert(QStringLiteral("serverModel"), q.value(14).toString());
        m.insert(QStringLiteral("serverAliasName"), unb64(q.value(15)));
        m.insert(QStringLiteral("deviceID"), q.value(16).toString());
        m.insert(QStringLiteral("cloudDeviceName"), unb64(q.value(17)));
        m.insert(QStringLiteral("userID"), q.value(18).toString());
        m.insert(QStringLiteral("userEmail"), unb64(q.value(19)));
        m.insert(QStringLiteral("lastActivedTime"), q.value(20).toLongLong());
        const QString meta = q.value(21).toString();
        m.insert(QStringLiteral("metaData"), meta);
        bool isObject = false;
        const QJsonObject o = parseObject(meta, &isObject);
        m.insert(QStringLiteral("useZidLogin"),
                 isObject && o.value(QLatin1String("use_zid_login")).toString() == QLatin1String("1"));
        out.append(m);
    }
    return out;
}

QString LoginProfileStore::getSingleServerLoginMemberGUID(const QString& profileGUID)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "[getSingleServerLoginMemberGUID] db not connected" << d.lastError().text();
        return {};
    }
    int count = 0;
    {
        QSqlQuery c(d);
        c.prepare(QStringLiteral("SELECT count(*) FROM loginProfileServerMembers WHERE profileGUID = ?"));
        bindText(c, profileGUID);
        if (!c.exec() || !c.next()) {
            qDebug().noquote() << "[getSingleServerLoginMemberGUID] countQuery db error:" << c.lastError().text();
            return {};
        }
        count = c.value(0).toInt();
    }
    if (count != 1) {
        qDebug().noquote() << "[getSingleServerLoginMemberGUID] current profile has no or multiple members, "
                              "profileGUID:"
                           << profileGUID << "memberCount:" << count;
        return {};
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT memberGUID FROM loginProfileServerMembers WHERE profileGUID = ?"));
    bindText(q, profileGUID);
    if (!q.exec()) {
        qDebug().noquote() << "[getSingleServerLoginMemberGUID] query db error:" << q.lastError().text();
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

bool LoginProfileStore::updateLoginProfile(const QString& profileGUID, const QString& profileName, bool isGroup,
                                           const QString& pinCode)
{
    qDebug().noquote() << "updateLoginProfile begin, profileGUID =" << profileGUID << ", isGroup =" << isGroup
                       << ", hasPinCode =" << !pinCode.isEmpty() << ", profileNameLen =" << profileName.size();
    if (profileGUID.isEmpty()) {
        qDebug() << "updateLoginProfile error: empty GUID";
        return false;
    }
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "updateLoginProfile db not connected" << d.lastError().text();
        return false;
    }
    const qint64 now = nowMs();
    bool encoded = true;
    const QString pin = pinCode.isEmpty() ? QStringLiteral("") : m_cipher.encode(pinCode, &encoded);
    if (!encoded) {
        // Storing the PIN in a weaker form is not an option.
        qDebug() << "updateLoginProfile exec error: PIN could not be encrypted";
        return false;
    }
    bool ok = false;
    QString error;
    const bool exists = rowExists(d, QStringLiteral("SELECT 1 FROM loginProfileInfoTable WHERE profileGUID = ?"),
                                  {profileGUID}, &ok, &error);
    if (!ok) {
        qDebug().noquote() << "updateLoginProfile db error:" << error;
        return false;
    }
    QSqlQuery q(d);
    if (exists) {
        q.prepare(
            QStringLiteral("UPDATE loginProfileInfoTable SET profileName = ?, pinCode = ? WHERE profileGUID = ?"));
        bindText(q, b64(profileName));
        bindText(q, pin);
        bindText(q, profileGUID);
    } else {
        q.prepare(QStringLiteral("INSERT INTO loginProfileInfoTable (profileGUID, profileName, isGroup, isFavorite, "
                                 "pinCode, viewData, emapData, cameraGroupList, metaData, lastActivedTime) "
                                 "VALUES (?, ?, ?, 'FALSE', ?, '', '', '', '', ?)"));
        bindText(q, profileGUID);
        bindText(q, b64(profileName));
        bindText(q, boolText(isGroup));
        bindText(q, pin);
        bindText(q, now);
    }
    if (!q.exec()) {
        qDebug().noquote() << "updateLoginProfile exec error:" << q.lastError().text();
        return false;
    }
    qDebug().noquote() << "updateLoginProfile done, profileGUID =" << profileGUID
                       << ", op =" << (exists ? "update" : "insert");
    return true;
}

bool LoginProfileStore::setIsProfileFavorite(const QString& profileGUID, bool isFavorite)
{
    qDebug().noquote() << "setIsProfileFavorite begin, profileGUID =" << profileGUID << ", isFavorite =" << isFavorite;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "setIsProfileFavorite db not connected" << d.lastError().text();
        return false;
    }
    if (!profileRowExists(d, "loginProfileInfoTable", profileGUID, "setIsProfileFavorite"))
        return false;
    QSqlQuery q(d);
    q.prepare(QStringLiteral("UPDATE loginProfileInfoTable SET isFavorite = ? WHERE profileGUID = ?"));
    bindText(q, boolText(isFavorite));
    bindText(q, profileGUID);
    return q.exec();
}

bool LoginProfileStore::updateLoginProfileAndMembersActivedTime(const QString& profileGUID)
{
    if (profileGUID.isEmpty()) {
        qDebug() << "updateLoginProfileAndMembersActivedTime skipped: empty GUID";
        return false;
    }
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "updateLoginProfileAndMembersActivedTime db not connected" << d.lastError().text();
        return false;
    }
    const qint64 now = nowMs();
    if (!profileRowExists(d, "loginProfileInfoTable", profileGUID, "updateLoginProfileAndMembersActivedTime"))
        return false;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("UPDATE loginProfileInfoTable SET lastActivedTime = ? WHERE profileGUID = ?"));
        bindText(q, now);
        bindText(q, profileGUID);
        if (!q.exec()) {
            qDebug().noquote() << "updateLoginProfileAndMembersActivedTime exec error:" << q.lastError().text();
            return false;
        }
    }
    if (!profileRowExists(d, "loginProfileServerMembers", profileGUID, "updateLoginProfileAndMembersActivedTime"))
        return false;
    QSqlQuery q(d);
    q.prepare(QStringLiteral("UPDATE loginProfileServerMembers SET lastActivedTime = ? WHERE profileGUID = ?"));
    bindText(q, now);
    bindText(q, profileGUID);
    if (!q.exec()) {
        qDebug().noquote() << "updateLoginProfileAndMembersActivedTime exec error:" << q.lastError().text();
        return false;
    }
    return true;
}

bool LoginProfileStore::updateLoginProfileMemberConnection(const QString& profileGUID, const QString& memberGUID,
                                                           const QString& ip, const QString& securePort, bool ssl)
{
    if (profileGUID.isEmpty() || memberGUID.isEmpty()) {
        qDebug() << "updateLoginProfileMemberConnection error: empty GUID";
        return false;
    }
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "updateLoginProfileMemberConnection db not connected" << d.lastError().text();
        return false;
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("UPDATE loginProfileServerMembers SET ip = ?, securePort = ?, ssl = ? "
                             "WHERE profileGUID = ? AND memberGUID = ?"));
    bindText(q, ip);
    bindText(q, securePort);
    bindText(q, boolText(ssl));
    bindText(q, profileGUID);
    bindText(q, memberGUID);
    if (!q.exec()) {
        qDebug().noquote() << "updateLoginProfileMemberConnection error:" << q.lastError().text();
        return false;
    }
    // A statement that matched nothing did not store the probed connection.
    if (q.numRowsAffected() < 1) {
        qDebug().noquote() << "updateLoginProfileMemberConnection no such member" << profileGUID << memberGUID;
        return false;
    }
    qDebug().noquote() << "updateLoginProfileMemberConnection updated" << profileGUID << memberGUID << ip << securePort
                       << ssl;
    return true;
}

bool LoginProfileStore::setServerMemberUseZid(const QString& profileGUID, const QString& memberGUID, bool useZid)
{
    return updateServerMemberMetaData(profileGUID, memberGUID, QStringLiteral("use_zid_login"),
                                      useZid ? QStringLiteral("1") : QStringLiteral("0"));
}

bool LoginProfileStore::removeLoginProfileAndMembers(const QString& profileGUID)
{
    qDebug().noquote() << "removeLoginProfileAndMembers begin, profileGUID =" << profileGUID;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "removeLoginProfile db not connected" << d.lastError().text();
        return false;
    }
    if (!profileRowExists(d, "loginProfileInfoTable", profileGUID, "removeLoginProfile"))
        return false;
    // One statement: the cascade trigger removes members, their tokens, audio
    // states and quick filters together with the profile row, or nothing at all.
    QSqlQuery q(d);
    q.prepare(QStringLiteral("DELETE FROM loginProfileInfoTable WHERE profileGUID = ?"));
    bindText(q, profileGUID);
    if (!q.exec()) {
        qDebug().noquote() << "removeLoginProfile exec error:" << q.lastError().text();
        return false;
    }
    qDebug().noquote() << "removeLoginProfileAndMembers done, profileGUID =" << profileGUID;
    return q.numRowsAffected() > 0;
}

bool LoginProfileStore::removeServerMemberFromLoginProfile(const QString& profileGUID, const QString& memberGUID)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "removeServerMemberFromLoginProfile db not connected" << d.lastError().text();
        return false;
    }
    bool ok = false;
    QString error;
    if (!rowExists(d,
                   QStringLiteral("SELECT 1 FROM loginProfileServerMembers WHERE profileGUID = ? AND memberGUID = ?"),
                   {profileGUID, memberGUID}, &ok, &error)) {
        if (!ok)
            qDebug().noquote() << "removeServerMemberFromLoginProfile error:" << error;
        else
            qDebug().noquote() << "profileGUID or memberGUID not exists in loginProfileServerMembers table. "
                                  "profileGUID = "
                               << profileGUID << ", memberGUID =" << memberGUID;
        return false;
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("DELETE FROM loginProfileServerMembers WHERE profileGUID = ? AND memberGUID = ?"));
    bindText(q, profileGUID);
    bindText(q, memberGUID);
    if (!q.exec()) {
        qDebug().noquote() << "removeServerMemberFromLoginProfile exec error:" << q.lastError().text();
        return false;
    }
    return true;
}

bool LoginProfileStore::loadServerMemberMetaData(const QString& profileGUID, const QString& memberGUID,
                                                 const QString& key, QString& value)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "loadServerMemberMetaData db not connected" << d.lastError().text();
        return false;
    }
    QSqlQuery q(d);
    q.prepare(
        QStringLiteral("SELECT metaData FROM loginProfileServerMembers WHERE profileGUID = ? AND memberGUID = ?"));
    bindText(q, profileGUID);
    bindText(q, memberGUID);
    if (!q.exec()) {
        qDebug().noquote() << "loadServerMemberMetaData loginProfileServerMembers error:" << q.lastError().text()
                           << profileGUID << memberGUID << key;
        return false;
    }
    if (!q.next()) {
        qDebug().noquote() << "loadServerMemberMetaData profileGUID not exists in loginProfileServerMembers table."
                           << profileGUID << memberGUID << key;
        return false;
    }
    const QString meta = q.value(0).toString();
    if (meta.trimmed().isEmpty())
        return false;
    bool isObject = false;
    const QJsonObject o = parseObject(meta, &isObject);
    if (!isObject) {
        qDebug().noquote() << "parser loadServerMemberMetaData error" << profileGUID << memberGUID << key;
        return false;
    }
    if (!o.contains(key)) {
        qDebug().noquote() << "parser loadServerMemberMetaData error. not found variable." << profileGUID << memberGUID
                           << key;
        return false;
    }
    value = o.value(key).toString();
    return true;
}

QString LoginProfileStore::loadServerMemberMetaValue(const QString& profileGUID, const QString& memberGUID,
                                                     const QString& key)
{
    QString value;
    if (!loadServerMemberMetaData(profileGUID, memberGUID, key, value))
        return {};
    return value;
}

QVariantMap LoginProfileStore::loadServerMemberMetaAll(const QString& profileGUID, const QString& memberGUID)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "loadServerMemberMetaAll db not connected" << d.lastError().text();
        return {};
    }
    QSqlQuery q(d);
    q.prepare(
        QStringLiteral("SELECT metaData FROM loginProfileServerMembers WHERE profileGUID = ? AND memberGUID = ?"));
    bindText(q, profileGUID);
    bindText(q, memberGUID);
    if (!q.exec() || !q.next())
        return {};
    bool isObject = false;
    const QJsonObject o = parseObject(q.value(0).toString(), &isObject);
    if (!isObject)
        return {};
    QVariantMap out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

bool LoginProfileStore::updateServerMemberMetaData(const QString& profileGUID, const QString& memberGUID,
                                                   const QString& key, const QString& value)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "updateServerMemberMetaData db not connected" << d.lastError().text();
        return false;
    }
    QString meta;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT metaData FROM loginProfileServerMembers WHERE profileGUID = ? AND "
                                 "memberGUID = ?"));
        bindText(q, profileGUID);
        bindText(q, memberGUID);
        if (!q.exec()) {
            qDebug().noquote() << "updateServerMemberMetaData loginProfileServerMembers error:" << q.lastError().text()
                               << profileGUID << memberGUID << key;
            return false;
        }
        if (!q.next()) {
            qDebug().noquote()
                << "updateServerMemberMetaData profileGUID not exists in loginProfileServerMembers table."
                << profileGUID << memberGUID << key;
            return false;
        }
        meta = q.value(0).toString();
    }
    QJsonObject o;
    if (!meta.isEmpty()) {
        bool isObject = false;
        o = parseObject(meta, &isObject);
        if (!isObject) {
            qDebug().noquote() << "parser updateServerMemberMetaData error" << profileGUID << memberGUID << key;
            return false;
        }
    }
    o.insert(key, value);
    QSqlQuery w(d);
    w.prepare(
        QStringLiteral("UPDATE loginProfileServerMembers SET metaData = ? WHERE profileGUID = ? AND memberGUID = ?"));
    bindText(w, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    bindText(w, profileGUID);
    bindText(w, memberGUID);
    return w.exec();
}

bool LoginProfileStore::updateServerMemberMetaDataBatch(const QString& profileGUID, const QString& memberGUID,
                                                        const QVariantMap& values)
{
    if (values.isEmpty())
        return true;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "updateServerMemberMetaDataBatch db not connected" << d.lastError().text();
        return false;
    }
    QString meta;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT metaData FROM loginProfileServerMembers WHERE profileGUID = ? AND "
                                 "memberGUID = ?"));
        bindText(q, profileGUID);
        bindText(q, memberGUID);
        if (!q.exec() || !q.next()) {
            qDebug().noquote() << "updateServerMemberMetaDataBatch row not found" << profileGUID << memberGUID;
            return false;
        }
        meta = q.value(0).toString();
    }
    QJsonObject o;
    if (!meta.isEmpty()) {
        bool isObject = false;
        const QJsonObject stored = parseObject(meta, &isObject);
        if (isObject)
            o = stored;
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        o.insert(it.key(), it.value().toString());
    QSqlQuery w(d);
    w.prepare(
        QStringLiteral("UPDATE loginProfileServerMembers SET metaData = ? WHERE profileGUID = ? AND memberGUID = ?"));
    bindText(w, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    bindText(w, profileGUID);
    bindText(w, memberGUID);
    if (!w.exec()) {
        qDebug().noquote() << "updateServerMemberMetaDataBatch update error:" << w.lastError().text();
        return false;
    }
    return true;
}

QString LoginProfileStore::loadLoginProfileName(const QString& profileGUID)
{
    QSqlDatabase d = db();
    if (!d.isOpen())
        return {};
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT profileName FROM loginProfileInfoTable WHERE profileGUID = ?"));
    bindText(q, profileGUID);
    if (!q.exec() || !q.next())
        return {};
    return unb64(q.value(0));
}

bool LoginProfileStore::writeServerToLoginProfile(
    const QString& profileGUID, const QString& memberGUID, const QString& ip, const QString& port,
    const QString& securePort, bool ssl, const QString& user, const QString& pwd, const QString& serverName,
    const QString& serverOSType, const QString& serverType, const QString& fwWebUiPrefix, const QString& fwBuildDate,
    const QString& fwVersion, const QString& serverModel, const QString& serverAliasName, const QString& deviceID,
    const QString& cloudDeviceName, const QString& userID, const QString& userEmail)
{
    if (profileGUID.isEmpty() || memberGUID.isEmpty()) {
        qDebug() << "writeServerToLoginProfile error: empty GUID";
        return false;
    }
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "writeServerToLoginProfile not connected:" << d.lastError().text();
        return false;
    }
    const qint64 now = nowMs();
    bool encoded = true;
    const QString storedPwd = pwd.isEmpty() ? QStringLiteral("") : m_cipher.encode(pwd, &encoded);
    if (!encoded) {
        qDebug() << "writeServerToLoginProfile error: password could not be encrypted";
        return false;
    }
    bool ok = false;
    QString error;
    const bool exists =
        rowExists(d, QStringLiteral("SELECT 1 FROM loginProfileServerMembers WHERE profileGUID = ? AND memberGUID = ?"),
                  {profileGUID, memberGUID}, &ok, &error);
    if (!ok) {
        qDebug().noquote() << "writeServerToLoginProfile select error:" << error;
        return false;
    }
    const QVariantList values = {ip,
                                 port,
                                 securePort,
                                 boolText(ssl),
                                 b64(user),
                                 storedPwd,
                                 b64(serverName),
                                 serverOSType,
                                 serverType,
                                 fwWebUiPrefix,
                                 fwBuildDate,
                                 fwVersion,
                                 serverModel,
                                 b64(serverAliasName),
                                 deviceID,
                                 b64(cloudDeviceName),
                                 userID,
                                 b64(userEmail),
                                 now};
    QSqlQuery q(d);
    if (exists) {
        q.prepare(QStringLiteral("UPDATE loginProfileServerMembers SET ip = ?, port = ?, securePort = ?, ssl = ?, "
                                 "user = ?, pwd = ?, serverName = ?, serverOSType = ?, serverType = ?, "
                                 "fwWebUiPrefix = ?, fwBuildDate = ?, fwVersion = ?, serverModel = ?, "
                                 "serverAliasName = ?, deviceID = ?, cloudDeviceName = ?, userID = ?, userEmail = ?, "
                                 "lastActivedTime = ? WHERE profileGUID = ? AND memberGUID = ?"));
        for (const QVariant& v : values)
            bindText(q, v);
        bindText(q, profileGUID);
        bindText(q, memberGUID);
    } else {
        q.prepare(
            QStringLiteral("INSERT INTO loginProfileServerMembers (profileGUID, memberGUID, ip, port, securePort, "
                           "ssl, user, pwd, serverName, serverOSType, serverType, fwWebUiPrefix, fwBuildDate, "
                           "fwVersion, serverModel, serverAliasName, deviceID, cloudDeviceName, userID, "
                           "userEmail, lastActivedTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?)"));
        bindText(q, profileGUID);
        bindText(q, memberGUID);
        for (const QVariant& v : values)
            bindText(q, v);
    }
    if (!q.exec()) {
        qDebug().noquote() << "writeServerToLoginProfile error:" << q.lastError().text();
        return false;
    }
    return true;
}

QString LoginProfileStore::getUserRecord(const QString& key)
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "not connected" << d.lastError().text();
        return QStringLiteral("0");
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT value FROM userRecord WHERE key = ?"));
    bindText(q, key);
    if (!q.exec()) {
        qDebug().noquote() << "getUserRecord" << q.lastError().text();
        return QStringLiteral("0");
    }
    if (!q.next() || q.value(0).isNull())
        return QStringLiteral("0");
    return q.value(0).toString();
}

void LoginProfileStore::setUserRecord(const QString& key, const QString& value)
{
    if (!LocalDatabase::writeKeyValue(connName(), QStringLiteral("userRecord"), key, value))
        qDebug().noquote() << "setUserRecord failed for key" << key;
}

namespace {

struct MemberRow {
    bool hasNullKey = false;
    QString memberGUID, ip, port, securePort, user, pwdStored, serverName, serverOSType, serverType, prefix,
        fwBuildDate, fwVersion, serverModel, deviceID, cloudDeviceName, userID, meta;
    bool ssl = false;
};

constexpr char kAutonomyColumns[] =
    "profileGUID, memberGUID, ip, port, securePort, ssl, user, pwd, serverName, serverOSType, serverType, "
    "fwWebUiPrefix, fwBuildDate, fwVersion, serverModel, deviceID, cloudDeviceName, userID, metaData";

MemberRow readMemberRow(const QSqlQuery& q)
{
    MemberRow r;
    for (int i = 0; i < 5; ++i)
        r.hasNullKey = r.hasNullKey || q.value(i).isNull();
    r.memberGUID = q.value(1).toString();
    r.ip = q.value(2).toString();
    r.port = q.value(3).toString();
    r.securePort = q.value(4).toString();
    r.ssl = readBool(q.value(5));
    r.user = unb64(q.value(6));
    r.pwdStored = q.value(7).toString();
    r.serverName = unb64(q.value(8));
    r.serverOSType = q.value(9).toString();
    r.serverType = q.value(10).toString();
    r.prefix = q.value(11).toString();
    r.fwBuildDate = q.value(12).toString();
    r.fwVersion = q.value(13).toString();
    r.serverModel = q.value(14).toString();
    r.deviceID = q.value(15).toString();
    r.cloudDeviceName = q.value(16).toString();
    r.userID = q.value(17).toString();
    r.meta = q.value(18).toString();
    return r;
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace

namespace {
// Fills obj from one member row; the caller decides the product-code rule.
void fillAutonomy(AccountDeviceStore& accounts, const RecordCipher& cipher, const MemberRow& r, bool useServerType,
                  ArdunAgentData::AutonomyList::AutonomyListObj& o, const QString& profileGUID)
{
    bool isObject = false;
    const QJsonObject meta = parseObject(r.meta, &isObject);
    const auto metaIs1 = [&](const char* key) {
        return isObject && meta.value(QLatin1String(key)).toString() == QLatin1String("1");
    };
    const bool zid = !r.deviceID.isEmpty() && !unb64(r.cloudDeviceName).isEmpty() && !r.userID.isEmpty();
    o.autonomy_id = utf8(r.memberGUID);
    o.autonomy_lid = utf8(r.memberGUID);
    o.member_guid = utf8(r.memberGUID);
    if (zid) {
        o.device_id = utf8(r.deviceID);
        o.cloud_device_name = utf8(unb64(r.cloudDeviceName));
        o.zid_user_id = utf8(r.userID);
        o.zid_access_token = utf8(accounts.getZIDAccessToken(r.userID));
        o.zid_port = accounts.getZIDDevicePort(r.userID, r.deviceID, r.ssl);
        o.zid_use_ssl = r.ssl;
    } else {
        const quint32 port = (r.ssl ? r.securePort : r.port).toUInt();
        o.autonomy_address = utf8(
            QStringLiteral("http%1://%2:%3").arg(r.ssl ? QStringLiteral("s") : QString(), urlHost(r.ip), QString::number(port)));
    }
    o.autonomy_username = utf8(r.user);
    const QString pwd = cipher.decodeFull(r.pwdStored);
    o.autonomy_password = pwd.toUtf8().toBase64().toStdString();
    o.autonomy_mode = utf8(productCode(r.prefix, r.serverType, useServerType));
    o.autonomy_firmware_date = utf8(r.fwBuildDate);
    o.autonomy_firmware = utf8(r.fwVersion);
    o.machine_model = utf8(r.serverModel);
    o.machine_name = utf8(r.serverName);
    o.os_type = utf8(r.serverOSType);
    o.autonomy_health_status = 7;
    o.is_admin = r.user == QLatin1String("admin");
    o.retrieve = 0;
    o.local_view_downloaded = metaIs1("localViewDownloadedTable");
    o.zid_login = zid && metaIs1("use_zid_login");
    qDebug().noquote() << "is local server view downloaded:" << o.local_view_downloaded << profileGUID << r.memberGUID;
}
} // namespace

bool LoginProfileStore::loadLoginProfileMembersToAutonomyList(
    const QString& profileGUID, std::shared_ptr<ArdunAgentData::AutonomyList> autonomyListPointer)
{
    if (!autonomyListPointer) {
        qDebug() << "loadLoginProfileMembersToAutonomyList  error! shared pointer is null";
        return false;
    }
    autonomyListPointer->autonomy_list.clear();
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "loadLoginProfileMembersToAutonomyList db not connected" << d.lastError().text();
        return false;
    }
    std::vector<MemberRow> rows;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT %1 FROM loginProfileServerMembers WHERE profileGUID = ?")
                      .arg(QLatin1String(kAutonomyColumns)));
        bindText(q, profileGUID);
        if (!q.exec()) {
            qDebug().noquote() << "loadLoginProfileMembersToAutonomyList query error, profileGUID =" << profileGUID
                               << ", error:" << q.lastError().text();
            return false;
        }
        while (q.next())
            rows.push_back(readMemberRow(q));
    }
    for (const MemberRow& r : rows) {
        if (r.hasNullKey)
            continue;
        auto obj = std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>();
        fillAutonomy(m_accounts, m_cipher, r, true, *obj, profileGUID);
        autonomyListPointer->autonomy_list.push_back(std::move(obj));
    }
    return true;
}

bool LoginProfileStore::loadLoginProfileMemberAsAutonomyListObj(
    const QString& profileGUID, const QString& memberGUID,
    std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> obj)
{
    if (!obj) {
        qDebug() << "loadLoginProfileMember  error! shared pointer is null";
        return false;
    }
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "loadLoginProfileMember db not connected" << d.lastError().text();
        return false;
    }
    MemberRow row;
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT %1 FROM loginProfileServerMembers WHERE profileGUID = ? AND memberGUID = ?")
                      .arg(QLatin1String(kAutonomyColumns)));
        bindText(q, profileGUID);
        bindText(q, memberGUID);
        if (!q.exec()) {
            qDebug().noquote() << "loadLoginProfileMember query error, profileGUID =" << profileGUID
                               << ", memberGUID =" << memberGUID << ", error:" << q.lastError().text();
            return false;
        }
        if (!q.next()) {
            qDebug().noquote() << "loadLoginProfileMember no record found, profileGUID =" << profileGUID
                               << ", memberGUID =" << memberGUID;
            return false;
        }
        row = readMemberRow(q);
    }
    if (row.hasNullKey)
        return true;
    fillAutonomy(m_accounts, m_cipher, row, false, *obj, profileGUID);
    return true;
}
