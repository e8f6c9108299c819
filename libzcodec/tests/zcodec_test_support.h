// Test support of libzcodec: media made once with the ffmpeg program (cached
// in the build tree), ffmpeg decodes read back through a pipe, units cut by
// libavformat, and object creation through the library's factories.
#pragma once

#include <zcodec/zcodec.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace zcodectest {

using Bytes = std::vector<uint8_t>;

inline std::filesystem::path MediaDir()
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : "/tmp") / "test-media" / "zcodec";
    std::filesystem::create_directories(dir);
    return dir;
}

// Path of a file made once with `ffmpeg <args> <file>`; args name the output
// format. Empty when ffmpeg failed.
inline std::string MediaFile(const std::string& name, const std::string& args)
{
    const std::filesystem::path file = MediaDir() / name;
    if (!std::filesystem::exists(file)) {
        const std::filesystem::path partial = MediaDir() / (name + ".part." + std::to_string(::getpid()));
        const std::string command = "ffmpeg -nostdin -v error -y " + args + " '" + partial.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
        std::filesystem::rename(partial, file);
    }
    return file.string();
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Standard output of `ffmpeg -v error <args> -` (args name the output format).
inline Bytes FfmpegOutput(const std::string& args)
{
    const std::string command = "ffmpeg -nostdin -v error " + args + " -";
    Bytes out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.insert(out.end(), buf, buf + n);
        ::pclose(p);
    }
    return out;
}

struct Unit {
    Bytes data;
    bool key = false;
};

// The units (packets) libavformat cuts from a file.
inline std::vector<Unit> ReadUnits(const std::string& path, const char* format = nullptr)
{
    std::vector<Unit> units;
    AVFormatContext* input = nullptr;
    const AVInputFormat* f = format ? av_find_input_format(format) : nullptr;
    if (avformat_open_input(&input, path.c_str(), f, nullptr) < 0)
        return units;
    avformat_find_stream_info(input, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        units.push_back({Bytes(packet->data, packet->data + packet->size), (packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return units;
}

template <class I> zcom::ComPtr<I> Create(const ZCLSID& classId)
{
    zcom::ComPtr<I> p;
    EXPECT_EQ(ZCodecCreateInstance(&classId, &I::kIid, p.PutVoid()), ZCOM_S_OK);
    return p;
}

inline zcodec::CodecInputData InputData(int32_t tag, const uint8_t* data, size_t size, int32_t flags = 0)
{
    zcodec::CodecInputData in{};
    in.tag = tag;
    in.data = data;
    in.size = int32_t(size);
    in.flags = flags;
    return in;
}

inline std::string Hex(ZRESULT r)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", uint32_t(r));
    return b;
}

} // namespace zcodectest
