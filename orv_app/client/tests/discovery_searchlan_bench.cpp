// LAN search with 256 finder servers (simulator/orvsim/finder.py, one
// generated server per 127.0.x.y) in a network namespace of its own, their
// web-port probes answered by one simulator server bound to every address.
// Replies come in one burst, then spread over 1 s. Prints, per mode: the
// time from startSearching to 256 announced objects (median of 5), replies
// lost by the kernel (UDP RcvbufErrors), the GUI thread's longest stall
// (a 10 ms timer), the most threads, the peak resident size and the receive
// buffer the finder socket was granted. Not a test:
// run by hand (as root, or where user namespaces are allowed).
#include "discovery_netns.h"
#include "discovery/searchlanmanager.h"
#include "finder/serversearcher.h"
#include "finder/serversocket.h"
#include "SimulatorFixture.h"
#include "appstate/globaldata.h"

#include "clienttestsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Finds the counter by name, not by a fixed column: the file holds a line of names and, right
// below it, a line of values with the same prefix. The count is cumulative, so callers subtract
// two readings. Returns -1 when the file, the pair of lines or the column is missing.
long long udpRcvbufErrors()
{
    QFile f("/proc/net/snmp");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        // The colon keeps "UdpLite:" lines from matching.
        if (!lines[i].startsWith("Udp:") || !lines[i + 1].startsWith("Udp:"))
            continue;
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        // Both lists start with the "Udp:" word itself, so an index into the names is also the
        // index of the value.
        const int at = int(names.indexOf("RcvbufErrors"));
        return at >= 0 && at < values.size() ? values[at].toLongLong() : -1;
    }
    return -1;
}

// The key is matched as a line prefix and must include its colon. For "VmHWM:", a line "VmHWM:
// 5120 kB" is cut to "5120 kB" and gives 5120; a unit is dropped, not applied. Returns -1 when no
// line matches.
long long statusField(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).simplified().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string why = findertest::enterNetns(argc, argv);
    if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 77;
    }
    QTemporaryDir home;
    // The paths are redirected before QGuiApplication exists, so whatever looks up its home, data
    // or cache directory from here on lands in the temporary one, which is deleted at exit.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    // Returns the full path. The file is closed when f goes out of scope, so its contents are on
    // disk before the caller hands the path to another process.
    auto write = [&](const char* name, const QJsonObject& doc) {
        QFile f(home.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(doc).toJson());
        return f.fileName();
    };
    const QJsonObject nvr{{"name", "bench"}, {"type", 0}, {"model", "ORV-SIM"},
                          {"lan_probes", QJsonObject{{"orventry", QJsonObject{{"body", QJsonObject{{"fw_display_name", "ORV Bench"}}}}}}}};
    auto sim = orvsim::Simulator::start(
        write("bench.json", QJsonObject{{"name", "bench"}, {"users", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "admin"}}}},
                                        {"servers", QJsonArray{nvr}}})
            .toStdString(),
        {"--bind", "0.0.0.0"});
    if (!sim)
        return 1;

    SearchLanManager* manager = SearchLanManager::instance();
    // objects counts signals while announced holds distinct addresses; the wait below uses the
    // count, the diagnosis uses the set.
    int objects = 0;
    QSet<QString> announced, heard;
    QObject::connect(manager, &SearchLanManager::nasObjectAdded, [&](SearchLanNasObject* o) {
        ++objects;
        announced.insert(o->property("lanIP").toString());
    });
    long long maxThreads = 0;
    qint64 worstStall = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // restart() gives the time since the previous tick, of which 10 ms is the timer's own
        // interval: ticks 250 ms apart count as a stall of 240 ms.
        worstStall = std::max(worstStall, tick.restart() - 10);
        maxThreads = std::max(maxThreads, statusField("Threads:"));
    });

    for (int spread : {0, 1000}) {
        // Every generated server reports the ports of the one simulator, which can answer them all
        // because it is bound to 0.0.0.0.
        const QJsonObject finder{{"finder", QJsonObject{{"spread_ms", spread},
                                                        {"generate", QJsonObject{{"count", 256},
                                                                                 {"port", sim->httpPort()},
                                                                                 {"securePort", sim->httpsPort()}}}}}};
        QProcess servers;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PYTHONPATH", ORV_SIM_SOURCE_DIR);
        servers.setProcessEnvironment(env);
        servers.start("python3", {"-m", "orvsim.finder", write("finder.json", finder), home.filePath("log.jsonl")});
        // The first output of the Python process is taken as the sign that its servers are up;
        // searching earlier could miss replies.
        if (!servers.waitForReadyRead(10000))
            return 1;
        std::vector<qint64> times;
        long long lost = 0;
        int receiveBuffer = 0;
        // Only the stall starts over for each mode. The thread maximum and VmHWM are highs of the
        // whole process, so the second mode's line includes the first mode's.
        worstStall = 0;
        for (int run = 0; run < 5; ++run) {
            objects = 0;
            announced.clear();
            heard.clear();
            const long long before = udpRcvbufErrors();
            // Restarted before the timer starts, so that the idle time since the previous run is
            // not taken for a stall.
            tick.start();
            probe.start();
            QElapsedTimer clock;
            clock.start();
            manager->startSearching();
            if (Zcommon::ServerSearcher* searcher = manager->searcher(); searcher && searcher->socket()) {
                receiveBuffer = searcher->socket()->receiveBufferSize();
                // heard is a set of addresses, so repeated replies from one server count once.
                QObject::connect(searcher, &Zcommon::ServerSearcher::serverProfileReceived, manager,
                                 [&](Zcommon::ServerType, Zcommon::ServerProfile* p) { heard.insert(p->addressText); });
            }
            const bool all = orvtest::waitFor([&] { return objects >= 256; }, 60000);
            // A run that timed out is stored as -1 and sorts to the front: 900, -1, 1000, 950, 980
            // prints a median of 950 and a range of -1..1000. The median itself becomes -1 once
            // three of the five runs fail.
            times.push_back(all ? clock.elapsed() : -1);
            if (!all) {
                // Not heard: every reply of the server lost; heard without an
                // object: its probes failed or never ended.
                QStringList silent;
                for (const QString& a : heard)
                    if (!announced.contains(a))
                        silent << a;
                std::printf("%s run %d: %d objects; %lld servers heard, %lld of them without an object (%s), "
                            "%lld tasks open\n",
                            spread ? "spread" : "burst", run + 1, objects, (long long)heard.size(),
                            (long long)silent.size(), qPrintable(silent.mid(0, 5).join(' ')),
                            (long long)manager->tasks().size());
            }
            // Open probes may finish before the drop counter is read again, so replies lost late
            // in the run are still counted and the next run does not start among leftover tasks.
            orvtest::waitFor([&] { return manager->tasks().isEmpty(); }, 20000);
            probe.stop();
            lost += udpRcvbufErrors() - before;
            manager->stopSearching();
            // Lets events queued by the stop be delivered now, before the next run clears the
            // counters they could touch.
            orvtest::pump(300);
        }
        std::sort(times.begin(), times.end());
        std::printf("%s: 256 objects in %lld ms (median of 5; runs %lld..%lld ms), replies lost %lld, "
                    "GUI longest stall %lld ms, threads at most %lld, peak RSS %lld kB, receive buffer %d bytes\n",
                    spread ? "spread over 1 s" : "one burst", (long long)times[2], (long long)times.front(),
                    (long long)times.back(), lost, (long long)worstStall, maxThreads, statusField("VmHWM:"),
                    receiveBuffer);
        std::fflush(stdout);
        // Each mode starts its own server process from a rewritten finder.json, so the old one has
        // to be gone before the next starts.
        servers.kill();
        servers.waitForFinished(5000);
    }
    GlobalData::instance()->close();
    return 0;
}
