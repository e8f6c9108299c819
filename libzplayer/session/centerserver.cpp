/*
 * Keeps one login session with a Center server and reports its outcome as an event. CCenterServer
 * takes its object lock and hands the work to Impl, which dispatches it onto a strand. There a
 * coroutine sleeps on a timer, and other steps change the state or fulfil a promise and then wake
 * it by moving the timer's expiry. HTTP completions arrive on the request's own strand, so a copy
 * of the result is passed to Impl's strand before it is used. The token and the callback are
 * shared with other threads and have a mutex each.
 */
#include "session/centerserver.h"

#include "core/classtable.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/utils/text_utils.h"

#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <optional>

namespace zplayer {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {
CInstanceCounter g_centerCounter;
constexpr auto kCenterTuple = asio::as_tuple(asio::use_awaitable);
} // namespace

// Idle covers both a fresh object and a logged-in one whose loop sleeps until Logout(). Login
// leads to Idle on success and to Quit on failure. Logout() passes through Logout when a token is
// held and goes straight to Quit without one.
enum CenterServerState : int32_t { kCsIdle = 0, kCsLogin = 1, kCsLogout = 2, kCsQuit = 3 };

class CCenterServer::Impl : public std::enable_shared_from_this<Impl> {
public:
    using Callback = std::function<void(const http::RequestResult*)>;

    Impl(const CLogger1& log, std::shared_ptr<asio::io_context> io)
        : m_log(log), m_io(std::move(io)), m_callback([](const http::RequestResult*) {}),
          m_strand(asio::make_strand(*m_io)), m_timer(m_strand)
    {
    }

    // Written and read by the owner under its lock.
    uint32_t m_connectionTimeoutMs = 10000;
    MediaServerInfoBase m_record{};

    bool HasToken(size_t* length) const
    {
        std::lock_guard lock(m_tokenMutex);
        if (length)
            *length = m_token.size();
        return !m_token.empty();
    }

    // Record and time-out are captured by value, so later changes by the owner do not reach a
    // login under way. A queued login replaces an older queued one, runs after the current loop
    // has quit, and is dropped if the current login succeeds or Logout() is called.
    void Login(const MediaServerInfoBase& record, uint32_t timeoutMs)
    {
        auto self = shared_from_this();
        asio::dispatch(m_strand, [self, record, timeoutMs] {
            if (self->m_loopRunning) {
                self->m_log.Trace("login queued cuz login loop is running.");
                self->m_pendingLogin.emplace(record, timeoutMs);
                return;
            }
            self->m_loginRecord = record;
            self->m_loginTimeoutMs = timeoutMs;
            // Set before the spawn, so that a Login() dispatched before the coroutine body starts
            // is queued and does not start a second loop.
            self->m_loopRunning = true;
            asio::co_spawn(self->m_strand, self->RunLoginLoop(self), asio::detached);
        });
    }

    void Logout()
    {
        auto self = shared_from_this();
        asio::dispatch(m_strand, [self] {
            self->m_pendingLogin.reset();
            if (self->m_state != kCsLogout && self->m_state != kCsQuit)
                self->SwitchState(kCsLogout);
        });
    }

    // Waits while OnLoginState() runs the callback under the same mutex. When a call from another
    // thread returns, the old callback has ended and will not run again, which FinalRelease()
    // relies on.
    void SetLoginResultCallback(Callback callback)
    {
        std::lock_guard lock(m_callbackMutex);
        m_callback = callback ? std::move(callback) : Callback([](const http::RequestResult*) {});
    }

private:
    void ArmTimerAt(Clock::time_point t) { m_timer.expires_at(t); }
    // Moving the expiry ends a wait in progress with operation_aborted. If the loop is not
    // waiting, its next wait completes at once, so an early wake-up is not lost.
    void WakeLoop() { m_timer.expires_at(Clock::now()); }
    void DisarmTimer() { m_timer.expires_at(Clock::time_point::max()); }

    void SetToken(std::string token)
    {
        std::lock_guard lock(m_tokenMutex);
        m_token = std::move(token);
    }
    std::string Token() const
    {
        std::lock_guard lock(m_tokenMutex);
        return m_token;
    }

    // The self parameter lives in the coroutine frame and keeps Impl alive while the loop runs,
    // including the whole time logged in. A sleeping loop therefore needs Logout() to end.
    asio::awaitable<void> RunLoginLoop([[maybe_unused]] std::shared_ptr<Impl> self)
    {
        for (;;) {
            m_log.Trace("login loop is spawn.");
            ArmTimerAt(Clock::now() + std::chrono::milliseconds(m_loginTimeoutMs));
            m_state = kCsLogin;
            SendLoginRequest();
            while (m_state != kCsQuit) {
                auto [ec] = co_await m_timer.async_wait(kCenterTuple);
                // operation_aborted just means that the expiry was moved, the normal way to wake
                // the loop. Another error ends it in its current state.
                if (ec && ec != asio::error::operation_aborted) {
                    m_log.Error("timer: %s", FormatErrorCode(ec));
                    break;
                }
                if (m_state == kCsLogin)
                    OnLoginState();
                else if (m_state == kCsLogout)
                    OnLogoutState();
            }
            m_loginFuture = {};
            m_logoutFuture = {};
            DisarmTimer();
            m_log.Trace("login loop is finished.");
            // Nothing suspends between this test and the clearing of m_loopRunning, so a Login()
            // dispatched meanwhile runs afterwards, finds no loop and starts one.
            if (!m_pendingLogin || m_state != kCsQuit)
                break;
            m_loginRecord = m_pendingLogin->first;
            m_loginTimeoutMs = m_pendingLogin->second;
            m_pendingLogin.reset();
        }
        m_loopRunning = false;
    }

    void SendLoginRequest()
    {
        m_log.Trace("login request: %s", FormatServerInfo(m_loginRecord));
        auto promise = std::make_shared<std::promise<center::LoginRequestResult>>();
        m_loginFuture = promise->get_future();
        auto self = shared_from_this();
        auto request = center::BuildLoginRequest(
            [self, promise](http::RequestResult* result) { self->OnLoginRequestDone(result, promise); }, *m_io,
            m_loginRecord, m_loginTimeoutMs);
        if (!request) {
            // No Center record: nothing can be sent, so the login fails now.
            m_log.Error("login request: cannot be built cuz server info is not a usable center server.");
            center::LoginRequestResult failed;
            failed.code = ZCOM_E_FAIL;
            promise->set_value(failed);
            // The loop is not waiting yet. The expired timer completes its first wait at once, and
            // OnLoginState() finds the failure ready.
            WakeLoop();
            return;
        }
        m_loginRequest = request;
        request->Start();
    }

    // Runs on the request's strand. The reply is parsed into a separate value because the pointer
    // refers to the request's own member. The promise is fulfilled before the wake, so the loop
    // finds the future ready.
    void OnLoginRequestDone(http::RequestResult* result,
                            const std::shared_ptr<std::promise<center::LoginRequestResult>>& promise)
    {
        center::LoginRequestResult parsed = center::ParseLoginReply(*result);
        auto self = shared_from_this();
        asio::dispatch(m_strand, [self, promise, parsed = std::move(parsed)]() mutable {
            self->m_loginRequest.reset();
            promise->set_value(std::move(parsed));
            self->WakeLoop();
        });
    }

    // A wake without a result is taken as the deadline having passed. It only aborts the request,
    // whose completion then brings the loop back here with ZPLAYER_E_CONNECT_TIMEOUT as the
    // result, so success, failure and time-out share one path.
    void OnLoginState()
    {
        if (!m_loginFuture.valid())
            return;
        if (m_loginFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_log.Warn("login timeout: abort running login request");
            // Comes before Abort(), which may run the completion before it returns: that
            // completion's WakeLoop() must not be overwritten. Left expired, the timer would make
            // the loop spin.
            DisarmTimer();
            auto request = m_loginRequest.lock();
            m_loginRequest.reset();
            if (request)
                request->Abort(ZPLAYER_E_CONNECT_TIMEOUT);
            return;
        }
        center::LoginRequestResult result = m_loginFuture.get();
        m_loginFuture = {};
        const std::string text = fmt::format("login result: {} => {} {}", FormatServerInfo(m_loginRecord),
                                             FormatResultCode(result.code), result.status);
        SetToken({});
        CenterServerState next;
        if (result.code < 0) {
            if (result.status == 200)
                m_log.Error("%s\n%s", text, result.body);
            else
                m_log.Error(text);
            next = kCsQuit;
        } else {
            m_log.Trace("%s\n%s", text, result.body);
            // Type "Bearer" and access token "abc" are stored as "Bearer abc", the value later
            // passed to BuildLogoutRequest().
            SetToken(fmt::format("{} {}", result.token_type, result.access_token));
            m_pendingLogin.reset(); // logged in: a queued login has nothing left to do
            next = kCsIdle;
        }
        // Settled before the callback runs: a Logout() made inside the callback may take effect
        // within that call, and its new state would otherwise be overwritten here.
        SwitchState(next);
        std::lock_guard lock(m_callbackMutex);
        const Callback callback = m_callback; // the callback may replace itself
        callback(&result);
    }

    void SwitchState(CenterServerState state)
    {
        switch (state) {
        case kCsIdle:
            m_log.Trace("switch to idle state");
            m_state = kCsIdle;
            DisarmTimer();
            break;
        case kCsLogout:
            m_log.Trace("switch to logout state");
            // With the future dropped, a login cut off by Logout() reports nothing to the
            // callback, though its request still completes.
            m_loginFuture = {};
            if (auto request = m_loginRequest.lock()) {
                m_log.Trace("abort login request cuz logout.");
                m_loginRequest.reset();
                request->Abort(ZCOM_E_ABORT);
            }
            if (HasToken(nullptr)) {
                m_log.Trace("token is not empty, has to send logout request.");
                m_state = kCsLogout;
                WakeLoop();
                break;
            }
            m_log.Trace("token is empty, switch to quit.");
            [[fallthrough]];
        case kCsQuit:
            m_log.Trace("switch to quit state");
            m_state = kCsQuit;
            WakeLoop();
            break;
        default: break;
        }
    }

    // The first turn finds no future and sends the request; a later one finds the result and
    // quits. The completion of an aborted login can wake the loop in between, and that turn just
    // goes back to waiting.
    void OnLogoutState()
    {
        if (!m_logoutFuture.valid()) {
            m_log.Trace("no logout result, send logout request.");
            auto promise = std::make_shared<std::promise<http::RequestResult>>();
            m_logoutFuture = promise->get_future();
            // WakeLoop() left the timer expired, so without this the loop would spin until the
            // reply comes. It has to precede the wake below, which it would undo.
            DisarmTimer();
            auto self = shared_from_this();
            auto request = center::BuildLogoutRequest(
                [self, promise](http::RequestResult* result) { self->OnLogoutRequestDone(result, promise); }, *m_io,
                m_loginRecord, Token());
            if (!request) {
                http::RequestResult failed;
                failed.code = ZCOM_E_FAIL;
                promise->set_value(failed);
                WakeLoop();
                return;
            }
            request->Start();
            return;
        }
        if (m_logoutFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_log.Trace("logout result is not ready. keep waiting.");
            return;
        }
        m_log.Trace("logout result is ready, clean auth info and switch to quit state.");
        const http::RequestResult result = m_logoutFuture.get();
        m_logoutFuture = {};
        const std::string text = fmt::format("logout result: {} => {} {}", FormatServerInfo(m_loginRecord),
                                             FormatResultCode(result.code), result.status);
        if (result.code < 0)
            m_log.Error(text);
        else
            m_log.Trace(text);
        // The token goes even when the logout request failed, so a new Login() is not turned away
        // as already logged in.
        SetToken({});
        SwitchState(kCsQuit);
    }

    void OnLogoutRequestDone(http::RequestResult* result,
                             const std::shared_ptr<std::promise<http::RequestResult>>& promise)
    {
        http::RequestResult copy = *result;
        auto self = shared_from_this();
        asio::dispatch(m_strand, [self, promise, copy = std::move(copy)]() mutable {
            self->m_loginFuture = {};
            promise->set_value(std::move(copy));
            self->WakeLoop();
        });
    }

    CLogger1 m_log;
    std::shared_ptr<asio::io_context> m_io;
    mutable std::mutex m_tokenMutex; // the owner's Login() reads the token on its own thread
    std::string m_token;
    // Recursive because the callback runs with it held and may call SetLoginResultCallback() on
    // the same thread.
    std::recursive_mutex m_callbackMutex;
    Callback m_callback;
    asio::strand<asio::io_context::executor_type> m_strand;
    asio::steady_timer m_timer;
    CenterServerState m_state = kCsIdle;
    // Weak, since the request's callback holds Impl. A started request keeps itself alive through
    // its coroutines.
    std::weak_ptr<http::IRequest> m_loginRequest;
    std::future<center::LoginRequestResult> m_loginFuture;
    std::future<http::RequestResult> m_logoutFuture;
    // The loop's own copies, taken when a login starts.
    MediaServerInfoBase m_loginRecord{};
    uint32_t m_loginTimeoutMs = 10000;
    bool m_loopRunning = false;
    std::optional<std::pair<MediaServerInfoBase, uint32_t>> m_pendingLogin;
};

CCenterServer::CCenterServer() : CLogger1("cs", g_centerCounter.Next())
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CCenterServer::~CCenterServer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
    ReleaseSink();
}

ZRESULT CCenterServer::FinalConstruct()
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
    m_impl->SetLoginResultCallback([this](const http::RequestResult* r) { OnLoginResult(r); });
    return ZCOM_S_OK;
}

// Impl is moved out under the lock but used without it: removing the callback waits for a running
// one, and a listener in it that calls Login() or Logout() needs this lock. The callback holds a
// bare this, so it is removed before the logout, which may finish after this object is gone.
void CCenterServer::FinalRelease()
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

bool CCenterServer::IsServerTypeSupported(int32_t type)
{
    return type == MEDIA_SERVER_TYPE_CENTER;
}

// Takes no lock itself. m_record is kept under the owner's lock, so the caller must hold
// ObjectMutex().
void CCenterServer::StoreServerInfo(const MediaServerInfoBase& info)
{
    if (m_impl)
        m_impl->m_record = info;
}

void CCenterServer::LoadServerInfo(MediaServerInfoBase& info) const
{
    info = m_impl ? m_impl->m_record : MediaServerInfoBase{};
}

// ZCOM_S_OK means a token is already held and no event follows. ZCOM_S_FALSE means a login was
// started or queued.
ZRESULT CCenterServer::Login()
{
    Debug("Login()");
    std::lock_guard lock(ObjectMutex());
    if (!m_impl)
        return ZCOM_E_FAIL;
    size_t length = 0;
    if (m_impl->HasToken(&length)) {
        Warn("Already login (token length=%u)", static_cast<unsigned>(length));
        return ZCOM_S_OK;
    }
    m_impl->Login(m_impl->m_record, m_impl->m_connectionTimeoutMs);
    return ZCOM_S_FALSE;
}

void CCenterServer::Logout()
{
    Debug("Logout()");
    std::lock_guard lock(ObjectMutex());
    if (m_impl)
        m_impl->Logout();
}

// A larger buffer is accepted and its first four bytes are used. The new value applies from the
// next Login(), not to one already running.
ZRESULT CCenterServer::SetValue(int32_t id, const void* data, uint32_t size)
{
    ZRESULT r = ZCOM_E_NOTSUPPORTED;
    if (id == MEDIA_SERVER_PROPERTY_CONNECTION_TIMEOUT) {
        if (!data || size < sizeof(uint32_t)) {
            r = ZCOM_E_INVALIDARG;
        } else {
            uint32_t value = 0;
            std::memcpy(&value, data, sizeof value);
            std::lock_guard lock(ObjectMutex());
            Debug("set connection timeout %u", value);
            if (m_impl)
                m_impl->m_connectionTimeoutMs = value;
            return ZCOM_S_OK;
        }
    }
    Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<unsigned>(r));
    return r;
}

ZRESULT CCenterServer::GetValue(int32_t id, void* data, uint32_t size)
{
    if (id != MEDIA_SERVER_PROPERTY_CONNECTION_TIMEOUT)
        return ZCOM_E_NOTSUPPORTED;
    std::lock_guard lock(ObjectMutex());
    if (!data || size < sizeof(uint32_t))
        return ZCOM_E_INVALIDARG;
    const uint32_t value = m_impl ? m_impl->m_connectionTimeoutMs : 10000;
    std::memcpy(data, &value, sizeof value);
    return ZCOM_S_OK;
}

void CCenterServer::OnLoginResult(const http::RequestResult* base)
{
    // The cast holds because OnLoginState() passes a LoginRequestResult to the callback.
    const auto* result = static_cast<const center::LoginRequestResult*>(base);
    Debug("notify login result: 0x%08x %u %s (access token length=%u)", static_cast<unsigned>(result->code),
          result->status, result->token_type, static_cast<unsigned>(result->access_token.size()));
    // Zeroed, and the copy below leaves the last byte alone, so the token is NUL-terminated. A
    // longer token is cut, and a failed login leaves it empty.
    LoginResultEventData data{};
    data.code = result->code;
    data.status = result->status;
    if (result->code >= 0) {
        const std::string token = fmt::format("{} {}", result->token_type, result->access_token);
        std::memcpy(data.token, token.data(), std::min(token.size(), sizeof data.token - 1));
    }
    FireLoginResult(data);
}

ZPLAYER_REGISTER_CLASS(CLSID_CenterServer, &zcom_ext::CreateComObject<CCenterServer>);

} // namespace zplayer
