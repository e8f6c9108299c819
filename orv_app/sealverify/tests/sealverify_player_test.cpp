// The file player with the real engine (libzplayer.so) on files made by
// ffmpeg (H.264 with B-frames and AAC, H.265, MJPEG AVI) and recording files
// of the simulator (.ovx): properties, seeking and stepping, key-frame mode,
// the end of the file, the status events, its engine interfaces, and
// releasing or destroying it while the engine delivers.
#include "fileplayer/wmplayer.h"

#include "enginelibrary.h"
#include "player_test_support.h"
#include "sealverify_test_support.h"

#include <zplayer/mediasourceinfo.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using playertest::RecordingAudio;
using playertest::RecordingOutput;
using playertest::waitFor;

// Needs ORV_BINARY_DIR in the environment; the generated files stay there between runs.
QString mediaFolder()
{
    return QString::fromLocal8Bit(std::getenv("ORV_BINARY_DIR")) + QStringLiteral("/test-media/sealverify");
}

// Made once per build folder.
QString media(const QString& name, const QString& command)
{
    const QString path = mediaFolder() + QLatin1Char('/') + name;
    // Only the name decides whether a file is made. After a change to a command, the old file must
    // be deleted or the name changed, or the tests go on using the old contents.
    if (!QFile::exists(path)) {
        QDir().mkpath(mediaFolder());
        const QString cmd = command.arg(path);
        EXPECT_EQ(std::system(cmd.toLocal8Bit().constData()), 0) << qPrintable(cmd);
    }
    return path;
}

// Two %1 markers are filled at different times. The first takes the seconds here, before the
// second is appended; that one is left for media(), which puts the path in. With 6 seconds the
// text becomes "-t 6 ... %1". For this reason args must not hold a %1 of its own.
QString ffmpegFile(const QString& name, const QString& args, int seconds)
{
    return media(name, QStringLiteral("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=320x240:rate=25 "
                                      "-f lavfi -i sine=frequency=440:sample_rate=16000 -t %1 ")
                           .arg(seconds) +
                           args + QStringLiteral(" %1"));
}

// With -g 25 at 25 pictures a second there is a key frame at least once a second, which the
// key-frame test depends on to move forward. -bf 2 allows two B-frames in a row, so pictures are
// stored in another order than they are shown.
QString h264File() { return ffmpegFile("h264-b-aac.mp4", "-c:v libx264 -bf 2 -g 25 -c:a aac -ac 1", 6); }
QString hevcFile() { return ffmpegFile("h265.mp4", "-c:v libx265 -x265-params log-level=error -an", 4); }
QString mjpegFile() { return ffmpegFile("mjpeg.avi", "-c:v mjpeg -an", 2); }

// The command changes into the simulator's folder so that python3 -m finds the orvsim module. '%1'
// is left for media() to fill with the output path.
QString ovxFile()
{
    const QString src = QString::fromLocal8Bit(std::getenv("ORV_SOURCE_DIR"));
    return media("h264-b.ovx", QStringLiteral("cd '") + src +
                                   QStringLiteral("/simulator' && python3 -m orvsim.ovxfile '%1' --video h264 "
                                                  "--bframes 2 --audio none --seconds 4 --cache '") +
                                   mediaFolder() + QStringLiteral("/clips'"));
}

// One player with recording outputs; the audio double comes through the
// factory the player reads at construction.
struct Rig {
    // The factory is static and its lambda holds this rig's address, so it is set just for the
    // construction and cleared at once. Otherwise a player made later would write its audio double
    // into this rig, perhaps after the rig is gone.
    Rig()
    {
        WMPlayer::setAudioOutputFactory([this] {
            audio = new RecordingAudio;
            return audio;
        });
        player = std::make_unique<WMPlayer>();
        WMPlayer::setAudioOutputFactory(nullptr);
        player->setOutput(&output);
        player->setStreamMode(WMPlayer::Playback);
    }
    // The player goes first, while output is still alive to take its last calls. Events still
    // queued are then delivered, and deferred deletions are sent by hand because processEvents()
    // alone does not run them outside an event loop.
    ~Rig()
    {
        player.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // As the playback window opens a file.
    void open(const QString& path)
    {
        player->setFilePath(path);
        player->setStartTimeMs(0);
        // Has to come before create(): a second create() keeps the player that already exists, so
        // without the release the old file would stay open.
        player->release();
        player->create();
        player->play();
    }
    // The current time is absolute, and recording files carry wall-clock times, so tests compare
    // position() instead. With a start of 1,700,000,000,000 and a current time of
    // 1,700,000,000,500 the position is 500.
    qint64 now() const { return player->currentTime().toMSecsSinceEpoch(); }
    qint64 position() const { return now() - player->startTimeMs(); }

    RecordingOutput output;
    RecordingAudio* audio = nullptr;
    std::unique_ptr<WMPlayer> player;
};

// Each test gets a capture of its own, so a line logged in one test is not counted in the next.
// Tests read and empty it through the static text() and clear().
class FilePlayer : public ::testing::Test {
protected:
    svtest::LogCapture log;
};

// file is a function and not a path, so a file is made when its row is reached and not while
// static data is initialised.
struct FileRow {
    const char* name;
    QString (*file)();
    const char* videoType;
    qint64 durationMs;
    bool audio;
};

// The durations repeat the seconds given in the file functions above, 6, 4, 2 and 4, and must
// change with them.
const FileRow kFiles[] = {
    {"h264 with B-frames and AAC", h264File, "H.264", 6000, true},
    {"h265", hevcFile, "H.265", 4000, false},
    {"mjpeg avi", mjpegFile, "MJPEG", 2000, false},
    {"recording file", ovxFile, "H.264", 4000, false},
};

TEST_F(FilePlayer, PlaysEachKindWithItsProperties)
{
    for (const FileRow& row : kFiles) {
        SCOPED_TRACE(row.name);
        Rig rig;
        QSignalSpy times(rig.player.get(), &WMPlayer::currentTimeChanged);
        rig.open(row.file());
        ASSERT_TRUE(rig.player->running());
        EXPECT_NEAR(double(rig.player->duration()), double(row.durationMs), 150.0);
        // Waiting for a whole second of playback gives the properties checked below time to
        // arrive. In the 25 pictures a second files that is about 25 pictures, well over the 10
        // asked for.
        ASSERT_TRUE(waitFor([&] { return rig.position() > 1000; }, 15000)) << rig.position();
        EXPECT_EQ(rig.player->connectState(), WMPlayer::Connected);
        EXPECT_EQ(rig.player->resolution(), QSize(320, 240));
        EXPECT_EQ(rig.player->resolutionString(), QStringLiteral("320x240"));
        EXPECT_EQ(rig.player->videoType(), QString::fromLatin1(row.videoType));
        EXPECT_EQ(rig.player->playState(), WMPlayer::Playing);
        EXPECT_FALSE(rig.player->isSeeking());
        EXPECT_GT(rig.output.uploads.load(), 10);
        {
            // The decoder thread writes these fields in uploadSample(), so they are read under the
            // same mutex while the file goes on playing.
            QMutexLocker lock(&rig.output.mutex);
            EXPECT_EQ(rig.player->startTimeMs(), rig.output.firstTime) << "the first frame's time, 0 included";
            EXPECT_FALSE(rig.output.onGuiThread) << "pictures are handed over on the decoder thread";
            for (int32_t f : rig.output.formats)
                EXPECT_TRUE(f == 1 || f == 2 || f == 3) << f;
        }
        if (row.audio) {
            EXPECT_TRUE(waitFor([&] { return rig.player->hasAudio(); }, 5000));
            EXPECT_EQ(rig.player->sampleRate(), 16000u);
            EXPECT_EQ(rig.player->audioChannels(), 1u);
            EXPECT_EQ(rig.player->sampleSize(), 16u);
            EXPECT_TRUE(waitFor(
                [&] {
                    // Held for one check only. waitFor() handles events between checks, and the
                    // audio double's slots take this same non-recursive mutex; holding it across
                    // the wait could lock the test up.
                    QMutexLocker lock(&rig.audio->mutex);
                    return rig.audio->written > 5;
                },
                5000));
            // Freed at the end of this block, before release() below, which leads to
            // releaseAudioOutput() and so to the same mutex.
            QMutexLocker lock(&rig.audio->mutex);
            EXPECT_EQ(rig.audio->creates, 1) << "one sink for one format";
            EXPECT_GE(rig.audio->refused, 1) << "the block that asked for the sink is not played";
            EXPECT_EQ(rig.audio->lastRate, 16000u);
            // The double's volume starts at -1, so 1.0 must have come from the player.
            EXPECT_EQ(rig.audio->volume, 1.0);
        }
        rig.player->release();
        EXPECT_FALSE(rig.player->running());
        EXPECT_EQ(rig.output.held, nullptr) << "release drops the held picture";
        EXPECT_GE(rig.audio->releases, 1);
    }
}

// Opening another file while one plays (as the playback window does): what
// the first file's engine player had still posted does not reach the second.
TEST_F(FilePlayer, AnotherFileStartsAfresh)
{
    // A recording is followed by an MJPEG file, then by a recording, then by an MJPEG file again,
    // all on one player. Each round checks that the start time is that of the new file's first
    // picture and not one left over from the file before.
    Rig rig;
    rig.open(ovxFile());
    ASSERT_TRUE(waitFor([&] { return rig.position() > 500; }, 15000));
    const qint64 firstStart = rig.player->startTimeMs();
    ASSERT_GT(firstStart, 1'000'000'000'000) << "recording files carry wall-clock times";
    for (int i = 0; i < 3; ++i) {
        // Frames of the running file are still queued for the GUI thread.
        QThread::msleep(120);
        rig.player->release();
        {
            QMutexLocker lock(&rig.output.mutex);
            // Reset after release(), when no more pictures of the old file come in, so that
            // firstTime is taken from the first picture of the new file.
            rig.output.uploads = 0;
            rig.output.firstTime = -1;
        }
        rig.open(i % 2 ? ovxFile() : mjpegFile());
        ASSERT_TRUE(waitFor([&] { return rig.output.uploads.load() > 5 && !rig.player->isSeeking(); }, 10000));
        QCoreApplication::processEvents();
        QMutexLocker lock(&rig.output.mutex);
        EXPECT_EQ(rig.player->startTimeMs(), rig.output.firstTime) << "round " << i;
        EXPECT_GE(rig.position(), 0);
        EXPECT_LT(rig.position(), 3000);
    }
}

TEST_F(FilePlayer, SourceTypeAndPathRules)
{
    // The suffix is compared with case: .ovx is a recording file, while .OVX falls to the standard
    // kind.
    EXPECT_EQ(WMPlayer::sourceTypeFor(QStringLiteral("/x/clip.ovx")), zplayer::MEDIA_SOURCE_ZOLT_FILE);
    EXPECT_EQ(WMPlayer::sourceTypeFor(QStringLiteral("/x/clip.OVX")), zplayer::MEDIA_SOURCE_STD_FILE);
    EXPECT_EQ(WMPlayer::sourceTypeFor(QStringLiteral("/x/clip.mp4")), zplayer::MEDIA_SOURCE_STD_FILE);

    // A path the engine would have to cut is refused, not cut to another.
    Rig rig;
    const QString file = mjpegFile();
    QString longPath = QFileInfo(file).absolutePath();
    // Each "/./" adds three bytes and still names the same folder. The limit counts UTF-8 bytes,
    // not characters, hence toUtf8(). The loop ends once the folder alone is over the limit.
    while (longPath.toUtf8().size() <= WMPlayer::kMaxPathBytes)
        longPath += QStringLiteral("/./");
    longPath += QFileInfo(file).fileName();
    ASSERT_TRUE(QFile::exists(longPath)) << "the long path names the real file";
    rig.open(longPath);
    EXPECT_FALSE(rig.player->running());
    EXPECT_EQ(rig.player->connectState(), WMPlayer::Error);
    EXPECT_TRUE(svtest::LogCapture::text().contains(QStringLiteral("not played"))) << qPrintable(svtest::LogCapture::text());
    EXPECT_TRUE(svtest::LogCapture::text().contains(QStringLiteral("fail to create stream")));
    EXPECT_EQ(rig.output.uploads.load(), 0);

    // Exactly 511 bytes is played.
    QString exact = QFileInfo(file).absolutePath();
    // The bytes left for the folder, without the slash before the name. "mjpeg.avi" has 9 bytes,
    // so rest is 511 - 9 - 1 = 501, and 501 + 1 + 9 gives 511 again.
    const int rest = WMPlayer::kMaxPathBytes - int(QFileInfo(file).fileName().toUtf8().size()) - 1;
    // "/." adds two bytes at a time and the loop below adds the odd one as a bare slash. A folder
    // of 60 bytes grows to 500 here and to 501 there.
    while (exact.toUtf8().size() + 2 <= rest)
        exact += QStringLiteral("/.");
    while (exact.toUtf8().size() < rest)
        exact += QStringLiteral("/");
    exact += QStringLiteral("/") + QFileInfo(file).fileName();
    ASSERT_EQ(exact.toUtf8().size(), WMPlayer::kMaxPathBytes);
    // Opened on the player that has just refused a path, so this also shows that the Error state
    // does not stop a later open().
    rig.open(exact);
    EXPECT_TRUE(rig.player->running());
    EXPECT_TRUE(waitFor([&] { return rig.output.uploads.load() > 0; }, 10000));
}

TEST_F(FilePlayer, CreateTwiceKeepsOnePlayer)
{
    Rig rig;
    // Built step by step because Rig::open() calls release() first, which would hide what a second
    // create() does. The single "path:" line shows that the second call set up nothing new.
    rig.player->setFilePath(mjpegFile());
    rig.player->create();
    rig.player->create();
    EXPECT_EQ(svtest::LogCapture::text().count(QStringLiteral("path:")), 1);
    EXPECT_TRUE(rig.player->play());
    EXPECT_TRUE(rig.player->play()) << "already playing";
    EXPECT_TRUE(waitFor([&] { return rig.position() > 200; }, 10000));
    EXPECT_TRUE(rig.player->pause());
    // Emptied between the two pauses, so the "already paused" line can only come from the second
    // one.
    svtest::LogCapture::clear();
    EXPECT_TRUE(rig.player->pause());
    EXPECT_TRUE(svtest::LogCapture::text().contains(QStringLiteral("Player already paused.")));
    EXPECT_EQ(rig.player->playState(), WMPlayer::Paused);
}

TEST_F(FilePlayer, SeekForwardAndBackward)
{
    Rig rig;
    rig.open(h264File());
    ASSERT_TRUE(waitFor([&] { return rig.position() > 500; }, 10000));
    const qint64 start = rig.player->startTimeMs();
    // Forward: the target is the current time until a frame at or after it.
    EXPECT_TRUE(rig.player->seek(3000));
    EXPECT_TRUE(rig.player->isSeeking());
    // The target counts from the file's start time and not from the current position. No events
    // are handled since seek(), so this is the target itself and not the time of a frame.
    EXPECT_EQ(rig.now(), start + 3000);
    ASSERT_TRUE(waitFor([&] { return !rig.player->isSeeking(); }, 10000));
    // The frame that ends the seek leaves the time; the next one sets it.
    EXPECT_TRUE(waitFor([&] { return rig.position() >= 3000; }, 10000)) << rig.position();
    // Backward: ends at the first frame between the target and the last one.
    ASSERT_TRUE(waitFor([&] { return rig.position() > 3500; }, 10000));
    // Over 3500 by now. It is the upper bound further down, which tells a frame reached by the
    // backward seek from one shown before it.
    const qint64 before = rig.position();
    EXPECT_TRUE(rig.player->seek(1000));
    EXPECT_EQ(rig.position(), 1000);
    ASSERT_TRUE(waitFor([&] { return !rig.player->isSeeking(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return rig.position() >= 1000 && rig.position() < before; }, 10000)) << rig.position();
    EXPECT_EQ(rig.player->startTimeMs(), start) << "the first frame's time stays";
}

TEST_F(FilePlayer, StepsFrameByFrame)
{
    Rig rig;
    rig.open(h264File());
    ASSERT_TRUE(waitFor([&] { return rig.position() > 2000; }, 10000));
    // Made before the first step. The count of 1 at the end therefore also shows that nextFrame()
    // sent no signal, the direction being forward already.
    QSignalSpy directions(rig.player.get(), &WMPlayer::directionChanged);
    EXPECT_TRUE(rig.player->nextFrame());
    EXPECT_EQ(rig.player->playState(), WMPlayer::Paused);
    EXPECT_EQ(rig.player->direction(), WMPlayer::PD_FORWARD);
    QCoreApplication::processEvents();
    // Stepping pauses playback, but frames may still be on their way. They get 300 ms to arrive
    // and are then handled, so that the position read next stands still.
    QThread::msleep(300);
    QCoreApplication::processEvents();
    const qint64 at = rig.position();
    EXPECT_TRUE(rig.player->nextFrame());
    EXPECT_TRUE(waitFor([&] { return rig.position() > at; }, 5000)) << at;
    // Pictures are 40 ms apart at 25 a second. 100 leaves room for rounding and even a second
    // picture, at 80, but not for a third, at 120.
    EXPECT_LE(rig.position() - at, 100) << "one frame";
    const qint64 after = rig.position();
    // The first call after forward stepping turns the direction round and the second steps on, so
    // one directionChanged covers both.
    EXPECT_TRUE(rig.player->prevFrame());
    EXPECT_EQ(rig.player->direction(), WMPlayer::PD_BACKWARD);
    EXPECT_TRUE(rig.player->prevFrame());
    EXPECT_EQ(directions.count(), 1) << "switched once, then stepped";
    EXPECT_TRUE(waitFor([&] { return rig.position() < after; }, 5000)) << after;
}

TEST_F(FilePlayer, KeyFrameModeAndItsTimeouts)
{
    Rig rig;
    rig.open(h264File());
    EXPECT_TRUE(svtest::LogCapture::text().contains(QStringLiteral("set playback timeout: 3000")));
    // Emptied before each switch, so that a timeout line found afterwards was written by that
    // switch and not by open().
    svtest::LogCapture::clear();
    rig.player->setIsKeyFrameOnly(true);
    EXPECT_TRUE(rig.player->isDroppingFrame());
    EXPECT_FALSE(rig.player->supportGOP());
    EXPECT_TRUE(svtest::LogCapture::text().contains(QStringLiteral("set playback timeout: 30000"))) << qPrintable(svtest::LogCapture::text());
    // Playback must still move on with key frames alone; in this file they are at most a second
    // apart, so the position passes 1000 after a few of them.
    ASSERT_TRUE(waitFor([&] { return rig.position() > 1000; }, 15000));
    svtest::LogCapture::clear();
    rig.player->setIsKeyFrameOnly(false);
    EXPECT_FALSE(rig.player->isDroppingFrame());
    EXPECT_TRUE(svtest::LogCapture::text().contains(QStringLiteral("set playback timeout: 3000")));
    // The slot changes the engine's mode, not the property.
    svtest::LogCapture::clear();
    rig.player->setKeyFrameOnly(true);
    EXPECT_FALSE(rig.player->isKeyFrameOnly());
    EXPECT_TRUE(svtest::LogCapture::text().contains(QStringLiteral("set playback timeout: 3000")));
}

// The end-of-stream and ready-to-play events as the engine sends them from
// its thread (the playback players do; the file players report the end of
// the file with an event of their own, which changes nothing here).
TEST_F(FilePlayer, EndOfStreamBuffersUntilReady)
{
    Rig rig;
    QSignalSpy ends(rig.player.get(), &WMPlayer::endOfStream);
    rig.open(h264File());
    ASSERT_TRUE(waitFor([&] { return rig.position() > 500; }, 10000));
    // Paused and drained first, so that frames of the running file do not mix with the events sent
    // by hand below.
    ASSERT_TRUE(rig.player->pause());
    QThread::msleep(100);
    QCoreApplication::processEvents();
    std::thread([&] {
        const int64_t time = 0;
        rig.player->OnEvent(nullptr, zplayer::MEDIA_EVENT_END_OF_STREAM, &time, 0);
    }).join();
    // join() has finished the call and no events are handled yet, so what shows here was set
    // inside OnEvent() itself. The signal and the buffering state follow only after
    // processEvents().
    EXPECT_EQ(rig.player->frameScheduleMark(), 0) << "marked on the engine's thread";
    EXPECT_TRUE(rig.player->isWaitingFrameSchedule());
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.count(), 1);
    EXPECT_TRUE(rig.player->isBuffering());
    EXPECT_EQ(rig.player->playState(), WMPlayer::Paused);
    std::thread([&] {
        const int64_t time = 0;
        rig.player->OnEvent(nullptr, zplayer::MEDIA_EVENT_READY_TO_PLAY, &time, 0);
    }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.player->isBuffering());
    // READY_TO_PLAY leads to Playing even though the test had paused the player before the end of
    // the stream.
    EXPECT_EQ(rig.player->playState(), WMPlayer::Playing) << "resumes what it was doing";
    const qint64 at = rig.position();
    EXPECT_TRUE(waitFor([&] { return rig.position() > at + 200; }, 10000));
}

// A file played to its end, then from the start again.
TEST_F(FilePlayer, PlaysToTheEndAndAgain)
{
    Rig rig;
    rig.open(mjpegFile());
    // The file has 50 pictures 40 ms apart, the last at 1960. 1900 is therefore close to the end,
    // and the position stays under 2000 once everything queued is handled.
    ASSERT_TRUE(waitFor([&] { return rig.position() >= 1900; }, 15000)) << rig.position();
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_LT(rig.position(), 2000);
    EXPECT_TRUE(rig.player->seek(0));
    EXPECT_TRUE(rig.player->play());
    // The upper bound rules out a position left at the old end, 1900 or more; the lower one shows
    // that the file really runs on from 0.
    EXPECT_TRUE(waitFor([&] { return rig.position() > 200 && rig.position() < 1500; }, 10000)) << rig.position();
}

// The status events as the engine delivers them, from another thread.
TEST_F(FilePlayer, StatusEventsSetTheConnectState)
{
    // One event and its effect: the state before, the four fields sent, then the state, the notify
    // code and the log line expected. A null line means that neither of the two known lines may
    // appear.
    struct Case {
        const char* name;
        int32_t status, hresult;
        uint32_t statusCode;
        int32_t returnCode;
        WMPlayer::ConnectState before, after;
        const char* notify;
        const char* line;
    };
    // The rows also fix some precedence. A return code of 0x93000002 gives OverMaxSession although
    // status 3 alone means Connected, and status 2 does not lift an Error. A second disconnect
    // logs nothing, as the state is unchanged. In the notify text hresult and return_code are
    // hexadecimal and status_code is decimal.
    const Case cases[] = {
        {"connected, all good", 3, 0, 200, 0, WMPlayer::Connecting, WMPlayer::Connected, "", nullptr},
        {"disconnected", 4, 0, 200, 0, WMPlayer::Connected, WMPlayer::Disconnected, "", "zplayer disconnected"},
        {"disconnected again", 4, 0, 200, 0, WMPlayer::Disconnected, WMPlayer::Disconnected, "", nullptr},
        {"error with codes", 1, int32_t(0xD1040101u), 503, 7, WMPlayer::Connected, WMPlayer::Error,
         "hresult:d1040101 return_code:7 status_code:503", "zplayer error"},
        {"too many sessions", 3, 0, 200, int32_t(0x93000002u), WMPlayer::Connected, WMPlayer::OverMaxSession,
         "hresult:0 return_code:93000002 status_code:200", nullptr},
        {"connecting keeps an error", 2, 0, 200, 0, WMPlayer::Error, WMPlayer::Error, "", nullptr},
        {"idle while connected", 0, 0, 200, 0, WMPlayer::Connected, WMPlayer::Connecting, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.player->setConnectState(c.before);
        // A leftover value, so that rows expecting an empty code show that the event clears it.
        rig.player->setSdkNotifyCode(QStringLiteral("stale"));
        // Comes after the state is set by hand, so only lines caused by the event are counted.
        svtest::LogCapture::clear();
        zplayer::StreamStatusEventData data{};
        data.status = c.status;
        data.hresult = c.hresult;
        data.statusCode = c.statusCode;
        data.returnCode = c.returnCode;
        std::thread engine([&] { rig.player->OnEvent(nullptr, zplayer::MEDIA_EVENT_STREAM_STATUS_CHANGED, &data, 0); });
        engine.join();
        EXPECT_EQ(rig.player->connectState(), c.before) << "applied on the GUI thread, not the engine's";
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.player->connectState(), c.after);
        EXPECT_EQ(rig.player->sdkNotifyCode(), QString::fromLatin1(c.notify));
        const bool disconnectLine = svtest::LogCapture::text().contains(QStringLiteral("zplayer disconnected"));
        const bool errorLine = svtest::LogCapture::text().contains(QStringLiteral("zplayer error"));
        // Both lines are checked in every row, so a line that should not be there fails as well.
        // The null test must come first, since c.line is null in several rows.
        EXPECT_EQ(disconnectLine, c.line && QLatin1String(c.line) == QLatin1String("zplayer disconnected"));
        EXPECT_EQ(errorLine, c.line && QLatin1String(c.line) == QLatin1String("zplayer error"));
    }
    Rig rig;
    // Two neighbouring codes with different results: after the first the state is Connecting,
    // after the second it is Disconnected.
    rig.player->onNotifyErrorCode(0x96000017u);
    EXPECT_EQ(rig.player->connectState(), WMPlayer::Connecting);
    rig.player->onNotifyErrorCode(0x96000018u);
    EXPECT_EQ(rig.player->connectState(), WMPlayer::Disconnected);
}

TEST_F(FilePlayer, EngineInterfaces)
{
    Rig rig;
    WMPlayer& p = *rig.player;
    // The casts matter. Each base class of the player can have its own address inside the object,
    // so the pointer handed out must be that of the interface asked for. Three ids share the
    // stream sink's pointer, and the last id is one the player does not offer.
    const struct {
        ZIID iid;
        void* expected;
    } rows[] = {
        {zcom::MakeGuid("0BF76D50-FA3E-4FA0-B468-B68027FE87E2"), static_cast<zplayer::IQMediaPlayerStreamSink2*>(&p)},
        {zcom::MakeGuid("EC55044A-A679-4CBA-8BBB-68366A8F8FFF"), static_cast<zplayer::IQMediaPlayerStreamSink2*>(&p)},
        {zcom::MakeGuid("285D49D5-7310-488A-8F32-4E83D1473444"), static_cast<zplayer::IQMediaPlayerStreamSink2*>(&p)},
        {zcom::MakeGuid("B6DD1698-F944-4579-9885-81B50CA221A8"), static_cast<zplayer::IQMediaEvent*>(&p)},
        {zcom::MakeGuid("97667E9A-25D2-4463-A432-D4304B9E4800"), nullptr},
    };
    for (const auto& row : rows) {
        // Starts as a non-null value, so that the null expected for the unknown id must have been
        // written by QueryInterface().
        void* out = reinterpret_cast<void*>(1);
        const ZRESULT r = p.QueryInterface(&row.iid, &out);
        EXPECT_EQ(out, row.expected);
        EXPECT_EQ(r, row.expected ? 0 : static_cast<ZRESULT>(0xD1000004u)) << (&row - rows);
    }
    EXPECT_EQ(p.QueryInterface(&zplayer::IQMediaEvent::kIid, nullptr), static_cast<ZRESULT>(0xD1000005u));
    // Four queries succeeded above without a Release(), yet AddRef() returns 2: the count does not
    // show them.
    EXPECT_EQ(p.AddRef(), 2u);
    EXPECT_EQ(p.Release(), 1u);
    // Start values other than 0, so that the zeros below can only come from the call.
    int32_t hw = 7;
    uint32_t threads = 9;
    EXPECT_EQ(p.NegotiateVideoDecodeConfig(nullptr, &hw, &threads), 0);
    EXPECT_EQ(hw, 0);
    EXPECT_EQ(threads, 0u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.enableMultiThread());
    // The codec names.
    const std::pair<uint32_t, const char*> names[] = {
        {0, "--"}, {3, "Raw"}, {4100, "MJPEG"}, {4101, "MPEG-4"}, {4112, "H.264"}, {4132, "MxPEG"},
        {4128, "H.265"}, {4131, "H.265"}, {4134, "H.264+"}, {4135, "H.265+"}, {4137, "AV1"}, {4200, "Unknown"},
    };
    // Several ids may share a name, as 4128 and 4131 do. Id 0 gives "--", which is kept apart from
    // "Unknown" for an id without a name.
    for (const auto& [id, name] : names)
        EXPECT_EQ(WMPlayer::codecName(id), QString::fromLatin1(name)) << id;
}

// Releasing or destroying the player while the engine delivers: the engine
// makes no callback after Stop, so nothing touches a released player.
TEST_F(FilePlayer, ReleaseAndDestroyWhilePlaying)
{
    // Rounds 0 and 1 release the player during playback and open another file on it; rounds 2 and
    // 3 leave the playing player to the rig's destructor. Each way is tried with H.265 and with
    // H.264.
    for (int round = 0; round < 4; ++round) {
        Rig rig;
        rig.open(round % 2 ? h264File() : hevcFile());
        ASSERT_TRUE(waitFor([&] { return rig.output.uploads.load() > 3; }, 10000));
        if (round < 2) {
            rig.player->release();
            // Read once release() has returned. In the 200 ms that follow, a file still running
            // would deliver about five pictures. The count is not reset, so the next file has to
            // go beyond it.
            const int uploads = rig.output.uploads.load();
            QThread::msleep(200);
            EXPECT_EQ(rig.output.uploads.load(), uploads) << "no picture after release";
            rig.open(mjpegFile());
            EXPECT_TRUE(waitFor([&] { return rig.output.uploads.load() > uploads; }, 10000));
        }
        // The rig destroys the player while it plays.
    }
}

} // namespace

int main(int argc, char** argv)
{
    return svtest::testMain(argc, argv, [] {
        // Lives around the whole run, inside the callback. The players belong to rigs local to
        // each test, so they are gone before the service is.
        svengine::MediaServiceHolder service;
        return RUN_ALL_TESTS();
    });
}
