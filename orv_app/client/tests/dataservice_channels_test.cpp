// The data service's channel objects on the simulator's demo server: pushed
// channel, removed-channel and failover-removed lists rebuild them in place,
// retire vanished ones after their delays, and keep removed cameras listed.
#include "SimulatorFixture.h"
#include "dataservice_testsupport.h"
#include "appstate/globaldata.h"
#include "cardunagent.h"
#include "clienttestsupport.h"
#include "dataservice/zoltdataservice.h"
#include "serverobjects/qardunchannel.h"
#include "settings/camerasortfilterproxymodel.h"
#include "settings/listmodeltypes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace ArdunAgentData;

namespace {
// Drives the data service singleton with hand-built server notices and checks the channel table,
// the row model and the signals that result. push() fills a record and delivers it from a second
// thread; live() and removed() build the channel entries it carries; rowNames() and idOf() read
// the outcome back by name. The cases share one session, signed in once by the suite set-up
// against the simulator held here. State carries over between them: the removal case takes Lobby
// and Warehouse out of the table, so later cases look up only Parking and Entrance, and the order
// of the cases matters.
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

bool waitFor(const std::function<bool()>& cond, int ms = 10000)
{
    return orvtest::waitFor(cond, ms);
}

// Box threads deliver notices; so does this helper.
void push(int type, int action, const std::function<void(ArdunServerInfo&)>& fill)
{
    ArdunServerInfo r;
    r.notice_reason.type = type;
    r.notice_reason.action = action;
    fill(r);
    // The thread holds r by reference on this stack, so it must be joined before push() returns.
    // The join only shows that the handler has returned; channel lists take effect later, which is
    // why their callers go on to waitFor().
    std::thread([&] { ds()->OnFederateBoxDataReady(&r); }).join();
}

// The default umsid makes an ordinary camera. The full-list case passes another one for the entry
// it expects to be kept out of the table.
std::shared_ptr<ChannelInformation::ChannelObj> live(const QString& id, const QString& name,
                                                     const char* umsid = "0001000200030004")
{
    auto rec = std::make_shared<ChannelInformation::ChannelObj>();
    rec->channel_guid = id.toStdString();
    rec->channel_name = name.toStdString();
    rec->manufacturer.umsid = umsid;
    return rec;
}

// Serves both the plain removed list and the failover one; which it is depends on the field the
// caller puts it in and on the notice's action.
std::shared_ptr<ChannelInformation::RemovedChannelObj> removed(const QString& id, const QString& name)
{
    auto rec = std::make_shared<ChannelInformation::RemovedChannelObj>();
    rec->guid = id.toStdString();
    rec->displayname = name.toStdString();
    return rec;
}

QStringList rowNames()
{
    QStringList names;
    TreeModel* m = ds()->cameraModel();
    for (int i = 0; i < m->rowCount(); ++i) {
        auto* ch = qobject_cast<QArdunChannel*>(m->itemAt(i).value<QObject*>());
        // A row that holds no channel becomes "-" rather than being skipped, so the size still
        // equals the row count and a stray row shows up in a comparison.
        names << (ch ? ch->channelName() : QStringLiteral("-"));
    }
    return names;
}

// Searches the whole table, removed cameras included, and returns the first match or an empty id.
// Look the id up before a notice takes the camera out.
QString idOf(const QString& name)
{
    for (QArdunChannel* ch : ds()->channelTable()) {
        if (ch->channelName() == name)
            return ch->channelID();
    }
    return {};
}

class ChannelLists : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
        // The start-up chain's own removed-channel list (empty) has been applied.
        orvtest::pump(300);
    }
};
} // namespace

TEST_F(ChannelLists, SortedCameraListSearchesTheSessionsCameras)
{
    auto* list = qobject_cast<CameraSortFilterProxyModel*>(ds()->sortedCameraModel());
    ASSERT_NE(list, nullptr);
    list->setSortOrder(CameraSortFilterProxyModel::NameAscending);
    // The capital A also matches a small one: Lobby is the one demo camera without the letter, so
    // three of the four remain.
    list->setFilterText(QStringLiteral("A"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->data(list->index(i), Qt::DisplayRole).toString();
    EXPECT_EQ(names, (QStringList{"Entrance", "Parking", "Warehouse"}));
    // The proxy belongs to the shared service, so the filter and the order set here must not leak
    // into later cases.
    list->setFilterText(QString());
    list->setSortOrder(CameraSortFilterProxyModel::ByIndexAscending);
}

TEST_F(ChannelLists, RemovedCamerasStayListedUntilTheServerForgetsThem)
{
    ZoltDataService* s = ds();
    const QString lobby = idOf(QStringLiteral("Lobby"));
    ASSERT_FALSE(lobby.isEmpty());
    EXPECT_EQ(s->getActiveChannelCount(), 4);
    int most = 0;
    for (QArdunChannel* ch : s->channelTable())
        most = std::max(most, ch->channelIndex());
    // The value is one past the highest index in use, not that index itself.
    EXPECT_EQ(s->getMaxChannelIndex(), most + 1);
    QStringList sorted = s->channelTable().keys();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(s->getChannelIdList(), sorted);

    QSignalSpy added(s, &ZoltDataService::removeChannelAdded);
    QSignalSpy deleted(s, &ZoltDataService::removeChannelDeleted);
    QSignalSpy removedChanged(s, &ZoltDataService::cameraRemovedChanged);
    QSignalSpy modelChanged(s, &ZoltDataService::cameraModelChanged);
    const QString gone = QStringLiteral("00000000-0000-0000-0000-00000000a001");
    // The list is captured by value, so the returned filler owns its entries.
    auto list = [&](std::vector<std::shared_ptr<ChannelInformation::RemovedChannelObj>> l) {
        return [l](ArdunServerInfo& r) { r.channel_information.removed_channel_list = l; };
    };
    // The two entries take different paths: Lobby is in the table and is only marked removed,
    // while the unknown id gets a new channel and is the one announced by removeChannelAdded. Four
    // rows become five, and four active cameras become three.
    push(ZoltDataService::Removed_Channel_List, 0, list({removed(lobby, "Lobby"), removed(gone, "Old gate")}));
    ASSERT_TRUE(waitFor([&] { return removedChanged.count() == 1; }));
    EXPECT_TRUE(s->getChannel(lobby)->isRemoved());
    ASSERT_NE(s->getChannel(gone), nullptr);
    EXPECT_TRUE(s->getChannel(gone)->isRemoved());
    EXPECT_FALSE(s->getChannel(gone)->isFailoverRemovedCh());
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).toString(), gone);
    EXPECT_EQ(modelChanged.count(), 1);
    EXPECT_EQ(rowNames().size(), 5); // removed cameras keep (or get) a row
    EXPECT_EQ(s->getActiveChannelCount(), 3);
    int liveMost = 0;
    for (QArdunChannel* ch : s->channelTable())
        if (!ch->isRemoved())
            liveMost = std::max(liveMost, ch->channelIndex());
    EXPECT_EQ(s->getMaxChannelIndex(), liveMost + 1); // removed cameras do not count
    EXPECT_FALSE(s->getChannelIdList().contains(lobby));

    // The same list again: announced, nothing changed.
    push(ZoltDataService::Removed_Channel_List, 0, list({removed(lobby, "Lobby"), removed(gone, "Old gate")}));
    // Waiting for the second announcement proves the list was handled; otherwise the unchanged
    // model count below could pass merely by being read too early.
    ASSERT_TRUE(waitFor([&] { return removedChanged.count() == 2; }));
    EXPECT_EQ(modelChanged.count(), 1);

    // A full channel list without the removed cameras and without Warehouse,
    // with a placeholder: the removed ones are not stale, Warehouse is.
    QPointer<QArdunChannel> warehouse = s->getChannel(idOf(QStringLiteral("Warehouse")));
    // The QPointer turns null when the object is deleted, which lets the case tell leaving the
    // table from being destroyed.
    ASSERT_TRUE(warehouse);
    QSignalSpy warehouseRemoved(warehouse.data(), &QArdunChannel::removed);
    const QString placeholder = QStringLiteral("00000000-0000-0000-0000-00000000b001");
    push(ZoltDataService::Channel_List, 0, [&](ArdunServerInfo& r) {
        // Parking comes before Entrance, against name order, so the row check below can tell list
        // order from sorting.
        r.channel_information.channel_list = {live(idOf("Parking"), "Parking"), live(idOf("Entrance"), "Entrance"),
                                              live(placeholder, "Nothing", "0000000000000000")};
    });
    ASSERT_TRUE(waitFor([&] { return modelChanged.count() == 2; }));
    EXPECT_EQ(s->getChannel(placeholder), nullptr);
    // Reads the id through the retired object, so this has to come before the wait for its
    // deletion.
    EXPECT_EQ(s->getChannel(warehouse->channelID()), nullptr); // out of the table at once
    EXPECT_TRUE(warehouse);                                    // deleted 1 s later
    EXPECT_EQ(warehouseRemoved.count(), 0);
    ASSERT_TRUE(waitFor([&] { return warehouse.isNull(); }, 5000));
    // Rows follow the list's order; removed cameras after them.
    const QStringList rows = rowNames();
    // Two listed cameras plus the two removed ones. The order of the removed pair is left open.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.mid(0, 2), (QStringList{"Parking", "Entrance"}));
    EXPECT_TRUE(s->getChannel(lobby) && s->getChannel(gone));

    // An empty removed list: both go for good, 3 s later.
    QPointer<QArdunChannel> lobbyObject = s->getChannel(lobby);
    push(ZoltDataService::Removed_Channel_List, 0, list({}));
    ASSERT_TRUE(waitFor([&] { return deleted.count() == 2; }));
    EXPECT_EQ(s->getChannel(lobby), nullptr);
    EXPECT_EQ(rowNames(), (QStringList{"Parking", "Entrance"}));
    EXPECT_TRUE(lobbyObject);
    ASSERT_TRUE(waitFor([&] { return lobbyObject.isNull(); }, 8000));
}

TEST_F(ChannelLists, FailoverRemovalsAreAppliedOnceAfterTheBurst)
{
    ZoltDataService* s = ds();
    QSignalSpy added(s, &ZoltDataService::removeChannelAdded);
    QSignalSpy removedChanged(s, &ZoltDataService::cameraRemovedChanged);
    const int before = int(removedChanged.count());
    const QString a = QStringLiteral("00000000-0000-0000-0000-00000000c001");
    const QString b = QStringLiteral("00000000-0000-0000-0000-00000000c002");
    QElapsedTimer t;
    t.start();
    for (const QString& id : {a, b}) {
        // Same notice type as a plain removed list, but with another action and the entries in
        // failover_channel_list. Each notice carries one camera, so seeing both added shows that
        // the second adds to the pending ones instead of replacing them.
        push(ZoltDataService::Removed_Channel_List, 24001,
             [&](ArdunServerInfo& r) { r.channel_information.failover_channel_list = {removed(id, "Spare cam")}; });
    }
    ASSERT_TRUE(waitFor([&] { return added.count() == 2; }, 10000));
    EXPECT_GE(t.elapsed(), 900); // the 1000 ms timer, restarted by the second notice
    // One change signal for two cameras: the burst is applied as a single batch.
    EXPECT_EQ(removedChanged.count(), before + 1);
    ASSERT_NE(s->getChannel(a), nullptr);
    EXPECT_TRUE(s->getChannel(a)->isFailoverRemovedCh());
    EXPECT_TRUE(s->getChannel(b)->isRemoved());
}

TEST_F(ChannelLists, TakeOverNoticesDecideWhoServesAServer)
{
    ZoltDataService* s = ds();
    const QString camera = idOf(QStringLiteral("Entrance"));
    AutonomyConnectInfo own;
    ASSERT_TRUE(s->getAutonomyInfoByChannelID(camera, own));
    // Takeovers are keyed by the server's lid, or by its serverKey when the lid is empty; the
    // notices below must use the same key to match.
    const QString active = QString::fromStdString(own.lid.empty() ? own.serverKey : own.lid);
    const QString other = QStringLiteral("active-2");
    const bool wasReady = s->spareDataReady();
    // The spare-data notice makes the state ready once.
    s->setSpareDataReady(false);
    QSignalSpy ready(s, &ZoltDataService::spareDataReadyChanged);
    s->onNotifyFailoverSpareDataReady();
    s->onNotifyFailoverSpareDataReady();
    EXPECT_TRUE(s->spareDataReady());
    EXPECT_EQ(1, ready.count());
    // The spare's notice: it takes over (1) or hands back (0) one server.
    auto notice = [&](const QString& activeId, int type) {
        // The spare is the same in every notice; only the active server and the direction vary.
        // The hand-back step below depends on that.
        push(ZoltDataService::Failover, 11000, [&](ArdunServerInfo& r) {
            r.failover_takeover.type = type;
            r.failover_takeover.spare_autonomy_id = "spare-1";
            r.failover_takeover.spare_server_ipaddr = "10.0.0.9";
            r.failover_takeover.spare_server_port = 443;
            r.failover_takeover.active_autonomy_id = activeId.toStdString();
        });
    };
    EXPECT_FALSE(s->isAutomonyTookover(active));
    EXPECT_FALSE(s->isAnyAutomonyTookover());
    EXPECT_EQ(QString(), s->getTookoverSpareNameByChannelID(camera));

    // No wait is needed here: unlike the channel lists, a takeover is visible as soon as push()
    // returns.
    notice(active, 1);
    EXPECT_TRUE(s->isAutomonyTookover(active));
    EXPECT_TRUE(s->isAnyAutomonyTookover());
    // The spare's name is what the session box knows of that server; a
    // direct session knows its one server.
    EXPECT_EQ(QString::fromStdString(own.name), s->getTookoverSpareNameByChannelID(camera));
    EXPECT_EQ(s->getTookoverSpareName(active), s->getTookoverSpareNameByChannelID(camera));
    EXPECT_EQ(nullptr, s->getSpareAutonomyByChannelID(camera)); // a direct session has no failover

    // The same spare goes on to a second server and then hands that one
    // back: it stands by again, so neither server counts as taken over,
    // though the first pairing is still recorded.
    notice(other, 1);
    notice(other, 0);
    // An entry in the table is therefore no proof of a takeover; ask isAutomonyTookover() instead.
    EXPECT_TRUE(s->takeoverTable().contains(active));
    EXPECT_FALSE(s->isAutomonyTookover(active));
    EXPECT_FALSE(s->isAutomonyTookover(other));
    EXPECT_FALSE(s->isAnyAutomonyTookover());
    notice(active, 0);
    EXPECT_EQ(QString(), s->getTookoverSpareName(active));
    s->setSpareDataReady(wasReady);
    orvtest::pump(100);
}

TEST_F(ChannelLists, ACamerasServicesAreThoseOfItsServer)
{
    ZoltDataService* s = ds();
    const QString camera = idOf(QStringLiteral("Parking"));
    // An empty capability asks for the service and function alone, so it is supported for
    // file_export but not for an unknown service. A named capability must exist as well:
    // export_file passes, no_such fails.
    struct Case {
        const char *service, *function, *capability;
        bool supported;
    };
    // A direct session asks the login server, whatever the camera.
    for (const Case& c :
         {Case{"file_export", "server_export_svc", "export_file", true},
          Case{"file_export", "server_export_svc", "", true},
          Case{"file_export", "server_export_svc", "no_such", false}, Case{"no_such", "cmd", "", false}}) {
        EXPECT_EQ(c.supported, s->isServiceSupported(c.service, c.function, c.capability)) << c.service;
        EXPECT_EQ(c.supported, s->isServiceSupportedByChannelID(camera, c.service, c.function, c.capability))
            << c.service << "/" << c.capability;
        // Even an unknown camera id gets the login server's answer rather than a plain false.
        EXPECT_EQ(c.supported, s->isServiceSupportedByChannelID("no-such-camera", c.service, c.function, c.capability));
    }
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
