/*
 * Plays a recording as a chain of one-day segments, each with its own session and stream
 * connection. NextAction picks one step from the pending requests, the session and m_step, and
 * Perform carries it out, handing shared steps to the pro thread. Session callbacks advance m_step
 * under the state lock and then wake the thread. When a segment ends, SegmentEnded either moves on
 * to the next day or reports the end of the stream. m_record holds the source as set, while
 * m_segment is the day being played.
 */
#include "playback/orvcontrolplaybackstreamthread.h"
#include "playback/controlcodes.h"

#include "playbackclient/framegopconnection.h"
#include "playbackclient/mediatexts.h"
#include "playbackclient/playbackrequests.h"
#include "playbackclient/playbacksession.h"

#include <chrono>
#include <cstring>
#include <ctime>

namespace zplay {
namespace {

// 24 * 60 * 60 * 1000 ms, the length of one segment.
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kLeadMs = 10000;

// The pro thread's actions that this thread maps onto its own.
constexpr int32_t kProTimeControl = 402, kProPlay = 403, kProStartStreaming = 404, kProStopStreaming = 405,
                  kProClose = 406, kProRelease = 407;

// From 402 on these numbers mean something else in the pro thread: 402 is speed here but time
// control there. An action must therefore be translated whenever it crosses between the two
// classes, in NextAction one way and in Perform the other.
enum OrvAction : int32_t {
    OA_NONE = 0,
    OA_RUN = 100,
    OA_INIT = 200,
    OA_OPEN = 400,
    OA_DIRECTION = 401,
    OA_SPEED = 402,
    OA_FRAME_MODE = 403,
    OA_TIME_CONTROL = 404,
    OA_PLAY = 405,
    OA_START_STREAMING = 406,
    OA_STOP_STREAMING = 407,
    OA_CLOSE = 408,
    OA_RELEASE = 409,
    OA_SESSION_ERROR = 500,
    OA_STREAM_ERROR = 501,
};

int64_t UtcNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

CORVControlPlaybackStreamThread::CORVControlPlaybackStreamThread(uint32_t instance)
    : CORVProControlPlaybackStreamThread(instance, 1)
{
}

std::shared_ptr<CORVControlPlaybackStreamThread> CORVControlPlaybackStreamThread::Create(uint32_t instance)
{
    return std::make_shared<CORVControlPlaybackStreamThread>(instance);
}

// Returns 0 when the source is usable. Null is refused first, since the type is read next, and
// only type 102 goes on to the field checks.
int32_t CORVControlPlaybackStreamThread::ValidateMediaSource(const zplayer::PlaybackMediaSourceInfo* r)
{
    if (!r)
        return static_cast<int32_t>(0xD1000005u);
    if (r->type != 102)
        return kUnsupported;
    return ValidateRecordFields(r);
}

int32_t CORVControlPlaybackStreamThread::SetMediaSource(const zplayer::PlaybackMediaSourceInfo* record)
{
    const int32_t rc = ValidateMediaSource(record);
    if (rc != 0)
        return rc;
    // Takes both mutexes in one step, which avoids a deadlock with code that locks them in the
    // other order. The running segment is left alone; the new record shows up when NewSegment next
    // copies it.
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    Trace("set media source: %s", FormatPlaybackSourceInfo(*record));
    m_record = *record;
    m_timeText = GetTimeFormatter(record->type);
    return 0;
}

// Gives the current time shifted to the local zone, for comparison with segment times. At UTC+5:30
// tm_gmtoff is 19800 seconds, so 19800000 ms are added. If the conversion fails, plain UTC is
// returned.
int64_t CORVControlPlaybackStreamThread::LocalNowMs()
{
    // The zone's offset now, in minutes and with daylight saving time: whole
    // hours would be wrong for half-hour zones.
    const int64_t now = UtcNowMs();
    const time_t t = static_cast<time_t>(now / 1000);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return now;
    return now + static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

std::string CORVControlPlaybackStreamThread::SegmentText() const
{
    return std::to_string(m_segment.beginTime) + " ~ " + std::to_string(m_segment.endTime) + " (" +
           m_timeText(m_segment.beginTime) + " ~ " + m_timeText(m_segment.endTime) + ")";
}

// Starts from a fresh copy of the record, so host, type and the rest come from there and only the
// times differ. `start` is passed by value, which matters because SegmentEnded passes
// m_segment.endTime and m_segment is overwritten first. The zero throttle lets the next open go
// ahead at once.
void CORVControlPlaybackStreamThread::NewSegment(int64_t start, LoopState& loop)
{
    m_segment = m_record;
    m_segment.beginTime = start;
    m_segment.endTime = start + kDayMs;
    loop.openThrottle = std::chrono::milliseconds(0);
}

// Pending requests come before everything else. Without a session the only step is to open one,
// and OA_NONE is returned while the throttle since the last open still runs.
int32_t CORVControlPlaybackStreamThread::NextAction(const LoopState& loop)
{
    if (const int32_t action = RequestAction(loop))
        return action;
    if (!m_session) {
        if (std::chrono::steady_clock::now() - loop.lastOpen < loop.openThrottle)
            return OA_NONE;
        return OA_OPEN;
    }
    // The set-up after the open is this thread's own; from time control on
    // the steps are the pro thread's.
    switch (m_step) {
    case STEP_OPENED: return OA_DIRECTION;
    case STEP_DIRECTION: return OA_SPEED;
    case STEP_SPEED: return OA_FRAME_MODE;
    case STEP_FRAME_MODE: return OA_TIME_CONTROL;
    default: break;
    }
    // Translates the pro thread's numbers into this thread's: its 405, stop streaming, becomes
    // 407. Returned unchanged, 405 would be taken for play here. Other values pass through as they
    // are.
    switch (const int32_t action = CORVProControlPlaybackStreamThread::NextAction(loop)) {
    case kProTimeControl: return OA_TIME_CONTROL;
    case kProPlay: return OA_PLAY;
    case kProStartStreaming: return OA_START_STREAMING;
    case kProStopStreaming: return OA_STOP_STREAMING;
    case kProClose: return OA_CLOSE;
    case kProRelease: return OA_RELEASE;
    default: return action;
    }
}

// Decides what follows a finished segment. Played forward, a segment that ended before the local
// time now is followed by the next day: one starting at 0 ends at 86400000, and the next runs from
// there to 172800000. Otherwise the end of the stream is reported.
void CORVControlPlaybackStreamThread::SegmentEnded(LoopState& loop, const PlaybackStreamStatus& status)
{
    m_step = STEP_CLOSING;
    // Backward, the next day is the wrong way: the end is the recording's.
    if (m_direction == 0 && m_segment.endTime < LocalNowMs()) {
        NewSegment(m_segment.endTime, loop);
        // The open count in the trace starts again for each segment reached this way.
        m_opens = 0;
        m_lastActivityNs = SteadyNowNs();
        Trace("not reach now, go next segment: %s", SegmentText());
        return;
    }
    Trace("fire ss end of stream event.");
    Fire(PSE_END_OF_STREAM, &status);
    // lastOpen is moved to now as well, so the full 10 seconds count from the end of the stream
    // and not from the old open.
    loop.openThrottle = std::chrono::milliseconds(10000);
    loop.lastOpen = std::chrono::steady_clock::now();
    m_lastActivityNs = SteadyNowNs();
}

void CORVControlPlaybackStreamThread::Perform(int32_t action, LoopState& loop)
{
    switch (action) {
    case OA_RUN: {
        Trace("handle Run req.");
        // The requested position is read before the request is accepted; 0 stands for the record's
        // own begin time.
        int64_t p = RequestInt64();
        AcceptRun();
        if (p == 0)
            p = m_record.beginTime;
        // Only a changed position rebuilds the segment and sends the session to closing. Running
        // again from the same start leaves the current segment as it is.
        if (p != m_startTime) {
            m_startTime = p;
            m_record.beginTime = p;
            NewSegment(p, loop);
            m_step = STEP_CLOSING;
        }
        CompleteRequest(0);
        break;
    }
    case OA_INIT:
        Trace("handle init req.");
        loop.initialised = true;
        // Afterwards m_startTime and the record's begin time agree, which is what OA_RUN compares
        // a new position against.
        if (m_startTime == 0)
            m_startTime = m_record.beginTime;
        m_record.beginTime = m_startTime;
        NewSegment(m_startTime, loop);
        break;
    case OA_OPEN: {
        Trace("handle open ss (%llu-th).", static_cast<unsigned long long>(m_opens));
        ++m_opens;
        // Set before the session is created, so that a failed creation is also retried only after
        // 1 second.
        loop.lastOpen = std::chrono::steady_clock::now();
        loop.openThrottle = std::chrono::milliseconds(1000);
        ResetSessionState(loop);
        m_session = CPlaybackSessionEx::Create(LoggerId(), m_nwIo);
        if (!m_session)
            break;
        // Opened 10 s early: the connection drops the frames before the
        // segment's start.
        // Backward the server streams from the position back: opened at the
        // position itself, nothing is dropped (10 s early, every group would
        // lie before the drop time).
        zplayer::PlaybackMediaSourceInfo open = m_segment;
        // With a segment starting at 50000, forward play opens at 40000. Only this copy is
        // changed: m_segment keeps 50000, which StartSegmentStreaming uses as the drop time.
        if (m_direction == 0)
            open.beginTime = m_segment.beginTime - kLeadMs;
        Trace("open ss from %lld ~ %lld (%s ~ %s)", static_cast<long long>(open.beginTime),
              static_cast<long long>(open.endTime), m_timeText(open.beginTime), m_timeText(open.endTime));
        m_session->SetMediaSource(&open, sizeof open);
        m_session->SetEvent(this, shared_from_this());
        m_session->SetTimeout(10000);
        // The step is set before Open is called; set afterwards, it could overwrite a step that an
        // early answer had already stored.
        m_step = STEP_OPEN_SENT;
        loop.openMode = 1;
        m_session->Open();
        break;
    }
    case OA_DIRECTION:
        Trace("handle set direction ss: %s", DirectionText(m_direction));
        // Forward needs no request, so the step counts as done at once. Backward waits in
        // STEP_BACKWARD_SENT until OnBackward moves it on.
        if (m_direction != 0) {
            m_step = STEP_BACKWARD_SENT;
            m_session->Backward();
        } else {
            m_step = STEP_DIRECTION;
        }
        break;
    case OA_SPEED:
        // Speed is requested only in key-frame mode; otherwise the step is passed over. The
        // argument 1 is what the trace calls 2x.
        if (m_frameMode != 0) {
            Trace("handle set speed ss: 2x");
            m_step = STEP_SPEED_SENT;
            m_session->SetSpeed(1);
        } else {
            m_step = STEP_SPEED;
        }
        break;
    case OA_FRAME_MODE:
        Trace("handle set frame mode ss: %u %s", m_frameMode, m_frameMode ? "key" : "all");
        if (m_frameMode != 0) {
            m_step = STEP_FRAME_MODE_SENT;
            m_session->SetFrameMode(1);
        } else {
            m_step = STEP_FRAME_MODE;
        }
        break;
    case OA_TIME_CONTROL:
        Trace("handle disable time control ss");
        m_step = STEP_TIME_CONTROL_SENT;
        m_session->TimeControl(false);
        break;
    case OA_PLAY:
        Trace("handle play ss.");
        m_step = STEP_PLAY_SENT;
        m_session->Play();
        break;
    case OA_START_STREAMING:
        Trace("handle start streaming (ss played w.o. conn).");
        StartSegmentStreaming();
        break;
    case OA_SESSION_ERROR: {
        const SessionRequestResult r = m_sessionResult;
        Trace("handle ss error: %s", ResultText(r));
        m_lastError = r.result;
        m_sessionError = false;
        // lastOpen is not touched, so the second counts from the last open attempt: an error that
        // comes 3 seconds after it causes no further wait. SegmentEnded below may replace this
        // value.
        loop.openThrottle = std::chrono::milliseconds(1000);
        m_step = STEP_CLOSING;
        const uint32_t status = static_cast<uint32_t>(r.statusCode);
        // Refused credentials do not get better by asking again every second.
        if (r.statusCode == 401 || r.statusCode == 403) {
            Error("fire ss auth failed event.");
            EndWithEvent(loop, PSE_AUTH_FAILED, &status, sizeof status);
            break;
        }
        // These three error codes count as the end of the segment, so forward play can go on to
        // the next day. After any other refusal m_segment stays the same, and the next open asks
        // for the same day.
        if (r.result == kRefused) {
            Warn("session error (%d) for segment: %s", r.errorCode, SegmentText());
            if (r.errorCode == -12 || r.errorCode == -8 || r.errorCode == -4)
                SegmentEnded(loop, PlaybackStreamStatus{status, r.errorCode});
        }
        break;
    }
    case OA_STREAM_ERROR: {
        const PlaybackStreamError r = m_streamResult;
        Trace("handle stream error: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(r.code), r.httpStatus,
              static_cast<uint32_t>(r.returnCode));
        m_lastError = r.code;
        m_streamError = false;
        const PlaybackStreamStatus st{r.httpStatus, r.returnCode};
        // Code 1 ends playback with a user abort event. End of stream may lead to the next day,
        // and any other code is reported and leaves the segment in place for another try after the
        // throttle.
        if (r.code == 1) {
            Trace("fire ss user abort event.");
            m_step = STEP_CLOSING;
            EndWithEvent(loop, PSE_USER_ABORT, &st, sizeof st);
        } else if (r.code == kEndOfStream) {
            Debug("handle ss end of stream event: %s", SegmentText());
            SegmentEnded(loop, st);
        } else {
            Warn("fire stream other error event.");
            Fire(PSE_STREAM_ERROR, &r);
            loop.openThrottle = std::chrono::milliseconds(1000);
            m_step = STEP_CLOSING;
        }
        break;
    }
    default:
        // Pause/stop, the watchdog, stop streaming, close and release are the
        // pro thread's.
        CORVProControlPlaybackStreamThread::Perform(action == OA_STOP_STREAMING ? kProStopStreaming
                                                    : action == OA_CLOSE        ? kProClose
                                                    : action == OA_RELEASE      ? kProRelease
                                                                               : action,
                                                    loop);
        break;
    }
}

// Opens the stream connection for the current segment, using the id of the session that is already
// playing. An existing live connection is kept, so a repeated call does nothing.
void CORVControlPlaybackStreamThread::StartSegmentStreaming()
{
    if (LiveConnection()) {
        Trace("the conn is already existed.");
        return;
    }
    // The old error is cleared before connecting, so that a result left from the previous
    // connection is not taken for this one's.
    m_streamError = false;
    m_streamResult = PlaybackStreamError{};
    auto self = std::static_pointer_cast<CORVControlPlaybackStreamThread>(shared_from_this());
    // The deleter holds a shared pointer to this thread, which keeps the thread alive until the
    // connection is disposed of.
    auto conn =
        CreatePlaybackStreamConnection(m_streamIo, m_segment.type, m_segment.dataType, 1,
                                       [self](zplayer::IGetMediaStreamConnection* c) { self->OnConnectionClosed(c); });
    auto* gop = dynamic_cast<orv::CGetGOPMediaStreamConnection*>(conn.get());
    // Reached both when no connection was created and when it is of another kind. The failure is
    // stored as a stream error, the same state that OA_STREAM_ERROR reads.
    if (!gop) {
        Error("no get stream conn for type %d data type %d.", m_segment.type, m_segment.dataType);
        m_streamError = true;
        m_streamResult = PlaybackStreamError{kNoConnection, 0, 0};
        return;
    }
    if (m_direction == 0)
        Trace("set drop before frame time to %lld %s)", static_cast<long long>(m_segment.beginTime),
              m_timeText(m_segment.beginTime));
    // Backward play passes 0, as its groups lie before the segment's start and would otherwise be
    // dropped.
    gop->SetDropBeforeTime(m_direction == 0 ? m_segment.beginTime : 0);
    conn->SetEvent(this);
    conn->SetTimeout(m_connectTimeoutMs, m_streamTimeoutMs);
    const std::string request = BuildGetStreamRequest(m_segment, m_sessionId);
    Trace("connect to server to get stream.");
    // The host is a fixed-size array, so the length is bounded in case no terminator fits.
    const std::string host(m_segment.host, strnlen(m_segment.host, sizeof m_segment.host));
    conn->Open(host, m_segment.port, m_segment.useSsl != 0, 0, request);
    m_connection = conn;
}

void CORVControlPlaybackStreamThread::OnForward(IPlaybackSession* s, const SessionRequestResult& r)
{
    {
        std::lock_guard lock(m_stateMutex);
        Trace("ss forward notify: %s %s", s->GetSession(), ResultText(r));
        m_step = STEP_DIRECTION; // whatever the answer
    }
    // Called after the lock is released, so the woken thread doesn't run straight into a mutex
    // still held here.
    Notify(true);
}

void CORVControlPlaybackStreamThread::OnBackward(IPlaybackSession* s, const SessionRequestResult& r)
{
    {
        std::lock_guard lock(m_stateMutex);
        Trace("ss backward notify: %s %s", s->GetSession(), ResultText(r));
        // A refused backward request also counts as done; the result is only traced and set-up
        // goes on with the speed step.
        m_step = STEP_DIRECTION;
    }
    Notify(true);
}

// Only traces the code; no state changes and the thread is not woken.
void CORVControlPlaybackStreamThread::OnReturnCode(zplayer::IGetMediaStreamConnection*, int32_t code)
{
    Trace("rec return code 0x%08x (%d)", static_cast<uint32_t>(code), code);
}

} // namespace zplay
