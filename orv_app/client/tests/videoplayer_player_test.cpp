// The player end to end: libzplayer.so loaded as the program loads it, a
// simulator camera streamed live into a ZoltPlayer, its frames shown by a
// ZoltVideoSurface in a Qt Quick window (offscreen, software scene graph or
// Xvfb, as the test's registration chooses).
#include "appstate/certificatepinstore.h"
#include "appstate/globaldata.h"
#include "dataservice/zoltdataservice.h"
#include "serverdata/channelinformation.h"
#include "serverobjects/qardunchannel.h"
#include "settings/zoltsetting.h"
#include "videoplayer/enginetlspins.h"
#include "sessionbox/ifederatebox.h"
#include "videoplayer/audioplayer.h"
#include "videoplayer/zoltchannelcontroller.h"
#include "videoplayer/zoltsynccontroller.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "pulsenullsink.h"
#include "videoplayer_testengine.h"

#include <zplayer/mediaservice.h>
#include <zplayer/playerinterfaces.h>
#include <zplayer/propertystore.h>
#include <zplayer/zplayer.h>
#include <zplayer/zplayer_ids.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace {

using videotest::Engine;
using videotest::TestDirectory;

orvtest::PulseNullSink* g_pulse = nullptr;

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string scenario =
            orvtest::requiredEnv("ORV_SOURCE_DIR") + "/orv_app/client/tests/fixtures/videoplayer/player.json";
        s_sim = orvsim::Simulator::start(scenario).release();
        s_engine = new Engine;
        s_directory = new TestDirectory;
        s_directory->record = videotest::simulatorServer(s_sim->httpPort(), orvsim::adminSessionId(s_sim->httpPort()));
        PlayerDirectory::setCurrent(s_directory);
    }
    // Also after a failed set-up (its tests skipped): only what it made is
    // checked and released.
    static void TearDownTestSuite()
    {
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        if (s_engine && s_directory) {
            // The default configuration writes the engine's lines to its log.
            QFile log(s_engine->logFile());
            EXPECT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
            EXPECT_GT(log.size(), 0);
        }
        PlayerDirectory::setCurrent(nullptr);
        delete s_engine;
        delete s_sim;
        delete s_directory;
        s_engine = nullptr;
        s_sim = nullptr;
        s_directory = nullptr;
    }
    void SetUp() override
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(320, 240);
        m_surface = new ZoltVideoSurface(m_window->contentItem());
        m_surface->setSize(QSizeF(320, 240));
        m_window->show();
    }
    void TearDown() override
    {
        // Every engine player stops by itself once its QML object is released.
        EXPECT_TRUE(orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000));
        m_window.reset();
    }
    ZoltPlayerWenCodec* newPlayer(const QString& channel)
    {
        auto* player = new ZoltPlayerWenCodec;
        player->setProperty("channelID", channel);
        player->setAccessright(true);
        // The tile binds these: its audio right, and whether it is the active tile.
        player->setAudioright(true);
        player->setParentActived(true);
        player->setOutput(m_surface);
        return player;
    }
    // How many pixels of the window's centre row differ clearly from the first.
    int distinctPixels()
    {
        const QImage shot = m_window->grabWindow();
        if (shot.isNull())
            return 0;
        const QRgb first = shot.pixel(0, shot.height() / 2);
        int distinct = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, shot.height() / 2);
            distinct += std::abs(qRed(p) - qRed(first)) + std::abs(qGreen(p) - qGreen(first)) +
                            std::abs(qBlue(p) - qBlue(first)) >
                        60;
        }
        return distinct;
    }

    static orvsim::Simulator* s_sim;
    static Engine* s_engine;
    static TestDirectory* s_directory;
    std::unique_ptr<QQuickWindow> m_window;
    ZoltVideoSurface* m_surface = nullptr;
};

orvsim::Simulator* PlayerTest::s_sim = nullptr;
Engine* PlayerTest::s_engine = nullptr;
TestDirectory* PlayerTest::s_directory = nullptr;

} // namespace

TEST_F(PlayerTest, LiveCameraIsDecodedAndDrawn)
{
    // Plain H.264, H.264 with B-frames and H.265 with B-frames.
    const struct {
        const char* channel;
        const char* codec;
    } cases[] = {{"1", "H.264"}, {"2", "H.264"}, {"3", "H.265"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        ZoltPlayerWenCodec* player = newPlayer(QString::fromLatin1(c.channel));
        QSignalSpy presented(m_surface, &ZoltVideoSurface::framePresentedChanged);
        player->create();
        EXPECT_TRUE(player->running());
        ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
        EXPECT_TRUE(orvtest::waitFor([&] { return player->connectState() == ZoltPlayer::Connected; }, 5000));
        EXPECT_EQ(player->videoType(), QString::fromLatin1(c.codec));
        EXPECT_EQ(player->resolution(), QSize(320, 240));
        EXPECT_EQ(player->resolutionString(), QStringLiteral("320x240"));
        EXPECT_EQ(player->playState(), ZoltPlayer::Playing);
        // Frames keep coming, with advancing times, and the window shows a picture.
        const qint64 first = m_surface->timestamp();
        EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->timestamp() != first; }, 5000));
        EXPECT_TRUE(orvtest::waitFor([&] { return distinctPixels() > 40; }, 5000));
        // The scene graph each registration asks for draws the picture.
        const QSGRendererInterface::GraphicsApi api = m_window->rendererInterface()->graphicsApi();
        if (qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software")) {
            EXPECT_EQ(api, QSGRendererInterface::Software);
        } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            EXPECT_EQ(api, QSGRendererInterface::OpenGL);
        }
        EXPECT_TRUE(orvtest::waitFor([&] { return player->currentTime().isValid() && player->getTimestamp() > 0; }));
        EXPECT_TRUE(orvtest::waitFor([&] { return player->hasVideo() && player->frameRate() > 5; }, 5000));
        EXPECT_TRUE(player->videoInfo().startsWith(QString::fromLatin1(c.codec) + QStringLiteral(" 320x240@")))
            << player->videoInfo().toStdString();
        // Key frame every 25 frames (B-frames or not): a group of 25 pictures.
        EXPECT_TRUE(orvtest::waitFor([&] { return player->gopCount() == 25; }, 5000)) << player->gopCount();
        EXPECT_TRUE(player->supportGOP());
        EXPECT_TRUE(orvtest::waitFor([&] { return player->videoInfo().endsWith(QStringLiteral(" GOP 25")); }, 3000))
            << player->videoInfo().toStdString();
        EXPECT_FALSE(player->hasAudio()) << "a stream without sound";
        player->release();
        EXPECT_FALSE(player->running());
        QPointer<ZoltPlayerWenCodec> guard(player);
        player->detachAndDeleteLater(0);
        EXPECT_TRUE(orvtest::waitFor([&] { return guard.isNull(); }, 10000));
        m_surface->releaseMediaSample();
        m_surface->uploadSample(nullptr);
    }
}

TEST_F(PlayerTest, LoadBalancerStepsALiveCameraDownAndLetsItGo)
{
    ZoltChannelController* balancer = ZoltChannelController::instance();
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
    std::atomic<int> frames{0};
    // The counter's connection ends with this scope (the surface outlives
    // it: a picture notice delivered during TearDown would write into a
    // frame that is gone).
    QObject counterScope;
    QObject::connect(
        m_surface, &ZoltVideoSurface::imageUpdated, &counterScope, [&frames] { ++frames; }, Qt::DirectConnection);
    const auto framesIn = [&frames](int ms) {
        const int before = frames.load();
        orvtest::waitFor([] { return false; }, ms);
        return frames.load() - before;
    };
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    // The video format registers the live player (H.264 320x240).
    ASSERT_TRUE(orvtest::waitFor([&] { return balancer->channels().contains(player); }, 5000));
    EXPECT_EQ(balancer->channels().value(player).weight, 50 * 320 * 240);
    EXPECT_GT(framesIn(2000), 25); // 25 frames per second

    // Key frames only: one picture per group of 25.
    emit GlobalData::instance()->cpuOverload();
    EXPECT_TRUE(player->isKeyFrameOnly());
    framesIn(1000); // frames already decoded drain
    EXPECT_LE(framesIn(3000), 6);
    // Flushed, then decoding suppressed: no pictures at all.
    emit GlobalData::instance()->cpuOverload();
    emit GlobalData::instance()->cpuOverload();
    ASSERT_EQ(balancer->channelState(player), ZoltChannelState::STATE_SLEEP);
    framesIn(1000);
    EXPECT_EQ(framesIn(2500), 0);

    // Leaving the balancer lifts both: full frame rate again.
    balancer->removeChannel(player);
    EXPECT_FALSE(player->isKeyFrameOnly());
    framesIn(1000);
    EXPECT_GT(framesIn(2000), 25);
    emit GlobalData::instance()->cpuLowloading();
    player->release();
    delete player;
    EXPECT_FALSE(balancer->channels().contains(player));
    m_surface->uploadSample(nullptr);
}

TEST_F(PlayerTest, CameraSoundIsPlayedOnTheDefaultOutput)
{
    if (!g_pulse || !g_pulse->ready())
        GTEST_SKIP() << "needs PulseAudio: no server (packages pulseaudio, pulseaudio-utils)";
    // Channel 4 sends AAC (a 440 Hz tone at an eighth of full scale, RMS
    // about 2900); the engine decodes it to PCM and the player plays it.
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("4"));
    // While the analysis wants it, the tap hands out copies of the decoded
    // PCM with its format.
    player->setAnalyzeWanted(true);
    QByteArray tapped;
    int tapRate = 0, tapChannels = 0, tapBits = 0;
    QObject::connect(player, &ZoltPlayerWenCodec::audioPcmTapped, player,
                     [&](const QByteArray& pcm, int rate, int channels, int bits) {
                         tapped += pcm;
                         tapRate = rate;
                         tapChannels = channels;
                         tapBits = bits;
                     });
    QSignalSpy rateChanges(player, &ZoltPlayer::sampleRateChanged);
    QSignalSpy hasAudioChanges(player, &ZoltPlayer::hasAudioChanged);
    EXPECT_EQ(player->sampleRate(), 0u);
    EXPECT_FALSE(player->hasAudio());
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    EXPECT_TRUE(orvtest::waitFor([&] { return player->audioPlayer()->hasSink(); }, 10000));
    EXPECT_GT(g_pulse->playedLevel(3000), 1000);
    // The first sound tells that the stream has sound, once.
    EXPECT_TRUE(player->hasAudio());
    EXPECT_EQ(hasAudioChanges.count(), 1);
    // The format properties report what the stream delivered, once.
    EXPECT_EQ(player->sampleRate(), 16000u);
    EXPECT_EQ(rateChanges.count(), 1);
    EXPECT_GE(player->audioChannels(), 1u);
    EXPECT_EQ(player->sampleSize(), 16u);
    EXPECT_EQ(quint32(tapRate), player->sampleRate());
    EXPECT_EQ(quint32(tapChannels), player->audioChannels());
    EXPECT_EQ(quint32(tapBits), player->sampleSize());
    // Three seconds of the tone: whole 16-bit frames, the tone's level (RMS about 2900).
    const auto tappedLevel = [&] {
        const auto* samples = reinterpret_cast<const int16_t*>(tapped.constData());
        const qsizetype count = tapped.size() / 2;
        double sum = 0;
        for (qsizetype i = count / 2; i < count; ++i)
            sum += double(samples[i]) * samples[i];
        return count > 1 ? std::sqrt(sum / double(count - count / 2)) : 0.0;
    };
    const int frameBytes = std::max(tapChannels, 1) * 2;
    ASSERT_GT(tapped.size(), 16000 * frameBytes);
    EXPECT_EQ(tapped.size() % frameBytes, 0);
    EXPECT_GT(tappedLevel(), 1500);
    EXPECT_LT(tappedLevel(), 6000);
    // Sound is heard on the active tile (or one of its region tiles) with
    // the sound on; the analysis hears the camera in every case.
    const struct {
        bool enabled, parentActive, roiChildActive, plays;
    } cases[] = {{true, false, false, false}, {true, false, true, true}, {false, true, false, false},
                 {true, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound " << c.enabled << ", active " << c.parentActive << ", region "
                                        << c.roiChildActive);
        player->setAudioEnabled(c.enabled);
        player->setParentActived(c.parentActive);
        player->setRoiChildActived(c.roiChildActive);
        // What the output buffered plays out first.
        if (c.plays)
            EXPECT_TRUE(orvtest::waitFor([&] { return g_pulse->playedLevel(500) > 1000; }, 6000));
        else
            EXPECT_TRUE(orvtest::waitFor([&] { return g_pulse->playedLevel(500) < 100; }, 6000));
        tapped.clear();
        EXPECT_TRUE(orvtest::waitFor([&] { return tapped.size() > 8000 * frameBytes; }, 5000));
        EXPECT_GT(tappedLevel(), 1500);
    }
    // The analysis no longer wanted: the sound plays on, nothing is tapped;
    // wanted again with the cell muted, the engine decodes for the tap alone.
    player->setAudioEnabled(true);
    player->setParentActived(true);
    player->setAnalyzeWanted(false);
    orvtest::pump(300);
    tapped.clear();
    EXPECT_TRUE(orvtest::waitFor([&] { return g_pulse->playedLevel(500) > 1000; }, 6000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(tapped.size(), 0);
    player->setAudioEnabled(false);
    EXPECT_TRUE(orvtest::waitFor([&] { return g_pulse->playedLevel(500) < 100; }, 6000));
    player->setAnalyzeWanted(true);
    EXPECT_TRUE(orvtest::waitFor([&] { return tapped.size() > 8000 * frameBytes; }, 5000));
    EXPECT_GT(tappedLevel(), 1500);
    player->setAudioEnabled(true);
    // Without the audio right nothing is heard, tapped or reported.
    player->setAudioright(false);
    orvtest::pump(300);
    tapped.clear();
    EXPECT_TRUE(orvtest::waitFor([&] { return g_pulse->playedLevel(500) < 100; }, 6000));
    EXPECT_EQ(tapped.size(), 0);
    player->setAudioright(true);
    // A source applied anew is not known to carry sound until it sends some.
    QList<bool> reported;
    QObject::connect(player, &ZoltPlayer::hasAudioChanged, player, [&] { reported.append(player->hasAudio()); });
    emit player->networkSettingChanged();
    EXPECT_TRUE(orvtest::waitFor([&] { return reported.size() >= 2; }, 10000));
    EXPECT_EQ(reported, QList<bool>({false, true}));
    player->release();
    EXPECT_FALSE(player->hasAudio());
    delete player;
    m_surface->uploadSample(nullptr);
}

TEST_F(PlayerTest, SyncGroupOfLiveCamerasFollowsTheGroupActions)
{
    ZoltSyncController group;
    ZoltPlayerWenCodec* a = newPlayer(QStringLiteral("1"));
    ZoltPlayerWenCodec* b = newPlayer(QStringLiteral("2"));
    for (ZoltPlayerWenCodec* p : {a, b}) {
        p->setSyncController(&group);
        p->setIsSync(true);
        p->create();
    }
    EXPECT_EQ(group.players().size(), 2);
    ASSERT_TRUE(orvtest::waitFor(
        [&] { return a->connectState() == ZoltPlayer::Connected && b->connectState() == ZoltPlayer::Connected; },
        15000));
    group.onSyncAction(QStringLiteral("pause"), 0);
    EXPECT_EQ(a->playState(), ZoltPlayer::Paused);
    EXPECT_EQ(b->playState(), ZoltPlayer::Paused);
    group.onSyncAction(QStringLiteral("play"), 0);
    EXPECT_EQ(a->playState(), ZoltPlayer::Playing);
    EXPECT_EQ(b->playState(), ZoltPlayer::Playing);
    group.onSyncAction(QStringLiteral("keyFrame"), 1);
    EXPECT_TRUE(a->isKeyFrameOnly() && b->isKeyFrameOnly());
    group.onSyncAction(QStringLiteral("keyFrame"), 0);
    // A released stream leaves the group.
    a->release();
    EXPECT_EQ(group.players().size(), 1);
    b->release();
    delete a;
    delete b;
    EXPECT_EQ(group.syncTimeStamp(), 0);
    m_surface->uploadSample(nullptr);
}

TEST_F(PlayerTest, ReleaseThenCreateWaitsForTheStopAndDeleteDuringStopWins)
{
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
    player->create();
    player->create(); // a second create while running makes nothing new
    EXPECT_EQ(ZoltPlayerWenCodec::liveEnginePlayers(), 1);
    player->release();
    player->create(); // queued until the first engine player has stopped
    EXPECT_FALSE(player->running());
    ASSERT_TRUE(orvtest::waitFor([&] { return player->running(); }, 10000));
    EXPECT_EQ(ZoltPlayerWenCodec::liveEnginePlayers(), 1);
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));

    // Released and deleted while the stop runs: deleted after it, never recreated.
    QPointer<ZoltPlayerWenCodec> guard(player);
    player->release();
    player->create();
    player->detachAndDeleteLater(0);
    EXPECT_FALSE(guard.isNull());
    EXPECT_TRUE(orvtest::waitFor([&] { return guard.isNull(); }, 10000));
    m_surface->uploadSample(nullptr);
}

// A self-signed server: the engine refuses its live stream until the
// client's pin of that certificate has reached the engine's own list.
TEST_F(PlayerTest, ASelfSignedServerPlaysOnceItsPinReachesTheEngine)
{
    QTemporaryDir dir;
    if (!QSqlDatabase::contains(QStringLiteral("localDB"))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("localDB"));
        db.setDatabaseName(dir.filePath(QStringLiteral("appData.db")));
        ASSERT_TRUE(db.open());
    }
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("localDB"));
    ASSERT_TRUE(CertificatePinStore::createTable(db));
    const int port = s_sim->httpsPort();
    CertificatePinStore pins;
    pins.remove(QStringLiteral("127.0.0.1"), port);
    zplayer::IQMediaService* service = GlobalData::instance()->mediaService();
    ASSERT_TRUE(publishEngineTlsPins(service));

    const AutonomyConnectInfo plain = s_directory->record;
    s_directory->record.useSSL = true;
    s_directory->record.port = port;
    const auto streamRequests = [] {
        return s_sim->control("GET", "/requests?path=/orvpro/streaming/getstream.cgi").size();
    };

    // Not pinned: no stream request gets through the handshake, no picture.
    const size_t before = streamRequests();
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
    player->create();
    orvtest::pump(4000);
    EXPECT_FALSE(m_surface->framePresented());
    EXPECT_NE(player->connectState(), ZoltPlayer::Connected);
    EXPECT_EQ(streamRequests(), before);
    delete player;

    // Pinned (what the trust dialog stores), handed to the engine: it plays.
    QSslSocket probe;
    probe.setPeerVerifyMode(QSslSocket::VerifyNone);
    probe.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
    ASSERT_TRUE(probe.waitForEncrypted(10000)) << probe.errorString().toStdString();
    ASSERT_TRUE(pins.pin(QStringLiteral("127.0.0.1"), port, CertificatePinStore::fingerprint(probe.peerCertificate())));
    ASSERT_TRUE(publishEngineTlsPins(service));
    player = newPlayer(QStringLiteral("1"));
    player->create();
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    EXPECT_TRUE(orvtest::waitFor([&] { return player->connectState() == ZoltPlayer::Connected; }, 5000));
    EXPECT_GT(streamRequests(), before);
    delete player;

    pins.remove(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(publishEngineTlsPins(service));
    s_directory->record = plain;
    m_surface->uploadSample(nullptr);
}

TEST_F(PlayerTest, ConnectStatesFollowTheServer)
{
    const auto run = [this](const char* fault, const std::vector<int>& want) {
        SCOPED_TRACE(fault);
        s_sim->control("POST", "/faults", fault);
        ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
        std::vector<int> states;
        QObject::connect(player, &ZoltPlayer::connectStateChanged,
                         [&states, player] { states.push_back(player->connectState()); });
        player->create();
        // The states arrive in this order (others may come between them).
        const auto seen = [&] {
            size_t at = 0;
            for (int state : states)
                if (at < want.size() && state == want[at])
                    ++at;
            return at == want.size();
        };
        EXPECT_TRUE(orvtest::waitFor(seen, 20000)) << ::testing::PrintToString(states);
        if (want.back() != ZoltPlayer::Connected) {
            EXPECT_TRUE(player->sdkNotifyCode().contains(QStringLiteral("return_code:")))
                << player->sdkNotifyCode().toStdString();
        }
        delete player; // deleted straight away: the stop still runs on the pool
        s_sim->control("DELETE", "/faults");
        return states;
    };
    // Too many sessions: OverMaxSession, not Error.
    run(R"({"kind":"negative_return","channel":1,"code":-1828716542})", {ZoltPlayer::OverMaxSession});
    // A credential the server refuses: Disconnected, with the server's code.
    run(R"({"kind":"negative_return","channel":1,"code":-1})", {ZoltPlayer::Disconnected});

    // Cut mid-frame once: the engine reconnects at once and pictures go on.
    s_sim->control("POST", "/faults", R"({"kind":"close_mid_frame","channel":1,"after_frames":10,"count":1})");
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    const std::string requests = s_sim->control("GET", "/requests?path=/orvpro/streaming/getstream.cgi");
    EXPECT_TRUE(orvtest::waitFor(
        [&] {
            return s_sim->control("GET", "/requests?path=/orvpro/streaming/getstream.cgi").size() > requests.size();
        },
        10000));
    const qint64 before = m_surface->timestamp();
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->timestamp() > before + 500; }, 10000));
    EXPECT_EQ(player->connectState(), ZoltPlayer::Connected);
    delete player;
    s_sim->control("DELETE", "/faults");
    m_surface->uploadSample(nullptr);
}

TEST_F(PlayerTest, RequestFollowsTheServerRecord)
{
    // What the server sees of each record: path, credential, channel and stream.
    const QString guid = QStringLiteral("0c3b1d52-7a8e-4f10-9d3e-5a1f2b3c000a");
    const struct {
        int serverType;
        QString channel;
        uint streamId;
        const char* path;
        std::vector<const char*> query; // parts the request carries
        bool fallback;
    } cases[] = {
        {0, QStringLiteral("1"), 0, "/orvpro/streaming/getstream.cgi", {"ch=1", "stream_id=0"}, false},
        // A stream the camera lacks: stream 0 instead, once said.
        {0, QStringLiteral("1"), 2, "/orvpro/streaming/getstream.cgi", {"stream_id=0"}, true},
        // First generation: basic credentials, the channel as the decimal of
        // the id's last four hexadecimal digits ("000a" is 10).
        {9, guid, 0, "/cgi-bin/getstream.cgi", {"ch=10", "stream_id=0"}, false},
    };
    const AutonomyConnectInfo saved = s_directory->record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        s_directory->record.serverType = c.serverType;
        s_directory->record.userName = "admin";
        s_directory->record.password = "admin";
        s_sim->control("DELETE", "/requests");
        ZoltPlayerWenCodec* player = newPlayer(c.channel);
        player->setStreamId(c.streamId);
        player->create();
        EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
        EXPECT_EQ(player->useFallbackStream(), c.fallback);
        const QJsonDocument log = QJsonDocument::fromJson(
            QByteArray::fromStdString(s_sim->control("GET", std::string("/requests?path=") + c.path)));
        const QJsonArray requests = log.isArray() ? log.array() : log.object().value("requests").toArray();
        ASSERT_FALSE(requests.isEmpty());
        const QJsonObject first = requests.first().toObject();
        const QString target = first.value("target").toString();
        for (const char* part : c.query)
            EXPECT_TRUE(target.contains(QString::fromLatin1(part))) << target.toStdString() << " lacks " << part;
        if (c.serverType >= 9) {
            EXPECT_TRUE(QJsonDocument(first.value("headers").toArray()).toJson().contains("Basic YWRtaW46YWRtaW4="));
        } else {
            EXPECT_TRUE(target.contains(QStringLiteral("sid=") + QString::fromStdString(saved.sid)))
                << target.toStdString();
        }
        delete player;
        m_surface->uploadSample(nullptr);
    }
    s_directory->record = saved;
}

namespace {

// The player with its engine's token (value 5) readable.
class TokenPlayer : public ZoltPlayerWenCodec {
public:
    QString engineToken() const
    {
        void* out = nullptr;
        char token[512] = {};
        if (enginePlayer() && ZSUCCEEDED(enginePlayer()->QueryInterface(&zplayer::IQPropertyStore::kIid, &out))) {
            auto* store = static_cast<zplayer::IQPropertyStore*>(out);
            store->GetValue(zplayer::MP_PROP_AUTH_TOKEN, token, sizeof token);
            store->Release();
        }
        return QString::fromLocal8Bit(token);
    }
};

} // namespace

// A new session token reaches a running stream of a Center session (servers
// of type 1, 3 or 5) or of a Daros server, and no other. The engine encodes
// the token into its requests, so after a cut the stream asks again with a
// space as "%20", once.
TEST_F(PlayerTest, ANewSessionTokenReachesTheRunningStreamsThatUseIt)
{
    const AutonomyConnectInfo saved = s_directory->record;
    const QString fresh = QStringLiteral("Bearer fresh+token");
    const auto setSession = [&](bool center, int serverType, int nasOS) {
        s_directory->record.serverType = serverType;
        s_directory->centerSession = center;
        s_directory->nasOS = nasOS;
        s_directory->token = fresh;
    };
    const auto newTokenPlayer = [&] {
        auto* player = new TokenPlayer;
        player->setProperty("channelID", QStringLiteral("1"));
        player->setAccessright(true);
        // The tile binds these: its audio right, and whether it is the active tile.
        player->setAudioright(true);
        player->setParentActived(true);
        player->setOutput(m_surface);
        return player;
    };
    const struct {
        const char* name;
        bool center;
        int serverType;
        int nasOS;
        bool taken;
    } cases[] = {
        {"Center session, server type 1", true, 1, 0, true},
        {"Center session, server type 3", true, 3, 0, true},
        {"Center session, server type 5", true, 5, 0, true},
        {"Center session, server type 0", true, 0, 0, false},
        {"Daros server", false, 0, 3, true},
        {"other server", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSession(c.center, c.serverType, c.nasOS);
        std::unique_ptr<TokenPlayer> player(newTokenPlayer());
        player->onSidChangeNotify(); // no stream yet: nothing
        player->create();
        if (!orvtest::waitFor([&] { return player->running() && !player->engineToken().isEmpty(); }, 30000)) {
            ADD_FAILURE() << "no running stream";
            continue;
        }
        EXPECT_EQ(player->engineToken().toStdString(), saved.sid);
        player->onSidChangeNotify();
        EXPECT_EQ(player->engineToken() == fresh, c.taken) << player->engineToken().toStdString();
        player.reset();
        m_surface->uploadSample(nullptr);
    }

    // On the wire: the request after a cut carries the new token.
    setSession(false, 0, 3);
    const auto targets = [] {
        std::vector<std::string> out;
        const QJsonDocument log = QJsonDocument::fromJson(QByteArray::fromStdString(
            s_sim->control("GET", "/requests?path=/orvpro/streaming/getstream.cgi")));
        const QJsonArray requests = log.isArray() ? log.array() : log.object().value("requests").toArray();
        for (const auto& r : requests)
            out.push_back(r.toObject().value("target").toString().toStdString());
        return out;
    };
    // The cases' engine players stop on the pool: one still connecting
    // would put its request after the log is emptied.
    ASSERT_TRUE(orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000));
    s_sim->control("DELETE", "/requests");
    // Cut after 5 s of pictures: the token changes well before.
    s_sim->control("POST", "/faults", R"({"kind":"close_mid_frame","channel":1,"after_frames":125,"count":1})");
    std::unique_ptr<TokenPlayer> player(newTokenPlayer());
    player->create();
    EXPECT_TRUE(orvtest::waitFor([&] { return !targets().empty(); }, 30000));
    player->onSidChangeNotify();
    EXPECT_TRUE(orvtest::waitFor([&] { return targets().size() >= 2; }, 30000));
    const auto seen = targets();
    if (seen.size() >= 2) {
        EXPECT_NE(seen[0].find("sid=" + saved.sid), std::string::npos) << seen[0];
        EXPECT_NE(seen[1].find("sid=Bearer%20fresh%2Btoken"), std::string::npos) << seen[1];
    }
    player.reset();
    s_sim->control("DELETE", "/faults");
    m_surface->uploadSample(nullptr);
    s_directory->record = saved;
    s_directory->centerSession = false;
    s_directory->nasOS = 0;
}

TEST_F(PlayerTest, ForcedCenterProxyCarriesTheStreamThroughTheCenter)
{
    // The data service decides the route, as in the program: a Center
    // session on the simulator's Center, which lists nvr1 under its lid.
    const QString lid = QStringLiteral("00000000000000000000000000000B01");
    PlayerDirectory::setCurrent(nullptr);
    PlayerDirectory* dataService = PlayerDirectory::current();
    PlayerDirectory::setCurrent(s_directory);
    ZoltDataService* ds = ZoltDataService::instance();
    ds->setSessionFlags(true, false, false);
    ds->setIp(QStringLiteral("127.0.0.1"));
    ds->setPort(uint(s_sim->httpPort("center1")));
    ds->setUseSSL(false);
    s_directory->routes = dataService;
    s_directory->routeKey = lid;

    struct Seen {
        std::string path, server, via;
        int port;
    };
    const auto streamRequests = [] {
        std::vector<Seen> out;
        const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(s_sim->control("GET", "/requests")))
                                   .array();
        for (const QJsonValue& v : all) {
            const QJsonObject r = v.toObject();
            if (r.value("path").toString().endsWith(QLatin1String("/streaming/getstream.cgi")))
                out.push_back({r.value("path").toString().toStdString(), r.value("server").toString().toStdString(),
                               r.value("via").toString().toStdString(), r.value("port").toInt()});
        }
        return out;
    };
    const std::string proxied = "/orvcenter/autonomies/" + lid.toStdString() + "/orvpro/streaming/getstream.cgi";
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced ? "forceAutonomyProxy on" : "forceAutonomyProxy off");
        ZoltSetting::instance()->setForceAutonomyProxy(forced);
        EXPECT_EQ(dataService->shouldRouteAutonomyViaProxy(lid), forced);
        s_sim->control("DELETE", "/requests");
        orvtest::LogCapture log(QtDebugMsg);
        ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
        player->create();
        // Pictures arrive either way; the request log shows the way they took.
        EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 30000));
        EXPECT_TRUE(orvtest::waitFor([&] { return !streamRequests().empty(); }, 10000));
        EXPECT_GE(log.count(QStringLiteral("useCenterProxy=%1").arg(forced)), 1);
        EXPECT_EQ(log.count(QStringLiteral("useCenterProxy=%1").arg(!forced)), 0);
        EXPECT_EQ(log.count(QStringLiteral("[AutonomyProxy] Live via Center proxy")) > 0, forced);
        for (const Seen& r : streamRequests()) {
            if (forced) {
                // As the Center received it, then as nvr1 handled it behind the Center.
                const bool atCenter = r.server == "center1";
                EXPECT_EQ(r.path, atCenter ? proxied : std::string("/orvpro/streaming/getstream.cgi"));
                EXPECT_EQ(r.via, atCenter ? "" : "center1");
                EXPECT_EQ(r.port, s_sim->httpPort("center1"));
            } else {
                EXPECT_EQ(r.path, "/orvpro/streaming/getstream.cgi");
                EXPECT_EQ(r.server, "nvr1");
                EXPECT_EQ(r.via, "");
                EXPECT_EQ(r.port, s_sim->httpPort());
            }
        }
        if (forced) {
            const auto seen = streamRequests();
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const Seen& r) { return r.server == "center1"; }));
            EXPECT_GE(log.count(QStringLiteral("prefix=orvcenter/autonomies/%1/orvpro").arg(lid)), 1);
        }
        player->release();
        QPointer<ZoltPlayerWenCodec> guard(player);
        player->detachAndDeleteLater(0);
        EXPECT_TRUE(orvtest::waitFor([&] { return guard.isNull(); }, 10000));
        m_surface->releaseMediaSample();
        m_surface->uploadSample(nullptr);
    }
    ZoltSetting::instance()->setForceAutonomyProxy(false);
    ds->setSessionFlags(false, false, false);
    s_directory->routes = nullptr;
    s_directory->routeKey = QStringLiteral("nvr1");
}

TEST_F(PlayerTest, StressOfStartStopAndDeleteLeavesNoEnginePlayer)
{
    // Four players, each on its own surface, started and taken down in four
    // ways in each of twelve rounds: released and deleted while that stop still runs,
    // stopped and deleted, deleted while running, restarted and deleted.
    // Rounds end at different points of the stream's life (before it
    // connects, once connected, after a picture); the last round must show
    // pictures on every surface again.
    constexpr int kPlayers = 4;
    enum Until { Nothing, Connected, Picture };
    std::vector<ZoltVideoSurface*> surfaces;
    std::vector<QPointer<ZoltPlayerWenCodec>> players;
    const auto startAll = [&] {
        for (int i = 0; i < kPlayers; ++i) {
            auto* surface = new ZoltVideoSurface(m_window->contentItem());
            surface->setSize(QSizeF(160, 120));
            surface->setPosition(QPointF(160 * (i % 2), 120 * (i / 2)));
            surfaces.push_back(surface);
            auto* player = new ZoltPlayerWenCodec;
            player->setProperty("channelID", QString::number(1 + i)); // channel 4 has sound too
            player->setAccessright(true);
            player->setOutput(surface);
            player->create();
            players.emplace_back(player);
        }
    };
    const auto allGone = [&] {
        if (!orvtest::waitFor(
                [&] { return std::all_of(players.begin(), players.end(), [](const auto& p) { return p.isNull(); }); },
                20000))
            return false;
        players.clear();
        for (ZoltVideoSurface* surface : std::exchange(surfaces, {}))
            delete surface;
        return orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 20000);
    };
    for (int round = 0; round < 12; ++round) {
        const Until until = Until(round % 3);
        SCOPED_TRACE(round);
        startAll();
        if (until == Connected) {
            EXPECT_TRUE(orvtest::waitFor(
                [&] {
                    return std::all_of(players.begin(), players.end(),
                                       [](const auto& p) { return p && p->connectState() == ZoltPlayer::Connected; });
                },
                30000));
        }
        if (until == Picture) {
            EXPECT_TRUE(orvtest::waitFor(
                [&] { return std::all_of(surfaces.begin(), surfaces.end(), [](auto* s) { return s->framePresented(); }); },
                30000));
        }
        players[0]->release(); // its stop runs on the pool while the delete comes
        players[0]->detachAndDeleteLater(0);
        players[1]->stop();
        players[1]->detachAndDeleteLater(0);
        players[2]->detachAndDeleteLater(0);
        players[3]->release();
        players[3]->create();
        players[3]->detachAndDeleteLater(0);
        ASSERT_TRUE(allGone()) << ZoltPlayerWenCodec::liveEnginePlayers() << " engine players left";
    }
    // The last run: pictures arrive on every surface, then all is released.
    startAll();
    EXPECT_TRUE(orvtest::waitFor(
        [&] { return std::all_of(surfaces.begin(), surfaces.end(), [](auto* s) { return s->framePresented(); }); },
        30000));
    for (auto& player : players)
        player->detachAndDeleteLater(0);
    EXPECT_TRUE(allGone()) << ZoltPlayerWenCodec::liveEnginePlayers() << " engine players left";
}

TEST(PlayerStates, StreamStatusRule)
{
    using P = ZoltPlayer;
    const int32_t overMax = int32_t(0x93000002u), overMax2 = int32_t(0x93000006u), refused = int32_t(0x93000005u);
    const struct {
        P::ConnectState before;
        int32_t status, returnCode;
        P::ConnectState after;
        bool stop;
    } cases[] = {
        {P::Connecting, 3, 0, P::Connected, false},
        {P::Disconnected, 2, 0, P::Disconnected, false}, // connecting keeps Disconnected
        {P::Error, 2, 0, P::Error, false},
        {P::Connected, 2, 0, P::Connecting, false},
        {P::Connected, 4, 0, P::Disconnected, false},
        {P::Connected, 1, overMax, P::OverMaxSession, false}, // not Error
        {P::Connected, 1, overMax2, P::OverMaxSession, false},
        {P::Connected, 1, refused, P::Error, true},
        {P::Connected, 1, 0, P::Error, false},
        {P::Disconnected, 3, 0, P::Connected, false},
    };
    for (const auto& c : cases) {
        bool stop = false;
        EXPECT_EQ(ZoltPlayerWenCodec::nextConnectState(c.before, c.status, c.returnCode, &stop), c.after)
            << c.before << " " << c.status << " " << c.returnCode;
        EXPECT_EQ(stop, c.stop);
    }
}

TEST(PlayerStates, EmptyCredentialShowsErrorWithoutAnEnginePlayer)
{
    TestDirectory directory;
    directory.record.host = "127.0.0.1";
    PlayerDirectory::setCurrent(&directory);
    ZoltPlayerWenCodec player;
    player.setProperty("channelID", QStringLiteral("1"));
    player.create();
    EXPECT_FALSE(player.running());
    EXPECT_EQ(player.connectState(), ZoltPlayer::Error);
    EXPECT_EQ(ZoltPlayerWenCodec::liveEnginePlayers(), 0);
    PlayerDirectory::setCurrent(nullptr);
}

TEST(PlayerStates, FrameScheduleWaitIsNotifiedOnTheGuiThreadAndALostOutputIsForgotten)
{
    ZoltPlayerWenCodec player;
    QSignalSpy waiting(&player, &ZoltPlayer::isWaitingFrameScheduleChanged);
    EXPECT_FALSE(player.isWaitingFrameSchedule());
    player.setScheduledFrameTime(5000);
    EXPECT_TRUE(player.isWaitingFrameSchedule());
    EXPECT_EQ(waiting.count(), 1);
    player.setScheduledFrameTime(7000); // still waiting: no signal
    EXPECT_EQ(waiting.count(), 1);
    player.setIsSeeking(true);
    player.setIsSeeking(false); // the end of a seek ends the wait
    EXPECT_FALSE(player.isWaitingFrameSchedule());
    EXPECT_EQ(waiting.count(), 2);
    // Engine threads set the deadline; the signal arrives on the player's thread.
    Qt::HANDLE emittedOn = nullptr;
    QObject::connect(&player, &ZoltPlayer::isWaitingFrameScheduleChanged, &player,
                     [&] { emittedOn = QThread::currentThreadId(); }, Qt::DirectConnection);
    std::thread engine([&] { player.setScheduledFrameTime(0); });
    engine.join();
    EXPECT_TRUE(player.isWaitingFrameSchedule());
    EXPECT_EQ(waiting.count(), 2);
    ASSERT_TRUE(waiting.wait(2000));
    EXPECT_EQ(emittedOn, QThread::currentThreadId());

    // A deleted output surface is dropped without signals.
    auto* surface = new ZoltVideoSurface;
    player.setOutput(surface);
    ASSERT_EQ(player.output(), surface);
    QSignalSpy anySignal(&player, &ZoltPlayer::outputsChanged);
    delete surface;
    EXPECT_EQ(player.output(), nullptr);
    EXPECT_EQ(anySignal.count(), 0);
    auto* next = new ZoltVideoSurface;
    player.setOutput(next);
    EXPECT_EQ(player.output(), next);
    player.setOutput(nullptr);
    delete next;
}

TEST(PlayerStates, CodecNames)
{
    const std::pair<int, const char*> names[] = {{0, "--"},       {3, "Raw"},       {4100, "MJPEG"}, {4106, "MPEG-4"},
                                                 {4112, "H.264"}, {4114, "MxPEG"},  {4129, "H.265"}, {4133, "H.264+"},
                                                 {4131, "H.265"}, {4136, "H.265+"}, {4137, "AV1"},   {4138, "Unknown"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(ZoltPlayerWenCodec::codecName(code), QString::fromLatin1(name)) << code;
    // The auth kinds of server records: the shared helpers' table
    // (timeline_snapshot_test); first-generation records carry user:password.
}

namespace {

// The session's SIP information as the player sees it: the intercom's
// talking channel and its change signal (the program's object can only be
// put in a talk by a signed-in intercom call).
class SipTalkStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString talkingChannelID READ talkingChannelID NOTIFY talkingChannelIDChanged)
public:
    QString talkingChannelID() const { return m_channel; }
    void setTalking(const QString& channel)
    {
        if (channel == m_channel)
            return;
        m_channel = channel;
        emit talkingChannelIDChanged();
    }
signals:
    void talkingChannelIDChanged();

private:
    QString m_channel;
};

const QString kNotTaken = QStringLiteral("frame not taken by the surface within");

} // namespace

TEST_F(PlayerTest, DecoderHandsTheNextFrameOnlyOnceTheSurfaceTookTheLast)
{
    // A limit far above the test's waits: only the surface or a stop ends a wait.
    ZoltPlayerWenCodec::setUploadWaitLimitMs(20000);
    orvtest::LogCapture log(QtDebugMsg);
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("2"));
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    const qint64 first = m_surface->timestamp();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->timestamp() != first; }, 5000));
    // The surface stops drawing: the frame it holds is not taken, and the
    // decoder hands no further frame (25 come each second).
    const auto heldBack = [&] {
        m_surface->setContentVisible(false);
        if (!orvtest::waitFor([&] { return player->isFrameWaitingUpload(); }, 5000))
            return false;
        orvtest::pump(200);
        const qint64 held = m_surface->timestamp();
        orvtest::pump(1000);
        return m_surface->timestamp() == held && player->isFrameWaitingUpload();
    };
    EXPECT_TRUE(heldBack());
    // Drawing again: the held frame is uploaded and the frames go on.
    const qint64 held = m_surface->timestamp();
    m_surface->setContentVisible(true);
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->timestamp() != held; }, 5000));
    const qint64 resumed = m_surface->timestamp();
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->timestamp() > resumed + 500; }, 5000));
    // Released while the decoder waits: the stop is not held up and the
    // engine player ends (TearDown).
    EXPECT_TRUE(heldBack());
    QElapsedTimer clock;
    clock.start();
    player->release();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(player->isFrameWaitingUpload());
    EXPECT_FALSE(player->running());
    EXPECT_TRUE(orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000));
    EXPECT_EQ(log.count(kNotTaken), 0);
    delete player;
    ZoltPlayerWenCodec::setUploadWaitLimitMs(0);
    m_surface->setContentVisible(true);
    m_surface->uploadSample(nullptr);
}

TEST_F(PlayerTest, SurfaceThatDoesNotDrawHoldsTheDecoderBackOnceAtMost)
{
    orvtest::LogCapture log(QtDebugMsg);
    const auto framesGoOn = [&] {
        for (int i = 0; i < 3; ++i) {
            const qint64 t = m_surface->timestamp();
            if (!orvtest::waitFor([&] { return m_surface->timestamp() > t + 200; }, 3000))
                return false;
        }
        return true;
    };
    // A hidden window does not draw: nothing waits for it.
    m_window->hide();
    ASSERT_TRUE(orvtest::waitFor([&] { return !m_window->isExposed(); }, 5000));
    orvtest::pump(100);
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->hasVideo(); }, 15000));
    EXPECT_TRUE(framesGoOn());
    EXPECT_EQ(log.count(kNotTaken), 0);
    // Shown, it draws and the handshake runs; its content switched off, a
    // frame waits out the live limit once, and then the frames go on
    // without waiting (a busy machine may have missed the limit before).
    m_window->show();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 10000));
    EXPECT_TRUE(framesGoOn());
    const int before = log.count(kNotTaken);
    // A limit missed before this count (a busy render thread) lets the
    // frames go on until the next upload: content switched off before that
    // upload would never be waited for. Wait for one first.
    std::atomic<int> uploads{0};
    const QMetaObject::Connection counting = QObject::connect(
        m_surface, &ZoltVideoSurface::textureUploaded, m_surface, [&] { ++uploads; }, Qt::DirectConnection);
    EXPECT_TRUE(orvtest::waitFor([&] { return uploads.load() > 0; }, 5000));
    QObject::disconnect(counting);
    m_surface->setContentVisible(false);
    EXPECT_TRUE(orvtest::waitFor([&] { return log.count(kNotTaken + QStringLiteral(" 25 ms")) > before; }, 5000));
    const int after = log.count(kNotTaken);
    EXPECT_TRUE(framesGoOn());
    EXPECT_EQ(log.count(kNotTaken), after);
    player->release();
    delete player;
    m_surface->setContentVisible(true);
    m_surface->uploadSample(nullptr);
}

TEST_F(PlayerTest, HardwareDecodingFollowsTheSettingAfterASpreadOutDelay)
{
    ZoltSetting* setting = ZoltSetting::instance();
    const bool savedOn = setting->defaultUseHwaccel();
    const int savedMax = setting->maxHwAccelCount();
    setting->setDefaultUseHwaccel(false);
    setting->setMaxHwAccelCount(64);
    // Sixteen tiles, the first with a stream on the engine: no hardware
    // decoder here takes its format (the engine's format event says so).
    std::vector<std::unique_ptr<ZoltPlayerWenCodec>> players;
    for (int i = 0; i < 16; ++i)
        players.emplace_back(newPlayer(QString::number(1 + i % 3)));
    ZoltPlayerWenCodec* streaming = players[0].get();
    ZoltPlayerWenCodec* unsupported = streaming;
    streaming->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    ASSERT_TRUE(orvtest::waitFor([&] { return !streaming->hwAccelSupported(); }, 5000));
    QElapsedTimer clock;
    std::map<ZoltPlayerWenCodec*, qint64> switchedAt;
    for (auto& p : players) {
        EXPECT_FALSE(p->enableHwAccel());
        QObject::connect(p.get(), &ZoltPlayer::enableHwAccelChanged, p.get(),
                         [&, p = p.get()] { switchedAt[p] = clock.elapsed(); });
    }

    // On: nobody switches at once; each after 0, 1, 2 or 3 s, not all alike.
    clock.start();
    setting->setDefaultUseHwaccel(true);
    std::map<ZoltPlayerWenCodec*, int> delays;
    for (auto& p : players) {
        EXPECT_FALSE(p->enableHwAccel());
        if (p.get() == unsupported) {
            EXPECT_EQ(p->pendingHwDecodeDelayMs(), -1);
            continue;
        }
        const int delay = p->pendingHwDecodeDelayMs();
        EXPECT_TRUE(delay == 0 || delay == 1000 || delay == 2000 || delay == 3000) << delay;
        delays[p.get()] = delay;
    }
    std::set<int> distinct;
    for (const auto& [p, d] : delays)
        distinct.insert(d);
    EXPECT_GT(distinct.size(), 1u);
    EXPECT_TRUE(orvtest::waitFor([&] { return switchedAt.size() == delays.size(); }, 6000));
    for (const auto& [p, at] : switchedAt) {
        EXPECT_NE(p, unsupported);
        EXPECT_TRUE(p->enableHwAccel());
        // Coarse timers may fire up to 5 % early.
        EXPECT_GE(at, delays[p] * 95 / 100 - 20) << delays[p];
    }
    EXPECT_FALSE(unsupported->enableHwAccel());
    // The engine keeps decoding (no hardware decoder is offered here).
    const qint64 t = m_surface->timestamp();
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->timestamp() > t + 500; }, 5000));

    // Off: every tile at once; a switch still pending is dropped.
    setting->setDefaultUseHwaccel(false);
    for (auto& p : players)
        EXPECT_FALSE(p->enableHwAccel());
    setting->setDefaultUseHwaccel(true);
    setting->setDefaultUseHwaccel(false);
    for (auto& p : players)
        EXPECT_EQ(p->pendingHwDecodeDelayMs(), -1);
    switchedAt.clear();
    orvtest::pump(3500);
    EXPECT_TRUE(switchedAt.empty());
    // The channel limit changing re-evaluates the same way.
    setting->setDefaultUseHwaccel(true);
    setting->setMaxHwAccelCount(32);
    EXPECT_GE(players[2]->pendingHwDecodeDelayMs(), 0);

    streaming->release();
    players.clear();
    setting->setDefaultUseHwaccel(savedOn);
    setting->setMaxHwAccelCount(savedMax);
    m_surface->uploadSample(nullptr);
}

// The anti-aliasing setting changes how a picture decoded at a reduced
// scale is drawn: that one is let go, to be drawn anew; a full-scale one stays.
TEST_F(PlayerTest, AntiAliasingRedrawsOnlyADownscaledPicture)
{
    ZoltSetting* setting = ZoltSetting::instance();
    const bool saved = setting->enableAntiAliasing();
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("2")); // H.264 with B-frames
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    // Paused: the picture held is the last one.
    EXPECT_TRUE(player->pause());
    orvtest::pump(300);
    for (const int downScale : {1, 2}) {
        SCOPED_TRACE(downScale);
        m_surface->setProperty("downScale", downScale);
        ASSERT_TRUE(m_surface->hasVideo());
        setting->setEnableAntiAliasing(!setting->enableAntiAliasing());
        EXPECT_EQ(m_surface->hasVideo(), downScale == 1);
    }
    // Playing again brings the next picture.
    EXPECT_TRUE(player->play());
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->hasVideo(); }, 5000));
    player->release();
    delete player;
    setting->setEnableAntiAliasing(saved);
    m_surface->setProperty("downScale", 1);
    m_surface->uploadSample(nullptr);
}

// The decoder thread hands a tile that shows its picture reduced a 32-bit RGB
// copy made by the engine at the size the tile shows it at; the frame itself
// stays whole for snapshots; zoom or a tile as large as the picture gets the
// whole picture only.
TEST_F(PlayerTest, TheSurfaceIsHandedThePictureAtTheSizeItShowsIt)
{
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("2")); // 320 x 240, H.264 with B-frames
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    const struct {
        int downScale;
        QSize output;
        ZoltVideoSurface::FillMode mode;
        bool crop;
        QSize handed; // empty: the whole picture only
    } cases[] = {
        {2, {160, 128}, ZoltVideoSurface::Stretch, false, {160, 128}},
        {4, {80, 64}, ZoltVideoSurface::Stretch, false, {80, 64}},
        {2, {160, 160}, ZoltVideoSurface::KeepAspectRatio, false, {160, 120}},
        {1, {160, 128}, ZoltVideoSurface::Stretch, false, {}},
        {2, {160, 128}, ZoltVideoSurface::Stretch, true, {}},
        {2, {320, 240}, ZoltVideoSurface::Stretch, false, {}},
    };
    // The software scene graph turns every whole frame into a picture on arrival.
    const bool convertsOnArrival = m_window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "downScale " << c.downScale << " output " << c.output.width() << "x"
                                        << c.output.height() << " mode " << int(c.mode) << " crop " << c.crop);
        m_surface->setProperty("downScale", c.downScale);
        m_surface->setOutputSize(c.output);
        m_surface->setProperty("fillMode", int(c.mode));
        m_surface->setProperty("cropEnabled", c.crop);
        // A size change takes effect from the next picture.
        const qint64 from = m_surface->timestamp();
        ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->timestamp() > from + 200; }, 5000));
        const QSize handed = convertsOnArrival ? QSize() : c.handed;
        EXPECT_EQ(m_surface->heldDisplaySize(), handed);
        EXPECT_EQ(m_surface->heldDisplayKind(), handed.isEmpty() ? 0 : 2);
        EXPECT_EQ(m_surface->getCurrentImage().size(), QSize(320, 240)) << "a snapshot is of the whole picture";
        EXPECT_TRUE(orvtest::waitFor([&] { return distinctPixels() > 40; }, 5000)) << "a picture is shown";
    }
    player->release();
    delete player;
    m_surface->setProperty("downScale", 1);
    m_surface->setProperty("cropEnabled", false);
    m_surface->setProperty("fillMode", int(ZoltVideoSurface::Stretch));
    m_surface->uploadSample(nullptr);
}

// A recording opened where nothing was recorded (after a recording that
// ended, or ahead of the present) sends no picture: the engine reports the
// end, the player seeks again, then gives up its wait for the first picture
// and asks for the server's timeline at that time; no error is shown.
TEST_F(PlayerTest, APlaybackTimeWithoutRecordingsEndsTheFirstPictureWait)
{
    const struct {
        const char* channel;
        qint64 t;
    } cases[] = {{"5", 1600007200000}, {"1", QDateTime::currentMSecsSinceEpoch() + 3600000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        ZoltPlayerWenCodec* player = newPlayer(QString::fromLatin1(c.channel));
        QSignalSpy recheck(player, &ZoltPlayerWenCodec::needRecheckRecordingFromServer);
        QSignalSpy ends(player, &ZoltPlayer::endOfStream);
        player->create();
        ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
        m_surface->releaseMediaSample();
        ASSERT_TRUE(player->seek(c.t));
        EXPECT_TRUE(player->isPlaybackPendingFirstFrame());
        // Two retries at most: 3 s, then 10 s.
        EXPECT_TRUE(orvtest::waitFor([&] { return !player->isPlaybackPendingFirstFrame(); }, 30000));
        ASSERT_EQ(recheck.count(), 1);
        EXPECT_EQ(recheck.first().first().toLongLong(), c.t);
        EXPECT_EQ(ends.count(), 0);
        EXPECT_FALSE(m_surface->framePresented());
        EXPECT_NE(player->connectState(), ZoltPlayer::Error);
        EXPECT_FALSE(player->isSeeking());
        player->release();
        delete player;
        m_surface->uploadSample(nullptr);
    }
}

// Ends the engine reported for the source a seek is re-opening (reported as
// the seek starts, so handled while the old source is being stopped) are not
// the new position's: they neither count as its retries nor end its wait,
// which still takes its own retries (the first after 3 s) and then asks the
// server once.
TEST_F(PlayerTest, EndsOfTheSourceBeingReopenedDoNotCountForTheNewPosition)
{
    const qint64 t = 1600007200000;
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("5"));
    QSignalSpy recheck(player, &ZoltPlayerWenCodec::needRecheckRecordingFromServer);
    QSignalSpy ends(player, &ZoltPlayer::endOfStream);
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    m_surface->releaseMediaSample();
    // Three ends: as many as give up a position's wait.
    for (int i = 0; i < 3; ++i)
        player->onEngineEvent(zplayer::MEDIA_EVENT_END_OF_STREAM, nullptr);
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    ASSERT_TRUE(player->seek(t));
    qint64 askedAfter = -1;
    QObject::connect(player, &ZoltPlayerWenCodec::needRecheckRecordingFromServer, player,
                     [&] { askedAfter = sinceSeek.elapsed(); });
    EXPECT_TRUE(orvtest::waitFor([&] { return !player->isPlaybackPendingFirstFrame(); }, 30000));
    ASSERT_EQ(recheck.count(), 1);
    EXPECT_EQ(recheck.first().first().toLongLong(), t);
    EXPECT_GE(askedAfter, 2900) << "the server was asked before the first retry";
    EXPECT_EQ(ends.count(), 0);
    EXPECT_FALSE(player->isSeeking());
    EXPECT_NE(player->connectState(), ZoltPlayer::Error);
    player->release();
    delete player;
    m_surface->uploadSample(nullptr);
}

// A play or pause asked while a recording seek still buffers is what the
// seek ends in; without one the seek ends in the state from before it. The
// ask comes as the seek's re-opened source starts (in the same turn of the
// event loop), so the seek's "ready" report, which is delivered through the
// event loop once the new source has its first pictures, always follows it.
TEST_F(PlayerTest, APlayOrPauseAskedWhileASeekBuffersIsWhatTheSeekEndsIn)
{
    enum Ask { None, Play, Pause, GroupPause };
    const struct {
        const char* what;
        bool pausedBefore;
        Ask ask;
        ZoltPlayer::PlayState ends;
    } cases[] = {
        {"playing, paused while buffering", false, Pause, ZoltPlayer::Paused},
        {"paused, played while buffering", true, Play, ZoltPlayer::Playing},
        {"playing, sync group paused while buffering", false, GroupPause, ZoltPlayer::Paused},
        {"playing, nothing asked", false, None, ZoltPlayer::Playing},
        {"paused, nothing asked", true, None, ZoltPlayer::Paused},
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZoltSyncController group;
        ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("1"));
        if (c.ask == GroupPause) {
            player->setSyncController(&group);
            player->setIsSync(true);
        }
        player->create();
        ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
        // Into the recordings, played to the end of that first seek.
        ASSERT_TRUE(player->seek(now - 600000));
        ASSERT_TRUE(orvtest::waitFor(
            [&] { return !player->isBuffering() && player->playState() == ZoltPlayer::Playing; }, 20000))
            << "play state " << player->playState();
        if (c.pausedBefore) {
            ASSERT_TRUE(player->pause());
            ASSERT_EQ(player->playState(), ZoltPlayer::Paused);
        }
        // The seek re-opens the source and starts it again, still buffering.
        bool asked = false;
        const QMetaObject::Connection started = QObject::connect(player, &ZoltPlayer::playStateChanged, [&] {
            if (asked || !player->isBuffering() || player->playState() != ZoltPlayer::Playing)
                return;
            asked = true;
            switch (c.ask) {
            case None: break;
            case Play: EXPECT_TRUE(player->play()); break;
            case Pause: EXPECT_TRUE(player->pause()); break;
            case GroupPause: group.onSyncAction(QStringLiteral("pause"), 0); break;
            }
        });
        ASSERT_TRUE(player->seek(now - 300000));
        EXPECT_TRUE(orvtest::waitFor([&] { return asked && !player->isBuffering(); }, 20000));
        QObject::disconnect(started);
        ASSERT_TRUE(asked);
        orvtest::pump(500);
        EXPECT_EQ(player->playState(), c.ends);
        player->release();
        delete player;
        m_surface->uploadSample(nullptr);
    }
}

TEST_F(PlayerTest, IntercomTalkGatesTheCameraSound)
{
    if (!g_pulse || !g_pulse->ready())
        GTEST_SKIP() << "needs PulseAudio: no server (packages pulseaudio, pulseaudio-utils)";
    // The player follows the session's SIP information through the data
    // service, as in the program.
    ZoltDataService* ds = ZoltDataService::instance();
    QObject* savedSip = ds->sipInfo();
    SipTalkStandIn sip;
    PlayerDirectory::setCurrent(nullptr);
    ZoltPlayerWenCodec* player = newPlayer(QStringLiteral("4"));
    PlayerDirectory::setCurrent(s_directory);
    ds->setSipInfo(&sip);
    player->setAudioEnabled(true);
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 15000));
    ASSERT_TRUE(orvtest::waitFor([&] { return player->audioPlayer()->hasSink(); }, 10000));
    const struct {
        bool sipPlayer;
        const char* talking;
        bool plays;
    } cases[] = {{false, "", true}, {false, "7", false}, {true, "7", true}, {true, "", false}, {false, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sipPlayer ? "intercom player" : "camera player") + ", talking '" + c.talking + "'");
        player->setIsSipPlayer(c.sipPlayer);
        sip.setTalking(QString::fromLatin1(c.talking));
        EXPECT_EQ(player->isAudioOutputGateOpen(), c.plays);
        // What the output buffered plays out first.
        if (c.plays)
            EXPECT_TRUE(orvtest::waitFor([&] { return g_pulse->playedLevel(500) > 1000; }, 6000));
        else
            EXPECT_TRUE(orvtest::waitFor([&] { return g_pulse->playedLevel(500) < 100; }, 6000));
    }
    player->release();
    delete player;
    ds->setSipInfo(savedSip);
    m_surface->uploadSample(nullptr);
}

int main(int argc, char** argv)
{
    // Before anything opens an audio device.
    orvtest::PulseNullSink pulse;
    g_pulse = &pulse;
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "videoplayer_player_test.moc"
