// The playback announcement service: one small picture (at most 256 x 256,
// width a multiple of 32) of a recorded alarm event per request, delivered as
// a top-down 32-bit BGRA bitmap through event 2000 on the client's
// IQMediaEvent sink.
#pragma once

#include <zcom/iqunknown.h>
#include <zplayer/bitmapinfoheader.h>
#include <zplayer/mediasourceinfo.h>

#include <cstddef>
#include <cstdint>

namespace zplayer {

inline constexpr uint32_t MEDIA_EVENT_GET_ANNOUNCEMENT_COMPLETE = 2000;

#pragma pack(push, 4)
// Payload of event 2000. The picture is the service's one buffer: a
// BITMAPINFOHEADER directly followed by the pixels; look at it only when the
// result is 0 and only during the event call.
struct GetAnnouncementCompleteEventData {
    uint64_t context;       // the caller's context of AsyncGetAnnouncement
    int32_t result;         // 0 success, 1 no decoded picture, else a library result code
    uint32_t httpStatus;    // status of the stream response (0: none)
    int32_t returnCode;     // the server's error-code line (0: none)
    const uint8_t* picture; // the service's picture buffer
    uint64_t size;          // its length in bytes
};
#pragma pack(pop)
static_assert(sizeof(GetAnnouncementCompleteEventData) == 36);
static_assert(offsetof(GetAnnouncementCompleteEventData, picture) == 20);
static_assert(offsetof(GetAnnouncementCompleteEventData, size) == 28);

struct IQPlaybackAnnouncement : IQUnknown {
    ZCOM_INTERFACE_ID("30D551B9-CAB1-4A31-B942-B416F879AC40");
    // sink: asked for IQMediaEvent; null removes the sink. Returns only once
    // no event is being delivered to the old sink (unless called from it).
    virtual ZRESULT SetEvent(IQUnknown* sink) = 0;
    // Milliseconds, each raised to at least 1000; used by later requests.
    virtual void SetTimeout(uint32_t connectMs, uint32_t streamMs) = 0;
    virtual bool IsMediaSourceTypeSupported(int32_t type) = 0;
    // Starts one request for the announcement record `source` (types 204 and
    // 304, size bytes); the context comes back in its event.
    virtual ZRESULT AsyncGetAnnouncement(void* context, const MediaSourceInfo* source, size_t size) = 0;

protected:
    ~IQPlaybackAnnouncement() = default;
};

inline constexpr ZIID IID_IQPlaybackAnnouncement = IQPlaybackAnnouncement::kIid;

} // namespace zplayer
