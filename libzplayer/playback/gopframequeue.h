// The time-ordered GOP stores between a playback player's control-session
// thread (which inserts received groups of pictures) and its decoder thread
// (which reads frames forward, jumps key frame to key frame either way and
// seeks). Bounded in bytes: when full a store recycles the group farthest
// from the reading position on the side already played, refuses the group
// when too little has been played, and drops everything when playback jumps
// far in both wall-clock and media time. Every read tells whether the reader
// should ask the server for more data (needMore).
//
// CGOPv2FrameQueue (second-generation players) has no lock: its owner holds
// its own mutex around every call. CGOPv1FrameQueue (first-generation
// players) also locks itself inside Insert, the forward readers, Seek,
// Contains and Clear.
#pragma once

#include "playback/gopmediaframe.h"
#include "player/mediaframe.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace zplayer {

// Steady-clock nanoseconds; queues take one so tests can move time.
using SteadyClockNs = std::function<int64_t()>;
int64_t SteadyNowNs();

struct GOPBufferedRange {
    int64_t first = 0; // key of the first group
    int64_t last = 0;  // last video time of the last group
    uint64_t bytes = 0;
};

inline constexpr int32_t kGOPMinimumGroups = 10;
inline constexpr int64_t kGOPStaleGapMs = 10000;

// What both queues share: the map, the active group, the byte count and the
// readers. Entry is CGOPMediaFrame or CGOPMediaFrameV2.
template <class Entry> class CGOPFrameQueueBase {
public:
    using Map = std::map<int64_t, std::shared_ptr<Entry>>;

    GOPBufferedRange GetBufferedRange() const;
    bool ReadNextFrame(MediaFrame& frame, bool& needMore);
    bool HasNextFrame(bool& needMore) const;
    bool ReadNextVideoFrame(MediaFrame& frame, bool& needMore);
    bool ReadNextKeyFrame(MediaFrame& frame, bool& needMore);
    bool HasNextGOP(bool& needMore) const;
    bool ActiveGOPContains(int64_t t) const;
    bool ReadPreviousKeyFrame(MediaFrame& frame, bool& needMore);
    bool HasPreviousKeyFrame(bool& needMore) const;
    bool Seek(int64_t t, bool forward, bool& needMore);
    float GetFrameRate() const;

    size_t Count() const { return gops_.size(); }
    uint64_t BufferedBytes() const { return buffered_; }
    // Key of the active group; false when none is active.
    bool ActiveKey(int64_t* key) const;
    // The active group itself (null when none), for reads inside it.
    std::shared_ptr<Entry> ActiveEntry() const { return active_ == gops_.end() ? nullptr : active_->second; }

protected:
    CGOPFrameQueueBase(const CLogger1& logger, int32_t sourceType, uint64_t byteLimit, SteadyClockNs clock,
                       bool v1Logs);

    bool NeedMoreForward() const;
    bool NeedMoreBackward() const;
    bool NeedMore(size_t counted) const;
    // Frame i of an entry in decoder form; the entry's read index becomes i + 1.
    bool ReadAt(Entry& e, size_t i, MediaFrame& frame) const;
    uint32_t VideoCount(const Entry& e) const;
    void EvictStale(int64_t key);
    // The full-queue rule: drops what may go, then either refuses (returns
    // false, *full set) or hands back the farthest group on the played side,
    // already removed from the map, to be parsed again.
    bool MakeRoom(int64_t key, size_t groupsAtStart, bool& full, std::shared_ptr<Entry>& recycled, bool& forward);
    void ClearAll();

    CLogger1 logger_;
    int32_t sourceType_;
    uint64_t byteLimit_;
    bool evenSpacing_ = false;
    Map gops_;
    typename Map::iterator active_;
    uint64_t buffered_ = 0;
    bool reachedBegin_ = false;
    int64_t lastInsertNs_ = 0;
    SteadyClockNs clock_;
    bool v1Logs_;
};

class CGOPv2FrameQueue : public CGOPFrameQueueBase<CGOPMediaFrameV2> {
public:
    CGOPv2FrameQueue(const CLogger1& ownerLogger, int32_t sourceType, uint64_t byteLimit,
                     SteadyClockNs clock = &SteadyNowNs);
    ~CGOPv2FrameQueue();

    // 0 stored, 1 not stored (duplicate, or refused with *full), or an error.
    int32_t Insert(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, bool* full);
    // A first-generation group converted to the second-generation layout.
    int32_t InsertGOPv1(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool* full);
    void Clear() { ClearAll(); }
};

// Builds the second-generation form of a first-generation group (one video
// track, one audio track unless the header says it has none); false for a
// group without video or frame data, or whose tables do not fit its buffer.
bool ConvertGOPv1ToV2(const wendix::GOPHeaderInfo& header, const uint8_t* payload, wendix::GOPHeaderInfoV2* out,
                      std::vector<uint8_t>* outPayload);

class CGOPv1FrameQueue : public CGOPFrameQueueBase<CGOPMediaFrame> {
public:
    CGOPv1FrameQueue(const log4cplus::Logger& ownerLogger, uint32_t loggerId, int32_t sourceType, uint64_t byteLimit,
                     SteadyClockNs clock = &SteadyNowNs);
    ~CGOPv1FrameQueue();

    int32_t Insert(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool* full);
    bool ReadNextFrame(MediaFrame& frame, bool& needMore);
    bool ReadNextVideoFrame(MediaFrame& frame, bool& needMore);
    bool Seek(int64_t t, bool forward, bool& needMore);
    bool Seek(int64_t t, bool forward);
    // First key <= t <= last time of the last group (gaps count as inside).
    bool Contains(int64_t t);
    void Clear();

private:
    std::shared_ptr<CGOPMediaFrame> NewEntry();

    log4cplus::Logger rootLogger_;
    uint32_t loggerId_;
    std::mutex mutex_;
};

} // namespace zplayer
