#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The client's SQLite store appData.db: opening a named connection, the schema
// and the generic key/value and column operations. GlobalData runs them on the
// connection "localDB"; tests and tools may use their own connection names.
//
// Several client processes of one user share the file. The connection uses
// write-ahead logging and waits up to kBusyTimeoutMs for a lock held by another
// process, so a concurrent writer delays a statement instead of failing it.
//
// Table and column names come from the program's own code and are written into
// the statement; every key and value is a bound value.
//
// Threading: a connection may only be used on the thread that opened it.
class LocalDatabase {
public:
    static constexpr char kConnectionName[] = "localDB";
    static constexpr char kFileName[] = "appData.db";
    static constexpr char kFileNameEnv[] = "ORVPROCLIENT_DATABASE_NAME";
    static constexpr int kBusyTimeoutMs = 5000;

    // The tables with the two columns key TEXT UNIQUE and value TEXT that the
    // client creates at start, plus the two the settings make themselves.
    static const QStringList& keyValueTables();
    static bool isKeyValueTable(const QString& table);

    // dataDirPath + "/appData.db", or the value of ORVPROCLIENT_DATABASE_NAME.
    static QString databasePath(const QString& dataDirPath);

    // Adds (or reuses) the connection, opens the file, switches to WAL.
    // False when the file cannot be opened; logged as "open fail".
    static bool open(const QString& connectionName, const QString& filePath);
    static QString connectOptions();

    // Creates every table and trigger that is missing. Failing statements are
    // logged and skipped.
    static void createSchema(const QString& connectionName);

    // The connection, reopened when it was closed; invalid/closed when it
    // cannot be opened ("not connected" is then logged).
    static QSqlDatabase connection(const QString& connectionName);

    static bool writeKeyValue(const QString& conn, const QString& table, const QString& key, const QString& value);
    static bool deleteKeyValue(const QString& conn, const QString& table, const QString& key);
    // Failure result: empty text (not the default); missing key: defaultValue.
    static QString readKeyValue(const QString& conn, const QString& table, const QString& key,
                                const QString& defaultValue);
    // True only when a matching row existed and was updated; never inserts.
    static bool updateColumnValue(const QString& conn, const QString& table, const QString& keyColumn,
                                  const QString& keyValue, const QString& column, const QString& value);
    static QString readColumnValue(const QString& conn, const QString& table, const QString& keyColumn,
                                   const QString& keyValue, const QString& column, const QString& defaultValue);
    static bool dropTable(const QString& conn, const QString& table);
    static bool createKeyValueTable(const QString& conn, const QString& table);
    static bool createTable(const QString& conn, const QString& table, const QString& columnList);
};
