// The record the legacy companions hand to the agent and the agent to its
// entity: the shared record, the legacy system values and the timelines of
// a timeline answer (which the shared record has no place for).
#pragma once

#include "ardunserverinfo.h"
#include "legacyrecords.h"

namespace LegacyAgent {

struct LegacyServerInfo : ArdunAgentData::ArdunServerInfo {
    std::string mac_address;
    int64_t timezone_bias = 0;
    int32_t dst_bias = 0;
    int32_t channel_number = 0;
    ArdunAgentData::LongResponseData::TimelineList timeline_list;

    void takeSystem(const LegacySystemInformation& system)
    {
        system_information = system.info;
        mac_address = system.mac_address;
        timezone_bias = system.timezone_bias;
        dst_bias = system.dst_bias;
        channel_number = system.channel_number;
    }
    LegacySystemInformation system() const
    {
        return {system_information, mac_address, timezone_bias, dst_bias, channel_number};
    }
};

// New copies of every channel of a list (records handed on are never shared
// with the holder's own).
inline ArdunAgentData::ChannelObjList CopyChannels(const ArdunAgentData::ChannelObjList& list)
{
    ArdunAgentData::ChannelObjList out;
    out.reserve(list.size());
    for (const auto& c : list)
        out.push_back(std::make_shared<ArdunAgentData::ChannelInformation::ChannelObj>(*c));
    return out;
}

// The legacy record behind a record that a legacy companion or agent sent:
// every record on the legacy notify path is made as a LegacyServerInfo.
inline LegacyServerInfo* AsLegacy(ArdunAgentData::ArdunServerInfo* info)
{
    return static_cast<LegacyServerInfo*>(info);
}

} // namespace LegacyAgent
