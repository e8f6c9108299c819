// Certificate trust of a server: a probe of its TLS certificate against the
// system's authorities and the operator's pins (the decision every TLS link
// of the client goes through), and the pin the operator
// gives to a self-signed server. A pin is made only while a fresh probe still
// shows the certificate the operator looked at, and a changed certificate
// never replaces a pin by itself.
#include "dataservice/zoltdataservice.h"

#include "appstate/certificatepinstore.h"
#include "appstate/localdatabase.h"
#include "appstate/tlspeertrust.h"

#include <QDebug>
#include <QPointer>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

namespace {
CertificatePinStore pinStore()
{
    return CertificatePinStore(QString::fromLatin1(LocalDatabase::kConnectionName));
}

QString firstOrAll(const QStringList& parts)
{
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral(", "));
}
} // namespace

void ZoltDataService::probeServerCertificate(const QString& host, int port,
                                             std::function<void(const QString&, const QVariantMap&)> done)
{
    auto* socket = new QSslSocket(this);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    // What the handshake showed when the certificate did not verify, and what
    // the trust every TLS link goes through made of it.
    struct Seen {
        bool judged = false;
        TlsPeerTrust::Decision decision = TlsPeerTrust::Decision::RejectedUnpinned;
        QSslCertificate cert;
        QStringList errors;
    };
    auto seen = std::make_shared<Seen>();
    auto finished = std::make_shared<bool>(false);
    auto finish = [socket, finished, done](const QString& state, const QVariantMap& details) {
        if (*finished)
            return;
        *finished = true;
        socket->abort();
        socket->deleteLater();
        done(state, details);
    };
    auto report = [seen, finish, host, port](const QSslCertificate& cert) {
        QVariantMap details;
        const QString fp = CertificatePinStore::fingerprint(cert);
        details.insert(QStringLiteral("fingerprint"), fp);
        details.insert(QStringLiteral("subject"), firstOrAll(cert.subjectInfo(QSslCertificate::CommonName)));
        details.insert(QStringLiteral("issuer"), firstOrAll(cert.issuerInfo(QSslCertificate::CommonName)));
        details.insert(QStringLiteral("validFrom"), cert.effectiveDate().toString(Qt::ISODate));
        details.insert(QStringLiteral("validTo"), cert.expiryDate().toString(Qt::ISODate));
        details.insert(QStringLiteral("errors"), seen->errors);
        QString state;
        if (!seen->judged)
            state = QStringLiteral("verified");
        else if (seen->decision == TlsPeerTrust::Decision::AcceptedByPin)
            state = QStringLiteral("pinned");
        else if (!pinStore().pins(host, port).isEmpty())
            state = QStringLiteral("changed");
        else
            state = QStringLiteral("untrusted");
        finish(state, details);
    };
    // A certificate that does not verify gets the decision of every other TLS
    // link: a pinned one completes the handshake, any other ends it, and the
    // probe reports what it saw either way. Nothing is sent over the link.
    connect(socket, &QSslSocket::sslErrors, socket, [socket, seen](const QList<QSslError>& list) {
        seen->judged = true;
        seen->cert = socket->peerCertificate();
        if (seen->cert.isNull() && !list.isEmpty())
            seen->cert = list.first().certificate();
        for (const QSslError& e : list)
            seen->errors << e.errorString();
        seen->decision = TlsPeerTrust::handleSslErrors(socket, list);
    });
    connect(socket, &QSslSocket::encrypted, socket, [socket, report] { report(socket->peerCertificate()); });
    connect(socket, &QAbstractSocket::errorOccurred, socket, [socket, seen, finish, report] {
        if (seen->judged && !seen->cert.isNull() && seen->decision != TlsPeerTrust::Decision::RejectedNoCertificate)
            report(seen->cert);
        else
            finish(QStringLiteral("unreachable"), {{QStringLiteral("errors"), QStringList{socket->errorString()}}});
    });
    connect(timer, &QTimer::timeout, socket, [finish] {
        finish(QStringLiteral("unreachable"), {{QStringLiteral("errors"), QStringList{QStringLiteral("timeout")}}});
    });
    socket->setPeerVerifyName(host);
    socket->connectToHostEncrypted(host, quint16(port));
    timer->start(m_certificateProbeMs);
}

void ZoltDataService::checkServerCertificate(const QString& host, int port, qlonglong requestID)
{
    if (host.isEmpty() || port <= 0 || port > 65535) {
        emit serverCertificateChecked(requestID, QStringLiteral("unreachable"),
                                      {{QStringLiteral("errors"), QStringList{QStringLiteral("no address")}}});
        return;
    }
    QPointer<ZoltDataService> self(this);
    probeServerCertificate(host, port, [self, requestID](const QString& state, const QVariantMap& details) {
        if (self)
            emit self->serverCertificateChecked(requestID, state, details);
    });
}

void ZoltDataService::trustServerCertificate(const QString& host, int port, const QString& fingerprint)
{
    const QString wanted = CertificatePinStore::normalizedFingerprint(fingerprint);
    QPointer<ZoltDataService> self(this);
    probeServerCertificate(host, port, [self, host, port, wanted](const QString& state, const QVariantMap& details) {
        if (!self)
            return;
        const QString seen = details.value(QStringLiteral("fingerprint")).toString();
        // The certificate the operator agreed to must still be the one the
        // server shows; anything else is reported, never pinned.
        if (wanted.isEmpty() || seen != wanted || state == QLatin1String("unreachable")) {
            qWarning().noquote() << "certificate trust refused for" << host << port << "state" << state;
            emit self->serverCertificateChecked(
                -1, seen != wanted && state != QLatin1String("unreachable") ? QStringLiteral("changed") : state,
                details);
            emit self->authenticationResult(0xD2300002);
            return;
        }
        if (state == QLatin1String("untrusted") || state == QLatin1String("changed")) {
            if (!pinStore().pin(host, port, wanted)) {
                emit self->authenticationResult(0xD2300002);
                return;
            }
            qInfo().noquote() << "certificate pinned for" << host << port;
            emit self->certificatePinned(host, port);
        }
        // Signed in again with the same fields, through a new box.
        self->setupArdunAgent(true);
        self->authentication(false, self->loginRequestID());
    });
}
