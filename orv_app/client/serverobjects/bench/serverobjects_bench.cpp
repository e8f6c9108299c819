// Server objects of a Center-sized session (256 servers x 64 channels):
// create and update every channel from records, apply one access-right
// record, apply, extend and remove a 10 000-interval timeline. Prints the
// milliseconds of each step and the peak resident memory.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "serverobjects/qardunaccessright.h"
#include "serverobjects/qardunchannel.h"
#include "serverobjects/serverobjecthost.h"

namespace {

class CenterHost : public ServerObjectHost {
public:
    bool isFederate() const override { return true; }
};

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const char* step, QElapsedTimer& timer)
{
    std::printf("%-34s %8.1f ms  peak %7ld KiB\n", step, double(timer.nsecsElapsed()) / 1e6, peakKiB());
    timer.restart();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CenterHost host;
    ServerObjectHost::install(&host);
    constexpr int kServers = 256;
    constexpr int kChannels = 64;

    std::vector<ArdunChannelObj> records;
    records.reserve(kServers * kChannels);
    for (int s = 0; s < kServers; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            ArdunChannelObj r;
            char guid[32];
            std::snprintf(guid, sizeof guid, "S%03dCH%04X", s, c);
            r.channel_guid = guid;
            r.channel_name = "Camera " + std::to_string(c);
            r.server_alias_name = "NVR " + std::to_string(s);
            for (int k = 0; k < 3; ++k) {
                auto st = std::make_shared<ArdunChannelObj::MultiStreamObj>();
                st->stream_id = k;
                st->video_fcc = "Q264";
                st->video_resolution = 5 - k;
                st->video_fps = 30;
                r.stream_info.multi_stream_list.push_back(st);
            }
            records.push_back(std::move(r));
        }
    }
    std::printf("channels: %d\n", kServers * kChannels);

    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QArdunChannel>> channels;
    channels.reserve(records.size());
    for (const auto& r : records)
        channels.push_back(std::make_unique<QArdunChannel>(&r, nullptr));
    report("create channels from records", timer);

    for (auto& r : records)
        r.stream_info.multi_stream_list[0]->video_fps = 25;
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i]->updateFromChannelObj(&records[i]);
    report("update every channel", timer);

    ArdunAgentData::AccessRightObj rights;
    rights.privilege_list = {"operator"};
    for (int s = 0; s < kServers; ++s) {
        ArdunAgentData::AccessRightObj::AutonomyRightUnit server;
        server.autonomy_lid = "S" + std::to_string(s);
        server.permission = s % 2 == 0;
        server.is_centralized = true;
        for (int c = 0; c < kChannels; ++c) {
            ArdunAgentData::AccessRightObj::ChannelRightUnit e;
            e.channel_guid = records[size_t(s * kChannels + c)].channel_guid;
            e.ptz = c % 3 == 0;
            server.channel_right_list.push_back(e);
        }
        rights.autonomy_right_list.push_back(std::move(server));
    }
    QArdunAccessRight access;
    timer.restart();
    access.applyAccessRight(&rights);
    report("apply one access-right record", timer);
    access.applyAccessRight(&rights);
    report("apply it again (no change)", timer);

    auto timeline = std::make_shared<ArdunAgentData::LongResponseData::TimelineInfoObj>();
    timeline->hint = 0;
    for (int i = 0; i < 10000; ++i) {
        auto iv = std::make_shared<ArdunAgentData::LongResponseData::IntervalObj>();
        iv->start_time = uint64_t(i) * 60000;
        iv->end_time = iv->start_time + 50000;
        iv->type = i % 7 == 0 ? 1 : 0;
        iv->stream_id = 0;
        timeline->interval_list.push_back(iv);
    }
    QArdunChannel& ch = *channels.front();
    timer.restart();
    ch.applyTimelineInfo(timeline);
    report("apply 10 000-interval timeline", timer);
    for (auto& iv : timeline->interval_list)
        iv->end_time += 5000;
    ch.extendTimelineInfo(timeline);
    report("extend it (10 000 intervals)", timer);
    auto removal = std::make_shared<ArdunAgentData::LongResponseData::TimelineInfoObj>(*timeline);
    removal->hint = 1;
    ch.rebuildMergedTimeline();
    ch.removeTimelineRange(removal);
    report("remove it (10 000 intervals)", timer);
    std::printf("segments left: %zu\n", ch.primarySegments().size());

    channels.clear();
    report("destroy channels", timer);
    ServerObjectHost::install(nullptr);
    return 0;
}
