// Decoding through the stream-player base with real H.264 and H.265 streams
// made by the ffmpeg program: negotiation, admission, decoder reopening and
// the samples produced.
#include "player_test_support.h"

#include "core/mediaservice/mediaservicemanager.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <mutex>
#include <vector>

using namespace zplayer;
using playertest::LoadFrames;
using playertest::RecordOf;

namespace {

// Stands in for the player's owner: it records the notifications and answers the two decode
// questions as the test has set it up. The tests call DecodeVideo from their own thread and read
// the counters after it returns.
class RecordingEvent : public IMediaStreamPlayerEvent {
public:
    void OnStatusChanged(IMediaStreamPlayer*, int32_t, int32_t) override {}
    void OnNotify(IMediaStreamPlayer*, uint32_t id, const void* data, uint64_t size) override
    {
        std::lock_guard lock(mutex);
        ++events[id];
        sizes.push_back(size);
        // The length comes from the event's own type, since these notifications arrive with size
        // 0, as H264SoftwareSamples checks.
        if (id == MEDIA_EVENT_VIDEO_FORMAT_CHANGED)
            std::memcpy(&lastFormat, data, sizeof lastFormat);
        if (id == MEDIA_EVENT_HWACCEL_ACTIVATED)
            std::memcpy(&activated, data, 4);
    }
    // The ids are in-out values: left alone, they keep what the player proposed. Writing to them
    // is how a test forces a different decoder or thread count.
    void NegotiateVideoDecode(IMediaStreamPlayer*, const MediaFrameInfo* frame, int32_t* hwaccel,
                              uint32_t* threads) override
    {
        ++negotiations;
        EXPECT_TRUE(frame->IsKey() || frame->width > 0);
        if (forceHwaccel >= 0)
            *hwaccel = forceHwaccel;
        if (forceThreads)
            *threads = forceThreads;
    }
    bool AllowVideoDecode(IMediaStreamPlayer*, int32_t, const MediaFrameInfo* frame) override
    {
        ++admissions;
        // Remembers whether each question came at a key frame, which shows when a refused stream
        // is asked about again.
        admittedKeys.push_back(frame->IsKey());
        return allow;
    }
    std::mutex mutex;
    std::map<uint32_t, int> events;
    std::vector<uint64_t> sizes;
    VideoFormatEventData lastFormat{};
    // A start value that is not an expected id, so the 0 seen for software must have come from the
    // event.
    uint32_t activated = 99;
    int negotiations = 0;
    int admissions = 0;
    std::vector<bool> admittedKeys;
    bool allow = true;
    // -1 means do not interfere, because 0 is a real choice, software. For the thread count below,
    // 0 can play that part.
    int32_t forceHwaccel = -1;
    uint32_t forceThreads = 0;
};

class DecodePlayer : public playertest::TestFileStreamPlayer {
public:
    DecodePlayer() : TestFileStreamPlayer(1) {}
    using CMediaStreamPlayerBase::m_decodeThreadCount;
};

// results has one entry for every frame passed in, samples just those that came out, so the same
// index does not mean the same frame in both.
struct Decoded {
    std::vector<zcom::ComPtr<IQMediaSample>> samples;
    std::vector<ZRESULT> results;
};

// Decodes the half-open range from..to, cut at the end of the list. Player and context belong to
// the caller, so a second call goes on with the same decoder state.
Decoded DecodeAll(DecodePlayer& player, ffmpeg::VideoDecoderContext& context, const std::vector<MediaFrame>& frames,
                  size_t from = 0, size_t to = SIZE_MAX)
{
    Decoded d;
    for (size_t i = from; i < frames.size() && i < to; ++i) {
        const MediaFrame& frame = frames[i];
        const VideoSampleInfo record = RecordOf(frame);
        // A new empty pointer for every frame, so a frame without output cannot be credited with
        // the previous sample.
        zcom::ComPtr<IQMediaSample> sample;
        d.results.push_back(player.DecodeVideo(&context, &frame, &record, sample.Put()));
        if (sample)
            d.samples.push_back(sample);
    }
    return d;
}

} // namespace

TEST(PlayerDecode, H264SoftwareSamples)
{
    const std::string path = playertest::H264File();
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make the test stream";
    const auto frames = LoadFrames(path);
    ASSERT_EQ(frames.size(), 50u);
    ASSERT_TRUE(frames[0].info.IsKey());

    DecodePlayer player;
    RecordingEvent event;
    player.SetEvent(&event);
    ffmpeg::VideoDecoderContext context;
    Decoded d = DecodeAll(player, context, frames);

    EXPECT_EQ(event.negotiations, 1); // one decoder for the whole stream
    EXPECT_EQ(event.admissions, 50);  // asked at every frame while admitted
    EXPECT_EQ(event.events[MEDIA_EVENT_VIDEO_FORMAT_CHANGED], 1);
    EXPECT_EQ(event.events[MEDIA_EVENT_HWACCEL_ACTIVATED], 1);
    // 0 is the software id, and it replaces the starting 99.
    EXPECT_EQ(event.activated, 0u);
    EXPECT_EQ(event.lastFormat.width, 640);
    EXPECT_EQ(event.lastFormat.height, 360);
    for (uint64_t size : event.sizes)
        EXPECT_EQ(size, 0u);
    // The decoder's reordering delay keeps the last pictures inside it.
    EXPECT_GE(d.samples.size(), 40u);
    EXPECT_LE(d.samples.size(), 50u);
    std::set<int64_t> inputTimes, outputTimes;
    for (const MediaFrame& frame : frames)
        inputTimes.insert(frame.info.timestamp);
    for (const auto& sample : d.samples) {
        const VideoSampleInfo* info = sample->GetFrameInfo();
        ASSERT_EQ(sample->GetSampleType(), MEDIA_SAMPLE_SOFTWARE);
        ASSERT_EQ(info->mediaType, MEDIASUBTYPE_YUV420P);
        ASSERT_EQ(info->inputMediaType, MEDIASUBTYPE_H264);
        ASSERT_EQ(info->width, 640);
        ASSERT_EQ(info->height, 360);
        // YUV420P has one full luma plane and two chroma planes of a quarter each: 230400 + 2 *
        // 57600 = 345600 bytes.
        ASSERT_EQ(info->payloadSize, 640 * 360 * 3 / 2);
        ASSERT_NE(sample->GetSampleData()->planes[0], nullptr);
        // A row may be padded for alignment, so the stride may exceed the width but not fall below
        // it.
        ASSERT_GE(sample->GetSampleData()->strides[0], 640);
        // Each picture carries the time of the frame it was decoded from.
        ASSERT_TRUE(inputTimes.count(info->timestamp));
        // insert reports false for a time already present, so two pictures with the same time
        // would fail here.
        ASSERT_TRUE(outputTimes.insert(info->timestamp).second);
        VideoSampleInfo record;
        // 68 is the byte size passed for the frame record; the time range below is two 64-bit
        // values, 16 bytes.
        ASSERT_EQ(sample->GetValue(SAMPLE_VALUE_FRAME_RECORD, &record, 68), 0);
        EXPECT_EQ(record.inputMediaType, MEDIASUBTYPE_H264);
        int64_t range[2];
        sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, 16);
        // A single picture covers one instant, so both ends of its range are equal.
        EXPECT_EQ(range[0], range[1]);
    }
    // event is declared after player and therefore destroyed first; detaching it keeps the player
    // from holding a dangling pointer while it is torn down.
    player.SetEvent(nullptr);
}

// Option texts: key=value pairs separated by ";"; a text that is not such
// pairs opens nothing and says so with the invalid-argument code, a key no
// decoder knows is only logged.
TEST(PlayerDecode, OptionTextsArePairsSeparatedBySemicolons)
{
    // The top bit is set, so the cast gives the negative value that the functions return.
    constexpr int32_t kInvalidArg = static_cast<int32_t>(0xD1000003);
    const struct {
        const char* text;
        int32_t result;
    } cases[] = {{"", 0},
                 {"threads=1", 0},
                 {"threads=2;skip_loop_filter=all", 0},
                 {"nosuchoption=1", 0},
                 {"threads", kInvalidArg},
                 {"=1", kInvalidArg},
                 {"threads=1;skip_frame", kInvalidArg}};
    // The same text goes through the video and the audio decoder, which must agree. One broken
    // part spoils the whole text, as the last entry shows: its first pair is well formed, yet
    // nothing is opened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ffmpeg::VideoDecoderContext video;
        EXPECT_EQ(video.InitForCodec(0, {}, AV_CODEC_ID_H264, 640, 360, 1, c.text), c.result);
        EXPECT_EQ(video.initialized, c.result == 0);
        // A failed start must leave no codec context behind, not merely a cleared flag.
        EXPECT_EQ(video.codecContext() != nullptr, c.result == 0);
        ffmpeg::AudioDecoderContext audio;
        EXPECT_EQ(audio.Init(AV_CODEC_ID_AAC, 2, 48000, 16, c.text), c.result);
        EXPECT_EQ(audio.initialized, c.result == 0);
    }
}

TEST(PlayerDecode, FirstPFrameIsSkippedUntilAKeyFrame)
{
    const auto frames = LoadFrames(playertest::H264File());
    ASSERT_GT(frames.size(), 11u);
    DecodePlayer player;
    RecordingEvent event;
    player.SetEvent(&event);
    ffmpeg::VideoDecoderContext context;
    const VideoSampleInfo record = RecordOf(frames[1]);
    IQMediaSample* sample = nullptr;
    // ZCOM_S_FALSE means skipped, not failed. Decoding cannot start in the middle of a group of
    // pictures, so the owner is not asked and the context stays closed.
    EXPECT_EQ(player.DecodeVideo(&context, &frames[1], &record, &sample), ZCOM_S_FALSE);
    EXPECT_FALSE(context.initialized);
    EXPECT_EQ(event.negotiations, 0);
    // Frame 10 is the next key frame of a stream with one every 10 frames, so the decoder opens
    // here.
    EXPECT_EQ(player.DecodeVideo(&context, &frames[10], &record, &sample), 0);
    EXPECT_TRUE(context.initialized);
    // The raw pointer carries a reference that the caller must release. It can be null even on
    // success, because the decoder may hold its first pictures back.
    if (sample)
        sample->Release();
    player.SetEvent(nullptr);
}

TEST(PlayerDecode, RefusedStreamGetsPacketSamplesUntilTheNextKeyFrame)
{
    const auto frames = LoadFrames(playertest::H264File()); // key frame every 10
    DecodePlayer player;
    RecordingEvent event;
    event.allow = false;
    player.SetEvent(&event);
    ffmpeg::VideoDecoderContext context;
    // Frames 0 to 14 hold two key frames, 0 and 10, which accounts for the two admission questions
    // expected below.
    Decoded d = DecodeAll(player, context, frames, 0, 15);
    ASSERT_EQ(d.samples.size(), 15u);
    for (const auto& sample : d.samples) {
        EXPECT_EQ(sample->GetSampleType(), MEDIA_SAMPLE_PACKET);
        VideoSampleInfo record;
        EXPECT_EQ(sample->GetValue(SAMPLE_VALUE_FRAME_RECORD, &record, 68), 0);
    }
    EXPECT_EQ(d.samples[0]->GetFrameInfo()->payloadSize, frames[0].info.payloadSize);
    // A packet sample offers the compressed bytes unchanged through its first plane.
    EXPECT_EQ(std::memcmp(d.samples[0]->GetSampleData()->planes[0], frames[0].packet.data, frames[0].info.payloadSize),
              0);
    // Asked at the first key frame and again only at the next one.
    EXPECT_EQ(event.admissions, 2);
    ASSERT_EQ(event.admittedKeys.size(), 2u);
    EXPECT_TRUE(event.admittedKeys[0] && event.admittedKeys[1]);

    // Admitted again at a key frame: pictures return.
    event.allow = true;
    // The range starts at key frame 20, the first point where a refused stream is asked about
    // again.
    Decoded after = DecodeAll(player, context, frames, 20, 30);
    ASSERT_FALSE(after.samples.empty());
    EXPECT_EQ(after.samples.back()->GetSampleType(), MEDIA_SAMPLE_SOFTWARE);
    player.SetEvent(nullptr);

    // Detaching the owner admits the next frame again.
    DecodePlayer second;
    RecordingEvent refuse;
    refuse.allow = false;
    second.SetEvent(&refuse);
    ffmpeg::VideoDecoderContext context2;
    // Two refused frames put the second player in the refused state, which clearing the event must
    // then undo.
    DecodeAll(second, context2, frames, 0, 2);
    second.SetEvent(nullptr);
    const VideoSampleInfo record = RecordOf(frames[2]);
    zcom::ComPtr<IQMediaSample> next;
    second.DecodeVideo(&context2, &frames[2], &record, next.Put());
    // Frame 2 is not a key frame, so no sample at all is a valid outcome; a packet sample would
    // mean that the refusal still stands.
    if (next) {
        EXPECT_NE(next->GetSampleType(), MEDIA_SAMPLE_PACKET);
    }
}

TEST(PlayerDecode, IncompatibleDecoderIsReopenedEvenWhenNegotiationRestoresItsKind)
{
    // Two streams that differ in picture size go through one context, so the decoder opened for
    // 640x360 does not fit the second.
    const auto big = LoadFrames(playertest::H264File(640, 360, 10, 1.0));
    const auto small = LoadFrames(playertest::H264File(320, 180, 10, 1.0), 1800000000000LL);
    ASSERT_FALSE(big.empty());
    ASSERT_FALSE(small.empty());
    DecodePlayer player;
    RecordingEvent event;
    player.SetEvent(&event);
    ffmpeg::VideoDecoderContext context;
    DecodeAll(player, context, big);
    ASSERT_EQ(context.requestedKind(), 0);
    // A hardware id is asked for, and the client's negotiation answers
    // software again, the kind the open decoder has; the picture size has
    // changed, so the decoder must still be reopened.
    player.SetVideoDecodeHwaccelId(HWACCEL_VDPAU);
    event.forceHwaccel = HWACCEL_SW;
    Decoded d = DecodeAll(player, context, small);
    // One reset for the change of stream, and two format changes in all, the first from the big
    // stream.
    EXPECT_EQ(event.events[MEDIA_EVENT_VIDEO_DECODER_RESET], 1);
    EXPECT_EQ(event.events[MEDIA_EVENT_VIDEO_FORMAT_CHANGED], 2);
    ASSERT_FALSE(d.samples.empty());
    // No picture of the old size may turn up among the samples of the second stream.
    for (const auto& sample : d.samples) {
        EXPECT_EQ(sample->GetFrameInfo()->width, 320);
        EXPECT_EQ(sample->GetFrameInfo()->height, 180);
    }
    // The property reports what was negotiated, software, not the VDPAU id set before.
    int32_t hwaccel = -1;
    player.GetValue(MP_PROP_VIDEO_DECODE_HWACCEL_ID, &hwaccel, 4);
    EXPECT_EQ(hwaccel, HWACCEL_SW);
    player.SetEvent(nullptr);
}

TEST(PlayerDecode, NegotiatedThreadCountReopensTheDecoder)
{
    const auto frames = LoadFrames(playertest::H264File());
    DecodePlayer player;
    RecordingEvent event;
    // The recorder writes this count during negotiation; it must reach both the open decoder and
    // the player's property.
    event.forceThreads = 2;
    player.SetEvent(&event);
    ffmpeg::VideoDecoderContext context;
    DecodeAll(player, context, frames, 0, 12);
    EXPECT_EQ(context.threadCount, 2u);
    uint32_t threads = 0;
    player.GetValue(MP_PROP_VIDEO_DECODE_THREAD_COUNT, &threads, 4);
    EXPECT_EQ(threads, 2u);
    // Taking over the new count must not start a second round of questions.
    EXPECT_EQ(event.negotiations, 1);
    player.SetEvent(nullptr);
}

TEST(PlayerDecode, H265SoftwareSamples)
{
    const std::string path = playertest::H265File();
    ASSERT_FALSE(path.empty());
    const auto frames = LoadFrames(path);
    ASSERT_EQ(frames.size(), 25u);
    // The host allows HEVC through the media service's switch; a player
    // reads it when it is made.
    const auto manager = CMediaServiceManager::GetInstance();
    manager->SetHevcEnabled(true);
    DecodePlayer player;
    manager->SetHevcEnabled(false); // read once: a later change is not seen
    RecordingEvent event;
    player.SetEvent(&event);
    ffmpeg::VideoDecoderContext context;
    Decoded d = DecodeAll(player, context, frames);
    // The lower bound leaves room for pictures that the decoder still holds back when the 25
    // frames end.
    EXPECT_GE(d.samples.size(), 15u);
    for (const auto& sample : d.samples) {
        EXPECT_EQ(sample->GetFrameInfo()->inputMediaType, MEDIASUBTYPE_HEVC);
        EXPECT_EQ(sample->GetFrameInfo()->width, 640);
        EXPECT_EQ(sample->GetFrameInfo()->mediaType, MEDIASUBTYPE_YUV420P);
    }
    EXPECT_EQ(context.codecId, AV_CODEC_ID_HEVC);
    player.SetEvent(nullptr);
}

// HEVC while the host has not allowed it (switch off, or no media service
// at all): every key frame reports the format as unsupported and is refused,
// the frames between are skipped, no decoder is opened.
TEST(PlayerDecode, H265IsRefusedWhileTheHostHasNotAllowedIt)
{
    const auto frames = LoadFrames(playertest::H265File());
    ASSERT_EQ(frames.size(), 25u);
    // First round without a service, second with one whose switch is off. The manager is declared
    // before the player, so it outlives it in each round.
    for (bool service : {false, true}) {
        SCOPED_TRACE(service);
        std::shared_ptr<CMediaServiceManager> manager;
        if (service)
            manager = CMediaServiceManager::GetInstance(); // switch off at start
        DecodePlayer player;
        RecordingEvent event;
        player.SetEvent(&event);
        ffmpeg::VideoDecoderContext context;
        Decoded d = DecodeAll(player, context, frames);
        int keys = 0;
        // DecodeAll started at frame 0, so results and frames share their index here.
        for (size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].info.IsKey()) {
                ++keys;
                EXPECT_EQ(d.results[i], ZCOM_E_NOTSUPPORTED) << i;
            } else {
                EXPECT_EQ(d.results[i], ZCOM_S_FALSE) << i;
            }
        }
        // With a single key frame the test could not tell a report at every key frame from one
        // made once.
        EXPECT_GE(keys, 2);
        EXPECT_TRUE(d.samples.empty());
        EXPECT_FALSE(context.initialized);
        EXPECT_EQ(event.events[MEDIA_EVENT_UNSUPPORTED_FORMAT], keys);
        player.SetEvent(nullptr);
    }
}

TEST(PlayerDecode, SuppressedDisabledAndMalformedFrames)
{
    const auto frames = LoadFrames(playertest::H264File());
    DecodePlayer player;
    ffmpeg::VideoDecoderContext context;
    const VideoSampleInfo record = RecordOf(frames[0]);
    zcom::ComPtr<IQMediaSample> sample;
    // A suppressed track still delivers: the frame comes back undecoded as a packet sample with
    // result 0. A disabled track, tried next, returns ZCOM_S_FALSE instead.
    player.SuppressVideoDecode(0, true);
    EXPECT_EQ(player.DecodeVideo(&context, &frames[0], &record, sample.Put()), 0);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->GetSampleType(), MEDIA_SAMPLE_PACKET);
    player.SuppressVideoDecode(0, false);
    player.EnableVideo(0, false);
    EXPECT_EQ(player.DecodeVideo(&context, &frames[0], &record, sample.Put()), ZCOM_S_FALSE);
    // Enabled again so that the results below come from the frames themselves and not from the
    // switched-off track.
    player.EnableVideo(0, true);

    // An extension larger than the payload is refused rather than read.
    MediaFrame bad;
    MediaFrameInfo info = frames[0].info;
    ASSERT_EQ(bad.Assign(info, frames[0].packet.data), 0);
    // One byte more than the payload, the smallest size that is wrong. It is changed after Assign,
    // so the buffer itself stays intact.
    bad.info.extensionSize = info.payloadSize + 1;
    EXPECT_EQ(player.DecodeVideo(&context, &bad, &record, sample.Put()), ZCOM_E_INVALIDARG);
    // The extension is put right first, leaving the track index as the one thing wrong; it has an
    // error code of its own.
    bad.info.extensionSize = 0;
    bad.info.trackIndex = 1;
    EXPECT_EQ(player.DecodeVideo(&context, &bad, &record, sample.Put()), ZCOM_E_NOTSUPPORTED);

    // Raw pictures are wrapped, not decoded.
    MediaFrame raw;
    MediaFrameInfo rawInfo;
    rawInfo.kind = MEDIA_KIND_VIDEO;
    rawInfo.mediaType = MEDIASUBTYPE_YUV420P;
    rawInfo.codecId = AV_CODEC_ID_RAWVIDEO;
    rawInfo.width = 16;
    rawInfo.height = 8;
    // 128 luma bytes and 64 chroma bytes, 192 in all for 16 by 8.
    rawInfo.payloadSize = 16 * 8 * 3 / 2;
    ASSERT_EQ(raw.Assign(rawInfo, nullptr), 0);
    const VideoSampleInfo rawRecord = RecordOf(raw);
    ASSERT_EQ(player.DecodeVideo(&context, &raw, &rawRecord, sample.Put()), 0);
    EXPECT_EQ(sample->GetFrameInfo()->mediaType, MEDIASUBTYPE_YUV420P);
    // The plane points into the frame's own packet, so the picture was not copied.
    EXPECT_EQ(sample->GetSampleData()->planes[0], raw.packet.data);
    raw.info.payloadSize = 10; // too short for the picture
    // Both sizes are lowered together, so they agree and just the length is wrong: 10 bytes
    // against the 192 needed.
    raw.packet.size = 10;
    EXPECT_EQ(player.DecodeVideo(&context, &raw, &rawRecord, sample.Put()), ZCOM_E_INVALIDARG);
}

TEST(PlayerDecode, StreamPlayerBaseValuesAndNotifications)
{
    DecodePlayer player;
    RecordingEvent event;
    player.SetEvent(&event);
    uint32_t zero = 0, five = 5, got = 0;
    // A step of zero frames is refused, and the next call shows that a valid count is still
    // accepted and read back.
    EXPECT_EQ(player.SetValue(MP_PROP_STEP_FRAME_COUNT, &zero, 4), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player.SetValue(MP_PROP_STEP_FRAME_COUNT, &five, 4), 0);
    EXPECT_EQ(player.GetValue(MP_PROP_STEP_FRAME_COUNT, &got, 4), 0);
    EXPECT_EQ(got, 5u);
    HwDeviceValue device{};
    std::strcpy(device.device, "0");
    device.handle = 0x1234;
    EXPECT_EQ(player.SetValue(MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, &device, 72), 0);
    uint8_t buffer[72];
    // The value is 72 bytes and the buffer size is checked: one byte less is refused. The full
    // read must return the very bytes that were set.
    EXPECT_EQ(player.GetValue(MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, buffer, 71), ZCOM_E_INVALIDARG);
    EXPECT_EQ(player.GetValue(MP_PROP_VIDEO_DECODE_HWACCEL_DEVICE, buffer, 72), 0);
    EXPECT_EQ(std::memcmp(buffer, &device, 72), 0);
    // An id the player does not know is reported as not supported, for reading and writing alike.
    EXPECT_EQ(player.GetValue(4711, buffer, 8), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(player.SetValue(4711, buffer, 8), ZCOM_E_NOTSUPPORTED);
    player.EnableAudio(2, false);
    EXPECT_FALSE(player.IsAudioEnabled(2));
    EXPECT_FALSE(player.IsVideoEnabled(1));

    // Only the panorama value changes: event 15 alone. Width and mount type
    // change: event 1 then event 14.
    MediaFrameInfo a;
    a.kind = 1;
    a.width = 100;
    a.height = 50;
    // The first update sets the baseline; the map is then cleared, so the counts below come from
    // the later changes alone.
    player.UpdateVideoFormat(&a);
    event.events.clear();
    MediaFrameInfo b = a;
    b.panoramaValue = 3;
    player.UpdateVideoFormat(&b);
    EXPECT_EQ(event.events[15], 1);
    EXPECT_EQ(event.events[1], 0);
    // Copied from b, so the panorama value stays the same and just width and mount type differ.
    MediaFrameInfo c = b;
    c.width = 200;
    c.fisheyeMountType = 2;
    player.UpdateVideoFormat(&c);
    EXPECT_EQ(event.events[1], 1);
    EXPECT_EQ(event.events[14], 1);

    MediaFrameInfo audio;
    audio.kind = 2;
    audio.trackIndex = 2;
    // Track 2 was disabled for audio above, and its format must not bring event 2.
    player.UpdateAudioFormat(&audio);
    EXPECT_EQ(event.events[2], 0);
    player.SetEvent(nullptr);
}
