#include "webengine/webpagepolicy.h"

#include "appstate/certificatepinstore.h"
#include "appstate/tlspeertrust.h"
#include "dataservice/zoltdataservice.h"
#include "webengine/webheaderinterceptor.h"

#include <QDebug>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

WebPagePolicy::WebPagePolicy(QObject* parent) : QObject(parent) {}

WebPagePolicy* WebPagePolicy::instance()
{
    static auto* policy = new WebPagePolicy;
    return policy;
}

bool WebPagePolicy::answerCertificateError(const QVariant& error, const QUrl& pageUrl)
{
    // The type has no default constructor, so no QVariant::value.
    if (error.metaType() != QMetaType::fromType<QWebEngineCertificateError>())
        return false;
    QWebEngineCertificateError certError(*static_cast<const QWebEngineCertificateError*>(error.constData()));
    const QUrl url = certError.url();
    const QString host = url.host();
    const int port = url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : -1);
    const QList<QSslCertificate> chain = certError.certificateChain();
    const QSslCertificate peer = chain.isEmpty() ? QSslCertificate() : chain.first();

    bool accepted = false;
    QString why;
    if (!sameOrigin(url, pageUrl)) {
        why = QStringLiteral("not the page's own origin");
    } else {
        QList<QSslError> errors;
        if (certError.type() == QWebEngineCertificateError::CertificateRevoked)
            errors << QSslError(QSslError::CertificateRevoked, peer);
        const auto decision = TlsPeerTrust::decide(CertificatePinStore(), host, port, peer, errors);
        accepted = decision == TlsPeerTrust::Decision::AcceptedByPin;
        why = QString::fromLatin1(TlsPeerTrust::toString(decision));
    }
    if (accepted) {
        certError.acceptCertificate();
        return true;
    }
    certError.rejectCertificate();
    // The URL may carry a session id, also percent-encoded inside another
    // parameter (the mail sign-in's callback address): masked once decoded.
    const QString shownUrl =
        ZoltDataService::maskSecretsInUrl(QUrl::fromPercentEncoding(url.toEncoded(QUrl::RemoveUserInfo)));
    qWarning().noquote() << "web page certificate rejected:" << shownUrl << host << port
                         << (peer.isNull() ? QStringLiteral("-") : CertificatePinStore::fingerprint(peer))
                         << certError.description() << "-" << why;
    return false;
}

QString WebPagePolicy::chromiumVersion()
{
    return QString::fromLatin1(qWebEngineChromiumVersion());
}

bool WebPagePolicy::sameOrigin(const QUrl& a, const QUrl& b)
{
    const QString key = WebHeaderInterceptor::originKey(a);
    return !key.isEmpty() && key == WebHeaderInterceptor::originKey(b);
}

int WebPagePolicy::mediaCaptureAnswer(const QUrl& origin) const
{
    const auto it = m_mediaAnswers.constFind(WebHeaderInterceptor::originKey(origin));
    return it == m_mediaAnswers.cend() ? -1 : (*it ? 1 : 0);
}

void WebPagePolicy::setMediaCaptureAnswer(const QUrl& origin, bool allowed)
{
    const QString key = WebHeaderInterceptor::originKey(origin);
    if (!key.isEmpty())
        m_mediaAnswers.insert(key, allowed);
}
