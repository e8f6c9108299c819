/*
 * Plays a recording as a chain of spans, each on the server that holds it. m_source keeps the
 * position asked for, m_span the span worked out from it, and m_record the form in which the base
 * class opens it. QueryHistory starts a request whose reply fulfils m_history, ProcessHistory
 * turns the reply into m_span, and the base class opens, plays and closes the session. EndOfSpan
 * then moves m_source.beginTime; the release step sees the difference and drops m_history, which
 * starts the next round.
 */
#include "playback/centercontrolplaybackstreamthread.h"
#include "playback/controlcodes.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zplay {
namespace {

constexpr int32_t kNoResult = static_cast<int32_t>(0xD1000008u);
constexpr int32_t kCancelled = static_cast<int32_t>(0xD1000007u);
// As a stream result this ends the loop here, while the base class fires the same event and opens
// the session again.
constexpr int32_t kOpenLater = static_cast<int32_t>(0xD104F004u);
// A span that ends this close to the present is the last one: the present
// itself is not recorded yet.
constexpr int64_t kNearPresentMs = 10000;

// The numbers shared with the base class must stay equal to its own: its NextAction returns them
// into the switch in Perform, which hands them back. 350 and 351 are handled here and never reach
// the base.
enum CenterAction : int32_t {
    CA_NONE = 0,
    CA_RUN = 100,
    CA_INIT = 200,
    CA_QUERY_HISTORY = 350,
    CA_PROCESS_HISTORY = 351,
    CA_OPEN2 = 400,
    CA_OPEN = 401,
    CA_RELEASE = 407,
    CA_SESSION_ERROR = 500,
    CA_STREAM_ERROR = 501,
};

// Wall time, since it is compared with recording times; idle time is measured with SteadyNowNs.
int64_t WallNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Cuts the text to the smallest of its length, limit and N - 1, so the field ends in a zero even
// when the text is too long. The field is cleared first, so the text must not point into it.
template <size_t N> void SetText(char (&field)[N], const char* text, size_t limit)
{
    const size_t n = std::min({std::strlen(text), limit, N - 1});
    std::memset(field, 0, N);
    std::memcpy(field, text, n);
}

template <size_t N> std::string Text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

} // namespace

CCenterControlPlaybackStreamThread::CCenterControlPlaybackStreamThread(uint32_t instance, uint32_t gopVersion)
    : CORVProControlPlaybackStreamThread(instance, gopVersion)
{
}

CCenterControlPlaybackStreamThread::~CCenterControlPlaybackStreamThread() = default;

// QueryHistory calls shared_from_this, so the object has to be owned by a shared_ptr.
std::shared_ptr<CCenterControlPlaybackStreamThread> CCenterControlPlaybackStreamThread::Create(uint32_t instance,
                                                                                               uint32_t gopVersion)
{
    return std::make_shared<CCenterControlPlaybackStreamThread>(instance, gopVersion);
}

int32_t CCenterControlPlaybackStreamThread::ValidateMediaSource(const zplayer::CenterPlaybackMediaSourceInfo* r)
{
    if (!r)
        return static_cast<int32_t>(0xD1000005u);
    if (r->type != 231 && r->type != 331)
        return kUnsupported;
    // The playback fields are checked as for a server of the same generation.
    zplayer::PlaybackMediaSourceInfo head = *r;
    // The base class accepts neither 231 nor 331, so a copy carries a type it knows: 231 is
    // checked as 202 and 331 as 302. The caller's record stays as it was.
    head.type = r->type == 231 ? 202 : 302;
    return CORVProControlPlaybackStreamThread::ValidateMediaSource(&head);
}

int32_t CCenterControlPlaybackStreamThread::SetMediaSource(const zplayer::CenterPlaybackMediaSourceInfo* record)
{
    const int32_t rc = ValidateMediaSource(record);
    if (rc != 0)
        return rc;
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    Trace("set media source: %s", FormatAutoPlaybackSourceInfo(*record));
    m_source = *record;
    m_source.endTime = 0;
    m_timeText = GetTimeFormatter(record->type);
    return 0;
}

void CCenterControlPlaybackStreamThread::SetAuthToken(const std::string& token)
{
    std::scoped_lock lock(m_requestMutex, m_stateMutex);
    CORVProControlPlaybackStreamThread::SetAuthToken(token);
    // QueryHistory copies m_source to m_span, and the next open overwrites m_record from there.
    // Without this line that would bring the old token back.
    std::memcpy(m_source.authToken, m_record.authToken, sizeof m_source.authToken);
}

zplayer::CenterPlaybackMediaSourceInfo CCenterControlPlaybackStreamThread::GetSpan()
{
    std::lock_guard lock(m_stateMutex);
    return m_span;
}

int32_t CCenterControlPlaybackStreamThread::NextAction(const LoopState& loop)
{
    // Requests come first, so a pause or stop is not held up by a slow reply from the Center.
    if (const int32_t action = RequestAction(loop))
        return action;
    if (!m_history.valid())
        return CA_QUERY_HISTORY;
    // A poll, because blocking here would hold m_stateMutex, which the reply needs. CA_NONE lets
    // the loop sleep on m_wakeUp until the reply notifies it or the pass ends.
    if (m_history.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return CA_NONE;
    if (!loop.historyProcessed)
        return CA_PROCESS_HISTORY;
    return CORVProControlPlaybackStreamThread::NextAction(loop);
}

// data points to a local variable of Perform that is gone when the event is sent, so its bytes are
// copied. Data larger than loop.endData is cut; shorter data is followed by zeros.
void CCenterControlPlaybackStreamThread::EndWithEvent(LoopState& loop, int32_t id, const void* data, size_t size)
{
    // Sent by the run loop once the session and the stream are closed.
    loop.endEvent = id;
    std::memset(loop.endData, 0, sizeof loop.endData);
    std::memcpy(loop.endData, data, std::min(size, sizeof loop.endData));
    loop.end = true;
}

void CCenterControlPlaybackStreamThread::Perform(int32_t action, LoopState& loop)
{
    switch (action) {
    case CA_RUN: {
        const int64_t before = m_startTime;
        CORVProControlPlaybackStreamThread::Perform(action, loop);
        // The base step took a new start and is closing the session. Without this the new position
        // would wait out the rest of the throttle.
        if (m_startTime != before)
            loop.openThrottle = std::chrono::milliseconds(0);
        break;
    }
    case CA_INIT:
        CORVProControlPlaybackStreamThread::Perform(action, loop);
        Error("Initialized start time %lld, end time %lld", static_cast<long long>(m_startTime),
              static_cast<long long>(m_source.endTime));
        loop.openThrottle = std::chrono::milliseconds(0);
        break;
    case CA_QUERY_HISTORY: QueryHistory(loop); break;
    case CA_PROCESS_HISTORY: ProcessHistory(loop); break;
    case CA_OPEN2:
    case CA_OPEN: {
        // Read before the base step creates the session. A plain open after a refused open2 reuses
        // the session, is not fresh, and leaves the throttle as open2 set it.
        const bool fresh = !m_session;
        // Must come before the base step, which gives m_record to the new session.
        SpanToSessionRecord();
        const int64_t s = m_span.beginTime, e = m_span.endTime;
        const char* verb = action == CA_OPEN2 ? "open2" : "open";
        if (action == CA_OPEN)
            Trace("handle open ss.");
        if (e == 0)
            Trace("%s ss %s %u from: %d %lld (%s)", verb, DirectionText(m_direction), m_frameMode, m_span.type,
                  static_cast<long long>(s), m_timeText(s));
        else
            Trace("%s ss %s %u from: %d %lld %lld (%s ~ %s)", verb, DirectionText(m_direction), m_frameMode,
                  m_span.type, static_cast<long long>(s), static_cast<long long>(e), m_timeText(s), m_timeText(e));
        CORVProControlPlaybackStreamThread::Perform(action, loop);
        if (action == CA_OPEN2 || fresh)
            loop.openThrottle = std::chrono::milliseconds(1000);
        break;
    }
    case CA_RELEASE:
        CORVProControlPlaybackStreamThread::Perform(action, loop);
        // The position moved: the next pass asks the Center about it.
        if (m_span.beginTime != m_source.beginTime) {
            // An invalid future makes NextAction query again. When the position is unchanged, as
            // after a plain stream error in forward play, the answer is kept and the same span is
            // opened again.
            m_history = {};
            loop.historyProcessed = false;
        }
        break;
    case CA_SESSION_ERROR: {
        const SessionRequestResult r = m_sessionResult;
        Trace("handle ss error: %s", ResultText(r));
        m_lastError = r.result;
        m_sessionError = false;
        m_step = STEP_CLOSING;
        const uint32_t status = static_cast<uint32_t>(r.statusCode);
        if (r.result == kRefused && r.errorCode == kServerAuthFailed) {
            Error("fire ss auth failed event.");
            EndWithEvent(loop, PSE_AUTH_FAILED, &status, sizeof status);
        } else if (r.result == kRefused && r.errorCode == kServerFull) {
            Warn("fire ss full event.");
            EndWithEvent(loop, PSE_SERVER_FULL, &status, sizeof status);
        } else {
            // Other failures count as the end of this span, so play goes on with the neighbouring
            // one or ends, where the base class would try the same position again.
            EndOfSpan(loop, PlaybackStreamStatus{status, r.errorCode});
        }
        break;
    }
    case CA_STREAM_ERROR: {
        const PlaybackStreamError r = m_streamResult;
        Trace("handle stream error: (0x%08x, %u, 0x%08x)", static_cast<uint32_t>(r.code), r.httpStatus,
              static_cast<uint32_t>(r.returnCode));
        m_lastError = r.code;
        m_streamError = false;
        m_step = STEP_CLOSING;
        // The event data differs: the HTTP status alone for an authentication failure or a full
        // server, status and return code for abort, open later and end of stream, the whole error
        // for the rest.
        const PlaybackStreamStatus st{r.httpStatus, r.returnCode};
        if (r.code == 1) {
            Trace("fire ss user abort event.");
            EndWithEvent(loop, PSE_USER_ABORT, &st, sizeof st);
        } else if (r.code == kOpenLater) {
            Trace("fire ss open later event.");
            EndWithEvent(loop, PSE_OPEN_LATER, &st, sizeof st);
        } else if (r.code == kRefused && r.returnCode == kServerAuthFailed) {
            // Decided by the server's own code, as for the session requests.
            Error("fire ss auth failed event.");
            EndWithEvent(loop, PSE_AUTH_FAILED, &r.httpStatus, sizeof r.httpStatus);
        } else if (r.code == kRefused && r.returnCode == kServerFull) {
            Warn("fire ss full event.");
            EndWithEvent(loop, PSE_SERVER_FULL, &r.httpStatus, sizeof r.httpStatus);
        } else if (r.code == kEndOfStream) {
            Trace("%s: handle ss end of stream event: %lld ~ %lld (%s ~ %s)", FormatLocalTime(WallNowMs()),
                  static_cast<long long>(m_span.beginTime), static_cast<long long>(m_span.endTime),
                  m_timeText(m_span.beginTime), m_timeText(m_span.endTime));
            EndOfSpan(loop, st);
        } else {
            Warn("fire other ss error event.");
            Fire(PSE_STREAM_ERROR, &r);
        }
        break;
    }
    default: CORVProControlPlaybackStreamThread::Perform(action, loop); break;
    }
}

void CCenterControlPlaybackStreamThread::SpanToSessionRecord()
{
    // The session and its stream go to the server chosen for the span, as a
    // playback of that server's own generation.
    static_cast<zplayer::PlaybackMediaSourceInfo&>(m_record) = m_span;
    // CreatePlaybackStreamConnection knows 202 and 302 but returns null for 231 and 331.
    m_record.type = m_span.type == 231 ? 202 : 302;
}

void CCenterControlPlaybackStreamThread::QueryHistory(LoopState& loop)
{
    const int64_t start = m_source.beginTime;
    Info("query failover history for %lld (%s)", static_cast<long long>(start), m_timeText(start));
    // Starts again from the recording server, so a spare chosen for the last span does not carry
    // over.
    m_span = m_source;
    auto promise = std::make_shared<HistoryPromise>();
    m_history = promise->get_future().share();
    loop.historyProcessed = false;
    auto self = std::static_pointer_cast<CCenterControlPlaybackStreamThread>(shared_from_this());
    std::shared_ptr<http::IRequest> request;
    if (m_nwIo) {
        // Both bounds are the same second, so one point is asked about: position 1700000000500
        // gives 1700000000 twice. The captured self keeps this thread object alive until the
        // callback is released.
        request = center::BuildFailoverHistoryRequest(
            [self, promise](http::RequestResult* r) { self->OnFailoverHistoryReply(promise, r); }, *m_nwIo,
            Text(m_source.center.host2), m_source.center.port2, m_source.center.useSsl2 != 0,
            Text(m_source.authToken), Text(m_source.center.autonomyId), start / 1000, start / 1000,
            m_direction == 0 ? 0 : 1, static_cast<int32_t>(m_connectTimeoutMs));
    }
    m_historyRequest = request;
    if (!request) {
        // No request can be formed: as a failed reply, the span stays on the
        // recording server.
        Error("failover get history: no request for the center host.");
        center::FailoverGetHistoryRequestResult none;
        none.code = kUnexpected;
        promise->set_value(std::move(none));
        return;
    }
    // The completion takes m_stateMutex, so it is free while the request starts. It must be held
    // just once here, because unlock gives up a single level of the recursive mutex.
    loop.lock->unlock();
    request->Start();
    loop.lock->lock();
}

void CCenterControlPlaybackStreamThread::OnFailoverHistoryReply(const std::shared_ptr<HistoryPromise>& promise,
                                                                http::RequestResult* result)
{
    center::FailoverGetHistoryRequestResult out;
    out.code = kNoResult;
    if (result)
        out = center::ParseFailoverHistoryReply(*result);
    else
        out.code = kUnexpected;
    char line[96];
    std::snprintf(line, sizeof line, "failover get history result: 0x%08x (%u) %d:%zu", static_cast<uint32_t>(out.code),
                  out.status, static_cast<int>(out.success), out.records.size());
    if (out.code < 0 && out.status == 200) {
        Warn("%s (200 ok but json parse error)\n%s", line, out.body);
    } else if (out.code < 0) {
        Error("%s", line);
    } else {
        Trace("%s\n%s", line, out.body);
        for (size_t i = 0; i < out.records.size(); ++i) {
            const auto& x = out.records[i];
            Trace("%zu: %s:%u:%s %lld ~ %lld (%s ~ %s)", i, x.spare_server_address, x.spare_server_port,
                  x.spare_autonomy_id, static_cast<long long>(x.start_time), static_cast<long long>(x.end_time),
                  x.start_time_text, x.end_time_text);
        }
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_historyRequest.reset();
    }
    // Reached with a good reply and a failed one alike, since BeforeCloseSession waits for the
    // promise without a time limit.
    promise->set_value(std::move(out));
    m_wakeUp.notify_all();
}

void CCenterControlPlaybackStreamThread::ProcessHistory(LoopState& loop)
{
    Trace("process failover history result.");
    loop.historyProcessed = true;
    m_span.type = m_source.type;
    // get leaves a shared_future valid, which NextAction relies on; with a plain future the query
    // would start again.
    ApplySpanRule(m_history.get());
    loop.useOpen2 = m_span.type == 231 && m_gopVersion == 2;
}

// Looks at the first record alone. With a spare period of 50000 to 80000, forward play from 20000
// stops at 49000, EndOfSpan goes on at 50000, and the spare plays to 80000. Backward play from
// 95000 runs down to 81000 on the recording server, from 80000 to 50000 on the spare, and goes on
// from 49000.
void CCenterControlPlaybackStreamThread::ApplySpanRule(const center::FailoverGetHistoryRequestResult& result)
{
    int64_t& s = m_span.beginTime;
    int64_t& e = m_span.endTime;
    const center::FailoverHistoryRecord* x =
        result.code >= 0 && !result.records.empty() ? &result.records.front() : nullptr;
    bool toSpare = false;
    if (m_direction == 0) {
        e = WallNowMs();
        if (x) {
            if (s < x->start_time) {
                // The recording server plays up to a second before the spare's period.
                e = (x->start_time / 1000) * 1000 - 1000;
            } else if (s > x->end_time) {
                Warn("what the ..., server bug ?!!!!");
            } else {
                toSpare = true;
                e = x->end_time;
            }
        }
    } else {
        // End 0 marks a backward span without a known lower neighbour; EndOfSpan takes it as the
        // last one.
        e = 0;
        if (x) {
            if (s > x->end_time) {
                // Back from the position down to just after the spare's period.
                e = s;
                s = (x->end_time / 1000 + 1) * 1000;
            } else if (s < x->start_time) {
                Warn("what the ..., server bug ?!!!!");
            } else {
                toSpare = true;
                e = s;
                s = x->start_time;
            }
        }
    }
    if (!toSpare)
        return;
    m_span.type = std::string_view(x->spare_server_mode) == "vodiz" ? 331 : 231;
    SetText(m_span.pathPrefix, x->server_web_prefix, 511);
    SetText(m_span.host, x->spare_server_address, 255);
    m_span.port = x->spare_server_port;
    SetText(m_span.center.autonomyId, x->spare_autonomy_id, 64);
    m_span.useSsl = 1;
    Info("switch to spare server: %d:%s:%u:%d:%s", m_span.type, Text(m_span.host), m_span.port, m_span.useSsl,
         Text(m_span.center.autonomyId));
}

void CCenterControlPlaybackStreamThread::EndOfSpan(LoopState& loop, const PlaybackStreamStatus& status)
{
    const int64_t s = m_span.beginTime, e = m_span.endTime;
    bool more = false;
    int64_t next = 0;
    if (m_direction == 0) {
        // The next full second: an end of 80000 gives 81000. If the present is 95000, that is
        // 14000 ms back and play goes on; at 90000 it is 9000 ms and the stream ends.
        next = (e / 1000 + 1) * 1000;
        if (WallNowMs() - next >= kNearPresentMs) {
            Trace("not reach now, go next segment");
            more = true;
        }
    } else {
        next = (s / 1000) * 1000 - 1000;
        if (e != 0) {
            Trace("not reach the earliest, go preview segment");
            more = true;
        }
    }
    if (!more) {
        Debug("fire ss end of stream event.");
        EndWithEvent(loop, PSE_END_OF_STREAM, &status, sizeof status);
        return;
    }
    m_source.beginTime = next;
    // Kept equal to the position, so a Run request with start 0 does not look like a jump and
    // restart the session.
    m_startTime = next;
    loop.openThrottle = std::chrono::milliseconds(0);
    // The change of span must not count towards the get-stream timeout.
    m_lastActivityNs = SteadyNowNs();
    m_step = STEP_CLOSING;
}

void CCenterControlPlaybackStreamThread::BeforeCloseSession(std::unique_lock<std::recursive_mutex>& lock)
{
    if (auto request = m_historyRequest.lock()) {
        // The completion still runs and fulfils the promise.
        lock.unlock();
        request->Abort(kCancelled);
        lock.lock();
    }
    // Waits for the reply and drops it. A future left behind would make the next run use the
    // history of an old position.
    while (m_history.valid()) {
        if (m_history.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            Trace("handle close failover get history future.");
            m_history = {};
            break;
        }
        m_wakeUp.wait(lock);
    }
}

} // namespace zplay
