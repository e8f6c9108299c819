// What the legacy agent learns of an older surveillance server beyond the
// shared records: the few system values the REST servers never send, and the
// number parsing of the legacy replies.
#pragma once

#include "systeminformation.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace LegacyAgent {

// The system information of a legacy server: the shared record plus the
// values only a legacy server announces.
struct LegacySystemInformation {
    ArdunAgentData::SystemInformationObj info;
    std::string mac_address;  // as the server writes it ("00-11-22-AA-BB-CC")
    int64_t timezone_bias = 0; // seconds
    int32_t dst_bias = 0;      // seconds
    int32_t channel_number = 0; // channel blocks the init information announced
};

// The value of one hexadecimal digit, -1 for any other character.
constexpr int HexDigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A decimal integer from the start of a text: blanks, an optional sign, the
// digits up to the first other character. No digits give 0; a value beyond
// the 32-bit range is held at its limit rather than wrapped.
int32_t LeadingInt(std::string_view text);
// The same, reporting whether any digit was read and the value fitted.
bool CheckedLeadingInt(std::string_view text, int32_t& out);

} // namespace LegacyAgent
