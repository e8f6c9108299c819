// Live snapshot latency: from AsyncGetSnapshot to event 2010, against the
// simulator's paced 1080p25 live streams (H.264 and H.265, GOP 50, two
// B-frames), with the stream starting at its key frame or mid-GOP (25 frames
// before the next key), one request or 8 at once: median and worst per case.
//   snapshot_latency_bench [rounds=5]
#include "live_test_support.h"
#include "snapshot_test_support.h"

#include <core/classtable.h>
#include <zcom/result_codes.h>
#include <zplayer/snapshotinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace zplayer;
using Clock = std::chrono::steady_clock;

namespace {

// Both channels differ only in codec, so their rows can be compared. A GOP of 50 at 25 fps puts a
// key frame every 2 s, and the 4 s clip holds 100 frames, or two GOPs.
std::string WriteScenario()
{
    return snapshottest::WriteScenarioFile("snap-latency", "snaplatency", R"([
        {"channel": 1, "name": "H264",
         "streams": [{"index": 0, "codec": "h264", "width": 1920, "height": 1080, "fps": 25, "gop": 50,
                      "seconds": 4, "bframes": 2}]},
        {"channel": 2, "name": "H265",
         "streams": [{"index": 0, "codec": "h265", "width": 1920, "height": 1080, "fps": 25, "gop": 50,
                      "seconds": 4, "bframes": 2}]}])");
}

// One finished request. The context is the request's number within its round, starting at 1, and
// leads back to the time it was asked.
struct Done {
    uint64_t context = 0;
    int32_t result = 0;
    Clock::time_point at;
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    snapshottest::Environment env;
    env.SetUp();
    snapshottest::Environment::manager->SetHevcEnabled(true);
    {
        auto sim = orvsim::Simulator::start(WriteScenario(), {"--no-tls"}, 120000);
        const std::string sid = livetest::Login(sim->httpPort());
        // The time is taken inside the event callback, so the delay until the waiting main thread
        // wakes up does not count as latency. The fields are copied out here, so nothing later
        // depends on the event data.
        snapshottest::RecordingSink<Done> sink([](uint32_t, const void* data) {
            const auto* d = static_cast<const GetSnapshotCompleteEventData*>(data);
            return Done{d->context, d->result, Clock::now()};
        });
        IQMediaSnapshooter* service =
            snapshottest::CreateService<IQMediaSnapshooter>(CLSID_MediaSnapshooterService, IID_IQMediaSnapshooter);
        if (!service || service->SetEvent(&sink) < 0) {
            std::fprintf(stderr, "no live snapshot service\n");
            return 1;
        }
        // One warm-up per channel: the simulator makes and caches its clips.
        for (const char* channel : {"1", "2"}) {
            const LiveMediaSourceInfo info = livetest::LiveRecord(201, "127.0.0.1", sim->httpPort(), channel, sid);
            uint32_t id = 0;
            // Counted before the request, so a completion that arrives at once is still seen by
            // the wait.
            const size_t before = sink.Count();
            service->AsyncGetSnapshot(nullptr, reinterpret_cast<const MediaSourceInfo*>(&info), sizeof info, &id);
            sink.WaitCount(before + 1, 300000);
        }
        std::printf("%-6s %-9s %4s %8s %8s %6s\n", "codec", "start", "at", "median", "worst", "fails");
        for (const char* channel : {"1", "2"}) {
            // Two codecs, two start points and two request counts make eight rows, each with its
            // own times and failures.
            for (const bool midGop : {false, true}) {
                for (const int parallel : {1, 8}) {
                    std::vector<double> ms;
                    int fails = 0;
                    for (int r = 0; r < rounds; ++r) {
                        // Clears what an earlier round set, so the key-frame cases run without
                        // faults and no unused count carries over.
                        sim->control("DELETE", "/faults");
                        // The count equals the number of requests, so each of their streams can
                        // start at frame 25. With a GOP of 50 the next key frame is then 25
                        // frames, or 1 s, away. Channel 2 with 8 requests sends
                        // {"scope":"stream","channel":2,"count":8,"kind":"start_at","frame":25}.
                        if (midGop)
                            sim->control("POST", "/faults",
                                         std::string(R"({"scope":"stream","channel":)") + channel +
                                             R"(,"count":)" + std::to_string(parallel) +
                                             R"(,"kind":"start_at","frame":25})");
                        const LiveMediaSourceInfo info =
                            livetest::LiveRecord(201, "127.0.0.1", sim->httpPort(), channel, sid);
                        const size_t before = sink.Count();
                        std::vector<Clock::time_point> asked(parallel);
                        for (int i = 0; i < parallel; ++i) {
                            uint32_t id = 0;
                            // Stamped for each request just before its call, so time spent issuing
                            // the earlier ones is not charged to the later ones.
                            asked[i] = Clock::now();
                            // The context is i + 1, so it is never null; the result loop subtracts
                            // the 1 again.
                            service->AsyncGetSnapshot(reinterpret_cast<void*>(uintptr_t(i + 1)),
                                                      reinterpret_cast<const MediaSourceInfo*>(&info), sizeof info,
                                                      &id);
                        }
                        // If not all completions arrive within 60 s, the whole round counts as
                        // failed and adds no times, even if some requests finished.
                        if (!sink.WaitCount(before + parallel, 60000)) {
                            fails += parallel;
                            continue;
                        }
                        for (int i = 0; i < parallel; ++i) {
                            // Completions may come in any order, so the start time is looked up by
                            // context and not by i: context 3 belongs to asked[2].
                            const Done d = sink.Take(before + i);
                            if (d.result != 0)
                                ++fails;
                            ms.push_back(std::chrono::duration<double, std::milli>(d.at - asked[d.context - 1])
                                             .count());
                        }
                    }
                    std::sort(ms.begin(), ms.end());
                    // The upper middle value: 5 rounds of 8 requests give 40 times, and index 20
                    // is the 21st smallest. If every round timed out, both figures print as 0.
                    const double median = ms.empty() ? 0 : ms[ms.size() / 2];
                    const double worst = ms.empty() ? 0 : ms.back();
                    std::printf("%-6s %-9s %4d %8.1f %8.1f %6d\n", *channel == '1' ? "H.264" : "H.265",
                                midGop ? "mid-GOP" : "key", parallel, median, worst, fails);
                    // Shows each row as soon as its case ends, even when the output goes to a
                    // pipe.
                    std::fflush(stdout);
                }
            }
        }
        // Released while the sink and the simulator still exist, since both are destroyed only at
        // the end of this block.
        service->Release();
    }
    snapshottest::Environment::manager.reset();
    env.TearDown();
    return 0;
}
