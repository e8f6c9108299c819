// Test support of the file players: media files made once with the ffmpeg
// program (cached in the build tree), and an owner that records what a
// stream player hands it.
#pragma once

#include "engine_test_support.h"
#include "frame_counter_support.h"
#include "mediastreamplayer.h"

#include <zcom/result_codes.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/sampleinterfaces.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace filetest {

// Path of a file made once with `ffmpeg -v error -y <args> <file>`; empty
// when ffmpeg fails.
inline std::string MediaFile(const std::string& name, const std::string& args)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(bin ? bin : "/tmp") / "test-media" / "files";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / name;
    // The cache is keyed by name alone: changing a recipe's arguments has no effect while a file
    // of that name exists, so delete the old file or pick a new name.
    if (!std::filesystem::exists(file)) {
        // ffmpeg writes to a name holding the process id and the result is renamed within the same
        // directory, so a test process running in parallel finds either no file or a finished one.
        const std::filesystem::path partial =
            dir / ("part" + std::to_string(::getpid()) + "_" + name); // keeps the extension last
        // The arguments go to the shell as they stand, so a recipe must quote its own special
        // characters; only the output path is quoted here.
        const std::string command = "ffmpeg -v error -y " + args + " '" + partial.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
        std::filesystem::rename(partial, file);
    }
    return file.string();
}

// Both generated inputs are endless, so each recipe needs its own -t. At 25 frames a second a
// frame lasts 40 ms, and 2 s give the 50 pictures the tests count.
inline const std::string kVideo = "-f lavfi -i testsrc2=size=320x240:rate=25 ";
inline const std::string kTone = "-f lavfi -i sine=frequency=440:sample_rate=48000 ";

// 2 s of H.264 with B-frames (group of 10) and AAC.
inline std::string BFramesMp4()
{
    // Group size, minimum key interval and disabled scene cuts together pin a key frame to every
    // tenth frame: 0, 400, 800, 1200 and 1600 ms. The backward and stepping tests depend on this
    // spacing.
    return MediaFile("bframes_aac.mp4", kVideo + kTone +
                                            "-t 2 -c:v libx264 -preset veryfast -g 10 -keyint_min 10 -sc_threshold 0 "
                                            "-bf 2 -c:a aac -b:a 64k");
}
// 2 s of H.264 without B-frames, no audio: decoding and presentation times agree.
inline std::string PlainMp4()
{
    return MediaFile("plain.mp4",
                     kVideo + "-t 2 -c:v libx264 -preset veryfast -g 10 -keyint_min 10 -sc_threshold 0 -bf 0");
}
// Full-range 4:2:2 MJPEG with PCM audio in AVI.
inline std::string MjpegAvi()
{
    return MediaFile("mjpeg_pcm.avi", kVideo + kTone + "-t 2 -c:v mjpeg -pix_fmt yuvj422p -q:v 5 -c:a pcm_s16le");
}
inline std::string HevcMkv()
{
    // One second gives 25 frames with key frames at 0, 10 and 20, which is why the switched-off
    // HEVC test expects three refusals.
    return MediaFile("hevc.mkv",
                     kVideo + "-t 1 -c:v libx265 -x265-params log-level=error:keyint=10:min-keyint=10 -bf 0");
}
inline std::string AudioOnlyM4a()
{
    return MediaFile("audio_only.m4a", kTone + "-t 1 -c:a aac");
}
// H.264 whose first three frames were dropped: it starts with non-key frames.
inline std::string NonKeyStartMp4()
{
    // The filter drops packets 0 to 2 after encoding, taking the first key frame with them. Frames
    // 3 to 9 then have nothing to build on, so 40 pictures remain, from frame 10 at 400 ms. The
    // backslash keeps ffmpeg from reading the comma as a filter separator.
    return MediaFile("nonkey_start.mp4", kVideo + "-t 2 -c:v libx264 -preset veryfast -g 10 -keyint_min 10 "
                                                  "-sc_threshold 0 -bf 0 -bsf:v 'noise=drop=lt(n\\,3)'");
}
// Two video streams: 160x120 first, 320x240 second.
inline std::string TwoVideoMkv()
{
    // Without the explicit maps ffmpeg would keep just one of the two video streams.
    return MediaFile("two_video.mkv", "-f lavfi -i testsrc2=size=160x120:rate=25 " + kVideo +
                                          "-t 1 -map 0 -map 1 -c:v libx264 -preset veryfast -g 10");
}

inline zplayer::FileMediaSourceInfo FileSource(const std::string& path, int32_t type = zplayer::MEDIA_SOURCE_STD_FILE)
{
    zplayer::FileMediaSourceInfo record{};
    record.type = type;
    // The record starts zeroed and the last byte is left alone, so the path stays terminated; a
    // longer path is cut silently. Zeroed tails also make two records of the same path equal byte
    // for byte, which the tests rely on.
    std::strncpy(record.path, path.c_str(), sizeof record.path - 1);
    return record;
}

// Holds plain copies, so it stays valid after the player is done with the sample.
struct SampleSeen {
    int64_t begin = 0; // value 25001
    int64_t end = 0;
    int32_t mediaType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int64_t schedule[3] = {}; // value 25002
    bool scheduled = false;
    int counter = -1; // the frame number burnt into a counter clip's picture (-1: none read)
};

// The owner side of a stream player: events, questions and samples.
class Owner : public zplayer::IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(zplayer::IMediaStreamPlayer*, int32_t, int32_t) override {}
    void OnNotify(zplayer::IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t) override
    {
        Check();
        std::lock_guard lock(mutex);
        // Count and payload change under one lock, so a test that has seen the count through
        // Events() also finds videoFormat or lastStep filled in.
        ++events[id];
        order.push_back(id);
        if (id == zplayer::MEDIA_EVENT_VIDEO_FORMAT_CHANGED && data)
            std::memcpy(&videoFormat, data, sizeof videoFormat);
        if (id == zplayer::MEDIA_EVENT_FRAME_STEP_COMPLETED && data)
            std::memcpy(&lastStep, data, sizeof lastStep);
    }
    void NegotiateVideoDecode(zplayer::IMediaStreamPlayer*, const zplayer::MediaFrameInfo*, int32_t*,
                              uint32_t*) override
    {
        Check();
        // The output arguments stay untouched, leaving the player's own decoder choice in place.
        ++negotiations;
    }
    bool AllowVideoDecode(zplayer::IMediaStreamPlayer*, int32_t, const zplayer::MediaFrameInfo* frame) override
    {
        Check();
        std::lock_guard lock(mutex);
        asked.push_back({frame->timestamp, frame->IsKey()});
        // admit runs with the mutex held, so it must not call Owner methods that lock, such as
        // VideoCount(), or it deadlocks. With no admit set, each frame is allowed.
        return admit ? admit(*frame) : true;
    }

    // Wires the player's sample hooks to this owner.
    void Attach(zplayer::IMediaStreamPlayer& player)
    {
        // The hooks keep a bare pointer to this owner, so a test has to clear them and the event
        // before the owner goes away.
        player.SetEvent(this);
        player.SetSampleCallbacks([this](zplayer::IQMediaSample* s) { Record(s, audio); },
                                  [this](zplayer::IQMediaSample* s) {
                                      // Record has released the mutex by the time onVideo runs, so
                                      // the hook may call VideoCount(), and the current picture is
                                      // already included: it reads 3 at the third one.
                                      Record(s, video);
                                      if (onVideo)
                                          onVideo();
                                  });
    }

    size_t VideoCount()
    {
        std::lock_guard lock(mutex);
        return video.size();
    }
    size_t AudioCount()
    {
        std::lock_guard lock(mutex);
        return audio.size();
    }
    int Events(uint32_t id)
    {
        std::lock_guard lock(mutex);
        // Looking up an id not seen yet inserts it with count 0, so even this read changes the map
        // and needs the lock.
        return events[id];
    }
    std::vector<SampleSeen> Video()
    {
        std::lock_guard lock(mutex);
        return video;
    }
    std::vector<SampleSeen> Audio()
    {
        std::lock_guard lock(mutex);
        return audio;
    }
    void Clear()
    {
        // Only the recorded lists and event counts are reset; negotiations, lastStep, videoFormat,
        // closed and lateCalls carry over into the next part of a test.
        std::lock_guard lock(mutex);
        video.clear();
        audio.clear();
        events.clear();
        order.clear();
        asked.clear();
    }

    std::mutex mutex;
    std::map<uint32_t, int> events;
    std::vector<uint32_t> order;
    zplayer::VideoFormatEventData videoFormat{};
    uint32_t lastStep = 0;
    std::atomic<int> negotiations{0};
    std::vector<std::pair<int64_t, bool>> asked; // traffic-control questions: time, key
    std::function<bool(const zplayer::MediaFrameInfo&)> admit;
    std::function<void()> onVideo;
    // Set once the player's Stop has returned: nothing may arrive after it.
    std::atomic<bool> closed{false};
    std::atomic<int> lateCalls{0};

private:
    void Check()
    {
        // A late call is counted but still recorded. Tests wait a few dozen milliseconds after
        // Stop before comparing lateCalls with 0.
        if (closed)
            ++lateCalls;
    }
    void Record(zplayer::IQMediaSample* sample, std::vector<SampleSeen>& into)
    {
        // The sample is read without the lock, which is taken just for the append, so reading a
        // picture doesn't block the test's polling.
        Check();
        SampleSeen seen;
        int64_t range[2] = {};
        if (sample->GetValue(zplayer::SAMPLE_VALUE_TIME_RANGE, range, sizeof range) == 0) {
            seen.begin = range[0];
            seen.end = range[1];
        }
        seen.scheduled = sample->GetValue(zplayer::SAMPLE_VALUE_SCHEDULE, seen.schedule, sizeof seen.schedule) == 0;
        if (const zplayer::VideoSampleInfo* info = sample->GetFrameInfo()) {
            seen.mediaType = info->mediaType;
            seen.width = info->width;
            seen.height = info->height;
            // The address of the target list tells video from audio. Packets handed over undecoded
            // aren't software samples, so their counter stays -1.
            const zplayer::MediaSampleData* data =
                &into == &video && info->width > 0 && info->height > 0 &&
                        sample->GetSampleType() == zplayer::MEDIA_SAMPLE_SOFTWARE
                    ? sample->GetSampleData()
                    : nullptr;
            if (data && data->planes && data->planes[0] && data->strides) {
                const uint8_t* luma = data->planes[0];
                const int stride = data->strides[0];
                seen.counter = countertest::ReadFrameCounter(info->width, info->height, [&](int x, int y) {
                    // Rows are stride bytes apart, which can exceed the width: with stride 384, x
                    // 5 and y 2 the index is 773. Luma 200 reads as 1 and 16 as 0, while 128 lies
                    // in the undecided band from 96 to 160 and gives -1.
                    const int v = luma[static_cast<size_t>(y) * stride + x];
                    return v > 160 ? 1 : v < 96 ? 0 : -1;
                });
            }
        }
        std::lock_guard lock(mutex);
        into.push_back(seen);
    }
    std::vector<SampleSeen> video;
    std::vector<SampleSeen> audio;
};

} // namespace filetest
