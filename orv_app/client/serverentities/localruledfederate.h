// A Center that is one member of the local server list: a CFederate that
// signs in by itself (the OAuth password grant, on the global thread pool),
// reports the result as a local-list notice, retries a lost connection on a
// growing schedule of its own, and hands the Center's channels on with the
// names of the servers that record them. It keeps no token refresh of its own.
#pragma once

#include "cfederate.h"
#include "localmultiservernotice.h"

#include <QString>

class QTimer;

class LocalRuledFederate : public CFederate, public ILocalServerEntity {
    Q_OBJECT
public:
    struct LocalTiming {
        int retryStepMs = 5000;
        int retryMaxMs = 300000;
    };
    static void SetLocalTiming(const LocalTiming& t);

    LocalRuledFederate(std::string key, std::string secondKey, IServerEnityNotify* owner, bool viewsDownloaded);
    ~LocalRuledFederate() override;

    bool Disconnect() override;
    uint32_t Run(int32_t ignored) override;
    uint32_t GetAutonomyInfo(AutonomyConnectInfo* out) override;
    bool IsInitialLoading() override { return false; }
    uint32_t SetDataNotify(IFederateBoxNotify* notify) override;
    void SetServerName(std::string name) override;
    uint32_t UpdateSession(std::string) override { return 1; }
    void StartLocal(std::shared_ptr<ArdunAgentData::AutonomyList::AutonomyListObj> entry) override;

    void ResetRetryTimer() override;
    void Reconnect() override;

    int32_t OnConnected() override;
    int32_t OnDisconnected() override;
    int32_t OnConnectFail() override;
    uint32_t HandleNotice(ArdunAgentData::ArdunServerInfo* notice) override;

    int32_t ServerState() const { return m_serverState.load(); }
    int32_t RetryCount() const { return m_retryCount.load(); }
    int WaitIntervalMs() const;
    int RetryIntervalMs() const;

protected slots:
    void onRecvAuthLoginResponse(uint returnCode, QString sid, int expiredTimeSec);
    void startConnectTimer();
    void stopConnectTimer();
    void waitForReconnect();
    void tryReconnect();

protected:
    void doLogin();
    void publishState(int32_t state);
    int backoffMs() const;

private:
    QTimer* m_waitTimer = nullptr;
    QTimer* m_retryTimer = nullptr;
    std::atomic<int32_t> m_retryCount{0};
    bool m_hasTwoStepToken = false;
    std::string m_secondKey;
    QString m_displayName;
    QString m_serverName;
    std::atomic<int32_t> m_serverState{18};
    int32_t m_storedStatus = 0;
    bool m_viewsDownloaded = false;
    std::atomic<int32_t> m_loginCounter{0};
};
