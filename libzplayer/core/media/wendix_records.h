// Binary records of the recording servers' streams: the 56-byte frame header
// of every live, playback and snapshot stream, the audio frame extension and
// the group-of-pictures records. All integers little-endian, read in place
// with memcpy (records may lie unaligned).
#pragma once

#include <cstddef>
#include <cstdint>

namespace wendix {

#pragma pack(push, 1)
// Directly followed by payloadSize bytes of payload.
struct FrameHeader {
    uint32_t fourcc;
    uint32_t keyFrame;
    uint32_t width;
    uint32_t height;
    int64_t timestamp; // milliseconds since 1970
    uint8_t extra[24]; // carried through unchanged
    uint32_t extensionSize;
    uint32_t payloadSize;
};
#pragma pack(pop)
static_assert(sizeof(FrameHeader) == 56, "frame header layout");

// The 8-byte extension of an audio frame.
struct AudioDescription {
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint16_t channels;
};
static_assert(sizeof(AudioDescription) == 8, "audio description layout");

// Group of pictures, first generation. The index table (video entries, then
// audio entries) lies at indexOffset in the payload.
struct GOPHeaderInfo {
    uint32_t reserved0;
    uint32_t videoCount;
    uint32_t audioCount;
    uint8_t reserved1[52];
    uint32_t indexOffset;
    uint32_t bufferSize;
    uint32_t status;
};
static_assert(sizeof(GOPHeaderInfo) == 76 && offsetof(GOPHeaderInfo, indexOffset) == 64, "GOP header layout");

// Group of pictures, second generation. The payload starts with one
// GOPv2VideoRecord per video stream and one GOPv2AudioRecord per audio stream.
struct GOPHeaderInfoV2 {
    uint32_t videoStreams;
    uint32_t audioStreams;
    uint32_t status;
    uint32_t payloadSize;
};
static_assert(sizeof(GOPHeaderInfoV2) == 16, "GOP v2 header layout");

struct GOPv2VideoRecord {
    uint32_t entryCount;
    char fourcc[4];
    uint32_t width;
    uint32_t height;
    uint8_t reserved[24];
    uint32_t codecConfigSize;
};
static_assert(sizeof(GOPv2VideoRecord) == 44, "GOP v2 video record layout");

struct GOPv2AudioRecord {
    uint32_t entryCount;
    char fourcc[4];
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t channels;
};
static_assert(sizeof(GOPv2AudioRecord) == 20, "GOP v2 audio record layout");

// Index entries are 12 bytes, {i64 time ms, u32 size}, and may lie unaligned.
inline constexpr size_t kGOPIndexEntrySize = 12;

} // namespace wendix

namespace zplayer {

inline constexpr size_t kLiveFrameHeaderSize = sizeof(wendix::FrameHeader);
// Largest payload accepted from a peer; a larger announced size is treated as
// a broken stream instead of an allocation request.
inline constexpr uint32_t kMaxLiveFramePayload = 32u * 1024u * 1024u;

} // namespace zplayer
