// The decoder thread of the second-generation GOP playback player: request
// loop, run and pause loops, the state evaluation that turns queue, seek,
// session and parameter state into one action at a time, the scheduler, and
// the sink the control-session thread feeds.
//
// Lock rules: the state lock guards every field and the queue; it is released
// around every call into the control thread, the decoders and the player.
// Whether the control thread is fetching is kept here (m_fetching) rather
// than asked of it, because the control thread calls this sink while holding
// its own state lock.
#include "core/ioservice/ioservicemanager.h"
#include "playback/playbackcodes.h"
#include "core/media/fourcc.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "playback/centercontrolplaybackstreamthread.h"
#include "playback/orvcontrolplaybackstreamthread.h"
#include "playback/gopplaybackplayer2.h"
#include "playbackclient/mediatexts.h"
#include "player/framedescription.h"

#include <zplayer/sampleinterfaces.h>

#include <fmt/format.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zplayer {

namespace {

// The high bit makes these codes negative once they are cast to int32_t. InsertGop answers the
// control thread with one of these two when it refuses a group, and with 0 or 1 otherwise, where 1
// says the queue is full.
constexpr int32_t kEmptyFrame = static_cast<int32_t>(0xD1040200u);
constexpr int32_t kUnknownFourcc = static_cast<int32_t>(0xD1040202u);

// The values m_sessionResult takes, one for each kind of session event; 0 means that nothing has
// been recorded since the state was last cleared.
constexpr int32_t kAuthFailed = static_cast<int32_t>(0xD1040400u);
constexpr int32_t kEndOfStream = static_cast<int32_t>(0xD1040401u);
constexpr int32_t kGetStreamTimeout = static_cast<int32_t>(0xD1040402u);
constexpr int32_t kServerFull = static_cast<int32_t>(0xD104F001u);
constexpr int32_t kUserAbort = static_cast<int32_t>(0xD104F002u);
constexpr int32_t kStreamError = static_cast<int32_t>(0xD104F003u);
constexpr int32_t kOpenLater = static_cast<int32_t>(0xD104F004u);

// The end states that still have to be told to the player. ReachCode turns them into actions once
// the queue has nothing more to give. A full server, an abort and a stream error have no state
// here: they end the fetch and set the hold-off, and the thread then tries again without reporting
// anything.
enum Reach : int32_t { REACH_NONE = 0, REACH_EOS = 1, REACH_TIMEOUT = 2, REACH_AUTH = 100, REACH_LATER = 102 };

// What Evaluate picks and Act carries out, one at a time. Which action wins is decided by the
// order of the tests in Evaluate, not by these numbers.
enum Action : int32_t {
    A_NONE = 0,
    A_RUN_REQ = 100,
    A_PAUSE_REQ = 101,
    A_STOP_REQ = 102,
    A_INIT = 200,
    A_TIMER = 201,
    A_SESSION = 300,
    A_DIRECTION = 400,
    A_FRAME_MODE = 401,
    A_SEEK_CHANGED = 402,
    A_SEEK_HIT = 500,
    A_SEEK_HOLE = 501,
    A_SEEK_MISS = 502,
    A_VIDEO = 600,
    A_AUDIO = 601,
    A_RESTART = 700,
    A_READY = 701,
    A_REACH_AUTH = 800,
    A_REACH_LATER = 801,
    A_REACH_EOS = 802,
    A_REACH_TIMEOUT = 803,
    A_TC_EVENT = 900,
    A_TC_SEEK_HIT = 905,
    A_TC_SEND = 906,
    A_TC_PLAY = 907,
};

// Why a picture stops waiting for its time. ScheduleCondition finds the requests and changes;
// C_DUE and C_TIMEOUT come from ScheduleFrame itself when its wait runs out with nothing else to
// report.
enum Condition : int32_t {
    C_WAIT = 0,
    C_RUN_REQUEST = 0x1000,
    C_OTHER_REQUEST = 0x1001,
    C_SESSION_EVENT = 0x1002,
    C_NO_WAIT = 0x2000,
    C_DUE = 0x2001,
    C_TIMEOUT = 0x2002,
    C_DIRECTION = 0x4001,
    C_START_TIME = 0x4002,
    C_ANCHOR = 0x4003,
    C_RATE = 0x4004,
};

// A picture that a decode after a seek may still owe (decoder delay of
// streams with B-frames) is looked for in at most this many further frames.
constexpr int kMaxPictureDelayFrames = 16;
// The step request a transcoded seek hit adds in the pause loop: it shows one
// picture without completing a step of the user's.
constexpr uint32_t kInternalStep = 1001;

// ScheduleFrame turns sums of these nanoseconds back into a steady_clock time point for its wait,
// and m_startTime is compared with them. The start times given to the setters must therefore count
// nanoseconds on this same clock.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The time a decoded picture stands for: its own presentation time, which
// follows the decoder's reordering, else the frame it was decoded from.
int64_t PictureTime(IQMediaSample* sample, int64_t frameTime)
{
    // A timestamp of 0 counts as missing, and the time of the frame that was fed in is used
    // instead.
    if (const VideoSampleInfo* info = sample->GetFrameInfo(); info && info->timestamp != 0)
        return info->timestamp;
    return frameTime;
}

void SetTimeRange(IQMediaSample* sample, int64_t begin, int64_t end)
{
    const int64_t range[2] = {begin, end};
    sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
}

} // namespace

// The logger base is built first, while the parameter still holds the player. After that m_player
// has taken it over, so the later members must read m_player and not the emptied parameter. This
// relies on m_player being declared before m_queue, m_timeText and m_sourceType.
CGOPv2PlaybackDecoderThread::CGOPv2PlaybackDecoderThread(std::shared_ptr<Player> player, uint32_t bufferLimit)
    : CLogger2("msp.gpb2", player->LoggerId1(), player->LoggerId2()), m_player(std::move(player)),
      m_queue(CLogger1(GetLogger(), LoggerId2()), m_player->GetMediaSourceType(), bufferLimit),
      m_timeText(zplay::GetTimeFormatter(m_player->GetMediaSourceType())), m_sourceType(m_player->GetMediaSourceType())
{
    // Recorded frames come in decode order stamped with presentation times:
    // with B-frames the picture a packet gives back is an earlier frame's, so
    // a sample (its frame information and record, its key flag, on every
    // surface kind) takes the picture's own time.
    m_video.stampFromPicture = true;
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

CGOPv2PlaybackDecoderThread::~CGOPv2PlaybackDecoderThread()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
}

bool CGOPv2PlaybackDecoderThread::ChangePriority(int level)
{
    // The request lock keeps m_thread in place while its priority is set. Without a thread nothing
    // can be refused, so the answer is true.
    std::lock_guard requestLock(m_requestMutex);
    return !m_thread || m_thread->SetPriority(level);
}

std::string CGOPv2PlaybackDecoderThread::PositionText(int64_t t) const
{
    return fmt::format("{} ({})", t, m_timeText ? m_timeText(t) : std::string());
}

// ---- setters (the player's threads) ----

void CGOPv2PlaybackDecoderThread::ClearSessionState()
{
    // Clearing the result matters as much as clearing the end state: OnSessionEvent takes over an
    // end state only when the code differs from the last one. If the old end of stream stayed
    // here, the same end met again after a seek would never be reported.
    m_sessionEventPending = false;
    m_sessionResult = 0;
    m_reachState = REACH_NONE;
}

// A setter's change under both locks, then a wake-up of the thread.
template <class F> void CGOPv2PlaybackDecoderThread::Change(F&& f)
{
    {
        // scoped_lock takes both mutexes without a deadlock, whatever order another thread uses.
        // The wake-up comes after both are free, so the decoder thread does not wake only to block
        // on them.
        std::scoped_lock lock(m_requestMutex, m_stateMutex);
        f();
    }
    m_wakeUp.notify_all();
}

// While running, a pace change keeps the picture on screen where it is: the
// schedule continues from it at the given start time.
void CGOPv2PlaybackDecoderThread::ContinueFromShownPicture(int64_t startTime)
{
    // Only a running player (status 1) has a clock to move. Example: the picture at 5000 ms is on
    // screen and the rate becomes 2. With the anchor at 5000, the frame at 5400 falls due 200 ms
    // after the new start time; with an old anchor of 1000 it would be 2200 ms. A last position of
    // 0 means no picture yet, and the anchor stays.
    if (m_status != 1)
        return;
    if (m_lastPosition)
        m_anchor = m_lastPosition;
    m_startTime = startTime;
}

void CGOPv2PlaybackDecoderThread::EnableTimeControl(bool enable, int64_t startTime)
{
    // Switching the control off frees a picture that is waiting in ScheduleFrame at once, because
    // ScheduleCondition tests for "no wait" before it looks at the changed start time or anchor.
    Change([&] {
        if (m_timeControl == enable)
            return;
        Trace("thd: set time control to %d.", static_cast<int>(enable));
        ContinueFromShownPicture(startTime);
        m_timeControl = enable;
    });
}

void CGOPv2PlaybackDecoderThread::SetRate(float rate, int64_t startTime)
{
    // The same rate given twice is not filtered out: it moves the schedule again. A picture
    // waiting in ScheduleFrame sees the change of start time, anchor or rate and is given up, and
    // the next one is paced by the new values.
    Change([&] {
        Trace("thd: set rate to %.3f.", static_cast<double>(rate));
        ContinueFromShownPicture(startTime);
        m_rate = rate;
    });
}

void CGOPv2PlaybackDecoderThread::Seek(int64_t time, int64_t startTime)
{
    // Only records the wish; the decoder thread finds it in Evaluate and does the work. A target
    // of 0 stands for "no seek pending" everywhere in this class.
    Change([&] {
        Trace("thd: set seek time to: %s", PositionText(time));
        m_seekTarget = time;
        // Marks whatever is at the transcoder as belonging to the old position, so PlayTranscoded
        // drops the reply.
        ++m_jumps;
        MarkSeekChanged();
        const GOPBufferedRange range = m_queue.GetBufferedRange();
        // For a position already in the queue there may be no new group to raise the ready-to-play
        // flags in InsertGop, so they are raised here. For a position outside it, they come with
        // the first group stored after the queue was emptied.
        if (m_queue.Count() > 0 && range.first <= time && time <= range.last)
            m_gotFirstFrameAfterSeeking = m_fireReadyToPlay = true;
        DropSteps();
        ClearSessionState();
        // A new position deserves a fetch at once, even when the last session ended with a
        // hold-off of up to a minute.
        m_retryDelayMs = 0;
        if (m_status == 1)
            m_startTime = startTime;
    });
}

ZRESULT CGOPv2PlaybackDecoderThread::Step(uint32_t frames)
{
    {
        // The status test and the entry into the list happen under the same locks, so a step
        // cannot slip in after the player has left the paused state. Steps are served one by one,
        // each when a picture for it comes out of the decoder; an ignored step answers 1.
        std::scoped_lock lock(m_requestMutex, m_stateMutex);
        if (m_status != 2) {
            Trace("thd: ignore step frames (%u) request cuz not in PAUSED status.", frames);
            return 1;
        }
        Trace("thd: enqueue step frames (%u) request.", frames);
        m_steps.push_back(frames);
    }
    m_wakeUp.notify_all();
    return 0;
}

void CGOPv2PlaybackDecoderThread::SetDirection(int32_t direction, int64_t startTime)
{
    // The decoder thread notices that its active direction (0 forward, 1 backward) differs from
    // m_direction and then does the change in Act. Steps still waiting were meant for the old
    // direction and are dropped.
    Change([&] {
        if (m_direction == direction)
            return;
        Trace("thd: set direction to: %s", DirectionText(direction));
        DropSteps();
        ClearSessionState();
        if (m_status == 1)
            m_startTime = startTime;
        m_direction = direction;
    });
}

void CGOPv2PlaybackDecoderThread::SetFramePlaybackMode(int32_t mode, int64_t startTime)
{
    // The change shows up in Evaluate through KeyFrameStep: with a step number of 4, going to key
    // frames moves it from 0 to 4, which no longer equals m_ctrlStep, and A_FRAME_MODE follows.
    Change([&] {
        if (m_frameMode == mode)
            return;
        Trace("thd: set frame mode to: %s", mode ? "key" : "all");
        ClearSessionState();
        ContinueFromShownPicture(startTime);
        m_frameMode = mode;
    });
}

void CGOPv2PlaybackDecoderThread::SetNextVideoFrameStepNum(uint32_t n)
{
    if (Session()) {
        // A first-generation session steps key frames one at a time.
        Trace("thd: IGNORE set next video frame step number to %u", n);
        m_wakeUp.notify_all();
        return;
    }
    // While all frames are played KeyFrameStep stays 0, so a new number is only stored and takes
    // effect when key-frame mode is switched on. In key-frame mode it leads to A_FRAME_MODE, which
    // empties the queue and fetches with the new step.
    Change([&] {
        if (m_nextStep == n)
            return;
        Trace("thd: set next video frame step number to %u", n);
        ClearSessionState();
        m_nextStep = n;
    });
}

PlaybackBufferInfo CGOPv2PlaybackDecoderThread::GetBufferInfo()
{
    std::lock_guard lock(m_stateMutex);
    return m_bufferInfo;
}

float CGOPv2PlaybackDecoderThread::GetActiveRate()
{
    return m_activeRate;
}

// ---- the control thread's sink ----

void CGOPv2PlaybackDecoderThread::RefreshBufferInfo()
{
    // Must follow every change of the queue or of the direction, because GetBufferInfo hands out
    // this copy and never asks the queue. The byte count is capped at the largest 32-bit value
    // instead of wrapping round.
    const GOPBufferedRange r = m_queue.GetBufferedRange();
    m_bufferInfo.first = r.first;
    m_bufferInfo.last = r.last;
    m_bufferInfo.bytes = r.bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(r.bytes);
    // The range is kept in play order: a queue holding 1000 to 9000 reads first 9000, last 1000
    // when playing backward. Code that needs the plain time order asks the queue itself.
    if (m_direction == 1)
        std::swap(m_bufferInfo.first, m_bufferInfo.last);
}

PlaybackBufferInfo CGOPv2PlaybackDecoderThread::BufferRange() const
{
    return m_bufferInfo;
}

// Runs on the control thread's I/O threads. The header is checked before the state lock is taken;
// the group is then counted and stored under the lock, and the decoder thread is woken. The answer
// 1 tells the caller that the queue is full.
int32_t CGOPv2PlaybackDecoderThread::InsertGop(const void* header, const uint8_t* payload, bool v1)
{
    // Both references look at the same memory, and only the one that v1 names describes it.
    // Reading a field through the other would give nonsense.
    const auto& h1 = *static_cast<const wendix::GOPHeaderInfo*>(header);
    const auto& h2 = *static_cast<const wendix::GOPHeaderInfoV2*>(header);
    const uint64_t size = v1 ? h1.bufferSize : h2.payloadSize;
    // Dumping comes before the checks below, so a group with data that is then refused for its
    // codec still appears in the dump. A second-generation group must pass the layout check first.
    if (m_player->DumpFrames() && size && payload) {
        if (v1)
            DumpGOPMediaFrame(GetLogger(), LoggerId2(), m_timeText, h1, payload);
        else if (CheckGOPv2Layout(h2, payload).ok)
            DumpGOPMediaFrame(GetLogger(), LoggerId2(), m_timeText, h2, payload);
    }
    // The first generation's connection hands on a group that lies wholly
    // before the session's position as a header of zeros without data.
    if (v1 && size == 0 && !payload && h1.videoCount == 0 && h1.status == wendix::GHS_DEFAULT)
        return 0;
    if (size == 0 || !payload) {
        Trace("thd: rec empty frame. no data.");
        return kEmptyFrame;
    }
    if (v1) {
        if (MediaTypeFromFourcc(h1.videoFourcc) == 0) {
            Error("thd: rec gop frame: unknown video fourcc: %s", FourccToText(h1.videoFourcc));
            return kUnknownFourcc;
        }
        // An unknown audio codec refuses the group only when it really carries sound: the flag
        // must be clear and the count above zero.
        if (h1.noAudio == 0 && h1.audioCount > 0 && MediaTypeFromFourcc(h1.audioFourcc) == 0) {
            Error("thd: rec gop frame: unknown audio fourcc: %s", FourccToText(h1.audioFourcc));
            return kUnknownFourcc;
        }
    }
    bool full = false;
    {
        std::lock_guard lock(m_stateMutex);
        uint32_t video = 0, audio = 0;
        if (v1) {
            // These counts serve the statistics only. For the second generation the video count
            // comes from the first video record, copied with memcpy because the payload may not be
            // aligned, and only when the payload is large enough to hold one; its audio frames are
            // not counted.
            video = h1.videoCount;
            audio = h1.noAudio ? 0 : h1.audioCount;
        } else if (h2.videoStreams > 0 && h2.payloadSize >= sizeof(wendix::GOPv2VideoRecord)) {
            wendix::GOPv2VideoRecord first{};
            std::memcpy(&first, payload, sizeof first);
            video = first.entryCount;
        }
        m_player->CountReceivedGop(size, video, audio);
        const int32_t rc = v1 ? m_queue.InsertGOPv1(h1, payload, &full) : m_queue.Insert(h2, payload, &full);
        if (rc >= 0) {
            RefreshBufferInfo();
            if (full) {
                const GOPBufferedRange r = m_queue.GetBufferedRange();
                Debug(fmt::format("buffer is full. stop buffering. ({}). {} => {} ({}) {:.2f} MB.", m_queue.Count(),
                                  PositionText(r.first), PositionText(r.last), zplay::FormatDuration(r.last - r.first),
                                  static_cast<double>(r.bytes) / 1048576.0));
            }
            // Ready to play is raised once, by the first group stored with result 0 after the
            // flags were cleared. The first flag then stays up so that later groups do not signal
            // again, until the queue is emptied or an end is reported.
            if (rc == 0 && !m_gotFirstFrameAfterSeeking) {
                Trace("thd: set got_first_frame_after_seeking_flag_ and fire_ready_to_play_notify_flag_.");
                m_gotFirstFrameAfterSeeking = m_fireReadyToPlay = true;
            }
        }
    }
    m_wakeUp.notify_all();
    return full ? 1 : 0;
}

int32_t CGOPv2PlaybackDecoderThread::OnGOPv2Frame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload)
{
    return InsertGop(&header, payload, false);
}

int32_t CGOPv2PlaybackDecoderThread::OnGOPFrame(const wendix::GOPHeaderInfo& header, const uint8_t* payload)
{
    return InsertGop(&header, payload, true);
}

void CGOPv2PlaybackDecoderThread::OnSessionEvent(void*, uint64_t fetch, int32_t id, const void* data)
{
    int32_t code = 0;
    int32_t reach = REACH_NONE;
    uint32_t http = 0;
    int32_t server = 0;
    int32_t detail = 0;
    // The type behind the data pointer depends on the event: the status record for ends, aborts
    // and "open later", the error record for stream errors, a plain 32-bit HTTP status for refused
    // credentials and a full server. A null pointer leaves the zeros, which only affect the log
    // line.
    if (data) {
        if (id == zplay::PSE_END_OF_STREAM || id == zplay::PSE_USER_ABORT || id == zplay::PSE_OPEN_LATER) {
            const auto* s = static_cast<const zplay::PlaybackStreamStatus*>(data);
            http = s->httpStatus;
            server = s->returnCode;
        } else if (id == zplay::PSE_STREAM_ERROR) {
            const auto* e = static_cast<const zplay::PlaybackStreamError*>(data);
            detail = e->code;
            http = e->httpStatus;
            server = e->returnCode;
        } else if (id == zplay::PSE_AUTH_FAILED || id == zplay::PSE_SERVER_FULL) {
            http = *static_cast<const uint32_t*>(data);
        }
    }
    // What each event is recorded as, and its log line.
    static constexpr struct {
        int32_t id;
        int32_t code;
        int32_t reach;
        const char* text;
    } kEvents[] = {
        {zplay::PSE_END_OF_STREAM, kEndOfStream, REACH_EOS,
         "thd: get session end of stream event: (0x%08x, %u, 0x%08x)"},
        {zplay::PSE_USER_ABORT, kUserAbort, REACH_NONE, "thd: get session user abort event: (0x%08x, %u, 0x%08x)"},
        {zplay::PSE_STREAM_ERROR, kStreamError, REACH_NONE, "thd: get session error event: (0x%08x, %u, 0x%08x)"},
        {zplay::PSE_AUTH_FAILED, kAuthFailed, REACH_AUTH, "thd: get session auth failed event: (0x%08x, %u, 0x%08x)"},
        {zplay::PSE_SERVER_FULL, kServerFull, REACH_NONE, "thd: get session full event: (0x%08x, %u, 0x%08x)"},
        {zplay::PSE_OPEN_LATER, kOpenLater, REACH_LATER, "thd: get session open later event: (0x%08x, %u, 0x%08x)"},
    };
    // A time-out is handled apart from the table because its data is a 64-bit elapsed time that
    // its log line prints alone.
    if (id == zplay::PSE_GET_TIMEOUT) {
        int64_t elapsed = 0;
        if (data)
            std::memcpy(&elapsed, data, sizeof elapsed);
        Trace("thd: get session get stream timeout event: %llu", static_cast<unsigned long long>(elapsed));
        code = kGetStreamTimeout;
        reach = REACH_TIMEOUT;
    } else {
        const auto* row =
            std::find_if(std::begin(kEvents), std::end(kEvents), [id](const auto& r) { return r.id == id; });
        // A first-generation session reports ends, aborts, errors and
        // refused credentials only.
        if (row == std::end(kEvents) || (Session() && (id == zplay::PSE_SERVER_FULL || id == zplay::PSE_OPEN_LATER))) {
            m_wakeUp.notify_all();
            return;
        }
        Trace(row->text, static_cast<uint32_t>(detail), http, static_cast<uint32_t>(server));
        code = row->code;
        reach = row->reach;
    }
    {
        // A report of a fetch this thread stopped (say, for a seek) while the
        // control thread was ending it: it tells nothing about the next fetch.
        std::lock_guard lock(m_stateMutex);
        // Example: fetch 4 was stopped and fetch 5 started. A late event of 4 differs from m_fetch
        // and is dropped; one of 5 is above m_stoppedFetch and counts, until StopBuffering sets
        // that to 5 as well.
        if (StoppedFetch(fetch)) {
            Trace("thd: drop session event %d of stopped fetch %llu (now %llu).", id,
                  static_cast<unsigned long long>(fetch), static_cast<unsigned long long>(m_fetch));
            return;
        }
    }
    if (FailoverV1()) {
        if (id == zplay::PSE_END_OF_STREAM)
            Error("eos lock");
        else if (id == zplay::PSE_GET_TIMEOUT)
            Error("timeout lock");
        else if (id == zplay::PSE_STREAM_ERROR)
            Error("session lock");
    }
    {
        std::lock_guard lock(m_stateMutex);
        // Tested again because the lock was free in between: the decoder thread may have stopped
        // the fetch meanwhile. This time the lock is held until the event is recorded.
        if (StoppedFetch(fetch))
            return;
        m_sessionEventPending = true;
        m_sessionFetch = fetch;
        // An equal code leaves the end state alone. After an end of stream was reported, the end
        // state is cleared but the code stays, so a retry that ends the same way only renews the
        // hold-off and the player is not told again.
        if (code != m_sessionResult) {
            m_sessionResult = code;
            m_reachState = reach;
            m_reachFetch = fetch;
        }
    }
    m_wakeUp.notify_all();
}

// ---- the thread ----

void CGOPv2PlaybackDecoderThread::Run()
{
    // The state lock is held from here on and given up only in waits and around calls that leave
    // this class. Until the thread is initialised, each other request is answered with
    // kUnexpected, so its sender is not left without an answer.
    Lock lock(m_stateMutex);
    for (;;) {
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        if (m_pendingRequest == MSR_INITIALIZE)
            break;
        CompleteRequest(kUnexpected);
    }
    // Initialize calls the control thread and takes the state lock for itself where it needs it.
    // Since the mutex is recursive, keeping it here would leave it held through those calls.
    lock.unlock();
    const int32_t init = Initialize();
    if (init < 0) {
        // Cleans up before answering, so whoever asked sees the failure only after the control
        // thread has been stopped.
        Uninitialize();
        lock.lock();
        CompleteRequest(init);
        return;
    }
    lock.lock();
    CompleteRequest(0);
    for (;;) {
        // RunLoop returns with the request that ended it still pending. The wait then passes at
        // once and the switch below handles that request, which is why Act does not complete it.
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        switch (m_pendingRequest) {
        case MSR_RUN:
            m_status = 1;
            m_startTime = RequestInt64();
            CompleteRequest(0);
            RunLoop(lock, false);
            break;
        case MSR_PAUSE:
            // Playback stops at the picture on screen, so that becomes the reference for the pace.
            // Status 1 is running, 2 paused and 0 stopped.
            if (m_status == 1 && m_lastPosition)
                m_anchor = m_lastPosition;
            m_status = 2;
            CompleteRequest(0);
            RunLoop(lock, true);
            break;
        case MSR_STOP:
            // The play state is cleared and the status set before the answer goes out, so the
            // sender finds the thread stopped. The slow part, ending the control thread, comes
            // after the answer and does not hold the sender up.
            EnterStopped();
            CompleteRequest(0);
            lock.unlock();
            Uninitialize();
            return;
        default: CompleteRequest(kWorkerUnknownRequest);
        }
    }
}

int32_t CGOPv2PlaybackDecoderThread::Initialize()
{
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> control;
    // An exception while creating the control thread is swallowed and leaves the pointer empty,
    // which is then reported as a lack of memory. The failover test comes first, so such a player
    // gets the Center's control thread whatever its source type.
    try {
        if (m_player->IsFailover())
            control = zplay::CCenterControlPlaybackStreamThread::Create(LoggerId2(), m_player->GopVersion());
        else if (m_player->SourceRecord().type == 102)
            control = zplay::CORVControlPlaybackStreamThread::Create(LoggerId2());
        else
            control = zplay::CORVProControlPlaybackStreamThread::Create(LoggerId2(), m_player->GopVersion());
    } catch (...) {
    }
    if (!control)
        return kNoMemory;
    {
        std::lock_guard lock(m_stateMutex);
        // Stored before anything that can fail, because Uninitialize finds the control thread here
        // when Run cleans up after an error.
        m_control = control;
    }
    const std::string name = fmt::format("ctrl stream ({}:{})", LoggerId1(), LoggerId2());
    int32_t rc = control->StartThread(name.c_str(), 4);
    if (rc == 0)
        rc = control->SendRequest(MSR_INITIALIZE);
    if (rc < 0)
        return rc;
    if (m_player->IsFailover()) {
        const CenterPlaybackMediaSourceInfo record = m_player->FailoverRecord();
        rc = static_cast<zplay::CCenterControlPlaybackStreamThread&>(*control).SetMediaSource(&record);
    } else if (auto* orv = dynamic_cast<zplay::CORVControlPlaybackStreamThread*>(control.get())) {
        const PlaybackMediaSourceInfo record = m_player->SourceRecord();
        rc = orv->SetMediaSource(&record);
    } else {
        const PlaybackMediaSourceInfo record = m_player->SourceRecord();
        rc = control->SetMediaSource(&record);
    }
    // Run treats only negative results as failures, so a positive one is replaced by kUnexpected.
    if (rc != 0)
        return rc < 0 ? rc : kUnexpected;
    int32_t direction;
    uint32_t step;
    {
        std::lock_guard lock(m_stateMutex);
        direction = m_direction;
        // The step given to the control thread is noted under the same lock as the direction is
        // read. If the frame mode changes right after, KeyFrameStep and m_ctrlStep differ and
        // Evaluate catches up.
        step = m_ctrlStep = KeyFrameStep();
    }
    control->SetDirection(direction);
    control->SetFrameMode(step);
    control->SetEvent(this);
    control->SetTimeout(m_player->GetStreamTimeoutMs(), m_player->ConnectTimeoutMs(), m_player->StreamTimeoutMs());
    return 0;
}

void CGOPv2PlaybackDecoderThread::ResetVideoDecoder()
{
    // Cleared before the early return, so that the limit of an old seek goes even when no decoder
    // is open. The next frame then starts a fresh decoder, so playback must go on from a key frame
    // or after the frames leading up to the target.
    m_showFrom = 0;
    // A decoder that reorders (B-frames) still holds pictures of the old
    // position; they must not come out after a jump.
    if (!m_video.initialized)
        return;
    av_log(m_video.codecContext(), AV_LOG_INFO, "(%u) %s\n", m_video.instanceNumber, "uninit");
    m_video.Uninit();
}

void CGOPv2PlaybackDecoderThread::ClearPlayState()
{
    ClearSessionState();
    // Zero means "not set" for each of these times. The buffer information is refreshed after the
    // queue is cleared, or GetBufferInfo would go on reporting the old range.
    m_anchor = m_seekTarget = m_showFrom = 0;
    m_seekChanged = false;
    m_frameHeld = false;
    DropSteps();
    m_lastPosition = 0;
    m_queue.Clear();
    RefreshBufferInfo();
    av_log(m_video.codecContext(), AV_LOG_INFO, "(%u) %s\n", m_video.instanceNumber, "uninit");
    m_video.Uninit();
    for (auto& a : m_audio) {
        av_log(nullptr, AV_LOG_VERBOSE, "(%u) %s\n", a.instanceNumber, "uninit");
        a.Uninit();
    }
    m_gotFirstFrameAfterSeeking = m_fireReadyToPlay = false;
}

void CGOPv2PlaybackDecoderThread::Uninitialize()
{
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> control;
    {
        // The control thread is taken out of the member under the lock and stopped without it: it
        // may be inside this object's sink, waiting for the state lock, while StopThread waits for
        // it.
        std::lock_guard lock(m_stateMutex);
        control = std::move(m_control);
        m_fetching = false;
    }
    if (m_route)
        m_route->Leave();
    if (control) {
        // Frames still on their way go to the null sink, not to a thread that ends.
        control->SetEvent(nullptr);
        control->SendRequest(MSR_STOP);
        control->StopThread();
    }
    // The play state is cleared once more after the control thread has ended, because a group may
    // have been stored between EnterStopped and the change of sink.
    std::lock_guard lock(m_stateMutex);
    ClearPlayState();
}

void CGOPv2PlaybackDecoderThread::EnterStopped()
{
    m_lastBufferingChangeNs = 0;
    ClearPlayState();
    m_status = 0;
    Trace("thd: enters stopped status.");
    m_wakeUp.notify_all();
}

// Call with the state lock released. The control thread may hold its own lock while it calls
// OnGOPv2Frame or OnSessionEvent, so sending it a request under the state lock could leave both
// threads waiting for each other.
void CGOPv2PlaybackDecoderThread::StartBuffering(int64_t position)
{
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> control;
    zplay::PlaybackRunRequest run;
    {
        std::lock_guard lock(m_stateMutex);
        Trace("thd: start buffering (%s) from %s", DirectionText(m_direction), PositionText(position));
        m_lastBufferingChangeNs = NowNs();
        m_fetching = true;
        m_lastBufferingFrom = position;
        control = m_control;
        run.position = position;
        // Each fetch gets a new number, which travels with the request and comes back in its
        // events. The number must be raised before the request goes out, or the first event could
        // be taken for one of an old fetch.
        run.fetch = ++m_fetch;
    }
    if (control) {
        // A first-generation session signs in with the record's credentials.
        if (!Session())
            control->SetAuthToken(m_player->CurrentToken());
        control->SendRequest(MSR_RUN, &run, sizeof run);
    }
    m_player->FireStartBuffering(position);
}

// Call with the state lock released, like StartBuffering. The range is handed in by value, read by
// the caller under the lock, so the player is told what was buffered when the stop was decided.
void CGOPv2PlaybackDecoderThread::StopBuffering(const PlaybackBufferInfo& range)
{
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> control;
    {
        std::lock_guard lock(m_stateMutex);
        Trace("thd: stop buffering.");
        m_fetching = false;
        // What the control thread still reports of this fetch is dropped.
        m_stoppedFetch = m_fetch;
        control = m_control;
    }
    if (control)
        control->SendRequest(MSR_PAUSE);
    const StopBufferingInfo info{range.first, range.last, range.bytes};
    m_player->FireStopBuffering(&info);
    std::lock_guard lock(m_stateMutex);
    // The hold-off counts from the end of the stop, not from its beginning, so a slow stop does
    // not eat into it.
    m_lastBufferingChangeNs = NowNs();
}

void CGOPv2PlaybackDecoderThread::RestartIfNeeded(Loop& loop, Lock& lock)
{
    // The flag is cleared before the fetch starts, so one decision leads to one fetch.
    if (!loop.restartNeeded)
        return;
    const int64_t from = loop.restartPosition;
    loop.restartNeeded = false;
    lock.unlock();
    StartBuffering(from);
    lock.lock();
}

void CGOPv2PlaybackDecoderThread::StopFetching(Lock& lock)
{
    if (!m_fetching)
        return;
    const PlaybackBufferInfo range = BufferRange();
    lock.unlock();
    StopBuffering(range);
    lock.lock();
}

void CGOPv2PlaybackDecoderThread::StopFetchingAndEmpty(Lock& lock)
{
    // Stop first, then empty: the other way round, a group of the old fetch could still arrive and
    // land in the cleared queue. Clearing the flags last lets the first group of the next fetch
    // signal ready to play.
    StopFetching(lock);
    m_frameHeld = false;
    m_queue.Clear();
    RefreshBufferInfo();
    m_gotFirstFrameAfterSeeking = m_fireReadyToPlay = false;
}

void CGOPv2PlaybackDecoderThread::ComputeRestart(Loop& loop)
{
    // During the hold-off no restart is noted. Evaluate calls this again on a later turn, and the
    // restart is planned once the time has passed.
    if (HeldOff())
        return;
    loop.restartNeeded = true;
    // Zero means "no position yet" and moves on to the next source: the queue's edge, then the
    // last position, then the start of the recording. The edge comes first so that the new fetch
    // joins what is already buffered.
    int64_t p = 0;
    if (m_queue.Count() > 0)
        p = QueueEdge(loop.activeDirection);
    if (p == 0)
        p = m_lastPosition;
    if (p == 0)
        p = m_player->SourceRecord().beginTime;
    loop.restartPosition = p;
}

bool CGOPv2PlaybackDecoderThread::HeldOff() const
{
    // The delay is in milliseconds and the clock in nanoseconds: 5000 becomes 5,000,000,000. With
    // a delay of 0 nothing is held off.
    return NowNs() - m_lastBufferingChangeNs < m_retryDelayMs * 1000000;
}

// Where fetching goes on in a direction: just past the queue's edge; for a
// first-generation session the edge itself (its server answers from the
// group holding the position).
int64_t CGOPv2PlaybackDecoderThread::QueueEdge(int32_t direction) const
{
    // For a queue holding 1000 to 5000, forward goes on at 5001 and backward at 999; a
    // first-generation session gets 5000 and 1000.
    const GOPBufferedRange r = m_queue.GetBufferedRange();
    const int64_t step = Session() ? 0 : 1;
    return direction == 0 ? r.last + step : r.first - step;
}

int32_t CGOPv2PlaybackDecoderThread::ReachCode() const
{
    // Asked only after the queue failed to supply what was wanted, so what is buffered is played
    // out before the player hears of an end.
    switch (m_reachState) {
    case REACH_EOS: return A_REACH_EOS;
    case REACH_TIMEOUT: return A_REACH_TIMEOUT;
    case REACH_AUTH: return A_REACH_AUTH;
    case REACH_LATER: return A_REACH_LATER;
    default: return A_NONE;
    }
}

// The session thread's seek evaluation: the seek test has already emptied
// the queue and fetched from a position outside it, so there is no miss. A
// queued position hits; any other is a hole, played on from the group the
// queue positions (the first one after the position).
int32_t CGOPv2PlaybackDecoderThread::EvaluateSessionSeek(Loop& loop)
{
    const int64_t t = m_seekTarget;
    const bool forward = loop.activeDirection == 0;
    if (m_queue.Count() > 0) {
        bool needMore = false;
        const bool found = m_queue.Seek(t, forward, needMore);
        if (!m_fetching && needMore)
            ComputeRestart(loop);
        // In key-frame play the group found is good enough. Otherwise the group must cover the
        // target itself, since the queue may have gaps between its groups.
        if (found && (m_frameMode == 1 || m_queue.ActiveGOPContains(t)))
            return m_route && m_route->Engaged() ? A_TC_SEEK_HIT : A_SEEK_HIT;
        bool ignored = false;
        if (found) {
            if (forward)
                m_queue.Seek(t, false, ignored);
        } else {
            const GOPBufferedRange r = m_queue.GetBufferedRange();
            // Whether the target lies before the queue in play order. If it lies beyond the far
            // end and data is still coming, waiting is right; if it lies before the near end, more
            // data will not bring it closer.
            const bool before = forward ? t < r.first : t > r.last;
            // Its group may still come while the server streams.
            if (!before && m_fetching)
                return A_NONE;
            // Picks the edge nearest the target. With 2000 to 6000 queued, a target of 1000 gives
            // 2000 and one of 7000 gives 6000, in either direction.
            m_queue.Seek(forward == before ? r.first : r.last, forward, ignored);
        }
        return A_SEEK_HOLE;
    }
    // With an empty queue the order is: wait for a running fetch, report an end not yet told, sit
    // out the hold-off, and only then fetch from the target. The target stays set, so the seek is
    // evaluated again when data arrives.
    if (m_fetching)
        return A_NONE;
    if (const int32_t reach = ReachCode(); reach != A_NONE)
        return reach;
    if (HeldOff())
        return A_NONE;
    loop.restartNeeded = true;
    loop.restartPosition = t;
    return A_RESTART;
}

int32_t CGOPv2PlaybackDecoderThread::EvaluateSeek(Loop& loop)
{
    if (Session())
        return EvaluateSessionSeek(loop);
    // A seek ends in one of four ways: hit, hole, wait or miss. The target stays pending until a
    // hit or hole has been carried out, so waiting and missing both lead back here on a later
    // turn.
    const int64_t t = m_seekTarget;
    const bool forward = loop.activeDirection == 0;
    bool needMore = false;
    if (m_queue.Seek(t, forward, needMore)) {
        if (!m_fetching && needMore)
            ComputeRestart(loop);
        if (m_frameMode == 1 || m_queue.ActiveGOPContains(t))
            return m_route && m_route->Engaged() ? A_TC_SEEK_HIT : A_SEEK_HIT;
        // In a hole: play on from the group after it.
        if (forward) {
            bool ignored = false;
            m_queue.Seek(t, false, ignored);
        }
        return A_SEEK_HOLE;
    }
    // The fetch was started for this very target, so another miss would only stop and restart it
    // without end.
    if (m_fetching && t == m_lastBufferingFrom) {
        if (m_queue.Count() == 0)
            return A_NONE;
        const GOPBufferedRange r = m_queue.GetBufferedRange();
        const int64_t edge = forward ? r.first : r.last;
        // Forward to 5000: if the earliest group starts at 4000, the one holding 5000 may still
        // come, so wait. If it starts at 8000, the server had nothing at 5000, and playback goes
        // on at 8000 as after a gap.
        if (forward ? t >= edge : t <= edge)
            return A_NONE; // its group is still to come
        // The recording has nothing at t: play on from what arrived.
        bool ignored = false;
        m_queue.Seek(edge, forward, ignored);
        // The running fetch already carries on from here, so any restart planned earlier is called
        // off.
        loop.restartPosition = edge;
        loop.restartNeeded = false;
        return A_SEEK_HOLE;
    }
    // A running fetch at another position is given up at once for the new target. Only when
    // nothing is being fetched do a pending end state or the hold-off come before the miss.
    if (!m_fetching) {
        if (const int32_t reach = ReachCode(); reach != A_NONE)
            return reach;
        if (HeldOff())
            return A_NONE;
    }
    loop.restartNeeded = true;
    loop.restartPosition = t;
    return A_SEEK_MISS;
}

// Called with the state lock held, and not a pure test: it reads the next frame out of the queue
// into m_frame and may change the plan in loop. A returned code must therefore be carried out, or
// that frame is lost. The order of the tests is the priority: requests, session events, changed
// parameters, seeks, and then frames.
int32_t CGOPv2PlaybackDecoderThread::Evaluate(Loop& loop)
{
    switch (m_pendingRequest) {
    case MSR_RUN: return A_RUN_REQ;
    case MSR_PAUSE: return A_PAUSE_REQ;
    case MSR_STOP: return A_STOP_REQ;
    case MSR_NONE: break;
    default: CompleteRequest(kWorkerUnknownRequest); break;
    }
    // Comes before all tests on playback state, because A_INIT sets the active direction that they
    // compare with or use.
    if (!loop.initialised)
        return A_INIT;
    if (loop.timer && loop.timer->Flag())
        return A_TIMER;
    if (m_sessionEventPending)
        return A_SESSION;
    if (loop.activeDirection != m_direction)
        return A_DIRECTION;
    // Direction and frame mode come before the seek because both may set a seek target themselves
    // or stop the fetch; a seek tested earlier would be judged against data about to change.
    if (m_ctrlStep != KeyFrameStep())
        return A_FRAME_MODE;
    if (m_seekChanged)
        return A_SEEK_CHANGED;
    if (m_route) {
        // Asks the route without offering a frame. The four known answers are dealt with here or
        // further down; anything else is an event of the route's own, kept in m_routeEvent for Act
        // to hand back to it.
        const int ev = m_route->Choose(false, false);
        if (ev != IGOPVideoRoute::kDirect && ev != IGOPVideoRoute::kWait && ev != IGOPVideoRoute::kSend &&
            ev != IGOPVideoRoute::kTake) {
            m_routeEvent = ev;
            return A_TC_EVENT;
        }
        if (m_seekTarget != 0) {
            // The frame in hand and a picture that came back belong to the old position.
            m_frameHeld = false;
            if (ev == IGOPVideoRoute::kTake)
                m_route->Take();
        } else if (ev == IGOPVideoRoute::kTake) {
            return A_TC_PLAY;
        }
    }
    if (m_seekTarget != 0)
        return EvaluateSeek(loop);
    // A pending seek is tested first because FinishSeek reports ready to play itself. This covers
    // data that arrives when no seek is waiting.
    if (m_fireReadyToPlay)
        return A_READY;
    const bool forward = loop.activeDirection == 0;
    bool needMore = false;
    bool got = false;
    if (loop.pause) {
        // While paused, a frame is read only when a step asks for one. A frame held for the route
        // is offered again, since reading another would skip it.
        if (!m_steps.empty()) {
            if (m_frameHeld)
                got = true;
            else if (!forward)
                got = m_queue.ReadPreviousKeyFrame(m_frame, needMore);
            else if (m_frameMode == 0)
                got = m_queue.ReadNextVideoFrame(m_frame, needMore);
            else
                got = m_queue.ReadNextKeyFrame(m_frame, needMore);
            if (!m_fetching && needMore)
                ComputeRestart(loop);
            if (got)
                return m_route ? RouteVideo(loop) : A_VIDEO;
        } else {
            // Paused with no step waiting, the thread only keeps the queue filled. The Has tests
            // look ahead without taking a frame, so the next step finds it still there.
            if (m_fetching)
                return A_NONE;
            const bool has = !forward           ? m_queue.HasPreviousKeyFrame(needMore)
                             : m_frameMode == 0 ? m_queue.HasNextFrame(needMore)
                                                : m_queue.HasNextGOP(needMore);
            if (!has)
                if (const int32_t reach = ReachCode(); reach != A_NONE)
                    return reach;
            if (needMore)
                ComputeRestart(loop);
            return loop.restartNeeded ? A_RESTART : A_NONE;
        }
    } else {
        // Backward play reads key frames only. Forward in key-frame mode at a rate below 1, all
        // frames are read after all, and the queue has to move on frame by frame.
        if (m_frameHeld)
            got = true;
        else if (!forward)
            got = m_queue.ReadPreviousKeyFrame(m_frame, needMore);
        else if (m_frameMode == 0 || m_rate < 1.0f)
            got = m_queue.ReadNextFrame(m_frame, needMore);
        else
            got = m_queue.ReadNextKeyFrame(m_frame, needMore);
        if (!m_fetching && needMore)
            ComputeRestart(loop);
        if (got) {
            if (m_frame.info.kind == MEDIA_KIND_AUDIO)
                return A_AUDIO;
            return m_route ? RouteVideo(loop) : A_VIDEO;
        }
    }
    // An end is reported before a restart is carried out. Reporting clears the end state, so a
    // later turn can reach the restart when the hold-off is over.
    if (const int32_t reach = ReachCode(); reach != A_NONE)
        return reach;
    if (loop.restartNeeded)
        return A_RESTART;
    // The first-generation GOP players note when the queue ran dry, so the
    // clock waits with it rather than rushing through what comes next.
    if (!loop.pause && FirstGeneration() && !Session() && loop.endOfQueueNs == 0) {
        loop.endOfQueueNs = NowNs();
        loop.endOfQueueStart = m_startTime;
        Trace("thd (run): reach end of queue (%lld)", static_cast<long long>(loop.endOfQueueNs));
    }
    return A_NONE;
}

void CGOPv2PlaybackDecoderThread::RunLoop(Lock& lock, bool pause)
{
    Trace(pause ? "thd: enters pause loop." : "thd: enters run loop.");
    Loop loop;
    loop.pause = pause;
    m_paused = pause;
    // Only the run loop has the one-second timer, which feeds the group length and frame rate
    // statistics. Without the background service the timer stays empty and the loop runs without
    // them.
    if (!pause)
        if (auto bg = CIoServiceManager::GetInstance().GetIoService(IO_SERVICE_BG))
            loop.timer = MakeSignalFlagTimer(*bg, &m_wakeUp);
    auto waitLimit = std::chrono::milliseconds(1000);
    for (;;) {
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        int32_t code = Evaluate(loop);
        while (code == A_NONE) {
            // Nothing signals the end of a hold-off, so the wait is limited and the state is
            // looked at again when it runs out. The deadline is fixed before the loop, so frequent
            // wake-ups do not push it back.
            if (m_wakeUp.wait_until(lock, deadline) == std::cv_status::timeout) {
                code = Evaluate(loop);
                break;
            }
            code = Evaluate(loop);
        }
        // A first-generation session's idle loop sleeps out its hold-off.
        const auto idle = std::chrono::milliseconds(Session() ? std::max<int64_t>(m_retryDelayMs, 1000) : 1000);
        if (code == A_NONE) {
            waitLimit = idle;
            continue;
        }
        waitLimit = Session() || pause ? idle : std::chrono::milliseconds(10);
        // A request for the state the thread is already in is answered by Act and the loop goes
        // on. The others are left pending for Run.
        const bool leave = code == A_STOP_REQ || (pause ? code == A_RUN_REQ : code == A_PAUSE_REQ);
        Act(code, loop, lock);
        if (leave)
            break;
    }
    // The timer was given the address of m_wakeUp, so it is released when the loop ends and not
    // left running.
    if (loop.timer)
        loop.timer->Release();
}

// The hold-offs of a first-generation session: its ends and get-stream
// time-outs hold the next fetch for a minute, as refused credentials do.
void CGOPv2PlaybackDecoderThread::SessionHoldOff()
{
    // The delay counts from the stop of buffering that follows. An unknown result keeps the delay
    // set before.
    switch (m_sessionResult) {
    case kAuthFailed:
        Trace("thd: session event: auth failed.");
        m_retryDelayMs = 60000;
        break;
    case kEndOfStream:
        Trace("thd: session event: end of stream.");
        m_retryDelayMs = 60000;
        break;
    case kGetStreamTimeout:
        Trace("thd: session event: get stream timeout.");
        m_retryDelayMs = 60000;
        break;
    case kUserAbort:
        Trace("thd: session event: user abort.");
        m_retryDelayMs = 0;
        break;
    case kStreamError:
        Trace("thd: session event: error (0x%08x).", static_cast<uint32_t>(m_sessionResult));
        m_retryDelayMs = 5000;
        break;
    default: Trace("thd: session event: 0x%08x.", static_cast<uint32_t>(m_sessionResult)); break;
    }
}

void CGOPv2PlaybackDecoderThread::HandleSessionEvent(Lock& lock)
{
    // Cleared first, because the lock is released further down: an event that arrives during the
    // stop sets the flag again and is handled on the next turn.
    m_sessionEventPending = false;
    if (StoppedFetch(m_sessionFetch)) {
        // Its fetch was stopped before the event was handled.
        Trace("thd: drop session event 0x%08x of stopped fetch %llu.", static_cast<uint32_t>(m_sessionResult),
              static_cast<unsigned long long>(m_sessionFetch));
        // The result is forgotten only if this same fetch set it. A result left by another fetch
        // stays, since it may still have to be reported.
        if (m_reachFetch == m_sessionFetch) {
            m_sessionResult = 0;
            m_reachState = REACH_NONE;
        }
        return;
    }
    if (Session()) {
        SessionHoldOff();
        const PlaybackBufferInfo range = BufferRange();
        lock.unlock();
        StopBuffering(range);
        lock.lock();
        return;
    }
    // The hold-off is set here and counted from the end of StopBuffering: after an end of stream,
    // a second-generation player fetches again no sooner than 30 s later. The end state is left
    // for Evaluate to report when the queue runs dry. ScheduleFrame also calls this while a
    // picture waits.
    m_retryDelayMs = 0;
    switch (m_sessionResult) {
    case kAuthFailed:
        Trace("thd: session event: auth failed.");
        m_retryDelayMs = 60000;
        break;
    case kEndOfStream:
        // First-generation players look again after 3 s, the others after 30 s.
        Trace(FailoverV1() ? "thd: session event: end of stream. CD 3 sec" : "thd: session event: end of stream.");
        m_retryDelayMs = FirstGeneration() ? 3000 : 30000;
        break;
    case kGetStreamTimeout: Trace("thd: session event: get stream timeout."); break;
    case kServerFull:
        Trace("thd: session event: full.");
        m_retryDelayMs = 5000;
        break;
    case kUserAbort: Trace("thd: session event: user abort."); break;
    case kStreamError:
        Trace("thd: session event: error (0x%08x)", static_cast<uint32_t>(m_sessionResult));
        m_retryDelayMs = 5000;
        break;
    case kOpenLater:
        Trace(FailoverV1() ? "thd: session event: open later. CD 3 sec" : "thd: session event: open later.");
        m_retryDelayMs = FirstGeneration() ? 3000 : 10000;
        break;
    default: Trace("thd (run): session event: 0x%08x.", static_cast<uint32_t>(m_sessionResult)); break;
    }
    const PlaybackBufferInfo range = BufferRange();
    lock.unlock();
    StopBuffering(range);
    lock.lock();
}

// The first-generation failover thread tests every new seek position against
// the queue first: a position the queue does not hold empties it and starts
// fetching there at once, even while data from elsewhere is still arriving;
// the pending seek is then served as any other.
void CGOPv2PlaybackDecoderThread::HandleSeekTimeChanged(Loop& loop, Lock& lock)
{
    const int64_t t = m_seekTarget;
    Trace("thd: seek time changed req: %s", PositionText(t));
    m_seekChanged = false;
    if (t == 0)
        return;
    const GOPBufferedRange held = m_queue.GetBufferedRange();
    // Compares with the outer edges only. A target in a gap between two groups passes as a hit
    // here, and EvaluateSeek then finds the gap.
    if (m_queue.Count() > 0 && held.first <= t && t <= held.last) {
        Trace("thd: seek test: hit");
        return;
    }
    Trace("thd: seek test: miss, clear q and set start buffering from %s", PositionText(t));
    ResetVideoDecoder();
    StopFetchingAndEmpty(lock);
    // A restart planned earlier would replace the fetch started below with one from another place.
    // StartBuffering notes the target as its starting point, so EvaluateSeek then waits for this
    // fetch and does not call it a miss.
    loop.restartNeeded = false;
    lock.unlock();
    StartBuffering(t);
    lock.lock();
}

// Entered and left with the state lock held, but many cases release it on the way. Whatever is
// needed across such a gap is copied first, and fields may have changed once the lock is back.
void CGOPv2PlaybackDecoderThread::Act(int32_t code, Loop& loop, Lock& lock)
{
    const char* where = loop.pause ? "thd (pause)" : "thd (run)";
    const char* dir = DirectionText(loop.activeDirection);
    switch (code) {
    case A_RUN_REQ:
        Trace("%s: run req.", where);
        if (loop.pause)
            DropSteps();
        else
            CompleteRequest(0);
        return;
    case A_PAUSE_REQ:
        Trace("%s: pause req.", where);
        if (loop.pause)
            CompleteRequest(0);
        return;
    // Ends the fetch and leaves the transcoder, but does not answer the request; Run does that
    // after clearing the play state.
    case A_STOP_REQ: {
        Trace("%s: stop req.", where);
        DropSteps();
        StopFetching(lock);
        if (m_route && m_route->Engaged()) {
            Trace("thd (run): destroy mts transcoder");
            lock.unlock();
            m_route->Leave();
            lock.lock();
        }
        return;
    }
    case A_INIT: {
        Trace("%s: init req.", where);
        loop.initialised = true;
        loop.activeDirection = m_direction;
        // First start: nothing is being fetched, shown or sought. Playback then begins with a
        // seek, by default to the start of the recording, so that fetching, decoding and the ready
        // signal take the same path as any seek.
        if (!m_fetching && m_seekTarget == 0 && m_lastPosition == 0) {
            m_seekTarget = m_queue.Count() > 0 ? QueueEdge(m_direction) : 0;
            if (m_seekTarget == 0)
                m_seekTarget = m_player->SourceRecord().beginTime;
            MarkSeekChanged();
        }
        // Builds the end state again from the last result. An end reported before a pause or
        // resume had its state cleared, and this lets the new loop report it again if the queue
        // has nothing to play.
        switch (m_sessionResult) {
        case kAuthFailed: m_reachState = REACH_AUTH; break;
        case kEndOfStream: m_reachState = REACH_EOS; break;
        case kGetStreamTimeout: m_reachState = REACH_TIMEOUT; break;
        case kOpenLater: m_reachState = REACH_LATER; break;
        default: m_reachState = REACH_NONE; break;
        }
        // Entering a loop lifts the hold-off, so pausing or resuming allows a new fetch at once.
        m_retryDelayMs = 0;
        if (!loop.pause) {
            m_startTime = NowNs();
            Trace("thd (run): INITIALIZE set start time to %lld", static_cast<long long>(m_startTime));
        }
        const bool fetching = m_fetching;
        const int32_t active = loop.activeDirection;
        auto control = m_control;
        const PlaybackBufferInfo range = BufferRange();
        lock.unlock();
        // A fetch running the other way would fill the queue at the wrong end, so it is stopped
        // before the control thread learns the direction. These calls are made without the state
        // lock.
        if (control) {
            if (fetching && control->GetDirection() != active) {
                Trace("%s: ctrl's direction is diff than active one.", where);
                StopBuffering(range);
            }
            control->SetDirection(active);
        }
        if (loop.timer)
            loop.timer->ExpiresAfter(1000);
        lock.lock();
        return;
    }
    case A_TIMER: {
        loop.timer->ClearFlag();
        if (auto entry = m_queue.ActiveEntry())
            m_player->SetGopStatistics(entry->VideoEntryCount(), m_queue.GetFrameRate());
        lock.unlock();
        loop.timer->ExpiresAfter(1000);
        lock.lock();
        return;
    }
    case A_SESSION: HandleSessionEvent(lock); return;
    case A_TC_EVENT: m_route->Handle(m_routeEvent, lock); return;
    case A_TC_SEEK_HIT: TranscodedSeekHit(loop, lock); return;
    case A_TC_SEND:
        RestartIfNeeded(loop, lock);
        Trace(loop.pause ? "thd (pause): mts transcode step %s frame." : "thd (run): mts transcode %s frame.", dir);
        m_frameHeld = false;
        // The time and the jump count are noted before Send, which is given the lock and may
        // release it. Example: sent under count 3, then a seek makes it 4, so the reply no longer
        // matches and is dropped.
        m_sentTime = m_frame.info.timestamp;
        m_sentJumps = m_jumps;
        m_route->Send(m_frame, lock);
        return;
    case A_TC_PLAY: PlayTranscoded(loop, lock); return;
    case A_SEEK_CHANGED: HandleSeekTimeChanged(loop, lock); return;
    case A_DIRECTION: {
        Trace("thd: change direction req: %s", DirectionText(m_direction));
        m_frameHeld = false;
        ++m_jumps;
        ResetVideoDecoder();
        // Only the fetch is stopped; the queued groups stay, as they can be played either way. A
        // change of frame mode empties the queue instead, because its groups were fetched with
        // another key-frame step.
        StopFetching(lock);
        loop.activeDirection = m_direction;
        // A seek that came before this change is still to be done: it wins
        // over the picture on screen.
        if (m_lastPosition && m_seekTarget == 0 && (m_frameMode == 1 || m_direction == 0)) {
            m_seekTarget = m_lastPosition;
            MarkSeekChanged();
        }
        // The reported range swaps its ends with the direction, so it is refreshed even though the
        // queue did not change.
        RefreshBufferInfo();
        const int32_t active = loop.activeDirection;
        auto control = m_control;
        lock.unlock();
        if (control)
            control->SetDirection(active);
        lock.lock();
        return;
    }
    case A_FRAME_MODE: {
        Trace("thd: change frame playback mode req: %s", m_frameMode ? "key" : "all");
        ++m_jumps;
        ResetVideoDecoder();
        if (m_lastPosition && m_seekTarget == 0 && (m_frameMode == 1 || loop.activeDirection == 0)) {
            m_seekTarget = m_lastPosition;
            MarkSeekChanged();
        }
        // The emptied queue cannot hold the target set above, so the seek leads to a new fetch
        // from the picture on screen with the new step. Noting the step in m_ctrlStep keeps
        // Evaluate from choosing this action again.
        StopFetchingAndEmpty(lock);
        const uint32_t step = m_ctrlStep = KeyFrameStep();
        auto control = m_control;
        lock.unlock();
        if (control)
            control->SetFrameMode(step);
        lock.lock();
        return;
    }
    case A_SEEK_HIT:
        if (loop.pause)
            PauseSeekHit(loop, lock);
        else
            SeekHit(loop, lock);
        return;
    case A_SEEK_HOLE: SeekHole(loop, lock); return;
    case A_SEEK_MISS: {
        Trace("%s: seek %s req (miss): %s", where, dir, PositionText(m_seekTarget));
        ResetVideoDecoder();
        StopFetchingAndEmpty(lock);
        RestartIfNeeded(loop, lock);
        return;
    }
    case A_VIDEO:
        if (loop.pause)
            PauseStep(loop, lock);
        else
            PlayVideo(loop, lock);
        return;
    case A_AUDIO: PlayAudio(loop, lock); return;
    case A_RESTART: RestartIfNeeded(loop, lock); return;
    case A_READY: {
        Trace("thd: ready to play signaled (%s)", dir);
        m_fireReadyToPlay = false;
        // Data has arrived, so the last end is over. With the result back at 0, a later end of the
        // same kind counts as new and is reported.
        m_sessionResult = 0;
        m_reachState = REACH_NONE;
        int64_t key = 0;
        if (!m_queue.ActiveKey(&key))
            key = m_queue.GetBufferedRange().first;
        lock.unlock();
        m_player->FireReadyToPlay(key);
        lock.lock();
        return;
    }
    case A_REACH_AUTH:
    case A_REACH_TIMEOUT:
    case A_REACH_LATER:
    case A_REACH_EOS: {
        const int32_t result = m_sessionResult;
        if (code == A_REACH_AUTH)
            Trace("%s: reach session auth failed (%s): 0x%08x", where, dir, static_cast<uint32_t>(result));
        else if (code == A_REACH_TIMEOUT)
            Trace(loop.pause ? "%s: reach session get stream (%s): 0x%08x"
                             : "%s: reach session get stream timeout (%s): 0x%08x",
                  where, dir, static_cast<uint32_t>(result));
        else if (code == A_REACH_LATER)
            Trace("%s: reach session open later (%s).", where, dir);
        else
            Trace("%s: reach session end of stream (%s).", where, dir);
        if (loop.pause) {
            Trace("thd (pause): clean up all frame step requests.");
            DropSteps();
        }
        // Makes this a single report. For an end, the flags are cleared too, so that a group
        // arriving after a later retry signals ready to play again.
        m_reachState = REACH_NONE;
        const bool end = code == A_REACH_LATER || code == A_REACH_EOS;
        if (end)
            m_gotFirstFrameAfterSeeking = m_fireReadyToPlay = false;
        // The end in play order: backward, a first-generation session reports
        // the first queued time.
        const GOPBufferedRange r = m_queue.GetBufferedRange();
        const int64_t last = Session() && loop.activeDirection == 1 ? r.first : r.last;
        StopFetching(lock);
        lock.unlock();
        if (end)
            m_player->FireEndOfStream(last);
        else
            m_player->FirePlaybackError(result);
        lock.lock();
        return;
    }
    default: return;
    }
}

// Call with the state lock released, as decoding takes time and waits for the delivery lock. A
// null out means the frame only brings the decoder forward and no picture is wanted. The result
// stays 1 when the player was stopped and nothing was decoded.
ZRESULT CGOPv2PlaybackDecoderThread::DecodePicture(MediaFrame& frame, IQMediaSample** out)
{
    VideoSampleInfo record;
    std::memcpy(static_cast<void*>(&record), &frame.info, sizeof record);
    ZRESULT rc = 1;
    m_player->WhileNotStopped([&] { rc = m_player->DecodeVideo(&m_video, &frame, &record, out); });
    return rc;
}

void CGOPv2PlaybackDecoderThread::FinishSeek(Loop& loop, Lock& lock, int64_t target, int64_t readyTime,
                                             const char* startLog)
{
    // The reference for the pace moves to the target. The start time is set to now only when ready
    // to play was due and the thread is running; otherwise the start time that came with the seek
    // stays in force.
    m_anchor = target;
    // A seek that came while this one was decoded stays to be done.
    if (m_seekTarget == target)
        m_seekTarget = 0;
    const bool fire = m_fireReadyToPlay;
    if (fire) {
        m_gotFirstFrameAfterSeeking = true;
        m_fireReadyToPlay = false;
        if (!loop.pause && startLog) {
            m_startTime = NowNs();
            Trace(startLog, static_cast<long long>(m_startTime));
        }
    }
    lock.unlock();
    if (fire)
        m_player->FireReadyToPlay(readyTime);
    lock.lock();
    RestartIfNeeded(loop, lock);
}

void CGOPv2PlaybackDecoderThread::SeekHit(Loop& loop, Lock& lock)
{
    // Copied because the lock is released during decoding and another seek may replace the target.
    // FinishSeek compares the two and leaves a newer one pending.
    const int64_t t = m_seekTarget;
    Trace("thd (run): seek %s req (hit): %s", DirectionText(loop.activeDirection), PositionText(t));
    ResetVideoDecoder();
    std::vector<MediaFrame> before;
    // Forward with all frames, the group is decoded from its key frame up to the target. With a
    // key frame at 4000, frames every 40 ms and a target of 5000, the 25 frames from 4000 to 4960
    // are decoded without a picture. Key-frame and backward play need none of this.
    const bool forwardAll = loop.activeDirection == 0 && m_frameMode == 0;
    if (forwardAll)
        if (auto entry = m_queue.ActiveEntry())
            before = entry->ReadVideoFramesBefore(t);
    if (!before.empty()) {
        Trace("thd (run): transform previous %zu gop pkts.", before.size());
        lock.unlock();
        // Only to bring the decoder to the target.
        for (auto& f : before)
            DecodePicture(f, nullptr);
        lock.lock();
    }
    // With B-frames the frames read next may still give pictures presented
    // before the target: not shown.
    if (forwardAll)
        m_showFrom = t;
    m_lastPosition = t;
    FinishSeek(loop, lock, t, t, "thd (run): SEEK_HIT set start time to %lld");
}

void CGOPv2PlaybackDecoderThread::SeekHole(Loop& loop, Lock& lock)
{
    const int64_t t = m_seekTarget;
    Trace("%s: seek %s req (hole): %s", loop.pause ? "thd (pause)" : "thd (run)", DirectionText(loop.activeDirection),
          PositionText(t));
    ResetVideoDecoder();
    // The clock is anchored at the target and not at the next group. With a target of 10000 and
    // the group at 14000, its first picture falls due 4 s after the start at rate 1, unless the
    // schedule time-out cuts the wait short.
    m_lastPosition = t;
    // Playback goes on at the group after the gap: ready to play says so.
    int64_t key = 0;
    if (!m_queue.ActiveKey(&key))
        key = t;
    FinishSeek(loop, lock, t, key, "thd (run): SEEK_TO_HOLE set start time to %lld");
}

void CGOPv2PlaybackDecoderThread::PauseSeekHit(Loop& loop, Lock& lock)
{
    // A paused player must show the sought picture right away. The frames up to the target are
    // collected under the lock and decoded without it; backward, the previous key frame alone is
    // enough.
    const int64_t t = m_seekTarget;
    const bool forward = loop.activeDirection == 0;
    Trace("thd (pause): seek %s req (hit): %s", DirectionText(loop.activeDirection), PositionText(t));
    ResetVideoDecoder();
    std::vector<MediaFrame> frames;
    bool needMore = false;
    if (forward) {
        if (auto entry = m_queue.ActiveEntry())
            frames = entry->ReadVideoFramesBefore(t);
        MediaFrame at;
        if (m_queue.ReadNextVideoFrame(at, needMore))
            frames.push_back(std::move(at));
    } else {
        MediaFrame key;
        if (m_queue.ReadPreviousKeyFrame(key, needMore))
            frames.push_back(std::move(key));
    }
    lock.unlock();
    IQMediaSample* picture = nullptr;
    // Forward, the picture shown is the first presented at or after the
    // target: with B-frames the frames read after the target's reference may
    // first give pictures presented before it.
    const auto dropEarlier = [&] {
        if (forward && picture && PictureTime(picture, t) < t) {
            picture->Release();
            picture = nullptr;
        }
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        // Only the last frame, the one at the target, is asked for a picture; those before it just
        // prepare the decoder.
        if (i + 1 < frames.size())
            DecodePicture(frames[i], nullptr);
        else
            DecodePicture(frames[i], &picture);
    }
    dropEarlier();
    // A decoder that reorders (B-frames) may owe the target's picture until
    // later frames went in: feed on until it comes out.
    for (int extra = 0; forward && !picture && !frames.empty() && extra < kMaxPictureDelayFrames; ++extra) {
        MediaFrame next;
        // The lock covers only the read from the queue, not the decoding. The search ends when the
        // queue has no further frame or after 16 extra ones, so it cannot run through the whole
        // recording.
        lock.lock();
        const bool got = m_queue.ReadNextVideoFrame(next, needMore);
        lock.unlock();
        if (!got)
            break;
        DecodePicture(next, &picture);
        dropEarlier();
    }
    lock.lock();
    if (picture) {
        const int64_t pt = PictureTime(picture, t);
        SetTimeRange(picture, pt, pt);
        // The position becomes that of the picture really shown, so a following change of
        // direction or frame mode starts from what is on screen.
        m_lastPosition = pt;
    } else if (forward) {
        // Still owed: the step after shows nothing before the target either.
        m_showFrom = t;
    }
    if (picture) {
        // Shown at once: a paused player has no schedule.
        lock.unlock();
        m_player->DeliverPicture(picture);
        // The decoder's sample carries a reference that belongs to this thread; it is released
        // after delivery and on each path that drops the picture.
        picture->Release();
        lock.lock();
    }
    FinishSeek(loop, lock, t, t, nullptr);
}

void CGOPv2PlaybackDecoderThread::PauseStep(Loop& loop, Lock& lock)
{
    Trace("thd (pause): step %s req.", DirectionText(loop.activeDirection));
    StepFrame(m_frame, loop.activeDirection, lock);
    // The step is shown first and fetching starts after it, as showing takes no wait. PlayVideo
    // does it the other way round, because its picture may wait a long time for its turn while the
    // queue needs filling.
    RestartIfNeeded(loop, lock);
}

// One paused step: the picture is shown at once; a user step (1) completes,
// the internal one after a transcoded seek (kInternalStep) only shows it.
void CGOPv2PlaybackDecoderThread::StepFrame(MediaFrame& frame, int32_t direction, Lock& lock)
{
    lock.unlock();
    IQMediaSample* picture = nullptr;
    DecodePicture(frame, &picture);
    lock.lock();
    if (picture && !ShowsAfterSeek(picture, frame.info.timestamp)) {
        // Not yet the sought picture: the step waits for the next frame.
        lock.unlock();
        picture->Release();
        lock.lock();
        return;
    }
    // A step is used up only when a picture comes out. If the decoder gives none yet, the step
    // stays in the list and Evaluate feeds the next frame for it. The list may also be empty by
    // now, since a seek can clear it during decoding.
    uint32_t stepped = 0;
    int64_t pt = 0;
    if (picture) {
        if (!m_steps.empty()) {
            stepped = m_steps.front();
            m_steps.pop_front();
        }
        pt = PictureTime(picture, frame.info.timestamp);
        m_anchor = m_lastPosition = pt;
        SetTimeRange(picture, pt, pt);
    }
    lock.unlock();
    if (picture) {
        m_player->DeliverPicture(picture);
        picture->Release();
        if (stepped == 1) {
            Trace("thd (pause): step %s frame: %s", DirectionText(direction), PositionText(pt));
            m_player->FireFrameStepCompleted(1);
        }
    }
    lock.lock();
}

void CGOPv2PlaybackDecoderThread::PlayVideo(Loop& loop, Lock& lock)
{
    RestartIfNeeded(loop, lock);
    if (loop.endOfQueueNs) {
        // Unless a seek or pace change set the clock anew meanwhile.
        if (m_startTime == loop.endOfQueueStart) {
            const int64_t dryNs = NowNs() - loop.endOfQueueNs;
            m_startTime += dryNs;
            Trace("start time is shifted by %lld ms for end of queue delay", static_cast<long long>(dryNs / 1000000));
        }
        loop.endOfQueueNs = 0;
    }
    PlayFrame(m_frame, lock);
}

bool CGOPv2PlaybackDecoderThread::ShowsAfterSeek(IQMediaSample* picture, int64_t frameTime)
{
    if (m_showFrom == 0)
        return true;
    const int64_t t = PictureTime(picture, frameTime);
    if (t < m_showFrom) {
        Trace("thd: picture %s before the seek target %s not shown.", PositionText(t), PositionText(m_showFrom));
        return false;
    }
    m_showFrom = 0;
    return true;
}

void CGOPv2PlaybackDecoderThread::PlayFrame(MediaFrame& frame, Lock& lock)
{
    // The schedule is copied before decoding. A setter that changes it while the lock is free then
    // makes ScheduleFrame give the picture up, and it is not shown at a time worked out from old
    // values.
    const ScheduleState state{m_direction, m_startTime, m_anchor, m_rate};
    lock.unlock();
    IQMediaSample* picture = nullptr;
    DecodePicture(frame, &picture);
    lock.lock();
    // No picture is normal for a decoder that needs more frames first, and it is also what a
    // stopped player gets.
    if (!picture)
        return;
    if (!ShowsAfterSeek(picture, frame.info.timestamp)) {
        lock.unlock();
        picture->Release();
        lock.lock();
        return;
    }
    const int64_t t = PictureTime(picture, frame.info.timestamp);
    SetTimeRange(picture, t, t);
    // Only 1 means show it. With 0 (pace or direction changed) or -1 (another request) the picture
    // is released unseen.
    const int32_t shown = ScheduleFrame(picture, t, state, lock);
    if (shown == 1) {
        lock.unlock();
        m_player->DeliverPicture(picture);
        lock.lock();
    }
    lock.unlock();
    picture->Release();
    lock.lock();
}

// ---- the transcoding road ----

int32_t CGOPv2PlaybackDecoderThread::RouteVideo(const Loop& loop)
{
    // The road may change at a group's key frame, and anywhere in backward
    // or key-frame play (every frame read there is a key frame anyway).
    const bool groupStart = m_frame.info.IsKey() || loop.activeDirection == 1 || m_frameMode == 1;
    const int ev = m_route->Choose(true, groupStart);
    if (ev == IGOPVideoRoute::kDirect) {
        m_frameHeld = false;
        return A_VIDEO;
    }
    // The frame has left the queue, so it is kept in hand until the route takes it. Evaluate
    // offers it again on each turn and reads no other; on kWait the loop sleeps until it is woken
    // or its wait runs out.
    m_frameHeld = true;
    switch (ev) {
    case IGOPVideoRoute::kSend: return A_TC_SEND;
    case IGOPVideoRoute::kTake: return A_TC_PLAY;
    case IGOPVideoRoute::kWait: return A_NONE;
    default: m_routeEvent = ev; return A_TC_EVENT;
    }
}

void CGOPv2PlaybackDecoderThread::PlayTranscoded(Loop& loop, Lock& lock)
{
    const char* dir = DirectionText(loop.activeDirection);
    Trace(loop.pause ? "thd (pause): mts step %s transcoded frame." : "thd (run): mts play %s transcoded frame.", dir);
    MediaFrame frame = m_route->Take();
    // A reply without a picture only frees the transcoder for the next frame.
    if (frame.info.kind == 0 || frame.info.payloadSize == 0)
        return;
    // Sent before the last seek (its reply came late): a picture of the old
    // position, dropped.
    if (m_sentJumps != m_jumps) {
        Trace("thd: mts transcoded frame of %s dropped: sent before the last seek.", PositionText(m_sentTime));
        return;
    }
    // Paced and reported at the time of the recorded frame it replaces.
    frame.info.timestamp = m_sentTime;
    if (loop.pause) {
        StepFrame(frame, loop.activeDirection, lock);
    } else {
        RestartIfNeeded(loop, lock);
        PlayFrame(frame, lock);
    }
}

// A seek inside the queue while transcoding: the transcoder needs the group
// from its key frame, so playback goes on from there (paused: its first
// picture is shown without completing a step).
void CGOPv2PlaybackDecoderThread::TranscodedSeekHit(Loop& loop, Lock& lock)
{
    const int64_t t = m_seekTarget;
    Trace(loop.pause ? "thd (paused): mts seek %s req (hit): %s" : "thd (run): mts seek %s req (hit): %s",
          DirectionText(loop.activeDirection), PositionText(t));
    m_frameHeld = false;
    // Shown from the group's key frame on.
    m_showFrom = 0;
    int64_t key = 0;
    if (!m_queue.ActiveKey(&key))
        key = t;
    // The clock is anchored at the key frame and not at the target, so its picture is due at once.
    // Anchored at the target, the pictures before it would all count as late.
    m_anchor = m_lastPosition = key;
    if (m_seekTarget == t)
        m_seekTarget = 0;
    if (loop.pause)
        m_steps.push_back(kInternalStep);
    const bool fire = m_fireReadyToPlay;
    if (fire) {
        m_gotFirstFrameAfterSeeking = true;
        m_fireReadyToPlay = false;
        if (!loop.pause)
            m_startTime = NowNs();
    }
    lock.unlock();
    if (fire)
        m_player->FireReadyToPlay(key);
    lock.lock();
    RestartIfNeeded(loop, lock);
}

void CGOPv2PlaybackDecoderThread::PresentDirect(MediaFrame& frame)
{
    // The mutex is recursive, so the unlocks inside StepFrame and PlayFrame undo only this one
    // level. A caller that still held the lock would keep the setters out during decoding and
    // pacing.
    Lock lock(m_stateMutex);
    if (m_paused)
        StepFrame(frame, m_direction, lock);
    else
        PlayFrame(frame, lock);
}

void CGOPv2PlaybackDecoderThread::PlayAudio(Loop& loop, Lock& lock)
{
    RestartIfNeeded(loop, lock);
    // Sound is decoded only at exactly normal speed; at any other rate the frame is taken from the
    // queue and dropped. It is not scheduled like a picture but handed on as soon as it is read.
    const bool decode = m_rate == 1.0f;
    lock.unlock();
    if (decode) {
        // The lowest bit picks one of the two decoders, so the index stays inside the array
        // whatever number the stream carries.
        const uint8_t track = m_frame.info.trackIndex & 1;
        IQMediaSample* sound = nullptr;
        ZRESULT rc = 1;
        m_player->WhileNotStopped([&] { rc = m_player->DecodeAudio(&m_audio[track], &m_frame, &sound); });
        if (rc >= 0 && sound) {
            const VideoSampleInfo* info = sound->GetFrameInfo();
            const int64_t t = m_frame.info.timestamp;
            int64_t duration = 0;
            if (info) {
                // A zero rate, channel count or sample size gives no duration
                // rather than a division by zero.
                const uint64_t perSecond = static_cast<uint64_t>(info->sampleRate > 0 ? info->sampleRate : 0) *
                                           info->channels * info->bitsPerSample / 8;
                // Example: 8000 Hz, one channel and 16 bits make 16000 bytes a second, so 640
                // bytes last 40 ms.
                if (perSecond > 0 && info->payloadSize > 0)
                    duration = static_cast<int64_t>(static_cast<uint64_t>(info->payloadSize) * 1000 / perSecond);
            }
            SetTimeRange(sound, t, t + duration);
            // A track that is switched off is still decoded, and only its delivery is left out.
            if (m_player->IsAudioEnabled(track))
                m_player->DeliverSound(sound);
            sound->Release();
        }
    }
    lock.lock();
}

// The order decides when several things apply: requests and session events come first, so they are
// served even without time control, and "no wait" comes before the changed values, so a picture is
// not given up when nothing has to be timed.
int32_t CGOPv2PlaybackDecoderThread::ScheduleCondition(const ScheduleState& state) const
{
    if (m_pendingRequest == MSR_RUN)
        return C_RUN_REQUEST;
    if (m_pendingRequest != MSR_NONE)
        return C_OTHER_REQUEST;
    if (m_sessionEventPending)
        return C_SESSION_EVENT;
    if (!m_timeControl)
        return C_NO_WAIT;
    if (m_direction != state.direction)
        return C_DIRECTION;
    if (m_startTime != state.startTime)
        return C_START_TIME;
    if (m_anchor != state.anchor)
        return C_ANCHOR;
    if (m_rate != state.rate)
        return C_RATE;
    return C_WAIT;
}

int32_t CGOPv2PlaybackDecoderThread::ScheduleFrame(IQMediaSample* picture, int64_t frameTime,
                                                   const ScheduleState& state, Lock& lock)
{
    // Distance from the anchor in play order, turned from milliseconds into nanoseconds and
    // divided by the rate. Anchor 10000, frame 10400, rate 2: 400 ms become 200, and the picture
    // is due 199 ms after the start time, as one millisecond is taken off.
    int64_t offsetNs = (state.direction == 0 ? frameTime - state.anchor : state.anchor - frameTime) * 1000000;
    if (state.rate != 1.0f && state.rate > 0)
        offsetNs = static_cast<int64_t>(static_cast<double>(offsetNs) / state.rate);
    int64_t due = state.startTime + offsetNs - 1000000;
    const int64_t now = NowNs();
    // Negative for a late picture: the wait below then ends at once and the picture is shown
    // without delay.
    const int64_t leadMs = (due - now) / 1000000;
    if (m_timeControl && leadMs >= m_player->ScheduleFrameNotifyThreshold()) {
        lock.unlock();
        m_player->FireScheduleFrame(frameTime, leadMs);
        lock.lock();
    }
    const int64_t limit = m_player->ScheduleFrameTimeout();
    bool timeoutApplies = false;
    // Limits of 999 ms or less are ignored. With a limit of 2000 and a picture 10 s away, the wait
    // ends after 1999 ms and the picture is shown early, so a long gap in the recording does not
    // leave the screen still for its whole length.
    if (limit > 999 && limit < leadMs) {
        due = now + limit * 1000000 - 1000000;
        timeoutApplies = true;
    }
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due));
    for (;;) {
        int32_t cond = ScheduleCondition(state);
        while (cond == C_WAIT) {
            if (m_wakeUp.wait_until(lock, deadline) == std::cv_status::timeout) {
                cond = ScheduleCondition(state);
                if (cond == C_WAIT)
                    cond = timeoutApplies ? C_TIMEOUT : C_DUE;
                break;
            }
            cond = ScheduleCondition(state);
        }
        switch (cond) {
        // Already running, so the request is simply answered and the same picture goes on waiting
        // for the same deadline. A session event is handled the same way, without losing the
        // picture.
        case C_RUN_REQUEST: CompleteRequest(0); continue;
        case C_SESSION_EVENT: HandleSessionEvent(lock); continue;
        // The request stays pending: Evaluate finds it first on the next turn and the run loop
        // leaves through it.
        case C_OTHER_REQUEST:
            Trace("thd: abort scheduler: %s request is signaled", MediaStreamRequestName(m_pendingRequest));
            OnScheduleResult(SR_ABORTED_BY_REQUEST, frameTime);
            return -1;
        case C_DIRECTION:
        case C_START_TIME:
        case C_ANCHOR:
        case C_RATE:
            Trace("thd: abort scheduler: parameter is changed: 0x%08x", static_cast<uint32_t>(cond));
            OnScheduleResult(SR_ABORTED_BY_CHANGE, frameTime);
            return 0;
        case C_NO_WAIT:
        case C_DUE: {
            const int64_t elapsedNs = NowNs() - state.startTime;
            // In milliseconds: the time since the start, the planned offset, and planned minus
            // elapsed, which is negative for a late picture.
            const int64_t value[3] = {elapsedNs / 1000000, offsetNs / 1000000, (offsetNs - elapsedNs) / 1000000};
            picture->SetValue(SAMPLE_VALUE_SCHEDULE, value, sizeof value);
            // Without time control the rate is measured. At rate 2, 4000 ms of recording give an
            // offset of 2000 ms; reached after 500 ms, that makes 2000 * 2 / 500 = 8. The offset
            // was divided by the rate above, so it is multiplied back here.
            float active = state.rate;
            if (cond == C_NO_WAIT && elapsedNs > 0)
                active =
                    static_cast<float>(static_cast<double>(offsetNs) * state.rate / static_cast<double>(elapsedNs));
            m_activeRate = active;
            OnScheduleResult(SR_SHOWN, frameTime);
            return 1;
        }
        default: // C_TIMEOUT
            OnScheduleResult(SR_SHOWN_EARLY, frameTime);
            return 1;
        }
    }
}

void CGOPv2PlaybackDecoderThread::OnScheduleResult(int32_t result, int64_t frameTime)
{
    // A picture that was given up leaves the last position alone, so the schedule still continues
    // from the one on screen.
    if (result == SR_SHOWN) {
        m_lastPosition = frameTime;
    } else if (result == SR_SHOWN_EARLY) {
        if (m_direction == 1)
            m_lastPosition = m_anchor = frameTime;
        else {
            // The clock has to jump over the gap. Forward this is done as a seek to the frame just
            // shown, whose handling sets the anchor and the last position; backward both are set
            // directly. In either case the start time becomes now, so the next frames are paced
            // from this picture.
            m_seekTarget = frameTime;
            MarkSeekChanged();
        }
        m_startTime = NowNs();
    }
}

} // namespace zplayer
