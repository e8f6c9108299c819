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

#pragma pack(push, 1)
// Group of pictures, first generation: this header, then bufferSize bytes of
// payload: codecDataSize bytes of video codec configuration, videoCount then
// audioCount index entries, then the frames' data in index order (video, then
// audio).
struct GOPHeaderInfo {
    uint32_t noAudio; // non-zero: the group has no audio stream
    uint32_t videoCount;
    uint32_t audioCount;
    uint32_t videoFourcc;
    uint32_t width;
    uint32_t height;
    uint8_t attributes[24]; // carried unchanged into frame descriptions
    uint32_t audioFourcc;
    uint32_t sampleRate;
    uint32_t bitsPerSample; // low 16 bits; 0 means 16
    uint32_t channels;      // low 16 bits
    uint32_t codecDataSize;
    uint32_t bufferSize;
    uint32_t status; // GOPHeaderStatus
};
static_assert(sizeof(GOPHeaderInfo) == 76 && offsetof(GOPHeaderInfo, codecDataSize) == 64 &&
                  offsetof(GOPHeaderInfo, audioFourcc) == 48,
              "GOP header layout");
inline constexpr size_t GOP_HDR_SIZE = sizeof(GOPHeaderInfo);

// Group of pictures, second generation. The payload (present only with
// status GHS_DEFAULT) holds one GOPv2VideoRecord per video track, one
// GOPv2AudioRecord per audio track, then per video track its codec data and
// its index entries, then per audio track its index entries, then the frames'
// data (video track 0, 1, ..., then audio track 0, 1, ...).
struct GOPHeaderInfoV2 {
    uint32_t videoStreams;
    uint32_t audioStreams;
    uint32_t status; // GOPHeaderStatus
    uint32_t payloadSize;
};
static_assert(sizeof(GOPHeaderInfoV2) == 16, "GOP v2 header layout");

struct GOPv2VideoRecord {
    uint32_t entryCount;
    char fourcc[4];
    uint32_t width;
    uint32_t height;
    uint8_t reserved[24]; // stream attributes, carried unchanged
    uint32_t codecConfigSize;
};
static_assert(sizeof(GOPv2VideoRecord) == 44, "GOP v2 video record layout");

struct GOPv2AudioRecord {
    uint32_t entryCount;
    char fourcc[4];
    uint32_t sampleRate;
    uint32_t bitsPerSample; // low 16 bits; 0 means 16
    uint32_t channels;      // low 16 bits
};
static_assert(sizeof(GOPv2AudioRecord) == 20, "GOP v2 audio record layout");

// One index entry per frame.
struct GOPFrameIndexEntry {
    int64_t time; // ms since 1970
    uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(GOPFrameIndexEntry) == 12, "GOP index entry layout");

// Status word of both GOP headers; any other value counts as GHS_EOS.
enum GOPHeaderStatus : uint32_t {
    GHS_DEFAULT = 0,
    GHS_OPEN_LATER = 1,
    GHS_EOS = 2,
};

// Index entries are 12 bytes, {i64 time ms, u32 size}, and may lie unaligned.
inline constexpr size_t kGOPIndexEntrySize = 12;

} // namespace wendix

namespace zplayer {

inline constexpr size_t kLiveFrameHeaderSize = sizeof(wendix::FrameHeader);
// Largest payload accepted from a peer; a larger announced size is treated as
// a broken stream instead of an allocation request.
inline constexpr uint32_t kMaxLiveFramePayload = 32u * 1024u * 1024u;

} // namespace zplayer
