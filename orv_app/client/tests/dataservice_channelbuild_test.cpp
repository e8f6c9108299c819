// The channel objects of a long channel list are made a few per turn of the
// event loop: the model rows, the objects and the signals come out as they do
// when the whole list is made in one pass, notices that came meanwhile are
// applied after the last batch, and a logout during the build leaves nothing.
#include "dataservice_testsupport.h"

#include "serverobjects/qardunchannel.h"
#include "settings/treemodel.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <thread>

using namespace ArdunAgentData;

namespace {
std::unique_ptr<orvsim::Simulator> g_sim;

ZoltDataService* ds()
{
    return ZoltDataService::instance();
}

void push(int type, int action, const std::function<void(ArdunServerInfo&)>& fill)
{
    ArdunServerInfo r;
    r.notice_reason.type = type;
    r.notice_reason.action = action;
    fill(r);
    std::thread([&] { ds()->OnFederateBoxDataReady(&r); }).join();
}

QString channelId(int server, int camera)
{
    return QStringLiteral("00000000-0000-0000-%1-%2")
        .arg(server, 4, 10, QLatin1Char('0'))
        .arg(camera, 12, 10, QLatin1Char('0'));
}

// Cameras `first`.. of every server; a camera's name tells its server.
ChannelObjList serverChannels(int servers, int cameras, int first = 1)
{
    ChannelObjList list;
    for (int s = 1; s <= servers; ++s)
        for (int c = first; c < first + cameras; ++c) {
            auto rec = std::make_shared<ChannelInformation::ChannelObj>();
            rec->channel_guid = channelId(s, c).toStdString();
            rec->channel_name = QStringLiteral("s%1-c%2").arg(s).arg(c).toStdString();
            rec->federation_id = QStringLiteral("srv%1").arg(s).toStdString();
            rec->manufacturer.umsid = "0001000200030004";
            list.push_back(rec);
        }
    return list;
}

QStringList modelRows()
{
    QStringList rows;
    TreeModel* m = ds()->cameraModel();
    for (int i = 0; i < m->rowCount(); ++i) {
        auto* ch = qobject_cast<QArdunChannel*>(m->itemAt(i).value<QObject*>());
        rows << (ch ? ch->channelID() + "=" + ch->channelName() + (ch->isRemoved() ? "(removed)" : "") : "-");
    }
    return rows;
}

struct Outcome {
    QStringList events;
    QStringList rows;
    QStringList table;
    bool batched = false;
};

// Two channel lists, the second changed (each server's first camera gone,
// one more added, a camera renamed) with a removed-channel list pushed right
// behind it; what the data service emits and holds afterwards.
Outcome build(int servers, int cameras, int batch)
{
    ZoltDataService* s = ds();
    s->setChannelBuildBatch(batch);
    Outcome out;
    QObject watcher;
    QObject::connect(s, &ZoltDataService::cameraAdded, &watcher, [&](const QString& id) {
        // The first new camera asks whether the build still runs on the
        // event loop's next turn: only a batched build does.
        if (!out.events.contains("model") && !out.events.join(' ').contains("added"))
            QMetaObject::invokeMethod(
                &watcher, [&] { out.batched = s->channelBuildPending(); }, Qt::QueuedConnection);
        out.events << "added " + id;
    });
    QObject::connect(s, &ZoltDataService::cameraModelChanged, &watcher, [&] { out.events << "model"; });
    QObject::connect(s, &ZoltDataService::removeChannelAdded, &watcher,
                     [&](const QString& id) { out.events << "removed " + id; });
    QObject::connect(s, &ZoltDataService::cameraRemovedChanged, &watcher, [&] { out.events << "removedChanged"; });

    push(ZoltDataService::Channel_List, 0,
         [&](ArdunServerInfo& r) { r.channel_information.channel_list = serverChannels(servers, cameras); });
    EXPECT_TRUE(orvtest::waitFor([&] { return !s->channelBuildPending() && out.events.contains("model"); }, 10000));
    out.events << "-- second list";
    ChannelObjList second = serverChannels(servers, cameras, 2);
    second.front()->channel_name = "renamed";
    push(ZoltDataService::Channel_List, 0, [&](ArdunServerInfo& r) { r.channel_information.channel_list = second; });
    push(ZoltDataService::Removed_Channel_List, 0, [&](ArdunServerInfo& r) {
        auto gone = std::make_shared<ChannelInformation::RemovedChannelObj>();
        gone->guid = channelId(1, 1).toStdString();
        gone->displayname = "s1-c1";
        auto forgotten = std::make_shared<ChannelInformation::RemovedChannelObj>();
        forgotten->guid = channelId(99, 1).toStdString();
        forgotten->displayname = "old";
        r.channel_information.removed_channel_list = {gone, forgotten};
    });
    EXPECT_TRUE(
        orvtest::waitFor([&] { return !s->channelBuildPending() && out.events.contains("removedChanged"); }, 10000));
    orvtest::pump(50);
    out.rows = modelRows();
    for (QArdunChannel* ch : s->channelTable())
        out.table << ch->channelID() + "=" + ch->channelName();
    s->logout();
    orvtest::pump(0);
    s->setChannelBuildBatch(ZoltDataService::kChannelBuildBatch);
    return out;
}

class ChannelBuild : public ::testing::TestWithParam<std::pair<int, int>> {};

} // namespace

TEST_P(ChannelBuild, BatchesGiveTheRowsObjectsAndSignalsOfOnePass)
{
    const auto [servers, cameras] = GetParam();
    const Outcome whole = build(servers, cameras, 1 << 20);
    const Outcome batched = build(servers, cameras, 2);
    EXPECT_FALSE(whole.batched);
    EXPECT_EQ(batched.batched, servers * cameras > 2);
    EXPECT_EQ(batched.events, whole.events);
    EXPECT_EQ(batched.rows, whole.rows);
    EXPECT_EQ(batched.table, whole.table);
    // Each server's cameras from the second on, the first one of the first
    // server kept as a removed camera, and the removed list's unknown camera.
    EXPECT_EQ(whole.rows.size(), servers * cameras + 2);
    EXPECT_TRUE(whole.rows.contains(channelId(1, 1) + "=s1-c1(removed)"));
    EXPECT_TRUE(whole.rows.contains(channelId(99, 1) + "=old(removed)"));
}

INSTANTIATE_TEST_SUITE_P(ServersByCameras, ChannelBuild,
                         ::testing::Values(std::make_pair(1, 1), std::make_pair(1, 5), std::make_pair(3, 4),
                                           std::make_pair(8, 7)));

TEST(ChannelBuildLogout, ALogoutDuringTheBuildLeavesNothingBehind)
{
    ZoltDataService* s = ds();
    s->setChannelBuildBatch(3);
    QStringList added;
    QList<QPointer<QArdunChannel>> made;
    bool pendingAtLogout = false;
    qsizetype addedAtLogout = -1;
    QObject watcher;
    QObject::connect(s, &ZoltDataService::cameraAdded, &watcher, [&](const QString& id) {
        added << id;
        made << s->channelTable().value(id);
        // Between the first batch and the second.
        if (added.size() == 3)
            QMetaObject::invokeMethod(
                &watcher,
                [&] {
                    pendingAtLogout = s->channelBuildPending();
                    addedAtLogout = added.size();
                    s->logout();
                },
                Qt::QueuedConnection);
    });
    push(ZoltDataService::Channel_List, 0,
         [](ArdunServerInfo& r) { r.channel_information.channel_list = serverChannels(4, 6); });
    ASSERT_TRUE(orvtest::waitFor([&] { return addedAtLogout >= 0; }, 5000));
    orvtest::pump(200);
    EXPECT_TRUE(pendingAtLogout);
    EXPECT_EQ(addedAtLogout, 3);
    EXPECT_EQ(added.size(), addedAtLogout);
    EXPECT_FALSE(s->channelBuildPending());
    EXPECT_TRUE(s->channelTable().isEmpty());
    EXPECT_EQ(s->cameraModel()->rowCount(), 0);
    EXPECT_TRUE(orvtest::waitFor(
        [&] { return std::all_of(made.begin(), made.end(), [](const auto& p) { return p.isNull(); }); }, 5000));
    s->setChannelBuildBatch(ZoltDataService::kChannelBuildBatch);
}

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, "demo", g_sim);
}
