// Server playback seen from a host: libzplayer.so loaded with dlopen, each
// player object made through its export (CMediaPlayer3 with the
// second-generation GOP players, CMediaPlayer2 and CMediaPlayer with the
// first-generation ones, which fetch first-layout GOPs; CMediaPlayer2 once more
// with a first-generation server's record, played by the session player over
// the first generation's frames in day segments), and a simulator camera's
// recording (H.264 and H.265, both with B-frames, recorded in two spans with
// a gap) played to a recording sink: picture times, seek hit, miss and hole,
// rate, key frames, backward play, pause and step, end of stream (span end
// and the present), the error after a refused session, nothing delivered
// after Stop returns, and automatic playback through a Center whose history
// hands a span to the camera's spare server.
#include "SimulatorFixture.h"

#include "frame_counter_support.h"
#include "host_engine_support.h"
#include "host_sink_support.h"

#include <zplayer/mediaservice.h>
#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>
#include <zplayer/sampleinterfaces.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zplayer;

namespace {

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

template <class Pred> bool WaitFor(Pred pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

struct Event {
    uint32_t id;
    int64_t value; // the first int64 of the data, or the status change's hresult
};

// What a picture says of itself: its time range's start, the time and key
// flag of its frame information and of its frame record, and the frame
// number burnt into it (-1: none read).
struct Shot {
    int64_t range = 0, info = 0, record = 0;
    bool infoKey = false, recordKey = false;
    int counter = -1;
};

// The frame number of a decoded picture in system memory, from its luma
// plane (the first plane of both YUV 4:2:0 layouts the engine hands out).
int CounterOf(IQMediaSample* sample, const VideoSampleInfo& info)
{
    const MediaSampleData* data = sample->GetSampleData();
    if (sample->GetSampleType() != MEDIA_SAMPLE_SOFTWARE || !data || !data->planes || !data->planes[0] ||
        !data->strides || info.width <= 0 || info.height <= 0)
        return -1;
    const uint8_t* luma = data->planes[0];
    const int stride = data->strides[0];
    return countertest::ReadFrameCounter(info.width, info.height, [&](int x, int y) {
        const int v = luma[static_cast<size_t>(y) * stride + x];
        return v > 160 ? 1 : v < 96 ? 0 : -1;
    });
}

class Sink final : public hosttest::HostSinkBase {
public:
    ZRESULT OnEvent(IQUnknown*, uint32_t id, const void* data, uint64_t) override
    {
        int64_t v = 0;
        if (id == MEDIA_EVENT_STREAM_STATUS_CHANGED && data)
            v = static_cast<const StreamStatusEventData*>(data)->hresult;
        else if (data && (id == MEDIA_EVENT_READY_TO_PLAY || id == MEDIA_EVENT_START_BUFFERING ||
                          id == MEDIA_EVENT_END_OF_STREAM || id == MEDIA_EVENT_FRAME_STEP_COMPLETED))
            std::memcpy(&v, data, id == MEDIA_EVENT_FRAME_STEP_COMPLETED ? 4 : 8);
        std::function<void(uint32_t)> call;
        {
            std::lock_guard lock(m);
            events.push_back({id, v});
            call = hook;
        }
        // A host acting on the event at once, on the engine's thread.
        if (call)
            call(id);
        return 0;
    }
    void SetHook(std::function<void(uint32_t)> f)
    {
        std::lock_guard lock(m);
        hook = std::move(f);
    }
    ZRESULT OnVideoSample(IQMediaSample* sample) override
    {
        int64_t range[2] = {0, 0};
        sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
        Shot shot;
        shot.range = range[0];
        if (const VideoSampleInfo* info = sample->GetFrameInfo()) {
            shot.info = info->timestamp;
            shot.infoKey = (info->flags & 1u) != 0;
            shot.counter = CounterOf(sample, *info);
        }
        VideoSampleInfo record;
        if (sample->GetValue(SAMPLE_VALUE_FRAME_RECORD, &record, sizeof record) >= 0) {
            shot.record = record.timestamp;
            shot.recordKey = (record.flags & 1u) != 0;
        }
        std::lock_guard lock(m);
        pictures.push_back(range[0]);
        shots.push_back(shot);
        return 0;
    }
    ZRESULT OnAudioSample(IQMediaSample* sample) override
    {
        int64_t range[2] = {0, 0};
        sample->GetValue(SAMPLE_VALUE_TIME_RANGE, range, sizeof range);
        {
            std::lock_guard lock(m);
            soundRanges.push_back({range[0], range[1]});
        }
        ++sounds;
        return 0;
    }
    ZRESULT NegotiateVideoDecodeConfig(const MediaFrameInfo*, int32_t*, uint32_t*) override { return 0; }

    size_t ShotCount()
    {
        std::lock_guard lock(m);
        return shots.size();
    }
    size_t PictureCount()
    {
        std::lock_guard lock(m);
        return pictures.size();
    }
    std::vector<Shot> ShotsFrom(size_t first)
    {
        std::lock_guard lock(m);
        return first < shots.size() ? std::vector<Shot>(shots.begin() + first, shots.end()) : std::vector<Shot>();
    }
    std::vector<int64_t> PicturesFrom(size_t first)
    {
        std::lock_guard lock(m);
        return first < pictures.size() ? std::vector<int64_t>(pictures.begin() + first, pictures.end())
                                       : std::vector<int64_t>();
    }
    // The value of the first event `id` at or after index `from` of the event list.
    bool FindEvent(uint32_t id, size_t from, int64_t* value = nullptr)
    {
        std::lock_guard lock(m);
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].id == id) {
                if (value)
                    *value = events[i].value;
                return true;
            }
        return false;
    }
    // The index of the first event `id` at or after `from`, or the event count.
    size_t EventIndex(uint32_t id, size_t from)
    {
        std::lock_guard lock(m);
        for (size_t i = from; i < events.size(); ++i)
            if (events[i].id == id)
                return i;
        return events.size();
    }
    size_t EventCount()
    {
        std::lock_guard lock(m);
        return events.size();
    }

    std::vector<std::pair<int64_t, int64_t>> SoundRanges()
    {
        std::lock_guard lock(m);
        return soundRanges;
    }

    std::atomic<int> sounds{0};
    std::mutex m;
    std::vector<std::pair<int64_t, int64_t>> soundRanges;
    std::vector<int64_t> pictures;
    std::vector<Shot> shots; // one per picture, as `pictures`
    std::vector<Event> events;
    std::function<void(uint32_t)> hook;
};

// The recording: camera 1 (H.264, two B-frames, AAC) in two spans with a 20 s
// gap; camera 2 (H.265, two B-frames) recording continuously; cameras 3 to 5
// as camera 1, but their GOPs' audio records give a sample rate, channel
// count or sample size of 0. A Center lists the server and a spare that
// recorded camera 1 continuously.
std::string ZeroAudioCamera(int channel, const std::string& field, const std::string& spans)
{
    return R"({"channel": )" + std::to_string(channel) + R"(, "name": "Zero )" + field +
           R"(", "live_type": 101, "audio": "aac", "audio_zero": ")" + field + R"(", "recordings": )" + spans +
           R"(, "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                             "seconds": 4, "bframes": 2}]})";
}

// Cameras 6 (H.264) and 7 (H.265): two B-frames, every picture's frame
// number burnt in, recording from t0 on; the clip's 100 frames loop from
// there, so the picture at t0 + 40 ms * n carries frame number n mod 100.
std::string CounterCamera(int channel, const std::string& codec, int64_t t0)
{
    return R"({"channel": )" + std::to_string(channel) + R"(, "name": "Counter )" + codec +
           R"(", "live_type": 101, "recordings": [[)" + std::to_string(t0) + R"(, 0]],
              "streams": [{"index": 0, "codec": ")" +
           codec + R"(", "width": 320, "height": 240, "fps": 25, "gop": 25, "seconds": 4, "bframes": 2,
                           "counter": true}]})";
}
constexpr int kCounterFrames = 100;
constexpr int64_t kFrameMs = 40;

std::string WriteScenario(int64_t t0)
{
    const std::string spans =
        "[[" + std::to_string(t0) + "," + std::to_string(t0 + 60000) + "],[" + std::to_string(t0 + 80000) + ",0]]";
    const std::string text = R"({"name": "playback", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [
        {"channel": 1, "name": "Gate", "live_type": 101, "audio": "aac", "recordings": )" +
                             spans + R"(,
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2}]},
        {"channel": 2, "name": "Yard", "live_type": 101,
         "streams": [{"index": 0, "codec": "h265", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2}]},)" +
                             ZeroAudioCamera(3, "rate", spans) + "," + ZeroAudioCamera(4, "channels", spans) + "," +
                             ZeroAudioCamera(5, "bits", spans) + "," + CounterCamera(6, "h264", t0) + "," +
                             CounterCamera(7, "h265", t0) + R"(]},
      {"name": "center1", "type": 7, "version": "2.1.0.0", "cameras": [],
       "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
       "autonomies": [{"server": "nvr1", "mode": "orv_pro", "id": "auto-nvr1"},
                      {"server": "sp1", "mode": "orv_pro", "id": "auto-sp1"}]},
      {"name": "sp1", "type": 0, "prefix": "/orvpro",
       "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
       "cameras": [{"channel": 1, "name": "Gate", "live_type": 101,
         "streams": [{"index": 0, "codec": "h264", "width": 320, "height": 240, "fps": 25, "gop": 25,
                      "seconds": 4, "bframes": 2}]}]}]})";
    const auto path =
        std::filesystem::temp_directory_path() / ("playback-player-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << text;
    return path.string();
}

// One player object and what it plays the recordings with.
struct Generation {
    const char* name;
    const ZCLSID* clsid;
    bool firstLayoutGops; // its GOP players ask for first-layout GOPs ("open")
    bool failover;        // it plays automatic playback through a Center
    bool frameModes;      // it has IQMediaPlayer2 (key-frame mode)
    int32_t type = 202;   // 102: a first-generation server (session player)
};

class PlaybackPlayer : public ::testing::TestWithParam<Generation> {
protected:
    static void SetUpTestSuite()
    {
        s_t0 = NowMs() / 1000 * 1000 - 600000;
        s_sim = orvsim::Simulator::start(WriteScenario(s_t0));
        s_sid = orvsim::adminSessionId(s_sim->httpPort());
        hosttest::LoadEngine(&s_library, &s_create, &s_service);
        // HEVC allowed, as the client does after its HEVC check.
        IQPropertyStore* store = nullptr;
        ASSERT_GE(s_service->QueryInterface(&IID_IQPropertyStore, reinterpret_cast<void**>(&store)), 0);
        const uint8_t on = 1;
        EXPECT_GE(store->SetValue(MEDIA_SERVICE_PROP_ENABLE_HEVC, &on, 1), 0);
        store->Release();
    }
    static void TearDownTestSuite()
    {
        if (s_service)
            s_service->Release();
        s_service = nullptr;
        // The library stays loaded: its engine threads may still be winding down.
        s_sim.reset();
    }

    void SetUp() override
    {
        if (!s_sim || !s_create)
            GTEST_SKIP() << "no simulator or library";
        s_sim->control("DELETE", "/faults");
    }

    void TearDown() override
    {
        if (m_player) {
            m_player->Stop();
            EXPECT_EQ(m_player->Release(), 0u);
            m_player = nullptr;
            // The player let go of the host's sinks.
            EXPECT_TRUE(WaitFor([&] { return m_sink.refs == 0u; }, 10000));
        }
    }

    static PlaybackMediaSourceInfo Record(int32_t channel, int64_t begin, int64_t end = 0)
    {
        PlaybackMediaSourceInfo r{};
        r.type = GetParam().type;
        r.authType = r.type == 102 ? 1 : 2;
        r.dataType = 1;
        const auto set = [](char* field, size_t size, const std::string& text) {
            std::memset(field, 0, size);
            std::memcpy(field, text.data(), std::min(text.size(), size - 1));
        };
        set(r.authToken, sizeof r.authToken, s_sid);
        set(r.credentials, sizeof r.credentials, "admin:admin");
        set(r.host, sizeof r.host, "127.0.0.1");
        r.port = static_cast<uint16_t>(s_sim->httpPort());
        set(r.channelId, sizeof r.channelId, std::to_string(channel));
        r.beginTime = begin;
        r.endTime = end;
        return r;
    }

    // Automatic playback of camera 1 from `begin` through the Center, with a
    // token of the Center's.
    static bool CenterRecord(int64_t begin, CenterPlaybackMediaSourceInfo* r)
    {
        const auto reply = orvsim::httpRequest(
            s_sim->httpPort("center1"), "POST", "/orvcenter/auth/token?grant_type=password&username=admin&password=YWRtaW4=");
        const size_t at = reply.body.find("\"access_token\"");
        if (at == std::string::npos)
            return false;
        const size_t q1 = reply.body.find('"', reply.body.find(':', at) + 1);
        const std::string token = reply.body.substr(q1 + 1, reply.body.find('"', q1 + 1) - q1 - 1);
        *r = CenterPlaybackMediaSourceInfo{};
        static_cast<PlaybackMediaSourceInfo&>(*r) = Record(1, begin);
        r->type = 231;
        r->authType = 3;
        std::memset(r->authToken, 0, sizeof r->authToken);
        std::memcpy(r->authToken, token.data(), std::min(token.size(), sizeof r->authToken - 1));
        std::strcpy(r->center.autonomyId, "auto-nvr1");
        std::strcpy(r->center.host2, "127.0.0.1");
        r->center.port2 = static_cast<uint16_t>(s_sim->httpPort("center1"));
        return true;
    }

    IQMediaPlayer* Open(const PlaybackMediaSourceInfo& record, int64_t scheduleTimeoutMs = 0)
    {
        EXPECT_EQ(s_create(GetParam().clsid, &IQMediaPlayer::kIid, reinterpret_cast<void**>(&m_player)), 0);
        if (!m_player)
            return nullptr;
        if (scheduleTimeoutMs) {
            IQPropertyStore* props = nullptr;
            EXPECT_EQ(m_player->QueryInterface(&IQPropertyStore::kIid, reinterpret_cast<void**>(&props)), 0);
            if (props) {
                EXPECT_EQ(props->SetValue(MP_PROP_PLAYBACK_SCHEDULE_TIMEOUT, &scheduleTimeoutMs, 8), 0);
                props->Release();
            }
        }
        EXPECT_EQ(m_player->SetEvent(static_cast<IQMediaEvent*>(&m_sink)), 0);
        EXPECT_EQ(m_player->SetStreamSink(static_cast<IQMediaEvent*>(&m_sink)), 0);
        EXPECT_TRUE(m_player->IsMediaSourceTypeSupported(record.type));
        EXPECT_EQ(m_player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&record), sizeof record), 0);
        return m_player;
    }

    // Waits for `count` pictures after index `from`; returns their times.
    std::vector<int64_t> Pictures(size_t from, size_t count, int timeoutMs = 30000)
    {
        EXPECT_TRUE(WaitFor([&] { return m_sink.PictureCount() >= from + count; }, timeoutMs))
            << m_sink.PictureCount() - from << " of " << count << " pictures";
        auto p = m_sink.PicturesFrom(from);
        if (p.size() > count)
            p.resize(count);
        return p;
    }

    static std::unique_ptr<orvsim::Simulator> s_sim;
    static std::string s_sid;
    static int64_t s_t0;
    static void* s_library;
    static PFN_ZPlayerCreateInstance s_create;
    static IQMediaService* s_service;

    // Key-frame mode through IQMediaPlayer2 (the first player object has none).
    ZRESULT SetFramePlaybackMode(uint32_t mode)
    {
        IQMediaPlayer2* p2 = nullptr;
        ZRESULT rc = m_player->QueryInterface(&IQMediaPlayer2::kIid, reinterpret_cast<void**>(&p2));
        if (rc == 0 && p2) {
            rc = p2->SetFramePlaybackMode(mode, 0);
            p2->Release();
        }
        return rc;
    }

    Sink m_sink;
    IQMediaPlayer* m_player = nullptr;
};

std::unique_ptr<orvsim::Simulator> PlaybackPlayer::s_sim;
std::string PlaybackPlayer::s_sid;
int64_t PlaybackPlayer::s_t0 = 0;
void* PlaybackPlayer::s_library = nullptr;
PFN_ZPlayerCreateInstance PlaybackPlayer::s_create = nullptr;
IQMediaService* PlaybackPlayer::s_service = nullptr;

bool Ascending(const std::vector<int64_t>& v)
{
    return std::is_sorted(v.begin(), v.end());
}

} // namespace

TEST_P(PlaybackPlayer, PlaysSeeksPausesAndStepsAnH264RecordingWithBFrames)
{
    s_sim->control("DELETE", "/playback-log");
    const int64_t start = s_t0 + 10000;
    // A picture due more than 5 s ahead is shown at once and the clock
    // re-based on it, so a gap of the recording is not waited out.
    IQMediaPlayer* player = Open(Record(1, start), 5000);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Play(0), 0);

    // Pictures in presentation order from the start position, one every 40 ms.
    auto first = Pictures(0, 40);
    ASSERT_EQ(first.size(), 40u);
    EXPECT_TRUE(Ascending(first));
    EXPECT_GE(first.front(), start - 1000);
    EXPECT_LE(first.back(), start + 5000);
    int64_t ready = 0;
    EXPECT_TRUE(m_sink.FindEvent(MEDIA_EVENT_READY_TO_PLAY, 0, &ready));
    EXPECT_TRUE(m_sink.FindEvent(MEDIA_EVENT_START_BUFFERING, 0));
    EXPECT_TRUE(WaitFor([&] { return m_sink.sounds > 10; }, 10000)) << m_sink.sounds << " sounds";
    // The session was opened for the GOP layout of the player generation.
    {
        const std::string log = s_sim->control("GET", "/playback-log");
        EXPECT_NE(log.find(GetParam().firstLayoutGops ? "\"open\"" : "\"open2\""), std::string::npos) << log;
        EXPECT_EQ(log.find("\"open2\"") != std::string::npos, !GetParam().firstLayoutGops) << log;
    }

    // Seek inside what is buffered (hit), far beyond it (miss), into the gap
    // between the spans (hole: playback goes on at the next span's start).
    struct Row {
        const char* what;
        int64_t target;
        int64_t lowest; // no picture before this
        int64_t ready;  // the ready-to-play time (0: the target)
    };
    const Row rows[] = {
        {"hit", start + 2000, start + 2000 - 40, 0},
        {"miss", s_t0 + 150000, s_t0 + 150000 - 40, 0},
        {"hole", s_t0 + 70000, s_t0 + 80000, s_t0 + 80000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t events = m_sink.EventCount();
        const size_t from = m_sink.PictureCount();
        const auto sought = std::chrono::steady_clock::now();
        ASSERT_EQ(player->Seek(row.target, 0), 0);
        EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_READY_TO_PLAY, events, &ready); }, 30000));
        EXPECT_EQ(ready, row.ready ? row.ready : row.target);
        // Pictures decoded before the seek took effect may still arrive:
        // look at the last ones of a run.
        auto after = Pictures(from, 30);
        ASSERT_FALSE(after.empty());
        const std::vector<int64_t> tail(after.end() - std::min<size_t>(after.size(), 10), after.end());
        EXPECT_TRUE(Ascending(tail));
        EXPECT_GE(tail.front(), row.lowest);
        EXPECT_LE(tail.back(), row.lowest + 5000);
        // The hole's 10 s are not waited out (the time-out is 5 s).
        EXPECT_LT(std::chrono::steady_clock::now() - sought, std::chrono::milliseconds(9500));
    }

    // Paused, a step shows exactly one more picture and says so.
    ASSERT_EQ(player->Pause(), 0);
    ASSERT_TRUE(WaitFor([&] { return player->GetPlayState() != 0; }, 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t paused = m_sink.PictureCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_sink.PictureCount(), paused);
    const size_t events = m_sink.EventCount();
    ASSERT_EQ(player->Step(1), 0);
    int64_t stepped = 0;
    EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_FRAME_STEP_COMPLETED, events, &stepped); }, 10000));
    EXPECT_EQ(stepped, 1);
    EXPECT_EQ(m_sink.PictureCount(), paused + 1);

    // Nothing reaches the host once Stop has returned.
    ASSERT_EQ(player->Play(0), 0);
    Pictures(paused + 1, 5);
    ASSERT_EQ(player->Stop(), 0);
    const size_t stopped = m_sink.PictureCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(m_sink.PictureCount(), stopped);
}

// Pictures of a counter camera (from t0 on) that are not their own: the
// frame number burnt into a picture must be the one its time names, its
// frame information and frame record must give that time, and only a group's
// first picture is a key frame. Empty when every picture is its own.
std::vector<std::string> ForeignPictures(const std::vector<Shot>& shots, int64_t t0)
{
    std::vector<std::string> bad;
    for (size_t i = 0; i < shots.size(); ++i) {
        const Shot& s = shots[i];
        const int64_t n = (s.range - t0) / kFrameMs;
        const bool key = s.counter % 25 == 0;
        if (s.counter < 0 || (s.range - t0) % kFrameMs != 0 || s.counter != n % kCounterFrames || s.info != s.range ||
            s.record != s.range || s.infoKey != key || s.recordKey != key || (i > 0 && s.range <= shots[i - 1].range))
            bad.push_back("picture " + std::to_string(i) + ": time frame " + std::to_string(n % kCounterFrames) +
                          " (+" + std::to_string(s.range - t0) + " ms), burnt-in frame " + std::to_string(s.counter) +
                          ", information +" + std::to_string(s.info - t0) + (s.infoKey ? " key" : "") + ", record +" +
                          std::to_string(s.record - t0) + (s.recordKey ? " key" : ""));
    }
    return bad;
}

std::string FirstOf(const std::vector<std::string>& lines, size_t count = 8)
{
    std::string text;
    for (size_t i = 0; i < lines.size() && i < count; ++i)
        text += "\n  " + lines[i];
    return text;
}

TEST_P(PlaybackPlayer, PlayedBFramePicturesCarryTheirOwnTimesAndKeyFlags)
{
    struct Row {
        const char* codec;
        int32_t channel;
    };
    for (const Row& row : {Row{"H.264", 6}, Row{"H.265", 7}}) {
        SCOPED_TRACE(row.codec);
        const size_t first = m_sink.ShotCount();
        const int64_t start = s_t0 + 20000;
        IQMediaPlayer* player = Open(Record(row.channel, start), 5000);
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->Play(0), 0);
        // Two seconds of play from a group's key frame: decoded in decode
        // order, handed out in presentation order, each at its own time.
        ASSERT_TRUE(WaitFor([&] { return m_sink.ShotCount() >= first + 50; }, 30000));
        auto played = m_sink.ShotsFrom(first);
        played.resize(50);
        auto bad = ForeignPictures(played, s_t0);
        EXPECT_TRUE(bad.empty()) << bad.size() << " of 50 played pictures not their own:" << FirstOf(bad);
        EXPECT_EQ(played.front().range, start);
        TearDown();
    }
}

TEST_P(PlaybackPlayer, SeeksToABFramePictureShowThatPictureFirst)
{
    struct Row {
        const char* codec;
        int32_t channel;
    };
    for (const Row& row : {Row{"H.264", 6}, Row{"H.265", 7}}) {
        SCOPED_TRACE(row.codec);
        const int64_t start = s_t0 + 40000;
        IQMediaPlayer* player = Open(Record(row.channel, start), 5000);
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->Play(0), 0);
        ASSERT_TRUE(WaitFor([&] { return m_sink.ShotCount() >= 25; }, 30000));

        // Playing, a seek inside the queue to a B-frame's time (the group's
        // third picture, decoded after the reference presented after it):
        // the first picture of the new position is the target's, none of its
        // group before it is shown.
        const int64_t target = start + 2000 + 2 * kFrameMs;
        const size_t from = m_sink.ShotCount();
        ASSERT_EQ(player->Seek(target, 0), 0);
        const auto reached = [&] {
            std::vector<Shot> moved;
            for (const Shot& s : m_sink.ShotsFrom(from))
                if (s.range >= start + 1500) // past every picture of the old position
                    moved.push_back(s);
            return moved;
        };
        ASSERT_TRUE(WaitFor([&] { return reached().size() >= 10; }, 30000));
        auto moved = reached();
        EXPECT_EQ(moved.front().range, target);
        auto bad = ForeignPictures(moved, s_t0);
        EXPECT_TRUE(bad.empty()) << bad.size() << " of " << moved.size() << " pictures after the seek not their own:"
                                 << FirstOf(bad);

        // Paused, a seek to a B-frame's time shows that very picture (the
        // decoder still owes it when its frame has gone in), a step the next.
        ASSERT_EQ(player->Pause(), 0);
        ASSERT_TRUE(WaitFor([&] { return player->GetPlayState() != 0; }, 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int64_t sought = start + 1000 + 2 * kFrameMs;
        const size_t paused = m_sink.ShotCount();
        const size_t events = m_sink.EventCount();
        ASSERT_EQ(player->Seek(sought, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return m_sink.ShotCount() > paused; }, 10000)) << "no picture at the seek";
        ASSERT_EQ(player->Step(1), 0);
        EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_FRAME_STEP_COMPLETED, events); }, 10000));
        const auto shown = m_sink.ShotsFrom(paused);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].range, sought);
        EXPECT_EQ(shown[1].range, sought + kFrameMs);
        bad = ForeignPictures(shown, s_t0);
        EXPECT_TRUE(bad.empty()) << "the sought and the stepped picture:" << FirstOf(bad);
        TearDown();
    }
}

TEST_P(PlaybackPlayer, RatesKeyFramesAndDirectionOfAnH265Recording)
{
    const int64_t start = NowMs() - 120000;
    IQMediaPlayer* player = Open(Record(2, start));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Play(0), 0);
    Pictures(0, 10);

    // At rate 4 the media time runs well ahead of the wall clock.
    ASSERT_EQ(player->SetRate(4.0f, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto before = m_sink.PicturesFrom(0);
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const auto after = m_sink.PicturesFrom(0);
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    ASSERT_GT(after.size(), before.size());
    const double mediaMs = static_cast<double>(after.back() - before.back());
    EXPECT_GT(mediaMs, 2.0 * wallMs) << mediaMs << " ms of media in " << wallMs << " ms";

    // Without time control pictures come as fast as they decode.
    ASSERT_EQ(player->SetRate(1.0f, 0), 0);
    ASSERT_EQ(player->EnableTimeControl(false, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto fast0 = m_sink.PicturesFrom(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto fast1 = m_sink.PicturesFrom(0);
    ASSERT_GT(fast1.size(), fast0.size());
    EXPECT_GT(fast1.back() - fast0.back(), 2000) << "media ms in one second without time control";
    ASSERT_EQ(player->EnableTimeControl(true, 0), 0);

    // Key frames only: one picture per group (1 s of media each), from well
    // before the present (playing without time control may have reached it,
    // where a first-generation session holds off fetching for a minute).
    if (GetParam().frameModes) {
        ASSERT_EQ(player->Seek(start, 0), 0);
        ASSERT_EQ(SetFramePlaybackMode(1), 0);
        ASSERT_EQ(player->SetRate(4.0f, 0), 0);
        const size_t at = m_sink.PictureCount();
        auto keys = Pictures(at, 8);
        ASSERT_GE(keys.size(), 8u);
        const std::vector<int64_t> tail(keys.end() - 4, keys.end());
        for (size_t i = 1; i < tail.size(); ++i)
            EXPECT_GE(tail[i] - tail[i - 1], 900) << "key frames one group apart";
        ASSERT_EQ(SetFramePlaybackMode(0), 0);
    }

    // Backward: key frames only, one group back at a time.
    ASSERT_EQ(player->SetDirection(1, 0), 0);
    // Key-frame play reached the present: a first-generation session holds
    // off fetching for a minute after that end, unless a seek comes.
    if (GetParam().type == 102) {
        ASSERT_EQ(player->Seek(NowMs() - 30000, 0), 0);
    }
    const size_t from = m_sink.PictureCount();
    auto back = Pictures(from, 10);
    ASSERT_GE(back.size(), 10u);
    const std::vector<int64_t> tail(back.end() - 6, back.end());
    EXPECT_TRUE(std::is_sorted(tail.rbegin(), tail.rend())) << tail.front() << " .. " << tail.back();
    EXPECT_GT(tail.front(), tail.back());
    for (size_t i = 1; i < tail.size(); ++i)
        EXPECT_GE(tail[i - 1] - tail[i], 900) << "one picture per group (1 s)";
}

TEST_P(PlaybackPlayer, EndsOfTheRecordingAndARefusedSession)
{
    // A record that ends 2 s after its start: end of stream after the last
    // picture (the first generation fetches whole days instead).
    if (GetParam().type != 102) {
        const int64_t start = s_t0 + 20000;
        IQMediaPlayer* player = Open(Record(1, start, start + 2000));
        ASSERT_NE(player, nullptr);
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Play(0), 0);
        int64_t end = 0;
        EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_END_OF_STREAM, 0, &end); }, 30000));
        const auto all = m_sink.PicturesFrom(0);
        ASSERT_FALSE(all.empty());
        EXPECT_LE(all.back(), start + 2000);
        EXPECT_GE(end, start);
        TearDown();
    }
    // Reaching the present ("open later"): end of stream once the queue ran dry.
    m_sink.events.clear();
    m_sink.pictures.clear();
    {
        const int64_t start = NowMs() - 3000;
        IQMediaPlayer* player = Open(Record(2, start));
        ASSERT_NE(player, nullptr);
        player->EnableTimeControl(false, 0);
        ASSERT_EQ(player->Play(0), 0);
        int64_t end = 0;
        EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_END_OF_STREAM, 0, &end); }, 30000));
        EXPECT_GE(end, start - 1000);
        EXPECT_GT(m_sink.PictureCount(), 0u);
        TearDown();
    }
    // The server refuses the session as unauthenticated (its own code): a
    // playback error with the engine's code, no picture.
    m_sink.events.clear();
    m_sink.pictures.clear();
    for (const char* cmd : {"open2", "open"})
        s_sim->control("POST", "/faults",
                       std::string(R"({"kind":"return_code","code":-1828651002,"count":-1,"cmd":")") + cmd + "\"}");
    // A first-generation server refuses the credentials by HTTP status.
    PlaybackMediaSourceInfo refused = Record(1, s_t0 + 20000);
    if (GetParam().type == 102)
        std::strcpy(refused.credentials, "admin:wrong");
    IQMediaPlayer* player = Open(refused);
    ASSERT_NE(player, nullptr);
    const ZRESULT played = player->Play(0);
    int64_t code = 0;
    if (played == 0)
        EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_STREAM_STATUS_CHANGED, 0, &code); }, 30000));
    else
        code = played;
    EXPECT_EQ(static_cast<uint32_t>(code), 0xD1040400u);
    EXPECT_EQ(m_sink.PictureCount(), 0u);
}

TEST_P(PlaybackPlayer, FailoverPlaybackTakesTheSparePeriodFromTheSpare)
{
    if (GetParam().type == 102)
        GTEST_SKIP() << "the same player object as MediaPlayer2";
    if (!GetParam().failover) {
        // The first player object plays no automatic playback.
        ASSERT_EQ(s_create(GetParam().clsid, &IQMediaPlayer::kIid, reinterpret_cast<void**>(&m_player)), 0);
        EXPECT_FALSE(m_player->IsMediaSourceTypeSupported(231));
        EXPECT_FALSE(m_player->IsMediaSourceTypeSupported(331));
        return;
    }
    // The spare kept camera 1 from t0 + 20 s to t0 + 25 s; it is reached over TLS.
    s_sim->control("POST", "/failover-history",
                   R"({"server": "center1", "history": [{"spare_server_mode": "orvpro", "spare_server_ipaddr": "127.0.0.1",)"
                   R"( "spare_server_port": )" + std::to_string(s_sim->httpsPort("sp1")) +
                       R"(, "spare_autonomy_id": "auto-sp1", "start_time": )" + std::to_string(s_t0 / 1000 + 20) +
                       R"(, "end_time": )" + std::to_string(s_t0 / 1000 + 25) + "}]}");
    ::setenv("SSL_CERT_FILE", s_sim->caFile().c_str(), 1);
    s_sim->control("DELETE", "/playback-log");

    CenterPlaybackMediaSourceInfo r{};
    ASSERT_TRUE(CenterRecord(s_t0 + 17000, &r));
    ASSERT_EQ(s_create(GetParam().clsid, &IQMediaPlayer::kIid, reinterpret_cast<void**>(&m_player)), 0);
    ASSERT_EQ(m_player->SetEvent(static_cast<IQMediaEvent*>(&m_sink)), 0);
    ASSERT_EQ(m_player->SetStreamSink(static_cast<IQMediaEvent*>(&m_sink)), 0);
    EXPECT_TRUE(m_player->IsMediaSourceTypeSupported(231));
    // The automatic-playback record is the longer one.
    EXPECT_NE(m_player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&r), sizeof r - 1), 0);
    ASSERT_EQ(m_player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&r), sizeof r), 0);
    m_player->EnableTimeControl(false, 0);
    ASSERT_EQ(m_player->Play(0), 0);

    // Pictures from the server up to a second before the spare's period, the
    // spare's five seconds, then the server again, in order.
    ASSERT_TRUE(WaitFor([&] {
        const auto p = m_sink.PicturesFrom(0);
        return !p.empty() && p.back() > s_t0 + 27000;
    }, 60000)) << m_sink.PictureCount();
    const auto pictures = m_sink.PicturesFrom(0);
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_TRUE(Ascending(pictures));
    EXPECT_GE(pictures.front(), s_t0 + 16000);
    const auto within = [&](int64_t from, int64_t to) {
        return std::count_if(pictures.begin(), pictures.end(), [&](int64_t t) { return t >= from && t < to; });
    };
    EXPECT_GT(within(s_t0 + 20000, s_t0 + 25000), 100);
    EXPECT_EQ(within(s_t0 + 19000, s_t0 + 20000), 0);
    EXPECT_GT(within(s_t0 + 26000, s_t0 + 27000), 0);
    const std::string log = s_sim->control("GET", "/playback-log");
    EXPECT_NE(log.find("\"sp1\""), std::string::npos);
    EXPECT_LT(log.find("\"nvr1\""), log.find("\"sp1\""));
    EXPECT_EQ(log.find("\"open2\"") != std::string::npos, !GetParam().firstLayoutGops) << log;

    // A seek before what is queued fetches again from there (through the
    // Center, which names the server again).
    const size_t events = m_sink.EventCount();
    const size_t from = m_sink.PictureCount();
    ASSERT_EQ(m_player->Seek(s_t0 + 12000, 0), 0);
    int64_t ready = 0;
    EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_READY_TO_PLAY, events, &ready); }, 30000));
    EXPECT_EQ(ready, s_t0 + 12000);
    ASSERT_TRUE(WaitFor([&] { return m_sink.PictureCount() >= from + 50; }, 30000));
    const auto after = m_sink.PicturesFrom(from);
    const std::vector<int64_t> tail(after.end() - 10, after.end());
    EXPECT_TRUE(Ascending(tail));
    EXPECT_GE(tail.front(), s_t0 + 12000 - 40);
    EXPECT_LT(tail.front(), s_t0 + 20000);
}

// The end of the recording is reached just as a seek is made: the Center
// thread reports the end of stream once its session is closed, and the
// server holds the close answer, so the report of the old fetch arrives
// while the decoder stops that fetch for the seek. It belongs to the stopped
// fetch and must not hold off the new one (which would wait 30 s).
TEST_P(PlaybackPlayer, EndOfStreamOfAFetchStoppedForASeekIsDropped)
{
    if (!GetParam().failover || GetParam().type == 102)
        GTEST_SKIP() << "automatic playback through a Center only";
    s_sim->control("POST", "/failover-history", R"({"server": "center1", "history": []})");
    const std::string held = s_sim->control(
        "POST", "/faults", R"({"kind":"slow","cmd":"close","server":"nvr1","delay":3,"count":1})");
    ASSERT_NE(held.find("\"id\""), std::string::npos) << held;
    CenterPlaybackMediaSourceInfo r{};
    ASSERT_TRUE(CenterRecord(s_t0 + 57000, &r));
    ASSERT_EQ(s_create(GetParam().clsid, &IQMediaPlayer::kIid, reinterpret_cast<void**>(&m_player)), 0);
    ASSERT_EQ(m_player->SetEvent(static_cast<IQMediaEvent*>(&m_sink)), 0);
    ASSERT_EQ(m_player->SetStreamSink(static_cast<IQMediaEvent*>(&m_sink)), 0);
    ASSERT_EQ(m_player->SetMediaSourceInfo(reinterpret_cast<const MediaSourceInfo*>(&r), sizeof r), 0);
    m_player->EnableTimeControl(false, 0);
    ASSERT_EQ(m_player->Play(0), 0);

    // The span's end (60 s) came and the server now holds the session's close.
    ASSERT_TRUE(WaitFor([&] { return s_sim->control("GET", "/faults").find("\"slow\"") == std::string::npos; },
                        30000));
    const size_t events = m_sink.EventCount();
    const size_t from = m_sink.PictureCount();
    ASSERT_EQ(m_player->Seek(s_t0 + 50000, 0), 0);
    int64_t ready = 0;
    EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_READY_TO_PLAY, events, &ready); }, 15000));
    EXPECT_EQ(ready, s_t0 + 50000);
    // The old fetch's end ended nothing.
    EXPECT_GE(m_sink.EventIndex(MEDIA_EVENT_END_OF_STREAM, events),
              m_sink.EventIndex(MEDIA_EVENT_READY_TO_PLAY, events));
    // Pictures from the seek position follow.
    const auto fromSeek = [&] {
        const auto after = m_sink.PicturesFrom(from);
        return std::count_if(after.begin(), after.end(),
                             [&](int64_t t) { return t >= s_t0 + 50000 - 40 && t < s_t0 + 57000; });
    };
    EXPECT_TRUE(WaitFor([&] { return fromSeek() >= 25; }, 15000)) << fromSeek();
}

// A first-generation session's own rules: an end of stream holds further
// fetches for a minute (the other players look again after 3 s or 30 s), a
// seek still fetches at once, and backward play ends with the first queued
// time.
TEST_P(PlaybackPlayer, SessionPlayerHoldsOffAfterAnEndAndEndsBackwardAtTheFirstTime)
{
    if (GetParam().type != 102)
        GTEST_SKIP() << "the first generation's session player only";
    const auto opens = [] {
        const std::string log = s_sim->control("GET", "/playback-log");
        size_t n = 0;
        for (size_t at = log.find("\"open\""); at != std::string::npos; at = log.find("\"open\"", at + 1))
            ++n;
        return n;
    };
    s_sim->control("DELETE", "/playback-log");
    IQMediaPlayer* player = Open(Record(2, NowMs() - 4000));
    ASSERT_NE(player, nullptr);
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_END_OF_STREAM, 0); }, 30000));
    const size_t before = opens();
    EXPECT_GE(before, 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(opens(), before) << "no fetch during the hold-off";
    // A seek is tested against the queue first and fetches at once.
    const size_t events = m_sink.EventCount();
    ASSERT_EQ(player->Seek(NowMs() - 60000, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_READY_TO_PLAY, events); }, 10000));
    EXPECT_GT(opens(), before);
    TearDown();

    // Backward from 3 s into camera 1's first span down to its start.
    m_sink.events.clear();
    m_sink.pictures.clear();
    player = Open(Record(1, s_t0 + 3000));
    ASSERT_NE(player, nullptr);
    player->EnableTimeControl(false, 0);
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_EQ(player->SetDirection(1, 0), 0);
    int64_t end = 0;
    ASSERT_TRUE(WaitFor([&] { return m_sink.FindEvent(MEDIA_EVENT_END_OF_STREAM, 0, &end); }, 30000));
    EXPECT_GE(end, s_t0);
    EXPECT_LT(end, s_t0 + 1000) << "the first queued time, not the last";
}

// A GOP whose audio record gives a sample rate or channel count of 0 still
// plays on both GOP layouts' decoder threads: its sounds (handed on
// undecoded) last nothing instead of dividing by zero. A sample size of 0
// means 16 bits in a GOP's audio record, so those sounds last as long as the
// same sounds of a whole record.
TEST_P(PlaybackPlayer, AnAudioRecordWithAZeroFieldLastsNothing)
{
    struct Case {
        int32_t channel;
        const char* field;
        bool lasts;
    };
    // Sound times and lengths of camera 1, in the order they came. A
    // first-generation server's sound takes the time of the video frame
    // before it, and with B-frames (decode order) two sounds may share one:
    // the runs are compared sound by sound, not by time.
    std::vector<std::pair<int64_t, int64_t>> whole;
    for (const Case& c :
         {Case{1, "none", true}, Case{3, "rate", false}, Case{4, "channels", false}, Case{5, "bits", true}}) {
        SCOPED_TRACE(c.field);
        const size_t from = m_sink.SoundRanges().size();
        IQMediaPlayer* player = Open(Record(c.channel, s_t0 + 10000));
        ASSERT_NE(player, nullptr);
        IQPropertyStore* props = nullptr;
        ASSERT_EQ(player->QueryInterface(&IQPropertyStore::kIid, reinterpret_cast<void**>(&props)), 0);
        const uint8_t on = 1;
        EXPECT_EQ(props->SetValue(MP_PROP_SUPPRESS_AUDIO_DECODE, &on, 1), 0);
        props->Release();
        ASSERT_EQ(player->Play(0), 0);
        EXPECT_TRUE(WaitFor([&] { return m_sink.SoundRanges().size() >= from + 20; }, 30000))
            << m_sink.SoundRanges().size() - from << " sounds";
        player->Stop();
        EXPECT_EQ(player->Release(), 0u);
        m_player = nullptr;
        const auto ranges = m_sink.SoundRanges();
        ASSERT_GE(ranges.size(), from + 20);
        size_t compared = 0;
        for (size_t k = from; k < ranges.size(); ++k) {
            const auto [begin, end] = ranges[k];
            if (!c.lasts) {
                EXPECT_EQ(end, begin) << k;
            } else if (c.channel == 1) {
                EXPECT_GT(end, begin) << k;
                whole.emplace_back(begin, end - begin);
            } else if (k - from < whole.size() && whole[k - from].first == begin) {
                EXPECT_EQ(end - begin, whole[k - from].second) << k;
                ++compared;
            }
        }
        if (c.lasts && c.channel != 1) {
            EXPECT_GT(compared, 10u);
        }
    }
}

// A host that stops the player from its end-of-stream event, on the engine's
// decoder thread: Stop returns there at once (it cannot wait for the thread
// it runs on), nothing arrives afterwards, and the player plays again.
TEST_P(PlaybackPlayer, StopFromTheEndOfStreamEvent)
{
    if (GetParam().type == 102)
        GTEST_SKIP() << "the session player fetches whole days: no end within the record";
    const int64_t start = s_t0 + 30000;
    IQMediaPlayer* player = Open(Record(1, start, start + 2000));
    ASSERT_NE(player, nullptr);
    player->EnableTimeControl(false, 0);
    std::atomic<int> ends{0};
    std::atomic<int32_t> stopped{1};
    m_sink.SetHook([&](uint32_t id) {
        if (id == MEDIA_EVENT_END_OF_STREAM && ends.fetch_add(1) == 0)
            stopped = player->Stop();
    });
    ASSERT_EQ(player->Play(0), 0);
    ASSERT_TRUE(WaitFor([&] { return stopped.load() != 1; }, 30000)) << "no end of stream";
    m_sink.SetHook(nullptr);
    EXPECT_EQ(stopped.load(), 0);
    EXPECT_EQ(ends.load(), 1);
    const size_t shown = m_sink.PictureCount();
    EXPECT_GT(shown, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(m_sink.PictureCount(), shown);

    ASSERT_EQ(player->Play(0), 0);
    EXPECT_EQ(Pictures(shown, 1).size(), 1u);
}

TEST_P(PlaybackPlayer, CreatePlayStopRepeatedly)
{
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        IQMediaPlayer* player = Open(Record(1 + i % 2, s_t0 + 5000 + i * 3000));
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->Play(0), 0);
        if (i % 2)
            Pictures(0, 1);
        TearDown();
        m_sink.pictures.clear();
        m_sink.events.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(PlayerObjects, PlaybackPlayer,
                         ::testing::Values(Generation{"MediaPlayer3", &CLSID_MediaPlayer3, false, true, true},
                                           Generation{"MediaPlayer2", &CLSID_MediaPlayer2, true, true, true},
                                           Generation{"MediaPlayer", &CLSID_MediaPlayer, true, false, false},
                                           Generation{"MediaPlayer2Session", &CLSID_MediaPlayer2, true, true, true,
                                                      102}),
                         [](const ::testing::TestParamInfo<Generation>& info) { return info.param.name; });
