// The engine's log texts of media sources, servers, export files, media
// formats, hardware acceleration, thread priorities and times. Pure functions,
// safe on any thread; the texts go to the engine's logs only (which mask
// credentials), never to a peer.
#pragma once

#include <zplayer/mediasourceinfo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct AVFormatContext;

namespace zplay {

// ---- time texts ----------------------------------------------------------

using TimeToTextFn = std::string (*)(int64_t ms);

// "%m-%d %H:%M:%S.mmm" of milliseconds since 1970 in local time / UTC;
// "invalid time" when the value cannot be converted. The millisecond part of
// a time before 1970 counts forward from the second below it.
std::string FormatLocalTime(int64_t ms);
std::string FormatUtcTime(int64_t ms);
// |ms| as "DD:HH:MM:SS.mmm" (days, hours of the day, minutes, seconds, ms).
std::string FormatDuration(int64_t ms);
// Local time "%Y%m%d_%H%M%S" of seconds since 1970; "invalid" when the value
// cannot be converted. The readable time tag of the playback requests.
std::string FormatLocalTimeCompact(int64_t seconds);

// UTC for the first generation's types 101 to 105, durations for 1001 and
// 1002 (RTSP and media files count from their start), local time otherwise.
TimeToTextFn GetTimeFormatter(int32_t mediaSourceType);

// ---- name tables ---------------------------------------------------------

// Display name of an engine media-type number; libavcodec's name of the
// number as a codec id for numbers the engine does not name.
const char* GetMediaFormatName(int32_t mediaType);
// Generic name (the codec family) of a media-type number, for the decoders.
std::string GetMediaFormatString(int32_t mediaType);
// "SW", "DXVA2", ... for a hardware-acceleration id; "Unknown" otherwise.
const char* GetHwaccelName(int32_t id);
// "Idle" ... "Time Critical" for a thread priority 0..6; "Unknown" otherwise.
const char* GetThreadPriorityName(int32_t level);

// ---- source, server and file descriptions --------------------------------

std::string FormatLiveSourceInfo(const zplayer::LiveMediaSourceInfo& info);
std::string FormatPlaybackSourceInfo(const zplayer::PlaybackMediaSourceInfo& info);
std::string FormatPlaybackSnapshotSourceInfo(const zplayer::SnapshotMediaSourceInfo& info);
std::string FormatAnnouncementSourceInfo(const zplayer::AnnouncementMediaSourceInfo& info);
// The export form has the playback record's layout.
std::string FormatExportSourceInfo(const zplayer::PlaybackMediaSourceInfo& info);
std::string FormatAutoLiveSourceInfo(const zplayer::CenterLiveMediaSourceInfo& info);
std::string FormatAutoPlaybackSourceInfo(const zplayer::CenterPlaybackMediaSourceInfo& info);
std::string FormatAutoSnapshotSourceInfo(const zplayer::CenterSnapshotMediaSourceInfo& info);
std::string FormatAutoAnnouncementSourceInfo(const zplayer::CenterAnnouncementMediaSourceInfo& info);
std::string FormatAutoExportSourceInfo(const zplayer::CenterPlaybackMediaSourceInfo& info);
std::string FormatRtspSourceInfo(const zplayer::RtspMediaSourceInfo& info);
std::string FormatFileSourceInfo(const zplayer::FileMediaSourceInfo& info);

// "kind host:port:ssl user" of a server login record. A template over the
// record so that the engine base does not depend on the session side that
// owns the record (any record with type, host, port, tls and user fields).
std::string FormatServerFields(int32_t kind, std::string_view host, uint16_t port, bool tls, std::string_view user);
template <class ServerRecord> std::string FormatServerInfo(const ServerRecord& info)
{
    auto text = [](const char* data, size_t size) { return std::string_view(data, ::strnlen(data, size)); };
    return FormatServerFields(info.type, text(info.host, sizeof info.host), info.port, info.tls != 0,
                              text(info.user, sizeof info.user));
}

#pragma pack(push, 1)
// The exporters' output-file record, printed in record order; what the
// values mean is the exporters' business.
struct MediaFileInfoRecord {
    int32_t value0;
    int32_t value4;
    int32_t value8;
    char text12[256];
    char text268[256];
    int32_t value524;
    uint8_t flag528;
    uint8_t flag529;
    uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(MediaFileInfoRecord) == 532);
std::string FormatMediaFileInfo(const MediaFileInfoRecord& info);

// ---- small file utilities ------------------------------------------------

// A wide-character path as the narrow (UTF-8 on this platform) text that
// libavformat opens; empty for an empty path or one that does not convert.
std::string WideToNarrowPath(std::wstring_view path);

// Closes the input context the holder owns, if any; the holder is left null.
void CloseInputContext(AVFormatContext** holder);

} // namespace zplay
