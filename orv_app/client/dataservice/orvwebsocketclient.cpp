/*
 * Runs one short exchange with a companion web plug-in over a TLS WebSocket, to open a server's
 * playback and set the view to one camera. open starts the answer timer and the socket; once
 * connected, the client sends Initial, and the replies lead on to OpenPlayback and then SetView.
 * The exchange ends once, through finish: on the last reply, a refusal, a socket error, a
 * disconnect or a silent peer. Connection data is looked up by channel id for each command, while
 * the plug-in's port and certificate come from the installation's settings file.
 */
#include "dataservice/orvwebsocketclient.h"

#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "sessionbox/ifederatebox.h"
#include "settings/zoltsetting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QSslConfiguration>

namespace {

constexpr int kDefaultCompanionPort = 9043;
// Server types of the older recorder line and the older surveillance
// application: the two whose camera settings page the plug-in can show.
constexpr int kOlderRecorderType = 9;
constexpr int kOlderSurveillanceType = 10;

QString& settingsFileOverride()
{
    // Empty means that no other file has been set and app.ini beside the program is used.
    static QString path;
    return path;
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// For log lines only; the method names sent to the plug-in are set in message and differ, as
// OPEN_ORV and "OpenPlayback" do.
const char* actionName(int action)
{
    switch (action) {
    case ORVWebSocketClient::INIT_ORV:
        return "INIT_ORV";
    case ORVWebSocketClient::OPEN_ORV:
        return "OPEN_ORV";
    case ORVWebSocketClient::SET_VIEW:
        return "SET_VIEW";
    default:
        return "unknown";
    }
}

// A fresh id for every message: 32 upper-case hexadecimal characters.
QString socketId()
{
    return GlobalData::newGuid();
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The last four characters of a channel id as a hexadecimal number.
int channelIndex(const QString& channelId)
{
    bool ok = false;
    // An id ending in "001F" gives 31. A tail that is not hexadecimal gives 0, the same as an
    // ending of "0000".
    const int index = channelId.right(4).toInt(&ok, 16);
    return ok ? index : 0;
}

} // namespace

ORVWebSocketClient::ORVWebSocketClient(QObject* parent) : QObject(parent)
{
    // The default lookup works only when the parent is a ZoltDataService; with another parent or
    // none it finds nothing and no command is sent. The explicit this-> is needed because the
    // constructor's parameter hides the parent() method.
    m_lookup = [this](const QString& channelId, AutonomyConnectInfo& out) {
        auto* service = qobject_cast<ZoltDataService*>(this->parent());
        return service && service->getAutonomyInfoByChannelID(channelId, out);
    };
}

QString ORVWebSocketClient::installationSettingsFile()
{
    const QString path = settingsFileOverride();
    return path.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/app.ini") : path;
}

void ORVWebSocketClient::setInstallationSettingsFile(const QString& path)
{
    settingsFileOverride() = path;
}

QUrl ORVWebSocketClient::companionUrl()
{
    const QSettings ini(installationSettingsFile(), QSettings::IniFormat);
    bool ok = false;
    int port = ini.value(QStringLiteral("WebUiBridge/Port")).toInt(&ok);
    // A missing key, text that is no number and a number out of range such as 70000 all lead to
    // the default port.
    if (!ok || port <= 0 || port > 65535)
        port = kDefaultCompanionPort;
    // With peer verification on, the plug-in's certificate has to be valid for the name localhost.
    return QUrl(QStringLiteral("wss://localhost:%1").arg(port));
}

// Tells through `configured` whether a path is set, apart from whether it could be read. open
// needs the difference: with a path set but no readable certificate, the empty list becomes the
// authorities and no peer verifies, instead of the system's authorities taking over unnoticed.
QList<QSslCertificate> ORVWebSocketClient::trustAnchors(bool* configured)
{
    const QSettings ini(installationSettingsFile(), QSettings::IniFormat);
    const QString path = ini.value(QStringLiteral("WebUiBridge/CertificateFile")).toString();
    *configured = !path.isEmpty();
    if (path.isEmpty())
        return {};
    QFile file(path);
    QList<QSslCertificate> anchors;
    // Only the first certificate in the file becomes an anchor; further ones are ignored.
    if (file.open(QIODevice::ReadOnly))
        anchors = QSslCertificate::fromData(file.readAll(), QSsl::Pem).mid(0, 1);
    if (anchors.isEmpty())
        qWarning() << "web plug-in certificate not readable:" << path;
    return anchors;
}

QString ORVWebSocketClient::languageCode(const QString& preferLanguage)
{
    static const QHash<QString, QString> codes{
        {"en", "1033"},    {"cs", "1029"},    {"da", "1030"}, {"nl", "1043"}, {"fi", "1035"}, {"fr", "1036"},
        {"de", "1031"},    {"es", "3082"},    {"ja", "1041"}, {"ko", "1042"}, {"hu", "1038"}, {"nb", "1044"},
        {"pl", "1045"},    {"pt", "1046"},    {"ru", "1049"}, {"it", "1040"}, {"sv", "1053"}, {"tr", "1055"},
        {"th", "1054"},    {"ro", "1048"},    {"el", "1032"}, {"zh-TW", "1028"}, {"zh-CN", "2052"},
    };
    // "zh_TW" becomes "zh-TW" and gives 1028. The match is exact, so a name not in the table,
    // including an empty one, gives 9999.
    QString key = preferLanguage;
    key.replace(QLatin1Char('_'), QLatin1Char('-'));
    return codes.value(key, QStringLiteral("9999"));
}

namespace {
int g_answerTimeoutMs = 30000;
} // namespace

int ORVWebSocketClient::answerTimeoutMs()
{
    return g_answerTimeoutMs;
}

void ORVWebSocketClient::setAnswerTimeoutMs(int ms)
{
    // Read by open when it sets up its timer, so a change affects only exchanges opened
    // afterwards.
    g_answerTimeoutMs = ms;
}

// Ends the exchange for whichever cause comes first. openORVFinished is emitted on success and
// failure alike, and openORVError comes before it only on failure, so the finished signal alone
// marks the end.
void ORVWebSocketClient::finish(bool failed)
{
    if (m_finished)
        return;
    // Set before the signals, so that a slot leading back here, for example by closing the socket,
    // stops at the check above.
    m_finished = true;
    m_answerTimer.stop();
    if (failed)
        emit openORVError();
    emit openORVFinished(this);
}

// Meant to be called once per object: Qt cannot make connections to lambdas unique, so a second
// call would connect the two below again.
void ORVWebSocketClient::open(const QString& channelID, const QUrl& url)
{
    m_channelId = channelID;
    m_url = url;
    // A companion that stops answering ends the exchange instead of keeping
    // the request until logout.
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(g_answerTimeoutMs);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        qDebug() << "ORV WebSocket: no answer from the web plug-in; channelID:" << m_channelId;
        finish(true);
    });
    // Started before the socket, so the limit also covers connecting and the TLS handshake.
    m_answerTimer.start();
    // Verified TLS: only the installation's certificate for the plug-in when
    // one is set, else the system's authorities. A peer that does not verify
    // ends in onError.
    bool configured = false;
    const QList<QSslCertificate> anchors = trustAnchors(&configured);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (configured)
        tls.setCaCertificates(anchors);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Has to come before the socket is opened, because the handshake uses the configuration set by
    // then.
    m_socket.setSslConfiguration(tls);
    connect(&m_socket, &QWebSocket::connected, this, &ORVWebSocketClient::onConnected, Qt::UniqueConnection);
    connect(&m_socket, &QWebSocket::disconnected, this, &ORVWebSocketClient::closed, Qt::UniqueConnection);
    // A companion that goes away before the exchange ended fails it.
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { finish(true); });
    // In QWebSocket, error names both a getter and a signal; QOverload picks the signal by its
    // argument.
    connect(&m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &ORVWebSocketClient::onError, Qt::UniqueConnection);
    m_socket.open(url);
}

void ORVWebSocketClient::onConnected()
{
    qDebug() << "ORV WebSocket connected";
    // The unique connection keeps a message from being handled twice should connected be signalled
    // again.
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &ORVWebSocketClient::onTextMessageReceived,
            Qt::UniqueConnection);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &ORVWebSocketClient::onBinaryMessageReceived,
            Qt::UniqueConnection);
    sendMsgToAgent(INIT_ORV);
}

void ORVWebSocketClient::onTextMessageReceived(const QString& message)
{
    qDebug() << "ORVWebSocketClient Message received:" << message;
    // Text that is not a JSON object gives an empty object and so an empty method, which matches
    // no step below but still counts as a sign of life for the timer.
    const QJsonObject reply = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString method = reply.value(QLatin1String("Method")).toString();
    // After the end, a late reply must neither start the timer again nor send another command.
    if (m_finished)
        return;
    // Restarts the running timer, so the limit applies to each silence and not to the whole
    // exchange: at 30000 ms, three replies 20 seconds apart do not time out.
    m_answerTimer.start();
    if (method == QLatin1String("Initial"))
        sendMsgToAgent(OPEN_ORV);
    else if (method == QLatin1String("OpenPlayback")) {
        // A refusal is the companion's answer: the exchange is over.
        if (reply.value(QLatin1String("success")).toBool(false))
            sendMsgToAgent(SET_VIEW);
        else
            finish(false);
    } else if (method == QLatin1String("SetView"))
        finish(false);
}

void ORVWebSocketClient::onBinaryMessageReceived(const QByteArray& message)
{
    qDebug() << "ORVWebSocketClient onBinaryMessageReceived received:" << message;
}

void ORVWebSocketClient::onError(QAbstractSocket::SocketError error)
{
    qDebug() << "ORV WebSocket onError:" << error << "channelID:" << m_channelId;
    // A disconnect following the error finds the exchange finished and emits nothing more.
    finish(true);
}

// Builds a command without sending it. An unknown action gives an empty object, which
// sendMsgToAgent takes as nothing to send.
QJsonObject ORVWebSocketClient::message(int action, const AutonomyConnectInfo& info) const
{
    const QString sid = q(info.sid);
    switch (action) {
    case INIT_ORV:
        return {{"Method", "Initial"}, {"socket_id", socketId()}, {"EnterMode", 2}, {"Sid", sid}};
    case OPEN_ORV: {
        // May be null; the language name is then empty and goes out as 9999.
        const ZoltSetting* setting = ZoltSetting::instance();
        // The connection data has a single port, so ServerPort and SSLPort carry the same number,
        // and UseSSL tells whether SSL is on.
        QJsonObject m{{"Method", "OpenPlayback"},
                      {"EnterMode", 1},
                      {"AutoStart", 1},
                      {"IsTabMode", 1},
                      {"ServerIP", q(info.host)},
                      {"ServerPort", info.port},
                      {"DefServerName", q(info.name)},
                      {"HelpPath", "/cgi-bin/help_activeX"},
                      {"UseSSL", info.useSSL ? 1 : 0},
                      {"SSLPort", info.port},
                      {"Sid", sid},
                      {"SupportLogout", 0},
                      {"SupportAbout", 0},
                      {"SupportLanguage", 0},
                      {"LanguageList", "9999,1033,2052,1028,1029,1030,1031,3082,1036,1040,1041,1042,1045,1049,1035,"
                                       "1053,1043,1055,1054,1046,1038,1032,1048"},
                      {"Language", languageCode(setting ? setting->preferLanguage() : QString())},
                      {"LanguageAuto", 0},
                      {"CamIdx", -1},
                      {"IsVS", info.serverType == kOlderSurveillanceType ? 1 : 0},
                      {"IsFirefox", 0},
                      {"Firmware", "No Implement"},
                      {"ShowTip", 0},
                      {"IExplorer", 0},
                      {"clsid", "Not use"},
                      {"zpkgVersion", "No Implement"},
                      {"socket_id", socketId()},
                      {"AuthData", q(info.extraText4)}};
        // A cache-busting number keeps the plug-in from showing a stale page.
        const QString dc = QString::number(QRandomGenerator::global()->bounded(0x80000000u));
        // For other server types the message has no CameraConfigUrl at all.
        if (info.serverType == kOlderRecorderType)
            m.insert("CameraConfigUrl", QStringLiteral("cgi-bin/cameraSettings.html?_dc=%1#ua=activeX&").arg(dc));
        else if (info.serverType == kOlderSurveillanceType)
            m.insert("CameraConfigUrl",
                     QStringLiteral("cgi-bin/surveillance/cameraSettings.html?_dc=%1#ua=activeX&").arg(dc));
        return m;
    }
    case SET_VIEW:
        return {{"Method", "SetView"}, {"socket_id", socketId()}, {"Sid", sid},
                {"channelIdx", channelIndex(m_channelId)}, {"view", 1}, {"enterMode", 1}};
    default:
        return {};
    }
}

// Sends the command for one step, or nothing when the socket is not valid or the lookup gives no
// session id. Such a return does not end the exchange by itself: the answer timer is still running
// and ends it as failed.
void ORVWebSocketClient::sendMsgToAgent(int action)
{
    if (!m_socket.isValid()) {
        qDebug() << "m_webSocket.isValid() == false";
        return;
    }
    // Filled anew for each command, so each step carries the session id that the lookup gives at
    // that moment.
    AutonomyConnectInfo info;
    if (!m_lookup || !m_lookup(m_channelId, info) || info.sid.empty())
        return;
    QJsonObject command = message(action, info);
    if (command.isEmpty())
        return;
    // The text to send is fixed before the values in `command` are masked for the log; in the
    // other order the plug-in would receive "***" as the session id.
    const QString text = compact(command);
    // The session id and the server's credential text never reach the log.
    for (const char* secret : {"Sid", "AuthData"})
        if (command.contains(QLatin1String(secret)))
            command.insert(QLatin1String(secret), QStringLiteral("***"));
    qDebug().noquote() << "ORVWebSocketClient sendMsgToAgent action:" << actionName(action)
                       << "strCommand:" << compact(command);
    m_socket.sendTextMessage(text);
}
