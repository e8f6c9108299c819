// Result codes, four-character codes and the direction's log text the playback sources share: one
// definition, so that they also build together in one unity batch (cmake/OrvUnity.cmake).
#pragma once

#include <cstdint>
#include <cstring>

namespace zplayer {

constexpr int32_t kNoMemory = static_cast<int32_t>(0xD1000002u);
constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003u);
constexpr int32_t kFailure = static_cast<int32_t>(0xD1000008u);
constexpr int32_t kNotSupported = static_cast<int32_t>(0xD100000Au);
constexpr int32_t kUnexpected = static_cast<int32_t>(0xD100FFFFu);

// A play direction as the logs name it (0 forward, 1 backward).
inline const char* DirectionText(int32_t d)
{
    return d == 0 ? "forward" : d == 1 ? "backward" : "Unknown";
}

// A record's four-character code as the engine's media types read it.
inline uint32_t FourccOf(const char c[4])
{
    uint32_t v = 0;
    std::memcpy(&v, c, 4);
    return v;
}

} // namespace zplayer
