// Control requests byte for byte and the reading of replies.
#include "transcode/mts_protocol.h"

#include <gtest/gtest.h>

#include <string>

using namespace mts;

// Pins down the control protocol's text, framing and reply parsing without any network. The
// request builders are compared with literal strings, FrameMessage with a hand-written length
// prefix, and ParseReply with a table of good and malformed replies. The two table tests loop over
// local cases and print the row's name or text on a mismatch, so one bad row does not hide the
// others. The tests share no state and can run in any order.
TEST(TranscodeProtocol, RequestTextsAreByteExact)
{
    // The session id s1 is fixed in this text, so each option row has to build its request with
    // the same id.
    const std::string optHead = "{\"cmd\": \"mts_cmd\", \"sess_id\": \"s1\", \"mts_cmd\": \n        {\n"
                                "            \"cmd\": \"set\",\n";
    // Closes three braces: the val object opened in each row, then the two opened by optHead.
    const std::string optTail = "            }\n        }\n        }";
    // Crop values are expected with exactly three decimals, rounded rather than cut off: 0.6666
    // gives 0.667 and 0.9996 gives 1.000.
    struct Case {
        const char* name;
        std::string built;
        std::string expected;
    } cases[] = {
        {"create", BuildCreateRequest(), "{\"cmd\": \"create\"}"},
        {"close", BuildSessionCommand("close", "s1"), "{\"cmd\": \"close\", \"sess_id\": \"s1\"}"},
        {"touch", BuildSessionCommand("touch", "s1"), "{\"cmd\": \"touch\", \"sess_id\": \"s1\"}"},
        {"input", BuildOptionRequest("s1", BuildInputOption({"zframe"})),
         optHead +
             "            \"opt\": \"input\",\n            \"val\": {\n"
             "                \"type\": \"zframe\",\n                \"args\": {}\n" +
             optTail},
        {"hwdevice", BuildOptionRequest("s1", BuildHWDeviceOption({"vaapi", "/dev/dri/renderD128"})),
         optHead +
             "            \"opt\": \"hwdevice\",\n            \"val\": {\n"
             "                \"type\": \"vaapi\",\n                \"name\": \"/dev/dri/renderD128\"\n" +
             optTail},
        {"venc", BuildOptionRequest("s1", BuildEncoderOption({"h264_vaapi", 640, 360, "b=512k"})),
         optHead +
             "            \"opt\": \"venc\",\n            \"val\": {\n"
             "                \"codec\": \"h264_vaapi\",\n                \"width\": 640,\n"
             "                \"height\": 360,\n                \"params\": \"b=512k\"\n" +
             optTail},
        {"crop", BuildOptionRequest("s1", BuildCropOption({0.0f, 0.0f, 1.0f, 1.0f})),
         optHead +
             "            \"opt\": \"crop\",\n            \"val\": {\n"
             "                \"left\": 0.000,\n                \"top\": 0.000,\n"
             "                \"right\": 1.000,\n                \"bottom\": 1.000\n" +
             optTail},
        {"crop fractions", BuildOptionRequest("s1", BuildCropOption({0.25f, 0.1f, 0.6666f, 0.9996f})),
         optHead +
             "            \"opt\": \"crop\",\n            \"val\": {\n"
             "                \"left\": 0.250,\n                \"top\": 0.100,\n"
             "                \"right\": 0.667,\n                \"bottom\": 1.000\n" +
             optTail},
        {"fps", BuildOptionRequest("s1", BuildFPSOption({3})),
         optHead +
             "            \"opt\": \"fps\",\n            \"val\": {\n"
             "                \"denominator\": 3\n" +
             optTail},
        // Strings are escaped as JSON requires.
        {"escaped", BuildSessionCommand("close", "a\"b\\c\n\x01"),
         "{\"cmd\": \"close\", \"sess_id\": \"a\\\"b\\\\c\\n\\u0001\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(TranscodeProtocol, FramingPutsLittleEndianLengthFirst)
{
    // 300 is 0x012C, so two bytes of the length are non-zero and a wrong byte order shows up;
    // big-endian would give 00 00 01 2C.
    const std::string body(300, 'x');
    const std::string framed = FrameMessage(body);
    // The prefix counts the body alone: 4 + 300 = 304 bytes. A fatal check, because substr(4)
    // below throws on a string shorter than 4 bytes.
    ASSERT_EQ(framed.size(), 304u);
    // The explicit count of 4 keeps the zero bytes; without it the string would end after 2C 01.
    EXPECT_EQ(framed.substr(0, 4), std::string("\x2c\x01\x00\x00", 4));
    EXPECT_EQ(framed.substr(4), body);
}

TEST(TranscodeProtocol, RepliesGiveTheServiceResultOrAParseFailure)
{
    const int32_t fail = static_cast<int32_t>(0xD100FFFF);
    struct Case {
        const char* text;
        // Tells ParseReply to look for a session id as well. The id matters only after success:
        // with ret_val 0 a numeric sess_id is a parse failure, with ret_val -2 the same id is
        // ignored and -2 comes back.
        bool create;
        // The service's own ret_val where it is a valid integer, -1 where the object has none, and
        // fail where the text cannot be used. 4294967296 is 2^32 and would turn into 0, a success,
        // if it were merely cut to 32 bits.
        int32_t result;
        // Empty also for a create that returns 0 without a sess_id, so callers have to test the id
        // as well as the result.
        const char* id;
    } cases[] = {
        {"{\"ret_val\": 0}", false, 0, ""},
        {"{\"ret_val\": 3}", false, 3, ""},
        {"{}", false, -1, ""},
        {"{\"ret_val\": -7}", false, -7, ""},
        {"[0]", false, fail, ""},
        {"not json", false, fail, ""},
        {"", false, fail, ""},
        {"{\"ret_val\": \"0\"}", false, fail, ""},
        {"{\"ret_val\": 0, \"sess_id\": \"s1\"}", true, 0, "s1"},
        {"{\"ret_val\": 0}", true, 0, ""},
        {"{\"ret_val\": 0, \"sess_id\": 5}", true, fail, ""},
        {"{\"ret_val\": -2, \"sess_id\": 5}", true, -2, ""},
        // only whole numbers in the result code's range
        {"{\"ret_val\": 1e10}", false, fail, ""},
        {"{\"ret_val\": 4294967296}", false, fail, ""},
        {"{\"ret_val\": -2147483649}", false, fail, ""},
        {"{\"ret_val\": 0.5}", false, fail, ""},
        {"{\"ret_val\": 18446744073709551615}", false, fail, ""},
        {"{\"ret_val\": 2147483647}", false, 2147483647, ""},
        {"{\"ret_val\": -2147483648}", false, INT32_MIN, ""},
    };
    for (const auto& c : cases) {
        // Fresh strings for each row, so an id left by an earlier row cannot satisfy a later one.
        std::string id, error;
        EXPECT_EQ(ParseReply(c.text, c.create, &id, &error), c.result) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }
}
