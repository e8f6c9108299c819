// What a server of the local server list reports to the user interface after
// each sign-in or probe, and the result codes it carries.
#pragma once

#include <cstdint>
#include <string>

enum LocalMultiServerResult : uint32_t {
    ARDCLT_MULTI_SERVER_LOGIN_OK = 0xD2900000,
    ARDCLT_MULTI_SERVER_LOGIN_FAIL = 0xD2900001,
    ARDCLT_MULTI_SERVER_LOGIN_NEED_2_STEP = 0xD2900002,
    ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR = 0xD2900003,
    ARDCLT_MULTI_SERVER_ADD_SERVER_OVER_MAX = 0xD2900004,
    ARDCLT_MULTI_SERVER_PLATFORM_CHANGED = 0xD2900005,
    ARDCLT_MULTI_SERVER_ORV_NOT_INSTALL_ENABLE = 0xD2900006,
    ARDCLT_MULTI_SERVER_NETWORK_CONNECTFAIL = 0xD2900007,
    ARDCLT_MULTI_SERVER_AUTH_DATA_RESPONSEFALSE = 0xD2900008,
};

struct LocalMultiServerNotice {
    bool useSsl = false;
    std::string host;
    int32_t port = 8080;
    int32_t code = 0;
    std::string spare;
    std::string twoStepToken;
    std::string userName;
    std::string serverId;
    std::string displayName;
    std::string webPrefix;
};
