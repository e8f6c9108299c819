// What the encoder and muxer tests share: private temporary files, a shell
// call that returns the program's output, and ffmpeg's test pattern as raw
// YUV 4:2:0 frames.
#pragma once

#include <cstdio>
#include <regex>
#include <filesystem>
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <unistd.h>

namespace encodertest {

inline std::string Temp(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("venc-" + std::to_string(::getpid()) + "-" + name)).string();
}

inline std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The program's temporary files go when its tests end.
class TempCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        const std::string prefix = "venc-" + std::to_string(::getpid()) + "-";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                std::filesystem::remove(e.path(), ec);
    }
};
inline ::testing::Environment* const g_tempCleanup = ::testing::AddGlobalTestEnvironment(new TempCleanup);

// `frames` pictures of ffmpeg's test pattern as raw YUV 4:2:0 at w x h.
inline std::string Pattern(int frames, int w, int h)
{
    const std::string path = Temp("pattern-" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                                  std::to_string(frames) + ".yuv");
    if (!std::filesystem::exists(path))
        Shell("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
              ":rate=25 -frames:v " + std::to_string(frames) + " -pix_fmt yuv420p -f rawvideo " + path);
    return path;
}

// Average PSNR of the pictures ffmpeg decodes from `input` (its input
// arguments) against the first `frames` pattern pictures, frame by frame
// whatever the stream's own rate; 0 when ffmpeg gives none.
inline double Psnr(const std::string& input, int frames, int w, int h)
{
    const std::string out = Shell("ffmpeg -hide_banner " + input + " -f rawvideo -pix_fmt yuv420p -s " +
                                  std::to_string(w) + "x" + std::to_string(h) + " -i " + Pattern(frames, w, h) +
                                  " -lavfi \"[0:v]setpts=N/25/TB,format=yuv420p[a];[1:v]setpts=N/25/TB[b];[a][b]psnr\""
                                  " -f null -");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("average:([0-9.]+)")))
        return 0;
    return std::stod(m[1]);
}

} // namespace encodertest
