// GlobalData's local database: opening appData.db, the generic table
// operations and the stored-secret records.
#include "globaldata.h"

#include "localdatabase.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Reaches the SQLite file through one named Qt connection; this helper supplies the name that the
// database calls below share. createLocalDatabase has to come first, because it opens the
// connection under that name and prepares the tables. The generic table operations then just pass
// their arguments on to LocalDatabase, while the two secret-record methods build their own
// statements and run the value through m_cipher on its way in or out. encryptZIDTokensInDB
// converts the stored account tokens to the cipher's form in a single transaction.
QString conn()
{
    return QString::fromLatin1(LocalDatabase::kConnectionName);
}

} // namespace

QString GlobalData::databasePath() const
{
    return LocalDatabase::databasePath(dataDirPath());
}

// The contains() test comes first because asking Qt for an unregistered name only yields an
// invalid connection and a warning. Before createLocalDatabase has run, the answer is therefore
// simply false.
bool GlobalData::isLocalDatabaseOpen() const
{
    // Like the reads below: a connection that was closed is opened again.
    return QSqlDatabase::contains(conn()) && QSqlDatabase::database(conn(), true).isOpen();
}

// Runs the text exactly as given, with nothing bound, so values from outside must not be pasted
// into it. Rows a statement may produce are dropped; the caller learns only whether it ran.
bool GlobalData::execLocalStatement(const QString& sql)
{
    if (!isLocalDatabaseOpen())
        return false;
    QSqlQuery q(QSqlDatabase::database(conn(), true));
    if (q.exec(sql))
        return true;
    qDebug().noquote() << "[localDB] statement failed:" << q.lastError().text();
    return false;
}

// The order matters: the schema needs an open connection, and SQLite refuses a trigger whose table
// does not exist yet. Only a failed open makes the result false; the later steps do not affect it.
// m_loginProfiles and m_migrations are used without a null check, so both must be set before this
// is called.
bool GlobalData::createLocalDatabase()
{
    if (!LocalDatabase::open(conn(), databasePath()))
        return false;
    LocalDatabase::createSchema(conn());
    m_loginProfiles->installLoginProfileTriggers();
    m_migrations->fixMigratedScreenSettingKeys();
    return true;
}

// Like the wrappers after it, this adds only the connection name and makes no check of its own on
// the table name.
bool GlobalData::writeKeyValue(const QString& table, const QString& key, const QString& value)
{
    return LocalDatabase::writeKeyValue(conn(), table, key, value);
}

// Makes the same call as writeKeyValue, so a change to one of them should be made to both.
bool GlobalData::writeKeyValueBound(const QString& table, const QString& key, const QString& value)
{
    return LocalDatabase::writeKeyValue(conn(), table, key, value);
}

bool GlobalData::deleteKeyValue(const QString& table, const QString& key)
{
    return LocalDatabase::deleteKeyValue(conn(), table, key);
}

QString GlobalData::readKeyValue(const QString& table, const QString& key, const QString& defaultValue)
{
    return LocalDatabase::readKeyValue(conn(), table, key, defaultValue);
}

bool GlobalData::updateColumnValue(const QString& table, const QString& keyColumn, const QString& keyValue,
                                   const QString& column, const QString& value)
{
    return LocalDatabase::updateColumnValue(conn(), table, keyColumn, keyValue, column, value);
}

QString GlobalData::readColumnValue(const QString& table, const QString& keyColumn, const QString& keyValue,
                                    const QString& column, const QString& defaultValue)
{
    return LocalDatabase::readColumnValue(conn(), table, keyColumn, keyValue, column, defaultValue);
}

bool GlobalData::dropTable(const QString& table)
{
    return LocalDatabase::dropTable(conn(), table);
}

bool GlobalData::createKeyValueTable(const QString& table)
{
    return LocalDatabase::createKeyValueTable(conn(), table);
}

bool GlobalData::createTable(const QString& table, const QString& columnList)
{
    return LocalDatabase::createTable(conn(), table, columnList);
}

// Stores one encrypted value under a key, replacing the record if the key is already there. False
// means that nothing was written: unknown table, closed database, failed encryption or failed
// statement.
bool GlobalData::updateDBRecordEncrypt(const QString& dbName, const QString& key, const QString& value)
{
    // The table name arrives from QML and is written into the statement text.
    if (!LocalDatabase::isKeyValueTable(dbName)) {
        // The refused name can be of any length, so the log gets at most 64 characters of it.
        qWarning().noquote() << "[GlobalData] updateDBRecordEncrypt refused unknown table" << dbName.left(64);
        return false;
    }
    QSqlDatabase db = LocalDatabase::connection(conn());
    if (!db.isOpen())
        return false;
    bool ok = false;
    // Encryption happens before any statement exists. If it fails, the old record stays untouched
    // and the plain value never reaches the database.
    const QString stored = m_cipher.encode(value, &ok);
    if (!ok)
        return false;
    QSqlQuery q(db);
    // SQL placeholders can stand for values but not for a table name, which is why the name is
    // inserted as text and had to pass isKeyValueTable first.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)").arg(dbName));
    q.addBindValue(key);
    q.addBindValue(stored);
    if (!q.exec()) {
        qDebug().noquote() << "[GlobalData] updateDBRecordEncrypt" << q.lastError().text();
        return false;
    }
    return true;
}

// An unknown table or a closed database gives an empty string, whereas a failed query or a missing
// key gives defaultVal. A caller that relies on its default must not expect it in the first two
// cases.
QString GlobalData::queryDBRecordEncrypt(const QString& dbName, const QString& key, const QString& defaultVal)
{
    if (!LocalDatabase::isKeyValueTable(dbName)) {
        qWarning().noquote() << "[GlobalData] queryDBRecordEncrypt refused unknown table" << dbName.left(64);
        return {};
    }
    QSqlDatabase db = LocalDatabase::connection(conn());
    if (!db.isOpen())
        return {};
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(dbName));
    q.addBindValue(key);
    if (!q.exec()) {
        qDebug().noquote() << "[GlobalData] queryDBRecordEncrypt" << q.lastError().text();
        return defaultVal;
    }
    if (!q.next())
        return defaultVal;
    // Only a stored value is decoded; defaultVal is handed back above just as the caller passed
    // it.
    return m_cipher.decodeShort(q.value(0).toString());
}

bool GlobalData::encryptZIDTokensInDB()
{
    qDebug() << "[encryptZIDTokensInDB] Starting conversion of Base64 tokens to fully encrypted format...";
    QSqlDatabase db = QSqlDatabase::database(conn(), true);
    if (!db.isOpen()) {
        qDebug().noquote() << "[encryptZIDTokensInDB] DB not connected:" << db.lastError().text();
        return false;
    }
    // Checked before the transaction starts, so an unusable key costs no write lock and leaves no
    // transaction to undo.
    if (!m_cipher.canEncrypt()) {
        qWarning() << "[encryptZIDTokensInDB] installation key unusable; tokens left as they are";
        return false;
    }
    // IMMEDIATE takes the write lock up front: a deferred transaction that first
    // reads and then writes fails at once when another client wrote in between.
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qDebug().noquote() << "[encryptZIDTokensInDB] Failed to start transaction:" << begin.lastError().text();
        return false;
    }
    const auto rollback = [&db] {
        QSqlQuery r(db);
        r.exec(QStringLiteral("ROLLBACK"));
    };

    struct Row {
        QString userID;
        QString accessToken;
        QString refreshToken;
    };
    // All rows are copied into memory first. The inner scope ends the SELECT, so no read of
    // ZIDAccounts is still open while its rows are updated and committed.
    QList<Row> rows;
    {
        QSqlQuery select(db);
        if (!select.exec(QStringLiteral("SELECT userID, accessToken, refreshToken FROM ZIDAccounts"))) {
            qDebug().noquote() << "[encryptZIDTokensInDB] Failed to select from ZIDAccounts:"
                               << select.lastError().text();
            rollback();
            return false;
        }
        while (select.next())
            rows.append({select.value(0).toString(), select.value(1).toString(), select.value(2).toString()});
    }

    // Only plain Base64 tokens are converted: a token already in a record form
    // (a rerun of the chain, or written by a run whose chain failed) stays as it is.
    const auto convert = [this](const QString& stored, bool* ok) -> QString {
        *ok = true;
        if (RecordCipher::isCurrentForm(stored) || m_cipher.isLegacyRecordForm(stored))
            return stored;
        // For example, the stored text "YWJj" decodes to "abc", and it is "abc" that gets
        // encrypted, not its Base64 spelling.
        const QString token = QString::fromUtf8(QByteArray::fromBase64(stored.toLatin1()));
        return m_cipher.encode(token, ok);
    };

    for (const Row& row : rows) {
        // The UPDATE finds its row by userID, so a row without one is left as it is.
        if (row.userID.isEmpty())
            continue;
        bool okAccess = false;
        bool okRefresh = false;
        // The two tokens are judged separately. If only the access token is still Base64, it is
        // encrypted and the refresh token is written back unchanged.
        const QString access = convert(row.accessToken, &okAccess);
        const QString refresh = convert(row.refreshToken, &okRefresh);
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE ZIDAccounts SET accessToken = ?, refreshToken = ? WHERE userID = ?"));
        update.addBindValue(access);
        update.addBindValue(refresh);
        update.addBindValue(row.userID);
        // The conversion flags are tested first, so the UPDATE does not run with a token that
        // failed to encrypt. One bad row also undoes the rows already updated, leaving the table
        // wholly converted or wholly as before.
        if (!okAccess || !okRefresh || !update.exec()) {
            qDebug().noquote() << "[encryptZIDTokensInDB] Failed to update row for userID" << row.userID << ":"
                               << (okAccess && okRefresh ? update.lastError().text()
                                                         : QStringLiteral("encryption failed"));
            rollback();
            return false;
        }
    }

    // Ends the transaction that the BEGIN IMMEDIATE statement opened. SQLite can keep a
    // transaction open after a failed commit, hence the rollback, without which the write lock
    // would stay held.
    if (!db.commit()) {
        qDebug().noquote() << "[encryptZIDTokensInDB] Failed to commit transaction:" << db.lastError().text();
        rollback();
        return false;
    }
    qDebug() << "[encryptZIDTokensInDB] Successfully converted and encrypted all ZIDAccounts tokens.";
    return true;
}
