// Soak run of the engine's live path: N live 1080p25 streams of the simulator
// for a long time while the simulator cuts every stream at random moments
// (its "drop_random" fault), through libzplayer.so loaded as a host loads it.
//
// Once a minute it prints the resident memory, the pictures delivered and the
// frames the simulator sent. At the end, per stream: connections and cuts
// seen by the simulator, status reports of the engine, video frames sent
// against pictures delivered, pictures delivered twice or out of order (by
// their time stamps, which rise across reconnections), and the longest time
// without a picture. The exit status is 1 when a target is missed: resident
// memory growing by 5 MiB or more after the first minute, a picture repeated
// or out of order, or a stream without pictures for longer than a quick retry
// and one group of pictures: a cut link that shows pictures again is met by
// a quick retry every time, never by the long wait meant for a dead server.
//
//   live_soak_bench [seconds, default 600] [streams 1..16, default 16] [cut interval s, default 5-20]
//
// Built by CI, not run by it.
#include "bench_support.h"

#include <zplayer/sampleinterfaces.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cinttypes>
#include <map>
#include <memory>
#include <vector>

using namespace zplayer;
using bench::Clock;

namespace {

// The live player's retry interval when the host sets none (the long wait
// after the quick retries), and the pace of the quick retries.
constexpr double kRetryIntervalSec = 30.0;
constexpr double kQuickRetrySec = 0.5;
// One group of pictures of the bench scenario's cameras (25 frames at 25 fps).
constexpr double kGopSec = 1.0;
// The longest time without a picture a cut may cause: the quick retry, then
// at most a group of pictures until the next key frame is shown.
constexpr double kGapTargetSec = kQuickRetrySec + kGopSec;
// A gap longer than this counts as a slow recovery in the summary.
constexpr double kSlowGapSec = kGapTargetSec;

// Sink of one player: checks the order of what arrives and times the gaps.
class SoakSink final : public bench::PlayerSink {
public:
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        if (id == MEDIA_EVENT_FRAME_DROPPED && data) {
            uint32_t record[2];
            std::memcpy(record, data, sizeof record);
            if (record[0] == MEDIA_KIND_VIDEO)
                dropped += record[1];
        } else if (id == MEDIA_EVENT_STREAM_STATUS_CHANGED && data) {
            StreamStatusEventData status;
            std::memcpy(&status, data, sizeof status);
            if (status.status == MEDIA_STREAM_CONNECTED)
                ++connected;
            else if (status.status == MEDIA_STREAM_DISCONNECTED || status.status == MEDIA_STREAM_ERROR)
                ++disconnected;
        }
        return 0;
    }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        const VideoSampleInfo* info = sample ? sample->GetFrameInfo() : nullptr;
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        if (info) {
            if (pictures_ > 0 && info->timestamp == lastStamp_)
                ++repeated_;
            else if (pictures_ > 0 && info->timestamp < lastStamp_)
                ++outOfOrder_;
            lastStamp_ = info->timestamp;
        }
        if (pictures_ > 0)
            NoteGap(now);
        lastPicture_ = now;
        ++pictures_;
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample*) override { return 0; }
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t* hwaccelId, uint32_t*) override
    {
        if (hwaccelId)
            *hwaccelId = HWACCEL_SW;
        return 0;
    }

    struct Figures {
        uint64_t pictures = 0, repeated = 0, outOfOrder = 0, slowGaps = 0;
        double longestGapSec = 0;
    };
    // The figures so far; the time since the last picture counts as a gap.
    Figures Read()
    {
        std::lock_guard lock(mutex_);
        Figures f{pictures_, repeated_, outOfOrder_, slowGaps_, longestGap_};
        if (pictures_ > 0)
            f.longestGapSec = std::max(f.longestGapSec, Seconds(Clock::now() - lastPicture_));
        return f;
    }

    std::atomic<uint32_t> dropped{0}, connected{0}, disconnected{0};

private:
    static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
    void NoteGap(Clock::time_point now)
    {
        const double gap = Seconds(now - lastPicture_);
        longestGap_ = std::max(longestGap_, gap);
        slowGaps_ += gap > kSlowGapSec;
    }

    std::mutex mutex_;
    uint64_t pictures_ = 0, repeated_ = 0, outOfOrder_ = 0, slowGaps_ = 0;
    int64_t lastStamp_ = 0;
    double longestGap_ = 0;
    Clock::time_point lastPicture_{};
};

struct Stream {
    int channel = 0;
    std::unique_ptr<SoakSink> sink = std::make_unique<SoakSink>();
    IQMediaPlayer2* player = nullptr;
};

bool Open(const bench::Engine& engine, Stream& s, int port, const std::string& sid)
{
    s.player = engine.CreatePlayer();
    if (!s.player)
        return false;
    s.player->SetEvent(static_cast<IQMediaEvent*>(s.sink.get()));
    s.player->SetStreamSink(static_cast<IQMediaEvent*>(s.sink.get()));
    const LiveMediaSourceInfo record = bench::LiveRecord(static_cast<uint16_t>(port), s.channel, sid);
    return s.player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record) == 0 &&
           s.player->Play(0) == 0;
}

void Close(Stream& s)
{
    if (!s.player)
        return;
    s.player->Stop();
    s.player->Release();
    s.player = nullptr;
}

// Per channel of the simulator's server: connections, cuts, video frames sent.
struct SentFigures {
    uint64_t connections = 0, drops = 0, videoFrames = 0;
};
std::map<int, SentFigures> SimulatorFigures(const orvsim::Simulator& sim)
{
    std::map<int, SentFigures> out;
    for (const auto& s : nlohmann::json::parse(sim.control("GET", "/live-streams"))) {
        SentFigures& f = out[s.at("channel").get<int>()];
        f.connections += s.at("connections").get<uint64_t>();
        f.drops += s.at("drops").get<uint64_t>();
        f.videoFrames += s.at("video_frames").get<uint64_t>();
    }
    return out;
}

double ResidentMiB()
{
    return static_cast<double>(bench::StatusKb("VmRSS")) / 1024.0;
}

long Number(const char* text, long low, long high, const char* what)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || end == text || *end || v < low || v > high)
        throw std::invalid_argument(std::string(what) + " must be " + std::to_string(low) + ".." +
                                    std::to_string(high) + ": " + text);
    return v;
}

struct Options {
    long seconds = 600;
    int streams = 16;
    double cutMin = 5, cutMax = 20;
};

Options Parse(int argc, char** argv)
{
    Options o;
    if (argc > 4)
        throw std::invalid_argument("too many arguments");
    if (argc > 1)
        o.seconds = Number(argv[1], 10, 24 * 3600, "the run time");
    if (argc > 2)
        o.streams = static_cast<int>(Number(argv[2], 1, 16, "the stream count (the scenario has 16 cameras)"));
    if (argc > 3) {
        const std::string range = argv[3];
        const auto dash = range.find('-');
        if (dash == std::string::npos)
            throw std::invalid_argument("the cut interval is min-max in seconds, e.g. 5-20");
        o.cutMin = static_cast<double>(Number(range.substr(0, dash).c_str(), 1, 3600, "the shortest cut interval"));
        o.cutMax = static_cast<double>(Number(range.substr(dash + 1).c_str(), 1, 3600, "the longest cut interval"));
        if (o.cutMax < o.cutMin)
            throw std::invalid_argument("the cut interval's end lies before its start");
    }
    return o;
}

// Plays channel 1 until a first picture arrives: the simulator makes its
// clip with ffmpeg on the first request, before anything is measured.
void WarmUp(const bench::Engine& engine, bench::Watchdog& dog, int port, const std::string& sid)
{
    dog.Arm("waiting for the simulator's clip", 300);
    Stream first;
    first.channel = 1;
    bool ok = Open(engine, first, port, sid);
    const auto end = Clock::now() + std::chrono::seconds(280);
    while (ok && first.sink->Read().pictures == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ok = ok && first.sink->Read().pictures > 0;
    dog.Arm("stopping the first stream", 60);
    Close(first);
    if (!ok)
        throw std::runtime_error("the first stream delivered no picture");
}

int Run(const Options& o)
{
    bench::Watchdog dog("live_soak_bench");
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // Share the clip cache of the build's tests, so ffmpeg runs once.
    ::setenv("ORVSIM_CACHE", (bin.parent_path() / "simulator" / "media-cache").c_str(), 0);
    dog.Arm("starting the simulator", 60);
    auto sim = orvsim::Simulator::start(LIVE_BENCH_SCENARIO, {"--no-tls"});
    const int port = sim->httpPort();
    dog.Arm("starting the engine", 30);
    auto engine = std::make_unique<bench::Engine>("live_soak_bench");
    const std::string sid = bench::Login(port);
    WarmUp(*engine, dog, port, sid);

    sim->control("DELETE", "/live-streams");
    sim->control("POST", "/faults",
                 nlohmann::json{
                     {"kind", "drop_random"}, {"scope", "stream"}, {"min_seconds", o.cutMin}, {"max_seconds", o.cutMax}}
                     .dump());

    std::printf("live soak: %d streams of H.264 1920x1080 at 25 fps for %ld s; the simulator cuts each stream\n"
                "after a random %.0f..%.0f s, reconnections included; software decoding\n",
                o.streams, o.seconds, o.cutMin, o.cutMax);
    std::printf("minute  rss_MiB  pictures  frames_sent  cuts\n");
    std::fflush(stdout);

    std::vector<Stream> streams(static_cast<size_t>(o.streams));
    dog.Arm("opening the streams", 60);
    for (int i = 0; i < o.streams; ++i) {
        streams[static_cast<size_t>(i)].channel = i + 1;
        if (!Open(*engine, streams[static_cast<size_t>(i)], port, sid))
            throw std::runtime_error("channel " + std::to_string(i + 1) + " did not start");
    }

    const auto t0 = Clock::now();
    std::vector<double> rss{ResidentMiB()};
    for (long minute = 1; minute * 60 <= o.seconds; ++minute) {
        dog.Arm("minute " + std::to_string(minute), 120);
        std::this_thread::sleep_until(t0 + std::chrono::minutes(minute));
        rss.push_back(ResidentMiB());
        uint64_t pictures = 0, sent = 0, cuts = 0;
        for (Stream& s : streams)
            pictures += s.sink->Read().pictures;
        for (const auto& [channel, f] : SimulatorFigures(*sim)) {
            sent += f.videoFrames;
            cuts += f.drops;
        }
        std::printf("%6ld %8.1f %9" PRIu64 " %12" PRIu64 " %5" PRIu64 "\n", minute, rss.back(), pictures, sent, cuts);
        std::fflush(stdout);
    }
    if (o.seconds % 60)
        std::this_thread::sleep_until(t0 + std::chrono::seconds(o.seconds));

    // Figures before the players stop, so the stop itself is no gap.
    std::vector<SoakSink::Figures> got;
    for (Stream& s : streams)
        got.push_back(s.sink->Read());
    const auto sent = SimulatorFigures(*sim);
    sim->control("DELETE", "/faults");

    dog.Arm("stopping and releasing the players", 60);
    int heldSinks = 0;
    for (Stream& s : streams) {
        Close(s);
        heldSinks += s.sink->refs.load() != 0;
    }

    std::printf("\nchannel  conns  cuts  reconnects  engine_conn/disc  sent  delivered  lost  engine_dropped  "
                "twice  out_of_order  longest_gap_s  gaps>%.1fs\n",
                kSlowGapSec);
    uint64_t repeated = 0, outOfOrder = 0, totalSent = 0, totalPictures = 0, reconnects = 0;
    double longestGap = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        const SoakSink::Figures& g = got[i];
        const auto it = sent.find(streams[i].channel);
        const SentFigures f = it == sent.end() ? SentFigures{} : it->second;
        const uint64_t again = f.connections > 0 ? f.connections - 1 : 0;
        std::printf("%7d %6" PRIu64 " %5" PRIu64 " %11" PRIu64 " %9u/%-7u %6" PRIu64 " %10" PRIu64 " %5" PRId64
                    " %15u %6" PRIu64 " %13" PRIu64 " %14.2f %9" PRIu64 "\n",
                    streams[i].channel, f.connections, f.drops, again, streams[i].sink->connected.load(),
                    streams[i].sink->disconnected.load(), f.videoFrames, g.pictures,
                    static_cast<int64_t>(f.videoFrames) - static_cast<int64_t>(g.pictures),
                    streams[i].sink->dropped.load(), g.repeated, g.outOfOrder, g.longestGapSec, g.slowGaps);
        repeated += g.repeated;
        outOfOrder += g.outOfOrder;
        totalSent += f.videoFrames;
        totalPictures += g.pictures;
        reconnects += again;
        longestGap = std::max(longestGap, g.longestGapSec);
    }

    const double growth = rss.size() > 2 ? rss.back() - rss[1] : 0.0;
    std::printf("\nresident memory: %.1f MiB at the start, %.1f MiB after the first minute, %.1f MiB at the end "
                "(growth after the first minute %.1f MiB, target < 5)\n",
                rss.front(), rss.size() > 1 ? rss[1] : rss.front(), rss.back(), growth);
    std::printf("reconnections %" PRIu64 "; frames sent %" PRIu64 ", pictures delivered %" PRIu64
                " (%.2f %%); twice %" PRIu64 ", out of order %" PRIu64 "; longest gap %.2f s (target < %.1f s: a quick "
                "retry %.1f s and a group of pictures %.1f s; the long wait would be %.0f s)\n",
                reconnects, totalSent, totalPictures,
                totalSent ? 100.0 * static_cast<double>(totalPictures) / static_cast<double>(totalSent) : 0.0, repeated,
                outOfOrder, longestGap, kGapTargetSec, kQuickRetrySec, kGopSec, kRetryIntervalSec);
    if (heldSinks)
        std::printf("%d player(s) kept sink references after Release\n", heldSinks);

    const bool met = growth < 5.0 && repeated == 0 && outOfOrder == 0 && longestGap < kGapTargetSec &&
                     heldSinks == 0 && reconnects > 0;
    std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
    std::fflush(stdout);

    dog.Arm("shutting the engine down", 30);
    engine.reset();
    sim->stop();
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "%s\nusage: %s [seconds, default 600] [streams 1..16, default 16] [cut interval s, "
                     "default 5-20]\n",
                     e.what(), argv[0]);
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_soak_bench: %s\n", e.what());
        return 2;
    }
}
