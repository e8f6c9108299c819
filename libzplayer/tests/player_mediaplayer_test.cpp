// Player objects created through ZPlayerCreateInstance, driving a standard
// file stream player built on the stream-player base.
#include "mediaplayerbase.h"
#include "player_test_support.h"

#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace zplayer;

namespace {

// The host's sink object: events, samples, negotiation and admission.
class HostSink final : public IQMediaEvent, public IQMediaPlayerStreamSink2, public IQVideoDecoderTrafficControl {
public:
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        // A request for the base interface gets the same pointer as one for events, so the object
        // has one stable identity.
        if (*iid == IQMediaEvent::kIid || *iid == IID_IQUnknown)
            *out = static_cast<IQMediaEvent*>(this);
        else if (*iid == IQMediaPlayerStreamSink2::kIid)
            *out = static_cast<IQMediaPlayerStreamSink2*>(this);
        else if (*iid == IQMediaPlayerStreamSink::kIid && offerVersion1)
            *out = static_cast<IQMediaPlayerStreamSink2*>(this);
        else if (*iid == IQVideoDecoderTrafficControl::kIid)
            *out = static_cast<IQVideoDecoderTrafficControl*>(this);
        else {
            *out = nullptr;
            return ZCOM_E_NOINTERFACE;
        }
        AddRef();
        return ZCOM_S_OK;
    }
    // The count starts at zero and Release does not delete, since the host is a stack object; the
    // test reads the count as the number of references the player holds.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    ZRESULT OnEvent(IQUnknown* sender, uint32_t id, const void* data, uint64_t size) override
    {
        // Covers everything the waiting test reads, so a predicate sees the counters and the
        // status in step.
        std::lock_guard lock(mutex);
        // Stored without a reference, so it is fit for comparing addresses but not for calling
        // through.
        lastSender = sender;
        ++events[id];
        // Events carry a size of 0 even when data is set. The length of the payload therefore
        // follows from the event id, as in the status copy below.
        EXPECT_EQ(size, 0u);
        if (id == MEDIA_EVENT_STREAM_STATUS_CHANGED)
            std::memcpy(&status, data, sizeof status);
        cv.notify_all();
        return 0;
    }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        std::lock_guard lock(mutex);
        ++videoSamples;
        width = sample->GetFrameInfo()->width;
        cv.notify_all();
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample*) override { return 0; }
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t* hwaccel, uint32_t*) override
    {
        // Negotiation and admission do not take the mutex, which is why their counters are atomic.
        ++negotiations;
        *hwaccel = HWACCEL_SW;
        return 0;
    }
    bool AllowVideoDecode(int32_t, const MediaFrameInfo*) override
    {
        // Asked for picture after picture, unlike negotiation; the playback test expects at least
        // 40 of these calls against a single negotiation.
        ++admissions;
        return true;
    }
    // The predicate runs with the mutex held, so it must not lock it again. It is tested before
    // the first wait, so an event that came earlier is not lost, and after 20 seconds its last
    // result is returned.
    template <class Pred> bool WaitFor(Pred pred)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), pred);
    }

    std::atomic<uint32_t> refs{0};
    bool offerVersion1 = true;
    std::mutex mutex;
    std::condition_variable cv;
    // Reading an id that has not occurred inserts a zero, so a predicate can index the map without
    // a lookup first.
    std::map<uint32_t, int> events;
    StreamStatusEventData status{};
    IQUnknown* lastSender = nullptr;
    int videoSamples = 0;
    int width = 0;
    std::atomic<int> negotiations{0};
    std::atomic<int> admissions{0};
};

std::shared_ptr<IMediaStreamPlayer> CreateTestFilePlayer(uint32_t owner, uint32_t)
{
    // Owned by a shared pointer from the start, which the later shared_from_this call on this
    // object depends on.
    return std::make_shared<playertest::TestFileStreamPlayer>(owner);
}

FileMediaSourceInfo FileRecord(const std::string& path)
{
    FileMediaSourceInfo record{};
    record.type = MEDIA_SOURCE_STD_FILE;
    // A path longer than the field is cut short, and the zeroed record keeps it terminated.
    std::strncpy(record.path, path.c_str(), sizeof record.path - 1);
    return record;
}

zcom::ComPtr<IQMediaPlayer2> NewPlayer2(const ZCLSID& clsid = CLSID_MediaPlayer2)
{
    zcom::ComPtr<IQMediaPlayer2> player;
    // Failure is recorded but does not stop the caller, which must check the pointer if it could
    // be empty.
    EXPECT_EQ(ZPlayerCreateInstance(&clsid, &IQMediaPlayer2::kIid, player.PutVoid()), 0);
    return player;
}

} // namespace

TEST(PlayerMediaPlayer2, PlaysAFileThroughTheStreamPlayerBase)
{
    // The creator is registered for the whole process. It has to be in place before the file
    // source is set, and it is cleared at the end so later tests do not inherit it.
    SetStreamPlayerCreator(StreamPlayerKind::StdFile, &CreateTestFilePlayer);
    const std::string path = playertest::H264File();
    ASSERT_FALSE(path.empty());
    // Outlives the inner block, so the count can be checked once the player is gone.
    HostSink host;
    {
        auto player = NewPlayer2();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->SetEvent(static_cast<IQMediaEvent*>(&host)), 0);
        EXPECT_EQ(player->SetStreamSink(static_cast<IQMediaEvent*>(&host)), 0);
        zcom::ComPtr<IQMediaPlayerStreamControl> control;
        ASSERT_EQ(player.As(control), 0);
        EXPECT_EQ(control->SetVideoDecoderTrafficControl(static_cast<IQMediaEvent*>(&host)), 0);
        // Held only as the version-2 sink although version 1 is offered too.
        const uint32_t heldRefs = host.refs;
        // One reference each for events, samples and traffic control. Keeping the version-1 sink
        // as well would make it 4.
        EXPECT_EQ(heldRefs, 3u);

        const FileMediaSourceInfo record = FileRecord(path);
        ASSERT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record), 0);
        // A buffer larger than the record is accepted, and the same source given again is answered
        // with 1, a success code meaning nothing changed.
        EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record + 100),
                  1);
        ASSERT_EQ(player->Play(0), 0);
        EXPECT_EQ(player->GetPlayState(), PLAY_STATE_PLAYING);
        // The counts below are read after the end of the file has been reported, when the pictures
        // have been delivered.
        ASSERT_TRUE(host.WaitFor([&] { return host.events[MEDIA_EVENT_REACH_END_OF_FILE] > 0; }));
        {
            // Held for this block alone, so callbacks are not blocked during the calls to the
            // player that follow.
            std::lock_guard lock(host.mutex);
            EXPECT_GE(host.videoSamples, 40);
            EXPECT_EQ(host.width, 640);
            // The format and the chosen decoder are announced once for the whole file, not for
            // every picture.
            EXPECT_EQ(host.events[MEDIA_EVENT_VIDEO_FORMAT_CHANGED], 1);
            EXPECT_EQ(host.events[MEDIA_EVENT_HWACCEL_ACTIVATED], 1);
            EXPECT_EQ(host.events[MEDIA_EVENT_STREAM_STATUS_CHANGED], 1);
            EXPECT_EQ(host.status.status, MEDIA_STREAM_CONNECTED);
            EXPECT_EQ(host.status.statusCode, 200u);
            // The first four bytes of the status block repeat the status code, compared as raw
            // memory.
            EXPECT_EQ(std::memcmp(&host.status.statusCode, host.status.statusBlock, 4), 0);
            // Events name the player object itself as the sender, so a host with several players
            // can tell them apart by pointer.
            EXPECT_EQ(host.lastSender, static_cast<IQUnknown*>(player.Get()));
        }
        EXPECT_EQ(host.negotiations, 1);
        EXPECT_GE(host.admissions, 40);
        // Starting at -1 shows that the 0 below was really written by the call; it goes with the
        // software choice the host made in negotiation.
        int32_t activated = -1;
        zcom::ComPtr<IQPropertyStore> store;
        ASSERT_EQ(player.As(store), 0);
        EXPECT_EQ(store->GetValue(MP_PROP_ACTIVATED_HWACCEL_ID, &activated, 4), 0);
        EXPECT_EQ(activated, 0);

        // A new source is refused while playing, accepted after Stop, and the
        // old stream player is detached from the player when replaced.
        const FileMediaSourceInfo other = FileRecord(playertest::H264File(320, 180, 10, 1.0));
        // Reaching the end of the file does not end the playing state, so the new source is still
        // refused until Stop.
        EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&other), sizeof other),
                  ZCOM_E_FAIL);
        // The last entry is the newest stream player, the one behind the current source.
        auto* old = playertest::TestFileStreamPlayer::Live().back();
        EXPECT_FALSE(old->EventIsDetached());
        EXPECT_EQ(player->Stop(), 0);
        EXPECT_EQ(player->GetPlayState(), PLAY_STATE_STOPPED);
        // Keeps the old stream player alive after the player drops it, so the raw pointer can
        // still be used for the checks that follow.
        auto keepOld = old->shared_from_this();
        const int stopsBefore = old->stopCalls;
        ASSERT_EQ(player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&other), sizeof other), 0);
        EXPECT_TRUE(old->EventIsDetached());
        // Replacing the source stops the old stream player once more, although Stop was already
        // called on the player.
        EXPECT_GT(old->stopCalls, stopsBefore);
        const int statusBefore = host.events[MEDIA_EVENT_STREAM_STATUS_CHANGED];
        old->ReportStatus(MEDIA_STREAM_DISCONNECTED); // a late report of the old source
        EXPECT_EQ(host.events[MEDIA_EVENT_STREAM_STATUS_CHANGED], statusBefore);

        uint64_t size = 0;
        EXPECT_EQ(player->GetMediaSourceInfo(nullptr, &size), 0);
        EXPECT_EQ(size, sizeof(FileMediaSourceInfo));
        // The size pointer is required even when the buffer is null, because it is the way the
        // answer comes back.
        EXPECT_EQ(player->GetMediaSourceInfo(nullptr, nullptr), ZCOM_E_POINTER);
        // Passing null hands back the reference taken by the matching setter, here for all three
        // roles.
        player->SetEvent(nullptr);
        player->SetStreamSink(nullptr);
        control->SetVideoDecoderTrafficControl(nullptr);
    }
    // Anything left here would mean that something still points at a host about to leave the
    // stack.
    EXPECT_EQ(host.refs, 0u);
    SetStreamPlayerCreator(StreamPlayerKind::StdFile, nullptr);
}

TEST(PlayerMediaPlayer2, SourceChecksAndTransportWithoutASource)
{
    auto player = NewPlayer2();
    // Support depends on the class: this type is taken by the second-generation player and refused
    // by the third one below.
    EXPECT_TRUE(player->IsMediaSourceTypeSupported(402));
    EXPECT_FALSE(player->IsMediaSourceTypeSupported(230));
    EXPECT_EQ(player->SetMediaSourceInfo(nullptr, 0), ZCOM_E_POINTER);
    LiveMediaSourceInfo live{};
    live.type = 201;
    live.authType = 2;
    std::strcpy(live.authToken, "sid");
    // One byte less than the record is an invalid argument, whereas the file test shows that extra
    // bytes are tolerated.
    EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(&live), sizeof live - 1),
              ZCOM_E_INVALIDARG);
    CenterLiveMediaSourceInfo center{};
    center.type = 230;
    EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(&center), sizeof center),
              ZCOM_E_NOTSUPPORTED);
    uint8_t empty[516];
    // The fill pattern reveals which bytes the call writes. Without a source it clears the first
    // four, giving type 0, and leaves byte 4 at 0x77, while still reporting a size of 516.
    std::memset(empty, 0x77, sizeof empty);
    uint64_t size = sizeof empty;
    EXPECT_EQ(player->GetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(empty), &size), 0);
    EXPECT_EQ(size, 516u);
    EXPECT_EQ(reinterpret_cast<int32_t*>(empty)[0], 0);
    EXPECT_EQ(empty[4], 0x77);
    // The size is both input and output, so it is set again; 100 is below the 516 needed.
    size = 100;
    EXPECT_EQ(player->GetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(empty), &size), ZCOM_E_BUFFER_TOO_SMALL);

    // Commands that need a stream fail outright without a source.
    EXPECT_EQ(player->Play(0), ZCOM_E_FAIL);
    EXPECT_EQ(player->Seek(1, 0), ZCOM_E_FAIL);
    EXPECT_EQ(player->SetRate(2.0f, 0), ZCOM_E_FAIL);
    EXPECT_EQ(player->Step(1), ZCOM_E_FAIL);
    // Stop, Flush and switching time control off have nothing to do here, so they return the
    // success code ZCOM_S_FALSE instead of an error.
    EXPECT_EQ(player->Stop(), ZCOM_S_FALSE);
    EXPECT_EQ(player->Flush(), ZCOM_S_FALSE);
    EXPECT_EQ(player->EnableTimeControl(false, 0), ZCOM_S_FALSE);
    EXPECT_FALSE(player->IsTimeControlEnabled());
    // The mode is kept by the player itself, so it can be set and read back before there is a
    // source.
    EXPECT_EQ(player->SetFramePlaybackMode(1, 0), 0);
    EXPECT_EQ(player->GetFramePlaybackMode(), 1u);
    EXPECT_EQ(player->GetRate(), 1.0f);

    zcom::ComPtr<IQMediaPlayer2> player3 = NewPlayer2(CLSID_MediaPlayer3);
    EXPECT_FALSE(player3->IsMediaSourceTypeSupported(402));
    PlaybackMediaSourceInfo keldrum{};
    keldrum.type = 402;
    keldrum.authType = 2;
    std::strcpy(keldrum.authToken, "t");
    keldrum.dataType = 1;
    keldrum.beginTime = 1700000000000LL;
    // The class refuses the type even with a token and the other fields filled in, in line with
    // its answer to the support query above.
    EXPECT_EQ(player3->SetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(&keldrum), sizeof keldrum),
              ZCOM_E_NOTSUPPORTED);
}

TEST(PlayerMediaPlayer2, PropertyStore)
{
    auto player = NewPlayer2();
    zcom::ComPtr<IQPropertyStore> store;
    ASSERT_EQ(player.As(store), 0);
    // The rows run from top to bottom on one store, so order matters. Property 20011 refuses 7,
    // takes 6 with 0, then answers 1 for the same 6 again. Not every property reports a repeat:
    // both writes to property 1 return 0.
    const struct {
        int32_t id;
        int64_t value;
        // The number of bytes passed from the 64-bit value. On a little-endian machine the low
        // bytes come first, so -1 at width 4 is still read as -1.
        uint32_t width;
        ZRESULT expected;
    } sets[] = {
        {20104, 999, 8, ZCOM_E_INVALIDARG},
        {20104, 1000, 8, 0},
        {20105, 3001, 4, ZCOM_E_INVALIDARG},
        {20105, -1, 4, ZCOM_E_INVALIDARG},
        {20103, 0, 8, 0},
        {20103, -1, 8, ZCOM_E_INVALIDARG},
        {20011, 7, 4, ZCOM_E_INVALIDARG},
        {20011, 6, 4, 0},
        {20011, 6, 4, 1},
        {20016, 0, 4, ZCOM_E_INVALIDARG},
        {1001, 2, 4, ZCOM_E_NOTSUPPORTED},
        {1001, 1, 4, 0},
        {20001, 1, 4, ZCOM_E_NOTSUPPORTED},
        {20004, 1, 4, ZCOM_E_NOTSUPPORTED},
        {40009, 1, 4, ZCOM_E_NOTSUPPORTED},
        {1, 0, 1, 0},
        {1, 0, 1, 0},
        {1004, 0, 4, 0},
        {4711, 0, 4, ZCOM_E_NOTSUPPORTED},
        {20202, 1234, 4, 0},
    };
    // The message names the property and the value, since the line number is the same for all
    // rows.
    for (const auto& row : sets)
        EXPECT_EQ(store->SetValue(row.id, &row.value, row.width), row.expected) << row.id << " = " << row.value;

    uint8_t buffer[600] = {};
    int64_t ms = 0;
    EXPECT_EQ(store->GetValue(MP_PROP_LIVE_MAX_BUFFER, &ms, 8), 0);
    EXPECT_EQ(ms, 1000);
    uint32_t u = 0;
    EXPECT_EQ(store->GetValue(MP_PROP_PLAYBACK_GET_STREAM_TIMEOUT, &u, 4), 0);
    // 1234 comes from the last row of the table, so this shows that the write was kept and not
    // just accepted.
    EXPECT_EQ(u, 1234u);
    // A buffer smaller than the value is refused. A larger one is fine, as the 8-byte read of
    // property 1 below shows.
    EXPECT_EQ(store->GetValue(MP_PROP_VIDEO_DECODE_HWACCEL_ID, buffer, 3), ZCOM_E_INVALIDARG);
    EXPECT_EQ(store->GetValue(MP_PROP_SOURCE_FRAME_RATE, buffer, 4), ZCOM_E_FAIL); // only a stream player knows
    EXPECT_EQ(store->GetValue(1, buffer, 0), ZCOM_E_INVALIDARG);
    // Marks the second byte, so a write beyond the one-byte value would be noticed.
    buffer[1] = 0x5A;
    EXPECT_EQ(store->GetValue(1, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0x5A); // one byte only
    EXPECT_EQ(store->GetValue(MP_PROP_INSTANCE_NUMBER, &u, 4), 0);
    EXPECT_GE(u, 1u);
    char token[512] = "renewed";
    // The token has to be passed as a full 512-byte block, whatever the length of its text. One
    // byte less is refused, and writing the same block twice gives 1 the second time.
    EXPECT_EQ(store->SetValue(5, token, 511), ZCOM_E_INVALIDARG);
    EXPECT_EQ(store->SetValue(5, token, 512), 0);
    EXPECT_EQ(store->SetValue(5, token, 512), 1);
    // Starts at a value other than the expected one, so the 0 must come from the store: nothing
    // has been rendered yet.
    float rate = 1.0f;
    EXPECT_EQ(store->GetValue(MP_PROP_VIDEO_RENDER_RATE, &rate, 4), 0);
    EXPECT_EQ(rate, 0.0f);
}

TEST(PlayerMediaPlayer, FirstGenerationInterfacesAndValues)
{
    zcom::ComPtr<IQMediaPlayer> player;
    ASSERT_EQ(ZPlayerCreateInstance(&CLSID_MediaPlayer, &IQMediaPlayer::kIid, player.PutVoid()), 0);
    zcom::ComPtr<IQMediaPlayer2> v2;
    // The first generation does not offer the second interface, and the failed query leaves the
    // smart pointer empty.
    EXPECT_EQ(player.As(v2), ZCOM_E_NOINTERFACE);
    EXPECT_FALSE(v2);
    EXPECT_FALSE(player->IsMediaSourceTypeSupported(301));
    zcom::ComPtr<IQPropertyStore> store;
    ASSERT_EQ(player.As(store), 0);
    uint32_t one = 1;
    EXPECT_EQ(store->SetValue(MP_PROP_LIVE_FRAME_PLAYBACK_MODE, &one, 4), 0);
    // Setting the value it already has succeeds with 1, as on the newer player.
    EXPECT_EQ(store->SetValue(MP_PROP_LIVE_FRAME_PLAYBACK_MODE, &one, 4), 1);
    char token[512] = {};
    // The same property and size that the second generation accepts; here the property itself is
    // unsupported.
    EXPECT_EQ(store->SetValue(5, token, 512), ZCOM_E_NOTSUPPORTED);
    EXPECT_EQ(store->SetValue(MP_PROP_STEP_FRAME_COUNT, &one, 4), ZCOM_E_NOTSUPPORTED);
    LiveMediaSourceInfo vodiz{};
    vodiz.type = 301;
    vodiz.authType = 2;
    std::strcpy(vodiz.authToken, "sid");
    // Agrees with the support query above: type 301 is refused by this class although the record
    // has a token.
    EXPECT_EQ(player->SetMediaSourceInfo(reinterpret_cast<MediaSourceInfo*>(&vodiz), sizeof vodiz),
              ZCOM_E_NOTSUPPORTED);
    uint64_t size = 0;
    EXPECT_EQ(player->GetMediaSourceInfo(nullptr, &size), 0);
    // The refused record left nothing behind, so the size is the one for no source.
    EXPECT_EQ(size, 516u);
}

TEST(PlayerMediaPlayer2, ReleasedPlayerLeavesNoLiveObjects)
{
    // The count covers the whole process, so it is compared with its earlier value and not with
    // zero; objects left by other tests do not disturb it.
    const int64_t before = zcom_ext::CComBaseObject::LiveObjectCount();
    {
        auto player = NewPlayer2();
        void* unknown = nullptr;
        // A failed query must not take a reference. If it did, the player would survive the block
        // and the count below would be higher than before.
        EXPECT_EQ(player->QueryInterface(&zcom::kNullGuid, &unknown), ZCOM_E_NOINTERFACE);
    }
    EXPECT_EQ(zcom_ext::CComBaseObject::LiveObjectCount(), before);
}
