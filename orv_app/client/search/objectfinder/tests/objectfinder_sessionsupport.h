#pragma once
// What the object finder's programs over a signed-in data service share:
// the simulator and the media engine of the program, a suite signed in to
// the simulator's first server whose cases start without faults and know
// the first camera's channel, waiting for the anchor frames, the scene
// recording's scenario (simulator/orvsim/scene.py) and the program's main.

#include "search/objectfinder/zoltobjectfindercontroller.h"

#include "dataservice_testsupport.h"
#include "enginetestsupport.h"
#include "registry/qmlregistry.h"
#include "registry/serverobjecthostwiring.h"
#include "serverobjects/qardunchannel.h"

#include <QDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace findertest {

inline std::unique_ptr<orvsim::Simulator> g_sim;
inline orvtest::ZPlayerEngine* g_engine = nullptr;

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

inline int slotState(const QVariantMap& m)
{
    return m.value(QStringLiteral("state")).toInt();
}

class SignedInFinder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(g_engine) << "media engine";
        ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 1));
    }
    static void TearDownTestSuite() { ZoltDataService::instance()->stop(); }
    void SetUp() override
    {
        g_sim->control("DELETE", "/faults");
        QArdunChannel* first = ZoltDataService::instance()->channelTable().first();
        ASSERT_NE(first, nullptr);
        channel = first->channelID();
    }
    void fault(const std::string& json) { g_sim->control("POST", "/faults", json); }
    // Both anchors asked for and ready.
    void loadAnchors(ZoltObjectFinderController& c, qint64 a, qint64 b, int ms = 30000)
    {
        c.setAnchorTime(0, double(a));
        c.setAnchorTime(1, double(b));
        ASSERT_TRUE(orvtest::waitFor([&] {
            return slotState(c.anchorA()) == ZoltObjectFinderController::FrameReady &&
                   slotState(c.anchorB()) == ZoltObjectFinderController::FrameReady;
        }, ms)) << slotState(c.anchorA()) << " " << slotState(c.anchorB());
    }

    // The presence scan's reference and occupied frames asked for and ready.
    void loadPresencePair(ZoltObjectFinderController& c, qint64 reference, qint64 occupied, int ms = 30000)
    {
        c.setPresenceReferenceTime(double(reference));
        c.setPresenceOccupiedTime(double(occupied));
        ASSERT_TRUE(orvtest::waitFor([&] {
            return slotState(c.presenceRef()) == ZoltObjectFinderController::FrameReady &&
                   slotState(c.presenceOcc()) == ZoltObjectFinderController::FrameReady;
        }, ms)) << slotState(c.presenceRef()) << " " << slotState(c.presenceOcc());
    }

    QString channel;
};

// The base of a scene schedule: a whole hour 30 hours back.
inline qint64 sceneBase()
{
    return (QDateTime::currentMSecsSinceEpoch() - 30 * kHourMs) / kHourMs * kHourMs;
}

// The scenario of server "nvr1" (admin/admin) with camera 1 "Yard" recording
// the scene schedule `entries` (JSON [start, end, state] entries, comma
// separated) as H.264 of that size at 25 fps, groups of 2 s, two B-frames.
inline std::string writeSceneScenario(const char* name, const std::string& entries, int width, int height)
{
    const std::string json =
        std::string(R"({"name": ")") + name + R"(", "servers": [{"name": "nvr1", "type": 0, "prefix": "/orvpro",
      "users": [{"name": "admin", "password": "admin", "rights": {"admin": true}}],
      "cameras": [{"channel": 1, "name": "Yard", "scene": {"box": [0.55, 0.35, 0.25, 0.3], "schedule": [)" +
        entries + R"(]},
         "streams": [{"index": 0, "codec": "h264", "width": )" +
        std::to_string(width) + R"(, "height": )" + std::to_string(height) + R"(, "fps": 25, "gop": 50,
                      "bframes": 2}]}]}]})";
    const std::string path = QDir::temp()
                                 .filePath(QStringLiteral("objectfinder-%1-%2.json").arg(QString::fromLatin1(name)).arg(::getpid()))
                                 .toStdString();
    std::ofstream(path) << json;
    return path;
}

// The program's main: a data service over the simulator of `scenario`, the
// client's server-object host and QML types, the media engine.
inline int runFinderPrograms(int argc, char** argv, const std::string& scenario)
{
    return orvtest::runDataServiceTests(argc, argv, scenario.c_str(), g_sim, [] {
        orv::registry::installServerObjectHost();
        orv::registry::registerQmlTypes();
        g_engine = orvtest::ZPlayerEngine::startOrReport();
    });
}

} // namespace findertest
