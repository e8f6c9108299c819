#pragma once
// The data service: one login's session with its server, and the facade the
// QML screens use. This holds what start-up and shutdown need of it: the
// launch-URL handling, the agent links, the automation server and shutdown.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>
#include <QStringList>
#include <QUrl>
#include <atomic>

#include "automation/qautomationserver.h"
class QThread;
class QTimer;
class QWebSocket;

class ZoltDataService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString sid READ getSessionId WRITE setSessionId NOTIFY sidChanged)
    Q_PROPERTY(bool quickDataReady READ quickDataReady NOTIFY quickDataReadyChanged)
    Q_PROPERTY(bool isWebLogin READ isWebLogin NOTIFY isWebLoginChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    // Members the main window shell reads and calls (zoltdataservice_shell.cpp).
    Q_PROPERTY(bool justLoggedIn MEMBER m_justLoggedIn NOTIFY shellStateChanged)
    Q_PROPERTY(bool isFederate MEMBER m_isFederate NOTIFY shellStateChanged)
    Q_PROPERTY(double loginRequestID MEMBER m_loginRequestID NOTIFY shellStateChanged)
    Q_PROPERTY(QString loginProfileGUID MEMBER m_loginProfileGUID NOTIFY shellStateChanged)
    Q_PROPERTY(bool isGuard MEMBER m_isGuard NOTIFY shellStateChanged)
    Q_PROPERTY(int unfinishedTaskNum MEMBER m_unfinishedTaskNum NOTIFY shellStateChanged)
    Q_PROPERTY(bool viewDataReady MEMBER m_viewDataReady NOTIFY shellStateChanged)
    Q_PROPERTY(bool isKeldrum MEMBER m_isKeldrum NOTIFY shellStateChanged)
    Q_PROPERTY(QString serverOSType MEMBER m_serverOSType NOTIFY shellStateChanged)
    Q_PROPERTY(QString apiPrefix MEMBER m_apiPrefix NOTIFY shellStateChanged)
    Q_PROPERTY(bool isKLX MEMBER m_isKLX NOTIFY shellStateChanged)
    Q_PROPERTY(QString loginAddress READ loginAddress NOTIFY shellStateChanged)
    Q_PROPERTY(int defaultChannelIndex MEMBER m_defaultChannelIndex NOTIFY shellStateChanged)
    Q_PROPERTY(QObject* deepSearch READ deepSearchObject CONSTANT)
    Q_PROPERTY(QObject* eventRuleModel READ eventRuleModel CONSTANT)
    Q_PROPERTY(QObject* localMultiServerControl READ localMultiServerControl CONSTANT)

public:
    static ZoltDataService* instance();

    // Opens the secure WebSocket links to the local agent (agent link and
    // instance registry). Failures are logged; the links stay closed.
    void connectLocalSecureSockets();

    // Reads "-noevent" and the first launch URL ("orvpro…" or "duvra…").
    // Without one it logs "Login Type: OS".
    void parseLoginArguments(const QStringList& arguments);
    // Fills the login from a launch URL; `sid` becomes its password part, or
    // its user-name part when that is empty.
    void openWithUrl(const QUrl& url);

    // A copy of `list` with every URL's user information and the values of
    // secret-bearing query items replaced by "***", for logging an argument
    // list.
    static QStringList maskUrlSecretsInList(const QStringList& list);

    // Runs once: stops the timers, unregisters from the agent, stops the
    // automation server and the watchdog, closes the agent link and delivers
    // pending deferred deletions.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    // Emits sendAutomationRegistryToAgent({"method":"unregister"}) when an
    // automation instance id is set.
    void sendAutomationUnregister();
    // The last shutdown step: stops a still present automation server,
    // schedules it for deletion and forgets it.
    void stopAutomationServer();
    QAutomationServer* automationServer() const { return m_automationServer; }
    void setAutomationInstanceId(const QString& id) { m_automationInstanceId = id; }

    QQmlNetworkAccessManagerFactory* networkAccessManagerFactory() const { return m_namFactory.get(); }

    QString getSessionId() const { return m_sid; }
    void setSessionId(const QString& sid);
    bool quickDataReady() const { return m_quickDataReady; }
    void setQuickDataReady(bool ready);
    bool isWebLogin() const { return m_isWebLogin; }
    bool isLoggedIn() const { return m_isLoggedIn.load(); }
    bool noEvent() const { return m_noEvent; }
    QString loginUser() const { return m_user; }
    QUrl serverUrl() const { return m_serverUrl; }

    // Set from "-aiagent": keeps the automation server running whatever the
    // enableAiAgentControl setting says.
    // ---- Shell members (zoltdataservice_shell.cpp) ----
    // Login address as scheme://host[:port], empty before a login is known.
    QString loginAddress() const;
    void setLoginUrl(const QUrl& url);
    QObject* deepSearchObject() const { return m_deepSearch; }
    QObject* eventRuleModel() const { return m_eventRuleModel; }
    QObject* localMultiServerControl() const { return m_localMultiServerControl; }
    // The registry hands over the objects QML reaches through these properties.
    void setShellObjects(QObject* deepSearch, QObject* eventRuleModel, QObject* localMultiServerControl);
    Q_INVOKABLE void setupArdunAgent(bool normalLogin);
    Q_INVOKABLE void authentication(bool isVodiz, double requestID);
    Q_INVOKABLE void run(bool isVodiz);
    Q_INVOKABLE bool checkHasUnsaveData() const { return false; }
    Q_INVOKABLE void sendCommandToAgent(const QString& command);
    Q_INVOKABLE void logout();
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE void setRestoreJSON(const QString& text);
    QString restoreJSON() const { return m_restoreJSON; }
    Q_INVOKABLE void updateUnfinishTask();
    Q_INVOKABLE void updateTaskTimeText();
    Q_INVOKABLE QString formatHostForUrl(const QString& host) const;
    Q_INVOKABLE void checkHEVCNotify();
    Q_INVOKABLE void writeNetworkLog(const QString& serverId, const QString& text);
    QStringList sentAgentCommands() const { return m_sentAgentCommands; }

    bool forceEnableAiAgent = false;
    // Set by the last shutdown steps: the hang watchdog writes no freeze dump
    // and the agent link is deleted at once.
    std::atomic_bool exiting{false};

signals:
    void sidChanged();
    void quickDataReadyChanged(bool ready);
    void isWebLoginChanged();
    void isLoggedInChanged();
    void sendAutomationRegistryToAgent(const QJsonObject& message);
    void shellStateChanged();
    void agentCommand(const QString& command);
    void requestLoadChannel(const QString& channelId);
    void requestCloseApp();
    void bookmarkAllDataChanged();
    void notifyPsswordWarring(int days);
    void authenticationRequested(bool isVodiz, double requestID);

private:
    ZoltDataService();
    QWebSocket* openAgentSocket(const QUrl& url);

    QString m_sid;
    QString m_user;
    QString m_password; // never logged
    QUrl m_serverUrl;
    bool m_quickDataReady = false;
    bool m_isWebLogin = false;
    bool m_noEvent = false;
    bool m_shutDown = false;
    std::atomic_bool m_isLoggedIn{false};
    QString m_automationInstanceId;
    QPointer<QAutomationServer> m_automationServer;
    QPointer<QWebSocket> m_agentLink;
    QPointer<QWebSocket> m_instanceRegistry;
    QThread* m_watchdogThread = nullptr; // the hang watchdog; not running in this build
    std::unique_ptr<QQmlNetworkAccessManagerFactory> m_namFactory;
    // Shell state.
    bool m_justLoggedIn = false;
    bool m_isFederate = false;
    double m_loginRequestID = 0;
    QString m_loginProfileGUID;
    bool m_isGuard = false;
    int m_unfinishedTaskNum = 0;
    bool m_viewDataReady = false;
    bool m_isKeldrum = false;
    QString m_serverOSType;
    QString m_apiPrefix;
    bool m_isKLX = false;
    int m_defaultChannelIndex = -1;
    QString m_restoreJSON;
    QStringList m_sentAgentCommands;
    QPointer<QObject> m_deepSearch;
    QPointer<QObject> m_eventRuleModel;
    QPointer<QObject> m_localMultiServerControl;
};
