// The server objects fed by the simulator's real answers: notice requests
// written by the request writer go over its notification socket, the answers
// are read by the record readers and applied to channels, timelines,
// calendars, status, bookmarks, PTZ, rights, views, e-maps and event logs;
// pushed notices come through the control API.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "ardunagentdata.h"
#include "SimulatorFixture.h"
#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qarduneventlog.h"
#include "serverobjects/qardunemap.h"
#include "serverobjects/qardunview.h"
#include "serverobjects_testsupport.h"
#include "simnotice_testsupport.h"

using namespace ArdunAgentData;

namespace {

// In milliseconds, as the requests need it. The checks with isRecordingExist divide by 1000
// because that method takes seconds.
constexpr uint64_t kDay = 1'700'006'400'000ull; // 2023-11-15 00:00 UTC, on an hour

// Each test starts signed in, with an open notification socket and one QArdunChannel for each of
// the simulator's four channel records. Requests go out through ws_, and the parsed answers are
// applied to the objects under test.
class ServerObjectsSimulatorTest : public orvsim::SimulatorTest {
protected:
    void SetUp() override
    {
        // The session id comes first because request() copies it into each notice. A failed ASSERT
        // in SetUp makes googletest skip the test body, so tests can rely on the members being
        // filled.
        sid_ = simulatorAdminSid(sim().httpPort());
        ASSERT_FALSE(sid_.empty());
        ws_ = std::make_unique<NoticeSocket>(sim().httpPort());
        ASSERT_TRUE(ws_->connected());
        auto channels = ws_->ask(request(3, 0));
        ASSERT_TRUE(channels);
        ASSERT_EQ(ParseAutonomyChannelList(channels->c_str(), records_), 0u);
        // The tests address channels by fixed positions 0 to 3, so a different number of records
        // has to stop them here.
        ASSERT_EQ(records_.size(), 4u);
        for (const auto& r : records_)
            channels_.push_back(std::make_unique<QArdunChannel>(r.get(), nullptr));
    }

    template <class T = NoticeReason::NoticeReasonBase> std::shared_ptr<T> request(int32_t type, int32_t action)
    {
        auto r = std::make_shared<T>();
        r->type = type;
        r->action = action;
        // Each request gets an id of its own, "so-1" being the channel list asked for in SetUp.
        // The calendar test depends on this to match answers to its two queries.
        r->command_id = "so-" + std::to_string(++counter_);
        r->sid = sid_;
        r->client_ip = "127.0.0.1";
        return r;
    }

    // Builds the time-range queries shared by recordings, codecs and calendar. Times are in
    // milliseconds, and ch is a position in records_ that is not checked.
    std::shared_ptr<NoticeReason::NoticeReason19001> range(int32_t type, int32_t action, int ch, uint64_t start,
                                                           uint64_t end, int inputType)
    {
        auto r = request<NoticeReason::NoticeReason19001>(type, action);
        r->channel_guid = records_[size_t(ch)]->channel_guid;
        r->start_time = start;
        r->end_time = end;
        r->input_type = inputType;
        // The recording query (type 19, action 0) asks with stream 255; the codec query (action
        // 19001) and the calendar queries use stream 0.
        r->stream_id = type == 19 && action == 0 ? 255 : 0;
        return r;
    }

    // Pushes a notice to the connected sockets and waits for it.
    std::string push(const std::string& needle, const std::string& body)
    {
        sim().control("POST", "/notices", body);
        auto text = ws_->waitFor(needle);
        return text ? *text : std::string();
    }

    sotest::ScriptedHost host_;
    std::string sid_;
    int counter_ = 0;
    std::unique_ptr<NoticeSocket> ws_;
    ChannelObjList records_;
    // Declared after records_, so the channels are destroyed before the records they were built
    // from.
    std::vector<std::unique_ptr<QArdunChannel>> channels_;
};

} // namespace

TEST_F(ServerObjectsSimulatorTest, ChannelsStatusAndPtz)
{
    QArdunChannel& entrance = *channels_[0];
    EXPECT_EQ(entrance.channelName(), "Entrance");
    ASSERT_EQ(entrance.streamInfos().size(), 2);
    EXPECT_EQ(entrance.streamInfos()[0]->videoCodec(), "H.264");
    EXPECT_EQ(entrance.streamInfos()[0]->resolution(), "HD (720p)");
    EXPECT_EQ(entrance.getAutoSelectStreamId(300), 1); // the 360-line stream for a small tile
    EXPECT_EQ(entrance.getLargestStreamId(), 0);
    EXPECT_TRUE(channels_[1]->isStreamH265(0));
    EXPECT_EQ(channels_[3]->cameraType(), QArdunChannel::FisheyeCamera);

    auto status = ws_->ask(request(21, 0));
    ASSERT_TRUE(status);
    RealtimeEvent::ChannelStatusList statusList;
    ASSERT_EQ(RealtimeEvent::ParseChannelStatusNotice(status->c_str(), statusList), 0u) << *status;
    ASSERT_EQ(statusList.size(), 4u);
    // Status records are matched to channels by position here: entry 0 belongs to Entrance. The
    // call returns the resulting status.
    EXPECT_EQ(entrance.recordingStatus()->updateStreamStatus(*statusList[0]), QArdunRecordingStatus::Connected);
    EXPECT_TRUE(entrance.recordingStatus()->isStreamAvailable(1));
    // Entrance has two streams, 0 and 1, so stream 2 must be reported as unavailable and not cause
    // an error.
    EXPECT_FALSE(entrance.recordingStatus()->isStreamAvailable(2));

    auto ptz = ws_->ask(request(20, 20000));
    ASSERT_TRUE(ptz);
    LongResponseData::PtzInfoList ptzList;
    ASSERT_EQ(LongResponseData::ParsePtzListNotice(ptz->c_str(), ptzList), 0u);
    auto* info = new QArdunPTZInfo;
    info->updateFromRecord(*ptzList[1]);
    channels_[1]->setPtzInfo(info);
    // This runs after the PTZ info has been attached, so that the new type can take it into
    // account.
    EXPECT_TRUE(channels_[1]->updateCameraType());
    EXPECT_EQ(channels_[1]->cameraType(), QArdunChannel::PTZCamera);
    EXPECT_EQ(info->ptzPresetNameList(), QStringList({"Home", "Gate"}));
}

TEST_F(ServerObjectsSimulatorTest, TimelinesWithHintsCodecsAndCalendar)
{
    QArdunChannel& entrance = *channels_[0];
    auto timeline = ws_->ask(range(19, 0, 0, kDay, kDay + 6 * 3'600'000ull, 5));
    ASSERT_TRUE(timeline);
    LongResponseData::TimelineList list;
    ASSERT_EQ(LongResponseData::ParseTimelineListNotice(timeline->c_str(), list), 0u) << *timeline;
    ASSERT_EQ(list.size(), 1u);
    entrance.applyTimelineInfo(list[0]);
    // Six hours were asked for, and each one holds a single recording, which makes six segments.
    EXPECT_EQ(entrance.primarySegments().size(), 6u); // 50 minutes of each hour
    EXPECT_TRUE(entrance.isRecordingExist(qint64(kDay / 1000) + 60));
    EXPECT_FALSE(entrance.isRecordingExist(qint64(kDay / 1000) + 55 * 60)); // the 10-minute gap

    // Hint 1: a range was deleted from the recording.
    const std::string guid = records_[0]->channel_guid;
    // The raw field is a JSON text inside a JSON text, hence the escaped quotes. The deleted range
    // runs from 01:10 to 01:20 of the day, inside the recording from 01:00 to 01:50.
    const std::string cut = push(
        "\"hint\": 1",
        R"({"server": "nvr1", "raw": "{\"server\":{\"notice_reason\":{\"type\":19,\"action\":0,\"command_id\":\"\"},\"long_response_data\":{\"timeline_info_list\":[{\"channel_guid\":\")" +
            guid + R"(\",\"hint\": 1,\"interval_list\":[{\"type\":0,\"start_time\":\")" +
            std::to_string(kDay + 3'600'000 + 600'000) + R"(\",\"end_time\":\")" +
            std::to_string(kDay + 3'600'000 + 1'200'000) + R"(\",\"stream_id\":0}]}]}}}"})");
    ASSERT_FALSE(cut.empty());
    LongResponseData::TimelineList removal;
    ASSERT_EQ(LongResponseData::ParseTimelineListNotice(cut.c_str(), removal), 0u);
    ASSERT_EQ(removal[0]->hint, 1);
    entrance.removeTimelineRange(removal[0]);
    // The cut leaves 01:00 to 01:10 and 01:20 to 01:50 in place of one segment, so six become
    // seven. The next check looks at 01:15, the middle of the hole.
    EXPECT_EQ(entrance.primarySegments().size(), 7u); // hour 1 split in two
    EXPECT_FALSE(entrance.isRecordingExist(qint64(kDay / 1000) + 3600 + 900));

    // Hint 2 asks for everything again: no applier takes it.
    const std::string again = push(
        "\"hint\": 2",
        R"({"server": "nvr1", "raw": "{\"server\":{\"notice_reason\":{\"type\":19,\"action\":0,\"command_id\":\"\"},\"long_response_data\":{\"timeline_info_list\":[{\"channel_guid\":\")" +
            guid + R"(\",\"hint\": 2,\"interval_list\":[]}]}}}"})");
    LongResponseData::TimelineList requery;
    ASSERT_EQ(LongResponseData::ParseTimelineListNotice(again.c_str(), requery), 0u);
    EXPECT_EQ(requery[0]->hint, 2);
    // Both appliers get the notice, and both must ignore it. If the empty interval list were taken
    // as the new timeline, the seven segments would be lost.
    entrance.applyTimelineInfo(requery[0]);
    entrance.removeTimelineRange(requery[0]);
    EXPECT_EQ(entrance.primarySegments().size(), 7u);

    // Codec details come from the same notice type with action 19001, and are read by
    // ParseTimelineNotice instead of the list parser used above.
    auto codec = ws_->ask(range(19, 19001, 0, kDay, kDay + 2 * 3'600'000ull, 5));
    ASSERT_TRUE(codec);
    LongResponseData::TimelineList codecList;
    ASSERT_EQ(LongResponseData::ParseTimelineNotice(codec->c_str(), codecList), 0u) << *codec;
    entrance.applyCodecInfo(codecList[0], true);
    EXPECT_EQ(entrance.getVideoFormatList(), QStringList({"H.264"}));
    EXPECT_EQ(entrance.getResolutionList(), QStringList({"1280 x 720"}));
    EXPECT_EQ(entrance.getAudioFormat(), QStringList({"AAC"}));

    QArdunCalendarObj* calendar = entrance.calendarInfo();
    const auto normal = range(22, 0, 0, kDay, kDay + 2 * 86'400'000ull - 1, 4);
    // The range ends one millisecond before midnight, so it covers 15 and 16 November and leaves
    // the 17th out.
    const auto alarm = range(22, 0, 0, kDay, kDay + 2 * 86'400'000ull - 1, 1);
    // Both ids are stored before either query is sent, because updateFromCalendar uses the command
    // id to tell which kind of recording an answer describes.
    calendar->pendingType4Id = normal->command_id;
    calendar->pendingType1Id = alarm->command_id;
    for (const auto& r : {normal, alarm}) {
        const int kind = r->input_type;
        auto answer = ws_->ask(r);
        ASSERT_TRUE(answer);
        LongResponseData::CalendarList days;
        ASSERT_EQ(LongResponseData::ParseCalendarNotice(answer->c_str(), days), 0u) << *answer;
        ASSERT_EQ(days.size(), 1u);
        std::vector<QArdunCalendarObj::DayRecord> recs(days[0]->rec_list.begin(), days[0]->rec_list.end());
        // The answer of kind 4 is applied first and returns false, since the other is still
        // pending. The one of kind 1 completes the pair and returns true.
        EXPECT_EQ(calendar->updateFromCalendar(r->command_id, recs), kind == 1);
    }
    // The two kinds are combined as bits: 4 for the first query and 1 for the second give 0x5.
    EXPECT_EQ(calendar->getRecordingType(QDate(2023, 11, 15)), 0x5u);
    EXPECT_EQ(calendar->getRecordingType(QDate(2023, 11, 16)), 0x5u);
    EXPECT_EQ(calendar->getRecordingType(QDate(2023, 11, 17)), 0u);
}

TEST_F(ServerObjectsSimulatorTest, BookmarksInThreePages)
{
    std::vector<std::unique_ptr<QArdunBookmarkData>> marks;
    int total = -1;
    // The total is unknown until the first page arrives, so -1 lets the loop start. With 250 marks
    // and a limit of 100, the pages start at 0, 100 and 200 and bring 100, 100 and 50.
    for (int start = 0; total < 0 || start < total;) {
        auto r = request<NoticeReason::NoticeReason6000>(6, 6000);
        r->zudav_id = {"PKFJUMYBDZBQSNCAZWZNYZKGUHJGQQAWNGB"};
        r->guid = {records_[0]->channel_guid};
        r->time_diff = -1;
        r->start = start;
        r->limit = 100;
        auto page = ws_->ask(r);
        ASSERT_TRUE(page);
        std::shared_ptr<UserAddedResource::MetaData> md;
        ASSERT_EQ(UserAddedResource::ParseMetadataResourceNotice(page->c_str(), md), 0u);
        total = md->count;
        if (md->metadata_list.empty())
            break; // a page that brings nothing new ends the paging
        for (const auto& m : md->metadata_list)
            marks.push_back(std::make_unique<QArdunBookmarkData>(m));
        // Moves on by the number of marks received, not by the limit, so a short page leaves no
        // marks out.
        start += int(md->metadata_list.size());
    }
    EXPECT_EQ(total, 250);
    ASSERT_EQ(marks.size(), 250u);
    EXPECT_EQ(marks.front()->channelID, QString::fromStdString(records_[0]->channel_guid));
    // The names count from 0, so the last of 250 is "Mark 249". Finding it at the back shows that
    // the pages were joined in order.
    EXPECT_EQ(marks.back()->name, "Mark 249");
}

TEST_F(ServerObjectsSimulatorTest, RightsViewsEMapsAndLogs)
{
    auto rights = ws_->ask(request(10, 0));
    ASSERT_TRUE(rights);
    AccessRightObj access;
    ASSERT_EQ(ParseAccessRightNotice(rights->c_str(), &access), 0u);
    QArdunAccessRight accessRight;
    accessRight.applyAccessRight(&access);
    EXPECT_TRUE(accessRight.isAdminGroup() || accessRight.isAdminRole());
    // Pushed rights of a viewer: the camera list shrinks.
    const std::string pushed = push(
        "\"viewer-push\"",
        R"({"server": "nvr1", "raw": "{\"server\":{\"notice_reason\":{\"type\":10,\"action\":0,\"command_id\":\"viewer-push\"},\"access_right\":{\"account\":{\"username\":[\"viewer\"],\"group\":[\"everyone\"]},\"channel_right_list\":[{\"channel_guid\":\")" +
            records_[0]->channel_guid + R"(\",\"video\":true,\"playback\":false}]}}}"})");
    AccessRightObj viewer;
    ASSERT_EQ(ParseAccessRightNotice(pushed.c_str(), &viewer), 0u) << pushed;
    // Applied to the same object that held the administrator's rights, so the checks below also
    // show that nothing of the earlier record remains.
    accessRight.applyAccessRight(&viewer);
    EXPECT_FALSE(accessRight.isAdminGroup());
    ASSERT_TRUE(accessRight.getArdunChannelRight(QString::fromStdString(records_[0]->channel_guid)));
    EXPECT_FALSE(accessRight.getArdunChannelRight(QString::fromStdString(records_[0]->channel_guid))->playbackRight());
    // The second camera is not in the viewer's list, and without administrator standing there is
    // no fall back to fullRight.
    EXPECT_EQ(accessRight.getArdunChannelRight(QString::fromStdString(records_[1]->channel_guid)), nullptr);

    auto views = ws_->ask(request(5, 5000));
    ASSERT_TRUE(views);
    std::shared_ptr<UserAddedResource::View> viewList;
    ASSERT_EQ(UserAddedResource::ParseViewListNotice(views->c_str(), viewList), 0u);
    // The view is built from a raw pointer into viewList, which stays alive until the end of the
    // test.
    QArdunView all(viewList->view_list[0].get(), nullptr);
    EXPECT_EQ(all.viewName(), "All cameras");
    EXPECT_EQ(all.cells().size(), 4);
    EXPECT_EQ(all.cells()[3]->cellType(), QArdunLayoutCell::Fisheye);
    EXPECT_EQ(all.getChannelIDList().size(), 4);

    auto emaps = ws_->ask(request(7, 7000));
    ASSERT_TRUE(emaps);
    std::shared_ptr<UserAddedResource::EMap> emapList;
    ASSERT_EQ(UserAddedResource::ParseEmapListNotice(emaps->c_str(), emapList), 0u) << *emaps;
    ASSERT_EQ(emapList->emap_list.size(), 2u);
    QArdunEMap ground(emapList->emap_list[0].get(), nullptr);
    EXPECT_EQ(ground.name(), "Ground floor");
    ASSERT_EQ(ground.icons().size(), 4);
    EXPECT_EQ(ground.icons()[2]->iconType(), QArdunEMapIcon::EmapTree);
    EXPECT_EQ(ground.icons()[3]->iconType(), QArdunEMapIcon::View);
    // Four icons but two cameras: the icons at positions 2 and 3 are a tree and a view, and they
    // add no channel ids.
    EXPECT_EQ(ground.getChannelIDList().size(), 2);

    // An event-log query (15001) is answered in the query form, live logs
    // (action 0) in the pushed form.
    auto logs = ws_->ask(request<NoticeReason::NoticeReason15001>(15, 15001));
    ASSERT_TRUE(logs);
    RealtimeEvent::LogList logList;
    // The two log answers differ in form, so each has its own parser: ParseEventLogNotice for this
    // query, ParseSystemLogNotice for the one with action 0 below.
    ASSERT_EQ(RealtimeEvent::ParseEventLogNotice(logs->c_str(), logList), 0u) << *logs;
    ASSERT_EQ(logList.size(), 4u);
    QArdunEventLog first(*logList[0], nullptr);
    EXPECT_EQ(first.name(), "Motion Detection");
    EXPECT_EQ(first.message(), "Motion detected on camera Entrance by VMD");
    EXPECT_EQ(first.channelID(), QString::fromStdString(records_[0]->channel_guid));
    auto system = ws_->ask(request<NoticeReason::NoticeReason15001>(15, 0));
    ASSERT_TRUE(system);
    RealtimeEvent::LogList systemList;
    ASSERT_EQ(RealtimeEvent::ParseSystemLogNotice(system->c_str(), systemList), 0u);
    EXPECT_EQ(systemList.size(), 4u);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
