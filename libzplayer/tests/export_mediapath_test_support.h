// What the export media path tests share: ffmpeg-made clips read into the
// frame descriptions a server would send, ffprobe read-backs, and a host
// that answers the path's questions and records its events.
#pragma once

#include "export/exportmediapath.h"

#include "encoder_test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <log4cplus/configurator.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace exportpathtest {

using namespace zplayer;
using encodertest::Shell;
using encodertest::Temp;

// ------------------------------------------------------------ media

// One clip made by ffmpeg, cached for the program's run.
inline std::string Clip(const std::string& name, const std::string& args)
{
    // The cache is keyed by name alone: a file already at this path is reused whatever the
    // arguments say, so two clips with different arguments need different names.
    const std::string path = Temp(name);
    if (!std::filesystem::exists(path))
        Shell("ffmpeg -loglevel error -y " + args + " " + path);
    return path;
}

inline std::string H264BFrames()
{
    // B-frames make decoding order differ from presentation order, so the timestamps ReadFrames
    // returns for this clip go back and forth. The key frame limit of 25 gives 50 pictures at
    // least two groups.
    return Clip("h264b.ts", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 -c:v libx264 -bf 3 -g 25 "
                            "-pix_fmt yuv420p -preset veryfast");
}
inline std::string H264NoBFrames()
{
    // Without B-frames decoding order is presentation order, so timestamps rise from frame to
    // frame.
    return Clip("h264.ts", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 -c:v libx264 -bf 0 -g 25 "
                           "-pix_fmt yuv420p -preset veryfast");
}
// A fisheye picture made by ffmpeg's v360 filter from its test pattern.
inline std::string FisheyeClip()
{
    // The source is 2:1 because v360 reads it as a full equirectangular picture, and the result is
    // a 480x480 fisheye picture.
    return Clip("fisheye.ts", "-f lavfi -i testsrc2=size=1280x640:rate=15 -frames:v 8 -vf "
                              "v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=480:h=480,format=yuv420p "
                              "-c:v libx264 -bf 2 -g 8 -preset veryfast");
}
inline std::string HevcBFrames()
{
    // x265 takes its B-frame and key frame settings through its own parameter string; 40 pictures
    // with a limit of 20 give at least two groups.
    return Clip("hevcb.ts", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 40 -c:v libx265 -x265-params "
                            "bframes=3:keyint=20:log-level=error -pix_fmt yuv420p -preset veryfast");
}
inline std::string Mjpeg()
{
    // JPEG pictures don't depend on one another, so any of them can start a file.
    return Clip("mjpeg.avi", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 30 -c:v mjpeg -pix_fmt yuvj420p");
}
// 2 s of AAC at 16 kHz, ADTS framed.
inline std::string AacAdts()
{
    return Clip("tone.aac", "-f lavfi -i sine=frequency=440:sample_rate=16000:duration=2 -c:a aac -b:a 32k");
}
// 2 s of G.711 mu-law at 8 kHz.
inline std::string MuLaw()
{
    return Clip("tone.mulaw.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=2 -c:a pcm_mulaw");
}

// The frames of a file's first stream as a server would describe them:
// decoding order, presentation times in ms.
inline std::vector<MediaFrame> ReadFrames(const std::string& path, int32_t mediaType)
{
    std::vector<MediaFrame> frames;
    AVFormatContext* input = nullptr;
    // A file that can't be opened gives an empty list, so callers have to check the size before
    // they use front().
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    // Reads ahead into the stream to fill in codec parameters that a container such as MPEG-TS
    // doesn't state in its header; width, height and sample rate below come from it.
    avformat_find_stream_info(input, nullptr);
    const AVStream* stream = input->streams[0];
    const AVCodecParameters* par = stream->codecpar;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == 0 && packet->size > 0) {
            MediaFrameInfo info;
            const bool video = par->codec_type == AVMEDIA_TYPE_VIDEO;
            info.kind = video ? MEDIA_KIND_VIDEO : MEDIA_KIND_AUDIO;
            info.mediaType = info.inputMediaType = mediaType;
            info.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) ? 1u : 0u;
            // Containers may leave out the presentation time; the decoding time then stands in for
            // it.
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // Rescales from the stream's time base to ms and adds a fixed base, which shifts all
            // frames alike and leaves their spacing alone. In MPEG-TS, with 90000 ticks a second,
            // a step of 3600 ticks becomes 40 ms, one picture at 25 per second.
            info.timestamp = 1700000000000LL + av_rescale_q(pts, stream->time_base, AVRational{1, 1000});
            info.payloadSize = packet->size;
            if (video) {
                info.width = par->width;
                info.height = par->height;
            } else {
                info.sampleRate = par->sample_rate;
                // AAC has no fixed number of bits per coded sample, so the usual decoded depth of
                // 16 is given; for mu-law the coded size is 8.
                info.bitsPerSample = uint16_t(par->codec_id == AV_CODEC_ID_AAC ? 16 : par->bits_per_coded_sample);
                info.channels = uint16_t(par->ch_layout.nb_channels);
            }
            info.codecId = par->codec_id;
            MediaFrame f;
            // The call passes no separate length, so info.payloadSize must be set by now. The
            // frame goes into a list that outlives this packet, whose buffer is given up at the
            // end of the round.
            f.Assign(info, packet->data);
            frames.push_back(std::move(f));
        }
        // Runs for skipped packets too, because av_read_frame hands over a new reference each
        // round and the old one would leak.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return frames;
}

// Splits a long PCM frame list into packets of `bytes` (a server's 40 ms
// G.711 packets).
inline std::vector<MediaFrame> Rechunk(const std::vector<MediaFrame>& in, int32_t bytes, int32_t msPerPacket)
{
    // Joining all payloads first lets the new packets cross the old boundaries, so the input
    // packet size doesn't matter.
    std::vector<uint8_t> all;
    for (const MediaFrame& f : in)
        all.insert(all.end(), f.packet.data, f.packet.data + f.packet.size);
    std::vector<MediaFrame> out;
    // A tail shorter than `bytes` is dropped: 16000 bytes cut by 320 give 50 packets, 16100 bytes
    // still give 50. `bytes` must be above zero or the position would not advance.
    for (size_t pos = 0; pos + size_t(bytes) <= all.size(); pos += size_t(bytes)) {
        MediaFrameInfo info = in.front().info;
        info.payloadSize = bytes;
        // Times are counted from the first frame and not taken from the later ones: with 40 ms per
        // packet the third packet is at +80 ms. `bytes` and `msPerPacket` must agree, as 320 bytes
        // and 40 ms do for 8 kHz mono G.711.
        info.timestamp = in.front().info.timestamp + int64_t(out.size()) * msPerPacket;
        MediaFrame f;
        f.Assign(info, all.data() + pos);
        out.push_back(std::move(f));
    }
    return out;
}

// Two ADTS frames per packet, as servers send 2048 samples at a time.
inline std::vector<MediaFrame> PairAac(const std::vector<MediaFrame>& in)
{
    std::vector<MediaFrame> out;
    // Writing the test as i + 1 < size keeps an empty list from wrapping around and drops an
    // unpaired last frame: five frames give two packets.
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        std::vector<uint8_t> both(in[i].packet.data, in[i].packet.data + in[i].packet.size);
        // Plain joining is enough, since an ADTS frame has its own header with its length and a
        // parser can find where the second one starts.
        both.insert(both.end(), in[i + 1].packet.data, in[i + 1].packet.data + in[i + 1].packet.size);
        // The pair keeps the first frame's time. At 16 kHz, 2048 samples put the packets about 128
        // ms apart.
        MediaFrameInfo info = in[i].info;
        info.payloadSize = int32_t(both.size());
        MediaFrame f;
        f.Assign(info, both.data());
        out.push_back(std::move(f));
    }
    return out;
}

// ------------------------------------------------------------ ffprobe

struct Probe {
    // ffprobe's codec name, left empty when the selector matches no stream.
    std::string codec;
    int width = 0, height = 0;
    std::vector<double> times; // presentation times of the stream's packets, sorted
    // Packets without a time are left out of this sum. Durations are in the stream's time base, so
    // the sum is a sample count where that base is one over the sample rate.
    int64_t audioSamples = 0; // sum of the packets' durations
    int64_t bytes = 0;        // sum of the packets' sizes
    size_t packets = 0;       // with or without a time
};

// Runs ffprobe twice on the finished file, once for the stream's description and once for its
// packets. The selector is ffprobe's own, such as "v:0".
inline Probe ProbeStream(const std::string& path, const char* selector)
{
    Probe p;
    std::istringstream head(Shell(std::string("ffprobe -v error -select_streams ") + selector +
                                  " -show_entries stream=codec_name,width,height -of csv=p=0 " + path));
    std::string line;
    // Just the first line is used, so a stream that ffprobe lists more than once is read once.
    if (std::getline(head, line)) {
        std::vector<std::string> parts;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, ','))
            parts.push_back(part);
        if (!parts.empty())
            p.codec = parts[0];
        // An audio stream has no width or height fields, so its size stays 0x0.
        if (parts.size() >= 3 && !parts[1].empty()) {
            p.width = std::atoi(parts[1].c_str());
            p.height = std::atoi(parts[2].c_str());
        }
    }
    std::istringstream packets(Shell(std::string("ffprobe -v error -select_streams ") + selector +
                                     " -show_entries packet=pts_time,duration,size -of csv=p=0 " + path));
    while (std::getline(packets, line)) {
        std::vector<std::string> parts;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, ','))
            parts.push_back(part);
        if (parts.size() < 3)
            continue;
        // Counted ahead of the time check, so a picture stored without a presentation time still
        // counts towards packets and bytes.
        ++p.packets;
        p.bytes += std::atoll(parts[2].c_str());
        // std::stod would throw on an empty field or on "N/A".
        if (parts[0].empty() || parts[0] == "N/A")
            continue;
        p.times.push_back(std::stod(parts[0]));
        p.audioSamples += std::atoll(parts[1].c_str());
    }
    // ffprobe lists packets in file order, which for B-frames is decoding order. Sorting lets the
    // times be compared one by one with those of InputTimes.
    std::sort(p.times.begin(), p.times.end());
    return p;
}

// "sample rate,channel count" of a file's first audio stream as its header
// describes it.
inline std::string AudioHeader(const std::string& path)
{
    std::string out = Shell("ffprobe -v quiet -select_streams a:0 -show_entries stream=sample_rate,channels -of csv=p=0 " +
                            path);
    // The program's output ends in a line break; without it the result compares directly with text
    // such as "8000,1". A file without audio gives an empty string.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Distinct input presentation times relative to the first, in s.
inline std::vector<double> InputTimes(const std::vector<MediaFrame>& frames)
{
    std::vector<int64_t> t;
    for (const MediaFrame& f : frames)
        t.push_back(f.info.timestamp);
    // Puts the earliest time in front, so no difference below is negative even if the list starts
    // with a later picture. The result has one entry per frame, and an empty list gives an empty
    // result.
    std::sort(t.begin(), t.end());
    std::vector<double> out;
    for (int64_t v : t)
        out.push_back(double(v - t.front()) / 1000.0);
    return out;
}

// ------------------------------------------------------------ host

class TestHost : public IExportMediaPathHost {
public:
    TestHost()
    {
        // Clears the whole structure, so options a test doesn't set, the watermark flag among
        // them, are zero and the base name is empty until Name is called.
        std::memset(&info, 0, sizeof info);
        info.fileFormat = MFF_AUTO;
        info.videoFormat = MFVF_AUTO;
        std::snprintf(info.folder, sizeof info.folder, "%s", std::filesystem::temp_directory_path().c_str());
    }
    void Name(const std::string& base)
    {
        // Takes just the file name from Temp's path, because MediaPathOutputPath puts the folder
        // in front again. A name longer than the field is cut but stays terminated.
        std::snprintf(info.baseName, sizeof info.baseName, "%s",
                      std::filesystem::path(Temp(base)).filename().c_str());
    }

    const MediaFileInfo& MediaPathFileInfo() override { return info; }
    ExportMediaPathSettings MediaPathSettings() override { return settings; }
    std::string MediaPathOutputPath(int32_t format) override
    {
        const char* ext = format == 2 ? ".avi" : format == 3 ? ".mp4" : format == 4 ? ".ovx" : "";
        // Remembered so that a test can probe the file afterwards; it stays empty until the media
        // path asks for an output path.
        lastPath = std::string(info.folder) + "/" + info.baseName + ext;
        return lastPath;
    }
    AudioSampleInfo MediaPathAudioSampleInfo() override { return audio; }
    bool MediaPathRecordedAudio(AudioSampleInfo* out) override
    {
        // Without a recorded format `out` is left untouched and the caller has just the false
        // result to go by.
        if (recordedAudio)
            *out = *recordedAudio;
        return recordedAudio.has_value();
    }
    std::string MediaPathTimeText(int64_t ms) override { return std::to_string(ms); }
    bool MediaPathHasSink() override { return sink; }
    void MediaPathFireEvent(uint32_t id, void* payload) override
    {
        events.push_back(id);
        // Copied before the answer is filled in below, so `queried` shows the question as the path
        // sent it.
        if (id == MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG)
            queried = *static_cast<ExportQueryFisheyeConfigEventData*>(payload);
        if (id == MEDIA_EVENT_EXPORT_QUERY_FISHEYE_CONFIG && answerFisheye) {
            auto* q = static_cast<ExportQueryFisheyeConfigEventData*>(payload);
            // The answer goes back through the payload itself, before this call returns. With
            // answerFisheye off the payload is left as it came.
            q->answered = 1;
            const float lens[4] = {0.5f, 0.5f, 90.0f, 0.0f};
            std::memcpy(q->lens, lens, sizeof lens);
        }
        if (id == MEDIA_EVENT_EXPORT_PROCESS_VIDEO_FRAME) {
            auto* d = static_cast<ExportProcessVideoFrameEventData*>(payload);
            // Times and sizes are pushed together, so the same index in both lists means the same
            // picture.
            drawnTimes.push_back(d->presentationTimeMs);
            drawnSizes.push_back({d->width, d->height});
            // The caller draws: a dark block in the corner.
            for (int y = 0; y < 16 && y < d->height; ++y)
                std::memset(d->planes[0] + y * d->lineSizes[0], 16, 16);
        }
    }
    std::vector<int64_t> MediaPathFirstGopVideoTimes() override { return gopTimes; }
    IZFisheyeCtrl* MediaPathFisheyeCtrl() override { return ctrl; }
    IQZoltFisheyeCtrl* MediaPathFisheyeLens() override { return lens; }
    ZRESULT MediaPathDewarpedSize(uint32_t* w, uint32_t* h) override
    {
        // With no function set the call fails, as from a host that has no dewarped size to offer.
        return dewarpedSize ? dewarpedSize(w, h) : ZCOM_E_FAIL;
    }

    MediaFileInfo info;
    ExportMediaPathSettings settings;
    AudioSampleInfo audio{8000, 8, 1};
    std::optional<AudioSampleInfo> recordedAudio; // none: the first GOP has no audio
    bool sink = false;
    std::vector<uint32_t> events;
    std::vector<int64_t> drawnTimes;
    std::vector<VideoSize> drawnSizes;
    std::vector<int64_t> gopTimes;
    std::string lastPath;
    // Both fisheye pointers are borrowed: the host doesn't release them, so the test has to keep
    // the objects alive while the path may ask for them.
    IZFisheyeCtrl* ctrl = nullptr;
    IQZoltFisheyeCtrl* lens = nullptr;
    std::function<ZRESULT(uint32_t*, uint32_t*)> dewarpedSize;
    bool answerFisheye = false;
    ExportQueryFisheyeConfigEventData queried{};
};

// The media path's own log lines on the console: a failing case shows why.
inline CLogger1 Log()
{
    // The static's initializer runs once per program, however many tests ask for a logger.
    static const bool configured = [] {
        log4cplus::BasicConfigurator::doConfigure();
        return true;
    }();
    (void)configured;
    return CLogger1("exp.test", 1);
}

// Runs video (and audio, interleaved by time) through the std path; the
// output times are the frames' own.
inline int32_t Export(CExportMediaPath& path, const std::vector<MediaFrame>& video, const std::vector<MediaFrame>& audio = {})
{
    // The list must not be empty, since the muxer is set up from its first frame. On failure the
    // code is returned and nothing is muxed or closed.
    int32_t r = path.CreateMuxerForVideoFrame(video.front());
    if (r != 0)
        return r;
    size_t a = 0;
    for (const MediaFrame& f : video) {
        // Audio goes in ahead of video with the same time: video at 0 and 40 ms with audio at 0,
        // 40 and 80 ms is written as a0, v0, a40, v40, and a80 follows after the loop.
        while (a < audio.size() && audio[a].info.timestamp <= f.info.timestamp)
            EXPECT_GE(path.MuxStdAudio(audio[a++]), 0);
        // Both 0 and 1 are accepted. Other results mark the test as failed without stopping the
        // run, so Export's own 0 means that the muxer was created, not that each frame went in.
        r = path.MuxStdVideo(f, f.info.timestamp);
        EXPECT_TRUE(r == 0 || r == 1) << std::hex << r;
    }
    while (a < audio.size())
        EXPECT_GE(path.MuxStdAudio(audio[a++]), 0);
    // Closing here completes the file, so callers can probe it while the path object still exists.
    path.CloseMediaFileMuxer();
    return 0;
}

} // namespace exportpathtest
