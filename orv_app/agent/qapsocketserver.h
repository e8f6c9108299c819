#pragma once
// The client link ("AP Server"): the TLS WebSocket on 127.0.0.1:9184 that every
// running client keeps open. Clients report start-up, shutdown, relaunch wishes
// and logouts; the agent brings a client to the front, logs it out, relaunches
// one whose link dropped unannounced, and sends the sign-out requests of a
// logout notice to the recording server.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QWebSocket;
class AgentListener;

class QApSocketServer : public QObject {
    Q_OBJECT
public:
    enum APP_COMMAND {
        APP_BOOT_FINISHED = 0,
        APP_SHOTDOWN = 1,
        APP_FREEZE_RELAUNCH = 2,
        APP_REFRESH_RESTORE_PARAM = 3,
        APP_RELAUNCH_NOW = 4,
        APP_LOGOUT_NOTICE = 5,
        APP_OTHER = 6,
        // "open_cancelled": the operator declined a web page's request to
        // open a server the client never used.
        APP_OPEN_CANCELLED = 7,
    };
    Q_ENUM(APP_COMMAND)
    enum WEB_COMMAND {
        WEB_MOVE_TO_TOP = 0,
        WEB_LOGOUT = 1,
        WEB_GET_AP_SHOTDOWN = 3,
        WEB_GET_AP_FREEZE_RELAUNCH = 4,
    };
    Q_ENUM(WEB_COMMAND)

    using LaunchHook = std::function<bool(QByteArray)>;

    // `tls` is the agent's server configuration; `minUptimeSeconds` is the
    // relaunch threshold (60 unless a test setting changes it);
    // `clientDataPath` the client's data folder (its certificate pins).
    QApSocketServer(quint16 port, QObject* parent, const QSslConfiguration& tls, int minUptimeSeconds = 60,
                    const QString& clientDataPath = QString());
    ~QApSocketServer() override;

    LaunchHook launchAssistPanel;
    LaunchHook launchClient;

    // Links served at once (one per running client).
    static constexpr int kMaxLinks = 64;

    bool isListening() const;
    bool isClientAlive(const QString& sid) const;
    void sendClientCommand(const QString& sid, WEB_COMMAND command);
    void closeAllSessions();

signals:
    void closed();
    void apCommand(QString sid, QApSocketServer::APP_COMMAND command);
    void apDisconnected(QString sid);

public slots:
    void onNewConnection();
    void processTextMessage(const QString& message);
    void processBinaryMessage(const QByteArray& message);
    void socketDisconnected();
    void onApTimer();

private:
    struct sessionData {
        QString sid;
        bool isRecvShotDownCmd = false;
        QString assistPanelUrl;
        QString restoreUrl;
        bool startedByRelaunch = false;
        qint64 connectedAt = 0;
        bool isFreezeRelaunch = false;
        bool isSkipRelaunch = false;
        bool isRelaunchNow = false;
        qint64 pid = 0;
        quint64 number = 0;
    };
    struct apData {
        QPointer<QWebSocket> socket;
        WEB_COMMAND command;
    };
    struct logoutNoticeData {
        QString baseUrl;
        QString apiPrefix;
        bool daros = false;
        QString sid;
        QString computerName;
        QString refreshToken;
    };

    void admit(QWebSocket* socket);
    void sendCommandToAp(QWebSocket* socket, WEB_COMMAND command);
    void sendLogoutNotice(const QJsonObject& notice);
    void invalidateToken(const logoutNoticeData& data);
    QNetworkReply* sendNoticeRequest(const QUrl& url, const QString& token, bool post);
    void onNoticeFinished(QNetworkReply* reply, const QString& shownUrl);
    bool isPinned(const QString& host, int port, const QByteArray& sha256Hex) const;

    AgentListener* m_server = nullptr;
    QNetworkAccessManager* m_nam = nullptr;
    QTimer m_apTimer;
    QList<std::shared_ptr<apData>> m_commandQueue;
    QMap<QWebSocket*, sessionData> m_sessions;
    int m_relaunchCount = 0;
    quint16 m_port;
    int m_minUptime;
    QString m_clientDataPath;
    QElapsedTimer m_clock;
    quint64 m_nextNumber = 1;
};
