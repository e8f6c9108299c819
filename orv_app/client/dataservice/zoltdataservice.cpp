#include "dataservice/zoltdataservice.h"

#include "automation/qautomationserver.h"
#include "appstate/tlspeertrust.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace {
// Requests made from QML (the platform probe, the update check) verify their
// peers like every other connection: a certificate that fails verification is
// accepted only when it is pinned for its host and port.
class PinCheckingNam final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        TlsPeerTrust::watch(reply);
        return reply;
    }
};

class DataServiceNamFactory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override { return new PinCheckingNam(parent); }
};

bool isSecretKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("pass|pwd|token|sid|secret|auth|key|cred|code"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(key).hasMatch();
}
} // namespace

ZoltDataService* ZoltDataService::instance()
{
    static ZoltDataService* service = new ZoltDataService; // the QML engine refers to it until exit
    return service;
}

ZoltDataService::ZoltDataService() : m_namFactory(std::make_unique<DataServiceNamFactory>())
{
    m_automationServer = new QAutomationServer(this);
}

QWebSocket* ZoltDataService::openAgentSocket(const QUrl& url)
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The agent's own certificate verifies against no authority: the link is
    // trusted through the pin made from it, like any other self-signed peer.
    TlsPeerTrust::watch(socket);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [socket, url](QAbstractSocket::SocketError) {
                qDebug() << "agent link" << url.toString() << "not connected:" << socket->errorString();
            });
    socket->open(url);
    return socket;
}

void ZoltDataService::connectLocalSecureSockets()
{
    if (!m_agentLink)
        m_agentLink = openAgentSocket(QUrl(QStringLiteral("wss://localhost:9184")));
    if (!m_instanceRegistry)
        m_instanceRegistry = openAgentSocket(QUrl(QStringLiteral("wss://localhost:9143")));
}

void ZoltDataService::parseLoginArguments(const QStringList& arguments)
{
    QString launchUrl;
    for (const QString& arg : arguments) {
        if (arg.startsWith(QLatin1String("-noevent")))
            m_noEvent = true;
        if (launchUrl.isEmpty() && (arg.startsWith(QLatin1String("orvpro")) || arg.startsWith(QLatin1String("duvra"))))
            launchUrl = arg;
    }
    if (launchUrl.isEmpty()) {
        qDebug() << "Login Type: OS";
        return;
    }
    openWithUrl(QUrl(launchUrl));
}

void ZoltDataService::openWithUrl(const QUrl& url)
{
    qDebug() << "Login Type: Web";
    m_user = url.userName();
    m_password = url.password();
    QUrl server;
    server.setScheme(QStringLiteral("https"));
    server.setHost(url.host());
    if (url.port() > 0)
        server.setPort(url.port());
    m_serverUrl = server;
    m_isWebLogin = true;
    emit isWebLoginChanged();
    setSessionId(m_password.isEmpty() ? m_user : m_password);
}

QStringList ZoltDataService::maskUrlSecretsInList(const QStringList& list)
{
    QStringList out;
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)(.*)@"));
    for (QString s : list) {
        const auto m = userInfo.match(s);
        if (m.hasMatch()) {
            // Up to the last "@": a password may itself hold "@".
            const int at = s.lastIndexOf(QLatin1Char('@'));
            s = m.captured(1) + QStringLiteral("***") + s.mid(at);
        }
        const int q = s.indexOf(QLatin1Char('?'));
        if (q >= 0 && s.contains(QLatin1String("://"))) {
            QStringList items = s.mid(q + 1).split(QLatin1Char('&'));
            for (QString& item : items) {
                const int eq = item.indexOf(QLatin1Char('='));
                if (eq > 0 && isSecretKey(item.left(eq)))
                    item = item.left(eq + 1) + QStringLiteral("***");
            }
            s = s.left(q + 1) + items.join(QLatin1Char('&'));
        }
        const int eq = s.indexOf(QLatin1Char('='));
        if (s.startsWith(QLatin1Char('-')) && eq > 0 && isSecretKey(s.left(eq)))
            s = s.left(eq + 1) + QStringLiteral("***");
        out << s;
    }
    return out;
}

void ZoltDataService::setSessionId(const QString& sid)
{
    if (sid == m_sid)
        return;
    m_sid = sid;
    emit sidChanged();
}

void ZoltDataService::setQuickDataReady(bool ready)
{
    if (ready == m_quickDataReady)
        return;
    m_quickDataReady = ready;
    emit quickDataReadyChanged(ready);
}

void ZoltDataService::sendAutomationUnregister()
{
    if (m_automationInstanceId.isEmpty())
        return;
    emit sendAutomationRegistryToAgent(QJsonObject{{QStringLiteral("method"), QStringLiteral("unregister")}});
}

void ZoltDataService::stopAutomationServer()
{
    if (!m_automationServer)
        return;
    m_automationServer->stop();
    m_automationServer->deleteLater();
    m_automationServer = nullptr;
}

void ZoltDataService::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    for (QTimer* t : findChildren<QTimer*>())
        t->stop();
    sendAutomationUnregister();
    stopAutomationServer();
    if (m_watchdogThread) {
        m_watchdogThread->quit();
        m_watchdogThread->wait(10000);
    }
    for (QPointer<QWebSocket>* link : {&m_agentLink, &m_instanceRegistry}) {
        if (!*link)
            continue;
        (*link)->close();
        if (exiting)
            delete link->data();
        else
            (*link)->deleteLater();
        *link = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDebug() << "data service shut down";
}
