// ConnectionHistoryStore: the connection history ring, event quick filters, start-up audio
// states per profile and the default row of the sequential-view parameters.
#include "connectionhistorystore.h"

#include "recordcipher.h"

#include "profilestore_p.h"

#include <QDebug>

using namespace profilestore;

namespace {

bool historyOpenOrLog(QSqlDatabase& d)
{
    if (d.isOpen())
        return true;
    qDebug().noquote() << "not connected" << d.lastError().text();
    return false;
}

// An entry is found by host and the Base64 form of its user.
QString findTextColumn(QSqlDatabase& d, const char* column, const QString& host, const QString& user)
{
    QSqlQuery q(d);
    // A column name cannot be bound like a value, so it is put into the SQL text. The callers pass
    // fixed literals; host and user stay bound.
    q.prepare(
        QStringLiteral("SELECT %1 FROM connectionHistory WHERE host = ? AND user = ?").arg(QLatin1String(column)));
    bindText(q, host);
    bindText(q, b64(user));
    if (!q.exec()) {
        qDebug().noquote() << "connectionHistory query error:" << q.lastError().text();
        return {};
    }
    // An empty string can mean a missing entry, an empty column or, from the branch above, a
    // failed query; callers cannot tell these apart.
    return q.next() ? q.value(0).toString() : QString();
}

// True means that the statement ran, not that an entry was changed: an UPDATE that matches no row
// succeeds as well.
bool setTextColumn(QSqlDatabase& d, const char* column, const QString& host, const QString& user, const QString& value)
{
    QSqlQuery q(d);
    q.prepare(
        QStringLiteral("UPDATE connectionHistory SET %1 = ? WHERE host = ? AND user = ?").arg(QLatin1String(column)));
    bindText(q, value);
    bindText(q, host);
    bindText(q, b64(user));
    if (!q.exec()) {
        qDebug().noquote() << "connectionHistory update error:" << q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

// Builds one text per entry: the host with "user:password@" put in, then alias, host name and
// time, each after an "@". The password leaves here decoded, so the returned list must be handled
// as secret.
QStringList ConnectionHistoryStore::getConnectionHistory(const QString& orderClause)
{
    QSqlDatabase d = db();
    if (!historyOpenOrLog(d))
        return {};
    QSqlQuery q(d);
    if (!q.exec(QStringLiteral("SELECT host, user, pwd, time, alias, hostName FROM connectionHistory") +
                historyOrder(orderClause))) {
        qDebug().noquote() << "getConnectionHistory query error:" << q.lastError().text();
        return {};
    }
    QStringList out;
    // The limit counts entries put out, not rows read, so skipped rows do not use it up.
    while (q.next() && out.size() < 100) {
        // Slots freed by removeConnectionHistory() have an empty host and are passed over here.
        if (q.value(0).isNull() || q.value(1).isNull() || q.value(0).toString().isEmpty())
            continue;
        QString host = q.value(0).toString();
        const QString user = percentEncode(unb64(q.value(1)));
        const QString pwd = m_cipher.decodeShort(q.value(2).toString());
        const int at = host.indexOf(QLatin1String("://"));
        const QString credentials = user + QLatin1Char(':') + pwd + QLatin1Char('@');
        if (at >= 0)
            host.insert(at + 3, credentials);
        else
            host.prepend(credentials);
        // Alias and host name are operator or server texts that may hold the
        // entry's own separators; encoded, the entry splits unambiguously.
        out << host + QLatin1Char('@') + percentEncode(q.value(4).toString()) + QLatin1Char('@') +
                   percentEncode(q.value(5).toString()) + QLatin1Char('@') + QString::number(q.value(3).toLongLong());
    }
    return out;
}

// Stores a login in a table of reusable slots, trying three targets in turn: the row of this user
// and host, a row of this host that has no user yet, and last the oldest slot. Rows are only
// updated, never inserted, so the table keeps its size and the slots must have been created
// beforehand.
bool ConnectionHistoryStore::writeConnectionHistory(const QString& host, const QString& user, const QString& pwd,
                                                    const QString& alias, const QString& hostName)
{
    QSqlDatabase d = db();
    if (!historyOpenOrLog(d))
        return false;
    const qint64 now = nowSecs();
    const QString u = b64(user);
    // Starts as true because an empty password skips the cipher and must pass the check below.
    // When encryption fails, the method ends before any row is changed, so an earlier entry keeps
    // its password.
    bool encoded = true;
    const QString p = pwd.isEmpty() ? QStringLiteral("") : m_cipher.encode(pwd, &encoded);
    if (!encoded) {
        qDebug() << "writeConnectionHistory: password could not be encrypted";
        return false;
    }
    // False can mean "no such row" or "query failed"; `ok` tells them apart. That is why each
    // probe is followed by a test of it: a failed query must not be taken for a missing row and
    // lead to another slot being overwritten.
    const auto exists = [&](const QString& sql, const QVariantList& binds, bool* ok) {
        QSqlQuery q(d);
        q.prepare(sql);
        for (const QVariant& b : binds)
            bindText(q, b);
        *ok = q.exec();
        if (!*ok) {
            qDebug().noquote() << "writeConnectionHistory query error:" << q.lastError().text();
            return false;
        }
        return q.next();
    };
    bool ok = false;
    // Exactly one of the branches below prepares this statement, and it runs once after them. The
    // bind order in each branch has to follow the placeholders of its own SQL text.
    QSqlQuery w(d);
    if (exists(QStringLiteral("SELECT 1 FROM connectionHistory WHERE user = ? AND host = ?"), {u, host}, &ok)) {
        w.prepare(QStringLiteral("UPDATE connectionHistory SET time = ?, pwd = ?, alias = ?, hostName = ? "
                                 "WHERE user = ? AND host = ?"));
        bindText(w, now);
        bindText(w, p);
        bindText(w, alias);
        bindText(w, hostName);
        bindText(w, u);
        bindText(w, host);
    } else if (!ok) {
        return false;
    } else if (exists(QStringLiteral("SELECT 1 FROM connectionHistory WHERE user = '' AND host = ?"), {host}, &ok)) {
        // An entry known by host alone is completed with the user, so the login does not use up a
        // second slot.
        w.prepare(QStringLiteral("UPDATE connectionHistory SET time = ?, user = ?, pwd = ?, alias = ?, hostName = ? "
                                 "WHERE user = '' AND host = ?"));
        bindText(w, now);
        bindText(w, u);
        bindText(w, p);
        bindText(w, alias);
        bindText(w, hostName);
        bindText(w, host);
    } else if (!ok) {
        return false;
    } else {
        // Exactly one slot: the oldest (free slots carry the smallest times).
        // Several slots can share a time, and overwriting all of them would
        // turn one login into duplicate entries and drop other ones.
        w.prepare(QStringLiteral("UPDATE connectionHistory SET time = ?, host = ?, user = ?, pwd = ?, alias = ?, "
                                 "hostName = ? WHERE rowid = (SELECT rowid FROM connectionHistory ORDER BY time ASC, "
                                 "rowid ASC LIMIT 1)"));
        // The current time makes this slot the newest. With slots at times 0, 1 and 1700000000,
        // this login takes the one at 0, and the next new login takes the one at 1.
        bindText(w, now);
        bindText(w, host);
        bindText(w, u);
        bindText(w, p);
        bindText(w, alias);
        bindText(w, hostName);
    }
    if (!w.exec()) {
        qDebug().noquote() << "writeConnectionHistory error:" << w.lastError().text();
        return false;
    }
    return true;
}

// Turns the entry back into a free slot instead of deleting its row, because
// writeConnectionHistory() can only reuse rows that exist.
bool ConnectionHistoryStore::removeConnectionHistory(const QString& host, const QString& user)
{
    QSqlDatabase d = db();
    if (!historyOpenOrLog(d))
        return false;
    const QString u = b64(user);
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT rowid FROM connectionHistory WHERE user = ? AND host = ?"));
    bindText(q, u);
    bindText(q, host);
    if (!q.exec()) {
        qDebug().noquote() << "removeConnectionHistory query error:" << q.lastError().text();
        return false;
    }
    if (!q.next()) {
        qDebug().noquote() << "remove target not found." << u << host;
        // A missing entry counts as success, since there is nothing left to remove.
        return true;
    }
    const qint64 rowid = q.value(0).toLongLong();
    // Ends the SELECT before the same table is updated; the row id has already been copied out.
    q.finish();
    QSqlQuery w(d);
    w.prepare(QStringLiteral("UPDATE connectionHistory SET time = ?, host = '', user = '', pwd = '', alias = '' "
                             "WHERE rowid = ?"));
    // A freed slot gets a small time derived from its row id, for example 2 for row 3. This is far
    // below any login time in epoch seconds, so free slots are reused before real entries, the
    // lowest row first.
    bindText(w, rowid - 1);
    bindText(w, rowid);
    if (!w.exec()) {
        qDebug().noquote() << "removeConnectionHistory error:" << w.lastError().text();
        return false;
    }
    return true;
}

// The alias lasts until the next writeConnectionHistory() for the same host and user, which
// replaces it with its own argument, even an empty one.
bool ConnectionHistoryStore::writeConnectionAliasName(const QString& host, const QString& user, const QString& alias)
{
    QSqlDatabase d = db();
    return historyOpenOrLog(d) && setTextColumn(d, "alias", host, user, alias);
}

QString ConnectionHistoryStore::getConnectionAliasName(const QString& host, const QString& user)
{
    QSqlDatabase d = db();
    return historyOpenOrLog(d) ? findTextColumn(d, "alias", host, user) : QString();
}

// Changes only the host name and leaves the time alone, so the entry keeps its place in the order
// of reuse.
bool ConnectionHistoryStore::writeConnectionHostName(const QString& host, const QString& user, const QString& hostName)
{
    QSqlDatabase d = db();
    return historyOpenOrLog(d) && setTextColumn(d, "hostName", host, user, hostName);
}

QString ConnectionHistoryStore::getConnectionHostName(const QString& host, const QString& user)
{
    QSqlDatabase d = db();
    return historyOpenOrLog(d) ? findTextColumn(d, "hostName", host, user) : QString();
}

QStringList ConnectionHistoryStore::getEventQuickFilters(const QString& host)
{
    QSqlDatabase d = db();
    if (!historyOpenOrLog(d))
        return {};
    QSqlQuery q(d);
    // Filter IDs are compared as text, so "10" comes before "2". Only the values are returned, so
    // a caller that needs the ID must find it in the value itself.
    q.prepare(QStringLiteral("SELECT value FROM eventQuickFilter WHERE host = ? AND filterID IS NOT NULL AND value IS "
                             "NOT NULL ORDER BY CAST(filterID AS TEXT) ASC"));
    bindText(q, host);
    if (!q.exec()) {
        qDebug().noquote() << "getEventQuickFilters error:" << q.lastError().text();
        return {};
    }
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool ConnectionHistoryStore::saveEventQuickFilter(const QString& host, const QString& filterID, const QString& value)
{
    QSqlDatabase d = db();
    if (!historyOpenOrLog(d))
        return false;
    bool exists = false;
    {
        // The block ends the SELECT before the write below starts. Looking first and then choosing
        // UPDATE or INSERT keeps one row per host and filter without relying on a unique key in
        // the table.
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT 1 FROM eventQuickFilter WHERE host = ? AND filterID = ?"));
        bindText(q, host);
        bindText(q, filterID);
        if (!q.exec()) {
            qDebug().noquote() << "saveEventQuickFilter query error:" << q.lastError().text();
            return false;
        }
        exists = q.next();
    }
    QSqlQuery w(d);
    if (exists) {
        w.prepare(QStringLiteral("UPDATE eventQuickFilter SET value = ? WHERE host = ? AND filterID = ?"));
        bindText(w, value);
        bindText(w, host);
        bindText(w, filterID);
    } else {
        w.prepare(QStringLiteral("INSERT INTO eventQuickFilter (host, filterID, value) VALUES (?, ?, ?)"));
        bindText(w, host);
        bindText(w, filterID);
        bindText(w, value);
    }
    if (!w.exec()) {
        qDebug().noquote() << "saveEventQuickFilter error:" << w.lastError().text();
        return false;
    }
    return true;
}

bool ConnectionHistoryStore::removeEventQuickFilter(const QString& host, const QString& filterID)
{
    QSqlDatabase d = db();
    if (!historyOpenOrLog(d))
        return false;
    QSqlQuery w(d);
    w.prepare(QStringLiteral("DELETE FROM eventQuickFilter WHERE host = ? AND filterID = ?"));
    bindText(w, host);
    bindText(w, filterID);
    if (!w.exec()) {
        qDebug().noquote() << "removeEventQuickFilter error:" << w.lastError().text();
        return false;
    }
    // Unlike removeConnectionHistory(), a missing target is reported as failure here. DELETE
    // itself succeeds without a match, so the row count has to be checked.
    if (w.numRowsAffected() < 1) {
        qDebug().noquote() << "host or filterID not exists in eventQuickFilter table. host = " << host
                           << "filterID = " << filterID;
        return false;
    }
    return true;
}

// The default is returned for empty IDs, a closed database, a failed query and a channel with no
// stored state, so a caller cannot tell an error from "never saved".
bool ConnectionHistoryStore::readStartupAudioState(const QString& profileGUID, const QString& channelId,
                                                   bool defaultValue)
{
    if (profileGUID.isEmpty() || channelId.isEmpty())
        return defaultValue;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "[audioStartupChannelMap] db not open" << d.lastError().text();
        return defaultValue;
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT audioOn FROM audioStartupChannelMap WHERE profileGUID = ? AND channelId = ?"));
    bindText(q, profileGUID);
    bindText(q, channelId);
    if (!q.exec()) {
        qDebug().noquote() << "[audioStartupChannelMap] select error:" << q.lastError().text();
        return defaultValue;
    }
    return q.next() ? q.value(0).toInt() != 0 : defaultValue;
}

void ConnectionHistoryStore::writeStartupAudioState(const QString& profileGUID, const QString& channelId, bool on)
{
    if (profileGUID.isEmpty() || channelId.isEmpty())
        return;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "[audioStartupChannelMap] db not open" << d.lastError().text();
        return;
    }
    QSqlQuery q(d);
    // REPLACE acts through a unique key, so this depends on the table having one over profileGUID
    // and channelId. Without it, each call would add a row and the read could return an older
    // state.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO audioStartupChannelMap (profileGUID, channelId, audioOn) "
                             "VALUES (?, ?, ?)"));
    bindText(q, profileGUID);
    bindText(q, channelId);
    bindText(q, on ? 1 : 0);
    if (!q.exec())
        qDebug().noquote() << "[audioStartupChannelMap] insert error:" << q.lastError().text();
}

// Drops the states of all channels of the profile in one statement; readStartupAudioState() then
// falls back to its default for them.
void ConnectionHistoryStore::removeStartupAudioStates(const QString& profileGUID)
{
    if (profileGUID.isEmpty())
        return;
    QSqlDatabase d = db();
    if (!d.isOpen()) {
        qDebug().noquote() << "[audioStartupChannelMap] db not open" << d.lastError().text();
        return;
    }
    QSqlQuery q(d);
    q.prepare(QStringLiteral("DELETE FROM audioStartupChannelMap WHERE profileGUID = ?"));
    bindText(q, profileGUID);
    if (!q.exec())
        qDebug().noquote() << "[audioStartupChannelMap] delete error:" << q.lastError().text();
}

// Supplies starting values only: a host that already has a row keeps it unchanged, so this cannot
// be used to update the parameters. Check and insert are a single statement, which leaves no gap
// between them.
void ConnectionHistoryStore::writeSequentialParam(const QString& host, int interval, int layoutType, bool isPlaying)
{
    QSqlDatabase d = db();
    if (!historyOpenOrLog(d))
        return;
    QSqlQuery q(d);
    q.prepare(QStringLiteral("INSERT INTO sequentialParmTable (host, sequentialLayoutType, sequentialInterval, "
                             "sequentialIsPlaying) SELECT ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM "
                             "sequentialParmTable WHERE host = ?)"));
    // The binds follow the column list, so the layout type goes before the interval, the reverse
    // of the parameter order. The host is bound twice, first as the new row's value and last for
    // the NOT EXISTS test.
    bindText(q, host);
    bindText(q, layoutType);
    bindText(q, interval);
    bindText(q, isPlaying ? 1 : 0);
    bindText(q, host);
    if (!q.exec())
        qDebug().noquote() << "writeSequentialParam error:" << q.lastError().text();
}
