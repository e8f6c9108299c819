// A recording server of the local server list: a CRuledAutonomy that signs in
// by itself (password, stored two-step token, security code, cloud account
// tokens, or the Daros token service), probes the server's platform and its
// package, keeps its session alive on a thread of its own, reports every
// sign-in result to the user interface and follows its own retry schedule.
//
// Threads: the entity's own thread (probe replies, timers, slots); the
// keep-alive thread (session extension, Daros token refresh); one "AuthLogin"
// thread per sign-in, whose result comes back queued.
#pragma once

#include "cauthloginobj.h"
#include "cruledautonomy.h"
#include "localmultiservernotice.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QThread>

#include <atomic>
#include <memory>

class QNetworkReply;

class CLocalRuledAutonomy : public CRuledAutonomy, public ILocalServerEntity {
    Q_OBJECT
public:
    struct LocalTiming {
        int retryShortMs = 15000;
        int retryLongMs = 300000;
        int extendIntervalMs = 240000;
        int extendRetryMs = 60000;
        int quickDataMs = 5000;
        int metadataTimeoutMs = 60000;
        std::function<int64_t()> nowMs; // milliseconds since the epoch; system time when empty
    };
    static void SetLocalTiming(const LocalTiming& t);
    static LocalTiming DefaultLocalTiming() { return LocalTiming{}; }

    CLocalRuledAutonomy(std::string lid, std::string autonomyId, IServerEnityNotify* boxNotify, bool viewsDownloaded,
                        bool spare);
    ~CLocalRuledAutonomy() override;

    bool KeepsCenterStatus() override { return false; }

    bool Disconnect() override;
    uint32_t SendNoticeRequest(SpReason request) override;
    bool GetChannelList(ChannelList& out) override;
    uint32_t GetAutonomyInfo(AutonomyConnectInfo* out) override;
    bool UpdateAutonomy(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) override;
    void StartLocal(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) override;

    // ILocalServerEntity
    void ResetRetryTimer() override;
    void Reconnect() override;

    virtual void StopKeepAlive();
    virtual uint32_t RefreshDarosToken(int32_t requestId, std::shared_ptr<ArdunAgentData::DarosTokenData> tokens);

    int32_t OnConnected() override;
    int32_t OnDisconnected() override;
    int32_t OnConnectFail() override;
    int32_t OnErrorCode(const ArdunAgentData::NoticeErrorRecord& error) override;
    uint32_t HandleNotice(ArdunAgentData::ArdunServerInfo* notice) override;

    // A bookmark added to or removed from the server; 0xD3100320 / 0xD3100321
    // without agent or record.
    uint32_t AddBookmark(std::shared_ptr<ArdunAgentData::UserAddedResource::MetaData::MetaDataObj> bookmark);
    uint32_t RemoveBookmark(const std::string& bookmarkId);

    // The package-probe address; the scheme's default port is left out.
    static QString PackageProbeUrl(bool ssl, const QString& host, int port, const QString& sid);
    // The platform probe's address ("/orventry"), an IPv6 host in brackets.
    static QString PlatformProbeUrl(bool ssl, const QString& host, int port);
    // The walk over the package document: 0xD2900000 when an ORV package is
    // enabled, else 0xD2900006.
    static uint32_t PackageResult(const QByteArray& xml, const QString& host);

    // For tests.
    int32_t ExtendIntervalMs() const { return m_extendIntervalMs.load(); }
    int NextExtendMs(int interval) const;
    int ConnectTimerIntervalMs() const;
    bool ConnectTimerActive() const;
    int32_t LoginType() const { return m_loginType.load(); }
    uint32_t LastLoginResult() const { return m_lastLoginResult; }
    bool LoginThreadRunning() const;

    // Timers, replies and the login thread reach these slots by name or
    // through their connections; the order is the meta-object's.
protected slots:
    bool WaitforConnected() override;
    void onRecvAuthLoginResponse(uint returnCode, QString sid, QString strTwoSVToken);
    void onCheckIsORVExist();
private slots:
    void enabledExtendSid();
    void disabeExtendSid();
    void extendSID();
    void QueryQuickData();
    void TimeOutProcess();
    void checkORVPlatform();
    void onCheckORVPlatform();
    void startConnectTimer();

private:
    void applyEntry(const ArdunAgentData::AutonomyList::AutonomyListObj& entry, bool* changed);
    void signIn(bool fromProbe);
    void releaseLoginWorker();
    void reportResult(uint32_t code, const QString& twoStepToken, bool startTimer);
    void report(uint32_t code, const QString& twoStepToken, const QString& displayName = {},
                const QString& prefix = {});
    void scheduleExtend(int intervalMs);
    void checkSession();
    uint32_t deliverMetadataNotice(const ArdunAgentData::ArdunServerInfo& notice);
    int64_t nowMs() const;

    std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> m_localEntry;
    mutable QMutex m_workerLock;
    CAuthLoginObj* m_loginWorker = nullptr;
    QThread* m_loginThread = nullptr;
    // Set by the login thread as its run ends; read after waiting for it, so
    // what the thread did is ordered before the worker's deletion in our own
    // code (QThread::wait orders it inside Qt, out of a thread checker's view).
    std::shared_ptr<std::atomic<bool>> m_loginThreadEnded;
    std::atomic<int32_t> m_extendIntervalMs{240000};
    QThread m_keepAliveThread;
    std::atomic<bool> m_keepAliveEnded{false};
    QTimer* m_extendTimer = nullptr;
    std::atomic<int64_t> m_tokenExpiryMs{0};
    std::atomic<int32_t> m_lastRequestNumber{0};
    std::atomic<bool> m_stopping{false};
    QTimer* m_metadataTimer = nullptr;
    QTimer* m_quickDataTimer = nullptr;
    int32_t m_quickDataRetries = 0;
    std::string m_quickDataRequestId;
    bool m_hasTwoStepToken = false;
    QNetworkAccessManager* m_network = nullptr;
    QString m_lastTwoStepToken;
    uint32_t m_lastLoginResult = 0;
    // A sign-in waits for the platform probe; cleared by Disconnect, so a
    // probe answer that arrives after the entity was taken down signs nothing in.
    std::atomic<bool> m_loginPending{false};
    bool m_viewsDownloaded = false;
    QString m_displayName;
    std::atomic<int32_t> m_requestNumbers{0};
    std::atomic<uint64_t> m_workerGeneration{0};
};
