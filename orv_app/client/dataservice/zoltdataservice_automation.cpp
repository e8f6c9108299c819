// The automation server's life in the data service (switch, start, identity,
// session values) and the agent link that publishes it.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "appstate/tlspeertrust.h"
#include "settings/zoltsetting.h"

#include <QDebug>

void ZoltDataService::applyAutomationSetting(const QString& reason)
{
    const bool setting = ZoltSetting::instance() && ZoltSetting::instance()->enableAiAgentControl();
    const bool shouldRun = setting || forceEnableAiAgent;
    qInfo().nospace() << "[automation] " << reason << " enableAiAgentControl=" << setting
                      << " forceEnableAiAgent=" << forceEnableAiAgent << " shouldRun=" << shouldRun;
    if (shouldRun) {
        startAutomationServer();
        return;
    }
    if (m_automationServer) {
        sendAutomationUnregister();
        stopAutomationServer();
        m_automationPort = 0;
    }
}

void ZoltDataService::startAutomationServer()
{
    if (m_automationServer)
        return;
    auto* server = new QAutomationServer(this);
    // The methods that act on this client (display, data, input): the endpoint
    // alone answers only its core ones.
    server->installClientMethods();
    if (!server->start()) {
        server->deleteLater();
        m_automationPort = 0;
        return;
    }
    m_automationServer = server;
    const QAutomationInstance identity = QAutomationInstance::makeFor(server->port());
    m_automationInstanceId = identity.instanceId;
    setAutomationEndpoint(identity.port, identity.startedAt, identity.automationSecret);
    server->setInstanceIdentity(identity);
    if (!m_automationRights)
        m_automationRights = makeAutomationRightsSource();
    server->setRightsSource(m_automationRights.get());
    // Test runs shorten the idle close of silent connections.
    bool idleOk = false;
    const int idleMs = qEnvironmentVariableIntValue("ORVPROCLIENT_AUTOMATION_IDLE_TIMEOUT_MS", &idleOk);
    if (idleOk && idleMs > 0)
        server->setIdleTimeoutMs(idleMs);
    server->setDocsVersion(QString::fromLatin1(GlobalData::kAppVersion));
    server->setSessionReader([this] {
        QAutomationSessionState state;
        state.isLoggedIn = isLoggedIn();
        state.connectStatus = connectStatus();
        state.ip = ip();
        state.username = username();
        state.profileGuid = loginProfileGUID();
        state.quickDataReady = quickDataReady();
        state.viewDataReady = viewDataReady();
        state.emapDataReady = emapDataReady();
        return state;
    });
    qInfo() << "[automation] server started on port" << identity.port;
    sendAutomationRegister();
}

void ZoltDataService::connectLocalSecureSockets()
{
    if (m_agentLink)
        return;
    m_agentLink = new ZoltWebSocketClient(this);
    ZoltWebSocketClient::Hooks hooks;
    hooks.isLoggedIn = [this] { return isLoggedIn(); };
    hooks.restoreParam = [this] { return getClientRestoreParam(); };
    hooks.assistPanelParam = [this] { return buildAssistPanelLaunchUrl(); };
    hooks.logoutNotice = [this] { return sendLoginInfoToAgent(); };
    hooks.setAgentConnected = [this](bool up) {
        if (m_iface.agentConnected == up)
            return;
        m_iface.agentConnected = up;
        emit agentConnectedChanged();
    };
    // A certificate pinned for the link's host and port is accepted too.
    hooks.sslErrors = [](QWebSocket* socket, const QList<QSslError>& errors) {
        TlsPeerTrust::handleSslErrors(socket, errors);
    };
    m_agentLink->setHooks(std::move(hooks));
    m_agentLink->setAgentCertificateFile(ZoltWebSocketClient::defaultAgentCertificateFile());
    connect(this, &ZoltDataService::sendCommandToAgent, m_agentLink, &ZoltWebSocketClient::sendMsgToAgent);
    connect(this, &ZoltDataService::sendAutomationRegistryToAgent, m_agentLink,
            &ZoltWebSocketClient::sendAutomationRegistryMessage);
    connect(m_agentLink, &ZoltWebSocketClient::agentCommand, this, &ZoltDataService::agentCommand);
    if (!m_agentLink->isStopping())
        m_agentLink->open();
}

QJsonObject ZoltDataService::sendLoginInfoToAgent() const
{
    const bool loginNotice = isLoggedIn() && !isFederate();
    const QString sid = getSessionId();
    const bool eliminateToken = !sid.isEmpty() && !(isWebLogin() && !isFederate());
    if (!loginNotice && !eliminateToken)
        return {};
    QJsonObject notice{
        {QStringLiteral("baseUrl"), QStringLiteral("%1://%2:%3")
                                        .arg(useSSL() ? QStringLiteral("https") : QStringLiteral("http"),
                                             formatHostForUrl(ip()), QString::number(port()))},
        {QStringLiteral("apiPrefix"), apiPrefix()},
        {QStringLiteral("osType"), nasOSType() == Daros ? QStringLiteral("daros") : QStringLiteral("meros")},
        {QStringLiteral("sid"), sid},
        {QStringLiteral("sendLoginNotice"), loginNotice},
        {QStringLiteral("sendEliminateToken"), eliminateToken},
        {QStringLiteral("computerName"), QHostInfo::localHostName()},
        {QStringLiteral("computerIp"), m_localAddress},
    };
    if (nasOSType() == Daros)
        notice.insert(QStringLiteral("refreshToken"), refreshToken());
    return notice;
}
