#include "localruledfederate.h"

#include "autonomyentry.h"
#include "cruledautonomy.h"
#include "videoplayer/threadhandoff.h"

#include <QDateTime>
#include <QDebug>
#include <QHostInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

using namespace ArdunAgentData;

namespace {

QMutex g_lfTimingLock;
LocalRuledFederate::LocalTiming g_lfTiming;

LocalRuledFederate::LocalTiming lfTiming()
{
    QMutexLocker lock(&g_lfTimingLock);
    return g_lfTiming;
}

} // namespace

void LocalRuledFederate::SetLocalTiming(const LocalTiming& t)
{
    QMutexLocker lock(&g_lfTimingLock);
    g_lfTiming = t;
}

LocalRuledFederate::LocalRuledFederate(std::string key, std::string secondKey, IServerEnityNotify* owner,
                                       bool viewsDownloaded)
    : m_secondKey(std::move(secondKey)), m_viewsDownloaded(viewsDownloaded)
{
    m_name = std::move(key);
    m_entityNotify.store(owner);
    m_waitTimer = new QTimer(this);
    m_waitTimer->setSingleShot(true);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, &LocalRuledFederate::waitForReconnect);
    connect(m_retryTimer, &QTimer::timeout, this, &LocalRuledFederate::tryReconnect);
}

LocalRuledFederate::~LocalRuledFederate() = default;

int LocalRuledFederate::backoffMs() const
{
    const LocalTiming t = lfTiming();
    return int(std::min<int64_t>(int64_t(m_retryCount.load()) * t.retryStepMs, t.retryMaxMs));
}

int LocalRuledFederate::WaitIntervalMs() const
{
    return m_waitTimer->interval();
}

int LocalRuledFederate::RetryIntervalMs() const
{
    return m_retryTimer->interval();
}

void LocalRuledFederate::publishState(int32_t state)
{
    if (m_serverState.exchange(state) == state)
        return;
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!data)
        return;
    std::string host;
    {
        QMutexLocker lock(&m_connectLock);
        host = m_connectInfo.host;
    }
    QMutexLocker lock(&m_cacheLock);
    m_cache.notice_reason.extra_text = host;
    m_cache.notice_reason.type = 23;
    m_cache.notice_reason.action = 23001;
    data->OnFederateBoxDataReady(&m_cache);
}

// ---- start and sign-in ---------------------------------------------------------

void LocalRuledFederate::StartLocal(std::shared_ptr<AutonomyList::AutonomyListObj> entry)
{
    if (!entry) {
        qDebug() << "start local rule server object is NULL!!!";
        return;
    }
    const RuledAutonomyParam p = ToAutonomyListObj(*entry);
    {
        QMutexLocker lock(&m_connectLock);
        m_connectInfo.serverKey = p.serial;
        m_connectInfo.extraText2 = p.serial;
        m_connectInfo.serverName = p.machineName;
        m_connectInfo.name = p.name;
        m_connectInfo.serverType = 7;
        m_connectInfo.webPrefix = "orvcenter";
    }
    m_hasTwoStepToken = !entry->two_step_token.empty();
    IFederateBoxNotify* data = m_dataNotify.load();
    if (data && m_entityNotify.load()) {
        RealtimeEvent::ChannelStatusList offline;
        {
            QMutexLocker lock(&m_cacheLock);
            offline = CRuledAutonomy::OfflineStatuses(m_cache.channel_information.channel_list);
        }
        if (!offline.empty())
            data->OnChannelStatusReceived(&offline);
    }
    Disconnect();
    Connect(m_entityNotify.load(), 7, p.host.c_str(), p.port, p.token.c_str(), p.https ? 1 : 0, p.user.c_str(),
            p.password.c_str(), 0, "", "");
    qDebug() << "start connect RuledFederate" << QString::fromStdString(p.host);
    doLogin();
}

void LocalRuledFederate::doLogin()
{
    const int32_t number = ++m_loginCounter;
    QPointer<LocalRuledFederate> self(this);
    // The entity is released only after the global pool drained (the entity
    // releaser waits for it), so the agent outlives this task.
    IArdunAgent* agent = m_agent.load();
    const std::string host = localHostName();
    const int64_t now = this->now();
    // Both hand-offs go through carriers of ours, so what each side wrote
    // before (the captures, the agent's sign-in state) is ordered before the
    // other side reads it, also for a thread checker that cannot see into Qt.
    videoplayer::startOnPool([self, agent, number, host, now] {
        int32_t expiry = int32_t(now + kDefaultLifetime);
        std::string token;
        uint32_t code = 0xD3100504;
        if (self && agent)
            code = agent->OAuthPasswordLogin(number, true, host, &token, &expiry);
        if (!self)
            return;
        // Only the latest sign-in's answer counts; one cancelled by a
        // reconnect is dropped.
        videoplayer::postTo(self.data(), [self, number, code, token, expiry] {
            if (self && self->m_loginCounter.load() == number)
                self->onRecvAuthLoginResponse(code, QString::fromStdString(token), expiry);
        });
    });
}

void LocalRuledFederate::onRecvAuthLoginResponse(uint returnCode, QString sid, int expiredTimeSec)
{
    std::string host;
    LocalMultiServerNotice n;
    {
        QMutexLocker lock(&m_connectLock);
        host = m_connectInfo.host;
        n.useSsl = m_connectInfo.useSSL;
        n.host = host;
        n.port = m_connectInfo.port;
        n.userName = m_connectInfo.userName;
        m_connectInfo.sid = sid.toStdString();
    }
    n.serverId = m_name;
    // Only a token that came moves the schedule.
    if (!sid.isEmpty()) {
        m_refreshAt.store(uint64_t(int64_t(expiredTimeSec) - kRefreshMargin));
        qDebug() << QString::fromStdString(host) << "refresh token success, next time:"
                 << QDateTime::fromSecsSinceEpoch(qint64(m_refreshAt.load())).toString(Qt::ISODate);
    }
    uint32_t code = ARDCLT_MULTI_SERVER_LOGIN_FAIL;
    if (!sid.isEmpty()) {
        if (IArdunAgent* a = m_agent.load())
            a->SetServerTypeAndStart(-1);
        startConnectTimer();
    } else if (m_hasTwoStepToken) {
        code = ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR;
        publishState(17);
        qDebug() << "need 2-step auth. skip start connect timer";
    } else {
        publishState(3);
    }
    qDebug() << "local multi server" << QString::fromStdString(host)
             << "login result:" << QStringLiteral("0x%1").arg(returnCode, 0, 16);
    switch (returnCode) {
    case 0:
        if (!sid.isEmpty())
            code = ARDCLT_MULTI_SERVER_LOGIN_OK;
        break;
    case 0xD2300001:
        code = ARDCLT_MULTI_SERVER_NETWORK_CONNECTFAIL;
        publishState(3);
        break;
    case 0xD2300105:
        code = ARDCLT_MULTI_SERVER_AUTH_DATA_RESPONSEFALSE;
        publishState(3);
        break;
    case 0xD2300107:
        code = ARDCLT_MULTI_SERVER_LOGIN_FAIL;
        publishState(3);
        break;
    case 0xD2300114:
        code = ARDCLT_MULTI_SERVER_LOGIN_NEED_2_STEP;
        publishState(17);
        break;
    default:
        // A refused stored two-step token ends the schedule; any other
        // failure is an ordinary failed sign-in that is tried again.
        if (m_hasTwoStepToken) {
            code = ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR;
            publishState(17);
        } else {
            code = ARDCLT_MULTI_SERVER_LOGIN_FAIL;
            publishState(3);
        }
        break;
    }
    n.code = int32_t(code);
    if (IFederateBoxNotify* data = m_dataNotify.load())
        data->OnLocalMultiServerNotify(&n);
    if (code != ARDCLT_MULTI_SERVER_LOGIN_OK && code != ARDCLT_MULTI_SERVER_LOGIN_2_STEP_TOKEN_ERROR &&
        returnCode != 0xD2300114)
        startConnectTimer();
}

// ---- schedule ---------------------------------------------------------------------

void LocalRuledFederate::startConnectTimer()
{
    const int ms = backoffMs();
    QMetaObject::invokeMethod(
        m_waitTimer, [t = m_waitTimer, ms] { t->start(ms); }, Qt::QueuedConnection);
}

void LocalRuledFederate::stopConnectTimer()
{
    QMetaObject::invokeMethod(m_waitTimer, "stop", Qt::QueuedConnection);
}

void LocalRuledFederate::waitForReconnect()
{
    const int32_t status = m_dazuStatus.load();
    if (status == EntityDisconnected) {
        ++m_retryCount;
        const int ms = backoffMs();
        QMetaObject::invokeMethod(
            m_retryTimer, [t = m_retryTimer, ms] { t->start(ms); }, Qt::QueuedConnection);
    } else if (status == EntityConnecting) {
        QMutexLocker lock(&m_connectLock);
        qDebug() << "ruled federate connect timeout::" << QString::fromStdString(m_connectInfo.host);
    }
}

void LocalRuledFederate::tryReconnect()
{
    if (m_retryCount.load() < 10) {
        QMutexLocker lock(&m_connectLock);
        qDebug() << "ruled federate" << QString::fromStdString(m_connectInfo.host) << "retry connect "
                 << m_retryCount.load() << " timess";
    }
    Reconnect();
}

void LocalRuledFederate::ResetRetryTimer()
{
    m_retryCount.store(0);
    if (m_serverState.load() != 0)
        startConnectTimer();
}

void LocalRuledFederate::Reconnect()
{
    if (m_serverState.load() == 0)
        return;
    publishState(1);
    Disconnect();
    AutonomyConnectInfo info;
    {
        QMutexLocker lock(&m_connectLock);
        info = m_connectInfo;
    }
    const uint32_t r = Connect(m_entityNotify.load(), 7, info.host.c_str(), info.port, info.sid.c_str(),
                               info.useSSL ? 1 : 0, info.userName.c_str(), info.password.c_str(), 0, "", "");
    if (r != 0)
        qDebug() << "Init error" << QStringLiteral("0x%1").arg(r, 0, 16);
    qDebug() << "reconnect RuledFederate" << QString::fromStdString(info.host);
    doLogin();
}

bool LocalRuledFederate::Disconnect()
{
    QMetaObject::invokeMethod(m_waitTimer, "stop", Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_retryTimer, "stop", Qt::QueuedConnection);
    return CFederate::Disconnect();
}

uint32_t LocalRuledFederate::Run(int32_t)
{
    if (m_serverState.load() == 0) {
        publishState(2);
        Reconnect();
    }
    return 0;
}

// ---- records ----------------------------------------------------------------------

uint32_t LocalRuledFederate::GetAutonomyInfo(AutonomyConnectInfo* out)
{
    if (!out)
        return 0;
    {
        QMutexLocker lock(&m_connectLock);
        *out = m_connectInfo;
    }
    out->status = m_serverState.load();
    out->statusDetail = m_storedStatus;
    out->clientConnectStatus = m_dazuStatus.load();
    out->serverKey = m_name;
    out->extraText3 = m_secondKey;
    out->extraText4 = m_displayName.toStdString();
    out->name = m_serverName.toStdString();
    out->nasOSType = "center";
    {
        QMutexLocker lock(&m_cacheLock);
        out->extraValue = int32_t(m_cache.channel_information.channel_list.size());
    }
    return 0;
}

uint32_t LocalRuledFederate::SetDataNotify(IFederateBoxNotify* notify)
{
    m_dataNotify.store(notify);
    if (!notify)
        Stop();
    return 0;
}

void LocalRuledFederate::SetServerName(std::string name)
{
    m_serverName = QString::fromStdString(name);
}

// ---- agent callbacks ---------------------------------------------------------------

int32_t LocalRuledFederate::OnConnected()
{
    if (m_gate.marshal([this] { OnConnected(); }))
        return 0;
    std::string host;
    {
        QMutexLocker lock(&m_connectLock);
        host = m_connectInfo.host;
    }
    qDebug() << "RuleFederate OnArdunConnected:" << QString::fromStdString(host);
    m_dazuStatus.store(EntityConnected);
    publishState(0);
    if (CArduneQueryProcess* q = m_queryProcess.load())
        q->RequestCapabilityList();
    if (IFederateBoxNotify* data = m_dataNotify.load())
        data->OnServiceSubjectAdded(host, m_name, m_secondKey, true);
    if (!m_loadingTimer) {
        m_loadingTimer = new QTimer(this);
        connect(m_loadingTimer, &QTimer::timeout, this, &LocalRuledFederate::queryServerLoading);
        m_loadingTimer->start(5000);
    }
    if (m_refreshAt.load() < uint64_t(now()))
        qDebug() << "connected and token near expired";
    return 0;
}

int32_t LocalRuledFederate::OnDisconnected()
{
    if (m_gate.marshal([this] { OnDisconnected(); }))
        return 0;
    {
        QMutexLocker lock(&m_connectLock);
        qDebug() << "RuleFederate OnArdunDisconnected:" << QString::fromStdString(m_connectInfo.host);
    }
    m_dazuStatus.store(EntityDisconnected);
    publishState(2);
    QMetaObject::invokeMethod(this, "waitForReconnect", Qt::QueuedConnection);
    return 0;
}

int32_t LocalRuledFederate::OnConnectFail()
{
    if (m_gate.marshal([this] { OnConnectFail(); }))
        return 0;
    {
        QMutexLocker lock(&m_connectLock);
        qDebug() << "RuleFederate OnArdunConnectFail:" << QString::fromStdString(m_connectInfo.host);
    }
    m_dazuStatus.store(EntityDisconnected);
    return 0;
}

uint32_t LocalRuledFederate::HandleNotice(ArdunServerInfo* notice)
{
    if (!notice)
        return 0;
    notice->notice_reason.extra_text = m_name;
    CArduneQueryProcess* q = m_queryProcess.load();
    IFederateBoxNotify* data = m_dataNotify.load();
    const bool self = notice == &m_cache;
    switch (notice->notice_reason.type) {
    case 2: {
        std::string name;
        {
            QMutexLocker lock(&m_cacheLock);
            m_cache.system_information.server = notice->system_information.server;
            m_cache.system_information.time_information = notice->system_information.time_information;
            if (!self)
                m_cache.channel_information.channel_list = notice->channel_information.channel_list;
            name = notice->system_information.server.meros_server_name;
        }
        {
            QMutexLocker lock(&m_connectLock);
            m_connectInfo.serverName = name;
            m_connectInfo.name = name;
        }
        SetServerName(name);
        const bool chList = notice->notice_reason.token == "chList";
        m_channelListsInQuickData.store(chList);
        m_quickDataReceived.store(true);
        qDebug() << QString::fromStdString(m_name) << "quick data ready, chList from center:" << chList
                 << "ch#:" << notice->channel_information.channel_list.size();
        if (q) {
            q->RequestServerInfo();
            q->MarkTopicLoaded(4);
        }
        if (data) {
            ArdunServerInfo update;
            update.notice_reason.type = 23;
            update.notice_reason.action = 23000;
            data->OnFederateBoxDataReady(&update);
        }
        if (chList) {
            // Each channel is named after the server that records it.
            std::map<std::string, std::pair<std::string, std::string>> names;
            {
                QMutexLocker lock(&m_cacheLock);
                for (const auto& a : m_cache.autonomy_list) {
                    if (a)
                        names[a->autonomy_lid] = {a->autonomy_lname, a->machine_name};
                }
            }
            for (auto& c : notice->channel_information.channel_list) {
                if (!c)
                    continue;
                auto it = names.find(c->federation_id);
                if (it == names.end())
                    continue;
                auto named = std::make_shared<ChannelInformation::ChannelObj>(*c);
                named->server_alias_name = it->second.first;
                named->federation_guid = it->second.second;
                named->parent_federation_id = m_name;
                c = std::move(named);
            }
            if (IServerEnityNotify* box = m_entityNotify.load())
                box->ServerUpdateData(EntityKey{6, m_name}, notice);
            if (!m_viewsDownloaded && q)
                q->RequestViewList(5999, {});
        }
        return 0;
    }
    case 5:
        if (m_viewsDownloaded)
            return 0;
        m_viewsDownloaded = true;
        notice->notice_reason.action = 5999;
        // Tagged with this member, so the client knows whose views came.
        notice->system_information.server.server_id = m_name;
        if (data)
            data->OnFederateBoxDataReady(notice);
        return 0;
    case 10: {
        {
            QMutexLocker lock(&m_cacheLock);
            m_cache.access_right = notice->access_right;
            auto addOnce = [](std::vector<std::string>& list, const char* value) {
                if (std::find(list.begin(), list.end(), value) == list.end())
                    list.emplace_back(value);
            };
            addOnce(m_cache.access_right.username_list, "localUser");
            addOnce(m_cache.access_right.group_list, "administrator-orv");
            m_cache.access_right.view_management = true;
        }
        if (q)
            q->MarkTopicLoaded(3);
        if (data) {
            QMutexLocker lock(&m_cacheLock);
            m_cache.notice_reason.type = 10;
            m_cache.notice_reason.action = 0;
            data->OnFederateBoxDataReady(&m_cache);
        }
        if (!m_quickDataReceived.load())
            RequestAutonomyList();
        return 0;
    }
    case 17: return 0;
    case 23: {
        std::string token;
        {
            QMutexLocker lock(&m_connectLock);
            token = m_connectInfo.sid;
        }
        for (auto& a : notice->autonomy_list) {
            if (!a)
                continue;
            auto withToken = std::make_shared<AutonomyList::AutonomyListObj>(*a);
            withToken->autonomy_token = token;
            a = std::move(withToken);
        }
        const int32_t action = notice->notice_reason.action;
        if (action == 0) {
            QMutexLocker lock(&m_cacheLock);
            m_cache.autonomy_list = notice->autonomy_list;
        }
        if (action == 0 || action == 23000) {
            if (IFederateNotify* center = m_centerNotify.load())
                center->OnDataReceived(EntityKey{4, m_name}, notice);
        }
        if (!m_quickDataReceived.load() && q)
            q->RequestQuickData();
        return 0;
    }
    default: return CFederate::HandleNotice(notice);
    }
}
