#pragma once
// What the client's web views allow a page: a certificate that fails
// verification, and media capture.

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

class WebPagePolicy : public QObject {
    Q_OBJECT
public:
    // Process-wide instance (GUI thread), published to QML as webPagePolicy.
    static WebPagePolicy* instance();

    // Answers a web view's certificate error (the QML handler's argument):
    // accepted only when the failing URL has the origin of pageUrl and the
    // certificate's SHA-256 is pinned for that host and port (the pins the
    // operator's trust dialog stores); otherwise rejected, which fails that
    // load. Returns whether it was accepted; a rejection is logged once.
    Q_INVOKABLE bool answerCertificateError(const QVariant& error, const QUrl& pageUrl);

    // The embedded engine's Chromium version, for the editor's note.
    Q_INVOKABLE static QString chromiumVersion();

    // Whether two URLs share scheme, host and port (default ports filled in).
    Q_INVOKABLE static bool sameOrigin(const QUrl& a, const QUrl& b);

    // The operator's answer on media capture for an origin in this session:
    // -1 not asked yet, 0 denied, 1 allowed.
    Q_INVOKABLE int mediaCaptureAnswer(const QUrl& origin) const;
    Q_INVOKABLE void setMediaCaptureAnswer(const QUrl& origin, bool allowed);

private:
    explicit WebPagePolicy(QObject* parent = nullptr);
    QHash<QString, bool> m_mediaAnswers; // origin key → allowed
};
