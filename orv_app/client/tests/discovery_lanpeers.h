// The LAN search's peers inside a test's network namespace: the simulator
// bound to every address there, its servers' probe answers ("lan_probes"),
// and the simulator's finder servers announcing them from 127.0.1.x:
//   127.0.1.1 nas-vodiz  /orventry names "ORV Vodiz"
//   127.0.1.2 nas-pro    /orventry 404, /orvpro/ 200
//   127.0.1.3 nas-center a Center: its /orventry edition and /orvcenter/
//   127.0.1.4 nas-slow   /orventry after 1.5 s, /orvcenter/ 404
//   127.0.1.5 nas-port0  port 0: ignored
//   127.0.1.6 nas-tls    useSsl, names "ORV TLS" over HTTPS only
#pragma once

#include "SimulatorFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace findertest {

// Owns what the peers run on. start() has a fixed order: the simulator comes up first because its
// ports are known only once it runs, and the finder scenario is then written with those ports in
// it. After start() returns false the object can still be destroyed, at whichever step it gave up.
class LanPeers {
public:
    // False when a peer did not start.
    bool start()
    {
        // Leaves the "lan_probes" key out entirely when there are no probes, as for "center1",
        // instead of writing an empty object.
        auto server = [](const char* name, int type, QJsonObject probes) {
            QJsonObject s{{"name", name}, {"type", type}, {"model", "ORV-SIM"}};
            if (!probes.isEmpty())
                s.insert("lan_probes", probes);
            return s;
        };
        auto edition = [](const char* name) {
            return QJsonObject{{"body", QJsonObject{{"fw_display_name", name}}}};
        };
        const QJsonArray servers{
            server("vodiz", 0, {{"orventry", edition("ORV Vodiz")}}),
            server("pro", 0,
                   {{"orventry", QJsonObject{{"status", 404}, {"body", "no"}}},
                    {"orvpro", QJsonObject{{"status", 200}, {"body", "<html></html>"}}}}),
            server("center1", 7, {}),
            server("slow", 0,
                   {{"orventry", QJsonObject{{"delay", 1.5}, {"body", QJsonObject{{"fw_display_name", "ORV Slow"}}}}}}),
            server("tls", 0, {{"orventry", edition("ORV TLS")}}),
        };
        const QString scenario = write(
            "lan.json", QJsonObject{{"name", "lan"},
                                    {"users", QJsonArray{QJsonObject{{"name", "admin"}, {"password", "admin"}}}},
                                    {"servers", servers}});
        sim = orvsim::Simulator::start(scenario.toStdString(), {"--bind", "0.0.0.0"});
        if (!sim)
            return false;
        auto finder = [](const char* address, const char* mac, const char* name, int port, int securePort,
                         int useSsl) {
            return QJsonObject{{"address", address}, {"mac", mac},         {"name", name},  {"port", port},
                               {"securePort", securePort}, {"useSsl", useSsl}, {"model", "TS-SIM"}};
        };
        orvsim::Simulator& s = *sim;
        // "nas-port0" carries the working secure port of "vodiz", so only its port of 0 gives a
        // reason to drop it.
        const QJsonArray finders{
            finder("127.0.1.1", "0A-1B-2C-3D-4E-5F", "nas-vodiz", s.httpPort("vodiz"), s.httpsPort("vodiz"), 0),
            finder("127.0.1.2", "0A-1B-2C-3D-4E-02", "nas-pro", s.httpPort("pro"), s.httpsPort("pro"), 0),
            finder("127.0.1.3", "0A-1B-2C-3D-4E-03", "nas-center", s.httpPort("center1"), s.httpsPort("center1"), 0),
            finder("127.0.1.4", "0A-1B-2C-3D-4E-04", "nas-slow", s.httpPort("slow"), s.httpsPort("slow"), 0),
            finder("127.0.1.5", "0A-1B-2C-3D-4E-05", "nas-port0", 0, s.httpsPort("vodiz"), 0),
            finder("127.0.1.6", "0A-1B-2C-3D-4E-06", "nas-tls", s.httpPort("tls"), s.httpsPort("tls"), 1),
        };
        const QString finderScenario = write("finder.json", QJsonObject{{"finder", QJsonObject{{"servers", finders}}}});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets "-m orvsim.finder" be found in the source tree; the next variable keeps Python from
        // leaving __pycache__ directories there.
        env.insert("PYTHONPATH", ORV_SIM_SOURCE_DIR);
        env.insert("PYTHONDONTWRITEBYTECODE", "1");
        finderServers.setProcessEnvironment(env);
        // Errors go to the test's own stderr, which leaves stdout holding just what the readiness
        // check below reads.
        finderServers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        finderServers.start("python3", {"-m", "orvsim.finder", finderScenario, dir.filePath("requests.jsonl")});
        // Waits up to 10 s for the first output. A process that cannot start, exits early or
        // prints another first line gives false.
        return finderServers.waitForReadyRead(10000) && finderServers.readLine().trimmed() == "ready";
    }
    ~LanPeers()
    {
        // Does nothing when the process never started; otherwise the wait below collects it before
        // the members go.
        finderServers.kill();
        finderServers.waitForFinished(5000);
    }

    // Declared first, so destroyed last: the scenario files outlive both processes.
    QTemporaryDir dir;
    std::unique_ptr<orvsim::Simulator> sim;
    QProcess finderServers;

private:
    // Returns the full path. The file is flushed and closed as f leaves scope, before the caller
    // hands the path to a process.
    QString write(const char* name, const QJsonObject& doc)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(doc).toJson());
        return f.fileName();
    }
};

} // namespace findertest
