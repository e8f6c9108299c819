// Access rights in single-server, Center and local multi-server sessions:
// administrator standing, show lists with revocation, per-server free rights,
// channel rights created, updated and dropped, and the update methods.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunguardserverinfo.h"
#include "serverobjects_testsupport.h"

using Record = ArdunAgentData::AccessRightObj;
using Entry = Record::ChannelRightUnit;

namespace {

class RightsHost : public sotest::ScriptedHost {
public:
    // Looks up in two steps, for example "A1" to "S1" and then the flags of S1. If either step
    // finds nothing the result is false and *out is left untouched.
    bool serverOfChannel(const QString& channelId, ServerAccess* out) const override
    {
        auto it = channelServer.find(channelId);
        if (it == channelServer.end())
            return false;
        return serverById(it->second, out);
    }
    bool serverById(const QString& id, ServerAccess* out) const override
    {
        auto it = servers.find(id);
        if (it == servers.end())
            return false;
        *out = it->second;
        return true;
    }
    QStringList serverIds() const override
    {
        QStringList ids;
        // The ids come out sorted, since std::map iterates in key order, whatever order a test
        // filled the map in.
        for (const auto& [id, s] : servers)
            ids << id;
        return ids;
    }
    bool viewDataReady() const override { return ready; }
    bool emapDataReady() const override { return ready; }
    // One flag stands for both view and e-map readiness, and the signal goes out on each call,
    // even when the value stays the same.
    void setReady(bool on)
    {
        ready = on;
        emit dataReadyChanged();
    }
    std::map<QString, QString> channelServer;
    std::map<QString, ServerAccess> servers;
    bool ready = false;
};

// Playback comes before video in the arguments. Rights not set here, such as export_ and bookmark,
// keep the defaults of the record type.
Entry entry(const char* id, bool playback = true, bool video = true)
{
    Entry e;
    e.channel_guid = id;
    e.playback = playback;
    e.video = video;
    return e;
}

Record::ResourceRightUnit shown(const char* id, bool on = true)
{
    return {id, on};
}

} // namespace

TEST(AccessRight, SingleServerAdminAndCameras)
{
    RightsHost host;
    QArdunAccessRight rights;
    Record r;
    r.group_list = {"users", "administrators"};
    r.view_management = true;
    r.channel_right_list = {entry("CH1", false), entry("CH2", true)};
    QSignalSpy admin(&rights, &QArdunAccessRight::isAdminGroupChanged);
    rights.applyAccessRight(&r);
    EXPECT_TRUE(rights.isAdminGroup());
    EXPECT_TRUE(rights.removedChannelRight());
    EXPECT_TRUE(rights.viewManagementRight());
    EXPECT_TRUE(rights.hasAnyPlaybackRight());
    EXPECT_EQ(admin.count(), 1);
    // CH1 is listed with playback off, so hasAnyPlaybackRight above owes its true to CH2 alone.
    ASSERT_TRUE(rights.getArdunChannelRight("CH1"));
    EXPECT_FALSE(rights.getArdunChannelRight("CH1")->playbackRight());
    EXPECT_EQ(rights.getArdunChannelRight("UNLISTED"), rights.fullRight()); // administrators see all

    // Local multi-server mode reads the flags its own way.
    host.localMulti = true;
    // No record is applied between the mode switch and these checks, so the getters must consult
    // the host at call time. Caching their answers when a record arrives would break this.
    EXPECT_FALSE(rights.isAdminGroup());
    EXPECT_FALSE(rights.channelManagementRight());
    EXPECT_TRUE(rights.emapManagementRight());
    EXPECT_TRUE(rights.viewShowRight(""));
    host.localMulti = false;
    EXPECT_FALSE(rights.viewShowRight(""));
    EXPECT_TRUE(rights.emapShowRight(""));

    // A camera the next record drops is gone at once and deleted a second later.
    QPointer<QArdunChannelRight> ch1 = rights.getArdunChannelRight("CH1");
    // Leaving the administrators group matters here: while it was listed, a camera missing from
    // the record got fullRight, as UNLISTED did above, and not nullptr.
    r.group_list = {"users"};
    r.channel_right_list = {entry("CH2", false)};
    rights.applyAccessRight(&r);
    EXPECT_EQ(rights.getArdunChannelRight("CH1"), nullptr);
    EXPECT_FALSE(rights.hasAnyPlaybackRight());
    EXPECT_TRUE(ch1);
    // The macro keeps processing events while it waits, which the delayed deletion needs. Three
    // seconds leave room for the delay of one second.
    QTRY_VERIFY_WITH_TIMEOUT(ch1.isNull(), 3000);
}

TEST(AccessRight, ShowListsRevocationAfterInitialisation)
{
    RightsHost host;
    QArdunAccessRight rights;
    Record r;
    r.view_right_list = {shown("V1"), shown("V2")};
    r.emap_right_list = {shown("E1")};
    r.username_list = {"bob"};
    r.final_updater_name = "admin";
    rights.applyAccessRight(&r);
    // A record alone does not make the rights initialised; the host must also report its view and
    // e-map data ready.
    EXPECT_FALSE(rights.isInitialized());
    host.setReady(true);
    EXPECT_TRUE(rights.isInitialized());

    // The spies are created after initialisation, so they count just what the second record causes
    // by comparison with the first.
    QSignalSpy view(&rights, &QArdunAccessRight::viewShowRightChanged),
        someView(&rights, &QArdunAccessRight::someViewShowRightChanged),
        query(&rights, &QArdunAccessRight::needQueryView), emap(&rights, &QArdunAccessRight::emapShowRightChanged),
        notice(&rights, &QArdunAccessRight::accessRightDataChanged);
    r.view_right_list = {shown("V1"), shown("V3")}; // V2 revoked, V3 new
    r.emap_right_list = {};                         // E1 revoked
    rights.applyAccessRight(&r);
    EXPECT_TRUE(rights.viewShowRight("V1"));
    EXPECT_FALSE(rights.viewShowRight("V2"));
    EXPECT_TRUE(rights.viewShowRight("V3"));
    EXPECT_FALSE(rights.emapShowRight("E1"));
    QStringList ids;
    for (const auto& args : view)
        ids << args.at(0).toString();
    // V1 is in both records and raises nothing. The newly granted V3 is reported before the
    // revoked V2, and the single-id signals are followed up by one someViewShowRightChanged for
    // the whole record.
    EXPECT_EQ(ids, QStringList({"V3", "V2"}));
    EXPECT_EQ(emap.count(), 1);
    EXPECT_EQ(someView.count(), 1);
    EXPECT_EQ(query.count(), 1);
    EXPECT_EQ(notice.count(), 1); // changed by someone else

    // Changes by the signed-in user raise no notice.
    r.final_updater_name = "bob";
    r.view_right_list = {shown("V1")};
    rights.applyAccessRight(&r);
    EXPECT_EQ(notice.count(), 1);

    QSignalSpy order(&rights, &QArdunAccessRight::someViewShowRightChanged);
    // Without the third argument the show right changes but someViewShowRightChanged stays silent;
    // passing true raises it.
    rights.updateViewShowRight("V9", true);
    EXPECT_EQ(order.count(), 0);
    rights.updateViewShowRight("V9", false, true);
    EXPECT_EQ(order.count(), 1);
    EXPECT_FALSE(rights.viewShowRight("V9"));
}

TEST(AccessRight, CenterServers)
{
    RightsHost host;
    host.federate = true;
    // The flags are positional. S1 alone has the first one set, and it is the one server here
    // whose camera resolves to its own entry below; the other two resolve to the shared right
    // objects.
    host.servers = {{"S1", {"S1", true, false, false, false}},
                    {"S2", {"S2", false, true, false, false}},
                    {"S3", {"S3", false, false, false, false}}};
    host.channelServer = {{"A1", "S1"}, {"B1", "S2"}, {"C1", "S3"}};
    QArdunAccessRight rights;
    Record r;
    // The single "viewer" role has no effect on fullRight at first, but decides it after the
    // second record below.
    r.privilege_list = {"viewer"};
    Record::AutonomyRightUnit s1{"S1", "one", true, {entry("A1")}, true, false, false};
    Record::AutonomyRightUnit s2{"S2", "two", false, {entry("B1")}, false, true, true};
    Record::AutonomyRightUnit s3{"S3", "three", true, {entry("C1", true, false)}, false, false, false};
    r.autonomy_right_list = {s1, s2, s3};
    QSignalSpy servers(&rights, &QArdunAccessRight::autonomyRightChanged);
    rights.applyAccessRight(&r);
    EXPECT_EQ(servers.count(), 1);
    // Three outcomes of one lookup: A1 gets its own object, while B1 and C1 are answered with
    // shared objects, so pointer equality tells which rule applied.
    EXPECT_EQ(rights.getArdunChannelRight("A1")->parentServerLid(), "S1"); // central: own entry
    EXPECT_EQ(rights.getArdunChannelRight("B1"), rights.liveOnlyRight());  // not central, live only
    EXPECT_TRUE(rights.hasAnyAutonomyCameraRight("S2"));
    EXPECT_TRUE(rights.isAutonomyLiveviewOnly("S2"));
    EXPECT_TRUE(rights.isChennelFromCentralized("A1"));
    EXPECT_TRUE(rights.autonomyRightByChID("A1"));
    EXPECT_FALSE(rights.autonomyRightByChID("B1"));
    // With live-view-only information present, fullRight keeps all rights.
    EXPECT_TRUE(rights.fullRight()->exportRight());
    EXPECT_EQ(rights.getArdunChannelRight("C1"), rights.fullRight()); // not central, whole permission

    EXPECT_TRUE(rights.getChannelManagementRightByChannelID("A1"));
    EXPECT_FALSE(rights.getChannelManagementRightByChannelID("UNKNOWN"));
    EXPECT_TRUE(rights.hasAnyLogManagementRight()); // S2
    // S2 still grants log management in its record, but a Center session answers from the
    // property, so clearing that is enough to turn the result for B1 to false.
    rights.setLogManagementRight(false);
    EXPECT_FALSE(rights.getLogManagementRightByChannelID("B1")); // Center: the property

    // Revoked servers: the next record drops S1 and takes S3's permission.
    s3.permission = false;
    s2.liveview_only_given = false;
    r.autonomy_right_list = {s2, s3};
    rights.applyAccessRight(&r);
    EXPECT_EQ(servers.count(), 2);
    EXPECT_FALSE(rights.autonomyRight("S1"));
    EXPECT_FALSE(rights.autonomyRight("S3"));
    // The entry for A1 came from S1, so it goes along with that server.
    EXPECT_EQ(rights.getArdunChannelRight("A1"), nullptr);
    // Without live-view-only information a lone "viewer" role makes fullRight live only.
    EXPECT_TRUE(rights.fullRight()->videoRight());
    EXPECT_FALSE(rights.fullRight()->playbackRight());
}

TEST(AccessRight, LocalMultiServerAndCameraUpdate)
{
    RightsHost host;
    host.localMulti = true;
    host.servers = {{"L1", {"L1", false, true, true, false}}};
    host.channelServer = {{"CH1", "L1"}};
    QArdunAccessRight rights;
    Record r;
    Entry e = entry("CH1");
    // Export and bookmark start withheld, so that the camera update further down can show that it
    // leaves them alone.
    e.export_ = false;
    e.bookmark = false;
    r.channel_right_list = {e};
    rights.applyAccessRight(&r);
    EXPECT_TRUE(rights.getLogManagementRightByChannelID("CH1"));
    EXPECT_TRUE(rights.isAdminRoleOrGroupByChannelID("CH1"));
    // CH9 has no entry in channelServer, so no server's standing can be found for it and the
    // answer is false.
    EXPECT_FALSE(rights.isAdminRoleOrGroupByChannelID("CH9"));
    EXPECT_FALSE(rights.getChannelManagementRightByChannelID("CH1"));

    QArdunChannelRight* right = rights.getArdunChannelRight("CH1");
    ASSERT_TRUE(right);
    QSignalSpy some(&rights, &QArdunAccessRight::someChannelRightChanged),
        ptz(right, &QArdunChannelRight::ptzRightChanged);
    // The four flags turn PTZ and audio off. Export and bookmark are not among them and keep their
    // earlier value, false.
    rights.updateCameraRight("CH1", true, false, true, false);
    EXPECT_FALSE(right->ptzRight());
    EXPECT_FALSE(right->audioRight());
    EXPECT_FALSE(right->exportRight()); // kept, not granted
    EXPECT_FALSE(right->bookmarkRight());
    EXPECT_EQ(ptz.count(), 1);
    EXPECT_EQ(some.count(), 1);
    // An unknown camera id is ignored: someChannelRightChanged is not raised, and the count stays
    // at 1.
    rights.updateCameraRight("NONE", true, true, true, true);
    EXPECT_EQ(some.count(), 1);

    // The return value is a mask of the rights that changed, not of those granted. Audio, PTZ,
    // export and bookmark were off and are now on; the other four were already on, so their bits
    // are missing.
    EXPECT_EQ(right->setRights(true, true, true, true, true, true, true, true),
              uint(QArdunChannelRight::AudioBit | QArdunChannelRight::PtzBit | QArdunChannelRight::ExportBit |
                   QArdunChannelRight::BookmarkBit));
    rights.reset();
    EXPECT_EQ(rights.getArdunChannelRight("CH1"), nullptr);
}

TEST(GuardServerInfo, UpdateAndClear)
{
    QArdunGuardServerInfo guard;
    ArdunAgentData::SystemInformation::ServerObj server;
    server.is_protected = true;
    server.guard_status = QArdunGuardServerInfo::GUARD_WARNING_NET;
    server.cur_guard_ipaddr = "10.0.0.9";
    server.guard_version = "1.2";
    QSignalSpy protectedSpy(&guard, &QArdunGuardServerInfo::isProtectedChanged),
        status(&guard, &QArdunGuardServerInfo::guardStatusChanged), ip(&guard, &QArdunGuardServerInfo::ipChanged),
        name(&guard, &QArdunGuardServerInfo::serverNameChanged);
    guard.updateFromServerObj(server);
    // The second, identical update must raise no signals, which is why the counts below are 1 and
    // not 2.
    guard.updateFromServerObj(server);
    EXPECT_TRUE(guard.isProtected());
    EXPECT_EQ(guard.orvGuardStatus(), QArdunGuardServerInfo::GUARD_WARNING_NET);
    EXPECT_EQ(guard.ip(), "10.0.0.9");
    EXPECT_EQ(protectedSpy.count(), 1);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(name.count(), 0); // unchanged empty name
    server.guard_status = 42;   // a word outside the table
    guard.updateFromServerObj(server);
    EXPECT_EQ(guard.orvGuardStatus(), QArdunGuardServerInfo::GUARD_UNKNOWN);
    guard.clearGuardInfo();
    EXPECT_FALSE(guard.isProtected());
    EXPECT_TRUE(guard.guardVersion().isEmpty());
    EXPECT_EQ(ip.count(), 2);
}

int main(int argc, char** argv)
{
    // The delayed deletion of dropped channel rights and the waiting macro need an application
    // object for their events.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
