// The event-rule and schedule operations: the GUID test, the rule data read
// from requests and the grid conversions as tables; then the operations on
// the real data service signed in to the simulator's demo server (its node
// store of rules and its schedules): a rule created, read, updated from its
// current state, switched off and deleted; answers for other rules ignored;
// two creates at once; a failed model refresh; schedules with their built-in
// marks, an editor's fetch of another profile during an update, and a
// quarter-hour profile updated without loss.
#include "appstate_testsupport.h"
#include "automation_peer.h"
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"

#include "automation_data/automationrules.h"
#include "automation/qautomationserver.h"
#include "automation_data/automationschedules.h"
#include "serverobjects/qarduneventrule.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

// Filled through main before the tests run. The table tests work without it, while the Signed
// fixture and the helpers below use it unchecked.
std::unique_ptr<orvsim::Simulator> g_sim;

// Serves as the source of the rules' event and as the target of both their actions.
const QString kLobby = QStringLiteral("5a1c0b3e9d2f4c6a8e7b10d4c2f90003");
// Upper case without hyphens or braces is also the form in which the data service reports a
// fetched profile's guid, so the tests can compare with it directly.
const QString kAllDay = QStringLiteral("6943AE3F3607450F02D9A583F112AF44");
const QString kWeekday = QStringLiteral("C3015293E2D046C1FA4858AC66C3922F");
// The one event type code that create and update accept. Rows with another code, or with this one
// as text, are refused.
constexpr int kMotion = 536936448;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QArdunEventRuleModel* model()
{
    return qobject_cast<QArdunEventRuleModel*>(ds()->eventRuleModel());
}

using orvtest::answerOf;
using orvtest::paramsOf;

// A malformed literal becomes an empty object, so a slip in a table row would show up as a
// missing-parameter refusal rather than as a parse error.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Compact form keeps a failure message on one line, and std::string is a type that gtest prints as
// text.
std::string dump(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Unwraps a successful answer. keys() comes back sorted, hence data before success whatever the
// order in the answer. The checks do not stop the test: a failed operation yields an empty object,
// and the caller's own checks then fail on it with the dump already printed.
QJsonObject dataOf(const QJsonObject& answer)
{
    EXPECT_TRUE(answer.value("success").toBool()) << dump(answer);
    EXPECT_EQ(answer.keys(), (QStringList{"data", "success"})) << "only success and data";
    return answer.value("data").toObject();
}

// Sends a JSON body to the simulator's control side, which sets up faults and refusals, as opposed
// to the requests that the client itself makes.
void simControl(const char* path, const QJsonObject& body)
{
    g_sim->control("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// Counts the fault rules still waiting. A rule with count 1 is gone once a request has met it, so
// zero tells a test that the delayed request has reached the server.
int faultsLeft()
{
    return int(QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/faults"))).array().size());
}

// A grid of 7 days x 24 hours, all `value`.
QJsonArray gridOf(const QJsonValue& value)
{
    // The outer index is the day, with 0 for Sunday and 1 for Monday, and the inner index is the
    // hour.
    QJsonArray grid;
    for (int d = 0; d < 7; ++d) {
        QJsonArray day;
        for (int h = 0; h < 24; ++h)
            day.append(value);
        grid.append(day);
    }
    return grid;
}

// at() hands out a copy of the day, so the changed day has to be put back into the grid. The grid
// itself comes by value, which leaves the caller's array as it was for later comparison.
QJsonArray withHour(QJsonArray grid, int day, int hour, bool value)
{
    QJsonArray d = grid.at(day).toArray();
    d.replace(hour, value);
    grid.replace(day, d);
    return grid;
}

// ---- tables ----------------------------------------------------------------

TEST(RuleTables, GuidText)
{
    // The accepted rows show that each hyphen and each brace is optional by itself, so a lone
    // opening or closing brace passes. Refused are 31 or 33 digits, a letter beyond F, a doubled
    // hyphen and blanks at either end, because the test does not trim.
    const struct {
        const char* text;
        bool valid;
    } rows[] = {
        {"6943AE3F3607450F02D9A583F112AF44", true},
        {"6943ae3f-3607-450f-02d9-a583f112af44", true},
        {"6943AE3F3607-450F02D9-A583F112AF44", true},
        {"{6943AE3F-3607-450F-02D9-A583F112AF44}", true},
        {"{6943AE3F3607450F02D9A583F112AF44", true},
        {"6943AE3F3607450F02D9A583F112AF44}", true},
        {"6943AE3F3607450F02D9A583F112AF4", false},
        {"6943AE3F3607450F02D9A583F112AF445", false},
        {"6943AE3F3607450F02D9A583F112AF4G", false},
        {" 6943AE3F3607450F02D9A583F112AF44", false},
        {"6943AE3F3607450F02D9A583F112AF44 ", false},
        // Nothing may follow the last digit or brace, not even a line break.
        {"6943AE3F3607450F02D9A583F112AF44\n", false},
        {"{6943AE3F3607450F02D9A583F112AF44}\n", false},
        {"6943AE3F--3607450F02D9A583F112AF44", false},
        {"", false},
    };
    // The quotes around the text make a trailing blank or line break visible in a failure message.
    for (const auto& row : rows)
        EXPECT_EQ(automationdata::isValidGuid(QString::fromUtf8(row.text)), row.valid) << '"' << row.text << '"';
}

TEST(RuleTables, CreateRequestRefusalsInOrder)
{
    // Several rows break more than one rule, and the message tells which check comes first: the
    // first row has a blank name and empty lists, and the name is reported. An events member that
    // is an object counts as missing. An absent action code and 1.5 both read as 0, which is the
    // number the message then names.
    const struct {
        const char* params;
        const char* code;
        const char* message;
    } rows[] = {
        {R"({"name":"  ","events":[],"actions":[]})", "MISSING_PARAMETER", "Missing required parameter: name"},
        {R"({"name":"R","events":{},"actions":[1]})", "MISSING_PARAMETER", "Missing required parameter: events"},
        {R"({"name":"R","events":[{}],"actions":[]})", "MISSING_PARAMETER", "Missing required parameter: actions"},
        // All events are tested before the first action.
        {R"({"name":"R","events":[{"eventTypeCode":536936448},{"eventTypeCode":"536936448"}],
            "actions":[{"actionTypeCode":3}]})",
         "INVALID_ARGUMENT", "Phase 1 only supports eventTypeCode 536936448 (Motion Detection)"},
        {R"({"name":"R","events":[{"eventTypeCode":536936448}],"actions":[{"actionTypeCode":3}]})",
         "INVALID_ARGUMENT", "Invalid actionTypeCode 3"},
        {R"({"name":"R","events":[{"eventTypeCode":536936448}],"actions":[{"targetId":"x"}]})", "INVALID_ARGUMENT",
         "Invalid actionTypeCode 0"},
        {R"({"name":"R","events":[{"eventTypeCode":536936448}],"actions":[{"actionTypeCode":1.5}]})",
         "INVALID_ARGUMENT", "Invalid actionTypeCode 0"},
        // Neither a string nor a number counts as a boolean.
        {R"({"name":"R","events":[{"eventTypeCode":536936448}],"actions":[{"actionTypeCode":1}],"enabled":"false"})",
         "INVALID_ARGUMENT", "enabled must be a boolean"},
        {R"({"name":"R","events":[{"eventTypeCode":536936448}],"actions":[{"actionTypeCode":1}],"enabled":0})",
         "INVALID_ARGUMENT", "enabled must be a boolean"},
        {R"({"name":"R","events":[{"eventTypeCode":536936448}],"actions":[{"actionTypeCode":1}],
            "scheduleGuid":"not-a-guid"})",
         "INVALID_ARGUMENT", "scheduleGuid must be a valid GUID"},
        {R"({"name":"R","events":[{"eventTypeCode":536936448}],"actions":[{"actionTypeCode":2}],
            "triggerByAllEvents":"true"})",
         "INVALID_ARGUMENT", "triggerByAllEvents must be a boolean"},
    };
    for (const auto& row : rows) {
        // New for every row, so that the emptiness check at the end proves a refused request
        // leaves no half-built rule data behind.
        QVariantMap data;
        automationdata::ErrorPayload error;
        EXPECT_FALSE(automationdata::ruleDataForCreate(json(row.params), &data, &error)) << row.params;
        EXPECT_EQ(error.code, row.code) << row.params;
        EXPECT_EQ(error.message, row.message) << row.params;
        EXPECT_EQ(error.httpStatus, 400);
        EXPECT_TRUE(data.isEmpty());
    }
}

TEST(RuleTables, CreateRequestRuleData)
{
    QVariantMap data;
    automationdata::ErrorPayload error;
    ASSERT_TRUE(automationdata::ruleDataForCreate(
        json(R"({"name":" Door ","description":" d ","scheduleGuid":" {6943AE3F3607450F02D9A583F112AF44 ",
                 "triggerByAllEvents":true,"enabled":false,"simultaneousTime":"7","maskedTime":30,
                 "events":[{"eventTypeCode":536936448.0,"eventId":"E1","sourceId":"S1"},
                           {"eventTypeCode":536936448,"sourceId":5}],
                 "actions":[{"actionTypeCode":2,"actionId":"A1","targetId":"T1"}]})"),
        &data, &error));
    // Name, description and schedule are trimmed, and the lone brace of the schedule stays. The
    // text "7" is not a number and gives 0, while 30 passes. 536936448.0 equals the integer code,
    // the numeric sourceId 5 becomes empty text, and triggerByAllEvents turns into "all". An
    // action's target is stored as channelId, and its code appears under two keys.
    const QVariantMap expected{
        {"name", "Door"},
        {"enabled", false},
        {"description", "d"},
        {"scheduleGuid", "{6943AE3F3607450F02D9A583F112AF44"},
        {"triggerCondition", "all"},
        {"simultaneousTime", 0},
        {"maskedTime", 30},
        {"events", QVariantList{QVariantMap{{"eventId", "E1"}, {"eventType", kMotion}, {"channelId", "S1"}},
                                QVariantMap{{"eventId", ""}, {"eventType", kMotion}, {"channelId", ""}}}},
        {"actions", QVariantList{QVariantMap{
                        {"actionId", "A1"}, {"actionType", 2}, {"actionTypeCode", 2}, {"channelId", "T1"}}}}};
    EXPECT_EQ(data, expected);

    // The defaults: enabled, "any", no description, schedule or timing values.
    ASSERT_TRUE(automationdata::ruleDataForCreate(
        json(R"({"name":"R","description":"  ","scheduleGuid":" ","events":[{"eventTypeCode":536936448}],
                 "actions":[{"actionTypeCode":1}]})"),
        &data, &error));
    // The map still held the first request's description and timing before this call, so the exact
    // key list also shows that the map is replaced and not added to. Blank description and
    // schedule leave no key at all.
    EXPECT_EQ(data.keys(), (QStringList{"actions", "enabled", "events", "name", "triggerCondition"}));
    EXPECT_EQ(data.value("enabled"), true);
    EXPECT_EQ(data.value("triggerCondition"), "any");
}

TEST(RuleTables, UpdateRequestMembers)
{
    // A blank ruleId falls back to ruleID. A blank name or a timing value alone is no update,
    // whereas an empty description or an empty events list is one, since it is given on purpose.
    // Events are tested before actions: the NOPE row has a bad code in both and reports the event.
    // That row also shows that the members are tested without looking up the rule.
    const struct {
        const char* params;
        const char* code;       // empty: accepted
        const char* message;    // the error, or the ruleData keys joined by ","
    } rows[] = {
        {R"({"ruleId":"  ","ruleID":"","name":"x"})", "MISSING_PARAMETER", "Missing required parameter: ruleId"},
        {R"({"ruleId":" ","ruleID":" R2 ","name":"  "})", "MISSING_PARAMETER", "No update parameters provided"},
        {R"({"ruleId":"R","simultaneousTime":5})", "MISSING_PARAMETER", "No update parameters provided"},
        {R"({"ruleId":"NOPE","events":[{"eventTypeCode":1}],"actions":[{"actionTypeCode":9}]})", "INVALID_ARGUMENT",
         "Unsupported eventTypeCode 1 in update"},
        {R"({"ruleId":"R","actions":[{"actionTypeCode":9}]})", "INVALID_ARGUMENT", "Invalid actionTypeCode 9 in update"},
        {R"({"ruleId":"R","enabled":"true"})", "INVALID_ARGUMENT", "enabled must be a boolean"},
        {R"({"ruleId":"R","triggerByAllEvents":1})", "INVALID_ARGUMENT", "triggerByAllEvents must be a boolean"},
        {R"({"ruleId":"R","description":""})", "", "description"},
        {R"({"ruleId":"R","events":[]})", "", "events"},
        {R"({"ruleId":"R","enabled":false,"triggerByAllEvents":false,"scheduleGuid":" x "})", "",
         "enabled,scheduleGuid,triggerCondition"},
    };
    for (const auto& row : rows) {
        QString ruleId;
        QVariantMap data;
        automationdata::ErrorPayload error;
        const bool ok = automationdata::ruleDataForUpdate(json(row.params), &ruleId, &data, &error);
        // An empty code string makes *row.code the zero character, so the negation reads as
        // "accepted".
        EXPECT_EQ(ok, !*row.code) << row.params;
        // QVariantMap keeps its keys sorted, so an accepted row lists them alphabetically whatever
        // their order in the request.
        if (ok)
            EXPECT_EQ(data.keys().join(','), row.message) << row.params;
        else
            EXPECT_EQ(error.message, row.message) << row.params;
        EXPECT_EQ(error.code, row.code) << row.params;
    }
    QString ruleId;
    QVariantMap data;
    automationdata::ErrorPayload error;
    // Unlike create, update trims the rule id and leaves the schedule and the description as they
    // were sent.
    ASSERT_TRUE(automationdata::ruleDataForUpdate(json(R"({"ruleId":" ","ruleID":" R2 ","scheduleGuid":" x ",
                                                          "description":" d ","events":[]})"),
                                                  &ruleId, &data, &error));
    EXPECT_EQ(ruleId, "R2");
    EXPECT_EQ(data.value("scheduleGuid"), " x ") << "passed on untrimmed";
    EXPECT_EQ(data.value("description"), " d ");
    // An empty list has to reach the rule data as an empty list, not as a missing key, which would
    // mean that the events stay unchanged.
    EXPECT_EQ(data.value("events"), QVariantList());
}

TEST(ScheduleTables, GuidsAndBuiltIns)
{
    // Braces, hyphens and case do not matter when two GUIDs are compared, but two empty texts are
    // not the same profile.
    EXPECT_TRUE(automationdata::sameProfileGuid("{6943ae3f-3607-450f-02d9-a583f112af44}", kAllDay));
    EXPECT_FALSE(automationdata::sameProfileGuid(kWeekday, kAllDay));
    EXPECT_FALSE(automationdata::sameProfileGuid("", ""));
    // Either the GUID or the name is enough: "Werktage" is built in through its GUID and "0123"
    // through its name. Both are matched exactly, so the all-day profile with GUID and name in
    // lower case is not recognised, in contrast to sameProfileGuid.
    EXPECT_TRUE(automationdata::isBuiltInSchedule(kWeekday, "Werktage"));
    EXPECT_TRUE(automationdata::isBuiltInSchedule("0123", "_WEEKEND_"));
    EXPECT_FALSE(automationdata::isBuiltInSchedule(kAllDay.toLower(), "_all_day_"));
}

TEST(ScheduleTables, GridAndRawContent)
{
    // Monday 08:00 to 08:15, a short Tuesday, a missing Saturday.
    QString monday(288, '0');
    // A day is 288 slots of five minutes, 12 to the hour. Slot 96 is 8 x 12, which is 08:00, and
    // three slots reach 08:15.
    monday.replace(96, 3, "111");
    // The "name" of an entry is its day number, and the position in the list does not count. Day 9
    // is out of range and is dropped, so days 4 and 6 have no content. Tuesday's text is just 14
    // characters long.
    const QVariantList raw{QVariantMap{{"name", 0}, {"content", QString(288, '0')}},
                           QVariantMap{{"name", 1}, {"content", monday}},
                           QVariantMap{{"name", 2}, {"content", QString(13, '0') + "1"}},
                           QVariantMap{{"name", 3}, {"content", QString(288, '1')}},
                           QVariantMap{{"name", 9}, {"content", QString(288, '0')}},
                           QVariantMap{{"name", 5}, {"content", QString(288, '0')}}};
    const QJsonArray grid = automationdata::rawContentToGrid(raw);
    // Seven days come out although the list has six entries, one of them unusable. Days without
    // content are inactive.
    ASSERT_EQ(grid.size(), 7);
    QJsonArray expected = gridOf(false);
    // One active slot makes the whole hour active: slots 96 to 98 give hour 8 on Monday.
    expected = withHour(expected, 1, 8, true);
    // Tuesday's single 1 stands at slot 13, and 13 / 12 gives hour 1. The slots missing after it
    // read as inactive.
    expected = withHour(expected, 2, 1, true);
    expected.replace(3, gridOf(true).at(0));
    EXPECT_EQ(grid, expected);

    // Written alone, only a JSON true is active and an hour is 12 slots.
    QJsonArray odd = gridOf(false);
    // Three kinds of "yes" side by side: a real true for hour 0, the number 1 for hour 1 and the
    // text "true" for hour 2.
    QJsonArray sunday = odd.at(0).toArray();
    sunday.replace(0, true);
    sunday.replace(1, 1);
    sunday.replace(2, "true");
    odd.replace(0, sunday);
    const QVariantList written = automationdata::gridToRawContent(odd);
    ASSERT_EQ(written.size(), 7);
    // Hour 0 alone becomes 12 ones. Hours 1 and 2 are among the 276 zeros that follow.
    EXPECT_EQ(written.at(0).toMap().value("content").toString(), QString(12, '1') + QString(276, '0'));
    // Each written day carries its number as its name, up to 6 for Saturday.
    EXPECT_EQ(written.at(6).toMap().value("name"), 6);

    // Written over the stored content: hours left as read keep their slots.
    QVariantList stored = raw;
    // The grid was read with Tuesday's hour 1 active, but this stored content has no active slot
    // there. Hour 1 therefore counts as changed. The list is a copy, so raw keeps its own Tuesday.
    stored[2] = QVariantMap{{"name", 2}, {"content", QString(288, '0')}};
    const QJsonArray changed = withHour(grid, 0, 23, true);
    const QVariantList merged = automationdata::gridToRawContent(changed, stored);
    // Hour 8 is active both in the grid and in the stored slots, so its three ones stay instead of
    // growing to twelve.
    EXPECT_EQ(merged.at(1).toMap().value("content").toString(), monday) << "the quarter hour kept";
    // Hour 23 starts at slot 23 x 12 = 276 and fills the last twelve slots of Sunday.
    EXPECT_EQ(merged.at(0).toMap().value("content").toString(), QString(276, '0') + QString(12, '1'));
    // Hour 1 covers slots 12 to 23, hence 12 zeros before it and 264 after it.
    EXPECT_EQ(merged.at(2).toMap().value("content").toString(), QString(12, '0') + QString(12, '1') + QString(264, '0'))
        << "an hour whose stored slots read otherwise is written whole";
}

// ---- against the simulator ------------------------------------------------

class Signed : public ::testing::Test {
protected:
    // Runs once for each of the two suites that share this class. The tear-down after the first
    // suite puts the default message handler back, so the capture has to be installed again for
    // the second.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        appstate_test::LogCapture::install();
    }
    // The capture's lines die with the process's statics, before the ones
    // that still log at exit: the default handler from here on.
    static void TearDownTestSuite() { qInstallMessageHandler(nullptr); }
    // The simulator is reset before the fetch, and the wait for the fetch gives every test a
    // client model that matches the server's rules instead of those left by the test before.
    void SetUp() override
    {
        g_sim->control("DELETE", "/event-rules");
        g_sim->control("DELETE", "/faults");
        // Set up before the request, so that the signal cannot slip past between the call and the
        // wait.
        QSignalSpy fetched(ds(), &ZoltDataService::eventRulesFetched);
        ds()->fetchEventRules();
        ASSERT_TRUE(orvtest::waitFor([&] { return !fetched.isEmpty(); }, 10000));
    }
    // Runs after a failed ASSERT too, so a test that stops halfway does not pass on an unused
    // fault or a request the server still holds.
    void TearDown() override
    {
        g_sim->control("DELETE", "/faults");
        g_sim->control("POST", "/stalls/release");
    }

    // Delays one matching request by the given seconds. With count 1 the rule is used up by the
    // first request with that path and method, so it must be set directly before the operation it
    // is meant for, and later requests run at normal speed.
    static void slow(const char* path, const char* method, double seconds)
    {
        simControl("/faults", QJsonObject{{"kind", "slow"}, {"delay", seconds}, {"path", path}, {"method", method},
                                          {"count", 1}});
    }

    // One event and two actions with different codes on the same camera, so that a lost or
    // reordered action can be seen. maskedTime 45 serves as a marker that an update must carry
    // over, and enabled is left out so that the default applies.
    static QJsonObject motionRule(const QString& name)
    {
        return QJsonObject{{"name", name},
                           {"events", QJsonArray{QJsonObject{{"eventTypeCode", kMotion}, {"sourceId", kLobby}}}},
                           {"actions", QJsonArray{QJsonObject{{"actionTypeCode", 1}, {"targetId", kLobby}},
                                                  QJsonObject{{"actionTypeCode", 2}, {"targetId", kLobby}}}},
                           {"maskedTime", 45}};
    }
};

using EventRules = Signed;
using Schedules = Signed;

TEST_F(EventRules, CreateReadUpdateFromCurrentRuleSwitchOffDelete)
{
    // Empties the capture, so the lines taken after the create belong to that create.
    appstate_test::LogCapture::take();
    const QJsonObject created = answerOf(automationdata::createEventRule(ds(), "c1", motionRule("Door")), 40000);
    const QString id = dataOf(created).value("ruleId").toString();
    ASSERT_FALSE(id.isEmpty()) << dump(created);
    // The model was reloaded before the answer.
    ASSERT_TRUE(model()->getRuleById(id));
    const QStringList lines = appstate_test::LogCapture::take();
    // The list is searched for a complete line, so the wording and the quotes around both ids have
    // to match exactly.
    EXPECT_TRUE(lines.contains(QStringLiteral("[automation][eventRule] created requestId: \"c1\" ruleId: \"%1\"").arg(id)))
        << lines.join('\n').toStdString();

    // The count has to agree with the array, whatever other rules the demo server holds.
    const QJsonObject list = dataOf(answerOf(automationdata::listEventRules(ds(), "l", {})));
    EXPECT_EQ(list.value("count").toInt(), list.value("rules").toArray().size());
    QJsonObject listed;
    for (const QJsonValue& r : list.value("rules").toArray())
        if (r.toObject().value("ruleId") == id)
            listed = r.toObject();
    EXPECT_EQ(listed.value("name"), "Door");
    EXPECT_FALSE(listed.contains("maskedTime")) << "the list form has no timing values";

    // Reads the rule with a blank ruleId and the id under ruleID, so each call also goes through
    // the fallback to the second spelling.
    const auto get = [&] {
        return dataOf(answerOf(automationdata::getEventRule(ds(), "g", paramsOf({{"ruleId", " "}, {"ruleID", id}}))))
            .value("rule")
            .toObject();
    };
    // The state before the update, against which the members not named in the update are compared
    // afterwards.
    const QJsonObject before = get();
    EXPECT_EQ(before.value("maskedTime").toInt(), 45);
    EXPECT_EQ(before.value("enabled"), true);
    ASSERT_EQ(before.value("events").toArray().size(), 1);
    EXPECT_EQ(before.value("events").toArray().at(0).toObject().value("eventTypeCode").toInt(), kMotion);
    EXPECT_EQ(before.value("events").toArray().at(0).toObject().value("sourceId"), kLobby);
    ASSERT_EQ(before.value("actions").toArray().size(), 2);

    // Only the name changes: events, actions and timing come from the rule.
    const QJsonObject updated = answerOf(
        automationdata::updateEventRule(ds(), "u1", QJsonObject{{"ruleId", id}, {"name", " Door 2 "},
                                                                {"simultaneousTime", 99}}),
        40000);
    EXPECT_EQ(dataOf(updated).value("ruleId"), id);
    const QJsonObject after = get();
    // Update trims the name, whereas it passes the description and the schedule on as given.
    EXPECT_EQ(after.value("name"), "Door 2");
    EXPECT_EQ(after.value("maskedTime"), before.value("maskedTime"));
    // The update asked for 99. Timing values are not taken from an update request, so the rule's
    // own value has to stand.
    EXPECT_EQ(after.value("simultaneousTime"), before.value("simultaneousTime"));
    // Each action is reduced to its code and target, so the comparison covers order and content
    // but leaves the action ids out.
    QStringList actionsBefore, actionsAfter;
    for (const QJsonValue& a : before.value("actions").toArray())
        actionsBefore << QString::number(a.toObject().value("actionTypeCode").toInt()) + a.toObject().value("targetId").toString();
    for (const QJsonValue& a : after.value("actions").toArray())
        actionsAfter << QString::number(a.toObject().value("actionTypeCode").toInt()) + a.toObject().value("targetId").toString();
    EXPECT_EQ(actionsAfter, actionsBefore) << "the rule's actions kept";
    EXPECT_EQ(after.value("events").toArray().size(), 1);

    // Here the value comes from the parameter list, where the text "no" is read as false. The JSON
    // members of create and update take nothing but a real boolean.
    const QJsonObject off = answerOf(
        automationdata::setEventRuleEnabled(ds(), "s1", paramsOf({{"ruleId", id}, {"enabled", "no"}})), 40000);
    EXPECT_EQ(dataOf(off), (QJsonObject{{"ruleId", id}, {"enabled", false}}));
    EXPECT_EQ(get().value("enabled"), false);

    const QJsonObject gone = answerOf(automationdata::deleteEventRule(ds(), "d1", paramsOf({{"ruleId", id}})), 40000);
    EXPECT_EQ(dataOf(gone).value("ruleId"), id);
    // The model has dropped the rule by the time the answer arrives, as it had gained it before
    // the answer to the create.
    EXPECT_FALSE(model()->getRuleById(id));
    // Reading and updating name a missing rule differently: get answers NOT_FOUND, while update
    // looks in the client's model and says so. Both messages repeat the id as the caller wrote it.
    const QJsonObject missing = answerOf(automationdata::getEventRule(ds(), "g", paramsOf({{"ruleId", id}})));
    EXPECT_EQ(missing.value("code"), "NOT_FOUND");
    EXPECT_EQ(missing.value("message").toString(), "Event rule not found: " + id);
    const QJsonObject notInModel =
        answerOf(automationdata::updateEventRule(ds(), "u", QJsonObject{{"ruleId", id.toLower()}, {"name", "x"}}));
    EXPECT_EQ(notInModel.value("message").toString(), "Rule not found in model: " + id.toLower());
}

TEST_F(EventRules, AnswersForOtherRulesAreIgnored)
{
    const QString id = dataOf(answerOf(automationdata::createEventRule(ds(), "c", motionRule("A")), 40000))
                           .value("ruleId")
                           .toString();
    ASSERT_FALSE(id.isEmpty());
    // Holds the server's answer back for a second, which leaves the update open while the signals
    // below are emitted by hand.
    slow("/orvpro/cfg/multicalls", "POST", 1.0);
    const auto pending =
        automationdata::updateEventRule(ds(), "u", QJsonObject{{"ruleId", id}, {"description", "changed"}});
    ASSERT_TRUE(pending.pending);
    // Another rule's answers, failed and succeeded, during the wait.
    emit ds()->eventRuleUpdated(false, id.toLower(), "other rule failed");
    emit ds()->eventRuleUpdated(true, "0123456789ABCDEF0123456789ABCDEF", QString());
    // Neither a failure nor a success for another id may settle the update. The same id in lower
    // case counts as another rule too, so the ids are compared exactly.
    EXPECT_FALSE(pending.pending->isResolved());
    const QJsonObject answer = answerOf(pending, 40000);
    EXPECT_EQ(dataOf(answer).value("ruleId"), id);
    // The new text is in the model once the answer is there, so the update also reloads the model
    // before it answers.
    EXPECT_EQ(model()->getRuleById(id)->description(), "changed");

    // No delay is needed here: the foreign answer is emitted straight after the call, before the
    // test goes back to waiting, where the server's reply is taken in.
    const auto deleting = automationdata::deleteEventRule(ds(), "d", paramsOf({{"ruleId", id}}));
    emit ds()->eventRuleDeleted(false, "NOT-" + id, "no such rule");
    EXPECT_FALSE(deleting.pending->isResolved());
    EXPECT_EQ(dataOf(answerOf(deleting, 40000)).value("ruleId"), id);
    // The server decides on an id the model does not hold.
    const QJsonObject unknown =
        answerOf(automationdata::deleteEventRule(ds(), "d", paramsOf({{"ruleId", "0123456789ABCDEF0123456789ABCDEF"}})),
                 40000);
    // Delete does not look the id up first, so an unknown rule ends as a server failure with
    // status 500 and not as NOT_FOUND. The wording is the server's, so the test asks just that
    // there is some.
    EXPECT_EQ(unknown.value("code"), "DELETE_FAILED") << dump(unknown);
    EXPECT_EQ(unknown.value("httpStatus").toInt(), 500);
    EXPECT_FALSE(unknown.value("message").toString().isEmpty());
}

TEST_F(EventRules, TwoCreatesAtOnce)
{
    // Keeps the first create open long enough for the second to meet it.
    slow("/orvpro/cfg/multicalls", "POST", 1.0);
    const auto first = automationdata::createEventRule(ds(), "c1", motionRule("First"));
    ASSERT_TRUE(first.pending);
    // The data service's answer names no request: a second create would take
    // the first one's id (or the first the second's).
    const QJsonObject second = answerOf(automationdata::createEventRule(ds(), "c2", motionRule("Second")));
    // The second request is refused with 409 and is not queued, so its caller has to send it
    // again.
    EXPECT_EQ(second.value("code"), "CREATE_IN_PROGRESS") << dump(second);
    EXPECT_EQ(second.value("httpStatus").toInt(), 409);
    const QString id = dataOf(answerOf(first, 40000)).value("ruleId").toString();
    ASSERT_TRUE(model()->getRuleById(id));
    // The name behind the returned id proves that the first create got its own rule.
    EXPECT_EQ(model()->getRuleById(id)->name(), "First");
    // Once answered, the next create runs.
    const QString next =
        dataOf(answerOf(automationdata::createEventRule(ds(), "c3", motionRule("Second")), 40000)).value("ruleId").toString();
    ASSERT_TRUE(model()->getRuleById(next));
    EXPECT_EQ(model()->getRuleById(next)->name(), "Second");
    EXPECT_NE(next, id);
}

TEST_F(EventRules, RefreshFailureStillSucceedsWithWarning)
{
    // Makes the simulator fail the listing of rules, so the create itself goes through and the
    // reload after it does not.
    simControl("/event-rules", QJsonObject{{"refuse", QJsonObject{{"list", "fail"}}}});
    appstate_test::LogCapture::take();
    const QJsonObject created = answerOf(automationdata::createEventRule(ds(), "c", motionRule("Stale")), 40000);
    // The rule exists on the server, so the answer is a plain success. dataOf allows no member
    // beside success and data, which leaves the log as the one place where the stale list is
    // mentioned.
    EXPECT_FALSE(dataOf(created).value("ruleId").toString().isEmpty());
    const QStringList lines = appstate_test::LogCapture::take();
    EXPECT_TRUE(lines.contains("[automation][eventRule] model refresh failed after create; list may be stale"))
        << lines.join('\n').toStdString();
}

TEST_F(Schedules, ListMarksBuiltInsAndParameterChecks)
{
    const QJsonObject list = dataOf(answerOf(automationdata::listSchedules(ds(), "l", {}), 40000));
    QStringList defaults;
    for (const QJsonValue& p : list.value("profiles").toArray())
        if (p.toObject().value("isDefault").toBool())
            defaults << p.toObject().value("name").toString();
    // Exactly these three carry the mark, in the order in which the list gives them.
    EXPECT_EQ(defaults, (QStringList{"_ALL_DAY_", "_WEEKDAY_", "_WEEKEND_"}));
    EXPECT_EQ(list.value("count").toInt(), list.value("profiles").toArray().size());

    // The same message serves get and delete. Get refuses a GUID with a leading blank although
    // update trims it, and delete does not read the GUID from a member called guid.
    const QString bad = "profileGuid is required and must be a valid GUID";
    EXPECT_EQ(answerOf(automationdata::getSchedule(ds(), "g", paramsOf({{"profileGuid", " " + kAllDay}})))
                  .value("message"),
              bad)
        << "get does not trim";
    EXPECT_EQ(answerOf(automationdata::deleteSchedule(ds(), "d", paramsOf({{"guid", kAllDay}}))).value("message"), bad);
    // The array still has seven entries and passes the first size test. Day 3 is an object, which
    // reads as a day without hours, so the second test has to catch it.
    QJsonArray shortDay = gridOf(true);
    shortDay.replace(3, QJsonObject{});
    // The update member picks the operation. A name of 257 characters is one too long, and the
    // next test creates a profile with 256. An update needs a valid GUID first, and then at least
    // one thing to change.
    const struct {
        QJsonObject params;
        bool update;
        const char* code;
        const char* message;
    } rows[] = {
        {QJsonObject{{"name", "   "}, {"scheduleData", gridOf(true)}}, false, "MISSING_PARAMETER", "name is required"},
        {QJsonObject{{"name", QString(257, 'n')}, {"scheduleData", gridOf(true)}}, false, "INVALID_ARGUMENT",
         "name exceeds maximum length (256)"},
        {QJsonObject{{"name", "N"}, {"scheduleData", QJsonArray{}}}, false, "INVALID_ARGUMENT",
         "scheduleData must be a 7x24 boolean array"},
        {QJsonObject{{"name", "N"}, {"scheduleData", shortDay}}, false, "INVALID_ARGUMENT",
         "Each day must have 24 hours"},
        {QJsonObject{{"profileGuid", " x "}, {"name", "N"}}, true, "INVALID_ARGUMENT", "profileGuid is required and must be a valid GUID"},
        {QJsonObject{{"profileGuid", kAllDay}, {"scheduleData", QJsonArray{1, 2}}}, true, "INVALID_ARGUMENT",
         "scheduleData must be a 7x24 boolean array"},
        {QJsonObject{{"profileGuid", kAllDay}}, true, "MISSING_PARAMETER",
         "At least one of name or scheduleData is required"},
    };
    for (const auto& row : rows) {
        const QJsonObject answer =
            answerOf(row.update ? automationdata::updateSchedule(ds(), "u", row.params)
                                : automationdata::createSchedule(ds(), "c", row.params));
        EXPECT_EQ(answer.value("code"), row.code) << dump(row.params);
        EXPECT_EQ(answer.value("message"), row.message) << dump(row.params);
        // The two codes differ, but each refused parameter answers with status 400.
        EXPECT_EQ(answer.value("httpStatus").toInt(), 400);
    }
}

TEST_F(Schedules, CreateGetUpdateDeleteAndTwoCreatesAtOnce)
{
    // Two single hours, one of them the last cell of the grid (Saturday, 23:00), so that a shift
    // by a day or an hour would show when the grid is read back.
    QJsonArray grid = withHour(withHour(gridOf(false), 1, 9, true), 6, 23, true);
    // The longest name allowed. It is sent with three blanks around it, 259 characters in all, so
    // the create passes only if trimming comes before the length test.
    const QString name = QString(256, 'w');
    // Keeps the first create open, so that the second one is refused as it is for rules.
    slow("/orvpro/cfg/Schedule", "POST", 1.0);
    const auto first = automationdata::createSchedule(ds(), "c1", QJsonObject{{"name", "  " + name + " "}, {"scheduleData", grid}});
    ASSERT_TRUE(first.pending);
    const QJsonObject second =
        answerOf(automationdata::createSchedule(ds(), "c2", QJsonObject{{"name", "Other"}, {"scheduleData", grid}}));
    EXPECT_EQ(second.value("code"), "CREATE_IN_PROGRESS") << dump(second);
    const QJsonObject made = dataOf(answerOf(first, 40000));
    EXPECT_EQ(made.value("name"), name);
    const QString guid = made.value("profileGuid").toString();
    ASSERT_TRUE(automationdata::isValidGuid(guid)) << guid.toStdString();

    // Read back in another spelling of the GUID.
    QString braced = "{" + guid.toLower() + "}";
    const QJsonObject read = dataOf(answerOf(automationdata::getSchedule(ds(), "g", paramsOf({{"profileGuid", guid}})), 40000));
    // Whole hours survive the way to slots and back unchanged.
    EXPECT_EQ(read.value("scheduleData").toArray(), grid);
    EXPECT_EQ(read.value("guid"), guid);

    // Only the name is sent. The update first reads the stored profile and writes its grid back
    // along with the new name. The blanks around the GUID are trimmed, and the answer carries the
    // trimmed form.
    const QJsonObject renamed = answerOf(
        automationdata::updateSchedule(ds(), "u", QJsonObject{{"profileGuid", " " + guid + " "}, {"name", "Renamed"}}),
        40000);
    EXPECT_EQ(dataOf(renamed).value("profileGuid"), guid);
    const QJsonObject reread = dataOf(answerOf(automationdata::getSchedule(ds(), "g", paramsOf({{"profileGuid", guid}})), 40000));
    EXPECT_EQ(reread.value("name"), "Renamed");
    EXPECT_EQ(reread.value("scheduleData").toArray(), grid) << "the stored grid kept";

    // A name the data service refuses.
    const QJsonObject blank =
        answerOf(automationdata::updateSchedule(ds(), "u", QJsonObject{{"profileGuid", guid}, {"name", ""}}), 40000);
    // An empty name is still a given name, so it passes the parameter checks and fails later in
    // the data service. That is why the code is UPDATE_FAILED and not MISSING_PARAMETER.
    EXPECT_EQ(blank.value("code"), "UPDATE_FAILED");
    EXPECT_EQ(blank.value("message"), "Name is required");

    const QJsonObject gone =
        answerOf(automationdata::deleteSchedule(ds(), "d", paramsOf({{"profileGuid", guid}})), 40000);
    EXPECT_EQ(dataOf(gone).value("profileGuid"), guid);
    // The stored profile is gone: the update's first read fails at once
    // with the server's words (not after its time-out).
    QElapsedTimer clock;
    // Started just before the update, so the time measured is that of the failing read.
    clock.start();
    const QJsonObject missing =
        answerOf(automationdata::updateSchedule(ds(), "u", QJsonObject{{"profileGuid", braced}, {"name", "x"}}), 40000);
    // FETCH_FAILED tells a caller that the update stopped at its first read, before anything was
    // written.
    EXPECT_EQ(missing.value("code"), "FETCH_FAILED") << dump(missing);
    EXPECT_EQ(missing.value("message"), "no such schedule");
    // A third of the read's time budget is a wide margin for a prompt refusal and still clearly
    // apart from a time-out.
    EXPECT_LT(clock.elapsed(), automationdata::kScheduleFetchBeforeUpdateMs / 3);
    const QJsonObject builtIn =
        answerOf(automationdata::deleteSchedule(ds(), "d", paramsOf({{"profileGuid", kAllDay}})), 40000);
    // The refusal to delete a built-in profile comes back as a failed delete with its reason, not
    // as a parameter error, because the GUID itself is valid.
    EXPECT_EQ(builtIn.value("code"), "DELETE_FAILED");
    EXPECT_EQ(builtIn.value("message"), "built-in schedule");
}

// A profile with a quarter hour active and a description of its own: an
// update of another hour keeps the quarter hour and the description, and an
// editor's read of another profile meanwhile does not feed the update.
TEST_F(Schedules, QuarterHourProfileUpdatedLosslesslyDespiteAnEditorRead)
{
    // The same quarter hour as in the table test: slots 96 to 98 are 08:00 to 08:15.
    QString monday(288, '0');
    monday.replace(96, 3, "111");
    QVariantList raw;
    for (int d = 0; d < 7; ++d)
        raw << QVariantMap{{"name", d}, {"content", d == 1 ? monday : QString(288, '0')}};
    QSignalSpy made(ds(), &ZoltDataService::scheduleCreated);
    // Made through the data service with raw slots, because the 7 x 24 grid of schedule.create
    // cannot express a quarter of an hour.
    ds()->createSchedule({{"name", "Quarter"}, {"description", "Kept words"}, {"rawScheduleContent", raw}});
    ASSERT_TRUE(orvtest::waitFor([&] { return !made.isEmpty(); }, 10000));
    // The signal's second argument is read as the new GUID. The third is printed as the reason
    // when that GUID is empty.
    const QString guid = made.first().value(1).toString();
    ASSERT_FALSE(guid.isEmpty()) << made.first().value(2).toString().toStdString();

    const QJsonObject read = dataOf(answerOf(automationdata::getSchedule(ds(), "g", paramsOf({{"profileGuid", guid}})), 40000));
    QJsonArray grid = read.value("scheduleData").toArray();
    EXPECT_TRUE(grid.at(1).toArray().at(8).toBool()) << "the quarter hour reads as its hour";

    // The update's own read is slow; the editor reads the all-day profile.
    slow("/orvpro/cfg/Schedule", "GET", 2.0);
    // Sends back the grid as read with Tuesday 10:00 added, the way a client edits a schedule.
    // Monday's hour 8 is simply true in it, so the quarter hour can survive only if the update
    // compares with the stored slots.
    const auto pending = automationdata::updateSchedule(
        ds(), "u", QJsonObject{{"profileGuid", guid}, {"name", "Quarter"}, {"scheduleData", withHour(grid, 2, 10, true)}});
    ASSERT_TRUE(pending.pending);
    // This spy would record the update's own read as well. The two-second delay makes the editor's
    // fetch come first, which the GUID check on the first entry confirms.
    QSignalSpy editor(ds(), &ZoltDataService::scheduleFetched);
    // The update's read reached the server (the slow rule is spent) before
    // the editor's is sent.
    ASSERT_TRUE(orvtest::waitFor([] { return faultsLeft() == 0; }, 10000));
    ds()->fetchSchedule(kAllDay);
    ASSERT_TRUE(orvtest::waitFor([&] { return !editor.isEmpty(); }, 10000));
    EXPECT_EQ(editor.first().value(1).toMap().value("guid"), kAllDay);
    EXPECT_FALSE(pending.pending->isResolved()) << "the editor's read came during the update's own";
    EXPECT_EQ(dataOf(answerOf(pending, 40000)).value("profileGuid"), guid);

    // A new spy, because the earlier one already holds fetches and its first entry would be the
    // all-day profile.
    QSignalSpy after(ds(), &ZoltDataService::scheduleFetched);
    ds()->fetchSchedule(guid);
    ASSERT_TRUE(orvtest::waitFor([&] { return !after.isEmpty(); }, 10000));
    const QVariantMap stored = after.first().value(1).toMap();
    // The update request has no description, so the text can only come from the stored profile
    // that the update read.
    EXPECT_EQ(stored.value("description"), "Kept words");
    const QVariantList days = stored.value("rawScheduleContent").toList();
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.at(1).toMap().value("content").toString(), monday) << "08:00 to 08:15 only, as before";
    // Hour 10 covers slots 120 to 131, which leaves 288 - 132 = 156 zeros after it.
    EXPECT_EQ(days.at(2).toMap().value("content").toString(), QString(120, '0') + QString(12, '1') + QString(156, '0'));
    EXPECT_EQ(days.at(0).toMap().value("content").toString(), QString(288, '0')) << "no day of the all-day profile";
}

// Through the data service's own endpoint: the creates read typed JSON
// members, the reads the parameter list; answers are {success, data}; health
// is answered while an update waits on a server that does not answer.
TEST_F(EventRules, OverTheEndpoint)
{
    // Starts the endpoint and connects to it as an outside client, so the requests below pass
    // through the server's own parsing instead of calling the operations directly.
    ds()->startAutomationServer();
    QAutomationServer* server = ds()->automationServer();
    ASSERT_TRUE(server);
    AutomationPeer peer;
    ASSERT_TRUE(peer.open(server->port()));
    QJsonObject rule = motionRule("Wire");
    // The text "false" has to arrive as text. If the endpoint turned members into plain
    // parameters, the boolean check would no longer catch it.
    rule.insert("enabled", "false");
    const QJsonObject refused = peer.call("eventRule.create", rule);
    // On the wire the message is at the top of the error, while the status and the operation's
    // code travel inside its data, as statusHint and details.code.
    const QJsonObject error = refused.value("error").toObject();
    EXPECT_EQ(error.value("message"), "enabled must be a boolean") << dump(refused);
    EXPECT_EQ(error.value("data").toObject().value("statusHint").toInt(), 400);
    EXPECT_EQ(error.value("data").toObject().value("details").toObject().value("code"), "INVALID_ARGUMENT");

    // insert replaces the text from the refused request, so the rest of the rule stays the same
    // and the boolean alone decides.
    rule.insert("enabled", false);
    const QJsonObject made = peer.call("eventRule.create", rule);
    const QString id = made.value("result").toObject().value("data").toObject().value("ruleId").toString();
    ASSERT_FALSE(id.isEmpty()) << dump(made);
    const QJsonObject got = peer.call("eventRule.get", {{"ruleID", id}}).value("result").toObject();
    EXPECT_EQ(got.keys(), (QStringList{"data", "success"}));
    // The rule was created switched off, which shows that the false was carried through and the
    // default did not apply. Switching it on next makes a real change.
    EXPECT_EQ(got.value("data").toObject().value("rule").toObject().value("enabled"), false);
    const QJsonObject off = peer.call("eventRule.setEnabled", {{"ruleId", id}, {"enabled", true}});
    EXPECT_EQ(off.value("result").toObject().value("data").toObject().value("enabled"), true) << dump(off);
    // A rule change waiting on a server that does not answer leaves the
    // endpoint serving: health comes back (within the peer's 5 s) while the
    // server holds the change; released, the change is answered.
    simControl("/faults", QJsonObject{{"kind", "silent"}, {"path", "/orvpro/cfg/multicalls"}, {"method", "POST"},
                                      {"count", 1}});
    // Asks the simulator how many requests it is holding at the moment, so that the test can wait
    // for the change to arrive there.
    const auto held = [] {
        const QByteArray reply = QByteArray::fromStdString(g_sim->control("GET", "/stalls"));
        return QJsonDocument::fromJson(reply).object().value("held").toInt();
    };
    // send does not wait for a reply as call does. Waiting here would block the test, since the
    // release that frees the reply comes further down.
    peer.send("eventRule.update", {{"ruleId", id}, {"name", "Slow"}}, "u1");
    // Without this wait, health could be answered before the change was under way, and the check
    // would prove nothing.
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return held() == 1; }, 10000)) << "the change never reached the server";
    const QJsonObject health = peer.call("health", {}, "h1");
    // The id ties the reply to the health request, since two requests are open on the same
    // connection.
    EXPECT_EQ(health.value("id"), "h1") << dump(health);
    EXPECT_TRUE(health.contains("result"));
    // Replies may come out of order, so the collected ones are searched by id. An empty object
    // means that there is no reply yet.
    const auto answered = [&peer](const char* requestId) {
        for (const QJsonObject& reply : peer.replyObjects())
            if (reply.value("id") == QLatin1String(requestId))
                return reply;
        return QJsonObject();
    };
    EXPECT_TRUE(answered("u1").isEmpty()) << "answered while the server held it";
    // Checked after health has come back: the change was still held at that point, so health did
    // not simply wait for its turn.
    EXPECT_EQ(held(), 1);
    // Lets the held request go on. The update that was waiting then completes as usual, with its
    // own id and the rule's id in the reply.
    g_sim->control("POST", "/stalls/release");
    ASSERT_TRUE(AutomationPeer::waitFor([&] { return !answered("u1").isEmpty(); }, 20000));
    EXPECT_EQ(answered("u1").value("result").toObject().value("data").toObject().value("ruleId"), id)
        << dump(answered("u1"));
    // The weekday profile read over the wire confirms the day order: index 0 is Sunday and empty,
    // index 1 is Monday and full.
    const QJsonObject schedule = peer.call("schedule.get", {{"profileGuid", kWeekday}}).value("result").toObject();
    const QJsonArray grid = schedule.value("data").toObject().value("scheduleData").toArray();
    ASSERT_EQ(grid.size(), 7) << dump(schedule);
    EXPECT_EQ(grid.at(0).toArray(), gridOf(false).at(0).toArray()) << "no Sunday in the weekday profile";
    EXPECT_EQ(grid.at(1).toArray(), gridOf(true).at(0).toArray());
}

} // namespace

// g_sim is a unique_ptr and cannot be copied, so the helper gets it by reference. It has to hold a
// running simulator before the first Signed suite asks it for its port.
int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
