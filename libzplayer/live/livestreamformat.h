// The live stream requests: the request text of every server generation and
// authentication kind. The frame header and its parsers live one layer down
// (core/media/wendix_records.h, player/framedescription.h).
#pragma once

#include "player/framedescription.h"

#include <zplayer/mediasourceinfo.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zplayer {

// Largest status line, header line or return-code line accepted from a peer.
inline constexpr size_t kMaxReplyLineBytes = 1024u * 1024u;

// Query text of the record's authentication kind without a leading "&";
// empty for an unknown kind.
std::string BuildAuthQuery(const LiveMediaSourceInfo& info);
// Second/third generation: puts the product path in front of pathAndQuery (or
// redirects to the local daemon) and wraps it into the GET request.
std::string BuildLiveStreamHttpRequest(const LiveMediaSourceInfo& info, const std::string& pathAndQuery);
// The whole request text; empty for an unknown type or an unusable record.
std::string BuildLiveStreamRequest(const LiveMediaSourceInfo& info, int32_t bufferMs);

} // namespace zplayer
