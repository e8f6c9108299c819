// The player with the server-side transcoding service: libzplayer.so as the
// program loads it, a simulator camera streamed live into a ZoltPlayer, and
// the simulator's transcoding peer as the service. The client reaches the
// service on fixed ports, so the peer listens on a loopback address of this
// run's own; the peer's request log shows what the engine sent it.
#include "settings/zoltsetting.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "videoplayer_testengine.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

using videotest::Engine;
using videotest::TestDirectory;

// 127.77.x.y from the process id: two runs at once do not meet.
QString peerHost()
{
    const unsigned pid = unsigned(::getpid());
    return QStringLiteral("127.77.%1.%2").arg((pid >> 8) & 0xFF).arg(std::max(1u, pid & 0xFF));
}

class TranscodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string scenario =
            orvtest::requiredEnv("ORV_SOURCE_DIR") + "/orv_app/client/tests/fixtures/videoplayer/player.json";
        s_host = new QString(peerHost());
        s_sim = orvsim::Simulator::start(scenario, {"--no-tls", "--transcode", "--transcode-bind",
                                                    s_host->toStdString(), "--transcode-control-port", "10888",
                                                    "--transcode-stream-port", "10889"})
                    .release();
        s_engine = new Engine;
        s_directory = new TestDirectory;
        s_directory->record = videotest::simulatorServer(s_sim->httpPort(), orvsim::adminSessionId(s_sim->httpPort()));
        PlayerDirectory::setCurrent(s_directory);
    }
    static void TearDownTestSuite()
    {
        PlayerDirectory::setCurrent(nullptr);
        delete s_engine;
        delete s_sim;
        delete s_directory;
        delete s_host;
        s_engine = nullptr;
        s_sim = nullptr;
        s_directory = nullptr;
        s_host = nullptr;
    }
    void SetUp() override
    {
        s_sim->control("DELETE", "/faults");
        s_sim->control("DELETE", "/requests");
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(320, 240);
        m_surface = new ZoltVideoSurface(m_window->contentItem());
        m_surface->setSize(QSizeF(320, 240));
        m_window->show();
        ZoltSetting* setting = ZoltSetting::instance();
        // The second of the four service users is the peer's.
        setting->setSolenUrl(QStringLiteral("http://127.0.0.1;;http://%1:8080/").arg(*s_host));
        setting->setSolenUser(0);
        setting->setEnableSolen(true);
    }
    void TearDown() override
    {
        if (m_player) {
            m_player->release();
            QPointer<ZoltPlayerWenCodec> guard(m_player);
            m_player->detachAndDeleteLater(0);
            EXPECT_TRUE(orvtest::waitFor([&] { return guard.isNull(); }, 10000));
        }
        EXPECT_TRUE(orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 10000));
        ZoltSetting::instance()->setEnableSolen(false);
        m_window.reset();
    }
    // Channel 2 streams H.264 with B-frames, 320 x 240.
    ZoltPlayerWenCodec* newPlayer(int useSolen)
    {
        m_player = new ZoltPlayerWenCodec;
        m_player->setProperty("channelID", QStringLiteral("2"));
        m_player->setAccessright(true);
        m_player->setOutput(m_surface);
        m_player->setUseSolen(useSolen);
        return m_player;
    }
    // The peer's log of one path: the request bodies, oldest first.
    static QList<QJsonObject> requests(const QString& path)
    {
        const QJsonArray all = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                           s_sim->control("GET", "/requests?prefix=" + path.toStdString())))
                                   .array();
        QList<QJsonObject> out;
        for (const QJsonValue& r : all)
            if (r.toObject().value("path").toString() == path)
                out.append(QJsonDocument::fromJson(r.toObject().value("body").toString().toUtf8()).object());
        return out;
    }
    // The option value of the newest "set" of an option.
    static QJsonObject lastOption(const QString& option)
    {
        const QList<QJsonObject> sets = requests("mts/option/" + option);
        return sets.isEmpty() ? QJsonObject() : sets.last().value("mts_cmd").toObject().value("val").toObject();
    }

    static orvsim::Simulator* s_sim;
    static Engine* s_engine;
    static TestDirectory* s_directory;
    static QString* s_host;
    std::unique_ptr<QQuickWindow> m_window;
    ZoltVideoSurface* m_surface = nullptr;
    ZoltPlayerWenCodec* m_player = nullptr;
};

orvsim::Simulator* TranscodeTest::s_sim = nullptr;
Engine* TranscodeTest::s_engine = nullptr;
TestDirectory* TranscodeTest::s_directory = nullptr;
QString* TranscodeTest::s_host = nullptr;

} // namespace

// Service user 6 is the list's second entry: the engine opens a session
// there with the device, the encoder (codec and options from `solenParam`,
// the surface's size) and the whole picture, and the pictures that come
// back are of the encoder's size. A new tile size reaches the running
// session; new parameters re-open the stream, still transcoded.
TEST_F(TranscodeTest, ASmallLiveStreamGoesThroughItsServiceUser)
{
    m_surface->setOutputSize(QSize(160, 96));
    ZoltPlayerWenCodec* player = newPlayer(6);
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return player->resolution() == QSize(160, 96); }, 30000))
        << player->resolution().width() << "x" << player->resolution().height();
    EXPECT_TRUE(orvtest::waitFor([&] { return m_surface->framePresented(); }, 10000));
    EXPECT_EQ(requests("mts/create").size(), 1);
    const QJsonObject hw = lastOption("hwdevice");
    EXPECT_EQ(hw.value("type").toString().toStdString(), "vaapi");
    EXPECT_EQ(hw.value("name").toString().toStdString(), "/dev/dri/renderD128");
    QJsonObject venc = lastOption("venc");
    EXPECT_EQ(venc.value("codec").toString().toStdString(), "h264");
    EXPECT_EQ(venc.value("width").toInt(), 160);
    EXPECT_EQ(venc.value("height").toInt(), 96);
    EXPECT_EQ(venc.value("params").toString().toStdString(), "threads=1;profile=578;level=31;b=2M;g=30");
    const QJsonObject crop = lastOption("crop");
    EXPECT_EQ(crop.value("left").toDouble(), 0.0);
    EXPECT_EQ(crop.value("top").toDouble(), 0.0);
    EXPECT_EQ(crop.value("right").toDouble(), 1.0);
    EXPECT_EQ(crop.value("bottom").toDouble(), 1.0);

    player->setOutputSize(240, 144);
    EXPECT_TRUE(orvtest::waitFor([&] { return player->resolution() == QSize(240, 144); }, 30000));
    venc = lastOption("venc");
    EXPECT_EQ(venc.value("width").toInt(), 240);
    EXPECT_EQ(venc.value("height").toInt(), 144);

    // Stopping the engine to re-open the stream ends its session: that is
    // no refusal, so the player keeps its service user.
    player->setSolenParam(QStringLiteral("libx264,g=5"));
    EXPECT_TRUE(orvtest::waitFor(
        [&] { return lastOption("venc").value("codec").toString() == "libx264" && requests("mts/create").size() == 2; },
        30000));
    EXPECT_EQ(lastOption("venc").value("params").toString().toStdString(), "g=5");
    EXPECT_EQ(lastOption("venc").value("width").toInt(), 160) << "a re-opened stream takes the surface's size";
    EXPECT_TRUE(orvtest::waitFor([&] { return player->resolution() == QSize(160, 96); }, 30000));
    EXPECT_EQ(player->useSolen(), 6);

    // Service off: the stream re-opens decoded as the camera sends it.
    ZoltSetting::instance()->setEnableSolen(false);
    const qsizetype sessions = requests("mts/create").size();
    player->setUseSolen(0);
    EXPECT_TRUE(orvtest::waitFor([&] { return player->resolution() == QSize(320, 240); }, 30000));
    player->setOutputSize(160, 96);
    orvtest::pump(500);
    EXPECT_EQ(requests("mts/create").size(), sessions);
}

// A service that refuses the session, and a service user the list has no
// entry for: the stream plays as the camera sends it; the refusal gives the
// user back.
TEST_F(TranscodeTest, WithoutAServiceTheCameraStreamIsShown)
{
    s_sim->control("POST", "/faults", R"({"kind": "refuse", "path": "mts/create"})");
    ZoltSetting::instance()->setSolenUser(1);
    ZoltPlayerWenCodec* player = newPlayer(2);
    player->create();
    ASSERT_TRUE(orvtest::waitFor([&] { return player->useSolen() == 0; }, 30000));
    EXPECT_EQ(ZoltSetting::instance()->solenUser(), 0);
    EXPECT_GE(requests("mts/create").size(), 1);
    EXPECT_TRUE(orvtest::waitFor([&] { return player->resolution() == QSize(320, 240); }, 30000));
    player->release();
    QPointer<ZoltPlayerWenCodec> guard(player);
    player->detachAndDeleteLater(0);
    ASSERT_TRUE(orvtest::waitFor([&] { return guard.isNull(); }, 10000));

    // Users 3 and 4 have no entry in a list of two.
    s_sim->control("DELETE", "/requests");
    player = newPlayer(3);
    player->create();
    EXPECT_TRUE(orvtest::waitFor([&] { return player->resolution() == QSize(320, 240); }, 30000));
    orvtest::pump(500);
    EXPECT_TRUE(requests("mts/create").isEmpty());
    EXPECT_EQ(player->useSolen(), 3);
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
