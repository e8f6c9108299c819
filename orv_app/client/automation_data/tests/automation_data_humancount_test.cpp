// The people-counting tables: counting functions by service type, the
// counters of a tasks reply (first line setting wins, area repeats kept,
// unknown channels and other functions skipped), the counter a request
// names and the list its refusals show, the interval, the reports path and
// the buckets of each counter type.
#include "automation_data/automationhumancount.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace automationdata;

// fromJson gives a null document for malformed text, so a slip in a literal becomes an empty
// object and shows up as a content mismatch, not as a parse error.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Passed to humanCounterTasks as its channel test. CH9 in the tasks below is left out on purpose,
// so that task T2 and its line L3 must vanish from the result.
bool knownChannel(const QString& id)
{
    return id == QLatin1String("CH1") || id == QLatin1String("CH2");
}

TEST(HumanCount, CountingFunctionByServiceType)
{
    // Both line-counting service types lead to the same function. The match is exact in case:
    // "peoplecounting" gives an empty function, just as a type that counts nobody does.
    const std::pair<const char*, const char*> rows[] = {
        {"CrossLineCounting", "CrossLine"}, {"PeopleCounting", "CrossLine"}, {"AreaDensity", "AreaDensity"},
        {"AreaStay", "AreaStay"},           {"peoplecounting", ""},          {"FaceRecognition", ""},
        {"", ""}};
    for (const auto& [type, function] : rows)
        EXPECT_EQ(QString::fromUtf8(function), humanCountingFunction(QString::fromUtf8(type))) << type;
}

// Setting L1 occurs three times: in T1's first zone, in its second zone and in T3. The first one
// names the counter, so "again" and "third" are dropped, while T3 still adds L4. The blank
// setting_id and the blank task_id give no counter. Task A1 occurs on two channels, and both are
// kept because areas are not merged by id.
const char* const kTasks = R"({"tasks": [
  {"function": "CrossLine", "source": {"channel_id": "CH1"}, "task_id": "T1", "name": "Door",
   "zones": [{"rtt_settings": [{"setting_id": "L1", "name": "In line"}, {"setting_id": "", "name": "blank"}]},
             {"rtt_settings": [{"setting_id": "L2", "name": "Out line"}, {"setting_id": "L1", "name": "again"}]}]},
  {"function": "CrossLine", "source": {"channel_id": "CH9"}, "task_id": "T2", "name": "Hidden",
   "zones": [{"rtt_settings": [{"setting_id": "L3", "name": "unseen"}]}]},
  {"function": "CrossLine", "source": {"channel_id": "CH2"}, "task_id": "T3", "name": "Gate",
   "zones": [{"rtt_settings": [{"setting_id": "L1", "name": "third"}, {"setting_id": "L4", "name": "Gate line"}]}]},
  {"function": "AreaStay", "source": {"channel_id": "CH1"}, "task_id": "A1", "name": "Queue"},
  {"function": "AreaStay", "source": {"channel_id": "CH2"}, "task_id": "A1", "name": "Queue again"},
  {"function": "AreaStay", "source": {"channel_id": "CH2"}, "task_id": "", "name": "no id"},
  {"function": "AreaDensity", "source": {"channel_id": "CH1"}, "task_id": "D1", "name": "Hall"}
]})";

// Joins id, name and channel in list order, so one comparison covers the fields and the order of
// the counters and a failure prints them readably.
QStringList ids(const QList<HumanCounterTask>& counters)
{
    QStringList out;
    for (const HumanCounterTask& c : counters)
        out.append(c.settingID + "/" + c.name + "/" + c.channelId);
    return out;
}

TEST(HumanCount, CountersOfATasksReply)
{
    const QJsonObject reply = json(kTasks);
    struct Row {
        const char* serviceType;
        QStringList counters;
    };
    // A line counter takes its id and name from the rtt_settings entry, an area counter from the
    // task itself: "L1/In line" against "A1/Queue".
    const Row rows[] = {
        {"PeopleCounting", {"L1/In line/CH1", "L2/Out line/CH1", "L4/Gate line/CH2"}},
        {"CrossLineCounting", {"L1/In line/CH1", "L2/Out line/CH1", "L4/Gate line/CH2"}},
        {"AreaStay", {"A1/Queue/CH1", "A1/Queue again/CH2"}},
        {"AreaDensity", {"D1/Hall/CH1"}},
        {"FaceRecognition", {}}};
    for (const Row& row : rows)
        EXPECT_EQ(row.counters, ids(humanCounterTasks(reply, row.serviceType, knownChannel))) << row.serviceType;
    // Refusing every channel empties the result even though the reply has matching tasks, and a
    // reply without a tasks member is an empty list as well.
    EXPECT_TRUE(humanCounterTasks(reply, "PeopleCounting", [](const QString&) { return false; }).isEmpty());
    EXPECT_TRUE(humanCounterTasks(QJsonObject{}, "PeopleCounting", knownChannel).isEmpty());

    // The first counter is L1. Its type is written as the lower-case function name, and the task's
    // own id is not part of the entry.
    const QJsonObject entry = humanCounterToJson(humanCounterTasks(reply, "PeopleCounting", knownChannel).first());
    EXPECT_EQ(json(R"({"settingID": "L1", "type": "crossline", "name": "In line", "channelId": "CH1"})"), entry);
    // Without a data service no channel is known.
    EXPECT_TRUE(parseHumanCounterTasks(reply, "PeopleCounting", nullptr).isEmpty());
}

TEST(HumanCount, CounterChoiceAndItsRefusals)
{
    // The initialisers run id, name, function, channel. The function appears in lower case as the
    // type in the list that refusals show.
    const QList<HumanCounterTask> two{{"L1", "Door", "CrossLine", "CH1"}, {"A1", "Queue", "AreaStay", "CH2"}};
    const QString list = "{settingID=L1, type=crossline, name=Door}, {settingID=A1, type=areastay, name=Queue}";
    EXPECT_EQ(list, describeAvailableCounters(two));
    EXPECT_EQ("", describeAvailableCounters({}));
    struct Row {
        QList<HumanCounterTask> counters;
        const char* settingID;
        const char* taskName;
        // Null marks a refusal. Such rows carry a code and message, while rows that choose a
        // counter expect both to stay empty.
        const char* chosen;
        const char* code;
        QString message;
    };
    // The first row gives A1's id with L1's name, and the id wins. Both texts are trimmed, but the
    // id must match in case ("a1" is refused) while the name need not (" queue " finds Queue).
    // With both blank, a single counter is taken and two are ambiguous.
    const Row rows[] = {
        {two, " A1 ", "Door", "A1", "", ""},
        {two, "a1", "", nullptr, "INVALID_PARAMS", "No counter matches settingID; available: " + list},
        {two, "", " queue ", "A1", "", ""},
        {two, "", "Nobody", nullptr, "INVALID_PARAMS", "No counter matches taskName; available: " + list},
        {two, "", "", nullptr, "AMBIGUOUS_COUNTER",
         "Multiple counters available; specify settingID or taskName. Available: " + list},
        {{two.first()}, " ", "", "L1", "", ""}};
    for (const Row& row : rows) {
        // A new payload for each row, since a code left from a refused row would fail the next
        // accepted one.
        QAutomationServer::ErrorPayload error;
        const auto chosen = chooseHumanCounter(row.counters, row.settingID, row.taskName, &error);
        EXPECT_EQ(row.chosen != nullptr, chosen.has_value()) << row.settingID << "|" << row.taskName;
        if (chosen) {
            EXPECT_EQ(QString::fromUtf8(row.chosen), chosen->settingID);
        }
        EXPECT_EQ(QString::fromUtf8(row.code), error.code);
        EXPECT_EQ(row.message, error.message);
        if (!error.code.isEmpty()) {
            EXPECT_EQ(400, error.httpStatus);
        }
    }
}

TEST(HumanCount, IntervalPathAndBuckets)
{
    // Blank text falls back to day. Other text is trimmed and lower-cased before it is compared.
    for (const auto& [given, applied] : std::vector<std::pair<const char*, const char*>>{
             {"", "day"}, {"  ", "day"}, {" Hour ", "hour"}, {"QUARTER", "quarter"}, {"year", "year"}}) {
        QAutomationServer::ErrorPayload error;
        EXPECT_EQ(QString::fromUtf8(applied), humanCountInterval(given, &error)) << given;
        EXPECT_TRUE(error.code.isEmpty());
    }
    QAutomationServer::ErrorPayload error;
    // A refusal returns an empty interval, so the error code is what tells a caller why.
    EXPECT_EQ("", humanCountInterval("minute", &error));
    EXPECT_EQ("INVALID_PARAMS", error.code);
    EXPECT_EQ("interval must be one of hour/day/week/month/quarter/year", error.message);

    // Month and day go out without padding, 3 and 5 rather than 03 and 05, and the counter type is
    // lower-cased for the path.
    EXPECT_EQ("/v2/reports/crossline/L1/counts?from=non_mobile&scale=week&start_year=2026&start_month=3&start_day=5&"
              "end_year=2026&end_month=12&end_day=31",
              humanCountPath({"L1", "Door", "CrossLine", "CH1"}, "week", QDate(2026, 3, 5), QDate(2026, 12, 31)));

    // Values keep their JSON type on the way through: the text "2", the null and the numeric
    // date_time come out unchanged, and members that an item lacks are left out of its bucket.
    const QJsonObject reply = json(R"({"items": [
      {"date_time": "2026-03-05", "inbound": 4, "outbound": "2", "summary": 6, "total_object": 9, "count": 1},
      {"date_time": 1772668800, "inbound": null}]})");
    // The three totals differ so that each counter type shows its source: crossline takes summary
    // (6), areastay total_object (9) and areadensity count (1). The area types drop inbound and
    // outbound.
    EXPECT_EQ(QJsonDocument::fromJson(R"([{"timestamp": "2026-03-05", "inbound": 4, "outbound": "2", "totalObject": 6},
                                          {"timestamp": 1772668800, "inbound": null}])")
                  .array(),
              humanCountBuckets(reply, "crossline"));
    EXPECT_EQ(QJsonDocument::fromJson(R"([{"timestamp": "2026-03-05", "totalObject": 9}, {"timestamp": 1772668800}])")
                  .array(),
              humanCountBuckets(reply, "areastay"));
    EXPECT_EQ(QJsonDocument::fromJson(R"([{"timestamp": "2026-03-05", "totalObject": 1}, {"timestamp": 1772668800}])")
                  .array(),
              humanCountBuckets(reply, "areadensity"));
    EXPECT_TRUE(humanCountBuckets(QJsonObject{}, "crossline").isEmpty());
}

} // namespace
