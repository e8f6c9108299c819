// The caching live stream player ("zlive2"): one reconnecting live source,
// one frame cache in arrival order (video and audio mixed) and two decoder
// threads that take frames from the cache, decode them and present them
// against a time base latched on the steady clock.
#pragma once

#include "live/livemediasource.h"
#include "live/livemediastreamplayerbase.h"
#include "core/threads/workerthreadimpl.h"
#include "livecache/livestreamschedule.h"
#include "mediaframe.h"
#include "transcode/zframe_transcode.h"

#include <zplayer/mediasourceinfo.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace zplayer {

class CLiveMediaStreamPlayer2;

// The request protocol plus the scheduling part shared by both decoder
// threads; T is the concrete thread.
template <class T> class CLiveMediaStreamThreadImpl : public CMediaStreamThreadImpl<T> {
public:
    CLiveMediaStreamThreadImpl(std::shared_ptr<CLiveMediaStreamPlayer2> player, bool resetsBase, bool video);
    virtual ~CLiveMediaStreamThreadImpl() = default;

    // Marks a possible change of what the thread may take and wakes it. The
    // mark is kept under the state mutex, so a wake-up that comes between a
    // failed take and the thread's wait is never lost.
    void Wake();
    void NotifyScheduleChanged();

    enum ScheduleOutcome : int {
        SCHEDULE_INTERRUPTED = 0, // a request came first
        SCHEDULE_CHANGED = 1,     // the schedule changed while waiting
        SCHEDULE_PRESENT = 2,     // the frame is due: present it now
    };
    ScheduleOutcome Schedule(const ScheduleParams& params, int64_t timestampMs, int64_t* leadNs);

protected:
    using Base = CMediaStreamThreadImpl<T>;
    using Base::CompleteRequest;
    using Base::m_pendingRequest;
    using Base::m_stateMutex;
    using Base::m_wakeUp;

    // Waits on the wake-up condition until a request, a wake-up or a
    // schedule change (state mutex held by `lock`).
    void WaitForWork(std::unique_lock<std::recursive_mutex>& lock);
    void StampAndDeliver(IQMediaSample* sample, const ScheduleParams& params, int64_t timestampMs, int64_t leadNs,
                         bool video);

    std::shared_ptr<CLiveMediaStreamPlayer2> m_player;
    CLogger2 m_log;
    ScheduleClock m_clock;
    std::atomic<bool> m_scheduleChanged{false};
    bool m_wakePending = false; // state mutex
    const bool m_resetsBase;
    int64_t m_lastFrameNs = kScheduleUnset;
    int64_t m_lastDueNs = kScheduleUnset;
    // The status as the cache side reads it without the state mutex.
    std::atomic<int32_t> m_mode{0};
};

class CLiveMediaStreamPlayer2 : public CLiveMediaStreamPlayerBase {
public:
    class CVideoStreamDecoderThread;
    class CAudioStreamDecoderThread;

    // Hard caps of the frame cache. The overflow rule only cuts back to a key
    // frame, so a stalled decoder or a very long group of pictures would let
    // the cache grow without end; past these caps the oldest entries go.
    static constexpr size_t kDefaultMaxCacheEntries = 2048;
    static constexpr size_t kDefaultMaxCacheBytes = size_t{64} << 20;
    static constexpr size_t kCacheReserve = 256;

    explicit CLiveMediaStreamPlayer2(uint32_t ownerInstance, ScheduleClock clock = {});
    ~CLiveMediaStreamPlayer2() override;

    const char* GetName() override { return "zlive2"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == 101 || type == 201 || type == 301; }
    ZRESULT SetMediaSource(const void* info, uint64_t size) override;
    const void* GetMediaSource() override { return &m_sourceInfo; }
    ZRESULT CopyMediaSource(char* buffer, uint64_t* size) override;
    uint32_t GetMediaSourceSize() override { return sizeof(LiveMediaSourceInfo); }
    int32_t GetMediaSourceType() override { return m_sourceInfo.type; }
    ZRESULT Play(int64_t start) override;
    ZRESULT Pause() override;
    ZRESULT Stop() override;
    ZRESULT Flush() override;
    ZRESULT EnableTimeControl(bool enable, int64_t reserved) override;
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t reserved) override;
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;

    void OnStatusChanged(IMediaSourceStream* source, uint32_t status, int32_t code) override;
    int32_t OnVideoFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) override;
    int32_t OnAudioFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) override;

    // What the video thread must do with a dequeued frame besides decoding it.
    struct VideoDequeueMarks {
        bool fastPath = false;     // the first key frame, shown before the cache is ready
        bool flushDecoder = false; // the stream started over since the last frame taken
    };
    // For the decoder threads (stream lock taken inside).
    int32_t DequeueVideoFrame(MediaFrame* frame, ScheduleParams* params, VideoDequeueMarks* marks = nullptr);
    int32_t DequeueAudioFrame(MediaFrame* frame, ScheduleParams* params);
    // Whether a video (audio) entry is cached, and whether the oldest video
    // entry is a key frame.
    bool HasCachedFrame(bool video, bool* oldestVideoIsKey = nullptr);
    void NotifyScheduleChanged();
    void ResetScheduleBase();
    const ScheduleClock& Clock() const { return m_clock; }

    // Test and diagnostics reads.
    int32_t GetPlayState() const { return m_streamPlayState; }
    size_t GetCacheEntryCount();
    size_t GetCacheBytes();
    // Time from the oldest cached entry to the newest cached video frame
    // (the span the cache rules measure), 0 when no video frame is cached.
    int64_t GetCacheSpanMs();
    bool IsCacheReady();
    ScheduleParams GetScheduleParams();
    void SetCacheLimits(size_t maxEntries, size_t maxBytes);
    std::shared_ptr<CLiveMediaSourceStreamEx> GetSource();

private:
    struct DropCounts {
        uint32_t video = 0;
        uint32_t audio = 0;
    };
    // Both locks taken as one pair without a fixed order (std::lock tries the
    // second and backs off), so no order between them has to be kept.
    using PairLock = std::scoped_lock<std::recursive_mutex, std::recursive_mutex>;

    // The player's own rows (auth token, frame mode); others go to the live base.
    static std::span<const PropertyRow<CLiveMediaStreamPlayer2>> CacheProperties();
    ZRESULT StartFromStopped(bool play, int64_t start, std::unique_lock<std::recursive_mutex>& stateLock,
                             std::unique_lock<std::recursive_mutex>& streamLock);
    int32_t CreateDecoderThreads();
    void ClearCache();                                                   // stream lock held
    void ResetScheduleParams(const char* reason);                        // stream lock held
    bool CacheFrame(const MediaFrameInfo& info, const uint8_t* payload); // both locks held
    void EnforceCacheCaps(DropCounts* dropped);                          // stream lock held
    int64_t CacheSpan(int64_t newest) const;
    void WakeThreads(bool video, bool audio);
    bool ChangeDecoderPriority(bool video, int priority) override;
    std::shared_ptr<mts::CZFrameTranscodeImpl> VideoTranscoder() override;

    std::shared_ptr<CLiveMediaSourceStreamEx> m_source;
    std::shared_ptr<CVideoStreamDecoderThread> m_videoThread;
    std::shared_ptr<CAudioStreamDecoderThread> m_audioThread;
    std::recursive_mutex m_streamLock;
    bool m_cacheReady = false;
    bool m_firstFrameFastPath = true;
    bool m_waitKeyFrame = true;
    // Pictures the video decoder still holds belong to a stream that ended
    // (stream lock).
    bool m_decoderFlushPending = false;
    // The source's connection that the last video frame came over (both locks).
    uint32_t m_lastConnectionSerial = 0;
    std::vector<MediaFrame> m_cache;
    size_t m_cacheBytes = 0;
    size_t m_maxCacheEntries = kDefaultMaxCacheEntries;
    size_t m_maxCacheBytes = kDefaultMaxCacheBytes;
    int64_t m_lastBaseReset = 0;
    // Full video arrivals in a row; part of the schedule record, so every
    // reset of the schedule clears it (stream lock).
    uint32_t m_overflowCount = 0;
    ScheduleClock m_clock;
};

class CLiveMediaStreamPlayer2::CVideoStreamDecoderThread
    : public CLiveMediaStreamThreadImpl<CLiveMediaStreamPlayer2::CVideoStreamDecoderThread>,
      public mts::CZFrameTranscodeImpl,
      public mts::IZFrameTranscodeHost,
      public std::enable_shared_from_this<CLiveMediaStreamPlayer2::CVideoStreamDecoderThread> {
public:
    explicit CVideoStreamDecoderThread(std::shared_ptr<CLiveMediaStreamPlayer2> player);
    ~CVideoStreamDecoderThread() override;
    int32_t Start(const std::string& name, int priority);

    // Host side of the transcoding mix-in. The frames wait in the player's
    // cache: the thread passes what it sees there per call and handles
    // sending and decoding itself.
    void TranscodeWake() override;
    void TranscodeDecodeDirect(MediaFrame& frame) override;
    const CLogger2& TranscodeLog() override { return m_log; }
    std::shared_ptr<mts::IZFrameControlStreamThreadEvent> TranscodeSink() override { return shared_from_this(); }

    // The thread body.
    void Run();

private:
    void RunLoop();
    void PauseLoop();
    bool DecodeNextFrame();
    // Decodes a frame, waits for the due time of the picture returned and
    // delivers it.
    void DecodeAndPresent(MediaFrame& frame, const ScheduleParams& params, bool fastPath = false);
    void TakeMarks(const VideoDequeueMarks& marks);
    // Set when a dequeued frame starts a new stream; the decoder is flushed
    // before the next decode.
    std::atomic<bool> m_flushPending{false};
    // Takes the next cached video frame to the service; false when the cache
    // hands out nothing yet.
    bool SendNextFrame(std::unique_lock<std::recursive_mutex>& lock);
    void LeaveRunning();

    ffmpeg::VideoDecoderContext m_decoder;
    // Schedule of the frame last sent to the service; its transcoded picture
    // is presented with it (state mutex).
    ScheduleParams m_sentParams;
};

class CLiveMediaStreamPlayer2::CAudioStreamDecoderThread
    : public CLiveMediaStreamThreadImpl<CLiveMediaStreamPlayer2::CAudioStreamDecoderThread>,
      public std::enable_shared_from_this<CLiveMediaStreamPlayer2::CAudioStreamDecoderThread> {
public:
    explicit CAudioStreamDecoderThread(std::shared_ptr<CLiveMediaStreamPlayer2> player);
    ~CAudioStreamDecoderThread() override;
    int32_t Start(const std::string& name, int priority);

    // The thread body.
    void Run();

private:
    void RunLoop();

    ffmpeg::AudioDecoderContext m_decoder;
};

std::shared_ptr<IMediaStreamPlayer> CreateLiveMediaStreamPlayer2(uint32_t ownerInstance, uint32_t decoderValue);

} // namespace zplayer
