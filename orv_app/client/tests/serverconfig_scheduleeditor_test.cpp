// The schedule editor's documents offscreen over the data service signed in
// to the simulator's demo server: the camera pages' schedule popup (its
// quarter-hour grid read and saved, a list that fails, a built-in schedule's
// Apply, the usage rows, the deletion's relation checks and their failures),
// the two error popups, the rule wizard's schedule tab and its usage
// library, and the query authentication of another server's session.
// The mouse and key helpers' qApp is the QGuiApplication this program makes,
// not the QApplication the linked widgets module would name.
#undef QT_WIDGETS_LIB
#include "panel_testsupport.h"
#include "serverconfig_testsupport.h"

#include "serverautonomy/qardunautonomy.h"
#include "sessionbox/ifederatebox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QTest>

#include <algorithm>

// JSON in failure messages as text.
inline void PrintTo(const QJsonObject& o, std::ostream* os)
{
    *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
// GoogleTest finds these printers by argument-dependent lookup, so they stand in the global
// namespace beside the Qt types and not in the unnamed one below.
inline void PrintTo(const QJsonArray& a, std::ostream* os)
{
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}
// QJsonDocument holds an object or an array at its top, so a bare value is wrapped in a
// one-element array: 5 prints as [5].
inline void PrintTo(const QJsonValue& v, std::ostream* os)
{
    *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

using namespace paneltest;

// Both belong to built-in schedules. The popup opened on kWeekday shows "Workdays" and refuses to
// change or delete it.
const QString kAllDay = QStringLiteral("6943AE3F3607450F02D9A583F112AF44");
const QString kWeekday = QStringLiteral("C3015293E2D046C1FA4858AC66C3922F");
constexpr int kMotion = 536936448;

// The server's side of the state as the simulator holds it, cut down to nvr1. A missing key gives
// an empty object, so callers test the result with isEmpty().
QJsonObject controlState(const char* group)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", group))).object().value("nvr1").toObject();
}

// Puts state into the simulator directly, past the data service. The answer is dropped, so a
// refused body shows up only in a test's later expectations.
void control(const char* group, const QJsonObject& body)
{
    g_sim->control("POST", group, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
}

// A rule names the path it applies to, and the tests give it a count, so that it is used up and
// the requests after it get real answers.
void fault(const QJsonObject& rule)
{
    g_sim->control("POST", "/faults", QJsonDocument(rule).toJson(QJsonDocument::Compact).toStdString());
}

// The popup's requests of `path` as the simulator logged them.
QJsonArray configRequests(const QString& path)
{
    // Passes no group and so reads the helper's default one; the two functions below name theirs,
    // since the simulator logs rules and camera settings apart from the schedules.
    return cfgtest::recorded(*g_sim, "nvr1", path);
}

QJsonArray ruleRequests(const QString& path)
{
    return cfgtest::recorded(*g_sim, "nvr1", path, "/event-rules");
}

QJsonArray cameraRequests(const QString& path)
{
    return cfgtest::recorded(*g_sim, "nvr1", path, "/camera-config");
}

// A day is 24 * 12 = 288 five-minute slots, one digit each. day("100011") sets slots 0, 4 and 5,
// that is 00:00, 00:20 and 00:25, and pads the rest with '0'. The prefix must not be longer than
// 288 digits.
QString day(const QString& prefix)
{
    return prefix + QString(288 - prefix.size(), QLatin1Char('0'));
}

// The server's form of a week: seven entries named 0 (Sunday) to 6 (Saturday). Days without a text
// are off all day, and texts after the seventh are ignored.
QVariantList days(const QStringList& texts)
{
    QVariantList out;
    for (int d = 0; d < 7; ++d)
        out << QVariantMap{{"name", d}, {"content", d < texts.size() ? texts[d] : day({})}};
    return out;
}

// A schedule made on the server through the data service; its GUID.
QString makeSchedule(const QString& name, const QStringList& texts = {})
{
    // The spy is connected before the request goes out, so an answer cannot arrive unnoticed.
    QSignalSpy made(ds(), &ZoltDataService::scheduleCreated);
    ds()->createSchedule({{"name", name}, {"description", ""}, {"rawScheduleContent", days(texts)}});
    EXPECT_TRUE(cfgtest::waitForCount(made, 1));
    // The signal carries success, the GUID and an error text, in that order. After a time-out the
    // spy is empty, so each use of made[0] is guarded.
    EXPECT_TRUE(!made.isEmpty() && made[0][0].toBool()) << (made.isEmpty() ? "" : made[0][2].toString().toStdString());
    // Empty after a time-out. The checks above are EXPECT because ASSERT needs a function that
    // returns void, so callers that depend on the GUID have to check it themselves.
    return made.isEmpty() ? QString() : made[0][1].toString();
}

// Reads what the server keeps, not what the popup shows. An unknown GUID gives an empty object,
// which the tests take as "deleted" or "still there".
QJsonObject storedSchedule(const QString& guid)
{
    return controlState("/config-rest").value("targets").toObject().value("schedules").toObject().value(guid).toObject();
}

// Looks a day up by its number in `name` and not by its position, so the order in which the server
// stores the days does not matter. A day that is not stored gives an empty text.
QString storedDay(const QString& guid, int d)
{
    for (const QJsonValue& v : storedSchedule(guid).value("content").toArray())
        if (v["name"].toInt() == d)
            return v["content"].toString();
    return {};
}

// Goes through the data service like makeSchedule(), with the same wait and the same empty result
// on a time-out. `data` may leave out scheduleGuid or actions.
QString createRule(const QVariantMap& data)
{
    QSignalSpy made(ds(), &ZoltDataService::eventRuleCreated);
    ds()->createEventRule(data);
    EXPECT_TRUE(cfgtest::waitForCount(made, 1));
    EXPECT_TRUE(!made.isEmpty() && made[0][0].toBool());
    return made.isEmpty() ? QString() : made[0][1].toString();
}

// The label the usage rows show for a camera. Channel indexes start at 0 and the label at 1, so
// index 0 with the name "Gate" gives "1. Gate". An ID that is no channel gives an empty text.
QString rowName(const QString& channelId)
{
    QArdunChannel* c = qobject_cast<QArdunChannel*>(ds()->getChannel(channelId));
    return c ? QStringLiteral("%1. %2").arg(c->channelIndex() + 1).arg(c->channelName()) : QString();
}

// Brings a QML value over as JSON so that it can be compared whole. The brackets let a bare
// number, text or null through fromJson, which wants an array or object on top. An empty text
// becomes "[]", and at(0) of that is an undefined value, not null.
QJsonValue json(QObject* scope, const QString& expression)
{
    const QString text = orvtest::evalIn(scope, "JSON.stringify(" + expression + ")").toString();
    return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
}

// A window holding `document`'s item as `item`, its signals noted in `events`.
std::unique_ptr<QQuickWindow> openWindow(const QString& document, const QString& handlers)
{
    // The document is compiled from text under a qrc:/ URL, so its import "dialog/eventrule"
    // resolves to qrc:/dialog/eventrule. `handlers` lands inside the item and can call the
    // window's note(). That function copies the list and assigns it anew, because a push into a
    // `var` property raises no change signal.
    QQmlComponent component(g_program.engine());
    component.setData(("import QtQuick\nimport QtQuick.Window\nimport \"dialog/eventrule\"\n"
                       "Window { width: 1100; height: 800; visible: true\n"
                       "  property alias item: it\n  property var events: []\n"
                       "  function note(e) { var l = events.slice(); l.push(e); events = l }\n  "
                       + document + " { id: it\n" + handlers + " } }")
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/scheduleeditor_test.qml")));
    // A document that fails to compile gives a null object. The component's errors are then
    // reported here, and the caller's own ASSERT on the null window ends the test.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
        ADD_FAILURE() << component.errorString().toStdString();
    return window;
}

// Each test gets a new window with an empty event list, over a simulator set back to its start.
// The tests play the host of the popup: they set its properties, call its functions and read its
// signals from `events` in the order they came.
class SchedulePopup : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The documents' own requests go through the client's managers.
        g_program.engine()->setNetworkAccessManagerFactory(ds()->networkAccessManagerFactory());
    }
    void SetUp() override
    {
        // Schedules, rules, time profiles and faults left by an earlier test would shift the
        // expected indexes and request counts. With a clean start a schedule made by the test is
        // the fourth, at index 3.
        for (const char* group : {"/config-rest", "/event-rules", "/camera-config", "/faults"})
            g_sim->control("DELETE", group);
        entrance = idOf("Entrance");
        parking = idOf("Parking");
        lobby = idOf("Lobby");
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use the
        // three IDs without checking them again.
        ASSERT_FALSE(entrance.isEmpty() || parking.isEmpty() || lobby.isEmpty());
        // Every signal is noted with its `kind` in one shared list, so a test sees which signal
        // came and also whether another came before or beside it.
        window = openWindow("SchduleEditPopup",
                            "onApplySchduleEditPopup: function(c, s, g) { note({kind: 'apply', code: c, text: s, guid: g}) }\n"
                            "onDeleteScheduleNotify: function(c, g) { note({kind: 'delete', code: c, guid: g}) }\n"
                            "onScheduleRelationNotify: function(r, u) { note({kind: 'relation', rows: r, items: u}) }\n"
                            "onCloseSchduleEditPopup: note({kind: 'close'})\n");
        ASSERT_TRUE(window);
        // The alias `item` hands out the popup itself. The window owns it, so the pointer is good
        // only as long as the window.
        popup = window->property("item").value<QObject*>();
        ASSERT_NE(popup, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, and `popup` dangles from here on. Clearing the faults afterwards
        // keeps an unused rule from hitting the next test's requests.
        window.reset();
        g_sim->control("DELETE", "/faults");
    }
    // The expression runs in the popup's own scope, so it can call functions such as apply() and
    // also assign properties.
    QVariant eval(const QString& expression) { return orvtest::evalIn(popup, expression); }
    QJsonArray events() { return json(window.get(), "events").toArray(); }
    // `n` counts all events since the window was opened, not new ones: after one event has been
    // seen, the next is waited for with waitEvent(2).
    bool waitEvent(int n = 1, int ms = 15000)
    {
        return orvtest::waitFor([&] { return events().size() >= n; }, ms);
    }
    // Shows the popup on `guid` and waits for the loading to end.
    bool show(const QString& guid)
    {
        // The schedule to select is set before the popup is shown, so that the loading starts with
        // it. The wait ends the first time `loading` reads false, so the popup has to raise it in
        // the same call that makes it visible.
        popup->setProperty("currentScheduleID", guid);
        popup->setProperty("visible", true);
        return orvtest::waitFor([&] { return !popup->property("loading").toBool(); }, 20000) &&
               !popup->property("overlayVisible").toBool();
    }
    QObject* child(const char* name) { return orvtest::itemInTree(qobject_cast<QQuickItem*>(popup), name); }
    // Answers a question "Yes" by running its doAccept(), without a mouse click. An ASSERT that
    // fails in here leaves only this helper; the test itself goes on.
    void accept(const char* question)
    {
        QObject* q = popup->findChild<QObject*>(QLatin1String(question));
        ASSERT_NE(q, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(q, "doAccept"));
    }
    std::unique_ptr<QQuickWindow> window;
    QObject* popup = nullptr;
    QString entrance, parking, lobby;
};

} // namespace

// A round trip between two resolutions. The server stores 288 five-minute slots a day, and the
// grid has 24 hours of four regions, three slots to a region. Reading takes the first slot of each
// three, and saving writes all three alike, so finer patterns do not survive an Apply.
TEST_F(SchedulePopup, QuarterHoursAreReadAndSavedFromTheirFirstSlot)
{
    // Monday 00:00: the first quarter's first slot on, the second quarter's
    // first slot off though its other two are on.
    const QString monday = day(QStringLiteral("100011"));
    const QString guid = makeSchedule("Night", {day({}), monday});
    ASSERT_FALSE(guid.isEmpty());
    ASSERT_TRUE(show(guid));

    EXPECT_EQ(json(popup, "scheduleList.map(function(e) { return e.text + '|' + e.canDelete })").toArray(),
              (QJsonArray{"Every day|false", "Workdays|false", "Weekends|false", "Night|true"}))
        << "built-in schedules by their translated names, in the server's order";
    // The three built-in schedules hold indexes 0 to 2, so the one made above is number 3.
    EXPECT_EQ(popup->property("currentIndex").toInt(), 3);
    EXPECT_EQ(popup->property("shownName").toString(), "Night");
    EXPECT_TRUE(popup->property("currentSchCanDelete").toBool());
    QObject* table = child("scheduleTable");
    ASSERT_NE(table, nullptr);
    // Day, hour and region, where region 0 to 3 is the quarter of the hour: isSet(1, 0, 1) asks
    // for Monday 00:15.
    const auto isSet = [&](int d, int h, int r) {
        return orvtest::evalIn(table, QStringLiteral("isSet(%1, %2, %3)").arg(d).arg(h).arg(r)).toBool();
    };
    EXPECT_TRUE(isSet(1, 0, 0));
    EXPECT_FALSE(isSet(1, 0, 1)) << "a quarter hour shows its first five-minute slot";
    // Reading "100011" already rounds it to what will be saved as "111000", yet this does not
    // count as a change. Otherwise closing the popup would ask about edits nobody made.
    EXPECT_FALSE(popup->property("isModified").toBool());

    // Tuesday 05:00-06:00 drawn with the mouse across the hour's four regions.
    QQuickItem* grid = qobject_cast<QQuickItem*>(orvtest::itemInTree(qobject_cast<QQuickItem*>(table), "scheduleGrid"));
    ASSERT_NE(grid, nullptr);
    // A cell is one hour wide and one day high, and a region is a quarter of its width.
    const qreal cw = table->property("cellWidth").toReal(), ch = table->property("cellHeight").toReal();
    // The drag runs from the middle of the hour's first region to the middle of its last. With a
    // cell 40 wide, x goes from 205 to 235, inside the regions 200-210 and 230-240; y is the
    // middle of row 2, Tuesday.
    const QPointF from = grid->mapToScene(QPointF(5 * cw + cw / 8, 2 * ch + ch / 2));
    const QPointF to = grid->mapToScene(QPointF(6 * cw - cw / 8, 2 * ch + ch / 2));
    // A single move jumps from the first region to the last, so the grid has to fill the two
    // between them without seeing the mouse there.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(window.get(), to.toPoint());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to.toPoint());
    // Only the two ends are looked at here. The regions between them are proved by the twelve '1'
    // in the stored day below.
    EXPECT_TRUE(isSet(2, 5, 0) && isSet(2, 5, 3));
    EXPECT_TRUE(popup->property("isModified").toBool()) << "drawing sets unsaved changes";

    // A name with blanks around it goes as typed.
    eval("editName = true");
    // The name is still being edited when apply() runs, so apply() has to take the text out of the
    // field itself. The blanks must reach the server, unlike in the wizard's tab, which trims the
    // name.
    child("scheduleNameField")->setProperty("text", " Night shift ");
    eval("apply()");
    ASSERT_TRUE(waitEvent());
    const QJsonObject applied = events()[0].toObject();
    EXPECT_EQ(applied["code"].toInt(), 0) << applied["text"].toString().toStdString();
    EXPECT_EQ(applied["guid"].toString(), guid);
    // Holds the requests of every method on this path, the popup's GETs and the creation's POST
    // too. Only the last one has to be the PUT.
    const QJsonArray puts = configRequests("/cfg/Schedule");
    ASSERT_FALSE(puts.isEmpty());
    EXPECT_EQ(puts.last()["method"].toString(), "PUT");
    EXPECT_TRUE(puts.last()["query"].toString().endsWith("&GUID=" + guid));
    EXPECT_EQ(storedSchedule(guid).value("name").toString(), " Night shift ");
    // Five hours of twelve slots are 60 zeros, then 05:00-06:00 is 12 ones, and day() fills up the
    // other 216.
    EXPECT_EQ(storedDay(guid, 2), day(QString(60, '0') + QString(12, '1'))) << "the drawn hour as four \"111\"";
    // Monday's quarters go back as they were shown: the first whole, the
    // second (first slot off) cleared.
    EXPECT_EQ(storedDay(guid, 1), day(QStringLiteral("111000")));
    // Sunday was not touched and has to come back all off, since Apply sends the whole week and
    // not just the changed days.
    EXPECT_EQ(storedDay(guid, 0), day({}));
}

TEST_F(SchedulePopup, AListThatFailsEndsTheLoadingWithAnEmptyDropDown)
{
    // `rule` holds only what differs between the cases; path, method and count are added in the
    // loop. Two of the answers have status 200, so the popup must judge the body as well.
    struct Case {
        const char* what;
        QJsonObject rule;
    };
    const std::vector<Case> cases = {
        {"HTTP 500", {{"kind", "status"}, {"status", 500}, {"body", "busy"}}},
        {"not JSON", {{"kind", "status"}, {"status", 200}, {"body", "{oops"}, {"content_type", "application/json"}}},
        {"an error code", {{"kind", "status"}, {"status", 200}, {"body", "{\"err_code\": 5}"}, {"content_type", "application/json"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject rule = c.rule;
        rule.insert("path", "/orvpro/cfg/Schedule");
        rule.insert("method", "GET");
        // One failure only. If the popup asked again by itself, the second request would get the
        // real list and the drop-down would not be empty.
        rule.insert("count", 1);
        fault(rule);
        // The list request answered by the fault is not in the simulator's log, so the count is
        // expected to stay as it was. Any further request, such as one for a schedule's details,
        // would raise it.
        const int before = configRequests("/cfg/Schedule").size();
        ASSERT_TRUE(show(kAllDay)) << "the popup stays loading";
        EXPECT_EQ(popup->property("scheduleList").toList().size(), 0);
        // Gives a stray request time to reach the simulator. Compared at once, the count would
        // prove nothing.
        orvtest::pump(300);
        EXPECT_EQ(configRequests("/cfg/Schedule").size(), before) << "no details asked for an empty list";
        // The operator can still draw a new one.
        eval("choose(-1)");
        // Index -1 is a new schedule. It opens the name for editing and counts as modified before
        // anything is drawn. It can be changed but not deleted, since the server has nothing
        // stored for it yet.
        EXPECT_TRUE(popup->property("editName").toBool());
        EXPECT_TRUE(popup->property("isModified").toBool());
        EXPECT_TRUE(popup->property("currentSchCanModify").toBool());
        EXPECT_FALSE(popup->property("currentSchCanDelete").toBool());
        // Hidden again so that the next case's show() turns `visible` from false to true. Setting
        // a property to the value it already has would start no loading.
        popup->setProperty("visible", false);
    }
}

TEST_F(SchedulePopup, ApplyOnABuiltInScheduleSendsNothing)
{
    ASSERT_TRUE(show(kWeekday));
    EXPECT_EQ(popup->property("shownName").toString(), "Workdays");
    EXPECT_FALSE(popup->property("currentSchCanDelete").toBool());
    EXPECT_FALSE(popup->property("currentSchCanModify").toBool());
    // The grid and the delete button have to be disabled themselves, beyond the two flags above,
    // because those flags alone do not stop the mouse.
    EXPECT_FALSE(child("scheduleTable")->property("enabled").toBool());
    EXPECT_FALSE(child("scheduleDelete")->property("enabled").toBool());
    // Monday to Friday on the grid.
    EXPECT_TRUE(orvtest::evalIn(child("scheduleTable"), "isSet(1, 12, 2) && !isSet(0, 12, 2)").toBool());
    // Counted after the loading, so that only requests caused by apply() could change the number.
    const int before = configRequests("/cfg/Schedule").size();
    eval("apply()");
    ASSERT_TRUE(waitEvent());
    // The host gets the same answer as for a successful save, code 0 with the schedule's own GUID,
    // so choosing a built-in schedule works for it like any other.
    EXPECT_EQ(events()[0].toObject(), (QJsonObject{{"kind", "apply"}, {"code", 0}, {"text", ""}, {"guid", kWeekday}}));
    orvtest::pump(300);
    EXPECT_EQ(configRequests("/cfg/Schedule").size(), before);
}

TEST_F(SchedulePopup, ANewScheduleIsCreatedAndATakenNameReportsTheServersCode)
{
    ASSERT_TRUE(show(kAllDay));
    eval("choose(-1)");
    child("scheduleNameField")->setProperty("text", "Weekend nights");
    // Takes the text of the field as the schedule's name and ends the editing. The first test
    // leaves this step out.
    eval("takeName()");
    EXPECT_FALSE(popup->property("editName").toBool());
    // Day 6 is Saturday. The whole row goes on, so all 288 slots are expected as '1' below.
    orvtest::evalIn(child("scheduleTable"), "selectDay(6)");
    eval("apply()");
    ASSERT_TRUE(waitEvent());
    const QJsonObject made = events()[0].toObject();
    EXPECT_EQ(made["code"].toInt(), 0);
    // The GUID comes from the apply event, so this also proves that the popup passed on the ID the
    // server gave and not an empty one.
    EXPECT_EQ(storedSchedule(made["guid"].toString()).value("name").toString(), "Weekend nights");
    EXPECT_EQ(storedDay(made["guid"].toString(), 6), QString(288, '1'));
    // A new schedule goes out as POST, where the changed one in the first test went as PUT with
    // its GUID in the query.
    EXPECT_EQ(configRequests("/cfg/Schedule").last()["method"].toString(), "POST");
    EXPECT_TRUE(configRequests("/cfg/Schedule").last()["content_type"].toString().startsWith("application/json"));

    // The popup still stands on the new schedule after the first apply(), so this one creates
    // again, and the server refuses the name.
    eval("apply()"); // the same name again
    // The code 0x94057503 is larger than the largest int and arrives as -1811581693. A host that
    // tested for codes above 0 would miss this failure, so it has to compare with 0.
    ASSERT_TRUE(waitEvent(2));
    // The server's taken-name code, passed on as the host's int.
    EXPECT_EQ(events()[1].toObject().value("code").toInt(), static_cast<int>(0x94057503u));
    EXPECT_EQ(events()[1].toObject().value("text").toString(), "Schedule name already exists");
}

TEST_F(SchedulePopup, UsageRowsComeFromTheRecordingAndEventRecordingAnswers)
{
    const QString guid = makeSchedule("Shop hours");
    // A time profile names the schedule for each kind of recording of a camera. Parking gets it
    // for snapshots, and Lobby for two kinds at once, which must still make a single row.
    control("/camera-config", {{"time_profiles", QJsonObject{{parking, QJsonObject{{"snapshot", guid}}},
                                                             {lobby, QJsonObject{{"normal", guid}, {"edge", guid}}}}}});
    // Entrance uses the schedule only through this rule. The action with Entrance as its target is
    // what sets the event column; the rules of the next test have no actions and leave
    // usageHasEvent false.
    createRule({{"name", "Record entrance"},
                {"scheduleGuid", guid},
                {"events", QVariantList{QVariantMap{{"eventType", kMotion}, {"channelId", entrance}}}},
                {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{entrance}}}}}});
    ASSERT_TRUE(show(guid));
    // Keyed by row name: the rows come in the camera model's order, only
    // cameras with a use.
    QMap<QString, QJsonObject> expected, rows;
    // Works out each camera's row from the setup above: normal and edge for Lobby, snapshot for
    // Parking, event for Entrance. The demo server's fourth camera is left out because it has no
    // use.
    for (const QString& id : {entrance, parking, lobby}) {
        expected.insert(rowName(id), QJsonObject{{"channelName", rowName(id)},
                                                 {"normal", id == lobby},
                                                 {"edge", id == lobby},
                                                 {"snapshot", id == parking},
                                                 {"event", id == entrance},
                                                 {"channelID", id}});
    }
    for (const QJsonValue& r : json(popup, "usageRows").toArray())
        rows.insert(r["channelName"].toString(), r.toObject());
    EXPECT_EQ(rows, expected);
    // The maps above would swallow two rows with the same name, so the number of rows is checked
    // on the list itself.
    EXPECT_EQ(json(popup, "usageRows").toArray().size(), 3);
    EXPECT_TRUE(popup->property("usageHasEvent").toBool());
    const QJsonArray checks = cameraRequests("/apis/recording_settings.cgi");
    ASSERT_FALSE(checks.isEmpty());
    EXPECT_TRUE(checks.last()["body"].toString().startsWith("act=check_time_profile&profile_index="));

    // A camera recorded under an event rule: the camera table at once,
    // without asking the server.
    eval("deleteConfirmed()");
    // Event recording decides the outcome from the usage rows already loaded. The signal carries
    // them with an empty item list, and the relation is not asked for, as the empty log below
    // shows.
    ASSERT_TRUE(waitEvent());
    const QJsonObject notified = events()[0].toObject();
    EXPECT_EQ(notified["kind"].toString(), "relation");
    EXPECT_EQ(notified["rows"].toArray().size(), 3);
    EXPECT_EQ(notified["items"].toArray(), QJsonArray());
    EXPECT_TRUE(ruleRequests("/cfg/ScheduleRelation").isEmpty());
}

TEST_F(SchedulePopup, RelationListsRulesFirstThenCameras)
{
    const QString guid = makeSchedule("Store");
    // Normal recording only, and no rule with an action. Without event recording the popup goes on
    // to ask the server for the relation, which is the path this test needs.
    control("/camera-config", {{"time_profiles", QJsonObject{{parking, QJsonObject{{"normal", guid}}},
                                                             {lobby, QJsonObject{{"normal", guid}}}}}});
    // This rule uses the schedule itself and also watches Parking, one of the cameras using it.
    // The query for that camera can bring it a second time, but it has to be listed once.
    const QString onSchedule = createRule({{"name", "Door"},
                                           {"scheduleGuid", guid},
                                           {"events", QVariantList{QVariantMap{{"eventType", kMotion}, {"channelId", parking}}}}});
    // Another rule on Lobby, on another schedule: found through the camera.
    const QString other = createRule(
        {{"name", "Lobby motion"}, {"events", QVariantList{QVariantMap{{"eventType", kMotion}, {"channelId", lobby}}}}});
    ASSERT_TRUE(show(guid));
    EXPECT_FALSE(popup->property("usageHasEvent").toBool());
    // Opens the question and waits for the answer. The test above called deleteConfirmed()
    // directly, which is what follows a "Yes".
    eval("askDelete()");
    accept("scheduleDeleteQuestion");
    ASSERT_TRUE(waitEvent());
    const QJsonObject notified = events()[0].toObject();
    EXPECT_EQ(notified["kind"].toString(), "relation");
    // The reverse of the event recording case: here the rows are null and the items are filled, so
    // the host can tell from the arguments which of the two error popups to show.
    EXPECT_TRUE(notified["rows"].isNull());
    const QJsonArray items = notified["items"].toArray();
    QStringList shown;
    for (const QJsonValue& v : items)
        shown << v["item_type"].toString() + ":" + v["rule_name"].toString();
    // First the rules on the schedule, then those found through its cameras, then the cameras
    // themselves. "Door" appears once although it fits both of the first two groups.
    EXPECT_EQ(shown, (QStringList{"rule:Door", "rule:Lobby motion", "camera:Parking", "camera:Lobby"}));
    EXPECT_EQ(items[0]["GUID"].toString(), onSchedule);
    EXPECT_EQ(items[1]["GUID"].toString(), other);
    const QJsonArray perCamera = ruleRequests("/cfg/ChannelRuleList");
    // Of the four cameras only Parking and Lobby use the schedule, and only those two are asked
    // about.
    EXPECT_EQ(perCamera.size(), 2) << "one query per camera";
    for (const QJsonValue& r : perCamera)
        EXPECT_TRUE(r["query"].toString().contains("&channelID=")) << r["query"].toString().toStdString();
    EXPECT_FALSE(storedSchedule(guid).isEmpty()) << "nothing deleted";

    // Shown in the rule popup's two modes.
    auto rulePopup = openWindow("ScheduleRulePopup", "onCloseNotify: note({kind: 'close'})");
    ASSERT_TRUE(rulePopup);
    QObject* rp = rulePopup->property("item").value<QObject*>();
    // The same items the schedule popup sent are handed on unchanged, which checks that the two
    // documents agree on the field names.
    rp->setProperty("scheduleUsedRuleList", QJsonDocument(items).toVariant());
    EXPECT_EQ(json(rp, "scheduleUsedRuleList.map(typeText)").toArray(),
              (QJsonArray{"Event Rules", "Event Rules", "Camera", "Camera"}));
    // No display mode has been set at this point, so this is the text for rules. Setting "camera"
    // below changes the text while the list stays as it is.
    EXPECT_TRUE(rp->property("message").toString().startsWith("The schedule you want to delete is being used by other rules."));
    rp->setProperty("displayMode", "camera");
    EXPECT_EQ(rp->property("message").toString(),
              "The schedule you want to delete is being used by other cameras.\nPlease change the schedule setting "
              "of the following cameras to other schedule before deleting this schedule.");
    EXPECT_EQ(orvtest::evalIn(rp, "typeText({rule_name: 'x'})").toString(), "Event Rules")
        << "a server item without a type counts as a rule";
    // Raises the button's signal directly, so the test does not depend on where the button lies in
    // the window.
    QMetaObject::invokeMethod(orvtest::itemInTree(qobject_cast<QQuickItem*>(rp), "scheduleRuleOk"), "clicked");
    EXPECT_EQ(json(rulePopup.get(), "events").toArray().size(), 1);
}

TEST_F(SchedulePopup, RelationFailuresReportMinusSevenWithTheirKind)
{
    const QString guid = makeSchedule("Fragile");
    ASSERT_TRUE(show(guid));
    // Shortened only after show(), so that the loading still has its usual time. At 1500 ms the
    // slow answer with its delay of 4.0 comes too late, while the other cases are answered well
    // before.
    popup->setProperty("requestTimeoutMs", 1500);
    // `kind` is the text expected in the signal's GUID argument: "1" for a dropped connection, "2"
    // for a time-out, "3" for an unreadable answer and "4" for an error code.
    struct Case {
        const char* what;
        QJsonObject rule;
        QString kind;
    };
    const std::vector<Case> cases = {
        {"time-out", {{"kind", "slow"}, {"delay", 4.0}}, "2"},
        {"not JSON", {{"kind", "status"}, {"status", 200}, {"body", "<html>"}}, "3"},
        {"an error code", {{"kind", "status"}, {"status", 200}, {"body", "{\"err_code\": 9}"}}, "4"},
        // Twice: the client sends a request again once when a kept-alive
        // connection drops before the answer.
        {"dropped connection", {{"kind", "close"}, {"count", 2}}, "1"},
    };
    // The event list grows over all the cases, so `n` is both the number to wait for and, less
    // one, the index of the newest event.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject rule = c.rule;
        rule.insert("path", "/orvpro/cfg/ScheduleRelation");
        // The dropped connection brings its own count of 2, which must not be overwritten: with 1,
        // the client's second try would succeed and the schedule would be deleted.
        if (!rule.contains("count"))
            rule.insert("count", 1);
        fault(rule);
        eval("deleteConfirmed()");
        ASSERT_TRUE(waitEvent(++n, 10000));
        // On a failure the third argument is no schedule ID. A host has to look at the code before
        // it uses the GUID.
        EXPECT_EQ(events()[n - 1].toObject(), (QJsonObject{{"kind", "delete"}, {"code", -7}, {"guid", c.kind}}));
        // The overlay has to be gone after each failure, or the user could not try again.
        EXPECT_FALSE(popup->property("overlayVisible").toBool());
    }
    // When the popup cannot find out who uses the schedule, it does not delete it.
    EXPECT_FALSE(storedSchedule(guid).isEmpty());
}

TEST_F(SchedulePopup, AnUnusedScheduleIsDeletedAndTheListLoadedAgain)
{
    const QString guid = makeSchedule("Spare");
    ASSERT_TRUE(show(guid));
    eval("deleteConfirmed()");
    ASSERT_TRUE(waitEvent());
    // With code 0 the argument is the deleted schedule's GUID, so the host can drop it from its
    // own lists.
    EXPECT_EQ(events()[0].toObject(), (QJsonObject{{"kind", "delete"}, {"code", 0}, {"guid", guid}}));
    EXPECT_TRUE(storedSchedule(guid).isEmpty());
    EXPECT_EQ(configRequests("/cfg/Schedule").last()["method"].toString(), "GET") << "loaded again";
    // The delete signal comes while the second loading may still be running, so the list is read
    // only after that has ended.
    ASSERT_TRUE(orvtest::waitFor([&] { return !popup->property("loading").toBool(); }, 10000));
    EXPECT_EQ(popup->property("scheduleList").toList().size(), 3);
    // The deleted schedule was the current one at index 3. Only the three built-in ones are left,
    // and the selection falls back to the first.
    EXPECT_EQ(popup->property("currentIndex").toInt(), 0);
}

TEST_F(SchedulePopup, UnsavedChangesAskBeforeClosing)
{
    ASSERT_TRUE(show(kAllDay));
    eval("requestClose()");
    ASSERT_TRUE(waitEvent());
    EXPECT_EQ(events()[0].toObject().value("kind").toString(), "close") << "nothing to lose: closes at once";
    eval("choose(-1)");
    eval("requestClose()");
    // Time for a close that should not come. The count has to stay at the one from the first
    // requestClose().
    orvtest::pump(100);
    EXPECT_EQ(events().size(), 1) << "asks first";
    accept("scheduleDiscardQuestion");
    ASSERT_TRUE(waitEvent(2));
    // Discarding clears the flag as well, so a later close or choice does not ask about the same
    // changes again.
    EXPECT_FALSE(popup->property("isModified").toBool());

    // Another choice with unsaved changes: "No" keeps the drawing, "Yes"
    // shows the chosen schedule.
    eval("choose(-1)");
    // With unsaved changes this only opens the question. The choice waits until it is answered, so
    // index and drawing stay where they are.
    eval("choose(1)");
    QObject* question = popup->findChild<QObject*>(QStringLiteral("scheduleDiscardQuestion"));
    ASSERT_TRUE(QMetaObject::invokeMethod(question, "doReject"));
    // "No" leaves the new schedule as it was: index -1, modified, and the name still open for
    // editing.
    EXPECT_EQ(popup->property("currentIndex").toInt(), -1);
    EXPECT_TRUE(popup->property("isModified").toBool());
    EXPECT_TRUE(popup->property("editName").toBool());
    // The refused choice was dropped and not kept for later, so it has to be made again before
    // "Yes" can carry it out.
    eval("choose(1)");
    accept("scheduleDiscardQuestion");
    EXPECT_EQ(popup->property("currentIndex").toInt(), 1);
    EXPECT_EQ(popup->property("shownName").toString(), "Workdays");
    EXPECT_FALSE(popup->property("isModified").toBool());
}

TEST_F(SchedulePopup, NotifyPopupListsTheCamerasWithTheirUses)
{
    auto w = openWindow("ScheduleNotifyPopup", "onCloseNotify: note({kind: 'close'})");
    ASSERT_TRUE(w);
    QObject* p = w->property("item").value<QObject*>();
    p->setProperty("visible", true);
    // The popup shows the rows as it gets them and asks the server nothing. The channel name
    // already has its number in front.
    p->setProperty("scheduleRecordingListModel",
                   QVariantList{QVariantMap{{"channelName", "1. Gate"}, {"normal", true}, {"edge", false},
                                            {"snapshot", false}, {"event", true}}});
    EXPECT_EQ(p->property("message").toString(),
              "The schedule you want to delete is being used by other cameras.\nPlease change the schedule setting "
              "of the following cameras to other schedule before deleting this schedule.");
    EXPECT_EQ(p->property("popupTitle").toString(), "Error");
    QQuickItem* rows = qobject_cast<QQuickItem*>(orvtest::itemInTree(qobject_cast<QQuickItem*>(p), "usageRows"));
    ASSERT_NE(rows, nullptr);
    // The view creates its rows on its own time after the model is set, so the count is waited for
    // instead of read at once.
    ASSERT_TRUE(orvtest::waitFor([&] { return rows->property("count").toInt() == 1; }, 2000));
    QMetaObject::invokeMethod(orvtest::itemInTree(qobject_cast<QQuickItem*>(p), "scheduleNotifyOk"), "clicked");
    // The whole list is compared, so the click has to close the popup exactly once and raise no
    // other noted signal.
    EXPECT_EQ(json(w.get(), "events").toArray(), (QJsonArray{QJsonObject{{"kind", "close"}}}));
}

// ---- the rule wizard's schedule tab and its usage library ----

class ScheduleTab : public ::testing::Test {
protected:
    // The simulator is not reset here. In these tests the wizard's part is played by the test:
    // values go into the tab as properties, and its signals come back through `events`.
    void SetUp() override
    {
        window = openWindow("EventRuleWizardTabSchedule",
                            "onScheduleSelected: function(g, t, c, a) { note({kind: 'selected', guid: g, text: t, custom: c, add: a}) }\n"
                            "onSaveScheduleClicked: note({kind: 'save'})\n"
                            "onDeleteScheduleClicked: note({kind: 'delete'})\n"
                            "onScheduleNameEdited: function(n) { note({kind: 'name', name: n}) }\n"
                            "onScheduleGridChanged: note({kind: 'grid'})\n"
                            "onScheduleUsageRequested: function(g) { note({kind: 'usage', guid: g}) }\n");
        ASSERT_TRUE(window);
        tab = window->property("item").value<QObject*>();
        ASSERT_NE(tab, nullptr);
        // The two options the tests choose from: index 0 is a built-in schedule and index 1 a
        // custom one with the GUID "N1".
        orvtest::evalIn(tab, QStringLiteral("scheduleOptionsModel = [{text: 'Every day', guid: '%1', isCustom: false, isAddNew: false},"
                                            " {text: 'Night', guid: 'N1', isCustom: true, isAddNew: false}]")
                                 .arg(kAllDay));
    }
    QJsonArray events() { return json(window.get(), "events").toArray(); }
    // Setting properties raises events too, for example "usage" when scheduleGuid changes. Tests
    // call this after their setup so that only the step in question is compared.
    void clearEvents() { orvtest::evalIn(window.get(), "events = []"); }
    QQuickItem* item(const char* name) { return orvtest::itemInTree(qobject_cast<QQuickItem*>(tab), name); }
    std::unique_ptr<QQuickWindow> window;
    QObject* tab = nullptr;
};

TEST_F(ScheduleTab, TheDropDownFollowsTheWizardAndForwardsChoices)
{
    // Setting the GUID does two things: the drop-down moves to the matching option, and the tab
    // asks the wizard for that schedule's usage.
    tab->setProperty("scheduleGuid", "N1");
    EXPECT_EQ(tab->property("scheduleCurrentIndex").toInt(), 1);
    EXPECT_EQ(events(), (QJsonArray{QJsonObject{{"kind", "usage"}, {"guid", "N1"}}}));
    tab->setProperty("isAddingSchedule", true);
    // No option has this index, so nothing is shown as chosen while a schedule is being added,
    // although scheduleGuid is still "N1".
    EXPECT_EQ(tab->property("scheduleCurrentIndex").toInt(), -999);
    tab->setProperty("isAddingSchedule", false);
    tab->setProperty("scheduleGuid", "gone");
    EXPECT_EQ(tab->property("scheduleCurrentIndex").toInt(), 0) << "no option with that GUID";
    clearEvents();
    // Choosing changes nothing in the tab by itself; it reports to the wizard. A new schedule has
    // the reserved GUID "__add_new__" and `add` true, so the wizard need not compare texts that
    // may be translated.
    orvtest::evalIn(tab, "chooseAddNew(); chooseOption(1)");
    EXPECT_EQ(events(), (QJsonArray{QJsonObject{{"kind", "selected"}, {"guid", "__add_new__"}, {"text", "Add Schedule"},
                                                {"custom", false}, {"add", true}},
                                    QJsonObject{{"kind", "selected"}, {"guid", "N1"}, {"text", "Night"},
                                                {"custom", true}, {"add", false}}}));
}

TEST_F(ScheduleTab, ButtonsByTheScheduleKind)
{
    // The first three flags are the inputs, the rest is what must be shown for them.
    struct Case {
        bool adding, custom, changed;
        bool saveShown, saveEnabled, deleteShown, gridEnabled;
    };
    // In order: a built-in schedule offers nothing; an unchanged custom one shows Save but
    // disabled; a changed one enables it; a new one can be saved at once but not deleted, as it is
    // not stored yet.
    const std::vector<Case> cases = {
        {false, false, false, false, false, false, false},
        {false, true, false, true, false, true, true},
        {false, true, true, true, true, true, true},
        {true, false, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "adding " << c.adding << " custom " << c.custom << " changed " << c.changed);
        tab->setProperty("isAddingSchedule", c.adding);
        tab->setProperty("isCustomSchedule", c.custom);
        tab->setProperty("scheduleDataChanged", c.changed);
        // isVisible() and isEnabled() of an item include its parents, so this checks what the user
        // gets and not just the item's own property.
        EXPECT_EQ(item("scheduleSave")->isVisible(), c.saveShown);
        EXPECT_EQ(item("scheduleSave")->isEnabled(), c.saveEnabled);
        EXPECT_EQ(item("scheduleDelete")->isVisible(), c.deleteShown);
        // The select-all button is expected to follow the grid, since without an editable grid it
        // would have nothing to act on.
        EXPECT_EQ(item("scheduleSelectAll")->isVisible(), c.gridEnabled);
        EXPECT_EQ(item("scheduleTable")->isEnabled(), c.gridEnabled);
    }
}

TEST_F(ScheduleTab, ARenameIsSavedAtOnceAndABlankNameOnlyClosesTheInput)
{
    tab->setProperty("isCustomSchedule", true);
    tab->setProperty("scheduleGuid", "N1");
    tab->setProperty("scheduleName", "Night");
    clearEvents();
    orvtest::evalIn(tab, "openNameEditor()");
    QQuickItem* input = item("scheduleNameInput");
    ASSERT_TRUE(input && input->isVisible());
    EXPECT_EQ(input->property("text").toString(), "Night");
    // The blanks around the name are trimmed before it is reported, so the wizard gets "Late". The
    // camera pages' popup sends them as typed.
    input->setProperty("text", "  Late  ");
    // Keys go to the window's active focus item, so the focus has to be put on the text input
    // inside the field before the key is sent.
    orvtest::evalIn(input, "textInput.forceActiveFocus()");
    QTest::keyClick(window.get(), Qt::Key_Return);
    // The order matters: the wizard needs the new name before it is told to save, or it would
    // store the old one.
    EXPECT_EQ(events(), (QJsonArray{QJsonObject{{"kind", "name"}, {"name", "Late"}}, QJsonObject{{"kind", "save"}}}));
    EXPECT_FALSE(tab->property("isEditingName").toBool());

    clearEvents();
    orvtest::evalIn(tab, "openNameEditor()");
    // Three blanks are empty once trimmed. The input closes without a name or a save event, and
    // the schedule keeps its name.
    input->setProperty("text", "   ");
    orvtest::evalIn(tab, "confirmName()");
    EXPECT_EQ(events(), QJsonArray());
    EXPECT_FALSE(tab->property("isEditingName").toBool());

    // While adding, each typed change goes to the wizard, and the wizard's
    // value comes back into the input.
    tab->setProperty("isAddingSchedule", true);
    // While adding, the input is open without openNameEditor(), because a new schedule has no name
    // to show yet.
    ASSERT_TRUE(input->isVisible());
    input->setProperty("text", "");
    orvtest::evalIn(input, "textInput.forceActiveFocus()");
    // Each key reports the whole text so far, "A" and then "Ab". Emptying the field through its
    // property above leaves no event in the list.
    QTest::keyClick(window.get(), 'A');
    QTest::keyClick(window.get(), 'b');
    EXPECT_EQ(events(), (QJsonArray{QJsonObject{{"kind", "name"}, {"name", "A"}}, QJsonObject{{"kind", "name"}, {"name", "Ab"}}}));
    // A text set by the wizard replaces the typed one, so the wizard's value has the last word.
    tab->setProperty("editingScheduleName", "From wizard");
    EXPECT_EQ(input->property("text").toString(), "From wizard");
}

TEST_F(ScheduleTab, OnlyTheFirstGridChangeAfterALoadIsReported)
{
    tab->setProperty("isCustomSchedule", true);
    QObject* table = tab->property("scheduleTable").value<QObject*>();
    ASSERT_NE(table, nullptr);
    // A load with a single day in it. It sets the point from which the next change counts as the
    // first.
    orvtest::evalIn(table, QStringLiteral("setScheduleData({content: [{name: 0, content: '%1'}]})").arg(QString(288, '1')));
    clearEvents();
    // Two edits but one event: after the first, the wizard already knows that the schedule has
    // unsaved changes.
    orvtest::evalIn(table, "selectHour(3); selectDay(2)");
    EXPECT_EQ(events(), (QJsonArray{QJsonObject{{"kind", "grid"}}}));
    orvtest::evalIn(table, QStringLiteral("setScheduleData({content: []})"));
    // Clearing a grid that was loaded without any days is still reported as a change.
    orvtest::evalIn(table, "clearAll()");
    EXPECT_EQ(events().size(), 2) << "a load starts anew";
}

// Tests the wizard's script functions without any window, against the simulator. A small QML
// object imports the script, passes on the calls and catches the answers.
class ScheduleUsage : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* group : {"/config-rest", "/event-rules", "/camera-config", "/faults"})
            g_sim->control("DELETE", group);
        QQmlComponent component(g_program.engine());
        // take() keeps the last answer and counts the calls. `result` starts undefined, which does
        // not pass for null in JSON, so a test that expects null proves that null was really
        // handed over.
        component.setData("import QtQml\nimport \"qrc:/dialog/eventrule/EventRuleWizardScheduleService.js\" as S\n"
                          "QtObject { property var result: undefined; property int calls: 0\n"
                          "  function take(r) { result = r; calls += 1 }\n"
                          "  function rec(g, a, b) { S.checkScheduleRecordingUsage(dataService, globalData, g, a, b, take) }\n"
                          "  function ev(g, a, b) { S.checkScheduleEventRecordingUsage(dataService, globalData, g, a, b, take) }\n"
                          "  function rows(r, e) { return S.buildScheduleUsageRows(dataService.cameraModel, r, e) } }",
                          QUrl(QStringLiteral("qrc:/scheduleusage_test.qml")));
        lib.reset(component.create());
        ASSERT_TRUE(lib) << component.errorString().toStdString();
    }
    // Runs `call` and waits for its one answer, as JSON.
    QJsonValue answer(const QString& call)
    {
        // Compared with the number before the call, so answers of earlier calls in the same test
        // do not count.
        const int before = lib->property("calls").toInt();
        orvtest::evalIn(lib.get(), call);
        EXPECT_TRUE(orvtest::waitFor([&] { return lib->property("calls").toInt() > before; }, 10000));
        // Keeps the events running a little longer, so that a second call of the callback would be
        // seen by the check below.
        orvtest::pump(200);
        EXPECT_EQ(lib->property("calls").toInt(), before + 1) << "done is called once";
        return json(lib.get(), "result");
    }
    std::unique_ptr<QObject> lib;
};

TEST_F(ScheduleUsage, RecordingAndEventRecordingUseOfTheLoginServer)
{
    const QString guid = makeSchedule("Usage");
    const QString lobby = idOf("Lobby"), entrance = idOf("Entrance"), parking = idOf("Parking");
    // Lobby has two kinds of recording and Parking one. Entrance uses the schedule only through
    // the rule below, so each of the two functions has something the other must not report.
    control("/camera-config", {{"time_profiles", QJsonObject{{lobby, QJsonObject{{"normal", guid}, {"edge", guid}}},
                                                             {parking, QJsonObject{{"snapshot", guid}}}}}});
    createRule({{"name", "Rec"},
                {"scheduleGuid", guid},
                {"events", QVariantList{QVariantMap{{"eventType", kMotion}, {"channelId", entrance}}}},
                {"actions", QVariantList{QVariantMap{{"actionTypeCode", 1}, {"targets", QStringList{entrance}}}}}});
    // The two numbers after the GUID are equal, which marks the request as still wanted. The next
    // test passes different ones.
    const QJsonValue rec = answer(QStringLiteral("rec('%1', 4, 4)").arg(guid));
    // One object per kind of recording, with the channel IDs as keys. A camera may stand under
    // several kinds, as Lobby does here.
    EXPECT_EQ(rec, QJsonValue(QJsonObject{{"normal", QJsonObject{{lobby, true}}},
                                          {"snapshot", QJsonObject{{parking, true}}},
                                          {"edge", QJsonObject{{lobby, true}}}}));
    const QJsonValue ev = answer(QStringLiteral("ev('%1', 4, 4)").arg(guid));
    EXPECT_EQ(ev, QJsonValue(QJsonObject{{entrance, true}}));
    const QJsonArray checks = cameraRequests("/apis/recording_settings.cgi");
    // Exactly one request in all: the event recording query goes to another path and must not ask
    // for the time profiles again.
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0]["body"].toString(), "act=check_time_profile&profile_index=" + guid);
    // The session goes into the query and the GUID into the body, so the two are checked apart.
    EXPECT_TRUE(checks[0]["query"].toString().startsWith("zsauth_type=0&zsauth_token="));

    // The results are written into the expression as compact JSON, which QML reads as object
    // literals.
    const QJsonArray rows = json(lib.get(), QStringLiteral("rows(%1, %2)")
                                                .arg(QString::fromUtf8(QJsonDocument(rec.toObject()).toJson(QJsonDocument::Compact)),
                                                     QString::fromUtf8(QJsonDocument(ev.toObject()).toJson(QJsonDocument::Compact))))
                                .toArray();
    QStringList shown;
    for (const QJsonValue& r : rows) {
        // Each row becomes its name and four digits for normal, edge, snapshot and event
        // recording: Lobby with the first two reads "1100".
        shown << QStringLiteral("%1 %2%3%4%5").arg(r["channelName"].toString()).arg(int(r["normal"].toBool()))
                     .arg(int(r["edge"].toBool())).arg(int(r["snapshot"].toBool())).arg(int(r["eventRecording"].toBool()));
        // These rows name the last column `eventRecording` and carry no channel ID, while the
        // camera pages' popup uses `event` and adds the ID. The two are not interchangeable.
        EXPECT_FALSE(r.toObject().contains("channelID"));
    }
    // The rows come in the camera model's order, which this test does not fix, so both lists are
    // sorted before the comparison.
    shown.sort();
    QStringList expected{rowName(entrance) + " 0001", rowName(parking) + " 0010", rowName(lobby) + " 1100"};
    expected.sort();
    EXPECT_EQ(shown, expected) << "the fourth camera has no use and no row";
    // Null is what a failed or stale query answers, so building the rows from it must give an
    // empty list and no script error.
    EXPECT_EQ(json(lib.get(), "rows(null, null)").toArray(), QJsonArray());
}

TEST_F(ScheduleUsage, StaleRequestsAndFailuresAnswerNull)
{
    const QString guid = makeSchedule("Stale");
    // The numbers 1 and 2 differ, so the request is out of date. The callback still runs once,
    // with null, so a caller waiting for it does not hang.
    EXPECT_TRUE(answer(QStringLiteral("rec('%1', 1, 2)").arg(guid)).isNull());
    EXPECT_TRUE(answer(QStringLiteral("ev('%1', 1, 2)").arg(guid)).isNull());
    EXPECT_TRUE(cameraRequests("/apis/recording_settings.cgi").isEmpty())
        << "a stale request sends nothing: " << QJsonDocument(cameraRequests("/apis/recording_settings.cgi")).toJson().toStdString();
    // `call` is the wrapper to run, "rec" or "ev", and `path` the request it depends on.
    struct Case {
        const char* what;
        const char* path;
        QJsonObject rule;
        const char* call;
    };
    const std::vector<Case> cases = {
        {"recording: HTTP 500", "/orvpro/apis/recording_settings.cgi", {{"kind", "status"}, {"status", 500}}, "rec"},
        {"recording: not successful", "/orvpro/apis/recording_settings.cgi",
         {{"kind", "status"}, {"status", 200}, {"body", "{\"success\": false}"}}, "rec"},
        {"recording: no datas", "/orvpro/apis/recording_settings.cgi",
         {{"kind", "status"}, {"status", 200}, {"body", "{\"success\": true, \"datas\": []}"}}, "rec"},
        {"event: an error code", "/orvpro/cfg/ScheduleRecordingChannelList",
         {{"kind", "status"}, {"status", 200}, {"body", "{\"err_code\": 3}"}}, "ev"},
        {"event: dropped", "/orvpro/cfg/ScheduleRecordingChannelList", {{"kind", "close"}, {"count", 2}}, "ev"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject rule = c.rule;
        rule.insert("path", c.path);
        if (!rule.contains("count"))
            rule.insert("count", 1);
        fault(rule);
        // The numbers are equal this time, so a null can only come from the failing answer and not
        // from a stale request.
        EXPECT_TRUE(answer(QStringLiteral("%1('%2', 3, 3)").arg(QLatin1String(c.call), guid)).isNull());
    }
}

TEST(ScheduleOptions, CustomLookupAndEnsuredOption)
{
    // The translation function handed to ensure() returns its text unchanged, so the expected
    // names are the English ones. ensure() returns the length of the list, which shows whether an
    // option was added.
    QQmlComponent component(g_program.engine());
    component.setData("import QtQml\nimport \"qrc:/dialog/eventrule/EventRuleWizardScheduleService.js\" as S\n"
                      "QtObject { property var list: [{text: 'Every day', guid: 'A', isCustom: false}, {text: 'Mine', guid: 'B', isCustom: true}]\n"
                      "  function custom(g) { return S.isCustomScheduleSelected(g, list) }\n"
                      "  function ensure(g, n) { S.ensureScheduleOption(g, n, list, function(t) { return t }); return list.length }\n"
                      "  function set(t) { return Object.keys(S.parseChannelSet(t)).sort().join('|') } }",
                      QUrl(QStringLiteral("qrc:/scheduleoptions_test.qml")));
    std::unique_ptr<QObject> lib(component.create());
    ASSERT_TRUE(lib) << component.errorString().toStdString();
    // The answer follows the option's isCustom flag. An empty GUID and one that is not in the list
    // count as not custom.
    for (const auto& [guid, expected] : std::vector<std::pair<QString, bool>>{{"B", true}, {"A", false}, {"", false}, {"Z", false}})
        EXPECT_EQ(orvtest::evalIn(lib.get(), "custom('" + guid + "')").toBool(), expected) << guid.toStdString();
    EXPECT_EQ(orvtest::evalIn(lib.get(), "ensure('B', 'x')").toInt(), 2) << "already there";
    EXPECT_EQ(orvtest::evalIn(lib.get(), "ensure('', 'x')").toInt(), 2) << "no GUID";
    // An empty name gets the text "Custom Schedule", as the next check shows. The option is added
    // to the list that was passed in, so the lookup after it finds "C".
    EXPECT_EQ(orvtest::evalIn(lib.get(), "ensure('C', '')").toInt(), 3);
    EXPECT_EQ(json(lib.get(), "list[2]"), QJsonValue(QJsonObject{{"text", "Custom Schedule"}, {"guid", "C"}, {"isCustom", true},
                                                                  {"isAddNew", false}}));
    EXPECT_TRUE(orvtest::evalIn(lib.get(), "custom('C')").toBool());
    // Split at the commas this is "a", " b", "", "a" and "". Trimming, dropping the empty parts
    // and using the rest as keys leaves a and b.
    EXPECT_EQ(orvtest::evalIn(lib.get(), "set('a, b,,a,')").toString(), "a|b");
    EXPECT_EQ(orvtest::evalIn(lib.get(), "set('')").toString(), "");
}

// ---- the query authentication of another server ----

TEST(ScheduleQueryAuthentication, TypeAndSessionByServerKind)
{
    // Needs no request: it compares the URLs the helper builds, for servers made up on the spot
    // and for the one the tests are signed in to.
    QQmlComponent component(g_program.engine());
    component.setData("import QtQml\nimport \"qrc:/CameraSettingsHelper.js\" as Helper\nQtObject {\n"
                      "  function type(a) { return Helper.zsauthTypeForAutonomy(a) }\n"
                      "  function url(a) { return Helper.autonomyUrl(a, '/cfg/Schedule') }\n"
                      "  function login() { return Helper.buildServerUrl(dataService, globalData, '', '/cfg/Schedule') } }",
                      QUrl(QStringLiteral("qrc:/scheduleauth_test.qml")));
    std::unique_ptr<QObject> helper(component.create());
    ASSERT_TRUE(helper) << component.errorString().toStdString();
    // `expected` is the zsauth_type, which depends on the kind of server and on the session text.
    struct Case {
        const char* what;
        QArdunAutonomy::AutonomyType type;
        const char* sid;
        int expected;
    };
    // The kind decides as long as the session is a plain one. A session beginning with "ZOLT_JWS"
    // gives type 1 even for ORVPro, which gives 0 in the first case.
    const std::vector<Case> cases = {
        {"a direct server", QArdunAutonomy::ORVPro, "s1", 0},
        {"a centralized server", QArdunAutonomy::ORVProCentralized, "s2", 1},
        {"a centralized Vodiz server", QArdunAutonomy::ORVVodizCentralized, "s3", 1},
        {"a centralized Surveillance server", QArdunAutonomy::ORVSurveillanceCentralized, "s4", 0},
        {"a Center member's signed token", QArdunAutonomy::ORVPro, "ZOLT_JWS.a b+c", 1},
        {"a local multi-server member's signed token", QArdunAutonomy::ORVVodiz, "ZOLT_JWSxyz", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutonomyConnectInfo info;
        info.serverType = c.type;
        info.sid = c.sid;
        info.host = "127.0.0.1";
        info.port = 8080;
        QArdunAutonomy server(info, nullptr);
        QVariant result;
        // Functions written in QML without types take and return QVariant, so the server is packed
        // as a plain QObject pointer and the result comes back through a QVariant.
        QMetaObject::invokeMethod(helper.get(), "type", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(&server)));
        EXPECT_EQ(result.toInt(), c.expected);
        QMetaObject::invokeMethod(helper.get(), "url", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue<QObject*>(&server)));
        // The session has to be percent-encoded, or characters such as '+' and the blank would
        // change in the query: "ZOLT_JWS.a b+c" becomes "ZOLT_JWS.a%20b%2Bc".
        const QString sid = QString::fromUtf8(QUrl::toPercentEncoding(QString::fromLatin1(c.sid)));
        // The session is filled in last because its "%20" would look like a place marker to a
        // further arg(). It appears twice, as zsauth_token and as sid.
        EXPECT_EQ(result.toString(), server.url() + QStringLiteral("/cfg/Schedule?zsauth_type=%1&zsauth_token=%2&sid=%2")
                                                        .arg(c.expected)
                                                        .arg(sid));
    }
    QVariant login;
    // The helper is called with an empty server ID, which stands for the server of the login.
    QMetaObject::invokeMethod(helper.get(), "login", Q_RETURN_ARG(QVariant, login));
    const QString sid = QString::fromUtf8(QUrl::toPercentEncoding(ds()->getSessionId()));
    EXPECT_EQ(login.toString(), ds()->url() + "/cfg/Schedule?zsauth_type=0&zsauth_token=" + sid + "&sid=" + sid)
        << "the login server: type 0 off a Daros device";
}

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "serverconfig_scheduleeditor_test";
    session.scenario = "demo";
    // The tests look cameras up by name and count on the demo server having four, so the session
    // is ready only when all of them are in the channel table.
    session.ready = [] { return ds()->channelTable().size() == 4; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
