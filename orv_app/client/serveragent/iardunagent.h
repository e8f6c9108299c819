// The server agent as its owners see it (IArdunAgent), the callbacks an owner
// implements (IArdunAgentNotify), and the notification source as the agent sees
// it (IArdunDataSrc / IArdunDataSrcNotify).
//
// Owner's order: CreateArdunAgent, SetProxyConfig, SetNotify, Connect(2), later
// SetServerTypeAndStart; any operations; Detach, Disconnect, ReleaseArdunAgent.
// When Detach returns a failure (a callback is still running past its bound)
// the owner must not release the agent: it is leaked rather than freed under a
// running callback.
//
// Every operation returns a client result code (0 success, ardunagentresult.h).
// REST operations run synchronously on the caller's thread and can be aborted
// from another thread with CancelRequest(requestId).
#pragma once

#include "ardunagentdata.h"
#include "proxyconfig.h"
#include "useractionlog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLogDumper;

namespace ArdunAgentData {

// The argument of OnErrorCode: a server's Error_Occured notice, or a notice
// the agent could not handle.
struct NoticeErrorRecord {
    std::string command_id;
    int32_t error_code = -1;
    std::string error_message;
    // Redacted start of the notice that failed (at most 512 bytes), or empty.
    std::string notice_text;
};

} // namespace ArdunAgentData

// Callbacks of one agent, all made on the notification thread "ArdunWS", one at
// a time. Records are valid for the call only; keep shared pointers or copies.
class IArdunAgentNotify {
public:
    virtual ~IArdunAgentNotify() = default;
    virtual int32_t OnConnected() = 0;
    virtual int32_t OnDisconnected() = 0;
    virtual int32_t OnConnectFail() = 0;
    virtual int32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) = 0;
    virtual int32_t OnRecordingCodecInfo(const ArdunAgentData::LongResponseData::TimelineList& list) = 0;
    virtual int32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList& list) = 0;
    virtual int32_t OnChannelStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusList& list) = 0;
    virtual int32_t OnErrorCode(const ArdunAgentData::NoticeErrorRecord& error) = 0;
    virtual int32_t OnServerObject(const ArdunAgentData::ClientOsdDataObj& osd) = 0;
    virtual int32_t OnSearchResult(const ArdunAgentData::IvaInfoObj& result) = 0;
    virtual int32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj& result) = 0;
};

// Implemented by the agent; called by its source on the source's thread.
class IArdunDataSrcNotify {
public:
    virtual ~IArdunDataSrcNotify() = default;
    virtual uint32_t OnDataSourceConnected() = 0;
    // One text message; 1 means handled with nothing to report (not dumped).
    virtual uint32_t OnDataSourceMessage(const char* text) = 0;
    virtual uint32_t OnDataSourceDisconnected() = 0;
    virtual uint32_t OnDataSourceConnectFail() = 0;
};

// The notification source as the agent sees it. All may be called from any
// thread; the socket work is queued to the source's own thread.
class IArdunDataSrc {
public:
    virtual ~IArdunDataSrc() = default;
    virtual uint32_t Start() = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t Reserved() = 0;
    virtual uint32_t Send(const char* text) = 0;
    virtual uint32_t SetNotify(IArdunDataSrcNotify* sink) = 0;
    virtual uint32_t SetServer(int32_t serverType, const char* host, int32_t port, bool useTls) = 0;
    virtual uint32_t Restart() = 0;
    virtual bool AttachLogDumper(const std::shared_ptr<CLogDumper>& log) = 0;
    virtual bool DetachLogDumper() = 0;
};

class IArdunAgent {
public:
    virtual ~IArdunAgent() = default;

    // Connection and notification channel.
    virtual uint32_t Connect(int32_t flags) = 0;
    virtual uint32_t Disconnect() = 0;
    virtual uint32_t SetServerTypeAndStart(int32_t serverType) = 0;
    virtual uint32_t StopWS() = 0;
    virtual uint32_t RestartWS() = 0;
    virtual void SetAuthType(int32_t authType) = 0;
    virtual uint32_t SetNotify(IArdunAgentNotify* sink) = 0;
    virtual uint32_t Detach() = 0;
    virtual uint32_t SendNoticeRequest(std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase> request) = 0;
    virtual uint32_t UpdateSession(std::string session) = 0;

    // Sign-in and tokens.
    virtual uint32_t Login(int32_t requestId, bool perform, std::shared_ptr<ArdunAgentData::AuthLoginData> login) = 0;
    virtual uint32_t Logout(int32_t requestId) = 0;
    virtual uint32_t UserConfig(int32_t requestId) = 0;
    virtual uint32_t OrvUserQuery(int32_t requestId, bool login, const std::string& computerName,
                                  const std::string& ipAddress) = 0;
    virtual uint32_t DarosLogin(int32_t requestId, int32_t ignored, bool perform,
                                std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) = 0;
    virtual uint32_t DarosLogout(int32_t requestId) = 0;
    virtual uint32_t DarosRefresh(int32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) = 0;
    virtual uint32_t OAuthPasswordLogin(int32_t requestId, bool perform, const std::string& computerName,
                                        std::string* token, int32_t* expiry) = 0;
    virtual uint32_t InvalidateToken(int32_t requestId, const std::string& computerName) = 0;
    virtual uint32_t OAuthRefresh(int32_t requestId, std::string* token, int32_t* expiry) = 0;
    // -1 cancels every running request (0); otherwise 0 or 0xD2401400.
    virtual uint32_t CancelRequest(int32_t requestId) = 0;

    // Views, e-maps and bookmarks. `tag` is the request tag the change notices
    // carry back; each operation returns once its HTTP exchange ended and
    // reports a refused or failed exchange as a failure.
    virtual uint32_t AddView(int32_t requestId, const std::string& tag,
                             std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) = 0;
    virtual uint32_t RemoveView(int32_t requestId, const std::string& tag, const std::string& viewGuid) = 0;
    virtual uint32_t EditView(int32_t requestId, const std::string& tag,
                              std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) = 0;
    virtual uint32_t EditViews(int32_t requestId, const std::string& tag,
                               std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) = 0;
    virtual uint32_t AddEmap(int32_t requestId, const std::string& tag,
                             std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) = 0;
    virtual uint32_t RemoveEmap(int32_t requestId, const std::string& tag, const std::string& emapGuid) = 0;
    virtual uint32_t EditEmap(int32_t requestId, const std::string& tag,
                              std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) = 0;
    // The path takes the record's guid; emapGuid is not used.
    virtual uint32_t EditEmapIcons(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                                   std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) = 0;
    virtual uint32_t GetEmapImage(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                                  std::string& picture) = 0;
    // The image text is the whole body; format and MD5 are not sent.
    virtual uint32_t SetEmapImage(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                                  const std::string& image, const std::string& imageFormat,
                                  const std::string& imageMd5) = 0;
    virtual uint32_t
    NotifyBookmark(int32_t requestId, const std::string& ignored,
                   std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj> bookmark) = 0;
    virtual uint32_t RemoveMetadata(int32_t requestId, const std::string& tag, const std::string& objectId) = 0;

    // PTZ and manual recording. The reply's command code is the result: 0, the
    // server's code, or -1 for a reply without one.
    virtual uint32_t PtzAction(int32_t requestId, const std::string& channel, int32_t action) = 0;
    virtual uint32_t PtzStartMove(int32_t requestId, const std::string& channel, int32_t direction) = 0;
    virtual uint32_t PtzStopMove(int32_t requestId, const std::string& channel, int32_t direction) = 0;
    virtual uint32_t PtzSetPosition(int32_t requestId, const std::string& channel, int32_t x, int32_t y) = 0;
    virtual uint32_t AddPtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex,
                                  const std::string& presetName) = 0;
    virtual uint32_t RemovePtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex,
                                     const std::string& presetName) = 0;
    virtual uint32_t GotoPtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex) = 0;
    virtual uint32_t PtzAutoCruisingAction(int32_t requestId, const std::string& channel, bool start) = 0;
    virtual uint32_t SetPtzAutoCruising(
        int32_t requestId, const std::string& channel, bool enable,
        const ArdunAgentData::AutoCruisingPresetList& presets, bool stopWhenPtzing) = 0;
    virtual uint32_t ManualRecording(int32_t requestId, const std::string& channel, bool start) = 0;

    // AI searches; the response record is filled before the call returns.
    virtual uint32_t QueryAiMetadata(int32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> query,
                                     std::shared_ptr<ArdunAgentData::AiQueryResponseData> response) = 0;
    virtual uint32_t AskResultPhoto(int32_t requestId, std::shared_ptr<ArdunAgentData::AiAskResultPhotoRequestData> request,
                                    std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> response) = 0;
    virtual uint32_t AskStrangerPhoto(int32_t requestId,
                                      std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoRequestData> request,
                                      std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoResponseData> response) = 0;
    virtual uint32_t AskPhoto(int32_t requestId, std::shared_ptr<ArdunAgentData::AiAskPhotoRequestData> request,
                              std::shared_ptr<ArdunAgentData::AiAskPhotoResponseData> response) = 0;
    virtual uint32_t AskName(int32_t requestId, std::shared_ptr<ArdunAgentData::AiAskNameRequestData> request,
                             std::shared_ptr<ArdunAgentData::AiAskNameResponseData> response) = 0;
    virtual uint32_t GetAiServices(int32_t requestId,
                                   std::shared_ptr<ArdunAgentData::AiAskPoivderListResponseData> response) = 0;
    virtual uint32_t
    QueryFacePersonNameGroupList(int32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> query,
                                 std::shared_ptr<ArdunAgentData::AiQueryPresonNameListResponseData> response) = 0;
    // Logistics-box metadata search of the server root and its column names.
    virtual uint32_t QueryLogisticsMetadata(int32_t requestId, std::shared_ptr<ArdunAgentData::AiVendraQueryData> query,
                                            std::shared_ptr<ArdunAgentData::AiVendraResponseData> response) = 0;
    virtual uint32_t GetLogisticsColumns(int32_t requestId,
                                         std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> response) = 0;

    // Failover, user query, audit and the server-log archive.
    virtual uint32_t GetFailoverStatus(int32_t requestId, std::shared_ptr<ArdunAgentData::FailOverGroup> status) = 0;
    virtual uint32_t GetFailoverHistory(int32_t requestId, const std::string& autonomyId, int64_t startTime,
                                        int64_t endTime,
                                        std::shared_ptr<ArdunAgentData::FailoverHistroyData> history) = 0;
    virtual uint32_t UserQuery(int32_t requestId, const std::string& action) = 0;
    virtual uint32_t PostUserActionLog(int32_t requestId, std::shared_ptr<ArdunAgentData::UserActionLog> entry) = 0;
    // Into memory (at most 512 MiB), or streamed into a file of the record's
    // target folder; stoppable with CancelRequest.
    virtual uint32_t DownloadServerLog(int32_t requestId,
                                       std::shared_ptr<ArdunAgentData::ServerLogDownloadData> record) = 0;

    // Watermarks.
    virtual uint32_t WatermarkList(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkListData> list) = 0;
    virtual uint32_t WatermarkGet(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> param,
                                  std::shared_ptr<ArdunAgentData::WatermarkData> watermark) = 0;
    virtual uint32_t WatermarkInsert(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> watermark,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> param) = 0;
    virtual uint32_t WatermarkUpdate(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> watermark,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> param) = 0;
    virtual uint32_t WatermarkDelete(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> watermark,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> param) = 0;

    // Logs.
    virtual uint32_t EnableLog(bool noticeLog, bool httpLog, const std::wstring& folder, bool force) = 0;
    virtual uint32_t DisableLog() = 0;
    virtual uint32_t WriteLog(const std::string& line) = 0;

    // Proxy and Center proxy overrides.
    virtual void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) = 0;
    virtual void SetWsOverride(const std::string& url) = 0;
    virtual void SetHttpOverride(const std::string& host, int32_t port, bool useSsl, const std::string& prefix) = 0;
};

// Creates an agent (texts are copied; none may be null: null then comes back).
IArdunAgent* CreateArdunAgent(int32_t serverType, const char* host, int32_t port, const char* session, bool useSsl,
                              const char* userName, const char* password, int32_t authType, const char* refreshToken,
                              const char* clientId);
// Deletes a CArdunAgent through its destructor (which neither detaches,
// disconnects nor cancels) and sets *agent to null in every case.
void ReleaseArdunAgent(IArdunAgent** agent);
