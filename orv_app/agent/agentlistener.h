#pragma once
// The listening side of the agent's WebSocket servers. Loopback is open to
// every OS user and to every web page of the operator's browser, so a
// connection is let in only when the kernel's socket table shows that its far
// end belongs to the agent's own user: another user's connection is closed at
// accept, before any TLS or WebSocket handshake and before a byte is read.
// The TLS and WebSocket handshakes of admitted connections are bounded in time
// and in number, so idle connections cannot keep the port from serving.
// Admitted sockets arrive as QWebSockets with the agent's frame and message
// caps set.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

class AgentListener : public QObject {
    Q_OBJECT
public:
    // Largest frame and message a peer may send (a larger one is closed with
    // 1009); the agent's requests are a few hundred bytes.
    static constexpr quint64 kMaxMessageBytes = 1024 * 1024;
    // TLS plus WebSocket handshake of one connection.
    static constexpr int kHandshakeTimeoutMs = 5000;
    // Connections in their handshakes at once; more are closed at accept.
    static constexpr int kMaxHandshaking = 16;

    // `tls` null: plain WebSocket; else TLS with that configuration.
    AgentListener(const QString& name, const QSslConfiguration* tls, QObject* parent = nullptr);
    ~AgentListener() override;

    bool listen(const QHostAddress& address, quint16 port);
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const;
    void close();

    // The next admitted connection (owned by the caller), or null.
    QWebSocket* nextPendingConnection();

    // Tests shorten the handshake bound.
    void setHandshakeTimeoutMs(int ms);

signals:
    void newConnection();
    void closed();
    void sslErrors(const QList<QSslError>& errors);

private:
    class Gate;
    void onIncoming(qintptr descriptor);
    void handOver(QTcpSocket* socket);

    Gate* m_gate = nullptr;
    QWebSocketServer* m_upgrader = nullptr;
    QString m_name;
    bool m_secure = false;
    QSslConfiguration m_tls;
    int m_handshakeTimeoutMs = kHandshakeTimeoutMs;
    QSet<QTcpSocket*> m_handshaking;
};

// The agent's three ports: 9102 (web pages, plain), 9143 (registry and web
// pages, TLS), 9184 (client link, TLS). ORV_AGENT_PORTS="web,registry,link"
// moves all three (tests run beside an installed agent); the client and the
// test tools read the same variable.
struct AgentPorts {
    quint16 web = 9102;
    quint16 registry = 9143;
    quint16 link = 9184;
    static AgentPorts fromEnvironment();
};
