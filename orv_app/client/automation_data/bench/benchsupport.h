#pragma once
// What the data benchmarks share: their main()'s client, simulator and
// sign-in, scenario files written for them, the median of timed runs and a
// heartbeat on the GUI thread whose longest gap is the longest stall while it
// ran.
#include "dataservice_testsupport.h"

#include "serverautonomy/qardunautonomy.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvbench {

// The JSON object in the file at `path`; nothing when it cannot be read.
inline std::optional<QJsonObject> readJsonFile(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QJsonDocument::fromJson(in.readAll()).object();
}

// `scenario` written into `dir` as bench.json: its path, or "" when it
// cannot be written.
inline std::string writeBenchScenario(const QTemporaryDir& dir, const QJsonObject& scenario)
{
    const QString path = dir.filePath("bench.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(scenario).toJson()) < 0)
        return {};
    return path.toStdString();
}

// The client's NATS link pointed at the port the simulator's `server`
// reports for its NATS service.
inline void useNatsOf(const orvsim::Simulator& sim, const char* server)
{
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(sim.readyJson())).object();
    NatsTiming timing;
    timing.tcpPort = quint16(ready["servers"].toObject()[QLatin1String(server)].toObject()["nats"].toInt());
    QArdunAutonomy::setNatsTiming(timing);
}

// What a data benchmark's main() runs in: the quiet client (a private home,
// the data service, the debug lines off) with libcurl set up, a folder for
// the scenario it writes, and the simulator once started. finish() ends it
// all in the order the releaser threads need; an early return skips that, as
// a failed run may.
class BenchClient {
public:
    BenchClient(int& argc, char** argv) : m_app(orvtest::startQuietBenchClient(argc, argv, m_home))
    {
        if (m_app)
            CArdunAgent::CurlGlobalInit();
    }
    // False when the client's local database could not be made.
    bool started() const { return m_app != nullptr; }
    ZoltDataService* ds() const { return ZoltDataService::instance(); }
    const QTemporaryDir& scenarioDir() const { return m_scenarioDir; }

    // The simulator on `scenario`, owned here.
    orvsim::Simulator* startSimulator(const std::string& scenario)
    {
        m_sim = orvsim::Simulator::start(scenario);
        return m_sim.get();
    }
    // The simulator on `scenario` and the data service signed in as admin to
    // its server with four cameras; `beforeSignIn` first sets up what the
    // client reads at sign-in. Null when the sign-in failed.
    orvsim::Simulator* startSignedIn(const std::string& scenario,
                                     const std::function<void(orvsim::Simulator&)>& beforeSignIn = {})
    {
        orvsim::Simulator* sim = startSimulator(scenario);
        if (beforeSignIn)
            beforeSignIn(*sim);
        return orvtest::signInDataService(sim->httpPort(), 4) ? sim : nullptr;
    }

    // The data service shut down, its released boxes and agents waited for
    // (they finish on their releaser threads, with libcurl), the simulator
    // stopped, libcurl cleaned up; main()'s exit code 0.
    int finish()
    {
        orvtest::endDataServiceSession();
        m_sim.reset();
        CArdunAgent::CurlGlobalCleanup();
        return 0;
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QGuiApplication> m_app;
    QTemporaryDir m_scenarioDir;
    std::unique_ptr<orvsim::Simulator> m_sim;
};

inline double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns.empty() ? 0.0 : double(ns[ns.size() / 2]) / 1e6;
}

// A 10 ms timer on the GUI thread: the largest gap between two of its ticks
// since start().
class Heartbeat {
public:
    Heartbeat()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_beats++ > 0)
                m_longest = std::max(m_longest, m_clock.elapsed());
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_beats = 0;
        m_timer.start(10);
        m_clock.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longestGapMs() const { return m_longest; }
    int beats() const { return m_beats; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    int m_beats = 0;
};

} // namespace orvbench
