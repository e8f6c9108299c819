#include "localdatabase.h"

#include "certificatepinstore.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kLocalDatabaseTag[] = "[LocalDatabase]";

bool execLogged(QSqlDatabase& db, const QString& sql, const char* what = nullptr)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (what)
            qDebug().noquote() << what << q.lastError().text();
        else
            qDebug().noquote() << kLocalDatabaseTag << "statement failed:" << sql.left(80) << q.lastError().text();
        return false;
    }
    return true;
}

bool tableExists(QSqlDatabase& db, const QString& type, const QString& name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = ? AND name = ?"));
    q.addBindValue(type);
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return false;
    return q.value(0).toInt() > 0;
}

QString kvColumns()
{
    return QStringLiteral("key TEXT UNIQUE, value TEXT");
}

QString freeSlots(int from, int to)
{
    QStringList rows;
    for (int t = from; t <= to; ++t)
        rows << QStringLiteral("(%1)").arg(t);
    return QStringLiteral("INSERT INTO connectionHistory (time) VALUES ") + rows.join(QLatin1Char(','));
}

} // namespace

const QStringList& LocalDatabase::keyValueTables()
{
    static const QStringList tables = {
        QStringLiteral("account"),           QStringLiteral("emapHash"),
        QStringLiteral("setting"),           QStringLiteral("ztoken"),
        QStringLiteral("eventSetting"),      QStringLiteral("screenSetting"),
        QStringLiteral("historyTextRecord"), QStringLiteral("experimentFeatures"),
        QStringLiteral("userRecord"),        QStringLiteral("localMultiServerConfig"),
        QStringLiteral("sequentialTable"),   QStringLiteral("screenTable"),
    };
    return tables;
}

bool LocalDatabase::isKeyValueTable(const QString& table)
{
    return keyValueTables().contains(table);
}

QString LocalDatabase::databasePath(const QString& dataDirPath)
{
    const QString name = qEnvironmentVariable(kFileNameEnv);
    return dataDirPath + QLatin1Char('/') + (name.isEmpty() ? QString::fromLatin1(kFileName) : name);
}

QString LocalDatabase::connectOptions()
{
    return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
}

bool LocalDatabase::open(const QString& connectionName, const QString& filePath)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setConnectOptions(connectOptions());
    db.setDatabaseName(filePath);
    // A new database starts as an empty owner-only file: SQLite would make it
    // 0644 under the usual umask, and it gives its WAL and shared-memory files
    // the mode of the database file.
    if (!filePath.isEmpty() && !filePath.startsWith(QLatin1Char(':'))) {
        const int fd = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    if (!db.open()) {
        qDebug().noquote() << "open fail" << db.lastError().text();
        return false;
    }
    qDebug().noquote() << "database connectOptions:" << db.connectOptions();
    // WAL lets readers run beside the one writer of another client process.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        qDebug().noquote() << kLocalDatabaseTag << "journal_mode WAL failed:" << q.lastError().text();
    return true;
}

QSqlDatabase LocalDatabase::connection(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, true);
    if (!db.isOpen())
        qDebug().noquote() << "not connected" << db.lastError().text();
    return db;
}

void LocalDatabase::createSchema(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        return;

    const auto createKv = [&](const char* table) {
        execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(QLatin1String(table), kvColumns()));
    };
    createKv("account");
    createKv("emapHash");
    createKv("setting");
    createKv("ztoken");
    createKv("eventSetting");
    execLogged(db,
               QStringLiteral("CREATE TABLE IF NOT EXISTS eventQuickFilter (host TEXT, filterID TEXT, value TEXT)"));
    createKv("screenSetting");
    createKv("historyTextRecord");
    execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS audioStartupChannelMap (profileGUID TEXT, "
                                  "channelId TEXT, audioOn INTEGER, PRIMARY KEY (profileGUID, channelId))"));
    createKv("experimentFeatures");
    execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS zapAnalyticsQueue (id INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT, record TEXT NOT NULL, created_at INTEGER NOT NULL, "
                                  "attempt_count INTEGER DEFAULT 0, last_attempt_at INTEGER DEFAULT 0)"));

    // Re-created at every start so that its definition is always the current one.
    execLogged(db, QStringLiteral("DROP TRIGGER IF EXISTS zapAnalyticsQueueCapTrigger"));
    execLogged(db, QStringLiteral("CREATE TRIGGER zapAnalyticsQueueCapTrigger AFTER INSERT ON zapAnalyticsQueue "
                                  "WHEN (SELECT count(*) FROM zapAnalyticsQueue) > 500 BEGIN "
                                  "DELETE FROM zapAnalyticsQueue WHERE id NOT IN "
                                  "(SELECT id FROM zapAnalyticsQueue ORDER BY id DESC LIMIT 500); END"));

    execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ZIDDevices (userID TEXT, userAccount TEXT, "
                                  "userPwd TEXT, deviceName TEXT, aliasName TEXT, deviceID TEXT, scheme TEXT, "
                                  "wanIP TEXT, lanIP TEXT, wanPort INTEGER, lanPort INTEGER, wanSecuredPort "
                                  "INTEGER, lanSecuredPort INTEGER, domainName TEXT, method TEXT, "
                                  "historyIPAndPort TEXT, time INTEGER)"));
    execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ZIDAccounts (userID TEXT, userEmail TEXT, "
                                  "userAvatar TEXT, accessToken TEXT, refreshToken TEXT, time INTEGER)"));

    // connectionHistory is a fixed set of recycled slots; older releases made fewer.
    if (!tableExists(db, QStringLiteral("table"), QStringLiteral("connectionHistory"))) {
        if (execLogged(db, QStringLiteral("CREATE TABLE connectionHistory (host TEXT, user TEXT, pwd TEXT, "
                                          "time INTEGER, alias TEXT, hostName TEXT)")))
            execLogged(db, freeSlots(0, 99));
    } else {
        QSqlQuery alter(db);
        alter.exec(QStringLiteral("ALTER TABLE connectionHistory ADD COLUMN alias TEXT"));
        alter.exec(QStringLiteral("ALTER TABLE connectionHistory ADD COLUMN hostName TEXT"));
        QSqlQuery count(db);
        int n = 0;
        if (count.exec(QStringLiteral("SELECT count(*) FROM connectionHistory")) && count.next())
            n = count.value(0).toInt();
        count.finish();
        if (n < 15)
            execLogged(db, freeSlots(7, 14));
        if (n < 30)
            execLogged(db, freeSlots(15, 29));
        if (n < 100)
            execLogged(db, freeSlots(30, 99));
    }

    createKv("userRecord");

    if (!tableExists(db, QStringLiteral("table"), QStringLiteral("loaclMultiServerTable")))
        execLogged(db, QStringLiteral("CREATE TABLE loaclMultiServerTable (ip TEXT, port INTEGER, ssl BOOLEAN, "
                                      "user TEXT, pwd TEXT, fw_web_ui_prefix TEXT, fw_build_date TEXT, "
                                      "fw_version TEXT, server_model TEXT, server_name TEXT)"));
    if (!tableExists(db, QStringLiteral("table"), QStringLiteral("loginProfileServerMembers")))
        execLogged(db,
                   QStringLiteral("CREATE TABLE loginProfileServerMembers (profileGUID TEXT, memberGUID TEXT, "
                                  "ip TEXT, port TEXT, securePort TEXT, ssl BOOLEAN, user TEXT, pwd TEXT, "
                                  "serverName TEXT, serverOSType TEXT, serverType TEXT, fwWebUiPrefix TEXT, "
                                  "fwBuildDate TEXT, fwVersion TEXT, serverModel TEXT, serverAliasName TEXT, "
                                  "deviceID TEXT, cloudDeviceName TEXT, userID TEXT, userEmail TEXT, "
                                  "lastActivedTime INTEGER, metaData TEXT, downloadedView BOOLEAN)"),
                   "create table loginProfileServerMembers error:");
    if (!tableExists(db, QStringLiteral("table"), QStringLiteral("loginProfileInfoTable")))
        execLogged(db,
                   QStringLiteral("CREATE TABLE loginProfileInfoTable (profileGUID TEXT UNIQUE, profileName TEXT, "
                                  "isGroup BOOLEAN, isFavorite BOOLEAN, pinCode TEXT, viewData TEXT, "
                                  "emapData TEXT, cameraGroupList TEXT, metaData TEXT, lastActivedTime INTEGER)"),
                   "create table loginProfileInfoTable error:");
    // A NULL time ranks below every real one: "IS NULL" is 0 for real times, which sort first.
    if (!tableExists(db, QStringLiteral("trigger"), QStringLiteral("loginProfileListDeleteTrigger")))
        execLogged(db,
                   QStringLiteral("CREATE TRIGGER loginProfileListDeleteTrigger AFTER INSERT ON "
                                  "loginProfileInfoTable BEGIN DELETE FROM loginProfileInfoTable WHERE "
                                  "profileGUID NOT IN (SELECT profileGUID FROM loginProfileInfoTable ORDER BY "
                                  "lastActivedTime IS NULL, lastActivedTime DESC LIMIT 100); END"),
                   "create trigger loginProfileListDeleteTrigger error:");

    createKv("localMultiServerConfig");
    execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS sequentialParmTable (host TEXT, "
                                  "sequentialLayoutType INTEGER, sequentialInterval INTEGER, "
                                  "sequentialIsPlaying INTEGER)"));

    CertificatePinStore::createTable(db);
}

bool LocalDatabase::writeKeyValue(const QString& conn, const QString& table, const QString& key, const QString& value)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)").arg(table));
    q.addBindValue(key);
    q.addBindValue(value);
    if (!q.exec()) {
        qDebug().noquote() << kLocalDatabaseTag << "writeKeyValue" << table << q.lastError().text();
        return false;
    }
    return true;
}

bool LocalDatabase::deleteKeyValue(const QString& conn, const QString& table, const QString& key)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(table));
    q.addBindValue(key);
    if (!q.exec()) {
        qDebug().noquote() << kLocalDatabaseTag << "deleteKeyValue" << table << q.lastError().text();
        return false;
    }
    return true;
}

QString LocalDatabase::readKeyValue(const QString& conn, const QString& table, const QString& key,
                                    const QString& defaultValue)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return {};
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(table));
    q.addBindValue(key);
    if (!q.exec()) {
        qDebug().noquote() << kLocalDatabaseTag << "readKeyValue" << table << q.lastError().text();
        return defaultValue;
    }
    if (!q.next())
        return defaultValue;
    return q.value(0).toString();
}

bool LocalDatabase::updateColumnValue(const QString& conn, const QString& table, const QString& keyColumn,
                                      const QString& keyValue, const QString& column, const QString& value)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return false;
    {
        QSqlQuery probe(db);
        probe.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, keyColumn));
        probe.addBindValue(keyValue);
        if (!probe.exec()) {
            qDebug().noquote() << kLocalDatabaseTag << "updateColumnValue" << table << probe.lastError().text();
            return false;
        }
        if (!probe.next())
            return false;
        // Ending the read before the write keeps the update from having to
        // upgrade a read lock, which SQLite refuses at once under contention.
        probe.finish();
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, column, keyColumn));
    q.addBindValue(value);
    q.addBindValue(keyValue);
    if (!q.exec()) {
        qDebug().noquote() << kLocalDatabaseTag << "updateColumnValue" << table << q.lastError().text();
        return false;
    }
    return true;
}

QString LocalDatabase::readColumnValue(const QString& conn, const QString& table, const QString& keyColumn,
                                       const QString& keyValue, const QString& column, const QString& defaultValue)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return {};
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(column, table, keyColumn));
    q.addBindValue(keyValue);
    if (!q.exec()) {
        qDebug().noquote() << kLocalDatabaseTag << "readColumnValue" << table << q.lastError().text();
        return defaultValue;
    }
    if (!q.next())
        return defaultValue;
    return q.value(0).toString();
}

bool LocalDatabase::dropTable(const QString& conn, const QString& table)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return false;
    return execLogged(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
}

bool LocalDatabase::createKeyValueTable(const QString& conn, const QString& table)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return false;
    return execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, kvColumns()));
}

bool LocalDatabase::createTable(const QString& conn, const QString& table, const QString& columnList)
{
    QSqlDatabase db = connection(conn);
    if (!db.isOpen())
        return false;
    return execLogged(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, columnList));
}
