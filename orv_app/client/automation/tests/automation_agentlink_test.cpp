// The agent link against the real OrvProAgent on ports of its own: register
// at start and again after an agent restart, unregister, back-off with short
// delays, the agent's two words, and a foreign certificate refused. The
// agent's standard ports stay held by another listener all the while, as on
// a machine where the suite is installed and its agent runs.
#include "automation/zoltwebsocketclient.h"
#include "automation_peer.h"
#include "childprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

bool portOpen(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(300);
}

// The agent's ports for this test: web, registry, link. Taken from the
// kernel's free ports once per test program and handed to the agent and to
// the link (ORV_AGENT_PORTS), so a running agent on the standard ports
// (9102, 9143, 9184) neither stops the test nor hears from it.
struct TestPorts {
    quint16 web = 0, registry = 0, link = 0;
    QString text() const { return QStringLiteral("%1,%2,%3").arg(web).arg(registry).arg(link); }
};

const TestPorts& testPorts()
{
    static const TestPorts ports = [] {
        TestPorts p;
        // Held together while choosing, so the three differ.
        QTcpServer a, b, c;
        if (a.listen(QHostAddress::LocalHost, 0) && b.listen(QHostAddress::LocalHost, 0) &&
            c.listen(QHostAddress::LocalHost, 0)) {
            p.web = a.serverPort();
            p.registry = b.serverPort();
            p.link = c.serverPort();
        }
        qputenv("ORV_AGENT_PORTS", p.text().toLatin1());
        return p;
    }();
    return ports;
}

// Listeners on the standard ports wherever nothing holds them yet: they
// accept and never answer, as a busy port would.
class StandardPortsHeld {
public:
    StandardPortsHeld()
    {
        for (const quint16 port : {quint16(9102), quint16(9143), quint16(9184)}) {
            auto server = std::make_unique<QTcpServer>();
            if (server->listen(QHostAddress::LocalHost, port))
                m_servers.push_back(std::move(server));
        }
    }
    // No standard port can be taken (we or another program hold it).
    static bool allHeld()
    {
        for (const quint16 port : {quint16(9102), quint16(9143), quint16(9184)}) {
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, port))
                return false;
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
};

// OrvProAgent in the foreground with a private home on the test's ports.
class AgentProcess {
public:
    AgentProcess()
    {
        for (const char* sub : {"home", "config/ZOLT", "data", "run", "install"})
            QDir().mkpath(m_root.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(m_root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The installed programs the agent checks for; never started here.
        for (const char* program : {"install/OrvProClient", "install/AssistPanel"}) {
            QFile exe(m_root.filePath(QString::fromLatin1(program)));
            if (exe.open(QIODevice::WriteOnly))
                exe.write("#!/bin/sh\nexit 0\n");
            exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile ini(m_root.filePath("config/ZOLT/OrvProAgent.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[Install]\nPath=%1\n").arg(m_root.filePath("install")).toUtf8());
    }
    ~AgentProcess() { stop(); }
    QString certificateFile() const { return m_root.filePath("data/ZOLT/OrvProAgent/agent-cert.pem"); }
    QString root() const { return m_root.path(); }

    bool start()
    {
        const TestPorts& ports = testPorts();
        if (ports.web == 0)
            return false;
        AutomationPeer::waitFor([&] { return !portOpen(ports.registry) && !portOpen(ports.link); }, 20000);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_root.filePath("home"));
        env.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        env.insert("XDG_DATA_HOME", m_root.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("run"));
        env.insert("ORV_AGENT_PORTS", ports.text());
        env.remove("DISPLAY");
        env.remove("ORVPROCLIENT_LOG_PATH");
        // Its standard error shows beside the test's.
        if (!m_process.start(QStringLiteral(ORV_TEST_AGENT_BIN), {"-e"}, env))
            return false;
        return AutomationPeer::waitFor(
                   [&] { return !m_process.running() || (portOpen(ports.registry) && portOpen(ports.link)); },
                   20000) &&
               m_process.running();
    }
    void stop()
    {
        if (!m_process.running())
            return;
        m_process.stop(10000);
    }

private:
    QTemporaryDir m_root;
    // Started with fork and exec, which the thread checker follows.
    orvtest::ChildProcess m_process;
};

// A local tool on the registry: lists the instances (trusting the agent's
// certificate only).
QJsonArray listInstances(const QString& certificateFile)
{
    QWebSocket tool;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile file(certificateFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    tls.setCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    tool.setSslConfiguration(tls);
    QString reply;
    QObject::connect(&tool, &QWebSocket::textMessageReceived, [&reply](const QString& text) { reply = text; });
    tool.open(QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(testPorts().registry)));
    if (!AutomationPeer::waitFor([&] { return tool.state() == QAbstractSocket::ConnectedState; }))
        return {};
    tool.sendTextMessage(R"({"method":"instance.list"})");
    AutomationPeer::waitFor([&] { return !reply.isEmpty(); });
    return QJsonDocument::fromJson(reply.toUtf8()).object().value("data").toObject().value("instances").toArray();
}

QStringList instanceIds(const QJsonArray& instances)
{
    QStringList ids;
    for (const QJsonValue& instance : instances)
        ids.append(instance.toObject().value("instanceId").toString());
    return ids;
}

QJsonObject registerMessage(const QString& instanceId)
{
    return {{"method", "register"},
            {"params", QJsonObject{{"instanceId", instanceId},
                                   {"pid", qint64(QCoreApplication::applicationPid())},
                                   {"port", 4242},
                                   {"startedAt", "2026-01-31T08:15:00Z"},
                                   {"automationSecret", "0123456789abcdef0123456789abcdef"},
                                   {"protocolVersion", "1"},
                                   {"readyState", "processReady"},
                                   {"isLoggedIn", false},
                                   {"ip", ""},
                                   {"username", ""},
                                   {"profileGuid", ""}}}};
}

} // namespace

TEST(AgentLink, RegistersReconnectsAndHearsTheAgent)
{
    const StandardPortsHeld held;
    ASSERT_TRUE(StandardPortsHeld::allHeld());
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    ZoltWebSocketClient link;
    bool connected = false;
    ZoltWebSocketClient::Hooks hooks;
    hooks.isLoggedIn = [] { return false; };
    hooks.restoreParam = [] { return QStringLiteral("restore"); };
    hooks.setAgentConnected = [&connected](bool up) { connected = up; };
    link.setHooks(hooks);
    link.setBackoffMs({100, 200, 300, 400, 500});
    link.setAgentCertificateFile(agent.certificateFile());
    QList<int> commands;
    QObject::connect(&link, &ZoltWebSocketClient::agentCommand, [&commands](int c) { commands.append(c); });

    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    link.sendAutomationRegistryMessage(registerMessage(id)); // before open: stored, sent on connect
    link.open();
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return connected; }, 10000));
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return instanceIds(listInstances(agent.certificateFile())).contains(id); },
                                        10000));
    const QJsonObject entry = listInstances(agent.certificateFile()).first().toObject();
    EXPECT_EQ(entry.value("port").toInt(), 4242);
    EXPECT_EQ(entry.value("pid").toInteger(), QCoreApplication::applicationPid());

    // The agent's words: GetApShotDown answers our quit report, MoveToTop a
    // web page's OpenMonitor for our session.
    link.setSid(QStringLiteral("sid-autolink"));
    link.sendMsgToAgent(ZoltWebSocketClient::AP_BOOT_FINISHED);
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return commands.contains(ZoltWebSocketClient::MOVE_AP_TO_TOP); }));
    commands.clear();
    {
        QWebSocket page(QStringLiteral("http://127.0.0.1:8080"));
        QString pageReply;
        QObject::connect(&page, &QWebSocket::textMessageReceived, [&pageReply](const QString& t) { pageReply = t; });
        page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(testPorts().web)));
        ASSERT_TRUE(AutomationPeer::waitFor([&] { return page.state() == QAbstractSocket::ConnectedState; }));
        AutomationPeer::waitFor([] { return false; }, 300); // the boot report reaches the agent first
        page.sendTextMessage(R"({"Method":"OpenMonitor","Sid":"sid-autolink","ServerIP":"127.0.0.1","ServerPort":8080})");
        EXPECT_TRUE(AutomationPeer::waitFor([&] { return commands.contains(ZoltWebSocketClient::MOVE_AP_TO_TOP); }))
            << pageReply.toStdString();
    }
    link.sendMsgToAgent(ZoltWebSocketClient::AP_SHOTDOWN);
    EXPECT_TRUE(AutomationPeer::waitFor([&] { return commands.contains(ZoltWebSocketClient::GET_AP_SHOTDOWN); }));

    // The agent goes away: both links back off, then register again.
    agent.stop();
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return !connected; }));
    AutomationPeer::waitFor([&] { return link.registryAttempts() >= 3; }, 5000);
    EXPECT_GE(link.registryAttempts(), 3);
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return instanceIds(listInstances(agent.certificateFile())).contains(id); },
                                        15000));
    EXPECT_TRUE(AutomationPeer::waitFor([&] { return connected; }, 5000));
    EXPECT_EQ(link.registryAttempts(), 0); // a connection starts the back-off again
    EXPECT_EQ(link.agentAttempts(), 0);

    link.sendAutomationRegistryMessage({{"method", "unregister"}, {"params", QJsonObject{{"instanceId", id}}}});
    EXPECT_TRUE(AutomationPeer::waitFor([&] { return !instanceIds(listInstances(agent.certificateFile())).contains(id); }));

    link.shutdown();
    link.sendAutomationRegistryMessage(registerMessage(id));
    link.sendMsgToAgent(ZoltWebSocketClient::AP_SHOTDOWN);
    AutomationPeer::waitFor([] { return false; }, 500);
    EXPECT_FALSE(instanceIds(listInstances(agent.certificateFile())).contains(id));
}

TEST(AgentLink, ForeignCertificateIsRefused)
{
    const StandardPortsHeld held;
    AgentProcess agent;
    ASSERT_TRUE(agent.start());
    const QString key = agent.root() + "/other-key.pem";
    const QString cert = agent.root() + "/other-cert.pem";
    ASSERT_TRUE(orvtest::ChildProcess::run("openssl",
                                           {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                            cert, "-days", "1", "-subj", "/CN=localhost", "-addext",
                                            "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                                           60000));
    ZoltWebSocketClient link;
    bool connected = false;
    ZoltWebSocketClient::Hooks hooks;
    hooks.setAgentConnected = [&connected](bool up) { connected = up; };
    link.setHooks(hooks);
    link.setBackoffMs({50, 50, 50, 50, 50});
    link.setAgentCertificateFile(cert);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    link.sendAutomationRegistryMessage(registerMessage(id));
    link.open();
    AutomationPeer::waitFor([&] { return link.registryAttempts() >= 3 && link.agentAttempts() >= 3; }, 10000);
    EXPECT_GE(link.agentAttempts(), 3); // every attempt failed and was retried
    EXPECT_FALSE(connected);
    EXPECT_FALSE(instanceIds(listInstances(agent.certificateFile())).contains(id));
}
