#pragma once
// One audit entry of the user action log, as the client posts it to the
// server that owns the resource.

#include <cstdint>
#include <string>
#include <vector>

namespace ArdunAgentData {

struct UserActionLog {
    int32_t event_id = 0;
    int64_t time = 0; // 0: the server stamps the entry
    std::string user;
    std::string source_ip;
    std::string source_name;
    std::string resource_id;
    std::vector<std::string> args;
    // Written by the post: the server's code ("code") and message ("mesg"),
    // or the agent's failure code when the request failed.
    int32_t result_code = 0;
    std::string result_message;
};

} // namespace ArdunAgentData
