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

class OpsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        clearFaults();
        clearRequests();
    }
    void TearDown() override { clearFaults(); }
    bool tls() const { return GetParam(); }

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

Sent removeView(CArdunAgent& a, int32_t requestId, const std::string& guid)
{
    Sent s;
    CArdunAgent::RunningRequest req(a, requestId);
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
    addFault({{"kind", "slow"}, {"delay", 8}, {"method", "DELETE"}, {"count", 3}});
    std::vector<Sent> sent(3);
    std::vector<std::thread> threads;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] { sent[i] = removeView(*a, 10 + i, "v" + std::to_string(i)); });
    ASSERT_TRUE(waitFor([&] { return a->RunningRequestCount() == 3; }));
    // The requests must have reached the server (and be held there), so the
    // abort stops running transfers rather than ones not yet started.
    ASSERT_TRUE(waitFor([&] { return requests().size() >= 4; })); // sign-in + three
    EXPECT_EQ(0u, a->CancelRequest(-1));
    for (auto& t : threads)
        t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
    for (const Sent& s : sent)
        EXPECT_LT(s.result, 0);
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
    ASSERT_TRUE(waitFor([&] { return requests().size() >= 3; }));
    EXPECT_EQ(kNoSuchRequest, a->CancelRequest(5)); // another id: nothing aborted
    EXPECT_EQ(2u, a->RunningRequestCount());
    EXPECT_EQ(0u, a->CancelRequest(4));
    t1.join();
    t2.join();
    EXPECT_LT(first.result, 0);
    EXPECT_LT(second.result, 0);
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(OpsTest, RegistryEntriesBelongToTheirThread)
{
    auto a = makeAgent(tls());
    auto conn = a->AcquireRestConnection();
    ASSERT_TRUE(conn);
    EXPECT_TRUE(a->RegisterRunningRequest(6, conn));
    std::atomic<int32_t> otherThread{-1};
    std::thread([&] { otherThread = a->UnregisterRunningRequest(6); }).join();
    EXPECT_EQ(0, otherThread.load());
    EXPECT_EQ(1u, a->RunningRequestCount());
    EXPECT_EQ(1, a->AbortRunningRequests(6));
    EXPECT_EQ(1u, a->RunningRequestCount()); // aborting leaves the entry
    EXPECT_EQ(1, a->UnregisterRunningRequest(6));
    EXPECT_EQ(0, a->UnregisterRunningRequest(6));
    EXPECT_EQ(0, a->AbortRunningRequests(6));
}

TEST_P(OpsTest, CancelWithNothingRunningLeavesLaterRequestsAlone)
{
    auto a = signedIn();
    EXPECT_EQ(kNoSuchRequest, a->CancelRequest(5));
    EXPECT_EQ(0u, a->CancelRequest(-1));
    const Sent s = removeView(*a, 5, "v5");
    EXPECT_EQ(0, s.result);
    EXPECT_EQ(200, s.status);
    const auto log = requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("DELETE", log.back()["method"]);
    EXPECT_TRUE(std::string(log.back()["path"]).ends_with("/management/views/v5"));
    EXPECT_EQ(0u, a->RunningRequestCount());
}

TEST_P(OpsTest, NoTemplateRegistersNothingAndSendsNothing)
{
    auto a = makeAgent(tls());
    a->Disconnect();
    CArdunAgent::RunningRequest req(*a, 3);
    EXPECT_FALSE(req);
    EXPECT_FALSE(req.restart());
    EXPECT_EQ(0u, a->RunningRequestCount());
    EXPECT_TRUE(requests().empty());
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, OpsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });
