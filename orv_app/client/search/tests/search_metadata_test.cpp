// The metadata search against the simulator's "metadata" scenario (45 door
// records over Front and Back, one quoted record on Side, an analytics record,
// three bookmarks on Front; a view "Yard" of Back, Front, Back, a view of
// only a fisheye camera, an e-map "Site" with Side, a view link and Front):
// the requests read back from the simulator's notice log (scope, keyword
// escaping, the end second searched whole, the sources, the next page, the
// repeat under two time zones, the latest bookmarks) and the pages taken in.
#include "dataservice_testsupport.h"
#include "metadatarequests_testsupport.h"
#include "search/qardunsearchcontrols.h"
#include "serverautonomy/qardunautonomy.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"
#include "settings/treemodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Holds the simulator that every test here shares; main hands it to the runner, the fixture signs
// in to its HTTP port, and searches() reads its log. The tests also share one data service and one
// metadata control, so results, known types and logged requests would carry over from test to test
// if SetUp did not reset them. A typical test runs search(), waits for finished(), then compares
// the logged request with the rows in the control's model.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QArdunMetaDataControl* meta()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->metaDataControl();
}

constexpr const char* kBookmarks = "PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB";

// The "input" of every metadata search the simulator was asked, oldest first.
QList<QJsonObject> searches()
{
    // Counts cover only what was logged since the last DELETE on /notice-requests, which is why
    // tests can expect exactly one search.
    return orvtest::metaDataSearchInputs(*g_sim);
}

// A missing field or one that is not an array gives an empty list, so an empty result does not
// tell an absent field from an empty one.
QStringList texts(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toString();
    return out;
}

// Accepts a 64-bit value sent either as a JSON string or as a plain number. The millisecond times
// used here are far below 2^53, so the double holds them exactly. An absent field reads as 0.
qint64 number(const QJsonValue& v)
{
    return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble());
}

// The scenario's camera `n` (1 Front, 2 Back, 3 Side, 4 Lens).
QString channel(int n)
{
    // The blank entry at index 0 makes n count from 1; n must stay within 1 to 4. A camera that is
    // not in the channel table gives an empty id.
    static const char* const names[] = {"", "Front", "Back", "Side", "Lens"};
    for (QArdunChannel* ch : ds()->channelTable())
        if (ch->channelName() == QLatin1String(names[n]))
            return ch->channelID();
    return QString();
}

QString viewId(const QString& name)
{
    return orvtest::viewIdByName(name);
}

QString emapId(const QString& name)
{
    // Looks at top-level rows only and skips rows whose object is not a QArdunEMap. An unknown
    // name gives an empty id.
    TreeModel* m = ds()->emapModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (auto* e = qobject_cast<QArdunEMap*>(m->data(r).value<QObject*>()); e && e->name() == name)
            return e->guid();
    return QString();
}

// Tells only that the search ended, not that a request went out: a scope without cameras finishes
// too.
bool finished()
{
    return meta()->searchStatus() == QArdunSearchBaseControl::Finished;
}

class MetaDataSearch : public ::testing::Test {
protected:
    // Runs once, before the first test. Views and e-maps must have arrived as well, because
    // viewId() and emapId() find them by name.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->viewDataReady() && ds()->emapDataReady(); }, 20000));
    }
    void SetUp() override
    {
        // Loaded before each test because one test empties the types with resetData(), and "All"
        // can only be expanded to sources while the types are known. The log is emptied last, so
        // the test body starts from no recorded requests.
        loadTypes();
        meta()->clearSearchParam();
        g_sim->control("DELETE", "/notice-requests");
    }
    static void loadTypes()
    {
        meta()->queryMetaDataType();
        ASSERT_TRUE(orvtest::waitFor([] { return meta()->metaDataTypeReady(); }, 10000));
    }
    // Runs a search and waits for its first page (or its end without a request).
    static void search(const QString& keyword, const QString& source, const QString& type, const QStringList& list,
                       const QString& server = QString(), QDateTime start = {}, QDateTime end = {})
    {
        // Clearing first keeps the parameters and rows of an earlier search out of this one.
        meta()->clearSearchParam();
        meta()->queryMetaData(keyword, start, end, 0, QStringLiteral("All"), source, true, type, list, server);
        ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    }
};

TEST_F(MetaDataSearch, ScopeGivesEachCameraOnceAndLeavesOutWhatIsNoCamera)
{
    const QString front = channel(1), back = channel(2), side = channel(3);
    ASSERT_FALSE(front.isEmpty());
    ASSERT_FALSE(viewId("Yard").isEmpty());
    ASSERT_FALSE(emapId("Site").isEmpty());
    // The expected ids are compared in order. "Yard" holds Back, Front, Back and must be sent as
    // Back, Front: a repeated camera keeps its first place. The e-map sends Side and Front, and
    // its view link adds nothing.
    struct Case {
        const char* what;
        QString type;
        QStringList list;
        QString server;
        QStringList sent; // empty: no request
    } cases[] = {
        {"cameras with a repeat", "Camera", {front, front, back}, {}, {front, back}},
        {"a view", "View", {viewId("Yard")}, {}, {back, front}},
        {"a view of a fisheye camera only", "View", {viewId("Fisheye only")}, {}, {}},
        {"an e-map's camera icons", "E-map", {emapId("Site")}, {}, {side, front}},
        {"a view on another server's screen", "View", {viewId("Yard")}, "other-server", {}},
        {"the view's own server", "View", {viewId("Yard")}, ds()->loginAutonomy()->property("guid").toString(),
         {back, front}},
        {"an unknown resource type", "Group", {front}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_sim->control("DELETE", "/notice-requests");
        search("door", "door-log", c.type, c.list, c.server);
        if (c.sent.isEmpty()) {
            // Gives a request that should not exist time to reach the log before its absence is
            // checked.
            orvtest::pump(300);
            EXPECT_TRUE(searches().isEmpty());
            EXPECT_EQ(0, meta()->metaDataModel()->rowCount());
            continue;
        }
        ASSERT_TRUE(orvtest::waitFor([] { return !searches().isEmpty(); }, 5000));
        EXPECT_EQ(c.sent, texts(searches().last()["guid"]));
    }
}

TEST_F(MetaDataSearch, KeywordIsEscapedAndTheEndSecondIsSearchedWhole)
{
    // The end lies 86399 seconds after the start. It is sent as (1700086399 + 1) * 1000 =
    // 1700086400000, so records within the last second still match and the window spans exactly
    // one day.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(1700086399); // 23:59:59 of a day, UTC
    search(QStringLiteral("\"hi\\there\""), "door-log", "Camera", {channel(3)}, {}, start, end);
    // Without the C++ escapes, each typed quote becomes three backslashes and a quote, and the
    // typed backslash becomes two.
    const QString escaped = QStringLiteral("\\\\\\\"hi\\\\there\\\\\\\"");
    EXPECT_EQ(escaped, meta()->smartSearchKeyWord());
    ASSERT_EQ(1, searches().size());
    const QJsonObject sent = searches().last();
    EXPECT_EQ(QStringList{escaped}, texts(sent["keyword_list"]));
    EXPECT_EQ(1700000000000, number(sent["start_time"]));
    EXPECT_EQ(1700086400000, number(sent["end_time"]));
    EXPECT_EQ(QStringList{"door-log"}, texts(sent["zudav_id"]));
    // The server found the record the operator typed.
    ASSERT_EQ(1, meta()->metaDataModel()->rowCount());
    ASSERT_TRUE(meta()->item("quote-1"));
    // The record's content comes back with its plain quotes and backslash; the escaping applies to
    // the keyword alone.
    EXPECT_EQ("say \"hi\\there\"", meta()->item("quote-1")->content().toStdString());
}

TEST_F(MetaDataSearch, PagesOfTwentyCarryTheKeywordAndSourcesOfTheFirst)
{
    EXPECT_EQ(QStringList({"All", "BOOKMARK", "GENERIC", "IVA"}), meta()->getMetaDataTypeList());
    EXPECT_EQ(4, meta()->metaDataSourceList().size());
    search("door", "All", "Camera", {channel(1), channel(2)});
    // "All": every source of every type, the types in order.
    const QStringList all{kBookmarks, "door-log", "gate-log", "iva-src"};
    EXPECT_EQ(all, meta()->queryZudavList());
    EXPECT_EQ(45, meta()->smartSearchTotalCount());
    EXPECT_EQ(20, meta()->metaDataModel()->rowCount());
    // Newest on top.
    auto top = [] { return qobject_cast<QArdunMetaDataItem*>(meta()->metaDataModel()->data(0).value<QObject*>()); };
    EXPECT_EQ("door 19 opened", top()->content().toStdString());
    // The first page brought 20 records. The next request starts at 20 and brings the count to 40;
    // the last starts at 40 and adds the remaining 5, though the limit sent is still 20.
    for (const int received : {40, 45}) {
        meta()->queryNextMetaData();
        ASSERT_TRUE(orvtest::waitFor([&] { return meta()->receivedCount() == received; }, 10000));
        const QJsonObject sent = searches().last();
        EXPECT_EQ(received == 40 ? 20 : 40, number(sent["start"]));
        EXPECT_EQ(20, number(sent["limit"]));
        EXPECT_EQ(all, texts(sent["zudav_id"]));
        EXPECT_EQ(QStringList{"door"}, texts(sent["keyword_list"]));
    }
    EXPECT_EQ(45, meta()->metaDataModel()->rowCount());
    // With 45 of 45 received, a further call must leave the number of logged requests unchanged.
    const int asked = searches().size();
    meta()->queryNextMetaData(); // received equals total
    orvtest::pump(300);
    EXPECT_EQ(asked, searches().size());

    // No types known: "All" sends no source.
    meta()->resetData();
    EXPECT_EQ(QStringList(), meta()->getMetaDataTypeList());
    search("door", "All", "Camera", {channel(1)});
    EXPECT_TRUE(texts(searches().last()["zudav_id"]).isEmpty());
}

// The repeat moves a relative window up to the present instant whatever the
// process's time zone, and keeps its length.
TEST_F(MetaDataSearch, RepeatEndsTheWindowNowInEveryTimeZone)
{
    // A null value means TZ was not set at all, which is restored by unsetting it rather than by
    // setting it empty.
    const QByteArray zone = qgetenv("TZ");
    for (const char* tz : {"UTC", "Asia/Tokyo"}) {
        SCOPED_TRACE(tz);
        qputenv("TZ", tz);
        // The C library picks up the changed TZ here; the local times built below depend on it.
        tzset();
        meta()->clearSearchParam();
        // A one-hour window that ended three days ago, so a repeat that did not move it would fail
        // the lower bound below.
        const QDateTime end = QDateTime::currentDateTime().addDays(-3);
        meta()->queryMetaData("door", end.addSecs(-3600), end, 0, "All", "door-log", false, "Camera", {channel(1)}, {});
        ASSERT_TRUE(orvtest::waitFor(finished, 10000));
        // Taken before the repeat, so the end sent must lie between this instant and the check. An
        // end shifted by Tokyo's nine hours would fall outside.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        meta()->requeryMetaData();
        ASSERT_TRUE(orvtest::waitFor(finished, 10000));
        const QJsonObject sent = searches().last();
        const qint64 sentEnd = number(sent["end_time"]);
        EXPECT_GE(sentEnd, before);
        EXPECT_LE(sentEnd, QDateTime::currentMSecsSinceEpoch());
        // One hour plus the second added to search the end second whole: 3601000 ms. As the end
        // may not pass the present, the extra second lies at the start of the window.
        EXPECT_EQ(3600000 + 1000, sentEnd - number(sent["start_time"]));
        EXPECT_EQ(QStringList{"door-log"}, texts(sent["zudav_id"]));
    }
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

TEST_F(MetaDataSearch, ScopeTreeListsWhatTheUserMaySeeAndKeepsUncheckedEntries)
{
    TreeModel* tree = meta()->getMetaDataResource();
    ASSERT_TRUE(tree);
    // Without a row this gives the group itself, with a row its child: entry(1) is the Camera
    // group, entry(1, 0) its first camera.
    auto entry = [tree](int group, int row = -1) {
        const QModelIndex parent = row < 0 ? QModelIndex() : tree->index(group, 0);
        return qobject_cast<QArdunMetaDataResource*>(tree->data(row < 0 ? group : row, Qt::DisplayRole, parent)
                                                         .value<QObject*>());
    };
    ASSERT_EQ(3, tree->rowCount());
    QStringList groups;
    for (int g = 0; g < 3; ++g)
        groups << entry(g)->resourceID();
    EXPECT_EQ(QStringList({"View", "Camera", "E-map"}), groups);
    const QModelIndex views = tree->index(0, 0), cameras = tree->index(1, 0);
    // The view of only a fisheye camera is listed here, although searching it sends no request.
    ASSERT_EQ(2, tree->rowCount(views));
    EXPECT_EQ("Fisheye only", entry(0, 0)->resourceName().toStdString()); // sorted by name
    ASSERT_EQ(4, tree->rowCount(cameras));
    // Model order, named by channel number and name.
    QArdunChannel* first = qobject_cast<QArdunChannel*>(ds()->cameraModel()->data(0).value<QObject*>());
    ASSERT_TRUE(first);
    // The channel index counts from 0 and the label from 1: index 0 named Front would read
    // "1.Front".
    EXPECT_EQ(QStringLiteral("%1.%2").arg(first->channelIndex() + 1).arg(first->channelName()),
              entry(1, 0)->resourceName());
    EXPECT_EQ("camera", entry(1, 0)->resourceType().toStdString());
    for (int g = 0; g < 3; ++g)
        EXPECT_TRUE(entry(g)->checked()) << g; // a first build checks everything
    // One unchecked camera must stay unchecked when the tree is built again, and it unchecks its
    // group but neither its sibling nor the View group.
    entry(1, 1)->setChecked(false);
    tree = meta()->getMetaDataResource();
    EXPECT_FALSE(entry(1, 1)->checked());
    EXPECT_TRUE(entry(1, 0)->checked());
    EXPECT_FALSE(entry(1)->checked()); // not every camera is
    EXPECT_TRUE(entry(0)->checked());
    EXPECT_FALSE(entry(1)->expanded());
}

// One page carrying an add, an update in place (retrive 2), a deletion
// (retrive 1) and a record without the code.
TEST_F(MetaDataSearch, PageActionsAddUpdateInPlaceAndDelete)
{
    search("gate", "gate-log", "Camera", {channel(3)});
    // The total counts the records of the answer, not the rows: after the actions are applied only
    // gate-upd and gate-new remain.
    EXPECT_EQ(5, meta()->smartSearchTotalCount());
    EXPECT_EQ(2, meta()->metaDataModel()->rowCount());
    ASSERT_TRUE(meta()->item("gate-upd"));
    EXPECT_EQ("gate opened and closed", meta()->item("gate-upd")->content().toStdString());
    EXPECT_EQ(1700030120000, meta()->item("gate-upd")->timestamp());
    EXPECT_EQ(nullptr, meta()->item("gate-del"));
    ASSERT_TRUE(meta()->item("gate-new"));
    EXPECT_EQ("Gate log", meta()->item("gate-new")->deviceName().toStdString());
    // An empty keyword is sent as one empty entry; its repeat sends none.
    search("", "gate-log", "Camera", {channel(3)});
    EXPECT_EQ(QStringList{QString()}, texts(searches().last()["keyword_list"]));
    meta()->requeryMetaData();
    ASSERT_TRUE(orvtest::waitFor(finished, 10000));
    EXPECT_EQ(QStringList(), texts(searches().last()["keyword_list"]));
    // Still two rows, not four: the repeat replaces the earlier results instead of adding to them.
    EXPECT_EQ(2, meta()->metaDataModel()->rowCount());
}

TEST_F(MetaDataSearch, LatestBookmarksAskEveryVisibleCameraForTheBookmarkSource)
{
    // A control of its own, apart from meta(), so its rows and status are read through marks.
    QArdunMetaDataControl* marks = qobject_cast<QArdunSearchManager*>(ds()->searchManager())->bookmarkControl();
    qobject_cast<QArdunSearchManager*>(ds()->searchManager())->setSearchType(QArdunSearchManager::Bookmark);
    marks->queryLatestBookmarkInMetaData();
    ASSERT_TRUE(orvtest::waitFor([marks] { return marks->searchStatus() == QArdunSearchBaseControl::Finished; }, 10000));
    ASSERT_EQ(1, searches().size());
    const QJsonObject sent = searches().last();
    // All four cameras of the scenario are asked, the fisheye one included.
    EXPECT_EQ(4, texts(sent["guid"]).size());
    EXPECT_EQ(QStringList{kBookmarks}, texts(sent["zudav_id"]));
    EXPECT_TRUE(texts(sent["keyword_list"]).isEmpty());
    EXPECT_EQ(50, number(sent["limit"]));
    EXPECT_EQ(3, marks->metaDataModel()->rowCount());
    // SetUp clears only meta(), so this control has to be cleared here.
    marks->clearSearchParam();
}

} // namespace

int main(int argc, char** argv)
{
    // The path is built from ORV_SOURCE_DIR, which must name the source root. The string stays
    // alive until the runner returns, as the runner gets only a pointer to its characters.
    const std::string scenario = qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() +
                                 "/orv_app/client/search/tests/fixtures/metadata.json";
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim);
}
