// The deep-search job set as QML drives it: `dataService.deepSearch` from an
// offscreen QML scene, signed in to the simulator's Center, with targets on
// a camera of each of its recording servers, rs1 ("Front building", managed
// by the Center and reached with the Center's token) and rs2 ("Back yard"),
// each member's own service table reaching its server object: rows handed
// to QML once, the figures, the end, cancel and release, and the
// reconcile of recorded jobs. Intervals are shortened; waits are for
// conditions.
#include "aiservices/qdeepsearchjobset.h"
#include "dataservice_testsupport.h"
#include "deepsearch_testsupport.h"
#include "serverautonomy/qardunautonomy.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
// rs1's Gate camera and rs2's Fence camera, one AI service each, and a target
// without channels; rs2's Yard camera for the service tables.
const char* const kYard = "9448bd0b-04a7-502a-8c92-4211d96783e9";
const char* const kFence = "61ceeb3f-86b0-530c-b81b-418e224f51ea";
const char* const kGate = "7a1e0000-0000-4000-8000-00000000c101"; // rs1 "Front building"
// The "rs2" in these subjects does not tell the server. The channel paired with a subject does:
// threeTargets sends kS1 to the Gate camera on rs1 and kS2 to the Fence camera on rs2.
const char* const kS1 = "iva.sub.rs2.ds1";
const char* const kS2 = "iva.sub.rs2.ds2";
const char* const kS3 = "iva.sub.rs2.ds3";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QJsonObject control(const QJsonObject& body)
{
    return orvtest::deepSearchControl(*g_sim, "POST", body);
}

// Takes the fault's other fields by value, so a case can write them as a braced list and have the
// command added to its own copy.
QJsonObject fault(const char* command, QJsonObject f)
{
    f["command"] = command;
    return f;
}

// The scene only forwards calls and records what the job set emits. "order" keeps the sequence of
// the signals, "subjects" holds each subject once, and rowsClean turns false as soon as a row
// still carries __part. Pushing to a var array raises no change signal, so the tests poll these
// properties and do not wait for notifications.
const char* const kScene = R"(
import QtQuick
Item {
    id: scene
    property var jobs: dataService.deepSearch
    property var ids: []
    property var subjects: []
    property var completions: []
    property var order: []
    property int rowCount: 0
    property bool rowsClean: true
    function start(targets, body, type) { return jobs.startSearch(targets, body, type) }
    function cancel() { jobs.cancelAll() }
    function release() { jobs.releaseAll() }
    function reconcile() { jobs.reconcile() }
    function clear() { ids = []; subjects = []; completions = []; order = []; rowCount = 0 }
    Connections {
        target: scene.jobs
        function onPartsArrived(rows, subject) {
            for (var i = 0; i < rows.length; ++i) {
                scene.ids.push(rows[i].id)
                if (rows[i].__part !== undefined)
                    scene.rowsClean = false
            }
            scene.rowCount += rows.length
            if (scene.subjects.indexOf(subject) < 0)
                scene.subjects.push(subject)
            scene.order.push("parts")
        }
        function onSearchCompleted(hadError, errorCode) {
            scene.completions.push([hadError, errorCode])
            scene.order.push("completed")
        }
        function onGenerationChanged() { scene.order.push("generation") }
        function onStateChanged() { scene.order.push("state") }
    }
}
)";

// The sign-in is done once for the suite. The engine, the scene, the timings and the stored
// records are renewed for each case, while the job set belongs to the data service and carries on
// between cases, its generation counter included.
class DeepSearchSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
        // Both servers' cameras, once the servers are signed in.
        ASSERT_TRUE(orvtest::waitFor(
            [] {
                for (const QString& ch : {QString(kGate), QString(kFence)}) {
                    auto* a = qobject_cast<QArdunAutonomy*>(ds()->getAutonomyByChannelID(ch));
                    // A missing server object and an empty sid both count as not ready yet, and
                    // the wait goes on.
                    if (!a || a->sid().isEmpty())
                        return false;
                }
                return true;
            },
            30000));
    }
    void SetUp() override
    {
        // The cases compare exact numbers of received commands, so what an earlier case left in
        // the simulator must not be counted again.
        orvtest::deepSearchControl(*g_sim, "DELETE");
        saveDeepSearchJobRecords({});
        DeepSearchTimings& t = deepSearchTimings();
        // Starts from the defaults, so values not set below, commandTimeoutMs among them, do not
        // carry over from another case.
        t = DeepSearchTimings();
        t.pollFastMs = 80;
        t.pollSlowMs = 200;
        t.fastPollWindowMs = 500;
        t.backoffBaseMs = 40;
        t.releaseGraceMs = 5000;
        m_set = qobject_cast<QDeepSearchJobSet*>(ds()->deepSearchObject());
        ASSERT_TRUE(m_set);
        m_engine = std::make_unique<QQmlEngine>();
        // Has to come before the component is created: the scene's "jobs" property looks up
        // dataService while it is being built.
        m_engine->rootContext()->setContextProperty("dataService", ds());
        QQmlComponent component(m_engine.get());
        // The scene comes from the string. The URL only gives it a name for error messages and a
        // base for relative paths.
        component.setData(kScene, QUrl("qrc:/deepsearch_scene.qml"));
        m_scene.reset(component.create());
        ASSERT_TRUE(m_scene) << component.errorString().toStdString();
    }
    void TearDown() override
    {
        // Jobs are released while the scene still exists, and the timings return to their defaults
        // only after the wait for the job objects.
        m_set->releaseAll();
        // Every job deleted and gone before the next case.
        orvtest::waitFor([&] { return noJobObjects(); }, 10000);
        // The scene was created by the engine and must be destroyed before it.
        m_scene.reset();
        m_engine.reset();
        deepSearchTimings() = DeepSearchTimings();
    }
    static QString rs1() { return kGate; }
    static QString rs2() { return kFence; }
    // Deferred deletions run only in a running event loop; the test has none.
    bool noJobObjects() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Looks at the children and not at jobs(), because a released job leaves jobs() at once
        // but remains a child of the set until it is deleted.
        return m_set->findChildren<QDeepSearchJob*>().isEmpty();
    }
    QVariant scene(const char* name) const { return m_scene->property(name); }
    int rowCount() const { return scene("rowCount").toInt(); }
    QVariantList completions() const { return scene("completions").toList(); }
    QStringList order() const { return scene("order").toStringList(); }
    // Goes through the scene's own function, so targets and body take the route they take from
    // QML. Untyped QML functions take and return QVariant, which is why each argument is wrapped
    // as one. Returns the generation that startSearch gave.
    double start(const QVariantList& targets, const QVariantMap& body, const QString& type = "semantics")
    {
        QVariant gen;
        EXPECT_TRUE(QMetaObject::invokeMethod(m_scene.get(), "start", Q_RETURN_ARG(QVariant, gen),
                                              Q_ARG(QVariant, targets), Q_ARG(QVariant, body), Q_ARG(QVariant, type)));
        return gen.toDouble();
    }
    // A failed ASSERT here ends only this helper. The calling test carries on with the failure
    // recorded.
    void call(const char* method) { ASSERT_TRUE(QMetaObject::invokeMethod(m_scene.get(), method)); }
    // Three targets make two jobs, one on each server, because the last has no channels. Totals
    // expected in the cases are therefore twice the figure for one server.
    QVariantList threeTargets() const
    {
        return {QVariantMap{{"subject", kS1}, {"channelIDs", QStringList{rs1()}}},
                QVariantMap{{"subject", kS2}, {"channelIDs", QStringList{rs2()}}},
                QVariantMap{{"subject", kS3}, {"channelIDs", QStringList{}}}};
    }
    // Job ids each engine ("server|subject") still keeps, all engines.
    int jobsLeftOnServers() const
    {
        int n = 0;
        const QJsonObject left = orvtest::deepSearchJobsLeft(*g_sim);
        // Adds up the lists under all keys, so 0 means that no engine on either server still holds
        // a job.
        for (auto it = left.begin(); it != left.end(); ++it)
            n += int(it.value().toArray().size());
        return n;
    }
    // Filters the simulator's own log, so the counts tell what arrived at the servers and not what
    // the client believes it sent.
    QJsonArray received(const char* command) const
    {
        QJsonArray out;
        for (const QJsonValue& v : orvtest::deepSearchReceived(*g_sim))
            if (v["command"].toString() == command)
                out.append(v);
        return out;
    }

    // Borrowed from the data service, so a case releases its jobs but does not delete the set.
    QDeepSearchJobSet* m_set = nullptr;
    // Declared before the scene, so that if TearDown did not get to reset them, the members'
    // reverse order of destruction would still remove the scene first.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_scene;
};

// Each member's own service table reaches its server object in a Center
// session (the Center's list names neither NATS nor the AI commands).
TEST_F(DeepSearchSetTest, EachMemberServerObjectGetsItsOwnServiceTable)
{
    for (const char* channel : {kGate, kYard}) {
        // The service tables can arrive some time after the sign-in, so the first question is
        // repeated until it is answered with yes.
        EXPECT_TRUE(orvtest::waitFor(
            [&] { return ds()->isServiceSupportedByChannelID(channel, "nats", "nats", "nats_server"); }, 20000))
            << channel;
        // Asks the member's server object directly as well, so the answer cannot come only from
        // the data service's lookup by channel.
        auto* member = qobject_cast<QArdunAutonomy*>(ds()->getAutonomyByChannelID(channel));
        ASSERT_TRUE(member) << channel;
        EXPECT_TRUE(member->isServiceSupported("nats", "nats", "nats_server")) << channel;
    }
    // An unknown capability has to be refused. Without this check, an implementation that says yes
    // to everything would pass.
    EXPECT_FALSE(ds()->isServiceSupportedByChannelID(kGate, "nats", "nats", "no_such_capability"));
}

TEST_F(DeepSearchSetTest, OneSearchRunsAJobPerTargetAndLeavesNoJobOnTheServer)
{
    // 30 matches against a limit of 20 make both jobs stop at their limit, which is what sets
    // truncated below.
    control({{"matches", 30}, {"rate", 300}});
    // Only the difference is checked later, since earlier cases have already raised the counter.
    const double before = m_set->generation();
    const QVariantMap body{{"limit", 20}, {"start_time", 1700000000000.0}, {"end_time", 1700003600000.0},
                           {"question", "a man in red"}};
    const double gen = start(threeTargets(), body);
    EXPECT_EQ(before + 1, gen);
    // Both signals are emitted inside startSearch, the new generation first, so QML can discard
    // the old search's data before it reads the new state.
    EXPECT_EQ((QStringList{"generation", "state"}), order().mid(0, 2));
    EXPECT_EQ(2, m_set->jobs().size()) << "the target without channels is skipped";
    EXPECT_TRUE(m_set->searching());
    ASSERT_TRUE(orvtest::waitFor([&] { return !completions().isEmpty(); }, 30000));
    // The code reaches QML as a double, which holds the full unsigned 32-bit range exactly.
    EXPECT_EQ((QVariantList{false, 0.0}), completions()[0].toList());
    EXPECT_EQ(40, rowCount()) << "20 of 30 matches on each server";
    const QStringList ids = scene("ids").toStringList();
    EXPECT_EQ(40, QSet<QString>(ids.begin(), ids.end()).size()) << "each row once";
    EXPECT_TRUE(scene("rowsClean").toBool()) << "rows reach QML without the buffer's part tag";
    QStringList subjects = scene("subjects").toStringList();
    subjects.sort();
    EXPECT_EQ((QStringList{kS1, kS2}), subjects);
    EXPECT_FALSE(m_set->searching());
    EXPECT_EQ(40, m_set->resultCount());
    EXPECT_EQ(100, m_set->progress());
    EXPECT_TRUE(m_set->truncated());
    EXPECT_TRUE(m_set->hasQueryRange());
    EXPECT_EQ(1700000000000.0, m_set->queryStart());
    EXPECT_EQ(1700003600000.0, m_set->queryEnd());
    EXPECT_TRUE(m_set->hasScannedRange());
    EXPECT_EQ(1700000000000.0, m_set->scannedFrom());
    EXPECT_EQ(1700003600000.0, m_set->scannedUntil());
    // One create on each server with the body and the target's channels.
    const QJsonArray creates = received("create");
    ASSERT_EQ(2, creates.size());
    QStringList servers;
    for (const QJsonValue& c : creates) {
        servers << c["server"].toString();
        const QJsonObject b = c["body"].toObject();
        EXPECT_EQ("a man in red", b["question"].toString().toStdString());
        EXPECT_EQ(20, b["limit"].toInt());
        // The target's channelIDs travel under the key "guids", and each server receives only the
        // channels of its own target.
        EXPECT_EQ(QJsonArray{c["subject"] == kS1 ? rs1() : rs2()}, b["guids"].toArray());
    }
    servers.sort();
    EXPECT_EQ((QStringList{"rs1", "rs2"}), servers) << "the search spans both servers of the Center";
    // Nothing has called release here: the jobs are deleted on the servers because the search has
    // ended.
    EXPECT_TRUE(orvtest::waitFor([&] { return jobsLeftOnServers() == 0; }, 10000)) << "both jobs deleted";
    // Checked again after the deletions, so a second completion caused by them would be noticed.
    EXPECT_EQ(1, completions().size());
}

TEST_F(DeepSearchSetTest, FiguresFollowTheJobsWhileTheyRun)
{
    // rs2's job ends early; rs1's runs on for a while.
    control({{"matches", 600}, {"rates", QJsonObject{{kS1, 300}, {kS2, 6000}}}});
    int checked = 0, mixed = 0, mismatches = 0;
    // Works out the expected figures from the jobs at each stateChanged and compares them with the
    // set's own, so a figure that lags behind its signal counts as a mismatch. Connected before
    // the start so that the first signals are covered too.
    QObject::connect(m_set, &QDeepSearchJobSet::stateChanged, m_scene.get(), [&] {
        const auto jobs = m_set->jobs();
        if (jobs.isEmpty())
            return;
        double sum = 0;
        bool anyScanned = false;
        qint64 from = 0, until = 0;
        int ended = 0;
        for (QDeepSearchJob* j : jobs) {
            // Relies on the order of the enum: states from Finished upwards count as ended.
            const bool done = j->state() >= QDeepSearchJob::Finished;
            ended += done;
            sum += done ? 100 : j->status().progress;
            const DeepSearchJobStatus& s = j->status();
            if (s.hasScannedFrom && s.hasScannedUntil) {
                // The common range is the overlap: the latest start and the earliest end. Jobs
                // that scanned 10 to 50 and 20 to 40 give 20 to 40. A job lacking either end is
                // left out.
                from = anyScanned ? std::max(from, s.scannedFrom) : s.scannedFrom;
                until = anyScanned ? std::min(until, s.scannedUntil) : s.scannedUntil;
                anyScanned = true;
            }
        }
        ++checked;
        // Progress is the plain mean over the jobs, with an ended one counted as 100: one ended
        // and one at 30 give (100 + 30) / 2 = 65.
        mismatches += std::abs(m_set->progress() - sum / jobs.size()) > 1e-9;
        mismatches += m_set->hasScannedRange() != anyScanned;
        if (anyScanned)
            mismatches += m_set->scannedFrom() != double(from) || m_set->scannedUntil() != double(until);
        // With one of two jobs ended the mean is at least 50. Asking for more than 50 makes sure
        // that the other job has made progress of its own.
        if (ended == 1 && m_set->progress() > 50 && m_set->progress() < 100)
            ++mixed;
    });
    start(threeTargets(), {{"start_time", 1700000000000.0}, {"end_time", 1700003600000.0}});
    ASSERT_TRUE(orvtest::waitFor([&] { return !completions().isEmpty(); }, 30000));
    // The lambda refers to local variables of this test, and the release in TearDown changes the
    // state again, so it must be disconnected before the function returns.
    QObject::disconnect(m_set, &QDeepSearchJobSet::stateChanged, m_scene.get(), nullptr);
    // Guards against an empty success: without enough signals, zero mismatches would prove
    // nothing.
    EXPECT_GT(checked, 5);
    EXPECT_EQ(0, mismatches);
    EXPECT_GT(mixed, 0) << "a finished job counts 100 beside one still running";
    EXPECT_EQ(1200, rowCount());
}

TEST_F(DeepSearchSetTest, AFailedJobEndsTheSearchWithItsUnsignedCode)
{
    // Four failures use up the retry rule for this code, 0xC0040C21: the first try and three
    // retries. With fewer, the job would recover and the search would end without an error.
    control({{"matches", 10},
             {"faults", QJsonArray{fault("create", {{"subject", kS1}, {"code", 3221490721.0}, {"times", 4}})}}});
    start(threeTargets(), {});
    ASSERT_TRUE(orvtest::waitFor([&] { return !completions().isEmpty(); }, 30000));
    // Read as a signed 32-bit number, the code would arrive as -1073476575.
    EXPECT_EQ((QVariantList{true, 3221490721.0}), completions()[0].toList());
    EXPECT_EQ(10, rowCount()) << "the other server's rows stay delivered";
    EXPECT_EQ(1, completions().size());
}

TEST_F(DeepSearchSetTest, ASearchWithoutUsableTargetsEndsAtOnce)
{
    // Each target is unusable for a different reason: the first has no channels and the second has
    // no subject.
    const double gen = start({QVariantMap{{"subject", kS3}, {"channelIDs", QStringList{}}},
                              QVariantMap{{"subject", ""}, {"channelIDs", QStringList{rs1()}}}},
                             {});
    EXPECT_EQ(gen, m_set->generation());
    // No event loop has run since the call, so the completion too is emitted inside startSearch,
    // before the caller has the returned generation.
    EXPECT_EQ((QStringList{"generation", "state", "completed"}), order());
    // The end is reported as an error, but with code 0, since no server was asked.
    EXPECT_EQ((QVariantList{true, 0.0}), completions()[0].toList());
    EXPECT_FALSE(m_set->searching());
    // Gives queued work a pass of the event loop before the log is checked for creates.
    QCoreApplication::processEvents();
    EXPECT_TRUE(received("create").isEmpty());
}

TEST_F(DeepSearchSetTest, CancelAllKeepsTheRowsAndEndsOnceTheServersStop)
{
    // Far more matches than can arrive during the test, so the search can only end through the
    // cancel. The delay leaves time between the request and the server's stop.
    control({{"matches", 100000}, {"rate", 200}, {"cancel_delay", 0.3}});
    start(threeTargets(), {});
    ASSERT_TRUE(orvtest::waitFor([&] { return rowCount() >= 20; }, 20000));
    call("cancel");
    const int atCancel = rowCount();
    ASSERT_TRUE(orvtest::waitFor([&] { return !completions().isEmpty(); }, 20000));
    EXPECT_EQ((QVariantList{false, 0.0}), completions()[0].toList());
    // Rows may still arrive between the cancel and the end, and they are kept, so the count may
    // grow but not shrink.
    EXPECT_GE(rowCount(), atCancel);
    EXPECT_LT(rowCount(), 200000);
    EXPECT_EQ(double(rowCount()), m_set->resultCount());
    EXPECT_EQ(2, received("cancel").size());
    // Unlike after a release, the jobs stay in the set after a cancel and can still be asked for
    // their status.
    for (QDeepSearchJob* j : m_set->jobs())
        EXPECT_EQ("cancelled", j->status().status.toStdString());
}

TEST_F(DeepSearchSetTest, ReleaseAllDetachesAndAnEmptySetEmitsNothing)
{
    control({{"matches", 100000}, {"rate", 100}});
    start(threeTargets(), {});
    // Waits for rows and polls, so that the release meets jobs that are running on the servers and
    // not ones still being created.
    ASSERT_TRUE(orvtest::waitFor([&] { return rowCount() > 0 && received("poll").size() >= 2; }, 20000));
    call("release");
    // The set is empty as soon as the call returns. The deletions on the servers and of the job
    // objects follow later, which is why those checks wait.
    EXPECT_FALSE(m_set->searching());
    EXPECT_EQ(0, m_set->resultCount());
    EXPECT_TRUE(m_set->jobs().isEmpty());
    EXPECT_EQ("state", order().last().toStdString());
    EXPECT_TRUE(orvtest::waitFor([&] { return jobsLeftOnServers() == 0; }, 10000)) << "deleted on both servers";
    EXPECT_TRUE(orvtest::waitFor([&] { return noJobObjects(); }, 10000))
        << "job objects deleted after their release";
    const QStringList before = order();
    call("release");
    QCoreApplication::processEvents();
    EXPECT_EQ(before, order()) << "nothing emitted on an empty set";
    EXPECT_TRUE(completions().isEmpty()) << "a released search never completes";
}

TEST_F(DeepSearchSetTest, StartSearchReleasesThePreviousSearch)
{
    control({{"matches", 100000}, {"rate", 100}});
    const double first = start(threeTargets(), {});
    ASSERT_TRUE(orvtest::waitFor([&] { return received("create").size() == 2 && rowCount() > 0; }, 20000));
    // The ids are collected now because the next start takes these jobs out of the set.
    QStringList firstJobs;
    for (QDeepSearchJob* j : m_set->jobs())
        firstJobs << j->jobId();
    control({{"matches", 5}});
    const double second = start(threeTargets(), {});
    // The release inside startSearch does not raise the generation by itself; a new search adds
    // exactly one.
    EXPECT_EQ(first + 1, second);
    ASSERT_TRUE(orvtest::waitFor([&] { return completions().size() == 1; }, 20000));
    EXPECT_EQ((QVariantList{false, 0.0}), completions()[0].toList()) << "the second search's end only";
    // The set counts only the second search, 5 matches from each server. The scene's rowCount
    // would still include rows of the first.
    EXPECT_EQ(10, m_set->resultCount());
    QStringList deleted;
    for (const QJsonValue& v : received("delete"))
        deleted << v["cmd"].toString();
    for (const QString& id : firstJobs)
        EXPECT_TRUE(deleted.join(' ').contains(id)) << id.toStdString();
    EXPECT_TRUE(orvtest::waitFor([&] { return jobsLeftOnServers() == 0; }, 10000));
}

// ---- reconcile ----

QJsonObject record(const QString& ch, const QString& subj, const QString& job, qint64 ts)
{
    // JSON numbers are doubles. Millisecond times are far below 2 to the power of 53, so the
    // conversion loses nothing.
    return {{"ch", ch}, {"subj", subj}, {"job", job}, {"ts", double(ts)}};
}

TEST_F(DeepSearchSetTest, ReconcileDeletesOurListedJobsAndDropsTheRest)
{
    // The real time is needed, because records more than 24 hours old would be dropped on load
    // before the reconcile could use them.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString ours1 = "j-00000000000000a1", ours2 = "j-00000000000000a2", stale = "j-00000000000000a3";
    // Puts five jobs on rs1: two that the records below name and three that they do not. The id
    // ending in a3 is left out, so it is recorded but not listed by the server.
    control({{"server", "rs1"},
             {"subject", kS1},
             {"foreign", QJsonArray{ours1, ours2, "j-00000000000000f1", "j-00000000000000f2", "j-00000000000000f3"}}});
    saveDeepSearchJobRecords({record(rs1(), kS1, ours1, now), record(rs1(), kS1, ours2, now),
                              record(rs1(), kS1, stale, now), record(rs1(), kS1, "J-ABCDEF01", now)});
    call("reconcile");
    EXPECT_TRUE(m_set->reconcileInFlight());
    // Exactly two deletes: the recorded job that the server does not list loses its record without
    // a command being sent.
    ASSERT_TRUE(orvtest::waitFor([&] { return !m_set->reconcileInFlight() && received("delete").size() == 2; }, 10000));
    ASSERT_TRUE(orvtest::waitFor([&] { return loadDeepSearchJobRecords().size() == 1; }, 10000));
    EXPECT_EQ("J-ABCDEF01", loadDeepSearchJobRecords()[0].toObject()["job"].toString().toStdString())
        << "an invalid id stays until it is old";
    // The simulator keys its remaining jobs by server and subject, joined with a bar.
    const QJsonArray left = orvtest::deepSearchJobsLeft(*g_sim).value(QString("rs1|%1").arg(kS1)).toArray();
    EXPECT_EQ((QJsonArray{"j-00000000000000f1", "j-00000000000000f2", "j-00000000000000f3"}), left)
        << "other clients' jobs untouched";
    for (const QJsonValue& v : orvtest::deepSearchReceived(*g_sim))
        EXPECT_FALSE(v["cmd"].toString().contains("J-ABCDEF01")) << "invalid ids are never sent";
}

TEST_F(DeepSearchSetTest, ASecondReconcileWhileTheFirstRunsDoesNothing)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The delay keeps the first reconcile's list requests open while the second call is made.
    control({{"faults", QJsonArray{fault("list", {{"delay", 0.4}, {"times", 2}})}}});
    saveDeepSearchJobRecords({record(rs1(), kS1, "j-00000000000000b1", now),
                              record(rs2(), kS2, "j-00000000000000b2", now)});
    call("reconcile");
    call("reconcile");
    ASSERT_TRUE(orvtest::waitFor([&] { return !m_set->reconcileInFlight(); }, 10000));
    EXPECT_EQ(2, received("list").size()) << "one list per server and subject, once";
    EXPECT_TRUE(loadDeepSearchJobRecords().isEmpty()) << "neither server lists them";
    // Now it may run again.
    saveDeepSearchJobRecords({record(rs1(), kS1, "j-00000000000000b3", now)});
    // The third list in total shows that the end of the first run allows a new one.
    call("reconcile");
    ASSERT_TRUE(orvtest::waitFor([&] { return received("list").size() == 3 && !m_set->reconcileInFlight(); }, 10000));
}

TEST_F(DeepSearchSetTest, AServerThatCannotBeReachedKeepsItsRecords)
{
    // The silent server does not answer, so the reconcile ends only by this timeout, which must
    // stay well below the 10000 allowed for the wait.
    deepSearchTimings().commandTimeoutMs = 500;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    control({{"faults", QJsonArray{fault("list", {{"subject", kS2}, {"mode", "silent"}})}}});
    saveDeepSearchJobRecords({record(rs1(), kS1, "j-00000000000000c1", now),
                              record(rs2(), kS2, "j-00000000000000c2", now)});
    call("reconcile");
    ASSERT_TRUE(orvtest::waitFor([&] { return !m_set->reconcileInFlight(); }, 10000));
    const QJsonArray left = loadDeepSearchJobRecords();
    ASSERT_EQ(1, left.size());
    // rs1 answered without listing its job, so that record is dropped. No answer from rs2 does not
    // show that its job is gone, so the record stays for a later reconcile.
    EXPECT_EQ("j-00000000000000c2", left[0].toObject()["job"].toString().toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    // The helpers above use g_sim without a null check, so it has to be set before the suite's
    // set-up asks it for the Center's port.
    return orvtest::runDataServiceTests(argc, argv, "center", g_sim);
}
