// One transcoding job on a worker thread of its own: opens a session through
// the control session, sends the job's five options, connects the frame
// stream with the session id, pushes the owner's source frames, passes every
// reply back to the owner and, after any failure, closes the session and
// opens a new one (no sooner than 1 s after the previous open).
#pragma once

#include "core/utils/log_utils.h"
#include "transcode/mts_session.h"
#include "transcode/zframe_stream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/buffer.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include "core/threads/workerthreadimpl.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mts {

class CZFrameControlStreamThread;

enum EventCode : int32_t {
    EVENT_READY = 1,
    EVENT_READY_TIMEOUT = 2,
    EVENT_USER_ABORT = 3,
    EVENT_STREAM_ERROR = 4,
};

// Worker requests, as the engine's decoder threads name them (the request
// templates' ids).
enum ControlRequest : int32_t {
    CTRL_REQ_NONE = 0,
    CTRL_REQ_INIT = 1,
    CTRL_REQ_RUN = 2,
    CTRL_REQ_PAUSE = 3,
    CTRL_REQ_STOP = 4,
};

class IZFrameControlStreamThreadEvent {
public:
    virtual ~IZFrameControlStreamThreadEvent() = default;
    // Every reply of the frame stream; packet is null for a non-zero code.
    virtual int32_t OnTranscodedFrame(CZFrameControlStreamThread* thread, int32_t code, AVPacket* packet) = 0;
    // Called on the control-stream thread with its state mutex held: the
    // owner must not call the setters or send requests from here.
    virtual int32_t OnSessionEvent(CZFrameControlStreamThread* thread, int32_t code, const void* data) = 0;
};

class CZFrameControlStreamThread : public ISessionEvent,
                                   public IZFrameStreamConnectionEvent,
                                   public std::enable_shared_from_this<CZFrameControlStreamThread>,
                                   public zplayer::CMediaStreamThreadImpl<CZFrameControlStreamThread> {
public:
    CZFrameControlStreamThread(uint32_t instance, std::shared_ptr<IZFrameControlStreamThreadEvent> owner);
    ~CZFrameControlStreamThread() override;

    const CLogger1& Log() const { return m_log; }

    // Settings written before the thread starts.
    void SetServer(const std::string& host, uint16_t controlPort, uint16_t streamPort);
    void SetTimeouts(uint32_t connectingMs, uint32_t streamingMs, uint32_t readyMs);

    void SetInput(const InputOption& o);
    void SetVideoHWDevice(const VideoHWDeviceOption& o);
    void SetVideoEncoder(const VideoEncoderOption& o);
    void SetVideoCrop(const VideoCropOption& o);
    void SetVideoFPS(const VideoFPSOption& o);

    // header: 56 bytes (payload size at offset 52, key flag at 4).
    int32_t PushFrame(const uint8_t* header, const uint8_t* payload);

    // 0 started, 1 already running, ZCOM_E_FAILED when no thread could be made.
    // Requests go through SendRequest (blocks until the thread has answered;
    // ZCOM_E_FAIL without a thread or once it has ended).
    int32_t StartThread(const std::string& name, int priority = 3);
    // Joins the thread; true when none was running.
    bool StopThread();
    // The thread body.
    void Run();

    // 0 stopped, 1 running, 2 paused.
    int32_t Status();
    // Buffer size of the upload pool (0 before the first frame).
    size_t UploadBufferSize() const { return m_uploadBufferSize; }

    // ISessionEvent
    void OnOpen(const std::shared_ptr<CSession>& session, int32_t result) override;
    void OnClose(const std::shared_ptr<CSession>& session) override;
    void OnSetInput(const std::shared_ptr<CSession>& session, int32_t result) override;
    void OnSetVideoHWDevice(const std::shared_ptr<CSession>& session, int32_t result) override;
    void OnSetVideoEncoder(const std::shared_ptr<CSession>& session, int32_t result) override;
    void OnSetVideoCrop(const std::shared_ptr<CSession>& session, int32_t result) override;
    void OnSetVideoFPS(const std::shared_ptr<CSession>& session, int32_t result) override;

    // IZFrameStreamConnectionEvent
    void OnConnected(IZFrameStreamConnection* connection) override;
    int32_t OnFrame(IZFrameStreamConnection* connection, int32_t code, AVPacket* packet) override;

private:
    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::recursive_mutex>;

    using Base = zplayer::CMediaStreamThreadImpl<CZFrameControlStreamThread>;
    // Steady timer on the background service that raises a flag and wakes
    // this thread.
    using SignalFlagTimer = zplayer::signal_flag_timer<std::condition_variable_any>;

    void RunLoop(Lock& lock);
    int ChooseAction();
    void CloseSessionAtEnd(Lock& lock);
    void OpenSession();
    void QueueOptions(bool changedOnly);
    void QueueClose();
    void DropSession();
    void StartStream();
    void StopStream();
    void OnStreamReleased(CZFrameStreamConnection* connection);
    void ArmReadyTimer();
    void CancelReadyTimer();
    void OnAck(uint32_t bit);

    CLogger1 m_log;
    std::shared_ptr<IZFrameControlStreamThreadEvent> m_owner;

    int64_t m_runValue = 0;
    std::string m_host;
    uint16_t m_controlPort = 0;
    uint16_t m_streamPort = 0;
    uint32_t m_connectingTimeoutMs = 1000;
    uint32_t m_streamingTimeoutMs = 1000;
    uint32_t m_readyTimeoutMs = 3000;
    uint32_t m_changed = 0;
    InputOption m_input;
    VideoHWDeviceOption m_hwDevice;
    VideoEncoderOption m_encoder;
    VideoCropOption m_crop;
    VideoFPSOption m_fps;
    std::shared_ptr<boost::asio::io_context> m_nwService;
    std::shared_ptr<boost::asio::io_context> m_streamService;
    std::shared_ptr<CSession> m_session;
    int32_t m_state = 0;
    std::string m_sessionId;
    uint32_t m_ackMask = 0;
    bool m_sessionError = false;
    int32_t m_sessionErrorCode = 0;
    bool m_everOpened = false;
    Clock::time_point m_lastOpen{};
    int32_t m_lastError = 0;
    size_t m_uploadBufferSize = 0;
    AVBufferPool* m_uploadPool = nullptr;
    std::weak_ptr<CZFrameStreamConnection> m_stream;
    bool m_streamError = false;
    int32_t m_streamErrorCode = 0;

    // Markers of one run.
    bool m_initDone = false;
    bool m_stopRequested = false;
    bool m_closeRequested = false;
    std::shared_ptr<SignalFlagTimer> m_readyTimer;
    bool m_readyTimerArmed = false;
    uint64_t m_openCount = 0;
};

} // namespace mts
