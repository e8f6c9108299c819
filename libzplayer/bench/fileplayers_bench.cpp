// Both file players on files made for the purpose: decoding a whole file with
// time control off (pictures per second) beside `ffmpeg -threads 1 -i FILE
// -f null -` on the same file, and seek latency (seek, then one step, until
// the picture is there). Prints figures; nothing is asserted.
#include "core/mediaservice/mediaservicemanager.h"
#include "players/zoltfilemediastreamplayer.h"
#include "stdfile/stdfilemediastreamplayer.h"
#include "stdfile_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A result left at its defaults means the source could not be set: Print then shows 0.0 fps and no
// seek line.
struct Figures {
    size_t pictures = 0;
    double decodeSeconds = 0;
    std::vector<double> seekMs;
};

// Uses one player for two runs: a full decode, then, after Stop, the seeks. Owner collects the
// events and picture counts that both runs wait on.
Figures Measure(zplayer::CFileMediaStreamPlayerBase& player, const std::string& path, int32_t type, int seeks)
{
    Figures f;
    filetest::Owner owner;
    owner.Attach(player);
    const zplayer::FileMediaSourceInfo record = filetest::FileSource(path, type);
    if (player.SetMediaSource(&record, sizeof record) != 0)
        return f;
    player.EnableTimeControl(false, 0);
    const auto start = Clock::now();
    player.Play(0);
    // The wait's result is not used: after a timeout the figures cover the pictures delivered up
    // to then.
    enginetest::WaitFor([&] { return owner.Events(zplayer::MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 600000);
    f.decodeSeconds = Seconds(start, Clock::now());
    // Read before the seeks, whose pictures would otherwise add to the decoding count.
    f.pictures = owner.VideoCount();
    player.Stop();

    // Stays 0 if the player gives no duration; the loop below then makes no seek, and the modulo
    // never sees a zero.
    int64_t duration = 0;
    player.GetValue(zplayer::MP_PROP_FILE_DURATION, &duration, sizeof duration);
    player.Pause();
    for (int i = 0; i < seeks && duration > 0; ++i) {
        // Step events add up over the seeks, so each wait compares with the count taken before its
        // own seek.
        const int before = owner.Events(zplayer::MEDIA_EVENT_FRAME_STEP_COMPLETED);
        // Takes the middle of each of the equal slices, moved on by 37 per seek so that targets
        // are not evenly spaced. With a duration of 20000 and 20 seeks, i = 0 gives 500, i = 1
        // gives 1537, and i = 19 gives 20203, which the modulo brings back to 203.
        const int64_t at = (duration * (2 * i + 1) / (2 * seeks) + 37 * i) % duration;
        const auto t0 = Clock::now();
        player.Seek(at, 0);
        player.Step(1);
        enginetest::WaitFor([&] { return owner.Events(zplayer::MEDIA_EVENT_FRAME_STEP_COMPLETED) > before; }, 10000);
        // A step that timed out is kept too, with the time waited, and so shows up in the maximum.
        f.seekMs.push_back(Seconds(t0, Clock::now()) * 1000.0);
    }
    player.Stop();
    // The owner dies when this function returns while the caller's player lives on, so the player
    // must let go of the callbacks and the event sink first.
    player.SetSampleCallbacks(nullptr, nullptr);
    player.SetEvent(nullptr);
    return f;
}

// The time includes starting the shell and ffmpeg, which weighs more on short files. A failed run
// gives -1, and Print leaves its line out.
double FfmpegSeconds(const std::string& path)
{
    const std::string command = "ffmpeg -v error -threads 1 -i '" + path + "' -f null -";
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    return rc == 0 ? Seconds(start, Clock::now()) : -1.0;
}

// `reference` is the file ffmpeg decodes beside the player: the same file, or
// for a recording file the clip its pictures come from (ffmpeg does not know
// the maker's frames).
void Print(const char* name, const std::string& path, const std::string& reference, const Figures& f, size_t frames)
{
    // The caller's Measure has already finished, being an argument of this call, so player and
    // ffmpeg do not compete for the processor.
    const double ff = FfmpegSeconds(reference);
    std::printf("%s: %s\n", name, path.c_str());
    std::printf("  player, time control off: %zu pictures in %.3f s = %.1f fps\n", f.pictures, f.decodeSeconds,
                f.decodeSeconds > 0 ? f.pictures / f.decodeSeconds : 0.0);
    if (ff > 0)
        std::printf("  ffmpeg -threads 1 -f null (%s): %zu frames in %.3f s = %.1f fps\n",
                    std::filesystem::path(reference).filename().c_str(), frames, ff, frames / ff);
    if (!f.seekMs.empty()) {
        // Sorted in a copy because the figures are const. The median is the element at size / 2,
        // for 20 seeks the eleventh, the upper of the two middle values.
        std::vector<double> s = f.seekMs;
        std::sort(s.begin(), s.end());
        double sum = 0;
        for (double v : s)
            sum += v;
        std::printf("  seek + step 1: %zu seeks, mean %.1f ms, median %.1f ms, max %.1f ms\n", s.size(), sum / s.size(),
                    s[s.size() / 2], s.back());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 20;
    enginetest::EngineEnvironment engine("fileplayers_bench_", "");
    engine.SetUp();
    auto service = zplayer::CMediaServiceManager::GetInstance();

    const std::string secs = std::to_string(seconds);
    // The length is part of the name, so runs of different lengths use different files.
    const std::string mp4 = filetest::MediaFile("bench_1080p_" + secs + "s.mp4",
                                                "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t " + secs +
                                                    " -c:v libx264 -preset veryfast -g 50 -bf 2 -pix_fmt yuv420p");
    const char* src = std::getenv("ORV_SOURCE_DIR");
    std::string ovx;
    if (src) {
        const std::string out = std::filesystem::path(mp4).parent_path() / ("bench_720p_" + secs + "s.ovx");
        const std::string command = "cd '" + std::string(src) + "/simulator' && python3 -m orvsim.ovxfile '" + out +
                                    "' --audio faac --size 1280x720 --gop 50 --seconds " + secs + " --cache '" +
                                    (std::filesystem::path(mp4).parent_path() / "clips").string() + "'";
        // An existing file is used again without running the generator. If making it fails, ovx
        // stays empty and only the recording row is dropped.
        if (std::filesystem::exists(out) || std::system(command.c_str()) == 0)
            ovx = out;
    }
    if (mp4.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the benchmark file\n");
        return 1;
    }
    {
        // The inner block releases this player before the next one is made and before the service
        // is reset below.
        auto player =
            std::static_pointer_cast<zplayer::CStdFileMediaStreamPlayer>(zplayer::CreateStdFileMediaStreamPlayer(1, 0));
        Print("standard file (H.264 1080p, B-frames)", mp4, mp4,
              Measure(*player, mp4, zplayer::MEDIA_SOURCE_STD_FILE, seeks), static_cast<size_t>(seconds) * 25);
    }
    if (!ovx.empty()) {
        auto player = std::static_pointer_cast<zplayer::CZoltFileMediaStreamPlayer>(
            zplayer::CreateZoltFileMediaStreamPlayer(1, 0));
        // The maker's clip is whole groups of 50 pictures: a length that is not
        // ends on a longer clip, named by its own frame count.
        const int frames = (seconds * 25 + 49) / 50 * 50;
        // Five seconds are 125 pictures, and (125 + 49) / 50 * 50 names a clip of 150. If no such
        // file exists, ffmpeg fails and its line is left out.
        const std::string clip = (std::filesystem::path(mp4).parent_path() / "clips" /
                                  ("h264_1280x720_25fps_g50_" + std::to_string(frames) + "f.h264"))
                                     .string();
        // The ffmpeg rate uses the clip's rounded frame count, the player's rate the pictures it
        // delivered itself.
        Print("recording file (H.264 720p in .ovx)", ovx, clip,
              Measure(*player, ovx, zplayer::MEDIA_SOURCE_ZOLT_FILE, seeks), static_cast<size_t>(frames));
    } else {
        std::printf("recording file: not made (set ORV_SOURCE_DIR to the source tree)\n");
    }
    // Both players are gone by now; the service reference goes before the environment is torn
    // down.
    service.reset();
    engine.TearDown();
    return 0;
}
