/*
 * Plays a live stream by caching its frames and releasing them by the clock from two decoder
 * threads. OnVideoFrame and OnAudioFrame put frames of both kinds into one cache in arrival order;
 * the workers take them out, decode them, wait in Schedule until they are due and deliver them.
 * With time control on, the first video frame dequeued fixes the time base, and audio is held back
 * until then. The state lock covers the worker and source pointers, the stream lock covers the
 * cache and schedule parameters, and workers are called with both released. A reset of the
 * parameters during play is followed by NotifyScheduleChanged.
 */
#include "livecache/livemediastreamplayer2.h"

#include "core/config/globalresourcemanager.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "playbackclient/mediatexts.h"
#include "player/framedescription.h"
#include "mediaplayerbase.h"

#include <zcom/result_codes.h>
#include <zplayer/sampleinterfaces.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace zplayer {

namespace {

// Frame timestamps are in milliseconds and the schedule clock in nanoseconds: a timestamp of 2500
// becomes 2500000000 before the two are compared.
constexpr int64_t kNsPerMs = 1000000;

// Incremented before use, so the first player gets 1. It is atomic so that players constructed on
// different threads do not share a number.
std::atomic<uint32_t> g_player2Serial{0};

// The initialiser is run for its side effect: it registers the creator function while the static
// objects of this file are set up.
const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::Live2, &CreateLiveMediaStreamPlayer2);
    return true;
}();

// The byte copy takes sizeof(VideoSampleInfo) bytes from the start of the frame info. Both structs
// must therefore agree in layout over that range, and the frame info must not be the smaller one.
VideoSampleInfo RecordOf(const MediaFrameInfo& info)
{
    VideoSampleInfo record;
    std::memcpy(static_cast<void*>(&record), &info, sizeof record);
    return record;
}

// The cache knows two kinds only: whatever is not video is counted and dequeued as audio.
bool IsVideoEntry(const MediaFrame& f)
{
    return f.info.kind == MEDIA_KIND_VIDEO;
}

std::string TimeText(int64_t ms)
{
    return zplay::FormatUtcTime(ms);
}

} // namespace

// The player has to be owned by a shared_ptr, because CreateDecoderThreads takes a shared
// reference to it for each worker.
std::shared_ptr<IMediaStreamPlayer> CreateLiveMediaStreamPlayer2(uint32_t ownerInstance, uint32_t)
{
    (void)g_registered;
    return std::make_shared<CLiveMediaStreamPlayer2>(ownerInstance);
}

// ------------------------------------------------------------ scheduling part

template <class T>
CLiveMediaStreamThreadImpl<T>::CLiveMediaStreamThreadImpl(std::shared_ptr<CLiveMediaStreamPlayer2> player,
                                                          bool resetsBase, bool)
    : m_player(std::move(player)), m_log("msp.live", m_player->LoggerId1(), m_player->LoggerId2()),
      m_clock(m_player->Clock()), m_resetsBase(resetsBase)
{
}

// The mark is set under the mutex, so a worker that has just found nothing to do cannot miss it
// between its test and its sleep. Without the mark, a notify sent while the worker is busy would
// be lost.
template <class T> void CLiveMediaStreamThreadImpl<T>::Wake()
{
    {
        std::lock_guard lock(m_stateMutex);
        m_wakePending = true;
    }
    m_wakeUp.notify_all();
}

// The flag is raised before the wake-up, so a worker roused inside Schedule finds it set. A plain
// Wake only makes Schedule work out its remaining time again.
template <class T> void CLiveMediaStreamThreadImpl<T>::NotifyScheduleChanged()
{
    m_log.Trace("schedule params changed");
    m_scheduleChanged.exchange(true);
    Wake();
}

// The caller must hold the mutex exactly once, since the wait releases one level of the recursive
// mutex. A pending request also ends the wait and is left for the caller to handle.
template <class T> void CLiveMediaStreamThreadImpl<T>::WaitForWork(std::unique_lock<std::recursive_mutex>& lock)
{
    m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE || m_wakePending; });
    // Whatever the caller looks at next is read after this point, so an
    // update that set the mark before is seen, and a later one sets it again.
    m_wakePending = false;
}

// Holds the calling worker until the frame is due and tells whether it may be shown. The last
// frame and due times move forward only when the answer is to present, so a frame given up on
// leaves no trace in the next decision. Call it with the worker mutex free.
template <class T>
typename CLiveMediaStreamThreadImpl<T>::ScheduleOutcome
CLiveMediaStreamThreadImpl<T>::Schedule(const ScheduleParams& params, int64_t timestampMs, int64_t* leadNs)
{
    const int64_t t = timestampMs * kNsPerMs;
    // With a frame base of 10000 ms, a timestamp of 10040 gives a lead of 40 ms in nanoseconds.
    // Without a base there is nothing to measure from and the lead is 0.
    if (leadNs)
        *leadNs = params.frameBaseNs == kScheduleUnset ? 0 : t - params.frameBaseNs;
    const int64_t now = m_clock();
    const ScheduleDecision d = DecideSchedule(params, t, now, m_lastFrameNs, m_lastDueNs, m_resetsBase);
    if (d.step == ScheduleStep::PresentNow) {
        m_lastFrameNs = t;
        m_lastDueNs = now;
        return SCHEDULE_PRESENT;
    }
    if (d.step == ScheduleStep::ResetAndPresent) {
        // The log slot limits only the message; the reset and the presentation below happen
        // regardless.
        if (TakeAbnormalOffsetLogSlot(now))
            m_log.Info("Scheduler: abnormal timestamp offset (%lld ms) detected, schedule base is reset.",
                       static_cast<long long>(d.offsetMs));
        // Only the video worker is built with this set. Audio presents its frame at once but
        // leaves the shared base alone. The call takes the stream lock and then notifies both
        // workers, so it comes before the mutex is taken below.
        if (m_resetsBase)
            m_player->ResetScheduleBase();
        m_lastFrameNs = t;
        m_lastDueNs = now;
        return SCHEDULE_PRESENT;
    }
    // Held from the tests to the wait. A request or change posted in between needs this mutex to
    // wake the worker, so it arrives once the wait has begun.
    std::unique_lock lock(m_stateMutex);
    for (;;) {
        // The worker is already running, so a Run request is answered on the spot and the wait for
        // the frame goes on.
        if (m_pendingRequest == MSR_RUN) {
            m_log.Trace("scheduler: interrupt by Run request");
            CompleteRequest(0);
        } else if (m_pendingRequest != MSR_NONE) {
            m_log.Trace("scheduler: interrupt by %s request", MediaStreamRequestName(m_pendingRequest));
            // The request stays pending; the run loop picks it up on its next pass.
            return SCHEDULE_INTERRUPTED;
        }
        // The flag is read here but not cleared. The worker clears it just before it dequeues the
        // next frame, which then comes with the new parameters.
        if (m_scheduleChanged.load()) {
            m_log.Trace("scheduler: parameter is changed");
            return SCHEDULE_CHANGED;
        }
        // Worked out anew on each pass, because a wake-up for a newly cached frame ends the wait
        // early.
        const int64_t remaining = d.dueNs - m_clock();
        if (remaining <= 0) {
            m_lastFrameNs = t;
            // The due time is stored, not the later moment at which the wait ended, so wake-up
            // delay is not carried into the next decision.
            m_lastDueNs = d.dueNs;
            return SCHEDULE_PRESENT;
        }
        m_wakeUp.wait_for(lock, std::chrono::nanoseconds(remaining));
    }
}

// Attaches the frame's time and three timing values in milliseconds: time elapsed since the clock
// base, the frame's lead over the frame base, and the lead minus the elapsed time. A frame with a
// lead of 1000 delivered 1003 ms after the base gets 1003, 1000 and -3, so a negative last value
// means it is late.
template <class T>
void CLiveMediaStreamThreadImpl<T>::StampAndDeliver(IQMediaSample* sample, const ScheduleParams& params,
                                                    int64_t timestampMs, int64_t leadNs, bool video)
{
    // Start and end are equal: the sample carries a point in time, not a duration.
    const int64_t range[2] = {timestampMs, timestampMs};
    sample->SetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
    // The clock base stays unset while time control is off, and the elapsed time is then reported
    // as 0.
    const int64_t sinceBase = params.clockBaseNs == kScheduleUnset ? 0 : (m_clock() - params.clockBaseNs) / kNsPerMs;
    const int64_t leadMs = leadNs / kNsPerMs;
    const int64_t timing[3] = {sinceBase, leadMs, leadMs - sinceBase};
    sample->SetValue(SAMPLE_VALUE_SCHEDULE, timing, sizeof timing);
    if (video)
        m_player->DeliverVideoSample(sample);
    else
        m_player->DeliverAudioSample(sample);
}

// ------------------------------------------------------------ video thread

CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::CVideoStreamDecoderThread(
    std::shared_ptr<CLiveMediaStreamPlayer2> player)
    : CLiveMediaStreamThreadImpl<CVideoStreamDecoderThread>(player, true, true),
      mts::CZFrameTranscodeImpl(*this, m_stateMutex, *player)
{
}

CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::~CVideoStreamDecoderThread() = default;

void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::TranscodeWake()
{
    // Transcoding changes wake the thread like a cache change: through the
    // mark, so the run loop's wait does not sleep through them.
    Wake();
}

// Uses the parameters stored when a frame was last sent for transcoding. They are copied under the
// mutex, and the frame is decoded without it, because DecodeAndPresent may wait a long time and
// calls into the player.
void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::TranscodeDecodeDirect(MediaFrame& frame)
{
    ScheduleParams params;
    {
        std::lock_guard lock(m_stateMutex);
        params = m_sentParams;
    }
    DecodeAndPresent(frame, params);
}

int32_t CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::Start(const std::string& name, int priority)
{
    return StartWithInit(name.c_str(), priority);
}

// Answers the initialise request, then serves requests until stop. RunLoop and PauseLoop return
// with the request that ended them still pending, and the next pass here answers it, so each state
// change is made in one place.
void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::Run()
{
    {
        std::unique_lock lock(m_stateMutex);
        WaitForInitialise(lock);
        m_status = m_mode = 0;
        m_startTime = 0;
        m_decoder.Uninit();
        m_decoder.stampFromPicture = true;
        InitTranscodeOptions();
        // Answered last, so the decoder and the transcoding options are set up by the time
        // initialisation is reported as done.
        CompleteRequest(0);
    }
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        // Waits for requests only. Outside the run loop, wake-ups for cached frames do not concern
        // the thread.
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        switch (m_pendingRequest) {
        case MSR_RUN:
            m_status = m_mode = 1;
            // Read while the request is still pending, since the value comes with the request.
            m_startTime = RequestInt64();
            CompleteRequest(0);
            // RunLoop takes the mutex itself. A level still held here would stay locked through
            // its waits and keep every request out.
            lock.unlock();
            RunLoop();
            break;
        case MSR_PAUSE:
            m_status = m_mode = 2;
            CompleteRequest(0);
            lock.unlock();
            PauseLoop();
            break;
        case MSR_STOP:
            m_status = m_mode = 0;
            m_log.Debug("vthd: enters stop status.");
            m_decoder.Uninit();
            CompleteRequest(0);
            return;
        // Initialisation has already been done above, so a second request for it fails.
        case MSR_INITIALIZE: CompleteRequest(ZCOM_E_FAIL); break;
        default: CompleteRequest(ZCOM_E_NOTIMPL); break;
        }
    }
}

// Each pass does one thing: handle a request, carry out a transcoding step, or take and decode one
// frame here. Requests are looked at first, so a full cache cannot delay a pause or stop.
void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::RunLoop()
{
    for (;;) {
        // The cache is looked at before the worker mutex is taken: the player
        // never holds its stream lock while it takes this mutex, and neither
        // does this thread the other way round.
        bool oldestIsKey = false;
        // Only a snapshot. If a frame is cached after this look, its wake-up sets the mark, and
        // the waits below return at once.
        const bool hasVideo = m_player->HasCachedFrame(true, &oldestIsKey);
        std::unique_lock lock(m_stateMutex);
        switch (m_pendingRequest) {
        case MSR_RUN:
            m_log.Trace("vthd (run): handle Run req.");
            CompleteRequest(0);
            continue;
        case MSR_PAUSE:
        case MSR_STOP:
            m_log.Trace("vthd (run): handle %s req.", MediaStreamRequestName(m_pendingRequest));
            // The request is left unanswered; Run() completes it after transcoding has been left.
            lock.unlock();
            LeaveRunning();
            return;
        default: break;
        }
        // -1: transcoding is not wanted, the frames are decoded here.
        const int transcode = ChooseTranscodeEvent(false, hasVideo, oldestIsKey);
        // 0 means there is nothing to do on this pass, even though frames may be cached.
        if (transcode == 0) {
            WaitForWork(lock);
            continue;
        }
        if (transcode == mts::TC_EVENT_SEND) {
            m_wakePending = false;
            // SendNextFrame comes back with the lock held whether or not it found a frame, so the
            // wait can follow directly.
            if (!SendNextFrame(lock))
                WaitForWork(lock);
            continue;
        }
        if (transcode == mts::TC_EVENT_DECODE) {
            // The frame and its parameters are taken under the mutex, then used without it, as
            // decoding and the scheduled wait must not block requests.
            MediaFrame frame = TakeTranscodedFrame();
            const ScheduleParams params = m_sentParams;
            lock.unlock();
            // A reply without a picture only returns the thread to idle.
            if (frame.info.kind != 0 && frame.info.payloadSize > 0)
                DecodeAndPresent(frame, params);
            continue;
        }
        if (transcode != -1) {
            HandleTranscodeEvent(transcode, lock);
            continue;
        }
        if (!hasVideo) {
            WaitForWork(lock);
            continue;
        }
        // Cleared before the dequeue, not after it. A frame cached from here on sets the mark
        // again, so the wait after a failed dequeue does not sleep through it.
        m_wakePending = false;
        lock.unlock();
        if (!DecodeNextFrame()) {
            // Frames are cached but none may be taken yet (cache filling):
            // sleep until the player signals a change.
            lock.lock();
            WaitForWork(lock);
        }
    }
}

// Entered and left with the worker mutex held. It is released around the dequeue, which takes the
// player's stream lock and may wake the audio thread.
bool CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::SendNextFrame(std::unique_lock<std::recursive_mutex>& lock)
{
    lock.unlock();
    m_scheduleChanged.exchange(false);
    MediaFrame frame;
    ScheduleParams params;
    VideoDequeueMarks marks;
    const bool taken = m_player->DequeueVideoFrame(&frame, &params, &marks) == 0;
    lock.lock();
    if (!taken)
        return false;
    // Only the flush mark is kept on this path; the fast path mark is used by DecodeNextFrame
    // alone.
    TakeMarks(marks);
    // Stored before sending, because the frame that comes back is scheduled with these parameters.
    m_sentParams = params;
    SendTranscodeFrame(frame, lock);
    return true;
}

void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::LeaveRunning()
{
    // The control-stream thread is joined with the worker mutex free: its
    // callbacks take that mutex.
    if (HasTranscoder())
        m_log.Trace("vthd (run): destroy mts transcoder");
    LeaveTranscoding();
}

// Returns false only when no frame could be taken, which sends the caller to sleep. A frame that
// failed to decode or was dropped while waiting still counts as progress.
bool CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::DecodeNextFrame()
{
    // Cleared before the dequeue: a change signalled earlier is already in the parameters copied
    // there, and a later one raises the flag again and ends the wait in Schedule. Clearing it
    // afterwards could lose a change.
    m_scheduleChanged.exchange(false);
    MediaFrame frame;
    ScheduleParams params;
    VideoDequeueMarks marks;
    if (m_player->DequeueVideoFrame(&frame, &params, &marks) != 0)
        return false;
    TakeMarks(marks);
    DecodeAndPresent(frame, params, marks.fastPath);
    return true;
}

// The mark is only ever set here and is cleared when the decoder is flushed. A frame without the
// mark therefore cannot cancel a flush that is still due.
void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::TakeMarks(const VideoDequeueMarks& marks)
{
    if (marks.flushDecoder)
        m_flushPending = true;
}

// Decodes one frame and then waits on the same thread until the resulting picture is due, so the
// schedule also paces the decoding. The picture is discarded if the wait ends through a request or
// a schedule change. Call it with the worker mutex free.
void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::DecodeAndPresent(MediaFrame& frame,
                                                                          const ScheduleParams& params, bool fastPath)
{
    if (m_flushPending.exchange(false)) {
        // Pictures held back from before a reconnect must not come out with
        // the new stream.
        m_log.Debug("vthd: flush the video decoder for a new stream.");
        m_decoder.Flush();
    }
    // Assigned for every packet, so the setting for a fast path frame does not carry over to the
    // next one.
    m_decoder.drainAfterNextPacket = fastPath;
    const VideoSampleInfo record = RecordOf(frame.info);
    zcom::ComPtr<IQMediaSample> sample;
    const ZRESULT rc = m_player->DecodeVideo(&m_decoder, &frame, &record, sample.Put());
    // The picture returned is scheduled by its own time: with B-frames it is
    // not the frame just sent.
    int64_t shownTime = frame.info.timestamp;
    int64_t range[2] = {};
    // If a frame sent with time 1080 brings out a picture with time 1000, the picture is scheduled
    // for 1000. Without a picture, or without a time on it, the frame's own timestamp stands.
    if (rc == 0 && sample && sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range) == 0)
        shownTime = range[0];
    int64_t lead = 0;
    // Scheduling is done even when decoding failed or gave no picture. The thread then keeps the
    // pace of the stream instead of rushing through the cache.
    const ScheduleOutcome scheduled = Schedule(params, shownTime, &lead);
    if (rc == 0 && scheduled == SCHEDULE_PRESENT && sample)
        StampAndDeliver(sample.Get(), params, shownTime, lead, true);
}

// Only answers requests while paused and leaves the cache alone. It returns on Run or Stop without
// completing them, as Run() does that.
void CLiveMediaStreamPlayer2::CVideoStreamDecoderThread::PauseLoop()
{
    m_log.Trace("vthd: enters pause loop.");
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        switch (m_pendingRequest) {
        case MSR_PAUSE:
            m_log.Trace("vthd (pause): handle Pause req.");
            CompleteRequest(0);
            break;
        case MSR_RUN:
        case MSR_STOP:
            m_log.Trace("vthd (pause): handle %s req.", MediaStreamRequestName(m_pendingRequest));
            if (m_pendingRequest == MSR_STOP) {
                // The mutex is freed for the reason given in LeaveRunning. On a Run request,
                // transcoding is left as it is.
                lock.unlock();
                LeaveTranscoding();
            }
            return;
        default: CompleteRequest(m_pendingRequest == MSR_INITIALIZE ? ZCOM_E_FAIL : ZCOM_E_NOTIMPL); break;
        }
    }
}

// ------------------------------------------------------------ audio thread

CLiveMediaStreamPlayer2::CAudioStreamDecoderThread::CAudioStreamDecoderThread(
    std::shared_ptr<CLiveMediaStreamPlayer2> player)
    : CLiveMediaStreamThreadImpl<CAudioStreamDecoderThread>(std::move(player), false, false)
{
}

CLiveMediaStreamPlayer2::CAudioStreamDecoderThread::~CAudioStreamDecoderThread() = default;

int32_t CLiveMediaStreamPlayer2::CAudioStreamDecoderThread::Start(const std::string& name, int priority)
{
    return StartWithInit(name.c_str(), priority);
}

// Follows the same protocol as the video thread: RunLoop returns with the request that ended it
// still pending, and the next pass answers it. The thread ends only on a stop request.
void CLiveMediaStreamPlayer2::CAudioStreamDecoderThread::Run()
{
    {
        std::unique_lock lock(m_stateMutex);
        WaitForInitialise(lock);
        m_status = m_mode = 0;
        m_startTime = 0;
        m_decoder.Uninit();
        CompleteRequest(0);
    }
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        switch (m_pendingRequest) {
        case MSR_RUN:
            m_status = m_mode = 1;
            m_startTime = RequestInt64();
            CompleteRequest(0);
            lock.unlock();
            RunLoop();
            break;
        // Pausing needs no loop of its own here. The wait at the top of this loop, which ignores
        // cache wake-ups, serves as the paused state.
        case MSR_PAUSE:
            m_status = m_mode = 2;
            m_log.Debug("athd: enters paused status.");
            CompleteRequest(0);
            break;
        case MSR_STOP:
            m_status = m_mode = 0;
            m_log.Debug("athd: enters stop status.");
            m_decoder.Uninit();
            CompleteRequest(0);
            return;
        case MSR_INITIALIZE: CompleteRequest(ZCOM_E_FAIL); break;
        default: CompleteRequest(ZCOM_E_NOTIMPL); break;
        }
    }
}

// Takes, decodes and schedules one audio frame per pass. Any request other than Run ends the loop
// and is left pending for Run().
void CLiveMediaStreamPlayer2::CAudioStreamDecoderThread::RunLoop()
{
    m_log.Trace("athd: enters run loops.");
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        if (m_pendingRequest == MSR_RUN) {
            m_log.Trace("athd: handle Run req.");
            CompleteRequest(0);
            continue;
        }
        if (m_pendingRequest != MSR_NONE) {
            m_log.Trace("athd: handle %s req.", MediaStreamRequestName(m_pendingRequest));
            return;
        }
        // Cleared before the dequeue, so the wake-up sent when video latches the time base is not
        // lost if the dequeue has just refused a frame for lack of it.
        m_wakePending = false;
        lock.unlock();
        m_scheduleChanged.exchange(false);
        MediaFrame frame;
        ScheduleParams params;
        if (m_player->DequeueAudioFrame(&frame, &params) != 0) {
            lock.lock();
            WaitForWork(lock);
            continue;
        }
        zcom::ComPtr<IQMediaSample> sample;
        const ZRESULT rc = m_player->DecodeAudio(&m_decoder, &frame, sample.Put());
        int64_t lead = 0;
        // Audio is scheduled by the timestamp of the frame sent, whereas video uses the time read
        // back from the decoded picture.
        const ScheduleOutcome scheduled = Schedule(params, frame.info.timestamp, &lead);
        if (rc == 0 && scheduled == SCHEDULE_PRESENT && sample)
            StampAndDeliver(sample.Get(), params, frame.info.timestamp, lead, false);
    }
}

// ------------------------------------------------------------ player

CLiveMediaStreamPlayer2::CLiveMediaStreamPlayer2(uint32_t ownerInstance, ScheduleClock clock)
    : CLiveMediaStreamPlayerBase("msp.live", ownerInstance, ++g_player2Serial),
      m_clock(clock ? std::move(clock) : ScheduleClock(&SteadyClockNs))
{
    std::memset(&m_sourceInfo, 0, sizeof m_sourceInfo);
    m_sourceInfo.type = 201;
    m_dumpFrames = CGlobalResourceManager::GetInstance()->GetIntValue("live.dump_frame", 0) != 0;
    // The cache is a vector, so room reserved up front spares the frame callbacks from moving all
    // entries to a larger block while it stays within that size.
    m_cache.reserve(kCacheReserve);
    m_scheduleParams = ScheduleParams{};
    m_scheduleParams.enabled = m_timeControlEnabled;
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

// The workers hold shared references to the player, and the player holds the workers. A player
// that was started therefore gets here only after Stop() has moved the workers out and broken that
// cycle.
CLiveMediaStreamPlayer2::~CLiveMediaStreamPlayer2()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
    m_cache.clear();
    m_audioThread.reset();
    m_videoThread.reset();
    m_source.reset();
}

std::shared_ptr<CLiveMediaSourceStreamEx> CLiveMediaStreamPlayer2::GetSource()
{
    std::lock_guard lock(m_stateLock);
    return m_source;
}

size_t CLiveMediaStreamPlayer2::GetCacheEntryCount()
{
    std::lock_guard lock(m_streamLock);
    return m_cache.size();
}

size_t CLiveMediaStreamPlayer2::GetCacheBytes()
{
    std::lock_guard lock(m_streamLock);
    return m_cacheBytes;
}

// Measures from the oldest entry of either kind to the newest video entry. With audio at 1000 in
// front, the last video at 1400 and audio at 1450 behind it, the result is 400. A cache without
// video gives 0.
int64_t CLiveMediaStreamPlayer2::GetCacheSpanMs()
{
    std::lock_guard lock(m_streamLock);
    for (size_t i = m_cache.size(); i-- > 0;)
        if (IsVideoEntry(m_cache[i]))
            return CacheSpan(m_cache[i].info.timestamp);
    return 0;
}

bool CLiveMediaStreamPlayer2::IsCacheReady()
{
    std::lock_guard lock(m_streamLock);
    return m_cacheReady;
}

ScheduleParams CLiveMediaStreamPlayer2::GetScheduleParams()
{
    std::lock_guard lock(m_streamLock);
    return m_scheduleParams;
}

// The cache is not trimmed here: EnforceCacheCaps applies the new limits when the next frame is
// cached. A limit of 0 is raised to 1.
void CLiveMediaStreamPlayer2::SetCacheLimits(size_t maxEntries, size_t maxBytes)
{
    std::lock_guard lock(m_streamLock);
    m_maxCacheEntries = std::max<size_t>(maxEntries, 1);
    m_maxCacheBytes = std::max<size_t>(maxBytes, 1);
}

// The source info is changed with both locks held, here and in the token setter below, so
// CopyMediaSource can read it under the state lock alone.
ZRESULT CLiveMediaStreamPlayer2::SetMediaSource(const void* info, uint64_t size)
{
    PairLock both(m_stateLock, m_streamLock);
    return AssignLiveSource(info, size);
}

ZRESULT CLiveMediaStreamPlayer2::CopyMediaSource(char* buffer, uint64_t* size)
{
    std::lock_guard lock(m_stateLock);
    return CopyLiveSource(buffer, size);
}

// Call with the stream lock held. Both time bases become unset, so the next video frame dequeued
// fixes new ones; only the time control setting survives. The workers schedule with copies, so
// during play NotifyScheduleChanged must follow to end waits based on the old values.
void CLiveMediaStreamPlayer2::ResetScheduleParams(const char* reason)
{
    m_scheduleParams = ScheduleParams{};
    m_scheduleParams.enabled = m_timeControlEnabled;
    m_overflowCount = 0;
    Debug("%s", reason);
}

// Call with the stream lock held. Puts the cache back to its starting state: it opens with a key
// frame, has to fill again, and may hand out one video frame early. The flush mark travels with
// the next video frame dequeued, because the decoder belongs to the video worker.
void CLiveMediaStreamPlayer2::ClearCache()
{
    m_decoderFlushPending = true;
    m_cacheReady = false;
    m_firstFrameFastPath = true;
    m_waitKeyFrame = true;
    m_cache.clear();
    m_cacheBytes = 0;
}

int32_t CLiveMediaStreamPlayer2::CreateDecoderThreads()
{
    std::shared_ptr<CLiveMediaStreamPlayer2> self = SharedSelf<CLiveMediaStreamPlayer2>();
    auto video = std::make_shared<CVideoStreamDecoderThread>(self);
    if (!video)
        return ZCOM_E_OUTOFMEMORY;
    // Stored before it is started, so that the Stop() which StartFromStopped runs on failure finds
    // the thread even if this start or a later step fails.
    m_videoThread = video;
    int32_t rc = video->Start(fmt::format("dec live video ({}:{})", LoggerId1(), LoggerId2()), m_videoDecodePriority);
    if (rc < 0)
        return rc;
    auto audio = std::make_shared<CAudioStreamDecoderThread>(self);
    if (!audio)
        return ZCOM_E_OUTOFMEMORY;
    m_audioThread = audio;
    rc = audio->Start(fmt::format("dec live audio ({}:{})", LoggerId1(), LoggerId2()), m_audioDecodePriority);
    return rc < 0 ? rc : 0;
}

// Expects both locks held and releases them itself on every path, before it calls the workers or
// the source. On failure it undoes the partial start through Stop().
ZRESULT CLiveMediaStreamPlayer2::StartFromStopped(bool play, int64_t start,
                                                  std::unique_lock<std::recursive_mutex>& stateLock,
                                                  std::unique_lock<std::recursive_mutex>& streamLock)
{
    ZRESULT rc = ValidateLiveMediaSourceInfo(&m_sourceInfo, sizeof m_sourceInfo) < 0 ? ZCOM_E_FAIL : 0;
    if (rc == 0)
        rc = CreateDecoderThreads();
    std::shared_ptr<CLiveMediaSourceStreamEx> source;
    if (rc == 0) {
        if (play) {
            Debug("Play: set start time to %lld", static_cast<long long>(start));
            m_startTime = start;
        }
        source = CreateConfiguredSource(&rc);
        m_source = source;
    }
    if (rc < 0) {
        // Stop() joins the workers, and they may need the stream lock to finish. The locks are
        // recursive, so a level still held here would outlast Stop()'s own unlock and block that
        // join.
        streamLock.unlock();
        stateLock.unlock();
        Error(play ? "Play: (Stopped => Playing). failed to Play: 0x%08x, Go stop now."
                   : "Pause: (Stopped => Paused). failed to Pause: 0x%08x, Go stop now.",
              static_cast<uint32_t>(rc));
        Stop();
        return rc;
    }
    // Set before the source is opened, because the frame callbacks discard everything while the
    // state is stopped.
    m_streamPlayState = play ? STREAM_PLAYING : STREAM_PAUSED;
    StartStatisticsTimers();
    ResetScheduleParams(play ? "Play: reset schedule params." : "Pause: reset schedule params.");
    // Local references keep the workers alive once the locks are released, when a Stop() on
    // another thread may move the members out.
    auto video = m_videoThread;
    auto audio = m_audioThread;
    streamLock.unlock();
    stateLock.unlock();
    const int32_t request = play ? MSR_RUN : MSR_PAUSE;
    // The workers get their state before the source opens, so they are ready for its first frames.
    // The start time is sent for play only; a pause request has size 0.
    video->SendRequest(request, &start, play ? 8 : 0);
    audio->SendRequest(request, &start, play ? 8 : 0);
    const int32_t opened = source->OpenMediaSource();
    Debug(play ? "Play: (Stopped => Playing). return 0x%08x." : "Pause: (Stopped => Paused). return 0x%08x.",
          static_cast<uint32_t>(opened < 0 ? opened : 0));
    return ZCOM_S_OK;
}

// The state decides how much is done: playing is left untouched with S_FALSE, paused only resumes
// the existing workers and keeps the cache, and stopped builds the workers and the source.
ZRESULT CLiveMediaStreamPlayer2::Play(int64_t start)
{
    Debug("Play(%lld)", static_cast<long long>(start));
    if (start <= 0)
        start = m_clock();
    std::unique_lock stateLock(m_stateLock, std::defer_lock);
    std::unique_lock streamLock(m_streamLock, std::defer_lock);
    // Takes both locks together without a deadlock, whatever order others use. They are separate
    // lock objects because they are released early, before the function returns.
    std::lock(stateLock, streamLock);
    if (m_streamPlayState == STREAM_PLAYING) {
        Debug("Play: return S_FALSE cuz already in playing status.");
        return ZCOM_S_FALSE;
    }
    if (m_streamPlayState == STREAM_PAUSED) {
        // The old base still counts the time spent paused: after a pause of 5 seconds, cached
        // frames would look 5000 ms late. The first video frame after the resume sets a new base.
        ResetScheduleParams("Play: reset schedule params.");
        Debug("Play: set start time to %lld", static_cast<long long>(start));
        m_startTime = start;
        m_streamPlayState = STREAM_PLAYING;
        auto video = m_videoThread;
        auto audio = m_audioThread;
        // A worker may need the stream lock before it can get to the request, so both locks are
        // released first.
        streamLock.unlock();
        stateLock.unlock();
        if (video)
            video->SendRequest(MSR_RUN, &start, 8);
        if (audio)
            audio->SendRequest(MSR_RUN, &start, 8);
        Debug("Play: (Paused => Playing) return S_OK.");
        return ZCOM_S_OK;
    }
    return StartFromStopped(true, start, stateLock, streamLock);
}

// The cache is kept and goes on receiving frames while paused; OnVideoFrame then trims it to about
// the target length.
ZRESULT CLiveMediaStreamPlayer2::Pause()
{
    Debug("Pause()");
    std::unique_lock stateLock(m_stateLock, std::defer_lock);
    std::unique_lock streamLock(m_streamLock, std::defer_lock);
    std::lock(stateLock, streamLock);
    if (m_streamPlayState == STREAM_PAUSED) {
        Debug("Pause: return S_FALSE cuz already in paused status.");
        return ZCOM_S_FALSE;
    }
    if (m_streamPlayState == STREAM_PLAYING) {
        m_streamPlayState = STREAM_PAUSED;
        ResetScheduleParams("Pause: reset schedule params.");
        auto video = m_videoThread;
        auto audio = m_audioThread;
        streamLock.unlock();
        stateLock.unlock();
        if (video)
            video->SendRequest(MSR_PAUSE);
        if (audio)
            audio->SendRequest(MSR_PAUSE);
        Debug("Pause: (Playing => Pause) return S_OK.");
        return ZCOM_S_OK;
    }
    // Pausing a stopped player starts it in the paused state, so the stream is opened and the
    // cache fills before Play is called.
    return StartFromStopped(false, 0, stateLock, streamLock);
}

// The worker and source pointers are moved out under the locks and torn down without them, the
// source first so that no new frames arrive while the workers are joined. A second call finds
// empty pointers and only resets the state again.
ZRESULT CLiveMediaStreamPlayer2::Stop()
{
    Debug("Stop()");
    std::shared_ptr<CLiveMediaSourceStreamEx> source;
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        PairLock both(m_stateLock, m_streamLock);
        // A frame callback waiting for these locks tests the state again once it has them, and
        // then drops its frame.
        m_streamPlayState = STREAM_STOPPED;
        source = std::move(m_source);
        video = std::move(m_videoThread);
        audio = std::move(m_audioThread);
        StopStatisticsTimers();
        ResetStatistics();
        ClearCache();
        // 0 means no connection seen yet, so the first frame after a restart is not taken for a
        // reconnect.
        m_lastConnectionSerial = 0;
        ResetScheduleParams("Stop: reset schedule params.");
    }
    if (source) {
        source->AbortMediaSource();
        // Waits for a frame call in progress, so none reaches this player
        // after Stop has returned.
        source->SetEvent(nullptr);
    }
    if (video) {
        FireVideoDecoderReset();
        // The join needs the stream lock free, since the worker may be in the middle of a dequeue.
        video->PostStopAndJoin();
    }
    if (audio)
        audio->PostStopAndJoin();
    return ZCOM_S_OK;
}

// Drops cached frames and the time base but leaves the workers, the source and the play state as
// they are. The notification comes after the locks are released and ends a wait for a frame of the
// old schedule, which is then not shown.
ZRESULT CLiveMediaStreamPlayer2::Flush()
{
    Debug("Flush");
    {
        PairLock both(m_stateLock, m_streamLock);
        ClearCache();
        ResetScheduleParams("Flush: reset schedule params.");
    }
    NotifyScheduleChanged();
    return ZCOM_S_OK;
}

ZRESULT CLiveMediaStreamPlayer2::EnableTimeControl(bool enable, int64_t reserved)
{
    Trace("EnableTimeControl(%d, %lld)", enable ? 1 : 0, static_cast<long long>(reserved));
    bool notify = false;
    {
        PairLock both(m_stateLock, m_streamLock);
        if (enable == m_timeControlEnabled) {
            Trace("EnableTimeControl: return S_FALSE cuz not changed.");
            return ZCOM_S_FALSE;
        }
        m_timeControlEnabled = enable;
        // Written directly, because the full reset below is done only while playing.
        m_scheduleParams.enabled = enable;
        if (m_streamPlayState == STREAM_PLAYING) {
            ResetScheduleParams("EnableTimeControl: reset schedule params.");
            notify = true;
        }
    }
    if (notify) {
        NotifyScheduleChanged();
        // Audio may now be taken without the video time base.
        WakeThreads(false, true);
    }
    return ZCOM_S_OK;
}

// Any non-zero mode counts as key frames only. Changing from 1 to 2 is therefore no change and
// returns S_FALSE.
ZRESULT CLiveMediaStreamPlayer2::SetFramePlaybackMode(uint32_t mode, int64_t reserved)
{
    Trace("SetFramePlaybackMode(%s, %lld)", mode ? "key" : "all", static_cast<long long>(reserved));
    bool notify = false;
    {
        PairLock both(m_stateLock, m_streamLock);
        if ((m_framePlaybackMode != 0) == (mode != 0)) {
            Trace("SetFramePlaybackMode: return S_FALSE cuz not changed.");
            return ZCOM_S_FALSE;
        }
        m_framePlaybackMode = mode ? 1u : 0u;
        if (m_streamPlayState == STREAM_PLAYING) {
            ResetScheduleParams("SetFramePlaybackMode: reset schedule params.");
            notify = true;
        }
    }
    if (notify)
        NotifyScheduleChanged();
    return ZCOM_S_OK;
}

// These rows are looked up before those of the base class, so a property listed here can add to or
// replace what the base does with it.
std::span<const PropertyRow<CLiveMediaStreamPlayer2>> CLiveMediaStreamPlayer2::CacheProperties()
{
    using P = CLiveMediaStreamPlayer2;
    using Row = PropertyRow<P>;
    static const Row rows[] = {
        // A new token reaches the running source at once (a renewed session).
        {MP_PROP_AUTH_TOKEN, sizeof(LiveMediaSourceInfo::authToken), "set_auth_token",
         PROP_KINDS_LIVE | PROP_ANY_LENGTH,
         [](P& p, const Row&, void* out) {
             std::lock_guard lock(p.m_stateLock);
             std::memcpy(out, p.m_sourceInfo.authToken, sizeof p.m_sourceInfo.authToken);
             // The last byte is forced to zero so that the caller gets terminated text even from a
             // completely filled field.
             static_cast<char*>(out)[sizeof p.m_sourceInfo.authToken - 1] = 0;
             return ZCOM_S_OK;
         },
         [](P& p, const Row& r, const void* v, uint64_t given) {
             const char* text = static_cast<const char*>(v);
             // The given text need not be terminated, so the search stops at its stated size. One
             // byte of the field is kept for the terminator; longer text is cut. Only the length
             // goes into the log, not the token.
             const size_t length = strnlen(text, std::min<uint64_t>(given, sizeof p.m_sourceInfo.authToken - 1));
             p.Debug("%s(length=%u)", r.logName, static_cast<unsigned>(length));
             std::shared_ptr<CLiveMediaSourceStreamEx> source;
             char token[sizeof p.m_sourceInfo.authToken] = {};
             {
                 PairLock both(p.m_stateLock, p.m_streamLock);
                 if (strnlen(p.m_sourceInfo.authToken, sizeof p.m_sourceInfo.authToken) == length &&
                     std::memcmp(p.m_sourceInfo.authToken, text, length) == 0)
                     return ZCOM_S_FALSE;
                 // The whole field is cleared first. Otherwise, a token of 32 characters written
                 // over one of 40 would keep the last 8 of the old one.
                 std::memset(p.m_sourceInfo.authToken, 0, sizeof p.m_sourceInfo.authToken);
                 std::memcpy(p.m_sourceInfo.authToken, text, length);
                 // Copied while the locks are held, so the call below passes a text that another
                 // setter cannot change meanwhile.
                 std::memcpy(token, p.m_sourceInfo.authToken, sizeof token);
                 source = p.m_source;
             }
             // The source takes its own lock here; calling it after ours are
             // released keeps the two lock families unordered.
             if (source)
                 source->UpdateAuthToken(token);
             return ZCOM_S_OK;
         }},
        // Read from the live base's row; set through the player's own rule.
        {MP_PROP_LIVE_FRAME_PLAYBACK_MODE, sizeof(uint32_t), "set_frame_playback_mode", PROP_KINDS_LIVE, nullptr,
         [](P& p, const Row&, const void* v, uint64_t) {
             return p.SetFramePlaybackMode(ReadPropertyValue<uint32_t>(v), 0);
         }},
    };
    return rows;
}

// Ids that the table does not handle go to the base class. The result of a handled id is returned
// as it is, including S_FALSE for an unchanged value.
ZRESULT CLiveMediaStreamPlayer2::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc = ZCOM_S_OK;
    if (!SetPropertyByTable(CacheProperties(), *this, id, data, size, &rc))
        return CLiveMediaStreamPlayerBase::SetValue(id, data, size);
    if (rc < 0)
        Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CLiveMediaStreamPlayer2::GetValue(int32_t id, void* data, uint64_t size)
{
    ZRESULT rc = ZCOM_S_OK;
    if (!GetPropertyByTable(CacheProperties(), *this, id, data, size, &rc))
        return CLiveMediaStreamPlayerBase::GetValue(id, data, size);
    return rc;
}

// An error or a disconnect ends the stream that the cached frames belong to. They are dropped at
// once instead of when the first frame of the next connection arrives.
void CLiveMediaStreamPlayer2::OnStatusChanged(IMediaSourceStream* source, uint32_t status, int32_t code)
{
    // Called by the source with none of its locks held.
    if (status == LIVE_STATUS_ERROR || status == LIVE_STATUS_DISCONNECTED)
        Flush();
    CLiveMediaStreamPlayerBase::OnStatusChanged(source, status, code);
}

// Call with the stream lock held. The front entry may be audio or video, so the span covers both:
// a front at 5000 and a newest time of 5400 give 400.
int64_t CLiveMediaStreamPlayer2::CacheSpan(int64_t newest) const
{
    return m_cache.empty() ? 0 : newest - m_cache.front().info.timestamp;
}

// Call with the stream lock held. Entries stay in arrival order, which the span and the trimming
// rely on.
bool CLiveMediaStreamPlayer2::CacheFrame(const MediaFrameInfo& info, const uint8_t* payload)
{
    MediaFrame frame;
    if (frame.Assign(info, payload) != 0)
        return false; // no memory for the payload: the frame is skipped
    // Each removal subtracts the size by this same rule, with a negative size counting as 0, so
    // the total stays in step with the entries.
    m_cacheBytes += static_cast<size_t>(std::max(info.payloadSize, 0));
    m_cache.push_back(std::move(frame));
    return true;
}

namespace {
// Erases the first n entries of the cache, counting them by kind.
void EraseFront(std::vector<MediaFrame>& cache, size_t n, size_t& bytes, uint32_t& video, uint32_t& audio)
{
    for (size_t i = 0; i < n; ++i) {
        (IsVideoEntry(cache[i]) ? video : audio)++;
        // Limited to what is left, because the unsigned total would otherwise wrap round to a huge
        // value and look like a full cache.
        bytes -= std::min(bytes, static_cast<size_t>(std::max(cache[i].info.payloadSize, 0)));
    }
    cache.erase(cache.begin(), cache.begin() + static_cast<std::ptrdiff_t>(n));
}
} // namespace

// Works in two steps: it finds how many entries must go to meet both limits, then moves the cut on
// to a key frame. With a limit of 5 and six video entries, key, delta, delta, key, delta, delta,
// the first step gives 1 and the second 3, so the cache starts at the second key frame.
void CLiveMediaStreamPlayer2::EnforceCacheCaps(DropCounts* dropped)
{
    if (m_cache.size() <= m_maxCacheEntries && m_cacheBytes <= m_maxCacheBytes)
        return;
    size_t n = 0;
    size_t bytes = m_cacheBytes;
    // This step spares the newest entry, so a single key frame larger than the byte limit can
    // still be played.
    while (n + 1 < m_cache.size() && (m_cache.size() - n > m_maxCacheEntries || bytes > m_maxCacheBytes)) {
        bytes -= std::min(bytes, static_cast<size_t>(std::max(m_cache[n].info.payloadSize, 0)));
        ++n;
    }
    // Never leave the cache starting with frames that depend on a dropped
    // key frame: cut on to the next video key frame, or empty it and wait
    // for one.
    while (n < m_cache.size() && !(IsVideoEntry(m_cache[n]) && m_cache[n].info.IsKey()))
        ++n;
    EraseFront(m_cache, n, m_cacheBytes, dropped->video, dropped->audio);
    // With everything gone, the next delta frames have nothing to refer to and are refused until a
    // key frame arrives.
    if (m_cache.empty()) {
        m_waitKeyFrame = true;
        m_cacheBytes = 0;
    }
}

// The pointers are copied under the state lock and the workers are woken after it is released, so
// a worker mutex is not taken inside a player lock.
void CLiveMediaStreamPlayer2::WakeThreads(bool video, bool audio)
{
    std::shared_ptr<CVideoStreamDecoderThread> v;
    std::shared_ptr<CAudioStreamDecoderThread> a;
    {
        std::lock_guard lock(m_stateLock);
        v = m_videoThread;
        a = m_audioThread;
    }
    if (video && v)
        v->Wake();
    if (audio && a)
        a->Wake();
}

// Parses the frame without a lock, then caches it and decides under both locks what has to follow.
// Wake-ups, schedule notices and drop events are only noted there and carried out after the locks
// are released.
int32_t CLiveMediaStreamPlayer2::OnVideoFrame(IMediaSourceStream*, const uint8_t* header, const uint8_t* payload)
{
    const wendix::FrameHeader h = ReadFrameHeader(header);
    if (m_dumpFrames)
        Info("rec v: %s", FormatMediaFrameHeader(m_sourceInfo.type, h));
    MediaFrameInfo info;
    std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one
    // A frame no decoder takes (no codec id, even after its fix-up) is refused.
    if (!ParseCodedFrameInfo(h, payload, fixed, &info) || info.codecId == 0)
        return RefuseVideoFrame(h);
    // Spares the locks when the player is stopped. The test is repeated under them, because Stop()
    // may run in between.
    if (m_streamPlayState == STREAM_STOPPED)
        return 0;
    bool wakeVideo = false, wakeAudio = false, notify = false;
    DropCounts overflow, capped;
    size_t entries = 0;
    int64_t span = 0;
    {
        PairLock both(m_stateLock, m_streamLock);
        if (m_streamPlayState == STREAM_STOPPED)
            return 0;
        // Counted before the tests below, so received frames that are then discarded are counted
        // too.
        CountFrame(true, info);
        if (!m_videoEnabled)
            return 0;
        const uint32_t serial = m_source ? m_source->ConnectionSerial() : 0;
        if (serial != m_lastConnectionSerial) {
            // The stream starts over on a new connection: what is cached and
            // what the decoder holds belong to the one that ended.
            if (m_lastConnectionSerial != 0) {
                ClearCache();
                ResetScheduleParams("rec v: new connection: reset schedule params.");
                notify = true;
            }
            // On the first connection the serial is only recorded, as there is nothing older to
            // clear.
            m_lastConnectionSerial = serial;
        }
        const bool key = info.IsKey();
        if (!key && m_waitKeyFrame)
            return 0;
        if (!CacheFrame(info, payload))
            return 0;
        // Cleared only once the key frame is in the cache. If it could not be stored, the delta
        // frames after it must still be refused.
        if (key)
            m_waitKeyFrame = false;
        // Comes after the key frame flag is cleared, since it sets that flag again when it empties
        // the cache.
        EnforceCacheCaps(&capped);
        if (capped.video || capped.audio) {
            ResetScheduleParams("rec v: cache cap reached: reset schedule params.");
            notify = true;
        }
        // A cap drop may have emptied the cache; its events still go out below.
        do {
            if (m_cache.empty())
                break;
            const int64_t newest = info.timestamp;
            const int64_t target = m_maxCacheBufferLength;
            span = CacheSpan(newest);
            if (m_streamPlayState == STREAM_PAUSED) {
                // Judged anew for each video frame while paused, so readiness can also be
                // withdrawn.
                m_cacheReady = span >= target;
                if (m_cacheReady) {
                    // Keep about one target's length, beginning with a key frame.
                    size_t k = m_cache.size();
                    // Searches backwards for the latest key frame older than the target length.
                    // With a target of 1000, a newest time of 9000 and key frames at 6000, 7500
                    // and 8500, the cut is at 7500 and 1500 ms remain.
                    for (size_t i = m_cache.size(); i-- > 0;) {
                        const MediaFrame& f = m_cache[i];
                        if (IsVideoEntry(f) && f.info.IsKey() && f.info.timestamp < newest - target) {
                            k = i;
                            break;
                        }
                    }
                    if (k != m_cache.size() && k > 0) {
                        // These counts are not passed on: trimming while paused is not reported as
                        // dropped frames.
                        uint32_t v = 0, a = 0;
                        EraseFront(m_cache, k, m_cacheBytes, v, a);
                        span = CacheSpan(newest);
                        Trace("rec v (paused): drop to nearest ext key frame: %zu, %lld ms", m_cache.size(),
                              static_cast<long long>(span));
                    }
                }
            } else if (!m_cacheReady) {
                if (span < target) {
                    // The first key frame wakes the video thread before the cache is ready, so a
                    // picture can appear without waiting for the whole target length.
                    if (m_firstFrameFastPath && key)
                        wakeVideo = true;
                    Trace("rec v (playing): caching: %zu : %lld ms", m_cache.size(), static_cast<long long>(span));
                } else {
                    m_cacheReady = true;
                    Debug("rec v (playing): cache ready: %zu %lld ms", m_cache.size(), static_cast<long long>(span));
                    wakeVideo = wakeAudio = true;
                }
            } else {
                ScheduleParams& p = m_scheduleParams;
                // Only an unbroken run of frames over the limit counts, as one frame below it
                // starts the count again. With an overflow limit of 3, the fourth frame in a row
                // triggers the drop.
                if (span < target + p.overflowMarginMs) {
                    m_overflowCount = 0;
                } else if (++m_overflowCount > static_cast<uint32_t>(p.overflowLimit)) {
                    Trace(
                        "rec v (playing): buffer full(%u/%u): sample cnt: %zu, duration: %lld, max: %lld, jitter: %lld",
                        m_overflowCount, static_cast<uint32_t>(p.overflowLimit), m_cache.size(),
                        static_cast<long long>(span), static_cast<long long>(target + p.overflowMarginMs),
                        static_cast<long long>(p.jitterMs));
                    // Keeps at least the larger of target and jitter. With a newest time of 20000,
                    // a target of 2000 and a jitter of 3000, the cut is at 17000; of key frames at
                    // 12000, 16000 and 18000, the one at 16000 becomes the front.
                    const int64_t cut = newest - std::max(target, p.jitterMs);
                    size_t k = m_cache.size();
                    for (size_t i = 0; i < m_cache.size() && m_cache[i].info.timestamp < cut; ++i)
                        if (IsVideoEntry(m_cache[i]) && m_cache[i].info.IsKey())
                            k = i;
                    // Without a later key frame to start from, nothing is dropped. The count stays
                    // over the limit, so the next frame tries again.
                    if (k != m_cache.size() && k > 0) {
                        // The counts are of the entries actually erased.
                        EraseFront(m_cache, k, m_cacheBytes, overflow.video, overflow.audio);
                        span = CacheSpan(newest);
                        Debug(
                            "rec v (playing): buffer overflow: drop v/a %u/%u, to nearest ext key frame: %zu, %lld ms",
                            overflow.video, overflow.audio, m_cache.size(), static_cast<long long>(span));
                        // The frames now in front lie further ahead in time, and on the old base
                        // they would wait for as long as the dropped part lasted.
                        ResetScheduleParams("rec v: buffer overflow: reset schedule params.");
                        notify = true;
                    }
                }
                wakeVideo = true;
            }
        } while (false);
        // Copied under the lock for the messages written after it is released.
        entries = m_cache.size();
    }
    if (notify)
        NotifyScheduleChanged();
    WakeThreads(wakeVideo, wakeAudio);
    // Sent with both locks released, as one event per kind carrying the number of frames.
    for (const DropCounts* d : {&capped, &overflow}) {
        if (!d->video && !d->audio)
            continue;
        if (d == &capped)
            Warn("rec v: cache cap reached, drop v/a %u/%u, %zu %lld ms", d->video, d->audio, entries,
                 static_cast<long long>(span));
        else
            Trace("rec v: full, drop v/a %u/%u, %zu %lld ms", d->video, d->audio, entries,
                  static_cast<long long>(span));
        if (d->video)
            FireFrameDropped(MEDIA_KIND_VIDEO, d->video);
        if (d->audio)
            FireFrameDropped(MEDIA_KIND_AUDIO, d->audio);
    }
    return 0;
}

// Takes the same path as video but with a smaller part in the cache: audio can complete the
// filling, while trimming for overflow and handling a new connection are left to OnVideoFrame.
int32_t CLiveMediaStreamPlayer2::OnAudioFrame(IMediaSourceStream*, const uint8_t* header, const uint8_t* payload)
{
    const wendix::FrameHeader h = ReadFrameHeader(header);
    if (m_dumpFrames) {
        wendix::AudioDescription audio{};
        // Both sizes are tested so that the copy of 8 bytes stays inside the payload.
        const bool described = h.extensionSize == 8 && h.payloadSize >= 8;
        if (described)
            std::memcpy(&audio, payload, 8);
        Info("rec a: %s", FormatMediaFrameHeaderV2(m_sourceInfo.type, h, described ? &audio : nullptr));
    }
    MediaFrameInfo info;
    std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one
    if (!ParseAudioFrameInfo(h, payload, fixed, &info))
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    if (m_streamPlayState == STREAM_STOPPED)
        return 0;
    bool wakeVideo = false, wakeAudio = false, notify = false;
    DropCounts capped;
    {
        PairLock both(m_stateLock, m_streamLock);
        if (m_streamPlayState == STREAM_STOPPED)
            return 0;
        CountFrame(false, info);
        // Audio never opens the cache: it waits for the first video key frame.
        if (!m_audioEnabled[0] || m_waitKeyFrame)
            return 0;
        if (!CacheFrame(info, payload))
            return 0;
        EnforceCacheCaps(&capped);
        if (capped.video || capped.audio) {
            ResetScheduleParams("rec a: cache cap reached: reset schedule params.");
            notify = true;
        }
        const int64_t span = CacheSpan(info.timestamp);
        const int64_t target = m_maxCacheBufferLength;
        if (m_cache.empty()) {
            // emptied by a cap drop: nothing to get ready
        } else if (m_streamPlayState == STREAM_PLAYING) {
            if (!m_cacheReady && span >= target) {
                Debug("rec a (playing): cache ready, %zu %lld ms", m_cache.size(), static_cast<long long>(span));
                m_cacheReady = true;
                // Video is woken too, since with time control on it has to set the time base
                // before any audio may be dequeued.
                wakeVideo = true;
            }
            // Before the cache is ready, DequeueAudioFrame would refuse, so waking the audio
            // thread would be wasted.
            wakeAudio = m_cacheReady;
        } else if (m_streamPlayState == STREAM_PAUSED && !m_cacheReady && span >= target) {
            Debug("rec a (paused): cache ready, %zu %lld ms", m_cache.size(), static_cast<long long>(span));
            m_cacheReady = true;
        }
    }
    if (notify)
        NotifyScheduleChanged();
    WakeThreads(wakeVideo, wakeAudio);
    if (capped.video || capped.audio) {
        Warn("rec a: cache cap reached, drop v/a %u/%u", capped.video, capped.audio);
        if (capped.video)
            FireFrameDropped(MEDIA_KIND_VIDEO, capped.video);
        if (capped.audio)
            FireFrameDropped(MEDIA_KIND_AUDIO, capped.audio);
    }
    return 0;
}

// Looks at the oldest entry of the wanted kind. The key flag is written only when such an entry
// exists, so the caller must set it beforehand.
bool CLiveMediaStreamPlayer2::HasCachedFrame(bool video, bool* oldestVideoIsKey)
{
    std::lock_guard lock(m_streamLock);
    for (const MediaFrame& f : m_cache) {
        if (IsVideoEntry(f) == video) {
            if (oldestVideoIsKey)
                *oldestVideoIsKey = video && f.info.IsKey();
            return true;
        }
    }
    return false;
}

// Returns 0 with a frame, or 1 when none may be taken now. The frame, the parameters and the marks
// are taken under one lock, so they belong together.
int32_t CLiveMediaStreamPlayer2::DequeueVideoFrame(MediaFrame* frame, ScheduleParams* params,
                                                   VideoDequeueMarks* marks)
{
    bool latched = false;
    {
        std::lock_guard lock(m_streamLock);
        // The fast path lets one video frame out before the cache is ready, once after each
        // ClearCache.
        if (m_cache.empty() || !(m_cacheReady || m_firstFrameFastPath))
            return 1;
        // Delta video frames in front of the first key frame are thrown away and audio is passed
        // over: from delta, audio, delta, key the key frame is taken and the audio stays. If there
        // is no key frame, the video entries are all gone and 1 is returned.
        if (m_waitKeyFrame || m_framePlaybackMode != 0) {
            bool found = false;
            for (size_t i = 0; i < m_cache.size();) {
                MediaFrame& f = m_cache[i];
                if (!IsVideoEntry(f)) {
                    ++i;
                    continue;
                }
                if (!f.info.IsKey()) {
                    m_cacheBytes -= std::min(m_cacheBytes, static_cast<size_t>(std::max(f.info.payloadSize, 0)));
                    // The index is not advanced, because the erase moves the next entry into this
                    // place.
                    m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                *frame = std::move(f);
                // The size is read from the destination, as the cache entry has just been moved
                // from.
                m_cacheBytes -= std::min(m_cacheBytes, static_cast<size_t>(std::max(frame->info.payloadSize, 0)));
                m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
                m_waitKeyFrame = false;
                found = true;
                break;
            }
            if (!found)
                return 1;
        } else {
            auto it = std::find_if(m_cache.begin(), m_cache.end(), IsVideoEntry);
            if (it == m_cache.end())
                return 1;
            *frame = std::move(*it);
            m_cacheBytes -= std::min(m_cacheBytes, static_cast<size_t>(std::max(frame->info.payloadSize, 0)));
            m_cache.erase(it);
        }
        VideoDequeueMarks taken;
        // Handed out once, with the first video frame after the cache was cleared. The worker does
        // the flush itself, so its decoder is not touched from another thread.
        taken.flushDecoder = std::exchange(m_decoderFlushPending, false);
        if (m_firstFrameFastPath) {
            m_firstFrameFastPath = false;
            // Only a frame taken before the cache is ready needs the drain.
            taken.fastPath = !m_cacheReady;
            Debug("dequeue: first frame fast path delivered.");
        }
        if (marks)
            *marks = taken;
        ScheduleParams& p = m_scheduleParams;
        // Ties this frame's time to the present clock time; later frames of both kinds are
        // scheduled against this pair until the next reset.
        if (p.enabled && p.frameBaseNs == kScheduleUnset) {
            p.frameBaseNs = frame->info.timestamp * kNsPerMs;
            p.clockBaseNs = m_clock();
            // With a buffer length of 2000 and a margin of 500, offsets up to 4000 ms are allowed
            // for.
            p.maxOffsetMs = m_maxCacheBufferLength + p.overflowMarginMs + 1500;
            latched = true;
            Debug("video established time base: frame_time=%s (%lld), clock_time=%s (%lld)",
                  TimeText(frame->info.timestamp), static_cast<long long>(frame->info.timestamp),
                  zplay::FormatDuration(p.clockBaseNs / kNsPerMs), static_cast<long long>(p.clockBaseNs / kNsPerMs));
        }
        *params = p;
    }
    // Audio may have been refused for lack of a time base, so it is woken now. This waits until
    // the stream lock is released, because WakeThreads takes the state lock.
    if (latched)
        WakeThreads(false, true);
    return 0;
}

// Has no fast path: audio waits until the cache is ready. The parameters are copied under the same
// lock as the frame is taken, so the two match.
int32_t CLiveMediaStreamPlayer2::DequeueAudioFrame(MediaFrame* frame, ScheduleParams* params)
{
    std::lock_guard lock(m_streamLock);
    if (m_cache.empty() || !m_cacheReady)
        return 1;
    // With time control on, audio must not run ahead of the base set by video. With it off there
    // is no base to wait for.
    if (m_scheduleParams.enabled && m_scheduleParams.frameBaseNs == kScheduleUnset)
        return 1;
    auto it = std::find_if(m_cache.begin(), m_cache.end(), [](const MediaFrame& f) { return !IsVideoEntry(f); });
    if (it == m_cache.end())
        return 1;
    *frame = std::move(*it);
    m_cacheBytes -= std::min(m_cacheBytes, static_cast<size_t>(std::max(frame->info.payloadSize, 0)));
    m_cache.erase(it);
    *params = m_scheduleParams;
    return 0;
}

// Reaches workers idling for frames as well as those waiting in Schedule. As in WakeThreads, the
// workers are called with the state lock released.
void CLiveMediaStreamPlayer2::NotifyScheduleChanged()
{
    std::shared_ptr<CVideoStreamDecoderThread> v;
    std::shared_ptr<CAudioStreamDecoderThread> a;
    {
        std::lock_guard lock(m_stateLock);
        v = m_videoThread;
        a = m_audioThread;
    }
    if (v)
        v->NotifyScheduleChanged();
    if (a)
        a->NotifyScheduleChanged();
}

void CLiveMediaStreamPlayer2::ResetScheduleBase()
{
    {
        std::lock_guard lock(m_streamLock);
        const int64_t now = m_clock();
        // Allows one reset per second, so a run of odd timestamps does not keep restarting the
        // schedule. After a reset at 5.0 s, a call at 5.4 s is ignored and one at 6.0 s is
        // accepted; 0 means no reset has been made yet.
        if (m_lastBaseReset != 0 && now - m_lastBaseReset < 1000 * kNsPerMs)
            return;
        m_lastBaseReset = now;
        ResetScheduleParams("ResetScheduleBase: reset schedule params.");
    }
    NotifyScheduleChanged();
    Debug("reset schedule base: re-latch the time base from the next video frame.");
}

// Without a worker there is nothing to change and the call succeeds; CreateDecoderThreads applies
// the stored priorities when it starts the threads.
bool CLiveMediaStreamPlayer2::ChangeDecoderPriority(bool video, int priority)
{
    if (video)
        return !m_videoThread || m_videoThread->ChangePriority(priority);
    return !m_audioThread || m_audioThread->ChangePriority(priority);
}

// The video worker is itself the transcoder. The pointer returned keeps it alive and is empty
// while no worker exists.
std::shared_ptr<mts::CZFrameTranscodeImpl> CLiveMediaStreamPlayer2::VideoTranscoder()
{
    return m_videoThread;
}

// The template's members are defined in this source file, so both versions are instantiated here
// for other files to link against.
template class CLiveMediaStreamThreadImpl<CLiveMediaStreamPlayer2::CVideoStreamDecoderThread>;
template class CLiveMediaStreamThreadImpl<CLiveMediaStreamPlayer2::CAudioStreamDecoderThread>;

} // namespace zplayer
