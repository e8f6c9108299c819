// AI search operations of the agent: the metadata search of persons and faces,
// the person-name list of face recognition, the provider list, the photos of
// results, strangers and face profiles, the photo upload of a search by face,
// and the logistics-box metadata search with its column names. Each sends one request and fills the caller's response record before
// it returns. Ids and names in queries are percent-encoded once.
#include "agentbodies.h"
#include "ardunagentresult.h"
#include "cardunagent.h"
#include "cardunagent_request.h"
#include "restendpoints.h"

using namespace ArdunAgentResult;
using namespace RestEndpoints;
using namespace ArdunAgentData;
using AgentRequest::Exchange;
using AgentRequest::QueryPart;

namespace {

// Text before the first "{" is not part of the reply (some servers send a
// marker first); a reply without one reaches the reader empty.
std::string fromFirstBrace(const std::string& reply)
{
    const auto at = reply.find('{');
    return at == std::string::npos ? std::string() : reply.substr(at);
}

std::string pagingQuery(CArdunAgent& agent, const AiQueryData& q)
{
    return agent.MakeAuthQuery() + "&start=" + std::to_string(q.start) + "&limit=" + std::to_string(q.limit);
}

// The two metadata searches differ in path, body form and reader.
template <class Response, class Send, class Parse>
uint32_t metadataSearch(CArdunAgent& agent, int32_t requestId, const std::shared_ptr<AiQueryData>& query,
                        const std::shared_ptr<Response>& response, bool faceForm, Send send, Parse parse)
{
    if (!query || !response)
        return kConnectSetupFailed;
    const std::string header = "Authorization:" + agent.Session();
    const std::string q = pagingQuery(agent, *query);
    std::string body;
    if (!AgentBodies::AiMetadata(*query, faceForm, body))
        return kAiQueryFailed;
    Exchange ex;
    if (!AgentRequest::Run(agent, requestId, ex, [&](const auto& c, std::string& reply, long* status) {
            return send(c, header, q, body, reply, status);
        }))
        return kAiNoConnection;
    const uint32_t parsed = parse(fromFirstBrace(ex.reply).c_str(), response);
    return AgentRequest::Outcome(ex, kAiQueryFailed, parsed, response->status_code);
}

// The photo, provider and logistics replies: the reader's code, else a
// "ret_code" other than 0.
template <class Response, class Parse>
uint32_t photoOutcome(const Exchange& ex, uint32_t failed, const std::shared_ptr<Response>& response, Parse parse)
{
    const uint32_t parsed = parse(ex.reply.c_str(), response);
    const uint32_t r = AgentRequest::Outcome(ex, failed, parsed, response->ret_code);
    if (r != 0 || ex.failed())
        return r;
    return static_cast<uint32_t>(response->ret_code);
}

template <class Response, class Parse>
uint32_t askPhoto(CArdunAgent& agent, int32_t requestId, const std::string& query,
                  const std::shared_ptr<Response>& response, uint32_t failed, Parse parse)
{
    if (!response)
        return kConnectSetupFailed;
    const std::string header = "Authorization:" + agent.Session();
    Exchange ex;
    if (!AgentRequest::Run(agent, requestId, ex, [&](const auto& c, std::string& reply, long* status) {
            return RestSearchAiPhoto(c, header, query, reply, status);
        }))
        return kAiNoConnection;
    return photoOutcome(ex, failed, response, parse);
}

} // namespace

uint32_t CArdunAgent::QueryAiMetadata(int32_t requestId, std::shared_ptr<AiQueryData> query,
                                      std::shared_ptr<AiQueryResponseData> response)
{
    return metadataSearch(*this, requestId, query, response, false, RestQueryAiMetadata,
                          [](const char* text, const auto& r) { return ParseMetadataQueryReply(text, r); });
}

uint32_t CArdunAgent::QueryFacePersonNameGroupList(int32_t requestId, std::shared_ptr<AiQueryData> query,
                                                   std::shared_ptr<AiQueryPresonNameListResponseData> response)
{
    return metadataSearch(*this, requestId, query, response, true, RestQueryFacePersonNameGroups,
                          [](const char* text, const auto& r) { return ParseFacePersonNameReply(text, r); });
}

uint32_t CArdunAgent::GetAiServices(int32_t requestId, std::shared_ptr<AiAskPoivderListResponseData> response)
{
    if (!response)
        return kConnectSetupFailed;
    Exchange ex;
    const std::string query = MakeAuthQuery();
    const std::string header = "Authorization:" + Session();
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* status) {
            return RestGetAiServices(c, header, query, reply, status);
        }))
        return kAiServicesFailed;
    return photoOutcome(ex, kAiServicesFailed, response,
                        [](const char* text, const auto& r) { return ParseAiServicesReply(text, r); });
}

uint32_t CArdunAgent::AskResultPhoto(int32_t requestId, std::shared_ptr<AiAskResultPhotoRequestData> request,
                                     std::shared_ptr<AiAskResultPhotoResponseData> response)
{
    if (!request)
        return kConnectSetupFailed;
    const std::string query =
        MakeAuthQuery() + QueryPart("result_id", request->result_id) + QueryPart("provider_id", request->provider_id);
    return askPhoto(*this, requestId, query, response, kAiNoConnection,
                    [](const char* text, const auto& r) { return ParsePhotoReply(text, r); });
}

uint32_t CArdunAgent::AskStrangerPhoto(int32_t requestId, std::shared_ptr<AiAskStrangerPhotoRequestData> request,
                                       std::shared_ptr<AiAskStrangerPhotoResponseData> response)
{
    if (!request)
        return kConnectSetupFailed;
    const std::string query = MakeAuthQuery() + QueryPart("stranger_id", request->stranger_id) +
                              QueryPart("provider_id", request->provider_id);
    return askPhoto(*this, requestId, query, response, kAiNoConnection,
                    [](const char* text, const auto& r) { return ParseStrangerPhotoReply(text, r); });
}

uint32_t CArdunAgent::AskPhoto(int32_t requestId, std::shared_ptr<AiAskPhotoRequestData> request,
                               std::shared_ptr<AiAskPhotoResponseData> response)
{
    if (!request)
        return kConnectSetupFailed;
    std::string query = MakeAuthQuery();
    if (!request->profile_key.empty())
        query += "&is_key=1" + QueryPart("name", request->profile_key);
    else if (!request->profile_name.empty())
        query += "&is_key=0" + QueryPart("name", request->profile_name);
    query += QueryPart("provider_id", request->provider_id);
    return askPhoto(*this, requestId, query, response, kAiQueryFailed,
                    [](const char* text, const auto& r) { return ParseFaceProfilePhotoReply(text, r); });
}

uint32_t CArdunAgent::AskName(int32_t requestId, std::shared_ptr<AiAskNameRequestData> request,
                              std::shared_ptr<AiAskNameResponseData> response)
{
    if (!request || !response)
        return kConnectSetupFailed;
    // The body is made before anything is sent: a body that cannot be made
    // or written fails the search instead of sending nothing or an empty one.
    std::string body;
    switch (AgentBodies::AskName(*request, body)) {
    case AgentBodies::AskNameBody::Written: break;
    case AgentBodies::AskNameBody::NoDocument: return kAskNameNoDocument;
    case AgentBodies::AskNameBody::NotWritten: return kAskNameNotWritten;
    }
    const std::string query = MakeAuthQuery();
    const std::string header = "Authorization:" + Session();
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* status) {
            return RestSearchAiName(c, header, query, body, reply, status);
        }))
        return kAskNameNoConnection;
    const uint32_t parsed = ParseSuccessReply(ex.reply.c_str(), response.get());
    return AgentRequest::Outcome(ex, kAiNoConnection, parsed, response->error_code);
}

// The logistics search lives at the server root, outside the product prefix.
// The picking window goes only with a chosen window (not all time, no time
// difference); the box number always goes, empty or not.
uint32_t CArdunAgent::QueryLogisticsMetadata(int32_t requestId, std::shared_ptr<AiVendraQueryData> query,
                                             std::shared_ptr<AiVendraResponseData> response)
{
    if (!query || !response)
        return kConnectSetupFailed;
    const std::string header = "Authorization:" + Session();
    std::string q = MakeAuthQuery() + "&start=" + std::to_string(query->start) +
                    "&max_results=" + std::to_string(query->max_results);
    if (!query->all_time && query->time_diff == 0)
        q += "&picking_start_time=" + std::to_string(query->picking_start_time) +
             "&picking_end_time=" + std::to_string(query->picking_end_time);
    q += QueryPart("logisbox_no", query->logisbox_no);
    const std::pair<const char*, const std::string*> optional[] = {{"goods_id", &query->goods_id},
                                                                   {"itf_no", &query->itf_no},
                                                                   {"pack_barcode", &query->pack_barcode},
                                                                   {"ean_no", &query->ean_no},
                                                                   {"branch_id", &query->branch_id}};
    for (const auto& [key, value] : optional)
        if (!value->empty())
            q += QueryPart(key, *value);
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* status) {
            return RestGetVendraLogisMetadata(c, header, q, reply, status);
        }))
        return kAiNoConnection;
    // A refusal carries its "ret_code" without "data": the code still wins.
    // After a good reading a "ret_code" other than 0 is the server's refusal.
    // The code is this reply's own, never one left from an earlier reading.
    response->ret_code = -1;
    const uint32_t parsed = ParseLogisticsMetadataReply(ex.reply.c_str(), response);
    if (ex.failed())
        return AgentRequest::Outcome(ex, kAiNoConnection, 0, response->ret_code);
    return parsed != 0 ? parsed : static_cast<uint32_t>(response->ret_code);
}

uint32_t CArdunAgent::GetLogisticsColumns(int32_t requestId, std::shared_ptr<AiVendraColumnResponseData> response)
{
    if (!response)
        return kConnectSetupFailed;
    const std::string header = "Authorization:" + Session();
    const std::string q = MakeAuthQuery() + "&act=getdisplayname";
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* status) {
            return RestGetVendraLogisMetadata(c, header, q, reply, status);
        }))
        return kAiNoConnection;
    const uint32_t parsed = ParseMetadataColumnsReply(ex.reply.c_str(), response);
    return AgentRequest::Outcome(ex, kAiNoConnection, parsed, response->ret_code);
}
