#pragma once

// Column reply of the logistics-box metadata search: the display name of each
// column key, in key order. Held in a std::shared_ptr and carried by queued
// signals to the search control.

#include <cstdint>
#include <map>
#include <string>

namespace ArdunAgentData {

struct AiVendraColumnResponseData {
    int32_t ret_code = -1;
    std::string mesg;
    std::string server; // the caller's own; the reader leaves it alone
    std::map<std::string, std::string> columns; // column key -> display name
};

} // namespace ArdunAgentData
