// The control session against the simulator's transcoding peer: commands in
// order, one connection each, session id handling, refusals, broken replies,
// oversized lengths, stalls and the keep-alive.
#include <algorithm>
#include "transcode/mts_session.h"
#include "transcode_test_support.h"

#include <zcom/result_codes.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace mts;
using tctest::Peer;

namespace {

const int32_t kFail = ZCOM_E_FAIL;

class Recorder : public ISessionEvent {
public:
    struct Event {
        std::string name;
        int32_t result;
        std::string id;
    };
    void OnOpen(const std::shared_ptr<CSession>& s, int32_t r) override { Add("open", r, s->SessionId()); }
    void OnClose(const std::shared_ptr<CSession>& s) override { Add("close", 0, s->SessionId()); }
    void OnSetInput(const std::shared_ptr<CSession>&, int32_t r) override { Add("input", r); }
    void OnSetVideoHWDevice(const std::shared_ptr<CSession>&, int32_t r) override { Add("hwdevice", r); }
    void OnSetVideoEncoder(const std::shared_ptr<CSession>&, int32_t r) override { Add("venc", r); }
    void OnSetVideoCrop(const std::shared_ptr<CSession>&, int32_t r) override { Add("crop", r); }
    void OnSetVideoFPS(const std::shared_ptr<CSession>&, int32_t r) override { Add("fps", r); }

    // Waits until `n` events have arrived; returns them.
    std::vector<Event> Wait(size_t n, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() >= n; });
        return m_events;
    }

private:
    void Add(const char* name, int32_t r, const std::string& id = {})
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back({name, r, id});
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

class TranscodeSession : public ::testing::Test {
protected:
    void SetUp() override { Peer::Get().Reset(); }
    // The owner closes its sessions: an open one keeps its keep-alive timer,
    // and with it itself and its I/O context, alive for good.
    void TearDown() override
    {
        for (auto& s : m_made) {
            s->Close();
            EXPECT_TRUE(tctest::WaitFor([&] { return s.use_count() == 1; }, 5000)) << "session let go after Close";
        }
        m_made.clear();
    }
    std::shared_ptr<CSession> Make(uint16_t port = 0, int32_t timeoutMs = 1000)
    {
        auto s = std::make_shared<CSession>(1, io.io, "127.0.0.1", port ? port : Peer::Get().controlPort(),
                                            Peer::Get().streamPort());
        s->SetEvent(sink);
        s->SetRequestTimeout(timeoutMs);
        m_made.push_back(s);
        return s;
    }
    std::vector<std::shared_ptr<CSession>> m_made;
    tctest::IoThread io;
    std::shared_ptr<Recorder> sink = std::make_shared<Recorder>();
};

} // namespace

TEST_F(TranscodeSession, OpenOptionsAndCloseGoOutInOrderOnePerConnection)
{
    auto s = Make();
    s->Open();
    s->SetInput({"zframe"});
    s->SetVideoHWDevice({"vaapi", "/dev/dri/renderD128"});
    s->SetVideoEncoder({"libx264", 320, 180, "preset=fast"});
    s->SetVideoCrop({0.0f, 0.0f, 1.0f, 1.0f});
    s->SetVideoFPS({2});
    auto events = sink->Wait(6);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].name, "open");
    EXPECT_EQ(events[0].result, 0);
    const std::string id = events[0].id;
    EXPECT_FALSE(id.empty());
    const char* order[] = {"input", "hwdevice", "venc", "crop", "fps"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[i + 1].name, order[i]);
        EXPECT_EQ(events[i + 1].result, 0) << order[i];
    }
    s->Close();
    events = sink->Wait(7);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[6].name, "close");
    EXPECT_EQ(events[6].id, id); // the id is forgotten only after the sink heard the close

    auto reqs = Peer::Get().Requests();
    ASSERT_EQ(reqs.size(), 7u);
    const char* paths[] = {"mts/create",      "mts/option/input", "mts/option/hwdevice",
                           "mts/option/venc", "mts/option/crop",  "mts/option/fps",
                           "mts/close"};
    std::set<int> peerPorts;
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(reqs[i]["path"], paths[i]);
        peerPorts.insert(reqs[i]["peer"][1].get<int>());
    }
    EXPECT_EQ(peerPorts.size(), 7u) << "every command has a connection of its own";
    EXPECT_EQ(reqs[6]["body"], "{\"cmd\": \"close\", \"sess_id\": \"" + id + "\"}");
    EXPECT_EQ(reqs[3]["body"], BuildOptionRequest(id, BuildEncoderOption({"libx264", 320, 180, "preset=fast"})));
}

TEST_F(TranscodeSession, CommandsWithoutSessionIdSendNothing)
{
    auto s = Make();
    s->SetInput({"zframe"});
    s->Close();
    auto events = sink->Wait(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "input");
    EXPECT_EQ(events[0].result, kFail);
    EXPECT_EQ(events[1].name, "close");
    EXPECT_TRUE(Peer::Get().Requests().empty());
}

TEST_F(TranscodeSession, SecondOpenIsNotSentAndAnswersOne)
{
    auto s = Make();
    s->Open();
    s->Open();
    auto events = sink->Wait(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].result, 0);
    EXPECT_EQ(events[1].result, 1);
    EXPECT_EQ(Peer::Get().Paths(), std::vector<std::string>{"mts/create"});
}

TEST_F(TranscodeSession, FailedCreatesLeaveNoSession)
{
    const int32_t readFailed = ZPLAYER_E_READ_RESPONSE;
    struct Case {
        const char* name;
        nlohmann::json fault;
        int32_t expected;
    } cases[] = {
        {"refused", {{"kind", "refuse"}, {"code", -3}}, -3},
        {"no ret_val", {{"kind", "raw"}, {"body", "{}"}}, -1},
        {"empty id", {{"kind", "empty_id"}}, kFail},
        {"array", {{"kind", "raw"}, {"body", "[0]"}}, kFail},
        {"not json", {{"kind", "raw"}, {"body", "ret_val=0"}}, kFail},
        {"empty reply", {{"kind", "raw"}, {"body", ""}}, kFail},
        {"closed early", {{"kind", "short"}}, readFailed},
        {"closed without answer", {{"kind", "close"}}, readFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer::Get().Reset();
        auto rule = c.fault;
        rule["path"] = "mts/create";
        rule["count"] = 1;
        Peer::Get().AddFault(rule);
        sink = std::make_shared<Recorder>();
        auto s = Make();
        s->Open();
        s->SetVideoFPS({1});
        auto events = sink->Wait(2);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].result, c.expected);
        EXPECT_TRUE(events[0].id.empty());
        EXPECT_EQ(events[1].result, kFail) << "an option after a failed create is not sent";
        EXPECT_EQ(Peer::Get().Paths(), std::vector<std::string>{"mts/create"});
    }
}

TEST_F(TranscodeSession, StalledServiceEndsWithTheInterruptedReadAfterTheTimeLimit)
{
    // The peer holds the request 20 s (until the client closes): a read the
    // 300 ms limit did not interrupt would end there, far past the bound.
    Peer::Get().AddFault({{"kind", "stall"}, {"delay", 20}, {"path", "mts/create"}, {"count", 1}});
    auto s = Make(0, 300);
    const auto start = std::chrono::steady_clock::now();
    s->Open();
    auto events = sink->Wait(1, 25000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, ZPLAYER_E_READ_RESPONSE);
    EXPECT_GE(ms, 280);
    EXPECT_LT(ms, 10000);
}

TEST_F(TranscodeSession, OversizedReplyLengthFailsTheReadAtOnce)
{
    // The peer announces 2 GiB and holds the connection (30 s): a reader
    // that believed it would wait for the command's whole 20 s time limit.
    // Half of that tells the two apart with room for a loaded machine.
    Peer::Get().AddFault({{"kind", "oversized_length"}, {"length", 0x7FFFFFF0}, {"path", "mts/create"}, {"count", 1}});
    auto s = Make(0, 20000);
    const auto start = std::chrono::steady_clock::now();
    s->Open();
    auto events = sink->Wait(1, 25000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, ZPLAYER_E_READ_RESPONSE);
    EXPECT_LT(ms, 10000);
}

TEST_F(TranscodeSession, ConnectFailureAndUnresolvableHost)
{
    const orvsim::RefusingPort dead;
    ASSERT_NE(dead.port(), 0);
    auto s = Make(dead.port());
    s->Open();
    auto events = sink->Wait(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, ZPLAYER_E_CONNECT);

    sink = std::make_shared<Recorder>();
    auto bad = std::make_shared<CSession>(1, io.io, "no-such-host.invalid", 1, 2);
    bad->SetEvent(sink);
    bad->Open();
    events = sink->Wait(1, 8000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, ZPLAYER_E_RESOLVE);
}

TEST_F(TranscodeSession, CloseDropsQueuedCommandsAndLaterOnesFindNoId)
{
    auto s = Make();
    s->Open();
    ASSERT_EQ(sink->Wait(1).size(), 1u);
    // Posted back to back. Usually the crop is still queued when the close is
    // sent and is dropped unanswered; on a loaded machine the close may already
    // be out when the crop reaches the session, which then answers it without
    // an id. Either way no command after the close reaches the service.
    s->Close();
    s->SetVideoCrop({0.1f, 0.1f, 0.9f, 0.9f});
    const auto has = [&](const char* name) {
        const auto seen = sink->Wait(0, 0);
        return std::any_of(seen.begin(), seen.end(), [&](const auto& e) { return e.name == name; });
    };
    ASSERT_TRUE(tctest::WaitFor([&] { return has("close"); }, 5000));
    // A crop still queued behind the close is answered right after the close's
    // answer; a frame-rate command sent now comes back only after it, so once
    // its answer is in the first crop's fate is settled.
    s->SetVideoFPS({1});
    ASSERT_TRUE(tctest::WaitFor([&] { return has("fps"); }, 5000));
    auto events = sink->Wait(0, 0);
    EXPECT_EQ(events.back().name, "fps");
    EXPECT_EQ(events.back().result, kFail);
    // A crop asked for once the close has been answered always finds no id.
    s->SetVideoCrop({0.2f, 0.2f, 0.8f, 0.8f});
    const size_t before = events.size();
    events = sink->Wait(before + 1);
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().name, "crop");
    EXPECT_EQ(events.back().result, kFail);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    events = sink->Wait(before + 2, 0);
    ASSERT_EQ(events.size(), before + 1);
    size_t crops = 0;
    EXPECT_EQ(events.front().name, "open");
    for (const auto& e : events) {
        if (e.name == "crop") {
            ++crops;
            EXPECT_EQ(e.result, kFail);
        }
    }
    EXPECT_GE(crops, 1u);
    EXPECT_LE(crops, 2u);
    EXPECT_EQ(Peer::Get().Paths(), (std::vector<std::string>{"mts/create", "mts/close"}));
}

TEST_F(TranscodeSession, TouchKeepsTheSessionAliveUntilClose)
{
    auto s = Make();
    s->SetKeepAliveInterval(std::chrono::milliseconds(150));
    s->Open();
    ASSERT_EQ(sink->Wait(1).size(), 1u);
    ASSERT_TRUE(tctest::WaitFor([] { return Peer::Get().Requests("mts/touch").size() >= 3; }, 3000));
    s->Close();
    ASSERT_EQ(sink->Wait(2).size(), 2u);
    const size_t touches = Peer::Get().Requests("mts/touch").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Peer::Get().Requests("mts/touch").size(), touches) << "no touch after close";
    auto reqs = Peer::Get().Requests("mts/touch");
    EXPECT_EQ(reqs[0]["body"], BuildSessionCommand("touch", sink->Wait(1)[0].id));
}
