// The session box of a Center login: one entity for the Center, one per
// recording server the Center lists and one per reachable failover spare.
// Routes every box operation to the entity that must carry it, merges the
// servers' notices into one record for the data service, and follows the
// Center's server list through a one-thread task pipeline.
//
// Threads: the box lives on the GUI thread, which alone writes the entity
// tables (list passes, removals, Uninit). Entities report from their own
// threads; readers there walk copies taken under the entity lock. Lock order:
// gate mutex, server-info mutex, channel lock, entity lock; the task-queue,
// pending-query and spare quick-data mutexes are never held with another.
#pragma once

#include "ifederatebox.h"
#include "releasehandoff.h"
#include "iserverentity.h"

#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFederate;

class CFederateBox : public QObject, public IFederateBox, public IServerEnityNotify, public IFederateNotify {
    Q_OBJECT
public:
    // Shared with every list task: a task that outlives its box sees the
    // gate closed and touches nothing.
    struct DispatchGate {
        QRecursiveMutex mutex;
        std::atomic<bool> alive{true};
        // Each list job's last step (a release): Uninit's wait for the list
        // pool is Qt's own, unseen by a thread checker, so it acquires this
        // before the entities the jobs used are disconnected.
        std::atomic<unsigned> jobsEnded{0};
    };

    // A failover spare as the Center's group status lists it, and the
    // connection record the Center's server list gives it.
    struct SpareRecord {
        bool takeover = false;
        std::string autonomy_id;
        std::string server_ipaddr;
        int32_t server_port = -1;
        std::string active_autonomy_id;
        std::string active_server_ipaddr;
        int32_t active_server_port = -1;
        AutonomyConnectInfo info;
    };

    // Intervals; tests shorten them.
    struct Timing {
        int quickDataCountdownMs = 8000;
        int poolWaitMs = 500;
        int entityDeleteDelayMs = 1000;
    };
    static void SetTiming(const Timing& t);
    // Makes the entity of a listed server instead of the built-in kinds
    // when it returns one (tests script servers with it); empty: built-ins.
    using EntityFactory =
        std::function<IRuledServerEntity*(const std::string& lid, const std::string& guid, int32_t serverType)>;
    static void SetEntityFactory(EntityFactory factory);
    static Timing DefaultTiming() { return Timing{}; }
    static QEvent::Type ReleaseEventType();
    ReleaseHandOff& releaseHandOff() { return m_releaseHandOff; }

    CFederateBox();
    ~CFederateBox() override;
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
    void ContinueLogin() override {}
    uint32_t Start(int32_t serverType) override;
    uint32_t Stop() override;
    uint32_t RestartWS() override;
    void SetNasOSType(int32_t) override {}
    void SetAutonomyWSOverride(const std::string& lid, const std::string& url) override;
    void SetAutonomyHttpOverride(const std::string& lid, const std::string& host, int32_t port, bool useSsl,
                                 const std::string& prefix) override;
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
    uint32_t DarosTokenLogin(uint32_t, bool, bool, std::shared_ptr<ArdunAgentData::DarosTokenData>) override
    {
        return 0xD3010002;
    }
    uint32_t LogoutDarosToken(uint32_t) override { return 0xD3010002; }
    uint32_t RefreshDarosToken(uint32_t, std::shared_ptr<ArdunAgentData::DarosTokenData>) override
    {
        return 0xD3010002;
    }
    uint32_t AbortCGI(uint32_t requestId) override;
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
    uint32_t AiAskProviderList(uint32_t, std::shared_ptr<ArdunAgentData::AiAskPoivderListResponseData>) override
    {
        return 0xD3010002;
    }
    uint32_t AiQueryPersonNameList(uint32_t, std::shared_ptr<ArdunAgentData::AiQueryData>,
                                   std::shared_ptr<ArdunAgentData::AiQueryPresonNameListResponseData>) override
    {
        return 0xD3010002;
    }
    uint32_t AiVendraQuery(uint32_t requestId, std::shared_ptr<ArdunAgentData::AiVendraQueryData> q,
                           std::shared_ptr<ArdunAgentData::AiVendraResponseData> r) override;
    uint32_t AiVendraColumnQuery(uint32_t requestId, std::string serverId,
                                 std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> r) override;
    uint32_t QueryFailoverGroupStatus(uint32_t requestId, std::shared_ptr<ArdunAgentData::FailOverGroup> r) override;
    uint32_t QueryFailoverHistory(uint32_t requestId, std::string serverId, int64_t start, int64_t end,
                                  std::shared_ptr<ArdunAgentData::FailoverHistroyData> r) override;
    uint32_t InsertUserActionLog(uint32_t requestId, std::shared_ptr<ArdunAgentData::UserActionLog> log) override;
    uint32_t AddView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>& view) override;
    uint32_t RemoveView(const std::string& viewId) override;
    uint32_t UpdateView(const std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj>& view) override;
    uint32_t RenameView(std::string viewId, std::string name) override;
    uint32_t AddEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>& emap) override;
    uint32_t RemoveEMap(const std::string& emapId) override;
    uint32_t UpdateEMap(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>& emap) override;
    uint32_t SaveEMapIcons(const std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj>& emap) override;
    uint32_t RenameEMap(std::string emapId, std::string name) override;
    uint32_t DownloadEMapImage(const std::string& emapId, std::string& image, std::string& second,
                               std::string& third) override;
    uint32_t UploadEMapImage(std::string emapId, std::string image) override;
    uint32_t AddBookmark(const std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj>&) override
    {
        return 0xD310041F;
    }
    uint32_t RemoveBookmark(const std::string&, const std::string&) override { return 0xD3100420; }
    uint32_t DownloadServerLog(uint32_t requestId, std::shared_ptr<ArdunAgentData::ServerLogDownloadData> r) override;
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy) override;
    void getRuleServerByServerGuid(std::string guid, bool takenOver) override;
    uint32_t QueryWatermarkList(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkListData> r) override;
    uint32_t QueryWatermarkInfo(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                                std::shared_ptr<ArdunAgentData::WatermarkData> r) override;
    uint32_t InsertWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData> r) override;
    uint32_t UpdateWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkData> q,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData> r) override;
    uint32_t DeleteWatermark(uint32_t requestId, std::shared_ptr<ArdunAgentData::WatermarkParamData> q,
                             std::shared_ptr<ArdunAgentData::WatermarkParamData> r) override;
    uint32_t StartTethraTunnel(std::string, std::string, int32_t) override { return uint32_t(-1); }
    void CloseTethraTunnel() override {}
    int32_t GetTethraConnectionMode() override { return -1; }
    void SetTethraLogPath(const std::wstring&) override {}
    void SetTethraSite(const std::string&) override {}
    std::string GetTethraVersion() override { return "no_p2p"; }
    int32_t GetTethraState() override { return -1; }

    // IServerEnityNotify
    uint32_t ServerUpdateData(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info) override;
    bool IsFailoverSupported() override;
    // IFederateNotify
    uint32_t OnDataReceived(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info) override;
    uint32_t OnFederateTokenRefresh(const std::string& token, const std::string& host) override;

    // The entity of one server of the list: made, replaced or refused.
    IRuledServerEntity* AddOrUpdateAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry,
                                            bool fromFullList);
    // Failover queries of the data service (type 11), served by the spares.
    uint32_t queryTakeoverFailoverData(std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReason11001> query,
                                       int32_t participation);

    // For tests.
    std::size_t AutonomyCount() const;
    std::size_t SpareCount() const;
    std::vector<std::string> AutonomyKeys() const;
    bool IsStarted() const { return m_started.load(); }
    bool QuickDataSent() const { return m_quickDataSent.load(); }
    std::size_t PendingSpareQueries(const std::string& spareGuid) const;
    std::map<std::string, SpareRecord> SpareRecords() const;
    // Server entries announced one by one and not yet taken by a list task.
    std::size_t PendingListTasks() const;

signals:
    void queryFailOverHistoryCompleted(std::shared_ptr<ArdunAgentData::FailoverHistroyData> result);
    void queryFailoverGroupStatusCompleted(std::shared_ptr<ArdunAgentData::FailOverGroup> status);
    void queryMetaDataColumnCompleted(std::shared_ptr<ArdunAgentData::AiVendraColumnResponseData> response);
    void queryAiAskResultPhotoCompleted(std::shared_ptr<ArdunAgentData::AiAskResultPhotoResponseData> response);
    void queryWatermarkListCompleted(std::shared_ptr<ArdunAgentData::WatermarkListData> result);
    void queryWatermarkInfoCompleted(std::shared_ptr<ArdunAgentData::WatermarkData> result);
    void insertWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> result);
    void updateWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> result);
    void deleteWatermarkCompleted(std::shared_ptr<ArdunAgentData::WatermarkParamData> result);

public slots:
    void OnDeleteAutonomy(std::string strServerSn, bool skipUpdateChannelList);
    void OnDeleteAutonomy(std::string strServerSn) { OnDeleteAutonomy(std::move(strServerSn), false); }
    void notifyQuickData();
    void notifySpareQuickData();
    void notifyServerInfo();

private:
    using EntityList = std::vector<std::pair<std::string, IRuledServerEntity*>>;

    void CheckOwnerThread(const char* name) const;
    EntityList autonomies() const;
    EntityList spares() const;
    IRuledServerEntity* FindEntityByChannel(const std::string& channel, bool noSpare);
    IRuledServerEntity* FindEntityByRemovedChannel(const std::string& channel);
    IRuledServerEntity* FindEntityByServerKey(const std::string& key) const;
    IRuledServerEntity* FindSpareEntity(const std::string& guid) const;
    IRuledServerEntity* FindTakeoverSpare(IRuledServerEntity* entity) const;
    bool FindConnectInfoByGuid(const std::string& guid, AutonomyConnectInfo* out) const;
    template <class Control> Control* control(IRuledServerEntity* entity, int32_t kind) const;
    template <class Control> Control* centerControl(int32_t kind) const;
    IRuledServerEntity* byChannel(const std::string& channel) { return FindEntityByChannel(channel, false); }

    void DispatchListTask(bool full, bool queryFailover);
    void RunListTaskOnGuiThread(bool full, std::shared_ptr<ArdunAgentData::FailOverGroup> status);
    std::shared_ptr<ArdunAgentData::FailOverGroup> FetchFailoverGroupStatus();
    void ApplyFailoverGroupStatus(const std::shared_ptr<ArdunAgentData::FailOverGroup>& status);
    void ApplyFullAutonomyList(const std::shared_ptr<ArdunAgentData::FailOverGroup>& status);
    void ApplyPartialAutonomyList(const std::shared_ptr<ArdunAgentData::FailOverGroup>& status);
    void passQuickDataWithoutServers();

    bool AllConnectedAutonomiesHave(int32_t type, int32_t reason) const;
    void mergeInitial(const EntityKey& key, ArdunAgentData::ArdunServerInfo* info);
    void mergeUpdate(const std::string& key, ArdunAgentData::ArdunServerInfo* info);
    void replaySpare(const std::string& key);
    void spareQuickData(const std::string& key, ArdunAgentData::ArdunServerInfo* info);
    void mergeAccessRight(ArdunAgentData::AccessRightObj& into);
    bool collectPtzLists();
    bool collectRemovedLists(bool failoverForm, const std::string& key, ArdunAgentData::ArdunServerInfo* info);
    void push(ArdunAgentData::ArdunServerInfo* record);
    void pushBoxRecord(int32_t type, int32_t reason);
    void refreshCustomerFeatures(ArdunAgentData::ArdunServerInfo& record);
    void requestCenterLists();

    IRuledServerEntity* createSpareRuleServer(const SpareRecord& spare);
    void prepareSpareRuleServer(IRuledServerEntity* spare, const std::string& activeName, int32_t participation);
    void querySpareRuleAutonomyChannels(IRuledServerEntity* spare, const std::string& commandId);
    void querySpareRuleAutonomyTimeline(IRuledServerEntity* spare, const std::string& channelId, int64_t start,
                                        int64_t end, const std::string& commandId);
    void querySpareRuleAutonomyCalendar(IRuledServerEntity* spare, const std::string& channelId, int64_t start,
                                        int64_t end, int32_t mode);
    void giveEntityDefaults(IRuledServerEntity* entity);
    void releaseTable(std::map<std::string, IRuledServerEntity*>& table);

    std::deque<std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>> m_listTasks;
    mutable QMutex m_listTaskMutex;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_quickDataSent{false};
    std::atomic<bool> m_centerChannelsReceived{false};
    std::map<std::string, IRuledServerEntity*> m_autonomies;
    mutable QReadWriteLock m_entityLock;
    std::map<std::string, std::string> m_guidIndex;
    std::atomic<bool> m_fullListReceived{false};
    std::atomic<CFederate*> m_center{nullptr};
    std::map<std::string, std::string> m_channelIndex;
    std::map<std::string, std::string> m_removedChannelIndex;
    std::atomic<IFederateBoxNotify*> m_notify{nullptr};
    ArdunAgentData::ArdunServerInfo m_record;
    mutable QRecursiveMutex m_recordMutex;
    std::wstring m_autonomyDumpFolder;
    QTimer m_quickDataCountdown;
    bool m_dumpEnabled = false;
    QThreadPool m_listTaskPool;
    std::shared_ptr<DispatchGate> m_gate;
    mutable QReadWriteLock m_channelLock;
    std::map<std::string, SpareRecord> m_spareRecords;
    std::map<std::string, IRuledServerEntity*> m_spares;
    mutable QMutex m_pendingMutex;
    std::map<std::string, std::list<std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase>>> m_pending;
    std::map<std::string, std::string> m_sparesOwingChannels; // under the entity lock
    QMutex m_spareQuickMutex;
    std::map<std::string, bool> m_spareQuickFlags;
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxy;
    mutable QMutex m_proxyMutex;
    ReleaseHandOff m_releaseHandOff;
};
