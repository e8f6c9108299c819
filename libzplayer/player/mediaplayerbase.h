// Player objects: the common base (kept state, sinks, stream-player
// factories, sample link, property setters and getters, transport
// operations and the stream-player event fan-out), the second-generation
// base and the three player classes.
#pragma once

#include <zcom/zcom_ext.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>

#include "core/utils/log_utils.h"
#include "core/utils/propertytable.h"
#include "mediastreamplayer.h"

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <span>

namespace zplayer {

// Kinds of stream player, in the order of the players' factory slots.
enum class StreamPlayerKind : int {
    Live = 0,
    Live2,
    OrvPlayback,
    OrvProPlayback,
    OrvProPlayback2,
    FailoverPlayback,
    FailoverPlayback2,
    ZoltFile,
    StdFile,
    Rtsp,
    Count,
};

// Creates one stream player for a player with the given instance number. The
// subsystems that build the concrete stream players install their creators;
// a kind without one cannot be created yet.
using StreamPlayerCreator = std::shared_ptr<IMediaStreamPlayer> (*)(uint32_t ownerInstance, uint32_t decoderValue);
void SetStreamPlayerCreator(StreamPlayerKind kind, StreamPlayerCreator creator);

// Property values a player keeps between stream players.
struct PlayerValues {
    bool videoEnabled = true, audioEnabled = true, videoSuppressed = false, audioSuppressed = false;
    bool audio2Enabled = true, audio2Suppressed = false;
    uint32_t videoCodecImpl = 1, audioCodecImpl = 1, threadCount = 1;
    int32_t hwaccelId = 0;
    HwDeviceValue device{};
    int64_t bandwidthInterval = 5000;
    int32_t videoPriority = 4, audioPriority = 4;
    uint32_t liveTimeouts[2] = {60000, 30000};
    int64_t liveMaxCacheBuffer = 500, liveMaxBuffer = 3000;
    int32_t liveMaxSeekback = 1000;
    uint32_t liveRetry[2] = {5, 30000};
    uint32_t playbackTimeouts[2] = {60000, 30000};
    uint32_t playbackGetStreamTimeout = 60000;
    int64_t playbackScheduleTimeout = INT64_MAX, playbackNotifyThreshold = INT64_MAX;
    uint8_t mtsEnabled = 0;
    MtsServerValue mtsServer{};
    MtsHwDeviceValue mtsHwDevice{};
    MtsEncoderValue mtsEncoder{};
    float mtsCrop[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int32_t mtsFps = 1;
    uint32_t mtsTimeouts[2] = {1000, 1000};
    uint32_t mtsReadyTimeout = 3000;
    // second generation
    char authToken[512] = {};
    uint32_t stepCount = 1;
    // first generation
    NegotiateCallbackValue negotiate{nullptr, nullptr};
    uint32_t liveFramePlaybackMode = 0, playbackFramePlaybackMode = 0;
    uint8_t seamlessLive = 0;
};

class CMediaPlayerBase : public IQMediaPlayer2,
                         public IQMediaPlayerStreamControl,
                         public IQPropertyStore,
                         public IMediaStreamPlayerEvent,
                         public zcom::CObjectRoot<zcom::CMultiThreadModel>,
                         public CLogger1 {
public:
    struct RenderTarget {
        std::mutex mutex;
        CMediaPlayerBase* player = nullptr;
    };

    // IQMediaPlayer / IQMediaPlayer2
    ZRESULT SetEvent(IQUnknown* sink) override;
    ZRESULT SetStreamSink(IQUnknown* sink) override;
    ZRESULT SetMediaSourceInfo(const MediaSourceInfo* info, uint64_t size) override;
    ZRESULT GetMediaSourceInfo(MediaSourceInfo* buffer, uint64_t* size) override;
    uint32_t GetMediaStreamStatus() override;
    uint32_t GetPlayState() override { return m_playState; }
    ZRESULT Play(int64_t startTime) override;
    ZRESULT Pause() override;
    ZRESULT Stop() override;
    ZRESULT EnableTimeControl(bool enable, int64_t startTime) override;
    bool IsTimeControlEnabled() override { return m_timeControl; }
    ZRESULT SetRate(float rate, int64_t startTime) override;
    float GetRate() override;
    ZRESULT Seek(int64_t position, int64_t startTime) override;
    ZRESULT Step(uint32_t frames) override;
    ZRESULT SetDirection(uint32_t direction, int64_t startTime) override;
    uint32_t GetDirection() override;
    ZRESULT Flush() override;
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t startTime) override;
    uint32_t GetFramePlaybackMode() override;
    // IQMediaPlayerStreamControl
    ZRESULT SetVideoDecoderTrafficControl(IQUnknown* control) override;
    // IQPropertyStore
    ZRESULT SetValue(int32_t id, const void* data, uint32_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint32_t size) override;
    // IMediaStreamPlayerEvent
    void OnStatusChanged(IMediaStreamPlayer* sender, int32_t status, int32_t hresult) override;
    void OnNotify(IMediaStreamPlayer* sender, uint32_t id, const void* data, uint64_t size) override;
    void NegotiateVideoDecode(IMediaStreamPlayer* sender, const MediaFrameInfo* frame, int32_t* hwaccelId,
                              uint32_t* threadCount) override;
    bool AllowVideoDecode(IMediaStreamPlayer* sender, int32_t hwaccelId, const MediaFrameInfo* frame) override;

    void FinalRelease();

protected:
    CMediaPlayerBase(const char* loggerName, uint32_t instance, const char* notifyPrefix);
    ~CMediaPlayerBase() override;

    // Factory slots.
    virtual std::shared_ptr<IMediaStreamPlayer> CreateStreamPlayer(StreamPlayerKind kind, ZRESULT* rc);
    // What the derived players decide.
    virtual ZRESULT SetMediaSourceInfoInner(const void* record, uint32_t size) = 0;
    virtual ZRESULT SetOwnValue(int32_t id, const void* data, uint32_t size, bool* handled);
    virtual ZRESULT GetOwnValue(int32_t id, void* data, uint32_t size, bool* handled);
    virtual bool AcceptsStepAndToken() const { return true; }
    IQUnknown* Sender() { return static_cast<IQMediaPlayer*>(this); }

    std::shared_ptr<IMediaStreamPlayer> TakeStreamPlayer(bool resetsPlayState);
    void BindSampleCallbacks(const std::shared_ptr<IMediaStreamPlayer>& player);
    void DetachSampleLink();
    void CloseStreamPlayer();
    static void CloseDetachedStreamPlayer(CLogger1& log, const char* what, std::shared_ptr<IMediaStreamPlayer> player);
    void ConfigureStreamPlayer(IMediaStreamPlayer* player, bool secondGeneration);
    void ResetRateMeasurement();
    void CountVideoFrame();
    ZRESULT AttachSource(ZRESULT rc, const void* record, uint32_t size, bool secondGeneration,
                         std::unique_lock<std::recursive_mutex>& lock);
    bool SourceEquals(const void* record, uint32_t size);
    void SetCurrentSource(const void* record, uint32_t size);
    void ClearCurrentSource();
    void LogSourceSet(const void* record);
    void ReleaseSinks();

    // Property setters (value already read from the caller's buffer).
    ZRESULT ApplyKept(int32_t id, const void* value, uint32_t width, void* kept, bool compare, bool (*passTo)(int32_t));
    ZRESULT ApplySwitch(int32_t id, bool value);
    ZRESULT GetFromStreamPlayer(int32_t id, void* data, uint32_t width, void* kept);

    // The player's property rows: switches and decoder settings go to the
    // stream player at once when one exists and are kept for the next one;
    // the kinds of a row say which stream players a kept value reaches.
    using PlayerRow = PropertyRow<CMediaPlayerBase>;
    static std::span<const PlayerRow> Properties();
    static bool (*PassTo(uint32_t kinds))(int32_t);
    template <auto Field> static ZRESULT ReadKept(CMediaPlayerBase& p, const PlayerRow& r, void* out);
    template <auto Field> static ZRESULT ReadThrough(CMediaPlayerBase& p, const PlayerRow& r, void* out);
    static ZRESULT ReadStreamPlayerOnly(CMediaPlayerBase& p, const PlayerRow& r, void* out);
    template <auto Field> static ZRESULT Keep(CMediaPlayerBase& p, const PlayerRow& r, const void* value);

    std::recursive_mutex m_stateMutex;
    std::shared_ptr<RenderTarget> m_link;
    // The client's event sink under a lock of its own, taken last and never
    // held while calling out: the stream players report with their event
    // lock held, so reaching m_stateMutex from there would invert the order
    // of a source change (m_stateMutex, then the stream player's SetEvent).
    std::mutex m_eventSinkMutex;
    zcom::ComPtr<IQMediaEvent> m_eventSink;
    std::recursive_mutex m_sinkMutex;
    zcom::ComPtr<IQMediaPlayerStreamSink> m_sink1;
    zcom::ComPtr<IQMediaPlayerStreamSink2> m_sink2;
    std::atomic<IQVideoDecoderTrafficControl*> m_trafficRaw{nullptr};
    zcom::ComPtr<IQVideoDecoderTrafficControl> m_traffic;

    // One slot per record form; 104 and 1002 share the file slot.
    LiveMediaSourceInfo m_liveSlot{};
    PlaybackMediaSourceInfo m_playbackSlot{};
    RtspMediaSourceInfo m_rtspSlot{};
    FileMediaSourceInfo m_fileSlot{};
    CenterPlaybackMediaSourceInfo m_centerPlaybackSlot{};
    CenterLiveMediaSourceInfo m_centerLiveSlot{};
    CenterSnapshotMediaSourceInfo m_centerSnapshotSlot{};
    CenterAnnouncementMediaSourceInfo m_centerAnnouncementSlot{};
    const void* m_current = nullptr;
    uint32_t m_currentSize = 0;

    std::mutex m_valueMutex; // guards m_values
    PlayerValues m_values;
    std::atomic<bool> m_timeControl{true};
    std::atomic<float> m_rate{1.0f};
    std::atomic<uint32_t> m_direction{0};
    std::atomic<uint32_t> m_framePlaybackMode{0};
    std::atomic<uint32_t> m_playState{0};
    std::shared_ptr<IMediaStreamPlayer> m_streamPlayer;

    std::mutex m_cacheMutex; // guards the caches below
    int32_t m_status = 0, m_hresult = 0, m_returnCode = 0;
    uint8_t m_statusBlock[260] = {};
    AudioFormatEventData m_audioFormats[2]{};
    VideoFormatEventData m_videoFormat{};
    std::atomic<int32_t> m_activatedHwaccel{0};

    std::atomic<float> m_measuredRate{0.0f};
    std::atomic<uint32_t> m_frameCount{0};
    std::atomic<int64_t> m_windowStart{0};

    CLogger1 m_notifyLog;
    CLogger1 m_dropLog;
    CLogger1 m_bufferingLog;
};

template <auto Field> inline ZRESULT CMediaPlayerBase::ReadKept(CMediaPlayerBase& p, const PlayerRow& r, void* out)
{
    std::lock_guard lock(p.m_valueMutex);
    std::memcpy(out, &(p.m_values.*Field), r.size);
    return ZCOM_S_OK;
}

template <auto Field> inline ZRESULT CMediaPlayerBase::ReadThrough(CMediaPlayerBase& p, const PlayerRow& r, void* out)
{
    return p.GetFromStreamPlayer(r.id, out, r.size, &(p.m_values.*Field));
}

template <auto Field> inline ZRESULT CMediaPlayerBase::Keep(CMediaPlayerBase& p, const PlayerRow& r, const void* value)
{
    return p.ApplyKept(r.id, value, r.size, &(p.m_values.*Field), true, PassTo(r.kinds));
}

// Shared operations of CMediaPlayer2 and CMediaPlayer3.
class CMediaPlayer2Base : public CMediaPlayerBase {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaPlayer2Base)
    ZCOM_INTERFACE_ENTRY(IQMediaPlayer2)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaPlayer::kIid, IQMediaPlayer2)
    ZCOM_INTERFACE_ENTRY(IQMediaPlayerStreamControl)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_END_INTERFACE_MAP()

protected:
    using CMediaPlayerBase::CMediaPlayerBase;
    ZRESULT SetMediaSourceInfoInner(const void* record, uint32_t size) override;
    // Stream-player kind for a type, or false when the type is refused.
    virtual bool ChooseKind(int32_t type, StreamPlayerKind* kind) = 0;
};

class CMediaPlayer2 : public CMediaPlayer2Base {
public:
    static bool IsTypeSupported(int32_t type);
    CMediaPlayer2();
    ~CMediaPlayer2() override;
    bool IsMediaSourceTypeSupported(int32_t type) override;

protected:
    bool ChooseKind(int32_t type, StreamPlayerKind* kind) override;
};

class CMediaPlayer3 : public CMediaPlayer2Base {
public:
    CMediaPlayer3();
    ~CMediaPlayer3() override;
    bool IsMediaSourceTypeSupported(int32_t type) override;

protected:
    bool ChooseKind(int32_t type, StreamPlayerKind* kind) override;
};

// First-generation player: IQMediaPlayer only, frame playback modes as
// properties, a negotiation callback and seamless live.
class CMediaPlayer : public CMediaPlayerBase {
public:
    ZCOM_BEGIN_INTERFACE_MAP(CMediaPlayer)
    ZCOM_INTERFACE_ENTRY_IID(IQMediaPlayer::kIid, IQMediaPlayer2)
    ZCOM_INTERFACE_ENTRY(IQMediaPlayerStreamControl)
    ZCOM_INTERFACE_ENTRY(IQPropertyStore)
    ZCOM_END_INTERFACE_MAP()

    CMediaPlayer();
    ~CMediaPlayer() override;
    bool IsMediaSourceTypeSupported(int32_t type) override;
    ZRESULT Stop() override;
    void NegotiateVideoDecode(IMediaStreamPlayer* sender, const MediaFrameInfo* frame, int32_t* hwaccelId,
                              uint32_t* threadCount) override;
    void FinalRelease();

protected:
    std::shared_ptr<IMediaStreamPlayer> CreateStreamPlayer(StreamPlayerKind kind, ZRESULT* rc) override;
    ZRESULT SetMediaSourceInfoInner(const void* record, uint32_t size) override;
    ZRESULT SetOwnValue(int32_t id, const void* data, uint32_t size, bool* handled) override;
    ZRESULT GetOwnValue(int32_t id, void* data, uint32_t size, bool* handled) override;
    // The first generation's own rows, looked at before the player's.
    static std::span<const PlayerRow> FirstGenerationProperties();
    bool AcceptsStepAndToken() const override { return false; }

private:
    void CloseParkedPlayer();
    std::shared_ptr<IMediaStreamPlayer> m_parked;
};

} // namespace zplayer
