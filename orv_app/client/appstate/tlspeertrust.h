#pragma once

#include <QList>
#include <QSslError>
#include <QString>

class CertificatePinStore;
class QNetworkReply;
class QSslCertificate;
class QSslSocket;
class QWebSocket;

// Decides what happens when a TLS peer fails verification against the system's
// authorities. The process default verifies every peer (GlobalData::init); a
// failing certificate is let through only when its SHA-256 fingerprint is pinned
// for that host and port. Anything else fails the handshake, so the reply or
// socket ends with its TLS error, and one warning names host, port, fingerprint
// and the errors.
//
// Call handleSslErrors from the sslErrors signal, or let watch() connect it.
// A QSslSocket is judged for the name it verifies (peerVerifyName, else the
// name it connected to) and its peer port; a probe that shows a certificate
// to the operator goes through the same decision as every other link.
// The pins are read through the connection "localDB", which belongs to the GUI
// thread, so these helpers serve replies and sockets of the GUI thread; worker
// threads check pins on a connection of their own (CertificatePinStore with
// that connection's name). Without a readable pin the peer is refused.
class TlsPeerTrust {
public:
    enum class Decision {
        AcceptedByPin,         // all errors concern a certificate pinned for host:port
        RejectedUnpinned,      // certificate does not verify and is not pinned here
        RejectedNoCertificate, // the peer showed no certificate at all
        RejectedRevoked,       // revoked or blacklisted: never accepted, pinned or not
    };

    static const char* toString(Decision decision);

    static Decision decide(const CertificatePinStore& pins, const QString& host, int port, const QSslCertificate& peer,
                           const QList<QSslError>& errors);

    static Decision handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    static Decision handleSslErrors(QWebSocket* socket, const QList<QSslError>& errors);
    static Decision handleSslErrors(QSslSocket* socket, const QList<QSslError>& errors);

    static void watch(QNetworkReply* reply);
    static void watch(QWebSocket* socket);
    static void watch(QSslSocket* socket);
};
