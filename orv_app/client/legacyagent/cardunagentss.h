// The agent of one older surveillance server: what CRuledOrv holds for a
// legacy server listed by a Center. A plain object without thread or Qt
// parent. Its companions do the work: the query cache (legacy queries on the
// worker pool) and the notification stream (its own thread); they
// report through the agent's IServerEntityNotify on their threads and the
// agent merges into its record and forwards to its owner on the same thread,
// so the owner's sink must accept calls from any thread.
//
// The owner calls Connect, Disconnect, the getters, SendNoticeRequest and the
// PTZ operations from one thread, and Disconnect before deleting the agent.
#pragma once

#include "ccrossmatch.h"
#include "cnotifyprocess.h"
#include "cquerycache.h"
#include "iserverentity.h"
#include "legacyserverinfo.h"
#include "legacytransport.h"

#include <memory>
#include <mutex>
#include <string>

class CLogDumper;

class CArdunAgentSS : public IServerEntity,
                      public IAuthenticationControl,
                      public IPTZControl,
                      public IServerEntityNotify,
                      public IProxyControl,
                      public IUserActionLogControl,
                      public IWatermarkgControl,
                      public IORVFisheyeEntity {
public:
    // Result codes of the agent.
    enum Result : uint32_t {
        kSendFailed = 0xD4300001,       // the request could not be sent or no reply came
        kNoConnection = 0xD4300003,     // no connection record (never connected)
        kNoReply = 0xD4300101,          // no result record or no reply text
        kNoHandle = 0xD4300108,         // no transfer handle
        kUnresolved = 0xD4300111,       // the host does not resolve
        kNoSession = 0xD4300112,        // the login reply carried no session id
        kNotJson = 0xD4300113,          // the reply is not JSON
        kNoCompanion = 0xD4401200,      // a companion cannot be made
        kSetupRefused = 0xD4401405,     // the connection record refused its set-up
        kNoLog = 0xD4402200,            // the log cannot be made
        kLogRefused = 0xD4402405,       // the log was refused by the record or a companion
        kNullSink = 0xD4403101,         // a null notify sink
        kNotSupported = 0xD4403409,     // the legacy server offers no such operation
        kLogBeforeConnect = 0xD4702407, // a log asked for before the first Connect
        kNotHandled = 0xFFFFFFFF,       // request type not handled / no query cache
    };
    // PTZ result codes.
    enum PtzResult : uint32_t {
        kPtzSendFailed = 0xD2200001,
        kPtzNoConnection = 0xD2200003,
        kPtzNoCode = 0xD2200103,
        kPtzRefused = 0xD2200104,
        kPtzNoChannel = 0xD2200200,
        kCruisingRefused = 0xD4002075,
    };

    CArdunAgentSS();
    ~CArdunAgentSS() override;

    // IServerEntity
    uint32_t Connect(IServerEnityNotify* boxNotify, int32_t serverType, const char* host, int32_t port,
                     const char* session, int32_t useSsl, const char* user, const char* password, int32_t loginType,
                     const char* extra1, const char* extra2) override;
    bool Disconnect() override;
    uint32_t SetEntityNotify(IServerEntityNotify* notify) override;
    uint32_t Run(int32_t) override { return 0; }
    uint32_t Stop() override { return 0; }
    uint32_t RestartWS() override { return 0; }
    uint32_t CancelRequest(int32_t) override { return 0; }
    int32_t GetConnectStatus() override { return 0; }
    bool GetControl(int32_t kind, void** control) override;
    uint32_t SendNoticeRequest(SpReason request) override;
    bool IsNoticeSupported(int32_t, int32_t) override { return false; }
    uint32_t RequestViewList(int32_t, std::string) override { return kNotHandled; }
    uint32_t RequestEmapList(int32_t, std::string) override { return kNotHandled; }
    uint32_t GetServerData(int32_t, ArdunAgentData::ArdunServerInfo*) override { return kNotHandled; }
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
    uint32_t GetAutonomyInfo(AutonomyConnectInfo*) override { return kNotHandled; }
    uint32_t EnableLog(bool ignored, bool enable, std::wstring folder, int32_t networkLog) override;
    uint32_t WriteLog(std::string text) override;
    void SetChannelList(ChannelList list) override;

    // IAuthenticationControl
    uint32_t AuthLogin(uint32_t requestId, bool keepAlive, bool login,
                       std::shared_ptr<ArdunAgentData::AuthLoginData> result) override;
    uint32_t LogoutSID(uint32_t requestId) override;
    uint32_t SendLoginNotice(uint32_t, bool, std::string, std::string) override { return 0; }
    uint32_t QueryUser(uint32_t, std::string) override { return kNotSupported; }
    uint32_t DarosTokenLogin(uint32_t, bool, bool, std::shared_ptr<ArdunAgentData::DarosTokenData>) override
    {
        return kNotSupported;
    }
    uint32_t LogoutDarosToken(uint32_t) override { return kNotSupported; }
    uint32_t RefreshDarosToken(uint32_t, std::shared_ptr<ArdunAgentData::DarosTokenData>) override
    {
        return kNotSupported;
    }

    // IPTZControl
    uint32_t PTZControl(uint32_t requestId, std::string channelId, int32_t command) override;
    uint32_t PTZStartMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action) override;
    uint32_t PTZStopMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action) override;
    uint32_t PTZGoToPos(uint32_t requestId, std::string channelId, int32_t x, int32_t y) override;
    uint32_t PTZAddPreset(uint32_t, std::string, int32_t, std::string) override { return kNotHandled; }
    uint32_t PTZRemovePreset(uint32_t, std::string, int32_t, std::string) override { return kNotHandled; }
    uint32_t PTZGoToPreset(uint32_t requestId, std::string channelId, int32_t index) override;
    uint32_t PTZEnableAutoCruising(uint32_t requestId, std::string channelId, bool enable) override;
    uint32_t PTZSetAutoCruisingPresetList(
        uint32_t requestId, std::string channelId, bool enable,
        std::vector<
            std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>
            presets,
        bool stopWhenPtzUsed) override;

    // IServerEntityNotify: the companions' reports.
    uint32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) override;
    uint32_t OnErrorOccured(const ServerEntityError& error) override;
    uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList& list) override;
    uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList& list) override;

    // IProxyControl: the proxy takes effect at the next Connect.
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> config) override;
    void SetWsOverride(std::string) override {}
    void SetHttpOverride(std::string, int32_t, bool, std::string) override {}

    uint32_t InsertUserActionLog(std::shared_ptr<ArdunAgentData::UserActionLog>) override { return kNotSupported; }
    uint32_t QueryWatermarkList(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkListData>) override
    {
        return kNotSupported;
    }
    uint32_t QueryWatermarkInfo(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkParamData>,
                                std::shared_ptr<ArdunAgentData::WatermarkData>) override
    {
        return kNotSupported;
    }
    uint32_t InsertWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override
    {
        return kNotSupported;
    }
    uint32_t UpdateWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override
    {
        return kNotSupported;
    }
    uint32_t DeleteWatermark(uint32_t, std::shared_ptr<ArdunAgentData::WatermarkParamData>,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData>) override
    {
        return kNotSupported;
    }

    // IORVFisheyeEntity: queues the fisheye-setting query.
    uint32_t RefreshFisheyeSupport() override;

    // The channel number of a legacy channel guid as decimal text (empty for
    // a guid of three characters or fewer).
    static std::string ChannelIndexFromGuid(const std::string& guid);
    // The cruising-settings document of one channel.
    static std::string CruisingDocument(
        const std::string& channelNumber, bool enable,
        const std::vector<
            std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>&
            presets);

    const AutonomyConnectInfo& connectInfo() const { return m_connect; }
    const std::shared_ptr<CLogDumper>& log() const { return m_log; }

    // The notification stream and the cross match (tests).
    CNotifyProcess* notifyProcess() const { return m_notify.get(); }
    CCrossMatch* crossMatch() const { return m_crossMatch.get(); }

private:
    // The cross match's exchange (type 28).
    void OnCrossMatchExchange(LegacyAgent::LegacyServerInfo* in);
    uint32_t PtzCommand(const std::string& channelId, const std::string& commandAndArg);
    LegacyAgent::LegacyServerInfo Snapshot(int32_t type, int32_t action = 0);
    void Forward(ArdunAgentData::ArdunServerInfo* info);

    AutonomyConnectInfo m_connect;
    int32_t m_serverType = 0;
    std::string m_serverId; // legacy server id made from the MAC address
    std::shared_ptr<CRestConnectInfo> m_info;
    std::unique_ptr<CQueryCache> m_cache;
    std::mutex m_notifyMutex; // guards m_notify against the query workers that start it
    std::unique_ptr<CNotifyProcess> m_notify;
    bool m_notifyStarted = false;
    std::unique_ptr<CCrossMatch> m_crossMatch;
    std::mutex m_infoMutex; // guards m_record and m_serverId
    LegacyAgent::LegacyServerInfo m_record;
    std::mutex m_eventMutex;
    IServerEntityNotify* m_sink = nullptr;
    std::shared_ptr<CLogDumper> m_log;
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxy;
};

IServerEntity* CreateArdunAgentSS();
