// View, e-map and bookmark operations of the agent. Each sends one request in
// a RunningRequest frame and returns once the exchange ended; the server's
// change notices carry the request tag back later. A transport failure, an
// abort or a reply status of 300 or more is the operation's "request failed"
// code; where the reply carries the server's own code, a non-zero one wins.
#include "ardunagentresult.h"
#include "cardunagent.h"
#include "restendpoints.h"

using namespace ArdunAgentResult;
using namespace RestEndpoints;
using namespace ArdunAgentData::UserAddedResource;

namespace {

// Server type of a Center, which editView, NotifyBookmark and RemoveMetadata treat differently.
// The WebSocket source's pathOf uses the same number for the orvcenter path.
constexpr int32_t kViewsCenterServer = 7;

// Takes the status as written by the verb: call the verb first, then this.
bool exchangeFailed(int32_t verb, long status)
{
    // Status 299 still passes and 300 fails, so a redirect counts as a failure. A status of 0 does
    // not fail by itself; the verb's result has to tell that no reply came.
    return verb < 0 || status >= 300;
}

// Has no leading "&", unlike AgentRequest::QueryPart: callers add it after the credentials, while
// editView puts this part first.
std::string tagQuery(const std::string& tag)
{
    return "request_id=" + CRestTXRX::UrlEncode(tag);
}

// Sends one request in its frame; the reply is not read.
template <class Send>
uint32_t sendUnread(CArdunAgent& agent, int32_t requestId, uint32_t noConnection, uint32_t failed, Send send)
{
    // The frame lives until the function returns, so it spans the whole send.
    CArdunAgent::RunningRequest req(agent, requestId);
    if (!req)
        return noConnection;
    std::string reply;
    long status = 0;
    // Kept as a statement of its own: with the send written inside the exchangeFailed call, the
    // order of evaluating the arguments is unspecified and `status` could be read before the verb
    // wrote it.
    const int32_t verb = send(req.connection(), reply, &status);
    return exchangeFailed(verb, status) ? failed : 0;
}

// The "ReturnStatus" reply of the bookmark and metadata endpoints: 0 only for
// a completed exchange whose statusCode is 0.
uint32_t returnStatusResult(int32_t verb, long status, const std::string& reply)
{
    // A transport failure ends here even if a status or part of a reply arrived;
    // AgentRequest::Outcome would still look at the server's code in that case.
    if (verb < 0)
        return kMetadataRequestFailed;
    ReturnStatus rs;
    const uint32_t parsed = ParseReturnStatusReply(reply.c_str(), rs);
    // The server's number is not passed on; kMetadataRefused stands for it. Status 403 with
    // statusCode 5 gives kMetadataRefused, status 500 with 0, -1 or an unreadable body gives
    // kMetadataRequestFailed.
    if (status >= 300)
        return parsed == 0 && rs.statusCode != 0 && rs.statusCode != -1 ? kMetadataRefused : kMetadataRequestFailed;
    if (parsed)
        return parsed;
    // On a completed exchange -1 is a refusal like other non-zero codes; it is set apart only in
    // the failed case above.
    return rs.statusCode == 0 ? 0 : kMetadataRefused;
}

} // namespace

uint32_t CArdunAgent::AddView(int32_t requestId, const std::string& tag, std::shared_ptr<View::ViewObj> view)
{
    // Checked first because the body is built from the record; a null view returns its own code
    // and sends nothing.
    if (!view)
        return kViewBodyNoRecord;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&" + tagQuery(tag);
    std::string body;
    // The builder's error is returned before a frame is opened, so a view that cannot be written
    // causes no traffic.
    if (const uint32_t r = BuildViewListJson(body, view))
        return r;
    // A result of 0 says only that the exchange completed with a status below 300. The reply body
    // is dropped, so a refusal written there alone does not show.
    return sendUnread(*this, requestId, kViewNoConnection, kViewRequestFailed,
                      [&](const auto& c, std::string& reply, long* status) {
                          return RestAddView(c, header, query, body, reply, status);
                      });
}

uint32_t CArdunAgent::RemoveView(int32_t requestId, const std::string& tag, const std::string& viewGuid)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&" + tagQuery(tag);
    return sendUnread(*this, requestId, kViewNoConnection, kViewRequestFailed,
                      [&](const auto& c, std::string& reply, long* status) {
                          return RestDeleteView(c, viewGuid, header, query, reply, status);
                      });
}

// The two view edits differ only in the credentials: a Center takes the
// session as the authorization header; other servers take it in the query
// (EditView) or not at all (EditViews).
static uint32_t editView(CArdunAgent& agent, int32_t serverType, bool withSid, int32_t requestId,
                         const std::string& tag, const std::shared_ptr<View::ViewObj>& view)
{
    // Also protects the send below, which reads view->guid.
    if (!view)
        return kViewBodyNoRecord;
    const bool center = serverType == kViewsCenterServer;
    // The tag comes first and the session may follow. With tag "t1", EditView on server type 2
    // sends "request_id=t1&sid=" plus the encoded session and an empty header; on type 7 the query
    // is just "request_id=t1" and the session is in the header.
    std::string query = tagQuery(tag);
    if (withSid && !center)
        query += "&sid=" + CRestTXRX::UrlEncode(agent.Session());
    const std::string header = center ? "Authorization:" + agent.Session() : std::string();
    std::string body;
    // Edits use the patch form of the view body, not the one AddView sends.
    if (const uint32_t r = BuildViewListPatchJson(body, view))
        return r;
    return sendUnread(agent, requestId, kViewNoConnection, kViewRequestFailed,
                      [&](const auto& c, std::string& reply, long* status) {
                          // The guid inside the record selects the view to change, so the caller
                          // must have filled it.
                          return RestPatchViews(c, view->guid, header, query, body, reply, status);
                      });
}

uint32_t CArdunAgent::EditView(int32_t requestId, const std::string& tag, std::shared_ptr<View::ViewObj> view)
{
    return editView(*this, m_serverType, true, requestId, tag, view);
}

uint32_t CArdunAgent::EditViews(int32_t requestId, const std::string& tag, std::shared_ptr<View::ViewObj> view)
{
    return editView(*this, m_serverType, false, requestId, tag, view);
}

// Follows the same order as AddView: null check, credentials and tag, body, then the send, with
// the e-map's own result codes.
uint32_t CArdunAgent::AddEmap(int32_t requestId, const std::string& tag, std::shared_ptr<EMap::EMapObj> emap)
{
    if (!emap)
        return kEmapBodyNoRecord;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&" + tagQuery(tag);
    std::string body;
    if (const uint32_t r = BuildEmapListJson(body, emap))
        return r;
    return sendUnread(*this, requestId, kEmapNoConnection, kEmapRequestFailed,
                      [&](const auto& c, std::string& reply, long* status) {
                          return RestAddEmap(c, header, query, body, reply, status);
                      });
}

// Removal has its own codes for a missing connection and a failed request, so callers can tell it
// from the other e-map operations.
uint32_t CArdunAgent::RemoveEmap(int32_t requestId, const std::string& tag, const std::string& emapGuid)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&" + tagQuery(tag);
    return sendUnread(*this, requestId, kEmapRemoveNoConnection, kEmapRemoveFailed,
                      [&](const auto& c, std::string& reply, long* status) {
                          return RestDeleteEmap(c, emapGuid, header, query, reply, status);
                      });
}

// Sends the same body form as AddEmap, not a patch form as the view edits do. The target is taken
// from emap->guid.
uint32_t CArdunAgent::EditEmap(int32_t requestId, const std::string& tag, std::shared_ptr<EMap::EMapObj> emap)
{
    if (!emap)
        return kEmapBodyNoRecord;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&" + tagQuery(tag);
    std::string body;
    if (const uint32_t r = BuildEmapListJson(body, emap))
        return r;
    return sendUnread(*this, requestId, kEmapNoConnection, kEmapRequestFailed,
                      [&](const auto& c, std::string& reply, long* status) {
                          return RestPatchEmaps(c, emap->guid, header, query, body, reply, status);
                      });
}

// An icon change is sent as an edit of the whole e-map. The separate guid is not used; the one in
// the record decides, so the record must be complete.
uint32_t CArdunAgent::EditEmapIcons(int32_t requestId, const std::string& tag, const std::string& /*emapGuid*/,
                                    std::shared_ptr<EMap::EMapObj> emap)
{
    return EditEmap(requestId, tag, std::move(emap));
}

// Opens its own frame instead of using sendUnread because the reply is the result. `picture` is
// written only on success and keeps its former content on every error path.
uint32_t CArdunAgent::GetEmapImage(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                                   std::string& picture)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&" + tagQuery(tag);
    RunningRequest req(*this, requestId);
    if (!req)
        return kEmapNoConnection;
    std::string reply;
    long status = 0;
    const int32_t verb = RestGetEmapImage(req.connection(), emapGuid, header, query, reply, &status);
    if (!exchangeFailed(verb, status)) {
        picture = std::move(reply);
        return 0;
    }
    // An error body is never a picture: the server's intra code when it gave
    // a non-zero one, the request-failed code otherwise.
    ArdunAgentData::CommandResult error;
    // Starts at 0, not at -1 as in the command replies: here 0 means that no server code was
    // found, and the operation falls back to kEmapRequestFailed instead of reporting success.
    error.error_code = 0;
    if (ArdunAgentData::ParseErrorsReply(reply.c_str(), error) == 0 && error.error_code != 0)
        return static_cast<uint32_t>(error.error_code);
    return kEmapRequestFailed;
}

// The image bytes are the request body as given. Format and checksum are accepted for the
// interface but not sent.
uint32_t CArdunAgent::SetEmapImage(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                                   const std::string& image, const std::string& /*imageFormat*/,
                                   const std::string& /*imageMd5*/)
{
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&" + tagQuery(tag);
    return sendUnread(*this, requestId, kEmapNoConnection, kEmapRequestFailed,
                      [&](const auto& c, std::string& reply, long* status) {
                          return RestPutEmapImage(c, emapGuid, header, query, image, reply, status);
                      });
}

uint32_t CArdunAgent::NotifyBookmark(int32_t requestId, const std::string& /*ignored*/,
                                     std::shared_ptr<MetaData::MetaDataObj> bookmark)
{
    if (!bookmark)
        return kBookmarkNoRecord;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    std::string body;
    // The body is built before the Center check, so a bookmark that cannot be written gives the
    // builder's code on a Center as well.
    if (const uint32_t r = BuildEventObjectsJson(body, bookmark))
        return r;
    // A Center does not take bookmarks: refused without traffic.
    if (m_serverType == kViewsCenterServer)
        return kMetadataRequestFailed;
    RunningRequest req(*this, requestId);
    if (!req)
        return kMetadataNoConnection;
    std::string reply;
    long status = 0;
    const int32_t verb = RestNotifyBookmark(m_serverType, req.connection(), header, query, body, reply, &status);
    // The reply must be read here: a status below 300 can still carry a refusal in statusCode,
    // which sendUnread would miss.
    return returnStatusResult(verb, status, reply);
}

uint32_t CArdunAgent::RemoveMetadata(int32_t requestId, const std::string& /*tag*/, const std::string& objectId)
{
    // A Center is refused before any credentials are made, with the same code as a failed request,
    // so callers cannot tell the two apart by the result.
    if (m_serverType == kViewsCenterServer)
        return kMetadataRequestFailed;
    const std::string header = authHeader();
    // The object id is encoded so that reserved characters in it cannot end or add a parameter.
    const std::string query = MakeAuthQuery() + "&oid=" + CRestTXRX::UrlEncode(objectId);
    RunningRequest req(*this, requestId);
    if (!req)
        return kMetadataNoConnection;
    std::string reply;
    long status = 0;
    const int32_t verb = RestRemoveMetadata(m_serverType, req.connection(), header, query, reply, &status);
    return returnStatusResult(verb, status, reply);
}
