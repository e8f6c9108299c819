#pragma once
// The client's two secure WebSocket links to the local background agent:
//  - the AP link (wss://localhost:9184): the client reports its life (boot
//    finished, quit, restore parameter, relaunch, logout notice) and receives
//    "MoveToTop" and "GetApShotDown";
//  - the registry link (wss://localhost:9143): publishes the automation
//    endpoint (register / unregister) so local peers can find it.
// Both trust exactly the agent's own certificate and reconnect with back-off
// (5, 15, 30, 60, then 300 s; the count starts again after a connection).
// Lives on the GUI thread. What it needs of the session comes through Hooks.

#include <QJsonObject>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class QWebSocket;

class ZoltWebSocketClient : public QObject {
    Q_OBJECT
public:
    enum AP_SOCKET_ACTION {
        AP_BOOT_FINISHED = 0,
        AP_SHOTDOWN = 1,
        AP_FREEZE_RELAUNCH = 2,
        AP_REFRESH_RESTORE_PARAM = 3,
        AP_CLEAR_RESTORE_PARAM = 4,
        AP_RELAUNCH_NOW = 5,
        AP_LOGOUT_NOTICE = 6,
        // The operator declined a web page's request to open a server.
        AP_OPEN_CANCELLED = 7,
    };
    Q_ENUM(AP_SOCKET_ACTION)
    enum AGENT_COMMAND {
        MOVE_AP_TO_TOP = 0,
        GET_AP_SHOTDOWN = 1,
    };
    Q_ENUM(AGENT_COMMAND)

    // What the link reads of the session (the data service fills these).
    struct Hooks {
        std::function<bool()> isLoggedIn;
        std::function<QString()> restoreParam;
        std::function<QString()> assistPanelParam;
        std::function<QJsonObject()> logoutNotice;
        std::function<void(bool)> setAgentConnected;
        // Called when a link's certificate does not verify against the
        // agent's certificate; it may accept the peer (a pinned certificate).
        std::function<void(QWebSocket*, const QList<QSslError>&)> sslErrors;
    };

    explicit ZoltWebSocketClient(QObject* parent = nullptr);
    ~ZoltWebSocketClient() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    // The agent's certificate (PEM): the only anchor of both links. Empty or
    // unreadable: no link verifies, and every attempt fails and is retried.
    // Until a link has come up with it, every (re)connect reads the file
    // again: the agent may make its certificate after the client started.
    void setAgentCertificateFile(const QString& path);
    // Back-off table in milliseconds (tests shorten it).
    void setBackoffMs(const QList<int>& delays) { m_backoffMs = delays; }
    // Where the links go; defaults to the agent's ports on localhost (9184
    // and 9143, or those of ORV_AGENT_PORTS="web,registry,link").
    void setUrls(const QUrl& agentUrl, const QUrl& registryUrl);

    // Opens both links once, unless stopped.
    void open();
    // Stops for good: no timer fires and nothing is sent afterwards.
    void shutdown();
    // Tells the agent that this client is ending on purpose ("ap_shotdown"),
    // once, and writes it out at once: the agent then does not relaunch it.
    // Runs by itself when the application is about to quit (window quit,
    // SIGTERM, SIGINT).
    void announceShutdown();

    QString sid() const { return m_sid; }
    void setSid(const QString& sid) { m_sid = sid; }
    bool isStopping() const { return m_stopping; }
    int agentAttempts() const { return m_agentAttempts; }
    int registryAttempts() const { return m_registryAttempts; }

    // The message of one AP action (without sending it); empty when the
    // action sends nothing.
    QJsonObject actionMessage(int action) const;

    // The agent's default certificate file, from its settings.
    static QString defaultAgentCertificateFile();

signals:
    void closed();
    void agentCommand(int command);

public slots:
    void sendMsgToAgent(int action);
    void sendAutomationRegistryMessage(const QJsonObject& payload);

private slots:
    void onConnected();
    void onDisonnected();
    void onRegistryConnected();
    void onRegistryDisconnected();
    void scheduleReconnect(bool immediate);
    void doReconnect();
    void scheduleRegistryReconnect(bool immediate);
    void doRegistryReconnect();
    void onTextMessageReceived(const QString& message);

private:
    int backoff(int attempts) const;
    void openSocket(QWebSocket* socket, const QUrl& url);
    void loadAnchor();
    static bool isBusy(const QWebSocket* socket);

    QWebSocket* m_agentSocket = nullptr;
    QUrl m_agentUrl;
    QWebSocket* m_registrySocket = nullptr;
    QUrl m_registryUrl;
    QUrl m_defaultAgentUrl{QStringLiteral("wss://localhost:9184")};
    QUrl m_defaultRegistryUrl{QStringLiteral("wss://localhost:9143")};
    QString m_sid;
    QTimer m_agentReconnectTimer;
    QTimer m_registryReconnectTimer;
    int m_agentAttempts = 0;
    int m_registryAttempts = 0;
    bool m_bootFinishedPending = false;
    QJsonObject m_registryPayload;
    bool m_hasRegistryPayload = false;
    bool m_stopping = false;
    QList<int> m_backoffMs{5000, 15000, 30000, 60000, 300000};
    QList<QSslCertificate> m_anchor;
    QString m_certificateFile;
    bool m_anchorWorked = false;
    bool m_shutdownAnnounced = false;
    Hooks m_hooks;
};
