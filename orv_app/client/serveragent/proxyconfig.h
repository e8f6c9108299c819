// The proxy the agent uses for its REST calls and its notification socket.
#pragma once

#include <cstdint>
#include <string>

namespace ArdunAgentData {

struct ProxyConfig {
    int32_t proxy_type = 0; // 0 none, 1 HTTP, 2 HTTP with CONNECT tunnelling, 3 SOCKS5
    std::string proxy_host;
    uint32_t proxy_port = 0;
    std::string proxy_user;
    std::string proxy_password;
};

} // namespace ArdunAgentData
