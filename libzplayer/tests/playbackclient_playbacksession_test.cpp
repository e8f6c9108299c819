// The playback session against the simulator's playback CGI: one event per
// call in call order, the session id kept between open and close, requests
// that need no exchange, and the records it accepts.
#include "live_test_support.h"
#include "playback_test_support.h"

#include "playbackclient/playbacksession.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Event {
    std::string name;
    zplay::SessionRequestResult result;
    std::string session; // GetSession inside the event
};

class Recorder : public zplay::IPlaybackSessionEvent {
public:
    void Add(zplay::IPlaybackSession* s, const char* name, const zplay::SessionRequestResult& r)
    {
        std::lock_guard lock(m);
        events.push_back({name, r, s->GetSession()});
        cv.notify_all();
    }
    // Waits for n events in all.
    std::vector<Event> Wait(size_t n)
    {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return events.size() >= n; });
        return events;
    }
    void OnOpenWithDirection(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r, bool, uint32_t) override
    {
        Add(s, "open_dir", r);
    }
    void OnOpen(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r) override { Add(s, "open", r); }
    void OnOpen2WithDirection(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r, bool backward,
                              uint32_t mode) override
    {
        Add(s, backward || mode ? "open2_back" : "open2", r);
    }
    void OnClose(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r) override { Add(s, "close", r); }
    void OnPlay(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r) override { Add(s, "play", r); }
    void OnPause(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r) override { Add(s, "pause", r); }
    void OnKeepAlive(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r) override
    {
        Add(s, "keep_alive", r);
    }
    void OnTimeControl(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r, bool) override
    {
        Add(s, "time_control", r);
    }
    void OnSetSpeed(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r, uint32_t) override
    {
        Add(s, "speed", r);
    }
    void OnSeek(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r, int64_t) override
    {
        Add(s, "seek", r);
    }
    void OnForward(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r) override { Add(s, "ff", r); }
    void OnBackward(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r) override { Add(s, "rew", r); }
    void OnSetFrameMode(zplay::IPlaybackSession* s, const zplay::SessionRequestResult& r, uint32_t) override
    {
        Add(s, "frame_mode", r);
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<Event> events;
};

std::vector<std::string> Names(const std::vector<Event>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.name);
    return out;
}

class PlaybackSession : public orvsim::SimulatorTest {
protected:
    static void SetUpTestSuite()
    {
        enginetest::WriteEngineConfig("pbsession_cfg_", "");
        SimulatorTest::SetUpTestSuite();
        s_sid = livetest::Login(sim().httpPort());
    }

    zplayer::PlaybackMediaSourceInfo Record() const
    {
        return playbacktest::PlaybackRecord(s_sid, static_cast<uint16_t>(sim().httpPort()), 1704164645000);
    }

    std::shared_ptr<zplay::IPlaybackSession> Session(Recorder& rec, const zplayer::PlaybackMediaSourceInfo* record)
    {
        auto s = zplay::CPlaybackSessionEx::Create(7, m_io.io);
        if (record) {
            EXPECT_EQ(s->SetMediaSource(record, sizeof *record), 0);
        }
        s->SetEvent(&rec);
        s->SetTimeout(10000);
        return s;
    }

    // The commands the simulator received since the last call.
    std::vector<std::string> Commands()
    {
        const auto out = playbacktest::PlaybackCommands(sim().control("GET", "/playback-log"));
        sim().control("DELETE", "/playback-log");
        return out;
    }

    static std::string s_sid;
    enginetest::IoThread m_io;
};
std::string PlaybackSession::s_sid;

constexpr int32_t kNotOpen = static_cast<int32_t>(0xD100FFFFu);

} // namespace

TEST_F(PlaybackSession, CallsRunInOrderAndACloseAnswersWhatWaitedBehindIt)
{
    Commands();
    Recorder rec;
    const auto record = Record();
    auto s = Session(rec, &record);
    s->Open2WithDirection(false, 0);
    s->Play();
    s->Seek(record.beginTime + 5000);
    s->Close();
    s->Pause(); // queued behind the close: not sent, answered after it
    auto events = rec.Wait(5);
    ASSERT_EQ(Names(events), (std::vector<std::string>{"open2", "play", "seek", "close", "pause"}));
    EXPECT_EQ(events[0].result.result, 0);
    EXPECT_FALSE(events[0].session.empty()); // the new id inside the open's event
    EXPECT_EQ(events[1].result.result, 0);
    EXPECT_EQ(events[2].result.result, 0);
    EXPECT_EQ(events[3].result.result, 0);
    EXPECT_EQ(events[4].result.result, kNotOpen);
    EXPECT_EQ(s->GetSession(), "");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"open2", "play", "seek", "close"}));

    // A second open while a session is held completes at once with 1.
    Recorder again;
    auto t = Session(again, &record);
    t->Open();
    t->OpenWithDirection(true, 1);
    t->Forward();
    t->Backward();
    t->SetSpeed(4);
    t->SetFrameMode(1);
    t->TimeControl(false);
    t->KeepAlive();
    t->Close();
    events = again.Wait(9);
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[1].name, "open_dir");
    EXPECT_EQ(events[1].result.result, 1);
    EXPECT_EQ(events[1].result.statusCode, 200);
    EXPECT_EQ(events[1].result.errorCode, 0);
    EXPECT_EQ(events[1].session, events[0].session);
    for (size_t i = 2; i < events.size(); ++i)
        EXPECT_EQ(events[i].result.result, 0) << events[i].name;
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"open", "ff", "rew", "speed", "key_only", "timecontrol", "live", "close"}));
}

TEST_F(PlaybackSession, WithoutASessionNothingIsSent)
{
    Commands();
    Recorder rec;
    auto record = Record();
    record.streamId = 9; // the server refuses the open: -3
    auto s = Session(rec, &record);
    s->Play();
    s->Close();
    ASSERT_EQ(rec.Wait(2).size(), 2u); // a close drops what waits behind it
    s->Open();
    s->Play();
    EXPECT_EQ(s->Seek(INT64_MAX), static_cast<int32_t>(0xD1000003u)); // nothing queued
    const auto events = rec.Wait(4);
    ASSERT_EQ(Names(events), (std::vector<std::string>{"play", "close", "open", "play"}));
    EXPECT_EQ(events[0].result.result, kNotOpen);
    EXPECT_EQ(events[0].result.statusCode, -1);
    EXPECT_EQ(events[0].result.errorCode, -1);
    EXPECT_EQ(events[1].result.result, 1);
    EXPECT_EQ(events[2].result.result, static_cast<int32_t>(0xD104010Au));
    EXPECT_EQ(events[2].result.errorCode, -3);
    EXPECT_EQ(events[2].session, "");
    EXPECT_EQ(events[3].result.result, kNotOpen);
    EXPECT_EQ(Commands(), std::vector<std::string>{"open"});

    // A zeroed record: the open is refused before anything is sent.
    Recorder zero;
    auto z = Session(zero, nullptr);
    z->Open();
    const auto zeroEvents = zero.Wait(1);
    ASSERT_EQ(zeroEvents.size(), 1u);
    EXPECT_EQ(zeroEvents[0].result.result, static_cast<int32_t>(0xD1000003u));
}

TEST_F(PlaybackSession, RecordsItAccepts)
{
    auto s = zplay::CPlaybackSessionEx::Create(7, m_io.io);
    const auto record = Record();
    EXPECT_EQ(s->SetMediaSource(nullptr, 0), static_cast<int32_t>(0xD1000005u));
    EXPECT_EQ(s->SetMediaSource(&record, 2000), static_cast<int32_t>(0xD1000003u));
    auto other = record;
    other.type = 103;
    EXPECT_EQ(s->SetMediaSource(&other, sizeof other), static_cast<int32_t>(0xD100000Au));
    // A Center failover record is held as the recording server's own.
    zplayer::CenterPlaybackMediaSourceInfo center{};
    std::memcpy(&center, &record, sizeof record);
    center.type = 231;
    EXPECT_EQ(s->SetMediaSource(&center, sizeof center - 1), static_cast<int32_t>(0xD1000003u));
    EXPECT_EQ(s->SetMediaSource(&center, sizeof center), 0);
    Recorder rec;
    s->SetEvent(&rec);
    s->Open();
    auto events = rec.Wait(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result.result, 0); // went to the 202 path
    // Without a sink the events go nowhere.
    s->SetEvent(nullptr);
    s->Close();
    ASSERT_TRUE(livetest::WaitFor([&] { return s->GetSession().empty(); }, 10000));
    Recorder after;
    s->SetEvent(&after);
    s->Play();
    events = after.Wait(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "play");
    std::lock_guard lock(rec.m);
    EXPECT_EQ(Names(rec.events), std::vector<std::string>{"open"});
}
