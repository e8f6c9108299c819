// The control-session thread of a second-generation recording server's
// playback: it owns one playback session (playbackclient/playbacksession.h)
// and, while the session plays, one get-stream connection; it opens the
// session at a recording position (open2 first for GOP version 2, falling
// back to open and GOP v1), switches the server's time control off, plays,
// connects the stream and hands every frame and every end or failure to one
// IPlaybackStreamEvent. Its consumer steers it only through the worker
// requests (1 initialise, 2 run from a position, 3 pause, 4 stop) and the
// setters; reopening after errors and closing it decides alone.
#pragma once

#include "core/media/media_stream_connection_interfaces.h"
#include "core/threads/workerthreadimpl.h"
#include "core/utils/log_utils.h"
#include "playback/playbackstreamevent.h"
#include "playbackclient/getstreamconnection.h"
#include "playbackclient/mediatexts.h"
#include "playbackclient/playbacksession.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>

namespace zplay {

// The playback get-stream connection for a source record: type 102 gives the
// first generation's JPEG connection (data types 0 and 2) or its GOP
// gathering connection (1 and 3); types 202, 302 and 402 the pro JPEG
// connection (0 and 2), with data type 1 the GOP v2 connection (open mode 2)
// or the GOP v1 one, with data type 3 the maker's framed stream; anything
// else nothing.
std::shared_ptr<zplayer::IGetMediaStreamConnection>
CreatePlaybackStreamConnection(const std::shared_ptr<boost::asio::io_context>& io, int32_t sourceType, int32_t dataType,
                               int32_t openMode, MediaStreamConnectionDeleter deleter);

class CORVProControlPlaybackStreamThread : public std::enable_shared_from_this<CORVProControlPlaybackStreamThread>,
                                           public CLogger1,
                                           public zplayer::CMediaStreamThreadImpl<CORVProControlPlaybackStreamThread>,
                                           public IPlaybackSessionEvent,
                                           public zplayer::IMediaStreamEvent {
public:
    CORVProControlPlaybackStreamThread(uint32_t instance, uint32_t gopVersion);
    ~CORVProControlPlaybackStreamThread() override;
    CORVProControlPlaybackStreamThread(const CORVProControlPlaybackStreamThread&) = delete;
    CORVProControlPlaybackStreamThread& operator=(const CORVProControlPlaybackStreamThread&) = delete;

    static std::shared_ptr<CORVProControlPlaybackStreamThread> Create(uint32_t instance, uint32_t gopVersion);

    void Run();

    // Setters: take effect at the next session open.
    void SetEvent(IPlaybackStreamEvent* sink);
    void SetTimeout(uint32_t getStreamMs, uint32_t connectMs, uint32_t streamMs);
    int32_t SetMediaSource(const zplayer::PlaybackMediaSourceInfo* record);
    virtual void SetAuthToken(const std::string& token);
    void SetDirection(int32_t direction);
    void SetFrameMode(uint32_t frameMode);
    int32_t ValidateMediaSource(const zplayer::PlaybackMediaSourceInfo* record);

    int32_t GetDirection();
    uint32_t GetFrameMode();

    // IPlaybackSessionEvent (network I/O threads).
    void OnOpenWithDirection(IPlaybackSession* s, const SessionRequestResult& r, bool backward,
                             uint32_t frameMode) override;
    void OnOpen(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnOpen2WithDirection(IPlaybackSession* s, const SessionRequestResult& r, bool backward,
                              uint32_t frameMode) override;
    void OnClose(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnPlay(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnPause(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnKeepAlive(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnTimeControl(IPlaybackSession* s, const SessionRequestResult& r, bool enable) override;
    void OnSetSpeed(IPlaybackSession* s, const SessionRequestResult& r, uint32_t speed) override;
    void OnSeek(IPlaybackSession* s, const SessionRequestResult& r, int64_t timeMs) override;
    void OnForward(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnBackward(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnSetFrameMode(IPlaybackSession* s, const SessionRequestResult& r, uint32_t frameMode) override;

    // IMediaStreamEvent (stream I/O threads).
    void OnResponse(zplayer::IGetMediaStreamConnection* conn, uint32_t status, const std::string& reason) override;
    void OnReturnCode(zplayer::IGetMediaStreamConnection* conn, int32_t code) override;
    int32_t OnFrame(zplayer::IGetMediaStreamConnection* conn, const uint8_t* header, const uint8_t* payload) override;
    int32_t OnGOPv2Frame(zplayer::IGetMediaStreamConnection* conn, const wendix::GOPHeaderInfoV2& header,
                         const uint8_t* payload) override;
    int32_t OnGOPFrame(zplayer::IGetMediaStreamConnection* conn, const wendix::GOPHeaderInfo& header,
                       const uint8_t* payload) override;

    // Session steps.
    enum Step : int32_t {
        STEP_IDLE = 0,
        STEP_OPEN2_SENT = 1,
        STEP_OPEN2_DONE = 2,
        STEP_OPEN2_REFUSED = 3,
        STEP_OPEN_SENT = 4,
        STEP_OPENED = 5,
        STEP_DIRECTION = 7,
        STEP_SPEED = 9,
        STEP_FRAME_MODE = 11,
        STEP_TIME_CONTROL_SENT = 12,
        STEP_TIME_CONTROL_DONE = 13,
        STEP_SEEK = 15,
        STEP_PLAY_SENT = 16,
        STEP_PLAYING = 17,
        STEP_CLOSING = 18,
        STEP_CLOSED = 19,
    };

protected:
    struct LoopState {
        bool initialised = false;
        bool stopStreamingSent = false;
        bool closeSent = false;
        std::chrono::steady_clock::time_point lastOpen{};
        std::chrono::milliseconds openThrottle{1000};
        int32_t openMode = 1;
        bool useOpen2 = false;
        bool end = false;
        bool historyProcessed = false;
        // The event that ends the loop once the session is closed (0: none).
        int32_t endEvent = 0;
        alignas(8) unsigned char endData[16]{};
        std::unique_lock<std::recursive_mutex>* lock = nullptr;
    };
    using Timer = zplayer::signal_flag_timer<std::condition_variable_any>;

    // The run loop's decisions; a thread of another server kind overrides
    // the actions it handles differently and passes the others on.
    virtual int32_t NextAction(const LoopState& loop);
    // The requests, initialisation and the watchdog come before any session step.
    int32_t RequestAction(const LoopState& loop);
    virtual void Perform(int32_t action, LoopState& loop);
    // Ends the loop with a sink event: here at once, before the session is
    // closed; a derived thread may keep it for after the close instead.
    virtual void EndWithEvent(LoopState& loop, int32_t id, const void* data, size_t size);
    // The record's start time that run requests move.
    virtual int64_t& Position() { return m_record.beginTime; }
    // Runs first when a loop closes its session, with the state lock held.
    virtual void BeforeCloseSession(std::unique_lock<std::recursive_mutex>& lock) { (void)lock; }

    // Authentication, data type and times of a record whose type was checked.
    int32_t ValidateRecordFields(const zplayer::PlaybackMediaSourceInfo* record);
    void RunLoop(std::unique_lock<std::recursive_mutex>& lock);
    bool MakeSession(LoopState& loop, const char* verb);
    void ResetSessionState(LoopState& loop);
    void CloseSessionRequest(LoopState& loop);
    void CloseSession(std::unique_lock<std::recursive_mutex>& lock);
    void StartStreaming(int32_t openMode);
    void StopStreaming();
    void OnConnectionClosed(zplayer::IGetMediaStreamConnection* conn);
    bool LiveConnection() const { return !m_connection.expired(); }
    void SessionFailed(const SessionRequestResult& r);
    void Notify(bool all);
    std::string ResultText(const SessionRequestResult& r) const;
    void Fire(int32_t id, const void* data);
    // Takes the fetch number of the run request being answered.
    void AcceptRun();

    static int64_t SteadyNowNs();

    uint32_t m_gopVersion;
    zplayer::PlaybackMediaSourceInfo m_record{};
    std::atomic<IPlaybackStreamEvent*> m_sink;
    uint64_t m_fetch = 0; // of the last run request; this thread's own
    uint32_t m_getStreamTimeoutMs = 60000;
    uint32_t m_connectTimeoutMs = 60000;
    uint32_t m_streamTimeoutMs = 30000;
    int32_t m_direction = 0;
    uint32_t m_frameMode = 0;
    std::shared_ptr<boost::asio::io_context> m_nwIo;
    std::shared_ptr<boost::asio::io_context> m_streamIo;
    TimeToTextFn m_timeText;
    std::shared_ptr<IPlaybackSession> m_session;
    int32_t m_step = STEP_IDLE;
    std::string m_sessionId;
    bool m_sessionError = false;
    SessionRequestResult m_sessionResult{1, -1, -1};
    std::weak_ptr<zplayer::IGetMediaStreamConnection> m_connection;
    bool m_streamError = false;
    PlaybackStreamError m_streamResult{};
    int32_t m_lastError = 0;
    std::atomic<int64_t> m_lastActivityNs{0};
    std::shared_ptr<Timer> m_watchdog;
};

} // namespace zplay
