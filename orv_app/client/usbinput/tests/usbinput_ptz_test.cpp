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

TEST(JoystickPtz, ReplayedStickMovesTheCameraAndStopsIt)
{
    ASSERT_TRUE(orvtest::signInDataService(g_sim->httpPort(), 4));
    ASSERT_TRUE(orvtest::waitFor(
        [] {
            QArdunChannel* ch = ZoltDataService::instance()->getChannel(idOf(QStringLiteral("Continuous")));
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
    controller.setChID(idOf(QStringLiteral("Continuous")));
    QObject::connect(&manager, &ZoltUsbManager::sendCmd, &controller,
        [&](ZoltPtzControler::PTZPanelButtonType command, bool pressed) { controller.doPTZCommand(command, pressed); });

    const QString camera = idOf(QStringLiteral("Continuous"));
    EXPECT_TRUE(orvtest::waitFor([&] { return ptztest::motion(*g_sim, camera).size() >= 2; }, kWaitMs));
    EXPECT_EQ(ptztest::motion(*g_sim, camera), QStringList({"start up_right", "stop up_right"}));
    manager.backend()->uninit();
}

} // namespace

int main(int argc, char** argv)
{
    return orvtest::runDataServiceTests(argc, argv, PTZ_SCENARIO, g_sim);
}
