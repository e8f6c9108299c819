// The entity of an older surveillance server (types 9 and 10) that a Center
// lists: the counterpart of CRuledAutonomy for servers that speak CGI. It
// drives one legacy agent (CArdunAgentSS) and asks it for data one kind at a
// time through its query process: access right, then quick data, then the
// fisheye settings and, 3 s apart, channel status, PTZ list and fisheye
// support. It keeps no notice cache: data requests go to the agent.
//
// Threads: the entity lives on the thread its box gives it; the agent's
// callbacks come from its worker and notification threads and are queued
// onto the entity's thread (EntityCallbackGate), dropped after a Stop or
// Disconnect and ignored while not running.
#pragma once

#include "entitycallbackgate.h"
#include "iserverentity.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTimer;
class CWendixORVQueryProcess;

class CRuledOrv : public QObject,
                  public IRuledServerEntity,
                  public IServerEntityNotify,
                  public IPTZControl,
                  public IProxyControl,
                  public IUserActionLogControl,
                  public IWatermarkgControl {
    Q_OBJECT
public:
    enum Result : uint32_t {
        kNoAgentMade = 0xD3100101,
        kNoAgentForRequest = 0xD3100102,
        kNoViewList = 0xD3100103,
        kNoEmapList = 0xD3100104,
        kNoAgentForLog = 0xD3100105,
        kNoAgentForRun = 0xD3100202,
        kNoAgentForStop = 0xD3100203,
        kNoAgentForRestart = 0xD3100205,
        kNotSupported = 0xD3010002,
        kNotOffered = 0xD3010003,
    };
    // Intervals of the connect and delay-query timers; tests shorten them.
    struct Timing {
        int runTimeoutMs = 15000;
        int connectLoadingMs = 20000;
        int connectLoadedMs = 60000;
        int offlineLoadingMs = 30000;
        int delayStepMs = 3000;
    };
    static void SetTiming(const Timing& t);
    // Makes the legacy agent; tests may put a failing maker in (null: the
    // default). Returns the previous maker.
    using AgentMaker = IServerEntity* (*)();
    static AgentMaker SetAgentMaker(AgentMaker maker);

    CRuledOrv(std::string lid, IServerEnityNotify* boxNotify);
    ~CRuledOrv() override;

    // Reserved operations of the entity: the legacy agent offers nothing
    // behind them. The first three answer 0, the fourth "not offered" with
    // the arguments of the recording server's entity; each releases the
    // record it was given.
    virtual uint32_t Reserved1(int32_t a, int32_t b, int32_t c);
    virtual uint32_t Reserved2(int32_t a, std::shared_ptr<void> record);
    virtual uint32_t Reserved3(int32_t a, std::string text, int32_t b, void* p, std::shared_ptr<void> record);
    virtual uint32_t Reserved4(int32_t a, std::shared_ptr<void> record, int32_t b);

    // IServerEntity
    uint32_t Connect(IServerEnityNotify* boxNotify, int32_t serverType, const char* host, int32_t port,
                     const char* session, int32_t useSsl, const char* user, const char* password, int32_t loginType,
                     const char* extra1, const char* extra2) override;
    bool Disconnect() override;
    uint32_t SetEntityNotify(IServerEntityNotify* notify) override;
    uint32_t Run(int32_t ignored) override;
    uint32_t Stop() override;
    uint32_t RestartWS() override;
    uint32_t CancelRequest(int32_t) override { return kNotSupported; }
    int32_t GetConnectStatus() override { return m_linkStatus.load(); }
    bool GetControl(int32_t kind, void** control) override;
    uint32_t SendNoticeRequest(SpReason request) override;
    bool IsNoticeSupported(int32_t type, int32_t subCode) override;
    uint32_t RequestViewList(int32_t, std::string) override { return kNoViewList; }
    uint32_t RequestEmapList(int32_t, std::string) override { return kNoEmapList; }
    uint32_t GetServerData(int32_t section, ArdunAgentData::ArdunServerInfo* dest) override;
    bool GetAutonomyList(ArdunAgentData::AutonomyListObjs&) override { return false; }
    bool GetAccessRight(ArdunAgentData::AccessRightObj& out) override;
    bool GetPtzList(ArdunAgentData::LongResponseData::PtzInfoList& out) override;
    bool GetRemovedChannelList(std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>&)
        override
    {
        return false;
    }
    bool GetFailoverChannelList(std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>&)
        override
    {
        return false;
    }
    bool GetServerObject(ArdunAgentData::SystemInformationObj& out) override;
    bool GetChannelList(ChannelList& out) override;
    bool GetFisheyeSupport(ArdunAgentData::SystemInformation::FisheyeSupportObj& out) override;
    bool GetFisheyeParam(const std::string&, int32_t, int32_t, FisheyeDewarpParam*) override { return false; }
    bool GetProjectionParam(uint32_t, uint32_t, int32_t, ProjectionParam*) override { return false; }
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
    void SetActiveLid(std::string) override {}
    void SetActiveGuid(std::string) override {}
    void SetChannelStatusMuted(bool) override {}
    uint32_t UpdateSession(std::string session) override;
    void StartLocal(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>) override {}

    // IServerEntityNotify: the legacy agent's reports.
    uint32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) override;
    uint32_t OnErrorOccured(const ServerEntityError& error) override;
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList& list) override;
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList& list) override;

    // IPTZControl: the agent's PTZ control.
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

    // IProxyControl: kept; the legacy agent offers no proxy control.
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> config) override;
    void SetWsOverride(std::string) override {}
    void SetHttpOverride(std::string, int32_t, bool, std::string) override {}
    // IUserActionLogControl and IWatermarkgControl: the legacy server has
    // neither; each answers 0 without effect.
    uint32_t InsertUserActionLog(std::shared_ptr<ArdunAgentData::UserActionLog>) override { return 0; }
    uint32_t QueryWatermarkList(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkListData>) override { return 0; }
    uint32_t QueryWatermarkInfo(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkParamData>,
                                std::shared_ptr<ArdunAgentData::WatermarkData>) override
    {
        return 0;
    }
    uint32_t InsertWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override
    {
        return 0;
    }
    uint32_t UpdateWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override
    {
        return 0;
    }
    uint32_t DeleteWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkParamData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override
    {
        return 0;
    }

    // The interval arithmetic of a timeline answer: server seconds t become
    // client milliseconds (c + b + t - offset) x 1000.
    static uint64_t TimelineMs(uint64_t t, int32_t b, int64_t c, int64_t offset);

    // Tests.
    int32_t CenterStatus() const { return m_centerStatus.load(); }
    int32_t RetryCount() const { return m_retryCount.load(); }
    IServerEntity* agent() const { return m_agent; }
    CWendixORVQueryProcess* queryProcess() const { return m_queryProcess; }
    bool ConnectTimerActive() const;
    int ConnectTimerInterval() const;
    bool DelayTimerActive() const;

private slots:
    bool WaitforConnected();
    void onNotifyAccessRight();
    void onNotifyQuickData();
    void onDelayQueryTimer();

private:
    void ReportStatusChange(int32_t status);
    void FinishInitialLoad();
    void HandleNotice(ArdunAgentData::ArdunServerInfo* info);
    void HandleError(const ServerEntityError& error);
    void HandleLogs(const ArdunAgentData::RealtimeEvent::LogList& list);
    void stampChannels(ChannelList& list);
    IPTZControl* agentPtz() const;
    void restartQueries();

    std::atomic<bool> m_running{false};
    EntityCallbackGate m_gate{this}; // the started flag and the generation
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_initialLoad{false};
    CWendixORVQueryProcess* m_queryProcess = nullptr;
    std::atomic<IFederateBoxNotify*> m_dataNotify{nullptr};
    std::atomic<IServerEnityNotify*> m_boxNotify{nullptr};
    EntityKey m_key;
    AutonomyConnectInfo m_own;
    std::string m_lid;
    QString m_machineName;
    QString m_serverName;
    std::atomic<int32_t> m_linkStatus{EntityDisconnected};
    std::atomic<int32_t> m_centerStatus{18};
    std::atomic<int32_t> m_rawCenterStatus{0};
    mutable QMutex m_mutex; // the connection record and names against readers on other threads
    IServerEntity* m_agent = nullptr;
    std::atomic<int32_t> m_retryCount{0};
    std::wstring m_logPath;
    bool m_logEnabled = false;
    uint8_t m_logLevel = 0;
    QTimer* m_connectTimer = nullptr;
    int32_t m_loginType = 0;
    QTimer* m_delayTimer = nullptr;
    bool m_delayStep[3] = {false, false, false};
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxy;
};
