// In-place decryption of AES-256-CTR encrypted H.264 and JPEG frames from
// recording servers, before they are parsed and decoded.
//
// The keys are deployment settings and must equal those of the servers that
// encrypt the frames. They come from libzplayer.cfg:
//   crypto.h264_key         64 hex digits, the 32-byte H.264 content key
//   crypto.jpeg_key_factor  32-bit constant (decimal or 0x-hex)
//   crypto.jpeg_key_offset  32-bit constant (decimal or 0x-hex)
// Word i (0..7, little-endian) of the JPEG content key is
// factor * i + offset (mod 2^32). Without a configured key nothing is
// decrypted: H.264 frames give 0 and JPEG frames false, and callers drop them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zplayer {

struct FrameCipherKeys {
    bool hasH264Key = false;
    uint8_t h264Key[32] = {};
    bool hasJpegConstants = false;
    uint32_t jpegKeyFactor = 0;
    uint32_t jpegKeyOffset = 0;
};

// Reads the keys from the configuration now (malformed values count as absent).
FrameCipherKeys LoadFrameCipherKeys();

// Encrypted H.264 (start code, NAL header byte, chunks of a 32-bit big-endian
// length and its bytes) into plain Annex B, written over the input from its
// start. Returns the plain size, or 0 for a malformed frame. Parameter sets
// (NAL types 7 and 8) are not encrypted; the key stream runs on across all
// other chunks of the frame from a zero counter block.
size_t DecryptH264Frame(uint8_t* frame, size_t size, const uint8_t key[32]);
// Same with the configured key (read once per process).
size_t DecryptH264Frame(uint8_t* frame, size_t size);

// Finds the APP10 "SDE0" segment and decrypts the region it names in place.
// False when there is no such segment, when the segment is cut short, or when
// its region does not lie wholly inside the frame (then nothing changes).
bool DecryptJpegFrame(uint8_t* frame, size_t size, uint32_t keyFactor, uint32_t keyOffset);
// Same with the configured constants (read once per process).
bool DecryptJpegFrame(uint8_t* frame, size_t size);

// The JPEG content key of the two constants.
void BuildJpegFrameKey(uint32_t keyFactor, uint32_t keyOffset, uint8_t key[32]);

} // namespace zplayer
