#include "tlspeertrust.h"

#include "certificatepinstore.h"
#include "localdatabase.h"

#include <QDebug>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QWebSocket>

namespace {

int portOf(const QUrl& url)
{
    const bool secure = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("wss");
    return url.port(secure ? 443 : 80);
}

QSslCertificate peerOf(const QSslConfiguration& config, const QList<QSslError>& errors)
{
    QSslCertificate peer = config.peerCertificate();
    if (peer.isNull() && !errors.isEmpty())
        peer = errors.first().certificate();
    return peer;
}

QStringList errorTexts(const QList<QSslError>& errors)
{
    QStringList out;
    for (const QSslError& e : errors)
        out << e.errorString();
    return out;
}

void logRejection(TlsPeerTrust::Decision d, const QString& host, int port, const QSslCertificate& peer,
                  const QList<QSslError>& errors)
{
    qWarning().noquote() << "[TlsPeerTrust]" << TlsPeerTrust::toString(d)
                         << host + QLatin1Char(':') + QString::number(port) << "sha256"
                         << CertificatePinStore::fingerprint(peer) << errorTexts(errors).join(QLatin1String("; "));
}

// Lets a reply or socket through on a pin of its host and port; refuses it
// otherwise (its handshake then fails) with one warning.
template <typename Link>
TlsPeerTrust::Decision judge(Link* link, const QString& host, int port, const QList<QSslError>& errors)
{
    const QSslCertificate peer = peerOf(link->sslConfiguration(), errors);
    const CertificatePinStore pins(QString::fromLatin1(LocalDatabase::kConnectionName));
    const TlsPeerTrust::Decision d = TlsPeerTrust::decide(pins, host, port, peer, errors);
    if (d == TlsPeerTrust::Decision::AcceptedByPin)
        link->ignoreSslErrors(errors);
    else
        logRejection(d, host, port, peer, errors);
    return d;
}

} // namespace

const char* TlsPeerTrust::toString(Decision decision)
{
    switch (decision) {
    case Decision::AcceptedByPin: return "certificate accepted by pin";
    case Decision::RejectedUnpinned: return "untrusted certificate rejected (not pinned for this host and port)";
    case Decision::RejectedNoCertificate: return "peer presented no certificate";
    case Decision::RejectedRevoked: return "revoked or blacklisted certificate rejected";
    }
    return "unknown";
}

TlsPeerTrust::Decision TlsPeerTrust::decide(const CertificatePinStore& pins, const QString& host, int port,
                                            const QSslCertificate& peer, const QList<QSslError>& errors)
{
    if (peer.isNull())
        return Decision::RejectedNoCertificate;
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::NoPeerCertificate: return Decision::RejectedNoCertificate;
        case QSslError::CertificateRevoked:
        case QSslError::CertificateBlacklisted: return Decision::RejectedRevoked;
        default: break;
        }
    }
    return pins.isPinned(host, port, CertificatePinStore::fingerprint(peer)) ? Decision::AcceptedByPin
                                                                             : Decision::RejectedUnpinned;
}

TlsPeerTrust::Decision TlsPeerTrust::handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    const QUrl url = reply->url();
    return judge(reply, url.host(), portOf(url), errors);
}

TlsPeerTrust::Decision TlsPeerTrust::handleSslErrors(QWebSocket* socket, const QList<QSslError>& errors)
{
    const QUrl url = socket->requestUrl();
    return judge(socket, url.host(), portOf(url), errors);
}

TlsPeerTrust::Decision TlsPeerTrust::handleSslErrors(QSslSocket* socket, const QList<QSslError>& errors)
{
    const QString host = socket->peerVerifyName().isEmpty() ? socket->peerName() : socket->peerVerifyName();
    return judge(socket, host, socket->peerPort(), errors);
}

void TlsPeerTrust::watch(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply](const QList<QSslError>& errors) { handleSslErrors(reply, errors); });
}

void TlsPeerTrust::watch(QWebSocket* socket)
{
    QObject::connect(socket, &QWebSocket::sslErrors, socket,
                     [socket](const QList<QSslError>& errors) { handleSslErrors(socket, errors); });
}

void TlsPeerTrust::watch(QSslSocket* socket)
{
    QObject::connect(socket, &QSslSocket::sslErrors, socket,
                     [socket](const QList<QSslError>& errors) { handleSslErrors(socket, errors); });
}
