// The key of the watermark digests: the `watermark.key` setting of
// libzplayer.cfg (section [watermark], key=32 hexadecimal digits). Without
// the setting the key is the system's identifier, which every record shows:
// anyone holding a watermarked file can then sign an altered frame again, so
// a site that relies on the watermark sets its own key on every writer and
// verifier.
#pragma once

#include "watermark/watermarkrecords.h"

#include <optional>
#include <string_view>

namespace zplayer::watermark {

// 32 hexadecimal digits (either case; blanks around them ignored), or none.
std::optional<WatermarkKey> ParseWatermarkKey(std::string_view text);

// The configured key; the identifier when the setting is absent or empty;
// none (logged) when it is set but not 32 hexadecimal digits.
std::optional<WatermarkKey> LoadWatermarkKey();

} // namespace zplayer::watermark
