#include "playbackclient/playbacksession.h"

#include "playbackclient/mediatexts.h"
#include "playbackclient/playbackrequests.h"

#include <boost/asio/post.hpp>

#include <cstring>

namespace zplay {
namespace {

std::atomic<uint32_t> g_sessionNumbers{0};
constexpr int32_t kNotOpen = static_cast<int32_t>(0xD100FFFFu);

} // namespace

CNullPlaybackSessionEvent* CNullPlaybackSessionEvent::Instance()
{
    static CNullPlaybackSessionEvent instance;
    return &instance;
}

CPlaybackSessionEx::CPlaybackSessionEx(uint32_t ownerNumber, std::shared_ptr<boost::asio::io_context> io)
    : CLogger2("pb_sess", ownerNumber, g_sessionNumbers.fetch_add(1) + 1), m_io(std::move(io)),
      m_strand(boost::asio::make_strand(*m_io)), m_sink(CNullPlaybackSessionEvent::Instance())
{
}

CPlaybackSessionEx::~CPlaybackSessionEx() = default;

std::shared_ptr<IPlaybackSession> CPlaybackSessionEx::Create(uint32_t ownerNumber,
                                                             std::shared_ptr<boost::asio::io_context> io)
{
    if (!io)
        return nullptr;
    return std::make_shared<CPlaybackSessionEx>(ownerNumber, std::move(io));
}

void CPlaybackSessionEx::SetTimeout(uint32_t ms)
{
    m_timeoutMs = ms;
}

void CPlaybackSessionEx::SetEvent(IPlaybackSessionEvent* sink)
{
    SetEvent(sink, nullptr);
}

void CPlaybackSessionEx::SetEvent(IPlaybackSessionEvent* sink, std::shared_ptr<void> keepAlive)
{
    std::shared_ptr<void> previous;
    {
        std::lock_guard lock(m_sinkMutex);
        m_sink = sink ? sink : CNullPlaybackSessionEvent::Instance();
        previous = std::exchange(m_sinkOwner, sink ? std::move(keepAlive) : nullptr);
    }
}

int32_t CPlaybackSessionEx::SetMediaSource(const void* record, size_t size)
{
    if (!record)
        return static_cast<int32_t>(0xD1000005u);
    int32_t type = 0;
    std::memcpy(&type, record, sizeof type);
    zplayer::PlaybackMediaSourceInfo held{};
    if (type == 102 || type == 202 || type == 302 || type == 402) {
        if (size < sizeof held) {
            Error("invalid source info size: %d => %zu", static_cast<int>(sizeof held), size);
            return static_cast<int32_t>(0xD1000003u);
        }
        std::memcpy(&held, record, sizeof held);
    } else if (type == 231 || type == 331) {
        if (size < sizeof(zplayer::CenterPlaybackMediaSourceInfo)) {
            Error("invalid source info size: %d => %zu",
                  static_cast<int>(sizeof(zplayer::CenterPlaybackMediaSourceInfo)), size);
            return static_cast<int32_t>(0xD1000003u);
        }
        // The failover record carries the playback form first, with its own
        // start and end in the same places.
        std::memcpy(&held, record, sizeof held);
        held.type = type == 231 ? 202 : 302;
    } else {
        Error("unsupported source type: %d", type);
        return static_cast<int32_t>(0xD100000Au);
    }
    std::lock_guard lock(m_mutex);
    m_record = held;
    return 0;
}

std::string CPlaybackSessionEx::GetSession() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

zplayer::PlaybackMediaSourceInfo CPlaybackSessionEx::Record() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

int32_t CPlaybackSessionEx::Queue(const Request& r)
{
    auto self = shared_from_this(); // throws std::bad_weak_ptr when not owned by a shared pointer
    boost::asio::post(m_strand, [self, r] { self->EnqueueRequest(r); });
    return 0;
}

int32_t CPlaybackSessionEx::OpenWithDirection(bool backward, uint32_t frameMode)
{
    Trace("q open with direction and frame mode req");
    return Queue({kOpenWithDirection, backward, frameMode, 0});
}
int32_t CPlaybackSessionEx::Open()
{
    Trace("q open req");
    return Queue({kOpen, false, 0, 0});
}
int32_t CPlaybackSessionEx::Open2WithDirection(bool backward, uint32_t frameMode)
{
    Trace("q open2 with direction and frame mode req");
    return Queue({kOpen2WithDirection, backward, frameMode, 0});
}
int32_t CPlaybackSessionEx::Close()
{
    Trace("q close req: %s", GetSession());
    return Queue({kClose, false, 0, 0});
}
int32_t CPlaybackSessionEx::Play()
{
    Trace("q play req: %s", GetSession());
    return Queue({kPlay, false, 0, 0});
}
int32_t CPlaybackSessionEx::Pause()
{
    Trace("q pause req: %s", GetSession());
    return Queue({kPause, false, 0, 0});
}
int32_t CPlaybackSessionEx::KeepAlive()
{
    Trace("q keep alive req: %s", GetSession());
    return Queue({kKeepAlive, false, 0, 0});
}
int32_t CPlaybackSessionEx::TimeControl(bool enable)
{
    Trace("q time control (%d) req: %s", static_cast<int>(enable), GetSession());
    return Queue({kTimeControl, enable, 0, 0});
}
int32_t CPlaybackSessionEx::SetSpeed(uint32_t speed)
{
    Trace("q set speed %u request: %s", speed, GetSession());
    return Queue({kSetSpeed, false, speed, 0});
}
int32_t CPlaybackSessionEx::Seek(int64_t timeMs)
{
    if (!zplayer::IsValidTimeMs(timeMs))
        return static_cast<int32_t>(0xD1000003u);
    Trace("q seek %lld req: %s", static_cast<long long>(timeMs), GetSession());
    return Queue({kSeek, false, 0, timeMs});
}
int32_t CPlaybackSessionEx::Forward()
{
    Trace("q forward req: %s", GetSession());
    return Queue({kForward, false, 0, 0});
}
int32_t CPlaybackSessionEx::Backward()
{
    Trace("q backward req: %s", GetSession());
    return Queue({kBackward, false, 0, 0});
}
int32_t CPlaybackSessionEx::SetFrameMode(uint32_t frameMode)
{
    Trace("q frame mode (%u) req: %s", frameMode, GetSession());
    return Queue({kFrameMode, false, frameMode, 0});
}

void CPlaybackSessionEx::EnqueueRequest(const Request& r)
{
    m_queue.push_back(r);
    if (!m_inFlight)
        boost::asio::post(m_strand, [self = shared_from_this()] { self->ExecuteNextRequest(); });
}

void CPlaybackSessionEx::ExecuteNextRequest()
{
    if (m_inFlight || m_queue.empty())
        return;
    const Request r = m_queue.front();
    m_queue.pop_front();
    const std::string id = GetSession();
    switch (r.kind) {
    case kClose: Trace("exec close req: %s", id); break;
    case kPlay: Trace("exec play req: %s", id); break;
    case kPause: Trace("exec pause req: %s", id); break;
    case kKeepAlive: Trace("exec keep alive req: %s", id); break;
    case kTimeControl: Trace("exec time control %d req: %s", static_cast<int>(r.flag), id); break;
    case kSetSpeed: Trace("exec set speed %u req: %s", r.value, id); break;
    case kSeek: Trace("exec seek %lld req: %s", static_cast<long long>(r.time), id); break;
    case kForward: Trace("exec forward req: %s", id); break;
    case kBackward: Trace("exec backward req: %s", id); break;
    case kFrameMode: Trace("exec frame mode (%u) req: %s", r.value, id); break;
    default: break;
    }
    if (r.kind == kClose) {
        // What waits behind a close is not sent; each is answered after the
        // close's event, so every call still gets its one event.
        for (const Request& d : m_queue)
            m_discarded.push_back(d);
        m_queue.clear();
    }
    m_inFlight = true;
    int32_t rc = 0;
    {
        std::shared_ptr<ISessionRequest> request = CreateRequest(r);
        if (!request) {
            m_inFlight = false;
            Complete(r, SessionRequestResult{static_cast<int32_t>(0xD1000002u), -1, -1}, nullptr);
            if (!m_queue.empty())
                boost::asio::post(m_strand, [self = shared_from_this()] { self->ExecuteNextRequest(); });
            return;
        }
        rc = request->Execute();
    }
    if (rc < 0) {
        switch (r.kind) {
        case kOpen: Error("exec open req fail: 0x%08x", static_cast<uint32_t>(rc)); break;
        case kOpenWithDirection:
            Error("exec open with direction and frame mode req fail: 0x%08x", static_cast<uint32_t>(rc));
            break;
        case kOpen2WithDirection:
            Error("exec open2 with direction and frame mode req fail: 0x%08x", static_cast<uint32_t>(rc));
            break;
        case kClose: Error("exec close req fail: %s 0x%08x", id, static_cast<uint32_t>(rc)); break;
        case kPlay: Error("exec play req fail: %s 0x%08x", id, static_cast<uint32_t>(rc)); break;
        case kPause: Error("exec pause req fail: %s 0x%08x", id, static_cast<uint32_t>(rc)); break;
        case kKeepAlive: Error("exec keep alive req fail: %s 0x%08x", id, static_cast<uint32_t>(rc)); break;
        case kTimeControl:
            Error("exec time control %d fail: %s 0x%08x", static_cast<int>(r.flag), id, static_cast<uint32_t>(rc));
            break;
        case kSetSpeed: Error("exec set speed %u fail: %s 0x%08x", r.value, id, static_cast<uint32_t>(rc)); break;
        case kSeek:
            Error("exec seek %lld fail: %s 0x%08x", static_cast<long long>(r.time), id, static_cast<uint32_t>(rc));
            break;
        case kForward: Error("exec forward req fail: %s 0x%08x", id, static_cast<uint32_t>(rc)); break;
        case kBackward: Error("exec backward req fail: %s 0x%08x", id, static_cast<uint32_t>(rc)); break;
        case kFrameMode: Error("exec frame mode (%u) fail: %s 0x%08x", r.value, id, static_cast<uint32_t>(rc)); break;
        }
    }
}

std::shared_ptr<ISessionRequest> CPlaybackSessionEx::CreateRequest(const Request& r)
{
    const zplayer::PlaybackMediaSourceInfo rec = Record();
    const std::string id = GetSession();
    auto self = shared_from_this();
    auto releaser = [self, r](ISessionRequest* request) { self->OnRequestReleased(r, request); };
    const uint32_t number = LoggerId2();
    const std::string host(rec.host, strnlen(rec.host, sizeof rec.host));
    const bool tls = rec.useSsl != 0;
    if (r.kind <= kOpen2WithDirection) {
        if (!id.empty())
            return CreateNullOpenSessionRequest(releaser, 1, id);
        std::string text;
        if (r.kind == kOpen) {
            Trace("create open req");
            const std::string path = BuildOpenRequestPath(rec);
            if (!path.empty())
                text = BuildPlaybackHttpRequest(rec, path);
        } else if (r.kind == kOpenWithDirection) {
            Trace("create open with direction and frame mode req");
            text = BuildOpenRequestWithDirection(rec, r.flag, r.value);
        } else {
            Trace("create open2 with direction and frame mode req");
            text = BuildOpen2RequestWithDirection(rec, r.flag, r.value);
        }
        if (text.empty())
            Error("open request is empty, the source info may invalid: %s", FormatPlaybackSourceInfo(rec));
        return CreateOpenSessionRequest(rec.type, number, m_io, host, rec.port, tls, text, m_timeoutMs.load(), {},
                                        releaser);
    }
    if (id.empty())
        return CreateNullControlSessionRequest(releaser, r.kind == kClose ? 1 : kNotOpen);
    std::string text;
    switch (r.kind) {
    case kClose: text = BuildCloseRequest(rec, id); break;
    case kPlay: text = BuildPlayRequest(rec, id); break;
    case kPause: text = BuildPauseRequest(rec, id); break;
    case kKeepAlive: text = BuildKeepAliveRequest(rec, id); break;
    case kTimeControl: text = BuildTimeControlRequest(rec, id, r.flag); break;
    case kSetSpeed: text = BuildSpeedRequest(rec, id, r.value); break;
    case kSeek: text = BuildSeekRequest(rec, id, r.time); break;
    case kForward: text = BuildForwardRequest(rec, id); break;
    case kBackward: text = BuildBackwardRequest(rec, id); break;
    case kFrameMode: text = BuildFrameModeRequest(rec, id, r.value); break;
    default: break;
    }
    if (r.kind == kClose) {
        Trace("Close request : %s", text);
        return CreateControlSessionRequest(rec.type, number, m_io, host, rec.port, tls, text, {}, releaser);
    }
    return CreateControlSessionRequest(rec.type, number, m_io, host, rec.port, tls, text, m_timeoutMs.load(), {},
                                       releaser);
}

void CPlaybackSessionEx::OnRequestReleased(const Request& r, ISessionRequest* request)
{
    // Read the outcome here, then finish on the strand: the queue, the id and
    // the events have one order whatever thread dropped the request.
    const SessionRequestResult result = request->GetResult();
    std::string session;
    const bool open = r.kind <= kOpen2WithDirection;
    if (open)
        if (auto* o = dynamic_cast<IOpenSessionRequest*>(request))
            session = o->GetSession();
    delete request;
    boost::asio::post(m_strand, [self = shared_from_this(), r, result, session, open] {
        self->Complete(r, result, open ? &session : nullptr);
        self->m_inFlight = false;
        if (r.kind == kClose)
            self->AnswerDiscarded();
        if (!self->m_queue.empty())
            boost::asio::post(self->m_strand, [self] { self->ExecuteNextRequest(); });
    });
}

void CPlaybackSessionEx::Complete(const Request& r, const SessionRequestResult& result, const std::string* session)
{
    IPlaybackSessionEvent* sink;
    std::shared_ptr<void> owner; // keeps the sink's owner for this call
    {
        std::lock_guard lock(m_sinkMutex);
        sink = m_sink;
        owner = m_sinkOwner;
    }
    switch (r.kind) {
    case kOpen:
    case kOpenWithDirection:
    case kOpen2WithDirection: {
        {
            std::lock_guard lock(m_mutex);
            if (result.result < 0 || result.errorCode < 0 || !session)
                m_session.clear();
            else
                m_session = *session;
        }
        if (r.kind == kOpen)
            sink->OnOpen(this, result);
        else if (r.kind == kOpenWithDirection)
            sink->OnOpenWithDirection(this, result, r.flag, r.value);
        else
            sink->OnOpen2WithDirection(this, result, r.flag, r.value);
        break;
    }
    case kClose:
        sink->OnClose(this, result);
        {
            std::lock_guard lock(m_mutex);
            m_session.clear();
        }
        break;
    case kPlay: sink->OnPlay(this, result); break;
    case kPause: sink->OnPause(this, result); break;
    case kKeepAlive: sink->OnKeepAlive(this, result); break;
    case kTimeControl: sink->OnTimeControl(this, result, r.flag); break;
    case kSetSpeed: sink->OnSetSpeed(this, result, r.value); break;
    case kSeek: sink->OnSeek(this, result, r.time); break;
    case kForward: sink->OnForward(this, result); break;
    case kBackward: sink->OnBackward(this, result); break;
    case kFrameMode: sink->OnSetFrameMode(this, result, r.value); break;
    }
}

void CPlaybackSessionEx::AnswerDiscarded()
{
    std::deque<Request> discarded;
    discarded.swap(m_discarded);
    for (const Request& d : discarded)
        Complete(d, SessionRequestResult{kNotOpen, -1, -1}, nullptr);
}

} // namespace zplay
