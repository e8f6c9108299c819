#include "ardunagentresult.h"

#include <cstdio>

void ArdunAgentErrorText(std::string& out, int32_t code)
{
    switch (static_cast<uint32_t>(code)) {
    case 0xD2002100: out = "Ardun quick data parsing fail"; break;
    case 0xD200A102: out = "Ardun receive empty access right"; break;
    case 0xD20FF101: out = "Ardun receive invalid quick data"; break;
    default: out = "Ardun agent error"; break;
    }
}

std::string ArdunAgentCodeHex(uint32_t code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", code);
    return buf;
}
