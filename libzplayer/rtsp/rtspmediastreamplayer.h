// The stream player of RTSP sources (source type 1001): a reader thread
// connects through libavformat, reconnects, and fills the receive buffer; a
// video and an audio decoder thread take packets out of it, decode them and
// deliver each sample at its presentation time. Live: forward at rate 1 only.
#pragma once

#include "live/livemediastreamplayerbase.h"
#include "core/threads/workerthreadimpl.h"
#include "outputgate.h"

#include <zplayer/mediasourceinfo.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecParameters;
struct AVPacket;
struct SwsContext;

namespace zplayer {

// Stream status values of the reader's reports.
enum RtspStreamStatus : uint32_t {
    RTSP_STATUS_IDLE = 0,
    RTSP_STATUS_ERROR = 1,
    RTSP_STATUS_CONNECTING = 2,
    RTSP_STATUS_CONNECTED = 3,
    RTSP_STATUS_DISCONNECTED = 4,
};

// What one stream of a connection is, copied when the connection opened (the
// demuxer may change its own stream records while it reads).
struct RtspStreamFacts {
    int kind = -1; // 0 video, 1 audio, -1 anything else
    uint8_t track = 0;
    AVCodecParameters* parameters = nullptr;
};

// One open connection: the demuxer context and its stream facts. It closes
// once the reader and every buffered packet of it have let go.
struct RtspConnection {
    AVFormatContext* format = nullptr;
    std::vector<RtspStreamFacts> streams;
    // Set to the steady clock when the input closes; shared with the reader.
    std::shared_ptr<std::atomic<int64_t>> closeTime;
    // What libavformat's interrupt callback is given: the demuxer's own
    // connections keep a copy of it and call it while they close, which may
    // be after the reader is gone (the last packet let go on a decoder
    // thread). It lives as long as the connection.
    std::shared_ptr<void> interruptTarget;
    ~RtspConnection();
};

// One received packet; its times are nanoseconds.
struct RtspPacketEntry {
    std::shared_ptr<RtspConnection> connection;
    AVPacket* packet = nullptr;
    int kind = 0; // 0 video, 1 audio
    RtspPacketEntry() = default;
    RtspPacketEntry(const RtspPacketEntry&) = delete;
    RtspPacketEntry& operator=(const RtspPacketEntry&) = delete;
    ~RtspPacketEntry();
    int64_t TimeNs() const;
    int64_t DurationNs() const;
    bool IsKey() const;
    int32_t Size() const;
    const RtspStreamFacts& Stream() const;
};
using RtspEntry = std::unique_ptr<RtspPacketEntry>;

// The URL with the password of its user information masked, for logs.
std::string MaskRtspUrl(const char* url);

class CRTSPMediaStreamPlayer : public COutputGated<CLiveMediaStreamPlayerBase> {
public:
    template <class T> class CRtspWorker;
    class CGetMediaStreamThread;
    class CStreamDecoderThread;
    class CVideoStreamDecoderThread;
    class CAudioStreamDecoderThread;

    explicit CRTSPMediaStreamPlayer(uint32_t ownerInstance);
    ~CRTSPMediaStreamPlayer() override;

    const char* GetName() override { return "ff rtsp"; }
    bool IsSourceTypeSupported(int32_t type) override { return type == MEDIA_SOURCE_RTSP; }
    ZRESULT SetMediaSource(const void* info, uint64_t size) override;
    const void* GetMediaSource() override { return &m_source; }
    ZRESULT CopyMediaSource(char* buffer, uint64_t* size) override;
    uint32_t GetMediaSourceSize() override { return sizeof(RtspMediaSourceInfo); }
    int32_t GetMediaSourceType() override { return m_source.type; }
    ZRESULT Play(int64_t start) override;
    ZRESULT Pause() override;
    ZRESULT Stop() override;
    ZRESULT Flush() override;
    ZRESULT EnableTimeControl(bool enable, int64_t time) override;
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t time) override;
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;
    // The values this player answers itself; the others go to the live base.
    static std::span<const PropertyRow<CRTSPMediaStreamPlayer>> RtspProperties();
    // The live source interface of the base is not used: packets come from
    // the reader thread.
    int32_t OnVideoFrame(IMediaSourceStream*, const uint8_t*, const uint8_t*) override { return 0; }
    int32_t OnAudioFrame(IMediaSourceStream*, const uint8_t*, const uint8_t*) override { return 0; }

    // ---- for the reader thread
    // Reports a stream status (status 1 and 4 flush the buffer first).
    void ReportStreamStatus(uint32_t status, int32_t code, uint32_t httpStatus, int32_t libraryError);
    void SetCodecAvailability(bool video, bool audio);
    // Take one entry each.
    void ReceiveVideo(RtspEntry entry);
    void ReceiveAudio(RtspEntry entry);
    bool FrameDumpEnabled() const { return m_frameDump; }
    // The connection settings (values 20101 and 20106) as they are now.
    struct ConnectionSettings {
        uint32_t connectTimeoutMs;
        uint32_t streamTimeoutMs;
        uint32_t attempts;
        uint32_t reconnectDelayMs;
    };
    ConnectionSettings Settings();
    RtspMediaSourceInfo SourceCopy();

    // ---- for the decoder threads
    bool HasEntry(int kind);
    // The next entry of its kind with the player's schedule parameters.
    RtspEntry DequeueVideo(ScheduleParams* params);
    RtspEntry DequeueAudio(ScheduleParams* params);
    bool VideoCodecAvailable() const { return m_videoCodecAvailable; }
    bool AudioCodecAvailable() const { return m_audioCodecAvailable; }
    bool HevcAllowed() const { return m_rtspHevcAllowed; }
    // Hard caps of the audio entries of the receive buffer. Video is cut
    // back to a key frame when the buffer is full, audio is not: a paused or
    // stalled audio-only source would grow the buffer without end, so past
    // these caps the oldest audio entries go (reported as dropped frames).
    static constexpr size_t kDefaultMaxAudioEntries = 2048;
    static constexpr uint64_t kDefaultMaxAudioBytes = uint64_t{64} << 20;
    void SetAudioCacheLimits(size_t maxEntries, uint64_t maxBytes);
    // Entries buffered now (tests and diagnostics).
    size_t BufferedEntries();

private:
    struct Threads {
        std::shared_ptr<CVideoStreamDecoderThread> video;
        std::shared_ptr<CAudioStreamDecoderThread> audio;
        std::shared_ptr<CGetMediaStreamThread> reader;
    };
    bool ChangeDecoderPriority(bool video, int priority) override;
    std::shared_ptr<mts::CZFrameTranscodeImpl> VideoTranscoder() override { return nullptr; }
    ZRESULT CreateThreads();
    // From stopped: the threads made and initialised (both locks held by the
    // caller); on failure the locks are let go, `failure` is logged and the
    // player stopped.
    ZRESULT StartFromStopped(std::unique_lock<std::recursive_mutex>& state, std::unique_lock<std::mutex>& buffer,
                             const char* failure);
    void ResetScheduleParams(const char* what);
    // Both player locks held.
    void ClearBuffer(std::list<RtspEntry>& released);
    RtspEntry DequeueLocked(int kind, ScheduleParams* params, std::list<RtspEntry>& discarded);
    // Copies the parameters to the decoder threads (no player lock held).
    void Propagate(const Threads& threads, const ScheduleParams& params);
    void Wake(const Threads& threads, bool video, bool audio);
    Threads CurrentThreads();
    // Buffer length in ms from the oldest entry to `newestNs` (buffer lock held).
    int64_t BufferLengthMs(int64_t newestNs) const;
    // Drops the oldest audio entries past the hard limits (buffer lock held);
    // the number dropped.
    uint32_t CapAudioLocked(std::list<RtspEntry>& removed);

    RtspMediaSourceInfo m_source{};
    const bool m_frameDump;
    const bool m_rtspHevcAllowed;
    std::shared_ptr<CVideoStreamDecoderThread> m_videoThread;
    std::shared_ptr<CAudioStreamDecoderThread> m_audioThread;
    std::shared_ptr<CGetMediaStreamThread> m_readerThread;

    std::mutex m_bufferLock;
    std::list<RtspEntry> m_buffer;
    size_t m_entryCount = 0;
    size_t m_bufferedAudioEntries = 0;
    uint64_t m_bufferedAudioBytes = 0;
    size_t m_maxAudioEntries = kDefaultMaxAudioEntries;
    uint64_t m_maxAudioBytes = kDefaultMaxAudioBytes;
    bool m_cacheReady = false;
    bool m_waitKeyFrame = true;
    std::atomic<bool> m_videoCodecAvailable{false};
    std::atomic<bool> m_audioCodecAvailable{false};
};

// A worker of the RTSP player: the request protocol, with Stop posted
// without waiting, and the run it belongs to. T is the concrete thread.
template <class T> class CRTSPMediaStreamPlayer::CRtspWorker : public CMediaStreamThreadImpl<T> {
public:
    CRtspWorker(std::shared_ptr<CRTSPMediaStreamPlayer> player, uint64_t run, const char* tag);
    // Posts Stop and lets go of the thread's handle; the thread ends by
    // itself and the thread manager collects it.
    void PostStop();
    // Wakes the thread's waits.
    void Wake();

protected:
    using Base = CMediaStreamThreadImpl<T>;
    using Base::CompleteRequest;
    using Base::m_pendingRequest;
    using Base::m_startTime;
    using Base::m_stateMutex;
    using Base::m_status;
    using Base::m_wakeUp;
    using Lock = std::unique_lock<std::recursive_mutex>;
    // The procedure's frame: Init, then Run/Pause/Stop until Stop; `run`
    // is the run loop (it returns with a Pause or Stop request pending).
    void Procedure(const std::function<void()>& init, const std::function<void(Lock&)>& run,
                   const std::function<void()>& pause, const std::function<void()>& stop);
    // A request is waiting (state mutex held).
    bool Pending() const { return m_pendingRequest != MSR_NONE; }

    std::shared_ptr<CRTSPMediaStreamPlayer> m_player;
    CLogger2 m_log;
    const uint64_t m_run;
    const char* const m_tag;
    bool m_woken = false; // state mutex
};

class CRTSPMediaStreamPlayer::CGetMediaStreamThread
    : public CRTSPMediaStreamPlayer::CRtspWorker<CRTSPMediaStreamPlayer::CGetMediaStreamThread>,
                                                      public std::enable_shared_from_this<CGetMediaStreamThread> {
public:
    CGetMediaStreamThread(std::shared_ptr<CRTSPMediaStreamPlayer> player, uint64_t run);
    int32_t Start(const std::string& name, int priority);

    // libavformat's interrupt callback (reader thread, or whichever thread
    // closes a connection): its argument is an InterruptTarget.
    static int Interrupt(void* target);
    // The thread body.
    void Run();

private:
    // The reader an interrupt callback asks; once it is gone the answer is
    // "interrupt".
    struct InterruptTarget {
        std::weak_ptr<CGetMediaStreamThread> reader;
    };
    int CheckInterrupt();
    void RunLoop(Lock& lock);
    int32_t ConnectLoop(Lock& lock);
    int32_t Open(int attempt, std::shared_ptr<RtspConnection>* out);
    void DescribeStreams(AVFormatContext* format);
    void ReadLoop();
    void ClearConnection();
    int64_t LastClose() const { return m_lastClose->load(); }

    std::shared_ptr<RtspConnection> m_connection;
    RtspMediaSourceInfo m_sourceCopy{};
    std::atomic<bool> m_connected{false};
    std::atomic<int64_t> m_openStart{0};
    std::shared_ptr<std::atomic<int64_t>> m_lastClose = std::make_shared<std::atomic<int64_t>>(0);
    std::atomic<int64_t> m_lastVideoArrival{0};
    std::atomic<int64_t> m_lastAudioArrival{0};
    int64_t m_lastVideoTime = 0;
    int64_t m_lastAudioTime = 0;
    int64_t m_lastRawVideoPts = 0;
    int64_t m_lastRawVideoDuration = 0;
    uint32_t m_connectTimeoutMs = 60000;
    uint32_t m_streamTimeoutMs = 30000;
};

// What the two decoder threads share: the parameter copy, the scheduler and
// the delivery values.
class CRTSPMediaStreamPlayer::CStreamDecoderThread
    : public CRTSPMediaStreamPlayer::CRtspWorker<CRTSPMediaStreamPlayer::CStreamDecoderThread>,
                                                     public std::enable_shared_from_this<CStreamDecoderThread> {
public:
    CStreamDecoderThread(std::shared_ptr<CRTSPMediaStreamPlayer> player, uint64_t run, bool video);
    ~CStreamDecoderThread();
    int32_t Start(const std::string& name, int priority);
    // Takes the player's parameters when they differ from the thread's copy
    // and ends a scheduler wait.
    void TakeParams(const ScheduleParams& params);
    // The thread body.
    void Run();

protected:
    enum Schedule { SCHEDULE_ON_TIME, SCHEDULE_INTERRUPTED, SCHEDULE_CHANGED };
    void RunLoop(Lock& lock);
    Schedule WaitUntil(int64_t timeNs, int64_t* mediaOffsetNs);
    void SetDeliveryValues(IQMediaSample* sample, int64_t timeNs, int64_t durationNs, int64_t mediaOffsetNs);
    // One packet to a sample: 0 with or without a sample, 1 nothing, negative
    // an error. *timeNs: the time the sample shows (a reordering decoder
    // hands out an earlier packet's picture).
    ZRESULT DecodeVideoEntry(const RtspPacketEntry& entry, IQMediaSample** out, int64_t* timeNs);
    ZRESULT DecodeAudioEntry(const RtspPacketEntry& entry, IQMediaSample** out);
    ZRESULT PacketSample(const RtspPacketEntry& entry, const MediaFrameInfo& info, IQMediaSample** out);

    const bool m_video;
    ScheduleParams m_params;
    std::atomic<bool> m_paramsChanged{false};
    ffmpeg::VideoDecoderContext m_videoDecoder;
    ffmpeg::AudioDecoderContext m_audioDecoder;
    SwsContext* m_scaler = nullptr;
    int32_t m_decodedWidth = 0;
    int32_t m_decodedHeight = 0;
    int32_t m_audioParams[4] = {}; // codec, channels, rate, bits of the open decoder
    bool m_lastAllowed = true;
};

class CRTSPMediaStreamPlayer::CVideoStreamDecoderThread : public CRTSPMediaStreamPlayer::CStreamDecoderThread {
public:
    CVideoStreamDecoderThread(std::shared_ptr<CRTSPMediaStreamPlayer> player, uint64_t run)
        : CStreamDecoderThread(std::move(player), run, true)
    {
    }
};

class CRTSPMediaStreamPlayer::CAudioStreamDecoderThread : public CRTSPMediaStreamPlayer::CStreamDecoderThread {
public:
    CAudioStreamDecoderThread(std::shared_ptr<CRTSPMediaStreamPlayer> player, uint64_t run)
        : CStreamDecoderThread(std::move(player), run, false)
    {
    }
};

// The Rtsp creator of the engine's stream-player factory.
std::shared_ptr<IMediaStreamPlayer> CreateRTSPMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);

// The engine media type of a stream's codec as the frame descriptions carry it.
int32_t RtspMediaType(const AVCodecParameters* parameters, int kind);

} // namespace zplayer
