// The request that opens a playback page through the local web plug-in,
// against a secure QWebSocketServer on 127.0.0.1 playing the plug-in with a
// certificate made here: the three messages and their keys, secrets masked
// in the log but sent as they are, nothing sent without connection data,
// an "OpenPlayback" refusal left unanswered, and the error path (untrusted
// certificate, nobody listening) reported and released by the data service.
#include "childprocess.h"
#include "clienttestsupport.h"
#include "dataservice/orvwebsocketclient.h"
#include "dataservice_testsupport.h"
#include "sessionbox/cautonomy.h"
#include "settings/zoltsetting.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSslKey>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Handed to orvtest::runDataServiceTests in main. The cases below never address the simulator
// themselves; their peer is a Companion.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// A self-signed certificate for "localhost" and its key, made by OpenSSL.
struct Identity {
    // A null certificate is the sign of failure: makeIdentity returns an empty Identity when
    // openssl fails, and SetUpTestSuite stops the suite on it.
    QSslCertificate certificate;
    QSslKey key;
    // Kept next to the parsed certificate because installFor hands the client a path, not the
    // certificate itself. The file therefore has to exist for as long as any case runs.
    QString certificateFile;
};

Identity makeIdentity(const QTemporaryDir& dir, const QString& name)
{
    Identity id;
    id.certificateFile = dir.filePath(name + ".crt");
    const QString keyFile = dir.filePath(name + ".key");
    // A child of our own fork (childprocess.h says why not QProcess).
    if (!orvtest::ChildProcess::run("openssl",
                                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                     "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                                     keyFile, "-out", id.certificateFile},
                                    30000))
        return Identity();
    // A file that cannot be opened leaves its member null rather than stopping here; the callers
    // look at the certificate.
    QFile c(id.certificateFile), k(keyFile);
    if (c.open(QIODevice::ReadOnly))
        id.certificate = QSslCertificate(c.readAll(), QSsl::Pem);
    if (k.open(QIODevice::ReadOnly))
        id.key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
    return id;
}

// The plug-in: answers each message with its method ("OpenPlayback" with
// `success`) and keeps what arrived; or, as told, refuses "OpenPlayback",
// closes the connection or goes silent after "Initial".
class Companion : public QObject {
public:
    // Answer and Refuse differ only in the `success` value sent for "OpenPlayback". The other two
    // take effect one step earlier, at "Initial", so with them "OpenPlayback" is never answered.
    enum Behaviour { Answer, Refuse, DropAfterInitial, SilentAfterInitial };
    Companion(const Identity& id, bool success) : Companion(id, success ? Answer : Refuse) {}
    // For DropAfterInitial and SilentAfterInitial m_success becomes true as well, which has no
    // effect as long as the client waits for the answer to "Initial" before it goes on.
    Companion(const Identity& id, Behaviour behaviour) : m_success(behaviour != Refuse), m_behaviour(behaviour)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(id.certificate);
        tls.setPrivateKey(id.key);
        // Concerns only the client's side of the handshake: the companion asks for no client
        // certificate. Whether the client accepts the companion's certificate is decided by the
        // client.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        // Port 0 lets the system choose a free port, so companions can follow each other without
        // clashing. port() gives the chosen one, which a test must read after construction and
        // pass to installFor.
        m_server.listen(QHostAddress::LocalHost, 0);
        // One signal may stand for several waiting connections, hence the loop until
        // nextPendingConnection returns null. The sockets are children of m_server and go away
        // with the companion.
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* s = m_server.nextPendingConnection()) {
                // Counted when the WebSocket handshake is done, before any message. A test can
                // thus tell "connected but said nothing" from "never connected".
                ++connections;
                connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString& text) {
                    // The raw text is kept beside the parsed object so that a test can check the
                    // exact characters sent. Text that is no JSON object still adds an empty entry
                    // to `received`, so each message counts.
                    wire << text;
                    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                    received << m;
                    // The message is recorded before this branch, so a dropped or ignored
                    // "Initial" still counts as one received message in the tests.
                    if (m.value("Method") == "Initial" && m_behaviour == DropAfterInitial) {
                        s->close();
                        return;
                    }
                    if (m.value("Method") == "Initial" && m_behaviour == SilentAfterInitial)
                        return;
                    // The reply repeats the request's method and nothing else; only "OpenPlayback"
                    // gets the extra `success` member.
                    QJsonObject reply{{"Method", m.value("Method")}};
                    if (m.value("Method") == "OpenPlayback")
                        reply.insert("success", m_success);
                    s->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    // These three grow for the life of the companion. A test that reuses one companion for several
    // exchanges has to clear `received` itself, or indexes such as received[1] would point into
    // the first exchange.
    int connections = 0;
    QList<QJsonObject> received;
    QStringList wire;

private:
    // SecureMode makes the server speak TLS, so the constructor sets the certificate and key
    // before it listens.
    QWebSocketServer m_server{"companion", QWebSocketServer::SecureMode};
    bool m_success;
    Behaviour m_behaviour;
};

// The session box: the connection data of every channel is `info` (none
// when `known` is false).
class ConnectBox : public CAutonomy {
public:
    // Held while the lookup reads `known` and copies `info`. The tests fill in both fields before
    // they start an exchange.
    std::mutex m;
    AutonomyConnectInfo info;
    bool known = true;
    // The channel id is ignored. A failed lookup returns a non-zero code and leaves *out
    // untouched; success copies the whole record and returns 0.
    uint32_t GetAutonomyInfoByChannelID(const std::string&, AutonomyConnectInfo* out) override
    {
        std::lock_guard<std::mutex> l(m);
        if (!known)
            return 0xD3100425;
        *out = info;
        return 0;
    }
};

// The values come back in the expected messages: port 8443 with useSSL set appears as ServerPort
// 8443, UseSSL 1 and SSLPort 8443, extraText4 as AuthData. Changing one here means changing the
// expectations and the searches of the log.
AutonomyConnectInfo legacyServer(int type)
{
    AutonomyConnectInfo a;
    a.serverType = type;
    a.host = "10.1.2.3";
    a.port = 8443;
    a.useSSL = true;
    a.name = "nvr-hall";
    a.sid = "sid-6f1c9e2a";
    a.extraText4 = "auth-Zk93b7";
    return a;
}

// Swaps the data service's session box for `box` around each case and points the client at a
// companion through a settings file. The two certificates are made once for the suite, so openssl
// runs only twice.
class WebPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(dir().isValid());
        trusted() = makeIdentity(dir(), "trusted");
        foreign() = makeIdentity(dir(), "foreign");
        ASSERT_FALSE(trusted().certificate.isNull()) << "openssl made no certificate";
        ASSERT_FALSE(foreign().certificate.isNull());
    }
    // A function-local static is built at first use and destroyed at process exit, so the
    // certificate files and app.ini outlast every case.
    static QTemporaryDir& dir()
    {
        static QTemporaryDir d;
        return d;
    }
    static Identity& trusted()
    {
        static Identity i;
        return i;
    }
    static Identity& foreign()
    {
        static Identity i;
        return i;
    }

    void SetUp() override
    {
        // The replaced box is remembered so that TearDown can put it back. The language is set
        // here because the data service and the settings are singletons that carry values from one
        // case to the next; "en" is what makes the first case expect Language "1033".
        real = ds()->replaceFederateBox(&box);
        ZoltSetting::instance()->setPreferLanguage("en");
    }
    void TearDown() override
    {
        // `box` is a member of the fixture and dies with it, so the data service must stop
        // pointing at it first.
        ds()->replaceFederateBox(real);
        ORVWebSocketClient::setInstallationSettingsFile(QString());
    }

    // The installation's settings: the plug-in on `port`, trusting the
    // "trusted" certificate.
    void installFor(quint16 port)
    {
        // The same path is used on each call. Removing the old file first means that no value from
        // an earlier port or case survives.
        const QString ini = dir().filePath("app.ini");
        QFile::remove(ini);
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("WebUiBridge/Port", port);
        s.setValue("WebUiBridge/CertificateFile", trusted().certificateFile);
        // QSettings may delay writing, so the values are forced to disk before the client is told
        // to read the file.
        s.sync();
        ORVWebSocketClient::setInstallationSettingsFile(ini);
    }

    // Works because the clients are QObject children of the data service: a deleted client drops
    // out of the list by itself, and an empty list means that none is left.
    static QList<ORVWebSocketClient*> openClients() { return ds()->findChildren<ORVWebSocketClient*>(); }

    IFederateBox* real = nullptr;
    ConnectBox box;
};

TEST_F(WebPlugin, ThreeStepExchangeSendsTheTablesAndIsReleased)
{
    box.info = legacyServer(9);
    // The companion has to listen before installFor is called, since its port is known only then.
    Companion companion(trusted(), true);
    installFor(companion.port());
    EXPECT_EQ(ORVWebSocketClient::companionUrl(), QUrl(QString("wss://localhost:%1").arg(companion.port())));

    // The log capture and the error spy start before the request, so that nothing said during the
    // exchange is missed.
    orvtest::LogCapture log;
    QSignalSpy errors(ds(), &ZoltDataService::openORVError);
    ds()->openORVPlayback("{5C1F-CAM}-00A1");
    // The client exists as soon as openORVPlayback returns, while the exchange itself needs the
    // event loop. That leaves time to take a guarded pointer to it.
    const QList<ORVWebSocketClient*> clients = openClients();
    ASSERT_EQ(clients.size(), 1);
    QPointer<ORVWebSocketClient> client = clients.front();
    // QPointer turns null when the client is destroyed, which makes it a safe way to watch for the
    // release. The companion lives in this same thread, so both ends advance only while the wait
    // processes events.
    ASSERT_TRUE(orvtest::waitFor([&] { return client.isNull(); }, 10000)) << "the client was not released";
    ASSERT_EQ(companion.received.size(), 3);
    EXPECT_EQ(errors.count(), 0);

    // Whole objects are compared, so an additional member fails as well as a wrong one. socket_id
    // differs from message to message and is therefore compared with itself; its form is checked
    // in the loop further down.
    const QJsonObject init = companion.received[0];
    EXPECT_EQ(init, (QJsonObject{{"Method", "Initial"},
                                 {"socket_id", init.value("socket_id")},
                                 {"EnterMode", 2},
                                 {"Sid", "sid-6f1c9e2a"}}));
    const QJsonObject open = companion.received[1];
    const QString camera = open.value("CameraConfigUrl").toString();
    const QRegularExpressionMatch dc =
        QRegularExpression("^cgi-bin/cameraSettings\\.html\\?_dc=(\\d+)#ua=activeX&$").match(camera);
    ASSERT_TRUE(dc.hasMatch()) << camera.toStdString();
    // 0x80000000 is 2147483648, so the number after "_dc=" has to fit a signed 32-bit integer; the
    // pattern's \d+ already rules out a minus sign.
    EXPECT_LT(dc.captured(1).toLongLong(), 0x80000000LL);
    // The camera URL is put in as received, since its changing number was checked just above.
    // Language "1033" follows from the "en" set in SetUp.
    EXPECT_EQ(open, (QJsonObject{{"Method", "OpenPlayback"},
                                 {"EnterMode", 1},
                                 {"AutoStart", 1},
                                 {"IsTabMode", 1},
                                 {"ServerIP", "10.1.2.3"},
                                 {"ServerPort", 8443},
                                 {"DefServerName", "nvr-hall"},
                                 {"HelpPath", "/cgi-bin/help_activeX"},
                                 {"UseSSL", 1},
                                 {"SSLPort", 8443},
                                 {"Sid", "sid-6f1c9e2a"},
                                 {"SupportLogout", 0},
                                 {"SupportAbout", 0},
                                 {"SupportLanguage", 0},
                                 {"LanguageList", "9999,1033,2052,1028,1029,1030,1031,3082,1036,1040,1041,1042,1045,"
                                                  "1049,1035,1053,1043,1055,1054,1046,1038,1032,1048"},
                                 {"Language", "1033"},
                                 {"LanguageAuto", 0},
                                 {"CamIdx", -1},
                                 {"IsVS", 0},
                                 {"IsFirefox", 0},
                                 {"Firmware", "No Implement"},
                                 {"ShowTip", 0},
                                 {"IExplorer", 0},
                                 {"clsid", "Not use"},
                                 {"zpkgVersion", "No Implement"},
                                 {"socket_id", open.value("socket_id")},
                                 {"AuthData", "auth-Zk93b7"},
                                 {"CameraConfigUrl", camera}}));
    const QJsonObject view = companion.received[2];
    // The channel index is the hexadecimal tail of the channel id: "{5C1F-CAM}-00A1" ends in 00A1,
    // and 0xA1 is 161.
    EXPECT_EQ(view, (QJsonObject{{"Method", "SetView"},
                                 {"socket_id", view.value("socket_id")},
                                 {"Sid", "sid-6f1c9e2a"},
                                 {"channelIdx", 161},
                                 {"view", 1},
                                 {"enterMode", 1}}));

    // A set drops duplicates, so three messages with a repeated socket_id would leave fewer than
    // three entries.
    QSet<QString> ids;
    for (const QJsonObject& m : companion.received) {
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(m.value("socket_id").toString()).hasMatch())
            << m.value("socket_id").toString().toStdString();
        ids << m.value("socket_id").toString();
    }
    EXPECT_EQ(ids.size(), 3) << "every message has its own socket_id";

    const QStringList lines = log.lines();
    EXPECT_EQ(log.count("ORVWebSocketClient sendMsgToAgent action:"), 3);
    // The session id is part of all three messages and so is masked three times; AuthData is part
    // of "OpenPlayback" alone and is masked once.
    EXPECT_EQ(log.count("\"Sid\":\"***\""), 3);
    EXPECT_EQ(log.count("\"AuthData\":\"***\""), 1);
    EXPECT_EQ(log.count("releaseORVWebSocketClient socket:"), 1);
    // Every captured line is searched for the bare values, not only the lines about sent messages,
    // so a secret logged elsewhere during the exchange would fail too.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("sid-6f1c9e2a")) << line.toStdString();
        EXPECT_FALSE(line.contains("auth-Zk93b7")) << line.toStdString();
    }
    EXPECT_TRUE(companion.wire[1].contains("\"AuthData\":\"auth-Zk93b7\"")) << "the wire carries the secrets";
}

// Server type, preferred language and channel id decide four members.
TEST_F(WebPlugin, TypeLanguageAndChannelIdShapeTheMessages)
{
    // `code` is the expected Language, `index` the expected channelIdx; `type`, `language` and
    // `channel` are the input.
    struct Case {
        int type;
        const char* language;
        const char* channel;
        const char* code;
        const char* cameraPath; // empty: no CameraConfigUrl member
        int isVS;
        int index;
    };
    // Types 9 and 10 get a camera page, each its own, and only type 10 sets IsVS. "vi" yields
    // "9999", the first entry of the language list. The channel tail is read as hexadecimal: "12"
    // gives 18, "ffff" gives 65535, and "WXYZ", which holds no hex digits, gives 0.
    const Case cases[] = {
        {9, "pt", "cam-00A1", "1046", "cgi-bin/cameraSettings.html", 0, 161},
        {10, "vi", "cam-WXYZ", "9999", "cgi-bin/surveillance/cameraSettings.html", 1, 0},
        {0, "zh-TW", "cam-ffff", "1028", "", 0, 65535},
        {3, "zh-CN", "12", "2052", "", 0, 18},
    };
    Companion companion(trusted(), true);
    installFor(companion.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        box.info = legacyServer(c.type);
        ZoltSetting::instance()->setPreferLanguage(c.language);
        // One companion serves all four cases, so its list is emptied to keep the indexes 1 and 2
        // below valid.
        companion.received.clear();
        // Created directly on the stack instead of through openORVPlayback, so this loop owns it.
        // The end of the exchange is therefore seen by the finished signal and not by the client's
        // deletion.
        ORVWebSocketClient client(ds());
        QSignalSpy finished(&client, &ORVWebSocketClient::openORVFinished);
        client.open(c.channel, ORVWebSocketClient::companionUrl());
        ASSERT_TRUE(orvtest::waitFor([&] { return finished.count() == 1; }, 10000));
        ASSERT_EQ(companion.received.size(), 3);
        const QJsonObject open = companion.received[1];
        EXPECT_EQ(open.value("Language").toString(), c.code);
        // The default of -1 keeps an absent member from passing as the expected 0.
        EXPECT_EQ(open.value("IsVS").toInt(-1), c.isVS);
        if (*c.cameraPath)
            EXPECT_TRUE(open.value("CameraConfigUrl").toString().startsWith(QString(c.cameraPath) + "?_dc="));
        else
            EXPECT_FALSE(open.contains("CameraConfigUrl"));
        EXPECT_EQ(companion.received[2].value("channelIdx").toInt(-1), c.index);
    }
}

// Without connection data, or with an empty session id, the plug-in hears
// nothing and the client stays open until logout (within its answer time).
TEST_F(WebPlugin, NothingSentWithoutConnectionDataStaysUntilLogout)
{
    struct Case {
        const char* name;
        bool known;
        const char* sid;
    };
    const Case cases[] = {
        {"lookup fails", false, "sid-6f1c9e2a"},
        {"empty sid", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.known = c.known;
        box.info = legacyServer(9);
        box.info.sid = c.sid;
        // A new companion for each case starts with `connections` at 0, so the wait below cannot
        // be satisfied by the previous case.
        Companion companion(trusted(), true);
        installFor(companion.port());
        QSignalSpy errors(ds(), &ZoltDataService::openORVError);
        ds()->openORVPlayback("cam-0001");
        ASSERT_EQ(openClients().size(), 1);
        QPointer<ORVWebSocketClient> client = openClients().front();
        // The client connects even when it has nothing to send. Waiting for that first shows that
        // the silence checked next is not just a connection still being made.
        ASSERT_TRUE(orvtest::waitFor([&] { return companion.connections == 1; }, 10000));
        orvtest::pump(400); // time for a message that must not come
        EXPECT_TRUE(companion.received.isEmpty());
        EXPECT_FALSE(client.isNull()) << "the exchange did not end, so the client is kept";
        EXPECT_EQ(errors.count(), 0);

        // logout runs with no box installed. The box is put back right after it, so the next round
        // and TearDown find the fixture's box in place.
        const IFederateBox* mine = ds()->replaceFederateBox(nullptr);
        ds()->logout();
        ds()->replaceFederateBox(const_cast<IFederateBox*>(mine));
        // Called from the test, not from the event loop: its deferred
        // deletions are delivered here.
        ASSERT_TRUE(orvtest::waitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return client.isNull();
            },
            5000))
            << "logout releases the client";
        EXPECT_TRUE(openClients().isEmpty());
        EXPECT_EQ(errors.count(), 0) << "a release at logout is no error";
    }
    box.known = true;
}

// Each way the exchange can stop short ends it and releases the client: a
// refused "OpenPlayback" (the companion's answer, no error), a companion that
// leaves during the exchange and one that stops answering (both errors).
TEST_F(WebPlugin, RefusalSilenceAndDropEndTheExchange)
{
    struct Case {
        const char* name;
        Companion::Behaviour behaviour;
        int messages; // that reached the companion
        int errors;
    };
    // A refusal comes after two messages, "Initial" and "OpenPlayback", and keeps "SetView" from
    // being sent; being a proper answer, it raises no error. The other two stop after "Initial",
    // so one message arrives and one error is reported.
    const Case cases[] = {
        {"OpenPlayback refused", Companion::Refuse, 2, 0},
        {"companion leaves after Initial", Companion::DropAfterInitial, 1, 1},
        {"companion silent after Initial", Companion::SilentAfterInitial, 1, 1},
    };
    // The answer time is set on the class and applies to all clients, so the former value is kept
    // and restored at the end. 1500 ms lets the silent case run out well inside the 15 s wait.
    const int before = ORVWebSocketClient::answerTimeoutMs();
    ORVWebSocketClient::setAnswerTimeoutMs(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.info = legacyServer(9);
        Companion companion(trusted(), c.behaviour);
        installFor(companion.port());
        QSignalSpy errors(ds(), &ZoltDataService::openORVError);
        ds()->openORVPlayback("cam-0003");
        ASSERT_EQ(openClients().size(), 1);
        QPointer<ORVWebSocketClient> client = openClients().front();
        // Records the order of the signals, which two separate spies could not show. Connecting
        // after openORVPlayback is early enough, as the outcome arrives through the event loop.
        QStringList order;
        QObject::connect(client, &ORVWebSocketClient::openORVError, [&] { order << "error"; });
        QObject::connect(client, &ORVWebSocketClient::openORVFinished, [&] { order << "finished"; });
        ASSERT_TRUE(orvtest::waitFor([&] { return client.isNull(); }, 15000)) << "the client was not released";
        EXPECT_EQ(companion.received.size(), c.messages);
        EXPECT_EQ(errors.count(), c.errors);
        // When there is an error it must come before the finished signal; a refusal gives the
        // finished signal alone.
        EXPECT_EQ(order, c.errors ? QStringList({"error", "finished"}) : QStringList({"finished"}));
        EXPECT_TRUE(openClients().isEmpty());
    }
    ORVWebSocketClient::setAnswerTimeoutMs(before);
}

// A plug-in whose certificate the installation does not trust, and a port
// nobody listens on: openORVError, then openORVFinished, and the data
// service deletes the client.
TEST_F(WebPlugin, UntrustedOrAbsentPluginReportsErrorAndIsReleased)
{
    box.info = legacyServer(10);
    // Presents the "foreign" certificate, while installFor names the "trusted" one for the client,
    // so the TLS check has to fail although the host name matches.
    Companion impostor(foreign(), true);
    const orvsim::RefusingPort closed;
    const quint16 absent = closed.port();
    ASSERT_NE(absent, 0);
    for (const quint16 port : {impostor.port(), absent}) {
        SCOPED_TRACE(port);
        installFor(port);
        QStringList order;
        QSignalSpy errors(ds(), &ZoltDataService::openORVError);
        ds()->openORVPlayback("cam-0002");
        ASSERT_EQ(openClients().size(), 1);
        QPointer<ORVWebSocketClient> client = openClients().front();
        QObject::connect(client, &ORVWebSocketClient::openORVError, [&] { order << "error"; });
        QObject::connect(client, &ORVWebSocketClient::openORVFinished, [&] { order << "finished"; });
        ASSERT_TRUE(orvtest::waitFor([&] { return client.isNull(); }, 10000)) << "the client was not released";
        EXPECT_EQ(errors.count(), 1);
        EXPECT_EQ(order, QStringList({"error", "finished"}));
        // The connection fails before any message, so the session id never reaches a companion
        // with the wrong certificate. In the second round the impostor is not addressed at all and
        // its list stays empty.
        EXPECT_TRUE(impostor.received.isEmpty());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The client's TLS trust is its own setting; the simulator's authority
    // stays out of the default configuration.
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim, {}, false);
}
