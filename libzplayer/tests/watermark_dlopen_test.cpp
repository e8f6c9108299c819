// The watermark verifier seen from a host such as SealVerify: libzplayer.so
// loaded with dlopen, class-table row 12 asked for IQWatermarkToolkit, a JPEG
// watermarked and checked in memory and as a file.
#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace zplayer;
namespace fs = std::filesystem;

TEST(WatermarkDlopen, RowTwelveChecksAJpeg)
{
    // ORV_BINARY_DIR names the build tree whose bin directory holds the library. It is asserted
    // first because building a std::string from a null pointer is undefined.
    const char* bin = std::getenv("ORV_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL
    // keeps the library's symbols out of the global scope, so the entry point has to come from
    // dlsym.
    void* library = dlopen((std::string(bin) + "/bin/libzplayer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto create = reinterpret_cast<PFN_ZPlayerCreateInstance>(dlsym(library, "ZPlayerCreateInstance"));
    ASSERT_NE(create, nullptr);
    IQWatermarkToolkit* tk = nullptr;
    ASSERT_EQ(create(&CLSID_WatermarkToolkit, &IID_IQWatermarkToolkit, reinterpret_cast<void**>(&tk)), 0);
    ASSERT_NE(tk, nullptr);

    const fs::path dir = fs::temp_directory_path() / ("wmdl-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string still = (dir / "still.jpg").string();
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=160x120 -frames:v 1 " + still).c_str()),
              0);
    std::vector<uint8_t> jpeg;
    {
        std::ifstream in(still, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(jpeg.size(), 100u);
    // The still carries no watermark yet, so the check must refuse it; the zero results further
    // down then come from the marking.
    EXPECT_EQ(tk->CheckFile(still.c_str()), static_cast<ZRESULT>(0xD1000008u));
    // length goes in as the size of the JPEG alone and comes back as the marked size, while the
    // resized vector gives the capacity, 606 bytes more.
    uint32_t length = static_cast<uint32_t>(jpeg.size());
    jpeg.resize(jpeg.size() + 606);
    ASSERT_EQ(tk->WatermarkJpegBuffer(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &length), 0);
    EXPECT_EQ(tk->VerifyJpegBuffer(jpeg.data(), length), 0);
    const std::string marked = (dir / "marked.JPG").string();
    std::ofstream(marked, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), length);
    EXPECT_EQ(tk->CheckFile(marked.c_str()), 0);
    EXPECT_EQ(tk->VerifyFile(marked.c_str()), 0);
    // Zero references left shows that the test held the only one.
    EXPECT_EQ(tk->Release(), 0u);
    fs::remove_all(dir);
}

} // namespace
