// The direct-server box against the simulator: the start-up chain in order,
// quick-data retries and their one report, swallowed echoes, silence after
// Stop, Uninit while a pool task is inside an operation, a timed-out detach,
// and keep-alive failures reported once.
#include "sessionbox_testsupport.h"

#include "cardunagent.h"
#include "cauthloginobj.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace boxtest;

namespace {

// The timing is static to CAutonomy, so it would leak into later tests. The destructor restores
// the defaults also when an ASSERT leaves the test early. Declare the scope before the box, so
// that the box goes first and does not see the timing change while it runs.
struct TimingScope {
    explicit TimingScope(const CAutonomy::Timing& t) { CAutonomy::SetTiming(t); }
    ~TimingScope() { CAutonomy::SetTiming(CAutonomy::DefaultTiming()); }
};

class AutonomyTest : public ::testing::Test {
protected:
    // The simulator keeps its faults and logs between tests, so leftovers are cleared before a
    // test counts requests.
    void SetUp() override
    {
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/notice-requests");
        sim().control("DELETE", "/requests");
    }
    // Faults and overridden server fields are dropped here as well, because a failed ASSERT skips
    // the clean-up at the end of a test body.
    void TearDown() override
    {
        sim().control("DELETE", "/faults");
        sim().control("DELETE", "/server-fields");
    }
};

// Position of the first logged notice request with this type and action, or -1. The tests compare
// positions to check the order of requests. The default of -99 keeps an entry without one of the
// fields from matching.
int indexOf(const nlohmann::json& log, int type, int action, int from = 0)
{
    for (int i = from; i < int(log.size()); ++i)
        if (log[i].value("type", -99) == type && log[i].value("action", -99) == action)
            return i;
    return -1;
}

// Makes the simulator send a notice to its clients. The command id matters to the echo tests: a
// notice carrying the tag of the box's own edit is dropped a set number of times.
void pushNotice(int type, int action, const std::string& commandId,
                const nlohmann::json& body = nlohmann::json::object())
{
    sim().control("POST", "/notices",
                  nlohmann::json{{"type", type}, {"action", action}, {"command_id", commandId}, {"body", body}}.dump());
}

// The REST requests the servers received, without the notification socket's
// upgrade and the session keep-alive, which run on their own.
nlohmann::json featureRequests()
{
    // The keep-alive and login requests would make exact counts depend on timing, so tests that
    // expect one request or none count through this filter.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : nlohmann::json::parse(sim().control("GET", "/requests?prefix=/orvpro/"))) {
        const std::string path = r.value("path", "");
        if (path.find("/ardun/") == std::string::npos && path.find("authLogin.cgi") == std::string::npos &&
            path.find("userConfig.cgi") == std::string::npos)
            out.push_back(r);
    }
    return out;
}

} // namespace

TEST_F(AutonomyTest, ViewEMapAndBookmarkEditsReachTheServer)
{
    using namespace ArdunAgentData;
    // The rows below run in order on one box: a view or e-map is added, changed and then removed,
    // and the e-map image is downloaded before its removal.
    auto b = startBox();
    IFederateBox* box = b->box;
    auto view = std::make_shared<UserAddedResource::View::ViewObj>();
    view->guid = "V-EDIT";
    auto emap = std::make_shared<UserAddedResource::EMap::EMapObj>();
    emap->guid = "M-EDIT";
    emap->image_base64 = "iVBORw0KGgo=";
    emap->image_format = "png";
    auto bookmark = std::make_shared<UserAddedResource::MetaData::MetaDataObj>();
    bookmark->utc_time = 1700000000000;
    bookmark->oid = "BM-1";
    std::string image, second, third;
    struct Case {
        const char* what;
        std::function<uint32_t()> call;
        const char* method;
        const char* path; // below the server's prefix
    } cases[] = {
        {"AddView", [&] { return box->AddView(view); }, "POST", "/management/views"},
        {"UpdateView", [&] { return box->UpdateView(view); }, "PATCH", "/management/views/V-EDIT"},
        {"RemoveView", [&] { return box->RemoveView("V-EDIT"); }, "DELETE", "/management/views/V-EDIT"},
        {"AddEMap", [&] { return box->AddEMap(emap); }, "PUT", "/management/emaps/M-EDIT/image"},
        {"UpdateEMap", [&] { return box->UpdateEMap(emap); }, "PATCH", "/management/emaps/M-EDIT"},
        {"SaveEMapIcons", [&] { return box->SaveEMapIcons(emap); }, "PATCH", "/management/emaps/M-EDIT"},
        {"DownloadEMapImage", [&] { return box->DownloadEMapImage("M-EDIT", image, second, third); }, "GET",
         "/management/emaps/M-EDIT/image"},
        {"RemoveEMap", [&] { return box->RemoveEMap("M-EDIT"); }, "DELETE", "/management/emaps/M-EDIT"},
        {"AddBookmark", [&] { return box->AddBookmark(bookmark); }, "POST", "/orvip/Event/recvNotify/Bookmark"},
        {"RemoveBookmark", [&] { return box->RemoveBookmark("BM-1", ""); }, "DELETE", "/orvip/Metadata/Remove"},
    };
    for (const auto& c : cases) {
        // An empty log before each call means that a match can come only from that call.
        sim().control("DELETE", "/requests");
        EXPECT_EQ(0u, c.call()) << c.what;
        // The path is searched as a substring because the log holds it with the server's prefix in
        // front. Other requests in the log, such as the keep-alive, do no harm: one match is
        // enough.
        bool seen = false;
        for (const auto& r : nlohmann::json::parse(sim().control("GET", "/requests?prefix=/orvpro/")))
            seen = seen || (r.value("method", "") == c.method && r.value("path", "").find(c.path) != std::string::npos);
        EXPECT_TRUE(seen) << c.what << " " << sim().control("GET", "/requests?prefix=/orvpro/");
    }
    // A result of 0 from rfind at position 0 means that the downloaded data starts with the PNG
    // signature. The DownloadEMapImage row filled image through its reference.
    EXPECT_EQ(0u, image.rfind("\x89PNG", 0));
    // Renames are not offered by this kind of server.
    EXPECT_EQ(0xD3100318u, box->RenameView("V-EDIT", "x"));
    // Each of the two renames has its own refusal code, so a mix-up between them would show.
    EXPECT_EQ(0xD310031Du, box->RenameEMap("M-EDIT", "x"));
}

TEST_F(AutonomyTest, StartUpChainRunsInOrderAndDeliversTheFourCameras)
{
    // A slow owner: the answers to the topics that follow the quick data must
    // still reach it after the quick data itself.
    auto b = std::make_unique<StartedBox>();
    // Each type 2 notice holds the owner for 300 ms, which gives a later topic time to overtake it
    // if the box let it. The hook is set before the box starts, so it needs no lock here.
    b->sink->onData = [](ArdunAgentData::ArdunServerInfo* info) {
        if (info->notice_reason.type == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    startBox(*b);
    // These three requests come late in the chain. Once they are logged, the positions of the
    // earlier ones can be compared.
    ASSERT_TRUE(waitFor([&] {
        const auto log = noticeRequests();
        return indexOf(log, 5, 5000) >= 0 && indexOf(log, 7, 7000) >= 0 && indexOf(log, 26, 0) >= 0;
    })) << noticeRequests().dump();
    // One snapshot serves all comparisons, so the positions refer to the same log even if more
    // requests come in.
    const auto log = noticeRequests();
    const int caps = indexOf(log, 0, 0);
    const int rights = indexOf(log, 10, 0);
    const int time = indexOf(log, 17, 0);
    const int quick = indexOf(log, 2, 0);
    // The capabilities query must be the very first request. This is an ASSERT because the checks
    // below measure from it.
    ASSERT_EQ(0, caps);
    EXPECT_GT(rights, caps);
    EXPECT_GT(time, caps);
    EXPECT_GT(quick, rights);
    // The topics that depend on the quick data follow it.
    for (auto [type, action] : std::vector<std::pair<int, int>>{
             {20, 20000}, {18, 18000}, {24, 0}, {24, 24001}, {26, 0}, {6, 6001}, {7, 7000}, {5, 5000}})
        EXPECT_GT(indexOf(log, type, action), quick) << type << "/" << action;
    // Topic 7 must be asked for before the view list of topic 5.
    EXPECT_LT(indexOf(log, 7, 7000), indexOf(log, 5, 5000));
    EXPECT_EQ(1, b->sink->connected.load());
    ASSERT_TRUE(waitFor([&] { return b->sink->count(20) > 0 && b->sink->count(24) > 0; }));
    {
        // The box may still deliver notices, so the sink's list is read under its lock.
        std::lock_guard<std::mutex> l(b->sink->m);
        const auto first = [&](int32_t type) {
            return std::find_if(b->sink->notices.begin(), b->sink->notices.end(),
                                [&](const auto& n) { return n.first == type; }) -
                   b->sink->notices.begin();
        };
        // The requests were compared above; this compares the deliveries. The slow type 2 notice
        // must still come before types 20 and 24.
        for (int32_t type : {20, 24})
            EXPECT_LT(first(2), first(type)) << type;
        EXPECT_EQ((std::vector<std::string>{"Entrance", "Parking", "Lobby", "Warehouse"}), b->sink->quickDataChannels);
    }
    // The same four cameras must also be in the box's own list, apart from what the sink was
    // handed.
    IFederateBox::ChannelList channels;
    EXPECT_TRUE(b->box->GetTotalCameraList(channels));
    EXPECT_EQ(4u, channels.size());
    AutonomyConnectInfo info;
    EXPECT_EQ(0u, b->box->GetAutonomyInfo("", &info));
    EXPECT_EQ("ORV Pro", info.serverKey);
    EXPECT_FALSE(info.sid.empty());
    EXPECT_EQ("meros", info.nasOSType);
    // The fisheye camera's lens table arrived with its support notice.
    ASSERT_TRUE(waitFor([&] { return b->sink->count(18) > 0; }));
    // The lens lookup goes by channel guid, so the guid is first found through the camera's name.
    std::string warehouse;
    for (const auto& c : channels)
        if (c->channel_name == "Warehouse")
            warehouse = c->channel_guid;
    // Sizes are keyed by width and then height: 1280 by 960 is found, and the swapped 960 by 1280
    // is not.
    FisheyeDewarpParam p;
    EXPECT_TRUE(b->box->GetFisheyeParam(warehouse, 1280, 960, &p));
    EXPECT_DOUBLE_EQ(640.0, p.x);
    EXPECT_FALSE(b->box->GetFisheyeParam(warehouse, 960, 1280, &p));
}

TEST_F(AutonomyTest, QuickDataErrorsAreRetriedThenReportedOnce)
{
    // With a retry delay of 5 ms, 300 retries take at least 1.5 s of waiting plus the round trips,
    // which fits well into the 60 s allowed below.
    CAutonomy::Timing t = CAutonomy::DefaultTiming();
    t.retryMs = 5;
    t.quickDataRetryLimit = 300;
    TimingScope scope(t);
    // The fault is set before the box starts, so the first quick-data query already fails, and so
    // does each retry.
    sim().control("POST", "/faults", R"({"kind":"error","notice_type":2,"action":0,"code":-500})");
    auto b = startBox(false);
    ASSERT_TRUE(waitFor([&] { return !b->sink->errorList().empty(); }, 60000));
    // Forty retry delays long: a second report or a query beyond the limit would show up in this
    // time.
    pump(200);
    const auto errors = b->sink->errorList();
    ASSERT_EQ(1u, errors.size());
    // The error code is a signed field, so the unsigned constant is cast before the comparison.
    // This is a code of the client's own and not the server's -500.
    EXPECT_EQ(int32_t(0xD2017100), errors[0].error_code);
    EXPECT_EQ("127.0.0.1", errors[0].host);
    int quick = 0;
    // Counts the queries on the server's side, which shows that the retries were really sent.
    for (const auto& r : noticeRequests())
        quick += r.value("type", -1) == 2;
    EXPECT_EQ(301, quick); // the first query and 300 retries
    // No quick data may reach the owner when all queries failed.
    EXPECT_EQ(0u, b->sink->count(2));
}

TEST_F(AutonomyTest, ViewListFailuresBackOffAndAreReportedOnce)
{
    // The delay doubles from 5 ms up to the cap of 40 ms. Reporting after four failures lets the
    // report come within the eight queries awaited below.
    CAutonomy::Timing t = CAutonomy::DefaultTiming();
    t.retryMs = 5;
    t.listRetryMaxMs = 40;
    t.listReportAfter = 4;
    TimingScope scope(t);
    sim().control("POST", "/faults", R"({"kind":"error","notice_type":5,"action":5000,"code":-500})");
    auto b = startBox();
    // Eight queries give seven gaps, so times[7] and times[6] exist below and the last gap is well
    // inside the capped part.
    ASSERT_TRUE(waitFor([&] {
        int n = 0;
        for (const auto& r : noticeRequests())
            n += r.value("type", -1) == 5;
        return n >= 8;
    }));
    // The simulator stamps the queries in seconds, so the limit of 0.035 below means 35 ms. That
    // leaves a little slack under the 40 ms cap, while a delay that stayed at 5 ms would normally
    // fail.
    std::vector<double> times;
    for (const auto& r : noticeRequests())
        if (r.value("type", -1) == 5)
            times.push_back(r["time"].get<double>());
    // Gaps grow up to the cap (5, 10, 20, 40, 40 ... ms, plus the round trip).
    EXPECT_GE(times[7] - times[6], 0.035);
    // At least seven failures have been answered by now, more than the four needed, and there must
    // still be a single report.
    const auto errors = b->sink->errorList();
    ASSERT_EQ(1u, errors.size());
    // The view list passes on the server's own code, unlike the quick data.
    EXPECT_EQ(-500, errors[0].error_code);
}

TEST_F(AutonomyTest, EchoOfOwnChangeIsSwallowedThreeTimes)
{
    auto b = startBox();
    // Registers an id for three echoes without sending a request, so the test covers the
    // swallowing alone.
    const std::string id = b->autonomy()->queueForTest()->MakeRequestId(true, 3);
    // Start-up may already have delivered notices of this kind, so the test measures the increase.
    const std::size_t before = b->sink->count(5, 5002);
    // Four notices with the same id: the first three use up the registered count and the fourth
    // must reach the sink.
    for (int i = 0; i < 4; ++i)
        pushNotice(5, 5002, id, {{"user_added_resource", {{"view", {{"view_list", nlohmann::json::array()}}}}}});
    ASSERT_TRUE(waitFor([&] { return b->sink->count(5, 5002) == before + 1; }));
    // Waiting on after the expected notice catches a further one that should have been swallowed.
    pump(300);
    EXPECT_EQ(before + 1, b->sink->count(5, 5002));
}

// Each edit registers its request tag with the number of change notices the
// server echoes for it: that many notices carrying the tag are dropped, the
// next one passes.
TEST_F(AutonomyTest, EditsSwallowTheirOwnEchoes)
{
    using namespace ArdunAgentData;
    auto b = startBox();
    IFederateBox* box = b->box;
    auto view = std::make_shared<UserAddedResource::View::ViewObj>();
    view->guid = "V-ECHO";
    auto emap = std::make_shared<UserAddedResource::EMap::EMapObj>();
    emap->guid = "M-ECHO";
    std::string image, second, third;
    // The echoes column is the number of notices to be dropped: three for an edit, one for the
    // image download. The rows run in order, so what is edited is still there until its remove
    // row.
    const struct {
        const char* what;
        std::function<uint32_t()> call;
        int echoes;
    } cases[] = {
        {"AddView", [&] { return box->AddView(view); }, 3},
        {"UpdateView", [&] { return box->UpdateView(view); }, 3},
        {"RemoveView", [&] { return box->RemoveView("V-ECHO"); }, 3},
        {"UpdateEMap", [&] { return box->UpdateEMap(emap); }, 3},
        {"DownloadEMapImage", [&] { return box->DownloadEMapImage("M-ECHO", image, second, third); }, 1},
        {"RemoveEMap", [&] { return box->RemoveEMap("M-ECHO"); }, 3},
    };
    // The e-map exists on the server before it is edited.
    sim().control("POST", "/agent-ops", R"({"resources":{"emaps":["M-ECHO"]}})");
    // A small but complete body for notice 5/5002, so that the notice let through can be delivered
    // like a real one.
    const nlohmann::json body = {{"user_added_resource", {{"view", {{"view_list", nlohmann::json::array()}}}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With the log emptied, the tag read below belongs to this row's call.
        sim().control("DELETE", "/requests");
        ASSERT_EQ(0u, c.call());
        std::string tag;
        // A request without a request_id keeps the tag found so far; if several carry one, the
        // last wins.
        for (const auto& r : featureRequests())
            tag = r["query"].value("request_id", tag);
        ASSERT_FALSE(tag.empty()) << featureRequests().dump();
        // Taken anew for each row, because the earlier rows each let one notice through.
        const std::size_t before = b->sink->count(5, 5002);
        // One notice more than the count: four for a row with three echoes, two for the download.
        // In both cases exactly one must pass.
        for (int i = 0; i <= c.echoes; ++i)
            pushNotice(5, 5002, tag, body);
        ASSERT_TRUE(waitFor([&] { return b->sink->count(5, 5002) == before + 1; }));
        pump(300);
        EXPECT_EQ(before + 1, b->sink->count(5, 5002));
    }
}

// QueryServerData: a metadata request of kind -1 is refused, other kinds go
// through the queue; notice 19001 goes only to a server that announces it;
// anything else goes straight to the server.
TEST_F(AutonomyTest, ServerDataRequestsByKind)
{
    using namespace ArdunAgentData;
    // The simulator's usual list, with timelines but without 19001.
    const nlohmann::json caps = nlohmann::json::parse(R"([
        {"type":0,"action":[0]},{"type":2,"action":[0]},{"type":3,"action":[0,3000,3100]},
        {"type":5,"action":[5000]},{"type":6,"action":[6000,6001]},{"type":7,"action":[7000]},
        {"type":10,"action":[0]},{"type":12,"action":[0,12001,12002]},{"type":17,"action":[0]},
        {"type":19,"action":[0]},{"type":20,"action":[20000]},{"type":21,"action":[0]}])");
    // Set before the box starts, so that it reads this list and not the simulator's usual one.
    sim().control("POST", "/server-fields", nlohmann::json{{"fields", {{"capabilities", caps}}}}.dump());
    auto b = startBox();
    // The override is needed only while the box starts. The refusal of 19001 below still relies on
    // the list read then.
    sim().control("DELETE", "/server-fields");
    IFederateBox* box = b->box;
    // Reads the log afresh at each call, so it can also be polled inside waitFor.
    const auto sent = [](int type, int action) {
        return indexOf(nlohmann::json::parse(sim().control("GET", "/notice-requests")), type, action) >= 0;
    };
    // Start-up sends notice requests of its own; without this they could be taken for those of the
    // calls below.
    sim().control("DELETE", "/notice-requests");

    // query_kind keeps its default here, and that alone makes the request unusable: the copy made
    // further down differs in its kind and command id and is accepted.
    auto unusable = std::make_shared<NoticeReason::NoticeReason6000>();
    unusable->type = 6;
    unusable->action = 6000;
    EXPECT_EQ(0xD3100324u, box->QueryServerData(unusable));
    // Topic 19 is in the server's list but only with action 0, so this request is refused by its
    // action.
    auto codec = std::make_shared<NoticeReason::NoticeReason19001>();
    codec->type = 19;
    codec->action = 19001;
    EXPECT_EQ(0xD3100323u, box->QueryServerData(codec));
    // Accepted requests may go out later through the queue, so their absence is checked only after
    // a wait.
    pump(300);
    EXPECT_FALSE(sent(6, 6000));
    EXPECT_FALSE(sent(19, 19001));

    auto bookmarks = std::make_shared<NoticeReason::NoticeReason6000>(*unusable);
    bookmarks->query_kind = 0;
    bookmarks->command_id = "md-1";
    EXPECT_EQ(0u, box->QueryServerData(bookmarks));
    // The same record class as the refused one, but with action 0, which the server does announce.
    // The decision must follow the type and action fields and not the class.
    auto timeline = std::make_shared<NoticeReason::NoticeReason19001>();
    timeline->type = 19;
    timeline->action = 0;
    EXPECT_EQ(0u, box->QueryServerData(timeline));
    EXPECT_TRUE(waitFor([&] { return sent(6, 6000) && sent(19, 0); }));
    IFederateBox* bare = CreateFederateBox(0); // no agent
    // A box without an agent gives the same code as a server that does not announce the topic.
    EXPECT_EQ(0xD3100323u, bare->QueryServerData(timeline));
    ReleaseFederateBox(&bare);
}

// The version check on the client version the server asks for: the four
// answers, each reported once; a match delivers the quick data again.
TEST_F(AutonomyTest, VersionCheckOutcomes)
{
    const struct {
        const char* asked;
        uint32_t result;
    } cases[] = {
        {"2.9", 0xD3000002u},        // fewer than three parts
        {"0.9.0.0", 0xD3000002u},    // below the lowest supported
        {"3.0.0.0", 0xD3000003u},    // newer than this client
        {"2.9.0.1800", 0xD3000005u}, // same release, later build
        {"2.9.0.1700", 0u},
        {"1.10.0.0", 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // A new box is started for each row, after the field is set, so it takes up that row's
        // version.
        sim().control("POST", "/server-fields", nlohmann::json{{"fields", {{"client_version", c.asked}}}}.dump());
        auto b = startBox();
        sim().control("DELETE", "/server-fields");
        // Start-up has already delivered quick data and may have reported errors, so both counts
        // are compared with their values from before the check.
        const std::size_t quick = b->sink->count(2);
        const std::size_t errors = b->sink->errorList().size();
        // Called by name through Qt's meta-object system, so the check runs on the box's own
        // thread. If that is another thread, the call returns before the check is done, hence the
        // waits below.
        QMetaObject::invokeMethod(b->autonomy(), "checkVersion");
        // A match reports nothing, so the sign of it is one more quick-data notice and an
        // unchanged error count.
        if (c.result == 0) {
            EXPECT_TRUE(waitFor([&] { return b->sink->count(2) == quick + 1; }));
            pump(100);
            EXPECT_EQ(errors, b->sink->errorList().size());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return b->sink->errorList().size() == errors + 1; }));
        // Copied out, because errorList() hands back a list that may be gone after this statement.
        const auto e = b->sink->errorList().back();
        EXPECT_EQ(static_cast<int32_t>(c.result), e.error_code);
        EXPECT_EQ("Server/Client version unmatched", e.message);
        // A refused version must not deliver the quick data again.
        EXPECT_EQ(quick, b->sink->count(2));
    }
}

TEST_F(AutonomyTest, NothingArrivesAfterStop)
{
    auto b = startBox();
    EXPECT_EQ(0u, b->box->Stop());
    // Taken after Stop, so notices delivered while the box still ran do not count.
    const std::size_t before = b->sink->count(5);
    pushNotice(5, 5002, "x", {{"user_added_resource", {{"view", {{"view_list", nlohmann::json::array()}}}}}});
    // Half a second for a notice that slipped through to arrive; the count alone would pass too
    // early.
    pump(500);
    EXPECT_EQ(before, b->sink->count(5));
    EXPECT_EQ(2, b->autonomy()->connState());
    // Stop must end the keep-alive as well, or the box would go on calling the server.
    EXPECT_FALSE(b->autonomy()->keepAliveActive());
}

TEST_F(AutonomyTest, UninitDoesNotWaitForUnrelatedPoolWork)
{
    auto b = startBox();
    // Long work on the global pool that has nothing to do with the box (a
    // log download, a zip): the box's teardown must not wait for it.
    QSemaphore release;
    std::atomic<bool> running{false};
    // The task takes up a pool thread until the semaphore is released. The limit of 60 s on the
    // wait lets the thread end by itself if nothing releases it.
    QThreadPool::globalInstance()->start([&] {
        running = true;
        release.tryAcquire(1, 60000);
    });
    // Uninit may start only once the task is really running; before that there would be nothing
    // for it to wait on.
    ASSERT_TRUE(waitFor([&] { return running.load(); }));
    IFederateBox* box = b->box;
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    // Uninit runs on its own thread while this one keeps processing events, so anything the
    // teardown hands to this thread can still be delivered.
    std::thread releaser([&] {
        box->Uninit();
        done = true;
    });
    // An Uninit that waits for the pool task ends only when the task is let
    // go, after this loop gives up at 30 s. A sound one takes a fraction of a
    // second (ending the box's own threads, which the sanitizers and a loaded
    // machine stretch), so half the loop's cap tells the two apart.
    while (!done.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Measured before the task is let go, so it holds the time Uninit took by itself, or about 30
    // s if the loop gave up.
    const auto took = std::chrono::steady_clock::now() - start;
    // Released before the join: an Uninit stuck on the pool task could otherwise hold the join
    // until the semaphore wait runs out.
    release.release();
    releaser.join();
    EXPECT_LT(took, std::chrono::seconds(15)) << "Uninit waited for the unrelated pool task";
    // After Uninit the box has no agent: its operations answer their codes.
    EXPECT_EQ(0xD3100302u, box->Start(-1));
    EXPECT_EQ(nullptr, b->autonomy()->agentForTest());
    // Released last, because the two checks above still use the box.
    ReleaseFederateBox(&b->box);
}

TEST_F(AutonomyTest, TimedOutDetachLeavesTheAgentUnreleased)
{
    auto b = startBox();
    // Short, so that Uninit gives up on the held callback quickly. The setting is static and is
    // put back at the end of the test.
    CArdunAgent::SetDetachTimeout(std::chrono::milliseconds(100));
    std::atomic<bool> inside{false}, release{false};
    {
        // The box runs: its notices read the sink's hook under the lock.
        std::lock_guard<std::mutex> setting(b->sink->m);
        // Holds only notice 5/5002, so other notices pass freely and the test decides when the
        // callback is entered and left.
        b->sink->onData = [&](ArdunAgentData::ArdunServerInfo* info) {
            if (info->notice_reason.type != 5 || info->notice_reason.action != 5002)
                return;
            inside = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
    }
    pushNotice(5, 5002, "held", {{"user_added_resource", {{"view", {{"view_list", nlohmann::json::array()}}}}}});
    // The callback must be inside the sink before Stop and Uninit run, or the detach would have
    // nothing to wait for.
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    // Kept before Uninit, after which the box no longer gives out its agent. The test needs the
    // pointer to check the agent and to release it itself.
    IArdunAgent* agent = b->autonomy()->agentForTest();
    b->box->Stop();
    std::thread releaser([&] { b->box->Uninit(); });
    // The callback is still held here, so the join can return only because the detach gave up
    // after its 100 ms.
    releaser.join();
    // The agent was not handed to a releaser: it is still usable, and the
    // callback that held it returns into a live object.
    release = true;
    // Gives the callback time to see the flag, which it polls every 5 ms, and to return through
    // the agent.
    pump(200);
    // An answer of 0 from the agent after the callback has left it shows that it was neither
    // deleted nor closed down.
    EXPECT_EQ(0u, agent->CancelRequest(-1));
    CArdunAgent::SetDetachTimeout(std::chrono::milliseconds(30000));
    ReleaseFederateBox(&b->box);
    // With no releaser in charge of it, the agent is the test's to disconnect and release, after
    // the box is gone.
    agent->Disconnect();
    ReleaseArdunAgent(&agent);
}

TEST_F(AutonomyTest, KeepAliveFailuresAreReportedAfterThreeInARow)
{
    CAutonomy::Timing t = CAutonomy::DefaultTiming();
    // A keep-alive every 30 ms lets several failures happen within a short test.
    t.sidIntervalMs = 30;
    TimingScope scope(t);
    auto b = startBox();
    EXPECT_TRUE(b->autonomy()->keepAliveActive());
    // Keep-alives that succeeded before the fault must not count towards the six awaited below.
    sim().control("DELETE", "/requests");
    sim().control("POST", "/faults", R"({"kind":"close","path":"/cgi-bin/userConfig.cgi"})");
    // Six failed calls are two runs of three. A box that reported at each third failure would give
    // two reports, and the test allows one.
    ASSERT_TRUE(waitFor([&] {
        return nlohmann::json::parse(sim().control("GET", "/requests?path=/cgi-bin/userConfig.cgi")).size() >= 6;
    }));
    pump(100);
    std::vector<FederateErrorRecord> keepAliveErrors;
    // An error with no request id is taken as one of the keep-alive; errors of single requests
    // carry their id.
    for (const auto& e : b->sink->errorList())
        if (e.request_id.empty())
            keepAliveErrors.push_back(e);
    ASSERT_EQ(1u, keepAliveErrors.size());
    EXPECT_EQ("127.0.0.1", keepAliveErrors[0].host);
    // The exact code depends on how the closed connection is seen, so it only has to be non-zero.
    EXPECT_NE(0, keepAliveErrors[0].error_code);
}

TEST_F(AutonomyTest, LoginWorkerReportsOnceBeforeFinishing)
{
    for (const char* password : {"admin", "wrong"}) {
        // Each password gets an agent of its own, so the refused login cannot profit from the
        // session of the accepted one.
        IArdunAgent* agent =
            CreateArdunAgent(0, "127.0.0.1", sim().httpPort(), "", false, "admin", password, 0, "", "");
        ASSERT_EQ(0u, agent->Connect(0));
        auto* worker = new CAuthLoginObj(std::make_shared<ArdunAgentData::AutonomyList::AutonomyListObj>(), agent, 0);
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("AuthLogin"));
        // Moved without a parent, as moveToThread requires. The slot started by the thread's
        // signal then runs on that thread.
        worker->moveToThread(thread);
        // Records the order of the two signals. code starts at 1, so a 0 below can come only from
        // the sendSID handler.
        std::vector<std::string> order;
        uint code = 1;
        QString sid;
        // Connected before the test's own handler for finished. Both are delivered through this
        // thread's event loop in that order, so quit has been called once the handler has run.
        QObject::connect(worker, &CAuthLoginObj::finished, thread, &QThread::quit);
        // The string form of connect is checked only at run time and returns false on a wrong
        // name, hence the ASSERT.
        ASSERT_TRUE(QObject::connect(thread, SIGNAL(started()), worker, SLOT(DoAuthLogin())));
        // The program's application is a QCoreApplication: qApp would be a
        // QGuiApplication cast wherever a precompiled header brings Qt Gui.
        QObject* app = QCoreApplication::instance();
        // With app as the context object the handlers run on its thread and not on the worker's,
        // so order, code and sid need no lock.
        QObject::connect(worker, &CAuthLoginObj::sendSID, app, [&](uint r, QString s, QString) {
            order.push_back("sid");
            code = r;
            sid = s;
        });
        QObject::connect(worker, &CAuthLoginObj::finished, app, [&] { order.push_back("finished"); });
        thread->start(QThread::LowPriority);
        ASSERT_TRUE(waitFor([&] { return order.size() == 2; })) << password;
        // The wait cannot hang here: two recorded signals mean that quit has been delivered
        // already.
        thread->wait();
        EXPECT_EQ((std::vector<std::string>{"sid", "finished"}), order) << password;
        if (std::string(password) == "admin") {
            EXPECT_EQ(0u, code);
            EXPECT_FALSE(sid.isEmpty());
        } else {
            // A refused login still sends sendSID, with a non-zero code and no session id, so a
            // caller is not left waiting.
            EXPECT_NE(0u, code);
            EXPECT_TRUE(sid.isEmpty());
        }
        // The worker's thread has ended, so the worker can be deleted from this one. It goes
        // before the agent, whose pointer it was given.
        delete worker;
        delete thread;
        agent->Disconnect();
        ReleaseArdunAgent(&agent);
    }
}

// Without an agent every feature operation answers its own code and sends
// nothing; missing AI records are refused before the agent is asked.
TEST_F(AutonomyTest, FeatureOperationsWithoutAgentOrRecord)
{
    using namespace ArdunAgentData;
    // Created without being started, so this box has no agent.
    IFederateBox* box = CreateFederateBox(0);
    ASSERT_TRUE(box);
    std::string ch = "1";
    AutoCruisingPresetList tour;
    auto started = startBox(false); // a box with an agent, for the record checks
    IFederateBox* live = started->box;
    // Cleared after the live box has started, so the final check sees what the rows sent and not
    // the start-up.
    sim().control("DELETE", "/requests");
    // Rows on box have no agent, and the null rows on live lack a record. QueryFailoverHistory is
    // called on live, with an agent and a record, and is still refused with the code that
    // QueryFailoverGroupStatus gives without an agent.
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t result;
    } rows[] = {
        {"PTZControl", [&] { return box->PTZControl(1, ch, 0); }, 0xD3100209u},
        {"PTZStartMove", [&] { return box->PTZStartMove(1, ch, PTZcommand::NVR_PTZ_ACTION(0)); }, 0xD310020Au},
        {"PTZStopMove", [&] { return box->PTZStopMove(1, ch, PTZcommand::NVR_PTZ_ACTION(0)); }, 0xD310020Bu},
        {"PTZGoToPos", [&] { return box->PTZGoToPos(1, ch, 1, 2); }, 0xD310020Cu},
        {"PTZAddPreset", [&] { return box->PTZAddPreset(1, ch, 1, "p"); }, 0xD310020Du},
        {"PTZRemovePreset", [&] { return box->PTZRemovePreset(1, ch, 1, "p"); }, 0xD310020Eu},
        {"PTZGoToPreset", [&] { return box->PTZGoToPreset(1, ch, 1); }, 0xD310020Fu},
        {"PTZEnableAutoCruising", [&] { return box->PTZEnableAutoCruising(1, ch, true); }, 0xD3100211u},
        {"PTZSetAutoCruisingPresetList", [&] { return box->PTZSetAutoCruisingPresetList(1, ch, true, tour, true); },
         0xD3100212u},
        {"EnableManualRecording", [&] { return box->EnableManualRecording(1, ch, true); }, 0xD3100211u},
        {"AiQuery",
         [&] { return box->AiQuery(1, std::make_shared<AiQueryData>(), std::make_shared<AiQueryResponseData>()); },
         0xD3100217u},
        {"AiAskName",
         [&] {
             return box->AiAskName(1, std::make_shared<AiAskNameRequestData>(),
                                   std::make_shared<AiAskNameResponseData>());
         },
         0xD3100219u},
        {"AiAskProviderList", [&] { return box->AiAskProviderList(1, std::make_shared<AiAskPoivderListResponseData>()); },
         0xD3100219u},
        {"AiVendraQuery",
         [&] {
             return box->AiVendraQuery(1, std::make_shared<AiVendraQueryData>(),
                                       std::make_shared<AiVendraResponseData>());
         },
         0xD3100222u},
        {"AiVendraColumnQuery",
         [&] { return box->AiVendraColumnQuery(1, "s", std::make_shared<AiVendraColumnResponseData>()); },
         0xD3100223u},
        {"QueryFailoverGroupStatus", [&] { return box->QueryFailoverGroupStatus(1, std::make_shared<FailOverGroup>()); },
         0xD3010003u},
        {"QueryFailoverHistory",
         [&] { return live->QueryFailoverHistory(1, "a", 0, 1, std::make_shared<FailoverHistroyData>()); },
         0xD3010003u},
        {"InsertUserActionLog", [&] { return box->InsertUserActionLog(1, std::make_shared<UserActionLog>()); },
         0xD3100330u},
        {"QueryUser", [&] { return box->QueryUser(1, "get"); }, 0xD3100336u},
        {"DownloadServerLog", [&] { return box->DownloadServerLog(1, std::make_shared<ServerLogDownloadData>()); },
         0xD3100329u},
        {"QueryWatermarkList", [&] { return box->QueryWatermarkList(1, std::make_shared<WatermarkListData>()); },
         0xD3100331u},
        {"DeleteWatermark",
         [&] {
             return box->DeleteWatermark(1, std::make_shared<WatermarkParamData>(),
                                         std::make_shared<WatermarkParamData>());
         },
         0xD3100335u},
        // Missing records, with an agent.
        {"AiQuery null", [&] { return live->AiQuery(1, nullptr, std::make_shared<AiQueryResponseData>()); },
         0xD3100201u},
        {"AiAskName null", [&] { return live->AiAskName(1, std::make_shared<AiAskNameRequestData>(), nullptr); },
         0xD3100201u},
        {"AiAskResultPhoto null",
         [&] { return live->AiAskResultPhoto(1, std::make_shared<AiAskResultPhotoRequestData>(), nullptr); },
         0xD3100201u},
        {"AiVendraQuery null", [&] { return live->AiVendraQuery(1, std::make_shared<AiVendraQueryData>(), nullptr); },
         0xD3100201u},
        {"AiVendraColumnQuery null", [&] { return live->AiVendraColumnQuery(1, "s", nullptr); }, 0xD3100201u},
        {"AiQueryPersonNameList null",
         [&] {
             return live->AiQueryPersonNameList(1, nullptr, std::make_shared<AiQueryPresonNameListResponseData>());
         },
         0xD3100201u},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, row.call()) << row.name;
    // Covers all rows at once: none of the refused calls may have sent a request, including those
    // on the box that has an agent.
    EXPECT_TRUE(featureRequests().empty()) << featureRequests().dump();
    ReleaseFederateBox(&box);
}

// One operation of each family through the box to the simulator; the signal
// carries its record whatever the result.
TEST_F(AutonomyTest, FeatureOperationsReachTheServer)
{
    using namespace ArdunAgentData;
    auto b = startBox(false);
    IFederateBox* box = b->box;
    CAutonomy* autonomy = b->autonomy();
    // The space checks the encoding: it must arrive as %20 in the path of the PTZGoToPos row.
    std::string ch = "ch 1";
    std::shared_ptr<WatermarkListData> signalled;
    std::shared_ptr<WatermarkParamData> deleted;
    // Connected without a context object, so the handler runs directly in the thread that emits.
    // The checks below do not wait, so the signal must come before the operation returns.
    QObject::connect(autonomy, &CAutonomy::queryWatermarkListCompleted,
                     [&](std::shared_ptr<WatermarkListData> r) { signalled = r; });
    QObject::connect(autonomy, &CAutonomy::deleteWatermarkCompleted,
                     [&](std::shared_ptr<WatermarkParamData> r) { deleted = r; });
    auto list = std::make_shared<WatermarkListData>();
    auto mark = std::make_shared<WatermarkData>();
    mark->text = "t";
    // Links three rows: InsertWatermark fills it, QueryWatermarkList must then list its id, and
    // DeleteWatermark takes it as input. Those rows must keep their order.
    auto inserted = std::make_shared<WatermarkParamData>();
    auto entry = std::make_shared<UserActionLog>();
    entry->user = "admin";
    auto log = std::make_shared<ServerLogDownloadData>();
    auto photo = std::make_shared<AiAskResultPhotoResponseData>();
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        const char* method;
        const char* path;
    } rows[] = {
        {"PTZGoToPos", [&] { return box->PTZGoToPos(1, ch, -3, 4); }, "PUT",
         "/ptz/v1/channel_list/ch%201/ptz/action_list/set_pos/invoke"},
        {"EnableManualRecording", [&] { return box->EnableManualRecording(1, ch, true); }, "PUT", "/apis/mrec.cgi"},
        {"AiAskResultPhoto",
         [&] { return box->AiAskResultPhoto(1, std::make_shared<AiAskResultPhotoRequestData>(), photo); }, "GET",
         "/open_ai/orv_ai_cgi/search/photo"},
        {"QueryFailoverGroupStatus", [&] { return box->QueryFailoverGroupStatus(1, std::make_shared<FailOverGroup>()); },
         "GET", "/failover/get_status"},
        {"InsertUserActionLog", [&] { return box->InsertUserActionLog(1, entry); }, "POST",
         "/logs/surveillanceSystemClient"},
        {"QueryUser", [&] { return box->QueryUser(1, "get"); }, "GET", "/apis/user.cgi"},
        {"InsertWatermark", [&] { return box->InsertWatermark(1, mark, inserted); }, "PUT",
         "/management/watermark/insert"},
        {"QueryWatermarkList", [&] { return box->QueryWatermarkList(1, list); }, "GET", "/management/watermark/list"},
        {"DeleteWatermark",
         [&] { return box->DeleteWatermark(1, inserted, std::make_shared<WatermarkParamData>()); }, "DELETE",
         "/management/watermark/"},
        {"DownloadServerLog", [&] { return box->DownloadServerLog(1, log); }, "GET", "/apis/diagnosis.cgi"},
    };
    for (const auto& row : rows) {
        // Emptied for each row, so that the count of exactly one also catches a call that sends
        // its request twice.
        sim().control("DELETE", "/requests");
        EXPECT_EQ(0u, row.call()) << row.name;
        const auto log = featureRequests();
        ASSERT_EQ(1u, log.size()) << row.name << log.dump();
        EXPECT_EQ(row.method, log[0].value("method", "")) << row.name;
        // The path must start with the prefix and the row's path. What follows is left open, since
        // the watermark removal may add to it.
        EXPECT_EQ(0u, log[0].value("path", "").find(std::string("/orvpro") + row.path)) << row.name;
    }
    // Compares pointers: the signal must carry the very record that the caller passed in.
    EXPECT_EQ(list, signalled);
    ASSERT_EQ(1u, list->watermark_list.size());
    // The list was read between the insert and the removal, so it holds just the inserted mark.
    EXPECT_EQ(inserted->watermark_id, list->watermark_list[0]);
    EXPECT_TRUE(deleted);
    // This is the download record from the top of the test; the loop's own log has gone out of
    // scope.
    EXPECT_EQ("server_log.zip", log->file_name);
    EXPECT_EQ(0, photo->ret_code);
    // The logistics search lives at the server root; the column query signals
    // its record, after a refusal too.
    std::shared_ptr<AiVendraColumnResponseData> columnsSignalled;
    QObject::connect(autonomy, &CAutonomy::queryMetaDataColumnCompleted,
                     [&](std::shared_ptr<AiVendraColumnResponseData> r) { columnsSignalled = r; });
    // This prefix does not begin with /orvpro/, so featureRequests() does not see these calls and
    // they need a query of their own.
    const auto rootRequests = [] {
        return nlohmann::json::parse(sim().control("GET", "/requests?prefix=/orvproprojects/vendralogis/metadata"));
    };
    sim().control("DELETE", "/requests");
    auto boxes = std::make_shared<AiVendraResponseData>();
    auto query = std::make_shared<AiVendraQueryData>();
    // Part of a box number is enough for the search: B2 finds B200.
    query->logisbox_no = "B2";
    EXPECT_EQ(0u, box->AiVendraQuery(1, query, boxes));
    ASSERT_EQ(1u, boxes->data.size());
    EXPECT_EQ("B200", boxes->data[0].logisbox_no);
    auto columns = std::make_shared<AiVendraColumnResponseData>();
    EXPECT_EQ(0u, box->AiVendraColumnQuery(1, "ignored", columns));
    EXPECT_EQ(columns, columnsSignalled);
    EXPECT_EQ("Box number", columns->columns["logisbox_no"]);
    const auto root = rootRequests();
    // The two requests are logged in the order of the calls: root[0] is the search and root[1] the
    // column query.
    ASSERT_EQ(2u, root.size()) << root.dump();
    EXPECT_EQ("B2", root[0]["query"].value("logisbox_no", "?"));
    EXPECT_EQ("getdisplayname", root[1]["query"].value("act", ""));
    // Shows that neither call went out under the usual /orvpro/ prefix.
    EXPECT_TRUE(featureRequests().empty());
    // Cleared so that the comparison after the refusal cannot be met by the earlier signal.
    columnsSignalled.reset();
    sim().control("POST", "/faults",
                  nlohmann::json{{"kind", "status"}, {"status", 500}, {"path", "/orvproprojects/vendralogis/metadata"}}
                      .dump());
    auto refused = std::make_shared<AiVendraColumnResponseData>();
    EXPECT_EQ(0xD2206001u, box->AiVendraColumnQuery(1, "", refused));
    // A new record is used for the refused call, so the match proves that the signal came from
    // that call.
    EXPECT_EQ(refused, columnsSignalled);
    // Removed before the next fault is set, so only one is active at a time.
    sim().control("DELETE", "/faults");

    // A refused request still signals its record.
    signalled.reset();
    sim().control("POST", "/faults",
                  nlohmann::json{{"kind", "status"}, {"status", 500}, {"path", "/orvpro/management/watermark/list"}}.dump());
    EXPECT_EQ(0xD2209001u, box->QueryWatermarkList(1, list));
    // The same list was signalled before, so this check has meaning only because signalled was
    // reset above.
    EXPECT_EQ(list, signalled);
}
