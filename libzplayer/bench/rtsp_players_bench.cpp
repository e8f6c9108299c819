// N RTSP players (1, 4, 16 unless given) on the simulator's RTSP camera at
// 1080p25: pictures per second, CPU time per picture, peak memory per stream
// and time to the first picture. Prints figures; nothing is asserted.
//
//   rtsp_players_bench [seconds] [N ...]
#include "core/mediaservice/mediaservicemanager.h"
#include "rtsp/rtspmediastreamplayer.h"
#include "rtsp_test_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// User plus system time of all threads of this process, but not of child processes. Microseconds
// are scaled to seconds, so 1 s and 500000 us give 1.5. Only differences between two calls are
// used.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident and peak resident memory of this process in KiB.
long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // The field must stand at the start of the line and include its colon. atol skips the blanks
    // after it and stops at the unit, so "VmRSS:  20480 kB" gives 20480. A field that is not found
    // gives 0.
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

void ResetPeak()
{
    // Writing 5 makes Linux set the peak (VmHWM) back to the current resident size, so each N
    // reports its own peak and not that of an earlier, larger run. The temporary stream closes at
    // the end of the statement, so the write is done before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Each Stream lives behind a unique_ptr because the video callback keeps its raw address, which
// must not move when the vector grows. Members are destroyed in reverse order, so the player
// reference goes before the owner it reports to.
struct Stream {
    rtsptest::Owner owner;
    std::shared_ptr<zplayer::CRTSPMediaStreamPlayer> player;
    // Nanoseconds from the start of the run to the first picture; 0 means none yet. The callback
    // writes it while Run polls it, hence the atomic.
    std::atomic<int64_t> firstNs{0};
};

void Run(const rtsptest::Camera& camera, int n, int seconds)
{
    std::vector<std::unique_ptr<Stream>> streams;
    // Taken before any player exists, so the difference from the peak is what the streams added.
    const long baseKiB = StatusKiB("VmRSS:");
    ResetPeak();
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<Stream>();
        s->player = std::static_pointer_cast<zplayer::CRTSPMediaStreamPlayer>(
            zplayer::CreateRTSPMediaStreamPlayer(static_cast<uint32_t>(i + 1), 0));
        Stream* raw = s.get();
        s->owner.onVideo = [raw, start] {
            int64_t none = 0;
            // The exchange succeeds only while the value is still 0, so later pictures leave the
            // first time unchanged.
            raw->firstNs.compare_exchange_strong(
                none, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
        };
        // The callback is set and the owner attached before Play, so the first picture cannot be
        // missed.
        s->owner.Attach(*s->player);
        const zplayer::RtspMediaSourceInfo record = rtsptest::RtspSource(camera.Url(), zplayer::RTSP_TCP);
        s->player->SetMediaSource(&record, sizeof record);
        s->player->Play(0);
        streams.push_back(std::move(s));
    }
    // Pictures are counted once every stream shows pictures.
    enginetest::WaitFor(
        [&] {
            return std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->firstNs.load() > 0; });
        },
        60000);
    size_t before = 0;
    for (const auto& s : streams)
        before += s->owner.VideoCount();
    // The measured window opens here. Connecting and start-up lie outside the fps and CPU per
    // picture, but inside the peak and the total CPU.
    const double cpu1 = CpuSeconds();
    const auto t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    size_t after = 0;
    for (const auto& s : streams)
        after += s->owner.VideoCount();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t1).count();
    const double cpu = CpuSeconds() - cpu1;
    const long peakKiB = StatusKiB("VmHWM:");
    std::vector<double> first;
    for (const auto& s : streams)
        first.push_back(s->firstNs.load() / 1e6);
    // All players stop first and the callbacks are detached only after the pause, so a picture
    // still on its way finds its owner. The owners themselves live until Run returns.
    for (const auto& s : streams)
        s->player->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& s : streams) {
        s->player->SetSampleCallbacks(nullptr, nullptr);
        s->player->SetEvent(nullptr);
    }
    // With 4 streams, 1000 pictures in 10 s print as 25 fps per stream, and 5 s of CPU as 5 ms per
    // picture. The median is the upper middle value: index 2 of 4.
    const size_t pictures = after - before;
    std::sort(first.begin(), first.end());
    std::printf("N=%2d: %6.1f fps per stream (%zu pictures in %.1f s), CPU %.2f ms per picture, peak %.1f MiB per "
                "stream, first picture after %.0f ms (median) / %.0f ms (max); total CPU from start %.1f s\n",
                n, pictures / elapsed / n, pictures, elapsed, pictures ? cpu * 1000.0 / pictures : 0.0,
                (peakKiB - baseKiB) / 1024.0 / n, first[first.size() / 2], first.back(), CpuSeconds() - cpu0);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {1, 4, 16};
    enginetest::EngineEnvironment environment("rtsp_bench_", "");
    environment.SetUp();
    auto service = zplayer::CMediaServiceManager::GetInstance();
    {
        // The inner block ends the camera's life before the service is let go and the environment
        // is torn down.
        rtsptest::Camera camera({"--size", "1920x1080", "--seconds", "60", "--bframes", "2"});
        if (camera.port() <= 0) {
            std::fprintf(stderr, "the RTSP camera did not start\n");
            return 1;
        }
        std::printf("RTSP players on the simulator's camera (H.264 1920x1080 25 fps, B-frames, TCP), %d s each\n",
                    seconds);
        for (int n : counts)
            Run(camera, n, seconds);
    }
    service.reset();
    environment.TearDown();
    return 0;
}
