// One received group of pictures (GOP) as a readable entry: the sample is
// checked against the size rules of its layout (core/media/wendix_records.h),
// its payload copied into memory the entry owns, and a frame table built
// that locates every frame by time, offset and size. Frames are handed out
// one at a time as independent MediaFrame copies.
//
// CGOPMediaFrame reads first-generation GOPs (also the exporters' buffer
// entry), CGOPMediaFrameV2 second-generation ones. An entry has no lock: its
// queue or buffer holds one around every call.
#pragma once

#include "core/media/wendix_records.h"
#include "core/utils/log_utils.h"
#include "playback/gopframeinfo.h"

#include <zplayer/playerframeinfo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zplayer {

class MediaFrame;

// Result codes of the GOP readers.
inline constexpr int32_t kGOPIncompleteSample = static_cast<int32_t>(0xD104F005u); // v1 size rule
inline constexpr int32_t kGOPSizeRuleBroken = static_cast<int32_t>(0xD100FFFFu);   // v2 size rule

// How a first-generation frame is handed out.
enum GOPReadForm : int32_t {
    GOP_READ_MAKER_FRAME = 0, // 56-byte frame header + (codec data +) frame data
    GOP_READ_DECODER = 1,     // the frame data with its description
};

// The payload capacity an entry allocates for `size` bytes.
inline uint64_t GOPBufferCapacity(uint64_t size)
{
    return (size + 4095) / 4096 * 4096;
}

// The local clock of the still-being-written rule: wall-clock seconds x 1000.
int64_t GOPWallClockMs();

// A group whose last video frame is younger than this (ms) may still be being
// written by the server.
inline constexpr int64_t kInstancePlaybackWindowMs = 60000;

class CGOPMediaFrame {
public:
    struct IndexItem {
        uint8_t kind = 0; // 0 video, 1 audio
        int64_t presentationTime = 0;
        int64_t recordedTime = 0;
        uint32_t offset = 0; // in the payload copy
        uint32_t size = 0;
    };

    CGOPMediaFrame(const log4cplus::Logger& logger, uint32_t loggerId);
    static std::shared_ptr<CGOPMediaFrame> Create(const log4cplus::Logger& logger, uint32_t loggerId);

    // 0, 1 (a group still being written, cut to its complete frames) or an
    // error (the entry is unchanged, or emptied after an allocation failure).
    // `payload` holds header.bufferSize bytes.
    int32_t CopySample(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool evenVideoTimes);
    // The same with the local clock given (ms).
    int32_t CopySample(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool evenVideoTimes, int64_t nowMs);

    // After this entry replaced `previous` (an older copy of the same group):
    // continues reading at the first frame not earlier than the one the old
    // copy would have handed out next.
    bool SyncReadPosition(const CGOPMediaFrame& previous);

    int32_t ReadFrame(size_t position, MediaFrame& out, int32_t form) const;
    // Decoder form of the video frames ahead of the first frame not presented
    // before t, in decode order; the read position moves to that frame. With
    // B-frames, frames presented before t may follow it: they are read after
    // it, and their pictures come out before the one presented at t.
    std::vector<MediaFrame> ReadVideoFramesBefore(int64_t t);
    void Reset();

    const wendix::GOPHeaderInfo& Header() const { return header_; }
    bool Empty() const { return index_table_.empty(); }
    int64_t FirstTime() const { return firstVideoTime_; }
    int64_t LastTime() const { return lastVideoTime_; }
    int64_t Duration() const { return videoDuration_; }
    int64_t FrameInterval() const { return videoInterval_; }
    float FrameRate() const { return frameRate_; }
    uint64_t ByteRate() const { return byteRate_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t PayloadSize() const { return payloadSize_; }
    const std::vector<IndexItem>& IndexTable() const { return index_table_; }
    size_t NextIndex() const { return next_index_; }
    void SetNextIndex(size_t i) { next_index_ = i; }
    const MediaFrameInfo& VideoInfo() const { return videoInfo_; }
    const MediaFrameInfo& AudioInfo() const { return audioInfo_; }

private:
    int32_t CopyInstancePlaybackSample(const wendix::GOPHeaderInfo& header, const uint8_t* payload);
    void BuildTable(const wendix::GOPHeaderInfo& header, const uint8_t* payload, bool evenVideoTimes,
                    uint32_t acceptedVideo);
    bool CopyPayload(const uint8_t* payload, uint32_t size, bool shrink);
    int64_t Key() const;

    CLogger1 logger_;
    wendix::GOPHeaderInfo header_{};
    int64_t firstVideoTime_ = 0;
    int64_t lastVideoTime_ = 0;
    int64_t videoDuration_ = 0;
    int64_t videoInterval_ = 0;
    float frameRate_ = 0;
    uint64_t byteRate_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t capacity_ = 0;
    uint32_t payloadSize_ = 0;
    std::vector<IndexItem> index_table_;
    size_t next_index_ = 0;
    MediaFrameInfo videoInfo_;
    MediaFrameInfo audioInfo_;
    GOPPayloadParser videoParser_ = nullptr;
    GOPPayloadParser audioParser_ = nullptr;
};

class CGOPMediaFrameV2 {
public:
    struct IndexItem {
        uint8_t track = 0;
        uint8_t kind = 0; // 0 video, 1 audio
        int64_t presentationTime = 0;
        int64_t recordedTime = 0;
        uint32_t offset = 0; // in the frame data
        uint32_t size = 0;
    };

    CGOPMediaFrameV2() = default;

    // 0, 0xD1000003 (no video track or no tables), 0xD100FFFF (size rule;
    // entry unchanged) or 0xD1000002 (no memory; entry emptied). `payload`
    // holds header.payloadSize bytes.
    int32_t CopySample(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, bool evenVideoTimes);
    int32_t ReadFrame(size_t position, MediaFrame& out) const;
    std::vector<MediaFrame> ReadVideoFramesBefore(int64_t t);
    void Reset();

    const wendix::GOPHeaderInfoV2& Header() const { return header_; }
    const wendix::GOPv2VideoRecord& VideoTrack0() const { return video0_; }
    bool Empty() const { return index_table_.empty(); }
    int64_t FirstTime() const { return firstVideoTime_; }
    int64_t LastTime() const { return lastVideoTime_; }
    int64_t Duration() const { return videoDuration_; }
    int64_t FrameInterval() const { return videoInterval_; }
    float FrameRate() const { return frameRate_; }
    uint32_t VideoEntryCount() const { return video0_.entryCount; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t DataSize() const { return dataSize_; }
    const std::vector<uint8_t>& CodecData() const { return codecData_; }
    const std::vector<IndexItem>& IndexTable() const { return index_table_; }
    size_t NextIndex() const { return next_index_; }
    void SetNextIndex(size_t i) { next_index_ = i; }
    const MediaFrameInfo& VideoInfo() const { return videoInfo_; }
    const MediaFrameInfo& AudioInfo(uint32_t track) const { return audioInfo_[track & 1]; }

private:
    wendix::GOPHeaderInfoV2 header_{};
    wendix::GOPv2VideoRecord video0_{};
    wendix::GOPv2AudioRecord audio_[2]{};
    int64_t firstVideoTime_ = 0;
    int64_t lastVideoTime_ = 0;
    int64_t videoDuration_ = 0;
    int64_t videoInterval_ = 0;
    float frameRate_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t capacity_ = 0;
    uint32_t dataSize_ = 0;
    std::vector<uint8_t> codecData_;
    std::vector<IndexItem> index_table_;
    size_t next_index_ = 0;
    MediaFrameInfo videoInfo_;
    MediaFrameInfo audioInfo_[2];
    GOPPayloadParser videoParser_ = nullptr;
    GOPPayloadParser audioParser_[2] = {};
};

// Size checks of the two layouts, in 64 bits and with every record and index
// entry inside the payload before it is read.
struct GOPv1Layout {
    uint64_t tablesEnd = 0; // codec data + both indexes
    uint64_t computed = 0;  // the size the rule gives (tablesEnd + all frames)
    bool ok = false;        // computed == bufferSize
    bool indexInside = false;
};
GOPv1Layout CheckGOPv1Layout(const wendix::GOPHeaderInfo& header, const uint8_t* payload);

struct GOPv2Layout {
    uint64_t dataStart = 0; // first byte of the frame data
    uint64_t computed = 0;
    bool ok = false;
};
GOPv2Layout CheckGOPv2Layout(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload);

// The GOP key: time of the first video index entry (of video track 0); false
// when there is none inside the payload.
bool GOPv1Key(const wendix::GOPHeaderInfo& header, const uint8_t* payload, int64_t* key);
bool GOPv2Key(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload, int64_t* key);

} // namespace zplayer
