// Logistics-box metadata search of a retail warehouse: the query record, the
// reply with one record per picked box, the column reply, and their readers.
#pragma once

#include "aivendracolumn.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ArdunAgentData {

struct AiVendraQueryData {
    int32_t start = 0;
    int32_t max_results = 100;
    bool all_time = true;
    int64_t picking_start_time = 0; // seconds since 1970-01-01 UTC
    int64_t picking_end_time = 0;
    int64_t time_diff = -1; // the picking window is sent only when 0 (and all_time is false)
    std::string goods_id;
    std::string itf_no;
    std::string pack_barcode;
    std::string ean_no;
    std::string branch_id;
    std::string logisbox_no;
    std::string caller_text; // the caller's own, not sent
};

// One picked logistics box.
struct AiVendraDataObj {
    int32_t goods_num = 0;
    int64_t picking_time_utc = 0;
    std::string picking_time;
    std::string branch_id;
    std::string branch_name;
    std::string ean_no;
    std::string goods_id;
    std::string goods_name;
    std::string itf_no;
    std::string logisbox_no;
    std::string pack_barcode;
    std::string staff_id;
    std::string staff_name;
    std::string zudav_name;
    std::string warehouse_id;
    std::vector<std::pair<std::string, std::string>> channel_guid_list; // (guid, name)
};

struct AiVendraResponseData {
    int32_t ret_code = -1;
    std::string mesg;
    int32_t total_count = -1;
    int32_t query_count = -1;
    std::vector<AiVendraDataObj> data;
};

// Both return 0, 0xD2202101 (no text or record), 0xD2202100 (not JSON) or
// 0xD2018100 ("data" or "columns" missing; what came before it is stored).
// Several servers' answers as one: `begin` empties `into` (ret_code 0, no
// entries, counts 0); each `add` adds a server's counts (those it gave),
// appends its entries and "lid:<server> ret: <code> <mesg>;" to "mesg".
void BeginLogisticsMerge(AiVendraResponseData& into);
void AddLogisticsAnswer(AiVendraResponseData& into, const AiVendraResponseData& one, const std::string& server,
                        uint32_t code);

uint32_t ParseLogisticsMetadataReply(const char* text, std::shared_ptr<AiVendraResponseData> reply);
uint32_t ParseMetadataColumnsReply(const char* text, std::shared_ptr<AiVendraColumnResponseData> reply);

} // namespace ArdunAgentData
