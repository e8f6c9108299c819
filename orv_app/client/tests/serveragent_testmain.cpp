// main() of the server-agent tests: a Qt application object for the
// notification thread, libcurl initialised once, one simulator per program.
#include "serveragent_testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdlib>

namespace agenttest {

namespace {
std::unique_ptr<orvsim::Simulator> g_sim;
}

orvsim::Simulator& sim()
{
    return *g_sim;
}

} // namespace agenttest

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CArdunAgent::CurlGlobalInit();
    agenttest::g_sim = orvsim::Simulator::start("demo");
    // Both the REST transport and the notification socket verify the
    // simulator's certificate against its own test authority.
    setenv("SSL_CERT_FILE", agenttest::g_sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(agenttest::g_sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    const int rc = RUN_ALL_TESTS();
    agenttest::g_sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return rc;
}
