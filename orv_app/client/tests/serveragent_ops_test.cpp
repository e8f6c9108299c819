// The running-request registry and the frame every REST operation runs in,
// against the simulator over HTTP and HTTPS: aborts from another thread, shared
// request ids and requests that never start.
#include "serveragent_testsupport.h"

#include "ardunagentresult.h"
#include "restendpoints.h"

#include <gtest/gtest.h>


#include <atomic>
#include <vector>

using namespace agenttest;
using namespace ArdunAgentResult;

namespace {

// The parameter chooses the transport: false runs a test over HTTP, true over HTTPS.
class OpsTest : public ::testing::TestWithParam<bool> {
protected:
    // Tests below wait for a number of logged requests, so entries left by an earlier test would
    // end those waits too soon.
    void SetUp() override
    {
        clearFaults();
        clearRequests();
    }
    // The simulator outlives a test, so a slow or failing answer that was not used up would
    // otherwise hit whatever runs next.
    void TearDown() override { clearFaults(); }
    bool tls() const { return GetParam(); }

    // The sign-in is itself a logged request. Tests that count requests without clearing the log
    // first must allow for it.
    AgentPtr signedIn()
    {
        auto a = makeAgent(tls());
        auto rec = std::make_shared<ArdunAgentData::AuthLoginData>();
        EXPECT_EQ(0u, a->Login(1, true, rec));
        return a;
    }
};

// One request in its frame, as an operation sends it: the verb's result and
// the HTTP status.
struct Sent {
    int32_t result = 0;
    long status = 0;
};

// Sends a view removal through RunningRequest and the REST call directly, so a test sees the
// transfer's own result and HTTP status instead of the single failure code that RemoveView
// returns.
Sent removeView(CArdunAgent& a, int32_t requestId, const std::string& guid)
{
    Sent s;
    // Puts the connection in the registry under requestId for this thread; the entry goes when req
    // leaves scope, so the count falls back on every return path.
    CArdunAgent::RunningRequest req(a, requestId);
    // -100 is this helper's own mark for a request that did not start.
    if (!req)
        return {-100, 0};
    std::string reply;
    s.result = RestEndpoints::RestDeleteView(req.connection(), guid, "Authorization:" + a.Session(),
                                             a.MakeAuthQuery() + "&request_id=t", reply, &s.status);
    return s;
}

} // namespace

TEST_P(OpsTest, AbortAllStopsRequestsOnEveryThreadAndEmptiesTheRegistry)
{
    auto a = signedIn();
    // Three DELETE answers are held back for eight seconds, one for each thread.
    addFault({{"kind", "slow"}, {"delay", 8}, {"method", "DELETE"}, {"count", 3}});
    // Each thread writes to its own element and the vector is not resized while they run, so no
    // lock is needed; the values are read after the joins.
    std::vector<uint32_t> results(3, 0);
    std::vector<std::thread> threads;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { results[i] = a->RemoveView(10 + i, "t", "v" + std::to_string(i)); });
    ASSERT_TRUE(waitFor([&] { return a->RunningRequestCount() == 3; }));
    // The requests must have reached the server (and be held there), so the
    // abort stops running transfers rather than ones not yet started.
    ASSERT_TRUE(waitFor([&] { return requests().size() >= 4; })); // sign-in + three
    // -1 stands for every running request, whatever its id; the three here run as 10, 11 and 12.
    EXPECT_EQ(0u, a->CancelRequest(-1));
    for (auto& t : threads)
        t.join();
    // The server holds its answers for eight seconds, so ending within six means that the abort
    // cut the transfers short.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
    for (const uint32_t r : results)
        EXPECT_EQ(kViewRequestFailed, r); // as after any failed request
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(OpsTest, OneIdOnTwoThreadsAbortsBothAndEachRemovesItsOwnEntry)
{
    auto a = signedIn();
    addFault({{"kind", "slow"}, {"delay", 8}, {"method", "DELETE"}, {"count", 2}});
    Sent first, second;
    std::thread t1([&] { first = removeView(*a, 4, "a"); });
    std::thread t2([&] { second = removeView(*a, 4, "b"); });
    ASSERT_TRUE(waitFor([&] { return a->RunningRequestCount() == 2; }));
    // The sign-in and the two removals make three logged requests, so both transfers are under way
    // when the abort comes.
    ASSERT_TRUE(waitFor([&] { return requests().size() >= 3; }));
    EXPECT_EQ(kNoSuchRequest, a->CancelRequest(5)); // another id: nothing aborted
    EXPECT_EQ(2u, a->RunningRequestCount());
    // One call aborts both requests that share the id, although they run on different threads.
    EXPECT_EQ(0u, a->CancelRequest(4));
    t1.join();
    t2.join();
    EXPECT_LT(first.result, 0);
    EXPECT_LT(second.result, 0);
    // The aborted requests leave the registry through their own threads, so zero is sure to be
    // reached only after both joins.
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(OpsTest, RegistryEntriesBelongToTheirThread)
{
    auto a = makeAgent(tls());
    // The connection is only registered here, with no request sent, so the registry is tested
    // without any transfer.
    auto conn = a->AcquireRestConnection();
    ASSERT_TRUE(conn);
    EXPECT_TRUE(a->RegisterRunningRequest(6, conn));
    // Starts at -1 so that the 0 checked below can only be the call's answer.
    std::atomic<int32_t> otherThread{-1};
    // Entries are matched by thread as well as by id: the other thread passes the right id and
    // still removes nothing.
    std::thread([&] { otherThread = a->UnregisterRunningRequest(6); }).join();
    EXPECT_EQ(0, otherThread.load());
    EXPECT_EQ(1u, a->RunningRequestCount());
    // Returns how many entries were aborted, here the single one registered above.
    EXPECT_EQ(1, a->AbortRunningRequests(6));
    EXPECT_EQ(1u, a->RunningRequestCount()); // aborting leaves the entry
    EXPECT_EQ(1, a->UnregisterRunningRequest(6));
    // The entry is already gone, so a second removal and the abort after it both count 0.
    EXPECT_EQ(0, a->UnregisterRunningRequest(6));
    EXPECT_EQ(0, a->AbortRunningRequests(6));
}

TEST_P(OpsTest, CancelWithNothingRunningLeavesLaterRequestsAlone)
{
    auto a = signedIn();
    // With nothing running, a particular id is reported as unknown, while -1 succeeds because
    // there is simply nothing to abort.
    EXPECT_EQ(kNoSuchRequest, a->CancelRequest(5));
    EXPECT_EQ(0u, a->CancelRequest(-1));
    addResources({{"views", {"v5"}}});
    // Uses the id that was just cancelled. A cancel that was remembered for later would stop this
    // request.
    const Sent s = removeView(*a, 5, "v5");
    EXPECT_EQ(0, s.result);
    EXPECT_EQ(200, s.status);
    const auto log = requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("DELETE", log.back()["method"]);
    // The prefix in front of the path depends on the server type, so just the end is compared.
    EXPECT_TRUE(std::string(log.back()["path"]).ends_with("/management/views/v5"));
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(OpsTest, NoTemplateRegistersNothingAndSendsNothing)
{
    auto a = makeAgent(tls());
    // Afterwards the agent has no connection to offer, so the guard below converts to false,
    // registers nothing and cannot be restarted.
    a->Disconnect();
    CArdunAgent::RunningRequest req(*a, 3);
    EXPECT_FALSE(req);
    EXPECT_FALSE(req.restart());
    EXPECT_EQ(0u, a->RunningRequestCount());
    EXPECT_TRUE(requests().empty());
}

// --- View, e-map and bookmark operations ---

namespace {

using namespace ArdunAgentData::UserAddedResource;

// Unescaped, the & would start another parameter, the # would end the query and the % would be
// read as the start of an escape.
const std::string kTag = "t/?&#% 1"; // must arrive as one value

std::shared_ptr<View::ViewObj> view(const std::string& guid)
{
    auto v = std::make_shared<View::ViewObj>();
    v->guid = guid;
    return v;
}

std::shared_ptr<EMap::EMapObj> emap(const std::string& guid)
{
    auto e = std::make_shared<EMap::EMapObj>();
    e->guid = guid;
    return e;
}

std::shared_ptr<MetaData::MetaDataObj> bookmark()
{
    auto b = std::make_shared<MetaData::MetaDataObj>();
    b->type = "BOOKMARK";
    // A time is needed: NotifyBookmark refuses a record whose utc_time is kNoTime before it sends
    // anything.
    b->utc_time = 1700000000;
    b->Name = "door";
    return b;
}

// Returns what follows the first question mark, still percent-encoded and in the order sent, or an
// empty string if there is none. The parsed "query" object shows neither the order nor the
// encoding.
std::string rawQuery(const nlohmann::json& req)
{
    const std::string target = req["target"];
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

} // namespace

TEST_P(OpsTest, EveryEditSendsItsRequest)
{
    auto a = signedIn();
    const std::string sid = a->Session();
    ASSERT_FALSE(sid.empty());
    const std::string auth = a->MakeAuthQuery();
    const std::string prefix = a->PathPrefix();
    std::string picture;

    // The ids the edits name exist on the server (the bookmark's own id once
    // NotifyBookmark has sent it).
    addResources({{"views", {"v/1?", "v2", "v3"}}, {"emaps", {"e#2", "e3", "e4", "e5", "e6"}}, {"metadata", {"o&id=2"}}});
    // The parameters a request must carry. With TagAndSid and TagOnly the number of keys is
    // checked as well, so an extra parameter fails the row.
    enum Query { AuthAndTag, AuthOnly, TagAndSid, TagOnly };
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        const char* method;
        // Compared in encoded form: the id "v/1?" must go out as v%2F1%3F, or the slash would add
        // a path segment and the question mark would start the query.
        std::string path;
        Query query;
        bool sessionHeader;
        std::string bodyHas; // empty: the body must be empty
    } rows[] = {
        {"AddView", [&] { return a->AddView(1, kTag, view("v1")); }, "POST", "/management/views", AuthAndTag, true,
         R"({"view_list":[)"},
        {"RemoveView", [&] { return a->RemoveView(1, kTag, "v/1?"); }, "DELETE", "/management/views/v%2F1%3F",
         AuthAndTag, true, ""},
        {"EditView", [&] { return a->EditView(1, kTag, view("v2")); }, "PATCH", "/management/views/v2", TagAndSid,
         false, R"({"view_list":[)"},
        {"EditViews", [&] { return a->EditViews(1, kTag, view("v3")); }, "PATCH", "/management/views/v3", TagOnly,
         false, R"({"view_list":[)"},
        {"AddEmap", [&] { return a->AddEmap(1, kTag, emap("e1")); }, "POST", "/management/emaps", AuthAndTag, true,
         R"({"emap_list":[)"},
        {"RemoveEmap", [&] { return a->RemoveEmap(1, kTag, "e#2"); }, "DELETE", "/management/emaps/e%232", AuthAndTag,
         true, ""},
        {"EditEmap", [&] { return a->EditEmap(1, kTag, emap("e3")); }, "PATCH", "/management/emaps/e3", AuthAndTag,
         true, R"({"emap_list":[)"},
        {"EditEmapIcons", [&] { return a->EditEmapIcons(1, kTag, "unused", emap("e4")); }, "PATCH",
         "/management/emaps/e4", AuthAndTag, true, R"({"emap_list":[)"},
        {"GetEmapImage", [&] { return a->GetEmapImage(1, kTag, "e5", picture); }, "GET", "/management/emaps/e5/image",
         AuthAndTag, true, ""},
        {"SetEmapImage", [&] { return a->SetEmapImage(1, kTag, "e6", "iVBORw0KGgo=", "png", "md5"); }, "PUT",
         "/management/emaps/e6/image", AuthAndTag, true, "iVBORw0KGgo="},
        {"NotifyBookmark", [&] { return a->NotifyBookmark(1, "ignored", bookmark()); }, "POST",
         "/orvip/Event/recvNotify/Bookmark", AuthOnly, true, R"({"eventObjects":[)"},
        {"RemoveMetadata", [&] { return a->RemoveMetadata(1, kTag, "o&id=2"); }, "DELETE", "/orvip/Metadata/Remove",
         AuthOnly, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so the log holds exactly the request that this call sends.
        clearRequests();
        EXPECT_EQ(0u, row.call());
        const auto log = requests();
        ASSERT_EQ(1u, log.size());
        const auto& req = log[0];
        EXPECT_EQ(row.method, req["method"]);
        EXPECT_EQ(prefix + row.path, req["path"]);
        const std::string q = rawQuery(req);
        const auto& keys = req["query"];
        switch (row.query) {
        case AuthAndTag:
            // The raw text is compared because the authentication part has to come first, with
            // request_id after it.
            EXPECT_TRUE(q.starts_with(auth + "&request_id=")) << q;
            EXPECT_EQ(kTag, keys["request_id"]);
            break;
        case AuthOnly:
            EXPECT_TRUE(q.starts_with(auth)) << q;
            EXPECT_FALSE(keys.contains("request_id"));
            break;
        case TagAndSid:
            EXPECT_TRUE(q.starts_with("request_id=")) << q;
            EXPECT_EQ(kTag, keys["request_id"]);
            EXPECT_EQ(sid, keys["sid"]);
            EXPECT_EQ(2u, keys.size());
            break;
        case TagOnly:
            EXPECT_EQ(kTag, keys["request_id"]);
            EXPECT_EQ(1u, keys.size());
            break;
        }
        // The session travels as the header only where the operation puts it
        // there (the transport's own Basic line is not the session).
        if (row.sessionHeader)
            EXPECT_EQ(sid, headerOf(req, "Authorization"));
        else
            EXPECT_EQ(std::string::npos, headerOf(req, "Authorization").find(sid));
        const std::string body = req["body"];
        if (row.bodyHas.empty())
            EXPECT_TRUE(body.empty()) << body;
        else
            EXPECT_NE(std::string::npos, body.find(row.bodyHas)) << body;
    }
    // The log still holds the request of the last row, RemoveMetadata. Its id "o&id=2" must arrive
    // whole as oid and not be split at the &.
    EXPECT_EQ("o&id=2", requests()[0]["query"]["oid"]);
    // These are the first bytes of the PNG signature, so the picture was handed over as binary
    // data.
    EXPECT_TRUE(picture.starts_with("\x89PNG"));
    EXPECT_EQ(0u, a->RunningRequestCount());
}

// The server keeps what the edits send: an added view or e-map can be edited
// and removed once, an uploaded picture is stored, a sent bookmark can be
// removed once; edits of ids the server does not know fail.
TEST_P(OpsTest, EditsChangeTheServersResourcesAndUnknownIdsFail)
{
    auto a = signedIn();
    // Asks the simulator anew on each call, so the checks see its current state and not a copy
    // taken earlier.
    auto stored = [] { return nlohmann::json::parse(sim().control("GET", "/agent-ops"))["resources"]["nvr1"]; };
    auto known = [&](const char* kind, const std::string& id) { return stored()[kind].contains(id); };
    // Before the view is added, both the edit and the removal must fail; the same removal succeeds
    // once after the add and fails again afterwards.
    EXPECT_EQ(kViewRequestFailed, a->EditView(1, kTag, view("V-NEW")));
    EXPECT_EQ(kViewRequestFailed, a->RemoveView(1, kTag, "V-NEW"));
    EXPECT_EQ(0u, a->AddView(1, kTag, view("V-NEW")));
    EXPECT_TRUE(known("views", "V-NEW"));
    EXPECT_EQ(0u, a->EditView(1, kTag, view("V-NEW")));
    EXPECT_EQ(0u, a->RemoveView(1, kTag, "V-NEW"));
    EXPECT_FALSE(known("views", "V-NEW"));
    EXPECT_EQ(kViewRequestFailed, a->RemoveView(1, kTag, "V-NEW"));

    std::string picture;
    EXPECT_EQ(kEmapRequestFailed, a->SetEmapImage(1, kTag, "M-NEW", "new picture", "png", ""));
    EXPECT_EQ(kEmapRequestFailed, a->GetEmapImage(1, kTag, "M-NEW", picture));
    EXPECT_EQ(0u, a->AddEmap(1, kTag, emap("M-NEW")));
    EXPECT_EQ(0u, a->EditEmapIcons(1, kTag, "unused", emap("M-NEW")));
    EXPECT_EQ(0u, a->SetEmapImage(1, kTag, "M-NEW", "new picture", "png", ""));
    // value() falls back to an empty string, so a picture that was not stored fails the comparison
    // instead of throwing.
    EXPECT_EQ("new picture", stored()["images"].value("M-NEW", ""));
    EXPECT_EQ(0u, a->GetEmapImage(1, kTag, "M-NEW", picture));
    // The fetched picture starts with the PNG signature although plain text was uploaded; the
    // upload itself is checked through stored() above.
    EXPECT_TRUE(picture.starts_with("\x89PNG"));
    EXPECT_EQ(0u, a->RemoveEmap(1, kTag, "M-NEW"));
    // Removing an e-map has a failure code of its own, unlike the other e-map operations, which
    // share kEmapRequestFailed.
    EXPECT_EQ(kEmapRemoveFailed, a->RemoveEmap(1, kTag, "M-NEW"));
    EXPECT_EQ(kEmapRequestFailed, a->EditEmap(1, kTag, emap("M-NEW")));
    EXPECT_EQ(kEmapRequestFailed, a->GetEmapImage(1, kTag, "M-NEW", picture));

    auto mark = bookmark();
    // With its own oid the bookmark can be found in the server's store and removed by that id.
    mark->oid = "B-NEW";
    EXPECT_EQ(kMetadataRefused, a->RemoveMetadata(1, kTag, "B-NEW"));
    EXPECT_EQ(0u, a->NotifyBookmark(1, "", mark));
    EXPECT_TRUE(known("metadata", "B-NEW"));
    EXPECT_EQ(0u, a->RemoveMetadata(1, kTag, "B-NEW"));
    EXPECT_EQ(kMetadataRefused, a->RemoveMetadata(1, kTag, "B-NEW"));
}

TEST_P(OpsTest, RefusalsAndFailuresAreReportedAsFailures)
{
    auto a = signedIn();
    const std::string views = a->PathPrefix() + "/management/views";
    const std::string emaps = a->PathPrefix() + "/management/emaps";
    const std::string remove = a->PathPrefix() + "/orvip/Metadata/Remove";
    const std::string mark = a->PathPrefix() + "/orvip/Event/recvNotify/Bookmark";
    // A marker that must survive every failing GetEmapImage row.
    std::string picture = "before";
    using J = nlohmann::json;
    // Built with explicit arrays because a braced list of string pairs would become a JSON object,
    // not the list of header pairs wanted here.
    const J redirect = J::array({J::array({"Location", "/x"})});
    const struct {
        const char* name;
        J fault;
        std::function<uint32_t()> call;
        // An intra_code of 17 is returned as the result itself. A code of 0 would read as success,
        // so that row expects kEmapRequestFailed. For RemoveMetadata, a statusCode of 3 means
        // refused with HTTP 200 and 500 alike, while a 404 without one is a failed request.
        uint32_t expect;
    } rows[] = {
        {"RemoveView 404",
         {{"kind", "status"}, {"status", 404}, {"path", views + "/v"}},
         [&] { return a->RemoveView(2, "t", "v"); },
         kViewRequestFailed},
        {"AddView 500",
         {{"kind", "status"}, {"status", 500}, {"path", views}},
         [&] { return a->AddView(2, "t", view("v")); },
         kViewRequestFailed},
        {"EditView 500",
         {{"kind", "status"}, {"status", 500}, {"path", views + "/v"}},
         [&] { return a->EditView(2, "t", view("v")); },
         kViewRequestFailed},
        {"EditViews dropped",
         {{"kind", "close"}, {"path", views + "/v"}},
         [&] { return a->EditViews(2, "t", view("v")); },
         kViewRequestFailed},
        {"AddEmap 302",
         {{"kind", "status"}, {"status", 302}, {"path", emaps}, {"headers", redirect}},
         [&] { return a->AddEmap(2, "t", emap("e")); },
         kEmapRequestFailed},
        {"RemoveEmap 401",
         {{"kind", "status"}, {"status", 401}, {"path", emaps + "/e"}},
         [&] { return a->RemoveEmap(2, "t", "e"); },
         kEmapRemoveFailed},
        {"EditEmap 500",
         {{"kind", "status"}, {"status", 500}, {"path", emaps + "/e"}},
         [&] { return a->EditEmap(2, "t", emap("e")); },
         kEmapRequestFailed},
        {"EditEmapIcons 500",
         {{"kind", "status"}, {"status", 500}, {"path", emaps + "/e"}},
         [&] { return a->EditEmapIcons(2, "t", "e", emap("e")); },
         kEmapRequestFailed},
        {"SetEmapImage 404",
         {{"kind", "status"}, {"status", 404}, {"path", emaps + "/e/image"}},
         [&] { return a->SetEmapImage(2, "t", "e", "img", "", ""); },
         kEmapRequestFailed},
        {"GetEmapImage intra code",
         {{"kind", "server_error"},
          {"status", 404},
          {"field", "intra_code"},
          {"value", 17},
          {"path", emaps + "/e/image"}},
         [&] { return a->GetEmapImage(2, "t", "e", picture); },
         17u},
        {"GetEmapImage intra code 0",
         {{"kind", "server_error"},
          {"status", 500},
          {"field", "intra_code"},
          {"value", 0},
          {"path", emaps + "/e/image"}},
         [&] { return a->GetEmapImage(2, "t", "e", picture); },
         kEmapRequestFailed},
        {"GetEmapImage text body",
         {{"kind", "status"}, {"status", 500}, {"body", "oops"}, {"path", emaps + "/e/image"}},
         [&] { return a->GetEmapImage(2, "t", "e", picture); },
         kEmapRequestFailed},
        {"RemoveMetadata statusCode 3",
         {{"kind", "server_error"}, {"status", 200}, {"field", "statusCode"}, {"value", 3}, {"path", remove}},
         [&] { return a->RemoveMetadata(2, "t", "o"); },
         kMetadataRefused},
        {"RemoveMetadata 500 statusCode 3",
         {{"kind", "server_error"}, {"status", 500}, {"field", "statusCode"}, {"value", 3}, {"path", remove}},
         [&] { return a->RemoveMetadata(2, "t", "o"); },
         kMetadataRefused},
        {"RemoveMetadata 404",
         {{"kind", "status"}, {"status", 404}, {"path", remove}},
         [&] { return a->RemoveMetadata(2, "t", "o"); },
         kMetadataRequestFailed},
        {"NotifyBookmark 500",
         {{"kind", "status"}, {"status", 500}, {"path", mark}},
         [&] { return a->NotifyBookmark(2, "", bookmark()); },
         kMetadataRequestFailed},
        {"NotifyBookmark not JSON",
         {{"kind", "status"}, {"status", 200}, {"body", "x"}, {"path", mark}},
         [&] { return a->NotifyBookmark(2, "", bookmark()); },
         ServerDataResult::kFeatureReplyBad},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearFaults();
        J f = row.fault;
        // The fault is used up by one request, so the empty fault list after the call proves that
        // the operation met it.
        f["count"] = 1;
        addFault(f);
        EXPECT_EQ(row.expect, row.call());
        EXPECT_TRUE(nlohmann::json::parse(sim().control("GET", "/faults")).empty()) << "the fault never fired";
    }
    EXPECT_EQ("before", picture); // an error body is never handed over as the picture
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(OpsTest, EditsThatSendNothing)
{
    auto a = signedIn();
    // Server type 7 with a given session: the two metadata operations must fail on it without
    // sending anything.
    auto center = makeAgent(tls(), "admin", "admin", 7, 0, "csid");
    auto gone = makeAgent(tls());
    gone->Disconnect();
    // Emptied after the sign-in, so the final check that nothing was sent covers just the rows.
    clearRequests();
    std::string picture;
    // Null records go to an agent that is connected, and the unconnected agent gets usable
    // arguments, so each row can fail for one reason alone. Null records and missing connections
    // have different codes.
    const struct {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t expect;
    } rows[] = {
        {"EditView null", [&] { return a->EditView(1, "t", nullptr); }, kViewBodyNoRecord},
        {"EditViews null", [&] { return a->EditViews(1, "t", nullptr); }, kViewBodyNoRecord},
        {"AddView null", [&] { return a->AddView(1, "t", nullptr); }, kViewBodyNoRecord},
        {"AddEmap null", [&] { return a->AddEmap(1, "t", nullptr); }, kEmapBodyNoRecord},
        {"EditEmap null", [&] { return a->EditEmap(1, "t", nullptr); }, kEmapBodyNoRecord},
        {"EditEmapIcons null", [&] { return a->EditEmapIcons(1, "t", "e", nullptr); }, kEmapBodyNoRecord},
        {"NotifyBookmark null", [&] { return a->NotifyBookmark(1, "", nullptr); }, kBookmarkNoRecord},
        {"NotifyBookmark no time",
         [&] {
             auto b = bookmark();
             // The record is complete except for its time, so the refusal comes from the time and
             // not from a missing record.
             b->utc_time = MetaData::MetaDataObj::kNoTime;
             return a->NotifyBookmark(1, "", b);
         },
         ServerDataResult::kBookmarkNoTime},
        {"RemoveMetadata Center", [&] { return center->RemoveMetadata(1, "t", "o"); }, kMetadataRequestFailed},
        {"NotifyBookmark Center", [&] { return center->NotifyBookmark(1, "", bookmark()); }, kMetadataRequestFailed},
        {"RemoveView unconnected", [&] { return gone->RemoveView(1, "t", "v"); }, kViewNoConnection},
        {"EditView unconnected", [&] { return gone->EditView(1, "t", view("v")); }, kViewNoConnection},
        {"RemoveEmap unconnected", [&] { return gone->RemoveEmap(1, "t", "e"); }, kEmapRemoveNoConnection},
        {"SetEmapImage unconnected", [&] { return gone->SetEmapImage(1, "t", "e", "", "", ""); }, kEmapNoConnection},
        {"GetEmapImage unconnected", [&] { return gone->GetEmapImage(1, "t", "e", picture); }, kEmapNoConnection},
        {"RemoveMetadata unconnected", [&] { return gone->RemoveMetadata(1, "t", "o"); }, kMetadataNoConnection},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expect, row.call());
    }
    EXPECT_TRUE(requests().empty());
}

TEST_P(OpsTest, CenterViewEditTakesTheSessionAsHeader)
{
    auto center = makeAgent(tls(), "admin", "admin", 7, 0, "csid");
    clearRequests();
    center->EditView(1, "t", view("v")); // the simulator may refuse the made-up session
    center->EditViews(1, "t", view("v"));
    const auto log = requests();
    // Both edits must have been sent even if they were refused, since it is the form of the
    // requests that is checked.
    ASSERT_EQ(2u, log.size());
    for (const auto& req : log) {
        EXPECT_EQ("csid", headerOf(req, "Authorization"));
        // The tag is the whole query: the session must not be repeated there when it goes in the
        // header.
        EXPECT_EQ("request_id=t", rawQuery(req));
    }
}

TEST_P(OpsTest, EditToAnUnreachableServerFails)
{
    // Kept for the whole test so that the port goes on refusing connections.
    const orvsim::RefusingPort refused;
    ASSERT_NE(refused.port(), 0);
    // Created directly instead of through makeAgent, because the agent must point at the refusing
    // port.
    auto* raw = static_cast<CArdunAgent*>(
        CreateArdunAgent(0, "127.0.0.1", refused.port(), "s", tls(), "admin", "admin", 0, "", ""));
    raw->Connect(0);
    AgentPtr a(raw);
    // A refused connection gives the same codes as a failed answer, not the no-connection codes of
    // an agent that was disconnected.
    EXPECT_EQ(kEmapRequestFailed, a->EditEmap(1, "t", emap("e")));
    EXPECT_EQ(kEmapRequestFailed, a->EditEmapIcons(1, "t", "e", emap("e")));
    EXPECT_EQ(kViewRequestFailed, a->EditView(1, "t", view("v")));
    EXPECT_EQ(kEmapRequestFailed, a->SetEmapImage(1, "t", "e", "i", "", ""));
}

TEST(AgentHelpers, PtzActionWords)
{
    // 14 and -1 lie just outside the known commands on either side and have no word.
    const struct {
        int32_t command;
        const char* word;
        uint32_t result;
    } rows[] = {{0, "up", 0},           {3, "right", 0},          {7, "down_right", 0},
                {8, "zoom_in", 0},      {11, "focus_near", 0},    {13, "auto_focus", 0},
                {14, "", kPtzNoActionWord}, {-1, "", kPtzNoActionWord}};
    for (const auto& r : rows) {
        // Starts with text in it, so the failing rows show that the output is cleared and not left
        // as it was.
        std::string word = "stale";
        EXPECT_EQ(r.result, CArdunAgent::PtzActionWord(r.command, word)) << r.command;
        EXPECT_EQ(r.word, word) << r.command;
    }
}

TEST(AgentHelpers, XmlTagIntReadsOneElement)
{
    // Leading digits count, so "12abc" gives 12, and a blank or minus sign in front is accepted.
    // An element that is missing, not closed or without a number gives 0, which a caller cannot
    // tell from a real 0.
    const struct {
        const char* xml;
        int32_t value;
    } rows[] = {
        {"<r><access_token_ret>1</access_token_ret></r>", 1},
        {"<access_token_ret>12abc</access_token_ret>", 12},
        {"<access_token_ret> -3</access_token_ret>", -3},
        {"<access_token_ret><![CDATA[7]]></access_token_ret>", 7},
        {"<access_token_ret></access_token_ret>", 0},
        {"<access_token_ret>abc</access_token_ret>", 0},
        {"<access_token_ret>4294967297</access_token_ret>", 0}, // past int32: not read as 1
        {"<access_token_ret>5", 0},
        {"<other>5</other>", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.value, CArdunAgent::XmlTagInt(r.xml, "access_token_ret")) << r.xml;
}

// Names the two runs Http and Https in the test output instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, OpsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });
