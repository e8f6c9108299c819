// One deep-search job against the simulator's job engine (demo scenario,
// the login server's Lobby camera): job commands as the server receives
// them, the life of a job from create to delete, retries, failures, the job
// gone on the server, cancel and release in each state. Intervals are
// shortened; waits are for conditions, never for a time.
#include "aiservices/qdeepsearchjobset.h"
#include "appstate/zolthttp1nam.h"
#include "dataservice_testsupport.h"
#include "deepsearch_testsupport.h"
#include "serverconfig_testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One simulator for the whole program, handed to the test runner in main. Its jobs, faults and
// command list outlast a test, so they are cleared in SetUp and again between table rows.
std::unique_ptr<orvsim::Simulator> g_sim;
const char* const kLobby = "5a1c0b3e9d2f4c6a8e7b10d4c2f90003";
const char* const kSubject = "iva.sub.prov7.ds7";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QJsonObject control(const QJsonObject& body)
{
    return orvtest::deepSearchControl(*g_sim, "POST", body);
}

// The keys in "extra" shape the fault: "code" or "mode" say how it fails, "delay" holds the answer
// back, "skip" lets the first commands pass and "times" repeats it; without "times" it strikes
// once. The command is set last and so wins over one in "extra".
QJsonObject fault(const char* command, const QJsonObject& extra)
{
    QJsonObject f = extra;
    f["command"] = command;
    return f;
}

// Needs the signed-in data service, so it works from SetUpTestSuite on and not before.
QString commandUrl()
{
    return ds()->formatUrlWithChannelID(kLobby, "/open_ai/orv_ai_cgi/iva/cmd", QString());
}

// What one command's callback received.
struct Answer {
    // The callback keeps a pointer to this object, so an Answer must stay where it is until its
    // command is answered or its context is gone.
    AiCommandCallback callback()
    {
        return [this](bool o, quint32 c, const QJsonObject& r) {
            ++calls;
            ok = o;
            code = c;
            reply = r;
        };
    }
    // The starting values differ on purpose from an empty failure: a callback that delivers code 0
    // and an empty reply is told apart from one that was not called.
    int calls = 0;
    bool ok = false;
    quint32 code = 1;
    QJsonObject reply{{"x", 1}};
};

// One job with what it emitted.
struct JobRun {
    explicit JobRun(QNetworkAccessManager* nam, const char* type = "semantics")
        : job(new QDeepSearchJob(nam, kLobby, kSubject, type))
    {
        // The signals are connected before create() is called, so none can be missed. The lambdas
        // write into this object, which must therefore not be copied or moved.
        QObject::connect(job, &QDeepSearchJob::partsArrived, job, [this](const QVariantList& r) {
            rows += r;
            ++parts;
        });
        QObject::connect(job, &QDeepSearchJob::pollUpdated, job, [this] { ++polls; });
        QObject::connect(job, &QDeepSearchJob::jobFinished, job, [this] { ++finished; });
        QObject::connect(job, &QDeepSearchJob::jobFailed, job, [this] { ++failed; });
        QObject::connect(job, &QDeepSearchJob::releasedJob, job, [this] { ++released; });
    }
    // The job goes first, while the counters its lambdas write to still exist; with the job as
    // their context the connections end with it.
    ~JobRun() { delete job; }
    QStringList ids() const
    {
        QStringList out;
        for (const QVariant& r : rows)
            out << r.toMap().value("id").toString();
        return out;
    }
    // Owned here and deleted in the destructor. It stays readable after releasedJob, so tests can
    // check its state, status and id at the end.
    QDeepSearchJob* job;
    QVariantList rows;
    int parts = 0, polls = 0, finished = 0, failed = 0, released = 0;
};

class DeepSearchJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(logs().isValid());
        // Some outcomes, such as a dropped late reply, show in the network log alone, so it is
        // written to a folder the tests can search.
        ASSERT_EQ(ds()->federateBox()->SetDumpLogPath(1, 1, logs().path().toStdWString(), true), 0u);
    }
    void SetUp() override
    {
        // Server, saved records and timings are three separate stores, and what one test leaves in
        // any of them would change the next: a leftover record, for example, would break the
        // checks that the list is empty.
        orvtest::deepSearchControl(*g_sim, "DELETE");
        saveDeepSearchJobRecords({});
        DeepSearchTimings& t = deepSearchTimings();
        // Back to the defaults before shortening, so that the values not named here are the real
        // ones. deepSearchTimings() returns the shared object, and a test may change it further
        // before it creates its job.
        t = DeepSearchTimings();
        t.pollFastMs = 100;
        t.pollSlowMs = 300;
        t.fastPollWindowMs = 700;
        t.backoffBaseMs = 60;
        t.quickRetryMs = 50;
    }
    void TearDown() override { deepSearchTimings() = DeepSearchTimings(); }
    // Shared by the tests of this suite, so lines of earlier tests are still in it. A check that
    // names the job id cannot be met by another job's line.
    static QTemporaryDir& logs()
    {
        static QTemporaryDir dir;
        return dir;
    }
    QStringList commands() const { return orvtest::deepSearchCommands(*g_sim); }
    QJsonArray received() const { return orvtest::deepSearchReceived(*g_sim); }
    int count(const char* command) const { return int(commands().count(command)); }
    // The simulator keys its jobs by server and subject, here "nvr1|iva.sub.prov7.ds7". A missing
    // key reads as an empty array, that is, no job left.
    QJsonArray jobsLeft() const
    {
        return orvtest::deepSearchJobsLeft(*g_sim).value(QString("nvr1|%1").arg(kSubject)).toArray();
    }
    // A member of the fixture, so it outlives the JobRun and Answer objects, which are locals of
    // the test bodies.
    ZoltHttp1Nam nam;
};

// ---- the job commands on the wire ----

TEST_F(DeepSearchJobTest, CommandsTravelInTheEnvelopeAndRepliesComeOnce)
{
    const QString url = commandUrl();
    ASSERT_FALSE(url.isEmpty());
    QObject context;
    Answer created;
    postAiCommand(&nam, &context, url, kSubject, "/v2/deepsearch/semantics?from=non_mobile", "POST",
                  QJsonObject{{"limit", 2000}, {"question", "a man in red"}}, created.callback());
    // The 10 seconds are just the limit for a failure; the wait ends as soon as the condition
    // holds.
    ASSERT_TRUE(orvtest::waitFor([&] { return created.calls > 0; }, 10000));
    EXPECT_TRUE(created.ok);
    EXPECT_EQ(0u, created.code);
    EXPECT_TRUE(isValidDeepSearchJobId(created.reply["data"].toObject()["job_id"].toString()));
    const QJsonArray got = received();
    ASSERT_EQ(1, got.size());
    EXPECT_EQ("/v2/deepsearch/semantics?from=non_mobile", got[0].toObject()["cmd"].toString().toStdString());
    EXPECT_EQ(kSubject, got[0].toObject()["subject"].toString().toStdString());
    EXPECT_EQ("POST", got[0].toObject()["method"].toString().toStdString());
    EXPECT_EQ((QJsonObject{{"limit", 2000}, {"question", "a man in red"}}), got[0].toObject()["body"].toObject());

    // A GET carries an empty body object; a non-object answer and an error
    // code in a string are failures.
    const struct {
        // An empty object means no fault. The codes are above the range of a signed 32-bit int and
        // are therefore written as doubles, which hold them exactly: 3221490721 is 0xC0040C21 and
        // 3221490723 is 0xC0040C23. The server may send a code as a number or as a string, and
        // both must read the same.
        QJsonObject fault;
        bool ok;
        quint32 code;
    } rows[] = {
        {QJsonObject{}, true, 0},
        {fault("list", {{"mode", "array"}}), false, 0},
        {fault("list", {{"code", "3221490721"}}), false, 0xC0040C21u},
        {fault("list", {{"code", 3221490723.0}}), false, 0xC0040C23u},
    };
    for (const auto& r : rows) {
        // Also empties the command list, so that received().first() below is this row's command.
        orvtest::deepSearchControl(*g_sim, "DELETE");
        if (!r.fault.isEmpty())
            control({{"faults", QJsonArray{r.fault}}});
        Answer listed;
        postAiCommand(&nam, &context, url, kSubject, "/v2/deepsearch/jobs?from=non_mobile", "GET", {},
                      listed.callback());
        ASSERT_TRUE(orvtest::waitFor([&] { return listed.calls > 0; }, 10000));
        EXPECT_EQ(r.ok, listed.ok) << QJsonDocument(r.fault).toJson().toStdString();
        EXPECT_EQ(r.code, listed.code) << QJsonDocument(r.fault).toJson().toStdString();
        EXPECT_EQ(QJsonObject(), received().first().toObject()["body"].toObject());
        if (r.code == 0 && !r.ok) {
            EXPECT_TRUE(listed.reply.isEmpty());
        }
        // One more round of the event loop gives a second callback the chance to show itself
        // before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(1, listed.calls);
    }
}

TEST_F(DeepSearchJobTest, ACommandWithoutAnswerIsAbortedAfterTheTimeOut)
{
    // Must be set before the command is posted. The "silent" fault gives no answer at all, so the
    // time-out is what ends the wait.
    deepSearchTimings().commandTimeoutMs = 300;
    control({{"faults", QJsonArray{fault("list", {{"mode", "silent"}})}}});
    QObject context;
    Answer a;
    // Set to true beforehand so that the false below can come from the callback alone.
    a.ok = true;
    postAiCommand(&nam, &context, commandUrl(), kSubject, "/v2/deepsearch/jobs?from=non_mobile", "GET", {},
                  a.callback());
    ASSERT_TRUE(orvtest::waitFor([&] { return a.calls > 0; }, 10000));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(0u, a.code);
    EXPECT_TRUE(a.reply.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(1, a.calls);
}

TEST_F(DeepSearchJobTest, AContextDestroyedFirstNeverGetsItsCallback)
{
    // The poll's longer delay makes it the marker: once it is answered, the reply to the list has
    // had its time to arrive, and a callback still to come would have been seen.
    control({{"faults", QJsonArray{fault("list", {{"delay", 0.2}}), fault("poll", {{"delay", 0.6}})}}});
    bool gone = false, later = false;
    auto* context = new QObject;
    postAiCommand(&nam, context, commandUrl(), kSubject, "/v2/deepsearch/jobs?from=non_mobile", "GET", {},
                  [&](bool, quint32, const QJsonObject&) { gone = true; });
    // The context may be deleted only after the server has the command; earlier, the test could
    // pass without a request in flight.
    ASSERT_TRUE(orvtest::waitFor([&] { return count("list") == 1; }, 10000));
    delete context;
    // A second command the server answers after the first one.
    QObject alive;
    // No such job exists, but the callback notes any answer, good or bad, and that is enough for a
    // marker.
    postAiCommand(&nam, &alive, commandUrl(), kSubject, "/v2/deepsearch/jobs/j-00000000?from=non_mobile", "GET", {},
                  [&](bool, quint32, const QJsonObject&) { later = true; });
    ASSERT_TRUE(orvtest::waitFor([&] { return later; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(gone);
}

// ---- one job ----

TEST_F(DeepSearchJobTest, AJobRunsFromCreateToDeleteAndHandsOutEveryRowOnce)
{
    // The rate is rows per second, so 300 matches at 400 take 0.75 s and 12000 at 9000 about 1.3
    // s, long enough for several polls. In the last case the limit of 20 is below the 50 matches,
    // so the status must say truncated.
    const struct {
        int matches, rate, limit;
        int rows;
        bool truncated;
    } cases[] = {
        {300, 400, 2000, 300, false},     // one part, written over a few polls
        {12000, 9000, 20000, 12000, false}, // three parts, the last one active for a while
        {50, 100, 20, 20, true},         // the limit stops it
    };
    for (const auto& c : cases) {
        orvtest::deepSearchControl(*g_sim, "DELETE");
        control({{"matches", c.matches}, {"rate", c.rate}});
        JobRun run(&nam);
        // A window of one hour in milliseconds: 1700003600000 - 1700000000000 = 3600000. The
        // values do not fit into 32 bits and go as doubles.
        run.job->create(QJsonObject{{"limit", c.limit}, {"start_time", 1700000000000.0},
                                    {"end_time", 1700003600000.0}, {"guids", QJsonArray{kLobby}}});
        EXPECT_EQ(QDeepSearchJob::Creating, run.job->state());
        // releasedJob is the last signal, sent after the reply to the delete, so waiting for it
        // lets the checks below see the finished job, the delete and the dropped record together.
        ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 30000)) << c.matches;
        EXPECT_EQ(1, run.finished);
        EXPECT_EQ(0, run.failed);
        EXPECT_EQ(QDeepSearchJob::Released, run.job->state());
        EXPECT_EQ(c.rows, run.rows.size());
        // Two checks are needed: the row count alone would miss one row lost and another doubled,
        // the distinct ids reveal that.
        const QStringList ids = run.ids();
        EXPECT_EQ(c.rows, QSet<QString>(ids.begin(), ids.end()).size()) << "each row once";
        EXPECT_FALSE(run.rows.first().toMap().contains("__part"));
        EXPECT_EQ(c.truncated, run.job->status().truncated);
        EXPECT_EQ("done", run.job->status().status.toStdString());
        EXPECT_TRUE(run.job->status().hasScannedFrom && run.job->status().hasScannedUntil);
        const QStringList cmds = commands();
        EXPECT_EQ("create", cmds.first().toStdString());
        EXPECT_EQ("delete", cmds.last().toStdString());
        EXPECT_EQ(1, cmds.count("delete"));
        EXPECT_GE(cmds.count("poll"), 1);
        EXPECT_GE(cmds.count("fetch"), 1);
        EXPECT_TRUE(jobsLeft().isEmpty()) << "deleted on the server";
        EXPECT_TRUE(loadDeepSearchJobRecords().isEmpty()) << "and its record forgotten";
    }
}

TEST_F(DeepSearchJobTest, PollsComeFastAtFirstAndSlowerLater)
{
    // 1000 rows at 600 per second, well past the fast window of 700 ms set in SetUp, so both
    // intervals come up.
    control({{"matches", 1000}, {"rate", 600}}); // about 1.7 s
    JobRun run(&nam);
    run.job->create({});
    ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 30000));
    QList<double> polls;
    double created = 0;
    for (const QJsonValue& v : received()) {
        if (v["command"] == "create")
            created = v["at"].toDouble();
        // "at" is the time in seconds at which the server received the command, so the gaps
        // include the network and the client's handling, and lower bounds alone can be checked.
        if (v["command"] == "poll")
            polls << v["at"].toDouble();
    }
    ASSERT_GE(polls.size(), 4);
    // Timers never fire early (Qt's coarse timers by at most 5%).
    EXPECT_GE(polls[0] - created, 0.095);
    for (qsizetype i = 1; i < polls.size(); ++i) {
        const double gap = polls[i] - polls[i - 1];
        // 0.095 is the fast interval of 100 ms less 5%; the 0.285 below is the slow one of 300 ms
        // less 5%.
        EXPECT_GE(gap, 0.095) << i;
        // 0.1 s beyond the window of 0.7 s, because client and server do not see its start at the
        // same moment. A gap that begins between 0.7 and 0.8 is held to the fast bound alone.
        if (polls[i - 1] - created > 0.8) { // sent after the fast window: the slow interval
            EXPECT_GE(gap, 0.285) << i;
        }
    }
    EXPECT_GE(polls.last() - created, 0.8) << "the job ran past the fast window";
}

// The answer to create carries the rows themselves. The job is then finished after a single part,
// with no job on the server, and it waits in Finished for its owner to release it.
TEST_F(DeepSearchJobTest, AServerThatAnswersAtOnceGivesItsRowsAndNothingToDelete)
{
    control({{"matches", 7}, {"faults", QJsonArray{fault("create", {{"mode", "legacy"}})}}});
    JobRun run(&nam);
    run.job->create({});
    ASSERT_TRUE(orvtest::waitFor([&] { return run.finished == 1; }, 10000));
    EXPECT_EQ(1, run.parts);
    EXPECT_EQ(7, run.rows.size());
    EXPECT_EQ(QDeepSearchJob::Finished, run.job->state());
    EXPECT_EQ(100, run.job->status().progress);
    EXPECT_EQ(0, run.released) << "released only when the set releases it";
    run.job->release();
    // With no delete to wait for, releasedJob comes within the release() call itself.
    EXPECT_EQ(1, run.released);
    QCoreApplication::processEvents();
    EXPECT_EQ(QStringList{"create"}, commands());
}

// A job makes up to four create attempts. Three transient failures are followed by a good fourth,
// four of them end the job as Failed with the last code. An empty answer counts as transient,
// while 7 and 0xC0040C23 fail on the first attempt.
TEST_F(DeepSearchJobTest, CreateRetriesWithBackOffOnlyForTransportAndTransientCodes)
{
    const struct {
        QJsonObject fault;
        int times;
        int creates;
        QDeepSearchJob::State end;
        quint32 code;
    } rows[] = {
        {{{"mode", "empty"}}, 2, 3, QDeepSearchJob::Released, 0}, // error_code 0, empty data: code 0
        {{{"code", 3221490721.0}}, 3, 4, QDeepSearchJob::Released, 0},
        {{{"code", "3221490721"}}, 4, 4, QDeepSearchJob::Failed, 0xC0040C21u},
        {{{"code", 7}}, 1, 1, QDeepSearchJob::Failed, 7},
        {{{"code", 3221490723.0}}, 1, 1, QDeepSearchJob::Failed, 0xC0040C23u},
    };
    for (const auto& r : rows) {
        orvtest::deepSearchControl(*g_sim, "DELETE");
        QJsonObject f = fault("create", r.fault);
        // The fault strikes this many times in a row, so a row that recovers shows one create more
        // than "times".
        f["times"] = r.times;
        control({{"matches", 5}, {"faults", QJsonArray{f}}});
        JobRun run(&nam);
        run.job->create({{"limit", 10}});
        // A failed job ends with releasedJob too, so the same wait serves both outcomes.
        ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 20000))
            << QJsonDocument(f).toJson().toStdString();
        EXPECT_EQ(r.end, run.job->state());
        EXPECT_EQ(r.code, run.job->lastErrorCode());
        QList<double> at;
        for (const QJsonValue& v : received())
            if (v["command"] == "create") {
                at << v["at"].toDouble();
                EXPECT_EQ((QJsonObject{{"limit", 10}}), v["body"].toObject()) << "the same body each time";
            }
        EXPECT_EQ(r.creates, at.size()) << QJsonDocument(f).toJson().toStdString();
        // The pause doubles from the base of 60 ms: 60, 120, 240. With 5% off for early timers the
        // lower bounds are 57, 114 and 228 ms.
        for (qsizetype i = 1; i < at.size(); ++i)
            EXPECT_GE(at[i] - at[i - 1], 0.057 * (1 << (i - 1))) << "back-off " << i;
        if (r.end == QDeepSearchJob::Failed) {
            EXPECT_EQ(0, count("delete")) << "no job, nothing to delete";
        }
    }
}

// An id that does not pass the check is not kept: jobId() stays empty, no record is written, and
// the command list shows neither a second create nor a delete.
TEST_F(DeepSearchJobTest, AnInvalidJobIdFailsAtOnceWithoutDelete)
{
    control({{"faults", QJsonArray{fault("create", {{"mode", "invalid_id"}})}}});
    JobRun run(&nam);
    run.job->create({});
    ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 10000));
    EXPECT_EQ(1, run.failed);
    EXPECT_EQ(QDeepSearchJob::Failed, run.job->state());
    EXPECT_EQ(0xC004000Eu, run.job->lastErrorCode());
    EXPECT_TRUE(run.job->jobId().isEmpty());
    EXPECT_EQ(QStringList{"create"}, commands());
    EXPECT_TRUE(loadDeepSearchJobRecords().isEmpty());
}

// Unlike a failed create, these failures happen when the server already has a job, so each row
// expects exactly one delete, also after Failed.
TEST_F(DeepSearchJobTest, PollAndFetchFailures)
{
    const struct {
        const char* name;
        QJsonArray faults;
        QDeepSearchJob::State end;
        // A poll that failed and was retried leaves its code behind although the job ends well;
        // after a fetch that was retried once the code is 0. So a code that is not 0 does not by
        // itself mean a failed job; the state decides.
        quint32 code;
        // A lower bound, because the number of fetches in a good run depends on how the rows fall
        // between the polls.
        int fetches; // at least
        bool deleted;
    } rows[] = {
        {"poll 0xC0040C23 fails at once", {fault("poll", {{"code", 3221490723.0}})}, QDeepSearchJob::Failed,
         0xC0040C23u, 0, true},
        {"poll 0xC0040C21 is retried", {fault("poll", {{"code", "3221490721"}, {"times", 2}})},
         QDeepSearchJob::Released, 0xC0040C21u, 1, true}, // the last failed poll's code stays
        {"fetch 0xC0040C23 is retried once", {fault("fetch", {{"code", 3221490723.0}})}, QDeepSearchJob::Released,
         0, 2, true},
        {"fetch 0xC0040C23 twice fails", {fault("fetch", {{"code", 3221490723.0}, {"times", 2}})},
         QDeepSearchJob::Failed, 0xC0040C23u, 2, true},
        {"fetch 7 fails", {fault("fetch", {{"code", 7}})}, QDeepSearchJob::Failed, 7, 1, true},
    };
    for (const auto& r : rows) {
        orvtest::deepSearchControl(*g_sim, "DELETE");
        control({{"matches", 40}, {"rate", 1000}, {"faults", r.faults}});
        JobRun run(&nam);
        run.job->create({});
        ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 20000)) << r.name;
        EXPECT_EQ(r.end, run.job->state()) << r.name;
        EXPECT_EQ(r.code, run.job->lastErrorCode()) << r.name;
        EXPECT_GE(count("fetch"), r.fetches) << r.name;
        EXPECT_EQ(r.deleted ? 1 : 0, count("delete")) << r.name;
        EXPECT_EQ(r.end == QDeepSearchJob::Failed ? 1 : 0, run.failed) << r.name;
        // The retries must not cost or double rows: 40 matches give 40 rows, whatever happened on
        // the way.
        if (r.end != QDeepSearchJob::Failed) {
            EXPECT_EQ(40, run.rows.size()) << r.name;
        }
    }
}

TEST_F(DeepSearchJobTest, AJobGoneOnTheServerFinishesWithTheRowsFetched)
{
    for (const char* command : {"poll", "fetch"}) {
        orvtest::deepSearchControl(*g_sim, "DELETE");
        // Rows come early; the job is gone at the third poll, or the second fetch.
        QJsonObject f = fault(command, {{"code", 3221490720.0}, {"skip", command == QString("poll") ? 2 : 1}});
        // 10000 rows at 500 per second would take 20 seconds, so the job is still running when the
        // fault strikes.
        control({{"matches", 10000}, {"rate", 500}, {"faults", QJsonArray{f}}});
        JobRun run(&nam);
        run.job->create({});
        ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 20000)) << command;
        EXPECT_EQ(1, run.finished) << command;
        EXPECT_EQ(0, run.failed) << command;
        EXPECT_GT(run.rows.size(), 0) << command;
        // What was fetched before the job vanished must have been handed out before jobFinished;
        // nothing may stay behind in the buffer.
        EXPECT_EQ(run.job->bufferedRowCount(), run.job->emittedRowCount()) << command;
        EXPECT_EQ(0, count("delete")) << command << ": gone, nothing to delete";
        EXPECT_TRUE(loadDeepSearchJobRecords().isEmpty()) << command;
        EXPECT_TRUE(cfgtest::settledLogs(logs().path())
                        .contains(QString("/v2/deepsearch/jobs/%1?from=non_mobile job gone (0xC0040C20), keeping %2 "
                                          "fetched rows")
                                      .arg(run.job->jobId())
                                      .arg(run.job->bufferedRowCount())))
            << command;
    }
}

TEST_F(DeepSearchJobTest, AJobWithoutAGoodPollForTheLimitFails)
{
    DeepSearchTimings& t = deepSearchTimings();
    // A silent poll is given up after 250 ms and retried after a pause that starts at 50 ms, so
    // the limit of 600 ms without a good poll is passed after a few tries, well before the ten
    // faults are used up.
    t.commandTimeoutMs = 250;
    t.noGoodPollLimitMs = 600;
    t.backoffBaseMs = 50;
    control({{"matches", 100000}, {"rate", 10}, {"faults", QJsonArray{fault("poll", {{"mode", "silent"}, {"times", 10}})}}});
    JobRun run(&nam);
    run.job->create({});
    ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 20000));
    EXPECT_EQ(QDeepSearchJob::Failed, run.job->state());
    // The polls themselves end with code 0, as a time-out does, so this code is put in by the job
    // when it gives up.
    EXPECT_EQ(0xC0040C21u, run.job->lastErrorCode()) << "time-outs carry no code";
    const QString log = cfgtest::settledLogs(logs().path());
    // The text says 60 s although the limit here is 600 ms: the wording does not follow the
    // shortened timing.
    EXPECT_TRUE(log.contains(QString("job %1 FAILED 0xc0040c21: no successful poll for 60 s").arg(run.job->jobId())))
        << "failed by the limit, before the retries ran out";
    EXPECT_EQ(1, count("delete"));
}

// ---- cancel and release ----

TEST_F(DeepSearchJobTest, ACancelBeforeTheIdArrivesIsSentBeforeTheFirstPoll)
{
    // The delayed create reply keeps the id unknown while cancel() is called. At 200 rows per
    // second the 100000 matches would take 500 seconds, so the cancel is what ends the job within
    // the wait.
    control({{"matches", 100000}, {"rate", 200}, {"cancel_delay", 0.3},
             {"faults", QJsonArray{fault("create", {{"delay", 0.3}})}}});
    JobRun run(&nam);
    run.job->create({});
    run.job->cancel();
    ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 20000));
    const QStringList cmds = commands();
    // Guards the two index accesses below, which would otherwise run past a shorter list.
    ASSERT_GE(cmds.size(), 3);
    EXPECT_EQ("create", cmds[0].toStdString());
    EXPECT_EQ("cancel", cmds[1].toStdString());
    EXPECT_EQ(1, cmds.count("cancel"));
    EXPECT_EQ("delete", cmds.last().toStdString());
    EXPECT_EQ(1, run.finished) << "the cancelled job drains and finishes";
    EXPECT_EQ("cancelled", run.job->status().status.toStdString());
    EXPECT_GT(run.rows.size(), 0) << "with what it found";
    EXPECT_LT(run.rows.size(), 100000);
}

TEST_F(DeepSearchJobTest, AJobReleasedWhileRunningOnlyDeletesAndDropsLateReplies)
{
    // The first poll passes and the second is answered half a second late, so its reply arrives
    // when the job has already been released.
    control({{"matches", 100000}, {"rate", 50}, {"faults", QJsonArray{fault("poll", {{"skip", 1}, {"delay", 0.5}})}}});
    JobRun run(&nam);
    run.job->create({});
    ASSERT_TRUE(orvtest::waitFor([&] { return count("poll") == 2; }, 10000)); // the slow one is in flight
    const QString id = run.job->jobId();
    run.job->release();
    // The state changes at once, which is what makes late replies be dropped; the signal waits for
    // the server.
    EXPECT_EQ(QDeepSearchJob::Released, run.job->state());
    EXPECT_EQ(0, run.released) << "after the delete's reply";
    ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 10000));
    EXPECT_EQ(0, count("cancel"));
    EXPECT_EQ(1, count("delete"));
    EXPECT_TRUE(jobsLeft().isEmpty());
    // The late reply leaves no signal, so the log line is the sign that it came and was dropped.
    // The 6 is the number of Released in the state enum: a state added before it changes this
    // text.
    EXPECT_TRUE(orvtest::waitFor(
        [&] { return cfgtest::dumpLogs(logs().path()).contains(QString("/v2/deepsearch/jobs/%1?from=non_mobile poll reply after leaving Running (state=6), dropped").arg(id)); },
        10000));
    EXPECT_EQ(0, run.finished + run.failed);
    run.job->release(); // again: the delete went already
    // A second release sends its signal again, at once and without another delete, so a receiver
    // of releasedJob must cope with more than one.
    EXPECT_EQ(2, run.released);
    QCoreApplication::processEvents();
    EXPECT_EQ(1, count("delete"));
}

// A job released before its create reply: the server makes the job anyway.
// Its id is recorded and the job deleted; releasedJob follows the delete.
TEST_F(DeepSearchJobTest, AJobReleasedWhileCreatingDeletesTheJobTheServerMade)
{
    // The reply is held back for 0.4 s, so release() runs before the job has an id to delete.
    control({{"matches", 100000}, {"rate", 50}, {"faults", QJsonArray{fault("create", {{"delay", 0.4}})}}});
    JobRun run(&nam);
    run.job->create({});
    run.job->release();
    EXPECT_EQ(0, run.released);
    ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 10000));
    EXPECT_EQ((QStringList{"create", "delete"}), commands());
    EXPECT_FALSE(run.job->jobId().isEmpty());
    EXPECT_TRUE(jobsLeft().isEmpty()) << "nothing left running on the server";
    EXPECT_TRUE(loadDeepSearchJobRecords().isEmpty());
    // The late id leads to the delete alone and must not start the polling.
    EXPECT_EQ(0, run.polls);
}

// A failed delete still ends with releasedJob, so the owner is not held up. The record stays
// because the job may live on at the server, and the next reconcile can find it by its channel,
// subject and id.
TEST_F(DeepSearchJobTest, ALostDeleteOfAJobReleasedWhileCreatingLeavesItsRecord)
{
    control({{"matches", 100000},
             {"rate", 50},
             {"faults", QJsonArray{fault("create", {{"delay", 0.3}}), fault("delete", {{"code", 7}})}}});
    JobRun run(&nam);
    run.job->create({});
    run.job->release();
    ASSERT_TRUE(orvtest::waitFor([&] { return run.released == 1; }, 10000));
    const QJsonArray records = loadDeepSearchJobRecords();
    ASSERT_EQ(1, records.size()) << "kept for reconciliation";
    EXPECT_EQ(run.job->jobId(), records[0].toObject()["job"].toString());
    EXPECT_EQ(kSubject, records[0].toObject()["subj"].toString().toStdString());
    EXPECT_EQ(kLobby, records[0].toObject()["ch"].toString().toStdString());
}

// The reconcile's lines in the server's network log (the Center test program
// checks its commands across servers).
TEST_F(DeepSearchJobTest, ReconcileLogsWhatItFoundAndDid)
{
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    // The first two are both recorded and on the server; the third is recorded but not listed. The
    // ids with "e" below are listed without a record, so they belong to someone else.
    const QString a1 = "j-00000000000000d1", a2 = "j-00000000000000d2", stale = "j-00000000000000d3";
    control({{"server", "nvr1"},
             {"subject", kSubject},
             {"foreign", QJsonArray{a1, a2, "j-00000000000000e1", "j-00000000000000e2", "j-00000000000000e3"}}});
    QJsonArray records;
    for (const QString& id : {a1, a2, stale})
        records.append(QJsonObject{{"ch", kLobby}, {"subj", kSubject}, {"job", id}, {"ts", now}});
    saveDeepSearchJobRecords(records);
    // The reconcile compares records with the server's list: in both means delete, 2 here;
    // recorded but not listed means drop the record, 1; listed but not recorded is left alone, 3.
    // That accounts for the five listed and three recorded.
    QDeepSearchJobSet set;
    set.reconcile();
    // Both conditions are needed: the server counts a delete when it arrives, while the records
    // empty on the client's side.
    ASSERT_TRUE(orvtest::waitFor([&] { return count("delete") == 2 && loadDeepSearchJobRecords().isEmpty(); }, 10000));
    const QString log = cfgtest::settledLogs(logs().path());
    EXPECT_TRUE(log.contains("[SEND] /open_ai/orv_ai_cgi/iva/cmd /v2/deepsearch/jobs reconcile (3 recorded)"));
    EXPECT_TRUE(log.contains("[RECV] /open_ai/orv_ai_cgi/iva/cmd /v2/deepsearch/jobs reconcile: 5 listed, 2 ours "
                             "deleted, 1 records dropped, 3 foreign (untouched)"));
    EXPECT_TRUE(log.contains(QString("[RECV] /open_ai/orv_ai_cgi/iva/cmd reconcile DELETE %1 -> 0x0").arg(a1)));

    // A list that fails keeps the records.
    saveDeepSearchJobRecords(records);
    control({{"faults", QJsonArray{fault("list", {{"code", 3221490721.0}})}}});
    set.reconcile();
    // Here the records must stay as they are and no delete goes out, so the end of the reconcile
    // is the one thing to wait for.
    ASSERT_TRUE(orvtest::waitFor([&] { return !set.reconcileInFlight(); }, 10000));
    EXPECT_EQ(3, loadDeepSearchJobRecords().size());
    EXPECT_TRUE(cfgtest::settledLogs(logs().path())
                    .contains("/v2/deepsearch/jobs reconcile list failed 0xc0040c21, records kept"));
}

} // namespace

// The runner gets g_sim by reference, as a unique_ptr cannot be copied, and "demo" names the
// scenario that has the Lobby camera.
int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
