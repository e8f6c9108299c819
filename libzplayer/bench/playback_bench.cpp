// Second-generation playback of simulator recordings through libzplayer.so
// (dlopen, one media service, CMediaPlayer3 per stream), 1080p25 H.264 with
// B-frames. Prints:
//   - seek latency, hit (inside the buffered range) and miss (far outside):
//     to ready-to-play and to the first picture at the target (median, worst);
//   - one stream at rate 1, 4 and 16: pictures per second, CPU per picture;
//   - N = 1, 4, 16 streams at rate 1: pictures per second, CPU per picture,
//     peak resident MiB per stream;
//   - beside them `ffmpeg -threads 1 -i CLIP -f null -` on a clip of the same
//     kind: frames per second and CPU per frame.
// Asserts nothing; exit status 1 when a stream delivered nothing.
//
//   playback_bench [seconds per phase, default 5] [seeks, default 8] [player]
// player: "gop2" (default, CMediaPlayer3 and the GOP v2 player), "gop1"
// (CMediaPlayer2 and the GOP v1 player) or "session" (CMediaPlayer2 and the
// first generation's session player on 102 records).
#include "bench_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zplayer;
using bench::Clock;

namespace {

// The player object and the record kind the streams use.
const ZCLSID* g_playerObject = &CLSID_MediaPlayer3;
// The session and gop1 kinds share CLSID_MediaPlayer2 and differ only in this flag, which Record
// reads. Both globals are settled in main before a stream opens.
bool g_firstGeneration = false;

// System time in milliseconds since the epoch, because recordings are addressed by calendar time;
// elapsed times are taken from Clock instead.
int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// User plus system time over all threads of the process. With RUSAGE_CHILDREN it covers only
// children that have ended and been waited for, so a difference is valid only after the child is
// gone.
double CpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Callbacks arrive while the main thread sleeps or polls, so m guards the counters and stamps on
// both sides. Arm opens a latency measurement, the callbacks stamp it, and the seek loop in main
// reads the stamps under the same lock.
class Sink final : public bench::PlayerSink {
public:
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        if (id == MEDIA_EVENT_READY_TO_PLAY && data) {
            // Every ready event overwrites the stamp, so readyAt is the latest one since Arm,
            // whereas firstAt keeps its first value.
            std::lock_guard lock(m);
            readyAt = Clock::now();
            std::memcpy(&readyTime, data, 8);
        }
        return 0;
    }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        // Zeroed so that a sample which fills in no range starts at 0: it still counts as a
        // picture but can never reach a positive target.
        int64_t range[2] = {0, 0};
        sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
        std::lock_guard lock(m);
        ++pictures;
        // Stamps once, at the first picture starting at or after the target. For a target of 4000,
        // pictures at 3920 and 3960 only count, 4000 sets firstAt, and 4040 leaves it alone. A
        // waitFor of 0 means no target is armed.
        if (waitFor && range[0] >= waitFor && firstAt == Clock::time_point{})
            firstAt = Clock::now();
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample*) override { return 0; }
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t*, uint32_t*) override { return 0; }

    // Sets the target and clears both stamps under one lock, so a callback never sees a new target
    // with an old stamp. The picture count is left running.
    void Arm(int64_t target)
    {
        std::lock_guard lock(m);
        waitFor = target;
        firstAt = readyAt = Clock::time_point{};
    }
    // A running total that is never reset; rates come from the difference of two readings.
    uint64_t Pictures()
    {
        std::lock_guard lock(m);
        return pictures;
    }

    std::mutex m;
    uint64_t pictures = 0;
    int64_t waitFor = 0;
    int64_t readyTime = 0;
    // A default time_point means the event has not been seen since Arm.
    Clock::time_point readyAt{}, firstAt{};
};

// Channels count from 1 and must exist in the scenario from WriteScenario, whose user the
// credentials must match. begin is in epoch milliseconds.
PlaybackMediaSourceInfo Record(uint16_t port, const std::string& sid, int channel, int64_t begin)
{
    PlaybackMediaSourceInfo r{};
    r.type = g_firstGeneration ? 102 : 202;
    r.authType = g_firstGeneration ? 1 : 2;
    r.dataType = 1;
    bench::SetText(r.authToken, sizeof r.authToken, sid);
    bench::SetText(r.credentials, sizeof r.credentials, "admin:admin");
    bench::SetText(r.host, sizeof r.host, "127.0.0.1");
    bench::SetText(r.channelId, sizeof r.channelId, std::to_string(channel));
    r.port = port;
    r.beginTime = begin;
    return r;
}

// Builds one server with cameras on channels 1 to the given count, each with a key frame every 25
// frames, one second at 25 fps. The process id in the file name keeps simultaneous runs apart.
std::string WriteScenario(int cameras)
{
    std::string text = R"({"name": "playback-bench", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}], "cameras": [)";
    // The comma goes before each entry but the first, since JSON allows no trailing one.
    for (int c = 1; c <= cameras; ++c)
        text += std::string(c > 1 ? "," : "") + R"({"channel": )" + std::to_string(c) +
                R"(, "name": "cam", "live_type": 101, "streams": [{"index": 0, "codec": "h264", "width": 1920,
                 "height": 1080, "fps": 25, "gop": 25, "seconds": 4, "bframes": 2}]})";
    text += "]}]}";
    const auto path =
        std::filesystem::temp_directory_path() / ("playback_bench_" + std::to_string(::getpid()) + ".json");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed out.
    std::ofstream(path) << text;
    return path.string();
}

// The player is given a raw pointer to the embedded sink, so a Stream must stay at one address
// while its player lives.
struct Stream {
    Sink sink;
    IQMediaPlayer2* player = nullptr;
};

// True only when both the source and Play were accepted. After a failure there, the player stays
// set, so Close can still release it.
bool Open(Stream& s, const bench::Engine& engine, const PlaybackMediaSourceInfo& record)
{
    s.player = engine.CreatePlayer(*g_playerObject);
    if (!s.player)
        return false;
    // Both sinks are attached before Play, so the first events and samples have somewhere to go.
    s.player->SetEvent(static_cast<IQMediaEvent*>(&s.sink));
    s.player->SetStreamSink(static_cast<IQMediaEvent*>(&s.sink));
    return s.player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record) == 0 &&
           s.player->Play(0) == 0;
}

void Close(Stream& s)
{
    if (s.player) {
        s.player->Stop();
        s.player->Release();
        s.player = nullptr;
    }
}

// The 2 ms polling does not coarsen the latencies, because those come from stamps taken inside the
// callbacks.
template <class Pred> bool WaitFor(Pred pred, int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check catches a change made during the final sleep.
    return pred();
}

// Takes copies because sorting reorders them. With eight values the median is index 4, the fifth
// smallest; an empty list prints 0.
void PrintLatency(const char* what, std::vector<double> ready, std::vector<double> first)
{
    auto stat = [](std::vector<double>& v, double* median, double* worst) {
        std::sort(v.begin(), v.end());
        *median = v.empty() ? 0 : v[v.size() / 2];
        *worst = v.empty() ? 0 : v.back();
    };
    double rm, rw, fm, fw;
    stat(ready, &rm, &rw);
    stat(first, &fm, &fw);
    std::printf("seek %-4s (%zu): ready to play median %7.1f ms worst %7.1f ms; first picture median %7.1f ms worst "
                "%7.1f ms\n",
                what, first.size(), rm, rw, fm, fw);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int seeks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    const std::string kind = argc > 3 ? argv[3] : "gop2";
    if (kind == "gop1" || kind == "session")
        g_playerObject = &CLSID_MediaPlayer2;
    g_firstGeneration = kind == "session";
    std::printf("player: %s\n", kind.c_str());
    bench::Watchdog watchdog("playback_bench");
    watchdog.Arm("start", 120);
    auto sim = orvsim::Simulator::start(WriteScenario(16));
    const std::string sid = bench::Login(sim->httpPort());
    const auto port = static_cast<uint16_t>(sim->httpPort());
    bench::Engine engine("playback_bench");
    int failures = 0;
    // Rounds down to a whole second, then goes back six hours. With default arguments the furthest
    // start is the sixteenth stream's, 2.5 hours after base, so everything requested lies well in
    // the past.
    const int64_t base = NowMs() / 1000 * 1000 - 6 * 3600 * 1000;

    // Seek latency on one stream (the first open also makes the clip).
    {
        watchdog.Arm("seek latency", 60 + seeks * 30);
        Stream s;
        if (!Open(s, engine, Record(port, sid, 1, base)) || !WaitFor([&] { return s.sink.Pictures() > 25; }, 60000)) {
            std::printf("seek: no pictures\n");
            return 1;
        }
        std::vector<double> hitReady, hitFirst, missReady, missFirst;
        for (int i = 0; i < seeks; ++i) {
            // For i = 2 the hit rewinds to base + 120 s and targets base + 124 s, while the miss
            // targets base + 80 min. Misses step by ten minutes, so none repeats an earlier
            // target.
            for (bool hit : {true, false}) {
                // A hit a little ahead of what plays now (the queue holds
                // minutes of 1080p), a miss hours away.
                const int64_t target = hit ? base + i * 60000 + 4000 : base + 3600 * 1000 + i * 600000;
                if (hit) {
                    s.player->Seek(base + i * 60000, 0);
                    WaitFor([&] { return s.sink.Pictures() > 0; }, 2000);
                    // At normal speed this leaves playback roughly 1.5 s past the rewind point,
                    // short of the target at 4 s, so a picture already playing cannot end the
                    // measurement.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                }
                // Must come before Seek, or a fast answer could be stamped and then wiped.
                s.sink.Arm(target);
                const auto t0 = Clock::now();
                s.player->Seek(target, 0);
                const bool shown = WaitFor(
                    [&] {
                        std::lock_guard lock(s.sink.m);
                        return s.sink.firstAt != Clock::time_point{};
                    },
                    20000);
                // Held to the end of the iteration while both stamps are read; it must be gone
                // before the next Arm, as the mutex is not recursive. A seek that timed out adds
                // no value, so the printed count shrinks.
                std::lock_guard lock(s.sink.m);
                if (!shown)
                    continue;
                // A missing stamp becomes 0.0, which is possible for readyAt because the wait
                // above looks only at firstAt.
                auto ms = [&](Clock::time_point t) {
                    return t == Clock::time_point{} ? 0.0 : std::chrono::duration<double, std::milli>(t - t0).count();
                };
                (hit ? hitReady : missReady).push_back(ms(s.sink.readyAt));
                (hit ? hitFirst : missFirst).push_back(ms(s.sink.firstAt));
            }
        }
        PrintLatency("hit", hitReady, hitFirst);
        PrintLatency("miss", missReady, missFirst);

        // Rates on the same stream, time control on.
        for (float rate : {1.0f, 4.0f, 16.0f}) {
            watchdog.Arm("rate", seconds + 30);
            // Each rate starts from the same position, and the pause below keeps the seek and rate
            // change out of the window.
            s.player->Seek(base + 7200 * 1000, 0);
            s.player->SetRate(rate, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const uint64_t p0 = s.sink.Pictures();
            const double c0 = CpuSeconds();
            const auto w0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
            const uint64_t n = s.sink.Pictures() - p0;
            std::printf("rate %4.1f: %7.1f pictures/s, %6.2f ms CPU per picture\n", static_cast<double>(rate),
                        static_cast<double>(n) / wall, n ? (CpuSeconds() - c0) * 1000.0 / static_cast<double>(n) : 0.0);
            failures += n == 0;
        }
        Close(s);
    }

    // N streams at once.
    for (int count : {1, 4, 16}) {
        watchdog.Arm("streams", seconds + 90);
        // This mark only rises, so the later difference is growth beyond what earlier phases
        // reached; the counts therefore run upwards.
        const long hwm0 = bench::StatusKb("VmHWM");
        std::vector<std::unique_ptr<Stream>> streams;
        for (int i = 0; i < count; ++i) {
            streams.push_back(std::make_unique<Stream>());
            // Each stream gets its own channel and a start ten minutes after the previous one. A
            // failed open is counted, but the others are still measured.
            if (!Open(*streams.back(), engine, Record(port, sid, 1 + i, base + i * 600000)))
                ++failures;
        }
        // The result is ignored: a silent stream costs the full minute, then the window is
        // measured anyway.
        WaitFor(
            [&] {
                return std::all_of(streams.begin(), streams.end(), [](auto& s) { return s->sink.Pictures() > 10; });
            },
            60000);
        uint64_t p0 = 0;
        for (auto& s : streams)
            p0 += s->sink.Pictures();
        const double c0 = CpuSeconds();
        const auto w0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
        uint64_t n = 0;
        for (auto& s : streams)
            n += s->sink.Pictures();
        n -= p0;
        const long hwm = bench::StatusKb("VmHWM");
        std::printf("%2d stream(s): %7.1f pictures/s (%5.1f per stream), %6.2f ms CPU per picture, peak +%6.1f MiB "
                    "per stream\n",
                    count, static_cast<double>(n) / wall, static_cast<double>(n) / wall / count,
                    n ? (CpuSeconds() - c0) * 1000.0 / static_cast<double>(n) : 0.0,
                    static_cast<double>(hwm - hwm0) / 1024.0 / count);
        failures += n == 0;
        for (auto& s : streams)
            Close(*s);
    }

    // ffmpeg on a clip of the same kind.
    {
        watchdog.Arm("ffmpeg", 300);
        const auto clip =
            std::filesystem::temp_directory_path() / ("playback_bench_" + std::to_string(::getpid()) + ".h264");
        // The 250 frames are ten seconds at 25 fps, and the figures below divide by that same
        // number. Key frame spacing and B-frames match the scenario.
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 250 "
                                 "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -bf 2 -g 25 -f h264 '" +
                                 clip.string() + "'";
        if (std::system(make.c_str()) == 0) {
            // Read after the encoder has finished, so only the decoding run enters the difference.
            // If either command fails, no line is printed and failures stays unchanged.
            const double c0 = CpuSeconds(RUSAGE_CHILDREN);
            const auto w0 = Clock::now();
            const std::string run = "ffmpeg -v error -threads 1 -i '" + clip.string() + "' -f null -";
            if (std::system(run.c_str()) == 0) {
                const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
                std::printf("ffmpeg -threads 1: %7.1f frames/s, %6.2f ms CPU per frame\n", 250.0 / wall,
                            (CpuSeconds(RUSAGE_CHILDREN) - c0) * 1000.0 / 250.0);
            }
        }
        std::error_code ec;
        std::filesystem::remove(clip, ec);
    }
    // Covers the teardown after return: locals go in reverse order, the engine before the
    // simulator and the watchdog last.
    watchdog.Arm("stop", 60);
    return failures ? 1 : 0;
}
