/*
 * Drives one playback session at a time as a state machine on its own thread. Callbacks of the
 * session and the stream connection store what happened in m_step, m_sessionError and
 * m_streamError under m_stateMutex and notify m_wakeUp; RunLoop asks NextAction for one action at
 * a time and Perform carries it out. The usual path is open2 or open, time control off, play,
 * start streaming, with frames going straight to the sink. An error or a new position leads
 * through stop streaming, close and release to another open. An initialize request has to succeed
 * before a run is accepted.
 */
#include "playback/controlplaybackstreamthread.h"
#include "playback/controlcodes.h"

#include "core/ioservice/ioservicemanager.h"
#include "core/media/fourcc.h"
#include "playback/gopv2streamconnection.h"
#include "playbackclient/framegopconnection.h"
#include "playbackclient/gopstreamconnection.h"
#include "playbackclient/jpegstreamconnection.h"
#include "playbackclient/zoltstreamconnection.h"
#include "playbackclient/playbackrequests.h"

#include <cstring>

namespace zplay {
namespace {

constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003u);
constexpr int32_t kUnknownFourcc = static_cast<int32_t>(0xD1040202u);
// Upper bound for one sleep of the run loop. Nothing notifies m_wakeUp when the open throttle
// expires, so the loop has to wake by itself to notice it.
constexpr auto kLoopWait = std::chrono::milliseconds(500);

// Zero has to mean no action, because NextAction tests the result of RequestAction as a condition.
// The priority of the actions comes from the order of the tests in RequestAction and NextAction,
// not from these values.
enum ControlAction : int32_t {
    PA_NONE = 0,
    PA_RUN = 100,
    PA_PAUSE_OR_STOP = 101,
    PA_INIT = 200,
    PA_WATCHDOG = 300,
    PA_OPEN2 = 400,
    PA_OPEN = 401,
    PA_TIME_CONTROL = 402,
    PA_PLAY = 403,
    PA_START_STREAMING = 404,
    PA_STOP_STREAMING = 405,
    PA_CLOSE = 406,
    PA_RELEASE = 407,
    PA_SESSION_ERROR = 500,
    PA_STREAM_ERROR = 501,
};

// Steady time, so that setting the system clock neither triggers nor delays the get-stream
// timeout.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Picks the connection class by server type, data type and the way the session was opened. An
// unsupported combination gives null, and the deleter is then not called; StartStreaming reports
// that as a stream error.
std::shared_ptr<zplayer::IGetMediaStreamConnection>
CreatePlaybackStreamConnection(const std::shared_ptr<boost::asio::io_context>& io, int32_t sourceType, int32_t dataType,
                               int32_t openMode, MediaStreamConnectionDeleter deleter)
{
    // For this type the open mode plays no part, and data types 1 and 3 share one connection
    // class.
    if (sourceType == 102) {
        if (dataType == 0 || dataType == 2)
            return CGetMediaStreamConnectionImpl<orv::CGetJpegMediaStreamConnection>::Create(io, std::move(deleter));
        if (dataType == 1 || dataType == 3)
            return orv::CreateGOPMediaStreamConnection(std::move(deleter), io);
        return nullptr;
    }
    if (sourceType != 202 && sourceType != 302 && sourceType != 402)
        return nullptr;
    if (dataType == 0 || dataType == 2)
        return CGetMediaStreamConnectionImpl<orv_pro::CGetJpegMediaStreamConnection>::Create(io, std::move(deleter));
    // Has to stand before the plain test for data type 1, or a session opened with open2 would get
    // the older connection. Type 202 with data type 1 gives the GOPv2 connection in mode 2 and the
    // GOP connection in mode 1.
    if (dataType == 1 && openMode == 2)
        return orv_pro::CreateGOPv2StreamConnection(std::move(deleter), io);
    if (dataType == 1)
        return orv_pro::CreateGOPMediaStreamConnection(std::move(deleter), io);
    if (dataType == 3)
        return orv_pro::CreateZoltMediaStreamConnection(std::move(deleter), io);
    return nullptr;
}

// The sink starts as the null object and SetEvent puts it back for a null pointer, so events and
// frames are delivered without a null test.
CORVProControlPlaybackStreamThread::CORVProControlPlaybackStreamThread(uint32_t instance, uint32_t gopVersion)
    : CLogger1("ctl_pb_s_thd", instance), m_gopVersion(gopVersion), m_sink(CNullPlaybackStreamEvent::Instance()),
      m_timeText(&FormatLocalTime)
{
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CORVProControlPlaybackStreamThread::~CORVProControlPlaybackStreamThread()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

// MakeSession and StartStreaming call shared_from_this, so the object has to be owned by a
// shared_ptr.
std::shared_ptr<CORVProControlPlaybackStreamThread> CORVProControlPlaybackStreamThread::Create(uint32_t instance,
                                                                                               uint32_t gopVersion)
{
    return std::make_shared<CORVProControlPlaybackStreamThread>(instance, gopVersion);
}

// ---- setters ----

void CORVProControlPlaybackStreamThread::SetEvent(IPlaybackStreamEvent* sink)
{
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    Trace("set event to: 0x%p", static_cast<void*>(sink));
    // Atomic, because the frame callbacks load the sink without taking the mutex.
    m_sink.store(sink ? sink : CNullPlaybackStreamEvent::Instance());
}

// The connect and stream timeouts are read when a connection is made, so one that is already open
// keeps its old values. The get-stream timeout is read each time the watchdog is checked or armed.
void CORVProControlPlaybackStreamThread::SetTimeout(uint32_t getStreamMs, uint32_t connectMs, uint32_t streamMs)
{
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    Trace("set timeout to: %u:%u:%u", getStreamMs, connectMs, streamMs);
    m_getStreamTimeoutMs = getStreamMs;
    m_connectTimeoutMs = connectMs;
    m_streamTimeoutMs = streamMs;
}

int32_t CORVProControlPlaybackStreamThread::ValidateMediaSource(const zplayer::PlaybackMediaSourceInfo* r)
{
    if (!r)
        return static_cast<int32_t>(0xD1000005u);
    if (r->type != 202 && r->type != 302 && r->type != 402)
        return kUnsupported;
    return ValidateRecordFields(r);
}

// Checks the fields that do not depend on the server type. The first failure is logged and
// returned; 0 means the record can be used.
int32_t CORVProControlPlaybackStreamThread::ValidateRecordFields(const zplayer::PlaybackMediaSourceInfo* r)
{
    // The cast needs PlaybackMediaSourceInfo to begin with the layout of MediaSourceInfo.
    if (!zplayer::IsValidMediaSourceInfo(reinterpret_cast<const zplayer::MediaSourceInfo*>(r))) {
        Error("invalid auth info.");
        return kInvalidArg;
    }
    if (r->dataType != 1 && r->dataType != 3) {
        Error("invalid data type: %d", r->dataType);
        return kInvalidArg;
    }
    if (r->beginTime == 0) {
        Error("invalid start time: 0");
        return kInvalidArg;
    }
    if (!zplayer::IsValidTimeMs(r->beginTime)) {
        Error("invalid start time: %lld", static_cast<long long>(r->beginTime));
        return kInvalidArg;
    }
    // End 0 means an open end, so the order and range checks below do not apply to it.
    if (r->endTime == 0)
        return 0;
    // An empty range is refused too: begin 5000 with end 5000 fails, end 5001 passes this test.
    if (r->endTime <= r->beginTime) {
        Error("invalid start, end time: %lld ~ %lld", static_cast<long long>(r->beginTime),
              static_cast<long long>(r->endTime));
        return kInvalidArg;
    }
    if (!zplayer::IsValidTimeMs(r->endTime)) {
        Error("invalid end time: %lld", static_cast<long long>(r->endTime));
        return kInvalidArg;
    }
    return 0;
}

// The check comes before the locks and the assignment, so a refused record leaves the stored one
// in place. A new record is used from the next session or connection that is made.
int32_t CORVProControlPlaybackStreamThread::SetMediaSource(const zplayer::PlaybackMediaSourceInfo* record)
{
    const int32_t rc = ValidateMediaSource(record);
    if (rc != 0)
        return rc;
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    Trace("set media source: %s", FormatPlaybackSourceInfo(*record));
    m_record = *record;
    m_timeText = GetTimeFormatter(record->type);
    return 0;
}

void CORVProControlPlaybackStreamThread::SetAuthToken(const std::string& token)
{
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    // At most 511 characters and the terminator inside the 512-byte field.
    const size_t n = std::min(token.size(), sizeof m_record.authToken - 1);
    // A token of 600 characters is cut to 511, and the fill below writes the terminator. For a
    // short token the fill also wipes what is left of a longer earlier one.
    std::memcpy(m_record.authToken, token.data(), n);
    std::memset(m_record.authToken + n, 0, sizeof m_record.authToken - n);
}

void CORVProControlPlaybackStreamThread::SetDirection(int32_t direction)
{
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    Trace("set direction to: %s", DirectionText(direction));
    // Stored even while running, because the value is read when a session is opened: the current
    // session keeps its direction and the next open uses the new one.
    m_direction = direction;
    if (m_status == 1)
        Warn("set direction %s: not work cuz running.", DirectionText(direction));
}

void CORVProControlPlaybackStreamThread::SetFrameMode(uint32_t frameMode)
{
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    const char* kind = frameMode ? "key" : "all";
    Trace("set frame mode (%s): %u", kind, frameMode);
    // As with the direction, the next open picks this up; zero stands for all frames and other
    // values for key frames.
    m_frameMode = frameMode;
    if (m_status == 1)
        Warn("set frame mode (%s) %u: not work cuz running.", kind, frameMode);
}

int32_t CORVProControlPlaybackStreamThread::GetDirection()
{
    std::lock_guard lock(m_stateMutex);
    return m_direction;
}

uint32_t CORVProControlPlaybackStreamThread::GetFrameMode()
{
    std::lock_guard lock(m_stateMutex);
    return m_frameMode;
}

// ---- the thread ----

void CORVProControlPlaybackStreamThread::Run()
{
    // The mutex stays locked for the whole thread except inside waits and where a step unlocks it
    // on purpose. Setters and callbacks get their turn in those gaps.
    std::unique_lock lock(m_stateMutex);
    bool initialised = false;
    for (;;) {
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != zplayer::MSR_NONE; });
        const int32_t id = m_pendingRequest;
        // Before a successful initialize other requests are refused, but the thread goes on and
        // can still be initialized.
        if (!initialised && id != zplayer::MSR_INITIALIZE) {
            CompleteRequest(kUnexpected);
            continue;
        }
        switch (id) {
        case zplayer::MSR_INITIALIZE: {
            if (initialised) {
                CompleteRequest(kUnexpected);
                break;
            }
            auto& services = zplayer::CIoServiceManager::GetInstance();
            m_nwIo = services.GetIoService(zplayer::IO_SERVICE_NW);
            m_streamIo = services.GetIoService(zplayer::IO_SERVICE_STREAM);
            // Without both services the thread ends here. The one that was found is let go as
            // well, so no half-initialized state remains.
            if (!m_nwIo || !m_streamIo) {
                m_nwIo.reset();
                m_streamIo.reset();
                CompleteRequest(kUnexpected);
                return;
            }
            initialised = true;
            CompleteRequest(0);
            break;
        }
        case zplayer::MSR_RUN:
            m_status = 1;
            // Zero is allowed and means the position of the stored record; the init step of the
            // run loop fills it in.
            m_startTime = RequestInt64();
            AcceptRun();
            // Answered before the loop starts, so the caller does not wait for the whole playback.
            // The request data is read above while the request is still pending.
            CompleteRequest(0);
            RunLoop(lock);
            break;
        // Also reached after RunLoop has returned because of a pending pause, which it leaves
        // unanswered for this place. The I/O services are kept for another run.
        case zplayer::MSR_PAUSE:
            m_status = 2;
            Trace("enters paused status.");
            CompleteRequest(0);
            break;
        case zplayer::MSR_STOP:
            m_status = 0;
            Trace("enters stopped status.");
            m_nwIo.reset();
            m_streamIo.reset();
            CompleteRequest(0);
            return;
        default: CompleteRequest(zplayer::kWorkerUnknownRequest);
        }
    }
}

// Clears what the last attempt left behind, so an old error or a sent flag cannot affect the next
// one. m_session is not touched, because a plain open after a refused open2 goes on with the same
// object.
void CORVProControlPlaybackStreamThread::ResetSessionState(LoopState& loop)
{
    m_step = STEP_IDLE;
    m_sessionId.clear();
    m_sessionError = false;
    m_streamError = false;
    m_sessionResult = SessionRequestResult{1, -1, -1};
    m_streamResult = PlaybackStreamError{};
    loop.stopStreamingSent = false;
    loop.closeSent = false;
}

void CORVProControlPlaybackStreamThread::RunLoop(std::unique_lock<std::recursive_mutex>& lock)
{
    Trace("enters run loop.");
    m_step = STEP_IDLE;
    m_sessionError = false;
    m_sessionResult = SessionRequestResult{1, -1, -1};
    m_streamError = false;
    m_streamResult = PlaybackStreamError{};
    auto bg = zplayer::CIoServiceManager::GetInstance().GetIoService(zplayer::IO_SERVICE_BG);
    // Without the background service there is no watchdog, and the get-stream timeout is not
    // applied.
    if (bg) {
        m_watchdog = zplayer::MakeSignalFlagTimer(*bg, &m_wakeUp);
        m_watchdog->ExpiresAfter(m_getStreamTimeoutMs);
    }
    LoopState loop;
    loop.lock = &lock;
    // A starting value from the record; a derived class may set it again before the first open.
    loop.useOpen2 = m_record.type == 202 && m_gopVersion == 2;
    m_lastActivityNs = NowNs();
    while (!loop.end) {
        // Fixed once per pass, so wake-ups that bring no action do not stretch the sleep: after
        // one at 200 ms, 300 ms remain.
        const auto deadline = std::chrono::steady_clock::now() + kLoopWait;
        int32_t action = NextAction(loop);
        while (action == PA_NONE) {
            if (m_wakeUp.wait_until(lock, deadline) == std::cv_status::timeout) {
                action = NextAction(loop);
                break;
            }
            action = NextAction(loop);
        }
        if (action != PA_NONE)
            Perform(action, loop);
    }
    // Stopped before the session is closed, because the timeout does not apply to the closing that
    // follows.
    if (m_watchdog) {
        m_watchdog->Release();
        m_watchdog.reset();
    }
    CloseSession(lock);
    // No pending request means that the loop ended by an event of its own, and the thread counts
    // as paused. Otherwise Run sets the status when it handles the request.
    if (m_pendingRequest == zplayer::MSR_NONE) {
        m_status = 2;
        Trace("enters paused status.");
    }
    // Used by a class whose EndWithEvent stores the event; by now the session and the connection
    // are gone. The EndWithEvent below sends its event at once and leaves this empty.
    if (loop.endEvent != 0)
        Fire(loop.endEvent, loop.endData);
}

// The sink sees the event while the session is still open. size is there for overrides that have
// to copy the data, which is valid just during the call.
void CORVProControlPlaybackStreamThread::EndWithEvent(LoopState& loop, int32_t id, const void* data, size_t size)
{
    (void)size;
    Fire(id, data);
    loop.end = true;
}

int64_t CORVProControlPlaybackStreamThread::SteadyNowNs()
{
    return NowNs();
}

// The tests that come before the session steps, kept apart so that a derived NextAction can put
// steps of its own between the two. A request wins over initialization, and initialization over
// the watchdog.
int32_t CORVProControlPlaybackStreamThread::RequestAction(const LoopState& loop)
{
    if (m_pendingRequest == zplayer::MSR_RUN)
        return PA_RUN;
    if (m_pendingRequest == zplayer::MSR_PAUSE || m_pendingRequest == zplayer::MSR_STOP)
        return PA_PAUSE_OR_STOP;
    if (!loop.initialised)
        return PA_INIT;
    if (m_watchdog && m_watchdog->Flag())
        return PA_WATCHDOG;
    return PA_NONE;
}

int32_t CORVProControlPlaybackStreamThread::NextAction(const LoopState& loop)
{
    if (const int32_t action = RequestAction(loop))
        return action;
    if (!m_session) {
        // Limits how fast failed sessions are opened again. As the loop wakes at least every 500
        // ms, the open can come up to about that much after the throttle has expired.
        if (std::chrono::steady_clock::now() - loop.lastOpen < loop.openThrottle)
            return PA_NONE;
        return loop.useOpen2 ? PA_OPEN2 : PA_OPEN;
    }
    switch (m_step) {
    // A refused open2 is not an error: the same session is tried again with a plain open.
    case STEP_OPEN2_REFUSED: return PA_OPEN;
    case STEP_OPEN2_DONE:
    case STEP_OPENED: return PA_TIME_CONTROL;
    case STEP_TIME_CONTROL_DONE: return PA_PLAY;
    case STEP_PLAYING:
        // The error test keeps a connection that failed from being replaced before its error is
        // handled. One that ended with code 0 sets no error, so it is replaced in the same
        // session.
        if (!LiveConnection() && !m_streamError)
            return PA_START_STREAMING;
        break;
    // The connection goes first and the session is closed once it is gone. The two sent flags keep
    // each request from being repeated while its answer is outstanding.
    case STEP_CLOSING:
        if (LiveConnection() && !loop.stopStreamingSent)
            return PA_STOP_STREAMING;
        if (!LiveConnection() && !loop.closeSent)
            return PA_CLOSE;
        break;
    case STEP_CLOSED: return PA_RELEASE;
    default: break;
    }
    // Reached when the step has nothing to do, for instance while an answer is awaited. A failed
    // request leaves its sent step in place and is picked up here.
    if (m_sessionError)
        return PA_SESSION_ERROR;
    if (m_streamError)
        return PA_STREAM_ERROR;
    return PA_NONE;
}

// On false m_session is null, so a later pass tries again; the callers set lastOpen beforehand,
// which makes the throttle cover this failure too.
bool CORVProControlPlaybackStreamThread::MakeSession(LoopState& loop, const char* verb)
{
    m_session = CPlaybackSessionEx::Create(LoggerId(), m_nwIo);
    if (!m_session)
        return false;
    if (m_record.endTime == 0)
        Trace("%s ss from: %lld (%s)", verb, static_cast<long long>(m_record.beginTime),
              m_timeText(m_record.beginTime));
    else
        Trace("%s ss from: %lld ~ %lld (%s ~ %s)", verb, static_cast<long long>(m_record.beginTime),
              static_cast<long long>(m_record.endTime), m_timeText(m_record.beginTime), m_timeText(m_record.endTime));
    m_session->SetMediaSource(&m_record, sizeof m_record);
    // The session holds this thread while it may still answer.
    m_session->SetEvent(this, shared_from_this());
    m_session->SetTimeout(10000);
    (void)loop;
    return true;
}

// The calls come from the run loop with m_stateMutex held, so a sink must not wait here for
// another thread that needs this mutex. m_fetch goes along with each event.
void CORVProControlPlaybackStreamThread::Fire(int32_t id, const void* data)
{
    m_sink.load()->OnSessionEvent(this, m_fetch, id, data);
}

// A request long enough to hold a PlaybackRunRequest brings its own fetch number; a shorter one,
// such as a bare start time, raises the current number by one.
void CORVProControlPlaybackStreamThread::AcceptRun()
{
    PlaybackRunRequest run;
    if (m_requestData.size() >= sizeof run) {
        std::memcpy(&run, m_requestData.data(), sizeof run);
        m_fetch = run.fetch;
    } else {
        ++m_fetch;
    }
}

// With a session id the server is asked to close, and OnClose sets STEP_CLOSED when it answers.
// Without one no answer is awaited: the events are detached first and the step is set at once.
// m_session must not be null.
void CORVProControlPlaybackStreamThread::CloseSessionRequest(LoopState& loop)
{
    Trace("handle close ss: %s.", m_sessionId);
    loop.closeSent = true;
    if (!m_sessionId.empty()) {
        m_session->Close();
        return;
    }
    // No open succeeded: nothing to close at the server.
    m_session->SetEvent(nullptr);
    m_session->Close();
    m_step = STEP_CLOSED;
}

void CORVProControlPlaybackStreamThread::Perform(int32_t action, LoopState& loop)
{
    switch (action) {
    case PA_RUN: {
        Trace("handle Run req.");
        int64_t p = RequestInt64();
        AcceptRun();
        // Start 0 means carry on: p becomes the current position, which normally equals
        // m_startTime, so the session is left alone. Another value, such as 9000 after 5000,
        // closes the session, and the next open begins there.
        if (p == 0)
            p = Position();
        if (p != m_startTime) {
            m_startTime = p;
            Position() = p;
            m_step = STEP_CLOSING;
        }
        CompleteRequest(0);
        break;
    }
    // The request is not completed here. It stays pending, so Run answers it after RunLoop has
    // closed the session.
    case PA_PAUSE_OR_STOP:
        Trace("handle %s req.", m_pendingRequest == zplayer::MSR_PAUSE ? "Pause" : "Stop");
        loop.end = true;
        break;
    case PA_INIT:
        Trace("handle init req.");
        loop.initialised = true;
        // After this step the start time and the position are equal, whichever of them was given.
        if (m_startTime == 0)
            m_startTime = Position();
        Position() = m_startTime;
        break;
    case PA_WATCHDOG: {
        Trace("handle check get stream timeout req.");
        // Cleared first, or NextAction would return the watchdog action again on the next pass.
        m_watchdog->ClearFlag();
        const int64_t elapsed = (NowNs() - m_lastActivityNs.load()) / 1000000;
        // Frames do not re-arm the timer, they just update m_lastActivityNs. With a timeout of
        // 10000 ms and the last frame 4000 ms ago, the timer is set for the remaining 6000 ms.
        if (elapsed < static_cast<int64_t>(m_getStreamTimeoutMs)) {
            m_watchdog->ExpiresAfter(elapsed <= 0 ? m_getStreamTimeoutMs
                                                  : m_getStreamTimeoutMs - static_cast<uint32_t>(elapsed));
            break;
        }
        Warn("fire session get stream timeout event: %lld", static_cast<long long>(elapsed));
        EndWithEvent(loop, PSE_GET_TIMEOUT, &elapsed, sizeof elapsed);
        break;
    }
    case PA_OPEN2:
        Trace("handle open2 ss.");
        loop.lastOpen = std::chrono::steady_clock::now();
        ResetSessionState(loop);
        if (!MakeSession(loop, "open2"))
            break;
        // Set before the call, so that an answer delivered from inside it is not overwritten. The
        // other requests follow the same order.
        m_step = STEP_OPEN2_SENT;
        // StartStreaming passes this on, and it selects the connection class that fits the open.
        loop.openMode = 2;
        m_session->Open2WithDirection(m_direction == 1, m_frameMode);
        break;
    case PA_OPEN: {
        Trace("handle open ss");
        // A session still present comes from a refused open2. It is used again and keeps the open
        // time of that attempt.
        const bool fresh = !m_session;
        if (fresh)
            loop.lastOpen = std::chrono::steady_clock::now();
        ResetSessionState(loop);
        if (fresh && !MakeSession(loop, "open"))
            break;
        m_step = STEP_OPEN_SENT;
        loop.openMode = 1;
        m_session->OpenWithDirection(m_direction == 1, m_frameMode);
        break;
    }
    // Play is sent after this request has been answered, as STEP_TIME_CONTROL_DONE is what leads
    // to it.
    case PA_TIME_CONTROL:
        Trace("handle disable time control ss");
        m_step = STEP_TIME_CONTROL_SENT;
        m_session->TimeControl(false);
        break;
    case PA_PLAY:
        Trace("handle play ss.");
        m_step = STEP_PLAY_SENT;
        m_session->Play();
        break;
    case PA_START_STREAMING:
        Trace("handle start streaming (ss played w.o. conn).");
        StartStreaming(loop.openMode);
        break;
    case PA_STOP_STREAMING:
        Trace("handle stop streaming (ss closing).");
        loop.stopStreamingSent = true;
        StopStreaming();
        break;
    case PA_CLOSE: CloseSessionRequest(loop); break;
    case PA_RELEASE:
        Trace("handle ss closed.");
        // Detached before the reset, so a late answer no longer reaches this object. With
        // m_session empty, NextAction opens a new session once the throttle allows it.
        m_session->SetEvent(nullptr);
        m_step = STEP_IDLE;
        m_session.reset();
        m_sessionId.clear();
        break;
    case PA_SESSION_ERROR: {
        const SessionRequestResult r = m_sessionResult;
        Trace("handle ss error: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(r.result),
              static_cast<uint32_t>(r.statusCode), static_cast<uint32_t>(r.errorCode));
        m_lastError = r.result;
        m_sessionError = false;
        const uint32_t status = static_cast<uint32_t>(r.statusCode);
        // An authentication failure ends the loop. A full server is reported and tried again, and
        // other failures are tried again without an event.
        if (r.result == static_cast<int32_t>(0xD104010Au) && r.errorCode == kServerAuthFailed) {
            Error("fire ss auth failed event.");
            EndWithEvent(loop, PSE_AUTH_FAILED, &status, sizeof status);
        } else if (r.result == static_cast<int32_t>(0xD104010Au) && r.errorCode == kServerFull) {
            Warn("fire ss full event.");
            Fire(PSE_SERVER_FULL, &status);
            m_step = STEP_CLOSING;
        } else {
            m_step = STEP_CLOSING;
        }
        break;
    }
    case PA_STREAM_ERROR: {
        const PlaybackStreamError r = m_streamResult;
        Trace("handle stream error: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(r.code), r.httpStatus,
              static_cast<uint32_t>(r.returnCode));
        m_lastError = r.code;
        // Cleared so that the error is handled once; the copy r keeps its values for the event.
        m_streamError = false;
        const PlaybackStreamStatus st{r.httpStatus, r.returnCode};
        m_step = STEP_CLOSING;
        // An authentication failure and a user abort end the loop. The other results, end of
        // stream included, fire their event and leave STEP_CLOSING, so the session is closed and a
        // new one opened at the stored position.
        if (r.code == static_cast<int32_t>(0xD104010Au)) {
            // The server's own code tells an authentication failure from a
            // full server or another refusal, as for the session requests.
            if (r.returnCode == kServerAuthFailed) {
                Error("fire ss auth failed event.");
                EndWithEvent(loop, PSE_AUTH_FAILED, &r.httpStatus, sizeof r.httpStatus);
            } else if (r.returnCode == kServerFull) {
                Warn("fire ss full event.");
                Fire(PSE_SERVER_FULL, &r.httpStatus);
            } else {
                Warn("fire other ss error event.");
                Fire(PSE_STREAM_ERROR, &r);
            }
        } else if (r.code == 1) {
            Trace("fire ss user abort event.");
            EndWithEvent(loop, PSE_USER_ABORT, &st, sizeof st);
        } else if (r.code == static_cast<int32_t>(0xD104F004u)) {
            Trace("fire ss open later event.");
            Fire(PSE_OPEN_LATER, &st);
        } else if (r.code == static_cast<int32_t>(0xD1040401u)) {
            Trace("fire ss end of stream event.");
            Fire(PSE_END_OF_STREAM, &st);
        } else {
            Warn("fire other ss error event.");
            Fire(PSE_STREAM_ERROR, &r);
        }
        break;
    }
    default: break;
    }
}

void CORVProControlPlaybackStreamThread::StartStreaming(int32_t openMode)
{
    if (LiveConnection()) {
        Trace("the conn is already existed.");
        return;
    }
    m_streamError = false;
    m_streamResult = PlaybackStreamError{};
    // The deleter holds this reference, so the thread object outlives the connection and can take
    // its result.
    auto self = shared_from_this();
    auto conn =
        CreatePlaybackStreamConnection(m_streamIo, m_record.type, m_record.dataType, openMode,
                                       [self](zplayer::IGetMediaStreamConnection* c) { self->OnConnectionClosed(c); });
    if (!conn) {
        // No connection of this kind: reported as a stream error, so the
        // session is closed and opened again after the throttle.
        Error("no get stream conn for type %d data type %d open mode %d.", m_record.type, m_record.dataType, openMode);
        m_streamError = true;
        m_streamResult = PlaybackStreamError{kNoConnection, 0, 0};
        return;
    }
    conn->SetEvent(this);
    conn->SetTimeout(m_connectTimeoutMs, m_streamTimeoutMs);
    // The session id ties the stream to the session, so this has to run after a successful open.
    const std::string request = BuildGetStreamRequest(m_record, m_sessionId);
    Trace("connect to server to get stream.");
    const std::string host(m_record.host, strnlen(m_record.host, sizeof m_record.host));
    conn->Open(host, m_record.port, m_record.useSsl != 0, 0, request);
    // m_connection is weak and does not keep the connection alive. If Open left no other owner,
    // the deleter runs when conn goes out of scope, with m_stateMutex already held by this thread,
    // which the recursive mutex permits.
    m_connection = conn;
}

void CORVProControlPlaybackStreamThread::StopStreaming()
{
    auto conn = m_connection.lock();
    if (!conn) {
        Trace("the conn is already gone.");
        return;
    }
    Trace("async close get stream conn.");
    // Just starts the closing; the result arrives through OnConnectionClosed when the last owner
    // lets go.
    conn->Close(0);
}

// Runs as the deleter of the shared_ptr, so it has to delete the connection itself, and the
// result, status and return code must be read before that.
void CORVProControlPlaybackStreamThread::OnConnectionClosed(zplayer::IGetMediaStreamConnection* conn)
{
    const int32_t code = conn->GetResult();
    std::string reason;
    const uint32_t status = conn->GetResponseStatus(&reason);
    const int32_t returnCode = conn->GetServerReturnCode();
    if (code >= 0 || code == static_cast<int32_t>(0xD1040401u) || code == static_cast<int32_t>(0xD104F004u))
        Trace("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(code), status, reason,
              static_cast<uint32_t>(returnCode));
    else
        Error("the conn is closed: 0x%08x (%u %s 0x%08x).", static_cast<uint32_t>(code), status, reason,
              static_cast<uint32_t>(returnCode));
    delete conn;
    {
        std::lock_guard lock(m_stateMutex);
        // An old connection can be destroyed after a new one has taken its place; its result must
        // not be reported as an error of the new one.
        if (LiveConnection()) {
            Trace("skip: the slot was rebound to a live replacement conn.");
        } else {
            // Code 0 is a clean end and sets no error. Positive codes do count, since code 1 is
            // the user abort that the stream error step looks for.
            m_streamError = code != 0;
            m_streamResult = PlaybackStreamError{code, status, returnCode};
            m_connection.reset();
        }
    }
    m_wakeUp.notify_all();
}

// Brings the session down from whatever step it is in and returns once m_session is empty. It has
// a loop of its own because requests, throttle and watchdog must not interfere, and no event is
// fired for errors on the way.
void CORVProControlPlaybackStreamThread::CloseSession(std::unique_lock<std::recursive_mutex>& lock)
{
    // Lets a derived class finish its own outstanding work first; it gets the lock because it may
    // have to release it.
    BeforeCloseSession(lock);
    Trace("start to close ss.");
    bool closingConnection = false;
    LoopState loop;
    for (;;) {
        if (!m_session) {
            Trace("handle no ss.");
            return;
        }
        if (m_step == STEP_CLOSED) {
            Trace("handle ss closed.");
            m_session->SetEvent(nullptr);
            m_step = STEP_IDLE;
            m_session.reset();
            m_sessionId.clear();
            continue;
        }
        // Also undoes a step set by a late answer: if an open succeeds during the closing,
        // STEP_OPENED is turned back and the new session id is closed at the server.
        if (m_step != STEP_CLOSING) {
            m_step = STEP_CLOSING;
            continue;
        }
        if (LiveConnection() && !closingConnection) {
            Trace("handle ss closing conn req.");
            closingConnection = true;
            StopStreaming();
            continue;
        }
        // The same order as in NextAction: no close request while the connection is alive.
        if (!LiveConnection() && !loop.closeSent) {
            CloseSessionRequest(loop);
            continue;
        }
        if (m_sessionError || m_streamError) {
            if (m_sessionError)
                Error("handle ss error: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(m_sessionResult.result),
                      static_cast<uint32_t>(m_sessionResult.statusCode),
                      static_cast<uint32_t>(m_sessionResult.errorCode));
            if (m_streamError)
                Trace("handle stream error: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(m_streamResult.code),
                      m_streamResult.httpStatus, static_cast<uint32_t>(m_streamResult.returnCode));
            m_step = STEP_CLOSING;
            // Both flags have to be cleared, or this branch would be taken again and again without
            // reaching the wait.
            m_sessionError = m_streamError = false;
            continue;
        }
        // There is no deadline: the loop goes on when a session callback or the end of the
        // connection notifies m_wakeUp.
        m_wakeUp.wait(lock);
    }
}

// ---- session events ----

std::string CORVProControlPlaybackStreamThread::ResultText(const SessionRequestResult& r) const
{
    // The longest text is 48 characters: two hex values of 10, a status of up to 10, a signed
    // number of up to 11 and 7 of punctuation.
    char text[64];
    std::snprintf(text, sizeof text, "0x%08x (%u 0x%08x (%d))", static_cast<uint32_t>(r.result),
                  static_cast<uint32_t>(r.statusCode), static_cast<uint32_t>(r.errorCode), r.result);
    return text;
}

// The session callbacks call this after leaving their locked block, so the woken loop can usually
// take the mutex at once.
void CORVProControlPlaybackStreamThread::Notify(bool all)
{
    if (all)
        m_wakeUp.notify_all();
    else
        m_wakeUp.notify_one();
}

// The caller holds m_stateMutex. m_step is left at the sent step, which has no action of its own
// in NextAction, so the error test is reached.
void CORVProControlPlaybackStreamThread::SessionFailed(const SessionRequestResult& r)
{
    m_sessionError = true;
    m_sessionResult = r;
}

void CORVProControlPlaybackStreamThread::OnOpenWithDirection(IPlaybackSession* s, const SessionRequestResult& r,
                                                             bool backward, uint32_t frameMode)
{
    // Read before the lock, so the session is not called with m_stateMutex held; the callbacks
    // below do the same.
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss open notify: %s %s %s %u", id, ResultText(r), DirectionText(backward ? 1 : 0), frameMode);
            m_sessionId = id;
            m_step = STEP_OPENED;
        } else {
            Error("ss open notify: %s %s %u", ResultText(r), DirectionText(backward ? 1 : 0), frameMode);
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnOpen(IPlaybackSession* s, const SessionRequestResult& r)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss open notify: %s %s", id, ResultText(r));
            m_sessionId = id;
            m_step = STEP_OPENED;
        } else {
            Error("ss open notify: %s", ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnOpen2WithDirection(IPlaybackSession* s, const SessionRequestResult& r,
                                                              bool backward, uint32_t frameMode)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss open2 notify: %s %s %s %u", id, ResultText(r), DirectionText(backward ? 1 : 0), frameMode);
            m_sessionId = id;
            m_step = STEP_OPEN2_DONE;
        } else {
            Error("ss open2 notify: %s %s %u", ResultText(r), DirectionText(backward ? 1 : 0), frameMode);
            // No SessionFailed here: the step alone makes NextAction fall back to a plain open,
            // and the refusal is not reported to the sink.
            m_step = STEP_OPEN2_REFUSED;
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnClose(IPlaybackSession* s, const SessionRequestResult& r)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        Trace("ss close notify: %s %s", m_sessionId, ResultText(r));
        // The result is just logged, so a failed close counts as closed too and cannot keep
        // CloseSession waiting. An empty id means that there is no open session left to mark.
        if (!m_sessionId.empty()) {
            m_step = STEP_CLOSED;
            m_sessionId.clear();
        }
    }
    (void)id;
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnPlay(IPlaybackSession* s, const SessionRequestResult& r)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss play notify: %s %s", id, ResultText(r));
            // This step makes NextAction start the stream connection.
            m_step = STEP_PLAYING;
        } else {
            Error("ss play notify: %s %s", id, ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnPause(IPlaybackSession* s, const SessionRequestResult& r)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            // Success leaves m_step alone, so the loop does not react to it.
            Trace("ss pause notify: %s %s", id, ResultText(r));
        } else {
            Error("ss pause notify: %s %s", id, ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnKeepAlive(IPlaybackSession* s, const SessionRequestResult& r)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss keep alive notify: %s %s", id, ResultText(r));
        } else {
            // A failed keep-alive is treated like a failed request: the session error step closes
            // the session, and a new one follows after the throttle.
            Error("ss keep alive notify: %s %s", id, ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnTimeControl(IPlaybackSession* s, const SessionRequestResult& r, bool enable)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss time control (%d) notify: %s %s", static_cast<int>(enable), id, ResultText(r));
            // Leads to the play request; the enable flag is just logged.
            m_step = STEP_TIME_CONTROL_DONE;
        } else {
            Error("ss time control (%d) notify: %s %s", static_cast<int>(enable), id, ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnSetSpeed(IPlaybackSession* s, const SessionRequestResult& r, uint32_t speed)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        Trace("ss set speed mode (%u) notify: %s %s", speed, id, ResultText(r));
        // Set whatever the result. NextAction has no case for this step, so it then looks at
        // requests, the watchdog and errors; the same holds for the seek, direction and frame mode
        // steps.
        m_step = STEP_SPEED;
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnSeek(IPlaybackSession* s, const SessionRequestResult& r, int64_t timeMs)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss seek (%lld %s) notify: %s %s", static_cast<long long>(timeMs), m_timeText(timeMs), id,
                  ResultText(r));
            m_step = STEP_SEEK;
        } else {
            Error("ss seek (%lld %s) notify: %s %s", static_cast<long long>(timeMs), m_timeText(timeMs), id,
                  ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnForward(IPlaybackSession* s, const SessionRequestResult& r)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss forward notify: %s %s", id, ResultText(r));
            m_step = STEP_DIRECTION;
        } else {
            Error("ss forward notify: %s %s", id, ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnBackward(IPlaybackSession* s, const SessionRequestResult& r)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        if (r.result >= 0) {
            Trace("ss backward notify: %s %s", id, ResultText(r));
            m_step = STEP_DIRECTION;
        } else {
            Error("ss backward notify: %s %s", id, ResultText(r));
            SessionFailed(r);
        }
    }
    Notify(true);
}

void CORVProControlPlaybackStreamThread::OnSetFrameMode(IPlaybackSession* s, const SessionRequestResult& r,
                                                        uint32_t frameMode)
{
    const std::string id = s->GetSession();
    {
        std::lock_guard lock(m_stateMutex);
        Trace("ss set frame mode (%u) notify: %s %s", frameMode, id, ResultText(r));
        m_step = STEP_FRAME_MODE;
    }
    Notify(true);
}

// ---- stream events ----

void CORVProControlPlaybackStreamThread::OnResponse(zplayer::IGetMediaStreamConnection*, uint32_t status,
                                                    const std::string& reason)
{
    // For the log; the status that decides the error handling is read from the connection when it
    // closes.
    Trace("rec response (%u, %s)", status, reason);
}

void CORVProControlPlaybackStreamThread::OnReturnCode(zplayer::IGetMediaStreamConnection*, int32_t code)
{
    Trace("rec return code (0x%08x)", static_cast<uint32_t>(code));
}

int32_t CORVProControlPlaybackStreamThread::OnFrame(zplayer::IGetMediaStreamConnection*, const uint8_t* header,
                                                    const uint8_t* payload)
{
    // Counts as activity before the format is checked, so a frame of unknown kind also holds off
    // the get-stream timeout.
    m_lastActivityNs = NowNs();
    wendix::FrameHeader h;
    // Copied because the raw header bytes need not be aligned for the structure.
    std::memcpy(&h, header, sizeof h);
    if (zplayer::IsZoltVideoFourcc(h.fourcc) || zplayer::IsZoltAudioFourcc(h.fourcc))
        return m_sink.load()->OnMediaFrame(h, payload);
    char text[5] = {};
    std::memcpy(text, &h.fourcc, 4);
    // Zero bytes become spaces, or the text would stop at the first one: the bytes A, 0, B, 0 are
    // logged as "A B ".
    if (text[0] == 0)
        text[0] = ' ';
    for (int i = 1; i < 4; ++i)
        if (text[i] == 0)
            text[i] = ' ';
    Error("rec frame: unknown media fourcc: %s", text);
    return kUnknownFourcc;
}

// Hands the frame to the sink without a format check and gives the sink's result back to the
// connection.
int32_t CORVProControlPlaybackStreamThread::OnGOPv2Frame(zplayer::IGetMediaStreamConnection*,
                                                         const wendix::GOPHeaderInfoV2& header, const uint8_t* payload)
{
    m_lastActivityNs = NowNs();
    return m_sink.load()->OnGOPv2Frame(header, payload);
}

int32_t CORVProControlPlaybackStreamThread::OnGOPFrame(zplayer::IGetMediaStreamConnection*,
                                                       const wendix::GOPHeaderInfo& header, const uint8_t* payload)
{
    m_lastActivityNs = NowNs();
    return m_sink.load()->OnGOPFrame(header, payload);
}

} // namespace zplay
