// Figures of the automation searches (prints, times nothing against a bound),
// on the data service signed in to the simulator's "demo_ai" server with two
// more counting services (three deep-search groups on one server):
// search.event over 5,000 recorded events at limits 50 and 500, and
// search.deep over 3 groups of 2,000 rows each (the whole call, then the
// conversion, merge and order of that many rows alone); with the longest
// GUI-thread stall (a 10 ms heartbeat's largest gap) during each.
#include "benchsupport.h"

#include "aiservices/qaiservice.h"
#include "automation_data/automationdeepsearch.h"
#include "automation_data/automationevents.h"
#include "serverobjects/qardunchannel.h"
#include "settings/zoltsetting.h"

#include <QElapsedTimer>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

using orvbench::medianMs;

// (channel, counting service) of the three groups: the scenario's door
// counter and one each on the Parking and the Warehouse, their subjects'
// third fields differing.
const std::pair<const char*, const char*> kGroups[] = {
    {"b99c8455-aabf-5d92-9790-93001326b918", "iva.sub.demo.lc1"},
    {"d5a659ce-fc4f-5867-a8cc-c4687b343018", "iva.sub.box1.lc1"},
    {"de929015-ba22-5351-b950-7f9998ac213f", "iva.sub.box2.lc1"}};

// demo_ai with the two more counters, written into `dir`.
std::string scenarioWithCounters(const QTemporaryDir& dir)
{
    const std::optional<QJsonObject> base =
        orvbench::readJsonFile(QStringLiteral(ORV_SOURCE_ROOT "/simulator/scenarios/demo_ai.json"));
    if (!base)
        return {};
    QJsonArray services = base->value("servers").toArray().at(0).toObject().value("iva_info_list").toArray();
    for (int g = 1; g < 3; ++g)
        services.append(QJsonObject{{"subj_name", kGroups[g].second},
                                    {"type", "CrossLineCounting"},
                                    {"channel_guid", kGroups[g].first},
                                    {"data", QJsonObject{{"ai_service_name", QStringLiteral("Counter %1").arg(g)},
                                                         {"version", "2.4.0"},
                                                         {"status", "enable"},
                                                         {"address", "127.0.0.1"},
                                                         {"app_display_name", "Simulated analyser"},
                                                         {"hardware_info", "CPU"}}}});
    const QJsonObject overlay{{"base", "demo_ai"},
                              {"name", "automationsearch_bench"},
                              {"servers", QJsonArray{QJsonObject{{"name", "nvr1"}, {"iva_info_list", services}}}}};
    return orvbench::writeBenchScenario(dir, overlay);
}

QAutomationParams paramsOf(std::initializer_list<std::pair<const char*, QString>> pairs)
{
    QAutomationParams p;
    for (const auto& [k, v] : pairs)
        p.insert(QString::fromLatin1(k), v);
    return p;
}

// Runs `call` `runs` times, each to its answer: the median and the slowest
// answer, the longest GUI-thread stall over all runs, and the last answer.
struct Figures {
    double medianMs = 0;
    double slowestMs = 0;
    qint64 stallMs = 0;
    QJsonObject last;
};
template <typename Call>
Figures measure(int runs, Call call)
{
    Figures f;
    std::vector<qint64> times;
    orvbench::Heartbeat heartbeat;
    heartbeat.start();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QAutomationBridge::OperationResult r = call();
        std::optional<QJsonObject> answer;
        if (r.pending)
            r.pending->onResolved([&answer](const QJsonObject& v) { answer = v; });
        else
            answer = r.toJson();
        orvtest::waitFor([&] { return answer.has_value(); }, 60000);
        times.push_back(clock.nsecsElapsed());
        f.last = answer.value_or(QJsonObject{});
    }
    heartbeat.stop();
    f.medianMs = medianMs(times);
    f.slowestMs = double(*std::max_element(times.begin(), times.end())) / 1e6;
    f.stallMs = heartbeat.longestGapMs();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    orvbench::BenchClient client(argc, argv);
    if (!client.started())
        return 2;
    ZoltDataService* ds = client.ds();
    const std::string scenario = scenarioWithCounters(client.scenarioDir());
    if (scenario.empty()) {
        std::printf("no scenario\n");
        return 1;
    }
    orvsim::Simulator* sim = client.startSignedIn(scenario, [](orvsim::Simulator& started) {
        orvbench::useNatsOf(started, "nvr1");
        for (const auto& [channel, subject] : kGroups)
            started.control("POST", "/ai/supports",
                            QStringLiteral(R"({"subject":"%1","human_search":{"semantics":true,"condition":false}})")
                                .arg(subject)
                                .toStdString());
    });
    if (!sim) {
        std::printf("sign-in failed\n");
        return 1;
    }

    // search.event: 5,000 motion events over a day, newest first.
    const qint64 day0 = 1'766'966'400'000;
    sim->control("POST", "/event-log",
                 QStringLiteral(R"({"server":"nvr1","generate":{"count":5000,"from_ms":%1,"hours":24}})")
                     .arg(day0)
                     .toStdString());
    for (const char* limit : {"50", "500"}) {
        const Figures f = measure(20, [&] {
            return automationdata::searchEvents(
                ds, "e", paramsOf({{"startTime", QString::number(day0)}, {"endTime", QString::number(day0 + 86'400'000)},
                                   {"category", "surveillance"}, {"limit", limit}}));
        });
        std::printf("search.event limit %s over %lld events: median %.1f ms, slowest %.1f ms (20 calls), %lld items; "
                    "longest GUI-thread stall %lld ms\n",
                    limit, f.last.value("total").toInteger(), f.medianMs, f.slowestMs,
                    f.last.value("count").toInteger(), f.stallMs);
    }

    // search.deep: the three groups' jobs, each asked for 2,000 rows (offset
    // 1,500 + limit 500), all found at once.
    ZoltSetting::instance()->setEnableDeepSearch(true);
    const bool servicesKnown = orvtest::waitFor(
        [&] {
            for (const auto& [channel, subject] : kGroups) {
                QArdunChannel* c = ds->getChannel(QString::fromLatin1(channel));
                auto* ai = c ? qobject_cast<QAiService*>(c->getAiService(QString::fromLatin1(subject))) : nullptr;
                if (!ai || !ai->humanSearchSemantics())
                    return false;
            }
            return true;
        },
        30000);
    if (!servicesKnown) {
        std::printf("search.deep: the counting services did not come\n");
        return 1;
    }
    sim->control("POST", "/ai/deepsearch", R"({"rate":1e9,"matches":2000})");
    QJsonArray scope;
    for (const auto& [channel, subject] : kGroups)
        scope.append(QString::fromLatin1(channel));
    const QString scopeText = QString::fromUtf8(QJsonDocument(scope).toJson(QJsonDocument::Compact));
    const Figures deep = measure(5, [&] {
        return automationdata::deepSearch(
            ds, "d", paramsOf({{"question", "person with a bag"}, {"channelIDs", scopeText}, {"offset", "1500"}, {"limit", "500"}}));
    });
    std::printf("search.deep over 3 groups: median %.1f ms, slowest %.1f ms (5 calls), %lld rows merged, %lld items "
                "answered (%s); longest GUI-thread stall %lld ms\n",
                deep.medianMs, deep.slowestMs, deep.last.value("total").toInteger(), deep.last.value("count").toInteger(),
                qPrintable(deep.last.value("status").toString(deep.last.value("code").toString())), deep.stallMs);

    // The conversion, merge and order of 3 x 2,000 rows of the simulator's
    // form alone.
    std::vector<QJsonArray> jobs(3);
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 2000; ++i)
            jobs[g].append(QJsonObject{{"id", QStringLiteral("j%1-r%2").arg(g).arg(i)},
                                       {"channel_id", QString::fromLatin1(kGroups[g].first)},
                                       {"timestamp", 0},
                                       {"similarity", 0.99 - double(i % 50) / 100},
                                       {"frame_id", QStringLiteral("f%1").arg(i)},
                                       {"thumb_path", QStringLiteral("/thumbs/%1.jpg").arg(i)}});
    std::vector<qint64> convertRuns, sortRuns;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer clock;
        clock.start();
        QList<QJsonObject> items;
        for (int g = 0; g < 3; ++g)
            for (const QJsonValue& row : jobs[g])
                items.append(automationdata::deepSearchItemFromRow(row.toObject(), {}, QString::fromLatin1(kGroups[g].second)));
        convertRuns.push_back(clock.nsecsElapsed());
        clock.restart();
        automationdata::sortDeepSearchItems(items, true);
        sortRuns.push_back(clock.nsecsElapsed());
    }
    std::printf("search.deep rows of 3 x 2,000: conversion and merge median %.2f ms, order median %.2f ms (20 runs)\n",
                medianMs(convertRuns), medianMs(sortRuns));

    return client.finish();
}
