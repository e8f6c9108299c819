/*
 * Keeps the client side of one server connection: a REST settings template that is copied for a
 * request, an optional notice source living on a shared low-priority thread, and a gate through
 * which connection events reach the owner's sink. Connect builds the template and, when asked, the
 * source; SetNotify then has to supply a sink before SetServerTypeAndStart will start the notices.
 * Requests take a copy of the template and enter a registry, through which another thread can flag
 * them for cancelling. Shutting down needs Detach and Disconnect before the agent is released,
 * because the destructor does neither. Session, overrides and logs can change while requests run,
 * so they are copied out under their own mutexes before use.
 */
#include "cardunagent.h"

#include "ardunagentresult.h"
#include "cardunwssource.h"
#include "clogdumper.h"
#include "videoplayer/threadhandoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <mutex>

#include <unistd.h>

using namespace ArdunAgentResult;

namespace {

// Serialises CurlGlobalInit and CurlGlobalCleanup. The state is a flag and not a count, so one
// cleanup undoes several inits.
std::mutex g_curlMutex;
bool g_curlInitialised = false;

// Guards the creation of the shared thread, so two agents connecting at once get the same one.
std::mutex g_threadMutex;
QThread* g_notificationThread = nullptr;

// In milliseconds and shared by the whole process. Detach reads it once on entry, so a change
// affects later calls and not a wait already under way.
std::atomic<long long> g_detachTimeoutMs{30000};

// The path prefix Connect starts with. It differs from startPrefix for two types: 5 falls to the
// default here, and 6 has a prefix of its own. Keep the two tables separate.
const char* connectPrefix(int32_t type)
{
    switch (type) {
    case 7: return "/orvcenter";
    case 2:
    case 3: return "/dirododa";
    case 6: return "/zuzavoruru";
    case 4: return "/orvsurveillance";
    default: return "/orvpro";
    }
}

// The prefix SetServerTypeAndStart writes into the live template. Here type 5 shares the prefix of
// type 4, and type 6 takes the default. m_pathPrefix keeps the value from connectPrefix.
const char* startPrefix(int32_t type)
{
    switch (type) {
    case 7: return "/orvcenter";
    case 2:
    case 3: return "/dirododa";
    case 4:
    case 5: return "/orvsurveillance";
    default: return "/orvpro";
    }
}

std::string logName(const char* kind, int32_t type, const std::string& host)
{
    std::string name = (type == 7 ? std::string("center_") : std::string()) + kind + host;
    std::replace(name.begin(), name.end(), '.', '_');
    std::replace(name.begin(), name.end(), ':', '_');
    return name;
}

bool readVersion(const std::string& text, int& sum)
{
    int parts[3];
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = text.find('.', pos);
        const std::string piece = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // The limit of six digits keeps std::stoi from throwing and the sum within int: three
        // parts of 999999 add up to 1109998890.
        if (piece.empty() || piece.size() > 6 || !std::all_of(piece.begin(), piece.end(), ::isdigit))
            return false;
        parts[i] = std::stoi(piece);
        // Only the third part may end the text, so "2.0" is refused here at its second part.
        if (i < 2 && end == std::string::npos)
            return false;
        // After the last part pos equals the text's size, which substr still accepts. A trailing
        // dot, as in "2.0.", therefore yields an empty third piece and is refused.
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    sum = parts[0] * 1000 + parts[1] * 100 + parts[2] * 10;
    return true;
}

} // namespace

// The caller owns the result and gives it back through ReleaseArdunAgent. Null strings are refused
// here because the constructor builds std::string objects from them; empty strings are accepted.
IArdunAgent* CreateArdunAgent(int32_t serverType, const char* host, int32_t port, const char* session, bool useSsl,
                              const char* userName, const char* password, int32_t authType, const char* refreshToken,
                              const char* clientId)
{
    if (!host || !session || !userName || !password || !refreshToken || !clientId)
        return nullptr;
    return new CArdunAgent(serverType, host, port, session, useSsl, userName, password, authType, refreshToken,
                           clientId);
}

// Deletes the agent and clears the caller's pointer. A null argument is ignored, and a pointer
// that is already null passes through the cast without a delete, so a repeated call does nothing.
void ReleaseArdunAgent(IArdunAgent** agent)
{
    if (!agent)
        return;
    if (auto* a = dynamic_cast<CArdunAgent*>(*agent))
        delete a;
    *agent = nullptr;
}

// Stores the settings without touching the network. The port is kept several times on purpose:
// m_port follows an HTTP override, m_initialPort stays for the notice source, and m_savedPorts is
// what m_port and m_portCopy return to when the override ends.
CArdunAgent::CArdunAgent(int32_t serverType, const char* host, int32_t port, const char* session, bool useSsl,
                         const char* userName, const char* password, int32_t authType, const char* refreshToken,
                         const char* clientId)
    : m_serverType(serverType), m_host(host), m_session(session), m_refreshToken(refreshToken), m_clientId(clientId),
      m_port(port), m_portCopy(port), m_initialPort(port), m_userName(userName), m_password(password), m_useSsl(useSsl),
      m_authType(authType), m_savedPorts{port, port}
{
}

// Stops no source and waits for no callback or request. Detach must have returned 0 and Disconnect
// must have run, with the agent's requests finished, before this is reached.
CArdunAgent::~CArdunAgent() = default;

void CArdunAgent::CurlGlobalInit()
{
    std::lock_guard<std::mutex> lock(g_curlMutex);
    if (!g_curlInitialised) {
        curl_global_init(CURL_GLOBAL_ALL);
        g_curlInitialised = true;
    }
}

// Call it once no thread uses libcurl any more, since the library's global state goes away for the
// whole process, whichever agent asked for it.
void CArdunAgent::CurlGlobalCleanup()
{
    std::lock_guard<std::mutex> lock(g_curlMutex);
    if (g_curlInitialised) {
        curl_global_cleanup();
        g_curlInitialised = false;
    }
}

void CArdunAgent::SetDetachTimeout(std::chrono::milliseconds timeout)
{
    g_detachTimeoutMs = timeout.count();
}

QThread* CArdunAgent::NotificationThread()
{
    std::lock_guard<std::mutex> lock(g_threadMutex);
    if (!g_notificationThread) {
        // Shared by every agent of the process and never deleted by them.
        g_notificationThread = new QThread;
        g_notificationThread->setObjectName(QStringLiteral("ArdunWS"));
        // Ends the thread's event loop when the application quits. The connection is made just
        // once, at creation, so the QCoreApplication has to exist before the first call for this
        // to take effect.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, g_notificationThread, &QThread::quit);
        g_notificationThread->start(QThread::LowPriority);
    }
    return g_notificationThread;
}

// Fills the template in place from the override, if one is on, or else from the agent's own
// address. The settings are first copied under m_overrideMutex and applied afterwards under
// m_templateMutex, so the two locks are not nested. User name and password are the same in both
// cases.
uint32_t CArdunAgent::initTemplate(const CRestTXRX::ConnectInfoPtr& templ)
{
    std::string prefix, host;
    int32_t port;
    bool ssl;
    std::shared_ptr<ArdunAgentData::ProxyConfig> proxy;
    {
        std::lock_guard<std::mutex> lock(m_overrideMutex);
        proxy = m_proxyConfig;
        if (m_overrideOn) {
            prefix = m_overridePrefix;
            host = m_overrideHost;
            port = m_overridePort;
            ssl = m_overrideSsl;
        } else {
            prefix = m_pathPrefix;
            host = m_host;
            port = m_port.load();
            ssl = m_useSsl;
        }
    }
    int32_t r;
    {
        // Clones made meanwhile see either the old or the new settings.
        std::lock_guard<std::mutex> lock(m_templateMutex);
        r = CRestTXRX::InitConnectInfo(templ, prefix.c_str(), m_userName.c_str(), m_password.c_str(), host.c_str(), ssl,
                                       static_cast<uint32_t>(port), 90, proxy);
    }
    // This one code is reported separately as a missing curl handle; other non-zero results become
    // kConnectSetupFailed.
    if (r == -12)
        return kNoCurlHandle;
    return r == 0 ? 0 : kConnectSetupFailed;
}

// Prepares the REST template and, if bit 2 of flags is set, the notice source as well. With flags
// 0 the agent can do REST requests but has no source, so SetServerTypeAndStart then answers
// kDetachedOrNoSource. Call Disconnect before connecting again with bit 2, since the source
// pointer is overwritten.
uint32_t CArdunAgent::Connect(int32_t flags)
{
    m_connectFlags = flags;
    auto templ = std::make_shared<CRestTXRX::CRestConnectInfo>();
    {
        std::lock_guard<std::mutex> lock(m_templateMutex);
        m_connectTemplate = templ;
    }
    if (!templ)
        return kNoTemplate;
    std::shared_ptr<ArdunAgentData::ProxyConfig> proxy;
    {
        std::lock_guard<std::mutex> lock(m_overrideMutex);
        // Has to be set before initTemplate, which reads m_pathPrefix.
        m_pathPrefix = connectPrefix(m_serverType);
        proxy = m_proxyConfig;
    }
    if (const uint32_t r = initTemplate(templ))
        return r;
    if (!(flags & 2))
        return 0;

    auto* source = new (std::nothrow) CArdunWSSource(nullptr);
    if (!source)
        return kSourceCreateFailed;
    // Stored before SetNotify is tried, so that after a failure there Disconnect still finds the
    // source and disposes of it.
    m_dataSource = source;
    source->SetProxyConfig(proxy);
    if (const uint32_t r = source->SetNotify(this))
        return r;
    // Comes last because Qt lets an object be moved only from the thread it currently lives in.
    // From here on its queued events run on the notification thread.
    source->moveToThread(NotificationThread());
    return 0;
}

// Flags running requests first, then drops the template so that new ones get no connection, and
// finally retires the source. It does not wait for the requests: they hold their own connections
// and end when they notice the flag.
uint32_t CArdunAgent::Disconnect()
{
    AbortAllRunningRequests();
    {
        std::lock_guard<std::mutex> lock(m_templateMutex);
        m_connectTemplate.reset();
    }
    // The exchange hands the source to one caller only, so a repeated or simultaneous Disconnect
    // cannot stop or delete it twice.
    if (CArdunWSSource* source = m_dataSource.exchange(nullptr)) {
        source->Stop();
        // A message being handled on the notification thread may still be
        // inside this agent; let it leave before the owner releases us.
        if (!source->waitIdle(5000))
            qWarning() << "ArdunAgent disconnect: notification callback still running";
        // Deleted on its own thread; the carrier orders this thread's Stop
        // before it (Qt's queued hand-off is invisible to a thread checker).
        videoplayer::postTo(source, [source] { source->deleteLater(); });
    }
    return 0;
}

// Starts the notice connection. It needs a sink from SetNotify, no Detach since then, and a source
// from Connect; otherwise it returns kDetachedOrNoSource before changing anything. A negative
// serverType keeps the current type and prefix.
uint32_t CArdunAgent::SetServerTypeAndStart(int32_t serverType)
{
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (!m_notify || m_detached || !m_dataSource)
            return kDetachedOrNoSource;
    }
    if (!(m_connectFlags & 2))
        return 0;
    if (serverType >= 0) {
        m_serverType = serverType;
        std::lock_guard<std::mutex> lock(m_templateMutex);
        if (m_connectTemplate)
            m_connectTemplate->pathPrefix = startPrefix(serverType);
    }
    // Loaded afresh because Disconnect may have taken the source away since the check above.
    CArdunWSSource* source = m_dataSource.load();
    if (!source)
        return kDetachedOrNoSource;
    // Uses the original host and m_initialPort, so SetHttpOverride does not redirect the notice
    // connection.
    if (const uint32_t r = source->SetServer(m_serverType, m_host.c_str(), m_initialPort, m_useSsl))
        return r;
    if (const uint32_t r = source->Start())
        return r;
    return source->SetNotify(this);
}

// An agent connected without bit 2 has no notices to stop, which counts as success.
uint32_t CArdunAgent::StopWS()
{
    if (!(m_connectFlags & 2))
        return 0;
    CArdunWSSource* source = m_dataSource.load();
    if (!source)
        return kDetachedOrNoSource;
    return source->Stop();
}

uint32_t CArdunAgent::RestartWS()
{
    CArdunWSSource* source = m_dataSource.load();
    if (!source)
        return kDetachedOrNoSource;
    // A stopped source forgot its sink; a restart asked by the owner wants
    // the notices again.
    source->SetNotify(this);
    return source->Restart();
}

void CArdunAgent::SetAuthType(int32_t authType)
{
    m_authType = authType;
}

// Stores a plain pointer, so the sink must stay alive until Detach has returned 0. Setting a sink
// also reopens the gate after an earlier Detach.
uint32_t CArdunAgent::SetNotify(IArdunAgentNotify* sink)
{
    if (!sink)
        return kNullArgument;
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_notify = sink;
    m_detached = false;
    return 0;
}

// Runs one callback into the sink and counts the calling thread as inside meanwhile, which is what
// Detach waits on. The mutex is released during the call, so the sink may call SetNotify or Detach
// itself. The count drops on a normal return, so the call must not throw.
int32_t CArdunAgent::gate(const std::function<int32_t(IArdunAgentNotify*)>& call)
{
    IArdunAgentNotify* sink;
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        if (m_detached || !m_notify)
            return static_cast<int32_t>(kDetachedOrNoSource);
        // Counts per thread because a callback can lead to another on the same thread: the count
        // then goes 1, 2, 1, 0.
        ++m_runningCallbacks[self];
        sink = m_notify;
    }
    const int32_t result = call(sink);
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        auto it = m_runningCallbacks.find(self);
        // The entry goes at zero because Detach takes the presence of an entry to mean that its
        // thread is inside a callback.
        if (it != m_runningCallbacks.end() && --it->second <= 0)
            m_runningCallbacks.erase(it);
    }
    m_callbackDone.notify_all();
    return result;
}

// Closes the gate and waits until no other thread is inside a callback. The calling thread is left
// out, since waiting for its own callback to return would last until the deadline. On a timeout
// the gate stays closed, but the sink pointer is kept and the agent must not be deleted.
uint32_t CArdunAgent::Detach()
{
    std::unique_lock<std::mutex> lock(m_callbackMutex);
    // Set before waiting, so that no new callback can enter and prolong the wait.
    m_detached = true;
    const std::thread::id self = std::this_thread::get_id();
    if (m_runningCallbacks.count(self))
        qDebug() << "ArdunAgent detach from inside its own callback";
    auto othersInside = [this, self] {
        for (const auto& [id, count] : m_runningCallbacks) {
            if (id != self && count > 0)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_detachTimeoutMs.load());
    while (othersInside()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            const std::size_t n = m_runningCallbacks.size() - (m_runningCallbacks.count(self) ? 1 : 0);
            qCritical().noquote() << "ArdunAgent detach gave up with" << n
                                  << "running callback thread(s); the agent must not be released";
            return kDetachTimedOut;
        }
        // Waits in slices of five seconds so that a long wait shows up in the log. With the
        // default 30 seconds and a stuck callback, warnings come after about 5, 10, 15, 20 and 25
        // seconds; the last slice ends at the deadline and leads to the critical message instead.
        const auto slice = std::min(deadline, now + std::chrono::seconds(5));
        if (m_callbackDone.wait_until(lock, slice) == std::cv_status::timeout && othersInside() && slice < deadline) {
            const std::size_t n = m_runningCallbacks.size() - (m_runningCallbacks.count(self) ? 1 : 0);
            qWarning().noquote() << "ArdunAgent detach still waiting for" << n << "running callback thread(s)";
        }
    }
    m_notify = nullptr;
    return 0;
}

// Redirects REST requests to another address, or returns to the agent's own when host is empty.
// Connections already copied from the template keep the address they have.
void CArdunAgent::SetHttpOverride(const std::string& host, int32_t port, bool useSsl, const std::string& prefix)
{
    {
        std::lock_guard<std::mutex> lock(m_overrideMutex);
        if (!host.empty()) {
            m_overrideOn = true;
            m_overrideHost = host;
            m_overridePort = port;
            m_overrideSsl = useSsl;
            m_overridePrefix = prefix;
        } else {
            m_overrideOn = false;
            m_overrideHost.clear();
            m_overridePrefix.clear();
            m_overridePort = 0;
            m_overrideSsl = false;
        }
        // The saved ports are written in the constructor alone, so stacked overrides do not lose
        // them: port 5000 overridden with 8080 and then 9090 goes back to 5000. The flag leaves
        // the ports alone when an empty host arrives with no override applied.
        if (!host.empty()) {
            m_port.exchange(port);
            m_portCopy.exchange(port);
            m_overridePortApplied = true;
        } else if (m_overridePortApplied) {
            m_port.exchange(m_savedPorts[0]);
            m_portCopy.exchange(m_savedPorts[1]);
            m_overridePortApplied = false;
        }
    }
    CRestTXRX::ConnectInfoPtr templ;
    {
        std::lock_guard<std::mutex> lock(m_templateMutex);
        templ = m_connectTemplate;
    }
    // Before Connect there is no template to refresh; Connect picks up the stored override through
    // initTemplate.
    if (templ)
        initTemplate(templ);
}

uint32_t CArdunAgent::UpdateSession(std::string session)
{
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_session = session;
    }
    // Both logs mask the raw and the percent-encoded form. The masks are set
    // outside m_logMutex (each log guards its own); a session replaced again
    // meanwhile is set once more, so the last one always wins.
    for (;;) {
        std::shared_ptr<CLogDumper> logs[2];
        {
            // The copied pointers keep both logs alive below even if DisableLog drops them in the
            // meantime.
            std::lock_guard<std::mutex> lock(m_logMutex);
            logs[0] = m_wsLog;
            logs[1] = m_httpLog;
        }
        for (const auto& log : logs)
            if (log)
                log->SetMaskText(session.c_str());
        std::string now = Session();
        if (now == session)
            return 0;
        session = std::move(now);
    }
}

std::shared_ptr<CLogDumper> CArdunAgent::HttpLog() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_httpLog;
}

std::shared_ptr<CLogDumper> CArdunAgent::WsLog() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_wsLog;
}

// Returns a copy, since UpdateSession may replace the string as soon as the lock is released.
std::string CArdunAgent::Session() const
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_session;
}

std::string CArdunAgent::RefreshToken() const
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_refreshToken;
}

std::string CArdunAgent::PathPrefix() const
{
    std::lock_guard<std::mutex> lock(m_overrideMutex);
    return m_pathPrefix;
}

// The prefix new connections are copied with. It can differ from PathPrefix after
// SetServerTypeAndStart or while an HTTP override is on, and is empty without a template.
std::string CArdunAgent::TemplatePathPrefix() const
{
    std::lock_guard<std::mutex> lock(m_templateMutex);
    return m_connectTemplate ? m_connectTemplate->pathPrefix : std::string();
}

// Fills the session, token, authentication type and local address into the caller's own request
// object, then sends it as text. The object is therefore changed even if building or sending
// fails.
uint32_t CArdunAgent::SendNoticeRequest(std::shared_ptr<ArdunAgentData::NoticeReason::NoticeReasonBase> request)
{
    CArdunWSSource* source = m_dataSource.load();
    if (!source)
        return kDetachedOrNoSource;
    if (!request)
        return kNoticeNoText;
    const std::string session = Session();
    request->sid = session;
    const int32_t t = m_serverType;
    // Types 1, 3, 5 and 7 send the session as the token too; the others send an empty one.
    request->token = (t == 1 || t == 3 || t == 5 || t == 7) ? session : std::string();
    request->zsauth_type = m_authType.load();
    request->client_ip = source->localAddress();
    std::string text;
    if (const uint32_t r = ArdunAgentData::NoticeReason::BuildNoticeRequest(request, text))
        return r;
    return source->Send(text.c_str());
}

// Picks the query form from server type, authentication type and the version gate. For type 0 and
// session "abc", authentication type 3 gives "zsauth_token=abc&zsauth_type=3"; otherwise an open
// gate gives "zsauth_token=abc&zsauth_type=0" and a closed one "sid=abc".
std::string CArdunAgent::MakeAuthQuery() const
{
    const std::string c = CRestTXRX::UrlEncode(Session());
    const int32_t t = m_serverType;
    const bool token = m_authType.load() == 3;
    const bool fresh = m_newAuthQuery.load();
    // Type 7 is decided first, so authentication type 3 makes no difference to it.
    if (t == 7)
        return fresh ? "zsauth_token=" + c + "&zsauth_type=1" : "orvcenter_token=" + c;
    if (t == 1 || t == 3 || t == 5)
        return "zsauth_token=" + c + (token ? "&zsauth_type=3" : "&zsauth_type=1");
    if (t == 0 || t == 2 || t == 6) {
        if (token)
            return "zsauth_token=" + c + "&zsauth_type=3";
        return fresh ? "zsauth_token=" + c + "&zsauth_type=0" : "sid=" + c;
    }
    if (t == 4 && token)
        return "zsauth_token=" + c + "&zsauth_type=3";
    // Reached by type 4 without authentication type 3 and by unlisted types. With the gate open
    // the session is sent under both names.
    return fresh ? "sid=" + c + "&zsauth_token=" + c + "&zsauth_type=0" : "sid=" + c;
}

bool CArdunAgent::VersionPasses(int32_t serverType, const std::string& version)
{
    const char* minimum;
    switch (serverType) {
    case 0:
    case 1:
    case 7: minimum = "2.0.9.0"; break;
    case 2:
    case 3: minimum = "1.0.0.0"; break;
    case 4:
    case 5: return true;
    default: return false;
    }
    int have = 0, need = 0;
    if (!readVersion(version, have) || !readVersion(minimum, need))
        return false;
    return have >= need;
}

// Judges by the server type held at this moment. SetServerTypeAndStart does not repeat the check
// when it changes the type.
void CArdunAgent::applyVersionGate(const std::string& version)
{
    m_newAuthQuery = false;
    m_newAuthQuery = VersionPasses(m_serverType, version);
}

namespace {

// The operating system's id of the calling thread: unique among live threads.
uint32_t currentThreadId()
{
    return static_cast<uint32_t>(::gettid());
}

} // namespace

// Notes the calling thread beside the connection, so the matching unregister has to run on the
// same thread.
bool CArdunAgent::RegisterRunningRequest(int32_t requestId, const CRestTXRX::ConnectInfoPtr& connection)
{
    std::lock_guard<std::mutex> lock(m_runningRequestsMutex);
    m_runningRequests.emplace(requestId, RunningRequestEntry{currentThreadId(), connection});
    return true;
}

// Removes one entry that this thread registered under the id. If two threads both use id 7, each
// takes out its own and leaves the other's request cancellable. Returns 1 when an entry was
// removed and 0 when none matched.
int32_t CArdunAgent::UnregisterRunningRequest(int32_t requestId)
{
    std::lock_guard<std::mutex> lock(m_runningRequestsMutex);
    const uint32_t self = currentThreadId();
    auto range = m_runningRequests.equal_range(requestId);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.threadId == self) {
            m_runningRequests.erase(it);
            return 1;
        }
    }
    return 0;
}

// Flags the matching requests and returns how many there were, which CancelRequest turns into its
// answer. The entries stay until their operations unregister.
int32_t CArdunAgent::AbortRunningRequests(int32_t requestId)
{
    std::lock_guard<std::mutex> lock(m_runningRequestsMutex);
    int32_t n = 0;
    auto range = m_runningRequests.equal_range(requestId);
    for (auto it = range.first; it != range.second; ++it, ++n)
        CRestTXRX::SetCancel(it->second.connection, true);
    return n;
}

// Reaches the requests registered at this moment; one registered later starts unaffected.
void CArdunAgent::AbortAllRunningRequests()
{
    std::lock_guard<std::mutex> lock(m_runningRequestsMutex);
    for (auto& [id, entry] : m_runningRequests)
        CRestTXRX::SetCancel(entry.connection, true);
}

std::size_t CArdunAgent::RunningRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_runningRequestsMutex);
    return m_runningRequests.size();
}

// The id -1 stands for all running requests and succeeds even if there are none, so do not give it
// to a single request. Another id with nothing running returns kNoSuchRequest.
uint32_t CArdunAgent::CancelRequest(int32_t requestId)
{
    if (requestId == -1) {
        AbortAllRunningRequests();
        return 0;
    }
    return AbortRunningRequests(requestId) > 0 ? 0 : kNoSuchRequest;
}

uint32_t CArdunAgent::PtzActionWord(int32_t command, std::string& word)
{
    // A word's position is its command number: 4 is "up_left", 8 is "zoom_in", 13 is "auto_focus".
    // Reordering the list would change what existing commands do; 14 is the first number refused.
    static const char* const words[] = {"up",        "down",       "left",     "right",    "up_left",
                                        "up_right",  "down_left",  "down_right", "zoom_in", "zoom_out",
                                        "focus_far", "focus_near", "home",     "auto_focus"};
    if (command < 0 || command >= int32_t(std::size(words))) {
        word.clear();
        return kPtzNoActionWord;
    }
    word = words[command];
    return 0;
}

// No lock is held while another is taken: the session, the template and the
// source are each read or changed under their own, the logs are opened
// without any, and the outcome is stored under m_logMutex at the end.
uint32_t CArdunAgent::EnableLog(bool noticeLog, bool httpLog, const std::wstring& folder, bool force)
{
    // These types get no log unless forced, and the answer is still 0, so success does not prove
    // that a file was opened.
    const int32_t t = m_serverType;
    if ((t == 1 || t == 3 || t == 5) && !force)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        // While logging is on, a further call changes nothing, even with another folder or other
        // choices. DisableLog has to come first.
        if (m_logEnabled)
            return 0;
    }
    CArdunWSSource* source = m_dataSource.load();
    CRestTXRX::ConnectInfoPtr templ;
    {
        std::lock_guard<std::mutex> lock(m_templateMutex);
        templ = m_connectTemplate;
    }
    // Checked before a file is opened, so a call that cannot succeed leaves no empty log behind.
    if ((noticeLog && !source) || (httpLog && !templ))
        return kLogNoSourceOrTemplate;
    std::shared_ptr<CLogDumper> wsLog, httpLogFile;
    if (noticeLog) {
        wsLog = std::make_shared<CLogDumper>();
        if (const uint32_t r = wsLog->open(folder, logName("ws_", t, m_host).c_str()))
            return r;
    }
    if (httpLog) {
        httpLogFile = std::make_shared<CLogDumper>();
        if (const uint32_t r = httpLogFile->open(folder, logName("http_", t, m_host).c_str()))
            return r;
    }
    // The session mask is set before the logs are handed over, so it is in place before the source
    // or a connection can write through them.
    const std::string session = Session();
    for (const auto& log : {wsLog, httpLogFile})
        if (log)
            log->SetMaskText(session.c_str());
    // Handed over both or neither: a log that opened is released again when
    // the other cannot be handed over, so that a later call starts afresh.
    if (wsLog && !source->AttachLogDumper(wsLog))
        return kLogHandOver;
    if (httpLogFile) {
        bool attached;
        {
            // Connections are copied from the template under this lock, so a copy is made either
            // before the log is attached or after it.
            std::lock_guard<std::mutex> lock(m_templateMutex);
            attached = CRestTXRX::AttachLog(templ, httpLogFile);
        }
        if (!attached) {
            if (wsLog)
                source->DetachLogDumper();
            return kLogHandOver;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_wsLog = wsLog;
        m_httpLog = httpLogFile;
        m_logEnabled = true;
    }
    // A session taken over while the logs opened is masked in them as well.
    const std::string now = Session();
    if (now != session)
        for (const auto& log : {wsLog, httpLogFile})
            if (log)
                log->SetMaskText(now.c_str());
    return 0;
}

// Carries on after a failed release, so both sides are tried and the agent's own log state is
// cleared in every case. The result still reports the failure; a missing template or source is not
// one.
uint32_t CArdunAgent::DisableLog()
{
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(m_templateMutex);
        if (m_connectTemplate && !CRestTXRX::ReleaseLog(m_connectTemplate))
            ok = false;
    }
    CArdunWSSource* source = m_dataSource.load();
    if (source && !source->DetachLogDumper())
        ok = false;
    // Switched off means off: WriteLog stops writing, and a later EnableLog
    // opens new files instead of answering 0 with nothing enabled.
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_wsLog.reset();
        m_httpLog.reset();
        m_logEnabled = false;
    }
    return ok ? 0 : kLogHandOver;
}

// Prefers the HTTP log and falls back to the notice log. With neither open the line is dropped and
// the answer is still 0. The write happens outside m_logMutex, with the copied pointer keeping the
// log alive.
uint32_t CArdunAgent::WriteLog(const std::string& line)
{
    std::shared_ptr<CLogDumper> log;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        log = m_httpLog ? m_httpLog : m_wsLog;
    }
    if (log)
        WriteAgentLog(*log, line.data(), static_cast<uint32_t>(line.size()));
    return 0;
}

// Just stores the settings. The template takes them at the next Connect or SetHttpOverride, and a
// notice source receives them when Connect creates it.
void CArdunAgent::SetProxyConfig(std::shared_ptr<ArdunAgentData::ProxyConfig> proxy)
{
    std::lock_guard<std::mutex> lock(m_overrideMutex);
    m_proxyConfig = std::move(proxy);
}

// Has an effect only after a Connect that made a source; without one the address is not
// remembered.
void CArdunAgent::SetWsOverride(const std::string& url)
{
    if (CArdunWSSource* source = m_dataSource.load())
        source->setOverrideUrl(url);
}

// Like the two events below, passes the sink's own answer back to the source, or
// kDetachedOrNoSource once the gate is closed.
uint32_t CArdunAgent::OnDataSourceConnected()
{
    return static_cast<uint32_t>(gate([](IArdunAgentNotify* s) { return s->OnConnected(); }));
}

uint32_t CArdunAgent::OnDataSourceDisconnected()
{
    return static_cast<uint32_t>(gate([](IArdunAgentNotify* s) { return s->OnDisconnected(); }));
}

uint32_t CArdunAgent::OnDataSourceConnectFail()
{
    return static_cast<uint32_t>(gate([](IArdunAgentNotify* s) { return s->OnConnectFail(); }));
}

// Copies under the lock, so a prefix change or a refill of the template cannot happen halfway
// through.
CRestTXRX::ConnectInfoPtr CArdunAgent::AcquireRestConnection() const
{
    std::lock_guard<std::mutex> lock(m_templateMutex);
    if (!m_connectTemplate)
        return {};
    return CRestTXRX::CloneConnectInfo(m_connectTemplate);
}

void CArdunAgent::ApplyPort(const CRestTXRX::ConnectInfoPtr& connection, int32_t port)
{
    CRestTXRX::SetPort(connection, static_cast<uint32_t>(port));
}

// Shares its work with restart, which finds no connection yet and so skips the unregistering.
// Create, restart and destroy the object on one thread, because the registry matches entries by
// thread.
CArdunAgent::RunningRequest::RunningRequest(CArdunAgent& agent, int32_t requestId)
    : m_agent(agent), m_requestId(requestId)
{
    restart();
}

CArdunAgent::RunningRequest::~RunningRequest()
{
    if (m_connection)
        m_agent.UnregisterRunningRequest(m_requestId);
}

bool CArdunAgent::RunningRequest::restart()
{
    // The old entry has to go before m_connection is replaced; otherwise it would stay in the
    // registry with nobody left to remove it.
    if (m_connection)
        m_agent.UnregisterRunningRequest(m_requestId);
    m_connection = m_agent.AcquireRestConnection();
    // The member is empty now, so the destructor will not unregister a second time.
    if (!m_connection)
        return false;
    // Applied before registering, so the connection has its port by the time other threads can
    // find it.
    ApplyPort(m_connection, m_agent.CurrentPort());
    m_agent.RegisterRunningRequest(m_requestId, m_connection);
    return true;
}

// Reads the session at the time of the call, so a header built after UpdateSession carries the new
// one. The value follows the colon directly, without a scheme word.
std::string CArdunAgent::authHeader() const
{
    return "Authorization:" + Session();
}
