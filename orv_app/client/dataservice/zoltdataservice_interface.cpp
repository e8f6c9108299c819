// The members of the data service's QML interface whose features are not
// built yet (see the block at the end of the class): plain stored
// properties, and methods that return their failure value. Before them, the members of that block that are built: the
// restore URL, extra-screen processes, the problem-report program and the
// web pages and installer links handed to the desktop's browser, the
// machine's reachability and the guid of a server key.
#include "dataservice/zoltdataservice.h"

#include "appstate/globaldata.h"
#include "appstate/relaunchhooks.h"
#include "dataservice/orvwebsocketclient.h"
#include "settings/zoltsetting.h"

#include "serverobjects/qardunaccessright.h"
#include "serveragent/cardunagent.h"
#include "sessionbox/ifederatebox.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/qardunview.h"
#include "settings/listmodeltypes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QQmlEngine>
#include <QScreen>

#include <chrono>
#include <thread>

namespace {

QString preferLanguage()
{
    ZoltSetting* setting = ZoltSetting::instance();
    return setting ? setting->preferLanguage() : QString();
}

QString interfaceEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString withoutTokenType(QString sid)
{
    return sid.remove(QStringLiteral("ZOLT_JWS "));
}

// The problem-report program's launch URL. Each value is percent-encoded:
// an e-mail or a server name holding "&", "#" or "=" would otherwise cut the
// URL or add keys of its own (the reader splits first, then decodes).
QString assistPanelLaunchUrl(const ArdunAgentData::SystemInformation::ServerObj& info, bool federate, bool guard)
{
    auto v = [](const std::string& text) { return interfaceEncoded(QString::fromStdString(text)); };
    // The help desk's option values, which the problem report sends on.
    const QString fieldId = federate ? QStringLiteral("2601") : guard ? QStringLiteral("2602") : QStringLiteral("2599");
    QString lang = preferLanguage();
    lang.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QStringLiteral("assistpanel://%1:plumvx@0.0.0.0:0?mail=%2&merosModel=%3&merosServerName=%4&merosVersion=%5"
                          "&orvProBuildDate=%6&orvProVersion=%7&ardunVersion=%8&lang=%9")
               .arg(v(info.assistpanel_username), v(info.assistpanel_email), v(info.meros_model_name),
                    v(info.meros_server_name), v(info.meros_version), v(info.build_date), v(info.version),
                    v(info.ardun_version), interfaceEncoded(lang)) +
           QStringLiteral("&kayakoCustomFieldId=%1&orvProClientVersion=%2")
               .arg(fieldId, QString::fromLatin1(GlobalData::kAppVersion));
}

// The display link's secret (see screenLinkSecret) and the variable that
// hands it to the secondary process.
constexpr const char* kScreenLinkVariable = "ORV_SCREEN_LINK_KEY";

QString& screenLinkSecretSlot()
{
    static QString secret;
    return secret;
}

// The latest extra-screen process; earlier ones run on unwatched.
QPointer<QProcess>& subwinProcess()
{
    static QPointer<QProcess> process;
    return process;
}

} // namespace

QString ZoltDataService::getClientRestoreParam()
{
    if (!m_password.isEmpty())
        encodeCryptData(m_user, QString::fromLatin1(m_password.toUtf8().toBase64()), m_cryptData);
    const QString sid = getSessionId();
    QString credential;
    if (m_isFederate)
        credential = withoutTokenType(sid);
    else
        credential = m_password.isEmpty() ? sid : QString::fromLatin1(m_password.toLatin1().toBase64());
    // The credential is percent-encoded as well: a Base64 password holds "/"
    // and "+", which would end the user information of the URL early. The
    // reader decodes it.
    QString url = QStringLiteral("orvpro%1://%2:%3@%4:%5?&CryptData=%6&lang=%7&startByRelaunch=%8&hasPass=%9")
                      .arg(m_useSSL ? QStringLiteral("s") : QString(), interfaceEncoded(m_user), interfaceEncoded(credential),
                           formatHostForUrl(m_ip), QString::number(m_port),
                           // Without a blob the reader's "none" word: an empty
                           // one would be read as a damaged blob and clear
                           // the user name.
                           m_cryptData.isEmpty() ? QStringLiteral("noData") : m_cryptData, preferLanguage(),
                           m_isRelaunch ? QStringLiteral("1") : QStringLiteral("0"),
                           m_password.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
    if (m_isFederate)
        url += QStringLiteral("&CMS=1");
    if (!m_refreshToken.isEmpty())
        url += QStringLiteral("&RefreshToken=%1").arg(m_refreshToken);
    if (!m_clientId.isEmpty())
        url += QStringLiteral("&ClientID=%1").arg(m_clientId);
    return url;
}

QString ZoltDataService::screenLinkSecret()
{
    QString& secret = screenLinkSecretSlot();
    if (secret.isEmpty() && qEnvironmentVariableIsSet(kScreenLinkVariable)) {
        // Taken once: processes this one starts get their own.
        secret = qEnvironmentVariable(kScreenLinkVariable);
        qunsetenv(kScreenLinkVariable);
    }
    return secret;
}

void ZoltDataService::createSubwinProcess(int index)
{
    // This program by its full path: the first argument may be a bare name
    // found through PATH or relative to a folder since left.
    const QString program = QCoreApplication::applicationFilePath();
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // The new instance chooses its own screen; an inherited launch-URL file
    // was read once and is gone.
    arguments.removeIf([](const QString& arg) {
        return arg.startsWith(QLatin1String("-screen=")) || arg.startsWith(QLatin1String("-launchurl-file="));
    });
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (index >= 0 && index < screens.size())
        arguments << QStringLiteral("-screen=") + screens.at(index)->name();
    // The session id would be readable by every local user on a command
    // line: it goes in a file of this user's that the new instance reads once.
    QString url = QStringLiteral("orvpro%1://%2:%3@%4:%5")
                      .arg(m_useSSL ? QStringLiteral("s") : QString(), interfaceEncoded(m_user),
                           interfaceEncoded(withoutTokenType(getSessionId())), formatHostForUrl(m_ip), QString::number(m_port));
    if (m_isFederate)
        url += QStringLiteral("?CMS=1");
    const QString launchFile = writeLaunchUrlFile(url);
    if (launchFile.isEmpty()) {
        qWarning() << "extra screen not started: the launch URL file cannot be written";
        return;
    }
    arguments << QStringLiteral("-launchurl-file=") + launchFile;
    qDebug().noquote() << "createSubwinProcess" << maskUrlSecretsInList(arguments).join(QLatin1Char(' '));
    auto* process = new QProcess;
    // The display link's port is open to every local program: only the
    // process started here learns the secret it must present.
    QString secret;
    for (int i = 0; i < 4; ++i)
        secret += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    screenLinkSecretSlot() = secret.toUpper();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kScreenLinkVariable), screenLinkSecretSlot());
    process->setProcessEnvironment(environment);
    emit screenLinkSecretChanged();
    subwinProcess() = process;
    connect(process, &QProcess::finished, this, [this, process] {
        qDebug() << "subwinClosed";
        emit subwinClosed();
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, launchFile](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qWarning() << "extra screen process cannot start";
        QFile::remove(launchFile);
        process->deleteLater();
    });
    process->start(program, arguments, QIODevice::ReadWrite);
}

int ZoltDataService::loginServerType() const
{
    if (m_isFederate)
        return 7;
    if (m_isVodiz)
        return 2;
    if (m_isKeldrum)
        return 6;
    if (m_apiPrefix == QLatin1String("orvsurveillance"))
        return 4;
    return 0;
}

bool ZoltDataService::supportsUrlTokenAuth() const
{
    std::string version;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        version = m_serverInfo.system_information.server.version;
    }
    return CArdunAgent::VersionPasses(loginServerType(), version);
}

QString ZoltDataService::getUserEmail()
{
    QMutexLocker lock(&m_serverInfoMutex);
    return QString::fromStdString(m_serverInfo.system_information.server.assistpanel_email);
}

QString ZoltDataService::getUserAssistPanelAccount()
{
    QMutexLocker lock(&m_serverInfoMutex);
    return QString::fromStdString(m_serverInfo.system_information.server.assistpanel_username);
}

QString ZoltDataService::buildAssistPanelLaunchUrl()
{
    QMutexLocker lock(&m_serverInfoMutex);
    return assistPanelLaunchUrl(m_serverInfo.system_information.server, m_isFederate, m_isGuard);
}

void ZoltDataService::openAssistPanel()
{
    QProcess::startDetached(QCoreApplication::applicationDirPath() + QStringLiteral("/AssistPanel"),
                            {buildAssistPanelLaunchUrl()}, QString());
}

void ZoltDataService::checkDmpFileAndProcess()
{
    emit dmpFileEmpty();
    if (ZoltSetting* setting = ZoltSetting::instance())
        setting->saveAppStatus(0);
}

void ZoltDataService::openUrl(QString path, QString argument)
{
    // The browser program of the recording server's own display is not part
    // of this platform (isDuvra and isDaros are false): the desktop's handler
    // opens the page; the extra argument and the proxy belong to that program.
    Q_UNUSED(argument);
    QDesktopServices::openUrl(QUrl(path));
}

void ZoltDataService::closeBrowser()
{
    // openUrl hands pages to the desktop's handler and starts no browser
    // program of its own, so there is never a process of ours to end here.
}

void ZoltDataService::openPairedGuardWebPage()
{
}

bool ZoltDataService::isNetworkOnline()
{
    // The backend is loaded once, when the service is made; without one the
    // machine is taken to be online rather than blocking every feature.
    const QNetworkInformation* info = QNetworkInformation::instance();
    return !info || info->reachability() == QNetworkInformation::Reachability::Online;
}

// A user who loses a management right must not keep unsaved edits that can
// no longer be saved: they go back to what the server holds. The local
// multi-server mode keeps its views on this machine, so it keeps them.
void ZoltDataService::onViewManagementRightChanged()
{
    if (inLocalMultiServerMode() || m_accessright->viewManagementRight())
        return;
    for (QArdunView* view : std::as_const(m_viewTable)) {
        if (!view->modified() || view->isLocal())
            continue;
        view->recoverLayoutData();
        view->setModified(false);
    }
}

void ZoltDataService::onEmapManagementRightChanged()
{
    if (inLocalMultiServerMode() || m_accessright->emapManagementRight())
        return;
    for (QArdunEMap* emap : std::as_const(m_emapTable)) {
        if (!emap->modified())
            continue;
        emap->recoverBackupIconList();
        emap->setModified(false);
    }
}

void ZoltDataService::sleep(long milliseconds)
{
    // By the steady clock, in pieces of at most a day, so that neither a
    // changed wall clock nor a huge value (whose end would overflow the
    // clock) cuts the wait short.
    using namespace std::chrono;
    long long left = milliseconds;
    while (left > 0) {
        const long long piece = std::min<long long>(left, 86'400'000);
        const auto start = steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(piece));
        left -= std::max<long long>(1, duration_cast<std::chrono::milliseconds>(steady_clock::now() - start).count());
    }
}

QString ZoltDataService::getAutonomyGuid(QString autonomySn)
{
    // A direct session's record carries no guid, so it answers empty there.
    AutonomyConnectInfo info;
    if (!autonomyInfoById(autonomySn, info))
        return {};
    return QString::fromStdString(info.lid);
}

namespace {

// "http[s]://host[:port]/prefix", the port left out when it is the scheme's.
QString webBase(bool ssl, const QString& host, int port, const QString& prefix)
{
    const QString s = ssl ? QStringLiteral("s") : QString();
    if (port == (ssl ? 443 : 80))
        return QStringLiteral("http%1://%2/%3").arg(s, host, prefix);
    return QStringLiteral("http%1://%2:%3/%4").arg(s, host, QString::number(port), prefix);
}

} // namespace

void ZoltDataService::openGuardWebPage()
{
    ArdunAgentData::SystemInformation::ServerObj::GuardProtectedUnit target;
    bool toProtected = false;
    {
        QMutexLocker lock(&m_serverInfoMutex);
        const auto& server = m_serverInfo.system_information.server;
        if (m_isGuard) {
            if (server.guard_protected_list.empty())
                return;
            target = server.guard_protected_list.front();
            toProtected = true;
        } else {
            target.ipaddr = server.cur_guard_ipaddr;
            target.port = server.cur_guard_port;
            target.ssl_on = server.cur_guard_ssl_on;
        }
    }
    const QString base =
        webBase(target.ssl_on, formatHostForUrl(QString::fromStdString(target.ipaddr)), target.port, m_apiPrefix);
    if (!toProtected) {
        openUrl(base + QLatin1Char('/'));
        return;
    }
    const QString tokenType =
        m_darosTokenType.isEmpty() ? QString() : QStringLiteral("&token_type=%1").arg(m_darosTokenType);
    openUrl(QStringLiteral("%1/main.html?s=%2%3").arg(base, getSessionId(), tokenType));
}

void ZoltDataService::openORVProWebPage()
{
    if (m_isKeldrum) {
        openUrl(QStringLiteral("http%1://%2:%3/cgi-bin/main.html?a=ZUZAvoruru&s=%4")
                    .arg(m_useSSL ? QStringLiteral("s") : QString(), formatHostForUrl(m_ip), QString::number(m_port),
                         getSessionId()));
        return;
    }
    QString extra;
    if (!m_darosTokenType.isEmpty()) {
        ZoltSetting* setting = ZoltSetting::instance();
        extra = QStringLiteral("&token_type=%1&lang=%2&loading_string=%3")
                    .arg(m_darosTokenType, setting ? setting->getZoltPreferLang().toUpper() : QString(),
                         tr("Loading..."));
    }
    openUrl(QStringLiteral("%1/main.html?s=%2%3").arg(url(), getSessionId(), extra));
}

void ZoltDataService::downloadClientInstaller()
{
    const QString link = QStringLiteral("%1://%2:%3/%4/OrvProClient.exe?%5.%6OrvProClient.exe")
                             .arg(m_useSSL ? QStringLiteral("https") : QStringLiteral("http"), formatHostForUrl(m_ip),
                                  QString::number(m_port),
                                  m_isFederate ? QStringLiteral("orvcenter") : QStringLiteral("orvpro"),
                                  m_serverVersion, QString(m_serverBuildDate).remove(QLatin1Char('/')));
    qDebug().noquote() << "open link" << link;
    openUrl(link);
}

void ZoltDataService::downloadORVClientInstaller(QString guid)
{
    AutonomyConnectInfo info;
    if (!getAutonomyInfoByChannelID(guid, info))
        return;
    // Only the older surveillance servers offer their own installer.
    if (info.serverType != 9 && info.serverType != 10)
        return;
    const QString link = QStringLiteral("https://%1:%2/cgi-bin/Varlo.exe")
                             .arg(QString::fromStdString(info.host), QString::number(info.port));
    qDebug().noquote() << "open orv installer link" << link;
    openUrl(link);
}

void ZoltDataService::setSipInfo(QObject* value)
{
    if (value == m_iface.sipInfo)
        return;
    m_iface.sipInfo = value;
    emit sipInfoCahnged();
}

void ZoltDataService::setSearchManager(QObject* value)
{
    if (value == m_iface.searchManager)
        return;
    m_iface.searchManager = value;
    emit searchManagerChanged();
}

// Built: the requests to the local web plug-in that open a playback page.
void ZoltDataService::onOpenORVFinished(QObject* socket)
{
    auto* client = qobject_cast<ORVWebSocketClient*>(socket);
    if (!client || !m_orvWebSocketClients.contains(client))
        return;
    qDebug() << "releaseORVWebSocketClient socket:" << client;
    m_orvWebSocketClients.removeAll(client);
    client->deleteLater();
}

void ZoltDataService::openORVPlayback(QString channelID)
{
    auto* client = new ORVWebSocketClient(this);
    QQmlEngine::setObjectOwnership(client, QQmlEngine::CppOwnership);
    connect(client, &ORVWebSocketClient::openORVFinished, this, &ZoltDataService::onOpenORVFinished);
    connect(client, &ORVWebSocketClient::openORVError, this, &ZoltDataService::openORVError);
    m_orvWebSocketClients.append(client);
    client->open(channelID, ORVWebSocketClient::companionUrl());
}

QObject* ZoltDataService::getSIPInfo()
{
    return m_iface.sipInfo;
}

