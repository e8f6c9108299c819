// What a playback control-session thread hands its consumer (a playback
// decoder thread or exporter): every received frame, on a stream I/O thread,
// and every end or failure of the session and stream, on the control thread.
// A non-zero answer to a frame ends the stream connection with that value
// (1: the consumer's queue is full, reported back as event 3). Every event
// carries the fetch it belongs to: the number the run request that started
// that fetch gave (PlaybackRunRequest), so a consumer that has stopped a
// fetch can tell its late reports from those of the next one.
#pragma once

#include "core/media/wendix_records.h"

#include <cstdint>

namespace zplay {

enum PlaybackStreamEventId : int32_t {
    PSE_END_OF_STREAM = 1, // PlaybackStreamStatus
    PSE_GET_TIMEOUT = 2,   // int64 ms since the last frame
    PSE_USER_ABORT = 3,    // PlaybackStreamStatus
    PSE_STREAM_ERROR = 4,  // PlaybackStreamError
    PSE_AUTH_FAILED = 100, // uint32 HTTP status
    PSE_SERVER_FULL = 101, // uint32 HTTP status
    PSE_OPEN_LATER = 102,  // PlaybackStreamStatus
};

struct PlaybackStreamStatus {
    uint32_t httpStatus = 0;
    int32_t returnCode = 0;
};

struct PlaybackStreamError {
    int32_t code = 0;
    uint32_t httpStatus = 0;
    int32_t returnCode = 0;
};

// The data of a run request (worker request 2): the position to fetch from
// and the consumer's number for this fetch. A request with the position
// alone numbers its fetch one above the previous one.
struct PlaybackRunRequest {
    int64_t position = 0;
    uint64_t fetch = 0;
};

class IPlaybackStreamEvent {
public:
    virtual ~IPlaybackStreamEvent() = default;
    virtual int32_t OnMediaFrame(const wendix::FrameHeader& header, const uint8_t* payload) = 0;
    virtual int32_t OnGOPv2Frame(const wendix::GOPHeaderInfoV2& header, const uint8_t* payload) = 0;
    virtual int32_t OnGOPFrame(const wendix::GOPHeaderInfo& header, const uint8_t* payload) = 0;
    virtual void OnSessionEvent(void* sender, uint64_t fetch, int32_t id, const void* data) = 0;
};

// Accepts every frame and ignores every event.
class CNullPlaybackStreamEvent : public IPlaybackStreamEvent {
public:
    int32_t OnMediaFrame(const wendix::FrameHeader&, const uint8_t*) override { return 0; }
    int32_t OnGOPv2Frame(const wendix::GOPHeaderInfoV2&, const uint8_t*) override { return 0; }
    int32_t OnGOPFrame(const wendix::GOPHeaderInfo&, const uint8_t*) override { return 0; }
    void OnSessionEvent(void*, uint64_t, int32_t, const void*) override {}
    static CNullPlaybackStreamEvent* Instance()
    {
        static CNullPlaybackStreamEvent instance;
        return &instance;
    }
};

} // namespace zplay
