// The session box as the data service sees it: one object that owns every
// server connection behind one login (IFederateBox), the callbacks it makes to
// its owner (IFederateBoxNotify), the per-server connection record and the
// factory.
//
// Calling order: CreateFederateBox, Init, SetNotify, SetDumpLogPath, the login
// (AuthLogin or DarosTokenLogin), SetNasOSType, Start; feature operations from
// any thread; Stop on the owner's thread; Uninit and ReleaseFederateBox on a
// releaser thread, once no caller's call is inside the box any more (Uninit
// does not wait for the global thread pool: the data service's releaser waits
// for the tasks that hold the box, and for nothing else).
//
// Result codes: 0 success; 0xD2xxxxxx from the agents, passed through;
// 0xD300xxxx box states; 0xD301xxxx an operation this kind of session does not
// offer; 0xD310xxxx no agent for the operation; 0xFFFFFFFF a notice request that
// could not be built.
#pragma once

#include "aivendracolumn.h"
#include "ardunagentdata.h"
#include "proxyconfig.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ArdunAgentData {
struct AiVendraQueryData;
struct AiVendraResponseData;
struct UserActionLog;
struct ServerLogDownloadData;
} // namespace ArdunAgentData

namespace PTZcommand {
enum NVR_PTZ_ACTION : int32_t;
}

// One recording server as a box describes it to its callers.
struct AutonomyConnectInfo {
    int32_t status = 18; // QArdunAutonomy::AutonomyStatus, 18 Unknown, 0 Connected
    int32_t statusDetail = 0;
    int32_t serverType = 0;
    std::string extraText1;
    std::string serverKey;
    std::string extraText2;
    std::string extraText3;
    std::string lid;
    std::string sid;
    std::string loginKind;
    std::string serverName;
    std::string name;
    std::string extraText4;
    bool useSSL = false;
    std::string host;
    int32_t port = 8080;
    std::string userName;
    std::string password;
    std::string modelName;
    std::string version;
    bool extraFlag = false;
    bool newApi = false;
    std::string webPrefix = "orvpro";
    std::string extraText5;
    std::string extraText6;
    std::string nasOSType = "meros";
    uint8_t flags[8] = {};
    int32_t extraValue = 0;
    bool extraByte = false;
    std::string health = "good";
    int32_t clientConnectStatus = 2; // 2 not connected
};

// The argument of OnErrorCode: the agent's error record with the reporting
// server in front, or a failure of the box itself.
struct FederateErrorRecord {
    std::string host;
    int32_t port = 8080;
    std::string request_id;
    int32_t error_code = -1;
    std::string message;
    std::string text;
};

struct LocalMultiServerNotice;
struct FisheyeDewarpParam;
struct ProjectionParam;

class IFederateBoxNotify {
public:
    virtual ~IFederateBoxNotify() = default;
    virtual uint32_t OnArdunConnected() = 0;
    virtual uint32_t OnArdunDisconnected() = 0;
    virtual uint32_t OnArdunConnectFail() = 0;
    virtual uint32_t OnFederateBoxDataReady(ArdunAgentData::ArdunServerInfo* info) = 0;
    virtual uint32_t OnRecordingCodecInfoReady(const ArdunAgentData::LongResponseData::TimelineList* list) = 0;
    virtual uint32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList* list) = 0;
    virtual uint32_t OnChannelStatusReceived(const ArdunAgentData::RealtimeEvent::ChannelStatusList* list) = 0;
    virtual uint32_t OnErrorCode(const FederateErrorRecord* error) = 0;
    virtual uint32_t OnServerObjectUpdated(const ArdunAgentData::ClientOsdDataObj* osd) = 0;
    virtual uint32_t OnSearchResult(const ArdunAgentData::IvaInfoObj* result) = 0;
    virtual uint32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj* result) = 0;
    virtual uint32_t OnSidChanged(const ArdunAgentData::DarosTokenData* tokens) = 0;
    virtual uint32_t OnServiceSubjectAdded(const std::string& a, const std::string& b, const std::string& c,
                                           bool added) = 0;
    virtual uint32_t OnLocalMultiServerNotify(const LocalMultiServerNotice* notice) = 0;
};

class IFederateBox {
public:
    using SpReason = std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase>;
    using ChannelList = std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj>>;

    virtual ~IFederateBox() = default;
    virtual uint32_t Init(int32_t serverType, const char* host, int32_t port, const char* session, int32_t useSsl,
                          const char* userName, const char* password, int32_t nasOsType, const char* refreshToken,
                          const char* clientId) = 0;
    virtual bool Uninit() = 0;
    virtual bool GetServerInfoByChannelID(const std::string& channelId, ArdunAgentData::SystemInformationObj* info) = 0;
    virtual bool GetFisheyeParam(const std::string& channelId, int32_t width, int32_t height,
                                 FisheyeDewarpParam* param) = 0;
    virtual bool GetProjectionParam(const std::string& channelId, uint32_t model, uint32_t width, int32_t height,
                                    ProjectionParam* param) = 0;
    virtual bool GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& list) = 0;
    virtual uint32_t GetAutonomyInfo(const std::string& serverId, AutonomyConnectInfo* info) = 0;
    virtual uint32_t GetAutonomyInfoByChannelID(const std::string& channelId, AutonomyConnectInfo* info) = 0;
    virtual uint32_t GetAutonomyInfoByGuid(const std::string& guid, AutonomyConnectInfo* info) = 0;
    virtual bool GetTotalCameraList(ChannelList& list) = 0;
    virtual bool GetCameraList(std::string serverId, ChannelList& list) = 0;
    virtual bool GetServerInfo(std::string serverId, ArdunAgentData::SystemInformationObj* info) = 0;
    virtual void ContinueLogin() = 0;
    virtual uint32_t Start(int32_t serverType) = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t RestartWS() = 0;
    virtual void SetNasOSType(int32_t type) = 0;
    virtual void SetAutonomyWSOverride(const std::string& lid, const std::string& url) = 0;
    virtual void SetAutonomyHttpOverride(const std::string& lid, const std::string& host, int32_t port, bool useSsl,
                                         const std::string& prefix) = 0;
    virtual uint32_t SetDumpLogPath(int32_t enable, int32_t second, const std::wstring& folder, bool flag) = 0;
    virtual uint32_t WriteNetworkLog(std::string serverId, std::string line) = 0;
    virtual uint32_t SetNotify(IFederateBoxNotify* notify) = 0;
    virtual uint32_t QueryServerData(SpReason request) = 0;
    virtual void QueryAllServerLoadings() = 0;
    virtual uint32_t AuthLogin(uint32_t requestId, bool keepAlive, bool option,
                               std::shared_ptr<ArdunAgentData::AuthLoginData> login) = 0;
    virtual uint32_t LogoutSID(uint32_t requestId) = 0;
    virtual uint32_t SendLoginNotice(uint32_t requestId, bool login, const std::string& computerName,
                                     const std::string& ipAddress) = 0;
    virtual uint32_t QueryUser(uint32_t requestId, std::string action) = 0;
    virtual uint32_t DarosTokenLogin(uint32_t requestId, bool a, bool b,
                                     std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) = 0;
    virtual uint32_t LogoutDarosToken(uint32_t requestId) = 0;
    virtual uint32_t RefreshDarosToken(uint32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens) = 0;
    virtual uint32_t AbortCGI(uint32_t requestId) = 0;
    virtual uint32_t PTZControl(uint32_t requestId, std::string& channelId, int32_t command) = 0;
    virtual uint32_t PTZStartMove(uint32_t requestId, std::string& channelId, PTZcommand::NVR_PTZ_ACTION action) = 0;
    virtual uint32_t PTZStopMove(uint32_t requestId, std::string& channelId, PTZcommand::NVR_PTZ_ACTION action) = 0;
    virtual uint32_t PTZGoToPos(uint32_t requestId, std::string& channelId, int32_t x, int32_t y) = 0;
    virtual uint32_t PTZAddPreset(uint32_t requestId, std::string& channelId, int32_t index, std::string name) = 0;
    virtual uint32_t PTZRemovePreset(uint32_t requestId, std::string& channelId, int32_t index, std::string name) = 0;
    virtual uint32_t PTZGoToPreset(uint32_t requestId, std::string& channelId, int32_t index) = 0;
    virtual uint32_t PTZEnableAutoCruising(uint32_t requestId, std::string& channelId, bool enable) = 0;
    virtual uint32_t PTZSetAutoCruisingPresetList(
        uint32_t requestId, std::string& channelId, bool enable,
        std::vector<
            std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>&
            presets,
        bool stopWhenPtzUsed) = 0;
    virtual uint32_t EnableManualRecording(uint32_t requestId, const std::string& channelId, bool enable) = 0;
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
    virtual uint32_t AiVendraColumnQuery(uint32_t requestId, std::string serverId,
                                         std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> r) = 0;
    virtual uint32_t QueryFailoverGroupStatus(uint32_t requestId, std::shared_ptr<ArdunAgentData::FailOverGroup> r) = 0;
    virtual uint32_t QueryFailoverHistory(uint32_t requestId, std::string serverId, int64_t start, int64_t end,
                                          std::shared_ptr<ArdunAgentData::FailoverHistroyData> r) = 0;
    virtual uint32_t InsertUserActionLog(uint32_t requestId, std::shared_ptr<ArdunAgentData::UserActionLog> log) = 0;
    virtual uint32_t AddView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>& view) = 0;
    virtual uint32_t RemoveView(const std::string& viewId) = 0;
    virtual uint32_t UpdateView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>& view) = 0;
    virtual uint32_t RenameView(std::string viewId, std::string name) = 0;
    virtual uint32_t AddEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>& emap) = 0;
    virtual uint32_t RemoveEMap(const std::string& emapId) = 0;
    virtual uint32_t UpdateEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>& emap) = 0;
    virtual uint32_t SaveEMapIcons(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>& emap) = 0;
    virtual uint32_t RenameEMap(std::string emapId, std::string name) = 0;
    virtual uint32_t DownloadEMapImage(const std::string& emapId, std::string& image, std::string& second,
                                       std::string& third) = 0;
    virtual uint32_t UploadEMapImage(std::string emapId, std::string image) = 0;
    virtual uint32_t
    AddBookmark(const std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj>& b) = 0;
    virtual uint32_t RemoveBookmark(const std::string& bookmarkId, const std::string& channelId) = 0;
    virtual uint32_t DownloadServerLog(uint32_t requestId,
                                       std::shared_ptr<ArdunAgentData::ServerLogDownloadData> r) = 0;
    virtual void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) = 0;
    virtual void getRuleServerByServerGuid(std::string guid, bool takenOver) = 0;
    virtual uint32_t QueryWatermarkList(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkListData> r) = 0;
    virtual uint32_t QueryWatermarkInfo(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                                        std::shared_ptr<ArdunAgentData::WatermarkData> r) = 0;
    virtual uint32_t InsertWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> r) = 0;
    virtual uint32_t UpdateWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> r) = 0;
    virtual uint32_t DeleteWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                                     std::shared_ptr<ArdunAgentData::WatermarkParamData> r) = 0;
    virtual uint32_t StartTethraTunnel(std::string deviceId, std::string second, int32_t localPort) = 0;
    virtual void CloseTethraTunnel() = 0;
    virtual int32_t GetTethraConnectionMode() = 0;
    virtual void SetTethraLogPath(const std::wstring& folder) = 0;
    virtual void SetTethraSite(const std::string& site) = 0;
    virtual std::string GetTethraVersion() = 0;
    virtual int32_t GetTethraState() = 0;
};

// Box types: 0 direct server (CAutonomy), 7 Center, 8 local multi-server list.
// Type 8 is not built yet and answers null like any unknown type.
IFederateBox* CreateFederateBox(int32_t boxType);
bool IsFederateBoxOfType(int32_t boxType, IFederateBox** box);
// Deletes the box and clears *box. On a thread other than the box's own (a
// releaser after Uninit) the box is deleted later on its own thread, after the
// calls still queued to it there, when that thread next delivers its events.
void ReleaseFederateBox(IFederateBox** box);
// Deletes at once, without the calls still queued to them, the boxes released
// from other threads that live on the calling thread; for an owner whose event
// loop does not run again.
void FinishFederateBoxReleases();
