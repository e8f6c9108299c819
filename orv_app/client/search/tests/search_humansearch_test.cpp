// The people search screen and its filter dialog offscreen, on a scripted job
// set and translator (the deep-search jobs and the on-device translator are
// other parts' and stand in here): the rules of humansearch.js as tables,
// the generation filter of late parts, the sort modes, the messages by error
// code, the 5 s button rule, the translate-then-search flow and the filter
// dialog's one value per group.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

#include "settings/zoltsetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using paneltest::g_program;

const char* kHarness = R"(
import QtQuick
import QtQuick.Window
import "qrc:/"
import "qrc:/dialog"
import "qrc:/humansearch.js" as HumanSearch
Window {
    id: win
    width: 900; height: 600; visible: true
    property alias tab: tab
    property alias jobs: jobs
    property alias translator: translator
    property alias filter: filter
    property alias ds: ds
    property double clock: 1700000000000
    function js(text) { var a = JSON.parse(text); return JSON.stringify(HumanSearch[a[0]].apply(null, a[1])) }
    function sorted(rows, mode) { return JSON.stringify(HumanSearch.sortRows(JSON.parse(rows).map(function (r) { return HumanSearch.rowOf(r, "s") }), mode).map(function (r) { return r.result_id })) }
    function message(applied, err, code, type) { return HumanSearch.emptyMessage(applied, err, code, type, qsTr) }
    function period(v) { return HumanSearch.periodText(v, qsTr) }
    // A people-search service of a camera.
    component Service: QtObject {
        property string type: "HumanDetection"
        property string subject: ""
        property string channelID: ""
        property bool enabled: true
        property bool humanSearchCondition: true
        property bool humanSearchSemantics: true
        property bool humanSearchCaptioning: true
        property bool humanSearchHasResult: true
        property var asked: []
        signal imageSearchCompleted(int requestId, var response, string errorMessage)
        function searchImageHumanQml(id, imageId, position, channels, count, startMs, endMs) {
            asked = asked.concat([{ id: id, imageId: imageId, x: position.x, y: position.y, w: position.width,
                                    h: position.height, channels: channels, count: count, start: startMs, end: endMs }])
        }
    }
    component Channel: QtObject {
        property string channelID: ""
        property string channelName: ""
        property int channelIndex: 0
        property bool isRemoved: false
        property string server: "s1"
        property bool videoRight: true
        property list<QtObject> aiServices
        function getAiService(subject) {
            for (var i = 0; i < aiServices.length; ++i)
                if (aiServices[i].subject === subject)
                    return aiServices[i]
            return null
        }
    }
    QtObject {
        id: ds
        property bool isFederate: false
        property bool isLocalHost: false
        property var localMultiServerControl: null
        property var deepSearch: jobs
        property string dateFormat: "yyyy/MM/dd"
        property bool cmdV2: true
        property bool byUrl: true
        function each(f) { for (var i = 0; i < channels.length; ++i) f(channels[i]) }
        property list<QtObject> channels: [
            Channel { channelID: "c1"; aiServices: [Service { subject: "iva.sub.alpha.h1"; channelID: "c1" },
                                                    Service { subject: "iva.sub.alpha.a1"; type: "AreaIntrusion"; channelID: "c1" }] },
            Channel { channelID: "c2"; aiServices: [Service { subject: "iva.sub.beta.l2"; type: "CrossLineCounting"; channelID: "c2" }] },
            Channel { channelID: "c3"; aiServices: [Service { subject: "iva.sub.alpha.h3"; channelID: "c3" }] },
            Channel { channelID: "c4"; aiServices: [Service { subject: "iva.sub.gamma.s4"; type: "AreaStay"; channelID: "c4" }] }
        ]
        property var servers: [{ guid: "s1", name: "one", ip: "10.0.0.1", type: 0 },
                               { guid: "s2", name: "", ip: "10.0.0.2", type: 5 },
                               { guid: "s3", name: "keldrum", ip: "10.0.0.3", type: 6 }]
        property var autonomyList: servers.map(function (s) {
            return { guid: s.guid, name: s.name, ip: s.ip, type: s.type,
                     urlWoPrefix: function () { return "https://" + s.ip }, sid: function () { return "sid " + s.guid } }
        })
        property var accessright: QtObject {
            function getArdunChannelRight(id) {
                var c = ds.getChannel(id)
                return c ? { videoRight: c.videoRight, playbackRight: true } : null
            }
        }
        property var cameraModel: QtObject {
            function rowCount() { return ds.channels.length }
            function data(i) { return ds.channels[i] }
        }
        signal humanServiceChanged()
        function getHumanServices() {
            var out = []
            for (var i = 0; i < channels.length; ++i)
                for (var j = 0; j < channels[i].aiServices.length; ++j) {
                    var s = channels[i].aiServices[j]
                    out.push({ subj_name: s.subject, type: s.type, channel_guid: channels[i].channelID })
                }
            return out
        }
        function getChannel(id) {
            for (var i = 0; i < channels.length; ++i)
                if (channels[i].channelID === id)
                    return channels[i]
            return null
        }
        function getAutonomyByChannelID(id) {
            var c = getChannel(id)
            if (!c)
                return null
            for (var i = 0; i < autonomyList.length; ++i)
                if (autonomyList[i].guid === c.server)
                    return autonomyList[i]
            return null
        }
        function isServiceSupportedByChannelID(id, service, fn, capability) {
            return capability === "bypass_cmd_v2" ? cmdV2 : capability === "get_result_image_by_url" ? byUrl : false
        }
        function formatUrlWithChannelID(id, api, arg) { return "https://login" + api + "?sid=x&" + arg }
    }
    QtObject {
        id: jobs
        property int generation: 0
        property var started: []
        property int released: 0
        property int cancelled: 0
        property bool truncated: false
        property bool hasScannedRange: false
        property double scannedFrom: 0
        property double scannedUntil: 0
        property bool hasQueryRange: true
        property double queryStart: 1699990000000
        property double queryEnd: 1700000000000
        property int progress: 0
        // Answers within the call, as the set does for a search without a usable target.
        property bool answerAtOnce: false
        signal partsArrived(var rows, string subject)
        signal searchCompleted(bool hadError, var code)
        function startSearch(targets, body, type) {
            generation++
            started = started.concat([{ targets: targets, body: body, type: type }])
            if (answerAtOnce)
                searchCompleted(true, 0)
            return generation
        }
        function releaseAll() { released++ }
        function cancelAll() { cancelled++ }
        function reconcile() {}
    }
    QtObject {
        id: translator
        property bool available: true
        property int modelState: 0
        property int downloadProgress: 0
        property bool updateAvailable: false
        property string availableVersion: ""
        property var asked: []
        property var sources: []
        property int downloads: 0
        signal translationReady(int requestId, string original, string english, string sourceLanguage, bool translated)
        signal errorOccurred(string message)
        function translateToEnglish(id, text) { asked = asked.concat([{ id: id, text: text }]) }
        function clearModelSources() { sources = [] }
        function addModelSource(url, sid, id) { sources = sources.concat([{ url: url, sid: sid, id: id }]) }
        function downloadModel() { downloads++ }
        function cancelDownload() {}
        function checkForUpdate() {}
        function preloadEngine() {}
        function unloadEngine() {}
    }
    HumanSearchTab {
        id: tab
        anchors.fill: parent
        ds: ds
        jobSet: jobs
        translator: translator
        now: function () { return win.clock }
    }
    HumanSearchFilterDialog { id: filter }
}
)";

// Builds a new harness window per test. A test drives the tab with eval, plays the answers of the
// jobs, the translator or the camera services through the window, then reads the tab's properties,
// the recorded calls or the items shown.
class HumanSearch : public ::testing::Test {
protected:
    // Some tests call this again in mid-body to start over with a new window, so it has to cope
    // with a window already there. A failed assertion here ends a test when the framework made the
    // call, but from a test body it only leaves this function.
    void SetUp() override
    {
        // The old window goes before its warnings collector is replaced, so that whatever it
        // reports while being destroyed still has a collector. On the first call there is no
        // window and this does nothing.
        window.reset();
        warnings = std::make_unique<paneltest::QmlWarnings>(QStringLiteral("HumanSearch"));
        QQmlComponent c(g_program.engine());
        c.setData(kHarness, QUrl("qrc:/humansearch_test.qml"));
        // The caller owns what create() returns, hence the unique_ptr; the component itself can go
        // at the end of this function. A harness that does not compile, or whose root is no
        // window, gives null, and the assertion below prints the component's errors.
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
    }
    // Reads one of the window's property aliases (tab, jobs, translator, filter, ds). The object
    // belongs to the window, so the pointer must not be used after the next SetUp.
    QObject* obj(const char* name) const { return window->property(name).value<QObject*>(); }
    QObject* tab() const { return obj("tab"); }
    QObject* jobs() const { return obj("jobs"); }
    // The scope decides which names an expression can use bare: description, rows or search() need
    // tab(), while jobs, translator and the harness's ds are reached by their ids from the window.
    QVariant eval(QObject* scope, const QString& e) const { return orvtest::evalIn(scope, e); }
    // Calls a harness function that takes one argument. Untyped QML functions take and return
    // QVariant, so both sides are wrapped in it; functions with more arguments are invoked
    // directly in the tests. For js the argument is a JSON pair of function name and argument
    // list, and the result is JSON text, so a boolean comes back as the string true.
    QString call(const char* fn, const QString& args) const
    {
        QVariant out;
        QMetaObject::invokeMethod(window.get(), fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args));
        return out.toString();
    }
    // Moves the time without waiting: clock is what the tab's now() returns, and raising clockTick
    // makes the tab look at it again. Changing clock alone would leave out that second half. The
    // tests use it to reach the 5 s, 30 s and 60 s marks exactly.
    void step(qint64 ms)
    {
        window->setProperty("clock", window->property("clock").toDouble() + double(ms));
        eval(tab(), "clockTick++");
    }
    // The item belongs to the window, like the objects from obj(): fetch it again after a further
    // SetUp.
    QQuickItem* item(const char* name) const { return orvtest::itemInTree(window->contentItem(), QString::fromLatin1(name)); }
    // Invokes clicked directly, without a mouse event. That would work on a hidden button as well,
    // so visibility is asserted first; otherwise a test could press something the user cannot see.
    // A failed assertion leaves this function but not the calling test.
    void click(QQuickItem* button) const
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        QMetaObject::invokeMethod(button, "clicked");
    }
    // Same order as in SetUp: the window first, the collector after it.
    void TearDown() override
    {
        window.reset();
        warnings.reset();
    }
    // Declared before the window because members are destroyed in reverse order, so the collector
    // outlives the window even without TearDown.
    std::unique_ptr<paneltest::QmlWarnings> warnings;
    std::unique_ptr<QQuickWindow> window;
};

// Mode 0 has two measures: the confidence if all rows carry one, else the score taken from
// similarity. Mode 1 is newest first and mode 2 oldest first. The similarities are chosen to
// disagree with the confidences, so a wrong choice of measure changes the order.
TEST_F(HumanSearch, SortModesWithTies)
{
    // Every row with a confidence: by confidence; ties newest first.
    const char* withConfidence = R"([{"frame_id":"a","confidence":0.5,"similarity":9,"timestamp":1},
        {"frame_id":"b","confidence":0.9,"similarity":1,"timestamp":2},
        {"id":"c","confidence":0.5,"similarity":5,"timestamp":3}])";
    // One row without: by score.
    const char* oneWithout = R"([{"frame_id":"a","confidence":0.5,"similarity":9,"timestamp":1},
        {"frame_id":"b","similarity":1,"timestamp":2},
        {"frame_id":"c","confidence":0.9,"similarity":9,"timestamp":3}])";
    // First case: b leads with 0.9, then a and c tie at 0.5 and c (time 3) precedes a (time 1); by
    // similarity a would have led. Second case: b has no confidence, so a and c tie at score 9, c
    // is newer, and b comes last with 1. Row c of the first set has id instead of frame_id, which
    // must serve as its result_id too.
    const struct {
        const char* rows;
        int mode;
        const char* order;
    } cases[] = {{withConfidence, 0, R"(["b","c","a"])"}, {oneWithout, 0, R"(["c","a","b"])"},
                 {withConfidence, 1, R"(["c","b","a"])"}, {withConfidence, 2, R"(["a","b","c"])"}};
    for (const auto& c : cases) {
        QVariant out;
        QMetaObject::invokeMethod(window.get(), "sorted", Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, c.rows),
                                  Q_ARG(QVariant, c.mode));
        EXPECT_EQ(c.order, out.toString().toStdString()) << c.mode;
    }
}

// A box is kept when the row names an object and the box has a size; its coordinates are then
// limited to 0 to 1, being fractions of the picture.
TEST_F(HumanSearch, RowsClampTheirPositionAndKeepItOnlyWithASizeAndAnObject)
{
    // x of -0.2 becomes 0 and w of 1.4 becomes 1. The row has neither similarity nor confidence,
    // which shows as -1 in both fields, so that an absent value stays distinct from a real 0.
    const QJsonObject kept = QJsonDocument::fromJson(call("js", R"(["rowOf", [{"object_id": 4, "position": {"x": -0.2, "y": 0.5, "w": 1.4, "h": 0.3}}]])").toUtf8()).object();
    EXPECT_TRUE(kept.value("hasBox").toBool());
    EXPECT_EQ(0, kept.value("position").toObject().value("x").toDouble());
    EXPECT_EQ(1, kept.value("position").toObject().value("w").toDouble());
    EXPECT_EQ(-1, kept.value("score").toDouble());
    EXPECT_EQ(-1, kept.value("confidence").toDouble());
    // The first row has a good box but no object_id; the second has an object but a width of 0.
    // Both lose the box, and the position left behind has width 0 instead of the values sent.
    for (const char* args : {R"(["rowOf", [{"position": {"x": 0.1, "y": 0.1, "w": 0.3, "h": 0.3}}]])",
                             R"(["rowOf", [{"object_id": 1, "position": {"x": 0.1, "y": 0.1, "w": 0, "h": 0.3}}]])"}) {
        const QJsonObject dropped = QJsonDocument::fromJson(call("js", args).toUtf8()).object();
        EXPECT_FALSE(dropped.value("hasBox").toBool()) << args;
        EXPECT_EQ(0, dropped.value("position").toObject().value("w").toDouble()) << args;
    }
}

// Calls the plain functions of humansearch.js through the harness, without the tab. Results are
// compared as JSON text, so the order of keys and of array elements counts as well.
TEST_F(HumanSearch, RulesAsTables)
{
    QStringList listed;
    // Types 0 to 5 are listed and 6 and 7 are not; the expected string below holds one answer per
    // type in this order.
    for (int t : {0, 1, 2, 3, 4, 5, 6, 7})
        listed << call("js", QString(R"(["serverListed", [%1]])").arg(t));
    EXPECT_EQ("true,true,true,true,true,true,false,false", listed.join(',').toStdString());
    // Grouped by provider (the third part of the subject, else the whole).
    EXPECT_EQ(R"([{"subject":"ai.human.alpha","channelIDs":["c1","c3"]},{"subject":"ai.human.beta","channelIDs":["c2"]},{"subject":"solo","channelIDs":["c4"]}])",
              call("js", R"(["targetsOf", [[{"channelID":"c1","subject":"ai.human.alpha"},{"channelID":"c2","subject":"ai.human.beta"},{"channelID":"c3","subject":"x.y.alpha"},{"channelID":"c4","subject":"solo"}]]])")
                  .toStdString());
    // One value per group, in group order; a value of another group is left out.
    EXPECT_EQ(R"(["female","ageLess30","hat"])",
              call("js", R"(["attributesOf", [{"hat":"hat","age":"ageLess30","gender":"female","bag":"hat"}]])").toStdString());
    // A specified range of minutes ends at :59.
    const QJsonObject range = QJsonDocument::fromJson(call("js", "[\"timeRange\", [-1, 0, 1700000012345, 1700003612345]]").toUtf8()).object();
    // The arguments are period, now, from and to, with -1 for a range given by the user. The from
    // value lies 32.345 s into its minute and is cut to the full minute; to lies equally far into
    // its own and becomes that minute plus 59 s, so the last minute named is searched whole.
    EXPECT_EQ(0, qint64(range.value("start").toDouble()) % 60000);
    EXPECT_EQ(59000, qint64(range.value("end").toDouble()) % 60000);
    // Period 0 means no limit in time and gives null instead of a range; JSON turns that into the
    // text compared here.
    EXPECT_EQ("null", call("js", "[\"timeRange\", [0, 5, 0, 0]]").toStdString());
    const QJsonObject last = QJsonDocument::fromJson(call("js", "[\"timeRange\", [1800, 1700000000000, 0, 0]]").toUtf8()).object();
    // Positive periods are seconds counted back from now: 1800 gives a start 1800000 ms earlier.
    // Such a start keeps its seconds and is not cut to the minute, unlike a range given by the
    // user.
    EXPECT_EQ(1700000000000 - 1800000, qint64(last.value("start").toDouble()));
    // The values the period choice can have, in seconds, with 0 for no limit and -1 for a range of
    // one's own. The texts are the untranslated source strings handed to qsTr.
    const struct {
        int value;
        const char* text;
    } periods[] = {{0, "All"},       {1800, "Within 30 minutes"}, {3600, "Within 1 hour"}, {14400, "Within 4 hours"},
                   {43200, "Within 12 hours"}, {86400, "Within 1 day"}, {604800, "Within 7 days"},
                   {2592000, "Within 30 days"}, {-1, "Specify Time Range"}};
    for (const auto& p : periods) {
        QVariant out;
        QMetaObject::invokeMethod(window.get(), "period", Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, p.value));
        EXPECT_EQ(p.text, out.toString().toStdString());
    }
}

// Checks the text shown in place of results. Whether a search was applied is looked at first, then
// whether it failed, then the code together with the search type.
TEST_F(HumanSearch, MessagesByErrorCode)
{
    // The codes are doubles because the values from 0xC0040C20 up do not fit a signed 32-bit int,
    // and a script number is a double anyway. The code 0xC0040C20 has a text of its own for
    // captions, while for semantics it falls back to the general one. A code of -1 is printed as
    // unsigned 32 bits, hence 0xFFFFFFFF.
    const struct {
        bool applied, error;
        double code;
        const char* type;
        const char* text;
    } cases[] = {
        {false, false, 0, "semantics", "Input caption text or select filter conditions to search."},
        {true, false, 0, "semantics", "No result."},
        {true, true, double(0xC0040C21u), "semantics", "The deep search service is temporarily unavailable. Please try again later."},
        {true, true, double(0xC0040C20u), "captions", "This server does not support captioning search."},
        {true, true, double(0xC0040C20u), "semantics", "A remote server error has occurred. (0xC0040C20)"},
        {true, true, -1, "conditions", "A remote server error has occurred. (0xFFFFFFFF)"},
    };
    for (const auto& c : cases) {
        QVariant out;
        QMetaObject::invokeMethod(window.get(), "message", Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, c.applied),
                                  Q_ARG(QVariant, c.error), Q_ARG(QVariant, c.code), Q_ARG(QVariant, c.type));
        EXPECT_EQ(c.text, out.toString().toStdString());
    }
}

// The signals of the job set carry no search number, so the tab has to compare the set's current
// generation with the one its own startSearch returned. Without that check the rows of another
// search would mix into this one.
TEST_F(HumanSearch, LatePartsOfAnotherGenerationAreIgnored)
{
    eval(tab(), "description = 'man in red'");
    // The translator's modelState is 0 here, so the search starts at once with the description as
    // typed, and question_en stays empty.
    eval(tab(), "search()");
    const QVariantList started = jobs()->property("started").toList();
    ASSERT_EQ(1, started.size());
    const QVariantMap first = started[0].toMap();
    EXPECT_EQ("semantics", first.value("type").toString().toStdString());
    EXPECT_EQ(2, first.value("targets").toList().size()); // alpha (c1, c3), beta (c2)
    EXPECT_EQ(2000, first.value("body").toMap().value("limit").toInt());
    EXPECT_EQ("", first.value("body").toMap().value("question_en").toString().toStdString());
    EXPECT_FALSE(first.value("body").toMap().contains("start_time")); // "All"

    // The generation is still 1, the number startSearch returned to the tab, so this part is
    // taken.
    eval(window.get(), "jobs.partsArrived([{frame_id: 'r1', timestamp: 5, similarity: 1}], 's')");
    EXPECT_EQ(1, eval(tab(), "rows.length").toInt());
    // The set moved on (another search): a late part and its completion are not taken.
    eval(window.get(), "jobs.generation = 7");
    eval(window.get(), "jobs.partsArrived([{frame_id: 'late'}], 's')");
    eval(window.get(), "jobs.searchCompleted(true, 0xC0040C21)");
    EXPECT_EQ(1, eval(tab(), "rows.length").toInt());
    // The error belonged to the other search as well: the tab neither stops loading nor records
    // it.
    EXPECT_TRUE(tab()->property("loading").toBool());
    EXPECT_FALSE(tab()->property("hadError").toBool());
}

// Neither row has a confidence, so the default mode goes by similarity: old with 9 comes before
// new with 2. Mode 1 goes by time and turns them round, working on the rows already held.
TEST_F(HumanSearch, CompletionSortsAndChangingTheModeResorts)
{
    eval(tab(), "description = 'bag'");
    eval(tab(), "search()");
    eval(window.get(), "jobs.partsArrived([{frame_id: 'old', timestamp: 1, similarity: 9},"
                       "{frame_id: 'new', timestamp: 3, similarity: 2}], 's')");
    eval(window.get(), "jobs.searchCompleted(false, 0)");
    EXPECT_FALSE(tab()->property("loading").toBool());
    EXPECT_EQ("old,new", eval(tab(), "rows.map(function (r) { return r.result_id }).join(',')").toString().toStdString());
    eval(tab(), "sortMode = 1");
    EXPECT_EQ("new,old", eval(tab(), "rows.map(function (r) { return r.result_id }).join(',')").toString().toStdString());
    EXPECT_EQ(1, jobs()->property("started").toList().size()) << "no new search";
    EXPECT_TRUE(tab()->property("rangeText").toString().startsWith("Searched: 2023/11/14"));
    // An error with results: the header says so, with the code.
    eval(window.get(), "jobs.generation = 1");
    // Rows are present, so the failure is reported in partialErrorText beside them. The code is
    // printed in upper-case hex without leading zeros.
    eval(window.get(), "jobs.searchCompleted(true, 0x12ab)");
    EXPECT_EQ("Some servers returned an error. (0x12AB)", tab()->property("partialErrorText").toString().toStdString());
}

TEST_F(HumanSearch, TheButtonWaitsFiveSecondsWhileASearchLoads)
{
    eval(tab(), "attributes = ['male']");
    EXPECT_TRUE(tab()->property("searchEnabled").toBool());
    eval(tab(), "search()");
    // With attributes and no description the search is of type conditions, and the chosen values
    // travel in the body's attributes.
    EXPECT_EQ("conditions", jobs()->property("started").toList()[0].toMap().value("type").toString().toStdString());
    EXPECT_EQ(QVariantList{"male"}, jobs()->property("started").toList()[0].toMap().value("body").toMap().value("attributes").toList());
    EXPECT_FALSE(tab()->property("searchEnabled").toBool());
    // The limit is inclusive: at 4999 ms the button is still off and one more millisecond, 5000 in
    // all, turns it on.
    step(4999);
    EXPECT_FALSE(tab()->property("searchEnabled").toBool());
    step(1);
    EXPECT_TRUE(tab()->property("searchEnabled").toBool());
    // A specified range starts as the last day; one that ends before it
    // starts is refused.
    eval(tab(), "period = -1");
    EXPECT_TRUE(item("humanTimeRange")->isVisible());
    EXPECT_EQ(86400000, eval(tab(), "toMs - fromMs").toLongLong());
    // Start 2000 lies after end 1000, so the range is refused by disabling the button. Moving the
    // end to 23:59 of the start's own day makes it valid again.
    eval(tab(), "fromMs = 2000; toMs = 1000");
    EXPECT_FALSE(tab()->property("searchEnabled").toBool());
    eval(tab(), "toMs = withTime(fromMs, 23, 59)");
    EXPECT_TRUE(tab()->property("searchEnabled").toBool());
}

// With the model ready a description goes to the translator first, and the job starts when the
// answer with the newest request id arrives. Both a newer description and a search by image make
// earlier requests void.
TEST_F(HumanSearch, ADescriptionIsTranslatedFirstAndStaleAnswersAreDropped)
{
    // State 2 is the ready model; the tests with state 0 search without asking the translator.
    eval(window.get(), "translator.modelState = 2");
    eval(tab(), "description = '紅衣男子'");
    eval(tab(), "search()");
    // Gets past the 5 s rule, since the first search still counts as loading while its translation
    // is pending.
    step(6000);
    eval(tab(), "search()");
    const QVariantList asked = obj("translator")->property("asked").toList();
    ASSERT_EQ(2, asked.size());
    EXPECT_TRUE(jobs()->property("started").toList().isEmpty());
    // Request ids go up by one, so latest - 1 below is the id of the first request.
    const int latest = asked[1].toMap().value("id").toInt();
    // The answer to the first request has the same original text as the second, so the text cannot
    // tell them apart; the id has to. No job may start from it.
    eval(window.get(), QString("translator.translationReady(%1, '紅衣男子', 'old', 'zh', true)").arg(latest - 1));
    EXPECT_TRUE(jobs()->property("started").toList().isEmpty());
    eval(window.get(), QString("translator.translationReady(%1, '紅衣男子', 'man in red', 'zh', true)").arg(latest));
    const QVariantList started = jobs()->property("started").toList();
    ASSERT_EQ(1, started.size());
    const QVariantMap body = started[0].toMap().value("body").toMap();
    // The job gets both texts: the one typed as question and the translation as question_en.
    EXPECT_EQ("紅衣男子", body.value("question").toString().toStdString());
    EXPECT_EQ("man in red", body.value("question_en").toString().toStdString());
    // A translation overtaken by a search by image starts nothing.
    step(6000);
    eval(tab(), "description = 'x'; search()");
    // Taken before the image search starts, so that the answer can be sent after it under the old
    // id.
    const int overtaken = obj("translator")->property("asked").toList().last().toMap().value("id").toInt();
    eval(tab(), "searchByImage({ aiService: ds.channels[0].aiServices[0], imageId: 'img', channelIDs: ['c1'] })");
    eval(window.get(), QString("translator.translationReady(%1, 'x', 'x', 'en', false)").arg(overtaken));
    EXPECT_EQ(1, jobs()->property("started").toList().size());
    EXPECT_TRUE(tab()->property("loading").toBool()) << "the image search still waits for its answer";
    // Caption mode with precise search on a captioning service.
    step(6000);
    // Leaves the translator out again, so the next search starts its job within the call. Its type
    // is captions because precise is set and the service offers captioning.
    eval(window.get(), "translator.modelState = 0");
    eval(tab(), "description = 'y'; precise = true; search()");
    EXPECT_EQ("captions", jobs()->property("started").toList().last().toMap().value("type").toString().toStdString());
}

// A search without a target must not leave the previous one running or its rows on screen: the
// jobs are released, the rows cleared and startSearch is not called again.
TEST_F(HumanSearch, NoTargetReleasesTheJobsAndClearsTheResults)
{
    eval(tab(), "description = 'x'; search()");
    eval(window.get(), "jobs.partsArrived([{frame_id: 'r'}], 's')");
    step(6000);
    // No camera has this id, so the choice leaves nothing to search.
    eval(tab(), "chosenCameras = ['gone']; search()");
    EXPECT_EQ(1, jobs()->property("released").toInt());
    EXPECT_EQ(0, eval(tab(), "rows.length").toInt());
    EXPECT_EQ(1, jobs()->property("started").toList().size());
}

// Runs the dialog without a tab. Choosing in a group replaces that group's earlier value, and an
// empty value clears the group.
TEST_F(HumanSearch, FilterDialogSendsOneValuePerGroup)
{
    QObject* filter = obj("filter");
    EXPECT_FALSE(filter->property("anyChosen").toBool());
    // The signal is declared in QML and the dialog is known here as a QObject, so the spy finds it
    // by its signature; there is no member pointer to name.
    QSignalSpy applied(filter, SIGNAL(apply()));
    eval(filter, "search()");
    // With nothing chosen the dialog's search() emits no apply.
    EXPECT_EQ(0, applied.size());
    // Traced: gender male, shoes boots, age ageLarger60, then gender female in place of male. The
    // next step clears age, which leaves female and boots, with gender ahead of shoes.
    eval(filter, "choose('gender', 'male'); choose('shoes', 'boots'); choose('age', 'ageLarger60'); choose('gender', 'female')");
    EXPECT_TRUE(filter->property("anyChosen").toBool());
    eval(filter, "choose('age', '')");
    eval(filter, "search()");
    ASSERT_EQ(1, applied.size());
    EXPECT_EQ((QStringList{"female", "boots"}), filter->property("selectedFilterValues").toStringList());
}

// Which service answers and which controls show, from the cameras' AI
// services: the first usable camera's searching service; none, and Search
// is disabled.
TEST_F(HumanSearch, TheServiceIsTheFirstSearchingOneOfAUsableCamera)
{
    // Starting from camera c1 with two services: if c1 is removed or may not show video, c2
    // answers; if just its first service gives no results, c1's second one does. Losing semantics
    // keeps the service but swaps the description field for the filter button. With all cameras
    // removed neither control shows.
    const struct {
        const char* change;
        const char* subject; // "" for none
        bool description, filter;
    } cases[] = {
        {"", "iva.sub.alpha.h1", true, false},
        {"ds.channels[0].isRemoved = true", "iva.sub.beta.l2", true, false},
        {"ds.channels[0].videoRight = false", "iva.sub.beta.l2", true, false},
        {"ds.channels[0].aiServices[0].humanSearchHasResult = false", "iva.sub.alpha.a1", true, false},
        // Attributes only: the filter button instead of the description.
        {"ds.channels[0].aiServices[0].humanSearchSemantics = false", "iva.sub.alpha.h1", false, true},
        {"ds.each(function (c) { c.isRemoved = true })", "", false, false},
    };
    for (const auto& c : cases) {
        // The changes are made on the harness's own cameras, so each case needs a new window or it
        // would inherit those before it.
        SetUp();
        eval(window.get(), c.change);
        eval(tab(), "refresh()");
        EXPECT_EQ(c.subject, eval(tab(), "service ? service.subject : ''").toString().toStdString()) << c.change;
        EXPECT_EQ(c.description, item("humanDescription")->isVisible()) << c.change;
        EXPECT_EQ(c.filter, item("humanFilterButton")->isVisible()) << c.change;
        // The button depends on the service alone at this point: nothing has been typed or chosen,
        // yet it is on wherever a subject is expected.
        EXPECT_EQ(c.subject[0] != 0, tab()->property("searchEnabled").toBool()) << c.change;
    }
}

// In a Center session the servers of types 0 to 5 with a searching service
// are offered; the chosen one decides the service and the cameras.
TEST_F(HumanSearch, ServerListOffersTypesZeroToFiveWithAService)
{
    // Puts c3 on s2 (type 5) and c2 on s3 (type 6), while c1 and c4 stay on s1 (type 0). Server s3
    // thus has a searching service and is left out purely for its type.
    eval(window.get(), "ds.channels[1].server = 's3'; ds.channels[2].server = 's2'; ds.isFederate = true");
    eval(tab(), "refresh()");
    // Server s2 has an empty name, which the list replaces by a fixed word before the address.
    EXPECT_EQ("one (10.0.0.1)|Unknow (10.0.0.2)",
              eval(tab(), "serverEntries.map(function (e) { return e.text }).join('|')").toString().toStdString());
    EXPECT_EQ("s1", tab()->property("serverGuid").toString());
    // Changing the server is enough, with no refresh() after it: the service moves to c3, and the
    // targets below hold no camera of s1.
    eval(tab(), "serverGuid = 's2'");
    EXPECT_EQ("iva.sub.alpha.h3", eval(tab(), "service.subject").toString().toStdString());
    eval(tab(), "description = 'x'; search()");
    EXPECT_EQ(R"([{"subject":"iva.sub.alpha.h3","channelIDs":["c3"]}])",
              eval(window.get(), "JSON.stringify(jobs.started[0].targets)").toString().toStdString());
    // No server with a service: "None", and nothing to search.
    eval(window.get(), "ds.each(function (c) { c.server = 's3' })");
    eval(tab(), "refresh()");
    EXPECT_EQ("None", eval(tab(), "serverEntries[0].text").toString().toStdString());
    EXPECT_EQ("", tab()->property("serverGuid").toString());
    EXPECT_FALSE(tab()->property("searchEnabled").toBool());
}

// Targets: the chosen cameras or every usable one with a searched type,
// under its AreaIntrusion, then CrossLineCounting subject, grouped by
// provider; AreaStay-only cameras are left out.
TEST_F(HumanSearch, TargetsTakeEachCamerasSubjectByTypeGroupedByProvider)
{
    // Camera c1 has a HumanDetection and an AreaIntrusion service and goes under the latter, a1.
    // Camera c3 has h3 alone but the same provider, alpha, so it joins c1's group, which keeps the
    // subject of its first camera.
    eval(tab(), "description = 'x'; search()");
    EXPECT_EQ(R"([{"subject":"iva.sub.alpha.a1","channelIDs":["c1","c3"]},{"subject":"iva.sub.beta.l2","channelIDs":["c2"]}])",
              eval(window.get(), "JSON.stringify(jobs.started[0].targets)").toString().toStdString());
    // The choice offers the cameras searched; choosing narrows the search.
    EXPECT_EQ("c1,c2,c3", eval(tab(), "cameraChoices.map(function (c) { return c.value }).join(',')").toString().toStdString());
    // The second argument is the check mark: c1 is chosen and taken back, which leaves c2. It is
    // the second entry of the choices and therefore index 1 below.
    eval(tab(), "chooseCamera('c2', true); chooseCamera('c1', true); chooseCamera('c1', false)");
    EXPECT_EQ(QStringList{"c2"}, tab()->property("chosenCameras").toStringList());
    EXPECT_TRUE(eval(tab(), "cameraChoices[1].checked").toBool());
    step(6000);
    // With c1 out of the choice the alpha group begins with c3 and takes its subject, h3. Camera
    // c4 is chosen by name and still dropped, having an AreaStay service and no other.
    eval(tab(), "chosenCameras = ['c3', 'c4']; search()");
    EXPECT_EQ(R"([{"subject":"iva.sub.alpha.h3","channelIDs":["c3"]}])",
              eval(window.get(), "JSON.stringify(jobs.started[1].targets)").toString().toStdString());
}

// A set that ends the search within startSearch (no usable target) is
// heard; the set is released only while its search is this screen's.
TEST_F(HumanSearch, ACompletionWithinTheCallIsTakenAndOnlyOwnJobsAreReleased)
{
    eval(window.get(), "jobs.answerAtOnce = true");
    eval(tab(), "attributes = ['male']; search()");
    EXPECT_FALSE(tab()->property("loading").toBool());
    EXPECT_TRUE(tab()->property("hadError").toBool());
    // The set reports an error with code 0; it still reads as an error, and not as an empty
    // result.
    EXPECT_EQ("A remote server error has occurred. (0x0)", tab()->property("emptyMessage").toString().toStdString());
    eval(window.get(), "jobs.generation = 9"); // another window searched
    // The tab's own search has number 1 and the set stands at 9, so releasing now would end
    // someone else's jobs; the counter stays at 0.
    eval(tab(), "release()");
    EXPECT_EQ(0, jobs()->property("released").toInt());
}

// A search by image bypasses the job set: the tab asks the camera's service itself and matches the
// answer by request id.
TEST_F(HumanSearch, SearchByImageAsksTheServiceAndTakesOnlyTheNewestAnswer)
{
    QObject* svc = eval(window.get(), "ds.channels[0].aiServices[0]").value<QObject*>();
    ASSERT_TRUE(svc);
    // Takes away the bypass_cmd_v2 capability, so the search is refused with code 1 before the
    // service is asked.
    eval(window.get(), "ds.cmdV2 = false");
    eval(tab(), "description = 'x'; attributes = ['male']");
    // Assigning the context is itself the request. The tab starts the search and sets the property
    // back to null, so the same image can be handed over again. The description is emptied too, as
    // it no longer describes what is shown.
    eval(tab(), "pendingImageSearchContext = { aiService: ds.channels[0].aiServices[0], imageId: 'img', channelIDs: ['c1'] }");
    EXPECT_TRUE(eval(tab(), "pendingImageSearchContext === null").toBool());
    EXPECT_EQ("A remote server error has occurred. (0x1)", tab()->property("emptyMessage").toString().toStdString());
    EXPECT_EQ("", tab()->property("description").toString());
    EXPECT_TRUE(svc->property("asked").toList().isEmpty());

    eval(window.get(), "ds.cmdV2 = true");
    eval(tab(), "searchByImage({ aiService: ds.channels[0].aiServices[0], imageId: 'img', channelIDs: ['c1'] })");
    eval(tab(), "period = 3600");
    eval(tab(), "searchByImage({ aiService: ds.channels[0].aiServices[0], imageId: 'img2', position: { x: 0.1, y: 0.2, w: 0.3, h: 0.4 }, channelIDs: ['c1', 'c3'] })");
    const QVariantList asked = svc->property("asked").toList();
    ASSERT_EQ(2, asked.size());
    const QVariantMap all = asked[0].toMap(), hour = asked[1].toMap();
    EXPECT_EQ(500, all["count"].toInt());
    // Start and end are both 0 for the period All, where the job set's searches leave the times
    // out of the body instead.
    EXPECT_EQ(0, all["start"].toLongLong());
    EXPECT_EQ(0, all["end"].toLongLong());
    EXPECT_EQ(1.0, all["w"].toDouble()) << "the whole picture by default";
    EXPECT_EQ(0.4, hour["h"].toDouble());
    // One hour back from the fixed clock, not cut to the minute.
    EXPECT_EQ(1700000000000 - 3600000, hour["start"].toLongLong());
    EXPECT_EQ((QStringList{"c1", "c3"}), hour["channels"].toStringList());
    EXPECT_TRUE(tab()->property("loading").toBool());
    // The first request's answer comes late: dropped.
    eval(window.get(), QString("ds.channels[0].aiServices[0].imageSearchCompleted(%1, { results: [{ frame_id: 'old' }] }, '')")
                           .arg(all["id"].toInt()));
    // Still loading, because the answer just sent carried the id of the first request.
    EXPECT_TRUE(tab()->property("loading").toBool());
    eval(window.get(), QString("ds.channels[0].aiServices[0].imageSearchCompleted(%1, { results: [{ frame_id: 'a', channel_id: 'c1', similarity: 0.2 },"
                               "{ frame_id: 'b', channel_id: 'c3', similarity: 0.9 }] }, '')")
                           .arg(hour["id"].toInt()));
    EXPECT_FALSE(tab()->property("loading").toBool());
    // The answer listed a first, but b has the higher similarity, 0.9 against 0.2, so the rows are
    // sorted here too.
    EXPECT_EQ("b,a", eval(tab(), "rows.map(function (r) { return r.result_id }).join(',')").toString().toStdString());
    // The answer's rows name no subject; it is filled in from the service that was asked.
    EXPECT_EQ("iva.sub.alpha.h1", eval(tab(), "rows[0].subject").toString().toStdString());
    EXPECT_EQ("image_search", tab()->property("resultType").toString());
}

// Three sources for a picture: the camera's command address when it can fetch by url, else the
// deep search path on the camera's server, or a file on disk when running on that server. The
// result id contains a slash on purpose: it has to be escaped as %2F or it would split the path.
TEST_F(HumanSearch, ThumbnailsByTheAiCommandOrTheDeepSearchPath)
{
    const char* row = "({ subject: 'iva.sub.alpha.h1', result_id: 'r/1', channelID: 'c1' })";
    EXPECT_EQ("https://login/open_ai/orv_ai_cgi/iva/cmd?sid=x&act=get_result_image&sub_name=iva.sub.alpha.h1"
              "&get_img_url=/deepsearch/results/r%2F1?&type=conditions&object_type=frame",
              eval(tab(), QString("thumbnailUrl(%1)").arg(row)).toString().toStdString());
    // Without this capability the address is built from the server's own address and session id,
    // whose blank becomes %20. The type changes to semantics because a description is set by now.
    eval(window.get(), "ds.byUrl = false");
    eval(tab(), "description = 'x'");
    EXPECT_EQ("https://10.0.0.1/zavuzora/apis/v2/deepsearch/results/r%2F1?type=semantics&sid=sid%20s1&object_type=frame&from=non_mobile",
              eval(tab(), QString("thumbnailUrl(%1)").arg(row)).toString().toStdString());
    // On the server's own machine signed in to itself: the local frame file.
    eval(tab(), "onServerMachine = true");
    // The file is used when onServerMachine and isLocalHost both hold and the row has a path.
    // Taking back the first of them below is enough to return to the server's address, even though
    // the path is still there.
    eval(window.get(), "ds.isLocalHost = true");
    EXPECT_EQ("file:///share/ds/f.jpg",
              eval(tab(), "thumbnailUrl({ result_id: 'r', result_path: '/share/ds/f.jpg', channelID: 'c1' })").toString().toStdString());
    eval(tab(), "onServerMachine = false");
    EXPECT_TRUE(eval(tab(), "thumbnailUrl({ subject: 's', result_id: 'r', result_path: '/share/ds/f.jpg', channelID: 'c1' })")
                    .toString()
                    .startsWith("https://10.0.0.1/zavuzora/"));
    // The cell asks for its picture when it is made.
    eval(tab(), "search()");
    // The set's parts name their rows by frame_id, and the cell's object name is made from that
    // id.
    eval(window.get(), "jobs.partsArrived([{ frame_id: 'f9', channel_id: 'c1' }], 'iva.sub.alpha.a1')");
    QQuickItem* cell = item("humanResult_f9");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(orvtest::itemInTree(cell, "humanThumb")->property("source").toString().contains("/deepsearch/results/f9?type=semantics"));
}

TEST_F(HumanSearch, LoadingViewThinksAndTellsTheWait)
{
    eval(tab(), "attributes = ['male']; search()");
    EXPECT_TRUE(item("humanThinking")->isVisible());
    EXPECT_TRUE(item("humanTaskBar")->isVisible());
    EXPECT_EQ("Thinking.", item("humanThinkingText")->property("text").toString().toStdString());
    EXPECT_EQ("", item("humanWaitingHint")->property("text").toString().toStdString());
    // Does by hand what would otherwise need time: the count runs 1, 2, 3 and back to 1, so two
    // steps from the start give three dots.
    eval(tab(), "thinkingDots = thinkingDots % 3 + 1; thinkingDots = thinkingDots % 3 + 1");
    EXPECT_EQ("Thinking...", item("humanThinkingText")->property("text").toString().toStdString());
    // The hint is empty at first, changes at 30 s and again at 60 s, both counted from the start
    // of the search; the second step adds to the first.
    step(30000);
    EXPECT_EQ("This may take a while.", item("humanWaitingHint")->property("text").toString().toStdString());
    step(30000);
    EXPECT_EQ("Almost there, please wait a little longer.", item("humanWaitingHint")->property("text").toString().toStdString());
    eval(window.get(), "jobs.progress = 40");
    EXPECT_EQ("40%", item("humanProgress")->property("text").toString().toStdString());
    // Formats in the machine's time zone, as the view does, so the expected text is not tied to
    // one zone.
    auto local = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy/MM/dd hh:mm"); };
    EXPECT_EQ(QString("Searched: %1 - %2").arg(local(1699990000000), local(1700000000000)),
              item("humanLiveRange")->property("text").toString());
    click(item("humanStopButton"));
    EXPECT_EQ(1, jobs()->property("cancelled").toInt());
    // With rows the waiting view gives way to the results.
    eval(window.get(), "jobs.partsArrived([{ frame_id: 'a' }], 's')");
    EXPECT_FALSE(item("humanThinking")->isVisible());
    EXPECT_EQ("Found 1 results", item("humanFound")->property("text").toString().toStdString());
}

// Takes the panel through the translator's states in turn: 0 to be prepared, 1 downloading, 3
// failed, 2 ready, then an update on offer. The texts are read from the same two items all along.
TEST_F(HumanSearch, ModelPreparationPanel)
{
    // The version put off with Later is kept in the settings and outlives a window. A value left
    // from an earlier run would hide the update offer further down.
    ZoltSetting::instance()->setDeepSearchUpdateLaterVersion(QString());
    QQuickItem* title = item("humanModelTitle");
    QQuickItem* text = item("humanModelText");
    EXPECT_EQ("Prepare Deep Search", title->property("text").toString().toStdString());
    EXPECT_EQ("Deep Search needs to prepare an AI model on this computer (about 533 MB). This is done once.",
              text->property("text").toString().toStdString());
    // Sources: each server with a description service, once.
    eval(window.get(), "ds.channels[1].server = 's2'; ds.channels[1].aiServices[0].humanSearchSemantics = false;"
                       "ds.channels[1].aiServices[0].humanSearchCaptioning = false");
    // The sources are put together on this click. Server s2 gives none, as its one camera has just
    // lost semantics and captioning; s1 has several cameras with such a service and is still added
    // once.
    click(item("humanModelDownload"));
    EXPECT_EQ(1, obj("translator")->property("downloads").toInt());
    EXPECT_EQ("https://10.0.0.1/zavuzora/apis/v2/deepsearch/language_models|sid s1|s1",
              eval(window.get(), "translator.sources.map(function (s) { return [s.url, s.sid, s.id].join('|') }).join(';')")
                  .toString()
                  .toStdString());
    eval(window.get(), "translator.modelState = 1; translator.downloadProgress = 42");
    EXPECT_EQ("42%", text->property("text").toString().toStdString());
    EXPECT_TRUE(item("humanModelCancel")->isVisible());
    // State 3 alone gives a general text; a message from errorOccurred then takes its place.
    eval(window.get(), "translator.modelState = 3");
    EXPECT_EQ("Initialization failed", title->property("text").toString().toStdString());
    EXPECT_EQ("The model could not be prepared. Check the network connection and the available disk space, then try again.",
              text->property("text").toString().toStdString());
    eval(window.get(), "translator.errorOccurred('disk full')");
    EXPECT_EQ("disk full", text->property("text").toString().toStdString());
    click(item("humanModelRetry"));
    // Goes through downloading again before ready, as a successful retry would. The ready notice
    // stays until its start button is pressed.
    eval(window.get(), "translator.modelState = 1; translator.modelState = 2");
    EXPECT_EQ("Deep Search is ready", title->property("text").toString().toStdString());
    EXPECT_EQ("The model is ready. Search your footage now.", text->property("text").toString().toStdString());
    click(item("humanModelStart"));
    EXPECT_FALSE(item("humanModelPanel")->isVisible());
    // A newer version: offered until "Later" for that version.
    eval(window.get(), "translator.availableVersion = '2'; translator.updateAvailable = true");
    EXPECT_EQ("Deep Search update available", title->property("text").toString().toStdString());
    click(item("humanModelLater"));
    EXPECT_FALSE(item("humanModelPanel")->isVisible());
    // Kept for the next tab (in the settings), until a newer version.
    SetUp();
    // A new tab with the same version on offer stays quiet, which shows that the choice was read
    // back from the settings and not from the old tab. Version 3 differs from the stored 2 and
    // brings the panel back.
    eval(window.get(), "translator.modelState = 2; translator.availableVersion = '2'; translator.updateAvailable = true");
    EXPECT_FALSE(item("humanModelPanel")->isVisible());
    eval(window.get(), "translator.availableVersion = '3'");
    EXPECT_TRUE(item("humanModelPanel")->isVisible());
    // The items fetched at the top were destroyed with the first window.
    title = item("humanModelTitle");
    text = item("humanModelText");
    // Not for an attribute search, nor without a usable translator.
    eval(tab(), "attributes = ['male']");
    EXPECT_FALSE(item("humanModelPanel")->isVisible());
    eval(tab(), "attributes = []");
    eval(window.get(), "translator.available = false");
    EXPECT_FALSE(item("humanModelPanel")->isVisible());
}

// The actions leave the tab as signals that carry the camera and times in milliseconds, worked out
// from the row's detected_timestamp.
TEST_F(HumanSearch, ResultActions)
{
    // QML parameters declared as var appear as QVariant in the signature, and the spy finds no
    // signal if the types do not match.
    QSignalSpy popup(tab(), SIGNAL(popupViewRequested(QString, QVariant)));
    QSignalSpy timestamp(tab(), SIGNAL(addTimestamp(QString, QVariant)));
    QSignalSpy exported(tab(), SIGNAL(exportRecordings(QString, QVariant, QVariant)));
    const char* row = "({ channelID: 'c2', detected_timestamp: 1700000000000 })";
    EXPECT_EQ("save,copyImage,timestamp,export",
              eval(tab(), QString("menuEntries(%1).map(function (e) { return e.key }).join(',')").arg(row)).toString().toStdString());
    eval(tab(), QString("openPlayback(%1)").arg(row));
    eval(tab(), QString("runMenu('timestamp', %1, null)").arg(row));
    eval(tab(), QString("runMenu('export', %1, null)").arg(row));
    ASSERT_EQ(1, popup.size());
    // Playback opens 5 s before the detection, so the person is seen arriving.
    EXPECT_EQ(1700000000000 - 5000, popup[0][1].toLongLong());
    ASSERT_EQ(1, timestamp.size());
    EXPECT_EQ(1700000000000, timestamp[0][1].toLongLong());
    ASSERT_EQ(1, exported.size());
    // The export runs from 3 minutes before the detection to 2 minutes after it, 5 minutes in all.
    // The timestamp action above passes the time unchanged.
    EXPECT_EQ(1700000000000 - 180000, exported[0][1].toLongLong());
    EXPECT_EQ(1700000000000 + 120000, exported[0][2].toLongLong());
}

// The arguments are question, attributes, cameras, start and end. An empty list of cameras stands
// for all usable ones, and times of 0 for no limit.
TEST_F(HumanSearch, AutomationSearchesItsQuestionOverItsCamerasAndTimes)
{
    EXPECT_TRUE(eval(tab(), "searchByAutomation('red coat', [], ['c2'], 1699990000000, 1699999000000)").toBool());
    const QVariantMap first = jobs()->property("started").toList().value(0).toMap();
    EXPECT_EQ("semantics", first["type"].toString());
    EXPECT_EQ("red coat", first["body"].toMap()["question"].toString());
    // The start lies 40 s into its minute and is cut back to 1699989960000. The end, 40 s into its
    // own, is cut and given 59 s, which makes 1699999019000, slightly later than asked.
    EXPECT_EQ(1699990000000 - 1699990000000 % 60000, first["body"].toMap()["start_time"].toLongLong()) << "minutes";
    EXPECT_EQ(1699999000000 - 1699999000000 % 60000 + 59000, first["body"].toMap()["end_time"].toLongLong());
    EXPECT_EQ(R"([{"subject":"iva.sub.beta.l2","channelIDs":["c2"]}])",
              eval(window.get(), "JSON.stringify(jobs.started[0].targets)").toString().toStdString());
    // Attributes at once after it, without times.
    EXPECT_TRUE(eval(tab(), "searchByAutomation('', ['female', 'hat'], [], 0, 0)").toBool());
    const QVariantMap second = jobs()->property("started").toList().value(1).toMap();
    EXPECT_EQ("conditions", second["type"].toString());
    EXPECT_EQ((QStringList{"female", "hat"}), second["body"].toMap()["attributes"].toStringList());
    EXPECT_FALSE(second["body"].toMap().contains("start_time"));
}

// Checks the way from the tab's own dialog to a job, unlike the earlier dialog test, which uses
// the harness's separate one.
TEST_F(HumanSearch, FilterDialogAppliesItsValuesToTheSearch)
{
    // The filter button takes the place of the description field when the service lacks semantics;
    // without this click() would fail on a hidden button.
    eval(window.get(), "ds.channels[0].aiServices[0].humanSearchSemantics = false");
    eval(tab(), "refresh()");
    QObject* dialog = tab()->property("filterDialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    click(item("humanFilterButton"));
    EXPECT_TRUE(qobject_cast<QWindow*>(dialog)->isVisible());
    // The dialog's search() emits apply, and the tab starts the search from that without a press
    // on its own button.
    eval(dialog, "choose('hat', 'hat'); search()");
    const QVariantList started = jobs()->property("started").toList();
    ASSERT_EQ(1, started.size());
    EXPECT_EQ(QVariantList{"hat"}, started[0].toMap()["body"].toMap()["attributes"].toList());
}

// The main frame hands a search by image and the automation's search to the
// tab, opening it first (here without a session: the image search is
// refused with code 1, the automation finds no camera).
TEST(HumanSearchFrame, TheFrameOpensTheTabForAnImageAndAnAutomationSearch)
{
    std::unique_ptr<QQuickWindow> window = paneltest::openMainFrame("qrc:/humansearch_frame_test.qml");
    ASSERT_TRUE(window);
    QObject* frame = window->property("frame").value<QObject*>();
    QObject* loader = frame->property("humanSearchLoader").value<QObject*>();
    ASSERT_TRUE(loader);
    QVariant opened;
    // The arguments are service, image id, position and cameras; service and position are left
    // empty. The call returns true because the tab was opened, even though the search itself is
    // then refused.
    QMetaObject::invokeMethod(loader, "searchByImage", Q_RETURN_ARG(QVariant, opened), Q_ARG(QVariant, QVariant()),
                              Q_ARG(QVariant, "img"), Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QStringList{"c1"}));
    EXPECT_TRUE(opened.toBool());
    EXPECT_EQ("humanTab", frame->property("activeTab").toString());
    // Read after the call, which is what opens the tab.
    QObject* tab = loader->property("item").value<QObject*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ("image_search", tab->property("resultType").toString());
    EXPECT_EQ("A remote server error has occurred. (0x1)", tab->property("emptyMessage").toString().toStdString());
    // Leaves the tab, so that the automation has to bring it to the front again by itself.
    frame->setProperty("activeTab", "main");
    QVariant ran;
    QMetaObject::invokeMethod(loader, "searchByAutomation", Q_RETURN_ARG(QVariant, ran), Q_ARG(QVariant, "red coat"),
                              Q_ARG(QVariant, QVariantList()), Q_ARG(QVariant, QVariantList()), Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, 0));
    // False because no camera could be searched. The tab is in front all the same and holds the
    // question, so the user sees what was asked for.
    EXPECT_FALSE(ran.toBool());
    EXPECT_EQ("humanTab", frame->property("activeTab").toString());
    EXPECT_EQ("red coat", tab->property("description").toString());
}

} // namespace

// The program has to run before the tests, since the fixture takes its QML engine from it. Exit
// code 2 marks a failed start, as opposed to the 1 that RUN_ALL_TESTS returns for failed tests.
int main(int argc, char** argv)
{
    if (!g_program.start("search_humansearch_test"))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    // Kept in a variable so that the program can be stopped before the result is returned.
    const int rc = RUN_ALL_TESTS();
    g_program.stop();
    return rc;
}
