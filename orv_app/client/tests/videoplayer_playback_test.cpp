// Playback control of the player on the real engine: a recording is stood in
// for by a local file made with the ffmpeg program (H.264 with B-frames, a
// key frame every 25 frames, 10 s at 25 fps), which the engine plays through
// its standard-file player. The player's own rules (rights, seek, rate,
// steps, direction, the schedule time-out) run unchanged; only the source
// record it hands over names the file.
//
// The file player reports no "ready to play" (a recording server's stream
// does), so where the player waits for it the test answers through the
// player's own slot once the new source has shown its first video format.
#include "appstate/globaldata.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltsynccontroller.h"

#include "clienttestsupport.h"
#include "videoplayer_testengine.h"

#include <zplayer/mediasourceinfo.h>
#include <zplayer/playerinterfaces.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

namespace {

using videotest::Engine;
using videotest::TestDirectory;

// Made once per build tree with `ffmpeg -v error -y <args> <file>`.
std::string mediaFile(const std::string& name, const std::string& args)
{
    const std::filesystem::path dir =
        std::filesystem::path(orvtest::requiredEnv("ORV_BINARY_DIR")) / "test-media" / "videoplayer";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / name;
    if (!std::filesystem::exists(file)) {
        const std::filesystem::path partial = dir / ("part" + std::to_string(::getpid()) + "_" + name);
        const std::string command = "ffmpeg -v error -y " + args + " '" + partial.string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
        std::filesystem::rename(partial, file);
    }
    return file.string();
}

// A player whose recording (and live stream) is a local file.
class FilePlayer : public ZoltPlayerWenCodec {
public:
    explicit FilePlayer(std::string path) : m_path(std::move(path)) {}
    using ZoltPlayerWenCodec::enginePlayer;
    using ZoltPlayer::setChannelName;
    std::atomic<int> playbackSources{0}; // playback source records handed over
    std::atomic<int> liveSources{0};     // live source records handed over

    // A recording server starts the stream at the record's begin time; a
    // file record has no such field, so the engine is sent there once it
    // plays the new source.
    bool play() override
    {
        const bool played = ZoltPlayerWenCodec::play();
        if (played && m_startAt > 0 && enginePlayer() && playState() == Playing)
            enginePlayer()->Seek(std::exchange(m_startAt, 0), 0);
        return played;
    }

protected:
    bool fillPlaybackSource(zplayer::PlaybackMediaSourceInfo* record) override
    {
        // The rules of the playback record still run (and may refuse).
        if (!ZoltPlayerWenCodec::fillPlaybackSource(record))
            return false;
        m_startAt = record->beginTime;
        ++playbackSources;
        writeFile(record);
        return true;
    }
    bool fillLiveSource(zplayer::LiveMediaSourceInfo* record) override
    {
        if (!ZoltPlayerWenCodec::fillLiveSource(record))
            return false;
        ++liveSources;
        writeFile(record);
        return true;
    }

private:
    template <typename Record> void writeFile(Record* record)
    {
        static_assert(sizeof(Record) >= sizeof(zplayer::FileMediaSourceInfo));
        auto* file = reinterpret_cast<zplayer::FileMediaSourceInfo*>(record);
        std::memset(file, 0, sizeof *file);
        file->type = zplayer::MEDIA_SOURCE_STD_FILE;
        std::strncpy(file->path, m_path.c_str(), sizeof file->path - 1);
    }
    std::string m_path;
    qint64 m_startAt = 0;
};

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_engine = new Engine;
        s_directory = new TestDirectory;
        s_directory->record.serverType = 0;
        s_directory->record.host = "127.0.0.1";
        s_directory->record.port = 9;
        s_directory->record.sid = "file-session";
        s_directory->record.webPrefix = "orvpro";
        PlayerDirectory::setCurrent(s_directory);
        s_file = mediaFile("bframes_10s.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 10 -c:v libx264 "
                                              "-preset ultrafast -bf 2 -g 25 -keyint_min 25 -sc_threshold 0 "
                                              "-pix_fmt yuv420p");
    }
    static void TearDownTestSuite()
    {
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        PlayerDirectory::setCurrent(nullptr);
        delete s_engine;
        delete s_directory;
        s_engine = nullptr;
        s_directory = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(s_file.empty()) << "ffmpeg could not make the test file";
        s_directory->liveRight = true;
        s_directory->playbackRight = true;
    }
    void TearDown() override
    {
        EXPECT_TRUE(orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000));
    }
    // A playback player of the file from its start, buffering until the
    // file's first video format has arrived, then released from buffering.
    std::unique_ptr<FilePlayer> openPlayback()
    {
        auto player = std::make_unique<FilePlayer>(s_file);
        player->setProperty("channelID", QStringLiteral("1"));
        player->setAccessright(true);
        player->setStreamMode(ZoltPlayer::Playback);
        player->setStartTimeMs(0);
        player->create();
        EXPECT_TRUE(player->running());
        EXPECT_TRUE(player->isBuffering());
        EXPECT_TRUE(player->isSeeking());
        readyWhenShown(player.get());
        return player;
    }
    static void readyWhenShown(FilePlayer* player)
    {
        EXPECT_TRUE(orvtest::waitFor([&] { return !player->isPlaybackPendingFirstFrame(); }, 10000));
        player->stopBuffering();
    }
    // Seeks to `target`; once the re-opened source plays (a state change to
    // Playing after the call), the stream is ready.
    static void seekAndWait(FilePlayer* player, qint64 target)
    {
        QSignalSpy states(player, &ZoltPlayer::playStateChanged);
        EXPECT_TRUE(player->seek(target));
        EXPECT_TRUE(player->isSeeking());
        EXPECT_TRUE(player->isBuffering());
        EXPECT_EQ(player->startTimeMs(), target);
        EXPECT_TRUE(
            orvtest::waitFor([&] { return states.count() > 0 && player->playState() == ZoltPlayer::Playing; }, 10000));
        player->stopBuffering();
    }
    // The player's frame time once it has moved past `after`.
    static qint64 timeAfter(FilePlayer* player, qint64 after, int ms = 5000)
    {
        orvtest::waitFor([&] { return player->getTimestamp() > after; }, ms);
        return player->getTimestamp();
    }
    // The frame time stays put for `ms`.
    static bool standsStill(FilePlayer* player, int ms)
    {
        orvtest::pump(300); // a frame already on its way
        const qint64 at = player->getTimestamp();
        orvtest::pump(ms);
        return player->getTimestamp() == at;
    }
    static void close(std::unique_ptr<FilePlayer> player)
    {
        player->release();
        player.reset();
    }

    static Engine* s_engine;
    static TestDirectory* s_directory;
    static std::string s_file;
};

Engine* PlaybackTest::s_engine = nullptr;
TestDirectory* PlaybackTest::s_directory = nullptr;
std::string PlaybackTest::s_file;

} // namespace

TEST_F(PlaybackTest, PlaysPausesStepsAndChangesRate)
{
    std::unique_ptr<FilePlayer> player = openPlayback();
    EXPECT_EQ(player->playState(), ZoltPlayer::Playing);
    // Frames come in order and the seek to the start ends with the first.
    const qint64 first = timeAfter(player.get(), 0);
    EXPECT_GT(first, 0);
    EXPECT_FALSE(player->isSeeking());
    EXPECT_GT(timeAfter(player.get(), 1500), 1500);

    // Paused: the picture stands; a second pause changes nothing.
    EXPECT_TRUE(player->pause());
    EXPECT_EQ(player->playState(), ZoltPlayer::Paused);
    EXPECT_TRUE(standsStill(player.get(), 500));
    EXPECT_TRUE(player->pause());

    // One frame forward; a step back turns the direction (what the file
    // player shows for it is its own affair).
    const qint64 paused = player->getTimestamp();
    EXPECT_TRUE(player->nextFrame());
    const qint64 stepped = timeAfter(player.get(), paused, 3000);
    EXPECT_GT(stepped, paused);
    EXPECT_TRUE(standsStill(player.get(), 300));
    EXPECT_TRUE(player->prevFrame());
    EXPECT_EQ(player->direction(), ZoltPlayer::PD_BACKWARD);
    EXPECT_EQ(player->playState(), ZoltPlayer::Paused);
    EXPECT_TRUE(player->nextFrame());
    EXPECT_EQ(player->direction(), ZoltPlayer::PD_FORWARD);

    // Twice the speed: twice the recording time per second of play.
    const struct {
        double speed;
        bool result;
        bool keyFramesOnly;
    } rates[] = {{2.0, true, false}, {2.005, true, false}, {16.0, true, true}, {2.0, true, false}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.speed);
        EXPECT_EQ(player->setTargetSpeed(r.speed), r.result);
        EXPECT_EQ(player->isKeyFrameOnly(), r.keyFramesOnly);
    }
    EXPECT_DOUBLE_EQ(player->getTargetSpeed(), 2.0);
    EXPECT_DOUBLE_EQ(player->getIdealSpeed(), 2.0);
    EXPECT_TRUE(player->play());
    const qint64 from = timeAfter(player.get(), player->getTimestamp());
    QElapsedTimer clock;
    clock.start();
    orvtest::pump(1500);
    const qint64 advanced = player->getTimestamp() - from;
    EXPECT_GT(double(advanced) / double(clock.elapsed()), 1.5) << advanced << " ms in " << clock.elapsed();

    // Stopped: the shown state is cleared.
    EXPECT_TRUE(player->stop());
    EXPECT_EQ(player->playState(), ZoltPlayer::Stop);
    EXPECT_EQ(player->videoType(), QStringLiteral("--"));
    EXPECT_EQ(player->getTimestamp(), 0);
    close(std::move(player));
}

TEST_F(PlaybackTest, SeeksEndAtTheirTargetAndKeepThePausedState)
{
    std::unique_ptr<FilePlayer> player = openPlayback();
    timeAfter(player.get(), 0);
    QSignalSpy seeking(player.get(), &ZoltPlayer::isSeekingChanged);

    // Forward: the new source plays from the target.
    seekAndWait(player.get(), 6000);
    EXPECT_FALSE(player->isBuffering());
    EXPECT_TRUE(orvtest::waitFor([&] { return player->getTimestamp() >= 6000; }, 5000)) << player->getTimestamp();
    EXPECT_LT(player->getTimestamp(), 8000);
    EXPECT_FALSE(player->isSeeking());
    EXPECT_EQ(player->playState(), ZoltPlayer::Playing);

    // Paused before the seek: paused again once the new place is ready.
    EXPECT_TRUE(player->pause());
    seekAndWait(player.get(), 2000);
    EXPECT_EQ(player->playState(), ZoltPlayer::Paused);
    // The one picture at the new place ends the seek; however late it comes
    // on a loaded machine, nothing moves after it.
    EXPECT_TRUE(orvtest::waitFor([&] { return !player->isSeeking(); }, 5000)) << player->getTimestamp();
    EXPECT_GE(player->getTimestamp(), 2000);
    EXPECT_TRUE(standsStill(player.get(), 500));
    EXPECT_GE(seeking.count(), 4); // on and off for each seek
    close(std::move(player));
}

// A synchronised member that lags slows the group to its pace on the group
// clock, catches up in tenths while it has a lead, and 4 s after a lag the
// group re-aligns on its slowest member; a lone player sets its own rate.
TEST_F(PlaybackTest, LagAndLeadReportsSteerTheEngineRate)
{
    ZoltSyncController group;
    std::unique_ptr<FilePlayer> player = openPlayback();
    timeAfter(player.get(), 500);
    player->setSyncController(&group);
    player->setIsSync(true);
    ASSERT_TRUE(player->isSync());
    ASSERT_NE(player->enginePlayer(), nullptr);
    const auto engineRate = [&] { return double(player->enginePlayer()->GetRate()); };

    const struct {
        bool lag;      // an over-speed report, else an under-speed one
        double delay, delayRate;
        double ideal;  // the player's ideal speed afterwards
    } steps[] = {
        {true, -300, -0.3, 0.7},  // 30 % behind: 70 % of the pace
        {false, 30, 0, 0.9},      // a lead of 25 ms or more: two tenths back
        {false, 12, 0, 1.0},      // then one, and never past the target
        {false, 40, 0, 1.0},      // at the target: nothing left to catch up
    };
    // The re-alignment is timed from the lag itself: on a loaded machine the
    // steps after it can take a good part of the 4 s.
    QElapsedTimer sinceLag;
    // The seek may begin and end between two looks at isSeeking: its start is
    // caught where the player announces it, with the time since the lag.
    std::atomic<qint64> seekStartedAfter{-1};
    ZoltPlayer* watched = player.get();
    const QMetaObject::Connection seekWatch = QObject::connect(
        watched, &ZoltPlayer::isSeekingChanged, watched,
        [&, watched] {
            if (watched->isSeeking() && seekStartedAfter.load() < 0)
                seekStartedAfter = sinceLag.elapsed();
        },
        Qt::DirectConnection);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.delay);
        if (s.lag) {
            sinceLag.start();
            player->onOverSpeed(s.delay, s.delayRate);
        } else {
            player->onUnderSpeed(s.delay);
        }
        EXPECT_NEAR(player->getIdealSpeed(), s.ideal, 1e-9);
        EXPECT_NEAR(group.syncSpeed(), s.ideal, 1e-9);
        EXPECT_NEAR(engineRate(), s.ideal, 1e-6);
    }
    EXPECT_DOUBLE_EQ(player->getTargetSpeed(), 1.0);

    // The lag's re-alignment: the group seeks to its slowest member's time.
    const qint64 before = player->getTimestamp();
    const qint64 lagToBefore = sinceLag.elapsed();
    ASSERT_TRUE(orvtest::waitFor([&] { return seekStartedAfter.load() >= 0; }, 8000));
    // A coarse timer may fire up to 5 % early, and Qt aligns it on the
    // whole millisecond below its due time first: 4000 ms - 200 ms - < 1 ms.
    EXPECT_GE(seekStartedAfter.load(), 3799) << "the re-alignment waits 4 s after the lag";
    // The player's own time, which has run on at most at the target pace
    // since `before` was read: no further than the time that passed until
    // the seek began (later on a loaded machine), with two seconds for a
    // picture shown late when `before` was read.
    EXPECT_GE(player->startTimeMs(), before);
    EXPECT_LE(player->startTimeMs(), before + (seekStartedAfter.load() - lagToBefore) + 2000);
    QObject::disconnect(seekWatch);
    close(std::move(player));

    // Alone: a lag of 60 % halves the player's own rate.
    player = openPlayback();
    timeAfter(player.get(), 500);
    player->onOverSpeed(-500, -0.6);
    EXPECT_NEAR(player->getIdealSpeed(), 0.5, 1e-9);
    EXPECT_NEAR(engineRate(), 0.5, 1e-6);
    close(std::move(player));
}

// A recording that ends before its first picture is sought again after 3 s
// and then 10 s; a third such end gives up, and the local timeline decides:
// no recording there asks for the server's timeline again, a recording there
// is a connection time-out. (The ends are the engine's event, handed to the
// player's slot as the event does: the file player cannot end a stream
// before its first picture.)
TEST_F(PlaybackTest, AnEndBeforeTheFirstPictureIsRetriedTwiceThenJudgedByTheTimeline)
{
    std::unique_ptr<FilePlayer> player = openPlayback();
    timeAfter(player.get(), 0);
    QSignalSpy ends(player.get(), &ZoltPlayer::endOfStream);
    QSignalSpy recheck(player.get(), &ZoltPlayerWenCodec::needRecheckRecordingFromServer);
    // Past the end of the file: no picture will come.
    constexpr qint64 kPastTheEnd = 60000;
    const int before = player->playbackSources; // every seek opens the source anew
    player->seek(kPastTheEnd);
    ASSERT_TRUE(player->isPlaybackPendingFirstFrame());
    ASSERT_TRUE(orvtest::waitFor([&] { return player->playbackSources > before; }, 5000));
    orvtest::pump(100);
    const int opened = player->playbackSources;
    const auto seeks = [&] { return player->playbackSources - opened; };

    QElapsedTimer clock;
    clock.start();
    player->handlePlaybackEos();
    ASSERT_TRUE(orvtest::waitFor([&] { return seeks() > 0; }, 6000));
    EXPECT_GE(clock.elapsed(), 2800); // a coarse timer, within 5 %
    EXPECT_EQ(player->startTimeMs(), kPastTheEnd);
    player->handlePlaybackEos(); // the second retry is due in 10 s
    orvtest::pump(200);
    EXPECT_EQ(seeks(), 1);
    player->handlePlaybackEos(); // and a third end gives up
    ASSERT_EQ(recheck.count(), 1);
    EXPECT_EQ(recheck.first().first().toLongLong(), kPastTheEnd);
    EXPECT_EQ(ends.count(), 0) << "no end of stream while the retries run";
    EXPECT_FALSE(player->isPlaybackPendingFirstFrame());
    EXPECT_FALSE(player->isBuffering());
    EXPECT_FALSE(player->isSeeking());
    EXPECT_EQ(player->playState(), ZoltPlayer::Stop);
    EXPECT_NE(player->connectState(), ZoltPlayer::Error);
    orvtest::pump(300);
    EXPECT_EQ(seeks(), 1) << "the retry still due was called off";

    // With the timeline showing a recording at the target the same end is a
    // time-out of the server.
    auto interval = std::make_shared<ArdunAgentData::LongResponseData::IntervalObj>();
    interval->start_time = 50000;
    interval->end_time = 70000;
    interval->type = 0;
    interval->stream_id = 0;
    auto timeline = std::make_shared<ArdunAgentData::LongResponseData::TimelineInfoObj>();
    timeline->hint = 0; // the answer to a timeline request
    timeline->interval_list.push_back(interval);
    s_directory->channel(QStringLiteral("1"))->applyTimelineInfo(timeline);
    ASSERT_TRUE(player->seek(kPastTheEnd));
    player->onPlaybackEosFailed();
    EXPECT_EQ(player->connectState(), ZoltPlayer::Error);
    EXPECT_EQ(player->errorReason(), ZoltPlayer::ErrorReasonConnectionTimeout);
    EXPECT_EQ(recheck.count(), 1);
    close(std::move(player));
}

// A seek elsewhere while such a retry is due calls the retry off: the
// player stays at the newly chosen time instead of going back.
TEST_F(PlaybackTest, ASeekElsewhereCallsOffADueEndRetry)
{
    std::unique_ptr<FilePlayer> player = openPlayback();
    timeAfter(player.get(), 0);
    constexpr qint64 kPastTheEnd = 60000;
    constexpr qint64 kFurther = 70000; // no picture there either
    int before = player->playbackSources;
    player->seek(kPastTheEnd);
    ASSERT_TRUE(orvtest::waitFor([&] { return player->playbackSources > before; }, 5000));
    orvtest::pump(100);
    player->handlePlaybackEos(); // a retry of kPastTheEnd is due in 3 s
    before = player->playbackSources;
    ASSERT_TRUE(player->seek(kFurther));
    ASSERT_TRUE(orvtest::waitFor([&] { return player->playbackSources > before; }, 5000));
    const int opened = player->playbackSources;
    orvtest::pump(3600);
    EXPECT_EQ(player->startTimeMs(), kFurther) << "the called-off retry went back";
    EXPECT_EQ(player->playbackSources, opened);
    close(std::move(player));
}

TEST_F(PlaybackTest, ASeekFromLiveSwitchesToPlayback)
{
    auto player = std::make_unique<FilePlayer>(s_file);
    player->setProperty("channelID", QStringLiteral("1"));
    player->setAccessright(true);
    player->create();
    EXPECT_TRUE(orvtest::waitFor([&] { return player->getTimestamp() > 500; }, 10000));
    // Another stream re-applies the live source: the stopped engine player
    // is started again (the file begins anew).
    const qint64 before = player->getTimestamp();
    player->setStreamId(1);
    EXPECT_TRUE(orvtest::waitFor([&] { return player->getTimestamp() < before; }, 10000));
    EXPECT_TRUE(orvtest::waitFor([&] { return player->getTimestamp() > 300; }, 10000)) << player->getTimestamp();
    QSignalSpy modes(player.get(), &ZoltPlayer::streamModeChanged);
    seekAndWait(player.get(), 4000);
    EXPECT_EQ(player->streamMode(), ZoltPlayer::Playback);
    EXPECT_EQ(modes.count(), 1); // switched once, by the seek alone
    EXPECT_EQ(player->connectState(), ZoltPlayer::Connecting);
    EXPECT_TRUE(player->isPlaybackPendingFirstFrame());
    EXPECT_TRUE(orvtest::waitFor([&] { return player->getTimestamp() >= 4000; }, 5000)) << player->getTimestamp();
    EXPECT_EQ(player->playState(), ZoltPlayer::Playing);
    // Back to live: forward again, and the playback time is kept.
    player->setDirection(ZoltPlayer::PD_BACKWARD);
    const qint64 last = player->getTimestamp();
    player->live();
    EXPECT_EQ(player->streamMode(), ZoltPlayer::Live);
    EXPECT_EQ(player->direction(), ZoltPlayer::PD_FORWARD);
    EXPECT_GE(player->finalPlaybackTimestamp(), last);
    close(std::move(player));
}

TEST_F(PlaybackTest, AModeSwitchClearsWhatIsShownAndRunsOnceMoreForAskedSwitches)
{
    std::unique_ptr<FilePlayer> player = openPlayback();
    timeAfter(player.get(), 500);
    player->setChannelName(QStringLiteral("Lobby"));
    ASSERT_NE(player->resolution(), QSize(0, 0));
    ASSERT_NE(player->videoType(), QStringLiteral("--"));
    ASSERT_GT(player->getTimestamp(), 0);
    const int lives = player->liveSources;
    orvtest::LogCapture log;
    QSignalSpy states(player.get(), &ZoltPlayer::playStateChanged);
    QSignalSpy sizes(player.get(), &ZoltPlayer::resolutionChanged);
    // Back to live: what the recording showed goes at once, before the
    // engine has stopped for the switch.
    player->live();
    EXPECT_EQ(player->resolution(), QSize(0, 0));
    EXPECT_EQ(player->videoType(), QStringLiteral("--"));
    EXPECT_FALSE(player->isSeeking());
    EXPECT_EQ(player->getTimestamp(), 0);
    EXPECT_TRUE(player->channelName().isEmpty());
    EXPECT_EQ(player->playState(), ZoltPlayer::Stop);
    EXPECT_GE(states.count(), 1);
    EXPECT_GE(sizes.count(), 1);
    // Two more switches asked while that one runs: one more run, not two, not none.
    EXPECT_EQ(player->updateSourceInfo(true), 0u);
    EXPECT_EQ(player->updateSourceInfo(true), 0u);
    EXPECT_EQ(log.count(QStringLiteral("mode switch in progress; queue another")), 2);
    EXPECT_TRUE(orvtest::waitFor([&] { return player->liveSources == lives + 2; }, 10000)) << player->liveSources;
    orvtest::pump(1500);
    EXPECT_EQ(player->liveSources, lives + 2);
    // The live source plays.
    EXPECT_TRUE(orvtest::waitFor([&] { return player->getTimestamp() > 300; }, 10000)) << player->getTimestamp();
    EXPECT_EQ(player->playState(), ZoltPlayer::Playing);
    EXPECT_EQ(player->streamMode(), ZoltPlayer::Live);
    close(std::move(player));
}

TEST_F(PlaybackTest, WithoutThePlaybackRightNothingMoves)
{
    std::unique_ptr<FilePlayer> player = openPlayback();
    timeAfter(player.get(), 0);
    s_directory->playbackRight = false;
    EXPECT_FALSE(player->seek(5000));
    EXPECT_FALSE(player->setTargetSpeed(4.0));
    EXPECT_FALSE(player->nextFrame());
    EXPECT_FALSE(player->prevFrame());
    EXPECT_FALSE(player->pause());
    EXPECT_FALSE(player->isSeeking());
    EXPECT_EQ(player->playState(), ZoltPlayer::Playing);
    // Nor may a live player switch to playback.
    s_directory->playbackRight = true;
    s_directory->liveRight = false;
    player->live();
    EXPECT_EQ(player->streamMode(), ZoltPlayer::Playback);
    close(std::move(player));
}

TEST(PlaybackRules, ScheduleTimeoutAndHeavyDecoding)
{
    const qint64 none = std::numeric_limits<qint64>::max();
    const struct {
        bool sync, keyOnly, backward, archive;
        qint64 timeout;
    } timeouts[] = {{true, true, true, false, none},
                    {false, true, true, false, 1000},
                    {false, true, false, false, 30000},
                    {false, false, true, true, 2000},
                    {false, false, false, false, 3000}};
    for (const auto& t : timeouts)
        EXPECT_EQ(ZoltPlayerWenCodec::playbackScheduleTimeout(t.sync, t.keyOnly, t.backward, t.archive), t.timeout)
            << t.sync << t.keyOnly << t.backward << t.archive;
    // An H.265 stream of 1080 lines is heavy for the decoder's negotiation
    // (1000) but not for the setting's reaction (1200).
    const struct {
        const char* codec;
        int height;
        double speed;
        bool negotiation, heavy;
    } loads[] = {{"H.265", 1080, 1, false, false}, {"H.265", 1080, 1, true, true},  {"H.264", 1999, 1, true, false},
                 {"H.264", 2160, 1, false, true},  {"MJPEG", 240, 16, false, true}, {"H.264+", 2000, 1, true, true}};
    for (const auto& l : loads)
        EXPECT_EQ(ZoltPlayerWenCodec::isHeavyDecode(QString::fromLatin1(l.codec), l.height, l.speed, l.negotiation),
                  l.heavy)
            << l.codec << " " << l.height;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
