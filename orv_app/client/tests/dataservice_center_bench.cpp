// Figures of a Center sign-in through the data service: a generated Center
// (the simulator's `orvsim.generate`) of N servers with M cameras each, with
// or without the servers' channel lists in the Center's quick data, signed in
// through a Center box; timed from the sign-in to `quickDataReady` with every
// channel in `cameraModel`. Also peak resident memory, threads, CPU time of
// the GUI thread and its longest stall (a 10 ms timer's worst lateness).
// Prints figures; nothing here is a pass/fail limit.
//
//   dataservice_center_bench [servers=256] [cameras=64] [lists=0|1]
#include "dataservice_testsupport.h"

#include "processfigures.h"
#include "settings/treemodel.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

using orvtest::statusField;
using orvtest::threadCpuMs;

int main(int argc, char** argv)
{
    const int servers = argc > 1 ? std::atoi(argv[1]) : 256;
    const int cameras = argc > 2 ? std::atoi(argv[2]) : 64;
    const bool lists = argc > 3 && std::atoi(argv[3]) != 0;
    QTemporaryDir home;
    orvtest::usePrivateHome(home);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLT"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvProClient"));
    if (!GlobalData::instance()->createLocalDatabase())
        return 2;
    const std::string script = orvsim::Simulator::simulatorScript();
    const std::string dir = script.substr(0, script.find_last_of('/'));
    const std::string file = home.path().toStdString() + "/center.json";
    const std::string generate = "cd '" + dir + "' && python3 -m orvsim.generate --servers " +
                                 std::to_string(servers) + " --cameras " + std::to_string(cameras) +
                                 (lists ? " --quick-lists" : "") + " > '" + file + "'";
    if (std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "could not generate the scenario\n");
        return 1;
    }
    CArdunAgent::CurlGlobalInit();
    auto sim = orvsim::Simulator::start(file, {}, 300000);
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);

    ZoltDataService* s = ZoltDataService::instance();
    // The GUI thread's stalls: how late a 10 ms timer fires at worst.
    double longestStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0);
        sinceTick.restart();
    });
    const long threads0 = statusField("Threads");
    const long rss0 = statusField("VmRSS");
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    s->setIsFederate(true);
    IFederateBox* box = s->createFederateBox(7);
    uint32_t rc = box ? box->Init(0, "localhost", sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", "") : 1;
    if (rc == 0)
        rc = box->SetNotify(s);
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    if (rc == 0)
        rc = box->AuthLogin(s->nextRequestId(), false, true, login);
    s->setIp(QStringLiteral("localhost"));
    s->setPort(uint(sim->httpsPort("center1")));
    s->setUsername(QStringLiteral("admin"));
    if (rc == 0)
        rc = s->run(false);
    if (rc != 0) {
        std::fprintf(stderr, "sign-in failed: 0x%X\n", rc);
        return 1;
    }
    sinceTick.start();
    probe.start();
    const int total = servers * cameras;
    long peakRss = rss0, peakThreads = threads0;
    double readyMs = -1;
    const auto deadline = t0 + std::chrono::minutes(10);
    while (Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        peakRss = std::max(peakRss, statusField("VmRSS"));
        peakThreads = std::max(peakThreads, statusField("Threads"));
        if (s->quickDataReady() && s->cameraModel()->rowCount() >= total) {
            readyMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            break;
        }
    }
    probe.stop();
    const double guiCpuMs = threadCpuMs() - cpu0;
    std::printf("dataservice_center servers=%d cameras=%d (channels %d), per-server lists in quick data: %s\n",
                servers, cameras, total, lists ? "yes" : "no");
    std::printf("  sign-in to quickDataReady, every channel in cameraModel: %.1f ms (%d rows)\n", readyMs,
                s->cameraModel()->rowCount());
    std::printf("  GUI thread: %.1f ms CPU, longest stall %.1f ms (10 ms probe)\n", guiCpuMs, longestStallMs);
    std::printf("  threads %ld -> peak %ld; resident memory %ld -> peak %ld KiB\n", threads0, peakThreads, rss0,
                peakRss);
    std::fflush(stdout);
    // The process ends here: the figures are out, and tearing a session of
    // this size down is not what is measured.
    std::_Exit(readyMs >= 0 ? 0 : 2);
}
