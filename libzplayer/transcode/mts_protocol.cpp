/*
 * Builds the JSON request texts of a session-based command protocol, puts a length in front of
 * them and reads the replies. A request for an option is made in two steps: one of the option
 * builders formats the option object, then BuildOptionRequest wraps it together with the session
 * id. FrameMessage prepends the byte count to a finished text, and ParseReply turns an answer into
 * a result code and, on request, a session id. The functions share no state, so their order is set
 * only by the data passed between them.
 */
#include "transcode/mts_protocol.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace mts {

std::string JsonQuote(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the c < 0x20
    // test and be escaped. This way UTF-8 sequences are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string BuildCreateRequest()
{
    return "{\"cmd\": \"create\"}";
}

std::string BuildSessionCommand(const char* command, const std::string& sessionId)
{
    return "{\"cmd\": " + JsonQuote(command) + ", \"sess_id\": " + JsonQuote(sessionId) + "}";
}

namespace {

// members: already formatted "\"name\": value" texts of "val".
std::string OptionObject(const char* opt, std::initializer_list<std::string> members)
{
    std::string s = "\n        {\n";
    s += "            \"cmd\": \"set\",\n";
    s += "            \"opt\": " + JsonQuote(opt) + ",\n";
    s += "            \"val\": {\n";
    size_t i = 0;
    for (const auto& m : members) {
        s += "                " + m;
        // The counter is raised before the comparison, so the last member gets no comma: with two
        // members, 1 < 2 gives a comma and 2 < 2 a plain line break.
        s += ++i < members.size() ? ",\n" : "\n";
    }
    s += "            }\n";
    s += "        }\n        ";
    return s;
}

// The value is inserted as it stands, so callers quote strings themselves and pass numbers or "{}"
// bare.
std::string Member(const char* name, const std::string& value)
{
    return JsonQuote(name) + ": " + value;
}

// Rounds to three decimals, so 0.5 becomes 0.500. Even the largest finite float, with 39 digits
// before the point, fits the buffer.
std::string Fixed3(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    return buf;
}

} // namespace

std::string BuildInputOption(const InputOption& o)
{
    return OptionObject("input", {Member("type", JsonQuote(o.type)), Member("args", "{}")});
}

std::string BuildHWDeviceOption(const VideoHWDeviceOption& o)
{
    return OptionObject("hwdevice", {Member("type", JsonQuote(o.type)), Member("name", JsonQuote(o.name))});
}

std::string BuildEncoderOption(const VideoEncoderOption& o)
{
    return OptionObject("venc", {Member("codec", JsonQuote(o.codec)), Member("width", std::to_string(o.width)),
                                 Member("height", std::to_string(o.height)), Member("params", JsonQuote(o.params))});
}

std::string BuildCropOption(const VideoCropOption& o)
{
    return OptionObject("crop", {Member("left", Fixed3(o.left)), Member("top", Fixed3(o.top)),
                                 Member("right", Fixed3(o.right)), Member("bottom", Fixed3(o.bottom))});
}

std::string BuildFPSOption(const VideoFPSOption& o)
{
    return OptionObject("fps", {Member("denominator", std::to_string(o.denominator))});
}

// The option object goes in unquoted, as a nested object, so it must already be valid JSON.
std::string BuildOptionRequest(const std::string& sessionId, const std::string& optionObject)
{
    return "{\"cmd\": \"mts_cmd\", \"sess_id\": " + JsonQuote(sessionId) + ", \"mts_cmd\": " + optionObject + "}";
}

std::string FrameMessage(const std::string& json)
{
    // Counts the JSON bytes without the 4-byte prefix, lowest byte first: 300 bytes give 2C 01 00
    // 00. The size must fit in 32 bits.
    const uint32_t n = static_cast<uint32_t>(json.size());
    std::string out(4, '\0');
    out[0] = static_cast<char>(n & 0xFF);
    out[1] = static_cast<char>((n >> 8) & 0xFF);
    out[2] = static_cast<char>((n >> 16) & 0xFF);
    out[3] = static_cast<char>((n >> 24) & 0xFF);
    return out + json;
}

int32_t ParseReply(const std::string& json, bool wantSessionId, std::string* sessionId, std::string* error)
{
    // With exceptions turned off, malformed or empty text yields a discarded value, which is
    // tested next.
    nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded()) {
        if (error)
            *error = json.empty() ? "empty reply" : "reply is not JSON";
        return ZCOM_E_FAIL;
    }
    if (!doc.is_object()) {
        if (error)
            *error = "reply is not a JSON object";
        return ZCOM_E_FAIL;
    }
    // Stays -1 when the reply has no ret_val, so such a reply counts as failed, though no error
    // text is set.
    int32_t ret = -1;
    auto it = doc.find("ret_val");
    if (it != doc.end()) {
        // Only a whole number a result code can hold: a real or a huge value
        // would convert to an arbitrary code that may read as success.
        const bool fits = (it->is_number_unsigned() && it->get<uint64_t>() <= INT32_MAX) ||
                          (it->is_number_integer() && !it->is_number_unsigned() && it->get<int64_t>() >= INT32_MIN &&
                           it->get<int64_t>() <= INT32_MAX);
        if (!fits) {
            if (error)
                *error = "ret_val is not a number";
            return ZCOM_E_FAIL;
        }
        ret = static_cast<int32_t>(it->get<int64_t>());
    }
    // A negative code from the peer is returned as is, leaving *sessionId and *error untouched.
    if (!wantSessionId || ret < 0)
        return ret;
    // Stays empty when sess_id is absent; the call still returns ret, so a caller that needs an id
    // has to check for an empty one.
    std::string id;
    auto sid = doc.find("sess_id");
    if (sid != doc.end()) {
        if (!sid->is_string()) {
            if (error)
                *error = "sess_id is not a string";
            return ZCOM_E_FAIL;
        }
        id = sid->get<std::string>();
    }
    if (sessionId)
        *sessionId = id;
    return ret;
}

} // namespace mts
