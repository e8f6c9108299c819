// Figures of a Center sign-in through the data service: a generated Center
// (the simulator's `orvsim.generate`) of N servers with M cameras each, with
// or without the servers' channel lists in the Center's quick data, signed in
// through a Center box as the sign-in screen does, and timed from the sign-in
// until every camera is routed: quick data ready, every channel in
// `cameraModel`, and the box's camera list of every server complete.
// Also the GUI thread's longest stall (the longest gap between the beats of a
// 5 ms heartbeat timer on it, running from before the sign-in), its CPU time,
// and resident memory and threads before the sign-in, at the end and at peak.
// Prints figures; nothing here is a pass/fail limit.
//
//   orv_center_load_bench [servers=256] [cameras=64] [lists=0|1]
#include "dataservice_testsupport.h"

#include "guistallmeter.h"
#include "processfigures.h"
#include "settings/treemodel.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

using orvtest::statusField;
using orvtest::threadCpuMs;

namespace {

// Cameras the box has routed to their server (by the servers' lids, as the
// generator numbers them).
int routedCameras(IFederateBox* box, int servers)
{
    int n = 0;
    for (int s = 1; s <= servers; ++s) {
        char lid[40];
        std::snprintf(lid, sizeof lid, "%032X", s);
        IFederateBox::ChannelList list;
        if (box->GetCameraList(lid, list))
            n += int(list.size());
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const int servers = argc > 1 ? std::atoi(argv[1]) : 256;
    const int cameras = argc > 2 ? std::atoi(argv[2]) : 64;
    const bool lists = argc > 3 && std::atoi(argv[3]) != 0;
    QTemporaryDir home;
    const auto app = orvtest::startQuietBenchClient(argc, argv, home);
    if (!app)
        return 2;
    // The client makes its settings at start-up, long before a sign-in; made
    // here on first use, their database load and migrations (with the disk's
    // flushes) would be measured as part of the sign-in.
    ZoltSetting::instance();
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
    // The heartbeat: the longest gap between two beats is the longest time
    // the GUI thread did not get back to its event loop.
    orvtest::GuiStallMeter heartbeat;
    const long threads0 = statusField("Threads");
    const long rss0 = statusField("VmRSS");
    long peakRss = rss0, peakThreads = threads0;
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    heartbeat.start();

    // The GUI-thread calls of the sign-in, each timed; the login itself runs on
    // the pool while the GUI thread's loop goes on, as the data service runs it.
    QElapsedTimer call;
    call.start();
    s->setIsFederate(true);
    IFederateBox* box = s->createFederateBox(7);
    uint32_t rc = box ? box->Init(0, "localhost", sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", "") : 1;
    if (rc == 0)
        rc = box->SetNotify(s);
    const double initMs = double(call.nsecsElapsed()) / 1e6;
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    if (rc == 0) {
        QFutureWatcher<uint32_t> watcher;
        QEventLoop signingIn;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &signingIn, &QEventLoop::quit);
        watcher.setFuture(QtConcurrent::run(
            [box, id = s->nextRequestId(), login] { return box->AuthLogin(id, false, true, login); }));
        if (!watcher.isFinished())
            signingIn.exec();
        rc = watcher.result();
    }
    s->setIp(QStringLiteral("localhost"));
    s->setPort(uint(sim->httpsPort("center1")));
    s->setUsername(QStringLiteral("admin"));
    call.restart();
    if (rc == 0)
        rc = s->run(false);
    const double startMs = double(call.nsecsElapsed()) / 1e6;
    if (rc != 0) {
        std::fprintf(stderr, "sign-in failed: 0x%X\n", rc);
        return 1;
    }
    const int total = servers * cameras;
    double readyMs = -1, routedMs = -1;
    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, [&] {
        peakRss = std::max(peakRss, statusField("VmRSS"));
        peakThreads = std::max(peakThreads, statusField("Threads"));
        const double now = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (readyMs < 0 && s->quickDataReady() && s->cameraModel()->rowCount() >= total)
            readyMs = now;
        if (readyMs >= 0 && routedCameras(box, servers) >= total) {
            routedMs = now;
            loop.quit();
        }
    });
    QTimer::singleShot(std::chrono::minutes(10), &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    check.stop();
    const double longestGapMs = heartbeat.stop();
    const double guiCpuMs = threadCpuMs() - cpu0;
    const long threads1 = statusField("Threads");
    const long rss1 = statusField("VmRSS");
    peakRss = std::max(peakRss, rss1);
    peakThreads = std::max(peakThreads, threads1);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0)
        load[0] = load[1] = load[2] = -1;
    std::printf("center_load servers=%d cameras=%d (channels %d), per-server lists in quick data: %s\n", servers,
                cameras, total, lists ? "yes" : "no");
    std::printf("  sign-in to quickDataReady, every channel in cameraModel: %8.3f s (%d rows)\n", readyMs / 1000.0,
                s->cameraModel()->rowCount());
    std::printf("  sign-in to all cameras routed:                          %8.3f s (%d of %d)\n", routedMs / 1000.0,
                routedCameras(box, servers), total);
    std::printf("  GUI thread: longest stall %.1f ms (%d ms heartbeat, %ld beats), %.1f ms CPU\n", longestGapMs,
                heartbeat.beatMs(), heartbeat.beats(), guiCpuMs);
    std::printf("  GUI-thread calls of the sign-in: box set-up %.1f ms, start %.1f ms (login on the pool)\n", initMs,
                startMs);
    std::printf("  threads %ld -> %ld (peak %ld); resident memory %ld -> %ld KiB (peak %ld)\n", threads0, threads1,
                peakThreads, rss0, rss1, peakRss);
    std::printf("  load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::fflush(stdout);
    // The process ends here: the figures are out, and tearing a session of
    // this size down is not what is measured.
    std::_Exit(routedMs >= 0 ? 0 : 2);
}
