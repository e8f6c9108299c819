// The reconnecting live media source: one live stream connection after
// another for one camera channel, frames routed by their fourcc to the
// player, quick retries and long waits while the player keeps it open.
#pragma once

#include "core/utils/log_utils.h"
#include "core/media/media_stream_connection_interfaces.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace zplayer {

enum LiveStreamStatus : uint32_t {
    LIVE_STATUS_IDLE = 0,
    LIVE_STATUS_ERROR = 1,
    LIVE_STATUS_CONNECTING = 2,
    LIVE_STATUS_CONNECTED = 3,
    LIVE_STATUS_DISCONNECTED = 4,
};

const char* LiveStreamStatusName(uint32_t status);

class IMediaSourceStream;

// The player's side. Header and payload are valid only during the call; the
// frame results go back to the connection unchanged.
class IMediaSourceStreamEvent {
public:
    virtual ~IMediaSourceStreamEvent() = default;
    virtual void OnStatusChanged(IMediaSourceStream* source, uint32_t status, int32_t code) = 0;
    virtual int32_t OnVideoFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) = 0;
    virtual int32_t OnAudioFrame(IMediaSourceStream* source, const uint8_t* header, const uint8_t* payload) = 0;
};

class CNullMediaSourceStreamEvent : public IMediaSourceStreamEvent {
public:
    void OnStatusChanged(IMediaSourceStream*, uint32_t, int32_t) override {}
    int32_t OnVideoFrame(IMediaSourceStream*, const uint8_t*, const uint8_t*) override { return 0; }
    int32_t OnAudioFrame(IMediaSourceStream*, const uint8_t*, const uint8_t*) override { return 0; }
};
IMediaSourceStreamEvent* GetNullMediaSourceStreamEvent();

class IMediaSourceStream {
public:
    virtual ~IMediaSourceStream() = default;
    virtual void SetEvent(IMediaSourceStreamEvent* sink) = 0;
    virtual int32_t SetMediaSource(const void* info, size_t size) = 0;
    virtual const LiveMediaSourceInfo* GetMediaSource(size_t* size) = 0;
    virtual int32_t OpenMediaSource() = 0;
    virtual void CloseMediaSource() = 0;
    virtual void AbortMediaSource() = 0;
    virtual void EnableAudio(bool enable) = 0;
    virtual bool IsAudioEnabled() = 0;
    virtual const ResponseStatus* GetResponseStatus() = 0;
    virtual int32_t GetServerReturnCode() = 0;
    virtual int32_t GetResult() = 0;
};

// 0, or ZCOM_E_POINTER (null), ZCOM_E_INVALIDARG (short, invalid, no buildable
// request), ZCOM_E_NOTSUPPORTED (not a live type).
int32_t ValidateLiveMediaSourceInfo(const void* info, size_t size);

class CLiveMediaSourceStreamEx : public IMediaSourceStream,
                                 public INullMediaStreamEventImpl<CLiveMediaSourceStreamEx>,
                                 public std::enable_shared_from_this<CLiveMediaSourceStreamEx>,
                                 public CLogger1 {
public:
    CLiveMediaSourceStreamEx();
    ~CLiveMediaSourceStreamEx() override;

    // Written by the player after creation and before SetMediaSource.
    uint32_t connectTimeoutMs = 60000;
    uint32_t streamTimeoutMs = 30000;
    uint32_t maxRetryCount = 0;
    uint32_t retryIntervalMs = 1000;
    int32_t bufferMs = 1000;

    void SetEvent(IMediaSourceStreamEvent* sink) override;
    int32_t SetMediaSource(const void* info, size_t size) override;
    const LiveMediaSourceInfo* GetMediaSource(size_t* size) override;
    int32_t OpenMediaSource() override;
    void CloseMediaSource() override;
    void AbortMediaSource() override;
    void EnableAudio(bool enable) override { m_audioEnabled = enable; }
    bool IsAudioEnabled() override { return m_audioEnabled; }
    const ResponseStatus* GetResponseStatus() override { return &m_responseStatus; }
    int32_t GetServerReturnCode() override { return m_serverReturnCode; }
    int32_t GetResult() override;

    void OnResponse(IGetMediaStreamConnection* conn, uint32_t status, const std::string& reason) override;
    void OnReturnCode(IGetMediaStreamConnection* conn, int32_t code) override;
    int32_t OnFrame(IGetMediaStreamConnection* conn, const uint8_t* header, const uint8_t* payload) override;

    // Replaces the authentication value of the held record; the next
    // connection uses it, the current one goes on.
    void UpdateAuthToken(const char* token);

    // Quick retries made in the current reconnect cycle (for tests and logs).
    uint32_t GetRetryCount() const { return m_retryCount; }
    // Counts the connections made; a player sees a new one (a stream that
    // starts over) when the number changes between two frames.
    uint32_t ConnectionSerial() const { return m_connectionSerial; }

private:
    struct StatusReport {
        IMediaSourceStreamEvent* sink = nullptr;
        uint32_t status = 0;
        int32_t code = 0;
    };

    int32_t Connect();
    void OnConnectionReleased(IGetMediaStreamConnection* conn);
    void ScheduleReconnect();
    void ScheduleNextAttempt(StatusReport* report); // m_lock held
    void OnReconnectTimer(const boost::system::error_code& ec);
    void Report(const StatusReport& report);

    std::recursive_mutex m_lock;
    // Held shared while a frame goes to the sink and exclusively by SetEvent,
    // so that a sink being replaced is never called afterwards.
    std::shared_mutex m_sinkCallMutex;
    IMediaSourceStreamEvent* m_sink;
    std::shared_ptr<LiveMediaSourceInfo> m_source;
    bool m_opened = false;
    std::atomic<bool> m_audioEnabled{true};
    std::shared_ptr<boost::asio::io_context> m_io;
    std::atomic<uint32_t> m_retryCount{0};
    std::shared_ptr<boost::asio::steady_timer> m_reconnectTimer;
    std::weak_ptr<IGetMediaStreamConnection> m_connection;
    int m_liveConnections = 0; // connection objects not yet destroyed
    std::condition_variable_any m_connectionReleased;
    int32_t m_lastResult = 0;
    ResponseStatus m_responseStatus;
    std::atomic<int32_t> m_serverReturnCode{0};
    std::atomic<bool> m_connectedNotified{false};
    std::atomic<uint32_t> m_connectionSerial{0};
    // Steady time (ms) of the current connection's first frame, 0 before it.
    std::atomic<int64_t> m_streamingSinceMs{0};
    // Video key frames the current connection has delivered.
    std::atomic<uint32_t> m_keyFrames{0};
    // A camera sent a known video code that this engine cannot decode: the
    // source reports it once and makes no further connection.
    std::atomic<bool> m_unsupportedFormat{false};
};

} // namespace zplayer
