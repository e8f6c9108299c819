// The entity of one recording server that a Center lists: connects with the
// credential the Center hands out and reconnects after a lost link, follows
// the Center's reports on the server (UpdateAutonomy), keeps the server's
// notices in its own cache and answers the box from it, above all with the
// connection record a live camera needs (GetAutonomyInfo).
//
// Threads: the entity lives on the thread its box gives it; agent callbacks
// are moved there (EntityCallbackGate). Getters and setters may be called from
// any thread and take the entity's mutex, which is never held while the agent
// is called; only status reports pass the cache to the data service under it.
#pragma once

#include "cardunequeryprocess.h"
#include "entitycallbackgate.h"
#include "iserverentity.h"
#include "supporttables.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QTimer;

class CRuledAutonomy : public QObject,
                       public IRuledServerEntity,
                       public IArdunAgentNotify,
                       public IPTZControl,
                       public IRecordingControl,
                       public IAiMetaDataControl,
                       public IProxyControl,
                       public IUserActionLogControl,
                       public IWatermarkgControl {
    Q_OBJECT
public:
    // Intervals of the connect and reconnect timers; tests shorten them.
    struct Timing {
        int connectTimeoutMs = 15000;
        int connectTimeoutLoadedMs = 60000;
        int backoffStepMs = 5000;
        int backoffMaxMs = 60000;
    };
    static void SetTiming(const Timing& t);
    static Timing DefaultTiming() { return Timing{}; }

    CRuledAutonomy();
    CRuledAutonomy(std::string lid, std::string autonomyId, IServerEnityNotify* boxNotify, bool spare);
    ~CRuledAutonomy() override;

    // Whether a lost client link leaves the Center-reported status alone.
    virtual bool KeepsCenterStatus() { return true; }

    // IServerEntity
    uint32_t Connect(IServerEnityNotify* boxNotify, int32_t serverType, const char* host, int32_t port,
                     const char* session, int32_t useSsl, const char* user, const char* password, int32_t loginType,
                     const char* extra1, const char* extra2) override;
    bool Disconnect() override;
    uint32_t SetEntityNotify(IServerEntityNotify* notify) override;
    uint32_t Run(int32_t ignored) override;
    uint32_t Stop() override;
    uint32_t RestartWS() override;
    uint32_t CancelRequest(int32_t requestId) override;
    int32_t GetConnectStatus() override { return m_linkStatus.load(); }
    bool GetControl(int32_t kind, void** control) override;
    uint32_t SendNoticeRequest(SpReason request) override;
    bool IsNoticeSupported(int32_t type, int32_t subCode) override;
    uint32_t RequestViewList(int32_t subCode, std::string requestId) override;
    uint32_t RequestEmapList(int32_t subCode, std::string requestId) override;
    uint32_t GetServerData(int32_t section, ArdunAgentData::ArdunServerInfo* dest) override;
    bool GetAutonomyList(ArdunAgentData::AutonomyListObjs& out) override;
    bool GetAccessRight(ArdunAgentData::AccessRightObj& out) override;
    bool GetPtzList(ArdunAgentData::LongResponseData::PtzInfoList& out) override;
    bool GetRemovedChannelList(
        std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>& out) override;
    bool GetFailoverChannelList(
        std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>& out) override;
    bool GetServerObject(ArdunAgentData::SystemInformationObj& out) override;
    bool GetChannelList(ChannelList& out) override;
    bool GetFisheyeSupport(ArdunAgentData::SystemInformation::FisheyeSupportObj& out) override;
    bool GetFisheyeParam(const std::string& channelId, int32_t width, int32_t height, FisheyeDewarpParam* out) override;
    bool GetProjectionParam(uint32_t code, uint32_t width, int32_t height, ProjectionParam* out) override;
    uint32_t GetAutonomyInfo(AutonomyConnectInfo* out) override;
    uint32_t EnableLog(bool enable, bool flag, std::wstring folder, int32_t level) override;
    uint32_t WriteLog(std::string text) override;
    void SetChannelList(ChannelList list) override;

    // IRuledServerEntity
    bool IsDataReady(ArdunAgentData::NoticeReason::NoticeReasonBase key) override;
    bool UpdateAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) override;
    void SetInitialLoading(bool pending) override { m_initialLoad.store(pending); }
    bool IsInitialLoading() override { return m_initialLoad.load(); }
    void SetOnline(bool online) override;
    bool IsOnline() override { return m_online.load(); }
    uint32_t SetDataNotify(IFederateBoxNotify* notify) override;
    void SetServerName(std::string name) override;
    void SetActiveLid(std::string lid) override;
    void SetActiveGuid(std::string guid) override;
    void SetChannelStatusMuted(bool muted) override { m_channelStatusMuted.store(muted); }
    uint32_t UpdateSession(std::string session) override;
    void StartLocal(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>) override {}

    // IArdunAgentNotify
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

    // IPTZControl
    uint32_t PTZControl(uint32_t requestId, std::string channelId, int32_t command) override;
    uint32_t PTZStartMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action) override;
    uint32_t PTZStopMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action) override;
    uint32_t PTZGoToPos(uint32_t requestId, std::string channelId, int32_t x, int32_t y) override;
    uint32_t PTZAddPreset(uint32_t requestId, std::string channelId, int32_t index, std::string name) override;
    uint32_t PTZRemovePreset(uint32_t requestId, std::string channelId, int32_t index, std::string name) override;
    uint32_t PTZGoToPreset(uint32_t requestId, std::string channelId, int32_t index) override;
    uint32_t PTZEnableAutoCruising(uint32_t requestId, std::string channelId, bool enable) override;
    uint32_t PTZSetAutoCruisingPresetList(
        uint32_t requestId, std::string channelId, bool enable,
        std::vector<
            std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>
            presets,
        bool stopWhenPtzUsed) override;
    // IRecordingControl
    uint32_t EnableManualRecording(uint32_t requestId, std::string channelId, bool enable) override;
    // IAiMetaDataControl
    uint32_t AiQuery(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> q,
                     std::shared_ptr<ArdunAgentData::AiQueryResponseData> r) override;
    uint32_t AiAskResultPhoto(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiAskResultPhotoRequestData> q,
                              std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> r) override;
    uint32_t AiAskStrangerPhoto(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoRequestData> q,
                                std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoResponseData> r) override;
    uint32_t AiAskPhoto(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiAskPhotoRequestData> q,
                        std::shared_ptr<ArdunAgentData::AiAskPhotoResponseData> r) override;
    uint32_t AiAskName(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiAskNameRequestData> q,
                       std::shared_ptr<ArdunAgentData::AiAskNameResponseData> r) override;
    uint32_t AiAskProviderList(uint32_t requestId,
                               std::shared_ptr<ArdunAgentData::AiAskPoivderListResponseData> r) override;
    uint32_t AiQueryPersonNameList(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> q,
                                   std::shared_ptr<ArdunAgentData::AiQueryPresonNameListResponseData> r) override;
    uint32_t AiVendraQuery(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiVendraQueryData> q,
                           std::shared_ptr<ArdunAgentData::AiVendraResponseData> r) override;
    uint32_t AiVendraColumnQuery(uint32_t requestId,
                                 std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> r) override;
    // IProxyControl
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> config) override;
    void SetWsOverride(std::string url) override;
    void SetHttpOverride(std::string host, int32_t port, bool useSsl, std::string prefix) override;
    // IUserActionLogControl
    uint32_t InsertUserActionLog(std::shared_ptr<ArdunAgentData::UserActionLog> log) override;
    // IWatermarkgControl
    uint32_t QueryWatermarkList(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkListData> r) override;
    uint32_t QueryWatermarkInfo(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                                std::shared_ptr<ArdunAgentData::WatermarkData> r) override;
    uint32_t InsertWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData> r) override;
    uint32_t UpdateWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData> r) override;
    uint32_t DeleteWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData> r) override;

    // The notice cache: merges one notice, asks for what it leads to, tells
    // the box and the data service.
    virtual uint32_t HandleNotice(ArdunAgentData::ArdunServerInfo* notice);
    int32_t CenterStatus() const { return m_centerStatus.load(); }
    int32_t RetryCount() const { return m_retryCount.load(); }
    bool ReconnectPending() const;
    // One status record per channel, carrying only its id: the channels offline.
    static ArdunAgentData::RealtimeEvent::ChannelStatusList OfflineStatuses(const ChannelList& channels);
    int ReconnectIntervalMs() const;

    // Timers and queued invocations reach these slots by name or through
    // their connections; the order is the meta-object's.
protected slots:
    virtual bool WaitforConnected();
public slots:
    void queryServerLoading();
private slots:
    void reconnect();
    void onNotifyArdunDisconnected();
    void onNotifyArdunFail();
    void onNotifyCapabilityList();

protected:
    void ReportStatusChange();
    void SetCenterStatus(int32_t status);
    void FinishInitialLoad();
    void reportOfflineChannels();
    void UpdateChannelCount();
    void armConnectTimer(int ms);
    void stopTimers();
    void linkLost(bool connectFail);
    IArdunAgent* agent() const { return m_agent.load(); }
    CArduneQueryProcess* queryProcess() const { return m_queryProcess.load(); }
    void stampChannels(ChannelList& list);
    bool isCentralized() const;
    EntityKey key() const { return m_key; }

    AutonomyConnectInfo m_own;
    std::string m_lid;
    std::string m_autonomyId;
    QString m_machineName;
    QString m_serverName;
    std::atomic<IFederateBoxNotify*> m_dataNotify{nullptr};
    std::atomic<IServerEnityNotify*> m_boxNotify{nullptr};
    std::atomic<IArdunAgent*> m_agent{nullptr};
    ArdunAgentData::ArdunServerInfo m_cache;
    std::unique_ptr<QArdunFisheyeSupportTable> m_fisheyeTable;
    std::unique_ptr<ArdunProjectionSupporTtable> m_projectionTable;
    std::atomic<CArduneQueryProcess*> m_queryProcess{nullptr};
    QStringList m_failoverChannelIds;
    EntityCallbackGate m_gate{this};
    std::atomic<int32_t> m_linkStatus{EntityDisconnected};
    std::atomic<int32_t> m_centerStatus{18};
    std::atomic<int32_t> m_rawCenterStatus{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_accessReady{false}, m_quickReady{false}, m_ptzReady{false}, m_fisheyeReady{false},
        m_projectionReady{false}, m_removedReady{false}, m_failoverReady{false};
    std::atomic<bool> m_channelListSet{false};
    EntityKey m_key;
    std::atomic<bool> m_initialLoad{false};
    std::atomic<bool> m_spare{false};
    std::atomic<bool> m_channelStatusMuted{false};
    std::string m_activeLid;
    std::string m_activeGuid;
    mutable QMutex m_mutex;
    std::atomic<int32_t> m_retryCount{0};
    QTimer* m_connectTimer = nullptr;
    QTimer* m_reconnectTimer = nullptr;
    std::wstring m_logPath;
    int32_t m_logLevel = 0;
    std::atomic<int32_t> m_loginType{1};
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxy;
    std::atomic<uint32_t> m_requestCounter{0};
};
