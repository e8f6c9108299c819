// The entity of the Center server of a Center login: signs in with the OAuth
// password grant, keeps the Center token fresh, caches the Center's notices
// and hands its server list and channel lists to the Center box, and offers
// the Center-side view and e-map controls.
//
// Threads: the entity lives on the thread its box gives it; agent callbacks
// are moved there (EntityCallbackGate). Token refreshes run on a pool of one
// thread of the entity's own. Three locks, never held together: the cache,
// the connection fields (host, port, token, password) and the echo table of
// the entity's own view and e-map changes.
#pragma once

#include "cardunequeryprocess.h"
#include "entitycallbackgate.h"
#include "iserverentity.h"

#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

class QTimer;

class CFederate : public QObject,
                  public IRuledServerEntity,
                  public IArdunAgentNotify,
                  public IViewControl,
                  public IEmapControl,
                  public IFailoverControl,
                  public IProxyControl,
                  public IUserActionLogControl,
                  public IWatermarkgControl {
    Q_OBJECT
public:
    // Intervals, clock and host name; tests replace them.
    struct Timing {
        int refreshTickMs = 60000;
        int loadingPollMs = 5000;
        std::function<int64_t()> now;          // seconds since the epoch; system time when empty
        std::function<std::string()> hostName; // the local host name when empty
    };
    static void SetTiming(const Timing& t);
    static Timing DefaultTiming() { return Timing{}; }

    static constexpr uint64_t kNothingScheduled = ~uint64_t(0);
    static constexpr int64_t kRefreshMargin = 240;
    static constexpr int64_t kDefaultLifetime = 3600;

    CFederate();
    ~CFederate() override;

    // The Center entity's own operations, used by the box through the class.
    virtual void RequestAutonomyList();
    virtual uint32_t AuthLogin(uint32_t requestId, bool ignored, bool flag,
                               std::shared_ptr<ArdunAgentData::AuthLoginData> login);
    virtual uint32_t LogoutSID(uint32_t requestId);
    virtual uint32_t SendLoginNotice(uint32_t requestId, bool login, std::string computerName, std::string ipAddress);
    virtual uint32_t QueryUser(uint32_t requestId, std::string action);
    virtual uint32_t DarosTokenLogin(uint32_t requestId, bool a, bool b,
                                     std::shared_ptr<ArdunAgentData::DarosTokenData> tokens);
    virtual uint32_t LogoutDarosToken(uint32_t requestId);
    virtual uint32_t RefreshDarosToken(uint32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens);
    virtual uint32_t DownloadServerLog(uint32_t requestId, std::shared_ptr<ArdunAgentData::ServerLogDownloadData> r);
    virtual bool IsQuickDataReady() { return m_quickDataReceived.load(); }

    uint32_t SetNotify(IFederateNotify* notify);
    // After the box took the Center's quick data: hands on the servers'
    // channel lists, or asks a Center that did not send them for the channels.
    void OnCenterQuickData();
    bool HasAiService(const std::string& provider, const std::string& service, const std::string& tag);
    std::list<std::string> GetVendraLogisticsServers();
    void FillVendraServiceInfo(std::vector<ArdunAgentData::ThirdPartySupport>& services);

    // IServerEntity
    uint32_t Connect(IServerEnityNotify* boxNotify, int32_t serverType, const char* host, int32_t port,
                     const char* session, int32_t useSsl, const char* user, const char* password, int32_t loginType,
                     const char* extra1, const char* extra2) override;
    bool Disconnect() override;
    uint32_t SetEntityNotify(IServerEntityNotify*) override { return 0xD3100214; }
    uint32_t Run(int32_t ignored) override;
    uint32_t Stop() override;
    uint32_t RestartWS() override;
    uint32_t CancelRequest(int32_t requestId) override;
    int32_t GetConnectStatus() override { return m_dazuStatus.load(); }
    bool GetControl(int32_t kind, void** control) override;
    uint32_t SendNoticeRequest(SpReason request) override;
    bool IsNoticeSupported(int32_t type, int32_t subCode) override;
    uint32_t RequestViewList(int32_t subCode, std::string requestId) override;
    uint32_t RequestEmapList(int32_t subCode, std::string requestId) override;
    uint32_t GetServerData(int32_t section, ArdunAgentData::ArdunServerInfo* dest) override;
    bool GetAutonomyList(ArdunAgentData::AutonomyListObjs& out) override;
    bool GetAccessRight(ArdunAgentData::AccessRightObj& out) override;
    bool GetPtzList(ArdunAgentData::LongResponseData::PtzInfoList&) override { return false; }
    bool
    GetRemovedChannelList(std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>&) override
    {
        return false;
    }
    bool GetFailoverChannelList(
        std::vector<std::shared_ptr<ArdunAgentData::ChannelInformation::RemovedChannelObj>>&) override
    {
        return false;
    }
    bool GetServerObject(ArdunAgentData::SystemInformationObj& out) override;
    bool GetChannelList(ChannelList& out) override;
    bool GetFisheyeSupport(ArdunAgentData::SystemInformation::FisheyeSupportObj&) override { return false; }
    bool GetFisheyeParam(const std::string&, int32_t, int32_t, FisheyeDewarpParam*) override { return false; }
    bool GetProjectionParam(uint32_t, uint32_t, int32_t, ProjectionParam*) override { return false; }
    uint32_t GetAutonomyInfo(AutonomyConnectInfo* out) override;
    uint32_t EnableLog(bool enable, bool flag, std::wstring folder, int32_t level) override;
    uint32_t WriteLog(std::string text) override;
    void SetChannelList(ChannelList) override {}

    // IRuledServerEntity
    bool IsDataReady(ArdunAgentData::NoticeReason::NoticeReasonBase) override { return true; }
    bool UpdateAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>) override { return true; }
    void SetInitialLoading(bool) override {}
    bool IsInitialLoading() override { return true; }
    void SetOnline(bool) override {}
    bool IsOnline() override { return true; }
    uint32_t SetDataNotify(IFederateBoxNotify* notify) override;
    void SetServerName(std::string) override {}
    void SetActiveLid(std::string) override {}
    void SetActiveGuid(std::string) override {}
    void SetChannelStatusMuted(bool) override {}
    uint32_t UpdateSession(std::string) override { return 0; }
    void StartLocal(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj>) override {}

    // IArdunAgentNotify
    int32_t OnConnected() override;
    int32_t OnDisconnected() override;
    int32_t OnConnectFail() override;
    int32_t OnNoticeData(ArdunAgentData::ArdunServerInfo* info) override;
    int32_t OnRecordingCodecInfo(const ArdunAgentData::LongResponseData::TimelineList&) override { return 0; }
    int32_t OnLogReceived(const ArdunAgentData::RealtimeEvent::LogList& list) override;
    int32_t OnChannelStatus(const ArdunAgentData::RealtimeEvent::ChannelStatusList&) override { return 0; }
    int32_t OnErrorCode(const ArdunAgentData::NoticeErrorRecord& error) override;
    int32_t OnServerObject(const ArdunAgentData::ClientOsdDataObj&) override { return 0; }
    int32_t OnSearchResult(const ArdunAgentData::IvaInfoObj&) override { return 0; }
    int32_t OnExportByServerResult(const ArdunAgentData::RealtimeEvent::ExportByServerResultObj&) override { return 0; }

    // IViewControl
    uint32_t AddView(std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) override;
    uint32_t RemoveView(std::string viewId) override;
    uint32_t UpdateView(std::shared_ptr<ArdunAgentData::UserAddedResource::View::ViewObj> view) override;
    uint32_t RenameView(std::string viewId, std::string name) override;
    // IEmapControl
    uint32_t AddEMap(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) override;
    uint32_t RemoveEMap(std::string emapId) override;
    uint32_t UpdateEMap(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) override;
    uint32_t SaveEMapIcons(std::shared_ptr<ArdunAgentData::UserAddedResource::EMap::EMapObj> emap) override;
    uint32_t RenameEMap(std::string emapId, std::string name) override;
    uint32_t DownloadEMapImage(std::string emapId, std::string& image, std::string& format, std::string& md5) override;
    uint32_t UploadEMapImage(std::string emapId, std::string image) override;
    // IFailoverControl
    uint32_t QueryFailoverGroupStatus(uint32_t requestId, std::shared_ptr<ArdunAgentData::FailOverGroup> r) override;
    uint32_t QueryFailoverHistory(uint32_t requestId, std::string serverId, int64_t start, int64_t end,
                                  std::shared_ptr<ArdunAgentData::FailoverHistroyData> r) override;
    // IProxyControl
    void SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> config) override;
    void SetWsOverride(std::string) override {}
    void SetHttpOverride(std::string, int32_t, bool, std::string) override {}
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

    virtual uint32_t HandleNotice(ArdunAgentData::ArdunServerInfo* notice);
    std::string NewRequestId(bool registerEcho, int32_t count);
    bool ConsumeOwnEcho(const std::string& requestId);

    // For tests and the box.
    uint64_t RefreshAt() const { return m_refreshAt.load(); }
    bool IsRefreshTimerActive() const;
    bool IsRefreshRunning() const;
    std::string Session() const;
    // One tick of the refresh timer: starts a refresh once the scheduled
    // time has come. Not a slot: the timer reaches it through its connection.
    void onRefreshTick();
    // Stops and drops the server-loading timer on the entity's thread; Stop,
    // which may run on a releaser's thread, hands it over in our own hand-off,
    // so no functor made there is freed inside Qt on the entity's thread.
    void dropLoadingTimer();

public slots:
    void RefreshToken();

protected slots:
    void enabledRefreshToken();
    void disabeRefreshToken();
    void onNotifyCapabilityList();
    void queryServerLoading();

protected:
    void startRefreshToken();
    void ForwardAutonomyStatus(ArdunAgentData::ArdunServerInfo* notice);
    void reportError(uint32_t code, const std::string& requestId, const std::string& message, const std::string& text);
    void notifyTokenRefresh(const std::string& token);
    int64_t now() const;
    std::string localHostName() const;

    std::string m_name = "Federate";
    AutonomyConnectInfo m_connectInfo;
    std::atomic<IFederateBoxNotify*> m_dataNotify{nullptr};
    std::atomic<IServerEnityNotify*> m_entityNotify{nullptr};
    std::atomic<IFederateNotify*> m_centerNotify{nullptr};
    std::atomic<IArdunAgent*> m_agent{nullptr};
    std::atomic<CArduneQueryProcess*> m_queryProcess{nullptr};
    ArdunAgentData::ArdunServerInfo m_cache;
    QTimer* m_refreshTimer = nullptr;
    std::atomic<uint64_t> m_refreshAt{kNothingScheduled};
    QThreadPool m_refreshPool;
    // The running refresh's end (none running: null): set with a release by
    // the job once it is done and read with an acquire, so whoever sees it
    // finished also sees everything the job did (a QFuture's end is ordered
    // inside the uninstrumented Qt library, where a thread checker cannot
    // see it).
    std::shared_ptr<std::atomic<bool>> m_refreshTask;
    mutable QMutex m_refreshTaskLock; // guards m_refreshTask
    std::atomic<bool> m_stopped{false};
    EntityCallbackGate m_gate{this};
    QTimer* m_loadingTimer = nullptr;
    std::atomic<int32_t> m_requestCounter{0};
    std::map<std::string, int32_t> m_ownRequests;
    std::atomic<int32_t> m_dazuStatus{EntityDisconnected};
    std::atomic<bool> m_quickDataReceived{false};
    std::atomic<bool> m_channelListsInQuickData{false};
    std::shared_ptr<ArdunAgentData::ProxyConfig> m_proxyConfig;
    mutable QMutex m_requestLock;
    mutable QMutex m_cacheLock;
    mutable QMutex m_connectLock;
};
