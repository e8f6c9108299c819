// The container in which the records of one notice travel from the agent to
// its session box and on to the data service, and the reader of the quick-data
// notice that fills several of its members at once.
#pragma once

#include "accessright.h"
#include "autonomylist.h"
#include "channelinformation.h"
#include "failover.h"
#include "longresponsedata.h"
#include "noticereason.h"
#include "realtimeevent.h"
#include "replyrecords.h"
#include "systeminformation.h"
#include "useraddedresource.h"

#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {

struct ArdunServerInfo {
    NoticeReason::NoticeReasonBase notice_reason; // the notice header, copied by the dispatcher
    std::vector<std::shared_ptr<FederationObj>> federation_list;
    ChannelInformation channel_information;
    std::shared_ptr<UserAddedResource::View> view;
    std::shared_ptr<UserAddedResource::EMap> emap;
    std::shared_ptr<UserAddedResource::MetaData> metadata;
    LongResponseData::PtzInfoList ptz_info_list;
    LongResponseData::CalendarList calendar_list;
    SystemInformationObj system_information;
    AccessRightObj access_right;
    AutonomyListObjs autonomy_list;
    FailoverTakeoverInfo failover_takeover;
    FailoverGroupInfo failover_group;
    SipInfoObj sip_info;
    std::vector<WatermarkChange> watermark_changes;
    std::string token; // Center-user-disabled notice
};

// Quick-data notice: channels (a per-server list marks the header's token
// "chList"), federation list, notice reason and system information.
// 0; kQuickDataBad no text, not JSON or no "server"; kQuickDataNoSystemInformation "server" not an
// object or without "system_information".
uint32_t ParseQuickDataNotice(const char* text, ArdunServerInfo& info);

} // namespace ArdunAgentData
