// Source records (sizes, validity, copying) and the media frame record.
#include "mediaframe.h"
#include "mediasourcerecords.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/buffer.h>
}

#include <cstring>
#include <vector>

using namespace zplayer;

TEST(PlayerSourceRecords, SizeByType)
{
    // Types absent from the size function must answer 0, so the rows ending in 401, 206, 1003, -1
    // and 235 check the refusal. Type 0 is a real record of 516 bytes, not an unknown one.
    const struct {
        int32_t type;
        uint32_t size;
    } rows[] = {
        {0, 516},     {101, 2384}, {201, 2384}, {301, 2384}, {102, 2408}, {202, 2408}, {302, 2408}, {402, 2408},
        {105, 2408},  {405, 2408}, {103, 2392}, {403, 2392}, {204, 2480}, {404, 2480}, {104, 1028}, {1002, 1028},
        {1001, 1096}, {230, 2712}, {330, 2712}, {231, 2736}, {232, 2736}, {332, 2736}, {233, 2720}, {234, 2808},
        {334, 2808},  {401, 0},    {206, 0},    {1003, 0},   {-1, 0},     {235, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetMediaSourceInfoSize(row.type), row.size) << "type " << row.type;
}

TEST(PlayerSourceRecords, AuthenticationCheck)
{
    // Fills only the head that the server records share, in a zeroed buffer as large as
    // CenterAnnouncementMediaSourceInfo, so one builder serves each row whatever its type. The
    // zero fill together with copying at most size minus one bytes keeps both strings terminated.
    auto serverRecord = [](int32_t type, int32_t authType, const char* token, const char* credentials) {
        std::vector<uint8_t> bytes(sizeof(CenterAnnouncementMediaSourceInfo), 0);
        auto* head = reinterpret_cast<ServerSourceHead*>(bytes.data());
        head->type = type;
        head->authType = authType;
        std::strncpy(head->authToken, token, sizeof head->authToken - 1);
        std::strncpy(head->credentials, credentials, sizeof head->credentials - 1);
        return bytes;
    };
    // With auth 1 the credentials need a colon: "admin:" passes with nothing after it, "admin"
    // fails, and a token does not make up for missing credentials. Auth 2 needs a non-empty token.
    // Auth 3, 5 and 6 pass with one, while 7 is refused even so. Types 0, 104, 1001 and 1002 pass
    // with auth 0, but 102 does not. Type 401, whose size is 0 above, fails even with a token.
    const struct {
        int32_t type;
        int32_t auth;
        const char* token;
        const char* cred;
        bool valid;
    } rows[] = {
        {101, 1, "", "admin:secret", true},
        {101, 1, "", "admin:", true},
        {101, 1, "", "admin", false},
        {102, 0, "", "", false},
        {201, 1, "tok", "", false},
        {201, 2, "", "", false},
        {201, 2, "sid-1", "", true},
        {231, 3, "t", "", true},
        {331, 6, "t", "", true},
        {402, 5, "t", "", true},
        {402, 7, "t", "", false},
        {0, 0, "", "", true},
        {104, 0, "", "", true},
        {1001, 0, "", "", true},
        {1002, 0, "", "", true},
        {401, 2, "t", "", false},
    };
    for (const auto& row : rows) {
        auto bytes = serverRecord(row.type, row.auth, row.token, row.cred);
        EXPECT_EQ(IsValidMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(bytes.data())), row.valid)
            << row.type << " " << row.auth << " '" << row.cred << "'";
    }
    // A colon beyond an unterminated field does not count.
    auto full = serverRecord(101, 1, "", "");
    auto* head = reinterpret_cast<ServerSourceHead*>(full.data());
    // The fill leaves no zero byte anywhere in the field, and the record must be refused although
    // a colon stands at index 10.
    std::memset(head->credentials, 'a', sizeof head->credentials);
    head->credentials[10] = ':';
    EXPECT_FALSE(IsValidMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(full.data())));
    EXPECT_FALSE(IsValidMediaSourceInfo(nullptr));
}

TEST(PlayerSourceRecords, PlaybackChecksAndTimes)
{
    // One record is reused throughout. Each step repairs the field that failed before and spoils
    // another, so the reason text shows which check fired.
    PlaybackMediaSourceInfo info{};
    info.type = 202;
    info.dataType = 1;
    info.beginTime = 1700000000000LL;
    std::string reason;
    EXPECT_EQ(CheckPlaybackMediaSourceInfo(info, &reason), 0);
    // An end equal to the start is refused, while the end of 0 in the first check was accepted as
    // no end at all.
    info.endTime = info.beginTime;
    // The literal exceeds the int32_t range and is unsigned, so the cast is needed to compare it
    // with the signed result.
    EXPECT_EQ(CheckPlaybackMediaSourceInfo(info, &reason), static_cast<int32_t>(0xD1000003));
    EXPECT_NE(reason.find("invalid start, end time"), std::string::npos);
    info.endTime = 0;
    info.dataType = 2;
    EXPECT_EQ(CheckPlaybackMediaSourceInfo(info, &reason), static_cast<int32_t>(0xD1000003));
    EXPECT_EQ(reason, "invalid data type: 2");
    // Data type 3 has to be accepted here, otherwise the reason would name the data type again
    // instead of the start time.
    info.dataType = 3;
    info.beginTime = 0;
    CheckPlaybackMediaSourceInfo(info, &reason);
    EXPECT_EQ(reason, "invalid start time: can't be zero");
    info.type = 102;
    info.beginTime = 1700000000000LL;
    info.streamId = 2;
    CheckPlaybackMediaSourceInfo(info, &reason);
    EXPECT_EQ(reason, "invalid stream id: 2");

    // The limits fit a check in whole seconds, cut towards zero: -43200999 ms becomes -43200 s and
    // passes, -43201000 ms becomes -43201 s and fails. At the upper end 32536850399 s is the last
    // valid second.
    EXPECT_TRUE(IsValidTimeMs(-43200999));
    EXPECT_FALSE(IsValidTimeMs(-43201000));
    EXPECT_TRUE(IsValidTimeMs(32536850399999LL));
    EXPECT_FALSE(IsValidTimeMs(32536850400000LL));
}

TEST(PlayerSourceRecords, CopyTrimsHostFields)
{
    // Brackets around a host and blanks on either side are removed, but "[ ]" stays as it is. Both
    // the main host and the nested host2 go through the same trimming.
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"[fe80::1]", "fe80::1"}, {"  host.example  ", "host.example"}, {"[ ]", "[ ]"}, {"", ""}, {"plain", "plain"},
    };
    for (const auto& row : rows) {
        CenterPlaybackMediaSourceInfo source{};
        source.type = 231;
        std::strcpy(source.host, row.in);
        std::strcpy(source.center.host2, row.in);
        CenterPlaybackMediaSourceInfo copy;
        // The pattern fills the target with non-zero bytes, so a host copied without its
        // terminator would show up in the string comparison.
        std::memset(&copy, 0x55, sizeof copy);
        ASSERT_EQ(CopyMediaSourceInfo(&copy, &source, 231), 0);
        EXPECT_STREQ(copy.host, row.out);
        EXPECT_STREQ(copy.center.host2, row.out);
    }
    FileMediaSourceInfo file{};
    file.type = 1002;
    // Source and target are the same object here, which the copy must accept.
    EXPECT_EQ(CopyMediaSourceInfo(&file, &file, 1002), 0);
    uint8_t dummy[600] = {};
    // Type 1003 has no record size, so the copy reports an error instead of choosing a length.
    EXPECT_EQ(CopyMediaSourceInfo(dummy, dummy, 1003), static_cast<int32_t>(0xD100000A));
}

TEST(PlayerMediaFrame, ExtensionRecords)
{
    // count 3: tag 2 (fisheye 7, mount 3 -> 4), unknown tag 9, tag 3 (panorama 0x10000)
    const uint8_t ext[] = {0, 3, 0, 0, 0, 2,    0,    8, 0, 0, 0, 7, 0, 0, 0, 3, 0,
                           0, 0, 9, 0, 2, 0xAA, 0xBB, 0, 0, 0, 3, 0, 4, 0, 1, 0, 0};
    MediaFrameInfo info;
    // The numbers are big-endian: a two-byte count, then for each record a four-byte tag, a
    // two-byte length and the data. The bytes 0, 0, 0, 9, 0, 2 announce tag 9 with two data bytes,
    // which must be skipped by length for tag 3 to be found after it.
    ParseVideoFrameExtension(ext, sizeof ext, info);
    EXPECT_EQ(info.fisheyeValue, 7);
    EXPECT_EQ(info.fisheyeMountType, 4);
    EXPECT_EQ(info.panoramaValue, 0x10000);
    // A tag 1 of the wrong length clears the fisheye value; a truncated
    // record ends the reading.
    const uint8_t bad[] = {0, 2, 0, 0, 0, 1, 0, 2, 0, 5, 0, 0, 0, 3, 0, 4, 0};
    MediaFrameInfo info2;
    // Starting from 5 shows that the -1 below is written by the parser and is not just the
    // default. The second record announces four bytes but only one follows, so the panorama value
    // stays 0.
    info2.fisheyeValue = 5;
    ParseVideoFrameExtension(bad, sizeof bad, info2);
    EXPECT_EQ(info2.fisheyeValue, -1);
    EXPECT_EQ(info2.panoramaValue, 0);
}

TEST(PlayerMediaFrame, OwnershipMoveAndCopy)
{
    MediaFrameInfo info;
    info.payloadSize = 1000;
    info.keyFrame = 1;
    // The extra 64 bytes are the zero padding that FFmpeg decoders may read past the end of a
    // packet. They do not count towards payloadSize.
    AVBufferRef* buffer = av_buffer_alloc(1000 + 64);
    ASSERT_NE(buffer, nullptr);
    {
        // With true as the last argument the frame takes a reference of its own, which its
        // destructor gives back at the end of this block.
        MediaFrame shared(info, buffer, true);
        EXPECT_EQ(av_buffer_get_ref_count(buffer), 2);
        EXPECT_TRUE(shared.packet.flags & AV_PKT_FLAG_KEY);
        EXPECT_EQ(shared.packet.size, 1000);
    }
    EXPECT_EQ(av_buffer_get_ref_count(buffer), 1); // the caller's buffer survives

    // After this line the test must not unreference the buffer itself, since the frame does so.
    MediaFrame owner(info, buffer, false); // adopts the caller's reference
    MediaFrame moved(std::move(owner));
    // Reading the moved-from frame is intended: a move has to leave it in its default state, with
    // no data that could be released twice.
    EXPECT_EQ(owner.info.fisheyeValue, -1);
    EXPECT_EQ(owner.info.payloadSize, 0);
    EXPECT_EQ(owner.packet.data, nullptr);
    EXPECT_EQ(moved.packet.size, 1000);

    MediaFrame empty;
    // A frame without data still has packet properties, and copying must carry the pts over
    // without needing a buffer.
    empty.packet.pts = 77;
    MediaFrame copy;
    copy = empty;
    EXPECT_EQ(copy.packet.data, nullptr);
    EXPECT_EQ(copy.packet.pts, 77);

    MediaFrame deep;
    deep = moved;
    // Copy assignment duplicates the payload, so different addresses are expected, unlike the
    // sharing constructor above.
    EXPECT_NE(deep.packet.data, moved.packet.data);
    EXPECT_EQ(deep.packet.size, 1000);
}

TEST(PlayerMediaFrame, SetDataAndAssignNeverWriteASharedBuffer)
{
    MediaFrame frame;
    // A null source with a size asks for a zeroed payload. The loop below runs to 80 bytes, 16 of
    // payload and 64 of padding.
    ASSERT_EQ(frame.SetData(nullptr, 16), 0);
    EXPECT_EQ(frame.packet.size, 16);
    EXPECT_EQ(frame.info.fisheyeValue, -1);
    for (int i = 0; i < 16 + 64; ++i)
        ASSERT_EQ(frame.packet.data[i], 0) << i;

    MediaFrameInfo zero;
    // Even an empty payload keeps a readable, zeroed padding area, so packet.data is not null
    // here.
    ASSERT_EQ(frame.Assign(zero, nullptr), 0);
    EXPECT_EQ(frame.packet.size, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(frame.packet.data[i], 0);

    // Two frames share one buffer; rewriting one must leave the other intact.
    MediaFrameInfo info;
    info.payloadSize = 8;
    const uint8_t original[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MediaFrame first;
    ASSERT_EQ(first.Assign(info, original), 0);
    // Both frames now refer to the same memory, so writing in place through one would change the
    // other.
    MediaFrame second(info, first.packet.buf, true);
    const uint8_t other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(second.SetData(other, 8), 0);
    EXPECT_EQ(std::memcmp(first.packet.data, original, 8), 0);
    EXPECT_EQ(std::memcmp(second.packet.data, other, 8), 0);
    // The roles are swapped for Assign: second takes the original bytes first, then first is
    // rewritten and second must not change.
    ASSERT_EQ(second.Assign(info, original), 0);
    ASSERT_EQ(first.Assign(info, other), 0);
    EXPECT_EQ(std::memcmp(second.packet.data, original, 8), 0);
}
