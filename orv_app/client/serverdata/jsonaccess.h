// Shared JSON access of the server data model: opening a reply or notice text,
// the exact-then-case-insensitive key lookup, the saturating integer read, the
// typed reads, the field-table reader and the list reader of shared records.
//
// Every reader of this library copies what it needs out of the parsed document;
// no record refers into a document, and documents live only inside one reader.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ArdunAgentData {

using JsonValue = rapidjson::Value;
using JsonDocument = rapidjson::Document;

// Deepest nesting of arrays and objects accepted from a server. The readers and
// writers copy and print values recursively, so a hostile text nested a few
// hundred thousand levels deep would otherwise overflow the stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses a NUL-terminated text as strict JSON (no comments, no trailing commas,
// no NaN literals, valid UTF-8 only, nothing after the root value). Returns
// false for a null text, a text that does not parse or one nested deeper than
// kMaxJsonDepth; the document is then left empty.
bool JsonParseText(const char* text, JsonDocument& doc);

// The member of an object by key: the first member with the same bytes, else
// the first whose key matches when both are mapped to ASCII lower case. Null
// when the object is null or not an object, or when no member matches.
const JsonValue* JsonObjGetNoCase(const JsonValue* obj, std::string_view key);
inline const JsonValue* JsonObjGetNoCase(const JsonValue* obj, const char* key)
{
    return key ? JsonObjGetNoCase(obj, std::string_view(key)) : nullptr;
}

// A number as a 32-bit signed integer: integers saturate at the 32-bit limits,
// reals saturate and are truncated toward zero, NaN gives 0; a null value or
// anything but a number gives 0.
int32_t JsonGetInt32(const JsonValue* value);
// The same over the 64-bit signed range (times in epoch seconds).
int64_t JsonGetInt64(const JsonValue* value);

// The object found under root "server" of a notice, or null when the root is
// not an object, has no "server" or "server" is not an object.
const JsonValue* JsonNoticeServer(const JsonDocument& doc);

// Typed reads of one member. Each looks the key up in obj and assigns the field
// only when the member has the expected JSON kind; it returns whether it did.
bool JsonReadString(const JsonValue* obj, std::string_view key, std::string& field);
bool JsonReadInt(const JsonValue* obj, std::string_view key, int32_t& field);
bool JsonReadBool(const JsonValue* obj, std::string_view key, bool& field);
bool JsonReadReal(const JsonValue* obj, std::string_view key, double& field);
// True only when the member is the JSON value true; false for anything else.
bool JsonReadTrueOnly(const JsonValue* obj, std::string_view key);

// Decimal-text conversions of numbers that servers send as strings. Unlike the
// C functions these never raise and report failure: they return false for a
// text without leading digits (after blanks and a sign) or one out of range.
bool ParseDecimalUInt64(std::string_view text, uint64_t& out);
bool ParseDecimalInt64(std::string_view text, int64_t& out);
// strtod-like: longest decimal prefix, 0 when the text holds no number.
double ParseDecimalReal(std::string_view text);

// ---------------------------------------------------------------------------
// Field tables. A row names one key and the reader that moves the member's
// value into one field of the record. Rows with a null key are skipped; a key
// may appear in two rows with two readers.

using JsonRowReader = void (*)(const JsonValue* value, void* record);

struct JsonFieldEntry {
    const char* key;
    JsonRowReader read;
};

// Fills one record from one object: for each row, the member is found with a
// search that resumes after the previous hit (a text whose keys come in table
// order is read in one step per row), else case-insensitively from the start.
// A value that is null or not an object leaves the record as it was.
void JsonReadFields(const JsonValue* value, void* record, const JsonFieldEntry* table, size_t count);

// Every record type read by a table specialises JsonFields<T> with
// `static const JsonFieldEntry rows[]; static const size_t count;`.
template <class T> struct JsonFields;

template <class T> void JsonReadRecord(const JsonValue* value, T& record)
{
    JsonReadFields(value, &record, JsonFields<T>::rows, JsonFields<T>::count);
}

// Field readers (each leaves the field as it was for a null value or a value of
// another kind).
void ReadJsonBool(const JsonValue* v, bool& field);
void ReadJsonBoolPresence(const JsonValue* v, bool& field);
// Integers through JsonGetInt32; reals truncated toward zero, a real outside
// the 32-bit range (or NaN) gives INT32_MIN, as the processor's conversion does.
void ReadJsonInt(const JsonValue* v, int32_t& field);
void ReadJsonReal(const JsonValue* v, double& field);
void ReadJsonString(const JsonValue* v, std::string& field);
void ReadJsonIntFromString(const JsonValue* v, int32_t& field);
void ReadJsonUInt64FromString(const JsonValue* v, uint64_t& field);
// List readers: one element per array element. An element of the wrong kind
// appends the kind's default (false, 0, empty text) so that positions stay
// aligned with the server's array.
void ReadJsonBoolList(const JsonValue* v, std::vector<bool>& field);
void ReadJsonIntList(const JsonValue* v, std::vector<int32_t>& field);
// Replaces the list's content.
void ReadJsonStringList(const JsonValue* v, std::vector<std::string>& field);

// A nested record read by its own table.
template <class T> void ReadJsonNested(const JsonValue* v, T& field)
{
    JsonReadRecord(v, field);
}

// Reads an array of objects into shared records: every element, object or not,
// gives one default-made record (filled when it is an object), appended after
// what the vector holds. Nothing happens when the value is not an array.
template <class T> void ReadJsonRecordList(const JsonValue* v, std::vector<std::shared_ptr<T>>& list)
{
    if (!v || !v->IsArray())
        return;
    list.reserve(list.size() + v->Size());
    for (const auto& element : v->GetArray()) {
        auto record = std::make_shared<T>();
        JsonReadRecord(&element, *record);
        list.push_back(std::move(record));
    }
}

namespace detail {
template <auto Member> struct MemberOf;
template <class C, class F, F C::*Member> struct MemberOf<Member> {
    using Owner = C;
    using Field = F;
};
template <auto Member, auto Reader> void RowThunk(const JsonValue* value, void* record)
{
    using M = MemberOf<Member>;
    Reader(value, static_cast<typename M::Owner*>(record)->*Member);
}
} // namespace detail

// One table row: JSON_ROW("key", &Record::field, ReadJsonString)
#define JSON_ROW(key, member, reader)                                                                                  \
    ::ArdunAgentData::JsonFieldEntry                                                                                   \
    {                                                                                                                  \
        key, &::ArdunAgentData::detail::RowThunk<member, reader>                                                       \
    }
#define JSON_ROW_NESTED(key, member)                                                                                   \
    JSON_ROW(key, member, ::ArdunAgentData::ReadJsonNested<typename ::ArdunAgentData::detail::MemberOf<member>::Field>)
#define JSON_ROW_LIST(key, member)                                                                                     \
    JSON_ROW(key, member,                                                                                              \
             ::ArdunAgentData::ReadJsonRecordList<                                                                     \
                 typename ::ArdunAgentData::detail::MemberOf<member>::Field::value_type::element_type>)

// Declares the field table of a record type: JSON_TABLE(Type, JSON_ROW(...), ...);
#define JSON_TABLE(Type, ...)                                                                                          \
    template <> struct JsonFields<Type> {                                                                              \
        static constexpr JsonFieldEntry rows[] = {__VA_ARGS__};                                                        \
        static constexpr size_t count = sizeof(rows) / sizeof(rows[0]);                                                \
    }

// ---------------------------------------------------------------------------
// Writing.

// Compact JSON text of a value (no blanks or line breaks). Returns false when
// the value cannot be written (a NaN or infinite real).
bool JsonCompactText(const JsonValue& value, std::string& out);

// Compact text of a value without the listed top-level keys (plain byte
// comparison). Empty text for a null value, or when keys were given and the
// object keeps no member.
std::string JsonTextWithoutKeys(const JsonValue* value, std::initializer_list<std::string_view> keys);

// Merges the object that `text` holds into `target`: a key the target lacks is
// appended with a deep copy of its value; a key it has keeps the target's value,
// except that two objects are merged recursively. Empty text, text that is not
// JSON, or a target or root that is not an object: nothing happens.
void MergeJsonText(JsonDocument& doc, JsonValue& target, const std::string& text);

// Appends the JSON escape form of text (without quotes) to out: quotation mark,
// reverse solidus and control characters escaped as JSON requires.
void AppendJsonEscaped(std::string& out, std::string_view text);

// Fills body with {"<key>":[<element>]}, the element made by writer(doc, record).
// Returns 0, or notWrittenCode when the text cannot be produced (body then
// unchanged).
template <class Record, class Writer>
uint32_t BuildListBodyJson(std::string& body, const char* key, Writer writer, const Record& record,
                           uint32_t notWrittenCode)
{
    JsonDocument doc;
    doc.SetObject();
    JsonValue list(rapidjson::kArrayType);
    JsonValue element = writer(doc, record);
    if (!element.IsNull())
        list.PushBack(element, doc.GetAllocator());
    doc.AddMember(JsonValue(key, doc.GetAllocator()), list, doc.GetAllocator());
    std::string text;
    if (!JsonCompactText(doc, text))
        return notWrittenCode;
    body = std::move(text);
    return 0;
}

// Small helpers for writers.
inline JsonValue JsonStr(const std::string& s, JsonDocument& doc)
{
    return JsonValue(s.data(), static_cast<rapidjson::SizeType>(s.size()), doc.GetAllocator());
}
inline void JsonAdd(JsonValue& obj, const char* key, JsonValue value, JsonDocument& doc)
{
    obj.AddMember(rapidjson::StringRef(key), value, doc.GetAllocator());
}

// Base64 of any bytes with the standard alphabet, '=' padding and no line
// breaks; an empty input gives an empty output.
void Base64Encode(const std::string& input, std::string& output);

} // namespace ArdunAgentData
