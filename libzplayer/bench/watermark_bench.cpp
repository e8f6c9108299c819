// The watermark verifier's speed: VerifyFile (every record checked) and
// CheckFile (presence only) on a watermarked 1080p25 H.264 MP4 and MJPEG AVI,
// in MB/s and frames/s. The files are ffmpeg's test pattern, copied frame by
// frame through the watermarking writers as an export of a recording does.
//
//   watermark_bench [seconds=60] [rounds=3]
#include "watermark/muxers/watermarkmuxers.h"
#include "watermark/watermarktoolkit.h"

#include "core/classtable.h"

#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer_ids.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <log4cplus/logger.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zplayer;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Holds its own copy of the bytes, because the AVPacket they come from is unreferenced and reused
// for the next read.
struct Packet {
    std::vector<uint8_t> data;
    bool key = false;
    int64_t ptsMs = 0;
};

// The codec field holds FFmpeg's codec id, not one of the muxer constants. An empty video list
// means that nothing could be read.
struct Clip {
    int codec = 0, width = 0, height = 0;
    std::vector<Packet> video;
};

Clip ReadClip(const std::string& path)
{
    Clip c;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return c;
    // Reads ahead to fill in codec parameters such as width and height, which a transport stream
    // does not state in a file header.
    avformat_find_stream_info(fmt, nullptr);
    const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
        c.codec = fmt->streams[v]->codecpar->codec_id;
        c.width = fmt->streams[v]->codecpar->width;
        c.height = fmt->streams[v]->codecpar->height;
        AVPacket* p = av_packet_alloc();
        while (av_read_frame(fmt, p) >= 0) {
            // Timestamps go from the stream's time base to milliseconds: at 1/90000, as in
            // MPEG-TS, 3600 ticks become 40 ms, one frame at 25 fps.
            if (p->stream_index == v)
                c.video.push_back({std::vector<uint8_t>(p->data, p->data + p->size), (p->flags & AV_PKT_FLAG_KEY) != 0,
                                   av_rescale_q(p->pts, fmt->streams[v]->time_base, AVRational{1, 1000})});
            // Needed for packets of other streams too, since each read hands over a new reference.
            av_packet_unref(p);
        }
        av_packet_free(&p);
    }
    avformat_close_input(&fmt);
    return c;
}

// The clip's frames copied into a watermarked file.
bool Watermark(const Clip& clip, int container, int video, int32_t mediaType, const std::string& out)
{
    MuxerFileSettings s;
    s.container = container;
    s.videoCodec = video;
    // MP4 and AVI each have their own constant for a file without sound.
    s.audio = container == MUXER_CONTAINER_MP4 ? MUXER_AUDIO_NONE_MP4 : MUXER_AUDIO_NONE;
    s.path = out;
    AudioSampleInfo audio;
    const auto log = log4cplus::Logger::getInstance("watermark_bench");
    std::shared_ptr<IMediaFileMuxer> w;
    int32_t r = 0;
    // The two writers have separate Create functions and pointer types. Each result is moved to
    // the common muxer interface, so the write loop below serves both.
    if (container == MUXER_CONTAINER_AVI) {
        std::shared_ptr<CWatermarkStdMJPEGAVIMuxer> m;
        r = CWatermarkStdMJPEGAVIMuxer::Create(log, 1, clip.width, clip.height, clip.width, clip.height, s, {}, false,
                                               audio, m);
        w = m;
    } else {
        std::shared_ptr<CWatermarkStdH26xMP4Muxer> m;
        r = CWatermarkStdH26xMP4Muxer::Create(log, 1, clip.width, clip.height, clip.width, clip.height, s, {}, false,
                                              audio, m);
        w = m;
    }
    if (r != 0 || !w) {
        std::fprintf(stderr, "watermark_bench: writer for %s: 0x%08x\n", out.c_str(), static_cast<uint32_t>(r));
        return false;
    }
    // Packets are written in file order with their presentation time alone. That fits these clips:
    // H.264 is encoded with -bf 0 and MJPEG has no B-frames, so file order is also display order.
    for (const Packet& p : clip.video) {
        MediaFrameInfo f;
        f.kind = MEDIA_KIND_VIDEO;
        f.mediaType = f.inputMediaType = mediaType;
        f.keyFrame = p.key ? 1 : 0;
        f.payloadSize = int32_t(p.data.size());
        f.width = clip.width;
        f.height = clip.height;
        f.codecId = clip.codec;
        if ((r = w->WriteVideoPacket(f, p.data.data(), p.ptsMs)) != 0) {
            std::fprintf(stderr, "watermark_bench: write: 0x%08x\n", static_cast<uint32_t>(r));
            return false;
        }
    }
    // There is no explicit close. w is the last reference held here and goes when the function
    // returns, before Measure opens the file.
    return true;
}

// Prints one row per operation. The frame count comes from the source clip and serves only for the
// frames/s figure; it is not compared with what the toolkit finds.
void Measure(IQWatermarkToolkit* tk, const char* what, const std::string& file, size_t frames, int rounds)
{
    // Decimal megabytes of the whole watermarked file, container data included.
    const double mb = double(fs::file_size(file)) / 1e6;
    for (const char* op : {"VerifyFile", "CheckFile"}) {
        double best = 1e30;
        ZRESULT rc = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto t0 = Clock::now();
            rc = op[0] == 'V' ? tk->VerifyFile(file.c_str()) : tk->CheckFile(file.c_str());
            // Keeps the fastest round, which is the least disturbed by other load; the start value
            // of 1e30 gives way to the first one. A 200 MB file with a best time of 0.5 s prints
            // 400 MB/s. The printed result code is that of the last round.
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        std::printf("%-10s %-10s %8.1f MB %6zu frames  %8.3f s  %8.1f MB/s  %9.1f frames/s  result 0x%08x\n", what, op,
                    mb, frames, best, mb / best, double(frames) / best, static_cast<uint32_t>(rc));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // The process id in the name keeps runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("watermark-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The length is given to ffmpeg as a frame count: 60 s at 25 fps is 1500 frames.
    const std::string frames = std::to_string(seconds * 25);
    const std::string h264 = (dir / "clip.ts").string(), mjpeg = (dir / "clip.avi").string();
    std::printf("making %d s of 1080p25 test pattern (H.264 and MJPEG) with ffmpeg ...\n", seconds);
    const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
                             frames + " ";
    // Both encodes use the same pattern and frame count, so the two formats can be compared. The
    // MJPEG clip is made only if the H.264 one succeeded.
    if (std::system((make + "-c:v libx264 -preset veryfast -bf 0 -g 50 " + h264).c_str()) != 0 ||
        std::system((make + "-c:v mjpeg -q:v 4 " + mjpeg).c_str()) != 0) {
        std::fprintf(stderr, "watermark_bench: ffmpeg failed\n");
        return 1;
    }
    // Both clips are held in memory in full, so memory use grows with the seconds argument.
    const Clip h264Clip = ReadClip(h264), mjpegClip = ReadClip(mjpeg);
    const std::string mp4Out = (dir / "watermarked.mp4").string(), aviOut = (dir / "watermarked.avi").string();
    if (!Watermark(h264Clip, MUXER_CONTAINER_MP4, MUXER_VIDEO_H264, MEDIASUBTYPE_H264, mp4Out) ||
        !Watermark(mjpegClip, MUXER_CONTAINER_AVI, MUXER_VIDEO_MJPEG, MEDIASUBTYPE_JPEG, aviOut))
        return 1;

    // The factory hands back an interface pointer that main owns; Release below gives it up after
    // the last measurement.
    void* out = nullptr;
    if (CreateClassInstance(&CLSID_WatermarkToolkit, &IID_IQWatermarkToolkit, &out) != 0 || !out) {
        std::fprintf(stderr, "watermark_bench: no watermark toolkit\n");
        return 1;
    }
    auto* tk = static_cast<IQWatermarkToolkit*>(out);
    std::printf("best of %d rounds each\n", rounds);
    // Each watermarked file is paired with the packet count of the clip it was copied from, since
    // Watermark writes one video packet for each one read.
    Measure(tk, "H.264 MP4", mp4Out, h264Clip.video.size(), rounds);
    Measure(tk, "MJPEG AVI", aviOut, mjpegClip.video.size(), rounds);
    tk->Release();
    std::error_code ec;
    // The error_code form reports a failed removal in ec and does not throw, so leftover files do
    // not change the exit code.
    fs::remove_all(dir, ec);
    return 0;
}
