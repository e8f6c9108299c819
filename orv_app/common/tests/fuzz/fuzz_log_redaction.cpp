// Log redaction on arbitrary bytes: no fault, and the header's promise that
// redacting redacted text changes nothing.
#include "LogRedaction.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string once;
    if (!redactSensitiveText(input.data(), input.size(), once))
        return 0;
    std::string twice;
    if (redactSensitiveText(once.data(), once.size(), twice) && twice != once) {
        std::fprintf(stderr, "redacting again changed the text:\n  once:  %s\n  twice: %s\n", once.c_str(),
                     twice.c_str());
        std::abort();
    }
    return 0;
}
