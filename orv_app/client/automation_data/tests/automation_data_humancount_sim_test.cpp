// search.humanTasks and search.humanCount on the data service signed in to
// the simulator's demo server, whose people-analytics services are set per
// test and whose AI command endpoint answers the counting tasks and reports
// as scripted: no counting service, services without counters, every
// service's task list (one failing, all failing, several that never answer
// within one time-out while the GUI thread turns), the count's checks in
// order, the counter choice and its refusals, intervals and buckets per
// counter type, failed reports, one budget for both requests, the network
// log lines, and the Human counting panel opened once per subject.
#include "automationdata_testsupport.h"
#include "automationdata_qmltestsupport.h"
#include "dataservice_testsupport.h"
#include "networklog_testsupport.h"
#include "support/simcontroljson.h"

#include "automation_data/automationhumancount.h"
#include "serverautonomy/qardunautonomy.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QTimer>

#include <optional>

namespace {

using namespace automationdata;
using orvtest::answerOf;
using orvtest::paramsOf;
using orvtest::waitFor;

// Handed to runDataServiceTests in main. It has to hold a running simulator before the first
// SetUpTestSuite, since the helpers below dereference it without a check.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// One control endpoint drives the whole script: GET reads back what the server received, POST
// changes the keys it names and leaves the others, DELETE clears between tests. A test can
// therefore post just a "status" and still have the default tasks from SetUp.
QJsonObject counting(const char* method, const QJsonObject& body = {})
{
    return orvtest::simControlJson(*g_sim, method, "/ai/counting", body).object();
}

// The counting commands the server received, as "subject cmd".
QStringList received()
{
    // Keeps the order of the server's list. CountsPerIntervalAndCounterType relies on that order
    // when it takes the last entry as the report request.
    QStringList out;
    for (const QJsonValue& r : counting("GET").value("received").toArray())
        out << r.toObject().value("subject").toString() + " " + r.toObject().value("cmd").toString();
    return out;
}

QVariantMap service(const QString& subject, const QString& type, const QString& channel, const QString& app = "Counter app")
{
    return {{"subj_name", subject},
            {"type", type},
            {"channel_guid", channel},
            {"data", QVariantMap{{"app_display_name", app}, {"hardware_info", "CPU"}, {"address", "127.0.0.1"}}}};
}

// Replaces what an earlier call set, so a test can swap the services that SetUp installed, down to
// an empty list.
void setHumanServices(const QVariantList& list)
{
    ds()->loginAutonomy()->setAiServiceLists({}, list);
}

// Both ends of the range are strings because request parameters are passed as strings. The range
// is one second short of 48 hours: it covers two dates in UTC but three in a zone such as UTC+9 or
// UTC-5, so the tests derive the expected bucket numbers instead of fixing them.
const char* const kDay = "1767052800000";     // 2025-12-30 00:00 UTC
const char* const kTwoDays = "1767225599000"; // 2025-12-31 23:59:59 UTC

class HumanCounting : public ::testing::Test {
protected:
    // Runs once for the suite, so the tests share one sign-in. The box's log is directed to the
    // temporary folder here, before any request is made, because NetworkLogLines later reads the
    // lines back from that folder.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(logs().isValid());
        ASSERT_EQ(0, ds()->federateBox()->SetDumpLogPath(1, 1, logs().path().toStdWString(), true));
    }
    // A function-local static is built on the first call and destroyed at program exit, so the
    // folder outlives the individual fixtures and stays valid while the signed-in box writes to
    // it.
    static QTemporaryDir& logs()
    {
        static QTemporaryDir dir;
        return dir;
    }
    void SetUp() override
    {
        // The channel ids must be known first, as both the scripted tasks and the service list
        // below refer to them. An empty id stops the test here instead of giving misleading
        // answers later.
        entrance = orvtest::channelIdByName("Entrance");
        parking = orvtest::channelIdByName("Parking");
        ASSERT_FALSE(entrance.isEmpty() || parking.isEmpty());
        counting("DELETE");
        counting("POST", {{"tasks", "default"}, {"channels", QJsonArray{entrance, parking}}});
        // Six services, of which four should be asked: HumanDetection does not count, and one
        // AreaDensity entry has no subject. CrossLineCounting and PeopleCounting share the
        // Entrance camera and read the same line counters, while the density and stay services are
        // on Parking.
        setHumanServices({service("iva.sub.lc1", "CrossLineCounting", entrance),
                          service("iva.sub.hd1", "HumanDetection", entrance, "Detector"),
                          service("iva.sub.pc1", "PeopleCounting", entrance),
                          service("", "AreaDensity", parking), // no subject: never asked
                          service("iva.sub.ad1", "AreaDensity", parking, "Density app"),
                          service("iva.sub.as1", "AreaStay", parking, "Stay app")});
    }
    // Clears the script even after a failed test, so a silent or refusing service does not carry
    // over into the next one.
    void TearDown() override { counting("DELETE"); }

    // The ms argument is how long the test waits for the answer, separate from the operation's own
    // "timeout" parameter.
    QJsonObject tasks(const QAutomationParams& params = {}, int ms = 15000)
    {
        const auto r = listHumanCountingTasks(ds(), "ht-1", params);
        // The call may refuse at once or answer later, but an immediate success is not accepted,
        // because the tasks have to come from the server first.
        EXPECT_TRUE(r.pending || !r.ok());
        return answerOf(r, ms);
    }
    // The request names Entrance as its channel whatever the subject is. That is why the panel
    // test expects the Entrance id for iva.sub.as1, although that service's counter is on Parking.
    QJsonObject count(std::initializer_list<std::pair<QString, QString>> extra, const QString& subject = "iva.sub.lc1")
    {
        QAutomationParams p = paramsOf({{"subject", subject}, {"channelId", entrance}, {"startTime", kDay},
                                        {"endTime", kTwoDays}});
        for (const auto& [k, v] : extra)
            p.insert(k, v);
        return answerOf(searchHumanCount(ds(), lastSynced, "hc-1", p), 20000);
    }
    QString entrance, parking;
    // Holds the subject the panel was last moved to. The test and the operation share the string,
    // so a test can look at it after the answer. Each test gets a new fixture and so starts with
    // an empty one, meaning that no panel has been opened yet.
    std::shared_ptr<QString> lastSynced = std::make_shared<QString>();
};

std::string text(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

TEST_F(HumanCounting, NoCountingServiceAnswersBeforeAnyCheck)
{
    // The second list holds a type that does not count and "peoplecounting" in lower case, so it
    // also shows that service types are matched with their exact case.
    for (const QVariantList& list : {QVariantList{}, QVariantList{service("iva.sub.hd1", "HumanDetection", entrance),
                                                                   service("iva.sub.x", "peoplecounting", entrance)}}) {
        setHumanServices(list);
        // Both calls pass no parameters at all. The count would otherwise be refused for its
        // missing subject, so HUMAN_NOT_SUPPORTED shows that availability is decided before the
        // parameters are looked at.
        for (const QJsonObject& answer :
             {answerOf(listHumanCountingTasks(ds(), "r", {})), answerOf(searchHumanCount(ds(), lastSynced, "r", {}))}) {
            EXPECT_EQ("HUMAN_NOT_SUPPORTED", answer.value("code").toString());
            EXPECT_EQ(400, answer.value("httpStatus").toInt());
            EXPECT_TRUE(answer.value("message").toString().startsWith("Human counting is not available on this server."));
        }
    }
    EXPECT_TRUE(received().isEmpty());
    // Without a data service there is no service list to examine, and the answer is NOT_READY
    // rather than HUMAN_NOT_SUPPORTED.
    EXPECT_EQ("NOT_READY", answerOf(listHumanCountingTasks(nullptr, "r", {})).value("code").toString());
}

// Every counting service with a subject is asked, in list order; each lists
// the counters of its own function on known cameras.
TEST_F(HumanCounting, TasksOfEveryCountingService)
{
    const QJsonObject answer = tasks();
    ASSERT_EQ("ok", answer.value("status").toString()) << text(answer);
    EXPECT_EQ("search.humanTasks", answer.value("operation").toString());
    EXPECT_EQ("ht-1", answer.value("requestIdEcho").toString());
    EXPECT_FALSE(answer.contains("warning"));
    const QJsonArray services = answer.value("services").toArray();
    EXPECT_EQ(4, answer.value("total").toInt());
    ASSERT_EQ(4, services.size());
    const auto entry = [&](int i) { return services[i].toObject(); };
    EXPECT_EQ("iva.sub.lc1", entry(0).value("subject").toString());
    EXPECT_EQ(entrance, entry(0).value("channelId").toString());
    EXPECT_EQ("Counter app (CPU@127.0.0.1)", entry(0).value("provider").toString());
    EXPECT_EQ("CrossLineCounting", entry(0).value("type").toString());
    // Both the CrossLineCounting and the PeopleCounting service report these two counters with
    // type "crossline": the counter's type is a separate value from the service's type, and it is
    // the one that later goes into the report path.
    const QJsonArray lines{QJsonObject{{"settingID", "rtt-shared"}, {"type", "crossline"}, {"name", "Main door"}, {"channelId", entrance}},
                           QJsonObject{{"settingID", "rtt-own"}, {"type", "crossline"}, {"name", "Side door"}, {"channelId", entrance}}};
    EXPECT_EQ(lines, entry(0).value("tasks").toArray());
    EXPECT_EQ("PeopleCounting", entry(1).value("type").toString());
    EXPECT_EQ(lines, entry(1).value("tasks").toArray());
    EXPECT_EQ((QJsonArray{QJsonObject{{"settingID", "ad-task-1"}, {"type", "areadensity"}, {"name", "Hall"}, {"channelId", parking}}}),
              entry(2).value("tasks").toArray());
    EXPECT_EQ("Density app (CPU@127.0.0.1)", entry(2).value("provider").toString());
    EXPECT_EQ((QJsonArray{QJsonObject{{"settingID", "as-task-1"}, {"type", "areastay"}, {"name", "Queue"}, {"channelId", parking}}}),
              entry(3).value("tasks").toArray());
    // The answer keeps the order of the service list, but the requests run side by side and may
    // reach the server in any order, so they are sorted before the comparison.
    QStringList asked = received();
    asked.sort();
    EXPECT_EQ((QStringList{"iva.sub.ad1 /v2/tasks?from=non_mobile", "iva.sub.as1 /v2/tasks?from=non_mobile",
                           "iva.sub.lc1 /v2/tasks?from=non_mobile", "iva.sub.pc1 /v2/tasks?from=non_mobile"}),
              asked);
}

TEST_F(HumanCounting, ServicesWithoutCountersOrUnreachable)
{
    struct Case {
        const char* name;
        QJsonObject script;
        const char* code; // empty: answered
        int entries;
        bool warning;
    };
    const QJsonObject none{{"tasks", QJsonArray{}}};
    // The task is well formed and its function fits the AreaStay service, but its camera is
    // unknown. It has to be dropped, which leaves that service without counters, just like an
    // empty task list.
    const QJsonObject elsewhere{{"tasks", QJsonArray{QJsonObject{{"task_id", "far"}, {"name", "Far"}, {"function", "AreaStay"},
                                                                 {"source", QJsonObject{{"channel_id", "NO-SUCH"}}}}}}};
    const QJsonObject refused{{"status", 500}};
    // A failed service changes the outcome. When all of them answer and none has a counter, the
    // result is NO_AI_SUBJECT; as soon as one fails, an empty list proves nothing, so the answer
    // is "ok" with a warning. Services that failed or have no counter get no entry: one refusal
    // among four leaves 3, and one refusal with three empty lists leaves 0.
    for (const Case& c : std::vector<Case>{
             {"no counters anywhere",
              {{"iva.sub.lc1", none}, {"iva.sub.pc1", none}, {"iva.sub.ad1", none}, {"iva.sub.as1", elsewhere}},
              "NO_AI_SUBJECT", 0, false},
             {"one service refused", {{"iva.sub.pc1", refused}}, "", 3, true},
             {"every service refused",
              {{"iva.sub.lc1", refused}, {"iva.sub.pc1", refused}, {"iva.sub.ad1", refused}, {"iva.sub.as1", refused}},
              "", 0, true},
             {"refused and empty",
              {{"iva.sub.lc1", refused}, {"iva.sub.pc1", none}, {"iva.sub.ad1", none}, {"iva.sub.as1", none}}, "", 0, true}}) {
        SCOPED_TRACE(c.name);
        // The posted "subjects" object replaces that of the previous case. The second case depends
        // on it: with the empty lists of the first case still in force it would find 0 entries,
        // not 3.
        counting("POST", {{"subjects", c.script}});
        const QJsonObject answer = tasks();
        if (*c.code) {
            EXPECT_EQ(QString::fromUtf8(c.code), answer.value("code").toString()) << text(answer);
            EXPECT_EQ("Human counting is installed but no counter tasks are configured on accessible cameras. "
                      "Configure a counting task in ORV Human.",
                      answer.value("message").toString());
            continue;
        }
        ASSERT_EQ("ok", answer.value("status").toString()) << text(answer);
        EXPECT_EQ(c.entries, answer.value("services").toArray().size());
        EXPECT_EQ(c.entries, answer.value("total").toInt());
        // A missing "warning" key reads as an empty string, so one comparison covers both the
        // cases with and without a warning.
        EXPECT_EQ(c.warning ? "One or more AI services could not be reached; results may be incomplete." : "",
                  answer.value("warning").toString());
    }
}

// Services that never answer cost one time-out together, not one each, and
// the GUI thread keeps turning meanwhile.
TEST_F(HumanCounting, SilentServicesCostOneTimeoutTogether)
{
    const QJsonObject silent{{"silent", true}};
    counting("POST", {{"subjects", QJsonObject{{"iva.sub.lc1", silent}, {"iva.sub.ad1", silent}, {"iva.sub.as1", silent}}}});
    // The timer fires only when this thread's event loop runs. Ticks counted before the answer
    // therefore show that the wait did not block the thread.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    const auto r = listHumanCountingTasks(ds(), "r", paramsOf({{"timeout", "3000"}}));
    // The call has to return before the replies are in. If it blocked until they were, there would
    // be nothing pending and no time in which the timer could tick.
    ASSERT_TRUE(r.pending);
    std::optional<QJsonObject> answer;
    int ticksAtAnswer = 0;
    qint64 elapsed = 0;
    // Ticks and time are taken inside the callback, at the moment of the answer, because the
    // waiting loop below may run on a little longer and would add to both.
    r.pending->onResolved([&](const QJsonObject& v) {
        answer = v;
        ticksAtAnswer = ticks;
        elapsed = clock.elapsed();
    });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 20000));
    ASSERT_EQ("ok", answer->value("status").toString()) << text(*answer);
    // Together they end with the one 3 s time-out; one after another they
    // would take at least 9 s. The bound leaves 5 s for a loaded machine.
    EXPECT_GE(elapsed, 2500);
    EXPECT_LT(elapsed, 8000);
    EXPECT_GT(ticksAtAnswer, 0);
    EXPECT_EQ(1, answer->value("total").toInt()); // the PeopleCounting service answered
    EXPECT_TRUE(answer->contains("warning"));
}

TEST_F(HumanCounting, CountChecksInOrderSendNothing)
{
    struct Case {
        QAutomationParams params;
        const char* code;
        const char* message;
    };
    const QString e = entrance;
    // Most cases break more than one rule, and the expected message shows which check comes first:
    // a blank subject beats a bad interval, and a reversed range beats a time-out of 0. A missing
    // endTime and a blank startTime get different codes, INVALID_PARAMS and MISSING_PARAMETER.
    // Blanks count as no value for subject and channel alike.
    for (const Case& c : std::vector<Case>{
             {paramsOf({{"subject", "  "}, {"channelId", e}, {"interval", "minute"}}), "INVALID_PARAMS",
              "search.humanCount requires subject (from search.humanTasks)"},
             {paramsOf({{"subject", "s"}, {"channelID", " "}, {"channelId", ""}, {"startTime", kDay}}), "INVALID_PARAMS",
              "search.humanCount requires channelId (from search.humanTasks)"},
             {paramsOf({{"subject", "s"}, {"channelId", e}, {"startTime", kDay}}), "INVALID_PARAMS",
              "search.humanCount requires startTime and endTime (epoch ms)"},
             {paramsOf({{"subject", "s"}, {"channelId", e}, {"startTime", " "}, {"endTime", kDay}}), "MISSING_PARAMETER",
              "Missing required parameter: startTime"},
             {paramsOf({{"subject", "s"}, {"channelId", e}, {"startTime", kTwoDays}, {"endTime", kDay}, {"timeout", "0"}}),
              "INVALID_ARGUMENT", "startTime must be earlier than endTime"},
             {paramsOf({{"subject", "s"}, {"channelId", e}, {"startTime", kDay}, {"endTime", kTwoDays}, {"timeout", "30001"}}),
              "INVALID_ARGUMENT", ""}}) {
        const QJsonObject answer = answerOf(searchHumanCount(ds(), lastSynced, "r", c.params));
        EXPECT_EQ(QString::fromUtf8(c.code), answer.value("code").toString()) << c.message;
        // The case with time-out 30001 has an empty message, which means that just its code and
        // HTTP status are checked.
        if (*c.message) {
            EXPECT_EQ(QString::fromUtf8(c.message), answer.value("message").toString());
        }
        EXPECT_EQ(400, answer.value("httpStatus").toInt());
    }
    EXPECT_TRUE(received().isEmpty());
}

// The counter a request names among the subject's counters (the tasks reply
// is read with the subject's service type; channelID wins over channelId).
TEST_F(HumanCounting, CounterChoice)
{
    // The refusals list the counters in the order of the tasks reply, so that the caller can pick
    // a settingID or name from the message and ask again.
    const QString list = "{settingID=rtt-shared, type=crossline, name=Main door}, "
                         "{settingID=rtt-own, type=crossline, name=Side door}";
    struct Case {
        std::vector<std::pair<QString, QString>> params;
        const char* code; // empty: chosen
        QString message;  // or the chosen settingID
    };
    // The settingID is trimmed but compared with exact case, so " rtt-own " matches and "RTT-OWN"
    // does not. The taskName is trimmed and compared without regard to case, so "  main DOOR "
    // finds "Main door". When both are given, settingID decides: the second case names two
    // different counters and gets rtt-own.
    for (const Case& c : std::vector<Case>{
             {{}, "AMBIGUOUS_COUNTER", "Multiple counters available; specify settingID or taskName. Available: " + list},
             {{{"settingID", " rtt-own "}, {"taskName", "Main door"}}, "", "rtt-own"},
             {{{"settingID", "RTT-OWN"}}, "INVALID_PARAMS", "No counter matches settingID; available: " + list},
             {{{"taskName", "  main DOOR "}}, "", "rtt-shared"},
             {{{"taskName", "Back door"}}, "INVALID_PARAMS", "No counter matches taskName; available: " + list}}) {
        // Both spellings of the channel key are sent, with a useless value in channelId, so an
        // answer that carries the Parking id can have come from channelID alone.
        QAutomationParams p = paramsOf({{"subject", "iva.sub.lc1"}, {"channelID", parking}, {"channelId", "ignored"},
                                        {"startTime", kDay}, {"endTime", kTwoDays}});
        for (const auto& [k, v] : c.params)
            p.insert(k, v);
        const QJsonObject answer = answerOf(searchHumanCount(ds(), lastSynced, "r", p), 20000);
        if (*c.code) {
            EXPECT_EQ(QString::fromUtf8(c.code), answer.value("code").toString()) << text(answer);
            EXPECT_EQ(c.message, answer.value("message").toString());
            EXPECT_EQ(400, answer.value("httpStatus").toInt());
            continue;
        }
        ASSERT_EQ("ok", answer.value("status").toString()) << text(answer);
        EXPECT_EQ(c.message, answer.value("counter").toObject().value("settingID").toString());
        // The request's routing channel, whichever camera the counter is on.
        EXPECT_EQ(parking, answer.value("counter").toObject().value("channelId").toString());
    }
    // A subject no service has still asks its server; its reply is read as
    // no counting service's: no counter.
    const QJsonObject unknown = count({}, "iva.sub.nobody");
    EXPECT_EQ("NO_AI_SUBJECT", unknown.value("code").toString());
    EXPECT_EQ("No counter task configured for this subject", unknown.value("message").toString());
    EXPECT_TRUE(received().contains("iva.sub.nobody /v2/tasks?from=non_mobile"));
}

// Each counter type's buckets over the scale asked for, the reports path
// with the local dates of the range, and the echo.
TEST_F(HumanCounting, CountsPerIntervalAndCounterType)
{
    // The dates are taken in the machine's local time, as the report path carries local dates. In
    // UTC the range runs from 30 to 31 December; in UTC+9 it ends on 1 January of the next year.
    const QDate from = QDateTime::fromMSecsSinceEpoch(QByteArray(kDay).toLongLong()).date();
    const QDate to = QDateTime::fromMSecsSinceEpoch(QByteArray(kTwoDays).toLongLong()).date();
    const QString dates = QString("start_year=%1&start_month=%2&start_day=%3&end_year=%4&end_month=%5&end_day=%6")
                              .arg(from.year()).arg(from.month()).arg(from.day()).arg(to.year()).arg(to.month()).arg(to.day());
    // Both end dates count, hence the plus one. In UTC this gives 2 days and 48 hourly buckets; in
    // UTC+9 it gives 3 days and 72, since the hours cover whole local days and not just the
    // requested span.
    const int days = int(from.daysTo(to)) + 1;
    struct Case {
        const char* subject;
        const char* setting;
        const char* interval;
        const char* applied;
        int buckets;
        QStringList keys;
    };
    // The interval is trimmed and lower-cased, so " HOUR " is applied as "hour", and an empty one
    // becomes "day". Line counters split their total into inbound and outbound, while the area
    // counters have the total alone. The expected keys are in alphabetical order because
    // QJsonObject returns them that way. An empty settingID is enough where the subject has a
    // single counter.
    for (const Case& c : std::vector<Case>{
             {"iva.sub.lc1", "rtt-own", " HOUR ", "hour", 24 * days, {"inbound", "outbound", "timestamp", "totalObject"}},
             {"iva.sub.lc1", "rtt-own", "", "day", days, {"inbound", "outbound", "timestamp", "totalObject"}},
             {"iva.sub.ad1", "", "day", "day", days, {"timestamp", "totalObject"}},
             {"iva.sub.as1", "", "year", "year", from.year() == to.year() ? 1 : 2, {"timestamp", "totalObject"}}}) {
        SCOPED_TRACE(c.subject + std::string(" ") + c.interval);
        counting("POST", {{"tasks", "default"}, {"channels", QJsonArray{entrance, parking}}});
        const QJsonObject answer = count({{"settingID", c.setting}, {"interval", c.interval}}, c.subject);
        ASSERT_EQ("ok", answer.value("status").toString()) << text(answer);
        EXPECT_EQ("search.humanCount", answer.value("operation").toString());
        EXPECT_EQ("hc-1", answer.value("requestIdEcho").toString());
        const QJsonArray items = answer.value("items").toArray();
        EXPECT_EQ(c.buckets, items.size());
        EXPECT_EQ(c.buckets, answer.value("total").toInt());
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(c.keys, items[0].toObject().keys());
        // The first bucket starts at midnight of the first local day for the year scale too, not
        // on 1 January.
        EXPECT_EQ(from.toString("yyyy-MM-dd 00:00:00"), items[0].toObject().value("timestamp").toString());
        const QJsonObject applied = answer.value("appliedQuery").toObject();
        EXPECT_EQ(QString::fromUtf8(c.applied), applied.value("interval").toString());
        EXPECT_EQ(c.subject, applied.value("subject").toString());
        EXPECT_EQ(QByteArray(kDay).toLongLong(), applied.value("startTime").toInteger());
        EXPECT_EQ(QByteArray(kTwoDays).toLongLong(), applied.value("endTime").toInteger());
        const QJsonObject counter = answer.value("counter").toObject();
        EXPECT_EQ(applied.value("settingID"), counter.value("settingID"));
        EXPECT_EQ(applied.value("type"), counter.value("type"));
        // The task list is asked for first and the report after it, so the newest command is the
        // report. The "ok" checked above means that at least these two were received, and the list
        // is not empty.
        const QString report = received().constLast();
        EXPECT_EQ(QString("%1 /v2/reports/%2/%3/counts?from=non_mobile&scale=%4&%5")
                      .arg(c.subject, counter.value("type").toString(), counter.value("settingID").toString(), c.applied, dates),
                  report);
    }
    // The area-stay bucket carries total_object, the density bucket count.
    const QJsonObject stay = count({{"interval", "day"}}, "iva.sub.as1");
    EXPECT_EQ("areastay", stay.value("counter").toObject().value("type").toString());
    EXPECT_EQ("Queue", stay.value("counter").toObject().value("name").toString());
    const QJsonObject badInterval = count({{"settingID", "rtt-own"}, {"interval", "minute"}});
    EXPECT_EQ("INVALID_PARAMS", badInterval.value("code").toString());
    EXPECT_EQ("interval must be one of hour/day/week/month/quarter/year", badInterval.value("message").toString());
}

TEST_F(HumanCounting, FailedRequests)
{
    // The script fails at different stages: rtt-own and rtt-shared fail in their report, with an
    // error status and an unreadable body, whereas iva.sub.ad1 already refuses its task list. The
    // caller sees the same code and message prefix for both stages. The "empty" entry serves the
    // last check of this test.
    counting("POST", {{"status", QJsonObject{{"rtt-own", 500}}}, {"garbage", QJsonArray{"rtt-shared"}},
                      {"empty", QJsonArray{"as-task-1"}}, {"subjects", QJsonObject{{"iva.sub.ad1", QJsonObject{{"status", 503}}}}}});
    struct Case {
        const char* subject;
        const char* setting;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {"iva.sub.lc1", "rtt-own", "Human-count request failed: HTTP request failed with status 500"},
             {"iva.sub.lc1", "rtt-shared", "Human-count request failed: "},
             {"iva.sub.ad1", "", "Human-count request failed: HTTP request failed with status 503"}}) {
        const QJsonObject answer = count({{"settingID", c.setting}}, c.subject);
        EXPECT_EQ("AI_SERVICE_ERROR", answer.value("code").toString()) << text(answer);
        EXPECT_EQ(502, answer.value("httpStatus").toInt());
        // Only the start is compared, because the text after the prefix for an unreadable body is
        // not fixed by this test.
        EXPECT_TRUE(answer.value("message").toString().startsWith(c.message)) << text(answer);
    }
    // A report without items: no buckets.
    const QJsonObject empty = count({}, "iva.sub.as1");
    ASSERT_EQ("ok", empty.value("status").toString()) << text(empty);
    EXPECT_EQ(QJsonArray(), empty.value("items").toArray());
    EXPECT_EQ(0, empty.value("total").toInt());
}

// The task list and the report share the call's time-out: a slow task list
// leaves the report only what is left of it.
TEST_F(HumanCounting, BothRequestsShareOneTimeout)
{
    counting("POST", {{"silent", QJsonArray{"rtt-own"}},
                      {"subjects", QJsonObject{{"iva.sub.lc1", QJsonObject{{"delay", 7.0}}}}}});
    QElapsedTimer clock;
    clock.start();
    // The helper waits up to 20 s, longer than the 15 s that two separate time-outs would take, so
    // such a call would still be answered and then fail on the measured time.
    const QJsonObject answer = count({{"settingID", "rtt-own"}, {"timeout", "8000"}});
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ("AI_SERVICE_ERROR", answer.value("code").toString()) << text(answer);
    // Shared, the call ends with its 8 s time-out; a report with a time-out
    // of its own would wait 8 s more after the 7 s task list, 15 s in all.
    // The bound leaves 4 s for a loaded machine and 3 s below that.
    EXPECT_GE(elapsed, 7000);
    EXPECT_LT(elapsed, 12000);
}

// The requests of both operations in the network log of their channel:
// sent and received with their compact bodies, failures with the message.
TEST_F(HumanCounting, NetworkLogLines)
{
    // The refusal of iva.sub.pc1 supplies the error line looked for below. The task list as a
    // whole stays "ok" because the other services answer.
    counting("POST", {{"subjects", QJsonObject{{"iva.sub.pc1", QJsonObject{{"status", 500}}}}}});
    EXPECT_EQ("ok", tasks().value("status").toString());
    EXPECT_EQ("ok", count({{"settingID", "rtt-own"}}).value("status").toString());
    const QString log = orvtest::settledLogs(logs().path());
    // Lines of the task list carry the operation name and the command without its query, while
    // those of the count have no operation name and show the full query.
    const QString tasksHead = "search.humanTasks /open_ai/orv_ai_cgi/iva/cmd /v2/tasks";
    // A carriage return separates the head of a line from its body. Several texts stop early on
    // purpose: the report line ends at "scale=day&" because the dates after it depend on the local
    // time zone, and the bodies are cut where the counter data begins.
    for (const QString& line :
         {"[SEND] " + tasksHead + "\r{\"body\":{},\"cmd\":\"/v2/tasks?from=non_mobile\",\"method\":\"GET\","
                                   "\"subject_name\":\"iva.sub.lc1\"}",
          "[RECV] " + tasksHead + "\r{\"tasks\":[",
          "[RECV] " + tasksHead + " error HTTP request failed with status 500",
          QString("[SEND] /open_ai/orv_ai_cgi/iva/cmd /v2/tasks?from=non_mobile\r{\"body\":{},"),
          QString("[RECV] /open_ai/orv_ai_cgi/iva/cmd /v2/reports/crossline/rtt-own/counts?from=non_mobile&scale=day&"),
          QString("\r{\"error_code\":0,\"error_message\":\"\",\"items\":[{\"date_time\":")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
}

// Records the calls instead of moving a panel. The function's name and the order of its three
// arguments have to match what the operation invokes, or nothing is recorded.
const char* const kFrameQml = R"(
import QtQuick
QtObject {
    property QtObject rightPanel: QtObject {
        property var calls: []
        function selectHumanCounterByAutomation(channelID, subject, settingID) {
            calls.push([channelID, subject, settingID])
        }
    }
}
)";

// The panel follows the agent's subject once: the same subject again (even
// another counter) leaves it, another subject moves it; without a main
// frame, or after a failure, nothing is remembered.
TEST_F(HumanCounting, PanelOpenedOncePerSubject)
{
    // Declared before the frame so that it is destroyed after it; a QML object must not outlive
    // its engine.
    QQmlEngine engine;
    std::string errors;
    const std::unique_ptr<QObject> frame = orvtest::qmlObject(engine, kFrameQml, &errors);
    ASSERT_TRUE(frame) << errors;
    QQuickWindow window;
    // The operation finds the main frame through this property of the main window, and from there
    // the rightPanel.
    window.setProperty("frame", QVariant::fromValue<QObject*>(frame.get()));

    // The count succeeds without a window, and the subject is not remembered, so the first count
    // after the window is set can still open the panel.
    EXPECT_EQ("ok", count({{"settingID", "rtt-own"}}).value("status").toString()); // no main window
    EXPECT_TRUE(lastSynced->isEmpty());
    GlobalData::instance()->setMainWindow(&window);
    counting("POST", {{"status", QJsonObject{{"rtt-own", 500}}}});
    EXPECT_EQ("AI_SERVICE_ERROR", count({{"settingID", "rtt-own"}}).value("code").toString());
    EXPECT_TRUE(lastSynced->isEmpty());
    // An empty "status" object lifts the 500 for rtt-own, which the first request of the loop
    // needs to succeed.
    counting("POST", {{"status", QJsonObject{}}});
    // Four counts lead to three calls. The first opens iva.sub.lc1 with rtt-own, the second has
    // the same subject and is skipped although its counter differs, the third moves to
    // iva.sub.as1, and the fourth moves back to iva.sub.lc1, now with rtt-shared.
    for (const auto& [subject, setting] : std::vector<std::pair<QString, QString>>{{"iva.sub.lc1", "rtt-own"},
                                                                                  {"iva.sub.lc1", "rtt-shared"},
                                                                                  {"iva.sub.as1", ""},
                                                                                  {"iva.sub.lc1", "rtt-shared"}})
        EXPECT_EQ("ok", count({{"settingID", setting}}, subject).value("status").toString()) << subject.toStdString();
    // The window is a local object, so the global pointer is cleared before it goes out of scope,
    // and ahead of the ASSERT below, which could leave the function early.
    GlobalData::instance()->setMainWindow(nullptr);
    EXPECT_EQ("iva.sub.lc1", *lastSynced);
    const QVariantList calls =
        frame->property("rightPanel").value<QObject*>()->property("calls").toList();
    ASSERT_EQ(3, calls.size());
    EXPECT_EQ(QString(R"(["%1","iva.sub.lc1","rtt-own"])").arg(entrance).toStdString(), orvtest::compactJson(calls[0]));
    // The request named no counter, yet the panel receives as-task-1: it is given the counter that
    // was chosen, not the raw parameter.
    EXPECT_EQ(QString(R"(["%1","iva.sub.as1","as-task-1"])").arg(entrance).toStdString(), orvtest::compactJson(calls[1]));
    EXPECT_EQ(QString(R"(["%1","iva.sub.lc1","rtt-shared"])").arg(entrance).toStdString(), orvtest::compactJson(calls[2]));
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
