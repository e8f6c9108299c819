// Figures of search.faceProfiles (prints, times nothing against a bound):
// the data service signed in to the simulator's Center with ten face
// services (rs1's two, rs2's own and seven more on rs2), one of them silent.
// The call asks them all at once within its timeout; the one-after-another
// form (each service its own request, the next only once the last has
// ended, each bounded by 30000 ms as the services' own requests were) is run
// for comparison through one call per service. The longest GUI-thread stall
// (a 10 ms heartbeat's largest gap) is printed for each.
#include "benchsupport.h"

#include "automation_data/automationfacesearch.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// The Center scenario with seven more face services on rs2's first camera;
// members offer NATS over WebSocket (each reaches its own nats-server).
std::string scenarioWithTenFaceServices(const QTemporaryDir& dir)
{
    return orvtest::centerScenarioWith(dir, QStringLiteral("center-ten-faces.json"), [](QJsonObject& server) {
        if (server.contains("nats"))
            server["nats"] = QJsonObject{{"websocket", true}};
        if (server.value("name").toString() != QLatin1String("rs2"))
            return;
        QJsonArray list = server.value("iva_info_list").toArray();
        const QJsonObject first = list.first().toObject();
        for (int i = 2; i <= 8; ++i) {
            QJsonObject extra = first;
            extra["subj_name"] = QStringLiteral("iva.sub.rs2.face%1").arg(i);
            list.append(extra);
        }
        server["iva_info_list"] = list;
    });
}

// One call's answer and the GUI thread's longest gap while it ran.
struct Run {
    qint64 ms = 0;
    qint64 longestGapMs = 0;
    int answered = 0; // services that answered
};

template <typename Start>
Run measured(Start start)
{
    Run run;
    orvbench::Heartbeat heartbeat;
    heartbeat.start();
    QElapsedTimer clock;
    clock.start();
    run.answered = start();
    run.ms = clock.elapsed();
    heartbeat.stop();
    run.longestGapMs = heartbeat.longestGapMs();
    return run;
}

// search.faceProfiles with `params`, waited for; its successful services.
int call(ZoltDataService* ds, const QAutomationParams& params)
{
    const auto r = automationdata::listFaceProfiles(ds, "b", params);
    std::optional<QJsonObject> answer;
    if (r.pending)
        r.pending->onResolved([&answer](const QJsonObject& v) { answer = v; });
    else
        answer = r.toJson();
    orvtest::waitFor([&] { return answer.has_value(); }, 60000);
    return answer ? answer->value("successfulServiceCount").toInt() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    orvbench::BenchClient client(argc, argv);
    if (!client.started())
        return 2;
    ZoltDataService* ds = client.ds();
    const std::string scenario = scenarioWithTenFaceServices(client.scenarioDir());
    if (scenario.empty())
        return 2;
    orvsim::Simulator* sim = client.startSimulator(scenario);
    setenv("SSL_CERT_FILE", sim->caFile().c_str(), 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sim->caFile())));
    QSslConfiguration::setDefaultConfiguration(tls);
    if (!orvtest::signInDataServiceToCenter(sim->httpsPort("center1")) ||
        !orvtest::waitFor([&] { return ds->getFaceServices().size() == 10; }, 30000)) {
        std::printf("face services not ready: %d\n", int(ds->getFaceServices().size()));
        return 2;
    }
    QStringList subjects;
    for (const QVariant& v : automationdata::flattenFaceServices(ds->getFaceServices()))
        subjects << v.toMap().value("subj_name").toString();
    // The silent one: its server never answers the profile command.
    sim->control("POST", "/ai/faceprofiles",
                 R"({"subject":"iva.sub.rs2.face5","faults":[{"method":"GET","cmd":"/face/profiles","kind":"silent"}]})");

    const Run together = measured([&] {
        QAutomationParams params;
        params.insert("timeout", "3000");
        return call(ds, params);
    });
    std::printf("search.faceProfiles over %d services, one silent, timeout 3000 ms, all at once: answered in %lld ms "
                "(%d answered), longest GUI-thread gap %lld ms (10 ms heartbeat)\n",
                int(subjects.size()), together.ms, together.answered, together.longestGapMs);

    const Run oneByOne = measured([&] {
        int answered = 0;
        for (const QString& subject : subjects) {
            QAutomationParams params;
            params.insert("subjectName", subject);
            params.insert("timeout", "30000");
            answered += std::max(0, call(ds, params));
        }
        return answered;
    });
    std::printf("the same %d services one after another, each bounded by 30000 ms: answered in %lld ms (%d "
                "answered; the simulator gives a silent command up after 20 s), longest GUI-thread gap %lld ms; a "
                "form that blocks the GUI thread for each request stalls it for the whole time\n",
                int(subjects.size()), oneByOne.ms, oneByOne.answered, oneByOne.longestGapMs);

    return client.finish();
}
