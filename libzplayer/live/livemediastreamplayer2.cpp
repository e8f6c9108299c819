/*
 * Plays a live stream from one cache shared by video and audio. The source's frame callbacks
 * append to the cache, drop what overflows and wake two decoder threads. Each thread takes its
 * oldest frame with a copy of the schedule parameters, decodes it, waits until it is due and
 * delivers it. The first video frame taken after a reset ties media time to the steady clock, and
 * audio follows that base. Play, Pause and Stop change the state under m_stateLock and
 * m_streamLock, then send requests to the threads after releasing both. A thread's worker mutex
 * may be taken inside m_streamLock, so no thread may enter the player while holding its own.
 */
#include "live/livemediastreamplayer2.h"

#include "core/config/globalresourcemanager.h"
#include "core/dump/media_stream_connection_interfaces.h"
#include "core/dump/timetext.h"
#include "live/livestreamformat.h"
#include "mediaformats.h"
#include "mediaplayerbase.h"

#include <zcom/result_codes.h>
#include <zplayer/sampleinterfaces.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zplayer {

namespace {

// Marks a time base that is not set yet. Test for it before any arithmetic, because adding to the
// largest int64 would overflow.
constexpr int64_t kNotLatched = std::numeric_limits<int64_t>::max();
std::atomic<uint32_t> g_player2Serial{0};
// Steady-clock time of the last abnormal offset message, shared by all players in the process; 0
// means none was logged yet.
std::atomic<int64_t> g_lastAbnormalOffsetLog{0};

// The steady clock does not jump when the wall clock is set, so due times computed from an earlier
// reading stay valid.
int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Copies the leading bytes of the frame info, so VideoSampleInfo must stay no larger than
// MediaFrameInfo and match the start of its layout.
VideoSampleInfo RecordOf(const MediaFrameInfo& info)
{
    VideoSampleInfo record;
    std::memcpy(&record, &info, sizeof record);
    return record;
}

// The initialiser runs for its side effect: it enters the factory under Live2 during static
// initialisation, so SetStreamPlayerCreator has to work that early.
const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::Live2, &CreateLiveMediaStreamPlayer2);
    return true;
}();

} // namespace

std::shared_ptr<IMediaStreamPlayer> CreateLiveMediaStreamPlayer2(uint32_t ownerInstance, uint32_t)
{
    (void)g_registered;
    // The player has to be owned by a shared_ptr, since StartFromStopped hands shared_from_this()
    // to the decoder threads.
    return std::make_shared<CLiveMediaStreamPlayer2>(ownerInstance);
}

// ------------------------------------------------------------ decoder threads

// Worker part, scheduling part and wake-up flag shared by both threads.
class CLiveMediaStreamPlayer2::CStreamThread : public CWorkerThreadImpl<CStreamThread> {
public:
    // The thread object owns the player while the player owns the thread object. Stop breaks this
    // cycle by moving the thread pointers out of the player.
    CStreamThread(std::shared_ptr<CLiveMediaStreamPlayer2> player, bool video)
        : m_player(std::move(player)), m_log("msp.live", m_player->LoggerId1(), m_player->LoggerId2()), m_video(video)
    {
    }
    virtual ~CStreamThread() = default;

    // A frame may be deliverable. The flag is set under the worker mutex so
    // that a thread which has just failed to take a frame cannot go to sleep
    // past this wake-up.
    void Wake()
    {
        // Callers hold m_streamLock here, which fixes the order: stream lock first, worker mutex
        // second.
        std::lock_guard lock(m_workerMutex);
        m_wakeup = true;
        m_cv.notify_all();
    }
    void ScheduleChanged()
    {
        m_log.Trace("schedule params changed");
        std::lock_guard lock(m_workerMutex);
        // Atomic because the run loops clear it without the worker mutex; it ends a wait in
        // Schedule that was computed from old parameters.
        m_scheduleChanged.exchange(true);
        // Also rouses a thread idling in WaitForWork, so that it tries the cache again under the
        // new parameters.
        m_wakeup = true;
        m_cv.notify_all();
    }

protected:
    // 2 present now, 1 schedule changed, 0 interrupted by a request.
    int Schedule(const ScheduleParams& p, int64_t timestampMs)
    {
        const int64_t t = timestampMs * 1000000;
        // With time control off, or before a video frame has set both bases, there is nothing to
        // wait for and the frame goes out at once.
        if (!p.enabled || p.frameBaseNs == kNotLatched || p.clockBaseNs == kNotLatched)
            return 2;
        // A frame is due as long after the clock base as its timestamp lies after the frame base,
        // less 2 ms. With a frame base of 10000 ms, a frame stamped 10040 is due 38 ms after the
        // clock base.
        int64_t due = p.clockBaseNs + (t - p.frameBaseNs) - 2000000;
        const int64_t now = SteadyNs();
        const int64_t offset = due - now;
        // An offset this large in either direction means that the timestamps jumped. Waiting would
        // freeze the picture or sound, so the frame is presented now.
        if ((offset < 0 ? -offset : offset) >= p.maxOffsetMs * 1000000) {
            if (m_video) {
                // Video sets the base, so video alone resets it; audio just presents the frame.
                // The call comes back to this thread through ScheduleChanged, which locks the
                // worker mutex, so that mutex must not be held here.
                m_player->ResetScheduleBase();
                int64_t last = g_lastAbnormalOffsetLog.load();
                // At most one message an hour for the whole process. The compare-exchange lets one
                // thread win when several get here together.
                if ((last == 0 || now - last > 3600LL * 1000000000LL) &&
                    g_lastAbnormalOffsetLog.compare_exchange_strong(last, now))
                    m_log.Info("Scheduler: abnormal timestamp offset (%lld ms) detected, schedule base is reset.",
                               static_cast<long long>(offset / 1000000));
            }
            m_lastFrameNs = t;
            m_lastDueNs = now;
            return 2;
        }
        if (now >= due) {
            bool paced = false;
            // Video more than 100 ms late is paced instead of released in a burst. This needs an
            // earlier presented frame and a rising timestamp, because the step is derived from the
            // gap between the two.
            if (m_video && m_lastDueNs != kNotLatched && p.overflowMarginMs > 0 && now - due > 100000000 &&
                t > m_lastFrameNs) {
                const double span = static_cast<double>(p.overflowMarginMs) * 1e6;
                const double late = std::min(static_cast<double>(now - due), span);
                // The gap shrinks as lateness grows, down to half of it, since late is capped at
                // span. For a 40 ms gap and a 1000 ms margin, 500 ms late gives about 26.7 ms, and
                // 1000 ms or more gives 20 ms. Playback thus catches up at no more than double
                // speed.
                int64_t step = static_cast<int64_t>(static_cast<double>(t - m_lastFrameNs) * span / (span + late));
                // A long hole in the timestamps must not hold the next picture back for more than
                // a second.
                step = std::min<int64_t>(step, 1000000000);
                const int64_t pacedDue = m_lastDueNs + step;
                // If the paced time has passed as well, the frame is shown at once and the next
                // step starts from now.
                if (pacedDue > now) {
                    due = pacedDue;
                    paced = true;
                }
            }
            if (!paced) {
                m_lastFrameNs = t;
                m_lastDueNs = now;
                return 2;
            }
        }
        std::unique_lock lock(m_workerMutex);
        for (;;) {
            // The thread is already running, so another Run is acknowledged and the wait for this
            // frame goes on.
            if (m_request == WORKER_REQ_RUN) {
                m_log.Trace("scheduler: interrupt by Run request");
                CompleteRequest(0);
            }
            // The request stays pending: the run loop sees it, returns, and Main serves it. The
            // frame in hand is not presented.
            if (m_request != WORKER_REQ_NONE) {
                m_log.Trace("scheduler: interrupt by %s request", WorkerRequestName(m_request));
                return 0;
            }
            // The due time came from parameters that no longer hold. The caller discards this
            // frame, and the flag is cleared before the next one is taken.
            if (m_scheduleChanged.load()) {
                m_log.Trace("scheduler: parameter is changed");
                return 1;
            }
            // Worked out anew after every wake-up, because the condition variable is also notified
            // for new frames and may wake without cause.
            const int64_t left = due - SteadyNs();
            if (left <= 0) {
                m_lastFrameNs = t;
                // Stores the due time, not the current time, so that waking a little late does not
                // add up over a run of paced frames.
                m_lastDueNs = due;
                return 2;
            }
            m_cv.wait_for(lock, std::chrono::nanoseconds(left));
        }
    }

    // Attaches the frame's timing to the sample, using the parameters copied when the frame was
    // taken, so a reset in the meantime does not mix two time bases.
    void Stamp(IQMediaSample* sample, const ScheduleParams& p, int64_t timestampMs)
    {
        const int64_t times[2] = {timestampMs, timestampMs};
        sample->SetValue(25001, times, sizeof times);
        const int64_t sinceBase = p.clockBaseNs == kNotLatched ? 0 : (SteadyNs() - p.clockBaseNs) / 1000000;
        const int64_t lead = p.frameBaseNs == kNotLatched ? 0 : (timestampMs * 1000000 - p.frameBaseNs) / 1000000;
        // Elapsed clock time, elapsed media time and their difference, in milliseconds. A frame 40
        // ms after the frame base, stamped 38 ms after the clock base, gives 38, 40 and 2; a
        // positive difference means the frame is ahead.
        const int64_t values[3] = {sinceBase, lead, lead - sinceBase};
        sample->SetValue(25002, values, sizeof values);
    }

    // Waits for a request or a wake-up; true when a frame may be taken.
    // Serves a Run request; false for Pause, Stop or Init (left pending).
    bool WaitForWork()
    {
        std::unique_lock lock(m_workerMutex);
        for (;;) {
            // Requests are looked at before the wake-up flag, so Pause and Stop take precedence
            // over waiting frames.
            m_cv.wait(lock, [this] { return m_request != WORKER_REQ_NONE || m_wakeup; });
            if (m_request == WORKER_REQ_RUN) {
                m_log.Trace(m_video ? "vthd (run): handle Run req." : "athd: handle Run req.");
                CompleteRequest(0);
                continue;
            }
            if (m_request != WORKER_REQ_NONE) {
                m_log.Trace(m_video ? "vthd (run): handle %s req." : "athd: handle %s req.",
                            WorkerRequestName(m_request));
                return false;
            }
            // Cleared under the mutex before the cache is searched. A Wake during the search sets
            // it again, which costs at most one empty pass and loses no frame.
            m_wakeup = false;
            return true;
        }
    }
    // Asked between frames, so that Pause or Stop does not have to wait until the whole cache has
    // been played.
    bool RequestPending()
    {
        std::lock_guard lock(m_workerMutex);
        return m_request != WORKER_REQ_NONE;
    }

    // Must stay declared ahead of m_log, whose initialiser reads the logger ids through it.
    std::shared_ptr<CLiveMediaStreamPlayer2> m_player;
    CLogger2 m_log;
    const bool m_video;
    int32_t m_mode = 0;
    int64_t m_startTime = 0;
    // Guarded by m_workerMutex. It remembers a wake-up that arrives while the thread is busy.
    bool m_wakeup = false;
    std::atomic<bool> m_scheduleChanged{false};
    // Media time of the last scheduled frame, and below it the time it was due. Schedule sets both
    // together and is alone in using them, so they need no lock.
    int64_t m_lastFrameNs = kNotLatched;
    int64_t m_lastDueNs = kNotLatched;

public:
    // Thread main shared by both threads; RunLoop and the decoder are theirs.
    void Main()
    {
        {
            // First phase: nothing but Init is accepted, and every other request is answered with
            // a failure until it arrives.
            std::unique_lock lock(m_workerMutex);
            for (;;) {
                m_cv.wait(lock, [this] { return m_request != WORKER_REQ_NONE; });
                if (m_request == WORKER_REQ_INIT)
                    break;
                CompleteRequest(ZCOM_E_FAIL);
            }
            m_mode = 0;
            m_startTime = 0;
            // Init must not take a player lock in here, because StartFromStopped sends it while
            // holding both.
            Uninit();
            CompleteRequest(0);
        }
        for (;;) {
            std::unique_lock lock(m_workerMutex);
            m_cv.wait(lock, [this] { return m_request != WORKER_REQ_NONE; });
            switch (m_request) {
            case WORKER_REQ_RUN:
                m_mode = 1;
                // The argument belongs to the pending request, so it is read before the request is
                // completed.
                m_startTime = RequestInt64();
                CompleteRequest(0);
                // RunLoop locks the worker mutex itself and calls into the player, which takes
                // m_streamLock; keeping the mutex would reverse the lock order. It returns with
                // the next request still pending, and the loop serves that one.
                lock.unlock();
                RunLoop();
                break;
            case WORKER_REQ_PAUSE:
                m_mode = 2;
                CompleteRequest(0);
                // Audio has no pause loop: it goes back to the wait above, where a repeated Pause
                // is simply answered again.
                if (!m_video) {
                    m_log.Debug("athd: enters paused status.");
                    break;
                }
                lock.unlock();
                PauseLoop();
                break;
            case WORKER_REQ_STOP:
                m_mode = 0;
                m_log.Debug(m_video ? "vthd: enters stop status." : "athd: enters stop status.");
                // The decoder is torn down on the thread that used it, before the stop is reported
                // and the thread ends.
                Uninit();
                m_cv.notify_all();
                CompleteRequest(0);
                return;
            case WORKER_REQ_INIT:
                // Init is valid once per thread; a later start creates new thread objects.
                CompleteRequest(ZCOM_E_FAIL);
                break;
            default:
                CompleteRequest(ZCOM_E_NOTIMPL);
                break;
            }
        }
    }

protected:
    virtual void RunLoop() = 0;
    virtual void Uninit() = 0;

    // Holds the video thread until something other than Pause arrives. That request is left
    // pending for Main to carry out.
    void PauseLoop()
    {
        m_log.Trace("vthd: enters pause loop.");
        for (;;) {
            std::unique_lock lock(m_workerMutex);
            m_cv.wait(lock, [this] { return m_request != WORKER_REQ_NONE; });
            if (m_request == WORKER_REQ_PAUSE) {
                m_log.Trace("vthd (pause): handle Pause req.");
                CompleteRequest(0);
                continue;
            }
            m_log.Trace("vthd (pause): handle %s req.", WorkerRequestName(m_request));
            return;
        }
    }
};

// Takes video frames from the player's cache, decodes them and presents them on schedule. The
// decoder is used on this thread alone, so it needs no lock.
class CLiveMediaStreamPlayer2::CVideoStreamDecoderThread : public CStreamThread,
                                                           public std::enable_shared_from_this<CVideoStreamDecoderThread> {
public:
    explicit CVideoStreamDecoderThread(std::shared_ptr<CLiveMediaStreamPlayer2> player)
        : CStreamThread(std::move(player), true)
    {
    }

private:
    void Uninit() override { m_decoder.Uninit(); }

    void RunLoop() override
    {
        while (WaitForWork()) {
            // Take and present every frame the cache hands out.
            while (!RequestPending()) {
                // Must come before the dequeue. A change made after the parameters were copied
                // then still interrupts Schedule; clearing the flag later could lose it.
                m_scheduleChanged.exchange(false);
                MediaFrame frame;
                ScheduleParams params;
                // Nothing can be taken now, because the cache is empty, still filling or has no
                // usable video frame; wait for the next wake-up.
                if (m_player->DequeueVideoFrame(&frame, &params) != 0)
                    break;
                // Taken before decoding, since DecodeVideo receives the frame through a writable
                // pointer.
                const VideoSampleInfo record = RecordOf(frame.info);
                zcom::ComPtr<IQMediaSample> sample;
                // Decoding comes before the wait, so its duration is covered by the time left
                // until the frame is due. A frame that is then not shown has still passed through
                // the decoder, which later frames may depend on.
                const ZRESULT rc = m_player->DecodeVideo(&m_decoder, &frame, &record, sample.Put());
                const int when = Schedule(params, frame.info.timestamp);
                // The sample is dropped if decoding failed, if it produced no picture, or if the
                // wait ended through a request or a schedule change.
                if (rc == 0 && when == 2 && sample) {
                    Stamp(sample.Get(), params, frame.info.timestamp);
                    m_player->DeliverVideoSample(sample.Get());
                }
            }
        }
    }

    ffmpeg::VideoDecoderContext m_decoder;
};

// Runs the same loop as the video thread for audio frames. It follows the time base but does not
// set or reset it, and late audio is presented at once without pacing.
class CLiveMediaStreamPlayer2::CAudioStreamDecoderThread : public CStreamThread,
                                                           public std::enable_shared_from_this<CAudioStreamDecoderThread> {
public:
    explicit CAudioStreamDecoderThread(std::shared_ptr<CLiveMediaStreamPlayer2> player)
        : CStreamThread(std::move(player), false)
    {
    }

private:
    void Uninit() override { m_decoder.Uninit(); }

    void RunLoop() override
    {
        m_log.Trace("athd: enters run loops.");
        while (WaitForWork()) {
            while (!RequestPending()) {
                m_scheduleChanged.exchange(false);
                MediaFrame frame;
                ScheduleParams params;
                // Under time control this also fails until video has set the time base;
                // DequeueVideoFrame wakes this thread when that happens.
                if (m_player->DequeueAudioFrame(&frame, &params) != 0)
                    break;
                zcom::ComPtr<IQMediaSample> sample;
                const ZRESULT rc = m_player->DecodeAudio(&m_decoder, &frame, sample.Put());
                const int when = Schedule(params, frame.info.timestamp);
                if (rc == 0 && when == 2 && sample) {
                    Stamp(sample.Get(), params, frame.info.timestamp);
                    m_player->DeliverAudioSample(sample.Get());
                }
            }
        }
    }

    ffmpeg::AudioDecoderContext m_decoder;
};

// ------------------------------------------------------------ player

CLiveMediaStreamPlayer2::CLiveMediaStreamPlayer2(uint32_t ownerInstance)
    : CLiveMediaStreamPlayerBase("msp.live", ownerInstance, ++g_player2Serial)
{
    // Clears padding and unused bytes as well, because SetMediaSource compares the whole structure
    // with memcmp.
    std::memset(&m_sourceInfo, 0, sizeof m_sourceInfo);
    m_sourceInfo.type = 201;
    m_dumpFrames = CGlobalResourceManager::GetInstance()->GetIntValue("live.dump_frame", 0) != 0;
    // Room for 256 entries up front spares the frame callbacks from regrowing the vector while it
    // fills.
    m_cache.reserve(256);
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

// Runs after the decoder thread objects are gone, since each of them owns a reference to the
// player. A started player therefore has to be stopped before it can be destroyed.
CLiveMediaStreamPlayer2::~CLiveMediaStreamPlayer2()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
    m_cache.clear();
}

// Returns a counted copy, so the source outlives the call even if Stop releases m_source right
// afterwards.
std::shared_ptr<CLiveMediaSourceStreamEx> CLiveMediaStreamPlayer2::GetSource()
{
    std::lock_guard lock(m_stateLock);
    return m_source;
}

size_t CLiveMediaStreamPlayer2::CacheEntryCount()
{
    std::lock_guard lock(m_streamLock);
    return m_cache.size();
}

ZRESULT CLiveMediaStreamPlayer2::SetMediaSource(const void* info, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    Trace("SetMediaSource(0x%p, %zu)", info, static_cast<size_t>(size));
    // Comes first because the comparison and the copy below read a full structure from info.
    const int32_t rc = ValidateLiveMediaSourceInfo(info, static_cast<size_t>(size));
    if (rc < 0) {
        Error("SetMediaSource: return 0x%08x cuz media source info is invalid.", static_cast<uint32_t>(rc));
        return rc;
    }
    // Tested before the play state, so setting the same source again is harmless during playback
    // and not an error.
    if (std::memcmp(info, &m_sourceInfo, sizeof m_sourceInfo) == 0) {
        Trace("SetMediaSource: return S_FALSE cuz source is unchanged.");
        return ZCOM_S_FALSE;
    }
    // A running source was given its own settings at start, so the stored ones may be replaced in
    // the stopped state only.
    if (m_playState != 0) {
        Error("SetMediaSource: return E_FAIL cuz status is not stopped.");
        return ZCOM_E_FAIL;
    }
    std::memcpy(&m_sourceInfo, info, sizeof m_sourceInfo);
    m_timeToText = zplay::GetTimeFormatter(m_sourceInfo.type);
    Debug("SetMediaSource: set source to %d %s:%u ch %s stream %u", m_sourceInfo.type, m_sourceInfo.host,
          static_cast<unsigned>(m_sourceInfo.port), m_sourceInfo.channelId, static_cast<unsigned>(m_sourceInfo.streamId));
    return ZCOM_S_OK;
}

// A null buffer asks for the size. Otherwise *size is the capacity on entry and the bytes written
// on return; if the capacity is too small, *size is left as it was.
ZRESULT CLiveMediaStreamPlayer2::CopyMediaSource(char* buffer, uint64_t* size)
{
    std::lock_guard lock(m_stateLock);
    if (!size)
        return ZCOM_E_POINTER;
    if (!buffer) {
        *size = sizeof m_sourceInfo;
        return ZCOM_S_OK;
    }
    if (*size < sizeof m_sourceInfo)
        return ZCOM_E_BUFFER_TOO_SMALL;
    std::memcpy(buffer, &m_sourceInfo, sizeof m_sourceInfo);
    *size = sizeof m_sourceInfo;
    return ZCOM_S_OK;
}

// Forgets the time base, so the next video frame taken sets a new one. The caller holds
// m_streamLock, and calls NotifyScheduleChanged too if a thread may be waiting on the old values.
void CLiveMediaStreamPlayer2::ResetScheduleParams(const char* reason)
{
    m_scheduleParams = ScheduleParams{};
    // The defaults would lose the user's time control setting, so it is put back from its own
    // member.
    m_scheduleParams.enabled = m_timeControlEnabled;
    m_overflowCount = 0;
    Debug("%s: reset schedule params.", reason);
}

// Returns the cache to its state before the first frame: it must fill again, and begin with a key
// frame. The caller holds m_streamLock. The schedule is not touched, so callers reset that
// themselves.
void CLiveMediaStreamPlayer2::ClearCache()
{
    m_cacheReady = false;
    // Lets one video frame through before the cache has filled, so that a picture appears early.
    m_firstFrameFastPath = true;
    m_waitKeyFrame = true;
    m_cache.clear();
    m_cacheBytes = 0;
}

// The caller holds m_streamLock, which guards the thread pointer; it is null while the player is
// stopped.
void CLiveMediaStreamPlayer2::WakeVideo()
{
    if (m_videoThread)
        m_videoThread->Wake();
}

void CLiveMediaStreamPlayer2::WakeAudio()
{
    if (m_audioThread)
        m_audioThread->Wake();
}

// Ends waits that were computed from the old time base. The caller holds m_streamLock.
void CLiveMediaStreamPlayer2::NotifyScheduleChanged()
{
    if (m_videoThread)
        m_videoThread->ScheduleChanged();
    if (m_audioThread)
        m_audioThread->ScheduleChanged();
}

// Called by the video thread when a frame's timestamp is far off the schedule. It takes
// m_streamLock, so the caller must not hold it.
void CLiveMediaStreamPlayer2::ResetScheduleBase()
{
    {
        std::lock_guard lock(m_streamLock);
        const int64_t now = SteadyNs();
        // At most one reset a second, so a run of bad timestamps does not keep interrupting both
        // threads. Zero means there was no reset yet.
        if (m_lastBaseReset != 0 && now - m_lastBaseReset < 1000000000LL)
            return;
        m_lastBaseReset = now;
        ResetScheduleParams("ResetScheduleBase");
        NotifyScheduleChanged();
    }
    Debug("reset schedule base: re-latch the time base from the next video frame.");
}

// Builds both threads and the source under the locks, then starts them after releasing the locks.
// Each object is stored in its member before it is started, so that Stop can clean up after a
// failure halfway.
ZRESULT CLiveMediaStreamPlayer2::StartFromStopped(bool play, int64_t start)
{
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    std::shared_ptr<CLiveMediaSourceStreamEx> source;
    ZRESULT rc = 0;
    {
        std::scoped_lock locks(m_stateLock, m_streamLock);
        // Checked again because Play and Pause released the locks before calling; another call may
        // have started the player since.
        if (m_playState == 0) {
            rc = ValidateLiveMediaSourceInfo(&m_sourceInfo, sizeof m_sourceInfo) < 0 ? ZCOM_E_FAIL : 0;
            if (rc == 0) {
                video = std::make_shared<CVideoStreamDecoderThread>(shared_from_this());
                m_videoThread = video;
                // The lambda keeps the thread object alive for as long as Main runs, even after
                // the player has dropped its pointer.
                rc = video->StartThread(fmt::format("dec live video ({}:{})", LoggerId1(), LoggerId2()),
                                        m_videoDecodePriority, [video] { video->Main(); });
                // Sent with both player locks held. That works because Main handles Init without
                // calling back into the player.
                if (rc >= 0)
                    rc = video->SendRequest(WORKER_REQ_INIT);
            }
            if (rc >= 0) {
                audio = std::make_shared<CAudioStreamDecoderThread>(shared_from_this());
                m_audioThread = audio;
                rc = audio->StartThread(fmt::format("dec live audio ({}:{})", LoggerId1(), LoggerId2()),
                                        m_audioDecodePriority, [audio] { audio->Main(); });
                if (rc >= 0)
                    rc = audio->SendRequest(WORKER_REQ_INIT);
            }
            if (rc >= 0) {
                if (play) {
                    Debug("Play: set start time to %lld", static_cast<long long>(start));
                    m_startTime = start;
                }
                source = std::make_shared<CLiveMediaSourceStreamEx>();
                source->SetEvent(this);
                // The timeouts and the retry interval are at least one second: a setting of 200
                // becomes 1000.
                source->connectTimeoutMs = m_connectTimeoutMs < 1000 ? 1000 : m_connectTimeoutMs;
                source->streamTimeoutMs = m_streamTimeoutMs < 1000 ? 1000 : m_streamTimeoutMs;
                source->maxRetryCount = m_maxRetryCount;
                source->retryIntervalMs = m_retryIntervalMs < 1000 ? 1000 : m_retryIntervalMs;
                // The seek-back setting is limited to 0 to 3000 ms, so 5000 asks the source for
                // 3000.
                source->bufferMs = std::clamp(m_maxSeekbackTime, 0, 3000);
                source->EnableAudio(m_audioEnabled[0]);
                rc = source->SetMediaSource(&m_sourceInfo, sizeof m_sourceInfo);
                // A positive result is a success code too; it is folded into 0 because the code
                // below tests for exactly 0.
                if (rc > 0)
                    rc = 0;
                m_source = source;
            }
            if (rc >= 0) {
                rc = 0;
                // Set before the source is opened, because the frame callbacks discard everything
                // while the state is 0. StartTimers needs it as well and does nothing in the
                // stopped state.
                m_playState = play ? 1 : 2;
                StartTimers();
                ResetScheduleParams(play ? "Play" : "Pause");
            }
        }
    }
    // The source is set only if this call did the starting. The requests go out without the locks,
    // because a running thread needs m_streamLock to take frames.
    if (rc == 0 && source) {
        const int32_t request = play ? WORKER_REQ_RUN : WORKER_REQ_PAUSE;
        video->SendRequest(request, &start, play ? 8 : 0);
        audio->SendRequest(request, &start, play ? 8 : 0);
        // Opened last, when both threads have been told whether to run or pause.
        source->OpenMediaSource();
        Debug(play ? "Play: (Stopped => Playing). return 0x%08x." : "Pause: (Stopped => Paused). return 0x%08x.", 0u);
        return 0;
    }
    if (rc == 0)
        return play ? Play(start) : Pause(); // the state changed meanwhile
    Error(play ? "Play: (Stopped => Playing). failed to Play: 0x%08x, Go stop now."
               : "Pause: (Stopped => Paused). failed to Pause: 0x%08x, Go stop now.",
          static_cast<uint32_t>(rc));
    // Takes both locks itself, so it is called after they are released; it joins whatever was
    // started.
    Stop();
    return rc;
}

ZRESULT CLiveMediaStreamPlayer2::Play(int64_t start)
{
    Debug("Play(%lld)", static_cast<long long>(start));
    // Zero or a negative start means now on the steady clock.
    if (start <= 0)
        start = SteadyNs();
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        std::scoped_lock locks(m_stateLock, m_streamLock);
        if (m_playState == 1) {
            Debug("Play: return S_FALSE cuz already in playing status.");
            return ZCOM_S_FALSE;
        }
        if (m_playState == 2) {
            // The clock ran on during the pause. A new base keeps the cached frames from all
            // counting as late.
            ResetScheduleParams("Play");
            Debug("Play: set start time to %lld", static_cast<long long>(start));
            m_startTime = start;
            m_playState = 1;
            video = m_videoThread;
            audio = m_audioThread;
        }
    }
    // Neither thread exists, so the player is stopped and has to be built up first.
    if (!video && !audio)
        return StartFromStopped(true, start);
    // Sent after the locks are released, since the thread may be waiting for m_streamLock and
    // could not get to the request.
    if (video)
        video->SendRequest(WORKER_REQ_RUN, &start, 8);
    if (audio)
        audio->SendRequest(WORKER_REQ_RUN, &start, 8);
    Debug("Play: (Paused => Playing) return S_OK.");
    return ZCOM_S_OK;
}

// Pausing a stopped player opens the source as well: frames are then cached but not decoded until
// Play.
ZRESULT CLiveMediaStreamPlayer2::Pause()
{
    Debug("Pause()");
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        std::scoped_lock locks(m_stateLock, m_streamLock);
        if (m_playState == 2) {
            Debug("Pause: return S_FALSE cuz already in paused status.");
            return ZCOM_S_FALSE;
        }
        if (m_playState == 1) {
            // Changed before the threads are told, so the frame callbacks switch at once to
            // keeping just a recent stretch of the cache.
            m_playState = 2;
            ResetScheduleParams("Pause");
            video = m_videoThread;
            audio = m_audioThread;
        }
    }
    if (!video && !audio)
        return StartFromStopped(false, 0);
    if (video)
        video->SendRequest(WORKER_REQ_PAUSE);
    if (audio)
        audio->SendRequest(WORKER_REQ_PAUSE);
    Debug("Pause: (Playing => Pause) return S_OK.");
    return ZCOM_S_OK;
}

// May be repeated: a second call finds the pointers empty and just clears the state again. The
// caller must hold neither player lock, since the waits below depend on threads that need them.
ZRESULT CLiveMediaStreamPlayer2::Stop()
{
    std::shared_ptr<CLiveMediaSourceStreamEx> source;
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        std::scoped_lock locks(m_stateLock, m_streamLock);
        Debug("Stop()");
        m_playState = 0;
        // Moved out under the locks and shut down outside them. A frame callback or decoder thread
        // may be waiting for m_streamLock and must get it in order to finish.
        source = std::move(m_source);
        video = std::move(m_videoThread);
        audio = std::move(m_audioThread);
        // A handler that has already expired is not stopped by cancel; it sees the play state 0
        // under m_stateLock and gives up.
        if (m_frameRateTimer)
            m_frameRateTimer->cancel();
        if (m_byteRateTimer)
            m_byteRateTimer->cancel();
        ResetStatistics();
        ClearCache();
        ResetScheduleParams("Stop");
    }
    if (source) {
        source->AbortMediaSource();
        // Waits for a frame call in progress, so none reaches this player
        // after Stop has returned.
        source->SetEvent(nullptr);
    }
    if (video) {
        FireVideoDecoderReset();
        video->PostStopAndJoin();
    }
    if (audio)
        audio->PostStopAndJoin();
    return ZCOM_S_OK;
}

// Drops the cached frames but keeps the play state. A frame waiting for its time is discarded too,
// because the notification ends its wait. Delivery starts again with a key frame.
ZRESULT CLiveMediaStreamPlayer2::Flush()
{
    Debug("Flush");
    std::scoped_lock locks(m_stateLock, m_streamLock);
    ClearCache();
    ResetScheduleParams("Flush");
    NotifyScheduleChanged();
    return ZCOM_S_OK;
}

ZRESULT CLiveMediaStreamPlayer2::EnableTimeControl(bool enable, int64_t reserved)
{
    Debug("EnableTimeControl(%d, %lld)", enable ? 1 : 0, static_cast<long long>(reserved));
    std::scoped_lock locks(m_stateLock, m_streamLock);
    if (enable == m_timeControlEnabled) {
        Debug("EnableTimeControl: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_timeControlEnabled = enable;
    m_scheduleParams.enabled = enable;
    // When paused or stopped there is no running schedule to renew; Play resets the parameters in
    // any case.
    if (m_playState == 1) {
        ResetScheduleParams("EnableTimeControl");
        NotifyScheduleChanged();
    }
    return ZCOM_S_OK;
}

// Chooses between all frames and key frames; the time is just logged. The choice takes effect in
// DequeueVideoFrame, which discards other video frames in key mode.
ZRESULT CLiveMediaStreamPlayer2::SetFramePlaybackMode(uint32_t mode, int64_t time)
{
    Debug("SetFramePlaybackMode(%s, %lld)", mode ? "key" : "all", static_cast<long long>(time));
    std::scoped_lock locks(m_stateLock, m_streamLock);
    // Any nonzero mode means key frames, so going from 1 to 3 is no change.
    if ((m_framePlaybackMode != 0) == (mode != 0)) {
        Debug("SetFramePlaybackMode: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_framePlaybackMode = mode ? 1u : 0u;
    if (m_playState == 1) {
        ResetScheduleParams("SetFramePlaybackMode");
        NotifyScheduleChanged();
    }
    return ZCOM_S_OK;
}

ZRESULT CLiveMediaStreamPlayer2::SetValue(int32_t id, const void* data, uint64_t size)
{
    ZRESULT rc;
    switch (id) {
    case 5: {
        if (!data || size == 0) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        const char* text = static_cast<const char*>(data);
        // The input need not be terminated. The length stops one short of the field, which leaves
        // room for the final zero.
        const size_t length = strnlen(text, std::min<uint64_t>(size, sizeof m_sourceInfo.authToken - 1));
        // Logs the length alone, so the token itself does not reach the log.
        Debug("set_auth_token(length=%u)", static_cast<unsigned>(length));
        std::shared_ptr<CLiveMediaSourceStreamEx> source;
        {
            std::scoped_lock locks(m_stateLock, m_streamLock);
            if (strnlen(m_sourceInfo.authToken, sizeof m_sourceInfo.authToken) == length &&
                std::memcmp(m_sourceInfo.authToken, text, length) == 0)
                return ZCOM_S_FALSE;
            // Clears the rest of a longer old token. SetMediaSource compares every byte, so
            // leftovers would make equal sources look different.
            std::memset(m_sourceInfo.authToken, 0, sizeof m_sourceInfo.authToken);
            std::memcpy(m_sourceInfo.authToken, text, length);
            source = m_source;
        }
        // Outside the player's locks: the source reports status to this
        // player while holding none of its own.
        if (source)
            source->UpdateAuthToken(m_sourceInfo.authToken);
        return ZCOM_S_OK;
    }
    case 20011:
    case 20012: {
        if (!data || size < 4) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        int32_t priority;
        std::memcpy(&priority, data, 4);
        std::lock_guard lock(m_stateLock);
        Debug(id == 20011 ? "set_video_decode_thread_priority(%d)" : "set_audio_decode_thread_priority(%d)", priority);
        std::atomic<int32_t>& current = id == 20011 ? m_videoDecodePriority : m_audioDecodePriority;
        if (priority == current)
            return ZCOM_S_OK;
        CStreamThread* thread = id == 20011 ? static_cast<CStreamThread*>(m_videoThread.get())
                                            : static_cast<CStreamThread*>(m_audioThread.get());
        // A running thread is changed first and the value stored only if that worked. Without a
        // thread it is just stored, and StartFromStopped applies it.
        if (thread && thread->HasThread() && !thread->SetThreadPriority(priority)) {
            rc = ZCOM_E_FAILED;
            break;
        }
        current = priority;
        return ZCOM_S_OK;
    }
    case 20102: {
        if (!data || size < 4) {
            rc = ZCOM_E_INVALIDARG;
            break;
        }
        uint32_t mode;
        std::memcpy(&mode, data, 4);
        return SetFramePlaybackMode(mode, 0);
    }
    default:
        return CLiveMediaStreamPlayerBase::SetValue(id, data, size);
    }
    Error("SetValue (%d): return 0x%08x cuz failed.", id, static_cast<uint32_t>(rc));
    return rc;
}

ZRESULT CLiveMediaStreamPlayer2::GetValue(int32_t id, void* data, uint64_t size)
{
    if (id == 5) {
        // The whole 512-byte field is copied whatever the token's length, so a smaller buffer is
        // refused.
        if (!data || size < 512)
            return ZCOM_E_INVALIDARG;
        std::lock_guard lock(m_stateLock);
        std::memcpy(data, m_sourceInfo.authToken, 512);
        static_cast<char*>(data)[511] = 0;
        return ZCOM_S_OK;
    }
    if (id == 40009) {
        if (!data || size < 4)
            return ZCOM_E_INVALIDARG;
        const uint32_t gop = 0; // no transcoded group of pictures without transcoding
        std::memcpy(data, &gop, 4);
        return ZCOM_S_OK;
    }
    return CLiveMediaStreamPlayerBase::GetValue(id, data, size);
}

void CLiveMediaStreamPlayer2::OnStatusChanged(IMediaSourceStream* source, uint32_t status, int32_t code)
{
    // Flush locks m_stateLock itself, so it has to run before the lock below is taken.
    if (status == LIVE_STATUS_ERROR || status == LIVE_STATUS_DISCONNECTED)
        Flush(); // no stale frame is shown after the source reconnects
    std::lock_guard lock(m_stateLock);
    Debug("status changed (%s => %s, 0x%08x)", LiveStreamStatusName(m_streamStatus), LiveStreamStatusName(status),
          static_cast<uint32_t>(code));
    m_streamStatus = status;
    m_lastStatusCode = code;
    // Without a source the previous response and return code are kept.
    if (source) {
        std::lock_guard records(m_recordLock);
        std::memcpy(&m_responseStatus, source->GetResponseStatus(), sizeof m_responseStatus);
        m_serverReturnCode = source->GetServerReturnCode();
    }
    std::lock_guard events(m_eventLock);
    m_event->OnStatusChanged(this, static_cast<int32_t>(status), code);
}

// Appends in order of arrival, which the span and overflow calculations rely on. If the frame
// cannot be stored, the cache stays unchanged and the frame is lost. The caller holds
// m_streamLock.
bool CLiveMediaStreamPlayer2::CacheFrame(const MediaFrameInfo& info, const uint8_t* payload)
{
    MediaFrame frame;
    if (frame.Assign(info, payload) != 0)
        return false;
    m_cache.push_back(std::move(frame));
    // m_cacheBytes must equal the payload sizes of all entries, so every removal subtracts its
    // share.
    m_cacheBytes += static_cast<uint32_t>(info.payloadSize);
    return true;
}

// Removes the entries before this position and keeps the one at index. It goes by position, not
// timestamp; an index equal to the size empties the cache.
void CLiveMediaStreamPlayer2::EraseOlderThan(size_t index)
{
    for (size_t i = 0; i < index; ++i)
        m_cacheBytes -= static_cast<uint32_t>(m_cache[i].info.payloadSize);
    m_cache.erase(m_cache.begin(), m_cache.begin() + static_cast<std::ptrdiff_t>(index));
}

// Hard limit on entries and bytes, whatever the timestamps say. The counts are added to the
// caller's, so frames already dropped by the overflow check are not lost from the report.
void CLiveMediaStreamPlayer2::EnforceCacheLimits(uint32_t* video, uint32_t* audio)
{
    if (m_cache.size() <= kCacheEntryLimit && m_cacheBytes <= kCacheByteLimit)
        return;
    // Cut the oldest entries until both limits hold, then on to the next
    // video key frame so that decoding resumes cleanly.
    size_t cut = 0;
    uint64_t bytes = m_cacheBytes;
    while (cut < m_cache.size() && (m_cache.size() - cut > kCacheEntryLimit || bytes > kCacheByteLimit)) {
        bytes -= static_cast<uint32_t>(m_cache[cut].info.payloadSize);
        ++cut;
    }
    // If the limits hold from entry 5 but the next video key frame is entry 12, then 0 to 11 go
    // and 12 becomes the front. With no key frame left, the cache is emptied.
    while (cut < m_cache.size() && !(m_cache[cut].info.kind == MEDIA_KIND_VIDEO && m_cache[cut].info.IsKey()))
        ++cut;
    for (size_t i = 0; i < cut; ++i)
        ++(m_cache[i].info.kind == MEDIA_KIND_VIDEO ? *video : *audio);
    EraseOlderThan(cut);
    // The frames that follow depend on dropped ones, so video waits for a new key frame.
    if (m_cache.empty())
        m_waitKeyFrame = true;
    Warn("rec v: cache limit reached, drop v/a %u/%u, %zu entries left", *video, *audio, m_cache.size());
    // After a gap the remaining frames would be due too late by the length dropped, so a new base
    // is needed.
    ResetScheduleParams("CacheLimit");
    NotifyScheduleChanged();
}

// Called by the source for each video frame. Parsing needs no lock; caching, trimming and waking
// happen under both locks, and drop reports go out after they are released.
int32_t CLiveMediaStreamPlayer2::OnVideoFrame(IMediaSourceStream*, const uint8_t* header, const uint8_t* payload)
{
    const wendix::FrameHeader h = ReadFrameHeader(header);
    if (m_dumpFrames)
        Info("rec v: %s", FormatMediaFrameHeader(m_sourceInfo.type, h));
    MediaFrameInfo info;
    if (!ParseCodedFrameInfo(h, payload, &info))
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    // A cheap early exit without the locks. It is repeated under them below, because Stop may come
    // in between.
    if (m_playState == 0)
        return 0;
    uint32_t droppedVideo = 0, droppedAudio = 0;
    int64_t droppedSpan = 0;
    size_t droppedLeft = 0;
    {
        std::scoped_lock locks(m_stateLock, m_streamLock);
        if (m_playState == 0)
            return 0;
        // Counted before any filter, so the statistics include frames that are not cached.
        CountFrame(true, info);
        if (!m_videoEnabled)
            return 0;
        // After a reset, other frames are useless until a key frame has arrived, since they cannot
        // be decoded on their own.
        const bool key = info.IsKey();
        if (key)
            m_waitKeyFrame = false;
        else if (m_waitKeyFrame)
            return 0;
        if (!CacheFrame(info, payload))
            return 0;
        const int64_t newest = info.timestamp;
        // Media time from the oldest entry, video or audio, to this frame.
        const int64_t span = newest - m_cache.front().info.timestamp;
        const int64_t target = m_maxCacheBufferLength;
        if (m_playState == 2) {
            m_cacheReady = span >= target;
            if (span >= target) {
                // Searches backwards for the newest key frame older than the target length. With a
                // target of 500 ms, the newest frame at 10000 and key frames at 8000, 9000 and
                // 9800, everything before 9000 goes. Playback can then resume from a decodable
                // point.
                for (size_t i = m_cache.size(); i-- > 0;) {
                    const MediaFrameInfo& e = m_cache[i].info;
                    if (e.kind == MEDIA_KIND_VIDEO && e.IsKey() && e.timestamp < newest - target) {
                        if (i > 0) {
                            EraseOlderThan(i);
                            Trace("rec v (paused): drop to nearest ext key frame: %zu, %lld ms", m_cache.size(),
                                  static_cast<long long>(newest - m_cache.front().info.timestamp));
                        }
                        break;
                    }
                }
            }
        } else if (!m_cacheReady) {
            if (span < target) {
                // The first key frame is worth decoding at once; the frames after it wait until
                // the cache has filled.
                if (m_firstFrameFastPath && key)
                    WakeVideo();
                Trace("rec v (playing): caching: %zu : %lld ms", m_cache.size(), static_cast<long long>(span));
            } else {
                m_cacheReady = true;
                Debug("rec v (playing): cache ready: %zu %lld ms", m_cache.size(), static_cast<long long>(span));
                WakeVideo();
                WakeAudio();
            }
        } else {
            // One frame within target plus margin clears the count, so short bursts are tolerated.
            // With a limit of 5, the sixth frame in a row beyond it starts the trimming.
            if (span < target + m_scheduleParams.overflowMarginMs) {
                m_overflowCount = 0;
            } else if (++m_overflowCount > static_cast<uint32_t>(m_scheduleParams.overflowLimit)) {
                Trace("rec v (playing): buffer full(%u/%u): sample cnt: %zu, duration: %lld, max: %lld, jitter: %lld",
                      m_overflowCount, static_cast<uint32_t>(m_scheduleParams.overflowLimit), m_cache.size(),
                      static_cast<long long>(span), static_cast<long long>(target + m_scheduleParams.overflowMarginMs),
                      static_cast<long long>(m_scheduleParams.jitterMs));
                // Keeps at least the target length, or the measured jitter if that is longer.
                const int64_t cut = newest - std::max(target, m_scheduleParams.jitterMs);
                uint32_t v = 0, a = 0;
                size_t keyIndex = SIZE_MAX;
                // Finds the last key frame before the cut. Trimming stops there and not at the cut
                // itself, so that the remaining frames can be decoded.
                for (size_t i = 0; i < m_cache.size() && m_cache[i].info.timestamp < cut; ++i) {
                    const MediaFrameInfo& e = m_cache[i].info;
                    if (e.kind == MEDIA_KIND_VIDEO) {
                        ++v;
                        if (e.IsKey())
                            keyIndex = i;
                    } else {
                        ++a;
                    }
                }
                // With no such key frame, or with it already at the front, nothing can be dropped
                // without breaking decoding.
                if (keyIndex != SIZE_MAX && keyIndex > 0) {
                    // Count only what lies before the key frame we keep.
                    v = a = 0;
                    for (size_t i = 0; i < keyIndex; ++i)
                        ++(m_cache[i].info.kind == MEDIA_KIND_VIDEO ? v : a);
                    EraseOlderThan(keyIndex);
                    droppedVideo = v;
                    droppedAudio = a;
                    droppedLeft = m_cache.size();
                    droppedSpan = newest - m_cache.front().info.timestamp;
                    Debug("rec v (playing): buffer overflow: drop v/a %u/%u, to nearest ext key frame: %zu, %lld ms", v,
                          a, droppedLeft, static_cast<long long>(droppedSpan));
                    // The next frame now lies further ahead in media time and would wait for as
                    // long as the dropped part lasted; a new base avoids that. This also clears
                    // the overflow count.
                    ResetScheduleParams("Overflow");
                    NotifyScheduleChanged();
                }
            }
            WakeVideo();
        }
        EnforceCacheLimits(&droppedVideo, &droppedAudio);
    }
    if (droppedVideo || droppedAudio) {
        Trace("rec v: full, drop v/a %u/%u, %zu %lld ms", droppedVideo, droppedAudio, droppedLeft,
              static_cast<long long>(droppedSpan));
        // Reported without the player's locks, so a listener may call back into the player.
        if (droppedVideo)
            FireFrameDropped(MEDIA_KIND_VIDEO, droppedVideo);
        if (droppedAudio)
            FireFrameDropped(MEDIA_KIND_AUDIO, droppedAudio);
    }
    return 0;
}

// Audio shares the cache and can complete its filling, but trimming by duration is left to
// OnVideoFrame; just the hard limits apply here.
int32_t CLiveMediaStreamPlayer2::OnAudioFrame(IMediaSourceStream*, const uint8_t* header, const uint8_t* payload)
{
    const wendix::FrameHeader h = ReadFrameHeader(header);
    if (m_dumpFrames) {
        wendix::AudioDescription audio{};
        // The description is read from the payload only if the header announces it and the payload
        // is long enough to hold it.
        const bool described = h.extensionSize == 8 && h.payloadSize >= 8;
        if (described)
            std::memcpy(&audio, payload, 8);
        Info("rec a: %s", FormatMediaFrameHeaderV2(m_sourceInfo.type, h, described ? &audio : nullptr));
    }
    MediaFrameInfo info;
    if (!ParseAudioFrameInfo(h, payload, &info))
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    if (m_playState == 0)
        return 0;
    uint32_t droppedVideo = 0, droppedAudio = 0;
    {
        std::scoped_lock locks(m_stateLock, m_streamLock);
        if (m_playState == 0)
            return 0;
        CountFrame(false, info);
        // Audio that comes before the first video key frame is discarded, so sound does not start
        // ahead of the first decodable picture.
        if (!m_audioEnabled[0] || m_waitKeyFrame)
            return 0;
        if (!CacheFrame(info, payload))
            return 0;
        const int64_t span = info.timestamp - m_cache.front().info.timestamp;
        if (m_playState == 1) {
            if (!m_cacheReady) {
                if (span < m_maxCacheBufferLength)
                    return 0;
                Debug("rec a (playing): cache ready, %zu %lld ms", m_cache.size(), static_cast<long long>(span));
                m_cacheReady = true;
                // Video is woken as well, because it has to set the time base before audio can be
                // taken under time control.
                WakeVideo();
            }
            WakeAudio();
        } else if (m_playState == 2 && !m_cacheReady && span >= m_maxCacheBufferLength) {
            Debug("rec a (paused): cache ready, %zu %lld ms", m_cache.size(), static_cast<long long>(span));
            m_cacheReady = true;
        }
        EnforceCacheLimits(&droppedVideo, &droppedAudio);
    }
    if (droppedVideo)
        FireFrameDropped(MEDIA_KIND_VIDEO, droppedVideo);
    if (droppedAudio)
        FireFrameDropped(MEDIA_KIND_AUDIO, droppedAudio);
    return 0;
}

// Returns 0 with the frame and a copy of the schedule parameters, or 1 if there is nothing to
// take. The copy lets the thread schedule without the lock.
int32_t CLiveMediaStreamPlayer2::DequeueVideoFrame(MediaFrame* frame, ScheduleParams* params)
{
    bool latched = false;
    {
        std::lock_guard lock(m_streamLock);
        // Before the cache is ready, the fast path lets a single frame out.
        if (m_cache.empty() || !(m_cacheReady || m_firstFrameFastPath))
            return 1;
        size_t index = SIZE_MAX;
        // Drops video frames up to the next key frame and leaves audio in place. The index stays
        // put after an erase, since the next entry moves into that slot.
        if (m_waitKeyFrame || m_framePlaybackMode != 0) {
            for (size_t i = 0; i < m_cache.size();) {
                const MediaFrameInfo& e = m_cache[i].info;
                if (e.kind != MEDIA_KIND_VIDEO) {
                    ++i;
                    continue;
                }
                if (e.IsKey()) {
                    index = i;
                    break;
                }
                m_cacheBytes -= static_cast<uint32_t>(e.payloadSize);
                m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
            }
            // The frames passed over are gone by now; the next key frame to arrive will be found
            // instead.
            if (index == SIZE_MAX)
                return 1;
            m_waitKeyFrame = false;
        } else {
            for (size_t i = 0; i < m_cache.size(); ++i)
                if (m_cache[i].info.kind == MEDIA_KIND_VIDEO) {
                    index = i;
                    break;
                }
            if (index == SIZE_MAX)
                return 1;
        }
        *frame = std::move(m_cache[index]);
        // The size is read from the moved-out frame, since the cache entry has been moved from.
        m_cacheBytes -= static_cast<uint32_t>(frame->info.payloadSize);
        m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(index));
        if (m_firstFrameFastPath) {
            m_firstFrameFastPath = false;
            Debug("dequeue: first frame fast path delivered.");
        }
        // The first video frame after a reset defines the schedule: its timestamp corresponds to
        // the present moment, and later video and audio are timed against this pair.
        if (m_scheduleParams.enabled && m_scheduleParams.frameBaseNs == kNotLatched) {
            m_scheduleParams.frameBaseNs = frame->info.timestamp * 1000000;
            m_scheduleParams.clockBaseNs = SteadyNs();
            // The offset Schedule accepts before it assumes a jump: a cache length of 1000 ms and
            // a margin of 500 ms give 3000 ms.
            m_scheduleParams.maxOffsetMs = m_maxCacheBufferLength + m_scheduleParams.overflowMarginMs + 1500;
            Debug("video established time base: frame_time=%s (%lld), clock_time=%s (%lld)",
                  m_timeToText(frame->info.timestamp), static_cast<long long>(frame->info.timestamp),
                  FormatDuration(m_scheduleParams.clockBaseNs / 1000000),
                  static_cast<long long>(m_scheduleParams.clockBaseNs / 1000000));
            latched = true;
        }
        *params = m_scheduleParams;
    }
    if (latched) {
        // Locked again because Stop may have moved the audio thread out since. Audio that was
        // refused for want of a time base can be taken now.
        std::lock_guard lock(m_streamLock);
        WakeAudio();
    }
    return 0;
}

int32_t CLiveMediaStreamPlayer2::DequeueAudioFrame(MediaFrame* frame, ScheduleParams* params)
{
    std::lock_guard lock(m_streamLock);
    // Audio has no fast path: it waits for a full cache and, under time control, for the base set
    // by video.
    if (m_cache.empty() || !m_cacheReady || (m_scheduleParams.enabled && m_scheduleParams.frameBaseNs == kNotLatched))
        return 1;
    // Takes the oldest audio entry and leaves video in front of it where it is, so the two threads
    // advance independently.
    for (size_t i = 0; i < m_cache.size(); ++i) {
        if (m_cache[i].info.kind != MEDIA_KIND_AUDIO)
            continue;
        *frame = std::move(m_cache[i]);
        m_cacheBytes -= static_cast<uint32_t>(frame->info.payloadSize);
        m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
        *params = m_scheduleParams;
        return 0;
    }
    return 1;
}

void CLiveMediaStreamPlayer2::StartTimers()
{
    ArmFrameRateTimer();
    ArmByteRateTimer();
}

// One wait covers one second; the handler updates the rate and arms the next one. The caller holds
// m_stateLock.
void CLiveMediaStreamPlayer2::ArmFrameRateTimer()
{
    if (!m_frameRateTimer || m_playState == 0)
        return;
    if (m_frameRateStamp == 0)
        m_frameRateStamp = SteadyNs();
    // Ends an earlier wait, so that a restart does not leave two chains of updates running.
    m_frameRateTimer->cancel();
    m_frameRateTimer->expires_after(std::chrono::seconds(1));
    std::weak_ptr<CLiveMediaStreamPlayer2> weak = weak_from_this();
    // The weak pointer is locked as the handler is created, so the pending wait owns the player
    // until it fires or is cancelled.
    m_frameRateTimer->async_wait([self = weak.lock()](const boost::system::error_code& ec) {
        if (ec || !self)
            return;
        // The timer may have expired just before Stop cancelled it, so the state is checked again
        // under the lock before rearming.
        std::lock_guard lock(self->m_stateLock);
        if (self->m_playState == 0)
            return;
        self->UpdateFrameRate();
        self->ArmFrameRateTimer();
    });
}

// Works like the frame rate timer, but reads its interval at each arming, so a changed setting
// applies from the next period on.
void CLiveMediaStreamPlayer2::ArmByteRateTimer()
{
    if (!m_byteRateTimer || m_playState == 0)
        return;
    if (m_byteRateStamp == 0)
        m_byteRateStamp = SteadyNs();
    m_byteRateTimer->cancel();
    m_byteRateTimer->expires_after(std::chrono::milliseconds(m_bandwidthInterval.load()));
    std::weak_ptr<CLiveMediaStreamPlayer2> weak = weak_from_this();
    m_byteRateTimer->async_wait([self = weak.lock()](const boost::system::error_code& ec) {
        if (ec || !self)
            return;
        std::lock_guard lock(self->m_stateLock);
        if (self->m_playState == 0)
            return;
        self->UpdateByteRates();
        self->ArmByteRateTimer();
    });
}

} // namespace zplayer
