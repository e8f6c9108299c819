#include "cfederate.h"

#include "cardunreleaser.h"
#include "serverversion.h"
#include "videoplayer/threadhandoff.h"
#include <QThread>

#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QStringList>
#include <QTimer>

using namespace ArdunAgentData;

namespace {

constexpr uint32_t federateNoAgent(uint32_t low)
{
    return 0xD3100500u | low;
}
constexpr uint32_t kSignInAgain = 0xD3000008;
constexpr uint32_t kTokenExpired = 0x9600001D;

QMutex g_timingLock;
CFederate::Timing g_federateTiming;

CFederate::Timing federateTiming()
{
    QMutexLocker lock(&g_timingLock);
    return g_federateTiming;
}

QString when(uint64_t t)
{
    if (t == CFederate::kNothingScheduled)
        return QStringLiteral("never");
    return QDateTime::fromSecsSinceEpoch(qint64(t)).toString(Qt::ISODate);
}

} // namespace

void CFederate::SetTiming(const Timing& t)
{
    QMutexLocker lock(&g_timingLock);
    g_federateTiming = t;
}

CFederate::CFederate()
{
    m_cache.view = std::make_shared<UserAddedResource::View>();
    m_cache.emap = std::make_shared<UserAddedResource::EMap>();
    m_refreshPool.setMaxThreadCount(1);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(federateTiming().refreshTickMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &CFederate::onRefreshTick);
}

CFederate::~CFederate()
{
    m_stopped.store(true);
    m_refreshPool.waitForDone();
    // Waited for: its end is read once more, ordering what it did first.
    (void)IsRefreshRunning();
    if (IArdunAgent* agent = m_agent.exchange(nullptr)) {
        agent->Detach();
        agent->Disconnect();
        ReleaseArdunAgent(&agent);
    }
    delete m_queryProcess.exchange(nullptr);
}

int64_t CFederate::now() const
{
    const Timing t = federateTiming();
    return t.now ? t.now() : QDateTime::currentSecsSinceEpoch();
}

std::string CFederate::localHostName() const
{
    const Timing t = federateTiming();
    return t.hostName ? t.hostName() : QHostInfo::localHostName().toStdString();
}

std::string CFederate::Session() const
{
    QMutexLocker lock(&m_connectLock);
    return m_connectInfo.sid;
}

// ---- connection ------------------------------------------------------------

uint32_t CFederate::Connect(IServerEnityNotify* boxNotify, int32_t, const char* host, int32_t port, const char* session,
                            int32_t useSsl, const char* user, const char* password, int32_t, const char* extra1,
                            const char* extra2)
{
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    m_entityNotify.store(boxNotify);
    m_gate.accept();
    m_stopped.store(false);
    AutonomyConnectInfo info;
    {
        QMutexLocker lock(&m_connectLock);
        m_connectInfo.host = text(host);
        m_connectInfo.port = port;
        m_connectInfo.useSSL = useSsl != 0;
        m_connectInfo.userName = text(user);
        m_connectInfo.password = text(password);
        m_connectInfo.sid = text(session);
        info = m_connectInfo;
    }
    if (m_agent.load())
        return 0;
    // A Center agent whatever type was asked for; the first further text is
    // its OAuth refresh token.
    IArdunAgent* agent =
        CreateArdunAgent(7, info.host.c_str(), info.port, info.sid.c_str(), info.useSSL, info.userName.c_str(),
                         info.password.c_str(), 1, text(extra1).c_str(), text(extra2).c_str());
    if (!agent)
        return federateNoAgent(0x01);
    m_queryProcess.store(new CArduneQueryProcess(agent));
    std::shared_ptr<ProxyConfig> proxy;
    {
        QMutexLocker lock(&m_connectLock);
        proxy = m_proxyConfig;
    }
    agent->SetProxyConfig(proxy);
    agent->SetNotify(this);
    m_agent.store(agent);
    return agent->Connect(2);
}

uint32_t CFederate::Run(int32_t)
{
    m_dazuStatus.store(EntityConnecting);
    QMetaObject::invokeMethod(this, "enabledRefreshToken", Qt::AutoConnection);
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x02);
    m_gate.accept();
    agent->SetNotify(this);
    return agent->SetServerTypeAndStart(-1);
}

uint32_t CFederate::Stop()
{
    IArdunAgent* agent = m_agent.load();
    if (agent)
        agent->Detach();
    m_gate.close();
    m_quickDataReceived.store(false);
    m_channelListsInQuickData.store(false);
    m_dazuStatus.store(EntityDisconnected);
    if (QThread::currentThread() == thread())
        dropLoadingTimer();
    else
        videoplayer::postTo(this, [this] { dropLoadingTimer(); });
    QMetaObject::invokeMethod(this, "disabeRefreshToken", Qt::AutoConnection);
    return agent ? agent->StopWS() : federateNoAgent(0x03);
}

void CFederate::dropLoadingTimer()
{
    if (!m_loadingTimer)
        return;
    disconnect(m_loadingTimer, &QTimer::timeout, this, &CFederate::queryServerLoading);
    m_loadingTimer->stop();
    m_loadingTimer->deleteLater();
    m_loadingTimer = nullptr;
}

bool CFederate::IsRefreshRunning() const
{
    QMutexLocker lock(&m_refreshTaskLock);
    return m_refreshTask && !m_refreshTask->load(std::memory_order_acquire);
}

bool CFederate::Disconnect()
{
    Stop();
    m_stopped.store(true);
    // A refresh blocked inside the agent is cancelled; the agent goes only
    // once no refresh can use it any more.
    while (IsRefreshRunning()) {
        if (IArdunAgent* agent = m_agent.load())
            agent->CancelRequest(-1);
        m_refreshPool.waitForDone(500);
    }
    if (IArdunAgent* agent = m_agent.exchange(nullptr)) {
        agent->Disconnect();
        new CArdunReleaser(agent);
    }
    delete m_queryProcess.exchange(nullptr);
    return true;
}

uint32_t CFederate::RestartWS()
{
    m_quickDataReceived.store(false);
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->RestartWS() : federateNoAgent(0x08);
}

uint32_t CFederate::CancelRequest(int32_t requestId)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->CancelRequest(requestId) : federateNoAgent(0x07);
}

bool CFederate::GetControl(int32_t kind, void** control)
{
    if (!control)
        return false;
    switch (kind) {
    case ControlView: *control = static_cast<IViewControl*>(this); return true;
    case ControlEmap: *control = static_cast<IEmapControl*>(this); return true;
    case ControlFailover: *control = static_cast<IFailoverControl*>(this); return true;
    case ControlProxy: *control = static_cast<IProxyControl*>(this); return true;
    case ControlUserActionLog: *control = static_cast<IUserActionLogControl*>(this); return true;
    case ControlWatermark: *control = static_cast<IWatermarkgControl*>(this); return true;
    default: return false;
    }
}

uint32_t CFederate::SendNoticeRequest(SpReason request)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->SendNoticeRequest(std::move(request)) : federateNoAgent(0x19);
}

bool CFederate::IsNoticeSupported(int32_t type, int32_t subCode)
{
    CArduneQueryProcess* q = m_queryProcess.load();
    return q && q->IsNoticeSupported(type, subCode);
}

uint32_t CFederate::RequestViewList(int32_t subCode, std::string requestId)
{
    CArduneQueryProcess* q = m_queryProcess.load();
    return q ? q->RequestViewList(subCode, requestId) : federateNoAgent(0x0A);
}

uint32_t CFederate::RequestEmapList(int32_t subCode, std::string requestId)
{
    CArduneQueryProcess* q = m_queryProcess.load();
    return q ? q->RequestEmapList(subCode, requestId) : federateNoAgent(0x0B);
}

uint32_t CFederate::GetServerData(int32_t section, ArdunServerInfo* dest)
{
    if (!dest)
        return federateNoAgent(0x0C);
    switch (section) {
    case SectionAccessRight: return GetAccessRight(dest->access_right);
    case SectionChannelList: return GetChannelList(dest->channel_information.channel_list);
    case SectionPtzList: return GetPtzList(dest->ptz_info_list);
    case SectionServerObject: return GetServerObject(dest->system_information);
    case SectionAutonomyList: return GetAutonomyList(dest->autonomy_list);
    default: return federateNoAgent(0x0C);
    }
}

bool CFederate::GetAutonomyList(AutonomyListObjs& out)
{
    QMutexLocker lock(&m_cacheLock);
    out = m_cache.autonomy_list;
    return true;
}

bool CFederate::GetAccessRight(AccessRightObj& out)
{
    QMutexLocker lock(&m_cacheLock);
    out = m_cache.access_right;
    return true;
}

bool CFederate::GetServerObject(SystemInformationObj& out)
{
    QMutexLocker lock(&m_cacheLock);
    out.server = m_cache.system_information.server;
    out.time_information = m_cache.system_information.time_information;
    return true;
}

bool CFederate::GetChannelList(ChannelList& out)
{
    QMutexLocker lock(&m_cacheLock);
    out = m_cache.channel_information.channel_list;
    return true;
}

uint32_t CFederate::GetAutonomyInfo(AutonomyConnectInfo* out)
{
    if (!out)
        return 1;
    {
        QMutexLocker lock(&m_connectLock);
        *out = m_connectInfo;
    }
    std::string version;
    {
        QMutexLocker lock(&m_cacheLock);
        version = m_cache.system_information.server.version;
    }
    if (CompareVersion(version, "2.0.0.0"))
        out->newApi = true;
    return 1;
}

uint32_t CFederate::EnableLog(bool enable, bool flag, std::wstring folder, int32_t level)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->EnableLog(enable, flag, folder, level != 0) : federateNoAgent(0x09);
}

uint32_t CFederate::WriteLog(std::string text)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->WriteLog(text) : federateNoAgent(0x09);
}

uint32_t CFederate::SetDataNotify(IFederateBoxNotify* notify)
{
    if (!notify)
        return federateNoAgent(0x1A);
    m_dataNotify.store(notify);
    return 0;
}

uint32_t CFederate::SetNotify(IFederateNotify* notify)
{
    if (!notify)
        return 0xD3100213;
    m_centerNotify.store(notify);
    return 0;
}

void CFederate::SetProxyConfig(std::shared_ptr<ProxyConfig> config)
{
    QMutexLocker lock(&m_connectLock);
    m_proxyConfig = std::move(config);
}

// ---- sign-in and tokens -------------------------------------------------------

void CFederate::RequestAutonomyList()
{
    if (CArduneQueryProcess* q = m_queryProcess.load())
        q->RequestAutonomyList(0, CArduneQueryProcess::FreshId());
}

uint32_t CFederate::AuthLogin(uint32_t requestId, bool, bool flag, std::shared_ptr<AuthLoginData> login)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent || !login)
        return federateNoAgent(0x04);
    int32_t expiry = int32_t(now() + kDefaultLifetime);
    std::string token;
    const uint32_t code = agent->OAuthPasswordLogin(int32_t(requestId), flag, localHostName(), &token, &expiry);
    if (code != 0) {
        QMutexLocker lock(&m_connectLock);
        m_connectInfo.sid.clear();
        return code;
    }
    {
        QMutexLocker lock(&m_connectLock);
        m_connectInfo.sid = token;
    }
    m_refreshAt.store(uint64_t(int64_t(expiry) - kRefreshMargin));
    // The Center's token is the session's id: the data service's sign-in
    // takes the record's session id, as after a recording server's sign-in.
    login->auth_sid = token;
    login->ztoken = token;
    notifyTokenRefresh(token);
    QMetaObject::invokeMethod(this, "enabledRefreshToken", Qt::AutoConnection);
    return 0;
}

void CFederate::notifyTokenRefresh(const std::string& token)
{
    std::string host;
    {
        QMutexLocker lock(&m_connectLock);
        host = m_connectInfo.host;
    }
    auto deliver = [this, token, host] {
        if (IFederateNotify* center = m_centerNotify.load())
            center->OnFederateTokenRefresh(token, host);
    };
    if (!m_gate.marshal(deliver))
        deliver();
}

void CFederate::enabledRefreshToken()
{
    if (m_refreshTimer->isActive())
        return;
    qDebug() << "start regularly refresh token, scehduled time:" << when(m_refreshAt.load());
    m_refreshTimer->start(federateTiming().refreshTickMs);
}

void CFederate::disabeRefreshToken()
{
    if (!m_refreshTimer->isActive())
        return;
    qDebug() << "stop regularly refresh token";
    m_refreshTimer->stop();
}

bool CFederate::IsRefreshTimerActive() const
{
    return m_refreshTimer->isActive();
}

void CFederate::onRefreshTick()
{
    if (uint64_t(now()) >= m_refreshAt.load()) {
        qDebug() << "scehdule to refresh token";
        startRefreshToken();
    }
}

void CFederate::startRefreshToken()
{
    QMutexLocker lock(&m_refreshTaskLock);
    if (m_refreshTask && !m_refreshTask->load(std::memory_order_acquire))
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_refreshTask = done;
    auto job = [this, done] {
        RefreshToken();
        done->store(true, std::memory_order_release);
    };
    m_refreshPool.start(new videoplayer::PoolJob<decltype(job)>(std::move(job)));
}

void CFederate::RefreshToken()
{
    IArdunAgent* agent = m_agent.load();
    if (!agent || m_stopped.load())
        return;
    int32_t expiry = int32_t(now() + kDefaultLifetime);
    std::string token;
    uint32_t code;
    const uint64_t at = m_refreshAt.load();
    const int64_t t = now();
    if (at != kNothingScheduled && int64_t(at) + kRefreshMargin < t) {
        bool havePassword;
        {
            QMutexLocker lock(&m_connectLock);
            havePassword = !m_connectInfo.password.empty();
        }
        if (!havePassword) {
            qDebug() << "token expired without cached credential, request re-login";
            QMetaObject::invokeMethod(this, "disabeRefreshToken", Qt::AutoConnection);
            reportError(kSignInAgain, {}, {}, {});
            return;
        }
        qDebug() << "Expired, get new token";
        code = agent->OAuthPasswordLogin(m_requestCounter.fetch_add(1), true, localHostName(), &token, &expiry);
    } else {
        code = agent->OAuthRefresh(m_requestCounter.fetch_add(1), &token, &expiry);
    }
    if (m_stopped.load())
        return;
    if (code != 0) {
        qDebug() << QStringLiteral("refresh token fail, return: 0x%1").arg(code, 0, 16);
        reportError(code, {}, {}, {});
        return;
    }
    // A grant that answers success without a token renews nothing: the
    // schedule stays, so the next tick tries again.
    if (token.empty()) {
        qDebug() << "refresh token answered no token";
        return;
    }
    {
        QMutexLocker lock(&m_connectLock);
        m_connectInfo.sid = token;
    }
    m_refreshAt.store(uint64_t(int64_t(expiry) - kRefreshMargin));
    qDebug() << "refresh token success, next time:" << when(m_refreshAt.load());
    if (IFederateBoxNotify* data = m_dataNotify.load()) {
        DarosTokenData tokens;
        tokens.access_token = token;
        data->OnSidChanged(&tokens);
    }
    notifyTokenRefresh(token);
}

void CFederate::reportError(uint32_t code, const std::string& requestId, const std::string& message,
                            const std::string& text)
{
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!data)
        return;
    FederateErrorRecord record;
    {
        QMutexLocker lock(&m_connectLock);
        record.host = m_connectInfo.host;
        record.port = m_connectInfo.port;
    }
    record.request_id = requestId;
    record.error_code = int32_t(code);
    record.message = message;
    record.text = text;
    data->OnErrorCode(&record);
}

uint32_t CFederate::LogoutSID(uint32_t requestId)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->InvalidateToken(int32_t(requestId), localHostName()) : federateNoAgent(0x05);
}

uint32_t CFederate::SendLoginNotice(uint32_t requestId, bool login, std::string computerName, std::string ipAddress)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->OrvUserQuery(int32_t(requestId), login, computerName, ipAddress) : federateNoAgent(0x06);
}

uint32_t CFederate::QueryUser(uint32_t requestId, std::string action)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->UserQuery(int32_t(requestId), action) : 0xD310042A;
}

uint32_t CFederate::DarosTokenLogin(uint32_t requestId, bool a, bool b, std::shared_ptr<DarosTokenData> tokens)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->DarosLogin(int32_t(requestId), a, b, std::move(tokens)) : federateNoAgent(0x1F);
}

uint32_t CFederate::LogoutDarosToken(uint32_t requestId)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->DarosLogout(int32_t(requestId)) : federateNoAgent(0x20);
}

uint32_t CFederate::RefreshDarosToken(uint32_t requestId, std::shared_ptr<DarosTokenData> tokens)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->DarosRefresh(int32_t(requestId), std::move(tokens)) : federateNoAgent(0x21);
}

uint32_t CFederate::DownloadServerLog(uint32_t requestId, std::shared_ptr<ServerLogDownloadData> r)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->DownloadServerLog(int32_t(requestId), std::move(r)) : federateNoAgent(0x22);
}

// ---- agent callbacks ------------------------------------------------------------

int32_t CFederate::OnConnected()
{
    if (m_gate.marshal([this] { OnConnected(); }))
        return 0;
    m_dazuStatus.store(EntityConnected);
    if (IFederateBoxNotify* data = m_dataNotify.load())
        data->OnArdunConnected();
    CArduneQueryProcess* q = m_queryProcess.load();
    if (q)
        q->RequestCapabilityList();
    if (!m_loadingTimer) {
        if (q)
            q->RequestServerLoading();
        m_loadingTimer = new QTimer(this);
        connect(m_loadingTimer, &QTimer::timeout, this, &CFederate::queryServerLoading);
        m_loadingTimer->start(federateTiming().loadingPollMs);
    }
    if (m_refreshAt.load() < uint64_t(now())) {
        qDebug() << "connected and token near expired";
        startRefreshToken();
    }
    return 0;
}

int32_t CFederate::OnDisconnected()
{
    if (m_gate.marshal([this] { OnDisconnected(); }))
        return 0;
    m_dazuStatus.store(EntityDisconnected);
    if (IFederateBoxNotify* data = m_dataNotify.load())
        data->OnArdunDisconnected();
    return 0;
}

int32_t CFederate::OnConnectFail()
{
    if (m_gate.marshal([this] { OnConnectFail(); }))
        return 0;
    m_dazuStatus.store(EntityDisconnected);
    if (IFederateBoxNotify* data = m_dataNotify.load())
        data->OnArdunConnectFail();
    return 0;
}

int32_t CFederate::OnNoticeData(ArdunServerInfo* info)
{
    if (!info)
        return 0;
    if (!m_gate.onContextThread()) {
        auto copy = std::make_shared<ArdunServerInfo>(*info);
        m_gate.marshal([this, copy] { HandleNotice(copy.get()); });
        return 0;
    }
    HandleNotice(info);
    return 0;
}

int32_t CFederate::OnLogReceived(const RealtimeEvent::LogList& list)
{
    if (!m_gate.onContextThread()) {
        RealtimeEvent::LogList copy = list;
        m_gate.marshal([this, copy] { OnLogReceived(copy); });
        return 0;
    }
    IFederateBoxNotify* data = m_dataNotify.load();
    if (!data)
        return 0;
    RealtimeEvent::LogList out;
    for (const auto& log : list) {
        if (!log)
            continue;
        auto l = std::make_shared<RealtimeEvent::LogObj>(*log);
        l->server_type = 7;
        out.push_back(std::move(l));
    }
    data->OnLogReceived(&out);
    return 0;
}

int32_t CFederate::OnErrorCode(const NoticeErrorRecord& error)
{
    if (!m_gate.onContextThread()) {
        NoticeErrorRecord copy = error;
        m_gate.marshal([this, copy] { OnErrorCode(copy); });
        return 0;
    }
    if (uint32_t(error.error_code) == kTokenExpired) {
        qDebug() << "token expired";
        m_refreshAt.store(0);
        startRefreshToken();
        return 0;
    }
    reportError(uint32_t(error.error_code), error.command_id, error.error_message, error.notice_text);
    return 0;
}

void CFederate::queryServerLoading()
{
    CArduneQueryProcess* q = m_queryProcess.load();
    if (m_dazuStatus.load() == EntityConnected && q)
        q->RequestServerLoading();
}

// ---- notices ----------------------------------------------------------------------

std::string CFederate::NewRequestId(bool registerEcho, int32_t count)
{
    std::string id = CArduneQueryProcess::FreshId();
    if (registerEcho) {
        QMutexLocker lock(&m_requestLock);
        m_ownRequests[id] = count;
    }
    return id;
}

bool CFederate::ConsumeOwnEcho(const std::string& requestId)
{
    QMutexLocker lock(&m_requestLock);
    auto it = m_ownRequests.find(requestId);
    if (it == m_ownRequests.end())
        return false;
    if (--it->second <= 0)
        m_ownRequests.erase(it);
    return true;
}

uint32_t CFederate::HandleNotice(ArdunServerInfo* notice)
{
    if (!notice)
        return 0;
    {
        QMutexLocker lock(&m_connectLock);
        notice->notice_reason.extra_text = m_connectInfo.host;
    }
    if (ConsumeOwnEcho(notice->notice_reason.command_id))
        return 0;
    const bool self = notice == &m_cache;
    const int32_t type = notice->notice_reason.type;
    const int32_t action = notice->notice_reason.action;
    CArduneQueryProcess* q = m_queryProcess.load();
    IFederateBoxNotify* data = m_dataNotify.load();
    IServerEnityNotify* box = m_entityNotify.load();
    IFederateNotify* center = m_centerNotify.load();
    auto cache = [&](auto&& copy) {
        if (self)
            return;
        QMutexLocker lock(&m_cacheLock);
        copy();
    };

    switch (type) {
    case 0:
        cache([&] {
            m_cache.system_information.notice_capability_list = notice->system_information.notice_capability_list;
        });
        QMetaObject::invokeMethod(this, "onNotifyCapabilityList", Qt::QueuedConnection);
        break;
    case 2:
        cache([&] {
            m_cache.system_information.server = notice->system_information.server;
            m_cache.system_information.time_information = notice->system_information.time_information;
            m_cache.channel_information.channel_list = notice->channel_information.channel_list;
        });
        if (notice->notice_reason.token == "chList")
            m_channelListsInQuickData.store(true);
        m_quickDataReceived.store(true);
        if (q) {
            q->RequestServerInfo();
            q->MarkTopicLoaded(4);
        }
        if (box)
            box->ServerUpdateData(EntityKey{9, m_name}, notice);
        break;
    case 3:
        if (action == 0 && center)
            center->OnDataReceived(EntityKey{10, m_name}, notice);
        break;
    case 5:
        if (data)
            data->OnFederateBoxDataReady(notice);
        if (q)
            q->RequestPasswordInfo();
        break;
    case 7:
        cache([&] { m_cache.emap = notice->emap; });
        if (data)
            data->OnFederateBoxDataReady(notice);
        break;
    case 10:
        if (action == 10001) {
            if (q)
                q->RequestAccessRight();
            break;
        }
        cache([&] { m_cache.access_right = notice->access_right; });
        if (!m_quickDataReceived.load() && q)
            q->RequestQuickData();
        if (box)
            box->ServerUpdateData(EntityKey{6, m_name}, notice);
        break;
    case 11:
        cache([&] {
            m_cache.failover_takeover = notice->failover_takeover;
            m_cache.failover_group = notice->failover_group;
        });
        if (data)
            data->OnFederateBoxDataReady(notice);
        break;
    case 12:
        if (action == 12001) {
            cache([&] {
                m_cache.system_information.server.server_loading = notice->system_information.server.server_loading;
            });
            if (data)
                data->OnFederateBoxDataReady(notice);
        } else if (action == 12002) {
            cache([&] { m_cache.system_information.server.services = notice->system_information.server.services; });
            if (data)
                data->OnFederateBoxDataReady(notice);
        } else {
            cache([&] { m_cache.system_information.server = notice->system_information.server; });
            const auto& server = notice->system_information.server;
            const uint32_t code = CheckCenterVersion(server.client_version, server.pc_client_required_lower);
            qDebug() << "versionCheckResult" << QString::number(code, 16);
            if (code != 0) {
                qDebug() << QString::fromStdString(server.version) << QString::fromStdString(server.client_version);
                qDebug() << QStringLiteral("%1, server: %2 client: 1.%3.%4")
                                .arg(QStringLiteral("Version unmatched"), QString::fromStdString(server.version))
                                .arg(4)
                                .arg(70);
                reportError(code, notice->notice_reason.command_id, "Version unmatched", {});
            } else if (q) {
                RequestAutonomyList();
            }
        }
        break;
    case 17:
        cache([&] { m_cache.system_information.time_information = notice->system_information.time_information; });
        if (data)
            data->OnFederateBoxDataReady(notice);
        break;
    case 23:
        if (action == 0) {
            cache([&] { m_cache.autonomy_list = notice->autonomy_list; });
            if (center)
                center->OnDataReceived(EntityKey{0, m_name}, notice);
        } else if (action == 23000) {
            ForwardAutonomyStatus(notice);
        }
        break;
    case 1025:
        cache([&] { m_cache.token = notice->token; });
        if (data)
            data->OnFederateBoxDataReady(notice);
        break;
    default: break;
    }
    return 0;
}

void CFederate::ForwardAutonomyStatus(ArdunServerInfo* notice)
{
    IFederateNotify* center = m_centerNotify.load();
    if (!center)
        return;
    for (const auto& a : notice->autonomy_list) {
        if (!a)
            continue;
        int32_t code;
        switch (a->autonomy_health_status) {
        case 0: code = 1; break;
        case 1: code = 2; break;
        case 2: code = 3; break;
        default:
            // No change kind for it: passing the previous entry's kind on
            // would report this server wrongly.
            qDebug() << "autonomy status not forwarded:" << QString::fromStdString(a->autonomy_id)
                     << a->autonomy_health_status;
            continue;
        }
        center->OnDataReceived(EntityKey{code, a->autonomy_id}, notice);
    }
}

void CFederate::onNotifyCapabilityList()
{
    CArduneQueryProcess* q = m_queryProcess.load();
    if (!q)
        return;
    {
        QMutexLocker lock(&m_cacheLock);
        m_cache.notice_reason.type = 0;
        q->StoreCapabilityList(m_cache);
    }
    q->MarkTopicLoaded(2);
    q->RequestServerInfo();
    q->RequestAccessRight();
    q->RequestTimeInformation(0, CArduneQueryProcess::FreshId());
}

void CFederate::OnCenterQuickData()
{
    if (m_channelListsInQuickData.load()) {
        qDebug() << "get channel list from center quick data";
        auto deliver = [this] {
            IFederateNotify* center = m_centerNotify.load();
            if (!center)
                return;
            ArdunServerInfo snapshot;
            {
                QMutexLocker lock(&m_cacheLock);
                snapshot = m_cache;
            }
            center->OnDataReceived(EntityKey{10, m_name}, &snapshot);
        };
        if (!m_gate.marshal(deliver))
            deliver();
        return;
    }
    std::string version;
    {
        QMutexLocker lock(&m_cacheLock);
        version = m_cache.system_information.server.version;
    }
    qDebug() << "check center version" << QString::fromStdString(version);
    CArduneQueryProcess* q = m_queryProcess.load();
    // Channel information comes from Centers from 2.0.0.8 on, compared part
    // by part (2.0.0.10 is later than 2.0.0.8).
    if (q && q->IsNoticeSupported(3, 0) && CompareVersion4(version, "2.0.0.8"))
        q->RequestChannelInformation();
}

// ---- logistics service --------------------------------------------------------

bool CFederate::HasAiService(const std::string& provider, const std::string& service, const std::string& tag)
{
    AutonomyListObjs list;
    {
        QMutexLocker lock(&m_cacheLock);
        list = m_cache.autonomy_list;
    }
    for (const auto& server : list) {
        if (!server)
            continue;
        for (const auto& p : server->thirdparty_support_list) {
            for (const auto& s : p.functions) {
                if (s.status == "uninstall")
                    continue;
                if (!s.capabilities.empty()) {
                    if (p.name == provider && s.name == service &&
                        std::find(s.capabilities.begin(), s.capabilities.end(), tag) != s.capabilities.end())
                        return true;
                } else if (tag.empty() && p.name == provider && s.name == service) {
                    return true;
                }
            }
        }
    }
    return false;
}

std::list<std::string> CFederate::GetVendraLogisticsServers()
{
    std::list<std::string> out;
    AutonomyListObjs list;
    {
        QMutexLocker lock(&m_cacheLock);
        list = m_cache.autonomy_list;
    }
    for (const auto& server : list) {
        if (!server)
            continue;
        for (const auto& p : server->thirdparty_support_list) {
            for (const auto& s : p.functions) {
                if (s.status == "uninstall" || s.status == "disable" || s.capabilities.empty() ||
                    std::find(s.capabilities.begin(), s.capabilities.end(), "logistics") == s.capabilities.end())
                    continue;
                if (p.name == "vendra" && s.name == "vendra")
                    out.push_back(server->autonomy_id);
            }
        }
    }
    return out;
}

void CFederate::FillVendraServiceInfo(std::vector<ThirdPartySupport>& services)
{
    services.clear();
    if (!HasAiService("vendra", "vendra", "logistics"))
        return;
    ThirdPartySupport entry;
    entry.name = "vendra";
    entry.version = "1.0.0";
    ThirdPartyFunction f;
    f.name = "vendra";
    f.status = "enable";
    f.capabilities = {"logistics"};
    entry.functions.push_back(f);
    services.push_back(entry);
}

// ---- Center-side controls ---------------------------------------------------------

uint32_t CFederate::AddView(std::shared_ptr<UserAddedResource::View::ViewObj> view)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x0E);
    return agent->AddView(m_requestCounter.fetch_add(1), NewRequestId(true, 3), view);
}

uint32_t CFederate::RemoveView(std::string viewId)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x0F);
    return agent->RemoveView(m_requestCounter.fetch_add(1), NewRequestId(true, 3), viewId);
}

uint32_t CFederate::UpdateView(std::shared_ptr<UserAddedResource::View::ViewObj> view)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x10);
    return agent->EditView(m_requestCounter.fetch_add(1), NewRequestId(true, 3), view);
}

uint32_t CFederate::RenameView(std::string, std::string)
{
    qWarning() << "RenameView not implemented";
    return federateNoAgent(0x11);
}

uint32_t CFederate::AddEMap(std::shared_ptr<UserAddedResource::EMap::EMapObj> emap)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x12);
    const uint32_t code = agent->AddEmap(m_requestCounter.fetch_add(1), NewRequestId(true, 3), emap);
    if (code != 0)
        return code;
    if (emap && !emap->image_base64.empty())
        return agent->SetEmapImage(m_requestCounter.fetch_add(1), NewRequestId(true, 1), emap->guid, emap->image_base64,
                                   emap->image_format, emap->image_md5);
    return 0;
}

uint32_t CFederate::RemoveEMap(std::string emapId)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x13);
    return agent->RemoveEmap(m_requestCounter.fetch_add(1), NewRequestId(true, 3), emapId);
}

uint32_t CFederate::UpdateEMap(std::shared_ptr<UserAddedResource::EMap::EMapObj> emap)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x14);
    return agent->EditEmap(m_requestCounter.fetch_add(1), NewRequestId(true, 3), emap);
}

uint32_t CFederate::SaveEMapIcons(std::shared_ptr<UserAddedResource::EMap::EMapObj> emap)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x15);
    const std::string guid = emap ? emap->guid : std::string();
    return agent->EditEmapIcons(m_requestCounter.fetch_add(1), NewRequestId(true, 3), guid, emap);
}

uint32_t CFederate::RenameEMap(std::string, std::string)
{
    qWarning() << "Rename EMap not implemented";
    return federateNoAgent(0x16);
}

uint32_t CFederate::DownloadEMapImage(std::string emapId, std::string& image, std::string&, std::string&)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x17);
    return agent->GetEmapImage(m_requestCounter.fetch_add(1), NewRequestId(true, 1), emapId, image);
}

uint32_t CFederate::UploadEMapImage(std::string emapId, std::string image)
{
    IArdunAgent* agent = m_agent.load();
    if (!agent)
        return federateNoAgent(0x18);
    return agent->SetEmapImage(m_requestCounter.fetch_add(1), NewRequestId(true, 1), emapId, image, {}, {});
}

// Failover, audit and watermarks: the agent's operations with a request
// number of the entity's own (the failover history keeps the box's).
uint32_t CFederate::QueryFailoverGroupStatus(uint32_t, std::shared_ptr<FailOverGroup> status)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->GetFailoverStatus(m_requestCounter.fetch_add(1), std::move(status)) : federateNoAgent(0x1C);
}
uint32_t CFederate::QueryFailoverHistory(uint32_t requestId, std::string serverId, int64_t start, int64_t end,
                                         std::shared_ptr<FailoverHistroyData> history)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->GetFailoverHistory(int32_t(requestId), serverId, start, end, std::move(history))
                 : federateNoAgent(0x1D);
}
uint32_t CFederate::InsertUserActionLog(std::shared_ptr<UserActionLog> log)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->PostUserActionLog(m_requestCounter.fetch_add(1), std::move(log)) : federateNoAgent(0x23);
}
uint32_t CFederate::QueryWatermarkList(uint32_t requestId, std::shared_ptr<WatermarkListData> list)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->WatermarkList(int32_t(requestId), std::move(list)) : 0xD3100224;
}
uint32_t CFederate::QueryWatermarkInfo(uint32_t requestId, std::shared_ptr<WatermarkParamData> q,
                                       std::shared_ptr<WatermarkData> r)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->WatermarkGet(int32_t(requestId), std::move(q), std::move(r)) : federateNoAgent(0x25);
}
uint32_t CFederate::InsertWatermark(uint32_t requestId, std::shared_ptr<WatermarkData> q,
                                    std::shared_ptr<WatermarkParamData> r)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->WatermarkInsert(int32_t(requestId), std::move(q), std::move(r)) : federateNoAgent(0x26);
}
uint32_t CFederate::UpdateWatermark(uint32_t requestId, std::shared_ptr<WatermarkData> q,
                                    std::shared_ptr<WatermarkParamData> r)
{
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->WatermarkUpdate(int32_t(requestId), std::move(q), std::move(r)) : federateNoAgent(0x27);
}
uint32_t CFederate::DeleteWatermark(uint32_t requestId, std::shared_ptr<WatermarkParamData> q,
                                    std::shared_ptr<WatermarkParamData> r)
{
    // The watermark to delete is the one the first record refers to.
    IArdunAgent* agent = m_agent.load();
    return agent ? agent->WatermarkDelete(int32_t(requestId), q ? q->watermark : nullptr, std::move(r))
                 : federateNoAgent(0x28);
}
