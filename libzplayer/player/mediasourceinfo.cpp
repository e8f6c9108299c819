#include "mediasourcerecords.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace zplayer {

MediaSourceForm GetMediaSourceForm(int32_t type)
{
    switch (type) {
    case 0: return MediaSourceForm::None;
    case 101:
    case 201:
    case 301: return MediaSourceForm::Live;
    case 102:
    case 202:
    case 302:
    case 402:
    case 105:
    case 205:
    case 305:
    case 405: return MediaSourceForm::Playback;
    case 103:
    case 203:
    case 303:
    case 403: return MediaSourceForm::Snapshot;
    case 204:
    case 304:
    case 404: return MediaSourceForm::Announcement;
    case 230:
    case 330: return MediaSourceForm::CenterLive;
    case 231:
    case 331:
    case 232:
    case 332: return MediaSourceForm::CenterPlayback;
    case 233:
    case 333: return MediaSourceForm::CenterSnapshot;
    case 234:
    case 334: return MediaSourceForm::CenterAnnouncement;
    case 104:
    case 1002: return MediaSourceForm::File;
    case 1001: return MediaSourceForm::Rtsp;
    default: return MediaSourceForm::None;
    }
}

uint32_t GetMediaSourceInfoSize(int32_t type)
{
    if (type == 0)
        return sizeof(MediaSourceInfo);
    switch (GetMediaSourceForm(type)) {
    case MediaSourceForm::Live: return sizeof(LiveMediaSourceInfo);
    case MediaSourceForm::Playback: return sizeof(PlaybackMediaSourceInfo);
    case MediaSourceForm::Snapshot: return sizeof(SnapshotMediaSourceInfo);
    case MediaSourceForm::Announcement: return sizeof(AnnouncementMediaSourceInfo);
    case MediaSourceForm::CenterLive: return sizeof(CenterLiveMediaSourceInfo);
    case MediaSourceForm::CenterPlayback: return sizeof(CenterPlaybackMediaSourceInfo);
    case MediaSourceForm::CenterSnapshot: return sizeof(CenterSnapshotMediaSourceInfo);
    case MediaSourceForm::CenterAnnouncement: return sizeof(CenterAnnouncementMediaSourceInfo);
    case MediaSourceForm::File: return sizeof(FileMediaSourceInfo);
    case MediaSourceForm::Rtsp: return sizeof(RtspMediaSourceInfo);
    case MediaSourceForm::None: break;
    }
    return 0;
}

bool IsValidMediaSourceInfo(const MediaSourceInfo* info)
{
    if (!info)
        return false;
    const int32_t type = info->type;
    switch (type) {
    case 0:
    case 104:
    case 1001:
    case 1002: return true;
    case 101:
    case 102:
    case 103:
    case 105: {
        // "user:password" must be terminated inside the field.
        const auto* head = reinterpret_cast<const ServerSourceHead*>(info);
        const void* end = std::memchr(head->credentials, 0, sizeof(head->credentials));
        if (!end)
            return false;
        const size_t length = static_cast<const char*>(end) - head->credentials;
        return std::memchr(head->credentials, ':', length) != nullptr;
    }
    default: break;
    }
    const bool tokenType = (type >= 201 && type <= 205) || (type >= 230 && type <= 234) ||
                           (type >= 301 && type <= 305) || (type >= 330 && type <= 334) || (type >= 402 && type <= 405);
    if (!tokenType)
        return false;
    const auto* head = reinterpret_cast<const ServerSourceHead*>(info);
    return head->authType >= 2 && head->authType <= 6 && head->authToken[0] != '\0';
}

void TrimHostField(char* field, size_t fieldSize)
{
    const size_t length = strnlen(field, fieldSize);
    if (length == 0)
        return;
    size_t first = 0;
    while (first < length && (field[first] == '[' || field[first] == ' '))
        ++first;
    if (first == length)
        return; // only brackets and blanks: leave it alone
    size_t last = length;
    while (last > 0 && (field[last - 1] == ']' || field[last - 1] == ' '))
        --last;
    if (last == 0 || last - 1 < first)
        return; // no text between the brackets: leave it alone
    --last;
    char trimmed[256 + 1] = {};
    size_t n = last - first + 1;
    if (n > sizeof(trimmed) - 1)
        n = sizeof(trimmed) - 1;
    std::memcpy(trimmed, field + first, n);
    std::memset(field, 0, fieldSize);
    std::memcpy(field, trimmed, n < fieldSize ? n : fieldSize);
    field[fieldSize - 1] = '\0';
}

int32_t CopyMediaSourceInfo(void* target, const void* source, int32_t type)
{
    const MediaSourceForm form = GetMediaSourceForm(type);
    const uint32_t size = GetMediaSourceInfoSize(type);
    if (form == MediaSourceForm::None || size == 0)
        return static_cast<int32_t>(0xD100000A);
    std::memset(target, 0, size);
    std::memcpy(target, source, size);
    auto* bytes = static_cast<char*>(target);
    switch (form) {
    case MediaSourceForm::File:
    case MediaSourceForm::Rtsp: break; // copied plainly
    case MediaSourceForm::CenterLive:
        TrimHostField(bytes + 1544, 256);
        TrimHostField(bytes + 2449, 256);
        break;
    case MediaSourceForm::CenterPlayback:
        TrimHostField(bytes + 1544, 256);
        TrimHostField(bytes + 2473, 256);
        break;
    case MediaSourceForm::CenterSnapshot:
        TrimHostField(bytes + 1544, 256);
        TrimHostField(bytes + 2457, 256);
        break;
    case MediaSourceForm::CenterAnnouncement:
        TrimHostField(bytes + 1544, 256);
        TrimHostField(bytes + 2545, 256);
        break;
    default: TrimHostField(bytes + 1544, 256); break;
    }
    return 0;
}

int32_t CheckPlaybackMediaSourceInfo(const PlaybackMediaSourceInfo& info, std::string* reason)
{
    char text[160];
    auto fail = [&](const char* message) {
        if (reason)
            *reason = message;
        return static_cast<int32_t>(0xD1000003);
    };
    if (info.dataType != 1 && info.dataType != 3) {
        std::snprintf(text, sizeof text, "invalid data type: %d", info.dataType);
        return fail(text);
    }
    if (info.type == 102 && info.streamId != 0 && info.streamId != 1) {
        std::snprintf(text, sizeof text, "invalid stream id: %d", info.streamId);
        return fail(text);
    }
    if (info.beginTime == 0)
        return fail("invalid start time: can't be zero");
    if (!IsValidTimeMs(info.beginTime)) {
        std::snprintf(text, sizeof text, "invalid start time: %" PRId64, info.beginTime);
        return fail(text);
    }
    if (info.endTime != 0) {
        if (info.endTime <= info.beginTime) {
            std::snprintf(text, sizeof text, "invalid start, end time: %" PRId64 " ~ %" PRId64, info.beginTime,
                          info.endTime);
            return fail(text);
        }
        if (!IsValidTimeMs(info.endTime)) {
            std::snprintf(text, sizeof text, "invalid end time: %" PRId64, info.endTime);
            return fail(text);
        }
    }
    return 0;
}

bool IsLiveSourceType(int32_t type)
{
    return type == 101 || type == 201 || type == 301 || type == 1001;
}

bool IsPlaybackSourceType(int32_t type)
{
    return type == 102 || type == 202 || type == 231 || type == 302 || type == 331 || type == 402;
}

} // namespace zplayer
