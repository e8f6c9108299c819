/*
 * Plays one live stream: coded frames come in from the source, are parsed and queued, and leave as
 * decoded samples from a video and an audio worker thread. Play, Pause and Stop change the player
 * state under m_stateLock, then release it before they send requests to the workers or call into
 * the source, because the frame handlers take the same lock. Each worker guards its queue with its
 * own mutex and decodes with that mutex free. While paused the connection stays open and the video
 * worker keeps the newest frames, so that a resume can catch up to the current picture. Stop
 * detaches the source before it joins the workers.
 */
#include "live/livemediastreamplayer.h"

#include "core/clock/steadyclock.h"
#include "core/config/globalresourcemanager.h"
#include "core/media/media_stream_connection_interfaces.h"
#include "playbackclient/mediatexts.h"
#include "live/livestreamformat.h"
#include "mediaplayerbase.h"

#include <zcom/result_codes.h>

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace zplayer {

namespace {

// Incremented before use, so the first live player of the process gets serial 1.
std::atomic<uint32_t> g_livePlayerSerial{0};

// Copies the leading bytes of the frame info as a sample record. This holds only while
// MediaFrameInfo begins with the same layout as VideoSampleInfo and is at least as large; a field
// added at the front of one must be added to the other.
VideoSampleInfo RecordOf(const MediaFrameInfo& info)
{
    VideoSampleInfo record;
    std::memcpy(static_cast<void*>(&record), &info, sizeof record);
    return record;
}

// Exists for the side effect of its initialiser: the creator for live players is registered during
// static initialisation, before a player is asked for.
const bool g_registered = [] {
    SetStreamPlayerCreator(StreamPlayerKind::Live, &CreateLiveMediaStreamPlayer);
    return true;
}();

} // namespace

std::shared_ptr<IMediaStreamPlayer> CreateLiveMediaStreamPlayer(uint32_t ownerInstance, uint32_t)
{
    (void)g_registered;
    // Shared ownership is required, because StartFromStopped gives each worker a shared pointer
    // obtained from the player itself.
    return std::make_shared<CLiveMediaStreamPlayer>(ownerInstance);
}

// ------------------------------------------------------------ video thread

CLiveMediaStreamPlayer::CVideoStreamDecoderThread::CVideoStreamDecoderThread(
    std::shared_ptr<CLiveMediaStreamPlayer> player)
    : mts::CZFrameTranscodeImpl(*this, m_stateMutex, *player), m_player(std::move(player)),
      m_log("msp.live", m_player->LoggerId1(), m_player->LoggerId2())
{
}

CLiveMediaStreamPlayer::CVideoStreamDecoderThread::~CVideoStreamDecoderThread() = default;

int32_t CLiveMediaStreamPlayer::CVideoStreamDecoderThread::Start(const std::string& name, int priority)
{
    return StartWithInit(name.c_str(), priority);
}

// Queues a frame while running, keeps it for a later resume while paused, and discards it in any
// other status. Returns how many older frames were thrown out to make room; an incoming frame that
// is itself refused is not counted.
size_t CLiveMediaStreamPlayer::CVideoStreamDecoderThread::PushVideoFrame(const MediaFrameInfo& info,
                                                                         const uint8_t* payload)
{
    // The payload is valid only during the source's call, so it is copied. The copy is made before
    // the mutex is taken, which keeps the worker from waiting for it.
    MediaFrame frame;
    if (frame.Assign(info, payload) != 0)
        return 0; // no memory for the packet: the frame is skipped
    const bool key = info.IsKey();
    std::lock_guard lock(m_stateMutex);
    if (m_status == 1) {
        // A frame that is not a key frame is useless while the frame it builds on is missing, and
        // unwanted in key-only mode, so it does not even enter the queue.
        if (!key && (m_waitKeyFrame || m_player->m_framePlaybackMode != 0))
            return 0;
        size_t dropped = 0;
        if (m_queue.size() >= kQueueLimit) {
            // Drop the oldest frame and what depends on it, up to the next key frame.
            m_queue.pop_front();
            // With K P P K P queued, the first K and both P go, dropped becomes 3 and the queue
            // starts at the second K.
            ++dropped;
            while (!m_queue.empty() && !m_queue.front().info.IsKey()) {
                m_queue.pop_front();
                ++dropped;
            }
            // No key frame was left, so everything the decoder could continue from is gone. An
            // incoming key frame clears the flag again just below and is queued; any other frame
            // is left out.
            if (m_queue.empty())
                m_waitKeyFrame = true;
        }
        if (key)
            m_waitKeyFrame = false;
        if (key || !m_waitKeyFrame) {
            m_queue.push_back(std::move(frame));
            m_wakeUp.notify_all();
        }
        return dropped;
    }
    if (m_status == 2) {
        // A key frame replaces what was kept, since decoding can start from it. Other frames are
        // appended to what they depend on, ready for RunLoop to play after a resume.
        if (key) {
            m_lastGop.clear();
            m_lastGop.push_back(std::move(frame));
            m_waitKeyFrame = false;
        } else if (!m_waitKeyFrame) {
            m_lastGop.push_back(std::move(frame));
        }
    }
    return 0;
}

void CLiveMediaStreamPlayer::CVideoStreamDecoderThread::Flush()
{
    std::lock_guard lock(m_stateMutex);
    m_lastGop.clear();
    m_queue.clear();
    m_waitKeyFrame = true;
    // The decoder is used by the worker without this mutex, so it is only marked here. The next
    // Decode call empties it before it takes its frame.
    m_flushDecoder = true;
    m_wakeUp.notify_all();
}

// The worker's state machine. RunLoop and PauseLoop return with the request that ended them still
// pending, so the wait here passes at once and this switch answers it. A Pause while running, for
// example, ends RunLoop unanswered, then sets status 2 and is completed here.
void CLiveMediaStreamPlayer::CVideoStreamDecoderThread::Run()
{
    {
        std::unique_lock lock(m_stateMutex);
        WaitForInitialise(lock);
        m_queue.clear();
        m_waitKeyFrame = true;
        m_lastGop.clear();
        m_decoder.stampFromPicture = true;
        InitTranscodeOptions();
        CompleteRequest(0);
    }
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        switch (m_pendingRequest) {
        case MSR_RUN:
            m_status = 1;
            m_startTime = RequestInt64();
            CompleteRequest(0);
            // RunLoop locks the mutex itself on each pass, so it has to be free on entry; the same
            // goes for PauseLoop.
            lock.unlock();
            RunLoop();
            break;
        case MSR_PAUSE:
            m_status = 2;
            CompleteRequest(0);
            lock.unlock();
            PauseLoop();
            break;
        case MSR_STOP:
            m_queue.clear();
            m_waitKeyFrame = true;
            // Released on the thread that decodes, after RunLoop has returned, so no Decode call
            // can still be using it.
            m_decoder.Uninit();
            m_lastGop.clear();
            m_status = 0;
            m_log.Debug("vthd: enters stop status.");
            m_wakeUp.notify_all();
            CompleteRequest(0);
            return;
        // An unknown request must be answered too: left pending, it would satisfy the wait above
        // at once and keep this loop spinning.
        default: CompleteRequest(ZCOM_E_NOTIMPL); break;
        }
    }
}

// Picks the next step for RunLoop, which calls it as its wait condition with m_stateMutex held.
// The order of the tests is the priority: requests first, then kept frames that are out of date,
// transcoding, kept frames, queued frames. 0 means nothing to do, and the wait goes on.
int CLiveMediaStreamPlayer::CVideoStreamDecoderThread::ChooseEvent()
{
    switch (m_pendingRequest) {
    case MSR_RUN: return VTHD_EVENT_RUN;
    case MSR_PAUSE: return VTHD_EVENT_PAUSE;
    case MSR_STOP: return VTHD_EVENT_STOP;
    default: break;
    }
    // A key frame at the head of the queue does not need the kept frames, and it is newer, so
    // catching up through them would only cost time.
    if (!m_lastGop.empty() && !m_queue.empty() && m_queue.front().info.IsKey())
        return VTHD_EVENT_DROP_KEPT_GOP;
    // -1: transcoding is not wanted and the frames are decoded here.
    const int transcode = ChooseTranscodeEvent(Frames());
    // A 0 is passed on as well: the worker then waits even though frames may be queued, instead of
    // decoding them here.
    if (transcode != -1)
        return transcode;
    // Kept frames are older than queued ones, and a queue that does not begin with a key frame
    // depends on them, so they go first.
    if (!m_lastGop.empty())
        return VTHD_EVENT_PLAY_KEPT_GOP;
    if (!m_queue.empty())
        return VTHD_EVENT_DECODE;
    return 0;
}

// Called with the worker mutex free. With output false the decoder gets no place for a sample: the
// frame only brings the decoder forward and nothing is delivered.
void CLiveMediaStreamPlayer::CVideoStreamDecoderThread::Decode(MediaFrame& frame, bool output)
{
    // Reads and clears the mark in one step, so a Flush that comes in afterwards is kept for the
    // next frame.
    if (m_flushDecoder.exchange(false))
        m_decoder.Flush();
    const VideoSampleInfo record = RecordOf(frame.info);
    zcom::ComPtr<IQMediaSample> sample;
    const ZRESULT rc = m_player->DecodeVideo(&m_decoder, &frame, &record, output ? sample.Put() : nullptr);
    // A result of 0 does not promise a picture; the sample is null when output was not asked for.
    if (rc == 0 && sample)
        m_player->DeliverVideoSample(sample.Get());
}

// Handles one event per pass until a Pause or Stop request. The mutex is held while the event is
// chosen and released around decoding, so the source can go on queueing frames meanwhile.
void CLiveMediaStreamPlayer::CVideoStreamDecoderThread::RunLoop()
{
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        int event = 0;
        m_wakeUp.wait(lock, [&] { return (event = ChooseEvent()) != 0; });
        switch (event) {
        case VTHD_EVENT_RUN:
            m_log.Trace("vthd (run): handle Run req.");
            CompleteRequest(0);
            break;
        case VTHD_EVENT_PAUSE:
            m_log.Trace("vthd (run): handle Pause req.");
            // Frames not yet decoded join the kept ones, so a resume continues where decoding
            // stopped. The request stays pending for Run to answer.
            for (auto& f : m_queue)
                m_lastGop.push_back(std::move(f));
            m_queue.clear();
            lock.unlock();
            LeaveRunning();
            return;
        case VTHD_EVENT_STOP:
            m_log.Trace("vthd (run): handle Stop req.");
            lock.unlock();
            LeaveRunning();
            return;
        case VTHD_EVENT_DROP_KEPT_GOP:
            m_log.Trace("vthd (run): clear last gop (%zu)", m_lastGop.size());
            m_lastGop.clear();
            // The queue begins with a key frame, so the decode event gets past its check with that
            // frame and clears the flag again.
            m_waitKeyFrame = true;
            break;
        // Catches up after a pause: all kept frames but the last are decoded without output and
        // the last one is shown. With 25 kept frames, 24 pass silently and the 25th is delivered.
        case VTHD_EVENT_PLAY_KEPT_GOP: {
            std::vector<MediaFrame> gop = std::move(m_lastGop);
            // Leaves the moved-from container definitely empty, which ChooseEvent relies on.
            m_lastGop.clear();
            m_log.Trace("vthd (run): play last gop (%zu)", gop.size());
            m_log.Trace("vthd (run): decode last gop pkts (%zu) is started.", gop.size());
            lock.unlock();
            bool noOutput = false;
            bool stopped = false;
            // Written as i + 1 < size so that an empty group does not wrap around. A group of one
            // frame skips the loop and goes straight to the output step.
            for (size_t i = 0; i + 1 < gop.size(); ++i) {
                Decode(gop[i], false);
                std::lock_guard check(m_stateMutex);
                if (m_pendingRequest == MSR_RUN)
                    CompleteRequest(0);
                // A pause or newer frames make the last kept picture unwanted on screen, but
                // decoding goes on: the frames that follow need the decoder state it leaves. The
                // pause itself stays pending for the next pass.
                if (m_pendingRequest == MSR_PAUSE || !m_queue.empty())
                    noOutput = true;
                // Only a stop ends the catch-up early, since the decoder is released afterwards
                // anyway.
                if (m_pendingRequest == MSR_STOP) {
                    m_log.Trace("vthd (run): decode last gop pkts (%zu) is stopped cuz stop request signaled.",
                                gop.size());
                    stopped = true;
                    break;
                }
            }
            if (!stopped && !gop.empty()) {
                Decode(gop.back(), !noOutput);
                m_log.Trace("vthd (run): decode last gop pkts (%zu) is finished.", gop.size());
            }
            break;
        }
        case VTHD_EVENT_DECODE: {
            MediaFrame frame = std::move(m_queue.front());
            m_queue.pop_front();
            // Checked again although PushVideoFrame has filtered already: the switch to key-only
            // mode may have come while this frame was waiting in the queue.
            if (m_waitKeyFrame || m_player->m_framePlaybackMode != 0) {
                if (frame.info.IsKey()) {
                    m_waitKeyFrame = false;
                } else {
                    m_log.Trace("vthd: drop a frame cuz wait key frame.");
                    break;
                }
            }
            lock.unlock();
            Decode(frame, true);
            break;
        }
        // Any other value came from ChooseTranscodeEvent. The lock is handed on still held,
        // together with the frames.
        default: {
            mts::TranscodeFrames frames = Frames();
            HandleTranscodeEvent(event, lock, &frames);
            break;
        }
        }
    }
}

void CLiveMediaStreamPlayer::CVideoStreamDecoderThread::LeaveRunning()
{
    // The control-stream thread is joined with the worker mutex free: its
    // callbacks take that mutex.
    if (HasTranscoder())
        m_log.Trace("vthd (run): destroy mts transcoder");
    LeaveTranscoding();
}

// Decodes nothing; PushVideoFrame collects the kept frames meanwhile. Run and Stop end the loop
// and are left pending for the caller, while a repeated Pause is simply answered.
void CLiveMediaStreamPlayer::CVideoStreamDecoderThread::PauseLoop()
{
    m_log.Trace("vthd: enters pause loop.");
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        switch (m_pendingRequest) {
        case MSR_RUN: m_log.Trace("vthd (pause): handle Run req."); return;
        case MSR_PAUSE:
            m_log.Trace("vthd (pause): handle Pause req.");
            CompleteRequest(0);
            break;
        case MSR_STOP:
            m_log.Trace("vthd (pause): handle Stop req.");
            // As in LeaveRunning, the mutex must be free before the transcoding thread is joined.
            lock.unlock();
            if (HasTranscoder())
                m_log.Trace("vthd (pause): destroy mts transcoder");
            LeaveTranscoding();
            return;
        default: CompleteRequest(ZCOM_E_NOTIMPL); break;
        }
    }
}

// ------------------------------------------------------------ audio thread

CLiveMediaStreamPlayer::CAudioStreamDecoderThread::CAudioStreamDecoderThread(
    std::shared_ptr<CLiveMediaStreamPlayer> player)
    : m_player(std::move(player)), m_log("msp.live", m_player->LoggerId1(), m_player->LoggerId2())
{
}

CLiveMediaStreamPlayer::CAudioStreamDecoderThread::~CAudioStreamDecoderThread() = default;

int32_t CLiveMediaStreamPlayer::CAudioStreamDecoderThread::Start(const std::string& name, int priority)
{
    return StartWithInit(name.c_str(), priority);
}

// Returns true when an older frame was thrown out for this one. False covers both a plain success
// and a frame that was not taken. Unlike video, nothing is collected while paused.
bool CLiveMediaStreamPlayer::CAudioStreamDecoderThread::PushAudioFrame(const MediaFrameInfo& info,
                                                                       const uint8_t* payload)
{
    // The first test saves the copy when the worker is not running. It is repeated under the mutex
    // because the mode can change while the payload is being copied.
    if (m_mode != 1)
        return false;
    MediaFrame frame;
    if (frame.Assign(info, payload) != 0)
        return false;
    std::lock_guard lock(m_stateMutex);
    if (m_mode != 1)
        return false;
    bool dropped = false;
    // One frame makes room for one; there is no search for a key frame as there is for video.
    if (m_queue.size() >= kQueueLimit) {
        m_queue.pop_front();
        dropped = true;
    }
    m_queue.push_back(std::move(frame));
    m_wakeUp.notify_all();
    return dropped;
}

// Empties the queue only; the audio decoder keeps its state.
void CLiveMediaStreamPlayer::CAudioStreamDecoderThread::Flush()
{
    std::lock_guard lock(m_stateMutex);
    m_queue.clear();
    m_wakeUp.notify_all();
}

// Same request scheme as the video worker, but a pause needs no loop of its own: the thread just
// waits here for the next request.
void CLiveMediaStreamPlayer::CAudioStreamDecoderThread::Run()
{
    {
        std::unique_lock lock(m_stateMutex);
        WaitForInitialise(lock);
        m_queue.clear();
        CompleteRequest(0);
    }
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE; });
        switch (m_pendingRequest) {
        // The initialise request was answered above, so a second one is refused.
        case MSR_INITIALIZE: CompleteRequest(ZCOM_E_FAIL); break;
        case MSR_RUN:
            // PushAudioFrame tests m_mode, so frames are accepted from here on, before the sender
            // gets its answer.
            m_status = m_mode = 1;
            m_startTime = RequestInt64();
            CompleteRequest(0);
            lock.unlock();
            RunLoop();
            break;
        case MSR_PAUSE:
            // The queue is not emptied: frames left in it are the first to be decoded after the
            // next Run.
            m_status = m_mode = 2;
            m_log.Debug("athd: enters paused status.");
            m_wakeUp.notify_all();
            CompleteRequest(0);
            break;
        case MSR_STOP:
            m_status = m_mode = 0;
            m_queue.clear();
            m_decoder.Uninit();
            m_log.Debug("athd: enters stop status.");
            m_wakeUp.notify_all();
            CompleteRequest(0);
            return;
        default: CompleteRequest(ZCOM_E_NOTIMPL); break;
        }
    }
}

void CLiveMediaStreamPlayer::CAudioStreamDecoderThread::RunLoop()
{
    for (;;) {
        std::unique_lock lock(m_stateMutex);
        m_wakeUp.wait(lock, [this] { return m_pendingRequest != MSR_NONE || !m_queue.empty(); });
        if (m_pendingRequest == MSR_RUN) {
            CompleteRequest(0);
            continue;
        }
        // Not answered here: Run finds the request still pending and completes it after changing
        // the status.
        if (m_pendingRequest == MSR_PAUSE || m_pendingRequest == MSR_STOP)
            return;
        MediaFrame frame = std::move(m_queue.front());
        m_queue.pop_front();
        // Decoding and delivery run with the mutex free, so the source can queue the next frame in
        // the meantime.
        lock.unlock();
        zcom::ComPtr<IQMediaSample> sample;
        if (m_player->DecodeAudio(&m_decoder, &frame, sample.Put()) == 0 && sample)
            m_player->DeliverAudioSample(sample.Get());
    }
}

// ------------------------------------------------------------ player

CLiveMediaStreamPlayer::CLiveMediaStreamPlayer(uint32_t ownerInstance)
    : CLiveMediaStreamPlayerBase("msp.live", ownerInstance, ++g_livePlayerSerial)
{
    std::memset(&m_sourceInfo, 0, sizeof m_sourceInfo);
    // One of the three types (101, 201, 301) that ValidateLiveMediaSourceInfo accepts as live.
    m_sourceInfo.type = 201;
    // Read once per player: a changed setting takes effect with the next player created.
    m_dumpFrames = CGlobalResourceManager::GetInstance()->GetIntValue("live.dump_frame", 0) != 0;
    Trace("Construct(0x%p)", static_cast<void*>(this));
}

// The workers hold a shared pointer to the player and the player holds the workers, so a started
// player gets here only after Stop has taken them out of the members and broken that cycle.
CLiveMediaStreamPlayer::~CLiveMediaStreamPlayer()
{
    Trace("Destruct(0x%p)", static_cast<void*>(this));
    m_audioThread.reset();
    m_videoThread.reset();
    m_source.reset();
}

// Hands out a shared copy, which stays valid for the caller even when Stop empties the member.
std::shared_ptr<CLiveMediaSourceStreamEx> CLiveMediaStreamPlayer::GetSource()
{
    std::lock_guard lock(m_stateLock);
    return m_source;
}

ZRESULT CLiveMediaStreamPlayer::SetMediaSource(const void* info, uint64_t size)
{
    std::lock_guard lock(m_stateLock);
    return AssignLiveSource(info, size);
}

ZRESULT CLiveMediaStreamPlayer::CopyMediaSource(char* buffer, uint64_t* size)
{
    std::lock_guard lock(m_stateLock);
    return CopyLiveSource(buffer, size);
}

// Builds the pipeline in order: video worker, audio worker, source, connection. Each step runs
// only while rc is 0, and any failure ends in Stop, which takes down whatever has been stored in
// the members so far. Call it with m_stateLock free.
ZRESULT CLiveMediaStreamPlayer::StartFromStopped(bool play, int64_t start)
{
    const char* const failText = play ? "Play: (Stopped => Playing). failed to Play: 0x%08x, Go stop now."
                                      : "Pause: (Stopped => Paused). failed to Pause: 0x%08x, Go stop now.";
    std::unique_lock lock(m_stateLock);
    ZRESULT rc = ValidateLiveMediaSourceInfo(&m_sourceInfo, sizeof m_sourceInfo) < 0 ? ZCOM_E_FAIL : 0;
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    std::shared_ptr<CLiveMediaSourceStreamEx> source;
    if (rc == 0) {
        video = std::make_shared<CVideoStreamDecoderThread>(SharedSelf<CLiveMediaStreamPlayer>());
        // Stored before Start, so that Stop finds the worker and joins it even if starting fails.
        m_videoThread = video;
        rc = video->Start(fmt::format("dec live video ({}:{})", LoggerId1(), LoggerId2()), m_videoDecodePriority);
    }
    if (rc == 0) {
        audio = std::make_shared<CAudioStreamDecoderThread>(SharedSelf<CLiveMediaStreamPlayer>());
        m_audioThread = audio;
        rc = audio->Start(fmt::format("dec live audio ({}:{})", LoggerId1(), LoggerId2()), m_audioDecodePriority);
    }
    if (rc == 0) {
        if (play) {
            Debug("Play: set start time to %lld", static_cast<long long>(start));
            m_startTime = start;
        }
        source = CreateConfiguredSource(&rc);
        m_source = source;
    }
    if (rc == 0) {
        // OpenMediaSource reports Connecting to its sink on this very thread, and frames may
        // arrive at once; both must find the lock free.
        lock.unlock();
        const int32_t request = play ? MSR_RUN : MSR_PAUSE;
        // The workers get their request before the source opens, because a video worker still in
        // status 0 discards what is pushed to it. The 8 is the size of the start time; a pause
        // sends no data.
        video->SendRequest(request, &start, play ? 8 : 0);
        audio->SendRequest(request, &start, play ? 8 : 0);
        rc = source->OpenMediaSource();
        // ZCOM_S_FALSE says that the source was open already, which counts as success here.
        if (rc > 0)
            rc = 0;
        lock.lock();
    }
    if (rc == 0) {
        m_streamPlayState = play ? STREAM_PLAYING : STREAM_PAUSED;
        StartStatisticsTimers();
        Debug(play ? "Play: (Stopped => Playing). return 0x%08x." : "Pause: (Stopped => Paused). return 0x%08x.", 0u);
        return 0;
    }
    Error(failText, static_cast<uint32_t>(rc));
    // Stop takes the lock itself. Its own result is ignored, so the caller gets the code of the
    // step that failed.
    lock.unlock();
    Stop();
    return rc;
}

ZRESULT CLiveMediaStreamPlayer::Play(int64_t start)
{
    Debug("Play(%lld)", static_cast<long long>(start));
    // Zero and negative values mean now: Play(0) starts at the current steady time in nanoseconds.
    if (start < 1)
        start = SteadyClockNs();
    std::unique_lock lock(m_stateLock);
    if (m_streamPlayState == STREAM_PLAYING) {
        Debug("Play: return S_FALSE cuz already in playing status.");
        return ZCOM_S_FALSE;
    }
    if (m_streamPlayState == STREAM_PAUSED) {
        Debug("Play: set start time to %lld", static_cast<long long>(start));
        m_startTime = start;
        m_streamPlayState = STREAM_PLAYING;
        // Local copies keep the workers alive once the lock is gone, even if Stop empties the
        // members at the same moment. The source was left open by Pause and needs no call.
        auto video = m_videoThread;
        auto audio = m_audioThread;
        lock.unlock();
        if (video)
            video->SendRequest(MSR_RUN, &start, 8);
        if (audio)
            audio->SendRequest(MSR_RUN, &start, 8);
        Debug("Play: (Paused => Playing) return S_OK.");
        return ZCOM_S_OK;
    }
    lock.unlock();
    return StartFromStopped(true, start);
}

// From playing, only the workers are paused and the connection goes on delivering. From stopped,
// the whole pipeline is started with paused workers, so the video frames received are kept for the
// first Play.
ZRESULT CLiveMediaStreamPlayer::Pause()
{
    Debug("Pause()");
    std::unique_lock lock(m_stateLock);
    if (m_streamPlayState == STREAM_PAUSED) {
        Debug("Pause: return S_FALSE cuz already in paused status.");
        return ZCOM_S_FALSE;
    }
    if (m_streamPlayState == STREAM_PLAYING) {
        m_streamPlayState = STREAM_PAUSED;
        auto video = m_videoThread;
        auto audio = m_audioThread;
        lock.unlock();
        if (video)
            video->SendRequest(MSR_PAUSE);
        if (audio)
            audio->SendRequest(MSR_PAUSE);
        Debug("Pause: (Playing => Pause) return S_OK.");
        return ZCOM_S_OK;
    }
    lock.unlock();
    return StartFromStopped(false, 0);
}

// Takes everything out of the members under the lock and shuts it down with the lock free, since
// frame handlers need that lock to return. A second Stop finds null pointers and has nothing left
// to shut down.
ZRESULT CLiveMediaStreamPlayer::Stop()
{
    std::shared_ptr<CLiveMediaSourceStreamEx> source;
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        std::lock_guard lock(m_stateLock);
        Debug("Stop()");
        // From here on a frame handler that gets the lock returns without queueing its frame.
        m_streamPlayState = STREAM_STOPPED;
        source = std::move(m_source);
        video = std::move(m_videoThread);
        audio = std::move(m_audioThread);
        StopStatisticsTimers();
        ResetStatistics();
        // With 0, the first frame of the next run is not mistaken for a reconnect.
        m_lastConnectionSerial = 0;
    }
    if (source) {
        source->AbortMediaSource();
        // Waits for a frame call in progress, so none reaches this player
        // after Stop has returned.
        source->SetEvent(nullptr);
    }
    // The workers go last: with the source detached, nothing can be pushed to them while they are
    // being joined.
    if (video) {
        FireVideoDecoderReset();
        video->PostStopAndJoin();
    }
    if (audio)
        audio->PostStopAndJoin();
    return ZCOM_S_OK;
}

ZRESULT CLiveMediaStreamPlayer::Flush()
{
    std::shared_ptr<CVideoStreamDecoderThread> video;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    {
        std::lock_guard lock(m_stateLock);
        video = m_videoThread;
        audio = m_audioThread;
    }
    if (video)
        video->Flush();
    if (audio)
        audio->Flush();
    return ZCOM_S_OK;
}

// Any nonzero mode is stored as 1, so changing from 1 to 2 counts as no change and returns
// ZCOM_S_FALSE. The video worker reads the value for each frame, so the new mode also applies to
// frames already queued.
ZRESULT CLiveMediaStreamPlayer::SetFramePlaybackMode(uint32_t mode, int64_t time)
{
    Trace("SetFramePlaybackMode(%s, %lld)", mode ? "key" : "all", static_cast<long long>(time));
    std::lock_guard lock(m_stateLock);
    if ((m_framePlaybackMode != 0) == (mode != 0)) {
        Trace("SetFramePlaybackMode: return S_FALSE cuz not changed.");
        return ZCOM_S_FALSE;
    }
    m_framePlaybackMode = mode ? 1u : 0u;
    return ZCOM_S_OK;
}

// Without a worker there is nothing to change, and that counts as success.
bool CLiveMediaStreamPlayer::ChangeDecoderPriority(bool video, int priority)
{
    if (video)
        return !m_videoThread || m_videoThread->ChangePriority(priority);
    return !m_audioThread || m_audioThread->ChangePriority(priority);
}

// The video worker is itself the transcoder, by inheritance; the result is null while there is no
// worker.
std::shared_ptr<mts::CZFrameTranscodeImpl> CLiveMediaStreamPlayer::VideoTranscoder()
{
    return m_videoThread;
}

// Runs inside the source's frame call, and its result goes back to the connection. Frames skipped
// because the player is stopped or video is disabled return 0, so they do not count as errors.
int32_t CLiveMediaStreamPlayer::OnVideoFrame(IMediaSourceStream*, const uint8_t* header, const uint8_t* payload)
{
    const wendix::FrameHeader h = ReadFrameHeader(header);
    if (m_dumpFrames)
        Info("rec v: %s", FormatMediaFrameHeader(m_sourceInfo.type, h));
    MediaFrameInfo info;
    std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one
    // A frame no decoder takes (no codec id, even after its fix-up) is refused.
    if (!ParseCodedFrameInfo(h, payload, fixed, &info) || info.codecId == 0)
        return RefuseVideoFrame(h);
    std::shared_ptr<CVideoStreamDecoderThread> video;
    bool playing;
    bool newConnection = false;
    {
        std::lock_guard lock(m_stateLock);
        if (m_streamPlayState == STREAM_STOPPED)
            return 0;
        // Counted before the enabled check, so the statistics include frames of a disabled stream.
        CountFrame(true, info);
        if (!m_videoEnabled)
            return 0;
        video = m_videoThread;
        playing = m_streamPlayState == STREAM_PLAYING;
        const uint32_t serial = m_source ? m_source->ConnectionSerial() : 0;
        // A last serial of 0 means no frame seen yet. The first frame with serial 1 therefore
        // flushes nothing; after a reconnect the serial is 2, differs from 1, and the video worker
        // is flushed.
        newConnection = serial != m_lastConnectionSerial && m_lastConnectionSerial != 0;
        m_lastConnectionSerial = serial;
    }
    if (!video)
        return 0;
    // A stream that starts over on a new connection: the frames queued and
    // the pictures the decoder holds belong to the one that ended.
    if (newConnection)
        video->Flush();
    const size_t dropped = video->PushVideoFrame(info, payload);
    if (dropped && playing) {
        Warn("rec v: queue is full, drop remain P frames: %zu", dropped);
        FireFrameDropped(MEDIA_KIND_VIDEO, static_cast<uint32_t>(dropped));
    }
    return 0;
}

int32_t CLiveMediaStreamPlayer::OnAudioFrame(IMediaSourceStream*, const uint8_t* header, const uint8_t* payload)
{
    const wendix::FrameHeader h = ReadFrameHeader(header);
    if (m_dumpFrames) {
        wendix::AudioDescription audio{};
        // Both sizes are checked because the header alone does not prove that the payload really
        // holds the 8 bytes copied next.
        const bool described = h.extensionSize == 8 && h.payloadSize >= 8;
        if (described)
            std::memcpy(&audio, payload, 8);
        Info("rec a: %s", FormatMediaFrameHeaderV2(m_sourceInfo.type, h, described ? &audio : nullptr));
    }
    MediaFrameInfo info;
    std::vector<uint8_t> fixed; // the fixed-up copy, for codes that need one
    if (!ParseAudioFrameInfo(h, payload, fixed, &info))
        return ZPLAYER_E_UNKNOWN_MEDIA_FRAME;
    std::shared_ptr<CAudioStreamDecoderThread> audio;
    bool playing;
    {
        std::lock_guard lock(m_stateLock);
        if (m_streamPlayState == STREAM_STOPPED)
            return 0;
        CountFrame(false, info);
        if (!m_audioEnabled[0])
            return 0;
        audio = m_audioThread;
        playing = m_streamPlayState == STREAM_PLAYING;
    }
    // A true result stands for exactly one older frame thrown out, hence the fixed count of 1 in
    // the report.
    if (audio && audio->PushAudioFrame(info, payload) && playing) {
        Warn("rec a: queue is full, drop it.");
        FireFrameDropped(MEDIA_KIND_AUDIO, 1);
    }
    return 0;
}

} // namespace zplayer
