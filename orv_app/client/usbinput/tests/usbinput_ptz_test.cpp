// A replayed joystick moves a PTZ camera and stops it: the mocked device's
// events, read by the USB manager's own poll timer, reach the PTZ controller
// the way the control panel hands them on, and through the data service, the
// session box and the agent the simulator's camera, whose motion log shows
// the start and the stop.
#include "mockjoystick.h" // first: it brings glib's headers before Qt's

#include "SimulatorFixture.h"
#include "clienttestsupport.h"
#include "dataservice_testsupport.h"
#include "ptztestsupport.h"
#include "usbinput/zoltusbmanager.h"
#include "usbinput/zoltwinjoystick.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<orvsim::Simulator> g_sim;
using namespace mockjoystick;
using ptztest::idOf;
constexpr int kWaitMs = 30000;

constexpr int kButtons[] = {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE};

// The PTZ scenario's continuous camera; with ORV_PTZ_SCENARIO=demo the demo
// server's PTZ camera, which moves in steps.
bool onDemo()
{
    return qEnvironmentVariable("ORV_PTZ_SCENARIO") == QLatin1String("demo");
}
QString cameraName()
{
    return onDemo() ? QStringLiteral("Parking") : QStringLiteral("Continuous");
}

TEST(JoystickPtz, ReplayedStickMovesTheCameraAndStopsIt)
{
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    ASSERT_TRUE(orvtest::waitFor(
        [] {
            QArdunChannel* ch = ZoltDataService::instance()->getChannel(idOf(cameraName()));
            return ch && ch->ptzInfo() && ch->ptzInfo()->ptzCapability() != 0;
        },
        kWaitMs));
    g_sim->control("DELETE", "/agent-ops");

    // Pushed away (up) and to the right, held 3 s, then back to the centre.
    Testbed tb({"Axis Joystick", "AXIS T8311 Joystick", -1000, 1000, 0, std::vector<int>(std::begin(kButtons), std::end(kButtons))},
        evemu({{{abs(ABS_X, 700), abs(ABS_Y, -800)}}, {{}}, {{}}, {{abs(ABS_X, 0), abs(ABS_Y, 0)}}}));
    ZoltUsbManager manager(nullptr);
    ASSERT_NE(manager.joystickImpl()->joystick()->directInputManager()->mapping(), nullptr);
    ZoltPtzControler controller;
    controller.setChID(idOf(cameraName()));
    QObject::connect(&manager, &ZoltUsbManager::sendCmd, &controller,
        [&](ZoltPtzControler::PTZPanelButtonType command, bool pressed) { controller.doPTZCommand(command, pressed); });

    const QString camera = idOf(cameraName());
    EXPECT_TRUE(orvtest::waitFor([&] { return ptztest::motion(*g_sim, camera).size() >= 2; }, kWaitMs));
    if (!onDemo()) {
        EXPECT_EQ(ptztest::motion(*g_sim, camera), QStringList({"start up_right", "stop up_right"}));
    } else {
        // Steps while the stick is held (3 s), none once it is back.
        orvtest::waitFor([] { return false; }, 4000);
        const QStringList steps = ptztest::motion(*g_sim, camera);
        orvtest::waitFor([] { return false; }, 1500);
        EXPECT_EQ(steps, ptztest::motion(*g_sim, camera)) << "the camera stops with the stick";
        EXPECT_GE(steps.size(), 2);
        EXPECT_LE(steps.size(), 8) << "at most a step every 500 ms";
        EXPECT_EQ(steps.count(QStringLiteral("up_right")), steps.size()) << steps.join(", ").toStdString();
    }
    manager.backend()->uninit();
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, onDemo() ? "demo" : PTZ_SCENARIO, g_sim);
}
