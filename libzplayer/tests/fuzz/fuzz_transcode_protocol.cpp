// The transcoding service's control replies on arbitrary text, read both as
// a plain command reply and as the reply to "create" that carries the
// session id.
#include "transcode/mts_protocol.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string sessionId, error;
    mts::ParseReply(text, false, &sessionId, &error);
    mts::ParseReply(text, true, &sessionId, &error);
    return 0;
}
