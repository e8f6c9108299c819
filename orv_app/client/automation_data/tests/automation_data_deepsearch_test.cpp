// search.deep: grouping keys, submission bodies, row conversion, ordering and
// the handler's array texts as tables; the Deep Search tab mirror on a QML
// frame; the job runner on a virtual clock against the simulator's job
// engine (terminal at once, the deadline cancel and its grace, back-off and
// quick retries, the 60 s rule, a job gone, a drain that never advances, a
// job error, the release keeping or forgetting the record, a stop); and the
// operation on the data service signed in to the simulator's "demo_ai"
// server (checks in order, a question search with stable pages, a stalled
// job that leaves the GUI thread free, the submission's failures), and over
// the automation endpoint health answered while search.deep waits on a
// stalled job.
#include "automationdata_endpoint.h"
#include "automationdata_qmltestsupport.h"
#include "dataservice_testsupport.h"
#include "support/simcontroljson.h"

#include "aiservices/qaiservice.h"
#include "automation_data/automationdeepsearch.h"
#include "automation_data/automationdeepsearchjob.h"
#include "automation_data/automationhttp.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"
#include "settings/zoltsetting.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace {

using namespace automationdata;
using orvtest::answerOf;
using orvtest::paramsOf;
using orvtest::waitFor;

std::unique_ptr<orvsim::Simulator> g_sim;

const char* const kEntrance = "b99c8455-aabf-5d92-9790-93001326b918";
const char* const kLobby = "5a1c0b3e9d2f4c6a8e7b10d4c2f90003";
const char* const kCounter = "iva.sub.demo.lc1";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QJsonObject control(const char* method, const QJsonObject& body = {})
{
    return orvtest::simControlJson(*g_sim, method, "/ai/deepsearch", body).object();
}

// The job commands the simulator received, as "command" words in order.
QStringList commands()
{
    QStringList out;
    for (const QJsonValue& r : control("GET").value("received").toArray())
        out << r.toObject().value("command").toString();
    return out;
}

QJsonObject lastCreateBody()
{
    QJsonObject body;
    for (const QJsonValue& r : control("GET").value("received").toArray())
        if (r.toObject().value("command").toString() == "create")
            body = r.toObject().value("body").toObject();
    return body;
}

TEST(DeepSearchTables, GroupKeysAndGroups)
{
    EXPECT_EQ("svc1", deepSearchGroupKey("a.b.svc1.x"));
    EXPECT_EQ("", deepSearchGroupKey("a..")); // empty fields kept
    EXPECT_EQ("a.b", deepSearchGroupKey("a.b"));
    EXPECT_EQ("lc1", deepSearchGroupKey("iva.sub.lc1"));

    // One server: a.b.svc1.x and c.d.svc1.y share a job under the later
    // subject; another server's camera of the same service is its own job,
    // sent to its own server; groups in the order of their first channel.
    const QList<DeepSearchGroup> groups = groupDeepSearchChannels(
        {{"c1", "s1", "a.b.svc1.x"}, {"c2", "s1", "a.b.svc2.x"}, {"c3", "s2", "a.b.svc1.z"}, {"c4", "s1", "c.d.svc1.y"}});
    ASSERT_EQ(3, groups.size());
    EXPECT_EQ((QStringList{"c1", "c4"}), groups[0].channels);
    EXPECT_EQ("c.d.svc1.y", groups[0].subject);
    EXPECT_EQ("s1", groups[0].server);
    EXPECT_EQ((QStringList{"c2"}), groups[1].channels);
    EXPECT_EQ((QStringList{"c3"}), groups[2].channels);
    EXPECT_EQ("s2", groups[2].server);
}

TEST(DeepSearchTables, SubmissionBodies)
{
    struct Case {
        int offset, limit, timeout;
        qint64 limitSent;
        int seconds;
    };
    for (const Case& c : std::vector<Case>{{1700, 500, 1, 2000, 1}, {0, 50, 30000, 50, 30}, {10, 5, 1500, 15, 2},
                                           {1999, 500, 1000, 2000, 1}}) {
        DeepSearchQuery q;
        q.question = "red jacket";
        q.offset = c.offset;
        q.limit = c.limit;
        q.timeoutMs = c.timeout;
        const QJsonObject body = deepSearchBody(q, {"a", "b"});
        EXPECT_EQ(c.limitSent, body.value("limit").toInteger()) << c.offset;
        EXPECT_EQ(c.seconds, body.value("max_duration_sec").toInt()) << c.timeout;
        EXPECT_EQ((QJsonArray{"a", "b"}), body.value("guids").toArray());
        EXPECT_EQ("red jacket", body.value("question").toString());
        EXPECT_FALSE(body.contains("attributes"));
        EXPECT_FALSE(body.contains("start_time"));
        EXPECT_FALSE(body.contains("end_time"));
    }
    DeepSearchQuery q;
    q.attributes = QJsonArray{"red", "hat"};
    q.hasStart = true;
    q.startMs = 100;
    q.hasEnd = true;
    q.endMs = 200;
    const QJsonObject body = deepSearchBody(q, {"a"});
    EXPECT_EQ((QJsonArray{"red", "hat"}), body.value("attributes").toArray());
    EXPECT_FALSE(body.contains("question"));
    EXPECT_EQ(100, body.value("start_time").toInteger());
    EXPECT_EQ(200, body.value("end_time").toInteger());
}

TEST(DeepSearchTables, RowsAndOrder)
{
    const QMap<QString, QString> subjects{{"c1", "s.one"}};
    const QJsonObject full{{"channel_id", "c1"}, {"timestamp", 5}, {"similarity", 0.5},
                           {"position", QJsonObject{{"x", 0.1}}}, {"frame_id", "f1"}, {"id", "r1"}, {"thumb_path", "/t"}};
    EXPECT_EQ((QJsonObject{{"channelId", "c1"}, {"subject", "s.one"}, {"timestamp", 5}, {"score", 0.5},
                           {"position", QJsonObject{{"x", 0.1}}}, {"resultId", "f1"}, {"thumbPath", "/t"}}),
              deepSearchItemFromRow(full, subjects, "g"));
    const QJsonObject bare = deepSearchItemFromRow(QJsonObject{{"channel_id", 7}, {"id", "r2"}}, subjects, "group.subj");
    EXPECT_EQ(-1, bare.value("score").toInt());
    EXPECT_EQ("r2", bare.value("resultId").toString());
    EXPECT_EQ("7", bare.value("channelId").toString());
    EXPECT_EQ("group.subj", bare.value("subject").toString());

    const auto item = [](double score, qint64 t, const char* channel, const char* id) {
        return QJsonObject{{"score", score}, {"timestamp", t}, {"channelId", channel}, {"resultId", id}};
    };
    const auto order = [&](bool question, QList<QJsonObject> items) {
        sortDeepSearchItems(items, question);
        QStringList out;
        for (const QJsonObject& o : items)
            out << o.value("resultId").toString();
        return out;
    };
    const QList<QJsonObject> rows{item(0.9, 100, "c", "a"), item(0.9, 200, "c", "b"), item(0.8, 300, "c", "c")};
    EXPECT_EQ((QStringList{"b", "a", "c"}), order(true, rows));
    EXPECT_EQ((QStringList{"c", "b", "a"}), order(false, rows));
    // Full ties: by channel id, then result id, whatever the arrival order.
    const QList<QJsonObject> ties{item(0.5, 10, "c2", "x"), item(0.5, 10, "c1", "z"), item(0.5, 10, "c1", "y")};
    EXPECT_EQ((QStringList{"y", "z", "x"}), order(true, ties));
    EXPECT_EQ((QStringList{"y", "z", "x"}), order(true, {ties[2], ties[0], ties[1]}));
}

TEST(DeepSearchTables, ArrayParamsAsText)
{
    const QAutomationParams p = deepSearchParamsFromJson(
        QJsonObject{{"attributes", QJsonArray{"red", QJsonObject{{"k", 1}}}}, {"channelIDs", "[\"a\"]"}, {"limit", 5}});
    EXPECT_EQ(R"(["red",{"k":1}])", p.values("attributes").join('|').toStdString());
    EXPECT_EQ(R"(["a"])", p.value("channelIDs").toStdString());
    EXPECT_EQ("5", p.value("limit").toStdString());
    const QAutomationParams dropped = deepSearchParamsFromJson(QJsonObject{{"channelIDs", 5}, {"attributes", QJsonValue()}});
    EXPECT_FALSE(dropped.contains("channelIDs"));
    EXPECT_FALSE(dropped.contains("attributes"));
}

const char* const kFrameQml = R"(
import QtQuick
QtObject {
    property string activeTab: "live"
    property int created: 0
    property var searched: []
    property QtObject addTabLoader: QtObject {
        property bool exists: false
        function isTabExist(value) { return value === "humanSearch" && exists }
        function createHumanSearchTab(appendAtEnd) { if (appendAtEnd === true) { created++; exists = true } }
    }
    property QtObject humanSearchLoader: QtObject {
        function searchByAutomation(question, attributes, channelIDs, startMs, endMs) {
            searched.push([question, attributes, channelIDs, startMs, endMs])
        }
    }
}
)";

TEST(DeepSearchMirror, OpensTheTabOnceAndRunsTheSearch)
{
    QQmlEngine engine;
    std::string errors;
    const std::unique_ptr<QObject> frame = orvtest::qmlObject(engine, kFrameQml, &errors);
    ASSERT_TRUE(frame) << errors;
    DeepSearchQuery q;
    q.question = "red jacket";
    mirrorDeepSearch(frame.get(), q, {"c1"});
    q.question.clear();
    q.attributes = QJsonArray{"hat"};
    q.hasStart = true;
    q.startMs = 1000;
    mirrorDeepSearch(frame.get(), q, {"c1", "c2"});
    EXPECT_EQ("humanSearch", frame->property("activeTab").toString());
    EXPECT_EQ(1, frame->property("created").toInt());
    const QVariantList searched = frame->property("searched").toList();
    ASSERT_EQ(2, searched.size());
    EXPECT_EQ(R"(["red jacket",[],["c1"],0,0])", orvtest::compactJson(searched[0]));
    EXPECT_EQ(R"(["",["hat"],["c1","c2"],1000,0])", orvtest::compactJson(searched[1]));
    mirrorDeepSearch(nullptr, q, {});
}

// A clock that jumps: every wait advances it by the wait plus `extra` (what
// the commands of the pass would have taken) and goes on at once.
class VirtualClock : public DeepSearchClock {
public:
    qint64 nowMs() override { return now; }
    void sleep(int ms, QObject* context, std::function<void()> next) override
    {
        sleeps.append(ms);
        now += ms + extra;
        QTimer::singleShot(0, context, std::move(next));
    }
    qint64 now = 0;
    int extra = 0;
    QList<int> sleeps;
};

QString commandUrl()
{
    return ds()->formatUrlWithChannelID(kEntrance, "/open_ai/orv_ai_cgi/iva/cmd", "");
}

// Creates a job on the simulator's engine of the Entrance's counter.
QString createJob()
{
    const QJsonObject envelope{{"cmd", "/v2/deepsearch/semantics?from=non_mobile"},
                               {"subject_name", kCounter},
                               {"method", "POST"},
                               {"body", QJsonObject{{"guids", QJsonArray{kEntrance}}, {"limit", 2000}, {"question", "q"}}}};
    std::optional<HttpJsonResult> reply;
    runHttpJsonRequest(ds()->restAccessManager(), HttpPost, QUrl(commandUrl()), envelope, 10000, ds(),
                       [&](const HttpJsonResult& r) { reply = r; });
    EXPECT_TRUE(waitFor([&] { return reply.has_value(); }, 15000));
    return reply ? reply->json.value("data").toObject().value("job_id").toString() : QString();
}

bool recorded(const QString& jobId)
{
    for (const QJsonValue& v : loadDeepSearchJobRecords())
        if (v.toObject().value("job").toString() == jobId)
            return true;
    return false;
}

// Signs in once for every suite: the server's AI services come over its
// nats-server; the counter searches by description, not by attributes.
::testing::AssertionResult signedIn()
{
    static bool done = false;
    if (done)
        return ::testing::AssertionSuccess();
    const QJsonObject ready = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->readyJson())).object();
    const int port = ready["servers"].toObject()["nvr1"].toObject()["nats"].toInt();
    if (port <= 0)
        return ::testing::AssertionFailure() << "the simulator runs no nats-server";
    NatsTiming timing;
    timing.backoffBaseMs = 100;
    timing.backoffMaxMs = 2000;
    timing.tcpPort = quint16(port);
    QArdunAutonomy::setNatsTiming(timing);
    g_sim->control("POST", "/ai/supports",
                   R"({"subject":"iva.sub.demo.lc1","human_search":{"semantics":true,"condition":false}})");
    const ::testing::AssertionResult in = orvtest::signInDataService(g_sim->httpPort(), 4);
    done = bool(in);
    return in;
}

class DeepSearchRunner : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(signedIn()); }
    void SetUp() override { control("DELETE"); }
    void TearDown() override { control("DELETE"); }

    // Runs one job to its end: the commands it sent after the create.
    DeepSearchJobOutcome run(const QJsonObject& config, int budgetMs, const QJsonArray& faults = {})
    {
        QJsonObject c = config;
        if (!c.contains("rate"))
            c.insert("rate", 1e9);
        control("POST", c);
        jobId = createJob();
        EXPECT_FALSE(jobId.isEmpty());
        recordDeepSearchJob(kEntrance, kCounter, jobId);
        if (!faults.isEmpty()) {
            QJsonArray scoped;
            for (const QJsonValue& f : faults) {
                QJsonObject o = f.toObject();
                o.insert("job", jobId);
                scoped.append(o);
            }
            control("POST", {{"faults", scoped}});
        }
        std::optional<DeepSearchJobOutcome> outcome;
        runner = DeepSearchJobRunner::start(ds(), kEntrance, commandUrl(), kCounter, jobId, budgetMs,
                                            [&](const DeepSearchJobOutcome& o) { outcome = o; }, clock);
        if (startHook)
            startHook();
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }, 60000));
        sent = commands().mid(1);
        return outcome.value_or(DeepSearchJobOutcome{});
    }
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    QPointer<DeepSearchJobRunner> runner;
    std::function<void()> startHook;
    QString jobId;
    QStringList sent;
};

TEST_F(DeepSearchRunner, TerminalAtFirstPollDrainsAndReleases)
{
    const DeepSearchJobOutcome o = run({}, 30000);
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(30, o.rows.size());
    EXPECT_FALSE(o.rows[0].toObject().contains("__part"));
    EXPECT_FALSE(o.partial);
    EXPECT_EQ((QStringList{"poll", "fetch", "fetch", "delete"}), sent);
    EXPECT_TRUE(clock->sleeps.isEmpty());
    EXPECT_FALSE(recorded(jobId));
}

// T = 1000 and a job that never ends: one cancel at the first pass at or
// after 1000 ms, polls until 21000 ms, the release; ok and partial.
TEST_F(DeepSearchRunner, DeadlineCancelThenGrace)
{
    const DeepSearchJobOutcome o = run({{"rate", 0}, {"cancel_delay", 100000}}, 1000);
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_TRUE(o.partial);
    EXPECT_TRUE(o.rows.isEmpty());
    EXPECT_EQ(1, sent.count("cancel"));
    EXPECT_EQ(1, sent.indexOf("cancel")); // after the first poll and its 1000 ms wait
    EXPECT_EQ("delete", sent.last());
    EXPECT_EQ((QList<int>{1000, 1000, 1000, 1000, 1000, 2500, 2500, 2500, 2500, 2500, 2500, 2500}), clock->sleeps);
    EXPECT_GE(clock->now, 21000);
}

// A cancelled job that turns terminal within the grace is still drained.
TEST_F(DeepSearchRunner, CancelledJobIsDrained)
{
    const DeepSearchJobOutcome o = run({{"rate", 0}, {"cancel_delay", 0}}, 1000);
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.partial);
    EXPECT_EQ((QStringList{"poll", "cancel", "poll", "fetch", "delete"}), sent);
}

// Polls failing from the start (a reply that is no JSON object): four
// attempts 2000, 4000 and 8000 ms apart, then 0xC0040C21; still released.
TEST_F(DeepSearchRunner, TransportFailuresBackOffThenFail)
{
    const DeepSearchJobOutcome o = run({}, 30000, {QJsonObject{{"command", "poll"}, {"mode", "array"}, {"times", 4}}});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(DeepSearchCode::Transient, o.errorCode);
    EXPECT_EQ((QList<int>{2000, 4000, 8000}), clock->sleeps);
    EXPECT_EQ((QStringList{"poll", "poll", "poll", "poll", "delete"}), sent);
    EXPECT_FALSE(recorded(jobId));
}

// After a good poll, failed polls each taking 15 s: the 60 s rule ends the
// run before the retries run out (a budget above the call's cap lets it).
TEST_F(DeepSearchRunner, NoGoodPollForSixtySeconds)
{
    clock->extra = 15000;
    const DeepSearchJobOutcome o = run(
        {{"rate", 0}}, 100000,
        {QJsonObject{{"command", "poll"}, {"skip", 1}, {"code", double(DeepSearchCode::Transient)}, {"times", 10}}});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(DeepSearchCode::Transient, o.errorCode);
    EXPECT_EQ("no successful poll for 60 s", o.message.toStdString());
    EXPECT_EQ((QStringList{"poll", "poll", "poll", "poll", "delete"}), sent);
}

TEST_F(DeepSearchRunner, FetchRetryCodes)
{
    const QJsonObject c23{{"command", "fetch"}, {"code", double(DeepSearchCode::FetchRetry)}};
    // On a poll: final at once.
    QJsonObject onPoll = c23;
    onPoll.insert("command", "poll");
    DeepSearchJobOutcome o = run({}, 30000, {onPoll});
    EXPECT_EQ(DeepSearchCode::FetchRetry, o.errorCode);
    EXPECT_TRUE(clock->sleeps.isEmpty());
    EXPECT_EQ((QStringList{"poll", "delete"}), sent);

    // On a fetch: one retry after 500 ms, which succeeds ...
    control("DELETE");
    clock = std::make_shared<VirtualClock>();
    o = run({}, 30000, {c23});
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(30, o.rows.size());
    EXPECT_EQ((QList<int>{500}), clock->sleeps);

    // ... or fails again: final.
    control("DELETE");
    clock = std::make_shared<VirtualClock>();
    QJsonObject twice = c23;
    twice.insert("times", 2);
    o = run({}, 30000, {twice});
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(DeepSearchCode::FetchRetry, o.errorCode);
    EXPECT_EQ((QStringList{"poll", "fetch", "fetch", "delete"}), sent);
}

TEST_F(DeepSearchRunner, GoneJobIsForgottenWithoutRelease)
{
    const DeepSearchJobOutcome o =
        run({}, 30000, {QJsonObject{{"command", "poll"}, {"code", double(DeepSearchCode::JobGone)}}});
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(o.partial);
    EXPECT_EQ((QStringList{"poll"}), sent);
    EXPECT_FALSE(recorded(jobId));
}

// A server that answers the same rows with a next part that never moves:
// the drain stops once a fetch brings nothing new.
TEST_F(DeepSearchRunner, DrainThatNeverAdvancesStops)
{
    const DeepSearchJobOutcome o = run({}, 30000, {QJsonObject{{"command", "fetch"}, {"mode", "stuck"}, {"times", 1000}}});
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(30, o.rows.size());
    EXPECT_EQ((QStringList{"poll", "fetch", "fetch", "delete"}), sent);
}

TEST_F(DeepSearchRunner, JobErrorFailsTheRun)
{
    const DeepSearchJobOutcome o = run({{"job_error", QJsonObject{{"error_code", 5}, {"message", "model failed"}}}}, 30000);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(5u, o.errorCode);
    EXPECT_EQ("model failed", o.message.toStdString());
    EXPECT_TRUE(o.rows.isEmpty());
}

TEST_F(DeepSearchRunner, ReleaseKeepsOrForgetsTheRecord)
{
    DeepSearchJobOutcome o = run({}, 30000, {QJsonObject{{"command", "delete"}, {"code", 5}}});
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(recorded(jobId)) << "a failed release keeps the record";
    forgetDeepSearchJob(jobId);
    control("DELETE");
    o = run({}, 30000, {QJsonObject{{"command", "delete"}, {"code", double(DeepSearchCode::JobGone)}}});
    EXPECT_TRUE(o.ok);
    EXPECT_FALSE(recorded(jobId));
}

// A stopped runner (another group failed) cancels and releases its job.
TEST_F(DeepSearchRunner, StopCancelsAndReleases)
{
    clock.reset(); // real waits: the stop comes while the runner waits
    startHook = [this] {
        ASSERT_TRUE(waitFor([] { return commands().count("poll") >= 1; }, 10000));
        if (runner)
            runner->stop();
    };
    const DeepSearchJobOutcome o = run({{"rate", 0}, {"cancel_delay", 100000}}, 30000);
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ((QStringList{"cancel", "delete"}), sent.mid(sent.size() - 2));
    EXPECT_EQ(1, sent.count("cancel"));
    EXPECT_FALSE(recorded(jobId));
    EXPECT_TRUE(o.rows.isEmpty());
}

class DeepSearchOperation : public DeepSearchRunner {
protected:
    void SetUp() override
    {
        DeepSearchRunner::SetUp();
        ZoltSetting::instance()->setEnableDeepSearch(true);
        auto* counter = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kCounter));
        ASSERT_TRUE(waitFor([&] {
            counter = qobject_cast<QAiService*>(ds()->getChannel(kEntrance)->getAiService(kCounter));
            return counter && counter->humanSearchSemantics();
        }, 20000));
        ASSERT_FALSE(counter->humanSearchCondition()) << "the scenario's counter searches by description only";
    }
};

TEST_F(DeepSearchOperation, ChecksInOrderSendNothing)
{
    struct Case {
        QAutomationParams params;
        const char* code;
        const char* message;
    };
    const char* exactlyOne = "search.deep requires exactly one of question or attributes";
    const char* scope = "search.deep channel scope is empty or invalid";
    for (const Case& c : std::vector<Case>{
             {paramsOf({{"question", "  "}, {"attributes", "[]"}}), "INVALID_PARAMS", exactlyOne},
             {paramsOf({{"question", "q"}, {"attributes", "[\"red\"]"}}), "INVALID_PARAMS", exactlyOne},
             {paramsOf({{"question", "q"}, {"startTime", "200"}, {"endTime", "100"}}), "INVALID_ARGUMENT", ""},
             {paramsOf({{"question", "q"}, {"timeout", "30001"}}), "INVALID_ARGUMENT", ""},
             {paramsOf({{"question", "q"}, {"limit", "0"}}), "INVALID_ARGUMENT", ""},
             {paramsOf({{"question", "q"}, {"channelIDs", "[]"}}), "INVALID_PARAMS", scope},
             {paramsOf({{"question", "q"}, {"channelIDs", "red"}, {"channelID", kEntrance}}), "INVALID_PARAMS", scope},
             {paramsOf({{"question", "q"}, {"channelID", kLobby}}), "NO_AI_SUBJECT",
              "No channel in scope exposes a deep-search AI subject"},
             {paramsOf({{"attributes", "red"}, {"channelId", kEntrance}}), "DEEP_SEARCH_NOT_SUPPORTED",
              "Deep search (attribute/condition mode) is not enabled on the in-scope cameras' AI service. Enable ORV "
              "Human deep search, or use question mode / search.face instead."}}) {
        const QJsonObject answer = answerOf(deepSearch(ds(), "r", c.params));
        EXPECT_EQ(QString::fromUtf8(c.code), answer.value("code").toString()) << c.message;
        if (*c.message) {
            EXPECT_EQ(QString::fromUtf8(c.message), answer.value("message").toString());
        }
        EXPECT_EQ(400, answer.value("httpStatus").toInt());
    }
    ZoltSetting::instance()->setEnableDeepSearch(false);
    const QJsonObject off = answerOf(deepSearch(ds(), "r", paramsOf({{"question", "q"}})));
    ZoltSetting::instance()->setEnableDeepSearch(true);
    EXPECT_EQ("DEEP_SEARCH_NOT_SUPPORTED", off.value("code").toString());
    EXPECT_TRUE(off.value("message").toString().startsWith("Deep Search is disabled on this client"));
    EXPECT_TRUE(commands().isEmpty());
}

// A question over every capable camera (the Entrance): pending at once, the
// job's rows ordered by score, the same page on every call.
TEST_F(DeepSearchOperation, QuestionSearchPagesStayPut)
{
    control("POST", {{"rate", 1e9}});
    const auto pageOf = [&](const char* offset) {
        const auto r = deepSearch(ds(), "deep-1",
                                  paramsOf({{"question", " red jacket "}, {"offset", offset}, {"limit", "10"},
                                            {"startTime", "1776297600000"}, {"endTime", "1776301200000"}}));
        EXPECT_TRUE(r.pending);
        return answerOf(r, 30000);
    };
    const QJsonObject first = pageOf("5");
    ASSERT_EQ("ok", first.value("status").toString()) << QJsonDocument(first).toJson().toStdString();
    EXPECT_EQ("search.deep", first.value("operation").toString());
    EXPECT_EQ("deep-1", first.value("requestIdEcho").toString());
    EXPECT_EQ(15, first.value("total").toInt()); // the job was asked for offset + limit rows
    EXPECT_EQ(10, first.value("count").toInt());
    EXPECT_FALSE(first.value("partial").toBool());
    EXPECT_TRUE(first.value("truncated").toBool()) << "the server cut its 30 matches at 15";
    const QJsonObject applied = first.value("appliedQuery").toObject();
    EXPECT_EQ("question", applied.value("mode").toString());
    EXPECT_EQ((QJsonArray{kEntrance}), applied.value("channelIds").toArray());
    EXPECT_EQ(1776297600000, applied.value("startTime").toInteger());
    const QJsonObject body = lastCreateBody();
    EXPECT_EQ(15, body.value("limit").toInt());
    EXPECT_EQ(30, body.value("max_duration_sec").toInt());
    EXPECT_EQ("red jacket", body.value("question").toString());
    EXPECT_EQ((QJsonArray{kEntrance}), body.value("guids").toArray());
    const QJsonArray items = first.value("items").toArray();
    for (int i = 1; i < items.size(); ++i)
        EXPECT_GE(items[i - 1].toObject().value("score").toDouble(), items[i].toObject().value("score").toDouble());
    const QJsonObject item = items[0].toObject();
    EXPECT_EQ(kCounter, item.value("subject").toString());
    EXPECT_EQ(kEntrance, item.value("channelId").toString());
    EXPECT_TRUE(item.value("resultId").toString().startsWith("f"));
    const auto ids = [](const QJsonArray& page) {
        QStringList out;
        for (const QJsonValue& v : page)
            out << v.toObject().value("resultId").toString();
        return out;
    };
    EXPECT_EQ(ids(items), ids(pageOf("5").value("items").toArray()));
    EXPECT_EQ(2, commands().count("create"));
    EXPECT_EQ(commands().count("create"), commands().count("delete")) << "every job released";
}

// A stalled job (its poll answered after 1 s) does not hold the GUI thread:
// the call is pending and a 20 ms timer keeps ticking until the answer.
TEST_F(DeepSearchOperation, StalledJobLeavesTheGuiThreadFree)
{
    control("POST", {{"rate", 1e9}, {"faults", QJsonArray{QJsonObject{{"command", "poll"}, {"delay", 1.0}}}}});
    const auto r = deepSearch(ds(), "r", paramsOf({{"question", "q"}}));
    ASSERT_TRUE(r.pending);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    std::optional<QJsonObject> answer;
    int ticksAtAnswer = 0;
    r.pending->onResolved([&](const QJsonObject& v) {
        answer = v;
        ticksAtAnswer = ticks;
    });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 30000));
    EXPECT_EQ("ok", answer->value("status").toString());
    EXPECT_GT(ticksAtAnswer, 0);
}

TEST_F(DeepSearchOperation, SubmissionAndJobFailures)
{
    struct Case {
        QJsonObject config;
        const char* message; // prefix
    };
    for (const Case& c : std::vector<Case>{
             {{{"faults", QJsonArray{QJsonObject{{"command", "create"}, {"mode", "array"}}}}}, "Deep search request failed: "},
             {{{"faults", QJsonArray{QJsonObject{{"command", "create"}, {"mode", "invalid_id"}}}}},
              "Deep search returned a malformed job id"},
             {{{"rate", 1e9}, {"job_error", QJsonObject{{"error_code", 5}, {"message", "model failed"}}}},
              "Deep search job failed: 0x5 model failed"}}) {
        control("DELETE");
        control("POST", c.config);
        const QJsonObject answer = answerOf(deepSearch(ds(), "r", paramsOf({{"question", "q"}})), 30000);
        EXPECT_EQ("AI_SERVICE_ERROR", answer.value("code").toString());
        EXPECT_EQ(502, answer.value("httpStatus").toInt());
        EXPECT_TRUE(answer.value("message").toString().startsWith(c.message)) << answer.value("message").toString().toStdString();
    }
    // A create answer without a job id: its rows (none here) are the result.
    control("DELETE");
    control("POST", {{"faults", QJsonArray{QJsonObject{{"command", "create"}, {"mode", "legacy"}}}}});
    const QJsonObject legacy = answerOf(deepSearch(ds(), "r", paramsOf({{"question", "q"}, {"limit", "5"}})), 30000);
    ASSERT_EQ("ok", legacy.value("status").toString());
    EXPECT_EQ(5, legacy.value("total").toInt());
    EXPECT_EQ(0.99, legacy.value("items").toArray()[0].toObject().value("score").toDouble());
}

// Over the automation endpoint: while search.deep waits on its
// stalled poll, health is answered; the search answers once the poll does.
TEST_F(DeepSearchOperation, HealthIsAnsweredWhileAJobStalls)
{
    control("POST", {{"rate", 1e9}, {"faults", QJsonArray{QJsonObject{{"command", "poll"}, {"delay", 8.0}}}}});
    orvtest::GrantedEndpoint endpoint;
    ASSERT_TRUE(endpoint.open());
    AutomationPeer& peer = endpoint.peer;
    peer.send("search.deep", {{"question", "q"}, {"channelID", kEntrance}}, "d1");
    const auto answered = [&peer](const char* id) {
        for (const QJsonObject& reply : peer.replyObjects())
            if (reply.value("id") == QLatin1String(id))
                return reply;
        return QJsonObject();
    };
    // The stalled poll has reached the server before health is asked.
    ASSERT_TRUE(AutomationPeer::waitFor([] { return commands().contains("poll"); }, 15000));
    const QJsonObject health = peer.call("health", {}, "h1");
    EXPECT_EQ("h1", health.value("id").toString()) << QJsonDocument(health).toJson().toStdString();
    EXPECT_TRUE(health.contains("result"));
    EXPECT_TRUE(answered("d1").isEmpty()) << "search.deep answered before health";
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return !answered("d1").isEmpty(); }, 40000));
    const QJsonObject deep = answered("d1").value("result").toObject();
    EXPECT_EQ("ok", deep.value("status").toString()) << QJsonDocument(answered("d1")).toJson().toStdString();
    EXPECT_EQ(30, deep.value("count").toInt());
    EXPECT_EQ(30, deep.value("total").toInt());
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo_ai", g_sim);
}
