// The failover state of a Center session: the data service signed in to the
// simulator's Center, whose failover group has rs3 guarded by spare1. The
// group status names the spare, a failover switched on moves rs3 to it (the
// Center's take-over notice), the Center's history gives the periods that
// the calendar and timeline asks hand to the spare, and the release hands rs3
// back. Edge cases of the tables run on the same session through the slots
// the box's signals reach.
#include "dataservice_testsupport.h"

#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "sessionbox/cfederatebox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ArdunAgentData;

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
const QString kRs3 = QStringLiteral("7a1e0000-0000-4000-8000-0000000000a3");
const QString kSpare = QStringLiteral("7a1e0000-0000-4000-8000-0000000000a9");

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

using orvtest::waitFor;

QString cameraNamed(const QString& name)
{
    for (QArdunChannel* ch : ds()->channelTable())
        if (ch->channelName() == name)
            return ch->channelID();
    return {};
}

// Notice requests of one type the simulator's servers received.
int noticeRequests(int type)
{
    const QJsonArray all =
        QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/notice-requests"))).array();
    int n = 0;
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        const QJsonObject reason = o.value("body").toObject().value("server").toObject().value("notice_reason").toObject();
        n += (reason.isEmpty() ? o.value("type").toInt(-1) : reason.value("type").toInt(-1)) == type;
    }
    return n;
}

int historyRequests()
{
    const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(g_sim->control("GET", "/requests"))).array();
    int n = 0;
    for (const QJsonValue& v : all)
        n += v.toObject().value("path").toString().contains(QStringLiteral("/failover/get_history"));
    return n;
}

class Failover : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZoltDataService* s = ds();
        s->setSessionFlags(true, false, false);
        IFederateBox* box = s->createFederateBox(7);
        ASSERT_NE(nullptr, box);
        ASSERT_EQ(0u, box->Init(0, "localhost", g_sim->httpsPort("center1"), "", 1, "admin", "admin", 0, "", ""));
        ASSERT_EQ(0u, box->SetNotify(s));
        auto login = std::make_shared<AuthLoginData>();
        ASSERT_EQ(0u, box->AuthLogin(s->nextRequestId(), false, true, login));
        s->setIp(QStringLiteral("localhost"));
        s->setUsername(QStringLiteral("admin"));
        s->setSessionId(QString::fromStdString(login->auth_sid));
        ASSERT_EQ(0u, s->run(false));
        ASSERT_TRUE(waitFor([&] { return s->quickDataReady() && s->channelTable().size() == 6; }, 30000))
            << s->channelTable().size() << " cameras";
        ASSERT_TRUE(s->isSupportFailover());
    }
    static void TearDownTestSuite()
    {
        g_sim->control("POST", "/failover", R"({"active":"rs3","on":false})");
        ds()->stop();
    }
};

} // namespace

TEST_F(Failover, TakeOverMovesAServerToItsSpareAndItsHistoryToTheSparesAsks)
{
    ZoltDataService* s = ds();
    const QString lobby = cameraNamed(QStringLiteral("Lobby"));
    const QString gate = cameraNamed(QStringLiteral("Gate"));
    ASSERT_FALSE(lobby.isEmpty());
    // The group status: spare1 stands by, nobody is taken over.
    ASSERT_TRUE(waitFor([&] { return s->spareDataReady() && s->spareTable().contains(kSpare); }, 20000));
    ASSERT_TRUE(s->lastFailoverGroupStatus());
    EXPECT_EQ(1u, s->lastFailoverGroupStatus()->group_status.size());
    EXPECT_FALSE(s->spareTable().value(kSpare).takingOver);
    EXPECT_TRUE(s->takeoverTable().isEmpty());
    EXPECT_FALSE(s->isAnyAutomonyTookover());
    EXPECT_FALSE(s->isChannelTookover(lobby));

    QSignalSpy takeover(s, &ZoltDataService::takeoverNotify);
    g_sim->control("POST", "/failover", R"({"active":"rs3","on":true})");
    // The tables change on the pool; the notice reaches the GUI thread after.
    ASSERT_TRUE(waitFor([&] { return s->isChannelTookover(lobby); }, 20000));
    EXPECT_TRUE(waitFor([&] { return takeover.count() >= 1; }, 10000));
    EXPECT_TRUE(s->isAutomonyTookover(kRs3));
    EXPECT_EQ(kSpare, s->takeoverTable().value(kRs3));
    EXPECT_FALSE(s->isChannelTookover(gate)) << "rs1 is in no group";
    AutonomyConnectInfo spare;
    ASSERT_TRUE(s->getSpareAutonomyInfoByChannelID(lobby, spare));
    EXPECT_EQ(kSpare.toStdString(), spare.extraText3);
    EXPECT_EQ(QString::fromStdString(spare.name), s->getTookoverSpareNameByChannelID(lobby));
    FailoverHistoryEntry now;
    ASSERT_TRUE(s->getSpareInfoByChannelID(lobby, QDateTime::currentMSecsSinceEpoch(), now));
    EXPECT_EQ(kSpare.toStdString(), now.spare_autonomy_id);
    EXPECT_FALSE(s->getSpareInfoByChannelID(gate, QDateTime::currentMSecsSinceEpoch(), now));

    // The calendar asks the Center for rs3's periods; the open one is kept
    // under rs3 and the window asked, and handed to the spare's calendar.
    const qint64 t = QDateTime::currentMSecsSinceEpoch();
    const int historyBefore = historyRequests();
    const int calendarsBefore = noticeRequests(ZoltDataService::Calendar_list);
    EXPECT_FALSE(s->queryFailoverCalendarInfo(QStringLiteral("no-such-camera"), t - 3600000, t + 3600000));
    ASSERT_TRUE(s->queryFailoverCalendarInfo(lobby, t - 86400000, t + 86400000));
    const std::pair<qint64, qint64> window{(t - 86400000) / 1000, (t + 86400000) / 1000};
    auto periodsOf = [&] {
        const auto history = s->failoverHistory();
        const auto server = history.find(kRs3);
        if (server == history.end() || !server->second.count(window))
            return std::vector<FailoverHistoryEntry>{};
        return server->second.at(window);
    };
    ASSERT_TRUE(waitFor([&] { return !periodsOf().empty(); }, 20000));
    EXPECT_GT(historyRequests(), historyBefore);
    ASSERT_EQ(1u, periodsOf().size());
    const FailoverHistoryEntry period = periodsOf().front();
    EXPECT_TRUE(period.takeover);
    EXPECT_EQ(kSpare.toStdString(), period.spare_autonomy_id);
    EXPECT_TRUE(waitFor([&] { return noticeRequests(ZoltDataService::Calendar_list) > calendarsBefore; }, 20000))
        << "the spare is asked for its calendar";

    // A timeline window wholly inside the open period still asks the spare
    // for it: the period and the current spare, two items in one ask.
    const int timelinesBefore = noticeRequests(ZoltDataService::Timeline_List);
    s->querySpareTimelineList(lobby, period.start_time * 1000 + 1000, period.start_time * 1000 + 61000, false);
    EXPECT_TRUE(waitFor([&] { return noticeRequests(ZoltDataService::Timeline_List) >= timelinesBefore + 2; }, 20000))
        << noticeRequests(ZoltDataService::Timeline_List) - timelinesBefore;

    // Released: rs3 is its own server again.
    g_sim->control("POST", "/failover", R"({"active":"rs3","on":false})");
    ASSERT_TRUE(waitFor([&] { return !s->isChannelTookover(lobby); }, 20000));
    EXPECT_FALSE(s->isAnyAutomonyTookover());
    EXPECT_FALSE(s->getSpareAutonomyInfoByChannelID(lobby, spare));
}

// The group status's own rules, through the slot the box's signal reaches:
// a spare that protects no server makes no take-over entry, a server whose
// spare stands by is not taken over, and a status that comes once the state
// is known changes nothing.
TEST_F(Failover, GroupStatusRules)
{
    ZoltDataService* s = ds();
    ASSERT_TRUE(waitFor([&] { return s->spareDataReady(); }, 20000));
    auto status = std::make_shared<FailOverGroup>();
    status->success = true;
    FailoverGroupEntry g;
    g.group_id = 7;
    g.group_enabled = true;
    FailoverServerEntry idle, standing, serving;
    idle.autonomy_id = "spare-idle";
    standing.autonomy_id = "spare-standing";
    standing.peer_autonomy_id = "active-standing";
    serving.autonomy_id = "spare-serving";
    serving.takeover = true;
    serving.peer_autonomy_id = "active-served";
    g.spare_server_list = {idle, standing, serving};
    status->group_status = {g};

    // Known already: ignored.
    const auto before = s->spareTable();
    s->onQueryFailoverGroupStatusCompleted(status);
    EXPECT_EQ(before.keys(), s->spareTable().keys());

    s->setSpareDataReady(false);
    QSignalSpy ready(s, &ZoltDataService::spareDataReadyChanged);
    s->onQueryFailoverGroupStatusCompleted(status);
    EXPECT_TRUE(s->spareDataReady());
    EXPECT_EQ(1, ready.count());
    const auto spares = s->spareTable();
    EXPECT_EQ((QStringList{"spare-idle", "spare-serving", "spare-standing"}), spares.keys());
    const auto pairs = s->takeoverTable();
    EXPECT_EQ((QStringList{"active-served", "active-standing"}), pairs.keys());
    EXPECT_TRUE(s->isAutomonyTookover(QStringLiteral("active-served")));
    EXPECT_FALSE(s->isAutomonyTookover(QStringLiteral("active-standing")));
    // The window of a fresh spare entry is the minute around now.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_NEAR(double(now - 30), double(spares.value("spare-serving").windowStart), 5.0);
    EXPECT_EQ(60, spares.value("spare-serving").windowEnd - spares.value("spare-serving").windowStart);
    EXPECT_EQ(s->lastFailoverGroupStatus(), status);

    // Back to the Center's own groups for the cases after this one.
    s->setSpareDataReady(false);
    s->onNotifyFailoverStatus(2);
    EXPECT_TRUE(waitFor([&] { return s->spareDataReady() && s->spareTable().contains(kSpare); }, 20000));
}

// History answers keep take-over periods only, per server and window; a time
// on a period's edge belongs to it; the three-day window is local dates.
TEST_F(Failover, HistoryPeriodsAndTheTimelineWindow)
{
    ZoltDataService* s = ds();
    const QString lobby = cameraNamed(QStringLiteral("Lobby"));
    auto answer = std::make_shared<FailoverHistroyData>();
    answer->success = true;
    answer->active_autonomy_id = kRs3.toStdString();
    answer->query_start_time = 1000;
    answer->query_end_time = 9000;
    FailoverHistoryEntry kept, notTaken;
    kept.takeover = true;
    kept.spare_autonomy_id = kSpare.toStdString();
    kept.start_time = 2000;
    kept.end_time = 3000;
    notTaken = kept;
    notTaken.takeover = false;
    notTaken.start_time = 5000;
    notTaken.end_time = 6000;
    answer->history_list = {kept, notTaken};
    s->onQueryFailOverHistoryCompleted(answer);
    const auto periods = s->failoverHistory().at(kRs3).at({1000, 9000});
    ASSERT_EQ(1u, periods.size());
    EXPECT_EQ(2000, periods.front().start_time);

    struct Row {
        qint64 atSec;
        bool found;
    };
    for (const Row& r : {Row{2000, true}, Row{3000, true}, Row{2500, true}, Row{1999, false}, Row{5500, false}}) {
        FailoverHistoryEntry out;
        EXPECT_EQ(r.found, s->getSpareInfoByChannelID(lobby, r.atSec * 1000, out)) << r.atSec;
    }
    // An empty answer keeps what was there.
    answer->history_list.clear();
    s->onQueryFailOverHistoryCompleted(answer);
    EXPECT_EQ(1u, s->failoverHistory().at(kRs3).at({1000, 9000}).size());

    s->resetFailoverHistoryRange();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(QDateTime(today.addDays(-1), QTime(0, 0)).toMSecsSinceEpoch(), s->lastQueryStartMSec());
    EXPECT_EQ(QDateTime(today.addDays(1), QTime(23, 59, 59)).toMSecsSinceEpoch(), s->lastQueryEndMSec());
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "center", g_sim);
}
