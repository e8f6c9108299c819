// Masking of secret values in log text: query parameters, headers, JSON (plain,
// escaped and URL-encoded), XML elements with or without CDATA, URL user
// information and path segments. Secret values become "***".
//
// A single forward scan without regular expressions; output is allocated only
// when the first value is masked.
#pragma once

#include <cstddef>
#include <string>

namespace zolt {

// True when something was masked; out then holds the masked text. False
// leaves out unchanged.
bool RedactMessage(const char* text, size_t length, std::string& out);

// Key names: 3 to 64 characters, a listed secret key, or one ending in a
// secret suffix at a word boundary (my_sid, userToken; not mysid, MYTOKEN).
bool IsSensitiveKey(const char* key, size_t length);

bool IsValueTerminator(char ch, bool lenient);
size_t FindValueEnd(const char* text, size_t end, size_t start, bool lenient);

} // namespace zolt
