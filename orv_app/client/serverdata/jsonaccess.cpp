#include "jsonaccess.h"

#include <openssl/evp.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ArdunAgentData {

namespace {

constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

inline unsigned char AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline bool SameBytes(const JsonValue& name, std::string_view key)
{
    return name.GetStringLength() == key.size() && std::memcmp(name.GetString(), key.data(), key.size()) == 0;
}

bool SameNoCase(const JsonValue& name, std::string_view key)
{
    if (name.GetStringLength() != key.size())
        return false;
    const char* s = name.GetString();
    for (size_t i = 0; i < key.size(); ++i) {
        if (AsciiLower(static_cast<unsigned char>(s[i])) != AsciiLower(static_cast<unsigned char>(key[i])))
            return false;
    }
    return true;
}

// Bytes that matter to the nesting scan: 1 outside strings, 2 inside strings.
struct ScanTable {
    unsigned char cls[256] = {};
    constexpr ScanTable()
    {
        cls[static_cast<unsigned char>('"')] = 3;
        cls[static_cast<unsigned char>('\\')] = 2;
        cls[static_cast<unsigned char>('[')] = 1;
        cls[static_cast<unsigned char>('{')] = 1;
        cls[static_cast<unsigned char>(']')] = 1;
        cls[static_cast<unsigned char>('}')] = 1;
    }
};
constexpr ScanTable kScan;

// Nesting depth of a JSON text, counted outside strings; stops counting once the
// limit is passed. Runs before every parse, so it skips uninteresting bytes
// through a table instead of branching on each.
bool DepthWithinLimit(const char* text)
{
    int depth = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        // Outside strings: bracket, quote or the end.
        while (*p && !(kScan.cls[*p] & 1))
            ++p;
        const unsigned char c = *p;
        if (!c)
            return true;
        ++p;
        if (c == '"') {
            // Inside a string: the closing quote, an escape, or the end.
            for (;;) {
                while (*p && !(kScan.cls[*p] & 2))
                    ++p;
                if (!*p)
                    return true;
                if (*p == '\\') {
                    if (!p[1])
                        return true;
                    p += 2;
                    continue;
                }
                ++p; // closing quote
                break;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return false;
        } else {
            --depth;
        }
    }
}

template <class Int> Int SaturateReal(double d)
{
    if (std::isnan(d))
        return 0;
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    if (d >= hi)
        return std::numeric_limits<Int>::max();
    if (d <= lo)
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(d);
}

const char* SkipBlanks(std::string_view& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    text.remove_prefix(i);
    return text.data();
}

} // namespace

bool JsonParseText(const char* text, JsonDocument& doc)
{
    doc.SetNull();
    if (!text)
        return false;
    if (!DepthWithinLimit(text))
        return false;
    // With the length, the reader stops at the terminator even when the text
    // ends inside a cut multi-byte sequence; without it, encoding validation
    // reads the continuation bytes past the end.
    doc.Parse<kParseFlags>(text, std::strlen(text));
    if (doc.HasParseError()) {
        doc.SetNull();
        return false;
    }
    return true;
}

const JsonValue* JsonObjGetNoCase(const JsonValue* obj, std::string_view key)
{
    if (!obj || !obj->IsObject())
        return nullptr;
    for (auto it = obj->MemberBegin(); it != obj->MemberEnd(); ++it) {
        if (SameBytes(it->name, key))
            return &it->value;
    }
    for (auto it = obj->MemberBegin(); it != obj->MemberEnd(); ++it) {
        if (SameNoCase(it->name, key))
            return &it->value;
    }
    return nullptr;
}

int32_t JsonGetInt32(const JsonValue* value)
{
    if (!value || !value->IsNumber())
        return 0;
    if (value->IsUint64()) {
        const uint64_t u = value->GetUint64();
        return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                              : static_cast<int32_t>(u);
    }
    if (value->IsInt64()) {
        const int64_t i = value->GetInt64();
        if (i > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        if (i < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(i);
    }
    return SaturateReal<int32_t>(value->GetDouble());
}

int64_t JsonGetInt64(const JsonValue* value)
{
    if (!value || !value->IsNumber())
        return 0;
    if (value->IsInt64())
        return value->GetInt64();
    if (value->IsUint64())
        return std::numeric_limits<int64_t>::max(); // above the signed range
    return SaturateReal<int64_t>(value->GetDouble());
}

const JsonValue* JsonNoticeServer(const JsonDocument& doc)
{
    if (!doc.IsObject())
        return nullptr;
    const JsonValue* server = JsonObjGetNoCase(&doc, "server");
    return (server && server->IsObject()) ? server : nullptr;
}

bool JsonReadString(const JsonValue* obj, std::string_view key, std::string& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    if (!v || !v->IsString())
        return false;
    field.assign(v->GetString(), v->GetStringLength());
    return true;
}

bool JsonReadInt(const JsonValue* obj, std::string_view key, int32_t& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    if (!v || !v->IsNumber())
        return false;
    field = JsonGetInt32(v);
    return true;
}

bool JsonReadBool(const JsonValue* obj, std::string_view key, bool& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    if (!v || !v->IsBool())
        return false;
    field = v->GetBool();
    return true;
}

bool JsonReadReal(const JsonValue* obj, std::string_view key, double& field)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    if (!v || !v->IsNumber())
        return false;
    field = v->GetDouble();
    return true;
}

bool JsonReadTrueOnly(const JsonValue* obj, std::string_view key)
{
    const JsonValue* v = JsonObjGetNoCase(obj, key);
    return v && v->IsTrue();
}

bool ParseDecimalUInt64(std::string_view text, uint64_t& out)
{
    SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // strtoull accepts a minus sign and negates; keep that reading.
    out = negative ? (0 - value) : value;
    return true;
}

bool ParseDecimalInt64(std::string_view text, int64_t& out)
{
    SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                    : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (limit - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    return true;
}

double ParseDecimalReal(std::string_view text)
{
    // strtod follows the process locale (the Qt application sets it from the
    // environment), so a server's "12.5" would read as 12 under a comma locale.
    SkipBlanks(text);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    double d = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), d);
    // Out-of-range figures are not meaningful load or position values.
    return result.ec == std::errc() ? d : 0.0;
}

void JsonReadFields(const JsonValue* value, void* record, const JsonFieldEntry* table, size_t count)
{
    if (!value || !value->IsObject() || !record)
        return;
    const auto begin = value->MemberBegin();
    const auto end = value->MemberEnd();
    if (begin == end) {
        return;
    }
    auto cursor = begin;
    for (size_t row = 0; row < count; ++row) {
        const JsonFieldEntry& entry = table[row];
        if (!entry.key || !entry.read)
            continue;
        const std::string_view key(entry.key);
        const JsonValue* found = nullptr;
        // Exact search resuming at the cursor, wrapping once around the object.
        auto it = cursor;
        do {
            if (SameBytes(it->name, key)) {
                found = &it->value;
                cursor = it + 1;
                if (cursor == end)
                    cursor = begin;
                break;
            }
            ++it;
            if (it == end)
                it = begin;
        } while (it != cursor);
        if (!found) {
            for (auto m = begin; m != end; ++m) {
                if (SameNoCase(m->name, key)) {
                    found = &m->value;
                    break;
                }
            }
        }
        if (found)
            entry.read(found, record);
    }
}

void ReadJsonBool(const JsonValue* v, bool& field)
{
    if (v && v->IsBool())
        field = v->GetBool();
}

void ReadJsonBoolPresence(const JsonValue* v, bool& field)
{
    if (v && v->IsBool())
        field = true;
}

void ReadJsonInt(const JsonValue* v, int32_t& field)
{
    if (!v || !v->IsNumber())
        return;
    if (v->IsDouble()) {
        const double d = v->GetDouble();
        // The x86 conversion yields INT32_MIN for anything it cannot represent;
        // do the same without relying on undefined behaviour.
        field = (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : std::numeric_limits<int32_t>::min();
        return;
    }
    field = JsonGetInt32(v);
}

void ReadJsonReal(const JsonValue* v, double& field)
{
    if (v && v->IsNumber())
        field = v->GetDouble();
}

void ReadJsonString(const JsonValue* v, std::string& field)
{
    if (v && v->IsString())
        field.assign(v->GetString(), v->GetStringLength());
}

void ReadJsonIntFromString(const JsonValue* v, int32_t& field)
{
    if (!v || !v->IsString())
        return;
    int64_t value = 0;
    if (!ParseDecimalInt64(std::string_view(v->GetString(), v->GetStringLength()), value)) {
        field = 0; // atoi of a text without digits
        return;
    }
    field = value > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
            : value < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                          : static_cast<int32_t>(value);
}

void ReadJsonUInt64FromString(const JsonValue* v, uint64_t& field)
{
    if (!v || !v->IsString())
        return;
    uint64_t value = 0;
    if (ParseDecimalUInt64(std::string_view(v->GetString(), v->GetStringLength()), value))
        field = value;
    else
        field = 0; // no digits lead the text
}

void ReadJsonBoolList(const JsonValue* v, std::vector<bool>& field)
{
    if (!v || !v->IsArray())
        return;
    for (const auto& e : v->GetArray())
        field.push_back(e.IsBool() && e.GetBool());
}

void ReadJsonIntList(const JsonValue* v, std::vector<int32_t>& field)
{
    if (!v || !v->IsArray())
        return;
    field.reserve(field.size() + v->Size());
    for (const auto& e : v->GetArray()) {
        int32_t value = 0;
        ReadJsonInt(&e, value);
        field.push_back(value);
    }
}

void ReadJsonStringList(const JsonValue* v, std::vector<std::string>& field)
{
    if (!v || !v->IsArray())
        return;
    field.clear();
    field.reserve(v->Size());
    for (const auto& e : v->GetArray()) {
        if (e.IsString())
            field.emplace_back(e.GetString(), e.GetStringLength());
        else
            field.emplace_back();
    }
}

bool JsonCompactText(const JsonValue& value, std::string& out)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    if (!value.Accept(writer))
        return false;
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

std::string JsonTextWithoutKeys(const JsonValue* value, std::initializer_list<std::string_view> keys)
{
    std::string text;
    if (!value)
        return text;
    if (keys.size() == 0 || !value->IsObject()) {
        JsonCompactText(*value, text);
        return text;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    size_t kept = 0;
    bool ok = true;
    for (auto it = value->MemberBegin(); it != value->MemberEnd() && ok; ++it) {
        bool skip = false;
        for (std::string_view k : keys) {
            if (SameBytes(it->name, k)) {
                skip = true;
                break;
            }
        }
        if (skip)
            continue;
        ok = writer.Key(it->name.GetString(), it->name.GetStringLength(), false) && it->value.Accept(writer);
        ++kept;
    }
    ok = ok && writer.EndObject(static_cast<rapidjson::SizeType>(kept));
    if (ok && kept > 0)
        text.assign(buffer.GetString(), buffer.GetSize());
    return text;
}

namespace {
void MergeObjects(JsonDocument& doc, JsonValue& target, const JsonValue& source)
{
    for (auto it = source.MemberBegin(); it != source.MemberEnd(); ++it) {
        JsonValue* existing = nullptr;
        // A const end: comparing two non-const member iterators is ambiguous
        // in C++20 (RapidJSON's operators take a const iterator on either side).
        const JsonValue::ConstMemberIterator end = target.MemberEnd();
        for (auto t = target.MemberBegin(); t != end; ++t) {
            if (t->name.GetStringLength() == it->name.GetStringLength() &&
                std::memcmp(t->name.GetString(), it->name.GetString(), it->name.GetStringLength()) == 0) {
                existing = &t->value;
                break;
            }
        }
        if (existing) {
            if (existing->IsObject() && it->value.IsObject())
                MergeObjects(doc, *existing, it->value);
            continue;
        }
        JsonValue name(it->name, doc.GetAllocator());
        JsonValue copy(it->value, doc.GetAllocator());
        target.AddMember(name, copy, doc.GetAllocator());
    }
}
} // namespace

void MergeJsonText(JsonDocument& doc, JsonValue& target, const std::string& text)
{
    if (text.empty() || !target.IsObject())
        return;
    JsonDocument parsed;
    if (!JsonParseText(text.c_str(), parsed) || !parsed.IsObject())
        return;
    MergeObjects(doc, target, parsed);
}

void AppendJsonEscaped(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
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
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
}

void Base64Encode(const std::string& input, std::string& output)
{
    output.clear();
    if (input.empty())
        return;
    std::string encoded(4 * ((input.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                  reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()));
    encoded.resize(n > 0 ? static_cast<size_t>(n) : 0);
    output = std::move(encoded);
}

} // namespace ArdunAgentData
