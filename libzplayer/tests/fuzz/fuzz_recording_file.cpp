// The recording-file reader on arbitrary file contents: opening (stream facts,
// durations, the audio kind), the video index walk the decoder thread makes
// (each entry in turn, then groups and key frames out of order, past the ends
// too) with every packet's frame header and picture description read as the
// thread reads them, the audio entries in turn and out of order, the whole
// audio track at once, and the converter's whole-file walk. The file lives in
// memory (a memfd) and is opened by its /proc path, as a file on disk is.
#include "core/media/fourcc.h"
#include "core/utils/log_utils.h"
#include "player/framedescription.h"
#include "player/mediaframe.h"
#include "players/zoltfilecontext.h"

extern "C" {
#include <libavutil/log.h>
}

#include <log4cplus/logger.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zplayer;

namespace {

// What the video thread does with a packet before decoding it.
void ReadPictures(const PacketList& packets)
{
    for (size_t k = 0; k < packets.Size(); ++k) {
        const AVPacket* packet = packets[k];
        if (!HasZoltPicture(packet))
            continue;
        const wendix::FrameHeader header = ReadFrameHeader(packet->data);
        if (header.payloadSize > static_cast<uint32_t>(packet->size - kFrameHeaderOnly) ||
            !IsZoltVideoFourcc(header.fourcc))
            continue;
        MediaFrameInfo info;
        if (ParseCodedFrameInfo(header, packet->data + kFrameHeaderOnly, &info)) {
            MediaFrame frame;
            frame.Assign(info, packet->data + kFrameHeaderOnly);
        }
    }
}

void ReadVideo(ZoltFileContext& file, const CLogger2& log)
{
    const int32_t entries = file.VideoEntries();
    PacketList packets;
    for (int32_t i = 0; i <= entries; ++i) {
        file.ReadVideoFrame(i, packets, log);
        ReadPictures(packets);
    }
    // Out of order, as seeks and steps read: from the end back, the middle,
    // one past the end and before the start.
    for (const int32_t i : {entries - 1, entries / 2, entries, -1, 0}) {
        file.ReadVideoGop(i, packets, log);
        ReadPictures(packets);
        file.ReadVideoKeyFrame(i, packets, log);
        ReadPictures(packets);
        file.KeyEntryAtOrBefore(i);
        IsZoltKeyEntry(file.video, i);
    }
    // Reading on after an out-of-order read.
    file.ReadVideoFrame(file.lastVideoRead + 1, packets, log);
    ReadPictures(packets);
}

void ReadAudio(ZoltFileContext& file, const CLogger2& log)
{
    const int32_t entries = StdFileContext::EntryCount(file.audio);
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        std::abort();
    for (int32_t a = 0; a <= entries; ++a) {
        file.ReadAudioFrame(a, packet, log);
        av_packet_unref(packet);
    }
    for (const int32_t a : {entries - 1, entries / 2, entries / 2 + 1, entries, -1, 0}) {
        file.ReadAudioFrame(a, packet, log);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    PacketList cache;
    file.LoadAllAudioPackets(cache);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = [] {
        av_log_set_level(AV_LOG_QUIET);
        // The readers' error lines are not wanted for every input.
        log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
        const int created = ::memfd_create("fuzz_recording_file", 0);
        if (created < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        return created;
    }();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static const CLogger2 log("fuzz.recordingfile", 0, 0);

    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    {
        ZoltFileContext file;
        if (file.Open(path, log, "fuzz") != 0)
            return 0;
        if (file.video)
            ReadVideo(file, log);
        if (file.audio)
            ReadAudio(file, log);
    }
    {
        // The converter's walk opens the file on its own.
        ZoltFileContext file;
        if (file.Open(path, log, "fuzz") != 0)
            return 0;
        const std::atomic<bool> abort{false};
        WalkZoltFile(
            file.format, abort,
            [](const AVStream*, const AVPacket*, const wendix::FrameHeader&, const MediaFrameInfo& info,
               const AVPacket* picture) {
                MediaFrame frame;
                frame.Assign(info, picture->data);
            },
            [](const AVStream*, const AVPacket*) {});
    }
    return 0;
}
