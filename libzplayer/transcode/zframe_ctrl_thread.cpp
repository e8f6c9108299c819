/*
 * Takes a transcoding session through its life on a worker thread: open, configure, connect the
 * frame stream, run, and close after an error or when the owner pauses or stops. ChooseAction
 * picks the next step from the shared state and RunLoop carries it out; answers from the session
 * and the stream change that state on other threads and wake the loop. The state mutex guards this
 * exchange and is released by the loop while it waits. A failed session is closed and dropped
 * before a new one is opened. PushFrame feeds the live stream from its caller's thread.
 */
#include "transcode/zframe_ctrl_thread.h"

#include "core/ioservice/ioservicemanager.h"
#include "core/threads/threadmanagerservice.h"

#include <zcom/result_codes.h>

#include <boost/asio/post.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

namespace mts {

namespace {

// Steps of the run loop. ChooseAction returns one at a time, and their order of precedence is the
// order of its tests, not of these numbers.
enum Action : int {
    ACT_NONE = 0,
    ACT_RUN = 100,
    ACT_LEAVE = 101,
    ACT_INIT = 200,
    ACT_READY_TIMEOUT = 300,
    ACT_READY = 301,
    ACT_OPEN = 400,
    ACT_CONFIGURE = 401,
    ACT_RECONFIGURE = 402,
    ACT_CLOSE = 403,
    ACT_CLOSED = 404,
    ACT_START_STREAM = 500,
    ACT_STOP_STREAM = 501,
    ACT_SESSION_ERROR = 600,
    ACT_STREAM_ERROR = 601,
};

// The usual path is opening, opened, configuring, configured, connecting, streaming. Errors lead
// to closing from wherever the session is, and dropping a closed session returns the state to
// SS_NONE.
enum SessionState : int32_t {
    SS_NONE = 0,
    SS_OPENING = 1,
    SS_OPENED = 2,
    SS_CONFIGURING = 3,
    SS_CONFIGURED = 4,
    SS_CONNECTING = 5,
    SS_STREAMING = 6,
    SS_CLOSING = 7,
    SS_CLOSED = 8,
};

// One bit per option, used both for changes not yet sent and for answers still awaited. Together
// they give 2 + 4 + 8 + 16 + 32 = 62, which is kAllOptions, so a new option needs its bit added
// there too.
constexpr uint32_t kOptInput = 0x02, kOptHwDevice = 0x04, kOptEncoder = 0x08, kOptCrop = 0x10, kOptFps = 0x20;
constexpr uint32_t kAllOptions = 0x3E;
constexpr auto kReopenInterval = std::chrono::milliseconds(1000);
// Upper limit of one wait in the loop. Nothing signals that the reopen interval has passed, so the
// loop has to look again by itself.
constexpr auto kLoopWake = std::chrono::milliseconds(500);
// Beyond the connecting time-out (a request in flight ahead of the close):
// the close's own 1000 ms and a margin for a loaded machine.
constexpr auto kCloseAnswerBound = std::chrono::milliseconds(5000);

// Copies the bytes because the pointer may not be aligned for a 32-bit read. The value is taken in
// the host's byte order.
uint32_t LoadHostU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

CZFrameControlStreamThread::CZFrameControlStreamThread(uint32_t instance,
                                                       std::shared_ptr<IZFrameControlStreamThreadEvent> owner)
    : m_log("mts.zframe.ctrl_s_thd", instance), m_owner(std::move(owner))
{
    m_log.Trace("create %p", static_cast<void*>(this));
}

CZFrameControlStreamThread::~CZFrameControlStreamThread()
{
    m_log.Trace("destroy %p", static_cast<void*>(this));
    // Buffers still referenced by packets stay valid; the pool frees itself when the last one has
    // been returned.
    av_buffer_pool_uninit(&m_uploadPool);
}

// Does not disturb a running session: the values are read when the next session is opened or the
// next stream is started.
void CZFrameControlStreamThread::SetServer(const std::string& host, uint16_t controlPort, uint16_t streamPort)
{
    std::lock_guard lock(m_stateMutex);
    m_host = host.empty() ? "127.0.0.1" : host;
    m_controlPort = controlPort;
    m_streamPort = streamPort;
}

// New limits apply to the next session, stream or arming of the ready timer; those already started
// keep the old ones.
void CZFrameControlStreamThread::SetTimeouts(uint32_t connectingMs, uint32_t streamingMs, uint32_t readyMs)
{
    std::lock_guard lock(m_stateMutex);
    m_connectingTimeoutMs = connectingMs;
    m_streamingTimeoutMs = streamingMs;
    m_readyTimeoutMs = readyMs;
}

// Each setter stores the value and marks its bit in one locked step, so the loop cannot see one
// without the other. scoped_lock takes both mutexes without a deadlock, whatever order other code
// uses. A change made before streaming is covered by the full configuration or waits in m_changed
// until the stream runs.
#define MTS_OPTION_SETTER(Name, Type, Member, Bit)                                                                     \
    void CZFrameControlStreamThread::Name(const Type& o)                                                               \
    {                                                                                                                  \
        std::scoped_lock lock(m_requestMutex, m_stateMutex);                                                           \
        Member = o;                                                                                                    \
        m_changed |= Bit;                                                                                              \
        m_wakeUp.notify_one();                                                                                             \
    }
MTS_OPTION_SETTER(SetInput, InputOption, m_input, kOptInput)
MTS_OPTION_SETTER(SetVideoHWDevice, VideoHWDeviceOption, m_hwDevice, kOptHwDevice)
MTS_OPTION_SETTER(SetVideoEncoder, VideoEncoderOption, m_encoder, kOptEncoder)
MTS_OPTION_SETTER(SetVideoCrop, VideoCropOption, m_crop, kOptCrop)
MTS_OPTION_SETTER(SetVideoFPS, VideoFPSOption, m_fps, kOptFps)
#undef MTS_OPTION_SETTER

int32_t CZFrameControlStreamThread::PushFrame(const uint8_t* header, const uint8_t* payload)
{
    // The header must have at least 56 readable bytes. Its payload size is at offset 52, and a
    // null payload is accepted when that size is zero.
    if (!header)
        return ZCOM_E_INVALIDARG;
    const uint32_t payloadSize = LoadHostU32(header + 52);
    if (payloadSize > 0 && !payload)
        return ZCOM_E_INVALIDARG;
    // The pool grows with the largest frame so far and does not shrink. Sizes are rounded up to
    // 4096: a payload of 5000 needs 5120 bytes and gets 8192. Since 56 of the 120 extra bytes hold
    // the header, at least 64 remain behind the data. No lock protects the pool, so frames must be
    // pushed by one thread at a time.
    if (m_uploadBufferSize < static_cast<size_t>(payloadSize) + 120) {
        const size_t size = (static_cast<size_t>(payloadSize) + 120 + 4095) / 4096 * 4096;
        av_buffer_pool_uninit(&m_uploadPool);
        m_uploadPool = av_buffer_pool_init(size, nullptr);
        // A failed allocation leaves the size at 0, so the next frame tries again to create the
        // pool.
        m_uploadBufferSize = m_uploadPool ? size : 0;
    }
    AVBufferRef* buffer = m_uploadPool ? av_buffer_pool_get(m_uploadPool) : nullptr;
    if (!buffer)
        return ZCOM_E_OUTOFMEMORY;
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        // The packet does not own the buffer yet, so it is returned by hand. Once packet->buf is
        // set, av_packet_free releases it.
        av_buffer_unref(&buffer);
        return ZCOM_E_OUTOFMEMORY;
    }
    packet->buf = buffer;
    packet->data = buffer->data;
    packet->size = static_cast<int>(56 + payloadSize);
    // A nonzero value at offset 4 of the header marks the packet as a key frame.
    packet->flags = LoadHostU32(header + 4) != 0 ? AV_PKT_FLAG_KEY : 0;
    std::memcpy(packet->data, header, 56);
    if (payloadSize > 0)
        std::memcpy(packet->data + 56, payload, payloadSize);
    // The reference is taken under the lock, but the write happens outside it. If it turns out to
    // be the last one, the deleter runs on this thread and locks the state mutex itself, which
    // must be free by then.
    std::shared_ptr<CZFrameStreamConnection> stream;
    {
        std::lock_guard lock(m_stateMutex);
        stream = m_stream.lock();
    }
    const int32_t r = stream ? stream->WriteFrame(packet) : ZCOM_E_FAIL;
    av_packet_free(&packet);
    return r;
}

// ------------------------------------------------------------- request slot

int32_t CZFrameControlStreamThread::StartThread(const std::string& name, int priority)
{
    return Base::StartThread(name.c_str(), priority);
}

bool CZFrameControlStreamThread::StopThread()
{
    return Base::StopThread() != 0;
}

int32_t CZFrameControlStreamThread::Status()
{
    return GetStatus();
}

// Thread body in two phases. Until an Init has succeeded, other requests fail; after that they are
// served until a Stop. The mutex is held throughout except while waiting.
void CZFrameControlStreamThread::Run()
{
    Lock lock(m_stateMutex);
    for (;;) {
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != CTRL_REQ_NONE; });
        if (m_pendingRequest != CTRL_REQ_INIT) {
            CompleteRequest(ZCOM_E_FAIL);
            continue;
        }
        auto& manager = zplayer::CIoServiceManager::GetInstance();
        m_nwService = manager.GetIoService(zplayer::IO_SERVICE_NW);
        m_streamService = manager.GetIoService(zplayer::IO_SERVICE_STREAM);
        if (!m_nwService || !m_streamService) {
            // The engine's I/O services are not running: nothing could ever
            // be sent, so the owner hears it now.
            m_log.Error("init: unexpected cuz the i/o services are not running.");
            m_nwService.reset();
            m_streamService.reset();
            CompleteRequest(ZCOM_E_FAIL);
            continue;
        }
        CompleteRequest(0);
        break;
    }
    for (bool running = true; running;) {
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != CTRL_REQ_NONE; });
        switch (m_pendingRequest) {
        case CTRL_REQ_INIT: CompleteRequest(ZCOM_E_FAIL); break;
        case CTRL_REQ_RUN:
            m_status = 1;
            m_runValue = RequestInt64();
            CompleteRequest(0);
            // Returns when the session has been closed. If a Pause or Stop caused that, the
            // request is still pending and the next round answers it, so the requester waits until
            // the session is gone or given up.
            RunLoop(lock);
            break;
        case CTRL_REQ_PAUSE:
            m_status = 2;
            m_log.Trace("enters paused status.");
            CompleteRequest(0);
            break;
        case CTRL_REQ_STOP:
            m_status = 0;
            m_log.Trace("enters stopped status.");
            CompleteRequest(0);
            running = false;
            break;
        // Unknown requests are answered as well, so that no requester is left waiting.
        default: CompleteRequest(ZCOM_E_NOTIMPL); break;
        }
    }
    m_nwService.reset();
    m_streamService.reset();
}

// ------------------------------------------------------------- run loop

int CZFrameControlStreamThread::ChooseAction()
{
    if (m_pendingRequest == CTRL_REQ_RUN)
        return ACT_RUN;
    if (m_pendingRequest == CTRL_REQ_PAUSE || m_pendingRequest == CTRL_REQ_STOP)
        return ACT_LEAVE;
    if (!m_initDone)
        return ACT_INIT;
    if (m_readyTimer && m_readyTimer->Flag())
        return ACT_READY_TIMEOUT;
    int action = ACT_NONE;
    const bool streamAlive = !m_stream.expired();
    if (!m_session) {
        // The first open of a run is immediate; later ones keep 1000 ms from the start of the
        // previous open. If a session is dropped 300 ms after its open and nothing else wakes the
        // loop, it looks at 800 ms and again at 1300 ms, and opens then.
        if (!m_everOpened || Clock::now() - m_lastOpen >= kReopenInterval)
            return ACT_OPEN;
    } else {
        switch (m_state) {
        case SS_OPENED: action = ACT_CONFIGURE; break;
        case SS_CONFIGURED:
            if (!streamAlive && !m_streamError)
                action = ACT_START_STREAM;
            break;
        case SS_STREAMING:
            // The armed timer doubles as the sign that the owner has not yet been told of
            // readiness. Changed options wait until that has been done.
            if (m_readyTimerArmed)
                action = ACT_READY;
            else if (m_changed != 0)
                action = ACT_RECONFIGURE;
            break;
        case SS_CLOSING:
            // The stream has to be gone before the session is closed. The two flags keep each
            // request from being repeated while its answer is awaited.
            if (streamAlive && !m_stopRequested)
                action = ACT_STOP_STREAM;
            else if (!streamAlive && !m_closeRequested)
                action = ACT_CLOSE;
            break;
        case SS_CLOSED: action = ACT_CLOSED; break;
        default: break;
        }
    }
    // Errors are handled when the current state offers no step of its own, so a step that is
    // already due goes first.
    if (action == ACT_NONE) {
        if (m_sessionError)
            action = ACT_SESSION_ERROR;
        else if (m_streamError)
            action = ACT_STREAM_ERROR;
    }
    return action;
}

// Expects the state mutex to be held through `lock`. All per-run state is reset first, so a Run
// after a Pause starts with a fresh session.
void CZFrameControlStreamThread::RunLoop(Lock& lock)
{
    m_log.Trace("enters run loop.");
    m_state = SS_NONE;
    m_sessionError = m_streamError = false;
    m_sessionErrorCode = m_streamErrorCode = 0;
    m_initDone = m_stopRequested = m_closeRequested = false;
    auto bg = zplayer::CIoServiceManager::GetInstance().GetIoService(zplayer::IO_SERVICE_BG);
    // Without the background service there is no timer; it then stays unarmed, and neither the
    // ready timeout nor the ready event is raised.
    m_readyTimer = bg ? zplayer::MakeSignalFlagTimer(*bg, &m_wakeUp) : nullptr;
    m_readyTimerArmed = false;
    m_openCount = 0;
    m_everOpened = false;

    for (bool leave = false; !leave;) {
        int action = ChooseAction();
        if (action == ACT_NONE) {
            const auto until = Clock::now() + kLoopWake;
            // The condition stores its choice in `action`, so the step carried out below is the
            // one that ended the wait. After a timeout the condition is evaluated once more.
            m_wakeUp.wait_until(lock, until, [&] { return (action = ChooseAction()) != ACT_NONE; });
            if (action == ACT_NONE)
                continue;
        }
        switch (action) {
        case ACT_RUN:
            m_log.Trace("handle Run req.");
            // A Run while already running is confirmed and changes nothing.
            CompleteRequest(0);
            break;
        case ACT_LEAVE:
            m_log.Trace("handle %s req.", zplayer::MediaStreamRequestName(m_pendingRequest));
            // The request is not completed here. Run answers it after the session has been closed.
            leave = true;
            break;
        case ACT_INIT:
            m_log.Trace("handle init req.");
            m_initDone = true;
            m_everOpened = false;
            ArmReadyTimer();
            break;
        case ACT_READY_TIMEOUT: {
            m_log.Trace("handle session ready timeout req.");
            m_log.Warn("fire session ready timeout event.");
            const int32_t lastError = m_lastError;
            // The owner is called with the state mutex held and gets the last recorded error. Any
            // answer but 0 ends the run; 0, or having no owner, grants another full period.
            const int32_t answer = m_owner ? m_owner->OnSessionEvent(this, EVENT_READY_TIMEOUT, &lastError) : 0;
            if (answer != 0) {
                m_log.Warn("aborted by sink: 0x%08x", answer);
                leave = true;
            } else {
                ArmReadyTimer();
            }
            break;
        }
        case ACT_READY: {
            // Cancelling also clears the armed flag, so the ready event is raised once. A session
            // reopened later in the same run does not raise it again, since just the
            // initialisation and an answered timeout arm the timer.
            CancelReadyTimer();
            const uint8_t zero = 0;
            if (m_owner)
                m_owner->OnSessionEvent(this, EVENT_READY, &zero);
            break;
        }
        case ACT_OPEN: OpenSession(); break;
        case ACT_CONFIGURE:
            // The mask is filled and the changes are cleared before the options are queued, all
            // under the lock. An answer cannot arrive too early, and a setter called afterwards
            // marks its bit anew.
            m_state = SS_CONFIGURING;
            m_ackMask = kAllOptions;
            m_changed = 0;
            QueueOptions(false);
            break;
        case ACT_RECONFIGURE: QueueOptions(true); break;
        case ACT_CLOSE:
            m_log.Trace("handle close ss: %s.", m_sessionId);
            QueueClose();
            break;
        case ACT_CLOSED:
            m_log.Trace("handle ss closed.");
            DropSession();
            break;
        case ACT_START_STREAM:
            m_log.Trace("handle start streaming (ss opened w.o. conn).");
            m_state = SS_CONNECTING;
            StartStream();
            break;
        case ACT_STOP_STREAM:
            m_log.Trace("handle stop streaming (ss closing).");
            m_stopRequested = true;
            StopStream();
            break;
        case ACT_SESSION_ERROR:
            m_log.Trace("handle ss error: 0x%08x", m_sessionErrorCode);
            // Remembered for the next ready timeout event. Closing the session leads to its
            // removal and then to a new open.
            m_lastError = m_sessionErrorCode;
            m_state = SS_CLOSING;
            m_sessionError = false;
            break;
        case ACT_STREAM_ERROR: {
            m_log.Trace("handle stream error: 0x%08x", m_streamErrorCode);
            const int32_t previous = m_lastError;
            m_lastError = m_streamErrorCode;
            // Code 1 ends the run instead of leading to a new session. The owner receives the
            // error recorded before it, not the 1 itself.
            if (m_streamErrorCode == 1) {
                m_log.Trace("fire ss user abort event.");
                if (m_owner)
                    m_owner->OnSessionEvent(this, EVENT_USER_ABORT, &previous);
                leave = true;
            } else {
                m_log.Warn("fire other ss error event.");
                const int32_t code = m_streamErrorCode;
                if (m_owner)
                    m_owner->OnSessionEvent(this, EVENT_STREAM_ERROR, &code);
                m_state = SS_CLOSING;
                m_streamError = false;
            }
            break;
        }
        default: break;
        }
    }

    CancelReadyTimer();
    if (m_readyTimer)
        m_readyTimer->Release(); // a handler already queued wakes nobody
    m_readyTimer.reset();
    CloseSessionAtEnd(lock);
    // No request is pending when the loop ended by itself, after an abort, so the thread enters
    // the paused status on its own. Otherwise Run sets the status when it answers the request.
    if (m_pendingRequest == CTRL_REQ_NONE) {
        m_status = 2;
        m_log.Trace("enters paused status.");
    }
}

// Works like the closing steps of the run loop but no longer looks at requests, because the run is
// already ending. On return m_session is empty, whether the service answered or the time ran out.
void CZFrameControlStreamThread::CloseSessionAtEnd(Lock& lock)
{
    m_log.Trace("start to close ss.");
    // Counted anew, so a stop or close that the run loop asked for may be repeated. A second close
    // that finds no session id is completed without being sent.
    bool streamAsked = false, closeAsked = false;
    // The session's close and the frame stream's end are answered on the
    // engine's I/O threads; when those are held up the answer may never come.
    // The owner's Pause or Stop (and so a decoder thread's stop and join)
    // waits for this, so it gives up after a bound: a queued request behind
    // the close, the close itself and a generous margin.
    const auto bound = std::chrono::milliseconds(m_connectingTimeoutMs) + kCloseAnswerBound;
    const auto giveUpAt = Clock::now() + bound;
    for (;;) {
        if (!m_session) {
            m_log.Trace("handle no ss.");
            return;
        }
        if (Clock::now() >= giveUpAt) {
            const bool streamAlive = !m_stream.expired();
            m_log.Warn("close ss: no answer within %lld ms (ss %s %s, stream conn %s); left to end by itself.",
                       static_cast<long long>(bound.count()), m_sessionId,
                       m_state == SS_CLOSED ? "closed" : "closing", streamAlive ? "alive" : "gone");
            if (streamAlive)
                StopStream();
            // Letting go is enough: requests under way hold the session themselves, and events
            // that still arrive from it no longer match m_session.
            DropSession();
            return;
        }
        if (m_state == SS_CLOSED) {
            m_log.Trace("handle ss closed.");
            DropSession();
            continue;
        }
        if (m_state != SS_CLOSING) {
            m_state = SS_CLOSING;
            continue;
        }
        const bool streamAlive = !m_stream.expired();
        if (streamAlive && !streamAsked) {
            m_log.Trace("handle ss closing conn req.");
            streamAsked = true;
            StopStream();
            continue;
        }
        if (!streamAlive && !closeAsked) {
            m_log.Trace("handle ss closing req: %s.", m_sessionId);
            closeAsked = true;
            QueueClose();
            continue;
        }
        if (!m_sessionError && !m_streamError) {
            // Bounded so that a missed wake-up costs at most one period.
            m_wakeUp.wait_until(lock, std::min(Clock::now() + kLoopWake, giveUpAt));
            continue;
        }
        // Errors no longer change the course here. They are logged and cleared, and the loop goes
        // on waiting for the close.
        if (m_sessionError)
            m_log.Error("handle ss error: 0x%08x", m_sessionErrorCode);
        if (m_streamError) {
            if (m_streamErrorCode < 0)
                m_log.Error("handle stream error: 0x%08x", m_streamErrorCode);
            else
                m_log.Trace("handle stream error: 0x%08x", m_streamErrorCode);
        }
        m_state = SS_CLOSING;
        m_sessionError = m_streamError = false;
    }
}

// The mutex is held from here until the open is queued. A quick answer therefore waits in OnOpen
// until m_session and the opening state are in place.
void CZFrameControlStreamThread::OpenSession()
{
    m_log.Trace("handle open ss (%llu-th).", static_cast<unsigned long long>(m_openCount++));
    m_lastOpen = Clock::now();
    m_everOpened = true;
    m_state = SS_NONE;
    m_sessionId.clear();
    m_sessionError = m_streamError = false;
    m_sessionErrorCode = m_streamErrorCode = 0;
    m_stopRequested = m_closeRequested = false;
    m_session = std::make_shared<CSession>(m_log.LoggerId(), m_nwService, m_host, m_controlPort, m_streamPort);
    m_session->SetEvent(shared_from_this());
    // Covers the create and option commands, so the connecting time-out also limits how long a
    // queued command can hold up a later close.
    m_session->SetRequestTimeout(static_cast<int32_t>(m_connectingTimeoutMs));
    m_state = SS_OPENING;
    m_session->Open();
}

// Sends the values as they are now, so several changes of one option since the last round become
// one command. The session calls just post, which makes them suitable under the mutex.
void CZFrameControlStreamThread::QueueOptions(bool changedOnly)
{
    const uint32_t which = changedOnly ? m_changed : kAllOptions;
    if (which & kOptInput)
        m_session->SetInput(m_input);
    if (which & kOptHwDevice)
        m_session->SetVideoHWDevice(m_hwDevice);
    if (which & kOptEncoder)
        m_session->SetVideoEncoder(m_encoder);
    if (which & kOptCrop)
        m_session->SetVideoCrop(m_crop);
    if (which & kOptFps)
        m_session->SetVideoFPS(m_fps);
    m_changed &= ~which;
}

void CZFrameControlStreamThread::QueueClose()
{
    m_closeRequested = true;
    // The id is set by OnOpen, so an empty one means that no successful open was reported. No
    // answer is awaited then and the state is closed at once. The close is queued all the same: if
    // the create is still in flight and succeeds, the close behind it uses the new id.
    if (!m_sessionId.empty()) {
        m_session->Close();
    } else {
        m_session->SetEvent(nullptr);
        m_session->Close();
        m_state = SS_CLOSED;
    }
}

// The sink is removed first, so the old session stops reporting to this object even if its
// requests keep it alive for a while.
void CZFrameControlStreamThread::DropSession()
{
    if (m_session)
        m_session->SetEvent(nullptr);
    m_state = SS_NONE;
    m_session.reset();
    m_sessionId.clear();
}

void CZFrameControlStreamThread::StartStream()
{
    if (!m_stream.expired()) {
        m_log.Trace("the conn is already existed.");
        return;
    }
    m_streamError = false;
    m_streamErrorCode = 0;
    auto self = shared_from_this();
    // The deleter reports the end of the stream, and its reference keeps this object alive until
    // then. Only a weak pointer is stored, so whether it has expired tells if the connection still
    // exists.
    std::shared_ptr<CZFrameStreamConnection> stream(
        new CZFrameStreamConnection(m_log.LoggerId(), m_streamService, m_host, m_streamPort, m_sessionId, self),
        [self](CZFrameStreamConnection* c) { self->OnStreamReleased(c); });
    stream->SetTimeout(m_connectingTimeoutMs, m_streamingTimeoutMs);
    m_stream = stream;
    m_log.Trace("connect stream conn.");
    stream->Connect();
}

void CZFrameControlStreamThread::StopStream()
{
    auto stream = m_stream.lock();
    if (!stream) {
        m_log.Trace("stream conn is already gone.");
        return;
    }
    m_log.Trace("close stream conn.");
    stream->Close(0);
}

// Takes the result before deleting the connection, and locks the state after that. A result of 0
// is a normal end; any other value, positive ones included, is marked as an error for the loop to
// handle.
void CZFrameControlStreamThread::OnStreamReleased(CZFrameStreamConnection* connection)
{
    const int32_t result = connection->GetResult();
    if (result < 0)
        m_log.Error("stream conn is closed: 0x%08x.", result);
    else
        m_log.Trace("stream conn is closed: 0x%08x.", result);
    delete connection;
    std::lock_guard lock(m_stateMutex);
    m_streamErrorCode = result;
    if (result != 0)
        m_streamError = true;
    // Like the session's in-flight pointer, this weak pointer can keep the deleter and its
    // reference to this object, so it is cleared explicitly.
    m_stream.reset();
    m_wakeUp.notify_all();
}

void CZFrameControlStreamThread::ArmReadyTimer()
{
    if (!m_readyTimer)
        return;
    // The old flag has to be cleared first, or ChooseAction would report the same timeout again at
    // once.
    m_readyTimer->ClearFlag();
    m_readyTimerArmed = true;
    m_readyTimer->ExpiresAfter(m_readyTimeoutMs);
}

void CZFrameControlStreamThread::CancelReadyTimer()
{
    if (m_readyTimer)
        m_readyTimer->Cancel();
    m_readyTimerArmed = false;
}

// ------------------------------------------------------------- session events

void CZFrameControlStreamThread::OnOpen(const std::shared_ptr<CSession>& session, int32_t result)
{
    std::lock_guard lock(m_stateMutex);
    // Ignores a late answer from a session that has been dropped or replaced.
    if (session != m_session)
        return;
    if (result < 0) {
        m_log.Error("ss open notify: 0x%08x", result);
        m_sessionError = true;
        m_sessionErrorCode = result;
    } else {
        // Copied under the mutex, because the session's own id may be read just on its strand. A
        // positive result such as ZCOM_S_FALSE counts as opened.
        m_sessionId = session->SessionId();
        m_log.Trace("ss open notify: %s 0x%08x", m_sessionId, result);
        m_state = SS_OPENED;
    }
    m_wakeUp.notify_one();
}

void CZFrameControlStreamThread::OnClose(const std::shared_ptr<CSession>& session)
{
    std::lock_guard lock(m_stateMutex);
    m_log.Trace("ss close notify: %s", session->SessionId());
    // An empty id means that this close was not awaited or has already been handled, so the state
    // is left alone.
    if (session == m_session && !m_sessionId.empty()) {
        m_state = SS_CLOSED;
        m_sessionId.clear();
    }
    m_wakeUp.notify_one();
}

// Counts answers, not successes: a rejected option does not keep the session from streaming. After
// the input's answer the mask goes from 0x3E to 0x3C, and at 0 the session is configured. Answers
// to changes sent while streaming just wake the loop.
void CZFrameControlStreamThread::OnAck(uint32_t bit)
{
    std::lock_guard lock(m_stateMutex);
    if (m_state == SS_CONFIGURING) {
        m_ackMask &= ~bit;
        if (m_ackMask == 0)
            m_state = SS_CONFIGURED;
    }
    m_wakeUp.notify_one();
}

void CZFrameControlStreamThread::OnSetInput(const std::shared_ptr<CSession>&, int32_t)
{
    OnAck(kOptInput);
}
void CZFrameControlStreamThread::OnSetVideoHWDevice(const std::shared_ptr<CSession>&, int32_t)
{
    OnAck(kOptHwDevice);
}
void CZFrameControlStreamThread::OnSetVideoEncoder(const std::shared_ptr<CSession>&, int32_t)
{
    OnAck(kOptEncoder);
}
void CZFrameControlStreamThread::OnSetVideoCrop(const std::shared_ptr<CSession>&, int32_t)
{
    OnAck(kOptCrop);
}
void CZFrameControlStreamThread::OnSetVideoFPS(const std::shared_ptr<CSession>&, int32_t)
{
    OnAck(kOptFps);
}

void CZFrameControlStreamThread::OnConnected(IZFrameStreamConnection*)
{
    std::lock_guard lock(m_stateMutex);
    m_log.Trace("ss stream connected notify: %s", m_sessionId);
    // A connection that comes up after closing has begun must not turn the state back to
    // streaming.
    if (m_state == SS_CONNECTING)
        m_state = SS_STREAMING;
    m_wakeUp.notify_one();
}

// Called without taking the state mutex, so frames are not held up by the loop. The owner's answer
// goes back to the connection unchanged, and is 0 without an owner.
int32_t CZFrameControlStreamThread::OnFrame(IZFrameStreamConnection*, int32_t code, AVPacket* packet)
{
    return m_owner ? m_owner->OnTranscodedFrame(this, code, packet) : 0;
}

} // namespace mts
