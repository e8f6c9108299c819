// The shell's scripts as the documents import them from the resources: the
// first content after a login, the all-camera views, the storage-health
// warnings, the anchored e-mail check, the event settings switches, the
// quick filter editor's working copy and the tiles' recording state.

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

QGuiApplication* app()
{
    static int argc = 1;
    static char name[] = "shell_scripts_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return a;
}

// A document that calls the scripts with JSON in and JSON out, so that cases
// read as plain data. Callbacks of the first-content rule are made from lists.
const char* kHarness = R"(
import QtQml
import "qrc:/firstview.js" as FirstView
import "qrc:/storagehealth.js" as StorageHealth
import "qrc:/xml_utils.js" as XmlUtils
import "qrc:/eventsettings.js" as EventSettings
import "qrc:/quickfilter.js" as QuickFilter
import "qrc:/recordingstate.js" as RecordingState
QtObject {
    function applyChange(change, changes) {
        var c = JSON.parse(change)
        return JSON.stringify(QuickFilter.applyChange(JSON.parse(changes), c.mode, c.type, c.camera, c.on, c.cameras))
    }
    function showing(changes, type, cameras) { return QuickFilter.countShowing(JSON.parse(changes), type, JSON.parse(cameras)) }
    function autoName(changes, existing) {
        return QuickFilter.autoName(JSON.parse(changes), function(t) { return "name of " + t }, JSON.parse(existing))
    }
    function switches(caps, channel, rules, webPage) {
        return JSON.stringify(EventSettings.switchesFor(JSON.parse(caps), channel, JSON.parse(rules), webPage))
    }
    function quickRules(status, text) { return JSON.stringify(EventSettings.readQuickRules(status, text)) }
    function addRule(eventID, index, input, name) {
        return JSON.stringify(EventSettings.addRuleBody(eventID, index, input, name))
    }
    function first(text) {
        var d = JSON.parse(text)
        var has = function(list) { return function(id) { return (list || []).indexOf(id) >= 0 } }
        d.canSeeView = has(d.views)
        d.emapExists = has(d.emaps)
        d.cameraExists = has(d.cameras)
        d.hasVideoRight = function(id) { return (d.noVideoRight || []).indexOf(id) < 0 }
        d.firstVisibleView = function() { return (d.views || []).length > 0 ? d.views[0] : "" }
        d.viewCount = (d.views || []).length
        return JSON.stringify(FirstView.chooseFirstContent(d))
    }
    function allViews(n) {
        var ids = []
        for (var i = 0; i < n; ++i) ids.push("c" + i)
        return JSON.stringify(FirstView.allCameraViews(ids, "All Cameras", "All Cameras %1").map(function(v) {
            return { name: v.name, layout: v.layout, count: v.cameras.length, first: v.cameras[0] } }))
    }
    function layoutFor(n) { return FirstView.allCameraLayout(n) }
    function issues(ctx) { return JSON.stringify(StorageHealth.currentIssues(JSON.parse(ctx))) }
    function decide(groups, remembered, snoozed, today) {
        return JSON.stringify(StorageHealth.decide(JSON.parse(groups), JSON.parse(remembered), snoozed, today))
    }
    function snooze(groups, snoozed, today) { return StorageHealth.snooze(JSON.parse(groups), snoozed, today) }
    function healthEvent(id) { return StorageHealth.isHealthEvent(id) }
    function email(text) { return XmlUtils.checkEmailFormat(text) }
    function recording(failover, offline, status, scheduleCounts) {
        return RecordingState.iconName(failover, offline, JSON.parse(status), scheduleCounts)
    }
}
)";

class ShellScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/shell_scripts_harness.qml")));
        m_obj.reset(component.create());
        ASSERT_TRUE(m_obj) << component.errorString().toStdString();
    }
    QVariant call(const char* fn, const QVariantList& args)
    {
        QVariant r;
        QGenericArgument a[4];
        for (int i = 0; i < args.size(); ++i)
            a[i] = Q_ARG(QVariant, args[i]);
        EXPECT_TRUE(QMetaObject::invokeMethod(m_obj.get(), fn, Q_RETURN_ARG(QVariant, r), a[0], a[1], a[2], a[3]));
        return r;
    }
    QJsonObject first(const char* json)
    {
        return QJsonDocument::fromJson(call("first", {QString::fromUtf8(json)}).toString().toUtf8()).object();
    }
    QJsonDocument json(const char* fn, const QVariantList& args)
    {
        return QJsonDocument::fromJson(call(fn, args).toString().toUtf8());
    }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_obj; // destroyed before its engine
};

TEST_F(ShellScripts, FirstContentFollowsTheChoiceAndFallbackChain)
{
    const struct {
        const char* env;
        const char* kind;
        const char* id;
        bool sequential;
        bool clear;
    } cases[] = {
        // Default open item 1: a sequence of all active cameras, type 7 from 6 cameras on.
        {R"({"defaultOpenItem":1,"activeCameraIds":["a","b"],"cameras":["a","b"]})", "sequence", "", true, false},
        // Restore of a view the user still sees, with its tour running.
        {R"({"restoreState":"\"type\":\"view\",\"id\":\"v2\",\"sequ\":\"1\"","views":["v1","v2"]})", "view", "v2", true,
         true},
        // Older restore texts carry the flag as "true"; Center mode never restarts a tour.
        {R"({"restoreState":"{\"type\":\"view\",\"id\":\"v2\",\"sequ\":\"true\"}","views":["v2"],"isCenter":true})",
         "view", "v2", false, true},
        // A removed view: the first visible view; a relaunch keeps the restore state.
        {R"({"restoreState":"{\"type\":\"view\",\"id\":\"gone\",\"sequ\":\"0\"}","views":["v1"],"relaunched":true})",
         "view", "v1", false, false},
        // A removed e-map: the fallback (last main camera with its video right).
        {R"({"restoreState":"{\"type\":\"emap\",\"id\":\"m9\"}","emaps":["m1"],"cameras":["c1"],"lastMainCameraID":"c1"})",
         "camera", "c1", false, true},
        {R"({"restoreState":"{\"type\":\"layout\",\"id\":\"13_4\",\"sequ\":\"1\"}"})", "layout", "13_4", true, true},
        // The default channel of a launch URL.
        {R"({"defaultChannelId":"c2","cameras":["c1","c2"]})", "camera", "c2", false, false},
        // Fallbacks: last view, last camera only with its video right, first view.
        {R"({"lastMainViewID":"v3","views":["v1","v3"]})", "view", "v3", false, false},
        {R"({"lastMainCameraID":"c1","cameras":["c1"],"noVideoRight":["c1"],"views":["v1"]})", "view", "v1", false,
         false},
        // More than one active camera and no view: the all-camera offer, unless hidden.
        {R"({"activeCameraIds":["a","b"],"cameras":["a","b"]})", "offerAllCameraViews", "", false, false},
        {R"({"activeCameraIds":["a","b"],"hideCreateAllCameraViewPrompt":true})", "empty", "", false, false},
        {R"({"activeCameraIds":["a"]})", "empty", "", false, false},
        // Sequence without any active camera falls back.
        {R"({"defaultOpenItem":1,"activeCameraIds":[],"views":["v1"]})", "view", "v1", false, false},
        {R"({"restoreState":"not json"})", "empty", "", false, false},
    };
    for (const auto& c : cases) {
        const QJsonObject plan = first(c.env);
        EXPECT_EQ(plan.value("kind").toString(), QLatin1String(c.kind)) << c.env;
        if (*c.id) {
            EXPECT_EQ(plan.value("id").toString(), QLatin1String(c.id)) << c.env;
        }
        EXPECT_EQ(plan.value("sequential").toBool() || plan.value("kind").toString() == "sequence", c.sequential)
            << c.env;
        EXPECT_EQ(plan.value("clearRestoreState").toBool(), c.clear) << c.env;
    }
    EXPECT_EQ(first(R"({"defaultOpenItem":1,"activeCameraIds":["a","b","c","d","e","f"]})").value("layoutType").toInt(),
              7);
    EXPECT_EQ(first(R"({"defaultOpenItem":1,"activeCameraIds":["a","b","c","d","e"]})").value("layoutType").toInt(), 0);
    EXPECT_EQ(first(R"({"restoreState":"{\"type\":\"layout\",\"id\":\"13_4\"}"})").value("layoutType").toInt(), 13);
}

TEST_F(ShellScripts, AllCameraViewsFillPagesOfSixteen)
{
    const struct {
        int n;
        const char* layout;
    } layouts[] = {
        {1, "0_0"},  {2, "1_0"},  {3, "7_0"},   {4, "7_0"},   {5, "13_0"},  {6, "13_0"},  {7, "14_0"},
        {8, "14_0"}, {9, "19_0"}, {10, "21_0"}, {12, "21_0"}, {13, "22_0"}, {16, "22_0"},
    };
    for (const auto& c : layouts)
        EXPECT_EQ(call("layoutFor", {c.n}).toString(), QLatin1String(c.layout)) << c.n;

    const QJsonArray twenty = json("allViews", {20}).array();
    ASSERT_EQ(twenty.size(), 2);
    EXPECT_EQ(twenty[0].toObject(),
              (QJsonObject{{"name", "All Cameras"}, {"layout", "22_0"}, {"count", 16}, {"first", "c0"}}));
    EXPECT_EQ(twenty[1].toObject(),
              (QJsonObject{{"name", "All Cameras 2"}, {"layout", "22_1"}, {"count", 4}, {"first", "c16"}}));
    const QJsonArray many = json("allViews", {33}).array();
    ASSERT_EQ(many.size(), 3);
    EXPECT_EQ(many[2].toObject().value("name").toString(), QStringLiteral("All Cameras 3"));
    EXPECT_EQ(many[2].toObject().value("layout").toString(), QStringLiteral("22_2"));
    EXPECT_EQ(many[2].toObject().value("count").toInt(), 1);
    EXPECT_TRUE(json("allViews", {0}).array().isEmpty());
}

const char* kSingle = R"({"multi":false,"profileGUID":"P1","servers":[
  {"guid":"S1","name":"NVR","address":"10.0.0.5","modelName":"TS-8","isLogin":true,
   "issues":[{"type":"recording_full","name":"vol1","cameraCount":3},{"type":"disk_unplugged","name":"Disk 2"}]}]})";

const char* kCenter = R"({"multi":true,"center":true,"servers":[
  {"guid":"S2","name":"Branch","address":"10.0.0.6","modelName":"Branch","hasHealthWarning":true,"onDashboard":true},
  {"guid":"C","name":"Center","address":"10.0.0.1","isLogin":true,"isCenter":true,
   "issues":[{"type":"recording_error","name":"r"}]},
  {"guid":"S3","name":"Hidden","address":"10.0.0.7","hasHealthWarning":true,"onDashboard":false,
   "issues":[{"type":"disk_error","name":"Disk 1"}]},
  {"guid":"S4","name":"Quiet","address":"10.0.0.8","hasHealthWarning":false,
   "issues":[{"type":"disk_error","name":"Disk 1"}]}]})";

TEST_F(ShellScripts, StorageIssuesAreNamedFingerprintedAndGroupedPerServer)
{
    const QJsonArray single = json("issues", {QString::fromUtf8(kSingle)}).array();
    ASSERT_EQ(single.size(), 1);
    const QJsonObject g = single[0].toObject();
    EXPECT_EQ(g.value("title").toString(), QStringLiteral("NVR (10.0.0.5) TS-8"));
    const QJsonArray is = g.value("issues").toArray();
    ASSERT_EQ(is.size(), 2);
    EXPECT_EQ(is[0].toObject().value("fingerprint").toString(), QStringLiteral("P1:recording_full:vol1"));
    EXPECT_EQ(is[0].toObject().value("title").toString(), QStringLiteral("Recording Space Full"));
    EXPECT_EQ(is[0].toObject().value("detail").toString(),
              QString::fromUtf8("3 cameras \u2014 No space for recording"));
    EXPECT_EQ(is[1].toObject().value("title").toString(), QStringLiteral("Disk Unplugged"));
    EXPECT_EQ(is[1].toObject().value("detail").toString(), QStringLiteral("Disk 2: Disk has been removed"));

    // Center mode: the Center first, then dashboard servers with a warning; a
    // warning without details becomes one sysHealth issue.
    const QJsonArray center = json("issues", {QString::fromUtf8(kCenter)}).array();
    ASSERT_EQ(center.size(), 2);
    EXPECT_EQ(center[0].toObject().value("title").toString(), QStringLiteral("Center (10.0.0.1)"));
    EXPECT_EQ(center[0].toObject().value("issues").toArray()[0].toObject().value("fingerprint").toString(),
              QStringLiteral("C:recording_error:r:0"));
    EXPECT_EQ(center[1].toObject().value("title").toString(), QStringLiteral("Branch (10.0.0.6)"));
    const QJsonObject sys = center[1].toObject().value("issues").toArray()[0].toObject();
    EXPECT_EQ(sys.value("fingerprint").toString(), QStringLiteral("S2:sysHealth"));
    EXPECT_EQ(sys.value("title").toString(), QStringLiteral("Disk or storage issue detected"));

    const struct {
        double id;
        bool health;
    } events[] = {
        {double(0x2301) * 65536 + 5, true},
        {double(0x2304) * 65536, true},
        {double(0x2802) * 65536 + 1, true},
        {double(0x2804) * 65536 + 65535, true},
        {double(0x2303) * 65536, false},
        {0x2301, false},
        {-1, false},
    };
    for (const auto& e : events)
        EXPECT_EQ(call("healthEvent", {e.id}).toBool(), e.health) << e.id;
}

TEST_F(ShellScripts, WarningShowsOnlyNewUnsnoozedIssuesAndIgnoreSnoozesForToday)
{
    const QString groups = QString::fromUtf8(
        QJsonDocument(json("issues", {QString::fromUtf8(kSingle)}).array()).toJson(QJsonDocument::Compact));
    const QString today = QStringLiteral("2026-12-18");

    // First round: everything is new.
    QJsonObject d = json("decide", {groups, "[]", "", today}).object();
    EXPECT_TRUE(d.value("show").toBool());
    EXPECT_EQ(d.value("remembered").toArray().size(), 2);
    // Same issues again: nothing new, nothing shown.
    const QString remembered = QString::fromUtf8(QJsonDocument(d.value("remembered").toArray()).toJson());
    EXPECT_FALSE(json("decide", {groups, remembered, "", today}).object().value("show").toBool());

    // Ignore: both shown issues are snoozed for today, merged with what was snoozed already.
    const QString shown = QString::fromUtf8(QJsonDocument(d.value("groups").toArray()).toJson());
    const QString stored = call("snooze", {shown, R"({"date":"2026-12-18","items":["X:old"]})", today}).toString();
    const QJsonObject s = QJsonDocument::fromJson(stored.toUtf8()).object();
    EXPECT_EQ(s.value("date").toString(), today);
    EXPECT_EQ(s.value("items").toArray(), (QJsonArray{"X:old", "P1:recording_full:vol1", "P1:disk_unplugged:Disk 2"}));
    // A fresh start (nothing remembered) the same day shows nothing ...
    EXPECT_FALSE(json("decide", {groups, "[]", stored, today}).object().value("show").toBool());
    // ... and the next day shows everything again: yesterday's snooze is ignored.
    EXPECT_TRUE(json("decide", {groups, "[]", stored, "2026-12-19"}).object().value("show").toBool());
    // Snoozed items of another day do not carry over into today's list.
    const QJsonObject next =
        QJsonDocument::fromJson(call("snooze", {shown, stored, "2026-12-19"}).toString().toUtf8()).object();
    EXPECT_EQ(next.value("items").toArray().size(), 2);

    // A new issue among snoozed ones: only it is shown.
    const QString partly = R"({"date":"2026-12-18","items":["P1:recording_full:vol1"]})";
    const QJsonObject p = json("decide", {groups, "[]", partly, today}).object();
    ASSERT_TRUE(p.value("show").toBool());
    const QJsonArray pi = p.value("groups").toArray()[0].toObject().value("issues").toArray();
    ASSERT_EQ(pi.size(), 1);
    EXPECT_EQ(pi[0].toObject().value("fingerprint").toString(), QStringLiteral("P1:disk_unplugged:Disk 2"));

    // No issue any more: the remembered set empties, so a returning issue shows again.
    const QJsonObject none = json("decide", {"[]", remembered, "", today}).object();
    EXPECT_FALSE(none.value("show").toBool());
    EXPECT_TRUE(none.value("remembered").toArray().isEmpty());
    // Unreadable stored text snoozes nothing.
    EXPECT_TRUE(json("decide", {groups, "[]", "{broken", today}).object().value("show").toBool());
}

TEST_F(ShellScripts, EmailCheckMatchesTheWholeText)
{
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"user@example.com", true},
        {"first.last+tag@mail.example.co", true},
        {"a_b%c-d@sub-domain.example.info", true},
        {"user@example", false},
        {"user@@example.com", false},
        {"@example.com", false},
        {"user@example.c", false},
        {"user@example.toolong", false},
        {" user@example.com", false},
        {"user@example.com ", false},
        {"mail me at user@example.com", false},
        {"user@example.com\nother", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("email", {QString::fromUtf8(c.text)}).toBool(), c.ok) << '"' << c.text << '"';
}

// The recording picture of a camera tile and of a drop-template cell.
TEST_F(ShellScripts, RecordingStateNamesThePicture)
{
    const struct {
        bool failover;
        bool offline;
        const char* status;
        bool scheduleCounts;
        const char* name;
    } cases[] = {
        {true, false, R"({"alarmRecInProgress":true})", true, "ic_record_ban"},
        {true, true, "null", false, "ic_record_ban"},
        {false, true, R"({"alarmRecInProgress":true})", true, "ic_record_off"},
        {false, false, "null", true, "ic_record_off"},
        {false, false, R"({"alarmRecInProgress":true})", false, "ic_record_on"},
        {false, false, R"({"scheduleRecInProgress":true,"hasError":true})", false, "ic_record_on"},
        {false, false, R"({"scheduleRecEnable":true})", true, "ic_record_on"},
        {false, false, R"({"scheduleRecEnable":true})", false, "ic_record_off"},
        {false, false, R"({"scheduleRecEnable":true,"hasError":true})", false, "ic_record_error"},
        {false, false, R"({"hasError":true})", true, "ic_record_error"},
        {false, false, R"({"alarmRecInProgress":false,"scheduleRecEnable":false})", true, "ic_record_off"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("recording", {c.failover, c.offline, QString::fromUtf8(c.status), c.scheduleCounts}).toString(),
                  c.name)
            << c.failover << c.offline << c.status << c.scheduleCounts;
}

// The camera's "Event Settings" switches: what the capability reply lists
// for the camera, one switch per event and alarm input, the quick rules they
// drive, and the rule list read from the server.
TEST_F(ShellScripts, EventSwitchesFollowCapabilitiesAndQuickRules)
{
    const QString cam = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffff");
    const auto switches = [&](const QString& caps, const QString& rules = "{}", bool webPage = false) {
        return QJsonDocument::fromJson(call("switches", {caps, cam, rules, webPage}).toString().toUtf8()).array();
    };
    const auto texts = [](const QJsonArray& rows) {
        QStringList out;
        for (const QJsonValue& r : rows)
            out << r["text"].toString() + (r["suffixText"].toString().isEmpty() ? "" : " " + r["suffixText"].toString());
        return out;
    };
    struct Case {
        const char* caps;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        // Two motion capabilities make one switch.
        {R"({"camera_motion": ["%1"], "orv_motion": ["%1"]})", {"Motion Detection"}},
        // Alarm inputs by index, counted from 1 on screen.
        {R"({"alarm_input": [{"guids": ["%1"], "index": 0}, {"guids": [{"guid": "%1"}], "index": 1}]})",
         {"Alarm Input 1", "Alarm Input 2"}},
        // An object member with guids; another camera's entry offers nothing.
        {R"({"thermal_event": {"guids": ["%1"]}, "iva_crossline": ["%2"]})",
         {"High Temperature Warning", "High Temperature Alarm", "Low Temperature Warning", "Low Temperature Alarm"}},
        // Older servers report only the "_manual" form; unknown names offer nothing.
        {R"({"iva_crossline_manual": ["%1"], "made_up": ["%1"]})", {"Cross Line Detection"}},
        {R"({"iva_license_plate_verifier": ["%1"]})",
         {"Vehicle License Plate (All)", "Vehicle License Plate (Allowed)", "Vehicle License Plate (Denied)"}},
        {R"([])", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, texts(switches(QString::fromUtf8(c.caps).arg(cam, other)))) << c.caps;

    // Manual configuration shows the web-page link only for a camera that has a page.
    const QString manual = QStringLiteral(R"({"orv_motion": ["%1"], "motion_manual": ["%1"], "alarm_pir": ["%1"]})").arg(cam);
    EXPECT_TRUE(switches(manual, "{}", true)[0].toObject()["link"].toBool());
    EXPECT_FALSE(switches(manual, "{}", false)[0].toObject()["link"].toBool());
    EXPECT_FALSE(switches(manual, "{}", true)[1].toObject()["link"].toBool());

    // A quick rule list: 32-character sources name the camera, 33 add the
    // alarm input; other lengths and non-quick rules are skipped.
    const auto rule = [](const QString& guid, int index, bool active, int eventID, const QString& id0, const char* how) {
        return QJsonObject{{"GUID", guid}, {"index", index}, {"active", active},
                           {"content", QJsonObject{{"rule", QJsonObject{
                               {"CreationMethod", how},
                               {"event", QJsonArray{QJsonObject{{"content", QJsonObject{{"event_profile", QJsonObject{
                                   {"EventID", eventID}, {"SourceIds", QJsonObject{{"id0", id0}}}}}}}}}}}}}}};
    };
    const QJsonArray list{rule("r-motion", 3, true, 0x20010000, cam, "quick"),
                          rule("r-input", 4, false, 0x20020000, cam + "1", "quick"),
                          rule("r-bad", 5, true, 0x20060001, cam + "12", "quick"),
                          rule("r-full", 6, true, 0x20060004, cam, "normal")};
    const QString body = QString::fromUtf8(QJsonDocument(QJsonObject{{"ruleList", list}}).toJson());
    const QJsonObject read = QJsonDocument::fromJson(call("quickRules", {200, body}).toString().toUtf8()).object();
    ASSERT_TRUE(read["ok"].toBool());
    EXPECT_TRUE(read["anyRule"].toBool());
    const QJsonObject mine = read["rules"].toObject()[cam].toObject();
    EXPECT_EQ(QStringList({QString::number(0x20010000), QString::number(0x20020000) + "1"}), mine.keys());
    EXPECT_EQ(1, read["skipped"].toArray().size());
    const QString alarms = QStringLiteral(R"({"alarm_input": [{"guids": ["%1"], "index": 0}, {"guids": ["%1"], "index": 1}],
                                             "camera_motion": ["%1"]})").arg(cam);
    const QJsonArray rows = switches(alarms, QString::fromUtf8(QJsonDocument(mine).toJson()));
    ASSERT_EQ(3, rows.size());
    EXPECT_EQ("", rows[0]["ruleGUID"].toString()); // input 1 has no rule
    EXPECT_EQ("r-input", rows[1]["ruleGUID"].toString()); // the digit 1 drives input 2
    EXPECT_FALSE(rows[1]["isActivated"].toBool());
    EXPECT_EQ(4, rows[1]["ruleIndexInServer"].toInt());
    EXPECT_EQ("r-motion", rows[2]["ruleGUID"].toString());
    EXPECT_TRUE(rows[2]["isActivated"].toBool());
    // Failed or unreadable replies are no list.
    for (const auto& [status, text] : std::vector<std::pair<int, QString>>{{500, body}, {200, ""}, {200, "{oops"}})
        EXPECT_FALSE(QJsonDocument::fromJson(call("quickRules", {status, text}).toString().toUtf8())["ok"].toBool());

    // The add request: the alarm member only for alarm inputs.
    EXPECT_EQ(QJsonDocument::fromJson(R"({"rule": {"event": [{"eventID": 537001984, "camera": [{"chIdx": 2, "alarm": [1]}]}],
                                                   "ruleName": "Lobby_Alarm Input 2"}})").object(),
              QJsonDocument::fromJson(call("addRule", {0x20020000, 2, 1, "Lobby_Alarm Input 2"}).toString().toUtf8()).object());
    EXPECT_FALSE(QJsonDocument::fromJson(call("addRule", {0x20010000, 2, -1, "x"}).toString().toUtf8())
                     .object()["rule"].toObject()["event"].toArray()[0].toObject()["camera"].toArray()[0].toObject().contains("alarm"));
}


// The quick filter editor's working copy: switches per type and camera, the
// shared people-counting switch, and the automatic name.
TEST_F(ShellScripts, QuickFilterChangesKeepOnlyWhatShows)
{
    const QString cams = R"(["c1", "c2", "c3"])";
    const auto apply = [&](const QString& changes, const char* mode, const char* type, const char* camera, bool on) {
        const QJsonObject change{{"mode", mode}, {"type", type}, {"camera", camera}, {"on", on},
                                 {"cameras", QJsonDocument::fromJson(cams.toUtf8()).array()}};
        return call("applyChange", {QString::fromUtf8(QJsonDocument(change).toJson()), changes}).toString();
    };
    const auto json = [](const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); };
    struct Case {
        const char* start;
        const char* mode;
        const char* type;
        const char* camera;
        bool on;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // The type's switch for all cameras replaces the cameras' own.
        {R"({"2001": {"c1": {"display": true}}})", "all", "2001", "", true,
         R"({"2001": {"all": {"display": true}, "c1": {"display": true}}})"},
        {R"({"2001": {"all": {"display": true}, "c1": {"display": true}}})", "all", "2001", "", false, R"({})"},
        // One camera off under an "all" on: the others keep showing.
        {R"({"2001": {"all": {"display": true}}})", "type", "2001", "c2", false,
         R"({"2001": {"c1": {"display": true}, "c3": {"display": true}}})"},
        {R"({"2001": {"all": {"display": false}}})", "type", "2001", "c2", true, R"({"2001": {"c2": {"display": true}}})"},
        {R"({"2001": {"c2": {"display": true}}})", "type", "2001", "c2", false, R"({})"},
        // People counting: one switch for the four codes.
        {R"({})", "all", "20090001", "", true,
         R"({"20090001": {"all": {"display": true}}, "20090002": {"all": {"display": true}},
             "20090003": {"all": {"display": true}}, "20090004": {"all": {"display": true}}})"},
        {R"({"20090001": {"all": {"display": true}}, "20090003": {"all": {"display": true}}})", "all", "20090001", "",
         false, R"({})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json(c.expected), json(apply(c.start, c.mode, c.type, c.camera, c.on))) << c.start << " " << c.mode;

    // A camera shows a type by its own entry, else by the type's "all".
    EXPECT_EQ(2, call("showing", {R"({"2001": {"all": {"display": true}, "c2": {"display": false}}})", "2001", cams}).toInt());
    EXPECT_EQ(1, call("showing", {R"({"2001": {"c3": {"display": true}}})", "2001", cams}).toInt());
    EXPECT_EQ(0, call("showing", {R"({})", "2001", cams}).toInt());

    // Automatic names.
    EXPECT_EQ("", call("autoName", {"{}", "[]"}).toString());
    EXPECT_EQ("name of 2001", call("autoName", {R"({"2001": {"all": {"display": true}}})", "[]"}).toString());
    EXPECT_EQ("Filter 2", call("autoName", {R"({"2001": {}, "2002": {}})", R"(["Filter 1", "Filter 3"])"}).toString());
}

} // namespace
