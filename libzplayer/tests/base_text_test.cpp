// URL encoding, Base64 and result-code texts.
#include "core/utils/text_utils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

// Holds std::string rather than C strings so that a case can contain a NUL byte.
struct UrlCase {
    std::string in;
    std::string out;
};

// Letters, digits and - . _ ~ pass through; other bytes become a percent sign and two hex digits,
// so a space is %20 and not a plus.
TEST(TextUtils, UrlEncodeTable)
{
    const std::vector<UrlCase> cases = {
        {"", ""},
        {"ABCXYZabcxyz0189-._~", "ABCXYZabcxyz0189-._~"},
        {"a b", "a%20b"},
        {"/+=@", "%2F%2B%3D%40"},
        {"?&#%", "%3F%26%23%25"},
        {"\xC3\xA9", "%C3%A9"},            // UTF-8 bytes one by one, upper-case digits
        {std::string("x\0y", 3), "x%00y"}, // an embedded NUL is a byte like any other
        {"\x7F\x80\xFF", "%7F%80%FF"},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(zplayer::UrlEncode(c.in), c.out) << c.in;
}

std::string ReferenceBase64(const std::string& in)
{
    // Four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock appends:
    // 7 bytes need 4 * 3 + 1 = 13. The returned length leaves the NUL out.
    std::vector<unsigned char> out(4 * ((in.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()), int(in.size()));
    return std::string(reinterpret_cast<char*>(out.data()), size_t(n));
}

TEST(TextUtils, Base64Table)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"admin:p\xC3\xA4ss?", "YWRtaW46cMOkc3M/"},
        {"\xFF\xFE\xFD", "//79"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zplayer::Base64EncodeString(c.in), c.out) << c.in;
    EXPECT_EQ(zplayer::Base64EncodeString(nullptr), "");

    // Every length remainder and every byte value against OpenSSL's encoder.
    std::string all;
    // Starts at 1 because the encoder takes a C string, which a zero byte would end.
    for (int i = 1; i < 256; ++i)
        all.push_back(char(i));
    // Steps of 7 go through the remainders modulo 3: lengths 0, 7 and 14 leave 0, 1 and 2.
    for (size_t len = 0; len <= all.size(); len += 7)
        EXPECT_EQ(zplayer::Base64EncodeString(all.substr(0, len).c_str()), ReferenceBase64(all.substr(0, len)));
}

TEST(TextUtils, FormatResultCodeTable)
{
    // Negative codes print as their unsigned 32-bit pattern, in lower case and padded to eight
    // digits.
    const std::pair<ZRESULT, const char*> cases[] = {
        {0, "0x00000000"},
        {1, "0x00000001"},
        {static_cast<ZRESULT>(0xD1000008u), "0xd1000008"},
        {static_cast<ZRESULT>(0xD104F005u), "0xd104f005"},
        {-1, "0xffffffff"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(zplayer::FormatResultCode(code), text);
}

} // namespace
