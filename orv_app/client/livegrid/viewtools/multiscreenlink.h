// The display link between the client and its secondary process, which shows
// the assignments of screens driven by another graphics adapter. The main
// process listens on the local host (port 51263); the secondary process
// connects to it. Both sides exchange text messages of records
// "index,type,id,fullScreen;" (see parseRecords).
//
// The port is open to every local user: the main process hands the secondary
// process a secret through its environment, the secondary presents it in the
// query of its WebSocket URL, and a socket without it is closed at once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QWebSocket;
class QWebSocketServer;

class MultiScreenLink : public QObject {
    Q_OBJECT
    // The main process's side (server) or the secondary's (client).
    Q_PROPERTY(bool serverMode READ serverMode WRITE setServerMode NOTIFY serverModeChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    // The secret a peer must present (the data service's screenLinkSecret);
    // empty refuses every peer.
    Q_PROPERTY(QString secret READ secret WRITE setSecret NOTIFY secretChanged)
    // Received texts are logged when on.
    Q_PROPERTY(bool debug MEMBER m_debug NOTIFY debugChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)
    Q_PROPERTY(QString pendingMessage READ pendingMessage WRITE setPendingMessage NOTIFY pendingMessageChanged)

public:
    static constexpr int kDefaultPort = 51263;

    explicit MultiScreenLink(QObject* parent = nullptr);
    ~MultiScreenLink() override;

    bool serverMode() const { return m_serverMode; }
    void setServerMode(bool on);
    int port() const { return m_port; }
    void setPort(int port);
    QString secret() const { return m_secret; }
    void setSecret(const QString& secret);
    bool connected() const;
    bool listening() const;
    QString pendingMessage() const { return m_pending; }
    void setPendingMessage(const QString& text);

    // The port actually listened on (the chosen one, or the one given for 0).
    Q_INVOKABLE int serverPort() const;
    // Server: listen on 127.0.0.1. Client: connect to the server with the
    // secret. False when the server cannot listen.
    Q_INVOKABLE bool start();
    Q_INVOKABLE void stop();
    // Sends when a peer is connected, else keeps the text as the pending
    // message, sent once a peer connects.
    Q_INVOKABLE void sendOrHold(const QString& text);
    // Sends when a peer is connected; false (nothing kept) otherwise.
    Q_INVOKABLE bool sendIfConnected(const QString& text);

    // "%1,%2,%3,%4;" with the flag as "true" or "false".
    Q_INVOKABLE static QString assignmentRecord(int index, const QString& type, const QString& id, bool fullScreen);
    // "%1,fullscreen,,;"
    Q_INVOKABLE static QString fullScreenRecord(int index);
    // "%1,,,0;": the peer closes that screen's window.
    Q_INVOKABLE static QString closeRecord(int index);
    // The four-field records of a message, in order, as {index, type, id,
    // fullScreen}; other records are skipped. "0" and "false" read as not
    // full screen, any other text as full screen.
    Q_INVOKABLE static QVariantList parseRecords(const QString& text);

    // The saved assignments of a login profile: "index,type,id;" for each
    // screen other than the primary one that has a target ({targetType,
    // targetID} per screen index); the secondary process's screen with the
    // type written "subwin_" + type; with closeProcess, the tab targets
    // ("eventTab", "faceTab") with the id "0".
    Q_INVOKABLE static QString savedAssignments(const QVariantList& targets, int primaryIndex, int subwinIndex,
                                                bool closeProcess);
    // The stored records (as `setting.loadSubWindows` splits them) as
    // {index, type, id, subwin}; records without index, type and id skipped.
    Q_INVOKABLE static QVariantList parseSavedAssignments(const QStringList& records);

signals:
    void serverModeChanged();
    void portChanged();
    void secretChanged();
    void debugChanged();
    void connectedChanged();
    void listeningChanged();
    void pendingMessageChanged();
    // A text from the peer, and each of its records.
    void messageReceived(const QString& text);
    void recordReceived(int index, const QString& type, const QString& id, bool fullScreen);

private:
    void acceptPending();
    void adopt(QWebSocket* socket);
    void onText(const QString& text);
    void flushPending();
    bool presentsSecret(const QWebSocket* socket) const;

    bool m_serverMode = true;
    int m_port = kDefaultPort;
    QString m_secret;
    bool m_debug = false;
    QString m_pending;
    QWebSocketServer* m_server = nullptr;
    QPointer<QWebSocket> m_socket;
    bool m_open = false;
};
