// The steps every REST operation of the agent shares: one request in its
// RunningRequest frame, and the reading of its outcome. A transport failure,
// an abort or a reply status of 300 or more is the operation's own "request
// failed" code; where the reply carries the server's own code, a non-zero one
// still wins, so that neither a refusal nor a failure reads as success.
#pragma once

#include "cardunagent.h"

#include <cstdint>
#include <string>

namespace AgentRequest {

// What one exchange gave.
struct Exchange {
    int32_t verb = 0; // the verb's transport result (CRestTXRX)
    long status = 0;  // the reply's HTTP status, 0 when none arrived
    std::string reply;
    bool failed() const { return verb < 0 || status >= 300; }
};

// Sends one request in its frame: send(connection, reply, &status) returns the
// verb's result. prepare(connection) runs before the send (time-outs, header
// collection). False when the agent had no REST connection (nothing sent).
template <class Send, class Prepare>
bool Run(CArdunAgent& agent, int32_t requestId, Exchange& ex, Send send, Prepare prepare)
{
    CArdunAgent::RunningRequest req(agent, requestId);
    if (!req)
        return false;
    prepare(req.connection());
    ex.verb = send(req.connection(), ex.reply, &ex.status);
    return true;
}

template <class Send> bool Run(CArdunAgent& agent, int32_t requestId, Exchange& ex, Send send)
{
    return Run(agent, requestId, ex, send, [](const CRestTXRX::ConnectInfoPtr&) {});
}

// The outcome of an exchange whose reply the operation reads:
// `parsed` is the reader's result on the reply and `serverCode` the code it
// found there. A failed exchange gives `failedCode` unless the reader took
// the body and found a code other than 0 and -1 (the server's refusal).
inline uint32_t Outcome(const Exchange& ex, uint32_t failedCode, uint32_t parsed, int32_t serverCode)
{
    if (ex.verb < 0 && ex.status == 0)
        return failedCode;
    if (ex.failed())
        return parsed == 0 && serverCode != 0 && serverCode != -1 ? static_cast<uint32_t>(serverCode) : failedCode;
    return parsed;
}

// "&key=value" with the value percent-encoded once.
inline std::string QueryPart(const char* key, const std::string& value)
{
    return std::string("&") + key + "=" + CRestTXRX::UrlEncode(value);
}

} // namespace AgentRequest
