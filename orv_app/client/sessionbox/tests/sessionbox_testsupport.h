// Shared pieces of the session-box tests: one simulator per program, a sink
// that records every box callback, and reads of the simulator's logs.
#pragma once

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "cautonomy.h"
#include "cardunreleaser.h"
#include "releasethreads.h"
#include "videoplayer/threadhandoff.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace boxtest {

orvsim::Simulator& sim();

// Box slots run on the waiting thread, whose events the wait delivers.
inline bool waitFor(const std::function<bool()>& cond, int ms = 10000)
{
    return orvtest::waitFor(cond, ms);
}
using orvtest::pump;

inline nlohmann::json noticeRequests()
{
    return nlohmann::json::parse(sim().control("GET", "/notice-requests"));
}

class Sink : public IFederateBoxNotify {
public:
    std::mutex m;
    std::atomic<int> connected{0}, disconnected{0}, connectFail{0};
    std::vector<std::pair<int32_t, int32_t>> notices; // type, action
    std::vector<std::string> noticeIds;
    std::vector<FederateErrorRecord> errors;
    std::vector<std::string> quickDataChannels;
    std::atomic<int> sidChanges{0};
    // Set before the box starts, or under m when notices may be coming.
    std::function<void(ArdunAgentData::ArdunServerInfo*)> onData;

    uint32_t OnArdunConnected() override { return ++connected, 0; }
    uint32_t OnArdunDisconnected() override { return ++disconnected, 0; }
    uint32_t OnArdunConnectFail() override { return ++connectFail, 0; }
    uint32_t OnFederateBoxDataReady(ArdunAgentData::ArdunServerInfo* info) override
    {
        std::function<void(ArdunAgentData::ArdunServerInfo*)> call;
        {
            std::lock_guard<std::mutex> l(m);
            call = onData;
        }
        if (call)
            call(info);
        std::lock_guard<std::mutex> l(m);
        notices.emplace_back(info->notice_reason.type, info->notice_reason.action);
        noticeIds.push_back(info->notice_reason.command_id);
        if (info->notice_reason.type == 2) {
            quickDataChannels.clear();
            for (const auto& c : info->channel_information.channel_list)
                quickDataChannels.push_back(c->channel_name);
        }
        return 0;
    }
    uint32_t OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList*) override { return 0; }
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList*) override { return 0; }
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList*) override { return 0; }
    uint32_t OnErrorCode(const FederateErrorRecord* e) override
    {
        std::lock_guard<std::mutex> l(m);
        errors.push_back(*e);
        return 0;
    }
    uint32_t OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj*) override { return 0; }
    uint32_t OnSearchResult(const ArdunAgentData::IvaInfoObj*) override { return 0; }
    uint32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj*) override
    {
        return 0;
    }
    uint32_t OnSidChanged(const ArdunAgentData::DarosTokenData*) override { return ++sidChanges, 0; }
    uint32_t OnServiceSubjectAdded(const std::string&, const std::string&, const std::string&, bool) override
    {
        return 0;
    }
    uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice*) override { return 0; }

    std::size_t count(int32_t type, int32_t action = -1)
    {
        std::lock_guard<std::mutex> l(m);
        return std::count_if(notices.begin(), notices.end(),
                             [&](const auto& n) { return n.first == type && (action < 0 || n.second == action); });
    }
    std::vector<FederateErrorRecord> errorList()
    {
        std::lock_guard<std::mutex> l(m);
        return errors;
    }
};

// The thread boxes are released on, as the data service's releaser thread:
// it keeps running, so what the releases leave to it (the agent releasers'
// thread objects) is deleted there.
inline QObject* boxReleaser()
{
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("BoxReleaser"));
        thread->start();
        auto* c = new QObject;
        c->moveToThread(thread);
        return c;
    }();
    return context;
}

// Uninit and release as the data service does them: from a thread of its own.
// The carrier orders what the test did before the release, the flag the
// release before the test's next step (Qt's own hand-off is invisible to the
// thread checker).
inline void releaseFromOwnThread(IFederateBox* box)
{
    std::atomic_bool done{false};
    QMetaObject::invokeMethod(boxReleaser(),
                              videoplayer::HandOff([&box, &done] {
                                  box->Uninit();
                                  ReleaseFederateBox(&box);
                                  done.store(true, std::memory_order_release);
                              }),
                              Qt::BlockingQueuedConnection);
    (void)done.load(std::memory_order_acquire);
}

// At the program's end: the agent releasers finish (joined: their count drops
// before each thread has ended), then the releaser thread stops, deleting
// what was left to it.
inline void finishBoxReleases()
{
    sessionbox::joinReleaseThreads();
    QThread* thread = boxReleaser()->thread();
    thread->quit();
    thread->wait();
}

// A box signed in to the simulator's demo server as admin and started.
struct StartedBox {
    std::unique_ptr<Sink> sink = std::make_unique<Sink>();
    IFederateBox* box = nullptr;
    CAutonomy* autonomy() const { return static_cast<CAutonomy*>(box); }
    ~StartedBox()
    {
        if (box) {
            box->Stop();
            box->Uninit();
            ReleaseFederateBox(&box);
        }
    }
};

inline void startBox(StartedBox& box, bool waitQuickData = true, const std::string& user = "admin");

inline std::unique_ptr<StartedBox> startBox(bool waitQuickData = true, const std::string& user = "admin")
{
    auto b = std::make_unique<StartedBox>();
    startBox(*b, waitQuickData, user);
    return b;
}

inline void startBox(StartedBox& box, bool waitQuickData, const std::string& user)
{
    StartedBox* b = &box;
    b->box = CreateFederateBox(0);
    EXPECT_EQ(0u, b->box->Init(0, "127.0.0.1", sim().httpPort(), "", 0, user.c_str(), user.c_str(), 0, "", ""));
    EXPECT_EQ(0u, b->box->SetNotify(b->sink.get()));
    auto login = std::make_shared<ArdunAgentData::AuthLoginData>();
    EXPECT_EQ(0u, b->box->AuthLogin(1, true, true, login));
    EXPECT_EQ(0u, b->box->Start(-1));
    if (waitQuickData) {
        EXPECT_TRUE(waitFor([&] { return b->sink->count(2) > 0; })) << "no quick data";
    }
}

} // namespace boxtest
