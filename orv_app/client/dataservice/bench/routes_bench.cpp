// Figures of the Center proxy routing: one route refresh of 256 autonomies
// (160 answering, 64 silent, 32 closed ports, all on 127.0.0.1; the answering
// listener runs on a thread of its own) — the GUI-thread time of the refresh
// call, of the whole probe handling, and the time until every autonomy is
// decided; and the redaction rate of maskUrlSecrets over network-log lines.
// Probe time-outs are shortened (printed). Prints figures; times nothing.
#include "dataservice/zoltdataservice.h"
#include "sessionbox/cautonomy.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ArdunAgentData;

namespace {

std::atomic<int> g_decided{0};

class ListBox : public CAutonomy {
public:
    std::vector<AutonomyConnectInfo> list;
    bool GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& out) override
    {
        out = list;
        return true;
    }
    uint32_t GetAutonomyInfo(const std::string& id, AutonomyConnectInfo* info) override
    {
        for (const AutonomyConnectInfo& a : list)
            if (a.lid == id) {
                *info = a;
                return 0;
            }
        return 0xD3000007;
    }
    void SetAutonomyWSOverride(const std::string&, const std::string&) override {}
    void SetAutonomyHttpOverride(const std::string&, const std::string&, int32_t, bool, const std::string&) override {}
};

// A listener that never accepts: the kernel completes the handshakes, no
// byte ever comes back.
int silentListener(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 512);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const int p = s.serverPort();
    s.close();
    return p;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DISABLE_HANG_DETECT", "1");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.startsWith(QLatin1String("[AutonomyProxy] reachable lid=")) ||
            text.startsWith(QLatin1String("[AutonomyProxy] FALLBACK lid=")))
            ++g_decided;
    });

    // The answering listener on its own thread.
    QThread serverThread;
    serverThread.start();
    auto* answering = new QTcpServer;
    answering->moveToThread(&serverThread);
    int answerPort = 0;
    QMetaObject::invokeMethod(
        answering,
        [answering, &answerPort] {
            answering->listen(QHostAddress::LocalHost);
            QObject::connect(answering, &QTcpServer::newConnection, answering, [answering] {
                while (QTcpSocket* s = answering->nextPendingConnection())
                    QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                        if (!s->readAll().contains("\r\n\r\n"))
                            return;
                        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        s->disconnectFromHost();
                        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                    });
            });
            answerPort = answering->serverPort();
        },
        Qt::BlockingQueuedConnection);
    int silentPort = 0;
    const int silentFd = silentListener(silentPort);
    const int closed = closedPort();

    constexpr int kAll = 256, kSilent = 64, kClosed = 32;
    ListBox box;
    for (int i = 0; i < kAll; ++i) {
        AutonomyConnectInfo a;
        a.lid = "LID-" + std::to_string(i);
        a.serverKey = "guid-" + std::to_string(i);
        a.serverName = "server " + std::to_string(i);
        a.host = "127.0.0.1";
        a.port = i < kSilent ? silentPort : i < kSilent + kClosed ? closed : answerPort;
        a.status = 0;
        box.list.push_back(a);
    }
    ZoltDataService* ds = ZoltDataService::instance();
    ds->replaceFederateBox(&box);
    ds->setSessionFlags(true, false, false);
    ds->setIp(QStringLiteral("127.0.0.1"));
    ds->setPort(8443);
    ds->setUseSSL(true);
    ZoltSetting::instance()->setForceAutonomyProxy(false);
    ArdunServerInfo r;
    r.notice_reason.type = int(NoticeType::Server_Info);
    r.system_information.server.client_capability["AUTONOMYPROXY"]["CLIENT_ENABLED"].enabled = true;
    std::thread([&] { ds->OnFederateBoxDataReady(&r); }).join();
    while (!ds->supportAutonomyProxy())
        QCoreApplication::processEvents();
    const ZoltDataService::AutonomyProbeTimings timings{2000, 2200, 500, 2000};
    ds->setAutonomyProbeTimings(timings);

    QElapsedTimer wall;
    wall.start();
    const double cpu0 = threadCpuMs();
    QElapsedTimer call;
    call.start();
    ds->refreshAutonomyRoutes();
    const double refreshMs = call.nsecsElapsed() / 1e6;
    double longestTurn = 0;
    while (g_decided.load() < kAll && wall.elapsed() < 60000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double allMs = wall.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpu0;
    int proxied = 0;
    for (auto it = ds->autonomyRouteTable().cbegin(); it != ds->autonomyRouteTable().cend(); ++it)
        proxied += it.value() ? 1 : 0;
    std::printf("route refresh of %d autonomies (%d silent, %d closed), probe time-out %d ms, retry after %d ms\n", kAll,
                kSilent, kClosed, timings.probeTimeoutMs, timings.retryMs);
    std::printf("  refreshAutonomyRoutes call (GUI thread): %.2f ms\n", refreshMs);
    std::printf("  GUI-thread CPU until all decided: %.1f ms; longest event-loop turn %.2f ms\n", cpuMs, longestTurn);
    std::printf("  all %d decided after %.0f ms (%d proxied)\n", g_decided.load(), allMs, proxied);

    // Redaction of network-log lines.
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("[SEND] https://10.1.%1.7:8443/orvpro/apis/camera_status.cgi?sid=%2&act=get&ch=%3"
                                "&refresh_token=rt%2&client_id=cid&x=%3\r")
                     .arg(i % 250)
                     .arg(QString::number(quint64(i) * 2654435761u, 16))
                     .arg(i);
    qint64 bytes = 0;
    for (const QString& l : lines)
        bytes += l.toUtf8().size();
    QElapsedTimer mask;
    mask.start();
    qint64 kept = 0;
    for (int round = 0; round < 5; ++round)
        for (const QString& l : lines)
            kept += ZoltDataService::maskSecretsInUrl(l).size();
    const double s = mask.nsecsElapsed() / 1e9;
    std::printf("maskUrlSecrets: %d lines x 5, %.1f MB in %.3f s = %.1f MB/s (%lld chars out)\n", int(lines.size()),
                bytes * 5 / 1e6, s, bytes * 5 / 1e6 / s, static_cast<long long>(kept));

    ds->replaceFederateBox(nullptr);
    ds->resetAutonomyRoutes();
    QMetaObject::invokeMethod(answering, [answering] { delete answering; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    ::close(silentFd);
    return 0;
}
