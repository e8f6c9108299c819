// N live 1080p streams of the simulator decoded by the engine at once, the
// way a host drives it: libzplayer.so loaded with dlopen, one media service,
// one second-generation player per stream with a counting stream sink.
//
// For each stream count it prints decoded frames per second (total, and per
// stream with the slowest and fastest one), CPU time of the engine's process
// per decoded frame over the measuring window, and the peak resident memory
// the run added (VmHWM after the window minus VmHWM once the engine is up and
// no stream is open), in total and per stream. Asserts nothing; the exit
// status is 1 when a stream did not start or stopped delivering frames.
//
//   live_streams_bench [measure seconds, default 10] [warm-up seconds, default 2] [counts, default 1,4,16]
//
// The simulator is started from this build's source tree with
// live_bench_scenario.json (16 cameras, H.264 1920x1080 at 25 fps, paced in
// real time). Each stream count runs in a fresh process of this program
// (--run), so memory the allocator keeps from an earlier run neither hides
// nor inflates a later run's peak. The simulator makes its clip with ffmpeg
// on the first stream request; a first one-stream process does that before
// any measuring.
#include "bench_support.h"

#include <zplayer/sampleinterfaces.h>

#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace zplayer;
namespace fs = std::filesystem;
using bench::Clock;
using bench::StatusKb;

namespace {

// Stream sink and event sink of one player: counts what arrives, holds no
// sample beyond the call.
class CountingSink final : public bench::PlayerSink {
public:
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        if (id == MEDIA_EVENT_FRAME_DROPPED && data) {
            uint32_t record[2];
            std::memcpy(record, data, sizeof record);
            (record[0] == MEDIA_KIND_VIDEO ? droppedVideo : droppedAudio) += record[1];
        } else if (id == MEDIA_EVENT_STREAM_STATUS_CHANGED && data) {
            StreamStatusEventData status;
            std::memcpy(&status, data, sizeof status);
            lastStatus = status.status;
            if (status.status == MEDIA_STREAM_DISCONNECTED || status.status == MEDIA_STREAM_ERROR)
                ++disconnects;
        }
        return 0;
    }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        if (const VideoSampleInfo* info = sample ? sample->GetFrameInfo() : nullptr) {
            width = info->width;
            height = info->height;
        }
        frames.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample*) override { return 0; }
    // No hardware devices here: software decoding, with the engine's own
    // thread count (recorded so the figures can be read against it).
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t* hwaccelId, uint32_t* threadCount) override
    {
        if (hwaccelId)
            *hwaccelId = HWACCEL_SW;
        if (threadCount)
            decodeThreads = *threadCount;
        return 0;
    }

    std::atomic<uint64_t> frames{0};
    std::atomic<uint32_t> droppedVideo{0}, droppedAudio{0}, disconnects{0}, decodeThreads{0};
    std::atomic<int32_t> lastStatus{-1};
    std::atomic<int32_t> width{0}, height{0};
};

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool ResetPeakMemory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// One player and its sink.
struct Stream {
    std::unique_ptr<CountingSink> sink = std::make_unique<CountingSink>();
    IQMediaPlayer2* player = nullptr;
    bool started = false;
};

bool OpenStream(const bench::Engine& engine, Stream& s, const LiveMediaSourceInfo& record)
{
    s.player = engine.CreatePlayer();
    if (!s.player) {
        std::fprintf(stderr, "creating a player failed\n");
        return false;
    }
    s.player->SetEvent(static_cast<IQMediaEvent*>(s.sink.get()));
    s.player->SetStreamSink(static_cast<IQMediaEvent*>(s.sink.get()));
    ZRESULT rc = s.player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record);
    if (rc != 0) {
        std::fprintf(stderr, "SetMediaSourceInfo of channel %s: 0x%08x\n", record.channelId, static_cast<unsigned>(rc));
        return false;
    }
    rc = s.player->Play(0);
    if (rc != 0) {
        std::fprintf(stderr, "Play of channel %s: 0x%08x\n", record.channelId, static_cast<unsigned>(rc));
        return false;
    }
    s.started = true;
    return true;
}

// Stops and releases; true when the player let go of its sink references.
bool CloseStream(Stream& s)
{
    if (!s.player)
        return true;
    if (s.started)
        s.player->Stop();
    s.player->Release();
    s.player = nullptr;
    return s.sink->refs.load() == 0;
}

template <class Pred> bool WaitFor(Pred pred, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool RunCount(const bench::Engine& engine, bench::Watchdog& dog, int port, const std::string& sid, int count,
              int warmupSec, int measureSec)
{
    const bool peakReset = ResetPeakMemory();
    const long baseHwm = StatusKb("VmHWM");
    // Resident size and thread count when the run begins: growth from run to
    // run points at players that leave memory or threads behind.
    const long baseThreads = StatusKb("Threads");
    std::vector<Stream> streams(static_cast<size_t>(count));

    dog.Arm("opening " + std::to_string(count) + " streams", 60);
    bool ok = true;
    for (int i = 0; i < count; ++i)
        ok = OpenStream(engine, streams[static_cast<size_t>(i)],
                        bench::LiveRecord(static_cast<uint16_t>(port), i + 1, sid)) &&
             ok;
    const bool allFlowing = ok && WaitFor(
                                      [&] {
                                          return std::all_of(streams.begin(), streams.end(),
                                                             [](const Stream& s) { return s.sink->frames.load() > 0; });
                                      },
                                      std::chrono::seconds(30));
    if (!allFlowing) {
        int silent = 0;
        for (const Stream& s : streams)
            silent += s.sink->frames.load() == 0;
        std::fprintf(stderr, "N=%d: %d stream(s) delivered no frame within 30 s\n", count, silent);
        ok = false;
    }

    double seconds = 0, cpu = 0;
    std::vector<uint64_t> frames(streams.size());
    uint32_t droppedStart = 0, droppedEnd = 0, disconnectsStart = 0, disconnectsEnd = 0;
    long peakHwm = -1;
    if (ok) {
        dog.Arm("measuring " + std::to_string(count) + " streams", warmupSec + measureSec + 30);
        std::this_thread::sleep_for(std::chrono::seconds(warmupSec));
        std::vector<uint64_t> before(streams.size());
        for (const Stream& s : streams) {
            droppedStart += s.sink->droppedVideo.load();
            disconnectsStart += s.sink->disconnects.load();
        }
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        for (size_t i = 0; i < streams.size(); ++i)
            before[i] = streams[i].sink->frames.load();
        std::fprintf(stderr, "N=%d: measuring %d s ...\n", count, measureSec);
        std::this_thread::sleep_for(std::chrono::seconds(measureSec));
        for (size_t i = 0; i < streams.size(); ++i)
            frames[i] = streams[i].sink->frames.load() - before[i];
        const auto t1 = Clock::now();
        cpu = CpuSeconds() - cpu0;
        seconds = std::chrono::duration<double>(t1 - t0).count();
        for (const Stream& s : streams) {
            droppedEnd += s.sink->droppedVideo.load();
            disconnectsEnd += s.sink->disconnects.load();
        }
        peakHwm = StatusKb("VmHWM");
    }

    dog.Arm("stopping and releasing " + std::to_string(count) + " players", 60);
    int heldSinks = 0;
    for (Stream& s : streams)
        heldSinks += CloseStream(s) ? 0 : 1;
    if (heldSinks)
        std::fprintf(stderr, "N=%d: %d player(s) kept sink references after Release\n", count, heldSinks);
    if (!ok)
        return false;

    uint64_t total = 0, minFrames = UINT64_MAX, maxFrames = 0;
    int stalled = 0;
    for (uint64_t f : frames) {
        total += f;
        minFrames = std::min(minFrames, f);
        maxFrames = std::max(maxFrames, f);
        stalled += f == 0;
    }
    const double fps = static_cast<double>(total) / seconds;
    const double peakMiB = peakHwm >= 0 && baseHwm >= 0 ? (peakHwm - baseHwm) / 1024.0 : -1.0;
    std::printf("%3d %10.1f %8.2f %6.1f..%-6.1f %8.2f %7.2f %10.1f %9.1f %7u %5u %4u %9.1f %7ld  %dx%d%s\n", count, fps,
                fps / count, static_cast<double>(minFrames) / seconds, static_cast<double>(maxFrames) / seconds,
                total ? cpu * 1000.0 / static_cast<double>(total) : 0.0, cpu / seconds, peakMiB, peakMiB / count,
                droppedEnd - droppedStart, disconnectsEnd - disconnectsStart, streams[0].sink->decodeThreads.load(),
                baseHwm / 1024.0, baseThreads, streams[0].sink->width.load(), streams[0].sink->height.load(),
                peakReset ? "" : "  (peak not reset: includes the engine start)");
    std::fflush(stdout);
    if (stalled) {
        std::fprintf(stderr, "N=%d: %d stream(s) delivered no frame in the measuring window\n", count, stalled);
        return false;
    }
    return true;
}

std::vector<int> ParseCounts(const char* text)
{
    std::vector<int> counts;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const int n = std::atoi(item.c_str());
        if (n < 1 || n > 16)
            throw std::invalid_argument("stream counts must be 1..16 (the scenario has 16 cameras): " + item);
        counts.push_back(n);
    }
    if (counts.empty())
        throw std::invalid_argument("no stream counts given");
    return counts;
}

int PositiveSeconds(const char* text, const char* what)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 1 || v > 3600)
        throw std::invalid_argument(std::string(what) + " must be 1..3600 seconds: " + text);
    return static_cast<int>(v);
}

// One stream count in this process: the engine, a sign-in at the simulator on
// `port`, the streams, one row on stdout. Count 0 only waits for the first
// frame of one stream (the simulator's clip making).
int RunChild(int port, int count, int measureSec, int warmupSec)
{
    bench::Watchdog dog("live_streams_bench");
    int status = 0;
    dog.Arm("starting the engine", 30);
    auto engine = std::make_unique<bench::Engine>("live_streams_bench");

    try {
        const std::string sid = bench::Login(port);
        if (count == 0) {
            dog.Arm("waiting for the simulator's clip", 300);
            const auto c0 = Clock::now();
            Stream first;
            const bool opened = OpenStream(*engine, first, bench::LiveRecord(static_cast<uint16_t>(port), 1, sid));
            const bool flowing =
                opened && WaitFor([&] { return first.sink->frames.load() > 0; }, std::chrono::seconds(280));
            dog.Arm("stopping the first stream", 60);
            CloseStream(first);
            if (!flowing)
                throw std::runtime_error("the first stream delivered no frame");
            std::fprintf(stderr, "first frame after %.1f s (clip making included)\n",
                         std::chrono::duration<double>(Clock::now() - c0).count());
        } else if (!RunCount(*engine, dog, port, sid, count, warmupSec, measureSec)) {
            status = 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_streams_bench: %s\n", e.what());
        status = 2;
    }

    dog.Arm("shutting the engine down", 30);
    engine.reset();
    std::fflush(nullptr);
    return status;
}

// Runs this program again with --run and waits for it; its exit status.
int SpawnChild(int port, int count, int measureSec, int warmupSec)
{
    std::fflush(nullptr);
    std::vector<std::string> args = {"live_streams_bench",       "--run",
                                     std::to_string(port),       std::to_string(count),
                                     std::to_string(measureSec), std::to_string(warmupSec)};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "could not start a run process\n");
        return 2;
    }
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    std::fprintf(stderr, "N=%d: the run process ended by signal %d\n", count, WTERMSIG(wstatus));
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 6 && std::strcmp(argv[1], "--run") == 0)
            return RunChild(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_streams_bench: %s\n", e.what());
        return 2;
    }

    int measureSec = 10, warmupSec = 2;
    std::vector<int> counts = {1, 4, 16};
    try {
        if (argc > 1)
            measureSec = PositiveSeconds(argv[1], "measure time");
        if (argc > 2)
            warmupSec = PositiveSeconds(argv[2], "warm-up time");
        if (argc > 3)
            counts = ParseCounts(argv[3]);
        if (argc > 4)
            throw std::invalid_argument("too many arguments");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\nusage: %s [measure seconds] [warm-up seconds] [counts, e.g. 1,4,16]\n", e.what(),
                     argv[0]);
        return 2;
    }

    // Share the clip cache of the build's tests, so ffmpeg runs once.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    ::setenv("ORVSIM_CACHE", (bin.parent_path() / "simulator" / "media-cache").c_str(), 0);

    int status = 0;
    try {
        std::unique_ptr<orvsim::Simulator> sim;
        {
            bench::Watchdog dog("live_streams_bench");
            dog.Arm("starting the simulator", 60);
            sim = orvsim::Simulator::start(LIVE_BENCH_SCENARIO, {"--no-tls"});
        }
        const int port = sim->httpPort();
        if (const int rc = SpawnChild(port, 0, measureSec, warmupSec); rc != 0)
            throw std::runtime_error("the first stream did not play; nothing measured");

        std::printf("live streams: H.264 1920x1080 at 25 fps per stream, software decoding, %u hardware threads\n"
                    "window %d s after %d s warm-up; CPU = user+system time of the engine's process\n",
                    std::thread::hardware_concurrency(), measureSec, warmupSec);
        std::printf("columns: fps per stream as mean and slowest..fastest; CPU ms per decoded frame; cores = CPU s\n"
                    "per wall s; peak = VmHWM growth over the run; dropped = video frames the engine reported\n"
                    "dropped; disc = disconnection/error reports; dthr = decoder threads the engine chose;\n"
                    "base_MiB/threads = resident size and threads with the engine up and no stream open\n");
        std::printf("  N  fps_total  fps/str  min..max/str   cpu_ms/f   cores  peak_MiB  MiB/str  dropped disc "
                    "dthr  base_MiB threads  frame\n");
        for (int n : counts)
            if (const int rc = SpawnChild(port, n, measureSec, warmupSec); rc != 0)
                status = 1;
        sim->stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_streams_bench: %s\n", e.what());
        status = 2;
    }
    return status;
}
