// The redaction is checked against one table: each row is a log line as it
// reaches a writer and the line that must come out.

#include "LogRedaction.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string input;
    std::string expected; // equal to input: nothing may be masked
};

std::string redact(const std::string& in, bool* changed = nullptr)
{
    std::string out = "untouched";
    const bool c = redactSensitiveText(in.data(), in.size(), out);
    if (changed)
        *changed = c;
    return c ? out : in;
}

const std::string kLongKey64 = std::string(59, 'a') + "Token"; // 64 bytes
const std::string kLongKey65 = std::string(60, 'a') + "Token"; // 65 bytes

const Case kCases[] = {
    // query strings
    {"query sid", "GET /api?sid=abc123&x=1", "GET /api?sid=***&x=1"},
    {"query zsid to white", "url?zsid=Q1w2 next", "url?zsid=*** next"},
    {"query token and s", "a?token=t0k&s=secretS&b=2", "a?token=***&s=***&b=2"},
    {"channel sid exempt", "a?ch_sid=5&channel_sid=6&sid=9", "a?ch_sid=5&channel_sid=6&sid=***"},
    {"s outside a query", "s=abc", "s=abc"},
    {"query ends at soft stop", "f(token=abc)", "f(token=***)"},
    // user information of URLs
    {"url password", "https://user:pa55@host/x", "https://user:***@host/x"},
    {"url user only", "https://user@host/x", "https://user@host/x"},
    {"url empty password", "https://user:@host/x", "https://user:@host/x"},
    {"url port without at", "https://host:8080/x?a=1", "https://host:8080/x?a=1"},
    // a masked value that held the authority's end ends it when redacted again
    {"url mask ends authority", "://Sid=/;:@@", "://Sid=***;:@@"},
    {"url key before password", "https://password=x:pa55@host", "https://password=x:***@host"},
    // JSON
    {"json string", R"({"user":"bob","password":"s3cr"})", R"({"user":"bob","password":"***"})"},
    {"json escaped quote", R"({"password":"se\"cr","x":1})", R"({"password":"***","x":1})"},
    {"json blanks around colon", R"({"pwd" : "x1"})", R"({"pwd" : "***"})"},
    {"json empty string", R"({"password":""})", R"({"password":""})"},
    // a value's last backslash escapes what follows and stays
    {"value ending in an escape", R"("pwd":"'/_sid/\")", R"("pwd":"'/_sid/\")"},
    {"assignment ending in an escape", R"(password=abc\"x)", R"(password=***\"x)"},
    {"json null", R"({"password":null})", R"({"password":null})"},
    {"json number masked", R"({"pincode": 1234,"n":5})", R"({"pincode": ***,"n":5})"},
    {"json negative number masked", R"({"otp":-42})", R"({"otp":***})"},
    {"json in json string", R"({"body":"{\"token\":\"abc\"}"})", R"({"body":"{\"token\":\"***\"}"})"},
    {"json in json string number", R"({"b":"{\"pin_code\":1234}"})", R"({"b":"{\"pin_code\":***}"})"},
    {"url-encoded json", "q=%7B%22password%22%3A%22abc%5C%22d%22%7D", "q=%7B%22password%22%3A%22***%22%7D"},
    {"url-encoded assignment", "u=a%26token%3Dxyz%26b", "u=a%26token%3D***%26b"},
    {"url-encoded s", "x%3Fs%3Dabc%26y", "x%3Fs%3D***%26y"},
    // headers and schemes
    {"authorization header", "Authorization: Bearer abc.def\r\nHost: x", "Authorization: ***\r\nHost: x"},
    {"cookie header", "Cookie: a=1; b=2", "Cookie: ***"},
    {"set-cookie after bracket", "[net]Set-Cookie: id=5; Path=/", "[net]Set-Cookie: ***"},
    {"cookie mid line is a pair", "got Cookie: abc def", "got Cookie: *** def"},
    {"assignment with scheme", "authorization=Bearer abc123 rest", "authorization=*** rest"},
    {"basic scheme header", "authorization: Basic dXNlcg==", "authorization: ***"},
    // colon pairs and assignments
    {"pass colon pair masked", "pass: hunter2 ok", "pass: *** ok"},
    {"pass assignment", "pass=hunter2", "pass=***"},
    {"blanks before equals", "password = abc", "password = ***"},
    {"quoted colon pair", "secret: 'a b' x", "secret: '***' x"},
    {"empty marker", "password: (empty)", "password: (empty)"},
    {"no value", "password=", "password="},
    {"key at end", "the password", "the password"},
    // placeholders
    {"placeholder true", "password=TRUE", "password=TRUE"},
    {"placeholder null", "Token=Null&x", "Token=Null&x"},
    {"placeholder mask", "sid=***", "sid=***"},
    {"placeholder xxx", "pwd: XXX", "pwd: XXX"},
    // key shapes
    {"64-byte key", kLongKey64 + "=abc", kLongKey64 + "=***"},
    {"65-byte key", kLongKey65 + "=abc", kLongKey65 + "=abc"},
    {"camel ending", "userPassword=x1", "userPassword=***"},
    {"underscore ending", "user_password=x1", "user_password=***"},
    {"lower word", "userpassword=x1", "userpassword=x1"},
    {"capitals word", "USERPASSWORD=x1", "USERPASSWORD=x1"},
    {"capital before camel", "APIToken=x1", "APIToken=***"},
    {"capitals with ending", "APITOKEN=x1", "APITOKEN=x1"},
    {"lower word with ending", "mytoken=x1", "mytoken=x1"},
    {"ending only api_key", "api_key=x1", "api_key=x1"},
    {"ending only verifier", "verifier=x1", "verifier=x1"},
    {"prefixed api_key", "x_api_key=x1", "x_api_key=***"},
    {"code_verifier", "code_verifier=x1", "code_verifier=***"},
    {"codeVerifier", "codeVerifier=x1", "codeVerifier=***"},
    // XML and paths
    {"xml element", "<token>abc</token>", "<token>***</token>"},
    {"xml cdata", "<password><![CDATA[p@ss]]></password>", "<password><![CDATA[***]]></password>"},
    {"path segment", "/api/access_token/abc123/info", "/api/access_token/***/info"},
    {"path segment plain key", "/api/token/abc123", "/api/token/abc123"},
    // bytes
    {"utf-8 inside value", "password=p\xC3\xA4ss\xE2\x82\xAC&x", "password=***&x"},
    {"plain text", "nothing secret here: 42 items", "nothing secret here: 42 items"},
    // A value of JSON text inside a string ends at the string's own quote at
    // the latest, wherever a later escaped quote lies (found by fuzzing: the
    // later mask shortened a backslash run and redacting again masked more).
    {"escaped json value ends at a bare quote", R"({\"token\":\"ab" refreshtoken=\\\\\\\"c)",
     R"({\"token\":\"***" refreshtoken=***\"c)"},
};

TEST(LogRedaction, Table)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bool changed = false;
        const std::string out = redact(c.input, &changed);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(changed, c.expected != c.input);
        // A redacted line stays as it is when redacted again.
        EXPECT_EQ(redact(out), out);
    }
}

TEST(LogRedaction, NothingMaskedLeavesOutputAlone)
{
    std::string out = "keep";
    EXPECT_FALSE(redactSensitiveText(nullptr, 5, out));
    EXPECT_FALSE(redactSensitiveText("sid=abc&", 0, out));
    EXPECT_FALSE(redactSensitiveText("plain text", 10, out));
    EXPECT_EQ(out, "keep");
    // A key cut off by the end of the input matches nothing.
    EXPECT_FALSE(redactSensitiveText("sid=abc", 3, out));
}

TEST(LogRedaction, ForLogEncodesUtf8)
{
    EXPECT_EQ(redactForLog(QStringLiteral("login ok: token=abc def")), QByteArray("login ok: token=*** def"));
    const QString plain = QString::fromUtf8("caméra 1 prête");
    EXPECT_EQ(redactForLog(plain), plain.toUtf8());
}

} // namespace
