// The legacy server's two line-oriented replies on arbitrary text: the
// initial information (server header, one scrambled block per camera) and
// the quick status (recording characters, channel names), and the line
// descrambler on its own. None may fault; a reader that says it succeeded
// on the initial information has read a header.
#include "legacytextreplies.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The readers take NUL-ended text, as the transport hands it on.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();

    LegacyAgent::LegacySystemInformation system{};
    LegacyAgent::ChannelList channels;
    LegacyAgent::ParseInitInfo(s, system, channels);

    // The quick status is read into the session's channels: as many as the
    // reply's count asks for, or one fewer.
    for (size_t count : {size_t(4), size_t(3)}) {
        LegacyAgent::ChannelList named;
        LegacyAgent::ChannelStatusList statuses;
        for (size_t i = 0; i < count; ++i) {
            named.push_back(std::make_shared<ArdunAgentData::ChannelInformation::ChannelObj>());
            statuses.push_back(std::make_shared<ArdunAgentData::RealtimeEvent::ChannelStatusObj>());
        }
        LegacyAgent::ParseQuickStatusNames(s, named);
        LegacyAgent::ParseQuickStatusRecording(s, statuses);
    }

    char buffer[LegacyAgent::kHexXorBufferSize];
    const int decoded = LegacyAgent::DecodeHexXorLine(text, buffer);
    if (decoded == 0 && std::char_traits<char>::length(buffer) >= sizeof buffer)
        __builtin_trap();
    LegacyAgent::MakeLegacyChannelGuid(LegacyAgent::MakeLegacyServerId(text), static_cast<int32_t>(size) - 8);
    return 0;
}
