// Frame descriptions of the recording servers' streams: the frame header
// (core/media/wendix_records.h) turned into the engine's MediaFrameInfo, and
// the payload fix-ups some of the servers' codes need before their data can
// be decoded (encrypted frames, camera framing, AAC boxes that become ADTS
// frames). Shared by every stream reader, the live connections, the
// playback groups and the transcoding path alike.
#pragma once

#include "core/media/wendix_records.h"
#include "player/mediaformats.h"

#include <zplayer/playerframeinfo.h>

#include <cstdint>
#include <vector>

namespace zplayer {

// Header fields in host order (the wire is little-endian, as is every target
// this engine runs on).
wendix::FrameHeader ReadFrameHeader(const uint8_t* bytes);

// A payload fix-up: rewrites a described frame's payload in place (which
// holds info.payloadSize bytes, the extension of info.extensionSize first)
// and its description (media sub types, codec id, header and total size).
// False when the data cannot be fixed up; the frame is then refused.
using FramePayloadFixup = bool (*)(MediaFrameInfo& info, uint8_t* payload);

// The fix-up of a code, or null: "z264" and "zJPG" (decrypted), "QV3K",
// "QV6K", "qV6K" (camera framing skipped), "AAC" and "FAAC" (audio box; "aac "
// boxes become ADTS frames).
FramePayloadFixup GetFramePayloadFixup(uint32_t fourcc);
// Whether frames of a code can reach a decoder: the code has a codec id of
// its own or a fix-up that gives one ("AVM4", say, has neither).
bool HasFrameCodec(uint32_t fourcc);
// Runs the code's fix-up on an already filled description, then sets the
// codec id from the media sub type. False for an empty description or no
// payload, or when the fix-up fails.
bool ApplyFramePayloadFixup(uint32_t fourcc, MediaFrameInfo& info, uint8_t* payload);

// The 7-byte ADTS header of an AAC-LC frame of `length` raw bytes.
void WriteAdtsHeader(uint8_t out[7], uint32_t length, uint32_t channels, uint32_t sampleRate);

// The readers. Each refuses a code without a media sub type, runs the code's
// payload fix-up on `payload` (in place: the caller's own copy) and sets the
// codec id from the resulting media sub type; a failing fix-up refuses the
// frame. The payload has header.payloadSize bytes.
//
// Coded video: payload size above 0 and not below the extension size.
bool ParseCodedFrameInfo(const wendix::FrameHeader& header, uint8_t* payload, MediaFrameInfo* out);
// Audio: an 8-byte extension with rate, bits (0 = 16) and channels.
bool ParseAudioFrameInfo(const wendix::FrameHeader& header, uint8_t* payload, MediaFrameInfo* out);
// Coded video, or else a raw picture ("I420", "NV12", any other non-zero
// code as its own sub type) written over *out without clearing it: no fix-up,
// and the codec id and track index keep what *out held.
bool ParseFrameInfo(const wendix::FrameHeader& header, uint8_t* payload, MediaFrameInfo* out);

// The same readers for a payload the caller shares and must not change (a
// connection's receive buffer handed to several players): when the code has
// a fix-up, the payload is copied into `fixed`, fixed up there and `payload`
// then points at the copy; otherwise nothing is copied or written.
bool ParseCodedFrameInfo(const wendix::FrameHeader& header, const uint8_t*& payload, std::vector<uint8_t>& fixed,
                         MediaFrameInfo* out);
bool ParseAudioFrameInfo(const wendix::FrameHeader& header, const uint8_t*& payload, std::vector<uint8_t>& fixed,
                         MediaFrameInfo* out);

} // namespace zplayer
