// CVideoEncoder at 1080p with libx264 and the engine's fixed settings (no
// preset, "preset=veryfast", "preset=ultrafast"): frames per second, bit
// rate and PSNR, beside the ffmpeg program with the same settings on the same
// frames and thread count.
//   encoder_bench [frames=60] [threads=4]
#include "encoder/videoencoder.h"
#include "encoder_test_support.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Measures an encoder class against the ffmpeg program on identical input. ffmpeg first writes a
// raw test clip to a temporary folder, and the clip is loaded into memory. For each preset the
// class encodes those pictures to an H.264 file, then the ffmpeg program encodes the same clip
// from disk. Both streams are decoded and compared with the raw clip, and one table row shows the
// two results side by side. The folder, which is named after the process id, is removed at the
// end.
constexpr int W = 1920, H = 1080;

using encodertest::Shell;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double Psnr(const std::string& stream, const std::string& raw)
{
    // Both inputs get new timestamps from their frame number, so frame 50 sits at 2 s in each and
    // the filter compares pictures by position. Without that, the differing frame rates of the two
    // inputs would pair the wrong frames.
    const std::string out =
        Shell("ffmpeg -hide_banner -f h264 -i " + stream + " -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i " + raw +
              " -lavfi \"[0:v]setpts=N/25/TB,format=yuv420p[a];[1:v]setpts=N/25/TB[b];[a][b]psnr\" -f null -");
    std::smatch m;
    // A result of 0 means that no numeric average was found in the output, for example because
    // ffmpeg failed.
    return std::regex_search(out, m, std::regex("average:([0-9.]+)")) ? std::stod(m[1]) : 0;
}

struct Result {
    double fps = 0, kbps = 0, psnr = 0;
};

// Encoded at the encoder's own rate: the engine's fixed time base is 1/60.
double Kbps(uintmax_t bytes, int frames)
{
    // The 8.0 moves the sum to floating point before the divisions. 3,000,000 bytes in 120 frames
    // are 2 s at 60 frames per second, which gives 12000 kbit/s.
    return bytes * 8.0 * 60 / frames / 1000;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
    const std::string dir = (std::filesystem::temp_directory_path() / ("encoder-bench-" + std::to_string(::getpid())))
                                .string();
    std::filesystem::create_directories(dir);
    const std::string raw = dir + "/frames.yuv";
    Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " + std::to_string(frames) +
          " -pix_fmt yuv420p -f rawvideo " + raw);
    std::ifstream in(raw, std::ios::binary);
    // Full-size luma plus two quarter-size chroma planes: 3,110,400 bytes. The default 60 frames
    // therefore take about 187 MB of memory.
    const size_t frameBytes = size_t(W) * H * 3 / 2;
    std::vector<std::vector<uint8_t>> pictures;
    // One buffer is refilled and copied for each frame. A short read ends the loop, so an
    // incomplete last frame is not kept.
    for (std::vector<uint8_t> b(frameBytes); in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));)
        pictures.push_back(b);
    // The rates below divide by the requested count, so it must equal the number of pictures
    // really encoded.
    if (int(pictures.size()) != frames) {
        std::fprintf(stderr, "ffmpeg could not make %d frames\n", frames);
        return 1;
    }
    std::printf("%d frames 1920x1080, %d threads, libx264 (Main, level 5.1, no B-frames, qmin 30, qmax 36, "
                "qdiff 4, me range 16, qcomp 1.0)\n",
                frames, threads);
    std::printf("%-12s %10s %10s %9s | %10s %10s %9s\n", "preset", "engine fps", "kbit/s", "PSNR dB", "ffmpeg fps",
                "kbit/s", "PSNR dB");

    AVFrame* frame = av_frame_alloc();
    frame->width = W;
    frame->height = H;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 64);
    for (const char* preset : {"", "veryfast", "ultrafast"}) {
        const std::string name = *preset ? preset : "(none)";
        const std::string fileName = *preset ? preset : "default"; // no shell characters
        // The encoder takes its options as one string separated by semicolons, such as
        // "threads=4;preset=veryfast", or just "threads=4" when no preset is asked for.
        const std::string options = "threads=" + std::to_string(threads) + (*preset ? std::string(";preset=") + preset : "");
        const std::string ours = dir + "/engine-" + fileName + ".h264";
        Result engine;
        {
            // The inner block ends the life of the encoder and the output stream before Psnr reads
            // the file; otherwise the last packets could still sit in the stream's buffer.
            ffmpeg::CVideoEncoder encoder;
            if (encoder.Init(AV_CODEC_ID_H264, W, H, options) != 0) {
                std::fprintf(stderr, "encoder init failed (%s)\n", options.c_str());
                return 1;
            }
            std::ofstream out(ours, std::ios::binary);
            uintmax_t bytes = 0;
            // Shared by the loop and the final flush, so the byte count covers the whole stream.
            const auto keep = [&](const AVPacket* p) {
                out.write(reinterpret_cast<const char*>(p->data), p->size);
                bytes += size_t(p->size);
            };
            // Started after Init, so opening the encoder is not timed. Copying the picture into
            // the frame and writing the packets are.
            const auto start = std::chrono::steady_clock::now();
            for (const auto& picture : pictures) {
                // The encoder may still hold a reference to the previous picture's buffers. This
                // call then gives the frame buffers of its own, so the copy below cannot change a
                // picture that is waiting to be encoded.
                av_frame_make_writable(frame);
                // The planes lie one after another: Y at 0, U at 2,073,600 and V at 2,592,000. The
                // copy goes row by row because the frame's line sizes may be larger than the
                // picture width.
                const uint8_t* planes[4] = {picture.data(), picture.data() + W * H, picture.data() + W * H * 5 / 4,
                                            nullptr};
                const int lines[4] = {W, W / 2, W / 2, 0};
                av_image_copy(frame->data, frame->linesize, planes, lines, AV_PIX_FMT_YUV420P, W, H);
                frame->pts = AV_NOPTS_VALUE;
                encoder.Encode(frame);
                encoder.ReceivePackets(keep);
            }
            // Pictures still delayed inside the encoder come out here. It runs before the clock is
            // read, so both speed and size include them.
            encoder.Flush(keep);
            engine.fps = frames / Seconds(start, std::chrono::steady_clock::now());
            engine.kbps = Kbps(bytes, frames);
        }
        engine.psnr = Psnr(ours, raw);

        const std::string theirs = dir + "/ffmpeg-" + fileName + ".h264";
        // The input is declared as 60 frames per second to match the engine's time base, so rate
        // control and the bit rate figure rest on the same duration. Without a preset the option
        // is left out and libx264 uses its own default.
        const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 1920x1080 -framerate 60 -i " +
                                    raw + " -threads " + std::to_string(threads) + " -c:v libx264 " +
                                    (*preset ? std::string("-preset ") + preset + " " : std::string()) +
                                    "-profile:v main -level 5.1 -bf 0 -qmin 30 -qmax 36 -qdiff 4 -me_range 16 "
                                    "-qcomp 1.0 -pix_fmt nv12 -f h264 " +
                                    theirs;
        Result reference;
        // This time covers the whole ffmpeg process, including its start, encoder setup and
        // reading the raw file, which the engine's figure leaves out. The gap weighs more when few
        // frames are encoded.
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
        reference.fps = frames / Seconds(start, std::chrono::steady_clock::now());
        std::error_code ec;
        reference.kbps = Kbps(std::filesystem::file_size(theirs, ec), frames);
        reference.psnr = Psnr(theirs, raw);
        std::printf("%-12s %10.1f %10.0f %9.2f | %10.1f %10.0f %9.2f\n", name.c_str(), engine.fps, engine.kbps,
                    engine.psnr, reference.fps, reference.kbps, reference.psnr);
    }
    av_frame_free(&frame);
    std::filesystem::remove_all(dir);
    return 0;
}
