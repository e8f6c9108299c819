#pragma once
// The agent's WebSocket server for local programs: web pages of a recording
// server (commands keyed by "Method") and the suite's own programs (the
// instance registry, requests keyed by "method"). One plain object on port
// 9102 and one TLS object on port 9143, each with its own sockets and registry.

#include "qapsocketserver.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QSslError>

#include <functional>
#include <memory>

class AgentListener;
class QWebSocket;

struct RegistryEntry {
    QString instanceId;
    qint64 pid = 0;
    int port = 0;
    QString startedAt;
    QString automationSecret;
    QString protocolVersion;
    QString readyState;
    bool isLoggedIn = false;
    QString ip;
    QString username;
    QString profileGuid;
    QWebSocket* owner = nullptr;
};

struct RegistryResult {
    bool ok = false;
    QString code;
    QString message;
    int statusHint = 200;
    QJsonObject data;
};

class OrvProAgentService : public QObject {
    Q_OBJECT
public:
    using LaunchHook = std::function<bool(QByteArray)>;

    OrvProAgentService(QObject* parent = nullptr, quint16 port = 9143, bool secure = true,
                       const QSslConfiguration& tls = QSslConfiguration());
    ~OrvProAgentService() override;

    bool isListening() const;
    void setLauncher(LaunchHook hook) { launchClient = std::move(hook); }

    LaunchHook launchClient;
    std::function<bool(const QString&)> isClientAlive;
    std::function<void(const QString&, QApSocketServer::WEB_COMMAND)> sendClientCommand;

    void shutdownServer();

    static QString clientProgramPath();
    static QString assistPanelProgramPath();

    // The client's launch URL for an "OpenMonitor" request, or an empty text
    // when a value cannot go into the URL safely (`badValue` then names it).
    static QString buildLaunchUrl(const QJsonObject& request, QString* badValue = nullptr);

    // Connections served at once: web pages on the plain port; on the TLS
    // port also every running client's registry link and the tools.
    static constexpr int kMaxWebConnections = 16;
    static constexpr int kMaxSecureConnections = 64;
    // Client starts one page origin may cause per minute; more are refused,
    // not queued. The operator's own programs (no Origin) are not counted.
    static constexpr int kLaunchesPerMinute = 3;

    // Where the operator's known servers are read from (the client's data
    // folder); empty: none is known.
    void setClientDataPath(const QString& path) { m_clientDataPath = path; }

public slots:
    void onConnected();
    void onMessage(const QString& message);
    void onDisconnected();
    void processBinaryMessage(const QByteArray& message);
    void onSslErrors(const QList<QSslError>& errors);
    void terminate();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void recvApCommand(QString sid, QApSocketServer::APP_COMMAND apCmd);
    void recvApDisconnected(QString sid);

private:
    struct socketData {
        bool closing = false;
        QByteArray pendingReply;
        QList<QByteArray> pList;
    };

    void onWebWriteData(QWebSocket* socket);
    void sendText(QWebSocket* socket, const QByteArray& text);
    void insertVersionInfo(QJsonObject& reply, const QString& name);
    std::shared_ptr<socketData> socketDataFor(const QByteArray& sid, QWebSocket* socket);
    QMap<QWebSocket*, std::shared_ptr<socketData>> socketsOfSid(const QByteArray& sid);
    bool hasSocketData(const QByteArray& sid, QWebSocket* socket);

    void handleOpenMonitor(QWebSocket* socket, QJsonObject request);
    void handleCheckAlive(QWebSocket* socket, const QJsonObject& request);

    RegistryResult handleRegistryRequest(const QString& method, const QJsonObject& params, QWebSocket* socket);
    RegistryResult registerInstance(const QJsonObject& params, QWebSocket* socket);
    RegistryResult unregisterInstance(const QJsonObject& params, QWebSocket* socket);
    RegistryResult listRegistryInstances();
    static QJsonObject makeRegistryReply(const QString& code, const QJsonObject& data);
    static QJsonObject makeRegistryError(const QString& code, const QString& message, int statusHint,
                                         const QJsonObject& data);
    void removeSocketInstances(QWebSocket* socket);

    QMutex m_mutex;
    QMap<QByteArray, QMap<QWebSocket*, std::shared_ptr<socketData>>> m_socketDataBySid;
    QMap<QWebSocket*, QByteArray> m_sidBySocket;
    QHash<QString, RegistryEntry> m_registry;
    // Whether the page at `origin` may open the server of `request`; false
    // with the reason's code in `code`.
    bool originMayOpen(const QString& origin, const QJsonObject& request, bool* targetKnown, QString* code);
    bool launchRateAllows(const QString& origin);

    AgentListener* m_server = nullptr;
    QList<QWebSocket*> m_clients;
    // Sockets of programs of the agent's own user that sent no Origin: only
    // they may use the registry.
    QSet<QWebSocket*> m_ownUserTools;
    QString m_clientDataPath;
    // Start times (monotonic ms) of the latest launches per page origin.
    QHash<QString, QList<qint64>> m_launchTimes;
    QElapsedTimer m_clock;
    int m_maxConnections = kMaxWebConnections;
    quint16 m_port;
    bool m_listening = false;
};
