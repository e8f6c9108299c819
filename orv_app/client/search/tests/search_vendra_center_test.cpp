// The logistics-box search in a Center session (the Center scenario with both
// of its first two servers offering the logistics service): both servers are
// asked, their answers merged into one list (counts added, a line per server),
// the others not asked; the column names carry the server key asked.
#include "dataservice_testsupport.h"
#include "vendrarequests_testsupport.h"
#include "search/qardunsearchcontrols.h"
#include "search/qardunvendrametadata.h"
#include "serverautonomy/qardunautonomy.h"
#include "sessionbox/ifederatebox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The one test follows a search from its request to its result: it seeds boxes on three servers,
// searches through the data service's control, then compares the simulator's request log with the
// control's counts and model. After that it puts the same question straight to the session box and
// last asks for column names. Control and simulator are shared by these steps, so their order
// matters: both sessions must be up and the log emptied before the search.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

QArdunVendraMetaDataControl* vd()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager())->vdMetaDataControl();
}

// The server's key is also the zudav_name, so a row in the model tells which server it came from.
// Channel guids are built from the arguments: rs2, B1 and two channels give rs2-B1-0 and rs2-B1-1.
QJsonObject box(const QString& server, const QString& no, int channels)
{
    QJsonArray list;
    for (int c = 0; c < channels; ++c)
        list.append(QJsonObject{{"guid", QString("%1-%2-%3").arg(server, no).arg(c)}, {"name", "Dock"}});
    return QJsonObject{{"server", server},       {"logisbox_no", no}, {"picking_time_utc", 1700000000},
                       {"zudav_name", server},   {"goods_name", "G"}, {"channel_guid_list", list}};
}

// The servers asked for a search (not for columns).
QStringList serversAsked()
{
    QStringList out;
    // A column request has "act" in its query and is passed over. Each search adds its server
    // again, so one asked twice would show up twice.
    for (const QJsonValue& v : orvtest::logisticsRequests(*g_sim))
        if (!v.toObject().value("query").toObject().contains("act"))
            out << v.toObject().value("server").toString();
    out.sort();
    return out;
}

} // namespace

TEST(CenterVendra, BothLogisticsServersAnswerOneMergedList)
{
    ASSERT_TRUE(orvtest::signInDataServiceToCenter(g_sim->httpsPort("center1")));
    // The center's own object is not counted, only servers that already have a session id. Two are
    // needed because the search is expected to reach two.
    ASSERT_TRUE(orvtest::waitFor(
        [] {
            int sessions = 0;
            for (QArdunAutonomy* a : ds()->autonomyObjects())
                sessions += a->type() != QArdunAutonomy::ORVCenter && !a->sid().isEmpty();
            return sessions >= 2;
        },
        30000));
    // rs1 and rs2 hold 2 + 3 = 5 boxes on 1 + 1 + 2 + 1 + 1 = 6 channels. Had rs3 been asked as
    // well, the counts would be 6 and 7.
    const QJsonArray boxes{box("rs1", "A1", 1), box("rs1", "A2", 1), box("rs2", "B1", 2), box("rs2", "B2", 1),
                           box("rs2", "B3", 1), box("rs3", "C1", 1)};
    g_sim->control("POST", "/agent-ops",
                   QJsonDocument(QJsonObject{{"logistics", boxes}}).toJson(QJsonDocument::Compact).toStdString());
    g_sim->control("DELETE", "/requests");

    vd()->clearSearchParam();
    // No codes, zero times and the all-time flag leave the search unfiltered.
    vd()->queryMetaData("", "", "", "", "", "", QDateTime::fromSecsSinceEpoch(0), QDateTime::fromSecsSinceEpoch(0), -1,
                        false, true, false);
    ASSERT_TRUE(orvtest::waitFor([] { return !vd()->requestPending(); }, 20000));
    EXPECT_EQ(QArdunSearchBaseControl::Finished, vd()->searchStatus());
    EXPECT_EQ((QStringList{"rs1", "rs2"}), serversAsked()) << "rs3 does not offer the service";
    EXPECT_EQ(5, vd()->smartSearchTotalCount());
    EXPECT_EQ(5, vd()->receivedCount());
    EXPECT_EQ(6, vd()->resultCount()); // B1 on two channels
    QSet<QString> servers;
    for (int r = 0; r < vd()->metaDataModel()->rowCount(); ++r)
        servers.insert(qobject_cast<QArdunVdMetaDataItem*>(vd()->metaDataModel()->data(r).value<QObject*>())->zudav_name());
    EXPECT_EQ((QSet<QString>{"rs1", "rs2"}), servers);

    // The box's merged answer itself: a line per server.
    auto query = std::make_shared<ArdunAgentData::AiVendraQueryData>();
    // The limit lies above the five boxes, so query_count can equal total_count.
    query->max_results = 50;
    auto answer = std::make_shared<ArdunAgentData::AiVendraResponseData>();
    // The call fills the answer before it returns, so the fields are read without waiting.
    ASSERT_EQ(0u, ds()->federateBox()->AiVendraQuery(ds()->nextRequestId(), query, answer));
    EXPECT_EQ(0, answer->ret_code);
    EXPECT_EQ(5, answer->total_count);
    EXPECT_EQ(5, answer->query_count);
    EXPECT_EQ(2, std::count(answer->mesg.begin(), answer->mesg.end(), ';')) << answer->mesg;
    EXPECT_NE(std::string::npos, answer->mesg.find("lid:7a1e0000-0000-4000-8000-0000000000a1 ret: 0 ;")) << answer->mesg;

    // Columns asked with a server key come back under it.
    vd()->resetColumns();
    ASSERT_TRUE(vd()->queryMetaDataColumn("7a1e0000-0000-4000-8000-0000000000a2"));
    // The reset dropped any names held before, so ready can only turn true through this answer.
    ASSERT_TRUE(orvtest::waitFor([] { return vd()->columnNameReady(); }, 10000));
    EXPECT_EQ("Box number", vd()->getColumnName("7a1e0000-0000-4000-8000-0000000000a2", "logisbox_no").toStdString());
}

int main(int argc, char** argv)
{
    const std::string scenario = qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() +
                                 "/orv_app/client/search/tests/fixtures/vendra_center.json";
    // The path is kept in a named string because c_str() must stay valid while the runner uses it.
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim);
}
