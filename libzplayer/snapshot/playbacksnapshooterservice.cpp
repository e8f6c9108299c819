/*
 * Serves playback snapshots by time. Start builds an engine (Impl) from the stored source, sink
 * and timeouts; the Async calls hand requests to its I/O thread, where a connection feeds a stream
 * event that decodes one picture, and the connection's release hook then fires the completion
 * event. Cached requests run one at a time and leave their bitmaps in a cache read by GetSnapshot
 * and GetNearestSnapshot; a one-off request has its own slot and a single buffer read by
 * GetOneOffSnapshot. The object lock guards the service's fields, while request state belongs to
 * the I/O thread. A source must be set before Start and cannot change while the engine runs.
 */
#include "snapshot/playbacksnapshooterservice.h"

#include "core/classtable.h"
#include "core/config/globalresourcemanager.h"
#include "core/ioservice/ioservicemanager.h"
#include "core/mediaservice/mediaservicemanager.h"
#include "player/mediasourcerecords.h"
#include "playbackclient/mediatexts.h"
#include "playbackclient/playbackrequests.h"
#include "playbackclient/snapshotconnections.h"
#include "snapshot/eventgate.h"
#include "snapshot/playbackpicture.h"
#include "snapshot/snapshotpicturecache.h"

#include <zcom/result_codes.h>
#include <zcom/zcom_ext.h>
#include <zplayer/zplayer_ids.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace zplayer {
namespace {

// Numbers the services for their log lines; the first one gets 1.
std::atomic<uint32_t> g_playbackSnapshooterServices{0};

// Length of the time range asked from the server, starting at the instant: for instant 1000000 the
// request runs to 1060000.
constexpr int64_t kWindowMs = 60000;

// One request and its outcome. The result starts as a failure, so a request that ends without any
// stored outcome is reported as failed and not as done.
struct SnapshotRequest {
    // The caller's pointer kept as a number; it is never followed here, just handed back in the
    // completion event.
    uint64_t cookie = 0;
    int64_t instant = 0;
    uint32_t maxSize = 0;
    int32_t result = ZCOM_E_FAILED;
    uint32_t responseStatus = 0;
    uint32_t returnCode = 0;
    int32_t gopMode = 0;
};

// Raises short timeouts to one second: 0 becomes 1000, 1500 stays. Zero therefore does not mean
// "no timeout".
uint32_t AtLeast1000(uint32_t ms)
{
    return ms < 1000 ? 1000 : ms;
}

} // namespace

// The running part of the service. Posted handlers and connection hooks hold a shared reference to
// it, so it lives on after the service has dropped m_engine, until the last connection is
// released.
class CPlaybackSnapshooterService::Impl : public std::enable_shared_from_this<Impl> {
public:
    using Connection = std::shared_ptr<IGetMediaStreamConnection>;

    // Files what the connection reports under the current cached request. This is sound because
    // busy lets a single cached connection run at a time. The plain back pointer suffices as the
    // event is a member of the engine.
    class CSnapshotMediaStreamEvent : public CPlaybackPictureStreamEvent {
    public:
        CSnapshotMediaStreamEvent(Impl* impl, uint32_t number, Settings s)
            : CPlaybackPictureStreamEvent("pb_ss.ss", number, false, &impl->decoder, std::move(s)), m_impl(impl)
        {
        }

    protected:
        int64_t RequestInstant() override { return m_impl->current.instant; }
        void StoreResult(int32_t r) override { m_impl->current.result = r; }
        void StoreResponseStatus(uint32_t s) override { m_impl->current.responseStatus = s; }
        void StoreReturnCode(uint32_t c) override { m_impl->current.returnCode = c; }
        int32_t OutputPicture(const AVFrame* picture) override
        {
            int w = 0, h = 0;
            // The limit of the request applies here, so the cached bitmap already has its final
            // size.
            PlaybackPictureDecoder::OutputSize(picture->width, picture->height, m_impl->current.maxSize, &w, &h);
            std::vector<uint8_t> buffer =
                m_impl->cache.Acquire(m_impl->current.instant, PlaybackPictureDecoder::BitmapBytes(w, h));
            const int32_t rc = Decoder()->WritePicture(picture, w, h, false, buffer.data());
            if (rc < 0)
                return rc;
            // Stored under the requested instant, not the picture's own time, because cache hits
            // and GetSnapshot look it up by what was asked. A failed conversion has returned above
            // and stores nothing.
            m_impl->cache.Store(m_impl->current.instant, std::move(buffer));
            return ZCOM_S_OK;
        }

    private:
        Impl* m_impl;
    };

    // The counterpart for the one-off slot. It writes to its own request record, so a cached and a
    // one-off request can be under way together.
    class COneOffSnapshotMediaStreamEvent : public CPlaybackPictureStreamEvent {
    public:
        COneOffSnapshotMediaStreamEvent(Impl* impl, uint32_t number, Settings s)
            : CPlaybackPictureStreamEvent("pb_ss.oo_ss", number, true, &impl->decoder, std::move(s)), m_impl(impl)
        {
        }

    protected:
        int64_t RequestInstant() override { return m_impl->oneOff.instant; }
        // Goes through the setter because GetOneOffSnapshot reads the result from callers'
        // threads; the two fields below it are used on the I/O thread alone.
        void StoreResult(int32_t r) override { m_impl->SetOneOffResult(r); }
        void StoreResponseStatus(uint32_t s) override { m_impl->oneOff.responseStatus = s; }
        void StoreReturnCode(uint32_t c) override { m_impl->oneOff.returnCode = c; }
        int32_t OutputPicture(const AVFrame* picture) override
        {
            return m_impl->WriteOneOffPicture(picture);
        }

    private:
        Impl* m_impl;
    };

    Impl(const CLogger1& log, IQPlaybackSnapshooter* sender, const SnapshotMediaSourceInfo& source,
         IQMediaEvent* sink, uint32_t connectMs, uint32_t streamMs, std::shared_ptr<boost::asio::io_context> io,
         bool dump, bool hevc)
        : log(log), gate(sender), dumpFrames(dump), hevcAllowed(hevc), source(source),
          connectMs(AtLeast1000(connectMs)), streamMs(AtLeast1000(streamMs)), io(std::move(io)),
          snapshotEvent(this, log.LoggerId(), EventSettings()), oneOffEvent(this, log.LoggerId(), EventSettings())
    {
        if (sink)
            gate.SetSink(sink);
        oneOff.result = ZCOM_E_FAILED;
    }

    // Called while the constructor is still initialising members. It reads source, dumpFrames and
    // hevcAllowed, which must therefore stay declared ahead of the two events.
    CPlaybackPictureStreamEvent::Settings EventSettings() const
    {
        CPlaybackPictureStreamEvent::Settings s;
        s.sourceType = source.type;
        s.host = source.host;
        s.dumpFrames = dumpFrames;
        s.hevcAllowed = hevcAllowed;
        return s;
    }

    std::string SourceText() const { return zplay::FormatPlaybackSnapshotSourceInfo(source); }

    // ---- cached requests (I/O thread) ----

    void QueueRequest(const SnapshotRequest& r)
    {
        // A request that arrives after shutdown began is dropped without an event; the gate is
        // closed by then.
        if (closing)
            return;
        // Each request posts a run of its own. Runs that find a connection busy or the queue empty
        // return at once, so surplus ones do no harm.
        queue.push_back(r);
        ScheduleNext();
    }

    // Posted, never run inline: a long run of cache hits or failed opens
    // would otherwise nest one executor call per request.
    void ScheduleNext()
    {
        boost::asio::post(*io, [self = shared_from_this()] { self->ExecuteNextRequest(); });
    }

    void ExecuteNextRequest()
    {
        if (closing || busy || queue.empty())
            return;
        // The newest request goes first. If B and C arrive while A is being served, C runs before
        // B, and B waits until nothing newer is left.
        current = queue.back();
        queue.pop_back();
        const int64_t windowEnd = current.instant + kWindowMs;
        log.Debug("exec req: %s:%lld (%s)", SourceText(), static_cast<long long>(current.instant),
                  zplay::GetTimeFormatter(source.type)(current.instant));
        // The lookup goes by the instant alone. A hit completes without a connection, so the event
        // carries 0 as response status and return code.
        if (cache.Contains(current.instant)) {
            log.Debug("exec req: Cache Hit");
            current.result = ZCOM_S_OK;
            FireEvent(MEDIA_EVENT_TAKE_SNAPSHOT_COMPLETE, current);
            ScheduleNext();
            return;
        }
        // The hook receives the raw connection once its last reference is gone and has to delete
        // it. Dispatching moves that work to the I/O thread, where the request state may be
        // changed, and the captured reference keeps the engine alive until then.
        auto self = shared_from_this();
        Connection conn = zplay::CreateSnapshotConnection(io, source, [self](IGetMediaStreamConnection* c) {
            boost::asio::dispatch(*self->io, [self, c] { self->OnConnectionReleased(c); });
        });
        if (!conn) {
            log.Error("exec req: fire notify with oom.");
            current.result = ZCOM_E_OUTOFMEMORY;
            FireEvent(MEDIA_EVENT_TAKE_SNAPSHOT_COMPLETE, current);
            ScheduleNext();
            return;
        }
        // Set before Open, so that no further run starts a second connection that would share
        // snapshotEvent and current.
        busy = true;
        conn->SetEvent(&snapshotEvent);
        // Read afresh for each connection, so a change made by SetTimeout applies from the next
        // request on.
        conn->SetTimeout(connectMs.load(), streamMs.load());
        const std::string text = zplay::BuildSnapshotRequest(source, current.instant, windowEnd,
                                                             static_cast<uint32_t>(current.gopMode));
        const int32_t rc = conn->Open(source.host, source.port, source.useSsl != 0,
                                      static_cast<uint16_t>(current.gopMode), text);
        if (rc < 0) {
            log.Error("exec req: failed to connect to server. set hresult to 0x%08x.", static_cast<uint32_t>(rc));
            // No event is fired here: when conn goes out of scope its release hook completes the
            // request, and firing now would report it twice.
            current.result = rc;
            // Detached so that nothing the connection may still report overwrites this result.
            conn->SetEvent(nullptr);
        } else {
            currentConnection = conn;
        }
        // The connection keeps itself alive while at work; its release hook
        // completes the request.
    }

    // Completes a cached request, whether it succeeded, failed to open or was cut short. A
    // negative connection code replaces the decoding result; otherwise the value left by
    // StoreResult stands.
    void OnConnectionReleased(IGetMediaStreamConnection* conn)
    {
        const int32_t code = conn->GetResult();
        std::string reason;
        const uint32_t status = conn->GetResponseStatus(&reason);
        const uint32_t returnCode = static_cast<uint32_t>(conn->GetServerReturnCode());
        if (code < 0) {
            log.Error("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(code), status, reason,
                      returnCode);
            current.result = code;
        } else {
            log.Trace("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(code), status, reason,
                      returnCode);
        }
        delete conn;
        // The weak reference would keep the connection's control block, and
        // with it this hook's reference to the engine, alive.
        currentConnection.reset();
        // Must be cleared before the next run, which would otherwise return at its busy test and
        // leave the queue standing.
        busy = false;
        // A sink may ask for another snapshot from inside this event. That merely queues and
        // posts, so current is not replaced while it is being reported.
        FireEvent(MEDIA_EVENT_TAKE_SNAPSHOT_COMPLETE, current);
        ScheduleNext();
    }

    // ---- one-off requests (I/O thread) ----

    void ExecuteOneOffRequest(uint64_t cookie, int64_t instant, int32_t gopMode)
    {
        if (closing)
            return;
        // There is one slot and no queue. A second request is refused through an event, built from
        // a separate record so that the one under way keeps its cookie and state.
        if (oneOffBusy) {
            SnapshotRequest refused;
            refused.cookie = cookie;
            refused.instant = instant;
            refused.result = ZCOM_E_FAIL;
            FireEvent(MEDIA_EVENT_TAKE_ONE_OFF_SNAPSHOT_COMPLETE, refused);
            return;
        }
        oneOff = SnapshotRequest{};
        oneOff.cookie = cookie;
        oneOff.instant = instant;
        oneOff.gopMode = gopMode;
        // Also resets the copy that callers read, so GetOneOffSnapshot stops serving the previous
        // picture as soon as the new request begins.
        SetOneOffResult(ZCOM_E_FAILED);
        log.Debug("exec one-off req: %s:%lld", SourceText(), static_cast<long long>(instant));
        const std::string text =
            zplay::BuildSnapshotRequest(source, instant, instant + kWindowMs, static_cast<uint32_t>(gopMode));
        auto self = shared_from_this();
        Connection conn = zplay::CreateSnapshotConnection(io, source, [self](IGetMediaStreamConnection* c) {
            boost::asio::dispatch(*self->io, [self, c] { self->OnOneOffConnectionReleased(c); });
        });
        if (!conn) {
            log.Error("exec one-off req: failed to create connection obj cuz oom.");
            SetOneOffResult(ZCOM_E_OUTOFMEMORY);
            FireEvent(MEDIA_EVENT_TAKE_ONE_OFF_SNAPSHOT_COMPLETE, oneOff);
            return;
        }
        // Set once a connection exists; the failure above returns with the slot still free for the
        // next request.
        oneOffBusy = true;
        conn->SetEvent(&oneOffEvent);
        conn->SetTimeout(connectMs.load(), streamMs.load());
        const int32_t rc =
            conn->Open(source.host, source.port, source.useSsl != 0, static_cast<uint16_t>(gopMode), text);
        if (rc < 0) {
            log.Error("exec one-off req: failed to connect to server. set hresult to 0x%08x.",
                      static_cast<uint32_t>(rc));
            // As with cached requests, the release hook reports the failure, so no event is fired
            // here.
            SetOneOffResult(rc);
            conn->SetEvent(nullptr);
        } else {
            oneOffConnection = conn;
        }
    }

    // Completes a one-off request the way OnConnectionReleased does a cached one, but has no queue
    // to move on.
    void OnOneOffConnectionReleased(IGetMediaStreamConnection* conn)
    {
        const int32_t code = conn->GetResult();
        if (code < 0) {
            std::string reason;
            const uint32_t status = conn->GetResponseStatus(&reason);
            log.Error("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(code), status, reason,
                      static_cast<uint32_t>(conn->GetServerReturnCode()));
            SetOneOffResult(code);
        }
        delete conn;
        oneOffConnection.reset();
        // Freed before the event, because a sink may start the next one-off from inside it, and
        // dispatch can run that request at once on this thread.
        oneOffBusy = false;
        FireEvent(MEDIA_EVENT_TAKE_ONE_OFF_SNAPSHOT_COMPLETE, oneOff);
    }

    // Keeps two copies in step: the one in the request goes into the event, the other is what
    // GetOneOffSnapshot reads under the lock.
    void SetOneOffResult(int32_t r)
    {
        std::lock_guard lock(oneOffLock);
        oneOff.result = r;
        oneOffResult = r;
    }

    // Keeps the picture's full size apart from the width, which is rounded up to 32: 1910x1080 is
    // written as 1920x1080. The lock is held through the conversion, so a caller waits for the
    // whole picture and never copies half of one.
    int32_t WriteOneOffPicture(const AVFrame* picture)
    {
        const int w = static_cast<int>((static_cast<uint32_t>(picture->width) + 31u) & ~31u);
        const size_t n = PlaybackPictureDecoder::BitmapBytes(w, picture->height);
        std::lock_guard lock(oneOffLock);
        if (oneOffPicture.size() < n)
            oneOffPicture.resize(n, 0);
        return decoder.WritePicture(picture, w, picture->height, true, oneOffPicture.data());
    }

    // ---- events ----

    void FireEvent(uint32_t id, const SnapshotRequest& r)
    {
        // Lives on the stack for the length of the call, so a sink must copy whatever it wants to
        // keep.
        TakeSnapshotCompleteEventData data{};
        data.cookie = r.cookie;
        data.instant = r.instant;
        data.result = r.result;
        data.responseStatus = r.responseStatus;
        data.returnCode = r.returnCode;
        gate.Fire(id, &data, [&] {
            log.Debug(id == MEDIA_EVENT_TAKE_SNAPSHOT_COMPLETE
                          ? "fire take snapshot complete event (%s:%lld: 0x%08x, %u, 0x%08x)"
                          : "fire take one-off snapshot complete event (%s:%lld: 0x%08x, %u, 0x%08x)",
                      SourceText(), static_cast<long long>(r.instant), static_cast<uint32_t>(r.result),
                      r.responseStatus, r.returnCode);
        });
    }

    // ---- shutdown ----

    // Sender and sink go first (an event being delivered is waited for,
    // unless this is called from inside it); the I/O thread then closes what
    // is under way.
    void Shutdown()
    {
        gate.Close();
        // Lets the Async calls refuse from any thread at once, before the I/O thread gets to set
        // its own closing flag.
        closingFlag = true;
        boost::asio::dispatch(*io, [self = shared_from_this()] { self->ShutdownStep(); });
    }

    void ShutdownStep()
    {
        // Makes a repeated shutdown harmless.
        if (closing)
            return;
        closing = true;
        // Waiting requests vanish without a completion event, as the gate is already closed.
        queue.clear();
        // Covers both kinds of request. Closing leads to the usual release hooks, which still
        // delete the connections; the run they schedule then stops at the closing test.
        for (std::weak_ptr<IGetMediaStreamConnection>* w : {&currentConnection, &oneOffConnection}) {
            if (Connection c = w->lock()) {
                c->SetEvent(nullptr);
                c->Close(ZCOM_E_ABORT);
            }
        }
    }

    CLogger1 log;
    EventGate gate;
    const bool dumpFrames;
    const bool hevcAllowed;
    // Constant for the engine's life, so the I/O thread can read it without a lock.
    const SnapshotMediaSourceInfo source;
    // Atomic because SetTimeout writes them from callers' threads while the I/O thread reads them.
    std::atomic<uint32_t> connectMs;
    std::atomic<uint32_t> streamMs;
    std::shared_ptr<boost::asio::io_context> io;
    std::atomic<bool> closingFlag{false}; // read by callers' threads

    // Reached from two sides: the I/O thread stores pictures while callers' threads look them up
    // without any lock shared with it here.
    SnapshotPictureCache cache;

    // I/O thread only:
    bool closing = false;
    std::deque<SnapshotRequest> queue;
    SnapshotRequest current;
    bool busy = false; // a connection serves `current`
    // Weak, so it does not prolong the connection's life; it is there for ShutdownStep to find and
    // close a connection at work.
    std::weak_ptr<IGetMediaStreamConnection> currentConnection;
    SnapshotRequest oneOff;
    bool oneOffBusy = false;
    std::weak_ptr<IGetMediaStreamConnection> oneOffConnection;
    // Shared by both kinds of request. A decode runs from start to end inside one callback and
    // flushes first, so pictures of the two do not mix.
    PlaybackPictureDecoder decoder;
    CSnapshotMediaStreamEvent snapshotEvent;
    COneOffSnapshotMediaStreamEvent oneOffEvent;

    std::mutex oneOffLock; // guards the two below
    std::vector<uint8_t> oneOffPicture;
    int32_t oneOffResult = ZCOM_E_FAILED;
};

// ---- the service ----

CPlaybackSnapshooterService::CPlaybackSnapshooterService() : CLogger1("pb_ss", ++g_playbackSnapshooterServices)
{
    Trace("Construct 0x%p", static_cast<const void*>(this));
}

CPlaybackSnapshooterService::~CPlaybackSnapshooterService()
{
    Trace("Destruct 0x%p", static_cast<const void*>(this));
}

void CPlaybackSnapshooterService::FinalRelease()
{
    Trace("FinalRelease()");
    // Engine and sink are taken out under the lock but shut down and released after it. Shutdown
    // waits for an event being delivered, and a sink calling back into the service needs that same
    // lock, so waiting with it held could deadlock.
    std::shared_ptr<Impl> engine;
    IQMediaEvent* sink = nullptr;
    {
        std::lock_guard lock(ObjectMutex());
        engine.swap(m_engine);
        std::swap(sink, m_sink);
    }
    if (engine) {
        Trace("FinalRelease: stop service");
        engine->Shutdown();
    }
    // Comes after the shutdown, so the reference lasts until no event can be under way on another
    // thread.
    if (sink)
        sink->Release();
}

std::shared_ptr<CPlaybackSnapshooterService::Impl> CPlaybackSnapshooterService::Engine()
{
    std::lock_guard lock(ObjectMutex());
    return m_engine;
}

// Replaces the sink at any time, running or not; null removes it. An object without IQMediaEvent
// is refused and the old sink stays.
ZRESULT CPlaybackSnapshooterService::SetEvent(IQUnknown* sink)
{
    Debug("SetEvent(0x%p)", static_cast<const void*>(sink));
    // QueryInterface hands over a reference, which m_sink then owns until the next SetEvent or
    // FinalRelease.
    IQMediaEvent* next = nullptr;
    if (sink && (sink->QueryInterface(&IQMediaEvent::kIid, reinterpret_cast<void**>(&next)) < 0 || !next)) {
        Error("SetEvent: invalid event pointer.");
        return ZCOM_E_INVALIDARG;
    }
    IQMediaEvent* old = nullptr;
    std::shared_ptr<Impl> engine;
    {
        std::lock_guard lock(ObjectMutex());
        old = m_sink;
        m_sink = next;
        engine = m_engine;
    }
    // The engine's swap waits for an event being delivered to the old sink.
    if (engine)
        engine->gate.SetSink(next);
    // Released after the engine has switched over, since a delivery in progress may still be using
    // the old sink.
    if (old)
        old->Release();
    return ZCOM_S_OK;
}

bool CPlaybackSnapshooterService::IsMediaSourceTypeSupported(int32_t type)
{
    return type == MEDIA_SOURCE_ORV_SNAPSHOT || type == MEDIA_SOURCE_PRO_SNAPSHOT ||
           type == MEDIA_SOURCE_VODIZ_SNAPSHOT || type == MEDIA_SOURCE_KELDRUM_SNAPSHOT;
}

ZRESULT CPlaybackSnapshooterService::SetMediaSourceInfo(const MediaSourceInfo* info, size_t size)
{
    Debug("SetMediaSourceInfo(0x%p %zu)", static_cast<const void*>(info), size);
    if (!info) {
        Error("SetMediaSourceInfo: invalid source info: null.");
        return ZCOM_E_POINTER;
    }
    if (!IsMediaSourceTypeSupported(info->type)) {
        Error("SetMediaSourceInfo: unsupported source type: %d", info->type);
        return ZCOM_E_NOTSUPPORTED;
    }
    // A larger record is accepted and its tail ignored; a shorter one would make the copy below
    // read past its end.
    if (size < sizeof(SnapshotMediaSourceInfo)) {
        Error("SetMediaSourceInfo: invalid source info size: %zu", size);
        return ZCOM_E_INVALIDARG;
    }
    // Trimming and validation work on a copy, so the caller's record stays untouched and m_source
    // changes only when everything has passed.
    SnapshotMediaSourceInfo copy;
    std::memcpy(&copy, info, sizeof copy);
    TrimHostField(copy.host, sizeof copy.host);
    if (!IsValidMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&copy))) {
        Error("invalid auth info.");
        return ZCOM_E_INVALIDARG;
    }
    std::lock_guard lock(ObjectMutex());
    // The engine took its own copy of the source at Start, so a new one would have no effect until
    // the next Start. The caller has to stop first.
    if (m_engine) {
        Error("SetMediaSourceInfo: unexpected (service is running)");
        return ZCOM_E_FAIL;
    }
    m_source = copy;
    return ZCOM_S_OK;
}

void CPlaybackSnapshooterService::SetTimeout(uint32_t connectMs, uint32_t streamMs)
{
    Debug("SetTimeout(%u, %u)", connectMs, streamMs);
    std::lock_guard lock(ObjectMutex());
    m_connectMs = AtLeast1000(connectMs);
    m_streamMs = AtLeast1000(streamMs);
    // A running engine gets the new values too. A connection already open keeps the ones it was
    // given.
    if (m_engine) {
        m_engine->connectMs = m_connectMs;
        m_engine->streamMs = m_streamMs;
    }
}

// Gives ZCOM_S_FALSE, which is not a failure, when already running. On any failure m_engine stays
// null, so Start can be tried again.
ZRESULT CPlaybackSnapshooterService::Start()
{
    Debug("Start()");
    std::lock_guard lock(ObjectMutex());
    static const SnapshotMediaSourceInfo kNone{};
    // A record of zeros counts as "no source set", the state before SetMediaSourceInfo has
    // succeeded.
    if (std::memcmp(&m_source, &kNone, sizeof kNone) == 0) {
        Error("Start: no source info.");
        return ZCOM_E_FAIL;
    }
    if (m_engine) {
        Debug("Start: already started.");
        return ZCOM_S_FALSE;
    }
    ZRESULT rc = ZCOM_S_OK;
    std::shared_ptr<boost::asio::io_context> io;
    if (!CIoServiceManager::GetInstance().IsEnabled())
        rc = ZCOM_E_FAIL;
    else if (!(io = CIoServiceManager::GetInstance().GetIoService(IO_SERVICE_SS)))
        rc = ZCOM_E_FAILED;
    if (rc == 0) {
        const bool dump = CGlobalResourceManager::GetInstance()->GetIntValue("pb_ss.dump_frame", 0, true) != 0;
        // Current(), not GetInstance(): a manager made (and dropped) here
        // would shut the engine down.
        const auto manager = CMediaServiceManager::Current();
        // Without a media service manager HEVC is off. This and the dump switch are read once
        // here, so later changes take effect at the next Start.
        const bool hevc = manager && manager->IsHevcEnabled();
        try {
            m_engine = std::make_shared<Impl>(*this, static_cast<IQPlaybackSnapshooter*>(this), m_source, m_sink,
                                              m_connectMs, m_streamMs, io, dump, hevc);
        } catch (const std::bad_alloc&) {
            rc = ZCOM_E_OUTOFMEMORY;
        }
    }
    if (rc < 0)
        Error("Start: 0x%08x", static_cast<uint32_t>(rc));
    return rc;
}

// Detaches the engine under the lock and shuts it down outside it, for the same reason as
// FinalRelease. Source, sink and timeouts stay, so a later Start works without setting them again,
// but with an empty cache.
void CPlaybackSnapshooterService::StopEngine()
{
    std::shared_ptr<Impl> engine;
    {
        std::lock_guard lock(ObjectMutex());
        engine.swap(m_engine);
    }
    if (engine)
        engine->Shutdown();
}

void CPlaybackSnapshooterService::Stop()
{
    Debug("Stop()");
    StopEngine();
}

// ZCOM_S_OK means that the request was handed over, not that a picture exists; the outcome comes
// with the completion event under the same cookie.
ZRESULT CPlaybackSnapshooterService::AsyncTakeSnapshot(void* cookie, int64_t instant, uint32_t maxSize,
                                                       int32_t gopMode)
{
    Debug("AsyncTakeSnapshot(0x%p, %lld, %u)", cookie, static_cast<long long>(instant), maxSize);
    if (!IsValidTimeMs(instant)) {
        Error("AsyncTakeSnapshot: invalid snapshot time: %lld", static_cast<long long>(instant));
        return ZCOM_E_INVALIDARG;
    }
    std::lock_guard lock(ObjectMutex());
    if (!m_engine) {
        Error("AsyncTakeSnapshot: service is not started");
        return ZCOM_E_FAIL;
    }
    if (m_engine->closingFlag.load()) {
        Error("AsyncTakeSnapshot: failed: 0x%08x", static_cast<uint32_t>(ZCOM_E_FAIL));
        return ZCOM_E_FAIL;
    }
    SnapshotRequest r;
    r.cookie = reinterpret_cast<uint64_t>(cookie);
    r.instant = instant;
    r.maxSize = maxSize;
    r.result = ZCOM_E_FAILED;
    r.gopMode = gopMode;
    // The handler holds the engine and a copy of the request, so both stay valid if the service is
    // stopped before it runs.
    boost::asio::dispatch(*m_engine->io, [engine = m_engine, r] { engine->QueueRequest(r); });
    return ZCOM_S_OK;
}

namespace {
// Copies a stored picture to the caller (or only its size).
ZRESULT CopyOut(const std::vector<uint8_t>& picture, uint8_t* buffer, size_t* size)
{
    // A null buffer asks for the size, so callers can query, allocate and call again.
    if (!buffer) {
        *size = picture.size();
        return ZCOM_S_OK;
    }
    // Leaves *size as it was, so the caller learns the needed size only by asking with a null
    // buffer.
    if (*size < picture.size())
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, picture.data(), picture.size());
    *size = picture.size();
    return ZCOM_S_OK;
}
} // namespace

ZRESULT CPlaybackSnapshooterService::GetSnapshot(int64_t instant, uint8_t* buffer, size_t* size)
{
    if (!size) {
        Error("GetSnapshot: invalid buffer and buffer_size pointers: 0x%p 0x%p", static_cast<const void*>(buffer),
              static_cast<const void*>(size));
        return ZCOM_E_POINTER;
    }
    std::lock_guard lock(ObjectMutex());
    if (!m_engine) {
        Error("GetSnapshot: service is not started.");
        return ZCOM_E_FAIL;
    }
    // Stands unless the lookup finds a picture, which makes a miss a failure.
    ZRESULT rc = ZCOM_E_FAILED;
    m_engine->cache.Find(instant, [&](int64_t, const std::vector<uint8_t>& p) { rc = CopyOut(p, buffer, size); });
    if (rc < 0)
        Error("GetSnapshot: failed: 0x%08x", static_cast<uint32_t>(rc));
    return rc;
}

// Like GetSnapshot, but accepts the closest picture and reports which instant it belongs to.
// Between a size query and the copy a new picture may become the nearest, so the second call can
// still answer that the buffer is too small.
ZRESULT CPlaybackSnapshooterService::GetNearestSnapshot(int64_t instant, uint8_t* buffer, size_t* size,
                                                        int64_t* pictureInstant)
{
    if (!size) {
        Error("GetNearestSnapshot: invalid buffer and buffer_size pointers: 0x%p 0x%p",
              static_cast<const void*>(buffer), static_cast<const void*>(size));
        return ZCOM_E_POINTER;
    }
    std::lock_guard lock(ObjectMutex());
    if (!m_engine) {
        Error("GetNearestSnapshot: service is not started.");
        return ZCOM_E_FAIL;
    }
    ZRESULT rc = ZCOM_E_FAILED;
    m_engine->cache.Nearest(instant, [&](int64_t key, const std::vector<uint8_t>& p) {
        rc = CopyOut(p, buffer, size);
        // Written for a size query too, but left alone on a miss or when the buffer is too small.
        if (rc == 0 && pictureInstant)
            *pictureInstant = key;
    });
    if (rc < 0)
        Error("GetNearestSnapshot: failed: 0x%08x", static_cast<uint32_t>(rc));
    return rc;
}

// Neither looks in the cache nor adds to it. If another one-off is under way this still gives
// ZCOM_S_OK, and the refusal arrives as an event.
ZRESULT CPlaybackSnapshooterService::AsyncTakeOneOffSnapshot(void* cookie, int64_t instant, int32_t gopMode)
{
    Debug("AsyncTakeOneOffSnapshot(0x%p, %lld)", cookie, static_cast<long long>(instant));
    if (!IsValidTimeMs(instant)) {
        Error("AsyncTakeOneOffSnapshot: invalid snapshot time: %lld", static_cast<long long>(instant));
        return ZCOM_E_INVALIDARG;
    }
    std::lock_guard lock(ObjectMutex());
    if (!m_engine) {
        Error("AsyncTakeOneOffSnapshot: service is not started.");
        return ZCOM_E_FAIL;
    }
    if (m_engine->closingFlag.load()) {
        Error("AsyncTakeOneOffSnapshot: failed: 0x%08x", static_cast<uint32_t>(ZCOM_E_FAIL));
        return ZCOM_E_FAIL;
    }
    boost::asio::dispatch(*m_engine->io, [engine = m_engine, c = reinterpret_cast<uint64_t>(cookie), instant,
                                          gopMode] { engine->ExecuteOneOffRequest(c, instant, gopMode); });
    return ZCOM_S_OK;
}

ZRESULT CPlaybackSnapshooterService::GetOneOffSnapshot(uint8_t* buffer, size_t* size)
{
    if (!size) {
        Error("GetOneOffSnapshot: invalid buffer and buffer_size pointers: 0x%p 0x%p",
              static_cast<const void*>(buffer), static_cast<const void*>(size));
        return ZCOM_E_POINTER;
    }
    std::lock_guard lock(ObjectMutex());
    if (!m_engine) {
        Error("GetOneOffSnapshot: service is not started");
        return ZCOM_E_FAIL;
    }
    ZRESULT rc = ZCOM_S_OK;
    {
        // Taken inside the object lock. The I/O thread holds this lock without asking for the
        // object lock, so the order cannot deadlock.
        std::lock_guard oneOffLock(m_engine->oneOffLock);
        // Only a stored picture is served: result 1 (no picture) would hand
        // out the previous request's picture as this one's.
        const int32_t result = m_engine->oneOffResult;
        // Negative results pass to the caller unchanged, which includes the initial failure before
        // any request and while one is under way.
        if (result < 0)
            rc = result;
        else if (result != 0)
            rc = ZCOM_E_FAILED;
        else
            rc = CopyOut(m_engine->oneOffPicture, buffer, size);
    }
    if (rc < 0)
        Error("GetOneOffSnapshot: failed: 0x%08x", static_cast<uint32_t>(rc));
    return rc;
}

// The service has no properties: reading and writing both fail for each id.
ZRESULT CPlaybackSnapshooterService::SetValue(int32_t id, const void*, uint32_t)
{
    Error("SetValue (%d): failed: 0x%08x.", id, static_cast<uint32_t>(ZCOM_E_NOTSUPPORTED));
    return ZCOM_E_NOTSUPPORTED;
}

ZRESULT CPlaybackSnapshooterService::GetValue(int32_t id, void*, uint32_t)
{
    Error("GetValue (%d): failed: 0x%08x", id, static_cast<uint32_t>(ZCOM_E_NOTSUPPORTED));
    return ZCOM_E_NOTSUPPORTED;
}

// Registers the factory, so that the service can be created by its class id.
ZPLAYER_REGISTER_CLASS(CLSID_PlaybackSnapshooterService, &zcom_ext::CreateComObject<CPlaybackSnapshooterService>);

} // namespace zplayer
