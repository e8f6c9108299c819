// Watermark records of exported video frames and the routines that write and
// check them. Two schemes:
// - a keyed digest (HMAC-MD5) in the video bitstream: an H.264 or HEVC SEI
//   message of the user-data-unregistered type, or an AV1 metadata OBU, as
//   the frame's last unit;
// - a table of 300 block checksums over the JPEG scan data, in a JPEG
//   comment segment just before the end-of-image marker.
// Both bind a frame to its place in its file through the frame index: the
// number of video frames written to the same file before it, from 0.
//
// Every routine is a free function without state, safe on any thread. Input
// is untrusted: lengths are checked without overflow, and a unit list that
// cannot grow gives -12 (out of memory) instead of ending the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zplayer::watermark {

inline constexpr size_t kIdentifierSize = 16;
using WatermarkIdentifier = std::array<uint8_t, kIdentifierSize>;
// The HMAC key (the `watermark.key` setting, see watermarkkey.h).
using WatermarkKey = std::array<uint8_t, kIdentifierSize>;

// The system's identifier, written into every SEI and OBU record. It is also
// the key when no `watermark.key` is configured.
extern const WatermarkIdentifier kWatermarkIdentifier;

inline constexpr int kOutOfMemory = -12;
inline constexpr int kInvalid = -22;

inline constexpr size_t kH264RecordSize = 53;
inline constexpr size_t kHevcRecordSize = 54;
inline constexpr size_t kAv1RecordSize = 52;
inline constexpr size_t kJpegCommentSize = 606;
inline constexpr size_t kJpegTableSize = 600;

// One unit of a frame: a NAL unit without its start code or length prefix,
// or a whole OBU (header included) with its type.
struct MediaUnit {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t obuType = 0;
};

class UnitList {
public:
    // False when the list cannot grow (out of memory).
    bool Add(const uint8_t* data, size_t size, uint8_t obuType = 0) noexcept;
    void Clear() noexcept { m_units.clear(); }
    size_t size() const noexcept { return m_units.size(); }
    bool empty() const noexcept { return m_units.empty(); }
    const MediaUnit& operator[](size_t i) const noexcept { return m_units[i]; }
    const MediaUnit& back() const noexcept { return m_units.back(); }

    // Tests: the list refuses to grow past this many units, as if memory ran
    // out. 0 lifts the limit. Applies to lists created afterwards.
    static void SetGrowthLimitForTesting(size_t units) noexcept;

private:
    std::vector<MediaUnit> m_units;
    size_t m_limit = GrowthLimit();
    static size_t GrowthLimit() noexcept;
};

// H.264 / HEVC: start-code form (00 00 01 or 00 00 00 01; bytes before the
// first start code and empty units are left out) or length-prefixed form
// (4-byte big-endian lengths; stops at a short or overlong length). AV1: whole
// OBUs; stops at the first OBU running past the end. 0, or -12.
int SplitStartCodeUnits(const uint8_t* data, size_t length, UnitList& units);
int SplitLengthPrefixedUnits(const uint8_t* data, size_t length, UnitList& units);
int SplitH26xUnits(const uint8_t* data, size_t length, bool lengthPrefixed, UnitList& units);
int SplitObuUnits(const uint8_t* data, size_t length, UnitList& units);

// Unsigned LEB128 of at most 8 bytes at data[0, available): the value and the
// bytes it took, or none when it does not end within them.
std::optional<std::pair<uint64_t, size_t>> ReadLeb128(const uint8_t* data, size_t available);

// MD5 over the units in order, then HMAC-MD5 with `key` over that digest and
// the 8-byte big-endian frame index. 0; -22 for an empty list or a digest
// that cannot be set up; -12 when no digest context can be created.
int ComputeFrameMac(uint64_t frameIndex, const UnitList& units, size_t count, const WatermarkKey& key,
                    uint8_t out[16]);
int ComputeFrameMac(uint64_t frameIndex, const UnitList& units, const WatermarkKey& key, uint8_t out[16]);

// The unit is a record of the codec (identifier and fixed bytes in place).
bool IsH26xRecord(const MediaUnit& unit, bool h264);
bool IsAv1Record(const MediaUnit& unit);
// The frame ends with a record of the codec, after at least one other unit
// (presence only, no digest computed). False for data that cannot be split.
bool HasH26xRecord(const uint8_t* data, size_t length, bool lengthPrefixed, bool h264);
bool HasAv1Record(const uint8_t* data, size_t length);

// New length (length + 57 for H.264, + 58 for HEVC, or the unchanged length
// when the frame already ends with a record, which is signed again); 0 for
// no data, a length of 0 or a digest failure; -1 when there is no unit or no
// room; -12 out of memory.
int64_t AddH26xWatermark(uint64_t frameIndex, uint8_t* buffer, size_t capacity, size_t length, bool lengthPrefixed,
                         bool h264, const WatermarkKey& key);
// 1 valid, -1 invalid, 0 no record (also for no data or a length of 0, or a
// digest failure), -12 out of memory.
int VerifyH26xWatermark(uint64_t frameIndex, const uint8_t* data, size_t length, bool lengthPrefixed, bool h264,
                        const WatermarkKey& key);
// As the H.26x pair, with a 52-byte metadata OBU and no prefix; the verifier
// wants the stored text in lowercase and gives -1 for a digest failure.
int64_t AddAv1Watermark(uint64_t frameIndex, uint8_t* buffer, size_t capacity, size_t length,
                        const WatermarkKey& key);
int VerifyAv1Watermark(uint64_t frameIndex, const uint8_t* data, size_t length, const WatermarkKey& key);

// JPEG scan data: from the byte after the start-of-scan code (its header
// included) to the FF of the first following marker other than FF 00
// (restart markers and end of image included).
struct ByteRange {
    const uint8_t* data = nullptr;
    size_t size = 0;
};
std::optional<ByteRange> FindJpegScanData(const uint8_t* data, size_t length);
// The 300-cell checksum table (600 bytes, cells little-endian) over the scan
// data; false when there is none or it is empty.
bool ComputeJpegTable(const uint8_t* data, size_t length, uint8_t out[kJpegTableSize]);
// The cells over a W x R grid of 3-byte cells with stride S (reads past the
// R x S bytes count as 0).
void ComputeBlockTable(uint32_t columns, uint32_t rows, uint32_t stride, const uint8_t* data, size_t dataSize,
                       uint8_t out[kJpegTableSize]);

struct WatermarkComment {
    const uint8_t* marker = nullptr; // the FF of FF FE, or null when none
    const uint8_t* table = nullptr;  // the 600 table bytes, or null
    uint8_t version = 0;
    uint8_t flag = 0;
};
WatermarkComment FindWatermarkComment(const uint8_t* data, size_t length);

// Puts the comment record in place of the last end-of-image marker (bytes
// after it are dropped), or after the data with a new end-of-image marker
// when there is none. New length; 0 when no scan data was found (buffer
// unchanged); -1 when the record does not fit in `capacity`.
int64_t AddJpegWatermark(uint64_t frameIndex, uint8_t* buffer, size_t capacity, size_t length);
// 1 valid, -1 missing or invalid.
int VerifyJpegWatermark(uint64_t frameIndex, const uint8_t* data, size_t length);
// Bytes AddJpegWatermark needs for `length` bytes of data.
size_t JpegWatermarkedSize(const uint8_t* data, size_t length);

} // namespace zplayer::watermark
