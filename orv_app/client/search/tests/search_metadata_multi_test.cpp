// The metadata search in the local multi-server mode: two simulator servers
// (nvr1 with Front and Back and three door records, nvr2 with Dock and two)
// are the members of one login profile, and one search scope holds the
// cameras of both. Each member is asked for its own cameras; each answer
// reaches the metadata control once, the page of the server shown becomes
// its results and the other server's page stays in that server's own store.
#include "panel_testsupport.h"
#include "localmulti_testsupport.h"
#include "metadatarequests_testsupport.h"
#include "search/qardunsearchcontrols.h"
#include "serverobjects/qardunchannel.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace paneltest;

QArdunSearchManager* manager()
{
    return qobject_cast<QArdunSearchManager*>(ds()->searchManager());
}

QArdunMetaDataControl* meta()
{
    return manager()->metaDataControl();
}

// The member that owns the camera named `camera`.
QString memberOf(const char* camera)
{
    for (QArdunChannel* ch : ds()->channelTable())
        if (ch->channelName() == QLatin1String(camera))
            if (QObject* server = ds()->getAutonomyByChannelID(ch->channelID()))
                return server->property("guid").toString();
    return QString();
}

QStringList allChannels()
{
    QStringList out;
    for (QArdunChannel* ch : ds()->channelTable())
        out << ch->channelID();
    return out;
}

// The records and the total kept in `server`'s store.
std::pair<QStringList, int> stored(const QString& server)
{
    QMutexLocker lock(&meta()->mutex());
    const auto store = meta()->metaDataTypesFor(server);
    QStringList ids;
    for (const auto& r : store->metadata_list)
        if (r)
            ids << QString::fromStdString(r->oid);
    return {ids, store->count};
}

::testing::AssertionResult enterMultiServerMode(orvsim::Simulator& sim)
{
    return orvtest::enterLocalMultiServerMode(sim, "Metadata", {"nvr1", "nvr2"});
}

TEST(MultiServerMetaDataSearch, EachMembersPageReachesItsOwnStoreOnce)
{
    const QString first = memberOf("Front");
    const QString second = memberOf("Dock");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NE(first, second);
    manager()->setSearchType(QArdunSearchManager::MetaDataSearch);
    meta()->setCurrentAutonomyGUID(first);
    meta()->clearSearchParam();
    g_sim->control("DELETE", "/notice-requests");
    meta()->queryMetaData("door", {}, {}, 0, QStringLiteral("All"), QStringLiteral("door-log"), true,
                          QStringLiteral("Camera"), allChannels(), first);
    ASSERT_TRUE(orvtest::waitFor([] { return meta()->metaDataModel()->rowCount() == 3; }, 15000))
        << "rows: " << meta()->metaDataModel()->rowCount();
    // The other member's page lands in its own store, with its own total.
    ASSERT_TRUE(orvtest::waitFor([&] { return stored(second).first.size() == 2; }, 10000))
        << stored(second).first.join(',').toStdString();
    EXPECT_EQ(QStringList({"nvr2-door-0", "nvr2-door-1"}), stored(second).first);
    EXPECT_EQ(2, stored(second).second);
    orvtest::pump(300);
    // Counted once: a second delivery of a page would show up here.
    EXPECT_EQ(3, meta()->metaDataModel()->rowCount());
    EXPECT_EQ(3, meta()->smartSearchTotalCount());
    EXPECT_TRUE(stored(first).first.isEmpty());
    EXPECT_EQ(QArdunSearchBaseControl::Finished, meta()->searchStatus());
    for (const char* id : {"nvr1-door-0", "nvr1-door-1", "nvr1-door-2"})
        EXPECT_TRUE(meta()->item(id)) << id;
    EXPECT_FALSE(meta()->item("nvr2-door-0"));
    // Each server was asked once, for its own cameras only.
    const QList<QJsonObject> sent = orvtest::metaDataSearchInputs(*g_sim);
    ASSERT_EQ(2, sent.size());
    int cameras = 0;
    for (const QJsonObject& s : sent)
        cameras += s["guid"].toArray().size();
    EXPECT_EQ(3, cameras);
    meta()->clearSearchParam();
}

} // namespace

int main(int argc, char** argv)
{
    static const std::string scenario = qEnvironmentVariable("ORV_SOURCE_DIR").toStdString() +
                                        "/orv_app/client/search/tests/fixtures/metadata_multi.json";
    orvtest::PanelSession session;
    session.name = "search_metadata_multi_test";
    session.scenario = scenario.c_str();
    session.signIn = enterMultiServerMode;
    session.ready = [] { return ds()->channelTable().size() == 3 && !memberOf("Dock").isEmpty(); };
    session.readyMs = 30000;
    session.arrived = [] { return std::to_string(ds()->channelTable().size()) + " cameras"; };
    session.testsNeedReady = true;
    return orvtest::runPanelTests(argc, argv, g_program, g_sim, session);
}
