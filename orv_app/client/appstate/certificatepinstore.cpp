/*
 * Keeps certificate fingerprints per host and port in an SQL table and answers whether a given one
 * is listed. The object holds only a connection name and fetches the connection on each call.
 * Hosts and fingerprints pass through the same normalising helpers on writing and on lookup, so
 * differences in case or separators do not matter. A closed database or failed query reads as "not
 * pinned" or as an empty list, so an error does not extend trust.
 */
#include "certificatepinstore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>

namespace {

constexpr char kTag[] = "[CertificatePinStore]";

QString normalizedHost(const QString& host)
{
    return host.trimmed().toLower();
}

} // namespace

// Qt ties a connection to one thread, so a store used on another thread has to be given the name
// of a connection belonging to that thread.
CertificatePinStore::CertificatePinStore(QString connectionName) : m_connectionName(std::move(connectionName)) {}

// The key spans all three columns, which lets one host and port carry several fingerprints while
// an identical triple exists once. Repeated calls are harmless because of IF NOT EXISTS.
bool CertificatePinStore::createTable(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS certificatePin (host TEXT NOT NULL, port INTEGER NOT "
                               "NULL, sha256 TEXT NOT NULL, createdAt INTEGER, PRIMARY KEY (host, port, sha256))"))) {
        qDebug().noquote() << kTag << "create table certificatePin error:" << q.lastError().text();
        return false;
    }
    return true;
}

// The result is 64 lower-case hex digits, already in the form normalizedFingerprint() produces. A
// null certificate gives an empty string, which isPinned() and pin() both reject.
QString CertificatePinStore::fingerprint(const QSslCertificate& certificate)
{
    if (certificate.isNull())
        return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

QString CertificatePinStore::normalizedFingerprint(const QString& sha256)
{
    QString out;
    out.reserve(64);
    for (const QChar c : sha256) {
        if (c == QLatin1Char(':') || c.isSpace())
            continue;
        out.append(c.toLower());
    }
    // fromHex() silently skips characters that are not hex digits, so the sizes alone prove
    // nothing. With 63 digits and one "g", the text is 64 long and still decodes to 32 bytes, but
    // encoding it again gives a leading 0 and no "g", and the comparison fails.
    const QByteArray raw = QByteArray::fromHex(out.toLatin1());
    if (out.size() != 64 || raw.size() != 32 || QString::fromLatin1(raw.toHex()) != out)
        return {};
    return out;
}

bool CertificatePinStore::isPinned(const QString& host, int port, const QString& sha256) const
{
    const QString fp = normalizedFingerprint(sha256);
    if (fp.isEmpty())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, true);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM certificatePin WHERE host = ? AND port = ? AND sha256 = ?"));
    q.addBindValue(normalizedHost(host));
    q.addBindValue(port);
    q.addBindValue(fp);
    if (!q.exec()) {
        qDebug().noquote() << kTag << "isPinned" << q.lastError().text();
        return false;
    }
    return q.next();
}

QStringList CertificatePinStore::pins(const QString& host, int port) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, true);
    if (!db.isOpen())
        return {};
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT sha256 FROM certificatePin WHERE host = ? AND port = ?"));
    q.addBindValue(normalizedHost(host));
    q.addBindValue(port);
    QStringList out;
    if (!q.exec()) {
        qDebug().noquote() << kTag << "pins" << q.lastError().text();
        return out;
    }
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QList<CertificatePinStore::Pin> CertificatePinStore::allPins() const
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, true);
    if (!db.isOpen())
        return {};
    QSqlQuery q(db);
    QList<Pin> out;
    if (!q.exec(QStringLiteral("SELECT host, port, sha256 FROM certificatePin"))) {
        qDebug().noquote() << kTag << "allPins" << q.lastError().text();
        return out;
    }
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

bool CertificatePinStore::pin(const QString& host, int port, const QString& sha256)
{
    const QString fp = normalizedFingerprint(sha256);
    // Checked before the database is touched, so a stored row has a non-empty host, a port from 1
    // to 65535 and a full fingerprint.
    if (fp.isEmpty() || normalizedHost(host).isEmpty() || port <= 0 || port > 65535) {
        qWarning().noquote() << kTag << "refusing malformed pin for" << host << port;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, true);
    if (!db.isOpen()) {
        qDebug().noquote() << "not connected" << db.lastError().text();
        return false;
    }
    createTable(db);
    QSqlQuery q(db);
    // Pinning the same triple again only renews createdAt; a different fingerprint adds a row
    // beside the existing ones.
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO certificatePin (host, port, sha256, createdAt) VALUES (?, ?, ?, ?)"));
    q.addBindValue(normalizedHost(host));
    q.addBindValue(port);
    q.addBindValue(fp);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (!q.exec()) {
        qDebug().noquote() << kTag << "pin" << q.lastError().text();
        return false;
    }
    qInfo().noquote() << kTag << "pinned certificate" << fp << "for" << normalizedHost(host) << port;
    return true;
}

bool CertificatePinStore::remove(const QString& host, int port, const QString& sha256)
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, true);
    if (!db.isOpen()) {
        qDebug().noquote() << "not connected" << db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // The raw argument is tested here, not the normalised one. Malformed text also normalises to
    // an empty string and would otherwise end up deleting all pins of the host and port.
    if (sha256.isEmpty()) {
        q.prepare(QStringLiteral("DELETE FROM certificatePin WHERE host = ? AND port = ?"));
        q.addBindValue(normalizedHost(host));
        q.addBindValue(port);
    } else {
        const QString fp = normalizedFingerprint(sha256);
        if (fp.isEmpty())
            return false;
        q.prepare(QStringLiteral("DELETE FROM certificatePin WHERE host = ? AND port = ? AND sha256 = ?"));
        q.addBindValue(normalizedHost(host));
        q.addBindValue(port);
        q.addBindValue(fp);
    }
    if (!q.exec()) {
        qDebug().noquote() << kTag << "remove" << q.lastError().text();
        return false;
    }
    // Also true when no row matched: the pin is absent either way.
    return true;
}

bool CertificatePinStore::pinFromCertificateFile(const QString& host, int port, const QString& pemPath)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(pemPath, QSsl::Pem);
    if (certs.isEmpty() || certs.first().isNull()) {
        qWarning().noquote() << kTag << "no certificate in" << pemPath;
        return false;
    }
    // A PEM file may hold a whole chain. Only its first certificate is pinned, so the peer's own
    // certificate has to come first.
    return pin(host, port, fingerprint(certs.first()));
}
