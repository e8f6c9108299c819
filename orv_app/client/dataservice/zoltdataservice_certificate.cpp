// Certificate trust of a server: a probe of its TLS certificate against the
// system's authorities and the operator's pins, and the pin the operator
// gives to a self-signed server. A pin is made only while a fresh probe still
// shows the certificate the operator looked at, and a changed certificate
// never replaces a pin by itself.
#include "dataservice/zoltdataservice.h"

#include "appstate/certificatepinstore.h"
#include "appstate/localdatabase.h"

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
    auto errors = std::make_shared<QStringList>();
    auto finished = std::make_shared<bool>(false);
    auto finish = [socket, finished, done](const QString& state, const QVariantMap& details) {
        if (*finished)
            return;
        *finished = true;
        socket->abort();
        socket->deleteLater();
        done(state, details);
    };
    // The probe only looks at the certificate: it completes the handshake
    // whatever its verification said and sends nothing over it.
    connect(socket, &QSslSocket::sslErrors, socket, [socket, errors](const QList<QSslError>& list) {
        for (const QSslError& e : list)
            *errors << e.errorString();
        socket->ignoreSslErrors(list);
    });
    connect(socket, &QSslSocket::encrypted, socket, [this, socket, errors, finish, host, port] {
        const QSslCertificate cert = socket->peerCertificate();
        QVariantMap details;
        const QString fp = CertificatePinStore::fingerprint(cert);
        details.insert(QStringLiteral("fingerprint"), fp);
        details.insert(QStringLiteral("subject"), firstOrAll(cert.subjectInfo(QSslCertificate::CommonName)));
        details.insert(QStringLiteral("issuer"), firstOrAll(cert.issuerInfo(QSslCertificate::CommonName)));
        details.insert(QStringLiteral("validFrom"), cert.effectiveDate().toString(Qt::ISODate));
        details.insert(QStringLiteral("validTo"), cert.expiryDate().toString(Qt::ISODate));
        details.insert(QStringLiteral("errors"), *errors);
        QString state;
        const CertificatePinStore pins = pinStore();
        if (errors->isEmpty())
            state = QStringLiteral("verified");
        else if (pins.isPinned(host, port, fp))
            state = QStringLiteral("pinned");
        else if (!pins.pins(host, port).isEmpty())
            state = QStringLiteral("changed");
        else
            state = QStringLiteral("untrusted");
        finish(state, details);
    });
    connect(socket, &QAbstractSocket::errorOccurred, socket, [socket, finish] {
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
