// Common base of the stream players that play recordings from a server: the
// stored source record (the concrete player owns it), the decoder thread
// behind IMediaStreamDecoderThread, the time-outs and scheduling thresholds
// the decoder and control threads use, and the play-out operations (time
// control, rate, seek, direction, step, frame playback mode), which it
// records and forwards to the decoder thread outside the player lock. Play,
// pause, stop and setting the source belong to the concrete players.
#pragma once

#include "player/mediastreamplayerbase.h"

#include <zplayer/mediasourceinfo.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace zplayer {

#pragma pack(push, 1)
// The buffered range of a decoder thread, ordered in the play direction.
struct PlaybackBufferInfo {
    int64_t first = 0;
    int64_t last = 0;
    uint32_t bytes = 0;
};
#pragma pack(pop)
static_assert(sizeof(PlaybackBufferInfo) == 20, "buffer info layout");

class CPlaybackMediaStreamPlayerBase : public CMediaStreamPlayerBase {
public:
    class IMediaStreamDecoderThread {
    public:
        virtual ~IMediaStreamDecoderThread() = default;
        virtual void EnableTimeControl(bool enable, int64_t startTime) = 0;
        virtual void SetRate(float rate, int64_t startTime) = 0;
        virtual void Seek(int64_t time, int64_t startTime) = 0;
        virtual ZRESULT Step(uint32_t frames) = 0;
        virtual void SetDirection(int32_t direction, int64_t startTime) = 0;
        virtual void SetFramePlaybackMode(int32_t mode, int64_t startTime) = 0;
        virtual void SetNextVideoFrameStepNum(uint32_t n) = 0;
        virtual PlaybackBufferInfo GetBufferInfo() = 0;
        virtual float GetActiveRate() = 0;
    };

    CPlaybackMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance, uint32_t ownInstance,
                                   uint32_t bufferLimit);
    ~CPlaybackMediaStreamPlayerBase() override;

    const void* GetMediaSource() override { return m_source; }
    uint32_t GetMediaSourceSize() override;
    int32_t GetMediaSourceType() override;
    ZRESULT Flush() override { return 1; }
    ZRESULT EnableTimeControl(bool enable, int64_t startTime) override;
    ZRESULT SetRate(float rate, int64_t startTime) override;
    ZRESULT Seek(int64_t time, int64_t startTime) override;
    ZRESULT SetDirection(int32_t direction, int64_t startTime) override;
    ZRESULT Step(uint32_t frames) override;
    int32_t GetStatus() override { return static_cast<int32_t>(m_stateWord); }
    ZRESULT CopyStatusBlock(void* block260) override;
    int32_t GetReturnCode() override { return static_cast<int32_t>(m_statusDetail); }
    ZRESULT SetFramePlaybackMode(uint32_t mode, int64_t startTime) override;
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;

    // The values this layer answers (MP_PROP_* ids); the others go to the
    // stream-player base.
    static std::span<const PropertyRow<CPlaybackMediaStreamPlayerBase>> PlaybackProperties();

    // Reports a session that failed for good to the player's owner.
    void FirePlaybackError(int32_t code);
    void ResetStatisticsTime() { m_lastStatisticsTime = 0; }

    // The settings a concrete player hands each new decoder thread.
    uint32_t BufferLimit() const { return m_bufferLimit; }
    uint32_t ConnectTimeoutMs() const { return m_connectTimeoutMs; }
    uint32_t StreamTimeoutMs() const { return m_streamTimeoutMs; }
    uint32_t GetStreamTimeoutMs() const { return m_getStreamTimeoutMs; }
    int64_t ScheduleFrameTimeout() const { return m_scheduleFrameTimeout; }
    int64_t ScheduleFrameNotifyThreshold() const { return m_scheduleFrameNotifyThreshold; }

protected:
    // A reference to the decoder thread, taken under the player lock.
    std::shared_ptr<IMediaStreamDecoderThread> DecoderThread();
    // The record's token field, or null for a type without one.
    char* TokenField();
    // Called with the player lock held by the play-out changes.
    std::shared_ptr<IMediaStreamDecoderThread> AnchorStartLocked(const char* operation, int64_t& startTime);

    MediaSourceInfo* m_source = nullptr; // the concrete player's own record
    uint32_t m_bufferLimit;
    uint32_t m_connectTimeoutMs = 60000;
    uint32_t m_streamTimeoutMs = 30000;
    uint32_t m_getStreamTimeoutMs = 60000;
    int64_t m_scheduleFrameTimeout = std::numeric_limits<int64_t>::max();
    int64_t m_scheduleFrameNotifyThreshold = std::numeric_limits<int64_t>::max();
    std::shared_ptr<IMediaStreamDecoderThread> m_decoderThread;
    uint32_t m_stateWord = 0;
    uint8_t m_streamFormats[260] = {};
    uint32_t m_statusDetail = 0;
    int64_t m_lastStatisticsTime = 0;
};

} // namespace zplayer
