#pragma once
// Helpers shared by GlobalData's record families in appData.db (login
// profiles, history, account devices, local server list, migrations, export).
// Internal to orv_appstate.

#include "urlhost.h"
#include "localdatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace profilestore {

inline QString connName()
{
    return QString::fromLatin1(LocalDatabase::kConnectionName);
}

// The connection, reopened on demand; closed when the file cannot be opened.
inline QSqlDatabase db()
{
    return QSqlDatabase::database(connName(), true);
}

// A null QString would be stored as NULL, which the tables reserve for "never
// set" (a free history slot, a device never connected); written texts are
// always texts, empty or not.
inline void bindText(QSqlQuery& q, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        q.addBindValue(QStringLiteral(""));
    else
        q.addBindValue(value);
}

// Non-secret texts (names, users, e-mails) are Base64 of their UTF-8 bytes.
inline QString b64(const QString& text)
{
    const QString encoded = QString::fromLatin1(text.toUtf8().toBase64());
    return encoded.isNull() ? QStringLiteral("") : encoded;
}

// Lenient: characters outside the alphabet are skipped; NULL or empty gives empty.
inline QString unb64(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(stored.toString().toLatin1()));
}

inline QString boolText(bool on)
{
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Empty text, "0" and "false" (any case) are false; any other text is true.
inline bool readBool(const QVariant& v)
{
    const QString t = v.toString().trimmed();
    return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

// "ASC" in any case sorts ascending; everything else descending.
inline QString sortDirection(const QString& order)
{
    return order.trimmed().compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0 ? QStringLiteral("ASC")
                                                                                   : QStringLiteral("DESC");
}

// The one ordering clause callers pass; any other text (never pasted into SQL)
// leaves table order.
inline QString historyOrder(const QString& clause)
{
    const QString c = clause.simplified();
    if (c.compare(QLatin1String("ORDER BY time DESC"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" ORDER BY time DESC");
    return QString();
}

// A stored host as the host part of a URL.
inline QString urlHost(const QString& host)
{
    return hostForUrl(host);
}

inline qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

inline qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

// RFC 3986 percent-encoding: only letters, digits, "-", ".", "_", "~" stay.
inline QString percentEncode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A transaction that nests: a SAVEPOINT works inside and outside an open
// transaction. Rolled back unless commit() was called.
class Savepoint {
public:
    Savepoint(QSqlDatabase db, const QString& name) : m_db(db), m_name(name)
    {
        QSqlQuery q(m_db);
        m_open = q.exec(QStringLiteral("SAVEPOINT ") + m_name);
        if (!m_open)
            m_error = q.lastError().text();
    }
    ~Savepoint()
    {
        if (m_open)
            rollback();
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    bool commit()
    {
        if (!m_open)
            return false;
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name)) {
            m_error = q.lastError().text();
            return false;
        }
        m_open = false;
        return true;
    }
    void rollback()
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
        q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    QString m_name;
    QString m_error;
    bool m_open = false;
};

} // namespace profilestore
