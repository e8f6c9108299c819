// Readers of the two line-oriented replies of a legacy server: the initial
// information (server header and one scrambled block per camera) and the
// quick status (recording characters and channel names), and the server and
// channel identifiers the agent derives for a legacy server.
//
// Stateless; they log nothing. Each returns 0 or a result code and may leave
// the records partly filled when it stops early.
#pragma once

#include "channelinformation.h"
#include "legacyrecords.h"
#include "realtimeevent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LegacyAgent {

using ChannelList = std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj>>;
using ChannelStatusList = std::vector<std::shared_ptr<ArdunAgentData::RealtimeEvent::ChannelStatusObj>>;

inline constexpr uint32_t kInitInfoNoText = 0xD4300101;    // no text or under 2 characters
inline constexpr uint32_t kInitInfoBadHeader = 0xD4002015; // a header key or the start marker missing
inline constexpr uint32_t kQuickStatusCount = 0xD4002044;  // no text, empty list or count differs
inline constexpr uint32_t kQuickStatusLine = 0xD4002045;   // status line with N 0 or not 5N+3 long

inline constexpr size_t kHexXorBufferSize = 2048;

// Decodes one scrambled line (groups of 8 hex digits: key, then one character
// each) into buffer, which it first fills with spaces; the characters start
// at the front and end with a NUL. Returns 0, or -1 when the line is shorter
// than 8 characters or holds more than 2048 groups (buffer untouched).
int DecodeHexXorLine(const std::string& line, char (&buffer)[kHexXorBufferSize]);

// The 32-character server id: the MAC address without '-', twice, padded with
// 'F' to 32 (a longer text is kept whole).
std::string MakeLegacyServerId(const std::string& macAddress);
// The first 28 characters of the server id and the index in upper-case hex,
// left-padded with '0' to 4 digits; an index of 4096 or more, or a negative
// one, gives "0000" (the servers number at most a few hundred channels).
std::string MakeLegacyChannelGuid(const std::string& serverId, int32_t channelIndex);

uint32_t ParseInitInfo(const char* text, LegacySystemInformation& system, ChannelList& channels);
uint32_t ParseQuickStatusNames(const char* text, ChannelList& channels);
uint32_t ParseQuickStatusRecording(const char* text, ChannelStatusList& statuses);

} // namespace LegacyAgent
