// The playback exporters' GOP buffer: a bounded producer / consumer store of
// first-generation groups of pictures. The exporter's stream-event sink (on a
// control-session thread) inserts; the export loop waits up to a second for
// data and reads frames in table order, so that a stop request is seen
// within a second.
#pragma once

#include "playback/gopmediaframe.h"
#include "player/mediaframe.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zplayer {

class CGOPExportBuffer {
public:
    CGOPExportBuffer();
    // Logs under the owner's logger with its instance number.
    CGOPExportBuffer(const log4cplus::Logger& logger, uint32_t loggerId);

    // The exporters set 32 MiB.
    void SetByteLimit(uint64_t limit);
    // True stored, already present or refused as full (then *full is set);
    // false when the group could not be parsed or stored.
    bool Insert(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool* full);
    // Waits up to 1 s for data, then reads the next frame in `form`
    // (GOPReadForm). A video frame read for decoding carries the group's
    // evened time (rising in stored order) and, in its packet's pts, the
    // server's own time of the picture (ms). False with needMore set when no
    // data came in time; false without touching needMore when `stop` was
    // raised.
    bool ReadNextFrame(MediaFrame& frame, int32_t form, bool& needMore, const std::atomic<bool>& stop);
    // The server's own times of the video frames of the group at the read
    // position (the one the last frame read came from), in stored (decoding)
    // order; the frames read carry the group's evened times. Empty when
    // nothing is left to read. The exporters copy a stream whose times go
    // back (B-frames) with these times, and re-encode it where they cannot
    // be written as they are (see CopyTimesUsable).
    std::vector<int64_t> ReadingGopVideoTimes();

    size_t Count();
    uint64_t BufferedBytes();

    // Drops every group, rewinds the read position, zeroes the byte count
    // and wakes a waiting reader.
    void Clear();
    // Wakes a reader waiting in ReadNextFrame so that it sees a raised stop
    // flag at once instead of at the end of its second.
    void WakeReaders();
    // Time of the last video frame of the newest group; 0 when empty.
    int64_t NewestEndTime();
    // Audio of the first group: false when empty or when that group has no
    // audio. A bit count of 0 means 16.
    bool FirstAudioInfo(int32_t* sampleRate, uint16_t* bitsPerSample, uint16_t* channels);

private:
    using Map = std::map<int64_t, std::shared_ptr<CGOPMediaFrame>>;

    bool Store(int64_t key, const std::shared_ptr<CGOPMediaFrame>& entry);

    Map::iterator active_;
    std::mutex mutex_;
    std::condition_variable cv_;
    Map gops_;
    uint64_t byteLimit_ = 33554432;
    uint64_t buffered_ = 0;
    CLogger1 logger_;
};

} // namespace zplayer
