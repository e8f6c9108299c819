/*
 * Keeps groups of pictures in a map sorted by start time, with a read position (active_), a byte
 * count (buffered_) and a flag that backward reading has used up the oldest group (reachedBegin_).
 * An insert works out the key, drops a queue that has gone stale, then stores the group, recycles
 * an old entry for it, or replaces the group already held under that key. Reads hand out frames
 * from the active group, move the position on, and report through needMore whether the downloader
 * should fetch more. The first-generation queue wraps these steps in a lock; the shared core and
 * the second-generation methods take none themselves. First-generation groups can also enter the
 * second-generation queue after conversion.
 */
#include "playback/gopframequeue.h"
#include "playback/playbackcodes.h"

#include "core/media/media_stream_connection_interfaces.h"
#include "playbackclient/mediatexts.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>

namespace zplayer {
namespace {


// Distance between two times. The subtraction is done unsigned because the signed difference of
// two far-apart times could overflow.
uint64_t AbsDiff(int64_t a, int64_t b)
{
    return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                 : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

} // namespace

// Default clock of the queues. It is monotonic, so a change of the system time cannot make a queue
// look stale.
int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- shared core ----

template <class Entry>
CGOPFrameQueueBase<Entry>::CGOPFrameQueueBase(const CLogger1& logger, int32_t sourceType, uint64_t byteLimit,
                                              SteadyClockNs clock, bool v1Logs)
    : logger_(logger), sourceType_(sourceType), byteLimit_(byteLimit), active_(gops_.end()),
      clock_(clock ? std::move(clock) : SteadyClockNs(&SteadyNowNs)), v1Logs_(v1Logs)
{
}

// The range runs from the oldest group's key to the last video time of the newest group, not to
// that group's key. An empty queue leaves the two times at their defaults.
template <class Entry> GOPBufferedRange CGOPFrameQueueBase<Entry>::GetBufferedRange() const
{
    GOPBufferedRange r;
    r.bytes = buffered_;
    if (!gops_.empty()) {
        r.first = gops_.begin()->first;
        r.last = gops_.rbegin()->second->LastTime();
    }
    return r;
}

template <class Entry> bool CGOPFrameQueueBase<Entry>::ActiveKey(int64_t* key) const
{
    if (active_ == gops_.end())
        return false;
    *key = active_->first;
    return true;
}

// `counted` is the number of groups still ahead in the reading direction. Below the byte limit
// more is wanted regardless; at the limit, only when fewer than two groups or less than a third of
// the queue lie ahead. With 30 groups, 9 ahead asks for more and 10 does not.
template <class Entry> bool CGOPFrameQueueBase<Entry>::NeedMore(size_t counted) const
{
    return buffered_ < byteLimit_ || counted < 2 || counted < gops_.size() / 3;
}

// The count includes the active group. With the position at the end it is 0, which asks for more.
template <class Entry> bool CGOPFrameQueueBase<Entry>::NeedMoreForward() const
{
    return NeedMore(static_cast<size_t>(std::distance(typename Map::const_iterator(active_), gops_.cend())));
}

// Counts the groups before the active one and leaves the active one out, unlike the forward count.
template <class Entry> bool CGOPFrameQueueBase<Entry>::NeedMoreBackward() const
{
    return NeedMore(static_cast<size_t>(std::distance(gops_.cbegin(), typename Map::const_iterator(active_))));
}

template <class Entry> uint32_t CGOPFrameQueueBase<Entry>::VideoCount(const Entry& e) const
{
    if constexpr (std::is_same_v<Entry, CGOPMediaFrame>)
        return e.Header().videoCount;
    else
        return e.VideoEntryCount();
}

// The group's next index moves past the entry even when the read fails, so a frame that cannot be
// read is not tried again on the next call.
template <class Entry> bool CGOPFrameQueueBase<Entry>::ReadAt(Entry& e, size_t i, MediaFrame& frame) const
{
    int32_t rc;
    if constexpr (std::is_same_v<Entry, CGOPMediaFrame>)
        rc = e.ReadFrame(i, frame, GOP_READ_DECODER);
    else
        rc = e.ReadFrame(i, frame);
    e.SetNextIndex(i + 1);
    return rc == 0;
}

// Hands out the active group's next entry, video or audio. When the group is used up or the entry
// cannot be read, the rest of the group is given up and reading goes on at the first entry of the
// next group that has any. False can therefore mean that the position has moved past an unreadable
// group, not just that the queue has run out.
template <class Entry> bool CGOPFrameQueueBase<Entry>::ReadNextFrame(MediaFrame& frame, bool& needMore)
{
    if (active_ == gops_.end()) {
        needMore = true;
        return false;
    }
    Entry& e = *active_->second;
    if (e.NextIndex() < e.IndexTable().size()) {
        if (ReadAt(e, e.NextIndex(), frame)) {
            needMore = NeedMoreForward();
            return true;
        }
    } else if (v1Logs_) {
        logger_.Info("gop index: %lld, reach last video frame(%d %lld) in queue", (long long)e.FirstTime(),
                     (int)e.IndexTable().size(), (long long)e.LastTime());
    }
    for (;;) {
        ++active_;
        if (active_ == gops_.end()) {
            logger_.Debug("read next frame: reach the end of queue.");
            needMore = true;
            return false;
        }
        Entry& next = *active_->second;
        if (next.IndexTable().empty())
            continue;
        if (v1Logs_)
            logger_.Info("gop index: %lld, read index video frame", (long long)next.FirstTime());
        // Reads entry 0 whatever index the group held, so a group that was partly read before
        // starts again from its beginning.
        if (ReadAt(next, 0, frame)) {
            needMore = NeedMoreForward();
            return true;
        }
        // Step past a group whose key frame cannot be read.
        ++active_;
        needMore = NeedMoreForward();
        return false;
    }
}

// Moves nothing. Once the active group is used up, the mere presence of a following group counts,
// so true does not promise that the next read succeeds.
template <class Entry> bool CGOPFrameQueueBase<Entry>::HasNextFrame(bool& needMore) const
{
    needMore = NeedMoreForward();
    if (active_ == gops_.end())
        return false;
    if (active_->second->NextIndex() < active_->second->IndexTable().size())
        return true;
    return std::next(active_) != gops_.end();
}

// Like ReadNextFrame but passes over entries that are not video. Those entries are lost to later
// reads, because the group's index jumps past them: with audio at 3 and 4 and video at 5, the
// index goes from 3 to 6.
template <class Entry> bool CGOPFrameQueueBase<Entry>::ReadNextVideoFrame(MediaFrame& frame, bool& needMore)
{
    if (active_ == gops_.end()) {
        needMore = true;
        return false;
    }
    Entry& e = *active_->second;
    const auto& table = e.IndexTable();
    for (size_t i = e.NextIndex(); i < table.size(); ++i) {
        if (table[i].kind != 0)
            continue;
        if (ReadAt(e, i, frame)) {
            needMore = NeedMoreForward();
            return true;
        }
        // A video frame that cannot be read ends the group; later pictures in it are not tried.
        break;
    }
    ++active_;
    if (active_ == gops_.end()) {
        logger_.Debug("read next video frame: reach the end of queue.");
        needMore = true;
        return false;
    }
    Entry& next = *active_->second;
    if (v1Logs_)
        logger_.Info("gop index: %lld, read index video frame", (long long)next.FirstTime());
    // Looks at one following group. If that is empty or its first entry cannot be read, the
    // position moves past it and the call returns false, so the caller has to call again to go on.
    if (!next.IndexTable().empty() && ReadAt(next, 0, frame)) {
        needMore = NeedMoreForward();
        return true;
    }
    ++active_;
    needMore = NeedMoreForward();
    return false;
}

// Starts at the group after the active one and skips groups that are empty or whose first entry
// cannot be read. The position moves only on success, so after a failure the same call can be
// repeated once more groups have arrived.
template <class Entry> bool CGOPFrameQueueBase<Entry>::ReadNextKeyFrame(MediaFrame& frame, bool& needMore)
{
    if (active_ == gops_.end()) {
        needMore = true;
        return false;
    }
    for (auto it = std::next(active_); it != gops_.end(); ++it) {
        if (it->second->IndexTable().empty())
            continue;
        if (ReadAt(*it->second, 0, frame)) {
            active_ = it;
            needMore = NeedMoreForward();
            return true;
        }
    }
    needMore = NeedMoreForward();
    return false;
}

template <class Entry> bool CGOPFrameQueueBase<Entry>::HasNextGOP(bool& needMore) const
{
    if (active_ == gops_.end()) {
        needMore = true;
        return false;
    }
    needMore = NeedMoreForward();
    return std::next(active_) != gops_.end();
}

// Tells whether `t` falls within the active group. A group with a single picture has no length of
// its own, so it is taken to last 1000 ms, but to end 1 ms before the next group. One picture at
// 5000 covers 5000 to 6000, or 5000 to 5399 when the next group starts at 5400.
template <class Entry> bool CGOPFrameQueueBase<Entry>::ActiveGOPContains(int64_t t) const
{
    if (active_ == gops_.end())
        return false;
    const Entry& e = *active_->second;
    int64_t end = e.LastTime();
    if (VideoCount(e) == 1) {
        // Near the top of the range the end stays as it is, since adding 1000 would overflow.
        end = e.LastTime() > std::numeric_limits<int64_t>::max() - 1000 ? e.LastTime() : e.LastTime() + 1000;
        const auto next = std::next(active_);
        if (next != gops_.end())
            end = std::min(end, next->first - 1);
    }
    return e.FirstTime() <= t && t <= end;
}

// Reads the active group's key frame and then steps back, so between calls the position names the
// group to be read next. The oldest group has nothing before it to step to, so reachedBegin_
// records that it was used. With groups A, B, C and the position on C, the calls give C, B, A and
// then false.
template <class Entry> bool CGOPFrameQueueBase<Entry>::ReadPreviousKeyFrame(MediaFrame& frame, bool& needMore)
{
    if (gops_.empty()) {
        needMore = true;
        return false;
    }
    // A position past the end means that forward reading ran out, so backward reading begins with
    // the newest group.
    if (active_ == gops_.end())
        active_ = std::prev(gops_.end());
    if (active_ != gops_.begin()) {
        const bool ok = !active_->second->IndexTable().empty() && ReadAt(*active_->second, 0, frame);
        // The step is taken even when the read failed, so one bad group does not block the way
        // back.
        --active_;
        needMore = NeedMoreBackward();
        return ok;
    }
    if (reachedBegin_) {
        logger_.Debug("read previous key frame: no data cuz already reach end of begin.");
        needMore = NeedMoreBackward();
        return false;
    }
    const bool ok = !active_->second->IndexTable().empty() && ReadAt(*active_->second, 0, frame);
    reachedBegin_ = true;
    logger_.Debug("read previous key frame: just reach end of begin.");
    needMore = NeedMoreBackward();
    return ok;
}

// Mirrors ReadPreviousKeyFrame without moving: on the oldest group a key frame is left only while
// reachedBegin_ is unset.
template <class Entry> bool CGOPFrameQueueBase<Entry>::HasPreviousKeyFrame(bool& needMore) const
{
    if (gops_.empty()) {
        needMore = true;
        return false;
    }
    needMore = NeedMoreBackward();
    const auto a = active_ == gops_.end() ? std::prev(gops_.end()) : typename Map::const_iterator(active_);
    return a != gops_.begin() || !reachedBegin_;
}

// Puts the position on the group for `t` and restarts it at its key frame. Between two groups the
// direction decides: with keys 1000 and 3000, a seek to 2000 picks 1000 going forward and 3000
// going backward. When no group fits, the position stays where it was and needMore is set.
template <class Entry> bool CGOPFrameQueueBase<Entry>::Seek(int64_t t, bool forward, bool& needMore)
{
    auto select = [&](typename Map::iterator it) {
        active_ = it;
        // Reading starts again at the group's key frame.
        active_->second->SetNextIndex(0);
        needMore = forward ? NeedMoreForward() : NeedMoreBackward();
        return true;
    };
    const auto found = gops_.lower_bound(t);
    if (found == gops_.end()) {
        // No key is at or after `t`, but the newest group may still reach it: key 3000 with a last
        // video time of 3900 serves a seek to 3500.
        if (!gops_.empty() && gops_.rbegin()->second->LastTime() >= t)
            return select(std::prev(gops_.end()));
        needMore = true;
        return false;
    }
    if (found->first == t)
        return select(found);
    // `t` lies before the oldest group, so the data for it has yet to be fetched.
    if (found == gops_.begin()) {
        needMore = true;
        return false;
    }
    return select(forward ? std::prev(found) : found);
}

// A group with one picture cannot give a rate by itself, so the rate is measured over the groups
// that start within the next 1000 ms. One-picture groups at 0, 200, 400, 600, 800 and 1000 give 5
// pictures over 1000 ms, which is 5 per second. With no other group in that span, the group's own
// rate is returned.
template <class Entry> float CGOPFrameQueueBase<Entry>::GetFrameRate() const
{
    if (active_ == gops_.end())
        return 0;
    const Entry& a = *active_->second;
    if (VideoCount(a) != 1)
        return a.FrameRate();
    const int64_t activeKey = active_->first;
    const int64_t bound = activeKey > std::numeric_limits<int64_t>::max() - 1000 ? activeKey : activeKey + 1000;
    auto l = gops_.upper_bound(bound);
    if (l == gops_.begin())
        return a.FrameRate();
    --l; // the last group whose key is <= active key + 1000
    if (l == active_ || l->first - activeKey <= 0)
        return a.FrameRate();
    uint64_t frames = 0;
    // The last group is left out of the sum because its pictures come after the measured span,
    // which ends at its key.
    for (auto it = typename Map::const_iterator(active_); it != typename Map::const_iterator(l); ++it)
        frames += VideoCount(*it->second);
    return static_cast<float>(frames) * 1000.0f / static_cast<float>(l->first - activeKey);
}

// Empties the queue when the new group has nothing to do with what is held. Both gaps must exceed
// kGOPStaleGapMs: the time since the last insert, and the distance from the new key to its nearest
// neighbour. A slow download that continues the buffered range, or a far group that comes
// promptly, leaves the queue alone.
template <class Entry> void CGOPFrameQueueBase<Entry>::EvictStale(int64_t key)
{
    const int64_t now = clock_();
    const int64_t wallGap = (now - lastInsertNs_) / 1000000;
    // Noted on each call, including those that clear nothing, so the gap is measured from the
    // previous insert.
    lastInsertNs_ = now;
    if (wallGap <= kGOPStaleGapMs || gops_.empty())
        return;
    uint64_t mediaGap = std::numeric_limits<uint64_t>::max();
    const auto after = gops_.lower_bound(key);
    if (after != gops_.end())
        mediaGap = AbsDiff(key, after->first);
    if (after != gops_.begin())
        mediaGap = std::min(mediaGap, AbsDiff(key, std::prev(after)->first));
    if (mediaGap <= uint64_t(kGOPStaleGapMs))
        return;
    logger_.Info("evict stale GOPs: wall=%lldms media_gap=%lldms, clearing %zu GOPs (%.2f MB).", (long long)wallGap,
                 (long long)std::min<uint64_t>(mediaGap, uint64_t(std::numeric_limits<int64_t>::max())), gops_.size(),
                 double(buffered_) / 1048576.0);
    ClearAll();
}

// Erasing the groups invalidates an iterator to any of them, so the position has to be reset along
// with the map. Takes no lock; the caller holds it where there is one.
template <class Entry> void CGOPFrameQueueBase<Entry>::ClearAll()
{
    buffered_ = 0;
    gops_.clear();
    active_ = gops_.end();
    reachedBegin_ = false;
}

// Frees space for a group at `key` once the queue is at its byte limit. Groups on the far side of
// the read position go first, as long as the rest still holds at least the limit; then one more is
// taken out and handed back in `recycled` to be refilled. With a limit of 100, 130 held and groups
// of 20, the loop stops at 110 and the recycled group brings it to 90. When too few groups lie on
// that side, `full` is set and nothing is recycled.
template <class Entry>
bool CGOPFrameQueueBase<Entry>::MakeRoom(int64_t key, size_t groupsAtStart, bool& full,
                                         std::shared_ptr<Entry>& recycled, bool& forward)
{
    // Stepping back from the end needs a group in the map; Insert comes here only with at least
    // kGOPMinimumGroups of them.
    const auto a = active_ == gops_.end() ? std::prev(gops_.end()) : active_;
    // A new group later than the read position means reading forward, so the oldest groups are the
    // ones to give up; otherwise the newest are.
    forward = a->second->FirstTime() < key;
    size_t counted = 0;
    if (forward) {
        for (auto it = gops_.begin(); it != active_ && it != gops_.end();) {
            if (buffered_ < it->second->Capacity() || buffered_ - it->second->Capacity() < byteLimit_)
                break;
            buffered_ -= it->second->Capacity();
            it = gops_.erase(it);
        }
        counted = static_cast<size_t>(std::distance(gops_.begin(), active_));
    } else {
        while (!gops_.empty()) {
            auto last = std::prev(gops_.end());
            if (last == active_)
                break;
            if (buffered_ < last->second->Capacity() || buffered_ - last->second->Capacity() < byteLimit_)
                break;
            buffered_ -= last->second->Capacity();
            gops_.erase(last);
            if (active_ == gops_.end() && gops_.empty())
                break;
        }
        counted = active_ == gops_.end() ? 0 : static_cast<size_t>(std::distance(std::next(active_), gops_.end()));
    }
    // Refuses the new group unless more than a fifth of the queue can be spared: of 50 groups, 10
    // are too few and 11 are enough. Passing this test also means that at least one group lies on
    // that side, so the group taken out below is not the active one.
    if (counted <= groupsAtStart / 5) {
        full = true;
        return false;
    }
    const auto victim = forward ? gops_.begin() : std::prev(gops_.end());
    buffered_ -= std::min<uint64_t>(buffered_, victim->second->Capacity());
    // The reference is taken before the erase, which drops the map's own and would otherwise free
    // the entry.
    recycled = victim->second;
    gops_.erase(victim);
    return true;
}

// The member templates are defined in this source file, so the two entry types have to be
// instantiated here for other sources to link against them.
template class CGOPFrameQueueBase<CGOPMediaFrame>;
template class CGOPFrameQueueBase<CGOPMediaFrameV2>;

// ---- second generation ----

CGOPv2FrameQueue::CGOPv2FrameQueue(const CLogger1& ownerLogger, int32_t sourceType, uint64_t byteLimit,
                                   SteadyClockNs clock)
    : CGOPFrameQueueBase(ownerLogger, sourceType, byteLimit, std::move(clock), false)
{
}

CGOPv2FrameQueue::~CGOPv2FrameQueue()
{
    ClearAll();
}

// Returns 0 when the group was stored or replaced an older copy, 1 when it was an exact duplicate
// or refused as full, and an error code otherwise. `full` may be null; it is set here but not
// cleared, so the caller must start it at false.
int32_t CGOPv2FrameQueue::Insert(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, bool* full)
{
    bool unusedFull = false;
    bool& isFull = full ? *full : unusedFull;
    int64_t key = 0;
    if (!GOPv2Key(header, payload, &key))
        return kInvalidArg;
    // Has to come before the size is noted and the key looked up, as it may empty the map. It
    // follows the key check, so a group without a valid key cannot clear the queue.
    EvictStale(key);
    const size_t groupsAtStart = gops_.size();
    const auto found = gops_.find(key);
    if (found == gops_.end()) {
        const bool wasAtBegin = reachedBegin_;
        reachedBegin_ = false;
        std::shared_ptr<CGOPMediaFrameV2> entry;
        bool forward = true;
        bool recycled = false;
        // Below the minimum number of groups the byte limit is ignored, so very large groups still
        // leave the reader several to work with.
        if (buffered_ < byteLimit_ || gops_.size() < size_t(kGOPMinimumGroups)) {
            try {
                entry = std::make_shared<CGOPMediaFrameV2>();
            } catch (const std::bad_alloc&) {
                return kNoMemory;
            }
        } else {
            if (!MakeRoom(key, groupsAtStart, isFull, entry, forward))
                return 1;
            recycled = true;
        }
        const int32_t rc = entry->CopySample(header, payload, evenSpacing_);
        // On failure nothing enters the map. A recycled entry has already left it along with its
        // bytes, so the count still matches what is held.
        if (rc < 0) {
            logger_.Error("failed to copy GOP frame data: 0x%08x", (unsigned)rc);
            return rc;
        }
        const bool activeWasEnd = active_ == gops_.end();
        const auto [it, inserted] = gops_.emplace(key, entry);
        if (!inserted)
            return kUnexpected;
        // Counted after the copy, since filling the entry may change its capacity.
        buffered_ += entry->Capacity();
        if (activeWasEnd)
            active_ = it;
        // Backward reading had used up the oldest group, and this one now stands before it, so the
        // position moves here to let it go on. A group stored by forward recycling is later than
        // the read position and must not pull it back.
        if (wasAtBegin && it == gops_.begin() && (!recycled || !forward)) {
            logger_.Info("move the active gop (already end of begin) to the new one.");
            active_ = it;
        }
        return 0;
    }

    const auto timeText = zplay::GetTimeFormatter(sourceType_);
    CGOPMediaFrameV2& stored = *found->second;
    // Only the headers are compared; equal ones are taken as the same group without looking at the
    // payload.
    if (std::memcmp(&stored.Header(), &header, sizeof header) == 0) {
        logger_.Debug("ignore duplicate gop: %lld %s: %s", (long long)key, timeText(key),
                      FormatGOPHeaderV2(sourceType_, header, payload));
        return 1;
    }
    // A copy with less payload than the stored one is refused, so a shorter download cannot
    // replace a fuller one.
    if (header.payloadSize < stored.Header().payloadSize) {
        logger_.Warn("invalid duplicate gop: %lld %s: %s", (long long)key, timeText(key),
                     FormatGOPHeaderV2(sourceType_, header, payload));
        return kFailure;
    }
    // A group that is not being read can be overwritten in place. The newest group counts as being
    // read when the position is at the end, because the reader may have just run out of it and can
    // go on in a longer copy.
    if (found != active_ && !(active_ == gops_.end() && std::next(found) == gops_.end())) {
        logger_.Info("replace existed gop: %lld %s: %s", (long long)key, timeText(key),
                     FormatGOPHeaderV2(sourceType_, header, payload));
        buffered_ -= std::min<uint64_t>(buffered_, stored.Capacity());
        const int32_t rc = stored.CopySample(header, payload, evenSpacing_);
        // The old capacity is taken off before the copy and the new one added after it, also on
        // failure, because the entry stays in the map either way.
        buffered_ += stored.Capacity();
        if (rc < 0) {
            logger_.Error("failed to copy GOP frame data: 0x%08x", (unsigned)rc);
            return rc;
        }
        return 0;
    }
    // Also brings a position at the end back to this group, so that frames added to it can be
    // read.
    active_ = found;
    logger_.Info("replace active gop: %lld %s: %s", (long long)key, timeText(key),
                 FormatGOPHeaderV2(sourceType_, header, payload));
    std::shared_ptr<CGOPMediaFrameV2> entry;
    try {
        // A fresh entry is filled beside the stored one, so a failed copy leaves the group being
        // read and its position intact.
        entry = std::make_shared<CGOPMediaFrameV2>();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    const int32_t rc = entry->CopySample(header, payload, evenSpacing_);
    if (rc < 0) {
        logger_.Error("failed to copy GOP frame data: 0x%08x", (unsigned)rc);
        return rc;
    }
    const auto& old = stored.IndexTable();
    size_t next = 0;
    if (!old.empty() && stored.NextIndex() != 0) {
        // Finds the frame the reader had reached by kind and recorded time, since its index may
        // differ in the new copy. The minimum keeps the lookup inside the table when the old group
        // was read to its end.
        const auto& current = old[std::min(stored.NextIndex(), old.size() - 1)];
        const auto& table = entry->IndexTable();
        // Without a match the new copy counts as fully read, and reading goes on at the next
        // group.
        next = table.size();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].kind == current.kind && table[i].recordedTime == current.recordedTime) {
                next = i;
                break;
            }
    }
    entry->SetNextIndex(next);
    // `stored` refers to the old entry, which may be freed once the map holds the new one, so its
    // capacity is taken off first.
    buffered_ -= std::min<uint64_t>(buffered_, stored.Capacity());
    buffered_ += entry->Capacity();
    found->second = entry;
    return 0;
}

// Rewrites a first-generation group as a second-generation one with one video track and at most
// one audio track. The payload gets the track records in front; the order of what follows stays
// the same. The output is written only after the size checks have passed. Running out of memory
// throws, and the caller has to catch it.
bool ConvertGOPv1ToV2(const wendix::GOPHeaderInfo& h, const uint8_t* payload, wendix::GOPHeaderInfoV2* out,
                      std::vector<uint8_t>* outPayload)
{
    // Summed in 64 bits so that large counts cannot wrap and slip past the check. With 40 bytes of
    // codec data, 25 video and 50 audio entries the tables take 40 + 75 * 12 = 940 bytes.
    const uint64_t tables = uint64_t(h.codecDataSize) + (uint64_t(h.videoCount) + h.audioCount) * 12;
    if (!payload || h.videoCount == 0 || tables >= h.bufferSize)
        return false;
    const uint8_t* index = payload + h.codecDataSize;
    uint64_t videoData = 0;
    for (uint32_t k = 0; k < h.videoCount; ++k) {
        wendix::GOPFrameIndexEntry e;
        std::memcpy(&e, index + uint64_t(k) * 12, sizeof e);
        videoData += e.size;
    }
    const uint64_t frameData = h.bufferSize - tables;
    // The sum of the video sizes is the length of a copy below, so it must not exceed the bytes
    // that follow the tables.
    if (videoData > frameData)
        return false;
    const bool audio = h.noAudio == 0;
    // With audio the old payload is kept whole behind records of 44 and 20 bytes. Without it the
    // audio index and data are left out: 40 bytes of codec data, 25 pictures and 100000 bytes of
    // video give 44 + 40 + 300 + 100000 = 100384.
    const uint64_t size = audio ? 44 + 20 + uint64_t(h.bufferSize)
                                : 44 + uint64_t(h.codecDataSize) + uint64_t(h.videoCount) * 12 + videoData;
    if (size > std::numeric_limits<uint32_t>::max())
        return false;
    out->videoStreams = 1;
    out->audioStreams = audio ? 1 : 0;
    out->status = h.status;
    out->payloadSize = static_cast<uint32_t>(size);
    outPayload->assign(size, 0);
    uint8_t* p = outPayload->data();
    wendix::GOPv2VideoRecord v{};
    v.entryCount = h.videoCount;
    std::memcpy(v.fourcc, &h.videoFourcc, 4);
    v.width = h.width;
    v.height = h.height;
    std::memcpy(v.reserved, h.attributes, sizeof v.reserved);
    v.codecConfigSize = h.codecDataSize;
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
    if (audio) {
        wendix::GOPv2AudioRecord a{};
        a.entryCount = h.audioCount;
        std::memcpy(a.fourcc, &h.audioFourcc, 4);
        a.sampleRate = h.sampleRate;
        a.bitsPerSample = h.bitsPerSample;
        a.channels = h.channels;
        std::memcpy(p, &a, sizeof a);
        p += sizeof a;
        // Codec data, video index, audio index, video data, audio data: the
        // first-generation payload in the same order.
        std::memcpy(p, payload, h.bufferSize);
    } else {
        const uint64_t head = uint64_t(h.codecDataSize) + uint64_t(h.videoCount) * 12;
        std::memcpy(p, payload, head);
        // The source offset counts the audio index and the target offset does not, which closes
        // the gap that a header with audio entries but no audio would leave.
        std::memcpy(p + head, payload + tables, videoData);
    }
    return true;
}

// The converted payload lives until this call returns, so an entry must not keep pointers into it.
int32_t CGOPv2FrameQueue::InsertGOPv1(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool* full)
{
    wendix::GOPHeaderInfoV2 h2{};
    std::vector<uint8_t> p2;
    try {
        if (!ConvertGOPv1ToV2(header, payload, &h2, &p2))
            return kInvalidArg;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return Insert(h2, p2.data(), full);
}

// ---- first generation ----

CGOPv1FrameQueue::CGOPv1FrameQueue(const log4cplus::Logger& ownerLogger, uint32_t loggerId, int32_t sourceType,
                                   uint64_t byteLimit, SteadyClockNs clock)
    : CGOPFrameQueueBase(CLogger1(ownerLogger, loggerId), sourceType, byteLimit, std::move(clock), true),
      rootLogger_(ownerLogger), loggerId_(loggerId)
{
}

CGOPv1FrameQueue::~CGOPv1FrameQueue()
{
    Clear();
}

std::shared_ptr<CGOPMediaFrame> CGOPv1FrameQueue::NewEntry()
{
    return CGOPMediaFrame::Create(rootLogger_, loggerId_);
}

// Same course as the second-generation insert, but under the lock, and with the video count
// deciding whether a copy may replace the stored one. A copy with an equal count does replace it,
// which lets a later download complete a group that came with an unfinished frame.
int32_t CGOPv1FrameQueue::Insert(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool* full)
{
    std::lock_guard lock(mutex_);
    bool unusedFull = false;
    bool& isFull = full ? *full : unusedFull;
    int64_t key = 0;
    if (!GOPv1Key(header, payload, &key))
        return kInvalidArg;
    EvictStale(key);
    const size_t groupsAtStart = gops_.size();
    auto parseFailed = [&](int32_t rc) {
        if (rc == kGOPIncompleteSample)
            logger_.Info("%lld failed to replace GOP data in queue, download more later: 0x%08x", (long long)key,
                         (unsigned)rc);
        logger_.Error(" %lld failed to copy GOP frame data: 0x%08x", (long long)key, (unsigned)rc);
        return rc;
    };
    const auto found = gops_.find(key);
    if (found == gops_.end()) {
        logger_.Info("Insert new GOP data to queue, index : %lld, incoming GOP buffer size, %d, GOP Status = %d",
                     (long long)key, (int)header.bufferSize, (int)header.status);
        const bool wasAtBegin = reachedBegin_;
        reachedBegin_ = false;
        std::shared_ptr<CGOPMediaFrame> entry;
        bool forward = true;
        bool recycled = false;
        if (buffered_ < byteLimit_ || gops_.size() < size_t(kGOPMinimumGroups)) {
            entry = NewEntry();
            if (!entry)
                return kNoMemory;
        } else {
            if (!MakeRoom(key, groupsAtStart, isFull, entry, forward))
                return 1;
            recycled = true;
        }
        const int32_t rc = entry->CopySample(header, payload, evenSpacing_);
        if (rc < 0)
            return parseFailed(rc);
        // A result of 1 is logged as an incomplete video frame but is no failure: the group is
        // stored and Insert returns 0.
        if (rc == 1)
            logger_.Info(recycled ? "%lld merge GOP data to queue, incomplete video frame found, download more later"
                                  : "%lld replaced GOP data to queue, incomplete video frame found, download more "
                                    "later",
                         (long long)key);
        const bool activeWasEnd = active_ == gops_.end();
        const auto [it, inserted] = gops_.emplace(key, entry);
        if (!inserted)
            return kUnexpected;
        buffered_ += entry->Capacity();
        if (activeWasEnd)
            active_ = it;
        if (wasAtBegin && it == gops_.begin() && (!recycled || !forward)) {
            logger_.Info("move the active gop (already end of begin) to the new one.");
            active_ = it;
        }
        return 0;
    }

    const auto timeText = zplay::GetTimeFormatter(sourceType_);
    CGOPMediaFrame& stored = *found->second;
    logger_.Info("Not empty queue, index : %lld, current GOP size %d,incoming GOP buffer size, %d", (long long)key,
                 (int)stored.Header().bufferSize, (int)header.bufferSize);
    if (header.videoCount < stored.Header().videoCount) {
        logger_.Warn("invalid duplicate gop: %lld %s: %s", (long long)key, timeText(key),
                     FormatGOPHeader(sourceType_, header, payload));
        return kFailure;
    }
    if (found != active_ && !(active_ == gops_.end() && std::next(found) == gops_.end())) {
        logger_.Info("Not empty queue, index : %lld,  incoming to none active GOP buffer szie = %d", (long long)key,
                     (int)header.bufferSize);
        logger_.Info("replace existed gop: %lld %s: %s", (long long)key, timeText(key),
                     FormatGOPHeader(sourceType_, header, payload));
        buffered_ -= std::min<uint64_t>(buffered_, stored.Capacity());
        const int32_t rc = stored.CopySample(header, payload, evenSpacing_);
        buffered_ += stored.Capacity();
        if (rc < 0)
            return parseFailed(rc);
        if (rc == 1)
            logger_.Info("%lld replaced GOP data in queue, incomplete video frame found, download more later",
                         (long long)key);
        return 0;
    }
    active_ = found;
    logger_.Info("replace active gop: %lld %s: %s", (long long)key, timeText(key),
                 FormatGOPHeader(sourceType_, header, payload));
    std::shared_ptr<CGOPMediaFrame> entry = NewEntry();
    if (!entry)
        return kNoMemory;
    const int32_t rc = entry->CopySample(header, payload, evenSpacing_);
    if (rc < 0)
        return parseFailed(rc);
    if (rc == 1)
        logger_.Info("%lld replaced GOP data in queue, incomplete video frame found, download more later",
                     (long long)key);
    // Carries the read position over from the old entry. If that fails it is only logged, and the
    // new copy still takes the old one's place.
    if (entry->SyncReadPosition(stored))
        logger_.Info(" %lld GOP sync. sucess", (long long)key);
    else
        logger_.Warn(" %lld GOP sync. error", (long long)key);
    buffered_ -= std::min<uint64_t>(buffered_, stored.Capacity());
    buffered_ += entry->Capacity();
    found->second = entry;
    return 0;
}

// The core takes no lock, so this wrapper holds it for the whole read; an insert on another thread
// cannot erase or replace the active group meanwhile.
bool CGOPv1FrameQueue::ReadNextFrame(MediaFrame& frame, bool& needMore)
{
    std::lock_guard lock(mutex_);
    return CGOPFrameQueueBase::ReadNextFrame(frame, needMore);
}

bool CGOPv1FrameQueue::ReadNextVideoFrame(MediaFrame& frame, bool& needMore)
{
    std::lock_guard lock(mutex_);
    return CGOPFrameQueueBase::ReadNextVideoFrame(frame, needMore);
}

bool CGOPv1FrameQueue::Seek(int64_t t, bool forward, bool& needMore)
{
    std::lock_guard lock(mutex_);
    return CGOPFrameQueueBase::Seek(t, forward, needMore);
}

// Takes no lock itself, because the overload it calls does.
bool CGOPv1FrameQueue::Seek(int64_t t, bool forward)
{
    bool needMore = false;
    return Seek(t, forward, needMore);
}

// Tests the span of the whole queue, so a time in a gap between two groups counts as contained.
// Seek finds a group for such a time in either direction, provided that the queue has not changed
// in between.
bool CGOPv1FrameQueue::Contains(int64_t t)
{
    std::lock_guard lock(mutex_);
    if (gops_.empty())
        return false;
    return gops_.begin()->first <= t && t <= gops_.rbegin()->second->LastTime();
}

// Also forgets the time of the last insert. The next insert then sees a large gap, which has no
// effect because the queue is empty.
void CGOPv1FrameQueue::Clear()
{
    std::lock_guard lock(mutex_);
    ClearAll();
    lastInsertNs_ = 0;
}

} // namespace zplayer
