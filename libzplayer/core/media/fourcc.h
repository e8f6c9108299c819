// Four-character codes that name the codec of every frame of the recording
// servers' streams. A code is a 32-bit value whose bytes, lowest first, are
// its characters; a three-character code has a zero fourth byte.
#pragma once

#include <cstdint>
#include <string>

namespace zplayer {

constexpr uint32_t MakeFourcc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Code of a text of up to four characters (missing characters are zero).
uint32_t FourccFromText(const char* text);
// The four characters, first byte first, each zero byte shown as a blank.
std::string FourccToText(uint32_t code);

bool IsZoltVideoFourcc(uint32_t code);
bool IsZoltAudioFourcc(uint32_t code);
// Audio code of a WAVE format tag; 0 for a tag the servers do not use.
uint32_t WaveFormatTagToFourcc(uint32_t tag);

} // namespace zplayer
