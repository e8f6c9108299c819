// The event tab in the local multi-server mode, offscreen: the simulator's
// demo server is the server list's one member. Until a server is chosen
// nothing is asked and "Search" is off; the "Server Selection" list offers
// the member by name and address, and choosing it asks its own log with its
// own session.
#include "eventlog_testsupport.h"
#include "panel_testsupport.h"
#include "localmulti_testsupport.h"
#include "serverautonomy/qardunautonomy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace paneltest;

QJsonArray requests()
{
    return eventLogRequests(*g_sim);
}

QArdunAutonomy* member()
{
    for (QArdunAutonomy* a : ds()->autonomyObjects())
        if (!a->guid().isEmpty() && a->type() != QArdunAutonomy::ORVCenter)
            return a;
    return nullptr;
}

// The server list of a new login profile holds the demo server; the data
// service enters the local multi-server mode with it.
::testing::AssertionResult enterMultiServerMode(orvsim::Simulator& sim)
{
    return orvtest::enterLocalMultiServerMode(sim, "Events", {"nvr1"});
}

TEST(MultiServerEventTab, NothingIsAskedUntilAServerIsChosen)
{
    QmlWarnings warnings;
    g_sim->control("DELETE", "/event-log");
    QQmlComponent c(g_program.engine(), QUrl(QStringLiteral("qrc:/EventSearchTab.qml")));
    std::unique_ptr<QObject> tab(c.create());
    ASSERT_TRUE(tab) << c.errorString().toStdString();
    orvtest::evalIn(tab.get(), "searchCooldownMs = 0; timelineMode = false");
    EXPECT_TRUE(tab->property("multiServer").toBool());
    EXPECT_FALSE(tab->property("searchEnabled").toBool());
    EXPECT_FALSE(orvtest::evalIn(tab.get(), "search()").toBool());
    orvtest::pump(300);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(orvtest::evalIn(tab.get(), "pageItems.length").toInt(), 0);

    QArdunAutonomy* a = member();
    ASSERT_TRUE(a);
    EXPECT_EQ(orvtest::evalIn(tab.get(), "serverChoices.map(function(s) { return s.id }).join(';')").toString(),
              a->guid());
    EXPECT_TRUE(orvtest::evalIn(tab.get(), "serverChoices[0].text").toString().endsWith(")"));
    orvtest::evalIn(tab.get(), "chooseServer(serverChoices[0].id)");
    ASSERT_TRUE(orvtest::waitFor([&] { return requests().size() == 1 && !tab->property("searching").toBool(); }, 10000));
    EXPECT_TRUE(tab->property("searchEnabled").toBool());
    // The member's own session (the server refuses a request without a live
    // one), the scenario's default events: one a camera.
    const QString query = requests().at(0).toObject().value("query").toString();
    EXPECT_TRUE(query.startsWith("sid=") && query.contains("&sort_field=time&dir=DESC")) << query.toStdString();
    EXPECT_FALSE(tab->property("failed").toBool());
    EXPECT_EQ(tab->property("totalItems").toInt(), 4);
}

} // namespace

int main(int argc, char** argv)
{
    orvtest::PanelSession session;
    session.name = "search_eventtab_multi_test";
    session.scenario = "demo";
    session.signIn = enterMultiServerMode;
    session.ready = [] { return ds()->channelTable().size() == 4 && member() != nullptr; };
    session.readyMs = 30000;
    session.arrived = [] { return std::to_string(ds()->channelTable().size()) + " cameras"; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
