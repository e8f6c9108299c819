#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSslCertificate;

// Certificates the operator (or the installation, for the agent's loopback
// links) decided to trust although they do not verify against the system's
// authorities: self-signed recording servers and the agent's own certificate.
//
// A pin is the SHA-256 fingerprint of the peer's certificate, keyed by host and
// port: the same certificate on another port or host is not trusted. Pins live
// in the table certificatePin of appData.db (one row per host, port and
// fingerprint; a host may carry several during a certificate change).
//
// Fingerprints are given and returned as lower-case hexadecimal text; ":" and
// blanks in the input are ignored, so "AB:CD:..." works too.
class CertificatePinStore {
public:
    explicit CertificatePinStore(QString connectionName = QStringLiteral("localDB"));

    static bool createTable(QSqlDatabase& db);
    static QString fingerprint(const QSslCertificate& certificate);
    static QString normalizedFingerprint(const QString& sha256);

    bool isPinned(const QString& host, int port, const QString& sha256) const;
    bool pin(const QString& host, int port, const QString& sha256);
    // The fingerprints pinned for host and port.
    QStringList pins(const QString& host, int port) const;
    struct Pin {
        QString host;
        int port = 0;
        QString sha256;
    };
    // Every pin, for the media engine's own list.
    QList<Pin> allPins() const;
    // An empty fingerprint removes every pin of host and port.
    bool remove(const QString& host, int port, const QString& sha256 = QString());

    // Pins the first certificate of a PEM file (the agent ships its own).
    bool pinFromCertificateFile(const QString& host, int port, const QString& pemPath);

private:
    QString m_connectionName;
};
