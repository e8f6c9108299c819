// CAutonomy: the session box of a login directly to one recording server. It
// owns one agent and its notice request queue, caches what the server reported
// (capabilities, system information, channels, rights, PTZ, lens tables),
// drives the start-up chain of queries once the notification channel is up,
// retries the quick-data, view and e-map queries after errors and keeps the
// session alive on a thread of its own ("boxThread").
//
// Threads: the box object and its slots and retry timers live on the creating
// thread; agent callbacks arrive on the agent's threads and only touch the cache
// under cacheMutex before queueing a slot; the keep-alive timer runs on
// boxThread. Operations may be called from any thread.
#pragma once

#include "cardunequeryprocess.h"
#include "ifederatebox.h"
#include "releasehandoff.h"
#include "supporttables.h"
#include "relay/relaylibrary.h"

#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace sessionbox {
class ThreadCalls;
}

class CAutonomy : public QObject, public IFederateBox, public IArdunAgentNotify {
    Q_OBJECT
public:
    // Intervals and the clock; tests shorten them. Read when a box is created.
    struct Timing {
        int retryMs = 5000; // quick-data retry, first view/e-map retry
        int quickDataRetryLimit = 300;
        int listRetryMaxMs = 60000; // view/e-map retries double up to this
        int listReportAfter = 10;   // failures in a row before one report
        int loadingPollMs = 5000;
        int sidIntervalMs = 240000;
        int metadataTimeoutMs = 60000;
        int darosRetryMs = 60000;
        int keepAliveReportAfter = 3; // failed keep-alives in a row before one report
        std::function<int64_t()> nowMs;
    };
    static void SetTiming(const Timing& timing);
    static Timing DefaultTiming();

    // The next keep-alive delay: the interval, cut so that a token is refreshed
    // 60 s before it expires, never below 5000 ms.
    static int64_t KeepAliveDelay(int64_t intervalMs, int64_t tokenExpiresAtMs, int64_t nowMs);

    CAutonomy();
    ~CAutonomy() override;

    // Posted to a box released from another thread; the box deletes itself on
    // receiving it.
    static QEvent::Type ReleaseEventType();
    ReleaseHandOff& releaseHandOff() { return m_releaseHandOff; }
    bool event(QEvent* e) override;

    // IFederateBox
    uint32_t Init(int32_t serverType, const char* host, int32_t port, const char* session, int32_t useSsl,
                  const char* userName, const char* password, int32_t nasOsType, const char* refreshToken,
                  const char* clientId) override;
    bool Uninit() override;
    bool GetServerInfoByChannelID(const std::string& channelId, ArdunAgentData::SystemInformationObj* info) override;
    bool GetFisheyeParam(const std::string& channelId, int32_t width, int32_t height,
                         FisheyeDewarpParam* param) override;
    bool GetProjectionParam(const std::string& channelId, uint32_t model, uint32_t width, int32_t height,
                            ProjectionParam* param) override;
    bool GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& list) override;
    uint32_t GetAutonomyInfo(const std::string& serverId, AutonomyConnectInfo* info) override;
    uint32_t GetAutonomyInfoByChannelID(const std::string& channelId, AutonomyConnectInfo* info) override;
    uint32_t GetAutonomyInfoByGuid(const std::string& guid, AutonomyConnectInfo* info) override;
    bool GetTotalCameraList(ChannelList& list) override;
    bool GetCameraList(std::string serverId, ChannelList& list) override;
    bool GetServerInfo(std::string serverId, ArdunAgentData::SystemInformationObj* info) override;
    void ContinueLogin() override;
    uint32_t Start(int32_t serverType) override;
    uint32_t Stop() override;
    uint32_t RestartWS() override;
    void SetNasOSType(int32_t type) override;
    void SetAutonomyWSOverride(const std::string&, const std::string&) override {}
    void SetAutonomyHttpOverride(const std::string&, const std::string&, int32_t, bool, const std::string&) override {}
    uint32_t SetDumpLogPath(int32_t enable, int32_t second, const std::wstring& folder, bool flag) override;
    uint32_t WriteNetworkLog(std::string serverId, std::string line) override;
    uint32_t SetNotify(IFederateBoxNotify* notify) override;
    uint32_t QueryServerData(SpReason request) override;
    void QueryAllServerLoadings() override;
    uint32_t AuthLogin(uint32_t requestId, bool keepAlive, bool option,
                       std::shared_ptr<ArdunAgentData::AuthLoginData> login) override;
    uint32_t LogoutSID(uint32_t requestId) override;
    uint32_t SendLoginNotice(uint32_t requestId, bool login, const std::string& computerName,
                             const std::string& ipAddress) override;
    uint32_t QueryUser(uint32_t requestId, std::string action) override;
    uint32_t DarosTokenLogin(uint32_t requestId, bool a, bool b,
                             std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) override;
    uint32_t LogoutDarosToken(uint32_t requestId) override;
    uint32_t RefreshDarosToken(uint32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) override;
    uint32_t AbortCGI(uint32_t requestId) override;
    uint32_t PTZControl(uint32_t, std::string&, int32_t) override;
    uint32_t PTZStartMove(uint32_t, std::string&, PTZcommand::NVR_PTZ_ACTION) override;
    uint32_t PTZStopMove(uint32_t, std::string&, PTZcommand::NVR_PTZ_ACTION) override;
    uint32_t PTZGoToPos(uint32_t, std::string&, int32_t, int32_t) override;
    uint32_t PTZAddPreset(uint32_t, std::string&, int32_t, std::string) override;
    uint32_t PTZRemovePreset(uint32_t, std::string&, int32_t, std::string) override;
    uint32_t PTZGoToPreset(uint32_t, std::string&, int32_t) override;
    uint32_t PTZEnableAutoCruising(uint32_t, std::string&, bool) override;
    uint32_t PTZSetAutoCruisingPresetList(
        uint32_t, std::string&, bool,
        std::vector<
            std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>&,
        bool) override;
    uint32_t EnableManualRecording(uint32_t, const std::string&, bool) override;
    uint32_t AiQuery(uint32_t, std::shared_ptr<ArdunAgentData::AiQueryData>,
                     std::shared_ptr<ArdunAgentData::AiQueryResponseData>) override;
    uint32_t AiAskResultPhoto(uint32_t, std::shared_ptr<ArdunAgentData::AiAskResultPhotoRequestData>,
                              std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData>) override;
    uint32_t AiAskStrangerPhoto(uint32_t, std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoRequestData>,
                                std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoResponseData>) override;
    uint32_t AiAskPhoto(uint32_t, std::shared_ptr<ArdunAgentData::AiAskPhotoRequestData>,
                        std::shared_ptr<ArdunAgentData::AiAskPhotoResponseData>) override;
    uint32_t AiAskName(uint32_t, std::shared_ptr<ArdunAgentData::AiAskNameRequestData>,
                       std::shared_ptr<ArdunAgentData::AiAskNameResponseData>) override;
    uint32_t AiAskProviderList(uint32_t, std::shared_ptr<ArdunAgentData::AiAskPoivderListResponseData>) override;
    uint32_t AiQueryPersonNameList(uint32_t, std::shared_ptr<ArdunAgentData::AiQueryData>,
                                   std::shared_ptr<ArdunAgentData::AiQueryPresonNameListResponseData>) override;
    uint32_t AiVendraQuery(uint32_t, std::shared_ptr<ArdunAgentData::AiVendraQueryData>,
                           std::shared_ptr<ArdunAgentData::AiVendraResponseData>) override;
    uint32_t AiVendraColumnQuery(uint32_t, std::string,
                                 std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData>) override;
    uint32_t QueryFailoverGroupStatus(uint32_t, std::shared_ptr<ArdunAgentData::FailOverGroup>) override;
    uint32_t QueryFailoverHistory(uint32_t, std::string, int64_t, int64_t,
                                  std::shared_ptr<ArdunAgentData::FailoverHistroyData>) override;
    uint32_t InsertUserActionLog(uint32_t, std::shared_ptr<ArdunAgentData::UserActionLog>) override;
    uint32_t AddView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>&) override;
    uint32_t RemoveView(const std::string&) override;
    uint32_t UpdateView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>&) override;
    uint32_t RenameView(std::string, std::string) override;
    uint32_t AddEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override;
    uint32_t RemoveEMap(const std::string&) override;
    uint32_t UpdateEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override;
    uint32_t SaveEMapIcons(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override;
    uint32_t RenameEMap(std::string, std::string) override;
    uint32_t DownloadEMapImage(const std::string& emapId, std::string& image, std::string& second,
                               std::string& third) override;
    uint32_t UploadEMapImage(std::string, std::string) override;
    uint32_t AddBookmark(const std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj>&) override;
    uint32_t RemoveBookmark(const std::string&, const std::string&) override;
    uint32_t DownloadServerLog(uint32_t, std::shared_ptr<ArdunAgentData::ServerLogDownloadData>) override;
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) override;
    void getRuleServerByServerGuid(std::string, bool) override {}
    uint32_t QueryWatermarkList(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkListData>) override;
    uint32_t QueryWatermarkInfo(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkParamData>,
                                std::shared_ptr<ArdunAgentData::WatermarkData>) override;
    uint32_t InsertWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override;
    uint32_t UpdateWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override;
    uint32_t DeleteWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkParamData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override;
    // The box's own relay session (platform/relay's library): at most one,
    // closed on a new start, after a failed connect, on close and when the
    // library reports it broken (state 6 or 7) while the box is connected or
    // connecting.
    uint32_t StartTethraTunnel(std::string deviceId, std::string accessToken, int32_t remotePort) override;
    void CloseTethraTunnel() override;
    int32_t GetTethraConnectionMode() override;
    void SetTethraLogPath(const std::wstring& folder) override;
    void SetTethraSite(const std::string& site) override;
    std::string GetTethraVersion() override;
    int32_t GetTethraState() override;
    static int32_t TethraSiteCode(const std::string& site);

    // IArdunAgentNotify (agent threads)
    int32_t OnConnected() override;
    int32_t OnDisconnected() override;
    int32_t OnConnectFail() override;
    int32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) override;
    int32_t OnRecordingCodecInfo(const ArdunAgentData::LongResponseData::TimelineList& list) override;
    int32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList& list) override;
    int32_t OnChannelStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusList& list) override;
    int32_t OnErrorCode(const ArdunAgentData::NoticeErrorRecord& error) override;
    int32_t OnServerObject(const ArdunAgentData::ClientOsdDataObj& osd) override;
    int32_t OnSearchResult(const ArdunAgentData::IvaInfoObj& result) override;
    int32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj& result) override;

    // The web interface of a server-address record by server type: newApi set
    // from the version (at least 2.0.0 for type 0, 1.0.0 for type 2, always
    // for 4; the first three parts compared as integers), and its prefix.
    static void ApplyWebInterface(AutonomyConnectInfo& info, const std::string& version);

    // For tests: the agent the box holds, and the keep-alive state.
    IArdunAgent* agentForTest() const { return m_agent.load(); }
    CArduneQueryProcess* queueForTest() const { return m_queryProcess.load(); }
    int32_t sidInterval() const { return m_sidInterval.load(); }
    int32_t connState() const { return m_connState.load(); }
    bool keepAliveActive() const;
    int keepAliveRemainingMs() const;

signals:
    void queryFailoverGroupStatusCompleted(std::shared_ptr<ArdunAgentData::FailOverGroup> statusData);
    void queryMetaDataColumnCompleted(std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> spResult);
    void queryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> spResult);
    void queryWatermarkListCompleted(std::shared_ptr<ArdunAgentData::WatermarkListData> spResult);
    void queryWatermarkInfoCompleted(std::shared_ptr<ArdunAgentData::WatermarkData> spResult);
    void insertWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);
    void updateWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);
    void deleteWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);

public slots:
    void onNotifyCapabilityList();
    void onNotifyAccessRight();
    void onNotifyQuickData();
    void onNotifyFisheyeSupport();
    void onNotifyProjectionSupport();
    void TimeOutProcess();
    void checkVersion();
    void QueryQuickData();
    void QueryViewData();
    void QueryEmapData();
    void QueryAccessRight();
    void enabledExtendSid();
    void disabeExtendSid();
    void extendSID();
    void querySystemInfo();
    void queryServerLoading();

private:
    template <typename Table, typename Lists, typename Fill>
    void refreshLensTable(int32_t topic, int32_t noticeType, std::unique_ptr<Table>& table, Lists lists, Fill fill);
    void queryList(std::string& requestId, bool views);
    void forward(ArdunAgentData::ArdunServerInfo* info);
    void deliver(ArdunAgentData::ArdunServerInfo& info);
    void reportError(FederateErrorRecord record);
    FederateErrorRecord errorRecord(const std::string& requestId, int32_t code, const std::string& message) const;
    void scheduleKeepAlive(int64_t intervalMs);
    void listRetry(QTimer& timer, int& failures, int& delayMs, const std::string& requestId, uint32_t code,
                   const char* what);
    void applyChannelEntries(const ArdunAgentData::ChannelObjList& entries);
    void askDependentChannelTopics(bool full);
    // A view, e-map or bookmark change: a request id and a tag expecting
    // `echoes` change notices, or the slot's code without agent or queue.
    template <typename Call> uint32_t edit(uint32_t missingSlot, int32_t echoes, Call call);
    void applyTokens(const ArdunAgentData::DarosTokenData& tokens);
    std::string ownHost() const;
    // Runs f on the keep-alive thread and waits (in place on that thread or
    // once it has ended).
    void onBoxThreadAndWait(const std::function<void()>& f) const;
    int32_t ownPort() const;

    Timing m_timing;
    AutonomyConnectInfo m_ownInfo; // under m_cacheMutex
    const std::string m_productName = "ORV Pro";
    std::atomic<IFederateBoxNotify*> m_notify{nullptr};
    std::atomic<IArdunAgent*> m_agent{nullptr};
    ArdunAgentData::ArdunServerInfo m_serverInfo; // under m_cacheMutex
    std::atomic<CArduneQueryProcess*> m_queryProcess{nullptr};
    std::unique_ptr<QArdunFisheyeSupportTable> m_fisheyeTable;
    std::unique_ptr<ArdunProjectionSupporTtable> m_projectionTable;
    QThread m_boxThread;
    QTimer* m_sidTimer = nullptr; // lives on m_boxThread
    sessionbox::ThreadCalls* m_boxCalls = nullptr; // our calls to m_boxThread
    std::atomic<int64_t> m_tokenExpiresAt{0};
    std::atomic<uint32_t> m_refreshRequestId{0};
    std::atomic_bool m_stopExtending{false};
    std::atomic_bool m_keepAliveRequested{false};
    QTimer* m_loadingTimer = nullptr;
    std::atomic<int32_t> m_connState{2};
    // The relay session and the library that made it; the library's state
    // callback reaches them from its own thread.
    mutable QMutex m_tunnelMutex;
    std::uintptr_t m_tunnel = 0;
    std::shared_ptr<orv::platform::RelayLibrary> m_tunnelLibrary;
    static void onTethraState(unsigned state, void* box);
    std::pair<std::uintptr_t, std::shared_ptr<orv::platform::RelayLibrary>> takeTunnel();
    mutable QMutex m_cacheMutex;
    QTimer m_timeoutTimer;
    QTimer m_quickDataRetryTimer;
    QTimer m_viewRetryTimer;
    QTimer m_emapRetryTimer;
    std::string m_quickDataRequestId; // these three: box thread and agent thread, under m_idMutex
    std::string m_viewRequestId;
    std::string m_emapRequestId;
    mutable QMutex m_idMutex;
    int m_quickDataRetries = 0;
    int m_viewFailures = 0;
    int m_viewDelayMs = 0;
    int m_emapFailures = 0;
    int m_emapDelayMs = 0;
    std::atomic<int32_t> m_nasOsType{0};
    std::atomic<int32_t> m_sidInterval{240000};
    int m_keepAliveFailures = 0; // box thread
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxyConfig;
    std::atomic_bool m_detachTimedOut{false};
    std::atomic_bool m_stopped{false};
    ReleaseHandOff m_releaseHandOff;
};
