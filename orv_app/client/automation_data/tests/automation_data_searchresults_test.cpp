// search.results over the real search controls of the data service signed
// in to the simulator's demo server: the item builders as tables (windows,
// rows without an item, the face time window), the checks in order, each
// search kind reading its own control's model, a control still searching
// answered once it finishes (the GUI thread free meanwhile), a control left
// timed out and one still searching at the deadline.
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"

#include "automation_data/automationsearchresults.h"
#include "search/qardunfacesearchcontrol.h"
#include "search/qardunsearchcontrols.h"
#include "settings/treemodel.h"

#include <QTimer>

#include <optional>

namespace {

using namespace automationdata;
using orvtest::answerOf;
using orvtest::paramsOf;

// main hands this to runDataServiceTests, and SetUpTestSuite dereferences it for the port, so it
// has to hold a simulator before the first SearchResults test starts. The SearchResultPages tests
// build their own models and never touch it.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

// Callers dereference the result directly. qobject_cast gives null for an object of another type,
// so the tests rely on the service's search manager being a QArdunSearchManager.
QArdunSearchManager* manager()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager());
}

// An item without a guid adds an empty string instead of being dropped, so comparing the list
// checks the number of items and their order as well as their identity.
QStringList guids(const QJsonArray& items)
{
    QStringList out;
    for (const QJsonValue& v : items)
        out << v.toObject().value("guid").toString();
    return out;
}

// A face result as the builders read it: its properties.
QObject* faceRow(QObject* parent, const char* guid, qint64 t)
{
    // The parent deletes the row. The names set below need no declared Q_PROPERTY: setProperty
    // creates dynamic properties on a plain QObject, which a builder can read back by name.
    auto* o = new QObject(parent);
    o->setProperty("guid", guid);
    o->setProperty("channelID", "ch");
    o->setProperty("timestamp", t);
    o->setProperty("userName", "Ann");
    o->setProperty("confidence", 87);
    o->setProperty("registered", true);
    return o;
}

TEST(SearchResultPages, MetaDataWindows)
{
    QObject owner;
    // Declared after owner and so destroyed before it; the model never outlives the items its rows
    // point to.
    TreeModel model(QStringList{"item"}, nullptr);
    for (int i = 0; i < 4; ++i)
        model.insertRow(model.rowCount(), QVariant::fromValue<QObject*>(new QArdunMetaDataItem(
                                              QString("g%1").arg(i), "ch", "Cam", "Camera", "motion", 1000 + i, "d", &owner)));
    // A fifth row holding an invalid QVariant. It counts as a row of the model but must yield no
    // item, which is why the 0,50 case below expects four guids and not five.
    model.insertRow(model.rowCount(), QVariant()); // a row without an item
    struct Case {
        int offset, limit;
        QStringList expected;
    };
    // The window is cut to the rows there are: 3,5 reaches row 3 and the empty row 4, leaving g3,
    // and offset 5 equals the row count, leaving nothing. A negative offset counts as 0, so -2,1
    // still gives g0, and a negative limit gives no items.
    for (const Case& c : std::vector<Case>{{0, 50, {"g0", "g1", "g2", "g3"}}, {1, 2, {"g1", "g2"}}, {3, 5, {"g3"}},
                                           {5, 5, {}}, {-2, 1, {"g0"}}, {0, -1, {}}})
        EXPECT_EQ(c.expected, guids(metaDataModelPage(&model, c.offset, c.limit))) << c.offset << "," << c.limit;
    // Offset 2 picks the row built with i = 2, hence the timestamp 1000 + 2. Its guid comes out
    // under id as well as under the guid key that guids() reads.
    const QJsonObject item = metaDataModelPage(&model, 2, 1)[0].toObject();
    EXPECT_EQ("g2", item.value("id").toString());
    EXPECT_EQ("ch", item.value("channelID").toString());
    EXPECT_EQ(1002, item.value("timestamp").toInteger());
    EXPECT_EQ("Cam", item.value("deviceName").toString());
    EXPECT_EQ("Camera", item.value("deviceType").toString());
    EXPECT_EQ("motion", item.value("content").toString());
    // Only checked for being filled, so the test does not depend on how the time is formatted.
    EXPECT_FALSE(item.value("timeText").toString().isEmpty());
    EXPECT_TRUE(metaDataModelPage(nullptr, 0, 5).isEmpty());
}

TEST(SearchResultPages, FaceWindowsAndTimeBounds)
{
    QObject owner;
    TreeModel model(QStringList{"item"}, nullptr);
    // The times run 100, 200, 300, 400, 500 for f0 to f4, so f1 and f3 lie exactly on the 200..400
    // bounds used below. Both count as inside, and the offset is counted among the matching rows:
    // f1, f2, f3 match, skipping one leaves f2, f3. Counted over all rows, it would have skipped
    // f0 and kept f1.
    for (int i = 0; i < 5; ++i)
        model.insertRow(model.rowCount(),
                        QVariant::fromValue<QObject*>(faceRow(&owner, qPrintable(QString("f%1").arg(i)), 100 * (i + 1))));
    EXPECT_EQ((QStringList{"f1", "f2"}), guids(faceResultItemsToJson(&model, 1, 2)));
    // Within 200..400, the first of them skipped.
    EXPECT_EQ((QStringList{"f2", "f3"}), guids(faceResultItemsToJson(&model, 1, 10, 200, 400)));
    // Bounds of 0 and 0 mean no time limit; taken literally they would shut out f0, whose time is
    // 100.
    EXPECT_EQ((QStringList{"f0"}), guids(faceResultItemsToJson(&model, 0, 1, 0, 0)));
    const QJsonObject item = faceResultItemsToJson(&model, 0, 1)[0].toObject();
    EXPECT_EQ("f0", item.value("id").toString());
    EXPECT_EQ("Ann", item.value("userName").toString());
    EXPECT_EQ(87, item.value("confidence").toInt());
    EXPECT_TRUE(item.value("registered").toBool());
    // faceRow sets none of these properties, yet the keys must still be present in the item.
    for (const char* key : {"userKey", "providerID", "strangerID", "resultID", "description", "timeText"})
        EXPECT_TRUE(item.contains(key)) << key;
}

class SearchResults : public ::testing::Test {
protected:
    // Runs once for the suite, so the session and the controls behind manager() are shared by its
    // tests, and whatever one test leaves in them is seen by the next unless TearDown resets it.
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void TearDown() override
    {
        // A control left Searching would keep the next test's call waiting, and one left at
        // Timeout would answer it with SEARCH_TIMEOUT.
        for (QArdunSearchBaseControl* c : std::initializer_list<QArdunSearchBaseControl*>{
                 manager()->metaDataControl(), manager()->bookmarkControl(), manager()->faceSearchControl(),
                 manager()->licensePlateControl()})
            c->setSearchStatus(QArdunSearchBaseControl::NotStart);
        // No test here adds license plate rows, so three models are cleared while four statuses
        // are reset.
        manager()->metaDataControl()->metaDataModel()->clear();
        manager()->bookmarkControl()->metaDataModel()->clear();
        manager()->faceSearchControl()->faceSearchModel()->clear();
    }
    // The rows read back in reverse: prefix m with n = 3 adds m0, m1, m2, and the control then
    // holds m2, m1, m0.
    static void addRows(QArdunMetaDataControl* c, const QString& prefix, int n)
    {
        for (int i = 0; i < n; ++i)
            c->addMetaData(prefix + QString::number(i), "ch", "Cam", "Camera", "c", 1000 + i, "d");
    }
};

TEST_F(SearchResults, ChecksInOrder)
{
    struct Case {
        QAutomationParams params;
        const char* code;
        const char* message;
    };
    // A searchType of blanks counts as missing. Offset -1 is refused here although the item
    // builder would take it as 0, and limit 0 is refused while a limit that is too high is merely
    // lowered.
    for (const Case& c : std::vector<Case>{
             {paramsOf({{"searchType", "  "}}), "MISSING_PARAMETER", "Missing required parameter: searchType"},
             {paramsOf({{"searchType", "plate"}, {"timeout", "30001"}}), "INVALID_ARGUMENT", ""},
             {paramsOf({{"searchType", "plate"}, {"offset", "-1"}}), "INVALID_ARGUMENT", ""},
             {paramsOf({{"searchType", "plate"}, {"limit", "0"}}), "INVALID_ARGUMENT", ""},
             {paramsOf({{"searchType", "plate"}}), "INVALID_ARGUMENT", "Unsupported searchType"}}) {
        const QJsonObject answer = answerOf(fetchSearchResults(ds(), "r", c.params));
        EXPECT_EQ(QString::fromUtf8(c.code), answer.value("code").toString()) << c.message;
        // An empty message in the table means that only the code and the HTTP status are compared.
        if (*c.message) {
            EXPECT_EQ(QString::fromUtf8(c.message), answer.value("message").toString());
        }
        EXPECT_EQ(400, answer.value("httpStatus").toInt());
    }
}

// Each kind reads its own control; the type is echoed as sent (trimmed,
// lower case), the limit lowered to 500; a finished control answers at once.
TEST_F(SearchResults, EachKindReadsItsControl)
{
    addRows(manager()->metaDataControl(), "m", 3);
    addRows(manager()->bookmarkControl(), "b", 2);
    QObject owner;
    manager()->faceSearchControl()->faceSearchModel()->insertRow(0, QVariant::fromValue<QObject*>(faceRow(&owner, "f", 5)));
    manager()->metaDataControl()->setSearchStatus(QArdunSearchBaseControl::Finished);

    const auto r = fetchSearchResults(ds(), "req", paramsOf({{"searchType", " Event "}, {"offset", "1"}, {"limit", "1000"}}));
    ASSERT_FALSE(r.pending) << "nothing to wait for";
    const QJsonObject event = answerOf(r);
    ASSERT_EQ("ok", event.value("status").toString()) << QJsonDocument(event).toJson().toStdString();
    EXPECT_EQ("search.next-page", event.value("operation").toString());
    EXPECT_EQ("req", event.value("requestIdEcho").toString());
    EXPECT_EQ("event", event.value("searchType").toString());
    EXPECT_EQ(500, event.value("limit").toInt());
    EXPECT_EQ(1, event.value("offset").toInt());
    // The control holds m2, m1, m0; offset 1 skips m2, so count is the size of this page, not of
    // the whole result.
    EXPECT_EQ(2, event.value("count").toInt());
    // Compared with the control's own counter, not with the three rows added by hand.
    EXPECT_EQ(manager()->metaDataControl()->smartSearchTotalCount(), event.value("total").toInt());
    // The newest row first, as the control holds them.
    EXPECT_EQ((QStringList{"m1", "m0"}), guids(event.value("items").toArray()));

    EXPECT_EQ((QStringList{"b1", "b0"}),
              guids(answerOf(fetchSearchResults(ds(), "r", paramsOf({{"searchType", "bookmark"}}))).value("items").toArray()));
    EXPECT_EQ((QStringList{"f"}),
              guids(answerOf(fetchSearchResults(ds(), "r", paramsOf({{"searchType", "face-by-photo"}}))).value("items").toArray()));
    // A search without results is still answered ok, with a count of 0.
    const QJsonObject plates = answerOf(fetchSearchResults(ds(), "r", paramsOf({{"searchType", "licenseplate"}})));
    EXPECT_EQ("ok", plates.value("status").toString());
    EXPECT_EQ(0, plates.value("count").toInt());
    // metadata reads the same control as event. Offset 3 equals its number of rows, so the page is
    // empty.
    const QJsonObject beyond =
        answerOf(fetchSearchResults(ds(), "r", paramsOf({{"searchType", "metadata"}, {"offset", "3"}})));
    EXPECT_EQ(0, beyond.value("count").toInt());
    EXPECT_TRUE(beyond.value("items").toArray().isEmpty());
}

// A control still searching: the call is pending, the event loop runs, and
// the answer holds the rows that arrived before the search finished.
TEST_F(SearchResults, SearchingControlAnsweredOnceFinished)
{
    QArdunMetaDataControl* c = manager()->metaDataControl();
    // Set before the call, since a control that is not searching would not hold the answer back
    // for the late rows.
    c->setSearchStatus(QArdunSearchBaseControl::Searching);
    const auto r = fetchSearchResults(ds(), "r", paramsOf({{"searchType", "metadata"}}));
    ASSERT_TRUE(r.pending);
    // The timer fires only if this thread's event loop runs while answerOf waits; a blocked thread
    // would leave the control Searching. The rows go in before the status changes, because
    // Finished is what releases the answer.
    QTimer::singleShot(50, c, [c] {
        addRows(c, "late", 2);
        c->setSearchStatus(QArdunSearchBaseControl::Finished);
    });
    const QJsonObject answer = answerOf(r, 10000);
    ASSERT_EQ("ok", answer.value("status").toString());
    EXPECT_EQ((QStringList{"late1", "late0"}), guids(answer.value("items").toArray()));
}

TEST_F(SearchResults, TimedOutOrStillSearching)
{
    QArdunMetaDataControl* c = manager()->metaDataControl();
    // The control has already given up, so its status alone decides the answer.
    c->setSearchStatus(QArdunSearchBaseControl::Timeout);
    const QJsonObject timedOut = answerOf(fetchSearchResults(ds(), "r", paramsOf({{"searchType", "event"}})));
    EXPECT_EQ("SEARCH_TIMEOUT", timedOut.value("code").toString());
    EXPECT_EQ("Search request timed out", timedOut.value("message").toString());
    EXPECT_EQ(504, timedOut.value("httpStatus").toInt());

    // Nothing finishes this search, so only the request's own timeout of 200 can end the wait. The
    // code is the same as above; the message tells the two cases apart.
    c->setSearchStatus(QArdunSearchBaseControl::Searching);
    const QJsonObject late =
        answerOf(fetchSearchResults(ds(), "r", paramsOf({{"searchType", "event"}, {"timeout", "200"}})), 10000);
    EXPECT_EQ("SEARCH_TIMEOUT", late.value("code").toString());
    EXPECT_EQ("Search request did not complete before timeout", late.value("message").toString());
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
