// The playback CGI requests of the recording servers, as the complete
// HTTP/1.0 GET texts that a session request or a stream connection writes to
// its socket. Pure functions of a media source record and their arguments.
//
// Generations by the hundreds of the source type: 1xx the first generation
// (its own query syntax, Basic authorization), 2xx pro, 3xx vodiz and 4xx
// Keldrum (one shared syntax with an authentication query, an extra query and
// readable time tags). An empty text means no request: a source type the
// builder does not serve, invalid times, or a record whose extra query could
// end or cut the request (CR, LF, space, '#' or NUL).
#pragma once

#include <zplayer/mediasourceinfo.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zplay {

// The local playback daemon that serves loopback hosts when "ld.enable" is set.
inline constexpr std::string_view kLocalDaemonPath = "/zplaydService/Request?ver=v1&";
inline constexpr std::string_view kLocalDaemonHost = "127.0.0.1";
inline constexpr uint16_t kLocalDaemonPort = 10217;

// CGI path of the source type's generation ("/orvpro/apis/zplay.cgi?ver=v1&"
// and so on for the playback, snapshot and announcement types); empty for
// any other type.
std::string_view PlaybackKindPath(int32_t type);

// The authentication query of the record's kind (may be empty). The token is
// percent-encoded, so that it can neither add nor cut parameters.
std::string BuildPlaybackAuthQuery(const zplayer::ServerSourceHead& info);

// Inserts "&_time=<local time>" (or "&_stime=..&_etime=..") right after the
// command word of a path ("cmd=<word>"); times in milliseconds.
std::string InsertTimeTag(std::string path, int64_t ms);
std::string InsertTimeRangeTag(std::string path, int64_t startMs, int64_t endMs);

// Path (with query) of the open and open2 commands; the caller passes a
// non-empty one to BuildPlaybackHttpRequest.
std::string BuildOpenRequestPath(const zplayer::PlaybackMediaSourceInfo& info);
std::string BuildOpen2RequestPath(const zplayer::PlaybackMediaSourceInfo& info);
// Request texts of open and open2 with direction (-1 backward, 1 forward) and
// frame mode.
std::string BuildOpenRequestWithDirection(const zplayer::PlaybackMediaSourceInfo& info, bool backward,
                                          uint32_t frameMode);
std::string BuildOpen2RequestWithDirection(const zplayer::PlaybackMediaSourceInfo& info, bool backward,
                                           uint32_t frameMode);

// Request texts of the session commands (types 102, 202, 302, 402).
std::string BuildCloseRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId);
std::string BuildPlayRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId);
std::string BuildPauseRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId);
std::string BuildKeepAliveRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId);
std::string BuildForwardRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId);
std::string BuildBackwardRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId);
std::string BuildGetStreamRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId);
std::string BuildTimeControlRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId,
                                    bool enable);
std::string BuildSpeedRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId, uint32_t speed);
std::string BuildSeekRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId,
                             int64_t seekTimeMs);
// Mode 0 plays all frames; any other mode key frames only.
std::string BuildFrameModeRequest(const zplayer::PlaybackMediaSourceInfo& info, std::string_view sessionId,
                                  uint32_t frameMode);

// Request texts of one recorded picture (types 103, 203, 303, 403) and of an
// announcement picture (204, 304, 404).
std::string BuildSnapshotRequest(const zplayer::SnapshotMediaSourceInfo& info, int64_t startMs, int64_t endMs,
                                 uint32_t gopMode);
std::string BuildAnnouncementRequest(const zplayer::AnnouncementMediaSourceInfo& info, int64_t startMs, int64_t endMs);

// The request text of a path: pro-generation types as a plain GET (to the
// local daemon for a loopback host when it is enabled), every other type with
// Basic authorization of the record's credentials.
std::string BuildPlaybackHttpRequest(const zplayer::ServerSourceHead& info, std::string_view path);

} // namespace zplay
