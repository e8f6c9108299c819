// The values of the stream players that answer ids of their own (server
// playback, RTSP, both file players, the caching live player) through their
// public SetValue and GetValue: a value of the right size, one of no bytes,
// one too short and an id nobody has, with the results the owner relies on.
#include "core/utils/propertytable.h"
#include "engine_test_support.h"
#include "player/mediastreamplayer.h"

#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The players' factories. Their headers bring the internals of several
// subsystems that are not meant to meet in one unit, so only the factories
// are declared here.
namespace zplayer {
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackGOPMediaStreamPlayer2(uint32_t ownerInstance, uint32_t bufferLimit);
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackFailoverMediaStreamPlayer2(uint32_t ownerInstance,
                                                                             uint32_t bufferLimit);
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackGOPMediaStreamPlayer(uint32_t ownerInstance, uint32_t bufferLimit);
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackFailoverMediaStreamPlayer(uint32_t ownerInstance,
                                                                            uint32_t bufferLimit);
std::shared_ptr<IMediaStreamPlayer> CreatePlaybackMediaStreamPlayer(uint32_t ownerInstance, uint32_t bufferLimit);
std::shared_ptr<IMediaStreamPlayer> CreateRTSPMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);
std::shared_ptr<IMediaStreamPlayer> CreateZoltFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);
std::shared_ptr<IMediaStreamPlayer> CreateStdFileMediaStreamPlayer(uint32_t ownerInstance, uint32_t decoderValue);
std::shared_ptr<IMediaStreamPlayer> CreateLiveMediaStreamPlayer2(uint32_t ownerInstance, uint32_t decoderValue);
} // namespace zplayer

using namespace zplayer;

namespace {

::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("values_test_", ""));

constexpr ZRESULT kInvalidArg = ZCOM_E_INVALIDARG;
constexpr ZRESULT kNotSupported = ZCOM_E_NOTSUPPORTED;
constexpr ZRESULT kNoThread = ZCOM_E_FAIL;
constexpr int32_t kUnknownId = 31337;

// A stored server record of the given type that the players accept.
std::shared_ptr<IMediaStreamPlayer> WithServerRecord(std::shared_ptr<IMediaStreamPlayer> player, int32_t type,
                                                     size_t size)
{
    CenterPlaybackMediaSourceInfo r{};
    r.type = type;
    r.authType = 2;
    std::strcpy(r.authToken, "first");
    std::strcpy(r.credentials, "user:password");
    std::strcpy(r.host, "127.0.0.1");
    r.port = 80;
    std::strcpy(r.channelId, "1");
    r.dataType = 1;
    r.beginTime = 1700000000000;
    EXPECT_EQ(player->SetMediaSource(&r, size), ZCOM_S_OK) << player->GetName();
    return player;
}

struct Maker {
    const char* name;
    std::function<std::shared_ptr<IMediaStreamPlayer>()> make;
};

const Maker kGop2{"gop v2",
                  [] { return WithServerRecord(CreatePlaybackGOPMediaStreamPlayer2(1, 16 << 20), 202, 2408); }};
const Maker kFailover2{
    "failover v2", [] { return WithServerRecord(CreatePlaybackFailoverMediaStreamPlayer2(1, 16 << 20), 331, 2736); }};
const Maker kGop1{"gop v1",
                  [] { return WithServerRecord(CreatePlaybackGOPMediaStreamPlayer(1, 16 << 20), 302, 2408); }};
const Maker kFailover1{
    "failover v1", [] { return WithServerRecord(CreatePlaybackFailoverMediaStreamPlayer(1, 16 << 20), 231, 2736); }};
const Maker kSession{"session", [] { return CreatePlaybackMediaStreamPlayer(1, 16 << 20); }};
const Maker kRtsp{"rtsp", [] { return CreateRTSPMediaStreamPlayer(1, 0); }};
const Maker kZoltFile{"recording file", [] { return CreateZoltFileMediaStreamPlayer(1, 0); }};
const Maker kStdFile{"std file", [] { return CreateStdFileMediaStreamPlayer(1, 0); }};
const Maker kLiveCache{"live cache", [] { return CreateLiveMediaStreamPlayer2(1, 0); }};

enum Op { SET, GET };

struct Row {
    const Maker* player;
    Op op;
    int32_t id;
    uint32_t size; // bytes given (the buffer is always large enough to read)
    ZRESULT expected;
};

const char* OpName(Op op)
{
    return op == SET ? "SetValue" : "GetValue";
}

} // namespace

TEST(StreamPlayerValues, SizesAndIdsOfEachPlayerType)
{
    const std::vector<Row> rows = {
        // The token: a text of any length up to its field, never one of no bytes.
        {&kGop2, SET, MP_PROP_AUTH_TOKEN, 7, ZCOM_S_OK},
        {&kGop2, SET, MP_PROP_AUTH_TOKEN, 0, kInvalidArg},
        {&kGop2, GET, MP_PROP_AUTH_TOKEN, 512, ZCOM_S_OK},
        {&kGop2, GET, MP_PROP_AUTH_TOKEN, 511, kInvalidArg},
        {&kFailover2, SET, MP_PROP_AUTH_TOKEN, 7, ZCOM_S_OK},
        {&kFailover2, SET, MP_PROP_AUTH_TOKEN, 0, kInvalidArg},
        {&kGop1, SET, MP_PROP_AUTH_TOKEN, 7, ZCOM_S_OK},
        {&kGop1, SET, MP_PROP_AUTH_TOKEN, 0, kInvalidArg},
        {&kFailover1, SET, MP_PROP_AUTH_TOKEN, 0, kInvalidArg},
        {&kLiveCache, SET, MP_PROP_AUTH_TOKEN, 7, ZCOM_S_OK},
        {&kLiveCache, SET, MP_PROP_AUTH_TOKEN, 0, kInvalidArg},
        // Without a stored record there is no token field.
        {&kSession, SET, MP_PROP_AUTH_TOKEN, 7, kNotSupported},
        {&kSession, SET, MP_PROP_AUTH_TOKEN, 0, kInvalidArg},
        // The playback base's own values.
        {&kGop2, SET, MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, 8, ZCOM_S_OK},
        {&kGop2, SET, MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, 4, kInvalidArg},
        {&kGop2, GET, MP_PROP_PLAYBACK_CONNECTION_TIMEOUT, 8, ZCOM_S_OK},
        {&kGop1, GET, MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT, 4, ZCOM_S_OK},
        {&kGop1, GET, MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT, 0, kInvalidArg},
        {&kSession, SET, MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT, 8, ZCOM_S_OK},
        {&kSession, SET, MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT, 7, kInvalidArg},
        {&kGop2, SET, MP_PROP_STEP_FRAME_COUNT, 4, ZCOM_S_OK},
        {&kGop2, SET, MP_PROP_STEP_FRAME_COUNT, 3, kInvalidArg},
        {&kGop2, GET, MP_PROP_PLAYBACK_BUFFER_STATE, 20, kNoThread},
        {&kGop2, GET, MP_PROP_PLAYBACK_BUFFER_STATE, 16, kInvalidArg},
        {&kGop2, SET, MP_PROP_PLAYBACK_BUFFER_STATE, 20, kNotSupported}, // read only
        {&kGop2, GET, MP_PROP_PLAYBACK_QUEUE_VALUE, 4, ZCOM_S_OK},
        // The GOP players' priorities and transcoding switch.
        {&kGop2, SET, MP_PROP_VIDEO_DECODE_PRIORITY, 4, ZCOM_S_OK},
        {&kGop2, SET, MP_PROP_VIDEO_DECODE_PRIORITY, 2, kInvalidArg},
        {&kGop2, SET, MP_PROP_MTS_ENABLE, 1, ZCOM_S_FALSE}, // never transcodes
        {&kFailover2, SET, MP_PROP_MTS_ENABLE, 1, ZCOM_S_OK},
        {&kGop2, SET, MP_PROP_MTS_ENABLE, 0, kInvalidArg},
        {&kGop1, SET, MP_PROP_MTS_ENABLE, 1, ZCOM_S_OK}, // transcodes through its route
        {&kGop2, SET, MP_PROP_MTS_FPS, 4, ZCOM_S_OK},
        {&kGop2, SET, MP_PROP_MTS_SERVER, sizeof(MtsServerValue) - 1, kInvalidArg},
        {&kGop1, SET, MP_PROP_MTS_SERVER, sizeof(MtsServerValue), ZCOM_S_OK},
        {&kGop2, GET, MP_PROP_MTS_STATUS, 4, ZCOM_S_OK},
        {&kGop2, GET, MP_PROP_MTS_STATUS, 2, kInvalidArg},
        {&kGop1, GET, MP_PROP_MTS_ENABLE, 1, ZCOM_S_OK},
        {&kGop1, GET, MP_PROP_MTS_ENABLE, 0, kInvalidArg},
        {&kGop2, SET, kUnknownId, 4, kNotSupported},
        {&kGop1, GET, kUnknownId, 4, kNotSupported},
        // RTSP: its frame playback mode; no value has id 0.
        {&kRtsp, SET, MP_PROP_LIVE_FRAME_PLAYBACK_MODE, 4, ZCOM_S_OK},
        {&kRtsp, SET, MP_PROP_LIVE_FRAME_PLAYBACK_MODE, 2, kInvalidArg},
        {&kRtsp, GET, MP_PROP_LIVE_FRAME_PLAYBACK_MODE, 4, ZCOM_S_OK},
        {&kRtsp, GET, MP_PROP_LIVE_CONNECTION_TIMEOUT, 4, kInvalidArg},
        {&kRtsp, GET, kNoPropertyId, 4, kNotSupported},
        {&kRtsp, SET, kUnknownId, 4, kNotSupported},
        // The file players' base.
        {&kZoltFile, SET, MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, 4, ZCOM_S_OK},
        {&kZoltFile, SET, MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, 0, kInvalidArg},
        {&kZoltFile, GET, MP_PROP_PLAYBACK_FRAME_PLAYBACK_MODE, 4, ZCOM_S_OK},
        {&kZoltFile, GET, MP_PROP_FILE_DURATION, 8, ZCOM_S_OK},
        {&kZoltFile, GET, MP_PROP_FILE_AUDIO_DURATION, 4, kInvalidArg},
        {&kZoltFile, SET, MP_PROP_FILE_DURATION, 8, kNotSupported}, // read only
        {&kStdFile, SET, MP_PROP_AUDIO_DECODE_PRIORITY, 4, ZCOM_S_OK},
        {&kStdFile, SET, MP_PROP_AUDIO_DECODE_PRIORITY, 3, kInvalidArg},
        {&kStdFile, GET, MP_PROP_FILE_VIDEO_DURATION, 8, ZCOM_S_OK},
        {&kStdFile, GET, kUnknownId, 8, kNotSupported},
    };
    // Large enough for every value; a text the token rows read.
    alignas(8) char buffer[1024] = "second";
    for (const Row& row : rows) {
        auto player = row.player->make();
        ASSERT_NE(player, nullptr) << row.player->name;
        const ZRESULT rc =
            row.op == SET ? player->SetValue(row.id, buffer, row.size) : player->GetValue(row.id, buffer, row.size);
        EXPECT_EQ(rc, row.expected) << row.player->name << " " << OpName(row.op) << "(" << row.id << ", " << row.size
                                    << ")";
        std::strcpy(buffer, "second");
    }
}

TEST(StreamPlayerValues, ARefusedTokenLeavesTheStoredOne)
{
    for (const Maker* maker : {&kGop2, &kGop1, &kLiveCache}) {
        auto player = maker->make();
        char token[512] = "second";
        ASSERT_EQ(player->SetValue(MP_PROP_AUTH_TOKEN, token, 7), ZCOM_S_OK) << maker->name;
        // No bytes: refused, and nothing is read from the caller's memory.
        EXPECT_EQ(player->SetValue(MP_PROP_AUTH_TOKEN, "x", 0), kInvalidArg) << maker->name;
        char back[512] = {};
        ASSERT_EQ(player->GetValue(MP_PROP_AUTH_TOKEN, back, sizeof back), ZCOM_S_OK) << maker->name;
        EXPECT_STREQ(back, "second") << maker->name;
    }
}
