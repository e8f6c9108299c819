/*
 * Turns a received group of pictures, in the first or second wire layout, into one time-ordered
 * table of video and audio items plus a private copy of its bytes. CopySample first checks that
 * the counts and sizes in the header and tables add up to the buffer size, because the later table
 * code reads without further bounds checks. It then works out offsets in wire order, merges the
 * runs by presentation time and copies the data. ReadFrame serves items by table position without
 * moving the read index, which ReadVideoFramesBefore, SyncReadPosition and the owner set. Nothing
 * here locks, so the owner must serialise calls on one object.
 */
#include "playback/gopmediaframe.h"
#include "playback/playbackcodes.h"

#include "core/media/fourcc.h"
#include "core/media/groupfourcc.h"
#include "player/mediaframe.h"

#include <zcom/result_codes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace zplayer {
namespace {

// Entries lie back to back in the payload, so entry k starts k * kEntry bytes into its table. The
// constant is 64-bit, which keeps products with 32-bit counts from wrapping.
constexpr uint64_t kEntry = sizeof(wendix::GOPFrameIndexEntry);

// Copies the entry out because the payload gives no alignment for it. The caller must already know
// that kEntry bytes are readable at p.
wendix::GOPFrameIndexEntry EntryAt(const uint8_t* p)
{
    wendix::GOPFrameIndexEntry e;
    std::memcpy(&e, p, sizeof e);
    return e;
}

template <class R> R RecordAt(const uint8_t* p)
{
    R r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// Clamps a 64-bit sum for the %u in the messages: a computed size above 4294967295 prints as
// 4294967295 instead of a small wrapped number.
uint32_t PrintableSize(uint64_t v)
{
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(v);
}

void PrintSizeMismatch(uint32_t headerSize, uint64_t computed)
{
    std::printf("incorrect gop sample: hdr.buffer_size %u != payload size %u\n", headerSize, PrintableSize(computed));
    std::fflush(stdout);
}

// Merges two runs that are each kept in their own order: on equal times the
// item of the first run comes first.
template <class Item> void MergeRuns(std::vector<Item>& items, size_t middle)
{
    // Only the heads of the runs are compared, so neither run needs to be sorted and B-frames keep
    // decode order. Video 0, 80, 40 with audio 20, 60 gives 0, 20, 60, 80, 40. The caller must
    // keep middle within items.size().
    std::vector<Item> out;
    out.reserve(items.size());
    size_t a = 0, b = middle;
    while (a < middle && b < items.size()) {
        if (items[b].presentationTime < items[a].presentationTime)
            out.push_back(items[b++]);
        else
            out.push_back(items[a++]);
    }
    // One run is used up by now, so at most one of these two inserts adds anything.
    out.insert(out.end(), items.begin() + a, items.begin() + middle);
    out.insert(out.end(), items.begin() + b, items.end());
    items.swap(out);
}

// The video frames ahead of the first frame not presented before t, in
// table (decode) order (a frame that fails to read is left out); the read
// position moves to that frame. Every one of them is presented before t.
// With B-frames a frame presented before t may come after a later-presented
// reference in the table: it stays to be read after that reference, in
// decode order, so the decoder never takes it ahead of a frame it refers to.
template <class Item, class Read>
std::vector<MediaFrame> VideoFramesBefore(const std::vector<Item>& table, int64_t t, size_t& next, Read read)
{
    // When no item reaches t, the position ends one past the table, which means the whole group
    // counts as read.
    next = table.size();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].presentationTime >= t) {
            // The first item at or after t may be audio as well as video. With video 0, 120, 40
            // and t = 100 the scan stops at index 1: frame 0 is returned, and 40 is read later,
            // after 120.
            next = i;
            break;
        }
    std::vector<MediaFrame> frames;
    for (size_t i = 0; i < next; ++i) {
        // Audio ahead of the target is not returned, and the read position has already passed it,
        // so a forward read from there does not deliver it either.
        if (table[i].kind != 0)
            continue;
        MediaFrame f;
        if (read(i, f) == 0)
            frames.push_back(std::move(f));
    }
    return frames;
}

// Timing figures of a run of video times; the rate divides by `count`.
struct Timing {
    int64_t first = 0, last = 0, duration = 0, interval = 0;
    float rate = 0;
    uint64_t byteRate = 0;
};
Timing TimingOf(int64_t first, int64_t last, uint32_t count, uint32_t payloadSize)
{
    // The interval divides by the gaps between frames, the rate uses the frames themselves. For 25
    // frames from 0 to 960 ms the interval is 960 / 24 = 40 ms and the rate 25 * 1000 / 960, about
    // 26.04. One frame, or equal first and last times, leaves the rate at 0.
    Timing t;
    t.first = first;
    t.last = last;
    // Peer times may be anything: compute in unsigned arithmetic, no overflow.
    t.duration = static_cast<int64_t>(static_cast<uint64_t>(last) - static_cast<uint64_t>(first));
    if (count > 1)
        t.interval = t.duration / static_cast<int64_t>(count - 1);
    if (t.duration != 0) {
        t.rate = static_cast<float>(count) * 1000.0f / static_cast<float>(t.duration);
        const float bytes = static_cast<float>(payloadSize) * 1000.0f / static_cast<float>(t.duration);
        // A last time before the first makes this negative, and converting a negative float to an
        // unsigned type is undefined, so it becomes 0.
        t.byteRate = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    }
    return t;
}

} // namespace

int64_t GOPWallClockMs()
{
    using namespace std::chrono;
    // Truncates to whole seconds before scaling, so the result can lag the real clock by up to 999
    // ms: 1234567 ms comes back as 1234000.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() * 1000;
}

// The first layout is codec data, video entries, audio entries, then frame data in the same order.
// indexInside says only that the entries can be read; ok says that all the sizes add up exactly.
// Codec data of 30 bytes and two frames of 500 and 100 bytes need a bufferSize of 630 + 2 *
// kEntry.
GOPv1Layout CheckGOPv1Layout(const wendix::GOPHeaderInfo& h, const uint8_t* payload)
{
    GOPv1Layout l;
    // Widened before adding, because counts and sizes come from the sender and a 32-bit sum could
    // wrap to a small value that passes the test below.
    l.tablesEnd = uint64_t(h.codecDataSize) + (uint64_t(h.videoCount) + h.audioCount) * kEntry;
    l.computed = l.tablesEnd;
    if (!payload || l.tablesEnd > h.bufferSize)
        return l;
    l.indexInside = true;
    const uint8_t* index = payload + h.codecDataSize;
    const uint64_t n = uint64_t(h.videoCount) + h.audioCount;
    for (uint64_t i = 0; i < n; ++i)
        l.computed += EntryAt(index + i * kEntry).size;
    l.ok = l.computed == h.bufferSize;
    return l;
}

// Walks the second layout: all video records, all audio records, then each video stream's codec
// config followed by its entries, then each audio stream's entries, then the frame data. pos
// tracks the tables and frames sums the data sizes. dataStart is set only when the whole walk
// fits.
GOPv2Layout CheckGOPv2Layout(const wendix::GOPHeaderInfoV2& h, const uint8_t* payload)
{
    GOPv2Layout l;
    const uint64_t size = h.payloadSize;
    uint64_t pos = uint64_t(h.videoStreams) * sizeof(wendix::GOPv2VideoRecord) +
                   uint64_t(h.audioStreams) * sizeof(wendix::GOPv2AudioRecord);
    l.computed = pos;
    if (!payload || pos > size)
        return l;
    const uint8_t* audioRecords = payload + size_t(h.videoStreams) * sizeof(wendix::GOPv2VideoRecord);
    uint64_t frames = 0;
    // Checks that a run of entries fits before reading it. On refusal pos stays where it was, so
    // the caller can still add the claimed run to the size it reports.
    auto addEntries = [&](uint32_t count) {
        const uint64_t end = pos + uint64_t(count) * kEntry;
        if (end > size)
            return false;
        for (uint32_t k = 0; k < count; ++k)
            frames += EntryAt(payload + pos + uint64_t(k) * kEntry).size;
        pos = end;
        return true;
    };
    for (uint32_t i = 0; i < h.videoStreams; ++i) {
        const auto r = RecordAt<wendix::GOPv2VideoRecord>(payload + size_t(i) * sizeof(wendix::GOPv2VideoRecord));
        pos += r.codecConfigSize;
        if (pos > size || !addEntries(r.entryCount)) {
            // The walk stops here, so this total covers only the streams seen so far. It serves
            // the mismatch message; ok stays unset.
            l.computed = pos + uint64_t(r.entryCount) * kEntry + frames;
            return l;
        }
    }
    for (uint32_t i = 0; i < h.audioStreams; ++i) {
        const auto r = RecordAt<wendix::GOPv2AudioRecord>(audioRecords + size_t(i) * sizeof(wendix::GOPv2AudioRecord));
        if (!addEntries(r.entryCount)) {
            l.computed = pos + uint64_t(r.entryCount) * kEntry + frames;
            return l;
        }
    }
    l.dataStart = pos;
    l.computed = pos + frames;
    l.ok = l.computed == size;
    return l;
}

bool GOPv1Key(const wendix::GOPHeaderInfo& h, const uint8_t* payload, int64_t* key)
{
    // Checks only that the first entry lies inside the buffer, not the whole layout. A key from
    // here therefore does not mean that CopySample will accept the group.
    if (!payload || h.videoCount == 0 || uint64_t(h.codecDataSize) + kEntry > h.bufferSize)
        return false;
    *key = EntryAt(payload + h.codecDataSize).time;
    return true;
}

bool GOPv2Key(const wendix::GOPHeaderInfoV2& h, const uint8_t* payload, int64_t* key)
{
    const uint64_t records = uint64_t(h.videoStreams) * sizeof(wendix::GOPv2VideoRecord) +
                             uint64_t(h.audioStreams) * sizeof(wendix::GOPv2AudioRecord);
    if (!payload || h.videoStreams == 0 || records > h.payloadSize)
        return false;
    const auto r = RecordAt<wendix::GOPv2VideoRecord>(payload);
    // The entries of the first video stream follow all records and that stream's own codec config,
    // so the config size must be added to reach the key frame's entry.
    const uint64_t at = records + r.codecConfigSize;
    if (r.entryCount == 0 || at + kEntry > h.payloadSize)
        return false;
    *key = EntryAt(payload + at).time;
    return true;
}

// ---- CGOPMediaFrame ----

CGOPMediaFrame::CGOPMediaFrame(const log4cplus::Logger& logger, uint32_t loggerId) : logger_(logger, loggerId) {}

// Turns an allocation failure into a null pointer, which the caller has to test for.
std::shared_ptr<CGOPMediaFrame> CGOPMediaFrame::Create(const log4cplus::Logger& logger, uint32_t loggerId)
{
    try {
        return std::make_shared<CGOPMediaFrame>(logger, loggerId);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int64_t CGOPMediaFrame::Key() const
{
    // Uses the recorded time, so spacing the video times evenly does not change the key. After
    // Reset the table is empty and the fallback gives 0.
    return index_table_.empty() ? firstVideoTime_ : index_table_.front().recordedTime;
}

int32_t CGOPMediaFrame::CopySample(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool evenVideoTimes)
{
    return CopySample(header, payload, evenVideoTimes, GOPWallClockMs());
}

int32_t CGOPMediaFrame::CopySample(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool evenVideoTimes,
                                   int64_t nowMs)
{
    const GOPv1Layout layout = CheckGOPv1Layout(header, payload);
    if (!layout.indexInside) {
        // The last video entry's time cannot be read either: the size rule
        // refuses the group before anything else looks at it.
        PrintSizeMismatch(header.bufferSize, layout.computed);
        return kGOPIncompleteSample;
    }
    if (header.videoCount > 0) {
        // Reading this entry needs the indexInside check above. The subtraction is unsigned
        // because the sender's time can be any 64-bit value and a signed difference could
        // overflow.
        const int64_t last = EntryAt(payload + header.codecDataSize + uint64_t(header.videoCount - 1) * kEntry).time;
        const int64_t age = static_cast<int64_t>(static_cast<uint64_t>(nowMs) - static_cast<uint64_t>(last));
        // A group whose last picture is this recent may still be being written, so its pictures
        // are tested one by one. That path can return 1 for a shortened group, and it ignores
        // evenVideoTimes.
        if (age < kInstancePlaybackWindowMs)
            return CopyInstancePlaybackSample(header, payload);
    }
    if (!layout.ok) {
        PrintSizeMismatch(header.bufferSize, layout.computed);
        return kGOPIncompleteSample;
    }
    // The table is read from the caller's payload, so it can be built before the copy. If the copy
    // then fails, CopyPayload resets the entry and no table is left without its buffer.
    BuildTable(header, payload, evenVideoTimes, header.videoCount);
    if (!CopyPayload(payload, header.bufferSize, false))
        return kNoMemory;
    return 0;
}

// Reads entries unchecked, so both callers test layout.ok first. acceptedVideo decides which entry
// gives the last time and whether evening applies; the table still receives every entry, and the
// caller cuts it afterwards.
void CGOPMediaFrame::BuildTable(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool evenVideoTimes,
                                uint32_t acceptedVideo)
{
    const uint32_t v = header.videoCount, a = header.audioCount;
    header_ = header;
    const uint8_t* index = payload + header.codecDataSize;
    Timing t;
    if (v > 0) {
        const int64_t first = EntryAt(index).time;
        const int64_t last = EntryAt(index + uint64_t(acceptedVideo > 0 ? acceptedVideo - 1 : 0) * kEntry).time;
        t = TimingOf(first, last, v, header.bufferSize);
    }
    firstVideoTime_ = t.first;
    lastVideoTime_ = t.last;
    videoDuration_ = t.duration;
    videoInterval_ = t.interval;
    frameRate_ = t.rate;
    byteRate_ = t.byteRate;

    index_table_.resize(size_t(v) + a);
    // Offsets count from the start of the payload, since this class keeps the codec data and
    // tables in its buffer too. Frame data lies in entry order, so offsets must be summed before
    // the merge reorders the items.
    uint64_t offset = uint64_t(header.codecDataSize) + (uint64_t(v) + a) * kEntry;
    const bool even = evenVideoTimes && acceptedVideo == v;
    for (uint32_t k = 0; k < v; ++k) {
        const auto e = EntryAt(index + uint64_t(k) * kEntry);
        IndexItem& item = index_table_[k];
        item.kind = 0;
        item.recordedTime = e.time;
        // Item k gets first + k * interval, but the last keeps its recorded time because the
        // interval is rounded down. Four frames from 0 to 100 have an interval of 33 and become 0,
        // 33, 66, 100. recordedTime stays as sent, for SyncReadPosition.
        item.presentationTime = (even && !(v > 1 && k == v - 1))
                                    ? static_cast<int64_t>(static_cast<uint64_t>(t.first) +
                                                           static_cast<uint64_t>(k) * static_cast<uint64_t>(t.interval))
                                    : e.time;
        item.offset = static_cast<uint32_t>(offset);
        item.size = e.size;
        offset += e.size;
    }
    videoInfo_ = MediaFrameInfo();
    if (v > 0)
        GetGOPVideoFrameInfo(header, payload, &videoInfo_);
    for (uint32_t k = 0; k < a; ++k) {
        const auto e = EntryAt(index + (uint64_t(v) + k) * kEntry);
        IndexItem& item = index_table_[size_t(v) + k];
        item.kind = 1;
        item.recordedTime = item.presentationTime = e.time;
        item.offset = static_cast<uint32_t>(offset);
        item.size = e.size;
        offset += e.size;
    }
    audioInfo_ = MediaFrameInfo();
    if (a > 0)
        GetGOPAudioFrameInfo(header, &audioInfo_);
    // Video is the first run, so a picture comes before audio of the same time.
    MergeRuns(index_table_, v);
    videoParser_ = v > 0 ? GetGOPPayloadParser(header.videoFourcc) : nullptr;
    audioParser_ = a > 0 ? GetGOPPayloadParser(header.audioFourcc) : nullptr;
}

// Reuses the buffer when it is large enough. With shrink set, one more than 4096 bytes too large
// is replaced as well: for 10000 needed bytes a capacity of 14096 stays and 14097 goes.
bool CGOPMediaFrame::CopyPayload(const uint8_t* payload, uint32_t size, bool shrink)
{
    const uint64_t needed = GOPBufferCapacity(size);
    if (capacity_ < needed || (shrink && capacity_ > needed + 4096)) {
        // The old buffer is freed before the new one is requested, so the two are never held
        // together. Its contents are about to be overwritten anyway.
        buffer_.reset();
        capacity_ = 0;
        buffer_.reset(new (std::nothrow) uint8_t[needed > 0 ? needed : 1]);
        if (!buffer_) {
            Reset();
            return false;
        }
        capacity_ = static_cast<uint32_t>(needed);
    }
    if (size > 0)
        std::memcpy(buffer_.get(), payload, size);
    payloadSize_ = size;
    // A new copy starts unread, so SyncReadPosition has to run after this point or its result is
    // lost.
    next_index_ = 0;
    return true;
}

// Handles a group that may still be growing: counts the usable pictures, checks the sizes, builds
// the table and cuts it after the last usable picture. Needs at least one video entry and tables
// inside the buffer, both checked by CopySample. Returns 0 for a whole group, 1 for a shortened
// one.
int32_t CGOPMediaFrame::CopyInstancePlaybackSample(const wendix::GOPHeaderInfo& header, const uint8_t* payload)
{
    const uint32_t v = header.videoCount;
    const uint8_t* index = payload + header.codecDataSize;
    const uint64_t tablesEnd = uint64_t(header.codecDataSize) + (uint64_t(v) + header.audioCount) * kEntry;
    const int64_t key = EntryAt(index).time;
    uint32_t accepted = 0;
    if (IsGroupH26xFourcc(header.videoFourcc)) {
        static const uint8_t kStart[4] = {0, 0, 0, 1};
        uint32_t n = 0;
        uint64_t offset = tablesEnd;
        // Counts the leading frames that begin with a start code and stops at the first that does
        // not. Each offset is the sum of the sizes before it.
        for (uint32_t k = 0; k < v; ++k) {
            const uint32_t size = EntryAt(index + uint64_t(k) * kEntry).size;
            // A frame being written may be cut anywhere: test only bytes that
            // lie inside the buffer.
            if (size < 4 || offset + size > header.bufferSize || std::memcmp(payload + offset, kStart, 4) != 0)
                break;
            ++n;
            offset += size;
        }
        // With default status, up to two untested frames at the end are tolerated. For v = 25, n =
        // 23 accepts all 25, while n = 22 falls to the other branch and accepts 21.
        if (header.status == wendix::GHS_DEFAULT && uint64_t(n) + 2 >= v) {
            logger_.Info("gop index: %lld, instance playback complete gop video frame(%d).", (long long)key, (int)n);
            accepted = v;
        } else {
            // Only the first four bytes of each frame were tested, so the last one that passed may
            // still lack its tail and is given up. A single passing frame thus leaves none, and
            // the group is refused.
            accepted = n > 0 ? n - 1 : 0;
        }
        if (accepted == 0) {
            logger_.Error("gop index: %lld, instance playback no h26x video data pass payload test.", (long long)key);
            return kGOPIncompleteSample;
        }
    } else if (IsGroupJpegFourcc(header.videoFourcc)) {
        const uint32_t size = EntryAt(index).size;
        const uint8_t* f = payload + tablesEnd;
        // The size and bounds tests must come first, since the byte tests read both ends of the
        // picture. FF D8 and FF D9 are the JPEG start and end markers, so a picture cut short
        // fails.
        if (size < 4 || tablesEnd + size > header.bufferSize || f[0] != 0xFF || f[1] != 0xD8 || f[size - 2] != 0xFF ||
            f[size - 1] != 0xD9) {
            logger_.Error("gop index: %lld, instance playback copy incorrect MJPRG video data.", (long long)key);
            return kGOPIncompleteSample;
        }
        // Only the first picture was tested, so only it is accepted; with more in the group, later
        // items are cut below.
        accepted = 1;
    } else {
        logger_.Error("gop index: %lld, instance playback no h26x video data pass payload test.", (long long)key);
        return kGOPIncompleteSample;
    }
    const int64_t lastAccepted = EntryAt(index + uint64_t(accepted - 1) * kEntry).time;
    const int64_t lastVideo = EntryAt(index + uint64_t(v - 1) * kEntry).time;
    logger_.Info("gop index: %lld, instance playback copy effective video number = %d(%d), last timestamp: "
                 "%lld(%lld).",
                 (long long)key, (int)accepted, (int)v, (long long)lastAccepted, (long long)lastVideo);
    // The sizes must add up here too. This compares the tables with the header and says nothing
    // about whether the frame bytes have been written, which is why the picture tests above exist.
    const GOPv1Layout layout = CheckGOPv1Layout(header, payload);
    if (!layout.ok) {
        logger_.Error("incorrect gop sample: hdr.buffer_size %u != payload size %u", header.bufferSize,
                      PrintableSize(layout.computed));
        return kGOPIncompleteSample;
    }
    BuildTable(header, payload, false, accepted);
    int32_t result = 0;
    if (accepted < v) {
        // Cuts at the first item later than the last accepted picture, audio included. With video
        // 0, 40, 80, audio 20, 60 and two accepted pictures, 0, 20, 40 remain. The whole payload
        // is still copied, so the offsets of the kept items stay valid.
        const auto cut = std::find_if(index_table_.begin(), index_table_.end(),
                                      [&](const IndexItem& i) { return i.presentationTime > lastAccepted; });
        if (cut != index_table_.end()) {
            index_table_.erase(cut, index_table_.end());
            result = 1;
        }
    }
    if (!CopyPayload(payload, header.bufferSize, true))
        return kNoMemory;
    return result;
}

// Carries the reading position from an older copy of the group into this one. It matches recorded
// times, not indexes, because a fuller copy can have more items merged in between. On false the
// position is 0.
bool CGOPMediaFrame::SyncReadPosition(const CGOPMediaFrame& old)
{
    if (index_table_.empty()) {
        logger_.Error("this->index_table_ is empty in SyncReadPosition");
        next_index_ = 0;
        return false;
    }
    const long long key = (long long)index_table_.front().recordedTime;
    if (old.index_table_.empty() || old.next_index_ == 0) {
        next_index_ = 0;
        logger_.Info("gop index: %lld, sync. position. index = %d", key, 0);
        return true;
    }
    if (old.next_index_ > old.index_table_.size()) {
        logger_.Error("gop.next_index_(%zu) > gop.index_table_.size(%zu)", old.next_index_, old.index_table_.size());
        next_index_ = 0;
        return false;
    }
    // A fully read old copy has no next item, so its last one is the mark: with 5 items and
    // next_index_ 5, index 4 is used.
    const size_t at = old.next_index_ == old.index_table_.size() ? old.index_table_.size() - 1 : old.next_index_;
    const int64_t target = old.index_table_[at].recordedTime;
    for (size_t i = 0; i < index_table_.size(); ++i) {
        if (index_table_[i].recordedTime == target) {
            logger_.Info("gop index: %lld, current timestamp: %lld, sync. position sucess. index = %d(%d)", key,
                         (long long)target, (int)i, (int)old.next_index_);
            next_index_ = i;
            return true;
        }
        // The wanted item is missing here, so reading goes on at the first later one: target 40
        // among 0, 20, 60 gives index 2.
        if (index_table_[i].recordedTime > target) {
            logger_.Info("gop index: %lld, current timestamp: %lld, sync. position fail move to next index. index = "
                         "%d(%d)",
                         key, (long long)target, (int)i, (int)old.next_index_);
            next_index_ = i;
            return true;
        }
    }
    next_index_ = 0;
    logger_.Error("gop index: %lld, sync. position fail. old index = %d, old timestamp = %lld", key,
                  (int)old.next_index_, (long long)target);
    return false;
}

// Builds item `position` either for the decoder (frame data alone, passed through the codec's
// parser) or as a maker frame (header, extension and data in one block). It leaves next_index_
// alone, so the caller advances it. Use `out` only when the result is 0, since the parser can
// refuse a frame already assigned.
int32_t CGOPMediaFrame::ReadFrame(size_t position, MediaFrame& out, int32_t form) const
{
    if (position >= index_table_.size())
        return kInvalidArg;
    const IndexItem& item = index_table_[position];
    if (item.kind > 1)
        return kUnexpected;
    if (uint64_t(item.offset) + item.size > payloadSize_)
        return kUnexpected;
    const bool video = item.kind == 0;
    if (form == GOP_READ_DECODER) {
        MediaFrameInfo info = video ? videoInfo_ : audioInfo_;
        info.keyFrame = (video && position == 0) ? 1u : 0u;
        info.timestamp = item.presentationTime;
        info.payloadSize = static_cast<int32_t>(item.size);
        // The frame data carries no extension of its own.
        info.extensionSize = 0;
        if (out.Assign(info, buffer_.get() + item.offset) < 0)
            return kNoMemory;
        const GOPPayloadParser parser = video ? videoParser_ : audioParser_;
        if (parser && !parser(out))
            return kFailure;
        return 0;
    }
    if (form != GOP_READ_MAKER_FRAME)
        return kFailure;
    wendix::FrameHeader h{};
    std::memcpy(h.extra, header_.attributes, sizeof h.extra);
    h.timestamp = item.presentationTime;
    std::vector<uint8_t> bytes;
    if (video) {
        h.fourcc = header_.videoFourcc;
        h.keyFrame = position == 0 ? 1u : 0u;
        h.width = header_.width;
        h.height = header_.height;
        h.extensionSize = header_.codecDataSize;
        // payloadSize includes the extension: codec data of 40 bytes and a picture of 1000 give
        // extensionSize 40 and payloadSize 1040. The audio branch counts its description the same
        // way.
        h.payloadSize = header_.codecDataSize + item.size;
    } else {
        h.fourcc = header_.audioFourcc;
        h.extensionSize = sizeof(wendix::AudioDescription);
        h.payloadSize = item.size + sizeof(wendix::AudioDescription);
    }
    const uint64_t total = sizeof h + uint64_t(h.payloadSize);
    // The total is stored below in a signed 32-bit field, so anything larger is refused before
    // memory is requested.
    if (total > uint64_t(std::numeric_limits<int32_t>::max()))
        return kFailure;
    try {
        bytes.resize(total);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    std::memcpy(bytes.data(), &h, sizeof h);
    uint8_t* p = bytes.data() + sizeof h;
    if (video) {
        // The codec data sits at the very start of the buffer because the first layout is copied
        // whole.
        std::memcpy(p, buffer_.get(), header_.codecDataSize);
        p += header_.codecDataSize;
    } else {
        wendix::AudioDescription d{header_.sampleRate, static_cast<uint16_t>(header_.bitsPerSample & 0xFFFF),
                                   static_cast<uint16_t>(header_.channels & 0xFFFF)};
        std::memcpy(p, &d, sizeof d);
        p += sizeof d;
    }
    std::memcpy(p, buffer_.get() + item.offset, item.size);
    MediaFrameInfo info = video ? videoInfo_ : audioInfo_;
    info.keyFrame = h.keyFrame;
    info.timestamp = item.presentationTime;
    info.payloadSize = static_cast<int32_t>(total);
    if (out.Assign(info, bytes.data()) < 0)
        return kNoMemory;
    return 0;
}

std::vector<MediaFrame> CGOPMediaFrame::ReadVideoFramesBefore(int64_t t)
{
    return VideoFramesBefore(index_table_, t, next_index_,
                             [this](size_t i, MediaFrame& f) { return ReadFrame(i, f, GOP_READ_DECODER); });
}

void CGOPMediaFrame::Reset()
{
    // Capacity goes to 0 together with the buffer; otherwise the next CopyPayload would take the
    // missing buffer for a reusable one.
    buffer_.reset();
    capacity_ = 0;
    payloadSize_ = 0;
    index_table_.clear();
    header_ = {};
    firstVideoTime_ = lastVideoTime_ = videoDuration_ = videoInterval_ = 0;
    frameRate_ = 0;
    byteRate_ = 0;
    videoInfo_ = MediaFrameInfo();
    audioInfo_ = MediaFrameInfo();
    videoParser_ = audioParser_ = nullptr;
    next_index_ = 0;
}

// ---- CGOPMediaFrameV2 ----

int32_t CGOPMediaFrameV2::CopySample(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, bool evenVideoTimes)
{
    if (header.videoStreams == 0 || header.payloadSize == 0 || !payload)
        return kInvalidArg;
    // There is no path for a growing group in this layout: any mismatch in size refuses it. The
    // check comes before any member is changed, so a refused group leaves the earlier contents in
    // place.
    const GOPv2Layout layout = CheckGOPv2Layout(header, payload);
    if (!layout.ok) {
        PrintSizeMismatch(header.payloadSize, layout.computed);
        return kGOPSizeRuleBroken;
    }
    const uint8_t* audioRecords = payload + size_t(header.videoStreams) * sizeof(wendix::GOPv2VideoRecord);
    header_ = header;
    video0_ = RecordAt<wendix::GOPv2VideoRecord>(payload);
    for (uint32_t i = 0; i < 2; ++i)
        audio_[i] = i < header.audioStreams
                        ? RecordAt<wendix::GOPv2AudioRecord>(audioRecords + i * sizeof(wendix::GOPv2AudioRecord))
                        : wendix::GOPv2AudioRecord{};

    // Everything below lies inside the payload (the layout check walked it).
    uint64_t pos = uint64_t(header.videoStreams) * sizeof(wendix::GOPv2VideoRecord) +
                   uint64_t(header.audioStreams) * sizeof(wendix::GOPv2AudioRecord);
    const uint8_t* video0Entries = payload + pos + video0_.codecConfigSize;
    Timing t;
    // The timing figures come from the first video stream alone. The payload size is passed as 0
    // because the byte rate is not kept here.
    if (video0_.entryCount > 0)
        t = TimingOf(EntryAt(video0Entries).time,
                     EntryAt(video0Entries + uint64_t(video0_.entryCount - 1) * kEntry).time, video0_.entryCount, 0);
    firstVideoTime_ = t.first;
    lastVideoTime_ = t.last;
    videoDuration_ = t.duration;
    videoInterval_ = t.interval;
    frameRate_ = t.rate;

    index_table_.clear();
    next_index_ = 0;
    videoInfo_ = MediaFrameInfo();
    audioInfo_[0] = audioInfo_[1] = MediaFrameInfo();
    videoParser_ = nullptr;
    audioParser_[0] = audioParser_[1] = nullptr;

    // Offsets start at 0 because only the frame data is copied into this buffer. pos walks the
    // tables while offset walks the data, in the same stream order as CheckGOPv2Layout.
    uint64_t offset = 0;
    for (uint32_t i = 0; i < header.videoStreams; ++i) {
        const auto r = RecordAt<wendix::GOPv2VideoRecord>(payload + size_t(i) * sizeof(wendix::GOPv2VideoRecord));
        // The tables are not kept in the buffer, so the first stream's codec config needs its own
        // copy.
        if (i == 0)
            codecData_.assign(payload + pos, payload + pos + r.codecConfigSize);
        pos += r.codecConfigSize;
        for (uint32_t k = 0; k < r.entryCount; ++k) {
            const auto e = EntryAt(payload + pos + uint64_t(k) * kEntry);
            IndexItem item;
            item.track = static_cast<uint8_t>(i);
            item.kind = 0;
            item.recordedTime = e.time;
            item.presentationTime =
                (evenVideoTimes && k + 1 < r.entryCount)
                    ? static_cast<int64_t>(static_cast<uint64_t>(t.first) +
                                           static_cast<uint64_t>(k) * static_cast<uint64_t>(t.interval))
                    : e.time;
            item.offset = static_cast<uint32_t>(offset);
            item.size = e.size;
            offset += e.size;
            index_table_.push_back(item);
        }
        pos += uint64_t(r.entryCount) * kEntry;
        if (i == 0) {
            GetGOPv2VideoTrackInfo(header, payload, 0, &videoInfo_);
            videoParser_ = GetGOPPayloadParser(FourccOf(r.fourcc));
        }
    }
    const size_t videoItems = index_table_.size();
    size_t audioRunStart = videoItems;
    for (uint32_t i = 0; i < header.audioStreams; ++i) {
        const auto r = RecordAt<wendix::GOPv2AudioRecord>(audioRecords + size_t(i) * sizeof(wendix::GOPv2AudioRecord));
        const size_t trackStart = index_table_.size();
        for (uint32_t k = 0; k < r.entryCount; ++k) {
            const auto e = EntryAt(payload + pos + uint64_t(k) * kEntry);
            IndexItem item;
            item.track = static_cast<uint8_t>(i);
            item.kind = 1;
            item.recordedTime = item.presentationTime = e.time;
            item.offset = static_cast<uint32_t>(offset);
            item.size = e.size;
            offset += e.size;
            index_table_.push_back(item);
        }
        pos += uint64_t(r.entryCount) * kEntry;
        if (i < 2) {
            GetGOPv2AudioTrackInfo(r, i, &audioInfo_[i]);
            audioParser_[i] = GetGOPPayloadParser(FourccOf(r.fourcc));
        }
        // MergeRuns joins two runs, so each further track is folded into one audio run before that
        // run meets the video. Tracks with 10, 30 and 20, 30 become 10, 20, 30, 30, with the lower
        // track first on equal times.
        if (i > 0) {
            // Merge this track's run into the audio run so far.
            std::vector<IndexItem> run(index_table_.begin() + audioRunStart, index_table_.end());
            MergeRuns(run, trackStart - audioRunStart);
            std::copy(run.begin(), run.end(), index_table_.begin() + audioRunStart);
        }
    }
    MergeRuns(index_table_, videoItems);

    const uint32_t dataSize = static_cast<uint32_t>(offset);
    const uint64_t needed = GOPBufferCapacity(dataSize);
    // A buffer more than 4096 bytes too large is always replaced here, without the shrink choice
    // of the first class. On failure Reset also drops the table just built.
    if (capacity_ < needed || capacity_ > needed + 4096) {
        buffer_.reset();
        capacity_ = 0;
        buffer_.reset(new (std::nothrow) uint8_t[needed > 0 ? needed : 1]);
        if (!buffer_) {
            Reset();
            return kNoMemory;
        }
        capacity_ = static_cast<uint32_t>(needed);
    }
    if (dataSize > 0)
        std::memcpy(buffer_.get(), payload + layout.dataStart, dataSize);
    dataSize_ = dataSize;
    return 0;
}

int32_t CGOPMediaFrameV2::ReadFrame(size_t position, MediaFrame& out) const
{
    if (position >= index_table_.size())
        return kInvalidArg;
    const IndexItem& item = index_table_[position];
    const MediaFrameInfo* base = nullptr;
    GOPPayloadParser parser = nullptr;
    // Only video track 0 and audio tracks 0 and 1 have stream information. Items of other tracks
    // stay in the table but return kUnexpected, so a reader has to step over them.
    if (item.kind == 0 && item.track == 0) {
        base = &videoInfo_;
        parser = videoParser_;
    } else if (item.kind == 1 && item.track <= 1) {
        base = &audioInfo_[item.track];
        parser = audioParser_[item.track];
    } else {
        return kUnexpected;
    }
    if (uint64_t(item.offset) + item.size > dataSize_)
        return kUnexpected;
    MediaFrameInfo info = *base;
    info.keyFrame = (item.kind == 0 && position == 0) ? 1u : 0u;
    info.timestamp = item.presentationTime;
    info.payloadSize = static_cast<int32_t>(item.size);
    info.extensionSize = 0;
    if (out.Assign(info, buffer_.get() + item.offset) < 0)
        return kNoMemory;
    if (parser && !parser(out))
        return kFailure;
    return 0;
}

std::vector<MediaFrame> CGOPMediaFrameV2::ReadVideoFramesBefore(int64_t t)
{
    // Pictures of further video tracks fail in ReadFrame and are left out, so the result holds the
    // first track only.
    return VideoFramesBefore(index_table_, t, next_index_, [this](size_t i, MediaFrame& f) { return ReadFrame(i, f); });
}

void CGOPMediaFrameV2::Reset()
{
    buffer_.reset();
    capacity_ = 0;
    dataSize_ = 0;
    // The codec config lives outside the buffer in this class, so it has to be cleared separately.
    codecData_.clear();
    index_table_.clear();
    header_ = {};
    video0_ = {};
    audio_[0] = audio_[1] = {};
    firstVideoTime_ = lastVideoTime_ = videoDuration_ = videoInterval_ = 0;
    frameRate_ = 0;
    videoInfo_ = MediaFrameInfo();
    audioInfo_[0] = audioInfo_[1] = MediaFrameInfo();
    videoParser_ = nullptr;
    audioParser_[0] = audioParser_[1] = nullptr;
    next_index_ = 0;
}

} // namespace zplayer
