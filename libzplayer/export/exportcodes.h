// Result codes (and their log form) the export sources share: one definition, so that they also
// build together in one unity batch (cmake/OrvUnity.cmake).
#pragma once

#include <cstdint>

namespace zplayer {

constexpr int32_t kOk = 0;
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0xD1000002u);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003u);
constexpr int32_t kFailed = static_cast<int32_t>(0xD1000008u);
constexpr int32_t kNotSupported = static_cast<int32_t>(0xD100000Au);
constexpr int32_t kUnexpected = static_cast<int32_t>(0xD100FFFFu);
constexpr int32_t kFail = static_cast<int32_t>(0xD100FFFFu);
constexpr int32_t kOpenFile = static_cast<int32_t>(0xD1040001u);
constexpr int32_t kNoVideoCodec = static_cast<int32_t>(0xD1040005u);
constexpr int32_t kUnsupportedAudio = static_cast<int32_t>(0xD1040006u);
constexpr int32_t kNoAudioCodec = static_cast<int32_t>(0xD1040007u);
constexpr int32_t kWriter = static_cast<int32_t>(0xD1040300u);
constexpr int32_t kNothing = 1;

// A result code as the logs print it (0x%08x).
inline uint32_t Hex(int32_t code)
{
    return static_cast<uint32_t>(code);
}

} // namespace zplayer
