#pragma once

// The loopback end of a browser sign-in with the maker's account: a minimal
// HTTP/1.0 receiver on 127.0.0.1 that takes the account service's redirect
// with the authorisation code, and the two PKCE (RFC 7636, S256) routines the
// sign-in request is built from.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

// A new PKCE verifier: 32 octets from the system's secure random source as
// base64url without padding (43 characters of A-Z a-z 0-9 - _).
QString generateCodeVerifier();
// The S256 challenge of `verifier`: SHA-256 of its UTF-8 bytes, base64url
// without padding (43 characters).
QString generateCodeChallenge(const QString& verifier);

// The message of the browser's result page after a successful sign-in:
// `userEmail` is HTML-escaped (it comes from the account service and goes
// into markup), `profileUrl` is the account web site's profile page.
QString oauthSignInSuccessMessage(const QString& userEmail, const QString& profileUrl);

// One receiver per browser sign-in, on the GUI thread. Each request gets one
// small HTML page and the connection is closed:
// - the callback path alone: a page whose script re-requests
//   "/zcoauth_helper/access_token?" with the URL fragment as its query (for
//   servers that put the code in the fragment);
// - the callback path with a query, or "/zcoauth_helper/access_token?...":
//   a code request. Its parameters are stored, `onRequestUrlArrived` is
//   emitted and the socket is held until `answerCodeRequest` (or the answer
//   timeout, 160 s), so the browser moves on to "/auth_done" only once the
//   sign-in manager has finished the code exchange. Another code request while
//   one is held is forwarded at once and neither stored nor signalled;
// - "/auth_done": the result page, then `onAuthDoneFlowCompleted`;
// - anything else, a request that is not GET, or a request line over 8 KiB:
//   status 200 with an empty body.
// Delete it with deleteLater: it may be inside one of its own slots.
class ZcOauth2Helper : public QObject {
    Q_OBJECT
public:
    // Bytes a request line may take before its "\r\n".
    static constexpr int kMaxRequestBytes = 8 * 1024;
    // How long a code request is held for the manager's answer (ms).
    static constexpr int kAnswerTimeoutMs = 160000;
    // How long a client gets to read its answer before it is dropped (ms).
    static constexpr int kWriteTimeoutMs = 3000;

    ZcOauth2Helper(const QString& callbackPath, quint16 port, QObject* parent = nullptr);
    ~ZcOauth2Helper() override;

    // Whether the receiver listens on 127.0.0.1 at its port (false when the
    // port was taken).
    bool isListening() const { return m_listening; }
    // The port listened on (the one given, or the one picked for port 0).
    quint16 port() const;
    // The query parameters of the last stored code request, not
    // percent-decoded.
    const QMap<QString, QString>& parameters() const { return m_parameters; }

    // Builds the page served at "/auth_done" from the result template:
    // `status` and `message` are markup; an empty product name shows "ZOLT";
    // an empty icon URL adds no icon link.
    void setAuthDonePage(const QString& message, const QString& status, const QString& accountType,
                         const QString& productName, const QString& iconUrl);
    const QString& authDonePage() const { return m_authDonePage; }

    // Sends the held code request's browser on to "/auth_done" and ends the
    // exchange, so the next code request is taken again. Nothing happens when
    // no exchange runs.
    void answerCodeRequest();
    bool isExchangeRunning() const { return m_exchangeRunning; }
    // Stops listening at once (the port is free for the next receiver);
    // connections already accepted are still answered.
    void stopListening();
    // For tests: the hold limit of a code request (ms).
    void setAnswerTimeout(int ms) { m_answerTimer.setInterval(ms); }

public slots:
    void newConnection();

signals:
    // A code request's parameters were stored; answer it with
    // `answerCodeRequest`.
    void onRequestUrlArrived();
    // The result page was handed to the browser.
    void onAuthDoneFlowCompleted();

private slots:
    void readClient();

private:
    void handleRequest(QTcpSocket* socket, const QByteArray& requestLine);
    void startCodeRequest(QTcpSocket* socket, const QString& query);
    void answer(QTcpSocket* socket, const QByteArray& body);
    void parseQueryParameters(const QString& query);

    QString m_callbackPath;
    quint16 m_port = 0;
    QTcpServer* m_server = nullptr;
    bool m_listening = false;
    QMap<QString, QString> m_parameters;
    QString m_authDonePage;
    QByteArray m_fragmentPage;
    // Bytes of each connection read so far, until its request line is whole.
    QHash<QTcpSocket*, QByteArray> m_requests;
    // The held code request; m_exchangeRunning stays true after its socket
    // went (browser closed) until the manager answers.
    QPointer<QTcpSocket> m_heldSocket;
    bool m_exchangeRunning = false;
    QTimer m_answerTimer;
};
