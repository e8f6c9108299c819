// The control-session thread of automatic playback through a Center (source
// types 231 and 331). A camera of a failover group is recorded by its own
// server except while a spare server stood in; the Center keeps the history
// of those periods. Before each session the thread asks the Center which
// server kept the recording at the position, plays that server's span, and
// at the span's end moves on to the next span (forward) or the previous one
// (backward) and asks again. The session, stream and request handling are
// those of the second-generation thread it derives from; the events that end
// a loop reach the sink only after its session is closed.
#pragma once

#include "playback/controlplaybackstreamthread.h"
#include "session/center_requests.h"

#include <future>

namespace zplay {

class CCenterControlPlaybackStreamThread : public CORVProControlPlaybackStreamThread {
public:
    CCenterControlPlaybackStreamThread(uint32_t instance, uint32_t gopVersion);
    ~CCenterControlPlaybackStreamThread() override;

    static std::shared_ptr<CCenterControlPlaybackStreamThread> Create(uint32_t instance, uint32_t gopVersion);

    int32_t ValidateMediaSource(const zplayer::CenterPlaybackMediaSourceInfo* record);
    // The stored record's end time is 0: spans come from the history.
    int32_t SetMediaSource(const zplayer::CenterPlaybackMediaSourceInfo* record);
    void SetAuthToken(const std::string& token) override;

    // The current span (type, server, start and end), for tests and logs.
    zplayer::CenterPlaybackMediaSourceInfo GetSpan();

protected:
    int32_t NextAction(const LoopState& loop) override;
    void Perform(int32_t action, LoopState& loop) override;
    void EndWithEvent(LoopState& loop, int32_t id, const void* data, size_t size) override;
    void BeforeCloseSession(std::unique_lock<std::recursive_mutex>& lock) override;
    int64_t& Position() override { return m_source.beginTime; }

private:
    using HistoryPromise = std::promise<center::FailoverGetHistoryRequestResult>;

    void QueryHistory(LoopState& loop);
    void ProcessHistory(LoopState& loop);
    void ApplySpanRule(const center::FailoverGetHistoryRequestResult& result);
    void EndOfSpan(LoopState& loop, const PlaybackStreamStatus& status);
    void SpanToSessionRecord();
    void OnFailoverHistoryReply(const std::shared_ptr<HistoryPromise>& promise, http::RequestResult* result);

    zplayer::CenterPlaybackMediaSourceInfo m_source{};
    zplayer::CenterPlaybackMediaSourceInfo m_span{};
    std::weak_ptr<http::IRequest> m_historyRequest;
    std::shared_future<center::FailoverGetHistoryRequestResult> m_history;
};

} // namespace zplay
