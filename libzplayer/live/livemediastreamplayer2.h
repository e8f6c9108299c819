// The caching live stream player ("zlive2") that every live tile plays
// through: one frame cache in arrival order, two decoder threads that take
// frames from it, and a presentation schedule against a latched time base.
#pragma once

#include "live/livemediasource.h"
#include "live/livemediastreamplayerbase.h"
#include "live/workerthread.h"
#include "mediaframe.h"

#include <zplayer/mediasourceinfo.h>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace zplayer {

class CLiveMediaStreamPlayer2 : public CLiveMediaStreamPlayerBase,
                                public IMediaSourceStreamEvent,
                                public std::enable_shared_from_this<CLiveMediaStreamPlayer2> {
public:
    // Hard limits of the frame cache, whatever the stream's time stamps say:
    // a stalled decoder or a stream without key frames must not make it grow
    // without bound.
    static constexpr size_t kCacheEntryLimit = 4096;
    static constexpr uint64_t kCacheByteLimit = 256ull * 1024 * 1024;

    class CStreamThread;
    class CVideoStreamDecoderThread;
    class CAudioStreamDecoderThread;

    explicit CLiveMediaStreamPlayer2(uint32_t ownerInstance);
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
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t time) override;
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;

    void OnStatusChanged(IMediaSourceStream* source, uint32_t status, int32_t code) override;
    int32_t OnVideoFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) override;
    int32_t OnAudioFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) override;

    // For the decoder threads. 0 when a frame was handed out, 1 when none.
    int32_t DequeueVideoFrame(MediaFrame* frame, ScheduleParams* params);
    int32_t DequeueAudioFrame(MediaFrame* frame, ScheduleParams* params);
    void NotifyScheduleChanged();
    void ResetScheduleBase();

    int32_t GetPlayState() const { return m_playState; }
    size_t CacheEntryCount();
    std::shared_ptr<CLiveMediaSourceStreamEx> GetSource();

private:
    ZRESULT StartFromStopped(bool play, int64_t start);
    void ResetScheduleParams(const char* reason);
    void ClearCache();
    // Cache an arriving frame; false when it was not kept.
    bool CacheFrame(const MediaFrameInfo& info, const uint8_t* payload);
    // Enforces the hard limits; returns video and audio entries dropped.
    void EnforceCacheLimits(uint32_t* video, uint32_t* audio);
    void EraseOlderThan(size_t index);
    void WakeVideo();
    void WakeAudio();
    void StartTimers();
    void ArmFrameRateTimer();
    void ArmByteRateTimer();

    LiveMediaSourceInfo m_sourceInfo;
    std::shared_ptr<CLiveMediaSourceStreamEx> m_source;
    std::shared_ptr<CVideoStreamDecoderThread> m_videoThread;
    std::shared_ptr<CAudioStreamDecoderThread> m_audioThread;

    std::recursive_mutex m_streamLock; // the cache, its flags and m_scheduleParams
    bool m_cacheReady = false;
    bool m_firstFrameFastPath = true;
    bool m_waitKeyFrame = true;
    std::vector<MediaFrame> m_cache;
    uint64_t m_cacheBytes = 0;
    int64_t m_lastBaseReset = 0;
    uint32_t m_overflowCount = 0;
};

std::shared_ptr<IMediaStreamPlayer> CreateLiveMediaStreamPlayer2(uint32_t ownerInstance, uint32_t decoderValue);

} // namespace zplayer
