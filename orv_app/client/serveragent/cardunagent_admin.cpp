// Failover, user, audit, server-log and watermark operations of the agent.
// Each sends one request and fills the caller's record before it returns; a
// failed or refused exchange is the operation's failure code unless the
// server's own code in the reply says more.
#include "agentbodies.h"
#include "ardunagentresult.h"
#include "cardunagent.h"
#include "cardunagent_request.h"
#include "restendpoints.h"

#include <QDir>
#include <QTemporaryFile>

#include <filesystem>

using namespace ArdunAgentResult;
using namespace RestEndpoints;
using namespace ArdunAgentData;
using AgentRequest::Exchange;
using AgentRequest::QueryPart;

namespace {

constexpr int32_t kCenterServer = 7;
constexpr int32_t kServerLogTimeoutSeconds = 600;
const char* const kDefaultServerLogName = "ORVProServer_AllLog.tgz";

// The reader's code of a watermark reply; a failed exchange is `failed`
// unless the reply carried a "ret_code" other than 0 and -1.
template <class Record, class Parse>
uint32_t watermarkOutcome(const Exchange& ex, uint32_t failed, Record* record, Parse parse)
{
    const uint32_t parsed = parse(ex.reply.c_str(), record);
    return AgentRequest::Outcome(ex, failed, parsed, record->ret_code);
}

} // namespace

// The archive's name from the response headers: the text after "filename="
// up to its line end, without quotes, reduced to its last path component so a
// name from the server never leads out of the folder it is saved in.
std::string CArdunAgent::ServerLogFileName(const std::string& headers)
{
    std::string name;
    const auto at = headers.size() > 8 ? headers.find("filename=") : std::string::npos;
    if (at != std::string::npos) {
        const auto start = at + 9;
        const auto end = headers.find("\r\n", start);
        if (end != std::string::npos)
            name = headers.substr(start, end - start);
    }
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name == "." || name == ".." || name.find('\0') != std::string::npos)
        name.clear();
    return name.empty() ? kDefaultServerLogName : name;
}

uint32_t CArdunAgent::GetFailoverStatus(int32_t requestId, std::shared_ptr<FailOverGroup> status)
{
    if (!status)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestGetFailoverStatus(c, header, query, reply, st);
        }))
        return kFailoverFailed;
    if (ex.failed())
        return kFailoverFailed;
    switch (m_serverType) {
    case kCenterServer: return ParseFailoverGroupStatusReply(ex.reply.c_str(), status.get());
    case 0:
    case 2: return ParseFailoverStatusReply(ex.reply.c_str(), status.get());
    default: return kFailoverUnknownType;
    }
}

uint32_t CArdunAgent::GetFailoverHistory(int32_t requestId, const std::string& autonomyId, int64_t startTime,
                                         int64_t endTime, std::shared_ptr<FailoverHistroyData> history)
{
    if (!history)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + QueryPart("autonomy_id", autonomyId) +
                              "&start_time=" + std::to_string(startTime) + "&end_time=" + std::to_string(endTime);
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestGetFailoverHistory(c, header, query, reply, st);
        }))
        return kFailoverFailed;
    return ex.failed() ? kFailoverFailed : ParseFailoverHistoryReply(ex.reply.c_str(), history.get());
}

uint32_t CArdunAgent::UserQuery(int32_t requestId, const std::string& action)
{
    // The session in the query is this endpoint's protocol; the traffic log
    // masks it.
    const std::string query = "sid=" + CRestTXRX::UrlEncode(Session()) + QueryPart("act", action);
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestGetUser(c, query, reply, st);
        }))
        return kUserQueryNoTransfer;
    if (ex.status >= 300 && ex.status < 400)
        return kRedirected;
    return ex.failed() ? kUserQueryFailed : 0;
}

uint32_t CArdunAgent::PostUserActionLog(int32_t requestId, std::shared_ptr<ArdunAgentData::UserActionLog> entry)
{
    if (!entry)
        return kConnectSetupFailed;
    std::string body;
    if (!AgentBodies::UserActionLog(*entry, body))
        return kAuditFailed;
    const std::string path =
        m_serverType == kCenterServer ? "/logs/centerSystemClient" : "/logs/surveillanceSystemClient";
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestPostPath(c, path, header, query, body, reply, st);
        }))
        return kAuditNoConnection;
    int32_t code = 0;
    std::string message;
    const uint32_t parsed = ParseCodeMesgReply(ex.reply.c_str(), code, message);
    const uint32_t r = AgentRequest::Outcome(ex, kAuditFailed, parsed, code);
    if (ex.failed()) {
        entry->result_code = static_cast<int32_t>(r);
        entry->result_message = message;
        return r;
    }
    if (parsed)
        return parsed;
    entry->result_code = code;
    entry->result_message = message;
    return static_cast<uint32_t>(code);
}

uint32_t CArdunAgent::DownloadServerLog(int32_t requestId, std::shared_ptr<ServerLogDownloadData> record)
{
    if (!record)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + "&nvr_ddb=download";
    // With a target folder the archive streams into a temporary file there
    // (on Linux one without a name until it is complete), renamed once the
    // download completed and removed otherwise.
    std::unique_ptr<QTemporaryFile> file;
    if (!record->target_folder.empty()) {
        const QString folder = QString::fromStdString(record->target_folder);
        if (!QDir(folder).exists())
            return kServerLogFailed;
        file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.serverlog-XXXXXX.part"));
        if (!file->open())
            return kServerLogFailed;
    }
    CRestTXRX::ConnectInfoPtr connection;
    Exchange ex;
    const bool sent = AgentRequest::Run(
        *this, requestId, ex,
        [&](const auto& c, std::string& reply, long* st) { return RestGetDiagnosis(c, header, query, reply, st); },
        [&](const CRestTXRX::ConnectInfoPtr& c) {
            connection = c;
            CRestTXRX::SetTimeout(c, kServerLogTimeoutSeconds);
            CRestTXRX::KeepResponseHeaders(c, true);
            if (file)
                c->bodySink = [f = file.get()](const char* data, std::size_t size) {
                    return f->write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
                };
        });
    if (!sent || ex.failed())
        return kServerLogFailed;
    record->file_name = ServerLogFileName(connection->responseHeaders);
    if (!file) {
        record->content = std::move(ex.reply);
        return 0;
    }
    if (!file->flush())
        return kServerLogFailed;
    file->close();
    const std::filesystem::path target = std::filesystem::path(record->target_folder) / record->file_name;
    std::error_code error;
    std::filesystem::rename(file->fileName().toStdString(), target, error);
    if (error)
        return kServerLogFailed;
    file->setAutoRemove(false);
    record->saved_path = target.string();
    return 0;
}

uint32_t CArdunAgent::WatermarkList(int32_t requestId, std::shared_ptr<WatermarkListData> list)
{
    if (!list)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestGetWatermarkList(c, header, query, reply, st);
        }))
        return kWatermarkFailed;
    return watermarkOutcome(ex, kWatermarkFailed, list.get(), ParseWatermarkListReply);
}

uint32_t CArdunAgent::WatermarkGet(int32_t requestId, std::shared_ptr<WatermarkParamData> param,
                                   std::shared_ptr<WatermarkData> watermark)
{
    if (!param || !watermark)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery();
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestGetWatermark(c, param->watermark_id, header, query, reply, st);
        }))
        return kWatermarkGetFailed;
    const uint32_t r = watermarkOutcome(ex, kWatermarkGetFailed, watermark.get(), ParseWatermarkImageReply);
    watermark->watermark_id = param->watermark_id;
    return r;
}

uint32_t CArdunAgent::WatermarkInsert(int32_t requestId, std::shared_ptr<WatermarkData> watermark,
                                      std::shared_ptr<WatermarkParamData> param)
{
    if (!watermark || !param)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + QueryPart("request_id", watermark->request_id);
    const std::string body = AgentBodies::WatermarkInsert(*watermark);
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestInsertWatermark(c, header, query, body, reply, st);
        }))
        return kWatermarkFailed;
    const uint32_t r = watermarkOutcome(ex, kWatermarkFailed, param.get(), ParseWatermarkResultReply);
    if (r == 0)
        watermark->watermark_id = param->watermark_id;
    param->watermark = watermark;
    return r;
}

uint32_t CArdunAgent::WatermarkUpdate(int32_t requestId, std::shared_ptr<WatermarkData> watermark,
                                      std::shared_ptr<WatermarkParamData> param)
{
    if (!watermark || !param)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query = MakeAuthQuery() + QueryPart("request_id", watermark->request_id);
    const std::string body = AgentBodies::WatermarkUpdate(*watermark);
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestUpdateWatermark(c, header, query, body, reply, st);
        }))
        return kWatermarkFailed;
    const uint32_t r = watermarkOutcome(ex, kWatermarkFailed, param.get(), ParseWatermarkResultReply);
    param->watermark_id = watermark->watermark_id;
    param->watermark = watermark;
    return r;
}

uint32_t CArdunAgent::WatermarkDelete(int32_t requestId, std::shared_ptr<WatermarkData> watermark,
                                      std::shared_ptr<WatermarkParamData> param)
{
    if (!watermark || !param)
        return kConnectSetupFailed;
    const std::string header = authHeader();
    const std::string query =
        MakeAuthQuery() + QueryPart("text", watermark->content) + QueryPart("request_id", watermark->request_id);
    Exchange ex;
    if (!AgentRequest::Run(*this, requestId, ex, [&](const auto& c, std::string& reply, long* st) {
            return RestDeleteWatermark(c, watermark->watermark_id, header, query, reply, st);
        }))
        return kWatermarkGetFailed;
    const uint32_t r = watermarkOutcome(ex, kWatermarkGetFailed, param.get(), ParseRetCodeReply);
    param->watermark_id = watermark->watermark_id;
    return r;
}
