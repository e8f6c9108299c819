// What the offscreen panel and dialog programs share: a QML program signed
// in to one simulator server, expressions evaluated among a document's ids,
// and readable QString failure messages.
#pragma once

#include "dataservice_testsupport.h"
#include "qmlclienttestsupport.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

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

// Starts the program, the simulator with `scenario` and a signed-in data
// service (4 cameras), waits for `ready` and runs the tests.
inline int runSignedInPanelTests(int argc, char** argv, const char* name, const char* scenario,
                                 ClientQmlProgram& program, std::unique_ptr<orvsim::Simulator>& sim,
                                 const std::function<bool()>& ready)
{
    if (!program.start(name))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    sim = orvsim::Simulator::start(scenario);
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    int rc = 3;
    const ::testing::AssertionResult signedIn = signInDataService(sim->httpPort(), 4);
    if (!signedIn)
        fprintf(stderr, "sign-in: %s\n", signedIn.message());
    if (signedIn) {
        if (!waitFor(ready, 15000))
            fprintf(stderr, "the session's data did not arrive\n");
        rc = RUN_ALL_TESTS();
        ZoltDataService::instance()->stop();
    }
    QThreadPool::globalInstance()->waitForDone();
    sim.reset();
    program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}

} // namespace orvtest
