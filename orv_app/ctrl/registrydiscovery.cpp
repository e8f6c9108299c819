#include "registrydiscovery.h"

#include "ctrlio.h"
#include "socketwait.h"

#include <net/localpeer.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultRegistryPort = 9143;
constexpr int kRegistryWaitMs = 5000;
constexpr qint64 kMaxCertificateBytes = 64 * 1024;

QString trimmedString(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

QString plainString(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

bool wholePositive(const QJsonValue& v, double max, double& out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d <= 0 || d != std::trunc(d) || d > max)
        return false;
    out = d;
    return true;
}

} // namespace

int registryPort()
{
    auto parse = [](const QString& text) {
        bool ok = false;
        const int port = text.trimmed().toInt(&ok, 10);
        return ok && port >= 1 && port <= 65535 ? port : 0;
    };
    if (const int port = parse(qEnvironmentVariable("ORV_CTRL_AGENT_REGISTRY_PORT")))
        return port;
    // The agent's own port setting ("web,registry,link"), shared with it.
    const QStringList agentPorts = qEnvironmentVariable("ORV_AGENT_PORTS").split(QLatin1Char(','));
    if (agentPorts.size() == 3)
        if (const int port = parse(agentPorts.at(1)))
            return port;
    return kDefaultRegistryPort;
}

QString agentCertificateFile()
{
    const QString set = qEnvironmentVariable("ORV_CTRL_AGENT_CERT_FILE");
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZOLT/OrvProAgent/agent-cert.pem");
}

DiscoveryResult discoverRegistryInstances()
{
    DiscoveryResult result;
    result.code = QStringLiteral("REGISTRY_UNAVAILABLE");

    // Only the agent's own certificate is trusted: a program that took the
    // port would otherwise learn nothing but could hand out false entries.
    // The file is read without blocking and only up to a certificate's size:
    // a FIFO or a device named there fails at once.
    QList<QSslCertificate> anchors;
    QByteArray pem;
    QString readError;
    const QString certPath = agentCertificateFile();
    if (localpeer::readSmallFile(certPath, kMaxCertificateBytes, &pem, &readError))
        anchors = QSslCertificate::fromData(pem, QSsl::Pem);
    else
        printErrLine(QStringLiteral("[orv_ctrl] agent certificate %1: %2").arg(certPath, readError));
    if (anchors.isEmpty())
        return result;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(anchors);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);

    QWebSocket socket(QString(), QWebSocketProtocol::Version13);
    socket.setSslConfiguration(tls);
    bool received = false;
    QJsonObject reply;
    {
        SocketWait wait(&socket);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, wait.context(), [&](const QString& frame) {
            if (wait.answered())
                return;
            const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8());
            if (doc.isObject())
                reply = doc.object();
            wait.answer();
        });
        QObject::connect(&socket, &QWebSocket::connected, wait.context(), [&] {
            socket.sendTextMessage(QStringLiteral("{\"method\":\"instance.list\",\"params\":{}}"));
            wait.startTimer(kRegistryWaitMs);
        });
        wait.startTimer(kRegistryWaitMs); // bounds the connection set-up as well
        socket.open(QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(registryPort())));
        wait.run();
        received = wait.answered();
    }
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.close(QWebSocketProtocol::CloseCodeNormal, QString());

    if (!received || reply.isEmpty())
        return result;
    const bool ok = reply.value(QLatin1String("ok")) == QJsonValue(true);
    const QJsonValue code = reply.value(QLatin1String("code"));
    result.code = code.isString() ? code.toString() : QString();
    if (!ok)
        return result;
    const QJsonArray listed =
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("instances")).toArray();
    for (const QJsonValue& v : listed) {
        InstanceRecord record;
        if (v.isObject() && parseRegistryEntry(v.toObject(), record))
            result.instances.append(record);
    }
    if (!listed.isEmpty() && result.instances.isEmpty()) {
        result.code = QStringLiteral("REGISTRY_PROTOCOL_UNSUPPORTED");
        return result;
    }
    sortInstances(result.instances);
    result.ok = true;
    return result;
}

bool parseRegistryEntry(const QJsonObject& e, InstanceRecord& r)
{
    const QString instanceId = trimmedString(e, "instanceId");
    const QString startedAt = trimmedString(e, "startedAt");
    if (instanceId.isEmpty() || startedAt.isEmpty())
        return false;
    double pid = 0, port = 0;
    if (!wholePositive(e.value(QLatin1String("pid")), 9223372036854774784.0, pid) ||
        !wholePositive(e.value(QLatin1String("port")), 2147483647.0, port))
        return false;
    if (trimmedString(e, "protocolVersion") != QLatin1String("1"))
        return false;
    r.instanceId = instanceId;
    r.startedAt = startedAt;
    r.protocolVersion = QStringLiteral("1");
    r.pid = static_cast<qint64>(pid);
    r.port = static_cast<int>(port);
    r.readyState = plainString(e, "readyState");
    r.ip = plainString(e, "ip");
    r.username = plainString(e, "username");
    r.profileGuid = plainString(e, "profileGuid");
    r.isLoggedIn = e.value(QLatin1String("isLoggedIn")) == QJsonValue(true);
    r.automationSecret = trimmedString(e, "automationSecret");
    return true;
}

void sortInstances(QList<InstanceRecord>& instances)
{
    std::stable_sort(instances.begin(), instances.end(), [](const InstanceRecord& a, const InstanceRecord& b) {
        return QString::compare(a.startedAt, b.startedAt, Qt::CaseSensitive) > 0;
    });
}

int selectRegistryInstance(const QList<InstanceRecord>& instances, const CtrlOptions& o, InstanceRecord& record)
{
    QList<InstanceRecord> candidates;
    if (o.pid > 0 || !o.instanceId.isEmpty() || o.port > 0) {
        for (const InstanceRecord& r : instances) {
            const bool match = o.pid > 0                ? r.pid == o.pid
                               : !o.instanceId.isEmpty() ? r.instanceId == o.instanceId
                                                         : r.port == o.port;
            if (match)
                candidates.append(r);
        }
    } else {
        candidates = instances;
    }
    if (candidates.isEmpty())
        return -20;
    if (candidates.size() > 1)
        return -37;
    record = candidates.first();
    return 0;
}

void printInstanceList(const QList<InstanceRecord>& instances, bool json)
{
    if (json) {
        QJsonArray list;
        for (const InstanceRecord& r : instances)
            list.append(QJsonObject{{QStringLiteral("instanceId"), r.instanceId},
                                    {QStringLiteral("pid"), static_cast<double>(r.pid)},
                                    {QStringLiteral("port"), r.port},
                                    {QStringLiteral("startedAt"), r.startedAt},
                                    {QStringLiteral("readyState"), r.readyState},
                                    {QStringLiteral("isLoggedIn"), r.isLoggedIn},
                                    {QStringLiteral("ip"), r.ip},
                                    {QStringLiteral("username"), r.username},
                                    {QStringLiteral("profileGuid"), r.profileGuid}});
        printOutLine(compactJson(
            {{QStringLiteral("discoverySource"), QStringLiteral("agent")}, {QStringLiteral("instances"), list}}));
        return;
    }
    printOutLine(QStringLiteral("Found %1 instance(s)").arg(instances.size()));
    for (const InstanceRecord& r : instances)
        printOutLine(QStringLiteral("- instance=%1 pid=%2 port=%3 ready=%4 loggedIn=%5 ip=%6 user=%7 profile=%8")
                         .arg(r.instanceId, QString::number(r.pid), QString::number(r.port), r.readyState,
                              r.isLoggedIn ? QStringLiteral("true") : QStringLiteral("false"), r.ip, r.username,
                              r.profileGuid));
}

void printSelectionError(int code, bool json)
{
    const char* name = code == -20   ? "INSTANCE_NOT_FOUND"
                       : code == -37 ? "REGISTRY_SELECTION_REQUIRED"
                       : code == -38 ? "REGISTRY_PROTOCOL_UNSUPPORTED"
                       : code == -35 ? "REGISTRY_UNAVAILABLE"
                                     : "INSTANCE_BAD_ARG";
    if (json)
        printOutLine(QStringLiteral("{\"error\":\"%1\"}").arg(QLatin1String(name)));
    else
        printOutLine(QStringLiteral("[orv_ctrl] instance selection failed: %1").arg(QLatin1String(name)));
}
