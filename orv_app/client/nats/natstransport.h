#pragma once
// The byte pipes under Nats::Client: plain TCP that turns to TLS after the
// server's INFO line when the URL, the options or the server ask for it, and
// NATS inside binary WebSocket frames (over TLS for "wss"). GUI thread; all
// signals direct.

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QSslSocket>
#include <QString>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace Nats {

struct Options {
    bool verbose = false;
    bool pedantic = false;
    bool sslRequired = false;
    bool tls = false;
    bool verifyPeer = true;
    bool headers = true;
    QString keyFile;
    QString certFile;
    QString caFile;
    QString name = QStringLiteral("zolt-nats");
    QString lang = QStringLiteral("cpp");
    QString version = QStringLiteral("1.0.0");
    QString user;
    QString pass;
    QString authToken;
    // Asked about a TLS peer whose certificate failed verification, with the
    // host and port connected to: true lets the handshake go on (the owner's
    // pins). Without it, or when it says false, the peer is refused.
    std::function<bool(const QString& host, int port, const QSslCertificate& peer, const QList<QSslError>& errors)>
        trustUnverifiedPeer;
};

// Reads "tls_required" or "ssl_required" of an INFO line ("INFO {…}"); false
// for anything that is not such a line.
bool infoRequiresTls(const QByteArray& line);

class NatsTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void connectToServer(const QUrl& url, const Options& options) = 0;
    virtual qint64 write(const QByteArray& data) = 0;
    virtual void close() = 0;
    virtual bool isConnected() const = 0;
    virtual QString errorString() const = 0;
    // The largest piece of data the transport hands up at once; a peer that
    // sends more (an INFO line without end, a larger WebSocket message) is
    // cut off with an error.
    void setMaxReceive(qint64 bytes) { m_maxReceive = bytes; }

signals:
    void transportConnected();
    void dataReceived(QByteArray data);
    void transportError(QString errorString);
    void transportDisconnected();

protected:
    qint64 m_maxReceive = 8 * 1024 * 1024 + 4096;
};

class TcpNatsTransport : public NatsTransport {
    Q_OBJECT
public:
    explicit TcpNatsTransport(QObject* parent = nullptr);
    ~TcpNatsTransport() override;
    void connectToServer(const QUrl& url, const Options& options) override;
    qint64 write(const QByteArray& data) override;
    void close() override;
    bool isConnected() const override;
    QString errorString() const override;

private:
    void onInfoData();
    void onData();
    void detach();

    QSslSocket m_socket;
    bool m_tlsScheme = false;
    Options m_options;
    QByteArray m_info;
    QMetaObject::Connection m_infoConnection;
};

class WsNatsTransport : public NatsTransport {
    Q_OBJECT
public:
    explicit WsNatsTransport(QObject* parent = nullptr);
    ~WsNatsTransport() override;
    void connectToServer(const QUrl& url, const Options& options) override;
    qint64 write(const QByteArray& data) override;
    void close() override;
    bool isConnected() const override;
    QString errorString() const override;

private:
    QWebSocket m_socket;
    QString m_lastError;
    Options m_options;
};

} // namespace Nats
