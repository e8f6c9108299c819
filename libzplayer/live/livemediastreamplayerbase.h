// Common base of the live stream players: the live settings, the refused
// time-axis operations, the status of the last live connection, the source
// record and the configured source, the decoder thread priorities and the
// statistics timers.
#pragma once

#include "core/media/media_stream_connection_interfaces.h"
#include "live/livemediasource.h"
#include "transcode/zframe_transcode.h"
#include "mediastreamplayerbase.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>

namespace zplayer {

#pragma pack(push, 1)
// Presentation schedule of the caching live player.
struct ScheduleParams {
    bool enabled = true;
    int64_t clockBaseNs = std::numeric_limits<int64_t>::max();
    int64_t frameBaseNs = std::numeric_limits<int64_t>::max();
    int64_t maxOffsetMs = 5000;
    int64_t overflowMarginMs = 3000;
    int64_t jitterMs = 400;
    int32_t overflowLimit = 30;
    int32_t next = 1;
    int32_t last = 5;
};
#pragma pack(pop)

// libavcodec id of an engine video codec kind (0 for none).
int32_t VideoCodecKindToAVCodecId(int32_t kind);

class CLiveMediaStreamPlayerBase : public CMediaStreamPlayerBase,
                                   public IMediaSourceStreamEvent,
                                   public std::enable_shared_from_this<CLiveMediaStreamPlayerBase> {
public:
    CLiveMediaStreamPlayerBase(const char* loggerName, uint32_t ownerInstance, uint32_t ownInstance);
    ~CLiveMediaStreamPlayerBase() override;

    ZRESULT EnableTimeControl(bool enable, int64_t reserved) override;
    ZRESULT SetRate(float rate, int64_t reserved) override;
    ZRESULT Seek(int64_t time, int64_t reserved) override;
    ZRESULT SetDirection(int32_t direction, int64_t reserved) override;
    ZRESULT Step(uint32_t frames) override;
    int32_t GetStatus() override { return static_cast<int32_t>(m_streamStatus.load()); }
    ZRESULT CopyStatusBlock(void* block260) override;
    int32_t GetReturnCode() override { return m_serverReturnCode; }
    ZRESULT SetValue(int32_t id, const void* data, uint64_t size) override;
    ZRESULT GetValue(int32_t id, void* data, uint64_t size) override;
    // Records the source's status and reports it to the owner.
    void OnStatusChanged(IMediaSourceStream* source, uint32_t status, int32_t code) override;
    void ResetStatistics();

    void UpdateFrameRate();
    void UpdateByteRates();

protected:
    // The player as its concrete class, for the decoder threads it makes.
    template <class T> std::shared_ptr<T> SharedSelf() { return std::static_pointer_cast<T>(shared_from_this()); }

    // Sets the priority of the player's running video or audio decoder
    // thread: false only when the system refused it (m_stateLock held).
    virtual bool ChangeDecoderPriority(bool video, int priority) = 0;
    // The video decoder thread's transcoding part, or null (m_stateLock held).
    virtual std::shared_ptr<mts::CZFrameTranscodeImpl> VideoTranscoder() = 0;

    // A new source for the record, set up from the live settings with this
    // player as its sink (m_stateLock held). *rc: the record's result.
    std::shared_ptr<CLiveMediaSourceStreamEx> CreateConfiguredSource(ZRESULT* rc);

    // Frame-rate (every second) and byte-rate (every bandwidth interval)
    // statistics, on the background I/O service (m_stateLock held). The
    // timers hold the player weakly: a released player goes at once, and a
    // stopped one is not kept for a pending tick.
    void StartStatisticsTimers();
    void StopStatisticsTimers();

    // The source record both live players keep: taking a new one (refused while
    // not stopped, S_FALSE when unchanged) and copying it out. The caller holds
    // the locks its player guards the record with.
    ZRESULT AssignLiveSource(const void* info, uint64_t size);
    ZRESULT CopyLiveSource(char* buffer, uint64_t* size) const;

    LiveMediaSourceInfo m_sourceInfo{};

    // Statistics counters of the frame callbacks (player lock held).
    void CountFrame(bool video, const MediaFrameInfo& info);
    // A video frame whose header does not parse: 0xD1040202, and for a known
    // video code without a decoder here one unsupported-format event per
    // start of the player.
    int32_t RefuseVideoFrame(const wendix::FrameHeader& header);
    std::atomic<bool> m_unsupportedReported{false};

private:
    // The live rows; ids without one go to the stream-player base.
    static std::span<const PropertyRow<CLiveMediaStreamPlayerBase>> LiveProperties();
    ZRESULT SetDecodePriority(bool video, const PropertyRow<CLiveMediaStreamPlayerBase>& row, const void* value);
    std::shared_ptr<mts::CZFrameTranscodeImpl> LockedVideoTranscoder();
    // Arms one statistics timer: every period (null: the bandwidth interval)
    // it runs update under the state lock and arms itself again, until the
    // player stops or goes.
    void ArmStatisticsTimer(std::shared_ptr<boost::asio::steady_timer> CLiveMediaStreamPlayerBase::*timer,
                            int64_t CLiveMediaStreamPlayerBase::*stamp, void (CLiveMediaStreamPlayerBase::*update)(),
                            std::chrono::milliseconds (*period)());

protected:
    uint32_t m_connectTimeoutMs = 60000;
    uint32_t m_streamTimeoutMs = 30000;
    uint32_t m_maxRetryCount = 5;
    uint32_t m_retryIntervalMs = 30000;
    int64_t m_maxCacheBufferLength = 500;
    int64_t m_maxBufferLength = 3000;
    int32_t m_maxSeekbackTime = 1000;
    std::atomic<uint32_t> m_streamStatus{0};
    std::atomic<int32_t> m_lastStatusCode{0};
    ResponseStatus m_responseStatus;
    std::atomic<int32_t> m_serverReturnCode{0};
    std::shared_ptr<boost::asio::io_context> m_ioService;
    std::shared_ptr<boost::asio::steady_timer> m_frameRateTimer;
    std::shared_ptr<boost::asio::steady_timer> m_byteRateTimer;
    std::atomic<uint32_t> m_frameCounter{0};
    int64_t m_frameRateStamp = 0;
    uint32_t m_framesSinceKeyFrame = 0;
    int64_t m_byteRateStamp = 0;
    ScheduleParams m_scheduleParams;

    // Receive counters behind the statistics record.
    int64_t m_firstFrameTime = 0;
    uint64_t m_totalBytes = 0;
    std::atomic<uint64_t> m_videoBytes{0};
    std::atomic<uint64_t> m_audioBytes{0};
    uint64_t m_videoFrames = 0;
    uint64_t m_audioFrames = 0;
    uint32_t m_lastGopFrames = 0;
    uint32_t m_currentGopFrames = 0;
};

} // namespace zplayer
