// Figures of one recording-server entity's notice cache: a 1,000-channel
// change list merged into a 1,000-channel cache, and GetAutonomyInfo calls
// per second from 8 threads while channel notices stream into the cache.
// Prints figures; nothing here is a pass/fail limit.
#include "cruledautonomy.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace ArdunAgentData;
using Clock = std::chrono::steady_clock;

namespace {

std::shared_ptr<ChannelInformation::ChannelObj> channel(int i, int mode)
{
    auto c = std::make_shared<ChannelInformation::ChannelObj>();
    char id[40];
    std::snprintf(id, sizeof id, "CH%08d", i);
    c->channel_guid = id;
    c->channel_name = id;
    c->retrieve = mode;
    return c;
}

ArdunServerInfo channelNotice(int action, int from, int count, int step, int mode)
{
    ArdunServerInfo n;
    n.notice_reason.type = 3;
    n.notice_reason.action = action;
    for (int i = 0; i < count; ++i)
        n.channel_information.channel_list.push_back(channel(from + i * step, mode));
    return n;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CRuledAutonomy entity("LID", "GUID", nullptr, false);

    // 1,000 cached channels (even ids), then one change list: 500 new odd
    // ids interleaved, 500 cached ids removed.
    ArdunServerInfo full = channelNotice(0, 0, 1000, 2, -1);
    auto t0 = Clock::now();
    entity.HandleNotice(&full);
    const double fullMs = ms(Clock::now() - t0);
    ArdunServerInfo change = channelNotice(3000, 1, 500, 4, 0);
    ArdunServerInfo removal = channelNotice(3000, 0, 500, 4, 1);
    change.channel_information.channel_list.insert(change.channel_information.channel_list.end(),
                                                   removal.channel_information.channel_list.begin(),
                                                   removal.channel_information.channel_list.end());
    t0 = Clock::now();
    entity.HandleNotice(&change);
    const double changeMs = ms(Clock::now() - t0);
    std::printf("full list of 1000 channels: %.2f ms\n", fullMs);
    std::printf("change list of 1000 entries into 1000 cached channels: %.2f ms\n", changeMs);

    // Readers while notices stream.
    std::atomic<bool> stop{false};
    std::atomic<long long> calls{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i) {
        readers.emplace_back([&] {
            AutonomyConnectInfo info;
            long long n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                entity.GetAutonomyInfo(&info);
                ++n;
            }
            calls += n;
        });
    }
    int notices = 0;
    t0 = Clock::now();
    while (Clock::now() - t0 < std::chrono::seconds(2)) {
        ArdunServerInfo streams = channelNotice(3100, 1, 100, 4, -1);
        entity.HandleNotice(&streams);
        ++notices;
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    const double seconds = ms(Clock::now() - t0) / 1000.0;
    std::printf("GetAutonomyInfo from 8 threads: %.0f calls/s while %d stream notices (100 channels each) merged "
                "(%.0f/s)\n",
                double(calls.load()) / seconds, notices, notices / seconds);
    return 0;
}
