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

// The enumerator name of a notice type for log lines, or null for a number
// outside the numbering (such notices are carried on unchanged and ignored).
const char* NoticeTypeName(int32_t type);

} // namespace ArdunAgentData
