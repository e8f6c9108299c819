// search.licensePlate on the real data service signed in to the simulator's
// licence-plate server (Entrance holds 150 reads "SIM1…", Parking 40
// "SIM2…"): the checks in order with nothing sent, the plate text's keys,
// the query's scope with and without a camera, the page window over the
// control's rows with the server's total, and search.results reading the
// next page of the same control.
#include "automationdata_testsupport.h"
#include "dataservice_testsupport.h"

#include "automation_data/automationplatesearch.h"
#include "automation_data/automationsearchresults.h"
#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunchannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;

const QString kStart = QStringLiteral("1000");
const QString kEnd = QStringLiteral("4102444800000"); // 2100-01-01

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QString channelNamed(const char* name)
{
    for (auto it = ds()->channelTable().cbegin(); it != ds()->channelTable().cend(); ++it)
        if (it.value()->channelName() == QLatin1String(name))
            return it.key();
    return QString();
}

using orvtest::answerOf;
using orvtest::paramsOf;

// The plate queries the server received, oldest first, as their fields.
QList<QUrlQuery> plateQueries()
{
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/exports")))
                                .object()
                                .value("received")
                                .toObject();
    QList<QUrlQuery> out;
    for (const QJsonValue& v : all.value("nvr1").toArray())
        if (v.toObject().value("kind").toString() == "plates")
            out.append(QUrlQuery(v.toObject().value("query").toString()));
    return out;
}

QString dump(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

class Plates : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4)); }
    void SetUp() override
    {
        ASSERT_TRUE(orvtest::waitFor([] { return ds()->loginAutonomy() != nullptr; }, 10000));
        g_sim->control("DELETE", "/exports");
    }
};

TEST(PlateText, KeysInOrder)
{
    struct Case {
        QAutomationParams params;
        const char* plate;
    };
    for (const Case& c : std::vector<Case>{{paramsOf({{"plateNumber", " AB1 "}, {"plate", "CD2"}}), "AB1"},
                                           {paramsOf({{"plate", " CD2 "}}), "CD2"},
                                           {paramsOf({{"plateNumber", "   "}, {"plate", "CD2"}}), "CD2"},
                                           {paramsOf({{"licensePlate", "EF3"}}), ""},
                                           {paramsOf({}), ""}})
        EXPECT_EQ(QString::fromUtf8(c.plate), automationdata::plateTextParam(c.params)) << c.plate;
}

TEST_F(Plates, ChecksInOrderSendNothing)
{
    auto cases = orvtest::searchWindowCheckCases();
    cases.push_back({paramsOf({{"startTime", "1700000000000"},
                               {"endTime", "1700003600000"},
                               {"channelId", "00000000000000000000000000000000"}}),
                     "CHANNEL_NOT_FOUND", "No camera found with the specified channelID"});
    for (const orvtest::SearchCheckCase& c : cases) {
        const auto r = automationdata::searchLicensePlates(ds(), "p0", c.params);
        EXPECT_FALSE(r.pending) << c.message;
        EXPECT_EQ(QString::fromUtf8(c.code), r.error.code) << c.message;
        EXPECT_EQ(QString::fromUtf8(c.message), r.error.message);
    }
    orvtest::pump(200);
    EXPECT_TRUE(plateQueries().isEmpty());
    const auto none = automationdata::searchLicensePlates(nullptr, "p0", paramsOf({{"startTime", "1"}, {"endTime", "2"}}));
    EXPECT_EQ("NOT_READY", none.error.code);
    EXPECT_EQ(503, none.error.httpStatus);
    EXPECT_EQ("License plate search controller is not available", none.error.message);
}

// Without a camera the query has no scope; the control fetches 99 rows, the
// window is cut from them and the total is the server's.
TEST_F(Plates, EveryCameraPagedFromTheFetchedRows)
{
    const QJsonObject page = answerOf(automationdata::searchLicensePlates(
        ds(), "p1", paramsOf({{"startTime", kStart}, {"endTime", kEnd}, {"plate", "SIM1"}, {"offset", "95"},
                              {"limit", "10"}})));
    ASSERT_EQ("ok", page.value("status").toString()) << dump(page).toStdString();
    EXPECT_EQ("search.license-plate", page.value("operation").toString());
    EXPECT_EQ("automation/v1", page.value("apiVersion").toString());
    EXPECT_EQ("p1", page.value("requestIdEcho").toString());
    EXPECT_EQ(150, page.value("total").toInt());
    EXPECT_EQ(95, page.value("offset").toInt());
    EXPECT_EQ(10, page.value("limit").toInt());
    EXPECT_EQ(4, page.value("count").toInt());
    ASSERT_EQ(4, page.value("items").toArray().size());
    for (const QJsonValue& v : page.value("items").toArray())
        EXPECT_TRUE(v.toObject().value("content").toString().contains("SIM1") ||
                    v.toObject().value("description").toString().contains("SIM1"))
            << dump(v.toObject()).toStdString();

    const QList<QUrlQuery> queries = plateQueries();
    ASSERT_EQ(1, queries.size());
    EXPECT_EQ("SIM1", queries[0].queryItemValue("license_plate"));
    EXPECT_FALSE(queries[0].hasQueryItem("guid"));
    EXPECT_EQ(kStart, queries[0].queryItemValue("date_from"));
    EXPECT_EQ(kEnd, queries[0].queryItemValue("date_to"));

    // The next page of the same control through search.results.
    const QJsonObject next = answerOf(automationdata::fetchSearchResults(
        ds(), "p2", paramsOf({{"searchType", "license-plate"}, {"offset", "99"}, {"limit", "100"}})));
    ASSERT_EQ("ok", next.value("status").toString()) << dump(next).toStdString();
    EXPECT_EQ(51, next.value("count").toInt());
    EXPECT_EQ(150, next.value("total").toInt());
}

// One camera: the scope names it; no plate text means every plate; a limit
// of 1000 runs as 500; an offset beyond the rows gives none while the total
// stands.
TEST_F(Plates, OneCameraEveryPlateAndTheWindowsEdges)
{
    const QString parking = channelNamed("Parking");
    ASSERT_FALSE(parking.isEmpty());
    const QJsonObject page = answerOf(automationdata::searchLicensePlates(
        ds(), "p3", paramsOf({{"startTime", kStart}, {"endTime", kEnd}, {"channelID", parking}, {"plateNumber", "  "},
                              {"limit", "1000"}})));
    ASSERT_EQ("ok", page.value("status").toString()) << dump(page).toStdString();
    EXPECT_EQ(500, page.value("limit").toInt());
    EXPECT_EQ(40, page.value("count").toInt());
    EXPECT_EQ(40, page.value("total").toInt());
    for (const QJsonValue& v : page.value("items").toArray())
        EXPECT_EQ(parking, v.toObject().value("channelID").toString());
    const QList<QUrlQuery> queries = plateQueries();
    ASSERT_EQ(1, queries.size());
    EXPECT_EQ(parking, queries[0].queryItemValue("guid"));
    EXPECT_FALSE(queries[0].hasQueryItem("license_plate"));

    const QJsonObject beyond = answerOf(automationdata::searchLicensePlates(
        ds(), "p4", paramsOf({{"startTime", kStart}, {"endTime", kEnd}, {"channelId", parking}, {"offset", "40"}})));
    ASSERT_EQ("ok", beyond.value("status").toString()) << dump(beyond).toStdString();
    EXPECT_EQ(QJsonArray(), beyond.value("items").toArray());
    EXPECT_EQ(0, beyond.value("count").toInt());
    EXPECT_EQ(40, beyond.value("total").toInt());
}

// A server slower than the timeout: SEARCH_TIMEOUT once the budget is spent,
// the GUI thread turning meanwhile.
TEST_F(Plates, SlowServerTimesOut)
{
    g_sim->control("POST", "/exports", R"({"server": "nvr1", "plate_delay": 3.0})");
    const auto r = automationdata::searchLicensePlates(
        ds(), "p5", paramsOf({{"startTime", kStart}, {"endTime", kEnd}, {"timeout", "500"}}));
    ASSERT_TRUE(r.pending);
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    const QJsonObject answer = answerOf(r);
    EXPECT_TRUE(turned);
    EXPECT_EQ("SEARCH_TIMEOUT", answer.value("code").toString()) << dump(answer).toStdString();
    g_sim->control("DELETE", "/exports");
    // The late reply lands in the control; the next search starts afresh.
    ASSERT_TRUE(orvtest::waitFor(
        [] {
            return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->licensePlateControl()->searchStatus() !=
                   QArdunSearchBaseControl::Searching;
        },
        10000));
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo_lpr", g_sim);
}
