#include "session/mediaserver.h"

#include "core/classtable.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/utils/text_utils.h"

#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <optional>

namespace zplayer {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using media_server::LoginRequestResult;

namespace {
CInstanceCounter g_serverCounter;
std::atomic<uint32_t> g_keepAliveIntervalMs{60000};
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
} // namespace

void SetMediaServerKeepAliveIntervalMs(uint32_t ms)
{
    g_keepAliveIntervalMs.store(ms);
}

enum MediaServerState : int32_t { kIdle = 0, kLogin = 1, kKeepAlive = 2, kLogout = 3, kQuit = 4 };

class CMediaServer::Impl : public std::enable_shared_from_this<Impl> {
public:
    using Callback = std::function<void(const LoginRequestResult*)>;

    Impl(const CLogger1& log, std::shared_ptr<asio::io_context> io)
        : m_log(log), m_io(std::move(io)), m_strand(asio::make_strand(*m_io)),
          m_callback([](const LoginRequestResult*) {}), m_timer(m_strand), m_keepAliveMs(g_keepAliveIntervalMs.load())
    {
        m_log.Trace("Create %s(%p)", "Impl", static_cast<void*>(this));
    }
    ~Impl() { m_log.Trace("Destroy %s(%p)", "~Impl", static_cast<void*>(this)); }

    void Login(const MediaServerInfoBase& record, uint32_t timeoutMs)
    {
        auto self = shared_from_this();
        asio::dispatch(m_strand, [self, record, timeoutMs] {
            if (self->m_loopRunning) {
                // One loop per object: this login follows when the running
                // loop has ended (it is dropped if that loop logs in).
                self->m_log.Trace("login queued cuz check state timer is running.");
                self->m_pendingLogin.emplace(record, timeoutMs);
                return;
            }
            self->m_record = record;
            self->m_timeoutMs = timeoutMs;
            self->m_loopRunning = true;
            // The loop starts from Idle here, not when the coroutine first
            // runs: a Logout() queued in between must still end this login.
            self->m_state = kIdle;
            self->ArmTimer(0);
            asio::co_spawn(self->m_strand, self->RunCheckStateTimer(self), asio::detached);
        });
    }

    void Logout()
    {
        auto self = shared_from_this();
        asio::dispatch(m_strand, [self] {
            self->m_pendingLogin.reset();
            if (self->m_state != kLogout && self->m_state != kQuit) {
                self->m_log.Trace("switch to logout state");
                self->m_state = kLogout;
                self->m_stateEntry = Clock::now();
                self->ArmTimer(0);
            }
        });
    }

    void SetLoginResultCallback(Callback callback)
    {
        std::lock_guard lock(m_callbackMutex);
        m_callback = callback ? std::move(callback) : Callback([](const LoginRequestResult*) {});
    }

private:
    void ArmTimer(int64_t ms) { m_timer.expires_after(std::chrono::milliseconds(ms)); }
    void DisarmTimer() { m_timer.expires_at(Clock::time_point::max()); }

    int64_t ElapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_stateEntry).count();
    }

    asio::awaitable<void> RunCheckStateTimer([[maybe_unused]] std::shared_ptr<Impl> self)
    {
        for (;;) {
            m_log.Trace("check state timer is spawn.");
            while (m_state != kQuit) {
                auto [ec] = co_await m_timer.async_wait(kTuple);
                if (ec && ec != asio::error::operation_aborted) {
                    m_log.Error("timer: %s", FormatErrorCode(ec));
                    break;
                }
                switch (m_state) {
                case kIdle:
                    SwitchState(kLogin);
                    SendLoginRequest();
                    break;
                case kLogin: OnLoginState(); break;
                case kKeepAlive: OnKeepAliveState(); break;
                case kLogout: OnLogoutState(); break;
                default: break;
                }
            }
            m_log.Trace("check state timer is finished.");
            if (!m_pendingLogin)
                break;
            m_record = m_pendingLogin->first;
            m_timeoutMs = m_pendingLogin->second;
            m_pendingLogin.reset();
            m_state = kIdle;
            ArmTimer(0);
        }
        m_loopRunning = false;
    }

    void SwitchState(MediaServerState state)
    {
        m_state = state;
        m_stateEntry = Clock::now();
        switch (state) {
        case kLogin:
            m_log.Trace("switch to login state");
            m_loginResult = LoginRequestResult{};
            m_haveLoginResult = false;
            ArmTimer(std::min<int64_t>(1000, m_timeoutMs));
            break;
        case kKeepAlive:
            m_log.Trace("switch to keep alive state");
            m_pendingLogin.reset(); // logged in: a queued login has nothing left to do
            m_keepAliveResult = http::RequestResult{};
            ArmTimer(m_keepAliveMs);
            break;
        case kLogout:
            m_log.Trace("switch to logout state");
            ArmTimer(0);
            break;
        case kQuit:
            m_log.Trace("switch to quit state");
            DisarmTimer();
            break;
        default: break;
        }
    }

    void SendLoginRequest()
    {
        m_log.Trace("login request: %s", FormatServerInfo(m_record));
        auto self = shared_from_this();
        const uint64_t serial = ++m_loginSerial;
        auto request = media_server::CreateLoginRequest(
            [self, serial](http::IRequest* r) {
                LoginRequestResult result;
                result.code = ZCOM_E_OUTOFMEMORY;
                if (r)
                    result = *static_cast<const LoginRequestResult*>(r->GetResult());
                delete r;
                asio::dispatch(self->m_strand, [self, serial, result] { self->HandleLoginResult(serial, result); });
            },
            m_strand, m_record);
        if (!request) {
            // No recording-server record (or one that cannot form a request):
            // nothing can be sent, so the login fails now.
            m_log.Error("login request: cannot be built cuz server info is not a usable recording server.");
            m_loginResult.code = ZCOM_E_FAIL;
            NotifyLoginResult();
            SwitchState(kQuit);
            return;
        }
        m_loginRequest = request;
        m_loginInFlight = true;
        request->Start();
    }

    void OnLoginState()
    {
        // A request whose last reference has gone is not over yet: its result
        // is still on the way to HandleLoginResult. Sending again in that gap
        // would put a second login on the wire within one attempt.
        const bool outstanding = m_loginInFlight;
        if (!outstanding && m_haveLoginResult) {
            if (m_loginResult.code < 0) {
                NotifyLoginResult();
                SwitchState(kQuit);
                return;
            }
            if (m_loginResult.status == 200 && !m_loginResult.sid.empty()) {
                NotifyLoginResult();
                SwitchState(kKeepAlive);
                return;
            }
        }
        const int64_t elapsed = ElapsedMs();
        if (elapsed < static_cast<int64_t>(m_timeoutMs)) {
            if (!outstanding)
                SendLoginRequest();
            // Look again every second, but no later than the limit itself.
            if (m_state == kLogin)
                ArmTimer(std::min<int64_t>(1000, static_cast<int64_t>(m_timeoutMs) - elapsed));
            return;
        }
        if (auto request = m_loginRequest.lock()) {
            m_loginRequest.reset();
            DisarmTimer();
            m_log.Warn("login timeout (%lld): abort login request", static_cast<long long>(elapsed));
            request->Abort(ZPLAYER_E_CONNECT_TIMEOUT);
            return;
        }
        if (outstanding) {
            // Finished at the limit: its result ends the login (step one above).
            DisarmTimer();
            return;
        }
        m_loginResult.code = ZPLAYER_E_CONNECT_TIMEOUT;
        m_loginResult.sid.clear();
        NotifyLoginResult();
        SwitchState(kQuit);
    }

    void NotifyLoginResult()
    {
        std::lock_guard lock(m_callbackMutex);
        const Callback callback = m_callback; // the callback may replace itself
        callback(&m_loginResult);
    }

    // Completion of a keep-alive or logout request: its result goes to the
    // handler on the strand, and the request is freed.
    media_server::RequestCompletion DeliverResultTo(void (Impl::*handler)(const http::RequestResult&))
    {
        auto self = shared_from_this();
        return [self, handler](http::IRequest* r) {
            http::RequestResult result;
            result.code = ZCOM_E_OUTOFMEMORY;
            if (r)
                result = *r->GetResult();
            delete r;
            asio::dispatch(self->m_strand, [self, handler, result] { ((*self).*handler)(result); });
        };
    }

    void OnKeepAliveState()
    {
        if (Clock::now() < m_timer.expiry())
            return;
        if (m_keepAliveRequest.expired()) {
            m_log.Trace("keep alive request %s (token length=%u)", FormatServerInfo(m_record),
                        static_cast<unsigned>(m_loginResult.sid.size()));
            m_stateEntry = Clock::now();
            auto request = media_server::CreateKeepAliveRequest(DeliverResultTo(&Impl::HandleKeepAliveResult), m_strand,
                                                                m_record, m_loginResult.sid);
            m_keepAliveRequest = request;
            if (request)
                request->Start();
        }
        ArmTimer(m_keepAliveMs);
    }

    void OnLogoutState()
    {
        if (auto r = m_loginRequest.lock()) {
            m_log.Trace("abort login request cuz logout.");
            m_loginRequest.reset();
            r->Abort(ZCOM_E_ABORT);
        }
        if (auto r = m_keepAliveRequest.lock()) {
            m_log.Trace("abort keep alive request cuz logout.");
            m_keepAliveRequest.reset();
            r->Abort(ZCOM_E_ABORT);
        }
        if (m_loginResult.sid.empty()) {
            SwitchState(kQuit);
            return;
        }
        auto request = m_logoutRequest.lock();
        if (!request && !m_logoutSent) {
            request = media_server::CreateLogoutRequest(DeliverResultTo(&Impl::HandleLogoutResult), m_strand, m_record,
                                                        m_loginResult.sid);
            m_logoutSent = true;
            if (!request) {
                m_loginResult = LoginRequestResult{};
                SwitchState(kQuit);
                return;
            }
            m_logoutRequest = request;
            request->Start();
            ArmTimer(1000);
            return;
        }
        if (!request)
            return; // its result is on the way
        const int64_t elapsed = ElapsedMs();
        if (elapsed >= 1000) {
            DisarmTimer();
            m_log.Warn("logout timeout (%lld): abort logout request.", static_cast<long long>(elapsed));
            m_logoutRequest.reset();
            request->Abort(ZCOM_E_ABORT);
        } else {
            ArmTimer(1000 - elapsed);
        }
    }

    void HandleLoginResult(uint64_t serial, const LoginRequestResult& result)
    {
        const std::string text = fmt::format("login result: {} => {} {} (token length={})", FormatServerInfo(m_record),
                                             FormatResultCode(result.code), result.status, result.sid.size());
        if (result.code < 0)
            m_log.Error(text);
        else
            m_log.Trace(text);
        if (serial != m_loginSerial) {
            // A request of an earlier loop (aborted by its logout) must not
            // decide the login that runs now.
            m_log.Trace("login result ignored cuz it belongs to an earlier login.");
            return;
        }
        m_loginResult = result;
        m_haveLoginResult = true;
        m_loginInFlight = false;
        m_loginRequest.reset();
        if (m_state != kQuit)
            ArmTimer(0);
    }

    void HandleKeepAliveResult(const http::RequestResult& result)
    {
        const std::string text =
            fmt::format("keep alive request: {} (token length={}) => {} {}", FormatServerInfo(m_record),
                        m_loginResult.sid.size(), FormatResultCode(result.code), result.status);
        if (result.code < 0)
            m_log.Error(text);
        else
            m_log.Trace(text);
        m_keepAliveResult = result;
        m_keepAliveRequest.reset();
        if (m_state == kKeepAlive)
            ArmTimer(m_keepAliveMs);
        else if (m_state != kQuit)
            ArmTimer(0);
    }

    void HandleLogoutResult(const http::RequestResult& result)
    {
        const std::string text = fmt::format("logout result: {} (token length={}) => {} {}", FormatServerInfo(m_record),
                                             m_loginResult.sid.size(), FormatResultCode(result.code), result.status);
        if (result.code < 0)
            m_log.Error(text);
        else
            m_log.Trace(text);
        m_loginResult = LoginRequestResult{};
        m_logoutRequest.reset();
        m_logoutSent = false;
        if (m_state != kQuit)
            ArmTimer(0);
    }

    CLogger1 m_log;
    std::shared_ptr<asio::io_context> m_io;
    media_server::Strand m_strand;
    std::recursive_mutex m_callbackMutex;
    Callback m_callback;
    asio::steady_timer m_timer;
    Clock::time_point m_stateEntry{};
    MediaServerInfoBase m_record{};
    uint32_t m_timeoutMs = 10000;
    uint32_t m_keepAliveMs;
    LoginRequestResult m_loginResult;
    http::RequestResult m_keepAliveResult;
    MediaServerState m_state = kIdle;
    std::weak_ptr<http::IRequest> m_loginRequest;
    std::weak_ptr<http::IRequest> m_keepAliveRequest;
    std::weak_ptr<http::IRequest> m_logoutRequest;
    bool m_logoutSent = false;
    bool m_haveLoginResult = false;
    bool m_loginInFlight = false; // from sending a login until its result is handled
    uint64_t m_loginSerial = 0;   // tags each login request's result
    bool m_loopRunning = false;
    std::optional<std::pair<MediaServerInfoBase, uint32_t>> m_pendingLogin;
};

CMediaServer::CMediaServer() : CLogger1("ms", g_serverCounter.Next())
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CMediaServer::~CMediaServer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
    ReleaseSink();
}

ZRESULT CMediaServer::FinalConstruct()
{
    CIoServiceManager& manager = CIoServiceManager::GetInstance();
    if (!manager.IsEnabled())
        return ZCOM_E_FAIL;
    auto io = manager.GetIoService(IO_SERVICE_BG);
    if (!io)
        return ZCOM_E_FAIL;
    try {
        m_impl = std::make_shared<Impl>(*this, std::move(io));
    } catch (const std::bad_alloc&) {
        Error("create impl: oom.");
        return ZCOM_E_OUTOFMEMORY;
    }
    m_impl->SetLoginResultCallback([this](const LoginRequestResult* r) { OnLoginResult(r); });
    return ZCOM_S_OK;
}

void CMediaServer::FinalRelease()
{
    std::shared_ptr<Impl> impl;
    {
        std::lock_guard lock(ObjectMutex());
        impl = std::move(m_impl);
    }
    if (!impl)
        return;
    impl->SetLoginResultCallback({});
    impl->Logout();
}

bool CMediaServer::IsServerTypeSupported(int32_t type)
{
    return type == MEDIA_SERVER_TYPE_RECORDING;
}

ZRESULT CMediaServer::Login()
{
    Debug("Login()");
    std::lock_guard lock(ObjectMutex());
    if (!m_sid.empty()) {
        Warn("Already login (token length=%u)", static_cast<unsigned>(m_sid.size()));
        return ZCOM_S_OK;
    }
    if (!m_impl)
        return ZCOM_E_FAIL;
    m_impl->Login(m_info, m_connectionTimeoutMs);
    return ZCOM_S_FALSE;
}

void CMediaServer::Logout()
{
    Debug("Logout()");
    std::lock_guard lock(ObjectMutex());
    m_sid.clear();
    if (m_impl)
        m_impl->Logout();
}

ZRESULT CMediaServer::SetValue(int32_t id, const void* data, uint32_t size)
{
    if (id != MEDIA_SERVER_PROPERTY_CONNECTION_TIMEOUT)
        return ZCOM_E_NOTSUPPORTED;
    std::lock_guard lock(ObjectMutex());
    if (!data || size < sizeof(uint32_t))
        return ZCOM_E_INVALIDARG;
    std::memcpy(&m_connectionTimeoutMs, data, sizeof(uint32_t));
    Debug("set connection timeout %u", m_connectionTimeoutMs);
    return ZCOM_S_OK;
}

ZRESULT CMediaServer::GetValue(int32_t id, void* data, uint32_t size)
{
    if (id != MEDIA_SERVER_PROPERTY_CONNECTION_TIMEOUT)
        return ZCOM_E_NOTSUPPORTED;
    std::lock_guard lock(ObjectMutex());
    if (!data || size < sizeof(uint32_t))
        return ZCOM_E_INVALIDARG;
    std::memcpy(data, &m_connectionTimeoutMs, sizeof(uint32_t));
    return ZCOM_S_OK;
}

void CMediaServer::OnLoginResult(const LoginRequestResult* result)
{
    Debug("notify login result: 0x%08x %u (token length=%u)", static_cast<unsigned>(result->code), result->status,
          static_cast<unsigned>(result->sid.size()));
    {
        std::lock_guard lock(ObjectMutex());
        if (result->code < 0)
            m_sid.clear();
        else
            m_sid = result->sid;
    }
    LoginResultEventData data{};
    data.code = result->code;
    data.status = result->status;
    if (result->code >= 0)
        std::memcpy(data.token, result->sid.data(), std::min(result->sid.size(), sizeof data.token - 1));
    FireLoginResult(data);
}

ZPLAYER_REGISTER_CLASS(CLSID_MediaServer, &zcom_ext::CreateComObject<CMediaServer>);

} // namespace zplayer
