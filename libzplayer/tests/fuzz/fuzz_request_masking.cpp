// Masking of secrets in the engine's logged request texts on arbitrary text:
// no fault, and masking masked text changes nothing (a secret the first pass
// left would show as a change).
#include "session/http_request.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = http::MaskSecrets(text);
    const std::string twice = http::MaskSecrets(once);
    if (twice != once) {
        std::fprintf(stderr, "masking again changed the text:\n  once:  %s\n  twice: %s\n", once.c_str(),
                     twice.c_str());
        std::abort();
    }
    return 0;
}
