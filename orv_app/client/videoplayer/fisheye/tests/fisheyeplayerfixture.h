// The player on the simulator's fisheye camera, for the tests of the parts
// that dewarp its frames: the simulator (fisheyeplayer.json: a v360 fisheye
// clip with B-frames, lens 1 on a ceiling mount), the engine as the program
// loads it, a directory that answers the camera's lens values, and a surface
// in an offscreen window.
#pragma once

#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include "sessionbox/supporttables.h"

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "videoplayer_testengine.h"

#include <QMap>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace fisheyetest {

// The simulator's session, plus the lens values of the fisheye camera at
// the sizes `params` lists.
class FisheyeDirectory final : public PlayerDirectory {
public:
    videotest::TestDirectory session;
    std::mutex mutex;
    QMap<std::pair<int, int>, FisheyeDewarpParam> params; // guarded by mutex
    bool autonomyInfoByChannelID(const QString& id, AutonomyConnectInfo* info) override
    {
        return session.autonomyInfoByChannelID(id, info);
    }
    QArdunChannel* channel(const QString& id) override { return session.channel(id); }
    QString autonomyNameByChannelID(const QString& id) override { return session.autonomyNameByChannelID(id); }
    bool shouldRouteAutonomyViaProxy(const QString&) override { return false; }
    bool isChannelInVodiz(const QString&) override { return false; }
    QString centerHost() override { return {}; }
    uint16_t centerPort() override { return 0; }
    bool centerUseSsl() override { return false; }
    // The channel ID is ignored, so every channel shares the same lens values. A size matches only
    // when width and height are both equal. Otherwise the result is false and `out` keeps what the
    // caller put there.
    bool fisheyeParam(const QString&, const QSize& size, FisheyeDewarpParam* out) override
    {
        // Held until the copy is made, because the iterator points into the map and an insertion
        // from another thread could move the entry.
        std::lock_guard lock(mutex);
        const auto it = params.constFind({size.width(), size.height()});
        if (it == params.constEnd())
            return false;
        *out = *it;
        return true;
    }
};

class FisheyePlayerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string scenario = std::string(std::getenv("ORV_SOURCE_DIR")) +
                                     "/orv_app/client/videoplayer/fisheye/tests/fisheyeplayer.json";
        // release() hands the simulator over to a plain static pointer, and TearDownTestSuite
        // deletes it.
        s_sim = orvsim::Simulator::start(scenario).release();
        s_engine = new videotest::Engine;
        s_directory = new FisheyeDirectory;
        // The record needs the port of a running simulator. It is filled in before setCurrent, so
        // nobody can look up a channel in a half-made directory.
        s_directory->session.record =
            videotest::simulatorServer(s_sim->httpPort(), orvsim::adminSessionId(s_sim->httpPort()));
        PlayerDirectory::setCurrent(s_directory);
    }
    static void TearDownTestSuite()
    {
        // Pool tasks finish first, then the event loop runs for what they posted. The directory is
        // withdrawn before it is deleted, so the current pointer does not dangle.
        QThreadPool::globalInstance()->waitForDone();
        orvtest::pump(50);
        PlayerDirectory::setCurrent(nullptr);
        delete s_engine;
        delete s_sim;
        delete s_directory;
    }
    void SetUp() override
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(320, 320);
        m_surface = new ZoltVideoSurface(m_window->contentItem());
        m_surface->setSize(QSizeF(320, 320));
        m_window->show();
    }
    void TearDown() override
    {
        // Players may take up to 20 seconds to let go of the engine. The window with its surface
        // goes only after that wait.
        EXPECT_TRUE(orvtest::waitFor([] { return ZoltPlayerWenCodec::liveEnginePlayers() == 0; }, 20000));
        m_window.reset();
    }
    // The caller holds a bare pointer and has to end it with closePlayer.
    ZoltPlayerWenCodec* newPlayer()
    {
        auto* player = new ZoltPlayerWenCodec;
        player->setProperty("channelID", QStringLiteral("1"));
        player->setAccessright(true);
        player->setOutput(m_surface);
        return player;
    }
    // The guard is set before deletion is requested and turns null once the player is destroyed,
    // which proves the deferred deletion ran. Only then does the surface give up the last frame it
    // holds.
    void closePlayer(ZoltPlayerWenCodec* player)
    {
        player->release();
        QPointer<ZoltPlayerWenCodec> guard(player);
        player->detachAndDeleteLater(0);
        EXPECT_TRUE(orvtest::waitFor([&] { return guard.isNull(); }, 20000));
        m_surface->releaseMediaSample();
    }
    // The callback is empty because only the return value matters here.
    bool surfaceHoldsFrame()
    {
        return m_surface->withHeldSample([](zplayer::IQMediaSample*) {});
    }

    static inline orvsim::Simulator* s_sim = nullptr;
    static inline videotest::Engine* s_engine = nullptr;
    static inline FisheyeDirectory* s_directory = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
    ZoltVideoSurface* m_surface = nullptr;
};

} // namespace fisheyetest
