// Figures of the data operations (prints, times nothing against a bound):
// bookmark.list over 1,000 cached bookmarks of one camera (the data service
// signed in to the simulator's demo server with 1,000 bookmarks on its first
// camera), task.list over 500 tasks of the data service's task list, and the
// longest GUI-thread stall (a 10 ms heartbeat's largest gap) while a server
// export waits on a server that takes 3 s to answer, and while
// schedule.update waits on one that answers its read and its write 2 s late.
#include "benchsupport.h"

#include "automation_data/automationbookmarks.h"
#include "automation_data/automationexports.h"
#include "automation_data/automationschedules.h"
#include "automation_data/automationtasks.h"
#include "serverobjects/qardunchannel.h"
#include "timeline/backgroundtaskobject.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using orvbench::medianMs;

// The demo scenario with `count` bookmarks on channel 1, written into `dir`.
std::string scenarioWithBookmarks(const QTemporaryDir& dir, int count)
{
    std::optional<QJsonObject> root =
        orvbench::readJsonFile(QStringLiteral(ORV_SOURCE_ROOT "/simulator/scenarios/demo.json"));
    if (!root)
        return {};
    QJsonArray servers = root->value("servers").toArray();
    QJsonObject first = servers.at(0).toObject();
    first.insert("bookmarks", QJsonObject{{"1", count}});
    servers.replace(0, first);
    root->insert("servers", servers);
    return orvbench::writeBenchScenario(dir, *root);
}

} // namespace

int main(int argc, char** argv)
{
    orvbench::BenchClient client(argc, argv);
    if (!client.started())
        return 2;
    ZoltDataService* ds = client.ds();

    // task.list over 500 tasks.
    std::vector<BackgroundTaskObject*> tasks;
    for (int i = 0; i < 500; ++i) {
        auto* task = new SystemTaskObject(QStringLiteral("SYS-%1").arg(i), QStringLiteral("Job %1").arg(i),
                                          QStringLiteral("backup"), QDateTime::currentDateTime(), nullptr);
        tasks.push_back(task);
        ds->addBackgroundTask(task);
    }
    std::vector<qint64> taskRuns;
    int listed = 0;
    for (int run = 0; run < 50; ++run) {
        QElapsedTimer clock;
        clock.start();
        listed = automationdata::listTasks(ds, "b", {}).result.value("count").toInt();
        taskRuns.push_back(clock.nsecsElapsed());
    }
    std::printf("task.list over %d tasks: median %.3f ms (50 runs)\n", listed, medianMs(taskRuns));
    for (BackgroundTaskObject* task : tasks) {
        ds->takeBackgroundTask(task);
        delete task;
    }

    // bookmark.list over 1,000 bookmarks.
    const std::string scenario = scenarioWithBookmarks(client.scenarioDir(), 1000);
    if (scenario.empty()) {
        std::printf("bookmark.list: no scenario\n");
        return 1;
    }
    orvsim::Simulator* sim = client.startSignedIn(scenario);
    if (!sim) {
        std::printf("bookmark.list: sign-in failed\n");
        return 1;
    }
    QString entrance;
    for (QArdunChannel* channel : ds->channelTable())
        if (channel->channelName() == QLatin1String("Entrance"))
            entrance = channel->channelID();
    QObject timeline;
    ds->getChannel(entrance)->incTimelineUserCount(&timeline);
    // Marks i at 1700000000 + 60 i seconds.
    const qint64 start = 1'700'000'000'000;
    const qint64 end = start + 1000LL * 60'000;
    QElapsedTimer fill;
    fill.start();
    ds->queryBookmarkInfo(entrance, start, end);
    orvtest::waitFor([&] { return ds->bookmarkCount(entrance) >= 1000; }, 60000);
    std::printf("bookmark cache filled with %d bookmarks in %lld ms (10 pages)\n", ds->bookmarkCount(entrance),
                fill.elapsed());
    std::vector<qint64> readRuns;
    int items = 0;
    for (int run = 0; run < 50; ++run) {
        QElapsedTimer clock;
        clock.start();
        items = automationdata::cachedBookmarkItems(ds, entrance, start, end).size();
        readRuns.push_back(clock.nsecsElapsed());
    }
    std::printf("bookmark.list items over %d cached bookmarks: median %.3f ms (50 runs)\n", items, medianMs(readRuns));
    QAutomationParams params;
    params.insert("startTime", QString::number(start));
    params.insert("endTime", QString::number(end));
    params.insert("channelID", entrance);
    QElapsedTimer call;
    call.start();
    const auto pending = automationdata::queryBookmarks(ds, "b", params);
    std::optional<QJsonObject> answer;
    if (pending.pending)
        pending.pending->onResolved([&answer](const QJsonObject& v) { answer = v; });
    orvtest::waitFor([&] { return answer.has_value(); }, 10000);
    std::printf("bookmark.list call with its refresh: %lld ms, %d items\n", call.elapsed(),
                answer ? answer->value("count").toInt() : -1);

    // The longest GUI-thread stall while a server export waits on a slow server.
    sim->control("POST", "/faults",
                 R"({"kind":"slow","delay":3.0,"path":"/orvpro/recording/v1/func/export","method":"POST","count":1})");
    QAutomationParams server;
    for (const auto& [k, v] : std::initializer_list<std::pair<const char*, QString>>{
             {"channelID", entrance}, {"startTime", "1700000000000"}, {"endTime", "1700000060000"},
             {"dest", "share1"}, {"filePrefix", "clip"}})
        server.insert(QString::fromLatin1(k), v);
    orvbench::Heartbeat heartbeat;
    heartbeat.start();
    QElapsedTimer exportCall;
    exportCall.start();
    const auto exportPending = automationdata::startServerExport(ds, "b", server);
    std::optional<QJsonObject> exported;
    if (exportPending.pending)
        exportPending.pending->onResolved([&exported](const QJsonObject& v) { exported = v; });
    orvtest::waitFor([&] { return exported.has_value(); }, 35000);
    heartbeat.stop();
    std::printf("server export on a 3 s server: answered in %lld ms (%s); longest GUI-thread gap %lld ms over %d "
                "heartbeats of 10 ms\n",
                exportCall.elapsed(), exported ? qPrintable(exported->value("status").toString()) : "no answer",
                heartbeat.longestGapMs(), heartbeat.beats());

    // schedule.update on a slow server: the longest gap between heartbeats.
    QVariantList days;
    for (int d = 0; d < 7; ++d)
        days << QVariantMap{{"name", d}, {"content", QString(288, QLatin1Char(d == 1 ? '1' : '0'))}};
    QString profile;
    const auto made = QObject::connect(ds, &ZoltDataService::scheduleCreated,
                                       [&profile](bool, const QString& guid, const QString&) { profile = guid; });
    ds->createSchedule({{"name", "Bench"}, {"rawScheduleContent", days}});
    orvtest::waitFor([&] { return !profile.isEmpty(); }, 10000);
    QObject::disconnect(made);
    sim->control("POST", "/faults",
                 R"({"kind":"slow","delay":2.0,"path":"/orvpro/cfg/Schedule","count":2})");
    // The same heartbeat, counted afresh.
    heartbeat.start();
    QElapsedTimer updateClock;
    updateClock.start();
    const auto updating =
        automationdata::updateSchedule(ds, "s", QJsonObject{{"profileGuid", profile}, {"name", "Bench 2"}});
    std::optional<QJsonObject> updated;
    if (updating.pending)
        updating.pending->onResolved([&updated](const QJsonObject& v) { updated = v; });
    orvtest::waitFor([&] { return updated.has_value(); }, 20000);
    heartbeat.stop();
    std::printf("schedule.update on a server 2 s late twice: answered in %lld ms (%s), longest GUI-thread stall "
                "%lld ms (10 ms heartbeat)\n",
                updateClock.elapsed(), updated && updated->value("success").toBool() ? "success" : "failed",
                heartbeat.longestGapMs());

    return client.finish();
}
