// What the data-service test programs on the simulator share: the program's
// set-up (private home folders, the client's names, a fresh local database,
// the simulator's certificate authority trusted) and the data service signed
// in through a direct session box.
#pragma once

#include "SimulatorFixture.h"
#include "appstate/globaldata.h"
#include "cardunagent.h"
#include "clienttestsupport.h"
#include "sessionendsupport.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunview.h"
#include "settings/treemodel.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace orvtest {

// Signs the data service in as `user` to the simulator server at `httpPort`
// (its HTTPS port with `useSsl`) and waits until quick data brought
// `cameras` cameras.
inline ::testing::AssertionResult signInDataService(int httpPort, int cameras, const char* user, const char* password,
                                                    int ms = 20000, bool useSsl = false)
{
    ZoltDataService* s = ZoltDataService::instance();
    IFederateBox* box = s->createFederateBox(0);
    if (!box)
        return ::testing::AssertionFailure() << "no session box";
    if (box->Init(0, "127.0.0.1", httpPort, "", useSsl ? 1 : 0, user, password, 0, "", "") != 0 ||
        box->SetNotify(s) != 0)
        return ::testing::AssertionFailure() << "box not initialised";
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    if (const uint32_t code = box->AuthLogin(s->nextRequestId(), true, true, login))
        return ::testing::AssertionFailure() << "sign-in failed " << std::hex << code;
    s->setIp(QStringLiteral("127.0.0.1"));
    s->setPort(uint(httpPort));
    s->setUseSSL(useSsl);
    s->setUsername(QString::fromUtf8(user));
    s->setSessionId(QString::fromStdString(login->auth_sid));
    if (s->run(false) != 0)
        return ::testing::AssertionFailure() << "run failed";
    if (!waitFor([&] { return s->quickDataReady() && s->channelTable().size() == cameras; }, ms))
        return ::testing::AssertionFailure() << s->channelTable().size() << " cameras";
    return ::testing::AssertionSuccess();
}

// The id of the signed-in session's view named `name`, empty when none is.
inline QString viewIdByName(const QString& name)
{
    TreeModel* m = ZoltDataService::instance()->viewModel();
    for (int r = 0; m && r < m->rowCount(); ++r)
        if (auto* v = qobject_cast<QArdunView*>(m->data(r).value<QObject*>()); v && v->viewName() == name)
            return v->viewID();
    return QString();
}

// The id of the signed-in session's camera named `name`, empty when none is.
inline QString channelIdByName(const QString& name)
{
    const auto& table = ZoltDataService::instance()->channelTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.value()->channelName() == name)
            return it.key();
    return QString();
}

inline ::testing::AssertionResult signInDataService(int httpPort, int cameras, int ms = 20000)
{
    return signInDataService(httpPort, cameras, "admin", "admin", ms);
}

// Signs the data service in as administrator to the simulator's Center whose
// HTTPS port is `httpsPort` (a Center session: federated, box kind 7) and
// runs it; then waits until quick data arrived, unless `ms` is 0.
inline ::testing::AssertionResult signInDataServiceToCenter(int httpsPort, int ms = 30000)
{
    ZoltDataService* s = ZoltDataService::instance();
    s->setIsFederate(true);
    IFederateBox* box = s->createFederateBox(7);
    if (!box)
        return ::testing::AssertionFailure() << "no session box";
    if (box->Init(0, "localhost", httpsPort, "", 1, "admin", "admin", 0, "", "") != 0 || box->SetNotify(s) != 0)
        return ::testing::AssertionFailure() << "box not initialised";
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    if (const uint32_t code = box->AuthLogin(s->nextRequestId(), false, true, login))
        return ::testing::AssertionFailure() << "sign-in failed 0x" << std::hex << std::uppercase << code;
    s->setIp(QStringLiteral("localhost"));
    s->setPort(uint(httpsPort));
    s->setUseSSL(true);
    s->setUsername(QStringLiteral("admin"));
    // The Center's sign-in hands back its token, which is the session's sid
    // (and the credential of its centralized servers' URLs).
    s->setSessionId(QString::fromStdString(login->ztoken));
    if (const uint32_t code = s->run(false))
        return ::testing::AssertionFailure() << "run failed 0x" << std::hex << std::uppercase << code;
    if (ms > 0 && !waitFor([&] { return s->quickDataReady(); }, ms))
        return ::testing::AssertionFailure() << "no quick data";
    return ::testing::AssertionSuccess();
}

// The program's home, data, cache and configuration folders inside `home`;
// no hang detection.
inline void usePrivateHome(const QTemporaryDir& home)
{
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("DISABLE_HANG_DETECT", "1");
}

// The start of a benchmark program over the data service: a private home,
// the offscreen platform unless another is set, the application with the
// client's names, the debug and info lines off (they would measure the
// terminal, not the client) and the local database made. Null when the
// database cannot be made. `argc` must outlive the application.
inline std::unique_ptr<QGuiApplication> startQuietBenchClient(int& argc, char** argv, const QTemporaryDir& home)
{
    usePrivateHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    if (!GlobalData::instance()->createLocalDatabase())
        return nullptr;
    return app;
}

// main() of a data-service test program on one simulator scenario; `prepare`
// runs after the set-up, before the tests. Without `trustSimulatorCa` the
// simulator's certificate authority stays unknown (untrusted-server tests).
inline int runDataServiceTests(int argc, char** argv, const char* scenario, std::unique_ptr<orvsim::Simulator>& sim,
                               const std::function<void()>& prepare = {}, bool trustSimulatorCa = true)
{
    QTemporaryDir home;
    usePrivateHome(home);
    qunsetenv("ORVPROCLIENT_DATABASE_NAME");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    ::testing::InitGoogleTest(&argc, argv);
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    CArdunAgent::CurlGlobalInit();
    if (prepare)
        prepare();
    sim = orvsim::Simulator::start(scenario);
    if (trustSimulatorCa) {
        setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
        QSslConfiguration::setDefaultConfiguration(tls);
    } else {
        unsetenv("SSL_CERT_FILE");
    }
    const int rc = RUN_ALL_TESTS();
    // Released boxes and agents finish on their releaser threads, with
    // libcurl; the process must not clean libcurl up or exit under them (a
    // Center session releases one agent per server).
    orvtest::endDataServiceSession();
    sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}

// The simulator's Center scenario with each server object passed through
// `edit`, written as `fileName` into `dir`; its path, or "" when it cannot
// be read or written.
inline std::string centerScenarioWith(const QTemporaryDir& dir, const QString& fileName,
                                      const std::function<void(QJsonObject& server)>& edit)
{
    const std::string script = orvsim::Simulator::simulatorScript();
    QFile file(QString::fromStdString(script.substr(0, script.rfind('/'))) + "/scenarios/center.json");
    if (!dir.isValid() || !file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject scenario = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray servers = scenario["servers"].toArray();
    for (qsizetype i = 0; i < servers.size(); ++i) {
        QJsonObject server = servers[i].toObject();
        edit(server);
        servers[i] = server;
    }
    scenario["servers"] = servers;
    const QString path = dir.filePath(fileName);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(scenario).toJson()) <= 0)
        return {};
    return path.toStdString();
}

// A service of a scenario server's table: one enabled function with its
// capabilities, in the form the server's system information gives it.
inline QJsonObject scenarioService(const QString& function, const QStringList& capabilities)
{
    return QJsonObject{{"functions", QJsonArray{QJsonObject{{"name", function},
                                                            {"status", "enable"},
                                                            {"path", ""},
                                                            {"capability", QJsonArray::fromStringList(capabilities)}}}}};
}

} // namespace orvtest
