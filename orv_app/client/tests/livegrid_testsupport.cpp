/*
 * Carries a live-grid test program from start-up to exit code: program, curl and media engine come
 * up first, then the simulator, the optional sign-in and the readiness wait, and only then the
 * tests. The caller's hooks run at fixed points between these steps. The simulator and engine are
 * handed back through references to shared globals, so tests and hooks can use them while the run
 * lasts.
 */
#include "livegrid_testsupport.h"

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "qmlclienttestsupport.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>
#include <cstdlib>

namespace orvtest {

int runLiveGridTests(int argc, char** argv, const LiveGridProgram& run, ClientQmlProgram& program,
                     std::unique_ptr<orvsim::Simulator>& sim, ZPlayerEngine*& media)
{
    if (run.beforeStart)
        run.beforeStart();
    if (!program.start(run.name))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    media = ZPlayerEngine::startOrReport();
    // Only the program and curl are up at this point, so this early exit undoes just those two.
    if (!media) {
        program.stop();
        CArdunAgent::CurlGlobalCleanup();
        return 2;
    }
    if (run.beforeSimulator)
        run.beforeSimulator();
    sim = orvsim::Simulator::start(run.scenario, run.simulatorArgs);
    // OpenSSL takes its default CA file from this variable; the path is known only once the
    // simulator runs.
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    if (run.qtTrustsCa) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    // Stays 3 if a hook, the sign-in or the readiness wait fails: a failed sign-in clears go,
    // skips the tests and still passes through the whole teardown below.
    int rc = 3;
    bool go = !run.beforeSignIn || run.beforeSignIn();
    if (!go)
        fprintf(stderr, "%s\n", run.notReady);
    if (go && run.signIn) {
        const ::testing::AssertionResult signedIn = signInDataService(sim->httpPort(), run.cameras);
        if (!signedIn)
            fprintf(stderr, "sign-in: %s\n", signedIn.message());
        go = signedIn;
    }
    if (go && run.ready && !waitFor(run.ready, 30000)) {
        fprintf(stderr, "%s\n", run.notReady);
        go = false;
    }
    if (go)
        rc = RUN_ALL_TESTS();
    // Runs even when the tests were skipped, with simulator and engine still alive.
    if (run.afterTests)
        run.afterTests();
    // The session ends before its server goes away.
    endDataServiceSession();
    sim.reset();
    delete media;
    media = nullptr;
    program.stop();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}

} // namespace orvtest

namespace livegridtest {

orvtest::ClientQmlProgram g_program;
std::unique_ptr<orvsim::Simulator> g_sim;
orvtest::ZPlayerEngine* g_media = nullptr;

int runTests(int argc, char** argv, const orvtest::LiveGridProgram& run)
{
    return orvtest::runLiveGridTests(argc, argv, run, g_program, g_sim, g_media);
}

} // namespace livegridtest
