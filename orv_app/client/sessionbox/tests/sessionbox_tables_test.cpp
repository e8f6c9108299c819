// The notice request queue over a recording agent, the fisheye and projection
// tables, and the keep-alive scheduling rule on a fake clock.
#include "cardunequeryprocess.h"
#include "cautonomy.h"
#include "supporttables.h"
#include "videoplayer/threadhandoff.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

using namespace ArdunAgentData;
using SystemInformation::FisheyeCameraObj;
using SystemInformation::FisheyeSupportObj;
using SystemInformation::NoticeCapabilityObj;
using SystemInformation::ProjectionCameraObj;
using SystemInformation::ProjectionSupportObj;

namespace {

// Records the notice requests; every other operation answers 0.
class RecordingAgent : public IArdunAgent {
public:
    // Held while SendNoticeRequest appends, so requests sent from more than one thread cannot
    // corrupt the vector.
    std::mutex m;
    // Requests in the order they were sent, which lets the tests pick them by index. Only the
    // pointer is kept, so a later change the sender makes to the same object would show here too.
    std::vector<std::shared_ptr<NoticeReason::NoticeReasonBase>> sent;
    uint32_t SendNoticeRequest(std::shared_ptr<NoticeReason::NoticeReasonBase> r) override
    {
        std::lock_guard<std::mutex> l(m);
        sent.push_back(r);
        return 0;
    }
    // The stubs from here on do nothing. Each is marked override, so a changed signature in
    // IArdunAgent breaks the build here instead of leaving a stub that is never called.
    uint32_t Connect(int32_t) override { return 0; }
    uint32_t Disconnect() override { return 0; }
    uint32_t SetServerTypeAndStart(int32_t) override { return 0; }
    uint32_t StopWS() override { return 0; }
    uint32_t RestartWS() override { return 0; }
    void SetAuthType(int32_t) override {}
    // The listener is dropped, so this agent never calls back; a test sees only what goes into
    // sent and what the queue returns.
    uint32_t SetNotify(IArdunAgentNotify*) override { return 0; }
    uint32_t Detach() override { return 0; }
    uint32_t UpdateSession(std::string) override { return 0; }
    uint32_t Login(int32_t, bool, std::shared_ptr<AuthLoginData>) override { return 0; }
    uint32_t Logout(int32_t) override { return 0; }
    uint32_t UserConfig(int32_t) override { return 0; }
    uint32_t OrvUserQuery(int32_t, bool, const std::string&, const std::string&) override { return 0; }
    uint32_t DarosLogin(int32_t, int32_t, bool, std::shared_ptr<DarosTokenData>) override { return 0; }
    uint32_t DarosLogout(int32_t) override { return 0; }
    uint32_t DarosRefresh(int32_t, std::shared_ptr<DarosTokenData>) override { return 0; }
    // Out parameters stay as the caller passed them although the answer is 0, here and in the
    // other stubs that have them.
    uint32_t OAuthPasswordLogin(int32_t, bool, const std::string&, std::string*, int32_t*) override { return 0; }
    uint32_t InvalidateToken(int32_t, const std::string&) override { return 0; }
    uint32_t OAuthRefresh(int32_t, std::string*, int32_t*) override { return 0; }
    uint32_t CancelRequest(int32_t) override { return 0; }
    uint32_t AddView(int32_t, const std::string&, std::shared_ptr<UserAddedResource::View::ViewObj>) override
    {
        return 0;
    }
    uint32_t RemoveView(int32_t, const std::string&, const std::string&) override { return 0; }
    uint32_t EditView(int32_t, const std::string&, std::shared_ptr<UserAddedResource::View::ViewObj>) override
    {
        return 0;
    }
    uint32_t EditViews(int32_t, const std::string&, std::shared_ptr<UserAddedResource::View::ViewObj>) override
    {
        return 0;
    }
    uint32_t AddEmap(int32_t, const std::string&, std::shared_ptr<UserAddedResource::EMap::EMapObj>) override
    {
        return 0;
    }
    uint32_t RemoveEmap(int32_t, const std::string&, const std::string&) override { return 0; }
    uint32_t EditEmap(int32_t, const std::string&, std::shared_ptr<UserAddedResource::EMap::EMapObj>) override
    {
        return 0;
    }
    uint32_t EditEmapIcons(int32_t, const std::string&, const std::string&,
                           std::shared_ptr<UserAddedResource::EMap::EMapObj>) override
    {
        return 0;
    }
    uint32_t GetEmapImage(int32_t, const std::string&, const std::string&, std::string&) override { return 0; }
    uint32_t SetEmapImage(int32_t, const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&) override
    {
        return 0;
    }
    uint32_t NotifyBookmark(int32_t, const std::string&,
                            std::shared_ptr<UserAddedResource::MetaData::MetaDataObj>) override
    {
        return 0;
    }
    uint32_t RemoveMetadata(int32_t, const std::string&, const std::string&) override { return 0; }
    uint32_t PtzAction(int32_t, const std::string&, int32_t) override { return 0; }
    uint32_t PtzStartMove(int32_t, const std::string&, int32_t) override { return 0; }
    uint32_t PtzStopMove(int32_t, const std::string&, int32_t) override { return 0; }
    uint32_t PtzSetPosition(int32_t, const std::string&, int32_t, int32_t) override { return 0; }
    uint32_t AddPtzPreset(int32_t, const std::string&, int32_t, const std::string&) override { return 0; }
    uint32_t RemovePtzPreset(int32_t, const std::string&, int32_t, const std::string&) override { return 0; }
    uint32_t GotoPtzPreset(int32_t, const std::string&, int32_t) override { return 0; }
    uint32_t PtzAutoCruisingAction(int32_t, const std::string&, bool) override { return 0; }
    uint32_t SetPtzAutoCruising(int32_t, const std::string&, bool, const AutoCruisingPresetList&, bool) override
    {
        return 0;
    }
    uint32_t ManualRecording(int32_t, const std::string&, bool) override { return 0; }
    uint32_t QueryAiMetadata(int32_t, std::shared_ptr<AiQueryData>, std::shared_ptr<AiQueryResponseData>) override
    {
        return 0;
    }
    uint32_t AskResultPhoto(int32_t, std::shared_ptr<AiAskResultPhotoRequestData>,
                            std::shared_ptr<AiAskResultPhotoResponseData>) override
    {
        return 0;
    }
    uint32_t AskStrangerPhoto(int32_t, std::shared_ptr<AiAskStrangerPhotoRequestData>,
                              std::shared_ptr<AiAskStrangerPhotoResponseData>) override
    {
        return 0;
    }
    uint32_t AskPhoto(int32_t, std::shared_ptr<AiAskPhotoRequestData>, std::shared_ptr<AiAskPhotoResponseData>) override
    {
        return 0;
    }
    uint32_t AskName(int32_t, std::shared_ptr<AiAskNameRequestData>, std::shared_ptr<AiAskNameResponseData>) override
    {
        return 0;
    }
    uint32_t GetAiServices(int32_t, std::shared_ptr<AiAskPoivderListResponseData>) override { return 0; }
    uint32_t QueryFacePersonNameGroupList(int32_t, std::shared_ptr<AiQueryData>,
                                          std::shared_ptr<AiQueryPresonNameListResponseData>) override
    {
        return 0;
    }
    uint32_t QueryLogisticsMetadata(int32_t, std::shared_ptr<AiVendraQueryData>,
                                    std::shared_ptr<AiVendraResponseData>) override
    {
        return 0;
    }
    uint32_t GetLogisticsColumns(int32_t, std::shared_ptr<AiVendraColumnResponseData>) override { return 0; }
    uint32_t GetFailoverStatus(int32_t, std::shared_ptr<FailOverGroup>) override { return 0; }
    uint32_t GetFailoverHistory(int32_t, const std::string&, int64_t, int64_t,
                                std::shared_ptr<FailoverHistroyData>) override
    {
        return 0;
    }
    uint32_t UserQuery(int32_t, const std::string&) override { return 0; }
    uint32_t PostUserActionLog(int32_t, std::shared_ptr<UserActionLog>) override { return 0; }
    uint32_t DownloadServerLog(int32_t, std::shared_ptr<ServerLogDownloadData>) override { return 0; }
    uint32_t WatermarkList(int32_t, std::shared_ptr<WatermarkListData>) override { return 0; }
    uint32_t WatermarkGet(int32_t, std::shared_ptr<WatermarkParamData>, std::shared_ptr<WatermarkData>) override
    {
        return 0;
    }
    uint32_t WatermarkInsert(int32_t, std::shared_ptr<WatermarkData>, std::shared_ptr<WatermarkParamData>) override
    {
        return 0;
    }
    uint32_t WatermarkUpdate(int32_t, std::shared_ptr<WatermarkData>, std::shared_ptr<WatermarkParamData>) override
    {
        return 0;
    }
    uint32_t WatermarkDelete(int32_t, std::shared_ptr<WatermarkData>, std::shared_ptr<WatermarkParamData>) override
    {
        return 0;
    }
    uint32_t EnableLog(bool, bool, const std::wstring&, bool) override { return 0; }
    uint32_t DisableLog() override { return 0; }
    uint32_t WriteLog(const std::string&) override { return 0; }
    void SetProxyConfig(std::shared_ptr<ProxyConfig>) override {}
    void SetWsOverride(const std::string&) override {}
    void SetHttpOverride(const std::string&, int32_t, bool, const std::string&) override {}
};

// Builds a capability record from pairs of type and actions. The order is kept and a type may come
// twice, which CapabilityTests needs to show which entry counts.
ArdunServerInfo capabilities(std::vector<std::pair<int, std::vector<int>>> entries)
{
    ArdunServerInfo info;
    // Type 0 is what makes StoreCapabilityList take the list; the same record with type 2 is
    // ignored.
    info.notice_reason.type = 0;
    for (auto& [type, actions] : entries) {
        auto e = std::make_shared<NoticeCapabilityObj>();
        e->type = type;
        e->action = actions;
        info.system_information.notice_capability_list.push_back(e);
    }
    return info;
}

std::shared_ptr<ChannelInformation::ChannelObj> channel(const std::string& guid, const std::string& umsid)
{
    auto c = std::make_shared<ChannelInformation::ChannelObj>();
    c->channel_guid = guid;
    c->manufacturer.umsid = umsid;
    return c;
}

// Builds a camera brand with exactly one model. A brand with two models is therefore given as two
// objects with the same brand id, as the fisheye table test does.
std::shared_ptr<FisheyeCameraObj> brand(const std::string& brandId, const std::string& modelId,
                                        std::vector<FisheyeCameraObj::SizeUnit> sizes)
{
    auto b = std::make_shared<FisheyeCameraObj>();
    b->brand_id = brandId;
    // The model id fills the first two members of the entry; the tests look models up by id only.
    b->model_list.push_back({modelId, modelId, std::move(sizes)});
    return b;
}

// Makes a size whose lens values differ only through x: y is half of it, latitude and ratio are
// fixed. A changed x is thus enough to make two default lists differ.
FisheyeCameraObj::SizeUnit size(int w, int h, double x)
{
    FisheyeCameraObj::SizeUnit s;
    s.w = w;
    s.h = h;
    s.x = x;
    s.y = x / 2;
    s.latitude = 90;
    s.ratio = 1;
    return s;
}

} // namespace

TEST(NoticeQueue, CapabilityTests)
{
    RecordingAgent agent;
    CArduneQueryProcess q(&agent);
    // With no list stored yet, the query answers no instead of failing.
    EXPECT_FALSE(q.IsNoticeSupported(18, 0));
    // Type 18 comes twice, first with action 0 and then with 18000. If the entries were merged,
    // 18000 would be supported as well.
    q.StoreCapabilityList(capabilities({{0, {0}}, {18, {0}}, {18, {18000}}, {20, {20000}}}));
    EXPECT_TRUE(q.IsNoticeSupported(18, 0));
    EXPECT_FALSE(q.IsNoticeSupported(18, 18000)); // the first entry of a type decides
    // Topic numbers are not notice types: 2 and 5 are supported although no entry above has type 2
    // or 5.
    EXPECT_TRUE(q.IsTopicSupported(2));
    EXPECT_TRUE(q.IsTopicSupported(5));
    EXPECT_FALSE(q.IsTopicSupported(3));
    EXPECT_FALSE(q.IsTopicSupported(11));
    // A record of another type leaves the stored list alone.
    auto other = capabilities({});
    // This record is empty, so if it replaced the stored list the check for 20 and 20000 below
    // would fail.
    other.notice_reason.type = 2;
    q.StoreCapabilityList(other);
    EXPECT_TRUE(q.IsNoticeSupported(20, 20000));
}

TEST(NoticeQueue, TopicFlagsAndLoadingRequest)
{
    RecordingAgent agent;
    CArduneQueryProcess q(&agent);
    // Marking topic 1 also marks 3 to 7 as loaded, but not 2.
    q.MarkTopicLoaded(1);
    for (int t : {3, 4, 5, 6, 7})
        EXPECT_TRUE(q.IsTopicLoaded(t)) << t;
    EXPECT_FALSE(q.IsTopicLoaded(2));
    // Besides clearing the flags this sends a request, which becomes sent[0]; the loading request
    // checked later is therefore sent[1].
    q.RequestCapabilityList(); // a new connection: quick data not loaded
    EXPECT_FALSE(q.IsTopicLoaded(4));
    // The answer is 0 even though nothing is sent while the quick data is not loaded, so the
    // return value cannot show whether a request went out. Only the size of sent does.
    EXPECT_EQ(0u, q.RequestServerLoading());
    ASSERT_EQ(1u, agent.sent.size()); // only the capability request went out
    // Topic 4 alone is enough to let the loading request through.
    q.MarkTopicLoaded(4);
    q.RequestServerLoading();
    ASSERT_EQ(2u, agent.sent.size());
    EXPECT_EQ(12, agent.sent[1]->type);
    EXPECT_EQ(12001, agent.sent[1]->action);
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(36u, agent.sent[1]->command_id.size());
    CArduneQueryProcess none(nullptr);
    // Without an agent the request answers with all bits set, which cannot be mixed up with the
    // agent's 0.
    EXPECT_EQ(0xFFFFFFFFu, none.RequestQuickData());
}

TEST(NoticeQueue, EchoesAndPendingMetadata)
{
    RecordingAgent agent;
    CArduneQueryProcess q(&agent);
    // The second argument is how many echoes the id may absorb: with 3, ConsumeEcho succeeds three
    // times and then fails. An id made with false absorbs none, whatever the count.
    const std::string id = q.MakeRequestId(true, 3);
    EXPECT_TRUE(q.ConsumeEcho(id));
    EXPECT_TRUE(q.ConsumeEcho(id));
    EXPECT_TRUE(q.ConsumeEcho(id));
    EXPECT_FALSE(q.ConsumeEcho(id));
    EXPECT_FALSE(q.ConsumeEcho(q.MakeRequestId(false, 3)));

    auto search = std::make_shared<NoticeReason::NoticeReason6000>();
    search->command_id = "s1";
    // This kind makes the request count as a pending timed search, and it is the value
    // TakePendingMetadataRequest hands back for the id.
    search->query_kind = 1;
    search->keyword_list = {"car"};
    EXPECT_EQ(0u, q.RequestMetadataResource(search));
    EXPECT_TRUE(q.HasPendingTimedSearch());
    ASSERT_EQ(1u, agent.sent.size());
    // The static cast does no check at run time; it holds because the request just passed in was a
    // NoticeReason6000. The test never sets the action itself, so the next line also checks that
    // it is filled in.
    auto sent = std::static_pointer_cast<NoticeReason::NoticeReason6000>(agent.sent[0]);
    EXPECT_EQ(6000, sent->action);
    EXPECT_EQ(std::vector<std::string>{"car"}, sent->keyword_list);
    // Taking a request removes it. The second take of "s1" therefore finds nothing and answers -1,
    // and with no other request left the timed search is no longer pending.
    EXPECT_EQ(1, q.TakePendingMetadataRequest("s1"));
    EXPECT_EQ(-1, q.TakePendingMetadataRequest("s1"));
    EXPECT_FALSE(q.HasPendingTimedSearch());
}

TEST(NoticeQueue, FisheyeRequestCarriesDistinctSortedUmsids)
{
    RecordingAgent agent;
    CArduneQueryProcess q(&agent);
    ArdunServerInfo list;
    // Three channels on two servers, out of order: ZZ-2, AB-1, ZZ-2. The request must carry AB-1
    // once and ZZ-2 once, in that order.
    list.channel_information.channel_list = {channel("c", "ZZ-2"), channel("a", "AB-1"), channel("b", "ZZ-2")};
    q.StoreChannelList(list);
    // The action picks the request class: 18000 sends one with the umsid list, while 0 sends a
    // plain base request without it.
    q.RequestFisheyeSupport(18000);
    q.RequestFisheyeSupport(0);
    ASSERT_EQ(2u, agent.sent.size());
    // This has to be an ASSERT, because the cast below is valid only for an object of this kind.
    ASSERT_EQ(NoticeReason::NoticeReasonKind::Fisheye18000, agent.sent[0]->kind);
    auto r = std::static_pointer_cast<NoticeReason::NoticeReason18000>(agent.sent[0]);
    EXPECT_EQ((std::vector<std::string>{"AB-1", "ZZ-2"}), r->umsid_list);
    EXPECT_EQ(NoticeReason::NoticeReasonKind::Base, agent.sent[1]->kind);
}

TEST(FisheyeTable, SharedDefaultsCustomisedValuesAndSizeOrder)
{
    // The store is shared by all tables in the process and other tests add to it, so sizes are
    // compared with this starting value and not with fixed numbers.
    const int storeBefore = QArdunFisheyeSupportTable::sharedStoreSize();
    FisheyeSupportObj first;
    first.default_camera_list = {brand("0x10", "0xA1", {size(1920, 1080, 960), size(1280, 960, 640)}),
                                 brand("0x10", "0xB2", {size(640, 480, 320)})};
    // Same model and size as in the default list but with x 111 instead of 960, so a lookup shows
    // which list answered.
    first.customized_camera_list = {brand("0x10", "0xA1", {size(1920, 1080, 111)})};
    QArdunFisheyeSupportTable a(first);
    FisheyeSupportObj same;
    // Only the default list is copied. The customised values of the first table play no part in
    // the shared id, so both tables get the same entry and the store grows by one, not two.
    same.default_camera_list = first.default_camera_list;
    QArdunFisheyeSupportTable b(same);
    EXPECT_EQ(a.sharedId(), b.sharedId());
    EXPECT_EQ(storeBefore + 1, QArdunFisheyeSupportTable::sharedStoreSize());

    FisheyeSupportObj subset;
    // This list is already contained in the stored entry, so the table joins that entry instead of
    // adding one. That is why it can find model A1, which its own list does not name.
    subset.default_camera_list = {brand("0x10", "0xB2", {size(640, 480, 320)})};
    QArdunFisheyeSupportTable c(subset);
    EXPECT_EQ(a.sharedId(), c.sharedId());
    FisheyeDewarpParam p;
    // The key is the brand and model ids joined without their 0x prefixes: 0x10 and 0xA1 give
    // "10A1". It is case sensitive, and width and height must match in order, as the two failing
    // lookups below show.
    EXPECT_TRUE(c.lookup("10A1", 1920, 1080, &p)); // from the shared entry
    EXPECT_DOUBLE_EQ(960, p.x);
    EXPECT_TRUE(a.lookup("10A1", 1920, 1080, &p)); // the server's own value wins
    EXPECT_DOUBLE_EQ(111, p.x);
    EXPECT_FALSE(a.lookup("10A1", 1080, 1920, &p));
    EXPECT_FALSE(a.lookup("10a1", 1920, 1080, &p));

    FisheyeSupportObj changed;
    // One lens value differs from the stored entry, x 321 against 320, so the entry cannot be
    // reused. The update adds a second one and moves this table to it; entries are not edited in
    // place, because other tables may still use them.
    changed.default_camera_list = {brand("0x10", "0xB2", {size(640, 480, 321)})};
    const QString oldId = c.sharedId();
    c.updateFisheyeDewarpSetting(changed);
    EXPECT_NE(oldId, c.sharedId());
    EXPECT_EQ(storeBefore + 2, QArdunFisheyeSupportTable::sharedStoreSize());
    EXPECT_TRUE(a.lookup("10B2", 640, 480, &p)); // the earlier entry stays
    EXPECT_DOUBLE_EQ(320, p.x);
}

TEST(FisheyeTable, EightThreadsShareOneStore)
{
    FisheyeSupportObj lists;
    lists.default_camera_list = {brand("0x77", "0x01", {size(800, 600, 400)})};
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never reallocates under them.
    std::vector<QString> ids(8);
    std::atomic<int> found{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n) {
                QArdunFisheyeSupportTable t(lists);
                // The first brand is common to all threads. The second differs by thread through
                // the model id and by round through the width, 100 to 149, so the updates keep
                // bringing lists the store has not seen while other threads look up values.
                FisheyeSupportObj own;
                own.default_camera_list = {
                    brand("0x77", "0x01", {size(800, 600, 400)}),
                    brand("0x78", QStringLiteral("0x%1").arg(i).toStdString(), {size(100 + n, 100, 1)})};
                t.updateFisheyeDewarpSetting(own);
                FisheyeDewarpParam p;
                // Adds 1 only if the common model is found with its right value, so a lookup that
                // hits a half-written entry would lower the total.
                found += t.lookup("7701", 800, 600, &p) && p.x == 400;
                ids[i] = t.sharedId();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 8 threads times 50 rounds.
    EXPECT_EQ(400, found.load());
}

TEST(ProjectionTable, KeysAndValues)
{
    ProjectionSupportObj lists;
    auto entry = std::make_shared<ProjectionCameraObj>();
    ProjectionCameraObj::SizeUnit s;
    s.w = 640;
    s.h = 480;
    s.left_center_x = 320;
    s.left_orientation = 90;
    s.fov = 360;
    // The same id is given in two spellings, with leading zeros and lower case here, short and
    // upper case below. Both stand for the number 0x1a2b that the lookup takes.
    entry->projection_list.push_back({"0x00001a2b", {s}});
    auto upper = std::make_shared<ProjectionCameraObj>();
    upper->projection_list.push_back({"0x1A2B", {s}});
    lists.projection_camera_list = {entry, upper};
    auto dynamic = std::make_shared<ProjectionCameraObj>();
    // Changes only the copies made from here on; the entries above already hold their own copy
    // with 320.
    s.left_center_x = 160;
    dynamic->projection_list.push_back({"0x00001a2b", {s}});
    lists.projection_dynamic_camera_list = {dynamic};
    ArdunProjectionSupporTtable table(lists);
    ProjectionParam p;
    ASSERT_TRUE(table.lookup(0x1a2b, 640, 480, &p));
    // The centre is stored as a share of the width: 160 / 640 = 0.25. The value from the ordinary
    // list would be 320 / 640 = 0.5.
    EXPECT_FLOAT_EQ(0.25f, p.values[0]); // the dynamic list wins
    // Angles are given in degrees and stored as float radians: 90 becomes pi / 2 here and 360
    // becomes 2 pi below. The comparison is exact, so a change in the order of rounding can break
    // it.
    EXPECT_EQ(1.5707963705062866f, p.values[4]);
    EXPECT_EQ(6.2831854820251465f, p.values[10]);
    ProjectionParam untouched;
    // A marker value: a lookup that fails must leave the caller's parameter as it was. Width and
    // height are swapped in the call to make it fail.
    untouched.values[0] = 7;
    EXPECT_FALSE(table.lookup(0x1a2b, 480, 640, &untouched));
    EXPECT_EQ(7, untouched.values[0]);
}

// The delay is the smaller of the interval and the time left until 60 s before expiry, but at
// least 5 s. With 3600000 ms left that is min(900000, 3540000) = 900000; with 70000 left it is
// 10000; with 61000 left only 1000 remain, which is raised to 5000.
TEST(KeepAlive, SchedulingRule)
{
    const int64_t now = 1'700'000'000'000;
    struct Case {
        // All in milliseconds. The expiry is a point in time on the same clock as now, not a
        // duration, and 0 means there is none.
        int64_t interval, expiresAt, expected;
    } cases[] = {
        {240000, 0, 240000},                        // ordinary server: fixed interval
        {(3600 / 4) * 1000, now + 3600000, 900000}, // Daros expires_in 3600
        {900000, now + 70000, 10000},               // refreshed 60 s before expiry
        {900000, now + 61000, 5000},                // never sooner than 5 s
        {900000, now - 1000, 5000},                 // already expired
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CAutonomy::KeepAliveDelay(c.interval, c.expiresAt, now))
            << c.interval << " " << c.expiresAt - now;
}

TEST(Factory, TypesAndRelease)
{
    // An unknown type gives a null pointer, so callers have to check the result.
    EXPECT_EQ(nullptr, CreateFederateBox(1));
    IFederateBox* box = CreateFederateBox(0);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(IsFederateBoxOfType(0, &box));
    EXPECT_FALSE(IsFederateBoxOfType(7, &box));
    EXPECT_FALSE(IsFederateBoxOfType(8, &box));
    // Without Init there is no agent: operations answer their own codes.
    EXPECT_EQ(0xD3100302u, box->Start(-1));
    EXPECT_EQ(0xD3100303u, box->Stop());
    EXPECT_EQ(0xD3100304u, box->AuthLogin(1, true, true, std::make_shared<AuthLoginData>()));
    IFederateBox::ChannelList list;
    EXPECT_FALSE(box->GetTotalCameraList(list));
    EXPECT_NE(0u, box->SetNotify(nullptr));
    // The view, e-map and bookmark edits answer their own codes.
    std::string image, second, third;
    // The codes have gaps, 0x18 and 0x1D in the last byte are skipped, so a code cannot be worked
    // out by counting calls.
    EXPECT_EQ(0xD3100315u, box->AddView(nullptr));
    EXPECT_EQ(0xD3100316u, box->RemoveView("v"));
    EXPECT_EQ(0xD3100317u, box->UpdateView(nullptr));
    EXPECT_EQ(0xD3100319u, box->AddEMap(nullptr));
    EXPECT_EQ(0xD310031Au, box->RemoveEMap("m"));
    EXPECT_EQ(0xD310031Bu, box->UpdateEMap(nullptr));
    EXPECT_EQ(0xD310031Cu, box->SaveEMapIcons(nullptr));
    EXPECT_EQ(0xD310031Eu, box->DownloadEMapImage("m", image, second, third));
    EXPECT_EQ(0xD310031Fu, box->UploadEMapImage("m", "x"));
    EXPECT_EQ(0xD3100320u, box->AddBookmark(nullptr));
    EXPECT_EQ(0xD3100321u, box->RemoveBookmark("b", "c"));
    // Release takes the address of the pointer and sets it to null, so the second call below finds
    // null and does nothing.
    ReleaseFederateBox(&box);
    EXPECT_EQ(nullptr, box);
    ReleaseFederateBox(&box);
    AutonomyConnectInfo info;
    EXPECT_EQ(18, info.status);
    EXPECT_EQ(8080, info.port);
    EXPECT_EQ("orvpro", info.webPrefix);
    EXPECT_EQ("meros", info.nasOSType);
    EXPECT_EQ("good", info.health);
    EXPECT_EQ(2, info.clientConnectStatus);
}

namespace {

// A box that tells when it is destroyed.
struct WatchedBox : CAutonomy {
    // Shared, so a test can copy it beforehand and still read it when the box is gone; reading it
    // through the box would touch freed memory.
    std::shared_ptr<std::atomic_bool> destroyed = std::make_shared<std::atomic_bool>(false);
    // This body runs before the base class is torn down, so the flag turns true when destruction
    // begins, not when it has ended.
    ~WatchedBox() override { *destroyed = true; }
};

// Runs the events of the calling thread until the condition holds or the time is up. The boxes are
// created on that thread, so calls queued to them are delivered only while it pumps.
bool pumpUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    // With an empty queue processEvents returns at once, so this polls the condition without
    // sleeping. A single long call may overrun the limit, because time is checked only between
    // passes.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition that came true in the last pass still counts after the time
    // is up.
    return done();
}

} // namespace

TEST(Factory, ReleaseFromAnotherThreadWaitsForTheCallRunningOnTheBox)
{
    // Released on its own thread the box is gone at once.
    auto* own = new WatchedBox;
    auto ownDestroyed = own->destroyed;
    IFederateBox* box = own;
    ReleaseFederateBox(&box);
    EXPECT_TRUE(*ownDestroyed);

    // A releaser thread runs Uninit and the release while a call queued to the
    // box is being dispatched here: the box must outlive that call.
    auto* held = new WatchedBox;
    auto destroyed = held->destroyed;
    box = held;
    // The two flags force the overlap: entered holds the releaser back until the call is running,
    // and released keeps the call running until the release has returned.
    std::atomic_bool entered{false}, released{false};
    // Starts as true, so the test fails if the queued call never reaches its last line.
    bool destroyedDuringCall = true;
    QMetaObject::invokeMethod(
        held,
        [&] {
            entered = true;
            // Gives up after 1000 waits of 10 ms, about 10 s, so a release that blocks until the
            // call ends cannot hang the test.
            for (int i = 0; i < 1000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            destroyedDuringCall = *destroyed;
        },
        Qt::QueuedConnection);
    std::thread releaser([&] {
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        box->Stop();
        box->Uninit();
        ReleaseFederateBox(&box);
        released = true;
    });
    // The queued call runs inside this pump, so when it returns the call has already ended and
    // destroyedDuringCall is set.
    ASSERT_TRUE(pumpUntil([&] { return entered.load(); }));
    // The join comes before the checks because the releaser writes to box, which is a plain
    // pointer.
    releaser.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(nullptr, box);
    EXPECT_FALSE(destroyedDuringCall);
    // Only now may the box go: its deletion needs this thread to handle events again after the
    // call has returned.
    EXPECT_TRUE(pumpUntil([&] { return destroyed->load(); }));
}

TEST(Factory, ManyReleasesWhileCallsAreQueued)
{
    // Boxes released from other threads while their own thread keeps
    // delivering the calls queued to them (Uninit's Stop queues some): every
    // box ends deleted, none while a call runs on it (the sanitizer run
    // reports the latter).
    constexpr int kBoxes = 24;
    std::vector<std::shared_ptr<std::atomic_bool>> gone;
    std::vector<std::thread> releasers;
    std::atomic_int delivered{0};
    for (int i = 0; i < kBoxes; ++i) {
        auto* b = new WatchedBox;
        // Copied before the releaser starts; from then on the box may be deleted at any moment and
        // this thread must not touch it.
        gone.push_back(b->destroyed);
        releasers.emplace_back([b, &delivered] {
            for (int k = 0; k < 20; ++k) {
                // The method is looked up by name at run time, so the string must match the
                // declared spelling exactly; a mismatch would still compile and merely not call
                // anything.
                QMetaObject::invokeMethod(b, "disabeExtendSid", Qt::QueuedConnection);
                // Carried with its own release/acquire order (Qt's queue
                // is invisible to the thread checker).
                videoplayer::postTo(b, [&delivered] { ++delivered; });
            }
            IFederateBox* box = b;
            box->Stop();
            box->Uninit();
            ReleaseFederateBox(&box);
        });
    }
    // Pumping comes before the joins, so calls are delivered while the other threads are still
    // posting and releasing. Joining first would remove that overlap.
    EXPECT_TRUE(
        pumpUntil([&] { return std::all_of(gone.begin(), gone.end(), [](const auto& g) { return g->load(); }); }));
    for (auto& t : releasers)
        t.join();
    // Calls queued before the release are delivered, not dropped.
    EXPECT_EQ(kBoxes * 20, delivered.load());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the boxes' threads run event loops
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Tests placed after main run as well, because TEST registers them during static initialisation,
// before main starts.
TEST(AutonomyWebInterface, VersionDecidesTheNewInterface)
{
    // For type 0 the new interface begins at 2.0.0, for type 2 at 1.0.0. Parts are compared as
    // numbers, so 10.0.0 passes and 1.10.0 does not; a fourth part does no harm, but "2.0" with
    // only two is refused. Type 7 is unknown and changes nothing.
    const struct {
        int type;
        const char* version;
        bool newApi;
        const char* prefix;
    } rows[] = {
        {0, "1.9.9", false, "orvpro"},  {0, "2.0.0", true, "orvpro"},   {0, "2.0", false, "orvpro"},
        {0, "1.10.0", false, "orvpro"}, {0, "1.9.12", false, "orvpro"}, {0, "2.0.0.1770", true, "orvpro"},
        {0, "10.0.0", true, "orvpro"},  {2, "1.0.0", true, "dirododa"}, {2, "0.9.99", false, "dirododa"},
        {4, "", true, "orvsurveillance"}, {7, "9.9.9", false, "keep"},
    };
    for (const auto& row : rows) {
        AutonomyConnectInfo info;
        info.serverType = row.type;
        // Replaced for the known types; if it is still there afterwards the prefix was not
        // touched, as expected for type 7.
        info.webPrefix = "keep";
        CAutonomy::ApplyWebInterface(info, row.version);
        EXPECT_EQ(row.newApi, info.newApi) << row.type << " " << row.version;
        EXPECT_EQ(row.prefix, info.webPrefix) << row.type << " " << row.version;
    }
    AutonomyConnectInfo kept;
    kept.newApi = true;
    CAutonomy::ApplyWebInterface(kept, "1.0.0");
    EXPECT_TRUE(kept.newApi) << "never switched off";
}

TEST(FisheyeTable, LensValueFromASizeAndItsSetters)
{
    // This local hides the helper function of the same name for the rest of the test.
    ArdunAgentData::SystemInformation::FisheyeCameraObj::SizeUnit size;
    size.w = 1920;
    size.h = 1920;
    size.x = 960.5;
    size.y = 958.0;
    size.latitude = 90.0;
    size.ratio = 0.8;
    // Width and height are not part of the lens value; they only serve as the key when a table is
    // searched. The four values are taken in the order x, y, latitude, ratio.
    FisheyeDewarpParam p = FisheyeDewarpParam::FromSize(size);
    EXPECT_EQ(p, (FisheyeDewarpParam{960.5, 958.0, 90.0, 0.8}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A setter answers whether the value changed, so a caller can skip work when it did not.
    EXPECT_FALSE(p.setX(960.5)) << "the same number is not stored again";
    EXPECT_TRUE(p.setY(1.5));
    EXPECT_EQ(p.y, 1.5);
    EXPECT_TRUE(p.setLatitude(nan)) << "a NaN differs";
    // Checked with isnan because NaN is not equal even to itself and EXPECT_EQ would fail. The
    // setter compares in the same way, so storing NaN twice reports a change both times.
    EXPECT_TRUE(std::isnan(p.latitude));
    EXPECT_TRUE(p.setLatitude(nan)) << "a stored NaN differs from a new NaN";
    EXPECT_TRUE(p.setLatitude(45.0));
    EXPECT_EQ(p.latitude, 45.0);
    EXPECT_FALSE(p.setRatio(0.8));
    EXPECT_TRUE(p.setRatio(1.0));
    // After all the calls x still has its first value, which shows that each setter touches only
    // its own field.
    EXPECT_EQ(p, (FisheyeDewarpParam{960.5, 1.5, 45.0, 1.0}));
}
