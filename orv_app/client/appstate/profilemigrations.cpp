// ProfileMigrations: the one-time conversion of the older server stores (connection
// history, account devices, local multi-server list) into login profiles, the
// clean-up that makes a failed conversion repeatable, the screen-setting key
// repair and two small queries over the same tables.
//
// Every profile and member the conversion writes is noted in migrationTag.
// The clean-up before a rerun deletes only what those notes name, so profiles
// the user created meanwhile survive; a chain that succeeds drops its notes and
// hands the profiles over to the user. Each step runs in one SAVEPOINT, so a
// step either lands whole or not at all; the token conversion opens its own
// transaction and therefore runs outside any step.
#include "profilemigrations.h"

#include "connectionhistorystore.h"
#include "globaldata.h"
#include "loginprofilestore.h"

#include "profilestore_p.h"

#include <QDebug>
#include <QRegularExpression>

#include <map>

using namespace profilestore;

namespace {

bool ensureTagTable(QSqlDatabase& d)
{
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS migrationTag (profileGUID TEXT, memberGUID TEXT)"))) {
        qDebug().noquote() << "[migration] create migrationTag error:" << q.lastError().text();
        return false;
    }
    return true;
}

void tag(QSqlDatabase& d, const QString& profileGUID, const QString& memberGUID)
{
    QSqlQuery q(d);
    q.prepare(QStringLiteral("INSERT INTO migrationTag (profileGUID, memberGUID) VALUES (?, ?)"));
    bindText(q, profileGUID);
    bindText(q, memberGUID);
    if (!q.exec())
        qDebug().noquote() << "[migration] tag error:" << q.lastError().text();
}

bool isSecure(const QString& text)
{
    for (const char* p : {"https://", "keldrums://", "surveillances://", "elites://", "cms"})
        if (text.startsWith(QLatin1String(p)))
            return true;
    return false;
}

QString serverTypeOfWord(const QString& w)
{
    if (w == QLatin1String("cms"))
        return QStringLiteral("ORV Center");
    if (w == QLatin1String("keldrum") || w == QLatin1String("keldrums"))
        return QStringLiteral("ORV Keldrum");
    if (w == QLatin1String("surveillance") || w == QLatin1String("surveillances"))
        return QStringLiteral("ORV Surveillance");
    if (w == QLatin1String("vodiz") || w == QLatin1String("elites"))
        return QStringLiteral("ORV Vodiz");
    return QStringLiteral("ORV Pro");
}

struct LegacyKeys {
    QString host;     // eventSetting, eventQuickFilter, ztoken
    QString sequence; // sequentialParmTable
    QString screen;   // screenSetting, before "^index"
    bool withToken = true;
};

LegacyKeys legacyKeys(const QString& word, bool secure, const QString& user, const QString& address,
                      const QString& port)
{
    const QString s = word == QLatin1String("cms") ? QStringLiteral("cms")
                      : secure                     ? QStringLiteral("https")
                                                   : QStringLiteral("http");
    LegacyKeys k;
    k.host = QStringLiteral("%1://%2@%3:%4").arg(s, user, address, port);
    k.sequence = QStringLiteral("%1://%2@%3:%4").arg(word, user, address, port);
    k.screen = user + QLatin1Char('@') + address + QLatin1Char(':') + port;
    return k;
}

QString intTextOf(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

QString msText(const QVariant& secs)
{
    return (secs.isNull() ? QStringLiteral("0") : secs.toString()) + QStringLiteral("000");
}

} // namespace

namespace {

void copyServerSettings(GlobalData* g, QSqlDatabase& d, const char* p, const QString& profileGUID,
                        const QString& memberGUID, const LegacyKeys& k)
{
    const QString P = QString::fromLatin1(p);
    // Event settings.
    const QString ev = g->readKeyValue(QStringLiteral("eventSetting"), k.host, QString());
    if (!ev.isEmpty())
        g->writeKeyValue(QStringLiteral("eventSetting"), profileGUID, ev);
    // Quick filters.
    {
        QList<QPair<QString, QString>> filters;
        {
            QSqlQuery q(d);
            q.prepare(
                QStringLiteral("SELECT filterID, value FROM eventQuickFilter WHERE host = ? ORDER BY filterID ASC"));
            bindText(q, k.host);
            if (!q.exec())
                qDebug().noquote() << P + QStringLiteral(" queryEventQuickFilter error:") << q.lastError().text()
                                   << "eventQuickFilterHost:" << k.host;
            while (q.next())
                if (!q.value(0).isNull() && !q.value(1).isNull())
                    filters.append({q.value(0).toString(), q.value(1).toString()});
        }
        for (const auto& f : filters)
            g->connectionHistory().saveEventQuickFilter(profileGUID, f.first, f.second);
    }
    // Sequential-view parameters.
    {
        QVariantList row;
        {
            QSqlQuery q(d);
            q.prepare(QStringLiteral("SELECT sequentialLayoutType, sequentialInterval, sequentialIsPlaying FROM "
                                     "sequentialParmTable WHERE host = ?"));
            bindText(q, k.sequence);
            if (!q.exec())
                qDebug().noquote() << P + QStringLiteral(" querySequentialParmTable error:") << q.lastError().text()
                                   << "sequentialParmTableHost:" << k.sequence;
            else if (q.next() && !q.value(0).isNull() && !q.value(1).isNull() && !q.value(2).isNull())
                row = {q.value(0), q.value(1), q.value(2)};
        }
        if (!row.isEmpty()) {
            QSqlQuery w(d);
            w.prepare(QStringLiteral("INSERT INTO sequentialParmTable (host, sequentialLayoutType, sequentialInterval, "
                                     "sequentialIsPlaying) VALUES (?, ?, ?, ?)"));
            bindText(w, profileGUID);
            for (const QVariant& v : row)
                bindText(w, v);
            if (!w.exec())
                qDebug().noquote() << P + QStringLiteral(" insertSequentialParmTableQuery error:")
                                   << w.lastError().text() << "profileGUID:" << profileGUID;
        }
    }
    // Two-step token, stored in clear under the host key by older releases.
    if (k.withToken && !memberGUID.isEmpty()) {
        const QString token = g->readKeyValue(QStringLiteral("ztoken"), k.host, QString());
        if (!token.isEmpty())
            g->updateDBRecordEncrypt(QStringLiteral("ztoken"), memberGUID, token);
    }
    // Screen layout: the lowest screen index of the server's legacy key.
    {
        QString value;
        qint64 bestIndex = 0;
        bool found = false;
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT key, value FROM screenSetting"))) {
            qDebug().noquote() << P + QStringLiteral(" queryScreenSetting error:") << q.lastError().text()
                               << "screenSettingHostOfKey:" << k.screen;
            return;
        }
        while (q.next()) {
            if (q.value(0).isNull() || q.value(1).isNull())
                continue;
            const QString key = q.value(0).toString();
            if (key.section(QLatin1Char('^'), 0, 0) != k.screen)
                continue;
            bool isNumber = false;
            qint64 index = key.section(QLatin1Char('^'), -1).toLongLong(&isNumber);
            if (!isNumber || !key.contains(QLatin1Char('^')))
                index = 0;
            if (!found || index < bestIndex) {
                found = true;
                bestIndex = index;
                value = q.value(1).toString();
            }
        }
        q.finish();
        if (found) {
            g->writeKeyValueBound(QStringLiteral("screenSetting"), profileGUID, value);
            qDebug().noquote() << P + QStringLiteral(" migrated screenSetting, profileGUID:") << profileGUID
                               << "screenIndex:" << bestIndex;
        }
    }
}

} // namespace

bool ProfileMigrations::migrateToLoginProfileDB()
{
    // A run cut off midway must count as failed at the next start.
    m_app.writeKeyValue(QStringLiteral("setting"), QStringLiteral("migrationSucceeded"), QStringLiteral("0"));
    bool ok = deleteFailedMigrationHistoryInDB() && migrateNormalDeviceToLoginProfileDB() &&
              migrateZIDDeviceToLoginProfileDB() && migrateLocalMultiServerToLoginProfileDB() &&
              m_app.encryptZIDTokensInDB();
    if (ok) {
        // The migrated profiles are the user's from now on: no later clean-up
        // may remove them.
        QSqlDatabase d = db();
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("DELETE FROM migrationTag"))) {
            qDebug().noquote() << "[migrateToLoginProfileDB] clear migrationTag error:" << q.lastError().text();
            ok = false;
        }
    }
    return ok;
}

bool ProfileMigrations::deleteFailedMigrationHistoryInDB()
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "[deleteFailedMigrationHistoryInDB] not connected" << d.lastError().text();
        return false;
    }
    if (!ensureTagTable(d))
        return false;
    Savepoint sp(d, QStringLiteral("migration_cleanup"));
    if (!sp.isOpen()) {
        qDebug().noquote() << "[deleteFailedMigrationHistoryInDB] savepoint error:" << sp.error();
        return false;
    }
    // Rows keyed by a profile GUID the failed run wrote, then by its member
    // GUIDs, then the profiles (whose delete trigger takes members, their
    // tokens, audio states and quick filters along).
    const QString tagged = QStringLiteral("(SELECT profileGUID FROM migrationTag)");
    const QString taggedMembers = QStringLiteral("(SELECT memberGUID FROM migrationTag WHERE memberGUID <> '')");
    const struct {
        QString sql;
        const char* error;
    } steps[] = {
        {QStringLiteral("DELETE FROM eventQuickFilter WHERE host IN ") + tagged,
         "[deleteFailedMigrationHistoryInDB] delete eventQuickFilter error:"},
        {QStringLiteral("DELETE FROM eventSetting WHERE key IN ") + tagged,
         "[deleteFailedMigrationHistoryInDB] delete eventSetting error:"},
        {QStringLiteral("DELETE FROM ztoken WHERE key IN ") + taggedMembers,
         "[deleteFailedMigrationHistoryInDB] delete ztoken error:"},
        {QStringLiteral("DELETE FROM screenSetting WHERE key IN %1 OR EXISTS (SELECT 1 FROM migrationTag t WHERE "
                        "substr(screenSetting.key, 1, length(t.profileGUID) + 1) = t.profileGUID || '^')")
             .arg(tagged),
         "[deleteFailedMigrationHistoryInDB] delete screenSetting error:"},
        {QStringLiteral("DELETE FROM sequentialParmTable WHERE host IN ") + tagged,
         "[deleteFailedMigrationHistoryInDB] delete sequentialParmTable error:"},
        {QStringLiteral("DELETE FROM loginProfileInfoTable WHERE profileGUID IN ") + tagged,
         "[deleteFailedMigrationHistoryInDB] delete loginProfileInfoTable error:"},
        {QStringLiteral("DELETE FROM loginProfileServerMembers WHERE EXISTS (SELECT 1 FROM migrationTag t WHERE "
                        "t.profileGUID = loginProfileServerMembers.profileGUID AND t.memberGUID = "
                        "loginProfileServerMembers.memberGUID)"),
         "[deleteFailedMigrationHistoryInDB] delete loginProfileServerMembers error:"},
        {QStringLiteral("DELETE FROM migrationTag"), "[deleteFailedMigrationHistoryInDB] delete migrationTag error:"},
    };
    for (const auto& s : steps) {
        QSqlQuery q(d);
        if (!q.exec(s.sql)) {
            qDebug().noquote() << s.error << q.lastError().text();
            return false; // the savepoint rolls everything back
        }
    }
    if (!sp.commit()) {
        qDebug().noquote() << "[deleteFailedMigrationHistoryInDB] commit error:" << sp.error();
        return false;
    }
    return true;
}

bool ProfileMigrations::migrateNormalDeviceToLoginProfileDB()
{
    constexpr char P[] = "[migrateNormalDeviceToLoginProfileDB]";
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << P << "not connected" << d.lastError().text();
        return false;
    }
    if (!ensureTagTable(d))
        return false;
    struct Row {
        QVariant host, user, pwd, time, alias, hostName;
    };
    QList<Row> rows;
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT host, user, pwd, time, alias, hostName FROM connectionHistory ORDER BY time "
                                   "DESC"))) {
            qDebug().noquote() << P << "error:" << q.lastError().text();
            return false;
        }
        while (q.next())
            rows.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    }
    Savepoint sp(d, QStringLiteral("migration_history"));
    if (!sp.isOpen()) {
        qDebug().noquote() << P << "error:" << sp.error();
        return false;
    }
    static const QRegularExpression hostRe(QStringLiteral("^([a-zA-Z]+)s?:\\/\\/([^:\\/]+):?(\\d+)?"));
    for (const Row& r : rows) {
        const QString host = r.host.toString();
        if (r.host.isNull() || r.user.isNull() || host.isEmpty())
            continue;
        const bool secure = isSecure(host);
        const QRegularExpressionMatch m = hostRe.match(host);
        if (!m.hasMatch()) {
            qDebug().noquote() << P << "Invalid host format:" << host;
            continue;
        }
        const QString word = m.captured(1).toLower();
        const QString address = m.captured(2);
        const QString portText = m.captured(3);
        const QString port = secure ? QString() : portText;
        const QString securePort = secure ? portText : QString();
        const QString user = unb64(r.user);
        const QString pwd = m_app.recordCipher().decodeFull(r.pwd.toString());
        const QString hostName = r.hostName.toString();
        const QString alias = r.alias.toString();
        const QString time = msText(r.time);
        const QString profileGUID = GlobalData::newGuid();
        const QString memberGUID = GlobalData::newGuid();
        const QString name = alias.isEmpty() ? hostName : alias;
        const QString serverType = serverTypeOfWord(word);
        qDebug().noquote() << P << "Parsed host:" << host << "protocol:" << word << "ip:" << address << "port:" << port
                           << "securePort:" << securePort << "ssl:" << secure << "serverType:" << serverType
                           << "user:" << r.user.toString() << "decodedUser:" << user << "hostName:" << hostName
                           << "serverAliasName:" << alias << "lastActivedTime:" << time << "profileGUID:" << profileGUID
                           << "memberGUID:" << memberGUID;
        copyServerSettings(&m_app, d, P, profileGUID, memberGUID, legacyKeys(word, secure, user, address, portText));
        m_profiles.updateLoginProfile(profileGUID, name, false, QString());
        m_app.updateColumnValue(QStringLiteral("loginProfileInfoTable"), QStringLiteral("profileGUID"), profileGUID,
                                QStringLiteral("lastActivedTime"), time);
        m_profiles.writeServerToLoginProfile(profileGUID, memberGUID, address, port, securePort, secure, user, pwd,
                                             hostName, QString(), serverType, QString(), QString(), QString(),
                                             QString(), alias);
        m_app.updateColumnValue(QStringLiteral("loginProfileServerMembers"), QStringLiteral("memberGUID"), memberGUID,
                                QStringLiteral("lastActivedTime"), time);
        tag(d, profileGUID, memberGUID);
    }
    if (!sp.commit()) {
        qDebug().noquote() << P << "error:" << sp.error();
        return false;
    }
    return true;
}

bool ProfileMigrations::migrateZIDDeviceToLoginProfileDB()
{
    constexpr char P[] = "[migrateZIDDeviceToLoginProfileDB]";
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << P << "not connected" << d.lastError().text();
        return false;
    }
    if (!ensureTagTable(d))
        return false;
    struct Row {
        QVariant userID, userAccount, userPwd, deviceName, aliasName, deviceID, scheme, lanPort, lanSecuredPort,
            wanPort, wanSecuredPort, method, history, time;
    };
    QList<Row> rows;
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT userID, userAccount, userPwd, deviceName, aliasName, deviceID, scheme, "
                                   "lanPort, lanSecuredPort, wanPort, wanSecuredPort, method, historyIPAndPort, time "
                                   "FROM ZIDDevices ORDER BY time DESC"))) {
            qDebug().noquote() << P << "query error:" << q.lastError().text();
            return false;
        }
        while (q.next())
            rows.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7),
                         q.value(8), q.value(9), q.value(10), q.value(11), q.value(12), q.value(13)});
    }
    Savepoint sp(d, QStringLiteral("migration_devices"));
    if (!sp.isOpen()) {
        qDebug().noquote() << P << "query error:" << sp.error();
        return false;
    }
    for (const Row& r : rows) {
        if (r.userID.isNull() || r.deviceID.isNull())
            continue;
        const QString scheme = r.scheme.toString();
        const bool secure = isSecure(scheme);
        const QString word = scheme.section(QLatin1Char(':'), 0, 0);
        const QString userID = r.userID.toString();
        QString email;
        {
            QSqlQuery q(d);
            q.prepare(QStringLiteral("SELECT userEmail FROM ZIDAccounts WHERE userID = ?"));
            bindText(q, userID);
            if (!q.exec())
                qDebug().noquote() << P << "queryZIDAccountEmail error:" << q.lastError().text()
                                   << "cloudDeviceName:" << r.deviceName.toString();
            else if (q.next() && !q.value(0).isNull()) {
                email = unb64(q.value(0));
                qDebug().noquote() << P << "userEmail:" << email;
            }
        }
        const QString user = unb64(r.userAccount);
        const QString pwd = r.userPwd.isNull() ? QString() : m_app.recordCipher().decodeFull(r.userPwd.toString());
        const QString alias = r.aliasName.toString();
        const QString method = r.method.toString();
        const QString history = r.history.toString();
        const QString deviceName = r.deviceName.toString();
        const QString time = msText(r.time);
        const QString profileGUID = GlobalData::newGuid();
        const QString memberGUID = GlobalData::newGuid();
        const QString name = alias.isEmpty() ? deviceName : alias;
        const QString serverType = serverTypeOfWord(word);
        qDebug().noquote() << P << "Parsed cloudDeviceName:" << deviceName << "scheme:" << scheme
                           << "lanPort:" << r.lanPort.toString() << "lanSecurePort:" << r.lanSecuredPort.toString()
                           << "wanPort:" << r.wanPort.toString() << "wanSecurePort:" << r.wanSecuredPort.toString()
                           << "ssl:" << secure << "serverType:" << serverType << "user:" << r.userAccount.toString()
                           << "decodedUser:" << user << "serverAliasName:" << alias << "userEmail:" << email << "method"
                           << method << "historyIPAndPort:" << history << "lastActivedTime:" << time
                           << "profileGUID:" << profileGUID << "memberGUID:" << memberGUID;
        if (method != QLatin1String("cloud")) {
            const QString address = history.section(QLatin1Char(':'), 0, 0);
            const QString port = history.section(QLatin1Char(':'), -1);
            copyServerSettings(&m_app, d, P, profileGUID, memberGUID, legacyKeys(word, secure, user, address, port));
        }
        m_profiles.updateLoginProfile(profileGUID, name, false, QString());
        m_app.updateColumnValue(QStringLiteral("loginProfileInfoTable"), QStringLiteral("profileGUID"), profileGUID,
                                QStringLiteral("lastActivedTime"), time);
        m_profiles.writeServerToLoginProfile(profileGUID, memberGUID, QString(), intTextOf(r.lanPort),
                                             intTextOf(r.lanSecuredPort), secure, user, pwd, name,
                                             QStringLiteral("meros"), serverType, QString(), QString(), QString(),
                                             QString(), alias, r.deviceID.toString(), deviceName, userID, email);
        m_app.updateColumnValue(QStringLiteral("loginProfileServerMembers"), QStringLiteral("memberGUID"), memberGUID,
                                QStringLiteral("lastActivedTime"), time);
        tag(d, profileGUID, memberGUID);
    }
    if (!sp.commit()) {
        qDebug().noquote() << P << "query error:" << sp.error();
        return false;
    }
    return true;
}

bool ProfileMigrations::migrateLocalMultiServerToLoginProfileDB()
{
    constexpr char P[] = "[migrateLocalMultiServerToLoginProfileDB]";
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << P << "not connected" << d.lastError().text();
        return false;
    }
    if (!ensureTagTable(d))
        return false;
    {
        QSqlQuery c(d);
        if (c.exec(QStringLiteral("SELECT count(*) FROM loaclMultiServerTable")) && c.next() &&
            c.value(0).toInt() == 0) {
            qDebug().noquote() << P << "no multiServer to migrate";
            return true;
        }
    }
    struct Row {
        QVariant ip, port, ssl, user, pwd, prefix, buildDate, version, model, name;
    };
    QList<Row> rows;
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT ip, port, ssl, user, pwd, fw_web_ui_prefix, fw_build_date, fw_version, "
                                   "server_model, server_name FROM loaclMultiServerTable"))) {
            qDebug().noquote() << P << "query error:" << q.lastError().text();
            return false;
        }
        while (q.next())
            rows.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6), q.value(7),
                         q.value(8), q.value(9)});
    }
    Savepoint sp(d, QStringLiteral("migration_multiserver"));
    if (!sp.isOpen()) {
        qDebug().noquote() << P << "query error:" << sp.error();
        return false;
    }
    const QString profileGUID = GlobalData::newGuid();
    const QString time = m_app.readKeyValue(QStringLiteral("localMultiServerConfig"), QStringLiteral("finalEnterTime"),
                                            QStringLiteral("0")) +
                         QStringLiteral("000");
    for (const Row& r : rows) {
        if (r.ip.isNull() || r.port.isNull())
            continue;
        const bool secure = readBool(r.ssl);
        const QString portText = r.port.toString();
        const QString port = secure ? QString() : portText;
        const QString securePort = secure ? portText : QString();
        const QString prefix = r.prefix.toString();
        QString serverType = QStringLiteral("ORV Pro");
        if (prefix == QLatin1String("orvcenter"))
            serverType = QStringLiteral("ORV Center");
        else if (prefix == QLatin1String("orvsurveillance"))
            serverType = QStringLiteral("ORV Surveillance");
        else if (prefix == QLatin1String("dirododa"))
            serverType = QStringLiteral("ORV Vodiz");
        const QString user = unb64(r.user);
        const QString pwd = m_app.recordCipher().decodeFull(r.pwd.toString());
        const QString memberGUID = GlobalData::newGuid();
        qDebug().noquote() << P << "Parsed serverName:" << r.name.toString() << "ip:" << r.ip.toString()
                           << "port:" << port << "securePort:" << securePort << "ssl:" << secure
                           << "fwWebUiPrefix:" << prefix << "fwBuildDate:" << r.buildDate.toString()
                           << "fwVersion:" << r.version.toString() << "serverModel:" << r.model.toString()
                           << "serverType:" << serverType << "user:" << r.user.toString() << "decodedUser:" << user
                           << "profileGUID:" << profileGUID << "memberGUID:" << memberGUID;
        m_profiles.writeServerToLoginProfile(
            profileGUID, memberGUID, r.ip.toString(), port, securePort, secure, user, pwd, r.name.toString(), QString(),
            serverType, prefix, r.buildDate.toString(), r.version.toString(), r.model.toString(), QString());
        m_app.updateColumnValue(QStringLiteral("loginProfileServerMembers"), QStringLiteral("memberGUID"), memberGUID,
                                QStringLiteral("lastActivedTime"), time);
        tag(d, profileGUID, memberGUID);
    }
    LegacyKeys k;
    k.host = QStringLiteral("http://localUser@:0");
    k.sequence = QStringLiteral("local://localUser@:0");
    k.screen = QStringLiteral("localUser@:0");
    k.withToken = false;
    copyServerSettings(&m_app, d, P, profileGUID, QString(), k);
    m_profiles.updateLoginProfile(profileGUID, QStringLiteral("Multi-Server Mode"), true, QString());
    tag(d, profileGUID, QString());
    const QString table = QStringLiteral("loginProfileInfoTable");
    const QString keyCol = QStringLiteral("profileGUID");
    const QString cfg = QStringLiteral("localMultiServerConfig");
    m_app.updateColumnValue(table, keyCol, profileGUID, QStringLiteral("lastActivedTime"), time);
    m_app.updateColumnValue(table, keyCol, profileGUID, QStringLiteral("viewData"),
                            m_app.readKeyValue(cfg, QStringLiteral("viewData"), QString()));
    m_app.updateColumnValue(table, keyCol, profileGUID, QStringLiteral("emapData"),
                            m_app.readKeyValue(cfg, QStringLiteral("emapData"), QString()));
    m_app.updateColumnValue(
        table, keyCol, profileGUID, QStringLiteral("cameraGroupList"),
        m_app.readKeyValue(cfg, QStringLiteral("cameraGroupList"), QStringLiteral("{ \"group_list\" : [] }")));
    if (!sp.commit()) {
        qDebug().noquote() << P << "query error:" << sp.error();
        return false;
    }
    return true;
}

bool ProfileMigrations::fixMigratedScreenSettingKeys()
{
    constexpr char P[] = "[fixMigratedScreenSettingKeys]";
    if (m_app.readKeyValue(QStringLiteral("setting"), QStringLiteral("screenSettingKeyFixV1"), QStringLiteral("0")) !=
        QLatin1String("0"))
        return true;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << P << "not connected" << d.lastError().text();
        return false;
    }
    struct Kept {
        qint64 index = 0;
        QString value;
        QStringList staleKeys;
        bool set = false;
    };
    std::map<QString, Kept> perGuid; // ascending text order
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT key, value FROM screenSetting WHERE key GLOB '[0-9A-Fa-f]*^[0-9]*' AND "
                                   "LENGTH(key) > 33"))) {
            qDebug().noquote() << P << "select error:" << q.lastError().text();
            return false;
        }
        static const QRegularExpression guidRe(QStringLiteral("^[0-9A-Fa-f]{32}$"));
        while (q.next()) {
            const QString key = q.value(0).toString();
            const QString guid = key.section(QLatin1Char('^'), 0, 0);
            if (!guidRe.match(guid).hasMatch())
                continue;
            bool isNumber = false;
            qint64 index = key.section(QLatin1Char('^'), 1, 1).toLongLong(&isNumber);
            if (!isNumber)
                index = 0;
            Kept& k = perGuid[guid];
            k.staleKeys << key;
            if (!k.set || index < k.index) {
                k.set = true;
                k.index = index;
                k.value = q.value(1).toString();
            }
        }
    }
    int repaired = 0, dropped = 0;
    bool completed = true;
    for (auto& [guid, k] : perGuid) {
        const QString bare = m_app.readKeyValue(QStringLiteral("screenSetting"), guid, QString());
        if (!k.value.isEmpty() && bare.isEmpty()) {
            if (!m_app.writeKeyValueBound(QStringLiteral("screenSetting"), guid, k.value)) {
                qDebug().noquote() << P << "move failed, keeping stale rows for" << guid;
                completed = false;
                continue;
            }
            ++repaired;
        } else {
            ++dropped;
        }
        for (const QString& key : k.staleKeys)
            m_app.deleteKeyValue(QStringLiteral("screenSetting"), key);
    }
    if (completed)
        m_app.writeKeyValue(QStringLiteral("setting"), QStringLiteral("screenSettingKeyFixV1"), QStringLiteral("1"));
    qDebug().noquote() << P << "profiles repaired:" << repaired << "dropped:" << dropped << "completed:" << completed;
    return true;
}

bool ProfileMigrations::isLatestLoginMultiServer()
{
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "not connected" << d.lastError().text();
        return true;
    }
    const auto newest = [&](const QString& sql, bool* ok) -> qint64 {
        QSqlQuery q(d);
        *ok = q.exec(sql);
        if (!*ok) {
            qDebug().noquote() << "isLatestLoginMultiServer error:" << q.lastError().text();
            return 0;
        }
        return q.next() ? q.value(0).toLongLong() : 0;
    };
    bool ok = false;
    const qint64 c = newest(QStringLiteral("SELECT time FROM connectionHistory ORDER BY time DESC LIMIT 100"), &ok);
    if (!ok)
        return true;
    const qint64 dz = newest(QStringLiteral("SELECT time FROM ZIDDevices ORDER BY time DESC"), &ok);
    if (!ok)
        return true;
    if (c == 0 && dz == 0)
        return true;
    const qint64 e = m_app
                         .readKeyValue(QStringLiteral("localMultiServerConfig"), QStringLiteral("finalEnterTime"),
                                       QStringLiteral("0"))
                         .toLongLong();
    return c < e && dz < e;
}

bool ProfileMigrations::ensureProfileEntry(const QString& profileGUID)
{
    if (profileGUID.isEmpty())
        return false;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "[ensureProfileEntry] DB not open" << d.lastError().text();
        return false;
    }
    {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO loginProfileInfoTable (profileGUID) VALUES (?)"));
        bindText(q, profileGUID);
        if (!q.exec()) {
            qDebug().noquote() << "[ensureProfileEntry] error:" << q.lastError().text();
            return false;
        }
    }
    // With 100 profiles stored the trim trigger removes a row without a time at
    // once; the caller must not go on as if the profile existed.
    QSqlQuery check(d);
    check.prepare(QStringLiteral("SELECT 1 FROM loginProfileInfoTable WHERE profileGUID = ?"));
    bindText(check, profileGUID);
    if (!check.exec() || !check.next()) {
        qDebug().noquote() << "[ensureProfileEntry] profile row not kept (profile limit):" << profileGUID;
        return false;
    }
    return true;
}
