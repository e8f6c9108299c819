// The live stream wire format: the request text of every server generation
// and authentication kind, the 56-byte frame header, and the parsers that turn
// a header into the engine's frame description.
#pragma once

#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerframeinfo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace wendix {

#pragma pack(push, 1)
// Little-endian, directly followed by payloadSize bytes of payload.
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
static_assert(sizeof(FrameHeader) == 56);

} // namespace wendix

namespace zplayer {

inline constexpr size_t kLiveFrameHeaderSize = 56;
// Largest payload accepted from a peer; a larger announced size is treated as
// a broken stream instead of an allocation request.
inline constexpr uint32_t kMaxLiveFramePayload = 32u * 1024u * 1024u;
// Largest status line, header line or return-code line accepted from a peer.
inline constexpr size_t kMaxReplyLineBytes = 1024u * 1024u;

// Query text of the record's authentication kind without a leading "&";
// empty for an unknown kind.
std::string BuildAuthQuery(const LiveMediaSourceInfo& info);
// Second/third generation: puts the product path in front of pathAndQuery (or
// redirects to the local daemon) and wraps it into the GET request.
std::string BuildLiveStreamHttpRequest(const LiveMediaSourceInfo& info, const std::string& pathAndQuery);
// The whole request text; empty for an unknown type or an unusable record.
std::string BuildLiveStreamRequest(const LiveMediaSourceInfo& info, int32_t bufferMs);

// Header fields in host order (the wire is little-endian, as is every target
// this engine runs on).
wendix::FrameHeader ReadFrameHeader(const uint8_t* bytes);

// Frame description of a coded video frame; false for an unknown fourcc, an
// empty payload or one smaller than its extension.
bool ParseCodedFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out);
// Audio frame: 8-byte extension with rate, bits (0 = 16) and channels.
bool ParseAudioFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out);
// Coded frame, or a raw picture (I420, NV12, other non-zero code).
bool ParseFrameInfo(const wendix::FrameHeader& header, const uint8_t* payload, MediaFrameInfo* out);

// Engine media type and libavcodec id of a video or audio fourcc (0 when none).
int32_t MediaTypeFromFourcc(uint32_t fourcc);

} // namespace zplayer
