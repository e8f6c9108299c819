// The notification WebSocket of one agent. Opens ws[s]://host[:port]/<product>/ardun/
// (or the Center proxy's override URL) with the subprotocol "notify-protocol",
// hands each text message to the agent and sends the agent's text messages.
// It never reconnects by itself: the agent's owner decides (RestartWS).
//
// Lives on the process-wide "ArdunWS" thread with every other source; its slots
// and its calls into the sink run there, one at a time. The IArdunDataSrc
// operations may be called from any thread and queue the socket work.
//
// TLS peers are verified with the client's default TLS configuration; a peer
// that fails verification passes only when its certificate is pinned for the
// host and port (AgentPinLookup).
#pragma once

#include "iardunagent.h"

#include <QAbstractSocket>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslError>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class QAuthenticator;
class QNetworkProxy;
class QTimer;
class QWebSocket;

class CArdunWSSource : public QObject, public IArdunDataSrc {
    Q_OBJECT
public:
    explicit CArdunWSSource(QObject* parent = nullptr);
    ~CArdunWSSource() override;

    uint32_t Start() override;
    uint32_t Stop() override;
    uint32_t Reserved() override { return 0; }
    uint32_t Send(const char* text) override;
    uint32_t SetNotify(IArdunDataSrcNotify* sink) override;
    uint32_t SetServer(int32_t serverType, const char* host, int32_t port, bool useTls) override;
    uint32_t Restart() override;
    bool AttachLogDumper(const std::shared_ptr<CLogDumper>& log) override;
    bool DetachLogDumper() override;

    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy);
    void setOverrideUrl(const std::string& url);
    // Local address of the open socket, empty without one. Any thread.
    std::string localAddress() const;
    // The URL StartWS would open now (empty without host and override).
    QString targetUrl() const;
    // Waits (at most timeoutMs) until no call into the sink runs on the source's
    // thread; returns at once when called on that thread. True when idle.
    bool waitIdle(int timeoutMs) const;

    int connectTimeoutSeconds = 30;
    // Largest notice (and frame) the socket accepts; a larger one closes it.
    static constexpr qint64 kMaxNoticeBytes = 32 * 1024 * 1024;

public Q_SLOTS:
    uint32_t StartWS();
    uint32_t StopWS();
    void RestartWS();
    void sendData(const QString& msg);

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onSslError(const QList<QSslError>& errors);
    void onMsgReceived(const QString& message);
    void onConnectionTimeout();
    void onproxyAuth(const QNetworkProxy& proxy, QAuthenticator* authenticator);

private:
    void dump(const QByteArray& line);

    QWebSocket* m_socket = nullptr;
    std::atomic<IArdunDataSrcNotify*> m_notifySink{nullptr};
    // Where the socket connects: set by SetServer on the owner's thread, read
    // on the source's; always read and written whole under m_serverMutex.
    struct ServerAddress {
        std::string host;
        int32_t serverType = 0;
        int32_t port = 0;
        bool useTls = false;
    };
    ServerAddress serverAddress() const;
    ServerAddress m_server;
    mutable std::mutex m_serverMutex;
    std::atomic<bool> m_stopping{false};
    // Attached and detached on the owner's thread, written on the source's.
    std::shared_ptr<CLogDumper> m_logDumper;
    mutable QMutex m_logMutex;
    std::shared_ptr<CLogDumper> logDumper() const;
    QTimer* m_connectTimer = nullptr;
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxyConfig;
    std::string m_overrideUrl;
    mutable QMutex m_overrideMutex;
    mutable QMutex m_addressMutex;
    std::string m_localAddress;
    std::atomic<int> m_inSinkCall{0};
};
