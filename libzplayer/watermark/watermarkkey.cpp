/*
 * Turns configured text into the 16-byte key of the watermark digests. LoadWatermarkKey fetches
 * the setting and passes it to ParseWatermarkKey, which trims it and decodes pairs of hex digits.
 * A blank setting selects the built-in identifier, while malformed text yields no key, so a
 * mistyped key does not silently become the identifier.
 */
#include "watermark/watermarkkey.h"

#include "core/config/globalresourcemanager.h"
#include "core/utils/log_utils.h"

#include <string>

namespace zplayer::watermark {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns a view into the same characters, so they must outlive the result.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<WatermarkKey> ParseWatermarkKey(std::string_view text)
{
    text = Trim(text);
    if (text.size() != 2 * kIdentifierSize)
        return std::nullopt;
    WatermarkKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        // High half first: '3' and 'E' give 3 << 4 | 14 = 62. The length check above keeps both
        // indexes in range.
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return key;
}

std::optional<WatermarkKey> LoadWatermarkKey()
{
    const std::string text = CGlobalResourceManager::GetInstance()->GetStringValue("watermark.key", "");
    if (Trim(text).empty())
        return kWatermarkIdentifier;
    if (auto key = ParseWatermarkKey(text))
        return key;
    // The value itself is a secret: never logged.
    CLogger("watermark").Error("watermark.key is not 32 hexadecimal digits; watermarks are neither written nor "
                               "verified");
    return std::nullopt;
}

} // namespace zplayer::watermark
