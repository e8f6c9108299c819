#pragma once
// Client side of the NATS text protocol, as the recording servers speak it
// for their AI services: CONNECT after the server's INFO, PUB, SUB with an
// optional queue group, UNSUB with an optional limit, request/reply over a
// private inbox, PONG to PING, MSG and HMSG to per-subscription callbacks,
// the no-responders status of a request. It never pings, reconnects or
// re-subscribes by itself: after `disconnected` the owner builds a new
// client. GUI thread; callbacks run inside the receive step.
//
// Peer input is bounded: a message above maxMessageBytes, a protocol line
// above maxLineBytes or a size that is no number closes the connection
// before anything is allocated for it (the owner reconnects). Subjects
// with blanks, control bytes or an empty token are refused locally.

#include "nats/natstransport.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace Nats {

using ConnectCallback = std::function<void()>;
// (message, inbox, subject); the inbox is the reply subject, empty when the
// message has none.
using MessageCallback = std::function<void(QString message, QString inbox, QString subject)>;

// Declared for the meta-object system; the client delivers through callbacks.
class Subscription : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString subject;
    QString message;
    QString inbox;
    quint64 ssid = 0;
signals:
    void received();
};

class Client : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 DefaultMaxMessageBytes = 8 * 1024 * 1024;
    static constexpr qint64 MaxLineBytes = 4096;
    // What a request's callback gets when no one serves the subject.
    static const char* const NoRespondersText;

    explicit Client(QObject* parent = nullptr);
    ~Client() override;

    void publish(const QString& subject, const QString& message, const QString& inbox = QString());
    quint64 subscribe(const QString& subject, MessageCallback callback);
    quint64 subscribe(const QString& subject, const QString& queue, MessageCallback callback);
    void unsubscribe(quint64 sid, int max = 0);
    quint64 request(const QString& subject, const QString& message, MessageCallback callback);

    // Applies from the next connect.
    void setConnectTimeout(int ms) { m_connectTimer.setInterval(ms); }
    void setMaxMessageBytes(qint64 bytes) { m_maxMessageBytes = bytes; }
    QString transportKind() const { return m_transportKind; }
    bool isConnected() const { return m_transport && m_transport->isConnected(); }
    bool debugMode() const { return m_debugMode; }
    // Subjects the protocol can carry: no blanks or control bytes, no empty
    // token between dots.
    static bool isValidSubject(const QString& subject);

public slots:
    void connect(const QString& host = QStringLiteral("127.0.0.1"), quint16 port = 4222,
                 Nats::ConnectCallback callback = {});
    void connect(const QString& host, quint16 port, const Nats::Options& options, Nats::ConnectCallback callback = {});
    void connect(const QUrl& url, const Nats::Options& options, Nats::ConnectCallback callback = {});
    void closeConnection();

signals:
    void connected();
    void error(QString text);
    void disconnected();
    void authorizationViolated();

private:
    void onData(const QByteArray& data);
    void processChunk(qsizetype chunkLength);
    // Returns false when processing of the chunk must stop; `p` moves past
    // what was consumed.
    bool handleMessage(const QByteArray& chunk, qsizetype& p, qsizetype lineEnd, bool headers);
    void dropThrough(qsizetype end);
    void fail(const QString& line);
    void send(const QByteArray& data);
    QByteArray connectLine(const Options& o, bool masked) const;

    bool m_debugMode = false;
    QByteArray m_receiveBuffer;
    quint64 m_nextSid = 0;
    NatsTransport* m_transport = nullptr;
    Options m_options;
    Options m_connectOptions;
    ConnectCallback m_connectCallback;
    QHash<quint64, MessageCallback> m_callbacks;
    QSet<quint64> m_autoUnsubscribe;
    QTimer m_connectTimer;
    bool m_infoReceived = false;
    bool m_disconnectedEmitted = false;
    QString m_transportKind;
    qint64 m_maxMessageBytes = DefaultMaxMessageBytes;
    // Changes whenever the buffer stops belonging to the connection (close,
    // reconnect, a fatal line), so a receive step in progress stops.
    quint64 m_generation = 0;
};

} // namespace Nats
