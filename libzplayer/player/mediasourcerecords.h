// Engine-internal helpers over the media source records.
#pragma once

#include <zplayer/mediasourceinfo.h>

#include <cstdint>
#include <string>

namespace zplayer {

// Which storage form a type uses inside a player.
enum class MediaSourceForm {
    None,
    Live,
    Playback,
    Snapshot,
    Announcement,
    CenterLive,
    CenterPlayback,
    CenterSnapshot,
    CenterAnnouncement,
    File,
    Rtsp,
};

MediaSourceForm GetMediaSourceForm(int32_t type);

// Copies a record of `type` by its form into `target` (which must hold
// GetMediaSourceInfoSize(type) bytes): zero, copy, trim the host fields.
// Returns 0, or ZCOM_E_NOTSUPPORTED for a type without a form.
int32_t CopyMediaSourceInfo(void* target, const void* source, int32_t type);

// Removes square brackets and blanks around a host text held in a field of
// `fieldSize` bytes; a text made only of those characters stays as it is.
void TrimHostField(char* field, size_t fieldSize);

// Consumer checks of a playback record (types 102, 202, 231, 331, 402) after
// the size and auth checks. Returns 0 or ZCOM_E_INVALIDARG with the reason in
// `reason`.
int32_t CheckPlaybackMediaSourceInfo(const PlaybackMediaSourceInfo& info, std::string* reason);

bool IsLiveSourceType(int32_t type);     // 101, 201, 301, 1001
bool IsPlaybackSourceType(int32_t type); // 102, 202, 231, 302, 331, 402

} // namespace zplayer
