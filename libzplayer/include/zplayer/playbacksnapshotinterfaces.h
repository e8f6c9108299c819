// The playback snapshot service: still pictures of one recorded camera at
// given instants, kept by the engine (a cache keyed by the instant, and one
// "one-off" picture) and fetched by the client after the completion events
// 1000 and 1001 on its IQMediaEvent sink.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/mediasourceinfo.h>

#include <cstddef>
#include <cstdint>

namespace zplayer {

inline constexpr uint32_t MEDIA_EVENT_TAKE_SNAPSHOT_COMPLETE = 1000;
inline constexpr uint32_t MEDIA_EVENT_TAKE_ONE_OFF_SNAPSHOT_COMPLETE = 1001;

// Payload of events 1000 and 1001 (read by position by the client).
struct TakeSnapshotCompleteEventData {
    uint64_t cookie;         // the caller's cookie
    int64_t instant;         // the requested instant, ms since 1970 (UTC)
    int32_t result;          // 0 stored; 1 the decoder gave none; 0xD1000008 nothing decodable; < 0 failure
    uint32_t responseStatus; // HTTP status of the server's answer
    uint32_t returnCode;     // the server's error-code line
    uint32_t padding;
};
static_assert(sizeof(TakeSnapshotCompleteEventData) == 32);

// Pictures are a 40-byte BITMAPINFOHEADER (negative height: top-down) and
// 32-bit blue, green, red, unused pixels; the byte count reported may exceed
// the picture (reused storage): read the size from the header.
struct IQPlaybackSnapshooter : IQUnknown {
    ZCOM_INTERFACE_ID("D6E0B082-86CD-43BF-973E-52364A19276E");
    // sink: asked for IQMediaEvent; null removes it. Returns only once no
    // event is being delivered to the old sink (unless called from it).
    virtual ZRESULT SetEvent(IQUnknown* sink) = 0;
    virtual bool IsMediaSourceTypeSupported(int32_t type) = 0;
    // A snapshot record (103, 203, 303, 403) of at least 2392 bytes; only
    // while stopped.
    virtual ZRESULT SetMediaSourceInfo(const MediaSourceInfo* info, size_t size) = 0;
    // Each value is raised to at least 1000 ms.
    virtual void SetTimeout(uint32_t connectMs, uint32_t streamMs) = 0;
    virtual ZRESULT Start() = 0;
    // Queued requests end without events; returns once no event is being
    // delivered (unless called from inside one).
    virtual void Stop() = 0;
    // One cached picture of `instant`, at most about maxSize pixels on its
    // longer side (0: no limit); event 1000.
    virtual ZRESULT AsyncTakeSnapshot(void* cookie, int64_t instant, uint32_t maxSize, int32_t gopMode) = 0;
    // buffer null: *size receives the byte count.
    virtual ZRESULT GetSnapshot(int64_t instant, uint8_t* buffer, size_t* size) = 0;
    // The first picture at or after `instant`, else the latest one.
    virtual ZRESULT GetNearestSnapshot(int64_t instant, uint8_t* buffer, size_t* size, int64_t* pictureInstant) = 0;
    // One picture outside the cache and the queue (one at a time); event 1001.
    virtual ZRESULT AsyncTakeOneOffSnapshot(void* cookie, int64_t instant, int32_t gopMode) = 0;
    virtual ZRESULT GetOneOffSnapshot(uint8_t* buffer, size_t* size) = 0;

protected:
    ~IQPlaybackSnapshooter() = default;
};

inline constexpr ZIID IID_IQPlaybackSnapshooter = IQPlaybackSnapshooter::kIid;

} // namespace zplayer
