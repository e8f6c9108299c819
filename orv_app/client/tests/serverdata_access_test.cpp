// The shared reading rules: parsing, key lookup, integer saturation, the field
// table reader and the list readers.
#include "jsonaccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ArdunAgentData;

namespace {

JsonDocument Parse(const std::string& text)
{
    JsonDocument doc;
    EXPECT_TRUE(JsonParseText(text.c_str(), doc)) << text;
    return doc;
}

struct Inner {
    int32_t n = -1;
};
struct Rec {
    std::string name;
    int32_t count = 7;
    bool flag = false;
    bool flagSeen = false;
    double ratio = 0.5;
    uint64_t big = 0;
    Inner inner;
    std::vector<std::shared_ptr<Inner>> items;
};

} // namespace

namespace ArdunAgentData {
JSON_TABLE(Inner, JSON_ROW("n", &Inner::n, ReadJsonInt));
JSON_TABLE(Rec, JSON_ROW("name", &Rec::name, ReadJsonString), JSON_ROW("count", &Rec::count, ReadJsonInt),
           JSON_ROW("flag", &Rec::flag, ReadJsonBool), JSON_ROW("flag", &Rec::flagSeen, ReadJsonBoolPresence),
           JSON_ROW(nullptr, &Rec::count, ReadJsonInt), JSON_ROW("ratio", &Rec::ratio, ReadJsonReal),
           JSON_ROW("big", &Rec::big, ReadJsonUInt64FromString), JSON_ROW_NESTED("inner", &Rec::inner),
           JSON_ROW_LIST("items", &Rec::items));
} // namespace ArdunAgentData

TEST(ServerDataParse, RejectsWhatStrictJsonRejects)
{
    // The last: a text that ends inside a string with a cut four-byte sequence.
    const char* bad[] = {"",      "not json",         "{\"a\":1,}",        "[1,2", "{\"a\":NaN}", "// c\n{}",
                         "{} {}", "{\"a\":\"\xff\"}", "\"%St9type_ino\xF4"};
    for (const char* text : bad) {
        // A heap copy of exactly the text's size, so that a read past its end
        // is caught under AddressSanitizer.
        std::vector<char> copy(text, text + std::strlen(text) + 1);
        JsonDocument doc;
        EXPECT_FALSE(JsonParseText(copy.data(), doc)) << text;
    }
    JsonDocument doc;
    EXPECT_FALSE(JsonParseText(nullptr, doc));
    EXPECT_TRUE(JsonParseText(" {\"a\":[1,{\"b\":null}]} ", doc));
}

TEST(ServerDataParse, RefusesHostileNestingInsteadOfOverflowingTheStack)
{
    std::string deep(200000, '[');
    JsonDocument doc;
    EXPECT_FALSE(JsonParseText(deep.c_str(), doc));
    // Brackets inside strings do not count.
    const std::string quoted = "{\"a\":\"" + std::string(10000, '[') + "\"}";
    EXPECT_TRUE(JsonParseText(quoted.c_str(), doc));
    std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(JsonParseText(ok.c_str(), doc));
}

TEST(ServerDataLookup, ExactThenCaseInsensitiveInDocumentOrder)
{
    auto doc = Parse(R"({"Key":1,"key":2,"KEY":3,"other ":4})");
    EXPECT_EQ(JsonGetInt32(JsonObjGetNoCase(&doc, "key")), 2);
    EXPECT_EQ(JsonGetInt32(JsonObjGetNoCase(&doc, "kEy")), 1);
    EXPECT_EQ(JsonObjGetNoCase(&doc, "other"), nullptr);
    EXPECT_EQ(JsonObjGetNoCase(&doc, "missing"), nullptr);
    EXPECT_EQ(JsonObjGetNoCase(nullptr, "key"), nullptr);
    auto arr = Parse("[1]");
    EXPECT_EQ(JsonObjGetNoCase(&arr, "key"), nullptr);
}

TEST(ServerDataIntegers, SaturateAndTruncateTable)
{
    struct Case {
        const char* json;
        int32_t getInt32;
        int32_t readJsonInt;
    };
    const Case cases[] = {
        {"4294967296", 2147483647, 2147483647},
        {"-5000000000", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
        {"7.9", 7, 7},
        {"-3.9", -3, -3},
        {"1e12", 2147483647, std::numeric_limits<int32_t>::min()},
        {"-1e12", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
        {"18446744073709551615", 2147483647, 2147483647},
        {"\"12\"", 0, 99},
        {"true", 0, 99},
        {"null", 0, 99},
    };
    for (const auto& c : cases) {
        auto doc = Parse(std::string("{\"v\":") + c.json + "}");
        const JsonValue* v = JsonObjGetNoCase(&doc, "v");
        EXPECT_EQ(JsonGetInt32(v), c.getInt32) << c.json;
        int32_t field = 99;
        ReadJsonInt(v, field);
        EXPECT_EQ(field, c.readJsonInt) << c.json;
    }
    EXPECT_EQ(JsonGetInt32(nullptr), 0);
    auto doc = Parse(R"({"t":4102444800,"n":-4102444800,"r":1e30})");
    EXPECT_EQ(JsonGetInt64(JsonObjGetNoCase(&doc, "t")), 4102444800LL);
    EXPECT_EQ(JsonGetInt64(JsonObjGetNoCase(&doc, "n")), -4102444800LL);
    EXPECT_EQ(JsonGetInt64(JsonObjGetNoCase(&doc, "r")), std::numeric_limits<int64_t>::max());
}

TEST(ServerDataDecimal, TextConversionsNeverThrowAndReportFailure)
{
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    };
    const Case cases[] = {
        {"1700000000000", true, 1700000000000ULL}, {"  12ab", true, 12}, {"abc", false, 0}, {"", false, 0},
        {"18446744073709551616", false, 0},        {"+5", true, 5}};
    for (const auto& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(ParseDecimalUInt64(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int64_t s = 0;
    EXPECT_TRUE(ParseDecimalInt64("-42kB", s));
    EXPECT_EQ(s, -42);
    EXPECT_FALSE(ParseDecimalInt64("9223372036854775808", s));
    EXPECT_DOUBLE_EQ(ParseDecimalReal(" 87.5%"), 87.5);
    EXPECT_DOUBLE_EQ(ParseDecimalReal("x"), 0.0);
    EXPECT_DOUBLE_EQ(ParseDecimalReal("1e-7"), 1e-7);
}

TEST(ServerDataFieldTable, FillsByRowsKeepsDefaultsForMissingOrMistyped)
{
    auto doc = Parse(R"({"NAME":"n","count":"5","flag":false,"ratio":3,"big":"18446744073709551615",
                         "inner":{"N":4},"items":[{"n":1},2,{"n":3}],"extra":1})");
    Rec r;
    JsonReadRecord(&doc, r);
    EXPECT_EQ(r.name, "n");         // found case-insensitively
    EXPECT_EQ(r.count, 7);          // a string is not a number
    EXPECT_FALSE(r.flag);           // value
    EXPECT_TRUE(r.flagSeen);        // presence of a boolean
    EXPECT_DOUBLE_EQ(r.ratio, 3.0); // integer widened
    EXPECT_EQ(r.big, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(r.inner.n, 4);
    ASSERT_EQ(r.items.size(), 3u); // a non-object element still gives a record
    EXPECT_EQ(r.items[0]->n, 1);
    EXPECT_EQ(r.items[1]->n, -1);
    EXPECT_EQ(r.items[2]->n, 3);

    Rec untouched;
    auto arr = Parse("[1,2]");
    JsonReadRecord(&arr, untouched);
    EXPECT_EQ(untouched.count, 7);
    EXPECT_TRUE(untouched.items.empty());
}

TEST(ServerDataFieldTable, DuplicateKeyResolvesToFirstOccurrenceAtOrAfterCursor)
{
    // The first "name" is hit; the second, later in the text, is never read.
    auto doc = Parse(R"({"name":"first","count":1,"name":"second"})");
    Rec r;
    JsonReadRecord(&doc, r);
    EXPECT_EQ(r.name, "first");
    EXPECT_EQ(r.count, 1);
    // Keys out of table order are still all found (the search wraps around).
    auto reversed = Parse(R"({"items":[],"inner":{"n":2},"big":"9","ratio":1.5,"flag":true,"count":3,"name":"x"})");
    Rec q;
    JsonReadRecord(&reversed, q);
    EXPECT_EQ(q.name, "x");
    EXPECT_EQ(q.count, 3);
    EXPECT_TRUE(q.flag);
    EXPECT_EQ(q.big, 9u);
    EXPECT_EQ(q.inner.n, 2);
}

TEST(ServerDataListReaders, WrongKindElementsKeepPositionsWithDefaults)
{
    auto doc = Parse(R"({"b":[true,5,false,true],"i":[3,"x",7.9,null],"s":["a",7,"b"]})");
    std::vector<bool> b{true};
    ReadJsonBoolList(JsonObjGetNoCase(&doc, "b"), b);
    EXPECT_EQ(b, (std::vector<bool>{true, true, false, false, true})); // appends; 5 gives false
    std::vector<int32_t> i;
    ReadJsonIntList(JsonObjGetNoCase(&doc, "i"), i);
    EXPECT_EQ(i, (std::vector<int32_t>{3, 0, 7, 0}));
    std::vector<std::string> s{"old"};
    ReadJsonStringList(JsonObjGetNoCase(&doc, "s"), s);
    EXPECT_EQ(s, (std::vector<std::string>{"a", "", "b"})); // replaced; never repeats "a"
}

TEST(ServerDataStrings, KeepEmbeddedNulAndExactBytes)
{
    auto doc = Parse(R"({"s":"a\u0000b","u":"\u00e9"})");
    std::string s;
    ASSERT_TRUE(JsonReadString(&doc, "s", s));
    EXPECT_EQ(s, std::string("a\0b", 3));
    JsonReadString(&doc, "u", s);
    EXPECT_EQ(s, "\xc3\xa9");
}

TEST(ServerDataBase64, StandardAlphabetPaddingNoLineBreaks)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"admin:p@ss", "YWRtaW46cEBzcw=="},
                          {std::string("\0\xff", 2), "AP8="}};
    for (const auto& c : cases) {
        std::string out = "stale";
        Base64Encode(c.in, out);
        EXPECT_EQ(out, c.out);
    }
    std::string out;
    Base64Encode(std::string(100, 'x'), out);
    EXPECT_EQ(out.size(), 136u);
    EXPECT_EQ(out.find('\n'), std::string::npos);
}

TEST(ServerDataWriting, TextWithoutKeysAndMerge)
{
    auto doc = Parse(R"({"cell_list":[],"retrieve":1})");
    EXPECT_EQ(JsonTextWithoutKeys(&doc, {"cell_list", "retrieve"}), "");
    auto view = Parse(R"({"a":1,"cell_list":[1],"b":{"c":2}})");
    EXPECT_EQ(JsonTextWithoutKeys(&view, {"cell_list", "retrieve"}), R"({"a":1,"b":{"c":2}})");
    EXPECT_EQ(JsonTextWithoutKeys(&view, {}), R"({"a":1,"cell_list":[1],"b":{"c":2}})");
    EXPECT_EQ(JsonTextWithoutKeys(nullptr, {"a"}), "");

    JsonDocument out;
    out.SetObject();
    auto target = Parse(R"({"m":{"p":1},"plain":"target"})");
    out.CopyFrom(target, out.GetAllocator());
    MergeJsonText(out, out, R"({"m":{"p":9,"q":2},"plain":"source","new":[1]})");
    MergeJsonText(out, out, "not json");
    std::string text;
    ASSERT_TRUE(JsonCompactText(out, text));
    EXPECT_EQ(text, R"({"m":{"p":1,"q":2},"plain":"target","new":[1]})");
}
