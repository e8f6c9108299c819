// Failover records: the status and history answers of the failover requests
// and the failover notices (information and take-over).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {

// One server of a failover group's list. For an active-list entry the peer is
// its spare server; for a spare-list entry the peer is the active server that
// it protects.
struct FailoverServerEntry {
    bool takeover = false;
    int32_t failover_status = -1; // active-list entries only
    std::string autonomy_id;
    std::string server_ipaddr;
    int32_t server_port = -1;
    std::string peer_autonomy_id;
    std::string peer_server_ipaddr;
    int32_t peer_server_port = -1;
};

struct FailoverGroupEntry {
    int32_t group_id = -1;
    bool group_enabled = false;
    std::string group_name;
    std::vector<FailoverServerEntry> active_server_list;
    std::vector<FailoverServerEntry> spare_server_list;
};

// Failover settings and state of one recording server.
struct FailoverGroupInfo {
    std::string active_server_ipaddr;
    std::string active_server_name;
    int32_t active_server_port = 0;
    std::string spare_server_ipaddr;
    std::string spare_server_name;
    int32_t spare_server_port = 0;
    std::string center_autonomy_id;
    std::string center_ipaddr;
    int32_t center_port = 0;
    int32_t channel_num = 0;
    bool enabled = false;
    bool group_enabled = false;
    bool has_group_enabled = false; // false only when "group_enabled" is null
    int32_t group_id = -1;
    std::string group_name;
    std::string server_type;
    std::string status;
    int32_t ui_status = -1;
};

// Answer of the failover status request.
struct FailOverGroup {
    bool success = false;
    int32_t error_code = -1;  // read when success is not true
    int32_t status_type = -1; // handed on as query_type of the follow-up request
    std::vector<FailoverGroupEntry> group_status;
    FailoverGroupInfo info;
};

// One take-over period.
struct FailoverHistoryEntry {
    bool takeover = false;
    int32_t server_status = 0; // 1 warn_network, 2 warn_storage, 3 system_off
    std::string spare_autonomy_id;
    std::string spare_server_ipaddr;
    int32_t spare_server_port = -1;
    std::string active_autonomy_id;
    int64_t start_time = 0; // seconds since 1970-01-01 UTC
    int64_t end_time = 0;
    std::string command_id; // request id of the spare-server query, set by the box
};

// Answer of the failover history request.
struct FailoverHistroyData {
    bool success = false;
    int32_t error_code = -1;
    std::string active_autonomy_id;
    std::vector<FailoverHistoryEntry> history_list;
    int32_t query_type = -1;      // set by the requester: 22 asks calendars afterwards
    int64_t query_start_time = 0; // milliseconds, set by the requester
    int64_t query_end_time = 0;
    std::string channel_guid;
};

struct FailoverTakeoverInfo {
    int32_t type = 2;
    std::string active_autonomy_id;
    std::string active_server_ipaddr;
    int32_t active_server_port = -1;
    std::string spare_autonomy_id;
    std::string spare_server_ipaddr;
    int32_t spare_server_port = -1;
};

// 0; kReplyNoText no text or record; kFailoverStatusBad not JSON or no "group_status" array.
uint32_t ParseFailoverGroupStatusReply(const char* text, FailOverGroup* group);
// 0; kReplyNoText; kFailoverStatusBad not JSON.
uint32_t ParseFailoverStatusReply(const char* text, FailOverGroup* group);
// 0; kReplyNoText; kFailoverHistoryBad not JSON, no "datas" array, or an element without
// a "failover_history" array (entries read so far stay).
uint32_t ParseFailoverHistoryReply(const char* text, FailoverHistroyData* history);
// Notice type 11, NoticeAction::kFailoverGroup. 0; kReplyNoText; kFailoverNoticeBad.
uint32_t ParseFailoverInformationNotice(const char* text, FailoverGroupInfo& info);
// Notice type 11, other actions. 0; kReplyNoText; kFailoverNoticeBad.
uint32_t ParseFailoverTakeoverNotice(const char* text, FailoverTakeoverInfo& record);

} // namespace ArdunAgentData
