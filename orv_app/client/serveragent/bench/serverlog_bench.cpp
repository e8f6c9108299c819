// Downloads a server-log archive of 1 GiB (or the size given in MiB as the
// first argument) from the simulator into a file and prints the rate and the
// process's peak resident memory. Prints figures; times nothing.
#include "SimulatorFixture.h"
#include "cardunagent.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
    auto sim = orvsim::Simulator::start("demo", {"--no-tls"});
    sim->control("POST", "/agent-ops", "{\"log_archive\":{\"size\":" + std::to_string(mib << 20) + "}}");
    CArdunAgent::CurlGlobalInit();
    IArdunAgent* agent = CreateArdunAgent(0, "127.0.0.1", sim->httpPort(), "", false, "admin", "admin", 0, "", "");
    agent->Connect(0);
    if (agent->Login(1, true, std::make_shared<ArdunAgentData::AuthLoginData>()) != 0) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    QTemporaryDir dir;
    auto record = std::make_shared<ArdunAgentData::ServerLogDownloadData>();
    record->target_folder = dir.path().toStdString();
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = std::chrono::steady_clock::now();
    const uint32_t r = agent->DownloadServerLog(2, record);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const qint64 size = QFileInfo(QString::fromStdString(record->saved_path)).size();
    std::printf("result 0x%08X, %lld bytes in %.2f s: %.1f MB/s; peak RSS before %ld KiB, after %ld KiB\n", r,
                static_cast<long long>(size), seconds, size / seconds / 1e6, before.ru_maxrss, after.ru_maxrss);
    agent->Disconnect();
    ReleaseArdunAgent(&agent);
    return r == 0 && size == (mib << 20) ? 0 : 1;
}
