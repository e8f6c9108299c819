// The contract between a session box of many servers (a Center login, the
// local server list) and the entities it holds, one per server: IServerEntity
// and its extensions, the callbacks entities make to their box, and the
// capability interfaces an entity hands out by kind through GetControl.
//
// Boxes reach every operation by position, so the order of the operations in
// each interface is part of the contract: append, never reorder.
//
// Result codes: 0 success; per class a family of no-agent codes (Center
// 0xD31005xx, recording server 0xD31002xx, legacy server 0xD31001xx);
// 0xD3100214 SetEntityNotify on an entity that keeps no such sink;
// 0xD3010002 / 0xD3010003 an operation the class does not offer.
#pragma once

#include "ardunagentdata.h"
#include "ifederatebox.h"
#include "proxyconfig.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {
struct FailOverGroup;
struct FailoverHistroyData;
struct UserActionLog;
struct WatermarkData;
struct WatermarkListData;
struct WatermarkParamData;
struct AiVendraQueryData;
struct AiVendraResponseData;
struct AiVendraColumnResponseData;
} // namespace ArdunAgentData

// Link status of an entity (GetConnectStatus).
enum EntityLinkStatus : int32_t { EntityConnected = 0, EntityConnecting = 1, EntityDisconnected = 2 };

// Capability kinds of GetControl.
enum EntityControlKind : int32_t {
    ControlAuthentication = 0,
    ControlPtz = 1,
    ControlView = 2,
    ControlEmap = 3,
    ControlRecording = 4,
    ControlAiMetaData = 5,
    ControlFailover = 6,
    ControlProxy = 7,
    ControlUserActionLog = 8,
    ControlWatermark = 9,
    ControlFisheye = 10,
};

// The key an entity passes with ServerUpdateData and OnDataReceived.
struct EntityKey {
    int32_t kind = 0;
    std::string id;
};

// Sections of GetServerData.
enum EntityServerDataSection : int32_t {
    SectionAccessRight = 0,
    SectionChannelList = 1,
    SectionPtzList = 2,
    SectionServerObject = 3,
    SectionAutonomyList = 5,
};

// The box's sink for entity data. Kinds: 5 data of the initial load, 6 a
// later notice, 7 a spare connected (empty record), 8 a spare's quick data
// (its whole cache), 9 the Center's quick data.
class IServerEnityNotify {
public:
    virtual ~IServerEnityNotify() = default;
    virtual uint32_t ServerUpdateData(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info) = 0;
    // Whether the Center of the box supports failover; while it does the
    // Center itself reports its servers' channels offline.
    virtual bool IsFailoverSupported() = 0;
};

// The Center box's sink for the Center entity's reports. Kinds: 0 the whole
// server list, 1 / 2 / 3 one server online / connecting / offline (id = the
// server), 4 a local-list Center's list, 10 the servers' channel lists.
class IFederateNotify {
public:
    virtual ~IFederateNotify() = default;
    virtual uint32_t OnDataReceived(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info) = 0;
    virtual uint32_t OnFederateTokenRefresh(const std::string& token, const std::string& host) = 0;
};

// One error of the legacy server agent.
struct ServerEntityError {
    std::string serverId;
    int32_t code = -1;
    std::string message;
    std::string text;
};

// Callbacks of the legacy server agent to the entity over it.
class IServerEntityNotify {
public:
    virtual ~IServerEntityNotify() = default;
    virtual uint32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) = 0;
    virtual uint32_t OnErrorOccured(const ServerEntityError& error) = 0;
    virtual uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList& list) = 0;
    virtual uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList& list) = 0;
};

class IServerEntity {
public:
    using SpReason = std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase>;
    using ChannelList = std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj>>;

    virtual ~IServerEntity() = default;
    // loginType: 0 the server's session id, 1 the server token, 3 the Daros token.
    virtual uint32_t Connect(IServerEnityNotify* boxNotify, int32_t serverType, const char* host, int32_t port,
                             const char* session, int32_t useSsl, const char* user, const char* password,
                             int32_t loginType, const char* extra1, const char* extra2) = 0;
    virtual bool Disconnect() = 0;
    virtual uint32_t SetEntityNotify(IServerEntityNotify* notify) = 0;
    virtual uint32_t Run(int32_t ignored) = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t RestartWS() = 0;
    virtual uint32_t CancelRequest(int32_t requestId) = 0;
    virtual int32_t GetConnectStatus() = 0;
    virtual bool GetControl(int32_t kind, void** control) = 0;
    virtual uint32_t SendNoticeRequest(SpReason request) = 0;
    virtual bool IsNoticeSupported(int32_t type, int32_t subCode) = 0;
    virtual uint32_t RequestViewList(int32_t subCode, std::string requestId) = 0;
    virtual uint32_t RequestEmapList(int32_t subCode, std::string requestId) = 0;
    virtual uint32_t GetServerData(int32_t section, ArdunAgentData::ArdunServerInfo* dest) = 0;
    virtual bool GetAutonomyList(ArdunAgentData::AutonomyListObjs& out) = 0;
    virtual bool GetAccessRight(ArdunAgentData::AccessRightObj& out) = 0;
    virtual bool GetPtzList(ArdunAgentData::LongResponseData::PtzInfoList& out) = 0;
    virtual bool
    GetRemovedChannelList(std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>& out) = 0;
    virtual bool GetFailoverChannelList(
        std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>& out) = 0;
    virtual bool GetServerObject(ArdunAgentData::SystemInformationObj& out) = 0;
    virtual bool GetChannelList(ChannelList& out) = 0;
    virtual bool GetFisheyeSupport(ArdunAgentData::SystemInformation::FisheyeSupportObj& out) = 0;
    virtual bool GetFisheyeParam(const std::string& channelId, int32_t width, int32_t height,
                                 FisheyeDewarpParam* out) = 0;
    virtual bool GetProjectionParam(uint32_t code, uint32_t width, int32_t height, ProjectionParam* out) = 0;
    virtual uint32_t GetAutonomyInfo(AutonomyConnectInfo* out) = 0;
    virtual uint32_t EnableLog(bool enable, bool flag, std::wstring folder, int32_t level) = 0;
    virtual uint32_t WriteLog(std::string text) = 0;
    virtual void SetChannelList(ChannelList list) = 0;
};

class IRuledServerEntity : public IServerEntity {
public:
    virtual bool IsDataReady(ArdunAgentData::NoticeReason::NoticeReasonBase key) = 0;
    virtual bool UpdateAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) = 0;
    virtual void SetInitialLoading(bool pending) = 0;
    virtual bool IsInitialLoading() = 0;
    virtual void SetOnline(bool online) = 0;
    virtual bool IsOnline() = 0;
    virtual uint32_t SetDataNotify(IFederateBoxNotify* notify) = 0;
    virtual void SetServerName(std::string name) = 0;
    virtual void SetActiveLid(std::string lid) = 0;
    virtual void SetActiveGuid(std::string guid) = 0;
    virtual void SetChannelStatusMuted(bool muted) = 0;
    virtual uint32_t UpdateSession(std::string session) = 0;
    virtual void StartLocal(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) = 0;
};

// Entities of the local server list.
class ILocalServerEntity {
public:
    virtual void ResetRetryTimer() = 0;
    virtual void Reconnect() = 0;
};

// Capability interfaces. Every operation that takes a request number gets it
// from the box.
class IPTZControl {
public:
    virtual uint32_t PTZControl(uint32_t requestId, std::string channelId, int32_t command) = 0;
    virtual uint32_t PTZStartMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action) = 0;
    virtual uint32_t PTZStopMove(uint32_t requestId, std::string channelId, PTZcommand::NVR_PTZ_ACTION action) = 0;
    virtual uint32_t PTZGoToPos(uint32_t requestId, std::string channelId, int32_t x, int32_t y) = 0;
    virtual uint32_t PTZAddPreset(uint32_t requestId, std::string channelId, int32_t index, std::string name) = 0;
    virtual uint32_t PTZRemovePreset(uint32_t requestId, std::string channelId, int32_t index, std::string name) = 0;
    virtual uint32_t PTZGoToPreset(uint32_t requestId, std::string channelId, int32_t index) = 0;
    virtual uint32_t PTZEnableAutoCruising(uint32_t requestId, std::string channelId, bool enable) = 0;
    virtual uint32_t PTZSetAutoCruisingPresetList(
        uint32_t requestId, std::string channelId, bool enable,
        std::vector<
            std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>
            presets,
        bool stopWhenPtzUsed) = 0;
};

class IRecordingControl {
public:
    virtual uint32_t EnableManualRecording(uint32_t requestId, std::string channelId, bool enable) = 0;
};

class IAiMetaDataControl {
public:
    virtual uint32_t AiQuery(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> q,
                             std::shared_ptr<ArdunAgentData::AiQueryResponseData> r) = 0;
    virtual uint32_t AiAskResultPhoto(uint32_t requestId,
                                      std::shared_ptr<ArdunAgentData::AiAskResultPhotoRequestData> q,
                                      std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> r) = 0;
    virtual uint32_t AiAskStrangerPhoto(uint32_t requestId,
                                        std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoRequestData> q,
                                        std::shared_ptr<ArdunAgentData::AiAskStrangerPhotoResponseData> r) = 0;
    virtual uint32_t AiAskPhoto(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiAskPhotoRequestData> q,
                                std::shared_ptr<ArdunAgentData::AiAskPhotoResponseData> r) = 0;
    virtual uint32_t AiAskName(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiAskNameRequestData> q,
                               std::shared_ptr<ArdunAgentData::AiAskNameResponseData> r) = 0;
    virtual uint32_t AiAskProviderList(uint32_t requestId,
                                       std::shared_ptr<ArdunAgentData::AiAskPoivderListResponseData> r) = 0;
    virtual uint32_t AiQueryPersonNameList(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiQueryData> q,
                                           std::shared_ptr<ArdunAgentData::AiQueryPresonNameListResponseData> r) = 0;
    virtual uint32_t AiVendraQuery(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiVendraQueryData> q,
                                   std::shared_ptr<ArdunAgentData::AiVendraResponseData> r) = 0;
    virtual uint32_t AiVendraColumnQuery(uint32_t requestId,
                                         std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> r) = 0;
};

class IFailoverControl {
public:
    virtual uint32_t QueryFailoverGroupStatus(uint32_t requestId, std::shared_ptr<ArdunAgentData::FailOverGroup> r) = 0;
    virtual uint32_t QueryFailoverHistory(uint32_t requestId, std::string serverId, int64_t start, int64_t end,
                                          std::shared_ptr<ArdunAgentData::FailoverHistroyData> r) = 0;
};

class IProxyControl {
public:
    virtual void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> config) = 0;
    virtual void SetWsOverride(std::string url) = 0;
    virtual void SetHttpOverride(std::string host, int32_t port, bool useSsl, std::string prefix) = 0;
};

class IUserActionLogControl {
public:
    virtual uint32_t InsertUserActionLog(std::shared_ptr<ArdunAgentData::UserActionLog> log) = 0;
};

class IWatermarkgControl {
public:
    virtual uint32_t QueryWatermarkList(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkListData> r) = 0;
    virtual uint32_t QueryWatermarkInfo(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                                        std::shared_ptr<ArdunAgentData::WatermarkData> r) = 0;
    virtual uint32_t InsertWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> r) = 0;
    virtual uint32_t UpdateWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> r) = 0;
    virtual uint32_t DeleteWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> r) = 0;
};

class IViewControl {
public:
    virtual uint32_t AddView(std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) = 0;
    virtual uint32_t RemoveView(std::string viewId) = 0;
    virtual uint32_t UpdateView(std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) = 0;
    virtual uint32_t RenameView(std::string viewId, std::string name) = 0;
};

class IEmapControl {
public:
    virtual uint32_t AddEMap(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) = 0;
    virtual uint32_t RemoveEMap(std::string emapId) = 0;
    virtual uint32_t UpdateEMap(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) = 0;
    virtual uint32_t SaveEMapIcons(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) = 0;
    virtual uint32_t RenameEMap(std::string emapId, std::string name) = 0;
    virtual uint32_t DownloadEMapImage(std::string emapId, std::string& image, std::string& format,
                                       std::string& md5) = 0;
    virtual uint32_t UploadEMapImage(std::string emapId, std::string image) = 0;
};

class IAuthenticationControl {
public:
    virtual uint32_t AuthLogin(uint32_t requestId, bool keepAlive, bool option,
                               std::shared_ptr<ArdunAgentData::AuthLoginData> login) = 0;
    virtual uint32_t LogoutSID(uint32_t requestId) = 0;
    virtual uint32_t SendLoginNotice(uint32_t requestId, bool login, std::string computerName,
                                     std::string ipAddress) = 0;
    virtual uint32_t QueryUser(uint32_t requestId, std::string action) = 0;
    virtual uint32_t DarosTokenLogin(uint32_t requestId, bool a, bool b,
                                     std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) = 0;
    virtual uint32_t LogoutDarosToken(uint32_t requestId) = 0;
    virtual uint32_t RefreshDarosToken(uint32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) = 0;
};

class IORVFisheyeEntity {
public:
    virtual uint32_t RefreshFisheyeSupport() = 0;
};
