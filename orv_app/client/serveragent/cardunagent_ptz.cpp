// PTZ and manual-recording operations of the agent. Each sends one request
// whose reply is a command reply ("error_code" as text, "error_message"): a
// code other than 0 is the result as the server gave it, a reply without one
// gives -1. The channel goes into the path encoded (RestEndpoints) and into the
// manual-recording query encoded once.
#include "agentbodies.h"
#include "ardunagentresult.h"
#include "cardunagent.h"
#include "cardunagent_request.h"
#include "restendpoints.h"

using namespace ArdunAgentResult;
using namespace RestEndpoints;
using AgentRequest::Exchange;
using AgentRequest::QueryPart;

namespace {

// The code starts at -1 so that a reply without one cannot read as success. On a failed exchange
// AgentRequest::Outcome has the last word: status 403 with code 5 gives 5, status 500 with code 0
// or -1 gives the caller's `failed` value. On a completed exchange a parse error comes first, then
// the code itself.
uint32_t commandOutcome(const Exchange& ex, uint32_t failed)
{
    ArdunAgentData::CommandResult result;
    result.error_code = -1;
    const uint32_t parsed = ArdunAgentData::ParseCommandReply(ex.reply.c_str(), result);
    const uint32_t r = AgentRequest::Outcome(ex, failed, parsed, result.error_code);
    // For a failed exchange Outcome has already weighed the server's code, so its answer stands.
    // Only a completed exchange with a parsed reply goes on.
    if (r != 0 || ex.failed())
        return r;
    // A code of -1 leaves here as 0xFFFFFFFF, since the result type is unsigned.
    return static_cast<uint32_t>(result.error_code);
}

// One PTZ request: the frame, the send, the command reply.
template <class Send> uint32_t ptzRequest(CArdunAgent& agent, int32_t requestId, Send send)
{
    Exchange ex;
    // False means that no request went out, so there is no reply to parse.
    if (!AgentRequest::Run(agent, requestId, ex, send))
        return kPtzNoConnection;
    return commandOutcome(ex, kPtzRequestFailed);
}

} // namespace

uint32_t CArdunAgent::PtzAction(int32_t requestId, const std::string& channel, int32_t action)
{
    std::string word;
    // The action is turned into its word before anything else, so an action without a word returns
    // the mapping's own code and causes no traffic.
    if (const uint32_t r = PtzActionWord(action, word))
        return r;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    // The lambda may capture locals by reference because ptzRequest runs it before returning and
    // does not keep it.
    return ptzRequest(*this, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestInvokePtzAction(c, channel, word, header, query, reply, status);
    });
}

// Shared body of the start and stop operations. The fixed word in `move` takes the place that
// PtzAction gives to the action word, while the direction, mapped by the same PtzActionWord, goes
// into the query. The members pass in their own authorization header.
static uint32_t ptzMove(CArdunAgent& agent, const std::string& header, int32_t requestId, const std::string& channel,
                        int32_t direction, const char* move)
{
    std::string word;
    if (const uint32_t r = CArdunAgent::PtzActionWord(direction, word))
        return r;
    // QueryPart brings its own leading "&", so it has to follow the credentials and not stand
    // first.
    const std::string query = agent.MakeAuthQuery() + QueryPart("direction", word);
    return ptzRequest(agent, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestInvokePtzAction(c, channel, move, header, query, reply, status);
    });
}

uint32_t CArdunAgent::PtzStartMove(int32_t requestId, const std::string& channel, int32_t direction)
{
    return ptzMove(*this, authHeader(), requestId, channel, direction, "start_move");
}

// The stop names its direction too, and the direction is checked as for a start: one without a
// word returns before anything is sent.
uint32_t CArdunAgent::PtzStopMove(int32_t requestId, const std::string& channel, int32_t direction)
{
    return ptzMove(*this, authHeader(), requestId, channel, direction, "stop_move");
}

uint32_t CArdunAgent::PtzSetPosition(int32_t requestId, const std::string& channel, int32_t x, int32_t y)
{
    const std::string header = authHeader();
    // Decimal integers need no encoding, a minus sign included: x = -5 and y = 10 append
    // "&x_axis=-5&y_axis=10".
    const std::string query = MakeAuthQuery() + "&x_axis=" + std::to_string(x) + "&y_axis=" + std::to_string(y);
    return ptzRequest(*this, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestInvokePtzSetPosition(c, channel, header, query, reply, status);
    });
}

uint32_t CArdunAgent::AddPtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex,
                                   const std::string& presetName)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    // Index and name both travel in the body here; RemovePtzPreset sends no body and puts the name
    // into the query instead.
    const std::string body = AgentBodies::PtzPreset(presetIndex, presetName);
    return ptzRequest(*this, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestAddPtzPreset(c, channel, header, query, body, reply, status);
    });
}

uint32_t CArdunAgent::RemovePtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex,
                                      const std::string& presetName)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + QueryPart("preset_name", presetName);
    return ptzRequest(*this, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestDeletePtzPreset(c, channel, std::to_string(presetIndex), header, query, reply, status);
    });
}

uint32_t CArdunAgent::GotoPtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    return ptzRequest(*this, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestInvokePtzPresetGoto(c, channel, std::to_string(presetIndex), header, query, reply, status);
    });
}

uint32_t CArdunAgent::PtzAutoCruisingAction(int32_t requestId, const std::string& channel, bool start)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    return ptzRequest(*this, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestInvokePtzAutoCruising(c, channel, start, header, query, reply, status);
    });
}

uint32_t CArdunAgent::SetPtzAutoCruising(int32_t requestId, const std::string& channel, bool enable,
                                         const ArdunAgentData::AutoCruisingPresetList& presets, bool stopWhenPtzing)
{
    std::string body;
    // A body that cannot be built returns the builder's code before credentials are made or a
    // frame is opened.
    if (const uint32_t r = ArdunAgentData::BuildPtzAutoCruisingJson(body, enable, presets, stopWhenPtzing))
        return r;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    return ptzRequest(*this, requestId, [&](const auto& c, std::string& reply, long* status) {
        return RestPutPtzAutoCruisingPresets(c, channel, header, query, body, reply, status);
    });
}

// Does not go through ptzRequest because recording has its own pair of codes for a missing
// connection and a failed request; the reply is read the same way.
uint32_t CArdunAgent::ManualRecording(int32_t requestId, const std::string& channel, bool start)
{
    const std::string header = authHeader();
    // Channel "a&b" with start true appends "&ch=a%26b&act=1"; unencoded, the "&" would split the
    // channel into two parameters. The parentheses around the conditional are needed because +
    // binds tighter than ?:.
    const std::string query = MakeAuthQuery() + QueryPart("ch", channel) + "&act=" + (start ? "1" : "0");
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* status) {
            return RestPutManualRecording(c, header, query, reply, status);
        }))
        return kRecordingNoConnection;
    return commandOutcome(ex, kRecordingRequestFailed);
}
