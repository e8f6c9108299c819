// Figures of a Center login over many recording servers: a generated Center
// (the simulator's `orvsim.generate`) of N servers with M cameras each, the
// Center box signed in as the data service does, timed from the start to the
// server list, to the one quick-data push and to every camera routed to its
// server (every entity's initial load done); threads and resident memory per
// entity; CPU time of the box's own (GUI) thread and its longest stall, the
// longest turn of its event loop, which turns every 5 ms.
// Prints figures; nothing here is a pass/fail limit.
//
//   orv_center_box_bench [servers=64] [cameras=16]
#include "SimulatorFixture.h"
#include "cardunagent.h"
#include "cfederatebox.h"
#include "processfigures.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

using Clock = std::chrono::steady_clock;

using orvtest::statusField;
using orvtest::threadCpuMs;

namespace {

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class Sink : public IFederateBoxNotify {
public:
    std::atomic<int> lists{0};
    std::atomic<int> quickData{0};
    std::atomic<int> quickDataChannels{0};
    uint32_t OnArdunConnected() override { return 0; }
    uint32_t OnArdunDisconnected() override { return 0; }
    uint32_t OnArdunConnectFail() override { return 0; }
    uint32_t OnFederateBoxDataReady(ArdunAgentData::ArdunServerInfo* info) override
    {
        if (info->notice_reason.type == 23)
            ++lists;
        if (info->notice_reason.type == 2) {
            quickDataChannels = int(info->channel_information.channel_list.size());
            ++quickData;
        }
        return 0;
    }
    uint32_t OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList*) override { return 0; }
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList*) override { return 0; }
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList*) override { return 0; }
    uint32_t OnErrorCode(const FederateErrorRecord*) override { return 0; }
    uint32_t OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj*) override { return 0; }
    uint32_t OnSearchResult(const ArdunAgentData::IvaInfoObj*) override { return 0; }
    uint32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj*) override
    {
        return 0;
    }
    uint32_t OnSidChanged(const ArdunAgentData::DarosTokenData*) override { return 0; }
    uint32_t OnServiceSubjectAdded(const std::string&, const std::string&, const std::string&, bool) override
    {
        return 0;
    }
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice*) override { return 0; }
};

// Every camera routed to its server.
int routedCameras(CFederateBox& box, int servers)
{
    int n = 0;
    for (int s = 1; s <= servers; ++s) {
        char lid[40];
        std::snprintf(lid, sizeof lid, "%032X", s);
        IFederateBox::ChannelList list;
        if (box.GetCameraList(lid, list))
            n += int(list.size());
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int servers = argc > 1 ? std::atoi(argv[1]) : 64;
    const int cameras = argc > 2 ? std::atoi(argv[2]) : 16;
    const std::string script = orvsim::Simulator::simulatorScript();
    const std::string dir = script.substr(0, script.find_last_of('/'));
    const std::string file = "/tmp/orv-center-" + std::to_string(servers) + "x" + std::to_string(cameras) + "-" +
                             std::to_string(getpid()) + ".json";
    const std::string generate = "cd '" + dir + "' && python3 -m orvsim.generate --servers " +
                                 std::to_string(servers) + " --cameras " + std::to_string(cameras) + " > '" + file +
                                 "'";
    if (std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "could not generate the scenario\n");
        return 1;
    }
    CArdunAgent::CurlGlobalInit();
    auto sim = orvsim::Simulator::start(file, {}, 300000);
    std::remove(file.c_str());
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);

    const long threads0 = statusField("Threads");
    const long rss0 = statusField("VmRSS");
    Sink sink;
    auto* box = new CFederateBox;
    const auto t0 = Clock::now();
    const double cpu0 = threadCpuMs();
    uint32_t rc = box->Init(0, "localhost", sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", "");
    if (rc == 0)
        rc = box->SetNotify(&sink);
    if (rc == 0)
        rc = box->AuthLogin(1, false, true, std::make_shared<ArdunAgentData::AuthLoginData>());
    if (rc == 0)
        rc = box->Start(7);
    if (rc != 0) {
        std::fprintf(stderr, "sign-in failed: 0x%X\n", rc);
        return 1;
    }
    const int total = servers * cameras;
    double listMs = -1, quickMs = -1, routedMs = -1;
    long peakRss = rss0, peakThreads = threads0;
    const auto deadline = t0 + std::chrono::minutes(10);
    double longestStallMs = 0;
    while (Clock::now() < deadline) {
        // One turn of the loop: the longest is the box thread's longest stall.
        const auto turn = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longestStallMs = std::max(longestStallMs, ms(Clock::now() - turn));
        QThread::msleep(5);
        peakRss = std::max(peakRss, statusField("VmRSS"));
        peakThreads = std::max(peakThreads, statusField("Threads"));
        if (listMs < 0 && sink.lists.load() > 0)
            listMs = ms(Clock::now() - t0);
        if (quickMs < 0 && sink.quickData.load() > 0)
            quickMs = ms(Clock::now() - t0);
        if (routedMs < 0 && quickMs >= 0 && routedCameras(*box, servers) >= total)
            routedMs = ms(Clock::now() - t0);
        if (routedMs >= 0)
            break;
    }
    const double guiCpuMs = threadCpuMs() - cpu0;
    const long threads1 = statusField("Threads");
    const long rss1 = statusField("VmRSS");
    std::printf("center_load servers=%d cameras=%d (channels %d)\n", servers, cameras, total);
    std::printf("  sign-in to server list:       %9.1f ms\n", listMs);
    std::printf("  sign-in to quick data push:   %9.1f ms (%d channels in it)\n", quickMs,
                sink.quickDataChannels.load());
    std::printf("  sign-in to all cameras routed:%9.1f ms (%d of %d)\n", routedMs,
                routedCameras(*box, servers), total);
    std::printf("  box thread: %.1f ms CPU, longest stall %.1f ms\n", guiCpuMs, longestStallMs);
    std::printf("  entities: %zu; threads %ld -> %ld (peak %ld), %.2f per entity\n", box->AutonomyCount(), threads0,
                threads1, peakThreads, double(threads1 - threads0) / std::max(1, servers));
    std::printf("  resident memory %ld -> %ld KiB (peak %ld), %.1f KiB per entity\n", rss0, rss1, peakRss,
                double(rss1 - rss0) / std::max(1, servers));
    std::fflush(stdout);

    box->Stop();
    QThread releaser;
    releaser.start();
    QObject job;
    job.moveToThread(&releaser);
    IFederateBox* b = box;
    QMetaObject::invokeMethod(
        &job,
        [&b] {
            b->Uninit();
            ReleaseFederateBox(&b);
        },
        Qt::BlockingQueuedConnection);
    releaser.quit();
    releaser.wait();
    FinishFederateBoxReleases();
    QCoreApplication::processEvents();
    sim.reset();
    CArdunAgent::CurlGlobalCleanup();
    return routedMs >= 0 ? 0 : 2;
}
