// The people search screen and its filter dialog offscreen, on a scripted job
// set and translator (the deep-search jobs and the on-device translator are
// other parts' and stand in here): the rules of humansearch.js as tables,
// the generation filter of late parts, the sort modes, the messages by error
// code, the 5 s button rule, the translate-then-search flow and the filter
// dialog's one value per group.
#undef QT_WIDGETS_LIB

#include "panel_testsupport.h"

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
    width: 900; height: 600; visible: true
    property alias tab: tab
    property alias jobs: jobs
    property alias translator: translator
    property alias filter: filter
    property double clock: 1700000000000
    function js(text) { var a = JSON.parse(text); return JSON.stringify(HumanSearch[a[0]].apply(null, a[1])) }
    function sorted(rows, mode) { return JSON.stringify(HumanSearch.sortRows(JSON.parse(rows).map(HumanSearch.rowOf), mode).map(function (r) { return r.result_id })) }
    function message(applied, err, code, type) { return HumanSearch.emptyMessage(applied, err, code, type, qsTr) }
    function period(v) { return HumanSearch.periodText(v, qsTr) }
    QtObject {
        id: jobs
        property int generation: 0
        property var started: []
        property int released: 0
        property bool truncated: false
        property bool hasScannedRange: false
        property double scannedFrom: 0
        property double scannedUntil: 0
        property bool hasQueryRange: true
        property double queryStart: 1699990000000
        property double queryEnd: 1700000000000
        signal partsArrived(var rows, string subject)
        signal searchCompleted(bool hadError, var code)
        function startSearch(targets, body, type) {
            generation++
            started = started.concat([{ targets: targets, body: body, type: type }])
            return generation
        }
        function releaseAll() { released++ }
        function cancelAll() {}
        function reconcile() {}
    }
    QtObject {
        id: translator
        property bool modelReady: false
        property var asked: []
        signal translated(int requestId, string english)
        function translateToEnglish(id, text) { asked = asked.concat([{ id: id, text: text }]) }
    }
    HumanSearchTab {
        id: tab
        anchors.fill: parent
        jobSet: jobs
        translator: translator
        now: function () { return clock }
        service: ({ humanSearchSemantics: true, humanSearchCondition: true, humanSearchCaptioning: true })
        cameras: [{ channelID: "c1", subject: "ai.human.alpha" }, { channelID: "c2", subject: "ai.human.beta" },
                  { channelID: "c3", subject: "ai.human.alpha" }]
    }
    HumanSearchFilterDialog { id: filter }
}
)";

class HumanSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQmlComponent c(g_program.engine());
        c.setData(kHarness, QUrl("qrc:/humansearch_test.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window) << c.errorString().toStdString();
    }
    QObject* obj(const char* name) const { return window->property(name).value<QObject*>(); }
    QObject* tab() const { return obj("tab"); }
    QObject* jobs() const { return obj("jobs"); }
    QVariant eval(QObject* scope, const QString& e) const { return orvtest::evalIn(scope, e); }
    QString call(const char* fn, const QString& args) const
    {
        QVariant out;
        QMetaObject::invokeMethod(window.get(), fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, args));
        return out.toString();
    }
    void step(qint64 ms)
    {
        window->setProperty("clock", window->property("clock").toDouble() + double(ms));
        eval(tab(), "clockTick++");
    }
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(HumanSearch, SortModesWithTies)
{
    // Every row with a confidence: by confidence; ties newest first.
    const char* withConfidence = R"([{"result_id":"a","confidence":0.5,"score":9,"detected_timestamp":1},
        {"result_id":"b","confidence":0.9,"score":1,"detected_timestamp":2},
        {"result_id":"c","confidence":0.5,"score":5,"detected_timestamp":3}])";
    // One row without: by score.
    const char* oneWithout = R"([{"result_id":"a","confidence":0.5,"score":9,"detected_timestamp":1},
        {"result_id":"b","score":1,"detected_timestamp":2},
        {"result_id":"c","confidence":0.9,"score":9,"detected_timestamp":3}])";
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

TEST_F(HumanSearch, RowsClampTheirPositionAndKeepItOnlyWithASizeAndAnObject)
{
    const QJsonObject kept = QJsonDocument::fromJson(call("js", R"(["rowOf", [{"object_id": 4, "position": {"x": -0.2, "y": 0.5, "w": 1.4, "h": 0.3}}]])").toUtf8()).object();
    EXPECT_TRUE(kept.value("hasBox").toBool());
    EXPECT_EQ(0, kept.value("position").toObject().value("x").toDouble());
    EXPECT_EQ(1, kept.value("position").toObject().value("w").toDouble());
    EXPECT_EQ(-1, kept.value("score").toDouble());
    EXPECT_EQ(-1, kept.value("confidence").toDouble());
    for (const char* args : {R"(["rowOf", [{"position": {"x": 0.1, "y": 0.1, "w": 0.3, "h": 0.3}}]])",
                             R"(["rowOf", [{"object_id": 1, "position": {"x": 0.1, "y": 0.1, "w": 0, "h": 0.3}}]])"}) {
        const QJsonObject dropped = QJsonDocument::fromJson(call("js", args).toUtf8()).object();
        EXPECT_FALSE(dropped.value("hasBox").toBool()) << args;
        EXPECT_EQ(0, dropped.value("position").toObject().value("w").toDouble()) << args;
    }
}

TEST_F(HumanSearch, RulesAsTables)
{
    QStringList listed;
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
    EXPECT_EQ(0, qint64(range.value("start").toDouble()) % 60000);
    EXPECT_EQ(59000, qint64(range.value("end").toDouble()) % 60000);
    EXPECT_EQ("null", call("js", "[\"timeRange\", [0, 5, 0, 0]]").toStdString());
    const QJsonObject last = QJsonDocument::fromJson(call("js", "[\"timeRange\", [1800, 1700000000000, 0, 0]]").toUtf8()).object();
    EXPECT_EQ(1700000000000 - 1800000, qint64(last.value("start").toDouble()));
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

TEST_F(HumanSearch, MessagesByErrorCode)
{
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

TEST_F(HumanSearch, LatePartsOfAnotherGenerationAreIgnored)
{
    eval(tab(), "description = 'man in red'");
    eval(tab(), "search()");
    const QVariantList started = jobs()->property("started").toList();
    ASSERT_EQ(1, started.size());
    const QVariantMap first = started[0].toMap();
    EXPECT_EQ("semantics", first.value("type").toString().toStdString());
    EXPECT_EQ(2, first.value("targets").toList().size()); // alpha (c1, c3), beta (c2)
    EXPECT_EQ(2000, first.value("body").toMap().value("limit").toInt());
    EXPECT_EQ("", first.value("body").toMap().value("question_en").toString().toStdString());
    EXPECT_FALSE(first.value("body").toMap().contains("start_time")); // "All"

    eval(window.get(), "jobs.partsArrived([{result_id: 'r1', detected_timestamp: 5, score: 1}], 's')");
    EXPECT_EQ(1, eval(tab(), "rows.length").toInt());
    // The set moved on (another search): a late part and its completion are not taken.
    eval(window.get(), "jobs.generation = 7");
    eval(window.get(), "jobs.partsArrived([{result_id: 'late'}], 's')");
    eval(window.get(), "jobs.searchCompleted(true, 0xC0040C21)");
    EXPECT_EQ(1, eval(tab(), "rows.length").toInt());
    EXPECT_TRUE(tab()->property("loading").toBool());
    EXPECT_FALSE(tab()->property("hadError").toBool());
}

TEST_F(HumanSearch, CompletionSortsAndChangingTheModeResorts)
{
    eval(tab(), "description = 'bag'");
    eval(tab(), "search()");
    eval(window.get(), "jobs.partsArrived([{result_id: 'old', detected_timestamp: 1, score: 9},"
                       "{result_id: 'new', detected_timestamp: 3, score: 2}], 's')");
    eval(window.get(), "jobs.searchCompleted(false, 0)");
    EXPECT_FALSE(tab()->property("loading").toBool());
    EXPECT_EQ("old,new", eval(tab(), "rows.map(function (r) { return r.result_id }).join(',')").toString().toStdString());
    eval(tab(), "sortMode = 1");
    EXPECT_EQ("new,old", eval(tab(), "rows.map(function (r) { return r.result_id }).join(',')").toString().toStdString());
    EXPECT_EQ(1, jobs()->property("started").toList().size()) << "no new search";
    EXPECT_TRUE(tab()->property("rangeText").toString().startsWith("Searched: 2023/11/14"));
    // An error with results: the header says so, with the code.
    eval(window.get(), "jobs.generation = 1");
    eval(window.get(), "jobs.searchCompleted(true, 0x12ab)");
    EXPECT_EQ("Some servers returned an error. (0x12AB)", tab()->property("partialErrorText").toString().toStdString());
}

TEST_F(HumanSearch, TheButtonWaitsFiveSecondsWhileASearchLoads)
{
    eval(tab(), "attributes = ['male']");
    EXPECT_TRUE(tab()->property("searchEnabled").toBool());
    eval(tab(), "search()");
    EXPECT_EQ("conditions", jobs()->property("started").toList()[0].toMap().value("type").toString().toStdString());
    EXPECT_EQ(QVariantList{"male"}, jobs()->property("started").toList()[0].toMap().value("body").toMap().value("attributes").toList());
    EXPECT_FALSE(tab()->property("searchEnabled").toBool());
    step(4999);
    EXPECT_FALSE(tab()->property("searchEnabled").toBool());
    step(1);
    EXPECT_TRUE(tab()->property("searchEnabled").toBool());
    // A specified range that ends before it starts.
    eval(tab(), "period = -1; fromMs = 2000; toMs = 1000");
    EXPECT_FALSE(tab()->property("searchEnabled").toBool());
}

TEST_F(HumanSearch, ADescriptionIsTranslatedFirstAndStaleAnswersAreDropped)
{
    eval(window.get(), "translator.modelReady = true");
    eval(tab(), "description = '紅衣男子'");
    eval(tab(), "search()");
    step(6000);
    eval(tab(), "search()");
    const QVariantList asked = obj("translator")->property("asked").toList();
    ASSERT_EQ(2, asked.size());
    EXPECT_TRUE(jobs()->property("started").toList().isEmpty());
    const int latest = asked[1].toMap().value("id").toInt();
    eval(window.get(), QString("translator.translated(%1, 'old')").arg(latest - 1));
    EXPECT_TRUE(jobs()->property("started").toList().isEmpty());
    eval(window.get(), QString("translator.translated(%1, 'man in red')").arg(latest));
    const QVariantList started = jobs()->property("started").toList();
    ASSERT_EQ(1, started.size());
    const QVariantMap body = started[0].toMap().value("body").toMap();
    EXPECT_EQ("紅衣男子", body.value("question").toString().toStdString());
    EXPECT_EQ("man in red", body.value("question_en").toString().toStdString());
    // Caption mode with precise search on a captioning service.
    step(6000);
    eval(window.get(), "translator.modelReady = false");
    eval(tab(), "precise = true; search()");
    EXPECT_EQ("captions", jobs()->property("started").toList().last().toMap().value("type").toString().toStdString());
}

TEST_F(HumanSearch, NoTargetReleasesTheJobsAndClearsTheResults)
{
    eval(tab(), "description = 'x'; search()");
    eval(window.get(), "jobs.partsArrived([{result_id: 'r'}], 's')");
    step(6000);
    eval(tab(), "cameras = []; search()");
    EXPECT_EQ(1, jobs()->property("released").toInt());
    EXPECT_EQ(0, eval(tab(), "rows.length").toInt());
    EXPECT_EQ(1, jobs()->property("started").toList().size());
}

TEST_F(HumanSearch, FilterDialogSendsOneValuePerGroup)
{
    QObject* filter = obj("filter");
    EXPECT_FALSE(filter->property("anyChosen").toBool());
    QSignalSpy applied(filter, SIGNAL(apply()));
    eval(filter, "search()");
    EXPECT_EQ(0, applied.size());
    eval(filter, "choose('gender', 'male'); choose('shoes', 'boots'); choose('age', 'ageLarger60'); choose('gender', 'female')");
    EXPECT_TRUE(filter->property("anyChosen").toBool());
    eval(filter, "choose('age', '')");
    eval(filter, "search()");
    ASSERT_EQ(1, applied.size());
    EXPECT_EQ((QStringList{"female", "boots"}), filter->property("selectedFilterValues").toStringList());
}

} // namespace

int main(int argc, char** argv)
{
    if (!g_program.start("search_humansearch_test"))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    g_program.stop();
    return rc;
}
