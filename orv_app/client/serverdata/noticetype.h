// The numbering of notice types shared by the notification dispatch, the
// session boxes, the notice request queue and the data service. A type travels
// as a signed 32-bit integer, followed by a signed 32-bit action (sub-code).
#pragma once

#include <cstdint>

namespace ArdunAgentData {

enum class NoticeType : int32_t {
    Error_Occured = -1,
    Notice_Capability_List = 0,
    Yearn_List = 1,
    Quick_Data = 2,
    Channel_List = 3,
    Mobile_List = 4,
    View_Layout = 5,
    Bookmark = 6,
    EMap = 7,
    IVA_Agent = 8,
    Channel_Group = 9,
    Access_Right = 10,
    Failover = 11,
    Server_Info = 12,
    Network_Info = 13,
    Storage_Info = 14,
    Log_List = 15,
    Proxy_Info = 16,
    Time_Information = 17,
    Fisheye_Support = 18,
    Timeline_List = 19,
    Ptz_List = 20,
    Channel_Status_List = 21,
    Calendar_list = 22,
    Autonomy_list = 23,
    Removed_Channel_List = 24,
    Client_Osd_Data = 25,
    Projection_Support = 26,
    // 27 and 28 are not used.
    SIP_Info = 29,
    Watermark_Info = 30,
    // 31 is not used.
    Event_Rule = 32,
    Center_User_Disabled = 1025,
};

// Actions (sub-codes) that choose between readers of one notice type. Each is
// the type's number times 1000 plus the sub-code.
namespace NoticeAction {
inline constexpr int32_t kChannelInformation = 3100; // Channel_List: the full channel records
inline constexpr int32_t kMetadataResources = 6000;  // Bookmark: metadata resources
inline constexpr int32_t kMetadataTypes = 6001;      // Bookmark: metadata types
inline constexpr int32_t kIvaFace = 8001;            // IVA_Agent: face search results
inline constexpr int32_t kIvaTaskResult = 8020;      // IVA_Agent: results of a search task
inline constexpr int32_t kIvaExportByServer = 8050;  // IVA_Agent: an export the server runs
inline constexpr int32_t kAccessRightBare = 10001;   // Access_Right: a notice without right records
inline constexpr int32_t kFailoverGroup = 11002;     // Failover: the group information
inline constexpr int32_t kServerInfoQuery = 12001;   // Server_Info: the answer to the client's own query
inline constexpr int32_t kEventLog = 15001;          // Log_List: event log (else system log)
inline constexpr int32_t kTimeline = 19001;          // Timeline_List: one timeline (else the list)
inline constexpr int32_t kFailoverChannels = 24001;  // Removed_Channel_List: failover channels
} // namespace NoticeAction

// The enumerator name of a notice type for log lines, or null for a number
// outside the numbering (such notices are carried on unchanged and ignored).
const char* NoticeTypeName(int32_t type);

} // namespace ArdunAgentData
