// search.event: the category filters, the query string and the entry mapping
// as tables; the operation on the real data service signed in to the
// simulator's demo server (whose /logs/logs serves a scripted event history):
// both categories, paging and totals, the channel filter, the keyword, the
// parameter checks in order, a 401 and a reply that is no JSON.
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"

#include "automation_data/automationevents.h"
#include "serverobjects/qardunchannel.h"

#include <QQmlComponent>
#include <QTimer>

#include <optional>
#include <QQmlEngine>

namespace {

// Nothing here assigns it except through the call in main, which passes it on. It is null before
// that, and control() and the Events fixture dereference it without a check, so neither may be
// used during static initialisation. The EventFilters and EventMirror tests do not touch it.
std::unique_ptr<orvsim::Simulator> g_sim;

constexpr qint64 kT0 = 1766966400000; // 2025-12-29 00:00 UTC
constexpr qint64 kHour = 3600000;
const char* const kLogsPath = "/orvpro/logs/logs";

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using orvtest::answerOf;
using orvtest::paramsOf;

// Sends one command to the simulator and parses its reply. The default body is serialised as "{}",
// so GET and DELETE carry an empty object too. A reply that is no JSON object comes back as an
// empty object, not as a test failure, so a mistyped path shows up only in later expectations.
QJsonObject control(const char* method, const char* path, const QJsonObject& body = {})
{
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(g_sim->control(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString())))
        .object();
}

// The queries the server received, oldest first.
QStringList receivedQueries()
{
    // Reads the log of the simulated server "nvr1", the same name the tests post their scripts to.
    // Absent keys collapse to an empty array, so a server without requests gives an empty list.
    QStringList out;
    for (const QJsonValue& r : control("GET", "/event-log").value("nvr1").toObject().value("requests").toArray())
        out << r.toObject().value("query").toString();
    return out;
}

// Adds a default range of four hours from kT0, which covers the fixture's whole history (its last
// entry is at three hours). Only absent keys are filled, so a case can override one bound and keep
// the other. A case that needs startTime missing has to call paramsOf directly.
QAutomationParams window(std::initializer_list<std::pair<QString, QString>> more)
{
    QAutomationParams p = paramsOf(more);
    if (!p.contains("startTime"))
        p.insert("startTime", QString::number(kT0));
    if (!p.contains("endTime"))
        p.insert("endTime", QString::number(kT0 + 4 * kHour));
    return p;
}

TEST(EventFilters, CategoriesAndQueryString)
{
    const auto [survKey, survList] = automationdata::mapCategoryToEventFilter("surveillance");
    EXPECT_EQ("event_id", survKey);
    // The count pins the whole list. The checks below look only at its two ends and one value in
    // the middle, so an event added or dropped elsewhere is noticed here.
    EXPECT_EQ(38, survList.split(',').size());
    EXPECT_TRUE(survList.startsWith("536936449,537001985,")); // motion (0x20010001), alarm input
    EXPECT_TRUE(survList.endsWith(",537264152,537264154"));
    EXPECT_TRUE(survList.contains(QString::number(0x200C0001)));
    const auto [sysKey, sysList] = automationdata::mapCategoryToEventFilter("system");
    EXPECT_EQ("sub_type", sysKey);
    EXPECT_EQ("2,2005,2101,2201,2301,2302,2303,2304,2501,2502,2801,2802,2803,2804", sysList);
    // The mapping itself is case-sensitive and returns an empty key for a name it does not know.
    // searchEvents still accepts " Surveillance " in a later test, so trimming and lower-casing
    // must happen before this function is called.
    EXPECT_TRUE(automationdata::mapCategoryToEventFilter("Surveillance").first.isEmpty());
    EXPECT_TRUE(automationdata::mapCategoryToEventFilter("audit").first.isEmpty());

    struct Case {
        automationdata::EventLogQuery query;
        const char* expected;
    };
    // The aggregates fill start, max_results, start_time, end_time, filter key, filter value,
    // content and channel in that order. The first case shows that an empty content or channel
    // leaves its parameter out. The second shows that content is percent-encoded as UTF-8 (ü
    // becomes %C3%BC, a space %20) with ~_.- kept, while the commas of the filter value stay
    // literal.
    for (const Case& c : std::vector<Case>{
             {{0, 50, 1, 2, "sub_type", "2,2005", "", ""},
              "sort_field=time&dir=DESC&start=0&max_results=50&log_type=3&start_time=1&end_time=2&sub_type=2,2005"},
             {{20, 500, 10, 20, "event_id", "1", QString::fromUtf8("Tür 3 a&b=c~_.-%"), "ab12"},
              "sort_field=time&dir=DESC&start=20&max_results=500&log_type=3&start_time=10&end_time=20&event_id=1"
              "&content=T%C3%BCr%203%20a%26b%3Dc~_.-%25&global_channel_id=ab12"}}) {
        EXPECT_EQ(QString::fromUtf8(c.expected), automationdata::eventLogQueryString(c.query));
    }
}

TEST(EventFilters, EntryMapping)
{
    // The sub_type is a string and the event_id a number on purpose: both must come through with
    // their JSON type unchanged. level has no counterpart in the expected object, so the mapping
    // has to drop it.
    const QJsonObject full{{"event_id", 536936449}, {"sub_type", "2001"}, {"content", "Motion"},
                           {"UTC_time", qint64(1766966401000)}, {"global_channel_id", "g1"}, {"channel_name", "Yard"},
                           {"args", QJsonArray{"Yard", "VMD"}}, {"level", 1}};
    EXPECT_EQ((QJsonObject{{"eventId", 536936449}, {"subType", "2001"}, {"content", "Motion"},
                           {"timestamp", qint64(1766966401000)}, {"channelId", "g1"}, {"channelName", "Yard"},
                           {"args", QJsonArray{"Yard", "VMD"}}}),
              automationdata::eventEntryFromServer(full));
    // Fields the server did not send are left out, not added as null or empty. A time sent as text
    // stays text: "12" is not turned into a number.
    EXPECT_EQ((QJsonObject{{"eventId", 7}, {"timestamp", "12"}}),
              automationdata::eventEntryFromServer(QJsonObject{{"event_id", 7}, {"UTC_time", "12"}}));
    // An entry that is not an object, be it a number or an array, maps to an empty object.
    EXPECT_EQ(QJsonObject{}, automationdata::eventEntryFromServer(QJsonValue(5)));
    EXPECT_EQ(QJsonObject{}, automationdata::eventEntryFromServer(QJsonArray{1}));
}

// A main frame with the Event tab's entry points; each records its calls.
const char* const kFrameQml = R"(
import QtQuick
QtObject {
    property string activeTab: "live"
    property var created: []
    property var searched: []
    property bool tabExists: false
    property QtObject addTabLoader: QtObject {
        function isTabExist(value) { return value === "eventSearch" && tabExists }
        function createEventTab(page, appendAtEnd) { created.push([page, appendAtEnd]); tabExists = true }
    }
    property QtObject eventSearchLoader: QtObject {
        function searchByAutomation(startMs, endMs, channelId, category, keyword) {
            searched.push([startMs, endMs, channelId, category, keyword])
        }
    }
}
)";

TEST(EventMirror, OpensTheTabOnceAndRunsTheSearch)
{
    // The engine is declared before the components and the created objects, so it is destroyed
    // after them. They depend on it for their whole life.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kFrameQml, QUrl());
    std::unique_ptr<QObject> frame(component.create());
    ASSERT_TRUE(frame) << component.errorString().toStdString();
    // The first call finds tabExists false and creates the tab, which sets the flag. The second
    // call finds it true and must only search. Hence one entry in created but two in searched.
    automationdata::mirrorEventSearch(frame.get(), kT0, kT0 + kHour, "", "system", "disk");
    automationdata::mirrorEventSearch(frame.get(), kT0, kT0 + 2 * kHour, "ch1", "surveillance", "");
    EXPECT_EQ("eventSearch", frame->property("activeTab").toString());
    // Created with page -1, not at the end, and only while absent.
    EXPECT_EQ((QVariantList{QVariantList{-1, false}}), frame->property("created").toList());
    const QVariantList searched = frame->property("searched").toList();
    ASSERT_EQ(2, searched.size());
    // QML numbers are doubles, so the times come back as doubles. Millisecond values of this size
    // are far below 2^53 and survive the conversion exactly.
    EXPECT_EQ((QVariantList{double(kT0), double(kT0 + kHour), "", "system", "disk"}), searched[0].toList());
    EXPECT_EQ("ch1", searched[1].toList().value(2).toString());
    EXPECT_EQ("surveillance", searched[1].toList().value(3).toString());

    // A frame without the loaders still gets its active tab; no frame, nothing.
    QQmlComponent bare(&engine);
    bare.setData("import QtQuick\nQtObject { property string activeTab: \"live\" }", QUrl());
    std::unique_ptr<QObject> plain(bare.create());
    ASSERT_TRUE(plain);
    automationdata::mirrorEventSearch(plain.get(), kT0, kT0 + 1, "", "system", "");
    EXPECT_EQ("eventSearch", plain->property("activeTab").toString());
    // No expectation follows because there is nothing to inspect. The check is that the call
    // returns without dereferencing the null frame.
    automationdata::mirrorEventSearch(nullptr, kT0, kT0 + 1, "", "system", "");
}

class Events : public ::testing::Test {
protected:
    // Signs in once for the whole suite, so the tests share one data service session and only the
    // event log is reset between them.
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        // Clears the requests and scripts an earlier test left behind. The tests count queries
        // from zero and would otherwise see foreign ones.
        control("DELETE", "/event-log");
        // Three entries fall under surveillance (at 1 s, 2 s and 1 h) and two under system (at 2 h
        // and 3 h). They are listed oldest first while the search returns newest first, so an
        // unsorted answer would be noticed. The totals in the tests below depend on this split and
        // on the channel numbers.
        const QJsonArray logs{
            QJsonObject{{"event_id", 0x20010001}, {"channel", 1}, {"args", QJsonArray{"Entrance", "VMD"}},
                        {"time_ms", qint64(kT0 + 1000)}, {"level", 1}},
            QJsonObject{{"event_id", 0x20010001}, {"channel", 2}, {"args", QJsonArray{"Yard", "VMD"}},
                        {"time_ms", qint64(kT0 + 2000)}, {"level", 1}},
            QJsonObject{{"event_id", 0x200C0001}, {"channel", 1}, {"args", QJsonArray{QString::fromUtf8("Müller AB-123")}},
                        {"time_ms", qint64(kT0 + kHour)}, {"level", 1}},
            QJsonObject{{"event_id", 0x20050001}, {"channel", 0}, {"args", QJsonArray{"Connection Interrupted"}},
                        {"time_ms", qint64(kT0 + 2 * kHour)}, {"level", 2}},
            QJsonObject{{"event_id", 0}, {"channel", 0}, {"args", QJsonArray{"Report"}}, {"time_ms", qint64(kT0 + 3 * kHour)},
                        {"level", 0}, {"sub_type", "2101"}}};
        control("POST", "/event-log", {{"server", "nvr1"}, {"logs", logs}});
    }
    void TearDown() override
    {
        control("DELETE", "/event-log");
        // Faults are kept apart from the event log, so they need their own reset. One that was
        // never consumed would otherwise hit the next test.
        g_sim->control("DELETE", "/faults");
    }
};

TEST_F(Events, ParameterChecksInOrderSendNothing)
{
    // The last case needs the id of a channel that exists. Only then does CHANNEL_NOT_FOUND prove
    // that the unknown channelID was used and the valid channelId ignored.
    const QString lobby = orvtest::channelIdByName("Entrance");
    ASSERT_FALSE(lobby.isEmpty());
    struct Case {
        QAutomationParams params;
        const char* code;
        const char* message; // empty: any validator text
    };
    const char* categoryText = "search.event requires category=surveillance or category=system";
    // Each row is refused at one particular step. The row with a bad filter and an unknown channel
    // but no category expects the category text, which fixes the order of the checks. Reordering
    // them in searchEvents changes which message a caller with several mistakes gets.
    for (const Case& c : std::vector<Case>{
             {paramsOf({{"category", "system"}}), "MISSING_PARAMETER", "Missing required parameter: startTime"},
             {window({{"endTime", QString::number(kT0)}, {"category", "system"}}), "INVALID_ARGUMENT", ""},
             {window({{"limit", "0"}, {"category", "system"}}), "INVALID_ARGUMENT", ""},
             {window({{"offset", "-1"}, {"category", "system"}}), "INVALID_ARGUMENT", ""},
             {window({{"timeout", "30001"}, {"category", "system"}}), "INVALID_ARGUMENT", ""},
             // A missing category is refused before the filter and channel.
             {window({{"filter", "x"}, {"channelID", "nope"}}), "INVALID_PARAMS", categoryText},
             {window({{"category", "audit"}}), "INVALID_PARAMS", categoryText},
             {window({{"category", "system"}, {"filter", "{\"a\":1}"}}), "INVALID_PARAMS",
              "search.event currently supports only empty filter object"},
             {window({{"category", "system"}, {"eventType", "motion"}}), "INVALID_PARAMS",
              "search.event does not support eventType in current contract"},
             {window({{"category", "system"}, {"channelId", "00000000000000000000000000000000"}}), "CHANNEL_NOT_FOUND",
              "No camera found with the specified channelID"},
             // channelID wins over channelId.
             {window({{"category", "system"}, {"channelID", "nope"}, {"channelId", lobby}}), "CHANNEL_NOT_FOUND",
              "No camera found with the specified channelID"}}) {
        const QJsonObject answer = answerOf(automationdata::searchEvents(ds(), "r", c.params));
        EXPECT_EQ(QString::fromUtf8(c.code), answer.value("code").toString()) << c.message;
        if (*c.message) {
            EXPECT_EQ(QString::fromUtf8(c.message), answer.value("message").toString());
        }
        // The status is 400 for every code in the table except CHANNEL_NOT_FOUND, which gives 400
        // + 4 = 404.
        EXPECT_EQ(400 + (QString::fromUtf8(c.code) == "CHANNEL_NOT_FOUND" ? 4 : 0), answer.value("httpStatus").toInt());
    }
    // Every refusal has to happen before a request leaves the client, so after the whole table the
    // server has seen none.
    EXPECT_TRUE(receivedQueries().isEmpty());
}

TEST_F(Events, BothCategoriesPagesAndEcho)
{
    // The untidy input is accepted: the category is trimmed and lower-cased, "{}" counts as no
    // filter, a blank eventType counts as absent, and a limit of 1000 is lowered to 500 instead of
    // being refused.
    const QJsonObject surveillance = answerOf(automationdata::searchEvents(
        ds(), "req-1", window({{"category", " Surveillance "}, {"filter", "{}"}, {"eventType", "  "}, {"limit", "1000"}})));
    ASSERT_EQ("ok", surveillance.value("status").toString()) << QJsonDocument(surveillance).toJson().toStdString();
    EXPECT_EQ("req-1", surveillance.value("requestIdEcho").toString());
    EXPECT_EQ("search.event", surveillance.value("operation").toString());
    EXPECT_EQ(3, surveillance.value("total").toInt());
    EXPECT_EQ(3, surveillance.value("count").toInt());
    EXPECT_EQ(500, surveillance.value("limit").toInt());
    const QJsonArray items = surveillance.value("items").toArray();
    ASSERT_EQ(3, items.size());
    // Newest first, server values unchanged.
    EXPECT_EQ(0x200C0001, items[0].toObject().value("eventId").toInt());
    EXPECT_EQ(double(kT0 + kHour), items[0].toObject().value("timestamp").toDouble());
    // Channel 2 of the server, by its id and name.
    QArdunChannel* second = ds()->getChannel(items[1].toObject().value("channelId").toString());
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second->channelName(), items[1].toObject().value("channelName").toString());
    EXPECT_EQ((QJsonArray{"Yard", "VMD"}), items[1].toObject().value("args").toArray());
    const QJsonObject applied = surveillance.value("appliedFilter").toObject();
    EXPECT_EQ("surveillance", applied.value("category").toString());
    EXPECT_EQ("rest-api-logs", applied.value("mode").toString());
    EXPECT_EQ("event_id", applied.value("filterType").toString());
    EXPECT_EQ(automationdata::mapCategoryToEventFilter("surveillance").second, applied.value("filterValue").toString());
    // Filters that were not given are left out of the echo altogether, not reported as empty
    // strings.
    EXPECT_FALSE(applied.contains("keyword"));
    EXPECT_FALSE(applied.contains("channelId"));

    // Two system entries match, newest first at 3 h and 2 h. Offset 1 skips the first and limit 1
    // takes the second, so count is 1 while total still reports both matches. The text "null" is a
    // second accepted form of an empty filter.
    const QJsonObject system =
        answerOf(automationdata::searchEvents(ds(), "req-2", window({{"category", "system"}, {"filter", "null"},
                                                                    {"offset", "1"}, {"limit", "1"}})));
    ASSERT_EQ("ok", system.value("status").toString());
    EXPECT_EQ(2, system.value("total").toInt()); // connection (2005) and report (2101)
    EXPECT_EQ(1, system.value("count").toInt());
    EXPECT_EQ(1, system.value("offset").toInt());
    EXPECT_EQ(double(kT0 + 2 * kHour), system.value("items").toArray()[0].toObject().value("timestamp").toDouble());
    EXPECT_EQ("sub_type", system.value("appliedFilter").toObject().value("filterType").toString());

    const QStringList queries = receivedQueries();
    // One query per search: the total comes with the page and needs no extra request.
    ASSERT_EQ(2, queries.size());
    // The session query comes first, then the search's fields in order.
    EXPECT_TRUE(queries[0].startsWith("sid=")) << queries[0].toStdString();
    EXPECT_TRUE(queries[0].contains(QString("&sort_field=time&dir=DESC&start=0&max_results=500&log_type=3&start_time=%1"
                                            "&end_time=%2&event_id=536936449,")
                                        .arg(kT0)
                                        .arg(kT0 + 4 * kHour)))
        << queries[0].toStdString();
    EXPECT_TRUE(queries[1].contains("&start=1&max_results=1&log_type=3&"));
    // Matching the end of the query also proves that no content or global_channel_id parameter
    // follows when neither was asked for.
    EXPECT_TRUE(queries[1].endsWith("&sub_type=2,2005,2101,2201,2301,2302,2303,2304,2501,2502,2801,2802,2803,2804"));
}

TEST_F(Events, ChannelAndKeywordFilters)
{
    const QString entrance = orvtest::channelIdByName("Entrance");
    ASSERT_FALSE(entrance.isEmpty());
    const QJsonObject scoped =
        answerOf(automationdata::searchEvents(ds(), "r", window({{"category", "surveillance"}, {"channelId", entrance}})));
    ASSERT_EQ("ok", scoped.value("status").toString());
    // Of the three surveillance entries, those at 1 s and 1 h are on Entrance, while the one at 2
    // s is on the other channel.
    EXPECT_EQ(2, scoped.value("total").toInt());
    for (const QJsonValue& item : scoped.value("items").toArray())
        EXPECT_EQ(entrance, item.toObject().value("channelId").toString());
    EXPECT_EQ(entrance, scoped.value("appliedFilter").toObject().value("channelId").toString());

    // The stored text is "Müller AB-123", so the hit depends on ignoring case, for the words
    // before and after the space alike. The spaces added around the keyword must be trimmed, but
    // its case is kept in both the echo and the query.
    const QString keyword = QString::fromUtf8("müller ab");
    const QJsonObject found = answerOf(
        automationdata::searchEvents(ds(), "r", window({{"category", "surveillance"}, {"keyword", "  " + keyword + " "}})));
    ASSERT_EQ("ok", found.value("status").toString());
    EXPECT_EQ(1, found.value("total").toInt());
    EXPECT_EQ(keyword, found.value("appliedFilter").toObject().value("keyword").toString());
    const QStringList queries = receivedQueries();
    ASSERT_EQ(2, queries.size());
    EXPECT_TRUE(queries[0].endsWith("&global_channel_id=" + entrance));
    EXPECT_TRUE(queries[1].endsWith("&content=m%C3%BCller%20ab")) << queries[1].toStdString();
}

// A slow server (1 s) does not hold the GUI thread: the call returns pending
// and the event loop keeps running (a 20 ms timer ticks) before the answer.
TEST_F(Events, SlowServerLeavesTheGuiThreadFree)
{
    control("POST", "/event-log", {{"server", "nvr1"}, {"delays", QJsonArray{1.0}}});
    const auto r = automationdata::searchEvents(ds(), "r", window({{"category", "system"}}));
    ASSERT_TRUE(r.pending);
    // Checked before the event loop has run again. An answer at this point would mean the call had
    // waited for the server.
    EXPECT_FALSE(r.pending->isResolved());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    std::optional<QJsonObject> answer;
    int ticksAtAnswer = 0;
    r.pending->onResolved([&](const QJsonObject& v) {
        answer = v;
        // Takes the count at the moment of the answer. The timer goes on ticking until waitFor
        // returns, so reading ticks afterwards could count ticks that came too late to prove
        // anything.
        ticksAtAnswer = ticks;
    });
    ASSERT_TRUE(orvtest::waitFor([&] { return answer.has_value(); }, 15000));
    EXPECT_EQ("ok", answer->value("status").toString());
    // A delay of 1 s leaves room for about 50 ticks of 20 ms. One is enough here, so a busy
    // machine does not fail the test.
    EXPECT_GT(ticksAtAnswer, 0);
}

TEST_F(Events, ServerFailuresBecomeTheError)
{
    // The HTTP status is passed on in httpStatus and in the message, while the code stays the
    // general NETWORK_ERROR.
    control("POST", "/event-log", {{"server", "nvr1"}, {"status", 401}});
    const QJsonObject refused = answerOf(automationdata::searchEvents(ds(), "r", window({{"category", "system"}})));
    EXPECT_EQ("NETWORK_ERROR", refused.value("code").toString());
    EXPECT_EQ("HTTP request failed with status 401", refused.value("message").toString());
    EXPECT_EQ(401, refused.value("httpStatus").toInt());

    // Removes the scripted 401 first. Otherwise the next search could fail on the status and never
    // reach the parsing of the body.
    control("DELETE", "/event-log");
    // The fault is limited to the log path and to one use, so it is spent on the single search
    // that follows.
    g_sim->control("POST", "/faults",
                   QJsonDocument(QJsonObject{{"kind", "padded"}, {"body", "<html>busy</html>"}, {"path", kLogsPath},
                                             {"count", 1}})
                       .toJson(QJsonDocument::Compact)
                       .toStdString());
    const QJsonObject garbled = answerOf(automationdata::searchEvents(ds(), "r", window({{"category", "system"}})));
    EXPECT_EQ("INVALID_RESPONSE", garbled.value("code").toString());
    EXPECT_EQ(502, garbled.value("httpStatus").toInt());
}

} // namespace

int main(int argc, char** argv)
{
    // The test support gets g_sim here, before the fixture's first use of it, and its result
    // becomes the exit code of the process.
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
