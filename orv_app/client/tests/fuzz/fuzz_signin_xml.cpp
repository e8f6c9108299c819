// The XML sign-in reply of a recording server on arbitrary bytes.
#include "ardunagentdata.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Readers take NUL-terminated text, as the agent hands them its replies.
    const std::string text(reinterpret_cast<const char*>(data), size);
    ArdunAgentData::AuthLoginData login;
    ArdunAgentData::ParseAuthLoginReply(text.c_str(), login);
    return 0;
}
