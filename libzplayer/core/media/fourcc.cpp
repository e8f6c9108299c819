/*
 * Converts four-character codes to and from text and checks them against two fixed lists, one for
 * video and one for audio. The codes that WaveFormatTagToFourcc returns for known tags are all in
 * the audio list.
 */
#include "core/media/fourcc.h"

#include <algorithm>
#include <array>

namespace zplayer {

namespace {

// Takes exactly four characters plus the terminator, so a literal of another length does not
// compile; three-character codes are spelled out with MakeFourcc instead.
constexpr uint32_t F(const char (&s)[5])
{
    return MakeFourcc(s[0], s[1], s[2], s[3]);
}

// Case matters: Q264 and q264 are separate codes.
constexpr std::array<uint32_t, 25> kVideo = {
    F("264+"), F("w64+"), F("265+"), F("w65+"), F("Q264"), F("q264"), F("w264"), F("z264"), F("Q265"),
    F("q265"), F("w265"), F("QMP4"), F("qMP4"), F("wMP4"), F("AVM4"), F("qAV1"), F("zJPG"), F("QXPG"),
    F("wXPG"), F("QIVG"), F("qIVG"), F("wIVG"), F("QV3K"), F("QV6K"), F("qV6K"),
};

constexpr std::array<uint32_t, 11> kAudio = {
    MakeFourcc('A', 'A', 'C', 0),
    MakeFourcc('P', 'C', 'M', 0),
    F("A711"),
    F("G711"),
    F("G726"),
    F("F726"),
    F("Q726"),
    F("F729"),
    F("0AAC"),
    F("FAAC"),
    F("QAAC"),
};

} // namespace

uint32_t FourccFromText(const char* text)
{
    uint32_t code = 0;
    // Null or empty text gives 0, and characters after the fourth are ignored. The cast to uint8_t
    // keeps a negative char from setting the higher bytes. "PCM" gives 0x004D4350.
    for (int i = 0; text && i < 4 && text[i]; ++i)
        code |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return code;
}

std::string FourccToText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        // The blank does not convert back: "PCM " read by FourccFromText has 0x20 as its fourth
        // byte and is another code than PCM.
        text[i] = c == 0 ? ' ' : c;
    }
    return text;
}

bool IsZoltVideoFourcc(uint32_t code)
{
    return std::find(kVideo.begin(), kVideo.end(), code) != kVideo.end();
}

bool IsZoltAudioFourcc(uint32_t code)
{
    return std::find(kAudio.begin(), kAudio.end(), code) != kAudio.end();
}

uint32_t WaveFormatTagToFourcc(uint32_t tag)
{
    switch (tag) {
    case 1: return MakeFourcc('P', 'C', 'M', 0);
    case 6: return F("A711");
    case 7: return F("G711");
    case 0x45: return F("G726");
    case 0x0AAC: return F("QAAC");
    case 0xF726: return F("F726");
    case 0xF729: return F("F729");
    case 0xFAAC: return F("FAAC");
    default: return 0;
    }
}

} // namespace zplayer
