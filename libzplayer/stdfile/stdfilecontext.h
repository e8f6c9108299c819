// One decoder thread's own open standard media file: the demuxer, the chosen
// streams, their durations and index, and the packet readers that walk a
// stream by its index entries.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

class CLogger2;

namespace zplayer {

// Rescales to the nearest value; the minimum and maximum 64-bit values pass
// through unchanged.
int64_t RescaleNearest(int64_t value, AVRational from, AVRational to);
inline int64_t RescaleToMs(int64_t value, AVRational from)
{
    return RescaleNearest(value, from, AVRational{1, 1000});
}
inline int64_t RescaleToNs(int64_t value, AVRational from)
{
    return RescaleNearest(value, from, AVRational{1, 1000000000});
}

// A stream's duration in ms: its duration field, else its frame count taken
// in time-base units; below 1 gives -1.
int64_t StreamDurationMs(const AVStream* stream);
// The container's duration, else the largest of the streams' durations.
int64_t FileDurationMs(const AVFormatContext* format);
// The last stream of the media type, or null.
AVStream* LastStreamOfType(const AVFormatContext* format, AVMediaType type);
// Opens a local file for reading: only the "file" protocol may be used, so a
// playlist or reference inside the file fetches nothing. Returns the
// libavformat result.
int OpenLocalMediaFile(AVFormatContext** format, const std::string& path);
std::string AVErrorText(int code);
// Containers that index key frames only (Matroska's cues) get an entry for
// every packet of the chosen streams, read once through the file, so the
// players can walk every frame. Leaves the demuxer at the start.
void CompleteStreamIndex(AVFormatContext* format, AVStream* video, AVStream* audio);
// The duration that bounds seeks into a stream: its own, or the file's when
// the stream carries none.
inline int64_t SeekBoundMs(int64_t streamMs, int64_t fileMs)
{
    return streamMs > 0 ? streamMs : fileMs;
}

// Owns packets collected by a reader; frees them when it goes.
class PacketList {
public:
    PacketList() = default;
    ~PacketList() { Clear(); }
    PacketList(const PacketList&) = delete;
    PacketList& operator=(const PacketList&) = delete;
    void Clear();
    void Reserve(size_t n) { m_packets.reserve(n); }
    // Takes the packet's reference; false when no packet could be allocated.
    bool Take(AVPacket* packet);
    size_t Size() const { return m_packets.size(); }
    AVPacket* operator[](size_t i) const { return m_packets[i]; }
    AVPacket* Back() const { return m_packets.back(); }

private:
    std::vector<AVPacket*> m_packets;
};

struct StdFileContext {
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    int64_t duration = 0;
    int32_t videoStream = -1;
    int64_t videoDuration = 0;
    int32_t audioStream = -1;
    int64_t audioDuration = 0;
    int32_t lastVideoRead = -1;
    int32_t lastAudioRead = -1;
    std::string url;

    StdFileContext() = default;
    ~StdFileContext() { Close(); }
    StdFileContext(const StdFileContext&) = delete;
    StdFileContext& operator=(const StdFileContext&) = delete;

    // 0 opened, 1 already open on this path, 0xD100FFFF a missing file, no
    // usable stream or another open file, 0xD1040001 a file libavformat
    // cannot open. `prefix` leads the log lines ("vthd", "athd").
    int32_t Open(const std::string& path, const CLogger2& log, const char* prefix);
    void Close();
    bool IsOpen() const { return format != nullptr; }

    // Index facts of a stream (video or audio).
    static int32_t EntryCount(const AVStream* stream);
    // Timestamp of entry i in the stream's time base; outside the index the
    // number i itself.
    static int64_t EntryTimestamp(const AVStream* stream, int32_t i);
    // The nearest key-frame entry at or before i, or -1.
    static int32_t KeyEntryAtOrBefore(const AVStream* stream, int32_t i);
    // The first entry at or after `ms`; the entry count for a time from the
    // stream's duration on; the last entry for a time after it but below the
    // duration.
    static int32_t EntryForTime(const AVStream* stream, int64_t ms, int64_t durationMs);

    // The walk of a stream by its index. Each reader returns the entry read
    // or a negative value, and leaves the packet(s) in `out`.
    int32_t ReadVideoSequential(int32_t i, PacketList& out, const CLogger2& log);
    int32_t ReadVideoGroup(int32_t i, PacketList& out, const CLogger2& log);
    int32_t ReadVideoKeyFrame(int32_t i, PacketList& out, const CLogger2& log);
    int32_t ReadAudio(int32_t i, PacketList& out, const CLogger2& log);

private:
    int SeekTo(AVStream* stream, int32_t entry, bool backward, int32_t* lastRead, const CLogger2& log,
               const char* kind);
    // Reads packets of the stream up to the packet of entry `target`; with
    // `collect` the earlier packets of the stream with a payload are kept
    // too. Returns target, or a negative value.
    int32_t ReadUntil(AVStream* stream, int32_t target, bool collect, PacketList& out, int32_t* lastRead,
                      const CLogger2& log, const char* kind);
    void RewindIfLost(AVStream* stream, int32_t lastRead);
};

// Decoding timestamp of a packet, its presentation time when it has none.
inline int64_t PacketDecodeTime(const AVPacket* packet)
{
    return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
}

} // namespace zplayer
