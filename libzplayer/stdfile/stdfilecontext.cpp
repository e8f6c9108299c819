/*
 * Opens a local media file with FFmpeg and hands out the packets of its video and audio streams by
 * index entry. Opening picks the streams, fills a partial index by reading the file once, then
 * takes the durations. A read checks its entry number, seeks where needed, and reads packets until
 * one carries that entry's timestamp, moving the packets it wants into a caller's list. The last
 * entry read is remembered per stream, with -1 for a lost position, and it decides whether
 * sequential video reading can go on without a seek.
 */
#include "stdfile/stdfilecontext.h"

#include "core/utils/log_utils.h"

#include <zcom/result_codes.h>

extern "C" {
#include <libavutil/dict.h>
}

#include <filesystem>
#include <fmt/format.h>
#include <system_error>

namespace zplayer {

// Halves round away from zero: 45 ticks of 1/90000 s are 0.5 ms and give 1. The pass-through flag
// keeps INT64_MIN and INT64_MAX unscaled, so AV_NOPTS_VALUE is still recognisable afterwards.
int64_t RescaleNearest(int64_t value, AVRational from, AVRational to)
{
    return av_rescale_q_rnd(value, from, to, static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// A missing stream gives 0, while a stream whose length comes out below 1 ms gives -1.
int64_t StreamDurationMs(const AVStream* stream)
{
    if (!stream)
        return 0;
    const int64_t units = stream->duration != AV_NOPTS_VALUE ? stream->duration : stream->nb_frames;
    const int64_t ms = RescaleToMs(units, stream->time_base);
    return ms < 1 ? -1 : ms;
}

int64_t FileDurationMs(const AVFormatContext* format)
{
    if (!format)
        return 0;
    // The container's own duration wins and is in AV_TIME_BASE units. The streams are consulted
    // only when it is unset, and the result stays -1 if none of them has a length.
    if (format->duration != AV_NOPTS_VALUE)
        return RescaleToMs(format->duration, AVRational{1, AV_TIME_BASE});
    int64_t longest = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        longest = std::max(longest, StreamDurationMs(format->streams[i]));
    return longest;
}

AVStream* LastStreamOfType(const AVFormatContext* format, AVMediaType type)
{
    AVStream* chosen = nullptr;
    for (unsigned i = 0; format && i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == type)
            chosen = format->streams[i];
    return chosen;
}

int OpenLocalMediaFile(AVFormatContext** format, const std::string& path)
{
    AVDictionary* options = nullptr;
    // Limits FFmpeg to its file protocol, so a path or a reference inside the file that names a
    // network protocol does not open.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int rc = avformat_open_input(format, path.c_str(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it has to be
    // freed on success and on failure alike.
    av_dict_free(&options);
    return rc;
}

std::string AVErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {
// An unknown frame count (0) counts as partial, as does an index with fewer entries than frames,
// such as 249 entries for 250 frames.
bool IndexIsPartial(const AVStream* stream)
{
    if (!stream)
        return false;
    const int entries = avformat_index_get_entries_count(stream);
    return stream->nb_frames <= 0 || entries < stream->nb_frames;
}
} // namespace

// Reads the whole file once to index each packet of the partial streams, so opening a long file
// can take a while. Without a seekable input nothing is done, because the read position could not
// be put back afterwards.
void CompleteStreamIndex(AVFormatContext* format, AVStream* video, AVStream* audio)
{
    if (!format || !format->pb || !(format->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return;
    if (!IndexIsPartial(video) && !IndexIsPartial(audio))
        return;
    // Decided once before the loop: each added entry raises the count, so asking again per packet
    // could stop the filling early.
    const bool fillVideo = IndexIsPartial(video);
    const bool fillAudio = IndexIsPartial(audio);
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return;
    while (av_read_frame(format, packet) >= 0) {
        AVStream* stream = format->streams[packet->stream_index];
        const int64_t time = PacketDecodeTime(packet);
        if (time != AV_NOPTS_VALUE && ((stream == video && fillVideo) || (stream == audio && fillAudio)))
            av_add_index_entry(stream, packet->pos, time, packet->size, 0,
                               (packet->flags & AV_PKT_FLAG_KEY) ? AVINDEX_KEYFRAME : 0);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The loop left the demuxer at the end of the file. Going back to the start lets the first
    // read of entry 0 work without a seek of its own.
    avformat_seek_file(format, -1, INT64_MIN, format->start_time != AV_NOPTS_VALUE ? format->start_time : 0, INT64_MAX,
                       0);
}

// ------------------------------------------------------------ packets

void PacketList::Clear()
{
    for (AVPacket*& packet : m_packets)
        av_packet_free(&packet);
    m_packets.clear();
}

// Moves the packet's data into a new packet owned by the list. The caller's packet is blank
// afterwards in both outcomes, so a read loop can reuse it at once.
bool PacketList::Take(AVPacket* packet)
{
    AVPacket* kept = av_packet_alloc();
    if (!kept) {
        av_packet_unref(packet);
        return false;
    }
    av_packet_move_ref(kept, packet);
    m_packets.push_back(kept);
    return true;
}

// ------------------------------------------------------------ file

int32_t StdFileContext::Open(const std::string& path, const CLogger2& log, const char* prefix)
{
    // An open context is never switched to another file: the same path gives ZCOM_S_FALSE, a
    // different one fails until Close is called.
    if (format)
        return url == path ? ZCOM_S_FALSE : ZCOM_E_FAIL;
    log.Debug(fmt::format("{}: open the std file: {}", prefix, path));
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::u8path(path), error))
        return ZCOM_E_FAIL;
    const int rc = OpenLocalMediaFile(&format, path);
    if (rc < 0) {
        log.Error(fmt::format("{}: failed to open the std file: {}", prefix, AVErrorText(rc)));
        Close();
        return ZPLAYER_E_OPEN_FILE_FAILED;
    }
    // Only a warning, since the header alone may already have named the streams; the check below
    // decides whether the file is usable.
    if (avformat_find_stream_info(format, nullptr) < 0)
        log.Warn(fmt::format("{}: can't find stream info of the std file: {}", prefix, path));
    video = LastStreamOfType(format, AVMEDIA_TYPE_VIDEO);
    audio = LastStreamOfType(format, AVMEDIA_TYPE_AUDIO);
    if (!video && !audio) {
        Close();
        return ZCOM_E_FAIL;
    }
    CompleteStreamIndex(format, video, audio);
    url = path;
    duration = FileDurationMs(format);
    if (video) {
        videoStream = video->index;
        videoDuration = StreamDurationMs(video);
    }
    if (audio) {
        audioStream = audio->index;
        audioDuration = StreamDurationMs(audio);
    }
    log.Debug(fmt::format("{}: succeeded to open the std file: {}", prefix, path));
    return ZCOM_S_OK;
}

void StdFileContext::Close()
{
    avformat_close_input(&format);
    video = audio = nullptr;
    duration = videoDuration = audioDuration = 0;
    videoStream = audioStream = -1;
    lastVideoRead = lastAudioRead = -1;
    url.clear();
}

int32_t StdFileContext::EntryCount(const AVStream* stream)
{
    return stream ? avformat_index_get_entries_count(stream) : 0;
}

// Outside the index the entry number itself comes back as the timestamp, so callers check the
// range first.
int64_t StdFileContext::EntryTimestamp(const AVStream* stream, int32_t i)
{
    const AVIndexEntry* entry = (stream && i >= 0 && i < EntryCount(stream))
                                    ? avformat_index_get_entry(const_cast<AVStream*>(stream), i)
                                    : nullptr;
    return entry ? entry->timestamp : i;
}

// With key frames at entries 0 and 12, entry 15 gives 12. The result is -1 for an entry outside
// the index or with no key frame before it.
int32_t StdFileContext::KeyEntryAtOrBefore(const AVStream* stream, int32_t i)
{
    if (!stream || i >= EntryCount(stream))
        return -1;
    for (int32_t k = i; k >= 0; --k) {
        const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), k);
        if (entry && (entry->flags & AVINDEX_KEYFRAME))
            return k;
    }
    return -1;
}

// Finds the first entry at or after the time. With entries at 0, 40 and 80 ms and a duration of
// 120 ms, 50 gives entry 2, 100 also gives 2, and 120 gives 3, one past the last entry.
int32_t StdFileContext::EntryForTime(const AVStream* stream, int64_t ms, int64_t durationMs)
{
    const int32_t count = EntryCount(stream);
    if (count == 0 || ms >= durationMs)
        return count;
    for (int32_t i = 0; i < count; ++i)
        if (RescaleToMs(EntryTimestamp(stream, i), stream->time_base) >= ms)
            return i;
    // After the last entry but still inside the stream: its last frame, not
    // the start of the stream.
    return count - 1;
}

int StdFileContext::SeekTo(AVStream* stream, int32_t entry, bool backward, int32_t* lastRead, const CLogger2& log,
                           const char* kind)
{
    // AVSEEK_FLAG_ANY allows landing on a frame that is not a key frame, which reading a single
    // entry needs.
    const int flags = AVSEEK_FLAG_ANY | (backward ? AVSEEK_FLAG_BACKWARD : 0);
    const int rc = av_seek_frame(format, stream->index, EntryTimestamp(stream, entry), flags);
    if (rc < 0) {
        log.Debug(fmt::format("{}: failed to seek to {}-th {} frame: {}", kind[0] == 'v' ? "vthd" : "athd", entry, kind,
                              AVErrorText(rc)));
        *lastRead = -1;
    }
    return rc;
}

// Returns the target when its packet was found, -1 when the stream ran past it, or FFmpeg's
// negative error. With `collect` the non-empty packets before the target are kept as well.
int32_t StdFileContext::ReadUntil(AVStream* stream, int32_t target, bool collect, PacketList& out, int32_t* lastRead,
                                  const CLogger2& log, const char* kind)
{
    const int64_t wanted = EntryTimestamp(stream, target);
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        *lastRead = -1;
        return ZCOM_E_OUTOFMEMORY;
    }
    int32_t result = -1;
    for (;;) {
        const int rc = av_read_frame(format, packet);
        if (rc < 0) {
            log.Debug(fmt::format("{}: failed to read {}-th {} frame: {}", kind[0] == 'v' ? "vthd" : "athd", target,
                                  kind, AVErrorText(rc)));
            *lastRead = -1;
            result = rc;
            break;
        }
        if (packet->stream_index != stream->index) {
            av_packet_unref(packet);
            continue;
        }
        const int64_t time = PacketDecodeTime(packet);
        if (time == wanted) {
            out.Take(packet);
            *lastRead = target;
            result = target;
            break;
        }
        // A later time means the target's packet will not follow, so reading on would only run to
        // the end of the file. A packet without a timestamp neither matches nor ends the search.
        if (time != AV_NOPTS_VALUE && time > wanted) {
            av_packet_unref(packet);
            *lastRead = -1;
            result = -1;
            break;
        }
        if (collect && packet->size > 0)
            out.Take(packet);
        else
            av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return result;
}

// After a lost position the next sequential read expects entry 0 (-1 + 1) and does not seek for
// it, so the file must really stand at the start.
void StdFileContext::RewindIfLost(AVStream* stream, int32_t lastRead)
{
    if (lastRead == -1 && EntryCount(stream) > 0)
        av_seek_frame(format, stream->index, EntryTimestamp(stream, 0), AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
}

int32_t StdFileContext::ReadVideoSequential(int32_t i, PacketList& out, const CLogger2& log)
{
    out.Clear();
    if (!video || i < 0 || i >= EntryCount(video))
        return -1;
    int32_t result;
    // Seeks only when the entry does not directly follow the last one read; after entry 7, entry 8
    // is simply read on.
    if (i != lastVideoRead + 1 && SeekTo(video, i, false, &lastVideoRead, log, "video") < 0)
        result = -1;
    else
        result = ReadUntil(video, i, false, out, &lastVideoRead, log, "video");
    RewindIfLost(video, lastVideoRead);
    return result;
}

// Gives all that is needed to decode entry i from scratch: with a key frame at 12, entry 15 yields
// packets 12 to 15. Sequential reading can then go on at 16 without a seek.
int32_t StdFileContext::ReadVideoGroup(int32_t i, PacketList& out, const CLogger2& log)
{
    out.Clear();
    if (!video || i < 0 || i >= EntryCount(video))
        return -1;
    const int32_t key = KeyEntryAtOrBefore(video, i);
    if (key < 0)
        return -1;
    out.Reserve(static_cast<size_t>(i - key + 1));
    int32_t result;
    if (SeekTo(video, key, false, &lastVideoRead, log, "video") < 0)
        result = -1;
    else
        result = ReadUntil(video, i, true, out, &lastVideoRead, log, "video");
    // A group that lacks its target is dropped whole, so a caller does not get part of it.
    if (result < 0)
        out.Clear();
    RewindIfLost(video, lastVideoRead);
    return result;
}

// Returns the number of the key entry, which may be lower than i, and only that one packet.
int32_t StdFileContext::ReadVideoKeyFrame(int32_t i, PacketList& out, const CLogger2& log)
{
    out.Clear();
    if (!video || i < 0 || i >= EntryCount(video))
        return -1;
    const int32_t key = KeyEntryAtOrBefore(video, i);
    if (key < 0)
        return -1;
    int32_t result;
    if (SeekTo(video, key, true, &lastVideoRead, log, "video") < 0)
        result = -1;
    else
        result = ReadUntil(video, key, false, out, &lastVideoRead, log, "video");
    RewindIfLost(video, lastVideoRead);
    return result;
}

// Seeks for each entry, unlike sequential video, so it does not depend on where the previous read
// left the file.
int32_t StdFileContext::ReadAudio(int32_t i, PacketList& out, const CLogger2& log)
{
    out.Clear();
    if (!audio || i < 0 || i >= EntryCount(audio))
        return -1;
    int32_t result;
    if (SeekTo(audio, i, false, &lastAudioRead, log, "audio") < 0)
        result = -1;
    else
        result = ReadUntil(audio, i, false, out, &lastAudioRead, log, "audio");
    RewindIfLost(audio, lastAudioRead);
    return result;
}

} // namespace zplayer
