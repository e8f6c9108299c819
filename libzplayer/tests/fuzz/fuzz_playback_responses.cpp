// The playback session requests' reader of a response after its status line:
// header block, error-code line and session line, for open and control.
#include "playbackclient/sessionrequest.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool open : {true, false}) {
        int32_t errorCode = -1;
        std::string session;
        std::string failure;
        const int32_t code = zplay::ParseSessionResponse(text, open, errorCode, session, failure);
        // A success names no failure and an open's success carries a session.
        if (code == 0 && (!failure.empty() || (open && session.empty())))
            __builtin_trap();
    }
    return 0;
}
