#pragma once

// Metadata column reply of a logistics box ("vendra" columns): the column
// names the server reports for one channel. Held in a std::shared_ptr and
// carried by queued signals.

#include <string>
#include <vector>

namespace ArdunAgentData {

struct AiVendraColumnResponseData {
    int error_code = 0;
    std::string channel_id;
    std::vector<std::string> columns;
};

} // namespace ArdunAgentData
