/*
 * Opens a media file with libavformat, works out its durations and reads its packets by index
 * entry number. A read seeks when the wanted entry does not follow the last one read, then goes
 * through the packets until the entry's own turns up, mostly recognized by its chunk's file
 * position. Video and audio reads move the same file position, so each resets the other's
 * last-read marker. Nothing here takes a lock, so calls on one context must not overlap. The file
 * walk works on a bare format context and hands packets to callbacks instead.
 */
#include "players/zoltfilecontext.h"

#include "core/media/fourcc.h"
#include "core/utils/log_utils.h"
#include "framedescription.h"

#include <zcom/result_codes.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <system_error>

namespace zplayer {

namespace {

constexpr uint32_t kFourccFAAC = 0x43414146; // "FAAC"
constexpr uint32_t kFourccQAAC = 0x43414151; // "QAAC", the engine's code of WAVE tag 0x0AAC

// Returns null for a missing stream or an entry out of range, so callers with unchecked numbers
// must test the result. The cast is there because libavformat's getter takes a non-const stream.
const AVIndexEntry* Entry(const AVStream* stream, int32_t i)
{
    if (!stream || i < 0 || i >= avformat_index_get_entries_count(stream))
        return nullptr;
    return avformat_index_get_entry(const_cast<AVStream*>(stream), i);
}

// Reads bytes 52 to 55, so the packet must hold at least 56; the size test is left to the caller.
// The copy avoids an unaligned access, and the value is taken in the machine's byte order.
uint32_t HeaderPayloadSize(const AVPacket* packet)
{
    uint32_t size = 0;
    std::memcpy(&size, packet->data + 52, sizeof size);
    return size;
}

} // namespace

// Searches backwards for the last entry that holds more than a header, so empty entries at the end
// add no time. The extra unit counts that frame's own length: a last timestamp of 249 in a time
// base of 1/25 makes 250 units, or 10000 ms. Gives -1 if the container has no duration or no entry
// holds a picture.
int64_t ZoltVideoDurationMs(const AVFormatContext* format, const AVStream* video)
{
    if (!format || !video || format->duration == AV_NOPTS_VALUE)
        return -1;
    for (int32_t i = avformat_index_get_entries_count(video) - 1; i >= 0; --i) {
        const AVIndexEntry* entry = Entry(video, i);
        if (entry->size > kFrameHeaderOnly)
            return RescaleToMs(entry->timestamp + 1, video->time_base);
    }
    return -1;
}

// Falls back to the frame count when the stream states no duration. A result of zero or less
// becomes -1, so an unknown length never appears as 0.
int64_t ZoltAudioDurationMs(const AVStream* audio)
{
    if (!audio)
        return -1;
    const int64_t units = audio->duration != AV_NOPTS_VALUE ? audio->duration : audio->nb_frames;
    const int64_t ms = units > 0 ? RescaleToMs(units, audio->time_base) : 0;
    return ms > 0 ? ms : -1;
}

// The key flag alone is not enough: an entry that is only a header gives a decoder nothing to
// start from.
bool IsZoltKeyEntry(const AVStream* video, int32_t i)
{
    const AVIndexEntry* entry = Entry(video, i);
    return entry && (entry->flags & AVINDEX_KEYFRAME) && entry->size > kFrameHeaderOnly;
}

// The size test has to come before the payload size is read out of the header.
bool HasZoltPicture(const AVPacket* packet)
{
    return packet && packet->data && packet->size > kFrameHeaderOnly && HeaderPayloadSize(packet) != 0;
}

int32_t ZoltFileContext::Open(const std::string& path, const CLogger2& log, const char* prefix)
{
    // Opening the same path again changes nothing and gives ZCOM_S_FALSE; another path is refused
    // until Close is called.
    if (format)
        return url == path ? ZCOM_S_FALSE : ZCOM_E_FAIL;
    Close();
    log.Info(fmt::format("{}: open the zolt file: {}", prefix, path));
    std::error_code error;
    // The overload with an error code does not throw; a failed check counts as a missing file. The
    // path is taken as UTF-8.
    if (!std::filesystem::exists(std::filesystem::u8path(path), error))
        return ZCOM_E_FAIL;
    const int rc = OpenLocalMediaFile(&format, path);
    if (rc < 0) {
        log.Error(fmt::format("{}: failed to open the zolt file: {}", prefix, AVErrorText(rc)));
        Close();
        return ZPLAYER_E_OPEN_FILE_FAILED;
    }
    // A failure here is only logged; whether the open succeeds depends on the stream test that
    // follows.
    if (avformat_find_stream_info(format, nullptr) < 0)
        log.Warn(fmt::format("{}: can't find stream info of the zolt file: {}", prefix, path));
    video = LastStreamOfType(format, AVMEDIA_TYPE_VIDEO);
    audio = LastStreamOfType(format, AVMEDIA_TYPE_AUDIO);
    if (!video && !audio) {
        Close();
        return ZCOM_E_FAIL;
    }
    url = path;
    videoDuration = ZoltVideoDurationMs(format, video);
    audioDuration = ZoltAudioDurationMs(audio);
    // An unknown length is -1, so the maximum is the known one if there is just one, and -1 if
    // there is none. The packet length computed further down therefore needs its test for a
    // positive duration.
    duration = std::max(videoDuration, audioDuration);
    if (video)
        videoTag = video->codecpar->codec_tag;
    if (audio) {
        audioFourcc = WaveFormatTagToFourcc(audio->codecpar->codec_tag);
        numberedAudio = audioFourcc == kFourccFAAC || audioFourcc == kFourccQAAC;
        audioTimeBase = audio->time_base;
        const int32_t entries = avformat_index_get_entries_count(audio);
        if (audioFourcc == kFourccFAAC && entries > 0 && duration > 0) {
            // Packet k is numbered k: one packet lasts the file's duration
            // shared out over the packets.
            // A length the file claims beyond any real one (a packet of more
            // than 24 days) keeps the stream's own times.
            const float perPacket = static_cast<float>(duration) / entries + 0.5f;
            // Adding 0.5 before the cut to int rounds to the nearest millisecond: 10000 ms over
            // 250 packets gives 40.5, hence 40/1000, and packet 3 starts at 120 ms. The limits
            // keep out a numerator of 0 and a value that does not fit an int.
            if (perPacket >= 1.0f && perPacket < 2147483648.0f)
                audioTimeBase = AVRational{static_cast<int>(perPacket), 1000};
        }
    }
    log.Info(fmt::format("{}: succeeded to open the zolt file: {}", prefix, path));
    return ZCOM_S_OK;
}

void ZoltFileContext::Close()
{
    // Also frees the streams and sets format to null, which is why the stream pointers are cleared
    // next. It accepts a null format, so Close may run on a context that is not open.
    avformat_close_input(&format);
    video = audio = nullptr;
    duration = 0;
    videoDuration = audioDuration = -1;
    lastVideoRead = -1;
    url.clear();
    videoTag = audioFourcc = 0;
    numberedAudio = false;
    audioTimeBase = AVRational{0, 1};
}

// Numbers past the end are cut to the last entry; a negative number or an empty index gives -1.
// With key entries at 0 and 50, entry 73 leads to 50.
int32_t ZoltFileContext::KeyEntryAtOrBefore(int32_t i) const
{
    for (int32_t k = std::min(i, VideoEntries() - 1); k >= 0; --k)
        if (IsZoltKeyEntry(video, k))
            return k;
    return -1;
}

// AVSEEK_FLAG_ANY allows landing on a frame that is not a key frame, which reading a single frame
// needs. The entry must be in range, since its pointer is used untested. After a failed seek the
// file position is unknown, so the marker is dropped.
int ZoltFileContext::SeekVideo(int32_t entry, bool backward, const CLogger2& log)
{
    const int flags = AVSEEK_FLAG_ANY | (backward ? AVSEEK_FLAG_BACKWARD : 0);
    const int rc = av_seek_frame(format, video->index, Entry(video, entry)->timestamp, flags);
    if (rc < 0) {
        log.Error(fmt::format("vthd: failed to seek to {}-th video frame: {}", entry, AVErrorText(rc)));
        lastVideoRead = -1;
    }
    return rc;
}

// Reads on from the current position to the target's packet, keeping at most `group` pictures
// passed on the way. The target must be a valid entry. Returns the target on success, -1 if it was
// passed, otherwise an error code.
int32_t ZoltFileContext::ReadVideoUntil(int32_t target, size_t group, PacketList& out, const CLogger2& log)
{
    // Audio read on from here would miss the packets this read passes.
    lastAudioRead = -1;
    // Copied now: reading can add entries to the index (a chunk past its last
    // entry), which may move the index and leave a pointer into it dangling.
    const AVIndexEntry* wanted = Entry(video, target);
    // A chunk's packet starts after its 8-byte chunk header.
    const int64_t position = wanted->pos + 8;
    const int64_t timestamp = wanted->timestamp;
    const bool key = (wanted->flags & AVINDEX_KEYFRAME) != 0;
    wanted = nullptr;
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        lastVideoRead = -1;
        return ZCOM_E_OUTOFMEMORY;
    }
    int32_t result = -1;
    for (;;) {
        const int rc = av_read_frame(format, packet);
        if (rc < 0) {
            log.Error(fmt::format("vthd: failed to read {}-th video frame: {}", target, AVErrorText(rc)));
            lastVideoRead = -1;
            result = rc;
            break;
        }
        if (packet->stream_index != video->index) {
            av_packet_unref(packet);
            continue;
        }
        // Only the file position decides: an entry at 1000 is the packet at 1008.
        if (packet->pos == position) {
            // Time and key flag come from the index entry and replace what the demuxer set.
            packet->dts = packet->pts = timestamp;
            packet->flags = key ? AV_PKT_FLAG_KEY : 0;
            out.Take(packet);
            lastVideoRead = target;
            result = target;
            break;
        }
        // Packets are expected in file order, so once one lies beyond the target, reading on
        // cannot find it.
        if (packet->pos > position) {
            av_packet_unref(packet);
            // The wanted frame is missing: nothing of a group is shown either.
            lastVideoRead = -1;
            out.Clear();
            result = -1;
            break;
        }
        // A damaged index can put chunks the group lacks in between: never
        // more than the group's own count is kept.
        if (out.Size() < group && HasZoltPicture(packet))
            out.Take(packet);
        else
            av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return result;
}

int32_t ZoltFileContext::ReadVideoFrame(int32_t i, PacketList& out, const CLogger2& log)
{
    out.Clear();
    if (!video || i < 0 || i >= VideoEntries())
        return -1;
    // After frame 41, frame 42 is read without a seek, while 44 or 41 again needs one. The group
    // count of 0 then drops any other picture met on the way.
    if (i != lastVideoRead + 1 && SeekVideo(i, false, log) < 0)
        return -1;
    return ReadVideoUntil(i, 0, out, log);
}

// Always seeks to the key entry, even for the next frame in order, because the whole run from
// there is wanted. For entry 53 with its key at 50, room is reserved for 4 packets: up to 3 before
// the target (50, 51, 52) and the target itself.
int32_t ZoltFileContext::ReadVideoGop(int32_t i, PacketList& out, const CLogger2& log)
{
    out.Clear();
    if (!video || i < 0 || i >= VideoEntries())
        return -1;
    const int32_t key = KeyEntryAtOrBefore(i);
    if (key < 0)
        return -1;
    out.Reserve(static_cast<size_t>(i - key + 1));
    if (SeekVideo(key, false, log) < 0)
        return -1;
    return ReadVideoUntil(i, static_cast<size_t>(i - key), out, log);
}

// Returns the number of the key entry, not the number asked for: a request for 53 with the key at
// 50 gives 50.
int32_t ZoltFileContext::ReadVideoKeyFrame(int32_t i, PacketList& out, const CLogger2& log)
{
    out.Clear();
    if (!video || i < 0 || i >= VideoEntries())
        return -1;
    const int32_t key = KeyEntryAtOrBefore(i);
    if (key < 0)
        return -1;
    if (SeekVideo(key, true, log) < 0)
        return -1;
    return ReadVideoUntil(key, 0, out, log);
}

int ZoltFileContext::SeekAudio(int32_t a, int64_t timestamp, const CLogger2& log)
{
    const int rc = av_seek_frame(format, audio->index, timestamp, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) {
        lastAudioRead = -1;
        log.Error(fmt::format("failed to seek to {}-th audio frame: {}", a, AVErrorText(rc).substr(0, 64)));
    }
    return rc;
}

// Returns 1 with the packet in `out`, which the caller then has to release; otherwise -1 or
// libavformat's error code. How the packet is found depends on the codec: QAAC and FAAC packets
// are numbered, others are matched by chunk position after a seek.
int32_t ZoltFileContext::ReadAudioFrame(int32_t a, AVPacket* out, const CLogger2& log)
{
    const AVIndexEntry* entry = Entry(audio, a);
    if (!entry || !out)
        return -1;
    // Copied before any libavformat call: a seek or a read can grow the index
    // and move it.
    const int64_t wantedTimestamp = entry->timestamp;
    const int64_t wantedPosition = entry->pos + 8;
    entry = nullptr;
    // Video read on from here would miss the packets this read passes.
    lastVideoRead = -1;
    const bool qaac = audioFourcc == kFourccQAAC;
    const bool faac = audioFourcc == kFourccFAAC;
    bool sought = false;
    if (a != lastAudioRead + 1) {
        // The demuxer counts a PCM stream's index times in blocks of its
        // block size: an entry's time is sought in the stream's own units,
        // and the entry is then found by its chunk's position.
        const int64_t to = qaac ? a / 9 : faac ? 0 : wantedTimestamp / std::max(audio->codecpar->block_align, 1);
        // FAAC goes back to the start and counts forward, so a far entry means reading everything
        // before it. For other codecs an index time of 4096 with a block size of 4 is sought as
        // 1024; the maximum with 1 prevents a division by zero.
        const int rc = SeekAudio(a, to, log);
        if (rc < 0)
            return rc;
        sought = true;
        lastAudioRead = -1;
    }
    for (;;) {
        const int rc = av_read_frame(format, out);
        if (rc < 0) {
            lastAudioRead = -1;
            log.Error(fmt::format("failed to read {}-th audio frame: {}", a, AVErrorText(rc).substr(0, 64)));
            return rc;
        }
        if (out->stream_index != audio->index) {
            av_packet_unref(out);
            continue;
        }
        if (!qaac && !faac && lastAudioRead == -1) {
            // After a seek: the packet of entry a's chunk, or nothing.
            if (out->pos == wantedPosition) {
                lastAudioRead = a;
                return 1;
            }
            // Has to be worked out before the unref, which resets the packet's position.
            const bool passed = out->pos > wantedPosition;
            av_packet_unref(out);
            if (passed)
                return -1;
            continue;
        }
        if (qaac && lastAudioRead == -1) {
            // After a seek the packet's place in the index is its chunk's.
            int32_t k = 0;
            if (sought) {
                // With chunks at 1000, 1400 and 1800, a packet at 1408 stops the search at k = 1.
                // If that is still below the wanted entry, the loop reads on and counts from
                // there.
                const int32_t entries = StdFileContext::EntryCount(audio);
                while (k < entries && Entry(audio, k)->pos + 8 < out->pos)
                    ++k;
            }
            lastAudioRead = k;
        } else {
            // Each further audio packet is the next entry, so counting is enough. For FAAC after
            // its seek the count runs from -1 to 0, 1, 2 and on up to a.
            ++lastAudioRead;
        }
        // Numbered codecs get the entry number as their time, so it has to be read in
        // audioTimeBase; with 40/1000, entry 3 is at 120 ms. Other packets keep the demuxer's
        // times.
        if (lastAudioRead == a) {
            if (qaac || faac)
                out->pts = out->dts = a;
            return 1;
        }
        av_packet_unref(out);
        if (lastAudioRead > a) {
            // The wanted packet was passed: the index and the file disagree.
            lastAudioRead = -1;
            return -1;
        }
    }
}

// Goes through the file from its start and hands out pictures and audio packets in file order.
// Packets are only lent to the callbacks: they are released after the call, so a callback must
// take its own reference to keep one. The abort flag is looked at once per packet.
int32_t WalkZoltFile(AVFormatContext* format, const std::atomic<bool>& abort, const ZoltWalkVideo& onVideo,
                     const ZoltWalkAudio& onAudio)
{
    if (!format)
        return AVERROR(EINVAL);
    av_seek_frame(format, -1, 0, AVSEEK_FLAG_ANY);
    const AVStream* video = nullptr;
    const AVStream* audio = nullptr;
    // Takes the first stream of each type, whereas Open takes the last.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (!video && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            video = stream;
        if (!audio && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio = stream;
    }
    AVPacket* packet = av_packet_alloc();
    AVPacket* picture = av_packet_alloc();
    int rc = packet && picture ? 0 : AVERROR(ENOMEM);
    while (rc >= 0 && !abort) {
        rc = av_read_frame(format, packet);
        if (rc < 0)
            break;
        if (!packet->data || packet->size <= 0) {
            av_packet_unref(packet);
            continue;
        }
        if (video && packet->stream_index == video->index && onVideo && HasZoltPicture(packet)) {
            // HasZoltPicture has already shown the packet to be larger than a header, so the
            // subtraction in the next test is positive and its cast to unsigned cannot wrap.
            const wendix::FrameHeader header = ReadFrameHeader(packet->data);
            MediaFrameInfo info;
            // A payload size past the packet's end is a damaged chunk.
            const bool fits = header.payloadSize <= static_cast<uint32_t>(packet->size - kFrameHeaderOnly);
            // The payload fix-up of the code (decryption, say) runs in the
            // packet itself, which the picture packet then shares.
            if (fits && av_packet_make_writable(packet) == 0 &&
                ParseCodedFrameInfo(header, packet->data + kFrameHeaderOnly, &info) &&
                av_packet_ref(picture, packet) == 0) {
                // Moving the data pointer strips the header without a copy. The buffer reference
                // is separate from that pointer, so the unref still releases the right memory.
                picture->data += kFrameHeaderOnly;
                picture->size = info.payloadSize;
                picture->flags = info.IsKey() ? AV_PKT_FLAG_KEY : 0;
                onVideo(video, packet, header, info, picture);
                av_packet_unref(picture);
            }
        } else if (audio && packet->stream_index == audio->index && onAudio) {
            onAudio(audio, packet);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_packet_free(&picture);
    // A walk that reaches the end returns AVERROR_EOF, not 0; 0 means it was aborted, even if a
    // read failed as well.
    return abort ? 0 : rc;
}

// Fills the cache with every audio packet or leaves it empty on a count mismatch. It does not seek
// first, so the read position must be ahead of the first audio packet, or the count falls short
// and the load fails.
int32_t ZoltFileContext::LoadAllAudioPackets(PacketList& cache)
{
    cache.Clear();
    const int32_t entries = StdFileContext::EntryCount(audio);
    if (entries == 0)
        return ZCOM_S_FALSE;
    cache.Reserve(static_cast<size_t>(entries));
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return ZCOM_E_OUTOFMEMORY;
    bool tooMany = false;
    // Ends at the end of the file and on a read error alike; the count check below tells a
    // complete load from a short one.
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index != audio->index) {
            av_packet_unref(packet);
            continue;
        }
        // One packet more than the index lists is enough to reject the load, so reading stops
        // there.
        if (static_cast<int32_t>(cache.Size()) == entries) {
            tooMany = true;
            av_packet_unref(packet);
            break;
        }
        // The number is the cache size before the packet is added, so the first packet gets 0.
        if (numberedAudio)
            packet->dts = packet->pts = static_cast<int64_t>(cache.Size());
        cache.Take(packet);
    }
    av_packet_free(&packet);
    if (tooMany || static_cast<int32_t>(cache.Size()) != entries) {
        cache.Clear();
        return ZCOM_E_FAIL;
    }
    // Goes back to the start of the file, which fits a video marker of -1: entry 0 then comes next
    // without a seek.
    av_seek_frame(format, audio->index, 0, AVSEEK_FLAG_ANY);
    lastVideoRead = -1;
    return ZCOM_S_OK;
}

} // namespace zplayer
