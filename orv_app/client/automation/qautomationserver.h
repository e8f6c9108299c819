#pragma once
// Local automation endpoint: a plain WebSocket server on 127.0.0.1 speaking
// JSON-RPC 2.0, one request per text message. Requests are queued and handled
// one at a time on the server's thread (the GUI thread in the program): form
// check, trust gate, list check, permission check, handler, reply, log line.
// Handlers hand their session work to the GUI thread (dispatchOnGuiThread).

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;
class QTimer;
class QWebSocket;
class QWebSocketServer;
class QAutomationRightsSource;
class QAutomationBridge;

// The answer of a handler that finishes later, on the server's thread (the
// GUI thread): the reply, and the call's log line, follow when it resolves.
// Meanwhile the server goes on serving queued requests. Used on one thread.
class QAutomationPendingReply {
public:
    // The first call wins; later ones are ignored.
    void resolve(const QJsonObject& returned);
    bool isResolved() const { return m_resolved; }
    // Runs `continuation` once the reply is resolved (at once when it is).
    void onResolved(std::function<void(const QJsonObject&)> continuation);

private:
    bool m_resolved = false;
    QJsonObject m_value;
    std::function<void(const QJsonObject&)> m_continuation;
};

// Who this running instance is, as published in the agent's registry and
// proved by a peer's trust handshake. The secret lives in memory only.
struct QAutomationInstance {
    QString instanceId;       // lower-case UUID with hyphens, no braces
    QString startedAt;        // UTC, ISO 8601 to the second, trailing Z
    quint16 port = 0;         // listening port, 0 while not listening
    QString automationSecret; // 32 lower-case hexadecimal characters
    bool isSet() const { return !instanceId.isEmpty() && !startedAt.isEmpty(); }
    // A fresh identity (new id and secret, start time now) for `port`.
    static QAutomationInstance makeFor(quint16 port);
};

// The session values "self" and "state" report; read on the GUI thread.
struct QAutomationSessionState {
    bool isLoggedIn = false;
    int connectStatus = 2; // Connecting 0, Connected 1, Disconnected 2, ConnectFail 3
    QString ip;
    QString username;
    QString profileGuid;
    bool quickDataReady = false;
    bool viewDataReady = false;
    bool emapDataReady = false;
};

class QAutomationServer : public QObject {
    Q_OBJECT
public:
    // An error as handlers and checks report it.
    struct ErrorPayload {
        QString code;
        QString message;
        int httpStatus = 500;
        QJsonObject toJson() const;
    };

    // Outcome of one job handed to the GUI thread.
    struct DispatchOutcome {
        enum State { Done = 0, NoGuiThread = 1, TimedOut = 2, Failed = 3 };
        int state = NoGuiThread;
        QJsonObject result;
        QString code;
        QString message;
        int httpStatus = 500;
    };

    enum RequiredRight {
        RightNone = 0,
        RightChannelVideo = 1,
        RightChannelPlayback = 2,
        RightChannelPtz = 3,
        RightChannelExport = 4,
        RightChannelBookmark = 5,
        RightViewVisible = 6,
        RightEmapVisible = 7,
        RightLogManagement = 8,
        RightChannelManagement = 9,
        RightAdmin = 10,
    };

    struct MethodPermission {
        RequiredRight requiredRight = RightNone;
        QStringList idParamNames;
        bool useActiveTile = false;
    };

    // What a handler answers: a result or error object now, or a pending
    // reply that resolves to one later.
    struct HandlerReply {
        HandlerReply(const QJsonObject& returned) : object(returned) {}
        HandlerReply(std::shared_ptr<QAutomationPendingReply> later) : pending(std::move(later)) {}
        QJsonObject object;
        std::shared_ptr<QAutomationPendingReply> pending;
    };
    // (request id as text, params) -> result object, error object or pending reply.
    using Handler = std::function<HandlerReply(const QString& requestId, const QJsonObject& params)>;

    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxFrameBytes = 4194304;
    static constexpr int kMaxRequestBytes = 262144;
    static constexpr int kIdleTimeoutMs = 60000;

    // A server with the endpoint's own methods: health, self, state, log and
    // docs.*. Every other name answers "Method not found" until
    // installClientMethods() ran.
    explicit QAutomationServer(QObject* parent = nullptr);
    ~QAutomationServer() override;

    // Makes the bridge and adds the methods that act on the running client:
    // media, control (with PTZ), data and input. Defined in
    // orv_automation_clientmethods, which a program that calls it links; the
    // client calls it right after construction. A second call does nothing.
    void installClientMethods();

    // Listens on 127.0.0.1 at a port the system picks; true when listening.
    // A stopped server never listens again.
    bool start();
    // Closes the listening socket and every connection (1001 "Server shutting
    // down"); queued requests are dropped unanswered.
    void stop();
    bool isStopped() const { return m_stopped; }
    // The listening port, 0 when not listening.
    quint16 port() const;

    // The idle time after which a silent connection is closed (tests shorten it).
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

    // The identity the trust handshake and "self" compare against; set by the
    // owner right after start(). None set: handshakes answer not ready.
    void setInstanceIdentity(const QAutomationInstance& identity) { m_instance = identity; }
    const QAutomationInstance& instanceIdentity() const { return m_instance; }
    // Reads the session for "self" and "state" on the GUI thread. None set:
    // those methods answer NOT_READY.
    void setSessionReader(std::function<QAutomationSessionState()> reader) { m_sessionReader = std::move(reader); }

    // The version the documentation methods report (the client's version).
    void setDocsVersion(const QString& version) { m_docsVersion = version; }

    // Names in the method table (without "trust.handshake").
    QStringList methodNames() const { return m_handlers.keys(); }

    // Reply objects; the id always travels as a string.
    static QJsonObject makeResultEnvelope(const QString& id, const QJsonObject& result);
    static QJsonObject makeErrorEnvelope(const QString& id, int code, const QString& message, int httpStatus,
                                         const QJsonObject& details);

    // Parameter readers of the handlers.
    static QString channelIdParam(const QJsonObject& params);
    static bool intParam(const QJsonObject& params, const QStringList& keys, int& value);


    // A screenshot answer in the Base64 form (a saved file read in); defined
    // with the screenshot methods in orv_automation_clientmethods.
    static QJsonObject convertScreenshotResultToBase64(const QJsonObject& returned);

    // An object holding "httpStatus", "code" and "message" (types unchecked).
    static bool isErrorObject(const QJsonObject& object);
    // Runs `job` on the GUI thread, waiting at most `waitMs` when called from
    // another thread. A job that runs after its caller gave up still runs to
    // the end; its outcome is dropped. Returns `outcome` filled.
    DispatchOutcome& dispatchOnGuiThread(DispatchOutcome& outcome, std::function<QJsonObject()> job, int waitMs) const;
    static QJsonObject outcomeToJson(const DispatchOutcome& outcome);
    static QJsonObject marshalError(int state);

    // Permission table lookup; safe from any thread.
    static MethodPermission methodPermission(const QString& method, const QJsonObject& params);
    static QString requiredRightName(int right);
    // Whether the signed-in account may run `method` with `params`; on false
    // `error` holds the refusal.
    bool evaluateMethodPermission(const QString& method, const QJsonObject& params, ErrorPayload& error) const;

    // Where the rights, cameras, views, e-maps and grid tiles are read; owned
    // by the caller, read only on the GUI thread. None: checks answer NOT_READY.
    void setRightsSource(QAutomationRightsSource* source);

    QThread* guiThread() const { return m_guiThread; }
    // The one bridge that carries out the display and data operations; null
    // until installClientMethods() made it.
    QAutomationBridge* bridge() const { return m_bridge; }

    bool verifyTrustHandshake(const QJsonObject& params, ErrorPayload& error) const;
    bool checkListParams(const QString& method, const QJsonObject& params, ErrorPayload& error) const;

protected:
    // For test programs that need a method the table lacks (a secret-bearing
    // one, a handler answering errors); the program itself never calls it.
    void insertHandler(const QString& name, Handler handler) { m_handlers.insert(name, std::move(handler)); }

private slots:
    void onNewConnection();
    void onConnectionDisconnected();
    void onConnectionError();
    void onTextMessageReceived(const QString& message);

private:
    void handleRequest(QWebSocket* socket, const QByteArray& request);
    void dispatch(QWebSocket* socket, const QString& method, const QString& id, const QJsonObject& params);
    void answerTrustHandshake(QWebSocket* socket, const QString& id, const QJsonObject& params);
    void sendMessage(QWebSocket* socket, const QJsonObject& envelope);
    void finishCall(const QPointer<QWebSocket>& socket, const QString& method, const QString& id,
                    const QJsonObject& params, const QJsonObject& returned, qint64 elapsedMs);
    void logRpcCall(const QString& method, const QString& id, const QJsonObject& params, const QJsonObject& returned,
                    qint64 elapsedMs) const;
    void dropConnection(QWebSocket* socket);

    void registerCoreHandlers();
    // The client's methods (orv_automation_clientmethods), registered by
    // installClientMethods().
    void registerMediaHandlers();
    void registerControlHandlers();
    void registerPtzHandlers();
    void registerDataHandlers();
    void registerInputHandlers();

    void registerDocsHandlers();

    static QJsonObject commonMembers(const QString& requestId);
    static QJsonObject selfResult(const QString& requestId, const QAutomationInstance& instance,
                                  const QAutomationSessionState& session);
    static QJsonObject stateResult(const QString& requestId, const QAutomationInstance& instance,
                                   const QAutomationSessionState& session);

    QWebSocketServer* m_server = nullptr;
    QSet<QWebSocket*> m_connections;
    QHash<QWebSocket*, QTimer*> m_idleTimers;
    QSet<QWebSocket*> m_trustedConnections;
    QMap<QString, Handler> m_handlers;
    int m_idleTimeoutMs = kIdleTimeoutMs;
    QString m_docsVersion;
    QAutomationInstance m_instance;
    std::function<QAutomationSessionState()> m_sessionReader;
    bool m_stopped = false;
    QThread* m_guiThread = nullptr;
    QAutomationBridge* m_bridge = nullptr;
    // Runs handed-off jobs on the GUI thread; null without an application.
    QObject* m_guiRunner = nullptr;
    // Shared with queued permission checks so a late check never reads a freed
    // source pointer holder.
    std::shared_ptr<QAutomationRightsSource*> m_rightsSource;
};
