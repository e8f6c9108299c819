// main() of the session-box tests: a Qt application object (box slots and the
// notification thread need one), libcurl once, one simulator per program
// (the scenario BOXTEST_SCENARIO names, "demo" unless the program says).
#include "sessionbox_testsupport.h"

#include "cardunagent.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef BOXTEST_SCENARIO
#define BOXTEST_SCENARIO "demo"
#endif

namespace boxtest {
namespace {
std::unique_ptr<orvsim::Simulator> g_sim;
}
orvsim::Simulator& sim()
{
    return *g_sim;
}
} // namespace boxtest

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    // The OAuth client the Center scenario's center1 accepts.
    CArdunAgent::SetCenterOAuthClient("0123456789abcdef0123456789abcdef", "fedcba9876543210fedcba9876543210");
    boxtest::g_sim = orvsim::Simulator::start(BOXTEST_SCENARIO);
    setenv("SSL_CERT_FILE", boxtest::g_sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(boxtest::g_sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    const int rc = RUN_ALL_TESTS();
    boxtest::finishBoxReleases();
    boxtest::g_sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
