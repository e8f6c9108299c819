// The live snapshot service: one still picture of a live camera per request,
// delivered as a top-down 32-bit BGRA bitmap through event 2010 on the
// client's IQMediaEvent sink.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/bitmapinfoheader.h>
#include <zplayer/mediasourceinfo.h>

#include <cstddef>
#include <cstdint>

namespace zplayer {

inline constexpr uint32_t MEDIA_EVENT_GET_SNAPSHOT_COMPLETE = 2010;

// Live connection time-outs (connecting ms, streaming ms; two uint32) used by
// every later request; 20201: the playback pair, stored only.
inline constexpr int32_t SNAPSHOT_PROPERTY_LIVE_TIMEOUTS = 20101;
inline constexpr int32_t SNAPSHOT_PROPERTY_PLAYBACK_TIMEOUTS = 20201;

// Payload of event 2010 (natural alignment). Header and pixels belong to the
// engine and are valid only during the event call.
struct GetSnapshotCompleteEventData {
    uint64_t context;          // the caller's context of AsyncGetSnapshot
    uint32_t requestId;        // the id AsyncGetSnapshot returned
    int32_t result;            // 0, or a library result code
    uint32_t httpStatus;       // status of the stream response (0: none)
    int32_t returnCode;        // the server's error-code line
    BITMAPINFOHEADER* header;  // null unless result is 0
    const uint8_t* pixels;     // top row first; null unless result is 0
    uint64_t size;             // bytes of pixels; 0 unless result is 0
};
static_assert(sizeof(GetSnapshotCompleteEventData) == 48);

struct IQMediaSnapshooter : IQUnknown {
    ZCOM_INTERFACE_ID("55BAABD0-EE7A-4933-ADF6-FD271C57AB0D");
    // sink: asked for IQMediaEvent; null removes the sink. Returns only once
    // no event is being delivered to the old sink (unless called from it).
    virtual ZRESULT SetEvent(IQUnknown* sink) = 0;
    virtual bool IsMediaSourceTypeSupported(int32_t type) = 0;
    // Starts one request for the live record `source` (size bytes) and writes
    // its id to *requestId before the request can complete.
    virtual ZRESULT AsyncGetSnapshot(void* context, const MediaSourceInfo* source, size_t size,
                                     uint32_t* requestId) = 0;

protected:
    ~IQMediaSnapshooter() = default;
};

inline constexpr ZIID IID_IQMediaSnapshooter = IQMediaSnapshooter::kIid;

} // namespace zplayer
