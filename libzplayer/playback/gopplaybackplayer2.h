// The stream player of a second-generation server's recordings (source types
// 202, 302, 402): CPlaybackGOPMediaStreamPlayer2 keeps the source record and
// the play status; its decoder thread drives a control-session thread (the
// server's playback session and GOP stream), keeps the received groups in a
// bounded GOP queue, reads them in play order (forward, backward by key
// frames, key frames only, stepping), decodes them, paces the pictures
// against its own clock at the requested rate and hands them to the player.
//
// Stop never waits: it posts the stop request and lets go of the thread
// handle; the decoder thread stops its control thread and ends on its own.
// Delivery after Stop is cut by the player's stopped state, tested under the
// base's sink lock.
#pragma once

#include "core/threads/workerthreadimpl.h"
#include "core/utils/log_utils.h"
#include "playback/controlplaybackstreamthread.h"
#include "playback/gopframequeue.h"
#include "playback/gopvideoroute.h"
#include "playback/playbackmediastreamplayerbase.h"
#include "playback/playbackstreamevent.h"
#include "player/codec/ffmpeg_codec.h"

#include <zplayer/mediasourceinfo.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace zplayer {

class CGOPv2PlaybackDecoderThread;

class CPlaybackGOPMediaStreamPlayer2 : public std::enable_shared_from_this<CPlaybackGOPMediaStreamPlayer2>,
                                       public CPlaybackMediaStreamPlayerBase {
public:
    using CMediaStreamDecoderThread = CGOPv2PlaybackDecoderThread;

    CPlaybackGOPMediaStreamPlayer2(uint32_t parentId, uint32_t bufferLimit);
    ~CPlaybackGOPMediaStreamPlayer2() override;
    // The base of the failover and first-generation players: their logger,
    // instance numbers, frame-dump switch, the 2736-byte automatic-playback
    // record (failover) and the GOP version their control thread asks for
    // (1: first-generation frames, whose players join the decoder thread in
    // Stop).
    CPlaybackGOPMediaStreamPlayer2(uint32_t parentId, uint32_t bufferLimit, const char* loggerName, uint32_t instance,
                                   bool failover, uint32_t gopVersion = 2, const char* dumpKey = nullptr);

    static std::shared_ptr<CPlaybackGOPMediaStreamPlayer2> Create(uint32_t parentId, uint32_t bufferLimit);

    const char* GetName() override { return "zplay_gop2"; }
    bool IsSourceTypeSupported(int32_t type) override;
    ZRESULT SetMediaSource(const void* info, uint64_t size) override;
    ZRESULT CopyMediaSource(char* buffer, uint64_t* size) override;
    ZRESULT Play(int64_t start) override;
    ZRESULT Pause() override;
    ZRESULT Stop() override;
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;

    // The current token text of the source record (replaced by value 5).
    std::string CurrentToken();
    // Hand a decoded sample to the owner unless the player was stopped; Stop
    // waits for a delivery in progress, so none arrives after it returns.
    void DeliverPicture(IQMediaSample* sample);
    void DeliverSound(IQMediaSample* sample);
    // Runs a decode unless the player was stopped (false then). Stop waits
    // for a decode in progress, so the owner may let go of the player's
    // event sink once Stop has returned.
    template <class F> bool WhileNotStopped(F&& f)
    {
        std::lock_guard gate(m_deliveryMutex);
        if (m_streamPlayState == STREAM_STOPPED)
            return false;
        f();
        return true;
    }

    // The stored record, copied for a new decoder thread.
    PlaybackMediaSourceInfo SourceRecord();
    // Automatic playback through a Center: the whole stored record.
    bool IsFailover() const { return m_failover; }
    CenterPlaybackMediaSourceInfo FailoverRecord();
    bool DumpFrames() const { return m_dumpFrames; }
    uint32_t GopVersion() const { return m_gopVersion; }
    // The session player of first-generation servers: its decoder thread
    // drives the first generation's control thread and keeps its own rules
    // (seek test first, no seek miss, end states 1 and 2 held 60 s, fetch
    // positions at the queue's edges, no step number).
    virtual bool SessionRules() const { return false; }

    // Statistics the decoder thread keeps in the base's block.
    void CountReceivedGop(uint64_t bytes, uint32_t videoFrames, uint32_t audioFrames);
    void SetGopStatistics(uint32_t gopLength, float frameRate);

protected:
    // A second road for the decoder thread's video frames (transcoding);
    // none here. Made for each new decoder thread, with the player lock held.
    virtual std::shared_ptr<IGOPVideoRoute> MakeVideoRoute(CGOPv2PlaybackDecoderThread& thread)
    {
        (void)thread;
        return nullptr;
    }
    // The player transcodes through its thread's route (the MP_PROP_MTS_* values).
    virtual bool Transcodes() const { return false; }
    std::shared_ptr<CGOPv2PlaybackDecoderThread> CurrentThread();

private:
    // The values this layer answers; the others go to the playback base.
    static std::span<const PropertyRow<CPlaybackGOPMediaStreamPlayer2>> GopProperties();
    int32_t CheckSource(const void* info, uint64_t size);
    int32_t CreateDecoderThreadLocked();

    size_t RecordSize() const
    {
        return m_failover ? sizeof(CenterPlaybackMediaSourceInfo) : sizeof(PlaybackMediaSourceInfo);
    }

    const bool m_failover = false;
    const uint32_t m_gopVersion = 2;
    // Its first 2408 bytes are the playback record of the server players.
    CenterPlaybackMediaSourceInfo m_record{};
    std::shared_ptr<CGOPv2PlaybackDecoderThread> m_thread;
    std::recursive_mutex m_deliveryMutex;
    std::mutex m_tokenMutex; // the record's token, read by the decoder thread
    std::string m_token;
    int64_t m_firstReceivedMs = 0;
    uint64_t m_receivedBytes = 0;
};

// The decoder thread of the second-generation GOP players.
class CGOPv2PlaybackDecoderThread : public CLogger2,
                                    public std::enable_shared_from_this<CGOPv2PlaybackDecoderThread>,
                                    public CMediaStreamThreadImpl<CGOPv2PlaybackDecoderThread>,
                                    public CPlaybackMediaStreamPlayerBase::IMediaStreamDecoderThread,
                                    public zplay::IPlaybackStreamEvent {
public:
    using Player = CPlaybackGOPMediaStreamPlayer2;

    CGOPv2PlaybackDecoderThread(std::shared_ptr<Player> player, uint32_t bufferLimit);
    ~CGOPv2PlaybackDecoderThread() override;

    void Run();
    // The running thread's priority; false when the system refused it.
    bool ChangePriority(int level);

    // The second road for video frames, set before the thread starts.
    void SetVideoRoute(std::shared_ptr<IGOPVideoRoute> route) { m_route = std::move(route); }
    std::shared_ptr<IGOPVideoRoute> VideoRoute() const { return m_route; }
    std::recursive_mutex& StateMutex() { return m_stateMutex; }
    void WakeUp() { m_wakeUp.notify_all(); }
    // Decodes and shows, on this thread, a frame the route kept (state lock
    // not held by the caller's lock object).
    void PresentDirect(MediaFrame& frame);

    // IMediaStreamDecoderThread
    void EnableTimeControl(bool enable, int64_t startTime) override;
    void SetRate(float rate, int64_t startTime) override;
    void Seek(int64_t time, int64_t startTime) override;
    ZRESULT Step(uint32_t frames) override;
    void SetDirection(int32_t direction, int64_t startTime) override;
    void SetFramePlaybackMode(int32_t mode, int64_t startTime) override;
    void SetNextVideoFrameStepNum(uint32_t n) override;
    PlaybackBufferInfo GetBufferInfo() override;
    float GetActiveRate() override;

    // IPlaybackStreamEvent (the control thread's I/O threads)
    int32_t OnMediaFrame(const wendix::FrameHeader&, const uint8_t*) override { return 0; }
    int32_t OnGOPv2Frame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload) override;
    int32_t OnGOPFrame(const wendix::GOPHeaderInfo& header, const uint8_t* payload) override;
    void OnSessionEvent(void* sender, uint64_t fetch, int32_t id, const void* data) override;

    enum ScheduleResult : int32_t {
        SR_ABORTED_BY_REQUEST = -1,
        SR_ABORTED_BY_CHANGE = 0,
        SR_SHOWN = 1,
        SR_SHOWN_EARLY = 2,
    };

private:
    using Lock = std::unique_lock<std::recursive_mutex>;
    using Timer = signal_flag_timer<std::condition_variable_any>;

    struct Loop {
        bool pause = false;
        bool initialised = false;
        int32_t activeDirection = 0;
        bool restartNeeded = false;
        int64_t restartPosition = 0;
        std::shared_ptr<Timer> timer;
        // When the queue last ran dry (first generation), and the clock then.
        int64_t endOfQueueNs = 0;
        int64_t endOfQueueStart = 0;
    };
    struct ScheduleState {
        int32_t direction = 0;
        int64_t startTime = 0;
        int64_t anchor = 0;
        float rate = 1.0f;
    };

    int32_t Initialize();
    void Uninitialize();
    void EnterStopped();
    void ClearPlayState(); // state lock held
    void ResetVideoDecoder();
    void RunLoop(Lock& lock, bool pause);
    int32_t Evaluate(Loop& loop);
    int32_t EvaluateSeek(Loop& loop);
    int32_t ReachCode() const;
    void ComputeRestart(Loop& loop);
    // Starts buffering from the restart position when one is due.
    void RestartIfNeeded(Loop& loop, Lock& lock);
    // Stop buffering when the control thread fetches (state lock released
    // around it); the second also empties the queue and clears the seek flags.
    void StopFetching(Lock& lock);
    void StopFetchingAndEmpty(Lock& lock);
    void Act(int32_t code, Loop& loop, Lock& lock);
    void StartBuffering(int64_t position);
    void StopBuffering(const PlaybackBufferInfo& range);
    void HandleSessionEvent(Lock& lock);
    // Whether events of `fetch` are late reports of a fetch this thread has
    // already stopped (or replaced): they and their end state are dropped.
    bool StoppedFetch(uint64_t fetch) const { return fetch != m_fetch || fetch <= m_stoppedFetch; }
    void HandleSeekTimeChanged(Loop& loop, Lock& lock);
    bool FirstGeneration() const { return m_player->GopVersion() == 1; }
    bool FailoverV1() const { return FirstGeneration() && m_player->IsFailover(); }
    // The failover threads (both generations) and the session thread test a
    // new seek position against the queue first (code 402): the Center may
    // name another server for it, and a first-generation session fetches
    // again at once from a position outside the queue.
    void MarkSeekChanged()
    {
        if (m_player->IsFailover() || Session())
            m_seekChanged = true;
    }
    bool Session() const { return m_player->SessionRules(); }
    int32_t EvaluateSessionSeek(Loop& loop);
    // The hold-off of the last session event has not passed since the last
    // start or stop of buffering.
    bool HeldOff() const;
    void SessionHoldOff();
    int64_t QueueEdge(int32_t direction) const;
    // The target becomes the schedule's reference; ready to play (when due)
    // carries `readyTime`; in the run loop the clock restarts (`startLog`).
    void FinishSeek(Loop& loop, Lock& lock, int64_t target, int64_t readyTime, const char* startLog);
    void SeekHit(Loop& loop, Lock& lock);
    void SeekHole(Loop& loop, Lock& lock);
    void PlayVideo(Loop& loop, Lock& lock);
    void PlayFrame(MediaFrame& frame, Lock& lock);
    // False for a picture presented before the target of the last forward
    // seek inside the queue (see m_showFrom); the first one at or after it
    // ends the check.
    bool ShowsAfterSeek(IQMediaSample* picture, int64_t frameTime);
    void StepFrame(MediaFrame& frame, int32_t direction, Lock& lock);
    int32_t RouteVideo(const Loop& loop);
    void TranscodedSeekHit(Loop& loop, Lock& lock);
    void PlayTranscoded(Loop& loop, Lock& lock);
    void PlayAudio(Loop& loop, Lock& lock);
    void PauseSeekHit(Loop& loop, Lock& lock);
    void PauseStep(Loop& loop, Lock& lock);
    int32_t ScheduleFrame(IQMediaSample* picture, int64_t frameTime, const ScheduleState& state, Lock& lock);
    int32_t ScheduleCondition(const ScheduleState& state) const;
    void OnScheduleResult(int32_t result, int64_t frameTime);
    void RefreshBufferInfo();
    PlaybackBufferInfo BufferRange() const;
    int32_t InsertGop(const void* header, const uint8_t* payload, bool v1);
    void DropSteps() { m_steps.clear(); }
    void ClearSessionState();
    void ContinueFromShownPicture(int64_t startTime); // state lock held
    template <class F> void Change(F&& f);
    std::string PositionText(int64_t t) const;
    uint32_t KeyFrameStep() const { return m_frameMode == 1 ? m_nextStep : 0; }
    void Deliver(IQMediaSample* picture);
    ZRESULT DecodePicture(MediaFrame& frame, IQMediaSample** out);

    std::shared_ptr<Player> m_player;
    bool m_timeControl = true;
    float m_rate = 1.0f;
    int32_t m_direction = 0;
    int32_t m_frameMode = 0;
    uint32_t m_nextStep = 1;
    std::shared_ptr<zplay::CORVProControlPlaybackStreamThread> m_control;
    bool m_fetching = false; // the control thread was last told to run
    uint32_t m_ctrlStep = 0; // the key-frame step the control thread has
    int64_t m_lastBufferingFrom = 0;
    int64_t m_retryDelayMs = 0;
    int64_t m_lastBufferingChangeNs = 0;
    bool m_sessionEventPending = false;
    int32_t m_sessionResult = 0;
    int32_t m_reachState = 0;
    uint64_t m_fetch = 0;        // the number of the last fetch started
    uint64_t m_stoppedFetch = 0; // the last fetch this thread stopped
    uint64_t m_sessionFetch = 0; // the fetch of the pending event
    uint64_t m_reachFetch = 0;   // the fetch whose event set the end state
    CGOPv2FrameQueue m_queue;
    PlaybackBufferInfo m_bufferInfo{};
    int64_t m_anchor = 0;
    std::shared_ptr<IGOPVideoRoute> m_route;
    bool m_frameHeld = false; // m_frame waits for the route
    int m_routeEvent = 0;
    int64_t m_sentTime = 0; // of the frame at the transcoder
    // Counts the jumps of playback (seeks, direction and frame-mode changes);
    // the frame at the transcoder carries the count it was sent under, and a
    // reply that comes back after a later jump shows the old position.
    uint64_t m_jumps = 0;
    uint64_t m_sentJumps = 0;
    bool m_paused = false;  // the pause loop runs
    bool m_seekChanged = false; // a new seek position not yet tested against the queue
    int64_t m_seekTarget = 0;
    int64_t m_lastPosition = 0;
    // After a forward seek inside the queue: pictures presented before this
    // time (the B-frames of the sought group decoded after a later
    // reference) are decoded but not shown; 0 once one at or after it was.
    int64_t m_showFrom = 0;
    std::atomic<float> m_activeRate{1.0f};
    std::deque<uint32_t> m_steps;
    ffmpeg::VideoDecoderContext m_video;
    ffmpeg::AudioDecoderContext m_audio[2];
    bool m_gotFirstFrameAfterSeeking = false;
    bool m_fireReadyToPlay = false;
    MediaFrame m_frame;
    zplay::TimeToTextFn m_timeText;
    int32_t m_sourceType;
};

// Creates the GOP v2 player for a player object (registered as its kind's creator).
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackGOPMediaStreamPlayer2(uint32_t ownerInstance, uint32_t bufferLimit);

} // namespace zplayer
