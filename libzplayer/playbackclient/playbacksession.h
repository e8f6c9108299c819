// The client side of one playback session of a recording server's playback
// CGI. Every call queues a request; the session runs them one after the
// other, each as one session request (sessionrequest.h) built from the held
// source record (playbackrequests.h), keeps the session id an open returns,
// and reports the end of every request to its sink, one event per call in
// call order. Calls return at once; all results arrive as events, on the
// session's strand of the engine I/O context.
#pragma once

#include "core/utils/log_utils.h"
#include "playbackclient/sessionrequest.h"

#include <zplayer/mediasourceinfo.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace zplay {

class IPlaybackSession;

class IPlaybackSessionEvent {
public:
    virtual ~IPlaybackSessionEvent() = default;
    virtual void OnOpenWithDirection(IPlaybackSession* s, const SessionRequestResult& r, bool backward,
                                     uint32_t frameMode) = 0;
    virtual void OnOpen(IPlaybackSession* s, const SessionRequestResult& r) = 0;
    virtual void OnOpen2WithDirection(IPlaybackSession* s, const SessionRequestResult& r, bool backward,
                                      uint32_t frameMode) = 0;
    virtual void OnClose(IPlaybackSession* s, const SessionRequestResult& r) = 0;
    virtual void OnPlay(IPlaybackSession* s, const SessionRequestResult& r) = 0;
    virtual void OnPause(IPlaybackSession* s, const SessionRequestResult& r) = 0;
    virtual void OnKeepAlive(IPlaybackSession* s, const SessionRequestResult& r) = 0;
    virtual void OnTimeControl(IPlaybackSession* s, const SessionRequestResult& r, bool enable) = 0;
    virtual void OnSetSpeed(IPlaybackSession* s, const SessionRequestResult& r, uint32_t speed) = 0;
    virtual void OnSeek(IPlaybackSession* s, const SessionRequestResult& r, int64_t timeMs) = 0;
    virtual void OnForward(IPlaybackSession* s, const SessionRequestResult& r) = 0;
    virtual void OnBackward(IPlaybackSession* s, const SessionRequestResult& r) = 0;
    virtual void OnSetFrameMode(IPlaybackSession* s, const SessionRequestResult& r, uint32_t frameMode) = 0;
};

// Does nothing; one process-wide instance serves every session without a sink.
class CNullPlaybackSessionEvent : public IPlaybackSessionEvent {
public:
    void OnOpenWithDirection(IPlaybackSession*, const SessionRequestResult&, bool, uint32_t) override {}
    void OnOpen(IPlaybackSession*, const SessionRequestResult&) override {}
    void OnOpen2WithDirection(IPlaybackSession*, const SessionRequestResult&, bool, uint32_t) override {}
    void OnClose(IPlaybackSession*, const SessionRequestResult&) override {}
    void OnPlay(IPlaybackSession*, const SessionRequestResult&) override {}
    void OnPause(IPlaybackSession*, const SessionRequestResult&) override {}
    void OnKeepAlive(IPlaybackSession*, const SessionRequestResult&) override {}
    void OnTimeControl(IPlaybackSession*, const SessionRequestResult&, bool) override {}
    void OnSetSpeed(IPlaybackSession*, const SessionRequestResult&, uint32_t) override {}
    void OnSeek(IPlaybackSession*, const SessionRequestResult&, int64_t) override {}
    void OnForward(IPlaybackSession*, const SessionRequestResult&) override {}
    void OnBackward(IPlaybackSession*, const SessionRequestResult&) override {}
    void OnSetFrameMode(IPlaybackSession*, const SessionRequestResult&, uint32_t) override {}
    static CNullPlaybackSessionEvent* Instance();
};

class IPlaybackSession {
public:
    virtual ~IPlaybackSession() = default;
    virtual void SetTimeout(uint32_t ms) = 0;
    virtual void SetEvent(IPlaybackSessionEvent* sink) = 0;
    // 0; 0xD1000005 null record; 0xD1000003 too short (2408 bytes for 102,
    // 202, 302, 402; 2736 for 231, 331); 0xD100000A another type.
    virtual int32_t SetMediaSource(const void* record, size_t size) = 0;
    // The server's session id; empty before a successful open. Read it on the
    // owner's thread or inside an event.
    virtual std::string GetSession() const = 0;
    virtual int32_t OpenWithDirection(bool backward, uint32_t frameMode) = 0;
    virtual int32_t Open() = 0;
    virtual int32_t Open2WithDirection(bool backward, uint32_t frameMode) = 0;
    virtual int32_t Close() = 0;
    virtual int32_t Play() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t KeepAlive() = 0;
    virtual int32_t TimeControl(bool enable) = 0;
    virtual int32_t SetSpeed(uint32_t speed) = 0;
    // 0xD1000003 (nothing queued) when the time has no calendar form.
    virtual int32_t Seek(int64_t timeMs) = 0;
    virtual int32_t Forward() = 0;
    virtual int32_t Backward() = 0;
    virtual int32_t SetFrameMode(uint32_t frameMode) = 0;
    // SetEvent, and `keepAlive` (the sink's owner) is held until the sink is
    // replaced and for the length of every call into the sink: an answer
    // already on its way never reaches a sink whose owner has gone.
    virtual void SetEvent(IPlaybackSessionEvent* sink, std::shared_ptr<void> keepAlive) = 0;
};

class CPlaybackSessionEx : public IPlaybackSession,
                           public std::enable_shared_from_this<CPlaybackSessionEx>,
                           public CLogger2 {
public:
    enum Kind : int32_t {
        kOpen = 1,
        kOpenWithDirection = 2,
        kOpen2WithDirection = 3,
        kClose = 4,
        kPlay = 5,
        kPause = 6,
        kKeepAlive = 7,
        kTimeControl = 8,
        kSetSpeed = 9,
        kSeek = 10,
        kForward = 11,
        kBackward = 12,
        kFrameMode = 13,
    };
    struct Request {
        Kind kind = kOpen;
        bool flag = false;  // backward or enable
        uint32_t value = 0; // frame mode or speed
        int64_t time = 0;   // seek time
    };

    CPlaybackSessionEx(uint32_t ownerNumber, std::shared_ptr<boost::asio::io_context> io);
    CPlaybackSessionEx(const CPlaybackSessionEx&) = delete;
    CPlaybackSessionEx& operator=(const CPlaybackSessionEx&) = delete;
    ~CPlaybackSessionEx() override;

    static std::shared_ptr<IPlaybackSession> Create(uint32_t ownerNumber, std::shared_ptr<boost::asio::io_context> io);

    void SetTimeout(uint32_t ms) override;
    void SetEvent(IPlaybackSessionEvent* sink) override;
    void SetEvent(IPlaybackSessionEvent* sink, std::shared_ptr<void> keepAlive) override;
    int32_t SetMediaSource(const void* record, size_t size) override;
    std::string GetSession() const override;
    int32_t OpenWithDirection(bool backward, uint32_t frameMode) override;
    int32_t Open() override;
    int32_t Open2WithDirection(bool backward, uint32_t frameMode) override;
    int32_t Close() override;
    int32_t Play() override;
    int32_t Pause() override;
    int32_t KeepAlive() override;
    int32_t TimeControl(bool enable) override;
    int32_t SetSpeed(uint32_t speed) override;
    int32_t Seek(int64_t timeMs) override;
    int32_t Forward() override;
    int32_t Backward() override;
    int32_t SetFrameMode(uint32_t frameMode) override;

private:
    int32_t Queue(const Request& r);
    void EnqueueRequest(const Request& r);
    void ExecuteNextRequest();
    std::shared_ptr<ISessionRequest> CreateRequest(const Request& r);
    void OnRequestReleased(const Request& r, ISessionRequest* request);
    void Complete(const Request& r, const SessionRequestResult& result, const std::string* session);
    // Answers every request dropped behind a close, in order.
    void AnswerDiscarded();
    zplayer::PlaybackMediaSourceInfo Record() const;

    std::shared_ptr<boost::asio::io_context> m_io;
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    std::mutex m_sinkMutex;
    IPlaybackSessionEvent* m_sink;
    std::shared_ptr<void> m_sinkOwner;
    std::atomic<uint32_t> m_timeoutMs{10000};
    mutable std::mutex m_mutex; // the record and the session id: owner thread and strand
    zplayer::PlaybackMediaSourceInfo m_record{};
    std::string m_session;
    // Strand only:
    std::deque<Request> m_queue;
    std::deque<Request> m_discarded;
    bool m_inFlight = false;
};

} // namespace zplay
