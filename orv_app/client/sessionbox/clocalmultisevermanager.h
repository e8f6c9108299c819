// The session box of the local multi-server mode: the client's own list of
// servers (recording servers and Centers of a login profile) served to the
// data service as one session. One entity per list member and one per server
// that a member Center reports; commands go to the entity that serves the
// channel, and what the entities report is merged into one record.
//
// Threads: the box lives on the GUI thread, which alone changes the member
// list. Entities report from their own threads; walks that call entities use
// a copy of the table taken under the entity lock. Lock order: server-info
// mutex, channel lock, entity lock. No lock is held while an entity is called
// except the server-info mutex, which the merges need for the whole merge.
#pragma once

#include "ifederatebox.h"
#include "releasehandoff.h"
#include "iserverentity.h"

#include <QEvent>
#include <QObject>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The five operations the local multi-server control manages the member
// list through, after the session operations.
class ILocalMultiServerManager : public IFederateBox {
public:
    // The whole member list: every entity is rebuilt. 0; 0xFFFFFFFF for null.
    virtual uint32_t UpdateLocalAllAutonomyList(std::shared_ptr<ArdunAgentData::AutonomyList> list) = 0;
    // One member added or signed in again. 0; 0xFFFFFFFF for null.
    virtual uint32_t UpdateLocalAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) = 0;
    // One member removed (a Center with its servers). 0; 1 when listed without entity.
    virtual uint32_t RemoveLocalAutonomy(std::string memberId) = 0;
    virtual void ResetLocalRetryTimer() = 0;
    virtual void ReconnectLocalServers() = 0;
};

class CLocalMultiSeverManager : public QObject,
                                public ILocalMultiServerManager,
                                public IServerEnityNotify,
                                public IFederateNotify {
    Q_OBJECT
public:
    struct Timing {
        int memberStartDelayMs = 1000;
        int entityDeleteDelayMs = 1000;
    };
    static void SetTiming(const Timing& t);
    static Timing DefaultTiming() { return Timing{}; }
    static QEvent::Type ReleaseEventType();
    ReleaseHandOff& releaseHandOff() { return m_releaseHandOff; }

    CLocalMultiSeverManager();
    ~CLocalMultiSeverManager() override;
    bool event(QEvent* e) override;

    // IFederateBox
    uint32_t Init(int32_t, const char*, int32_t, const char*, int32_t, const char*, const char*, int32_t, const char*,
                  const char*) override
    {
        return 0;
    }
    bool Uninit() override;
    bool GetServerInfoByChannelID(const std::string&, ArdunAgentData::SystemInformationObj*) override { return false; }
    bool GetFisheyeParam(const std::string&, int32_t, int32_t, FisheyeDewarpParam*) override { return false; }
    bool GetProjectionParam(const std::string&, uint32_t, uint32_t, int32_t, ProjectionParam*) override
    {
        return false;
    }
    bool GetAutonomyInfoList(std::vector<AutonomyConnectInfo>& list) override;
    uint32_t GetAutonomyInfo(const std::string& serverId, AutonomyConnectInfo* info) override;
    uint32_t GetAutonomyInfoByChannelID(const std::string& channelId, AutonomyConnectInfo* info) override;
    uint32_t GetAutonomyInfoByGuid(const std::string&, AutonomyConnectInfo*) override { return 0; }
    bool GetTotalCameraList(ChannelList&) override { return false; }
    bool GetCameraList(std::string, ChannelList&) override { return false; }
    bool GetServerInfo(std::string, ArdunAgentData::SystemInformationObj*) override { return false; }
    void ContinueLogin() override {}
    uint32_t Start(int32_t serverType) override;
    uint32_t Stop() override;
    uint32_t RestartWS() override { return 0; }
    void SetNasOSType(int32_t) override {}
    void SetAutonomyWSOverride(const std::string&, const std::string&) override {}
    void SetAutonomyHttpOverride(const std::string&, const std::string&, int32_t, bool, const std::string&) override {}
    uint32_t SetDumpLogPath(int32_t enable, int32_t second, const std::wstring& folder, bool flag) override;
    uint32_t WriteNetworkLog(std::string, std::string) override { return 0; }
    uint32_t SetNotify(IFederateBoxNotify* notify) override;
    uint32_t QueryServerData(SpReason request) override;
    void QueryAllServerLoadings() override;
    uint32_t AuthLogin(uint32_t, bool, bool, std::shared_ptr<ArdunAgentData::AuthLoginData>) override { return 0; }
    uint32_t LogoutSID(uint32_t) override { return 0; }
    uint32_t SendLoginNotice(uint32_t, bool, const std::string&, const std::string&) override { return 0; }
    uint32_t QueryUser(uint32_t, std::string) override { return 0; }
    uint32_t DarosTokenLogin(uint32_t, bool, bool, std::shared_ptr<ArdunAgentData::DarosTokenData>) override
    {
        return 0;
    }
    uint32_t LogoutDarosToken(uint32_t) override { return 0; }
    uint32_t RefreshDarosToken(uint32_t, std::shared_ptr<ArdunAgentData::DarosTokenData>) override { return 0; }
    uint32_t AbortCGI(uint32_t) override { return 0; }
    uint32_t PTZControl(uint32_t requestId, std::string& channelId, int32_t command) override;
    uint32_t PTZStartMove(uint32_t requestId, std::string& channelId, PTZcommand::NVR_PTZ_ACTION action) override;
    uint32_t PTZStopMove(uint32_t requestId, std::string& channelId, PTZcommand::NVR_PTZ_ACTION action) override;
    uint32_t PTZGoToPos(uint32_t requestId, std::string& channelId, int32_t x, int32_t y) override;
    uint32_t PTZAddPreset(uint32_t requestId, std::string& channelId, int32_t index, std::string name) override;
    uint32_t PTZRemovePreset(uint32_t requestId, std::string& channelId, int32_t index, std::string name) override;
    uint32_t PTZGoToPreset(uint32_t requestId, std::string& channelId, int32_t index) override;
    uint32_t PTZEnableAutoCruising(uint32_t requestId, std::string& channelId, bool enable) override;
    uint32_t PTZSetAutoCruisingPresetList(
        uint32_t requestId, std::string& channelId, bool enable,
        std::vector<
            std::shared_ptr<ArdunAgentData::ChannelInformation::ChannelObj::AutoCruisingInfo::AutoCruisingPreset>>&
            presets,
        bool stopWhenPtzUsed) override;
    uint32_t EnableManualRecording(uint32_t requestId, const std::string& channelId, bool enable) override;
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
    uint32_t AiVendraColumnQuery(uint32_t requestId, std::string serverId,
                                 std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> r) override;
    uint32_t QueryFailoverGroupStatus(uint32_t, std::shared_ptr<ArdunAgentData::FailOverGroup>) override { return 0; }
    uint32_t QueryFailoverHistory(uint32_t, std::string, int64_t, int64_t,
                                  std::shared_ptr<ArdunAgentData::FailoverHistroyData>) override
    {
        return 0;
    }
    uint32_t InsertUserActionLog(uint32_t, std::shared_ptr<ArdunAgentData::UserActionLog>) override { return 0; }
    // Views and e-maps of this mode are kept by the client itself.
    uint32_t AddView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>&) override { return 0; }
    uint32_t RemoveView(const std::string&) override { return 0; }
    uint32_t UpdateView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>&) override
    {
        return 0;
    }
    uint32_t RenameView(std::string, std::string) override { return 0; }
    uint32_t AddEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override { return 0; }
    uint32_t RemoveEMap(const std::string&) override { return 0; }
    uint32_t UpdateEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override
    {
        return 0;
    }
    uint32_t SaveEMapIcons(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>&) override
    {
        return 0;
    }
    uint32_t RenameEMap(std::string, std::string) override { return 0; }
    uint32_t DownloadEMapImage(const std::string&, std::string&, std::string&, std::string&) override { return 0; }
    uint32_t UploadEMapImage(std::string, std::string) override { return 0; }
    uint32_t AddBookmark(const std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj>& b) override;
    uint32_t RemoveBookmark(const std::string& bookmarkId, const std::string& channelId) override;
    uint32_t DownloadServerLog(uint32_t, std::shared_ptr<ArdunAgentData::ServerLogDownloadData>) override
    {
        return 0xD3100429;
    }
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) override;
    void getRuleServerByServerGuid(std::string, bool) override {}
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
    uint32_t StartTethraTunnel(std::string, std::string, int32_t) override { return 0; }
    void CloseTethraTunnel() override {}
    int32_t GetTethraConnectionMode() override { return 0; }
    void SetTethraLogPath(const std::wstring&) override {}
    void SetTethraSite(const std::string&) override {}
    std::string GetTethraVersion() override { return {}; }
    int32_t GetTethraState() override { return 0; }

    // ILocalMultiServerManager
    uint32_t UpdateLocalAllAutonomyList(std::shared_ptr<ArdunAgentData::AutonomyList> list) override;
    uint32_t UpdateLocalAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) override;
    uint32_t RemoveLocalAutonomy(std::string memberId) override;
    void ResetLocalRetryTimer() override;
    void ReconnectLocalServers() override;

    // IServerEnityNotify
    uint32_t ServerUpdateData(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info) override;
    bool IsFailoverSupported() override { return false; }
    // IFederateNotify
    uint32_t OnDataReceived(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info) override;
    uint32_t OnFederateTokenRefresh(const std::string& token, const std::string& centerKey) override;

    // A server that a member Center reports: made or updated.
    void UpdateAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry,
                        const std::string& centerKey);

    // For tests.
    std::vector<std::string> EntityKeys() const;
    IRuledServerEntity* EntityOf(const std::string& key) const { return FindEntityByKey(key); }
    std::string ManagingCenterOf(const std::string& key) const;
    std::wstring AutonomyDumpFolder() const { return m_autonomyDumpFolder; }
    bool MemberStartPending() const { return m_memberStart.isActive(); }

signals:
    void queryMetaDataColumnCompleted(std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> spResult);
    void queryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> spResult);
    void queryWatermarkListCompleted(std::shared_ptr<ArdunAgentData::WatermarkListData> spResult);
    void queryWatermarkInfoCompleted(std::shared_ptr<ArdunAgentData::WatermarkData> spResult);
    void insertWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);
    void updateWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);
    void deleteWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> spResult);

private:
    using Entry = std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>;
    using EntityList = std::vector<std::pair<std::string, IRuledServerEntity*>>;

    void CheckOwnerThread(const char* name) const;
    EntityList SnapshotEntities() const;
    IRuledServerEntity* FindEntityByKey(const std::string& key) const;
    IRuledServerEntity* FindEntityByChannel(const std::string& channel) const;
    IRuledServerEntity* FindEntityByRemovedChannel(const std::string& channel) const;
    IRuledServerEntity* FindEntityIn(const std::map<std::string, std::string>& index, const std::string& channel) const;
    void SetChannelServer(const std::string& channel, const std::string& key);
    void SetRemovedChannelServer(const std::string& channel, const std::string& key);
    void DropChannel(const std::string& channel);

    IRuledServerEntity* makeMemberEntity(const std::string& key, const Entry& entry);
    void giveDefaults(IRuledServerEntity* e, bool member);
    void takeDown(const std::string& key, IRuledServerEntity* e);
    void StartListedMembers();
    template <class F> void onOwnThread(F&& f);

    void push(ArdunAgentData::ArdunServerInfo* record);
    void pushBoxRecord(int32_t type, int32_t reason);
    void OnServerNotice(const std::string& key, ArdunAgentData::ArdunServerInfo* info);
    void MergeServerData(std::string key, ArdunAgentData::ArdunServerInfo* info);
    bool MergeAccessRights();
    bool MergePtzLists();
    bool MergeRemovedChannels();
    void ApplyLocalUserRights();
    template <class Control> Control* control(IRuledServerEntity* e, int32_t kind) const;
    template <class Control> Control* localControl(IRuledServerEntity* e, int32_t kind) const;
    std::map<IRuledServerEntity*, std::vector<std::string>> groupByEntity(const std::vector<std::string>& channels);
    template <class Response, class Ask, class Rows>
    void askByChannelGroups(const ArdunAgentData::AiQueryData& q, Response& into, Ask ask, Rows rows);

    std::map<std::string, IRuledServerEntity*> m_entities;
    std::map<std::string, std::string> m_managingCenter; // server key -> member Center key
    mutable QReadWriteLock m_entityLock;
    std::map<std::string, std::string> m_channelIndex;
    std::map<std::string, std::string> m_removedChannelIndex;
    mutable QReadWriteLock m_channelLock;
    ArdunAgentData::ArdunServerInfo m_record;
    mutable QRecursiveMutex m_recordMutex;
    std::wstring m_autonomyDumpFolder;
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxy;
    std::atomic<IFederateBoxNotify*> m_notify{nullptr};
    std::atomic<bool> m_started{false};
    QTimer m_memberStart;
    std::map<std::string, Entry> m_pendingStarts; // the box's thread, as m_memberStart
    ReleaseHandOff m_releaseHandOff;
};
