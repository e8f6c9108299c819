#include "playbackclient/playbackrequests.h"

#include "core/media/request_utils.h"
#include "core/utils/text_utils.h"
#include "playbackclient/mediatexts.h"

#include <fmt/format.h>

#include <ctime>

namespace zplay {
namespace {

using zplayer::PlaybackMediaSourceInfo;
using zplayer::RecordField;
using zplayer::ServerSourceHead;

constexpr std::string_view kFirstGenerationPath = "/cgi-bin/zplay.cgi?";

int32_t Generation(int32_t type)
{
    return type / 100;
}

int32_t Purpose(int32_t type)
{
    return type % 100;
}

bool IsFirstGeneration(int32_t type)
{
    return Generation(type) == 1;
}

// Pro, vodiz or Keldrum type of one of the given purposes.
bool IsProType(int32_t type, int32_t firstPurpose, int32_t lastPurpose)
{
    const int32_t g = Generation(type);
    const int32_t p = Purpose(type);
    return g >= 2 && g <= 4 && p >= firstPurpose && p <= lastPurpose;
}

bool IsSessionType(int32_t type)
{
    return type == 102 || IsProType(type, 2, 2);
}

// "%Y%m%d%H%M%S" of a millisecond time in UTC; empty when it does not convert.
std::string UtcText(int64_t ms)
{
    if (!zplayer::IsValidTimeMs(ms))
        return {};
    const time_t t = static_cast<time_t>(ms / 1000);
    struct tm parts {};
    char text[32];
    if (!gmtime_r(&t, &parts) || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts) == 0)
        return {};
    return text;
}

std::string Encoded(std::string_view value)
{
    return zplayer::UrlEncode(value);
}

// The channel parameter: "ch" for a channel number (shorter than four
// characters; always on the first generation), "ch_sid" for a channel id.
std::string ChannelParam(const ServerSourceHead& info)
{
    const std::string_view channel = RecordField(info.channelId);
    const bool number = IsFirstGeneration(info.type) || channel.size() < 4;
    return fmt::format("{}={}", number ? "ch" : "ch_sid", Encoded(channel));
}

bool UsesChannelId(const ServerSourceHead& info)
{
    return !IsFirstGeneration(info.type) && RecordField(info.channelId).size() >= 4;
}

int ChannelType(const ServerSourceHead& info)
{
    return info.mobile ? 1 : 0;
}

// Kind (or prefix) path, command query and time tag done; adds the
// authentication query and the extra query. Empty when the extra query is
// unusable.
template <class Record> std::string FinishProPath(const Record& info, std::string path)
{
    const std::string_view extra = RecordField(info.extraQuery);
    if (!zplayer::IsUsableExtraQuery(extra))
        return {};
    zplayer::AppendQueryPart(path, BuildPlaybackAuthQuery(info));
    zplayer::AppendQueryPart(path, extra);
    return path;
}

std::string ProBasePath(const ServerSourceHead& info)
{
    const std::string_view prefix = RecordField(info.pathPrefix);
    if (!prefix.empty())
        return fmt::format("/{}/apis/zplay.cgi?ver=v1&", prefix);
    return std::string(PlaybackKindPath(info.type));
}

std::string BuildOpenPath(const PlaybackMediaSourceInfo& info, bool open2)
{
    const int64_t start = info.beginTime;
    const int64_t end = info.endTime;
    if (start <= 0)
        return {};
    if (info.type == 102) {
        if (open2 || end < 1)
            return {};
        const std::string startText = UtcText(start);
        const std::string endText = UtcText(end);
        if (startText.empty() || endText.empty())
            return {};
        return fmt::format("{}cmd=open&query_type=2&ch={}&stream={}&start_time={}&end_time={}&recording_type={}"
                           "&data_type={}&ch_type={}&sid={}",
                           kFirstGenerationPath, Encoded(RecordField(info.channelId)), +info.streamId, startText,
                           endText, +info.recordingType, +info.dataType, ChannelType(info),
                           Encoded(RecordField(info.authToken)));
    }
    if (!IsProType(info.type, 2, 2))
        return {};
    const bool gop = info.dataType == 1;
    std::string query = fmt::format("cmd={}&query_type=0&{}&stream={}&start_time={}", open2 ? "open2" : "open",
                                    ChannelParam(info), +info.streamId, start);
    if (end > 0)
        query += fmt::format("&end_time={}", end);
    query += fmt::format("&recording_type={}&data_type={}&ch_type={}", +info.recordingType, +info.dataType,
                         ChannelType(info));
    if (gop)
        query += open2 ? "&gop_mode=1&two_way=1" : "&gop_mode=1";
    else if (open2 && UsesChannelId(info))
        query += "&two_way=1";
    std::string path = ProBasePath(info) + query;
    path = end > 0 ? InsertTimeRangeTag(std::move(path), start, end) : InsertTimeTag(std::move(path), start);
    return FinishProPath(info, std::move(path));
}

std::string WithDirection(const PlaybackMediaSourceInfo& info, std::string path, bool backward, uint32_t frameMode)
{
    if (path.empty() || IsFirstGeneration(info.type))
        return {};
    path += fmt::format("&direction={}&key_only={}", backward ? -1 : 1, frameMode);
    return BuildPlaybackHttpRequest(info, path);
}

// Request text of a session command whose query is the same on every
// generation; a time tag only where the caller adds one.
std::string SessionRequest(const PlaybackMediaSourceInfo& info, const std::string& query)
{
    if (!IsSessionType(info.type))
        return {};
    if (IsFirstGeneration(info.type))
        return BuildPlaybackHttpRequest(info, std::string(kFirstGenerationPath) + query);
    const std::string path = FinishProPath(info, ProBasePath(info) + query);
    return path.empty() ? std::string() : BuildPlaybackHttpRequest(info, path);
}

std::string InsertAfterCommand(std::string path, const std::string& tag)
{
    const size_t cmd = path.find("cmd=");
    if (cmd == std::string::npos)
        return path;
    const size_t amp = path.find('&', cmd);
    path.insert(amp == std::string::npos ? path.size() : amp, tag);
    return path;
}

// Query of the snapshot and announce commands of the pro generations.
template <class Record>
std::string PicturePath(const Record& info, std::string_view command, int64_t startMs, int64_t endMs, uint32_t gopMode)
{
    std::string path =
        ProBasePath(info) + fmt::format("cmd={}&{}&start_time={}&end_time={}&recording_type={}&stream={}&ch_type={}"
                                        "&data_type={}&etime_mode=1&gop_mode={}",
                                        command, ChannelParam(info), startMs, endMs, +info.recordingType,
                                        +info.streamId, ChannelType(info), +info.dataType, gopMode);
    return FinishProPath(info, InsertTimeRangeTag(std::move(path), startMs, endMs));
}

} // namespace

std::string_view PlaybackKindPath(int32_t type)
{
    if (type == 102 || type == 103)
        return kFirstGenerationPath;
    if (!IsProType(type, 2, 4))
        return {};
    switch (Generation(type)) {
    case 2: return "/orvpro/apis/zplay.cgi?ver=v1&";
    case 3: return "/dirododa/apis/zplay.cgi?ver=v1&";
    default: return "/zuzavoruru/apis/zplay.cgi?ver=v1&";
    }
}

std::string BuildPlaybackAuthQuery(const ServerSourceHead& info)
{
    // Every token is percent-encoded: one holding '&', '#', '+' or a space
    // would otherwise add, cut or change parameters.
    const std::string token = Encoded(RecordField(info.authToken));
    switch (info.authType) {
    case 2: return "sid=" + token;
    case 3: return "orvcenter_token=" + token;
    case 4: return "cross_token=" + token;
    case 5: return "zsauth_type=3&zsauth_token=" + token;
    case 6: return "zsauth_type=5&zsauth_token=" + token;
    default: return {};
    }
}

std::string InsertTimeTag(std::string path, int64_t ms)
{
    return InsertAfterCommand(std::move(path), "&_time=" + FormatLocalTimeCompact(ms / 1000));
}

std::string InsertTimeRangeTag(std::string path, int64_t startMs, int64_t endMs)
{
    return InsertAfterCommand(std::move(path),
                              fmt::format("&_stime={}&_etime={}", FormatLocalTimeCompact(startMs / 1000),
                                          FormatLocalTimeCompact(endMs / 1000)));
}

std::string BuildOpenRequestPath(const PlaybackMediaSourceInfo& info)
{
    return BuildOpenPath(info, false);
}

std::string BuildOpen2RequestPath(const PlaybackMediaSourceInfo& info)
{
    return BuildOpenPath(info, true);
}

std::string BuildOpenRequestWithDirection(const PlaybackMediaSourceInfo& info, bool backward, uint32_t frameMode)
{
    return WithDirection(info, BuildOpenPath(info, false), backward, frameMode);
}

std::string BuildOpen2RequestWithDirection(const PlaybackMediaSourceInfo& info, bool backward, uint32_t frameMode)
{
    return WithDirection(info, BuildOpenPath(info, true), backward, frameMode);
}

std::string BuildCloseRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId)
{
    return SessionRequest(info, fmt::format("cmd=close&session={}", sessionId));
}

std::string BuildPlayRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId)
{
    return SessionRequest(info, fmt::format("cmd=play&session={}", sessionId));
}

std::string BuildPauseRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId)
{
    return SessionRequest(info, fmt::format("cmd=pause&session={}", sessionId));
}

std::string BuildKeepAliveRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId)
{
    return SessionRequest(info, fmt::format("cmd=live&session={}", sessionId));
}

std::string BuildForwardRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId)
{
    return SessionRequest(info, fmt::format("cmd=ff&session={}", sessionId));
}

std::string BuildBackwardRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId)
{
    return SessionRequest(info, fmt::format("cmd=rew&session={}", sessionId));
}

std::string BuildGetStreamRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId)
{
    return SessionRequest(info, fmt::format("cmd=get&session={}", sessionId));
}

std::string BuildTimeControlRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId, bool enable)
{
    // The first generation disables with 101, not 0.
    const int value = enable ? 1 : (IsFirstGeneration(info.type) ? 101 : 0);
    return SessionRequest(info, fmt::format("cmd=timecontrol&session={}&enable={}", sessionId, value));
}

std::string BuildSpeedRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId, uint32_t speed)
{
    return SessionRequest(info, fmt::format("cmd=speed&session={}&speed={}", sessionId, speed));
}

std::string BuildSeekRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId, int64_t seekTimeMs)
{
    if (!IsSessionType(info.type))
        return {};
    if (IsFirstGeneration(info.type)) {
        const std::string text = UtcText(seekTimeMs);
        return text.empty() ? std::string()
                            : SessionRequest(info, fmt::format("cmd=seek&session={}&seek_time={}", sessionId, text));
    }
    const std::string path = FinishProPath(
        info, InsertTimeTag(ProBasePath(info) + fmt::format("cmd=seek&session={}&seek_time={}", sessionId, seekTimeMs),
                            seekTimeMs));
    return path.empty() ? std::string() : BuildPlaybackHttpRequest(info, path);
}

std::string BuildFrameModeRequest(const PlaybackMediaSourceInfo& info, std::string_view sessionId, uint32_t frameMode)
{
    if (IsFirstGeneration(info.type))
        return SessionRequest(info,
                              fmt::format("cmd={}&session={}", frameMode == 0 ? "all_frame" : "skip_frame", sessionId));
    return SessionRequest(info, fmt::format("cmd=key_only&session={}&mode={}", sessionId, frameMode));
}

std::string BuildSnapshotRequest(const zplayer::SnapshotMediaSourceInfo& info, int64_t startMs, int64_t endMs,
                                 uint32_t gopMode)
{
    if (info.type == 103) {
        const std::string startText = UtcText(startMs);
        const std::string endText = UtcText(endMs);
        if (startText.empty() || endText.empty())
            return {};
        const std::string path = fmt::format(
            "{}cmd=snapshot&ch={}&start_time={}&end_time={}&recording_type={}&stream={}&ch_type={}&data_type={}&sid={}",
            kFirstGenerationPath, Encoded(RecordField(info.channelId)), startText, endText, +info.recordingType,
            +info.streamId, ChannelType(info), +info.dataType, Encoded(RecordField(info.authToken)));
        return BuildPlaybackHttpRequest(info, path);
    }
    if (!IsProType(info.type, 3, 3))
        return {};
    const std::string path = PicturePath(info, "snapshot", startMs, endMs, gopMode);
    return path.empty() ? std::string() : BuildPlaybackHttpRequest(info, path);
}

std::string BuildAnnouncementRequest(const zplayer::AnnouncementMediaSourceInfo& info, int64_t startMs, int64_t endMs)
{
    if (!IsProType(info.type, 4, 4))
        return {};
    const std::string path = PicturePath(info, "announce", startMs, endMs, info.gopMode);
    return path.empty() ? std::string() : BuildPlaybackHttpRequest(info, path);
}

std::string BuildPlaybackHttpRequest(const ServerSourceHead& info, std::string_view path)
{
    const std::string_view host = RecordField(info.host);
    if (!IsProType(info.type, 2, 4))
        return zplayer::BuildHttpGetRequestWithBasicAuth(path, host, info.port,
                                                         std::string(RecordField(info.credentials)).c_str());
    if (!zplayer::IsLocalDaemonAddress(host))
        return zplayer::BuildHttpGetRequest(path, host, info.port);
    // The daemon takes the command query after its own path. A prefix path
    // lacks the kind path, so the query after the first '?' is taken instead,
    // less its version word.
    const std::string_view kind = PlaybackKindPath(info.type);
    std::string_view rest;
    if (const size_t at = path.find(kind); at != std::string_view::npos) {
        rest = path.substr(at + kind.size());
    } else if (const size_t q = path.find('?'); q != std::string_view::npos) {
        rest = path.substr(q + 1);
        if (rest.substr(0, 7) == "ver=v1&")
            rest.remove_prefix(7);
    }
    return zplayer::BuildHttpGetRequest(std::string(kLocalDaemonPath) + std::string(rest), kLocalDaemonHost,
                                        kLocalDaemonPort);
}

} // namespace zplay
