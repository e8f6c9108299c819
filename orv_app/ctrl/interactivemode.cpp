#include "interactivemode.h"

#include "ctrlio.h"
#include "ctrloptions.h"
#include "rpcrequest.h"
#include "rpctransport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QProcess>
#include <QWebSocket>

namespace {

// Raised before each request built from option words; never reset.
qint32 g_requestCounter = 0;

class InteractiveSession
{
public:
    InteractiveSession(const InstanceRecord& instance, bool json) : m_instance(instance), m_json(json) {}

    int run();

private:
    // Prints the fixed text of one situation in the run's output mode.
    void say(const char* jsonText, const char* plainText) const
    {
        printOutLine(QString::fromUtf8(m_json ? jsonText : plainText));
    }
    bool reconnectInteractive();
    void handleLine(const QString& line);
    void send(const QString& method, const QString& requestText, const QJsonValue& expectedId, int timeoutMs);
    bool trustConnection();
    void printTrustFailure(const QString& code, const QString& message, const QJsonObject& details);

    const InstanceRecord m_instance;
    const bool m_json;
    QWebSocket m_socket{QString(), QWebSocketProtocol::Version13};
    bool m_connected = false;
};

bool InteractiveSession::reconnectInteractive()
{
    if (m_json)
        printErrLine(QStringLiteral("{\"info\":\"INTERACTIVE_RECONNECT\",\"message\":\"Attempting reconnect\"}"));
    else
        printOutLine(QStringLiteral("[orv_ctrl] disconnected, attempting reconnect..."));
    m_connected = connectAutomationSocket(&m_socket, m_instance.port);
    if (!m_connected)
        say(R"({"error":"JSON_RPC_TRANSPORT_FAILED","message":"Reconnect failed"})", "[orv_ctrl] reconnect failed");
    return m_connected;
}

void InteractiveSession::printTrustFailure(const QString& code, const QString& message, const QJsonObject& details)
{
    TrustResult t;
    t.code = code;
    t.message = message;
    t.details = details;
    const QString body = compactJson(makeTrustFailureBody(t));
    printOutLine(m_json ? body : QStringLiteral("[orv_ctrl] status=403 body=") + body);
}

// Trust belongs to one connection: every profile.login proves the endpoint
// (identity and process, as a one-shot run does) and hands the secret over
// on the connection that carries the login.
bool InteractiveSession::trustConnection()
{
    const TrustResult verified = verifyInstanceTrust(m_instance);
    if (!verified.ok) {
        printTrustFailure(verified.code, verified.message, verified.details);
        return false;
    }
    const RpcResponse handshake = sendTrustHandshake(&m_socket, m_instance);
    if (handshake.ok)
        return true;
    printTrustFailure(QStringLiteral("TRUST_HANDSHAKE_FAILED"), QStringLiteral("Interactive trust handshake failed"),
                      handshake.error);
    return false;
}

void InteractiveSession::send(const QString& method, const QString& requestText, const QJsonValue& expectedId,
                              int timeoutMs)
{
    if (!m_connected && !reconnectInteractive())
        return;
    const bool login = method == QLatin1String("profile.login");
    if (login && !trustConnection()) {
        m_connected = m_socket.state() == QAbstractSocket::ConnectedState;
        return;
    }
    bool closed = false;
    RpcResponse answer = callOnOpenSocket(&m_socket, requestText, expectedId, timeoutMs, &closed);
    // Sent again only when the connection went away before any answer: after
    // a time-out the command may have run, and a second one could act twice.
    if (!answer.ok && closed && answer.error.value(QLatin1String("code")) == QLatin1String("JSON_RPC_TRANSPORT_FAILED")) {
        if (!reconnectInteractive())
            return;
        if (login && !trustConnection()) {
            m_connected = m_socket.state() == QAbstractSocket::ConnectedState;
            return;
        }
        answer = callOnOpenSocket(&m_socket, requestText, expectedId, timeoutMs);
    }
    m_connected = m_socket.state() == QAbstractSocket::ConnectedState;
    printRpcReply(replyBody(answer), answer.status, m_json);
}

void InteractiveSession::handleLine(const QString& line)
{
    if (line == QLatin1String("help")) {
        if (m_json) {
            printOutLine(QStringLiteral(
                R"({"result":"INTERACTIVE_HELP","commands":["help","quit","exit","<cli flags>","<raw-json>"]})"));
        } else {
            printOutLine(QStringLiteral("Interactive commands:"));
            printOutLine(QStringLiteral("  help               show this help"));
            printOutLine(QStringLiteral("  quit / exit        leave interactive mode"));
            printOutLine(QStringLiteral("  <cli flags>        e.g. --self, --state, --list-windows"));
            printOutLine(QStringLiteral("  { ... }            raw JSON-RPC request"));
        }
        return;
    }
    if (line.startsWith(QLatin1Char('{'))) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject()) {
            say(R"({"error":"INSTANCE_BAD_ARG","message":"Raw JSON must be a valid JSON object"})",
                "[orv_ctrl] invalid raw JSON input");
            return;
        }
        const QJsonObject request = doc.object();
        send(request.value(QLatin1String("method")).toString(), compactJson(request),
             request.value(QLatin1String("id")), 5000);
        return;
    }
    const QStringList words = QProcess::splitCommand(line);
    if (words.isEmpty()) {
        say(R"({"error":"INSTANCE_BAD_ARG","message":"Empty command"})", "[orv_ctrl] empty command");
        return;
    }
    if (words.contains(QStringLiteral("--list"))) {
        say(R"({"result":"INTERACTIVE_HELP","message":"Use 'help' for available commands. Instance discovery is not available inside interactive mode."})",
            "[orv_ctrl] Use 'help' for available commands. Instance discovery is not available inside interactive "
            "mode.");
        return;
    }
    CtrlOptions options;
    if (parseCtrlArguments(QStringList{QStringLiteral("orv_ctrl")} + words, options) != 0) {
        say(R"({"error":"INSTANCE_BAD_ARG"})", "[orv_ctrl] invalid command");
        return;
    }
    const RpcRequest request = buildRpcRequest(options);
    if (request.method.isEmpty()) {
        say(R"({"error":"JSON_RPC_METHOD_NOT_FOUND"})", R"([orv_ctrl] status=0 body={"error":"JSON_RPC_METHOD_NOT_FOUND"})");
        return;
    }
    ++g_requestCounter;
    const QString id =
        QStringLiteral("opc_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(g_requestCounter);
    send(request.method, makeRpcEnvelope(id, request.method, request.params), QJsonValue(id), request.callTimeoutMs);
}

int InteractiveSession::run()
{
    m_connected = connectAutomationSocket(&m_socket, m_instance.port);
    if (!m_connected) {
        say(R"({"error":"JSON_RPC_TRANSPORT_FAILED","message":"Unable to connect interactive WebSocket"})",
            "[orv_ctrl] interactive connection failed");
        return -1;
    }
    QString line;
    for (;;) {
        printOutText(m_connected ? QStringLiteral("orv_ctrl> ") : QStringLiteral("orv_ctrl(disconnected)> "));
        if (!CtrlIo::in().readLineInto(&line))
            break;
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("quit") || line == QLatin1String("exit"))
            break;
        handleLine(line);
    }
    closeAutomationSocket(m_socket, true);
    return 0;
}

} // namespace

int runInteractive(const InstanceRecord& instance, bool json)
{
    InteractiveSession session(instance, json);
    return session.run();
}
