// CArdunAgent: the client's connection to one recording server or Center.
// See iardunagent.h for the owner's contract.
//
// Locks (never nested, never held while an owner's callback runs):
//   m_callbackMutex  guards m_notify, m_detached, m_runningCallbacks
//   m_overrideMutex  guards the m_override* members, the saved ports, the path
//                    prefix and the proxy settings
//   m_runningRequestsMutex  guards m_runningRequests and nothing else
//   m_sessionMutex   guards m_session and m_refreshToken
//   m_templateMutex  guards m_connectTemplate
//   m_logMutex       guards the two logs and m_logEnabled
// The server type, the connect flags and the source pointer are atomic.
#pragma once

#include "cresttxrx.h"
#include "iardunagent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

class CArdunWSSource;
class QThread;

class CArdunAgent : public IArdunAgent, public IArdunDataSrcNotify {
public:
    CArdunAgent(int32_t serverType, const char* host, int32_t port, const char* session, bool useSsl,
                const char* userName, const char* password, int32_t authType, const char* refreshToken,
                const char* clientId);
    ~CArdunAgent() override;

    static void CurlGlobalInit();
    static void CurlGlobalCleanup();
    // The Center sign-in's OAuth client id and secret (settings of the system).
    static void SetCenterOAuthClient(const std::string& clientId, const std::string& clientSecret);
    // Overall bound of Detach's wait (default 30 s).
    static void SetDetachTimeout(std::chrono::milliseconds timeout);
    // The process-wide notification thread, created on first use.
    static QThread* NotificationThread();

    // The word of a PTZ command in the PTZ request paths ("up", "zoom_in",
    // … "auto_focus" for 0 to 13); any other command gives "" and 0xD2200103.
    static uint32_t PtzActionWord(int32_t command, std::string& word);
    // The integer between the first <tag> and the next </tag> (CDATA allowed);
    // 0 when either is missing, the text is no decimal number or it leaves
    // the int32 range.
    static int32_t XmlTagInt(const std::string& xml, const std::string& tag);

    // The server-log archive's file name from the response headers: the
    // "filename=" value, unquoted and reduced to its last path component;
    // "ORVProServer_AllLog.tgz" when there is none.
    static std::string ServerLogFileName(const std::string& headers);

    // IArdunAgent
    uint32_t Connect(int32_t flags) override;
    uint32_t Disconnect() override;
    uint32_t SetServerTypeAndStart(int32_t serverType) override;
    uint32_t StopWS() override;
    uint32_t RestartWS() override;
    void SetAuthType(int32_t authType) override;
    uint32_t SetNotify(IArdunAgentNotify* sink) override;
    uint32_t Detach() override;
    uint32_t SendNoticeRequest(std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase> request) override;
    uint32_t UpdateSession(std::string session) override;
    uint32_t Login(int32_t requestId, bool perform, std::shared_ptr<ArdunAgentData::AuthLoginData> login) override;
    uint32_t Logout(int32_t requestId) override;
    uint32_t UserConfig(int32_t requestId) override;
    uint32_t OrvUserQuery(int32_t requestId, bool login, const std::string& computerName,
                          const std::string& ipAddress) override;
    uint32_t DarosLogin(int32_t requestId, int32_t ignored, bool perform,
                        std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) override;
    uint32_t DarosLogout(int32_t requestId) override;
    uint32_t DarosRefresh(int32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) override;
    uint32_t OAuthPasswordLogin(int32_t requestId, bool perform, const std::string& computerName, std::string* token,
                                int32_t* expiry) override;
    uint32_t InvalidateToken(int32_t requestId, const std::string& computerName) override;
    uint32_t OAuthRefresh(int32_t requestId, std::string* token, int32_t* expiry) override;
    uint32_t CancelRequest(int32_t requestId) override;
    uint32_t AddView(int32_t requestId, const std::string& tag,
                     std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) override;
    uint32_t RemoveView(int32_t requestId, const std::string& tag, const std::string& viewGuid) override;
    uint32_t EditView(int32_t requestId, const std::string& tag,
                      std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) override;
    uint32_t EditViews(int32_t requestId, const std::string& tag,
                       std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) override;
    uint32_t AddEmap(int32_t requestId, const std::string& tag,
                     std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) override;
    uint32_t RemoveEmap(int32_t requestId, const std::string& tag, const std::string& emapGuid) override;
    uint32_t EditEmap(int32_t requestId, const std::string& tag,
                      std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) override;
    uint32_t EditEmapIcons(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                           std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) override;
    uint32_t GetEmapImage(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                          std::string& picture) override;
    uint32_t SetEmapImage(int32_t requestId, const std::string& tag, const std::string& emapGuid,
                          const std::string& image, const std::string& imageFormat,
                          const std::string& imageMd5) override;
    uint32_t
    NotifyBookmark(int32_t requestId, const std::string& ignored,
                   std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj> bookmark) override;
    uint32_t RemoveMetadata(int32_t requestId, const std::string& tag, const std::string& objectId) override;
    uint32_t PtzAction(int32_t requestId, const std::string& channel, int32_t action) override;
    uint32_t PtzStartMove(int32_t requestId, const std::string& channel, int32_t direction) override;
    uint32_t PtzStopMove(int32_t requestId, const std::string& channel, int32_t direction) override;
    uint32_t PtzSetPosition(int32_t requestId, const std::string& channel, int32_t x, int32_t y) override;
    uint32_t AddPtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex,
                                  const std::string& presetName) override;
    uint32_t RemovePtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex,
                                     const std::string& presetName) override;
    uint32_t GotoPtzPreset(int32_t requestId, const std::string& channel, int32_t presetIndex) override;
    uint32_t PtzAutoCruisingAction(int32_t requestId, const std::string& channel, bool start) override;
    uint32_t SetPtzAutoCruising(
        int32_t requestId, const std::string& channel, bool enable,
        const ArdunAgentData::AutoCruisingPresetList& presets, bool stopWhenPtzing) override;
    uint32_t ManualRecording(int32_t requestId, const std::string& channel, bool start) override;
    uint32_t QueryAiMetadata(int32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> query,
                                     std::shared_ptr<ArdunAgentData::AiQueryResponseData> response) override;
    uint32_t AskResultPhoto(int32_t requestId, std::shared_ptr<ArdunAgentData::AiAskResultPhotoRequestData> request,
                                    std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> response) override;
    uint32_t AskStrangerPhoto(int32_t requestId,
                                      std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoRequestData> request,
                                      std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoResponseData> response) override;
    uint32_t AskPhoto(int32_t requestId, std::shared_ptr<ArdunAgentData::AiAskPhotoRequestData> request,
                              std::shared_ptr<ArdunAgentData::AiAskPhotoResponseData> response) override;
    uint32_t AskName(int32_t requestId, std::shared_ptr<ArdunAgentData::AiAskNameRequestData> request,
                             std::shared_ptr<ArdunAgentData::AiAskNameResponseData> response) override;
    uint32_t GetAiServices(int32_t requestId,
                                   std::shared_ptr<ArdunAgentData::AiAskPoivderListResponseData> response) override;
    uint32_t
    QueryFacePersonNameGroupList(int32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> query,
                                 std::shared_ptr<ArdunAgentData::AiQueryPresonNameListResponseData> response) override;
    uint32_t QueryLogisticsMetadata(int32_t requestId, std::shared_ptr<ArdunAgentData::AiVendraQueryData> query,
                                    std::shared_ptr<ArdunAgentData::AiVendraResponseData> response) override;
    uint32_t GetLogisticsColumns(int32_t requestId,
                                 std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> response) override;
    uint32_t GetFailoverStatus(int32_t requestId, std::shared_ptr<ArdunAgentData::FailOverGroup> status) override;
    uint32_t GetFailoverHistory(int32_t requestId, const std::string& autonomyId, int64_t startTime,
                                        int64_t endTime,
                                        std::shared_ptr<ArdunAgentData::FailoverHistroyData> history) override;
    uint32_t UserQuery(int32_t requestId, const std::string& action) override;
    uint32_t PostUserActionLog(int32_t requestId, std::shared_ptr<ArdunAgentData::UserActionLog> entry) override;
    uint32_t DownloadServerLog(int32_t requestId,
                                       std::shared_ptr<ArdunAgentData::ServerLogDownloadData> record) override;
    uint32_t WatermarkList(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkListData> list) override;
    uint32_t WatermarkGet(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> param,
                                  std::shared_ptr<ArdunAgentData::WatermarkData> watermark) override;
    uint32_t WatermarkInsert(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> watermark,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> param) override;
    uint32_t WatermarkUpdate(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> watermark,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData> param) override;
    uint32_t WatermarkDelete(int32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> watermark,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> param) override;
    uint32_t EnableLog(bool noticeLog, bool httpLog, const std::wstring& folder, bool force) override;
    uint32_t DisableLog() override;
    uint32_t WriteLog(const std::string& line) override;
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) override;
    void SetWsOverride(const std::string& url) override;
    void SetHttpOverride(const std::string& host, int32_t port, bool useSsl, const std::string& prefix) override;

    // IArdunDataSrcNotify (notification thread)
    uint32_t OnDataSourceConnected() override;
    uint32_t OnDataSourceMessage(const char* text) override;
    uint32_t OnDataSourceDisconnected() override;
    uint32_t OnDataSourceConnectFail() override;

    // The authentication query for the current server type, auth type, query
    // form and session (no leading "&").
    std::string MakeAuthQuery() const;
    std::string Session() const;
    std::string RefreshToken() const;
    std::string PathPrefix() const;
    std::string TemplatePathPrefix() const;
    int32_t CurrentPort() const { return m_port.load(); }
    bool NewAuthQuery() const { return m_newAuthQuery.load(); }
    CArdunWSSource* DataSource() const { return m_dataSource.load(); }
    std::shared_ptr<CLogDumper> HttpLog() const;
    std::shared_ptr<CLogDumper> WsLog() const;

    // The version gate of the newer authentication query.
    static bool VersionPasses(int32_t serverType, const std::string& version);

    // Running-request registry: one entry per request in flight, keyed by the
    // caller's request id (several entries may share one). Aborting only sets
    // the connections' abort flags; each operation removes its own entry.
    bool RegisterRunningRequest(int32_t requestId, const CRestTXRX::ConnectInfoPtr& connection);
    int32_t UnregisterRunningRequest(int32_t requestId);
    int32_t AbortRunningRequests(int32_t requestId);
    void AbortAllRunningRequests();
    std::size_t RunningRequestCount() const;

    // A fresh per-request connection copied from the REST template; empty when
    // the agent has none (never connected, or disconnected).
    CRestTXRX::ConnectInfoPtr AcquireRestConnection() const;
    static void ApplyPort(const CRestTXRX::ConnectInfoPtr& connection, int32_t port);

    // The frame of one REST operation: takes a connection, applies the current
    // port and registers it under the request id; unregisters when it ends,
    // on every path. `connection()` is empty when the agent had no template
    // (nothing is registered then).
    class RunningRequest {
    public:
        RunningRequest(CArdunAgent& agent, int32_t requestId);
        ~RunningRequest();
        RunningRequest(const RunningRequest&) = delete;
        RunningRequest& operator=(const RunningRequest&) = delete;
        const CRestTXRX::ConnectInfoPtr& connection() const { return m_connection; }
        explicit operator bool() const { return static_cast<bool>(m_connection); }
        // Ends this request and starts a new one under the same id (a second
        // attempt of one operation); false when no connection could be taken.
        bool restart();

    private:
        CArdunAgent& m_agent;
        int32_t m_requestId;
        CRestTXRX::ConnectInfoPtr m_connection;
    };

private:
    friend class ArdunNoticeCall; // one notice being dispatched (cardunagent_dispatch.cpp)

    // The callback gate: every call into the sink goes through it.
    int32_t gate(const std::function<int32_t(IArdunAgentNotify*)>& call);
    int32_t reportError(const std::string& commandId, uint32_t code, const char* text);
    void applyVersionGate(const std::string& version);
    // The common end of both OAuth grants: a reply with a token type, read into
    // the token and its expiry; a new refresh token and the session taken over.
    uint32_t takeOAuthReply(const std::string& reply, std::string* token, int32_t* expiry);

    std::string authHeader() const;
    uint32_t initTemplate(const CRestTXRX::ConnectInfoPtr& templ);

    std::atomic<int32_t> m_serverType;
    std::atomic<int32_t> m_connectFlags{0};
    std::string m_host;
    std::string m_session;
    std::string m_refreshToken;
    std::string m_clientId;
    std::atomic<int32_t> m_port;
    std::atomic<int32_t> m_portCopy;
    int32_t m_initialPort;
    std::string m_userName;
    std::string m_password;
    bool m_useSsl;

    IArdunAgentNotify* m_notify = nullptr;
    std::mutex m_callbackMutex;
    std::condition_variable m_callbackDone;
    std::unordered_map<std::thread::id, int32_t> m_runningCallbacks;
    bool m_detached = false;

    std::atomic<CArdunWSSource*> m_dataSource{nullptr};
    CRestTXRX::ConnectInfoPtr m_connectTemplate;
    mutable std::mutex m_templateMutex;
    std::atomic<bool> m_newAuthQuery{false};

    struct RunningRequestEntry {
        uint32_t threadId;
        CRestTXRX::ConnectInfoPtr connection; // kept alive while the entry lives
    };
    mutable std::mutex m_runningRequestsMutex;
    std::unordered_multimap<int32_t, RunningRequestEntry> m_runningRequests;

    std::atomic<int32_t> m_authType;
    // Set only once every asked log opened and was handed over; cleared by
    // DisableLog. A session taken over while a log opens is masked in it too.
    bool m_logEnabled = false;
    mutable std::mutex m_logMutex;
    std::shared_ptr<CLogDumper> m_wsLog;
    std::shared_ptr<CLogDumper> m_httpLog;
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxyConfig;

    mutable std::mutex m_overrideMutex;
    bool m_overrideOn = false;
    std::string m_overrideHost;
    int32_t m_overridePort = 0;
    bool m_overrideSsl = false;
    std::string m_overridePrefix;
    std::string m_pathPrefix;
    bool m_overridePortApplied = false;
    int32_t m_savedPorts[2];

    mutable std::mutex m_sessionMutex;
};
