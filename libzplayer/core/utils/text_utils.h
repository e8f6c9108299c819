// Small text helpers shared by the engine's request builders and log lines.
#pragma once

#include <zcom/zcom_types.h>

#include <string>
#include <string_view>

namespace zplayer {

// Percent-encoding of one URL component: letters, digits and - . _ ~ stay,
// every other byte (UTF-8 bytes one by one) becomes %XX with upper-case hex.
std::string UrlEncode(std::string_view text);

// Standard Base64 (A-Z a-z 0-9 + /) of the bytes of a NUL-terminated string,
// "=" padded to a multiple of four, no line breaks. Null gives "".
std::string Base64EncodeString(const char* text);

// "0x%08x" of the code's 32 bits (lower-case, always eight digits).
std::string FormatResultCode(ZRESULT code);

} // namespace zplayer
