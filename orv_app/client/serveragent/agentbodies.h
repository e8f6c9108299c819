// Request bodies of the agent's PTZ, AI, audit and watermark operations, each
// written compactly in a fixed member order that the servers read as it is.
// Texts are written as JSON strings (quotation marks, backslashes and control
// characters escaped).
#pragma once

#include "ardunagentdata.h"
#include "useractionlog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {

// {"stop_when_ptzing":b,"enable":b,"preset_list":[{"interval":n,"preset_index":n,"snapshot":b}…]};
// empty preset pointers are skipped. 0, or 0xD2200102 when the text cannot be
// written (body then unchanged).
uint32_t BuildPtzAutoCruisingJson(std::string& body, bool enable, const AutoCruisingPresetList& presets,
                                  bool stopWhenPtzing);

} // namespace ArdunAgentData

namespace AgentBodies {

// {"preset_index":N,"preset_name":"name"}
std::string PtzPreset(int32_t index, const std::string& name);

// The metadata search body {"metadata":{…}}: the person-search form for the
// metadata query, the face form (an "age" array of the code) for the person
// name list. False when a text cannot be written.
bool AiMetadata(const ArdunAgentData::AiQueryData& query, bool faceForm, std::string& body);

// {"command_id":…,"data_length":n,"photo":…[,"type":"both"]}. The document
// takes its memory from the default memory resource: NoDocument when that
// refuses (a photo too large to hold twice), NotWritten when a text is not
// valid UTF-8; the body is left empty then.
enum class AskNameBody { Written, NoDocument, NotWritten };
AskNameBody AskName(const ArdunAgentData::AiAskNameRequestData& request, std::string& body);

// The audit entry: "event_id", "time" when above 0, "user", "source_ip",
// "source_name", "resource_id" when not empty, "args" when not empty.
bool UserActionLog(const ArdunAgentData::UserActionLog& entry, std::string& body);

// {"text": "T","content": "C","image":"I"}
std::string WatermarkInsert(const ArdunAgentData::WatermarkData& watermark);
// {"GUID": "G","text": "T","content": "C","image":"I"}
std::string WatermarkUpdate(const ArdunAgentData::WatermarkData& watermark);

} // namespace AgentBodies
