#pragma once
// One request to the local web plug-in companion to open a recording
// server's playback page for one channel. The companion listens on
// wss://localhost:9043; the exchange is "Initial", "OpenPlayback" and
// "SetView", after which the client reports openORVFinished and its owner
// releases it. A refused "OpenPlayback" ends the exchange too; a socket
// error, a disconnect and a companion silent for 30 s (answerTimeoutMs) end
// it with openORVError first. No reconnect. GUI thread only.
//
// The companion is not part of this suite, so the certificate the link
// trusts for it is a setting of the installation: the app.ini beside the
// program, group [WebUiBridge], key CertificateFile (a PEM file; only that
// certificate is trusted). Without the key the system's authorities decide.
// The same group's Port moves the companion off 9043.

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <functional>

struct AutonomyConnectInfo;

class ORVWebSocketClient : public QObject {
    Q_OBJECT
public:
    enum ORV_AP_SOCKET_ACTION {
        INIT_ORV = 0,
        OPEN_ORV = 1,
        SET_VIEW = 2,
    };
    Q_ENUM(ORV_AP_SOCKET_ACTION)

    // Finds the connection data of the server that records a channel; the
    // default asks the data service that is the client's parent.
    using Lookup = std::function<bool(const QString& channelId, AutonomyConnectInfo& out)>;

    explicit ORVWebSocketClient(QObject* parent = nullptr);
    // A client released before its exchange ended (at logout) reports nothing.
    ~ORVWebSocketClient() override { m_finished = true; }

    void setLookup(Lookup lookup) { m_lookup = std::move(lookup); }
    void open(const QString& channelID, const QUrl& url);

    QString channelId() const { return m_channelId; }
    QUrl url() const { return m_url; }

    // The companion's address: wss://localhost and the installation's port
    // (9043 unless app.ini says otherwise).
    static QUrl companionUrl();
    // Where the installation settings are read; tests point it elsewhere.
    static QString installationSettingsFile();
    static void setInstallationSettingsFile(const QString& path);

    // The "Language" code of a preferred-language setting ("9999" when the
    // language has none); "zh_TW" and "zh-TW" alike.
    static QString languageCode(const QString& preferLanguage);

    // How long the client waits for the companion's next answer (30 s);
    // tests shorten it.
    static int answerTimeoutMs();
    static void setAnswerTimeoutMs(int ms);

signals:
    void closed();
    void openORVError();
    void openORVFinished(QObject* socket);

public slots:
    void sendMsgToAgent(int action);

private slots:
    void onConnected();
    void onTextMessageReceived(const QString& message);
    void onBinaryMessageReceived(const QByteArray& message);
    void onError(QAbstractSocket::SocketError error);

private:
    QJsonObject message(int action, const AutonomyConnectInfo& info) const;
    // The exchange's one end: with openORVError first when it failed.
    void finish(bool failed);
    static QList<QSslCertificate> trustAnchors(bool* configured);

    // Before the socket: a socket closing while the client is destroyed
    // still finds them.
    QTimer m_answerTimer;
    bool m_finished = false;
    QWebSocket m_socket{QString(), QWebSocketProtocol::Version13};
    QUrl m_url;
    QString m_channelId;
    Lookup m_lookup;
};
