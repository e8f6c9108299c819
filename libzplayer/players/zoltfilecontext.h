// One decoder thread's own open recording file (".ovx"): an AVI file whose
// video chunks carry the 56-byte frame header in front of the picture. The
// readers walk the video index by chunk position; the audio track is read
// into memory once.
#pragma once

#include "core/media/wendix_records.h"
#include "stdfile/stdfilecontext.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zplayer/playerframeinfo.h>

class CLogger2;

namespace zplayer {

// A video entry of this size or less holds at most a frame header.
inline constexpr int kFrameHeaderOnly = 56;

// Stream durations of a recording file (ms, -1 unknown).
int64_t ZoltVideoDurationMs(const AVFormatContext* format, const AVStream* video);
int64_t ZoltAudioDurationMs(const AVStream* audio);
// Whether a video entry is a key frame with a picture.
bool IsZoltKeyEntry(const AVStream* video, int32_t i);

struct ZoltFileContext {
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    int64_t duration = 0;
    int64_t videoDuration = -1;
    int64_t audioDuration = -1;
    int32_t lastVideoRead = -1;
    int32_t lastAudioRead = -1;
    std::string url;
    // Video facts.
    uint32_t videoTag = 0;
    // Audio facts: the engine's fourcc of the WAVE tag; packets numbered
    // in file order (FAAC, 0x0AAC) rather than by their own times.
    uint32_t audioFourcc = 0;
    bool numberedAudio = false;
    AVRational audioTimeBase{0, 1};

    ZoltFileContext() = default;
    ~ZoltFileContext() { Close(); }
    ZoltFileContext(const ZoltFileContext&) = delete;
    ZoltFileContext& operator=(const ZoltFileContext&) = delete;

    // 0 opened, 1 already open on this path, 0xD100FFFF a missing file, no
    // stream or another open file, 0xD1040001 a file libavformat cannot open.
    int32_t Open(const std::string& path, const CLogger2& log, const char* prefix);
    void Close();

    int32_t VideoEntries() const { return StdFileContext::EntryCount(video); }
    // The key frame with a picture at or before i, or -1.
    int32_t KeyEntryAtOrBefore(int32_t i) const;

    // Video readers: the entry read (its packet takes the entry's time and
    // flags), -1 when the entry is out of range or its packet is not met,
    // or a libavformat error.
    int32_t ReadVideoFrame(int32_t i, PacketList& out, const CLogger2& log);
    // The group of pictures from the key frame at or before i up to i; the
    // earlier packets only when they carry a picture.
    int32_t ReadVideoGop(int32_t i, PacketList& out, const CLogger2& log);
    int32_t ReadVideoKeyFrame(int32_t i, PacketList& out, const CLogger2& log);

    // Audio entry a into `out`: 1 found, -1 out of range or not met, or a
    // libavformat error. Reading on from the last entry never seeks. The
    // reader follows the audio kind: QAAC packets are found by their chunk
    // positions after a seek to a / 9, FAAC packets by counting from the
    // start (both then carry their number as time), others from their own
    // index entry with their own times.
    int32_t ReadAudioFrame(int32_t a, AVPacket* out, const CLogger2& log);

    // Reads the whole audio track, one packet per index entry; 1 when the
    // track has no entries, 0xD100FFFF when the packets and the index differ
    // in number (nothing is kept then).
    int32_t LoadAllAudioPackets(PacketList& cache);

private:
    // Seeks the audio stream to `timestamp` (logged for entry a on failure).
    int SeekAudio(int32_t a, int64_t timestamp, const CLogger2& log);
    int SeekVideo(int32_t entry, bool backward, const CLogger2& log);
    // Reads up to the packet at entry `target`'s chunk, keeping up to `group`
    // earlier video packets with a picture before it.
    int32_t ReadVideoUntil(int32_t target, size_t group, PacketList& out, const CLogger2& log);
};

// Whether a video packet of a recording file carries a picture: longer than
// its header and with a payload size in it.
bool HasZoltPicture(const AVPacket* packet);

// The whole-file walk of a recording file, for converting it: every video
// packet with a picture (its stream, the packet, its frame header, its frame
// description and a packet of the picture alone) and every audio packet (its
// stream and the packet), in file order, until `abort` is set. 0 when
// aborted, else the read result that ended the walk (end of file included).
using ZoltWalkVideo =
    std::function<void(const AVStream* stream, const AVPacket* packet, const wendix::FrameHeader& header,
                       const MediaFrameInfo& info, const AVPacket* picture)>;
using ZoltWalkAudio = std::function<void(const AVStream* stream, const AVPacket* packet)>;
int32_t WalkZoltFile(AVFormatContext* format, const std::atomic<bool>& abort, const ZoltWalkVideo& onVideo,
                     const ZoltWalkAudio& onAudio);

} // namespace zplayer
