// Readers of the XML and JSON replies of a legacy server, and the composite
// readers that combine them with the text readers.
//
// XML conventions: one root; a child `return` with 0 for success; the channel
// data in children ch0, ch1 … that belong to the channel list by position.
// Inside an element the named children are searched forward from the one
// found last, so they must come in the listed order; an absent child leaves
// its field unchanged. Numbers are decimal from the start of the text.
// Every count a reply announces is trusted only as far as the children it
// holds, so a huge `number` or `stream_no` costs nothing.
//
// Stateless, no logging, no locks; records may be left partly filled.
#pragma once

#include "accessright.h"
#include "legacytextreplies.h"
#include "longresponsedata.h"

#include <cstdint>
#include <string>

struct AutonomyConnectInfo;

namespace LegacyAgent {

using PtzList = std::vector<std::shared_ptr<ArdunAgentData::LongResponseData::PTZInfoObj>>;
using CalendarList = std::vector<std::shared_ptr<ArdunAgentData::LongResponseData::CalendarObj>>;
using IntervalList = std::vector<std::shared_ptr<ArdunAgentData::LongResponseData::IntervalObj>>;
using LensList = std::vector<std::shared_ptr<ArdunAgentData::SystemInformation::FisheyeCameraObj>>;
using ChannelObj = ArdunAgentData::ChannelInformation::ChannelObj;

// Result codes of the readers.
enum LegacyParseResult : uint32_t {
    kSystemNoText = 0xD4002034,        // no System text
    kSystemUnreadable = 0xD4002035,    // not XML, no root, or return not 0
    kStreamNoText = 0xD4002054,        // no text or no channels; streams: element count differs
    kStreamUnreadable = 0xD4002055,    // stream list not XML, no root, or return not 0
    kRecordNoText = 0xD4002064,        // channel settings: no text or no channels
    kCapabilityCount = 0xD4002074,     // capability element count differs from the channels
    kCapabilityUnreadable = 0xD4002075, // capability reply not XML or return not 0
    kDewarpNoText = 0xD4002084,        // dewarp setting: no text
    kDewarpNotJson = 0xD4300113,       // dewarp setting: not JSON
    kCruisingNoText = 0xD4002094,      // cruising list: no text
    kCruisingUnreadable = 0xD4002095,  // cruising list: not XML, no root, or return not 0
    kStatusNoText = 0xD40020A4,        // channel status: no text or no channels
    kLensNoText = 0xD40020B4,          // lens table: no text
    kLensUnreadable = 0xD40020B5,      // lens table: not XML or no root
    kDatesNoText = 0xD40020D3,         // recording dates: no text
    kDatesUnreadable = 0xD40020D4,     // recording dates: not JSON, return not "0", no count or list
    kIntervalsNoText = 0xD40020E3,     // recording intervals: no text
    kIntervalsUnreadable = 0xD40020E4, // recording intervals: not JSON, return not "0", no count or list
};

void ResetLegacyServerObj(LegacySystemInformation& system);
uint32_t ParseSystemParam(const char* text, AutonomyConnectInfo& connect, LegacySystemInformation& system);
uint32_t ParseChannelRecordSettings(const char* text, ChannelList& channels);
uint32_t ParseChannelStatus(const char* text, const ChannelList& channels, ChannelStatusList& statuses);
uint32_t ParseMultiStreamInfo(const char* text, ChannelList& channels);
uint32_t ParseCameraCapability(const char* text, ChannelList& channels);
uint32_t ParsePtzCapability(const char* text, const ChannelList& channels, PtzList& ptz);
// Preset names of one `ptz_preset` text, Base64-encoded; false for a text
// shorter than 3 characters.
bool ParsePresetList(const std::string& text, ArdunAgentData::LongResponseData::PTZInfoObj::PresetInfo& presets);
uint32_t ParseAutoCruising(const char* text, ChannelObj::AutoCruisingInfo& cruising);
uint32_t ParseDewarpSetting(const char* text, ChannelObj::FisheyeInfo& fisheye);
uint32_t ParseRecordingDates(const char* text, CalendarList& calendars);
uint32_t ParseRecordingIntervals(const char* text, IntervalList& intervals);
// Appends the brands of one lens table to list.
uint32_t ParseLensTable(const char* text, LensList& list);
void GrantAllChannelRights(const ChannelList& channels, ArdunAgentData::AccessRightObj& rights);

uint32_t ParseServerInfo(const char* systemXml, const char* initInfo, AutonomyConnectInfo& connect,
                         LegacySystemInformation& system, ChannelList& channels,
                         ArdunAgentData::AccessRightObj& rights);
uint32_t ParseFisheyeTables(const char* defaultXml, const char* userXml, LegacySystemInformation& system);
uint32_t ParseQuickData(const char* quickStatus, const char* channelXml, const char* streamXml,
                        ChannelList& channels);

} // namespace LegacyAgent
