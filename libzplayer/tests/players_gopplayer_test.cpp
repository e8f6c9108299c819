// The first-generation GOP and failover stream players as the player objects'
// factory makes them: names, source types, record checks and sizes, a Play
// without a source, and the transcoding values they answer without a thread.
#include "players/gopplaybackplayer.h"

#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace zplayer;

namespace {

constexpr ZRESULT kNullPointer = static_cast<ZRESULT>(0xD1000005u);
constexpr ZRESULT kInvalidArg = static_cast<ZRESULT>(0xD1000003u);
constexpr ZRESULT kNotSupported = static_cast<ZRESULT>(0xD100000Au);
constexpr ZRESULT kBufferTooSmall = static_cast<ZRESULT>(0xD100000Bu);
constexpr ZRESULT kUnexpected = static_cast<ZRESULT>(0xD100FFFFu);

struct Kind {
    const char* name;
    std::function<std::shared_ptr<IMediaStreamPlayer>()> make;
    int32_t type;       // a source type it plays
    int32_t otherType;  // one of the other family
    size_t recordSize;  // 2408 or 2736
    std::vector<int32_t> types;
};

CenterPlaybackMediaSourceInfo Record(int32_t type, int64_t begin, int64_t end)
{
    CenterPlaybackMediaSourceInfo r{};
    r.type = type;
    r.authType = 2;
    std::strcpy(r.authToken, "sid");
    std::strcpy(r.host, "127.0.0.1");
    r.port = 80;
    std::strcpy(r.channelId, "1");
    r.dataType = 1;
    r.beginTime = begin;
    r.endTime = end;
    return r;
}

class GopPlayers : public ::testing::TestWithParam<Kind> {};

TEST_P(GopPlayers, NamesTypesAndRecordChecks)
{
    const Kind& k = GetParam();
    auto player = k.make();
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->GetName(), k.name);
    for (int32_t t : {102, 104, 202, 203, 230, 231, 302, 331, 402, 1002})
        EXPECT_EQ(player->IsSourceTypeSupported(t), std::count(k.types.begin(), k.types.end(), t) == 1) << t;

    const int64_t t0 = 1700000000000;
    struct Row {
        const char* what;
        CenterPlaybackMediaSourceInfo record;
        size_t size;
        ZRESULT expected;
    };
    const Row rows[] = {
        {"short", Record(k.type, t0, 0), k.recordSize - 1, kInvalidArg},
        {"other family", Record(k.otherType, t0, 0), k.recordSize, kNotSupported},
        {"no start", Record(k.type, 0, 0), k.recordSize, kInvalidArg},
        {"empty range", Record(k.type, t0, t0), k.recordSize, kInvalidArg},
        {"open end", Record(k.type, t0, 0), k.recordSize, 0},
        {"same again", Record(k.type, t0, 0), k.recordSize, 1},
    };
    EXPECT_EQ(player->SetMediaSource(nullptr, k.recordSize), kNullPointer);
    for (const Row& row : rows)
        EXPECT_EQ(player->SetMediaSource(&row.record, row.size), row.expected) << row.what;

    uint64_t size = 0;
    EXPECT_EQ(player->CopyMediaSource(nullptr, &size), 0);
    EXPECT_EQ(size, k.recordSize);
    std::vector<char> buffer(k.recordSize);
    size = k.recordSize - 1;
    EXPECT_EQ(player->CopyMediaSource(buffer.data(), &size), kBufferTooSmall);
    size = k.recordSize;
    EXPECT_EQ(player->CopyMediaSource(buffer.data(), &size), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), &rows[4].record, k.recordSize), 0);
}

TEST_P(GopPlayers, PlayWithoutSourceStaysStoppedAndTranscodingValues)
{
    auto player = GetParam().make();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Play(0), kUnexpected);
    EXPECT_EQ(player->Pause(), kUnexpected);
    EXPECT_EQ(player->GetStatus(), 0);

    // Without a decoder thread the stored switch reads back and no
    // transcoded group has been counted.
    const uint8_t on = 1;
    EXPECT_EQ(player->SetValue(MP_PROP_MTS_ENABLE, &on, 1), 0);
    uint8_t enabled = 0xFF;
    EXPECT_EQ(player->GetValue(MP_PROP_MTS_ENABLE, &enabled, 1), 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(player->GetValue(MP_PROP_MTS_ENABLE, nullptr, 1), kInvalidArg);
    uint32_t gop = 0xFFFFFFFF;
    EXPECT_EQ(player->GetValue(MP_PROP_MTS_STATUS, &gop, 4), 0);
    EXPECT_EQ(gop, 0u);
    EXPECT_EQ(player->GetValue(MP_PROP_MTS_STATUS, &gop, 3), kInvalidArg);
}

INSTANTIATE_TEST_SUITE_P(
    FirstGeneration, GopPlayers,
    ::testing::Values(
        Kind{"zplay_gop", [] { return CreatePlaybackGOPMediaStreamPlayer(1, 0x1000000); }, 202, 231,
             sizeof(PlaybackMediaSourceInfo), {202, 302, 402}},
        Kind{"zplay_gop_failover", [] { return CreatePlaybackFailoverMediaStreamPlayer(1, 0x1000000); }, 231, 202,
             sizeof(CenterPlaybackMediaSourceInfo), {231, 331}}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace
