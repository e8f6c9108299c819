// The readers and the notice-request writer against the recording-server
// simulator: requests built here go over its notification socket, and every
// answer must be read into the records the scenario describes.
#include "ardunagentdata.h"
#include "SimulatorFixture.h"
#include "simnotice_testsupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <optional>

using namespace ArdunAgentData;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "serverdata_simulator_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class ServerDataSimulatorTest : public orvsim::SimulatorTest {
protected:
    void SetUp() override
    {
        App();
        sid_ = simulatorAdminSid(sim().httpPort());
        ASSERT_FALSE(sid_.empty());
    }

    template <class T = NoticeReason::NoticeReasonBase> std::shared_ptr<T> Request(int32_t type, int32_t action)
    {
        auto r = std::make_shared<T>();
        r->type = type;
        r->action = action;
        r->command_id = "req-" + std::to_string(++counter_);
        r->sid = sid_;
        r->client_ip = "127.0.0.1";
        return r;
    }

    std::string sid_;
    int counter_ = 0;
};

TEST_F(ServerDataSimulatorTest, NoticeAnswersReadIntoRecords)
{
    NoticeSocket ws(sim().httpPort());
    ASSERT_TRUE(ws.connected());

    // Notice capabilities.
    auto caps = ws.ask(Request(0, 0));
    ASSERT_TRUE(caps);
    SystemInformation::NoticeCapabilityList capList;
    ASSERT_EQ(SystemInformation::ParseNoticeCapabilityNotice(caps->c_str(), capList), 0u);
    bool hasQuickData = false;
    for (const auto& c : capList)
        hasQuickData = hasQuickData || c->type == static_cast<int32_t>(NoticeType::Quick_Data);
    EXPECT_TRUE(hasQuickData);

    // Quick data: the four cameras of the scenario and the server's version.
    auto quick = ws.ask(Request(2, 0));
    ASSERT_TRUE(quick);
    ArdunServerInfo info;
    ASSERT_EQ(ParseQuickDataNotice(quick->c_str(), info), 0u);
    ASSERT_EQ(info.channel_information.channel_list.size(), 4u);
    EXPECT_EQ(info.channel_information.channel_list[0]->channel_name, "Entrance");
    EXPECT_FALSE(info.channel_information.channel_list[0]->channel_guid.empty());
    EXPECT_EQ(info.system_information.server.version, "2.1.0.0");
    EXPECT_EQ(info.notice_reason.type, 2);

    // Channel list and PTZ information agree on the channels.
    auto channels = ws.ask(Request(3, 0));
    ASSERT_TRUE(channels);
    ChannelObjList list;
    ASSERT_EQ(ParseAutonomyChannelList(channels->c_str(), list), 0u);
    ASSERT_EQ(list.size(), 4u);
    auto ptz = ws.ask(Request(20, 20000));
    ASSERT_TRUE(ptz);
    LongResponseData::PtzInfoList ptzList;
    ASSERT_EQ(LongResponseData::ParsePtzListNotice(ptz->c_str(), ptzList), 0u);
    ASSERT_EQ(ptzList.size(), 4u);
    int ptzCameras = 0;
    for (const auto& p : ptzList) {
        if (p->ptz_support) {
            ++ptzCameras;
            EXPECT_EQ(p->channel_guid, list[1]->channel_guid); // "Parking" is the PTZ camera
            EXPECT_FALSE(p->ptz_preset_info.preset_name_list.empty());
        }
    }
    EXPECT_EQ(ptzCameras, 1);

    // Rights of the administrator.
    auto rights = ws.ask(Request(10, 0));
    ASSERT_TRUE(rights);
    AccessRightObj access;
    ASSERT_EQ(ParseAccessRightNotice(rights->c_str(), &access), 0u) << *rights;

    // Server and time information.
    auto server = ws.ask(Request(12, 0));
    ASSERT_TRUE(server);
    SystemInformationObj sys;
    ASSERT_EQ(SystemInformation::ParseSystemInformationNotice(server->c_str(), sys), 0u);
    EXPECT_EQ(sys.server.version, "2.1.0.0");
    auto loading = ws.ask(Request(12, 12001));
    ASSERT_TRUE(loading);
    SystemInformationObj load;
    ASSERT_EQ(SystemInformation::ParseSystemInformationNotice(loading->c_str(), load), 0u);
    EXPECT_GT(load.server.server_loading.mem_total, 0) << *loading;
    auto time = ws.ask(Request(17, 0));
    ASSERT_TRUE(time);
    SystemInformationObj timeInfo;
    ASSERT_EQ(SystemInformation::ParseSystemInformationNotice(time->c_str(), timeInfo), 0u);
    EXPECT_GT(timeInfo.time_information.server_gmt_time, 1600000000) << *time;

    // Views of the scenario with their cells.
    auto views = ws.ask(Request(5, 5000));
    ASSERT_TRUE(views);
    std::shared_ptr<UserAddedResource::View> viewList;
    ASSERT_EQ(UserAddedResource::ParseViewListNotice(views->c_str(), viewList), 0u);
    ASSERT_EQ(viewList->view_list.size(), 2u);
    EXPECT_EQ(viewList->view_list[0]->name, "All cameras");
    EXPECT_EQ(viewList->view_list[0]->cell_list.size(), 4u) << *views;

    // Metadata vaults, asked with the metadata request kind.
    auto vaultRequest = Request<NoticeReason::NoticeReason6000>(6, 6001);
    vaultRequest->time_diff = -1;
    auto vaults = ws.ask(vaultRequest);
    ASSERT_TRUE(vaults);
    std::shared_ptr<UserAddedResource::MetaData> md;
    ASSERT_EQ(UserAddedResource::ParseMetadataTypesNotice(vaults->c_str(), md), 0u);
    EXPECT_EQ(md->zudav_list.size(), 2u);

    // A request the server refuses comes back as an error notice.
    auto refused = Request(3, 0);
    refused->sid = "not-a-session";
    auto error = ws.ask(refused);
    ASSERT_TRUE(error);
    CommandResult result;
    ASSERT_EQ(ParseCommandResultNotice(error->c_str(), result), 0u);
    EXPECT_NE(result.error_code, 0);
    EXPECT_EQ(result.command_id, refused->command_id);
}

} // namespace
