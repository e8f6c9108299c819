// Result codes (and the direction's log text) the playback-control threads share: one definition,
// so that they also build together in one unity batch (cmake/OrvUnity.cmake).
#pragma once

#include "playbackcodes.h"

#include <cstdint>

namespace zplay {

constexpr int32_t kServerAuthFailed = static_cast<int32_t>(0x93010006u);
constexpr int32_t kServerFull = static_cast<int32_t>(0x93010007u);
constexpr int32_t kNoConnection = static_cast<int32_t>(0xD1000002u);
constexpr int32_t kUnsupported = static_cast<int32_t>(0xD100000Au);
constexpr int32_t kUnexpected = static_cast<int32_t>(0xD100FFFFu);
constexpr int32_t kRefused = static_cast<int32_t>(0xD104010Au);
constexpr int32_t kEndOfStream = static_cast<int32_t>(0xD1040401u);

// A play direction as the logs name it: the playback sources' one.
using zplayer::DirectionText;

} // namespace zplay
