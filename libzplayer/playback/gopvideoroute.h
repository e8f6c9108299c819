// A second road for the video frames of a GOP decoder thread: frame
// transcoding (players/goptranscoderoute.h). The thread holds one route when
// its player transcodes; without one every frame is decoded directly.
//
// On each pass the thread asks Choose() under its state lock, with or without
// a video frame in hand, and acts on the answer: decode the frame directly,
// wait, send it, take the transcoded frame that came back, or let the route
// handle an event of its own (its session, creating or destroying the
// transcoder, changed options) with Handle(). The road changes only where the
// frame in hand starts a group of pictures or playback jumps.
#pragma once

#include "player/mediaframe.h"

#include <cstdint>
#include <mutex>

namespace zplayer {

class IGOPVideoRoute {
public:
    enum : int { kDirect = -1, kWait = 0, kSend = 401, kTake = 402 };

    virtual ~IGOPVideoRoute() = default;

    virtual int Choose(bool hasFrame, bool groupStart) = 0;
    // `lock` holds the thread's state lock on entry and may be released and
    // taken again.
    virtual void Handle(int event, std::unique_lock<std::recursive_mutex>& lock) = 0;
    virtual void Send(MediaFrame& frame, std::unique_lock<std::recursive_mutex>& lock) = 0;
    virtual MediaFrame Take() = 0;

    // The thread's Init (state lock held) and its end (state lock not held).
    virtual void Init() = 0;
    virtual void Leave() = 0;

    // Transcoding is on, or its transcoder still runs.
    virtual bool Engaged() = 0;
    virtual bool IsEnabled() = 0;
    virtual uint32_t GopLength() = 0;
    // A player value 40001 to 40006 the player accepted.
    virtual void Apply(int32_t id, const void* data) = 0;
};

} // namespace zplayer
