// Control protocol of the media transcoding service: one framed JSON request
// and one framed JSON reply per TCP connection. A frame is a 32-bit
// little-endian length followed by that many bytes of JSON text.
#pragma once

#include <zcom/result_codes.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace mts {

// Result codes of the transcoding client beyond the engine's common ones.
inline constexpr int32_t kCommandTimeout = ZCOM_CODE(0xD1040110);  // a control command ran out of time
inline constexpr int32_t kSessionNotReady = ZCOM_CODE(0xD1040500); // the session did not become ready in time

// A reply longer than this is not read: the service never sends more than a
// few hundred bytes, and a broken length must not become an allocation.
inline constexpr uint32_t kMaxControlReplyBytes = 1024u * 1024u;

struct InputOption {
    std::string type;
    bool operator==(const InputOption&) const = default;
};
struct VideoHWDeviceOption {
    std::string type;
    std::string name;
    bool operator==(const VideoHWDeviceOption&) const = default;
};
struct VideoEncoderOption {
    std::string codec;
    int32_t width = 0;
    int32_t height = 0;
    std::string params;
    bool operator==(const VideoEncoderOption&) const = default;
};
struct VideoCropOption {
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
    bool operator==(const VideoCropOption&) const = default;
};
struct VideoFPSOption {
    int32_t denominator = 1;
    bool operator==(const VideoFPSOption&) const = default;
};

// JSON string literal of `text`, quotes included.
std::string JsonQuote(const std::string& text);

std::string BuildCreateRequest();
// "close" and "touch" share one form.
std::string BuildSessionCommand(const char* command, const std::string& sessionId);
// Option objects, pretty-printed as the service's own tools write them.
std::string BuildInputOption(const InputOption& o);
std::string BuildHWDeviceOption(const VideoHWDeviceOption& o);
std::string BuildEncoderOption(const VideoEncoderOption& o);
std::string BuildCropOption(const VideoCropOption& o);
std::string BuildFPSOption(const VideoFPSOption& o);
// The option envelope around one of the objects above.
std::string BuildOptionRequest(const std::string& sessionId, const std::string& optionObject);

// 4-byte length, then the text.
std::string FrameMessage(const std::string& json);

// Parses a reply. Returns "ret_val" (-1 when absent) or ZCOM_E_FAIL when the
// text is not a JSON object or a member has the wrong type; with
// `wantSessionId` and a non-negative result, "sess_id" (empty when absent)
// must be a string and is stored in *sessionId. `error` receives the reason
// of a failure.
int32_t ParseReply(const std::string& json, bool wantSessionId, std::string* sessionId, std::string* error);

} // namespace mts
