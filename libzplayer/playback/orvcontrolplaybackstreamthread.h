// The control-session thread of first-generation recording servers (type
// 102): the protocol and connection handling of the pro thread, with the
// first generation's own session set-up (plain open, then direction, speed
// and frame mode one by one, time control off, play) and its own fetching:
// the recording in segments of one day, each session opened 10 s before the
// wanted position while the GOP connection drops what lies before it, and
// the next day's segment fetched at once when a segment ends before the
// present. It reports end of stream (1, at the present only), the get-stream
// time-out (2), the owner's abort (3), stream errors (4), and a server that
// refuses the credentials (HTTP 401 or 403: 100, the loop ends).
#pragma once

#include "playback/controlplaybackstreamthread.h"

namespace zplay {

class CORVControlPlaybackStreamThread : public CORVProControlPlaybackStreamThread {
public:
    explicit CORVControlPlaybackStreamThread(uint32_t instance);
    static std::shared_ptr<CORVControlPlaybackStreamThread> Create(uint32_t instance);

    // Type 102 only (0xD100000A otherwise), then the pro thread's checks.
    int32_t ValidateMediaSource(const zplayer::PlaybackMediaSourceInfo* record);
    int32_t SetMediaSource(const zplayer::PlaybackMediaSourceInfo* record);

    // The present in the server's local wall-clock time: UTC plus the
    // system's current offset in minutes, daylight saving time included.
    static int64_t LocalNowMs();

    void OnOpen2WithDirection(IPlaybackSession*, const SessionRequestResult&, bool, uint32_t) override {}
    void OnForward(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnBackward(IPlaybackSession* s, const SessionRequestResult& r) override;
    void OnReturnCode(zplayer::IGetMediaStreamConnection* conn, int32_t code) override;

    // Session steps: the pro thread's, with three of this thread's own
    // between them (its callbacks and its close use theirs).
    static constexpr int32_t STEP_BACKWARD_SENT = 6;
    static constexpr int32_t STEP_SPEED_SENT = 8;
    static constexpr int32_t STEP_FRAME_MODE_SENT = 10;

protected:
    int32_t NextAction(const LoopState& loop) override;
    void Perform(int32_t action, LoopState& loop) override;

private:
    void NewSegment(int64_t start, LoopState& loop);
    // A segment that ended: the next day when it lies before local now,
    // else end of stream at the present (event 1, a 10 s pause).
    void SegmentEnded(LoopState& loop, const PlaybackStreamStatus& status);
    void StartSegmentStreaming();
    std::string SegmentText() const;

    zplayer::PlaybackMediaSourceInfo m_segment{};
    uint64_t m_opens = 0;
};

} // namespace zplay
