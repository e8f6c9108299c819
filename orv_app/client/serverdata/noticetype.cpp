#include "noticetype.h"

namespace ArdunAgentData {

const char* NoticeTypeName(int32_t type)
{
    switch (static_cast<NoticeType>(type)) {
    case NoticeType::Error_Occured: return "Error_Occured";
    case NoticeType::Notice_Capability_List: return "Notice_Capability_List";
    case NoticeType::Yearn_List: return "Yearn_List";
    case NoticeType::Quick_Data: return "Quick_Data";
    case NoticeType::Channel_List: return "Channel_List";
    case NoticeType::Mobile_List: return "Mobile_List";
    case NoticeType::View_Layout: return "View_Layout";
    case NoticeType::Bookmark: return "Bookmark";
    case NoticeType::EMap: return "EMap";
    case NoticeType::IVA_Agent: return "IVA_Agent";
    case NoticeType::Channel_Group: return "Channel_Group";
    case NoticeType::Access_Right: return "Access_Right";
    case NoticeType::Failover: return "Failover";
    case NoticeType::Server_Info: return "Server_Info";
    case NoticeType::Network_Info: return "Network_Info";
    case NoticeType::Storage_Info: return "Storage_Info";
    case NoticeType::Log_List: return "Log_List";
    case NoticeType::Proxy_Info: return "Proxy_Info";
    case NoticeType::Time_Information: return "Time_Information";
    case NoticeType::Fisheye_Support: return "Fisheye_Support";
    case NoticeType::Timeline_List: return "Timeline_List";
    case NoticeType::Ptz_List: return "Ptz_List";
    case NoticeType::Channel_Status_List: return "Channel_Status_List";
    case NoticeType::Calendar_list: return "Calendar_list";
    case NoticeType::Autonomy_list: return "Autonomy_list";
    case NoticeType::Removed_Channel_List: return "Removed_Channel_List";
    case NoticeType::Client_Osd_Data: return "Client_Osd_Data";
    case NoticeType::Projection_Support: return "Projection_Support";
    case NoticeType::SIP_Info: return "SIP_Info";
    case NoticeType::Watermark_Info: return "Watermark_Info";
    case NoticeType::Event_Rule: return "Event_Rule";
    case NoticeType::Center_User_Disabled: return "Center_User_Disabled";
    default: return nullptr;
    }
}

} // namespace ArdunAgentData
