// Media source records: fixed-size, zero-padded binary records whose first
// 32-bit word is the source type. They cross the library boundary byte for
// byte, so every width and offset below is binding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zplayer {

enum MediaSourceType : int32_t {
    MEDIA_SOURCE_NONE = 0,
    MEDIA_SOURCE_ORV_LIVE = 101,
    MEDIA_SOURCE_ORV_PLAYBACK = 102,
    MEDIA_SOURCE_ORV_SNAPSHOT = 103,
    MEDIA_SOURCE_ZOLT_FILE = 104,
    MEDIA_SOURCE_ORV_EXPORT = 105,
    MEDIA_SOURCE_PRO_LIVE = 201,
    MEDIA_SOURCE_PRO_PLAYBACK = 202,
    MEDIA_SOURCE_PRO_SNAPSHOT = 203,
    MEDIA_SOURCE_PRO_ANNOUNCEMENT = 204,
    MEDIA_SOURCE_PRO_EXPORT = 205,
    MEDIA_SOURCE_CENTER_LIVE = 230,
    MEDIA_SOURCE_CENTER_PLAYBACK = 231,
    MEDIA_SOURCE_CENTER_EXPORT = 232,
    MEDIA_SOURCE_CENTER_SNAPSHOT = 233,
    MEDIA_SOURCE_CENTER_ANNOUNCEMENT = 234,
    MEDIA_SOURCE_VODIZ_LIVE = 301,
    MEDIA_SOURCE_VODIZ_PLAYBACK = 302,
    MEDIA_SOURCE_VODIZ_SNAPSHOT = 303,
    MEDIA_SOURCE_VODIZ_ANNOUNCEMENT = 304,
    MEDIA_SOURCE_VODIZ_EXPORT = 305,
    MEDIA_SOURCE_VODIZ_CENTER_LIVE = 330,
    MEDIA_SOURCE_VODIZ_CENTER_PLAYBACK = 331,
    MEDIA_SOURCE_VODIZ_CENTER_EXPORT = 332,
    MEDIA_SOURCE_VODIZ_CENTER_SNAPSHOT = 333,
    MEDIA_SOURCE_VODIZ_CENTER_ANNOUNCEMENT = 334,
    MEDIA_SOURCE_KELDRUM_PLAYBACK = 402,
    MEDIA_SOURCE_KELDRUM_SNAPSHOT = 403,
    MEDIA_SOURCE_KELDRUM_ANNOUNCEMENT = 404,
    MEDIA_SOURCE_KELDRUM_EXPORT = 405,
    MEDIA_SOURCE_RTSP = 1001,
    MEDIA_SOURCE_STD_FILE = 1002,
};

enum MediaSourceAuthType : int32_t {
    MEDIA_SOURCE_AUTH_BASIC = 1,
    MEDIA_SOURCE_AUTH_SESSION_ID = 2,
    MEDIA_SOURCE_AUTH_CENTER_TOKEN = 3,
    MEDIA_SOURCE_AUTH_CROSS_TOKEN = 4,
    MEDIA_SOURCE_AUTH_URL_TOKEN3 = 5,
    MEDIA_SOURCE_AUTH_URL_TOKEN5 = 6,
};

enum PlaybackRecordingType : int32_t { RECORDING_ALL = 0, RECORDING_ALARM = 1, RECORDING_NORMAL = 2 };
enum PlaybackDataType : int32_t { PLAYBACK_DATA_TYPE_1 = 1, PLAYBACK_DATA_TYPE_3 = 3 };
enum RtspTransport : int32_t { RTSP_TCP = 0, RTSP_UDP = 1, RTSP_UDP_MULTICAST = 2, RTSP_HTTP = 3 };

#pragma pack(push, 1)

struct MediaSourceInfo { // the empty record, 516 bytes
    int32_t type;
    char reserved[512];
};

struct ServerSourceHead {
    int32_t type;
    char pathPrefix[512];
    int32_t authType;
    char authToken[512];
    char credentials[512];
    char host[256];
    uint16_t port;
    uint8_t useSsl;
    char channelId[65];
    uint16_t streamId;
    uint8_t mobile;
};

struct LiveMediaSourceInfo : ServerSourceHead {
    char extraQuery[512];
    uint8_t padding2383;
};

struct PlaybackMediaSourceInfo : ServerSourceHead {
    uint8_t padding1871;
    int32_t recordingType;
    int32_t dataType;
    char extraQuery[512];
    int64_t beginTime;
    int64_t endTime;
};

struct SnapshotMediaSourceInfo : ServerSourceHead {
    uint8_t padding1871;
    int32_t recordingType;
    int32_t dataType;
    char extraQuery[512];
};

struct AnnouncementMediaSourceInfo : ServerSourceHead {
    uint8_t padding1871;
    int32_t recordingType;
    int32_t dataType;
    char extraQuery[512];
    int64_t beginTime; // the time of the event
    uint16_t gopMode;
    uint8_t padding2402[2];
    int32_t hwaccelId;
    char hwDevice[64];
    uint64_t hwWindow;
};

struct CenterSourceExtension {
    char autonomyId[65];
    char host2[256];
    uint8_t padding321;
    uint16_t port2;
    uint8_t useSsl2;
    uint8_t padding325[3];
};

struct CenterLiveMediaSourceInfo : LiveMediaSourceInfo {
    CenterSourceExtension center;
};
struct CenterPlaybackMediaSourceInfo : PlaybackMediaSourceInfo {
    CenterSourceExtension center;
};
struct CenterSnapshotMediaSourceInfo : SnapshotMediaSourceInfo {
    CenterSourceExtension center;
};
struct CenterAnnouncementMediaSourceInfo : AnnouncementMediaSourceInfo {
    CenterSourceExtension center;
};

struct FileMediaSourceInfo { // 104 and 1002
    int32_t type;
    char unused[512];
    char path[512];
};

struct RtspMediaSourceInfo { // 1001
    int32_t type;
    char unused[512];
    char url[512];
    int32_t transport;
    char userAgent[64];
};

#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(MediaSourceInfo) == 516);
static_assert(sizeof(ServerSourceHead) == 1871);
static_assert(offsetof(ServerSourceHead, authType) == 516);
static_assert(offsetof(ServerSourceHead, authToken) == 520);
static_assert(offsetof(ServerSourceHead, credentials) == 1032);
static_assert(offsetof(ServerSourceHead, host) == 1544);
static_assert(offsetof(ServerSourceHead, port) == 1800);
static_assert(offsetof(ServerSourceHead, useSsl) == 1802);
static_assert(offsetof(ServerSourceHead, channelId) == 1803);
static_assert(offsetof(ServerSourceHead, streamId) == 1868);
static_assert(offsetof(ServerSourceHead, mobile) == 1870);
static_assert(sizeof(LiveMediaSourceInfo) == 2384);
static_assert(sizeof(PlaybackMediaSourceInfo) == 2408);
static_assert(offsetof(PlaybackMediaSourceInfo, recordingType) == 1872);
static_assert(offsetof(PlaybackMediaSourceInfo, dataType) == 1876);
static_assert(offsetof(PlaybackMediaSourceInfo, extraQuery) == 1880);
static_assert(offsetof(PlaybackMediaSourceInfo, beginTime) == 2392);
static_assert(offsetof(PlaybackMediaSourceInfo, endTime) == 2400);
static_assert(sizeof(SnapshotMediaSourceInfo) == 2392);
static_assert(sizeof(AnnouncementMediaSourceInfo) == 2480);
static_assert(offsetof(AnnouncementMediaSourceInfo, gopMode) == 2400);
static_assert(offsetof(AnnouncementMediaSourceInfo, hwaccelId) == 2404);
static_assert(offsetof(AnnouncementMediaSourceInfo, hwDevice) == 2408);
static_assert(offsetof(AnnouncementMediaSourceInfo, hwWindow) == 2472);
static_assert(sizeof(CenterSourceExtension) == 328);
static_assert(sizeof(CenterLiveMediaSourceInfo) == 2712);
static_assert(offsetof(CenterLiveMediaSourceInfo, center) + offsetof(CenterSourceExtension, host2) == 2449);
static_assert(offsetof(CenterLiveMediaSourceInfo, center) + offsetof(CenterSourceExtension, port2) == 2706);
static_assert(offsetof(CenterLiveMediaSourceInfo, center) + offsetof(CenterSourceExtension, useSsl2) == 2708);
static_assert(sizeof(CenterPlaybackMediaSourceInfo) == 2736);
static_assert(offsetof(CenterPlaybackMediaSourceInfo, center) + offsetof(CenterSourceExtension, host2) == 2473);
static_assert(sizeof(CenterSnapshotMediaSourceInfo) == 2720);
static_assert(offsetof(CenterSnapshotMediaSourceInfo, center) + offsetof(CenterSourceExtension, host2) == 2457);
static_assert(sizeof(CenterAnnouncementMediaSourceInfo) == 2808);
static_assert(offsetof(CenterAnnouncementMediaSourceInfo, center) + offsetof(CenterSourceExtension, port2) == 2802);
static_assert(sizeof(FileMediaSourceInfo) == 1028);
static_assert(offsetof(FileMediaSourceInfo, path) == 516);
static_assert(sizeof(RtspMediaSourceInfo) == 1096);
static_assert(offsetof(RtspMediaSourceInfo, transport) == 1028);
static_assert(offsetof(RtspMediaSourceInfo, userAgent) == 1032);
#pragma GCC diagnostic pop

// Form size of a source type; 0 for an unknown type. Callers check that a
// record they receive is at least this large and copy exactly this many bytes.
uint32_t GetMediaSourceInfoSize(int32_t type);

// The authentication check every consumer applies.
bool IsValidMediaSourceInfo(const MediaSourceInfo* info);

// A time in milliseconds since 1970 that converts to a UTC calendar time
// (1969-12-31 12:00:00 to 3001-01-19 21:59:59). Inline so that the request
// builders of the engine base can use it without linking the player objects.
inline bool IsValidTimeMs(int64_t ms)
{
    const int64_t seconds = ms / 1000; // truncation toward zero
    return seconds >= -43200 && seconds <= 32536850399LL;
}

} // namespace zplayer
