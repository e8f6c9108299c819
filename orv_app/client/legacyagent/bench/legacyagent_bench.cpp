// Figures of the legacy agent against a 1,000-channel server in the
// simulator: the quick-data query (requests and time), a cross match with
// ten renamed cameras, and the parse of each 1,000-channel reply.
// Usage: orv_legacyagent_bench [channels] (at most 999: the quick status
// writes the channel count in three digits).
#include "SimulatorFixture.h"
#include "cardunagentss.h"
#include "cwritecgi.h"
#include "legacyparsers.h"
#include "legacytextreplies.h"
#include "noticetype.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace ArdunAgentData;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kPassword = "Adm1n-Secret!";

class Waiter : public IServerEntityNotify {
public:
    uint32_t OnNoticeData(ArdunServerInfo* info) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last.push_back({info->notice_reason.type, info->notice_reason.action,
                          info->channel_information.channel_list.size()});
        m_changed.notify_all();
        return 0;
    }
    uint32_t OnErrorOccured(const ServerEntityError& e) override
    {
        std::fprintf(stderr, "error 0x%x %s\n", uint32_t(e.code), e.message.c_str());
        return 0;
    }
    uint32_t OnLogReceived(const RealtimeEvent::LogList&) override { return 0; }
    uint32_t OnChannelStatusReceived(const RealtimeEvent::ChannelStatusList&) override { return 0; }
    // Channels of the first notice of the kind, or -1 after 120 s.
    long wait(int32_t type, int32_t action)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        long found = -1;
        m_changed.wait_for(lock, std::chrono::seconds(120), [&] {
            for (auto it = m_last.begin(); it != m_last.end(); ++it)
                if (it->type == type && (action < 0 || it->action == action)) {
                    found = long(it->channels);
                    m_last.erase(it);
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    struct Seen {
        int32_t type, action;
        size_t channels;
    };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_last;
};

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

size_t requestCount(orvsim::Simulator& sim)
{
    return nlohmann::json::parse(sim.control("GET", "/requests")).size();
}

template <typename Fn> double timed(Fn&& fn)
{
    const auto t = Clock::now();
    fn();
    return msSince(t);
}

} // namespace

int main(int argc, char** argv)
{
    const int channels = argc > 1 ? std::clamp(std::atoi(argv[1]), 4, 999) : 999;
    auto sim = orvsim::Simulator::start("legacy");
    const int port = sim->httpPort("ss1");
    const auto grow = Clock::now();
    for (int n = 5; n <= channels; ++n)
        sim->control("POST", "/legacy",
                     nlohmann::json{{"server", "ss1"},
                                    {"op", "add"},
                                    {"camera", {{"channel", n}, {"name", "Cam " + std::to_string(n)},
                                                {"umsid", "CAM" + std::to_string(10000 + n)}}}}
                         .dump());
    std::printf("server with %d channels made in %.0f ms\n", channels, msSince(grow));

    CArdunAgentSS login;
    login.Connect(nullptr, 9, "127.0.0.1", port, "", 0, "admin", kPassword, 0, "", "");
    auto auth = std::make_shared<AuthLoginData>();
    if (login.AuthLogin(1, false, true, auth) != 0) {
        std::fprintf(stderr, "sign-in refused\n");
        return 1;
    }
    login.Disconnect();

    Waiter sink;
    CArdunAgentSS agent;
    agent.Connect(nullptr, 9, "127.0.0.1", port, auth->auth_sid.c_str(), 0, "admin", kPassword, 0, "", "");
    agent.SetEntityNotify(&sink);

    sim->control("DELETE", "/requests");
    auto quick = std::make_shared<NoticeReason::NoticeReasonBase>();
    quick->type = int32_t(NoticeType::Quick_Data);
    auto t = Clock::now();
    agent.SendNoticeRequest(quick);
    const long got = sink.wait(int32_t(NoticeType::Quick_Data), -1);
    std::printf("quick data: %ld channels, %zu requests, %.0f ms\n", got, requestCount(*sim), msSince(t));

    for (int i = 0; i < 10; ++i)
        sim->control("POST", "/legacy",
                     nlohmann::json{{"server", "ss1"}, {"op", "rename"}, {"channel", 5 + i * 97 % (channels - 4)},
                                    {"name", "Renamed " + std::to_string(i)}}
                         .dump());
    sim->control("DELETE", "/requests");
    t = Clock::now();
    agent.crossMatch()->RequestCrossMatch();
    const long changed = sink.wait(int32_t(NoticeType::Channel_List), 3000);
    std::printf("cross match: %ld changed channels, %zu requests, %.0f ms\n", changed, requestCount(*sim),
                msSince(t));

    // Each reply once, then its parse on a fresh list.
    AutonomyConnectInfo connect;
    connect.host = "127.0.0.1";
    connect.port = port;
    connect.userName = "admin";
    connect.password = kPassword;
    connect.sid = auth->auth_sid;
    CWriteCGI cgi(connect);
    cgi.Init(nullptr);
    std::string init, quickText, status, streams, caps;
    cgi.QueryInitInfo(init);
    cgi.QueryQuickStatus(quickText);
    cgi.QueryChannelStatus(status);
    cgi.QueryMultiStreamInfo(streams);
    cgi.QueryCameraCapability(caps);
    LegacyAgent::LegacySystemInformation system;
    LegacyAgent::ChannelList list;
    std::printf("parse init info: %.1f ms (%zu bytes)\n",
                timed([&] { LegacyAgent::ParseInitInfo(init.c_str(), system, list); }), init.size());
    std::printf("parse quick status: %.1f ms (%zu bytes)\n",
                timed([&] { LegacyAgent::ParseQuickStatusNames(quickText.c_str(), list); }), quickText.size());
    std::printf("parse channel settings: %.1f ms (%zu bytes)\n",
                timed([&] { LegacyAgent::ParseChannelRecordSettings(status.c_str(), list); }), status.size());
    std::printf("parse streams: %.1f ms (%zu bytes)\n",
                timed([&] { LegacyAgent::ParseMultiStreamInfo(streams.c_str(), list); }), streams.size());
    std::printf("parse capabilities: %.1f ms (%zu bytes)\n",
                timed([&] { LegacyAgent::ParseCameraCapability(caps.c_str(), list); }), caps.size());
    LegacyAgent::PtzList ptz;
    std::printf("parse PTZ abilities: %.1f ms\n",
                timed([&] { LegacyAgent::ParsePtzCapability(caps.c_str(), list, ptz); }));
    agent.Disconnect();
    return 0;
}
