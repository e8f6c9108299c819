// What the offscreen panel and dialog programs share: a QML program signed
// in to one simulator server, its cameras by name, expressions evaluated
// among a document's ids, and readable QString failure messages.
#pragma once

#include "dataservice_testsupport.h"
#include "qmlclienttestsupport.h"

#include "serverobjects/qardunchannel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace orvtest {

// An expression in the context `scope` was made in, with `scope` as this.
inline QVariant evalIn(QObject* scope, const QString& expression)
{
    QQmlExpression e(qmlContext(scope), scope, expression);
    const QVariant v = e.evaluate();
    if (e.hasError())
        ADD_FAILURE() << e.error().toString().toStdString();
    return v;
}

// How a panel program signs in and when its session is ready.
struct PanelSession {
    const char* name = nullptr;     // the program's name
    const char* scenario = nullptr; // the simulator's scenario
    // Signs the data service in; the demo administrator with 4 cameras when
    // not set.
    std::function<::testing::AssertionResult(orvsim::Simulator&)> signIn;
    std::function<bool()> ready; // the session's data arrived
    int readyMs = 15000;
    // Without the session's data the tests do not run (the program fails);
    // else they run all the same.
    bool testsNeedReady = false;
    std::function<std::string()> arrived; // what did arrive, for the failure line
};

// Starts the program, the simulator and a signed-in data service, waits for
// the session to be ready and runs the tests.
inline int runPanelTests(int argc, char** argv, ClientQmlProgram& program, std::unique_ptr<orvsim::Simulator>& sim,
                         const PanelSession& session)
{
    if (!program.start(session.name))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    sim = orvsim::Simulator::start(session.scenario);
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    int rc = 3;
    const ::testing::AssertionResult signedIn =
        session.signIn ? session.signIn(*sim) : signInDataService(sim->httpPort(), 4);
    if (!signedIn)
        fprintf(stderr, "sign-in: %s\n", signedIn.message());
    if (signedIn) {
        const bool ready = waitFor(session.ready, session.readyMs);
        if (!ready)
            fprintf(stderr, "the session's data did not arrive%s\n",
                    session.arrived ? (": " + session.arrived()).c_str() : "");
        if (ready || !session.testsNeedReady)
            rc = RUN_ALL_TESTS();
        ZoltDataService::instance()->stop();
    }
    QThreadPool::globalInstance()->waitForDone();
    sim.reset();
    program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}

// Starts the program, the simulator with `scenario` and a signed-in data
// service (4 cameras), waits for `ready` and runs the tests.
inline int runSignedInPanelTests(int argc, char** argv, const char* name, const char* scenario,
                                 ClientQmlProgram& program, std::unique_ptr<orvsim::Simulator>& sim,
                                 const std::function<bool()>& ready)
{
    PanelSession session;
    session.name = name;
    session.scenario = scenario;
    session.ready = ready;
    return runPanelTests(argc, argv, program, sim, session);
}

} // namespace orvtest

namespace paneltest {

// The program and the simulator of a panel program, one each per process.
inline orvtest::ClientQmlProgram g_program;
inline std::unique_ptr<orvsim::Simulator> g_sim;

using orvtest::ds;
using orvtest::idOf;

// Fails the running test on every QML warning the engine reports while it
// lives (type errors, failed bindings and loads of the documents); with
// `document`, only on those of documents whose address contains it.
class QmlWarnings {
public:
    explicit QmlWarnings(const QString& document = QString())
    {
        m_connection = QObject::connect(g_program.engine(), &QQmlEngine::warnings,
                                        [this, document](const QList<QQmlError>& list) {
                                            for (const QQmlError& e : list)
                                                if (document.isEmpty() || e.url().toString().contains(document))
                                                    m_lines << e.toString();
                                        });
    }
    ~QmlWarnings()
    {
        QObject::disconnect(m_connection);
        EXPECT_TRUE(m_lines.isEmpty()) << m_lines.join('\n').toStdString();
    }

private:
    QMetaObject::Connection m_connection;
    QStringList m_lines;
};

// The real main frame in a 1300 x 800 window, as its property `frame`; `url`
// names the scene in messages. Null, and the test failed, when it does not load.
inline std::unique_ptr<QQuickWindow> openMainFrame(const char* url)
{
    QQmlComponent component(g_program.engine());
    component.setData("import QtQuick\nimport QtQuick.Window\n"
                      "Window { width: 1300; height: 800; visible: true\n"
                      "  property alias frame: frame\n  MainFrame { id: frame; anchors.fill: parent } }",
                      QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        ADD_FAILURE() << component.errorString().toStdString();
    return window;
}

} // namespace paneltest
