// Decodes a 1080p H.264 stream (made with the ffmpeg program) through the
// stream-player base, single-threaded, and prints frames per second beside
// `ffmpeg -threads 1 -i FILE -f null -` on the same file.
#include "player_test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The base is built with 1, which keeps its decoding on one thread to match -threads 1 on the
// ffmpeg side.
class BenchPlayer : public playertest::TestFileStreamPlayer {
public:
    BenchPlayer() : TestFileStreamPlayer(1) {}
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    // The length is part of the name, so runs of different lengths use different files: 10 gives
    // bench_h264_1080p_10s.h264, which holds 250 pictures at 25 fps.
    const std::string path =
        playertest::MediaFile("bench_h264_1080p_" + std::to_string(seconds) + "s.h264",
                              "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t " + std::to_string(seconds) +
                                  " -c:v libx264 -preset veryfast -g 50 -bsf:v h264_mp4toannexb");
    if (path.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the benchmark stream\n");
        return 1;
    }
    // The frames are all in memory before the clock starts, so reading the file is not part of the
    // engine's time.
    const auto frames = playertest::LoadFrames(path);
    std::printf("file: %s (%zu frames, 1920x1080)\n", path.c_str(), frames.size());

    BenchPlayer player;
    ffmpeg::VideoDecoderContext context;
    int samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& frame : frames) {
        const zplayer::VideoSampleInfo record = playertest::RecordOf(frame);
        // Reset for each frame, so a call that yields no picture cannot count or release the
        // previous sample again.
        zplayer::IQMediaSample* sample = nullptr;
        if (player.DecodeVideo(&context, &frame, &record, &sample) >= 0 && sample) {
            ++samples;
            sample->Release();
        }
    }
    const double engine = Seconds(start, std::chrono::steady_clock::now());

    const std::string command = "ffmpeg -v error -threads 1 -i '" + path + "' -f null -";
    const auto ffStart = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    // This time covers the whole ffmpeg process, including its start and its reading of the file,
    // while the engine's time covers the decode loop alone.
    const double reference = Seconds(ffStart, std::chrono::steady_clock::now());

    const double engineFps = samples / engine;
    const double referenceFps = frames.size() / reference;
    std::printf("stream-player base: %d pictures in %.3f s = %.1f fps\n", samples, engine, engineFps);
    std::printf("ffmpeg -threads 1:  %zu frames in %.3f s = %.1f fps%s\n", frames.size(), reference, referenceFps,
                rc == 0 ? "" : " (ffmpeg failed)");
    // Above 1 the engine is faster: 400 fps against 500 fps prints 0.80.
    std::printf("ratio (engine / ffmpeg): %.2f\n", engineFps / referenceFps);
    return 0;
}
